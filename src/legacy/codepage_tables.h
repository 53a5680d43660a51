// The WHATWG index tables behind the table-driven code pages, generated at build time.
//
// Single-byte tables hold the code points of bytes 0x80-0xFF; multi-byte tables are indexed by the
// pointer the encoding's decoder computes. 0 marks a pointer without a code point.
#pragma once

#include <cstdint>
#include <span>

namespace quarn::legacy::codepage::tables {

extern const std::span<const char16_t> windows_874;
extern const std::span<const char16_t> windows_1250;
extern const std::span<const char16_t> windows_1251;
extern const std::span<const char16_t> windows_1253;
extern const std::span<const char16_t> windows_1254;
extern const std::span<const char16_t> windows_1255;
extern const std::span<const char16_t> windows_1256;
extern const std::span<const char16_t> windows_1257;
extern const std::span<const char16_t> windows_1258;
extern const std::span<const char16_t> macintosh;
extern const std::span<const char16_t> jis0208;
extern const std::span<const char16_t> euc_kr;
extern const std::span<const char16_t> gb18030;
extern const std::span<const char32_t> big5;
// Pairs of (pointer, code point), ascending by pointer, flattened.
extern const std::span<const std::uint32_t> gb18030_ranges;

}  // namespace quarn::legacy::codepage::tables
