// The size of a document's Markdown, worked out from the model before any of it is written: the one
// place that follows the writers' shapes (a change to what they write is a change here). Upper
// bounds stand for what depends on neighbours (escapes, emphasis, list indentation); the least counts
// only what tables surely write, which is where a small model can ask for a huge text.

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "model/result_size.h"
#include "render/grid.h"
#include "render/markdown/writers.h"
#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::render::markdown {

using model::Paragraph;
using model::SizeCounter;

namespace {

// The most one byte of the model's text becomes: a backslash before punctuation (in a link
// destination "%0D" for a carriage return), a line feed taking a continuation line's indentation
// and a block escape with it, an ill-formed byte a U+FFFD. In HTML, punctuation takes an entity
// ("&quot;") and a line end "<br>" or "&#10;".
struct Weights {
  std::array<std::uint8_t, 128> ascii{};
};

constexpr Weights make_weights(std::uint8_t punctuation) {
  Weights w;
  for (std::size_t c = 0; c < 128; ++c) {
    const bool punct = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
    w.ascii[c] = punct ? punctuation : 1;
  }
  w.ascii['\n'] = 6;
  w.ascii['\r'] = 6;
  return w;
}

constexpr Weights kMarkdownWeights = make_weights(2);
constexpr Weights kHtmlWeights = make_weights(6);
// No weight above this: what a text counts when it is not read.
constexpr std::uint64_t kMostPerByte = 6;
// An ill-formed byte becomes the three bytes of U+FFFD at most.
constexpr std::uint64_t kReplacement = 3;

std::uint64_t weighted(std::string_view text, const Weights& w) {
  std::uint64_t size = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      size += w.ascii[c];
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t len = quarn::text::utf8_sequence_length(text.substr(i), &bad);
    if (len != 0) {
      size += len;
      i += len;
    } else {
      size += kReplacement;
      i += bad;
    }
  }
  return size;
}

// The most `text` becomes: read when the counter reads, else its bytes times the largest weight.
std::uint64_t most_of(const SizeCounter& counter, std::string_view text, const Weights& w) {
  return counter.reading() ? weighted(text, w) : text.size() * kMostPerByte;
}

// A code span: the text with its line ends as spaces (and, in a table, a backslash before each bar)
// between fences one longer than its longest run of backticks, with a space inside each.
std::uint64_t code_most(const SizeCounter& counter, std::string_view text) {
  if (!counter.reading()) return 4 * std::uint64_t{text.size()} + 4;
  std::size_t longest = 0, run = 0, bars = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
    bars += c == '|';
  }
  return weighted(text, kMarkdownWeights) + bars + 2 * (longest + 1) + 2;
}

// Everything a run writes around its text: emphasis and strike delimiters, HTML tags for underline,
// superscript, subscript and insertions, link brackets, TeX delimiters, a break, a space for a silent
// break.
constexpr std::uint64_t kRunMarkup = 96;
// The same in the HTML form of a table: every tag a run can take, with "<br>".
constexpr std::uint64_t kHtmlRunMarkup = 160;

class MarkdownSize {
 public:
  MarkdownSize(SizeCounter& counter, const RenderOptions& o, const ResourceNames& names)
      : c_(counter), o_(o), names_(names) {}

  void document(const model::Document& d) {
    if (o_.include_frontmatter) c_.add(render_frontmatter(d).size());
    for (const auto& s : d.sections) section(s);
  }

 private:
  // ---- Runs and paragraphs (upper bounds only) ----

  std::uint64_t run_most(const model::TextRun& run, bool html) const {
    std::uint64_t most = html ? kHtmlRunMarkup : kRunMarkup;
    if (shown_revision(run, o_) == ShownRevision::Dropped) return most;
    const Weights& w = html ? kHtmlWeights : kMarkdownWeights;
    if (run.note) most += 3 + most_of(c_, *run.note, w);
    if (run.hyperlink) most += 2 + most_of(c_, *run.hyperlink, w);
    if (run.style.code && !html) {
      most += code_most(c_, run.text);
    } else {
      most += most_of(c_, run.text, w);
    }
    return most;
  }

  std::uint64_t image_most(std::string_view id, const model::SharedText& alt, bool html) const {
    const Weights& w = html ? kHtmlWeights : kMarkdownWeights;
    // "![alt](path)" or "<img src=\"path\" alt=\"alt\">", a line end or "<br>" before it.
    std::uint64_t most = 32 + most_of(c_, o_.image_path_prefix, w);
    auto it = names_.find(id);
    most += most_of(c_, it != names_.end() ? std::string_view(it->second) : id, w);
    most += alt ? most_of(c_, *alt, w) : 5;
    return most;
  }

