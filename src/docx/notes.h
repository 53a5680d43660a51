// Footnote and endnote parts: each note's paragraphs under its id.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "model/paragraph.h"
#include "model/structure_budget.h"

namespace quarn::container {
struct Relationships;
}

namespace quarn::docx {

class StyleMap;
class NumberingMap;

// A note's paragraphs (never empty) and the tracked change its whole text is in
// (model::text_revision), which the references to it take.
struct NoteText {
  std::vector<model::Paragraph> paragraphs;
  model::RevisionType revision = model::RevisionType::None;
};

// Note id ("w:id" as written) -> the note.
using NoteMap = std::map<std::string, NoteText, std::less<>>;

// Reads a notes part whose notes are the elements named `element` ("w:footnote" or "w:endnote").
// Each note's paragraphs are read as body paragraphs are (runs with their formatting, links resolved
// through `rels`, the notes part's relationships, tabs and breaks), never numbered; the paragraphs of
// a table in a note follow in reading order. Paragraphs without visible text are dropped, and the white
// space at the note's two ends is trimmed; a note left without text is dropped. Separator and
// continuation-separator notes are skipped. An XML error ends the read and the notes completed before
// it are returned. The notes read are spent in `budget` when there is one; past its limit the read
// fails with InvalidData.
Result<NoteMap> parse_notes_xml(std::string_view text, std::string_view element, const StyleMap& styles,
                                NumberingMap& numbering, const container::Relationships& rels,
                                model::StructureBudget* budget = nullptr);

}  // namespace quarn::docx
