// Strict decimal numbers as spreadsheet attributes and values write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "decode/numbers.h"

namespace quarn::xlsx {

using decode::parse_u32;
using decode::parse_u64;
using decode::parse_unsigned;

// `text` as a 64-bit float: decimal with optional sign, fraction and exponent, or inf, infinity and
// nan in any case; nothing around it.
std::optional<double> parse_double(std::string_view text);

}  // namespace quarn::xlsx
