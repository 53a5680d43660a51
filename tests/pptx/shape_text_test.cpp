// Shape text of one slide: paragraphs, headings, emphasis, links, breaks, placeholders and bullets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pptx/deck.h"
#include "pptx/parser.h"

namespace quarn::pptx {
namespace {

using model::HeadingLevel;
using testing::para;
using testing::shape;
using testing::slide;

// Parses one slide tree with "7" as the slide number, which the slidenum case shows in place of
// the field's stored "3"; targets resolve relationship ids for links and bullet pictures, and
// bullets holds the inherited bullets by placeholder.
std::vector<model::Paragraph> read(const std::string& tree, const Targets& targets = {},
                                   const InheritedBullets& bullets = {}) {
  auto r = PptxParser::parse_text_content_excluding_tables_with_rels(slide(tree), targets, bullets, "7");
  EXPECT_TRUE(r) << r.error().message();
  return r ? *r : std::vector<model::Paragraph>{};
}

// Paragraph texts, each prefixed with "#" per heading level and with "|" between runs.
std::vector<std::string> texts(const std::vector<model::Paragraph>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) {
    std::string s(static_cast<std::size_t>(p.heading), '#');
    for (std::size_t i = 0; i < p.runs.size(); ++i) {
      if (i) s += '|';
      s += p.runs[i].text;
      if (p.runs[i].line_break) s += "<br>";
    }
    out.push_back(s);
  }
  return out;
}

TEST(ShapeText, ParagraphsInDocumentOrder) {
  const std::string table =
      "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>cell</a:t></a:r></a:p>"
      "</a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  struct Case {
    const char* name;
    std::string tree;
    std::vector<std::string> expected;
  };
  // Title and ctrTitle give level-1 headings and subTitle level 2, one heading per paragraph; body
  // and idx-only placeholders give plain paragraphs. Group members keep their order, and table
  // text is left out here. A paragraph whose runs are all empty is dropped, while a run of one
  // space is kept. Character and numeric references are decoded, CR LF becomes LF and an unknown
  // entity stays as written. In alternate content the fallback is read only when the choice gives
  // no text.
  const Case cases[] = {
      {"title and body", shape(para("T"), R"( type="title")") + shape(para("one") + para("two"), R"( idx="1")"),
       {"#T", "one", "two"}},
      {"centre title, subtitle, multi-paragraph title",
       shape(para("C"), R"( type="ctrTitle")") + shape(para("S"), R"( type="subTitle")") +
           shape(para("a") + para("b"), R"( type="title")") + shape(para("B"), R"( type="body")"),
       {"#C", "##S", "#a", "#b", "B"}},
      {"group of two shapes", "<p:grpSp>" + shape(para("x")) + shape(para("y")) + "</p:grpSp>", {"x", "y"}},
      {"table text is left out", shape(para("before")) + table + shape(para("after")), {"before", "after"}},
      {"empty runs and paragraphs dropped",
       shape("<a:p><a:r><a:t></a:t></a:r></a:p><a:p><a:r><a:t> </a:t></a:r><a:r><a:t/></a:r></a:p>"), {" "}},
      {"slide-number field shows the slide's number",
       shape(R"(<a:p><a:fld id="{1}" type="slidenum"><a:t>3</a:t></a:fld></a:p>)"), {"7"}},
      {"references and line ends",
       shape("<a:p><a:r><a:t>a &amp; b &#x41;\r\nc &unknown;</a:t></a:r></a:p>"), {"a & b A\nc &unknown;"}},
      {"line break ends the run before it",
       shape("<a:p><a:r><a:t>Hello</a:t></a:r><a:br/><a:r><a:t>World</a:t></a:r></a:p>"), {"Hello<br>|World"}},
      {"leading line break is dropped", shape("<a:p><a:br/><a:r><a:t>x</a:t></a:r></a:p>"), {"x"}},
      {"alternative read once when its choice gives text",
       "<mc:AlternateContent xmlns:mc=\"m\"><mc:Choice Requires=\"x\">" + shape(para("new")) +
           "</mc:Choice><mc:Fallback>" + shape(para("old")) + "</mc:Fallback></mc:AlternateContent>",
       {"new"}},
      {"fallback read when the choice gives nothing",
       "<mc:AlternateContent xmlns:mc=\"m\"><mc:Choice Requires=\"x\"><p:sp/></mc:Choice><mc:Fallback>" +
           shape(para("old")) + "</mc:Fallback></mc:AlternateContent>",
       {"old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(read(c.tree)), c.expected);
  }
}

TEST(ShapeText, RunEmphasisAndLinks) {
  struct Case {
    const char* rpr;
    bool bold, italic, underline, strike;
  };
  // Flags accept "1", "true" and "on"; "0", "false", "none" and "noStrike" clear them, and absent
  // attributes leave them off. u="0" still counts as underlined, since among these values only
  // "none" clears underline; sngStrike and dblStrike both set strikethrough.
  const Case cases[] = {
      {R"(b="1" i="false" u="sng" strike="sngStrike")", true, false, true, true},
      {R"(b="true" i="on" u="0" strike="dblStrike")", true, true, true, true},
      {R"(b="0" i="0" u="none" strike="noStrike")", false, false, false, false},
      {R"(b="false" strike="false")", false, false, false, false},
      {R"(lang="en-US")", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rpr);
    auto ps = read(shape(std::string("<a:p><a:r><a:rPr ") + c.rpr + "/><a:t>x</a:t></a:r></a:p>"));
    ASSERT_EQ(ps.size(), 1u);
    const model::TextStyle& s = ps[0].runs[0].style;
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.italic, c.italic);
    EXPECT_EQ(s.underline, c.underline);
    EXPECT_EQ(s.strikethrough, c.strike);
  }

  // Link targets come from the slide's relationships: an external URL and a relative slide path
  // are both kept as written, without resolving the path.
  const Targets targets{{"rId3", "https://example.com/a"}, {"rId4", "../slides/slide2.xml"}};
  auto ps = read(shape(R"(<a:p><a:r><a:rPr><a:hlinkClick r:id="rId3"/></a:rPr><a:t>site</a:t></a:r>)"
                       R"(<a:r><a:rPr><a:hlinkClick r:id="rId4"/></a:rPr><a:t>next</a:t></a:r>)"
                       R"(<a:r><a:rPr><a:hlinkClick r:id="rId9"/></a:rPr><a:t>none</a:t></a:r></a:p>)"),
                 targets);
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].runs.size(), 3u);
  EXPECT_EQ(ps[0].runs[0].hyperlink, "https://example.com/a");
  EXPECT_EQ(ps[0].runs[1].hyperlink, "../slides/slide2.xml");
  // An id missing from targets gives a run without a link, but the run itself is kept, so there
  // are still three.
  EXPECT_FALSE(ps[0].runs[2].hyperlink.has_value());
}

