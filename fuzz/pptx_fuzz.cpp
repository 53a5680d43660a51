// Fuzz target: the presentation reader. A ZIP input is read as a whole package, from loading to the
// document; any other input is taken as the XML of one part and run through every part-level reader.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "container/ooxml_container.h"
#include "pptx/bullets.h"
#include "pptx/parser.h"
#include "support/zip_builder.h"

namespace {

// A package of no slides whose reader serves the slide-content passes (charts read through it).
const quarn::pptx::PptxParser& empty_deck() {
  static const quarn::pptx::PptxParser parser = [] {
    auto zip = quarn::test_support::ZipBuilder()
                   .add("ppt/presentation.xml", "<p:presentation/>")
                   .add("ppt/_rels/presentation.xml.rels", "<Relationships/>")
                   .add("ppt/charts/chart1.xml", "<c:chartSpace/>")
                   .build();
    auto package = quarn::container::OoxmlContainer::from_bytes(std::move(zip));
    return std::move(*quarn::pptx::PptxParser::from_container(std::move(*package)));
  }();
  return parser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn;
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    auto package = container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(data, data + size));
    if (!package) return 0;
    auto parser = pptx::PptxParser::from_container(std::move(*package));
    if (!parser) return 0;
    auto doc = parser->parse();
    if (doc) (void)doc->plain_text();
    return 0;
  }
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const pptx::Targets targets{{"rId1", "../media/image1.png"}, {"rId2", "https://example.com"}};
  const pptx::bullets::PartBullets part = pptx::bullets::scan_part(xml, "ppt/slideLayouts/slideLayout1.xml", targets)
                                              .value_or(pptx::bullets::PartBullets{});
  const pptx::InheritedBullets inherited(part, part);
  (void)pptx::PptxParser::parse_text_content_excluding_tables_with_rels(xml, targets, inherited, "12");
  (void)pptx::PptxParser::parse_notes_with_rels(xml, targets, "12");
  container::Relationships rels;
  rels.add({"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", "../media/image1.png", false});
  rels.add({"rId3", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart", "../charts/chart1.xml", false});
  (void)empty_deck().parse_slide_content_with_rels(xml, rels, "ppt/slides/slide1.xml", inherited, "12");
  return 0;
}
