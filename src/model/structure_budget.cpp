// What the model's cells and tables hold on the heap, for the structure budget.
#include "model/structure_budget.h"

#include <vector>


namespace quarn::model {

// A text held alone costs nothing here. Paragraphs sit in a separate block the size of one vector,
// charged with the allocator's overhead, plus the list's block and each paragraph's own blocks.
std::size_t held_bytes(const CellContent& content) {
  if (content.empty() || content.holds_text()) return 0;
  const std::vector<Paragraph>& paragraphs = content.paragraphs();
  return heap_block_bytes(sizeof paragraphs) + held_bytes(paragraphs);
}

// Each table that with_nested_tables puts in the list is charged its rows array, any column
// widths, each row's cell array, each cell's content, and each extras block with its nested-table
// array.
std::size_t held_bytes(const Table& table) {
  std::vector<const Table*> tables;
  with_nested_tables(table, tables);
  std::size_t bytes = 0;
  for (const Table* t : tables) {
    bytes += array_bytes<Row>(t->rows.capacity());
    if (t->column_widths) bytes += array_bytes<std::uint32_t>(t->column_widths->capacity());
    for (const Row& row : t->rows) {
      bytes += array_bytes<Cell>(row.cells.capacity());
      for (const Cell& cell : row.cells) {
        bytes += held_bytes(cell.content);
        if (const CellExtras* extras = cell.extras.get())
          bytes += heap_block_bytes(sizeof *extras) + array_bytes<Table>(extras->nested_tables.capacity());
      }
    }
  }
  return bytes;
}

// Blocks other than paragraphs, tables and notes add only their slot in the array.
std::size_t held_bytes(const std::vector<Block>& blocks) {
  std::size_t bytes = array_bytes<Block>(blocks.capacity());
  for (const Block& block : blocks) {
    if (const auto* p = std::get_if<Paragraph>(&block)) bytes += held_bytes(*p);
    else if (const auto* t = std::get_if<Table>(&block)) bytes += held_bytes(*t);
    else if (const auto* n = std::get_if<Note>(&block)) bytes += held_bytes(n->content);
  }
  return bytes;
}

}  // namespace quarn::model
