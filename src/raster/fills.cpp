// Fill elements into fills, style references into theme fills, and fills into paints over a box.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "raster/painter.h"
#include "raster/xml.h"
#include "raster/units.h"

namespace quarn::raster {

namespace {

// Positive shade blends towards white and negative shade darkens: shade 0.5 on 0.2 gives 0.6,
// shade -0.5 gives 0.1, and 0 leaves it. Any NaN gives opaque black; otherwise every channel,
// alpha too, is clamped to 0..1.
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
  // Owned before the check, so a failed pattern is still released.
  PatternPtr out(p);
  if (cairo_pattern_status(p) != CAIRO_STATUS_SUCCESS) return nullptr;
  return out;
}

}  // namespace

// Widths of the theme's ln styles in list order, so entry i is the i-th ln element; a style
// without w takes kDefaultLineWidth.
std::vector<float> theme_line_widths(const pugi::xml_node& theme_root) {
  std::vector<float> out;
  if (!theme_root) return out;
  const pugi::xml_node list = find_first(theme_root, kNsA, "lnStyleLst");
  if (!list) return out;
  for (const pugi::xml_node ln : list.children()) {
    if (!is(ln, kNsA, "ln")) continue;
    out.push_back(static_cast<float>(num(ln, "w").value_or(kDefaultLineWidth)));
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
    double pos = num(gs, "pos").value_or(0.0) / kWholePercent;
    // NaN stays NaN through clamp; it sorts last in the total order and paints as position 0.
    if (!std::isnan(pos)) pos = std::clamp(pos, 0.0, 1.0);
    const auto color = color_child(gs, colors, placeholder);
    // A stop without a colour is dropped, not given a default.
    if (!color) continue;
    g.stops.push_back({static_cast<float>(pos), *color});
  }
  if (g.stops.empty()) return std::nullopt;
  // Stable, so stops at one position keep their document order.
  std::stable_sort(g.stops.begin(), g.stops.end(), [](const GradientStop& a, const GradientStop& b) {
    // Total order: NaN above everything.
    if (std::isnan(a.pos)) return false;
    if (std::isnan(b.pos)) return true;
    return a.pos < b.pos;
  });
  // A path element wins over lin when both are present; with neither, the gradient keeps its
  // defaults.
  if (const pugi::xml_node path = child(grad_fill, kNsA, "path")) {
    g.path = true;
    const pugi::xml_node rect = child(path, kNsA, "fillToRect");
    const char* names[4] = {"l", "t", "r", "b"};
    // fillToRect insets are read as fractions of the box, and absent values read as 0.
    for (int i = 0; i < 4; ++i) g.fill_to_rect[i] = static_cast<float>(num(rect, names[i]).value_or(0.0) / kWholePercent);
    const pugi::xml_attribute kind = attr_local(path, "path");
    // Only the circle path is drawn as asked; other kinds become the same radial gradient and
    // count as approximated in fill().
    g.approximated = !(kind && std::string_view(kind.value()) == "circle");
  } else if (const pugi::xml_node lin = child(grad_fill, kNsA, "lin")) {
    g.angle = static_cast<float>(num(lin, "ang").value_or(0.0) / kAngleUnitsPerDegree);
    const pugi::xml_attribute scaled = attr_local(lin, "scaled");
    g.scaled = scaled && (std::string_view(scaled.value()) == "1" || std::string_view(scaled.value()) == "true");
  }
  return g;
}

