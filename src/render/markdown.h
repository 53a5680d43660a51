// The Markdown renderer: a whole document, its sections, paragraphs, runs and tables as CommonMark
// with pipe tables, footnotes and a little inline HTML.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.h"
#include "model/document.h"
#include "render/options.h"
#include "commonmark/builders.h"

namespace quarn::render::markdown {

// Resource id -> the file name image links point at.
using ResourceNames = std::map<std::string, std::string, std::less<>>;
using Neighbour = quarn::commonmark::Neighbour;

// ---- Document ---------------------------------------------------------------------------------

// The document as Markdown. Never fails; the Result is for uniformity with other operations.
Result<std::string> to_markdown(const model::Document& document, const RenderOptions& options);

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

// `text` itself when it is well-formed UTF-8, else with every ill-formed part replaced by U+FFFD:
// model text may carry bytes a reader did not check, and what leaves the renderer is UTF-8.
std::string valid_utf8(std::string text);

// Clean-up, trim and refinement of the finished text.
std::string finalize(std::string_view text, const RenderOptions& options);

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

}  // namespace quarn::render::markdown
