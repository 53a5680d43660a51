// The delimited export of a table, written once for every output it serves: the text itself, its
// count, and the escaped text inside a JSON string. `Sink` has line_end(), delimiters(n) for n empty
// separators in a row, and field(cell), which writes one cell's plain text as a field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>

#include "model/table.h"

namespace quarn::model {

// One line per row ending in "\r\n", one field per grid column. The empty fields between two cells,
// and after the last one, go out as one run of separators: a row padded to thousands of columns costs
// its sink one call, not one per column.
template <typename Sink>
void write_delimited_rows(std::span<const Row> rows, Sink& sink) {
  if (rows.empty()) return;
  // Without spans every cell stands in the column of its index, a gap's cells counted.
  bool spanned = false;
  std::size_t width = 0;
  for (const Row& row : rows) {
    std::size_t count = row.cells.size();
    for (const Cell& c : row.cells) {
      spanned = spanned || c.col_span > 1 || c.row_span > 1;
      count += c.empty_before;
    }
    width = std::max(width, count);
  }
  std::optional<Table::Placement> grid;
  if (spanned) {
    grid = Table::placement(rows);
    width = grid->width;
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const CellList& cells = rows[r].cells;
    std::size_t separators = 0;  // written so far in this row: the next field's column
    std::size_t index = 0;       // of the cell among the row's cells, a gap's included
    for (const Cell& cell : cells) {
      // A gap's cells are empty fields: they go out with the separators before the next field.
      index += cell.empty_before;
      const std::size_t column = grid ? (index < grid->starts[r].size() ? grid->starts[r][index] : width) : index;
      ++index;
      if (column >= width) break;
      sink.delimiters(column - separators);
      separators = column;
      sink.field(cell);
    }
    if (width > 0) sink.delimiters(width - 1 - separators);
    sink.line_end();
  }
}

// The same over a table, with the rows of the accepted text (shown_table): a row deleted as a tracked
// change leaves no record behind, and the cells of the other rows keep their columns.
template <typename Sink>
void write_delimited(const Table& table, Sink& sink) {
  std::optional<Table> storage;
  write_delimited_rows(shown_table(table, RevisionView::Accepted, storage).rows, sink);
}

}  // namespace quarn::model
