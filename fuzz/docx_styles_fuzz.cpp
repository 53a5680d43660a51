// Fuzz target: the style part reader and style resolution down every chain of base styles.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docx/paragraph.h"
#include "docx/styles.h"

using namespace quarn::docx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto map = parse_styles_xml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!map) return 0;
  for (const auto& [id, style] : map->styles) {
    (void)map->get_resolved(id);
    (void)paragraph_run_base(*map, id);
    quarn::model::TextStyle text_style;
    apply_character_style(*map, id, text_style);
    if (style.based_on) (void)map->find(*style.based_on);
  }
  return 0;
}
