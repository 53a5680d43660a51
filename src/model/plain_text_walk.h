// The plain-text walk over paragraphs, cells, tables and documents, written once for every output it
// serves: the text itself, the count of its bytes, and the measures a renderer takes of a cell's text.
// `Out` has put(char), put(std::string_view), lossy(std::string_view) for a text of the model (written
// with each ill-formed UTF-8 subpart as U+FFFD), size() (which grows with every byte written),
// back() and pop_back().
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "model/document.h"
#include "model/result_size.h"
#include "text/utf8.h"

namespace quarn::model::plain {

// Nested tables deeper than this give no text: the readers bound their nesting well below it, and a
// model built by hand cannot make the walk recurse without end.
inline constexpr std::size_t kMaxDepth = 64;

// The text into a string.
struct StringOut {
  std::string& s;
  void put(char c) { s += c; }
  void put(std::string_view v) { s += v; }
  void lossy(std::string_view t) { text::append_utf8_lossy(s, t); }
  std::size_t size() const { return s.size(); }
  char back() const { return s.back(); }
  void pop_back() { s.pop_back(); }
};

// The count of the text's bytes.
struct SizeOut {
  SizeCounter& counter;
  char last = '\0';
  void put(char c) {
    counter.add(1);
    last = c;
  }
  void put(std::string_view v) {
    counter.add(v.size());
    if (!v.empty()) last = v.back();
  }
  void lossy(std::string_view t) {
    counter.text(t, 1, 3, text::utf8_lossy_size);
    // A text ending in a line feed ends the copy in one; any other last byte stands for "not one".
    if (!t.empty()) last = t.back() == '\n' ? '\n' : 'x';
  }
  std::size_t size() const { return static_cast<std::size_t>(counter.least()); }
  char back() const { return last; }
  void pop_back() {
    counter.retract(1);
    last = '\0';
  }
};

// The runs' texts in order, each followed by its note reference, "\n" for a line break and "\n---\n"
// for a page break. A tracked deletion is gone from the accepted text, its breaks stay.
template <typename Out>
void append_paragraph(Out& out, const Paragraph& p) {
  for (const TextRun& run : p.runs) {
    if (run.revision != RevisionType::Deleted) {
      out.lossy(run.text);
      if (run.note) {
        out.put("[^");
        out.lossy(*run.note);
        out.put(']');
      }
    }
    if (run.line_break) out.put('\n');
    if (run.page_break) out.put("\n---\n");
  }
}

template <typename Out>
void append_table(Out& out, const Table& table, bool nested, std::size_t depth);

// The cell's paragraphs joined with line feeds; with `nested`, then the text of each nested table,
// each on lines of its own.
template <typename Out>
void append_cell(Out& out, const Cell& cell, bool nested, std::size_t depth) {
  const std::size_t start = out.size();
  if (cell.content.holds_text()) {
    out.lossy(cell.content.text());
  } else {
    Paragraph scratch;
    std::span<const Paragraph> paragraphs = cell.content.view(scratch);
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      if (i != 0) out.put('\n');
      append_paragraph(out, paragraphs[i]);
    }
  }
  if (!nested || depth >= kMaxDepth) return;
  for (const Table& table : cell.nested_tables()) {
    if (out.size() > start) out.put('\n');
    const std::size_t before = out.size();
    append_table(out, table, true, depth + 1);
    // The table's last row end would leave the cell ending in an empty line.
    if (out.size() > before && out.back() == '\n') out.pop_back();
  }
}

// Per row, its cells joined with tabs, then a line feed. The accepted text: rows deleted as tracked
// changes are left out, with their nested tables. Spans are not applied, so no cell stands in for a
// merge whose first row is gone.
template <typename Out>
void append_table(Out& out, const Table& table, bool nested, std::size_t depth) {
  for (const Row& row : table.rows) {
    if (!keeps_row(row, RevisionView::Accepted)) continue;
    // A gap's cells are empty: each is its tab.
    bool first = true;
    for (const Cell& cell : row.cells) {
      for (std::uint32_t g = 0; g < cell.empty_before; ++g) {
        if (!first) out.put('\t');
        first = false;
      }
      if (!first) out.put('\t');
      first = false;
      append_cell(out, cell, nested, depth);
    }
    out.put('\n');
  }
}

// The document's text before its line feeds at both ends are taken off (see Document::plain_text).
template <typename Out>
void append_document(Out& out, const Document& document) {
  for (const Section& section : document.sections) {
    for (const Block& block : section.content) {
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        append_paragraph(out, *p);
        out.put('\n');
      } else if (const auto* t = std::get_if<Table>(&block)) {
        // The document's text holds every table's text: nested tables stand in their cells. A table
        // whose every row is deleted is gone, blank line and all.
        if (shows_no_rows(*t, RevisionView::Accepted)) continue;
        append_table(out, *t, true, 0);
        out.put('\n');
      } else if (const auto* n = std::get_if<Note>(&block)) {
        // A note's body follows the text that refers to it, so the "[^label]" marks lead somewhere.
        // A note whose whole text is deleted is gone, as its marks are (they carry its revision).
        if (text_revision(n->content) == RevisionType::Deleted) continue;
        out.put("[^");
        out.lossy(n->label);
        out.put("]: ");
        for (std::size_t i = 0; i < n->content.size(); ++i) {
          if (i != 0) out.put('\n');
          append_paragraph(out, n->content[i]);
        }
        out.put('\n');
      }
    }
    out.put('\n');
  }
}

}  // namespace quarn::model::plain
