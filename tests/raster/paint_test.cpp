// Gradients and their paints, picture paints, line ends, arrowheads and shape transforms.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "raster/painter.h"
#include "raster/shape_paint.h"
#include "raster/xml.h"

namespace quarn::raster {
namespace {

using geometry::Segment;

// The fragment is wrapped in a root that declares the a: prefix so that it parses. Nodes from
// first() stay valid only while the returned tree lives.
std::unique_ptr<XmlTree> xml(const std::string& body) {
  auto r = parse_part("<a:root xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" + body + "</a:root>");
  EXPECT_TRUE(r.has_value());
  return std::move(*r);
}

pugi::xml_node first(const std::unique_ptr<XmlTree>& doc) { return doc->document_element().first_child(); }

// Positions run 0 to 100000 for 0 to 1, as StopsAndKinds checks.
std::string stop(int pos, const char* hex) {
  return "<a:gs pos=\"" + std::to_string(pos) + "\"><a:srgbClr val=\"" + hex + "\"/></a:gs>";
}

// The input stop order is 100000, 0, 150000, an uncoloured 50000, then 50000. After sorting the
// stops are red 0, white 0.5, blue 1 and green 1. The 150000 stop is clamped to 1, and the stable
// order keeps blue before green.
TEST(Gradient, StopsAndKinds) {
  const Colors colors;
  const auto doc = xml("<a:gradFill><a:gsLst>" + stop(100000, "0000FF") + stop(0, "FF0000") + stop(150000, "00FF00") +
                       "<a:gs pos=\"50000\"/>" + stop(50000, "FFFFFF") + "</a:gsLst><a:lin ang=\"5400000\" scaled=\"true\"/></a:gradFill>");
  const auto g = gradient(first(doc), colors, std::nullopt);
  ASSERT_TRUE(g.has_value());
  ASSERT_EQ(g->stops.size(), 4u);  // the stop without a colour is dropped
  EXPECT_EQ(g->stops[0].pos, 0.0f);
  EXPECT_EQ(g->stops[1].pos, 0.5f);
  EXPECT_EQ(g->stops[2].pos, 1.0f);
  EXPECT_EQ(g->stops[2].color, (Rgba{0, 0, 1, 1}));  // equal positions keep document order
  EXPECT_EQ(g->stops[3].color, (Rgba{0, 1, 0, 1}));  // 150000 counts as 1
  EXPECT_FALSE(g->path);
  EXPECT_EQ(g->angle, 90.0f);
  EXPECT_TRUE(g->scaled);
  EXPECT_FALSE(g->approximated);

  struct Case {
    const char* path;
    bool approximated;
  };
  // Each of these stop lists holds a single stop. A circle path gradient is not flagged
  // approximated, while a rect path or a missing path attribute is.
  for (const Case c : {Case{"<a:path path=\"circle\"/>", false}, Case{"<a:path path=\"rect\"/>", true},
                       Case{"<a:path/>", true}}) {
    SCOPED_TRACE(c.path);
    const auto d = xml("<a:gradFill><a:gsLst>" + stop(0, "FF0000") + "</a:gsLst>" + c.path + "</a:gradFill>");
    const auto p = gradient(first(d), colors, std::nullopt);
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->path);
    EXPECT_EQ(p->approximated, c.approximated);
  }
  // A list with no coloured stop, or no stop list at all, gives nullopt.
  const auto none = xml("<a:gradFill><a:gsLst><a:gs pos=\"0\"/></a:gsLst></a:gradFill>");
  EXPECT_FALSE(gradient(first(none), colors, std::nullopt).has_value());
  const auto no_list = xml("<a:gradFill/>");
  EXPECT_FALSE(gradient(first(no_list), colors, std::nullopt).has_value());
}

TEST(AreaPaint, GradientGeometry) {
  GradientFill g;
  g.stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
  struct Case {
    const char* name;
    float angle;
    bool scaled;
    double w, h;
    double x0, y0, x1, y1;
  };
  const double d = std::sqrt(0.5);
  // Scaled 45 degrees in 200 x 100: direction (100, 200) normalised.
  const double sx = 100 / std::hypot(100, 200), sy = 200 / std::hypot(100, 200);
  // Tracing the scaled case: hypot(100, 200) = 223.6, so sx = 0.447 and sy = 0.894. Then half =
  // (89.44 + 89.44) / 2 = 89.44, and the gradient runs from (60, -30) to (140, 130).
  const double half = (sx * 200 + sy * 100) / 2;
  // For the unscaled 45-degree case in 100 x 100, the half length is (0.707 * 100 + 0.707 * 100) /
  // 2 = 70.71. The end points are therefore 50 - 50 and 50 + 50, running corner to corner.
  const Case cases[] = {
      {"0 degrees spans left to right", 0, false, 200, 100, 0, 50, 200, 50},
      {"90 degrees spans top to bottom", 90, false, 200, 100, 100, 0, 100, 100},
      {"45 degrees", 45, false, 100, 100, 50 - d * 50 * 2 * d, 50 - d * 50 * 2 * d, 50 + d * 100 * d, 50 + d * 100 * d},
      {"scaled 45 degrees", 45, true, 200, 100, 100 - sx * half, 50 - sy * half, 100 + sx * half, 50 + sy * half},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g.angle = c.angle;
    g.scaled = c.scaled;
    const PatternPtr p = area_paint(g, {}, c.w, c.h, 0);
    ASSERT_NE(p, nullptr);
    double x0, y0, x1, y1;
    ASSERT_EQ(cairo_pattern_get_linear_points(p.get(), &x0, &y0, &x1, &y1), CAIRO_STATUS_SUCCESS);
    EXPECT_NEAR(x0, c.x0, 1e-3);
    EXPECT_NEAR(y0, c.y0, 1e-3);
    EXPECT_NEAR(x1, c.x1, 1e-3);
    EXPECT_NEAR(y1, c.y1, 1e-3);
  }

  // With fill_to_rect at all 0.5 the radial focus sits at the box centre. The inner radius is 0,
  // and the outer radius is 70.71, the half diagonal of 100 x 100, so the circle reaches the
  // corners.
  g.path = true;
  g.fill_to_rect = {0.5f, 0.5f, 0.5f, 0.5f};
  const PatternPtr radial = area_paint(g, {}, 100, 100, 0);
  ASSERT_NE(radial, nullptr);
  double cx0, cy0, r0, cx1, cy1, r1;
  ASSERT_EQ(cairo_pattern_get_radial_circles(radial.get(), &cx0, &cy0, &r0, &cx1, &cy1, &r1), CAIRO_STATUS_SUCCESS);
  EXPECT_NEAR(cx0, 50, 1e-3);
  EXPECT_NEAR(cy0, 50, 1e-3);
  EXPECT_EQ(r0, 0);
  EXPECT_NEAR(r1, 70.71, 1e-2);
}

// A positive shade moves each channel toward 1 by that fraction: 0.5 + 0.4 * 0.5 = 0.7. A negative
// shade scales the channel down: 0.5 * 0.8 = 0.4. Alpha is never shaded, channels are clamped to
// 0..1, and NaN becomes 0.
TEST(AreaPaint, ShadeAndClamp) {
  struct Case {
    const char* name;
    Rgba in;
    double shade;
    Rgba want;
  };
  const Case cases[] = {
      {"lighten", {0, 0.5f, 1, 1}, 0.4, {0.4f, 0.7f, 1, 1}},
      {"darken", {1, 0.5f, 0, 0.5f}, -0.2, {0.8f, 0.4f, 0, 0.5f}},
      {"clamped", {2, -1, 0.5f, 3}, 0, {1, 0, 0.5f, 1}},
      {"NaN becomes black", {NAN, 0, 0, 1}, 0, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PatternPtr p = area_paint(SolidFill{c.in}, {}, 10, 10, c.shade);
    ASSERT_NE(p, nullptr);
    double r, g, b, a;
    ASSERT_EQ(cairo_pattern_get_rgba(p.get(), &r, &g, &b, &a), CAIRO_STATUS_SUCCESS);
    EXPECT_NEAR(r, c.want.r, 1e-5);
    EXPECT_NEAR(g, c.want.g, 1e-5);
    EXPECT_NEAR(b, c.want.b, 1e-5);
    EXPECT_NEAR(a, c.want.a, 1e-5);
  }
}

TEST(AreaPaint, PictureStretchesOverTheBox) {
  ImageCache cache;
  cache["ppt/media/a.png"] = Picture{SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 20)), 10, 20};
  cache["ppt/media/bad.gif"] = std::nullopt;
  const PatternPtr p = area_paint(ImageFill{"ppt/media/a.png"}, cache, 100, 100, 0);
  ASSERT_NE(p, nullptr);
  cairo_matrix_t m;
  cairo_pattern_get_matrix(p.get(), &m);
  // User space to picture space: 100 EMU across is 10 pixels, 100 down is 20.
  EXPECT_NEAR(m.xx, 0.1, 1e-9);
  EXPECT_NEAR(m.yy, 0.2, 1e-9);
  EXPECT_EQ(area_paint(ImageFill{"ppt/media/bad.gif"}, cache, 100, 100, 0), nullptr);
  EXPECT_EQ(area_paint(ImageFill{"ppt/media/none.png"}, cache, 100, 100, 0), nullptr);
  EXPECT_EQ(area_paint(ImageFill{"ppt/media/a.png"}, cache, 0, 100, 0), nullptr);
}

