// Workbooks of one large sheet, as spreadsheet programs and scripts write them: the sheet part is
// deflated as its rows are written, so hundreds of megabytes of XML are never held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "support/sample_xlsx.h"
#include "support/zip_builder.h"

namespace quarn::test_support {

// How the rows and cells of a sheet are written.
enum class SheetWriter {
  Script,       // <row r="1"><c r="A1"><v>0</v></c>...
  LibreOffice,  // every row and cell with the attributes that program writes on each
};

// The cells of one sheet row, as (0-based column, number written as its value).
using RowCells = std::vector<std::pair<std::uint32_t, std::string>>;

inline std::string column_letters(std::uint32_t col) {
  std::string name;
  for (++col; col > 0; col = (col - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (col - 1) % 26));
  return name;
}

// A workbook whose one sheet "Sheet1" has rows 1 to `rows`, each holding what `cells` gives for it.
inline std::vector<std::uint8_t> tall_sheet(std::uint32_t rows, SheetWriter writer,
                                            const std::function<void(std::uint32_t row, RowCells& out)>& cells) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string deflated;
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t size = 0;
  const auto put = [&](const std::string& text, bool last) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    size += text.size();
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    char sink[1 << 16];
    do {
      zs.next_out = reinterpret_cast<Bytef*>(sink);
      zs.avail_out = sizeof sink;
      deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      deflated.append(sink, sizeof sink - zs.avail_out);
    } while (zs.avail_out == 0);
  };

  std::string text = sheet_part("worksheet", "");
  text.resize(text.size() - std::string_view("</worksheet>").size());
  text += "<sheetData>";
  RowCells row;
  for (std::uint32_t r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    row.clear();
    cells(r, row);
    text += writer == SheetWriter::Script
                ? "<row r=\"" + n + "\">"
                : "<row r=\"" + n +
                      "\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"false\" "
                      "outlineLevel=\"0\" collapsed=\"false\">";
    for (const auto& [col, value] : row) {
      text += "<c r=\"" + column_letters(col) + n + (writer == SheetWriter::Script ? "\">" : "\" s=\"0\" t=\"n\">");
      text += "<v>" + value + "</v></c>";
    }
    text += "</row>";
    if (text.size() >= (std::size_t{1} << 20)) {
      put(text, false);
      text.clear();
    }
  }
  text += "</sheetData></worksheet>";
  put(text, true);
  deflateEnd(&zs);

  ZipBuilder zip;
  for (auto& [name, part] : xlsx_parts({{"Sheet1", ""}})) {
    if (name != "xl/worksheets/sheet1.xml") {
      zip.add_deflated(name, part);
      continue;
    }
    ZipEntry sheet;
    sheet.name = name;
    sheet.data = std::move(deflated);
    sheet.method = 8;
    sheet.raw_crc = static_cast<std::uint32_t>(crc);
    sheet.declared_size = static_cast<std::uint32_t>(size);
    zip.add(std::move(sheet));
  }
  return zip.build();
}

}  // namespace quarn::test_support
