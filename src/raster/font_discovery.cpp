// Font discovery: naming and style of the faces of font files, read from their table directories
// and name and OS/2 tables, the walk over font folders and the process-wide system face list.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include "decode/endian.h"
#include "legacy/codepage_tables.h"
#include "raster/fonts.h"

namespace quarn::raster {

namespace {

// Caps on what one file may make the reader fetch: fonts per collection, tables per font
// directory, bytes per name or OS/2 table (1048576 is 1 MiB), and the furthest byte read across
// the whole file.
constexpr std::uint32_t kMaxCollectionFonts = 64;
constexpr std::uint32_t kMaxTables = 256;
constexpr std::uint32_t kMaxTableBytes = 1048576;
constexpr std::uint64_t kMaxImageBytes = 67108864;

using decode::be16;
using decode::be32;

// Lower-cased UTF-8 of UTF-16 text (unpaired surrogates become U+FFFD).
std::string lower_utf16(const std::u16string& text) {
  if (text.empty()) return {};
  // Full lower-casing can lengthen text, so the buffer holds twice the input plus slack; if ICU
  // still needs more, it reports an overflow and the function returns an empty string.
  std::u16string lowered(text.size() * 2 + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                           reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "",
                           &status);
  if (U_FAILURE(status) || n < 0) return {};
  lowered.resize(static_cast<std::size_t>(n));
  // Three UTF-8 bytes per UTF-16 unit is always enough. A BMP character takes at most 3 bytes, and
  // a surrogate pair takes 4 bytes for its 2 units, against the 6 allowed.
  std::string out(lowered.size() * 3, '\0');
  int32_t len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len,
                     reinterpret_cast<const UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()), 0xFFFD,
                     nullptr, &status);
  if (U_FAILURE(status) || len < 0) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// Family names (ID 1, then ID 16) from a name table, decodable records only, in table order.
std::vector<std::string> family_names(std::span<const std::uint8_t> name) {
  std::vector<std::string> out;
  if (name.size() < 6) return out;
  // The name table header holds a 16-bit record count at 2 and the storage offset at 4. The
  // 12-byte records follow from byte 6, and each string sits at storage plus the record's own
  // offset.
  const std::uint32_t count = be16(name.data() + 2);
  const std::uint32_t storage = be16(name.data() + 4);
  // Two passes over the records, so that every ID 1 name comes before any ID 16 name whatever
  // their order in the table.
  for (const std::uint16_t wanted : {std::uint16_t{1}, std::uint16_t{16}}) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t rec = 6 + std::size_t{i} * 12;
      // A count that claims more records than the table holds ends the pass at the last whole
      // record.
      if (rec + 12 > name.size()) break;
      const std::uint8_t* r = name.data() + rec;
      const std::uint16_t platform = be16(r), encoding = be16(r + 2), id = be16(r + 6);
      const std::uint32_t length = be16(r + 8), offset = be16(r + 10);
      if (id != wanted) continue;
      // Platforms 0 and 3 are read as big-endian UTF-16 whatever their encoding ID. Only Mac Roman
      // is taken from platform 1, and every other record is skipped.
      const bool utf16 = platform == 0 || platform == 3;
      const bool mac_roman = platform == 1 && encoding == 0;
      if (!utf16 && !mac_roman) continue;
      const std::size_t start = std::size_t{storage} + offset;
      // The start is summed in size_t, so two 16-bit values cannot wrap. Comparing the length with
      // the remaining space avoids adding start and length.
      if (start > name.size() || length > name.size() - start) continue;
      const std::uint8_t* s = name.data() + start;
      std::u16string text;
      if (utf16) {
        text.reserve(length / 2);
        // A trailing odd byte is dropped: length 5 gives 2 code units.
        for (std::uint32_t k = 0; k + 1 < length; k += 2) text.push_back(static_cast<char16_t>(be16(s + k)));
      } else {
        text.reserve(length);
        const auto& mac_roman = legacy::codepage::tables::macintosh;  // bytes 0x80-0xFF
        // Bytes below 128 stand for themselves. Higher bytes index the table from 0x80, so byte
        // 0x85 reads entry 5.
        for (std::uint32_t k = 0; k < length; ++k) text.push_back(s[k] < 128 ? char16_t{s[k]} : mac_roman[s[k] - 128]);
      }
      std::string lowered = lower_utf16(text);
      // Only adjacent repeats are removed: records arial, Arial, foo, arial give arial, foo,
      // arial.
      if (out.empty() || out.back() != lowered) out.push_back(std::move(lowered));
    }
  }
  return out;
}

