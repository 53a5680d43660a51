// Text body layout: body properties, the list-style cascade, paragraph and run properties, bullets
// and autonumbers, glyphs from the font book, line breaking, anchoring and glyph drawing.
#include "raster/text_layout.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "drawing/text_lists.h"
#include "raster/autonumber.h"
#include "raster/matrix.h"
#include "raster/painter.h"
#include "raster/units.h"
#include "raster/xml.h"

namespace quarn::raster {

namespace {

bool in(char32_t ch, char32_t lo, char32_t hi) { return ch >= lo && ch <= hi; }

// The next code point of UTF-8 text; malformed bytes give U+FFFD one at a time.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // Decodes one sequence starting at i and always advances i by at least one byte, so a loop over
  // the text always ends. Example: the bytes E2 80 A2 take the three-byte branch: cp starts at
  // 0x2, becomes 0x80 after the first continuation byte and (0x80 << 6) | 0x22 = 0x2022 after the
  // second, and i moves by 3.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte's high bits give the sequence length, and its remaining low bits start the code
  // point.
  int len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    // A stray continuation byte or an invalid lead byte where a sequence should start.
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text gives one replacement and consumes only its lead
  // byte, so the bytes after it are read again as sequences of their own.
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    // A byte that is not of the form 10xxxxxx ends the sequence early; only the lead byte is
    // consumed, so the offending byte starts the next call.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

// Letters of right-to-left scripts and the explicit right-to-left marks: a line without any keeps its
// stored order, so the bidirectional algorithm runs only where it can change something.
bool may_be_right_to_left(char32_t ch) {
  // Used only to decide whether visual_order runs for a left-to-right paragraph.
  return in(ch, 0x0590, 0x08FF) || in(ch, 0xFB1D, 0xFDFF) || in(ch, 0xFE70, 0xFEFF) || in(ch, 0x10800, 0x10FFF) ||
         in(ch, 0x1E800, 0x1EFFF) || ch == 0x200F || ch == 0x202B || ch == 0x202E || ch == 0x2067;
}

// What stands in for a symbol font's character (Wingdings, Symbol) when that font is missing: its
// usual Unicode look-alike, else "•"; nothing for an ordinary character. Such fonts are written with
// private-use codes U+F020..U+F0FF, or plain codes below U+0100 under the font's own name.
std::optional<char32_t> symbol_stand_in(std::string_view font, char32_t ch) {
  // A case-insensitive ASCII prefix test on the font name; an empty font name matches no prefix.
  const auto starts = [&](std::string_view prefix) {
    return font.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), font.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
           });
  };
  const bool symbol = starts("symbol");
  // "Wingdings 2" and "Wingdings 3" also start with "wingdings", so they are excluded here and
  // treated below like other symbol fonts without a table.
  const bool wingdings = starts("wingdings") && !starts("wingdings 2") && !starts("wingdings 3");
  const bool symbol_font = symbol || starts("wingdings") || starts("webdings");
  char32_t code = 0;
  // Private-use codes U+F0xx carry the font's own code in their low byte whatever font is named:
  // U+F0B7 gives code 0xB7.
  if (in(ch, 0xF000, 0xF0FF)) {
    code = ch - 0xF000;
  } else if (in(ch, 0xE000, 0xF8FF)) {
    // Other private-use code points have no known look-alike and become a bullet.
    return 0x2022;
  } else if (symbol_font && ch < 0x100) {
    // Plain codes below U+0100 count as symbol codes only under a symbol font's name; under any
    // other font they are ordinary text.
    code = ch;
  } else {
    return std::nullopt;
  }
  struct Entry {
    char32_t code, look_alike;
  };
  // Code to look-alike pairs, searched linearly below; a code missing from the chosen table falls
  // through to the bullet.
  static constexpr Entry kWingdings[] = {
      {0x6C, 0x25CF},  // ● black circle
      {0x6E, 0x25A0},  // ■ black square
      {0x71, 0x2751},  // ❑ shadowed square
      {0x75, 0x25C6},  // ◆ black diamond
      {0x76, 0x2756},  // ❖ diamond minus white X
      {0x9F, 0x2022},  // • bullet
      {0xA7, 0x25AA},  // ▪ small black square
      {0xD8, 0x27A2},  // ➢ arrowhead
      {0xE0, 0x2794},  // ➔ heavy wide-headed arrow
      {0xFB, 0x2717},  // ✗ ballot X
      {0xFC, 0x2713},  // ✓ check mark
      {0xFE, 0x2611},  // ☑ ballot box with check
  };
  static constexpr Entry kSymbol[] = {
      {0xA8, 0x2666},  // ♦ diamond suit
      {0xAE, 0x2192},  // → rightwards arrow
      {0xB7, 0x2022},  // • bullet
      {0xDE, 0x21D2},  // ⇒ rightwards double arrow
  };
  // Unnamed or unknown fonts use the Wingdings codes unless the code is Symbol's bullet, the most
  // common private-use bullet of all.
  const bool use_symbol = symbol || (!wingdings && code == 0xB7);
  // Example: font "Wingdings" with U+F0A7 gives code 0xA7, use_symbol false, and the Wingdings
  // table yields U+25AA. An unnamed font with U+F0B7 gives code 0xB7, so the Symbol table is used
  // and yields U+2022.
  const std::span<const Entry> table = use_symbol ? std::span<const Entry>(kSymbol) : std::span<const Entry>(kWingdings);
  if (!use_symbol && !wingdings && symbol_font) return 0x2022;  // Wingdings 2 and 3, Webdings
  for (const Entry& e : table) {
    if (e.code == code) return e.look_alike;
  }
  // Symbol's plain letters and digits are Greek and Latin ones that any face draws alike enough.
  if (symbol && !in(ch, 0xF000, 0xF0FF)) return std::nullopt;
  return 0x2022;
}

// Tab, line feed and carriage return inside a run's text; run_glyphs turns each into a narrow
// space rather than a break.
bool is_line_end(char32_t ch) { return ch == 0x09 || ch == 0x0A || ch == 0x0D; }

float f32_or(std::optional<double> v, float fallback) { return v ? static_cast<float>(*v) : fallback; }

// A level from a number: truncated, NaN and negatives 0, at most 8.
int level_of(std::optional<double> v) {
  if (!v || !(*v > 0)) return 0;
  return *v >= 8 ? 8 : static_cast<int>(*v);
}

