// Names that come out empty: a relationship target written empty (or as a reference to NUL) and a
// sheet without a name. Each used to cost the whole package or the whole sheet; now a link without a
// target is its text, and a sheet without a name keeps its cells under a name from its place.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pptx/deck.h"
#include "quarn.h"
#include "support/sample_docx.h"
#include "support/sample_xlsx.h"
#include "support/zip_builder.h"

namespace {

namespace ts = quarn::test_support;
namespace deck = quarn::pptx::testing;

std::optional<std::string> take(char* s) {
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  quarn_free_string(s);
  return out;
}

struct Case {
  const char* name;
  std::vector<std::uint8_t> package;
  std::vector<std::string> markdown;  // texts the Markdown holds, in this order
};

// A workbook of one cell per sheet ("cell 1", "cell 2", ...) whose sheet list is `sheets`, the `sheet`
// elements as written without their r:id.
std::vector<std::uint8_t> workbook(const std::vector<std::string>& sheets) {
  std::vector<ts::XlsxSheet> parts;
  std::string list;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    parts.push_back({"S" + n, "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>cell " + n + "</v></c></row></sheetData>"});
    list += "<sheet " + sheets[i] + " r:id=\"rId" + n + "\"/>";
  }
  ts::PackageParts package = ts::xlsx_parts(parts);
  for (auto& [name, text] : package) {
    if (name == "xl/workbook.xml") text = ts::sheet_part("workbook", "<sheets>" + list + "</sheets>");
  }
  return ts::make_zip(package);
}

std::vector<Case> cases() {
  std::vector<Case> out;

  // A slide link whose relationship has no target, and a hyperlink relationship nothing uses.
  for (const char* target : {"", "&#x0;"}) {
    const std::string slide = deck::slide(deck::shape(
        "<a:p><a:r><a:rPr><a:hlinkClick r:id=\"rId5\"/></a:rPr><a:t>linked</a:t></a:r><a:r><a:t> words</a:t></a:r></a:p>"));
    const deck::Parts parts = deck::deck_parts(
        {slide}, {{"ppt/slides/_rels/slide1.xml.rels",
                   deck::rels({{"rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                               {"rId5", "hyperlink", target, true},
                               {"rId6", "hyperlink", target, true}})}});
    out.push_back({*target ? "pptx, link target of a reference to NUL" : "pptx, empty link target", deck::zip(parts),
                   {"linked words"}});
  }

  // A Word hyperlink whose relationship has an empty target.
  ts::PackageParts docx = ts::sample_docx_parts();
  for (auto& [name, text] : docx) {
    if (name != "word/_rels/document.xml.rels") continue;
    const std::string target = ts::kSampleDocxLinkTarget;
    text.replace(text.find(target), target.size(), "");
  }
  out.push_back({"docx, empty link target", ts::make_zip(docx), {"Intro", "site"}});

  // A sheet link whose relationship has an empty target.
  const std::string linked = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>cell</v></c></row></sheetData>"
                             "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>";
  out.push_back({"xlsx, empty link target",
                 ts::make_zip(ts::xlsx_parts({{"S", linked, {{"rId1", "hyperlink", "", true}}}})),
                 {"S", "cell"}});

  // Sheets without a name, named from their place without taking another sheet's name.
  out.push_back({"xlsx, empty sheet name",
                 workbook({"name=\"\"", "name=\"B\""}),
                 {"Sheet1", "cell 1", "B", "cell 2"}});
  out.push_back({"xlsx, sheet name of a reference to NUL",
                 workbook({"name=\"A\"", "name=\"&#0;\"", "sheetId=\"3\""}),
                 {"A", "cell 1", "Sheet2", "cell 2", "Sheet3", "cell 3"}});
  out.push_back({"xlsx, sheet name of NUL bytes",
                 workbook({std::string("name=\"\0\0\"", 10)}),
                 {"Sheet1", "cell 1"}});
  out.push_back({"xlsx, place names taken",
                 workbook({"name=\"sheet2\"", "name=\"\"", "name=\"Sheet2 (2)\"", "name=\"Sheet1\"", "name=\"\""}),
                 {"sheet2", "cell 1", "Sheet2 (3)", "cell 2", "Sheet2 (2)", "cell 3", "Sheet1", "cell 4", "Sheet5",
                  "cell 5"}});
  return out;
}

TEST(EmptyNames, DocumentReadsWhole) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    QuarnDocument* doc = quarn_parse_bytes(c.package.data(), c.package.size());
    ASSERT_NE(doc, nullptr) << quarn_last_error();
    const std::optional<std::string> markdown = take(quarn_to_markdown(doc, 0));
    const std::optional<std::string> json = take(quarn_to_json(doc, 0));
    quarn_free_document(doc);
    ASSERT_TRUE(markdown) << quarn_last_error();
    ASSERT_TRUE(json) << quarn_last_error();
    std::size_t at = 0;
    for (const std::string& text : c.markdown) {
      const std::size_t found = markdown->find(text, at);
      EXPECT_NE(found, std::string::npos) << text << " in\n" << *markdown;
      if (found != std::string::npos) at = found + text.size();
    }
    // No link is left pointing at nothing.
    EXPECT_EQ(markdown->find("]()"), std::string::npos) << *markdown;
    EXPECT_EQ(json->find("\"hyperlink\":\"\""), std::string::npos) << *json;
    EXPECT_EQ(json->find("\"hyperlink\": \"\""), std::string::npos) << *json;
  }
}

}  // namespace
