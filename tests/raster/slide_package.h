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
#include "support/zip_builder.h"

namespace quarn::raster::testing {

inline constexpr const char* kSlideNs =
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

inline std::string relationships(const std::vector<std::pair<std::string, std::string>>& type_targets) {
  std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  int i = 1;
  for (const auto& [type, target] : type_targets) {
    out += "<Relationship Id=\"rId" + std::to_string(i++) +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" +
           target + "\"/>";
  }
  return out + "</Relationships>";
}

// A slide part holding `shapes` in its shape tree.
inline std::string slide_with(const std::string& shapes) {
  return std::string("<p:sld ") + kSlideNs + "><p:cSld><p:spTree>" + shapes + "</p:spTree></p:cSld></p:sld>";
}

inline std::string presentation_of_size(long long cx, long long cy) {
  return std::string("<p:presentation ") + kSlideNs + "><p:sldSz cx=\"" + std::to_string(cx) + "\" cy=\"" +
         std::to_string(cy) + "\"/></p:presentation>";
}

struct SlidePackage {
  std::map<std::string, std::string> parts;

  SlidePackage() {
    parts["ppt/presentation.xml"] = presentation_of_size(9144000, 6858000);
    parts["ppt/_rels/presentation.xml.rels"] =
        relationships({{"slide", "slides/slide1.xml"}, {"tableStyles", "tableStyles.xml"}});
    parts["ppt/slides/slide1.xml"] = slide_with("");
    parts["ppt/slides/_rels/slide1.xml.rels"] = relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}});
    parts["ppt/slideLayouts/slideLayout1.xml"] =
        std::string("<p:sldLayout ") + kSlideNs + "><p:cSld><p:spTree/></p:cSld></p:sldLayout>";
    parts["ppt/slideLayouts/_rels/slideLayout1.xml.rels"] = relationships({{"slideMaster", "../slideMasters/slideMaster1.xml"}});
    parts["ppt/slideMasters/slideMaster1.xml"] =
        std::string("<p:sldMaster ") + kSlideNs + "><p:cSld><p:spTree/></p:cSld></p:sldMaster>";
    parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"] = relationships({{"theme", "../theme/theme1.xml"}});
    parts["ppt/theme/theme1.xml"] =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements/></a:theme>";
  }

  Result<RasteredSlide> render(float dpi = 72) const {
    std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
    auto package = container::OoxmlContainer::from_bytes(test_support::make_zip(entries));
    EXPECT_TRUE(package.has_value());
    const std::vector<std::string> ids = {"rId1"};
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
  const std::size_t i = (std::size_t{y} * s.width + x) * 4;
  return {s.pixels[i], s.pixels[i + 1], s.pixels[i + 2], s.pixels[i + 3]};
}

inline std::string xfrm_of(long long x, long long y, long long cx, long long cy, const std::string& attrs = "") {
  return "<a:xfrm" + attrs + "><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
         std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm>";
}

// A shape with the given position, geometry and further properties.
inline std::string shape_with(const std::string& xfrm, const std::string& props, const std::string& geom = "rect") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm +
         "<a:prstGeom prst=\"" + geom + "\"><a:avLst/></a:prstGeom>" + props + "</p:spPr></p:sp>";
}

inline std::string solid(const char* hex) {
  return std::string("<a:solidFill><a:srgbClr val=\"") + hex + "\"/></a:solidFill>";
}

}  // namespace quarn::raster::testing