// A start value: truncated into 1..4294967295; NaN and absent give 1.
std::uint32_t start_of(std::optional<double> v) {
  if (!v || !(*v >= 1)) return 1;
  return *v >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(*v);
}

// Clamps a colour channel into 0..1. draw_glyph replaces NaN channels before calling this, so
// there only the clamp applies.
float clamp01(float v) { return std::isnan(v) ? -1.0f : std::clamp(v, 0.0f, 1.0f); }

// FreeType outline callbacks into a cairo path.
struct OutlineSink {
  cairo_t* cr;
  // Whether a contour has been started and not yet closed; the next move or the end of
  // decomposition closes it.
  bool open = false;
};

// FreeType starts each contour with a move; the previous contour is closed first so cairo fills it
// as a closed shape.
int sink_move(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  if (s->open) cairo_close_path(s->cr);
  cairo_move_to(s->cr, static_cast<double>(to->x), static_cast<double>(to->y));
  s->open = true;
  return 0;
}
int sink_line(const FT_Vector* to, void* user) {
  cairo_line_to(static_cast<OutlineSink*>(user)->cr, static_cast<double>(to->x), static_cast<double>(to->y));
  return 0;
}
// Converts FreeType's quadratic segment into cairo's cubic: each cubic control point lies two
// thirds of the way from an end point towards the quadratic control. Example: from (0,0) to (3,0)
// with control (3,3) the cubic controls are (2,2) and (3,2).
int sink_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
  cairo_t* cr = static_cast<OutlineSink*>(user)->cr;
  double x0 = 0, y0 = 0;
  // The segment's start is cairo's current point, which sink_move or an earlier segment has set.
  cairo_get_current_point(cr, &x0, &y0);
  const double cx = static_cast<double>(control->x), cy = static_cast<double>(control->y);
  const double x = static_cast<double>(to->x), y = static_cast<double>(to->y);
  cairo_curve_to(cr, x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), x + 2.0 / 3.0 * (cx - x),
                 y + 2.0 / 3.0 * (cy - y), x, y);
  return 0;
}
int sink_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  cairo_curve_to(static_cast<OutlineSink*>(user)->cr, static_cast<double>(c1->x), static_cast<double>(c1->y),
                 static_cast<double>(c2->x), static_cast<double>(c2->y), static_cast<double>(to->x),
                 static_cast<double>(to->y));
  return 0;
}

}  // namespace

// Characters that allow a line break both before and after themselves, with no space needed;
// break_lines is the user.
bool is_break_char(char32_t ch) {
  return in(ch, 0x1100, 0x11FF) || in(ch, 0x3040, 0x30FF) || in(ch, 0x3130, 0x318F) || in(ch, 0x3400, 0x4DBF) ||
         in(ch, 0x4E00, 0x9FFF) || in(ch, 0xAC00, 0xD7AF) || in(ch, 0xF900, 0xFAFF) || in(ch, 0xFF00, 0xFFEF);
}

// Glyphs of these characters are never drawn, and a missing face for them is not counted as
// uncovered text.
bool is_white_space(char32_t ch) {
  return ch == 0x20 || in(ch, 0x09, 0x0D) || ch == 0x85 || ch == 0xA0 || ch == 0x1680 || in(ch, 0x2000, 0x200A) ||
         ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

// Characters in these ranges are not laid out here: run_glyphs drops them from the line and counts
// their run as uncovered.
bool is_complex_script(char32_t ch) {
  return in(ch, 0x0600, 0x06FF) || in(ch, 0x0750, 0x077F) || in(ch, 0x0900, 0x0DFF) || in(ch, 0x0E00, 0x0E7F) ||
         in(ch, 0x1000, 0x109F);
}

// Greedy line breaking that appends lines to out and returns how many it appended; empty items
// append none. The first line's limit differs by the indent, so a positive indent narrows it and a
// negative one widens it.
std::size_t break_lines(std::span<const Glyph> items, float width, float mar_l, float indent, bool wrap,
                        float end_size, std::vector<Line>& out) {
  // Example: width 1000, mar_l 100 and indent -50 give a first limit of 950 and a limit of 900 for
  // every later line.
  const float first_limit = width - mar_l - indent;
  const float later_limit = width - mar_l;
  std::size_t made = 0;
  std::vector<Glyph> current;
  float w = 0;
  std::size_t break_at = 0;
  bool can_break = false;
  // A line is as tall as its largest glyph; an empty line takes end_size, the paragraph end's
  // size, so blank lines still have height.
  const auto make_line = [&](std::vector<Glyph> glyphs) {
    Line line;
    line.size = end_size;
    if (!glyphs.empty()) {
      line.size = glyphs.front().size;
      for (const Glyph& g : glyphs) line.size = std::max(line.size, g.size);
    }
    line.glyphs = std::move(glyphs);
    out.push_back(std::move(line));
    ++made;
  };
  for (const Glyph& g : items) {
    // A forced break always closes the current line, empty or not, and later glyphs measure
    // against later_limit.
    if (g.line_break) {
      make_line(std::move(current));
      current.clear();
      w = 0;
      can_break = false;
      continue;
    }
    // made counts only the lines of this call, so only the paragraph's first line uses the indent.
    const float limit = made == 0 ? first_limit : later_limit;
    // A space never triggers a wrap, so trailing spaces stay on the line; draw_lines ignores their
    // width. A line always keeps at least one glyph, so a glyph wider than the limit stands alone
    // instead of looping.
    if (wrap && g.ch != U' ' && !current.empty() && w + g.advance > limit) {
      // Without a break point the line is cut just before the overflowing glyph. Example: "ab cd"
      // with room for four equal glyphs overflows at 'd'; break_at is 3 (after the space), so "ab
      // " stays and "c" moves to the next line before 'd' joins it.
      const std::size_t split = can_break ? break_at : current.size();
      // Spaces at the start of the moved part are dropped so the new line does not open with them.
      std::size_t keep_from = split;
      while (keep_from < current.size() && current[keep_from].ch == U' ') ++keep_from;
      std::vector<Glyph> moved(current.begin() + static_cast<std::ptrdiff_t>(keep_from), current.end());
      current.resize(split);
      make_line(std::move(current));
      current = std::move(moved);
      // The carried glyphs' width is recomputed, since they now start the new line.
      w = 0;
      for (const Glyph& m : current) w += m.advance;
      can_break = false;
    }
    // A break character also allows a break before itself, unless it would be the first glyph of
    // the line.
    if (is_break_char(g.ch) && !current.empty()) {
      break_at = current.size();
      can_break = true;
    }
    current.push_back(g);
    w += g.advance;
    // A break character or a space allows a break after itself.
    if (is_break_char(g.ch) || g.ch == U' ') {
      break_at = current.size();
      can_break = true;
    }
  }
  // The trailing partial line; a paragraph ending in a forced break adds no empty line after it.
  if (!current.empty()) make_line(std::move(current));
  return made;
}

// One text body's layout state.
struct BodyLayout {
  // Lowest precedence first; level_chain_of copies each source's level entry in this order.
  std::vector<pugi::xml_node> list_sources;  // list styles, later ones winning
  std::vector<Line> lines;
  // Image keys of picture bullets; Glyph::picture indexes into this list.
  std::vector<std::string> pictures;
  // Auto-number counters carried from one paragraph to the next within the body.
  Numbering numbering;
  // Counts runs with text across the whole body. uncovered and substituted hold these indices,
  // pushed as runs are read, so both lists are in nondecreasing order.
  std::uint32_t run_index = 0;
  std::vector<std::uint32_t> uncovered, substituted;
};

// Where a text body is laid out, from its body properties and those of its chain.
struct BodyFrame {
  bool horizontal = true;  // vertical text is not laid out
  bool wrap = true;
  std::string anchor = "t";
  // Taken only from the body's own normAutofit fontScale; it multiplies every run size.
  float scale = 1;  // automatic font scale
  // Box coordinates after the insets; glyph lines stack from top towards bottom.
  double left = 0, top = 0, bottom = 0;
  float width = 0;
};

// Lets unique_ptr release the ICU object with ubidi_close.
struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

// Buffers that one paragraph after another reuses.
struct ParagraphScratch {
  std::vector<pugi::xml_node> level_chain;
  std::vector<Glyph> items;
  // Visual reordering of right-to-left lines, opened at the first line that needs it.
  std::unique_ptr<UBiDi, BidiCloser> bidi;
  // The line's text as UTF-16 for ICU; glyph_of_unit holds one entry per unit naming its glyph, so
  // a supplementary character's two units both point at the same glyph.
  std::vector<UChar> units;
  std::vector<std::uint32_t> glyph_of_unit;
  // The reordered glyphs, swapped into the line only when reordering completes.
  std::vector<Glyph> visual;
};

// What a paragraph's bullet is built from.
struct BulletRequest {
  pugi::xml_node bullet;  // buChar, buAutoNum or buBlip
  const std::vector<pugi::xml_node>* level_chain = nullptr;
  const Glyph* first_glyph = nullptr;  // the paragraph's first glyph: the bullet's size and colour
  const RunStyle* label_style = nullptr;  // a number's style: the first run's, else the paragraph's
  std::string_view scheme;                // a number's scheme
  std::uint32_t number = 1;
  float indent = 0;
  bool right_to_left = false;  // the gap to the text is on the bullet's left
};

namespace {

// A paragraph's properties from its level chain.
struct ParagraphProps {
  std::string align = "l";
  float mar_l = 0;
  float indent = 0;
  float spacing = 1;  // line-spacing factor
};

// The last element of the chain with the attribute, or an empty node.
pugi::xml_node last_with(const std::vector<pugi::xml_node>& chain, std::string_view attr) {
  // Walks from the end because the paragraph's own pPr is last in the chain and overrides the list
  // levels before it.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (attr_local(*it, attr)) return *it;
  }
  return {};
}

// The last element of the chain with a DrawingML child of this name, and that child.
pugi::xml_node last_child(const std::vector<pugi::xml_node>& chain, std::string_view name) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const pugi::xml_node c = child(*it, kNsA, name)) return c;
  }
  return {};
}

