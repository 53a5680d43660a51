// Footnote and endnote parts.
#include "docx/notes.h"

#include "decode/xml_reader.h"
#include "docx/paragraph.h"
#include "docx/table.h"
#include "text/chars.h"

namespace quarn::docx {
namespace {

// The white space at a note's two ends (after its number mark, before its end) is layout, not text.
void trim_note(std::vector<model::Paragraph>& paragraphs) {
  for (model::TextRun& r : paragraphs.front().runs) {
    const std::size_t lead = text::leading_whitespace(r.text);
    r.text.erase(0, lead);
    if (!r.text.empty() || r.note || r.line_break || r.page_break) break;
  }
  auto& runs = paragraphs.back().runs;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    std::string_view kept = text::trim(it->text);
    if (!kept.empty() || it->note || it->page_break) {
      it->text.erase(static_cast<std::size_t>(kept.data() + kept.size() - it->text.data()));
      break;
    }
    it->text.clear();
    it->line_break = false;
  }
}

}  // namespace

Result<NoteMap> parse_notes_xml(std::string_view text, std::string_view element, const StyleMap& styles,
                                NumberingMap& numbering, const container::Relationships& rels,
                                model::StructureBudget* budget) {
  NoteMap notes;
  // Notes refer to no notes of their own.
  const NoteMap none;
  std::vector<model::Paragraph> text_boxes;
  ParagraphContext ctx{styles, numbering, rels, none, none, &text_boxes};
  ctx.number_lists = false;
  ctx.budget = budget;
  decode::XmlReader reader(text, decode::ReadSettings::Verbatim);
  bool in_note = false;
  std::string open_id;
  std::vector<model::Paragraph> paragraphs;
  auto keep = [&](model::Paragraph p) -> Result<void> {
    if (!has_visible_text(p)) return {};
    p.heading = model::HeadingLevel::None;
    p.list_info.reset();
    if (auto spent = spend_growth(budget, paragraphs); !spent) return spent;
    paragraphs.push_back(std::move(p));
    return {};
  };
  for (;;) {
    auto ev = reader.next();
    // A fault ends the read; the notes completed before it stay. A part nested too deep is refused.
    if (!ev && decode::is_too_deep(ev.error())) return make_error(ev.error());
    if (!ev || ev->kind == decode::XmlEventKind::Eof) break;
    if (ev->kind == decode::XmlEventKind::Start && ev->name == element) {
      auto type = ev->attr("w:type");
      if (type && (*type == "separator" || *type == "continuationSeparator")) {
        if (auto skipped = reader.skip_element(); !skipped) {
          if (decode::is_too_deep(skipped.error())) return make_error(skipped.error());
          return notes;
        }
        continue;
      }
      if (auto id = ev->attr("w:id")) {
        in_note = true;
        paragraphs.clear();
        open_id.assign(*id);
      }
    } else if (ev->kind == decode::XmlEventKind::Start && in_note && ev->name == "w:p") {
      text_boxes.clear();
      auto read = read_paragraph(reader, *ev, ctx);
      if (!read && (exhausted(budget) || decode::is_too_deep(read.error()))) return make_error(read.error());
      if (!read || !read->complete) break;
      if (auto kept = keep(std::move(read->paragraph)); !kept) return make_error(kept.error());
      for (model::Paragraph& box : text_boxes)
        if (auto kept = keep(std::move(box)); !kept) return make_error(kept.error());
    } else if (ev->kind == decode::XmlEventKind::Start && in_note && ev->name == "w:tbl") {
      auto read = read_table(ctx, reader);
      if (!read && (exhausted(budget) || decode::is_too_deep(read.error()))) return make_error(read.error());
      if (!read || !read->complete) break;
      for (model::Row& row : read->table.rows)
        for (model::Cell& cell : row.cells)
          for (model::Paragraph& p : cell.content.paragraphs())
            if (auto kept = keep(std::move(p)); !kept) return make_error(kept.error());
    } else if (ev->kind == decode::XmlEventKind::End && in_note && ev->name == element) {
      if (!paragraphs.empty()) {
        trim_note(paragraphs);
        bool visible = false;
        for (const model::Paragraph& p : paragraphs) visible = visible || has_visible_text(p);
        if (visible) {
          // The note's node in the map, with its id.
          if (budget) {
            if (auto spent = budget->spend(sizeof(NoteMap::value_type) + 4 * sizeof(void*)); !spent)
              return make_error(spent.error());
          }
          const model::RevisionType revision = model::text_revision(paragraphs);
          notes.insert_or_assign(open_id, NoteText{std::move(paragraphs), revision});
        }
      }
      paragraphs.clear();
      in_note = false;
      open_id.clear();
    }
  }
  return notes;
}

}  // namespace quarn::docx
