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
  // tables contribute nothing; rows deleted as tracked changes are left out.
  std::string plain_text() const;
  void append_plain_text(std::string& out) const;

  // Recovers each cell's start column, a gap's cells included, under column and row spans (spans
  // of 0 count as 1; a span never reaches past column max(16384, start + 1)).
  static Placement placement(std::span<const Row> rows);

  // The table as delimited text: one line per row ending in "\r\n", one field per grid column,
  // each cell's text at its start column, quoted when it holds the delimiter, a quote, CR or LF.
  // Rows deleted as tracked changes are left out, as in the accepted text.
  // `delimiter` is a Unicode scalar value written in UTF-8 (',' or '\t' from the C interface).
  std::string to_delimited(char32_t delimiter) const;

  friend bool operator==(const Table&, const Table&) = default;
};

// Whether the row was deleted as a tracked change: the readers mark every run of such a row deleted
// (an empty cell gets one empty deleted run). True when the row holds at least one run, every run is
// deleted, and no cell holds a picture or a nested table. Accepted text leaves such a row out.
bool is_deleted_row(const Row& row);

inline bool operator==(const CellExtras& a, const CellExtras& b) {
  return a.nested_tables == b.nested_tables && a.background == b.background && a.background_image == b.background_image;
}
inline bool operator==(const Cell& a, const Cell& b) {
  return a.content == b.content && a.col_span == b.col_span && a.row_span == b.row_span &&
         a.alignment == b.alignment && a.vertical_alignment == b.vertical_alignment && a.is_header == b.is_header &&
         a.empty_before == b.empty_before && a.extras == b.extras;
}
inline bool operator==(const Row& a, const Row& b) {
  return a.cells == b.cells && a.is_header == b.is_header && a.height == b.height;
}

}  // namespace quarn::model
