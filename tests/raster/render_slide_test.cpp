// Slide rendering from in-memory packages: sizes, argument failures, backgrounds, the drawing order
// of master, layout and slide, and the gap counters.
#include "raster/render_slide.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/zip_builder.h"

namespace quarn::raster {
namespace {

constexpr const char* kNs =
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string rels(const std::vector<std::pair<std::string, std::string>>& type_targets) {
  std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  int i = 1;
  for (const auto& [type, target] : type_targets) {
    out += "<Relationship Id=\"rId" + std::to_string(i++) +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" +
           target + "\"/>";
  }
  return out + "</Relationships>";
}

std::string presentation(const std::string& size) {
  return std::string("<p:presentation ") + kNs + ">" + size + "</p:presentation>";
}

// A root element with a background (may be empty) and shapes.
std::string part(const char* root, const std::string& attrs, const std::string& bg, const std::string& shapes) {
  return std::string("<p:") + root + " " + kNs + attrs + "><p:cSld>" + bg + "<p:spTree>" + shapes +
         "</p:spTree></p:cSld></p:" + root + ">";
}

std::string solid_bg(const char* hex) {
  return std::string("<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"") + hex + "\"/></a:solidFill></p:bgPr></p:bg>";
}

// A rectangle at (x, y) of (cx, cy) EMU filled with `hex`.
std::string rect(long x, long y, long cx, long cy, const char* hex, const std::string& extra = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"r\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" +
         std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" +
         std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" +
         hex + "\"/></a:solidFill>" + extra + "</p:spPr></p:sp>";
}

struct Package {
  std::map<std::string, std::string> parts;

  Package() {
    parts["ppt/presentation.xml"] = presentation("<p:sldSz cx=\"9144000\" cy=\"6858000\"/>");
    parts["ppt/slides/slide1.xml"] = part("sld", "", "", "");
    parts["ppt/slides/_rels/slide1.xml.rels"] = rels({{"slideLayout", "../slideLayouts/slideLayout1.xml"}});
    parts["ppt/slideLayouts/slideLayout1.xml"] = part("sldLayout", "", "", "");
    parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = rels({{"slideMaster", "../slideMasters/slideMaster1.xml"}});
    parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", "", "");
    parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = rels({{"theme", "../theme/theme1.xml"}});
    parts["ppt/theme/theme1.xml"] =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements/></a:theme>";
  }

  Result<RasteredSlide> render(float dpi = 150, std::size_t index = 0,
                               std::vector<std::string> ids = {"rId7"}) const {
    std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
    auto package = container::OoxmlContainer::from_bytes(test_support::make_zip(entries));
    EXPECT_TRUE(package.has_value());
    SlideSource source{*package, ids, [](std::string_view id) -> std::optional<std::string_view> {
                         if (id == "rId7") return "slides/slide1.xml";
                         return std::nullopt;
                       }};
    SlideRasterOptions options;
    options.dpi = dpi;
    options.system_fonts = false;
    return render_slide(source, index, options);
  }
};

std::array<int, 4> pixel(const RasteredSlide& s, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * s.width + x) * 4;
  return {s.pixels[i], s.pixels[i + 1], s.pixels[i + 2], s.pixels[i + 3]};
}

TEST(RenderSlide, PixelSizes) {
  struct Case {
    const char* name;
    std::string size;
    float dpi;
    std::uint32_t w, h;
  };
  const Case cases[] = {
      {"no sldSz is 4:3", "", 150, 1500, 1125},
      {"a third wider", "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>", 150, 2000, 1125},
      {"96 dpi", "", 96, 960, 720},
      {"negative cx is one pixel", "<p:sldSz cx=\"-5\" cy=\"6858000\"/>", 150, 1, 1125},
      {"cx alone falls back", "<p:sldSz cx=\"12192000\"/>", 150, 1500, 1125},
      {"tiny dpi", "", 1e-30f, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/presentation.xml"] = presentation(c.size);
    const auto r = pkg.render(c.dpi);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->width, c.w);
    EXPECT_EQ(r->height, c.h);
    EXPECT_EQ(r->pixels.size(), std::size_t{c.w} * c.h * 4);
    EXPECT_EQ(pixel(*r, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
  }
}

TEST(RenderSlide, Failures) {
  struct Case {
    const char* name;
    float dpi;
    std::size_t index;
    std::vector<std::string> ids;
    std::string presentation;
    Error::Kind kind;
    std::string text;
  };
  const std::string ok = presentation("");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"index equal to the count", 150, 1, {"rId7"}, ok, Error::Kind::SectionOutOfRange, ""},
      {"unknown relationship", 150, 0, {"rId9"}, ok, Error::Kind::MissingComponent, "slide relationship rId9"},
      {"dpi 0", 0, 0, {"rId7"}, ok, Error::Kind::Render, "dpi must be positive, got 0"},
      {"dpi -0", -0.0f, 0, {"rId7"}, ok, Error::Kind::Render, "dpi must be positive, got -0"},
      {"dpi -5", -5, 0, {"rId7"}, ok, Error::Kind::Render, "dpi must be positive, got -5"},
      {"dpi inf", inf, 0, {"rId7"}, ok, Error::Kind::Render, "dpi must be positive, got inf"},
      {"dpi NaN", nan, 0, {"rId7"}, ok, Error::Kind::Render, "dpi must be positive, got NaN"},
      {"too many pixels", 72, 0, {"rId7"}, presentation("<p:sldSz cx=\"254000000\" cy=\"254000001\"/>"),
       Error::Kind::Render, "slide 0 at 72 dpi would be 20000 x 20000 pixels"},
      {"malformed presentation", 150, 0, {"rId7"}, "<p:presentation", Error::Kind::InvalidData, ""},
      {"doctype refused", 150, 0, {"rId7"}, "<!DOCTYPE x [<!ENTITY e \"y\">]><x/>", Error::Kind::InvalidData,
       "presentation part: document type declarations are not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/presentation.xml"] = c.presentation;
    const auto r = pkg.render(c.dpi, c.index, c.ids);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), c.kind);
    if (!c.text.empty()) {
      EXPECT_EQ(r.error().text(), c.text);
    }
  }
  Package pkg;
  const auto r = pkg.render(150, 1);
  EXPECT_EQ(r.error().index(), 1u);
  EXPECT_EQ(r.error().count(), 1u);

