// The worksheet reader: locating sheet parts, the cell pass and its grid, merged ranges, hyperlinks,
// comments, the background picture and drawing pictures.
#include <gtest/gtest.h>

#include "xlsx/parser.h"
#include "xlsx_fixture.h"

namespace quarn::xlsx {
namespace {

using test_support::PackageParts;
using test_support::relationships_xml;
using test_support::sheet_part;
using test_support::xlsx_parts;

// The first section of a one-sheet workbook.
Result<model::Section> read_sheet(const std::string& body, const std::vector<test_support::SampleRel>& rels = {},
                                  const PackageParts& extra = {}, std::optional<std::string> strings = {}) {
  // Builds a package holding one sheet named "S" with the given body and sheet relationships, adds
  // the optional shared-strings text and the extra parts, and parses it end to end.
  auto doc = parse(xlsx_parts({{"S", body, rels}}, std::move(strings), std::nullopt, extra));
  // A parse failure is passed on with its error intact, so MalformedCellsFail can check the error
  // kind.
  if (!doc) return make_error(doc.error());
  // at(0) throws when the document has no sections, and gtest reports that as a failure instead of
  // reading past the end.
  return doc->sections.at(0);
}

// Reduces a sheet to the lines made by shape, so the Cells cases compare whole grids as vectors of
// strings. A parse error or a missing table becomes a single line that no case expects, and that
// line names the cause in the failure message.
std::vector<std::string> table_of(const std::string& body, const std::vector<test_support::SampleRel>& rels = {},
                                  const PackageParts& extra = {}) {
  auto section = read_sheet(body, rels, extra);
  if (!section) return {"error: " + section.error().message()};
  const model::Table* t = first_table(*section);
  // "no table" differs from the empty vector. An expected {}, as in the "no rows" case, therefore
  // means a table was built with zero rows, not that no table was built.
  if (t == nullptr) return {"no table"};
  return shape(*t);
}

// Columns come back zero-based and rows as written. AA is 1*26+1 = 27, less one gives 26. XFD is
// 24*676+6*26+4 = 16384, giving 16383.
TEST(Worksheet, ParseCellRef) {
  using Ref = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    const char* ref;
    Ref want;
  };
  // The cases pin down the leniency. "$" and lower case are accepted, letters may follow the
  // digits ("1A"), and row 0 is not rejected. A missing letter or digit part gives nullopt. A row
  // past 4294967295 fails, while 4294967295 itself is accepted.
  const Case cases[] = {
      {"A1", Ref({0, 1})},       {"$B$3", Ref({1, 3})}, {"AA10", Ref({26, 10})}, {"XFD1048576", Ref({16383, 1048576})},
      {"a1", Ref({0, 1})},       {"1A", Ref({0, 1})},   {"A0", Ref({0, 0})},     {"A", std::nullopt},
      {"12", std::nullopt},      {"A99999999999", std::nullopt},                  {"A4294967295", Ref({0, 4294967295u})},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(XlsxParser::parse_cell_ref(c.ref), c.want);
  }
}

TEST(Worksheet, Cells) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> want;
  };
  // In "a|||d", D1 is column 3, so two empty cells fill B and C, but no empty cells are inserted
  // up to ZZZZZZZ. Cells outside a row element are dropped, and an empty row adds no line. Inline
  // runs are joined without the rPh reading, and a formula cell shows its cached value. B3:A1 is
  // read as A1:B3, two columns wide and two table rows tall because row 2 never appears. The cells
  // it covers drop out of the lines.
  const Case cases[] = {
      {"no rows", "<sheetData/>", {}},
      {"gaps filled, header first row", R"(<sheetData><row r="1"><c r="A1" t="str"><v>a</v></c><c r="D1" t="str"><v>d</v></c></row></sheetData>)",
       {"a|||d"}},
      {"cell before any row, and after an empty row, not placed",
       R"(<sheetData><c r="A1" t="str"><v>lost</v></c><row r="1"><c r="A1" t="str"><v>x</v></c></row><row r="2"/><c r="A3" t="str"><v>lost</v></c></sheetData>)",
       {"x"}},
      {"inline string with runs, its phonetic reading left out",
       R"(<sheetData><row><c t="inlineStr"><is><r><t>Hel</t></r><r><t>lo</t></r><rPh><t>!</t></rPh></is></c><c><f>1+1</f><v>2</v></c></row></sheetData>)",
       {"Hello|2"}},
      {"references and line ends in values",
       R"(<sheetData><row r="1"><c r="A1" t="str"><v>a&amp;b&#13;&#10;c</v></c></row></sheetData>)",
       {"a&b\nc"}},
      {"merged range written bottom-up, single-cell merge ignored",
       R"(<sheetData><row r="1"><c r="A1" t="str"><v>m</v></c><c r="B1" t="str"><v>gone</v></c><c r="C1" t="str"><v>c</v></c></row>)"
       R"(<row r="3"><c r="B3" t="str"><v>gone</v></c><c r="C3" t="str"><v>z</v></c></row></sheetData>)"
       R"(<mergeCells><mergeCell ref="B3:A1"/><mergeCell ref="C1"/></mergeCells>)",
       {"m{2,2}|c", "z"}},
      {"another prefix for the SpreadsheetML namespace",
       R"(<x:sheetData xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:row r="1"><x:c r="A1" t="str"><x:v>a</x:v></x:c></x:row></x:sheetData>)",
       {"a"}},
      {"far column kept without filling",
       R"(<sheetData><row r="1"><c r="A1" t="str"><v>a</v></c><c r="ZZZZZZZ1" t="str"><v>far</v></c></row></sheetData>)",
       {"a|far"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table_of(c.body), c.want);
  }
}

