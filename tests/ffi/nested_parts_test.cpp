// Every part a reader takes, nested past the tokenizer's depth bound: the parse fails as an XML error
// naming the part, also where the reader leaves out an ill-formed element or ends a part quietly at
// a fault.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/sample_docx.h"
#include "support/sample_xlsx.h"
#include "support/slide_deck.h"
#include "support/zip_builder.h"

namespace {

using quarn::test_support::PackageParts;
using quarn::test_support::SampleRel;

// Deeper than the tokenizer reads, wherever in a part it stands.
constexpr std::size_t kLevels = 1100;

// `text` with `kLevels` nested unknown elements just inside its root element.
std::string nested_in_root(const std::string& text) {
  // Skips the XML declaration and any "<!" markup to reach the first start tag, which is the root
  // element.
  std::size_t root = text.find('<');
  while (root != std::string::npos && (text.compare(root, 2, "<?") == 0 || text.compare(root, 2, "<!") == 0))
    root = text.find('<', root + 1);
  // The position just past the root's start tag. For "<?xml ...?><w:hdr ...><w:p>" the nesting
  // goes between the hdr tag and "<w:p>", inside the root.
  const std::size_t inside = text.find('>', root) + 1;
  std::string out = text.substr(0, inside);
  // The 1100 opens are followed by 1100 matching closes, so the part stays well-formed and only
  // its depth can be refused. 1100 exceeds the 1024 bound in the expected message.
  for (std::size_t i = 0; i < kLevels; ++i) out += "<a>";
  for (std::size_t i = 0; i < kLevels; ++i) out += "</a>";
  return out + text.substr(inside);
}

// Appends without checking for an existing name; part_text finds the first part with a given name.
void add(PackageParts& parts, std::string name, std::string text) {
  parts.emplace_back(std::move(name), std::move(text));
}

// Returns a reference into the parts, so assigning through it edits the package in place. When the
// name is absent, a non-fatal failure is recorded and one function-static empty string is returned
// so the caller can go on.
std::string& part_text(PackageParts& parts, std::string_view name) {
  for (auto& [n, text] : parts)
    if (n == name) return text;
  ADD_FAILURE() << "no part " << name;
  static std::string none;
  return none;
}

// One bar chart with a single series of literal category and value, shared by the word document
// and the presentation.
constexpr const char* kChart =
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea><c:barChart>"
    "<c:ser><c:tx><c:v>S</c:v></c:tx><c:cat><c:strLit><c:pt><c:v>a</c:v></c:pt></c:strLit></c:cat><c:val><c:numLit>"
    "<c:pt><c:v>1</c:v></c:pt></c:numLit></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";

constexpr const char* kCore =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>T</dc:title></cp:coreProperties>";

// The sample document with a header, endnotes, a chart and core properties besides its styles,
// numbering and footnotes.
PackageParts word_document() {
  PackageParts parts = quarn::test_support::sample_docx_parts();
  std::string& body = part_text(parts, "word/document.xml");
  // 10 is the length of "<w:sectPr>". The section properties gain a reference to the header under
  // id rId6, which the relationships below must carry.
  body.replace(body.find("<w:sectPr>"), 10, "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId6\"/>");
  // The whole relationship list is replaced, so every part the sample already linked must be
  // listed again alongside the added endnotes, header and chart.
  part_text(parts, "word/_rels/document.xml.rels") = quarn::test_support::relationships_xml({
      {"rId1", "styles", "styles.xml"},
      {"rId2", "numbering", "numbering.xml"},
      {"rId3", "footnotes", "footnotes.xml"},
      {"rId4", "endnotes", "endnotes.xml"},
      {"rId6", "header", "header1.xml"},
      {"rId7", "chart", "charts/chart1.xml"},
  });
  const std::string ns = quarn::test_support::kWordNamespaces;
  add(parts, "word/header1.xml", "<w:hdr " + ns + "><w:p><w:r><w:t>Head</w:t></w:r></w:p></w:hdr>");
  add(parts, "word/endnotes.xml",
      "<w:endnotes " + ns + "><w:endnote w:id=\"1\"><w:p><w:r><w:t>End</w:t></w:r></w:p></w:endnote></w:endnotes>");
  add(parts, "word/charts/chart1.xml", kChart);
  add(parts, "docProps/core.xml", kCore);
  return parts;
}

// The sample workbook with a drawing of one picture on its first sheet and the in-cell picture chain.
PackageParts spreadsheet() {
  using quarn::test_support::sheet_part;
  // The sheet's relationships are relative to its folder, so "../comments1.xml" and
  // "../drawings/drawing1.xml" name the parts added below. The workbook-level relationships point
  // at the metadata and rich-data parts added at the end.
  PackageParts parts = quarn::test_support::xlsx_parts(
      {{"Data", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>",
        {{"rId1", "comments", "../comments1.xml"}, {"rId2", "drawing", "../drawings/drawing1.xml"}}}},
      "<si><t>s</t></si>", quarn::test_support::kDateStyles, {},
      {{"rId8", "sheetMetadata", "metadata.xml"},
       {"rId9", "rdRichValue", "richData/rdrichvalue.xml"},
       {"rId10", "rdRichValueStructure", "richData/rdrichvaluestructure.xml"},
       {"rId11", "richValueRel", "richData/richValueRel.xml"}});
  add(parts, "xl/comments1.xml",
      sheet_part("comments", "<authors><author>a</author></authors><commentList><comment ref=\"A1\" authorId=\"0\">"
                             "<text><r><t>c</t></r></text></comment></commentList>"));
  add(parts, "xl/drawings/drawing1.xml",
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><xdr:pic><xdr:blipFill>"
      "<a:blip r:embed=\"rId1\"/></xdr:blipFill></xdr:pic></xdr:wsDr>");
  // The drawing's r:embed="rId1" resolves through this relationship part to the image.
  add(parts, "xl/drawings/_rels/drawing1.xml.rels",
      quarn::test_support::relationships_xml({{"rId1", "image", "../media/image1.png"}}));
  // The image is not XML, so no case nests into it.
  add(parts, "xl/media/image1.png", "\x89PNG\r\n\x1a\n");
  add(parts, "xl/metadata.xml", sheet_part("metadata", ""));
  add(parts, "xl/richData/rdrichvalue.xml", sheet_part("rvData", ""));
  add(parts, "xl/richData/rdrichvaluestructure.xml", sheet_part("rvStructures", ""));
  add(parts, "xl/richData/richValueRel.xml", sheet_part("richValueRels", ""));
  return parts;
}

// The one-slide deck with notes and a chart on its slide, and application properties.
PackageParts presentation() {
  // The content types and package relationships are written here, and one_slide_deck supplies the
  // presentation, slide, layout and master parts. The slide's relationships lead to the notes and
  // the chart added below.
  PackageParts parts = {
      {"[Content_Types].xml",
       quarn::test_support::content_types_xml("ppt/presentation.xml", quarn::test_support::kPptxMainType)},
      {"_rels/.rels", quarn::test_support::relationships_xml({{"rId1", "officeDocument", "ppt/presentation.xml"}})}};
  for (auto& [name, text] : quarn::test_support::one_slide_deck(
           "", {{"notesSlide", "../notesSlides/notesSlide1.xml"}, {"chart", "../charts/chart1.xml"}}))
    add(parts, name, std::move(text));
  add(parts, "ppt/notesSlides/notesSlide1.xml",
      std::string("<p:notes ") + quarn::test_support::kPresentationNs + "><p:cSld><p:spTree/></p:cSld></p:notes>");
  add(parts, "ppt/charts/chart1.xml", kChart);
  add(parts, "docProps/app.xml",
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
      "<Slides>1</Slides></Properties>");
  return parts;
}

// The kind and error are filled only when the parse fails; on success kind stays 0.
struct Parse {
  bool parsed = false;
  int kind = 0;
  std::string error;
};

Parse parse(const PackageParts& parts) {
  const std::vector<std::uint8_t> package = quarn::test_support::make_zip(parts);
  Parse out;
  QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
  out.parsed = doc != nullptr;
  if (doc == nullptr) {
    // The kind and message are read right after the failing parse, before any other call into the
    // library.
    out.kind = quarn_last_error_kind();
    if (const char* message = quarn_last_error()) out.error = message;
  }
  quarn_free_document(doc);
  return out;
}

// Each part is first read intact, so that any failure afterwards comes from the nesting alone. The
// nested package must then fail with the XML kind and a message naming that part and the 1024
// bound.
TEST(NestedParts, EachIsRefusedNamingThePart) {
  struct Case {
    PackageParts (*package)();
    const char* part;
  };
  const Case cases[] = {
      {word_document, "word/document.xml"},
      {word_document, "word/styles.xml"},
      {word_document, "word/numbering.xml"},
      {word_document, "word/footnotes.xml"},
      {word_document, "word/endnotes.xml"},
      {word_document, "word/header1.xml"},
      {word_document, "word/charts/chart1.xml"},
      {word_document, "word/_rels/document.xml.rels"},
      {word_document, "docProps/core.xml"},
      {spreadsheet, "xl/workbook.xml"},
      {spreadsheet, "xl/_rels/workbook.xml.rels"},
      {spreadsheet, "xl/sharedStrings.xml"},
      {spreadsheet, "xl/styles.xml"},
      {spreadsheet, "xl/worksheets/sheet1.xml"},
      {spreadsheet, "xl/comments1.xml"},
      {spreadsheet, "xl/drawings/drawing1.xml"},
      {spreadsheet, "xl/metadata.xml"},
      {spreadsheet, "xl/richData/rdrichvalue.xml"},
      {presentation, "ppt/presentation.xml"},
      {presentation, "ppt/slides/slide1.xml"},
      {presentation, "ppt/notesSlides/notesSlide1.xml"},
      {presentation, "ppt/slideLayouts/slideLayout1.xml"},
      {presentation, "ppt/slideMasters/slideMaster1.xml"},
      {presentation, "ppt/charts/chart1.xml"},
      {presentation, "docProps/app.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    // A fresh package for each case, since the nesting below edits the parts in place.
    PackageParts parts = c.package();
    // Unchanged, the package reads.
    const Parse sound = parse(parts);
    // ASSERT returns from the whole test, so a package that fails unchanged also stops the
    // remaining cases.
    ASSERT_TRUE(sound.parsed) << sound.error;
    std::string& text = part_text(parts, c.part);
    text = nested_in_root(text);
    const Parse deep = parse(parts);
    EXPECT_FALSE(deep.parsed);
    EXPECT_EQ(deep.kind, QUARN_ERROR_XML);
    // Only the prefix is checked, because the byte offset where the bound is hit depends on the
    // part's text before the root.
    const std::string refusal =
        "XML parse error in " + std::string(c.part) + ": elements nested more than 1024 deep at byte ";
    EXPECT_TRUE(deep.error.starts_with(refusal)) << deep.error;
  }
}

}  // namespace
