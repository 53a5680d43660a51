// A deck made with LibreOffice (source: tests/data/pptx/sources/text_deck.fodp) renders its text
// close to LibreOffice's own rendering of the same deck.
//
// The deck and its reference image were made once, never in a test run:
//   soffice --headless --convert-to pptx text_deck.fodp
//   soffice --headless --convert-to pdf text_deck.pptx
//   pdftoppm -png -r 48 -singlefile text_deck.pdf text_deck_48dpi
// LibreOffice writes the Liberation Sans runs as Arial, which these tests do not have, so every
// Latin run is drawn by the Liberation Sans fallback and counted as substituted; the Chinese line
// names WenQuanYi Micro Hei, which is found.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include "quarn.h"

namespace {

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

Image decode_png(const void* data, std::size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Image out;
  if (!png_image_begin_read_from_memory(&image, data, size)) return out;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return Image{};
  }
  out.width = image.width;
  out.height = image.height;
  return out;
}

// Mean absolute difference of the red, green and blue channels, 0 to 255.
double mean_difference(const Image& a, const Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) sum += std::abs(int{a.rgba[i + c]} - int{b.rgba[i + c]});
  }
  return sum / (static_cast<double>(a.rgba.size()) / 4 * 3);
}

// The image reduced to the mean colour of each block of k x k pixels, so that an edge drawn a fraction
// of a pixel away from the reference's weighs little, while missing or misplaced text weighs fully.
Image blocks(const Image& a, std::uint32_t k) {
  Image out;
  out.width = a.width / k;
  out.height = a.height / k;
  out.rgba.assign(std::size_t{out.width} * out.height * 4, 255);
  for (std::uint32_t by = 0; by < out.height; ++by) {
    for (std::uint32_t bx = 0; bx < out.width; ++bx) {
      for (std::size_t c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (std::uint32_t y = by * k; y < (by + 1) * k; ++y) {
          for (std::uint32_t x = bx * k; x < (bx + 1) * k; ++x) sum += a.rgba[(std::size_t{y} * a.width + x) * 4 + c];
        }
        out.rgba[(std::size_t{by} * out.width + bx) * 4 + c] = static_cast<std::uint8_t>(sum / (k * k));
      }
    }
  }
  return out;
}

TEST(TextDeck, MatchesLibreOffice) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  ASSERT_NE(root, nullptr);
  const std::string dir = std::string(root) + "/pptx/";
  QuarnDocument* doc = quarn_parse_file((dir + "text_deck.pptx").c_str());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  std::size_t len = 0;
  char* report = nullptr;
  std::uint8_t* png = quarn_render_section(
      doc, 0,
      "{\"dpi\":48,\"system_fonts\":false,\"font_dirs\":[\"/usr/share/fonts/truetype/liberation2\","
      "\"/usr/share/fonts/truetype/wqy\"]}",
      &len, &report);
  ASSERT_NE(png, nullptr) << quarn_last_error();
  const auto answer = nlohmann::json::parse(report);
  EXPECT_EQ(answer["gaps"]["text_runs"], 0);
  EXPECT_EQ(answer["substituted_text_runs"], 15);  // every run but the Chinese one
  const Image ours = decode_png(png, len);
  quarn_free_bytes(png, len);
  quarn_free_string(report);
  quarn_free_document(doc);

  std::FILE* f = std::fopen((dir + "text_deck_48dpi.png").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  const Image reference = decode_png(bytes.data(), bytes.size());
  ASSERT_EQ(reference.width, 480u);
  ASSERT_EQ(reference.height, 360u);
  ASSERT_EQ(ours.width, reference.width);
  ASSERT_EQ(ours.height, reference.height);

  // Pixel by pixel the renderings differ at glyph edges (anti-aliasing, sub-pixel placement, line
  // heights); over 4 x 4 blocks they agree closely. Measured: 3.5 per pixel and 1.3 per block, where
  // a slide without text differs by 7.2.
  Image blank = reference;
  std::fill(blank.rgba.begin(), blank.rgba.end(), 255);
  const double per_pixel = mean_difference(ours, reference);
  const double per_block = mean_difference(blocks(ours, 4), blocks(reference, 4));
  const double blank_per_block = mean_difference(blocks(blank, 4), blocks(reference, 4));
  EXPECT_LT(per_pixel, 4.5);
  EXPECT_LT(per_block, 2.0);
  EXPECT_GT(blank_per_block, 3 * 2.0);  // the limit tells drawn text from none
}

}  // namespace
