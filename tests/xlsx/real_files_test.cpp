// Spreadsheets written by LibreOffice (from flat ODS and CSV sources) read with the expected structure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "detect/dispatch.h"
#include "xlsx/parser.h"
#include "xlsx_fixture.h"

namespace quarn::xlsx {
namespace {

// Files come from the directory named by QUARN_TEST_DATA, or from tests/data relative to the
// working directory, under its xlsx folder. An error from opening the container or building the
// parser is returned as the result's error.
Result<model::Document> read_file(const std::string& name) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  std::string path = std::string(root ? root : "tests/data") + "/xlsx/" + name;
  auto package = container::OoxmlContainer::open(path);
  if (!package) return make_error(package.error());
  auto parser = XlsxParser::from_container(std::move(*package));
  if (!parser) return make_error(parser.error());
  return parser->parse();
}

TEST(XlsxRealFiles, Tables) {
  struct Sheet {
    const char* name;
    std::vector<std::string> rows;
  };
  struct Case {
    const char* file;
    std::vector<Sheet> sheets;
  };
  // Each case lists a file's sheets in order with their rows as shape gives them, cells joined by
  // "|". "Bergen, Vestland" keeps its comma, and the Notes cell keeps its line break inside a
  // single cell.
  const Case cases[] = {
      {"budget.xlsx",
       {{"Budget",
         {"Spending 2024{3,1}", "Item|Date|Amount", "Rent|2024-01-01|1200.5",
          "Food & drink [Comment: Paid late]|2024-02-29|310", "Paid|1"}},
        {"Notes", {"First line\nsecond line"}}}},
      {"cities.xlsx",
       {{"cities",
         {"City|Population|Area", "Oslo|709037|454", "Bergen, Vestland|291189|465.3", "Tromsø|77544|2520.6"}}}},
      {"picture.xlsx", {{"Pictures", {"Logo below"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto doc = read_file(c.file);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->format, model::DocumentFormat::Xlsx);
    ASSERT_EQ(doc->sections.size(), c.sheets.size());
    // page_count equals the number of sheets.
    EXPECT_EQ(doc->metadata.page_count, c.sheets.size());
    for (std::size_t i = 0; i < c.sheets.size(); ++i) {
      SCOPED_TRACE(c.sheets[i].name);
      EXPECT_EQ(doc->sections[i].name, c.sheets[i].name);
      const model::Table* table = first_table(doc->sections[i]);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(shape(*table), c.sheets[i].rows);
      // Every sheet's first row is marked as a header.
      EXPECT_TRUE(table->rows.at(0).is_header);
    }
  }
}

TEST(XlsxRealFiles, BudgetDetails) {
  auto doc = read_file("budget.xlsx");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->metadata.title, "Household budget");
  const model::Table* table = first_table(doc->sections[0]);
  ASSERT_NE(table, nullptr);
  // Row 3's first cell is the "Food & drink" cell of the rows above; its comment makes a second,
  // italic run. Row 2's first cell, "Rent", carries the link. The budget has no pictures, so it
  // holds no resources.
  const auto& runs = table->rows.at(3).cells.at(0).content.at(0).runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[1].style.italic);
  EXPECT_EQ(table->rows.at(2).cells.at(0).content.at(0).runs.at(0).hyperlink, "https://example.com/rent");
  EXPECT_TRUE(doc->resources.empty());
}

TEST(XlsxRealFiles, DrawingPicture) {
  auto doc = read_file("picture.xlsx");
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Section& sheet = doc->sections.at(0);
  // The picture follows the sheet's table as the section's second content item and names its
  // resource by the media file name.
  ASSERT_EQ(sheet.content.size(), 2u);
  const auto* image = std::get_if<model::Image>(&sheet.content[1]);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->resource_id, "image1.png");
  EXPECT_EQ(image->alt_text, "Red square");
  // The placed image and its resource keep separate sizes and alt texts: 720000 by 540000 here, 4
  // by 3 on the resource.
  EXPECT_EQ(image->width, 720000u);
  EXPECT_EQ(image->height, 540000u);
  ASSERT_EQ(doc->resources.size(), 1u);
  const model::Resource& resource = doc->resources.at("image1.png");
  EXPECT_EQ(resource.mime_type, "image/png");
  EXPECT_EQ(resource.width, 4u);
  EXPECT_EQ(resource.height, 3u);
  EXPECT_EQ(resource.alt_text, "A small red picture");
}

// A workbook in the 1904 date system, written by LibreOffice as XLSX and as Excel 97-2003 from one
// flat ODS source: both readers give the same dates.
TEST(XlsxRealFiles, Date1904LikeTheExcelReader) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  const std::string dir = std::string(root ? root : "tests/data") + "/xlsx/";
  // All three files must give these rows. For the x15 file, that means the extension workbookPr
  // after the sheets leaves the 1904 system in force.
  const std::vector<std::string> want = {"Event|Date", "Epoch|1904-01-01", "New year|2023-01-02",
                                         "Leap day|2024-02-29"};
  // dates1904_x15.xlsx, made by scripts/make_dates1904_x15.py, adds the x15:workbookPr that Excel writes
  // after the sheets: it says nothing of the date system.
  for (const char* file : {"dates1904.xlsx", "dates1904.xls", "dates1904_x15.xlsx"}) {
    SCOPED_TRACE(file);
    // parse_file picks the reader for each file, so the XLSX and XLS readers are held to one list
    // of rows.
    auto parsed = detect::parse_file(dir + file);
    ASSERT_TRUE(parsed) << parsed.error().message();
    const model::Document& doc = parsed->document;
    ASSERT_EQ(doc.sections.size(), 1u);
    EXPECT_EQ(doc.sections[0].name, "Dates");
    const model::Table* t = first_table(doc.sections[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(shape(*t), want);
  }
}

}  // namespace
}  // namespace quarn::xlsx
