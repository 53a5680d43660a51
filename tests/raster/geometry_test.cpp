// Preset shapes evaluated to paths and text rectangles, the guide formulas and elliptical arcs.
#include "raster/geometry.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarn::raster::geometry {
namespace {

using S = Segment;
using Overrides = std::vector<std::pair<std::string_view, double>>;

// expect_near compares the kind exactly and all six coordinates within 1e-6, so curve control
// points are checked as well as end points. For move and line segments the control fields are
// compared too, so they must equal whatever the Segment factories put there.
void expect_near(const Segment& got, const Segment& want) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_NEAR(got.x1, want.x1, 1e-6);
  EXPECT_NEAR(got.y1, want.y1, 1e-6);
  EXPECT_NEAR(got.x2, want.x2, 1e-6);
  EXPECT_NEAR(got.y2, want.y2, 1e-6);
  EXPECT_NEAR(got.x, want.x, 1e-6);
  EXPECT_NEAR(got.y, want.y, 1e-6);
}

// kinds reduces a path to its list of segment kinds, so a test can check the outline's structure
// without its coordinates.
std::vector<S::Kind> kinds(const GeometryPath& p) {
  std::vector<S::Kind> out;
  for (const auto& s : p.segments) out.push_back(s.kind);
  return out;
}

// Names must be strictly ascending, which also rules out duplicate names. Every shape must have
// one to six paths, and each adjust default must begin with "val ".
TEST(PresetTable, SortedAndComplete) {
  const auto shapes = preset_shapes();
  EXPECT_EQ(shapes.size(), 187u);
  for (std::size_t i = 1; i < shapes.size(); ++i) EXPECT_LT(shapes[i - 1].name, shapes[i].name);
  for (const auto& s : shapes) {
    SCOPED_TRACE(std::string(s.name));
    // The pointer comparison requires preset to return the very entry stored in the table that
    // preset_shapes returns, not an equal copy.
    EXPECT_EQ(preset(s.name), &s);
    EXPECT_GE(s.paths.size(), 1u);
    EXPECT_LE(s.paths.size(), 6u);
    for (const auto& a : s.adjusts) EXPECT_EQ(a.formula.substr(0, 4), "val ");
  }
  const PresetShape* gear9 = preset("gear9");
  ASSERT_NE(gear9, nullptr);
  EXPECT_EQ(gear9->guides.size(), 242u);
}

