// Table painting: the grid of a DrawingML table, its cells placed with their spans and merges, their
// look resolved from their own properties and the table style the table names, and the fills,
// borders and text of all cells drawn in that order.
#include "raster/table_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "raster/matrix.h"
#include "raster/painter.h"
#include "raster/shape_paint.h"
#include "raster/units.h"
#include "raster/xml.h"
#include "text/chars.h"

namespace quarn::raster {

namespace {

bool flag_value(const pugi::xml_node& element, std::string_view name) {
  const pugi::xml_attribute a = attr_local(element, name);
  if (!a) return false;
  const std::string_view v = a.value();
  return v == "1" || v == "true";
}

Rgba clamp_color(Rgba c) {
  if (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a)) return Rgba{0, 0, 0, 1};
  return Rgba{std::clamp(c.r, 0.f, 1.f), std::clamp(c.g, 0.f, 1.f), std::clamp(c.b, 0.f, 1.f), std::clamp(c.a, 0.f, 1.f)};
}

// A span attribute (gridSpan, rowSpan): missing, not a number or below 1 is 1.
std::uint64_t span_of(const pugi::xml_node& tc, std::string_view name) {
  const auto v = num(tc, name);
  if (!v) return 1;
  return std::max<std::uint64_t>(to_u64_saturating(*v), 1);
}

// first + span, at most `limit`.
std::uint32_t span_end(std::uint32_t first, std::uint64_t span, std::uint32_t limit) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{first} + std::min<std::uint64_t>(span, limit), limit));
}

// Edge positions from widths (or heights): 0, w0, w0 + w1, ...
void edges_from(const std::vector<double>& sizes, std::vector<double>& edges) {
  edges.clear();
  edges.reserve(sizes.size() + 1);
  double at = 0;
  edges.push_back(at);
  for (const double s : sizes) {
    at += s;
    edges.push_back(at);
  }
}

// One drawn cell.

// The six edges of a cell, in drawing order.
struct EdgeLine {
  std::string_view name;
  double ax, ay, bx, by;
};

}  // namespace

// A cell placed on the grid: its box in table coordinates and the rows and columns it covers.
struct PlacedCell {
  pugi::xml_node tc;
  double x0, y0, x1, y1;
  std::uint32_t r, re, c, ce;
};

// A table resolved for painting: where it goes, its style and its placed cells.
struct PlacedTable {
  cairo_matrix_t transform;  // table coordinates to pixels
  pugi::xml_node style;      // the table style, or empty for a plain table
  TableFlags flags;
  std::uint32_t nrows = 0, ncols = 0;
  std::vector<PlacedCell> cells;

  StyleParts parts(const PlacedCell& cell) const {
    return style_parts(style, flags, cell.r, cell.re, cell.c, cell.ce, nrows, ncols);
  }
};

TableFlags TableFlags::read(const pugi::xml_node& tbl_pr) {
  TableFlags f;
  if (!tbl_pr) return f;
  f.first_row = flag_value(tbl_pr, "firstRow");
  f.last_row = flag_value(tbl_pr, "lastRow");
  f.first_col = flag_value(tbl_pr, "firstCol");
  f.last_col = flag_value(tbl_pr, "lastCol");
  f.band_row = flag_value(tbl_pr, "bandRow");
  f.band_col = flag_value(tbl_pr, "bandCol");
  return f;
}

