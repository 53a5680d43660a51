// Slide images through the C interface: a parsed presentation rendered to PNG with its report.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include "pptx/deck.h"
#include "quarn.h"

namespace quarn::raster {
namespace {

using pptx::testing::slide;

// One slide with a red square at the top left, 1 inch on each side.
pptx::testing::Parts deck_parts() {
  // Offset and extent are in EMU at 914400 per inch, so at 72 dpi the square covers pixels 0 to 71
  // in each direction.
  const std::string square =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"r\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" "
      "y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"/><a:solidFill><a:srgbClr "
      "val=\"FF0000\"/></a:solidFill></p:spPr></p:sp>";
  return pptx::testing::deck_parts({slide(square)});
}

std::vector<std::uint8_t> deck() { return pptx::testing::zip(deck_parts()); }

// The same deck with its presentation part at show/main.xml, named by the package relationship.
std::vector<std::uint8_t> moved_deck() {
  pptx::testing::Parts parts = deck_parts();
  // The old entry is erased after its text is copied, so the part no longer exists at its former
  // name.
  auto moved = [&](const std::string& from, const std::string& to) {
    std::string text = parts[from];
    parts.erase(from);
    parts[to] = std::move(text);
  };
  moved("ppt/presentation.xml", "show/main.xml");
  moved("ppt/_rels/presentation.xml.rels", "show/_rels/main.xml.rels");
  // Only the first match of each needle is replaced: the slide target must climb out of show/ into
  // ppt/slides, and the package relationship must name the new presentation part, which is how the
  // parser finds it.
  for (auto [name, needle, target] : {std::tuple<std::string, std::string, std::string>{
                                          "show/_rels/main.xml.rels", "Target=\"slides/", "Target=\"../ppt/slides/"},
                                      {"_rels/.rels", "Target=\"ppt/presentation.xml", "Target=\"show/main.xml"}}) {
    std::string& text = parts[name];
    text.replace(text.find(needle), needle.size(), target);
  }
  return pptx::testing::zip(parts);
}

// Frees the parsed document when the scope ends, including the early return of a failed ASSERT.
struct Doc {
  QuarnDocument* p;
  ~Doc() { quarn_free_document(p); }
};

TEST(SlideThroughCInterface, PngAndReport) {
  // The presentation part is found through the package relationships wherever it stands.
  const std::vector<std::uint8_t> decks[] = {deck(), moved_deck()};
  for (const auto& bytes : decks) {
    Doc d{quarn_parse_bytes(bytes.data(), bytes.size())};
    ASSERT_NE(d.p, nullptr) << quarn_last_error();

    size_t len = 0;
    char* report = nullptr;
    // At 72 dpi a 720 by 540 image means a 10 by 7.5 inch slide; the report is a separate string
    // freed with quarn_free_string, and the PNG is freed with quarn_free_bytes given its length.
    std::uint8_t* png = quarn_render_section(d.p, 0, "{\"dpi\":72,\"system_fonts\":false}", &len, &report);
    ASSERT_NE(png, nullptr) << quarn_last_error();
    ASSERT_NE(report, nullptr);
    const auto json = nlohmann::json::parse(report);
    quarn_free_string(report);
    EXPECT_EQ(json["width"], 720);
    EXPECT_EQ(json["height"], 540);
    // The report counts zero shape gaps for the one rectangle.
    EXPECT_EQ(json["gaps"]["shapes"], 0);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png, len));
    // Setting RGBA after the header is read makes PNG_IMAGE_SIZE count 4 bytes per pixel, which
    // at() relies on; a row stride of 0 lets libpng use packed rows of 720 pixels.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
    quarn_free_bytes(png, len);
    EXPECT_EQ(image.width, 720u);
    EXPECT_EQ(image.height, 540u);
    const auto at = [&](std::size_t x, std::size_t y) {
      const std::size_t i = (y * 720 + x) * 4;
      return std::vector<int>{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    // Pixel (36, 36) lies inside the 72-pixel square, while (360, 270), the slide centre, lies
    // outside it and shows white.
    EXPECT_EQ(at(36, 36), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(360, 270), (std::vector<int>{255, 255, 255, 255}));
  }
}

TEST(SlideThroughCInterface, Failures) {
  const auto bytes = deck();
  Doc d{quarn_parse_bytes(bytes.data(), bytes.size())};
  ASSERT_NE(d.p, nullptr) << quarn_last_error();
  struct Case {
    const char* name;
    int32_t index;
    const char* options;
    int32_t kind;
    std::string message;
  };
  // The deck has only index 0, so index 1 is out of range even with null options; at dpi 100000
  // the 10 by 7.5 inch slide would be 1000000 by 750000 pixels, which the renderer refuses, and an
  // empty message matches any text.
  const Case cases[] = {
      {"index past the slides", 1, nullptr, QUARN_ERROR_SECTION_OUT_OF_RANGE, ""},
      {"dpi zero", 0, "{\"dpi\":0}", QUARN_ERROR_RENDER, "dpi must be positive, got 0"},
      {"too many pixels", 0, "{\"dpi\":100000}", QUARN_ERROR_RENDER, "would be 1000000 x 750000 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // len starts at 7 so the check proves a failure resets it to 0, and report must stay null.
    size_t len = 7;
    char* report = nullptr;
    EXPECT_EQ(quarn_render_section(d.p, c.index, c.options, &len, &report), nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(quarn_last_error_kind(), c.kind);
    ASSERT_NE(quarn_last_error(), nullptr);
    EXPECT_NE(std::string(quarn_last_error()).find(c.message), std::string::npos) << quarn_last_error();
  }
}

}  // namespace
}  // namespace quarn::raster
