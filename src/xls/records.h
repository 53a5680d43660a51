// The BIFF record stream of an Excel workbook: records joined with their CONTINUE records, and a read
// cursor that crosses the seams between the pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/endian.h"
#include "error/error.h"

namespace quarn::xls::records {

using Bytes = std::span<const std::uint8_t>;

// Record ids, one list for the workbook globals and the sheets.
namespace ids {
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kBof2 = 0x0009;
constexpr std::uint16_t kBof3 = 0x0209;
constexpr std::uint16_t kBof4 = 0x0409;
constexpr std::uint16_t kBof = 0x0809;  // BIFF5 and BIFF8
constexpr std::uint16_t kEof = 0x000A;
// Workbook globals.
constexpr std::uint16_t kFilepass = 0x002F;
constexpr std::uint16_t kCodepage = 0x0042;
constexpr std::uint16_t kDatemode = 0x0022;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kFormat2 = 0x001E;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kXf3 = 0x0243;
constexpr std::uint16_t kXf4 = 0x0443;
constexpr std::uint16_t kBoundsheet = 0x0085;
constexpr std::uint16_t kBundleheader = 0x008F;
constexpr std::uint16_t kSst = 0x00FC;
// Cells, by BIFF generation where the id changed.
constexpr std::uint16_t kInteger2 = 0x0002;
constexpr std::uint16_t kNumber2 = 0x0003;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel2 = 0x0004;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRstring = 0x00D6;
constexpr std::uint16_t kBoolErr2 = 0x0005;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kFormula3 = 0x0206;
constexpr std::uint16_t kFormula4 = 0x0406;
constexpr std::uint16_t kString2 = 0x0007;
constexpr std::uint16_t kString = 0x0207;
// What a sheet holds beside its cells.
constexpr std::uint16_t kMergeCells = 0x00E5;
constexpr std::uint16_t kHlink = 0x01B8;
constexpr std::uint16_t kObj = 0x005D;
constexpr std::uint16_t kTxo = 0x01B6;
constexpr std::uint16_t kNote = 0x001C;
}  // namespace ids
using ids::kContinue;

// `InvalidData` with the reader's prefix ("Excel workbook: ").
Error invalid(std::string text);
// "Excel workbook: {what} is truncated".
Error truncated(const char* what);

// One record: its type and its body fragments (the record's own body, then each CONTINUE body), views
// into the stream.
struct Record {
  std::uint16_t type = 0;
  Bytes body;                 // the first fragment
  std::vector<Bytes> more;    // the continuation fragments

  std::size_t fragment_count() const { return 1 + more.size(); }
  Bytes fragment(std::size_t i) const { return i == 0 ? body : more[i - 1]; }
};

// Yields the records of a stream from a start offset.
class Records {
 public:
  Records(Bytes stream, std::size_t offset) : stream_(stream), offset_(offset) {}

  // The next record; nothing at the end (fewer than 4 bytes left). A record whose body runs past the
  // end is an error, after which the iteration ends.
  Result<std::optional<Record>> next();
  // Where the next record begins.
  std::size_t offset() const { return offset_; }

 private:
  Bytes stream_;
  std::size_t offset_;
};

// A forward read position over the fragments of one record. Every read that needs more bytes than
// the record holds fails with "a record is truncated"; after a failure the cursor is not read again.
class Cursor {
 public:
  explicit Cursor(const Record& record, std::size_t first_fragment = 0);

  Result<std::uint8_t> u8();
  // A value that lies within the current fragment is read in one step; one that straddles a seam
  // (or follows a used-up fragment) is put together a byte at a time.
  Result<std::uint16_t> u16() {
    const Bytes f = here();
    if (f.size() - pos_ < 2) return u16_across();
    const std::uint16_t v = decode::le16(f, pos_);
    pos_ += 2;
    remaining_ -= 2;
    return v;
  }
  Result<std::uint32_t> u32() {
    const Bytes f = here();
    if (f.size() - pos_ < 4) return u32_across();
    const std::uint32_t v = decode::le32(f, pos_);
    pos_ += 4;
    remaining_ -= 4;
    return v;
  }
  Result<std::vector<std::uint8_t>> bytes(std::size_t n);
  // Fills `out` with the next out.size() bytes.
  Result<void> copy_to(std::span<std::uint8_t> out);
  Result<void> skip(std::uint64_t n);
  std::vector<std::uint8_t> rest();
  // Raw 8-bit strings with an 8- or 16-bit length.
  Result<std::vector<std::uint8_t>> byte_string8();
  Result<std::vector<std::uint8_t>> byte_string16();
  // `count` characters, 16-bit when `wide`, else single bytes (as code points); at the start of a
  // character that begins a new fragment, that fragment's first byte is a new option byte.
  Result<std::string> chars(std::uint32_t count, bool wide);
  // An option byte, then chars(count, bit 0).
  Result<std::string> flagged_chars(std::uint32_t count);
  // A 16-bit (or 8-bit) count, an option byte and the characters; rich-text and extension data that
  // the option byte announces are left to the caller.
  Result<std::string> unicode_string();
  Result<std::string> short_unicode_string();
  // UTF-16LE within the next n bytes up to the first zero unit; the cursor always moves n bytes.
  Result<std::string> utf16_within(std::uint64_t n);
  // A 32-bit character count c, then utf16_within(2c).
  Result<std::string> hyperlink_string();

  // Bytes left in the record.
  std::uint64_t remaining() const { return remaining_; }

 private:
  // Moves past used-up and empty fragments; false when no byte is left.
  bool settle();
  // The fragment being read, or nothing past the last; the position never passes its end.
  Bytes here() const { return fragment_ < record_.fragment_count() ? record_.fragment(fragment_) : Bytes{}; }
  Result<std::uint16_t> u16_across();
  Result<std::uint32_t> u32_across();

  const Record& record_;
  std::size_t fragment_;
  std::size_t pos_ = 0;
  std::uint64_t remaining_ = 0;
};

}  // namespace quarn::xls::records
