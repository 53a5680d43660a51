// The painting context of one slide rendering and the operations that draw through it: fills and
// their paints, pictures, the scene walk over shape trees and shape painting.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <cairo.h>
#include <pugixml.hpp>

#include "container/ooxml_container.h"
#include "raster/colors.h"
#include "raster/fonts.h"
#include "raster/geometry.h"
#include "raster/run_style.h"
#include "raster/shape_paint.h"
#include "raster/slide_options.h"
#include "raster/slide_parts.h"
#include "raster/table_paint.h"
#include "raster/text_layout.h"

namespace quarn::raster {

struct CairoDeleter {
  void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
  void operator()(cairo_pattern_t* p) const noexcept { cairo_pattern_destroy(p); }
  void operator()(cairo_path_t* p) const noexcept { cairo_path_destroy(p); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoDeleter>;
using PathPtr = std::unique_ptr<cairo_path_t, CairoDeleter>;

// The decoded pixels one rendering may hold for its pictures, all together; a picture that would
// pass what is left is not decoded and counts as an image not drawn.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 27;

// The size in device pixels a picture is drawn at.
struct DrawnSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A decoded picture: premultiplied pixels in a cairo image surface, at least 1 x 1.
struct Picture {
  SurfacePtr surface;
  int width = 0;
  int height = 0;
  std::uint64_t pixels_left = 0;  // the rendering's budget when it was decoded, for decoding it again
};

struct GradientStop {
  float pos;
  Rgba color;
};

struct SolidFill {
  Rgba color;
};

struct GradientFill {
  std::vector<GradientStop> stops;  // sorted by position
  bool path = false;                // a path (radial) gradient; else linear
  float angle = 0;                  // linear: degrees
  bool scaled = false;              // linear
  std::array<float, 4> fill_to_rect{};  // path: left, top, right, bottom insets as fractions
  bool approximated = false;
};

struct ImageFill {
  std::string part;  // key of a decoded picture in the image cache
};

using Fill = std::variant<SolidFill, GradientFill, ImageFill>;

// What a fill element gives: not a fill element at all, an explicit absence of fill, or a fill.
struct NotAFill {};
struct NoFill {};
using FillResult = std::variant<NotAFill, NoFill, Fill>;

// The text rectangle and overrides handed to text layout.
struct TextBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::optional<std::string> anchor;
  std::optional<Rgba> color;
  std::optional<bool> bold;
};

// The text box of a table cell whose box is (x0, y0)-(x1, y1) in table coordinates: the box moved in
// by the cell's margins beyond the default insets of text layout, the cell's anchor, and the colour
// and boldness of its style parts' text styles (tcTxStyle), highest precedence first.
TextBox table_cell_text_box(const pugi::xml_node& tc_pr, const StyleParts& parts, const Colors& colors, double x0,
                            double y0, double x1, double y1);

// A shape's placeholder: type and idx as written.
struct Placeholder {
  std::optional<std::string> type;
  std::optional<std::string> idx;
  // The kind that inheritance compares: "body" for absent, obj, body and subTitle; "title" for title
  // and ctrTitle; otherwise the type itself.
  std::string_view kind() const;
};

std::optional<Placeholder> placeholder(const pugi::xml_node& shape);

// Text runs (fields among them) with visible text under `node`.
std::uint32_t count_runs(const pugi::xml_node& node);

// Theme line widths in EMU, in the order of the theme's lnStyleLst.
std::vector<float> theme_line_widths(const pugi::xml_node& theme_root);

// A gradient fill from a gradFill element, or nothing when it has no usable stop.
std::optional<GradientFill> gradient(const pugi::xml_node& grad_fill, const Colors& colors,
                                     const std::optional<Rgba>& placeholder);

using ImageCache = container::StringMap<std::optional<Picture>>;

// A cairo paint for `fill` over the box (0, 0)-(w, h); shade lightens when positive, darkens when
// zero or negative. Nothing when no paint results.
PatternPtr area_paint(const Fill& fill, const ImageCache& images, double w, double h, double shade);

// Makes `paint`, built in the current user space of `cr`, its source. Gradients are re-expressed
// near device pixels first: the rasterizer evaluates them in 16.16 fixed point, and EMU coordinates
// of points away from the gradient's axis leave that range, which leaves the area unpainted.
void set_area_source(cairo_t* cr, cairo_pattern_t* paint);

// Text layout's resolved body frame and working state (text_layout.cpp).
struct BodyFrame;
struct BodyLayout;
struct BulletRequest;
struct ParagraphScratch;
// A table placed on its grid (table_paint.cpp).
struct PlacedTable;

// A shape's outline settings: colour (none: not stroked), width in EMU, dashes and line ends.
struct ShapeOutline {
  std::optional<Rgba> color;
  float width = 1;
  bool dashed = false;
  LineEnd head, tail;
};

// What a shape draws, resolved from its own properties, its placeholder chain and its style.
struct ResolvedShape {
  std::optional<Placeholder> placeholder;
  std::vector<pugi::xml_node> chain;  // inherited placeholder shapes, nearest first
  double x = 0, y = 0, cx = 0, cy = 0;
  cairo_matrix_t transform{1, 0, 0, 1, 0, 0};  // shape coordinates to pixels
  std::optional<geometry::Geometry> geometry;  // nothing: a custom or unknown outline
  pugi::xml_node picture;                      // the blipFill drawn instead of a fill, if any
  std::optional<Fill> area;
  ShapeOutline outline;
  pugi::xml_node style;  // the style element that fills, lines and font colours refer through
};

class Painter {
 public:
  Painter(cairo_t* cr, const container::OoxmlContainer& package, const Colors& colors,
          std::vector<float> line_widths, const std::array<RelMap, 4>& part_rels, const Parts& parts);

