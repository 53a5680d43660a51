// The ZIP reader on zlib: the end records, the central directory, local headers, and entries
// inflated into the caller's storage or streamed in pieces. Every offset and size it takes from the
// archive is checked against the archive's real size before it is used.
#include "container/zip_archive.h"

#include "container/positioned_read.h"
#include "decode/bytes.h"
#include "model/arena.h"
#include "text/utf8.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fmt/format.h>

namespace quarn::container {
namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// End of central directory record: 22 bytes and a comment of up to 65,535.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxCommentSize = 65535;
// ZIP64 end of central directory locator (20 bytes, just before the end record) and record (56).
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::size_t kZip64EndSize = 56;
// Central directory file header: 46 bytes, then name, extra field and comment.
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::size_t kCentralSize = 46;
// Local file header: 30 bytes, then name and extra field, then the data.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// A comment may hold the end record's signature by chance; so many candidates are tried, no more.
constexpr int kMaxEndRecordTries = 4;
// Compressed bytes read from a file per step of a stream.
constexpr std::size_t kFileChunk = std::size_t{64} << 10;
// zlib counts in unsigned int; memory is handed to it in steps no larger than this.
constexpr std::size_t kMaxZlibStep = std::size_t{1} << 30;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }

Unexpected not_an_archive() { return make_error(Error::zip("Not a zip archive")); }
Unexpected inconsistent(std::string_view what) {
  return make_error(Error::zip(fmt::format("Zip archive inconsistent: {}", what)));
}
Error damaged_data(const std::string& name, std::string_view what) {
  return Error::io(IoError{IoKind::InvalidData, fmt::format("entry {}: {}", name, what)});
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

class ArchiveBytes {
 public:
  explicit ArchiveBytes(std::span<const std::uint8_t> memory) : memory_(memory), size_(memory.size()) {}
  ArchiveBytes(std::unique_ptr<std::FILE, FileCloser> file, std::uint64_t size)
      : file_(std::move(file)), size_(size) {}

  std::uint64_t size() const { return size_; }
  // The archive in memory, or null for a file.
  const std::uint8_t* memory() const { return file_ ? nullptr : memory_.data(); }

  // `length` bytes from `offset`, which the caller has checked lie inside the archive: a view into
  // memory, or read from the file into `scratch`.
  Result<std::span<const std::uint8_t>> at(std::uint64_t offset, std::size_t length,
                                           std::vector<std::uint8_t>& scratch) const {
    if (!file_) return memory_.subspan(static_cast<std::size_t>(offset), length);
    scratch.resize(length);
    if (auto r = read(offset, scratch.data(), length); !r) return make_error(std::move(r.error()));
    return std::span<const std::uint8_t>(scratch.data(), length);
  }

  // Copies `length` bytes from `offset` (checked by the caller) into `out`. A file is read at its
  // own offsets, so streams over one archive never disturb each other.
  Result<void> read(std::uint64_t offset, std::uint8_t* out, std::size_t length) const {
    if (!file_) {
      if (length != 0) std::memcpy(out, memory_.data() + offset, length);
      return {};
    }
    const int fd = ::fileno(file_.get());
    if (fd < 0) {
      // A stream without a descriptor (fmemopen, a cookie stream): positioned through the FILE.
      if (::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        return make_error(Error::io(IoError::from_errno(errno)));
      }
      if (std::fread(out, 1, length, file_.get()) != length) {
        if (std::ferror(file_.get())) return make_error(Error::io(IoError::from_errno(errno)));
        return make_error(Error::io(IoError{IoKind::UnexpectedEof, "failed to fill whole buffer"}));
      }
      return {};
    }
    return read_exactly_at(fd, offset, out, length);
  }

 private:
  std::span<const std::uint8_t> memory_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::uint64_t size_ = 0;
};

Error zip_failure_to_error(const ZipFailure& failure) {
  using C = ZipFailure::Category;
  switch (failure.category) {
    case C::Io: return Error::io(failure.io);
    case C::Invalid: return Error::zip(failure.text);
    case C::Unsupported:
      if (failure.text == kPasswordRequired) return Error::encrypted();
      return Error::unsupported_format(failure.text);
    case C::NotFound: return Error::missing_component("entry not present in archive");
    case C::WrongPassword: return Error::encrypted();
    case C::Other: return Error::zip(failure.text);
  }
  return Error::zip(failure.text);
}

std::string decode_entry_name(std::string_view raw) {
  if (decode::utf8_fault(raw).empty()) return std::string(raw);
  std::string out;
  out.reserve(raw.size() * 2);
  for (const char ch : raw) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      text::append_utf8(out, kCp437High[b - 0x80]);
    }
  }
  return out;
}

