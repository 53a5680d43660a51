// Builders that write inline Markdown a CommonMark reader reads back as the text that went in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::commonmark {

// One character beside a piece of text, or nothing (no character there, or that side is not
// to be considered).
using Neighbour = std::optional<char32_t>;

// A byte range [first, second) of a text, always on character boundaries.
using Range = std::pair<std::size_t, std::size_t>;

// Whitespace and punctuation or symbols: a delimiter next to it may still open or close.
bool is_flanking_neutral(char32_t c);

// Splits `text` into consecutive units: one character each, except that a backslash followed
// by ASCII punctuation is one unit of two.
std::vector<Range> units(std::string_view text);

// The part of `text` that emphasis delimiters may enclose between the given neighbours so that a
// CommonMark reader sees them open and close; nothing when no part can.
std::optional<Range> emphasis_span(std::string_view text, Neighbour previous, Neighbour next);

// Whether the text after an "&" begins a character reference ("amp;", "#123;", "#x1F;").
bool starts_character_reference(std::string_view after_ampersand);

// Appends `text` so that a CommonMark + GFM reader gives back exactly `text`: a backslash goes
// before every character that could form markup where it stands, and only there. `before` and
// `after` are the characters the text will stand between in the output; absent means the edge of
// a line. Line starts are not judged here (see escape_block_starts): inline, "#" or "-" mean
// nothing. `in_table`: "|" would end a pipe-table cell.
void append_escaped(std::string& out, std::string_view text, bool in_table, Neighbour before = std::nullopt,
                    Neighbour after = std::nullopt);

// Escapes, in out[from, end), what would open a block at the start of a line: ATX heading hashes,
// list markers ("-", "+", "*", "N.", "N)"), ">", fences, thematic breaks and setext underlines,
// and a table delimiter row. `first_line`: out[from] itself starts a line in block context (a
// paragraph or list item's content); off for a heading's text, which is inline.
void escape_block_starts(std::string& out, std::size_t from, bool first_line);

// Escapes, in heading text out[from, end), a final run of "#" that a reader would take for the
// heading's closing sequence, and turns line ends into spaces: a heading is one line.
void escape_heading_text(std::string& out, std::size_t from);

// A code span holding `text`; the empty text gives the empty result.
std::string code_span(std::string_view text, bool in_table);

// A link destination in bare form, or in angle brackets when the bare form cannot hold it.
std::string link_destination(std::string_view destination, bool in_table);

// "[text](destination)"; `text` is already Markdown and keeps its meaning.
std::string link(std::string_view text, std::string_view destination, bool in_table);

// "![alt](destination)"; `alt` is plain text.
std::string image(std::string_view alt, std::string_view destination, bool in_table);

}  // namespace quarn::commonmark
