// Rebuilding one element of a streamed part as a small stand-alone XML text (a fragment) that a
// paragraph or table reader parses on its own.
#pragma once

#include <string>
#include <string_view>

#include "decode/xml_reader.h"

namespace quarn::docx {

// "&" -> "&amp;" (first, so nothing is escaped twice), "<" -> "&lt;", ">" -> "&gt;",
// '"' -> "&quot;", "'" -> "&apos;".
std::string escape_xml(std::string_view text);
void append_escaped(std::string& out, std::string_view text);

// Appends "<", the tag's name as written, ` name="value"` per attribute (raw value, references kept;
// a '"' in a value delimited by apostrophes written as "&quot;"; malformed attributes skipped), ">".
void push_start_tag(std::string& out, const decode::XmlEvent& tag);

// Writes one event of a capture into `out`: start tags by push_start_tag, empty-element tags the same
// way closed by "/>", end tags as "</name>", text with XML line ends applied and escaped, references
// resolved and escaped (a CDATA section is text). Comments, processing instructions and declarations are
// dropped.
void write_fragment_event(std::string& out, const decode::XmlEvent& event);

}  // namespace quarn::docx
