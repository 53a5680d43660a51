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

std::optional<FontBook::Pick> FontBook::pick_family(std::string_view lower_name, bool bold, bool italic,
                                                    char32_t ch) {
  const auto it = by_name_.find(lower_name);
  if (it == by_name_.end()) return std::nullopt;
  // Stable order by style mismatch: exact matches first, then one difference, then two.
  for (int mismatch = 0; mismatch <= 2; ++mismatch) {
    for (const std::uint32_t i : it->second) {
      const Face& f = faces_[i];
      if ((f.bold != bold ? 1 : 0) + (f.italic != italic ? 1 : 0) != mismatch) continue;
      if (covers(i, ch)) return Pick{i, false};
    }
  }
  return std::nullopt;
}

std::optional<FontBook::Pick> FontBook::pick(std::span<const std::string_view> families, bool bold, bool italic,
                                             char32_t ch) {
  for (std::size_t t = 0; t < families.size(); ++t) {
    const std::string_view wanted = families[t];
    bool ascii = true;
    for (const char c : wanted) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      lower_.assign(wanted);
      for (char& c : lower_) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    } else {
      lower_ = lower_family(wanted);
    }
    if (auto p = pick_family(lower_, bold, italic, ch)) {
      p->substituted = t != 0 && families[t] != families[0];
      return p;
    }
  }
  for (const std::uint32_t i : memory_faces_) {
    if (covers(i, ch)) return Pick{i, true};
  }
  for (const std::string_view family : kFallbackFamilies) {
    if (auto p = pick_family(family, bold, italic, ch)) {
      p->substituted = true;
      return p;
    }
  }
  return std::nullopt;
}

}  // namespace quarn::raster
