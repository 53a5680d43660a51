// Builders that write inline Markdown a CommonMark reader reads back as the text that went in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexling_shared/utf8.h"

namespace vexling::markdown {

// One character beside a piece of text, or nothing (no character there, or that side is not
// to be considered).
using Neighbour = std::optional<char32_t>;

// A byte range [first, second) of a text, always on character boundaries.
using Range = std::pair<std::size_t, std::size_t>;

// ---- UTF-8 and character classes ------------------------------------------------------------

// Decodes the character at `pos` and moves `pos` past it. A malformed sequence yields U+FFFD
// and consumes one byte, so every walk over hostile bytes terminates.
char32_t next_char(std::string_view text, std::size_t& pos);
// The character that ends just before `pos` (pos > 0), or U+FFFD for a malformed sequence.
char32_t char_before(std::string_view text, std::size_t pos);
// The first character of `text`, or nothing when it is empty.
Neighbour first_char(std::string_view text);
using vexling::append_utf8;

// Unicode White_Space.
bool is_whitespace(char32_t c);
// ASCII letters and digits, Alphabetic, and general categories Nd, Nl, No.
bool is_alphanumeric(char32_t c);
// The 32 ASCII punctuation characters.
bool is_ascii_punctuation(char32_t c);
// The byte lengths of the leading and trailing whitespace of `text`.
std::size_t leading_whitespace(std::string_view text);
std::size_t trailing_whitespace(std::string_view text);
// `text` without whitespace at both ends.
std::string_view trim(std::string_view text);

// ---- Builders --------------------------------------------------------------------------------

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

// A code span holding `text`; the empty text gives the empty result.
std::string code_span(std::string_view text, bool in_table);

// A link destination in bare form, or in angle brackets when the bare form cannot hold it.
std::string link_destination(std::string_view destination, bool in_table);

// "[text](destination)"; `text` is already Markdown and keeps its meaning.
std::string link(std::string_view text, std::string_view destination, bool in_table);

// "![alt](destination)"; `alt` is plain text.
std::string image(std::string_view alt, std::string_view destination, bool in_table);

}  // namespace vexling::markdown