PartBuffer::PartBuffer(std::size_t size) : storage_(size == 0 ? nullptr : new char[size]), size_(size) {
  if (size >= kLargePartBuffer) model::advise_fresh_storage(storage_.get(), size, true);
}

PartBuffer PartBuffer::copy_of(std::string_view text) {
  PartBuffer out(text.size());
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  return out;
}

void PartBuffer::narrow(std::size_t count, std::size_t new_size) {
  if (count > size_) count = size_;
  offset_ += count;
  size_ -= count;
  if (new_size < size_) size_ = new_size;
}

// ---- Opening: the end records and the central directory -------------------------------------

ZipArchive::ZipArchive(std::unique_ptr<ArchiveBytes> bytes) : bytes_(std::move(bytes)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open_memory(std::span<const std::uint8_t> bytes) {
  return open_bytes(std::make_unique<ArchiveBytes>(bytes));
}

Result<ZipArchive> ZipArchive::open_file(std::FILE* file) {
  std::unique_ptr<std::FILE, FileCloser> owned(file);
  if (::fseeko(file, 0, SEEK_END) != 0) return make_error(Error::io(IoError::from_errno(errno)));
  const off_t end = ::ftello(file);
  if (end < 0) return make_error(Error::io(IoError::from_errno(errno)));
  if (::fseeko(file, 0, SEEK_SET) != 0) return make_error(Error::io(IoError::from_errno(errno)));
  return open_bytes(std::make_unique<ArchiveBytes>(std::move(owned), static_cast<std::uint64_t>(end)));
}

Result<ZipArchive> ZipArchive::open_bytes(std::unique_ptr<ArchiveBytes> bytes) {
  const std::uint64_t size = bytes->size();
  if (size < kEndSize) return not_an_archive();
  ZipArchive archive(std::move(bytes));
  // The end record sits in the last 22 bytes plus at most a full comment; the nearest candidate to
  // the end comes first, since a comment is what may hold a false signature.
  const auto tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxCommentSize));
  const std::uint64_t tail_start = size - tail_size;
  std::vector<std::uint8_t> scratch;
  auto tail = archive.bytes_->at(tail_start, tail_size, scratch);
  if (!tail) return make_error(std::move(tail.error()));
  std::optional<Error> first_failure;
  int tries = 0;
  for (std::size_t pos = tail_size - kEndSize + 1; pos-- > 0 && tries < kMaxEndRecordTries;) {
    if (le32(tail->data() + pos) != kEndSignature) continue;
    ++tries;
    auto r = archive.read_directory(tail_start + pos, tail->subspan(pos, kEndSize));
    if (r) return archive;
    if (!first_failure) first_failure = std::move(r.error());
    archive.entries_.clear();
    archive.names_.clear();
  }
  if (first_failure) return make_error(std::move(*first_failure));
  return not_an_archive();
}