// The number of distinct values in a sorted list, each run of equal neighbours counted once:
// {3,3,5,5,5,8} gives 3.
std::uint32_t distinct(const std::vector<std::uint32_t>& runs) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i == 0 || runs[i] != runs[i - 1]) ++n;
  }
  return n;
}

// Example: a = UINT32_MAX - 1 and b = 5 give UINT32_MAX instead of wrapping.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

// The body's own bodyPr first, then the chain's, each attribute decided by the first that states it.
BodyFrame body_frame(const pugi::xml_node& body, std::span<const pugi::xml_node> chain, const TextBox& box) {
  // The body's own bodyPr first, then each chain shape's in chain order, so an earlier entry wins
  // every attribute it states.
  std::vector<pugi::xml_node> body_props;
  if (const pugi::xml_node own = child(body, kNsA, "bodyPr")) body_props.push_back(own);
  for (const pugi::xml_node& shape : chain) {
    if (const pugi::xml_node p = child(child(shape, kNsP, "txBody"), kNsA, "bodyPr")) body_props.push_back(p);
  }
  const auto deciding = [&](std::string_view attr) -> pugi::xml_node {
    for (const pugi::xml_node& p : body_props) {
      if (attr_local(p, attr)) return p;
    }
    return {};
  };
  BodyFrame f;
  // Any vert other than "horz" marks vertical text: the frame returns at once with its other
  // fields at their defaults, and callers lay out nothing.
  if (const pugi::xml_node v = deciding("vert"); v && std::string_view(attr_local(v, "vert").value()) != "horz") {
    f.horizontal = false;
    return f;
  }
  const auto inset = [&](std::string_view attr, double fallback) {
    const pugi::xml_node p = deciding(attr);
    return p ? num(p, attr).value_or(fallback) : fallback;
  };
  // A missing inset falls back to its default, and so does one present but unparsable.
  const double l_ins = inset("lIns", kDefaultInsetX), t_ins = inset("tIns", kDefaultInsetY);
  const double r_ins = inset("rIns", kDefaultInsetX), b_ins = inset("bIns", kDefaultInsetY);
  const pugi::xml_node wrap_node = deciding("wrap");
  // Only wrap="none" turns wrapping off.
  f.wrap = !(wrap_node && std::string_view(attr_local(wrap_node, "wrap").value()) == "none");
  // An anchor given by the box overrides every bodyPr.
  if (box.anchor) {
    f.anchor = *box.anchor;
  } else if (const pugi::xml_node a = deciding("anchor")) {
    f.anchor = attr_local(a, "anchor").value();
  }
  // Only the body's own normAutofit counts, not the chain's.
  if (const auto fs = num(child(child(body, kNsA, "bodyPr"), kNsA, "normAutofit"), "fontScale")) {
    f.scale = static_cast<float>(*fs / kWholePercent);
  }
  f.left = box.left + l_ins;
  f.top = box.top + t_ins;
  f.bottom = box.bottom - b_ins;
  // Clamped at zero when the insets exceed the box; break_lines then puts each non-space glyph on
  // its own line.
  f.width = static_cast<float>(std::max(box.right - r_ins - f.left, 0.0));
  return f;
}

