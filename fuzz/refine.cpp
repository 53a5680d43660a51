// Fuzz target: any text through the Markdown refinement pass, whose output must refine to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commonmark/refine/refine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string once = quarn::commonmark::refine::refine(text);
  if (quarn::commonmark::refine::refine(once) != once) __builtin_trap();
  return 0;
}
