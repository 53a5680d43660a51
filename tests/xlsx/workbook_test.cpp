// The workbook reader: shared strings, number formats, the sheet list, the order of the parse, media
// resources and the failures of the workbook-wide parts.
#include <gtest/gtest.h>

#include "xlsx/parser.h"
#include "xlsx_fixture.h"

namespace quarn::xlsx {
namespace {

using test_support::PackageParts;
using test_support::xlsx_parts;

TEST(Workbook, SampleReads) {
  auto doc = parse(test_support::sample_xlsx_parts());
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->format, model::DocumentFormat::Xlsx);
  // Both checks on page_count in this file expect it to equal the number of sections: two for the
  // sample's Data and Empty sheets, none for the prefixed workbook below.
  EXPECT_EQ(doc->metadata.page_count, 2u);
  ASSERT_EQ(doc->sections.size(), 2u);
  EXPECT_EQ(doc->sections[0].name, "Data");
  EXPECT_EQ(doc->sections[1].name, "Empty");
  EXPECT_EQ(doc->sections[1].index, 1u);
  const model::Table* t = first_table(doc->sections[0]);
  ASSERT_NE(t, nullptr);
  // shape gives one string per line, the first naming the table and the others joining cell texts
  // with "|"; the last row shows a cell comment appended in brackets and a date that keeps its
  // time of day.
  EXPECT_EQ(shape(*t), (std::vector<std::string>{"People{2,1}", "Name|Born|Active",
                                                 "Ada|2024-01-01|TRUE", "Grace [Comment: Checked]|2000-01-01T12:00:00|FALSE"}));
  EXPECT_TRUE(t->rows[0].is_header);
  EXPECT_EQ(t->rows[2].cells[0].content[0].runs[0].hyperlink, "https://example.com/ada");
  // A sheet without rows still yields a table, only with no rows in it.
  const model::Table* empty = first_table(doc->sections[1]);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->rows.empty());
}

TEST(Workbook, SharedStrings) {
  // Seven entries: an empty <si/> gives an empty text, rich runs join into one text, phonetic rPh
  // text is dropped, entities are decoded, CR LF becomes a single newline, and preserved spaces
  // stay.
  std::string items =
      "<si><t>zero</t></si><si/>"
      "<si><r><t>Hel</t></r><r><rPr><b/></rPr><t>lo</t></r></si>"
      "<si><t>base</t><rPh sb=\"0\" eb=\"1\"><t>ruby</t></rPh></si>"
      "<si><t>a&amp;b</t></si>"
      "<si><t>x&#13;&#10;y</t></si>"
      "<si><t xml:space=\"preserve\"> sp </t></si>";
  auto parser = load(xlsx_parts({}, items));
  ASSERT_TRUE(parser) << parser.error().message();
  std::vector<std::string> texts;
  // Each entry is read through the table's operator[] and copied into a std::string for
  // comparison.
  for (std::size_t i = 0; i < parser->shared_strings.size(); ++i) texts.emplace_back(parser->shared_strings[i]);
  EXPECT_EQ(texts, (std::vector<std::string>{"zero", "", "Hello", "base", "a&b", "x\ny", " sp "}));
}

// The compact table gives back every text whole, across the lengths whose written size changes and
// across the offsets kept for every few texts.
TEST(Workbook, SharedStringTableKeepsEveryText) {
  // The lengths straddle 128 and 16384, where the written length needs another byte, plus a long
  // text, zero-length texts and a run around 16.
  const std::size_t lengths[] = {0, 1, 127, 128, 129, 16383, 16384, 16385, 300000, 2, 0, 15, 16, 17};
  std::vector<std::string> texts;
  SharedStrings table;
  // Five full strides plus three more, so lookups cross several stored offsets and also land in a
  // last partial group.
  for (std::size_t i = 0; i < 5 * SharedStrings::kStride + 3; ++i) {
    const std::size_t length = lengths[i % std::size(lengths)];
    // Each text repeats one letter chosen by its index and ends in a digit from it, so a shifted
    // or truncated read shows; for example, i = 2 gives 127 'c's ending in '2'.
    std::string text(length, static_cast<char>('a' + i % 26));
    if (length > 0) text.back() = static_cast<char>('0' + i % 10);
    table.push_back(text);
    texts.push_back(std::move(text));
  }
  ASSERT_EQ(table.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i], texts[i]);
  }
}