// A placeholder with no text, or only empty runs, adds no paragraph; nothing is filled in for it,
// even for a title.
TEST(ShapeText, EmptyPlaceholdersStayEmpty) {
  struct Case {
    const char* name;
    std::string tree;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"empty title placeholder", shape("", R"( type="title")") + shape(para("x")), {"x"}},
      {"own text", shape(para("Mine"), R"( type="title")"), {"#Mine"}},
      {"empty runs", shape("<a:p><a:r><a:t></a:t></a:r></a:p>", R"( type="title")"), {}},
      {"empty body by index", shape("", R"( type="body" idx="1")"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(read(c.tree)), c.expected);
  }
}

// Without a type, or with an empty one, the key is "idx:" plus the index, with "0" when the index
// is missing too; a non-empty type is the whole key and the index is ignored.
TEST(ShapeText, PlaceholderKeys) {
  EXPECT_EQ(parser::placeholder_key(std::nullopt, "1"), "idx:1");
  EXPECT_EQ(parser::placeholder_key(std::nullopt, std::nullopt), "idx:0");
  EXPECT_EQ(parser::placeholder_key("", "2"), "idx:2");
  EXPECT_EQ(parser::placeholder_key("body", "2"), "body");
}

TEST(ShapeText, Levels) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> level;
  };
  // Names lvl1pPr to lvl9pPr map to levels 0 to 8 and a leading zero is accepted, so lvl03pPr is
  // level 2; 0, 10, a missing number, a sign or another name such as defPPr give no level.
  const Case names[] = {{"lvl1pPr", 0}, {"lvl9pPr", 8}, {"lvl03pPr", 2}, {"lvl0pPr", std::nullopt},
                        {"lvl10pPr", std::nullopt}, {"lvlpPr", std::nullopt}, {"lvl-1pPr", std::nullopt},
                        {"defPPr", std::nullopt}};
  for (const Case& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parser::list_style_level(c.name), c.level);
  }
  struct Attr {
    const char* tag;
    std::uint8_t level;
  };
  // The lvl attribute accepts a plus sign and leading zeros, so "+007" gives 7; a negative value,
  // 256, which does not fit in uint8, an empty value or no attribute all give level 0.
  const Attr attrs[] = {{R"(<a:pPr lvl="2"/>)", 2}, {R"(<a:pPr lvl="+007"/>)", 7}, {R"(<a:pPr lvl="-1"/>)", 0},
                        {R"(<a:pPr lvl="256"/>)", 0}, {R"(<a:pPr lvl=""/>)", 0},     {R"(<a:pPr/>)", 0}};
  for (const Attr& a : attrs) {
    SCOPED_TRACE(a.tag);
    // The first event of the reader is the element itself, which paragraph_level reads its
    // attributes from.
    decode::XmlReader reader(a.tag);
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    EXPECT_EQ(parser::paragraph_level(*ev), a.level);
  }
}

