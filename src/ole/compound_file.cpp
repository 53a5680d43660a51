// The compound-file reader: header, DIFAT, FAT, mini FAT, mini stream and directory.
#include "ole/compound_file.h"

#include "decode/endian.h"
#include "text/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>
#include <unicode/uchar.h>

namespace quarn::ole {
namespace {

// Sector numbers above this value are marks. sector_count_ is capped at this value plus one, so
// every counted sector has a regular number.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kDirEntrySize = 128;
constexpr std::uint64_t kUnknownLength = ~std::uint64_t{0};
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Header, 512 bytes: where the fields this reader uses stand.
constexpr std::size_t kMajorVersionAt = 26;
constexpr std::size_t kSectorShiftAt = 30;
constexpr std::size_t kMiniSectorShiftAt = 32;
constexpr std::size_t kFatSectorCountAt = 44;
constexpr std::size_t kFirstDirectorySectorAt = 48;
constexpr std::size_t kMiniStreamCutoffAt = 56;
constexpr std::size_t kFirstMiniFatSectorAt = 60;
constexpr std::size_t kMiniFatSectorCountAt = 64;
constexpr std::size_t kFirstDifatSectorAt = 68;
constexpr std::size_t kHeaderDifatAt = 76;  // the first FAT sector numbers, one 32-bit word each
constexpr std::uint32_t kHeaderDifatEntries = 109;

// Directory entry, 128 bytes.
constexpr std::size_t kEntryNameLengthAt = 64;  // in bytes, the terminating zero unit included
constexpr std::size_t kEntryNameUnits = 32;     // the name's UTF-16 units from offset 0, terminator included
constexpr std::size_t kEntryTypeAt = 66;
constexpr std::size_t kEntryLeftSiblingAt = 68;
constexpr std::size_t kEntryRightSiblingAt = 72;
constexpr std::size_t kEntryChildAt = 76;
constexpr std::size_t kEntryStartSectorAt = 116;
constexpr std::size_t kEntrySizeAt = 120;

using decode::le16;
using decode::le32;
using decode::le64;

// Every structural problem in the file is reported as invalid data, with a message naming the part
// that failed.
Unexpected fault(std::string text) { return make_error(Error::invalid_data(std::move(text))); }

// Names of the special sector numbers, for messages.
std::string sector_text(std::uint32_t s) {
  switch (s) {
    case kEndOfChain: return "end-of-chain";
    case kFreeSector: return "a free-sector mark";
    case 0xFFFFFFFD: return "a FAT-sector mark";
    case 0xFFFFFFFC: return "a DIFAT-sector mark";
    default: return fmt::format("sector {}", s);
  }
}

// Code points of UTF-16 units; an unpaired surrogate becomes U+FFFD.
template <typename Fn>
void for_each_code_point(std::u16string_view units, Fn fn) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    // A high surrogate is joined only with an immediately following low one: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      fn(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      fn(0xFFFD);
    } else {
      fn(u);
    }
  }
}

// Code points of UTF-8 text; a malformed byte becomes U+FFFD.
template <typename Fn>
void for_each_code_point(std::string_view s, Fn fn) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    // The length is chosen from the lead byte's bit pattern alone: 110xxxxx gives 2, 1110xxxx
    // gives 3 and 11110xxx gives 4. A continuation byte or F8 and above gives 0.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A bad or cut-off sequence yields one U+FFFD and moves on by a single byte, so each of its
    // remaining bytes is examined again.
    if (len == 0 || i + len > n) {
      fn(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (!ok) {
      fn(0xFFFD);
      ++i;
      continue;
    }
    fn(c);
    i += len;
  }
}

// The comparison key of a name: every character upper-cased, as the format compares names.
void append_key(std::u16string& key, char32_t c) {
  // u_toupper maps one code point to one code point, so a key has exactly one character per
  // character of the name. The key is then written as UTF-16, with U+1F600 becoming D83D DE00.
  c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
  if (c < 0x10000) {
    key.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    key.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    key.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

std::u16string key_of(std::string_view utf8) {
  std::u16string key;
  for_each_code_point(utf8, [&](char32_t c) { append_key(key, c); });
  return key;
}

// The first sector a walk visits a second time, or nothing. Sorting a copy keeps the cost to the walk's
// own length, however large the file: a reader that reads every stream pays for each stream's sectors only.
std::optional<std::uint32_t> first_revisit(const std::vector<std::uint32_t>& walk) {
  // The sort and adjacent_find detect whether any duplicate exists. Only when one does, the
  // hash-set pass finds which sector is revisited first in walk order, for the message.
  std::vector<std::uint32_t> sorted(walk);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return std::nullopt;
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t s : walk) {
    if (!seen.insert(s).second) return s;
  }
  return std::nullopt;
}

}  // namespace

