// The rules by which readers take text and attribute values out of the XML pull parser's events.
#pragma once

#include <string>
#include <string_view>

#include "decode/xml_reader.h"

namespace quarn::decode {

// The text one general reference stands for, given the name between "&" and ";": the five predefined
// entities; "#N" / "#xN" character references (one optional "+", at most 32 bits, a Unicode scalar value),
// where anything invalid gives the empty text; any other name, the empty one included, gives "&name;"
// unchanged (entities declared in a document type stay as written). A reference to U+0000 ("&#0;",
// which XML forbids and some writers still produce) gives the empty text: a NUL is never text, and
// one left in a document would make its text outputs fail.
std::string resolve_general_ref(std::string_view name);
// Appends what resolve_general_ref gives, without a temporary.
void append_general_ref(std::string& out, std::string_view name);

// XML line ends: CR LF becomes LF and any other CR becomes LF. Returns `text` itself when it holds no
// carriage return (the common case, no copy); otherwise the normalized copy is written to `buffer` and a
// view of it is returned.
std::string_view normalize_line_endings(std::string_view text, std::string& buffer);
// Owning form, for callers that keep the result.
std::string normalize_line_endings(std::string_view text);
// Appends `text` with XML line ends applied.
void append_normalized(std::string& out, std::string_view text);

// An attribute value normalized as XML 1.0 does for CDATA attributes: character references and the five
// predefined entities replaced, each literal tab, LF or CR (and each CR LF pair) made one space; characters
// that came from references are kept as they are, but for a NUL, which is dropped. When the value cannot
// be normalized (an unknown entity, an "&" without ";", an invalid character reference) the raw value is
// returned unchanged.
std::string attr_value(std::string_view raw);
inline std::string attr_value(const XmlAttribute& attribute) { return attr_value(attribute.value); }

}  // namespace quarn::decode