// The paragraph's level entries of the list sources (lvl1pPr ... lvl9pPr), then its own pPr.
void level_chain_of(const BodyLayout& layout, const pugi::xml_node& own_ppr, int level,
                    std::vector<pugi::xml_node>& out) {
  // level is 0..8 from level_of, so writing '1' + level over the digit gives lvl1pPr to lvl9pPr:
  // level 2 gives lvl3pPr.
  std::string level_name = "lvl1pPr";
  level_name[3] = static_cast<char>('1' + level);
  out.clear();
  // Sources without that level are skipped, so the chain may be short or hold only the paragraph's
  // own pPr.
  for (const pugi::xml_node& src : layout.list_sources) {
    if (const pugi::xml_node l = child(src, kNsA, level_name)) out.push_back(l);
  }
  if (own_ppr) out.push_back(own_ppr);
}

ParagraphProps paragraph_props(const std::vector<pugi::xml_node>& level_chain) {
  ParagraphProps pp;
  // Each attribute comes from the last chain entry that has it; an unparsable marL or indent gives
  // 0.
  if (const pugi::xml_node n = last_with(level_chain, "algn")) pp.align = attr_local(n, "algn").value();
  if (const pugi::xml_node n = last_with(level_chain, "marL")) pp.mar_l = f32_or(num(n, "marL"), 0);
  if (const pugi::xml_node n = last_with(level_chain, "indent")) pp.indent = f32_or(num(n, "indent"), 0);
  // Line spacing comes only from spcPct, nearest entry first; an lnSpc of another kind does not
  // stop the search, and a spcPct without a parsable val gives factor 1.
  for (auto it = level_chain.rbegin(); it != level_chain.rend(); ++it) {
    if (const pugi::xml_node pct = child(child(*it, kNsA, "lnSpc"), kNsA, "spcPct")) {
      const auto v = num(pct, "val");
      pp.spacing = v ? static_cast<float>(*v / kWholePercent) : 1.0f;
      break;
    }
  }
  return pp;
}

// The nearest bullet element of the level chain: buNone, buChar, buAutoNum or buBlip.
pugi::xml_node bullet_element(const std::vector<pugi::xml_node>& level_chain) {
  // Nearest level first, and within an entry its first bullet-kind child. A buNone found first
  // ends the search and paragraph() treats it as no bullet.
  for (auto it = level_chain.rbegin(); it != level_chain.rend(); ++it) {
    for (const pugi::xml_node c : it->children()) {
      if (is(c, kNsA, "buNone") || is(c, kNsA, "buChar") || is(c, kNsA, "buAutoNum") || is(c, kNsA, "buBlip")) {
        return c;
      }
    }
  }
  return {};
}

// Whether a paragraph runs right to left: its stated direction, else that of its first strong letter.
bool right_to_left(const std::vector<pugi::xml_node>& level_chain, std::span<const Glyph> items) {
  // A stated rtl attribute decides outright; any value but "1" or "true" means left to right.
  if (const pugi::xml_node n = last_with(level_chain, "rtl")) {
    const std::string_view v = attr_local(n, "rtl").value();
    return v == "1" || v == "true";
  }
  for (const Glyph& g : items) {
    // Forced breaks and values beyond Unicode are skipped; the first glyph with a strong direction
    // decides, and text with none is left to right.
    if (g.line_break || g.ch > 0x10FFFF) continue;
    const UCharDirection d = u_charDirection(static_cast<UChar32>(g.ch));
    if (d == U_LEFT_TO_RIGHT) return false;
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return true;
  }
  return false;
}

// Puts a laid-out line's glyphs in the order they are drawn from left to right, by the Unicode
// bidirectional algorithm at the paragraph's direction. The line is left as it is if ICU fails.
void visual_order(std::vector<Glyph>& glyphs, bool rtl, ParagraphScratch& s) {
  // Example: in a left-to-right paragraph, a line "ab" followed by two right-to-left letters X Y
  // gives ICU runs "ab" and "XY", and the glyphs come out as a, b, Y, X.
  if (glyphs.empty()) return;
  s.units.clear();
  s.glyph_of_unit.clear();
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    char32_t ch = glyphs[i].ch;
    if (ch > 0x10FFFF || in(ch, 0xD800, 0xDFFF)) ch = 0xFFFD;  // no stray surrogates in the UTF-16
    // A supplementary character takes two UTF-16 units, both mapped to glyph i, so a visual run
    // never splits one glyph's units.
    if (ch > 0xFFFF) {
      s.units.push_back(U16_LEAD(ch));
      s.units.push_back(U16_TRAIL(ch));
      s.glyph_of_unit.push_back(static_cast<std::uint32_t>(i));
    } else {
      s.units.push_back(static_cast<UChar>(ch));
    }
    s.glyph_of_unit.push_back(static_cast<std::uint32_t>(i));
  }
  // ICU takes lengths as int32_t; a longer line keeps its stored order.
  if (s.units.size() > static_cast<std::size_t>(INT32_MAX)) return;
  UErrorCode err = U_ZERO_ERROR;
  // Opened lazily and kept in the scratch, so every later line and paragraph reuses one ICU
  // object.
  if (!s.bidi) {
    s.bidi.reset(ubidi_open());
    if (!s.bidi) return;
  }
  ubidi_setPara(s.bidi.get(), s.units.data(), static_cast<int32_t>(s.units.size()),
                rtl ? UBIDI_RTL : UBIDI_LTR, nullptr, &err);
  // An error from ubidi_setPara stays in err, so the single check below catches failures of either
  // call.
  const int32_t runs = ubidi_countRuns(s.bidi.get(), &err);
  if (U_FAILURE(err)) return;
  s.visual.clear();
  for (int32_t r = 0; r < runs; ++r) {
    int32_t start = 0, length = 0;
    const UBiDiDirection dir = ubidi_getVisualRun(s.bidi.get(), r, &start, &length);
    // A run outside the units stops the reordering; the line keeps its stored order because visual
    // is only swapped in at the end.
    if (start < 0 || length <= 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > s.units.size()) {
      return;
    }
    // The run's first and last glyph, found through its first and last unit.
    const std::uint32_t first = s.glyph_of_unit[static_cast<std::size_t>(start)];
    const std::uint32_t last = s.glyph_of_unit[static_cast<std::size_t>(start + length - 1)];
    if (dir == UBIDI_RTL) {
      // Counting g down from last + 1 avoids wrapping below zero when first is 0.
      for (std::uint32_t g = last + 1; g-- > first;) s.visual.push_back(glyphs[g]);
    } else {
      for (std::uint32_t g = first; g <= last; ++g) s.visual.push_back(glyphs[g]);
    }
  }
  // Only a complete reordering replaces the line.
  if (s.visual.size() == glyphs.size()) glyphs.swap(s.visual);
}

}  // namespace

