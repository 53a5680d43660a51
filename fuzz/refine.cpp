// Fuzz target: any text through the Markdown refinement pass, whose output must refine to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vexling_shared/refine/refine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string once = vexling::refine::refine(text);
  if (vexling::refine::refine(once) != once) __builtin_trap();
  return 0;
}
