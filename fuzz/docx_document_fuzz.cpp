// Fuzz target: a whole word-processing package read through format detection and dispatch, then the
// document's plain text and JSON form, and each writer's sizing held to its text. The input is split
// at each "\n@@\n" into the texts of the main part, its relationships, styles, numbering, footnotes,
// endnotes, a header and a chart, which are stored in a ZIP archive with the usual content types, so
// mutations reach the readers rather than the archive's checksums.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/dispatch.h"
#include "json/document_json.h"
#include "support/sample_docx.h"
#include "support/result_sizes.h"
#include "support/zip_builder.h"

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* kParts[] = {
      "word/document.xml", "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml",
      "word/footnotes.xml", "word/endnotes.xml", "word/header1.xml", "word/charts/chart1.xml",
  };
  constexpr std::string_view kSeparator = "\n@@\n";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  test_support::PackageParts parts{{"[Content_Types].xml", test_support::kWordContentTypes},
                                   {"_rels/.rels", test_support::kWordPackageRels}};
  for (const char* name : kParts) {
    const std::size_t cut = rest.find(kSeparator);
    parts.emplace_back(name, std::string(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + kSeparator.size());
  }
  parts.emplace_back("word/media/image1.png", "\x89PNG\r\n\x1a\n");
  const std::vector<std::uint8_t> package = test_support::make_zip(parts);
  auto doc = detect::parse_bytes(package);
  if (!doc) return 0;
  (void)doc->document.plain_text();
  (void)json::to_json(doc->document, false);
  // Every writer's sizing holds the text it writes, or a text past the result limit could go unseen.
  if (test_support::result_size_violation(doc->document)) std::abort();
  return 0;
}
