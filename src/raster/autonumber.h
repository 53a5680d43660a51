// Automatic number labels of list paragraphs: the per-level counters of one text body and the label
// text of a numbering scheme.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drawing/text_lists.h"

namespace quarn::raster {

// The longest number text a label carries (before its punctuation); longer forms are cut.
inline constexpr std::size_t kMaxLabelChars = 64;

// The per-level counters of one text body are the reader's too, so both number alike.
using drawing::Numbering;

// The label of number `n` in numbering scheme `scheme` ("arabicPeriod", "alphaLcParenBoth", ...),
// in UTF-8.
std::string autonumber(std::string_view scheme, std::uint32_t n);

}  // namespace quarn::raster
