// Speaker notes: every paragraph of a notes slide, with run emphasis and links.
#include <utility>

#include "pptx/parser.h"
#include "pptx/text_common.h"

namespace quarn::pptx {

Result<std::vector<model::Paragraph>> PptxParser::parse_notes_with_rels(std::string_view notes_xml,
                                                                        const Targets& targets) {
  model::StructureBudget structure(notes_xml.size());
  return parse_notes_with_rels(notes_xml, targets, structure);
}

Result<std::vector<model::Paragraph>> PptxParser::parse_notes_with_rels(std::string_view notes_xml,
                                                                        const Targets& targets,
                                                                        model::StructureBudget& structure) {
  std::vector<model::Paragraph> out;
  decode::XmlReader reader(notes_xml, decode::ReadSettings::Verbatim);
  detail::AlternateGate gate;
  std::size_t produced = 0;
  bool in_paragraph = false, in_run = false, in_rpr = false, in_text = false;
  std::vector<model::TextRun> runs;
  std::string text;
  model::TextStyle style;
  std::optional<std::string> hyperlink;
  auto read_link = [&](const decode::XmlEvent& ev) {
    if (targets.empty()) return;
    auto id = ev.attr_local("id");
    if (!id) return;
    if (auto it = targets.find(*id); it != targets.end()) hyperlink = it->second;
  };
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(std::move(ev.error()));
    if (ev->kind == decode::XmlEventKind::Eof) break;
    auto skipped = gate.skip(reader, *ev, produced);
    if (!skipped) return make_error(std::move(skipped.error()));
    if (*skipped) continue;
    const std::string_view name = ev->local_name();
    switch (ev->kind) {
      case decode::XmlEventKind::Start:
        if (name == "p") {
          runs.clear();
          in_paragraph = true;
        } else if (name == "r") {
          if (in_paragraph) {
            text.clear();
            style = model::TextStyle{};
            hyperlink.reset();
            in_run = true;
          }
        } else if (name == "rPr") {
          if (in_run) {
            detail::read_emphasis(*ev, style, true);
            in_rpr = true;
          }
        } else if (name == "hlinkClick") {
          if (in_rpr) read_link(*ev);
        } else if (name == "t") {
          if (in_run) in_text = true;
        } else if (name == "br") {
          if (in_paragraph && !in_run) detail::mark_line_break(runs);
        }
        break;
      case decode::XmlEventKind::Empty:
        if (name == "rPr") {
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
        } else if (name == "r") {
          if (!text.empty()) {
            model::TextRun run;
            run.text = std::move(text);
            run.style = style;
            if (hyperlink) {
              // The target is a text of the run's own.
              if (auto spent = structure.spend(model::heap_block_bytes(model::SharedText::node_bytes())); !spent)
                return make_error(std::move(spent.error()));
              run.hyperlink = *hyperlink;
            }
            if (auto added = detail::append_spent(runs, std::move(run), structure); !added)
              return make_error(std::move(added.error()));
            text.clear();
            ++produced;
          }
          hyperlink.reset();
          in_run = false;
        } else if (name == "rPr") {
          in_rpr = false;
        } else if (name == "p") {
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
        if (in_text) detail::append_text_event(text, *ev);
        break;
      default: break;
    }
  }
  return out;
}

}  // namespace quarn::pptx
