// BIFF records and the cursor over their fragments.
#include "xls/records.h"

#include <fmt/format.h>

#include <algorithm>

#include "decode/endian.h"
#include "text/utf8.h"
#include "xls/try.h"

namespace quarn::xls::records {
namespace {

using decode::le16;

// Turns UTF-16 units into UTF-8. A high surrogate followed by a low one makes one code point, and
// any other surrogate becomes U+FFFD, so append_utf8 never gets a lone surrogate. Example: D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
void append_units(std::string& out, const std::vector<char16_t>& units) {
  for (std::size_t k = 0; k < units.size(); ++k) {
    const char16_t u = units[k];
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
      text::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[k + 1] - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      text::append_utf8(out, 0xFFFD);
    } else {
      text::append_utf8(out, u);
    }
  }
}

}  // namespace

Error invalid(std::string text) { return Error::invalid_data("Excel workbook: " + text); }
Error truncated(const char* what) { return invalid(fmt::format("{} is truncated", what)); }

// Header, 4 bytes: type and body length.
Result<std::optional<Record>> Records::next() {
  const std::size_t size = stream_.size();
  // The first test keeps size - offset_ from wrapping when the offset lies past the end.
  if (offset_ > size || size - offset_ < 4) return std::optional<Record>{};
  const std::uint16_t type = le16(stream_, offset_);
  const std::size_t len = le16(stream_, offset_ + 2);
  // The length is compared with what is left after the header, written as a subtraction so nothing
  // overflows. Moving offset_ to the end makes the next call return nothing, which ends the
  // iteration.
  if (len > size - offset_ - 4) {
    const std::size_t at = offset_;
    offset_ = size;
    return make_error(invalid(fmt::format("record 0x{:04X} at offset {} runs past the end of the stream", type, at)));
  }
  Record record;
  record.type = type;
  record.body = stream_.subspan(offset_ + 4, len);
  offset_ += 4 + len;
  // CONTINUE records that follow at once become further fragments of this record.
  while (size - offset_ >= 4 && le16(stream_, offset_) == kContinue) {
    const std::size_t more = le16(stream_, offset_ + 2);
    // Gathering stops here and the CONTINUE record is left unread, so the next call meets it as a
    // record and fails on its length.
    if (more > size - offset_ - 4) break;  // reported by the next step
    record.more.push_back(stream_.subspan(offset_ + 4, more));
    offset_ += 4 + more;
  }
  return std::optional<Record>{std::move(record)};
}

Cursor::Cursor(const Record& record, std::size_t first_fragment) : record_(record), fragment_(first_fragment) {
  // remaining_ is the sum of the fragment sizes from first_fragment on. Example: fragments of 10,
  // 5 and 7 bytes, starting at fragment 1, give 12.
  for (std::size_t i = first_fragment; i < record.fragment_count(); ++i) remaining_ += record.fragment(i).size();
}

// Empty fragments are passed too, since a position of 0 is already at the end of a fragment of
// size 0.
bool Cursor::settle() {
  const std::size_t count = record_.fragment_count();
  while (fragment_ < count && pos_ >= record_.fragment(fragment_).size()) {
    ++fragment_;
    pos_ = 0;
  }
  return fragment_ < count;
}

Result<std::uint8_t> Cursor::u8() {
  if (!settle()) return make_error(truncated("a record"));
  --remaining_;
  // settle has left a byte at pos_, so the index is in range.
  return record_.fragment(fragment_)[pos_++];
}

Result<std::uint16_t> Cursor::u16_across() {
  // Checking the total first means the two u8 reads cannot fail, which is why they are
  // dereferenced. Example: bytes 0x34 then 0x12 give 0x1234.
  if (remaining_ < 2) return make_error(truncated("a record"));
  const std::uint8_t lo = *u8();
  const std::uint8_t hi = *u8();
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

Result<std::uint32_t> Cursor::u32_across() {
  if (remaining_ < 4) return make_error(truncated("a record"));
  // Each half goes through u16, so either half may itself straddle a seam.
  const std::uint32_t lo = *u16();
  const std::uint32_t hi = *u16();
  return lo | (hi << 16);
}

Result<void> Cursor::copy_to(std::span<std::uint8_t> out) {
  // A read that is too long fails before anything moves, so the cursor stays where it was.
  if (out.size() > remaining_) return make_error(truncated("a record"));
  std::size_t done = 0;
  while (done < out.size()) {
    settle();
    const Bytes f = record_.fragment(fragment_);
    // Each pass copies what the current fragment still holds. Example: 5 bytes wanted with 3 left
    // here copies 3 bytes, then 2 from the next fragment.
    const std::size_t take = std::min(out.size() - done, f.size() - pos_);
    std::copy_n(f.begin() + static_cast<std::ptrdiff_t>(pos_), take, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += take;
    pos_ += take;
    remaining_ -= take;
  }
  return {};
}

Result<std::vector<std::uint8_t>> Cursor::bytes(std::size_t n) {
  if (n > remaining_) return make_error(truncated("a record"));
  std::vector<std::uint8_t> out(n);
  QUARN_CHECK(copy_to(out));
  return out;
}

Result<void> Cursor::skip(std::uint64_t n) {
  if (n > remaining_) return make_error(truncated("a record"));
  while (n > 0) {
    settle();
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, record_.fragment(fragment_).size() - pos_));
    pos_ += take;
    remaining_ -= take;
    n -= take;
  }
  return {};
}

