// Run styles, theme fonts and the family list of one character.
#include "raster/run_style.h"

#include <array>

#include "raster/painter.h"
#include "raster/xml.h"

namespace quarn::raster {

namespace {

bool in(char32_t ch, char32_t lo, char32_t hi) { return ch >= lo && ch <= hi; }

// Covers the Hangul Jamo, Hangul Compatibility Jamo and Hangul Syllables blocks; in resolve a
// match narrows the theme's script lookup to the "Hang" tag alone.
bool is_hangul(char32_t ch) { return in(ch, 0x1100, 0x11FF) || in(ch, 0x3130, 0x318F) || in(ch, 0xAC00, 0xD7AF); }

// Hiragana and Katakana blocks; in resolve a match narrows the script lookup to "Jpan" alone.
bool is_kana(char32_t ch) { return in(ch, 0x3040, 0x30FF); }

// Only "1" and "true" count as set; any other value, such as "0", "false" or "on", reads as false.
bool is_true(const pugi::xml_attribute& a) {
  const std::string_view v = a.value();
  return v == "1" || v == "true";
}

std::string typeface_of(const pugi::xml_node& font) {
  const pugi::xml_attribute t = attr_local(font, "typeface");
  return t ? std::string(t.value()) : std::string();
}

// An absent element gives a set with empty strings and no scripts, and a missing latin or ea child
// leaves that face empty. Each font child with both script and typeface is stored, and a repeated
// script replaces the earlier face.
FontSet read_set(const pugi::xml_node& element) {
  FontSet set;
  if (!element) return set;
  set.latin = typeface_of(child(element, kNsA, "latin"));
  set.ea = typeface_of(child(element, kNsA, "ea"));
  for (const pugi::xml_node c : element.children()) {
    if (!is(c, kNsA, "font")) continue;
    const pugi::xml_attribute script = attr_local(c, "script");
    const pugi::xml_attribute face = attr_local(c, "typeface");
    if (!script || !face) continue;
    set.scripts.insert_or_assign(script.value(), face.value());
  }
  return set;
}

}  // namespace

// A character in these ranges asks for the east Asian family before the Latin one in families.
bool is_east_asian(char32_t ch) {
  return in(ch, 0x1100, 0x11FF) || in(ch, 0x3000, 0x303F) || in(ch, 0x3040, 0x30FF) || in(ch, 0x3130, 0x318F) ||
         in(ch, 0x3400, 0x4DBF) || in(ch, 0x4E00, 0x9FFF) || in(ch, 0xAC00, 0xD7AF) || in(ch, 0xF900, 0xFAFF) ||
         in(ch, 0xFF00, 0xFFEF);
}

// Overlays only what props states, so a run keeps inherited values for everything else. Sizes come
// in hundredths of a point: sz="1800" gives 18.
void RunStyle::apply(const pugi::xml_node& props, const Colors& colors) {
  if (!props) return;
  if (const auto sz = num(props, "sz")) size = static_cast<float>(*sz / 100.0);
  if (const pugi::xml_attribute b = attr_local(props, "b")) bold = is_true(b);
  if (const pugi::xml_attribute i = attr_local(props, "i")) italic = is_true(i);
  // The first recognised fill child decides and ends the loop, even when its colour does not
  // resolve. Gradients are reduced to their first stop and patterns to their foreground, and both
  // are marked approximated.
  for (const pugi::xml_node c : props.children()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = local_name(c);
    if (name == "noFill") {
      color = Rgba{0, 0, 0, 0};
      approximated = false;
    } else if (name == "solidFill") {
      if (const auto col = color_child(c, colors, std::nullopt)) {
        color = *col;
        approximated = false;
      }
    } else if (name == "gradFill") {
      if (const auto g = gradient(c, colors, std::nullopt); g && !g->stops.empty()) {
        color = g->stops.front().color;
        approximated = true;
      }
    } else if (name == "pattFill") {
      if (const pugi::xml_node fg = child(c, kNsA, "fgClr")) {
        if (const auto col = color_child(fg, colors, std::nullopt)) {
          color = *col;
          approximated = true;
        }
      }
    } else {
      // Children that are not fills are skipped, so a later fill can still decide.
      continue;
    }
    break;
  }
  if (const pugi::xml_node l = child(props, kNsA, "latin")) {
    if (const pugi::xml_attribute t = attr_local(l, "typeface")) latin = t.value();
  }
  if (const pugi::xml_node e = child(props, kNsA, "ea")) {
    if (const pugi::xml_attribute t = attr_local(e, "typeface")) ea = t.value();
  }
}

ThemeFonts ThemeFonts::read(const pugi::xml_node& theme_root) {
  ThemeFonts fonts;
  if (!theme_root) return fonts;
  fonts.major = read_set(find_first(theme_root, kNsA, "majorFont"));
  fonts.minor = read_set(find_first(theme_root, kNsA, "minorFont"));
  return fonts;
}

// An empty name gives an empty view, not nothing, and names without a theme prefix come back
// unchanged. "+mn-ea" (six characters ending in "ea") takes the east Asian path; any other
// prefixed name, such as "+mn-lt", gives the set's Latin face, which may be empty.
std::optional<std::string_view> ThemeFonts::resolve(std::string_view name, char32_t ch) const {
  if (name.empty()) return std::string_view();
  const FontSet* set = nullptr;
  if (name.starts_with("+mj-")) {
    set = &major;
  } else if (name.starts_with("+mn-")) {
    set = &minor;
  } else {
    return name;
  }
  if (name.size() == 6 && name.ends_with("ea")) {
    if (!set->ea.empty()) return std::string_view(set->ea);
    if (set->scripts.empty()) return std::nullopt;
    // Hangul tries only "Hang" and kana only "Jpan", while other characters try all four tags in
    // this order. For an ideograph with only a "Hant" face, that face is returned after the three
    // misses.
    static constexpr std::array<std::string_view, 4> kAll = {"Hang", "Jpan", "Hans", "Hant"};
    std::span<const std::string_view> tags(kAll);
    if (is_hangul(ch)) {
      tags = tags.subspan(0, 1);
    } else if (is_kana(ch)) {
      tags = tags.subspan(1, 1);
    }
    for (const std::string_view tag : tags) {
      if (const auto it = set->scripts.find(std::string(tag)); it != set->scripts.end()) {
        return std::string_view(it->second);
      }
    }
    return std::nullopt;
  }
  return std::string_view(set->latin);
}

// Writes at most two families into out and returns how many were written. Missing or empty
// resolutions are dropped, and so is a name equal to the one just added. Without a run face, the
// minor theme fonts are used.
int ThemeFonts::families(const RunStyle& style, char32_t ch, std::string_view (&out)[2]) const {
  int n = 0;
  const auto add = [&](std::optional<std::string_view> v) {
    if (!v || v->empty()) return;
    if (n > 0 && out[n - 1] == *v) return;
    out[n++] = *v;
  };
  if (is_east_asian(ch)) add(resolve(style.ea ? std::string_view(*style.ea) : std::string_view("+mn-ea"), ch));
  add(resolve(style.latin ? std::string_view(*style.latin) : std::string_view("+mn-lt"), ch));
  return n;
}

}  // namespace quarn::raster
