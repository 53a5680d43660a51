// A narrow read-only ZIP archive reader on zlib: open, exact-name lookup, bounded entry reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error/error.h"

namespace quarn::container {

// Where an archive's bytes come from: memory it borrows or a file it owns.
class ArchiveBytes;

// From this size on, a part's buffer asks the kernel for large pages and for its pages at once:
// touching fresh memory a page at a time costs far more than inflating into it.
inline constexpr std::size_t kLargePartBuffer = std::size_t{256} << 10;

// The most any one entry may inflate to; larger declared sizes are refused before reading.
inline constexpr std::uint64_t kMaxEntrySize = std::uint64_t{1} << 30;
// Deflate cannot expand data by more than about 1032:1; a declared size beyond that is a lie.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

// A failure of the archive reader, before it becomes an Error.
struct ZipFailure {
  enum class Category : std::uint8_t {
    Io,             // reading the underlying bytes failed; `io` holds the failure
    Invalid,        // not an archive, or a damaged one
    Unsupported,    // an archive feature the reader does not support
    NotFound,       // the requested entry is not in the archive
    WrongPassword,  // a password was given and did not fit
    Other,          // an entry the reader cannot decode (compression method)
  };
  Category category = Category::Other;
  std::string text;
  IoError io;
};

// The text the reader uses for a password-protected entry.
inline constexpr std::string_view kPasswordRequired = "Password required to decrypt file";

// Turns a reader failure into the library's Error.
Error zip_failure_to_error(const ZipFailure& failure);

// Decodes an entry name: kept as is when valid UTF-8, else read as code page 437.
std::string decode_entry_name(std::string_view raw);

// The bytes of one inflated entry. The storage is left uninitialised when it is reserved, since
// inflate overwrites every byte of it at once; a window over it (`drop_prefix`) lets a reader skip
// a byte order mark without moving the rest. Movable, not copyable.
class PartBuffer {
 public:
  PartBuffer() = default;
  // `size` bytes of storage whose contents are unspecified until written.
  explicit PartBuffer(std::size_t size);
  // A copy of `text`.
  static PartBuffer copy_of(std::string_view text);

  char* data() { return storage_.get() + offset_; }
  const char* data() const { return storage_.get() + offset_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size_; }
  std::string_view view() const { return {data(), size_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  // Narrows the window to [count, count + new_size) of the current one; both are clamped to it.
  void narrow(std::size_t count, std::size_t new_size);

  friend bool operator==(const PartBuffer& a, std::string_view b) { return a.view() == b; }

 private:
  std::unique_ptr<char[]> storage_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

// One entry's data read in pieces, inflated as it is read, so a caller need not hold the whole
// entry. It checks what read() checks: no byte past the declared size, none missing before it, and
// the CRC-32 once the end is reached. Movable; valid while its archive lives (moving the archive
// keeps it valid). Reads on one stream, like the archive, are for one thread at a time.
class EntryStream {
 public:
  EntryStream(EntryStream&&) noexcept;
  EntryStream& operator=(EntryStream&&) noexcept;
  ~EntryStream();

  // Fills `out` with up to `capacity` (at least 1) further bytes and returns how many it wrote; 0
  // means the entry has ended and its size and CRC-32 matched what the directory declares. A
  // failure (damaged data, checksum mismatch, data longer or shorter than declared, an I/O failure)
  // is the same Error read() gives, and every later call repeats it.
  Result<std::size_t> read(char* out, std::size_t capacity);
  // The inflated size the directory declares, which a complete read delivers exactly.
  std::uint64_t declared_size() const;

 private:
  friend class ZipArchive;
  struct State;
  explicit EntryStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct ZipEntryInfo {
  std::uint64_t size = 0;             // declared inflated size
  std::uint64_t compressed_size = 0;  // declared stored size
  std::uint16_t method = 0;           // 0 stored, 8 deflated
  bool encrypted = false;
};

// An open archive. Opening from memory does not copy: the bytes must outlive the archive.
// Read-only; one thread at a time.
class ZipArchive {
 public:
  static Result<ZipArchive> open_memory(std::span<const std::uint8_t> bytes);
  // Takes `file` over (it is closed with the archive, or at once on failure). Opening reads the
  // end of the file and the central directory only; an entry's bytes are read when it is read.
  static Result<ZipArchive> open_file(std::FILE* file);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::size_t size() const { return names_.size(); }
  // Entry names in central-directory order, decoded by decode_entry_name.
  const std::vector<std::string>& names() const { return names_; }
  // The first entry whose decoded name equals `name` byte for byte.
  std::optional<std::size_t> find(std::string_view name) const;

  Result<ZipEntryInfo> info(std::size_t index) const;

  // Reads entry `index` whole with its CRC-32 verified. Refused before any memory is reserved:
  // encrypted entries (Encrypted), methods other than stored and deflated, declared sizes above
  // `max_size` or beyond what the compressed data can hold (Zip). Damaged data or a checksum
  // mismatch is Io ("Invalid checksum" for the latter).
  Result<std::vector<std::uint8_t>> read(std::size_t index, std::uint64_t max_size = kMaxEntrySize) const;
  // As read, into storage that is not zero-filled first.
  Result<PartBuffer> read_text(std::size_t index, std::uint64_t max_size = kMaxEntrySize) const;
  // Entry `index` as a stream of pieces, refused up front for the same reasons as read().
  Result<EntryStream> open_stream(std::size_t index, std::uint64_t max_size = kMaxEntrySize) const;

 private:
  // What the central directory says of one entry.
  struct Entry {
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t local_offset = 0;  // of the local header
    // Where the next entry, the central directory or the end records begin: the entry's local
    // header, name, extra field and data must all end by then.
    std::uint64_t limit = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
  };

  explicit ZipArchive(std::unique_ptr<ArchiveBytes> bytes);
  static Result<ZipArchive> open_bytes(std::unique_ptr<ArchiveBytes> bytes);
  // Reads the directory that the end record at `position` describes.
  Result<void> read_directory(std::uint64_t position, std::span<const std::uint8_t> end_record);
  // Refuses entries whose bytes overlap each other's or the directory's (the overlapping-entry zip
  // bombs), and sets each entry's `limit`.
  Result<void> check_entry_spans(std::uint64_t directory_offset, std::uint64_t directory_size,
                                 std::uint64_t records_start, std::uint64_t records_end);
  // Checks entry `index` against every bound, then inflates it into `reserve(size)`.
  template <typename Reserve>
  auto read_into(std::size_t index, std::uint64_t max_size, Reserve reserve) const
      -> Result<decltype(reserve(std::size_t{}))>;

  // Behind a pointer, so streams keep reading while the archive is moved.
  std::unique_ptr<ArchiveBytes> bytes_;
  std::vector<Entry> entries_;
  std::vector<std::string> names_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

}  // namespace quarn::container
