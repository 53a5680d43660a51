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
  auto spend = [&](std::size_t bytes) -> Result<void> { return budget ? budget->spend(bytes) : Result<void>(); };
  // Frees a list of paragraphs, giving back what it held.
  auto drop = [&](std::vector<model::Paragraph>& list) {
    if (budget) budget->give_back(model::held_bytes(list));
    std::vector<model::Paragraph>().swap(list);
  };
  // `p`'s own blocks are spent already, or are spent here when `unspent`.
  auto keep = [&](model::Paragraph p, bool unspent = false) -> Result<void> {
    if (!has_visible_text(p)) {
      if (budget && !unspent) budget->give_back(model::held_bytes(p));
      return {};
    }
    p.heading = model::HeadingLevel::None;
    p.list_info.reset();
    if (unspent) {
      if (auto spent = spend(model::held_bytes(p)); !spent) return spent;
    }
    if (auto spent = make_room(budget, paragraphs); !spent) return spent;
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
          break;
        }
        continue;
      }
      if (auto id = ev->attr("w:id")) {
        in_note = true;
        drop(paragraphs);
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
      // The table goes once its cells' paragraphs, held as the cells hold them, have moved out.
      if (budget) budget->give_back(model::held_bytes(read->table));
      for (model::Row& row : read->table.rows)
        for (model::Cell& cell : row.cells)
          for (model::Paragraph& p : cell.content.paragraphs())
            if (auto kept = keep(std::move(p), true); !kept) return make_error(kept.error());
    } else if (ev->kind == decode::XmlEventKind::End && in_note && ev->name == element) {
      if (!paragraphs.empty()) {
        trim_note(paragraphs);
        bool visible = false;
        for (const model::Paragraph& p : paragraphs) visible = visible || has_visible_text(p);
        if (visible) {
          auto [at, made] = notes.try_emplace(open_id);
          if (made) {
            // The note's node in the map: its links, id and list.
            if (auto spent = spend(model::heap_block_bytes(4 * sizeof(void*) + sizeof(NoteMap::value_type))); !spent)
              return make_error(spent.error());
          } else {
            drop(at->second.paragraphs);
          }
          at->second.revision = model::text_revision(paragraphs);
          at->second.paragraphs = std::move(paragraphs);
        }
      }
      drop(paragraphs);
      in_note = false;
      open_id.clear();
    }
  }
  drop(paragraphs);
  if (budget) budget->give_back(model::array_bytes<model::Paragraph>(text_boxes.capacity()));
  return notes;
}

}  // namespace quarn::docx