Result<void> ZipArchive::read_directory(std::uint64_t position, std::span<const std::uint8_t> end) {
  const std::uint8_t* e = end.data();
  std::uint64_t disk = le16(e + 4);
  std::uint64_t directory_disk = le16(e + 6);
  std::uint64_t count_here = le16(e + 8);
  std::uint64_t count = le16(e + 10);
  std::uint64_t directory_size = le32(e + 12);
  std::uint64_t directory_offset = le32(e + 16);
  // The directory and the records after it end where the end record (or the ZIP64 record) starts.
  std::uint64_t directory_limit = position;

  // ZIP64 locator, 20 bytes just before the end record, pointing at the ZIP64 end record.
  const bool saturated = count == 0xFFFF || count_here == 0xFFFF || directory_size == 0xFFFFFFFF ||
                         directory_offset == 0xFFFFFFFF;
  std::vector<std::uint8_t> scratch;
  bool zip64 = false;
  if (position >= kZip64LocatorSize) {
    auto locator = bytes_->at(position - kZip64LocatorSize, kZip64LocatorSize, scratch);
    if (!locator) return make_error(std::move(locator.error()));
    if (le32(locator->data()) == kZip64LocatorSignature) {
      const std::uint64_t record = le64(locator->data() + 8);
      const std::uint64_t record_limit = position - kZip64LocatorSize;
      bool found = false;
      if (record <= record_limit && record_limit - record >= kZip64EndSize) {
        auto z = bytes_->at(record, kZip64EndSize, scratch);
        if (!z) return make_error(std::move(z.error()));
        const std::uint8_t* r = z->data();
        if (le32(r) == kZip64EndSignature) {
          found = true;
          zip64 = true;
          disk = le32(r + 16);
          directory_disk = le32(r + 20);
          count_here = le64(r + 24);
          count = le64(r + 32);
          directory_size = le64(r + 40);
          directory_offset = le64(r + 48);
          directory_limit = record;
        }
      }
      // A locator-like pattern may end an ordinary directory by chance; only an archive that needs
      // the ZIP64 record fails without it.
      if (!found && saturated) return inconsistent("the ZIP64 end record is missing");
    }
  }
  if (disk != 0 || directory_disk != 0) {
    return make_error(Error::unsupported_format("Multi-disk zip archives not supported"));
  }
  if (count_here != count) return inconsistent("the entry counts of the end record disagree");
  if (directory_offset > directory_limit || directory_size > directory_limit - directory_offset) {
    return inconsistent(fmt::format("the central directory ({} bytes at {}) runs past its end record at {}",
                                    directory_size, directory_offset, directory_limit));
  }
  // Each entry takes at least 46 bytes, which bounds what the declared count may reserve.
  if (count > directory_size / kCentralSize) {
    return inconsistent(
        fmt::format("{} entries cannot fit in a central directory of {} bytes", count, directory_size));
  }
  auto directory = bytes_->at(directory_offset, static_cast<std::size_t>(directory_size), scratch);
  if (!directory) return make_error(std::move(directory.error()));
  const std::uint8_t* d = directory->data();
  const std::size_t d_size = directory->size();

  entries_.reserve(static_cast<std::size_t>(count));
  names_.reserve(static_cast<std::size_t>(count));
  // Without ZIP64 the end record's counts keep only the low 16 bits of a count past 65,535, and
  // writers leave them so: the directory's declared size is what holds every entry. The counted
  // entries must be there; further ones are taken for as long as they follow one another in it.
  auto another_follows = [&](std::size_t at) {
    return d_size - at >= kCentralSize && le32(d + at) == kCentralSignature;
  };
  std::size_t p = 0;
  for (std::uint64_t i = 0; i < count || (!zip64 && another_follows(p)); ++i) {
    if (d_size - p < kCentralSize || le32(d + p) != kCentralSignature) {
      return inconsistent(fmt::format("central directory entry {} is missing or damaged", i));
    }
    const std::uint8_t* h = d + p;
    Entry entry;
    entry.flags = le16(h + 8);
    entry.method = le16(h + 10);
    entry.crc = le32(h + 16);
    entry.compressed_size = le32(h + 20);
    entry.size = le32(h + 24);
    const std::size_t name_size = le16(h + 28);
    const std::size_t extra_size = le16(h + 30);
    const std::size_t comment_size = le16(h + 32);
    entry.local_offset = le32(h + 42);
    if (d_size - p - kCentralSize < name_size + extra_size + comment_size) {
      return inconsistent(fmt::format("central directory entry {} runs past the directory", i));
    }
    const auto* name = reinterpret_cast<const char*>(h + kCentralSize);
    const std::uint8_t* extra = h + kCentralSize + name_size;

    // ZIP64 extended information: 64-bit values for exactly the fields that are saturated, in
    // this order. A saturated field without one keeps its 32-bit value.
    for (std::size_t x = 0; extra_size - x >= 4;) {
      const std::uint16_t id = le16(extra + x);
      const std::size_t length = le16(extra + x + 2);
      if (extra_size - x - 4 < length) break;
      if (id == kZip64ExtraId) {
        const std::uint8_t* v = extra + x + 4;
        std::size_t left = length;
        auto take = [&](std::uint64_t& field) {
          if (field != 0xFFFFFFFF || left < 8) return;
          field = le64(v);
          v += 8;
          left -= 8;
        };
        take(entry.size);
        take(entry.compressed_size);
        take(entry.local_offset);
        break;
      }
      x += 4 + length;
    }

    // Names are C strings to every reader before this one: a NUL ends them.
    const std::size_t name_length = static_cast<std::size_t>(
        std::find(name, name + name_size, '\0') - name);
    names_.push_back(decode_entry_name(std::string_view(name, name_length)));
    entries_.push_back(entry);
    p += kCentralSize + name_size + extra_size + comment_size;
  }
  if (auto r = check_entry_spans(directory_offset, directory_size, directory_limit, position + kEndSize); !r) {
    return r;
  }
  by_name_.clear();
  by_name_.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) by_name_.try_emplace(names_[i], i);
  return {};
}

