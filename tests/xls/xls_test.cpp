/*
 * Tests XlsParser end to end on BIFF streams built in memory. The tests cover sheets and their
 * names, cell kinds, number and date text, links and comments, code pages, the error messages for
 * malformed streams, and the budgets that bound memory and structure. parse wraps a stream's bytes
 * in an XlsParser; grid and cell_at read back a section's first table, and cell_at also counts the
 * gap cells a writer shows. Some tests call parser internals directly: Globals::number, and
 * read_sheet with a WalkBudget. Two tests measure peak memory with PeakMemoryProbe around one
 * parse.
 */
#include "xls/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "detect/dispatch.h"
#include "ole/cfb_builder.h"
#include "support/peak_memory.h"
#include "support/row_cells.h"
#include "text/decimal.h"
#include "xls/biff_builder.h"

namespace quarn::xls {
namespace {

using namespace testing;

// Takes either a bare BIFF stream or a compound file's bytes, as CompoundFileAndDispatch shows.
Result<model::Document> parse(const std::string& stream) {
  return XlsParser(std::vector<std::uint8_t>(stream.begin(), stream.end())).parse();
}

// Each row's cell texts (runs joined), by row.
std::vector<std::vector<std::string>> grid(const model::Section& s) {
  std::vector<std::vector<std::string>> out;
  // A section with no content, such as an empty sheet, gives an empty grid instead of failing on
  // at(0).
  if (s.content.empty()) return out;
  for (const model::Row& row : std::get<model::Table>(s.content.at(0)).rows) {
    out.emplace_back();
    for (const model::Cell& cell : model::cells_of(row)) out.back().push_back(cell.plain_text());
  }
  return out;
}

// The cell a writer shows at (row, col), a gap's cells counted; walked without allocating, for tests
// that hold a peak.
const model::Cell& cell_at(const model::Section& s, std::size_t row, std::size_t col) {
  for (const model::Cell& cell : model::cells_of(std::get<model::Table>(s.content.at(0)).rows.at(row)))
    if (col-- == 0) return cell;
  throw std::out_of_range("no cell at that column");
}

using Grid = std::vector<std::vector<std::string>>;

TEST(Xls, SheetsAndCells) {
  const std::string globals = sst({u"Name", u"Value"});
  // The entry built with 2 (Chart) yields no section, so three remain. Hidden is kept and carries
  // index 1.
  const std::string stream = workbook8(
      {{u"Data", labelsst(0, 0, 0) + labelsst(0, 1, 1) + number(1, 0, 1) + number(1, 1, 2.5)},
       {u"Hidden", label8(0, 0, u"h"), 0, 1},
       {u"Chart", "", 2},
       {u"Empty", ""}},
      globals);
  auto doc = parse(stream);
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->format, model::DocumentFormat::Xls);
  ASSERT_EQ(doc->sections.size(), 3u);
  EXPECT_EQ(doc->sections[0].name, "Data");
  EXPECT_EQ(doc->sections[1].name, "Hidden");
  EXPECT_EQ(doc->sections[1].index, 1u);
  EXPECT_EQ(doc->sections[2].name, "Empty");
  EXPECT_EQ(grid(doc->sections[0]), (Grid{{"Name", "Value"}, {"1", "2.5"}}));
  const auto& table = std::get<model::Table>(doc->sections[0].content[0]);
  // The first row and its cells are marked as headers; later rows are not.
  EXPECT_TRUE(table.rows[0].is_header);
  EXPECT_TRUE(table.rows[0].cells[0].is_header);
  EXPECT_FALSE(table.rows[1].cells[0].is_header);
  EXPECT_TRUE(doc->sections[2].content.empty());
}

// A NUL in a sheet name or a cell is never text: it is left out, so every output of the workbook works.
TEST(Xls, NulCharactersAreLeftOut) {
  using namespace std::string_literals;
  // The sheet name, the LABEL and the shared string each hold a NUL, and each comes out without
  // it.
  auto doc = parse(workbook8({{u"Da\0ta"s, label8(0, 0, u"a\0b"s) + labelsst(0, 1, 0)}}, sst({u"s\0st"s})));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->sections.at(0).name, "Data");
  EXPECT_EQ(grid(doc->sections.at(0)), (Grid{{"ab", "sst"}}));
}

