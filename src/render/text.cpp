// Plain-text renderer with box-drawn tables.
#include "render/text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "model/plain_text_walk.h"
#include "model/result_size.h"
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

// ---- Sizing: what to_text writes, counted before it is written. ----

// The bytes of a cell's text and a width no smaller than its display width, taken from the text before
// its line ends and tabs become spaces: a carriage return, line feed or tab counts one column, so a
// pair of them, which becomes one space, counts one byte and one column too many. The difference of
// bytes and width, which is what a slot writes beyond its column's width, comes out exact.
struct WidthOut {
  std::size_t bytes = 0;
  std::size_t width = 0;
  std::size_t returns = 0;  // carriage returns: each pair with a line feed is one byte less
  char last = '\0';
  void put(char c) {
    ++bytes;
    returns += c == '\r';
    width += (c == '\r' || c == '\n' || c == '\t') ? 1 : char_width(static_cast<unsigned char>(c));
    last = c;
  }
  void put(std::string_view v) {
    for (char c : v) put(c);
  }
  void lossy(std::string_view t) {
    std::size_t pos = 0;
    while (pos < t.size()) {
      const auto b = static_cast<unsigned char>(t[pos]);
      if (b < 0x80) {
        put(static_cast<char>(b));
        ++pos;
        continue;
      }
      std::size_t bad = 0;
      const std::size_t len = quarn::text::utf8_sequence_length(t.substr(pos), &bad);
      if (len == 0) {
        bytes += 3;  // U+FFFD, one column
        width += 1;
        pos += bad;
      } else {
        std::size_t at = pos;
        width += char_width(quarn::text::next_char(t, at));
        bytes += len;
        pos += len;
      }
      last = 'x';
    }
  }
  std::size_t size() const { return bytes; }
  char back() const { return last; }
  void pop_back() {
    --bytes;
    --width;  // only a line feed is taken back
    last = '\0';
  }
};

// One cell's text: its bounds and, when measured, its exact bytes less width.
struct CellMeasure {
  std::uint64_t least = 0;  // bytes at least
  std::uint64_t most = 0;   // bytes at most, and the most its width can be
  std::uint64_t beyond = 0;  // bytes less width, when measured
};

CellMeasure measure_cell(const model::Cell& cell, const model::SizeCounter& counter) {
  if (counter.reading()) {
    WidthOut out;
    model::plain::append_cell(out, cell, true, 0);
    return {out.bytes - out.returns, out.width, out.bytes - out.width};
  }
  // A text of n bytes, its UTF-8 repaired, takes n to 3n; a line end of two bytes becomes one space.
  model::SizeCounter text(false);
  model::plain::SizeOut out{text};
  model::plain::append_cell(out, cell, true, 0);
  return {text.least() / 2, text.most(), text.most()};
}

void size_table(model::SizeCounter& counter, const model::Table& source) {
  std::optional<model::Table> storage;
  const model::Table& table = model::shown_table(source, model::RevisionView::Accepted, storage);
  if (table.rows.empty()) return;
  grid::Layout layout(table.rows);
  const std::size_t width = layout.width();
  if (width == 0) return;
  // Each slot writes " ", its text, padding to its column's width and " |": three bytes, the width,
  // and what its text's bytes pass its width by. A line is "|", the slots and a line end; a border
  // "+", then per column its width and three.
  std::vector<std::uint64_t> widths(width, 3);
  for (std::size_t i = 0; i < layout.row_count(); ++i) {
    const auto& cells = table.rows[i].cells;
    std::size_t index = 0;  // of the cell among the row's cells, a gap's included
    for (std::size_t k = 0; k < cells.size(); ++k) {
      // A gap's cells are empty: each leaves its column's width and slot as they are.
      index += cells[k].empty_before;
      const std::size_t c = layout.column(i, index++);
      if (c >= width) continue;
      const CellMeasure m = measure_cell(cells[k], counter);
      widths[c] = std::max(widths[c], m.most);
      // A slot of a text of b bytes takes at least 3 + max(b, 3): the 6 of an empty slot and b - 3.
      // Counted as each cell is met, so that reading stops as soon as the table is sure to be too long.
      counter.add(m.least > 3 ? m.least - 3 : 0, m.beyond);
    }
  }
  std::uint64_t line = 1;
  for (std::uint64_t w : widths) line += w + 3;
  const std::uint64_t rows = layout.row_count();
  const std::uint64_t borders = table.rows[0].is_header ? 3 : 2;
  const std::uint64_t least_line = 1 + 6 * std::uint64_t{width};
  counter.add(rows * (least_line + 1) + borders * least_line + borders - 1, rows * (line + 1) + borders * line + borders - 1);
}