// The relationship target is resolved under xl/ unless it starts with "/", which counts from the
// package root. "../sheet1.xml" would reach the root-level part added below. That part is not
// read, and the sheet's section comes out with no content blocks.
TEST(Worksheet, SheetTargets) {
  struct Case {
    const char* target;
    bool found;
  };
  const Case cases[] = {{"worksheets/sheet1.xml", true}, {"/xl/worksheets/sheet1.xml", true}, {"../sheet1.xml", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    PackageParts parts = xlsx_parts({{"S", R"(<sheetData><row><c t="str"><v>a</v></c></row></sheetData>)"}});
    parts.emplace_back("sheet1.xml", sheet_part("worksheet", "<sheetData/>"));
    // Only the workbook relationships part is rewritten, so rId1 points at the case's target. The
    // sheet part built by xlsx_parts stays where the fixture put it.
    for (auto& [name, text] : parts)
      if (name == "xl/_rels/workbook.xml.rels") text = relationships_xml({{"rId1", "worksheet", c.target}});
    auto doc = parse(parts);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->sections[0].content.size(), c.found ? 1u : 0u);
  }
}

// The c element is never closed, so the sheet is not well-formed and the whole parse fails with
// kind XmlParse. A malformed drawing, by contrast, is tolerated, as the end of
// DrawingPicturesAndBackground shows.
TEST(Worksheet, MalformedCellsFail) {
  auto section = read_sheet(R"(<sheetData><row r="1"><c r="A1"><v>1</v></row></sheetData>)");
  ASSERT_FALSE(section);
  EXPECT_EQ(section.error().kind(), Error::Kind::XmlParse);
}

