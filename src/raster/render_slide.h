// Rasterizing one slide of a presentation package into RGBA pixels with a report of what was
// approximated or left out.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "container/ooxml_container.h"
#include "error/error.h"
#include "raster/slide_options.h"

namespace quarn::raster {

// What the rasterizer needs of an opened presentation.
struct SlideSource {
  const container::OoxmlContainer& package;
  // The relationship id of each slide, in slide order.
  std::span<const std::string> slide_rel_ids;
  // The raw target of a relationship of the presentation part, or nothing when the id is unknown.
  std::function<std::optional<std::string_view>(std::string_view)> rel_target;
  // The presentation part's name.
  std::string_view presentation_part = "ppt/presentation.xml";
};

// Renders slide `index` (0-based). Failures: SectionOutOfRange for an index past the slides;
// MissingComponent "slide relationship {id}"; Render for a dpi that is not positive and finite
// ("dpi must be positive, got {}") or a raster above 200000000 pixels ("slide {} at {} dpi would be
// {} x {} pixels"); the package's errors for unreadable parts; InvalidData "{part}: ..." for
// malformed ones; InvalidData "the slide has no area" when the raster cannot be made. Nothing
// drawn fails the call: what cannot be drawn is counted in the result's gaps.
Result<RasteredSlide> render_slide(const SlideSource& source, std::size_t index, const SlideRasterOptions& options);

// The largest raster, in pixels, that a slide renders to.
inline constexpr std::uint64_t kMaxSlidePixels = 200000000;

}  // namespace quarn::raster
