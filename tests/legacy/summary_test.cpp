/*
 * Tests summary::parse, which turns a summary-information property-set stream into a
 * model::Metadata, and summary::read, which takes that stream from a compound file. Every stream
 * is made with property_set, so each case fixes pids, value types, code page and byte layout
 * exactly. The cases cover which pid and type pairs fill which field, and how later entries
 * replace earlier ones. They also cover how 8-bit strings follow the code-page entry and how
 * FILETIME values are written as text. Damaged or oversized streams must degrade to partial or
 * empty results.
 */
#include "legacy/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole/cfb_builder.h"
#include "legacy/property_set_builder.h"

namespace quarn::legacy::summary {
namespace {

using testing::Property;
using testing::property_set;

// Copies the builder's string into the byte vector that parse takes.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Pid 1 gives the code page used for the 8-bit strings, so the 0xE9 in the author is decoded under
// 1252. The title loses its leading spaces and trailing NULs. Keywords split on both ';' and ',',
// with surrounding spaces and empty pieces dropped. Page count is read from an i4 and word count
// from an i2.
TEST(Summary, ReadsEveryTakenProperty) {
  const std::string set = property_set({
      Property::i2(1, 1252),
      Property::lpstr(2, std::string("  Report\0\0", 10)),
      Property::lpwstr(3, u"Subject line"),
      Property::lpstr(4, "Ann \xE9"),
      Property::lpstr(5, "alpha; beta,gamma;;"),
      Property::lpstr(6, "Notes"),
      Property::lpstr(8, "Bob"),
      Property::filetime(12, 132'000'000'000'000'000ull),
      Property::filetime(13, 116'444'736'000'000'000ull),
      Property::i4(14, 7),
      Property::i2(15, 250),
      Property::lpstr(18, "Microsoft Office Word"),
  });
  const model::Metadata m = parse(bytes(set));
  EXPECT_EQ(m.title, "Report");
  EXPECT_EQ(m.subject, "Subject line");
  EXPECT_EQ(m.author, "Ann \xC3\xA9");
  EXPECT_EQ(m.keywords, (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(m.description, "Notes");
  EXPECT_EQ(m.last_modified_by, "Bob");
  EXPECT_EQ(m.created, "2019-04-17T18:40:00Z");
  EXPECT_EQ(m.modified, "1970-01-01T00:00:00Z");
  EXPECT_EQ(m.page_count, 7u);
  EXPECT_EQ(m.word_count, 250u);
  EXPECT_EQ(m.application, "Microsoft Office Word");
}

// Each expected Metadata starts at its defaults and sets only what the rule should leave behind. A
// blank value, or one that fails to decode, is skipped. A later valid entry for the same pid
// replaces an earlier one, even when it yields an empty keyword list.
TEST(Summary, EntryRules) {
  struct Case {
    const char* name;
    std::vector<Property> props;
    model::Metadata expected;
  };
  model::Metadata report;
  report.title = "Report";
  model::Metadata cyrillic;
  cyrillic.title = "\xD0\x96";
  model::Metadata unicode_title;
  unicode_title.title = "hi";
  model::Metadata no_keywords;
  model::Metadata pages;
  pages.page_count = 3;
  // Worked example for 1200: the lpstr bytes 'h', 0, 'i', 0 are read as two UTF-16 units, giving
  // "hi". The count case shows that 0 from an i4 and -3 from an i2 both leave the earlier 3.
  const Case cases[] = {
      {"blank title ignored, later one taken",
       {Property::lpstr(2, "   "), Property::lpstr(2, "Report")},
       report},
      {"invalid bytes under 932 ignored", {Property::i2(1, 932), Property::lpstr(2, "\x88")}, {}},
      {"code page 1251", {Property::i2(1, 1251), Property::lpstr(2, "\xC6")}, cyrillic},
      {"code page 1200 decodes 8-bit strings as UTF-16",
       {Property::i2(1, 1200), Property::lpstr(2, std::string("h\0i\0", 4))},
       unicode_title},
      {"semicolons only give an empty list that replaces",
       {Property::lpstr(5, "a,b"), Property::lpstr(5, ";;")},
       no_keywords},
      {"zero and negative counts ignored", {Property::i4(14, 3), Property::i4(14, 0), Property::i2(14, -3)}, pages},
      {"zero time ignored", {Property::filetime(12, 0)}, {}},
      {"types not taken for the pid", {Property::filetime(2, 5), Property::lpstr(14, "9")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(bytes(property_set(c.props))), c.expected);
  }
}

TEST(Summary, FileTimes) {
  // filetime_text counts 100-nanosecond ticks, so 10'000'000 ticks is exactly one second past its
  // zero point.
  EXPECT_EQ(filetime_text(10'000'000), "1601-01-01T00:00:01Z");
  EXPECT_EQ(filetime_text(116'444'736'000'000'000ull), "1970-01-01T00:00:00Z");
  EXPECT_EQ(filetime_text(132'000'000'000'000'000ull), "2019-04-17T18:40:00Z");
}

TEST(Summary, DamagedStreams) {
  const std::string good = property_set({Property::lpstr(2, "Title")});
  ASSERT_EQ(parse(bytes(good)).title, "Title");

  // 47 bytes is one short of the 48-byte header, so no section offset can be read and the result
  // stays default.
  EXPECT_EQ(parse(bytes(good.substr(0, 47))), model::Metadata{});
  // The section offset leaves fewer than 8 bytes.
  std::string shifted = good;
  testing::put32(shifted, 44, static_cast<std::uint32_t>(good.size() - 7));
  EXPECT_EQ(parse(bytes(shifted)), model::Metadata{});
  // A huge property count only reads what fits.
  std::string counted = good;
  // Offset 48 + 4 is the section's property-count word. Claiming 5000 entries still lets the title
  // in table slot 0 be read.
  testing::put32(counted, 48 + 4, 5000);
  EXPECT_EQ(parse(bytes(counted)).title, "Title");
  // A value whose length runs past the end.
  std::string cut = good.substr(0, good.size() - 4);
  EXPECT_EQ(parse(bytes(cut)).title, std::nullopt);
  // A code page whose value lies past the end leaves 1252.
  std::string tail = property_set({Property::lpstr(2, "\x80"), Property::i2(1, 1251)});
  // The i2 code-page value is 8 bytes after padding and comes last, so cutting 8 removes all of it
  // while its table entry remains; 0x80 is then decoded under 1252.
  tail.resize(tail.size() - 8);
  EXPECT_EQ(parse(bytes(tail)).title, "\xE2\x82\xAC");
}

TEST(Summary, CountIsCappedAt1024) {
  // Together with the title the table lists 1025 entries, and the title sits in the last slot,
  // which lies past the 1024 that are read. Dropping one filler moves the title into range.
  std::vector<Property> props(1024, Property::i4(99, 1));
  props.push_back(Property::lpstr(2, "late"));
  EXPECT_EQ(parse(bytes(property_set(props))).title, std::nullopt);
  props.erase(props.begin());
  EXPECT_EQ(parse(bytes(property_set(props))).title, "late");
}

// read locates the summary stream inside the compound file. Without that stream it returns a
// default Metadata instead of failing.
TEST(Summary, FromCompoundFile) {
  auto with = ole::testing::build_cfb(
      {{"\x05SummaryInformation", property_set({Property::lpstr(4, "Ann")})}, {"WordDocument", "x"}});
  auto file = ole::CompoundFile::open(with.bytes);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(read(*file).author, "Ann");

  auto without = ole::testing::build_cfb({{"WordDocument", "x"}});
  auto bare = ole::CompoundFile::open(without.bytes);
  ASSERT_TRUE(bare);
  EXPECT_EQ(read(*bare), model::Metadata{});
}

}  // namespace
}  // namespace quarn::legacy::summary
