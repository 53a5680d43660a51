// Piece table (Clx) and character decoding.
#include "doc/text.h"

#include <algorithm>
#include <limits>
#include <string>

namespace quarn::doc::text {
namespace {

// windows-1252 at 0x80-0x9F; the five unassigned bytes stay the C1 controls of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

Error invalid(std::string_view text) { return Error::invalid_data("Word document: " + std::string(text)); }

// The Clx is any number of property modifier blocks (first byte 1) and then one piece descriptor
// table (first byte 2); any other byte, or the end before that table, gives the missing-Pcdt
// error.
Result<std::vector<Piece>> read_pieces(Bytes table, fib::FcLcb clx) {
  if (!fits(table, clx.fc, clx.lcb)) return make_error(invalid("the piece table lies outside the table stream"));
  const Bytes c = table.subspan(clx.fc, clx.lcb);
  auto no_pcdt = [] { return make_error(invalid("the piece table has no piece descriptor table (Pcdt)")); };
  if (c.empty()) return no_pcdt();
  std::size_t at = 0;
  for (;;) {
    if (at >= c.size()) return no_pcdt();
    const std::uint8_t clxt = c[at];
    if (clxt == 1) {
      // Prc: property modifiers of the pieces, never applied.
      if (!fits(c, at, 3) || i16(c, at + 1) < 0) {
        return make_error(invalid("a property modifier in the piece table is truncated"));
      }
      at += 3 + static_cast<std::size_t>(i16(c, at + 1));
      if (at >= c.size()) return no_pcdt();
      continue;
    }
    if (clxt != 2) return no_pcdt();
    // Pcdt: n+1 character positions, then n piece descriptors of 8 bytes.
    if (!fits(c, at, 5)) return make_error(invalid("the piece descriptor table is truncated"));
    const std::uint32_t lcb = u32(c, at + 1);
    if (!fits(c, at + 5, lcb)) return make_error(invalid("the piece descriptor table is truncated"));
    // n+1 4-byte positions and n 8-byte descriptors make lcb = 4 + 12n, e.g. 28 bytes give 2
    // pieces.
    if (lcb < 4 || (lcb - 4) % 12 != 0) return make_error(invalid("the piece descriptor table has an impossible size"));
    const Bytes plc = c.subspan(at + 5, lcb);
    const std::size_t n = (lcb - 4) / 12;
    std::vector<Piece> pieces;
    pieces.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      Piece p;
      p.cp_start = u32(plc, 4 * i);
      p.cp_end = u32(plc, 4 * (i + 1));
      if (p.cp_end < p.cp_start) return make_error(invalid("the piece table's character positions run backwards"));
      // The location lies at byte 2 of each descriptor; bit 30 marks one byte per character and
      // then the stored value is twice the byte offset, e.g. 0x40001000 gives byte 0x800.
      const std::uint32_t fc_word = u32(plc, 4 * (n + 1) + 8 * i + 2);
      p.compressed = (fc_word & 0x40000000u) != 0;
      p.fc = fc_word & 0x3FFFFFFFu;
      if (p.compressed) p.fc >>= 1;
      pieces.push_back(p);
    }
    return pieces;
  }
}

Result<std::uint64_t> check_chars(Bytes wd, std::span<const Piece> pieces, std::uint32_t first, std::uint32_t end) {
  if (end <= first) return std::uint64_t{0};
  std::uint64_t total = 0;
  for (const Piece& p : pieces) {
    const std::uint32_t a = std::max(p.cp_start, first);
    const std::uint32_t b = std::min(p.cp_end, end);
    if (a >= b) continue;
    const std::uint64_t w = p.compressed ? 1 : 2;
    // Only the overlap of the piece with [first, end) counts; an uncompressed piece of positions
    // 0-10 at byte 1024, read for 4-8, starts at 1032 and takes 4 characters in 8 bytes.
    const std::uint64_t start = p.fc + static_cast<std::uint64_t>(a - p.cp_start) * w;
    const std::uint64_t count = b - a;
    if (!fits(wd, start, count * w)) {
      return make_error(invalid("a piece of text lies past the end of the WordDocument stream"));
    }
    total += count;
    // Overlapping pieces can name the same bytes again and again; capping the count at the
    // stream's size bounds what read_chars may hold.
    if (total > wd.size()) {
      return make_error(invalid("the pieces of a story claim more text than the WordDocument stream holds"));
    }
  }
  return total;
}

Result<void> for_each_chunk(Bytes wd, std::span<const Piece> pieces, std::uint32_t first, std::uint32_t end,
                            std::size_t chunk, const std::function<void(std::span<const DocChar>)>& take) {
  auto total = check_chars(wd, pieces, first, end);
  if (!total) return make_error(std::move(total.error()));
  if (*total == 0) return {};
  std::vector<DocChar> out;
  // The characters the pieces hold, which the check bounds by the stream's size.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*total, chunk)));
  // Hands over what is collected once a chunk is full; a surrogate pair is never split.
  auto push = [&](DocChar c) {
    out.push_back(c);
    if (out.size() >= chunk) {
      take(out);
      out.clear();
    }
  };
  for (const Piece& p : pieces) {
    const std::uint32_t a = std::max(p.cp_start, first);
    const std::uint32_t b = std::min(p.cp_end, end);
    if (a >= b) continue;
    const std::uint32_t count = b - a;
    if (p.compressed) {
      const std::uint32_t start = p.fc + (a - p.cp_start);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t byte = wd[start + i];
        // Bytes outside 0x80-0x9F map to the code point of the same value.
        const char32_t ch = byte >= 0x80 && byte <= 0x9F ? char32_t{kCp1252High[byte - 0x80]} : char32_t{byte};
        push({ch, start + i, a + i});
      }
      continue;
    }
    const std::uint32_t start = p.fc + 2 * (a - p.cp_start);
    for (std::uint32_t i = 0; i < count; ++i) {
      const char32_t u = u16(wd, start + 2 * std::size_t{i});
      const std::uint32_t fc = start + 2 * i;
      // A high surrogate joins a following low one only within the same piece and range; the pair
      // keeps the high one's position and the low one's is skipped. D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
        const char32_t low = u16(wd, start + 2 * std::size_t{i + 1});
        if (low >= 0xDC00 && low <= 0xDFFF) {
          push({0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), fc, a + i});
          ++i;
          continue;
        }
      }
      // An unpaired surrogate becomes U+FFFD.
      push({u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u, fc, a + i});
    }
  }
  // Hands over the last, partly filled chunk.
  if (!out.empty()) take(out);
  return {};
}

Result<std::vector<DocChar>> read_chars(Bytes wd, std::span<const Piece> pieces, std::uint32_t first,
                                        std::uint32_t end) {
  std::vector<DocChar> out;
  // With the largest chunk size, take runs at most once, after all characters, so assigning them
  // holds the whole story.
  auto read = for_each_chunk(wd, pieces, first, end, std::numeric_limits<std::size_t>::max(),
                             [&out](std::span<const DocChar> chars) { out.assign(chars.begin(), chars.end()); });
  if (!read) return make_error(std::move(read.error()));
  return out;
}

}  // namespace quarn::doc::text