TEST(Workbook, NumberFormats) {
  // Id 164 is defined twice and the later "0.00" wins, the id "x" is skipped, and 165 without
  // formatCode maps to an empty code; in cellXfs, "+22" reads as 22, while "-1" and a missing id
  // read as 0; cellStyleXfs adds nothing to cell_format_ids.
  std::string styles =
      R"(<numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy&quot;-&quot;mm"/><numFmt numFmtId="x" formatCode="0"/>)"
      R"(<numFmt numFmtId="165"/><numFmt numFmtId="164" formatCode="0.00"/></numFmts>)"
      R"(<cellStyleXfs><xf numFmtId="9"/></cellStyleXfs>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="+22"/><xf numFmtId="-1"/><xf/></cellXfs>)";
  auto parser = load(xlsx_parts({}, std::nullopt, styles));
  ASSERT_TRUE(parser) << parser.error().message();
  EXPECT_EQ(parser->styles.cell_format_ids, (std::vector<std::uint32_t>{0, 14, 22, 0, 0}));
  EXPECT_EQ(parser->styles.custom_formats.size(), 2u);
  EXPECT_EQ(parser->styles.custom_formats.at(164), "0.00");
  EXPECT_EQ(parser->styles.custom_formats.at(165), "");

  // A fault in the styles part keeps what was read before it.
  auto broken = load(xlsx_parts({}, std::nullopt, "<cellXfs><xf numFmtId=\"14\"/></cellXfs></oops>"));
  ASSERT_TRUE(broken) << broken.error().message();
  EXPECT_EQ(broken->styles.cell_format_ids, (std::vector<std::uint32_t>{14}));
}

TEST(Workbook, SheetList) {
  // Index 2 of the xlsx_parts list is the workbook part, which this test rewrites each time.
  PackageParts parts = xlsx_parts({{"A &amp; B", "<sheetData/>"}});
  parts[2].second = test_support::sheet_part(
      "workbook",
      R"(<sheets><sheet name="A &amp; B" sheetId="1" r:id="rId1"/><sheet sheetId="2" r:id="rId2"/>)"
      R"(<sheet name="Hidden" state="hidden" sheetId="3" r:id="rId&amp;9"/></sheets>)");
  auto parser = load(parts);
  ASSERT_TRUE(parser) << parser.error().message();
  // The entry without a name is kept, named from its place.
  EXPECT_EQ(parser->sheets, (std::vector<SheetInfo>{
                                {"A & B", "1", "rId1"}, {"Sheet2", "2", "rId2"}, {"Hidden", "3", "rId&amp;9"}}));
  auto doc = parser->parse();
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->sections.size(), 3u);
  EXPECT_EQ(doc->sections[0].name, "A & B");
  EXPECT_EQ(doc->sections[1].name, "Sheet2");
  EXPECT_TRUE(doc->sections[1].content.empty());  // its part is absent
  EXPECT_EQ(doc->sections[2].name, "Hidden");
  EXPECT_TRUE(doc->sections[2].content.empty());  // its relationship is unknown

  // Entries naming a part that an earlier entry read get their name only.
  parts[2].second = test_support::sheet_part(
      "workbook", R"(<sheets><sheet name="One" r:id="rId1"/><sheet name="Again" r:id="rId1"/></sheets>)");
  auto repeated = parse(parts);
  ASSERT_TRUE(repeated) << repeated.error().message();
  ASSERT_EQ(repeated->sections.size(), 2u);
  EXPECT_EQ(repeated->sections[0].content.size(), 1u);
  EXPECT_EQ(repeated->sections[1].name, "Again");
  EXPECT_TRUE(repeated->sections[1].content.empty());

  // Prefixed SpreadsheetML elements are not sheet entries.
  parts[2].second = test_support::sheet_part("x:workbook", R"(<x:sheets><x:sheet name="S" sheetId="1" r:id="rId1"/></x:sheets>)");
  auto prefixed = parse(parts);
  ASSERT_TRUE(prefixed) << prefixed.error().message();
  EXPECT_TRUE(prefixed->sections.empty());
  EXPECT_EQ(prefixed->metadata.page_count, 0u);
}