TEST(Xls, CellKinds) {
  // In an RK value, bit 1 marks a 30-bit integer in the upper bits and bit 0 a division by 100, so
  // (12345 << 2) | 3 reads 123.45. 0x3FF00000 with no flags holds the top bits of the double 1.0.
  // The MULRK record starts at column 2 of row 1 with three values, so it fills columns 2 to 4.
  const std::string cells =
      rk(0, 0, (12345u << 2) | 3) + rk(0, 1, 0x3FF00000) +
      rec(0x00BD, le16(1) + le16(2) + le16(15) + le32((7u << 2) | 2) + le16(15) + le32((8u << 2) | 2) + le16(15) +
                      le32((9u << 2) | 2) + le16(4)) +
      formula(2, 0, special(0)) + rec(0x0207, ustr(u"from string")) + formula(2, 1, special(3)) +
      formula(2, 2, special(2, 0x07)) + formula(2, 3, special(2, 0x30)) + formula(2, 4, f64(6)) +
      boolerr(3, 0, 1, 0) + boolerr(3, 1, 0x2A, 1) + rec(0x0207, ustr(u"orphan")) +
      label8(4, 0, u"first") + label8(4, 0, u"second\r\nline") + formula(4, 1, special(1, 1));
  auto doc = parse(workbook8({{u"S", cells}}));
  ASSERT_TRUE(doc) << doc.error().message();
  // The string record after the first formula fills that cell. The one after the BOOLERR has no
  // formula waiting and is dropped. The second LABEL at (4,0) replaces the first, and its CR LF
  // becomes one line break.
  EXPECT_EQ(grid(doc->sections.at(0)), (Grid{{"123.45", "1"},
                                            {"", "", "7", "8", "9"},
                                            {"from string", "", "#ERROR:#DIV/0!", "#ERROR:#ERROR", "6"},
                                            {"TRUE", "#ERROR:#N/A"},
                                            {"second\nline", "TRUE"}}));
}

TEST(Xls, DatesAndFormats) {
  // Format 164 is declared twice, and the cell using it reads as a date-time, so the later
  // declaration is the one kept.
  const std::string globals = xf(14) + xf(164) + rec(0x041E, le16(164) + ustr(u"0.00")) +
                              rec(0x041E, le16(164) + ustr(u"yyyy-mm-dd hh:mm"));
  // Serial 43831 is 2020-01-01 in the 1900 system and .5 adds noon. 2.5 and 100 have no date
  // format and stay numbers.
  const std::string cells = number(0, 0, 43831, 16) + number(0, 1, 45292.5, 17) + number(0, 2, 2.5) + number(0, 3, 100);
  auto doc = parse(workbook8({{u"S", cells}}, globals));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(grid(doc->sections.at(0)), (Grid{{"2020-01-01", "2024-01-01T12:00:00", "2.5", "100"}}));

  // With the 1904 record set, serial 0 is 1904-01-01.
  auto in_1904 = parse(workbook8({{u"S", number(0, 0, 0, 16)}}, rec(0x0022, le16(1)) + xf(14)));
  ASSERT_TRUE(in_1904) << in_1904.error().message();
  EXPECT_EQ(grid(in_1904->sections.at(0)), (Grid{{"1904-01-01"}}));

  // Clock times show no date and durations count their hours, in either date system.
  const std::string times = xf(20) + xf(46) + xf(165) + rec(0x041E, le16(165) + ustr(u"[mm]:ss"));
  // 1.25 under a clock format drops the day and shows 06:00:00. 1.5208333 days is 36.5 hours,
  // shown as 36:30:00. 0.0625 days is 90 minutes, shown as 01:30:00.
  const std::string time_cells = number(0, 0, 1.25, 16) + number(0, 1, 1.5208333333333333, 17) + number(0, 2, 0.0625, 18);
  // The empty string adds no record, which gives the 1900 system; the second adds the 1904 record.
  // The texts must be the same in both.
  for (const std::string& system : {std::string(), rec(0x0022, le16(1))}) {
    auto timed = parse(workbook8({{u"S", time_cells}}, system + times));
    ASSERT_TRUE(timed) << timed.error().message();
    EXPECT_EQ(grid(timed->sections.at(0)), (Grid{{"06:00:00", "36:30:00", "01:30:00"}}));
  }

  // In BIFF4 the built-in index 14 is a date only through a FORMAT record holding a date code.
  parser::Globals biff4;
  biff4.version = parser::BiffVersion::Biff4;
  biff4.xf_formats = {14};
  // With no FORMAT record for 14, the serial stays a plain number.
  EXPECT_EQ(biff4.number(false, 0, 43831), "43831");
  biff4.formats[14] = "d/m/yy";
  EXPECT_EQ(biff4.number(false, 0, 43831), "2020-01-01");
}