StyleParts style_parts(const pugi::xml_node& table_style, const TableFlags& flags, std::uint32_t r, std::uint32_t re,
                       std::uint32_t c, std::uint32_t ce, std::uint32_t nrows, std::uint32_t ncols) {
  StyleParts out;
  if (!table_style) return out;
  const bool in_first_row = flags.first_row && r == 0;
  const bool in_last_row = flags.last_row && re == nrows;
  const bool in_first_col = flags.first_col && c == 0;
  const bool in_last_col = flags.last_col && ce == ncols;
  const auto add = [&](std::string_view name, Span span) {
    if (const pugi::xml_node part = child(table_style, kNsA, name)) out.push({part, span});
  };
  add("wholeTbl", {0, nrows, 0, ncols});
  if (flags.band_col && !in_first_col && !in_last_col) {
    // Bands count from the first column after a first column that has a look of its own.
    const std::int64_t from_first = std::int64_t{c} - (flags.first_col ? 1 : 0);
    add(from_first % 2 == 0 ? "band1V" : "band2V", {0, nrows, c, ce});
  }
  if (flags.band_row && !in_first_row && !in_last_row) {
    const std::int64_t from_first = std::int64_t{r} - (flags.first_row ? 1 : 0);
    add(from_first % 2 == 0 ? "band1H" : "band2H", {r, re, 0, ncols});
  }
  if (in_last_col) add("lastCol", {0, nrows, c, ncols});
  if (in_first_col) add("firstCol", {0, nrows, 0, ce});
  if (in_last_row) add("lastRow", {r, nrows, 0, ncols});
  if (in_first_row) add("firstRow", {0, re, 0, ncols});
  const Span own{r, re, c, ce};
  if (in_last_row && in_last_col) add("seCell", own);
  if (in_last_row && in_first_col) add("swCell", own);
  if (in_first_row && in_last_col) add("neCell", own);
  if (in_first_row && in_first_col) add("nwCell", own);
  return out;
}

TextBox table_cell_text_box(const pugi::xml_node& tc_pr, const StyleParts& parts, const Colors& colors, double x0,
                            double y0, double x1, double y1) {
  TextBox box;
  for (std::size_t i = parts.size(); i-- > 0;) {
    const pugi::xml_node text_style = child(parts[i].element, kNsA, "tcTxStyle");
    if (!text_style) continue;
    if (!box.color) box.color = color_child(text_style, colors, std::nullopt);
    if (!box.bold) {
      if (const pugi::xml_attribute b = attr_local(text_style, "b")) box.bold = std::string_view(b.value()) == "on";
    }
  }
  // Margins are offsets from the default insets that text layout adds itself, so that a cell's
  // text sits exactly its margins inside it.
  const auto offset = [&](std::string_view name, double default_inset) {
    const auto v = num(tc_pr, name);
    return v ? *v - default_inset : 0.0;
  };
  box.left = x0 + offset("marL", kDefaultInsetX);
  box.top = y0 + offset("marT", kDefaultInsetY);
  box.right = x1 - offset("marR", kDefaultInsetX);
  box.bottom = y1 - offset("marB", kDefaultInsetY);
  if (const pugi::xml_attribute anchor = attr_local(tc_pr, "anchor")) box.anchor = anchor.value();
  return box;
}

std::optional<Fill> Painter::table_cell_fill(const pugi::xml_node& tc_pr, const StyleParts& parts) {
  for (const pugi::xml_node c : tc_pr.children()) {
    FillResult r = fill(c, std::nullopt);
    if (std::holds_alternative<NotAFill>(r)) continue;
    if (auto* f = std::get_if<Fill>(&r)) return std::move(*f);
    return std::nullopt;
  }
  for (std::size_t i = parts.size(); i-- > 0;) {
    const pugi::xml_node tc_style = child(parts[i].element, kNsA, "tcStyle");
    if (const pugi::xml_node style_fill_element = child(tc_style, kNsA, "fill")) {
      for (const pugi::xml_node c : style_fill_element.children()) {
        FillResult r = fill(c, std::nullopt);
        if (std::holds_alternative<NotAFill>(r)) continue;
        if (auto* f = std::get_if<Fill>(&r)) return std::move(*f);
        return std::nullopt;
      }
      return std::nullopt;
    }
    if (const pugi::xml_node ref = child(tc_style, kNsA, "fillRef")) return style_fill(ref);
  }
  return std::nullopt;
}

