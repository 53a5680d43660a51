// Fuzz target: a word-processing package read by the DOCX reader, from loading to the document.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/ooxml_container.h"
#include "docx/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(data, data + size));
  if (!package) return 0;
  auto parser = quarn::docx::DocxParser::from_container(std::move(*package));
  if (!parser) return 0;
  auto doc = parser->parse();
  if (doc) (void)doc->plain_text();
  return 0;
}
