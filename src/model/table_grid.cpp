// Grid placement of table cells and the delimited export of a table.
#include <algorithm>
#include <optional>
#include <string>

#include "model/table.h"
#include "model/delimited.h"
#include "model/delimited_walk.h"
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

// The delimiter once in UTF-8.
std::string encoded_delimiter(char32_t delimiter) {
  std::string delim;
  csv::push_delimiter(delim, delimiter);
  return delim;
}

struct StringSink {
  std::string& out;
  std::string_view delim;
  std::string field_text{};
  void line_end() { out += "\r\n"; }
  void delimiters(std::size_t n) { csv::push_repeated(out, delim, n); }
  void field(const Cell& cell) {
    field_text.clear();
    cell.append_plain_text(field_text);
    csv::push_field(out, field_text, delim);
  }
};

struct SizeSink {
  std::size_t bytes = 0;
  std::size_t delim_size;
  std::string_view delim;
  std::string field_text{};
  void line_end() { bytes += 2; }
  void delimiters(std::size_t n) { bytes += n * delim_size; }
  void field(const Cell& cell) {
    field_text.clear();
    cell.append_plain_text(field_text);
    bytes += csv::field_size(field_text, delim);
  }
};

}  // namespace

std::string Table::to_delimited(char32_t delimiter) const {
  const std::string delim = encoded_delimiter(delimiter);
  // Sized first, so a large table's text takes one allocation of its size rather than a buffer that
  // doubles as it fills (up to twice the text, held beside the document).
  SizeSink size{.delim_size = delim.size(), .delim = delim};
  write_delimited(*this, size);
  std::string out;
  out.reserve(size.bytes);
  StringSink sink{out, delim};
  write_delimited(*this, sink);
  return out;
}

}  // namespace quarn::model
