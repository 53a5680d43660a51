// The style map: resolution of base-style chains and the reader of the styles part.
#include "docx/styles.h"

#include "decode/xml_reader.h"
#include "docx/numbers.h"

namespace quarn::docx {

namespace {

// Fills a missing value only, so the nearer style's setting, even false, is never overwritten.
template <typename T>
void take_if_missing(std::optional<T>& into, const std::optional<T>& from) {
  if (!into && from) into = from;
}
// Shared text counts as missing when its boolean test is false.
void take_if_missing(model::SharedText& into, const model::SharedText& from) {
  if (!into && from) into = from;
}

}  // namespace

void merge_missing(RunProps& into, const RunProps& from) {
  take_if_missing(into.font, from.font);
  take_if_missing(into.color, from.color);
  take_if_missing(into.highlight, from.highlight);
  take_if_missing(into.size, from.size);
  take_if_missing(into.bold, from.bold);
  take_if_missing(into.italic, from.italic);
  take_if_missing(into.underline, from.underline);
  take_if_missing(into.strikethrough, from.strikethrough);
}

const Style* StyleMap::find(std::string_view id) const {
  auto it = styles.find(id);
  return it == styles.end() ? nullptr : &it->second;
}

// For A based on B based on C, where A sets bold, B sets bold off and italic, and C sets size: the
// result keeps A's bold and takes B's italic and C's size. In a cycle A to B to A, merging A again
// fills nothing new, so the bound only limits the work.
std::optional<Style> StyleMap::get_resolved(std::string_view id) const {
  const Style* style = find(id);
  if (!style) return std::nullopt;
  Style resolved = *style;
  // Points into the map's stored styles, which stay put because the map is not changed while
  // resolving.
  const std::optional<std::string>* next = &style->based_on;
  // The step bound also ends a cycle of base styles.
  for (int step = 0; step < kMaxAncestors && *next; ++step) {
    const Style* ancestor = find(**next);
    // A base id with no stored style ends the chain, and the values merged so far stand.
    if (!ancestor) break;
    merge_missing(resolved.run_props, ancestor->run_props);
    if (!resolved.outline_level) resolved.outline_level = ancestor->outline_level;
    next = &ancestor->based_on;
  }
  return resolved;
}

// The on/off value of a property element: no "w:val" is on, "0" and "false" are off, anything else on.
bool on_off_value(const decode::XmlEvent& tag) {
  auto val = tag.attr("w:val");
  return !val || (*val != "0" && *val != "false");
}

namespace {

// One property element (a single empty tag) inside an open style.
void read_style_property(const decode::XmlEvent& ev, Style& style, bool in_run_props, bool in_para_props) {
  // w:name and w:basedOn are read wherever they appear in the style; w:outlineLvl counts only
  // inside w:pPr and the formatting elements only inside w:rPr.
  const std::string_view name = ev.name;
  RunProps& props = style.run_props;
  if (name == "w:name") {
    if (auto v = ev.attr("w:val")) style.name.assign(*v);
    return;
  }
  if (name == "w:basedOn") {
    if (auto v = ev.attr("w:val")) style.based_on = std::string(*v);
    return;
  }
  if (name == "w:outlineLvl") {
    if (!in_para_props) return;
    if (auto v = ev.attr("w:val")) style.outline_level = parse_u8(*v);
    return;
  }
  if (!in_run_props) return;
  if (name == "w:b") {
    props.bold = on_off_value(ev);
  } else if (name == "w:i") {
    props.italic = on_off_value(ev);
  } else if (name == "w:strike") {
    props.strikethrough = on_off_value(ev);
  } else if (name == "w:u") {
    // No "w:val" leaves underline unset; "none" is off and any other value is on.
    if (auto v = ev.attr("w:val")) props.underline = *v != "none";
  } else if (name == "w:sz") {
    if (auto v = ev.attr("w:val")) props.size = parse_u32(*v);
  } else if (name == "w:color") {
    // A color of "auto" leaves the field unset, so a base style's color can still be inherited.
    if (auto v = ev.attr("w:val"); v && *v != "auto") props.color = std::string(*v);
  } else if (name == "w:rFonts") {
    if (auto v = ev.attr("w:ascii")) props.font = std::string(*v);
  }
}

bool is_property_change(std::string_view name) { return name == "w:rPrChange" || name == "w:pPrChange"; }

}  // namespace

Result<StyleMap> parse_styles_xml(std::string_view text) {
  StyleMap map;
  decode::XmlReader reader(text, decode::ReadSettings::Trimmed);
  std::optional<Style> style;
  bool in_run_props = false;
  bool in_para_props = false;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(ev.error());
    if (ev->kind == decode::XmlEventKind::Eof) break;
    switch (ev->kind) {
      case decode::XmlEventKind::Start:
        if (ev->name == "w:style") {
          // A w:style that starts before the open one ends replaces it, dropping what was read.
          style.emplace();
          if (auto id = ev->attr("w:styleId")) style->id.assign(*id);
        } else if (style && is_property_change(ev->name)) {
          // The formatting before a tracked change: the current formatting counts.
          if (auto skipped = reader.skip_element(); !skipped) return make_error(skipped.error());
        } else if (style && ev->name == "w:rPr") {
          in_run_props = true;
        } else if (style && ev->name == "w:pPr") {
          in_para_props = true;
        }
        break;
      case decode::XmlEventKind::End:
        if (ev->name == "w:rPr") {
          in_run_props = false;
        } else if (ev->name == "w:pPr") {
          in_para_props = false;
        } else if (ev->name == "w:style") {
          if (style) {
            // The id is copied before the move because the order in which arguments are evaluated
            // is unspecified; a later style with the same id replaces an earlier one.
            std::string id = style->id;
            map.styles.insert_or_assign(std::move(id), std::move(*style));
            style.reset();
          }
          // Flags are cleared at the style's end so an unclosed w:rPr or w:pPr does not carry into
          // the next style.
          in_run_props = false;
          in_para_props = false;
        }
        break;
      case decode::XmlEventKind::Empty:
        // Outside a style, property tags are ignored.
        if (style) read_style_property(*ev, *style, in_run_props, in_para_props);
        break;
      default: break;
    }
  }
  return map;
}

}  // namespace quarn::docx
