// Little-endian reads at offsets the caller has checked.
#pragma once

#include <cstdint>
#include <span>

namespace quarn::ppt::parser {

inline std::uint16_t u16(std::span<const std::uint8_t> s, std::size_t at) {
  return static_cast<std::uint16_t>(s[at] | (s[at + 1] << 8));
}
inline std::uint32_t u32(std::span<const std::uint8_t> s, std::size_t at) {
  return static_cast<std::uint32_t>(s[at]) | (static_cast<std::uint32_t>(s[at + 1]) << 8) |
         (static_cast<std::uint32_t>(s[at + 2]) << 16) | (static_cast<std::uint32_t>(s[at + 3]) << 24);
}
// Whether `len` bytes from `at` lie inside the stream.
inline bool fits(std::span<const std::uint8_t> s, std::size_t at, std::size_t len) {
  return at <= s.size() && len <= s.size() - at;
}

}  // namespace quarn::ppt::parser
