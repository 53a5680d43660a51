// Fuzz target: format detection from content, then the reader the format is dispatched to.
#include <cstddef>
#include <cstdint>
#include <span>

#include "detect/detect.h"
#include "detect/dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (quarn::detect::detect_format(bytes)) (void)quarn::detect::parse_bytes(bytes);
  return 0;
}