TEST(Xls, NumberTexts) {
  struct Case {
    double value;
    const char* text;
  };
  // Very large and very small magnitudes are written out in full with no exponent. Negative zero
  // keeps its sign, and non-finite values get fixed words.
  const Case cases[] = {{3, "3"}, {0.1, "0.1"}, {1e21, "1000000000000000000000"}, {1e-7, "0.0000001"},
                        {-0.0, "-0"}, {-1.5e-7, "-0.00000015"}, {1.25e22, "12500000000000000000000"},
                        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                        {std::numeric_limits<double>::infinity(), "inf"},
                        {-std::numeric_limits<double>::infinity(), "-inf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text::shortest_decimal(c.value), c.text);
  }
}

// Builds a hyperlink record over rows r1..r2 and columns c1..c2. The URL is written as UTF-16 with
// a closing zero unit, after its byte length.
std::string url_hlink(std::uint16_t r1, std::uint16_t r2, std::uint16_t c1, std::uint16_t c2, const std::u16string& url) {
  std::string body = le16(r1) + le16(r2) + le16(c1) + le16(c2) + std::string(16, '\0') + le32(2) + le32(0x03);
  body += std::string("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
  std::string units;
  for (char16_t ch : url) units += le16(ch);
  units += le16(0);
  body += le32(static_cast<std::uint32_t>(units.size())) + units;
  return rec(0x01B8, body);
}

TEST(Xls, HyperlinksAndComments) {
  const std::string comment_obj = rec(0x005D, le16(0x15) + le16(18) + le16(0x19) + le16(7) + std::string(14, '\0'));
  const std::string txo = rec(0x01B6, std::string(10, '\0') + le16(4) + std::string(6, '\0')) + rec(0x003C, u8(0) + "Note");
  // A link that carries only a location (flag 0x08) and no URL, over the "local" cell at (3,0).
  const std::string location_only =
      rec(0x01B8, le16(3) + le16(3) + le16(0) + le16(0) + std::string(16, '\0') + le32(2) + le32(0x08) + le32(2) + le16('A') + le16(0));
  const std::string cells = label8(0, 0, u"a") + label8(0, 1, u"b") + label8(1, 0, u"c") + label8(1, 1, u"d") +
                            label8(3, 0, u"local") + url_hlink(0, 1, 0, 1, u"https://example.com/") + location_only +
                            url_hlink(10, 65535, 5, 5, u"https://far/") + comment_obj + txo +
                            rec(0x001C, le16(4) + le16(2) + le16(0) + le16(7) + std::string(4, '\0'));
  auto doc = parse(workbook8({{u"S", cells}}));
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Section& s = doc->sections.at(0);
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(cell_at(s, r, c).content.at(0).runs.at(0).hyperlink, "https://example.com/");
  }
  // Sheet row 2 is empty and is not a table row, so table row 2 is sheet row 3. The location-only
  // link there gives no hyperlink.
  EXPECT_FALSE(cell_at(s, 2, 0).content.at(0).runs.at(0).hyperlink);
  const model::Paragraph& commented = cell_at(s, 3, 2).content.at(0);
  ASSERT_EQ(commented.runs.size(), 2u);
  // The commented cell is empty, so its own run is empty, and the comment follows as an italic
  // run.
  EXPECT_EQ(commented.runs[0].text, "");
  EXPECT_EQ(commented.runs[1].text, " [Comment: Note]");
  EXPECT_TRUE(commented.runs[1].style.italic);
}

TEST(Xls, CellRecordsOutOfOrder) {
  // A comment is an OBJ naming its id, a TXO with the text, and a NOTE tying the id to a cell.
  const auto comment = [](std::uint16_t row, std::uint16_t col, std::uint16_t id, const std::string& text) {
    return rec(0x005D, le16(0x15) + le16(18) + le16(0x19) + le16(id) + std::string(14, '\0')) +
           rec(0x01B6, std::string(10, '\0') + le16(static_cast<std::uint16_t>(text.size())) + std::string(6, '\0')) +
           rec(0x003C, u8(0) + text) + rec(0x001C, le16(row) + le16(col) + le16(0) + le16(id) + std::string(4, '\0'));
  };
  // Rows and columns arrive out of order; a cell written twice keeps the later record even when
  // other cells come between; comments reach empty cells before, between and after the others;
  // hyperlinks reach the cells inside their ranges, later ones winning.
  const std::string cells = label8(2, 1, u"early") + number(0, 0, 1) + label8(2, 0, u"x") + comment(3, 5, 1, "C") +
                            number(0, 0, 2) + label8(0, 2, u"r0c2") + label8(2, 1, u"late") + label8(1, 3, u"d") +
                            comment(0, 1, 2, "A") + comment(1, 0, 3, "B") + url_hlink(0, 2, 1, 2, u"https://a/") +
                            url_hlink(2, 2, 1, 1, u"https://b/") + url_hlink(0, 0, 1, 1, u"https://c/");
  auto doc = parse(workbook8({{u"S", cells}}));
  ASSERT_TRUE(doc) << doc.error().message();
  const model::Section& s = doc->sections.at(0);
  // The later NUMBER at (0,0) wins over the earlier one. Row 3 is padded with empty cells out to
  // comment C in column 5.
  EXPECT_EQ(grid(s), (Grid{{"2", " [Comment: A]", "r0c2"},
                           {" [Comment: B]", "", "", "d"},
                           {"x", "late"},
                           {"", "", "", "", "", " [Comment: C]"}}));
  struct Link {
    std::size_t row, col;
    std::optional<std::string> target;
  };
  // (0,1) lies in ranges a and c and takes c, the later one. (2,1) lies in a and b and takes b.
  // (1,3) and the column-0 cells lie outside every range.
  const Link links[] = {{0, 0, std::nullopt}, {0, 1, "https://c/"}, {0, 2, "https://a/"}, {1, 0, std::nullopt},
                        {1, 3, std::nullopt}, {2, 0, std::nullopt}, {2, 1, "https://b/"}};
  for (const Link& link : links) {
    SCOPED_TRACE(::testing::Message() << link.row << "," << link.col);
    EXPECT_EQ(cell_at(s, link.row, link.col).content.at(0).runs.at(0).hyperlink, link.target);
  }
}

TEST(Xls, Biff5NotesAndCodePages) {
  // A bare BIFF5 worksheet: a note continued by a NOTE with row 0xFFFF.
  const std::string sheet = bof5(0x10) + rec(0x0204, head(0, 0) + le16(2) + "hi") +
                            rec(0x001C, le16(0) + le16(0) + le16(9) + "split ") +
                            rec(0x001C, le16(0xFFFF) + le16(0) + le16(4) + "note") + eof();
  // The first NOTE declares 9 characters but holds 6, and the NOTE with row 0xFFFF supplies the
  // rest.
  auto doc = parse(sheet);
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->sections.size(), 1u);
  EXPECT_FALSE(doc->sections[0].name);
  EXPECT_EQ(doc->metadata, model::Metadata{});
  EXPECT_EQ(grid(doc->sections[0]), (Grid{{"hi [Comment: split note]"}}));

  // Sheet names in BIFF5 follow the code page the FONT records suggest.
  const auto font = [](std::uint8_t charset) { return rec(0x0031, std::string(12, '\0') + u8(charset) + std::string(3, '\0')); };
  // The throwaway name record is the same size as the real one. It is used only to work out the
  // offset of the sheet's BOF, just after the globals' EOF.
  const auto biff5_book = [](const std::string& globals) {
    const std::string name = rec(0x0085, le32(0) + u8(0) + u8(0) + u8(1) + "\xC6");
    const std::size_t size = bof5(5).size() + globals.size() + name.size() + eof().size();
    return bof5(5) + globals + rec(0x0085, le32(static_cast<std::uint32_t>(size)) + u8(0) + u8(0) + u8(1) + "\xC6") + eof() +
           bof5(0x10) + eof();
  };
  // Two charset-204 fonts outnumber one charset-0 font. The single name byte 0xC6 then decodes
  // under that charset.
  auto cyrillic = parse(biff5_book(font(204) + font(204) + font(0)));
  ASSERT_TRUE(cyrillic) << cyrillic.error().message();
  EXPECT_EQ(cyrillic->sections.at(0).name, "\xD0\x96");
  // One font each of 161 and 204 gives the 161 reading of the same byte.
  auto greek = parse(biff5_book(font(161) + font(204)));
  ASSERT_TRUE(greek);
  EXPECT_EQ(greek->sections.at(0).name, "\xCE\x96");
  // A code page record takes precedence over the charset the fonts suggest.
  auto declared = parse(biff5_book(font(161) + rec(0x0042, le16(1251))));
  ASSERT_TRUE(declared);
  EXPECT_EQ(declared->sections.at(0).name, "\xD0\x96");
}