// References match without regard to case ("a1", "b1"). Only a hyperlink-type relationship becomes
// a link, with its "&amp;" decoded. rId3 is an image, and a location-only link to another sheet
// sets no hyperlink.
TEST(Worksheet, HyperlinksAndComments) {
  std::string body = R"(<sheetData><row r="1"><c r="A1" t="str"><v>link</v></c><c r="B1" t="str"><v>note</v></c>)"
                     R"(<c r="C1" t="str"><v>other</v></c><c r="D1" t="str"><v>x</v></c></row></sheetData>)"
                     R"(<hyperlinks><hyperlink ref="a1" r:id="rId1"/><hyperlink ref="C1" r:id="rId3"/>)"
                     R"(<hyperlink ref="D1" location="Sheet2!A1"/></hyperlinks>)";
  // A comment joins its runs with a space, so "Author:" and "\nNote" give "Author: \nNote". It is
  // appended to the cell as an italic run without a link. An empty comment adds no run, and a
  // comment with no ref does not stop the parse.
  std::string comments = sheet_part(
      "comments",
      R"(<commentList><comment ref="b1"><text><r><t>Author:</t></r><r><t>&#10;Note</t></r></text></comment>)"
      R"(<comment ref="C1"><text><r><t></t></r></text></comment><comment><text><t>no ref</t></text></comment></commentList>)");
  // "../comments1.xml" is taken relative to the sheet's folder, so it names the xl/comments1.xml
  // part supplied in extra.
  auto section = read_sheet(body,
                            {{"rId1", "hyperlink", "https://a.example/?q=1&amp;r=2", true},
                             {"rId2", "comments", "../comments1.xml"},
                             {"rId3", "image", "https://b.example", true}},
                            {{"xl/comments1.xml", comments}});
  ASSERT_TRUE(section) << section.error().message();
  const model::Table* t = first_table(*section);
  ASSERT_NE(t, nullptr);
  const auto& cells = t->rows[0].cells;
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0].content[0].runs[0].hyperlink, "https://a.example/?q=1&r=2");
  ASSERT_EQ(cells[1].content[0].runs.size(), 2u);
  EXPECT_EQ(cells[1].content[0].runs[1].text, " [Comment: Author: \nNote]");
  EXPECT_TRUE(cells[1].content[0].runs[1].style.italic);
  EXPECT_FALSE(cells[1].content[0].runs[1].hyperlink.has_value());
  EXPECT_FALSE(cells[2].content[0].runs[0].hyperlink.has_value());  // not a hyperlink relationship
  EXPECT_EQ(cells[2].content[0].runs.size(), 1u);                   // empty comment not stored
  EXPECT_FALSE(cells[3].content[0].runs[0].hyperlink.has_value());
}

// Comments are decoded as cell text is: "_xHHHH_" escapes, "_x005F_" keeping the next one literal, NUL
// dropped, carriage returns made line feeds.
TEST(Worksheet, CommentEscapes) {
  struct Case {
    const char* name;
    std::string written;
    std::optional<std::string> comment;  // the comment run's text; none when nothing is left
  };
  // "_x0041_" is A. "_x005F_" stands for "_", so the "_x0041_" after it stays literal. Two
  // surrogate escapes combine into U+1F600, written as four UTF-8 bytes. An escape needs exactly
  // four hex digits, so "_x00G1_" and "_x41_" stay as text. An escape split across runs is not
  // joined, and the space between runs lands inside it.
  const Case cases[] = {
      {"letter", "_x0041_bc", " [Comment: Abc]"},
      {"NUL", "a_x0000_b", " [Comment: ab]"},
      {"NUL alone", "_x0000_", std::nullopt},
      {"escaped escape", "_x005F_x0041_", " [Comment: _x0041_]"},
      {"line end", "one_x000D__x000A_two", " [Comment: one\ntwo]"},
      {"surrogate pair", "_xD83D__xDE00_", " [Comment: \xF0\x9F\x98\x80]"},
      {"not an escape", "_x00G1_ _x41_", " [Comment: _x00G1_ _x41_]"},
      {"across runs", "_x00</t></r><r><t>41_", " [Comment: _x00 41_]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string comments = sheet_part(
        "comments", "<commentList><comment ref=\"A1\"><text><r><t>" + c.written + "</t></r></text></comment></commentList>");
    auto section = read_sheet(R"(<sheetData><row r="1"><c r="A1" t="str"><v>v</v></c></row></sheetData>)",
                              {{"rId1", "comments", "../comments1.xml"}}, {{"xl/comments1.xml", comments}});
    ASSERT_TRUE(section) << section.error().message();
    const model::Table* t = first_table(*section);
    ASSERT_NE(t, nullptr);
    const auto& runs = t->rows.at(0).cells.at(0).content.at(0).runs;
    // When decoding leaves nothing, as with a lone NUL, no comment run is added and the cell keeps
    // only its value run.
    if (!c.comment) {
      EXPECT_EQ(runs.size(), 1u);
      continue;
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].text, *c.comment);
  }
}

