// A part's text for readers that pass over it more than once: held whole when it is small, read anew
// in pieces from the archive for each pass when it is large, so a large part is never held whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "container/ooxml_container.h"
#include "decode/xml_reader.h"
#include "error/error.h"

namespace quarn::container {

// The most text one event of a part in pieces may hold in the reader's window: a tag with its
// attributes, or a text its reader takes whole. Real parts stay far below it (a cell holds at most
// 32,767 characters in spreadsheet programs); past it the part fails as ill-formed, where its window
// would otherwise grow to the gigabyte the archive lets a part inflate to.
inline constexpr std::size_t kMaxEventBytes = std::size_t{256} << 20;

class PartText {
 public:
  // Opens `part` as the package's part_streaming() settings say (read_xml's failures; for a part in
  // pieces, those inside its data come with the first pass instead). Valid while `package` lives.
  static Result<PartText> open(const OoxmlContainer& package, std::string part);

  // The size of the text (of the part's bytes when it is read in pieces): a bound, not a count.
  std::size_t size() const { return static_cast<std::size_t>(std::min<std::uint64_t>(size_, SIZE_MAX)); }
  // The text, when it is held whole; null when it is read in pieces.
  const PartBuffer* whole() const { return whole_ ? &*whole_ : nullptr; }

  // Looks for words in the text a reader of pieces reads, as it reads it: one scan of each piece for
  // all the words still missing, none once all are found.
  class WordScan final : public decode::ChunkSource {
   public:
    WordScan(decode::ChunkSource& text, std::span<const std::string_view> words, std::span<bool> found);
    Result<std::size_t> read(char* out, std::size_t capacity) override;

   private:
    // Marks the missing words that start before `starts_end` in `text` and end within it.
    void look(std::string_view text, std::size_t starts_end);

    decode::ChunkSource* text_;
    std::span<const std::string_view> words_;
    std::span<bool> found_;
    std::array<bool, 256> first_bytes_{};  // the bytes some missing word starts with
    int single_first_ = -1;                // the one such byte, when the missing words share it
    std::size_t missing_ = 0;
    std::string tail_;  // the last bytes read, for a word cut between two pieces
    std::size_t longest_ = 0;
  };

  // A reader over the text from its start, and the stream it reads (for a part in pieces). With
  // `found`, the pass also tells which of `words` the text holds (set once the reader reached the end).
  struct Pass {
    std::optional<XmlPartStream> stream;
    std::unique_ptr<WordScan> scan;  // held apart, so the reader's source stays put as the pass moves
    std::optional<decode::XmlReader> reader;
  };
  Result<Pass> reader(decode::ReadSettings settings, std::span<const std::string_view> words = {},
                      std::span<bool> found = {});

  // The part's own failures (damage, checksum, encoding): none for a part held whole, which met them
  // when it was read; for a part in pieces, every byte is read anew. A reader that meets a fault of
  // its own (in the XML, or in another part) asks this first, so that the part's failure comes first
  // as it does when the part is read whole.
  Result<void> own_failure();

 private:
  PartText(const OoxmlContainer& package, std::string part) : package_(&package), part_(std::move(part)) {}

  const OoxmlContainer* package_;
  std::string part_;
  std::uint64_t size_ = 0;
  std::optional<PartBuffer> whole_;
  std::optional<XmlPartStream> first_;  // opened, not read yet
};

}  // namespace quarn::container
