// The one bound on the texts a call hands its host, and the sizing every writer does before it builds
// one. A few kilobytes of input can ask for gigabytes of output: a shared string that a million cells
// show, a row padded to sixteen thousand columns. Each writer therefore sizes its text from the model
// first, allocating nothing of that size, and refuses (Render) a text that would pass the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.h"

namespace quarn::model {

// The longest text any call builds: 2^31 - 1 bytes, the longest a host that keeps a text's length in
// a signed 32-bit integer (Java and .NET strings and arrays, many JSON readers) can take. A gigabyte
// of real text fits with room to spare, its JSON included.
inline constexpr std::uint64_t kMaxResultBytes = 2147483647;

// What a text not yet written will take: at least `least` and at most `most` bytes.
struct SizeBounds {
  std::uint64_t least = 0;
  std::uint64_t most = 0;

  friend bool operator==(const SizeBounds&, const SizeBounds&) = default;
};

// Counts what a writer would write, in place of writing it. Bytes that do not depend on the model's
// texts are added as they are; a text of the model is added either by its bounds alone (its size
// times the least and the most each of its bytes can become), or, when the counter reads texts, as
// measured. Reading stops once the text is sure to pass the limit: from there on only bounds are
// added, so sizing a text of any length costs no more than reading the limit's worth of it.
class SizeCounter {
 public:
  explicit SizeCounter(bool read_texts) : read_(read_texts) {}

  void add(std::uint64_t bytes) {
    least_ += bytes;
    most_ += bytes;
  }
  void add(std::uint64_t least, std::uint64_t most) {
    least_ += least;
    most_ += most;
  }
  void add(const SizeBounds& b) { add(b.least, b.most); }
  // Takes back `bytes` the walk added and the writer removes again.
  void retract(std::uint64_t bytes) {
    least_ -= bytes;
    most_ -= bytes;
  }

  // Whether a text is to be measured rather than bounded.
  bool reading() const { return read_ && least_ <= kMaxResultBytes; }

  // A text of the model: `measure(text)` bytes when reading, else between `least_per_byte` and
  // `most_per_byte` bytes for each of its bytes; `extra` bytes around it either way.
  template <typename Measure>
  void text(std::string_view text, std::uint64_t least_per_byte, std::uint64_t most_per_byte, Measure&& measure,
            std::uint64_t extra = 0) {
    if (reading()) {
      add(measure(text) + extra);
    } else {
      add(text.size() * least_per_byte + extra, text.size() * most_per_byte + extra);
    }
  }

  SizeBounds bounds() const { return {least_, most_}; }
  std::uint64_t least() const { return least_; }
  std::uint64_t most() const { return most_; }

 private:
  bool read_;
  std::uint64_t least_ = 0;
  std::uint64_t most_ = 0;
};

// The refusal of a text that would pass the limit: "the Markdown would be at least N bytes, past the
// limit of 2147483647 bytes" ("would be N bytes" when known exactly, "would be up to N bytes" when
// only its upper bound passes). `what` names the text ("Markdown", "JSON", "tables"...).
Error result_too_large(std::string_view what, SizeBounds size);

// Sizes a writer's text before it is built. `walk(counter)` runs the writer's walk over the model
// into a SizeCounter: first without reading texts, which settles nearly every document at once; then,
// only when those bounds straddle the limit, reading them. Returns the bounds of a text within the
// limit, or the refusal.
template <typename Walk>
Result<SizeBounds> fit_result(std::string_view what, Walk&& walk) {
  SizeCounter quick(false);
  walk(quick);
  if (quick.most() <= kMaxResultBytes) return quick.bounds();
  if (quick.least() > kMaxResultBytes) return make_error(result_too_large(what, quick.bounds()));
  SizeCounter close(true);
  walk(close);
  if (close.most() <= kMaxResultBytes) return close.bounds();
  return make_error(result_too_large(what, close.bounds()));
}

// What a writer reserves for a text of these bounds: a little beyond its least, never beyond its most
// nor the limit. Room to spare costs nothing until written, while a text that grows past its buffer
// is copied.
inline std::size_t reserve_size(SizeBounds size) {
  std::uint64_t n = size.least + size.least / 8 + 64;
  if (n > size.most) n = size.most;
  if (n > kMaxResultBytes) n = kMaxResultBytes;
  return static_cast<std::size_t>(n);
}

}  // namespace quarn::model
