// Part bytes to UTF-8 text: UTF-8 with or without a byte order mark, UTF-16 by mark or by zero bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.h"

namespace quarn::container {

// Where UTF-8 validation stopped: `valid_up_to` bytes are good; `error_len` is the length of the bad
// sequence there (1 to 3), or nullopt when the input ends inside a sequence.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;
};
// nullopt when `bytes` is valid UTF-8.
std::optional<Utf8Fault> check_utf8(std::string_view bytes);
// "invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from index I".
std::string describe_utf8_fault(const Utf8Fault& fault);

// The text of an XML part. Bytes with a UTF-8 mark must be UTF-8 after it; a UTF-16 mark, or zero
// bytes in the second and fourth (little-endian) or first and third (big-endian) places, select
// UTF-16, whose declaration is then repaired to name UTF-8; otherwise the bytes must be UTF-8.
// Failures are Encoding with the decoder's message.
Result<std::string> decode_xml_bytes(std::string bytes);
// Strict UTF-16 decoding; odd lengths and unpaired surrogates are Encoding failures.
Result<std::string> decode_utf16_le(std::span<const std::uint8_t> bytes);
Result<std::string> decode_utf16_be(std::span<const std::uint8_t> bytes);
// Makes the encoding named in a leading XML declaration read "UTF-8"; anything unexpected is left as is.
std::string fix_xml_encoding_declaration(std::string text);

}  // namespace quarn::container
