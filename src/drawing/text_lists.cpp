// Counting automatic numbers per list level, and slide numbers.
#include "drawing/text_lists.h"

#include <algorithm>
#include <cstdint>

#include "decode/numbers.h"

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

std::uint64_t first_slide_number(std::optional<std::int64_t> stored) {
  return stored && *stored >= 0 ? static_cast<std::uint64_t>(*stored) : 1;
}

std::uint64_t first_slide_number_attribute(std::optional<std::string_view> value) {
  std::optional<std::int64_t> stored;
  if (value) {
    if (auto n = decode::parse_unsigned(*value, INT32_MAX)) stored = static_cast<std::int64_t>(*n);
  }
  return first_slide_number(stored);
}

std::string slide_number(std::uint64_t first, std::size_t index) {
  // Both stay far below the largest value: a stored number has at most 63 bits, an index counts
  // slides held in memory.
  return std::to_string(first + index);
}

}  // namespace quarn::drawing