  // A paragraph: its list indentation (at most twelve columns a level, twice over when a comment line
  // separates two lists) and marker, or its heading marker; its runs; its pictures; its separator.
  std::uint64_t paragraph_most(const Paragraph& p) const {
    std::uint64_t most = 48;
    if (p.list_info) most += 24 * std::uint64_t{p.list_info->level};
    for (const auto& run : p.runs) most += run_most(run, false);
    if (o_.include_images)
      for (const auto& img : p.images) most += image_most(img.resource_id, img.alt_text, false);
    return most;
  }

  void paragraph(const Paragraph& p) { c_.add(0, paragraph_most(p)); }

  void paragraphs(std::span<const Paragraph> ps, std::uint64_t each) {
    for (const auto& p : ps) c_.add(0, paragraph_most(p) + each);
  }

  // ---- Cells ----

  // The least a cell's runs write in a pipe table: their texts, each carriage return before a line feed
  // taken out with it (unread, a text may be all such pairs).
  std::uint64_t cell_least(std::span<const Paragraph> ps) const {
    std::uint64_t least = 0;
    for (const auto& p : ps) {
      for (const auto& run : p.runs) {
        if (shown_revision(run, o_) == ShownRevision::Dropped || run.note) continue;
        least += c_.reading() ? run.text.size() - static_cast<std::size_t>(std::count(run.text.begin(), run.text.end(), '\r'))
                              : run.text.size() / 2;
      }
    }
    return least;
  }

  std::uint64_t cell_most(std::span<const Paragraph> ps, bool html) const {
    std::uint64_t most = 0;
    for (const auto& p : ps) {
      most += 4;  // "<br>" between pieces
      for (const auto& run : p.runs) most += run_most(run, html);
      if (o_.include_images)
        for (const auto& img : p.images) most += 4 + image_most(img.resource_id, img.alt_text, html);
    }
    return most;
  }

  // ---- Tables ----

  static bool has_merged_cells(const model::Table& t) {
    for (const auto& row : t.rows)
      for (const auto& cell : row.cells)
        if (cell.col_span > 1 || cell.row_span > 1) return true;
    return false;
  }

  // The HTML form of a table with every table nested in it: tags per table, row and cell, and the
  // cells' runs and pictures.
  void html_table(const model::Table& root) {
    std::vector<const model::Table*> stack{&root};
    std::deque<model::Table> shown_copies;
    Paragraph scratch;
    while (!stack.empty()) {
      const model::Table* t = stack.back();
      stack.pop_back();
      // As the writer shows them: the root is shown already, and a nested table that keeps no row
      // writes nothing.
      if (model::shows_no_rows(*t, view_)) continue;
      std::optional<model::Table> storage;
      t = &model::shown_table(*t, view_, storage);
      if (storage) t = &shown_copies.emplace_back(std::move(*storage));
      add(16, 18);  // "<table>\n" ... "</table>", "\n" before a nested one
      for (const auto& row : t->rows) {
        add(15, 15);  // "  <tr>\n", "  </tr>\n"
        for (const auto& cell : row.cells) {
          // A gap's cells are empty ones: their tags alone.
          add(std::uint64_t{14} * cell.empty_before, std::uint64_t{64} * cell.empty_before);
          add(14, 64);  // "    <td colspan=\"N\" rowspan=\"N\">", "</td>\n"
          add(0, cell_most(cell.content.view(scratch), true));
          for (const auto& nested : cell.nested_tables()) stack.push_back(&nested);
        }
      }
    }
  }

  // The pipe form of one table: per row "|", per slot "  |" or " content |", a line end; after the
  // first row the alignment row ("|" and at most " :---: |" per column).
  void pipe_table(const model::Table& t, std::vector<const model::Table*>& nested) {
    grid::Layout layout(t.rows);
    const std::uint64_t width = layout.width();
    if (width == 0) return;
    const std::uint64_t rows = layout.row_count();
    add(rows * (2 + 3 * width) + 2 + 6 * width, rows * (2 + 3 * width) + 2 + 8 * width);
    Paragraph scratch;
    for (std::size_t i = 0; i < layout.row_count(); ++i) {
      const auto& cells = t.rows[i].cells;
      std::size_t index = 0;  // of the cell among the row's cells, a gap's included
      for (std::size_t k = 0; k < cells.size(); ++k) {
        // A gap's cells are empty slots, which the slots' count above holds already.
        index += cells[k].empty_before;
        if (layout.column(i, index++) >= layout.width()) continue;
        const model::CellContent& content = cells[k].content;
        if (content.holds_text()) {
          // One run of default style: what cell_least and cell_most give it, without making it.
          const std::string_view text = content.text();
          add(c_.reading() ? text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'))
                           : text.size() / 2,
              4 + kRunMarkup + most_of(c_, text, kMarkdownWeights));
        } else {
          const std::span<const Paragraph> ps = content.view(scratch);
          add(cell_least(ps), cell_most(ps, false));
        }
        for (const auto& n : cells[k].nested_tables()) nested.push_back(&n);
      }
    }
  }

