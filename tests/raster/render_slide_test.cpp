// Slide rendering from in-memory packages: sizes, argument failures, backgrounds, the drawing order
// of master, layout and slide, and the gap counters.
#include "raster/render_slide.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/slide_deck.h"
#include "support/zip_builder.h"

#include <png.h>
#include <turbojpeg.h>
#include <cstring>

namespace quarn::raster {
namespace {

// Namespace declaration text that the root builders below splice into each start tag, right after
// the element name.
constexpr const char* kNs = test_support::kPresentationNs;
using test_support::relationships_xml;

// Wraps an optional sldSz element. With an empty string the presentation has no slide size, and
// PixelSizes shows the renderer then uses 9144000 x 6858000 EMU: 10 x 7.5 in, so 1500 x 1125
// pixels at 150 dpi.
std::string presentation(const std::string& size) {
  return std::string("<p:presentation ") + kNs + ">" + size + "</p:presentation>";
}

// A root element with a background (may be empty) and shapes.
std::string part(const char* root, const std::string& attrs, const std::string& bg, const std::string& shapes) {
  // `attrs` is appended straight after the namespace text, so it must start with a space, as in "
  // showMasterSp=\"0\"". An empty `bg` leaves the part without p:bg, which sends the background
  // search on to the next part. All shapes go into the one spTree.
  return std::string("<p:") + root + " " + kNs + attrs + "><p:cSld>" + bg + "<p:spTree>" + shapes +
         "</p:spTree></p:cSld></p:" + root + ">";
}

// A background of one sRGB colour given as six hex digits; part() places it inside cSld, ahead of
// spTree.
std::string solid_bg(const char* hex) {
  return std::string("<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"") + hex + "\"/></a:solidFill></p:bgPr></p:bg>";
}

// A rectangle at (x, y) of (cx, cy) EMU filled with `hex`.
std::string rect(long x, long y, long cx, long cy, const char* hex, const std::string& extra = "") {
  // Every rectangle gets id 2 and name "r", and no test here needs them to differ. Units are EMU:
  // at 72 dpi one pixel is 914400 / 72 = 12700 EMU, so 1270000 EMU is 100 pixels. `extra` lands
  // after the fill, still inside spPr.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"r\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" +
         std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" +
         std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"" +
         hex + "\"/></a:solidFill>" + extra + "</p:spPr></p:sp>";
}

// An in-memory deck holding the smallest chain the renderer follows: presentation, one slide, its
// layout, the layout's master and the master's theme. Tests edit or erase entries of `parts`
// before calling render(). Each call builds a fresh zip, so any edit made after one render shows
// up in the next.
struct Package {
  std::map<std::string, std::string> parts;

  Package() {
    // 9144000 x 6858000 EMU is 10 x 7.5 inches, the same 4:3 size used when sldSz is absent.
    parts["ppt/presentation.xml"] = presentation("<p:sldSz cx=\"9144000\" cy=\"6858000\"/>");
    parts["ppt/slides/slide1.xml"] = part("sld", "", "", "");
    // The picture and diagram tests refer to rId2, rId3 or rId5, which only works if the
    // relationship helper numbers entries rId1, rId2, … in list order.
    parts["ppt/slides/_rels/slide1.xml.rels"] = relationships_xml({{"slideLayout", "../slideLayouts/slideLayout1.xml"}});
    parts["ppt/slideLayouts/slideLayout1.xml"] = part("sldLayout", "", "", "");
    parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = relationships_xml({{"slideMaster", "../slideMasters/slideMaster1.xml"}});
    parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", "", "");
    parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = relationships_xml({{"theme", "../theme/theme1.xml"}});
    // themeElements is empty, so there is no colour scheme and no style list unless a test
    // replaces the theme. Style and background references then fall back to the colour they carry.
    parts["ppt/theme/theme1.xml"] =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements/></a:theme>";
  }

  // `ids` stands in for the presentation's slide list and `index` picks from it. The resolver
  // knows only rId7, which it maps to slides/slide1.xml, so any other id leaves the slide
  // unresolved; Failures expects MissingComponent naming that id. system_fonts is off so results
  // do not depend on the fonts of the machine running the tests.
  Result<RasteredSlide> render(float dpi = 150, std::size_t index = 0,
                               std::vector<std::string> ids = {"rId7"}) const {
    // std::map iterates in key order, so the zip entries are sorted by path whatever order a test
    // added them in.
    std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
    auto package = container::OoxmlContainer::from_bytes(test_support::make_zip(entries));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void, and this one returns a Result.
    EXPECT_TRUE(package.has_value());
    // The returned view points at a string literal, so it stays valid after the lambda returns.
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

// Reads one RGBA pixel from a row-major buffer with 4 bytes per pixel; x must be below width and y
// below height. Returning ints makes a failed EXPECT_EQ print numbers rather than characters.
std::array<int, 4> pixel(const RasteredSlide& s, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * s.width + x) * 4;
  return {s.pixels[i], s.pixels[i + 1], s.pixels[i + 2], s.pixels[i + 3]};
}

// Worked sizes: 12192000 EMU is 13.33 in, which is 2000 pixels at 150 dpi. The default 10 x 7.5 in
// gives 960 x 720 at 96 dpi. A negative cx clamps to one pixel while cy still gives 1125. An sldSz
// carrying only cx is ignored as a whole. A dpi of 1e-30 still yields a 1 x 1 image.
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
    // Only the presentation part changes between cases; the slide, layout, master and theme stay
    // the default empty ones.
    pkg.parts["ppt/presentation.xml"] = presentation(c.size);
    const auto r = pkg.render(c.dpi);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->width, c.w);
    EXPECT_EQ(r->height, c.h);
    // The buffer holds exactly width x height pixels of 4 bytes each, with no padding at the end
    // of a row.
    EXPECT_EQ(r->pixels.size(), std::size_t{c.w} * c.h * 4);
    // With no background anywhere in the chain, the corner is opaque white.
    EXPECT_EQ(pixel(*r, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
  }
}

// Each case renders one package and expects a failure of the given kind. An empty `text` skips the
// check on the message.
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
  // -0, infinity and NaN all fail the positivity check. The message prints them as "-0", "inf" and
  // "NaN".
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Worked limit: 254000000 EMU / 12700 = 20000 pixels at 72 dpi. cy is one EMU larger yet still
  // reported as 20000, and the 400 million pixels are refused. The malformed case is a start tag
  // cut off before its ">".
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
       "ppt/presentation.xml: document type declarations are not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    // Every case replaces the presentation part. The index and relationship cases use the
    // well-formed `ok` text, so their failure comes from elsewhere.
    pkg.parts["ppt/presentation.xml"] = c.presentation;
    const auto r = pkg.render(c.dpi, c.index, c.ids);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), c.kind);
    if (!c.text.empty()) {
      EXPECT_EQ(r.error().text(), c.text);
    }
  }
  // Out-of-range failures also carry the requested index and the section count: the list holds one
  // id and index 1 is asked for.
  Package pkg;
  const auto r = pkg.render(150, 1);
  EXPECT_EQ(r.error().index(), 1u);
  EXPECT_EQ(r.error().count(), 1u);

  // A side wider than one image surface is drawn in tiles: every size within the pixel limit renders.
  Package over;
  // 508000000 / 12700 = 40000 pixels wide and 127000 / 12700 = 10 high at 72 dpi. That is only
  // 400000 pixels in all, so the render must succeed and keep both sides exact.
  over.parts["ppt/presentation.xml"] = presentation("<p:sldSz cx=\"508000000\" cy=\"127000\"/>");
  const auto wide = over.render(72);
  ASSERT_TRUE(wide.has_value()) << wide.error().message();
  EXPECT_EQ(wide->width, 40000u);
  EXPECT_EQ(wide->height, 10u);
}