  // Draws into `cr` from now on; `slide_space` maps slide EMU to its device pixels (the slide's
  // scale, and the offset of the tile being drawn). Outline widths are measured in that space.
  void set_target(cairo_t* cr, const cairo_matrix_t& slide_space) {
    cr_ = cr;
    slide_space_ = slide_space;
  }

  FillResult fill(const pugi::xml_node& element, const std::optional<Rgba>& placeholder_color);
  std::optional<Fill> style_fill(const pugi::xml_node& reference);
  // The cache key of the decoded picture of the fill element's blip, or nothing.
  std::optional<std::string> blip_image(const pugi::xml_node& fill_element);
  // The cache key of the picture under `key` recoloured by a blip's duotone: each pixel's luminance
  // runs from the first colour (black) to the second (white). `key` itself when the duotone does
  // not name two colours or the copy cannot be made.
  std::string duotone_image(const std::string& key, const pugi::xml_node& duotone,
                            const std::optional<Rgba>& placeholder_color);

  // Draws the shape tree of a part root; placeholders only when asked.
  void tree(const pugi::xml_node& root, const cairo_matrix_t& transform, bool draw_placeholders);

  // Lays out and draws a text body (a txBody element) inside `box`, whose coordinates `transform`
  // maps to pixels: body properties from the body and then from each shape of `chain` (the inherited
  // placeholder shapes, nearest first; empty for table cells), list styles from the master's text
  // styles (title, body or other by `placeholder`; other without one), the chain and the body, and
  // `default_color` for text without a colour of its own. Counts what it cannot draw in `gaps` and
  // runs set in substitute faces in `substituted`; never fails.
  void text(const pugi::xml_node& body, const Placeholder* placeholder, std::span<const pugi::xml_node> chain,
            const TextBox& box, const std::optional<Rgba>& default_color, const cairo_matrix_t& transform);

  // The height, in the units of `box`, that a text body laid out in `box` (as a table cell's, with no
  // placeholder or chain) needs: its lines and its top and bottom insets. Counts nothing; 0 when the
  // text is not laid out (vertical text, no font book).
  double text_height(const pugi::xml_node& body, const TextBox& box);

  // Finds the pictures this rendering draws once: those that a single blip of the slide's own tree
  // names (the walk never draws markup-compatibility choices) and no other part's relationship.
  void count_picture_uses();

  RasterGaps gaps;
  std::uint32_t substituted = 0;
  ImageCache images;
  // Whether a picture drawn for the last time is released: set for the slide's last tile.
  bool release_drawn_pictures = false;
  FontBook* fonts = nullptr;  // the rendering's font book; text is counted, not drawn, without one
  ThemeFonts theme_fonts;
  // What a slide-number field shows: the slide's number. Empty: the text stored in the field.
  std::string slide_number;
  // What the trees of the diagram parts being walked may still cost: what the rendering's other parts
  // left.
  TreeBudget tree_budget;

