// The font book of one rendering: faces from memory, font folders and the system, the face chosen
// for each character with style matching and fallback families, advances and font bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "raster/fonts.h"

namespace quarn::raster {

namespace {

// Families tried, in this order, when neither the wanted families nor the in-memory faces cover a
// character.
constexpr std::array<std::string_view, 11> kFallbackFamilies = {
    "malgun gothic", "noto sans cjk kr", "noto sans kr", "nanumgothic", "apple sd gothic neo", "arial",
    "helvetica",     "segoe ui",         "liberation sans", "dejavu sans", "noto sans"};

// Faces drawn to the metrics of common Office fonts, tried before any other substitute: a line set
// in one breaks where it breaks in the document's own font.
struct MetricTwins {
  std::string_view family;
  std::array<std::string_view, 2> twins;  // an empty name ends the list
};
constexpr MetricTwins kMetricTwins[] = {
    {"calibri", {"carlito", ""}},
    {"cambria", {"caladea", ""}},
    {"arial", {"liberation sans", "arimo"}},
    {"helvetica", {"liberation sans", "arimo"}},
    {"arial narrow", {"liberation sans narrow", ""}},
    {"times new roman", {"liberation serif", "tinos"}},
    {"courier new", {"liberation mono", "cousine"}},
};

// Families of one kind, tried in this order before the other faces of that kind.
constexpr std::string_view kSerifFamilies[] = {"liberation serif", "tinos",      "times new roman", "dejavu serif",
                                               "noto serif",       "freeserif"};
constexpr std::string_view kMonospaceFamilies[] = {"liberation mono", "cousine",    "courier new", "dejavu sans mono",
                                                   "noto sans mono",  "noto mono", "freemono"};

enum class FamilyKind { other, serif, monospace };

// The kind of a wanted family, which need not be installed, from its lower-case name.
FamilyKind family_kind(std::string_view name) {
  const auto has = [name](std::string_view part) { return name.find(part) != std::string_view::npos; };
  for (const std::string_view part : {"mono", "courier", "consolas", "console", "code", "menlo", "monaco",
                                      "typewriter", "fixedsys", "terminal", "inconsolata", "andale"}) {
    if (has(part)) return FamilyKind::monospace;
  }
  if (has("sans") || has("gothic")) return FamilyKind::other;
  for (const std::string_view part :
       {"serif", "times", "georgia", "garamond", "cambria", "constantia", "palatino", "antiqua", "bookman", "century",
        "baskerville", "bodoni", "didot", "caslon", "goudy", "perpetua", "rockwell", "minion", "charter", "cochin",
        "hoefler", "sabon", "caladea", "tinos", "roman", "mincho", "batang", "simsun"}) {
    if (has(part)) return FamilyKind::serif;
  }
  return FamilyKind::other;
}

// The OS/2 Unicode range bit of an East Asian character, or -1 for every other character.
int east_asian_range_bit(char32_t ch) {
  const auto in = [ch](char32_t lo, char32_t hi) { return ch >= lo && ch <= hi; };
  if (in(0x4E00, 0x9FFF) || in(0x3400, 0x4DBF)) return 59;  // CJK unified ideographs
  if (in(0x3040, 0x309F)) return 49;                        // hiragana
  if (in(0x30A0, 0x30FF)) return 50;                        // katakana
  if (in(0x3000, 0x303F)) return 48;                        // CJK symbols and punctuation
  if (in(0xFF00, 0xFFEF)) return 68;                        // half- and full-width forms
  if (in(0xF900, 0xFAFF)) return 61;                        // CJK compatibility ideographs
  if (in(0xAC00, 0xD7AF)) return 56;                        // hangul syllables
  if (in(0x3130, 0x318F)) return 52;                        // hangul compatibility jamo
  if (in(0x1100, 0x11FF)) return 28;                        // hangul jamo
  return -1;
}

bool claims_range(const Face& f, int bit) {
  const auto& r = f.unicode_ranges;
  if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) return true;  // the face does not say
  return (r[static_cast<std::size_t>(bit) / 32] >> (bit % 32) & 1u) != 0;
}

bool may_cover_east_asian(const Face& f) {
  for (const int bit : {28, 48, 49, 50, 52, 56, 59, 61, 68}) {
    if (claims_range(f, bit)) return true;
  }
  return false;
}

// Largest font file read whole for drawing.
constexpr std::uint64_t kMaxFontFileBytes = 1ull << 30;

FontBytes read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<std::uint64_t>(st.st_size) > kMaxFontFileBytes) {
    ::close(fd);
    return nullptr;
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  bytes->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (n <= 0) {
      ::close(fd);
      return nullptr;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

FontBook::FontBook(std::vector<Face> faces) : faces_(std::move(faces)) { index_names(); }

FontBook::FontBook(std::span<const std::vector<std::uint8_t>> memory_fonts, std::span<const std::string> font_dirs,
                   bool system_fonts) {
  if (!memory_fonts.empty()) FT_Init_FreeType(&library_);
  for (const std::vector<std::uint8_t>& file : memory_fonts) {
    if (library_ == nullptr) break;
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(file);
    auto found = read_font_faces(std::span<const std::uint8_t>(*shared), FontSource(FontBytes(shared)));
    if (!found) continue;
    for (Face& f : *found) {
      // Only faces that the font reader opens are offered.
      FT_Face probe = nullptr;
      if (FT_New_Memory_Face(library_, shared->data(), static_cast<FT_Long>(shared->size()),
                             static_cast<FT_Long>(f.index), &probe) != 0) {
        continue;
      }
      FT_Done_Face(probe);
      faces_.push_back(std::move(f));
    }
  }
  for (const std::string& dir : font_dirs) {
    std::vector<Face> found = scan_dir(dir);
    for (Face& f : found) faces_.push_back(std::move(f));
  }
  if (system_fonts) {
    const std::vector<Face>& system = system_faces();
    faces_.insert(faces_.end(), system.begin(), system.end());
  }
  index_names();
}

FontBook::~FontBook() {
  for (FT_Face f : opened_) {
    if (f != nullptr) FT_Done_Face(f);
  }
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

void FontBook::index_names() {
  for (std::uint32_t i = 0; i < faces_.size(); ++i) {
    if (std::holds_alternative<FontBytes>(faces_[i].source)) memory_faces_.push_back(i);
    if (faces_[i].serif) serif_faces_.push_back(i);
    if (faces_[i].monospace) monospace_faces_.push_back(i);
    if (may_cover_east_asian(faces_[i])) east_asian_faces_.push_back(i);
    for (const std::string& name : faces_[i].names) {
      std::vector<std::uint32_t>& list = by_name_[name];
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  }
  opened_.assign(faces_.size(), nullptr);
  open_failed_.assign(faces_.size(), 0);
}

FontBytes FontBook::data(std::uint32_t face) {
  if (const auto it = data_.find(face); it != data_.end()) return it->second;
  FontBytes bytes;
  if (const auto* memory = std::get_if<FontBytes>(&faces_[face].source)) {
    bytes = *memory;
  } else {
    const std::string& path = std::get<std::string>(faces_[face].source);
    if (const auto it = files_.find(path); it != files_.end()) {
      bytes = it->second;
    } else {
      bytes = read_file(path);
      if (bytes) files_.emplace(path, bytes);
    }
  }
  if (bytes) data_.emplace(face, bytes);
  return bytes;
}

FT_Face FontBook::open(std::uint32_t face) {
  if (face >= faces_.size()) return nullptr;
  if (opened_[face] != nullptr) return opened_[face];
  if (open_failed_[face] != 0) return nullptr;
  const FontBytes bytes = data(face);
  if (!bytes) return nullptr;  // unreadable now; a later call reads again
  if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    return nullptr;
  }
  FT_Face f = nullptr;
  if (FT_New_Memory_Face(library_, bytes->data(), static_cast<FT_Long>(bytes->size()),
                         static_cast<FT_Long>(faces_[face].index), &f) != 0 ||
      f->charmap == nullptr) {
    // FreeType picks a Unicode character map when the face has one.
    if (f != nullptr) FT_Done_Face(f);
    open_failed_[face] = 1;
    return nullptr;
  }
  opened_[face] = f;
  return f;
}

bool FontBook::covers(std::uint32_t face, char32_t ch) {
  FT_Face f = open(face);
  return f != nullptr && FT_Get_Char_Index(f, ch) != 0;
}

float FontBook::advance(std::uint32_t face, char32_t ch, float size) {
  FT_Face f = open(face);
  if (f != nullptr) {
    const FT_UInt glyph = FT_Get_Char_Index(f, ch);
    FT_Fixed units = 0;
    if (glyph != 0 && FT_Get_Advance(f, glyph, FT_LOAD_NO_SCALE, &units) == 0) {
      const float em = f->units_per_EM == 0 ? 1.0f : static_cast<float>(f->units_per_EM);
      return size * static_cast<float>(units) / em;
    }
  }
  return size * 0.5f;
}

std::optional<FontBook::Pick> FontBook::pick_among(std::span<const std::uint32_t> faces, bool bold, bool italic,
                                                   char32_t ch) {
  // Stable order by style mismatch: exact matches first, then one difference, then two.
  for (int mismatch = 0; mismatch <= 2; ++mismatch) {
    for (const std::uint32_t i : faces) {
      const Face& f = faces_[i];
      if ((f.bold != bold ? 1 : 0) + (f.italic != italic ? 1 : 0) != mismatch) continue;
      if (covers(i, ch)) return Pick{i, false};
    }
  }
  return std::nullopt;
}

std::optional<FontBook::Pick> FontBook::pick_family(std::string_view lower_name, bool bold, bool italic,
                                                    char32_t ch) {
  const auto it = by_name_.find(lower_name);
  if (it == by_name_.end()) return std::nullopt;
  return pick_among(it->second, bold, italic, ch);
}

const std::string& FontBook::lowered(std::string_view family) {
  bool ascii = true;
  for (const char c : family) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    lower_.assign(family);
    for (char& c : lower_) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    lower_ = lower_family(family);
  }
  return lower_;
}

std::optional<FontBook::Pick> FontBook::pick(std::span<const std::string_view> families, bool bold, bool italic,
                                             char32_t ch) {
  const auto substitute = [](std::optional<Pick> p) {
    if (p) p->substituted = true;
    return p;
  };
  for (std::size_t t = 0; t < families.size(); ++t) {
    if (auto p = pick_family(lowered(families[t]), bold, italic, ch)) {
      p->substituted = t != 0 && families[t] != families[0];
      return p;
    }
  }
  FamilyKind kind = FamilyKind::other;
  for (const std::string_view wanted : families) {
    const std::string& name = lowered(wanted);
    for (const MetricTwins& m : kMetricTwins) {
      if (m.family != name) continue;
      for (const std::string_view twin : m.twins) {
        if (twin.empty()) break;
        if (auto p = pick_family(twin, bold, italic, ch)) return substitute(p);
      }
    }
    if (kind == FamilyKind::other) kind = family_kind(name);
  }
  for (const std::uint32_t i : memory_faces_) {
    if (covers(i, ch)) return Pick{i, true};
  }
  // A serif or monospaced text set in a sans face changes its look and, for monospaced text, its
  // alignment: a face of the same kind comes first.
  if (kind != FamilyKind::other) {
    const bool serif = kind == FamilyKind::serif;
    for (const std::string_view family : serif ? std::span<const std::string_view>(kSerifFamilies)
                                               : std::span<const std::string_view>(kMonospaceFamilies)) {
      if (auto p = pick_family(family, bold, italic, ch)) return substitute(p);
    }
    if (auto p = pick_among(serif ? serif_faces_ : monospace_faces_, bold, italic, ch)) return substitute(p);
  }
  for (const std::string_view family : kFallbackFamilies) {
    if (auto p = pick_family(family, bold, italic, ch)) return substitute(p);
  }
  // Chinese and Japanese text has no family of its own in the chain above: any face that covers it,
  // the caller's fonts first (they come first in face order). The faces' Unicode ranges keep fonts
  // that cannot hold such text from being opened.
  if (const int bit = east_asian_range_bit(ch); bit >= 0) {
    for (int mismatch = 0; mismatch <= 2; ++mismatch) {
      for (const std::uint32_t i : east_asian_faces_) {
        const Face& f = faces_[i];
        if ((f.bold != bold ? 1 : 0) + (f.italic != italic ? 1 : 0) != mismatch) continue;
        if (claims_range(f, bit) && covers(i, ch)) return Pick{i, true};
      }
    }
  }
  return std::nullopt;
}

}  // namespace quarn::raster