// Lowest to highest precedence: the master's text style for the placeholder (title placeholders
// use titleStyle, other placeholders bodyStyle, no placeholder otherStyle), then the chain's list
// styles from its last shape to its first, then the body's own lstStyle.
std::vector<pugi::xml_node> Painter::list_sources(const pugi::xml_node& body, const Placeholder* ph,
                                                  std::span<const pugi::xml_node> chain) const {
  std::vector<pugi::xml_node> sources;
  if (master_) {
    const pugi::xml_node styles = child(master_, kNsP, "txStyles");
    const char* which = ph == nullptr ? "otherStyle" : (ph->kind() == "title" ? "titleStyle" : "bodyStyle");
    if (const pugi::xml_node s = child(styles, kNsP, which)) sources.push_back(s);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const pugi::xml_node s = child(child(*it, kNsP, "txBody"), kNsA, "lstStyle")) sources.push_back(s);
  }
  if (const pugi::xml_node s = child(body, kNsA, "lstStyle")) sources.push_back(s);
  return sources;
}

RunStyle Painter::paragraph_style(const std::vector<pugi::xml_node>& level_chain, const TextBox& box,
                                  const std::optional<Rgba>& default_color) const {
  RunStyle base;
  // The colour starts from default_color, else the scheme's tx1; each chain entry's defRPr then
  // applies in order, so later entries override, and the box's colour and bold override
  // everything.
  base.color = default_color ? default_color : colors_.scheme("tx1");
  for (const pugi::xml_node& e : level_chain) base.apply(child(e, kNsA, "defRPr"), colors_);
  if (box.color) base.color = box.color;
  if (box.bold) base.bold = *box.bold;
  return base;
}

void Painter::run_glyphs(const pugi::xml_node& run, const RunStyle& base, float scale, BodyLayout& layout,
                         std::vector<Glyph>& items, std::optional<RunStyle>& first_run_style) {
  // A field whose type names a slide number shows slide_number, but only when it is non-empty;
  // otherwise the run's text is the first child of a:t, which must be text or CDATA.
  std::string_view text;
  if (local_name(run) == "fld" && !slide_number.empty() &&
      drawing::is_slide_number_field(attr_local(run, "type").value())) {
    text = slide_number;
  } else {
    const pugi::xml_node text_node = child(run, kNsA, "t").first_child();
    if (text_node.type() != pugi::node_pcdata && text_node.type() != pugi::node_cdata) return;
    text = text_node.value();
  }
  // An empty run takes no run index and sets no first run style.
  if (text.empty()) return;
  RunStyle style = base;
  style.apply(child(run, kNsA, "rPr"), colors_);
  if (style.approximated) gaps.approximated_fills = saturating_add(gaps.approximated_fills, 1);
  // One index for every glyph of this run, so gap counts are per run, not per character.
  const std::uint32_t index = layout.run_index++;
  if (!first_run_style) first_run_style = style;
  // The glyph size in EMU: the run's point size times the autofit scale times kEmuPerPoint.
  const float s = style.size * scale * kEmuPerPoint;
  std::string_view families[2];
  for (std::size_t i = 0; i < text.size();) {
    const char32_t ch = next_code_point(text, i);
    Glyph g;
    g.color = style.color;
    g.size = s;
    // A line-end character becomes a space a quarter em wide instead of breaking the line; only
    // a:br makes a forced break.
    if (is_line_end(ch)) {
      g.ch = U' ';
      g.advance = 0.25f * s;
    } else if (is_complex_script(ch)) {
      // No glyph is made; the run is recorded once per such character, and distinct later counts
      // it once.
      layout.uncovered.push_back(index);
      continue;
    } else {
      g.ch = ch;
      // Up to two families for this character from the theme fonts, for the font book to choose
      // among.
      const int n = theme_fonts.families(style, ch, families);
      const auto pick = fonts->pick(std::span<const std::string_view>(families, static_cast<std::size_t>(n)),
                                    style.bold, style.italic, ch);
      if (!pick) {
        // With no face the glyph keeps 0.3 em of space but draw_glyph draws nothing; a missing
        // face for white space is not counted.
        g.advance = 0.3f * s;
        if (!is_white_space(ch)) layout.uncovered.push_back(index);
      } else {
        if (pick->substituted) layout.substituted.push_back(index);
        g.face = pick->face;
        g.advance = fonts->advance(pick->face, ch, s);
      }
    }
    items.push_back(g);
  }
}

float Painter::paragraph_glyphs(const pugi::xml_node& p, const RunStyle& base, float scale, BodyLayout& layout,
                                std::vector<Glyph>& items, std::optional<RunStyle>& first_run_style) {
  // The paragraph end's size is the base size unless an endParaRPr sets one; with several, the
  // last wins.
  float end_size = base.size;
  for (const pugi::xml_node c : p.children()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = local_name(c);
    if (name == "endParaRPr") {
      RunStyle end = base;
      end.apply(c, colors_);
      end_size = end.size;
    } else if (name == "br") {
      // A forced break: break_lines closes the line here.
      Glyph g;
      g.line_break = true;
      items.push_back(g);
    } else if (name == "r" || name == "fld") {
      run_glyphs(c, base, scale, layout, items, first_run_style);
    }
  }
  return end_size;
}

