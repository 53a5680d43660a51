// Little-endian reads over the streams of a Word document, and the UTF-16 decoding its names and texts use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "decode/endian.h"

namespace quarn::doc {

using Bytes = std::span<const std::uint8_t>;

// Whether `len` bytes at `off` lie wholly inside `b` (computed without overflow).
inline bool fits(Bytes b, std::uint64_t off, std::uint64_t len) { return off <= b.size() && len <= b.size() - off; }

// Unchecked reads: the caller has checked the range with fits().
inline std::uint16_t u16(Bytes b, std::size_t at) { return decode::le16(b, at); }
inline std::uint32_t u32(Bytes b, std::size_t at) { return decode::le32(b, at); }
inline std::int16_t i16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
inline std::int32_t i32(Bytes b, std::size_t at) { return static_cast<std::int32_t>(u32(b, at)); }

// Appends the UTF-16LE units of `units` (an odd last byte ignored) to `out`, stopping at the first zero
// unit when `stop_at_zero`; an unpaired surrogate becomes U+FFFD.
void append_utf16le(std::string& out, Bytes units, bool stop_at_zero);

// Removes Unicode white space from both ends of UTF-8 text.
std::string trim_space(std::string_view text);
// Whether `c` is a Unicode white-space character.
bool is_space(char32_t c);

}  // namespace quarn::doc
