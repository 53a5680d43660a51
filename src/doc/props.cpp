// Property pages (PapxFkp, and the bin tables shared with ChpxFkp), sprm reading and the stylesheet.
#include "doc/props.h"

#include <algorithm>

#include "doc/text.h"

namespace quarn::doc::props {
namespace {

// Property pages are 512 bytes, and page number n starts at byte n * 512 of the WordDocument
// stream.
constexpr std::size_t kPageSize = 512;
constexpr std::uint16_t kSprmTDefTable = 0xD608;

// Calls f(code, operand) for each sprm of `body` whose operand lies wholly inside it; stops at the first
// that does not.
template <typename F>
void for_each_sprm(Bytes body, F&& f) {
  std::size_t at = 0;
  while (fits(body, at, 2)) {
    const std::uint16_t code = u16(body, at);
    at += 2;
    std::size_t size = 0;
    // The top three bits of the code choose the operand size: 0 and 1 one byte, 2, 4 and 5 two, 3
    // four, 7 three, and 6 a variable size given by a length byte before the operand.
    switch (code >> 13) {
      case 0: case 1: size = 1; break;
      case 2: case 4: case 5: size = 2; break;
      case 3: size = 4; break;
      case 7: size = 3; break;
      case 6:
        // A table definition has a 16-bit length that counts one byte more than its operand, e.g.
        // 0x0015 gives a 20-byte operand; a zero length gives an empty operand.
        if (code == kSprmTDefTable) {
          if (!fits(body, at, 2)) return;
          const std::size_t count = u16(body, at);
          at += 2;
          size = count == 0 ? 0 : count - 1;
        } else {
          if (!fits(body, at, 1)) return;
          size = body[at];
          at += 1;
        }
        break;
    }
    // A truncated operand ends the walk, so no later sprm of the body is applied.
    if (!fits(body, at, size)) return;
    f(code, body.subspan(at, size));
    at += size;
  }
}

// On when the low 7 bits are 1, so 0x01 and 0x81 both set it; every code calling it has an operand
// of at least one byte.
bool toggle(Bytes operand) { return (operand[0] & 0x7F) == 1; }

}  // namespace

Error invalid(std::string_view text) { return text::invalid(text); }

// std::span has no ==, so table definitions compare by their bytes, not by where they lie.
bool operator==(const ParaProps& a, const ParaProps& b) {
  return a.depth == b.depth && a.istd == b.istd && a.ilfo == b.ilfo && a.ilvl == b.ilvl && a.outline == b.outline &&
         a.in_table == b.in_table && a.ttp == b.ttp && a.inner_ttp == b.inner_ttp &&
         std::ranges::equal(a.table_def, b.table_def);
}

std::vector<RowCell> row_cells(Bytes def) {
  std::vector<RowCell> cells;
  if (def.empty()) return cells;
  // Cell count, then count + 1 boundaries, then a 20-byte descriptor per cell; trailing descriptors may
  // be left out and then carry no flags.
  constexpr std::size_t kTcSize = 20;
  constexpr std::uint16_t kFirstMerged = 0x0001, kMerged = 0x0002;
  const std::size_t count = def[0];
  if (!fits(def, 1, 2 * (count + 1))) return cells;
  const std::size_t tc_at = 1 + 2 * (count + 1);
  cells.reserve(count);
  bool merging = false;  // the last cell began or continues a merge
  for (std::size_t i = 0; i < count; ++i) {
    const std::int16_t left = i16(def, 1 + 2 * i);
    const std::int16_t right = i16(def, 1 + 2 * (i + 1));
    // Boundaries running backwards discard the whole row, not only that cell.
    if (right < left) return {};
    // A descriptor left out, or cut short, reads as flags 0.
    const std::uint16_t flags = fits(def, tc_at + kTcSize * i, 2) ? u16(def, tc_at + kTcSize * i) : 0;
    // A merged cell after one that began or continued a merge widens the previous cell. Flags
    // 1,2,2,0 over boundaries 0,100,200,300,400 give {0,300,3} and {300,400,1}.
    if ((flags & kMerged) && !(flags & kFirstMerged) && merging && !cells.empty()) {
      cells.back().right = right;
      ++cells.back().merged;
      continue;
    }
    merging = (flags & kFirstMerged) != 0;
    cells.push_back(RowCell{left, right, 1});
  }
  return cells;
}

// Later sprms override earlier ones; each case reads no more bytes than its code's size class
// gives, e.g. 0x6A03 is class 3 with 4 bytes.
void apply_char_sprms(Bytes body, CharProps& p) {
  for_each_sprm(body, [&](std::uint16_t code, Bytes op) {
    switch (code) {
      case 0x0800: p.deleted = toggle(op); break;
      case 0x0801: p.inserted = toggle(op); break;
      case 0x0835: p.bold = toggle(op); break;
      case 0x0836: p.italic = toggle(op); break;
      case 0x0837: p.strike = toggle(op); break;
      case 0x083C: p.hidden = toggle(op); break;
      // Any nonzero underline kind counts as underlined.
      case 0x2A3E: p.underline = op[0] != 0; break;
      case 0x2A48:
        // 1 is superscript, 2 subscript; any other value clears both.
        p.superscript = op[0] == 1;
        p.subscript = op[0] == 2;
        break;
      case 0x2A53: p.strike = toggle(op); break;
      case 0x6A03: p.pic_location = u32(op, 0); break;
      case 0x6A09: p.symbol = std::make_pair(i16(op, 0), i16(op, 2)); break;
      default: break;
    }
  });
}

void apply_para_sprms(Bytes body, ParaProps& p) {
  for_each_sprm(body, [&](std::uint16_t code, Bytes op) {
    switch (code) {
      case 0x2416: p.in_table = op[0] != 0; break;
      case 0x2417: p.ttp = op[0] != 0; break;
      case 0x244C: p.inner_ttp = op[0] != 0; break;
      case 0x260A: p.ilvl = op[0]; break;
      case 0x2640: p.outline = op[0]; break;
      case 0x460B: p.ilfo = i16(op, 0); break;
      case 0x6649: p.depth = static_cast<std::int32_t>(u32(op, 0)); break;
      // A view into the body's bytes, so it stays valid only as long as the WordDocument buffer
      // does.
      case kSprmTDefTable: p.table_def = op; break;
      default: break;
    }
  });
}

Result<std::vector<Bytes>> bin_table_pages(Bytes wd, Bytes table, fib::FcLcb bte, std::string_view what) {
  std::vector<Bytes> pages;
  // No bin table gives no pages rather than an error.
  if (bte.lcb == 0) return pages;
  if (!fits(table, bte.fc, bte.lcb)) {
    return make_error(invalid("the " + std::string(what) + " property index lies outside the table stream"));
  }
  // n+1 4-byte positions and n 4-byte page numbers make lcb = 4 + 8n, e.g. 20 bytes give 2 pages.
  if (bte.lcb < 4 || (bte.lcb - 4) % 8 != 0) {
    return make_error(invalid("the " + std::string(what) + " property index has an impossible size"));
  }
  const std::size_t n = (bte.lcb - 4) / 8;
  const Bytes plc = table.subspan(bte.fc, bte.lcb);
  // Indexed by page number; a page passing the bounds check has pn below size / 512, so the index
  // stays in range.
  std::vector<bool> seen(wd.size() / kPageSize + 1, false);
  for (std::size_t i = 0; i < n; ++i) {
    // Page numbers follow the positions; only their low 22 bits are used.
    const std::uint64_t pn = u32(plc, 4 * (n + 1) + 4 * i) & 0x3FFFFFu;
    const std::uint64_t offset = pn * kPageSize;
    if (!fits(wd, offset, kPageSize)) {
      return make_error(invalid("a " + std::string(what) + " property page lies past the end of the stream"));
    }
    if (seen[pn]) continue;
    seen[pn] = true;
    pages.push_back(wd.subspan(offset, kPageSize));
  }
  return pages;
}

Result<std::vector<ParaRun>> read_papx(Bytes wd, Bytes table, fib::FcLcb bte) {
  auto pages = bin_table_pages(wd, table, bte, "paragraph");
  if (!pages) return make_error(std::move(pages.error()));
  std::vector<ParaRun> runs;
  for (const Bytes page : *pages) {
    // The page's last byte is its run count; n+1 positions and n 13-byte entries take 17n + 4
    // bytes, which must stay below byte 511.
    const std::size_t cpara = page[kPageSize - 1];
    if (cpara == 0 || 17 * cpara + 4 > 511) continue;
    for (std::size_t j = 0; j < cpara; ++j) {
      ParaRun run;
      run.fc_start = u32(page, 4 * j);
      run.fc_end = u32(page, 4 * (j + 1));
      // The first byte of each 13-byte entry is a word offset; 0 leaves the run with default
      // properties.
      const std::size_t word_offset = page[4 * (cpara + 1) + 13 * j];
      if (word_offset != 0) {
        std::size_t at = 2 * word_offset;
        std::size_t body_len = 0;
        bool ok = at < kPageSize;
        if (ok) {
          // A nonzero count byte gives a body of 2cb - 1 bytes after it, e.g. 5 gives 9: the style
          // index and 7 bytes of sprms; a zero count takes the next byte and doubles it.
          const std::size_t cb = page[at];
          if (cb != 0) {
            body_len = 2 * cb - 1;
            at += 1;
          } else if (at + 1 < kPageSize) {
            body_len = 2 * std::size_t{page[at + 1]};
            at += 2;
          } else {
            ok = false;
          }
        }
        if (ok && body_len >= 2 && at + body_len <= kPageSize) {
          const Bytes body = page.subspan(at, body_len);
          run.props.istd = u16(body, 0);
          if (body_len >= 4) apply_para_sprms(body.subspan(2), run.props);
          // A table paragraph with no depth sprm counts as depth 1.
          if (run.props.in_table && run.props.depth == 0) run.props.depth = 1;
        }
      }
      runs.push_back(run);
    }
  }
  // Pages come in bin table order; sorting lets find_run search by position, and stability keeps
  // equal starts in read order, where find_run picks the last.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const ParaRun& a, const ParaRun& b) { return a.fc_start < b.fc_start; });
  return runs;
}

std::vector<StyleInfo> read_styles(Bytes table, fib::FcLcb stshf) {
  std::vector<StyleInfo> styles;
  if (!fits(table, stshf.fc, stshf.lcb) || stshf.lcb < 6) return styles;
  const Bytes s = table.subspan(stshf.fc, stshf.lcb);
  // The stylesheet opens with the length of its header block, whose first words are the style
  // count and the base size of each entry; entries start after that length word and block, e.g. 18
  // puts the first entry's length at byte 20.
  const std::size_t cb_stshi = u16(s, 0);
  const std::size_t cstd = u16(s, 2);
  const std::size_t cb_base = u16(s, 4);
  std::size_t at = cb_stshi + 2;
  while (styles.size() < cstd && fits(s, at, 2)) {
    // Each entry has a 16-bit length before it; 0 is an empty slot that still takes an index, so
    // positions match istd.
    const std::size_t cb_std = u16(s, at);
    StyleInfo info;
    if (cb_std != 0 && fits(s, at + 2, cb_std)) {
      const Bytes std_bytes = s.subspan(at + 2, cb_std);
      if (cb_std >= 2) info.sti = u16(std_bytes, 0) & 0x0FFF;
      if (cb_std >= cb_base + 2) {
        // The name follows the base part: a 16-bit character count, then UTF-16LE; it stays empty
        // when it does not fit.
        const std::size_t c = u16(std_bytes, cb_base);
        if (cb_std >= cb_base + 2 + 2 * c) append_utf16le(info.name, std_bytes.subspan(cb_base + 2, 2 * c), false);
      }
    }
    styles.push_back(std::move(info));
    // Moves to the next entry even when this one could not be read.
    at += 2 + cb_std;
  }
  return styles;
}

}  // namespace quarn::doc::props

