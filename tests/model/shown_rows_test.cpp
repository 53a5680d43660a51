// The rows a reading of the tracked changes shows, and the merges recounted over them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/table.h"

namespace quarn::model {
namespace {

// Text and spans of one cell; the spans default to a one-by-one cell.
struct CellSpec {
  std::string text;
  std::uint32_t col_span = 1;
  std::uint32_t row_span = 1;
};
struct RowSpec {
  RevisionType revision;
  std::vector<CellSpec> cells;
};

// Builds one row per spec with its revision mark, and one text cell per CellSpec with its spans.
Table table_of(const std::vector<RowSpec>& rows) {
  Table t;
  for (const RowSpec& spec : rows) {
    Row& row = t.rows.emplace_back();
    row.revision = spec.revision;
    for (const CellSpec& c : spec.cells) {
      Cell& cell = row.cells.emplace_back(Cell::with_text(c.text));
      cell.col_span = c.col_span;
      cell.row_span = c.row_span;
    }
  }
  return t;
}

// Each row's cells as "text@column", with "<columns" for a column span and "^rows" for a row span;
// an empty cell's text is "_"; rows joined by " | ".
std::string grid_of(const Table& t) {
  // Gives the start column of each cell, with row spans from above taken into account.
  const Table::Placement p = Table::placement(t.rows);
  std::string out;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    if (r != 0) out += " | ";
    for (std::size_t i = 0; i < t.rows[r].cells.size(); ++i) {
      const Cell& c = t.rows[r].cells[i];
      if (i != 0) out += ' ';
      const std::string text = c.plain_text();
      out += text.empty() ? "_" : text;
      out += '@' + std::to_string(p.starts[r][i]);
      if (c.col_span > 1) out += '<' + std::to_string(c.col_span);
      if (c.row_span > 1) out += '^' + std::to_string(c.row_span);
    }
  }
  return out;
}

// Short names keep the row specs of the cases on one line each.
constexpr RevisionType N = RevisionType::None;
constexpr RevisionType D = RevisionType::Deleted;
constexpr RevisionType I = RevisionType::Inserted;

// shown_table keeps the rows a view shows: Accepted drops deleted rows, Rejected drops inserted
// ones and Marked keeps all. A merge starting in a dropped row goes on as an empty cell in its
// column, with the rows still left. In the first case m covers rows 1 to 3; with row 1 gone, the
// row of b gets an empty cell at 0 spanning 2. Spans are recounted over kept rows and cut at the
// table's end: a span of 9 gives 2 here.
TEST(ShownRows, RowsLeftOutAndMergesRecounted) {
  struct Case {
    const char* name;
    std::vector<RowSpec> rows;
    RevisionView view;
    std::string shown;
  };
  const Case cases[] = {
      {"a deleted merge start goes on as an empty cell in its column",
       {{N, {{"H1"}, {"H2"}}}, {D, {{"m", 1, 3}, {"a"}}}, {N, {{"b"}}}, {N, {{"c"}}}},
       RevisionView::Accepted,
       "H1@0 H2@1 | _@0^2 b@1 | c@1"},
      {"a deleted row inside a merge shrinks its span",
       {{N, {{"m", 1, 3}, {"a"}}}, {D, {{"x"}}}, {N, {{"c"}}}},
       RevisionView::Accepted,
       "m@0^2 a@1 | c@1"},
      {"a merge whose later rows are deleted covers its own row",
       {{N, {{"m", 1, 3}, {"a"}}}, {D, {{"x"}}}, {D, {{"y"}}}},
       RevisionView::Accepted,
       "m@0 a@1"},
      {"a wide merge start deleted keeps both columns",
       {{N, {{"H1"}, {"H2"}, {"H3"}}}, {D, {{"a"}, {"m", 2, 3}}}, {N, {{"b"}}}, {N, {{"c"}}}},
       RevisionView::Accepted,
       "H1@0 H2@1 H3@2 | b@0 _@1<2^2 | c@0"},
      {"two merges of a deleted row, one longer",
       {{N, {{"h1"}, {"h2"}, {"h3"}}}, {D, {{"A", 1, 3}, {"x"}, {"B", 1, 2}}}, {N, {{"y"}}}, {N, {{"z"}}}},
       RevisionView::Accepted,
       "h1@0 h2@1 h3@2 | _@0^2 y@1 _@2 | z@1"},
      {"a deleted row between a merge's start and its end, another merge starting below",
       {{N, {{"m", 1, 4}, {"a"}}}, {D, {{"x", 1, 2}}}, {N, {}}, {N, {{"z"}}}},
       RevisionView::Accepted,
       "m@0^3 a@1 | _@1 | z@1"},
      {"a merge cut short by a later wide cell ends there",
       {{N, {{"a"}, {"m", 1, 3}}}, {D, {{"b"}}}, {N, {{"w", 2, 1}}}},
       RevisionView::Accepted,
       "a@0 m@1 | w@0<2"},
      {"a span past the table's end counts the rows there are",
       {{N, {{"m", 1, 9}, {"a"}}}, {D, {{"b"}}}, {N, {{"c"}}}},
       RevisionView::Accepted,
       "m@0^2 a@1 | c@1"},
      {"refusing takes inserted rows out, deleted ones stay",
       {{N, {{"H1"}, {"H2"}}}, {I, {{"n", 1, 2}, {"n2"}}}, {N, {{"k"}}}, {D, {{"d1"}, {"d2"}}}},
       RevisionView::Rejected,
       "H1@0 H2@1 | _@0 k@1 | d1@0 d2@1"},
      {"every row left out", {{D, {{"x"}}}, {D, {{"y"}}}}, RevisionView::Accepted, ""},
      {"marked shows every row",
       {{N, {{"m", 1, 2}, {"a"}}}, {D, {{"b"}}}},
       RevisionView::Marked,
       "m@0^2 a@1 | b@1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Table table = table_of(c.rows);
    std::optional<Table> storage;
    const Table& shown = shown_table(table, c.view, storage);
    EXPECT_EQ(grid_of(shown), c.shown);
    // shows_no_rows must be true exactly when the shown grid is empty.
    EXPECT_EQ(shows_no_rows(table, c.view), c.shown.empty());
    // Every cell of a kept row stands in the column it had in the whole table.
    const Table::Placement before = Table::placement(table.rows);
    const Table::Placement after = Table::placement(shown.rows);
    std::map<std::string, std::size_t> columns;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      // Cells of dropped rows have no column to keep, so they go unrecorded. The map is keyed by
      // text, which is unique within each case.
      if (!keeps_row(table.rows[r], c.view)) continue;
      for (std::size_t i = 0; i < table.rows[r].cells.size(); ++i)
        columns[table.rows[r].cells[i].plain_text()] = before.starts[r][i];
    }
    for (std::size_t r = 0; r < shown.rows.size(); ++r) {
      for (std::size_t i = 0; i < shown.rows[r].cells.size(); ++i) {
        const std::string text = shown.rows[r].cells[i].plain_text();
        // Empty cells stand for carried-over merges and have no entry in the map.
        if (text.empty()) continue;
        EXPECT_EQ(after.starts[r][i], columns.at(text)) << text;
      }
    }
  }
}

// When a view drops no row, shown_table returns the table itself and leaves storage empty.
// Accepted keeps the inserted row, and so does Marked. Rejected drops it, so its result is a copy
// held in storage.
TEST(ShownRows, NothingLeftOutIsNotCopied) {
  const Table table = table_of({{N, {{"m", 1, 2}, {"a"}}}, {I, {{"b"}}}, {N, {{"c"}}}});
  std::optional<Table> storage;
  EXPECT_EQ(&shown_table(table, RevisionView::Accepted, storage), &table);
  EXPECT_EQ(&shown_table(table, RevisionView::Marked, storage), &table);
  EXPECT_FALSE(storage.has_value());
  EXPECT_NE(&shown_table(table, RevisionView::Rejected, storage), &table);
}

// The rows left out take their nested tables with them; the kept ones keep theirs, and the table's
// own properties stay.
TEST(ShownRows, NestedTablesGoWithTheirRow) {
  // Row 1 is deleted, so the Accepted view drops it along with its nested table.
  Table table = table_of({{N, {{"a"}}}, {D, {{"b"}}}});
  table.rows[1].cells[0].nested_tables().push_back(table_of({{N, {{"inner gone"}}}}));
  table.rows[0].cells[0].nested_tables().push_back(table_of({{N, {{"inner kept"}}}}));
  table.caption = SharedText("caption");
  std::optional<Table> storage;
  const Table& shown = shown_table(table, RevisionView::Accepted, storage);
  ASSERT_EQ(shown.rows.size(), 1u);
  ASSERT_EQ(shown.rows[0].cells[0].nested_tables().size(), 1u);
  EXPECT_EQ(shown.rows[0].cells[0].nested_tables()[0], table.rows[0].cells[0].nested_tables()[0]);
  EXPECT_EQ(shown.caption, table.caption);
  // A delimited export and the plain text leave the row out as well.
  EXPECT_EQ(table.to_delimited(U','), "a\r\n");
  EXPECT_EQ(table.plain_text(), "a\n");
}

}  // namespace
}  // namespace quarn::model