// Lookup is exact: it is case-sensitive, ignores no spaces and matches no prefixes, and the empty
// name finds nothing.
TEST(PresetTable, LookupIsExact) {
  EXPECT_NE(preset("rect"), nullptr);
  EXPECT_NE(preset("upArrow"), nullptr);
  for (const char* name : {"Rect", " rect", "rect ", "", "rec", "rectt", "zzz"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(preset(name), nullptr);
  }
}

// Each case evaluates one preset at a w x h box with named adjust overrides. It compares the
// single resulting path segment by segment, then the text rectangle as left, top, right, bottom.
TEST(PresetGeometry, StraightOutlines) {
  struct Case {
    const char* name;
    double w, h;
    Overrides overrides;
    std::vector<S> path;
    std::array<double, 4> text;
  };
  // In the pinned rightArrow case the head collapses onto the right edge and the shaft widens to
  // the full height. Points then repeat, but the path keeps its eight segments rather than
  // dropping any. The zero-size case shows the same: degenerate boxes keep the segment count.
  const std::vector<Case> cases = {
      {"rect", 100, 50, {}, {S::move_to(0, 0), S::line_to(100, 0), S::line_to(100, 50), S::line_to(0, 50), S::close()},
       {0, 0, 100, 50}},
      {"rightArrow", 200, 100, {},
       {S::move_to(0, 25), S::line_to(150, 25), S::line_to(150, 0), S::line_to(200, 50), S::line_to(150, 100),
        S::line_to(150, 75), S::line_to(0, 75), S::close()},
       {0, 25, 175, 75}},
      // Adjusts pinned into range: adj1 above 100000 counts as 100000, adj2 below 0 as 0.
      {"rightArrow", 200, 100, {{"adj1", 250000}, {"adj2", -5}},
       {S::move_to(0, 0), S::line_to(200, 0), S::line_to(200, 0), S::line_to(200, 50), S::line_to(200, 100),
        S::line_to(200, 100), S::line_to(0, 100), S::close()},
       {0, 0, 200, 100}},
      {"upArrow", 100, 200, {},
       {S::move_to(0, 50), S::line_to(50, 0), S::line_to(100, 50), S::line_to(75, 50), S::line_to(75, 200),
        S::line_to(25, 200), S::line_to(25, 50), S::close()},
       {25, 25, 75, 200}},
      {"line", 30, 40, {}, {S::move_to(0, 0), S::line_to(30, 40)}, {0, 0, 30, 40}},
      // A box of no size evaluates without failure.
      {"rightArrow", 0, 0, {},
       {S::move_to(0, 0), S::line_to(0, 0), S::line_to(0, 0), S::line_to(0, 0), S::line_to(0, 0), S::line_to(0, 0),
        S::line_to(0, 0), S::close()},
       {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PresetShape* shape = preset(c.name);
    ASSERT_NE(shape, nullptr);
    const Geometry g = evaluate(*shape, c.overrides, c.w, c.h);
    // Every preset in this table must yield exactly one path, stroked and with the normal fill
    // mode.
    ASSERT_EQ(g.paths.size(), 1u);
    EXPECT_TRUE(g.paths[0].stroke);
    EXPECT_EQ(g.paths[0].fill, FillMode::Norm);
    ASSERT_EQ(g.paths[0].segments.size(), c.path.size());
    for (std::size_t i = 0; i < c.path.size(); ++i) expect_near(g.paths[0].segments[i], c.path[i]);
    // The text rectangle is held to 1e-9, tighter than the 1e-6 used for segments.
    EXPECT_NEAR(g.left, c.text[0], 1e-9);
    EXPECT_NEAR(g.top, c.text[1], 1e-9);
    EXPECT_NEAR(g.right, c.text[2], 1e-9);
    EXPECT_NEAR(g.bottom, c.text[3], 1e-9);
  }
}

TEST(PresetGeometry, RoundRectCornersFollowTheAdjust) {
  const Overrides half = {{"adj", 50000}};
  const Geometry g = evaluate(*preset("roundRect"), half, 200, 100);
  ASSERT_EQ(g.paths.size(), 1u);
  using K = S::Kind;
  EXPECT_EQ(kinds(g.paths[0]), (std::vector<K>{K::MoveTo, K::CubicTo, K::LineTo, K::CubicTo, K::LineTo, K::CubicTo,
                                               K::LineTo, K::CubicTo, K::Close}));
  const auto& s = g.paths[0].segments;
  // Radius 50 = ss / 2: each corner arc ends 50 along the next side.
  expect_near(s[0], S::move_to(0, 50));
  // k is the usual cubic control distance for a quarter circle, 4/3 times tan(pi/8) times the
  // radius. For radius 50 that is about 27.61, measured back from each corner along both sides.
  const double k = 4.0 / 3.0 * std::tan(M_PI / 8) * 50;
  // The first corner runs from (0, 50) to (50, 0). Its two control points lie k inward from the
  // corner at (0, 0).
  expect_near(s[1], S::cubic_to(0, 50 - k, 50 - k, 0, 50, 0));
  expect_near(s[2], S::line_to(150, 0));
  // For the other three corners only the end points are checked.
  EXPECT_NEAR(s[3].x, 200, 1e-9);
  EXPECT_NEAR(s[3].y, 50, 1e-9);
  expect_near(s[4], S::line_to(200, 50));
  EXPECT_NEAR(s[5].x, 150, 1e-9);
  EXPECT_NEAR(s[5].y, 100, 1e-9);
  expect_near(s[6], S::line_to(50, 100));
  EXPECT_NEAR(s[7].x, 0, 1e-9);
  EXPECT_NEAR(s[7].y, 50, 1e-9);
  // il = x1 * 0.29289
  EXPECT_NEAR(g.left, 50 * 0.29289, 1e-9);
  EXPECT_NEAR(g.bottom, 100 - 50 * 0.29289, 1e-9);

  // The default adjust and an undeclared override: radius ss / 6.
  const Overrides other = {{"adj3", 50000}};
  const Geometry d = evaluate(*preset("roundRect"), other, 200, 100);
  EXPECT_NEAR(d.paths[0].segments[0].y, 100 * 16667 / 100000.0, 1e-9);
}

TEST(PresetGeometry, EllipseIsFourQuarterArcs) {
  const Geometry g = evaluate(*preset("ellipse"), {}, 200, 100);
  ASSERT_EQ(g.paths.size(), 1u);
  const auto& s = g.paths[0].segments;
  // Six segments: a move to the left middle, four cubics, then a close.
  ASSERT_EQ(s.size(), 6u);
  expect_near(s[0], S::move_to(0, 50));
  // The quarter arcs run clockwise in screen coordinates, through the top, right, bottom and left
  // middles.
  const double ends[4][2] = {{100, 0}, {200, 50}, {100, 100}, {0, 50}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s[i + 1].kind, S::Kind::CubicTo);
    EXPECT_NEAR(s[i + 1].x, ends[i][0], 1e-9);
    EXPECT_NEAR(s[i + 1].y, ends[i][1], 1e-9);
  }
  EXPECT_EQ(s[5].kind, S::Kind::Close);
  // At 200 wide, left is 100 - 100 * cos 45 degrees, about 29.29, which is the x of the 45-degree
  // point on the ellipse.
  EXPECT_NEAR(g.left, 100 - 100 * std::cos(M_PI / 4), 1e-9);
}

TEST(PresetGeometry, PathCoordinateSpaceScalesPointsNotTheTextRectangle) {
  const Geometry g = evaluate(*preset("flowChartPunchedTape"), {}, 200, 100);
  ASSERT_EQ(g.paths.size(), 1u);
  // moveTo 0 2 in a 20 x 20 space.
  expect_near(g.paths[0].segments[0], S::move_to(0, 10));
  EXPECT_NEAR(g.top, 20, 1e-9);  // hd5, unscaled
  // The text rectangle is taken from the real 100-high box, not from the path's 20 x 20 space.
  EXPECT_NEAR(g.bottom, 80, 1e-9);
}

TEST(PresetGeometry, PathFlagsAndShapesWithoutTextRectangle) {
  // The arc preset has two paths: a filled path that is not stroked, then a stroked path with no
  // fill.
  const Geometry arc = evaluate(*preset("arc"), {}, 100, 100);
  ASSERT_EQ(arc.paths.size(), 2u);
  EXPECT_FALSE(arc.paths[0].stroke);
  EXPECT_EQ(arc.paths[0].fill, FillMode::Norm);
  EXPECT_TRUE(arc.paths[1].stroke);
  EXPECT_EQ(arc.paths[1].fill, FillMode::None);

  // chartPlus declares no text rectangle, so the whole box (0, 0, w, h) is expected.
  const Geometry plus = evaluate(*preset("chartPlus"), {}, 30, 20);
  EXPECT_EQ(plus.left, 0);
  EXPECT_EQ(plus.top, 0);
  EXPECT_EQ(plus.right, 30);
  EXPECT_EQ(plus.bottom, 20);
}

TEST(Formula, Operators) {
  Env env;
  env.set("a", 6);
  env.set("b", 3);
  struct Case {
    const char* text;
    double want;
  };
  // Angles count in 60000ths of a degree, so 5400000 is 90 degrees and at2 1 1 returns 45 degrees
  // as 2700000. Division by zero gives 0, and a missing operand reads as 0. pin clamps its middle
  // argument into the outer two. max skips NaN. The square root of a negative number gives 0. An
  // undefined guide, an unknown operator, empty text or a surplus argument all give 0, and extra
  // spaces are tolerated.
  const Case cases[] = {
      {"val 7", 7},
      {"val a", 6},
      {"*/ a b 2", 9},
      {"*/ a b 0", 0},
      {"+- a b 1", 8},
      {"+- a", 6},
      {"+/ a b 3", 3},
      {"+/ a b 0", 0},
      {"?: a 1 2", 1},
      {"?: 0 1 2", 2},
      {"abs -4", 4},
      {"at2 1 1", 2700000},
      {"cat2 10 1 0", 10},
      {"sat2 10 0 1", 10},
      {"cos 10 5400000", 10 * std::cos(M_PI / 2)},
      {"sin 10 5400000", 10},
      {"tan 10 2700000", 10},
      {"max a b", 6},
      {"min a b", 3},
      {"max a nan", 6},
      {"mod 3 4 0", 5},
      {"pin 10 5 20", 10},
      {"pin 0 25 20", 20},
      {"pin 0 a 20", 6},
      {"sqrt 16", 4},
      {"sqrt -16", 0},
      {"val undefinedGuide", 0},
      {"bogus 1 2 3", 0},
      {"", 0},
      {"  +-   a  b  1  ", 8},
      {"+- 1 2 3 99", 0},
      {"val 1e3", 1000},
      {"val -2.5", -2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(env.formula(c.text), c.want, 1e-6);
  }
}

// parse_number must read the whole string as one number. Surrounding spaces, hex, trailing
// letters, a lone sign, a double sign, a dangling exponent and "nan(1)" all give nullopt. Overflow
// gives HUGE_VAL and underflow gives 0.
TEST(Formula, NumbersReadStrictly) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"12.5e3", 12500}, {"+3", 3}, {"-0.5", -0.5}, {".5", 0.5}, {"5.", 5}, {"1e400", HUGE_VAL},
      {"1e-400", 0},     {"", {}},  {"+", {}},      {" 1", {}},  {"1 ", {}}, {"0x10", {}},
      {"1e", {}},        {"nan(1)", {}}, {"cd4", {}}, {"3cd4", {}}, {"--1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_number(c.text), c.want);
  }
  // NaN is checked with isnan because NaN never compares equal. Spelled-out NaN and infinity words
  // are accepted in any letter case.
  EXPECT_TRUE(std::isnan(*parse_number("NaN")));
  EXPECT_EQ(*parse_number("-Infinity"), -HUGE_VAL);
  EXPECT_EQ(*parse_number("INF"), HUGE_VAL);
}

// adjust_value accepts only lowercase "val" followed by exactly one literal number, with any
// surrounding spaces or tabs. Guide names, extra arguments and other operators give nullopt.
TEST(Formula, AdjustValuesAreValAndOneNumber) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"val 25000", 25000}, {"  val\t-1.5 ", -1.5}, {"val", {}},         {"val 1 2", {}},
      {"*/ w 1 2", {}},     {"VAL 3", {}},          {"val cd4", {}},     {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(adjust_value(c.text), c.want);
  }
}

