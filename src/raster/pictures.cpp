// Pictures of picture fills: the blip's relationship resolved by the part that holds it, the part
// read and decoded once per rendering (PNG and JPEG) within the rendering's pixel budget, JPEGs at
// the size they are drawn; failures remembered.
#include <bit>
#include <cmath>
#include <cstring>

#include <png.h>
#include <turbojpeg.h>

#include "raster/painter.h"
#include "raster/xml.h"

#include <fmt/format.h>

namespace quarn::raster {

namespace {

// Pictures larger than this on either side are refused before their pixels are allocated.
constexpr std::uint32_t kMaxPictureSide = 16384;

// The scales a JPEG can be decoded at: the decoder works them out of the compressed blocks, so a
// picture drawn at an eighth of its size costs an eighth of the memory along each side.
constexpr std::uint32_t kJpegScaleDenominators[] = {8, 4, 2};

std::uint32_t scaled_side(std::uint32_t side, std::uint32_t denominator) {
  return (side + denominator - 1) / denominator;
}

// Cairo's 32-bit pixels are native-endian words; the byte orders below assume a little-endian host.
static_assert(std::endian::native == std::endian::little);

// A surface of the picture's size whose rows are exactly width x 4 bytes, or nothing.
std::optional<Picture> make_picture(int width, int height) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  if (cairo_image_surface_get_stride(surface.get()) != width * 4) return std::nullopt;
  cairo_surface_flush(surface.get());
  return Picture{std::move(surface), width, height};
}

// PNG pixels are decoded straight into the surface, as straight-alpha RGBA bytes, then turned into
// premultiplied words in place: no second copy of the picture is made.
std::optional<Picture> decode_png(const std::vector<std::uint8_t>& bytes, std::uint64_t pixels_left) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide || image.height > kMaxPictureSide ||
      std::uint64_t{image.width} * image.height > pixels_left) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  auto picture = make_picture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!picture) {
    png_image_free(&image);
    return std::nullopt;
  }
  unsigned char* data = cairo_image_surface_get_data(picture->surface.get());
  if (!png_image_finish_read(&image, nullptr, data, 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  const std::size_t count = std::size_t{image.width} * image.height;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* px = data + i * 4;
    const std::uint32_t a = px[3];
    const auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    const std::uint32_t word = (a << 24) | (pm(px[0]) << 16) | (pm(px[1]) << 8) | pm(px[2]);
    std::memcpy(px, &word, 4);
  }
  cairo_surface_mark_dirty(picture->surface.get());
  return picture;
}

// JPEG pixels are decoded straight into the surface in its byte order with opaque alpha, at the
// smallest of the decoder's scales that still covers `drawn` pixels (whole size without one), and
// smaller still when that would not fit in `pixels_left`.
std::optional<Picture> decode_jpeg(const std::vector<std::uint8_t>& bytes, const std::optional<DrawnSize>& drawn,
                                   std::uint64_t pixels_left) {
  struct Handle {
    tjhandle h = tjInitDecompress();
    ~Handle() {
      if (h) tjDestroy(h);
    }
  } tj;
  if (!tj.h) return std::nullopt;
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsamp,
                          &colorspace) != 0) {
    return std::nullopt;
  }
  if (width < 1 || height < 1 || width > static_cast<int>(kMaxPictureSide) || height > static_cast<int>(kMaxPictureSide)) {
    return std::nullopt;
  }
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  std::uint32_t denominator = 1;
  for (const std::uint32_t d : kJpegScaleDenominators) {
    const bool covers = drawn && scaled_side(w, d) >= drawn->width && scaled_side(h, d) >= drawn->height;
    if (covers) {
      denominator = d;
      break;
    }
  }
  const auto fits = [&](std::uint32_t d) {
    return std::uint64_t{scaled_side(w, d)} * scaled_side(h, d) <= pixels_left;
  };
  while (!fits(denominator) && denominator < kJpegScaleDenominators[0]) denominator *= 2;
  if (!fits(denominator)) return std::nullopt;
  width = static_cast<int>(scaled_side(w, denominator));
  height = static_cast<int>(scaled_side(h, denominator));
  auto picture = make_picture(width, height);
  if (!picture) return std::nullopt;
  unsigned char* data = cairo_image_surface_get_data(picture->surface.get());
  if (tjDecompress2(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), data, width, width * 4, height,
                    TJPF_BGRA, 0) != 0) {
    return std::nullopt;
  }
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i) data[i * 4 + 3] = 255;
  cairo_surface_mark_dirty(picture->surface.get());
  return picture;
}