  // render_table: the table in its form, then its nested tables after it, depth first, each on a
  // line of its own. A one-cell table may be a callout instead: its lines as "> **line**", with
  // nothing nested after it. Its pipe form and nested tables then bound it from above only.
  void table(const model::Table& root) {
    struct Entry {
      const model::Table* table;
      bool most_only;
    };
    std::vector<Entry> stack{{&root, false}};
    std::vector<const model::Table*> nested;
    std::deque<model::Table> shown_copies;
    while (!stack.empty()) {
      const Entry e = stack.back();
      stack.pop_back();
      const model::Table* t = e.table;
      most_only_ = e.most_only;
      // A table whose every row is left out is gone, and leaves no blank line either.
      if (model::shows_no_rows(*t, view_)) continue;
      std::optional<model::Table> storage;
      t = &model::shown_table(*t, view_, storage);
      if (storage) t = &shown_copies.emplace_back(std::move(*storage));
      add(0, 1);  // the line end between two tables
      if (t->rows.empty()) continue;
      if (o_.table_fallback == TableFallback::Html && has_merged_cells(*t)) {
        html_table(*t);
        continue;
      }
      if (o_.callout_blockquote && t->rows.size() == 1 && t->rows[0].cells.size() == 1 &&
          t->rows[0].cells[0].empty_before == 0) {
        // "> **" and "**\n" around each line: a line per piece of the cell.
        Paragraph scratch;
        const auto ps = t->rows[0].cells[0].content.view(scratch);
        add(0, cell_most(ps, false) + 8 * (ps.size() + 1));
        most_only_ = true;
      }
      nested.clear();
      pipe_table(*t, nested);
      for (auto it = nested.rbegin(); it != nested.rend(); ++it) stack.push_back({*it, most_only_});
    }
    most_only_ = false;
  }

  void add(std::uint64_t least, std::uint64_t most) { c_.add(most_only_ ? 0 : least, most); }

  // ---- Sections ----

  void section(const model::Section& s) {
    const Weights& w = kMarkdownWeights;
    if (o_.section_markers != SectionMarkerStyle::None) c_.add(0, 40 + (s.name ? most_of(c_, *s.name, w) : 0));
    if (s.name) c_.add(0, 16 + most_of(c_, *s.name, w));
    if (o_.include_headers_footers && s.header) paragraphs(*s.header, 16);
    for (const auto& block : s.content) {
      if (const auto* p = std::get_if<Paragraph>(&block)) {
        paragraph(*p);
      } else if (const auto* t = std::get_if<model::Table>(&block)) {
        if (model::shows_no_rows(*t, view_)) continue;
        table(*t);
        c_.add(2);
      } else if (std::holds_alternative<model::PageBreak>(block) ||
                 std::holds_alternative<model::SectionBreak>(block)) {
        c_.add(0, 7);
      } else if (const auto* n = std::get_if<model::Note>(&block)) {
        c_.add(0, 8 + most_of(c_, n->label, w));
        paragraphs(n->content, 1);
      } else if (const auto* img = std::get_if<model::Image>(&block)) {
        if (o_.include_images) c_.add(0, 2 + image_most(img->resource_id, img->alt_text, false));
      }
    }
    if (o_.include_headers_footers && s.footer) paragraphs(*s.footer, 16);
    if (s.notes) {
      c_.add(0, 16);
      paragraphs(*s.notes, 3);
    }
  }

  SizeCounter& c_;
  const RenderOptions& o_;
  const ResourceNames& names_;
  const model::RevisionView view_ = revision_view(o_);
  bool most_only_ = false;  // within what a callout may leave out
};

}  // namespace

void size_markdown(SizeCounter& counter, const model::Document& document, const RenderOptions& options,
                   const ResourceNames& names) {
  MarkdownSize(counter, options, names).document(document);
}

}  // namespace quarn::render::markdown
