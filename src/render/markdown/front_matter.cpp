// The front-matter block: format, metadata and counts as one block of quoted values.

#include <fmt/format.h>

#include "render/markdown/writers.h"

namespace quarn::render::markdown {

using model::Paragraph;

namespace {

// The front-matter form of a value: quoted, backslashes and quotes escaped, control characters
// written as escapes so a value can never end the block or break its line.
void append_quoted(std::string& out, std::string_view value) {
  // Each byte is read as unsigned so that bytes of 0x80 and above are copied through unchanged
  // rather than compared as negative values.
  out += '"';
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // Control characters other than line feed and carriage return become a two-digit hex
        // escape, so a tab (0x09) is written as \x09.
        if (c < 0x20) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string_view format_name(model::DocumentFormat f) {
  switch (f) {
    case model::DocumentFormat::Docx: return "docx";
    case model::DocumentFormat::Xlsx: return "xlsx";
    case model::DocumentFormat::Pptx: return "pptx";
    case model::DocumentFormat::Doc: return "doc";
    case model::DocumentFormat::Xls: return "xls";
    case model::DocumentFormat::Ppt: return "ppt";
  }
  // Reached only for a value outside the listed formats, which is then labelled docx.
  return "docx";
}

}  // namespace

std::string render_frontmatter(const model::Document& d) {
  const auto& m = d.metadata;
  std::string out = "---\nformat: ";
  out += format_name(d.format);
  out += '\n';
  // Absent values write no line at all, while a present but empty value still writes the key with
  // an empty quoted value.
  auto line = [&out](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    out += key;
    out += ": ";
    append_quoted(out, *value);
    out += '\n';
  };
  line("title", m.title);
  line("author", m.author);
  line("subject", m.subject);
  line("created", m.created);
  line("modified", m.modified);
  if (m.page_count) {
    std::string_view label = "pages";
    // The count's label follows the first section's name: "Slide 1" gives slides, "Sheet1" gives
    // sheets, and any other name, no name or no sections gives pages.
    if (!d.sections.empty() && d.sections.front().name) {
      std::string_view name = *d.sections.front().name;
      if (name.starts_with("Slide")) {
        label = "slides";
      } else if (name.starts_with("Sheet")) {
        label = "sheets";
      }
    }
    out += fmt::format("{}: {}\n", label, *m.page_count);
  }
  if (m.word_count) out += fmt::format("words: {}\n", *m.word_count);
  if (!m.keywords.empty()) {
    out += "keywords:\n";
    for (const auto& k : m.keywords) {
      out += "  - ";
      append_quoted(out, k);
      out += '\n';
    }
  }
  line("application", m.application);
  // The closing line and a blank line end the block; the Markdown size counter adds this whole
  // string's length as it stands.
  out += "---\n\n";
  return out;
}

}  // namespace quarn::render::markdown