  // A side wider than the rasterizer can make is refused before anything is allocated.
  Package over;
  over.parts["ppt/presentation.xml"] = presentation("<p:sldSz cx=\"508000000\" cy=\"127000\"/>");
  const auto wide = over.render(72);
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().text(), "the slide has no area");
}

TEST(RenderSlide, MissingAndMalformedParts) {
  Package missing;
  missing.parts.erase("ppt/slides/slide1.xml");
  const auto a = missing.render();
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().kind(), Error::Kind::MissingComponent);

  Package broken;
  broken.parts["ppt/slideMasters/slideMaster1.xml"] = "<p:sldMaster";
  const auto b = broken.render();
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().kind(), Error::Kind::InvalidData);
  EXPECT_TRUE(b.error().text().starts_with("presentation part: "));

  // Without a layout relationship the slide renders alone.
  Package alone;
  alone.parts.erase("ppt/slides/_rels/slide1.xml.rels");
  alone.parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", solid_bg("FF0000"), "");
  const auto c = alone.render(72);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(pixel(*c, 10, 10), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(RenderSlide, BackgroundSearch) {
  struct Case {
    const char* name;
    std::string slide_bg, layout_bg, master_bg;
    std::array<int, 4> want;
  };
  const Case cases[] = {
      {"slide", solid_bg("FF0000"), solid_bg("00FF00"), "", {255, 0, 0, 255}},
      {"noFill on the slide shows the layout's",
       "<p:bg><p:bgPr><a:noFill/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></p:bgPr></p:bg>",
       solid_bg("00FF00"), "", {0, 255, 0, 255}},
      {"master", "", "", solid_bg("0000FF"), {0, 0, 255, 255}},
      {"none", "", "", "", {255, 255, 255, 255}},
      {"bgRef falls back to its colour", "<p:bg><p:bgRef idx=\"1001\"><a:srgbClr val=\"00FFFF\"/></p:bgRef></p:bg>", "",
       "", {0, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", c.slide_bg, "");
    pkg.parts["ppt/slideLayouts/slideLayout1.xml"] = part("sldLayout", "", c.layout_bg, "");
    pkg.parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", c.master_bg, "");
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(pixel(*r, 100, 100), c.want);
  }
}

TEST(RenderSlide, DrawingOrderAndMasterShapes) {
  // At 72 dpi one pixel is 12700 EMU. Master paints red at (0..100), layout green at (100..200),
  // slide blue at (200..300).
  const std::string master_shape = rect(0, 0, 1270000, 1270000, "FF0000");
  const std::string layout_shape = rect(1270000, 0, 1270000, 1270000, "00FF00");
  const std::string slide_shape = rect(2540000, 0, 1270000, 1270000, "0000FF");
  struct Case {
    const char* name;
    std::string slide_attrs, layout_attrs;
    bool master, layout;
  };
  const Case cases[] = {
      {"all shown", "", "", true, true},
      {"slide hides both", " showMasterSp=\"0\"", "", false, false},
      {"layout hides the master's", "", " showMasterSp=\"0\"", false, true},
      {"false hides nothing", " showMasterSp=\"false\"", "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", c.slide_attrs, "", slide_shape);
    pkg.parts["ppt/slideLayouts/slideLayout1.xml"] = part("sldLayout", c.layout_attrs, "", layout_shape);
    pkg.parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", "", master_shape);
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    using Px = std::array<int, 4>;
    const Px white{255, 255, 255, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    EXPECT_EQ(pixel(*r, 50, 50), c.master ? red : white);
    EXPECT_EQ(pixel(*r, 150, 50), c.layout ? green : white);
    EXPECT_EQ(pixel(*r, 250, 50), (std::array<int, 4>{0, 0, 255, 255}));
  }
}

TEST(RenderSlide, GapCounters) {
  const std::string frame_chart =
      "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></p:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></a:graphic></p:graphicFrame>";
  const std::string frame_ole =
      "<p:graphicFrame><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"/>"
      "</a:graphic></p:graphicFrame>";
  const std::string cust =
      "<p:sp><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm><a:custGeom/>"
      "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></p:spPr></p:sp>";
  const std::string unplaced =
      "<p:sp><p:spPr/><p:txBody><a:p><a:r><a:t>one</a:t></a:r><a:r><a:t>  </a:t></a:r></a:p></p:txBody></p:sp>";
  const std::string pattern = rect(0, 0, 100, 100, "000000").replace(
      rect(0, 0, 100, 100, "000000").find("<a:solidFill>"), 0,
      "<a:pattFill><a:fgClr><a:srgbClr val=\"FF0000\"/></a:fgClr></a:pattFill>");
  const std::string alt = "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                          "<mc:Choice>" + frame_chart + "</mc:Choice><mc:Fallback>" + frame_ole +
                          "</mc:Fallback><mc:Fallback>" + frame_ole + "</mc:Fallback></mc:AlternateContent>";
  Package pkg;
  pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", frame_chart + frame_ole + cust + unplaced + pattern + alt);
  const auto r = pkg.render(72);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->gaps.charts, 1u);
  EXPECT_EQ(r->gaps.graphic_frames, 2u);
  EXPECT_EQ(r->gaps.shapes, 1u);
  EXPECT_EQ(r->gaps.text_runs, 1u);
  EXPECT_EQ(r->gaps.approximated_fills, 1u);
  EXPECT_EQ(r->gaps.images, 0u);
}

TEST(RenderSlide, DeepGroupNestingIsBounded) {
  std::string shapes;
  for (int i = 0; i < 5000; ++i) shapes += "<p:grpSp>";
  shapes += rect(0, 0, 1270000, 1270000, "FF0000");
  for (int i = 0; i < 5000; ++i) shapes += "</p:grpSp>";
  Package pkg;
  pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", shapes);
  const auto r = pkg.render(72);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(pixel(*r, 50, 50), (std::array<int, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace quarn::raster