Result<void> MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // The check subtracts instead of adding offset and size, so a huge offset cannot wrap around and
  // pass.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    return make_error(Error::io(IoError{IoKind::UnexpectedEof, "read past the end of the data"}));
  }
  // An empty read copies nothing, and memcpy never receives the pointer of an empty span.
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return {};
}

Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
  int fd;
  // open is retried while a signal interrupts it; any other failure is returned with its errno.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return make_error(Error::io(IoError::from_errno(errno)));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close, which may overwrite it.
    int code = errno;
    ::close(fd);
    return make_error(Error::io(IoError::from_errno(code)));
  }
  // The size is taken once here; a file that grows or shrinks later is still bounded by this size.
  return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

FileSource::~FileSource() { ::close(fd_); }

Result<void> FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    // pread may return fewer bytes than asked, so each call continues at offset + done. It does
    // not use or move a shared file position.
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(Error::io(IoError::from_errno(errno)));
    }
    // A zero-byte read means the file ended before `out` was filled.
    if (n == 0) return make_error(Error::io(IoError{IoKind::UnexpectedEof, "unexpected end of file"}));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<CompoundFile> CompoundFile::open(std::span<const std::uint8_t> bytes) {
  return open(std::make_unique<MemorySource>(bytes));
}

Result<CompoundFile> CompoundFile::open(std::string_view bytes) {
  return open(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<CompoundFile> CompoundFile::open(std::unique_ptr<ByteSource> source) {
  CompoundFile file;
  file.source_ = std::move(source);
  // A file whose load fails at any step is discarded; a CompoundFile is returned only fully
  // loaded.
  if (auto r = file.load(); !r) return make_error(r.error());
  return file;
}

Result<void> CompoundFile::read_sector_bytes(std::uint32_t sector, std::size_t offset,
                                             std::span<std::uint8_t> out) const {
  // Sector N starts after one sector-sized block that holds the header, at (N + 1) * sector_size_.
  // With 512-byte sectors, sector 3 starts at byte 2048.
  const std::uint64_t at = (static_cast<std::uint64_t>(sector) + 1) * sector_size_ + offset;
  // Sectors past the end are reported as cut off rather than read. The bound check subtracts, so
  // it cannot overflow.
  if (at > source_->size() || out.size() > source_->size() - at) {
    return fault(fmt::format("sector {} is cut off by the end of the file", sector));
  }
  return source_->read_at(at, out);
}

Result<std::vector<std::uint32_t>> CompoundFile::follow_chain(std::uint32_t start, std::uint64_t byte_len,
                                                              std::string_view what) const {
  std::uint64_t needed = kUnknownLength;
  if (byte_len != kUnknownLength) {
    // The number of sectors is rounded up: 1000 bytes in 512-byte sectors need 2.
    needed = byte_len / sector_size_ + (byte_len % sector_size_ != 0);
    if (needed > sector_count_) {
      return fault(fmt::format("{} declares {} bytes, more than the file holds", what, byte_len));
    }
  }
  std::vector<std::uint32_t> chain;
  if (needed != kUnknownLength) chain.reserve(static_cast<std::size_t>(needed));
  // A walk of known length ends after that many steps, so a loop is looked for once it is done; only a
  // walk of unknown length needs a mark per sector of the file.
  std::vector<bool> seen(needed == kUnknownLength ? sector_count_ : 0);
  std::uint32_t cur = start;
  while (chain.size() < needed) {
    // A walk of unknown length ends at end-of-chain. A walk of known length must reach `needed`
    // sectors first, and stops there without reading the link that follows.
    if (cur == kEndOfChain && needed == kUnknownLength) break;
    if (cur == kEndOfChain) {
      return fault(fmt::format("{} ends after {} of its {} sectors", what, chain.size(), needed));
    }
    // Both bounds are needed, because the FAT may describe fewer or more sectors than the file
    // holds.
    if (cur >= sector_count_ || cur >= fat_.size()) {
      return fault(fmt::format("{} refers to {}, beyond the {} sectors of the file", what, sector_text(cur),
                               std::min<std::size_t>(sector_count_, fat_.size())));
    }
    if (needed == kUnknownLength) {
      if (seen[cur]) return fault(fmt::format("{} loops back to sector {}", what, cur));
      seen[cur] = true;
    }
    chain.push_back(cur);
    cur = fat_[cur];
  }
  if (needed != kUnknownLength) {
    // A known-length walk is at most `needed` long, so a loop cannot run forever; duplicates are
    // looked for only once the walk is done.
    if (auto again = first_revisit(chain)) return fault(fmt::format("{} loops back to sector {}", what, *again));
  }
  return chain;
}

// What the header says beyond the sector geometry, which load() keeps in the file itself.
struct CompoundFile::HeaderFields {
  std::uint32_t fat_sectors = 0;
  std::uint32_t first_directory = 0;
  std::uint32_t first_mini_fat = 0;
  std::uint32_t mini_fat_sectors = 0;
  std::uint32_t first_difat = 0;
  std::array<std::uint32_t, kHeaderDifatEntries> header_difat{};
};

// The sibling and child links of every directory entry, which only the tree walk needs.
struct CompoundFile::DirectoryLinks {
  std::vector<std::uint32_t> left, right, child;
};

// The order is required. The header sets the sector size every read uses, and the DIFAT lists the
// FAT sectors. follow_chain needs the FAT for the directory and the mini stream. The tree needs
// the directory's links, and the mini stream comes from entry 0.
Result<void> CompoundFile::load() {
  auto header = read_header();
  if (!header) return make_error(std::move(header.error()));
  auto fat_list = read_difat(*header);
  if (!fat_list) return make_error(std::move(fat_list.error()));
  if (auto r = read_fat(*fat_list); !r) return r;
  auto links = read_directory(header->first_directory);
  if (!links) return make_error(std::move(links.error()));
  if (auto r = build_tree(*links); !r) return r;
  return read_mini_stream(*header);
}

Result<CompoundFile::HeaderFields> CompoundFile::read_header() {
  const std::uint64_t file_size = source_->size();
  if (file_size < kHeaderSize) {
    return fault(fmt::format("the file is {} bytes, shorter than the 512-byte compound-file header", file_size));
  }
  std::uint8_t header[kHeaderSize];
  if (auto r = source_->read_at(0, header); !r) return make_error(std::move(r.error()));
  if (std::memcmp(header, kSignature, 8) != 0) return fault("the compound-file signature is missing");
  const std::uint16_t major = le16(header + kMajorVersionAt);
  sector_shift_ = le16(header + kSectorShiftAt);
  // Only 512-byte and 4096-byte sectors are accepted; the 64-byte mini sector is checked next.
  if (sector_shift_ != 9 && sector_shift_ != 12) {
    return fault(fmt::format("sector size 2^{} is not supported (512 or 4096 bytes expected)", sector_shift_));
  }
  const std::uint16_t mini_shift = le16(header + kMiniSectorShiftAt);
  if (mini_shift != 6) return fault(fmt::format("mini sector size 2^{} is not supported (64 bytes expected)", mini_shift));
  sector_size_ = 1u << sector_shift_;
  // Files with 512-byte sectors count as version 3 whatever the major version says; this flag
  // decides whether entry sizes are cut to 32 bits.
  version3_ = major == 3 || sector_shift_ == 9;
  // Every byte after the first sector-sized block counts, and a partial last sector counts as one.
  // With 4096-byte sectors, a 10000-byte file has 5904 body bytes and 2 sectors. Reads from the
  // partial one that go past the end are refused by read_sector_bytes.
  const std::uint64_t body = file_size > sector_size_ ? file_size - sector_size_ : 0;
  const std::uint64_t count = body / sector_size_ + (body % sector_size_ != 0);
  sector_count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMaxRegularSector + 1ull));
  mini_cutoff_ = le32(header + kMiniStreamCutoffAt);

  HeaderFields fields;
  fields.fat_sectors = le32(header + kFatSectorCountAt);
  fields.first_directory = le32(header + kFirstDirectorySectorAt);
  fields.first_mini_fat = le32(header + kFirstMiniFatSectorAt);
  fields.mini_fat_sectors = le32(header + kMiniFatSectorCountAt);
  fields.first_difat = le32(header + kFirstDifatSectorAt);
  for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) fields.header_difat[i] = le32(header + kHeaderDifatAt + 4 * i);
  // Rejecting a larger count keeps the DIFAT walk and the FAT allocation within the file's size.
  if (fields.fat_sectors > sector_count_) {
    return fault(fmt::format("the header declares {} FAT sectors, the file holds {} sectors", fields.fat_sectors,
                             sector_count_));
  }
  return fields;
}

