// Shape painting: placement, preset outline, picture or fill, outline with dashes and arrowheads,
// and the hand-over of the text body.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "raster/matrix.h"
#include "raster/painter.h"
#include "raster/shape_paint.h"
#include "raster/units.h"
#include "raster/xml.h"

namespace quarn::raster {

namespace {

using geometry::Segment;

// Arrowheads are sized from the outline's width, but never from less than 2 points.
constexpr double kMinArrowBase = 2 * kEmuPerPoint;

bool attr_is_one(const pugi::xml_node& n, std::string_view name) {
  const pugi::xml_attribute a = attr_local(n, name);
  return a && std::string_view(a.value()) == "1";
}

// The six DrawingML fill element names; first_fill_element uses this list to recognise a fill
// among other spPr children.
bool is_fill_name(std::string_view n) {
  return n == "noFill" || n == "grpFill" || n == "gradFill" || n == "pattFill" || n == "blipFill" || n == "solidFill";
}

Rgba clamp_color(Rgba c) {
  if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a)) return Rgba{0, 0, 0, 1};
  return Rgba{std::clamp(c.r, 0.f, 1.f), std::clamp(c.g, 0.f, 1.f), std::clamp(c.b, 0.f, 1.f), std::clamp(c.a, 0.f, 1.f)};
}

// The shade that area_paint receives for a path's fill mode, with the sign following the mode's
// name.
double fill_mode_shade(geometry::FillMode m) {
  switch (m) {
    case geometry::FillMode::Lighten: return 0.4;
    case geometry::FillMode::LightenLess: return 0.2;
    case geometry::FillMode::Darken: return -0.4;
    case geometry::FillMode::DarkenLess: return -0.2;
    case geometry::FillMode::Norm:
    case geometry::FillMode::None: return 0;
  }
  // Reached only for a value outside the listed enumerators.
  return 0;
}

// Sets the path of an arrowhead outline in the current user space.
void arrowhead_path(cairo_t* cr, const Arrowhead& a) {
  // The oval is a unit circle drawn under a temporary translate, rotate and scale. Cairo fixes
  // path coordinates as they are added, so restoring the matrix keeps the ellipse while later
  // drawing uses the normal user space.
  cairo_new_path(cr);
  if (a.oval) {
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, a.center_x, a.center_y);
    cairo_rotate(cr, a.angle);
    cairo_scale(cr, a.radius_x, a.radius_y);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_set_matrix(cr, &saved);
    return;
  }
  for (std::size_t i = 0; i < a.points.size(); ++i) {
    if (i == 0) {
      cairo_move_to(cr, a.points[i].first, a.points[i].second);
    } else {
      cairo_line_to(cr, a.points[i].first, a.points[i].second);
    }
  }
  // Filled heads are closed polygons; the open "arrow" head stays a polyline so it can be stroked.
  if (a.filled) cairo_close_path(cr);
}

}  // namespace

// Copies the segments into out, reusing its storage, then maps both control points and the end
// point of each non-Close segment.
void map_segments(const std::vector<Segment>& segments, const cairo_matrix_t& m, std::vector<Segment>& out) {
  out.assign(segments.begin(), segments.end());
  for (Segment& s : out) {
    if (s.kind == Segment::Kind::Close) continue;
    cairo_matrix_transform_point(&m, &s.x1, &s.y1);
    cairo_matrix_transform_point(&m, &s.x2, &s.y2);
    cairo_matrix_transform_point(&m, &s.x, &s.y);
  }
}