TEST(ShapeText, PictureBullets) {
  // Inherited bullets are keyed by placeholder index and by type: index "1" pictures level 0 only,
  // while type "body" pictures levels 0 and 1; markers are reported by file name, so
  // ppt/media/idx0.png shows as idx0.png.
  const Targets targets{{"rId7", "../media/image7.png"}, {"rId8", "../media/image8.png"}};
  InheritedBullets inherited;
  LevelMap by_idx;
  by_idx.put(0, Bullet::picture("ppt/media/idx0.png"));
  inherited.by_idx.emplace("1", by_idx);
  LevelMap by_type;
  by_type.put(0, Bullet::picture("ppt/media/type0.png"));
  by_type.put(1, Bullet::picture("ppt/media/type1.png"));
  inherited.by_type.emplace("body", by_type);

  const std::string own_blip = R"(<a:buBlip><a:blip r:embed="rId7"/></a:buBlip>)";
  // This list style pictures level 2 through lvl3pPr and turns bullets off at level 0 through
  // lvl1pPr.
  const std::string list_style =
      R"(<a:lstStyle><a:lvl3pPr><a:buBlip><a:blip r:embed="rId8"/></a:buBlip></a:lvl3pPr><a:lvl1pPr><a:buNone/></a:lvl1pPr></a:lstStyle>)";
  auto body_shape = [&](const std::string& ppr, const std::string& ph, const std::string& lst = "") {
    return "<p:sp><p:nvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:txBody>" + lst + "<a:p>" + ppr +
           "<a:r><a:t>x</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  struct Case {
    const char* name;
    std::string tree;
    const char* marker;  // null: no list item; empty: a bullet item without picture
    std::uint8_t level;
  };
  // The cases trace the cascade: a bullet in the paragraph's own properties wins over the shape's
  // list style, which wins over inherited bullets. In "falls through" the list style has nothing
  // for level 0, so placeholder idx 1 supplies idx0.png. In "index entry decides alone" the index
  // entry exists but lacks level 1, and type1.png from the type entry is not consulted, giving no
  // list. With idx 5 there is no index entry, so type "body" supplies type1.png.
  const Case cases[] = {
      {"own picture bullet", body_shape("<a:pPr lvl=\"1\">" + own_blip + "</a:pPr>", ""), "image7.png", 1},
      {"own picture beats list-style none", body_shape("<a:pPr>" + own_blip + "</a:pPr>", "", list_style),
       "image7.png", 0},
      {"character bullet beats inherited",
       body_shape(R"(<a:pPr><a:buChar char="-"/></a:pPr>)", R"(<p:ph type="body" idx="1"/>)"), "", 0},
      {"list style level 2", body_shape(R"(<a:pPr lvl="2"/>)", "", list_style), "image8.png", 2},
      {"list style level 1 falls through to the index",
       body_shape(R"(<a:pPr lvl="0"/>)", R"(<p:ph idx="1"/>)", "<a:lstStyle><a:lvl2pPr><a:buNone/></a:lvl2pPr></a:lstStyle>"),
       "idx0.png", 0},
      {"index entry decides alone",
       body_shape(R"(<a:pPr lvl="1"/>)", R"(<p:ph type="body" idx="1"/>)"), nullptr, 1},
      {"type entry", body_shape(R"(<a:pPr lvl="1"/>)", R"(<p:ph type="body" idx="5"/>)"), "type1.png", 1},
      {"no placeholder", body_shape("", ""), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ps = read(c.tree, targets, inherited);
    ASSERT_EQ(ps.size(), 1u);
    if (c.marker == nullptr) {
      EXPECT_FALSE(ps[0].list_info.has_value());
      continue;
    }
    ASSERT_TRUE(ps[0].list_info.has_value());
    EXPECT_EQ(ps[0].list_info->list_type, model::ListType::Bullet);
    EXPECT_EQ(ps[0].list_info->level, c.level);
    // A character bullet gives a Bullet list item whose marker_image stays empty.
    if (*c.marker != '\0')
      EXPECT_EQ(ps[0].list_info->marker_image, c.marker);
    else
      EXPECT_FALSE(ps[0].list_info->marker_image);
  }
}

// Each paragraph as "text" or "text@level:b" for a bullet, "text@level:N" for number N.
std::string list_items(const std::vector<model::Paragraph>& ps) {
  // For example "b@1:2" is text b at level 1 with number 2; bullets print "b", and paragraphs
  // outside a list print only their text.
  std::string out;
  for (const auto& p : ps) {
    if (!out.empty()) out += ' ';
    out += p.plain_text();
    if (!p.list_info) continue;
    out += '@' + std::to_string(p.list_info->level) + ':';
    if (p.list_info->list_type == model::ListType::Numbered)
      out += std::to_string(p.list_info->number.value_or(0));
    else
      out += 'b';
  }
  return out;
}

TEST(ShapeText, ListsThroughTheCascade) {
  // The master's body style bullets level 0 and numbers level 1; its style for other text bullets
  // level 0 of shapes that are no placeholders; the title style has none.
  InheritedBullets inherited;
  // Index "1" and type "body" share this map; level 2 is set to no bullet, so paragraph d below
  // leaves the list without restarting the level-1 count.
  LevelMap body;
  body.put(0, Bullet{Bullet::Kind::Character, "\xE2\x80\xA2", 1});
  // The scheme name is kept as given; list_items prints the integer number, so the letters of
  // alphaLcParenR never appear in the expected strings.
  body.put(1, Bullet{Bullet::Kind::AutoNumber, "alphaLcParenR", 1});
  body.put(2, Bullet::none());
  inherited.by_type.emplace("body", body);
  inherited.by_idx.emplace("1", body);
  // An empty map for type "title" means a title paragraph gets no list, which "title has no list"
  // checks.
  inherited.by_type.emplace("title", LevelMap{});
  // The other style applies to shapes without a placeholder and bullets level 0 only, so a level-1
  // paragraph in such a shape stays plain.
  inherited.other.put(0, Bullet{Bullet::Kind::Character, "-", 1});

  auto p = [](const std::string& text, const std::string& ppr = "") {
    return "<a:p>" + ppr + "<a:r><a:t>" + text + "</a:t></a:r></a:p>";
  };
  auto lvl = [](int n, const std::string& inner = "") {
    return "<a:pPr lvl=\"" + std::to_string(n) + "\">" + inner + "</a:pPr>";
  };
  const std::string arabic = R"(<a:buAutoNum type="arabicPeriod"/>)";
  struct Case {
    const char* name;
    std::string tree;
    const char* expected;
  };
  // Counts continue per level across deeper items: in "own numbers" x at level 1 takes the body
  // style's number 1, and b at level 0 goes on from a's start of 4 to 5. An empty paragraph is
  // dropped from the output but still uses number 2. A bullet at the same level restarts the
  // count, and so does a new shape. Properties inside a field leave the paragraph at level 1, and
  // level 12 is clamped to 8, the deepest.
  const Case cases[] = {
      {"inherited bullet and numbers, nested",
       shape(p("a") + p("b", lvl(1)) + p("c", lvl(1)) + p("d", lvl(2)) + p("e", lvl(1)), R"( type="body" idx="1")"),
       "a@0:b b@1:1 c@1:2 d e@1:3"},
      {"title has no list", shape(p("T"), R"( type="title")"), "T"},
      {"own numbers with a start, a deeper item between",
       shape(p("a", lvl(0, R"(<a:buAutoNum type="romanUcPeriod" startAt="4"/>)")) + p("x", lvl(1)) +
                 p("b", lvl(0, R"(<a:buAutoNum type="romanUcPeriod" startAt="4"/>)")),
             R"( type="body")"),
       "a@0:4 x@1:1 b@0:5"},
      {"own none ends the inherited bullet", shape(p("a", "<a:pPr><a:buNone/></a:pPr>"), R"( type="body")"), "a"},
      {"character bullet without its character", shape(p("a", "<a:pPr><a:buChar/></a:pPr>"), R"( type="body")"),
       "a"},
      {"shape list style over the inherited one",
       R"(<p:sp><p:nvSpPr><p:nvPr><p:ph type="body"/></p:nvPr></p:nvSpPr><p:txBody><a:lstStyle><a:lvl1pPr>)" +
           arabic + "</a:lvl1pPr></a:lstStyle>" + p("a") + "</p:txBody></p:sp>",
       "a@0:1"},
      {"an empty paragraph takes a number", shape(p("a", lvl(0, arabic)) + "<a:p>" + lvl(0, arabic) + "</a:p>" +
                                                      p("b", lvl(0, arabic))),
       "a@0:1 b@0:3"},
      {"a bullet between ends the numbers",
       shape(p("a", lvl(0, arabic)) + p("x", lvl(0, R"(<a:buChar char="o"/>)")) + p("b", lvl(0, arabic))),
       "a@0:1 x@0:b b@0:1"},
      {"a field's own properties leave its paragraph's level",
       shape("<a:p>" + lvl(1) + R"(<a:r><a:t>on </a:t></a:r><a:fld type="datetime1"><a:rPr/><a:pPr/><a:t>5/6</a:t></a:fld></a:p>)",
             R"( type="body" idx="1")"),
       "on 5/6@1:1"},
      {"numbers start again in each shape", shape(p("a", lvl(0, arabic))) + shape(p("b", lvl(0, arabic))),
       "a@0:1 b@0:1"},
      {"no placeholder takes the style for other text", shape(p("a") + p("b", lvl(1))), "a@0:b b"},
      {"levels past the deepest take the deepest", shape(p("a", lvl(12, arabic))), "a@8:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list_items(read(c.tree, {}, inherited)), c.expected);
  }
}

// The unclosed p:sp makes the slide ill-formed, and the result is an XmlParse error rather than an
// empty list.
TEST(ShapeText, MalformedSlideFails) {
  auto r = PptxParser::parse_text_content_excluding_tables_with_rels("<p:sld><p:sp></p:sld>", {}, {}, "1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), Error::Kind::XmlParse);
}

TEST(ShapeText, SpendsEachParagraphAndRunButNotTheirText) {
  // Shape text and notes spend the same: one paragraph of two runs, whatever their length. Each list
  // counts the heap block it holds: the runs' block of one run moved to one of two, which is what is
  // left, and the paragraphs' block of one.
  const std::string tree = shape("<a:p><a:r><a:t>a</a:t></a:r><a:r><a:t>" + std::string(10000, 'b') + "</a:t></a:r></a:p>");
  // Only the array blocks count: one paragraph and two runs, so the 10000-character run adds
  // nothing beyond its TextRun slot.
  const std::size_t cost = model::array_bytes<model::Paragraph>(1) + model::array_bytes<model::TextRun>(2);
  model::StructureBudget budget(0);
  // Both reads share this budget and it accumulates, so after the notes read it holds exactly
  // twice the cost.
  ASSERT_TRUE(PptxParser::parse_text_content_excluding_tables_with_rels(slide(tree), {}, {}, "1", budget));
  EXPECT_EQ(budget.spent(), cost);
  ASSERT_TRUE(PptxParser::parse_notes_with_rels(slide(tree), {}, "1", budget));
  EXPECT_EQ(budget.spent(), 2 * cost);

  // A budget short of one run fails the read with InvalidData.
  for (const bool notes : {false, true}) {
    SCOPED_TRACE(notes ? "notes" : "shape text");
    model::StructureBudget nearly_spent(0);
    // Spending the limit less cost plus one leaves cost minus one, so the read cannot spend all it
    // needs.
    ASSERT_TRUE(nearly_spent.spend(nearly_spent.limit() - cost + 1));
    auto r = notes ? PptxParser::parse_notes_with_rels(slide(tree), {}, "1", nearly_spent)
                   : PptxParser::parse_text_content_excluding_tables_with_rels(slide(tree), {}, {}, "1", nearly_spent);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), Error::Kind::InvalidData);
  }
}

}  // namespace
}  // namespace quarn::pptx