TEST(Workbook, Failures) {
  struct Case {
    const char* name;
    std::string part;     // replaced (or removed when `text` is absent)
    std::optional<std::string> text;
    Error::Kind kind;
    std::string message;
  };
  // Missing parts give MissingComponent, a blank relationship part gives XmlParseIn naming that
  // part, and malformed XML gives XmlParse, whose message is left unchecked because it is empty in
  // the case.
  const Case cases[] = {
      {"workbook missing", "xl/workbook.xml", std::nullopt, Error::Kind::MissingComponent,
       "Missing component: xl/workbook.xml"},
      {"workbook rels missing", "xl/_rels/workbook.xml.rels", std::nullopt, Error::Kind::MissingComponent,
       "Missing component: xl/_rels/workbook.xml.rels"},
      {"workbook rels blank", "xl/_rels/workbook.xml.rels", " ", Error::Kind::XmlParseIn,
       "XML parse error in xl/_rels/workbook.xml.rels: relationship file is empty"},
      {"workbook not well-formed", "xl/workbook.xml", "<workbook><sheets></workbook>", Error::Kind::XmlParse, ""},
      {"shared strings not well-formed", "xl/sharedStrings.xml", "<sst><si><t>a</si></sst>", Error::Kind::XmlParse, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageParts parts = test_support::sample_xlsx_parts();
    // The part is removed first, so a replacement is added once rather than beside the sample's
    // own copy.
    std::erase_if(parts, [&](const auto& p) { return p.first == c.part; });
    if (c.text) parts.emplace_back(c.part, *c.text);
    auto parser = load(parts);
    ASSERT_FALSE(parser);
    EXPECT_EQ(parser.error().kind(), c.kind);
    if (!c.message.empty()) {
      EXPECT_EQ(parser.error().message(), c.message);
    }
  }

  // Core properties are read by the parse.
  PackageParts parts = test_support::sample_xlsx_parts();
  // The core properties part is left unclosed and then given a stray closing tag, so it is
  // malformed.
  parts.emplace_back("docProps/core.xml", "<cp:coreProperties><dc:title>T</dc:title>");
  parts.back().second += "</oops>";
  // Loading does not read core properties, so the fault shows only when parse runs, and the
  // error's location names the part.
  auto doc = parse(parts);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().kind(), Error::Kind::XmlParseIn);
  EXPECT_EQ(doc.error().location(), "docProps/core.xml");
}

