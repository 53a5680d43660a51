// In-cell pictures: the chain from a cell's value-metadata index to a media file name.
#include <gtest/gtest.h>

#include "xlsx/parser.h"
#include "xlsx_fixture.h"

namespace quarn::xlsx {
namespace {

using test_support::PackageParts;
using test_support::relationships_xml;
using test_support::sheet_part;

// Workbook-level relationships that lead to the metadata part and to the rich value, structure and
// rich-value relationship parts.
const std::vector<test_support::SampleRel> kChainRels = {
    {"rId10", "sheetMetadata", "metadata.xml"},
    {"rId11", "2017/06/relationships/rdRichValue", "richData/rdrichvalue.xml"},
    {"rId12", "2017/06/relationships/rdRichValueStructure", "richData/rdrichvaluestructure.xml"},
    {"rId13", "2022/10/relationships/richValueRel", "richData/richValueRel.xml"},
};

// Metadata types are numbered from 1 in the order written, and a record's rc t picks one. Its v
// picks a futureMetadata bk, and the two bk entries here point at rich values 0 and 1.
std::string metadata(const std::string& types, const std::string& records) {
  return sheet_part("metadata", "<metadataTypes>" + types +
                                    "</metadataTypes><futureMetadata name=\"XLRICHVALUE\"><bk><extLst><ext><xlrd:rvb i=\"0\"/></ext></extLst></bk>"
                                    "<bk><extLst><ext><xlrd:rvb i=\"1\"/></ext></extLst></bk></futureMetadata><valueMetadata>" +
                                    records + "</valueMetadata>");
}

// Each rich value's first v is its local image identifier, by the structure's first key. That
// identifier indexes the richValueRel list: 0 is rId1 (image3.png) and 1 is rId2 (image4.png).
// second_value sets rich value 1's identifier so bad values can be tried. Only image3.png exists
// as a part.
PackageParts chain(const std::string& meta, const std::string& second_value = "1") {
  return {
      {"xl/metadata.xml", meta},
      {"xl/richData/rdrichvalue.xml",
       sheet_part("rvData", "<rv s=\"0\"><v>0</v><v>5</v></rv><rv s=\"0\"><v>" + second_value + "</v><v>5</v></rv>")},
      {"xl/richData/rdrichvaluestructure.xml",
       sheet_part("rvStructures", "<s t=\"_localImage\"><k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/><k n=\"CalcOrigin\" t=\"i\"/></s>")},
      {"xl/richData/richValueRel.xml", sheet_part("richValueRels", "<rel r:id=\"rId1\"/><rel r:id=\"rId2\"/>")},
      {"xl/richData/_rels/richValueRel.xml.rels",
       relationships_xml({{"rId1", "image", "../media/image3.png"}, {"rId2", "image", "../media/image4.png"}})},
      {"xl/media/image3.png", "png"},
  };
}

// A1 is text with vm 1, B1 is an error with vm 2, and C1 is a number with vm 9, past every record.
const std::string kCells =
    R"(<sheetData><row r="1"><c r="A1" t="str" vm="1"><v>text</v></c><c r="B1" t="e" vm="2"><v>#VALUE!</v></c><c r="C1" vm="9"><v>1</v></c></row></sheetData>)";

Result<model::Document> read(const PackageParts& extra) {
  return parse(test_support::xlsx_parts({{"S", kCells}}, std::nullopt, std::nullopt, extra, kChainRels));
}

// vm counts valueMetadata records from 1. A1's vm 1 takes the first record, then v 0, bk 0, rich
// value 0, identifier 0, rId1 and image3.png. B1's vm 2 goes the same way to image4.png, whose
// media part is not needed. C1's vm 9 matches no record.
TEST(RichValues, CellsGetTheirPictures) {
  auto doc = read(chain(metadata(R"(<metadataType name="XLDAPR"/><metadataType name="XLRICHVALUE"/>)",
                                 R"(<bk><rc t="2" v="0"/></bk><bk><rc t="2" v="1"/></bk>)")));
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Table* t = first_table(doc->sections[0]);
  ASSERT_NE(t, nullptr);
  const auto& cells = t->rows[0].cells;
  ASSERT_EQ(cells.size(), 3u);
  ASSERT_EQ(cells[0].content[0].images.size(), 1u);
  EXPECT_EQ(cells[0].content[0].images[0].resource_id, "image3.png");
  EXPECT_EQ(cells[0].content[0].runs[0].text, "text");
  ASSERT_EQ(cells[1].content[0].images.size(), 1u);
  EXPECT_EQ(cells[1].content[0].images[0].resource_id, "image4.png");
  EXPECT_TRUE(cells[1].content[0].runs.empty());  // the error text goes
  EXPECT_TRUE(cells[2].content[0].images.empty());
}

TEST(RichValues, BrokenLinksLeaveCellsAlone) {
  struct Case {
    const char* name;
    PackageParts parts;
    std::size_t pictures;
  };
  const std::string types = R"(<metadataType name="XLRICHVALUE"/>)";
  // In "record without v", the record lacking v is left out of the numbering. vm 1 and 2 therefore
  // reach the records with v 0 and 1, and both cells get pictures. Had it counted, vm 1 would find
  // no value and only vm 2 would give a picture. An identifier of " 0" or "x" is not read as a
  // number, so those cases get no pictures. Without any chain parts, reading still succeeds.
  const Case cases[] = {
      {"other type only", chain(metadata(R"(<metadataType name="XLDAPR"/>)", R"(<bk><rc t="1" v="0"/></bk>)")), 0},
      {"record without v does not count",
       chain(metadata(types, R"(<bk><rc t="1"/></bk><bk><rc t="1" v="0"/></bk><bk><rc t="1" v="1"/></bk>)")), 2},
      {"value with a space", chain(metadata(types, R"(<bk><rc t="1" v="1"/></bk><bk><rc t="1" v="1"/></bk>)"), " 0"), 0},
      {"value not a number", chain(metadata(types, R"(<bk><rc t="1" v="1"/></bk>)"), "x"), 0},
      {"no chain parts", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = read(c.parts);
    ASSERT_TRUE(doc) << doc.error().message();
    std::size_t pictures = 0;
    for (const model::Cell& cell : first_table(doc->sections[0])->rows[0].cells)
      for (const model::Paragraph& p : cell.content) pictures += p.images.size();
    EXPECT_EQ(pictures, c.pictures);
  }
}

TEST(RichValues, BrokenMetadataFails) {
  // Metadata that is not well-formed XML fails the whole parse and names the metadata part as the
  // location, whereas the broken links above only drop pictures.
  auto doc = read(chain(sheet_part("metadata", "<metadataTypes></valueMetadata>")));
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().kind(), Error::Kind::XmlParseIn);
  EXPECT_EQ(doc.error().location(), "metadata");
  EXPECT_TRUE(doc.error().message().starts_with("XML parse error in metadata: ")) << doc.error().message();
}

TEST(RichValues, AttachToEmptyCell) {
  // An empty cell gets a new paragraph to hold its picture; an index the map lacks, 2 here, adds
  // nothing.
  RichValueImages images{{1, "a.png"}};
  std::vector<model::Paragraph> content;
  XlsxParser::attach_rich_value_image(content, 1, std::nullopt, images);
  ASSERT_EQ(content.size(), 1u);
  EXPECT_EQ(content[0].images.size(), 1u);
  XlsxParser::attach_rich_value_image(content, 2, std::nullopt, images);
  EXPECT_EQ(content[0].images.size(), 1u);
}

}  // namespace
}  // namespace quarn::xlsx
