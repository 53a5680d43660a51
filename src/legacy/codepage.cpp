// Code-page decoding: windows-1252, UTF-8 and UTF-16 here, the other pages through the WHATWG tables.
#include "legacy/codepage.h"

#include <algorithm>
#include <cstring>

#include "decode/endian.h"
#include "legacy/codepage_tables.h"
#include "text/utf8.h"

namespace quarn::legacy::codepage {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Bytes 0x80-0x9F of windows-1252; the unassigned ones stay C1 controls.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Tests eight bytes at a time. The mask keeps the top bit of each byte of the word, so any byte at
// 0x80 or above makes it nonzero; memcpy reads the word with no alignment requirement. The last 0
// to 7 bytes are checked one by one, and an empty span counts as ASCII.
bool is_ascii(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i) {
    if (bytes[i] & 0x80) return false;
  }
  return true;
}

std::string as_text(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Each decoder appends to `out` and returns whether it replaced anything.
using Decoder = bool (*)(std::span<const std::uint8_t>, std::string&, const void*);

// `table` must point at a std::span<const char16_t> covering bytes 0x80-0xFF; byte 0xFF reads
// index 127, so it needs 128 entries. A zero entry marks an unassigned byte, which becomes U+FFFD
// and sets the flag. Bytes below 0x80 are copied as they are.
bool decode_single_byte(std::span<const std::uint8_t> bytes, std::string& out, const void* table) {
  const auto* high = static_cast<const std::span<const char16_t>*>(table);
  bool replaced = false;
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    const char16_t c = (*high)[b - 0x80];
    if (c == 0) {
      replaced = true;
      text::append_utf8(out, kReplacement);
    } else {
      text::append_utf8(out, c);
    }
  }
  return replaced;
}

// Valid sequences are copied unchanged, and each malformed run becomes one U+FFFD. Advancing by at
// least one byte keeps the loop moving when no bad length is reported.
bool decode_utf8(std::span<const std::uint8_t> bytes, std::string& out, const void*) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool replaced = false;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t bad = 0;
    const std::size_t len = text::utf8_sequence_length(text.substr(i), &bad);
    if (len > 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      replaced = true;
      text::append_utf8(out, kReplacement);
      i += std::max<std::size_t>(bad, 1);
    }
  }
  return replaced;
}

// UTF-16 with an odd trailing byte reported as one replacement.
bool decode_utf16(std::span<const std::uint8_t> bytes, std::string& out, bool big_endian) {
  bool replaced = false;
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t k) -> char16_t {
    return big_endian ? decode::be16(bytes, 2 * k) : decode::le16(bytes, 2 * k);
  };
  // Units are read in the chosen byte order. A high surrogate followed by a low one is combined:
  // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600 and uses up both units. Any other
  // surrogate, including a high surrogate as the last unit, becomes U+FFFD.
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char16_t v = unit(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        text::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      replaced = true;
      text::append_utf8(out, kReplacement);
    } else {
      text::append_utf8(out, u);
    }
  }
  if (bytes.size() % 2 != 0) {
    replaced = true;
    text::append_utf8(out, kReplacement);
  }
  return replaced;
}

bool decode_utf16le(std::span<const std::uint8_t> bytes, std::string& out, const void*) {
  return decode_utf16(bytes, out, false);
}
bool decode_utf16be(std::span<const std::uint8_t> bytes, std::string& out, const void*) {
  return decode_utf16(bytes, out, true);
}

// A pointer past the end of the table reads as 0, the same as an unassigned entry, so callers fail
// on both alike.
char32_t lookup(std::span<const char16_t> table, std::size_t pointer) {
  return pointer < table.size() ? table[pointer] : 0;
}

// Collects the output of one multi-byte decoding and whether anything was replaced.
struct Sink {
  std::string& out;
  bool replaced = false;
  void put(char32_t c) { text::append_utf8(out, c); }
  void fail() {
    replaced = true;
    text::append_utf8(out, kReplacement);
  }
};

// What a byte at 0x80 or above means where a character starts.
struct Lead {
  enum Kind { Pair, Alone, Invalid } kind = Pair;
  char32_t code_point = 0;  // Alone only
};

// A pair without a code point is one replacement; an ASCII trail byte is read again on its own.
std::size_t fail_pair(Sink& sink, std::uint8_t trail) {
  sink.fail();
  // In Shift_JIS, 81 20 gives U+FFFD and then a space, because only the lead is consumed and 0x20
  // goes back to the main loop.
  return trail < 0x80 ? 1 : 2;
}

