// The slide rasterization entry: checks, slide size and pixel size, the parts, the background and
// the drawing order of master, layout and slide.
#include "raster/render_slide.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "drawing/text_lists.h"
#include "raster/painter.h"
#include "raster/slide_parts.h"
#include "raster/xml.h"
#include "raster/units.h"
#include "text/decimal.h"

namespace quarn::raster {

namespace {

constexpr std::uint64_t kDefaultCx = 9144000;
constexpr std::uint64_t kDefaultCy = 6858000;
// The widest or tallest image surface the rasterizer can make; larger rasters are drawn in tiles.
constexpr std::uint32_t kMaxSurfaceSide = 32767;

std::uint32_t pixel_side(std::uint64_t emu, float scale) {
  const float v = std::round(static_cast<float>(emu) * scale);  // halves away from zero
  if (!(v >= 1)) return 1;
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

bool shows_master_shapes(const pugi::xml_node& root) {
  const pugi::xml_attribute a = attr_local(root, "showMasterSp");
  return !(a && std::string_view(a.value()) == "0");
}

// The slide's width and height in EMU, and the number the presentation's first slide shows.
struct SlideExtent {
  std::uint64_t cx = kDefaultCx;
  std::uint64_t cy = kDefaultCy;
  std::uint64_t first_slide_number = 1;
};

// The presentation's slide size (sldSz), the 4:3 default when it is absent or incomplete, and its
// first slide number.
Result<SlideExtent> read_slide_extent(const container::OoxmlContainer& package, std::string_view presentation_part,
                                      TreeBudget& budget) {
  SlideExtent extent;
  auto text = package.read_xml(presentation_part);
  if (!text) return tl::unexpected(std::move(text.error()));
  auto tree = parse_part(*text, presentation_part, budget);
  if (!tree) return tl::unexpected(std::move(tree.error()));
  const pugi::xml_node root = (*tree)->document_element();
  const pugi::xml_node size = find_first(root, kNsP, "sldSz");
  const auto w = num(size, "cx"), h = num(size, "cy");
  if (size && w && h) {
    extent.cx = to_u64_saturating(std::max(*w, 0.0));
    extent.cy = to_u64_saturating(std::max(*h, 0.0));
  }
  const pugi::xml_attribute first = attr_local(root, "firstSlideNum");
  extent.first_slide_number =
      drawing::first_slide_number_attribute(first ? std::optional<std::string_view>(first.value()) : std::nullopt);
  return extent;
}

// Everything a tile paints, resolved once for all tiles: the three parts in drawing order, the
// background, and whether the master's and layout's shapes show.
struct SlideScene {
  pugi::xml_node slide;
  pugi::xml_node layout;
  pugi::xml_node master;
  std::optional<Fill> background;
  bool master_shapes = false;
  bool layout_shapes = false;
  double cx = 0;
  double cy = 0;
};

// The background of the first of slide, layout and master with a usable fill.
std::optional<Fill> resolve_background(Painter& painter, const SlideScene& scene) {
  for (const pugi::xml_node& part : {scene.slide, scene.layout, scene.master}) {
    if (!part) continue;
    const pugi::xml_node bg = child(child(part, kNsP, "cSld"), kNsP, "bg");
    if (!bg) continue;
    std::optional<Fill> background;
    if (const pugi::xml_node pr = child(bg, kNsP, "bgPr")) {
      for (const pugi::xml_node c : pr.children()) {
        FillResult r = painter.fill(c, std::nullopt);
        if (std::holds_alternative<NotAFill>(r)) continue;
        if (auto* f = std::get_if<Fill>(&r)) background = std::move(*f);
        break;
      }
    } else if (const pugi::xml_node ref = child(bg, kNsP, "bgRef")) {
      background = painter.style_fill(ref);
    }
    if (background) return background;
  }
  return std::nullopt;
}

SlideScene resolve_scene(Painter& painter, const Parts& parts, const SlideExtent& extent) {
  SlideScene scene;
  scene.slide = Parts::root(parts.slide);
  scene.layout = Parts::root(parts.layout);
  scene.master = Parts::root(parts.master);
  scene.background = resolve_background(painter, scene);
  const bool show = shows_master_shapes(scene.slide);
  scene.master_shapes = show && scene.master && (!scene.layout || shows_master_shapes(scene.layout));
  scene.layout_shapes = show && scene.layout;
  scene.cx = static_cast<double>(extent.cx);
  scene.cy = static_cast<double>(extent.cy);
  return scene;
}

// One tile of the raster: its pixels (ARGB words within the whole raster's rows) and its place.
struct Tile {
  std::uint8_t* origin;
  std::uint32_t x, y, width, height;
  int stride;
};

// Paints the scene into one tile: white, the background, then master, layout and slide shapes.
Result<void> paint_tile(Painter& painter, const SlideScene& scene, const Tile& tile, float scale) {
  SurfacePtr surface(cairo_image_surface_create_for_data(tile.origin, CAIRO_FORMAT_ARGB32, static_cast<int>(tile.width),
                                                         static_cast<int>(tile.height), tile.stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return make_error(Error::invalid_data("the slide has no area"));
  }
  CairoPtr cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
    return make_error(Error::invalid_data("the slide has no area"));
  }
  // Slide EMU to the tile's pixels.
  const cairo_matrix_t base{scale, 0, 0, scale, -static_cast<double>(tile.x), -static_cast<double>(tile.y)};
  painter.set_target(cr.get(), base);

  cairo_set_source_rgba(cr.get(), 1, 1, 1, 1);
  cairo_paint(cr.get());
  if (scene.background && scene.cx > 0 && scene.cy > 0) {
    if (PatternPtr paint = area_paint(*scene.background, painter.images, scene.cx, scene.cy, 0)) {
      cairo_set_matrix(cr.get(), &base);
      cairo_rectangle(cr.get(), 0, 0, scene.cx, scene.cy);
      set_area_source(cr.get(), paint.get());
      cairo_fill(cr.get());
    }
  }
  if (scene.master_shapes) painter.tree(scene.master, base, false);
  if (scene.layout_shapes) painter.tree(scene.layout, base, false);
  painter.tree(scene.slide, base, true);

  painter.set_target(nullptr, base);
  cr.reset();
  cairo_surface_flush(surface.get());
  return {};
}

// Paints the whole raster in tiles, none of whose sides exceeds what one image surface can hold.
Result<void> paint_tiles(Painter& painter, const SlideScene& scene, std::vector<std::uint8_t>& pixels,
                         std::uint32_t width, std::uint32_t height, float scale) {
  const int stride = static_cast<int>(width) * 4;  // at most 800000000 bytes: the pixel limit holds
  RasterGaps first_tile_gaps;
  std::uint32_t first_tile_substituted = 0;
  for (std::uint32_t tile_y = 0; tile_y < height; tile_y += kMaxSurfaceSide) {
    for (std::uint32_t tile_x = 0; tile_x < width; tile_x += kMaxSurfaceSide) {
      const Tile tile{pixels.data() + (std::size_t{tile_y} * width + tile_x) * 4, tile_x, tile_y,
                      std::min(width - tile_x, kMaxSurfaceSide), std::min(height - tile_y, kMaxSurfaceSide), stride};
      // Every tile draws every picture again; the last one draws each for the last time.
      painter.release_drawn_pictures = tile.x + tile.width == width && tile.y + tile.height == height;
      if (auto painted = paint_tile(painter, scene, tile, scale); !painted) return painted;
      // Every tile draws the same slide: what could not be drawn is reported as the first tile saw it.
      if (tile_x == 0 && tile_y == 0) {
        first_tile_gaps = painter.gaps;
        first_tile_substituted = painter.substituted;
      }
    }
  }
  painter.gaps = first_tile_gaps;
  painter.substituted = first_tile_substituted;
  return {};
}

// Premultiplied native-endian ARGB words into RGBA bytes, in place; every pixel is opaque.
void argb_words_to_rgba(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    std::uint32_t word;
    std::memcpy(&word, &pixels[i], 4);
    pixels[i] = static_cast<std::uint8_t>(word >> 16);
    pixels[i + 1] = static_cast<std::uint8_t>(word >> 8);
    pixels[i + 2] = static_cast<std::uint8_t>(word);
    pixels[i + 3] = 255;
  }
}

}  // namespace

Painter::Painter(cairo_t* cr, const container::OoxmlContainer& package, const Colors& colors,
                 std::vector<float> line_widths, const std::array<RelMap, 4>& part_rels, const Parts& parts)
    : cr_(cr),
      package_(package),
      colors_(colors),
      line_widths_(std::move(line_widths)),
      part_rels_(part_rels),
      slide_(Parts::root(parts.slide)),
      layout_(Parts::root(parts.layout)),
      master_(Parts::root(parts.master)),
      theme_(Parts::root(parts.theme)),
      table_styles_(Parts::root(parts.table_styles)),
      layout_placeholders_(index_placeholders(layout_)),
      master_placeholders_(index_placeholders(master_)) {}

Result<RasteredSlide> render_slide(const SlideSource& source, std::size_t index, const SlideRasterOptions& options) {
  const auto& package = source.package;
  if (index >= source.slide_rel_ids.size()) {
    return make_error(Error::section_out_of_range(index, source.slide_rel_ids.size()));
  }
  const std::string& rel_id = source.slide_rel_ids[index];
  const auto target = source.rel_target(rel_id);
  if (!target) return make_error(Error::missing_component("slide relationship " + rel_id));
  const std::string slide_path = container::OoxmlContainer::resolve_path(source.presentation_part, *target);

  const float dpi = options.dpi;
  if (!(dpi > 0) || !std::isfinite(dpi)) {
    return make_error(Error::render("dpi must be positive, got " + text::shortest_decimal(dpi)));
  }
  TreeBudget tree_budget;
  const auto extent = read_slide_extent(package, source.presentation_part, tree_budget);
  if (!extent) return tl::unexpected(std::move(extent.error()));

  const float scale = dpi / 72.0f / kEmuPerPoint;
  const std::uint32_t width = pixel_side(extent->cx, scale);
  const std::uint32_t height = pixel_side(extent->cy, scale);
  if (std::uint64_t{width} * height > kMaxSlidePixels) {
    return make_error(
        Error::render(fmt::format("slide {} at {} dpi would be {} x {} pixels", index, text::shortest_decimal(dpi), width, height)));
  }
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);

