// File Information Block checks and reads.
#include "doc/fib.h"

#include <fmt/format.h>

namespace quarn::doc::fib {
namespace {

// The wIdent values that open a Word 97 and later FIB and a Word 6.0/95 FIB, and the lowest nFib
// that is read as Word 97.
constexpr std::uint16_t kWordIdent = 0xA5EC;
constexpr std::uint16_t kWord95Ident = 0xA5DC;
constexpr std::uint16_t kFirstWord97Fib = 0xC0;

Unexpected word95() {
  return make_error(
      Error::unsupported_format("Word 6.0/95 document (.doc) \xE2\x80\x94 only Word 97 and later are supported"));
}

}  // namespace

Error truncated() { return Error::invalid_data("Word document: the File Information Block is truncated"); }

Result<Fib> parse(Bytes wd) {
  const std::size_t len = wd.size();
  // FibBase, 32 bytes: identification, version, flags.
  if (len < 2) return make_error(truncated());
  const std::uint16_t ident = u16(wd, 0);
  // The Word 6.0/95 ident is tested before the general mismatch, so such a file is reported as an
  // unsupported format rather than as invalid data.
  if (ident == kWord95Ident) return word95();
  if (ident != kWordIdent) {
    return make_error(Error::invalid_data(fmt::format(
        "Word document: the WordDocument stream does not begin with a File Information Block (wIdent 0x{:04X}, "
        "expected 0x{:04X})",
        ident, kWordIdent)));
  }
  if (len < 4) return make_error(truncated());
  // A Word 97 ident with an nFib below 0xC0 is still treated as Word 6.0/95.
  if (u16(wd, 2) < kFirstWord97Fib) return word95();
  if (len < 12) return make_error(truncated());
  const std::uint16_t flags = u16(wd, 10);
  // Encryption is detected before any story length or table location is read; bit 0x0200 of the
  // same word picks the table stream.
  if (flags & 0x0100) return make_error(Error::encrypted());

  Fib fib;
  fib.table_stream = (flags & 0x0200) ? "1Table" : "0Table";

  // FibRgW (skipped), FibRgLw (story lengths), FibRgFcLcb (table locations).
  if (len < 34) return make_error(truncated());
  // The layout is csw at 32, then 2*csw bytes, then cslw, then the FibRgLw longs starting at lw,
  // then cbRgFcLcb and the pairs; with csw 14 and cslw 22, lw is 64, cbRgFcLcb sits at 152 and the
  // pairs begin at 154.
  const std::size_t csw = u16(wd, 32);
  if (len < 36 + 2 * csw) return make_error(truncated());
  const std::size_t cslw = u16(wd, 34 + 2 * csw);
  const std::size_t lw = 36 + 2 * csw;
  if (len < 38 + 2 * csw + 4 * cslw) return make_error(truncated());
  const std::size_t cb_rg_fc_lcb = u16(wd, lw + 4 * cslw);
  // Fewer than 8 longs would leave ccp_atn unread, and fewer than 75 pairs would leave plf_lfo
  // (pair 74) undeclared; both count as truncation.
  if (cslw < 8 || cb_rg_fc_lcb < 75) return make_error(truncated());
  fib.ccp_text = u32(wd, lw + 12);
  fib.ccp_ftn = u32(wd, lw + 16);
  fib.ccp_hdd = u32(wd, lw + 20);
  fib.ccp_atn = u32(wd, lw + 28);
  if (cslw >= 9) fib.ccp_edn = u32(wd, lw + 32);
  if (cslw >= 10) fib.ccp_txbx = u32(wd, lw + 36);
  if (cslw >= 11) fib.ccp_hdr_txbx = u32(wd, lw + 40);

  const std::size_t pairs = lw + 4 * cslw + 2;
  bool cut = false;
  // A pair past the stream yields a zero range and sets `cut`, so every pair is attempted and a
  // single truncation error follows.
  auto pair = [&](std::size_t index) {
    const std::size_t at = pairs + 8 * index;
    if (!fits(wd, at, 8)) {
      cut = true;
      return FcLcb{};
    }
    return FcLcb{u32(wd, at), u32(wd, at + 4)};
  };
  fib.clx = pair(33);
  fib.plcf_bte_papx = pair(13);
  fib.plcf_bte_chpx = pair(12);
  fib.plcffnd_ref = pair(2);
  fib.plcffnd_txt = pair(3);
  fib.plcfend_ref = pair(46);
  fib.plcfend_txt = pair(47);
  fib.stshf = pair(1);
  fib.sttbf_ffn = pair(15);
  fib.plcf_hdd = pair(11);
  fib.plf_lst = pair(73);
  fib.plf_lfo = pair(74);
  fib.plc_spa_mom = pair(40);
  fib.dgg_info = pair(50);
  fib.plcf_txbx_txt = pair(56);
  if (cut) return make_error(truncated());
  return fib;
}

}  // namespace quarn::doc::fib
