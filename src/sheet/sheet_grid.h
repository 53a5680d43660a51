// The sheet grid builder: a workbook sheet delivered as rows of positioned cells plus merged ranges,
// turned into one model table. Shared by the XLSX reader and the legacy Excel reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "model/structure_budget.h"
#include "model/table.h"

namespace quarn::sheet {

// Columns are 0-based, rows 1-based (sheet row numbers); bounds inclusive.
struct MergeRange {
  std::uint32_t first_col = 0;
  std::uint32_t first_row = 0;
  std::uint32_t last_col = 0;
  std::uint32_t last_row = 0;

  friend bool operator==(const MergeRange&, const MergeRange&) = default;
};

// Where one grid position stands with respect to the merged ranges.
struct MergePosition {
  enum class Kind : std::uint8_t { Outside, Origin, Covered };
  Kind kind = Kind::Outside;
  // Origin only: the range's extent from this position.
  std::uint32_t col_span = 1;
  std::uint32_t row_span = 1;

  friend bool operator==(const MergePosition&, const MergePosition&) = default;
};

// Answers position questions against merged ranges through a window of the ranges that cover the
// current row. The window moves forward with the row, so each range enters it once while rows ascend;
// a smaller row rebuilds it from the start.
class SheetMerges {
 public:
  // Ranges are sorted by first row, equal first rows keeping their order; where ranges overlap, the
  // first in that order decides. Ranges that start past the widest sheet can never be asked about and
  // are not kept.
  explicit SheetMerges(std::vector<MergeRange> ranges);

  // Moves the current row to `row` and answers for (col, row).
  MergePosition at(std::uint32_t col, std::uint32_t row);
  // Whether no range is kept: every position is outside.
  bool empty() const { return ranges_.empty(); }

 private:
  void take_ranges();
  const MergeRange* find_in_window(std::uint32_t col);

  std::vector<MergeRange> ranges_;
  std::vector<std::size_t> active_;  // positions in ranges_, in the order taken
  std::size_t next_ = 0;
  std::uint32_t row_ = 0;
  // The window sorted by first column, for binary search while its ranges do not overlap (merged
  // ranges of one row never do in a sound sheet); rebuilt lazily after the window changes.
  std::vector<std::size_t> by_col_;
  bool by_col_valid_ = false;
  bool by_col_disjoint_ = false;
};

// 0-based column, 1-based sheet row.
struct CellPosition {
  std::uint32_t col = 0;
  std::uint32_t row = 0;
};

// Bounds the empty cells that sheet builders make to fill the gaps between a row's cells: a fixed
// base plus a share for every byte of sheet source read. A sparse sheet of any length thus keeps
// every value in its column, while a few bytes naming far columns cannot make millions of cells.
// One budget serves all the sheets of a workbook, so that many small sheets cannot each spend the
// base. The table holds a gap as a count on the cell after it, but every writer shows its cells,
// so the cells a sheet can make, and what is written of them, stay within a fixed multiple of its
// bytes.
class FillBudget {
 public:
  static constexpr std::size_t kBaseCells = std::size_t{1} << 20;
  static constexpr std::size_t kCellsPerSourceByte = 4;

  // Counts `bytes` more of sheet source as read.
  void add_source(std::size_t bytes);
  // Takes `cells` from what is left; false, taking nothing, when fewer are left.
  bool take(std::size_t cells);
  std::size_t cells_left() const { return left_; }

 private:
  std::size_t left_ = kBaseCells;
};

// Builds one sheet's table: per row, end_row() then start_row(), the row's cells through place(), and
// finish() at the end. The first row opened is the header row.
//
// The empty cells that fill a row up to a cell's column are held as that cell's empty_before, not
// stored (model::RowCells gives them back); an empty cell where a merged range starts is stored, for
// its spans.
//
// Bounds, since a few bytes of a sheet can name any cell: a cell positioned at or beyond
// kMaxSheetColumns, which no sheet has, is kept but placed as a cell without position (after the
// row's other cells, merged ranges not consulted). A cell whose gap from the previous cell needs
// more filler cells than the budget has left is never placed elsewhere: the builder is overflowed
// from then on, places nothing more, and the reader must refuse the sheet (fill_bound_message).
// Given a structure budget, the builder spends it on what the table holds: the blocks its cells are
// drawn from, and its list of rows and their numbers, each checked before it grows. It is overflowed
// in the same way once the budget is spent (overflow_error).
class SheetTableBuilder {
 public:
  static constexpr std::uint32_t kMaxSheetColumns = 16384;
  // A builder with a budget of its own (FillBudget's base, no share for source bytes).
  explicit SheetTableBuilder(std::vector<MergeRange> ranges);
  // A builder that fills gaps from `budget`, which must outlive it.
  SheetTableBuilder(std::vector<MergeRange> ranges, FillBudget& budget);
  // One that also spends `structure`, which must outlive it.
  SheetTableBuilder(std::vector<MergeRange> ranges, FillBudget& budget, model::StructureBudget& structure);

