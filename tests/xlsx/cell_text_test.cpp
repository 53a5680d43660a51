// Cell texts as writers escape them, phonetic readings left out of them, references upper-cased by
// the Unicode rules, and dates of workbooks in the 1904 date system.
#include <gtest/gtest.h>

#include "xlsx/cell_text.h"
#include "xlsx/parser.h"
#include "xlsx_fixture.h"

namespace quarn::xlsx {
namespace {

using test_support::PackageParts;
using test_support::xlsx_parts;

// The cells' plain texts, row by row, of the first sheet of a package; or the error.
std::vector<std::string> texts_of(const PackageParts& parts) {
  // Parses the parts directly; on failure the result is a single row holding the error message, so
  // a failing case prints that message in the assertion output.
  auto doc = parse(parts);
  if (!doc) return {"error: " + doc.error().message()};
  // Only the first table of the first sheet is read; a sheet without a table gives the single row
  // "no table".
  const model::Table* t = first_table(doc->sections.at(0));
  if (t == nullptr) return {"no table"};
  return shape(*t);
}

TEST(CellText, EscapedCharacters) {
  struct Case {
    const char* name;
    const char* written;  // XML text of the value
    const char* want;
  };
  // An escape is _xHHHH_ with a lower-case x and exactly four hex digits of either case. _x005F_
  // is an underscore and keeps the escape written after it literal. NUL, escaped or as &#0;, is
  // dropped. A surrogate pair is joined into one UTF-8 character, and a lone half becomes U+FFFD.
  const Case cases[] = {
      {"carriage return before a line feed", "ABC_x000D_\n", "ABC\n"},
      {"carriage return and line feed", "a_x000D__x000A_b", "a\nb"},
      {"tab", "a_x0009_b", "a\tb"},
      {"letters, lower-case hex digits", "x_x0041__x004a__x004B_y", "xAJKy"},
      {"escaped underscore keeps an escape literal", "_x005F_x000D_", "_x000D_"},
      {"escaped underscore alone", "a_x005f_b", "a_b"},
      {"surrogate pair", "_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
      {"lone surrogate", "a_xD83D_b", "a\xEF\xBF\xBD" "b"},
      {"NUL dropped", "a_x0000_b", "ab"},
      {"NUL reference dropped", "a&#0;b", "ab"},
      {"escaped underscore keeps a NUL escape literal", "_x005F_x0000_", "_x0000_"},
      {"capital X is no escape", "_X000D_", "_X000D_"},
      {"three digits are no escape", "_x00D_", "_x00D_"},
      {"a non-hex digit is no escape", "_x00G0_", "_x00G0_"},
      {"unterminated", "_x000D", "_x000D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.written;
    // Each text goes in four ways: as shared string 0 (A1), as the second run of rich shared
    // string 1 whose first run is "[" (B1), as an inline string (C1), and as a formula's cached
    // string result (D1). All four must unescape alike.
    const std::string shared = "<si><t xml:space=\"preserve\">" + text + "</t></si>";
    const std::string rich = "<si><r><t>[</t></r><r><t xml:space=\"preserve\">" + text + "</t></r></si>";
    const std::string body = "<sheetData><row r=\"1\">"
                             "<c r=\"A1\" t=\"s\"><v>0</v></c>"
                             "<c r=\"B1\" t=\"s\"><v>1</v></c>"
                             "<c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text + "</t></is></c>"
                             "<c r=\"D1\" t=\"str\"><f>A1</f><v>" + text + "</v></c>"
                             "</row></sheetData>";
    const std::string want = c.want;
    // The cells are joined with "|". For the case that wants "a\nb", the row is
    // "a\nb|[a\nb|a\nb|a\nb".
    EXPECT_EQ(texts_of(xlsx_parts({{"S", body}}, shared + rich)),
              std::vector<std::string>{want + "|[" + want + "|" + want + "|" + want});
  }
  // Numbers and comments are not cell strings: they are taken as written.
  EXPECT_EQ(texts_of(xlsx_parts({{"S", R"(<sheetData><row r="1"><c r="A1"><v>_x0041_</v></c></row></sheetData>)"}})),
            std::vector<std::string>{"_x0041_"});
}

TEST(CellText, PhoneticReadingsAreNotText) {
  struct Case {
    const char* name;
    const char* item;  // inside si, and inside is for the inline string
    const char* want;
  };
  // Readings under rPh and the phoneticPr settings are skipped wherever they stand, even between
  // rich-text runs. A t element after a reading still counts, so "a", a reading, then "b" gives
  // "ab".
  const Case cases[] = {
      {"plain text", "<t>東京</t>", "東京"},
      {"reading after the text", "<t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/>",
       "東京"},
      {"readings between rich-text runs",
       "<r><t>東</t></r><rPh sb=\"0\" eb=\"1\"><t>トウ</t></rPh><r><rPr><b/></rPr><t>京</t></r>"
       "<rPh sb=\"1\" eb=\"2\"><t>キョウ</t></rPh><phoneticPr fontId=\"1\" type=\"Hiragana\"/>",
       "東京"},
      {"settings only", "<t>abc</t><phoneticPr fontId=\"1\" type=\"noConversion\"/>", "abc"},
      {"an empty reading", "<t>a</t><rPh sb=\"0\" eb=\"1\"/><t>b</t>", "ab"},
      {"text after a reading", "<t>a</t><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh><t>b</t>", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string item = c.item;
    // The same item is read as shared string 0 in A1 and as the inline string of B1.
    const std::string shared = "<si>" + item + "</si>";
    const std::string body = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                             "<c r=\"B1\" t=\"inlineStr\"><is>" + item + "</is></c></row></sheetData>";
    const std::string want = c.want;
    EXPECT_EQ(texts_of(xlsx_parts({{"S", body}}, shared)), std::vector<std::string>{want + "|" + want});
  }

  // A comment's reading is no part of its text either.
  const std::string comments = test_support::sheet_part(
      "comments", "<commentList><comment ref=\"A1\"><text><r><t>東京</t></r><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh>"
                  "<phoneticPr fontId=\"1\"/><r><t>です</t></r></text></comment></commentList>");
  // With the reading dropped, the comment's two runs appear with a space between them after the
  // cell's own text.
  EXPECT_EQ(texts_of(xlsx_parts({{"S", R"(<sheetData><row r="1"><c r="A1" t="str"><v>x</v></c></row></sheetData>)",
                                  {{"rIdC", "comments", "../comments1.xml"}}}},
                                std::nullopt, std::nullopt, {{"xl/comments1.xml", comments}})),
            std::vector<std::string>{"x [Comment: 東京 です]"});
}

TEST(CellText, ReferencesUpperCasedByUnicodeRules) {
  using Ref = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    const char* ref;
    const char* upper;
    Ref position;
  };
  // A position is the column counted from 0 and the row from 1, so b2 is (1, 2). Letters are
  // upper-cased with full Unicode mapping before they are read. ﬀ becomes FF, column 6×26+6−1 =
  // 161. ß becomes SS, 19×26+19−1 = 512. Long s and dotless i become S and I, columns 18 and 8. é
  // becomes É, which is no column letter, so there is no position.
  const Case cases[] = {
      {"b2", "B2", Ref({1, 2})},
      {"\xEF\xAC\x80" "1", "FF1", Ref({161, 1})},    // the ligature ff
      {"\xC5\xBF" "3", "S3", Ref({18, 3})},          // long s
      {"\xC4\xB1" "2", "I2", Ref({8, 2})},           // dotless i
      {"\xC3\x9F" "1", "SS1", Ref({512, 1})},        // sharp s
      {"\xC3\xA9" "1", "\xC3\x89" "1", Ref()},       // é stays a letter outside A to Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper);
    EXPECT_EQ(upper_reference(c.ref), c.upper);
    EXPECT_EQ(XlsxParser::parse_cell_ref(c.ref), c.position);
  }

  // Through a sheet: the ligature's cell stands in column FF, under its hyperlink and its comment,
  // which name the cell as FF1 and ﬀ1.
  const std::string body = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>first</v></c>"
                           "<c r=\"\xEF\xAC\x80" "1\" t=\"str\"><v>ff</v></c></row></sheetData>"
                           "<hyperlinks><hyperlink ref=\"ff1\" r:id=\"rIdL\"/></hyperlinks>";
  const std::string comments = test_support::sheet_part(
      "comments", "<commentList><comment ref=\"\xEF\xAC\x80" "1\"><text><t>note</t></text></comment></commentList>");
  // The hyperlink is written as lower-case ff1 and the comment with the ligature, yet both reach
  // the FF cell because every reference is upper-cased the same way.
  auto doc = parse(xlsx_parts({{"S", body,
                                {{"rIdL", "hyperlink", "https://example.com/ff"},
                                 {"rIdC", "comments", "../comments1.xml"}}}},
                              std::nullopt, std::nullopt, {{"xl/comments1.xml", comments}}));
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Table* t = first_table(doc->sections[0]);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->rows.size(), 1u);
  const std::vector<const model::Cell*> cells = test_support::shown_cells(t->rows[0]);
  // Column FF counted from 1 is 162, so the shown row holds A through FF, including the gap cells
  // between B and FF.
  ASSERT_EQ(cells.size(), 162u);
  const model::Cell& ff = *cells[161];
  // Index 161 is the ligature's cell; the comment is appended to its text, and its first run
  // carries the link.
  EXPECT_EQ(ff.plain_text(), "ff [Comment: note]");
  EXPECT_EQ(ff.content[0].runs[0].hyperlink, "https://example.com/ff");
}

// The workbook's date system: a workbook in the 1904 system counts its serials from 1904-01-01.
TEST(CellText, Date1904) {
  struct Case {
    const char* name;
    const char* workbook_pr;  // written before the sheet list
    const char* after_sheets;  // written after it (where the extension list stands)
    const char* serial_43466;
    const char* serial_0;
    const char* serial_half;
  };
  // The cells are A1 = 43466 and B1 = 0 under format 14, C1 = 0.5 under format 22, and D1 = 43466
  // under General. In the 1900 system 43466 is 2019-01-01. The 1904 system counts from a day 1462
  // days later, so the same serial reads 2023-01-02. Serials 0 and 0.5 stay numbers in the 1900
  // system but become 1904-01-01 and its noon in the 1904 system. D1, under General, stays 43466
  // throughout.
  const Case cases[] = {
      {"no setting", "", "", "2019-01-01", "0", "0.5"},
      {"date1904 1", R"(<workbookPr date1904="1"/>)", "", "2023-01-02", "1904-01-01", "1904-01-01T12:00:00"},
      {"date1904 true", R"(<workbookPr defaultThemeVersion="124226" date1904="true"/>)", "", "2023-01-02",
       "1904-01-01", "1904-01-01T12:00:00"},
      {"date1904 0", R"(<workbookPr date1904="0"/>)", "", "2019-01-01", "0", "0.5"},
      {"date1904 false", R"(<workbookPr date1904="false"/>)", "", "2019-01-01", "0", "0.5"},
      // Only the SpreadsheetML workbookPr holds the date system, whatever prefix names it.
      {"main namespace under another prefix",
       R"(<x:workbookPr xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" date1904="1"/>)", "",
       "2023-01-02", "1904-01-01", "1904-01-01T12:00:00"},
      {"element of another namespace", R"(<x:workbookPr xmlns:x="urn:x" date1904="1"/>)", "", "2019-01-01", "0",
       "0.5"},
      {"extension workbookPr after the sheets keeps 1904", R"(<workbookPr date1904="1"/>)",
       R"(<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" )"
       R"(xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">)"
       R"(<x15:workbookPr chartTrackingRefBase="1"/></ext></extLst>)",
       "2023-01-02", "1904-01-01", "1904-01-01T12:00:00"},
      {"prefixed attribute", R"(<workbookPr xmlns:x="urn:x" x:date1904="1"/>)", "", "2019-01-01", "0", "0.5"},
  };
  // The number formats come from the styles part below, picked by each cell's s index into
  // cellXfs.
  const std::string body = R"(<sheetData><row r="1"><c r="A1" s="1"><v>43466</v></c><c r="B1" s="1"><v>0</v></c>)"
                           R"(<c r="C1" s="2"><v>0.5</v></c><c r="D1" s="0"><v>43466</v></c></row></sheetData>)";
  const std::string styles = R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="22"/></cellXfs>)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageParts parts = xlsx_parts({{"S", body}}, std::nullopt, styles);
    for (auto& [name, text] : parts) {
      if (name != "xl/workbook.xml") continue;
      // The 9 skips the characters of "</sheets>", so the extension text lands right after the
      // sheet list and workbookPr right before it.
      text.replace(text.find("</sheets>") + 9, 0, c.after_sheets);
      text.replace(text.find("<sheets>"), 0, c.workbook_pr);
    }
    EXPECT_EQ(texts_of(parts), std::vector<std::string>{std::string(c.serial_43466) + "|" + c.serial_0 + "|" +
                                                        c.serial_half + "|43466"});
  }
}

