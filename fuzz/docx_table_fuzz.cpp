// Fuzz target: the table reader through its fragment entry point, against fixed styles, a link, a
// footnote and a list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docx/numbering.h"
#include "docx/styles.h"
#include "docx/table.h"

using namespace quarn::docx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once; Code is based on HTMLCode, which this map does not define, so base lookup meets a
  // missing style.
  static const StyleMap styles = *parse_styles_xml(
      R"(<w:styles><w:style w:styleId="Strong"><w:rPr><w:b/></w:rPr></w:style>)"
      R"(<w:style w:styleId="Code"><w:basedOn w:val="HTMLCode"/></w:style></w:styles>)");
  static const quarn::container::Relationships rels = [] {
    quarn::container::Relationships r;
    r.add({"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink", "https://example.com/", true});
    return r;
  }();
  // Both note maps use id "1", so one reference id can find a footnote and an endnote alike.
  static const NoteMap footnotes{{"1", {{quarn::model::Paragraph::with_text("A note")}}}};
  static const NoteMap endnotes{{"1", {{quarn::model::Paragraph::with_text("An endnote")}}}};
  // Numbering is rebuilt from its text for each input rather than kept static, so list counters
  // never carry from one input to the next.
  NumberingMap numbering = *parse_numbering_xml(
      R"(<w:numbering><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)");
  ParagraphContext ctx{styles, numbering, rels, footnotes, endnotes};
  // The plain text is asked for only when the fragment reads as a table.
  if (auto table = read_table(ctx, std::string_view(reinterpret_cast<const char*>(data), size))) {
    (void)table->plain_text();
  }
  return 0;
}
