// The font table's names and the mapping of Symbol-font characters to Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/bytes.h"
#include "doc/fib.h"

namespace quarn::doc::symbol {

// Entry i is the Unicode scalar shown by the Symbol font's character U+F000 + i; 0 is no mapping.
extern const std::array<std::uint32_t, 256> SYMBOL_UNICODE;

// The font names indexed by font index. Never fails: malformed input gives fewer or empty names.
std::vector<std::string> read_font_names(Bytes table, fib::FcLcb sttbf_ffn);

}  // namespace quarn::doc::symbol
