// Word-processing packages through the C interface: parse, plain text, JSON, tables and failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "quarn.h"
#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace {

namespace ts = quarn::test_support;

// Copies the string returned by the C interface and then hands it back to quarn_free_string, so
// callers never hold the raw pointer; a null result becomes an empty string.
std::string take(char* s) {
  std::string out = s ? s : "";
  quarn_free_string(s);
  return out;
}

// Rebuilds the sample package with the part named `name` replaced by `text` and every other part
// as before; if no part has that name, the package is unchanged.
std::vector<std::uint8_t> sample_with(const std::string& name, const std::string& text) {
  ts::PackageParts parts = ts::sample_docx_parts();
  for (auto& [n, t] : parts)
    if (n == name) t = text;
  return ts::make_zip(parts);
}

TEST(DocxThroughCInterface, SampleDocument) {
  const std::vector<std::uint8_t> zip = ts::make_zip(ts::sample_docx_parts());
  QuarnDocument* doc = quarn_parse_bytes(zip.data(), zip.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  EXPECT_EQ(take(quarn_plain_text(doc)), ts::kSampleDocxPlainText);
  EXPECT_EQ(quarn_section_count(doc), 1);

  // With flag 0 the body runs as: heading, two list items numbered 1 and 2, a table whose first
  // row is a header, a hyperlink paragraph, then the note block at index 6; the size check pins
  // that no other block appears.
  auto json = nlohmann::json::parse(take(quarn_to_json(doc, 0)));
  const auto& content = json["sections"][0]["content"];
  EXPECT_EQ(content[0]["heading"], "H1");
  EXPECT_EQ(content[2]["list_info"]["number"], 1);
  EXPECT_EQ(content[3]["list_info"]["number"], 2);
  EXPECT_EQ(content[4]["type"], "Table");
  EXPECT_EQ(content[4]["rows"][0]["is_header"], true);
  EXPECT_EQ(content[5]["runs"][0]["hyperlink"], ts::kSampleDocxLinkTarget);
  EXPECT_EQ(content[6]["type"], "Note");
  EXPECT_EQ(content[6]["label"], "1");
  EXPECT_EQ(content[6]["content"][0]["runs"][0]["text"], "Note text");
  EXPECT_EQ(content.size(), 7u);
  quarn_free_document(doc);
}

TEST(DocxThroughCInterface, Failures) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> zip;
    int32_t kind;
    const char* message;
  };
  // Kept so the truncated case can cut the last 40 bytes off the real styles part and leave its
  // XML unclosed.
  std::string styles;
  for (const auto& [n, t] : ts::sample_docx_parts())
    if (n == "word/styles.xml") styles = t;
  const Case cases[] = {
      {"blank relationship part", sample_with("word/_rels/document.xml.rels", ""), 6,
       "XML parse error in word/_rels/document.xml.rels: relationship file is empty"},
      {"truncated styles", sample_with("word/styles.xml", styles.substr(0, styles.size() - 40)), 6, nullptr},
      {"no main part", sample_with("word/document.xml", ""), 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuarnDocument* doc = quarn_parse_bytes(c.zip.data(), c.zip.size());
    // Kind 0 marks the case expected to parse rather than fail.
    if (c.kind == 0) {
      // An empty main part is a document without body blocks, not a failure; its notes part still
      // gives the note.
      ASSERT_NE(doc, nullptr) << quarn_last_error();
      EXPECT_EQ(take(quarn_plain_text(doc)), "[^1]: Note text");
      quarn_free_document(doc);
      continue;
    }
    // On failure no handle is returned, and the kind and message of the last error describe it; a
    // null message means only the kind is checked.
    ASSERT_EQ(doc, nullptr);
    EXPECT_EQ(quarn_last_error_kind(), c.kind);
    if (c.message) {
      EXPECT_STREQ(quarn_last_error(), c.message);
    }
  }
}

}  // namespace