Result<void> ZipArchive::check_entry_spans(std::uint64_t directory_offset, std::uint64_t directory_size,
                                           std::uint64_t records_start, std::uint64_t records_end) {
  // Each entry's span runs from its local header to the end of its data, counting the header's
  // fixed 30 bytes only: the name and extra field that the local header declares are checked
  // against `limit` when the entry is read. A data descriptor after the data lies outside the span.
  constexpr std::size_t kDirectory = SIZE_MAX;
  constexpr std::size_t kEndRecords = SIZE_MAX - 1;
  struct Span {
    std::uint64_t start;
    std::uint64_t end;
    std::size_t owner;  // an entry's index, kDirectory or kEndRecords
  };
  const std::uint64_t archive_size = bytes_->size();
  std::vector<Span> spans;
  spans.reserve(entries_.size() + 2);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    e.limit = archive_size;
    // An entry that cannot lie inside the archive is refused when it is read; it shares no bytes.
    if (e.local_offset > archive_size || e.compressed_size > archive_size - e.local_offset ||
        archive_size - e.local_offset - e.compressed_size < kLocalSize) {
      continue;
    }
    spans.push_back({e.local_offset, e.local_offset + kLocalSize + e.compressed_size, i});
  }
  if (directory_size != 0) spans.push_back({directory_offset, directory_offset + directory_size, kDirectory});
  spans.push_back({records_start, records_end, kEndRecords});
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.owner < b.owner;
  });

  auto describe = [&](const Span& s) {
    if (s.owner == kDirectory) return std::string("the central directory");
    if (s.owner == kEndRecords) return std::string("the end records");
    return fmt::format("entry {}", names_[s.owner]);
  };
  // Sorted by start and none empty, spans overlap somewhere only if two neighbours do.
  for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
    const Span& here = spans[k];
    const Span& next = spans[k + 1];
    if (here.end > next.start) {
      return inconsistent(fmt::format("{} and {} overlap at byte {}", describe(here), describe(next), next.start));
    }
    if (here.owner < entries_.size()) entries_[here.owner].limit = next.start;
  }
  return {};
}

std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

Result<ZipEntryInfo> ZipArchive::info(std::size_t index) const {
  if (index >= entries_.size()) return make_error(Error::zip("Invalid argument"));
  const Entry& e = entries_[index];
  ZipEntryInfo out;
  out.size = e.size;
  out.compressed_size = e.compressed_size;
  out.method = e.method;
  out.encrypted = (e.flags & kEncryptedFlag) != 0;
  return out;
}

// ---- Reading: one inflate path for streams and whole reads --------------------------------------

struct EntryStream::State {
  const ArchiveBytes* bytes = nullptr;
  const std::string* name = nullptr;
  std::uint64_t input_offset = 0;  // of the next compressed byte not yet given to zlib
  std::uint64_t input_left = 0;
  std::uint64_t declared = 0;
  std::uint64_t produced = 0;
  std::uint32_t expected_crc = 0;
  std::uint32_t crc = 0;
  bool deflated = false;
  bool inflate_ready = false;
  bool deflate_ended = false;  // zlib has seen the end of the deflate stream
  bool ended = false;          // the end was reached and checked
  std::optional<Error> failure;
  z_stream zs{};
  std::unique_ptr<std::uint8_t[]> input;  // compressed bytes read from a file

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { release(); }

  void release() {
    if (inflate_ready) inflateEnd(&zs);
    inflate_ready = false;
    input.reset();
  }

  Unexpected fail(Error e) {
    failure = e;
    release();
    return make_error(std::move(e));
  }

