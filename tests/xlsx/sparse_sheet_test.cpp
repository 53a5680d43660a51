// Sparse sheets: every value stays in its column however long the sheet, and sheets whose cells lie
// too far apart for their size fail, naming the sheet, within bounded memory.
#include <gtest/gtest.h>

#include "support/peak_memory.h"
#include "xlsx/parser.h"
#include "xlsx_fixture.h"

namespace quarn::xlsx {
namespace {

using test_support::PackageParts;
using test_support::xlsx_parts;

// A package whose sheets are deflated, as writers store them.
std::vector<std::uint8_t> deflated_package(const PackageParts& parts) {
  test_support::ZipBuilder zip;
  for (const auto& [name, text] : parts) zip.add_deflated(name, text);
  return zip.build();
}

Result<model::Document> parse_deflated(const PackageParts& parts) {
  auto pkg = container::OoxmlContainer::from_bytes(deflated_package(parts));
  if (!pkg) return make_error(pkg.error());
  auto parser = XlsxParser::from_container(std::move(*pkg));
  if (!parser) return make_error(parser.error());
  return parser->parse();
}

TEST(SparseSheet, EveryValueInItsColumn) {
  // 130,000 rows with values in A and K: nine empty cells between them in every row, far more in all
  // than a fixed bound of a million.
  constexpr std::uint32_t kRows = 130000;
  std::string body = "<sheetData>";
  body.reserve(std::size_t{kRows} * 64);
  for (std::uint32_t r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    body += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"K" + n + "\"><v>-" + n +
            "</v></c></row>";
  }
  body += "</sheetData>";
  auto doc = parse_deflated(xlsx_parts({{"Long", body}}));
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Table* t = first_table(doc->sections[0]);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->rows.size(), kRows);
  std::uint32_t misplaced = 0;
  for (std::uint32_t r = 0; r < kRows; ++r) {
    const std::vector<const model::Cell*> cells = test_support::shown_cells(t->rows[r]);
    const std::string n = std::to_string(r + 1);
    const bool in_place = cells.size() == 11 && cells[0]->plain_text() == n && cells[10]->plain_text() == "-" + n;
    if (!in_place && misplaced++ == 0) ADD_FAILURE() << "row " << n << " has " << cells.size() << " cells";
  }
  EXPECT_EQ(misplaced, 0u);
}

// Rows that each name the last column: read or refused with the message naming the sheet, never a
// cell in another column, and within bounded memory.
TEST(SparseSheet, FarColumnBombs) {
  constexpr std::uint32_t kRows = 100000;
  constexpr std::size_t kMaxGrowth = std::size_t{400} << 20;
  const std::string refused = "Invalid data: sheet \"Bomb\" leaves more empty cells between its values than its size allows";
  struct Case {
    const char* name;
    std::string cell;  // the cells of each row, with "@" for its row number
    bool first_column;  // whether column A holds a value too
  };
  const std::vector<Case> cases = {
      {"empty cells", "<c r=\"XFD@\"/>", false},
      {"cells with text", "<c r=\"XFD@\" t=\"inlineStr\"><is><t>x</t></is></c>", false},
      {"cells with text after a first cell",
       "<c r=\"A@\"><v>1</v></c><c r=\"XFD@\" t=\"inlineStr\"><is><t>x</t></is></c>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = "<sheetData>";
    for (std::uint32_t r = 1; r <= kRows; ++r) {
      const std::string n = std::to_string(r);
      std::string cell = c.cell;
      for (std::size_t at; (at = cell.find('@')) != std::string::npos;) cell.replace(at, 1, n);
      body += "<row r=\"" + n + "\">" + cell + "</row>";
    }
    body += "</sheetData>";
    const std::vector<std::uint8_t> package = deflated_package(xlsx_parts({{"Bomb", body}}));
    body = std::string();

    test_support::PeakMemoryProbe probe;
    {
      auto pkg = container::OoxmlContainer::from_bytes(package);
      ASSERT_TRUE(pkg) << pkg.error().message();
      auto parser = XlsxParser::from_container(std::move(*pkg));
      ASSERT_TRUE(parser) << parser.error().message();
      auto doc = parser->parse();
      if (doc) {
        // Whatever is read stands in its column.
        const model::Table* t = first_table(doc->sections[0]);
        ASSERT_NE(t, nullptr);
        std::size_t misplaced = 0;
        for (const model::Row& row : t->rows) {
          std::size_t i = 0;
          for (const model::Cell& cell : model::cells_of(row)) {
            if (sheet::cell_has_content(cell) && i != 16383 && !(i == 0 && c.first_column)) ++misplaced;
            ++i;
          }
        }
        EXPECT_EQ(misplaced, 0u);
      } else {
        EXPECT_EQ(doc.error().kind(), Error::Kind::InvalidData);
        EXPECT_EQ(doc.error().message(), refused);
      }
    }
    if (auto growth = probe.growth()) { EXPECT_LT(*growth, kMaxGrowth); }
  }
}

// The declared extent only sizes the row list: a lying one neither changes the table nor asks for
// memory beyond what the part can hold.
TEST(SparseSheet, DeclaredDimensionSizesRowsOnly) {
  const std::string rows = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                           "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData>";
  auto table_of = [](const std::string& body) {
    auto doc = parse_deflated(xlsx_parts({{"Dim", body}}));
    EXPECT_TRUE(doc) << doc.error().message();
    const model::Table* t = doc ? first_table(doc->sections[0]) : nullptr;
    return t ? std::optional<model::Table>(*t) : std::nullopt;
  };
  const std::optional<model::Table> plain = table_of(rows);
  ASSERT_TRUE(plain);
  const char* dimensions[] = {"A1:B3", "B3:A1", "A1:XFD1048576", "A1", "A1:", "ZZZZ9:A1", "A0:B0"};
  for (const char* dimension : dimensions) {
    SCOPED_TRACE(dimension);
    test_support::PeakMemoryProbe probe;
    const auto with = table_of(std::string("<dimension ref=\"") + dimension + "\"/>" + rows);
    ASSERT_TRUE(with);
    EXPECT_TRUE(*with == *plain);
    if (auto growth = probe.growth()) { EXPECT_LT(*growth, std::size_t{4} << 20); }
  }
}

}  // namespace
}  // namespace quarn::xlsx
