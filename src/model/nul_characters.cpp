// Removing U+0000 from every text a document holds.
#include "model/nul_characters.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quarn::model {
namespace {

// memchr scans the view's bytes for a zero byte without stopping at one, since a string_view is
// not zero-terminated.
bool has_nul(std::string_view text) { return std::memchr(text.data(), '\0', text.size()) != nullptr; }

void scrub(std::string& text) {
  // Erasing only when a NUL is present leaves strings without one unmodified.
  if (has_nul(text)) text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
}

void scrub(std::optional<std::string>& text) {
  if (text) scrub(*text);
}

// An unset text or one without a NUL is left alone, so it is not copied; otherwise the text is
// copied, scrubbed and stored back as a new SharedText in this member.
void scrub(SharedText& text) {
  if (!text || !has_nul(*text)) return;
  std::string copy = *text;
  scrub(copy);
  text = SharedText(std::move(copy));
}

// Declared ahead because paragraph lists and cells are scrubbed before these are defined, and
// tables recurse through the nested tables of their cells.
void scrub(Paragraph& paragraph);
void scrub(Table& table);

void scrub(std::vector<Paragraph>& paragraphs) {
  for (Paragraph& p : paragraphs) scrub(p);
}

void scrub(TextStyle& style) {
  scrub(style.font);
  scrub(style.color);
  scrub(style.highlight);
}

void scrub(Paragraph& paragraph) {
  for (TextRun& run : paragraph.runs) {
    scrub(run.text);
    scrub(run.style);
    scrub(run.hyperlink);
    scrub(run.note);
  }
  for (InlineImage& image : paragraph.images) scrub(image.alt_text);
  if (paragraph.list_info) scrub(paragraph.list_info->marker_image);
  scrub(paragraph.style_id);
  scrub(paragraph.style_name);
}

void scrub(Cell& cell) {
  if (cell.content.holds_text()) {
    // The common cell: its text alone, rebuilt only when it holds a NUL.
    const std::string_view text = cell.content.text();
    if (has_nul(text)) {
      std::string copy(text);
      scrub(copy);
      cell.content.set_text(std::string_view(copy));
    }
  } else if (!cell.content.empty()) {
    scrub(cell.content.paragraphs());
  }
  // Nested tables, background and background image are visited only when the cell has extras.
  if (cell.extras.get() != nullptr) {
    for (Table& nested : cell.nested_tables()) scrub(nested);
    scrub(cell.background());
    scrub(cell.background_image());
  }
}

void scrub(Table& table) {
  for (Row& row : table.rows) {
    for (Cell& cell : row.cells) scrub(cell);
  }
  scrub(table.caption);
  scrub(table.style_id);
}

void scrub(std::optional<std::vector<Paragraph>>& paragraphs) {
  if (paragraphs) scrub(*paragraphs);
}

}  // namespace

// Every optional text of the metadata and each keyword; the page and word counts are numbers and
// hold no text.
void remove_nul_characters(Document& document) {
  Metadata& m = document.metadata;
  for (auto* text : {&m.title, &m.author, &m.subject, &m.description, &m.created, &m.modified, &m.last_modified_by,
                     &m.application})
    scrub(*text);
  for (std::string& keyword : m.keywords) scrub(keyword);

  for (Section& section : document.sections) {
    scrub(section.name);
    scrub(section.header);
    scrub(section.footer);
    scrub(section.notes);
    // Page and section breaks carry no text, so only paragraphs, tables, notes and images are
    // visited.
    for (Block& block : section.content) {
      if (auto* p = std::get_if<Paragraph>(&block)) {
        scrub(*p);
      } else if (auto* t = std::get_if<Table>(&block)) {
        scrub(*t);
      } else if (auto* n = std::get_if<Note>(&block)) {
        scrub(n->label);
        scrub(n->content);
      } else if (auto* i = std::get_if<Image>(&block)) {
        scrub(i->alt_text);
      }
    }
  }
  // Only each resource's filename and alt text are scrubbed; the ids used as map keys stay as they
  // are.
  for (auto& [id, resource] : document.resources) {
    scrub(resource.filename);
    scrub(resource.alt_text);
  }
}

}  // namespace quarn::model