// Widths are read in order from the a:ln children only. A missing or unparsable w counts as 9525,
// and a null node gives an empty list.
TEST(ThemeLineWidths, WidthsInOrderWithDefault) {
  const auto doc = xml("<a:fmtScheme><a:lnStyleLst><a:ln w=\"6350\"/><a:ln/><a:other w=\"1\"/><a:ln w=\"x\"/>"
                       "</a:lnStyleLst></a:fmtScheme>");
  EXPECT_EQ(theme_line_widths(doc->document_element()), (std::vector<float>{6350, 9525, 9525}));
  EXPECT_TRUE(theme_line_widths({}).empty());
}

// Here sm reads as a factor of 2 and lg as 5. The type match is case-sensitive, so "Triangle"
// reads as None.
TEST(LineEnds, TypesAndFactors) {
  const auto doc = xml("<a:ln><a:headEnd type=\"stealth\" w=\"sm\" len=\"lg\"/><a:tailEnd type=\"Triangle\"/></a:ln>");
  const LineEnd head = line_end(first(doc), "headEnd");
  EXPECT_EQ(head.type, LineEnd::Type::Stealth);
  EXPECT_EQ(head.width, 2);
  EXPECT_EQ(head.length, 5);
  EXPECT_EQ(line_end(first(doc), "tailEnd").type, LineEnd::Type::None);
}