// Only the first code point of text is used. Example: with buFont "Wingdings" and char U+F0A7, if
// that font is missing or only substituted, U+25AA is drawn from any face that has it, and failing
// that U+2022 is tried.
Glyph Painter::char_bullet(std::string_view text, const Glyph& g, std::span<const std::string_view> font_list) {
  Glyph out = g;
  std::size_t i = 0;
  const char32_t c = next_code_point(text, i);
  const std::string_view font = font_list.empty() ? std::string_view() : font_list.front();
  auto pick = fonts->pick(font_list, false, false, c);
  out.ch = c;
  // When the named font is found as named, the code is drawn from it unchanged.
  if (const auto stand_in = symbol_stand_in(font, c); !pick || pick->substituted) {
    // A symbol font's code means that font's own picture: without the font its usual Unicode
    // look-alike stands in. An ordinary character ("–", "»") is drawn by any face that has it.
    if (stand_in) {
      out.ch = *stand_in;
      pick = fonts->pick({}, false, false, out.ch);
    } else if (!pick) {
      pick = fonts->pick({}, false, false, c);
    }
    if (!pick) {
      out.ch = 0x2022;
      pick = fonts->pick({}, false, false, 0x2022);
    }
  }
  // If even the bullet has no face it takes half an em and draws nothing.
  if (pick) {
    out.face = pick->face;
    out.advance = fonts->advance(pick->face, out.ch, g.size);
  } else {
    out.advance = 0.5f * g.size;
  }
  return out;
}

// Each label character gets its own face: from the bullet font when one is named, else from the
// theme families for the label's style. Bold and italic follow the label style; size and colour
// follow the bullet glyph g.
void Painter::number_label(std::string_view label, const Glyph& g, std::span<const std::string_view> font_list,
                           const RunStyle& label_style, std::vector<Glyph>& out) {
  std::string_view families[2];
  for (std::size_t i = 0; i < label.size();) {
    const char32_t c = next_code_point(label, i);
    Glyph lg = g;
    lg.ch = c;
    const std::span<const std::string_view> list =
        !font_list.empty() ? font_list
                           : std::span<const std::string_view>(
                                 families, static_cast<std::size_t>(theme_fonts.families(label_style, c, families)));
    if (const auto pick = fonts->pick(list, label_style.bold, label_style.italic, c)) {
      lg.face = pick->face;
      lg.advance = fonts->advance(pick->face, c, g.size);
    } else {
      lg.advance = 0.5f * g.size;
    }
    out.push_back(lg);
  }
}

// Needs first_glyph and level_chain set, and label_style too for buAutoNum; paragraph() sets them
// all before calling.
std::vector<Glyph> Painter::bullet_glyphs(const BulletRequest& req, BodyLayout& layout) {
  std::vector<Glyph> out;
  const std::string_view kind = local_name(req.bullet);
  const Glyph& first = *req.first_glyph;
  Glyph g;
  g.color = first.color;
  g.size = first.size;
  // buSzPct scales from the first glyph's size, its val divided by kWholePercent.
  if (const pugi::xml_node pct = last_child(*req.level_chain, "buSzPct")) {
    if (const auto v = num(pct, "val")) g.size = first.size * static_cast<float>(*v / kWholePercent);
  }
  // buClr replaces the colour only when a colour resolves from it.
  if (const pugi::xml_node clr = last_child(*req.level_chain, "buClr")) {
    if (const auto c = color_child(clr, colors_, std::nullopt)) g.color = c;
  }
  std::optional<std::string_view> bullet_font;
  // A buFont typeface becomes the only font tried; otherwise the list stays empty and the font
  // book or theme chooses.
  if (const pugi::xml_node font = last_child(*req.level_chain, "buFont")) {
    if (const pugi::xml_attribute t = attr_local(font, "typeface")) bullet_font = std::string_view(t.value());
  }
  const std::span<const std::string_view> font_list =
      bullet_font ? std::span<const std::string_view>(&*bullet_font, 1) : std::span<const std::string_view>();
  if (kind == "buChar") {
    out.push_back(char_bullet(attr_local(req.bullet, "char").value(), g, font_list));
  } else if (kind == "buAutoNum") {
    number_label(autonumber(req.scheme, req.number), g, font_list, *req.label_style, out);
  } else {
    // A picture bullet occupies one em; draw_glyph draws the image in a square of 0.8 em.
    g.ch = 0xFFFC;
    g.advance = g.size;
    // An image that cannot be resolved is counted in gaps.images; the glyph still takes its space.
    if (const auto key = blip_image(req.bullet)) {
      g.picture = static_cast<std::int32_t>(layout.pictures.size());
      layout.pictures.push_back(*key);
    } else {
      gaps.images = saturating_add(gaps.images, 1);
    }
    out.push_back(g);
  }
  // The bullet's last glyph reaches to the text: the hanging indent, or a quarter em past the bullet.
  if (!out.empty()) {
    float w = 0;
    for (const Glyph& bg : out) w += bg.advance;
    // Example: a bullet 200 wide with indent -500 targets 500 and gains a gap of 300; with indent
    // 0 and size 400 the target is 200 + 100 = 300, a gap of 100. A hanging indent narrower than
    // the bullet gives no gap.
    const float target = req.indent < 0 ? -req.indent : w + 0.25f * g.size;
    const float gap = std::max(target, w) - w;
    out.back().advance += gap;
    // After visual_order a right-to-left bullet stands at the line's right end, so its gap must
    // lie on its left: the glyph is drawn past the gap while its advance covers both.
    if (req.right_to_left) out.back().ink_offset = gap;
  }
  return out;
}