PatternPtr area_paint(const Fill& fill, const ImageCache& images, double w_in, double h_in, double shade) {
  // w_in and h_in are the box size in user units; shade applies to every colour of the paint.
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
      // Scaling stretches the direction with the box: at 45 degrees in a 200 by 100 box the vector
      // becomes (70.7, 141.4), steeper than 45 degrees.
      if (g->scaled) {
        dx *= h;
        dy *= w;
      }
      const float len = std::hypot(dx, dy);
      if (!(len > 0) || !std::isfinite(len)) return nullptr;
      dx /= len;
      dy /= len;
      // Half the box's extent along the unit direction, so the ends sit at the extreme corners.
      // Angle 0 in a 200 by 100 box runs from (0, 50) to (200, 50); angle 90 runs from (100, 0) to
      // (100, 100).
      const float half = (std::fabs(dx) * w + std::fabs(dy) * h) / 2;
      p = checked(cairo_pattern_create_linear(w / 2 - dx * half, h / 2 - dy * half, w / 2 + dx * half,
                                              h / 2 + dy * half));
    } else {
      const auto [l, t, r, b] = g->fill_to_rect;
      // The centre is the middle of the box inset by fillToRect: all zeros give the box centre,
      // and l = t = 1 with r = b = 0 gives the bottom-right corner.
      const float cx = (l + (1 - l - r) / 2) * w;
      const float cy = (t + (1 - t - b) / 2) * h;
      // The radius reaches the farthest corner and is at least 1, so the last stop reaches every
      // corner.
      float radius = 1;
      for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{w, 0.0f}, std::pair{0.0f, h}, std::pair{w, h}}) {
        radius = std::max(radius, std::hypot(x - cx, y - cy));
      }
      if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius)) return nullptr;
      p = checked(cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius));
    }
    if (!p) return nullptr;
    for (const GradientStop& s : g->stops) {
      // Positions above 1 are capped, and NaN or nonpositive positions become 0.
      float pos = std::min(s.pos, 1.0f);
      if (!std::isfinite(pos) || !(pos > 0)) pos = 0;
      const Rgba c = shaded(s.color, shade);
      cairo_pattern_add_color_stop_rgba(p.get(), pos, c.r, c.g, c.b, c.a);
    }
    // PAD holds the end colours beyond the first and last stop.
    cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
    if (cairo_pattern_status(p.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return p;
  }
  // Anything that is neither solid nor gradient is read as an image fill; std::get throws if it is
  // not one.
  const auto& image = std::get<ImageFill>(fill);
  const auto it = images.find(image.part);
  // A missing picture, or one cached as failed, gives no paint.
  if (it == images.end() || !it->second) return nullptr;
  const Picture& pic = *it->second;
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return nullptr;
  PatternPtr p = checked(cairo_pattern_create_for_surface(pic.surface.get()));
  if (!p) return nullptr;
  cairo_matrix_t m;
  // The pattern matrix maps user space to picture space, stretching the whole picture over the
  // box. A 400-pixel-wide picture in a 200-unit box scales x by 2, so user x 200 reads pixel 400.
  cairo_matrix_init_scale(&m, pic.width / static_cast<double>(w), pic.height / static_cast<double>(h));
  cairo_pattern_set_matrix(p.get(), &m);
  cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p.get(), CAIRO_FILTER_BILINEAR);
  if (cairo_pattern_status(p.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return p;
}

FillResult Painter::fill(const pugi::xml_node& element, const std::optional<Rgba>& placeholder_color) {
  // NotAFill marks elements that are no fill at all; NoFill marks fills that paint nothing. Solid
  // and pattern fills without a colour, gradients without stops and unreadable pictures give
  // NoFill.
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
    // A pattern is drawn as its foreground colour alone and is counted as approximated.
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
    // Tiling is not drawn; the picture stretches over the box, and the fill counts as
    // approximated.
    if (child(element, kNsA, "tile")) ++gaps.approximated_fills;
    // Theme background pictures are grey textures that their duotone colours in the theme's colours.
    if (const pugi::xml_node duotone = child(child(element, kNsA, "blip"), kNsA, "duotone")) {
      return Fill{ImageFill{duotone_image(*part, duotone, placeholder_color)}};
    }
    return Fill{ImageFill{std::move(*part)}};
  }
  if (name == "noFill") return NoFill{};
  return NotAFill{};
}