// The drawing has four anchors: a named picture, a picture with no properties, a shape filled with
// an image, and a picture whose relationship is a chart.
TEST(Worksheet, DrawingPicturesAndBackground) {
  std::string pictures = sheet_part(
      "xdr:wsDr",
      R"(<xdr:twoCellAnchor><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Logo &amp; mark"/></xdr:nvPicPr>)"
      R"(<xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill><xdr:spPr><a:xfrm><a:ext cx="5000000000" cy="200"/></a:xfrm></xdr:spPr></xdr:pic></xdr:twoCellAnchor>)"
      R"(<xdr:twoCellAnchor><xdr:pic><xdr:nvPicPr/><xdr:blipFill><a:blip r:embed="rId2"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor>)"
      R"(<xdr:twoCellAnchor><xdr:sp><xdr:nvSpPr><xdr:cNvPr id="4" name="Filled"/></xdr:nvSpPr><xdr:spPr><a:blipFill><a:blip r:embed="rId1"/></a:blipFill>)"
      R"(<a:xfrm><a:ext cx="10" cy="20"/></a:xfrm></xdr:spPr></xdr:sp></xdr:twoCellAnchor>)"
      R"(<xdr:twoCellAnchor><xdr:pic><xdr:blipFill><a:blip r:embed="rId3"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor>)");
  PackageParts extra = {
      {"xl/drawings/drawing1.xml", pictures},
      {"xl/drawings/_rels/drawing1.xml.rels",
       relationships_xml({{"rId1", "image", "../media/image1.png"}, {"rId2", "image", "../media/image2.png"},
                          {"rId3", "chart", "../charts/chart1.xml"}})},
      {"xl/media/image1.png", "png"},
      {"xl/media/image2.png", "png"},
      {"xl/media/back.png", "png"},
  };
  std::string body = R"(<sheetData><row r="1"><c r="A1" t="str"><v>a</v></c></row></sheetData><picture r:id="rId9"/><drawing r:id="rId1"/>)";
  auto section = read_sheet(body, {{"rId1", "drawing", "../drawings/drawing1.xml"}, {"rId9", "image", "../media/back.png"}}, extra);
  ASSERT_TRUE(section) << section.error().message();
  // The sheet's picture element supplies the background, stored like drawing images as the media
  // file name alone.
  EXPECT_EQ(section->background_image, "back.png");
  // The table comes first, then one image per anchor in document order. The chart anchor adds
  // nothing, giving 1 + 3 blocks.
  ASSERT_EQ(section->content.size(), 4u);
  const auto* first = std::get_if<model::Image>(&section->content[1]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->resource_id, "image1.png");
  EXPECT_EQ(first->alt_text, "Logo & mark");
  // cx of 5000000000 is too large and the width is dropped, while cy of 200 is still kept as the
  // height.
  EXPECT_EQ(first->width, std::nullopt);
  EXPECT_EQ(first->height, 200u);
  const auto* second = std::get_if<model::Image>(&section->content[2]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->resource_id, "image2.png");
  // The second picture has no cNvPr, so it gets no alt text.
  EXPECT_FALSE(second->alt_text.has_value());
  const auto* filled = std::get_if<model::Image>(&section->content[3]);
  ASSERT_NE(filled, nullptr);
  // A shape counts as an image through the blipFill inside its spPr, taking its name from cNvPr
  // and its size from xfrm.
  EXPECT_EQ(filled->alt_text, "Filled");
  EXPECT_EQ(filled->width, 10u);

  // A second sheet naming the same drawing gets no copy of its pictures.
  std::vector<test_support::SampleRel> rels = {{"rId1", "drawing", "../drawings/drawing1.xml"}};
  // Sheet B names the same drawing part as sheet A. The pictures go only to A, and B keeps just
  // its table.
  auto shared = parse(xlsx_parts({{"A", body, rels}, {"B", body, rels}}, std::nullopt, std::nullopt, extra));
  ASSERT_TRUE(shared) << shared.error().message();
  EXPECT_EQ(shared->sections[0].content.size(), 4u);
  EXPECT_EQ(shared->sections[1].content.size(), 1u);

  // A drawing that is not well-formed contributes nothing; the sheet still reads.
  extra[0].second = pictures + "</oops>";
  auto broken = read_sheet(body, {{"rId1", "drawing", "../drawings/drawing1.xml"}}, extra);
  ASSERT_TRUE(broken) << broken.error().message();
  EXPECT_EQ(broken->content.size(), 1u);
}

}  // namespace
}  // namespace quarn::xlsx
