// Constructors and listings of the document model.
#include "model/document.h"

#include <algorithm>

namespace quarn::model {

Paragraph Paragraph::with_text(std::string text) {
  Paragraph p;
  // All of the run's other members keep their defaults, so the paragraph qualifies as plain text.
  p.runs.push_back(TextRun{.text = std::move(text)});
  return p;
}

Cell Cell::with_text(std::string_view text) {
  Cell c;
  // set_text chooses the inline or block form by the length of the text.
  c.content.set_text(text);
  return c;
}

namespace {
// A single static empty extras lets the accessors return a reference when a cell has none
// allocated.
const CellExtras& no_extras() {
  static const CellExtras kNone;
  return kNone;
}

Cell make_gap_cell(bool header_row) {
  Cell cell;
  cell.is_header = header_row;
  return cell;
}
}  // namespace

// The two static cells, built once, stand for every cell a gap leaves out, so callers get a
// reference and no cell is made per gap.
const Cell& gap_cell(bool header_row) {
  static const Cell kPlain = make_gap_cell(false);
  static const Cell kHeader = make_gap_cell(true);
  return header_row ? kHeader : kPlain;
}

// Each cell counts once, plus the empty cells of the gap before it. For example, cells with
// empty_before 0, 2 and 0 give 3 + 2 = 5.
std::size_t RowCells::size() const {
  std::size_t count = row_->cells.size();
  for (const Cell& cell : row_->cells) count += cell.empty_before;
  return count;
}

const std::vector<Table>& Cell::nested_tables() const {
  return (extras.get() != nullptr ? *extras.get() : no_extras()).nested_tables;
}
const SharedText& Cell::background() const {
  return (extras.get() != nullptr ? *extras.get() : no_extras()).background;
}
const SharedText& Cell::background_image() const {
  return (extras.get() != nullptr ? *extras.get() : no_extras()).background_image;
}

void with_nested_tables(const Table& table, std::vector<const Table*>& out, RevisionView view) {
  // An explicit stack keeps the walk flat however deep the nesting goes.
  std::vector<const Table*> stack{&table};
  while (!stack.empty()) {
    const Table* t = stack.back();
    stack.pop_back();
    // A table whose every row is left out is gone, with whatever its cells held.
    if (shows_no_rows(*t, view)) continue;
    out.push_back(t);
    // The stack above mark holds only the tables nested in t.
    std::size_t mark = stack.size();
    for (const Row& row : t->rows) {
      if (!keeps_row(row, view)) continue;
      for (const Cell& cell : row.cells)
        for (const Table& nested : cell.nested_tables()) stack.push_back(&nested);
    }
    // Reversing them makes the first nested table pop first, so the listing is depth-first in
    // document order: each table, then each of its nested tables followed by their own.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
}

std::vector<TableRef> Document::tables(RevisionView view) const {
  std::vector<TableRef> out;
  std::vector<const Table*> listing;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    // The listing restarts for each section, so the index stored with each table counts only
    // within its section, outer and nested tables together.
    listing.clear();
    for (const Block& block : sections[s].content)
      if (const Table* t = std::get_if<Table>(&block)) with_nested_tables(*t, listing, view);
    for (std::size_t i = 0; i < listing.size(); ++i) out.push_back(TableRef{s, i, listing[i]});
  }
  return out;
}

}  // namespace quarn::model