// Maps the shape's local box (0..cx, 0..cy) into the parent's space. Flips happen within the box,
// rotation is about its centre, and then the box moves to (x, y). With flipH and cx 100, local x
// 10 ends at 90 before the offset.
cairo_matrix_t shape_transform(const pugi::xml_node& xfrm, double x, double y, double cx, double cy) {
  cairo_matrix_t m;
  cairo_matrix_init_identity(&m);
  if (attr_is_one(xfrm, "flipH")) {
    cairo_matrix_t s, t;
    cairo_matrix_init_scale(&s, -1, 1);
    cairo_matrix_init_translate(&t, cx, 0);
    m = then(then(m, s), t);
  }
  if (attr_is_one(xfrm, "flipV")) {
    cairo_matrix_t s, t;
    cairo_matrix_init_scale(&s, 1, -1);
    cairo_matrix_init_translate(&t, 0, cy);
    m = then(then(m, s), t);
  }
  if (const auto rot = num(xfrm, "rot")) {
    cairo_matrix_t a, r, b;
    cairo_matrix_init_translate(&a, -cx / 2, -cy / 2);
    cairo_matrix_init_rotate(&r, static_cast<float>(*rot / kAngleUnitsPerDegree) * std::numbers::pi / 180.0);
    cairo_matrix_init_translate(&b, cx / 2, cy / 2);
    m = then(then(then(m, a), r), b);
  }
  cairo_matrix_t t;
  cairo_matrix_init_translate(&t, x, y);
  return then(m, t);
}

// Validates before touching the cairo path. Every coordinate of a non-Close segment, narrowed to
// float, must be finite, and there must be at least two such segments. Otherwise it returns false
// and the current path is left as it was. Values beyond float range become infinite and are
// rejected too.
bool to_path(cairo_t* cr, const std::vector<Segment>& segments) {
  std::size_t points = 0;
  for (const Segment& s : segments) {
    if (s.kind == Segment::Kind::Close) continue;
    const float vals[6] = {static_cast<float>(s.x1), static_cast<float>(s.y1), static_cast<float>(s.x2),
                           static_cast<float>(s.y2), static_cast<float>(s.x),  static_cast<float>(s.y)};
    for (const float v : vals) {
      if (!std::isfinite(v)) return false;
    }
    ++points;
  }
  if (points < 2) return false;
  cairo_new_path(cr);
  float cur_x = 0, cur_y = 0;
  bool has_point = false;
  for (const Segment& s : segments) {
    const float x = static_cast<float>(s.x), y = static_cast<float>(s.y);
    switch (s.kind) {
      case Segment::Kind::MoveTo:
        cairo_move_to(cr, x, y);
        break;
      case Segment::Kind::LineTo:
        cairo_line_to(cr, x, y);
        break;
      case Segment::Kind::CubicTo:
        // A cubic with no current point starts at its first control point.
        if (!has_point) cairo_move_to(cr, static_cast<float>(s.x1), static_cast<float>(s.y1));
        cairo_curve_to(cr, static_cast<float>(s.x1), static_cast<float>(s.y1), static_cast<float>(s.x2),
                       static_cast<float>(s.y2), x, y);
        break;
      // A quadratic becomes a cubic whose control points lie two thirds of the way from each end
      // toward q. From (0,0) via q (3,3) to (6,0), they are (2,2) and (4,2).
      case Segment::Kind::QuadTo: {
        const float qx = static_cast<float>(s.x1), qy = static_cast<float>(s.y1);
        if (!has_point) {
          cur_x = qx;
          cur_y = qy;
          cairo_move_to(cr, qx, qy);
        }
        cairo_curve_to(cr, cur_x + 2.0f / 3.0f * (qx - cur_x), cur_y + 2.0f / 3.0f * (qy - cur_y),
                       x + 2.0f / 3.0f * (qx - x), y + 2.0f / 3.0f * (qy - y), x, y);
        break;
      }
      case Segment::Kind::Close:
        cairo_close_path(cr);
        break;
    }
    // The current point is tracked after every segment for the quadratic conversion; after a close
    // it is the start of that subpath.
    if (cairo_has_current_point(cr)) {
      double px, py;
      cairo_get_current_point(cr, &px, &py);
      cur_x = static_cast<float>(px);
      cur_y = static_cast<float>(py);
      has_point = true;
    }
  }
  return true;
}

