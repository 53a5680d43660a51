// Builds BIFF records, sheets and workbooks in memory for tests.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn::xls::testing {

// Two bytes, low first, as BIFF writes every integer.
inline std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16)); }
// The IEEE bits of the double, low 32-bit word first, which is the 8-byte little-endian form BIFF
// stores.
inline std::string f64(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  return le32(static_cast<std::uint32_t>(bits)) + le32(static_cast<std::uint32_t>(bits >> 32));
}
inline std::string u8(std::uint8_t v) { return std::string(1, static_cast<char>(v)); }

// Every record is a 16-bit type, a 16-bit body length, then the body.
inline std::string rec(std::uint16_t type, const std::string& body) {
  return le16(type) + le16(static_cast<std::uint16_t>(body.size())) + body;
}
// A BIFF8 BOF body is 16 bytes: version 0x0600, the substream type, then 12 zero bytes. A BIFF5
// body is 8 bytes.
inline std::string bof8(std::uint16_t substream) { return rec(0x0809, le16(0x0600) + le16(substream) + std::string(12, '\0')); }
inline std::string bof5(std::uint16_t substream) { return rec(0x0809, le16(0x0500) + le16(substream) + std::string(4, '\0')); }
inline std::string eof() { return rec(0x000A, ""); }

// A BIFF8 string: 16-bit count, option byte, characters (narrow when all below 0x100).
inline std::string ustr(const std::u16string& s, bool wide = false) {
  std::string out = le16(static_cast<std::uint16_t>(s.size())) + u8(wide ? 1 : 0);
  // When `wide` is false, only the low byte of each unit is kept, so characters from 0x100 up need
  // `wide` set.
  for (char16_t c : s) out += wide ? le16(c) : u8(static_cast<std::uint8_t>(c));
  return out;
}
// The row, column and XF index that open each cell record. XF 15 is the default.
inline std::string head(std::uint16_t row, std::uint16_t col, std::uint16_t xf = 15) { return le16(row) + le16(col) + le16(xf); }

inline std::string number(std::uint16_t row, std::uint16_t col, double v, std::uint16_t xf = 15) { return rec(0x0203, head(row, col, xf) + f64(v)); }
// `v` is written as an already encoded RK value, not as a number.
inline std::string rk(std::uint16_t row, std::uint16_t col, std::uint32_t v, std::uint16_t xf = 15) { return rec(0x027E, head(row, col, xf) + le32(v)); }
inline std::string label8(std::uint16_t row, std::uint16_t col, const std::u16string& s) { return rec(0x0204, head(row, col) + ustr(s)); }
inline std::string labelsst(std::uint16_t row, std::uint16_t col, std::uint32_t index) { return rec(0x00FD, head(row, col) + le32(index)); }
inline std::string boolerr(std::uint16_t row, std::uint16_t col, std::uint8_t v, std::uint8_t is_error) {
  return rec(0x0205, head(row, col) + u8(v) + u8(is_error));
}
// `result8` must be 8 bytes: a double from f64() or a result from special(). The flags, a 4-byte
// zero and a zero-length token list follow, so the formula has no tokens.
inline std::string formula(std::uint16_t row, std::uint16_t col, const std::string& result8) {
  return rec(0x0006, head(row, col) + result8 + le16(0) + le32(0) + le16(0));
}
inline std::string special(std::uint8_t kind, std::uint8_t value = 0) {
  // The 0xFFFF in the last two bytes marks the result as not a double. `kind` goes in the first
  // byte and `value` in the third.
  return u8(kind) + u8(0) + u8(value) + u8(0) + u8(0) + u8(0) + u8(0xFF) + u8(0xFF);
}
inline std::string sst(const std::vector<std::u16string>& strings) {
  // The total and unique string counts are both the vector's size.
  std::string body = le32(static_cast<std::uint32_t>(strings.size())) + le32(static_cast<std::uint32_t>(strings.size()));
  for (const auto& s : strings) body += ustr(s);
  return rec(0x00FC, body);
}
// Font 0 and the given number format, with every other field zero.
inline std::string xf(std::uint16_t format) { return rec(0x00E0, le16(0) + le16(format) + std::string(16, '\0')); }

struct SheetSpec {
  std::u16string name;
  std::string records;  // between BOF and EOF
  std::uint8_t kind = 0;
  std::uint8_t visibility = 0;
};

// A BIFF8 workbook stream: globals (BOF, `globals`, 16 XFs of General, BOUNDSHEETs, EOF), then the sheets.
inline std::string workbook8(const std::vector<SheetSpec>& sheets, const std::string& globals = "") {
  const auto bound = [](const SheetSpec& s, std::uint32_t at) {
    // The sheet name is written as its length byte and a zero option byte, then the low byte of
    // each character.
    std::string name = u8(static_cast<std::uint8_t>(s.name.size())) + u8(0);
    for (char16_t c : s.name) name += u8(static_cast<std::uint8_t>(c));
    return rec(0x0085, le32(at) + u8(s.visibility) + u8(s.kind) + name);
  };
  std::string xfs;
  for (int i = 0; i < 16; ++i) xfs += xf(0);
  // This is the globals' size before any offset is known. BOUNDSHEET's offset is a fixed 4 bytes,
  // so bound(s, 0) has the same length as the final record. The parts are summed in a different
  // order from how they are written, but the total is the same.
  std::size_t size = bof8(5).size() + globals.size() + xfs.size() + eof().size();
  for (const SheetSpec& s : sheets) size += bound(s, 0).size();
  std::string head_part = bof8(5) + xfs + globals;
  std::string body;
  for (const SheetSpec& s : sheets) {
    // Each sheet starts at the end of the globals plus the sheets before it. For example, the
    // second sheet starts at `size` plus the length of the first sheet's BOF, records and EOF.
    head_part += bound(s, static_cast<std::uint32_t>(size + body.size()));
    // Kind 2 gets substream type 0x20, and every other kind gets 0x10.
    body += bof8(s.kind == 2 ? 0x20 : 0x10) + s.records + eof();
  }
  return head_part + eof() + body;
}

}  // namespace quarn::xls::testing
