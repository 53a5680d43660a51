// Placing a sheet's positioned cells into a table under merged ranges, then trimming it.
#include "sheet/sheet_grid.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace quarn::sheet {
namespace {

constexpr std::size_t kLinearWindow = 8;  // windows up to this size are scanned, not searched

std::uint32_t saturate(std::uint64_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

bool row_has_content(const model::Row& row) {
  return std::any_of(row.cells.begin(), row.cells.end(), cell_has_content);
}

// Max over the rows' sheet numbers (absent as 0), to find the first row at or after a given one whose
// number is larger than a limit in logarithmic time.
class MaxTree {
 public:
  explicit MaxTree(const std::vector<std::optional<std::uint32_t>>& values) : count_(values.size()) {
    while (size_ < count_) size_ *= 2;
    tree_.assign(2 * size_, 0);
    for (std::size_t i = 0; i < count_; ++i) tree_[size_ + i] = values[i].value_or(0);
    for (std::size_t i = size_ - 1; i >= 1; --i) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
  }

  // The first position at or after `from` whose value exceeds `limit`, or the count when none does.
  std::size_t first_greater(std::size_t from, std::uint64_t limit) const {
    std::size_t i = from + size_;
    if (tree_[i] > limit) return from;
    for (;;) {
      if (i <= 1) return count_;
      if ((i & 1) == 0 && tree_[i + 1] > limit) {
        ++i;
        break;
      }
      i >>= 1;
    }
    while (i < size_) {
      i *= 2;
      if (tree_[i] <= limit) ++i;
    }
    return i - size_;
  }

 private:
  std::size_t count_;
  std::size_t size_ = 1;
  std::vector<std::uint32_t> tree_;
};

}  // namespace

bool cell_has_content(const model::Cell& cell) {
  if (cell.content.holds_text()) return !cell.content.text().empty();
  model::Paragraph scratch;
  for (const model::Paragraph& p : cell.content.view(scratch)) {
    if (!p.images.empty()) return true;
    for (const model::TextRun& run : p.runs)
      if (!run.text.empty()) return true;
  }
  return false;
}

// ---- merged ranges ----

SheetMerges::SheetMerges(std::vector<MergeRange> ranges) : ranges_(std::move(ranges)) {
  std::erase_if(ranges_, [](const MergeRange& r) { return r.first_col >= SheetTableBuilder::kMaxSheetColumns; });
  std::stable_sort(ranges_.begin(), ranges_.end(),
                   [](const MergeRange& a, const MergeRange& b) { return a.first_row < b.first_row; });
}

void SheetMerges::take_ranges() {
  while (next_ < ranges_.size() && ranges_[next_].first_row <= row_) {
    if (ranges_[next_].last_row >= row_) {
      active_.push_back(next_);
      by_col_valid_ = false;
    }
    ++next_;
  }
}

const MergeRange* SheetMerges::find_in_window(std::uint32_t col) {
  auto holds = [col](const MergeRange& r) { return r.first_col <= col && col <= r.last_col; };
  if (active_.size() > kLinearWindow) {
    if (!by_col_valid_) {
      by_col_ = active_;
      std::sort(by_col_.begin(), by_col_.end(),
                [this](std::size_t a, std::size_t b) { return ranges_[a].first_col < ranges_[b].first_col; });
      by_col_disjoint_ = true;
      for (std::size_t i = 1; i < by_col_.size(); ++i)
        if (ranges_[by_col_[i]].first_col <= ranges_[by_col_[i - 1]].last_col) by_col_disjoint_ = false;
      by_col_valid_ = true;
    }
    if (by_col_disjoint_) {
      // At most one range holds the column, so the window's order does not matter.
      auto it = std::upper_bound(by_col_.begin(), by_col_.end(), col,
                                 [this](std::uint32_t c, std::size_t r) { return c < ranges_[r].first_col; });
      if (it == by_col_.begin()) return nullptr;
      const MergeRange& r = ranges_[*(it - 1)];
      return holds(r) ? &r : nullptr;
    }
  }
  for (std::size_t i : active_)
    if (holds(ranges_[i])) return &ranges_[i];
  return nullptr;
}

MergePosition SheetMerges::at(std::uint32_t col, std::uint32_t row) {
  if (row < row_) {
    active_.clear();
    next_ = 0;
    row_ = row;
    by_col_valid_ = false;
    take_ranges();
  } else if (row > row_) {
    row_ = row;
    std::size_t before = active_.size();
    std::erase_if(active_, [this](std::size_t i) { return ranges_[i].last_row < row_; });
    if (active_.size() != before) by_col_valid_ = false;
    take_ranges();
  }
  const MergeRange* range = find_in_window(col);
  if (range == nullptr) return {};
  if (col == range->first_col && row == range->first_row) {
    return {MergePosition::Kind::Origin, saturate(std::uint64_t{range->last_col} - col + 1),
            saturate(std::uint64_t{range->last_row} - row + 1)};
  }
  return {MergePosition::Kind::Covered};
}

// ---- filler budget ----

void FillBudget::add_source(std::size_t bytes) {
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  const std::size_t share = bytes > most / kCellsPerSourceByte ? most : bytes * kCellsPerSourceByte;
  left_ = share > most - left_ ? most : left_ + share;
}

bool FillBudget::take(std::size_t cells) {
  if (cells > left_) return false;
  left_ -= cells;
  return true;
}

std::string fill_bound_message(std::optional<std::string_view> sheet_name) {
  std::string sheet = sheet_name ? fmt::format("sheet \"{}\"", *sheet_name) : std::string("the worksheet");
  return fmt::format("{} leaves more empty cells between its values than its size allows", sheet);
}

// ---- table builder ----

SheetTableBuilder::SheetTableBuilder(std::vector<MergeRange> ranges) : merges_(std::move(ranges)) {}

SheetTableBuilder::SheetTableBuilder(std::vector<MergeRange> ranges, FillBudget& budget)
    : merges_(std::move(ranges)), shared_budget_(&budget) {}

SheetTableBuilder::SheetTableBuilder(std::vector<MergeRange> ranges, FillBudget& budget,
                                     model::StructureBudget& structure)
    : merges_(std::move(ranges)), shared_budget_(&budget), structure_(&structure) {}

void SheetTableBuilder::reserve_rows(std::size_t rows) {
  if (structure_ != nullptr) rows = std::min(rows, (structure_->limit() - structure_->spent()) / kRowCost);
  table_.rows.reserve(rows);
  row_numbers_.reserve(rows);
}

bool SheetTableBuilder::spend(std::size_t bytes) {
  if (structure_ == nullptr) return true;
  auto spent = structure_->spend(bytes);
  if (spent) return true;
  structure_error_ = std::move(spent.error());
  overflowed_ = true;
  return false;
}

Error SheetTableBuilder::overflow_error(std::optional<std::string_view> sheet_name) const {
  if (structure_error_) return *structure_error_;
  return Error::invalid_data(fill_bound_message(sheet_name));
}

model::Cell SheetTableBuilder::empty_cell(std::uint32_t col_span, std::uint32_t row_span, bool is_header) {
  model::Cell cell;
  cell.col_span = col_span;
  cell.row_span = row_span;
  cell.is_header = is_header;
  return cell;
}

void SheetTableBuilder::start_row(std::optional<std::uint32_t> row_number) {
  if (overflowed_ || !spend(kRowCost)) return;
  // A row opened over one never pushed drops that row's cells, and their placings with them.
  if (open_row_ && keep_placements_) placements_.resize(placement_ends_.empty() ? 0 : placement_ends_.back());
  open_row_.emplace();
  open_row_->cells = model::CellList(model::ArenaAllocator<model::Cell>(arena_));
  open_row_->is_header = table_.rows.empty();
  // Rows of a sheet are mostly as wide as the one before.
  if (!table_.rows.empty()) open_row_->cells.reserve(table_.rows.back().cells.size());
  open_row_number_ = row_number;
  next_col_ = 0;
}

void SheetTableBuilder::place(model::Cell cell, std::optional<CellPosition> position) {
  if (!open_row_ || overflowed_) return;
  if (position && position->col >= kMaxSheetColumns) position.reset();
  // The cell and the fillers of its gap, before any is made.
  const std::size_t gap = position && position->col > next_col_ ? position->col - next_col_ : 0;
  if (!spend((gap + 1) * kCellCost)) return;
  if (keep_placements_) placements_.push_back(position ? position->col : kNoColumn);
  model::CellList& cells = open_row_->cells;
  if (!position) {
    next_col_ = saturate(std::uint64_t{next_col_} + (cell.col_span == 0 ? 1 : cell.col_span));
    cells.push_back(std::move(cell));
    return;
  }
  // Every skipped column may need a filler; a cell that cannot have them all is never moved left.
  if (gap != 0) {
    if (!budget().take(gap)) {
      overflowed_ = true;
      return;
    }
    // One allocation for a wide gap rather than a series of doublings that move the row each time.
    const std::size_t needed = cells.size() + gap + 1;
    if (needed > cells.capacity()) cells.reserve(std::max(needed, 2 * cells.capacity()));
  }

  if (!open_row_number_) open_row_number_ = position->row;
  std::uint32_t row = *open_row_number_;
  std::uint32_t col = position->col;
  for (std::uint32_t c = next_col_; c < col; ++c) {
    MergePosition at = merges_.at(c, row);
    if (at.kind == MergePosition::Kind::Covered) continue;
    cells.push_back(empty_cell(at.col_span, at.row_span, table_.rows.empty()));  // Outside gives spans 1 and 1
  }
  next_col_ = std::max(next_col_, col + 1);

  MergePosition at = merges_.at(col, row);
  if (at.kind == MergePosition::Kind::Covered) return;
  if (at.kind == MergePosition::Kind::Origin) {
    cell.col_span = at.col_span;
    cell.row_span = at.row_span;
  }
  cells.push_back(std::move(cell));
}

void SheetTableBuilder::end_row() {
  if (!open_row_) return;
  table_.rows.push_back(std::move(*open_row_));
  row_numbers_.push_back(open_row_number_);
  if (keep_placements_) placement_ends_.push_back(placements_.size());
  open_row_.reset();
  open_row_number_.reset();
}

void SheetTableBuilder::apply_merges(std::vector<MergeRange> ranges) {
  end_row();
  if (!keep_placements_ || ranges.empty()) return;
  merges_ = SheetMerges(std::move(ranges));
  std::vector<model::Row>& rows = table_.rows;
  // Each row is placed anew in one scratch row, then moved back: it never has more cells than before
  // (ranges only take cells away), so the rows keep their storage and the arena does not grow by a
  // second copy of the sheet.
  std::size_t widest = 0;
  for (const model::Row& row : rows) widest = std::max(widest, row.cells.size());
  model::CellList scratch{model::ArenaAllocator<model::Cell>(arena_)};
  scratch.reserve(widest);
  std::size_t begin = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    model::CellList& cells = rows[r].cells;
    const std::size_t end = placement_ends_[r];
    // The first placing, without ranges, is followed step by step to find each cell: a cell asked
    // for a column past the last one stood after the fillers of the gap.
    std::uint32_t first_next = 0;
    std::size_t first_count = 0;
    std::uint32_t next = 0;
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t col = placements_[k];
      std::size_t index = first_count;
      if (col == kNoColumn) {
        model::Cell& cell = cells[index];
        first_next = saturate(std::uint64_t{first_next} + (cell.col_span == 0 ? 1 : cell.col_span));
        next = saturate(std::uint64_t{next} + (cell.col_span == 0 ? 1 : cell.col_span));
        first_count = index + 1;
        scratch.push_back(std::move(cell));
        continue;
      }
      if (col > first_next) index += col - first_next;
      first_count = index + 1;
      first_next = std::max(first_next, col + 1);
      // Any positioned cell gave its row a number when the row had none.
      const std::uint32_t row = row_numbers_[r].value_or(0);
      for (std::uint32_t c = next; c < col; ++c) {
        const MergePosition at = merges_.at(c, row);
        if (at.kind == MergePosition::Kind::Covered) continue;
        scratch.push_back(empty_cell(at.col_span, at.row_span, r == 0));
      }
      next = std::max(next, col + 1);
      const MergePosition at = merges_.at(col, row);
      if (at.kind == MergePosition::Kind::Covered) continue;
      model::Cell& cell = cells[index];
      if (at.kind == MergePosition::Kind::Origin) {
        cell.col_span = at.col_span;
        cell.row_span = at.row_span;
      }
      scratch.push_back(std::move(cell));
    }
    begin = end;
    cells.clear();
    for (model::Cell& cell : scratch) cells.push_back(std::move(cell));
    scratch.clear();
  }
  placements_ = {};
  placement_ends_ = {};
}