// A missing end element gives a default LineEnd; an unknown or absent type leaves the type at its
// default. Width and length factors are 2 for "sm", 5 for "lg" and 3 for anything else, including
// absent.
LineEnd line_end(const pugi::xml_node& ln, std::string_view which) {
  LineEnd e;
  const pugi::xml_node end = child(ln, kNsA, which);
  if (!end) return e;
  const pugi::xml_attribute type = attr_local(end, "type");
  const std::string_view t = type ? type.value() : "";
  if (t == "triangle") {
    e.type = LineEnd::Type::Triangle;
  } else if (t == "stealth") {
    e.type = LineEnd::Type::Stealth;
  } else if (t == "diamond") {
    e.type = LineEnd::Type::Diamond;
  } else if (t == "oval") {
    e.type = LineEnd::Type::Oval;
  } else if (t == "arrow") {
    e.type = LineEnd::Type::Arrow;
  }
  const auto factor = [&](std::string_view name) {
    const pugi::xml_attribute a = attr_local(end, name);
    const std::string_view v = a ? a.value() : "";
    return v == "sm" ? 2.0f : v == "lg" ? 5.0f : 3.0f;
  };
  e.width = factor("w");
  e.length = factor("len");
  return e;
}

// Adds head and tail markers to an open path, sized by base, which is the line width in slide
// units. Any Close segment marks the path as closed, and it then comes back unchanged with no
// heads.
EndedLine arrowheads(const std::vector<Segment>& segments, const LineEnd& head, const LineEnd& tail, double base) {
  EndedLine out;
  out.segments = segments;
  for (const Segment& s : segments) {
    if (s.kind == Segment::Kind::Close) return out;
  }
  // u points from the reference point to the tip and n is its normal, so at(a, b) steps a along
  // the line and b across it. For example, factors 3 and 3 with base 2 give hw 3 and len 6. A
  // triangle at tip (10,0) coming from (0,0) then spans (10,0), (4,3) and (4,-3).
  const auto make = [&](const LineEnd& end, double tx, double ty, double rx, double ry, Segment* carrier) {
    if (end.type == LineEnd::Type::None) return;
    const double dx = tx - rx, dy = ty - ry;
    const double len_d = std::hypot(dx, dy);
    if (!(len_d > 0) || !std::isfinite(len_d)) return;
    const double ux = dx / len_d, uy = dy / len_d;
    const double nx = -uy, ny = ux;
    const double hw = end.width * base / 2;
    const double len = end.length * base;
    const auto at = [&](double a, double b) { return std::pair{tx + a * ux + b * nx, ty + a * uy + b * ny}; };
    Arrowhead a;
    double pull = 0;
    switch (end.type) {
      case LineEnd::Type::Triangle:
        a.points = {at(0, 0), at(-len, hw), at(-len, -hw)};
        a.filled = true;
        pull = len;
        break;
      case LineEnd::Type::Stealth:
        a.points = {at(0, 0), at(-len, hw), at(-len / 2, 0), at(-len, -hw)};
        a.filled = true;
        pull = len / 2;
        break;
      case LineEnd::Type::Diamond:
        a.points = {at(len / 2, 0), at(0, hw), at(-len / 2, 0), at(0, -hw)};
        a.filled = true;
        break;
      case LineEnd::Type::Oval:
        a.oval = true;
        a.filled = true;
        a.center_x = tx;
        a.center_y = ty;
        a.angle = std::atan2(uy, ux);
        a.radius_x = len / 2;
        a.radius_y = hw;
        break;
      case LineEnd::Type::Arrow:
        a.points = {at(-len, hw), at(0, 0), at(-len, -hw)};
        a.filled = false;
        break;
      case LineEnd::Type::None:
        return;
    }
    // The line's end is pulled back to the triangle's base or the stealth notch, so the stroke
    // does not poke past the tip. This happens only when the pull is shorter than the distance to
    // the reference point and the end segment is a MoveTo or LineTo.
    if (pull > 0 && pull < len_d && carrier != nullptr &&
        (carrier->kind == Segment::Kind::MoveTo || carrier->kind == Segment::Kind::LineTo)) {
      carrier->x = tx - pull * ux;
      carrier->y = ty - pull * uy;
    }
    out.heads.push_back(std::move(a));
  };

  const std::size_t n = segments.size();
  // A head needs a path that opens with a MoveTo.
  if (n >= 2 && segments[0].kind == Segment::Kind::MoveTo) {
    const Segment& tip = segments[0];
    const Segment& second = segments[1];
    std::optional<std::pair<double, double>> ref;
    // The reference is the first point of the second segment that differs from the tip. A curve
    // whose first control point coincides with its start thus takes its direction from a later
    // point.
    const auto same = [&](double x, double y) { return x == tip.x && y == tip.y; };
    switch (second.kind) {
      case Segment::Kind::LineTo:
        ref = {second.x, second.y};
        break;
      case Segment::Kind::CubicTo:
        if (!same(second.x1, second.y1)) {
          ref = {second.x1, second.y1};
        } else if (!same(second.x2, second.y2)) {
          ref = {second.x2, second.y2};
        } else {
          ref = {second.x, second.y};
        }
        break;
      case Segment::Kind::QuadTo:
        ref = same(second.x1, second.y1) ? std::pair{second.x, second.y} : std::pair{second.x1, second.y1};
        break;
      default:
        break;
    }
    if (ref) make(head, tip.x, tip.y, ref->first, ref->second, &out.segments[0]);
  }
  if (n >= 2) {
    const Segment& last = segments[n - 1];
    if (last.kind != Segment::Kind::MoveTo && last.kind != Segment::Kind::Close) {
      // The end point of the nearest earlier segment that is not a Close.
      std::optional<std::pair<double, double>> earlier;
      // Scans backward from segment n-2.
      for (std::size_t i = n - 1; i-- > 0;) {
        if (segments[i].kind != Segment::Kind::Close) {
          earlier = {segments[i].x, segments[i].y};
          break;
        }
      }
      const auto same = [&](double x, double y) { return x == last.x && y == last.y; };
      std::optional<std::pair<double, double>> ref;
      if (last.kind == Segment::Kind::LineTo) {
        ref = earlier;
      } else if (last.kind == Segment::Kind::CubicTo) {
        // For the tail, a cubic's second control point is preferred, then its first, then the
        // previous end point, again skipping any point equal to the end.
        if (!same(last.x2, last.y2)) {
          ref = {last.x2, last.y2};
        } else if (!same(last.x1, last.y1)) {
          ref = {last.x1, last.y1};
        } else {
          ref = earlier;
        }
      } else if (last.kind == Segment::Kind::QuadTo) {
        ref = !same(last.x1, last.y1) ? std::optional(std::pair{last.x1, last.y1}) : earlier;
      }
      // Only a LineTo carrier can be pulled back here; a curve's end stays where it is.
      if (ref) make(tail, last.x, last.y, ref->first, ref->second, &out.segments[n - 1]);
    }
  }
  return out;
}

