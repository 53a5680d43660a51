// Builds PowerPoint 97-2003 record streams and whole presentations in memory for tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ole/cfb_builder.h"

namespace quarn::ppt::testing {

inline std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16)); }

inline std::string record(std::uint16_t ver, std::uint16_t instance, std::uint16_t type, const std::string& body) {
  return le16(static_cast<std::uint16_t>((instance << 4) | (ver & 0xF))) + le16(type) +
         le32(static_cast<std::uint32_t>(body.size())) + body;
}
inline std::string atom(std::uint16_t type, const std::string& body, std::uint16_t instance = 0) {
  return record(0, instance, type, body);
}
inline std::string container(std::uint16_t type, const std::vector<std::string>& kids, std::uint16_t instance = 0) {
  std::string body;
  for (const std::string& k : kids) body += k;
  return record(0xF, instance, type, body);
}

inline std::string chars(const std::u16string& text) {
  std::string body;
  for (char16_t c : text) body += le16(c);
  return atom(0x0FA0, body);
}
inline std::string bytes_atom(const std::string& text) { return atom(0x0FA8, text); }
inline std::string text_header(std::uint32_t type) { return atom(0x0F9F, le32(type)); }
inline std::string outline_ref(std::uint32_t index) { return atom(0x0F9E, le32(index)); }
inline std::string interactive(std::uint32_t link_id) { return atom(0x0FF3, le32(0) + le32(link_id) + std::string(8, '\0')); }
inline std::string text_interactive(std::uint32_t start, std::uint32_t end) {
  return atom(0x0FDF, le32(start) + le32(end));
}
// SlidePersistAtom: persistIdRef, flags, cTexts, slideId, reserved.
inline std::string slide_persist(std::uint32_t persist_id, std::uint32_t slide_id = 0) {
  return atom(0x03F3, le32(persist_id) + le32(0) + le32(0) + le32(slide_id) + le32(0));
}
// SlideAtom with notesIdRef at body byte 16.
inline std::string slide_atom(std::uint32_t notes_id) {
  return atom(0x03EF, std::string(16, '\0') + le32(notes_id) + std::string(4, '\0'));
}
inline std::string hyperlink(std::uint32_t id, const std::u16string& target) {
  std::string body;
  for (char16_t c : target) body += le16(c);
  return container(0x0FD7, {atom(0x0FD3, le32(id) + std::string(8, '\0')), atom(0x0FBA, body, 1)});
}
// A drawing that holds the given records, nested the way shapes nest them.
inline std::string drawing(const std::vector<std::string>& records) {
  return container(0x040C, {container(0xF002, {container(0xF003, {container(0xF004, {container(0xF00D, records)})})})});
}

// A shape of a drawing: its OfficeArtFSP, then `records` (client data, a client text box).
inline std::string shape(const std::vector<std::string>& records) {
  std::vector<std::string> kids{atom(0xF00A, std::string(8, '\0'))};
  kids.insert(kids.end(), records.begin(), records.end());
  return container(0xF004, kids);
}
inline std::string text_box(const std::vector<std::string>& records) { return container(0xF00D, records); }
// Client data holding a PlaceholderAtom of the given type.
inline std::string placeholder(std::uint8_t type) {
  return container(0xF011, {atom(0x0BC3, le32(0) + std::string(1, '\0') + std::string(1, static_cast<char>(type)) + le16(0))});
}
// A drawing of whole shapes.
inline std::string shapes_drawing(const std::vector<std::string>& shapes) {
  return container(0x040C, {container(0xF002, {container(0xF003, shapes)})});
}
// A tag container (ProgTags) with one binary tag: its name and the records of its data.
inline std::string binary_tag(const std::u16string& name, const std::vector<std::string>& data) {
  std::string tag_name, blob;
  for (char16_t c : name) tag_name += le16(c);
  for (const std::string& d : data) blob += d;
  return container(0x1388, {container(0x138A, {atom(0x0FBA, tag_name), atom(0x138B, blob)})});
}
// One StyleTextProp9 entry: autonumbering (scheme, start) when `numbered`, or an entry setting nothing.
inline std::string numbering_entry(bool numbered, std::uint16_t scheme = 3, std::uint16_t start = 1) {
  if (!numbered) return le32(0) + le32(0) + le32(0);
  return le32(0x03000000) + le16(1) + le16(scheme) + le16(start) + le32(0) + le32(0);
}
inline std::string style9(const std::vector<std::string>& entries) {
  std::string body;
  for (const std::string& e : entries) body += e;
  return atom(0x0FAC, body);
}
// One paragraph run of a StyleTextPropAtom: count, indent level, masks, then the fields they name.
inline std::string paragraph_run(std::uint32_t count, std::uint16_t level, std::uint32_t mask, const std::string& fields) {
  return le32(count) + le16(level) + le32(mask) + fields;
}
// One character run naming StyleTextProp9 entry `pp9rt` (0 writes no style word).
inline std::string character_run(std::uint32_t count, std::uint8_t pp9rt) {
  if (pp9rt == 0) return le32(count) + le32(0);
  return le32(count) + le32(0x3C00u & (std::uint32_t{pp9rt} << 10)) + le16(static_cast<std::uint16_t>(pp9rt << 10));
}