TEST(RenderSlide, MissingAndMalformedParts) {
  Package missing;
  missing.parts.erase("ppt/slides/slide1.xml");
  // With the slide part erased, the resolved path names nothing. That is reported as
  // MissingComponent, not InvalidData.
  const auto a = missing.render();
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().kind(), Error::Kind::MissingComponent);

  // A malformed part is named in the failure, whichever it is.
  for (const char* name : {"ppt/presentation.xml", "ppt/slides/slide1.xml", "ppt/slideLayouts/slideLayout1.xml",
                           "ppt/slideMasters/slideMaster1.xml", "ppt/theme/theme1.xml"}) {
    SCOPED_TRACE(name);
    Package broken;
    // The same broken text goes into one part at a time: an a:t that is opened and never closed
    // before p:sld ends. The theme is included, so a malformed theme fails the whole render,
    // unlike a malformed theme relationship part (see ThemeBackgroundFills).
    broken.parts[name] = "<p:sld><a:t>x</p:sld>";
    const auto b = broken.render();
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error().kind(), Error::Kind::InvalidData);
    EXPECT_TRUE(b.error().text().starts_with(std::string(name) + ": ")) << b.error().text();
  }

  // Without a layout relationship the slide renders alone.
  Package alone;
  // Erasing the slide's relationships also cuts the path to the master, so its red background is
  // never reached and the page stays white.
  alone.parts.erase("ppt/slides/_rels/slide1.xml.rels");
  alone.parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", solid_bg("FF0000"), "");
  const auto c = alone.render(72);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(pixel(*c, 10, 10), (std::array<int, 4>{255, 255, 255, 255}));
}

// The search runs slide, layout, master. Each case samples (100, 100) on a 720 x 540 page.
TEST(RenderSlide, BackgroundSearch) {
  struct Case {
    const char* name;
    std::string slide_bg, layout_bg, master_bg;
    std::array<int, 4> want;
  };
  // In the noFill case the slide's bgPr lists noFill before a red solidFill, and the layout's
  // green shows: noFill on the slide hands the background on rather than painting red or leaving
  // white. In the bgRef case the theme has no background list to index, so idx 1001 falls back to
  // the cyan inside the reference.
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

// Shapes are drawn master first, then layout, then slide. showMasterSp="0" on the slide hides both
// the layout's and the master's shapes; on the layout it hides only the master's. Of the values
// tried, only "0" hides anything; "false" does not.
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
  // Every case expects the slide's own blue rectangle, so showMasterSp never hides the slide's own
  // shapes.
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
    // (50, 50), (150, 50) and (250, 50) sit in the middle of the master, layout and slide
    // rectangles.
    EXPECT_EQ(pixel(*r, 50, 50), c.master ? red : white);
    EXPECT_EQ(pixel(*r, 150, 50), c.layout ? green : white);
    EXPECT_EQ(pixel(*r, 250, 50), (std::array<int, 4>{0, 0, 255, 255}));
  }
}