// DIFAT: the first 109 FAT sector numbers are in the header, the rest in a chain of DIFAT sectors whose
// last entry links to the next.
Result<std::vector<std::uint32_t>> CompoundFile::read_difat(const HeaderFields& header) const {
  const std::uint32_t per_sector = sector_size_ / 4;
  std::vector<std::uint32_t> fat_list;
  fat_list.reserve(header.fat_sectors);
  // The header's entries are taken only up to the declared FAT sector count; the rest of its slots
  // are ignored.
  for (std::uint32_t i = 0; i < kHeaderDifatEntries && fat_list.size() < header.fat_sectors; ++i) {
    fat_list.push_back(header.header_difat[i]);
  }
  std::vector<bool> seen(sector_count_);
  std::vector<std::uint8_t> buf(sector_size_);
  std::uint32_t cur = header.first_difat;
  while (fat_list.size() < header.fat_sectors) {
    // End-of-chain and the other marks are all at or above sector_count_, so a DIFAT chain that
    // ends too early fails here.
    if (cur >= sector_count_) {
      return fault(fmt::format("the DIFAT ends at {} after {} of {} FAT sectors", sector_text(cur), fat_list.size(),
                               header.fat_sectors));
    }
    // Each DIFAT sector may be visited once; a revisit is a loop.
    if (seen[cur]) return fault(fmt::format("the DIFAT chain loops back to sector {}", cur));
    seen[cur] = true;
    if (auto r = read_sector_bytes(cur, 0, buf); !r) return make_error(std::move(r.error()));
    // The last word of each DIFAT sector links to the next one, so a 512-byte sector adds 127 FAT
    // sector numbers, not 128.
    for (std::uint32_t i = 0; i + 1 < per_sector && fat_list.size() < header.fat_sectors; ++i) {
      fat_list.push_back(le32(buf.data() + 4 * i));
    }
    cur = le32(buf.data() + 4 * (per_sector - 1));
  }
  return fat_list;
}