  // Gives zlib its next compressed bytes once it has used up the last ones.
  Result<void> feed() {
    if (zs.avail_in != 0 || input_left == 0) return {};
    if (const std::uint8_t* memory = bytes->memory()) {
      const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(input_left, kMaxZlibStep));
      zs.next_in = const_cast<Bytef*>(memory + input_offset);
      zs.avail_in = static_cast<uInt>(step);
      input_offset += step;
      input_left -= step;
      return {};
    }
    if (!input) input = std::make_unique<std::uint8_t[]>(kFileChunk);
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(input_left, kFileChunk));
    if (auto r = bytes->read(input_offset, input.get(), step); !r) return make_error(std::move(r.error()));
    zs.next_in = input.get();
    zs.avail_in = static_cast<uInt>(step);
    input_offset += step;
    input_left -= step;
    return {};
  }

  // Inflates into `out` until it is full or the deflate stream ends; returns the bytes written.
  Result<std::size_t> inflate_into(std::uint8_t* out, std::size_t capacity) {
    std::size_t got = 0;
    while (got < capacity && !deflate_ended) {
      if (auto r = feed(); !r) return make_error(std::move(r.error()));
      const auto step = static_cast<uInt>(std::min(capacity - got, kMaxZlibStep));
      zs.next_out = out + got;
      zs.avail_out = step;
      const int rc = ::inflate(&zs, Z_NO_FLUSH);
      got += step - zs.avail_out;
      if (rc == Z_STREAM_END) {
        deflate_ended = true;
      } else if (rc == Z_BUF_ERROR && zs.avail_in == 0 && input_left == 0) {
        return make_error(damaged_data(*name, "compressed data ends early"));
      } else if (rc != Z_OK) {
        return make_error(damaged_data(*name, fmt::format("compressed data invalid ({})",
                                                          zs.msg != nullptr ? zs.msg : "zlib error")));
      }
    }
    return got;
  }

  // At the declared size: the data must end here, and its checksum must match.
  Result<std::size_t> finish() {
    if (deflated && !deflate_ended) {
      std::uint8_t extra = 0;
      auto n = inflate_into(&extra, 1);
      if (!n) return fail(std::move(n.error()));
      if (*n != 0) return fail(Error::zip(fmt::format("entry {} inflates past its declared {} bytes", *name, declared)));
    }
    if (crc != expected_crc) return fail(Error::io(IoError{IoKind::InvalidData, "Invalid checksum"}));
    ended = true;
    release();
    return std::size_t{0};
  }
};

EntryStream::EntryStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryStream::EntryStream(EntryStream&&) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&&) noexcept = default;
EntryStream::~EntryStream() = default;

std::uint64_t EntryStream::declared_size() const { return state_->declared; }

Result<std::size_t> EntryStream::read(char* out, std::size_t capacity) {
  State& s = *state_;
  if (s.failure) return make_error(*s.failure);
  if (s.ended) return std::size_t{0};
  if (capacity == 0) return make_error(Error::io(IoError{IoKind::InvalidInput, "a read needs room for one byte"}));
  if (s.produced == s.declared) return s.finish();
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, s.declared - s.produced));
  auto* dest = reinterpret_cast<std::uint8_t*>(out);
  std::size_t got = want;
  if (s.deflated) {
    auto n = s.inflate_into(dest, want);
    if (!n) return s.fail(std::move(n.error()));
    got = *n;
  } else {
    // Stored: the directory's sizes agree and lie inside the archive, checked on opening.
    if (auto r = s.bytes->read(s.input_offset, dest, want); !r) return s.fail(std::move(r.error()));
    s.input_offset += want;
    s.input_left -= want;
  }
  for (std::size_t done = 0; done < got;) {
    const auto step = static_cast<uInt>(std::min(got - done, kMaxZlibStep));
    s.crc = static_cast<std::uint32_t>(crc32(s.crc, dest + done, step));
    done += step;
  }
  s.produced += got;
  if (got < want) {
    // The data has ended: its checksum speaks first, as it does at the declared end.
    if (s.crc != s.expected_crc) return s.fail(Error::io(IoError{IoKind::InvalidData, "Invalid checksum"}));
    return s.fail(Error::zip(
        fmt::format("entry {} holds {} bytes, fewer than its declared {}", *s.name, s.produced, s.declared)));
  }
  return got;
}

