// Placing a sheet's positioned cells into a table under merged ranges, then trimming it.
#include "sheet/sheet_grid.h"

#include <algorithm>
#include <cstdint>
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
  if (structure_ == nullptr) {
    table_.rows.reserve(rows);
    row_numbers_.reserve(rows);
    return;
  }
  // No more than the budget has room for: the rows past it would be refused as they come.
  constexpr std::size_t kRowBytes = sizeof(model::Row) + sizeof(std::optional<std::uint32_t>);
  rows = std::min(rows, (structure_->limit() - structure_->spent()) / kRowBytes);
  if (auto spent = model::reserve_spent(*structure_, table_.rows, rows); !spent) return;
  (void)model::reserve_spent(*structure_, row_numbers_, rows);
}

bool SheetTableBuilder::refuse(Error error) {
  structure_error_ = std::move(error);
  overflowed_ = true;
  return false;
}

bool SheetTableBuilder::spend(std::size_t bytes) {
  if (structure_ == nullptr) return true;
  auto spent = structure_->spend(bytes);
  return spent ? true : refuse(std::move(spent.error()));
}

bool SheetTableBuilder::count_arena() {
  if (structure_ == nullptr) return true;
  const std::size_t held = arena_->held_bytes();
  if (held == arena_counted_) [[likely]]
    return true;
  if (held < arena_counted_) {
    structure_->give_back(arena_counted_ - held);
    arena_counted_ = held;
    return true;
  }
  const std::size_t more = held - arena_counted_;
  arena_counted_ = held;
  return spend(more);
}

