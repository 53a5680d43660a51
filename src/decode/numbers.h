// Strict unsigned decimal numbers as the readers' XML attributes write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::decode {

// Reads `text` as an unsigned decimal number no larger than `max`: one optional leading "+", then one
// or more ASCII digits and nothing else. White space, a sign alone, "-", any other character and a
// value above `max` give no number. Never reads past the end of `text`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

inline std::optional<std::uint8_t> parse_u8(std::string_view text) {
  auto v = parse_unsigned(text, UINT8_MAX);
  if (!v) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

inline std::optional<std::uint32_t> parse_u32(std::string_view text) {
  auto v = parse_unsigned(text, UINT32_MAX);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

inline std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_unsigned(text, UINT64_MAX); }

}  // namespace quarn::decode
