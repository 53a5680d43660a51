// Slide raster options from the option record, the slide report and the raster's PNG encoding.
#include "raster/slide_options.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <png.h>

#include "json/reader.h"

namespace quarn::raster {
namespace {

using json::FieldType;

constexpr std::array<json::FieldSpec, 3> kRecordFields = {{
    {"dpi", FieldType::F32},
    {"font_dirs", FieldType::StringList, {}, false},
    {"system_fonts", FieldType::Bool},
}};

constexpr json::RecordSpec kRecord{"FfiSlideRasterOptions", kRecordFields, false};

}  // namespace

tl::expected<FfiSlideRasterOptions, std::string> read_slide_options_record(std::string_view json) {
  auto values = json::read_record(json, kRecord);
  if (!values) return tl::unexpected(std::move(values.error()));
  auto& v = *values;
  FfiSlideRasterOptions r;
  if (v[0].present) r.dpi = v[0].number;
  if (v[1].present) r.font_dirs = std::move(v[1].texts);
  if (v[2].present) r.system_fonts = v[2].boolean;
  return r;
}

SlideRasterOptions to_raster_options(FfiSlideRasterOptions record) {
  SlideRasterOptions o;
  o.font_dirs = std::move(record.font_dirs);
  o.dpi = record.dpi.value_or(150.0f);
  o.system_fonts = record.system_fonts.value_or(true);
  return o;
}

std::string slide_report_json(const RasteredSlide& slide) {
  const RasterGaps& g = slide.gaps;
  return fmt::format(
      "{{\"gaps\":{{\"approximated_fills\":{},\"charts\":{},\"graphic_frames\":{},\"images\":{},\"shapes\":{},"
      "\"text_runs\":{}}},\"height\":{},\"substituted_text_runs\":{},\"width\":{}}}",
      g.approximated_fills, g.charts, g.graphic_frames, g.images, g.shapes, g.text_runs, slide.height,
      slide.substituted_text_runs, slide.width);
}

std::vector<std::uint8_t> RasteredSlide::to_png() const {
  if (width == 0 || height == 0) throw std::logic_error("raster with a zero side");
  const std::uint64_t stride = std::uint64_t{width} * 4;
  if (stride > static_cast<std::uint64_t>(INT32_MAX) || pixels.size() / stride != height ||
      pixels.size() % stride != 0) {
    throw std::logic_error("raster pixel buffer does not match its size");
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), static_cast<png_int_32>(stride),
                                 nullptr)) {
    png_image_free(&image);
    throw std::logic_error("PNG encoding failed");
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), static_cast<png_int_32>(stride),
                                 nullptr)) {
    png_image_free(&image);
    throw std::logic_error("PNG encoding failed");
  }
  out.resize(size);
  return out;
}

}  // namespace quarn::raster
