// Painting faults found by rendering real decks: group scaling and outline widths, vertical
// gradients, sides above the image surface's limit, numbers in messages, picture edges, and which
// runs count as empty.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "raster/render_slide.h"
#include "text/decimal.h"
#include "slide_package.h"

namespace quarn::raster {
namespace {

using testing::pixel_at;
using testing::Px;
using testing::shape_with;
using testing::SlidePackage;
using testing::slide_xml;
using testing::solid;
using testing::xfrm_of;

const Px kWhite{255, 255, 255, 255};

// Decks converted from the old binary format put a whole slide into a group whose child extent is a
// few hundred units; the outline of a child must stay as thin as written.
TEST(PaintingMends, GroupScalingLeavesOutlineWidthsAlone) {
  struct Case {
    const char* name;
    long long ch_ext;   // child extent of a 1270000 EMU (100 px at 72 dpi) group
    long long child;    // the child square's side in child units: half of the group
  };
  const Case cases[] = {
      {"child units of a converted deck", 500, 250},
      {"child units larger than the group", 2540000, 1270000},
      {"no scaling", 1270000, 635000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string outlined = shape_with(
        xfrm_of(0, 0, c.child, c.child),
        "<a:noFill/><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln>");
    const std::string group =
        "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
        "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"1270000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" +
        std::to_string(c.ch_ext) + "\" cy=\"" + std::to_string(c.ch_ext) + "\"/></a:xfrm></p:grpSpPr>" + outlined +
        "</p:grpSp>";
    SlidePackage pkg;
    pkg.parts["ppt/slides/slide1.xml"] = slide_xml(group);
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The square covers pixels 0..50; its outline is one pixel wide (12700 EMU at 72 dpi).
    EXPECT_EQ(pixel_at(*r, 25, 25), kWhite);
    EXPECT_EQ(pixel_at(*r, 75, 75), kWhite);
    EXPECT_EQ(pixel_at(*r, 45, 25), kWhite);
    const Px edge = pixel_at(*r, 50, 25);
    EXPECT_LT(edge[0], 200);
  }
}

// A two-stop gradient from red to blue samples the midpoint at the centre of its box, whatever its
// direction, the box and the resolution.
TEST(PaintingMends, LinearGradientsPaintInEveryDirection) {
  const long long boxes[][2] = {{2000000, 800000}, {800000, 2000000}, {1270000, 1270000}, {9144000, 685800}};
  const int angles[] = {0, 2700000, 5400000, 8100000, 10800000, 16200000, 21540000, 5399999, 16200001};
  const float dpis[] = {72, 96, 150};
  for (const auto& box : boxes) {
    for (const int angle : angles) {
      for (const float dpi : dpis) {
        SCOPED_TRACE(std::to_string(box[0]) + " x " + std::to_string(box[1]) + " at " + std::to_string(angle) + ", " +
                     std::to_string(dpi) + " dpi");
        const std::string fill =
            "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr "
            "val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"" + std::to_string(angle) + "\" scaled=\"0\"/></a:gradFill>";
        SlidePackage pkg;
        pkg.parts["ppt/presentation.xml"] = testing::presentation_of_size(9144000, 2286000);
        pkg.parts["ppt/slides/slide1.xml"] = slide_xml(shape_with(xfrm_of(127000, 127000, box[0], box[1]), fill));
        const auto r = pkg.render(dpi);
        ASSERT_TRUE(r.has_value()) << r.error().message();
        const double s = dpi / 72.0 / 12700.0;
        const auto cx = static_cast<std::uint32_t>((127000 + box[0] / 2) * s);
        const auto cy = static_cast<std::uint32_t>((127000 + box[1] / 2) * s);
        const Px centre = pixel_at(*r, cx, cy);
        EXPECT_NEAR(centre[0], 128, 24);
        EXPECT_EQ(centre[1], 0);
        EXPECT_NEAR(centre[2], 128, 24);
        // Away from the centre along the gradient's direction the colour leans to one end.
        const double theta = angle / 60000.0 * 3.14159265358979 / 180.0;
        const double reach = 0.3 * std::min(box[0], box[1]);
        const auto ex = static_cast<std::uint32_t>((127000 + box[0] / 2 + std::cos(theta) * reach) * s);
        const auto ey = static_cast<std::uint32_t>((127000 + box[1] / 2 + std::sin(theta) * reach) * s);
        const Px toward_end = pixel_at(*r, ex, ey);
        EXPECT_GT(toward_end[2], toward_end[0]);
      }
    }
  }
}

// A 56 x 1 inch slide at 600 dpi is 33600 x 600 pixels: within the pixel limit, wider than one image
// surface can be. Shapes on either side of the surface's limit and across it are drawn.
TEST(PaintingMends, SidesAboveTheSurfaceLimitRender) {
  const long long emu_per_px = 1524;  // at 600 dpi
  const std::string shapes =
      shape_with(xfrm_of(0, 0, 100 * emu_per_px, 600 * emu_per_px), solid("FF0000")) +
      shape_with(xfrm_of(32700 * emu_per_px, 100 * emu_per_px, 200 * emu_per_px, 100 * emu_per_px), solid("00FF00")) +
      shape_with(xfrm_of(33500 * emu_per_px, 0, 100 * emu_per_px, 600 * emu_per_px), solid("0000FF")) +
      shape_with(xfrm_of(16000 * emu_per_px, 300 * emu_per_px, 16000 * emu_per_px, 300 * emu_per_px), "",
                 "ellipse");
  struct Case {
    const char* name;
    long long cx, cy;
    float dpi;
    std::uint32_t w, h;
  };
  const Case cases[] = {
      {"56 x 1 inch at 600 dpi", 51206400, 914400, 600, 33600, 600},
      {"1 x 56 inch at 600 dpi", 914400, 51206400, 600, 600, 33600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlidePackage pkg;
    pkg.parts["ppt/presentation.xml"] = testing::presentation_of_size(c.cx, c.cy);
    if (c.w > c.h) pkg.parts["ppt/slides/slide1.xml"] = slide_xml(shapes);
    const auto r = pkg.render(c.dpi);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->width, c.w);
    EXPECT_EQ(r->height, c.h);
    ASSERT_EQ(r->pixels.size(), std::size_t{c.w} * c.h * 4);
    if (c.w > c.h) {
      EXPECT_EQ(pixel_at(*r, 50, 300), (Px{255, 0, 0, 255}));
      EXPECT_EQ(pixel_at(*r, 32720, 150), (Px{0, 255, 0, 255}));
      EXPECT_EQ(pixel_at(*r, 32766, 150), (Px{0, 255, 0, 255}));
      EXPECT_EQ(pixel_at(*r, 32767, 150), (Px{0, 255, 0, 255}));
      EXPECT_EQ(pixel_at(*r, 32880, 150), (Px{0, 255, 0, 255}));
      EXPECT_EQ(pixel_at(*r, 33550, 300), (Px{0, 0, 255, 255}));
      EXPECT_EQ(pixel_at(*r, 33599, 599), (Px{0, 0, 255, 255}));
      EXPECT_EQ(pixel_at(*r, 20000, 50), kWhite);
    } else {
      EXPECT_EQ(pixel_at(*r, 599, 33599), kWhite);
    }
    // Every pixel is opaque.
    bool opaque = true;
    for (std::size_t i = 3; i < r->pixels.size(); i += 4) opaque = opaque && r->pixels[i] == 255;
    EXPECT_TRUE(opaque);
  }
}

TEST(PaintingMends, DpiInMessagesIsTheShortestDecimal) {
  struct Case {
    float dpi;
    const char* text;
  };
  const Case cases[] = {
      {1e20f, "slide 0 at 100000000000000000000 dpi would be 4294967295 x 4294967295 pixels"},
      {-1e20f, "dpi must be positive, got -100000000000000000000"},
      {-0.1f, "dpi must be positive, got -0.1"},
      {-1e-30f, "dpi must be positive, got -0.000000000000000000000000000001"},
      {-123456.7f, "dpi must be positive, got -123456.7"},
      {3e9f, "slide 0 at 3000000000 dpi would be 4294967295 x 4294967295 pixels"},
      {16777217.0f, "slide 0 at 16777216 dpi would be 167772160 x 125829120 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SlidePackage pkg;
    const auto r = pkg.render(c.dpi);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), c.text);
  }
  struct Plain {
    float v;
    const char* text;
  };
  const Plain plain[] = {{150, "150"},     {0.5f, "0.5"},   {-0.0f, "-0"},          {1.5e-7f, "0.00000015"},
                         {1e10f, "10000000000"}, {123.25f, "123.25"}, {3.4028235e38f, "340282350000000000000000000000000000000"},
                         {1e-45f, "0.000000000000000000000000000000000000000000001"}};
  for (const auto& p : plain) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(text::shortest_decimal(p.v), p.text);
  }
}

std::string two_pixel_png() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  const std::uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, px, 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, px, 0, nullptr);
  return out;
}

