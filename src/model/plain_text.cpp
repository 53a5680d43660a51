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

void Cell::append_plain_text(std::string& out) const {
  if (content.holds_text()) {
    text::append_utf8_lossy(out, content.text());
    return;
  }
  Paragraph scratch;
  std::span<const Paragraph> paragraphs = content.view(scratch);
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i != 0) out += '\n';
    paragraphs[i].append_plain_text(out);
  }
}

std::string Cell::plain_text() const {
  std::string out;
  append_plain_text(out);
  return out;
}

void Table::append_plain_text(std::string& out) const {
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (i != 0) out += '\t';
      row.cells[i].append_plain_text(out);
    }
    out += '\n';
  }
}

std::string Table::plain_text() const {
  std::string out;
  append_plain_text(out);
  return out;
}

std::string Document::plain_text() const {
  std::string out;
  for (const Section& section : sections) {
    for (const Block& block : section.content) {
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        p->append_plain_text(out);
        out += '\n';
      } else if (const auto* t = std::get_if<Table>(&block)) {
        t->append_plain_text(out);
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
