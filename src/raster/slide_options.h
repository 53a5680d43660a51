// What slide rasterization takes and gives: its options, the option record hosts write, the raster and
// its report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace quarn::raster {

// The rasterizer's input.
struct SlideRasterOptions {
  std::vector<std::vector<std::uint8_t>> fonts;  // font files in memory, tried before any folder font
  std::vector<std::string> font_dirs;            // folders searched for font files, in order
  float dpi = 150.0f;                            // pixels per inch
  bool system_fonts = true;                      // also search the system's font folders

  friend bool operator==(const SlideRasterOptions&, const SlideRasterOptions&) = default;
};

// Counters of content that could not be drawn faithfully.
struct RasterGaps {
  std::uint32_t shapes = 0;
  std::uint32_t images = 0;
  std::uint32_t text_runs = 0;
  std::uint32_t charts = 0;
  std::uint32_t graphic_frames = 0;
  std::uint32_t approximated_fills = 0;

  friend bool operator==(const RasterGaps&, const RasterGaps&) = default;
};

// One rasterized slide: width x height RGBA pixels, rows top to bottom.
struct RasteredSlide {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t substituted_text_runs = 0;  // characters drawn with a fallback face
  RasterGaps gaps;
  std::vector<std::uint8_t> pixels;

  // The PNG encoding of the pixels. A zero side, a pixel buffer that is not width x height x 4 bytes or
  // an encoder failure is a broken invariant: it throws std::logic_error, which the C boundary reports
  // as an internal fault.
  std::vector<std::uint8_t> to_png() const;
};

// The slide report: compact JSON, keys in byte order, the gap counters nested under "gaps":
// {"gaps":{"approximated_fills":0,"charts":0,...},"height":H,"substituted_text_runs":N,"width":W}
std::string slide_report_json(const RasteredSlide& slide);

// The slide option record as a host writes it.
struct FfiSlideRasterOptions {
  std::optional<float> dpi;            // null counts as absent
  std::vector<std::string> font_dirs;  // null is refused
  std::optional<bool> system_fonts;    // null counts as absent

  friend bool operator==(const FfiSlideRasterOptions&, const FfiSlideRasterOptions&) = default;
};

// Reads the slide option record: a JSON object with the keys dpi, font_dirs and system_fonts, or an
// array of up to three elements by position. A failure is the reader's message followed by
// " at line L column C".
tl::expected<FfiSlideRasterOptions, std::string> read_slide_options_record(std::string_view json);

// The rasterizer's options from the record: no in-memory fonts, the record's folders, its dpi or 150,
// its system_fonts or true. The dpi is not range-checked here; the rasterizer refuses a bad one.
SlideRasterOptions to_raster_options(FfiSlideRasterOptions record);

}  // namespace quarn::raster
