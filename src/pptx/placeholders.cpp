// The text that layout and master placeholders hold, keyed by placeholder, for slide placeholders
// left empty.
#include <utility>

#include "pptx/parser.h"
#include "pptx/text_common.h"

namespace quarn::pptx::parser {

using detail::heading_for;

// Streams one layout or master part and maps each placeholder key to the paragraphs its shape
// holds. A shape with no "ph", or with no paragraph that has text, adds no entry. A later shape
// with the same key replaces the earlier one. A reader or gate error only ends the loop, and the
// entries gathered up to then are returned.
PlaceholderTexts parse_placeholder_texts_from_xml(std::string_view xml) {
  PlaceholderTexts out;
  decode::XmlReader reader(xml, decode::ReadSettings::Verbatim);
  detail::AlternateGate gate;
  std::size_t produced = 0;
  std::size_t depth = 0;
  bool in_shape = false, in_body = false, in_paragraph = false, in_run = false, in_text = false;
  std::optional<std::string> key;
  model::HeadingLevel heading = model::HeadingLevel::None;
  std::vector<model::Paragraph> paragraphs;
  std::vector<model::TextRun> runs;
  std::string text;
  for (;;) {
    auto ev = reader.next();
    if (!ev || ev->kind == decode::XmlEventKind::Eof) break;
    // `produced` counts the runs and paragraphs kept so far. This lets the gate skip a Fallback
    // once its Choice has already given text.
    auto skipped = gate.skip(reader, *ev, produced);
    if (!skipped) break;
    if (*skipped) continue;
    const std::string_view name = ev->local_name();
    if (ev->kind == decode::XmlEventKind::Start || ev->kind == decode::XmlEventKind::Empty) {
      const bool start = ev->kind == decode::XmlEventKind::Start;
      // Only start tags raise the depth, so an empty "tbl" tag never opens a table. Nested tables
      // each add one, and all of their content is ignored.
      if (start && name == "tbl") {
        ++depth;
        continue;
      }
      if (depth > 0) continue;
      // Clearing here drops any key or paragraphs left over from a shape that never closed.
      if (start && name == "sp") {
        key.reset();
        paragraphs.clear();
        in_shape = true;
        heading = model::HeadingLevel::None;
      } else if (name == "ph" && in_shape) {
        std::optional<std::string_view> type, idx;
        for (const decode::XmlAttribute& a : ev->attributes()) {
          if (a.local_name() == "type") {
            type = a.value;
            // The heading taken from the type applies to every paragraph of this shape. It is
            // stored when each paragraph closes.
            heading = heading_for(a.value);
          } else if (a.local_name() == "idx") {
            idx = a.value;
          }
        }
        key = placeholder_key(type, idx);
      } else if (start && name == "txBody" && in_shape) {
        in_body = true;
      } else if (start && name == "p" && in_body) {
        runs.clear();
        in_paragraph = true;
      } else if (start && name == "r" && in_paragraph) {
        text.clear();
        in_run = true;
      } else if (start && name == "t" && in_run) {
        in_text = true;
      } else if (name == "br" && in_paragraph && !in_run) {
        detail::mark_line_break(runs);
      }
    } else if (ev->kind == decode::XmlEventKind::End) {
      if (name == "tbl") {
        if (depth > 0) --depth;
        continue;
      }
      if (depth > 0) continue;
      if (name == "txBody") {
        in_body = false;
      } else if (name == "p") {
        // A paragraph with no kept run is dropped, so an empty prompt line adds nothing and does
        // not raise `produced`.
        if (!runs.empty()) {
          model::Paragraph p;
          p.runs = std::move(runs);
          p.heading = heading;
          paragraphs.push_back(std::move(p));
          runs.clear();
          ++produced;
        }
        in_paragraph = false;
      } else if (name == "r") {
        // A run's text gathers across every text and reference event between its "t" tags. A run
        // whose text ends up empty is not kept.
        if (!text.empty()) {
          model::TextRun run;
          run.text = std::move(text);
          runs.push_back(std::move(run));
          text.clear();
          ++produced;
        }
        in_run = false;
      } else if (name == "t") {
        in_text = false;
      } else if (name == "sp") {
        // The entry needs both a key and at least one paragraph. The key is moved out here and
        // reset just after.
        if (key && !paragraphs.empty()) out.insert_or_assign(std::move(*key), std::move(paragraphs));
        paragraphs.clear();
        key.reset();
        heading = model::HeadingLevel::None;
        in_shape = false;
      }
    } else if (in_text && depth == 0) {
      detail::append_text_event(text, *ev);
    }
  }
  return out;
}

}  // namespace quarn::pptx::parser
