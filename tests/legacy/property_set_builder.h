// Builds summary-information property sets in memory for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::legacy::testing {

// Overwrites four bytes starting at `at` with v, low byte first. s must already be at least at + 4
// bytes long, because operator[] never grows the string.
inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void append16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
// Writes the low 16 bits and then the high 16 bits, each low byte first, so the result is four
// little-endian bytes.
inline void append32(std::string& s, std::uint32_t v) {
  append16(s, static_cast<std::uint16_t>(v & 0xFFFF));
  append16(s, static_cast<std::uint16_t>(v >> 16));
}

// One entry for property_set: pid goes into the section's table and value is copied as it stands
// into the value area.
struct Property {
  std::uint32_t pid;
  std::string value;  // type word and payload

  // Prefixes the payload with the type as a 32-bit word and pads with zero bytes to a multiple of
  // four, so every value offset stays four-byte aligned. For example an i2 value is 4 type bytes
  // plus 2 payload bytes, padded to 8.
  static Property typed(std::uint32_t pid, std::uint16_t type, const std::string& payload) {
    std::string v;
    append32(v, type);
    v += payload;
    while (v.size() % 4) v.push_back('\0');
    return {pid, v};
  }
  static Property i2(std::uint32_t pid, std::int16_t x) {
    std::string p;
    append16(p, static_cast<std::uint16_t>(x));
    return typed(pid, 2, p);
  }
  static Property i4(std::uint32_t pid, std::int32_t x) {
    std::string p;
    append32(p, static_cast<std::uint32_t>(x));
    return typed(pid, 3, p);
  }
  // A 32-bit byte count followed by the bytes exactly as given, with no terminator added, so tests
  // can embed NULs or bytes that the set's code page rejects.
  static Property lpstr(std::uint32_t pid, const std::string& text) {
    std::string p;
    append32(p, static_cast<std::uint32_t>(text.size()));
    return typed(pid, 30, p + text);
  }
  // The count is in UTF-16 code units, and each unit is written as two little-endian bytes.
  static Property lpwstr(std::uint32_t pid, const std::u16string& text) {
    std::string p;
    append32(p, static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text) append16(p, c);
    return typed(pid, 31, p);
  }
  // The 64-bit tick count is split into its low 32-bit word followed by its high 32-bit word.
  static Property filetime(std::uint32_t pid, std::uint64_t ticks) {
    std::string p;
    append32(p, static_cast<std::uint32_t>(ticks));
    append32(p, static_cast<std::uint32_t>(ticks >> 32));
    return typed(pid, 64, p);
  }
};

// A property set stream whose first section, at offset 48, holds `props` in order.
inline std::string property_set(const std::vector<Property>& props) {
  // A 48-byte header in which only the section count at offset 24 and the first section's offset
  // at 44 are set; every other header byte stays zero.
  std::string s(48, '\0');
  append16(s, 0);  // placeholder for nothing: section starts at 48
  s.resize(48);
  put32(s, 24, 1);   // section count (not examined)
  put32(s, 44, 48);  // section offset
  std::string section;
  append32(section, 0);  // size, patched below
  append32(section, static_cast<std::uint32_t>(props.size()));
  // Value offsets are relative to the section start, past 4 size bytes, 4 count bytes and 8 bytes
  // per entry for pid and offset. With two properties the first value therefore starts at 8 + 16 =
  // 24.
  std::uint32_t offset = 8 + 8 * static_cast<std::uint32_t>(props.size());
  std::string values;
  for (const Property& p : props) {
    append32(section, p.pid);
    append32(section, offset + static_cast<std::uint32_t>(values.size()));
    values += p.value;
  }
  section += values;
  // The section size is known only once all values are appended, so the first word is patched
  // last.
  put32(section, 0, static_cast<std::uint32_t>(section.size()));
  return s + section;
}

}  // namespace quarn::legacy::testing