TEST(Arrowheads, TrianglePullsBackArrowDoesNot) {
  const std::vector<Segment> line = {Segment::move_to(0, 0), Segment::line_to(1000000, 0)};
  LineEnd tri;
  tri.type = LineEnd::Type::Triangle;
  const LineEnd none;
  // At a line width of 25400 the triangle is 3 widths long and 1.5 widths half-wide. The line is
  // pulled back by the head's length, so it stops at the triangle's base, 1000000 - 76200.
  const EndedLine ended = arrowheads(line, none, tri, 25400);
  ASSERT_EQ(ended.heads.size(), 1u);
  const double len = 3 * 25400.0, hw = 3 * 25400.0 / 2;
  EXPECT_EQ(ended.segments[1], Segment::line_to(1000000 - len, 0));
  EXPECT_TRUE(ended.heads[0].filled);
  ASSERT_EQ(ended.heads[0].points.size(), 3u);
  EXPECT_NEAR(ended.heads[0].points[0].first, 1000000, 1e-6);
  EXPECT_NEAR(ended.heads[0].points[1].first, 1000000 - len, 1e-6);
  EXPECT_NEAR(std::fabs(ended.heads[0].points[1].second), hw, 1e-6);

  LineEnd arrow;
  arrow.type = LineEnd::Type::Arrow;
  // An arrow head is open and unfilled, and the line keeps its full length. The head end sits at
  // the line's first point.
  const EndedLine open = arrowheads(line, arrow, none, 25400);
  ASSERT_EQ(open.heads.size(), 1u);
  EXPECT_FALSE(open.heads[0].filled);
  EXPECT_EQ(open.segments, line);
  EXPECT_NEAR(open.heads[0].points[1].first, 0, 1e-6);  // the tip is the start

  // A line shorter than the head is not pulled back.
  const std::vector<Segment> short_line = {Segment::move_to(0, 0), Segment::line_to(1000, 0)};
  // This 1000-long line is shorter than the 76200-long head.
  EXPECT_EQ(arrowheads(short_line, none, tri, 25400).segments, short_line);

  // A closed outline gets no ends.
  const std::vector<Segment> closed = {Segment::move_to(0, 0), Segment::line_to(10, 0), Segment::line_to(10, 10),
                                       Segment::close()};
  EXPECT_TRUE(arrowheads(closed, tri, tri, 25400).heads.empty());

  // A zero-length end has no direction and no head.
  const std::vector<Segment> dot = {Segment::move_to(5, 5), Segment::line_to(5, 5)};
  EXPECT_TRUE(arrowheads(dot, tri, tri, 25400).heads.empty());
}

// The box sits at (10, 20) and is 100 x 50. flipH="1" sends the top-left corner to x 110, but
// "true" is not read as a flip. rot 10800000 turns the box 180 degrees about its centre (60, 45),
// sending (10, 20) to (110, 70).
TEST(ShapeTransform, FlipsOnlyForOne) {
  struct Case {
    const char* xfrm;
    double x0, y0;  // where the box's top-left corner lands
  };
  const Case cases[] = {
      {"<a:xfrm/>", 10, 20},
      {"<a:xfrm flipH=\"1\"/>", 110, 20},
      {"<a:xfrm flipH=\"true\"/>", 10, 20},
      {"<a:xfrm flipV=\"1\"/>", 10, 70},
      {"<a:xfrm rot=\"10800000\"/>", 110, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xfrm);
    const auto doc = xml(c.xfrm);
    const cairo_matrix_t m = shape_transform(first(doc), 10, 20, 100, 50);
    double x = 0, y = 0;
    cairo_matrix_transform_point(&m, &x, &y);
    EXPECT_NEAR(x, c.x0, 1e-6);
    EXPECT_NEAR(y, c.y0, 1e-6);
  }
}

// to_path refuses a move followed only by a close, and refuses coordinates as large as 1e300. A
// quadratic segment is accepted.
TEST(ToPath, RefusesTooFewPointsAndNonFiniteCoordinates) {
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4));
  CairoPtr cr(cairo_create(s.get()));
  EXPECT_FALSE(to_path(cr.get(), {Segment::move_to(0, 0), Segment::close()}));
  EXPECT_FALSE(to_path(cr.get(), {Segment::move_to(0, 0), Segment::line_to(1e300, 0)}));
  EXPECT_TRUE(to_path(cr.get(), {Segment::move_to(0, 0), Segment::quad_to(1, 1, 2, 0)}));
}

}  // namespace
}  // namespace quarn::raster
