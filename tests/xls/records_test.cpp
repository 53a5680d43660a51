/*
 * Tests the record walker and the cursor that reads a record as one run of bytes across its
 * fragments. Records walks a byte stream and gathers the 0x003C records that follow a record into
 * it as extra fragments. Each next() call returns an error, a record, or an empty value at the
 * end. Cursor reads integers, byte copies and strings from a Record, so a seam between fragments
 * never changes a value. fragments builds a Record straight from chosen pieces, which lets the
 * tests place seams anywhere.
 */
#include "xls/records.h"

#include <array>

#include <gtest/gtest.h>

#include "xls/biff_builder.h"

namespace quarn::xls::records {
namespace {

using namespace testing;

// Borrows the string's bytes without copying, so the Bytes stays valid only while s lives
// unchanged.
Bytes view(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

Record fragments(const std::vector<std::string>& parts) {
  static std::vector<std::string> keep;  // the views must outlive the record
  // Each call replaces the stored parts, so a Record from an earlier call must be used up before
  // the next call; every test here finishes one record before building another.
  keep = parts;
  Record r;
  r.type = 1;
  // The first part is the body, so parts must hold at least one string.
  r.body = view(keep[0]);
  for (std::size_t i = 1; i < keep.size(); ++i) r.more.push_back(view(keep[i]));
  return r;
}

TEST(Records, SplitsAndJoins) {
  // Three 0x003C records follow the first, one of them empty. The last three bytes are fewer than
  // a four-byte record header.
  const std::string stream = rec(0x0203, "abcd") + rec(0x003C, "ef") + rec(0x003C, "") + rec(0x003C, "g") +
                             rec(0x0204, "x") + "\x01\x02\x03";
  Records walk(view(stream), 0);
  auto first = walk.next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->type, 0x0203);
  // The body plus all three continuations, the empty one counted too.
  ASSERT_EQ((*first)->fragment_count(), 4u);
  Cursor c(**first);
  EXPECT_EQ(c.rest(), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
  // The cursor is used up, so a second rest() gives nothing.
  EXPECT_TRUE(c.rest().empty());
  auto second = walk.next();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->type, 0x0204);
  // The three-byte tail is not an error: next() returns a value holding no record.
  auto end = walk.next();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

TEST(Records, RecordPastTheEnd) {
  std::string stream(100, '\0');
  // Twenty-five empty four-byte records fill offsets 0 to 99, which puts the bad record at offset
  // 100.
  for (int i = 0; i < 25; ++i) stream.replace(4 * i, 4, rec(0x0001, ""));
  // The header declares 20 body bytes but only 10 follow.
  stream += le16(0x0203) + le16(20) + std::string(10, 'x');
  Records walk(view(stream), 0);
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(walk.next());
  auto bad = walk.next();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Invalid data: Excel workbook: record 0x0203 at offset 100 runs past the end of the stream");
  // After the error the walker reports the end instead of failing again.
  auto end = walk.next();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);

  // A continuation that runs past the end is left for the next step.
  const std::string tail = rec(0x0203, "ab") + le16(0x003C) + le16(9) + "c";
  // The continuation declares 9 bytes and holds 1, so it is not joined. The record keeps one
  // fragment and the following next() fails.
  Records walk2(view(tail), 0);
  auto r = walk2.next();
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->fragment_count(), 1u);
  EXPECT_FALSE(walk2.next());
}

TEST(Records, CursorCrossesSeams) {
  // Fragments of 2, 0 and 2 bytes: u32 reads across both seams and skips the empty fragment, which
  // leaves nothing for u8.
  const Record c_record = fragments({"\x01\x02", "", "\x03\x04"});
  Cursor c(c_record);
  EXPECT_EQ(*c.u32(), 0x04030201u);
  auto more = c.u8();
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().message(), "Invalid data: Excel workbook: a record is truncated");
}

