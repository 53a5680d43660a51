// Turning the bytes of an XML part into UTF-8 text: UTF-8 with or without a byte order mark, or UTF-16
// recognised by its mark or by its zero bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/xml_reader.h"
#include "error/error.h"

namespace quarn::decode {

// The largest UTF-16 XML part decoded: UTF-16 is decoded whole, and its UTF-8 takes up to half as
// much again. Producers write UTF-8; the rare UTF-16 part is small.
inline constexpr std::size_t kMaxUtf16XmlBytes = std::size_t{128} << 20;

// The part's text as UTF-8, or an `Encoding` error:
// - no bytes: the empty text;
// - EF BB BF: the rest must be valid UTF-8 ("UTF-8 XML part has invalid bytes: " and the fault);
// - FE FF / FF FE: the rest as UTF-16 big / little endian, then the declaration repair;
// - at least 4 bytes with bytes 1 and 3 zero: UTF-16 little endian; with bytes 0 and 2 zero: big endian
//   (little endian tried first), then the declaration repair;
// - otherwise valid UTF-8 or "XML part is not valid UTF-8 or UTF-16".
// NUL characters are dropped from the text: XML forbids them, yet some writers leave them in text, and
// a NUL is never text (a reference to one gives nothing too); kept, it would make the document's text
// outputs fail. The encoding named in the XML declaration is never consulted. UTF-16 parts of more than
// kMaxUtf16XmlBytes are refused (Encoding): decoding holds the part several times over.
Result<std::string> decode_xml_bytes(std::string_view bytes);

// The same without copying in the common case: the view is into `bytes` (mark skipped) when they are
// UTF-8 without a NUL, otherwise into `buffer`, which receives the decoded text.
Result<std::string_view> decode_xml_bytes(std::string_view bytes, std::string& buffer);

// The text decode_xml_bytes gives, delivered in pieces from the part's bytes in pieces: UTF-8 (mark
// and NUL bytes dropped) passes through and is checked as it goes; UTF-16, rare, is read whole and
// decoded at once.
// Failures are decode_xml_bytes' (Encoding) or the bytes' own; a failure of the bytes anywhere in the
// part wins over an encoding fault, as it does when the part is read whole.
class XmlTextSource final : public ChunkSource {
 public:
  // `bytes` must outlive the source.
  explicit XmlTextSource(ChunkSource& bytes) : bytes_(&bytes) {}
  Result<std::size_t> read(char* out, std::size_t capacity) override;
  // Reads the rest of the part and gives the first failure the part holds from where reading stopped
  // (or the failure already met): a reader that stopped on a fault of its own lets this one speak
  // first, as it would have spoken first had the part been read whole.
  Result<void> drain();

 private:
  enum class Form : std::uint8_t { Unknown, Utf8, MarkedUtf8, Whole, Done };
  Result<void> start();
  Result<std::size_t> read_utf8(char* out, std::size_t capacity);

  ChunkSource* bytes_;
  Form form_ = Form::Unknown;
  // The first bytes, read to tell the form, before they are handed on.
  char head_[4] = {};
  std::size_t head_size_ = 0;
  std::size_t head_at_ = 0;
  // A UTF-16 part's decoded text, and what of it was handed on.
  std::string whole_;
  std::size_t whole_at_ = 0;
  // The UTF-8 check: bytes checked, and an incomplete sequence at their end.
  std::uint64_t checked_ = 0;
  unsigned char held_[4] = {};
  std::size_t held_size_ = 0;
  std::optional<Error> failed_;
};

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
