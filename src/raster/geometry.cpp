// Preset shape lookup, the guide formula interpreter and path evaluation with elliptical arcs.
#include "raster/geometry.h"
#include "raster/units.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace quarn::raster::geometry {

namespace {

using K = CommandKind;
using Path = PresetPath;

#include "raster/preset_shapes.inc"

constexpr double kPi = std::numbers::pi;

// Converts an angle in the definitions' angle units to radians by way of degrees. Guide formulas
// and arc commands give their angles in those units.
double angle_to_radians(double a) { return a / kAngleUnitsPerDegree * kPi / 180.0; }

// Only `a` is lowered, so `b` must already be lower case. Each call here passes a lower-case
// literal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Tests the six white-space characters directly, so splitting never depends on the current locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// At most three arguments of a formula are read; the rest are ignored.
struct Tokens {
  std::string_view op;
  std::array<std::string_view, 3> args{};
  std::size_t count = 0;
};

Tokens split(std::string_view text) {
  Tokens t;
  std::size_t i = 0;
  bool have_op = false;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i == start) break;
    const std::string_view token = text.substr(start, i - start);
    if (!have_op) {
      t.op = token;
      have_op = true;
    } else if (t.count < t.args.size()) {
      t.args[t.count++] = token;
    } else {
      break;
    }
  }
  return t;
}

// Whole turns beyond this many add nothing to an arc's outline but cost pieces; larger sweeps keep
// their end point and are drawn with this many turns.
constexpr double kMaxArcTurns = 4.0;

// Appends an arcTo as cubic pieces that start at the current point, and moves the current point to
// the arc's end. Radii are in shape units; angles are in the definitions' angle units.
void add_arc(std::vector<Segment>& out, double& cur_x, double& cur_y, double wr, double hr, double st_ang,
             double sw_ang) {
  // A zero radius or zero sweep adds nothing and leaves the current point as it was. Any
  // non-finite input does the same.
  if (wr == 0 || hr == 0 || sw_ang == 0) return;
  if (!std::isfinite(wr) || !std::isfinite(hr) || !std::isfinite(st_ang) || !std::isfinite(sw_ang)) return;
  const double st = angle_to_radians(st_ang);
  const double sw = angle_to_radians(sw_ang);
  // The start angle is a direction as seen on the ellipse. atan2 over the scaled sine and cosine
  // turns it into the parametric angle t0 of x = cx + wr cos t, y = cy + hr sin t.
  const double t0 = std::atan2(wr * std::sin(st), hr * std::cos(st));
  // The current point lies on the ellipse at t0, so the centre is found back from it. For t0 = 0
  // the centre is wr to the left.
  const double cx = cur_x - wr * std::cos(t0);
  const double cy = cur_y - hr * std::sin(t0);

  // Whole turns of the sweep. Truncation toward zero keeps the sweep's sign.
  double turns = std::trunc(sw / (2 * kPi));
  // e is the parametric change for the rest of the sweep. The atan2 difference lies in (-2π, 2π)
  // and is moved by one turn to share the sign of the rest.
  double e = std::atan2(wr * std::sin(st + sw), hr * std::cos(st + sw)) - t0;
  const double rest = sw - turns * 2 * kPi;
  if (rest > 0 && e <= 0) {
    e += 2 * kPi;
  } else if (rest < 0 && e >= 0) {
    e -= 2 * kPi;
  } else if (rest == 0) {
    // An exact number of whole turns ends where it started, so only the turns remain.
    e = 0;
  }
  turns = std::clamp(turns, -kMaxArcTurns, kMaxArcTurns);
  const double sweep = turns * 2 * kPi + e;
  if (!std::isfinite(sweep)) return;
  // Each piece spans at most a quarter turn, where a cubic stays close to the ellipse. With the
  // clamp, |sweep| is at most 10π, so n is at most 20.
  const int n = std::max(static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2))), 1);
  const double d = sweep / n;
  // The handle length for a piece of parametric span d. Example: st 0 and a sweep of 90 degrees
  // give t0 = 0, e = π/2, n = 1, d = π/2 and k ≈ 0.5523.
  const double k = 4.0 / 3.0 * std::tan(d / 4);
  double a = t0;
  for (int i = 0; i < n; ++i) {
    const double b = a + d;
    const double ax = cx + wr * std::cos(a), ay = cy + hr * std::sin(a);
    const double bx = cx + wr * std::cos(b), by = cy + hr * std::sin(b);
    // The handles lie along the tangent (-wr sin t, hr cos t), forward from the piece's start and
    // backward from its end.
    out.push_back(Segment::cubic_to(ax + k * (-wr * std::sin(a)), ay + k * (hr * std::cos(a)),
                                    bx - k * (-wr * std::sin(b)), by - k * (hr * std::cos(b)), bx, by));
    cur_x = bx;
    cur_y = by;
    a = b;
  }
}

}  // namespace

