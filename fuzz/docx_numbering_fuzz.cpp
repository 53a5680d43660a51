// Fuzz target: the numbering part reader and list counters over every instance and a spread of levels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docx/numbering.h"

using namespace quarn::docx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto map = parse_numbering_xml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!map) return 0;
  std::vector<std::string> ids;
  for (const auto& entry : map->instances) ids.push_back(entry.first);
  ids.push_back("no such list");
  constexpr std::uint8_t kLevels[] = {0, 1, 2, 1, 0, 8, 9, 255, 0};
  for (const std::string& id : ids) {
    for (std::uint8_t level : kLevels) (void)map->resolve_list_info(id, level);
  }
  return 0;
}
