// Preset shape geometry: DrawingML preset shape names, adjust values and a box size turned into
// outline paths and a text rectangle, from the published preset shape definitions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarn::raster::geometry {

// One (name, formula) pair of a shape's adjust or guide list.
struct Guide {
  std::string_view name;
  std::string_view formula;
};

// Path commands of the definitions; arguments are guide names or numbers.
enum class CommandKind : std::uint8_t {
  M,  // moveTo x y
  L,  // lnTo x y
  A,  // arcTo wR hR stAng swAng
  Q,  // quadBezTo x1 y1 x y
  C,  // cubicBezTo x1 y1 x2 y2 x y
  Z,  // close
};

struct Command {
  CommandKind kind;
  std::array<std::string_view, 6> args;
};

// How a path is filled: 0 norm, 1 none, 2 lighten, 3 lightenLess, 4 darken, 5 darkenLess.
enum class FillMode : std::uint8_t { Norm = 0, None = 1, Lighten = 2, LightenLess = 3, Darken = 4, DarkenLess = 5 };

struct PresetPath {
  bool has_size;  // the path has its own coordinate space of width x height
  std::int64_t width;
  std::int64_t height;
  bool stroke;
  std::uint8_t fill;  // a FillMode value
  std::span<const Command> commands;
};

struct PresetShape {
  std::string_view name;
  std::span<const Guide> adjusts;  // every formula is "val N"
  std::span<const Guide> guides;
  std::span<const PresetPath> paths;
  bool has_text_rect;
  std::array<std::string_view, 4> text_rect;  // left, top, right, bottom
};

// Every preset shape, sorted by name in byte order.
std::span<const PresetShape> preset_shapes();

// The shape of exactly this name (case-sensitive, no trimming), or null. Allocates nothing.
const PresetShape* preset(std::string_view name);

// The guide values of one evaluation. A later definition of a name replaces the earlier one. Names
// are views into the static table (or the caller's overrides), so they must outlive the Env.
class Env {
 public:
  void set(std::string_view name, double value) { values_.insert_or_assign(name, value); }
  // A number when the text reads as one, else the guide of that name, else 0.
  double arg(std::string_view text) const;
  // The value of a guide formula: operator then up to three arguments; an unknown operator, an
  // empty text or a division by zero gives 0.
  double formula(std::string_view text) const;

 private:
  std::unordered_map<std::string_view, double> values_;
};

// A decimal floating-point number: optional sign, digits with optional fraction and exponent, or
// inf, infinity, nan in any letter case; nothing else, no white space.
std::optional<double> parse_number(std::string_view text);

// The value of an adjust value's formula (an avLst guide), which may only be "val" and one number
// between any white space; nothing for any other formula.
std::optional<double> adjust_value(std::string_view formula);

struct Segment {
  enum class Kind : std::uint8_t { MoveTo, LineTo, CubicTo, QuadTo, Close };
  Kind kind;
  // Control points (x1, y1), (x2, y2) as the kind needs; (x, y) is the end point of every kind but Close.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;

  static Segment move_to(double x, double y) { return {Kind::MoveTo, 0, 0, 0, 0, x, y}; }
  static Segment line_to(double x, double y) { return {Kind::LineTo, 0, 0, 0, 0, x, y}; }
  static Segment quad_to(double x1, double y1, double x, double y) { return {Kind::QuadTo, x1, y1, 0, 0, x, y}; }
  static Segment cubic_to(double x1, double y1, double x2, double y2, double x, double y) {
    return {Kind::CubicTo, x1, y1, x2, y2, x, y};
  }
  static Segment close() { return {Kind::Close}; }
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct GeometryPath {
  std::vector<Segment> segments;
  bool stroke = true;
  FillMode fill = FillMode::Norm;
};

struct Geometry {
  std::vector<GeometryPath> paths;
  double left = 0, top = 0, right = 0, bottom = 0;  // text rectangle, shape coordinates
};

// Evaluates `shape` for a box of w x h EMU. `overrides` replace adjust values by exact name (the
// first pair of a name wins); names the shape does not declare are ignored.
Geometry evaluate(const PresetShape& shape, std::span<const std::pair<std::string_view, double>> overrides,
                  double w, double h);

}  // namespace quarn::raster::geometry
