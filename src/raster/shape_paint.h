// The pieces of shape painting that stand alone: shape transforms, paths for the rasterizer, line
// ends and arrowheads.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <cairo.h>
#include <pugixml.hpp>

#include "raster/geometry.h"

namespace quarn::raster {

struct LineEnd {
  enum class Type { None, Triangle, Stealth, Diamond, Oval, Arrow };
  Type type = Type::None;
  float width = 3;   // factor of the size base
  float length = 3;  // factor of the size base
};

// An arrowhead in shape coordinates: a polygon (closed and filled, or open and stroked) or an oval.
struct Arrowhead {
  std::vector<std::pair<double, double>> points;
  bool filled = true;
  bool oval = false;
  double center_x = 0, center_y = 0, angle = 0, radius_x = 0, radius_y = 0;
};

// The outline with its ends pulled back under arrowheads, and the arrowheads (head first).
struct EndedLine {
  std::vector<geometry::Segment> segments;
  std::vector<Arrowhead> heads;
};

// Flips, rotation about the box centre, then the offset.
cairo_matrix_t shape_transform(const pugi::xml_node& xfrm, double x, double y, double cx, double cy);

// Sets `cr`'s current path from the segments; false (path untouched) when they hold fewer than two
// points or a coordinate that is not finite in single precision.
bool to_path(cairo_t* cr, const std::vector<geometry::Segment>& segments);

// The segments with every point mapped by `m`, into `out` (reused between calls).
void map_segments(const std::vector<geometry::Segment>& segments, const cairo_matrix_t& m,
                  std::vector<geometry::Segment>& out);

// The headEnd or tailEnd of an a:ln element.
LineEnd line_end(const pugi::xml_node& ln, std::string_view which);

// Arrowheads for an open outline; a closed one gets none and is returned unchanged.
EndedLine arrowheads(const std::vector<geometry::Segment>& segments, const LineEnd& head, const LineEnd& tail,
                     double base);

}  // namespace quarn::raster
