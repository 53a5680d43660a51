// Large sheets of ordinary shapes, read through the C interface the way a host would: each is read
// whole, its tables written as CSV, and the growth of the process's peak memory over the calls is
// held under what such a sheet may cost.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quarn.h"
#include "support/peak_memory.h"
#include "support/tall_sheet.h"

namespace {

using quarn::test_support::RowCells;
using quarn::test_support::SheetWriter;

// AddressSanitizer holds freed memory in its quarantine, still resident: there a peak shows what
// was allocated, not what was held at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryStaysResident = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFreedMemoryStaysResident = true;
#else
constexpr bool kFreedMemoryStaysResident = false;
#endif
#else
constexpr bool kFreedMemoryStaysResident = false;
#endif

// A survey or export with sparse columns: numbers in the first five columns and in the 53rd, the
// columns between them empty.
void sparse_row(std::uint32_t row, RowCells& out) {
  for (std::uint32_t col = 0; col < 5; ++col) out.emplace_back(col, std::to_string((row * 7 + col * 131) % 100000));
  out.emplace_back(52, std::to_string(row % 1000));
}

// Ten columns of 0 or 1.
void bits_row(std::uint32_t row, RowCells& out) {
  for (std::uint32_t col = 0; col < 10; ++col) out.emplace_back(col, ((row * 31 + col * 17) >> 3) % 2 ? "1" : "0");
}

// The tables answer for such a sheet: its one table as CSV, every row as wide as the widest and its
// values in their columns, as a JSON string.
std::string expected_tables(std::uint32_t rows, std::uint32_t width,
                            const std::function<void(std::uint32_t, RowCells&)>& cells) {
  std::string out = "[{\"index\":1,\"section\":1,\"text\":\"";
  RowCells row;
  for (std::uint32_t r = 1; r <= rows; ++r) {
    row.clear();
    cells(r, row);
    std::uint32_t col = 0;
    for (const auto& [at, value] : row) {
      for (; col < at; ++col) out += col == 0 ? "" : ",";
      if (col != 0) out += ',';
      out += value;
      ++col;
    }
    for (; col < width; ++col) out += ',';
    out += "\\r\\n";
  }
  return out + "\"}]";
}

TEST(LargeSheets, ReadWithinTheirBound) {
  if (kFreedMemoryStaysResident) GTEST_SKIP() << "a peak bound over a sheet of a million rows means nothing here";
  struct Case {
    const char* name;
    std::uint32_t rows;
    std::uint32_t width;
    void (*cells)(std::uint32_t, RowCells&);
    SheetWriter writer;
    std::size_t max_growth;
  };
  const Case cases[] = {
      {"200,000 rows of 53 columns, 47 of them empty", 200000, 53, sparse_row, SheetWriter::Script,
       std::size_t{200} << 20},
      {"1,048,576 rows of ten 0 or 1, as a script writes them", 1048576, 10, bits_row, SheetWriter::Script,
       std::size_t{600} << 20},
      {"the same as a spreadsheet program writes them", 1048576, 10, bits_row, SheetWriter::LibreOffice,
       std::size_t{600} << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> package = quarn::test_support::tall_sheet(c.rows, c.writer, c.cells);
    const std::string want = expected_tables(c.rows, c.width, c.cells);
    std::size_t growth = 0;
    bool same = false;
    {
      quarn::test_support::PeakMemoryProbe probe;
      QuarnDocument* doc = quarn_parse_bytes(package.data(), package.size());
      ASSERT_NE(doc, nullptr) << quarn_last_error();
      char* csv = quarn_tables(doc, 0);
      ASSERT_NE(csv, nullptr) << quarn_last_error();
      same = std::string_view(csv) == want;
      quarn_free_string(csv);
      quarn_free_document(doc);
      if (auto g = probe.growth()) growth = *g;
    }
    EXPECT_TRUE(same);
    EXPECT_LT(growth, c.max_growth);
  }
}

}  // namespace
