// Grid placement under spans and the quoting of delimited fields.
#include <gtest/gtest.h>

#include "model/delimited.h"
#include "model/grid_placement.h"

namespace quarn::model {
namespace {

// A cell reduced to the two spans the placement reads. The defaults of one make an empty brace
// pair an ordinary one-by-one cell.
struct Span {
  std::uint32_t col_span = 1;
  std::uint32_t row_span = 1;
};
using Rows = std::vector<std::vector<Span>>;

// grid::place takes the rows plus an accessor giving each row's cell list. Here a row already is
// its cell list, so the lambda returns it unchanged.
grid::Placement place(const Rows& rows) {
  return grid::place(rows, [](const std::vector<Span>& r) -> const std::vector<Span>& { return r; });
}

TEST(GridPlacement, Cases) {
  struct Case {
    const char* name;
    Rows rows;
    std::vector<std::vector<std::size_t>> starts;
    std::size_t width;
  };
  // Each case gives the start column of every cell, row by row, and the total width. For example,
  // in "covered columns skipped in front of a cell" row 0 puts a two-row cell at 0 and a three-row
  // cell at 1. Row 1 then finds columns 0 and 1 covered, so its cell starts at 2. In row 2 only
  // column 1 is still covered, so the starts are 0 and 2 and the width is 3.
  const Case cases[] = {
      {"column span", {{{2, 1}, {}}, {{}, {}, {}}}, {{0, 2}, {0, 1, 2}}, 3},
      {"row span", {{{1, 2}, {}}, {{}}}, {{0, 1}, {1}}, 2},
      {"row spans count the empty row", {{{1, 3}, {1, 3}}, {}, {{}}}, {{0, 1}, {}, {2}}, 3},
      {"zero spans count as one", {{{0, 0}, {}}, {{}, {}}}, {{0, 1}, {0, 1}}, 2},
      // The second column of the wide cell is still covered from above; its own span replaces that.
      {"span overwrites coverage", {{{}, {1, 3}}, {{2, 1}}, {{}, {}}}, {{0, 1}, {0}, {0, 1}}, 2},
      {"covered columns skipped in front of a cell", {{{1, 2}, {1, 3}}, {{}}, {{}, {}}}, {{0, 1}, {2}, {0, 2}}, 3},
      {"covered column behind the last cell counts down", {{{}, {1, 3}}, {{}}, {{}}, {{}, {}}},
       {{0, 1}, {0}, {0}, {0, 1}}, 2},
      {"no rows", {}, {}, 0},
      {"rows without cells", {{}, {}}, {{}, {}}, 0},
      {"huge span is bounded", {{{4000000000u, 1}}, {{}, {}}}, {{0}, {0, 1}}, grid::kMaxColumns},
  };
  for (const Case& c : cases) {
    // Tags any failure with the case name, since every case runs in one test.
    SCOPED_TRACE(c.name);
    grid::Placement p = place(c.rows);
    EXPECT_EQ(p.starts, c.starts);
    EXPECT_EQ(p.width, c.width);
  }
}

// Columns past kMaxColumns are still numbered one per cell. The cap only limits how far a span
// reaches, so a cell at the bound with a span of 100 covers just its own column. The next cell
// therefore starts at kMaxColumns + 1, and the width is kMaxColumns + 2.
TEST(GridPlacement, CellsPastTheBoundStillAdvance) {
  // kMaxColumns + 2 default cells, each spanning one column.
  std::vector<Span> row(grid::kMaxColumns + 2);
  row[grid::kMaxColumns].col_span = 100;  // at the bound: reaches one column only
  grid::Placement p = place(Rows{row});
  EXPECT_EQ(p.starts[0][grid::kMaxColumns], grid::kMaxColumns);
  EXPECT_EQ(p.starts[0][grid::kMaxColumns + 1], grid::kMaxColumns + 1);
  EXPECT_EQ(p.width, grid::kMaxColumns + 2);
}

// push_field wraps a field in quotes when it holds the current delimiter, a double quote, a line
// feed or a carriage return, and doubles each inner quote. field_size must give the exact length
// push_field appends, so the two checks agree per case.
TEST(CsvField, Quoting) {
  struct Case {
    const char* name;
    std::string field;
    char32_t delimiter;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "abc", U',', "abc"},
      {"comma in comma mode", "a,b", U',', "\"a,b\""},
      {"comma in tab mode", "a,b", U'\t', "a,b"},
      {"tab in tab mode", "a\tb", U'\t', "\"a\tb\""},
      {"quote doubled", "say \"hi\"", U'\t', "\"say \"\"hi\"\"\""},
      {"line feed", "x\ny", U',', "\"x\ny\""},
      {"carriage return", "x\ry", U'\t', "\"x\ry\""},
      {"non-ascii delimiter", "a\xC2\xA7" "b", U'\u00A7', "\"a\xC2\xA7" "b\""},
      {"empty", "", U',', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from "<" shows that push_field appends to the text rather than replacing it.
    std::string out = "<";
    csv::push_field(out, c.field, c.delimiter);
    EXPECT_EQ(out, "<" + c.out);
    // field_size takes the delimiter already encoded as text, so it is first written out with
    // push_delimiter.
    std::string delimiter;
    csv::push_delimiter(delimiter, c.delimiter);
    EXPECT_EQ(csv::field_size(c.field, delimiter), c.out.size());  // the export sizes its text with it
  }
}

// push_delimiter writes a code point as one to four UTF-8 bytes. The surrogate 0xD800 and
// 0x110000, past the last code point, both come out as the replacement character.
TEST(CsvField, DelimiterInUtf8) {
  struct Case {
    char32_t d;
    std::string out;
  };
  const Case cases[] = {{U',', ","}, {U'\u00A7', "\xC2\xA7"}, {U'\u20AC', "\xE2\x82\xAC"},
                        {U'\U0001F600', "\xF0\x9F\x98\x80"}, {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"}};
  for (const Case& c : cases) {
    // The char32_t is traced as a plain number so that the failure message shows its value.
    SCOPED_TRACE(static_cast<std::uint32_t>(c.d));
    std::string out;
    csv::push_delimiter(out, c.d);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace quarn::model