bool is_font_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A leading dot, as in ".ttf", is a hidden file's whole name rather than an extension. The
  // extension must be exactly three characters, so "a.ttf2" is rejected.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = file_name.substr(dot + 1);
  if (ext.size() != 3) return false;
  char lower[3];
  for (int i = 0; i < 3; ++i) {
    const char c = ext[static_cast<std::size_t>(i)];
    // Only ASCII letters are folded, so "Font.TTF" matches "ttf".
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view l(lower, 3);
  return l == "ttf" || l == "otf" || l == "ttc" || l == "otc";
}

// An open file read by exact ranges.
class FileRanges {
 public:
  FileRanges(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  // Each range is checked against the size taken at open without computing offset plus length, so
  // it cannot wrap.
  std::optional<std::span<const std::uint8_t>> read(std::uint64_t offset, std::uint32_t length) {
    if (offset > size_ || length > size_ - offset) return std::nullopt;
    // Every read gets its own buffer kept in buffers_. Moving the outer vector keeps each inner
    // buffer's storage, so spans handed out earlier stay valid for the reader's lifetime.
    buffers_.emplace_back(length);
    std::vector<std::uint8_t>& buf = buffers_.back();
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so it is repeated. A zero (end of file, for example
    // after the file shrank) or an error yields nothing.
    while (done < length) {
      const ssize_t n = pread(fd_, buf.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n <= 0) return std::nullopt;
      done += static_cast<std::size_t>(n);
    }
    return std::span<const std::uint8_t>(buf);
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::vector<std::vector<std::uint8_t>> buffers_;
};

void scan_file(const std::string& path, std::vector<Face>& out) {
  // Non-blocking, so that a file swapped for a FIFO after the listing cannot stall the scan.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat st {};
  // The file is checked through the open descriptor, so the object tested is the one read.
  // Anything but a regular file is closed and skipped.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return;
  }
  FileRanges ranges(fd, static_cast<std::uint64_t>(st.st_size));
  auto faces = read_font_faces(
      [&ranges](std::uint64_t offset, std::uint32_t length) { return ranges.read(offset, length); }, FontSource(path));
  ::close(fd);
  // A file that is not a readable font contributes nothing and does not stop the scan.
  if (faces) {
    for (Face& f : *faces) out.push_back(std::move(f));
  }
}

}  // namespace

std::string lower_family(std::string_view name) {
  bool ascii = true;
  for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII is folded locally without opening an ICU case map.
  if (ascii) {
    std::string out(name);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", 0, &status);
  // Any ICU failure returns the name unchanged rather than empty.
  if (U_FAILURE(status)) return std::string(name);
  std::string out(name.size() * 3 + 8, '\0');
  status = U_ZERO_ERROR;
  const int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), name.data(),
                                         static_cast<int32_t>(name.size()), &status);
  ucasemap_close(map);
  if (U_FAILURE(status) || n < 0) return std::string(name);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::vector<Face>> read_font_faces(const RangeReader& read, const FontSource& source) {
  const auto header = read(0, 12);
  if (!header) return std::nullopt;
  std::vector<std::uint64_t> offsets;
  if (std::memcmp(header->data(), "ttcf", 4) == 0) {
    // The collection count sits at byte 8. Capping it at 64 keeps the offset table read to at most
    // 256 bytes and keeps count * 4 from overflowing.
    const std::uint32_t count = std::min(be32(header->data() + 8), kMaxCollectionFonts);
    const auto table = read(12, count * 4);
    if (!table) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) offsets.push_back(be32(table->data() + std::size_t{i} * 4));
  } else {
    offsets.push_back(0);
  }
  // The pieces one file's image is made of, to bound its size as a whole.
  std::uint64_t image_end = 12;
  struct Found {
    std::optional<std::span<const std::uint8_t>> name, os2;
    bool valid = false;
  };
  std::vector<Found> found(offsets.size());
  for (std::size_t f = 0; f < offsets.size(); ++f) {
    const auto dir = read(offsets[f], 12);
    // Any range that cannot be read fails the whole file, not just that font.
    if (!dir) return std::nullopt;
    const std::uint32_t version = be32(dir->data());
    // A directory with an unknown version still has its tables read and counted toward the image
    // size, but its face is marked invalid and left out.
    const bool known = version == 0x00010000 || std::memcmp(dir->data(), "OTTO", 4) == 0 ||
                       std::memcmp(dir->data(), "true", 4) == 0;
    // The table count at byte 4 is capped at 256, so the records read is at most 4096 bytes.
    const std::uint32_t tables = std::min<std::uint32_t>(be16(dir->data() + 4), kMaxTables);
    const auto records = read(offsets[f] + 12, tables * 16);
    if (!records) return std::nullopt;
    // image_end tracks the furthest byte any piece reaches, measured from the file start.
    image_end = std::max(image_end, offsets[f] + 12 + std::uint64_t{tables} * 16);
    for (std::uint32_t t = 0; t < tables; ++t) {
      const std::uint8_t* rec = records->data() + std::size_t{t} * 16;
      const bool is_name = std::memcmp(rec, "name", 4) == 0;
      const bool is_os2 = std::memcmp(rec, "OS/2", 4) == 0;
      if (!is_name && !is_os2) continue;
      // Table offsets are from the start of the file, even for fonts inside a collection.
      const std::uint32_t offset = be32(rec + 8), length = be32(rec + 12);
      // An oversized table is skipped without failing the file. If the directory lists a tag
      // twice, the later record wins.
      if (length > kMaxTableBytes) continue;
      const auto bytes = read(offset, length);
      if (!bytes) return std::nullopt;
      image_end = std::max(image_end, std::uint64_t{offset} + length);
      (is_name ? found[f].name : found[f].os2) = bytes;
    }
    found[f].valid = known;
  }
  // The limit is checked after the reads. A name table at offset 70,000,000, for example, rejects
  // the whole file.
  if (image_end > kMaxImageBytes) return std::nullopt;
  std::vector<Face> faces;
  for (std::size_t f = 0; f < found.size(); ++f) {
    if (!found[f].valid) continue;
    Face face;
    face.source = source;
    // The index is the position in the collection counting skipped fonts, so it still addresses
    // the right font when the file is reopened.
    face.index = static_cast<std::uint32_t>(f);
    if (found[f].name) face.names = family_names(*found[f].name);
    // At least 64 bytes are needed because fsSelection, the last field used, ends at byte 64.
    if (found[f].os2 && found[f].os2->size() >= 64) {
      const std::uint8_t* os2 = found[f].os2->data();
      // usWeightClass is at byte 4: a weight of 700 is bold, and 500 is not.
      face.bold = be16(os2 + 4) >= 600;
      const std::uint16_t selection = be16(os2 + 62);
      // fsSelection bit 0 (italic) and bit 9 (oblique) both count as italic.
      face.italic = (selection & 0x0001) != 0 || (selection & 0x0200) != 0;
      // PANOSE at 32: family kind, serif style, weight, proportion. Only Latin text faces (kind 2)
      // use these meanings; serif styles 2 to 10 have serifs, proportion 9 is monospaced.
      const std::uint8_t kind = os2[32], serif_style = os2[33], proportion = os2[35];
      if (kind == 2) {
        face.monospace = proportion == 9;
        face.serif = !face.monospace && serif_style >= 2 && serif_style <= 10;
      }
      // The four range words lie at 42, 46, 50 and 54, all inside the 64 bytes checked above.
      for (std::size_t i = 0; i < face.unicode_ranges.size(); ++i) face.unicode_ranges[i] = be32(os2 + 42 + 4 * i);
    }
    faces.push_back(std::move(face));
  }
  return faces;
}

