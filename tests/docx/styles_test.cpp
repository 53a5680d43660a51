// Style resolution: base-style chains, their bound and cycles.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "docx/styles.h"

namespace quarn::docx {
namespace {

// Sets only id, base and run properties; every other field, the outline level among them, keeps
// its default.
Style make_style(std::string id, std::optional<std::string> based_on, RunProps props = {}) {
  Style s;
  s.id = std::move(id);
  s.based_on = std::move(based_on);
  s.run_props = std::move(props);
  return s;
}

TEST(StyleResolution, ElevenAncestorsAtMost) {
  // S0 based on S1 ... S11 based on S12; each Sk sets only its own font "Fk", S12 also sets bold.
  StyleMap map;
  // Builds the chain S0, S1, up to S12. S0 sets nothing, each later style sets its own font, S11
  // also sets size 22 and S12 also sets bold.
  for (int k = 0; k <= 12; ++k) {
    RunProps p;
    if (k > 0) p.font = fmt::format("F{}", k);
    if (k == 12) p.bold = true;
    if (k == 11) p.size = 22;
    map.styles.emplace(fmt::format("S{}", k),
                       make_style(fmt::format("S{}", k), k < 12 ? std::optional(fmt::format("S{}", k + 1)) : std::nullopt, p));
  }
  // Resolution merges properties up the base chain, and the nearer style wins. The font comes from
  // S1 and the size from S11, eleven links up; S12's bold is not reached, so the walk stops after
  // eleven ancestors.
  auto r = map.get_resolved("S0");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->run_props.font, "F1");
  EXPECT_EQ(r->run_props.size, 22u);          // from S11, the eleventh ancestor
  EXPECT_EQ(r->run_props.bold, std::nullopt);  // S12 is too far up
  // The resolved style keeps its own id and base, not those of the ancestors it drew properties
  // from.
  EXPECT_EQ(r->id, "S0");
  EXPECT_EQ(r->based_on, "S1");
}

// A and B are based on each other, C names a base that does not exist, and D is based on C.
TEST(StyleResolution, ChainsAndCycles) {
  StyleMap map;
  RunProps a_props;
  a_props.italic = true;
  map.styles.emplace("A", make_style("A", "B", a_props));
  RunProps b_props;
  b_props.bold = true;
  b_props.italic = false;
  map.styles.emplace("B", make_style("B", "A", b_props));
  Style c = make_style("C", "Nowhere");
  c.outline_level = 2;
  map.styles.emplace("C", c);
  Style d = make_style("D", "C");
  map.styles.emplace("D", d);

  auto a = map.get_resolved("A");
  ASSERT_TRUE(a);
  // The A-B-A cycle ends instead of looping. Italic comes from A, whose true beats B's false, and
  // bold comes from B.
  EXPECT_EQ(a->run_props.italic, true);  // nearer style wins
  EXPECT_EQ(a->run_props.bold, true);
  auto c_resolved = map.get_resolved("C");
  ASSERT_TRUE(c_resolved);
  // With its base missing, C resolves to itself unchanged, and D still inherits C's outline level.
  EXPECT_EQ(*c_resolved, c);
  EXPECT_EQ(map.get_resolved("D")->outline_level, 2);
  EXPECT_FALSE(map.get_resolved("Nowhere"));
  EXPECT_FALSE(map.get_resolved("a"));  // ids are case-sensitive
}

// Wraps the body in a w:styles root with an XML declaration and the declaration of the w prefix.
std::string styles_part(std::string_view body) {
  return fmt::format(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">{}</w:styles>)",
                     body);
}

// A parse failure is recorded as a non-fatal failure and an empty map is returned, so the caller's
// ASSERT on get_resolved then stops the case.
StyleMap read_styles(std::string_view body) {
  auto map = parse_styles_xml(styles_part(body));
  EXPECT_TRUE(map) << (map ? "" : map.error().message());
  return map ? *map : StyleMap{};
}

TEST(StylesPart, PropertiesAndOnOffValues) {
  struct Case {
    const char* name;
    const char* body;
    const char* style;
    RunProps want;
    // Defaults to no level, for the cases that test run properties only.
    std::optional<std::uint8_t> outline = std::nullopt;
  };
  auto props = [](auto fill) {
    RunProps p;
    fill(p);
    return p;
  };
  const std::string base = R"(<w:style w:styleId="P"><w:rPr><w:b/><w:color w:val="112233"/></w:rPr></w:style>)";
  // Later elements overwrite earlier ones except where a case shows otherwise: a size of "12pt",
  // or one above 32 bits, clears an earlier 24, while colour "auto" leaves an earlier FF0000.
  // Properties count only inside w:rPr (w:pPr for the outline level). The old properties inside
  // w:rPrChange and w:pPrChange are skipped, so "S" keeps bold, size 20 and outline level 1, not
  // 4.
  const Case cases[] = {
      {"own off beats parent on", R"(<w:style w:styleId="P"><w:rPr><w:b/></w:rPr></w:style>
        <w:style w:styleId="C"><w:basedOn w:val="P"/><w:rPr><w:b w:val="0"/></w:rPr></w:style>)",
       "C", props([](RunProps& p) { p.bold = false; })},
      {"inherits on", R"(<w:style w:styleId="P"><w:rPr><w:b/></w:rPr></w:style>
        <w:style w:styleId="C"><w:basedOn w:val="P"/></w:style>)",
       "C", props([](RunProps& p) { p.bold = true; })},
      {"on/off words", R"(<w:style w:styleId="S"><w:rPr><w:b w:val="false"/><w:i w:val="off"/><w:strike w:val="none"/></w:rPr></w:style>)",
       "S", props([](RunProps& p) { p.bold = false; p.italic = true; p.strikethrough = true; })},
      {"start-end tag is no property", R"(<w:style w:styleId="S"><w:rPr><w:b></w:b></w:rPr></w:style>)", "S", {}},
      {"auto keeps colour", R"(<w:style w:styleId="S"><w:rPr><w:color w:val="FF0000"/><w:color w:val="auto"/></w:rPr></w:style>)",
       "S", props([](RunProps& p) { p.color = "FF0000"; })},
      {"size with plus", R"(<w:style w:styleId="S"><w:rPr><w:sz w:val="+28"/></w:rPr></w:style>)", "S",
       props([](RunProps& p) { p.size = 28; })},
      {"unreadable size clears", R"(<w:style w:styleId="S"><w:rPr><w:sz w:val="24"/><w:sz w:val="12pt"/></w:rPr></w:style>)",
       "S", {}},
      {"size above 32 bits clears", R"(<w:style w:styleId="S"><w:rPr><w:sz w:val="24"/><w:sz w:val="4294967296"/></w:rPr></w:style>)",
       "S", {}},
      {"underline none, fonts, first ascii",
       R"(<w:style w:styleId="S"><w:rPr><w:u w:val="single"/><w:u w:val="none"/><w:u/><w:rFonts w:hAnsi="X" w:ascii="Courier New" w:ascii="Y"/></w:rPr></w:style>)",
       "S", props([](RunProps& p) { p.underline = false; p.font = "Courier New"; })},
      {"table style conditional block", R"(<w:style w:type="table" w:styleId="T"><w:tblStylePr w:type="firstRow"><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>)",
       "T", props([](RunProps& p) { p.bold = true; })},
      {"run properties outside w:rPr are not read", R"(<w:style w:styleId="S"><w:b/><w:pPr><w:i/></w:pPr></w:style>)", "S", {}},
      {"old formatting of a tracked change is ignored",
       R"(<w:style w:styleId="S"><w:rPr><w:b/><w:rPrChange w:id="1"><w:rPr><w:b w:val="0"/><w:i/></w:rPr></w:rPrChange><w:sz w:val="20"/></w:rPr>
          <w:pPr><w:outlineLvl w:val="1"/><w:pPrChange w:id="2"><w:pPr><w:outlineLvl w:val="4"/></w:pPr></w:pPrChange></w:pPr></w:style>)",
       "S", props([](RunProps& p) { p.bold = true; p.size = 20; }), 1},
      {"outline level in w:pPr", R"(<w:style w:styleId="H"><w:pPr><w:outlineLvl w:val="+2"/></w:pPr></w:style>)", "H", {}, 2},
      {"outline level outside w:pPr", R"(<w:style w:styleId="H"><w:outlineLvl w:val="2"/></w:style>)", "H", {}},
      {"unreadable outline level clears", R"(<w:style w:styleId="H"><w:pPr><w:outlineLvl w:val="1"/><w:outlineLvl w:val="256"/></w:pPr></w:style>)",
       "H", {}},
      {"entity references stay as written", R"(<w:style w:styleId="S"><w:rPr><w:rFonts w:ascii="A&amp;B"/></w:rPr></w:style>)", "S",
       props([](RunProps& p) { p.font = "A&amp;B"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleMap map = read_styles(c.body);
    auto r = map.get_resolved(c.style);
    ASSERT_TRUE(r);
    // Each body is parsed on its own, and both the merged run properties and the outline level are
    // compared.
    EXPECT_EQ(r->run_props, c.want);
    EXPECT_EQ(r->outline_level, c.outline);
  }
}

TEST(StylesPart, IdsNamesAndReplacement) {
  // Run defaults in w:docDefaults are not merged into a style. A style without w:styleId is stored
  // under the empty id, the later one replacing the earlier. A repeated id keeps the later
  // definition, and "Empty" is not stored: three entries in all.
  StyleMap map = read_styles(R"(
    <w:docDefaults><w:rPrDefault><w:rPr><w:b/></w:rPr></w:rPrDefault></w:docDefaults>
    <w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/></w:style>
    <w:style><w:name w:val="first"/></w:style>
    <w:style><w:name w:val="second"/></w:style>
    <w:style w:styleId="Empty"/>
    <w:style w:styleId="Dup"><w:name w:val="one"/></w:style>
    <w:style w:styleId="Dup"><w:name w:val="two"/></w:style>)");
  EXPECT_EQ(map.styles.size(), 3u);
  ASSERT_TRUE(map.find("Heading1"));
  EXPECT_EQ(map.find("Heading1")->name, "heading 1");
  EXPECT_EQ(map.find("Heading1")->based_on, "Normal");
  EXPECT_EQ(map.find("Heading1")->run_props, RunProps{});
  ASSERT_TRUE(map.find(""));
  EXPECT_EQ(map.find("")->name, "second");
  EXPECT_EQ(map.find("Dup")->name, "two");
  EXPECT_FALSE(map.find("Empty"));
}

TEST(StylesPart, SyntaxErrorFails) {
  // The first input closes the root while w:style is still open; the second stops inside an
  // attribute value. Either gives an error of kind XmlParse instead of a partial map.
  const char* broken[] = {
      R"(<w:styles><w:style w:styleId="A"></w:styles>)",
      R"(<w:styles><w:style w:styleId="A"><w:rPr><w:b/></w:rPr></w:style>)"
      R"(<w:style w:styleId="B)",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    auto map = parse_styles_xml(text);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().kind(), Error::Kind::XmlParse);
  }
}

}  // namespace
}  // namespace quarn::docx
