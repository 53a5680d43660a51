// Small pieces every DrawingML text pass of the presentation reader shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/numbers.h"
#include "decode/xml_reader.h"
#include "model/paragraph.h"
#include "model/structure_budget.h"

namespace quarn::pptx::detail {

// Run emphasis read from an "rPr" element. `b` and `i` are off for "0" and "false", `u` for "none",
// `strike` for "0", "false" and "noStrike"; any other value turns the flag on. Underline and strike
// are only read when `all_four` is set.
void read_emphasis(const decode::XmlEvent& rpr, model::TextStyle& style, bool all_four);

using decode::parse_unsigned;

// Appends a text or reference event to `out` as readers take text: line ends normalized, general
// references resolved. Other events add nothing.
void append_text_event(std::string& out, const decode::XmlEvent& ev);

// A text field ("a:fld") is read as a run: its run properties and its text. Whether `fld` is a
// slide-number field, whose text is the slide's number instead of the text stored in it.
bool is_slide_number_field(const decode::XmlEvent& fld);

// Appends `item` to `list`, which grows as it would by itself, its larger block spent from `budget`
// beside the old one first (see model::make_room). InvalidData, and `list` unchanged, when the
// budget cannot hold both.
template <typename List, typename Item>
Result<void> append_spent(List& list, Item&& item, model::StructureBudget& budget) {
  if (auto made = model::make_room(budget, list); !made) return made;
  list.push_back(std::forward<Item>(item));
  return {};
}

// A line break ends the run before it. The break is carried by the last run already collected; one
// before any run of its paragraph has nothing to end and is dropped.
inline void mark_line_break(std::vector<model::TextRun>& runs) {
  if (!runs.empty()) runs.back().line_break = true;
}

// Markup-compatibility alternatives hold the same content twice: a newer form and a fallback for
// readers that do not know it. The fallback is skipped when a choice already gave something, counted
// by the caller's `produced`, so content is read once whichever branch carries it.
class AlternateGate {
 public:
  // Call for every event before any other rule; true when the event was a fallback start that was
  // skipped with the reader (the caller moves on to the next event).
  Result<bool> skip(decode::XmlReader& reader, const decode::XmlEvent& ev, std::size_t produced);

 private:
  std::vector<std::size_t> open_;  // `produced` at each open alternative's start
};

}  // namespace quarn::pptx::detail