// The included table in name order, which preset's binary search relies on.
std::span<const PresetShape> preset_shapes() { return kPresetShapes; }

// Binary search with the same byte comparison the table is sorted by. A name that differs only in
// letter case is not found.
const PresetShape* preset(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kPresetShapes), std::end(kPresetShapes), name,
                                   [](const PresetShape& s, std::string_view n) { return s.name < n; });
  if (it == std::end(kPresetShapes) || it->name != name) return nullptr;
  return &*it;
}

// The sign is stripped first, so "+" and "-" are handled alike and from_chars sees only an
// unsigned body.
std::optional<double> parse_number(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ascii_iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Only digits, one point and an exponent are allowed past this point; from_chars would also take
  // "nan(...)" and hexadecimal forms, which are refused here.
  const char first = body.front();
  // This also refuses a second sign, a leading exponent letter and leading white space.
  if (!(first >= '0' && first <= '9') && first != '.') return std::nullopt;
  double value = 0;
  const char* end = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::general);
  // Any trailing character, such as a letter or a space, makes the whole text not a number.
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero, as a standard number parser does.
    bool big = false;
    // On overflow from_chars leaves value untouched, so the text decides. A non-zero digit before
    // the exponent, with no minus after the exponent letter, means too big. Example: "1e999" gives
    // infinity, "1e-999" gives 0.
    for (const char c : body) {
      if (c == 'e' || c == 'E') break;
      if (c >= '1' && c <= '9') big = true;
    }
    const std::size_t e = body.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-') big = false;
    value = big ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<double> adjust_value(std::string_view formula) {
  // Each call returns the next word and drops it, along with the space before it, from formula.
  const auto word = [&formula]() {
    std::size_t i = 0;
    while (i < formula.size() && std::isspace(static_cast<unsigned char>(formula[i]))) ++i;
    std::size_t j = i;
    while (j < formula.size() && !std::isspace(static_cast<unsigned char>(formula[j]))) ++j;
    const std::string_view w = formula.substr(i, j - i);
    formula.remove_prefix(j);
    return w;
  };
  if (word() != "val") return std::nullopt;
  const auto v = parse_number(word());
  if (!v || !word().empty()) return std::nullopt;
  return v;
}

// A number is tried before a name, so a guide named like a number is never looked up. An unknown
// name reads 0.
double Env::arg(std::string_view text) const {
  if (const auto n = parse_number(text)) return *n;
  const auto it = values_.find(text);
  return it == values_.end() ? 0.0 : it->second;
}

// Missing arguments read 0, so "+- 5" gives 5. A fourth argument is never read.
double Env::formula(std::string_view text) const {
  const Tokens t = split(text);
  const double x = t.count > 0 ? arg(t.args[0]) : 0.0;
  const double y = t.count > 1 ? arg(t.args[1]) : 0.0;
  const double z = t.count > 2 ? arg(t.args[2]) : 0.0;
  const std::string_view op = t.op;
  if (op == "val") return x;
  if (op == "*/") return z == 0 ? 0.0 : x * y / z;
  if (op == "+-") return x + y - z;
  if (op == "+/") return z == 0 ? 0.0 : (x + y) / z;
  // Only a strictly positive x picks y; zero and NaN pick z.
  if (op == "?:") return x > 0 ? y : z;
  if (op == "abs") return std::fabs(x);
  // The angle of the vector (x, y), returned in the definitions' angle units rather than radians.
  if (op == "at2") return std::atan2(y, x) * 180.0 / kPi * kAngleUnitsPerDegree;
  if (op == "cat2") return x * std::cos(std::atan2(z, y));
  if (op == "sat2") return x * std::sin(std::atan2(z, y));
  if (op == "cos") return x * std::cos(angle_to_radians(y));
  if (op == "sin") return x * std::sin(angle_to_radians(y));
  if (op == "tan") return x * std::tan(angle_to_radians(y));
  if (op == "max") return std::fmax(x, y);
  if (op == "min") return std::fmin(x, y);
  if (op == "mod") return std::sqrt(x * x + y * y + z * z);
  // Clamps y between x and z: "pin 0 150 100" gives 100.
  if (op == "pin") return y < x ? x : (y > z ? z : y);
  // Zero and negative inputs give 0 rather than NaN.
  if (op == "sqrt") return x > 0 ? std::sqrt(x) : 0.0;
  return 0.0;
}

