// Fuzz target: a whole spreadsheet package read through format detection and dispatch, then the
// document's plain text and JSON form, and each writer's sizing held to its text. The input is split
// at each "\n@@\n" into the texts of the workbook, its relationships, shared strings, styles, the
// first sheet and its relationships, a comments part, a drawing and its relationships, and the four
// parts of the in-cell picture chain, which are stored in a ZIP archive with the usual content types,
// so mutations reach the reader rather than the archive's checksums.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/dispatch.h"
#include "json/document_json.h"
#include "support/sample_xlsx.h"
#include "support/result_sizes.h"
#include "support/zip_builder.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* kParts[] = {
      "xl/workbook.xml",          "xl/_rels/workbook.xml.rels",          "xl/sharedStrings.xml",
      "xl/styles.xml",            "xl/worksheets/sheet1.xml",            "xl/worksheets/_rels/sheet1.xml.rels",
      "xl/comments1.xml",         "xl/drawings/drawing1.xml",            "xl/drawings/_rels/drawing1.xml.rels",
      "xl/metadata.xml",          "xl/richData/rdrichvalue.xml",         "xl/richData/rdrichvaluestructure.xml",
      "xl/richData/richValueRel.xml", "xl/richData/_rels/richValueRel.xml.rels",
  };
  constexpr std::string_view kSeparator = "\n@@\n";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  test_support::PackageParts parts{
      {"[Content_Types].xml", test_support::content_types_xml("xl/workbook.xml", test_support::kXlsxMainType)},
      {"_rels/.rels", test_support::kXlsxPackageRels}};
  for (const char* name : kParts) {
    const std::size_t cut = rest.find(kSeparator);
    parts.emplace_back(name, std::string(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + kSeparator.size());
  }
  parts.emplace_back("xl/media/image1.png", "\x89PNG\r\n\x1a\n");
  const std::vector<std::uint8_t> package = test_support::make_zip(parts);
  auto doc = detect::parse_bytes(package);
  if (!doc) return 0;
  (void)doc->document.plain_text();
  (void)json::to_json(doc->document, false);
  // Every writer's sizing holds the text it writes, or a text past the result limit could go unseen.
  if (test_support::result_size_violation(doc->document)) std::abort();
  return 0;
}
