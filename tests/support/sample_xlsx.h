// Small spreadsheet packages built in code: a workbook around given worksheet bodies, and one sample
// workbook exercising strings, numbers, a date, a boolean, a merged header, a hyperlink and a comment.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace quarn::test_support {

inline constexpr const char* kSheetNamespaces =
    R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

inline constexpr const char* kXlsxPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

// A spreadsheet part: the XML declaration and `root` with the SpreadsheetML namespaces around `inner`.
inline std::string sheet_part(const std::string& root, const std::string& inner) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n<" + root + " " +
         kSheetNamespaces + ">" + inner + "</" + root + ">";
}

// One worksheet: its name, what stands inside its worksheet element, and its relationships.
struct XlsxSheet {
  std::string name;
  std::string body;
  std::vector<SampleRel> rels = {};
};

// A workbook whose sheets are "xl/worksheets/sheetN.xml" under workbook relationships "rIdN";
// `shared_strings` and `styles` are the inner XML of their parts (left out when absent); `extra`
// parts are appended, and `workbook_rels` are added to the workbook's own relationships.
inline PackageParts xlsx_parts(const std::vector<XlsxSheet>& sheets, std::optional<std::string> shared_strings = {},
                               std::optional<std::string> styles = {}, const PackageParts& extra = {},
                               const std::vector<SampleRel>& workbook_rels = {}) {
  std::string list;
  std::vector<SampleRel> rels;
  PackageParts parts = {{"[Content_Types].xml", content_types_xml("xl/workbook.xml", kXlsxMainType)},
                        {"_rels/.rels", kXlsxPackageRels}};
  PackageParts sheet_parts;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    list += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
    sheet_parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheet_part("worksheet", sheets[i].body));
    if (!sheets[i].rels.empty())
      sheet_parts.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels", relationships_xml(sheets[i].rels));
  }
  rels.insert(rels.end(), workbook_rels.begin(), workbook_rels.end());
  parts.emplace_back("xl/workbook.xml", sheet_part("workbook", "<sheets>" + list + "</sheets>"));
  parts.emplace_back("xl/_rels/workbook.xml.rels", relationships_xml(rels));
  if (shared_strings) parts.emplace_back("xl/sharedStrings.xml", sheet_part("sst", *shared_strings));
  if (styles) parts.emplace_back("xl/styles.xml", sheet_part("styleSheet", *styles));
  parts.insert(parts.end(), sheet_parts.begin(), sheet_parts.end());
  parts.insert(parts.end(), extra.begin(), extra.end());
  return parts;
}

// Styles whose cell style 0 is General and cell style 1 shows dates (built-in format 14).
inline constexpr const char* kDateStyles =
    R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/></cellXfs>)";

// The sample workbook: sheet "Data" with a merged title over A1:B1, a header row Name|Born|Active,
// two data rows (a shared string, a date, a boolean), a link on A3 and a comment on A4; then an
// empty sheet "Empty".
inline PackageParts sample_xlsx_parts() {
  std::string strings = R"(<si><t>People</t></si><si><t>Name</t></si><si><t>Born</t></si><si><t>Active</t></si>)"
                        R"(<si><t>Ada</t></si><si><r><t>Gr</t></r><r><t>ace</t></r></si>)";
  std::string data = R"(<sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c></row>
<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="s"><v>2</v></c><c r="C2" t="s"><v>3</v></c></row>
<row r="3"><c r="A3" t="s"><v>4</v></c><c r="B3" s="1"><v>45292</v></c><c r="C3" t="b"><v>1</v></c></row>
<row r="4"><c r="A4" t="s"><v>5</v></c><c r="B4" s="1"><v>36526.5</v></c><c r="C4" t="b"><v>0</v></c></row>
</sheetData><mergeCells count="1"><mergeCell ref="A1:B1"/></mergeCells>
<hyperlinks><hyperlink ref="A3" r:id="rId1"/></hyperlinks>)";
  std::string comments = sheet_part("comments", R"(<authors><author>me</author></authors><commentList>)"
                                                R"(<comment ref="A4" authorId="0"><text><r><t>Checked</t></r></text></comment>)"
                                                R"(</commentList>)");
  return xlsx_parts({{"Data", data,
                      {{"rId1", "hyperlink", "https://example.com/ada", true}, {"rId2", "comments", "../comments1.xml"}}},
                     {"Empty", "<sheetData/>"}},
                    strings, kDateStyles, {{"xl/comments1.xml", comments}});
}

}  // namespace quarn::test_support