Geometry evaluate(const PresetShape& shape, std::span<const std::pair<std::string_view, double>> overrides,
                  double w, double h) {
  Env env;
  const double ss = std::min(w, h);
  const double ls = std::max(w, h);
  env.set("w", w);
  env.set("h", h);
  env.set("l", 0);
  env.set("t", 0);
  env.set("r", w);
  env.set("b", h);
  env.set("hc", w / 2);
  env.set("vc", h / 2);
  env.set("ss", ss);
  env.set("ls", ls);
  static constexpr std::array<std::pair<std::string_view, int>, 9> kWd = {
      {{"wd2", 2}, {"wd3", 3}, {"wd4", 4}, {"wd5", 5}, {"wd6", 6}, {"wd8", 8}, {"wd10", 10}, {"wd12", 12}, {"wd32", 32}}};
  static constexpr std::array<std::pair<std::string_view, int>, 9> kHd = {
      {{"hd2", 2}, {"hd3", 3}, {"hd4", 4}, {"hd5", 5}, {"hd6", 6}, {"hd8", 8}, {"hd10", 10}, {"hd12", 12}, {"hd32", 32}}};
  static constexpr std::array<std::pair<std::string_view, int>, 6> kSsd = {
      {{"ssd2", 2}, {"ssd4", 4}, {"ssd6", 6}, {"ssd8", 8}, {"ssd16", 16}, {"ssd32", 32}}};
  for (const auto& [name, d] : kWd) env.set(name, w / d);
  for (const auto& [name, d] : kHd) env.set(name, h / d);
  for (const auto& [name, d] : kSsd) env.set(name, ss / d);
  env.set("cd2", 10800000);
  env.set("cd4", 5400000);
  env.set("cd8", 2700000);
  env.set("3cd4", 16200000);
  env.set("3cd8", 8100000);
  env.set("5cd8", 13500000);
  env.set("7cd8", 18900000);

  // Adjusts are set before guides so that guides can use them. An override replaces the formula
  // outright.
  for (const Guide& adj : shape.adjusts) {
    const auto it = std::find_if(overrides.begin(), overrides.end(),
                                 [&](const auto& o) { return o.first == adj.name; });
    env.set(adj.name, it != overrides.end() ? it->second : env.formula(adj.formula));
  }
  // Guides run in list order. Each can use earlier guides and the built-ins; a name defined only
  // later reads 0, or the built-in value of that name.
  for (const Guide& g : shape.guides) env.set(g.name, env.formula(g.formula));

  Geometry geo;
  if (shape.has_text_rect) {
    // The rectangle goes through arg, not formula, so each entry must be a number or a guide name.
    geo.left = env.arg(shape.text_rect[0]);
    geo.top = env.arg(shape.text_rect[1]);
    geo.right = env.arg(shape.text_rect[2]);
    geo.bottom = env.arg(shape.text_rect[3]);
  } else {
    // Without a text rectangle, the whole box from (0, 0) is used.
    geo.right = w;
    geo.bottom = h;
  }

  geo.paths.reserve(shape.paths.size());
  for (const PresetPath& p : shape.paths) {
    // A path with its own width x height space is stretched to the box: width 21600 in a box of w
    // = 914400 gives sx ≈ 42.33. Otherwise coordinates are taken as shape units.
    const double sx = p.has_size && p.width != 0 ? w / static_cast<double>(p.width) : 1.0;
    const double sy = p.has_size && p.height != 0 ? h / static_cast<double>(p.height) : 1.0;
    GeometryPath out;
    out.stroke = p.stroke;
    out.fill = static_cast<FillMode>(p.fill);
    out.segments.reserve(p.commands.size() + 4);
    // Arcs start from the current point, so a path that begins with an arc starts at (0, 0).
    double cur_x = 0, cur_y = 0, start_x = 0, start_y = 0;
    for (const Command& c : p.commands) {
      const auto X = [&](int i) { return env.arg(c.args[i]) * sx; };
      const auto Y = [&](int i) { return env.arg(c.args[i]) * sy; };
      switch (c.kind) {
        case K::M:
          cur_x = start_x = X(0);
          cur_y = start_y = Y(1);
          out.segments.push_back(Segment::move_to(cur_x, cur_y));
          break;
        case K::L:
          cur_x = X(0);
          cur_y = Y(1);
          out.segments.push_back(Segment::line_to(cur_x, cur_y));
          break;
        case K::A:
          // The radii are scaled like coordinates, but the angles are not.
          add_arc(out.segments, cur_x, cur_y, X(0), Y(1), env.arg(c.args[2]), env.arg(c.args[3]));
          break;
        case K::Q:
          out.segments.push_back(Segment::quad_to(X(0), Y(1), X(2), Y(3)));
          cur_x = out.segments.back().x;
          cur_y = out.segments.back().y;
          break;
        case K::C:
          out.segments.push_back(Segment::cubic_to(X(0), Y(1), X(2), Y(3), X(4), Y(5)));
          cur_x = out.segments.back().x;
          cur_y = out.segments.back().y;
          break;
        case K::Z:
          out.segments.push_back(Segment::close());
          // Close returns to the start of the subpath, so an arc after it begins there.
          cur_x = start_x;
          cur_y = start_y;
          break;
      }
    }
    geo.paths.push_back(std::move(out));
  }
  return geo;
}

}  // namespace quarn::raster::geometry
