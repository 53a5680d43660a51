// NUL characters that XML packages write as references ("&#0;"), as cell escapes ("_x0000_", in cells
// and in comments) or as bytes of their own (not well-formed, but written): dropped while reading, so
// that every output of the C interface succeeds with the same text, and a slide holding one draws.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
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

// The texts of the paragraphs of a JSON document, one line each: a reader may split a paragraph's
// text into runs at a reference.
void append_paragraph_texts(const nlohmann::json& value, std::string& out) {
  if (value.is_object() && value.contains("runs")) {
    for (const auto& run : value["runs"])
      if (run.contains("text")) out += run["text"].get<std::string>();
    out += '\n';
  }
  if (value.is_structured())
    for (const auto& child : value) append_paragraph_texts(child, out);
}

std::optional<std::string> json_texts(char* json) {
  std::optional<std::string> text = take(json);
  if (!text) return text;
  EXPECT_EQ(text->find("\\u0000"), std::string::npos) << *text;
  std::string out;
  append_paragraph_texts(nlohmann::json::parse(*text), out);
  return out;
}

struct Case {
  const char* name;
  std::vector<std::uint8_t> package;
  bool tables;  // the words stand in a table, so the delimited tables hold them too
  bool slides = false;  // a presentation, whose first slide is drawn too
};

// `text` with every "@" made a NUL byte.
std::string with_nul_bytes(std::string text) {
  std::replace(text.begin(), text.end(), '@', '\0');
  return text;
}

std::vector<Case> cases() {
  const std::string sheet = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"inlineStr\"><is><t>c&#x0;d_x0000_e</t></is></c></row></sheetData>";
  const std::string shared = "<si><t>nul_x0000_here</t></si><si><r><t>a&#0;</t></r><r><t>b</t></r></si>";
  ts::PackageParts docx = ts::sample_docx_parts();
  for (auto& [name, text] : docx) {
    if (name == "word/document.xml")
      text = ts::word_document("<w:p><w:r><w:t>nul&#0;here</w:t></w:r></w:p><w:p><w:r><w:t>a&#00;b</w:t></w:r></w:p>"
                               "<w:p><w:r><w:t>c&#x0;d&#x0000;e</w:t></w:r></w:p>");
  }
  const std::string slide = deck::slide(deck::shape(deck::para("nul&#0;here") + deck::para("a&#x0;b") +
                                                    deck::para("c&#0;d&#0;e")));

  // The same words with NUL bytes, in text, in attribute values and between tags.
  const std::string sheet_bytes =
      with_nul_bytes("<sheetData>@<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                     "<c r=\"C1\" t=\"inlineStr\"><is><t>c@d@@e</t></is></c></row></sheetData>");
  const std::string shared_bytes = with_nul_bytes("<si><t>nul@here</t></si><si><r><t>a@</t></r><r><t>b</t></r></si>");
  ts::PackageParts docx_bytes = ts::sample_docx_parts();
  for (auto& [name, text] : docx_bytes) {
    if (name == "word/document.xml")
      text = with_nul_bytes(ts::word_document("<w:p><w:r><w:t>nul@here</w:t></w:r></w:p>@<w:p><w:r><w:t xml:space=\"pre@serve\">"
                                              "a@b</w:t></w:r></w:p><w:p><w:r><w:t>c@d@@@e</w:t></w:r></w:p>"));
  }
  const std::string slide_bytes = with_nul_bytes(
      deck::slide(deck::shape(deck::para("nul@here") + deck::para("a@@b") + deck::para("c@d@e") + "@")));

  // Comments carry the escapes cells do.
  const std::string commented = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>x</v></c><c r=\"B1\" t=\"str\">"
                                "<v>y</v></c></row></sheetData>";
  const std::string comments = ts::sheet_part(
      "comments", "<commentList><comment ref=\"A1\"><text><r><t>nul_x0000_here _x0061_b</t></r></text></comment>"
                  "<comment ref=\"B1\"><text><t>c_x0000_d_x0065_</t></text></comment></commentList>");
  const auto comment_rels = std::vector<ts::SampleRel>{{"rId1", "comments", "../comments1.xml"}};

  return {
      {"xlsx", ts::make_zip(ts::xlsx_parts({{"S", sheet}}, shared)), true},
      {"docx", ts::make_zip(docx), false},
      {"pptx", deck::zip(deck::deck_parts({slide})), false, true},
      {"xlsx, NUL bytes", ts::make_zip(ts::xlsx_parts({{"S", sheet_bytes}}, shared_bytes)), true},
      {"docx, NUL bytes", ts::make_zip(docx_bytes), false},
      {"pptx, NUL bytes", deck::zip(deck::deck_parts({slide_bytes})), false, true},
      {"xlsx, escapes in comments",
       ts::make_zip(ts::xlsx_parts({{"S", commented, comment_rels}}, std::nullopt, std::nullopt,
                                   {{"xl/comments1.xml", comments}})),
       true},
  };
}

TEST(XmlNulCharacters, EveryOutputDropsThem) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    QuarnDocument* doc = quarn_parse_bytes(c.package.data(), c.package.size());
    ASSERT_NE(doc, nullptr) << quarn_last_error();
    struct Output {
      const char* name;
      std::optional<std::string> text;
    };
    std::vector<Output> outputs = {
        {"markdown", take(quarn_to_markdown(doc, 0))},
        {"refined markdown", take(quarn_to_markdown_with_options(doc, R"({"refine":true})"))},
        {"text", take(quarn_to_text(doc))},
        {"plain text", take(quarn_plain_text(doc))},
        {"json", json_texts(quarn_to_json(doc, 0))},
    };
    if (c.tables) outputs.push_back({"tables", take(quarn_tables(doc, 1))});
    if (c.slides) {
      std::size_t len = 0;
      std::uint8_t* png = quarn_render_section(doc, 0, R"({"dpi":24,"system_fonts":false})", &len, nullptr);
      EXPECT_NE(png, nullptr) << quarn_last_error();
      quarn_free_bytes(png, len);
    }
    quarn_free_document(doc);
    for (const Output& o : outputs) {
      SCOPED_TRACE(o.name);
      if (!o.text) {
        ADD_FAILURE() << "the output failed";
        continue;
      }
      for (const char* word : {"nulhere", "ab", "cde"}) EXPECT_NE(o.text->find(word), std::string::npos) << *o.text;
      EXPECT_EQ(o.text->find("_x00"), std::string::npos) << *o.text;
      EXPECT_EQ(o.text->find("\xEF\xBF\xBD"), std::string::npos) << *o.text;  // no replacement character
    }
  }
}

}  // namespace
