// Grid placement: the start column of each cell of rows that list only the cells starting in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::model::grid {

// The widest grid any span may reach: a span never moves a cell's end column past
// max(kMaxColumns, start + 1).
inline constexpr std::size_t kMaxColumns = 16384;

// Places cells row by row. For each row call begin_row(), then place() once per stored cell in
// order, then end_row(). Columns covered by a row span from above are skipped only in front of a
// cell; a cell's own span overwrites whatever coverage its columns still had. Spans of 0 count as 1.
class Placer {
 public:
  void begin_row() { column_ = 0; }
  // Returns the cell's start column.
  std::size_t place(std::uint32_t col_span, std::uint32_t row_span);
  void end_row() {
    column_ = 0;
    ++row_;
  }

  // The number of grid columns seen so far.
  std::size_t width() const { return width_; }

  // The column after a cell placed at `start` with `col_span`, bounded as described above.
  static std::size_t end_column(std::size_t start, std::uint32_t col_span);

 private:
  // Per column: the first row it is no longer covered in. A column counts one row down each time it is
  // passed, in front of a cell or after the row's last one, so holding where the count ends keeps a row
  // end from touching every column.
  std::vector<std::uint64_t> covered_until_;
  std::uint64_t row_ = 0;
  std::size_t column_ = 0;
  std::size_t width_ = 0;
};

struct Placement {
  std::vector<std::vector<std::size_t>> starts;  // per row, one start column per cell
  std::size_t width = 0;
};

// Places rows of any cell type with members `col_span` and `row_span`.
template <typename Rows, typename CellsOf>
Placement place(const Rows& rows, CellsOf cells_of) {
  Placement out;
  Placer placer;
  out.starts.reserve(rows.size());
  for (const auto& row : rows) {
    placer.begin_row();
    const auto& cells = cells_of(row);
    std::vector<std::size_t> starts;
    starts.reserve(cells.size());
    for (const auto& cell : cells) starts.push_back(placer.place(cell.col_span, cell.row_span));
    placer.end_row();
    out.starts.push_back(std::move(starts));
  }
  out.width = placer.width();
  return out;
}

}  // namespace quarn::model::grid