// A one-path, one-arc shape of the caller's making.
Geometry arc_shape(std::string_view sw) {
  // The sweep text, the commands, the path and the shape are all static and shared. Each call
  // overwrites sw_text and cmds before evaluating, so calls must not run concurrently.
  static std::string sw_text;
  sw_text = sw;
  static Command cmds[3];
  // The path moves to a point, draws one arc with start angle 0 and the given sweep, then draws a
  // line. The arc starts at (100, 50) in the 100 x 100 box, and a full turn ends there too.
  cmds[0] = {CommandKind::M, {"r", "vc"}};
  cmds[1] = {CommandKind::A, {"wd2", "hd2", "0", sw_text}};
  cmds[2] = {CommandKind::L, {"l", "t"}};
  static PresetPath path{false, 0, 0, true, 0, cmds};
  static PresetShape shape{"test", {}, {}, std::span<const PresetPath>(&path, 1), false, {}};
  return evaluate(shape, {}, 100, 100);
}

TEST(Arc, FullTurnZeroSweepAndHugeSweeps) {
  // 21600000 is 360 degrees. A full turn becomes four cubics between the move and the final line,
  // six segments in all.
  const Geometry full = arc_shape("21600000");
  ASSERT_EQ(full.paths[0].segments.size(), 6u);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(full.paths[0].segments[i].kind, S::Kind::CubicTo);
  EXPECT_NEAR(full.paths[0].segments[4].x, 100, 1e-9);
  EXPECT_NEAR(full.paths[0].segments[4].y, 50, 1e-9);

  // A zero sweep adds no arc segments, leaving only the move and the line.
  const Geometry none = arc_shape("0");
  ASSERT_EQ(none.paths[0].segments.size(), 2u);
  EXPECT_EQ(none.paths[0].segments[1].kind, S::Kind::LineTo);

  // An absurd sweep stays bounded in pieces and still ends where the arc ends.
  const Geometry huge = arc_shape("1e300");
  EXPECT_LE(huge.paths[0].segments.size(), 64u);
  const Geometry inf = arc_shape("inf");
  EXPECT_EQ(inf.paths[0].segments.size(), 2u);
  // Ten turns are capped at 2 + 16 + 1 segments. The segment just before the final line must still
  // end at (100, 50).
  const Geometry many = arc_shape("216000000");  // ten turns
  EXPECT_LE(many.paths[0].segments.size(), 2u + 16u + 1u);
  EXPECT_NEAR(many.paths[0].segments[many.paths[0].segments.size() - 2].x, 100, 1e-6);
}

// Every preset is evaluated at a typical size, at zero size and at an extreme aspect ratio. Each
// must yield as many paths as it declares, with finite coordinates throughout.
TEST(PresetGeometry, EveryShapeEvaluatesFiniteAtOrdinaryAndDegenerateSizes) {
  for (const auto& s : preset_shapes()) {
    SCOPED_TRACE(std::string(s.name));
    for (const auto& [w, h] : {std::pair{914400.0, 457200.0}, std::pair{0.0, 0.0}, std::pair{1.0, 1e7}}) {
      const Geometry g = evaluate(s, {}, w, h);
      EXPECT_EQ(g.paths.size(), s.paths.size());
      for (const auto& p : g.paths) {
        for (const auto& seg : p.segments) {
          EXPECT_TRUE(std::isfinite(seg.x) && std::isfinite(seg.y) && std::isfinite(seg.x1) && std::isfinite(seg.y2));
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarn::raster::geometry
