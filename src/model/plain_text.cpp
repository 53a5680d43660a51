// Plain-text views of paragraphs, cells, tables and documents, and run merging.
#include <span>
#include <variant>

#include "model/document.h"
#include "text/utf8.h"

namespace quarn::model {

void Paragraph::append_plain_text(std::string& out) const {
  for (const TextRun& run : runs) {
    // The accepted text: a tracked deletion is gone from it, its breaks stay.
    if (run.revision != RevisionType::Deleted) {
      text::append_utf8_lossy(out, run.text);
      if (run.note) {
        out += "[^";
        text::append_utf8_lossy(out, *run.note);
        out += ']';
      }
    }
    if (run.line_break) out += '\n';
    if (run.page_break) out += "\n---\n";
  }
}

std::string Paragraph::plain_text() const {
  std::string out;
  append_plain_text(out);
  return out;
}

void Paragraph::merge_adjacent_runs() {
  if (runs.size() < 2) return;
  std::size_t last = 0;  // the runs kept so far are runs[0..last]
  for (std::size_t i = 1; i < runs.size(); ++i) {
    TextRun& into = runs[last];
    TextRun& run = runs[i];
    bool joins = into.style.eq(run.style) && into.hyperlink == run.hyperlink && into.revision == run.revision &&
                 !into.note && !run.note && !into.line_break && !into.page_break;
    if (joins) {
      into.text += run.text;
      into.line_break = into.line_break || run.line_break;
      into.page_break = into.page_break || run.page_break;
      continue;
    }
    ++last;
    if (last != i) runs[last] = std::move(run);
  }
  runs.resize(last + 1);
}

bool is_deleted_row(const Row& row) {
  bool any = false;
  for (const Cell& cell : row.cells) {
    if (cell.content.holds_text() || !cell.nested_tables().empty()) return false;
    for (const Paragraph& p : cell.content.paragraphs()) {
      if (!p.images.empty()) return false;
      for (const TextRun& r : p.runs) {
        if (r.revision != RevisionType::Deleted) return false;
        any = true;
      }
    }
  }
  return any;
}

namespace {

// Nested tables deeper than this give no text: the readers bound their nesting well below it, and a
// model built by hand cannot make the walk recurse without end.
constexpr std::size_t kMaxPlainTextDepth = 64;

void append_table_text(std::string& out, const Table& table, bool nested, std::size_t depth);

// The cell's paragraphs joined with line feeds; with `nested`, then the text of each nested table,
// each on lines of its own.
void append_cell_text(std::string& out, const Cell& cell, bool nested, std::size_t depth) {
  const std::size_t start = out.size();
  if (cell.content.holds_text()) {
    text::append_utf8_lossy(out, cell.content.text());
  } else {
    Paragraph scratch;
    std::span<const Paragraph> paragraphs = cell.content.view(scratch);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      if (i != 0) out += '\n';
      paragraphs[i].append_plain_text(out);
    }
  }
  if (!nested || depth >= kMaxPlainTextDepth) return;
  for (const Table& table : cell.nested_tables()) {
    if (out.size() > start) out += '\n';
    const std::size_t before = out.size();
    append_table_text(out, table, true, depth + 1);
    // The table's last row end would leave the cell ending in an empty line.
    if (out.size() > before && out.back() == '\n') out.pop_back();
  }
}

// Rows deleted as tracked changes are not part of the accepted text.
void append_table_text(std::string& out, const Table& table, bool nested, std::size_t depth) {
  for (const Row& row : table.rows) {
    if (is_deleted_row(row)) continue;
    bool first = true;
    for (const Cell& cell : cells_of(row)) {
      if (!first) out += '\t';
      first = false;
      append_cell_text(out, cell, nested, depth);
    }
    out += '\n';
  }
}

}  // namespace

void Cell::append_plain_text(std::string& out) const { append_cell_text(out, *this, false, 0); }

void Cell::append_text_with_nested(std::string& out) const { append_cell_text(out, *this, true, 0); }

std::string Cell::plain_text() const {
  std::string out;
  append_plain_text(out);
  return out;
}

void Table::append_plain_text(std::string& out) const { append_table_text(out, *this, false, 0); }

std::string Table::plain_text() const {
  std::string out;
  append_plain_text(out);
  return out;
}

namespace {

void add_extent(Document::TextExtent& extent, const Paragraph& p) {
  extent.items += 1 + p.runs.size();
  for (const TextRun& run : p.runs) extent.bytes += run.text.size() + (run.note ? run.note->size() : 0);
}

}  // namespace

Document::TextExtent Document::text_extent() const {
  TextExtent extent;
  for (const Section& section : sections) {
    for (const Block& block : section.content) {
      ++extent.items;
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        add_extent(extent, *p);
      } else if (const auto* t = std::get_if<Table>(&block)) {
        for (const Row& row : t->rows) {
          for (const Cell& cell : row.cells) {
            extent.items += 1 + std::size_t{cell.empty_before};
            if (cell.content.holds_text()) {
              extent.bytes += cell.content.text().size();
            } else {
              for (const Paragraph& p : cell.content.paragraphs()) add_extent(extent, p);
            }
          }
        }
      } else if (const auto* n = std::get_if<Note>(&block)) {
        for (const Paragraph& p : n->content) add_extent(extent, p);
      }
    }
  }
  return extent;
}

std::string Document::plain_text() const {
  std::string out;
  // Room to spare costs nothing until written; growing past a long text would copy it.
  const TextExtent extent = text_extent();
  out.reserve(extent.bytes + extent.bytes / 8 + extent.items * 4 + 64);
  for (const Section& section : sections) {
    for (const Block& block : section.content) {
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        p->append_plain_text(out);
        out += '\n';
      } else if (const auto* t = std::get_if<Table>(&block)) {
        // The document's text holds every table's text: nested tables stand in their cells.
        append_table_text(out, *t, true, 0);
        out += '\n';
      } else if (const auto* n = std::get_if<Note>(&block)) {
        // A note's body follows the text that refers to it, so the "[^label]" marks lead somewhere.
        out += "[^";
        text::append_utf8_lossy(out, n->label);
        out += "]: ";
        for (std::size_t i = 0; i < n->content.size(); ++i) {
          if (i != 0) out += '\n';
          n->content[i].append_plain_text(out);
        }
        out += '\n';
      }
    }
    out += '\n';
  }
  std::size_t begin = out.find_first_not_of('\n');
  if (begin == std::string::npos) return {};
  std::size_t end = out.find_last_not_of('\n') + 1;
  out.erase(end);
  out.erase(0, begin);
  return out;
}

}  // namespace quarn::model