std::optional<Painter::TableBorder> Painter::table_cell_border(const pugi::xml_node& tc_pr, const StyleParts& parts,
                                                               std::string_view edge, const Span& cell) {
  pugi::xml_node line = child(tc_pr, kNsA, edge);
  pugi::xml_node line_ref;
  if (!line) {
    for (std::size_t i = parts.size(); i-- > 0;) {
      const Span& span = parts[i].span;
      std::string_view name;
      if (edge == "lnL") {
        name = cell.first_col == span.first_col ? "left" : "insideV";
      } else if (edge == "lnR") {
        name = cell.end_col == span.end_col ? "right" : "insideV";
      } else if (edge == "lnT") {
        name = cell.first_row == span.first_row ? "top" : "insideH";
      } else if (edge == "lnB") {
        name = cell.end_row == span.end_row ? "bottom" : "insideH";
      } else if (edge == "lnTlToBr") {
        name = "tl2br";
      } else {
        name = "tr2bl";
      }
      const pugi::xml_node border =
          child(child(child(parts[i].element, kNsA, "tcStyle"), kNsA, "tcBdr"), kNsA, name);
      if (!border) continue;
      line = child(border, kNsA, "ln");
      line_ref = child(border, kNsA, "lnRef");
      break;
    }
  }
  if (line) {
    std::optional<Rgba> color;
    for (const pugi::xml_node c : line.children()) {
      FillResult r = fill(c, std::nullopt);
      if (std::holds_alternative<NotAFill>(r)) continue;
      if (const auto* f = std::get_if<Fill>(&r)) {
        if (const auto* s = std::get_if<SolidFill>(f)) {
          color = s->color;
        } else if (const auto* g = std::get_if<GradientFill>(f)) {
          if (!g->stops.empty()) color = g->stops.front().color;
          ++gaps.approximated_fills;
        } else {
          ++gaps.approximated_fills;
        }
      }
      break;
    }
    if (!color) return std::nullopt;
    // Table borders default to one point, not the 0.75 point of shape outlines.
    return TableBorder{*color, static_cast<float>(num(line, "w").value_or(kEmuPerPoint))};
  }
  if (!line_ref) return std::nullopt;
  const auto idx_value = num(line_ref, "idx");
  const std::uint64_t idx = idx_value ? to_u64_saturating(*idx_value) : 0;
  if (idx < 1 || idx > line_widths_.size()) return std::nullopt;
  const auto color = color_child(line_ref, colors_, std::nullopt);
  if (!color) return std::nullopt;
  return TableBorder{*color, line_widths_[idx - 1]};
}

pugi::xml_node Painter::table_style(const pugi::xml_node& tbl_pr) {
  const pugi::xml_node id_element = child(tbl_pr, kNsA, "tableStyleId");
  if (!id_element) return {};
  const std::string_view id = text::trim(id_element.text().get());
  if (id.empty()) return {};
  for (const pugi::xml_node s : table_styles_.children()) {
    if (!is(s, kNsA, "tblStyle")) continue;
    const pugi::xml_attribute style_id = attr_local(s, "styleId");
    if (style_id && std::string_view(style_id.value()) == id) return s;
  }
  if (gaps.approximated_fills < std::numeric_limits<std::uint32_t>::max()) ++gaps.approximated_fills;
  return {};
}

