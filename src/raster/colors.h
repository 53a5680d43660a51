// Theme colours: DrawingML colour elements and their modifiers resolved through the theme's colour
// scheme and the colour maps of master, layout and slide.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

#include "container/relationships.h"

namespace quarn::raster {

// Nominally 0..1 per channel; modifiers may leave the range, consumers clamp.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

using SchemeMap = container::StringMap<Rgba>;

// The colour context of one rendering.
struct Colors {
  SchemeMap scheme_colors;                           // scheme entry name (dk1, accent1, ...) to colour
  container::StringMap<std::string> aliases;         // colour-map name (tx1, bg1, ...) to scheme name

  // The colour of a scheme or colour-map name: one alias step, then the scheme.
  std::optional<Rgba> scheme(std::string_view name) const;

  // Built from the theme's first clrScheme, the master's clrMap and the override mapping of the slide,
  // else of its layout (a slide without an override of its own keeps the master's mapping, which its
  // layout may override); each part may be absent.
  static Colors from_parts(const pugi::xml_node& theme_root, const pugi::xml_node& master_root,
                           const pugi::xml_node& layout_root, const pugi::xml_node& slide_root);
};

// An unsigned 32-bit hexadecimal colour value ("+" allowed, nothing else): bits 16-23 red, 8-15
// green, 0-7 blue.
std::optional<Rgba> read_hex_color(std::string_view text);

// A bare colour element (srgbClr, sysClr, schemeClr against `scheme` directly, prstClr).
std::optional<Rgba> base_color(const pugi::xml_node& element, const SchemeMap& scheme);

// The colour of one colour element with its modifiers applied; nothing when it yields no colour.
// "phClr" takes `placeholder` when given.
std::optional<Rgba> color_of(const pugi::xml_node& color_element, const Colors& colors,
                             const std::optional<Rgba>& placeholder);

// The colour held by `element` (a solid fill, a gradient stop, a style reference): the first child
// that yields a colour, with its modifiers applied. "phClr" takes `placeholder` when given.
std::optional<Rgba> color_child(const pugi::xml_node& element, const Colors& colors,
                                const std::optional<Rgba>& placeholder);

}  // namespace quarn::raster
