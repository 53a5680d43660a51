// The slide report's layout and the raster's PNG encoding.
#include "raster/slide_options.h"

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>
#include <png.h>

namespace quarn::raster {
namespace {

// Keys come out sorted bytewise at both levels, with the six gap counters nested in one object.
// Giving each counter its own value makes a swapped field fail the comparison.
TEST(SlideReport, KeysInByteOrderWithGapsNested) {
  RasteredSlide s;
  s.width = 1280;
  s.height = 720;
  s.substituted_text_runs = 3;
  s.gaps = {1, 2, 3, 4, 5, 6};  // shapes, images, text_runs, charts, graphic_frames, approximated_fills
  EXPECT_EQ(slide_report_json(s),
            "{\"gaps\":{\"approximated_fills\":6,\"charts\":4,\"graphic_frames\":5,\"images\":2,\"shapes\":1,"
            "\"text_runs\":3},\"height\":720,\"substituted_text_runs\":3,\"width\":1280}");
}

TEST(RasteredSlide, PngDecodesToThePixels) {
  RasteredSlide s;
  s.width = 3;
  s.height = 2;
  // 3 x 2 RGBA pixels need 24 bytes. i * 10 runs from 0 to 230, so every value fits a byte and no
  // two bytes are equal.
  for (std::uint8_t i = 0; i < 24; ++i) s.pixels.push_back(static_cast<std::uint8_t>(i * 10));
  const auto png = s.to_png();
  ASSERT_GT(png.size(), 8u);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Asking libpng for RGBA output makes the decoded bytes comparable one for one with s.pixels.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(decoded, s.pixels);
}

TEST(RasteredSlide, BrokenRasterIsAnInternalFault) {
  RasteredSlide zero;
  EXPECT_THROW(zero.to_png(), std::logic_error);
  RasteredSlide short_buffer;
  short_buffer.width = 2;
  short_buffer.height = 2;
  // 2 x 2 RGBA pixels need 16 bytes, so 15 is one short; the default slide above has zero width
  // and height.
  short_buffer.pixels.resize(15);
  EXPECT_THROW(short_buffer.to_png(), std::logic_error);
}

}  // namespace
}  // namespace quarn::raster
