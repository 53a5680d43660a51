// Character classes and trimming over UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarn::text {

// Unicode White_Space.
bool is_whitespace(char32_t c);
// ASCII letters and digits, Alphabetic, and general categories Nd, Nl, No.
bool is_alphanumeric(char32_t c);
// The 32 ASCII punctuation characters.
bool is_ascii_punctuation(char32_t c);

// The byte lengths of the leading and trailing white space of `text`. A malformed sequence is
// never white space.
std::size_t leading_whitespace(std::string_view text);
std::size_t trailing_whitespace(std::string_view text);
// `text` without white space at both ends.
std::string_view trim(std::string_view text);
// Whether `text` is empty or white space only.
bool is_blank(std::string_view text);

// True when `text`, with ASCII capitals folded to small letters, equals `lower`, which the
// caller writes in small letters already. Other bytes compare as they are.
inline bool equals_ascii_lowercase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace quarn::text
