// NUL characters that XML packages write as references ("&#0;") or as cell escapes ("_x0000_"):
// dropped while reading, so that every output of the C interface succeeds with the same text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
};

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
  return {
      {"xlsx", ts::make_zip(ts::xlsx_parts({{"S", sheet}}, shared)), true},
      {"docx", ts::make_zip(docx), false},
      {"pptx", deck::zip(deck::deck_parts({slide})), false},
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
    quarn_free_document(doc);
    for (const Output& o : outputs) {
      SCOPED_TRACE(o.name);
      if (!o.text) {
        ADD_FAILURE() << "the output failed";
        continue;
      }
      for (const char* word : {"nulhere", "ab", "cde"}) EXPECT_NE(o.text->find(word), std::string::npos) << *o.text;
      EXPECT_EQ(o.text->find("_x0000_"), std::string::npos) << *o.text;
    }
  }
}

}  // namespace
