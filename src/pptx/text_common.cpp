// Emphasis flags, numbers, text events and markup-compatibility alternatives for the text passes.
#include "pptx/text_common.h"

#include "decode/text.h"
#include "drawing/text_lists.h"

namespace quarn::pptx::detail {

// Only "b", "i", "u" and "strike" are read. A flag whose attribute is absent keeps its value in
// `style`, so callers reset the style first.
void read_emphasis(const decode::XmlEvent& rpr, model::TextStyle& style, bool all_four) {
  for (const decode::XmlAttribute& a : rpr.attributes()) {
    const std::string_view name = a.local_name();
    const std::string_view v = a.value;
    if (name == "b") {
      style.bold = v != "0" && v != "false";
    } else if (name == "i") {
      style.italic = v != "0" && v != "false";
    } else if (all_four && name == "u") {
      style.underline = v != "none";
    } else if (all_four && name == "strike") {
      style.strikethrough = v != "0" && v != "false" && v != "noStrike";
    }
  }
}

void append_text_event(std::string& out, const decode::XmlEvent& ev) {
  if (ev.kind == decode::XmlEventKind::Text)
    decode::append_normalized(out, ev.text);
  else if (ev.kind == decode::XmlEventKind::Ref)
    decode::append_general_ref(out, ev.name);
}

bool is_slide_number_field(const decode::XmlEvent& fld) {
  const auto type = fld.attr_local("type");
  return type && drawing::is_slide_number_field(*type);
}

// Records `produced` at each "AlternateContent" start on a stack, so nested alternatives are
// tracked separately. A Fallback is skipped only when `produced` has grown since its alternative
// opened, for example 5 against a recorded 3. A Fallback outside any open alternative is never
// skipped.
Result<bool> AlternateGate::skip(decode::XmlReader& reader, const decode::XmlEvent& ev, std::size_t produced) {
  if (ev.kind == decode::XmlEventKind::Start) {
    const std::string_view name = ev.local_name();
    if (name == "AlternateContent") {
      open_.push_back(produced);
    } else if (name == "Fallback" && !open_.empty() && produced > open_.back()) {
      auto skipped = reader.skip_element();
      if (!skipped) return make_error(std::move(skipped.error()));
      return true;
    }
  } else if (ev.kind == decode::XmlEventKind::End && ev.local_name() == "AlternateContent" && !open_.empty()) {
    open_.pop_back();
  }
  return false;
}

}  // namespace quarn::pptx::detail
