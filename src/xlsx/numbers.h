// Strict decimal numbers as spreadsheet attributes and values write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::xlsx {

// `text` as an unsigned decimal number no larger than `max`: one optional leading "+", then one or
// more ASCII digits and nothing else.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

inline std::optional<std::uint32_t> parse_u32(std::string_view text) {
  auto v = parse_unsigned(text, UINT32_MAX);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}
inline std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_unsigned(text, UINT64_MAX); }

// `text` as a 64-bit float: decimal with optional sign, fraction and exponent, or inf, infinity and
// nan in any case; nothing around it.
std::optional<double> parse_double(std::string_view text);

}  // namespace quarn::xlsx
