// Trimming UTF-8 text of Unicode White_Space.
#include "raster/white_space.h"

#include <cstddef>

namespace quarn::raster {

namespace {

// The white-space character that starts at `i`, as its length in bytes, or 0. Every White_Space
// character is at most three bytes long.
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return is_white_space(c) ? 1 : 0;
  if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && (b(i + 1) & 0xC0) == 0x80) {
    const char32_t cp = (char32_t{c & 0x1Fu} << 6) | (b(i + 1) & 0x3Fu);
    return cp >= 0x80 && is_white_space(cp) ? 2 : 0;
  }
  if ((c & 0xF0) == 0xE0 && i + 2 < s.size() && (b(i + 1) & 0xC0) == 0x80 && (b(i + 2) & 0xC0) == 0x80) {
    const char32_t cp = (char32_t{c & 0x0Fu} << 12) | (char32_t{b(i + 1) & 0x3Fu} << 6) | (b(i + 2) & 0x3Fu);
    return cp >= 0x800 && is_white_space(cp) ? 3 : 0;
  }
  return 0;
}

// The length of the white-space character that ends just before `end`, or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (space_at(s, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    const std::size_t n = space_at(utf8, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    const std::size_t n = space_before(utf8, end);
    if (n == 0) break;
    end -= n;
  }
  return utf8.substr(begin, end - begin);
}

}  // namespace quarn::raster
