// Markdown renderer: document, sections, paragraphs, runs and tables.
#include "render/markdown.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "render/cleanup.h"
#include "render/grid.h"
#include "render/heading_analyzer.h"
#include "render/refine.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::markdown {

namespace vm = quarn::markdown;
using model::Paragraph;
using model::RevisionType;

namespace {

// ---- small text helpers ---------------------------------------------------------------------

Neighbour last_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return text::char_before(text, text.size());
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos);
  text = std::move(out);
}


// Every run with a text that is not blank is bold, and there is at least one.
bool all_text_bold(std::span<const model::TextRun> runs) {
  bool any = false;
  for (const auto& r : runs) {
    if (text::is_blank(r.text)) continue;
    if (!r.style.bold) return false;
    any = true;
  }
  return any;
}

// The front-matter form of a value: quoted, backslashes and quotes escaped, control characters
// written as escapes so a value can never end the block or break its line.
void append_quoted(std::string& out, std::string_view value) {
  out += '"';
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string_view format_name(model::DocumentFormat f) {
  switch (f) {
    case model::DocumentFormat::Docx: return "docx";
    case model::DocumentFormat::Xlsx: return "xlsx";
    case model::DocumentFormat::Pptx: return "pptx";
    case model::DocumentFormat::Doc: return "doc";
    case model::DocumentFormat::Xls: return "xls";
    case model::DocumentFormat::Ppt: return "ppt";
  }
  return "docx";
}

// The run's break suffix under the options.
std::string_view break_suffix(const model::TextRun& run, const RenderOptions& o) {
  if (run.page_break && o.emit_page_breaks) return "\n\n---\n\n";
  if (run.line_break && o.preserve_line_breaks) return "  \n";
  return {};
}

void append_escaped(std::string& out, std::string_view text, bool pipe) {
  // Neighbours are judged in the input text: keep the previous character as we go.
  std::size_t pos = 0;
  Neighbour prev;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = text::next_char(text, pos);
    switch (c) {
      case U'[':
      case U'\\':
      case U']':
      case U'`':
        out += '\\';
        break;
      case U'|':
        if (pipe) out += '\\';
        break;
      case U'*':
      case U'_': {
        Neighbour next = pos < text.size() ? text::first_char(text.substr(pos)) : std::nullopt;
        auto opens_free = [](Neighbour n) {
          return !n || text::is_whitespace(*n) || std::u32string_view(U"([{-/:\\").find(*n) != std::u32string_view::npos;
        };
        auto closes_free = [](Neighbour n) {
          return !n || text::is_whitespace(*n) || std::u32string_view(U")]}-/:\\").find(*n) != std::u32string_view::npos;
        };
        bool plain = opens_free(prev) || closes_free(next);
        if (!plain && c == U'_' && text::is_alphanumeric(*prev) && text::is_alphanumeric(*next)) plain = true;
        if (!plain) out += '\\';
        break;
      }
      default:
        break;
    }
    out.append(text, start, pos - start);
    prev = c;
  }
}

