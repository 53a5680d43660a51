// Turning the bytes of an XML part into UTF-8 text: UTF-8 with or without a byte order mark, or UTF-16
// recognised by its mark or by its zero bytes.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace quarn::decode {

// The part's text as UTF-8, or an `Encoding` error:
// - no bytes: the empty text;
// - EF BB BF: the rest must be valid UTF-8 ("UTF-8 XML part has invalid bytes: " and the fault);
// - FE FF / FF FE: the rest as UTF-16 big / little endian, then the declaration repair;
// - at least 4 bytes with bytes 1 and 3 zero: UTF-16 little endian; with bytes 0 and 2 zero: big endian
//   (little endian tried first), then the declaration repair;
// - otherwise valid UTF-8 or "XML part is not valid UTF-8 or UTF-16".
// The encoding named in the XML declaration is never consulted.
Result<std::string> decode_xml_bytes(std::string_view bytes);

// The same without copying in the common case: the view is into `bytes` (mark skipped) when they are
// UTF-8, otherwise into `buffer`, which receives the decoded text.
Result<std::string_view> decode_xml_bytes(std::string_view bytes, std::string& buffer);

// Strict UTF-16 decoding. An odd length fails with "UTF-16 little-endian XML has an odd byte length" (or
// big-endian), an unpaired surrogate with "UTF-16 little-endian XML is malformed: unpaired surrogate
// found: d800" (the code unit in lower-case hex). A byte order mark is not removed.
Result<std::string> decode_utf16_le(std::string_view bytes);
Result<std::string> decode_utf16_be(std::string_view bytes);

// For text that came from UTF-16: makes an encoding="..." in the leading XML declaration read UTF-8
// (same quotes). Anything it does not recognise exactly is returned unchanged.
std::string fix_xml_encoding_declaration(std::string text);

// Where the first invalid UTF-8 sequence starts, described as "invalid utf-8 sequence of N bytes from
// index I" or "incomplete utf-8 byte sequence from index I"; empty when the bytes are valid UTF-8.
std::string utf8_fault(std::string_view bytes);

}  // namespace quarn::decode