std::string Painter::duotone_image(const std::string& key, const pugi::xml_node& duotone,
                                   const std::optional<Rgba>& placeholder_color) {
  // The first two children that yield colours become the ends for luminance 0 and 255; with fewer
  // than two, the original picture is used.
  std::array<Rgba, 2> ends;
  std::size_t count = 0;
  for (const pugi::xml_node c : duotone.children()) {
    if (count == ends.size()) break;
    if (const auto col = color_of(c, colors_, placeholder_color)) ends[count++] = *col;
  }
  if (count < ends.size()) return key;
  // The ends are quantised to bytes, the same bytes the pixels mix with, and are named in the
  // cache key, so each picture and colour pair is recoloured once.
  std::array<std::uint8_t, 6> bytes;
  for (std::size_t i = 0; i < 2; ++i) {
    const Rgba& e = ends[i];
    std::size_t k = 0;
    for (const float v : {e.r, e.g, e.b}) {
      bytes[i * 3 + k++] = static_cast<std::uint8_t>(std::lround(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f) * 255));
    }
  }
  // Paths in a package never hold a line feed: the key cannot meet a part's own.
  std::string recoloured = key + "\nduotone";
  for (const std::uint8_t b : bytes) {
    recoloured += "0123456789abcdef"[b >> 4];
    recoloured += "0123456789abcdef"[b & 15];
  }
  // A cached failure returns the original key rather than trying again.
  if (const auto it = images.find(recoloured); it != images.end()) return it->second ? recoloured : key;
  const auto source = images.find(key);
  if (source == images.end() || !source->second) return key;
  const Picture& from = *source->second;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, from.width, from.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    // The failure is cached so the next call does not retry.
    images.emplace(recoloured, std::nullopt);
    return key;
  }
  // Flushing before reading raw pixel data lets pending drawing land in memory; mark_dirty after
  // writing tells cairo the data changed.
  cairo_surface_flush(from.surface.get());
  cairo_surface_flush(surface.get());
  const unsigned char* in = cairo_image_surface_get_data(from.surface.get());
  unsigned char* out = cairo_image_surface_get_data(surface.get());
  const int in_stride = cairo_image_surface_get_stride(from.surface.get());
  const int out_stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < from.height; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(in + static_cast<std::size_t>(y) * in_stride);
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * out_stride);
    for (int x = 0; x < from.width; ++x) {
      // Premultiplied words: the luminance of the straight colour is that of the stored one over alpha.
      const std::uint32_t word = src[x];
      const std::uint32_t a = word >> 24;
      // A fully transparent pixel stays transparent, which also keeps the division by alpha from
      // meeting zero.
      if (a == 0) {
        dst[x] = 0;
        continue;
      }
      // Weights 77, 150 and 29 sum to 256, so the shift leaves a 0..255 luma of the stored colour.
      // Grey 128 at full alpha gives 128, which mixes halfway between the two ends and is then
      // premultiplied again with rounding.
      const std::uint32_t luma = (((word >> 16) & 255) * 77 + ((word >> 8) & 255) * 150 + (word & 255) * 29) >> 8;
      const std::uint32_t l = std::min<std::uint32_t>(255, luma * 255 / a);
      std::uint32_t mixed = a << 24;
      for (int channel = 0; channel < 3; ++channel) {
        const int lo = bytes[static_cast<std::size_t>(channel)], hi = bytes[static_cast<std::size_t>(3 + channel)];
        const int straight = lo + (hi - lo) * static_cast<int>(l) / 255;
        const std::uint32_t pm = (static_cast<std::uint32_t>(straight) * a + 127) / 255;
        mixed |= pm << (16 - 8 * channel);
      }
      dst[x] = mixed;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  images.emplace(recoloured, Picture{std::move(surface), from.width, from.height});
  return recoloured;
}

std::optional<Fill> Painter::style_fill(const pugi::xml_node& reference) {
  // A missing idx or idx 0 gives nothing. 1 up to 1000 picks fillStyleLst entry idx - 1, and above
  // 1000 picks bgFillStyleLst entry idx - 1001, so 1003 is the third background fill.
  const auto idx_value = num(reference, "idx");
  if (!idx_value) return std::nullopt;
  const std::uint64_t idx = to_u64_saturating(*idx_value);
  if (idx == 0) return std::nullopt;
  const bool background = idx > 1000;
  const std::uint64_t position = background ? idx - 1001 : idx - 1;
  // The reference's own colour stands for phClr in the theme entry and is also the solid fallback.
  const auto ref_color = color_child(reference, colors_, std::nullopt);
  if (theme_) {
    if (const pugi::xml_node list = find_first(theme_, kNsA, background ? "bgFillStyleLst" : "fillStyleLst")) {
      std::uint64_t i = 0;
      for (const pugi::xml_node c : list.children()) {
        if (c.type() != pugi::node_element) continue;
        if (i++ != position) continue;
        FillResult r = fill(c, ref_color);
        if (auto* f = std::get_if<Fill>(&r)) return std::move(*f);
        // An explicit noFill yields nothing. An entry that is not a fill, or a list that is too
        // short, falls back to the reference colour.
        if (std::holds_alternative<NoFill>(r)) return std::nullopt;
        break;
      }
    }
  }
  if (ref_color) return Fill{SolidFill{*ref_color}};
  return std::nullopt;
}