Result<void> CompoundFile::read_fat(const std::vector<std::uint32_t>& fat_list) {
  auto table = read_sector_table(fat_list, "FAT sector");
  if (!table) return make_error(std::move(table.error()));
  fat_ = std::move(*table);
  return {};
}

// The 32-bit words of `sectors`, read in order (the FAT and the mini FAT are both such tables).
Result<std::vector<std::uint32_t>> CompoundFile::read_sector_table(const std::vector<std::uint32_t>& sectors,
                                                                   std::string_view what) const {
  const std::uint32_t per_sector = sector_size_ / 4;
  // The raw sector bytes are read straight into the words, then converted in place by le32. The
  // values come out right on any host byte order.
  std::vector<std::uint32_t> table(sectors.size() * per_sector);
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    const std::uint32_t s = sectors[i];
    // A mark such as end-of-chain inside the sector list is reported with its name.
    if (s >= sector_count_) {
      return fault(fmt::format("{} {} is {}, beyond the {} sectors of the file", what, i, sector_text(s), sector_count_));
    }
    std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(table.data() + i * per_sector), sector_size_);
    if (auto r = read_sector_bytes(s, 0, out); !r) return make_error(std::move(r.error()));
  }
  for (std::uint32_t& v : table) v = le32(reinterpret_cast<const std::uint8_t*>(&v));
  return table;
}