// Values read within one fragment and values split by a seam at any byte read the same.
TEST(Records, ValuesReadTheSameWhereverTheSeamsFall) {
  const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D";
  // Every pair of seams with first <= second over the 13 bytes, seams at either end included. Each
  // read is tried whole and also split at every byte.
  for (std::size_t first = 0; first <= bytes.size(); ++first) {
    for (std::size_t second = first; second <= bytes.size(); ++second) {
      SCOPED_TRACE(::testing::Message() << "seams at " << first << " and " << second);
      const Record r = fragments({bytes.substr(0, first), bytes.substr(first, second - first), bytes.substr(second)});
      Cursor c(r);
      EXPECT_EQ(*c.u16(), 0x0201u);
      EXPECT_EQ(*c.u32(), 0x06050403u);
      std::array<std::uint8_t, 4> four{};
      ASSERT_TRUE(c.copy_to(four));
      EXPECT_EQ(four, (std::array<std::uint8_t, 4>{7, 8, 9, 10}));
      EXPECT_EQ(*c.u16(), 0x0C0Bu);
      // One byte is left, so a two-byte read fails, and that byte stays there for u8.
      EXPECT_FALSE(c.u16());
      EXPECT_EQ(*c.u8(), 0x0Du);
      EXPECT_FALSE(c.u8());
    }
  }
}

TEST(Records, StringsAcrossSeams) {
  // A wide character split by a seam is put together across it: the next fragment's first byte is
  // its high byte, not an option byte.
  const Record split_record = fragments({le16(3) + u8(1) + le16('A') + "B", std::string(1, '\0') + le16('C')});
  Cursor split(split_record);
  EXPECT_EQ(*split.unicode_string(), "ABC");
  EXPECT_EQ(split.remaining(), 0u);

  // 10 characters: 4 narrow, then a fragment whose option byte makes the rest wide.
  std::string wide = u8(1);
  // The non-ASCII character needs the wide form, and the expected text holds it as two UTF-8
  // bytes.
  for (char16_t ch : std::u16string(u"\u0416ORLD!")) wide += le16(ch);
  const Record c_record = fragments({le16(10) + u8(0) + "HELL", wide});
  Cursor c(c_record);
  auto text = c.unicode_string();
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "HELL\xD0\x96ORLD!");

  // A zero-length string uses only its count and option byte and leaves the next fragment's three
  // bytes unread.
  const Record empty_record = fragments({le16(0) + u8(0), "xyz"});
  Cursor empty(empty_record);
  EXPECT_EQ(*empty.unicode_string(), "");
  EXPECT_EQ(empty.remaining(), 3u);

  // Count 5 with two characters and no further fragment gives the string error.
  const Record cut_record = fragments({le16(5) + u8(0) + "ab"});
  Cursor cut(cut_record);
  auto failed = cut.unicode_string();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Invalid data: Excel workbook: a string is truncated");

  // With an empty fragment after it, the failure comes from the record read instead.
  const Record empties_record = fragments({le16(5) + u8(0) + "ab", ""});
  Cursor empties(empties_record);
  EXPECT_EQ(empties.unicode_string().error().message(), "Invalid data: Excel workbook: a record is truncated");

  // utf16_within(10) stops its text at the zero unit but moves the cursor past all 10 bytes, so u8
  // then reads '!'.
  const Record units_record = fragments({le16('A') + le16('B') + le16(0) + le16('X') + le16('Y') + "!"});
  Cursor units(units_record);
  EXPECT_EQ(*units.utf16_within(10), "AB");
  EXPECT_EQ(*units.u8(), '!');
  // One whole unit and then a lone byte: the lone byte is left out of the text but still consumed.
  const Record odd_record = fragments({le16('A') + "\x01" + "!"});
  Cursor odd(odd_record);
  EXPECT_EQ(*odd.utf16_within(3), "A");
  EXPECT_EQ(*odd.u8(), '!');
}

}  // namespace
}  // namespace quarn::xls::records
