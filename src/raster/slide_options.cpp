// Slide raster options from the option record, the slide report and the raster's PNG encoding.
#include "raster/slide_options.h"

#include <algorithm>
#include <array>
#include <csetjmp>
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

namespace {

// Appends every block libpng writes to the output buffer, which grows as it goes: the raster is
// compressed once.
void append_to_buffer(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

// libpng reports a failure by jumping back to the encoder; its warnings are not printed.
void ignore_warning(png_structp, png_const_charp) {}

// Encodes into `out`; false when libpng fails. Kept free of objects with destructors between the
// jump target and libpng's calls, so its error jump skips nothing.
bool encode_png(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_to_buffer, flush_nothing);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // Chosen by measurement over rendered slides (no filter, sub or up, at zlib levels 1 to 3):
  // libpng's defaults (every row filter tried, level 6) spent most of a slide image's time. Rows
  // left unfiltered at level 3 encode over four times as fast for files about a sixth larger: a
  // slide's flat fills and straight edges repeat within a row, which deflate finds without a filter.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, pixels + std::size_t{y} * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> RasteredSlide::to_png() const {
  if (width == 0 || height == 0) throw std::logic_error("raster with a zero side");
  const std::uint64_t stride = std::uint64_t{width} * 4;
  if (stride > static_cast<std::uint64_t>(INT32_MAX) || pixels.size() / stride != height ||
      pixels.size() % stride != 0) {
    throw std::logic_error("raster pixel buffer does not match its size");
  }
  std::vector<std::uint8_t> out;
  // Slides compress well; a quarter of the raw size is room for most without regrowing.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(pixels.size() / 4 + 1024, 64u << 20)));
  if (!encode_png(pixels.data(), width, height, static_cast<std::size_t>(stride), out)) {
    throw std::logic_error("PNG encoding failed");
  }
  return out;
}

}  // namespace quarn::raster
