// Fuzz target: the PowerPoint 97-2003 reader over a whole file, and its record layer over the input
// taken as a PowerPoint Document stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "drawing/text_lists.h"
#include "ppt/parser.h"

using namespace quarn::ppt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)PptParser(std::vector<std::uint8_t>(data, data + size)).parse();

  const parser::Stream stream(data, size);
  const parser::HyperlinkTargets targets = parser::hyperlink_targets(stream, 0, size);
  const std::vector<parser::Header> top = parser::children(stream, 0, size);
  quarn::model::StructureBudget budget(size);
  const std::string number = quarn::drawing::slide_number(parser::first_slide_number(stream, 0, size), 11);
  for (const parser::Text& text : parser::texts_in(stream, top)) {
    std::vector<quarn::model::Block> content;
    if (!parser::add_text(content, text, targets, number, budget)) break;
  }
  if (size >= 4) {
    const std::uint32_t edit = static_cast<std::uint32_t>(data[0] | (data[1] << 8)) % static_cast<std::uint32_t>(size);
    (void)parser::read_persist_directory(stream, edit);
  }
  return 0;
}
