// Fragment writing: stand-alone XML texts rebuilt from the events of a streamed part.
#include "docx/fragment.h"

#include "decode/text.h"

namespace quarn::docx {

// Copies each run of plain characters with one append and replaces the five special characters as
// they come: for "a<b" it appends "a", then "&lt;", then the tail "b" after the loop. Empty text
// appends nothing.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* rep = nullptr;
    switch (text[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      case '\'': rep = "&apos;"; break;
      default: continue;
    }
    out.append(text.substr(plain, i - plain));
    out.append(rep);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

std::string escape_xml(std::string_view text) {
  std::string out;
  // The output is at least as long as the input, so reserving that size saves the first growths.
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

namespace {

// Writes "<", the name and the attributes but no closing bracket, so start tags add ">" and
// empty-element tags add "/>". Only '"' is replaced in a value because the value is always written
// between double quotes.
void push_tag_body(std::string& out, const decode::XmlEvent& tag) {
  out.push_back('<');
  out.append(tag.name);
  for (const decode::XmlAttribute& attr : tag.attributes()) {
    out.push_back(' ');
    out.append(attr.name);
    out.append("=\"");
    std::size_t plain = 0;
    for (std::size_t i = 0; i < attr.value.size(); ++i) {
      if (attr.value[i] != '"') continue;
      out.append(attr.value.substr(plain, i - plain));
      out.append("&quot;");
      plain = i + 1;
    }
    out.append(attr.value.substr(plain));
    out.push_back('"');
  }
}

}  // namespace

void push_start_tag(std::string& out, const decode::XmlEvent& tag) {
  push_tag_body(out, tag);
  out.push_back('>');
}

void write_fragment_event(std::string& out, const decode::XmlEvent& event) {
  using decode::XmlEventKind;
  switch (event.kind) {
    case XmlEventKind::Start: push_start_tag(out, event); break;
    case XmlEventKind::Empty:
      push_tag_body(out, event);
      out.append("/>");
      break;
    case XmlEventKind::End:
      out.append("</");
      out.append(event.name);
      out.push_back('>');
      break;
    case XmlEventKind::Text: {
      // buffer gives normalize_line_endings storage that lives until its result has been appended.
      std::string buffer;
      append_escaped(out, decode::normalize_line_endings(event.text, buffer));
      break;
    }
    // Whatever the reference resolves to is escaped like other text.
    case XmlEventKind::Ref: append_escaped(out, decode::resolve_general_ref(event.name)); break;
    case XmlEventKind::Comment:
    case XmlEventKind::Decl:
    case XmlEventKind::PI:
    case XmlEventKind::DocType:
    case XmlEventKind::Eof: break;
  }
}

}  // namespace quarn::docx