void append_run(std::string& out, const model::TextRun& run, const RenderOptions& o, bool in_table,
                bool suppress, Neighbour previous, Neighbour next) {
  std::string_view suffix = break_suffix(run, o);
  const bool show = o.revision_handling == RevisionHandling::ShowMarkup;
  if ((run.revision == RevisionType::Inserted && o.revision_handling == RevisionHandling::RejectAll) ||
      (run.revision == RevisionType::Deleted && o.revision_handling == RevisionHandling::AcceptAll)) {
    out += suffix;
    return;
  }
  if (run.note) {
    out += "[^";
    out += footnote_label(*run.note);
    out += ']';
    out += suffix;
    return;
  }
  const auto& st = run.style;
  const bool bold = st.bold && !suppress;
  const bool italic = st.italic && !suppress;
  const bool delimiters = bold || italic || st.strikethrough;
  const bool html = st.superscript || st.subscript || st.underline;
  const bool linked = run.hyperlink.has_value();
  const bool inserted_markup = show && run.revision == RevisionType::Inserted;
  const bool deleted_markup = show && run.revision == RevisionType::Deleted;

  Neighbour prev_n, next_n;
  if (deleted_markup || (delimiters && !html && !linked && !inserted_markup)) {
    prev_n = previous;
    next_n = suffix.empty() ? next : Neighbour(U'\n');
  }
  std::string_view text = run.text;
  auto span = vm::emphasis_span(text, prev_n, next_n);
  if (!span) {
    std::string_view trimmed = text::trim(text);
    if (st.code && !trimmed.empty()) {
      std::size_t lead = text::leading_whitespace(text);
      out.append(text.substr(0, lead));
      out += vm::code_span(trimmed, in_table);
      out.append(text.substr(lead + trimmed.size()));
    } else if (o.escape_special_chars) {
      append_escaped(out, text, in_table);
    } else {
      out.append(text);
    }
    out += suffix;
    return;
  }

  std::string_view leading = text.substr(0, span->first);
  std::string_view body = text.substr(span->first, span->second - span->first);
  std::string_view trailing = text.substr(span->second);

  std::string wrapped;
  if (st.code) {
    wrapped = vm::code_span(body, in_table);
  } else if (o.escape_special_chars) {
    append_escaped(wrapped, body, in_table);
  } else {
    wrapped.assign(body);
  }
  auto wrap = [&wrapped](std::string_view before, std::string_view after) {
    std::string w;
    w.reserve(wrapped.size() + before.size() + after.size());
    w += before;
    w += wrapped;
    w += after;
    wrapped = std::move(w);
  };
  if (st.strikethrough) wrap("~~", "~~");
  if (bold && italic) {
    wrap("***", "***");
  } else if (bold) {
    wrap("**", "**");
  } else if (italic) {
    wrap("*", "*");
  }
  if (st.superscript) wrap("<sup>", "</sup>");
  if (st.subscript) wrap("<sub>", "</sub>");
  if (st.underline) wrap("<u>", "</u>");
  if (linked) wrapped = vm::link(wrapped, *run.hyperlink, in_table);
  if (inserted_markup) wrap("<ins>", "</ins>");
  if (deleted_markup) wrap("~~", "~~");

  if (o.escape_special_chars) {
    append_escaped(out, leading, in_table);
  } else {
    out.append(leading);
  }
  out += wrapped;
  if (o.escape_special_chars) {
    append_escaped(out, trailing, in_table);
  } else {
    out.append(trailing);
  }
  out += suffix;
}

// Writes the runs of `p` (already merged) with their neighbours; `out` may already hold a prefix,
// whose last character is the first run's previous neighbour.
// Writes the runs of `p` (already merged) with their neighbours. The paragraph's own text starts
// at `start` in `out`; what stands before it is not a neighbour.
void append_runs(std::string& out, std::size_t start, const Paragraph& p, const RenderOptions& o, bool in_table,
                 bool suppress) {
  for (std::size_t i = 0; i < p.runs.size(); ++i) {
    Neighbour next = i + 1 < p.runs.size() ? text::first_char(p.runs[i + 1].text) : std::nullopt;
    Neighbour previous = out.size() > start ? last_char(out) : std::nullopt;
    append_run(out, p.runs[i], o, in_table, suppress, previous, next);
  }
}

// Whether Paragraph::merge_adjacent_runs would join any two runs: most paragraphs have nothing
// to merge, and they are written without a copy.
bool has_mergeable_runs(const Paragraph& p) {
  for (std::size_t i = 1; i < p.runs.size(); ++i) {
    const auto& a = p.runs[i - 1];
    const auto& b = p.runs[i];
    if (a.note || b.note || a.line_break || a.page_break) continue;
    if (a.revision == b.revision && a.hyperlink == b.hyperlink && a.style == b.style) return true;
  }
  return false;
}

// Calls f with the paragraph whose neighbouring runs of equal formatting are merged.
template <typename F>
void with_merged_runs(const Paragraph& paragraph, F&& f) {
  if (!has_mergeable_runs(paragraph)) {
    f(paragraph);
    return;
  }
  Paragraph merged = paragraph;
  merged.merge_adjacent_runs();
  f(static_cast<const Paragraph&>(merged));
}

void append_paragraph(std::string& out, const Paragraph& paragraph, const RenderOptions& o, const ResourceNames& names);

std::string image_alt(const model::SharedText& alt) { return alt ? *alt : std::string("image"); }

bool has_list_info(const model::Block& b) {
  const auto* p = std::get_if<Paragraph>(&b);
  return p != nullptr && p->list_info.has_value();
}

// Room for the text of the body paragraphs plus a little markup: one allocation for most documents.
std::size_t estimated_size(const model::Document& d) {
  std::size_t total = 0;
  for (const auto& s : d.sections) {
    for (const auto& b : s.content) {
      const auto* p = std::get_if<Paragraph>(&b);
      if (p == nullptr) {
        total += 64;
        continue;
      }
      total += 8;
      for (const auto& r : p->runs) total += r.text.size() + 2;
    }
  }
  return total + total / 8;
}