namespace {

// The property sources of a shape: its own spPr, then the spPr of each inherited placeholder shape.
std::vector<pugi::xml_node> property_sources(const pugi::xml_node& sh, std::span<const pugi::xml_node> chain) {
  std::vector<pugi::xml_node> sources;
  pugi::xml_node own = child(sh, kNsP, "spPr");
  // Shapes in diagram drawings keep their properties in the dsp namespace.
  if (!own) own = child(sh, kNsDsp, "spPr");
  if (own) sources.push_back(own);
  for (const pugi::xml_node& m : chain) {
    // Inherited placeholder shapes are read in the p namespace only.
    if (const pugi::xml_node p = child(m, kNsP, "spPr")) sources.push_back(p);
  }
  return sources;
}

// The first source's child of this name.
pugi::xml_node first_child(std::span<const pugi::xml_node> sources, std::string_view name) {
  for (const pugi::xml_node& s : sources) {
    if (const pugi::xml_node c = child(s, kNsA, name)) return c;
  }
  return {};
}

// The outline of the first source that names a geometry: a preset with its adjust values, nothing
// for an unknown preset or a custom geometry, a rectangle when no source names one.
std::optional<geometry::Geometry> shape_geometry(std::span<const pugi::xml_node> sources, double cx, double cy) {
  // The first source naming a geometry decides it, so a shape's own prstGeom hides the layout's.
  // Adjust values whose fmla adjust_value cannot read are skipped.
  for (const pugi::xml_node& s : sources) {
    if (const pugi::xml_node prst = child(s, kNsA, "prstGeom")) {
      const pugi::xml_attribute name = attr_local(prst, "prst");
      const geometry::PresetShape* preset = name ? geometry::preset(name.value()) : nullptr;
      if (preset == nullptr) return std::nullopt;
      std::vector<std::pair<std::string_view, double>> overrides;
      for (const pugi::xml_node gd : child(prst, kNsA, "avLst").children()) {
        if (!is(gd, kNsA, "gd")) continue;
        const pugi::xml_attribute fmla = attr_local(gd, "fmla");
        const pugi::xml_attribute gname = attr_local(gd, "name");
        if (!fmla || !gname) continue;
        if (const auto v = geometry::adjust_value(fmla.value())) overrides.emplace_back(gname.value(), *v);
      }
      return geometry::evaluate(*preset, overrides, cx, cy);
    }
    if (child(s, kNsA, "custGeom")) return std::nullopt;
  }
  return geometry::evaluate(*geometry::preset("rect"), {}, cx, cy);
}

// The first fill element (noFill, solidFill, gradFill, blipFill, pattFill, grpFill) of the first
// source that has one.
pugi::xml_node first_fill_element(std::span<const pugi::xml_node> sources) {
  // Sources are tried in order, and only each source's direct children are considered.
  for (const pugi::xml_node& s : sources) {
    for (const pugi::xml_node c : s.children()) {
      if (c.type() == pugi::node_element && is_fill_name(local_name(c))) return c;
    }
  }
  return {};
}

// Only the literal idx "0" counts as a reference to no style entry.
bool is_null_reference(const pugi::xml_node& ref) {
  const pugi::xml_attribute idx = attr_local(ref, "idx");
  return idx && std::string_view(idx.value()) == "0";
}

}  // namespace

