// Text in Windows code pages, as the legacy binary formats store it, turned into UTF-8.
//
// The strict decoding yields no text when the bytes do not decode without loss, so that callers can
// fall back on their own; the lossy decoding always yields text, with U+FFFD for what cannot be read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn::legacy::codepage {

// Code page 1200 (UTF-16LE, an odd last byte dropped, unpaired surrogates as U+FFFD), 1252 and 0x8001
// (windows-1252 byte by byte) and 65001 (valid UTF-8 only) are decoded here; 0x8000 is read as Mac
// Roman (10000). Bytes that are all ASCII are the text under any page. Otherwise the tables decide
// (see decode_with_tables); no text when they cannot decode the bytes without a replacement, or do
// not know the page.
std::optional<std::string> decode_strict(std::span<const std::uint8_t> bytes, std::uint16_t page);

// The table-driven pages: 874, 932, 936, 949, 950, 1250, 1251, 1253-1258 and 10000 (the WHATWG
// encodings windows-874, Shift_JIS, GBK, EUC-KR, Big5, windows-125x and macintosh). A leading byte
// order mark (EF BB BF; FF FE; FE FF) overrides the page and is dropped. No text for any other page,
// nor, unless `lossy`, when a malformed sequence was replaced by U+FFFD.
std::optional<std::string> decode_with_tables(std::span<const std::uint8_t> bytes, std::uint16_t page,
                                              bool lossy);

// decode_strict, else the lossy table decoding, else each byte below 0x80 as ASCII and every other
// byte as U+FFFD.
std::string decode_lossy(std::span<const std::uint8_t> bytes, std::uint16_t page);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::optional<std::string> decode_strict(std::string_view bytes, std::uint16_t page) {
  return decode_strict(as_bytes(bytes), page);
}
inline std::string decode_lossy(std::string_view bytes, std::uint16_t page) {
  return decode_lossy(as_bytes(bytes), page);
}

// Appends the UTF-16LE units of `bytes` (an odd last byte ignored) as UTF-8, each unpaired surrogate
// as U+FFFD.
void append_utf16le(std::string& out, std::span<const std::uint8_t> bytes);
// Appends one windows-1252 byte as UTF-8 (0x80-0x9F through the WHATWG index, the five unassigned
// bytes as the C1 controls of the same value).
void append_windows_1252(std::string& out, std::uint8_t byte);

}  // namespace quarn::legacy::codepage
