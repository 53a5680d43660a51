// Colour elements, colour maps and the colour modifiers (alpha, tint, shade and the HSL ones).
#include "raster/colors.h"

#include <algorithm>
#include <cmath>

#include "raster/xml.h"
#include "raster/units.h"

namespace quarn::raster {

namespace {

struct Hsl {
  float h, s, l;
};

// Lightness is the midpoint of the largest and smallest channel, and a grey has hue and saturation
// 0. Pure red (1,0,0) gives l 0.5, s 1, h 0; pure blue gives h 4/6.
Hsl to_hsl(const Rgba& c) {
  const float mx = std::max({c.r, c.g, c.b});
  const float mn = std::min({c.r, c.g, c.b});
  Hsl out{0, 0, (mx + mn) * 0.5f};
  if (mx == mn) return out;
  const float d = mx - mn;
  out.s = out.l > 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
  if (mx == c.r) {
    // Adding 6 when green is below blue keeps the hue nonnegative: (1, 0, 0.5) gives (-0.5 + 6) /
    // 6, about 0.917.
    out.h = ((c.g - c.b) / d + (c.g < c.b ? 6.0f : 0.0f)) / 6.0f;
  } else if (mx == c.g) {
    out.h = ((c.b - c.r) / d + 2.0f) / 6.0f;
  } else {
    out.h = ((c.r - c.g) / d + 4.0f) / 6.0f;
  }
  return out;
}

// Wraps t into [0, 1) first, because from_hsl passes the hue plus or minus a third; it then
// follows the piecewise ramp between p and q.
float hue_channel(float p, float q, float t) {
  t = std::fmod(t, 1.0f);
  if (t < 0) t += 1.0f;
  if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
  return p;
}

void from_hsl(Rgba& c, Hsl hsl) {
  // Only saturation and lightness are clamped; the hue wraps in hue_channel. For l 0.5, s 1, h 0
  // this gives q 1 and p 0, and the three channels give red (1, 0, 0).
  hsl.s = std::clamp(hsl.s, 0.0f, 1.0f);
  hsl.l = std::clamp(hsl.l, 0.0f, 1.0f);
  if (hsl.s == 0) {
    c.r = c.g = c.b = hsl.l;
    return;
  }
  const float q = hsl.l < 0.5f ? hsl.l * (1.0f + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
  const float p = 2.0f * hsl.l - q;
  c.r = hue_channel(p, q, hsl.h + 1.0f / 3.0f);
  c.g = hue_channel(p, q, hsl.h);
  c.b = hue_channel(p, q, hsl.h - 1.0f / 3.0f);
}

std::optional<Rgba> preset_color(std::string_view name) {
  struct Named {
    std::string_view name;
    std::string_view hex;
  };
  // Names match exactly and case-sensitively; any other name yields no colour.
  static constexpr Named kNames[] = {{"black", "000000"}, {"white", "FFFFFF"}, {"red", "FF0000"},
                                     {"green", "008000"}, {"blue", "0000FF"},  {"yellow", "FFFF00"},
                                     {"gray", "808080"}};
  for (const auto& n : kNames) {
    if (n.name == name) return read_hex_color(n.hex);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Rgba> Colors::scheme(std::string_view name) const {
  std::string_view key = name;
  // One alias step only: a name absent from the aliases is looked up as a scheme name itself, and
  // an alias naming another alias is not followed.
  if (const auto it = aliases.find(name); it != aliases.end()) key = it->second;
  const auto it = scheme_colors.find(key);
  if (it == scheme_colors.end()) return std::nullopt;
  return it->second;
}

Colors Colors::from_parts(const pugi::xml_node& theme_root, const pugi::xml_node& master_root,
                          const pugi::xml_node& layout_root, const pugi::xml_node& slide_root) {
  Colors out;
  // An empty scheme, so a schemeClr inside the theme's own scheme yields nothing.
  const SchemeMap empty;
  if (theme_root) {
    if (const pugi::xml_node scheme = find_first(theme_root, kNsA, "clrScheme")) {
      for (const pugi::xml_node entry : scheme.children()) {
        if (entry.type() != pugi::node_element) continue;
        const pugi::xml_node first = entry.find_child([](const pugi::xml_node& n) {
          return n.type() == pugi::node_element;
        });
        if (!first) continue;
        // Each element entry is keyed by its local name and coloured by its first element child; a
        // repeated name keeps the last value.
        if (const auto c = base_color(first, empty)) out.scheme_colors.insert_or_assign(std::string(local_name(entry)), *c);
      }
    }
  }
  const auto copy_attributes = [&](const pugi::xml_node& map) {
    for (const pugi::xml_attribute a : map.attributes()) {
      // Every attribute is copied, and a later map overwrites the names it shares with the
      // master's map.
      out.aliases.insert_or_assign(std::string(local_name(a)), std::string(a.value()));
    }
  };
  if (master_root) {
    if (const pugi::xml_node map = child(master_root, kNsP, "clrMap")) copy_attributes(map);
  }
  // A slide that says masterClrMapping (or nothing) shows its layout's mapping: a dark layout keeps
  // its light text on the slides made from it.
  const auto override_of = [](const pugi::xml_node& root) {
    return child(child(root, kNsP, "clrMapOvr"), kNsA, "overrideClrMapping");
  };
  // The slide's override wins whole; the layout's override is consulted only when the slide has
  // none, so the two never combine.
  pugi::xml_node ovr = override_of(slide_root);
  if (!ovr) ovr = override_of(layout_root);
  if (ovr) copy_attributes(ovr);
  return out;
}

std::optional<Rgba> read_hex_color(std::string_view text) {
  // At most eight hex digits fit, checked per digit so long text fails early; the top byte is
  // dropped and alpha is 1. "FF8000" gives r 1, g 128/255, b 0; "F" gives blue 15/255.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char ch : text) {
    int d;
    if (ch >= '0' && ch <= '9') {
      d = ch - '0';
    } else if (ch >= 'a' && ch <= 'f') {
      d = ch - 'a' + 10;
    } else if (ch >= 'A' && ch <= 'F') {
      d = ch - 'A' + 10;
    } else {
      return std::nullopt;
    }
    v = v * 16 + static_cast<std::uint64_t>(d);
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return Rgba{static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
              static_cast<float>(v & 0xFF) / 255.0f, 1.0f};
}

std::optional<Rgba> base_color(const pugi::xml_node& element, const SchemeMap& scheme) {
  if (element.type() != pugi::node_element) return std::nullopt;
  const std::string_view name = local_name(element);
  if (name == "srgbClr") {
    const pugi::xml_attribute v = attr_local(element, "val");
    return v ? read_hex_color(v.value()) : std::nullopt;
  }
  if (name == "sysClr") {
    const pugi::xml_attribute v = attr_local(element, "lastClr");
    return v ? read_hex_color(v.value()) : std::nullopt;
  }
  // Looks the name up in `scheme` directly, with no alias step; color_of handles aliases.
  if (name == "schemeClr") {
    const pugi::xml_attribute v = attr_local(element, "val");
    if (!v) return std::nullopt;
    const auto it = scheme.find(std::string_view(v.value()));
    if (it == scheme.end()) return std::nullopt;
    return it->second;
  }
  if (name == "prstClr") {
    const pugi::xml_attribute v = attr_local(element, "val");
    return v ? preset_color(v.value()) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<Rgba> color_of(const pugi::xml_node& c, const Colors& colors, const std::optional<Rgba>& placeholder) {
  if (c.type() != pugi::node_element) return std::nullopt;
  std::optional<Rgba> found;
  if (local_name(c) == "schemeClr") {
    const pugi::xml_attribute v = attr_local(c, "val");
    if (!v) return std::nullopt;
    // Here the name goes through the colour map; "phClr" without a placeholder gives no colour.
    found = std::string_view(v.value()) == "phClr" ? placeholder : colors.scheme(v.value());
  } else {
    found = base_color(c, colors.scheme_colors);
  }
  if (!found) return std::nullopt;

  Rgba col = *found;
  // Modifiers apply in document order, each to the previous result, with w = val / kWholePercent.
  // A missing val reads as 0, so alpha becomes 0, tint gives white and shade gives black.
  for (const pugi::xml_node m : c.children()) {
    if (m.type() != pugi::node_element) continue;
    const std::string_view name = local_name(m);
    const float w = static_cast<float>(num(m, "val").value_or(0.0)) / kWholePercent;
    if (name == "alpha") {
      col.a = w;
    } else if (name == "tint") {
      col.r = col.r + (1 - col.r) * (1 - w);
      col.g = col.g + (1 - col.g) * (1 - w);
      col.b = col.b + (1 - col.b) * (1 - w);
    } else if (name == "shade") {
      col.r *= w;
      col.g *= w;
      col.b *= w;
    } else if (name == "lumMod" || name == "lumOff" || name == "satMod") {
      // A round trip through HSL. from_hsl clamps the changed value, so lumOff 0.6 on lightness
      // 0.5 gives white. Other modifier names are ignored.
      Hsl hsl = to_hsl(col);
      if (name == "lumMod") {
        hsl.l *= w;
      } else if (name == "lumOff") {
        hsl.l += w;
      } else {
        hsl.s *= w;
      }
      from_hsl(col, hsl);
    }
  }
  return col;
}

std::optional<Rgba> color_child(const pugi::xml_node& element, const Colors& colors,
                                const std::optional<Rgba>& placeholder) {
  // Children that yield no colour are skipped.
  for (const pugi::xml_node c : element.children()) {
    if (auto col = color_of(c, colors, placeholder)) return col;
  }
  return std::nullopt;
}

}  // namespace quarn::raster
