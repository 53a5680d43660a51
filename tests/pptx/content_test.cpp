// Slide blocks: order by kind, tables with spans and merges, chart tables and pictures.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "pptx/deck.h"
#include "pptx/parser.h"

namespace quarn::pptx {
namespace {

using testing::para;
using testing::Rel;
using testing::shape;
using testing::slide;

// Wraps rows in a graphic frame holding a table with an empty grid.
std::string table(const std::string& rows) {
  return "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblGrid/>" + rows +
         "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}
// Builds a table cell with one paragraph, or an empty paragraph when text is empty. attrs is
// pasted right after the tag name, so it must start with a space.
std::string tc(const std::string& text, const std::string& attrs = "") {
  std::string body = text.empty() ? "<a:p/>" : para(text);
  return "<a:tc" + attrs + "><a:txBody><a:bodyPr/>" + body + "</a:txBody><a:tcPr/></a:tc>";
}
std::string tr(const std::string& cells) { return "<a:tr h=\"1\">" + cells + "</a:tr>"; }

// The slide's blocks, read with `rels` as its relationships from a package holding `parts`.
Result<std::vector<model::Block>> blocks(const std::string& tree, const std::vector<Rel>& rels = {},
                                         const testing::Parts& parts = {}) {
  // Builds a package without slides, plus any extra parts, and writes slide 1's relationships from
  // rels.
  testing::Parts all = testing::deck_parts({}, parts);
  all["ppt/slides/_rels/slide1.xml.rels"] = testing::rels(rels);
  auto parser = PptxParser::from_container(testing::package(all));
  // EXPECT is used instead of ASSERT, since gtest's fatal assertions only work in functions that
  // return void.
  EXPECT_TRUE(parser) << parser.error().message();
  // The relationships are read back through the container, then passed in with the slide XML as
  // slide 1's content.
  auto slide_rels = parser->container().read_relationships_for_part("ppt/slides/slide1.xml");
  EXPECT_TRUE(slide_rels);
  return parser->parse_slide_content_with_rels(slide(tree), *slide_rels, "ppt/slides/slide1.xml", {}, "1");
}

// Encodes a table row by row: "H:" for a header row, then each cell's text, "[cN]" or "[rN]" when
// a span is not 1, and ";" after each cell. A header cell spanning two rows, next to a cell b,
// gives "H:a[r2];b;".
std::vector<std::string> cell_texts(const model::Table& t) {
  std::vector<std::string> out;
  for (const auto& row : t.rows) {
    std::string line = row.is_header ? "H:" : "";
    for (const auto& cell : row.cells) {
      line += cell.plain_text();
      if (cell.col_span != 1) line += "[c" + std::to_string(cell.col_span) + "]";
      if (cell.row_span != 1) line += "[r" + std::to_string(cell.row_span) + "]";
      line += ";";
    }
    out.push_back(line);
  }
  return out;
}

TEST(SlideContent, BlocksComeByKind) {
  // A picture with alt text and an extent, listed first in the tree.
  const std::string pic =
      R"(<p:pic><p:nvPicPr><p:cNvPr id="4" name="p" descr="A cat"/></p:nvPicPr><p:blipFill><a:blip r:embed="rId2"/></p:blipFill>)"
      R"(<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="9144000" cy="6858000"/></a:xfrm></p:spPr></p:pic>)";
  auto r = blocks(pic + shape(para("one")) + table(tr(tc("a") + tc("b"))) + shape(para("two")),
                  {{"rId2", "image", "../media/image1.png"}});
  ASSERT_TRUE(r) << r.error().message();
  // The tree order is picture, paragraph, table, paragraph. The blocks come out as both
  // paragraphs, then the table, then the image.
  ASSERT_EQ(r->size(), 4u);
  EXPECT_EQ(std::get<model::Paragraph>((*r)[0]).plain_text(), "one");
  EXPECT_EQ(std::get<model::Paragraph>((*r)[1]).plain_text(), "two");
  // The table's only row is marked as header.
  EXPECT_EQ(cell_texts(std::get<model::Table>((*r)[2])), std::vector<std::string>{"H:a;b;"});
  const auto& image = std::get<model::Image>((*r)[3]);
  // The resource id is the media file name from the relationship target.
  EXPECT_EQ(image.resource_id, "image1.png");
  EXPECT_EQ(image.alt_text, "A cat");
  EXPECT_EQ(image.width, 9144000u);
  EXPECT_EQ(image.height, 6858000u);
}

TEST(SlideContent, Tables) {
  struct Case {
    const char* name;
    std::string rows;
    std::vector<std::string> expected;
  };
  // When the blank first row is dropped, the next row becomes the header. A cell with vMerge is
  // left out, yet its row stays as one empty cell, while a row of only empty cells and hMerge
  // continuations is dropped. gridSpan values of 0, -2 or "two" fall back to a span of 1, and the
  // hMerge continuations after a gridSpan="3" cell are not emitted.
  const Case cases[] = {
      {"empty first row is dropped", tr(tc("") + tc("")) + tr(tc("a") + tc("b")) + tr(tc("c") + tc("d")),
       {"H:a;b;", "c;d;"}},
      {"row span with vertical continuation",
       tr(tc("a", R"( rowSpan="2")") + tc("b")) + tr(tc("", R"( vMerge="1")") + tc("")) + tr(tc("c") + tc("d")),
       {"H:a[r2];b;", ";", "c;d;"}},
      {"grid spans and horizontal continuations",
       tr(tc("a", R"( gridSpan="3")") + tc("", R"( hMerge="true")") + tc("", R"( hMerge="1")")) +
           tr(tc("x", R"( gridSpan="1")") + tc("y", R"( gridSpan="0")") + tc("z", R"( gridSpan="-2")")) +
           tr(tc("w", R"( gridSpan="two")") + tc("", R"( hMerge="1")")),
       {"H:a[c3];", "x;y;z;", "w;"}},
      {"row of empty cells and horizontal continuations is dropped",
       tr(tc("a")) + tr(tc("") + tc("", R"( hMerge="1")")), {"H:a;"}},
      {"empty cell element", tr("<a:tc/>" + tc("a")), {"H:;a;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case holds one table and nothing else, so exactly one block is expected.
    auto r = blocks(table(c.rows));
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(cell_texts(std::get<model::Table>((*r)[0])), c.expected);
  }
}

TEST(SlideContent, CellRunsPicturesAndBullets) {
  // One cell with three paragraphs: a bold run with a hyperlink, a level 1 paragraph with a
  // picture bullet, and a paragraph with a character bullet. The cell properties add a picture
  // fill.
  const std::string cell =
      R"(<a:tc><a:txBody><a:p><a:r><a:rPr b="1" u="sng"><a:hlinkClick r:id="rId5"/></a:rPr><a:t>bold</a:t></a:r></a:p>)"
      R"(<a:p><a:pPr lvl="1"><a:buBlip><a:blip r:embed="rId2"/></a:buBlip></a:pPr><a:r><a:t>pic</a:t></a:r></a:p>)"
      R"(<a:p><a:pPr><a:buChar char="*"/></a:pPr><a:r><a:t>char</a:t></a:r></a:p></a:txBody>)"
      R"(<a:tcPr><a:blipFill><a:blip r:embed="rId3"/></a:blipFill></a:tcPr></a:tc>)";
  auto r = blocks(table(tr(cell)), {{"rId2", "image", "../media/bullet.png"},
                                    {"rId3", "image", "../media/fill.jpeg"},
                                    {"rId5", "hyperlink", "https://example.com", true}});
  ASSERT_TRUE(r) << r.error().message();
  const model::Cell& c = std::get<model::Table>((*r)[0]).rows[0].cells[0];
  ASSERT_EQ(c.content.size(), 3u);
  const model::TextRun& run = c.content[0].runs[0];
  EXPECT_TRUE(run.style.bold);
  EXPECT_FALSE(run.style.underline);
  EXPECT_EQ(run.hyperlink, "https://example.com");
  // The picture bullet gives list info with the pPr level and the bullet's media name.
  ASSERT_TRUE(c.content[1].list_info.has_value());
  EXPECT_EQ(c.content[1].list_info->level, 1);
  EXPECT_EQ(c.content[1].list_info->marker_image, "bullet.png");
  // A character bullet in a cell gives no list info.
  EXPECT_FALSE(c.content[2].list_info.has_value());
  // The cell's picture fill is read as its background, by media name.
  EXPECT_EQ(c.background_image(), "fill.jpeg");
  EXPECT_FALSE(c.is_header);
}

TEST(SlideContent, Pictures) {
  // descr, embed and ext are pasted in as whole attribute or element text; the attribute ones
  // start with a space.
  auto pic = [](const std::string& descr, const std::string& embed, const std::string& ext) {
    return R"(<p:pic><p:nvPicPr><p:cNvPr id="4" name="p")" + descr + R"(/></p:nvPicPr><p:blipFill><a:blip)" + embed +
           R"(/></p:blipFill><p:spPr>)" + ext + "</p:spPr></p:pic>";
  };
  // A plain shape whose properties hold a picture fill counts as a picture, with its descr and
  // extent.
  const std::string filled_shape =
      R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="s" descr="filled"/></p:nvSpPr><p:spPr><a:xfrm><a:ext cx="10" cy="20"/></a:xfrm>)"
      R"(<a:blipFill><a:blip r:embed="rId2"/></a:blipFill></p:spPr></p:sp>)";
  // Here the picture fill sits in run properties, which gives no image.
  const std::string text_fill_shape =
      R"(<p:sp><p:spPr/><p:txBody><a:p><a:r><a:rPr><a:blipFill><a:blip r:embed="rId2"/></a:blipFill></a:rPr><a:t>t</a:t></a:r></a:p></p:txBody></p:sp>)";
  struct Case {
    const char* name;
    std::string tree;
    std::vector<std::string> expected;  // resource id, alt text, width x height
  };
  // A blank descr gives no alt text, and a missing extent leaves both sizes unset. An id with no
  // relationship, or r:link instead of r:embed, gives no image. A cx of 4294967296 does not fit in
  // 32 bits and is left unset, while "+5" reads as 5. Of the two branches of an AlternateContent,
  // only one picture is taken.
  const Case cases[] = {
      {"blank description, no extent", pic(R"( descr="   ")", R"( r:embed="rId2")", ""), {"image1.png||?x?"}},
      {"unknown id", pic("", R"( r:embed="rId9")", ""), {}},
      {"linked picture", pic("", R"( r:link="rId2")", ""), {}},
      {"oversized extent", pic("", R"( r:embed="rId2")", R"(<a:xfrm><a:ext cx="4294967296" cy="+5"/></a:xfrm>)"),
       {"image1.png||?x5"}},
      {"shape filled with a picture", filled_shape, {"image1.png|filled|10x20"}},
      {"picture fill in text is not a picture", text_fill_shape, {}},
      {"picture in a group", "<p:grpSp>" + pic("", R"( r:embed="rId2")", "") + "</p:grpSp>", {"image1.png||?x?"}},
      {"alternative read once",
       R"(<mc:AlternateContent xmlns:mc="m"><mc:Choice Requires="v">)" + pic("", R"( r:embed="rId2")", "") +
           "</mc:Choice><mc:Fallback>" + pic("", R"( r:embed="rId2")", "") + "</mc:Fallback></mc:AlternateContent>",
       {"image1.png||?x?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = blocks(c.tree, {{"rId2", "image", "../media/image1.png"}});
    ASSERT_TRUE(r) << r.error().message();
    std::vector<std::string> got;
    for (const model::Block& b : *r) {
      const auto* image = std::get_if<model::Image>(&b);
      if (!image) continue;
      // Prints an unset size as "?".
      auto n = [](const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : std::string("?"); };
      got.push_back(image->resource_id + "|" + image->alt_text.value_or("") + "|" + n(image->width) + "x" +
                    n(image->height));
    }
    EXPECT_EQ(got, c.expected);
  }
}

// Builds a chart with one bar series named Q and one category, North, valued 3. An empty title
// leaves out the title element.
std::string chart_xml(const std::string& title) {
  std::string t = title.empty() ? "" : "<c:title><c:tx><c:rich><a:p><a:r><a:t>" + title + "</a:t></a:r></a:p></c:rich></c:tx></c:title>";
  return R"(<c:chartSpace xmlns:c="c" xmlns:a="a"><c:chart>)" + t +
         R"(<c:plotArea><c:barChart><c:ser><c:tx><c:v>Q</c:v></c:tx><c:cat><c:strRef><c:strCache><c:pt idx="0"><c:v>North</c:v></c:pt>)"
         R"(</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:numCache><c:pt idx="0"><c:v>3</c:v></c:pt></c:numCache></c:numRef></c:val>)"
         R"(</c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>)";
}

TEST(SlideContent, ChartTables) {
  const std::string empty_chart = R"(<c:chartSpace xmlns:c="c"><c:chart><c:plotArea/></c:chart></c:chartSpace>)";
  struct Case {
    const char* name;
    std::vector<Rel> rels;
    std::vector<std::vector<std::string>> expected;
  };
  // All three targets (relative with "..", absolute from the package root, and plain "charts/...")
  // are expected to reach chart2.xml, giving three identical tables. The chart title goes into the
  // first header cell as "Category (Sales)", or just "Category" without a title; the series name
  // heads the value column.
  const Case cases[] = {
      {"titled chart, three ways to name it",
       {{"rId2", "chart", "../charts/chart2.xml"}, {"rId3", "chart", "/ppt/charts/chart2.xml"},
        {"rId4", "chart", "charts/chart2.xml"}},
       {{"H:Category (Sales);Q;", "North;3;"}, {"H:Category (Sales);Q;", "North;3;"}, {"H:Category (Sales);Q;", "North;3;"}}},
      {"untitled chart", {{"rId2", "chart", "../charts/chart3.xml"}}, {{"H:Category;Q;", "North;3;"}}},
      {"chart without series", {{"rId2", "chart", "../charts/empty.xml"}}, {}},
      {"missing chart part gives no table", {{"rId2", "chart", "../charts/none.xml"}}, {}},
      {"a link mentioning charts is not a chart", {{"rId2", "hyperlink", "https://example.com/chart", true}}, {}},
      {"malformed chart gives no table", {{"rId2", "chart", "../charts/bad.xml"}}, {}},
  };
  // These are the parts that chart targets may point to. none.xml is left out, so one relationship
  // leads nowhere.
  const testing::Parts parts{{"ppt/charts/chart2.xml", chart_xml("Sales")},
                             {"ppt/charts/chart3.xml", chart_xml("")},
                             {"ppt/charts/empty.xml", empty_chart},
                             {"ppt/charts/bad.xml", "<c:chartSpace><c:v>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tree holds only a one-cell table and no chart reference, so any chart tables come from
    // the slide's chart relationships and follow the table at index 0. A missing, empty or
    // malformed chart adds nothing, and the parse still succeeds.
    auto r = blocks(table(tr(tc("t"))), c.rels, parts);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_GE(r->size(), 1u);
    std::vector<std::vector<std::string>> charts;
    for (std::size_t i = 1; i < r->size(); ++i) charts.push_back(cell_texts(std::get<model::Table>((*r)[i])));
    EXPECT_EQ(charts, c.expected);
  }
}

TEST(SlideContent, HelpersReadTheirAttributes) {
  struct Case {
    const char* tag;
    std::uint32_t col, row;
    bool continuation, covered;
  };
  // read_table_cell_merge returns true for a continuation cell and sets the spans. "+3" reads as
  // 3, and 4294967296 overflows and keeps 1. vMerge="true" and hMerge="1" both mark a
  // continuation, but only vMerge covers vertically. hMerge="TRUE" in upper case is not a
  // continuation, and of two gridSpan attributes the last one, 5, is used.
  const Case cases[] = {
      {R"(<a:tc gridSpan="+3" rowSpan="2"/>)", 3, 2, false, false},
      {R"(<a:tc gridSpan="4294967296" rowSpan="1"/>)", 1, 1, false, false},
      {R"(<a:tc vMerge="true"/>)", 1, 1, true, true},
      {R"(<a:tc hMerge="1" vMerge="0"/>)", 1, 1, true, false},
      {R"(<a:tc hMerge="TRUE" gridSpan="2" gridSpan="5"/>)", 5, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    decode::XmlReader reader(c.tag);
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    model::Cell cell;
    EXPECT_EQ(parser::read_table_cell_merge(*ev, cell), c.continuation);
    EXPECT_EQ(cell.col_span, c.col);
    EXPECT_EQ(cell.row_span, c.row);
    EXPECT_EQ(parser::is_vertically_covered(*ev), c.covered);
  }
  // Entities in descr are decoded and surrounding spaces are kept; of two descr attributes, the
  // first is returned.
  decode::XmlReader reader(R"(<p:cNvPr descr="  a&amp;b&#10;c " descr="second"/>)");
  auto ev = reader.next();
  ASSERT_TRUE(ev);
  EXPECT_EQ(parser::picture_description(*ev), "  a&b\nc ");
  // media_name keeps what follows the last slash: the whole string when there is no slash, and
  // nothing when the slash is at the end.
  EXPECT_EQ(parser::media_name("ppt/media/x.png"), "x.png");
  EXPECT_EQ(parser::media_name("x.png"), "x.png");
  EXPECT_EQ(parser::media_name("ppt/media/"), "");
}

TEST(SlideContent, MalformedSlideFails) {
  // A stray closing tag after the shape makes the slide XML malformed, which is reported as
  // XmlParse.
  auto r = blocks(shape(para("x")) + "</p:bad>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), Error::Kind::XmlParse);
}

}  // namespace
}  // namespace quarn::pptx