Result<CompoundFile::DirectoryLinks> CompoundFile::read_directory(std::uint32_t first_sector) {
  // An end-of-chain start means no directory at all; other bad starts fail inside follow_chain.
  if (first_sector == kEndOfChain) return fault("the compound file has no directory");
  auto dir_chain = follow_chain(first_sector, kUnknownLength, "the directory chain");
  if (!dir_chain) return make_error(dir_chain.error());
  // A 512-byte sector holds 4 entries of 128 bytes, and a 4096-byte sector holds 32.
  const std::size_t per_dir_sector = sector_size_ / kDirEntrySize;
  const std::size_t count = dir_chain->size() * per_dir_sector;
  entries_.resize(count);
  keys_.resize(count);
  DirectoryLinks links{std::vector<std::uint32_t>(count), std::vector<std::uint32_t>(count),
                       std::vector<std::uint32_t>(count)};
  std::vector<std::uint8_t> buf(sector_size_);
  for (std::size_t s = 0; s < dir_chain->size(); ++s) {
    if (auto r = read_sector_bytes((*dir_chain)[s], 0, buf); !r) return make_error(std::move(r.error()));
    for (std::size_t k = 0; k < per_dir_sector; ++k) {
      const std::uint8_t* e = buf.data() + k * kDirEntrySize;
      const std::size_t idx = s * per_dir_sector + k;
      DirEntry& d = entries_[idx];
      // The stored length is in bytes and counts the zero terminator. A length of 12 gives 6
      // units, so 5 characters, and at most 31 characters are read. A length of 0 or 1 gives an
      // empty name.
      std::size_t units = le16(e + kEntryNameLengthAt) / 2;
      units = units == 0 ? 0 : std::min<std::size_t>(units - 1, kEntryNameUnits - 1);
      std::u16string name16;
      for (std::size_t u = 0; u < units; ++u) {
        const char16_t c = le16(e + 2 * u);
        // The name also ends at the first zero unit, even where the stored length says more.
        if (c == 0) break;
        name16.push_back(c);
      }
      // The UTF-8 name and the upper-cased key come from the same code points, so an unpaired
      // surrogate is U+FFFD in both.
      for_each_code_point(std::u16string_view(name16), [&](char32_t c) {
        text::append_utf8(d.name, c);
        append_key(keys_[idx], c);
      });
      switch (e[kEntryTypeAt]) {
        case 1: d.type = EntryType::Storage; break;
        case 2: d.type = EntryType::Stream; break;
        case 5: d.type = EntryType::Root; break;
        // Any other type byte makes the entry Empty; build_tree walks through such entries but
        // lists none of them.
        default: d.type = EntryType::Empty; break;
      }
      links.left[idx] = le32(e + kEntryLeftSiblingAt);
      links.right[idx] = le32(e + kEntryRightSiblingAt);
      links.child[idx] = le32(e + kEntryChildAt);
      d.start_sector = le32(e + kEntryStartSectorAt);
      d.size = le64(e + kEntrySizeAt);
      if (version3_) d.size &= 0xFFFFFFFFu;  // the high half is undefined in version 3 files
    }
  }
  // Everything later starts from entry 0, which must be the root.
  if (count == 0 || entries_[0].type != EntryType::Root) return fault("the first directory entry is not the root storage");
  return links;
}

// The directory tree, walked without recursion; each entry may be reached once.
Result<void> CompoundFile::build_tree(const DirectoryLinks& links) {
  const std::size_t count = entries_.size();
  children_.assign(count, {});
  std::vector<bool> seen(count);
  // The root is marked as seen at the start, so a link back to it is reported as a loop.
  seen[0] = true;
  // Storages are taken in the order they are found. Each storage's siblings form a binary tree
  // that is walked in order with an explicit stack: down the left links, then the entry itself,
  // then its right subtree.
  std::vector<std::uint32_t> storages{0};
  std::vector<std::uint32_t> stack;
  for (std::size_t q = 0; q < storages.size(); ++q) {
    const std::uint32_t storage = storages[q];
    std::uint32_t from = storage;
    std::uint32_t cur = links.child[storage];
    stack.clear();
    while (cur != kNoStream || !stack.empty()) {
      while (cur != kNoStream) {
        // A link to an entry beyond the directory fails here, and the message names the entry that
        // holds the link.
        if (cur >= count) {
          return fault(fmt::format("directory entry {} links to entry {}, beyond the {} entries", from, cur, count));
        }
        // Each entry may be reached only once. This catches a loop as well as one entry reached
        // from two storages.
        if (seen[cur]) return fault(fmt::format("directory entry {} is reached twice: the directory tree loops", cur));
        seen[cur] = true;
        stack.push_back(cur);
        from = cur;
        cur = links.left[cur];
      }
      cur = stack.back();
      stack.pop_back();
      if (entries_[cur].type != EntryType::Empty) {
        children_[storage].push_back(cur);
        // Storage and Root entries are queued as storages, so their own children are walked later.
        if (entries_[cur].type != EntryType::Stream) storages.push_back(cur);
      }
      from = cur;
      cur = links.right[cur];
    }
  }
  return {};
}