// The skeleton of the double-byte decoders. Bytes below 0x80 are ASCII; `classify` tells what any
// other byte means where a character starts; a lead byte that ends the input is one replacement;
// `read_pair(i, sink)` decodes the sequence whose lead is byte i (byte i + 1 exists) and returns how
// many bytes it took.
template <typename Classify, typename ReadPair>
bool decode_double_byte(std::span<const std::uint8_t> bytes, std::string& out, Classify classify, ReadPair read_pair) {
  Sink sink{out};
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t byte = bytes[i];
    const Lead lead = byte < 0x80 ? Lead{Lead::Alone, byte} : classify(byte);
    if (lead.kind == Lead::Alone) {
      sink.put(lead.code_point);
      ++i;
    } else if (lead.kind == Lead::Invalid || i + 1 >= bytes.size()) {
      sink.fail();
      ++i;
    } else {
      i += read_pair(i, sink);
    }
  }
  return sink.replaced;
}

// A lead byte of EUC-KR, Big5 and GBK: anything from 0x81 to 0xFE.
Lead lead_81_to_fe(std::uint8_t byte) { return byte == 0x80 || byte == 0xFF ? Lead{Lead::Invalid} : Lead{}; }

bool decode_shift_jis(std::span<const std::uint8_t> bytes, std::string& out, const void*) {
  const auto classify = [](std::uint8_t lead) {
    if (lead == 0x80) return Lead{Lead::Alone, 0x80};
    // 0xA1 to 0xDF map one to one onto U+FF61 to U+FF9F; 0xA1 gives U+FF61.
    if (lead >= 0xA1 && lead <= 0xDF) return Lead{Lead::Alone, static_cast<char32_t>(0xFF61 - 0xA1 + lead)};
    if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) return Lead{};
    return Lead{Lead::Invalid};
  };
  const auto read_pair = [&](std::size_t i, Sink& sink) -> std::size_t {
    const std::uint8_t lead = bytes[i], b = bytes[i + 1];
    // Trails 0x40-0x7E and 0x80-0xFC form 188 slots per lead, with 0x7F skipped by the larger
    // offset. Offset 0xC1 makes leads 0xE0-0xFC continue after 0x81-0x9F. For 88 9F: (0x88 - 0x81)
    // * 188 + (0x9F - 0x41) = 1316 + 94 = 1410.
    const unsigned offset = b < 0x7F ? 0x40 : 0x41;
    const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
    char32_t c = 0;
    if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) {
      const std::size_t pointer = (lead - lead_offset) * 188 + b - offset;
      // Pointers 8836 to 10715 skip the table and map straight onto U+E000 to U+E757.
      c = pointer >= 8836 && pointer <= 10715 ? static_cast<char32_t>(0xE000 - 8836 + pointer)
                                              : lookup(tables::jis0208, pointer);
    }
    // A trail outside both ranges leaves c at 0, so it fails the same way as an unassigned
    // pointer.
    if (c == 0) return fail_pair(sink, b);
    sink.put(c);
    return 2;
  };
  return decode_double_byte(bytes, out, classify, read_pair);
}

bool decode_euc_kr(std::span<const std::uint8_t> bytes, std::string& out, const void*) {
  const auto read_pair = [&](std::size_t i, Sink& sink) -> std::size_t {
    const std::uint8_t lead = bytes[i], b = bytes[i + 1];
    // 190 trail slots (0x41-0xFE) per lead; B0 A1 gives 47 * 190 + 96 = 9026.
    const char32_t c = b >= 0x41 && b <= 0xFE ? lookup(tables::euc_kr, (lead - 0x81) * 190 + (b - 0x41)) : 0;
    if (c == 0) return fail_pair(sink, b);
    sink.put(c);
    return 2;
  };
  return decode_double_byte(bytes, out, lead_81_to_fe, read_pair);
}

bool decode_big5(std::span<const std::uint8_t> bytes, std::string& out, const void*) {
  const auto read_pair = [&](std::size_t i, Sink& sink) -> std::size_t {
    const std::uint8_t lead = bytes[i], b = bytes[i + 1];
    // The two offsets close the gap between 0x7E and 0xA1, giving 63 + 94 = 157 slots per lead: 7E
    // is slot 62 and A1 is slot 0xA1 - 0x62 = 63.
    const unsigned offset = b < 0x7F ? 0x40 : 0x62;
    if (!((b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE))) return fail_pair(sink, b);
    const std::size_t pointer = (lead - 0x81) * 157 + (b - offset);
    // Four pointers stand for a letter with a combining mark.
    switch (pointer) {
      // Lead 0x88 with trail 0x62 gives 7 * 157 + 34 = 1133, written as U+00CA followed by U+0304.
      case 1133: sink.put(0x00CA); sink.put(0x0304); return 2;
      case 1135: sink.put(0x00CA); sink.put(0x030C); return 2;
      case 1164: sink.put(0x00EA); sink.put(0x0304); return 2;
      case 1166: sink.put(0x00EA); sink.put(0x030C); return 2;
      default: break;
    }
    // Indexes the table the same way as lookup: a pointer past the end reads as 0.
    const char32_t c = pointer < tables::big5.size() ? tables::big5[pointer] : 0;
    if (c == 0) return fail_pair(sink, b);
    sink.put(c);
    return 2;
  };
  return decode_double_byte(bytes, out, lead_81_to_fe, read_pair);
}

