// Counting automatic numbers per list level.
#include "drawing/text_lists.h"

#include <algorithm>
#include <cstdint>

namespace quarn::drawing {

std::optional<std::uint32_t> Numbering::update(int level,
                                               std::optional<std::pair<std::string_view, std::uint32_t>> autonumber) {
  level = std::clamp(level, 0, kLevels - 1);
  for (int l = level + 1; l < kLevels; ++l) levels_[static_cast<std::size_t>(l)].active = false;
  Level& here = levels_[static_cast<std::size_t>(level)];
  if (!autonumber) {
    here.active = false;
    return std::nullopt;
  }
  const auto [scheme, start] = *autonumber;
  if (here.active && here.scheme == scheme) {
    // The count stops at the largest value rather than wrapping to 0.
    if (here.number < UINT32_MAX) ++here.number;
  } else {
    here.active = true;
    here.scheme.assign(scheme);
    here.number = start;
  }
  return here.number;
}

}  // namespace quarn::drawing
