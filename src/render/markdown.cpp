// Markdown renderer: document, sections, paragraphs, runs and tables.
#include "render/markdown.h"

#include <algorithm>
#include <array>
#include <optional>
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

// A break the options do not write (a line break without preserve_line_breaks, a page break without
// emit_page_breaks). It still separates the texts around it: the paragraph writer leaves one space.
bool has_silent_break(const model::TextRun& run, const RenderOptions& o) {
  return (run.line_break || run.page_break) && break_suffix(run, o).empty();
}

bool is_space_or_edge(Neighbour n) { return !n || text::is_whitespace(*n); }

// Backslash escapes for one text. In `strict` mode, for text inside or beside emphasis delimiters,
// a "*" or "_" stays plain only with white space (or a line's edge) on both sides, or for "_"
// between two letters or digits: anywhere else it could open or close emphasis. `before` and
// `after` are the characters around the text in the output; the default mode judges by the text
// alone.
void append_escaped(std::string& out, std::string_view text, bool pipe, bool strict = false,
                    Neighbour before = std::nullopt, Neighbour after = std::nullopt) {
  std::size_t pos = 0;
  Neighbour prev = strict ? before : std::nullopt;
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
        Neighbour next = pos < text.size() ? text::first_char(text.substr(pos)) : (strict ? after : std::nullopt);
        bool plain;
        if (strict) {
          plain = is_space_or_edge(prev) && is_space_or_edge(next);
        } else {
          auto opens_free = [](Neighbour n) {
            return !n || text::is_whitespace(*n) ||
                   std::u32string_view(U"([{-/:\\").find(*n) != std::u32string_view::npos;
          };
          auto closes_free = [](Neighbour n) {
            return !n || text::is_whitespace(*n) ||
                   std::u32string_view(U")]}-/:\\").find(*n) != std::u32string_view::npos;
          };
          plain = opens_free(prev) || closes_free(next);
        }
        if (!plain && c == U'_' && prev && next && text::is_alphanumeric(*prev) && text::is_alphanumeric(*next)) {
          plain = true;
        }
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

// What a run's revision amounts to under the options.
enum class ShownRevision : std::uint8_t { Dropped, Plain, Inserted, Deleted };

ShownRevision shown_revision(const model::TextRun& run, const RenderOptions& o) {
  switch (o.revision_handling) {
    case RevisionHandling::AcceptAll:
      return run.revision == RevisionType::Deleted ? ShownRevision::Dropped : ShownRevision::Plain;
    case RevisionHandling::RejectAll:
      return run.revision == RevisionType::Inserted ? ShownRevision::Dropped : ShownRevision::Plain;
    case RevisionHandling::ShowMarkup:
      if (run.revision == RevisionType::Inserted) return ShownRevision::Inserted;
      if (run.revision == RevisionType::Deleted) return ShownRevision::Deleted;
      return ShownRevision::Plain;
  }
  return ShownRevision::Plain;
}

// Every run with a text that is not blank is bold, and there is at least one; runs the options
// leave out do not count.
bool all_text_bold(std::span<const model::TextRun> runs, const RenderOptions& o) {
  bool any = false;
  for (const auto& r : runs) {
    if (text::is_blank(r.text) || shown_revision(r, o) == ShownRevision::Dropped) continue;
    if (!r.style.bold) return false;
    any = true;
  }
  return any;
}

// The markup one run gets. The delimiter pairs in `layers` (outermost first, each written the same
// way before and after) wrap everything else the run writes, so a neighbouring run that opens with
// the same pairs can continue them: "**a****b**" would read as text, "**ab**" reads as bold.
struct RunMarkup {
  bool bold = false;
  bool italic = false;
  bool strike = false;  // strikethrough of the style; a deletion under ShowMarkup is struck once
  bool html = false;
  bool linked = false;
  bool inserted = false;
  bool deleted = false;
  std::array<std::string_view, 3> layers{};
  std::size_t layer_count = 0;
};

RunMarkup markup_of(const model::TextRun& run, const RenderOptions& o, bool suppress) {
  RunMarkup m;
  const auto& st = run.style;
  const ShownRevision shown = shown_revision(run, o);
  m.bold = st.bold && !suppress;
  m.italic = st.italic && !suppress;
  m.deleted = shown == ShownRevision::Deleted;
  m.inserted = shown == ShownRevision::Inserted;
  m.strike = st.strikethrough && !m.deleted;
  m.html = st.superscript || st.subscript || st.underline;
  m.linked = run.hyperlink.has_value();
  if (m.deleted) m.layers[m.layer_count++] = "~~";
  if (!m.html && !m.linked && !m.inserted) {
    if (m.bold && m.italic) {
      m.layers[m.layer_count++] = "***";
    } else if (m.bold) {
      m.layers[m.layer_count++] = "**";
    } else if (m.italic) {
      m.layers[m.layer_count++] = "*";
    }
    if (m.strike) m.layers[m.layer_count++] = "~~";
  }
  return m;
}

// What one run wrote, for the run after it.
struct WrittenRun {
  RunMarkup markup;
  bool opens_at_start = false;  // the output begins with the layers' openers
  bool closes_at_end = false;   // the output ends with the layers' closers
};

WrittenRun append_run(std::string& out, const model::TextRun& run, const RenderOptions& o, bool in_table,
                      bool suppress, Neighbour previous, Neighbour next) {
  WrittenRun written;
  std::string_view suffix = break_suffix(run, o);
  if (shown_revision(run, o) == ShownRevision::Dropped) {
    out += suffix;
    return written;
  }
  if (run.note) {
    out += "[^";
    out += footnote_label(*run.note);
    out += ']';
    out += suffix;
    return written;
  }
  const auto& st = run.style;
  const RunMarkup m = markup_of(run, o, suppress);
  const bool delimiters = m.bold || m.italic || m.strike;

  Neighbour prev_n, next_n;
  if (m.deleted || (delimiters && !m.html && !m.linked && !m.inserted)) {
    prev_n = previous;
    // A break, written or not, is white space after the run.
    next_n = suffix.empty() && !has_silent_break(run, o) ? next : Neighbour(U'\n');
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
    return written;
  }

  std::string_view leading = text.substr(0, span->first);
  std::string_view body = text.substr(span->first, span->second - span->first);
  std::string_view trailing = text.substr(span->second);
  // Around and inside delimiters every "*" and "_" that could pair with them is escaped.
  const bool strict = delimiters || m.deleted;
  const Neighbour delimiter = U'*';

  std::string wrapped;
  if (st.code) {
    wrapped = vm::code_span(body, in_table);
  } else if (o.escape_special_chars) {
    append_escaped(wrapped, body, in_table, strict, delimiter, delimiter);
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
  if (m.html || m.linked || m.inserted) {
    // Emphasis inside HTML or a link cannot continue into the next run: it is written here.
    if (m.strike) wrap("~~", "~~");
    if (m.bold && m.italic) {
      wrap("***", "***");
    } else if (m.bold) {
      wrap("**", "**");
    } else if (m.italic) {
      wrap("*", "*");
    }
    if (st.superscript) wrap("<sup>", "</sup>");
    if (st.subscript) wrap("<sub>", "</sub>");
    if (st.underline) wrap("<u>", "</u>");
    if (m.linked) wrapped = vm::link(wrapped, *run.hyperlink, in_table);
    if (m.inserted) wrap("<ins>", "</ins>");
  }

  if (o.escape_special_chars) {
    append_escaped(out, leading, in_table, strict, previous, delimiter);
  } else {
    out.append(leading);
  }
  for (std::size_t i = 0; i < m.layer_count; ++i) out += m.layers[i];
  out += wrapped;
  for (std::size_t i = m.layer_count; i-- > 0;) out += m.layers[i];
  if (o.escape_special_chars) {
    append_escaped(out, trailing, in_table, strict, delimiter, next_n);
  } else {
    out.append(trailing);
  }
  out += suffix;
  written.markup = m;
  written.opens_at_start = leading.empty();
  written.closes_at_end = trailing.empty() && suffix.empty();
  return written;
}

// How many outer delimiter pairs of the run before can go on into the next run, and their length.
std::pair<std::size_t, std::size_t> shared_layers(const RunMarkup& before, const RunMarkup& after) {
  std::size_t count = 0;
  std::size_t length = 0;
  while (count < before.layer_count && count < after.layer_count && before.layers[count] == after.layers[count]) {
    length += before.layers[count].size();
    ++count;
  }
  return {count, length};
}

// Writes the runs of `p` (already merged) with their neighbours. The paragraph's own text starts
// at `start` in `out`; what stands before it is not a neighbour.
void append_runs(std::string& out, std::size_t start, const Paragraph& p, const RenderOptions& o, bool in_table,
                 bool suppress) {
  WrittenRun last;             // the last run that wrote something
  bool pending_space = false;  // a silent break waits for the text after it
  for (std::size_t i = 0; i < p.runs.size(); ++i) {
    const model::TextRun& run = p.runs[i];
    Neighbour next = i + 1 < p.runs.size() ? text::first_char(p.runs[i + 1].text) : std::nullopt;
    Neighbour previous = out.size() > start ? last_char(out) : std::nullopt;
    // Delimiters that touch the closers of the run before form one delimiter run with them, whose
    // flanking a reader judges by the character inside those closers: that is the neighbour. When
    // the run continues some of those delimiters instead, its neighbour is what stands inside them.
    std::size_t continued = 0;
    if (last.closes_at_end && !pending_space && shown_revision(run, o) != ShownRevision::Dropped && !run.note) {
      std::size_t closers = 0;
      for (std::size_t k = 0; k < last.markup.layer_count; ++k) closers += last.markup.layers[k].size();
      auto [count, length] = shared_layers(last.markup, markup_of(run, o, suppress));
      if (count > 0 && out.size() - start > 2 * length) {
        continued = length;
        previous = text::char_before(out, out.size() - length);
      } else if (closers > 0 && out.size() - start > 2 * closers) {
        previous = text::char_before(out, out.size() - closers);
      }
    }
    const std::size_t before = out.size();
    WrittenRun written = append_run(out, run, o, in_table, suppress, previous, next);
    if (out.size() > before) {
      if (pending_space) {
        Neighbour after = text::first_char(std::string_view(out).substr(before));
        if (before > start && !text::is_whitespace(text::char_before(out, before)) && after &&
            !text::is_whitespace(*after)) {
          out.insert(before, 1, ' ');
        }
        pending_space = false;
      } else if (continued > 0 && written.opens_at_start) {
        out.erase(before - continued, 2 * continued);
      }
      last = written;
    }
    if (has_silent_break(run, o)) {
      pending_space = true;
      last = WrittenRun{};
    }
  }
}

// Whether two neighbouring runs are written with the same markup, so that they can be written as
// one: font, size, colour and highlight are not written and do not keep runs apart.
bool same_markup(const model::TextRun& a, const model::TextRun& b, const RenderOptions& o) {
  if (a.note || b.note || a.line_break || a.page_break) return false;
  if (shown_revision(a, o) != shown_revision(b, o) || a.hyperlink != b.hyperlink) return false;
  const auto& x = a.style;
  const auto& y = b.style;
  return x.bold == y.bold && x.italic == y.italic && x.underline == y.underline &&
         x.strikethrough == y.strikethrough && x.superscript == y.superscript && x.subscript == y.subscript &&
         x.code == y.code;
}

bool has_mergeable_runs(const Paragraph& p, const RenderOptions& o) {
  for (std::size_t i = 1; i < p.runs.size(); ++i) {
    if (same_markup(p.runs[i - 1], p.runs[i], o)) return true;
  }
  return false;
}

// Calls f with the paragraph whose neighbouring runs of equal written markup are joined (the
// joined run takes the later run's breaks). Most paragraphs have nothing to join and are passed
// without a copy.
template <typename F>
void with_merged_runs(const Paragraph& paragraph, const RenderOptions& o, F&& f) {
  if (!has_mergeable_runs(paragraph, o)) {
    f(paragraph);
    return;
  }
  Paragraph merged = paragraph;
  auto& runs = merged.runs;
  std::size_t last = 0;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    if (same_markup(runs[last], runs[i], o)) {
      runs[last].text += runs[i].text;
      runs[last].line_break = runs[last].line_break || runs[i].line_break;
      runs[last].page_break = runs[last].page_break || runs[i].page_break;
      continue;
    }
    ++last;
    if (last != i) runs[last] = std::move(runs[i]);
  }
  runs.resize(last + 1);
  f(static_cast<const Paragraph&>(merged));
}

class ListContext;
void append_paragraph(std::string& out, const Paragraph& paragraph, const RenderOptions& o, const ResourceNames& names,
                      ListContext* lists = nullptr, std::string_view line_prefix = {}, bool under_text = false);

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

// A picture's description as a paragraph of its own: its words joined by single spaces, escaped,
// and its first character escaped when it could start a heading, list, quote or other block.
void append_description(std::string& out, std::string_view description) {
  std::string words;
  std::size_t pos = 0;
  while (pos < description.size()) {
    std::size_t start = pos;
    char32_t c = text::next_char(description, pos);
    if (text::is_whitespace(c)) {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words.append(description, start, pos - start);
    }
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  if (words.empty()) return;
  std::size_t digits = words.find_first_not_of("0123456789");
  if (digits != 0 && digits != std::string::npos && (words[digits] == '.' || words[digits] == ')')) {
    out.append(words, 0, digits);
    out += '\\';
    words.erase(0, digits);
  } else if (text::is_ascii_punctuation(static_cast<unsigned char>(words[0])) &&
             std::string_view("[\\]`").find(words[0]) == std::string_view::npos) {
    out += '\\';
  }
  append_escaped(out, words, false);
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

// The text of a cell in the HTML form: the runs' texts under the revision handling (under
// ShowMarkup an insertion in "<ins>", a deletion in "<del>"), note references as "[^label]", a line
// break as a line end, all escaped for HTML. No line is left blank: a blank line would end the
// HTML block and let the rest of the table read as Markdown.
void append_html_cell_text(std::string& out, const model::Cell& cell, const RenderOptions& o) {
  std::string text;
  auto escaped = [&text](std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '&': text += "&amp;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        default: text += c;
      }
    }
  };
  model::Paragraph scratch;
  const std::span<const Paragraph> paragraphs = cell.content.view(scratch);
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text += '\n';
    for (const auto& run : paragraphs[i].runs) {
      const ShownRevision shown = shown_revision(run, o);
      if (shown != ShownRevision::Dropped) {
        if (shown == ShownRevision::Inserted) text += "<ins>";
        if (shown == ShownRevision::Deleted) text += "<del>";
        escaped(run.text);
        if (run.note) {
          text += "[^";
          escaped(*run.note);
          text += ']';
        }
        if (shown == ShownRevision::Inserted) text += "</ins>";
        if (shown == ShownRevision::Deleted) text += "</del>";
      }
      if (run.line_break) text += '\n';
      if (run.page_break) text += "\n---\n";
    }
  }
  bool first = true;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::string_view line(text.data() + pos, end - pos);
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
      if (!first) out += '\n';
      out += line;
      first = false;
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
}

