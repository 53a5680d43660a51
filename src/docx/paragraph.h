// The paragraph and run reader: one WordprocessingML "w:p" into one model paragraph.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/relationships.h"
#include "decode/xml_reader.h"
#include "docx/notes.h"
#include "docx/numbering.h"
#include "docx/styles.h"
#include "error/error.h"
#include "model/paragraph.h"
#include "model/structure_budget.h"

namespace quarn::docx {

// What a paragraph is read against. The numbering state changes: every paragraph that refers to a
// list advances its counters, so paragraphs must be read in reading order (body with its text boxes,
// then headers, then footers).
struct ParagraphContext {
  const StyleMap& styles;
  NumberingMap& numbering;
  // The relationships of the part being read (hyperlink targets).
  const container::Relationships& rels;
  const NoteMap& footnotes;
  const NoteMap& endnotes;
  // When set, the paragraphs of text boxes anchored in the paragraph (outside any "mc:Fallback") are
  // read too and appended here, each as it is met and so numbered before the anchoring paragraph;
  // those whose plain text is empty are dropped. When null, text-box content is only skipped.
  std::vector<model::Paragraph>* text_boxes = nullptr;
  // When set, runs are collected here and the paragraph receives them in one exact allocation.
  // A caller reading many paragraphs passes the same vector each time so its capacity is reused.
  std::vector<model::TextRun>* run_scratch = nullptr;
  // When set, fonts, colours, style names and link targets are taken from here, so that paragraphs
  // repeating them share one copy.
  model::TextPool* texts = nullptr;
  // False for the paragraphs of body table cells (and the text boxes anchored in them): their
  // numbering references are not resolved, so they get no list information and leave the list
  // counters alone.
  bool number_lists = true;
  // When set, the runs, pictures and text-box paragraphs read are spent here, as the paragraph holds
  // them (see held_bytes); past its limit the read fails with InvalidData.
  model::StructureBudget* budget = nullptr;
};

// Makes room for one more item in `items` when it is full, its larger block spent from `budget`
// first (see model::make_room); nothing without a budget, where the list grows by itself.
template <typename T, typename Allocator>
Result<void> make_room(model::StructureBudget* budget, std::vector<T, Allocator>& items) {
  if (!budget || items.size() < items.capacity()) [[likely]]
    return {};
  return model::grow_spent(*budget, items);
}

// Whether a failure came from the budget running out rather than from the input's XML.
inline bool exhausted(const model::StructureBudget* budget) { return budget && budget->passed(); }

// The result of reading a paragraph out of a token stream.
struct ParagraphRead {
  model::Paragraph paragraph;
  // False when the input ended before the paragraph's end tag.
  bool complete = true;
};

// Reads one paragraph from `reader`, which has just delivered `start`, the "w:p" start tag, up to
// and including its end tag. An empty-element "w:p" is an empty paragraph and reads nothing more.
// The reader should run with the verbatim settings, so that run text keeps its white space. The
// reader's own XML faults are returned unchanged (the caller names the part they occurred in).
Result<ParagraphRead> read_paragraph(decode::XmlReader& reader, const decode::XmlEvent& start, ParagraphContext& ctx);

// Reads a fragment that holds one "w:p" element (see fragment.h). An XML fault fails with XmlParseIn
// located at "paragraph".
Result<model::Paragraph> parse_paragraph(std::string_view fragment, ParagraphContext& ctx);

// Whether the paragraph's plain text, taken over every run whatever its revision, is not empty: a run
// with text, a note reference or a break.
bool has_text(const model::Paragraph& p);

// Whether that text is more than white space: a run with text that is not blank, a note reference or
// a page break.
bool has_visible_text(const model::Paragraph& p);

// First "w:val" of a tag: none without one, false for "0" and "false", true for anything else.
// Callers read none as true.
std::optional<bool> get_bool_attr(const decode::XmlEvent& tag);

// Raw value of the first "w:val" of a tag.
std::optional<std::string_view> get_attr(const decode::XmlEvent& tag);

// Every field set in `props` overwrites the same field of `style`.
void apply_run_props(const RunProps& props, model::TextStyle& style);

// The default style with the resolved run properties of paragraph style `style_id` applied; the
// default when the map holds no such style.
model::TextStyle paragraph_run_base(const StyleMap& styles, std::string_view style_id);

// A character style on a run: its resolved run properties overwrite `style`, and `code` is set when
// the id or one of its first ten base styles (as stored, eleven ids at most) is one of HTMLCode,
// HTMLSample, HTMLKeyboard, HTMLTypewriter, VerbatimChar. Nothing happens when the map holds no such id.
void apply_character_style(const StyleMap& styles, std::string_view style_id, model::TextStyle& style);

}  // namespace quarn::docx