// The mini stream (the root entry's data) and the mini FAT that allocates it.
Result<void> CompoundFile::read_mini_stream(const HeaderFields& header) {
  const DirEntry& root = entries_[0];
  // The size is recorded even when it is 0; read_entry then finds no room for any mini-stream
  // data.
  mini_stream_size_ = root.size;
  if (root.size > 0) {
    auto chain = follow_chain(root.start_sector, root.size, "the mini stream");
    if (!chain) return make_error(chain.error());
    mini_stream_sectors_ = std::move(*chain);
  }
  // Without a mini FAT, mini_fat_ stays empty, so read_entry's limit is 0 and every mini-stream
  // read fails.
  if (header.mini_fat_sectors == 0 || header.first_mini_fat == kEndOfChain) return {};
  // Passing the byte length makes follow_chain require exactly mini_fat_sectors sectors in the
  // chain.
  auto chain = follow_chain(header.first_mini_fat, static_cast<std::uint64_t>(header.mini_fat_sectors) * sector_size_,
                            "the mini FAT");
  if (!chain) return make_error(chain.error());
  auto table = read_sector_table(*chain, "mini FAT sector");
  if (!table) return make_error(std::move(table.error()));
  mini_fat_ = std::move(*table);
  return {};
}

std::optional<std::size_t> CompoundFile::find(std::string_view path) const {
  std::size_t cur = 0;
  while (!path.empty()) {
    // A path is split at each '/', and empty parts are skipped. "/A//b" therefore finds the same
    // entry as "a/B", since names are compared through their upper-cased keys.
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const std::u16string key = key_of(part);
    std::optional<std::size_t> found;
    // The children are searched in order, and the first match wins. A part after a stream finds
    // nothing, because a stream has no children.
    for (std::uint32_t c : children_[cur]) {
      if (keys_[c] == key) {
        found = c;
        break;
      }
    }
    if (!found) return std::nullopt;
    cur = *found;
  }
  // An empty path, or one made only of slashes, returns the root entry 0.
  return cur;
}

const std::vector<std::uint32_t>& CompoundFile::children(std::size_t storage) const {
  static const std::vector<std::uint32_t> kNone;
  // An index past the directory gets one shared empty list instead of an error.
  return storage < children_.size() ? children_[storage] : kNone;
}

std::vector<std::pair<std::string, std::uint32_t>> CompoundFile::paths() const {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  std::vector<std::pair<std::string, std::uint32_t>> storages{{"", 0}};
  for (std::size_t q = 0; q < storages.size(); ++q) {
    // The prefix is copied rather than bound by reference, because emplace_back below may
    // reallocate `storages`.
    const auto [prefix, storage] = storages[q];
    for (std::uint32_t c : children_[storage]) {
      // Every path begins with "/", as in "/Storage/Stream", and the paths are produced storage by
      // storage in breadth-first order.
      std::string path = prefix + "/" + entries_[c].name;
      out.emplace_back(path, c);
      if (entries_[c].type != EntryType::Stream) storages.emplace_back(std::move(path), c);
    }
  }
  return out;
}

Result<std::vector<std::uint8_t>> CompoundFile::read_stream(std::string_view path) const {
  auto index = find(path);
  // A path that is missing, or that names a storage, is reported as a missing component;
  // read_entry reports invalid data instead.
  if (!index || entries_[*index].type != EntryType::Stream) {
    return make_error(Error::missing_component(std::string(path)));
  }
  return read_entry(*index);
}