// The steps run in order: level chain and properties, then glyphs, then direction (which reads the
// glyphs), then the bullet inserted in front so it shares the first line, then breaking and
// reordering.
void Painter::paragraph(const pugi::xml_node& p, const BodyFrame& frame, const TextBox& box,
                        const std::optional<Rgba>& default_color, BodyLayout& layout, ParagraphScratch& scratch) {
  const pugi::xml_node own_ppr = child(p, kNsA, "pPr");
  const int level = level_of(num(own_ppr, "lvl"));
  level_chain_of(layout, own_ppr, level, scratch.level_chain);
  const ParagraphProps props = paragraph_props(scratch.level_chain);
  const RunStyle base = paragraph_style(scratch.level_chain, box, default_color);

  std::vector<Glyph>& items = scratch.items;
  items.clear();
  std::optional<RunStyle> first_run_style;
  const float end_size = paragraph_glyphs(p, base, frame.scale, layout, items, first_run_style);

  // Right-to-left paragraphs read from the right edge unless an alignment is stated.
  const bool rtl = right_to_left(scratch.level_chain, items);

  // The bullet or number goes before the first glyph; numbering counts every paragraph.
  const auto first_glyph = std::find_if(items.begin(), items.end(), [](const Glyph& g) { return !g.line_break; });
  const pugi::xml_node bullet = bullet_element(scratch.level_chain);
  const std::string_view bullet_kind = bullet ? local_name(bullet) : std::string_view();
  std::optional<std::pair<std::string_view, std::uint32_t>> auto_kind;
  // A buAutoNum without a type numbers as arabicPeriod.
  if (bullet_kind == "buAutoNum") {
    const pugi::xml_attribute type = attr_local(bullet, "type");
    auto_kind.emplace(type ? std::string_view(type.value()) : std::string_view("arabicPeriod"),
                      start_of(num(bullet, "startAt")));
  }
  // Called for every paragraph, bulleted or not and even when empty, so the counters see each
  // paragraph; a missing number becomes 1 below.
  const std::optional<std::uint32_t> number = layout.numbering.update(level, auto_kind);
  // A buChar with an empty char is no bullet, and neither is buNone.
  const bool has_bullet = (bullet_kind == "buChar" && !std::string_view(attr_local(bullet, "char").value()).empty()) ||
                          bullet_kind == "buAutoNum" || bullet_kind == "buBlip";
  // A paragraph holding nothing but forced breaks gets no bullet.
  if (has_bullet && first_glyph != items.end()) {
    BulletRequest req;
    req.bullet = bullet;
    req.level_chain = &scratch.level_chain;
    req.first_glyph = &*first_glyph;
    req.label_style = first_run_style ? &*first_run_style : &base;
    if (auto_kind) req.scheme = auto_kind->first;
    req.number = number.value_or(1);
    req.indent = props.indent;
    req.right_to_left = rtl;
    const std::vector<Glyph> marker = bullet_glyphs(req, layout);
    // The marker goes in logical order at the front; in a right-to-left paragraph visual_order
    // later moves it to the right end.
    items.insert(items.begin(), marker.begin(), marker.end());
  }

  const float scaled_end = end_size * frame.scale * kEmuPerPoint;
  const std::size_t first_line = layout.lines.size();
  const std::size_t made =
      break_lines(items, frame.width, props.mar_l, props.indent, frame.wrap, scaled_end, layout.lines);
  // An empty paragraph still adds one line of its end size, so it takes height.
  if (made == 0) {
    Line empty;
    empty.size = scaled_end;
    layout.lines.push_back(std::move(empty));
  }
  // Right-to-left paragraphs always reorder; left-to-right ones only when some glyph may be right
  // to left.
  const bool reorder =
      rtl || std::any_of(items.begin(), items.end(), [](const Glyph& g) { return may_be_right_to_left(g.ch); });
  // A stated alignment wins even in right-to-left paragraphs; without one they align right.
  const std::string_view align =
      rtl && !last_with(scratch.level_chain, "algn") ? std::string_view("r") : std::string_view(props.align);
  for (std::size_t i = first_line; i < layout.lines.size(); ++i) {
    Line& line = layout.lines[i];
    if (reorder) visual_order(line.glyphs, rtl, scratch);
    line.right_to_left = rtl;
    line.align = align;
    line.spacing = props.spacing;
    // Matches the limits break_lines used: mar_l plus indent on the first line, mar_l on the
    // others.
    line.indent = i == first_line ? props.mar_l + props.indent : props.mar_l;
  }
}

namespace {

// The height of a laid-out line: its tallest glyph (or its end size when empty) times the spacing.
float line_height(const Line& line) {
  // Example: a tallest glyph of size 100 with spacing 1.5 gives a height of 1.2 x 100 x 1.5 = 180.
  float m = line.glyphs.empty() ? line.size : 0;
  for (const Glyph& g : line.glyphs) m = std::max(m, g.size);
  return 1.2f * m * line.spacing;
}

}  // namespace

double Painter::text_height(const pugi::xml_node& body, const TextBox& box) {
  // Measured without a chain, placeholder or default colour, so only the body's own properties and
  // the master's otherStyle apply.
  const BodyFrame frame = body_frame(body, {}, box);
  if (!frame.horizontal || fonts == nullptr) return 0;
  // Measuring lays the text out a second time: what it counts is counted when the text is drawn.
  const RasterGaps saved_gaps = gaps;
  const std::uint32_t saved_substituted = substituted;
  BodyLayout layout;
  layout.list_sources = list_sources(body, nullptr, {});
  ParagraphScratch scratch;
  for (const pugi::xml_node p : body.children()) {
    if (is(p, kNsA, "p")) paragraph(p, frame, box, std::nullopt, layout, scratch);
  }
  // Restored so the measuring pass leaves the counts as they were.
  gaps = saved_gaps;
  substituted = saved_substituted;
  double total = 0;
  for (const Line& line : layout.lines) total += line_height(line);
  // The insets are added back: the result is the lines' height plus the top and bottom insets.
  return total + (frame.top - box.top) + (box.bottom - frame.bottom);
}

void Painter::text(const pugi::xml_node& body, const Placeholder* ph, std::span<const pugi::xml_node> chain,
                   const TextBox& box, const std::optional<Rgba>& default_color, const cairo_matrix_t& transform) {
  const BodyFrame frame = body_frame(body, chain, box);
  if (!frame.horizontal || fonts == nullptr) {
    // Vertical text or a missing font book counts every run of the body as not drawn.
    gaps.text_runs = saturating_add(gaps.text_runs, count_runs(body));
    return;
  }
  BodyLayout layout;
  layout.list_sources = list_sources(body, ph, chain);
  ParagraphScratch scratch;
  for (const pugi::xml_node p : body.children()) {
    if (is(p, kNsA, "p")) paragraph(p, frame, box, default_color, layout, scratch);
  }

  // Runs with characters that could not be drawn, and runs drawn with a substitute face only.
  gaps.text_runs = saturating_add(gaps.text_runs, distinct(layout.uncovered));
  // set_difference needs sorted input; both lists are nondecreasing because run_index only grows.
  std::vector<std::uint32_t> only_substituted;
  std::set_difference(layout.substituted.begin(), layout.substituted.end(), layout.uncovered.begin(),
                      layout.uncovered.end(), std::back_inserter(only_substituted));
  substituted = saturating_add(substituted, distinct(only_substituted));

  draw_lines(layout.lines, layout.pictures, frame.left, frame.top, frame.bottom, frame.width, frame.anchor, transform);
}

