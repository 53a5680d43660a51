// Table layout grid over the model's grid placement.
#include "render/grid.h"

namespace quarn::render::grid {

Layout::Layout(std::span<const model::Row> rows) : rows_(rows), placement_(model::Table::placement(rows)) {}

void Layout::fill_row(std::size_t i, GridRow& slots) const {
  slots.assign(placement_.width, nullptr);
  const auto& cells = rows_[i].cells;
  const auto& starts = placement_.starts[i];
  for (std::size_t k = 0; k < cells.size() && k < starts.size(); ++k) {
    // A start column is always below the width; the check only guards the slot index.
    if (starts[k] < slots.size()) slots[starts[k]] = &cells[k];
  }
}

std::vector<GridRow> lay_out(std::span<const model::Row> rows) {
  Layout layout(rows);
  std::vector<GridRow> grid(layout.row_count());
  for (std::size_t i = 0; i < grid.size(); ++i) layout.fill_row(i, grid[i]);
  return grid;
}

}  // namespace quarn::render::grid