 private:
  // Bounds the nesting of groups, fallbacks and diagram drawings that the walk follows.
  static constexpr int kMaxDepth = 64;
  // What the walk can reach lies within the parsed trees: the part's root, cSld and spTree, two levels
  // (a fallback and its markup-compatibility block) for each step of the walk, and the subtree of the
  // innermost shape with room to spare.
  static_assert(3 + 2 * (kMaxDepth + 1) + 64 <= static_cast<int>(kMaxTreeDepth));

  void children(const pugi::xml_node& parent, const cairo_matrix_t& transform, bool draw_placeholders, int depth);
  void diagram(const pugi::xml_node& frame, const cairo_matrix_t& transform, int depth);
  void shape(const pugi::xml_node& shape, const cairo_matrix_t& parent);

  // Shape painting (shape.cpp): resolve, then paint the picture, the fill and outline, the text.
  // Nothing when the shape has no place; it is then counted in `gaps`.
  std::optional<ResolvedShape> resolve_shape(const pugi::xml_node& shape, const cairo_matrix_t& parent);
  // The colour of a style reference (fillRef, lnRef, fontRef); nothing for none or idx 0.
  std::optional<Rgba> reference_color(const pugi::xml_node& reference) const;
  // The explicit fill element's fill; without one (or with one that is not a fill) the style's.
  std::optional<Fill> shape_fill(const pugi::xml_node& explicit_fill, const pugi::xml_node& fill_reference);
  ShapeOutline shape_outline(const pugi::xml_node& ln, const pugi::xml_node& ln_reference);
  void paint_picture(const ResolvedShape& shape);
  void draw_picture(const ResolvedShape& shape, const Picture& pic);
  // Releases the picture under `key` once `fill_element` has drawn it, when nothing else draws it.
  void release_if_drawn_once(const std::string& key, const pugi::xml_node& fill_element);
  void paint_area_and_outline(const ResolvedShape& shape);
  // Strokes one outline path given in slide coordinates, with its dashes and arrowheads.
  void stroke_outline(const std::vector<geometry::Segment>& in_slide, const ShapeOutline& outline);
  void shape_text(const pugi::xml_node& shape, const ResolvedShape& resolved);

