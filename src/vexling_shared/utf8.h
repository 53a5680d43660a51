// Writing code points as UTF-8.
#pragma once

#include <string>

namespace vexling {

// Appends the UTF-8 form of `c` to `out`. The caller passes a code point no greater than U+10FFFF;
// surrogates are written as they are (three bytes), so callers that must not emit them filter first.
void append_utf8(std::string& out, char32_t c);

}  // namespace vexling