TEST(Xls, Biff4Workspace) {
  // The workspace names its sheet in code page 1251; the sheet has its own FORMAT and XF records and
  // inherits the code page.
  const auto bof4 = [](std::uint16_t substream) { return rec(0x0409, le16(0) + le16(substream) + le16(0)); };
  // The sheet's own FORMAT 0 holds a date code and its XF uses it, so 43831 shows as a date. The
  // label byte decodes through the workspace's code page.
  const std::string sheet = bof4(0x10) + rec(0x041E, le16(0) + u8(10) + "yyyy-mm-dd") + rec(0x0443, u8(0) + u8(0) + std::string(10, '\0')) +
                            rec(0x0203, le16(0) + le16(0) + le16(0) + f64(43831)) +
                            rec(0x0204, le16(0) + le16(1) + le16(0) + le16(1) + "\xC6") + eof();
  // The second entry is followed by a chart substream (0x20), which adds no section. The last two
  // EOFs close the chart and the workspace.
  const std::string book = bof4(0x0100) + rec(0x0042, le16(1251)) + rec(0x008F, le32(0) + u8(1) + "\xC6") + sheet +
                           rec(0x008F, le32(0) + u8(1) + "C") + bof4(0x20) + eof() + eof();
  auto doc = parse(book);
  ASSERT_TRUE(doc) << doc.error().message();
  ASSERT_EQ(doc->sections.size(), 1u);
  EXPECT_EQ(doc->sections[0].name, "\xD0\x96");
  EXPECT_EQ(grid(doc->sections[0]), (Grid{{"2020-01-01", "\xD0\x96"}}));
}

