// The large generated spreadsheet package the spreadsheet benchmarks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/sample_xlsx.h"
#include "support/zip_builder.h"

namespace quarn::bench {

// Target worksheet size in MiB. Generation stops once sheetData reaches kSheetMB << 20 bytes.
inline constexpr std::size_t kSheetMB = 32;

// About 32 MB of worksheet XML: rows of ten cells (shared strings, numbers, a date, a boolean, an
// inline string, a formula with its cached value), a merged title every 50 rows and a link and a
// comment on every 100th row. Stored, so the figure is the reader's own.
struct SheetSample {
  std::vector<std::uint8_t> zip;
  std::size_t sheet_size = 0;
};

// Turns a zero-based column index into a bijective base-26 letter name. 0 → 1 → "A"; 25 → 26 →
// "Z"; 26 → 27 gives 'A' for 26 % 26, then col = 1 gives 'A', so "AA". Column 9 is "J".
inline std::string column_name(int col) {
  std::string name;
  for (++col; col > 0; col = (col - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (col - 1) % 26));
  return name;
}

inline const SheetSample& sheet_sample() {
  static const SheetSample s = [] {
    namespace ts = quarn::test_support;
    std::string strings;
    constexpr int kStrings = 1000;
    for (int i = 0; i < kStrings; ++i) strings += "<si><t>Shared text number " + std::to_string(i) + "</t></si>";
    std::string data = "<sheetData>";
    std::string merges;
    std::string links;
    std::string notes;
    int row = 1;
    for (; data.size() < (kSheetMB << 20); ++row) {
      const std::string r = std::to_string(row);
      data += "<row r=\"" + r + "\" spans=\"1:10\">";
      // Rows 1, 51, 101, … hold only a shared string in A, merged across A:J. continue skips the
      // ten cells, and such rows never satisfy row % 100 == 0.
      if (row % 50 == 1) {
        data += "<c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(row % kStrings) + "</v></c></row>";
        merges += "<mergeCell ref=\"A" + r + ":J" + r + "\"/>";
        continue;
      }
      auto cell = [&](int col, const std::string& attrs, const std::string& inner) {
        data += "<c r=\"" + column_name(col) + r + "\"" + attrs + ">" + inner + "</c>";
      };
      cell(0, " t=\"s\"", "<v>" + std::to_string(row % kStrings) + "</v>");
      cell(1, "", "<v>" + std::to_string(row * 3) + "</v>");
      cell(2, "", "<v>" + std::to_string(row) + ".25</v>");
      cell(3, " s=\"1\"", "<v>" + std::to_string(40000 + row % 9000) + "</v>");
      cell(4, " t=\"b\"", row % 2 ? "<v>1</v>" : "<v>0</v>");
      cell(5, " t=\"inlineStr\"", "<is><t>inline &amp; text</t></is>");
      // The cached value agrees with the formula: B holds row * 3, so for row 7, B7 is 21 and G7
      // caches 42.
      cell(6, "", "<f>B" + r + "*2</f><v>" + std::to_string(row * 6) + "</v>");
      cell(7, " t=\"s\"", "<v>" + std::to_string((row * 7) % kStrings) + "</v>");
      cell(8, " t=\"str\"", "<f>A" + r + "</f><v>formula text</v>");
      cell(9, "", "<v>-1.5E-3</v>");
      data += "</row>";
      // Rows 100, 200, … get a hyperlink on A through rId1 and a comment on B.
      if (row % 100 == 0) {
        links += "<hyperlink ref=\"A" + r + "\" r:id=\"rId1\"/>";
        notes += "<comment ref=\"B" + r + "\" authorId=\"0\"><text><r><t>Note " + r + "</t></r></text></comment>";
      }
    }
    // The merges and links follow sheetData inside data itself, so the size check above counted
    // only the rows.
    data += "</sheetData><mergeCells>" + merges + "</mergeCells><hyperlinks>" + links + "</hyperlinks>";
    ts::PackageParts parts = ts::xlsx_parts(
        {{"Big", data, {{"rId1", "hyperlink", "https://example.com/", true}, {"rId2", "comments", "../comments1.xml"}}}},
        strings, ts::kDateStyles,
        {{"xl/comments1.xml", ts::sheet_part("comments", "<authors><author>a</author></authors><commentList>" + notes + "</commentList>")}});
    SheetSample out;
    // sheet_size is the length of data wrapped by ts::sheet_part as a worksheet, computed apart
    // from the parts that are zipped.
    out.sheet_size = ts::sheet_part("worksheet", data).size();
    out.zip = ts::make_zip(parts);
    return out;
  }();
  return s;
}

}  // namespace quarn::bench