std::optional<PlacedTable> Painter::place_table(const pugi::xml_node& frame, const cairo_matrix_t& parent) {
  const auto cannot_place = [&]() -> std::optional<PlacedTable> {
    if (gaps.graphic_frames < std::numeric_limits<std::uint32_t>::max()) ++gaps.graphic_frames;
    return std::nullopt;
  };
  const pugi::xml_node tbl = find_first(frame, kNsA, "tbl");
  const pugi::xml_node xfrm = child(frame, kNsP, "xfrm");
  const pugi::xml_node off = child(xfrm, kNsA, "off");
  const pugi::xml_node ext = child(xfrm, kNsA, "ext");
  if (!tbl || !off || !ext) return cannot_place();
  const double x = num(off, "x").value_or(0), y = num(off, "y").value_or(0);
  const double cx = num(ext, "cx").value_or(0), cy = num(ext, "cy").value_or(0);
  PlacedTable t;
  t.transform = then(shape_transform(xfrm, x, y, cx, cy), parent);

  // Grid: column edges from the grid's widths; row heights are minimums that the rows' text may grow.
  std::vector<double> col_widths, row_heights;
  for (const pugi::xml_node col : child(tbl, kNsA, "tblGrid").children()) {
    if (is(col, kNsA, "gridCol")) col_widths.push_back(num(col, "w").value_or(0));
  }
  for (const pugi::xml_node tr : tbl.children()) {
    if (is(tr, kNsA, "tr")) row_heights.push_back(num(tr, "h").value_or(0));
  }
  if (col_widths.empty() || row_heights.empty()) return cannot_place();
  if (col_widths.size() > std::numeric_limits<std::uint32_t>::max() ||
      row_heights.size() > std::numeric_limits<std::uint32_t>::max()) {
    return cannot_place();
  }
  std::vector<double> col_edges, row_edges;
  edges_from(col_widths, col_edges);
  t.ncols = static_cast<std::uint32_t>(col_widths.size());
  t.nrows = static_cast<std::uint32_t>(row_heights.size());

  // Style: the table styles part's a:tblStyle of the trimmed id. An unknown id draws the table plain.
  const pugi::xml_node tbl_pr = child(tbl, kNsA, "tblPr");
  t.flags = TableFlags::read(tbl_pr);
  t.style = table_style(tbl_pr);

  // Placement: a cell's column counts every a:tc before it, whatever their spans; merge
  // continuations and cells past the grid are not drawn.
  std::uint32_t r = 0;
  for (const pugi::xml_node tr : tbl.children()) {
    if (!is(tr, kNsA, "tr")) continue;
    std::uint64_t c = 0;
    for (const pugi::xml_node tc : tr.children()) {
      if (!is(tc, kNsA, "tc")) continue;
      const std::uint64_t col = c++;
      if (col >= t.ncols || flag_value(tc, "hMerge") || flag_value(tc, "vMerge")) continue;
      const auto first_col = static_cast<std::uint32_t>(col);
      const std::uint32_t ce = span_end(first_col, span_of(tc, "gridSpan"), t.ncols);
      const std::uint32_t re = span_end(r, span_of(tc, "rowSpan"), t.nrows);
      t.cells.push_back({tc, col_edges[first_col], 0, col_edges[ce], 0, r, re, first_col, ce});
    }
    ++r;
  }

  // Rows grow to hold their cells' text and margins, so the table grows downward. Cells of one row
  // first; a cell spanning rows then grows the last row it covers by what the rows lack.
  std::vector<double> needed(t.cells.size(), 0);
  for (std::size_t i = 0; i < t.cells.size(); ++i) {
    const PlacedCell& cell = t.cells[i];
    const pugi::xml_node body = child(cell.tc, kNsA, "txBody");
    if (!body) continue;
    const TextBox box =
        table_cell_text_box(child(cell.tc, kNsA, "tcPr"), t.parts(cell), colors_, cell.x0, 0, cell.x1, 0);
    const double h = text_height(body, box) + box.top - box.bottom;
    if (std::isfinite(h) && h > 0) needed[i] = h;
  }
  for (std::size_t i = 0; i < t.cells.size(); ++i) {
    const PlacedCell& cell = t.cells[i];
    if (cell.re == cell.r + 1) row_heights[cell.r] = std::max(row_heights[cell.r], needed[i]);
  }
  // Spanning cells measure against the rows as the single-row cells left them (one pass, linear);
  // each last row takes the largest lack of the cells ending there.
  edges_from(row_heights, row_edges);
  std::vector<double> lack(row_heights.size(), 0);
  for (std::size_t i = 0; i < t.cells.size(); ++i) {
    const PlacedCell& cell = t.cells[i];
    if (cell.re <= cell.r + 1) continue;
    const double have = row_edges[cell.re] - row_edges[cell.r];
    if (needed[i] > have) lack[cell.re - 1] = std::max(lack[cell.re - 1], needed[i] - have);
  }
  for (std::size_t k = 0; k < row_heights.size(); ++k) row_heights[k] += lack[k];
  edges_from(row_heights, row_edges);
  for (PlacedCell& cell : t.cells) {
    cell.y0 = row_edges[cell.r];
    cell.y1 = row_edges[cell.re];
  }
  return t;
}

