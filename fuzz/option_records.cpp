// Fuzz target: both JSON option records and the conversion of the Markdown record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "raster/slide_options.h"
#include "render/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = quarn::render::read_render_options_record(text)) {
    (void)quarn::render::RenderOptions::try_from(*record);
  }
  if (auto record = quarn::raster::read_slide_options_record(text)) {
    (void)quarn::raster::to_raster_options(*record);
  }
  return 0;
}