// Clock times and durations: a time format shows no date, an elapsed format counts hours past a day,
// in either date system.
TEST(CellText, TimesAndDurations) {
  // The style indexes map to number formats as 1 → 20, 2 → 21, 3 → 46, 4 → custom [h]:mm:ss, 5 →
  // custom h:mm:ss.00 and 6 → 22.
  const std::string styles =
      R"(<numFmts><numFmt numFmtId="164" formatCode="[h]:mm:ss"/><numFmt numFmtId="165" formatCode="h:mm:ss.00"/>)"
      R"(</numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="20"/><xf numFmtId="21"/><xf numFmtId="46"/>)"
      R"(<xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="22"/></cellXfs>)";
  // 0.57303240740740737 days × 86400 = 49510 s = 13:45:10. 1.5208333 days × 24 = 36.5 h, which
  // both elapsed formats show as 36:30:00 without wrapping at a day. 0.5000001 adds 0.00864 s,
  // which two decimals show as .01. −1 under format 46 is kept as written.
  const std::string body = R"(<sheetData><row r="1"><c r="A1" s="1"><v>0.5</v></c>)"
                           R"(<c r="B1" s="2"><v>0.57303240740740737</v></c><c r="C1" s="3"><v>1.5208333333333333</v></c>)"
                           R"(<c r="D1" s="4"><v>1.5208333333333333</v></c><c r="E1" s="5"><v>0.5000001</v></c>)"
                           R"(<c r="F1" s="6"><v>43466.5</v></c><c r="G1" s="3"><v>-1</v></c></row></sheetData>)";
  for (bool in_1904 : {false, true}) {
    SCOPED_TRACE(in_1904 ? "1904" : "1900");
    PackageParts parts = xlsx_parts({{"S", body}}, std::nullopt, styles);
    for (auto& [name, text] : parts) {
      if (name == "xl/workbook.xml" && in_1904) text.replace(text.find("<sheets>"), 0, R"(<workbookPr date1904="1"/>)");
    }
    // Times carry no date, so they read the same in both systems; only F1's date moves by the
    // 1462-day offset.
    const std::string date = in_1904 ? "2023-01-02T12:00:00" : "2019-01-01T12:00:00";
    EXPECT_EQ(texts_of(parts), std::vector<std::string>{"12:00:00|13:45:10|36:30:00|36:30:00|12:00:00.01|" + date + "|-1"});
  }
}

}  // namespace
}  // namespace quarn::xlsx