// A text of the model that the renderer copies as it stands, its UTF-8 repaired at the end.
void size_raw(model::SizeCounter& counter, std::string_view text) { counter.text(text, 1, 3, quarn::text::utf8_lossy_size); }

void size_paragraph(model::plain::SizeOut& out, const model::Paragraph& paragraph) {
  if (paragraph.list_info) {
    out.counter.add(2 * std::uint64_t{paragraph.list_info->level});
    switch (paragraph.list_info->list_type) {
      case model::ListType::Bullet: out.put("\u2022 "); break;
      case model::ListType::Numbered: out.counter.add(fmt::formatted_size("{}. ", paragraph.list_info->number.value_or(1))); break;
      case model::ListType::None: break;
    }
  }
  model::plain::append_paragraph(out, paragraph);
}

// What to_text writes before its clean-up or trim, in the same order.
void count_text(model::SizeCounter& counter, const model::Document& document, const RenderOptions& options) {
  model::plain::SizeOut out{counter};
  const bool spacing = options.paragraph_spacing;
  for (std::size_t i = 0; i < document.sections.size(); ++i) {
    const auto& section = document.sections[i];
    if (i > 0 && spacing) counter.add(2);
    if (section.name) {
      size_raw(counter, *section.name);
      counter.add(2);
    }
    for (const auto& block : section.content) {
      if (const auto* p = std::get_if<model::Paragraph>(&block)) {
        const std::uint64_t before = counter.least();
        size_paragraph(out, *p);
        // A paragraph that writes nothing writes nothing at least.
        if (counter.least() == before && !options.include_empty_paragraphs) continue;
        counter.add(spacing ? 2 : 1);
      } else if (const auto* t = std::get_if<model::Table>(&block)) {
        if (model::shows_no_rows(*t, model::RevisionView::Accepted)) continue;
        size_table(counter, *t);
        counter.add(2);
      } else if (std::holds_alternative<model::PageBreak>(block) ||
                 std::holds_alternative<model::SectionBreak>(block)) {
        counter.add(6);
      } else if (const auto* n = std::get_if<model::Note>(&block)) {
        if (model::text_revision(n->content) == model::RevisionType::Deleted) continue;
        counter.add(5);
        size_raw(counter, n->label);
        for (std::size_t k = 0; k < n->content.size(); ++k) {
          if (k > 0) counter.add(1);
          size_paragraph(out, n->content[k]);
        }
        counter.add(spacing ? 2 : 1);
      } else if (const auto* img = std::get_if<model::Image>(&block)) {
        if (img->alt_text) {
          counter.add(10);
          size_raw(counter, *img->alt_text);
        } else {
          counter.add(8);
        }
      }
    }
    if (section.notes && !section.notes->empty()) {
      counter.add(8);
      for (const auto& p : *section.notes) {
        const std::uint64_t before = counter.least();
        size_paragraph(out, p);
        if (counter.least() != before) counter.add(1);
      }
    }
  }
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

void size_text(model::SizeCounter& counter, const model::Document& document, const RenderOptions& options) {
  count_text(counter, document, options);
}

void append_text(std::string& out, const model::Document& document, const RenderOptions& options) {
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
}

Result<std::string> to_text(const model::Document& document, const RenderOptions& options) {
  auto size = model::fit_result("text", [&](model::SizeCounter& counter) { size_text(counter, document, options); });
  if (!size) return make_error(std::move(size.error()));
  std::string out;
  out.reserve(model::reserve_size(*size));
  append_text(out, document, options);
  if (options.cleanup_options) return markdown::valid_utf8(cleanup::clean_text(out, *options.cleanup_options));
  std::size_t first = out.find_first_not_of('\n');
  if (first == std::string::npos) return std::string();
  std::size_t last = out.find_last_not_of('\n');
  out.erase(last + 1);
  out.erase(0, first);
  return markdown::valid_utf8(std::move(out));
}

}  // namespace quarn::render::text
