// Unicode White_Space: the ASCII controls and space plus the few others of the property.
#include "container/unicode_space.h"

#include <cstddef>

namespace quarn::container {
namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white-space character starting at `i`, 0 when there is none.
std::size_t space_at(std::string_view t, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return is_space(c) ? 1 : 0;
  if (c >= 0xC2 && c <= 0xDF && i + 1 < t.size()) {
    return is_space(((c & 0x1F) << 6) | (b(i + 1) & 0x3F)) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF && i + 2 < t.size()) {
    return is_space(((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F)) ? 3 : 0;
  }
  return 0;
}

// Length of the white-space character ending at `end`, 0 when there is none.
std::size_t space_before(std::string_view t, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    const std::size_t start = end - len;
    if (len > 1 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) continue;
    return space_at(t, start) == len ? len : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t n = space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quarn::container
