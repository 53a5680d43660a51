// Character properties of slide text: the resolved style of a run, the theme's major and minor fonts
// and the family list asked of the font book for one character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

#include "raster/colors.h"

namespace quarn::raster {

struct RunStyle {
  float size = 18;  // points
  bool bold = false;
  bool italic = false;
  std::optional<Rgba> color;  // absent: opaque black
  bool approximated = false;  // the colour stands in for a gradient or pattern fill
  std::optional<std::string> latin;  // may be a theme reference such as "+mn-lt"
  std::optional<std::string> ea;     // may be a theme reference such as "+mn-ea"

  // Overlays what a defRPr, rPr or endParaRPr element states.
  void apply(const pugi::xml_node& props, const Colors& colors);
};

struct FontSet {
  std::string latin;
  std::string ea;
  std::unordered_map<std::string, std::string> scripts;  // script tag to typeface
};

struct ThemeFonts {
  FontSet major, minor;

  static ThemeFonts read(const pugi::xml_node& theme_root);
  // The typeface a theme reference ("+mj-lt", "+mn-ea", ...) stands for with this character; a plain
  // name is itself. Nothing when an East Asian reference finds no typeface.
  std::optional<std::string_view> resolve(std::string_view name, char32_t ch) const;
  // The families for one character of a run: East Asian typeface first for East Asian characters,
  // then the latin one; empty names and a repeat of the previous name left out. At most two.
  // The views point into the style and the theme fonts.
  int families(const RunStyle& style, char32_t ch, std::string_view (&out)[2]) const;
};

// Characters set in the East Asian font slot.
bool is_east_asian(char32_t ch);

}  // namespace quarn::raster