// The reference's colour child, resolved with the deck's colours; nothing for a missing reference
// or one with idx 0.
std::optional<Rgba> Painter::reference_color(const pugi::xml_node& ref) const {
  if (!ref || is_null_reference(ref)) return std::nullopt;
  return color_child(ref, colors_, std::nullopt);
}

// An explicit fill decides first, and an explicit noFill ends the search with no area. Any other
// result falls through to the style's fillRef, unless that is a null reference.
std::optional<Fill> Painter::shape_fill(const pugi::xml_node& explicit_fill, const pugi::xml_node& fill_ref) {
  if (explicit_fill) {
    FillResult r = fill(explicit_fill, std::nullopt);
    if (auto* f = std::get_if<Fill>(&r)) return std::move(*f);
    if (std::holds_alternative<NoFill>(r)) return std::nullopt;
  }
  if (fill_ref && !is_null_reference(fill_ref)) return style_fill(fill_ref);
  return std::nullopt;
}

ShapeOutline Painter::shape_outline(const pugi::xml_node& ln, const pugi::xml_node& ln_ref) {
  ShapeOutline out;
  bool decided = false;
  // The first child that fill() recognises decides the colour. noFill, patterns and picture fills
  // leave no colour and so no stroke, and a gradient takes its first stop.
  for (const pugi::xml_node c : ln.children()) {
    FillResult r = fill(c, std::nullopt);
    if (std::holds_alternative<NotAFill>(r)) continue;
    decided = true;
    if (const auto* f = std::get_if<Fill>(&r)) {
      if (const auto* s = std::get_if<SolidFill>(f)) {
        out.color = s->color;
      } else if (const auto* g = std::get_if<GradientFill>(f)) {
        if (!g->stops.empty()) out.color = g->stops.front().color;
        ++gaps.approximated_fills;
      } else {
        ++gaps.approximated_fills;
      }
    }
    break;
  }
  // Only when ln holds no fill at all does the style's lnRef colour apply.
  if (!decided) out.color = reference_color(ln_ref);
  double width;
  if (const auto w = ln ? num(ln, "w") : std::nullopt) {
    width = *w;
  } else {
    // lnRef idx picks a theme line width counting from 1, so idx 2 reads line_widths_[1]. Idx 0 or
    // one past the list gives kDefaultLineWidth.
    const std::uint64_t idx = ln_ref ? to_u64_saturating(num(ln_ref, "idx").value_or(0)) : 0;
    width = idx >= 1 && idx <= line_widths_.size() ? line_widths_[idx - 1] : kDefaultLineWidth;
  }
  out.width = static_cast<float>(width);
  // Widths below 1, zero and negatives included, become 1, and NaN becomes 1.
  if (!(out.width >= 1)) out.width = std::isnan(out.width) ? 1.0f : std::max(out.width, 1.0f);
  if (ln) {
    const pugi::xml_attribute dash = attr_local(child(ln, kNsA, "prstDash"), "val");
    // Every dash preset other than solid is drawn with the same single dash pattern.
    out.dashed = dash && std::string_view(dash.value()) != "solid";
    out.head = line_end(ln, "headEnd");
    out.tail = line_end(ln, "tailEnd");
  }
  return out;
}