model::Table SheetTableBuilder::finish() && {
  end_row();
  std::vector<model::Row>& rows = table_.rows;
  while (!rows.empty() && !row_has_content(rows.back())) {
    rows.pop_back();
    row_numbers_.pop_back();
  }
  if (rows.empty()) return std::move(table_);

  // Columns past the last one with content go. Without merged cells each cell stands in the column
  // of its index, and the placement need not be worked out.
  const bool merged = std::any_of(rows.begin(), rows.end(), [](const model::Row& row) {
    return std::any_of(row.cells.begin(), row.cells.end(),
                       [](const model::Cell& c) { return c.col_span > 1 || c.row_span > 1; });
  });
  if (!merged) {
    std::size_t content_end = 0;
    for (const model::Row& row : rows)
      for (std::size_t i = row.cells.size(); i > content_end; --i)
        if (cell_has_content(row.cells[i - 1])) {
          content_end = i;
          break;
        }
    for (model::Row& row : rows)
      if (row.cells.size() > content_end) row.cells.erase(row.cells.begin() + static_cast<std::ptrdiff_t>(content_end), row.cells.end());
    recount_row_spans();
    return std::move(table_);
  }
  model::Table::Placement placement = model::Table::placement(rows);
  std::uint64_t content_end = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const model::CellList& cells = rows[r].cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (!cell_has_content(cells[i])) continue;
      std::uint64_t span = cells[i].col_span == 0 ? 1 : cells[i].col_span;
      content_end = std::max<std::uint64_t>(content_end, placement.starts[r][i] + span);
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::size_t>& starts = placement.starts[r];
    auto cut = std::find_if(starts.begin(), starts.end(), [&](std::size_t s) { return s >= content_end; });
    rows[r].cells.erase(rows[r].cells.begin() + (cut - starts.begin()), rows[r].cells.end());
  }

  recount_row_spans();
  return std::move(table_);
}

// A merged range's row span counts sheet rows; a table row exists only for rows the sheet wrote. Each
// span is cut back to the emitted rows that still lie inside its range (never lengthened).
void SheetTableBuilder::recount_row_spans() {
  std::vector<model::Row>& rows = table_.rows;
  bool any = false;
  for (std::size_t r = 0; r < rows.size() && !any; ++r)
    for (const model::Cell& cell : rows[r].cells)
      if (cell.row_span >= 2 && row_numbers_[r]) any = true;
  if (!any) return;

  MaxTree numbers(row_numbers_);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!row_numbers_[r]) continue;
    std::uint64_t number = *row_numbers_[r];
    for (model::Cell& cell : rows[r].cells) {
      if (cell.row_span < 2) continue;
      std::uint64_t last = number + cell.row_span - 1;
      std::size_t stop = numbers.first_greater(r, last);
      std::uint64_t count = std::max<std::uint64_t>(stop - r, 1);
      cell.row_span = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, cell.row_span));
    }
  }
}

}  // namespace quarn::sheet
