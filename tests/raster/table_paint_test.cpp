// Table painting: placement over the grid with spans and merges, table styles and the precedence of
// their parts, fills, borders, margins and the gap counters, sampled at cell centres and edges.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/painter.h"
#include "raster/table_paint.h"
#include "raster/xml.h"
#include "slide_package.h"

namespace quarn::raster {
namespace {

using testing::pixel_at;
using testing::Px;
using testing::SlidePackage;
using testing::slide_xml;

// Colours are RGBA with full alpha, the form pixel_at returns; kGrey is the 808080 used for
// wholeTbl fills.
const Px kWhite{255, 255, 255, 255};
const Px kRed{255, 0, 0, 255};
const Px kGreen{0, 255, 0, 255};
const Px kBlue{0, 0, 255, 255};
const Px kBlack{0, 0, 0, 255};
const Px kYellow{255, 255, 0, 255};
const Px kGrey{128, 128, 128, 255};

std::string fill(const char* hex) {
  return std::string("<a:solidFill><a:srgbClr val=\"") + hex + "\"/></a:solidFill>";
}

// attrs must begin with a space. tcPr is emitted only when tc_pr is non-empty, and always after
// the body, so a cell with text but no properties has no tcPr at all.
std::string cell(const std::string& attrs = "", const std::string& tc_pr = "", const std::string& body = "") {
  return "<a:tc" + attrs + ">" + body + (tc_pr.empty() ? "" : "<a:tcPr>" + tc_pr + "</a:tcPr>") + "</a:tc>";
}

// The default height of 635000 EMU is 50 pixels at 72 dpi.
std::string row(const std::vector<std::string>& cells, long h = 635000) {
  std::string out = "<a:tr h=\"" + std::to_string(h) + "\">";
  for (const auto& c : cells) out += c;
  return out + "</a:tr>";
}

// At 72 dpi a 1270000 EMU column is 100 pixels and a 635000 EMU row 50. The frame sits half a pixel
// past (10, 10), so every grid line runs through the middle of a pixel row or column: 10, 110, 210
// across and 10, 60, 110 down; a one-point border covers exactly that pixel.
constexpr long kFrameOffset = 127000 + 6350;

// Each grid column is 1270000 EMU, or 100 pixels. The frame's extent of 3810000 x 1905000 EMU is
// 300 x 150 pixels whatever columns is, so it covers three columns and three default rows.
// xfrm_attrs lands inside the p:xfrm tag and must begin with a space.
std::string table_frame(const std::string& tbl_pr, const std::vector<std::string>& rows, int columns = 3,
                        const std::string& xfrm_attrs = "") {
  std::string grid = "<a:tblGrid>";
  for (int i = 0; i < columns; ++i) grid += "<a:gridCol w=\"1270000\"/>";
  grid += "</a:tblGrid>";
  std::string body;
  for (const auto& r : rows) body += r;
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"7\" name=\"t\"/><p:cNvGraphicFramePr/><p:nvPr/>"
         "</p:nvGraphicFramePr><p:xfrm" + xfrm_attrs + "><a:off x=\"" + std::to_string(kFrameOffset) + "\" y=\"" +
         std::to_string(kFrameOffset) + "\"/><a:ext cx=\"3810000\" cy=\"1905000\"/></p:xfrm><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>" + tbl_pr + grid + body +
         "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// The centre pixel of grid cell (row, column).
std::pair<std::uint32_t, std::uint32_t> centre(int r, int c) {
  // For cell (1, 2) this gives (10 + 200 + 50, 10 + 50 + 25) = (260, 85); rows are taken as 50
  // pixels tall.
  return {static_cast<std::uint32_t>(10 + 100 * c + 50), static_cast<std::uint32_t>(10 + 50 * r + 25)};
}

Px at_cell(const RasteredSlide& s, int r, int c) {
  const auto [x, y] = centre(r, c);
  return pixel_at(s, x, y);
}

// Both the def attribute and the test style use this id. table_styles places a decoy style with a
// black wholeTbl fill before the test style, so a lookup that ignored the id would paint black.
constexpr const char* kStyleId = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}";

std::string table_styles(const std::string& style_body, const char* id = kStyleId) {
  return std::string("<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" def=\"") + id +
         "\"><a:tblStyle styleId=\"{00000000-0000-0000-0000-000000000000}\" styleName=\"Other\"><a:wholeTbl><a:tcStyle>"
         "<a:fill>" + fill("000000") + "</a:fill></a:tcStyle></a:wholeTbl></a:tblStyle><a:tblStyle styleId=\"" + id +
         "\" styleName=\"Test\">" + style_body + "</a:tblStyle></a:tblStyleLst>";
}

// Inside tcStyle the borders come before the fill. An empty borders or fill_hex leaves that
// element out, so part(name, "") yields a part with an empty tcStyle.
std::string part(const char* name, const std::string& fill_hex, const std::string& borders = "",
                 const std::string& text_style = "") {
  return std::string("<a:") + name + ">" + text_style + "<a:tcStyle>" +
         (borders.empty() ? "" : "<a:tcBdr>" + borders + "</a:tcBdr>") +
         (fill_hex.empty() ? "" : "<a:fill>" + fill(fill_hex.c_str()) + "</a:fill>") + "</a:tcStyle></a:" + name + ">";
}

// w is in EMU. With no w the line carries no width, and the Borders samples expect such a line to
// be one pixel wide.
std::string border(const char* name, const char* hex, const std::string& w = "") {
  return std::string("<a:") + name + "><a:ln" + (w.empty() ? "" : " w=\"" + w + "\"") + ">" + fill(hex) +
         "</a:ln></a:" + name + ">";
}

// attrs carries flags such as firstRow. id goes verbatim into tableStyleId, so tests can pass
// padded or blank ids.
std::string tbl_pr(const std::string& attrs, const std::string& id = kStyleId) {
  return "<a:tblPr" + attrs + "><a:tableStyleId>" + id + "</a:tableStyleId></a:tblPr>";
}

// At 72 dpi one point is one pixel. A non-empty styles string becomes ppt/tableStyles.xml;
// otherwise no such part is added here.
Result<RasteredSlide> render(const std::string& frames, const std::string& styles = "") {
  SlidePackage pkg;
  pkg.parts["ppt/slides/slide1.xml"] = slide_xml(frames);
  if (!styles.empty()) pkg.parts["ppt/tableStyles.xml"] = styles;
  return pkg.render(72);
}

TEST(TablePaint, PlacementWithSpansAndMerges) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::vector<Px>> want;  // cell centres, row by row
  };
  // gridSpan 2 paints red over columns 0 and 1, and the hMerge cell takes no column, so blue lands
  // in column 2. rowSpan 5 on row 1 of three is cut to rows 1 and 2. Later cells keep their own
  // columns: green and blue paint over the three-column red cell, and yellow falls past the grid.
  // gridSpan 0 still fills one column, 1e30 is cut to the two columns left, and rowSpan -4 still
  // draws its row.
  const Case cases[] = {
      {"gridSpan covers two columns, the hMerge cell is skipped, the third sits in column 2",
       {row({cell(" gridSpan=\"2\"", fill("FF0000")), cell(" hMerge=\"1\"", fill("00FF00")), cell("", fill("0000FF"))})},
       {{kRed, kRed, kBlue}}},
      {"rowSpan 5 in the second-last row ends at the last row; vMerge true is skipped",
       {row({cell(), cell(), cell()}),
        row({cell(" rowSpan=\"5\"", fill("FFFF00")), cell(), cell()}),
        row({cell(" vMerge=\"true\"", fill("00FF00")), cell(), cell()})},
       {{kWhite, kWhite, kWhite}, {kYellow, kWhite, kWhite}, {kYellow, kWhite, kWhite}}},
      {"a cell past the grid is not drawn; spans do not move later cells",
       {row({cell(" gridSpan=\"3\"", fill("FF0000")), cell("", fill("00FF00")), cell("", fill("0000FF")),
             cell("", fill("FFFF00"))})},
       {{kRed, kGreen, kBlue}}},
      {"hMerge other than 1 or true is a cell", {row({cell(" hMerge=\"on\"", fill("FF0000")), cell(), cell()})},
       {{kRed, kWhite, kWhite}}},
      {"gridSpan 0 and huge spans stay in the grid",
       {row({cell(" gridSpan=\"0\"", fill("FF0000")), cell(" gridSpan=\"1e30\" rowSpan=\"-4\"", fill("00FF00")), cell()})},
       {{kRed, kGreen, kGreen}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = render(table_frame("", c.rows));
    ASSERT_TRUE(r.has_value()) << r.error().message();
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      for (std::size_t j = 0; j < c.want[i].size(); ++j) {
        SCOPED_TRACE("cell " + std::to_string(i) + ", " + std::to_string(j));
        EXPECT_EQ(at_cell(*r, static_cast<int>(i), static_cast<int>(j)), c.want[i][j]);
      }
    }
    // A table that can be drawn adds nothing to the graphic_frames gap. x 350 lies past the grid's
    // right edge at about 310.
    EXPECT_EQ(r->gaps.graphic_frames, 0u);
    // Nothing is drawn past the grid.
    EXPECT_EQ(pixel_at(*r, 350, 35), kWhite);
  }
}

// Parses table_styles(body); a parse failure is recorded as a test failure.
std::unique_ptr<XmlTree> style_xml(const std::string& body) {
  auto r = parse_part(table_styles(body));
  EXPECT_TRUE(r.has_value());
  return std::move(*r);
}

// The last child of tblStyleLst is the test style, since table_styles appends it after the decoy.
pugi::xml_node test_style(const std::unique_ptr<XmlTree>& doc) {
  return doc->document_element().last_child();
}

// Each part is given with no fill and no borders, so only which parts are present matters. For a
// cell's row and column range, style_parts reports the parts that apply, each with the span it
// covers.
TEST(TablePaint, StylePartsAndTheirSpans) {
  std::string every;
  for (const char* name : {"wholeTbl", "band1H", "band2H", "band1V", "band2V", "lastCol", "firstCol", "lastRow",
                           "firstRow", "seCell", "swCell", "neCell", "nwCell"}) {
    every += part(name, "");
  }
  const auto doc = style_xml(every);
  struct Case {
    const char* name;
    TableFlags flags;
    // r..re and c..ce are the cell's half-open row and column ranges. The trailing 4, 4 give the
    // grid's row and column counts.
    std::uint32_t r, re, c, ce;
    std::vector<std::pair<std::string, Span>> want;
  };
  // A 4 x 4 grid.
  const Span whole{0, 4, 0, 4};
  // Spans read {row begin, row end, column begin, column end}. The expected order is wholeTbl,
  // then the column band, the row band, the column part, the row part and the corner. With
  // firstRow the first row takes no band and banding restarts below it, so row 1 is band1H;
  // without firstRow, row 0 is. Row parts span the full width over the cell's rows, column parts
  // the full height over its columns, and a corner only the cell. With every flag on, the first
  // column and the last row take no band either.
  const Case cases[] = {
      {"no flags: the whole table only", {}, 1, 2, 1, 2, {{"wholeTbl", whole}}},
      {"first row with bandRow: row 1 is band1H",
       {.first_row = true, .band_row = true}, 1, 2, 0, 1, {{"wholeTbl", whole}, {"band1H", {1, 2, 0, 4}}}},
      {"first row with bandRow: row 2 is band2H",
       {.first_row = true, .band_row = true}, 2, 3, 0, 1, {{"wholeTbl", whole}, {"band2H", {2, 3, 0, 4}}}},
      {"bandRow alone: row 0 is band1H", {.band_row = true}, 0, 1, 0, 1, {{"wholeTbl", whole}, {"band1H", {0, 1, 0, 4}}}},
      {"the first row takes no band", {.first_row = true, .band_row = true}, 0, 1, 2, 3,
       {{"wholeTbl", whole}, {"firstRow", {0, 1, 0, 4}}}},
      {"first column with bandCol: column 1 is band1V, a two-row cell keeps its rows",
       {.first_col = true, .band_col = true}, 1, 3, 1, 2, {{"wholeTbl", whole}, {"band1V", {0, 4, 1, 2}}}},
      {"column bands under row bands", {.band_row = true, .band_col = true}, 1, 2, 1, 2,
       {{"wholeTbl", whole}, {"band2V", {0, 4, 1, 2}}, {"band2H", {1, 2, 0, 4}}}},
      {"top left corner", {.first_row = true, .first_col = true}, 0, 1, 0, 1,
       {{"wholeTbl", whole}, {"firstCol", {0, 4, 0, 1}}, {"firstRow", {0, 1, 0, 4}}, {"nwCell", {0, 1, 0, 1}}}},
      {"bottom right corner of a spanning cell", {.last_row = true, .last_col = true}, 2, 4, 2, 4,
       {{"wholeTbl", whole}, {"lastCol", {0, 4, 2, 4}}, {"lastRow", {2, 4, 0, 4}}, {"seCell", {2, 4, 2, 4}}}},
      {"every flag on the bottom left corner",
       {true, true, true, true, true, true}, 3, 4, 0, 1,
       {{"wholeTbl", whole}, {"firstCol", {0, 4, 0, 1}}, {"lastRow", {3, 4, 0, 4}}, {"swCell", {3, 4, 0, 1}}}},
      {"top right corner", {.first_row = true, .last_col = true}, 0, 1, 3, 4,
       {{"wholeTbl", whole}, {"lastCol", {0, 4, 3, 4}}, {"firstRow", {0, 1, 0, 4}}, {"neCell", {0, 1, 3, 4}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StyleParts parts = style_parts(test_style(doc), c.flags, c.r, c.re, c.c, c.ce, 4, 4);
    ASSERT_EQ(parts.size(), c.want.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(local_name(parts[i].element), c.want[i].first);
      EXPECT_EQ(parts[i].span, c.want[i].second);
    }
  }

  // Parts the style lacks are left out; no style gives none.
  const auto sparse = style_xml(part("wholeTbl", "") + part("nwCell", ""));
  const StyleParts corner = style_parts(test_style(sparse), {true, true, true, true, true, true}, 0, 1, 0, 1, 4, 4);
  ASSERT_EQ(corner.size(), 2u);
  EXPECT_EQ(local_name(corner[1].element), "nwCell");
  EXPECT_TRUE(style_parts(pugi::xml_node{}, {}, 0, 1, 0, 1, 4, 4).empty());
}

// Only the exact strings "1" and "true" set a flag: "on" and "TRUE" do not, and the unknown
// bandRow2="0" leaves band_row set.
TEST(TablePaint, FlagsAreOneOrTrue) {
  auto pr = parse_part("<a:tblPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" firstRow=\"1\" "
                       "lastRow=\"true\" firstCol=\"on\" bandRow=\"1\" bandRow2=\"0\" bandCol=\"TRUE\"/>");
  ASSERT_TRUE(pr.has_value());
  const TableFlags f = TableFlags::read((*pr)->document_element());
  EXPECT_TRUE(f.first_row);
  EXPECT_TRUE(f.last_row);
  EXPECT_FALSE(f.first_col);
  EXPECT_FALSE(f.last_col);
  EXPECT_TRUE(f.band_row);
  EXPECT_FALSE(f.band_col);
}

TEST(TablePaint, StyleFillsAndTheirPrecedence) {
  // Each part gets its own colour: grey for the whole table, yellow and green for the row bands,
  // blue for the first row and red for the last column.
  const std::string style = part("wholeTbl", "808080") + part("band1H", "FFFF00") + part("band2H", "00FF00") +
                            part("firstRow", "0000FF") + part("lastCol", "FF0000");
  // The table is three by three, and only the first cell of the first row varies between cases.
  const auto plain_rows = [](const std::string& first_cell) {
    return std::vector<std::string>{row({first_cell, cell(), cell()}), row({cell(), cell(), cell()}),
                                    row({cell(), cell(), cell()})};
  };
  struct Case {
    const char* name;
    std::string tbl_pr;
    std::string first_cell;
    std::string styles;
    std::vector<std::vector<Px>> want;
    // The expected approximated_fills count. An id that finds no style, whether it is unknown or
    // has no styles part, counts once; no id or a blank one counts nothing.
    std::uint32_t approximated;
  };
  const std::string styles = table_styles(style);
  // firstRow beats the whole table and the bands, and the bands start below the first row. lastCol
  // beats the row bands, and firstRow beats lastCol in their shared corner. A cell's own noFill or
  // fill beats every style part, even after an lnL in its tcPr. Whitespace around the id is
  // ignored, and an empty fill element in the style paints nothing.
  const Case cases[] = {
      {"first row over whole table, bands after the first row", tbl_pr(" firstRow=\"1\" bandRow=\"1\""), cell(), styles,
       {{kBlue, kBlue, kBlue}, {kYellow, kYellow, kYellow}, {kGreen, kGreen, kGreen}}, 0},
      {"last column over the row bands", tbl_pr(" bandRow=\"1\" lastCol=\"1\""), cell(), styles,
       {{kYellow, kYellow, kRed}, {kGreen, kGreen, kRed}, {kYellow, kYellow, kRed}}, 0},
      {"first row over last column", tbl_pr(" firstRow=\"1\" lastCol=\"1\""), cell(), styles,
       {{kBlue, kBlue, kBlue}, {kGrey, kGrey, kRed}, {kGrey, kGrey, kRed}}, 0},
      {"noFill of the cell beats the style", tbl_pr(" firstRow=\"1\""), cell("", "<a:noFill/>"), styles,
       {{kWhite, kBlue, kBlue}, {kGrey, kGrey, kGrey}}, 0},
      {"the cell's own fill beats the style", tbl_pr(" firstRow=\"1\""),
       cell("", "<a:lnL w=\"0\"/>" + fill("FF0000")), styles, {{kRed, kBlue, kBlue}}, 0},
      {"the style id is trimmed", tbl_pr("", std::string(" \n\t") + kStyleId + "  "), cell(), styles,
       {{kGrey, kGrey, kGrey}}, 0},
      {"an unknown id draws the table plain", tbl_pr(" firstRow=\"1\"", "{11111111-0000-0000-0000-000000000000}"),
       cell(), styles, {{kWhite, kWhite, kWhite}}, 1},
      {"an id without a table styles part draws it plain", tbl_pr(" firstRow=\"1\""), cell(), "",
       {{kWhite, kWhite, kWhite}}, 1},
      {"no style id, no style and no gap", "<a:tblPr firstRow=\"1\"/>", cell(), styles, {{kWhite, kWhite, kWhite}}, 0},
      {"an empty style id, no style and no gap", tbl_pr(" firstRow=\"1\"", "  "), cell(), styles,
       {{kWhite, kWhite, kWhite}}, 0},
      {"a style fill without a fill element paints nothing",
       tbl_pr(""), cell(), table_styles("<a:wholeTbl><a:tcStyle><a:fill/></a:tcStyle></a:wholeTbl>"),
       {{kWhite, kWhite, kWhite}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = render(table_frame(c.tbl_pr, plain_rows(c.first_cell)), c.styles);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      for (std::size_t j = 0; j < c.want[i].size(); ++j) {
        SCOPED_TRACE("cell " + std::to_string(i) + ", " + std::to_string(j));
        const Px got = at_cell(*r, static_cast<int>(i), static_cast<int>(j));
        // Only red, green and blue are compared, each within one step, so off-by-one rounding
        // still passes.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.want[i][j][k], 1);
      }
    }
    EXPECT_EQ(r->gaps.approximated_fills, c.approximated);
    EXPECT_EQ(r->gaps.graphic_frames, 0u);
  }
}

// The theme makes accent1 blue and holds one fill style, a solid fill of phClr, and two line
// styles of 6350 and 38100 EMU. fillRef idx 1 takes that fill with phClr replaced by accent1, so
// the cells are blue. lnRef idx 2 takes the 38100 EMU width, three points and so three pixels,
// coloured by the lnRef's own red.
TEST(TablePaint, FillReferencesUseTheTheme) {
  SlidePackage pkg;
  pkg.parts["ppt/theme/theme1.xml"] =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme "
      "name=\"c\"><a:accent1><a:srgbClr val=\"0000FF\"/></a:accent1></a:clrScheme><a:fmtScheme><a:fillStyleLst>"
      "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w=\"6350\"/>"
      "<a:ln w=\"38100\"/></a:lnStyleLst></a:fmtScheme></a:themeElements></a:theme>";
  pkg.parts["ppt/tableStyles.xml"] = table_styles(
      "<a:wholeTbl><a:tcStyle><a:tcBdr><a:insideV><a:lnRef idx=\"2\"><a:srgbClr val=\"FF0000\"/></a:lnRef></a:insideV>"
      "</a:tcBdr><a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef></a:tcStyle></a:wholeTbl>");
  pkg.parts["ppt/slides/slide1.xml"] =
      slide_xml(table_frame(tbl_pr(""), {row({cell(), cell(), cell()})}));
  const auto r = pkg.render(72);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(at_cell(*r, 0, 0), kBlue);
  // The inner vertical edge at x = 110 takes the theme's second line width: three pixels.
  EXPECT_EQ(pixel_at(*r, 110, 35), kRed);
  EXPECT_EQ(pixel_at(*r, 109, 35), kRed);
  EXPECT_EQ(pixel_at(*r, 111, 35), kRed);
  // The line covers 109 to 111, so 113 shows the blue cell.
  EXPECT_EQ(pixel_at(*r, 113, 35), kBlue);
  // The outer left edge is not an inner one: no line.
  EXPECT_EQ(pixel_at(*r, 11, 35), kBlue);
}

// The style draws insideH red, bottom blue, top black and insideV green at 38100 EMU, which is
// three pixels; it has no left or right edge.
TEST(TablePaint, Borders) {
  const std::string whole_borders = border("insideH", "FF0000") + border("bottom", "0000FF") +
                                    border("insideV", "00FF00", "38100") + border("top", "000000");
  const std::string styles = table_styles(part("wholeTbl", "", whole_borders));
  // Three rows of three cells; `first`, `middle` and `last` replace the first cells of the rows.
  const auto rows = [](const std::string& first, const std::string& middle, const std::string& middle_second,
                       const std::string& last) {
    return std::vector<std::string>{row({first, cell(), cell()}), row({middle, middle_second, cell()}),
                                    row({last, cell(), cell()})};
  };
  struct Sample {
    std::uint32_t x, y;
    Px want;
  };
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<Sample> samples;
  };
  // An own lnT on the middle row's first cell turns its top edge yellow, while column 1 keeps the
  // style's red. An lnT with no fill on the first cell and an lnB with noFill on the last clear
  // those edges only under column 0. On the shared edge at x 110, the second cell's cyan left
  // border covers the first cell's magenta right one, and this one-point own line replaces the
  // three-pixel insideV, so 109 stays white. At y 72 the diagonals of cell (1, 0) pass near x 35
  // and x 85.
  const Case cases[] = {
      {"inner edges from insideH and insideV, the outer ones from top and bottom, one point by default",
       rows(cell(), cell(), cell(), cell()),
       {{60, 60, kRed},  // between rows 0 and 1
        {60, 59, kWhite},
        {60, 61, kWhite},
        {60, 160, kBlue},  // the table's bottom edge
        {60, 10, kBlack},  // its top edge
        {110, 35, kGreen},  // inner vertical edge, three pixels wide
        {109, 35, kGreen},
        {111, 35, kGreen},
        {108, 35, kWhite},
        {112, 35, kWhite},
        {10, 35, kWhite}}},  // no left border in the style
      {"the cell's own border beats the style's",
       rows(cell(), cell("", "<a:lnT w=\"12700\">" + fill("FFFF00") + "</a:lnT>"), cell(), cell()),
       {{60, 60, kYellow}, {160, 60, kRed}}},
      {"an own edge with noFill, or with no fill at all, draws nothing and the style is not asked",
       rows(cell("", "<a:lnT/>"), cell(), cell(), cell("", "<a:lnB><a:noFill/></a:lnB>")),
       {{60, 10, kWhite}, {160, 10, kBlack}, {60, 160, kWhite}, {160, 160, kBlue}}},
      {"the later cell's border lies over the earlier one's",
       rows(cell(), cell("", "<a:lnR w=\"12700\">" + fill("FF00FF") + "</a:lnR>"),
            cell("", "<a:lnL w=\"12700\">" + fill("00FFFF") + "</a:lnL>"), cell()),
       {{110, 85, Px{0, 255, 255, 255}}, {109, 85, kWhite}}},
      {"diagonals",
       rows(cell(), cell("", "<a:lnTlToBr w=\"38100\">" + fill("FF0000") + "</a:lnTlToBr><a:lnBlToTr w=\"38100\">" +
                                 fill("0000FF") + "</a:lnBlToTr>"), cell(), cell()),
       {{35, 72, kRed}, {85, 72, kBlue}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = render(table_frame(tbl_pr(""), c.rows), styles);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    for (const auto& s : c.samples) {
      SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
      EXPECT_EQ(pixel_at(*r, s.x, s.y), s.want);
    }
  }
}

// The table has one row, so each cell's lnB lies on the table's bottom edge at y 60; only the
// first cell's edge is sampled, and each approximation adds one.
TEST(TablePaint, GradientAndPictureBordersAreApproximated) {
  const std::string gradient = "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs "
                               "pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst></a:gradFill>";
  const auto r = render(table_frame("", {row({cell("", "<a:lnB w=\"12700\">" + gradient + "</a:lnB>"),
                                              cell("", "<a:lnB w=\"12700\"><a:pattFill><a:fgClr><a:srgbClr "
                                                       "val=\"00FF00\"/></a:fgClr></a:pattFill></a:lnB>"),
                                              cell()})}));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The gradient border takes its first stop; the pattern one its foreground colour (counted by the fill).
  EXPECT_EQ(pixel_at(*r, 60, 60), kRed);
  EXPECT_EQ(r->gaps.approximated_fills, 2u);
}

// Each style part carries a tcTxStyle: wholeTbl has green and b off, firstRow has b on, and nwCell
// has red with no b.
TEST(TablePaint, TextBoxesOfCells) {
  auto styles = parse_part(table_styles(
      part("wholeTbl", "", "", "<a:tcTxStyle b=\"off\"><a:fontRef idx=\"minor\"/><a:srgbClr val=\"00FF00\"/></a:tcTxStyle>") +
      part("firstRow", "", "", "<a:tcTxStyle b=\"on\"><a:fontRef idx=\"minor\"/></a:tcTxStyle>") +
      part("nwCell", "", "", "<a:tcTxStyle><a:srgbClr val=\"FF0000\"/></a:tcTxStyle>")));
  ASSERT_TRUE(styles.has_value());
  const pugi::xml_node style = (*styles)->document_element().last_child();
  // The first tcPr gives three margins and an anchor; the second gives only a marB that is not a
  // number.
  auto cells = parse_part(
      "<a:tbl xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:tcPr marL=\"0\" marT=\"45720\" "
      "marR=\"182880\" anchor=\"ctr\"/><a:tcPr marB=\"x\"/></a:tbl>");
  ASSERT_TRUE(cells.has_value());
  const pugi::xml_node margins = (*cells)->document_element().first_child();
  const pugi::xml_node bad_margin = margins.next_sibling();
  const Colors colors;
  // The style has wholeTbl, firstRow and nwCell, so with these flags cell (0, 0) gets all three,
  // and cell (1, 1) gets only wholeTbl.
  const TableFlags flags{.first_row = true, .first_col = true};

  // The top left cell: colour from nwCell, boldness from firstRow; margins as offsets from the defaults.
  const TextBox corner =
      table_cell_text_box(margins, style_parts(style, flags, 0, 1, 0, 1, 3, 3), colors, 1000, 2000, 501000, 302000);
  // The last four arguments are the cell's left, top, right and bottom in EMU. Each margin moves
  // its edge by its difference from the default. marL 0 against 91440 moves the left edge out to
  // 1000 - 91440, and marT 45720 leaves the top in place. marR 182880 moves the right edge in by
  // 91440, and the bottom, with no marB, stays.
  EXPECT_EQ(corner.left, 1000 - 91440);
  EXPECT_EQ(corner.top, 2000);
  EXPECT_EQ(corner.right, 501000 - (182880 - 91440));
  EXPECT_EQ(corner.bottom, 302000);
  EXPECT_EQ(corner.anchor, "ctr");
  // nwCell's red, listed after wholeTbl's green, wins. nwCell sets no b, so the boldness comes
  // from firstRow's "on".
  EXPECT_EQ(corner.color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(corner.bold, true);

  // A middle cell without tcPr: the whole table's colour, "off" is not bold, no margins beyond the defaults.
  const TextBox middle =
      table_cell_text_box(pugi::xml_node{}, style_parts(style, flags, 1, 2, 1, 2, 3, 3), colors, 0, 0, 100, 100);
  EXPECT_EQ(middle.left, 0);
  EXPECT_EQ(middle.right, 100);
  EXPECT_FALSE(middle.anchor.has_value());
  EXPECT_EQ(middle.color, (Rgba{0, 1, 0, 1}));
  EXPECT_EQ(middle.bold, false);

  // A margin that is not a number counts as missing; no style leaves colour and boldness unset.
  const TextBox plain = table_cell_text_box(bad_margin, StyleParts{}, colors, 0, 0, 100, 100);
  EXPECT_EQ(plain.bottom, 100);
  EXPECT_FALSE(plain.color.has_value());
  EXPECT_FALSE(plain.bold.has_value());
}

// The text body holds three runs, one of them a single space. Each table that cannot be drawn
// counts one graphic-frame gap, and none of its runs are counted.
TEST(TablePaint, GapCounters) {
  const std::string text = "<a:txBody><a:bodyPr/><a:p><a:r><a:t>one</a:t></a:r><a:r><a:t> </a:t></a:r></a:p>"
                           "<a:p><a:r><a:t>two</a:t></a:r></a:p></a:txBody>";
  struct Case {
    const char* name;
    std::string frame;
    std::uint32_t frames, text_runs;
  };
  const std::string table = table_frame("", {row({cell("", "", text), cell(" hMerge=\"1\"", "", text), cell()})});
  // Empties the tblGrid element, leaving <a:tblGrid></a:tblGrid>.
  std::string no_grid = table;
  no_grid.replace(no_grid.find("<a:tblGrid>"), no_grid.find("</a:tblGrid>") - no_grid.find("<a:tblGrid>"),
                  "<a:tblGrid>");
  std::string no_xfrm = table;
  // Removes the whole p:xfrm element; 9 is the length of "</p:xfrm>".
  no_xfrm.replace(no_xfrm.find("<p:xfrm>"), no_xfrm.find("</p:xfrm>") + 9 - no_xfrm.find("<p:xfrm>"), "");
  const Case cases[] = {
      {"a table is drawn, its cells' runs are counted until text is drawn", table, 0, 2},
      {"no grid columns", no_grid, 1, 0},
      {"no rows", table_frame("", {}), 1, 0},
      {"no position", no_xfrm, 1, 0},
      {"no table in the table frame",
       "<p:graphicFrame><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></p:xfrm><a:graphic><a:graphicData "
       "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"/></a:graphic></p:graphicFrame>",
       1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = render(c.frame);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->gaps.graphic_frames, c.frames);
    EXPECT_EQ(r->gaps.text_runs, c.text_runs);
  }
}

TEST(TablePaint, PlacedByTheFrameAndItsGroup) {
  // Flipped horizontally: the first column is drawn on the right.
  const auto flipped = render(
      table_frame("", {row({cell("", fill("FF0000")), cell(), cell("", fill("0000FF"))})}, 3, " flipH=\"1\""));
  ASSERT_TRUE(flipped.has_value()) << flipped.error().message();
  EXPECT_EQ(at_cell(*flipped, 0, 0), kBlue);
  EXPECT_EQ(at_cell(*flipped, 0, 2), kRed);

  // In a group of ten times smaller child units the table is scaled, its borders are not.
  const std::string inner =
      table_frame("", {row({cell("", "<a:lnR w=\"12700\">" + fill("000000") + "</a:lnR>" + fill("FF0000")), cell(),
                            cell()})});
  // The group maps 10000000 child EMU onto 1000000, a tenth. Columns of 100 pixels become 10 and
  // the 10.5-pixel offset becomes 1.05, while the 12700 EMU border is not scaled.
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
      "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"1000000\" cy=\"1000000\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"10000000\" "
      "cy=\"10000000\"/></a:xfrm></p:grpSpPr>" + inner + "</p:grpSp>";
  const auto grouped = render(group);
  ASSERT_TRUE(grouped.has_value()) << grouped.error().message();
  // The first cell spans x 1.05..11.05 and y 1.05..6.05 pixels; its right border is one pixel wide.
  EXPECT_EQ(pixel_at(*grouped, 5, 3), kRed);
  EXPECT_EQ(pixel_at(*grouped, 9, 3), kRed);
  // The border centred at 11.05 covers 10.55 to 11.55, so pixel 11 is just over half black and its
  // green falls to about 115. A border scaled to a tenth would leave that pixel mostly white.
  EXPECT_LT(pixel_at(*grouped, 11, 3)[1], 128);
  // Pixel 13 lies past the border, in the unfilled cell (0, 1).
  EXPECT_EQ(pixel_at(*grouped, 13, 3), kWhite);
}

// Each frame puts one value into its rotation, offset, extent, grid width, row height, both spans,
// margin and border width. The render must succeed and keep a pixel buffer of width * height * 4
// bytes.
TEST(TablePaint, HostileNumbersDrawNothingHarmful) {
  const char* const values[] = {"1e308", "-1e308", "NaN", "inf", "-inf", "0", "-5", "99999999999999999999"};
  std::string frames;
  for (const char* v : values) {
    const std::string V = v;
    frames += "<p:graphicFrame><p:xfrm rot=\"" + V + "\"><a:off x=\"" + V + "\" y=\"0\"/><a:ext cx=\"" + V +
              "\" cy=\"10\"/></p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/"
              "2006/table\"><a:tbl><a:tblGrid><a:gridCol w=\"" + V + "\"/><a:gridCol w=\"100\"/></a:tblGrid><a:tr h=\"" +
              V + "\"><a:tc gridSpan=\"" + V + "\" rowSpan=\"" + V + "\"><a:tcPr marL=\"" + V + "\"><a:lnL w=\"" + V +
              "\">" + fill("000000") + "</a:lnL>" + fill("FF0000") + "</a:tcPr></a:tc></a:tr></a:tbl></a:graphicData>"
              "</a:graphic></p:graphicFrame>";
  }
  const auto r = render(frames);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->pixels.size(), std::size_t{r->width} * r->height * 4);
}

}  // namespace
}  // namespace quarn::raster
