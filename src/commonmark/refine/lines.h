// Splitting Markdown source into lines.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quarn::commonmark::refine {

// Splits `text` into lines that keep their "\n".
inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    out.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

}  // namespace quarn::commonmark::refine
