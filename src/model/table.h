// Tables, rows and cells. A row lists only the cells that start in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "model/arena.h"
#include "model/cell_content.h"
#include "model/paragraph.h"
#include "model/rare_box.h"

namespace quarn::model {

enum class CellAlignment : std::uint8_t { Left, Center, Right };
enum class VerticalAlignment : std::uint8_t { Top, Middle, Bottom };

struct Table;

// What few cells have, kept apart so that a plain cell stays small.
struct CellExtras {
  std::vector<Table> nested_tables;
  SharedText background;
  SharedText background_image;

  friend bool operator==(const CellExtras&, const CellExtras&);
};

struct Cell {
  CellContent content;
  std::uint32_t col_span = 1;  // 0 counts as 1 wherever spans are read
  std::uint32_t row_span = 1;
  CellAlignment alignment = CellAlignment::Left;
  VerticalAlignment vertical_alignment = VerticalAlignment::Top;
  bool is_header = false;
  // Empty cells that stand in the row just before this one without being stored: each has no
  // content, spans of 1, default alignments and no extras, and is a header cell when its row is a
  // header row. A sheet holds the gaps between its values this way, in what would be padding.
  // Code that reads a row's cells goes through RowCells, which gives them as cells.
  std::uint32_t empty_before = 0;
  // Nested tables and background, made when first set: read and set them through the accessors.
  RareBox<CellExtras> extras{};

  // The tables nested in the cell. Read from a const cell, none costs nothing; the non-const form
  // makes room for them, and is for building a cell.
  const std::vector<Table>& nested_tables() const;
  std::vector<Table>& nested_tables() { return extras.make().nested_tables; }
  // The background colour and picture, in the same way.
  const SharedText& background() const;
  SharedText& background() { return extras.make().background; }
  const SharedText& background_image() const;
  SharedText& background_image() { return extras.make().background_image; }

  // One paragraph holding `text` in one run.
  static Cell with_text(std::string_view text);

  // The paragraphs' plain texts joined with "\n"; nested tables contribute nothing.
  std::string plain_text() const;
  void append_plain_text(std::string& out) const;
  // That text followed by each nested table's rows (cells joined with "\t"), each on a line of its
  // own: the whole text the cell shows.
  void append_text_with_nested(std::string& out) const;

  friend bool operator==(const Cell&, const Cell&);
};

// A row's cells: on the heap, or in the arena of the reader that built a large table.
using CellList = std::vector<Cell, ArenaAllocator<Cell>>;

struct Row {
  CellList cells;
  bool is_header = false;
  std::optional<std::uint32_t> height{};
  // The row itself inserted or deleted as a tracked change (its runs carry the same mark).
  RevisionType revision = RevisionType::None;

  friend bool operator==(const Row&, const Row&);
};

// The empty cell that stands for each of a gap's cells (Cell::empty_before) in a row that is, or is
// not, a header row. One shared constant of each, so a pointer to it stays valid.
const Cell& gap_cell(bool header_row);

// A row's cells as they stand in it, each gap of empty cells given as its cells: the cells every
// writer shows. A cheap view; the row must outlive it and stay unchanged while it is walked.
class RowCells {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Cell;
    using difference_type = std::ptrdiff_t;
    using pointer = const Cell*;
    using reference = const Cell&;

    Iterator() = default;
    Iterator(const Cell* stored, bool header_row) : stored_(stored), header_row_(header_row) {}

    const Cell& operator*() const { return in_gap() ? gap_cell(header_row_) : *stored_; }
    const Cell* operator->() const { return &**this; }
    Iterator& operator++() {
      if (in_gap()) {
        ++gap_taken_;
      } else {
        ++stored_;
        gap_taken_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    // Whether the cell is one of a gap's, not a stored one.
    bool in_gap() const { return gap_taken_ < stored_->empty_before; }

    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.stored_ == b.stored_ && a.gap_taken_ == b.gap_taken_;
    }

   private:
    const Cell* stored_ = nullptr;
    std::uint32_t gap_taken_ = 0;
    bool header_row_ = false;
  };

  explicit RowCells(const Row& row) : row_(&row) {}
  Iterator begin() const { return Iterator(row_->cells.data(), row_->is_header); }
  Iterator end() const { return Iterator(row_->cells.data() + row_->cells.size(), row_->is_header); }
  // The number of cells, gaps included (walks the stored cells).
  std::size_t size() const;

 private:
  const Row* row_;
};

inline RowCells cells_of(const Row& row) { return RowCells(row); }

struct Table {
  std::vector<Row> rows;
  std::optional<std::vector<std::uint32_t>> column_widths{};
  SharedText caption{};
  SharedText style_id{};

  // Start columns of the cells and the grid width, as recovered by grid placement.
  struct Placement {
    std::vector<std::vector<std::size_t>> starts;  // per row, one start column per cell of its RowCells
    std::size_t width = 0;                         // number of grid columns
  };

  // Per row: the cells' plain texts joined with "\t", then "\n". Spans are not applied; nested
  // tables contribute nothing; rows deleted as tracked changes are left out (the accepted text).
  std::string plain_text() const;
  void append_plain_text(std::string& out) const;

  // Recovers each cell's start column, a gap's cells included, under column and row spans (spans
  // of 0 count as 1; a span never reaches past column max(16384, start + 1)).
  static Placement placement(std::span<const Row> rows);

  // The table as delimited text: one line per row ending in "\r\n", one field per grid column,
  // each cell's text at its start column, quoted when it holds the delimiter, a quote, CR or LF.
  // The rows of the accepted text (shown_table), so a row deleted as a tracked change leaves no
  // record and the cells of the other rows keep their columns.
  // `delimiter` is a Unicode scalar value written in UTF-8 (',' or '\t' from the C interface).
  std::string to_delimited(char32_t delimiter) const;

  friend bool operator==(const Table&, const Table&) = default;
};

// Which side of the tracked changes a writer shows: the text with every change accepted, with every
// change refused, or both with their marks.
enum class RevisionView : std::uint8_t { Accepted, Rejected, Marked };

// Whether `view` shows the row: a deleted row is gone once changes are accepted, an inserted one
// once they are refused.
bool keeps_row(const Row& row, RevisionView view);

// The table as `view` shows it. When every row stays that is `table` itself, with nothing copied;
// otherwise `storage` receives a copy of the rows kept, recounted so that the grid is the original
// one without the rows left out: a row span shrinks to the rows kept, and a merge whose first row
// is gone goes on as an empty cell in its own columns, so no cell below moves to another column.
// Tables nested in a row left out go with it; the kept rows' nested tables are copied as they are
// (each is shown through this function in turn). Work and memory grow with the cells and the grid
// placement, never with rows times rows.
const Table& shown_table(const Table& table, RevisionView view, std::optional<Table>& storage);

// Whether the table had rows and `view` leaves none of them: it is not written at all.
bool shows_no_rows(const Table& table, RevisionView view);

inline bool operator==(const CellExtras& a, const CellExtras& b) {
  return a.nested_tables == b.nested_tables && a.background == b.background && a.background_image == b.background_image;
}
inline bool operator==(const Cell& a, const Cell& b) {
  return a.content == b.content && a.col_span == b.col_span && a.row_span == b.row_span &&
         a.alignment == b.alignment && a.vertical_alignment == b.vertical_alignment && a.is_header == b.is_header &&
         a.empty_before == b.empty_before && a.extras == b.extras;
}
inline bool operator==(const Row& a, const Row& b) {
  return a.cells == b.cells && a.is_header == b.is_header && a.height == b.height && a.revision == b.revision;
}

}  // namespace quarn::model
