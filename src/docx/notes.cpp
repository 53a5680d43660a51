// Footnote and endnote parts.
#include "docx/notes.h"

#include "decode/text.h"
#include "decode/xml_reader.h"
#include "text/chars.h"

namespace quarn::docx {

NoteMap parse_notes_xml(std::string_view text, std::string_view element) {
  NoteMap notes;
  decode::XmlReader reader(text, decode::ReadSettings::Verbatim);
  bool in_note = false;
  bool in_text = false;
  std::string open_id;
  std::string buffer;
  // A paragraph of the open note has ended: the next text is set apart from it by one space.
  bool paragraph_ended = false;
  auto append_text_start = [&] {
    if (paragraph_ended && !buffer.empty() && !text::is_blank(std::string_view(buffer).substr(buffer.size() - 1))) buffer.push_back(' ');
    paragraph_ended = false;
  };
  for (;;) {
    auto ev = reader.next();
    // A fault ends the read; the notes completed before it stay.
    if (!ev || ev->kind == decode::XmlEventKind::Eof) break;
    switch (ev->kind) {
      case decode::XmlEventKind::Start:
        if (ev->name == element) {
          auto type = ev->attr("w:type");
          if (type && (*type == "separator" || *type == "continuationSeparator")) {
            if (!reader.skip_element()) return notes;
            break;
          }
          if (auto id = ev->attr("w:id")) {
            in_note = true;
            paragraph_ended = false;
            buffer.clear();
            open_id.assign(*id);
          }
        } else if (ev->name == "w:t") {
          if (in_note) in_text = true;
        }
        break;
      case decode::XmlEventKind::End:
        if (ev->name == "w:t") {
          in_text = false;
        } else if (ev->name == "w:p") {
          if (in_note) paragraph_ended = true;
        } else if (ev->name == element && in_note) {
          std::string_view trimmed = text::trim(buffer);
          if (!trimmed.empty()) notes.insert_or_assign(open_id, std::string(trimmed));
          in_note = false;
          open_id.clear();
        }
        break;
      case decode::XmlEventKind::Text:
        if (in_note && in_text && !ev->text.empty()) {
          append_text_start();
          decode::append_normalized(buffer, ev->text);
        }
        break;
      case decode::XmlEventKind::Ref:
        if (in_note && in_text) {
          append_text_start();
          decode::append_general_ref(buffer, ev->name);
        }
        break;
      default: break;
    }
  }
  return notes;
}

}  // namespace quarn::docx
