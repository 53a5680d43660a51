// Placement of a table's cells and its delimited export.
#include <gtest/gtest.h>

#include "model/table.h"

namespace quarn::model {
namespace {

// Builds a cell holding one text with both spans defaulting to 1, so cell("x") covers one grid
// slot; a column span of 2 makes the export write an empty field for the covered column.
Cell cell(std::string text, std::uint32_t col_span = 1, std::uint32_t row_span = 1) {
  Cell c = Cell::with_text(std::move(text));
  c.col_span = col_span;
  c.row_span = row_span;
  return c;
}

// Wraps each cell list in its own Row, in order; an empty list still makes a row, which the
// placement and export cases below rely on.
Table table(std::vector<CellList> rows) {
  Table t;
  for (auto& cells : rows) t.rows.push_back(Row{.cells = std::move(cells)});
  return t;
}

// A and B each span three rows, so row 1 has no free column and row 2's D is pushed past both to
// column 2; the widest reach, three columns, is the width.
TEST(TablePlacement, StartsAndWidth) {
  Table t = table({{cell("A", 1, 3), cell("B", 1, 3)}, {}, {cell("D")}});
  Table::Placement p = Table::placement(t.rows);
  EXPECT_EQ(p.starts, (std::vector<std::vector<std::size_t>>{{0, 1}, {}, {2}}));
  EXPECT_EQ(p.width, 3u);
}

TEST(TableExport, Delimited) {
  Cell two_paragraphs;
  two_paragraphs.content = {Paragraph::with_text("x"), Paragraph::with_text("y")};
  Cell with_nested = cell("outer");
  with_nested.nested_tables().push_back(table({{cell("inner")}}));
  struct Case {
    const char* name;
    Table table;
    char32_t delimiter;
    std::string out;
  };
  // In "row span", A covers column 0 of both rows, so row 1 opens with an empty field before C. A
  // field holding the delimiter, a quote or a line break is quoted, with inner quotes doubled. The
  // comma is quoted only when it is the delimiter. Every row ends with CRLF, even an empty one. In
  // the padding case "w" makes the grid five wide, so each row is five fields joined by four
  // two-byte delimiters, covered slots included.
  const Case cases[] = {
      {"column span", table({{cell("A", 2), cell("B")}, {cell("C"), cell("D"), cell("E")}}), U',',
       "A,,B\r\nC,D,E\r\n"},
      {"row span", table({{cell("A", 1, 2), cell("B")}, {cell("C")}}), U',', "A,B\r\n,C\r\n"},
      {"comma field in both modes", table({{cell("a,b"), cell("q\"")}}), U',', "\"a,b\",\"q\"\"\"\r\n"},
      {"tab mode", table({{cell("a,b"), cell("q\"")}}), U'\t', "a,b\t\"q\"\"\"\r\n"},
      {"two paragraphs", table({{two_paragraphs}}), U'\t', "\"x\ny\"\r\n"},
      {"non-ascii delimiter", table({{cell("a\xC2\xA7"), cell("b")}}), U'\u00A7', "\"a\xC2\xA7\"\xC2\xA7" "b\r\n"},
      {"rows without cells", table({{}, {}}), U',', "\r\n\r\n"},
      {"no rows", Table{}, U',', ""},
      {"nested tables left out", table({{with_nested}}), U',', "outer\r\n"},
      {"malformed utf-8 replaced", table({{cell("a\xFF")}}), U',', "a\xEF\xBF\xBD\r\n"},
      // A row padded to the grid gets its empty fields in one run of separators, of any width.
      {"padding of a multi-byte delimiter", table({{cell("w", 5)}, {cell("a"), cell("b", 1, 2)}, {cell("c")}}),
       U'\u00A7', "w\xC2\xA7\xC2\xA7\xC2\xA7\xC2\xA7\r\na\xC2\xA7" "b\xC2\xA7\xC2\xA7\xC2\xA7\r\nc\xC2\xA7\xC2\xA7\xC2\xA7\xC2\xA7\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each table is exported on its own, so a mismatch is reported under its case name.
    EXPECT_EQ(c.table.to_delimited(c.delimiter), c.out);
  }
}

}  // namespace
}  // namespace quarn::model
