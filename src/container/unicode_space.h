// Unicode White_Space over UTF-8 text, for trimming values read from package parts.
#pragma once

#include <string_view>

namespace quarn::container {

// `text` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);
// Whether `text` is empty or white space only.
inline bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

}  // namespace quarn::container
