// Grid placement of table cells and the delimited export of a table.
#include <algorithm>
#include <string>

#include "model/table.h"
#include "model/delimited.h"
#include "model/grid_placement.h"

namespace quarn::model {

Table::Placement Table::placement(std::span<const Row> rows) {
  model::grid::Placement p = model::grid::place(rows, [](const Row& r) -> const CellList& { return r.cells; });
  return Placement{std::move(p.starts), p.width};
}

std::string Table::to_delimited(char32_t delimiter) const {
  std::string out;
  if (rows.empty()) return out;
  std::string delim;
  model::csv::push_delimiter(delim, delimiter);
  std::string field;
  auto write_cell = [&](const Cell& cell) {
    field.clear();
    cell.append_plain_text(field);
    model::csv::push_field(out, field, delim);
  };
  // Without spans every cell stands in the column of its index.
  const bool spanned = std::any_of(rows.begin(), rows.end(), [](const Row& row) {
    return std::any_of(row.cells.begin(), row.cells.end(), [](const Cell& c) { return c.col_span > 1 || c.row_span > 1; });
  });
  if (!spanned) {
    std::size_t width = 0;
    for (const Row& row : rows) width = std::max(width, row.cells.size());
    for (const Row& row : rows) {
      for (std::size_t col = 0; col < width; ++col) {
        if (col != 0) out += delim;
        if (col < row.cells.size()) write_cell(row.cells[col]);
      }
      out += "\r\n";
    }
    return out;
  }
  Placement grid = placement(rows);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const CellList& cells = rows[r].cells;
    const std::vector<std::size_t>& starts = grid.starts[r];
    std::size_t next = 0;  // the next cell to write; start columns rise along a row
    for (std::size_t col = 0; col < grid.width; ++col) {
      if (col != 0) out += delim;
      if (next < cells.size() && starts[next] == col) {
        write_cell(cells[next]);
        ++next;
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace quarn::model
