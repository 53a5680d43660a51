// A deck with two styled tables made with LibreOffice Impress (tests/data/pptx/sources), rendered
// through the C interface and compared with LibreOffice's own rendering of it. The cells hold no
// text, so the comparison covers fills, borders and placement; text in cells is drawn by the text
// layout, which this comparison leaves out.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include "quarn.h"

namespace {

std::string data_path(const char* name) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  return std::string(root ? root : "tests/data") + "/pptx/" + name;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

Rgba decode(const std::uint8_t* png, std::size_t len) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Rgba out;
  if (!png_image_begin_read_from_memory(&image, png, len)) return out;
  image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return {};
  out.width = image.width;
  out.height = image.height;
  return out;
}

TEST(LibreOfficeTables, RenderNearLibreOffice) {
  const auto deck = read_file(data_path("styled_tables.pptx"));
  ASSERT_FALSE(deck.empty());
  QuarnDocument* doc = quarn_parse_bytes(deck.data(), deck.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  std::size_t len = 0;
  char* report = nullptr;
  std::uint8_t* png = quarn_render_section(doc, 0, "{\"dpi\":96,\"system_fonts\":false}", &len, &report);
  ASSERT_NE(png, nullptr) << quarn_last_error();
  const auto json = nlohmann::json::parse(report);
  quarn_free_string(report);
  const Rgba ours = decode(png, len);
  quarn_free_bytes(png, len);
  quarn_free_document(doc);

  // Both tables are drawn: no frame is left out and nothing is approximated.
  EXPECT_EQ(json["gaps"]["graphic_frames"], 0);
  EXPECT_EQ(json["gaps"]["approximated_fills"], 0);

  const auto reference_png = read_file(data_path("styled_tables_libreoffice.png"));
  const Rgba reference = decode(reference_png.data(), reference_png.size());
  ASSERT_EQ(ours.width, 960u);
  ASSERT_EQ(ours.height, 540u);
  // The PDF page rasterizer rounds the page's 540 rows up to 541; the last row is left out.
  ASSERT_EQ(reference.width, ours.width);
  ASSERT_GE(reference.height, ours.height);
  ASSERT_LE(reference.height, ours.height + 1);

  // Mean absolute difference per colour channel, 0 to 255. Borders differ a little where the two
  // renderers resolve the corners and shared edges of neighbouring cells differently.
  double total = 0;
  std::size_t far_off = 0;
  for (std::size_t i = 0; i < ours.pixels.size(); i += 4) {
    int pixel_diff = 0;
    for (std::size_t k = 0; k < 3; ++k) pixel_diff += std::abs(ours.pixels[i + k] - reference.pixels[i + k]);
    total += pixel_diff;
    if (pixel_diff > 96) ++far_off;
  }
  const double pixels = static_cast<double>(ours.width) * ours.height;
  const double mean = total / (pixels * 3);
  EXPECT_LT(mean, 2.0) << "mean difference " << mean;
  RecordProperty("mean_difference", std::to_string(mean));
  // Only edges may differ much: under 2 percent of the pixels.
  EXPECT_LT(static_cast<double>(far_off) / pixels, 0.02) << far_off << " pixels far off";
  // Without the tables the slide would be all white: the comparison is not empty.
  std::size_t painted = 0;
  for (std::size_t i = 0; i < ours.pixels.size(); i += 4) painted += reference.pixels[i] != 255 || reference.pixels[i + 1] != 255;
  EXPECT_GT(static_cast<double>(painted) / pixels, 0.15);
}

}  // namespace