Result<EntryStream> ZipArchive::open_stream(std::size_t index, std::uint64_t max_size) const {
  if (index >= entries_.size()) return make_error(Error::missing_component("entry not present in archive"));
  const Entry& entry = entries_[index];
  const std::string& name = names_[index];
  const std::uint64_t archive_size = bytes_->size();
  if ((entry.flags & kEncryptedFlag) != 0) return make_error(Error::encrypted());
  if (entry.method != kStored && entry.method != kDeflated) {
    return make_error(Error::zip(fmt::format("compression method not supported: {}", entry.method)));
  }
  if (entry.size > max_size) {
    return make_error(Error::zip(fmt::format("entry {} declares {} bytes, more than the limit of {}", name,
                                             entry.size, max_size)));
  }
  if (entry.compressed_size > archive_size) {
    return make_error(Error::zip(fmt::format("entry {} declares {} compressed bytes in an archive of {}", name,
                                             entry.compressed_size, archive_size)));
  }
  if (entry.method == kStored && entry.size != entry.compressed_size) {
    return make_error(Error::zip(fmt::format("stored entry {} declares {} bytes but holds {}", name, entry.size,
                                             entry.compressed_size)));
  }
  if (entry.method == kDeflated && entry.size > entry.compressed_size * kMaxDeflateRatio + 258) {
    return make_error(Error::zip(fmt::format("entry {} declares {} bytes, more than its {} compressed bytes can hold",
                                             name, entry.size, entry.compressed_size)));
  }

  // The local header's own name and extra lengths place the data; the directory's sizes hold.
  if (entry.local_offset > archive_size || archive_size - entry.local_offset < kLocalSize) {
    return make_error(Error::zip(fmt::format("entry {} has its local header at {}, outside the archive", name,
                                             entry.local_offset)));
  }
  std::vector<std::uint8_t> scratch;
  auto local = bytes_->at(entry.local_offset, kLocalSize, scratch);
  if (!local) return make_error(std::move(local.error()));
  if (le32(local->data()) != kLocalSignature) {
    return make_error(Error::zip(fmt::format("entry {} has no local header at {}", name, entry.local_offset)));
  }
  const std::uint64_t data_offset = entry.local_offset + kLocalSize + le16(local->data() + 26) +
                                    le16(local->data() + 28);
  if (data_offset > archive_size || archive_size - data_offset < entry.compressed_size) {
    return make_error(Error::zip(fmt::format("entry {} runs past the end of the archive", name)));
  }
  if (data_offset > entry.limit || entry.limit - data_offset < entry.compressed_size) {
    return make_error(Error::zip(fmt::format("entry {} runs past byte {}, where the next record of the archive starts",
                                             name, entry.limit)));
  }

  auto state = std::make_unique<EntryStream::State>();
  state->bytes = bytes_.get();
  state->name = &name;
  state->input_offset = data_offset;
  state->input_left = entry.compressed_size;
  state->declared = entry.size;
  state->expected_crc = entry.crc;
  // Some writers mark an empty entry deflated yet store no bytes at all, not even an empty
  // deflate stream: it reads as empty.
  state->deflated = entry.method == kDeflated && !(entry.size == 0 && entry.compressed_size == 0);
  if (state->deflated) {
    if (inflateInit2(&state->zs, -MAX_WBITS) != Z_OK) {
      return make_error(Error::io(IoError{IoKind::Other, "inflate could not start: out of memory"}));
    }
    state->inflate_ready = true;
  }
  return EntryStream(std::move(state));
}

template <typename Reserve>
auto ZipArchive::read_into(std::size_t index, std::uint64_t max_size, Reserve reserve) const
    -> Result<decltype(reserve(std::size_t{}))> {
  auto stream = open_stream(index, max_size);
  if (!stream) return make_error(std::move(stream.error()));
  const auto size = static_cast<std::size_t>(stream->declared_size());
  auto out = reserve(size);
  std::size_t got = 0;
  while (got < size) {
    auto n = stream->read(reinterpret_cast<char*>(out.data()) + got, size - got);
    if (!n) return make_error(std::move(n.error()));
    got += *n;
  }
  // The end of the data is where the checksum is verified.
  char extra = 0;
  if (auto end = stream->read(&extra, 1); !end) return make_error(std::move(end.error()));
  return out;
}

Result<std::vector<std::uint8_t>> ZipArchive::read(std::size_t index, std::uint64_t max_size) const {
  // Media go on into the document as vectors, which cannot take storage left uninitialised.
  return read_into(index, max_size, [](std::size_t size) { return std::vector<std::uint8_t>(size); });
}

Result<PartBuffer> ZipArchive::read_text(std::size_t index, std::uint64_t max_size) const {
  return read_into(index, max_size, [](std::size_t size) { return PartBuffer(size); });
}

}  // namespace quarn::container
