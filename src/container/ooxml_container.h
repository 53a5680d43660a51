// An Office Open XML package held wholly in memory: parts by exact name, relationships, properties.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/relationships.h"
#include "container/zip_archive.h"
#include "decode/bytes.h"
#include "decode/xml_reader.h"
#include "error/error.h"
#include "model/metadata.h"

namespace quarn::container {

// The whole file at `path` in memory, opened once. Io when it cannot be opened or read, and without
// blocking when it is not a regular file: a directory is EISDIR, a FIFO, socket or device "not a
// regular file".
Result<std::vector<std::uint8_t>> read_file(const std::string& path);

// Parts declared at least this large are read in pieces by the readers that can: below it, holding the
// whole text costs little and one pass over it is the quickest.
inline constexpr std::uint64_t kStreamPartsFrom = std::uint64_t{1} << 20;

// The largest part read_xml reads whole. The readers of parts that real files make larger (the
// document body, sheets, shared strings) read them in pieces; held whole, a part near the archive's
// own limit would be most of a gigabyte before anything is read from it.
inline constexpr std::uint64_t kMaxWholePartBytes = std::uint64_t{512} << 20;

// How the readers that can take a part in pieces read it.
struct PartStreaming {
  // Parts declared at least this large are read in pieces, smaller ones whole (but for those too large
  // to be read whole at all).
  std::uint64_t from_size = kStreamPartsFrom;
  // The most one read from the archive gives (0: as much as the reader has room for). Tests cut a part
  // into the smallest pieces with it.
  std::size_t piece = 0;
  // The window the XML reader of a part in pieces starts with.
  std::size_t window = decode::XmlReader::kWindowBytes;
};

// One part's text as read_xml would give it, read in pieces from the archive as it is asked for: UTF-8
// checked as it goes, UTF-16 decoded whole. Movable; valid while its container lives.
class XmlPartStream {
 public:
  XmlPartStream(XmlPartStream&&) noexcept;
  XmlPartStream& operator=(XmlPartStream&&) noexcept;
  ~XmlPartStream();

  // The text, for an XmlReader of pieces. Failures inside the data (damage, checksum, encoding) are met
  // where they are read, with read_xml's errors.
  decode::ChunkSource& text();
  // Reads the rest of the part: the first failure met or still ahead, or success.
  Result<void> drain();
  // The size the archive declares for the part's bytes.
  std::uint64_t declared_size() const { return declared_; }

 private:
  friend class OoxmlContainer;
  struct Chain;
  XmlPartStream(std::unique_ptr<Chain> chain, std::uint64_t declared);
  std::unique_ptr<Chain> chain_;
  std::uint64_t declared_ = 0;
};

// The package owns its bytes (or reads a caller's in place) and the archive's entry index. Reads inflate the entry anew each time
// and cache nothing. A container is used by one thread at a time; it is movable, not copyable.
//
// Part names are as stored in the archive: "/" separated, no leading "/", case-sensitive
// ("word/document.xml", "_rels/.rels"). Lookups never fold case, strip "/" or resolve "..".
class OoxmlContainer {
 public:
  // Reads the file at `path` whole, then from_bytes. Io when the file cannot be opened or read.
  static Result<OoxmlContainer> open(const std::string& path);
  // Takes the package bytes over. A damaged archive is Zip (or the variant the reader's failure maps to).
  static Result<OoxmlContainer> from_bytes(std::vector<std::uint8_t> bytes);
  // Reads the package in place: `bytes` must outlive the container.
  static Result<OoxmlContainer> over_bytes(std::span<const std::uint8_t> bytes);

  OoxmlContainer(OoxmlContainer&&) noexcept = default;
  OoxmlContainer& operator=(OoxmlContainer&& other) noexcept;
  OoxmlContainer(const OoxmlContainer&) = delete;
  OoxmlContainer& operator=(const OoxmlContainer&) = delete;