  auto texts = PartTexts::load(package, slide_path, source.presentation_part);
  if (!texts) return tl::unexpected(std::move(texts.error()));
  auto parts = Parts::parse(*texts, tree_budget);
  if (!parts) return tl::unexpected(std::move(parts.error()));

  const pugi::xml_node theme = Parts::root(parts->theme);
  const Colors colors =
      Colors::from_parts(theme, Parts::root(parts->master), Parts::root(parts->layout), Parts::root(parts->slide));
  Painter painter(nullptr, package, colors, theme_line_widths(theme), texts->rels, *parts);
  FontBook fonts(options.fonts, options.font_dirs, options.system_fonts);
  painter.fonts = &fonts;
  painter.theme_fonts = ThemeFonts::read(theme);
  painter.slide_number = drawing::slide_number(extent->first_slide_number, index);
  painter.count_picture_uses();
  painter.tree_budget = tree_budget;

  const SlideScene scene = resolve_scene(painter, *parts, *extent);
  if (auto painted = paint_tiles(painter, scene, pixels, width, height, scale); !painted) {
    return tl::unexpected(std::move(painted.error()));
  }
  argb_words_to_rgba(pixels);

  RasteredSlide out;
  out.width = width;
  out.height = height;
  out.gaps = painter.gaps;
  out.substituted_text_runs = painter.substituted;
  out.pixels = std::move(pixels);
  return out;
}

}  // namespace quarn::raster