void Painter::table_fills(const PlacedTable& table) {
  const bool drawable = is_matrix_invertible(table.transform);
  for (const PlacedCell& cell : table.cells) {
    const std::optional<Fill> area = table_cell_fill(child(cell.tc, kNsA, "tcPr"), table.parts(cell));
    if (!area || !drawable) continue;
    const double w = cell.x1 - cell.x0, h = cell.y1 - cell.y0;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) continue;
    PatternPtr paint = area_paint(*area, images, w, h, 0);
    if (!paint) continue;
    cairo_matrix_t at;
    cairo_matrix_init_translate(&at, cell.x0, cell.y0);
    const cairo_matrix_t cell_transform = then(at, table.transform);
    if (!is_matrix_invertible(cell_transform)) continue;
    cairo_set_matrix(cr_, &cell_transform);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, w, h);
    set_area_source(cr_, paint.get());
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }
}

void Painter::table_borders(const PlacedTable& table) {
  cairo_matrix_t slide_inverse = slide_space_;
  const bool strokable =
      is_matrix_invertible(table.transform) && cairo_matrix_invert(&slide_inverse) == CAIRO_STATUS_SUCCESS;
  // Borders are stroked in slide space, like shape outlines: a group's scaling leaves their width alone.
  const cairo_matrix_t to_slide = then(table.transform, slide_inverse);
  for (const PlacedCell& cell : table.cells) {
    const StyleParts parts = table.parts(cell);
    const pugi::xml_node tc_pr = child(cell.tc, kNsA, "tcPr");
    const Span own{cell.r, cell.re, cell.c, cell.ce};
    const EdgeLine edges[] = {
        {"lnL", cell.x0, cell.y0, cell.x0, cell.y1},      {"lnR", cell.x1, cell.y0, cell.x1, cell.y1},
        {"lnT", cell.x0, cell.y0, cell.x1, cell.y0},      {"lnB", cell.x0, cell.y1, cell.x1, cell.y1},
        {"lnTlToBr", cell.x0, cell.y0, cell.x1, cell.y1}, {"lnBlToTr", cell.x0, cell.y1, cell.x1, cell.y0},
    };
    for (const EdgeLine& e : edges) {
      const std::optional<TableBorder> border = table_cell_border(tc_pr, parts, e.name, own);
      if (!border || !strokable) continue;
      double ax = e.ax, ay = e.ay, bx = e.bx, by = e.by;
      cairo_matrix_transform_point(&to_slide, &ax, &ay);
      cairo_matrix_transform_point(&to_slide, &bx, &by);
      const float fax = static_cast<float>(ax), fay = static_cast<float>(ay);
      const float fbx = static_cast<float>(bx), fby = static_cast<float>(by);
      if (!std::isfinite(fax) || !std::isfinite(fay) || !std::isfinite(fbx) || !std::isfinite(fby)) continue;
      float width = border->width;
      if (!(width >= 1)) width = 1;  // also for NaN
      if (!std::isfinite(width)) continue;
      const Rgba color = clamp_color(border->color);
      cairo_set_matrix(cr_, &slide_space_);
      cairo_new_path(cr_);
      cairo_move_to(cr_, fax, fay);
      cairo_line_to(cr_, fbx, fby);
      cairo_set_source_rgba(cr_, color.r, color.g, color.b, color.a);
      cairo_set_line_width(cr_, width);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr_, 4);
      cairo_set_dash(cr_, nullptr, 0, 0);
      cairo_stroke(cr_);
    }
  }
}

void Painter::table(const pugi::xml_node& frame, const cairo_matrix_t& parent) {
  const std::optional<PlacedTable> placed = place_table(frame, parent);
  if (!placed) return;
  table_fills(*placed);
  // Where neighbours share an edge, the later cell's line lies on top.
  table_borders(*placed);
  // Text goes over every fill and border.
  for (const PlacedCell& cell : placed->cells) {
    const pugi::xml_node body = child(cell.tc, kNsA, "txBody");
    if (!body) continue;
    const TextBox box = table_cell_text_box(child(cell.tc, kNsA, "tcPr"), placed->parts(cell), colors_, cell.x0,
                                            cell.y0, cell.x1, cell.y1);
    table_cell_text(body, box, placed->transform);
  }
}

void Painter::table_cell_text(const pugi::xml_node& body, const TextBox& inner_box,
                              const cairo_matrix_t& table_transform) {
  // A cell has no placeholder and inherits nothing; the master's other style and the cell's own
  // list style apply.
  text(body, nullptr, {}, inner_box, std::nullopt, table_transform);
}

}  // namespace quarn::raster
