// Fragment writing: stand-alone XML texts rebuilt from the events of a streamed part.
#include "docx/fragment.h"

#include "decode/text.h"

namespace quarn::docx {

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
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

namespace {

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
      std::string buffer;
      append_escaped(out, decode::normalize_line_endings(event.text, buffer));
      break;
    }
    case XmlEventKind::Ref: append_escaped(out, decode::resolve_general_ref(event.name)); break;
    case XmlEventKind::CData:
    case XmlEventKind::Comment:
    case XmlEventKind::Decl:
    case XmlEventKind::PI:
    case XmlEventKind::DocType:
    case XmlEventKind::Eof: break;
  }
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// Decodes the code point starting at `i`; 0xFFFFFFFF with length 1 for a malformed sequence.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = b0 >= 0xF5 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (need == 0 || i + need > s.size()) return 0xFFFFFFFF;
  char32_t c = b0 & (0xFF >> (need + 1));
  for (std::size_t k = 1; k < need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFFFFFF;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates are malformed, so they never pass for a space.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[need] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0xFFFFFFFF;
  len = need;
  return c;
}

// Length of the code point that ends at `end` (exclusive), scanning back over continuation bytes.
std::size_t last_start(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  std::size_t back = 0;
  while (i > 0 && back < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  return i;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_unicode_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = last_start(text, end);
    std::size_t len = 0;
    const char32_t c = decode_at(text, start, len);
    if (start < begin || start + len != end || !is_unicode_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quarn::docx
