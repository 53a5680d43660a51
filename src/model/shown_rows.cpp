// The rows a reading of the tracked changes shows, with the merges recounted over the rows kept.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/grid_placement.h"
#include "model/table.h"

namespace quarn::model {

bool keeps_row(const Row& row, RevisionView view) {
  switch (view) {
    case RevisionView::Accepted: return row.revision != RevisionType::Deleted;
    case RevisionView::Rejected: return row.revision != RevisionType::Inserted;
    case RevisionView::Marked: return true;
  }
  return true;
}

bool shows_no_rows(const Table& table, RevisionView view) {
  return !table.rows.empty() &&
         std::none_of(table.rows.begin(), table.rows.end(), [view](const Row& r) { return keeps_row(r, view); });
}

namespace {

// A cell covering rows below its own, as the grid placement sees it.
struct Merge {
  std::size_t row = 0;       // the row it starts in
  std::size_t column = 0;    // its start column
  std::uint32_t col_span = 1;
  std::size_t last_row = 0;  // the last row it covers: its span, cut where a later cell takes a column over
};

// An empty cell that carries on a merge whose first row is left out.
struct Continuation {
  std::size_t row = 0;  // the first row kept under the merge
  std::size_t column = 0;
  std::uint32_t col_span = 1;
  std::uint32_t row_span = 1;
};

}  // namespace

const Table& shown_table(const Table& table, RevisionView view, std::optional<Table>& storage) {
  const std::vector<Row>& rows = table.rows;
  const auto kept = [view](const Row& r) { return keeps_row(r, view); };
  if (std::all_of(rows.begin(), rows.end(), kept)) return table;
  const std::size_t n = rows.size();

  // kept_before[i]: the rows kept among the first i.
  std::vector<std::size_t> kept_before(n + 1, 0);
  for (std::size_t r = 0; r < n; ++r) kept_before[r + 1] = kept_before[r] + (kept(rows[r]) ? 1 : 0);
  const auto kept_in = [&](std::size_t first, std::size_t last) {  // rows first..last, both included
    return first > last ? 0 : kept_before[last + 1] - kept_before[first];
  };

  // The grid placement of the whole table (the rules of grid::Placer), noting which merge covers
  // each column, so that a merge cut short by a later cell is known to end there.
  std::vector<Merge> merges;
  std::vector<std::size_t> starts;  // every cell's start column, row after row
  {
    std::vector<std::uint32_t> covered;   // per column: further rows still covered from above
    std::vector<std::size_t> covered_by;  // per column: 1 + the merge covering it, 0 for none
    for (std::size_t r = 0; r < n; ++r) {
      std::size_t column = 0;
      for (const Cell& cell : rows[r].cells) {
        while (column < covered.size() && covered[column] != 0) {
          --covered[column];
          ++column;
        }
        const std::size_t start = column;
        const std::size_t end = grid::Placer::end_column(start, cell.col_span);
        if (covered.size() < end) {
          covered.resize(end, 0);
          covered_by.resize(end, 0);
        }
        const std::uint32_t rows_below = cell.row_span <= 1 ? 0 : cell.row_span - 1;
        std::size_t merge = 0;
        if (rows_below != 0) {
          merges.push_back(Merge{r, start, cell.col_span, std::min(n - 1, r + rows_below)});
          merge = merges.size();
        }
        for (std::size_t c = start; c < end; ++c) {
          // This row is still under a merge from above: the cell takes the column over, and the merge
          // ends in the row before.
          if (covered[c] != 0 && covered_by[c] != 0) {
            Merge& cut = merges[covered_by[c] - 1];
            cut.last_row = std::min(cut.last_row, r - 1);
          }
          covered[c] = rows_below;
          covered_by[c] = merge;
        }
        starts.push_back(start);
        column = end;
      }
      for (std::size_t c = column; c < covered.size(); ++c)
        if (covered[c] != 0) --covered[c];
    }
  }

  // A merge whose first row is left out goes on as an empty cell in the first row kept under it.
  std::vector<std::size_t> next_kept(n + 1, n);  // the first kept row at or after each row
  for (std::size_t r = n; r-- > 0;) next_kept[r] = kept(rows[r]) ? r : next_kept[r + 1];
  std::vector<Continuation> continuations;
  for (const Merge& m : merges) {
    if (kept(rows[m.row])) continue;
    const std::size_t remaining = kept_in(m.row + 1, m.last_row);
    if (remaining == 0) continue;
    continuations.push_back(
        Continuation{next_kept[m.row + 1], m.column, m.col_span, static_cast<std::uint32_t>(remaining)});
  }
  std::stable_sort(continuations.begin(), continuations.end(), [](const Continuation& a, const Continuation& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });

  Table& out = storage.emplace();
  out.column_widths = table.column_widths;
  out.caption = table.caption;
  out.style_id = table.style_id;
  out.rows.reserve(kept_before[n]);
  std::size_t next_start = 0;        // into starts
  std::size_t next_merge = 0;        // into merges, which follow the cells' order
  std::size_t next_continuation = 0;
  const auto continuation_cell = [](const Continuation& c) {
    Cell cell;
    cell.col_span = c.col_span;
    cell.row_span = c.row_span;
    return cell;
  };
  for (std::size_t r = 0; r < n; ++r) {
    const Row& row = rows[r];
    if (!kept(row)) {
      for (const Cell& cell : row.cells) {
        if (cell.row_span > 1) ++next_merge;
      }
      next_start += row.cells.size();
      continue;
    }
    Row& shown = out.rows.emplace_back();
    shown.is_header = row.is_header;
    shown.height = row.height;
    shown.revision = row.revision;
    std::size_t in_row = 0;
    while (next_continuation + in_row < continuations.size() && continuations[next_continuation + in_row].row == r)
      ++in_row;
    shown.cells.reserve(row.cells.size() + in_row);
    for (const Cell& cell : row.cells) {
      const std::size_t start = starts[next_start++];
      for (; next_continuation < continuations.size() && continuations[next_continuation].row == r &&
             continuations[next_continuation].column <= start;
           ++next_continuation)
        shown.cells.push_back(continuation_cell(continuations[next_continuation]));
      Cell& copy = shown.cells.emplace_back(cell);
      if (cell.row_span > 1) {
        const Merge& m = merges[next_merge++];
        copy.row_span = static_cast<std::uint32_t>(kept_in(r, m.last_row));
      }
    }
    for (; next_continuation < continuations.size() && continuations[next_continuation].row == r; ++next_continuation)
      shown.cells.push_back(continuation_cell(continuations[next_continuation]));
  }
  return out;
}

}  // namespace quarn::model