// The PowerPoint Document stream under construction: records appended at known offsets, then the
// persist directory and the user edit.
struct PptStream {
  std::string data;
  std::map<std::uint32_t, std::uint32_t> persist;

  std::uint32_t add(std::uint32_t persist_id, const std::string& rec) {
    const auto at = static_cast<std::uint32_t>(data.size());
    if (persist_id != 0) persist[persist_id] = at;
    data += rec;
    return at;
  }
  // Appends a directory of every persist id (one entry each) and a user edit; returns the edit's offset.
  std::uint32_t add_edit(std::uint32_t doc_persist_id, std::uint32_t last_edit = 0,
                         const std::map<std::uint32_t, std::uint32_t>* only = nullptr) {
    std::string dir;
    for (const auto& [id, off] : only ? *only : persist) dir += le32((1u << 20) | id) + le32(off);
    const std::uint32_t dir_at = add(0, atom(0x1772, dir));
    return add(0, atom(0x0FF5, le32(0) + le32(0) + le32(last_edit) + le32(dir_at) + le32(doc_persist_id) + le32(0) +
                                   le32(0)));
  }
};

inline std::string current_user(std::uint32_t edit_offset, std::uint32_t token = 0xE391C05F) {
  return atom(0x0FF6, le32(20) + le32(token) + le32(edit_offset) + std::string(8, '\0'));
}

inline std::string ppt_file(const std::string& stream, const std::string& user) {
  return ole::testing::build_cfb({{"Current User", user}, {"PowerPoint Document", stream}}).bytes;
}

// A slide: its outline texts (slide list) and the records of its drawing.
struct SlideSpec {
  std::vector<std::string> outline;
  std::vector<std::string> drawing;
  std::vector<std::string> notes_drawing;  // empty: no notes page
  std::vector<std::string> notes_shapes = {};  // whole shapes of the notes page, in place of notes_drawing
  std::vector<std::string> shapes = {};        // whole shapes of the slide, after the drawing's shape
};

// The DocumentAtom: sizes, zoom and persist references left 0, firstSlideNumber at body byte 32.
inline std::string document_atom(std::uint16_t first_slide_number = 1) {
  return atom(0x03E9, std::string(32, '\0') + le16(first_slide_number) + std::string(6, '\0'));
}
// A slide-number field at UTF-16 offset `position` of the text before it.
inline std::string slide_number_field(std::uint32_t position) { return atom(0x0FD8, le32(position)); }

// A presentation: document persist id 1, slides from 2, notes pages after them.
inline std::string presentation(const std::vector<SlideSpec>& slides, const std::vector<std::string>& ex_links = {},
                                const std::vector<std::string>& doc_records = {}, std::uint16_t first_slide_number = 1) {
  PptStream s;
  std::vector<std::string> slide_list, notes_list;
  const auto n = static_cast<std::uint32_t>(slides.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    slide_list.push_back(slide_persist(2 + i, 256 + i));
    for (const std::string& t : slides[i].outline) slide_list.push_back(t);
    if (!slides[i].notes_drawing.empty() || !slides[i].notes_shapes.empty()) notes_list.push_back(slide_persist(2 + n + i, 512 + i));
  }
  std::vector<std::string> doc_kids{document_atom(first_slide_number)};
  if (!ex_links.empty()) doc_kids.push_back(container(0x0409, ex_links));
  doc_kids.push_back(container(0x0FF0, slide_list, 0));
  if (!notes_list.empty()) doc_kids.push_back(container(0x0FF0, notes_list, 2));
  doc_kids.insert(doc_kids.end(), doc_records.begin(), doc_records.end());
  s.add(1, container(0x03E8, doc_kids));
  for (std::uint32_t i = 0; i < n; ++i) {
    const SlideSpec& slide = slides[i];
    const bool has_notes = !slide.notes_drawing.empty() || !slide.notes_shapes.empty();
    std::vector<std::string> slide_shapes = slide.shapes;
    if (!slide.drawing.empty()) slide_shapes.insert(slide_shapes.begin(), shape({text_box(slide.drawing)}));
    const std::string slide_drawing = slide.shapes.empty() ? drawing(slide.drawing) : shapes_drawing(slide_shapes);
    s.add(2 + i, container(0x03EE, {slide_atom(has_notes ? 512 + i : 0), slide_drawing}));
    const std::string notes_drawing =
        slide.notes_shapes.empty() ? drawing(slide.notes_drawing) : shapes_drawing(slide.notes_shapes);
    if (has_notes) s.add(2 + n + i, container(0x03F0, {atom(0x03F1, le32(256 + i)), notes_drawing}));
  }
  const std::uint32_t edit = s.add_edit(1);
  return ppt_file(s.data, current_user(edit));
}

}  // namespace quarn::ppt::testing