std::optional<Picture> decode(const std::vector<std::uint8_t>& bytes, const std::optional<DrawnSize>& drawn,
                              std::uint64_t pixels_left) {
  if (bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) {
    return decode_png(bytes, pixels_left);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return decode_jpeg(bytes, drawn, pixels_left);
  return std::nullopt;
}

// The scale of one group's child space to its own, larger on either axis; nothing when its child
// extent is empty or missing while its extent is not (an unbounded scale).
std::optional<double> group_scale(const pugi::xml_node& group) {
  const pugi::xml_node xfrm = child(child_local(group, "grpSpPr"), kNsA, "xfrm");
  if (!xfrm) return 1.0;
  const pugi::xml_node ext = child(xfrm, kNsA, "ext"), ch_ext = child(xfrm, kNsA, "chExt");
  const double cx = num(ext, "cx").value_or(0), cy = num(ext, "cy").value_or(0);
  const double ch_cx = num(ch_ext, "cx").value_or(0), ch_cy = num(ch_ext, "cy").value_or(0);
  double scale = 1;
  for (const auto& [outer, inner] : {std::pair{cx, ch_cx}, std::pair{cy, ch_cy}}) {
    if (!(outer > 0)) continue;
    if (!(inner > 0)) return std::nullopt;
    scale = std::max(scale, outer / inner);
  }
  return scale;
}

}  // namespace

// The pixels a stretched picture fill of a shape covers on the slide, its cropped-away margins
// included: the shape's extent through the scales of its groups and of the slide. Nothing for
// tiled fills and fills that are not a shape's (backgrounds, bullets, table cells), which keep the
// picture's whole size.
std::optional<DrawnSize> Painter::drawn_size(const pugi::xml_node& fill_element) const {
  if (child(fill_element, kNsA, "tile") || !child(fill_element, kNsA, "stretch")) return std::nullopt;
  pugi::xml_node shape = fill_element.parent();
  if (local_name(shape) == "spPr") shape = shape.parent();
  const std::string_view kind = local_name(shape);
  if (kind != "pic" && kind != "sp" && kind != "cxnSp") return std::nullopt;
  const pugi::xml_node ext = child(child(child_local(shape, "spPr"), kNsA, "xfrm"), kNsA, "ext");
  double w = num(ext, "cx").value_or(0), h = num(ext, "cy").value_or(0);
  const pugi::xml_node src = child(fill_element, kNsA, "srcRect");
  const double shown_w = 1 - (num(src, "l").value_or(0) + num(src, "r").value_or(0)) / 100000;
  const double shown_h = 1 - (num(src, "t").value_or(0) + num(src, "b").value_or(0)) / 100000;
  if (!(shown_w > 0) || !(shown_h > 0)) return std::nullopt;
  w /= shown_w;
  h /= shown_h;
  int groups = 0;
  for (pugi::xml_node g = shape.parent(); local_name(g) == "grpSp"; g = g.parent()) {
    if (++groups > kMaxDepth + 1) return std::nullopt;
    const auto scale = group_scale(g);
    if (!scale) return std::nullopt;
    w *= *scale;
    h *= *scale;
  }
  const double slide = std::max(std::hypot(slide_space_.xx, slide_space_.yx), std::hypot(slide_space_.xy, slide_space_.yy));
  w *= slide;
  h *= slide;
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || w > kMaxPictureSide || h > kMaxPictureSide) {
    return std::nullopt;
  }
  return DrawnSize{static_cast<std::uint32_t>(std::ceil(w)), static_cast<std::uint32_t>(std::ceil(h))};
}

