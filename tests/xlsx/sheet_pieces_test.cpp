// Sheet parts read in pieces, down to one byte at a time through a one-byte window, give the document
// (or the error) that reading them whole gives: real files, and built sheets with every feature and
// fault the passes over a sheet part see, with and without a link relationship (without one, merged
// ranges are applied to cells already read).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/read_in_pieces.h"
#include "support/sample_xlsx.h"
#include "xlsx/parser.h"

namespace quarn::xlsx {
namespace {

using test_support::PackageParts;
using test_support::SampleRel;
using test_support::XlsxSheet;

// Every sheet part read in pieces: of one byte through a window of one (so every event is cut at
// every place the window can end), of a few bytes, and as the archive delivers them.
const container::PartStreaming kPieces[] = {{0, 1, 1}, {0, 3, 2}, {0, 0, decode::XmlReader::kWindowBytes}};

void expect_read_alike(const std::vector<std::uint8_t>& zip) {
  test_support::expect_read_alike<XlsxParser>(zip, kPieces);
}

TEST(SheetPieces, RealFilesReadAlike) { test_support::expect_real_files_read_alike<XlsxParser>(".xlsx", kPieces); }

TEST(SheetPieces, BuiltSheetsReadAlike) {
  const std::string kSheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string cells =
      "<dimension ref=\"A1:C3\"/><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>x &amp; y</t><rPh><t>ph</t></rPh></is>"
      "</c></row><row r=\"3\"><c r=\"C3\" t=\"str\"><v>a\r\nb</v></c><c r=\"D3\" s=\"1\"><v>45000</v></c></row>"
      "</sheetData>";
  const std::string extras =
      "<mergeCells><mergeCell ref=\"A1:C1\"/></mergeCells><hyperlinks><hyperlink ref=\"a2\" r:id=\"rId1\"/>"
      "</hyperlinks><picture r:id=\"rId3\"/>";
  const std::vector<SampleRel> rels = {{"rId1", "hyperlink", "https://example.com/", true},
                                       {"rId2", "comments", "../comments1.xml"},
                                       {"rId3", "image", "../media/image1.png"}};
  const PackageParts comments = {
      {"xl/comments1.xml", test_support::sheet_part("comments", "<authors><author>a</author></authors><commentList>"
                                                                "<comment ref=\"C3\" authorId=\"0\"><text><r><t>Note</t>"
                                                                "</r></text></comment></commentList>")},
      {"xl/media/image1.png", "not a picture"}};
  // A sheet written with its own prefix: its links are only looked for when "<hyperlinks" is written.
  auto prefixed = [&](const std::string& before) {
    return "<x:worksheet xmlns:x=\"" + kSheetNs + "\" xmlns:q=\"" + kRelNs + "\">" + before +
           "<x:sheetData><x:row><x:c x:r=\"A1\"><x:v>1</x:v></x:c><x:c><x:v>2</x:v></x:c></x:row></x:sheetData>"
           "<x:mergeCells><x:mergeCell ref=\"A1:B1\"/></x:mergeCells><x:hyperlinks><x:hyperlink ref=\"A1\" "
           "q:id=\"rId1\"/></x:hyperlinks></x:worksheet>";
  };
  // Cells out of order, without a position, across gaps and under ranges that follow them (or come
  // first), in a sheet without a link relationship: read in pieces, the cells are read once and the
  // ranges applied at the end.
  const std::string scattered =
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>11</v></c><c r=\"C1\"><v>13</v></c><c r=\"E1\"><v>15</v></c></row>"
      "<row><c r=\"B2\"><v>22</v></c><c><v>23</v></c><c r=\"A2\"><v>21</v></c></row>"
      "<row r=\"3\"><c r=\"D3\"><v>34</v></c><c r=\"B3\"><v>32</v></c><c r=\"G3\"><v>37</v></c></row>"
      "<row r=\"4\"><c><v>41</v></c><c r=\"C4\"><v>43</v></c><c r=\"XFE4\"><v>far</v></c><c r=\"F4\"/></row>"
      "</sheetData>";
  const std::string ranges =
      "<mergeCells><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"E4:C3\"/><mergeCell ref=\"A1:A3\"/>"
      "<mergeCell ref=\"D1\"/><mergeCell ref=\"F1:G1\"/></mergeCells>";
  // Gaps that hold the origin of a range, or end the row because the last cell lies under one.
  const std::string gapped =
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"H1\"><v>8</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"F2\"><v>6</v></c></row>"
      "<row r=\"3\"><c r=\"B3\"><v>2</v></c><c r=\"J3\"><v>10</v></c></row></sheetData>"
      "<mergeCells><mergeCell ref=\"C1:D1\"/><mergeCell ref=\"E1:F2\"/><mergeCell ref=\"I2:J3\"/></mergeCells>";
  std::string wide;  // more filler cells than the budget allows
  for (int r = 1; r <= 70; ++r) wide += "<row><c r=\"A" + std::to_string(r) + "\"/><c r=\"XFC" + std::to_string(r) + "\"/></row>";

  struct Case {
    const char* name;
    std::string body;                       // inside the worksheet element
    std::optional<std::string> sheet_text;  // the whole part instead
    std::function<void(test_support::ZipEntry&)> damage = {};
    std::optional<std::string> sheet_rels = {};  // the sheet's relationship part instead
    bool link_relationship = true;
  };
  const Case cases[] = {
      {"merges, links, comments, background", cells + extras, {}},
      {"prefixed names", "", prefixed("")},
      {"prefixed names with the word for links", "", prefixed("<!-- <hyperlinks -->")},
      {"byte order mark", "", "\xEF\xBB\xBF" + test_support::sheet_part("worksheet", cells + extras)},
      {"utf-16", "", test_support::utf16le_with_mark(test_support::sheet_part("worksheet", cells + extras))},
      {"invalid utf-8 far on", cells + extras + "<extLst>\xE9</extLst>", {}},
      {"invalid utf-8 after a mark", "", "\xEF\xBB\xBF" + test_support::sheet_part("worksheet", cells + "\xF0\x9F")},
      {"mismatched end tag", cells + "<mergeCells><mergeCell ref=\"A1:B1\"/></row>", {}},
      {"cut off", "", test_support::sheet_part("worksheet", cells).substr(0, 300)},
      {"shared string out of range", "<sheetData><row><c t=\"s\"><v>7</v></c></row></sheetData>", {}},
      {"fill budget spent", "<sheetData>" + wide + "</sheetData>", {}},
      {"fill budget spent, merged", "<sheetData>" + wide + "</sheetData><mergeCells><mergeCell ref=\"B1:XFB70\"/></mergeCells>", {}},
      {"deflated", cells + extras, {}, [](test_support::ZipEntry& e) { e.deflate = true; }},
      {"checksum", cells + extras, {}, [](test_support::ZipEntry& e) { e.corrupt_crc = true; }},
      {"deflated, checksum and bad bytes", cells + "\xE9" + extras, {}, [](test_support::ZipEntry& e) {
         e.deflate = true;
         e.corrupt_crc = true;
       }},
      {"checksum and broken relationships", cells + extras, {}, [](test_support::ZipEntry& e) { e.corrupt_crc = true; },
       "<Relationships"},
      {"declared too short", cells, {}, [](test_support::ZipEntry& e) { e.declared_size = 100; }},
      {"no links: merges after the cells", scattered + ranges, {}, {}, {}, false},
      {"no links: merges before the cells", ranges + scattered, {}, {}, {}, false},
      {"no links: gaps holding origins, or ending under a range", gapped, {}, {}, {}, false},
      {"no links: merges, comments, background", cells + extras, {}, {}, {}, false},
      {"no links: prefixed names", "", prefixed(""), {}, {}, false},
      {"no links: fill budget spent, merged", "<sheetData>" + wide + "</sheetData>" + ranges, {}, {}, {}, false},
      {"no links: mismatched end tag", scattered + "<mergeCells><mergeCell ref=\"A1:B1\"/></row>", {}, {}, {}, false},
      {"no links: shared string out of range",
       "<sheetData><row><c t=\"s\"><v>7</v></c></row></sheetData>" + ranges, {}, {}, {}, false},
      {"no links: checksum", scattered + ranges, {}, [](test_support::ZipEntry& e) { e.corrupt_crc = true; }, {},
       false},
      {"no links: checksum and broken relationships", scattered + ranges, {},
       [](test_support::ZipEntry& e) { e.corrupt_crc = true; }, "<Relationships", false},
      {"no links: deflated, bad bytes after the ranges", scattered + ranges + "<extLst>\xE9</extLst>", {},
       [](test_support::ZipEntry& e) { e.deflate = true; }, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SampleRel> sheet_rels = rels;
    if (!c.link_relationship) sheet_rels.erase(sheet_rels.begin());
    PackageParts parts = test_support::xlsx_parts({XlsxSheet{"S", c.body, sheet_rels}}, "<si><t>Head</t></si>",
                                                  test_support::kDateStyles, comments);
    test_support::ZipBuilder zip;
    for (auto& [name, text] : parts) {
      if (name == "xl/worksheets/sheet1.xml" && c.sheet_text) text = *c.sheet_text;
      if (name == "xl/worksheets/_rels/sheet1.xml.rels" && c.sheet_rels) text = *c.sheet_rels;
      zip.add(name, text);
      if (name == "xl/worksheets/sheet1.xml" && c.damage) c.damage(zip.last());
    }
    expect_read_alike(zip.build());
  }
}

// The shared string part read in pieces gives the table (or the failure) that reading it whole gives,
// with its faults wherever they stand: an XML fault ahead of damage further on fails with the damage,
// as the whole read meets the damage first.
TEST(SheetPieces, SharedStringsReadAlike) {
  const std::string items =
      "<si><r><t>Hel</t></r><r><rPr><b/></rPr><t>lo</t></r></si><si><t>base</t><rPh sb=\"0\" eb=\"1\"><t>ruby</t>"
      "</rPh><phoneticPr fontId=\"1\"/></si><si><t>a_x000D_b &amp; x&#13;&#10;y_x005F_x0041_</t></si><si/>"
      "<si><t xml:space=\"preserve\"> a long text that no cell holds in place </t></si>";
  const std::string sheet =
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
      "t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c></row><row r=\"2\"><c "
      "r=\"A2\" t=\"s\"><v>4</v></c><c r=\"B2\" t=\"s\"><v>2</v></c></row></sheetData>";
  auto part = [](const std::string& inner) { return test_support::sheet_part("sst", inner); };
  auto with_count = [&](const std::string& count) {
    std::string text = part(items);
    return text.replace(text.find("<sst ") + 5, 0, count + " ");
  };
  std::string many;  // past the offsets kept for every few texts
  for (int i = 0; i < 100; ++i) many += "<si><t>" + std::string(static_cast<std::size_t>(i * 3), 'x') + "</t></si>";

  struct Case {
    const char* name;
    std::string text;  // the whole shared string part
    std::function<void(test_support::ZipEntry&)> damage = {};
  };
  const Case cases[] = {
      {"rich text, phonetic runs, escapes and references", part(items)},
      {"declared count", with_count("uniqueCount=\"5\" count=\"7\"")},
      {"lying count", with_count("uniqueCount=\"4000000000\"")},
      {"many texts", part(many + items)},
      {"byte order mark", "\xEF\xBB\xBF" + part(items)},
      {"utf-16", test_support::utf16le_with_mark(part(items))},
      {"deflated", part(items), [](test_support::ZipEntry& e) { e.deflate = true; }},
      {"mismatched end tag", part(items + "<si><t>x</si>")},
      {"cut off", part(items).substr(0, 120)},
      {"invalid utf-8 far on", part(items + "<si><t>\xE9</t></si>")},
      {"mismatched end tag, invalid utf-8 further on", part("<si><t>x</si>" + items + "<si><t>\xE9</t></si>")},
      {"mismatched end tag and checksum", part("<si><t>x</si>" + items),
       [](test_support::ZipEntry& e) { e.corrupt_crc = true; }},
      {"deflated, checksum", part(items), [](test_support::ZipEntry& e) {
         e.deflate = true;
         e.corrupt_crc = true;
       }},
      {"declared too short", part(items), [](test_support::ZipEntry& e) { e.declared_size = 100; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageParts parts = test_support::xlsx_parts({XlsxSheet{"S", sheet}}, "");
    test_support::ZipBuilder zip;
    for (auto& [name, text] : parts) {
      zip.add(name, name == "xl/sharedStrings.xml" ? c.text : text);
      if (name == "xl/sharedStrings.xml" && c.damage) c.damage(zip.last());
    }
    expect_read_alike(zip.build());
  }
}

// The styles part read in pieces gives the number formats that reading it whole gives: an XML fault
// ends the reading with the formats read before it, and damage anywhere fails.
TEST(SheetPieces, StylesReadAlike) {
  const std::string formats =
      "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;-&quot;mm\"/><numFmt numFmtId=\"165\" "
      "formatCode=\"0.00\"/></numFmts><cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf "
      "numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>";
  const std::string sheet =
      "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000</v></c><c r=\"B1\" s=\"2\"><v>45000</v></c><c "
      "r=\"C1\" s=\"3\"><v>45000</v></c><c r=\"D1\" s=\"0\"><v>45000</v></c></row></sheetData>";
  auto part = [](const std::string& inner) { return test_support::sheet_part("styleSheet", inner); };
  // The fault cuts the cell formats after the second.
  const std::string cut = formats.substr(0, formats.find("<xf numFmtId=\"164\"")) + "</numFmts>";

  struct Case {
    const char* name;
    std::string text;  // the whole styles part
    std::function<void(test_support::ZipEntry&)> damage = {};
  };
  const Case cases[] = {
      {"formats", part(formats)},
      {"utf-16", test_support::utf16le_with_mark(part(formats))},
      {"deflated", part(formats), [](test_support::ZipEntry& e) { e.deflate = true; }},
      {"mismatched end tag", part(cut)},
      {"mismatched end tag, invalid utf-8 further on", part(cut + "<fonts>\xE9</fonts>")},
      {"mismatched end tag and checksum", part(cut), [](test_support::ZipEntry& e) { e.corrupt_crc = true; }},
      {"checksum", part(formats), [](test_support::ZipEntry& e) { e.corrupt_crc = true; }},
      {"declared too short", part(formats), [](test_support::ZipEntry& e) { e.declared_size = 100; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageParts parts = test_support::xlsx_parts({XlsxSheet{"S", sheet}}, std::nullopt, "");
    test_support::ZipBuilder zip;
    for (auto& [name, text] : parts) {
      zip.add(name, name == "xl/styles.xml" ? c.text : text);
      if (name == "xl/styles.xml" && c.damage) c.damage(zip.last());
    }
    expect_read_alike(zip.build());
  }
}

// A sheet's comments part read in pieces gives the notes that reading it whole gives: an XML fault
// ends the reading with the comments read before it, and damage anywhere fails.
TEST(SheetPieces, CommentsReadAlike) {
  const std::string notes =
      "<authors><author>a</author></authors><commentList><comment ref=\"a1\" authorId=\"0\"><text><r><t>One"
      "</t></r><r><t xml:space=\"preserve\"> &amp; two\r\n</t></r><rPh><t>ph</t></rPh></text></comment>"
      "<comment ref=\"B1\" authorId=\"0\"><text><t>Three</t></text></comment></commentList>";
  const std::string sheet =
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row></sheetData>";
  auto part = [](const std::string& inner) { return test_support::sheet_part("comments", inner); };
  const std::string cut = notes.substr(0, notes.find("<comment ref=\"B1\"")) + "</text>";

  struct Case {
    const char* name;
    std::string text;  // the whole comments part
    std::function<void(test_support::ZipEntry&)> damage = {};
  };
  const Case cases[] = {
      {"notes", part(notes)},
      {"utf-16", test_support::utf16le_with_mark(part(notes))},
      {"deflated", part(notes), [](test_support::ZipEntry& e) { e.deflate = true; }},
      {"mismatched end tag", part(cut)},
      {"mismatched end tag, invalid utf-8 further on", part(cut + "<x>\xE9</x>")},
      {"mismatched end tag and checksum", part(cut), [](test_support::ZipEntry& e) { e.corrupt_crc = true; }},
      {"checksum", part(notes), [](test_support::ZipEntry& e) { e.corrupt_crc = true; }},
      {"declared too short", part(notes), [](test_support::ZipEntry& e) { e.declared_size = 100; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageParts parts = test_support::xlsx_parts({XlsxSheet{"S", sheet, {{"rId1", "comments", "../comments1.xml"}}}},
                                                  std::nullopt, std::nullopt, {{"xl/comments1.xml", c.text}});
    test_support::ZipBuilder zip;
    for (auto& [name, text] : parts) {
      zip.add(name, text);
      if (name == "xl/comments1.xml" && c.damage) c.damage(zip.last());
    }
    expect_read_alike(zip.build());
  }
}

// The workbook part read in pieces gives the sheet list (or the failure) that reading it whole gives.
TEST(SheetPieces, WorkbookPartReadAlike) {
  const std::string list =
      "<workbookPr date1904=\"1\"/><sheets><sheet name=\"One &amp; only\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
      "name=\"\"/><sheet name=\"Gone\" r:id=\"rId9\"/></sheets>";
  auto part = [](const std::string& inner) { return test_support::sheet_part("workbook", inner); };
  struct Case {
    const char* name;
    std::string text;  // the whole workbook part
    std::function<void(test_support::ZipEntry&)> damage = {};
  };
  const Case cases[] = {
      {"sheets", part(list)},
      {"utf-16", test_support::utf16le_with_mark(part(list))},
      {"mismatched end tag", part(list + "</sheets>")},
      {"mismatched end tag, invalid utf-8 further on", part("</sheets>" + list + "<x>\xE9</x>")},
      {"mismatched end tag and checksum", part("</sheets>" + list), [](test_support::ZipEntry& e) { e.corrupt_crc = true; }},
      {"deflated, checksum", part(list), [](test_support::ZipEntry& e) {
         e.deflate = true;
         e.corrupt_crc = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageParts parts = test_support::xlsx_parts(
        {XlsxSheet{"S", "<sheetData><row><c><v>40000</v></c><c s=\"1\"><v>40000</v></c></row></sheetData>"}},
        std::nullopt, test_support::kDateStyles);
    test_support::ZipBuilder zip;
    for (auto& [name, text] : parts) {
      zip.add(name, name == "xl/workbook.xml" ? c.text : text);
      if (name == "xl/workbook.xml" && c.damage) c.damage(zip.last());
    }
    expect_read_alike(zip.build());
  }
}

}  // namespace
}  // namespace quarn::xlsx
