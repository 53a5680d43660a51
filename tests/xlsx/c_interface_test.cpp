// Spreadsheet packages end to end through the C interface: parse, JSON, plain text, Markdown, tables.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "quarn.h"
#include "support/sample_xlsx.h"

namespace {

namespace ts = quarn::test_support;

// Copies a string the C interface handed out and then releases it with quarn_free_string, so each
// call site works with a std::string it owns; a null pointer gives an empty string and is still
// passed to the release call.
std::string take(char* s) {
  std::string out = s ? s : "";
  quarn_free_string(s);
  return out;
}

// A package built in memory from the sample parts goes through every output of the C interface;
// the handle stays in use until quarn_free_document at the end.
TEST(XlsxThroughCInterface, SampleWorkbook) {
  const std::vector<std::uint8_t> zip = ts::make_zip(ts::sample_xlsx_parts());
  QuarnDocument* doc = quarn_parse_bytes(zip.data(), zip.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  EXPECT_EQ(quarn_section_count(doc), 2);

  auto json = nlohmann::json::parse(take(quarn_to_json(doc, 0)));
  EXPECT_EQ(json["format"], "xlsx");
  // page_count counts the two sheets, the same number quarn_section_count gives.
  EXPECT_EQ(json["metadata"]["page_count"], 2);
  const auto& sheet = json["sections"][0];
  EXPECT_EQ(sheet["name"], "Data");
  const auto& table = sheet["content"][0];
  EXPECT_EQ(table["type"], "Table");
  EXPECT_EQ(table["rows"][0]["is_header"], true);
  EXPECT_EQ(table["rows"][0]["cells"][0]["col_span"], 2);
  EXPECT_EQ(table["rows"][2]["cells"][1]["content"][0]["runs"][0]["text"], "2024-01-01");
  EXPECT_EQ(table["rows"][2]["cells"][0]["content"][0]["runs"][0]["hyperlink"], "https://example.com/ada");
  EXPECT_EQ(json["sections"][1]["name"], "Empty");

  // Plain text joins cells with tabs and rows with newlines, with no newline after the last row;
  // the comment is appended to Grace's cell, and neither sheet name appears.
  EXPECT_EQ(take(quarn_plain_text(doc)),
            "People\nName\tBorn\tActive\nAda\t2024-01-01\tTRUE\nGrace [Comment: Checked]\t2000-01-01T12:00:00\tFALSE");
  // The tables output has one entry per sheet, the empty sheet included; each text is CSV with
  // CRLF after every row, and the merged title row keeps its two empty columns as "People,,".
  auto tables = nlohmann::json::parse(take(quarn_tables(doc, 0)));
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]["text"],
            "People,,\r\nName,Born,Active\r\nAda,2024-01-01,TRUE\r\nGrace [Comment: Checked],2000-01-01T12:00:00,FALSE\r\n");

  const std::string markdown = take(quarn_to_markdown(doc, 0));
  EXPECT_TRUE(markdown.starts_with("## Data\n")) << markdown;
  EXPECT_NE(markdown.find("| Name | Born | Active |"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("[Ada](https://example.com/ada)"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("2000-01-01T12:00:00"), std::string::npos) << markdown;
  const std::string text = take(quarn_to_text(doc));
  EXPECT_NE(text.find("Grace [Comment: Checked]"), std::string::npos) << text;
  quarn_free_document(doc);
}

TEST(XlsxThroughCInterface, BrokenWorkbookReportsItsKind) {
  ts::PackageParts parts = ts::sample_xlsx_parts();
  for (auto& [name, text] : parts)
    if (name == "xl/worksheets/sheet1.xml") text = "<worksheet><sheetData><row><c t=\"s\"><v>99</v></c></row></sheetData></worksheet>";
  const std::vector<std::uint8_t> zip = ts::make_zip(parts);
  EXPECT_EQ(quarn_parse_bytes(zip.data(), zip.size()), nullptr);
  // When parsing returns null, the kind and message of the failure are read back through the
  // last-error calls.
  EXPECT_EQ(quarn_last_error_kind(), QUARN_ERROR_INVALID_DATA);
  EXPECT_STREQ(quarn_last_error(), "Invalid data: shared string index out of range: 99");
}

}  // namespace
