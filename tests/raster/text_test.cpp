// Text pieces that stand alone: autonumber labels and list counting, line breaking over synthetic
// advances, run styles, theme font references and family lists.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/autonumber.h"
#include "raster/run_style.h"
#include "raster/text_layout.h"
#include "raster/xml.h"

namespace quarn::raster {
namespace {

// Each case pairs a scheme name and a number with the exact label expected. Letters repeat one
// letter rather than counting in base 26: the letter is (n - 1) % 26 and the count is (n - 1) / 26
// + 1, so 27 gives "aa" and 53 gives "aaa". The cases also cover roman subtractive forms, zero,
// and several names that come out as arabic with a period, the empty scheme among them.
TEST(Autonumber, Labels) {
  struct Case {
    const char* scheme;
    // An unsigned 32-bit count, so 4294967295 is the largest number any case can pass.
    std::uint32_t n;
    const char* label;
  };
  const Case cases[] = {
      {"arabicPeriod", 1, "1."},
      {"arabicPeriod", 4294967295u, "4294967295."},
      {"alphaLcParenBoth", 1, "(a)"},
      {"alphaLcParenBoth", 2, "(b)"},
      {"alphaLcParenBoth", 27, "(aa)"},
      {"alphaUcPeriod", 28, "BB."},
      {"alphaLcPeriod", 52, "zz."},
      {"alphaLcPeriod", 53, "aaa."},
      {"romanUcPeriod", 4, "IV."},
      {"romanUcPeriod", 9, "IX."},
      {"romanUcPeriod", 14, "XIV."},
      {"romanUcPeriod", 1999, "MCMXCIX."},
      {"romanLcParenR", 3, "iii)"},
      {"romanLcPeriod", 0, "."},
      {"arabicParenR", 1, "1)"},
      {"arabicPlain", 1, "1"},
      {"arabicMinus", 1, "1-"},
      {"arabic", 1, "1."},
      {"hebrew2Minus", 7, "7."},
      {"thaiAlphaPeriod", 7, "7."},
      {"", 7, "7."},
      {"ea1ChsPeriod", 21, "\xE4\xBA\x8C\xE5\x8D\x81\xE4\xB8\x80\xE3\x80\x81"},
      {"ea1JpnKorPlain", 10, "\xE5\x8D\x81"},
      {"ea1JpnKorPlain", 15, "\xE5\x8D\x81\xE4\xBA\x94"},
      {"ea1JpnKorPlain", 0, "\xE3\x80\x87"},
      {"ea1JpnKorPlain", 100, "100"},
      {"ea1JpnKorPeriod", 3, "\xE4\xB8\x89\xEF\xBC\x8E"},
      {"circleNumDbPlain", 1, "\xE2\x91\xA0"},
      {"circleNumDbPlain", 20, "\xE2\x91\xB3"},
      {"circleNumDbPlain", 21, "21"},
      {"circleNumWdBlackPlain", 10, "\xE2\x9D\xBF"},
      {"circleNumWdBlackPlain", 11, "\xE2\x93\xAB"},
      {"circleNumWdBlackPlain", 0, "0"},
      {"arabicDbPeriod", 12, "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x8E"},
      {"arabicDbPlain", 7, "\xEF\xBC\x97"},
  };
  for (const Case& c : cases) {
    // The trace puts the scheme and number in the failure output, since one loop checks every row.
    SCOPED_TRACE(testing::Message() << c.scheme << " " << c.n);
    EXPECT_EQ(autonumber(c.scheme, c.n), c.label);
  }
  // Huge numbers in letter and roman forms are cut to 64 characters before the punctuation.
  EXPECT_EQ(autonumber("alphaLcParenBoth", 4294967295u), "(" + std::string(64, 'u') + ")");
  // By the letter rule, 4294967295 gives (4294967294 % 26) = 20, the letter 'u'. The roman form
  // would need about 4.29 million 'M's, so both are capped at 64 characters before the
  // punctuation.
  EXPECT_EQ(autonumber("romanUcPeriod", 4294967295u), std::string(64, 'M') + ".");
}

// Feeds Numbering::update one paragraph at a time and checks the number it hands back. Its
// counters carry from step to step, so each case is one run of paragraphs in order.
TEST(Autonumber, Counting) {
  using Kind = std::optional<std::pair<std::string_view, std::uint32_t>>;
  const Kind arabic = std::pair<std::string_view, std::uint32_t>{"arabicPeriod", 1};
  const Kind from5 = std::pair<std::string_view, std::uint32_t>{"arabicPeriod", 5};
  const Kind alpha = std::pair<std::string_view, std::uint32_t>{"alphaLcPeriod", 1};
  // Starting at the top value checks that the next paragraph stays at 4294967295 instead of
  // wrapping to 0.
  const Kind top = std::pair<std::string_view, std::uint32_t>{"arabicPeriod", 4294967295u};
  struct Step {
    int level;
    Kind kind;
    // The expected number, nullopt exactly where the step's kind is nullopt.
    std::optional<std::uint32_t> number;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"three in a row", {{0, arabic, 1}, {0, arabic, 2}, {0, arabic, 3}}},
      {"start value", {{0, from5, 5}, {0, from5, 6}, {0, from5, 7}}},
      {"a deeper paragraph does not end the list", {{0, arabic, 1}, {0, arabic, 2}, {1, alpha, 1}, {0, arabic, 3}}},
      {"a shallower paragraph ends deeper lists", {{1, arabic, 1}, {1, arabic, 2}, {0, std::nullopt, {}}, {1, arabic, 1}}},
      {"a character bullet ends the list", {{0, arabic, 1}, {0, std::nullopt, {}}, {0, arabic, 1}}},
      {"a new scheme restarts", {{0, arabic, 1}, {0, arabic, 2}, {0, alpha, 1}}},
      {"levels above 8 count as 8", {{12, arabic, 1}, {8, arabic, 2}}},
      {"the count stops at the top", {{0, top, 4294967295u}, {0, top, 4294967295u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Numbering for each case, so no counter leaks from one case into the next.
    Numbering numbering;
    // In "levels above 8 count as 8", level 12 gives 1 and level 8 then gives 2, so both levels
    // share one counter.
    for (const Step& s : c.steps) EXPECT_EQ(numbering.update(s.level, s.kind), s.number);
  }
}

// Glyphs of one advance each: letters, spaces (' '), ideographs, and '|' for a line break.
std::vector<Glyph> glyphs(std::u32string_view text, float advance = 10) {
  std::vector<Glyph> out;
  for (const char32_t c : text) {
    Glyph g;
    // A break glyph has only the flag set and keeps the default character, size and advance.
    if (c == U'|') {
      g.line_break = true;
    } else {
      g.ch = c;
      // This size of 20 is what a line with glyphs reports, as checked on lines[0] below.
      g.size = 20;
      g.advance = advance;
    }
    out.push_back(g);
  }
  return out;
}

// Joins the characters of each line's glyphs so a whole layout compares as a list of strings.
std::vector<std::u32string> texts(const std::vector<Line>& lines) {
  std::vector<std::u32string> out;
  for (const Line& l : lines) {
    std::u32string s;
    for (const Glyph& g : l.glyphs) s += g.ch;
    out.push_back(s);
  }
  return out;
}

// Every glyph advances 10, so a line holds width / 10 characters. "Fits exactly" puts 5 × 10 = 50
// on a line of width 50 without breaking, so only a sum above the width breaks. The first line's
// room is width - mar_l - indent and later lines' room is width - mar_l. With 60, 10 and 20 that
// is 30 then 50, giving "ab " then "cd ef". A hanging indent of -20 gives 50 then 30.
TEST(LineBreaking, Rules) {
  struct Case {
    const char* name;
    std::u32string text;
    float width, mar_l, indent;
    bool wrap;
    std::vector<std::u32string> lines;
  };
  const Case cases[] = {
      {"fits exactly: the limit is strict", U"abcde", 50, 0, 0, true, {U"abcde"}},
      {"breaks after a space", U"abc def", 50, 0, 0, true, {U"abc ", U"def"}},
      {"a word wider than the line is cut", U"abcdefgh", 30, 0, 0, true, {U"abc", U"def", U"gh"}},
      {"a single character wider than the line", U"ab", 5, 0, 0, true, {U"a", U"b"}},
      {"spaces hang past the limit", U"abc      ", 30, 0, 0, true, {U"abc      "}},
      {"spaces stay at the end of the line they follow", U"ab   cd  ef", 45, 0, 0, true, {U"ab   ", U"cd  ", U"ef"}},
      {"ideographs break anywhere", U"\u6F22\u5B57\u6F22\u5B57\u6F22", 30, 0, 0, true,
       {U"\u6F22\u5B57\u6F22", U"\u5B57\u6F22"}},
      {"a break after an ideograph inside latin text", U"abc\u6F22de", 55, 0, 0, true, {U"abc\u6F22", U"de"}},
      {"CJK punctuation alone does not allow a break", U"ab\u3001cd", 40, 0, 0, true, {U"ab\u3001c", U"d"}},
      {"no wrapping keeps one line", U"abc def ghi", 20, 0, 0, false, {U"abc def ghi"}},
      {"line breaks start lines", U"ab|cd", 100, 0, 0, true, {U"ab", U"cd"}},
      {"two line breaks leave an empty line", U"ab||cd", 100, 0, 0, true, {U"ab", U"", U"cd"}},
      {"a trailing line break adds no line", U"ab|", 100, 0, 0, true, {U"ab"}},
      {"the first line loses margin and indent", U"ab cd ef", 60, 10, 20, true, {U"ab ", U"cd ef"}},
      {"a hanging indent widens the first line", U"abcdef", 50, 20, -20, true, {U"abcde", U"f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Line> lines;
    const auto items = glyphs(c.text);
    // The 7 is the size a line without glyphs takes. The return value counts the lines added, and
    // it must match lines.size() because lines starts empty.
    const std::size_t made = break_lines(items, c.width, c.mar_l, c.indent, c.wrap, 7, lines);
    EXPECT_EQ(made, lines.size());
    EXPECT_EQ(texts(lines), c.lines);
  }
  std::vector<Line> lines;
  // "ab||": the trailing break adds no line, so the second line is the empty one between the two
  // breaks.
  break_lines(glyphs(U"ab||"), 100, 0, 0, true, 7, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size, 20);
  EXPECT_EQ(lines[1].size, 7);  // a line without glyphs takes the end size
  lines.clear();
  auto nan_items = glyphs(U"abc");
  // Width 15: 'a' fits at 10 and 'b' brings 20, so the line breaks after "a". On the next line 'b'
  // is 10, and adding the NaN advance of 'c' makes the sum NaN. NaN > 15 is false, so "bc" stays
  // together.
  nan_items[2].advance = std::numeric_limits<float>::quiet_NaN();
  break_lines(nan_items, 15, 0, 0, true, 7, lines);
  EXPECT_EQ(texts(lines), (std::vector<std::u32string>{U"a", U"bc"}));  // a NaN comparison does not break
}

// Wraps the body in a root element that declares the "a" prefix, so fragments can be written with
// a: names.
std::unique_ptr<XmlTree> xml(const std::string& body) {
  auto r = parse_part("<a:root xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" + body + "</a:root>");
  EXPECT_TRUE(r.has_value());
  return std::move(*r);
}

// Each case applies one rPr element to a style whose colour starts grey. A case expecting grey
// therefore shows that apply left the colour alone. An absent or unreadable sz leaves size at 18,
// and sz is in hundredths, so 1050 gives 10.5. Only "1" and "true" turn bold or italic on.
TEST(RunStyle, Apply) {
  Colors colors;
  // The solid-fill case resolves accent1 through this table to opaque blue.
  colors.scheme_colors["accent1"] = Rgba{0, 0, 1, 1};
  struct Case {
    const char* name;
    std::string props;
    float size;
    bool bold, italic;
    std::optional<Rgba> color;
    bool approximated;
  };
  // A value no case sets, so any colour change made by apply is visible.
  const Rgba start_color{0.5f, 0.5f, 0.5f, 1};
  const Case cases[] = {
      {"size in hundredths", "<a:rPr sz=\"2400\"/>", 24, false, false, start_color, false},
      {"fractional size", "<a:rPr sz=\"1050\"/>", 10.5f, false, false, start_color, false},
      {"unreadable size", "<a:rPr sz=\"abc\"/>", 18, false, false, start_color, false},
      {"bold 1, italic true", "<a:rPr b=\"1\" i=\"true\"/>", 18, true, true, start_color, false},
      {"on is not true", "<a:rPr b=\"on\" i=\"0\"/>", 18, false, false, start_color, false},
      {"no fill is transparent", "<a:rPr><a:noFill/></a:rPr>", 18, false, false, Rgba{0, 0, 0, 0}, false},
      {"solid fill", "<a:rPr><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:rPr>", 18, false, false,
       Rgba{0, 0, 1, 1}, false},
      {"the first fill child decides even without a colour",
       "<a:rPr><a:solidFill><a:schemeClr val=\"nothing\"/></a:solidFill><a:gradFill><a:gsLst><a:gs pos=\"0\">"
       "<a:srgbClr val=\"FF0000\"/></a:gs></a:gsLst></a:gradFill></a:rPr>",
       18, false, false, start_color, false},
      {"gradient takes its lowest stop",
       "<a:rPr><a:ln/><a:gradFill><a:gsLst><a:gs pos=\"90000\"><a:srgbClr val=\"00FF00\"/></a:gs><a:gs pos=\"10\">"
       "<a:srgbClr val=\"FF0000\"/></a:gs></a:gsLst></a:gradFill></a:rPr>",
       18, false, false, Rgba{1, 0, 0, 1}, true},
      {"pattern takes its foreground",
       "<a:rPr><a:pattFill><a:fgClr><a:srgbClr val=\"0000FF\"/></a:fgClr><a:bgClr><a:srgbClr val=\"FF0000\"/></a:bgClr>"
       "</a:pattFill></a:rPr>",
       18, false, false, Rgba{0, 0, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunStyle style;
    style.color = start_color;
    const auto doc = xml(c.props);
    // first_child is the rPr element itself, not the wrapping root.
    style.apply(doc->document_element().first_child(), colors);
    EXPECT_FLOAT_EQ(style.size, c.size);
    EXPECT_EQ(style.bold, c.bold);
    EXPECT_EQ(style.italic, c.italic);
    EXPECT_EQ(style.color, c.color);
    EXPECT_EQ(style.approximated, c.approximated);
  }
  // A later solid fill clears the approximation; typefaces are stored as written, empty ones too.
  RunStyle style;
  // Two rPr siblings in one tree. Applying them in order to the same style checks that state
  // carries from one apply to the next.
  const auto grad = xml("<a:rPr><a:pattFill><a:fgClr><a:srgbClr val=\"0000FF\"/></a:fgClr></a:pattFill></a:rPr>"
                        "<a:rPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill><a:latin typeface=\"\"/>"
                        "<a:ea typeface=\"+mj-ea\"/></a:rPr>");
  style.apply(grad->document_element().first_child(), colors);
  EXPECT_TRUE(style.approximated);
  style.apply(grad->document_element().first_child().next_sibling(), colors);
  EXPECT_FALSE(style.approximated);
  // An empty typeface is stored as an empty string, not as nullopt.
  EXPECT_EQ(style.latin, "");
  EXPECT_EQ(style.ea, "+mj-ea");
}

// The theme has an empty major East Asian typeface, two Jpan entries, one Hans entry, and one font
// without a script.
TEST(ThemeFonts, ResolveAndFamilies) {
  const auto theme = xml(
      "<a:fontScheme><a:majorFont><a:latin typeface=\"Major Latin\"/><a:ea typeface=\"\"/>"
      "<a:font script=\"Jpan\" typeface=\"Major Jpan\"/><a:font script=\"Hans\" typeface=\"Major Hans\"/>"
      "<a:font script=\"Jpan\" typeface=\"Major Jpan 2\"/><a:font typeface=\"No script\"/></a:majorFont>"
      "<a:minorFont><a:latin typeface=\"Minor Latin\"/><a:ea typeface=\"Minor EA\"/></a:minorFont></a:fontScheme>");
  const ThemeFonts fonts = ThemeFonts::read(theme->document_element());
  // Two entries: Jpan and Hans. The later Jpan entry replaces the earlier one, and the entry
  // without a script is not kept.
  EXPECT_EQ(fonts.major.scripts.size(), 2u);
  struct Case {
    const char* name;
    char32_t ch;
    std::optional<std::string_view> result;
  };
  // Names without a known +mj-/+mn- prefix, such as "+mx-lt", "Arial" and the empty name, come
  // back unchanged.
  const Case cases[] = {
      {"+mj-lt", U'A', "Major Latin"},
      {"+mj-cs", U'A', "Major Latin"},
      {"+mj-", U'A', "Major Latin"},
      {"+mn-lt", U'A', "Minor Latin"},
      {"+mn-ea", U'\u4E00', "Minor EA"},
      {"+mj-ea", U'\u4E00', "Major Jpan 2"},  // Jpan comes before Hans; a later entry replaces
      {"+mj-ea", U'\u3042', "Major Jpan 2"},
      {"+mj-ea", U'\uAC00', std::nullopt},  // only Hang is tried for Hangul
      {"+mx-lt", U'A', "+mx-lt"},
      {"Arial", U'A', "Arial"},
      {"", U'A', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fonts.resolve(c.name, c.ch), c.result);
  }
  // Reading a null node gives a theme where a latin reference resolves to an empty view but an
  // East Asian one to nullopt.
  const ThemeFonts empty = ThemeFonts::read(pugi::xml_node());
  EXPECT_EQ(empty.resolve("+mn-lt", U'A'), std::string_view());
  EXPECT_EQ(empty.resolve("+mn-ea", U'\u4E00'), std::nullopt);

  // families writes at most two names into the caller's array and returns how many it wrote.
  struct FamilyCase {
    const char* name;
    std::optional<std::string> latin, ea;
    char32_t ch;
    std::vector<std::string_view> expected;
  };
  // For an East Asian character the ea name goes first. Theme references are resolved, so "+mn-ea"
  // and "+mj-lt" give "Minor EA" then "Major Latin".
  const FamilyCase family_cases[] = {
      {"latin character, no typefaces", std::nullopt, std::nullopt, U'A', {"Minor Latin"}},
      {"ideograph: East Asian first", "Latin Face", "EA Face", U'\u6F22', {"EA Face", "Latin Face"}},
      {"CJK punctuation counts as East Asian", "Latin Face", "EA Face", U'\u3001', {"EA Face", "Latin Face"}},
      {"the same name once", "Same", "Same", U'\u6F22', {"Same"}},
      {"an empty latin name is dropped", "", std::nullopt, U'A', {}},
      {"theme references", "+mj-lt", "+mn-ea", U'\u6F22', {"Minor EA", "Major Latin"}},
  };
  for (const FamilyCase& c : family_cases) {
    SCOPED_TRACE(c.name);
    RunStyle style;
    style.latin = c.latin;
    style.ea = c.ea;
    // Two slots, the most any case here expects.
    std::string_view out[2];
    const int n = fonts.families(style, c.ch, out);
    EXPECT_EQ(std::vector<std::string_view>(out, out + n), c.expected);
  }
  RunStyle plain;
  std::string_view out[2];
  // An empty theme and a style without typefaces leave nothing to name, so the count is 0.
  EXPECT_EQ(empty.families(plain, U'A', out), 0);
}

}  // namespace
}  // namespace quarn::raster
