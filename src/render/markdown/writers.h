// The Markdown writers: sections, paragraphs, runs, tables and notes, and what they share (run
// writing with neighbours, merged runs, list placement, picture descriptions, the finishing step).
// Internal to the renderer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commonmark/builders.h"
#include "model/document.h"
#include "model/result_size.h"
#include "render/options.h"

namespace quarn::render::markdown {

// Resource id -> the file name image links point at.
using ResourceNames = std::map<std::string, std::string, std::less<>>;
using Neighbour = quarn::commonmark::Neighbour;

// ---- Document ---------------------------------------------------------------------------------

// One entry per resource: its suggested file name.
ResourceNames build_resource_map(const model::Document& document);

// The front-matter block, ending with "---\n\n". Every value is quoted and escaped so the block
// stays one valid block whatever the metadata holds.
std::string render_frontmatter(const model::Document& document);

// The comment naming a sheet or slide; empty for word-processing formats and style None.
std::string section_marker(model::DocumentFormat format, SectionMarkerStyle style, std::size_t position,
                           std::optional<std::string_view> name);

void render_section_impl(const model::Section& section, std::size_t position, model::DocumentFormat format,
                         const RenderOptions& options, const ResourceNames& names, std::string& out);

// "> *Label: a | b*\n\n", or nothing when every paragraph renders empty.
void render_header_footer(std::string_view label, std::span<const model::Paragraph> paragraphs,
                          const RenderOptions& options, const ResourceNames& names, std::string& out);

// A footnote definition with four-space continuation lines, or empty when the note holds no text.
std::string render_note(std::string_view label, std::span<const model::Paragraph> paragraphs,
                        const RenderOptions& options, const ResourceNames& names);

// Clean-up, trim and refinement of the finished text.
Result<std::string> finalize(std::string_view text, const RenderOptions& options);

// The document's Markdown before the finishing step (clean-up, trim, refinement, UTF-8 repair).
void append_markdown(std::string& out, const model::Document& document, const RenderOptions& options,
                     const ResourceNames& names);

// Counts, into `counter`, what the writers above write for `document` before the finishing step:
// the size to_markdown checks against the result limit before it writes anything.
void size_markdown(model::SizeCounter& counter, const model::Document& document, const RenderOptions& options,
                   const ResourceNames& names);

// ---- Paragraphs and runs -------------------------------------------------------------------------

// One paragraph as a heading, list item or plain paragraph, without a separator at its end.
std::string render_paragraph(const model::Paragraph& paragraph, const RenderOptions& options,
                             const ResourceNames& names);

// One run as inline Markdown. `previous` and `next` are the characters written or standing next
// to it, which decide how far emphasis delimiters may reach.
std::string render_run(const model::TextRun& run, const RenderOptions& options, bool in_table,
                       bool suppress_emphasis, Neighbour previous, Neighbour next);

// Backslash escapes for the characters that would otherwise read as Markdown; "|" only when
// `pipe` is on.
std::string escape_markdown(std::string_view text, bool pipe);

// The note label with brackets, backslashes, carets and whitespace turned into "-".
std::string footnote_label(std::string_view label);

// The prefix followed by the resource's file name, or by the id itself when it has no entry.
std::string resolve_image_path(std::string_view id, const ResourceNames& names, std::string_view prefix);

// ---- Tables -------------------------------------------------------------------------------------

// A table as a pipe table (nested tables after it), an HTML table (merged cells under the Html
// fallback) or a blockquote (a one-cell all-bold table with callouts on). No line end at its end
// for the HTML and pipe forms' last line beyond the row's own.
std::string render_table(const model::Table& table, const RenderOptions& options, const ResourceNames& names);

// A cell's paragraphs on one line, pieces joined with "<br>".
std::string render_cell_content(std::span<const model::Paragraph> paragraphs, const RenderOptions& options,
                                const ResourceNames& names, bool header);

// ---- Shared by the writers -----------------------------------------------------------------------

// The last character of `text`; absent for the empty text.
Neighbour last_char(std::string_view text);

// Every `from` in `text` replaced by `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to);

// What a run's revision amounts to under the options.
enum class ShownRevision : std::uint8_t { Dropped, Plain, Inserted, Deleted };

ShownRevision shown_revision(const model::TextRun& run, const RenderOptions& o);

// The rows of tables the options show: those of the accepted or of the refused text, or all of them.
model::RevisionView revision_view(const RenderOptions& o);

// Every run with a text that is not blank is bold, and there is at least one; runs the options
// leave out do not count.
bool all_text_bold(std::span<const model::TextRun> runs, const RenderOptions& o);

// Writes the runs of `p` (already merged) with their neighbours. The paragraph's own text starts
// at `start` in `out`; what stands before it is not a neighbour.
void append_runs(std::string& out, std::size_t start, const model::Paragraph& p, const RenderOptions& o,
                 bool in_table, bool suppress);

// Whether two neighbouring runs of `p` are written with the same markup, and the paragraph with
// every such pair joined (the joined run takes the later run's breaks).
bool has_mergeable_runs(const model::Paragraph& p, const RenderOptions& o);
model::Paragraph merged_runs(const model::Paragraph& p, const RenderOptions& o);

// Calls f with the paragraph whose neighbouring runs of equal written markup are joined. Most
// paragraphs have nothing to join and are passed without a copy.
template <typename F>
void with_merged_runs(const model::Paragraph& paragraph, const RenderOptions& o, F&& f) {
  if (!has_mergeable_runs(paragraph, o)) {
    f(paragraph);
    return;
  }
  const model::Paragraph merged = merged_runs(paragraph, o);
  f(merged);
}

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

// Writes one paragraph. With a list context, list items are placed in it; `line_prefix` is what
// the caller writes at the start of each line (the "> " of a block quote), repeated after a
// comment line that separates two lists. Without one, an item is indented two spaces per level.
// `under_text`: a line of text stands directly above the paragraph.
void append_paragraph(std::string& out, const model::Paragraph& paragraph, const RenderOptions& o,
                      const ResourceNames& names, ListContext* lists = nullptr, std::string_view line_prefix = {},
                      bool under_text = false);

// A picture's alternative text, or "image" when it has none.
std::string image_alt(const model::SharedText& alt);

// A picture's description as a paragraph of its own: its words joined by single spaces, escaped
// as text, with what would open a block at its start escaped too.
void append_description(std::string& out, std::string_view description);

// A thematic break line after the text written so far, which ends with exactly one blank line.
void append_break_line(std::string& out);

// Clean-up, trim and refinement of the finished text. The front matter the renderer wrote
// (`frontmatter` on) is kept out of the clean-up in every preset. Refused (Render) when the refined
// text would pass the result limit.
Result<std::string> finish(std::string text, const RenderOptions& o, bool frontmatter);

}  // namespace quarn::render::markdown
