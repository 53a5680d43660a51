// Strict unsigned decimal numbers as word-processing attributes write them.
#pragma once

#include "decode/numbers.h"

namespace quarn::docx {

using decode::parse_u32;
using decode::parse_u64;
using decode::parse_u8;
using decode::parse_unsigned;

}  // namespace quarn::docx
