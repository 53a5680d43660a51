// Colour elements, modifiers and colour maps resolved against a theme, a master and a slide.
#include "raster/colors.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "raster/xml.h"

namespace quarn::raster {
namespace {

// Theme scheme covering each way an entry can be written: a sysClr with and without lastClr, an
// srgbClr carrying a modifier, and accent2 given twice, first as a preset and then as an srgbClr,
// so SchemeFromTheme can show which entry is kept.
constexpr const char* kTheme = R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">
<a:themeElements><a:clrScheme name="x">
  <a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>
  <a:lt1><a:sysClr val="window"/></a:lt1>
  <a:dk2><a:srgbClr val="1F497D"><a:lumMod val="50000"/></a:srgbClr></a:dk2>
  <a:lt2><a:srgbClr val="EEECE1"/></a:lt2>
  <a:accent1><a:srgbClr val="4F81BD"/></a:accent1>
  <a:accent2><a:prstClr val="red"/></a:accent2>
  <a:accent2><a:srgbClr val="00FF00"/></a:accent2>
</a:clrScheme></a:themeElements></a:theme>)";

// Master map that sends bg1, tx1, bg2 and tx2 to the theme's light and dark entries; with no
// override, tx1 resolves through dk1 to black.
constexpr const char* kMaster = R"(<p:sldMaster xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">
<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1"/></p:sldMaster>)";

// Slide override mapping tx1 to lt2, which OverridesReplaceTheMastersMap expects to win over both
// the master's map and any layout override.
constexpr const char* kSlideOverride = R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"
 xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">
<p:clrMapOvr><a:overrideClrMapping tx1="lt2" bg1="lt1"/></p:clrMapOvr></p:sld>)";

// Owns the parsed parts; only their document elements, as pugixml node handles, are passed on to
// Colors::from_parts.
struct Fixture {
  std::unique_ptr<XmlTree> theme, master, layout, slide;
};

Colors colors_of(const char* slide_xml, const char* layout_xml = nullptr) {
  // Static so the parsed trees stay alive after this function returns; each call replaces the
  // trees of the previous one, and a null layout becomes an empty node below.
  static Fixture f;
  f.theme = *parse_part(kTheme);
  f.master = *parse_part(kMaster);
  f.layout = layout_xml ? *parse_part(layout_xml) : nullptr;
  f.slide = *parse_part(slide_xml);
  return Colors::from_parts(f.theme->document_element(), f.master->document_element(),
                            f.layout ? f.layout->document_element() : pugi::xml_node{}, f.slide->document_element());
}

// Resolves the colour inside `inner` (children of a solidFill) against the colours.
std::optional<Rgba> resolve(const std::string& inner, const Colors& colors,
                            const std::optional<Rgba>& ph = std::nullopt) {
  // The namespace is declared on the wrapper so the a: prefix of the inner elements is bound;
  // color_child then reads the wrapper's children.
  const std::string xml = "<a:solidFill xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" + inner +
                          "</a:solidFill>";
  const auto doc = *parse_part(xml);
  return color_child(doc->document_element(), colors, ph);
}

// Presence is asserted first so the dereferences below run only when both sides hold a colour;
// channels are floats built from byte/255 arithmetic, hence a tolerance rather than exact
// equality.
void expect_color(const std::optional<Rgba>& got, const std::optional<Rgba>& want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) return;
  EXPECT_NEAR(got->r, want->r, 1e-4);
  EXPECT_NEAR(got->g, want->g, 1e-4);
  EXPECT_NEAR(got->b, want->b, 1e-4);
  EXPECT_NEAR(got->a, want->a, 1e-4);
}