  // Makes room for `rows` rows at once, no more than the structure budget has left for; the caller
  // bounds it.
  void reserve_rows(std::size_t rows);
  // Opens a new row; does not close one still open.
  void start_row(std::optional<std::uint32_t> row_number);
  // Adds the cell to the open row at its column, after the empty cells of the columns it skips,
  // giving merged-range origins their spans; drops it when no row is open or it lies under a range.
  void place(model::Cell cell, std::optional<CellPosition> position);
  // Pushes the open row, if any, to the table.
  void end_row();

  // Lets merged ranges met only after the cells still be applied (apply_merges). For a builder made
  // without ranges; call before the first row. The columns the cells were asked for are read back
  // from the table itself: only a cell placed elsewhere than it asked (without a position, or left of
  // a cell before it) is noted, and a series of cells without position as one note.
  void keep_placements() { keep_placements_ = true; }
  // Places the cells again as they would have been placed had `ranges` been given to a builder made
  // without any: cells under a range go, origins take their spans. Needs keep_placements(); call once,
  // before finish(). Takes nothing from the fill budget, which the gaps were charged to already.
  void apply_merges(std::vector<MergeRange> ranges);
  // Closes the open row, trims trailing empty rows and trailing empty columns, recounts row spans
  // over the rows actually emitted, and returns the table.
  model::Table finish() &&;

  // Whether the table has rows yet (cells made for the first row opened are header cells).
  bool has_rows() const { return !table_.rows.empty(); }
  // Whether a cell could not be placed in its column within the fill budget, or the structure
  // budget is spent; the table is then incomplete and must not be used.
  bool overflowed() const { return overflowed_; }
  // Why, once overflowed: the structure budget's error, or the fill bound's (fill_bound_message).
  Error overflow_error(std::optional<std::string_view> sheet_name) const;
  // Whether it overflowed for the structure budget.
  bool over_structure_budget() const { return structure_error_.has_value(); }

 private:
  // A cell the first placing put elsewhere than it asked, or a series of `count` cells without
  // position (kNoColumn), by their places among the stored cells.
  struct Moved {
    std::size_t first = 0;
    std::uint32_t col = 0;
    std::uint32_t count = 1;
  };
  static constexpr std::uint32_t kNoColumn = UINT32_MAX;

  static model::Cell empty_cell(std::uint32_t col_span, std::uint32_t row_span, bool is_header);
  void recount_row_spans();
  FillBudget& budget() { return shared_budget_ != nullptr ? *shared_budget_ : own_budget_; }
  // Spends `bytes` of the structure budget, if any; false, overflowing the builder, when it is spent.
  bool spend(std::size_t bytes);
  // Takes a failed spending of the structure budget: the builder is overflowed with its error.
  bool refuse(Error error);
  // Gives `cells` room for `count` cells, once the budget has room for them; false, overflowing the
  // builder, when it has not. What the arena takes for them is then spent (count_arena).
  bool reserve_cells(model::CellList& cells, std::size_t count);
  // Spends what the arena holds beyond what was spent for it, or gives back what it let go.
  bool count_arena();
  // Stores `cell` in `cells` after the gap of `pending` empty cells, once spent; false when not.
  bool store(model::CellList& cells, model::Cell&& cell, std::uint32_t& pending);
  // The columns [from, to) of sheet row `row` as empty cells before the next one stored in `cells`:
  // counted into `pending`, except those under a range (none) and range origins (stored).
  bool fill(model::CellList& cells, std::uint32_t from, std::uint32_t to, std::uint32_t row, bool header,
            std::uint32_t& pending);
  // Ends `cells` with the gap still pending, as an empty cell stored after the rest of it.
  bool close_gap(model::CellList& cells, bool header, std::uint32_t& pending);
  // Notes the stored cell about to be stored as asked for `col` (kNoColumn: no position).
  bool note_moved(std::uint32_t col);

  model::Table table_;
  // The rows' cells are drawn from one arena, which the table's rows keep alive.
  std::shared_ptr<model::Arena> arena_ = std::make_shared<model::Arena>();
  SheetMerges merges_;
  std::vector<std::optional<std::uint32_t>> row_numbers_;
  std::optional<model::Row> open_row_;
  std::optional<std::uint32_t> open_row_number_;
  std::uint32_t next_col_ = 0;
  std::uint32_t pending_gap_ = 0;  // empty cells of the open row not yet before a stored cell
  std::size_t width_ = 0;          // cells stored in the last row that had any, to size the next
  bool gaps_ = false;              // whether any row holds a gap
  FillBudget own_budget_;
  FillBudget* shared_budget_ = nullptr;
  model::StructureBudget* structure_ = nullptr;
  std::size_t arena_counted_ = 0;  // of the arena's blocks, spent from the structure budget
  std::optional<Error> structure_error_;
  bool overflowed_ = false;
  // The cells stored in pushed rows and in the open row; with keep_placements(), the notes.
  bool keep_placements_ = false;
  std::size_t pushed_cells_ = 0;
  std::size_t stored_cells_ = 0;
  std::vector<Moved> moved_;
};

// The text of the error a reader gives for a sheet whose builder overflowed, naming the sheet (its
// name when it has one).
std::string fill_bound_message(std::optional<std::string_view> sheet_name);

// A cell has content when one of its paragraphs holds an inline image or a run with text.
bool cell_has_content(const model::Cell& cell);

}  // namespace quarn::sheet
