// Table layout grid over the model's grid placement.
#include "render/grid.h"

#include <algorithm>

namespace quarn::render::grid {

Layout::Layout(std::span<const model::Row> rows) : rows_(rows) {
  // Without spans every cell stands in the column of its index (a gap's cells counted), and every
  // column below the widest row's length has a cell starting in it: nothing to place, nothing to
  // leave out.
  const bool spanned = std::any_of(rows.begin(), rows.end(), [](const model::Row& row) {
    return std::any_of(row.cells.begin(), row.cells.end(),
                       [](const model::Cell& c) { return c.col_span > 1 || c.row_span > 1; });
  });
  if (!spanned) {
    for (const auto& row : rows) width_ = std::max(width_, model::cells_of(row).size());
    return;
  }
  placed_ = true;
  placement_ = model::Table::placement(rows);
  width_ = placement_.width;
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

std::size_t Layout::column(std::size_t i, std::size_t k) const {
  if (!placed_) return k < width_ ? k : width_;
  const auto& starts = placement_.starts[i];
  if (k >= starts.size()) return width_;
  std::size_t column = starts[k];
  if (!column_map_.empty()) column = column < column_map_.size() ? column_map_[column] : width_;
  return column < width_ ? column : width_;
}

void Layout::fill_row(std::size_t i, GridRow& slots) const {
  slots.assign(width_, nullptr);
  // A gap's cells are placed like any other and point to the shared empty cell.
  std::size_t k = 0;
  for (const model::Cell& cell : model::cells_of(rows_[i])) {
    // A start column is always below the width; the check only guards the slot index.
    const std::size_t c = column(i, k++);
    if (c < slots.size()) slots[c] = &cell;
  }
}

std::vector<GridRow> lay_out(std::span<const model::Row> rows) {
  Layout layout(rows);
  std::vector<GridRow> grid(layout.row_count());
  for (std::size_t i = 0; i < grid.size(); ++i) layout.fill_row(i, grid[i]);
  return grid;
}

}  // namespace quarn::render::grid