  // The part's text as UTF-8 (UTF-16 parts converted). Failures: MissingComponent with `part` when
  // absent; Encrypted; Io for damaged data ("Invalid checksum" on a CRC mismatch); Zip for an unsupported
  // compression method or an entry of more than kMaxWholePartBytes; Encoding when the bytes are
  // neither UTF-8 nor UTF-16.
  // The text is held in the buffer the part was inflated into, when it was UTF-8 already.
  Result<PartBuffer> read_xml(std::string_view part) const;
  // The part's text in pieces (see XmlPartStream). Failures as read_xml's, those inside the data met
  // as the stream reaches them.
  Result<XmlPartStream> open_xml_stream(std::string_view part) const;
  // The size the archive declares for the part's bytes; MissingComponent when absent.
  Result<std::uint64_t> declared_size(std::string_view part) const;
  // Whether a reader that can take `part` in pieces should: it is declared at least
  // part_streaming().from_size bytes, or more than kMaxWholePartBytes (a part whose size cannot be told
  // is read whole).
  bool streams(std::string_view part) const;
  const PartStreaming& part_streaming() const { return streaming_; }
  void set_part_streaming(const PartStreaming& streaming) { streaming_ = streaming; }
  // As read_xml, but an absent part gives nullopt instead of MissingComponent.
  Result<std::optional<PartBuffer>> read_xml_optional(std::string_view part) const;
  // The part's bytes; failures as read_xml without Encoding. An entry that declares more than
  // `max_size` bytes is refused (Zip) before anything is inflated, which lets a caller hold several
  // parts within one budget.
  Result<std::vector<std::uint8_t>> read_binary(std::string_view part, std::uint64_t max_size = kMaxEntrySize) const;
  // Whether a part of exactly this name exists.
  bool contains(std::string_view part) const { return archive_.find(part).has_value(); }

  // Every entry name in central-directory order, directory entries included; names that are not
  // UTF-8 are decoded from code page 437.
  const std::vector<std::string>& list_files() const { return archive_.names(); }
  // The entry names that begin with `prefix` (byte for byte), in central-directory order.
  std::vector<std::string> list_files_with_prefix(std::string_view prefix) const;

  // The part a relationship target points to, seen from `base_part` (the part holding the
  // relationship). "/x" gives "x" unchanged; otherwise the target's components are applied to the base
  // part's folder ("." and empty skipped, ".." drops one level, never above the root), and backslashes
  // become "/" afterwards. External targets must be skipped by the caller.
  static std::string resolve_path(std::string_view base_part, std::string_view target);
  // The relationship part of `part`: "word/document.xml" gives "word/_rels/document.xml.rels";
  // "" and "/" give "_rels/.rels".
  static std::string rels_path_for_part(std::string_view part);

  // Reads one relationship part, in pieces when it is large. An absent part is the empty set with
  // `allow_missing`, else MissingComponent. A Relationship element whose Target is written but empty
  // is left out. A blank part, a Relationship element without Id or Type or with no Target attribute,
  // more than kMaxRelationships elements, and ill-formed XML are XmlParseIn located at `rels_path`.
  Result<Relationships> read_relationships_at_path(std::string_view rels_path, bool allow_missing) const;
  // Shorthand: the relationships of `part` (read with allow_missing set).
  Result<Relationships> read_relationships_for_part(std::string_view part) const {
    return read_relationships_at_path(rels_path_for_part(part), true);
  }

  // The main part: the target of the officeDocument relationship of "_rels/.rels" (transitional or
  // Strict type) when it names a part the package holds; otherwise `fallback`. The package
  // relationships are a hint here: a damaged or absent "_rels/.rels" gives `fallback` too.
  std::string main_part(std::string_view fallback) const;
  // The part that `base_part`'s relationship of officeDocument type `name` targets (see
  // Relationships::get_office_type), or `fallback` when `rels` hold none.
  static std::string related_part(const Relationships& rels, std::string_view base_part, std::string_view name,
                                  std::string_view fallback);

  // Document properties from "docProps/core.xml" and "docProps/app.xml"; either may be absent.
  // Ill-formed XML is XmlParseIn located at the part's name.
  Result<model::Metadata> parse_core_metadata() const;

  // The whole package.
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  OoxmlContainer(std::vector<std::uint8_t> owned, std::span<const std::uint8_t> bytes, ZipArchive archive)
      : owned_(std::move(owned)), bytes_(bytes), archive_(std::move(archive)) {}
  Result<std::size_t> locate(std::string_view part) const;

  // Declared before the archive, which reads from them and must go first. `bytes_` views `owned_`
  // or the caller's bytes.
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> bytes_;
  ZipArchive archive_;
  PartStreaming streaming_;
};

}  // namespace quarn::container
