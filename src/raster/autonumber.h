// Automatic number labels of list paragraphs: the per-level counters of one text body and the label
// text of a numbering scheme.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::raster {

// The longest number text a label carries (before its punctuation); longer forms are cut.
inline constexpr std::size_t kMaxLabelChars = 64;

class Numbering {
 public:
  static constexpr int kLevels = 9;

  // Called for every paragraph in order. With an autonumber (scheme, start) it gives the paragraph's
  // number: one more than the level's when the level holds the same scheme (stopping at the largest
  // 32-bit value), otherwise the start. Without one the level's list ends. Deeper levels always end.
  std::optional<std::uint32_t> update(int level, std::optional<std::pair<std::string_view, std::uint32_t>> autonumber);

 private:
  struct Level {
    bool active = false;
    std::string scheme;
    std::uint32_t number = 0;
  };
  std::array<Level, kLevels> levels_;
};

// The label of number `n` in numbering scheme `scheme` ("arabicPeriod", "alphaLcParenBoth", ...),
// in UTF-8.
std::string autonumber(std::string_view scheme, std::uint32_t n);

}  // namespace quarn::raster