std::optional<std::vector<Face>> read_font_faces(std::span<const std::uint8_t> bytes, const FontSource& source) {
  return read_font_faces(
      [bytes](std::uint64_t offset, std::uint32_t length) -> std::optional<std::span<const std::uint8_t>> {
        // Subspans point into the caller's bytes, so they must outlive the call; the faces keep no
        // spans.
        if (offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
        return bytes.subspan(static_cast<std::size_t>(offset), length);
      },
      source);
}

std::vector<Face> scan_dir(const std::string& folder) {
  std::vector<Face> faces;
  std::set<std::pair<dev_t, ino_t>> visited;
  // The walk uses an explicit stack, so deep folder trees do not deepen the call stack.
  std::vector<std::string> stack{folder};
  while (!stack.empty()) {
    const std::string dir_path = std::move(stack.back());
    stack.pop_back();
    struct stat dir_stat {};
    if (::stat(dir_path.c_str(), &dir_stat) != 0 || !S_ISDIR(dir_stat.st_mode)) continue;
    // Folders are identified by device and inode, so a link back to an ancestor, or two paths to
    // one folder, are walked once.
    if (!visited.emplace(dir_stat.st_dev, dir_stat.st_ino).second) continue;
    DIR* dir = ::opendir(dir_path.c_str());
    if (dir == nullptr) continue;
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = dir_path;
      // A separator is added only when missing, so "/f/" plus "a.ttf" gives "/f/a.ttf".
      if (path.empty() || path.back() != '/') path += '/';
      path += name;
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) continue;  // follows links; a dangling one is skipped
      if (S_ISDIR(st.st_mode)) {
        subfolders.push_back(std::move(path));
      } else if (S_ISREG(st.st_mode) && is_font_extension(name)) {
        // The extension is tested on the entry name, after stat has followed any link to a regular
        // file.
        scan_file(path, faces);
      }
    }
    ::closedir(dir);
    // The last listed subfolder is walked first.
    for (std::string& s : subfolders) stack.push_back(std::move(s));
  }
  return faces;
}

