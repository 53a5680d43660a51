// Fuzz target: the picture reference scan and the background picture lookup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drawing/pictures.h"

using namespace quarn::drawing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)scan_pictures(text);
  (void)background_picture(text);
  return 0;
}
