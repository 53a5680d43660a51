// Fuzz target: detection, then the package container over the same bytes: every part, every
// relationship part (whole, then in small pieces: the two must agree) and the document properties.
#include <cstddef>
#include <cstdint>
#include <limits>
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

  // Each relationship part again in pieces of a few bytes through a small window: the same set or
  // the same failure.
  const quarn::container::PartStreaming whole{std::numeric_limits<std::uint64_t>::max(), 0,
                                              quarn::decode::XmlReader::kWindowBytes};
  for (const std::string& name : package->list_files()) {
    if (!std::string_view(name).ends_with(".rels")) continue;
    package->set_part_streaming(whole);
    auto once = package->read_relationships_at_path(name, true);
    package->set_part_streaming({0, 7, 16});
    auto pieces = package->read_relationships_at_path(name, true);
    if (once.has_value() != pieces.has_value()) __builtin_trap();
    if (once && (once->by_id != pieces->by_id || once->by_type != pieces->by_type)) __builtin_trap();
    if (!once && once.error().message() != pieces.error().message()) __builtin_trap();
  }
  return 0;
}
