// Fill elements into fills, style references into theme fills, and fills into paints over a box.
#include <algorithm>
#include <cmath>

#include "raster/painter.h"
#include "raster/xml.h"

namespace quarn::raster {

namespace {

Rgba shaded(Rgba c, double shade) {
  const auto apply = [&](float v) {
    return shade > 0 ? static_cast<float>(v + (1 - v) * shade) : static_cast<float>(v * (1 + shade));
  };
  c.r = apply(c.r);
  c.g = apply(c.g);
  c.b = apply(c.b);
  const auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a)) return Rgba{0, 0, 0, 1};
  return Rgba{clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
}

PatternPtr checked(cairo_pattern_t* p) {
  PatternPtr out(p);
  if (cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS) return nullptr;
  return out;
}

}  // namespace

std::vector<float> theme_line_widths(const pugi::xml_node& theme_root) {
  std::vector<float> out;
  if (!theme_root) return out;
  const pugi::xml_node list = find_first(theme_root, kNsA, "lnStyleLst");
  if (!list) return out;
  for (const pugi::xml_node ln : list.children()) {
    if (!is(ln, kNsA, "ln")) continue;
    out.push_back(static_cast<float>(num(ln, "w").value_or(9525.0)));
  }
  return out;
}

std::optional<GradientFill> gradient(const pugi::xml_node& grad_fill, const Colors& colors,
                                     const std::optional<Rgba>& placeholder) {
  const pugi::xml_node list = child(grad_fill, kNsA, "gsLst");
  if (!list) return std::nullopt;
  GradientFill g;
  for (const pugi::xml_node gs : list.children()) {
    if (!is(gs, kNsA, "gs")) continue;
    double pos = num(gs, "pos").value_or(0.0) / 100000.0;
    // NaN stays NaN through clamp; it sorts last in the total order and paints as position 0.
    if (!std::isnan(pos)) pos = std::clamp(pos, 0.0, 1.0);
    const auto color = color_child(gs, colors, placeholder);
    if (!color) continue;
    g.stops.push_back({static_cast<float>(pos), *color});
  }
  if (g.stops.empty()) return std::nullopt;
  std::stable_sort(g.stops.begin(), g.stops.end(), [](const GradientStop& a, const GradientStop& b) {
    // Total order: NaN above everything.
    if (std::isnan(a.pos)) return false;
    if (std::isnan(b.pos)) return true;
    return a.pos < b.pos;
  });
  if (const pugi::xml_node path = child(grad_fill, kNsA, "path")) {
    g.path = true;
    const pugi::xml_node rect = child(path, kNsA, "fillToRect");
    const char* names[4] = {"l", "t", "r", "b"};
    for (int i = 0; i < 4; ++i) g.fill_to_rect[i] = static_cast<float>(num(rect, names[i]).value_or(0.0) / 100000.0);
    const pugi::xml_attribute kind = attr_local(path, "path");
    g.approximated = !(kind && std::string_view(kind.value()) == "circle");
  } else if (const pugi::xml_node lin = child(grad_fill, kNsA, "lin")) {
    g.angle = static_cast<float>(num(lin, "ang").value_or(0.0) / 60000.0);
    const pugi::xml_attribute scaled = attr_local(lin, "scaled");
    g.scaled = scaled && (std::string_view(scaled.value()) == "1" || std::string_view(scaled.value()) == "true");
  }
  return g;
}

