// Fonts for slide text: faces found in font folders (read from their naming and style tables without
// loading whole files), the process-wide list of system faces, and the font book that picks a face
// for each character and hands out advances and font bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "container/relationships.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace quarn::raster {

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Where a face's bytes are: a font file on disk (read again when drawn) or a font held in memory.
using FontSource = std::variant<std::string, FontBytes>;

// One face of a font file.
struct Face {
  std::vector<std::string> names;  // family names, lower-cased, consecutive repeats removed
  FontSource source;
  std::uint32_t index = 0;  // position in its file (0 for a single font)
  bool bold = false;        // OS/2 weight class at least 600
  bool italic = false;      // OS/2 selection: italic or oblique
  // From the OS/2 PANOSE classification of a Latin text face: serifs (and proportional), or
  // monospaced. Both false when the face does not say.
  bool serif = false;
  bool monospace = false;
  // OS/2 ulUnicodeRange1..4: the Unicode blocks the face claims to cover; all zero when it has no
  // OS/2 table, which claims nothing and rules nothing out.
  std::array<std::uint32_t, 4> unicode_ranges{};
};

// The faces of one font file or collection, read from its table directories and its name and OS/2
// tables; `read(offset, length)` gives exactly that byte range or nothing. Nothing when the bytes are
// not a font file. Collections give at most 64 fonts; each font's directory at most 256 tables.
using RangeReader = std::function<std::optional<std::span<const std::uint8_t>>(std::uint64_t, std::uint32_t)>;
std::optional<std::vector<Face>> read_font_faces(const RangeReader& read, const FontSource& source);

// The faces of the font files in memory.
std::optional<std::vector<Face>> read_font_faces(std::span<const std::uint8_t> bytes, const FontSource& source);

// Faces of the font files (.ttf, .otf, .ttc, .otc in any letter case) in `folder` and every folder
// below it. Only regular files are opened, every folder is walked once however links lead back to
// it, and nothing that cannot be read fails the scan: it is skipped.
std::vector<Face> scan_dir(const std::string& folder);

// The system's font folders on this machine, in search order.
std::vector<std::string> system_font_dirs();

// The system's faces: scanned on the first call in the process (other callers wait), shared after.
const std::vector<Face>& system_faces();

// Full Unicode lower-casing of a UTF-8 text (ASCII fast path).
std::string lower_family(std::string_view name);

// The catalogue of faces of one rendering.
class FontBook {
 public:
  FontBook(std::span<const std::vector<std::uint8_t>> memory_fonts, std::span<const std::string> font_dirs,
           bool system_fonts);
  explicit FontBook(std::vector<Face> faces);  // for tests
  ~FontBook();
  FontBook(const FontBook&) = delete;
  FontBook& operator=(const FontBook&) = delete;

  struct Pick {
    std::uint32_t face;
    bool substituted;
    friend bool operator==(const Pick&, const Pick&) = default;
  };

  // The face that draws `ch`, with style matching, tried in this order: the wanted families; the
  // metric-compatible twins of the wanted families (Carlito for Calibri, Liberation Serif for Times
  // New Roman, ...), which keep lines as long as the document's own fonts would; the in-memory faces;
  // for a serif or monospaced wanted family, faces of that kind; the fixed fallback families; and for
  // an East Asian character any face that covers it. Nothing when no face covers it. Every face but
  // one of the first wanted family is a substitute.
  std::optional<Pick> pick(std::span<const std::string_view> families, bool bold, bool italic, char32_t ch);
  bool covers(std::uint32_t face, char32_t ch);
  // The advance in the unit of `size`; half the size when the face cannot tell.
  float advance(std::uint32_t face, char32_t ch, float size);
  // The face's font file bytes, read once per book; nothing when they cannot be read.
  FontBytes data(std::uint32_t face);
  // The opened FreeType face, or null when its bytes cannot be read or opened. Owned by the book.
  FT_Face open(std::uint32_t face);

  const std::vector<Face>& faces() const { return faces_; }

 private:
  void index_names();
  std::optional<Pick> pick_family(std::string_view lower_name, bool bold, bool italic, char32_t ch);
  // `family` lower-cased into the reused buffer.
  const std::string& lowered(std::string_view family);
  // The first of `faces` (in order, closest style first) that covers `ch`.
  std::optional<Pick> pick_among(std::span<const std::uint32_t> faces, bool bold, bool italic, char32_t ch);

  std::vector<Face> faces_;
  container::StringMap<std::vector<std::uint32_t>> by_name_;
  std::vector<std::uint32_t> memory_faces_;  // faces of in-memory fonts, in face order
  std::vector<std::uint32_t> serif_faces_;   // by their PANOSE class, in face order
  std::vector<std::uint32_t> monospace_faces_;
  std::vector<std::uint32_t> east_asian_faces_;  // faces whose Unicode ranges may hold East Asian text
  std::unordered_map<std::uint32_t, FontBytes> data_;
  container::StringMap<FontBytes> files_;  // path faces of one file share its bytes
  FT_Library library_ = nullptr;
  std::vector<FT_Face> opened_;          // by face position; null until opened
  std::vector<std::uint8_t> open_failed_;  // by face position
  std::string lower_;                    // reused lower-casing buffer
};

}  // namespace quarn::raster
