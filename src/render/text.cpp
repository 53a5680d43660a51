// Plain-text renderer with box-drawn tables.
#include "render/text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "render/cleanup.h"
#include "render/grid.h"
#include "render/markdown.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::text {


namespace {

std::size_t char_width(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  if (c < 0x300) return 1;
  auto u = static_cast<UChar32>(c);
  // Hangul medial vowels and final consonants join the syllable before them.
  if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF)) return 0;
  auto type = u_charType(u);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
  auto eaw = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
  return 1;
}

// A cell's text on one line. Line ends become spaces; so does a tab, whose width depends on
// where it stands and would break the box.
std::string cell_text(const model::Cell& cell) {
  std::string raw;
  cell.append_text_with_nested(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

void append_border(std::string& out, const std::vector<std::size_t>& widths, char fill) {
  out += '+';
  for (std::size_t w : widths) {
    out.append(w + 2, fill);
    out += '+';
  }
}

void append_table(std::string& out, const model::Table& source) {
  // The text is the accepted text: rows deleted as tracked changes are gone from it, and the other
  // cells keep their columns.
  std::optional<model::Table> storage;
  const model::Table& table = model::shown_table(source, model::RevisionView::Accepted, storage);
  if (table.rows.empty()) return;
  grid::Layout layout(table.rows);
  const std::size_t width = layout.width();
  if (width == 0) return;

  // First pass: texts of the cells in slot order, and column widths.
  std::vector<std::string> texts;
  std::vector<std::size_t> text_widths;
  std::vector<std::size_t> widths(width, 3);
  grid::GridRow slots;
  for (std::size_t i = 0; i < layout.row_count(); ++i) {
    layout.fill_row(i, slots);
    for (std::size_t c = 0; c < width; ++c) {
      if (slots[c] == nullptr) continue;
      texts.push_back(cell_text(*slots[c]));
      text_widths.push_back(display_width(texts.back()));
      widths[c] = std::max(widths[c], text_widths.back());
    }
  }

  append_border(out, widths, '-');
  out += '\n';
  std::size_t next_text = 0;
  for (std::size_t i = 0; i < layout.row_count(); ++i) {
    layout.fill_row(i, slots);
    out += '|';
    for (std::size_t c = 0; c < width; ++c) {
      out += ' ';
      std::size_t used = 0;
      if (slots[c] != nullptr) {
        out += texts[next_text];
        used = text_widths[next_text];
        ++next_text;
      }
      out.append(widths[c] - used, ' ');
      out += " |";
    }
    out += '\n';
    if (i == 0 && table.rows[0].is_header) {
      append_border(out, widths, '=');
      out += '\n';
    }
  }
  append_border(out, widths, '-');
}

}  // namespace

std::size_t display_width(std::string_view text) {
  std::size_t total = 0;
  std::size_t pos = 0;
  while (pos < text.size()) total += char_width(quarn::text::next_char(text, pos));
  return total;
}

namespace {

// The paragraph's list marker and text, added to `out`.
void append_paragraph_text(std::string& out, const model::Paragraph& paragraph) {
  if (paragraph.list_info) {
    out.append(2 * static_cast<std::size_t>(paragraph.list_info->level), ' ');
    switch (paragraph.list_info->list_type) {
      case model::ListType::Bullet: out += "\u2022 "; break;
      case model::ListType::Numbered: out += fmt::format("{}. ", paragraph.list_info->number.value_or(1)); break;
      case model::ListType::None: break;
    }
  }
  paragraph.append_plain_text(out);
}

}  // namespace

std::string render_paragraph_text(const model::Paragraph& paragraph) {
  std::string out;
  append_paragraph_text(out, paragraph);
  return out;
}

Result<std::string> to_text(const model::Document& document, const RenderOptions& options) {
  std::string out;
  // Room to spare costs nothing until written; growing past a long text would copy it.
  const model::Document::TextExtent extent = document.text_extent();
  out.reserve(extent.bytes + extent.bytes / 8 + extent.items * 8 + 64);
  const bool spacing = options.paragraph_spacing;
  for (std::size_t i = 0; i < document.sections.size(); ++i) {
    const auto& section = document.sections[i];
    if (i > 0 && spacing) out += "\n\n";
    if (section.name) {
      out += *section.name;
      out += "\n\n";
    }
    for (const auto& block : section.content) {
      if (const auto* p = std::get_if<model::Paragraph>(&block)) {
        const std::size_t before = out.size();
        append_paragraph_text(out, *p);
        if (out.size() == before && !options.include_empty_paragraphs) continue;
        out += '\n';
        if (spacing) out += '\n';
      } else if (const auto* t = std::get_if<model::Table>(&block)) {
        // A table whose every row is deleted is gone, blank lines and all.
        if (model::shows_no_rows(*t, model::RevisionView::Accepted)) continue;
        append_table(out, *t);
        out += "\n\n";
      } else if (std::holds_alternative<model::PageBreak>(block) ||
                 std::holds_alternative<model::SectionBreak>(block)) {
        out += "\n---\n\n";
      } else if (const auto* n = std::get_if<model::Note>(&block)) {
        // A note whose whole text is deleted is gone, as its marks are (they carry its revision).
        if (model::text_revision(n->content) == model::RevisionType::Deleted) continue;
        out += "[^";
        out += n->label;
        out += "]: ";
        for (std::size_t k = 0; k < n->content.size(); ++k) {
          if (k > 0) out += '\n';
          append_paragraph_text(out, n->content[k]);
        }
        out += '\n';
        if (spacing) out += '\n';
      } else if (const auto* img = std::get_if<model::Image>(&block)) {
        if (img->alt_text) {
          out += "[Image: ";
          out += *img->alt_text;
          out += "]\n";
        } else {
          out += "[Image]\n";
        }
      }
    }
    if (section.notes && !section.notes->empty()) {
      out += "\nNotes:\n";
      for (const auto& p : *section.notes) {
        const std::size_t before = out.size();
        append_paragraph_text(out, p);
        if (out.size() == before) continue;
        out += '\n';
      }
    }
  }
  if (options.cleanup_options) return markdown::valid_utf8(cleanup::clean_text(out, *options.cleanup_options));
  std::size_t first = out.find_first_not_of('\n');
  if (first == std::string::npos) return std::string();
  std::size_t last = out.find_last_not_of('\n');
  out.erase(last + 1);
  out.erase(0, first);
  return markdown::valid_utf8(std::move(out));
}

}  // namespace quarn::render::text