namespace {

// A copy of the gradient's stops, extend mode and filter onto `to`.
void copy_gradient_settings(cairo_pattern_t* from, cairo_pattern_t* to) {
  int count = 0;
  cairo_pattern_get_color_stop_count(from, &count);
  for (int i = 0; i < count; ++i) {
    double offset, r, g, b, a;
    cairo_pattern_get_color_stop_rgba(from, i, &offset, &r, &g, &b, &a);
    cairo_pattern_add_color_stop_rgba(to, offset, r, g, b, a);
  }
  cairo_pattern_set_extend(to, cairo_pattern_get_extend(from));
  cairo_pattern_set_filter(to, cairo_pattern_get_filter(from));
}

// The linear gradient `paint` (user space of `ctm`) as the same gradient between device points.
// Colour at a device point p is t = (ctm^-1(p) - p1) . d / |d|^2; that is linear in p with the
// gradient vector g = A^-T d / |d|^2 (A the linear part of ctm), so the device gradient runs from
// ctm(p1) along g over the length 1 / |g|.
PatternPtr linear_in_device_space(cairo_pattern_t* paint, const cairo_matrix_t& ctm) {
  double x0, y0, x1, y1;
  cairo_pattern_get_linear_points(paint, &x0, &y0, &x1, &y1);
  const double dx = x1 - x0, dy = y1 - y0;
  const double len2 = dx * dx + dy * dy;
  const double det = ctm.xx * ctm.yy - ctm.xy * ctm.yx;
  // A zero-length gradient or a singular matrix gives no pattern, and set_area_source keeps the
  // original. For example, a ctm scaling by 2 with points (0,0) to (10,0) gives det 4, g = (0.05,
  // 0), and end = q + g / |g|^2 = (20, 0).
  if (!(len2 > 0) || !std::isfinite(len2) || det == 0 || !std::isfinite(det)) return nullptr;
  const double gx = (ctm.yy * dx - ctm.yx * dy) / det / len2;
  const double gy = (-ctm.xy * dx + ctm.xx * dy) / det / len2;
  const double g2 = gx * gx + gy * gy;
  if (!(g2 > 0) || !std::isfinite(g2)) return nullptr;
  double qx = x0, qy = y0;
  cairo_matrix_transform_point(&ctm, &qx, &qy);
  const double ex = qx + gx / g2, ey = qy + gy / g2;
  if (!std::isfinite(qx) || !std::isfinite(qy) || !std::isfinite(ex) || !std::isfinite(ey)) return nullptr;
  PatternPtr out = checked(cairo_pattern_create_linear(qx, qy, ex, ey));
  if (!out) return nullptr;
  copy_gradient_settings(paint, out.get());
  // User to pattern space is the user to device transform: the pattern lives in device pixels.
  cairo_pattern_set_matrix(out.get(), &ctm);
  if (cairo_pattern_status(out.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return out;
}

// The radial gradient `paint` in a pattern space centred on its start circle and scaled uniformly to
// about the size of device pixels: the same gradient, with small pattern coordinates.
PatternPtr radial_near_device_scale(cairo_pattern_t* paint, const cairo_matrix_t& ctm) {
  double cx0, cy0, r0, cx1, cy1, r1;
  cairo_pattern_get_radial_circles(paint, &cx0, &cy0, &r0, &cx1, &cy1, &r1);
  // k is the geometric mean of the matrix scales: scaling x by 2 and y by 3 gives k = sqrt 6,
  // about 2.45.
  const double k = std::sqrt(std::fabs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
  if (!(k > 0) || !std::isfinite(k)) return nullptr;
  PatternPtr out = checked(cairo_pattern_create_radial(0, 0, r0 * k, (cx1 - cx0) * k, (cy1 - cy0) * k, r1 * k));
  if (!out) return nullptr;
  copy_gradient_settings(paint, out.get());
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, k, k);
  // Scale after translate maps a user point p to k (p - c0), putting the start centre at the
  // origin with radius r0 k.
  cairo_matrix_translate(&m, -cx0, -cy0);
  cairo_pattern_set_matrix(out.get(), &m);
  if (cairo_pattern_status(out.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return out;
}

}  // namespace

void set_area_source(cairo_t* cr, cairo_pattern_t* paint) {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  PatternPtr device;
  // The conversion reads the current matrix, so the shape's transform must be set before this
  // call. Other pattern kinds, and conversions that fail, use `paint` as it is.
  switch (cairo_pattern_get_type(paint)) {
    case CAIRO_PATTERN_TYPE_LINEAR:
      device = linear_in_device_space(paint, ctm);
      break;
    case CAIRO_PATTERN_TYPE_RADIAL:
      device = radial_near_device_scale(paint, ctm);
      break;
    default:
      break;
  }
  cairo_set_source(cr, device ? device.get() : paint);
}

}  // namespace quarn::raster
