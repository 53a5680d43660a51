// Fuzz target: detection, then the package container over the same bytes: every part, every
// relationship part and the document properties.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "container/ooxml_container.h"
#include "detect/detect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)quarn::detect::detect_format(bytes);
  auto package = quarn::container::OoxmlContainer::from_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  if (!package) return 0;
  for (const std::string& name : package->list_files()) {
    if (std::string_view(name).ends_with(".rels")) {
      (void)package->read_relationships_at_path(name, true);
    } else {
      (void)package->read_xml(name);
    }
  }
  (void)package->parse_core_metadata();
  return 0;
}