  // Tables (table_paint.cpp): the table of a graphic frame, drawn in three passes over its cells:
  // fills, borders, text.
  void table(const pugi::xml_node& frame, const cairo_matrix_t& transform);
  // The grid, style and cells of a graphic frame's table; nothing, counted in `gaps`, when it has no
  // place or no grid.
  std::optional<PlacedTable> place_table(const pugi::xml_node& frame, const cairo_matrix_t& transform);
  // The table style that tblPr names; an unknown one is counted and gives none.
  pugi::xml_node table_style(const pugi::xml_node& tbl_pr);
  void table_fills(const PlacedTable& table);
  void table_borders(const PlacedTable& table);
  struct TableBorder {
    Rgba color;
    float width;  // EMU
  };
  // The fill of a cell: its own, else that of its style parts, highest precedence first.
  std::optional<Fill> table_cell_fill(const pugi::xml_node& tc_pr, const StyleParts& parts);
  // The border of one edge of a cell (lnL, lnR, lnT, lnB, lnTlToBr, lnBlToTr): its own edge element,
  // else the first style part whose cell borders name the edge; nothing when no line is drawn.
  std::optional<TableBorder> table_cell_border(const pugi::xml_node& tc_pr, const StyleParts& parts,
                                               std::string_view edge, const Span& cell);
  // The text pass of one table cell. `inner_box` is the cell's box moved in by its own margins
  // beyond the default ones, in table coordinates, with the cell's anchor and the colour and
  // boldness of its style's text style (tcTxStyle), laid out and drawn by `text`.
  void table_cell_text(const pugi::xml_node& body, const TextBox& inner_box, const cairo_matrix_t& table_transform);
  std::vector<pugi::xml_node> inherited(const Placeholder& p) const;
  // The relationship map of the part that holds `node`, or null when none applies.
  const RelMap* rels_for(const pugi::xml_node& node) const;
  // Text layout (text_layout.cpp), in the order it runs.
  // The list styles of a body, later ones winning: the master's text styles, the chain's, its own.
  std::vector<pugi::xml_node> list_sources(const pugi::xml_node& body, const Placeholder* placeholder,
                                           std::span<const pugi::xml_node> chain) const;
  // Lays out one paragraph into `layout`'s lines.
  void paragraph(const pugi::xml_node& p, const BodyFrame& frame, const TextBox& box,
                 const std::optional<Rgba>& default_color, BodyLayout& layout, ParagraphScratch& scratch);
  // The paragraph's run style before its runs' own properties.
  RunStyle paragraph_style(const std::vector<pugi::xml_node>& level_chain, const TextBox& box,
                           const std::optional<Rgba>& default_color) const;
  // The glyphs of a paragraph's runs and breaks appended to `items`; returns the end size in points.
  float paragraph_glyphs(const pugi::xml_node& p, const RunStyle& base, float scale, BodyLayout& layout,
                         std::vector<Glyph>& items, std::optional<RunStyle>& first_run_style);
  void run_glyphs(const pugi::xml_node& run, const RunStyle& base, float scale, BodyLayout& layout,
                  std::vector<Glyph>& items, std::optional<RunStyle>& first_run_style);
  // The glyphs of a paragraph's bullet, its last one advancing to where the text starts.
  std::vector<Glyph> bullet_glyphs(const BulletRequest& request, BodyLayout& layout);
  // A character bullet's glyph in `font_list` (the bullet font), else in any face that has it; a
  // missing symbol font's character becomes its Unicode look-alike, else "•".
  Glyph char_bullet(std::string_view text, const Glyph& like, std::span<const std::string_view> font_list);
  // A number label's glyphs in `font_list`, else in the label style's fonts.
  void number_label(std::string_view label, const Glyph& like, std::span<const std::string_view> font_list,
                    const RunStyle& label_style, std::vector<Glyph>& out);
  // The size a blip fill element's picture is drawn at, when it can be known (pictures.cpp).
  std::optional<DrawnSize> drawn_size(const pugi::xml_node& fill_element) const;
  void draw_lines(const std::vector<Line>& lines, const std::vector<std::string>& pictures, double left, double top,
                  double bottom, float width, std::string_view anchor, const cairo_matrix_t& transform);
  void draw_glyph(const Glyph& g, const std::vector<std::string>& pictures, float x, float baseline,
                  const cairo_matrix_t& transform);
  // Fills the glyph outlines gathered so far in their colour.
  void flush_glyphs();

  cairo_t* cr_;
  cairo_matrix_t slide_space_{1, 0, 0, 1, 0, 0};
  std::uint64_t picture_pixels_spent_ = 0;  // decoded so far, against kMaxPicturePixels
  // Pictures drawn once keep only the peak of those being drawn: a part named by one blip of the
  // slide and by nothing else, and the pictures released after drawing, under their keys with the
  // budget they were decoded with (asked for again, they are decoded alike and not charged twice).
  container::StringMap<std::uint32_t> slide_blip_uses_;
  container::StringMap<std::uint64_t> released_;
  bool pending_glyphs_ = false;
  Rgba pending_color_;
  const container::OoxmlContainer& package_;
  const Colors& colors_;
  std::vector<float> line_widths_;
  const std::array<RelMap, 4>& part_rels_;
  pugi::xml_node slide_, layout_, master_, theme_, table_styles_;

  struct DrawingEntry {
    std::unique_ptr<XmlTree> doc;
    RelMap rels;
    std::string path;
  };
  std::vector<DrawingEntry> drawing_rels_;
  // Diagram drawings walked so far; a drawing may hold further diagrams, so the total is bounded.
  int diagrams_walked_ = 0;
  static constexpr int kMaxDiagrams = 256;

  // The inheritance sources of layout and master, indexed once per rendering: the first placeholder
  // shape for each idx and each kind.
  struct PlaceholderIndex {
    container::StringMap<pugi::xml_node> by_idx;
    container::StringMap<pugi::xml_node> by_kind;
  };
  static PlaceholderIndex index_placeholders(const pugi::xml_node& root);
  PlaceholderIndex layout_placeholders_;
  PlaceholderIndex master_placeholders_;
};

}  // namespace quarn::raster
