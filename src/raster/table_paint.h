// The pieces of table painting that stand alone: the table's style flags and the parts of a table
// style that apply to one cell, with the rectangle of cells each part covers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <pugixml.hpp>

namespace quarn::raster {

// A rectangle of grid cells: rows first_row to end_row and columns first_col to end_col, the ends
// exclusive.
struct Span {
  std::uint32_t first_row = 0, end_row = 0, first_col = 0, end_col = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// The flags of a table's a:tblPr that select style parts.
struct TableFlags {
  bool first_row = false, last_row = false, first_col = false, last_col = false, band_row = false, band_col = false;

  // From the first attribute of each name; only "1" and "true" set a flag. No a:tblPr sets none.
  static TableFlags read(const pugi::xml_node& tbl_pr);
};

// One part of a table style (wholeTbl, band1H, firstRow, ...) and the cells it covers for the cell
// it was chosen for.
struct StylePart {
  pugi::xml_node element;
  Span span;
};

// The style parts of one cell, lowest precedence first. At most eleven, held in place so that
// looking them up for a cell allocates nothing.
class StyleParts {
 public:
  static constexpr std::size_t kMax = 11;

  void push(const StylePart& part) {
    if (size_ < kMax) parts_[size_++] = part;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const StylePart& operator[](std::size_t i) const { return parts_[i]; }
  const StylePart* begin() const { return parts_.data(); }
  const StylePart* end() const { return parts_.data() + size_; }

 private:
  std::array<StylePart, kMax> parts_{};
  std::size_t size_ = 0;
};

// The parts of `table_style` (an a:tblStyle element, or an empty node for none) that apply to the
// cell in rows r to re and columns c to ce of an nrows x ncols grid, lowest precedence first: whole
// table, column band, row band, last column, first column, last row, first row, then the corner
// cells. Parts the style does not define are left out.
StyleParts style_parts(const pugi::xml_node& table_style, const TableFlags& flags, std::uint32_t r, std::uint32_t re,
                       std::uint32_t c, std::uint32_t ce, std::uint32_t nrows, std::uint32_t ncols);

}  // namespace quarn::raster