TEST(RenderSlide, GapCounters) {
  // A chart frame. It raises `charts` and not `graphic_frames`; otherwise the frame totals below
  // could not come out at two.
  const std::string frame_chart =
      "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></p:xfrm><a:graphic><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></a:graphic></p:graphicFrame>";
  const std::string frame_ole =
      "<p:graphicFrame><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"/>"
      "</a:graphic></p:graphicFrame>";
  // Custom geometry with no paths and no nvSpPr. This shape and the unplaced one together yield
  // the single shape gap expected below.
  const std::string cust =
      "<p:sp><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm><a:custGeom/>"
      "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></p:spPr></p:sp>";
  // A shape whose spPr has no xfrm and that holds two runs, the second only spaces. text_runs
  // still comes out 1.
  const std::string unplaced =
      "<p:sp><p:spPr/><p:txBody><a:p><a:r><a:t>one</a:t></a:r><a:r><a:t>  </a:t></a:r></a:p></p:txBody></p:sp>";
  // A replace of length 0 at the first "<a:solidFill>" inserts a pattern fill ahead of the solid
  // one in the same spPr. It is the one pattFill on the slide, matching approximated_fills of 1.
  const std::string pattern = rect(0, 0, 100, 100, "000000").replace(
      rect(0, 0, 100, 100, "000000").find("<a:solidFill>"), 0,
      "<a:pattFill><a:fgClr><a:srgbClr val=\"FF0000\"/></a:fgClr></a:pattFill>");
  // The alternate block has a chart Choice and two OLE Fallbacks. With charts at 1 and
  // graphic_frames at 2, the block adds just one OLE frame: its Choice is not walked and only one
  // Fallback is.
  const std::string alt = "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                          "<mc:Choice>" + frame_chart + "</mc:Choice><mc:Fallback>" + frame_ole +
                          "</mc:Fallback><mc:Fallback>" + frame_ole + "</mc:Fallback></mc:AlternateContent>";
  Package pkg;
  pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", frame_chart + frame_ole + cust + unplaced + pattern + alt);
  const auto r = pkg.render(72);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // Gaps tally what was left out or approximated; no picture is referenced, so images stays 0.
  EXPECT_EQ(r->gaps.charts, 1u);
  EXPECT_EQ(r->gaps.graphic_frames, 2u);
  EXPECT_EQ(r->gaps.shapes, 1u);
  EXPECT_EQ(r->gaps.text_runs, 1u);
  EXPECT_EQ(r->gaps.approximated_fills, 1u);
  EXPECT_EQ(r->gaps.images, 0u);
}

