// Character classes and trimming over UTF-8 text.
#include "text/chars.h"

#include <unicode/uchar.h>

#include "text/utf8.h"

namespace quarn::text {

namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool is_whitespace(char32_t c) {
  // At or below space, only space itself and tab through carriage return (0x09 to 0x0D) count, so
  // the common ASCII case is settled by this one branch.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  // No code point from 0x21 up to 0x84 is white space, so the list below starts at NEL (0x85).
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphanumeric(char32_t c) {
  // ASCII is decided without ICU. Above it, a character counts when it has the Alphabetic property
  // or falls in one of the number categories Nd, Nl or No.
  if (c < 0x80) return is_ascii_alnum(c);
  auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_ascii_punctuation(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

std::size_t leading_whitespace(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    // next_char advances a copy, so pos only moves past white space. A malformed byte decodes as
    // U+FFFD, which is not white space, and ends the scan.
    if (!is_whitespace(next_char(text, next))) break;
    pos = next;
  }
  return pos;
}

std::size_t trailing_whitespace(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t p = start;
    char32_t c = next_char(text, p);
    // Decoding must end exactly at end. For "a\x80", start falls back to 0 and decoding 'a' stops
    // at 1, so the scan ends and 0 is returned.
    if (p != end || !is_whitespace(c)) break;
    end = start;
  }
  return text.size() - end;
}

std::string_view trim(std::string_view text) {
  std::size_t lead = leading_whitespace(text);
  text.remove_prefix(lead);
  // The trailing length is measured on the already shortened view. An all white space text is
  // removed whole by the prefix, and the suffix step then gets 0.
  text.remove_suffix(trailing_whitespace(text));
  return text;
}

// Empty text gives 0 == 0, so it counts as blank.
bool is_blank(std::string_view text) { return leading_whitespace(text) == text.size(); }

}  // namespace quarn::text