TEST(Workbook, MissingSharedStringsFailOnUse) {
  // A shared-string cell in a package without a shared strings part passes loading and fails only
  // when parse resolves index 0.
  auto doc = parse(xlsx_parts({{"S", R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)"}}));
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().message(), "Invalid data: shared string index out of range: 0");
}

TEST(Workbook, ResolveRelativePath) {
  struct Case {
    const char* base;
    const char* target;
    const char* want;
  };
  // Cases: ".." climbs from the base, a leading slash or two makes the target absolute, ".." past
  // the root is dropped, "." is removed, and a backslash is kept as an ordinary character.
  const Case cases[] = {
      {"xl/worksheets", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
      {"xl/worksheets", "/xl/media/image1.png", "xl/media/image1.png"},
      {"", "a/./b", "a/b"},
      {"xl", "../../x", "x"},
      {"xl", "//abs", "abs"},
      {"xl", "a\\b", "xl/a\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(XlsxParser::resolve_relative_path(c.base, c.target), c.want);
  }
}

// Drawing parts naming media with alt texts and an SVG companion.
std::string drawing(const std::string& pics) {
  // Wraps the given pictures in an xdr:wsDr root element.
  return test_support::sheet_part(
      "xdr:wsDr", pics);
}
std::string pic(const std::string& id, const std::string& descr, const std::string& svg_id = "") {
  std::string blip = "<a:blip r:embed=\"" + id + "\">";
  // With an SVG id, the blip gets an extension whose svgBlip embeds the SVG companion of the
  // picture.
  if (!svg_id.empty())
    blip += "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip r:embed=\"" + svg_id +
            "\"/></a:ext></a:extLst>";
  blip += "</a:blip>";
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\" descr=\"" + descr +
         "\"/></xdr:nvPicPr><xdr:blipFill>" + blip + "</xdr:blipFill></xdr:pic>";
}

TEST(Workbook, MediaResources) {
  using test_support::relationships_xml;
  // Two media files share the name image1.png, unused.gif is referenced by no drawing, "xl/media/"
  // is an empty folder entry, and pic.png is used by two drawings with different alt texts.
  PackageParts extra = {
      {"xl/media/image1.png", "first"},
      {"xl/media/sub/image1.png", "second"},
      {"xl/media/unused.gif", "GIF89a"},
      {"xl/media/pic.png", "p"},
      {"xl/media/pic.svg", "<svg/>"},
      {"xl/media/", ""},
      {"xl/drawings/drawing1.xml", drawing(pic("rId1", "first words", "rId2"))},
      {"xl/drawings/_rels/drawing1.xml.rels",
       relationships_xml({{"rId1", "image", "../media/pic.png"}, {"rId2", "image", "../media/pic.svg"}})},
      {"xl/drawings/drawing2.xml", drawing(pic("rId1", "later words"))},
      {"xl/drawings/_rels/drawing2.xml.rels", relationships_xml({{"rId1", "image", "../media/pic.png"}})},
  };
  auto doc = parse(xlsx_parts({}, std::nullopt, std::nullopt, extra));
  ASSERT_TRUE(doc) << doc.error().message();
  std::vector<std::string> ids;
  for (const auto& [id, r] : doc->resources) ids.push_back(id);
  // Resources are keyed by file name alone and listed in key order; the folder entry yields none,
  // and the unreferenced gif is still listed.
  EXPECT_EQ(ids, (std::vector<std::string>{"image1.png", "pic.png", "pic.svg", "unused.gif"}));
  const model::Resource& one = doc->resources.at("image1.png");
  // Of the two image1.png files, the one kept holds the data of xl/media/sub.
  EXPECT_EQ(std::string(one.data.begin(), one.data.end()), "second");
  // The alt text comes from the first drawing, not from drawing2's "later words".
  EXPECT_EQ(doc->resources.at("pic.png").alt_text, "first words");
  EXPECT_EQ(doc->resources.at("pic.png").role, model::ResourceRole::Primary);
  const model::Resource& svg = doc->resources.at("pic.svg");
  EXPECT_EQ(svg.role, model::ResourceRole::Alternate);
  EXPECT_EQ(svg.companion_of, "pic.png");
  EXPECT_EQ(doc->resources.at("unused.gif").mime_type, "image/gif");

  // A broken drawing relationship part fails the parse.
  extra.emplace_back("xl/drawings/_rels/drawing3.xml.rels", "<Relationships></Relationship>");
  extra.emplace_back("xl/drawings/drawing3.xml", drawing(""));
  auto failed = parse(xlsx_parts({}, std::nullopt, std::nullopt, extra));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), Error::Kind::XmlParseIn);
}

}  // namespace
}  // namespace quarn::xlsx
