// The table layout grid: a table's rows as rectangular rows of slots, each slot empty or the cell
// that starts there, so the table writers never deal with spans themselves.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "model/table.h"

namespace quarn::render::grid {

// One grid row: exactly `width` slots; a slot holds the cell that starts in that column of this
// row, or nullptr (covered by a span, or past the row's last cell).
using GridRow = std::vector<const model::Cell*>;

// Most slots a table's grid may have before columns in which no cell starts are left out. Spans
// reach up to 16384 columns, so a few bytes of rows could otherwise ask for gigabytes of empty
// cells; a table below the limit keeps every column.
inline constexpr std::size_t kMaxLayoutSlots = std::size_t{1} << 22;

// The placement of a table's rows, handed out one grid row at a time so that a writer holds one
// row of slots, not rows x width of them. Borrows the rows.
class Layout {
 public:
  explicit Layout(std::span<const model::Row> rows);

  std::size_t width() const { return width_; }
  std::size_t row_count() const { return rows_.size(); }
  // Fills `slots` with grid row `i` (i < row_count()).
  void fill_row(std::size_t i, GridRow& slots) const;
  // The slot of cell `k` of row `i`, counted as model::cells_of gives them (a gap's cells
  // included); width() when it has none. What fill_row does for one cell, for a
  // walk that visits the cells and not every empty slot.
  std::size_t column(std::size_t i, std::size_t k) const;

 private:
  std::span<const model::Row> rows_;
  bool placed_ = false;  // cells at the columns of their placement, not of their index
  model::Table::Placement placement_;
  std::size_t width_ = 0;
  // Grid column -> written column, only when columns are left out.
  std::vector<std::size_t> column_map_;
};

// The whole grid: one grid row per table row, each of the same width.
std::vector<GridRow> lay_out(std::span<const model::Row> rows);

}  // namespace quarn::render::grid
