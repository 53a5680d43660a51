// Grid placement under column and row spans.
#include "model/grid_placement.h"

#include <algorithm>

namespace quarn::model::grid {

// A span of 0 counts as 1, and the end is held to max(kMaxColumns, start + 1), so a cell always
// takes at least its own column: start 16383 with span 5 ends at 16384, and start 20000 ends at
// 20001.
std::size_t Placer::end_column(std::size_t start, std::uint32_t col_span) {
  std::size_t span = col_span == 0 ? 1 : col_span;
  std::size_t limit = std::max(kMaxColumns, start + 1);
  return start + std::min(span, limit - start);
}

std::size_t Placer::place(std::uint32_t col_span, std::uint32_t row_span) {
  while (column_ < covered_until_.size() && covered_until_[column_] > row_) ++column_;
  std::size_t start = column_;
  std::size_t end = end_column(start, col_span);
  // Columns added here get 0, which is below every row, so they count as uncovered.
  if (covered_until_.size() < end) covered_until_.resize(end, 0);
  const std::uint64_t until = row_ + (row_span == 0 ? 1 : row_span);
  std::fill(covered_until_.begin() + static_cast<std::ptrdiff_t>(start),
            covered_until_.begin() + static_cast<std::ptrdiff_t>(end), until);
  width_ = std::max(width_, end);
  column_ = end;
  return start;
}

}  // namespace quarn::model::grid