const RelMap* Painter::rels_for(const pugi::xml_node& node) const {
  const pugi::xml_node doc = node.root();
  for (const DrawingEntry& e : drawing_rels_) {
    if (doc == *e.doc) return &e.rels;
  }
  if (theme_ && doc == theme_.root()) return &part_rels_[3];  // pictures of background fill styles
  if (master_ && doc == master_.root()) return &part_rels_[2];
  if (layout_ && doc == layout_.root()) return &part_rels_[1];
  return &part_rels_[0];
}

std::optional<std::string> Painter::blip_image(const pugi::xml_node& fill_element) {
  const pugi::xml_node blip = child(fill_element, kNsA, "blip");
  if (!blip) return std::nullopt;
  const pugi::xml_attribute embed = attr_ns(blip, kNsR, "embed");
  if (!embed) return std::nullopt;
  const RelMap* rels = rels_for(fill_element);
  if (rels == nullptr) return std::nullopt;
  const auto target = rels->find(std::string_view(embed.value()));
  if (target == rels->end()) return std::nullopt;
  // A picture drawn at a different size is decoded again for it: the key names the drawn size.
  const std::optional<DrawnSize> drawn = drawn_size(fill_element);
  std::string key = target->second;
  if (drawn) key += fmt::format("\n{}x{}", drawn->width, drawn->height);
  auto cached = images.find(key);
  if (cached == images.end()) {
    std::optional<Picture> picture;
    const auto released = released_.find(key);
    const bool again = released != released_.end();
    const std::uint64_t left =
        again ? released->second : kMaxPicturePixels - std::min(picture_pixels_spent_, kMaxPicturePixels);
    if (auto bytes = package_.read_binary(target->second)) picture = decode(*bytes, drawn, left);
    if (picture) {
      picture->pixels_left = left;
      if (!again) picture_pixels_spent_ += std::uint64_t(picture->width) * std::uint64_t(picture->height);
    }
    cached = images.emplace(std::move(key), std::move(picture)).first;
  }
  if (!cached->second) return std::nullopt;
  return cached->first;
}

void Painter::count_picture_uses() {
  slide_blip_uses_.clear();
  if (!slide_) return;
  walk_subtree(slide_.root(), [&](const pugi::xml_node& n) {
    const std::string_view name = local_name(n);
    if (name == "Choice") return Walk::SkipChildren;
    if (name != "blip") return Walk::Continue;
    const pugi::xml_attribute embed = attr_ns(n, kNsR, "embed");
    const auto target = embed ? part_rels_[0].find(std::string_view(embed.value())) : part_rels_[0].end();
    if (target != part_rels_[0].end()) ++slide_blip_uses_[target->second];
    return Walk::Continue;
  });
  // Layout, master and theme may draw the same part, through their placeholders and fill styles.
  for (std::size_t part = 1; part < part_rels_.size(); ++part) {
    for (const auto& [id, target] : part_rels_[part]) slide_blip_uses_.erase(target);
  }
}

void Painter::release_if_drawn_once(const std::string& key, const pugi::xml_node& fill_element) {
  if (!release_drawn_pictures || !slide_ || fill_element.root() != slide_.root()) return;
  const auto cached = images.find(key);
  if (cached == images.end() || !cached->second) return;
  const pugi::xml_attribute embed = attr_ns(child(fill_element, kNsA, "blip"), kNsR, "embed");
  const auto target = embed ? part_rels_[0].find(std::string_view(embed.value())) : part_rels_[0].end();
  if (target == part_rels_[0].end()) return;
  const auto uses = slide_blip_uses_.find(target->second);
  if (uses == slide_blip_uses_.end() || uses->second != 1) return;
  released_.insert_or_assign(key, cached->second->pixels_left);
  // The context's source still holds the picture's pixels; the default source lets them go.
  if (cr_ != nullptr) cairo_set_source_rgb(cr_, 0, 0, 0);
  images.erase(cached);
}

}  // namespace quarn::raster