PatternPtr area_paint(const Fill& fill, const ImageCache& images, double w_in, double h_in, double shade) {
  const float w = static_cast<float>(w_in);
  const float h = static_cast<float>(h_in);
  if (const auto* solid = std::get_if<SolidFill>(&fill)) {
    const Rgba c = shaded(solid->color, shade);
    return checked(cairo_pattern_create_rgba(c.r, c.g, c.b, c.a));
  }
  if (const auto* g = std::get_if<GradientFill>(&fill)) {
    if (!std::isfinite(w) || !std::isfinite(h)) return nullptr;
    PatternPtr p;
    if (!g->path) {
      const float theta = g->angle * 0.017453292f;
      float dx = std::cos(theta), dy = std::sin(theta);
      if (g->scaled) {
        dx *= h;
        dy *= w;
      }
      const float len = std::hypot(dx, dy);
      if (!(len > 0) || !std::isfinite(len)) return nullptr;
      dx /= len;
      dy /= len;
      const float half = (std::fabs(dx) * w + std::fabs(dy) * h) / 2;
      p = checked(cairo_pattern_create_linear(w / 2 - dx * half, h / 2 - dy * half, w / 2 + dx * half,
                                              h / 2 + dy * half));
    } else {
      const auto [l, t, r, b] = g->fill_to_rect;
      const float cx = (l + (1 - l - r) / 2) * w;
      const float cy = (t + (1 - t - b) / 2) * h;
      float radius = 1;
      for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{w, 0.0f}, std::pair{0.0f, h}, std::pair{w, h}}) {
        radius = std::max(radius, std::hypot(x - cx, y - cy));
      }
      if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius)) return nullptr;
      p = checked(cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius));
    }
    if (!p) return nullptr;
    for (const GradientStop& s : g->stops) {
      float pos = std::min(s.pos, 1.0f);
      if (!std::isfinite(pos) || !(pos > 0)) pos = 0;
      const Rgba c = shaded(s.color, shade);
      cairo_pattern_add_color_stop_rgba(p.get(), pos, c.r, c.g, c.b, c.a);
    }
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
    if (cairo_pattern_status(p.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return p;
  }
  const auto& image = std::get<ImageFill>(fill);
  const auto it = images.find(image.part);
  if (it == images.end() || !it->second) return nullptr;
  const Picture& pic = *it->second;
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return nullptr;
  PatternPtr p = checked(cairo_pattern_create_for_surface(pic.surface.get()));
  if (!p) return nullptr;
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, pic.width / static_cast<double>(w), pic.height / static_cast<double>(h));
  cairo_pattern_set_matrix(p.get(), &m);
  cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p.get(), CAIRO_FILTER_BILINEAR);
  if (cairo_pattern_status(p.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return p;
}

FillResult Painter::fill(const pugi::xml_node& element, const std::optional<Rgba>& placeholder_color) {
  if (element.type() != pugi::node_element) return NotAFill{};
  const std::string_view name = local_name(element);
  if (name == "solidFill") {
    const auto c = color_child(element, colors_, placeholder_color);
    if (!c) return NoFill{};
    return Fill{SolidFill{*c}};
  }
  if (name == "gradFill") {
    auto g = gradient(element, colors_, placeholder_color);
    if (!g) return NoFill{};
    if (g->approximated) ++gaps.approximated_fills;
    return Fill{std::move(*g)};
  }
  if (name == "pattFill") {
    ++gaps.approximated_fills;
    const auto c = color_child(child(element, kNsA, "fgClr"), colors_, placeholder_color);
    if (!c) return NoFill{};
    return Fill{SolidFill{*c}};
  }
  if (name == "blipFill") {
    auto part = blip_image(element);
    if (!part) {
      ++gaps.images;
      return NoFill{};
    }
    if (child(element, kNsA, "tile")) ++gaps.approximated_fills;
    return Fill{ImageFill{std::move(*part)}};
  }
  if (name == "noFill") return NoFill{};
  return NotAFill{};
}

std::optional<Fill> Painter::style_fill(const pugi::xml_node& reference) {
  const auto idx_value = num(reference, "idx");
  if (!idx_value) return std::nullopt;
  const std::uint64_t idx = to_u64_saturating(*idx_value);
  if (idx == 0) return std::nullopt;
  const bool background = idx > 1000;
  const std::uint64_t position = background ? idx - 1001 : idx - 1;
  const auto ref_color = color_child(reference, colors_, std::nullopt);
  if (theme_) {
    if (const pugi::xml_node list = find_first(theme_, kNsA, background ? "bgFillStyleLst" : "fillStyleLst")) {
      std::uint64_t i = 0;
      for (const pugi::xml_node c : list.children()) {
        if (c.type() != pugi::node_element) continue;
        if (i++ != position) continue;
        FillResult r = fill(c, ref_color);
        if (auto* f = std::get_if<Fill>(&r)) return std::move(*f);
        if (std::holds_alternative<NoFill>(r)) return std::nullopt;
        break;
      }
    }
  }
  if (ref_color) return Fill{SolidFill{*ref_color}};
  return std::nullopt;
}

}  // namespace quarn::raster
