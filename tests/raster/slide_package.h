// A one-slide presentation package built in memory for rendering tests: slide, layout, master,
// theme and optional table styles, each replaceable part by part.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "raster/render_slide.h"
#include "support/slide_deck.h"
#include "support/zip_builder.h"

namespace quarn::raster::testing {

using test_support::relationships_xml;
using test_support::slide_xml;

// Sizes are in EMU and go straight into the sldSz attributes, with the presentation namespace
// declared on the root element.
inline std::string presentation_of_size(long long cx, long long cy) {
  return std::string("<p:presentation ") + test_support::kPresentationNs + "><p:sldSz cx=\"" + std::to_string(cx) + "\" cy=\"" +
         std::to_string(cy) + "\"/></p:presentation>";
}

// Maps part paths within the zip to their XML. Tests replace entries before calling render, which
// zips the whole map afresh on each call.
struct SlidePackage {
  std::map<std::string, std::string> parts;

  // The deck of one empty slide, whose presentation also relates its table styles.
  SlidePackage() : parts(test_support::one_slide_deck("")) {
    // The tableStyles relationship is present even when no tableStyles.xml part is added, so a
    // test can render a style id whose styles part is absent.
    parts["ppt/_rels/presentation.xml.rels"] =
        relationships_xml({{"slide", "slides/slide1.xml"}, {"tableStyles", "tableStyles.xml"}});
  }

  Result<RasteredSlide> render(float dpi = 72) const {
    // Entries come out in the map's path order, whatever order the parts were set in.
    std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
    auto package = container::OoxmlContainer::from_bytes(test_support::make_zip(entries));
    EXPECT_TRUE(package.has_value());
    const std::vector<std::string> ids = {"rId1"};
    // Slide index 0 picks the only id, rId1, which the resolver maps to the slide part; any other
    // id resolves to nothing.
    SlideSource source{*package, ids, [](std::string_view id) -> std::optional<std::string_view> {
                         if (id == "rId1") return "slides/slide1.xml";
                         return std::nullopt;
                       }};
    SlideRasterOptions options;
    options.dpi = dpi;
    options.system_fonts = false;
    return render_slide(source, 0, options);
  }
};

using Px = std::array<int, 4>;

inline Px pixel_at(const RasteredSlide& s, std::uint32_t x, std::uint32_t y) {
  // Pixels are row-major RGBA, four bytes each: in an image 3 wide, pixel (2, 1) starts at byte (1
  // * 3 + 2) * 4 = 20.
  const std::size_t i = (std::size_t{y} * s.width + x) * 4;
  return {s.pixels[i], s.pixels[i + 1], s.pixels[i + 2], s.pixels[i + 3]};
}

// attrs is spliced right after the element name and must begin with a space; offsets and extents
// are in EMU.
inline std::string xfrm_of(long long x, long long y, long long cx, long long cy, const std::string& attrs = "") {
  return "<a:xfrm" + attrs + "><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// A shape with the given position, geometry and further properties.
inline std::string shape_with(const std::string& xfrm, const std::string& props, const std::string& geom = "rect") {
  // props lands after prstGeom inside spPr, so any fills or lines given there follow the geometry.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm +
         "<a:prstGeom prst=\"" + geom + "\"><a:avLst/></a:prstGeom>" + props + "</p:spPr></p:sp>";
}

inline std::string solid(const char* hex) {
  return std::string("<a:solidFill><a:srgbClr val=\"") + hex + "\"/></a:solidFill>";
}

}  // namespace quarn::raster::testing