Result<std::vector<std::uint8_t>> CompoundFile::read_entry(std::size_t index) const {
  if (index >= entries_.size() || entries_[index].type != EntryType::Stream) {
    return fault(fmt::format("directory entry {} is not a stream", index));
  }
  const DirEntry& e = entries_[index];
  std::vector<std::uint8_t> out;
  if (e.size == 0) return out;
  const std::string what = fmt::format("stream \"{}\"", e.name);

  // A stream shorter than the cutoff lives in the mini stream. A stream of exactly the cutoff or
  // more lives in regular sectors.
  if (e.size < mini_cutoff_) {
    // Mini stream: 64-byte sectors chained through the mini FAT inside the root entry's data.
    const std::uint64_t needed = e.size / kMiniSectorSize + (e.size % kMiniSectorSize != 0);
    // Only the bytes that are both declared for the mini stream and covered by its chain are
    // usable.
    const std::uint64_t available = std::min<std::uint64_t>(
        mini_stream_size_, static_cast<std::uint64_t>(mini_stream_sectors_.size()) * sector_size_);
    if (e.size > available) {
      return fault(fmt::format("{} declares {} bytes, more than the mini stream holds", what, e.size));
    }
    out.resize(static_cast<std::size_t>(e.size));
    const std::size_t mini_count = static_cast<std::size_t>(available / kMiniSectorSize +
                                                            (available % kMiniSectorSize != 0));
    // A mini sector must exist in the usable mini stream and have a mini FAT entry to link onward.
    const std::size_t limit = std::min(mini_count, mini_fat_.size());
    std::vector<std::uint32_t> walk;
    walk.reserve(static_cast<std::size_t>(needed));
    std::uint32_t cur = e.start_sector;
    for (std::uint64_t k = 0; k < needed; ++k) {
      if (cur == kEndOfChain) {
        return fault(fmt::format("{} ends after {} of its {} mini sectors", what, k, needed));
      }
      if (cur >= limit) {
        return fault(fmt::format("{} refers to mini {}, beyond the {} mini sectors", what, sector_text(cur), limit));
      }
      walk.push_back(cur);
      const std::uint64_t pos = static_cast<std::uint64_t>(cur) * kMiniSectorSize;
      // The last mini sector may be partial: a 100-byte stream reads 64 bytes, then 36.
      const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kMiniSectorSize, e.size - k * kMiniSectorSize));
      if (pos + len > available) {
        return fault(fmt::format("{} refers to mini sector {}, past the end of the mini stream", what, cur));
      }
      // Mini sectors are located through the mini stream's own chain. With 512-byte sectors, mini
      // sector 9 is at byte 576, so it lies in the chain's second sector at offset 64.
      const std::uint32_t sector = mini_stream_sectors_[static_cast<std::size_t>(pos >> sector_shift_)];
      const std::size_t within = static_cast<std::size_t>(pos & (sector_size_ - 1));
      std::span<std::uint8_t> dst(out.data() + k * kMiniSectorSize, len);
      if (auto r = read_sector_bytes(sector, within, dst); !r) return make_error(r.error());
      cur = mini_fat_[cur];
    }
    // The walk is at most `needed` steps long, so a loop cannot run forever; repeats are checked
    // after the data is read.
    if (auto again = first_revisit(walk)) return fault(fmt::format("{} loops back to mini sector {}", what, *again));
    return out;
  }

  // This rejects a size larger than the whole file before any buffer of that size is made.
  if (e.size > source_->size()) {
    return fault(fmt::format("{} declares {} bytes, more than the file holds", what, e.size));
  }
  auto chain = follow_chain(e.start_sector, e.size, what);
  if (!chain) return make_error(chain.error());
  out.resize(static_cast<std::size_t>(e.size));
  std::size_t done = 0;
  for (std::uint32_t s : *chain) {
    // The last sector is read only as far as the stream's size reaches.
    const std::size_t len = std::min<std::size_t>(sector_size_, out.size() - done);
    if (auto r = read_sector_bytes(s, 0, std::span<std::uint8_t>(out.data() + done, len)); !r) {
      return make_error(r.error());
    }
    done += len;
  }
  return out;
}

bool is_rights_protected(const CompoundFile& file) {
  // Both spellings of the stream name are tried, one with a leading 0x09 character and one
  // without. If neither exists, the file is not reported as protected.
  if (!file.exists("/\x09" "DRMContent") && !file.exists("/DRMContent")) return false;
  const auto transforms = file.find("/\x06" "DataSpaces/TransformInfo");
  if (!transforms) return false;
  for (std::uint32_t child : file.children(*transforms)) {
    const std::string& name = file.entries()[child].name;
    // "| 0x20" lower-cases ASCII letters, so "drm" is found in any mix of cases anywhere in a
    // transform's name.
    for (std::size_t i = 0; i + 3 <= name.size(); ++i) {
      if ((name[i] | 0x20) == 'd' && (name[i + 1] | 0x20) == 'r' && (name[i + 2] | 0x20) == 'm') return true;
    }
  }
  return false;
}

}  // namespace quarn::ole
