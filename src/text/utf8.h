// UTF-8: writing code points, walking characters, and replacing ill-formed sequences.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::text {

// Appends the UTF-8 form of `c` to `out`. The caller passes a code point no greater than U+10FFFF;
// surrogates are written as they are (three bytes), so callers that must not emit them filter first.
void append_utf8(std::string& out, char32_t c);

// Decodes the character at `pos` and moves `pos` past it. A malformed sequence yields U+FFFD
// and consumes one byte, so every walk over hostile bytes terminates.
char32_t next_char(std::string_view text, std::size_t& pos);
// The character that ends just before `pos` (pos > 0), or U+FFFD for a malformed sequence.
char32_t char_before(std::string_view text, std::size_t pos);
// The first character of `text`, or nothing when it is empty.
std::optional<char32_t> first_char(std::string_view text);

// Appends `text` to `out`, each maximal ill-formed subpart replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view text);
// The bytes append_utf8_lossy appends for `text`: its size, plus two for each U+FFFD standing for
// one byte and one for each standing for two.
std::size_t utf8_lossy_size(std::string_view text);

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it starts with an
// ill-formed one (then `*bad` receives the length of its maximal subpart, at least 1).
std::size_t utf8_sequence_length(std::string_view text, std::size_t* bad);

// `text` with each character for which `replacement` gives a text written as that text ("" drops
// the character); every other character, and every malformed byte, copied as it stands.
using CharReplacement = std::optional<std::string_view> (*)(char32_t c);
std::string replace_chars(std::string_view text, CharReplacement replacement);

}  // namespace quarn::text