void Painter::draw_lines(const std::vector<Line>& lines, const std::vector<std::string>& pictures, double left,
                         double top, double bottom, float width, std::string_view anchor,
                         const cairo_matrix_t& transform) {
  // A singular transform draws nothing.
  if (!is_matrix_invertible(transform)) return;
  // Saved and restored so the matrices and sources set while drawing glyphs do not leak to later
  // painting.
  cairo_save(cr_);
  cairo_new_path(cr_);
  float total = 0;
  for (const Line& line : lines) total += line_height(line);
  const float available = static_cast<float>(bottom - top);
  float offset = 0;
  // "t" and any unknown anchor keep offset 0; text taller than the frame under "b" or "ctr" gets a
  // negative offset and starts above top.
  if (anchor == "b") {
    offset = available - total;
  } else if (anchor == "ctr") {
    offset = (available - total) * 0.5f;
  }
  float y = static_cast<float>(top) + offset;
  for (const Line& line : lines) {
    float m = line.glyphs.empty() ? line.size : 0;
    for (const Glyph& g : line.glyphs) m = std::max(m, g.size);
    const float h = line_height(line);
    float t = 0;
    for (const Glyph& g : line.glyphs) t += g.advance;
    // Trailing spaces are left out of the width used for alignment.
    for (auto it = line.glyphs.rbegin(); it != line.glyphs.rend() && it->ch == U' '; ++it) t -= it->advance;
    // The free space beside the line, and how much of it lies before the line's left end.
    const float free = width - line.indent - t;
    float a = 0;
    if (line.align == "r") {
      a = free;
    } else if (line.align == "ctr") {
      a = free * 0.5f;
    }
    // A right-to-left line does not shift by its indent, so the indent only shrinks the free space
    // and acts on the right: with align "r" the text ends at left + width - indent.
    if (!line.right_to_left) a += line.indent;
    // At least 0.96 of the tallest size, raised by each face's ascender at its glyph's size; a
    // face that cannot be opened counts as 0.88 of the size.
    float ascent = 0.96f * m;
    for (const Glyph& g : line.glyphs) {
      if (!g.has_face()) continue;
      const FT_Face face = fonts->open(g.face);
      if (face != nullptr) {
        const float em = face->units_per_EM == 0 ? 1.0f : static_cast<float>(face->units_per_EM);
        ascent = std::max(ascent, g.size * static_cast<float>(face->ascender) / em);
      } else {
        ascent = std::max(ascent, g.size * 0.88f);
      }
    }
    // Centres the 1.2 m box within the spaced height, then drops by the ascent. Example: m 100 and
    // spacing 1.5 give h 180, so the baseline sits at y + 30 + ascent.
    const float baseline = y + (h - 1.2f * m) * 0.5f + ascent;
    float x = static_cast<float>(left) + a;
    for (const Glyph& g : line.glyphs) {
      // ink_offset moves only the drawing; the pen still advances by the full advance.
      draw_glyph(g, pictures, x + g.ink_offset, baseline, transform);
      x += g.advance;
    }
    y += h;
  }
  // Fills the glyphs still gathered from the last colour.
  flush_glyphs();
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

void Painter::draw_glyph(const Glyph& g, const std::vector<std::string>& pictures, float x, float baseline,
                         const cairo_matrix_t& transform) {
  // Pending glyphs are filled before the picture so earlier text is painted beneath it, in order.
  if (g.picture >= 0) {
    flush_glyphs();
    const auto cached = images.find(pictures[static_cast<std::size_t>(g.picture)]);
    if (cached == images.end() || !cached->second) return;
    const Picture& pic = *cached->second;
    // The image is scaled to a q by q square whose bottom edge lies on the baseline: at size 100
    // it spans baseline - 80 to baseline.
    const double q = 0.8 * g.size;
    cairo_matrix_t m = transform;
    cairo_matrix_t place;
    cairo_matrix_init_translate(&place, x, baseline - q);
    cairo_matrix_multiply(&m, &place, &m);
    cairo_matrix_t size;
    cairo_matrix_init_scale(&size, q / pic.width, q / pic.height);
    cairo_matrix_multiply(&m, &size, &m);
    if (!is_matrix_invertible(m)) return;
    cairo_set_matrix(cr_, &m);
    cairo_set_source_surface(cr_, pic.surface.get(), 0, 0);
    cairo_rectangle(cr_, 0, 0, pic.width, pic.height);
    cairo_fill(cr_);
    return;
  }
  // White space and glyphs without a face leave no mark.
  if (!g.has_face() || is_white_space(g.ch)) return;
  const FT_Face face = fonts->open(g.face);
  if (face == nullptr) return;
  const FT_UInt index = FT_Get_Char_Index(face, g.ch);
  if (index == 0) return;
  // The outline is loaded unscaled, in font units; the matrix below scales them to the glyph size
  // and flips y, because font coordinates grow upwards.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) return;
  const double em = face->units_per_EM == 0 ? 1.0 : face->units_per_EM;
  cairo_matrix_t m = transform;
  cairo_matrix_t place;
  // Example: with 2048 units per em and size 100 each unit becomes 100/2048, and y is negated
  // about the baseline.
  cairo_matrix_init(&place, g.size / em, 0, 0, -g.size / em, x, baseline);
  cairo_matrix_multiply(&m, &place, &m);
  if (!is_matrix_invertible(m)) return;
  // A glyph without a colour is drawn black.
  Rgba c = g.color.value_or(Rgba{0, 0, 0, 1});
  if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a)) c = Rgba{0, 0, 0, 1};
  c = Rgba{clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
  if (c.a == 0) return;  // transparent text is laid out but leaves no mark
  // Glyphs of one colour gather into one path (cairo keeps paths in device space), filled when the
  // colour changes or the text body ends: one rasterization instead of one per glyph.
  if (pending_glyphs_ && !(pending_color_ == c)) flush_glyphs();
  // The glyph's matrix maps the font-unit points emitted by the callbacks below.
  cairo_set_matrix(cr_, &m);
  static const FT_Outline_Funcs kFuncs = {sink_move, sink_line, sink_conic, sink_cubic, 0, 0};
  OutlineSink sink{cr_};
  // Only a successful decomposition marks the path pending and records the colour it will be
  // filled with.
  if (FT_Outline_Decompose(&face->glyph->outline, &kFuncs, &sink) == 0) {
    if (sink.open) cairo_close_path(cr_);
    pending_glyphs_ = true;
    pending_color_ = c;
  }
}

void Painter::flush_glyphs() {
  if (!pending_glyphs_) return;
  pending_glyphs_ = false;
  cairo_set_source_rgba(cr_, pending_color_.r, pending_color_.g, pending_color_.b, pending_color_.a);
  // Nonzero winding fills a glyph's contours together and leaves open the counters that wind the
  // other way; cairo_fill also clears the gathered path.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
}

}  // namespace quarn::raster
