// Footnote and endnote parts: each note as one plain text under its id.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quarn::docx {

// Note id ("w:id" as written) -> the note's text: the w:t texts of all its runs and paragraphs joined
// as they stand, trimmed at both ends, never empty.
using NoteMap = std::map<std::string, std::string, std::less<>>;

// Reads a notes part whose notes are the elements named `element` ("w:footnote" or "w:endnote").
// Separator and continuation-separator notes are skipped. Never fails: an XML error ends the read and
// the notes completed before it are returned.
NoteMap parse_notes_xml(std::string_view text, std::string_view element);

}  // namespace quarn::docx