namespace quarn::doc::chars {

using props::CharRun;

Result<std::vector<CharRun>> read_chpx(Bytes wd, Bytes table, fib::FcLcb bte) {
  auto pages = props::bin_table_pages(wd, table, bte, "character");
  if (!pages) return make_error(std::move(pages.error()));
  std::vector<CharRun> runs;
  for (const Bytes page : *pages) {
    // The page's last byte is its run count; n+1 positions and one offset byte per run take 5n + 4
    // bytes.
    const std::size_t crun = page[511];
    if (5 * crun + 4 > 511) continue;
    for (std::size_t k = 0; k < crun; ++k) {
      CharRun run;
      run.fc_start = u32(page, 4 * k);
      run.fc_end = u32(page, 4 * (k + 1));
      const std::size_t offset = page[4 * (crun + 1) + k];
      if (offset != 0) {
        // The offset times 2 locates a count byte and that many sprm bytes; a record shorter than
        // 2 or past the page leaves defaults.
        const std::size_t at = 2 * offset;
        const std::size_t cb = page[at];
        if (at + 1 + cb <= 512 && cb >= 2) props::apply_char_sprms(page.subspan(at + 1, cb), run.props);
      }
      runs.push_back(run);
    }
  }
  // Sorted and stable for the same reason as paragraph runs.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const CharRun& a, const CharRun& b) { return a.fc_start < b.fc_start; });
  return runs;
}

}  // namespace quarn::doc::chars
