// ASCII-only text comparisons.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexling {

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

}  // namespace vexling
