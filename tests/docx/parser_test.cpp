// The word-processing reader end to end over packages built in code: loading, the body stream, chart
// tables, note blocks, background, resources, headers and footers.
#include "docx/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "json/document_json.h"
#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace quarn::docx {
namespace {

using test_support::PackageParts;
using test_support::relationships_xml;
using test_support::SampleRel;
using test_support::word_document;

// The parts of a package with `body` as the main part's body content and `rels` as its relationships;
// `extra` parts are appended.
PackageParts package(const std::string& body, const std::vector<SampleRel>& rels = {}, const PackageParts& extra = {}) {
  PackageParts parts = {{"[Content_Types].xml", test_support::kWordContentTypes},
                        {"_rels/.rels", test_support::kWordPackageRels},
                        {"word/document.xml", word_document(body)}};
  if (!rels.empty()) parts.emplace_back("word/_rels/document.xml.rels", relationships_xml(rels));
  parts.insert(parts.end(), extra.begin(), extra.end());
  return parts;
}

Result<DocxParser> load(const PackageParts& parts) {
  auto pkg = container::OoxmlContainer::from_bytes(test_support::make_zip(parts));
  if (!pkg) return make_error(pkg.error());
  return DocxParser::from_container(std::move(*pkg));
}

Result<model::Document> parse(const PackageParts& parts) {
  auto parser = load(parts);
  if (!parser) return make_error(parser.error());
  return parser->parse();
}

std::string p(const std::string& text) { return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>"; }

std::string numbered(const std::string& text, const std::string& num_id = "1") {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + num_id + "\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

std::string part(const std::string& root, const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " " + test_support::kWordNamespaces + ">" + inner + "</" + root + ">";
}

const std::string kNumbering = part("w:numbering",
                                    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
                                    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");

// Plain text of each block of the first section: paragraphs as their text, tables as "T:" and the
// table's plain text, notes as "N<label>:" and their text.
std::vector<std::string> blocks(const model::Document& doc) {
  std::vector<std::string> out;
  for (const model::Block& b : doc.sections.at(0).content) {
    if (auto* para = std::get_if<model::Paragraph>(&b)) out.push_back(para->plain_text());
    if (auto* table = std::get_if<model::Table>(&b)) {
      std::string text;
      for (const model::Row& r : table->rows) {
        for (std::size_t i = 0; i < r.cells.size(); ++i) {
          if (i != 0) text += "|";
          text += r.cells[i].plain_text();
        }
        text += ";";
      }
      out.push_back("T:" + text);
    }
    if (auto* note = std::get_if<model::Note>(&b)) out.push_back("N" + note->label + ":" + note->content.at(0).plain_text());
  }
  return out;
}

std::vector<std::string> texts(const std::optional<std::vector<model::Paragraph>>& paragraphs) {
  std::vector<std::string> out;
  if (paragraphs)
    for (const model::Paragraph& para : *paragraphs) out.push_back(para.plain_text());
  return out;
}

using Texts = std::vector<std::string>;

// Pins the whole model for the shared sample package through its plain text and its JSON. The
// expected JSON leaves out unset fields, shows `metadata` as an empty object, and carries the
// footnote reference as a run with empty text and `"note":"1"`.
TEST(DocxDocument, SampleDocument) {
  auto doc = parse(test_support::sample_docx_parts());
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->plain_text(), test_support::kSampleDocxPlainText);
  auto json = json::to_json(*doc, false);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json,
            R"({"format":"docx","metadata":{},"sections":[{"index":0,"content":[)"
            R"({"type":"Paragraph","runs":[{"text":"Intro","style":{"bold":true,"size":32}}],"heading":"H1","style_id":"Heading1","style_name":"heading 1"},)"
            R"({"type":"Paragraph","runs":[{"text":"Hello "},{"text":"world","style":{"bold":true}},{"text":"","note":"1"}]},)"
            R"({"type":"Paragraph","runs":[{"text":"one"}],"list_info":{"list_type":"numbered","level":0,"number":1},"style_id":"ListParagraph","style_name":"List Paragraph"},)"
            R"({"type":"Paragraph","runs":[{"text":"two"}],"list_info":{"list_type":"numbered","level":0,"number":2},"style_id":"ListParagraph","style_name":"List Paragraph"},)"
            R"({"type":"Table","rows":[{"cells":[{"content":[{"runs":[{"text":"A"}]}],"is_header":true},{"content":[{"runs":[{"text":"B"}]}],"is_header":true}],"is_header":true},)"
            R"({"cells":[{"content":[{"runs":[{"text":"1"}]}]},{"content":[{"runs":[{"text":"2"}]}]}]}]},)"
            R"({"type":"Paragraph","runs":[{"text":"site","hyperlink":"https://example.com/site"}]},)"
            R"({"type":"Note","label":"1","content":[{"runs":[{"text":"Note text"}],"style_id":"FootnoteText"}]}]}]})");
}

// One package tests the order of assembled blocks and several edge cases. Body blocks come first,
// then one table for each chart part that can be read, then footnotes, then endnotes. Chart
// relationships that are missing, external, outside `word/`, without a series name, or holding a
// value like "1,5" add nothing. Image relationships that are external or point at absent parts are
// dropped.
TEST(DocxDocument, AssemblyOrderChartsNotesResources) {
  const std::string chart =
      "<c:chartSpace xmlns:c=\"c\" xmlns:a=\"a\"><c:chart><c:title><c:tx><c:rich><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx></c:title>"
      "<c:plotArea><c:barChart><c:ser><c:tx><c:v>North</c:v></c:tx><c:cat><c:pt idx=\"0\"><c:v>Q1</c:v></c:pt></c:cat>"
      "<c:val><c:pt idx=\"0\"><c:v>3.0</c:v></c:pt></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
  const std::string plain_chart = "<c:chartSpace xmlns:c=\"c\"><c:ser><c:tx><c:v>S</c:v></c:tx><c:cat><c:pt><c:v>a</c:v></c:pt></c:cat><c:val><c:pt><c:v>#N/A</c:v></c:pt></c:val></c:ser></c:chartSpace>";
  const std::string bad_chart = "<c:chartSpace xmlns:c=\"c\"><c:ser><c:tx><c:v>S</c:v></c:tx><c:cat><c:pt><c:v>a</c:v></c:pt></c:cat><c:val><c:pt><c:v>1,5</c:v></c:pt></c:val></c:ser></c:chartSpace>";
  const std::string no_series = "<c:chartSpace xmlns:c=\"c\"><c:ser><c:cat><c:pt><c:v>a</c:v></c:pt></c:cat></c:ser></c:chartSpace>";
  // Built with an explicit length because the bytes contain NULs, and a plain C-string constructor
  // would stop at the first one.
  const std::string png(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x03", 24));
  const std::string body =
      p("first") + "<w:tbl><w:tr><w:tc>" + p("cell") + "</w:tc></w:tr></w:tbl>" +
      "<w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" descr=\"A cat\"/><a:graphic><a:blip r:embed=\"rId10\"><a:extLst><a:ext><asvg:svgBlip r:embed=\"rId11\"/></a:ext></a:extLst></a:blip></a:graphic></wp:inline></w:drawing>"
      "<w:footnoteReference w:id=\"10\"/><w:endnoteReference w:id=\"2\"/></w:r></w:p>" +
      "<w:background><v:background><v:fill r:id=\"rId10\"/></v:background></w:background>";
  const std::string footnotes = part("w:footnotes",
                                     "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:t>sep</w:t></w:r></w:p></w:footnote>"
                                     "<w:footnote w:id=\"x\"><w:p><w:r><w:t>odd</w:t></w:r></w:p></w:footnote>"
                                     "<w:footnote w:id=\"10\"><w:p><w:r><w:t>ten</w:t></w:r></w:p></w:footnote>"
                                     "<w:footnote w:id=\"2\"><w:p><w:r><w:t>two</w:t></w:r></w:p></w:footnote>"
                                     "<w:footnote w:id=\"1\"><w:p><w:r><w:t>one</w:t></w:r></w:p></w:footnote>");
  const std::string endnotes = part("w:endnotes",
                                    "<w:endnote w:id=\"2\"><w:p><w:r><w:t>e two</w:t></w:r></w:p></w:endnote>"
                                    "<w:endnote w:id=\"1\"><w:p><w:r><w:t>e one</w:t></w:r></w:p></w:endnote>");
  auto doc = parse(package(body,
                           {{"rId1", "footnotes", "footnotes.xml"},
                            {"rId2", "endnotes", "endnotes.xml"},
                            {"rId3", "chart", "charts/chart1.xml"},
                            {"rId4", "chart", "/word/charts/chart2.xml"},
                            {"rId5", "chart", "charts/missing.xml"},
                            {"rId6", "chart", "charts/bad.xml"},
                            {"rId7", "chart", "charts/empty.xml"},
                            {"rId8", "chart", "https://example.com/c.xml", true},
                            {"rId9", "chart", "../outside.xml"},
                            {"rId16", "chart", "charts/chart1.xml"},
                            {"rId10", "image", "media/image1.png"},
                            {"rId11", "image", "media/image1.svg"},
                            {"rId12", "image", "media/image1.png"},
                            {"rId13", "image", "https://example.com/p.png", true},
                            {"rId14", "image", "media/missing.png"},
                            {"rId15", "image", "media/unused.png"}},
                           {{"word/footnotes.xml", footnotes},
                            {"word/endnotes.xml", endnotes},
                            {"word/charts/chart1.xml", chart},
                            {"word/charts/chart2.xml", plain_chart},
                            {"word/charts/bad.xml", bad_chart},
                            {"word/charts/empty.xml", no_series},
                            {"outside.xml", chart},
                            {"word/media/image1.png", png},
                            {"word/media/image1.svg", "<svg/>"},
                            {"word/media/unused.png", png}}));
  ASSERT_TRUE(doc) << doc.error().message();
  // Note references print as "[^10]" and "[^e2]", with "e" marking endnotes. Chart tables start
  // with a header row: the category column, titled with the chart title when there is one, and
  // then each series name. "3.0" prints as "3" and "#N/A" as an empty cell. rId16 points at chart1
  // again and gives a second copy of its table. Footnote 1 is listed even though nothing
  // references it. The separator note (-1) is dropped, and footnote ids sort as 1, 2, 10, then
  // "x".
  EXPECT_EQ(blocks(*doc), (Texts{"first", "T:cell;", "[^10][^e2]", "T:Category (Sales)|North;Q1|3;", "T:Category|S;a|;",
                                 "T:Category (Sales)|North;Q1|3;", "N1:one", "N2:two", "N10:ten", "Nx:odd", "Ne1:e one", "Ne2:e two"}));

  const model::Section& s = doc->sections.at(0);
  // The background records the relationship id from `v:fill` instead of image data.
  EXPECT_EQ(s.background_image, "rId10");
  EXPECT_FALSE(s.header);
  EXPECT_FALSE(s.footer);

  std::vector<std::string> ids;
  for (const auto& [id, r] : doc->resources) ids.push_back(id);
  // Resources include rId12 and rId15, which the body never references. rId13 (external) and rId14
  // (part absent) are left out.
  EXPECT_EQ(ids, (Texts{"rId10", "rId11", "rId12", "rId15"}));
  const model::Resource& cat = doc->resources.at("rId10");
  // The alt text comes from the `descr` attribute on the drawing's `docPr`, so it lands only on
  // the blip that drawing embeds.
  EXPECT_EQ(cat.alt_text, "A cat");
  EXPECT_EQ(cat.mime_type, "image/png");
  // The width is read from the image header inside `png`, not from the drawing markup.
  EXPECT_EQ(cat.width, 2u);
  // rId12 targets the same part as rId10 and holds the same bytes, but it has no alt text because
  // no drawing names it.
  EXPECT_EQ(doc->resources.at("rId12").data, cat.data);
  EXPECT_FALSE(doc->resources.at("rId12").alt_text);
  const model::Resource& svg = doc->resources.at("rId11");
  // An SVG reached through the blip's extension list becomes an alternate of the raster blip,
  // linked back to it by id.
  EXPECT_EQ(svg.role, model::ResourceRole::Alternate);
  EXPECT_EQ(svg.companion_of, "rId10");
  EXPECT_FALSE(svg.alt_text);
}

// Each case parses its own one-part package. `blocks()` flattens the first section so whole block
// sequences can be compared.
TEST(DocxDocument, BodyStream) {
  struct Case {
    const char* name;
    std::string body;
    Texts blocks;
  };
  const Case cases[] = {
      {"paragraph, table, paragraph", p("a") + "<w:tbl><w:tr><w:tc>" + p("b") + "</w:tc></w:tr></w:tbl>" + p("c"), {"a", "T:b;", "c"}},
      {"empty body", "", {}},
      {"self-closing paragraph gives no block", "<w:p/>" + p("x") + "<w:p></w:p>", {"x", ""}},
      {"nested table is one block", "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>" + p("in") + "</w:tc></w:tr></w:tbl>" + p("out") + "</w:tc></w:tr></w:tbl>", {"T:out;"}},
      {"content control paragraph", "<w:sdt><w:sdtContent>" + p("inside") + "</w:sdtContent></w:sdt>", {"inside"}},
      {"CDATA is text", "<w:p><w:r><w:t>a<![CDATA[b]]>c</w:t></w:r></w:p>", {"abc"}},
      {"references and white space kept", "<w:p><w:r><w:t xml:space=\"preserve\"> x &amp; &#x2019;y </w:t></w:r></w:p>", {" x & \xE2\x80\x99y "}},
      {"text box paragraphs follow their anchor",
       "<w:p><w:r><w:t>anchor</w:t></w:r><w:r><mc:AlternateContent><mc:Choice><w:drawing><wps:txbx><w:txbxContent>" + p("box 1") + p("box 2") +
           "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>" + p("box 1") +
           "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>",
       {"anchor", "box 1", "box 2"}},
  };
  // `SCOPED_TRACE` tags each failure with the case name, and the loop keeps going after an
  // `EXPECT` fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(package(c.body));
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(blocks(*doc), c.blocks);
  }
}

// Texts that many paragraphs repeat (fonts, colours, link targets, style ids) are stored once.
TEST(DocxDocument, RepeatedRunTextsShareOneCopy) {
  const std::string para =
      "<w:p><w:pPr><w:pStyle w:val=\"Body\"/></w:pPr><w:hyperlink r:id=\"rId9\"><w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/>"
      "<w:color w:val=\"FF0000\"/></w:rPr><w:t>x</w:t></w:r></w:hyperlink></w:p>";
  // The hyperlink's `r:id` resolves through the main part's relationships to the external URL.
  auto doc = parse(package(para + para, {{"rId9", "hyperlink", "https://example.com/", true}}));
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& a = std::get<model::Paragraph>(doc->sections[0].content[0]);
  const auto& b = std::get<model::Paragraph>(doc->sections[0].content[1]);
  EXPECT_EQ(a.style_id, "Body");
  EXPECT_EQ(a.runs[0].style.font, "Arial");
  EXPECT_EQ(a.runs[0].hyperlink, "https://example.com/");
  EXPECT_EQ(&*a.style_id, &*b.style_id);
  EXPECT_EQ(&*a.runs[0].style.font, &*b.runs[0].style.font);
  EXPECT_EQ(&*a.runs[0].style.color, &*b.runs[0].style.color);
  EXPECT_EQ(&*a.runs[0].hyperlink, &*b.runs[0].hyperlink);
}

// The main part is cut off with no closing tags. The parser still keeps the finished paragraph "a"
// and quietly drops the unfinished table or paragraph, instead of failing.
TEST(DocxDocument, PartEndingInsideATableOrParagraph) {
  for (const std::string& tail : {std::string("<w:tbl><w:tr><w:tc>") + p("b"), std::string("<w:p><w:r><w:t>b</w:t></w:r>")}) {
    SCOPED_TRACE(tail);
    PackageParts parts = package("");
    // Index 2 is `word/document.xml`, because `package()` always places it third. The replacement
    // also has no XML declaration.
    parts[2].second = "<w:document " + std::string(test_support::kWordNamespaces) + "><w:body>" + p("a") + tail;
    auto doc = parse(parts);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(blocks(*doc), (Texts{"a"}));
  }
}

// The text box paragraph inside the anchor takes number 1 before the anchor itself. So the anchor,
// though it comes first in the block list, gets 2, and the following paragraph gets 3.
TEST(DocxDocument, TextBoxParagraphsAreNumberedFirst) {
  const std::string body = "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>anchor</w:t></w:r>"
                           "<w:r><w:drawing><w:txbxContent>" + numbered("in box") + "</w:txbxContent></w:drawing></w:r></w:p>" + numbered("next");
  auto doc = parse(package(body, {{"rId1", "numbering", "numbering.xml"}}, {{"word/numbering.xml", kNumbering}}));
  ASSERT_TRUE(doc) << doc.error().message();
  std::vector<std::pair<std::string, std::uint32_t>> numbers;
  for (const model::Block& b : doc->sections[0].content) {
    const auto& para = std::get<model::Paragraph>(b);
    ASSERT_TRUE(para.list_info);
    // `value_or(0)` lets a missing number show up as 0 in the comparison instead of throwing.
    numbers.emplace_back(para.plain_text(), para.list_info->number.value_or(0));
  }
  EXPECT_EQ(numbers, (std::vector<std::pair<std::string, std::uint32_t>>{{"anchor", 2}, {"in box", 1}, {"next", 3}}));
}

// Body table cells are read by the paragraph reader but never numbered: the list goes on around them.
TEST(DocxDocument, CellParagraphsLeaveListsAlone) {
  // With `kNumbering`, the counting goes: "before" is 1, the cell paragraph is skipped, "after" is
  // 2.
  const std::string body = numbered("before") + "<w:tbl><w:tr><w:tc>" + numbered("in cell") + "</w:tc></w:tr></w:tbl>" + numbered("after");
  auto doc = parse(package(body, {{"rId1", "numbering", "numbering.xml"}}, {{"word/numbering.xml", kNumbering}}));
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& content = doc->sections.at(0).content;
  ASSERT_EQ(content.size(), 3u);
  EXPECT_EQ(std::get<model::Paragraph>(content[0]).list_info->number, 1u);
  // The cell paragraph uses numId 1 like the others but gets no `list_info` at all.
  EXPECT_FALSE(std::get<model::Table>(content[1]).rows.at(0).cells.at(0).content.at(0).list_info);
  EXPECT_EQ(std::get<model::Paragraph>(content[2]).list_info->number, 2u);
}

// Header and footer paragraphs are gathered from every `headerReference` and `footerReference` the
// section properties list, with table cells flattened into paragraphs. Repeated ids are read once.
// References with no relationship or with an absent target add nothing. A malformed header keeps
// only the paragraphs before the break, and no error is raised.
TEST(DocxDocument, HeadersAndFooters) {
  const std::string sect =
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH1\"/><w:headerReference w:type=\"first\" r:id=\"rH1\"/>"
      "<w:headerReference w:type=\"even\" r:id=\"rH2\"/><w:headerReference r:id=\"rNone\"/><w:headerReference r:id=\"rMissing\"/>"
      "<w:footerReference w:type=\"default\" r:id=\"rF1\"/></w:sectPr>";
  const std::string body =
      numbered("body one") + "<w:p><w:pPr><w:sectPr><w:headerReference r:id=\"rH3\"/></w:sectPr></w:pPr></w:p>" +
      "<w:tbl><w:tr><w:tc><w:p><w:pPr><w:sectPr><w:headerReference r:id=\"rH4\"/></w:sectPr></w:pPr></w:p></w:tc></w:tr></w:tbl>" + sect;
  const std::string styles = part("w:styles", "<w:style w:styleId=\"H\"><w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>");
  const std::string header1 = part("w:hdr",
                                   "<w:p><w:pPr><w:pStyle w:val=\"H\"/></w:pPr><w:hyperlink r:id=\"rL\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>"
                                   "<w:p><w:r><w:t xml:space=\"preserve\">   </w:t></w:r></w:p>"
                                   "<w:tbl><w:tr><w:tc>" + p("c1") + "</w:tc><w:tc>" + p("c2") + "</w:tc></w:tr></w:tbl>");
  const std::string header2 = part("w:hdr", p("second") + "<w:p><w:r><w:t>broken</w:t></w:r></w:q>" + p("never"));
  const std::string header3 = part("w:hdr", "<w:p><w:r><w:drawing><w:txbxContent>" + p("boxed") + "</w:txbxContent></w:drawing></w:r></w:p>");
  const std::string footer = part("w:ftr", numbered("footer item"));
  auto doc = parse(package(body,
                           {{"rH1", "header", "header1.xml"},
                            {"rH2", "header", "header2.xml"},
                            {"rH3", "header", "header3.xml"},
                            {"rH4", "header", "header4.xml"},
                            {"rMissing", "header", "nothere.xml"},
                            {"rF1", "footer", "footer1.xml"},
                            {"rL", "hyperlink", "https://document.example", true},
                            {"rId1", "numbering", "numbering.xml"},
                            {"rId2", "styles", "styles.xml"}},
                           {{"word/header1.xml", header1},
                            {"word/_rels/header1.xml.rels", relationships_xml({{"rL", "hyperlink", "https://header.example", true}})},
                            {"word/header2.xml", header2},
                            {"word/header3.xml", header3},
                            {"word/header4.xml", part("w:hdr", p("in table ref"))},
                            {"word/footer1.xml", footer},
                            {"word/numbering.xml", kNumbering},
                            {"word/styles.xml", styles}}));
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Section& s = doc->sections.at(0);
  // Header ids in document order: rH3 (paragraph section), then rH1 twice, rH2, rNone, rMissing.
  EXPECT_EQ(texts(s.header), (Texts{"boxed", "link", "c1", "c2", "second"}));
  ASSERT_TRUE(s.header);
  const model::Paragraph& link = (*s.header)[1];
  // Style H has outline level 0 in styles.xml, yet header paragraphs keep the style id without
  // being given a heading level.
  EXPECT_EQ(link.heading, model::HeadingLevel::None);
  EXPECT_EQ(link.style_id, "H");
  // Inside a header, `rL` resolves through the header's own relationships part and not the main
  // part's, which would give document.example.
  EXPECT_EQ(link.runs.at(0).hyperlink, "https://header.example");
  EXPECT_EQ(texts(s.footer), (Texts{"footer item"}));
  ASSERT_TRUE(s.footer);
  ASSERT_TRUE((*s.footer)[0].list_info);
  // The footer's list item gets 2 because it carries on the numId 1 count after "body one" in the
  // body.
  EXPECT_EQ((*s.footer)[0].list_info->number, 2u);
}

// A header whose paragraphs are all empty or whitespace makes the section's header absent, not an
// empty list.
TEST(DocxDocument, BlankHeaderIsAbsent) {
  auto doc = parse(package(p("x") + "<w:sectPr><w:headerReference r:id=\"rH\"/></w:sectPr>", {{"rH", "header", "header1.xml"}},
                           {{"word/header1.xml", part("w:hdr", "<w:p/><w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>")}}));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_FALSE(doc->sections.at(0).header);
}

TEST(DocxLoading, MissingAndBlankParts) {
  // With no styles, numbering, relationships or note parts, loading succeeds and every table is
  // empty. `package()` adds no relationships part when `rels` is empty.
  auto parser = load(package(p("x")));
  ASSERT_TRUE(parser) << parser.error().message();
  EXPECT_TRUE(parser->styles.empty());
  EXPECT_TRUE(parser->numbering.instances.empty());
  EXPECT_TRUE(parser->rels.empty());
  EXPECT_TRUE(parser->footnotes.empty() && parser->endnotes.empty());

  // A styles part of only whitespace and an empty numbering part also load as empty. A blank
  // relationships part, by contrast, fails (see Failures).
  parser = load(package(p("x"), {}, {{"word/styles.xml", " \n\t "}, {"word/numbering.xml", ""}}));
  ASSERT_TRUE(parser) << parser.error().message();
  EXPECT_TRUE(parser->styles.empty());
}

// The note part is cut off twice: footnote 3 stops mid-text, and the `substr` removes the closing
// root tag that `part()` added. Notes 1 and 2 survive, note 3 is dropped, and the parse still
// succeeds.
TEST(DocxLoading, TruncatedNotesKeepWhatCameBefore) {
  const std::string notes = part("w:footnotes",
                                 "<w:footnote w:id=\"1\"><w:p><w:r><w:t>first</w:t></w:r></w:p></w:footnote>"
                                 "<w:footnote w:id=\"2\"><w:p><w:r><w:t>second</w:t></w:r></w:p></w:footnote>"
                                 "<w:footnote w:id=\"3\"><w:p><w:r><w:t>thi");
  auto doc = parse(package(p("x"), {}, {{"word/footnotes.xml", notes.substr(0, notes.size() - std::string("</w:footnotes>").size())}}));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(blocks(*doc), (Texts{"x", "N1:first", "N2:second"}));
}

TEST(DocxLoading, Failures) {
  struct Case {
    const char* name;
    PackageParts parts;
    Error::Kind kind;
    std::string message;
  };
  // An empty `message` means only the error kind is checked for that case. Parse errors in styles
  // and numbering use `XmlParse`, while errors in the main part and relationships parts use
  // `XmlParseIn`, whose message names the part.
  const Case cases[] = {
      {"unclosed styles", package(p("x"), {}, {{"word/styles.xml", "<w:styles><w:style></w:styles>"}}), Error::Kind::XmlParse, ""},
      {"unclosed numbering", package(p("x"), {}, {{"word/numbering.xml", "<w:numbering></w:num>"}}), Error::Kind::XmlParse, ""},
      {"blank relationships", package(p("x"), {}, {{"word/_rels/document.xml.rels", " \r\n"}}), Error::Kind::XmlParseIn,
       "XML parse error in word/_rels/document.xml.rels: relationship file is empty"},
      {"no main part", PackageParts{{"[Content_Types].xml", test_support::kWordContentTypes}}, Error::Kind::MissingComponent,
       "Missing component: word/document.xml"},
      {"broken body", package("<w:p><w:r></w:p>"), Error::Kind::XmlParseIn, ""},
      {"broken table", package("<w:tbl><w:tr></w:tc></w:tbl>"), Error::Kind::XmlParseIn, ""},
      {"unreadable header", package(p("x") + "<w:sectPr><w:headerReference r:id=\"rH\"/></w:sectPr>", {{"rH", "header", "header1.xml"}},
                                    {{"word/header1.xml", "<w:hdr/>"}, {"word/_rels/header1.xml.rels", ""}}),
       Error::Kind::XmlParseIn, "XML parse error in word/_rels/header1.xml.rels: relationship file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(c.parts);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), c.kind) << doc.error().message();
    if (!c.message.empty()) {
      EXPECT_EQ(doc.error().message(), c.message);
    }
  }
  // The same broken body is parsed again to check that `location()` names the main part.
  auto body = parse(package("<w:p><w:r></w:p>"));
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().location(), "word/document.xml");
}

TEST(DocxDocument, NoteIdOrder) {
  NoteMap notes;
  // Assigning through `notes[id]` creates each entry, and each holds one paragraph of text "n".
  for (const char* id : {"10", "2", "+3", "x", "-1", "18446744073709551616", "1"}) notes[id] = {{model::Paragraph::with_text("n")}};
  std::vector<std::string_view> order = note_id_order(notes);
  // Ids that read as decimal numbers sort by value, so "2" comes before "10" and "+3" falls
  // between them. "-1", an id beyond the 64-bit unsigned range, and "x" come after all numbered
  // ids, in byte order of their text.
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.end()), (Texts{"1", "2", "+3", "10", "-1", "18446744073709551616", "x"}));
}

