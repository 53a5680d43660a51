// Markdown runs: emphasis that continues across runs, revisions, code, links, notes and escaping.

#include <array>
#include <optional>
#include <utility>

#include "commonmark/builders.h"
#include "render/markdown/writers.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::markdown {

using model::Paragraph;
using model::RevisionType;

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

namespace {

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

// TeX is written as it is, but for what a Markdown reader would take as markup or an escape: a
// backslash before punctuation is doubled, and emphasis, HTML, entity and code characters (and the
// cell bar in a table) get a backslash, so the text read back is the TeX itself.
void append_math(std::string& out, const model::TextRun& run, bool in_table) {
  const bool display = run.math == model::MathForm::Display;
  if (display && !in_table && !out.empty() && !text::is_whitespace(static_cast<unsigned char>(out.back()))) out += '\n';
  const std::string_view delimiter = display ? "$$" : "$";
  out += delimiter;
  const std::string_view tex = run.text;
  for (std::size_t i = 0; i < tex.size(); ++i) {
    const char c = tex[i];
    if (c == '\\' && i + 1 < tex.size() && text::is_ascii_punctuation(static_cast<unsigned char>(tex[i + 1]))) {
      out += "\\\\";
      continue;
    }
    if (c == '_' || c == '*' || c == '<' || c == '&' || c == '`' || (in_table && c == '|')) out += '\\';
    out += c == '\n' ? ' ' : c;
  }
  out += delimiter;
}

// `link_follows`: the next run writes a link or note reference, whose "[" stands right after this
// run's text.
WrittenRun append_run(std::string& out, const model::TextRun& run, const RenderOptions& o, bool in_table,
                      bool suppress, Neighbour previous, Neighbour next, bool link_follows = false) {
  WrittenRun written;
  std::string_view suffix = break_suffix(run, o);
  if (shown_revision(run, o) == ShownRevision::Dropped) {
    out += suffix;
    return written;
  }
  if (run.math != model::MathForm::None) {
    append_math(out, run, in_table);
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

  // A break, written or not, is white space after the run.
  const Neighbour after = suffix.empty() && !has_silent_break(run, o) ? next : Neighbour(U'\n');
  const Neighbour text_after = link_follows && after != U'\n' ? Neighbour(U'[') : after;
  Neighbour prev_n, next_n;
  if (m.deleted || (delimiters && !m.html && !m.linked && !m.inserted)) {
    prev_n = previous;
    next_n = after;
  }
  std::string_view text = run.text;
  auto span = commonmark::emphasis_span(text, prev_n, next_n);
  if (!span) {
    std::string_view trimmed = text::trim(text);
    if (st.code && !trimmed.empty()) {
      std::size_t lead = text::leading_whitespace(text);
      out.append(text.substr(0, lead));
      out += commonmark::code_span(trimmed, in_table);
      out.append(text.substr(lead + trimmed.size()));
    } else if (o.escape_special_chars) {
      commonmark::append_escaped(out, text, in_table, previous, text_after);
    } else {
      out.append(text);
    }
    out += suffix;
    return written;
  }

  std::string_view leading = text.substr(0, span->first);
  std::string_view body = text.substr(span->first, span->second - span->first);
  std::string_view trailing = text.substr(span->second);
  // Markup (a delimiter, a tag or a bracket) stands between the body and the text around it.
  const Neighbour delimiter = U'*';

  // The body as written inside its markup, added to `sink`.
  auto write_body = [&](std::string& sink) {
    if (st.code) {
      sink += commonmark::code_span(body, in_table);
    } else if (o.escape_special_chars) {
      // Without markup around it the body stands next to the text around it.
      const bool bare = m.layer_count == 0 && !m.html && !m.linked && !m.inserted;
      const Neighbour body_before = !bare ? delimiter : leading.empty() ? previous : last_char(leading);
      const Neighbour body_after = !bare ? delimiter : trailing.empty() ? text_after : text::first_char(trailing);
      commonmark::append_escaped(sink, body, in_table, body_before, body_after);
    } else {
      sink.append(body);
    }
  };
  // Only HTML, a link or an insertion needs the body apart before it is written; else it goes
  // straight into the output, where a long text is not copied once more.
  const bool wraps = m.html || m.linked || m.inserted;
  std::string wrapped;
  if (wraps) write_body(wrapped);
  auto wrap = [&wrapped](std::string_view before, std::string_view after) {
    std::string w;
    w.reserve(wrapped.size() + before.size() + after.size());
    w += before;
    w += wrapped;
    w += after;
    wrapped = std::move(w);
  };
  if (wraps) {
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
    if (m.linked) wrapped = commonmark::link(wrapped, *run.hyperlink, in_table);
    if (m.inserted) wrap("<ins>", "</ins>");
  }

  if (o.escape_special_chars) {
    commonmark::append_escaped(out, leading, in_table, previous, delimiter);
  } else {
    out.append(leading);
  }
  for (std::size_t i = 0; i < m.layer_count; ++i) out += m.layers[i];
  if (wraps) {
    out += wrapped;
  } else {
    write_body(out);
  }
  for (std::size_t i = m.layer_count; i-- > 0;) out += m.layers[i];
  if (o.escape_special_chars) {
    commonmark::append_escaped(out, trailing, in_table, delimiter, text_after);
  } else {
    out.append(trailing);
  }
  out += suffix;
  written.markup = m;
  written.opens_at_start = leading.empty();
  written.closes_at_end = trailing.empty() && suffix.empty();
  return written;
}

// Whether the run's output begins with the "[" of a link or note reference.
bool opens_with_bracket(const model::TextRun& run, const RenderOptions& o) {
  if (shown_revision(run, o) == ShownRevision::Dropped) return false;
  if (run.note) return true;
  if (!run.hyperlink || shown_revision(run, o) == ShownRevision::Inserted) return false;
  const Neighbour first = text::first_char(run.text);
  return first && !text::is_whitespace(*first) && !run.style.superscript && !run.style.subscript &&
         !run.style.underline;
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

// Whether two neighbouring runs are written with the same markup, so that they can be written as
// one: font, size, colour and highlight are not written and do not keep runs apart.
bool same_markup(const model::TextRun& a, const model::TextRun& b, const RenderOptions& o) {
  if (a.note || b.note || a.line_break || a.page_break) return false;
  if (a.math != model::MathForm::None || b.math != model::MathForm::None) return false;
  if (shown_revision(a, o) != shown_revision(b, o) || a.hyperlink != b.hyperlink) return false;
  const auto& x = a.style;
  const auto& y = b.style;
  return x.bold == y.bold && x.italic == y.italic && x.underline == y.underline &&
         x.strikethrough == y.strikethrough && x.superscript == y.superscript && x.subscript == y.subscript &&
         x.code == y.code;
}

}  // namespace

model::RevisionView revision_view(const RenderOptions& o) {
  switch (o.revision_handling) {
    case RevisionHandling::AcceptAll: return model::RevisionView::Accepted;
    case RevisionHandling::RejectAll: return model::RevisionView::Rejected;
    case RevisionHandling::ShowMarkup: return model::RevisionView::Marked;
  }
  return model::RevisionView::Accepted;
}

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

// Writes the runs of `p` (already merged) with their neighbours. The paragraph's own text starts
// at `start` in `out`; what stands before it is not a neighbour.
void append_runs(std::string& out, std::size_t start, const Paragraph& p, const RenderOptions& o, bool in_table,
                 bool suppress) {
  WrittenRun last;             // the last run that wrote something
  bool pending_space = false;  // a silent break waits for the text after it
  for (std::size_t i = 0; i < p.runs.size(); ++i) {
    const model::TextRun& run = p.runs[i];
    Neighbour next = i + 1 < p.runs.size() ? text::first_char(p.runs[i + 1].text) : std::nullopt;
    const bool link_follows = i + 1 < p.runs.size() && opens_with_bracket(p.runs[i + 1], o);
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
    WrittenRun written = append_run(out, run, o, in_table, suppress, previous, next, link_follows);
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

bool has_mergeable_runs(const Paragraph& p, const RenderOptions& o) {
  for (std::size_t i = 1; i < p.runs.size(); ++i) {
    if (same_markup(p.runs[i - 1], p.runs[i], o)) return true;
  }
  return false;
}


Paragraph merged_runs(const Paragraph& paragraph, const RenderOptions& o) {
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
  return merged;
}

std::string escape_markdown(std::string_view text, bool pipe) {
  std::string out;
  out.reserve(text.size() + 8);
  commonmark::append_escaped(out, text, pipe);
  return out;
}

std::string footnote_label(std::string_view label) {
  return text::replace_chars(label, [](char32_t c) -> std::optional<std::string_view> {
    if (c == U'[' || c == U'\\' || c == U']' || c == U'^' || text::is_whitespace(c)) return "-";
    return std::nullopt;
  });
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

}  // namespace quarn::render::markdown