// The HTML form of a table. The nested tables of a cell stand inside the cell as HTML tables of
// their own (Markdown is not read inside HTML), written with an explicit stack so the model's
// nesting depth stays off the call stack.
void append_html_table(std::string& out, const model::Table& root, const RenderOptions& o) {
  struct Frame {
    const model::Table* table;
    std::size_t row = 0;
    std::size_t cell = 0;
    std::size_t nested = 0;  // the next nested table of the open cell
    bool row_open = false;
    bool cell_open = false;
  };
  std::vector<Frame> stack;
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
    const model::Cell& cell = row.cells[f.cell];
    std::string_view tag = (cell.is_header || row.is_header) ? "th" : "td";
    if (!f.cell_open) {
      out += "    <";
      out += tag;
      if (cell.col_span >= 2) out += fmt::format(" colspan=\"{}\"", cell.col_span);
      if (cell.row_span >= 2) out += fmt::format(" rowspan=\"{}\"", cell.row_span);
      out += '>';
      append_html_cell_text(out, cell, o);
      f.cell_open = true;
      f.nested = 0;
    }
    if (f.nested < cell.nested_tables().size()) {
      const model::Table* nested = &cell.nested_tables()[f.nested++];
      out += "\n<table>\n";
      stack.push_back(Frame{nested});
      continue;
    }
    out += "</";
    out += tag;
    out += ">\n";
    f.cell_open = false;
    ++f.cell;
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
    append_html_table(out, t, o);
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

// The lists open at the point of writing: for each level, where its items' content starts and the
// number its last item was written with. Kept across the consecutive list paragraphs of one run of
// blocks, so that an item's children are indented to its content (under "10. " that is four
// columns) and a number that does not follow its level's last one starts a new list.
class ListContext {
 public:
  struct Item {
    std::size_t indent = 0;  // spaces before the marker
    bool new_list = false;   // a comment line must stand before the item
  };

  // Places an item of `level` whose marker is `marker_width` columns wide (0 for list type None,
  // which writes no marker and changes no level). `under_text` says that a line of text stands
  // directly above the item.
  Item place(const model::ListInfo& info, std::size_t marker_width, bool under_text) {
    const std::size_t level = info.level;
    Item item;
    for (std::size_t k = std::min(level, levels_.size()); k-- > 0;) {
      if (levels_[k].open) {
        item.indent = levels_[k].content_column;
        break;
      }
    }
    // The list a reader sees at this place: this level's own, or, when levels were skipped, that of
    // a deeper level written at the same indentation.
    Level previous;
    for (std::size_t k = level; k < levels_.size(); ++k) {
      if (!levels_[k].open) continue;
      if (k == level || levels_[k].indent == item.indent) previous = levels_[k];
      break;
    }
    if (info.list_type == model::ListType::None) {
      if (levels_.size() > level + 1) levels_.resize(level + 1);
      return item;
    }
    levels_.resize(level + 1);
    const std::uint32_t number = info.number.value_or(1);
    if (info.list_type == model::ListType::Numbered) {
      // CommonMark ignores every number after a list's first, and a list that starts with any
      // number but 1 cannot begin right under a line of text: such an item needs a list of its own.
      const bool same_list = previous.open && previous.type == model::ListType::Numbered;
      const bool continues = same_list && previous.number != UINT32_MAX && number == previous.number + 1;
      item.new_list = !continues && (same_list || (number != 1 && (any_open_ || under_text)));
    }
    Level& here = levels_[level];
    here.open = true;
    here.type = info.list_type;
    here.number = number;
    here.indent = item.indent;
    here.content_column = item.indent + marker_width;
    any_open_ = true;
    return item;
  }

  void reset() {
    levels_.clear();
    any_open_ = false;
  }

 private:
  struct Level {
    bool open = false;
    model::ListType type = model::ListType::None;
    std::uint32_t number = 0;
    std::size_t indent = 0;
    std::size_t content_column = 0;
  };
  std::vector<Level> levels_;
  bool any_open_ = false;
};

// The marker of a list item and its width in columns (a bullet is one character).
std::size_t append_list_marker(std::string& out, const model::ListInfo& info, const RenderOptions& o) {
  switch (info.list_type) {
    case model::ListType::Numbered: {
      const std::size_t before = out.size();
      fmt::format_to(std::back_inserter(out), "{}. ", info.number.value_or(1));
      return out.size() - before;
    }
    case model::ListType::Bullet:
      text::append_utf8(out, o.list_marker);
      out += ' ';
      return 2;
    case model::ListType::None:
      break;
  }
  return 0;
}

std::size_t list_marker_width(const model::ListInfo& info) {
  switch (info.list_type) {
    case model::ListType::Numbered: return fmt::formatted_size("{}. ", info.number.value_or(1));
    case model::ListType::Bullet: return 2;
    case model::ListType::None: break;
  }
  return 0;
}

// Writes one paragraph. With a list context, list items are placed in it; `line_prefix` is what
// the caller writes at the start of each line (the "> " of a block quote), repeated after a
// comment line that separates two lists. Without one, an item is indented two spaces per level.
// `under_text`: a line of text stands directly above the paragraph.
void append_paragraph(std::string& out, const Paragraph& paragraph, const RenderOptions& o, const ResourceNames& names,
                      ListContext* lists, std::string_view line_prefix, bool under_text) {
  with_merged_runs(paragraph, o, [&](const Paragraph& p) {
    std::size_t start = out.size();
    bool heading = false;
    if (p.list_info) {
      const model::ListInfo& info = *p.list_info;
      if (lists == nullptr) {
        out.append(2 * static_cast<std::size_t>(info.level), ' ');
      } else {
        ListContext::Item item = lists->place(info, list_marker_width(info), under_text);
        if (item.new_list) {
          out.append(item.indent, ' ');
          out += "<!-- -->\n";
          out += line_prefix;
          start = out.size();
        }
        out.append(item.indent, ' ');
      }
      append_list_marker(out, info, o);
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
    const bool suppress = heading && o.strip_redundant_emphasis_in_headings && all_text_bold(p.runs, o);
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
    with_merged_runs(para, o, [&](const Paragraph& p) {
      const bool suppress = o.strip_redundant_emphasis_in_headings && header && all_text_bold(p.runs, o);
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

// Accepting every change takes the rows deleted as tracked changes out of the table; other modes
// keep them (refused, or struck as their runs are). None when nothing is left out.
std::optional<model::Table> without_deleted_rows(const model::Table& table, const RenderOptions& o) {
  if (o.revision_handling != RevisionHandling::AcceptAll) return std::nullopt;
  if (std::none_of(table.rows.begin(), table.rows.end(), model::is_deleted_row)) return std::nullopt;
  model::Table kept;
  kept.column_widths = table.column_widths;
  kept.caption = table.caption;
  kept.style_id = table.style_id;
  for (const model::Row& row : table.rows)
    if (!model::is_deleted_row(row)) kept.rows.push_back(row);
  return kept;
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
    std::optional<model::Table> accepted = without_deleted_rows(*t, o);
    append_table_body(out, accepted ? *accepted : *t, o, names, nested);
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
  // The paragraphs of a note run on as one: a definition's later paragraphs would need their own
  // indented blocks, and joined directly they would glue words.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ' ';
    std::string_view text = texts[i];
    bool first_line = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      std::string_view line = text.substr(pos, end - pos);
      if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!first_line) {
        out += '\n';
        if (!line.empty()) out += "    ";
      }
      out += line;
      first_line = false;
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
  const std::size_t section_start = out.size();
  // Consecutive list items share one list context; anything else written ends their lists.
  ListContext lists;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& block = blocks[i];
    const std::size_t block_start = out.size();
    if (const auto* p = std::get_if<Paragraph>(&block)) {
      // Without paragraph spacing a block ends with a single line end, and a list that starts
      // with a number other than 1 cannot begin right under it.
      const bool under_text = out.size() > section_start && out.back() == '\n' &&
                              (out.size() < 2 || out[out.size() - 2] != '\n');
      append_paragraph(out, *p, o, names, &lists, {}, under_text);
      const bool written = out.size() != block_start;
      if (!written && !o.include_empty_paragraphs) continue;
      if (p->list_info && i + 1 < blocks.size() && has_list_info(blocks[i + 1])) {
        out += '\n';
      } else {
        out += o.paragraph_spacing ? "\n\n" : "\n";
      }
      // An empty paragraph leaves the lists open, as a Markdown reader does.
      if (p->list_info || !written) continue;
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
      if (names.find(img->resource_id) != names.end()) {
        out += vm::image(image_alt(img->alt_text), resolve_image_path(img->resource_id, names, o.image_path_prefix),
                         false);
        out += "\n\n";
      } else if (img->alt_text && !text::is_blank(*img->alt_text)) {
        // The picture's bytes are not in the document (a reader left them out): a link would point
        // at nothing, so only its description is written.
        append_description(out, *img->alt_text);
        out += "\n\n";
      }
    }
    if (out.size() != block_start) lists.reset();
  }

  if (o.include_headers_footers && section.footer) render_header_footer("Footer", *section.footer, o, names, out);

  if (section.notes && !section.notes->empty()) {
    out += "\n> **Notes:**\n";
    ListContext note_lists;
    for (const auto& p : *section.notes) {
      const std::size_t before = out.size();
      out += "> ";
      append_paragraph(out, p, o, names, &note_lists, "> ", true);
      if (out.size() == before + 2) {
        out.resize(before);
        continue;
      }
      out += '\n';
      if (!p.list_info) note_lists.reset();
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

namespace {

// The finishing step. The front matter the renderer wrote (`frontmatter` on) is kept out of the
// clean-up in every preset: its values are already quoted and escaped, and straightening a quote
// inside one would end the value early.
std::string finish(std::string_view text, const RenderOptions& o, bool frontmatter) {
  std::string cleaned;
  if (o.cleanup_options) {
    CleanupOptions cleanup = *o.cleanup_options;
    if (frontmatter) cleanup.preserve_frontmatter = true;
    cleaned = cleanup::clean_text(text, cleanup);
    text = cleaned;
  }
  std::string_view trimmed = text::trim(text);
  if (o.refine) return refine_markdown(trimmed);
  return std::string(trimmed);
}

}  // namespace

std::string finalize(std::string_view text, const RenderOptions& o) { return finish(text, o, false); }

Result<std::string> to_markdown(const model::Document& document, const RenderOptions& options) {
  ResourceNames names = build_resource_map(document);
  std::string out;
  out.reserve(estimated_size(document));
  if (options.include_frontmatter) out += render_frontmatter(document);
  for (std::size_t i = 0; i < document.sections.size(); ++i) {
    render_section_impl(document.sections[i], i, document.format, options, names, out);
  }
  return valid_utf8(finish(out, options, options.include_frontmatter));
}

}  // namespace quarn::render::markdown