std::optional<ResolvedShape> Painter::resolve_shape(const pugi::xml_node& sh, const cairo_matrix_t& parent) {
  ResolvedShape r;
  r.placeholder = placeholder(sh);
  if (r.placeholder) r.chain = inherited(*r.placeholder);
  const std::vector<pugi::xml_node> sources = property_sources(sh, r.chain);

  const pugi::xml_node xfrm = first_child(sources, "xfrm");
  const pugi::xml_node off = child(xfrm, kNsA, "off");
  const pugi::xml_node ext = child(xfrm, kNsA, "ext");
  r.picture = child(sh, kNsP, "blipFill");
  if (!r.picture) r.picture = child(sh, kNsDsp, "blipFill");
  if (!off || !ext) {
    // Without a place nothing is drawn: its text and picture are counted instead.
    const std::uint32_t runs = count_runs(sh);
    // Saturating add, so the counter stops at UINT32_MAX.
    gaps.text_runs = runs > UINT32_MAX - gaps.text_runs ? UINT32_MAX : gaps.text_runs + runs;
    if (r.picture) ++gaps.images;
    return std::nullopt;
  }
  r.x = num(off, "x").value_or(0);
  r.y = num(off, "y").value_or(0);
  r.cx = num(ext, "cx").value_or(0);
  r.cy = num(ext, "cy").value_or(0);
  // The shape's own placement comes first, then the parent's transform.
  r.transform = then(shape_transform(xfrm, r.x, r.y, r.cx, r.cy), parent);
  r.geometry = shape_geometry(sources, r.cx, r.cy);

  pugi::xml_node own_style = child(sh, kNsP, "style");
  if (!own_style) own_style = child(sh, kNsDsp, "style");
  const pugi::xml_node own_fill_ref = child(own_style, kNsA, "fillRef");
  // A style fillRef with a non-zero idx counts as the shape's own fill.
  const bool own_style_fills = own_fill_ref && !is_null_reference(own_fill_ref);

  // A picture shape's own blipFill, else the first fill element of the shape's own properties, else
  // its own style's fill, and only then a fill inherited from layout and master placeholders (which
  // may be a picture): a master's "no fill" does not take away the box the slide shape's style gives.
  pugi::xml_node explicit_fill;
  if (!r.picture) {
    pugi::xml_node own_properties = child(sh, kNsP, "spPr");
    if (!own_properties) own_properties = child(sh, kNsDsp, "spPr");
    // The span holds the own spPr alone, or nothing when it is absent.
    pugi::xml_node found = first_fill_element(std::span(&own_properties, own_properties ? 1 : 0));
    if (!found && !own_style_fills) found = first_fill_element(sources);
    // A blipFill found among the properties is drawn as a picture, not as an area.
    if (found && local_name(found) == "blipFill") {
      r.picture = found;
    } else {
      explicit_fill = found;
    }
  }

  r.style = own_style;
  // A shape without a style borrows the style of its nearest inherited placeholder.
  if (!r.style && !r.chain.empty()) r.style = child(r.chain.front(), kNsP, "style");
  // Pictures get no area fill; their outline is still resolved below.
  if (!r.picture) r.area = shape_fill(explicit_fill, child(r.style, kNsA, "fillRef"));
  r.outline = shape_outline(first_child(sources, "ln"), child(r.style, kNsA, "lnRef"));
  return r;
}