// The code point of a four-byte GB18030 pointer, or 0.
char32_t gb18030_range_code_point(std::uint32_t pointer) {
  // Pointers inside the refused gap, and those past 1237575, fail before the search; 7457 is
  // special-cased to U+E7C7.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer == 7457) return 0xE7C7;
  const auto ranges = tables::gb18030_ranges;
  // The last pair whose pointer is not above `pointer`.
  std::size_t lo = 0, hi = ranges.size() / 2;
  // The table is flat (pointer, code point) pairs, and lo and hi count pairs, so the search needs
  // the pairs sorted by pointer. An empty table skips the loop and is caught by the check below.
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (ranges[2 * mid] <= pointer) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  if (ranges.empty() || ranges[2 * lo] > pointer) return 0;
  // The result is the pair's code point plus the distance from the pair's pointer, so a pointer 5
  // past a pair's pointer gets that pair's code point + 5.
  return static_cast<char32_t>(ranges[2 * lo + 1] + (pointer - ranges[2 * lo]));
}

// GBK is decoded by the GB18030 decoder, four-byte sequences included.
bool decode_gbk(std::span<const std::uint8_t> bytes, std::string& out, const void*) {
  const auto digit = [](std::uint8_t b) { return b >= 0x30 && b <= 0x39; };
  const auto lead_byte = [](std::uint8_t b) { return b >= 0x81 && b <= 0xFE; };
  // 0x80 on its own is U+20AC; 0xFF is the only invalid lead.
  const auto classify = [](std::uint8_t lead) { return lead == 0x80 ? Lead{Lead::Alone, 0x20AC} : lead_81_to_fe(lead); };
  const auto read_four = [&](std::size_t i, Sink& sink) -> std::size_t {
    // Reached when the second byte is a digit; `left` is at least 2 because byte i + 1 exists.
    const std::size_t left = bytes.size() - i;
    if (left < 3) {  // the input ends inside the sequence
      sink.fail();
      return left;
    }
    if (!lead_byte(bytes[i + 2])) {
      sink.fail();
      return 1;  // the second byte and this one are read again
    }
    if (left < 4) {
      sink.fail();
      return left;
    }
    if (!digit(bytes[i + 3])) {
      sink.fail();
      return 1;
    }
    // A mixed-radix count over the four bytes. 81 30 81 30 gives 0, and 84 31 A4 39 gives ((3 * 10
    // + 1) * 126 + 35) * 10 + 9 = 39419, the highest pointer below the refused gap.
    const std::uint32_t pointer = (((bytes[i] - 0x81u) * 10 + (bytes[i + 1] - 0x30u)) * 126 + (bytes[i + 2] - 0x81u)) * 10 +
                                  (bytes[i + 3] - 0x30u);
    const char32_t c = gb18030_range_code_point(pointer);
    if (c != 0) {
      sink.put(c);
    } else {
      sink.fail();
    }
    // An unmapped pointer still consumes all four bytes.
    return 4;
  };
  const auto read_pair = [&](std::size_t i, Sink& sink) -> std::size_t {
    const std::uint8_t first = bytes[i], second = bytes[i + 1];
    if (digit(second)) return read_four(i, sink);
    const unsigned offset = second < 0x7F ? 0x40 : 0x41;
    char32_t c = 0;
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) {
      // Two-byte pointers use 190 slots per lead. Trail 0x7F is skipped by the offset, and 0xFF
      // lies outside the range and fails.
      c = lookup(tables::gb18030, (first - 0x81) * 190 + (second - offset));
    }
    if (c == 0) return fail_pair(sink, second);
    sink.put(c);
    return 2;
  };
  return decode_double_byte(bytes, out, classify, read_pair);
}

struct TableDecoder {
  Decoder decode = nullptr;
  const void* table = nullptr;
};

