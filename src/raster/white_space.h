// Unicode White_Space over UTF-8 text: the test the rasterizer uses wherever text is trimmed or
// judged empty.
#pragma once

#include <string_view>

namespace quarn::raster {

// Whether the code point has the Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without leading and trailing White_Space characters. Bytes that are not well-formed
// UTF-8 are kept as they are.
std::string_view trim_white_space(std::string_view utf8);

// Whether the text holds anything but White_Space characters.
inline bool has_visible_text(std::string_view utf8) { return !trim_white_space(utf8).empty(); }

}  // namespace quarn::raster