bool SheetTableBuilder::reserve_cells(model::CellList& cells, std::size_t count) {
  if (structure_ == nullptr) {
    cells.reserve(count);
    return true;
  }
  // Spent before the arena takes it, beside the old block the cells move from: a row of millions of
  // cells doubles its block as it grows. Once they have moved, the arena tells what it holds.
  const std::size_t bytes = count > SIZE_MAX / sizeof(model::Cell) ? SIZE_MAX : count * sizeof(model::Cell);
  if (!spend(bytes)) return false;
  cells.reserve(count);
  structure_->give_back(bytes);
  return count_arena();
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

inline bool SheetTableBuilder::store(model::CellList& cells, model::Cell&& cell, std::uint32_t& pending) {
  if (cells.size() == cells.capacity() && !reserve_cells(cells, std::max<std::size_t>(1, 2 * cells.capacity())))
    return false;
  cell.empty_before = pending;
  gaps_ = gaps_ || pending != 0;
  pending = 0;
  cells.push_back(std::move(cell));
  ++stored_cells_;
  return true;
}

bool SheetTableBuilder::fill(model::CellList& cells, std::uint32_t from, std::uint32_t to, std::uint32_t row,
                             bool header, std::uint32_t& pending) {
  for (std::uint32_t c = from; c < to; ++c) {
    const MergePosition at = merges_.at(c, row);
    if (at.kind == MergePosition::Kind::Covered) continue;
    if (at.kind == MergePosition::Kind::Outside) {
      ++pending;
      continue;
    }
    if (!store(cells, empty_cell(at.col_span, at.row_span, header), pending)) return false;
  }
  return true;
}

bool SheetTableBuilder::close_gap(model::CellList& cells, bool header, std::uint32_t& pending) {
  if (pending == 0) return true;
  --pending;
  return store(cells, empty_cell(1, 1, header), pending);
}

bool SheetTableBuilder::note_moved(std::uint32_t col) {
  const std::size_t at = stored_cells_;
  if (col == kNoColumn && !moved_.empty()) {
    Moved& last = moved_.back();
    if (last.col == kNoColumn && last.first + last.count == at && last.count != UINT32_MAX) {
      ++last.count;
      return true;
    }
  }
  if (!spend(sizeof(Moved))) return false;
  moved_.push_back({at, col, 1});
  return true;
}

void SheetTableBuilder::start_row(std::optional<std::uint32_t> row_number) {
  if (overflowed_) return;
  // A row opened over one never pushed drops that row's cells, and the notes of their placing.
  if (open_row_ && keep_placements_) {
    while (!moved_.empty() && moved_.back().first >= pushed_cells_) moved_.pop_back();
    stored_cells_ = pushed_cells_;
  }
  open_row_.emplace();
  open_row_->cells = model::CellList(model::ArenaAllocator<model::Cell>(arena_));
  open_row_->is_header = table_.rows.empty();
  open_row_number_ = row_number;
  next_col_ = 0;
  pending_gap_ = 0;
}

void SheetTableBuilder::place(model::Cell cell, std::optional<CellPosition> position) {
  if (!open_row_ || overflowed_) return;
  if (position && position->col >= kMaxSheetColumns) position.reset();
  model::CellList& cells = open_row_->cells;
  // Rows of a sheet mostly store as many cells as the last one that stored any; an empty row
  // reserves nothing.
  if (cells.capacity() == 0 && !reserve_cells(cells, std::max<std::size_t>(width_, 1))) return;
  if (!position) {
    if (keep_placements_ && !note_moved(kNoColumn)) return;
    next_col_ = saturate(std::uint64_t{next_col_} + (cell.col_span == 0 ? 1 : cell.col_span));
    store(cells, std::move(cell), pending_gap_);
    return;
  }
  const std::uint32_t col = position->col;
  // Every skipped column may need a filler; a cell that cannot have them all is never moved left.
  if (col > next_col_ && !budget().take(col - next_col_)) {
    overflowed_ = true;
    return;
  }
  if (keep_placements_ && col < next_col_ && !note_moved(col)) return;
  if (!open_row_number_) open_row_number_ = position->row;
  const std::uint32_t row = *open_row_number_;
  if (col > next_col_) {
    if (merges_.empty()) {
      pending_gap_ += col - next_col_;
    } else if (!fill(cells, next_col_, col, row, open_row_->is_header, pending_gap_)) {
      return;
    }
  }
  next_col_ = std::max(next_col_, col + 1);

  const MergePosition at = merges_.empty() ? MergePosition{} : merges_.at(col, row);
  if (at.kind == MergePosition::Kind::Covered) return;
  if (at.kind == MergePosition::Kind::Origin) {
    cell.col_span = at.col_span;
    cell.row_span = at.row_span;
  }
  store(cells, std::move(cell), pending_gap_);
}

void SheetTableBuilder::end_row() {
  if (!open_row_) return;
  // Empty cells left after the last stored one (it lay under a range) end the row as one cell.
  close_gap(open_row_->cells, open_row_->is_header, pending_gap_);
  if (!open_row_->cells.empty()) width_ = open_row_->cells.size();
  if (structure_ != nullptr) {
    auto room = model::make_room(*structure_, table_.rows);
    if (room) room = model::make_room(*structure_, row_numbers_);
    if (!room) {
      refuse(std::move(room.error()));
      open_row_.reset();
      return;
    }
  }
  table_.rows.push_back(std::move(*open_row_));
  row_numbers_.push_back(open_row_number_);
  pushed_cells_ = stored_cells_;
  open_row_.reset();
  open_row_number_.reset();
}

void SheetTableBuilder::apply_merges(std::vector<MergeRange> ranges) {
  end_row();
  if (!keep_placements_ || ranges.empty() || overflowed_) {
    moved_ = {};
    return;
  }
  merges_ = SheetMerges(std::move(ranges));
  std::vector<model::Row>& rows = table_.rows;
  // Each row is placed anew in one scratch row on the heap, then moved back. Ranges take cells away
  // but may store an empty origin, so a row that grows gets storage of its new size.
  model::CellList scratch;
  std::size_t ordinal = 0;  // of the stored cell, counting over the rows
  std::size_t m = 0;        // the next note
  for (std::size_t r = 0; r < rows.size(); ++r) {
    model::CellList& cells = rows[r].cells;
    const bool header = r == 0;
    // Any positioned cell gave its row a number when the row had none.
    const std::uint32_t row = row_numbers_[r].value_or(0);
    // The first placing, without ranges, is followed step by step to find the column each cell asked
    // for: the one after its gap, unless a note says otherwise.
    std::uint32_t first_next = 0;
    std::uint32_t next = 0;
    std::uint32_t pending = 0;
    for (model::Cell& cell : cells) {
      std::uint32_t col = first_next + cell.empty_before;
      if (m < moved_.size() && moved_[m].first <= ordinal) {
        col = moved_[m].col;
        if (ordinal + 1 == moved_[m].first + moved_[m].count) ++m;
      }
      ++ordinal;
      cell.empty_before = 0;
      if (col == kNoColumn) {
        const std::uint32_t span = cell.col_span == 0 ? 1 : cell.col_span;
        first_next = saturate(std::uint64_t{first_next} + span);
        next = saturate(std::uint64_t{next} + span);
        cell.empty_before = pending;
        gaps_ = gaps_ || pending != 0;
        pending = 0;
        scratch.push_back(std::move(cell));
        continue;
      }
      first_next = std::max(first_next, col + 1);
      for (std::uint32_t c = next; c < col; ++c) {
        const MergePosition at = merges_.at(c, row);
        if (at.kind == MergePosition::Kind::Covered) continue;
        if (at.kind == MergePosition::Kind::Outside) {
          ++pending;
          continue;
        }
        // An origin in a gap was no cell of the first placing: it is stored now.
        model::Cell origin = empty_cell(at.col_span, at.row_span, header);
        origin.empty_before = pending;
        gaps_ = gaps_ || pending != 0;
        pending = 0;
        scratch.push_back(std::move(origin));
      }
      next = std::max(next, col + 1);
      const MergePosition at = merges_.at(col, row);
      if (at.kind == MergePosition::Kind::Covered) continue;
      if (at.kind == MergePosition::Kind::Origin) {
        cell.col_span = at.col_span;
        cell.row_span = at.row_span;
      }
      cell.empty_before = pending;
      gaps_ = gaps_ || pending != 0;
      pending = 0;
      scratch.push_back(std::move(cell));
    }
    if (pending != 0) {
      model::Cell last = empty_cell(1, 1, header);
      last.empty_before = pending - 1;
      gaps_ = gaps_ || pending > 1;
      scratch.push_back(std::move(last));
    }
    if (scratch.size() > cells.capacity()) cells = model::CellList(model::ArenaAllocator<model::Cell>(arena_));
    cells.clear();
    if (!reserve_cells(cells, scratch.size())) return;
    for (model::Cell& cell : scratch) cells.push_back(std::move(cell));
    scratch.clear();
  }
  moved_ = {};
}

namespace {

// Cuts the row down to its first `keep` cells, a gap's cells counted (`gaps`: whether any row holds
// one): a gap cut in two leaves its first part as an empty cell stored after the rest of it.
void keep_cells(model::Row& row, std::size_t keep, bool gaps) {
  model::CellList& cells = row.cells;
  if (!gaps) {
    if (cells.size() > keep) cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(keep), cells.end());
    return;
  }
  std::size_t at = 0;  // the place of the next cell, gaps counted
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const std::size_t gap_start = at;
    at += cells[k].empty_before;
    if (at >= keep) {
      const std::size_t kept_gap = keep - gap_start;
      cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(k), cells.end());
      if (kept_gap != 0) {
        model::Cell last;
        last.is_header = row.is_header;
        last.empty_before = static_cast<std::uint32_t>(kept_gap - 1);
        cells.push_back(std::move(last));  // in the room of the cells erased
      }
      return;
    }
    ++at;
  }
}

}  // namespace