// Groups nested deeper than the walk goes leave their shape undrawn; deeper than the tokenizer reads,
// the slide part is refused.
TEST(RenderSlide, DeepGroupNestingIsBounded) {
  // Worked depths: 1000 nested groups stay under the tokenizer's 1024 element levels even with
  // sld, cSld, spTree and the rectangle's own elements added. They do exceed the walk, so the red
  // rectangle is not drawn. 5000 groups exceed 1024, and the whole slide part is refused.
  struct Case {
    const char* name;
    int levels;
    bool rendered;
  };
  const Case cases[] = {{"1,000 levels", 1000, true}, {"5,000 levels", 5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shapes;
    // Opening and closing tags are written in separate loops, so the rectangle sits inside every
    // group.
    for (int i = 0; i < c.levels; ++i) shapes += "<p:grpSp>";
    shapes += rect(0, 0, 1270000, 1270000, "FF0000");
    for (int i = 0; i < c.levels; ++i) shapes += "</p:grpSp>";
    Package pkg;
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", shapes);
    const auto r = pkg.render(72);
    ASSERT_EQ(r.has_value(), c.rendered) << (r ? "" : r.error().message());
    if (c.rendered) {
      EXPECT_EQ(pixel(*r, 50, 50), (std::array<int, 4>{255, 255, 255, 255}));
    } else {
      EXPECT_EQ(r.error().kind(), Error::Kind::InvalidData);
      EXPECT_TRUE(r.error().text().starts_with("ppt/slides/slide1.xml: elements nested more than 1024 deep"))
          << r.error().text();
    }
  }
}

// The deepest shapes the walk reaches are in the parsed tree with all they need: a markup-compatibility
// fallback costs two levels, so 64 of them put a shape 132 levels down; groups 64 deep hold a drawn
// shape, and the group one level further is left out and counted.
TEST(RenderSlide, DeepestShapesTheWalkReachesAreDrawn) {
  // The 64 alternate-content blocks hold the red rectangle at 0..100 pixels and the 64 groups hold
  // the blue one at 200..300. A 65th group holds the green one at 400..500. Red and blue are
  // drawn, while the green spot stays white and is the single shape gap.
  constexpr int kLevels = 64;
  std::string fallbacks, groups;
  for (int i = 0; i < kLevels; ++i) fallbacks += "<mc:AlternateContent><mc:Fallback>";
  fallbacks += rect(0, 0, 1270000, 1270000, "FF0000");
  for (int i = 0; i < kLevels; ++i) fallbacks += "</mc:Fallback></mc:AlternateContent>";
  for (int i = 0; i < kLevels; ++i) groups += "<p:grpSp>";
  groups += rect(2540000, 0, 1270000, 1270000, "0000FF") + "<p:grpSp>" + rect(5080000, 0, 1270000, 1270000, "00FF00") +
            "</p:grpSp>";
  for (int i = 0; i < kLevels; ++i) groups += "</p:grpSp>";
  Package pkg;
  pkg.parts["ppt/slides/slide1.xml"] =
      part("sld", " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"", "", fallbacks + groups);
  const auto r = pkg.render(72);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(pixel(*r, 50, 50), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*r, 250, 50), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*r, 450, 50), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(r->gaps.shapes, 1u);
}

// A placeholder shape of `type` with optional position and properties.
std::string ph_shape(const std::string& ph_attrs, const std::string& sp_pr, const std::string& rest = "") {
  // `ph_attrs` go into p:ph, `sp_pr` into spPr, and `rest` (a txBody or a p:style) after spPr.
  // cNvPr has an extLst child, so it is written with an end tag.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"ph\"><a:extLst/></p:cNvPr><p:cNvSpPr/><p:nvPr><p:ph " + ph_attrs +
         "/></p:nvPr></p:nvSpPr><p:spPr>" + sp_pr + "</p:spPr>" + rest + "</p:sp>";
}

// An a:xfrm with offset and extent in EMU, used for placeholders, styled shapes and pictures here.
std::string xfrm(long x, long y, long cx, long cy) {
  return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// (50, 50) lies inside the 0..100 square and (150, 50) inside 100..200, so each case shows which
// part's position and which fill won.
TEST(RenderSlide, PlaceholdersInheritPositionAndFill) {
  const std::string fill_red = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";
  const std::string body = "<p:txBody><a:p><a:r><a:t>Title</a:t></a:r></a:p></p:txBody>";
  struct Case {
    const char* name;
    std::string slide_shape, layout_shapes, master_shapes;
    std::array<int, 4> at_50, at_150;
    std::uint32_t text_runs;
  };
  using Px = std::array<int, 4>;
  const Px white{255, 255, 255, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  // Worked matches: a slide title takes the layout title's 0..100 square over the master's
  // 100..200. With no layout shapes, it matches the master's ctrTitle and lands at 100..200. A
  // slide placeholder with only idx="3" takes the layout entry with idx 3, even though a body
  // entry comes first.
  const Case cases[] = {
      {"position from the layout title", ph_shape("type=\"title\"", fill_red),
       ph_shape("type=\"title\"", xfrm(0, 0, 1270000, 1270000)), ph_shape("type=\"title\"", xfrm(1270000, 0, 1270000, 1270000)),
       red, white, 0},
      {"position from the master when the layout has none", ph_shape("type=\"title\"", fill_red), "",
       ph_shape("type=\"ctrTitle\"", xfrm(1270000, 0, 1270000, 1270000)), white, red, 0},
      {"idx match wins over type", ph_shape("idx=\"3\"", fill_red),
       ph_shape("type=\"body\"", xfrm(1270000, 0, 1270000, 1270000)) + ph_shape("type=\"pic\" idx=\"3\"", xfrm(0, 0, 1270000, 1270000)),
       "", red, white, 0},
      {"fill from the layout", ph_shape("type=\"title\"", xfrm(0, 0, 1270000, 1270000)),
       ph_shape("type=\"title\"", "<a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill>"), "", blue, white, 0},
      // Without a theme fill list a style reference gives its own colour.
      {"the slide shape's own style beats the master's noFill",
       ph_shape("type=\"title\"", xfrm(0, 0, 1270000, 1270000),
                "<p:style><a:fillRef idx=\"1\"><a:srgbClr val=\"0000FF\"/></a:fillRef></p:style>"),
       "", ph_shape("type=\"title\"", "<a:noFill/>"), blue, white, 0},
      {"the own style beats the layout's fill too",
       ph_shape("type=\"title\"", xfrm(0, 0, 1270000, 1270000),
                "<p:style><a:fillRef idx=\"1\"><a:srgbClr val=\"0000FF\"/></a:fillRef></p:style>"),
       ph_shape("type=\"title\"", fill_red), "", blue, white, 0},
      {"the own spPr's noFill beats the own style",
       ph_shape("type=\"title\"", xfrm(0, 0, 1270000, 1270000) + "<a:noFill/>",
                "<p:style><a:fillRef idx=\"1\"><a:srgbClr val=\"0000FF\"/></a:fillRef></p:style>"),
       ph_shape("type=\"title\"", fill_red), "", white, white, 0},
      {"an own style of idx 0 leaves the inherited fill",
       ph_shape("type=\"title\"", xfrm(0, 0, 1270000, 1270000),
                "<p:style><a:fillRef idx=\"0\"><a:srgbClr val=\"0000FF\"/></a:fillRef></p:style>"),
       ph_shape("type=\"title\"", fill_red), "", red, white, 0},
      {"an inherited style still loses to the master's noFill",
       ph_shape("type=\"title\"", xfrm(0, 0, 1270000, 1270000)), "",
       ph_shape("type=\"title\"", "<a:noFill/>",
                "<p:style><a:fillRef idx=\"1\"><a:srgbClr val=\"0000FF\"/></a:fillRef></p:style>"),
       white, white, 0},
      {"xfrm without ext is not drawn", ph_shape("type=\"title\"", "<a:xfrm><a:off x=\"0\" y=\"0\"/></a:xfrm>" + fill_red, body),
       ph_shape("type=\"title\"", xfrm(0, 0, 1270000, 1270000)), "", white, white, 1},
  };
  // Fill order shown by the cases: the shape's own spPr noFill beats its own style, and its own
  // style with idx above 0 beats an inherited fill or noFill. A style of idx 0 leaves the
  // inherited fill, and an inherited style loses to the inherited noFill. An xfrm without ext is
  // not completed from the layout, so that shape is not drawn and its run counts as a gap.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", c.slide_shape);
    pkg.parts["ppt/slideLayouts/slideLayout1.xml"] = part("sldLayout", "", "", c.layout_shapes);
    pkg.parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", "", c.master_shapes);
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(pixel(*r, 50, 50), c.at_50);
    EXPECT_EQ(pixel(*r, 150, 50), c.at_150);
    EXPECT_EQ(r->gaps.text_runs, c.text_runs);
  }
}

TEST(RenderSlide, StyleReferences) {
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:fmtScheme>"
      "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:noFill/></a:fillStyleLst>"
      "<a:lnStyleLst><a:ln w=\"6350\"/><a:ln w=\"254000\"/></a:lnStyleLst></a:fmtScheme></a:themeElements></a:theme>";
  const auto shape = [](const std::string& sp_pr, const std::string& style) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
           xfrm(635000, 635000, 1270000, 1270000) + sp_pr + "</p:spPr><p:style>" + style + "</p:style></p:sp>";
  };
  // phClr in the chosen style entry takes the colour written inside the reference, here green.
  const std::string fill_ref1 = "<a:fillRef idx=\"1\"><a:srgbClr val=\"00FF00\"/></a:fillRef>";
  using Px = std::array<int, 4>;
  const Px white{255, 255, 255, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
  struct Case {
    const char* name;
    std::string sp_pr, style;
    Px centre, edge;  // (100, 100) and (50, 100), the shape's left side
  };
  // Worked: lnRef idx 2 picks the 254000 EMU line, 254000 / 12700 = 20 pixels wide. On the edge at
  // x 50 it reaches (52, 100) but not the centre. fillRef idx 3 points past the two-entry fill
  // list and uses the reference's own colour. grpFill with no enclosing group still ends up with
  // the style's fill.
  const Case cases[] = {
      {"fillRef through phClr", "", fill_ref1, green, green},
      {"noFill beats the style", "<a:noFill/>", fill_ref1, white, white},
      {"grpFill takes the style", "<a:grpFill/>", fill_ref1, green, green},
      {"fillRef idx 0 gives nothing", "", "<a:fillRef idx=\"0\"><a:srgbClr val=\"00FF00\"/></a:fillRef>", white, white},
      {"fillRef past the list falls back to its colour", "", "<a:fillRef idx=\"3\"><a:srgbClr val=\"00FF00\"/></a:fillRef>",
       green, green},
      {"explicit noFill in the theme list", "", "<a:fillRef idx=\"2\"><a:srgbClr val=\"00FF00\"/></a:fillRef>", white, white},
      {"lnRef width from the theme", "<a:noFill/>", "<a:lnRef idx=\"2\"><a:srgbClr val=\"000000\"/></a:lnRef>", white, black},
      {"lnRef idx 0 has no colour", "<a:noFill/>", "<a:lnRef idx=\"0\"><a:srgbClr val=\"000000\"/></a:lnRef>", white, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/theme/theme1.xml"] = theme;
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", shape(c.sp_pr, c.style));
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(pixel(*r, 100, 100), c.centre);
    EXPECT_EQ(pixel(*r, 52, 100), c.edge);
  }
}

// Encodes a w x h opaque PNG with libpng's simplified API. The first write call passes no buffer
// and only reports the size needed; the second fills a string of that size.
std::string png_bytes(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> px;
  // For w = 8, columns 0..3 get the colour and columns 4..7 are black, on every row.
  for (int i = 0; i < w * h; ++i) {
    // Left half in the colour, right half black.
    const bool left = (i % w) < w / 2;
    px.insert(px.end(), {left ? r : std::uint8_t{0}, left ? g : std::uint8_t{0}, left ? b : std::uint8_t{0}, 255});
  }
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
  return out;
}

// Each picture fills 2540000 x 1270000 EMU, 200 x 100 pixels at 72 dpi. The 8 x 4 red-and-black
// image stretched over it puts red at x 0..100 and black at 100..200, which the cases sample at x
// 60 and 140.
TEST(RenderSlide, Pictures) {
  const auto pic = [](const std::string& rel, const std::string& src_rect) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
           rel + "\"/>" + src_rect + "<a:stretch/></p:blipFill><p:spPr>" + xfrm(0, 0, 2540000, 1270000) +
           "<a:prstGeom prst=\"rect\"/></p:spPr></p:pic>";
  };
  using Px = std::array<int, 4>;
  const Px white{255, 255, 255, 255}, red{255, 0, 0, 255}, black{0, 0, 0, 255};
  struct Case {
    const char* name;
    std::string shapes;
    Px left, right;  // pixels (60, 50) and (140, 50)
    std::uint32_t image_gaps;
  };
  // srcRect values are thousandths of a percent. r="50000" cuts off the right 50%, leaving the red
  // half stretched over the whole frame. l="60000" with r="50000" removes 110%, so nothing is left
  // and the picture is skipped and counted. rId3 is the .gif part, rId9 does not exist, and rId4
  // reaches image1.png by an absolute path, drawing it again without a gap.
  const Case cases[] = {
      {"stretched", pic("rId2", ""), red, black, 0},
      {"cropped to the left half", pic("rId2", "<a:srcRect r=\"50000\"/>"), red, red, 0},
      {"crop that leaves nothing", pic("rId2", "<a:srcRect l=\"60000\" r=\"50000\"/>"), white, white, 1},
      {"not a picture format", pic("rId3", ""), white, white, 1},
      {"unknown relationship", pic("rId9", ""), white, white, 1},
      {"same part twice", pic("rId2", "") + pic("rId4", ""), red, black, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/media/image1.png"] = png_bytes(8, 4, 255, 0, 0);
    // Ten bytes beginning with a GIF signature. The case that uses this part expects white and one
    // image gap.
    pkg.parts["ppt/media/image2.gif"] = "GIF89a....";
    pkg.parts["ppt/slides/_rels/slide1.xml.rels"] =
        relationships_xml({{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"image", "../media/image1.png"},
              {"image", "../media/image2.gif"}, {"image", "/ppt/media/image1.png"}});
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", c.shapes);
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(pixel(*r, 60, 50), c.left);
    EXPECT_EQ(pixel(*r, 140, 50), c.right);
    EXPECT_EQ(r->gaps.images, c.image_gaps);
  }
}

// The theme's scheme gives dk1 navy, lt1 white, dk2 maroon and lt2 yellow. The master paints its
// background in bg1, and the slide's rectangle at 0..100 pixels uses tx1.
TEST(RenderSlide, LayoutColourMapOverride) {
  // Background and a shape in bg1 and tx1; the master maps them to lt1 (white) and dk1 (dark blue), a
  // dark layout maps them the other way round.
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
      "<a:clrScheme name=\"c\"><a:dk1><a:srgbClr val=\"000080\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
      "<a:dk2><a:srgbClr val=\"800000\"/></a:dk2><a:lt2><a:srgbClr val=\"FFFF00\"/></a:lt2></a:clrScheme>"
      "</a:themeElements></a:theme>";
  const std::string master = std::string("<p:sldMaster ") + kNs +
                             "><p:cSld><p:bg><p:bgPr><a:solidFill><a:schemeClr val=\"bg1\"/></a:solidFill></p:bgPr>"
                             "</p:bg><p:spTree/></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"/>"
                             "</p:sldMaster>";
  // The dark override swaps light and dark. keep defers to the map of the part above. own maps bg1
  // to lt2 (yellow) and tx1 to dk2 (maroon).
  const std::string dark = "<p:clrMapOvr><a:overrideClrMapping bg1=\"dk1\" tx1=\"lt1\" bg2=\"dk2\" tx2=\"lt2\"/></p:clrMapOvr>";
  const std::string keep = "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>";
  const std::string own = "<p:clrMapOvr><a:overrideClrMapping bg1=\"lt2\" tx1=\"dk2\" bg2=\"lt1\" tx2=\"dk1\"/></p:clrMapOvr>";
  const std::string shape = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"r\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
                            xfrm(0, 0, 1270000, 1270000) +
                            "<a:prstGeom prst=\"rect\"/><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></p:spPr></p:sp>";
  // Only the slide gets the tx1 rectangle, and the layout's spTree stays empty. The clrMapOvr
  // follows cSld inside the root.
  const auto with_map = [&](const char* root, const std::string& map) {
    return std::string("<p:") + root + " " + kNs + "><p:cSld><p:spTree>" + (std::string(root) == "sld" ? shape : "") +
           "</p:spTree></p:cSld>" + map + "</p:" + root + ">";
  };
  using Px = std::array<int, 4>;
  const Px white{255, 255, 255, 255}, navy{0, 0, 128, 255}, yellow{255, 255, 0, 255}, maroon{128, 0, 0, 255};
  struct Case {
    const char* name;
    std::string slide_map, layout_map;
    Px background, text;  // pixels (300, 300) and (50, 50)
  };
  // Worked: with the dark layout, bg1 goes to dk1, so the master's background turns navy, and tx1
  // goes to lt1, white. A slide with masterClrMapping takes that layout override rather than the
  // master's own map, just as a slide with no clrMapOvr does. The master's background is therefore
  // resolved through the slide's effective map.
  const Case cases[] = {
      {"master's map", "", "", white, navy},
      {"dark layout, slide keeps the master's map", keep, dark, navy, white},
      {"dark layout, slide without clrMapOvr", "", dark, navy, white},
      {"the slide's own override wins", own, dark, yellow, maroon},
      {"layout keeping the master's map", keep, keep, white, navy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/theme/theme1.xml"] = theme;
    pkg.parts["ppt/slideMasters/slideMaster1.xml"] = master;
    pkg.parts["ppt/slideLayouts/slideLayout1.xml"] = with_map("sldLayout", c.layout_map);
    pkg.parts["ppt/slides/slide1.xml"] = with_map("sld", c.slide_map);
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(pixel(*r, 300, 300), c.background);
    EXPECT_EQ(pixel(*r, 50, 50), c.text);
  }
}

// bgRef indexes from 1001 upward select entries of bgFillStyleLst: 1001 is the phClr solid fill,
// 1002 noFill, 1003 the stretched picture and 1004 the duotone picture. The picture's rId1 is
// resolved through the theme's relationship part; the master's own rId1 is its theme.
TEST(RenderSlide, ThemeBackgroundFills) {
  // The theme's background fill styles: a colour taken from the reference, and a picture whose
  // relationship lives with the theme (its id means something else to the master), as it is and
  // in duotone.
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><a:themeElements><a:fmtScheme>"
      "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:noFill/>"
      "<a:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>"
      "<a:blipFill><a:blip r:embed=\"rId1\"><a:duotone><a:schemeClr val=\"phClr\"/><a:srgbClr val=\"FFFFFF\"/>"
      "</a:duotone></a:blip><a:stretch><a:fillRect/></a:stretch></a:blipFill></a:bgFillStyleLst>"
      "</a:fmtScheme></a:themeElements></a:theme>";
  const auto bg_ref = [](const char* idx) {
    return std::string("<p:bg><p:bgRef idx=\"") + idx + "\"><a:srgbClr val=\"00FFFF\"/></p:bgRef></p:bg>";
  };
  using Px = std::array<int, 4>;
  const Px white{255, 255, 255, 255}, cyan{0, 255, 255, 255}, red{255, 0, 0, 255}, black{0, 0, 0, 255};
  struct Case {
    const char* name;
    std::string master_bg;
    std::optional<std::string> theme_rels;
    Px left, right;  // pixels (100, 100) and (600, 100)
    std::uint32_t image_gaps;
  };
  // Worked: the stretched 8 x 4 image covers 720 x 540 pixels, so (100, 100) is red and (600, 100)
  // black. In duotone, black (luminance 0) takes the first colour, the reference's cyan. Red, at
  // 76 of 255, moves each channel from cyan toward white by 76/255: red becomes 0 + 76 = 76, while
  // green and blue stay 255.
  const Case cases[] = {
      {"colour of the reference", bg_ref("1001"), std::nullopt, cyan, cyan, 0},
      {"no fill", bg_ref("1002"), std::nullopt, white, white, 0},
      {"picture through the theme's relationships", bg_ref("1003"), relationships_xml({{"image", "../media/image1.png"}}), red,
       black, 0},
      // Recoloured from the reference's colour (black) to white (full luminance); red has 76 of 255.
      {"picture in duotone", bg_ref("1004"), relationships_xml({{"image", "../media/image1.png"}}), Px{76, 255, 255, 255}, cyan, 0},
      {"picture whose relationship is missing", bg_ref("1003"), std::nullopt, white, white, 1},
      {"picture part missing", bg_ref("1003"), relationships_xml({{"image", "../media/absent.png"}}), white, white, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/theme/theme1.xml"] = theme;
    pkg.parts["ppt/media/image1.png"] = png_bytes(8, 4, 255, 0, 0);
    // Cases without a theme relationship part leave rId1 unresolved: the page stays white and one
    // image gap is counted.
    if (c.theme_rels) pkg.parts["ppt/theme/_rels/theme1.xml.rels"] = *c.theme_rels;
    pkg.parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", c.master_bg, "");
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(pixel(*r, 100, 100), c.left);
    EXPECT_EQ(pixel(*r, 600, 100), c.right);
    EXPECT_EQ(r->gaps.images, c.image_gaps);
  }
  // A malformed theme relationship part costs the theme's pictures, not the slide.
  Package broken;
  broken.parts["ppt/theme/theme1.xml"] = theme;
  // Truncated XML in the theme's relationship part. The render still succeeds, and style 1001,
  // which needs no relationship, still paints cyan.
  broken.parts["ppt/theme/_rels/theme1.xml.rels"] = "<Relationships";
  broken.parts["ppt/slideMasters/slideMaster1.xml"] = part("sldMaster", "", bg_ref("1001"), "");
  const auto r = broken.render(72);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(pixel(*r, 100, 100), cyan);
}

// Worked: ext 2540000 x 1270000 over chExt 2540000 x 2540000 scales x by 1 and y by 0.5, and off
// minus chOff moves the child 1270000 EMU (100 pixels). The child's 0..100 square becomes x
// 100..200 and y 0..50, so y 25 is inside it.
TEST(RenderSlide, GroupTransforms) {
  const auto group = [](const std::string& xfrm_attrs, const std::string& inner) {
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>" +
           xfrm_attrs + "</p:grpSpPr>" + inner + "</p:grpSp>";
  };
  // The child occupies the left half of the group's child space.
  const std::string child = rect(0, 0, 1270000, 1270000, "FF0000");
  const std::string scaled = "<a:xfrm><a:off x=\"1270000\" y=\"0\"/><a:ext cx=\"2540000\" cy=\"1270000\"/>"
                             "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"2540000\" cy=\"2540000\"/></a:xfrm>";
  using Px = std::array<int, 4>;
  const Px white{255, 255, 255, 255}, red{255, 0, 0, 255};
  struct Case {
    const char* name;
    std::string xfrm;
    Px p50, p150, p250;  // at (50, 25), (150, 25), (250, 25)
  };
  // Without chOff and chExt, the child is drawn at its own coordinates, 0..100, and is not moved
  // by the group's offset. flipH="1" mirrors inside the group's 100..300, mapping 100..200 to
  // 200..300. replace at position 7 inserts the attribute just after "<a:xfrm" in the start tag.
  const Case cases[] = {
      {"no chOff or chExt keeps positions", "<a:xfrm><a:off x=\"1270000\" y=\"0\"/><a:ext cx=\"2540000\" cy=\"1270000\"/></a:xfrm>",
       red, white, white},
      {"moved by the child offset", scaled, white, red, white},
      {"flipH 1", std::string(scaled).replace(7, 0, " flipH=\"1\""), white, white, red},
      {"flipH true is not a flip", std::string(scaled).replace(7, 0, " flipH=\"true\""), white, red, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", group(c.xfrm, child));
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(pixel(*r, 50, 25), c.p50);
    EXPECT_EQ(pixel(*r, 150, 25), c.p150);
    EXPECT_EQ(pixel(*r, 250, 25), c.p250);
  }
}


// Encodes a uniform grey w x h JPEG (128 in every channel) at quality 95 with TurboJPEG. `gray`
// selects single-component grayscale sampling instead of full 4:4:4 colour, and pitch 0 means rows
// of w * 3 bytes. The library-owned output is copied into the string and then released with
// tjFree.
std::string jpeg_bytes(int w, int h, bool gray) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3, 128);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, px.data(), w, 0, h, TJPF_RGB, &out, &size, gray ? TJSAMP_GRAY : TJSAMP_444, 95, 0);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

TEST(RenderSlide, JpegPicturesAndBrokenOnes) {
  // A picture with no prstGeom and no stretch element, covering 200 x 100 pixels; each case
  // samples its centre, (100, 50).
  const std::string pic =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip "
      "r:embed=\"rId2\"/></p:blipFill><p:spPr>" + xfrm(0, 0, 2540000, 1270000) + "</p:spPr></p:pic>";
  struct Case {
    const char* name;
    std::string bytes;
    int grey;  // expected channel value at the centre, or -1 for white with a gap
  };
  const std::string good = jpeg_bytes(16, 8, false);
  // JPEG is lossy, so decoded grey is checked within 3 of 128. Each broken case — a file cut to a
  // third, the three start-marker bytes, a PNG signature under a .jpg name — must still render the
  // slide, leaving the picture white and counting one image gap.
  const Case cases[] = {
      {"colour", good, 128},
      {"grayscale", jpeg_bytes(16, 8, true), 128},
      {"truncated", good.substr(0, good.size() / 3), -1},
      {"three bytes of a start marker", "\xFF\xD8\xFF", -1},
      {"png signature only", "\x89PNG", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/media/image1.jpg"] = c.bytes;
    pkg.parts["ppt/slides/_rels/slide1.xml.rels"] =
        relationships_xml({{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"image", "../media/image1.jpg"}});
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", pic);
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    const auto px = pixel(*r, 100, 50);
    if (c.grey < 0) {
      EXPECT_EQ(px, (std::array<int, 4>{255, 255, 255, 255}));
      EXPECT_EQ(r->gaps.images, 1u);
    } else {
      EXPECT_NEAR(px[0], c.grey, 3);
      EXPECT_NEAR(px[1], c.grey, 3);
      EXPECT_NEAR(px[2], c.grey, 3);
      EXPECT_EQ(r->gaps.images, 0u);
    }
  }
}

TEST(RenderSlide, DiagramDrawings) {
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"d\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></p:xfrm><a:graphic>"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"><dgm:relIds "
      "xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rId5\"/></a:graphicData>"
      "</a:graphic></p:graphicFrame>";
  // The data model holds no shapes. Its dataModelExt relId="rId6" is the only pointer from the
  // data to the drawing part.
  const std::string data =
      "<dgm:dataModel xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"><dgm:extLst><a:ext "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><dsp:dataModelExt "
      "xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" relId=\"rId6\"/></a:ext></dgm:extLst>"
      "</dgm:dataModel>";
  const auto drawing_of = [&](const std::string& tree) {
    return "<dsp:drawing xmlns:dsp=\"http://schemas.microsoft.com/office/drawing/2008/diagram\" " + std::string(kNs) +
           "><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id=\"0\" name=\"\"/><dsp:cNvGrpSpPr/></dsp:nvGrpSpPr><dsp:grpSpPr/>" +
           tree + "</dsp:spTree></dsp:drawing>";
  };
  const auto drawing = [&](const std::string& more) {
    return drawing_of("<dsp:sp><dsp:spPr>" + xfrm(0, 0, 1270000, 1270000) +
                      "<a:prstGeom prst=\"rect\"/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></dsp:spPr>"
                      "</dsp:sp>" +
                      more);
  };
  struct Case {
    const char* name;
    std::optional<std::string> drawing;  // nothing: the drawing part is missing
    bool data_present;
    std::uint32_t frame_gaps;
    bool drawn;  // the red shape shows
  };
  // The drawing shape sits at (0, 0) of the frame, which is 100 pixels right at 72 dpi.
  const Case cases[] = {
      {"drawn at the frame's offset", drawing(""), true, 0, true},
      {"missing data part", drawing(""), false, 1, false},
      {"missing drawing part", std::nullopt, true, 1, false},
      // Tools that keep only the diagram's data write a drawing without shapes: the frame shows nothing.
      {"drawing without shapes", drawing_of(""), true, 1, false},
      {"drawing with only an empty group", drawing_of("<dsp:grpSp><dsp:grpSpPr/></dsp:grpSp>"), true, 1, false},
      // The drawing names itself through a diagram frame of its own: walked once, the inner frame counts.
      {"a drawing that holds itself", drawing(frame), true, 1, true},
  };
  // The frame's r:dm="rId5" resolves through the slide relationships to data1.xml: rId1 is the
  // layout, rId2 to rId4 are images, rId5 the data and rId6 the drawing. The data's relId="rId6"
  // then names drawing1.xml through those same slide relationships. The drawing's 0..100 square
  // lands at the frame's offset of 100 pixels, making (150, 50) red even though the frame's ext is
  // only 10 EMU.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Package pkg;
    pkg.parts["ppt/slides/_rels/slide1.xml.rels"] =
        relationships_xml({{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"image", "x"}, {"image", "y"}, {"image", "z"},
              {"diagramData", "../diagrams/data1.xml"}, {"diagramDrawing", "../diagrams/drawing1.xml"}});
    // The drawing's own relationships put data1.xml at rId5 and drawing1.xml at rId6, so a diagram
    // frame inside the drawing leads back to the same drawing.
    pkg.parts["ppt/diagrams/_rels/drawing1.xml.rels"] =
        relationships_xml({{"image", "x"}, {"image", "y"}, {"image", "z"}, {"image", "w"}, {"diagramData", "data1.xml"},
              {"diagramDrawing", "drawing1.xml"}});
    if (c.data_present) pkg.parts["ppt/diagrams/data1.xml"] = data;
    if (c.drawing) pkg.parts["ppt/diagrams/drawing1.xml"] = *c.drawing;
    pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", frame);
    const auto r = pkg.render(72);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // Every failure mode — missing data, missing drawing, no shapes, an empty group — counts the
    // frame once. The drawing that holds itself draws its square once and counts only the inner
    // frame.
    EXPECT_EQ(r->gaps.graphic_frames, c.frame_gaps);
    EXPECT_EQ(pixel(*r, 150, 50), c.drawn ? (std::array<int, 4>{255, 0, 0, 255}) : (std::array<int, 4>{255, 255, 255, 255}));
  }
}


// Every value goes into rotation, offset, extent, the blockArc adjust values, and a group's size
// and child extents, where chExt cy is always 0. Each filled shape also has a 1e308 line width
// with dashes and an oval end. The test asks only that the render succeeds with a buffer matching
// the page size.
TEST(RenderSlide, HostileNumbersDrawNothingHarmful) {
  const auto shape = [](const std::string& xfrm_text, const std::string& geom) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm_text + geom +
           "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:ln w=\"1e308\"><a:solidFill><a:srgbClr "
           "val=\"000000\"/></a:solidFill><a:prstDash val=\"dash\"/><a:tailEnd type=\"oval\"/></a:ln></p:spPr></p:sp>";
  };
  // Infinities, NaN, zero, a negative and an integer beyond the 64-bit range, each written as
  // attribute text that the reader must parse.
  const char* const values[] = {"1e308", "-1e308", "NaN", "inf", "-inf", "0", "-5", "99999999999999999999"};
  std::string shapes;
  for (const char* v : values) {
    const std::string V = v;
    shapes += shape("<a:xfrm rot=\"" + V + "\"><a:off x=\"" + V + "\" y=\"0\"/><a:ext cx=\"100000\" cy=\"" + V +
                        "\"/></a:xfrm>",
                    "<a:prstGeom prst=\"blockArc\"><a:avLst><a:gd name=\"adj1\" fmla=\"val " + V +
                        "\"/><a:gd name=\"adj3\" fmla=\"val " + V + "\"/></a:avLst></a:prstGeom>");
    shapes += shape("<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + V + "\" cy=\"" + V + "\"/></a:xfrm>",
                    "<a:prstGeom prst=\"line\"/>");
    shapes += "<p:grpSp><p:grpSpPr><a:xfrm rot=\"" + V + "\"><a:off x=\"" + V + "\" y=\"1\"/><a:ext cx=\"" + V +
              "\" cy=\"1\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" + V + "\" cy=\"0\"/></a:xfrm></p:grpSpPr>" +
              shape("<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm>", "") + "</p:grpSp>";
  }
  Package pkg;
  pkg.parts["ppt/slides/slide1.xml"] = part("sld", "", "", shapes);
  const auto r = pkg.render(72);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The buffer must still hold exactly width x height pixels of 4 bytes each.
  EXPECT_EQ(r->pixels.size(), std::size_t{r->width} * r->height * 4);
}

}  // namespace
}  // namespace quarn::raster
