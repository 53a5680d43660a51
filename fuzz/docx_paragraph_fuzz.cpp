// Fuzz target: the paragraph reader through its fragment entry point, against fixed styles, lists,
// relationships and notes, with text boxes collected.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "docx/paragraph.h"

using namespace quarn;
using namespace quarn::docx;

namespace {

// Fixed styles: a heading with an outline level and bold, Inherits based on Heading1, a run style
// with size, colour and underline, a code font, and Loop1 and Loop2 naming each other as base, so
// resolution meets a cycle.
constexpr std::string_view kStyles = R"(<w:styles>
  <w:style w:styleId="Heading1"><w:name w:val="heading 1"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>
  <w:style w:styleId="Title"><w:name w:val="Title"/></w:style>
  <w:style w:styleId="Inherits"><w:basedOn w:val="Heading1"/></w:style>
  <w:style w:styleId="Big"><w:rPr><w:sz w:val="28"/><w:color w:val="FF0000"/><w:u w:val="single"/><w:b/></w:rPr></w:style>
  <w:style w:styleId="HTMLCode"><w:rPr><w:rFonts w:ascii="Courier"/></w:rPr></w:style>
  <w:style w:styleId="Loop1"><w:basedOn w:val="Loop2"/></w:style>
  <w:style w:styleId="Loop2"><w:basedOn w:val="Loop1"/></w:style>
</w:styles>)";

// Two lists: numId 1 is decimal at level 0 and lower roman starting at 3 at level 1; numId 2 is a
// bullet.
constexpr std::string_view kNumbering = R"(<w:numbering>
  <w:abstractNum w:abstractNumId="0">
    <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl>
    <w:lvl w:ilvl="1"><w:start w:val="3"/><w:numFmt w:val="lowerRoman"/></w:lvl>
  </w:abstractNum>
  <w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
  <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
  <w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>
</w:numbering>)";

// Bundles everything a ParagraphContext refers to; the dereferences of parse_styles_xml and
// parse_numbering_xml rely on the fixed texts above parsing.
struct Fixed {
  StyleMap styles = *parse_styles_xml(kStyles);
  NumberingMap numbering = *parse_numbering_xml(kNumbering);
  container::Relationships rels;
  // Footnote id "1" and endnote id "3" each hold one paragraph, so note references in the input
  // can match either map or neither.
  NoteMap footnotes{{"1", {{quarn::model::Paragraph::with_text("A note")}}}};
  NoteMap endnotes{{"3", {{quarn::model::Paragraph::with_text("An endnote")}}}};

  // rId1 is a hyperlink to an outside address and rId2 an image part, so relationship ids in the
  // input can hit either type or none.
  Fixed() {
    rels.add({"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
              "https://example.com/a", true});
    rels.add({"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
              "media/image1.png", false});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once per process and then only read, so parsing the fixed XML is not repeated for each
  // input.
  static const Fixed fixed;
  // ctx holds this copy, while styles, relationships and notes come straight from the shared
  // instance.
  NumberingMap numbering = fixed.numbering;  // counters start afresh for every input
  // Text boxes found in the fragment are gathered here through ctx and dropped after each input.
  std::vector<model::Paragraph> text_boxes;
  ParagraphContext ctx{fixed.styles, numbering, fixed.rels, fixed.footnotes, fixed.endnotes, &text_boxes};
  (void)parse_paragraph(std::string_view(reinterpret_cast<const char*>(data), size), ctx);
  return 0;
}