model::Table SheetTableBuilder::finish() && {
  end_row();
  std::vector<model::Row>& rows = table_.rows;
  while (!rows.empty() && !row_has_content(rows.back())) {
    rows.pop_back();
    row_numbers_.pop_back();
  }
  if (rows.empty()) return std::move(table_);

  // Columns past the last one with content go. Without merged cells each cell stands in the column
  // of its place in the row, and the placement need not be worked out.
  const bool merged = std::any_of(rows.begin(), rows.end(), [](const model::Row& row) {
    return std::any_of(row.cells.begin(), row.cells.end(),
                       [](const model::Cell& c) { return c.col_span > 1 || c.row_span > 1; });
  });
  if (!merged) {
    std::size_t content_end = 0;
    for (const model::Row& row : rows) {
      std::size_t end = gaps_ ? model::cells_of(row).size() : row.cells.size();  // after the last stored cell
      for (std::size_t i = row.cells.size(); i > 0 && end > content_end; --i) {
        const model::Cell& cell = row.cells[i - 1];
        if (cell_has_content(cell)) {
          content_end = end;
          break;
        }
        end -= 1 + std::size_t{cell.empty_before};
      }
    }
    for (model::Row& row : rows) keep_cells(row, content_end, gaps_);
    recount_row_spans();
    return std::move(table_);
  }
  model::Table::Placement placement = model::Table::placement(rows);
  std::uint64_t content_end = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t i = 0;
    for (const model::Cell& cell : model::cells_of(rows[r])) {
      const std::size_t start = placement.starts[r][i++];
      if (!cell_has_content(cell)) continue;
      const std::uint64_t span = cell.col_span == 0 ? 1 : cell.col_span;
      content_end = std::max<std::uint64_t>(content_end, start + span);
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::size_t>& starts = placement.starts[r];
    auto cut = std::find_if(starts.begin(), starts.end(), [&](std::size_t s) { return s >= content_end; });
    keep_cells(rows[r], static_cast<std::size_t>(cut - starts.begin()), gaps_);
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