TEST(Xls, StreamKinds) {
  // A stream that is only a chart parses to a document with no sections.
  auto chart = parse(bof8(0x20) + eof());
  ASSERT_TRUE(chart) << chart.error().message();
  EXPECT_TRUE(chart->sections.empty());

  struct Case {
    const char* name;
    std::string stream;
    Error::Kind kind;
    const char* message;
  };
  const std::string sheet = labelsst(0, 0, 1);
  std::string far_sheet = workbook8({{u"S", ""}});
  // Overwrites the first sheet entry's offset, four bytes past its record type, with 100000, which
  // lies beyond the stream.
  far_sheet.replace(far_sheet.find(le16(0x0085)) + 4, 4, le32(100000));
  const Case cases[] = {
      {"BIFF version 0x0400", rec(0x0809, le16(0x0400) + le16(5)) + eof(), Error::Kind::UnsupportedFormat,
       "Unsupported format: Excel workbook in BIFF version 0x0400 (.xls)"},
      {"substream 0x0006", bof8(6) + eof(), Error::Kind::UnsupportedFormat,
       "Unsupported format: Excel file whose stream is a substream of type 0x0006, not a workbook or worksheet"},
      {"no BOF", rec(0x0203, "x") + eof(), Error::Kind::InvalidData,
       "Invalid data: Excel workbook: the stream does not begin with a BOF record"},
      {"empty stream", "", Error::Kind::InvalidData, "Invalid data: Excel workbook: the stream does not begin with a BOF record"},
      {"encrypted", workbook8({{u"S", ""}}, rec(0x002F, le16(0) + std::string(52, '\0'))), Error::Kind::Encrypted,
       "Document is encrypted"},
      {"shared string out of range", workbook8({{u"S", sheet}}, testing::sst({u"only"})), Error::Kind::InvalidData,
       "Invalid data: Excel workbook: shared string index out of range: 1"},
      {"SST short of strings, cell past them", workbook8({{u"S", sheet}}, rec(0x00FC, le32(3) + le32(3) + ustr(u"one"))),
       Error::Kind::InvalidData, "Invalid data: Excel workbook: shared string index out of range: 1"},
      {"SST string cut short", workbook8({{u"S", ""}}, rec(0x00FC, le32(3) + le32(3) + ustr(u"one") + le16(5) + u8(0) + "ab")),
       Error::Kind::InvalidData, "Invalid data: Excel workbook: a string is truncated"},
      {"sheet offset past the end", far_sheet, Error::Kind::InvalidData,
       "Invalid data: Excel workbook: no worksheet begins at offset 100000"},
      {"truncated cell", workbook8({{u"S", rec(0x0203, head(0, 0) + "1234")}}), Error::Kind::InvalidData,
       "Invalid data: Excel workbook: a record is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(c.stream);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), c.kind);
    if (c.message) {
      EXPECT_EQ(doc.error().message(), c.message);
    }
  }
}

// A BIFF8 workbook whose globals hold `entries` sheet entries (one-letter names), each naming the
// offset of the BOF record `target(i)` of `sheet_records` (which begin right after the globals);
// `boundary` lists the offsets within `sheet_records` of every BOF that may be named.
std::string book_naming(const std::string& sheet_records, const std::vector<std::size_t>& boundary,
                        std::size_t entries, const std::function<std::size_t(std::size_t)>& target) {
  std::string xfs;
  // Sixteen XF records with format 0 go before the entries.
  for (int i = 0; i < 16; ++i) xfs += xf(0);
  // The entry body is 9 bytes: a 4-byte offset, two flag bytes, a length byte, an option byte and
  // a one-letter name.
  const std::string entry_head = le16(0x0085) + le16(4 + 1 + 1 + 3);
  // Every entry record is 13 bytes, so the globals' size is known before writing, and each offset
  // can point past the globals' EOF.
  const std::size_t globals_size = bof8(5).size() + xfs.size() + entries * (entry_head.size() + 9) + eof().size();
  std::string book = bof8(5) + xfs;
  for (std::size_t i = 0; i < entries; ++i) {
    const auto at = static_cast<std::uint32_t>(globals_size + boundary.at(target(i)));
    book += entry_head + le32(at) + u8(0) + u8(0) + u8(1) + u8(0) + u8(static_cast<std::uint8_t>('A' + i % 26));
  }
  return book + eof() + sheet_records;
}

TEST(Xls, SheetsNamedMoreThanOnceAndWalkBudget) {
  std::string cells;
  // 2000 rows, one NUMBER each in column 0.
  for (std::uint16_t r = 0; r < 2000; ++r) cells += number(r, 0, r);
  const std::string one_sheet = bof8(0x10) + cells + eof();
  // Nested substreams: every BOF a sheet entry may name, each running to the end of the cells.
  std::string nested;
  std::vector<std::size_t> nested_bofs;
  for (int i = 0; i < 3000; ++i) {
    nested_bofs.push_back(nested.size());
    nested += bof8(0x10);
  }
  nested += cells;
  for (int i = 0; i < 3000; ++i) nested += eof();
  // A BIFF4 workspace whose one sheet holds many small records besides its cell.
  const auto bof4 = [](std::uint16_t substream) { return rec(0x0409, le16(0) + le16(substream) + le16(0)); };
  std::string small_records;
  // Twenty thousand four-byte records come ahead of the sheet's one cell.
  for (int i = 0; i < 20000; ++i) small_records += rec(0x000D, le16(1));
  const std::string workspace = bof4(0x0100) + rec(0x008F, le32(0) + u8(1) + "W") + bof4(0x10) + small_records +
                                rec(0x0203, le16(0) + le16(0) + le16(0) + f64(7)) + eof() + eof();

  struct Case {
    const char* name;
    std::string stream;
    std::size_t sections;
    std::vector<std::size_t> rows;  // rows of the sections given, in order
    const char* error;              // nullptr when the workbook reads
  };
  // Only the first entry naming a sheet gets its rows; later entries naming it get empty sections,
  // even with 5000 of them. Entries that name nested BOFs are refused as overlapping. The many
  // small records do not exhaust the walk.
  const Case cases[] = {
      {"six entries naming one sheet", book_naming(one_sheet, {0}, 6, [](std::size_t) { return 0; }), 6,
       {2000, 0, 0, 0, 0, 0}, nullptr},
      {"five thousand entries naming one sheet", book_naming(one_sheet, {0}, 5000, [](std::size_t) { return 0; }),
       5000, {2000, 0, 0}, nullptr},
      {"entries naming nested substreams", book_naming(nested, nested_bofs, 3000, [](std::size_t i) { return i; }), 0,
       {}, "Invalid data: Excel workbook: the sheets overlap one another"},
      {"workspace sheet of many small records", workspace, 1, {1}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(c.stream);
    if (c.error) {
      EXPECT_FALSE(doc);
      if (!doc) {
        EXPECT_EQ(doc.error().message(), c.error);
      }
      continue;
    }
    if (!doc) {
      ADD_FAILURE() << doc.error().message();
      continue;
    }
    EXPECT_EQ(doc->sections.size(), c.sections);
    // Only the sections listed in rows are checked.
    for (std::size_t i = 0; i < c.rows.size() && i < doc->sections.size(); ++i) {
      EXPECT_EQ(grid(doc->sections[i]).size(), c.rows[i]) << "section " << i;
      EXPECT_TRUE(doc->sections[i].name.has_value());
    }
  }
}

TEST(Xls, SharedStringTableShortOfItsCount) {
  struct Case {
    const char* name;
    std::string sst;
    std::string cells;
    Grid grid;
  };
  // A declared count above the strings present is not an error. The table keeps the strings that
  // are there, and cells within it read normally.
  const Case cases[] = {
      {"declared count above the strings present", rec(0x00FC, le32(7668) + le32(7668) + ustr(u"one") + ustr(u"two")),
       labelsst(0, 0, 1) + labelsst(0, 1, 0), {{"two", "one"}}},
      {"strings continued, count too large",
       rec(0x00FC, le32(9) + le32(9) + ustr(u"a")) + rec(0x003C, ustr(u"bc")), labelsst(0, 0, 1), {{"bc"}}},
      {"no string at all", rec(0x00FC, le32(4) + le32(4)), number(0, 0, 1), {{"1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(workbook8({{u"S", c.cells}}, c.sst));
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(grid(doc->sections.at(0)), c.grid);
  }
}

// Many LABELSST records (14 bytes each) naming one long shared string: the cells hold that string
// once, its breaks normalised once, across sheets, so a small file cannot make a copy per cell.
// Cells with a link or a comment, and short strings, read as before.
// One link record over many cells of one long shared string asks for a copy per cell; past a bound
// tied to the sheet's size the sheet is refused rather than copied gigabytes of times.
TEST(Xls, LinkedCopiesOfALongSharedStringAreBounded) {
  constexpr std::uint16_t kRows = 4096, kCols = 16;  // 65,536 linked cells of 30,000 characters: 2 GB as copies
  // 400 MiB ceiling on peak memory growth during the parse.
  constexpr std::size_t kMaxGrowth = std::size_t{400} << 20;
  std::string cells;
  for (std::uint16_t r = 0; r < kRows; ++r) {
    for (std::uint16_t c = 0; c < kCols; ++c) cells += labelsst(r, c, 0);
  }
  cells += url_hlink(0, kRows - 1, 0, kCols - 1, u"https://example.com/");
  const std::string stream = workbook8({{u"Bomb", cells}}, sst({std::u16string(30000, u'y')}));
  // Frees the cell records before the probe starts, so only the stream itself remains.
  cells = std::string();

  test_support::PeakMemoryProbe probe;
  {
    auto doc = parse(stream);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind(), Error::Kind::InvalidData);
    EXPECT_EQ(doc.error().message(),
              "Invalid data: Excel workbook: sheet \"Bomb\" repeats more text in linked and commented cells than its size allows");
  }
  // Checked only when the probe reports a growth.
  if (auto growth = probe.growth()) { EXPECT_LT(*growth, kMaxGrowth); }
}

TEST(Xls, CellsOfOneLongSharedStringHoldItOnce) {
  constexpr std::uint16_t kRows = 400, kCols = 100;  // 40,000 cells of 8,000 characters: 640 MB as copies
  constexpr std::size_t kMaxGrowth = std::size_t{48} << 20;
  std::u16string long_text(8000, u'x');
  // The CR LF at 100 becomes one LF, which shortens the text by one. The lone CR at 200 therefore
  // lands at 199 and also becomes an LF.
  long_text.replace(100, 2, u"\r\n");
  long_text[200] = u'\r';
  std::string expected(8000, 'x');
  expected.replace(100, 2, "\n");
  expected[199] = '\n';
  std::string cells;
  for (std::uint16_t r = 0; r < kRows; ++r) {
    for (std::uint16_t c = 0; c < kCols; ++c) cells += labelsst(r, c, 0);
  }
  const std::string comment = rec(0x005D, le16(0x15) + le16(18) + le16(0x19) + le16(7) + std::string(14, '\0')) +
                              rec(0x01B6, std::string(10, '\0') + le16(4) + std::string(6, '\0')) + rec(0x003C, u8(0) + "Note") +
                              rec(0x001C, le16(2) + le16(0) + le16(0) + le16(7) + std::string(4, '\0'));
  // Adds a short-string cell in column kCols, plus a link on (1,0) and a comment on (2,0); those
  // two cells need their own text.
  cells += labelsst(0, kCols, 1) + url_hlink(1, 1, 0, 0, u"https://example.com/") + comment;
  const std::string stream =
      workbook8({{u"Many", cells}, {u"Again", labelsst(0, 0, 0) + labelsst(0, 1, 1)}}, sst({long_text, u"a\r\nb"}));
  cells = std::string();

  test_support::PeakMemoryProbe probe;
  {
    auto doc = parse(stream);
    ASSERT_TRUE(doc) << doc.error().message();
    ASSERT_EQ(doc->sections.size(), 2u);
    const model::Section& many = doc->sections[0];
    // Every plain cell of the long string must share this one buffer, which is compared by
    // address.
    const char* buffer = cell_at(many, 0, 0).content.text().data();
    std::size_t wrong = 0;
    for (std::size_t r = 0; r < kRows; ++r) {
      for (std::size_t c = 0; c < kCols; ++c) {
        if ((r == 1 || r == 2) && c == 0) continue;  // the linked and the commented cell
        const model::CellContent& content = cell_at(many, r, c).content;
        if (!content.holds_text() || content.text().data() != buffer || content.text() != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(cell_at(many, 0, kCols).content.text(), "a\nb");
    const model::Paragraph& linked = cell_at(many, 1, 0).content.at(0);
    ASSERT_EQ(linked.runs.size(), 1u);
    EXPECT_TRUE(linked.runs[0].text == expected);
    EXPECT_EQ(linked.runs[0].hyperlink, "https://example.com/");
    const model::Paragraph& commented = cell_at(many, 2, 0).content.at(0);
    ASSERT_EQ(commented.runs.size(), 2u);
    EXPECT_TRUE(commented.runs[0].text == expected);
    EXPECT_EQ(commented.runs[1].text, " [Comment: Note]");
    const model::Section& again = doc->sections[1];
    // The second sheet's cell shares the same buffer, so the sharing spans sheets.
    EXPECT_EQ(cell_at(again, 0, 0).content.text().data(), buffer);
    EXPECT_EQ(cell_at(again, 0, 1).content.text(), "a\nb");
  }
  if (auto growth = probe.growth()) { EXPECT_LT(*growth, kMaxGrowth); }
}

// A sheet spends the workbook's structure budget on its rows and stored cells, and on the merged
// ranges, links, comments and linked cells' paragraphs it keeps; one left short of that by a byte
// fails with the budget's error, one left just that reads.
TEST(Xls, SheetsSpendTheStructureBudget) {
  const std::string cells = number(0, 0, 1) + number(0, 40, 2) + number(1, 3, 3);  // two rows, three cells
  // Two rows each cost a Row and an optional index, and three stored cells each cost a Cell.
  const std::size_t rows_and_cells =
      2 * (sizeof(model::Row) + sizeof(std::optional<std::uint32_t>)) + 3 * sizeof(model::Cell);
  // A merged-cells record listing two ranges.
  const std::string merged = rec(0x00E5, le16(2) + le16(0) + le16(0) + le16(0) + le16(1) + le16(1) + le16(1) +
                                           le16(3) + le16(4));
  const std::string note = rec(0x005D, le16(0x15) + le16(18) + le16(0x19) + le16(7) + std::string(14, '\0')) +
                           rec(0x01B6, std::string(10, '\0') + le16(4) + std::string(6, '\0')) +
                           rec(0x003C, u8(0) + "Note") + rec(0x001C, le16(1) + le16(3) + le16(0) + le16(7) + std::string(4, '\0'));
  struct Case {
    const char* name;
    std::string records;
    std::size_t at_least;  // of the budget spent
  };
  const Case cases[] = {
      {"rows and cells", cells, rows_and_cells},
      {"merged ranges", cells + merged, rows_and_cells + 2 * sizeof(sheet::MergeRange)},
      {"a link", cells + url_hlink(0, 0, 0, 40, u"https://example.com/"),
       rows_and_cells + 2 * (sizeof(model::Paragraph) + sizeof(model::TextRun))},
      {"a comment", cells + note, rows_and_cells + sizeof(model::Paragraph) + 2 * sizeof(model::TextRun)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = bof8(0x10) + c.records + eof();
    const parser::Bytes bytes(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
    const parser::Globals globals;
    const auto read_with = [&](std::optional<std::size_t> left) {
      parser::WalkBudget budget{1 << 20, {}, model::StructureBudget(0)};
      if (left) {
        // Spends all but left in advance, so exactly left remains for the sheet.
        EXPECT_TRUE(budget.structure.spend(budget.structure.limit() - *left));
      }
      auto table = parser::read_sheet(bytes, 0, globals, &budget);
      // most_spent gives the peak spending, which is the amount the next two reads are measured
      // against.
      return std::make_pair(std::move(table), budget.structure.most_spent());
    };
    const auto [table, spent] = read_with(std::nullopt);
    ASSERT_TRUE(table) << table.error().message();
    EXPECT_GE(spent, c.at_least);
    // One byte short of the measured amount must fail, and exactly that amount must give the same
    // table.
    const auto short_by_one = read_with(spent - 1).first;
    ASSERT_FALSE(short_by_one);
    EXPECT_EQ(short_by_one.error().kind(), Error::Kind::InvalidData);
    EXPECT_NE(short_by_one.error().message().find("pass the limit"), std::string::npos) << short_by_one.error().message();
    const auto just = read_with(spent).first;
    ASSERT_TRUE(just) << just.error().message();
    EXPECT_TRUE(*just == *table);
  }
}

// The grid builder's fill budget: a long sparse sheet keeps every value in its column; sheets whose
// cells lie too far apart for their size fail, naming the sheet, and the budget is the workbook's.
TEST(Xls, SparseSheetsKeepEveryValueInItsColumn) {
  // Each row gets a value at col, plus a value in column 0 when first_column is set.
  const auto rows_at = [](std::uint16_t rows, std::uint16_t col, bool first_column) {
    std::string records;
    for (std::uint16_t r = 0; r < rows; ++r) {
      if (first_column) records += number(r, 0, r);
      records += number(r, col, -r);
    }
    return records;
  };
  const std::string refused = " leaves more empty cells between its values than its size allows";
  struct Case {
    const char* name;
    std::vector<SheetSpec> sheets;
    std::string error;  // empty: every value stands in its column
  };
  const std::vector<Case> cases = {
      {"values in A and CV over 12,000 rows", {{u"Long", rows_at(12000, 99, true)}}, ""},
      {"values in the last column", {{u"Bomb", rows_at(200, 16383, false)}},
       "Invalid data: Excel workbook: sheet \"Bomb\"" + refused},
      {"two sheets that each fit the budget alone", {{u"First", rows_at(40, 16383, false)}, {u"Second", rows_at(40, 16383, false)}},
       "Invalid data: Excel workbook: sheet \"Second\"" + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = parse(workbook8(c.sheets));
    if (!c.error.empty()) {
      ASSERT_FALSE(doc);
      EXPECT_EQ(doc.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(doc) << doc.error().message();
    const auto& table = std::get<model::Table>(doc->sections.at(0).content.at(0));
    ASSERT_EQ(table.rows.size(), 12000u);
    std::size_t misplaced = 0;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const std::vector<const model::Cell*> cells = test_support::shown_cells(table.rows[r]);
      if (cells.size() != 100 || cells[0]->plain_text() != std::to_string(r) ||
          cells[99]->plain_text() != (r == 0 ? "0" : "-" + std::to_string(r)))
        ++misplaced;
    }
    EXPECT_EQ(misplaced, 0u);
  }
}

TEST(Xls, CompoundFileAndDispatch) {
  const std::string stream = workbook8({{u"Only", label8(0, 0, u"x")}});
  const std::string file = ole::testing::build_cfb({{"Workbook", stream}}).bytes;
  // The dispatcher recognises the compound file and routes it to the XLS parser.
  auto doc = detect::parse_bytes(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->document.format, model::DocumentFormat::Xls);
  EXPECT_EQ(grid(doc->document.sections.at(0)), (Grid{{"x"}}));

  // A stream named Book is accepted as well; a stream with any other name gives the missing-stream
  // error.
  auto book = parse(ole::testing::build_cfb({{"Book", stream}}).bytes);
  ASSERT_TRUE(book) << book.error().message();
  auto none = parse(ole::testing::build_cfb({{"Other", stream}}).bytes);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "Invalid data: Excel workbook: the Workbook stream is missing");

  // The sample file is read from the directory named by QUARN_TEST_DATA, which must be set.
  const char* dir = std::getenv("QUARN_TEST_DATA");
  ASSERT_NE(dir, nullptr);
  std::ifstream in(std::string(dir) + "/ole/sample.xls", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto sample = XlsParser(std::move(bytes)).parse();
  ASSERT_TRUE(sample) << sample.error().message();
  ASSERT_FALSE(sample->sections.empty());
}

}  // namespace
}  // namespace quarn::xls
