// References, line ends and attribute values as every reader takes them.
#include "decode/text.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace quarn::decode {
namespace {

// Only the five exact, lowercase names match; "LT" or "nbsp" give nullopt, so callers fall back to
// their own handling.
std::optional<std::string_view> predefined_entity(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "apos") return "'";
  if (name == "quot") return "\"";
  return std::nullopt;
}

// The code point of a character reference name ("#65", "#x41", "#+65"), or nullopt when it has no
// digits, holds anything but digits, exceeds 32 bits or is not a Unicode scalar value.
std::optional<char32_t> char_ref_value(std::string_view name) {
  if (name.empty() || name[0] != '#') return std::nullopt;
  // "#x" alone leaves no digits after the substr and is refused below, as is "#" alone.
  const bool hex = name.size() >= 2 && (name[1] == 'x' || name[1] == 'X');
  std::string_view digits = name.substr(hex ? 2 : 1);
  // One "+" may follow "#" or "#x", so "#x+41" gives 0x41, but "#x++41" fails on the second "+".
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + d;
    // Checking after each digit keeps value at most 0xFFFFFFFF before the next multiply, so value
    // * 16 + 15 cannot wrap a uint64.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // Surrogates and values past U+10FFFF are not scalar values: "#xD800" and "#x110000" both give
  // nullopt.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

void append_general_ref(std::string& out, std::string_view name) {
  if (auto s = predefined_entity(name)) {
    out += *s;
    return;
  }
  if (!name.empty() && name[0] == '#') {
    // A name that starts with "#" never reaches the "&name;" fallback, so an invalid reference and
    // "&#0;" both append nothing.
    if (auto c = char_ref_value(name); c && *c != 0) text::append_utf8(out, *c);
    return;
  }
  // An unknown name is written back whole, e.g. "nbsp" gives "&nbsp;".
  out.push_back('&');
  out += name;
  out.push_back(';');
}

std::string resolve_general_ref(std::string_view name) {
  std::string out;
  append_general_ref(out, name);
  return out;
}

void append_normalized(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const void* cr = std::memchr(text.data() + i, '\r', text.size() - i);
    if (!cr) {
      out.append(text.data() + i, text.size() - i);
      return;
    }
    std::size_t at = static_cast<const char*>(cr) - text.data();
    out.append(text.data() + i, at - i);
    out.push_back('\n');
    i = at + 1;
    // A CR followed by LF consumes both bytes, so "a\r\r\nb" gives "a\n\nb".
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

std::string_view normalize_line_endings(std::string_view text, std::string& buffer) {
  // With no CR, `buffer` is left untouched and the view aliases `text`, so the caller must keep
  // `text` alive.
  if (!std::memchr(text.data(), '\r', text.size())) return text;
  buffer.clear();
  append_normalized(buffer, text);
  return buffer;
}

std::string normalize_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_normalized(out, text);
  return out;
}

std::string attr_value(std::string_view raw) {
  if (raw.find_first_of("&\t\n\r") == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '&') {
      const std::size_t semi = raw.find(';', i + 1);
      // Returning raw here discards any replacements already made in `out`.
      if (semi == std::string_view::npos) return std::string(raw);
      const std::string_view name = raw.substr(i + 1, semi - i - 1);
      if (auto s = predefined_entity(name)) {
        out += *s;
      } else if (auto ch = char_ref_value(name)) {
        if (*ch != 0) text::append_utf8(out, *ch);
      } else {
        return std::string(raw);
      }
      // The loop's ++i then steps past the ";".
      i = semi;
    } else if (c == '\r') {
      out.push_back(' ');
      // A CR LF pair yields a single space: "a\r\nb" gives "a b".
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else if (c == '\t' || c == '\n') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace quarn::decode