// An enlarged picture keeps its colours up to the box's edges: a one-pixel-tall picture is a band
// of colour, not a gradient fading into the background.
TEST(PaintingMends, PicturesKeepHardEdges) {
  const std::string pic =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip "
      "r:embed=\"rId2\"/><a:stretch/></p:blipFill><p:spPr>" + xfrm_of(1270000, 1270000, 2540000, 1270000) +
      "<a:prstGeom prst=\"rect\"/></p:spPr></p:pic>";
  SlidePackage pkg;
  pkg.parts["ppt/media/image1.png"] = two_pixel_png();
  pkg.parts["ppt/slides/_rels/slide1.xml.rels"] = testing::relationships_xml(
      {{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"image", "../media/image1.png"}});
  pkg.parts["ppt/slides/slide1.xml"] = slide_xml(pic);
  const auto r = pkg.render(72);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The picture covers pixels 100..300 x 100..200.
  const Px red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  EXPECT_EQ(pixel_at(*r, 100, 100), red);
  EXPECT_EQ(pixel_at(*r, 110, 199), red);
  EXPECT_EQ(pixel_at(*r, 150, 150), red);
  EXPECT_EQ(pixel_at(*r, 299, 100), blue);
  EXPECT_EQ(pixel_at(*r, 290, 199), blue);
  EXPECT_EQ(pixel_at(*r, 99, 150), kWhite);
  EXPECT_EQ(pixel_at(*r, 200, 200), kWhite);
}

// Runs of shapes that cannot be placed are counted when they hold visible text; Unicode white space
// (no-break space, ideographic space, line separators) is not visible.
TEST(PaintingMends, RunsOfUnicodeWhiteSpaceAreEmpty) {
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t runs;
  };
  const Case cases[] = {
      {"no-break spaces", "\xC2\xA0\xC2\xA0", 0},
      {"ideographic space", "\xE3\x80\x80", 0},
      {"line separator and em space", "\xE2\x80\xA8\xE2\x80\x83", 0},
      {"next line and vertical tab", "\xC2\x85\v\f", 0},
      {"a letter between them", "\xC2\xA0x\xE3\x80\x80", 1},
      {"zero-width space is not white space", "\xE2\x80\x8B", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string unplaced =
        "<p:sp><p:spPr/><p:txBody><a:p><a:r><a:t>" + c.text + "</a:t></a:r></a:p></p:txBody></p:sp>";
    SlidePackage pkg;
    pkg.parts["ppt/slides/slide1.xml"] = slide_xml(unplaced);
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->gaps.text_runs, c.runs);
  }
}

}  // namespace
}  // namespace quarn::raster
