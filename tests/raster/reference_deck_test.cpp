// A deck written by hand (tests/data/pptx/reference/make_reference_deck.py) rendered through the C
// interface and compared with LibreOffice's rendering of it: bulleted and numbered body text, a
// Times New Roman paragraph, a Hebrew line, and on a dark layout a table with rows of height 0.
//
// Mean absolute difference per colour channel (0 to 255) measured with the fonts named below:
// slide 1 6.6, slide 2 12.5; with Carlito missing 7.8 and 14.2. Before the layout's colour map
// was read, slide 2 came out white: 240. The bounds leave room for the fonts of another machine.
#include <algorithm>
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

std::string data_path(const std::string& name) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  return std::string(root ? root : "tests/data") + "/pptx/reference/" + name;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t{y} * width + x) * 4]; }
};

Image decode(const std::uint8_t* png, std::size_t len) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Image out;
  if (!png_image_begin_read_from_memory(&image, png, len)) return out;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return {};
  out.width = image.width;
  out.height = image.height;
  return out;
}

// Over the area both images share: the PDF rasterizer may add a last row or column.
double mean_difference(const Image& a, const Image& b) {
  const std::uint32_t w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  double sum = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) sum += std::abs(int{a.at(x, y)[c]} - int{b.at(x, y)[c]});
    }
  }
  return sum / (static_cast<double>(w) * h * 3);
}

TEST(ReferenceDeck, RendersNearLibreOffice) {
  const auto deck = read_file(data_path("reference_deck.pptx"));
  ASSERT_FALSE(deck.empty());
  QuarnDocument* doc = quarn_parse_bytes(deck.data(), deck.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  ASSERT_EQ(quarn_section_count(doc), 2);
  struct Case {
    int slide;
    const char* reference;
    double bound;
  };
  const Case cases[] = {{0, "reference_deck-1.png", 10.0}, {1, "reference_deck-2.png", 20.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    std::size_t len = 0;
    char* report = nullptr;
    std::uint8_t* png = quarn_render_section(
        doc, c.slide,
        "{\"dpi\":96,\"system_fonts\":false,\"font_dirs\":[\"/usr/share/fonts/truetype/liberation2\","
        "\"/usr/share/fonts/truetype/crosextra\",\"/usr/share/fonts/truetype/wqy\"]}",
        &len, &report);
    ASSERT_NE(png, nullptr) << quarn_last_error();
    const auto json = nlohmann::json::parse(report);
    quarn_free_string(report);
    const Image ours = decode(png, len);
    quarn_free_bytes(png, len);
    EXPECT_EQ(json["gaps"]["graphic_frames"], 0);

    const auto reference_png = read_file(data_path(c.reference));
    const Image reference = decode(reference_png.data(), reference_png.size());
    ASSERT_EQ(ours.width, 1280u);
    ASSERT_EQ(ours.height, 720u);
    ASSERT_GE(reference.width, ours.width);
    ASSERT_LE(reference.width, ours.width + 1);
    ASSERT_GE(reference.height, ours.height);
    ASSERT_LE(reference.height, ours.height + 1);
    const double mean = mean_difference(ours, reference);
    EXPECT_LT(mean, c.bound) << "mean difference " << mean;
    RecordProperty("mean_difference_slide_" + std::to_string(c.slide + 1), std::to_string(mean));

    // The background both draw: white on the light layout, black on the dark one.
    const int background = c.slide == 0 ? 255 : 0;
    for (const auto& [x, y] : {std::pair{1200u, 680u}, std::pair{20u, 20u}}) {
      EXPECT_EQ(reference.at(x, y)[0], background);
      EXPECT_EQ(ours.at(x, y)[0], background);
    }
  }
  // The dark layout's title is light: its brightest pixel in the title band is near white.
  std::size_t len = 0;
  char* report = nullptr;
  std::uint8_t* png = quarn_render_section(
      doc, 1, "{\"dpi\":96,\"system_fonts\":false,\"font_dirs\":[\"/usr/share/fonts/truetype/liberation2\"]}", &len,
      &report);
  ASSERT_NE(png, nullptr) << quarn_last_error();
  quarn_free_string(report);
  const Image dark = decode(png, len);
  quarn_free_bytes(png, len);
  int brightest = 0;
  for (std::uint32_t y = 80; y < 140; ++y) {
    for (std::uint32_t x = 90; x < 600; ++x) brightest = std::max(brightest, int{dark.at(x, y)[1]});
  }
  EXPECT_GT(brightest, 240);
  quarn_free_document(doc);
}

}  // namespace
