// Laid-out slide text: glyphs of a paragraph, line breaking, and the character classes that layout
// and breaking use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "raster/colors.h"

namespace quarn::raster {

// One laid-out character or picture bullet of a paragraph; in a paragraph's item list a line break
// is a Glyph with `line_break` set.
struct Glyph {
  static constexpr std::uint32_t kNoFace = UINT32_MAX;
  std::uint32_t face = kNoFace;  // font book face; kNoFace draws empty space
  std::int32_t picture = -1;     // picture bullet: index into the text body's picture keys
  std::optional<Rgba> color;     // absent: opaque black
  char32_t ch = U' ';            // U+0020 for tabs and line ends, U+FFFC for a picture bullet
  float size = 0;                // EMU, automatic scaling included
  float advance = 0;             // EMU
  float ink_offset = 0;          // EMU from the start of the advance to where the glyph is drawn
  bool line_break = false;

  bool has_face() const { return face != kNoFace; }
};

struct Line {
  std::vector<Glyph> glyphs;
  std::string align = "l";
  float size = 0;     // largest glyph size, or the paragraph's end size for an empty line
  float indent = 0;   // from the text area's left edge, or its right edge when right to left
  bool right_to_left = false;
  float spacing = 1;  // line-spacing factor
};

// Characters a line may break before and after (ideographs, kana, Hangul, full-width forms).
bool is_break_char(char32_t ch);
// Characters with the Unicode White_Space property.
bool is_white_space(char32_t ch);
// Arabic, Indic, Thai and Myanmar letters, which are not drawn.
bool is_complex_script(char32_t ch);

// Breaks one paragraph's items into lines appended to `out`: greedy, at spaces and around break
// characters, cutting words wider than the line; spaces hang past the limit. The first line may hold
// width - mar_l - indent, later ones width - mar_l. A line without glyphs takes `end_size`. Returns
// the number of lines made.
std::size_t break_lines(std::span<const Glyph> items, float width, float mar_l, float indent, bool wrap,
                        float end_size, std::vector<Line>& out);

}  // namespace quarn::raster
