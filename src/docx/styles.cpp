// The style map: resolution of base-style chains and the reader of the styles part.
#include "docx/styles.h"

namespace quarn::docx {

namespace {

template <typename T>
void take_if_missing(std::optional<T>& into, const std::optional<T>& from) {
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

std::optional<Style> StyleMap::get_resolved(std::string_view id) const {
  const Style* style = find(id);
  if (!style) return std::nullopt;
  Style resolved = *style;
  const std::optional<std::string>* next = &style->based_on;
  // The step bound also ends a cycle of base styles.
  for (int step = 0; step < kMaxAncestors && *next; ++step) {
    const Style* ancestor = find(**next);
    if (!ancestor) break;
    merge_missing(resolved.run_props, ancestor->run_props);
    if (!resolved.outline_level) resolved.outline_level = ancestor->outline_level;
    next = &ancestor->based_on;
  }
  return resolved;
}

}  // namespace quarn::docx