void append_break_line(std::string& out) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (!out.empty()) out += "\n\n";
  out += "---\n\n";
}

// ---- tables ----------------------------------------------------------------------------------

bool has_merged_cells(const model::Table& t) {
  for (const auto& row : t.rows) {
    for (const auto& c : row.cells) {
      if (c.col_span > 1 || c.row_span > 1) return true;
    }
  }
  return false;
}

std::optional<std::string> blockquote_form(const model::Table& t, const RenderOptions& o, const ResourceNames& names) {
  if (!o.callout_blockquote || t.rows.size() != 1 || t.rows[0].cells.size() != 1) return std::nullopt;
  const auto& cell = t.rows[0].cells[0];
  if (cell.content.empty()) return std::nullopt;
  bool any = false;
  for (const auto& p : cell.content) {
    for (const auto& r : p.runs) {
      if (text::is_blank(r.text)) continue;
      if (!r.style.bold) return std::nullopt;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  std::string c = render_cell_content(cell.content, o, names, true);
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

void append_html_table(std::string& out, const model::Table& t) {
  out += "<table>\n";
  std::string text;
  for (const auto& row : t.rows) {
    out += "  <tr>\n";
    for (const auto& cell : row.cells) {
      std::string_view tag = (cell.is_header || row.is_header) ? "th" : "td";
      out += "    <";
      out += tag;
      if (cell.col_span >= 2) out += fmt::format(" colspan=\"{}\"", cell.col_span);
      if (cell.row_span >= 2) out += fmt::format(" rowspan=\"{}\"", cell.row_span);
      out += '>';
      text.clear();
      cell.append_plain_text(text);
      for (char c : text) {
        switch (c) {
          case '&': out += "&amp;"; break;
          case '<': out += "&lt;"; break;
          case '>': out += "&gt;"; break;
          default: out += c;
        }
      }
      out += "</";
      out += tag;
      out += ">\n";
    }
    out += "  </tr>\n";
  }
  out += "</table>";
}

std::string_view alignment_marker(const model::Cell* cell) {
  if (cell == nullptr) return " --- |";
  auto a = cell->alignment;
  if (a == model::CellAlignment::Left && !cell->content.empty()) {
    switch (cell->content.front().alignment) {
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
      out += render_cell_content(cell->content, o, names, header);
      out += " |";
      for (const auto& n : cell->nested_tables) nested.push_back(&n);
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
    append_html_table(out, t);
    return;
  }
  append_pipe_table(out, t, o, names, nested);
}

}  // namespace

// ---- public: paragraphs and runs -------------------------------------------------------------

std::string escape_markdown(std::string_view text, bool pipe) {
  std::string out;
  out.reserve(text.size() + 8);
  append_escaped(out, text, pipe);
  return out;
}

std::string footnote_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  std::size_t pos = 0;
  while (pos < label.size()) {
    std::size_t start = pos;
    char32_t c = text::next_char(label, pos);
    if (c == U'[' || c == U'\\' || c == U']' || c == U'^' || text::is_whitespace(c)) {
      out += '-';
    } else {
      out.append(label, start, pos - start);
    }
  }
  return out;
}

std::string resolve_image_path(std::string_view id, const ResourceNames& names, std::string_view prefix) {
  std::string out(prefix);
  auto it = names.find(id);
  out += it != names.end() ? std::string_view(it->second) : id;
  return out;
}

std::string render_run(const model::TextRun& run, const RenderOptions& options, bool in_table,
                       bool suppress_emphasis, Neighbour previous, Neighbour next) {
  std::string out;
  append_run(out, run, options, in_table, suppress_emphasis, previous, next);
  return out;
}

std::string render_paragraph(const Paragraph& paragraph, const RenderOptions& o, const ResourceNames& names) {
  std::string out;
  append_paragraph(out, paragraph, o, names);
  return out;
}

namespace {

void append_paragraph(std::string& out, const Paragraph& paragraph, const RenderOptions& o, const ResourceNames& names) {
  with_merged_runs(paragraph, [&](const Paragraph& p) {
    const std::size_t start = out.size();
    bool heading = false;
    if (p.list_info) {
      out.append(2 * static_cast<std::size_t>(p.list_info->level), ' ');
      switch (p.list_info->list_type) {
        case model::ListType::Numbered:
          out += fmt::format("{}. ", p.list_info->number.value_or(1));
          break;
        case model::ListType::Bullet:
          text::append_utf8(out, o.list_marker);
          out += ' ';
          break;
        case model::ListType::None:
          break;
      }
    } else if (p.heading != model::HeadingLevel::None) {
      std::string plain = p.plain_text();
      if (!heading_analyzer::explicit_heading_misused(text::trim(plain))) {
        heading = true;
        auto level = static_cast<unsigned>(p.heading);
        unsigned max_level = std::clamp<unsigned>(o.max_heading_level, 1, 6);
        out.append(std::min(level, max_level), '#');
        out += ' ';
      }
    }
    const std::size_t runs_start = out.size();
    const bool suppress = heading && o.strip_redundant_emphasis_in_headings && all_text_bold(p.runs);
    append_runs(out, start, p, o, false, suppress);

    // Leading spaces and tabs of the run text go, unless that is all there is.
    std::size_t first = out.find_first_not_of(" \t", runs_start);
    if (first != std::string::npos && first > runs_start) out.erase(runs_start, first - runs_start);

    if (o.include_images) {
      for (const auto& img : p.images) {
        if (out.size() > start) out += '\n';
        out += vm::image(image_alt(img.alt_text), resolve_image_path(img.resource_id, names, o.image_path_prefix),
                         false);
      }
    }
  });
}

}  // namespace

// ---- public: tables --------------------------------------------------------------------------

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
    with_merged_runs(para, [&](const Paragraph& p) {
      const bool suppress = o.strip_redundant_emphasis_in_headings && header && all_text_bold(p.runs);
      text.clear();
      append_runs(text, 0, p, o, true, suppress);
      if (!text.empty()) add_piece(text);
      if (o.include_images) {
        for (const auto& img : p.images) {
          add_piece(vm::image(image_alt(img.alt_text),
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
  bool first = true;
  while (!stack.empty()) {
    const model::Table* t = stack.back();
    stack.pop_back();
    if (!first) out += '\n';
    first = false;
    nested.clear();
    append_table_body(out, *t, o, names, nested);
    for (auto it = nested.rbegin(); it != nested.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// ---- public: document ------------------------------------------------------------------------

ResourceNames build_resource_map(const model::Document& document) {
  ResourceNames names;
  for (const auto& [id, resource] : document.resources) names.emplace(id, resource.suggested_filename(id));
  return names;
}

std::string render_frontmatter(const model::Document& d) {
  const auto& m = d.metadata;
  std::string out = "---\nformat: ";
  out += format_name(d.format);
  out += '\n';
  auto line = [&out](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    out += key;
    out += ": ";
    append_quoted(out, *value);
    out += '\n';
  };
  line("title", m.title);
  line("author", m.author);
  line("subject", m.subject);
  line("created", m.created);
  line("modified", m.modified);
  if (m.page_count) {
    std::string_view label = "pages";
    if (!d.sections.empty() && d.sections.front().name) {
      std::string_view name = *d.sections.front().name;
      if (name.starts_with("Slide")) {
        label = "slides";
      } else if (name.starts_with("Sheet")) {
        label = "sheets";
      }
    }
    out += fmt::format("{}: {}\n", label, *m.page_count);
  }
  if (m.word_count) out += fmt::format("words: {}\n", *m.word_count);
  if (!m.keywords.empty()) {
    out += "keywords:\n";
    for (const auto& k : m.keywords) {
      out += "  - ";
      append_quoted(out, k);
      out += '\n';
    }
  }
  line("application", m.application);
  out += "---\n\n";
  return out;
}

std::string section_marker(model::DocumentFormat format, SectionMarkerStyle style, std::size_t position,
                           std::optional<std::string_view> name) {
  if (style == SectionMarkerStyle::None) return {};
  std::string_view kind;
  switch (format) {
    case model::DocumentFormat::Xlsx:
    case model::DocumentFormat::Xls: kind = "sheet"; break;
    case model::DocumentFormat::Pptx:
    case model::DocumentFormat::Ppt: kind = "slide"; break;
    default: return {};
  }
  if (!name || name->empty()) return fmt::format("<!-- {} {} -->", kind, position + 1);
  // A name must not be able to close the comment early.
  std::string safe(*name);
  replace_all(safe, "-->", "--&gt;");
  return fmt::format("<!-- {} {}: {} -->", kind, position + 1, safe);
}

void render_header_footer(std::string_view label, std::span<const Paragraph> paragraphs, const RenderOptions& o,
                          const ResourceNames& names, std::string& out) {
  std::string joined;
  bool any = false;
  for (const auto& p : paragraphs) {
    std::string text = render_paragraph(p, o, names);
    if (text.empty()) continue;
    if (any) joined += " | ";
    joined += text;
    any = true;
  }
  if (!any) return;
  out += "> *";
  out += label;
  out += ": ";
  out += joined;
  out += "*\n\n";
}

std::string render_note(std::string_view label, std::span<const Paragraph> paragraphs, const RenderOptions& o,
                        const ResourceNames& names) {
  std::vector<std::string> texts;
  for (const auto& p : paragraphs) {
    std::string text = render_paragraph(p, o, names);
    if (!text::is_blank(text)) texts.push_back(std::move(text));
  }
  if (texts.empty()) return {};
  std::string out = "[^";
  out += footnote_label(label);
  out += "]: ";
  bool very_first = true;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += "\n\n";
    std::string_view text = texts[i];
    bool first_line = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      std::string_view line = text.substr(pos, end - pos);
      if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!first_line) out += '\n';
      if (!line.empty() && !very_first) out += "    ";
      out += line;
      first_line = false;
      very_first = false;
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
  }
  out += "\n\n";
  return out;
}

void render_section_impl(const model::Section& section, std::size_t position, model::DocumentFormat format,
                         const RenderOptions& o, const ResourceNames& names, std::string& out) {
  std::optional<std::string_view> name;
  if (section.name) name = *section.name;
  std::string marker = section_marker(format, o.section_markers, position, name);
  if (!marker.empty()) {
    out += marker;
    out += "\n\n";
  }
  if (section.name) {
    if (position != 0) out += "\n---\n\n";
    out += "## ";
    out += *section.name;
    out += "\n\n";
  }
  if (o.include_headers_footers && section.header) render_header_footer("Header", *section.header, o, names, out);

  const auto& blocks = section.content;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& block = blocks[i];
    if (const auto* p = std::get_if<Paragraph>(&block)) {
      const std::size_t before = out.size();
      append_paragraph(out, *p, o, names);
      if (out.size() == before && !o.include_empty_paragraphs) continue;
      if (p->list_info && i + 1 < blocks.size() && has_list_info(blocks[i + 1])) {
        out += '\n';
      } else {
        out += o.paragraph_spacing ? "\n\n" : "\n";
      }
    } else if (const auto* t = std::get_if<model::Table>(&block)) {
      out += render_table(*t, o, names);
      out += "\n\n";
    } else if (std::holds_alternative<model::PageBreak>(block)) {
      if (o.emit_page_breaks) append_break_line(out);
    } else if (std::holds_alternative<model::SectionBreak>(block)) {
      append_break_line(out);
    } else if (const auto* n = std::get_if<model::Note>(&block)) {
      out += render_note(n->label, n->content, o, names);
    } else if (const auto* img = std::get_if<model::Image>(&block)) {
      if (!o.include_images) continue;
      out += vm::image(image_alt(img->alt_text), resolve_image_path(img->resource_id, names, o.image_path_prefix),
                       false);
      out += "\n\n";
    }
  }

  if (o.include_headers_footers && section.footer) render_header_footer("Footer", *section.footer, o, names, out);

  if (section.notes && !section.notes->empty()) {
    out += "\n> **Notes:**\n";
    for (const auto& p : *section.notes) {
      std::string text = render_paragraph(p, o, names);
      if (text.empty()) continue;
      out += "> ";
      out += text;
      out += '\n';
    }
    out += '\n';
  }
}

std::string valid_utf8(std::string text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = text::utf8_sequence_length(std::string_view(text).substr(pos), &bad);
    if (len == 0) {
      std::string fixed;
      fixed.reserve(text.size() + 16);
      text::append_utf8_lossy(fixed, text);
      return fixed;
    }
    pos += len;
  }
  return text;
}

std::string finalize(std::string_view text, const RenderOptions& o) {
  std::string cleaned;
  if (o.cleanup_options) {
    cleaned = cleanup::clean_text(text, *o.cleanup_options);
    text = cleaned;
  }
  std::string_view trimmed = text::trim(text);
  if (o.refine) return refine_markdown(trimmed);
  return std::string(trimmed);
}

Result<std::string> to_markdown(const model::Document& document, const RenderOptions& options) {
  ResourceNames names = build_resource_map(document);
  std::string out;
  out.reserve(estimated_size(document));
  if (options.include_frontmatter) out += render_frontmatter(document);
  for (std::size_t i = 0; i < document.sections.size(); ++i) {
    render_section_impl(document.sections[i], i, document.format, options, names, out);
  }
  return valid_utf8(finalize(out, options));
}

}  // namespace quarn::render::markdown