void Painter::paint_picture(const ResolvedShape& r) {
  // A shape with no geometry, such as a custom or unknown preset, or an image that cannot be
  // loaded, is counted as an undrawn image.
  const auto key = r.geometry ? blip_image(r.picture) : std::nullopt;
  if (!key) {
    ++gaps.images;
    return;
  }
  draw_picture(r, *images.at(*key));
  release_if_drawn_once(*key, r.picture);
}

// srcRect crops each edge by a fraction of the picture, and the visible part is stretched over cx
// by cy. For example, a 200-wide picture with l and r both 0.25 shows 100 pixels. A shape cx of
// 500 then scales by 5 after shifting by -50.
void Painter::draw_picture(const ResolvedShape& r, const Picture& pic) {
  const pugi::xml_node src = child(r.picture, kNsA, "srcRect");
  const double l = num(src, "l").value_or(0) / kWholePercent, t = num(src, "t").value_or(0) / kWholePercent;
  const double rt = num(src, "r").value_or(0) / kWholePercent, b = num(src, "b").value_or(0) / kWholePercent;
  const double vis_w = (1 - l - rt) * pic.width, vis_h = (1 - t - b) * pic.height;
  // A crop that leaves no visible width or height counts as an undrawn image.
  if (!(vis_w > 0) || !(vis_h > 0)) {
    ++gaps.images;
    return;
  }
  if (!is_matrix_invertible(r.transform)) return;
  PatternPtr paint(cairo_pattern_create_for_surface(pic.surface.get()));
  cairo_matrix_t place, tr, sc;
  cairo_matrix_init_translate(&tr, -l * pic.width, -t * pic.height);
  cairo_matrix_init_scale(&sc, r.cx / vis_w, r.cy / vis_h);
  place = then(tr, sc);
  if (!is_matrix_invertible(place)) return;
  // A pattern's matrix maps user space to pattern space, so the placement is inverted before use.
  cairo_matrix_invert(&place);
  cairo_pattern_set_matrix(paint.get(), &place);
  cairo_pattern_set_filter(paint.get(), CAIRO_FILTER_BILINEAR);
  // Padded like picture fills: sampling past the picture's edge repeats its edge pixels instead of
  // fading into transparency.
  cairo_pattern_set_extend(paint.get(), CAIRO_EXTEND_PAD);
  // The picture fills each path of the geometry that has a fill mode, with the even-odd rule.
  for (const auto& p : r.geometry->paths) {
    if (p.fill == geometry::FillMode::None) continue;
    cairo_set_matrix(cr_, &r.transform);
    if (!to_path(cr_, p.segments)) continue;
    cairo_set_source(cr_, paint.get());
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
  }
}

void Painter::stroke_outline(const std::vector<Segment>& in_slide, const ShapeOutline& outline) {
  const Rgba lc = clamp_color(outline.color.value_or(Rgba{}));
  std::optional<EndedLine> ended;
  if (outline.head.type != LineEnd::Type::None || outline.tail.type != LineEnd::Type::None) {
    // Heads are sized from the stroke width, but never from less than kMinArrowBase.
    ended = arrowheads(in_slide, outline.head, outline.tail, std::max<double>(outline.width, kMinArrowBase));
  }
  cairo_set_matrix(cr_, &slide_space_);
  // An unusable path leaves an empty one, so the stroke below draws nothing.
  if (!to_path(cr_, ended ? ended->segments : in_slide)) cairo_new_path(cr_);
  cairo_set_source_rgba(cr_, lc.r, lc.g, lc.b, lc.a);
  cairo_set_line_width(cr_, outline.width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr_, 4);
  if (outline.dashed) {
    // Dashes scale with the width: a width of 2 gives 8 on and 6 off.
    const double pattern[2] = {4.0 * outline.width, 3.0 * outline.width};
    cairo_set_dash(cr_, pattern, 2, 0);
  } else {
    cairo_set_dash(cr_, nullptr, 0, 0);
  }
  cairo_stroke(cr_);
  if (!ended) return;
  for (const Arrowhead& a : ended->heads) {
    arrowhead_path(cr_, a);
    cairo_set_source_rgba(cr_, lc.r, lc.g, lc.b, lc.a);
    if (a.filled) {
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr_);
    } else {
      // Open heads are stroked solid even on a dashed line, with the width, cap and join set
      // above.
      cairo_set_dash(cr_, nullptr, 0, 0);
      cairo_stroke(cr_);
    }
  }
}