TEST(Colors, SchemeFromTheme) {
  const Colors c = colors_of("<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>");
  // scheme_colors holds theme entries under their own names, so dk1 comes from the sysClr's
  // lastClr of 000000.
  expect_color(c.scheme_colors.count("dk1") ? std::optional(c.scheme_colors.at("dk1")) : std::nullopt,
               Rgba{0, 0, 0, 1});
  EXPECT_EQ(c.scheme_colors.count("lt1"), 0u);  // sysClr without lastClr
  // Modifiers inside scheme entries are not applied; a later entry replaces an earlier one.
  expect_color(c.scheme("dk2"), Rgba{0x1F / 255.f, 0x49 / 255.f, 0x7D / 255.f, 1});
  expect_color(c.scheme("accent2"), Rgba{0, 1, 0, 1});
  expect_color(c.scheme("tx1"), Rgba{0, 0, 0, 1});  // master map tx1 = dk1
  EXPECT_FALSE(c.scheme("nothing").has_value());
}

TEST(Colors, OverridesReplaceTheMastersMap) {
  constexpr const char* kNs = "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                              "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  const std::string plain = std::string("<p:sld ") + kNs + "/>";
  const std::string keeps_master = std::string("<p:sld ") + kNs + "><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  // A dark layout: text on bg1 maps to dk1 and tx1 to lt2.
  const std::string dark_layout = std::string("<p:sldLayout ") + kNs +
                                  "><p:clrMapOvr><a:overrideClrMapping bg1=\"dk1\" tx1=\"accent1\"/></p:clrMapOvr>"
                                  "</p:sldLayout>";
  const std::string layout_keeps_master =
      std::string("<p:sldLayout ") + kNs + "><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
  const Rgba lt2{0xEE / 255.f, 0xEC / 255.f, 0xE1 / 255.f, 1};
  const Rgba accent1{0x4F / 255.f, 0x81 / 255.f, 0xBD / 255.f, 1};
  const Rgba black{0, 0, 0, 1};
  struct Case {
    const char* name;
    std::string slide;
    std::optional<std::string> layout;
    Rgba tx1;
  };
  // Only tx1 is checked: the master maps it to dk1 (black), the slide override to lt2 and the dark
  // layout to accent1, so the colour shows which map was applied.
  const Case cases[] = {
      {"slide override", kSlideOverride, std::nullopt, lt2},
      {"slide override wins over the layout's", kSlideOverride, dark_layout, lt2},
      {"masterClrMapping takes the layout's override", keeps_master, dark_layout, accent1},
      {"no clrMapOvr takes the layout's override", plain, dark_layout, accent1},
      {"layout keeping the master's map", keeps_master, layout_keeps_master, black},
      {"no override anywhere", plain, std::nullopt, black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // colors_of rebuilds every part per case, so no layout from an earlier case carries into the
    // next.
    const Colors colors = colors_of(c.slide.c_str(), c.layout ? c.layout->c_str() : nullptr);
    expect_color(colors.scheme("tx1"), c.tx1);
  }
}

TEST(Colors, ColourElementsAndModifiers) {
  const Colors c = colors_of("<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>");
  // A placeholder colour unlike any theme entry, so the phClr case can only pass if this value is
  // handed through.
  const Rgba ph{0.2f, 0.4f, 0.6f, 1};
  struct Case {
    const char* name;
    std::string inner;
    std::optional<Rgba> want;
    bool with_placeholder = false;
  };
  // Modifier values are in thousandths of a percent, so 50000 is 50%. Traces: three digits read as
  // 0x000F00, so only green gets 15; the plus-signed value keeps its low 24 bits, 0000FF; tint
  // 40000 on black gives 1 - 0.4 * (1 - 0) = 0.6; shade 25000 on white gives 0.25; a modifier with
  // no val reads as 0, so alpha falls to 0 and tint 0 gives white.
  const Case cases[] = {
      {"srgb", "<a:srgbClr val=\"FF8000\"/>", Rgba{1, 128 / 255.f, 0, 1}},
      {"three digits", "<a:srgbClr val=\"F00\"/>", Rgba{0, 15 / 255.f, 0, 1}},
      {"plus sign and high bits", "<a:srgbClr val=\"+FF0000FF\"/>", Rgba{0, 0, 1, 1}},
      {"minus sign", "<a:srgbClr val=\"-FF\"/>", std::nullopt},
      {"too wide", "<a:srgbClr val=\"1FFFFFFFF\"/>", std::nullopt},
      {"empty", "<a:srgbClr val=\"\"/>", std::nullopt},
      {"sysClr lastClr", "<a:sysClr val=\"windowText\" lastClr=\"000080\"/>", Rgba{0, 0, 128 / 255.f, 1}},
      {"preset", "<a:prstClr val=\"green\"/>", Rgba{0, 128 / 255.f, 0, 1}},
      {"preset case", "<a:prstClr val=\"Red\"/>", std::nullopt},
      {"scheme through alias", "<a:schemeClr val=\"tx1\"/>", Rgba{0, 0, 0, 1}},
      {"scheme direct", "<a:schemeClr val=\"accent1\"/>", Rgba{0x4F / 255.f, 0x81 / 255.f, 0xBD / 255.f, 1}},
      {"unknown first, srgb second", "<a:fooClr/><a:srgbClr val=\"0000FF\"/>", Rgba{0, 0, 1, 1}},
      {"phClr without placeholder", "<a:schemeClr val=\"phClr\"/>", std::nullopt},
      {"phClr with placeholder", "<a:schemeClr val=\"phClr\"/>", ph, true},
      {"lumMod on white", "<a:srgbClr val=\"FFFFFF\"><a:lumMod val=\"75000\"/></a:srgbClr>", Rgba{.75f, .75f, .75f, 1}},
      {"lumMod then lumOff keeps hue",
       "<a:srgbClr val=\"FF0000\"><a:lumMod val=\"50000\"/><a:lumOff val=\"50000\"/></a:srgbClr>",
       Rgba{1, .5f, .5f, 1}},  // L .5 -> .25 -> .75, hue and saturation kept
      {"satMod to grey", "<a:srgbClr val=\"FF0000\"><a:satMod val=\"0\"/></a:srgbClr>", Rgba{.5f, .5f, .5f, 1}},
      {"alpha", "<a:srgbClr val=\"000000\"><a:alpha val=\"50000\"/></a:srgbClr>", Rgba{0, 0, 0, .5f}},
      {"alpha without val", "<a:srgbClr val=\"000000\"><a:alpha/></a:srgbClr>", Rgba{0, 0, 0, 0}},
      {"tint without val", "<a:srgbClr val=\"000000\"><a:tint/></a:srgbClr>", Rgba{1, 1, 1, 1}},
      {"tint", "<a:srgbClr val=\"000000\"><a:tint val=\"40000\"/></a:srgbClr>", Rgba{.6f, .6f, .6f, 1}},
      {"shade", "<a:srgbClr val=\"FFFFFF\"><a:shade val=\"25000\"/></a:srgbClr>", Rgba{.25f, .25f, .25f, 1}},
      {"shade unclamped", "<a:srgbClr val=\"FFFFFF\"><a:shade val=\"200000\"/></a:srgbClr>", Rgba{2, 2, 2, 1}},
      {"unknown modifier ignored", "<a:srgbClr val=\"FFFFFF\"><a:gamma/></a:srgbClr>", Rgba{1, 1, 1, 1}},
      {"no colour", "", std::nullopt},
  };
  // ph is passed only to the case that asks for it, so the phClr case without it must come back
  // empty.
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    expect_color(resolve(cs.inner, c, cs.with_placeholder ? std::optional(ph) : std::nullopt), cs.want);
  }
}

TEST(Colors, WithoutThemeOrMaster) {
  // Default-constructed nodes stand for every part, as when a package has no theme, master, layout
  // or slide.
  const Colors c = Colors::from_parts({}, {}, {}, {});
  EXPECT_TRUE(c.scheme_colors.empty());
  EXPECT_TRUE(c.aliases.empty());
  // tx1 cannot resolve with no map or scheme, and the test expects color_child to go on to the
  // following srgbClr and return its white.
  expect_color(resolve("<a:schemeClr val=\"tx1\"/><a:srgbClr val=\"FFFFFF\"/>", c), Rgba{1, 1, 1, 1});
}

}  // namespace
}  // namespace quarn::raster
