// Little-endian reads at offsets the caller has checked.
#pragma once

#include <cstdint>
#include <span>

#include "decode/endian.h"

namespace quarn::ppt::parser {

inline std::uint16_t u16(std::span<const std::uint8_t> s, std::size_t at) { return decode::le16(s, at); }
inline std::uint32_t u32(std::span<const std::uint8_t> s, std::size_t at) { return decode::le32(s, at); }
// Whether `len` bytes from `at` lie inside the stream.
inline bool fits(std::span<const std::uint8_t> s, std::size_t at, std::size_t len) {
  return at <= s.size() && len <= s.size() - at;
}

}  // namespace quarn::ppt::parser
