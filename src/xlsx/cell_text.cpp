// Escaped characters in cell text, and upper-cased cell references.
#include "xlsx/cell_text.h"

#include <climits>
#include <cstdint>
#include <optional>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "decode/text.h"
#include "text/utf8.h"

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
  // The caller keeps `at` within the text, so the subtraction cannot wrap, and the length is
  // checked before any character is indexed.
  if (text.size() - at < kEscapeLength || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
    return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    // Digits of either case build the unit, so "_x00e9_" gives 0xE9.
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return unit;
}

}  // namespace

void unescape_cell_text(std::string& text) {
  // Text without "_x" is left untouched and not copied.
  std::size_t at = text.find("_x");
  if (at == std::string::npos) return;
  std::string out(text, 0, at);
  out.reserve(text.size());
  bool carriage_return = false;
  for (std::size_t read = at; read < text.size();) {
    std::optional<std::uint32_t> unit = escape_at(text, read);
    if (!unit) {
      // Anything that is not a full escape is copied byte by byte, so a "_x" followed by non-hex
      // digits stays as written.
      out += text[read++];
      continue;
    }
    read += kEscapeLength;
    // "_x0000_" is dropped instead of producing a NUL.
    if (*unit == 0) continue;
    char32_t c = *unit;
    // A high surrogate joins a low-surrogate escape that follows it: "_xD83D__xDE00_" gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate becomes U+FFFD, and the escape
    // after an unpaired high surrogate is read on its own.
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
    // Only an escaped carriage return triggers line-ending normalisation; literal ones alone do
    // not.
    if (c == U'\r') carriage_return = true;
    quarn::text::append_utf8(out, c);
  }
  text = carriage_return ? decode::normalize_line_endings(out) : std::move(out);
}

std::string upper_reference(std::string_view ref) {
  bool ascii = true;
  for (char c : ref) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // ASCII references are upper-cased byte by byte. So are references too long for ICU's 32-bit
  // length, even when they hold other bytes.
  if (ascii || ref.size() > static_cast<std::size_t>(INT32_MAX)) {
    std::string out(ref);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(ref.data(), static_cast<std::int32_t>(ref.size())));
  // The root locale keeps the result independent of the process's default locale.
  wide.toUpper(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

}  // namespace quarn::xlsx