// Asking for exactly remaining_ bytes cannot fail, so the result is dereferenced.
std::vector<std::uint8_t> Cursor::rest() { return *bytes(static_cast<std::size_t>(remaining_)); }

Result<std::vector<std::uint8_t>> Cursor::byte_string8() {
  auto n = u8();
  if (!n) return make_error(std::move(n.error()));
  return bytes(*n);
}

Result<std::vector<std::uint8_t>> Cursor::byte_string16() {
  auto n = u16();
  if (!n) return make_error(std::move(n.error()));
  return bytes(*n);
}

Result<std::string> Cursor::chars(std::uint32_t count, bool wide) {
  std::vector<char16_t> units;
  // The reservation is bounded by the bytes left, so a huge declared count cannot reserve huge
  // memory.
  units.reserve(std::min<std::uint64_t>(count, remaining_));
  const std::size_t fragments = record_.fragment_count();
  for (std::uint32_t k = 0; k < count; ++k) {
    // A character that starts a new fragment: that fragment begins with a fresh option byte.
    bool passed_empty = false;
    // This runs only at a seam. Each new non-empty fragment supplies an option byte that may
    // change the width. An empty fragment has no option byte and is passed over.
    while (fragment_ >= fragments || pos_ >= record_.fragment(fragment_).size()) {
      // The message says the record is truncated when the last fragment passed was empty, and the
      // string otherwise.
      if (fragment_ + 1 >= fragments) return make_error(truncated(passed_empty ? "a record" : "a string"));
      ++fragment_;
      pos_ = 0;
      const Bytes f = record_.fragment(fragment_);
      if (f.empty()) {
        passed_empty = true;
        continue;
      }
      passed_empty = false;
      wide = (f[0] & 1) != 0;
      pos_ = 1;
      --remaining_;
    }
    // The characters of this fragment are taken together; a wide one split by the seam is put
    // together across it.
    const Bytes f = record_.fragment(fragment_);
    const std::size_t here = f.size() - pos_;
    // One wide unit split by the seam is put together by u16, which reads no option byte. Here is
    // at least 1, because the loop above leaves a byte at pos_.
    if (wide && here < 2) {
      auto unit = u16();
      if (!unit) return make_error(std::move(unit.error()));
      units.push_back(*unit);
      continue;
    }
    // Takes as many characters as this fragment holds. k advances by take - 1 because the loop's
    // ++k adds the last one. Example: 10 wide characters with 7 bytes left take 3 and use 6 bytes;
    // the final byte then starts a straddling unit.
    const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(count - k, wide ? here / 2 : here));
    const std::uint8_t* at = f.data() + pos_;
    if (wide) {
      for (std::uint32_t i = 0; i < take; ++i) units.push_back(decode::le16(at + 2 * std::size_t{i}));
    } else {
      units.insert(units.end(), at, at + take);
    }
    const std::size_t used = wide ? 2 * std::size_t{take} : take;
    pos_ += used;
    remaining_ -= used;
    k += take - 1;
  }
  std::string out;
  out.reserve(units.size());
  append_units(out, units);
  return out;
}

Result<std::string> Cursor::flagged_chars(std::uint32_t count) {
  auto flags = u8();
  if (!flags) return make_error(std::move(flags.error()));
  return chars(count, (*flags & 1) != 0);
}

Result<std::string> Cursor::unicode_string() {
  auto count = u16();
  if (!count) return make_error(std::move(count.error()));
  return flagged_chars(*count);
}

Result<std::string> Cursor::short_unicode_string() {
  auto count = u8();
  if (!count) return make_error(std::move(count.error()));
  return flagged_chars(*count);
}

Result<std::string> Cursor::utf16_within(std::uint64_t n) {
  // Once n is known to fit, the u16 reads below cannot fail.
  if (n > remaining_) return make_error(truncated("a record"));
  std::vector<char16_t> units;
  std::uint64_t used = 0;
  // Reading stops at a zero unit, but the skip still moves the cursor all n bytes. Example: n = 7
  // reads at most 3 units, then skips what is left, including the odd byte.
  while (used + 2 <= n) {
    const char16_t unit = *u16();
    used += 2;
    if (unit == 0) break;
    units.push_back(unit);
  }
  auto skipped = skip(n - used);
  if (!skipped) return make_error(std::move(skipped.error()));
  std::string out;
  append_units(out, units);
  return out;
}

Result<std::string> Cursor::hyperlink_string() {
  auto count = u32();
  if (!count) return make_error(std::move(count.error()));
  // The 64-bit multiply keeps a large count from wrapping. Example: 0x80000000 characters give
  // 2^32 bytes, which utf16_within rejects when the record is shorter.
  return utf16_within(2ull * *count);
}

}  // namespace quarn::xls::records