void Painter::paint_area_and_outline(const ResolvedShape& r) {
  // A shape with neither fill nor outline colour draws nothing and is not counted.
  if (!r.area && !r.outline.color) return;
  if (!r.geometry) {
    ++gaps.shapes;
    return;
  }
  if (!is_matrix_invertible(r.transform)) return;
  // Outlines are stroked in slide space: a group's scaling moves and sizes its children, while their
  // outline widths, dashes and arrowheads stay as written (a converted deck's group of 500 child
  // units over a whole slide would otherwise widen a hairline to the slide's size).
  cairo_matrix_t slide_inverse = slide_space_;
  // If slide space cannot be inverted, areas are still filled but no outline is stroked.
  const bool strokable = cairo_matrix_invert(&slide_inverse) == CAIRO_STATUS_SUCCESS;
  const cairo_matrix_t to_slide = then(r.transform, slide_inverse);
  std::vector<Segment> in_slide;
  for (const auto& p : r.geometry->paths) {
    cairo_set_matrix(cr_, &r.transform);
    // Each path is filled in the shape's space, then mapped to slide space and stroked there.
    if (!to_path(cr_, p.segments)) continue;
    if (r.area && p.fill != geometry::FillMode::None) {
      if (PatternPtr paint = area_paint(*r.area, images, r.cx, r.cy, fill_mode_shade(p.fill))) {
        set_area_source(cr_, paint.get());
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr_);
      }
    }
    // The filled path is cleared so it does not carry over into the stroke or the next path.
    cairo_new_path(cr_);
    if (!(p.stroke && r.outline.color && strokable)) continue;
    map_segments(p.segments, to_slide, in_slide);
    stroke_outline(in_slide, r.outline);
    cairo_new_path(cr_);
  }
}

void Painter::shape_text(const pugi::xml_node& sh, const ResolvedShape& r) {
  pugi::xml_node body = child(sh, kNsP, "txBody");
  if (!body) body = child(sh, kNsDsp, "txBody");
  if (!body) return;
  // A diagram drawing's shape may place its text apart from the shape (txXfrm); else the text goes
  // in the geometry's text rectangle.
  TextBox box;
  const pugi::xml_node tx = child(sh, kNsDsp, "txXfrm");
  const pugi::xml_node tx_off = child(tx, kNsA, "off");
  const pugi::xml_node tx_ext = child(tx, kNsA, "ext");
  const auto tox = num(tx_off, "x"), toy = num(tx_off, "y"), tcx = num(tx_ext, "cx"), tcy = num(tx_ext, "cy");
  // txXfrm needs all four values. Its offset is absolute, so the shape's offset is subtracted to
  // put the box in the shape's local space.
  if (tox && toy && tcx && tcy) {
    box.left = *tox - r.x;
    box.top = *toy - r.y;
    box.right = box.left + *tcx;
    box.bottom = box.top + *tcy;
  } else if (r.geometry) {
    box.left = r.geometry->left;
    box.top = r.geometry->top;
    box.right = r.geometry->right;
    box.bottom = r.geometry->bottom;
  } else {
    // Without a geometry the text takes the whole shape box.
    box.right = r.cx;
    box.bottom = r.cy;
  }
  // The style's fontRef colour is passed as the text's colour.
  text(body, r.placeholder ? &*r.placeholder : nullptr, r.chain, box,
       reference_color(child(r.style, kNsA, "fontRef")), r.transform);
}

void Painter::shape(const pugi::xml_node& sh, const cairo_matrix_t& parent) {
  const std::optional<ResolvedShape> resolved = resolve_shape(sh, parent);
  if (!resolved) return;
  // The picture is painted first, then area and outline over it, then text on top.
  if (resolved->picture) paint_picture(*resolved);
  paint_area_and_outline(*resolved);
  shape_text(sh, *resolved);
}

}  // namespace quarn::raster