// The bytes the allocator has handed out and not had back; nothing where it cannot say, or where
// AddressSanitizer keeps its own.
std::optional<std::size_t> heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer replaces the allocator, so glibc's counters would not reflect what the parse
  // holds.
  return std::nullopt;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return std::nullopt;
#endif
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
  // `mallinfo2` exists only from glibc 2.33 on, which the version test above checks. `uordblks`
  // counts bytes in allocated chunks and `hblkhd` counts bytes in mmap'd blocks, and large
  // allocations land in the latter, so both are added.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return std::nullopt;
#endif
}

// The budget counts what the model holds: a document of many small elements leaves it holding
// about the heap its model takes, each shape counted as the model stores it (a cell of one plain
// paragraph as its text alone, not as a cell, a paragraph and a run). The texts are short enough to
// be held in place, so the heap the parse leaves is the structure alone.
TEST(DocxBudget, HoldsWhatTheModelHolds) {
  // Each case repeats one unit `count` times: 40000 paragraphs; 5000 rows of 8 cells, which is
  // 40000 cells; 4000 paragraphs of 10 runs, which is 40000 runs; and 10000 rows of 2 cells with 2
  // paragraphs each, which is 40000 paragraphs.
  const std::string cell = "<w:tc><w:p><w:r><w:t>1.25</w:t></w:r></w:p></w:tc>";
  const std::string row = "<w:tr>" + std::string() + cell + cell + cell + cell + cell + cell + cell + cell + "</w:tr>";
  const std::string bold_run = "<w:r><w:rPr><w:b/></w:rPr><w:t>ab </w:t></w:r>";
  const std::string two_paragraph_cell = "<w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc>";
  struct Case {
    const char* name;
    std::string head, unit, tail;
    std::size_t count;
  };
  const Case cases[] = {
      {"paragraphs of one run", "", "<w:p><w:r><w:t>short line</w:t></w:r></w:p>", "", 40000},
      {"cells of one paragraph", "<w:tbl>", row, "</w:tbl>", 5000},
      {"paragraphs of ten runs", "", "<w:p>" + bold_run + bold_run + bold_run + bold_run + bold_run + bold_run + bold_run +
                                         bold_run + bold_run + bold_run + "</w:p>",
       "", 4000},
      {"cells of two paragraphs", "<w:tbl>", "<w:tr>" + two_paragraph_cell + two_paragraph_cell + "</w:tr>", "</w:tbl>", 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = c.head;
    for (std::size_t i = 0; i < c.count; ++i) body += c.unit;
    body += c.tail;
    // The package is loaded before the first heap reading, so the container and parser setup fall
    // outside the measured window and only `parse()` is counted.
    auto parser = load(package(body));
    ASSERT_TRUE(parser) << parser.error().message();
    const std::optional<std::size_t> before = heap_in_use();
    auto doc = parser->parse();
    ASSERT_TRUE(doc) << doc.error().message();
    const std::optional<std::size_t> after = heap_in_use();
    // The skip comes after the parse has run and been asserted, so success is still checked where
    // the heap cannot be read.
    if (!before || !after) GTEST_SKIP() << "the allocator does not tell what it has handed out";
    // `held` is the growth in heap still in use after `parse()` returns, and the returned document
    // keeps that growth alive.
    const auto held = static_cast<double>(*after - *before);
    const auto spent = static_cast<double>(parser->budget().spent());
    // `spent` must be within 5% of `held` either way. For example, 1,000,000 bytes held allows a
    // budget between 950,000 and 1,050,000.
    EXPECT_GT(spent, 0.95 * held) << spent << " spent, " << held << " held";
    EXPECT_LT(spent, 1.05 * held) << spent << " spent, " << held << " held";
  }
}

}  // namespace
}  // namespace quarn::docx
