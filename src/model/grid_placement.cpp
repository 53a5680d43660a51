// Grid placement under column and row spans.
#include "model/grid_placement.h"

#include <algorithm>

namespace quarn::model::grid {

std::size_t Placer::end_column(std::size_t start, std::uint32_t col_span) {
  std::size_t span = col_span == 0 ? 1 : col_span;
  std::size_t limit = std::max(kMaxColumns, start + 1);
  return start + std::min(span, limit - start);
}

std::size_t Placer::place(std::uint32_t col_span, std::uint32_t row_span) {
  while (column_ < covered_.size() && covered_[column_] != 0) {
    --covered_[column_];
    ++column_;
  }
  std::size_t start = column_;
  std::size_t end = end_column(start, col_span);
  if (covered_.size() < end) covered_.resize(end, 0);
  std::uint32_t rows_below = row_span <= 1 ? 0 : row_span - 1;
  std::fill(covered_.begin() + static_cast<std::ptrdiff_t>(start), covered_.begin() + static_cast<std::ptrdiff_t>(end),
            rows_below);
  width_ = std::max(width_, end);
  column_ = end;
  return start;
}

void Placer::end_row() {
  for (std::size_t c = column_; c < covered_.size(); ++c)
    if (covered_[c] != 0) --covered_[c];
  column_ = 0;
}

}  // namespace quarn::model::grid
