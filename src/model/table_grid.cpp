// Grid placement of table cells and the delimited export of a table.
#include <string>

#include "model/table.h"
#include "model/delimited.h"
#include "model/grid_placement.h"

namespace quarn::model {

Table::Placement Table::placement(std::span<const Row> rows) {
  model::grid::Placement p = model::grid::place(rows, [](const Row& r) -> const std::vector<Cell>& { return r.cells; });
  return Placement{std::move(p.starts), p.width};
}

std::string Table::to_delimited(char32_t delimiter) const {
  std::string out;
  if (rows.empty()) return out;
  Placement grid = placement(rows);
  std::string field;
  std::string delim;
  model::csv::push_delimiter(delim, delimiter);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<Cell>& cells = rows[r].cells;
    const std::vector<std::size_t>& starts = grid.starts[r];
    std::size_t next = 0;  // the next cell to write; start columns rise along a row
    for (std::size_t col = 0; col < grid.width; ++col) {
      if (col != 0) out += delim;
      if (next < cells.size() && starts[next] == col) {
        field.clear();
        cells[next].append_plain_text(field);
        model::csv::push_field(out, field, delimiter);
        ++next;
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace quarn::model