std::vector<std::string> system_font_dirs() {
  std::vector<std::string> dirs;
  // A variable that is set but empty or relative would name a folder under the working directory.
  const auto absolute = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // Only absolute values are used, and v[0] == '/' guarantees s is non-empty for the back()
    // check below.
    if (v == nullptr || v[0] != '/') return std::nullopt;
    std::string s(v);
    // A trailing slash is ensured: HOME=/h gives "/h/.fonts".
    if (s.back() != '/') s += '/';
    return s;
  };
  // The folders are listed in search order: Windows folders first, then system paths, then the
  // user's home folders.
  if (const auto windir = absolute("WINDIR")) dirs.push_back(*windir + "Fonts");
  if (const auto local = absolute("LOCALAPPDATA")) dirs.push_back(*local + "Microsoft/Windows/Fonts");
  dirs.emplace_back("/Library/Fonts");
  dirs.emplace_back("/System/Library/Fonts");
  dirs.emplace_back("/usr/share/fonts");
  dirs.emplace_back("/usr/local/share/fonts");
  if (const auto home = absolute("HOME")) {
    dirs.push_back(*home + ".fonts");
    dirs.push_back(*home + ".local/share/fonts");
    dirs.push_back(*home + "Library/Fonts");
  }
  return dirs;
}

const std::vector<Face>& system_faces() {
  static std::atomic<const std::vector<Face>*> faces{nullptr};
  static std::mutex building;
  // This acquire load pairs with the release store below, so a caller that sees the pointer also
  // sees the finished list.
  if (const auto* ready = faces.load(std::memory_order_acquire)) return *ready;
  std::lock_guard<std::mutex> lock(building);
  // A relaxed load is enough here because the mutex orders this check after any earlier store.
  if (const auto* ready = faces.load(std::memory_order_relaxed)) return *ready;
  // A fault during the scan leaves the list unset; the next caller scans again.
  auto list = std::make_unique<std::vector<Face>>();
  for (const std::string& dir : system_font_dirs()) {
    std::vector<Face> found = scan_dir(dir);
    for (Face& f : found) list->push_back(std::move(f));
  }
  // The list is never freed, so the returned reference stays valid for every caller.
  const std::vector<Face>* stored = list.release();  // lives for the process
  faces.store(stored, std::memory_order_release);
  return *stored;
}

}  // namespace quarn::raster
