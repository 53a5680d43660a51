// UTF-16 decoding and white-space handling shared by the Word reader's parts.
#include "doc/bytes.h"

#include "text/utf8.h"

namespace quarn::doc {

// Reads whole 16-bit units only, so an odd last byte is ignored. With `stop_at_zero`, decoding
// stops at the first zero unit.
void append_utf16le(std::string& out, Bytes units, bool stop_at_zero) {
  const std::size_t n = units.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t u = u16(units, 2 * i);
    if (u == 0 && stop_at_zero) return;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const char32_t low = u16(units, 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // High surrogate 0xD83D followed by low 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        quarn::text::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD.
    quarn::text::append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
  }
}

// These are the characters with the Unicode White_Space property.
bool is_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// The code point of the UTF-8 sequence starting at `at` (the text is valid UTF-8) and its length.
char32_t decode_at(std::string_view s, std::size_t at, std::size_t* len) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  // A lead byte with no room left for its sequence is returned alone, with length 1.
  if (b0 < 0x80 || at + 1 >= s.size()) { *len = 1; return b0; }
  auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[at + k]) & 0x3F); };
  if (b0 < 0xE0) { *len = 2; return (static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1); }
  if (b0 < 0xF0 && at + 2 < s.size()) { *len = 3; return (static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2); }
  if (at + 3 < s.size()) {
    *len = 4;
    return (static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
  }
  *len = 1;
  return b0;
}

}  // namespace

// `end` follows the end of the last non-space character, so "  ab c " gives "ab c". Text that is
// all space gives an empty string.
std::string trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 1;
    if (!is_space(decode_at(text, begin, &len))) break;
    begin += len;
  }
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    std::size_t len = 1;
    const char32_t c = decode_at(text, at, &len);
    at += len;
    if (!is_space(c)) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace quarn::doc
