// Tables, rows and cells. A row lists only the cells that start in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/paragraph.h"

namespace quarn::model {

enum class CellAlignment : std::uint8_t { Left, Center, Right };
enum class VerticalAlignment : std::uint8_t { Top, Middle, Bottom };

struct Table;

struct Cell {
  std::vector<Paragraph> content;
  std::vector<Table> nested_tables;
  std::uint32_t col_span = 1;  // 0 counts as 1 wherever spans are read
  std::uint32_t row_span = 1;
  CellAlignment alignment = CellAlignment::Left;
  VerticalAlignment vertical_alignment = VerticalAlignment::Top;
  bool is_header = false;
  std::optional<std::string> background;
  std::optional<std::string> background_image;

  // One paragraph holding `text` in one run.
  static Cell with_text(std::string text);

  friend bool operator==(const Cell&, const Cell&);
};

struct Row {
  std::vector<Cell> cells;
  bool is_header = false;
  std::optional<std::uint32_t> height;

  friend bool operator==(const Row&, const Row&);
};

struct Table {
  std::vector<Row> rows;
  std::optional<std::vector<std::uint32_t>> column_widths;
  std::optional<std::string> caption;
  std::optional<std::string> style_id;

  friend bool operator==(const Table&, const Table&) = default;
};

inline bool operator==(const Cell& a, const Cell& b) {
  return a.content == b.content && a.nested_tables == b.nested_tables && a.col_span == b.col_span &&
         a.row_span == b.row_span && a.alignment == b.alignment &&
         a.vertical_alignment == b.vertical_alignment && a.is_header == b.is_header &&
         a.background == b.background && a.background_image == b.background_image;
}
inline bool operator==(const Row& a, const Row& b) {
  return a.cells == b.cells && a.is_header == b.is_header && a.height == b.height;
}

}  // namespace quarn::model
