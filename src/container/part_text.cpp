// Decoding of XML part bytes into UTF-8 text.
#include "container/part_text.h"

#include <cstdint>

#include <fmt/format.h>

namespace quarn::container {
namespace {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Result<std::string> decode_utf16(std::span<const std::uint8_t> bytes, bool little) {
  const char* order = little ? "little-endian" : "big-endian";
  if (bytes.size() % 2 != 0) {
    return make_error(Error::encoding(fmt::format("UTF-16 {} XML has an odd byte length", order)));
  }
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char16_t {
    const std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
    return little ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
  };
  auto unpaired = [&](char16_t u) {
    return make_error(Error::encoding(
        fmt::format("UTF-16 {} XML is malformed: unpaired surrogate found: {:x}", order, unsigned{u})));
  };
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u < 0xD800 || u > 0xDFFF) {
      append_utf8(out, u);
      continue;
    }
    if (u >= 0xDC00) return unpaired(u);
    if (i + 1 >= units) return unpaired(u);
    const char16_t lo = unit(i + 1);
    if (lo < 0xDC00 || lo > 0xDFFF) return unpaired(u);
    append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{lo} - 0xDC00));
    ++i;
  }
  return out;
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::optional<Utf8Fault> check_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return Utf8Fault{i, 1};
    }
    for (std::size_t k = 1; k < len; ++k) {
      if (i + k >= n) return Utf8Fault{i, std::nullopt};
      const unsigned char b = p[i + k];
      const bool ok = k == 1 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
      if (!ok) return Utf8Fault{i, k};
    }
    i += len;
  }
  return std::nullopt;
}

std::string describe_utf8_fault(const Utf8Fault& fault) {
  if (fault.error_len) {
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *fault.error_len, fault.valid_up_to);
  }
  return fmt::format("incomplete utf-8 byte sequence from index {}", fault.valid_up_to);
}

Result<std::string> decode_utf16_le(std::span<const std::uint8_t> bytes) { return decode_utf16(bytes, true); }
Result<std::string> decode_utf16_be(std::span<const std::uint8_t> bytes) { return decode_utf16(bytes, false); }

Result<std::string> decode_xml_bytes(std::string bytes) {
  const auto b = as_bytes(bytes);
  const std::size_t n = b.size();
  if (n == 0) return std::string();
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    if (auto fault = check_utf8(std::string_view(bytes).substr(3))) {
      return make_error(Error::encoding("UTF-8 XML part has invalid bytes: " + describe_utf8_fault(*fault)));
    }
    bytes.erase(0, 3);
    return bytes;
  }
  auto utf16 = [](Result<std::string> text) -> Result<std::string> {
    if (!text) return text;
    return fix_xml_encoding_declaration(std::move(*text));
  };
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf16(decode_utf16_be(b.subspan(2)));
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf16(decode_utf16_le(b.subspan(2)));
  if (n >= 4 && b[1] == 0 && b[3] == 0) return utf16(decode_utf16_le(b));
  if (n >= 4 && b[0] == 0 && b[2] == 0) return utf16(decode_utf16_be(b));
  if (check_utf8(bytes)) return make_error(Error::encoding("XML part is not valid UTF-8 or UTF-16"));
  return bytes;
}

std::string fix_xml_encoding_declaration(std::string text) {
  const std::string_view t = text;
  if (t.size() < 5 || !t.starts_with("<?xml")) return text;
  const std::size_t close = t.find("?>");
  if (close == std::string_view::npos) return text;
  const std::string_view decl = t.substr(0, close + 2);
  const std::size_t enc = decl.find("encoding=");
  if (enc == std::string_view::npos) return text;
  const std::size_t quote_at = enc + 9;
  if (quote_at >= decl.size()) return text;
  const char quote = decl[quote_at];
  if (quote != '"' && quote != '\'') return text;
  const std::size_t end_quote = decl.find(quote, quote_at + 1);
  if (end_quote == std::string_view::npos) return text;
  std::string out;
  out.reserve(text.size());
  out.append(t.substr(0, quote_at + 1));
  out.append("UTF-8");
  out.append(t.substr(end_quote));
  return out;
}

}  // namespace quarn::container
