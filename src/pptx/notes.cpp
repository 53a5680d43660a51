// Speaker notes: every paragraph of a notes slide, with run emphasis, links and fields.
#include <utility>

#include "pptx/parser.h"
#include "pptx/text_common.h"

namespace quarn::pptx {

namespace {

// The placeholders that print the notes page's own number, date, header and footer. Their fields
// are the page's, not the notes': each notes page would otherwise end its notes with its number.
bool is_page_furniture(const decode::XmlEvent& ph) {
  // A placeholder without a "type" attribute is not page furniture, so its fields are kept like
  // any other.
  const auto type = ph.attr_local("type");
  // Only these four types count; for example, a body placeholder keeps its slide-number fields.
  return type && (*type == "sldNum" || *type == "dt" || *type == "hdr" || *type == "ftr");
}

}  // namespace

Result<std::vector<model::Paragraph>> PptxParser::parse_notes_with_rels(std::string_view notes_xml,
                                                                        const Targets& targets,
                                                                        std::string_view slide_number) {
  // The budget is sized by the notes' own text length, so a caller without a parse-wide budget
  // still gets a limit.
  model::StructureBudget structure(notes_xml.size());
  return parse_notes_with_rels(notes_xml, targets, slide_number, structure);
}

Result<std::vector<model::Paragraph>> PptxParser::parse_notes_with_rels(std::string_view notes_xml,
                                                                        const Targets& targets,
                                                                        std::string_view slide_number,
                                                                        model::StructureBudget& structure) {
  std::vector<model::Paragraph> out;
  decode::XmlReader reader(notes_xml, decode::ReadSettings::Verbatim);
  detail::AlternateGate gate;
  // Counts the runs and paragraphs emitted so far; the gate is given it on every event.
  std::size_t produced = 0;
  bool in_paragraph = false, in_run = false, in_rpr = false, in_text = false;
  bool in_furniture = false;  // inside a shape of page furniture
  bool slide_number_field = false;
  std::vector<model::TextRun> runs;
  std::string text;
  model::TextStyle style;
  std::optional<std::string> hyperlink;
  // Sets the link only when `targets` has the element's relationship id; an unknown or missing id
  // leaves the run without a link.
  auto read_link = [&](const decode::XmlEvent& ev) {
    if (targets.empty()) return;
    auto id = ev.attr_local("id");
    if (!id) return;
    if (auto it = targets.find(*id); it != targets.end()) hyperlink = it->second;
  };
  // Resets text, emphasis and link so that no run takes over the previous run's style. Only a
  // field that is_slide_number_field accepts is replaced by the slide number.
  auto begin_run = [&](const decode::XmlEvent& ev, bool field) {
    text.clear();
    style = model::TextStyle{};
    hyperlink.reset();
    in_run = true;
    slide_number_field = field && detail::is_slide_number_field(ev);
  };
  // An empty run is dropped without spending any budget. For example, a slide-number field storing
  // "3" with `slide_number` "7" becomes the run "7"; with an empty `slide_number` it keeps "3".
  auto end_run = [&]() -> Result<void> {
    if (slide_number_field && !slide_number.empty()) text.assign(slide_number);
    if (!text.empty()) {
      model::TextRun run;
      run.text = std::move(text);
      run.style = style;
      if (hyperlink) {
        // The target is a text of the run's own.
        if (auto spent = structure.spend(model::heap_block_bytes(model::SharedText::node_bytes())); !spent)
          return spent;
        run.hyperlink = *hyperlink;
      }
      if (auto added = detail::append_spent(runs, std::move(run), structure); !added) return added;
      // The string was moved from, so it is cleared to leave a known empty state for the next run.
      text.clear();
      ++produced;
    }
    // These are reset even for a dropped run, so a link or a field flag never reaches the next
    // run.
    hyperlink.reset();
    in_run = false;
    slide_number_field = false;
    return {};
  };
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(std::move(ev.error()));
    if (ev->kind == decode::XmlEventKind::Eof) break;
    // A failure from the gate ends the parse; an event it reports as skipped never reaches the
    // switch below.
    auto skipped = gate.skip(reader, *ev, produced);
    if (!skipped) return make_error(std::move(skipped.error()));
    if (*skipped) continue;
    const std::string_view name = ev->local_name();
    switch (ev->kind) {
      case decode::XmlEventKind::Start:
        if (name == "p") {
          // Any runs left over from a paragraph that was never closed are dropped here.
          runs.clear();
          in_paragraph = true;
        } else if (name == "sp") {
          // Each shape starts as ordinary text, so a furniture placeholder affects only its own
          // shape.
          in_furniture = false;
        } else if (name == "ph") {
          in_furniture = is_page_furniture(*ev);
        } else if (name == "r") {
          // Plain runs of furniture shapes are kept; only their fields are left out.
          if (in_paragraph) begin_run(*ev, false);
        } else if (name == "fld") {
          // A furniture field begins no run. Its text is never gathered, and its closing tag only
          // closes an empty run.
          if (in_paragraph && !in_furniture) begin_run(*ev, true);
        } else if (name == "rPr") {
          if (in_run) {
            detail::read_emphasis(*ev, style, true);
            // While set, a start-tag hlinkClick is read as this run's link.
            in_rpr = true;
          }
        } else if (name == "hlinkClick") {
          if (in_rpr) read_link(*ev);
        } else if (name == "t") {
          if (in_run) in_text = true;
        } else if (name == "br") {
          // A break counts only between runs; one inside a run is not recorded.
          if (in_paragraph && !in_run) detail::mark_line_break(runs);
        }
        break;
      case decode::XmlEventKind::Empty:
        if (name == "ph") {
          in_furniture = is_page_furniture(*ev);
        } else if (name == "fld") {
          // A field written as one empty tag still shows a slide number.
          if (in_paragraph && !in_furniture) {
            begin_run(*ev, true);
            // Opened and closed at once, this produces a run only when it is a slide-number field
            // and `slide_number` is non-empty.
            if (auto ended = end_run(); !ended) return make_error(std::move(ended.error()));
          }
        } else if (name == "rPr") {
          if (in_run) detail::read_emphasis(*ev, style, true);
        } else if (name == "hlinkClick") {
          if (in_run) read_link(*ev);
        } else if (name == "br") {
          if (in_paragraph && !in_run) detail::mark_line_break(runs);
        }
        break;
      case decode::XmlEventKind::End:
        if (name == "t") {
          in_text = false;
        } else if (name == "r" || name == "fld") {
          if (auto ended = end_run(); !ended) return make_error(std::move(ended.error()));
        } else if (name == "sp") {
          in_furniture = false;
        } else if (name == "rPr") {
          in_rpr = false;
        } else if (name == "p") {
          // A paragraph with no runs is left out of the result, so blank notes lines give nothing.
          if (!runs.empty()) {
            model::Paragraph p;
            p.runs = std::move(runs);
            if (auto added = detail::append_spent(out, std::move(p), structure); !added)
              return make_error(std::move(added.error()));
            runs.clear();
            ++produced;
          }
          in_paragraph = false;
        }
        break;
      case decode::XmlEventKind::Text:
      case decode::XmlEventKind::Ref:
        // Both text and reference events are gathered, only inside a "t" of an open run.
        if (in_text) detail::append_text_event(text, *ev);
        break;
      default: break;
    }
  }
  return out;
}

}  // namespace quarn::pptx
