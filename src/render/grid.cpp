// Table layout grid over the model's grid placement.
#include "render/grid.h"

namespace quarn::render::grid {

Layout::Layout(std::span<const model::Row> rows)
    : rows_(rows), placement_(model::Table::placement(rows)), width_(placement_.width) {
  if (rows_.empty() || width_ <= kMaxLayoutSlots / rows_.size()) return;
  // Keep only the columns in which some cell starts.
  std::vector<bool> used(width_, false);
  for (const auto& starts : placement_.starts) {
    for (std::size_t c : starts) {
      if (c < width_) used[c] = true;
    }
  }
  column_map_.resize(width_);
  std::size_t next = 0;
  for (std::size_t c = 0; c < width_; ++c) {
    column_map_[c] = next;
    if (used[c]) ++next;
  }
  width_ = next;
}

void Layout::fill_row(std::size_t i, GridRow& slots) const {
  slots.assign(width_, nullptr);
  const auto& starts = placement_.starts[i];
  std::size_t k = 0;
  // A gap's cells are placed like any other and point to the shared empty cell.
  for (const model::Cell& cell : model::cells_of(rows_[i])) {
    if (k == starts.size()) break;
    std::size_t column = starts[k++];
    if (!column_map_.empty()) column = column < column_map_.size() ? column_map_[column] : width_;
    // A start column is always below the width; the check only guards the slot index.
    if (column < slots.size()) slots[column] = &cell;
  }
}

std::vector<GridRow> lay_out(std::span<const model::Row> rows) {
  Layout layout(rows);
  std::vector<GridRow> grid(layout.row_count());
  for (std::size_t i = 0; i < grid.size(); ++i) layout.fill_row(i, grid[i]);
  return grid;
}

}  // namespace quarn::render::grid
