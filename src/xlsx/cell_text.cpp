// Escaped characters in cell text, and upper-cased cell references.
#include "xlsx/cell_text.h"

#include <climits>
#include <cstdint>
#include <optional>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "decode/text.h"

namespace quarn::xlsx {
namespace {

constexpr std::size_t kEscapeLength = 7;  // "_x" 4 hex digits "_"

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code unit of an escape starting at `at`, or nothing when none starts there.
std::optional<std::uint32_t> escape_at(std::string_view text, std::size_t at) {
  if (text.size() - at < kEscapeLength || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
    return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

// Writes `c` as UTF-8 at `out`; returns the bytes written (at most 4).
std::size_t put_utf8(char* out, std::uint32_t c) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

void unescape_cell_text(std::string& text) {
  std::size_t at = text.find("_x");
  if (at == std::string::npos) return;
  // Decoded text is never longer than its escapes, so it is written over the text in place.
  std::size_t write = at;
  bool carriage_return = false;
  for (std::size_t read = at; read < text.size();) {
    std::optional<std::uint32_t> unit = escape_at(text, read);
    if (!unit || *unit == 0) {
      text[write++] = text[read++];
      continue;
    }
    read += kEscapeLength;
    std::uint32_t c = *unit;
    if (c >= 0xD800 && c <= 0xDBFF) {
      std::optional<std::uint32_t> low = escape_at(text, read);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
        read += kEscapeLength;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c == '\r') carriage_return = true;
    write += put_utf8(text.data() + write, c);
  }
  text.resize(write);
  if (carriage_return) text = decode::normalize_line_endings(text);
}

std::string upper_reference(std::string_view ref) {
  bool ascii = true;
  for (char c : ref) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || ref.size() > static_cast<std::size_t>(INT32_MAX)) {
    std::string out(ref);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(ref.data(), static_cast<std::int32_t>(ref.size())));
  wide.toUpper(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

}  // namespace quarn::xlsx
