// Cell values: types, shared strings, dates by style, and the hyperlink and comment runs.
#include <gtest/gtest.h>

#include "xlsx/parser.h"
#include "xlsx_fixture.h"

namespace quarn::xlsx {
namespace {

// A reader with seven shared strings and styles: 0 General, 1 format 14, 2 format 20, 3 custom
// yyyy-mm-dd, 4 custom 0.00.
XlsxParser reader() {
  // The shared strings read "s0" through "s6", so index 2 gives "s2" and index 7 is the first out
  // of range.
  std::string strings;
  for (int i = 0; i < 7; ++i) strings += "<si><t>s" + std::to_string(i) + "</t></si>";
  auto parser = load(test_support::xlsx_parts(
      {}, strings,
      R"(<numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/><numFmt numFmtId="165" formatCode="0.00"/></numFmts>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="20"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs>)"));
  // This check uses EXPECT because gtest's ASSERT macros only work in functions that return void.
  EXPECT_TRUE(parser) << parser.error().message();
  return std::move(*parser);
}

TEST(CellValues, Texts) {
  XlsxParser parser = reader();
  struct Case {
    const char* value;
    std::optional<std::string> t;
    std::optional<std::uint64_t> s;
    const char* want;
  };
  // A boolean reads TRUE only for "1"; "true" and an empty value read FALSE. A shared-string index
  // may have a leading plus, but "-2" and "2a" are kept as written. Under format 14, 0.5 stays
  // 0.5, while time style 2 shows 1.25 as 06:00:00. Values typed "n" and "d" are read as serials
  // too. A style index past cellXfs (99), an overflowing 1e300, "inf" and non-numbers keep their
  // written text.
  const Case cases[] = {
      {"1", "b", std::nullopt, "TRUE"},
      {"0", "b", std::nullopt, "FALSE"},
      {"true", "b", std::nullopt, "FALSE"},
      {"", "b", std::nullopt, "FALSE"},
      {"#DIV/0!", "e", std::nullopt, "#ERROR:#DIV/0!"},
      {"+2", "s", std::nullopt, "s2"},
      {"-2", "s", std::nullopt, "-2"},
      {"2a", "s", std::nullopt, "2a"},
      {"", "s", std::nullopt, ""},
      {"  x ", "str", std::nullopt, "  x "},
      {"45292", std::nullopt, 1, "2024-01-01"},
      {"45292.5", std::nullopt, 1, "2024-01-01T12:00:00"},
      {"0.5", std::nullopt, 1, "0.5"},
      {"1.25", std::nullopt, 2, "06:00:00"},  // a time format shows no date
      {"45292", std::nullopt, 3, "2024-01-01"},
      {"1234.5000", std::nullopt, 4, "1234.5000"},
      {"45292", std::nullopt, 0, "45292"},
      {"45292", std::nullopt, 99, "45292"},
      {"1E3", std::nullopt, std::nullopt, "1E3"},
      {"+45292", "n", 1, "2024-01-01"},
      {"4.5292e4", "d", 1, "2024-01-01"},
      {"1e300", std::nullopt, 1, "1e300"},
      {"inf", std::nullopt, 1, "inf"},
      {"n/a", std::nullopt, 1, "n/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The arguments are the value, the t attribute, the style index, the cell reference, the link
    // and comment maps, and the header flag.
    auto cell = parser.build_sheet_cell(c.value, c.t, c.s, std::nullopt, {}, {}, false);
    ASSERT_TRUE(cell) << cell.error().message();
    EXPECT_EQ(cell->plain_text(), c.want);
  }
}

TEST(CellValues, SharedStringOutOfRange) {
  XlsxParser parser = reader();
  // With seven strings, 7 is one past the end; the largest 64-bit value must fail as well rather
  // than land on any string.
  auto cell = parser.build_sheet_cell("7", std::string("s"), std::nullopt, std::nullopt, {}, {}, false);
  ASSERT_FALSE(cell);
  EXPECT_EQ(cell.error().kind(), Error::Kind::InvalidData);
  EXPECT_EQ(cell.error().message(), "Invalid data: shared string index out of range: 7");
  auto huge = parser.build_sheet_cell("18446744073709551615", std::string("s"), std::nullopt, std::nullopt, {}, {}, false);
  ASSERT_FALSE(huge);
}

TEST(CellValues, LinkAndComment) {
  XlsxParser parser = reader();
  CellTextMap links;
  links.emplace("B2", "https://example.com");
  CellTextMap comments;
  comments.emplace("B2", "look");
  // The link and the comment are found by the reference B2. The text run carries the link, and the
  // comment goes into a second, italic run without one.
  auto cell = parser.build_sheet_cell("x", std::string("str"), std::nullopt, std::string("B2"), links, comments, true);
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->is_header);
  ASSERT_EQ(cell->content.size(), 1u);
  const auto& runs = cell->content[0].runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].hyperlink, "https://example.com");
  EXPECT_EQ(runs[1].text, " [Comment: look]");
  EXPECT_TRUE(runs[1].style.italic);
  EXPECT_FALSE(runs[1].hyperlink.has_value());

  // With no reference, nothing is looked up in the maps; an empty value still gives one paragraph
  // holding one empty run.
  auto empty = parser.build_sheet_cell("", std::nullopt, std::nullopt, std::nullopt, links, comments, false);
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->content.size(), 1u);
  ASSERT_EQ(empty->content[0].runs.size(), 1u);
  EXPECT_EQ(empty->content[0].runs[0].text, "");
}

}  // namespace
}  // namespace quarn::xlsx
