// Markdown tables in their three forms: pipe table, HTML table (merged cells) and callout blockquote.

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "commonmark/builders.h"
#include "render/grid.h"
#include "render/markdown/writers.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::markdown {

using model::Paragraph;

namespace {

bool has_merged_cells(const model::Table& t) {
  for (const auto& row : t.rows) {
    for (const auto& c : row.cells) {
      if (c.col_span > 1 || c.row_span > 1) return true;
    }
  }
  return false;
}

std::optional<std::string> blockquote_form(const model::Table& t, const RenderOptions& o, const ResourceNames& names) {
  if (!o.callout_blockquote || t.rows.size() != 1 || t.rows[0].cells.size() != 1 || t.rows[0].cells[0].empty_before != 0)
    return std::nullopt;
  const auto& cell = t.rows[0].cells[0];
  if (cell.content.empty()) return std::nullopt;
  model::Paragraph scratch;
  const std::span<const Paragraph> paragraphs = cell.content.view(scratch);
  bool any = false;
  for (const auto& p : paragraphs) {
    for (const auto& r : p.runs) {
      if (text::is_blank(r.text)) continue;
      if (!r.style.bold) return std::nullopt;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  std::string c = render_cell_content(paragraphs, o, names, true);
  replace_all(c, "<br>", "\n");
  std::string out;
  std::size_t pos = 0;
  while (pos < c.size()) {
    std::size_t nl = c.find('\n', pos);
    std::size_t end = nl == std::string::npos ? c.size() : nl;
    std::string_view line(c.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t2 = text::trim(line);
    if (t2.empty()) {
      out += ">\n";
    } else {
      out += "> **";
      out += t2;
      out += "**\n";
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

void append_html_escaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        out += c;
        break;
      // A line end inside an HTML block could leave a blank line, which ends the block.
      case '\n': out += attribute ? "&#10;" : "<br>"; break;
      case '\r': break;
      default: out += c;
    }
  }
}

// One run in the HTML form: its text escaped for HTML inside the tags of its formatting, link and
// revision (under ShowMarkup an insertion in "<ins>", a deletion in "<del>"); a note reference as
// "[^label]"; a line or page break as "<br>".
void append_html_run(std::string& out, const model::TextRun& run, const RenderOptions& o) {
  const ShownRevision shown = shown_revision(run, o);
  if (shown != ShownRevision::Dropped && (run.note || !run.text.empty())) {
    const auto& st = run.style;
    std::array<std::string_view, 9> closers{};
    std::size_t open = 0;
    auto tag = [&](std::string_view opener, std::string_view closer) {
      out += opener;
      closers[open++] = closer;
    };
    if (shown == ShownRevision::Inserted) tag("<ins>", "</ins>");
    if (shown == ShownRevision::Deleted) tag("<del>", "</del>");
    if (run.hyperlink && !run.note) {
      out += "<a href=\"";
      append_html_escaped(out, *run.hyperlink, true);
      tag("\">", "</a>");
    }
    if (st.bold) tag("<strong>", "</strong>");
    if (st.italic) tag("<em>", "</em>");
    if (st.strikethrough && shown != ShownRevision::Deleted) tag("<del>", "</del>");
    if (st.underline) tag("<u>", "</u>");
    if (st.superscript) tag("<sup>", "</sup>");
    if (st.subscript) tag("<sub>", "</sub>");
    if (st.code) tag("<code>", "</code>");
    if (run.note) {
      out += "[^";
      append_html_escaped(out, *run.note, false);
      out += ']';
    } else {
      append_html_escaped(out, run.text, false);
    }
    while (open > 0) out += closers[--open];
  }
  if (run.line_break || run.page_break) out += "<br>";
}

// A picture of a cell in the HTML form: the link target and the description the Markdown image
// of the pipe form has (the description's words joined by single spaces), as attributes.
void append_html_image(std::string& out, const model::InlineImage& image, const RenderOptions& o,
                       const ResourceNames& names) {
  out += "<img src=\"";
  append_html_escaped(out, resolve_image_path(image.resource_id, names, o.image_path_prefix), true);
  out += "\" alt=\"";
  const std::string alt = image_alt(image.alt_text);
  bool words = false;
  bool space = false;
  std::size_t pos = 0;
  while (pos < alt.size()) {
    const std::size_t start = pos;
    if (text::is_whitespace(text::next_char(alt, pos))) {
      space = true;
      continue;
    }
    if (space && words) out += ' ';
    words = true;
    space = false;
    append_html_escaped(out, std::string_view(alt).substr(start, pos - start), true);
  }
  out += "\">";
}

// The content of a cell in the HTML form: its paragraphs, each as its runs followed by its
// pictures, joined by "<br>". The cell stays on one line: a blank line would end the HTML block
// and let the rest of the table read as Markdown.
void append_html_cell_text(std::string& out, const model::Cell& cell, const RenderOptions& o,
                           const ResourceNames& names) {
  model::Paragraph scratch;
  bool first = true;
  for (const auto& paragraph : cell.content.view(scratch)) {
    const std::size_t start = out.size();
    if (!first) out += "<br>";
    const std::size_t text_start = out.size();
    for (const auto& run : paragraph.runs) append_html_run(out, run, o);
    // Breaks at the paragraph's end and paragraphs without text add no empty line.
    while (out.size() > text_start && std::string_view(out).substr(text_start).ends_with("<br>")) {
      out.resize(out.size() - 4);
    }
    if (o.include_images) {
      for (const auto& image : paragraph.images) {
        if (out.size() > text_start) out += "<br>";
        append_html_image(out, image, o, names);
      }
    }
    if (out.size() == text_start) {
      out.resize(start);
      continue;
    }
    first = false;
  }
}

// The HTML form of a table, already as the options show it. The nested tables of a cell stand
// inside the cell as HTML tables of their own (Markdown is not read inside HTML), written with an
// explicit stack so the model's nesting depth stays off the call stack.
void append_html_table(std::string& out, const model::Table& root, const RenderOptions& o,
                       const ResourceNames& names) {
  struct Frame {
    const model::Table* table;
    std::size_t row = 0;
    std::size_t cell = 0;  // the stored cell
    std::uint32_t gap = 0;  // the cells of its gap written so far
    std::size_t nested = 0;  // the next nested table of the open cell
    bool row_open = false;
    bool cell_open = false;
  };
  std::vector<Frame> stack;
  // The nested tables as the options show them: copies only of those that leave rows out, alive
  // while the stack points into them.
  const model::RevisionView view = revision_view(o);
  std::deque<model::Table> shown_copies;
  out += "<table>\n";
  stack.push_back(Frame{&root});
  while (!stack.empty()) {
    Frame& f = stack.back();
    const auto& rows = f.table->rows;
    if (f.row >= rows.size()) {
      out += "</table>";
      stack.pop_back();
      continue;
    }
    const model::Row& row = rows[f.row];
    if (!f.row_open) {
      out += "  <tr>\n";
      f.row_open = true;
    }
    if (f.cell >= row.cells.size()) {
      out += "  </tr>\n";
      ++f.row;
      f.cell = 0;
      f.row_open = false;
      continue;
    }
    const model::Cell& stored = row.cells[f.cell];
    const bool in_gap = f.gap < stored.empty_before;
    const model::Cell& cell = in_gap ? model::gap_cell(row.is_header) : stored;
    std::string_view tag = (cell.is_header || row.is_header) ? "th" : "td";
    if (!f.cell_open) {
      out += "    <";
      out += tag;
      if (cell.col_span >= 2) out += fmt::format(" colspan=\"{}\"", cell.col_span);
      if (cell.row_span >= 2) out += fmt::format(" rowspan=\"{}\"", cell.row_span);
      out += '>';
      append_html_cell_text(out, cell, o, names);
      f.cell_open = true;
      f.nested = 0;
    }
    if (f.nested < cell.nested_tables().size()) {
      const model::Table& nested = cell.nested_tables()[f.nested++];
      // A nested table whose every row is left out is gone.
      if (model::shows_no_rows(nested, view)) continue;
      std::optional<model::Table> storage;
      const model::Table* shown = &model::shown_table(nested, view, storage);
      if (storage) shown = &shown_copies.emplace_back(std::move(*storage));
      out += "\n<table>\n";
      stack.push_back(Frame{shown});
      continue;
    }
    out += "</";
    out += tag;
    out += ">\n";
    f.cell_open = false;
    if (in_gap) {
      ++f.gap;
    } else {
      ++f.cell;
      f.gap = 0;
    }
  }
}

std::string_view alignment_marker(const model::Cell* cell) {
  if (cell == nullptr) return " --- |";
  auto a = cell->alignment;
  // A cell holding its text alone has a left-aligned paragraph.
  if (a == model::CellAlignment::Left && !cell->content.empty() && !cell->content.holds_text()) {
    switch (cell->content.paragraphs().front().alignment) {
      case model::TextAlignment::Center: return " :---: |";
      case model::TextAlignment::Right: return " ---: |";
      default: return " --- |";
    }
  }
  if (a == model::CellAlignment::Center) return " :---: |";
  if (a == model::CellAlignment::Right) return " ---: |";
  return " --- |";
}

// The pipe form of one table; its nested tables are appended to `nested` in writing order.
void append_pipe_table(std::string& out, const model::Table& t, const RenderOptions& o, const ResourceNames& names,
                       std::vector<const model::Table*>& nested) {
  grid::Layout layout(t.rows);
  if (layout.width() == 0) return;
  std::size_t align_row = 0;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    if (!t.rows[i].is_header) {
      align_row = i;
      break;
    }
  }
  grid::GridRow slots;
  model::Paragraph scratch;
  for (std::size_t i = 0; i < layout.row_count(); ++i) {
    layout.fill_row(i, slots);
    bool header = i == 0 || t.rows[i].is_header;
    out += '|';
    for (const model::Cell* cell : slots) {
      if (cell == nullptr) {
        out += "  |";
        continue;
      }
      out += ' ';
      out += render_cell_content(cell->content.view(scratch), o, names, header);
      out += " |";
      for (const auto& n : cell->nested_tables()) nested.push_back(&n);
    }
    out += '\n';
    if (i == 0) {
      grid::GridRow align;
      layout.fill_row(align_row, align);
      out += '|';
      for (const model::Cell* cell : align) out += alignment_marker(cell);
      out += '\n';
    }
  }
}

// One table's own form (blockquote, HTML or pipe) without its nested tables.
void append_table_body(std::string& out, const model::Table& t, const RenderOptions& o, const ResourceNames& names,
                       std::vector<const model::Table*>& nested) {
  if (t.rows.empty()) return;
  if (auto quote = blockquote_form(t, o, names)) {
    out += *quote;
    return;
  }
  if (o.table_fallback == TableFallback::Html && has_merged_cells(t)) {
    append_html_table(out, t, o, names);
    return;
  }
  append_pipe_table(out, t, o, names, nested);
}

}  // namespace

std::string render_cell_content(std::span<const Paragraph> paragraphs, const RenderOptions& o,
                                const ResourceNames& names, bool header) {
  std::string out;
  bool first_piece = true;
  auto add_piece = [&](std::string_view piece) {
    if (!first_piece) out += "<br>";
    first_piece = false;
    out += piece;
  };
  std::string text;
  for (const auto& para : paragraphs) {
    with_merged_runs(para, o, [&](const Paragraph& p) {
      const bool suppress = o.strip_redundant_emphasis_in_headings && header && all_text_bold(p.runs, o);
      text.clear();
      append_runs(text, 0, p, o, true, suppress);
      if (!text.empty()) add_piece(text);
      if (o.include_images) {
        for (const auto& img : p.images) {
          add_piece(commonmark::image(image_alt(img.alt_text),
                              resolve_image_path(img.resource_id, names, o.image_path_prefix), true));
        }
      }
    });
  }
  if (o.preserve_line_breaks) replace_all(out, "  \n", "<br>");
  replace_all(out, "\r\n", "\n");
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\r', ' ');
  return out;
}

std::string render_table(const model::Table& table, const RenderOptions& o, const ResourceNames& names) {
  // Nested tables are written after their parent, depth first. An explicit stack keeps the depth
  // of the model's nesting off the call stack.
  std::string out;
  std::vector<const model::Table*> stack{&table};
  std::vector<const model::Table*> nested;
  // The copies of tables that leave rows out live until the whole table is written: the stack
  // points into their cells' nested tables.
  const model::RevisionView view = revision_view(o);
  std::deque<model::Table> shown_copies;
  bool first = true;
  while (!stack.empty()) {
    const model::Table* t = stack.back();
    stack.pop_back();
    // A table whose every row is left out is gone, and leaves no blank line either.
    if (model::shows_no_rows(*t, view)) continue;
    std::optional<model::Table> storage;
    t = &model::shown_table(*t, view, storage);
    if (storage) t = &shown_copies.emplace_back(std::move(*storage));
    if (!first) out += '\n';
    first = false;
    nested.clear();
    append_table_body(out, *t, o, names, nested);
    for (auto it = nested.rbegin(); it != nested.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace quarn::render::markdown