// Pages not listed return nullopt. The multi-byte decoders take no table.
std::optional<TableDecoder> decoder_for(std::uint16_t page) {
  switch (page) {
    case 874: return TableDecoder{decode_single_byte, &tables::windows_874};
    case 932: return TableDecoder{decode_shift_jis};
    case 936: return TableDecoder{decode_gbk};
    case 949: return TableDecoder{decode_euc_kr};
    case 950: return TableDecoder{decode_big5};
    case 1250: return TableDecoder{decode_single_byte, &tables::windows_1250};
    case 1251: return TableDecoder{decode_single_byte, &tables::windows_1251};
    case 1253: return TableDecoder{decode_single_byte, &tables::windows_1253};
    case 1254: return TableDecoder{decode_single_byte, &tables::windows_1254};
    case 1255: return TableDecoder{decode_single_byte, &tables::windows_1255};
    case 1256: return TableDecoder{decode_single_byte, &tables::windows_1256};
    case 1257: return TableDecoder{decode_single_byte, &tables::windows_1257};
    case 1258: return TableDecoder{decode_single_byte, &tables::windows_1258};
    case 10000: return TableDecoder{decode_single_byte, &tables::macintosh};
    default: return std::nullopt;
  }
}

}  // namespace

void append_utf16le(std::string& out, std::span<const std::uint8_t> bytes) {
  // Truncates to an even length, so an odd last byte is dropped rather than replaced. The returned
  // flag is ignored, but lone surrogates still become U+FFFD.
  decode_utf16(bytes.first(bytes.size() & ~std::size_t{1}), out, false);
}

// Bytes 0xA0-0xFF equal their code points, so this never fails.
void append_windows_1252(std::string& out, std::uint8_t byte) {
  if (byte < 0x80) {
    out.push_back(static_cast<char>(byte));
  } else if (byte < 0xA0) {
    text::append_utf8(out, kWindows1252High[byte - 0x80]);
  } else {
    text::append_utf8(out, byte);
  }
}

std::optional<std::string> decode_strict(std::span<const std::uint8_t> bytes, std::uint16_t page) {
  switch (page) {
    // UTF-16LE never returns nullopt here.
    case 1200: {
      std::string out;
      out.reserve(bytes.size());
      append_utf16le(out, bytes);
      return out;
    }
    case 1252:
    case 0x8001: {
      // Pure ASCII reads the same in windows-1252, so it is copied without decoding; 0x8001 takes
      // this same path.
      if (is_ascii(bytes)) return as_text(bytes);
      std::string out;
      out.reserve(bytes.size() + bytes.size() / 2);
      for (std::uint8_t b : bytes) append_windows_1252(out, b);
      return out;
    }
    // Only validates. Any malformed sequence makes the whole result nullopt; otherwise the bytes
    // come back unchanged.
    case 65001: {
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      std::size_t i = 0;
      while (i < text.size()) {
        std::size_t bad = 0;
        const std::size_t len = text::utf8_sequence_length(text.substr(i), &bad);
        if (len == 0) return std::nullopt;
        i += len;
      }
      return std::string(text);
    }
    // 0x8000 is decoded with the table for page 10000.
    case 0x8000: page = 10000; break;
    default: break;
  }
  // A byte order mark starts with a byte at 0x80 or above, so ASCII input never needs the check
  // below.
  if (is_ascii(bytes)) return as_text(bytes);
  return decode_with_tables(bytes, page, false);
}

std::optional<std::string> decode_with_tables(std::span<const std::uint8_t> bytes, std::uint16_t page,
                                              bool lossy) {
  // The page must have a decoder even when a byte order mark would override it; an unknown page
  // returns nullopt whatever the bytes are.
  auto chosen = decoder_for(page);
  if (!chosen) return std::nullopt;
  TableDecoder decoder = *chosen;
  // A leading byte order mark selects UTF-8, UTF-16LE or UTF-16BE in place of the page's decoder,
  // and the mark itself is not decoded.
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    decoder = {decode_utf8};
    bytes = bytes.subspan(3);
  } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    decoder = {decode_utf16le};
    bytes = bytes.subspan(2);
  } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    decoder = {decode_utf16be};
    bytes = bytes.subspan(2);
  }
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  const bool replaced = decoder.decode(bytes, out, decoder.table);
  // The whole input is decoded first; without `lossy`, a single replacement anywhere discards the
  // result.
  if (replaced && !lossy) return std::nullopt;
  return out;
}

// Tries the strict decoding first, then the page's decoder with replacements allowed. The final
// loop runs only when the page has no decoder: ASCII is kept and every other byte becomes U+FFFD.
// For 65001 with a malformed sequence this loop is what runs, so valid multi-byte sequences are
// replaced as well.
std::string decode_lossy(std::span<const std::uint8_t> bytes, std::uint16_t page) {
  if (auto text = decode_strict(bytes, page)) return std::move(*text);
  if (auto text = decode_with_tables(bytes, page, true)) return std::move(*text);
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      text::append_utf8(out, kReplacement);
    }
  }
  return out;
}

}  // namespace quarn::legacy::codepage
