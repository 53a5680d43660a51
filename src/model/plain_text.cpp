// Plain-text views of paragraphs, cells, tables and documents, and run merging.
#include <span>
#include <variant>

#include "model/document.h"
#include "text/chars.h"
#include "model/plain_text_walk.h"
#include "model/result_size.h"
#include "text/utf8.h"

namespace quarn::model {

void Paragraph::append_plain_text(std::string& out) const {
  plain::StringOut o{out};
  plain::append_paragraph(o, *this);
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

RevisionType text_revision(std::span<const Paragraph> paragraphs) {
  bool deleted = false;
  bool inserted = false;
  for (const Paragraph& p : paragraphs) {
    if (!p.images.empty()) return RevisionType::None;
    for (const TextRun& run : p.runs) {
      if (text::is_blank(run.text)) continue;
      switch (run.revision) {
        case RevisionType::None: return RevisionType::None;
        case RevisionType::Deleted: deleted = true; break;
        case RevisionType::Inserted: inserted = true; break;
      }
    }
  }
  if (deleted == inserted) return RevisionType::None;
  return deleted ? RevisionType::Deleted : RevisionType::Inserted;
}

void Cell::append_plain_text(std::string& out) const {
  plain::StringOut o{out};
  plain::append_cell(o, *this, false, 0);
}

void Cell::append_text_with_nested(std::string& out) const {
  plain::StringOut o{out};
  plain::append_cell(o, *this, true, 0);
}

std::string Cell::plain_text() const {
  std::string out;
  append_plain_text(out);
  return out;
}

void Table::append_plain_text(std::string& out) const {
  plain::StringOut o{out};
  plain::append_table(o, *this, false, 0);
}

std::string Table::plain_text() const {
  std::string out;
  append_plain_text(out);
  return out;
}

namespace {

void walk_plain_text(const Document& document, SizeCounter& counter) {
  plain::SizeOut out{counter};
  plain::append_document(out, document);
}

// The text with the line feeds at both ends taken off.
std::string build_plain_text(const Document& document, std::size_t reserve) {
  std::string out;
  out.reserve(reserve);
  plain::StringOut o{out};
  plain::append_document(o, document);
  std::size_t begin = out.find_first_not_of('\n');
  if (begin == std::string::npos) return {};
  std::size_t end = out.find_last_not_of('\n') + 1;
  out.erase(end);
  out.erase(0, begin);
  return out;
}

}  // namespace

std::string Document::plain_text() const {
  SizeCounter bounds(false);
  walk_plain_text(*this, bounds);
  return build_plain_text(*this, reserve_size(bounds.bounds()));
}

Result<std::string> Document::checked_plain_text() const {
  auto size = fit_result("plain text", [this](SizeCounter& counter) { walk_plain_text(*this, counter); });
  if (!size) return make_error(std::move(size.error()));
  return build_plain_text(*this, reserve_size(*size));
}

}  // namespace quarn::model
