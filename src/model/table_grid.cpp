// Grid placement of table cells and the delimited export of a table.
#include <algorithm>
#include <optional>
#include <string>

#include "model/table.h"
#include "model/delimited.h"
#include "model/grid_placement.h"

namespace quarn::model {

Table::Placement Table::placement(std::span<const Row> rows) {
  Placement out;
  grid::Placer placer;
  out.starts.reserve(rows.size());
  for (const Row& row : rows) {
    placer.begin_row();
    std::vector<std::size_t> starts;
    starts.reserve(cells_of(row).size());
    for (const Cell& cell : row.cells) {
      for (std::uint32_t g = 0; g < cell.empty_before; ++g) starts.push_back(placer.place(1, 1));
      starts.push_back(placer.place(cell.col_span, cell.row_span));
    }
    placer.end_row();
    out.starts.push_back(std::move(starts));
  }
  out.width = placer.width();
  return out;
}

namespace {

// Where the delimited export writes: the text itself, or a count of its bytes.
struct DelimitedSize {
  std::size_t bytes = 0;
};
void put(std::string& out, std::string_view text) { out += text; }
void put(DelimitedSize& out, std::string_view text) { out.bytes += text.size(); }
void put_field(std::string& out, std::string_view field, std::string_view delim) { csv::push_field(out, field, delim); }
void put_field(DelimitedSize& out, std::string_view field, std::string_view delim) {
  out.bytes += csv::field_size(field, delim);
}

}  // namespace

std::string Table::to_delimited(char32_t delimiter) const {
  std::string out;
  if (rows.empty()) return out;
  // The accepted text: rows deleted as tracked changes leave no empty record behind.
  if (std::any_of(rows.begin(), rows.end(), is_deleted_row)) {
    Table kept;
    for (const Row& row : rows)
      if (!is_deleted_row(row)) kept.rows.push_back(row);
    return kept.to_delimited(delimiter);
  }
  std::string delim;
  model::csv::push_delimiter(delim, delimiter);
  std::string field;
  // Without spans every cell stands in the column of its place in the row, and the widest row gives
  // the width.
  bool spanned = false;
  std::size_t width = 0;
  for (const Row& row : rows) {
    std::size_t count = row.cells.size();
    for (const Cell& c : row.cells) {
      spanned = spanned || c.col_span > 1 || c.row_span > 1;
      count += c.empty_before;
    }
    width = std::max(width, count);
  }
  std::optional<Placement> grid;
  if (spanned) grid = placement(rows);
  auto write = [&](auto& sink) {
    auto write_cell = [&](const Cell& cell) {
      field.clear();
      cell.append_plain_text(field);
      put_field(sink, field, delim);
    };
    // A gap's cells are empty: their fields are written as nothing between delimiters.
    if (!grid) {
      for (const Row& row : rows) {
        std::size_t col = 0;
        for (const Cell& cell : row.cells) {
          for (std::uint32_t g = 0; g < cell.empty_before; ++g, ++col)
            if (col != 0) put(sink, delim);
          if (col != 0) put(sink, delim);
          write_cell(cell);
          ++col;
        }
        for (; col < width; ++col)
          if (col != 0) put(sink, delim);
        put(sink, "\r\n");
      }
      return;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const RowCells cells = cells_of(rows[r]);
      const std::vector<std::size_t>& starts = grid->starts[r];
      auto cell = cells.begin();
      std::size_t next = 0;  // the index of `cell`; start columns rise along a row
      for (std::size_t col = 0; col < grid->width; ++col) {
        if (col != 0) put(sink, delim);
        if (cell != cells.end() && starts[next] == col) {
          if (!cell.in_gap()) write_cell(*cell);
          ++cell;
          ++next;
        }
      }
      put(sink, "\r\n");
    }
  };
  // Sized first, so a large table's text takes one allocation of its size rather than a buffer that
  // doubles as it fills (up to twice the text, held beside the document).
  DelimitedSize size;
  write(size);
  out.reserve(size.bytes);
  write(out);
  return out;
}

}  // namespace quarn::model
