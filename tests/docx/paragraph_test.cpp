// The paragraph and run reader over small w:p fragments.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "docx/paragraph.h"

namespace quarn::docx {
namespace {

using model::HeadingLevel;
using model::TextAlignment;

// Styles for the heading, inheritance and code tests: C2 reaches the id VerbatimChar in ten
// basedOn steps and C1 in eleven, VerbatimChar itself is not defined, and Loop1 and Loop2 are
// based on each other.
constexpr const char* kStyles = R"(<w:styles>
  <w:style w:styleId="Heading1"><w:name w:val="heading 1"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>
  <w:style w:styleId="Heading6"><w:name w:val="heading 6"/><w:pPr><w:outlineLvl w:val="5"/></w:pPr></w:style>
  <w:style w:styleId="Deep"><w:name w:val="Title"/><w:pPr><w:outlineLvl w:val="6"/></w:pPr></w:style>
  <w:style w:styleId="Title"><w:name w:val="Title"/></w:style>
  <w:style w:styleId="Sub"><w:name w:val="SUBTITLE"/></w:style>
  <w:style w:styleId="Inherits"><w:basedOn w:val="Heading1"/></w:style>
  <w:style w:styleId="Big"><w:rPr><w:sz w:val="28"/><w:color w:val="FF0000"/><w:u w:val="single"/><w:b/></w:rPr></w:style>
  <w:style w:styleId="Emph"><w:rPr><w:i/><w:sz w:val="18"/></w:rPr></w:style>
  <w:style w:styleId="HTMLCode"><w:rPr><w:rFonts w:ascii="Courier"/></w:rPr></w:style>
  <w:style w:styleId="C1"><w:basedOn w:val="C2"/></w:style>
  <w:style w:styleId="C2"><w:basedOn w:val="C3"/></w:style>
  <w:style w:styleId="C3"><w:basedOn w:val="C4"/></w:style>
  <w:style w:styleId="C4"><w:basedOn w:val="C5"/></w:style>
  <w:style w:styleId="C5"><w:basedOn w:val="C6"/></w:style>
  <w:style w:styleId="C6"><w:basedOn w:val="C7"/></w:style>
  <w:style w:styleId="C7"><w:basedOn w:val="C8"/></w:style>
  <w:style w:styleId="C8"><w:basedOn w:val="C9"/></w:style>
  <w:style w:styleId="C9"><w:basedOn w:val="C10"/></w:style>
  <w:style w:styleId="C10"><w:basedOn w:val="C11"/></w:style>
  <w:style w:styleId="C11"><w:basedOn w:val="VerbatimChar"/></w:style>
  <w:style w:styleId="Loop1"><w:basedOn w:val="Loop2"/></w:style>
  <w:style w:styleId="Loop2"><w:basedOn w:val="Loop1"/></w:style>
  <w:style w:styleId="Named1"><w:name w:val="heading 1"/></w:style>
  <w:style w:styleId="Named2"><w:name w:val="Heading2"/></w:style>
  <w:style w:styleId="Named6"><w:name w:val="HEADING 6"/></w:style>
  <w:style w:styleId="Named7"><w:name w:val="heading 7"/></w:style>
  <w:style w:styleId="NamedBare"><w:name w:val="Heading"/></w:style>
  <w:style w:styleId="NamedTwoSpaces"><w:name w:val="heading  1"/></w:style>
  <w:style w:styleId="NamedLong"><w:name w:val="heading 12"/></w:style>
  <w:style w:styleId="NamedBody"><w:name w:val="heading 3"/><w:pPr><w:outlineLvl w:val="9"/></w:pPr></w:style>
  <w:style w:styleId="NamedInherits"><w:name w:val="heading 3"/><w:basedOn w:val="Heading6"/></w:style>
  <w:style w:styleId="NamedBase"><w:name w:val="Base"/></w:style>
  <w:style w:styleId="NamedChild"><w:name w:val="Child"/><w:basedOn w:val="Named1"/></w:style>
</w:styles>)";

// Instance 1 is a two-level decimal list and instance 2 a bullet list; both live in numbering_,
// whose counters keep counting across every read() in one test.
constexpr const char* kNumbering = R"(<w:numbering>
  <w:abstractNum w:abstractNumId="0">
    <w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl>
    <w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl>
  </w:abstractNum>
  <w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>
  <w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>
  <w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>
</w:numbering>)";

class ParagraphFixture : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts with fresh styles, numbering counters,
  // relationships and notes.
  void SetUp() override {
    styles_ = *parse_styles_xml(kStyles);
    numbering_ = *parse_numbering_xml(kNumbering);
    // rId1 is a hyperlink whose target holds '?' and '&'; rId2 has the image type, and a hyperlink
    // pointing at it gives no link.
    rels_.add({"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
               "https://example.com/a?b=1&c=2", true});
    rels_.add({"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
               "media/image1.png", false});
    // Only footnote 1 and endnote 3 exist; references to any other id produce no run.
    footnotes_ = {{"1", {{model::Paragraph::with_text("A note")}}}};
    endnotes_ = {{"3", {{model::Paragraph::with_text("An endnote")}}}};
  }

  // Bundles references to the fixture's maps; text_boxes, when given, receives the paragraphs
  // found in text boxes, as the stream test shows.
  ParagraphContext context(std::vector<model::Paragraph>* text_boxes = nullptr) {
    return ParagraphContext{styles_, numbering_, rels_, footnotes_, endnotes_, text_boxes};
  }

  // Wraps the inner markup in w:p and parses it; a failure is recorded on the test and an empty
  // paragraph comes back, so the caller's comparison still runs and shows the difference.
  model::Paragraph read(std::string_view inner) {
    const std::string fragment = fmt::format("<w:p>{}</w:p>", inner);
    auto ctx = context();
    auto p = parse_paragraph(fragment, ctx);
    EXPECT_TRUE(p) << (p ? "" : p.error().message());
    return p ? *p : model::Paragraph{};
  }

  StyleMap styles_;
  NumberingMap numbering_;
  container::Relationships rels_;
  NoteMap footnotes_;
  NoteMap endnotes_;
};

// One line per run: its text in brackets, then every property that differs from a plain run.
std::vector<std::string> describe(const model::Paragraph& p) {
  std::vector<std::string> out;
  for (const model::TextRun& r : p.runs) {
    // Brackets keep an empty run visible, as "[] pb" for a page break that comes before any text.
    std::string d = "[" + r.text + "]";
    const model::TextStyle& s = r.style;
    if (s.bold) d += " b";
    if (s.italic) d += " i";
    if (s.underline) d += " u";
    if (s.strikethrough) d += " s";
    if (s.superscript) d += " sup";
    if (s.subscript) d += " sub";
    if (s.code) d += " code";
    if (s.font) d += " font=" + *s.font;
    if (s.size) d += fmt::format(" size={}", *s.size);
    if (s.color) d += " color=" + *s.color;
    if (s.highlight) d += " hl=" + *s.highlight;
    if (r.hyperlink) d += " link=" + *r.hyperlink;
    if (r.line_break) d += " lb";
    if (r.page_break) d += " pb";
    if (r.revision == model::RevisionType::Inserted) d += " ins";
    if (r.revision == model::RevisionType::Deleted) d += " del";
    // r.note holds footnote ids as written and endnote ids with a leading "e", as in note=e3.
    if (r.note) d += " note=" + *r.note;
    out.push_back(d);
  }
  return out;
}

using Runs = std::vector<std::string>;

TEST_F(ParagraphFixture, Runs) {
  // want holds the describe() lines, one per run, in run order.
  struct Case {
    const char* name;
    // read() wraps inner in w:p; the w:, r:, mc: and other prefixes parse with no namespace
    // declarations.
    const char* inner;
    // Formatting the expectations pin down: an on/off property reads its first w:val, with "0",
    // "false" and "off" turning it off, while size, colour, highlight, underline and vertical
    // alignment apply each w:val in turn, so the last stands; an unreadable size drops an
    // inherited one, "auto" colour changes nothing, an empty colour is kept, highlight "none" is
    // kept as text, and "baseline" clears no earlier superscript or subscript.
    Runs want;
  };
  // Text: each w:t, each entity reference, each tab, special character and positional tab becomes
  // its own run, \r\n and \r turn into \n, and an unknown entity stays as written; text outside
  // w:r or w:t, field instructions, Fallback content and text-box content are left out. Breaks: a
  // page break before any text opens an empty run marked pb; any other w:br type and w:cr mark the
  // run before them as a line break; the last w:type decides; a w:br outside a run or written with
  // an end tag is ignored.
  const Case cases[] = {
      {"text kept as written", "<w:r>\n  <w:t xml:space=\"preserve\">  two  words </w:t>\n</w:r>\n", {"[  two  words ]"}},
      {"line ends normalized", "<w:r><w:t>a\r\nb\rc</w:t></w:r>", {"[a\nb\nc]"}},
      {"each reference its own run", "<w:r><w:t>a &amp; b</w:t></w:r>", {"[a ]", "[&]", "[ b]"}},
      {"unknown entity stays as written", "<w:r><w:t>&nbsp;</w:t></w:r>", {"[&nbsp;]"}},
      {"two w:t in one run", "<w:r><w:t>a</w:t><w:t>b</w:t></w:r>", {"[a]", "[b]"}},
      {"text outside a run or outside w:t", "<w:t>x</w:t><w:r>y<w:t>z</w:t></w:r>", {"[z]"}},
      {"field instructions are not text",
       "<w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>1</w:t></w:r>", {"[1]"}},
      {"page break first", "<w:r><w:br w:type=\"page\"/><w:t>after</w:t></w:r>", {"[] pb", "[after]"}},
      {"page break after text", "<w:r><w:t>before</w:t><w:br w:type=\"page\"/></w:r>", {"[before] pb"}},
      {"break without type", "<w:r><w:t>a</w:t><w:br/></w:r>", {"[a] lb"}},
      {"break of another type", "<w:r><w:t>a</w:t><w:br w:type=\"column\"/></w:r>", {"[a] lb"}},
      {"last w:type decides", "<w:r><w:t>a</w:t><w:br w:type=\"page\" w:type=\"textWrapping\"/></w:r>", {"[a] lb"}},
      {"last w:type decides, page", "<w:r><w:t>a</w:t><w:br w:type=\"column\" w:type=\"page\"/></w:r>", {"[a] pb"}},
      {"carriage return element", "<w:r><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r>", {"[a] lb", "[b]"}},
      {"break outside a run", "<w:br/><w:r><w:t>a</w:t></w:r>", {"[a]"}},
      {"break written with an end tag", "<w:r><w:t>a</w:t><w:br></w:br></w:r>", {"[a]"}},
      {"tab and special characters",
       "<w:r><w:tab/><w:softHyphen/><w:noBreakHyphen/><w:noBreakSpace/></w:r>",
       {"[\t]", "[\u00AD]", "[\u2011]", "[\u00A0]"}},
      {"break sets on the run a tab made", "<w:r><w:tab/><w:br/></w:r>", {"[\t] lb"}},
      {"bold off and on",
       R"(<w:pPr><w:pStyle w:val="Big"/></w:pPr>
          <w:r><w:rPr><w:b w:val="0"/></w:rPr><w:t>a</w:t></w:r>
          <w:r><w:rPr><w:b w:val="false"/></w:rPr><w:t>b</w:t></w:r>
          <w:r><w:rPr><w:b/><w:i w:val="off"/><w:strike w:val="1"/></w:rPr><w:t>c</w:t></w:r>)",
       {"[a] u size=28 color=FF0000", "[b] u size=28 color=FF0000", "[c] b i u s size=28 color=FF0000"}},
      {"size, colour and highlight",
       R"(<w:pPr><w:pStyle w:val="Big"/></w:pPr>
          <w:r><w:rPr><w:sz w:val="1x"/><w:color w:val="auto"/><w:highlight w:val="none"/></w:rPr><w:t>a</w:t></w:r>
          <w:r><w:rPr><w:sz w:val="+30"/><w:color w:val=""/><w:highlight w:val="yellow"/></w:rPr><w:t>b</w:t></w:r>)",
       {"[a] b u color=FF0000 hl=none", "[b] b u size=30 color= hl=yellow"}},
      {"underline",
       R"(<w:pPr><w:pStyle w:val="Big"/></w:pPr>
          <w:r><w:rPr><w:u w:val="none"/></w:rPr><w:t>a</w:t></w:r>
          <w:r><w:rPr><w:u/></w:rPr><w:t>b</w:t></w:r>
          <w:r><w:rPr><w:u w:val="none"/><w:u/></w:rPr><w:t>c</w:t></w:r>)",
       {"[a] b size=28 color=FF0000", "[b] b u size=28 color=FF0000", "[c] b size=28 color=FF0000"}},
      {"fonts and vertical alignment",
       R"(<w:r><w:rPr><w:rFonts w:hAnsi="X" w:ascii="Arial"/><w:vertAlign w:val="superscript"/></w:rPr><w:t>a</w:t></w:r>
          <w:r><w:rPr><w:vertAlign w:val="subscript"/><w:vertAlign w:val="baseline"/></w:rPr><w:t>b</w:t></w:r>)",
       {"[a] sup font=Arial", "[b] sub"}},
      {"each w:val counts, the last one stands",
       R"(<w:r><w:rPr><w:sz w:val="20" w:val="x"/><w:u w:val="none" w:val="single"/><w:color w:val="00FF00" w:val="auto"/>
          <w:highlight w:val="red" w:val="blue"/><w:vertAlign w:val="superscript" w:val="subscript"/></w:rPr><w:t>a</w:t></w:r>)",
       {"[a] u sup sub color=00FF00 hl=blue"}},
      {"on/off reads the first w:val",
       R"(<w:r><w:rPr><w:b w:val="0" w:val="1"/><w:i w:val="1" w:val="0"/></w:rPr><w:t>a</w:t></w:r>)", {"[a] i"}},
      {"paragraph mark properties reach no run",
       R"(<w:pPr><w:rPr><w:b/><w:i/></w:rPr></w:pPr><w:r><w:t>a</w:t></w:r>)", {"[a]"}},
      {"properties end with their run",
       R"(<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r>)", {"[a] b", "[b]"}},
      {"character style overrides what stands before it",
       R"(<w:r><w:rPr><w:i w:val="0"/><w:sz w:val="40"/><w:rStyle w:val="Emph"/><w:b/></w:rPr><w:t>a</w:t></w:r>)",
       {"[a] b i size=18"}},
      {"character style after paragraph style",
       R"(<w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:rPr><w:rStyle w:val="Emph"/></w:rPr><w:t>a</w:t></w:r>)",
       {"[a] b i size=18"}},
      {"code style that exists", R"(<w:r><w:rPr><w:rStyle w:val="HTMLCode"/></w:rPr><w:t>a</w:t></w:r>)",
       {"[a] code font=Courier"}},
      {"code style id that names no style", R"(<w:r><w:rPr><w:rStyle w:val="VerbatimChar"/></w:rPr><w:t>a</w:t></w:r>)",
       {"[a]"}},
      {"code style ten levels up", R"(<w:r><w:rPr><w:rStyle w:val="C2"/></w:rPr><w:t>a</w:t></w:r>)", {"[a] code"}},
      {"code style eleven levels up", R"(<w:r><w:rPr><w:rStyle w:val="C1"/></w:rPr><w:t>a</w:t></w:r>)", {"[a]"}},
      {"code chain with a cycle", R"(<w:r><w:rPr><w:rStyle w:val="Loop1"/></w:rPr><w:t>a</w:t></w:r>)", {"[a]"}},
      {"code never from a paragraph style",
       R"(<w:pPr><w:pStyle w:val="HTMLCode"/></w:pPr><w:r><w:t>a</w:t></w:r>)", {"[a] font=Courier"}},
      {"hyperlinks",
       R"(<w:hyperlink r:id="rId1"><w:r><w:t>in</w:t></w:r></w:hyperlink><w:r><w:t>out</w:t></w:r>
          <w:hyperlink r:id="rId9"><w:r><w:t>none</w:t></w:r></w:hyperlink>
          <w:hyperlink r:id="rId2"><w:r><w:br/></w:r></w:hyperlink>
          <w:hyperlink w:anchor="x"><w:r><w:t>anchor</w:t></w:r></w:hyperlink>)",
       {"[in] link=https://example.com/a?b=1&c=2", "[out]", "[none] lb", "[anchor]"}},
      {"hyperlink break opens an unlinked run",
       R"(<w:hyperlink r:id="rId1"><w:r><w:br/><w:t>x</w:t></w:r></w:hyperlink>)",
       {"[] lb", "[x] link=https://example.com/a?b=1&c=2"}},
      {"note references",
       R"(<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t><w:footnoteReference w:id="1"/></w:r>
          <w:r><w:footnoteReference w:id="0"/><w:footnoteReference w:id="2"/><w:endnoteReference w:id="3"/><w:endnoteReference w:id="1"/></w:r>)",
       {"[a] b", "[] note=1", "[] note=e3"}},
      {"note reference outside a run", R"(<w:footnoteReference w:id="1"/>)", {}},
      {"revisions",
       R"(<w:ins><w:r><w:t>new</w:t></w:r></w:ins>
          <w:del><w:r><w:tab/><w:delText>old</w:delText></w:r></w:del>
          <w:ins><w:del><w:r><w:t>both</w:t></w:r></w:del></w:ins>
          <w:del><w:r><w:delText>only deleted text</w:delText></w:r></w:del>
          <w:r><w:t>plain</w:t></w:r>)",
       {"[new] ins", "[\t] del", "[old] del", "[both] del", "[only deleted text] del", "[plain]"}},
      {"positional tab reads as a tab",
       R"(<w:r><w:t>left</w:t><w:ptab w:relativeTo="margin" w:alignment="center" w:leader="none"/><w:t>centre</w:t></w:r>)",
       {"[left]", "[\t]", "[centre]"}},
      {"positional tab outside a run", R"(<w:ptab w:alignment="right"/><w:r><w:t>a</w:t></w:r>)", {"[a]"}},
      {"alternate content: choice read, fallback not",
       R"(<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:t>choice</w:t></mc:Choice>
          <mc:Fallback><w:t>fallback</w:t><w:br/></mc:Fallback></mc:AlternateContent></w:r>)",
       {"[choice]"}},
      {"text box content is not the paragraph's",
       R"(<w:r><w:t>a</w:t><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict><w:t>b</w:t></w:r>)",
       {"[a]", "[b]"}},
      {"old formatting of a tracked change is ignored",
       R"(<w:r><w:rPr><w:b/><w:rPrChange w:id="1" w:author="x"><w:rPr><w:b w:val="0"/><w:i/></w:rPr></w:rPrChange></w:rPr><w:t>a</w:t></w:r>)",
       {"[a] b"}},
  };
  // Styles and marks: a w:rStyle applies over the properties written before it in w:rPr and under
  // those after it, on top of the paragraph style; a run is code only when its w:rStyle names a
  // defined style whose id, or an id reached within ten basedOn steps, is one read as code,
  // HTMLCode and VerbatimChar here, and the Loop1 cycle ends with no code; a paragraph style gives
  // its font but never code. Properties of the paragraph mark and of w:rPrChange reach no run, and
  // in nested w:ins and w:del the inner one decides.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Links and notes: rId1 links its runs, while the unknown rId9, the image relationship rId2
    // and a bare anchor give no link; the break in the rId2 hyperlink marks the earlier "none"
    // run, and a break at the start of a hyperlink opens an empty run without the link. Each
    // reference to an existing note is its own empty run without the formatting of the run it
    // stands in; a reference to a missing note, or one outside a run, adds nothing.
    EXPECT_EQ(describe(read(c.inner)), c.want);
  }
}

// Deleted text is read as deleted runs; moved text counts as deleted where it left and inserted where
// it arrived.
TEST_F(ParagraphFixture, DeletedAndMovedText) {
  struct Case {
    const char* name;
    const char* inner;
    Runs want;
  };
  // w:delText reads as deleted text wherever it sits in a run, with xml:space, entity splitting
  // and the run's formatting as for w:t, but not outside a run, not in a Fallback, and not as
  // w:delInstrText. w:moveFrom reads as a deletion and w:moveTo as an insertion, range markers add
  // nothing, and an inner w:del wins inside w:moveTo. A break whose revision differs from the run
  // before it starts its own empty run; a note reference takes the revision around it; revision
  // marks inside w:rPr mark nothing.
  const Case cases[] = {
      {"deleted text with its formatting and references",
       R"(<w:del w:id="1"><w:r><w:rPr><w:b/></w:rPr><w:delText xml:space="preserve">a &amp; b </w:delText></w:r></w:del><w:r><w:t>c</w:t></w:r>)",
       {"[a ] b del", "[&] b del", "[ b ] b del", "[c]"}},
      {"deleted text outside a deletion is still deleted", R"(<w:r><w:delText>x</w:delText></w:r>)", {"[x] del"}},
      {"deleted text outside a run is not read", R"(<w:del><w:delText>x</w:delText></w:del>)", {}},
      {"deleted field instruction is not read",
       R"(<w:del><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:delInstrText>PAGE</w:delInstrText></w:r><w:r><w:delText>4</w:delText></w:r></w:del>)",
       {"[4] del"}},
      {"break inside a deletion", R"(<w:del><w:r><w:delText>a</w:delText><w:br/></w:r></w:del><w:r><w:t>b</w:t></w:r>)", {"[a] lb del", "[b]"}},
      {"moved from and moved to",
       R"(<w:moveFromRangeStart w:id="1" w:name="move1"/><w:moveFrom w:id="2"><w:r><w:t>from</w:t></w:r></w:moveFrom><w:moveFromRangeEnd w:id="1"/>)"
       R"(<w:r><w:t>between</w:t></w:r><w:moveTo w:id="3"><w:r><w:t>to</w:t></w:r><w:r><w:tab/></w:r></w:moveTo>)",
       {"[from] del", "[between]", "[to] ins", "[\t] ins"}},
      {"a deleted break after plain text is a deleted run of its own",
       R"(<w:r><w:t>a</w:t></w:r><w:del><w:r><w:br/></w:r></w:del><w:ins><w:r><w:cr/></w:r></w:ins><w:r><w:t>b</w:t></w:r>)",
       {"[a]", "[] lb del", "[] lb ins", "[b]"}},
      {"note references take the revision they stand in",
       R"(<w:del><w:r><w:footnoteReference w:id="1"/></w:r></w:del><w:moveTo><w:r><w:endnoteReference w:id="3"/></w:r></w:moveTo>)",
       {"[] del note=1", "[] ins note=e3"}},
      {"a deletion inside a move", R"(<w:moveTo><w:del><w:r><w:delText>x</w:delText></w:r></w:del><w:r><w:t>y</w:t></w:r></w:moveTo>)",
       {"[x] del", "[y] ins"}},
      {"move marks in run properties mark nothing",
       R"(<w:r><w:rPr><w:moveFrom w:id="1"/><w:del w:id="2"/></w:rPr><w:t>plain</w:t></w:r>)", {"[plain]"}},
      {"deleted text in a fallback is not read",
       R"(<w:r><mc:AlternateContent><mc:Choice><w:t>c</w:t></mc:Choice><mc:Fallback><w:delText>f</w:delText></mc:Fallback></mc:AlternateContent></w:r>)",
       {"[c]"}},
  };
  // Each case is a separate parse through read().
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(read(c.inner)), c.want);
  }
}

TEST_F(ParagraphFixture, HeadingsStylesAlignment) {
  struct Case {
    const char* name;
    const char* inner;
    HeadingLevel heading;
    std::optional<std::string> style_id;
    std::optional<std::string> style_name;
    // Left is what a paragraph without w:jc gets, so most cases leave it out.
    TextAlignment alignment = TextAlignment::Left;
  };
  // Headings: outline level 0 to 5 gives H1 to H6, from the style or its basedOn chain, and any
  // other level gives none whatever the name; with no outline level only the style's own name
  // counts: "Title" gives H1, "SUBTITLE" in any case H2, and "heading N" with N from 1 to 6, any
  // case, zero or one space, gives HN. style_name is never inherited; w:pStyle outside w:pPr or in
  // w:pPrChange is ignored, and a later w:pStyle replaces id and heading, though an unknown one
  // keeps the earlier name.
  const Case cases[] = {
      {"outline level 0", R"(<w:pPr><w:pStyle w:val="Heading1"/></w:pPr>)", HeadingLevel::H1, "Heading1", "heading 1"},
      {"outline level 5", R"(<w:pPr><w:pStyle w:val="Heading6"/></w:pPr>)", HeadingLevel::H6, "Heading6", "heading 6"},
      {"outline level 6 named Title", R"(<w:pPr><w:pStyle w:val="Deep"/></w:pPr>)", HeadingLevel::None, "Deep", "Title"},
      {"inherited outline level, no name", R"(<w:pPr><w:pStyle w:val="Inherits"/></w:pPr>)", HeadingLevel::H1, "Inherits",
       std::nullopt},
      {"title by name", R"(<w:pPr><w:pStyle w:val="Title"/></w:pPr>)", HeadingLevel::H1, "Title", "Title"},
      {"subtitle by name", R"(<w:pPr><w:pStyle w:val="Sub"/></w:pPr>)", HeadingLevel::H2, "Sub", "SUBTITLE"},
      {"unknown style", R"(<w:pPr><w:pStyle w:val="Nope"/></w:pPr>)", HeadingLevel::None, "Nope", std::nullopt},
      {"style outside w:pPr", R"(<w:pStyle w:val="Heading1"/>)", HeadingLevel::None, std::nullopt, std::nullopt},
      {"later style replaces heading, keeps name",
       R"(<w:pPr><w:pStyle w:val="Heading1"/><w:pStyle w:val="Nope"/></w:pPr>)", HeadingLevel::None, "Nope", "heading 1"},
      {"each w:val of w:pStyle and w:jc", R"(<w:pPr><w:pStyle w:val="Heading1" w:val="Title"/><w:jc w:val="right" w:val="center"/></w:pPr>)",
       HeadingLevel::H1, "Title", "Title", TextAlignment::Center},
      {"style of a tracked change ignored",
       R"(<w:pPr><w:pStyle w:val="Title"/><w:pPrChange w:id="4"><w:pPr><w:pStyle w:val="Heading1"/><w:jc w:val="center"/></w:pPr></w:pPrChange></w:pPr>)",
       HeadingLevel::H1, "Title", "Title"},
      {"named heading 1 without outline level", R"(<w:pPr><w:pStyle w:val="Named1"/></w:pPr>)", HeadingLevel::H1, "Named1", "heading 1"},
      {"named without the space", R"(<w:pPr><w:pStyle w:val="Named2"/></w:pPr>)", HeadingLevel::H2, "Named2", "Heading2"},
      {"named in capitals", R"(<w:pPr><w:pStyle w:val="Named6"/></w:pPr>)", HeadingLevel::H6, "Named6", "HEADING 6"},
      {"heading 7 is no heading", R"(<w:pPr><w:pStyle w:val="Named7"/></w:pPr>)", HeadingLevel::None, "Named7", "heading 7"},
      {"heading without number", R"(<w:pPr><w:pStyle w:val="NamedBare"/></w:pPr>)", HeadingLevel::None, "NamedBare", "Heading"},
      {"two spaces", R"(<w:pPr><w:pStyle w:val="NamedTwoSpaces"/></w:pPr>)", HeadingLevel::None, "NamedTwoSpaces", "heading  1"},
      {"heading 12", R"(<w:pPr><w:pStyle w:val="NamedLong"/></w:pPr>)", HeadingLevel::None, "NamedLong", "heading 12"},
      {"own outline level wins over the name", R"(<w:pPr><w:pStyle w:val="NamedBody"/></w:pPr>)", HeadingLevel::None, "NamedBody", "heading 3"},
      {"inherited outline level wins over the name", R"(<w:pPr><w:pStyle w:val="NamedInherits"/></w:pPr>)", HeadingLevel::H6, "NamedInherits",
       "heading 3"},
      {"the name of a base style does not count", R"(<w:pPr><w:pStyle w:val="NamedChild"/></w:pPr>)", HeadingLevel::None, "NamedChild", "Child"},
      {"justify", R"(<w:pPr><w:jc w:val="both"/></w:pPr>)", HeadingLevel::None, std::nullopt, std::nullopt,
       TextAlignment::Justify},
      {"distribute", R"(<w:pPr><w:jc w:val="distribute"/></w:pPr>)", HeadingLevel::None, std::nullopt, std::nullopt,
       TextAlignment::Justify},
      {"end", R"(<w:pPr><w:jc w:val="end"/></w:pPr>)", HeadingLevel::None, std::nullopt, std::nullopt, TextAlignment::Right},
      {"right", R"(<w:pPr><w:jc w:val="right"/></w:pPr>)", HeadingLevel::None, std::nullopt, std::nullopt,
       TextAlignment::Right},
      {"center", R"(<w:pPr><w:jc w:val="center"/></w:pPr>)", HeadingLevel::None, std::nullopt, std::nullopt,
       TextAlignment::Center},
      {"start", R"(<w:pPr><w:jc w:val="center"/><w:jc w:val="start"/></w:pPr>)", HeadingLevel::None, std::nullopt,
       std::nullopt, TextAlignment::Left},
      {"jc without value", R"(<w:pPr><w:jc w:val="center"/><w:jc/></w:pPr>)", HeadingLevel::None, std::nullopt,
       std::nullopt, TextAlignment::Center},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Paragraph p = read(c.inner);
    EXPECT_EQ(p.heading, c.heading);
    EXPECT_EQ(p.style_id, c.style_id);
    EXPECT_EQ(p.style_name, c.style_name);
    // "both" and "distribute" justify, "end" and "right" align right, "start" goes back to left,
    // and a w:jc with no value keeps what an earlier one set.
    EXPECT_EQ(p.alignment, c.alignment);
  }
}

// An empty w:p, with an end tag or self-closed, reads as a default paragraph.
TEST_F(ParagraphFixture, EmptyParagraph) {
  EXPECT_EQ(read(""), model::Paragraph{});
  auto ctx = context();
  EXPECT_EQ(*parse_paragraph("<w:p/>", ctx), model::Paragraph{});
}

TEST_F(ParagraphFixture, Pictures) {
  using Images = std::vector<model::InlineImage>;
  // Builds the expected image from its relationship id and optional description; the two trailing
  // fields are nullopt in every case here.
  auto img = [](std::string id, std::optional<std::string> alt = std::nullopt) {
    return model::InlineImage{std::move(id), std::move(alt), std::nullopt, std::nullopt};
  };
  struct Case {
    const char* name;
    const char* inner;
    Images want;
  };
  // DrawingML: the description comes from wp:docPr descr with entities decoded, a blank one is
  // dropped, a line feed reads as a space, and it belongs to one w:drawing only; a:blip counts
  // with or without an end tag, r:link alone gives nothing, and an empty r:embed still gives an
  // image. VML: v:imagedata counts only inside w:pict or w:object, self-closed and with r:id, and
  // o:title is kept as written, entities included, an empty title staying an empty description;
  // v:fill with r:id adds an image too. Fallback copies are skipped.
  const Case cases[] = {
      {"description with a reference",
       R"(<w:r><w:drawing><wp:inline><wp:docPr id="1" descr="Logo &amp; name"/><a:graphic><a:graphicData><pic:pic><a:blip r:embed="rId2"/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)",
       {img("rId2", "Logo & name")}},
      {"blank description",
       R"(<w:r><w:drawing><wp:docPr descr="   "/><a:blip r:embed="rId2"/></w:drawing></w:r>)", {img("rId2")}},
      {"line feed in description",
       "<w:r><w:drawing><wp:docPr descr=\"a\nb\"/><a:blip r:embed=\"rId2\"/></w:drawing></w:r>", {img("rId2", "a b")}},
      {"description does not carry over",
       R"(<w:r><w:drawing><wp:docPr descr="first"/><a:blip r:embed="rId2"/></w:drawing><w:drawing><a:blip r:embed="rId2"></a:blip></w:drawing></w:r>)",
       {img("rId2", "first"), img("rId2")}},
      {"blip without embed, with empty embed",
       R"(<w:r><w:drawing><a:blip r:link="rId3"/><a:blip r:embed=""/></w:drawing></w:r>)", {img("")}},
      {"blip outside a drawing", R"(<w:r><a:blip r:embed="rId2"/></w:r>)", {}},
      {"VML picture with title",
       R"(<w:r><w:pict><v:shape><v:imagedata r:id="rId4" o:title="A &amp; B"/></v:shape></w:pict></w:r>)",
       {img("rId4", "A &amp; B")}},
      {"VML without id, or with start and end tags",
       R"(<w:r><w:pict><v:imagedata o:title="t"/><v:imagedata r:id="rId4"></v:imagedata></w:pict></w:r>)", {}},
      {"OLE object preview and VML fill",
       R"(<w:r><w:object><v:shape><v:imagedata r:id="rId5" o:title=""/><v:fill r:id="rId6"/></v:shape></w:object></w:r>)",
       {img("rId5", ""), img("rId6")}},
      {"VML outside a picture", R"(<w:r><v:imagedata r:id="rId4"/></w:r>)", {}},
      {"fallback copy not listed",
       R"(<w:r><mc:AlternateContent><mc:Choice><w:drawing><a:blip r:embed="rId2"/></w:drawing></mc:Choice><mc:Fallback><w:pict><v:imagedata r:id="rId7"/></w:pict></mc:Fallback></mc:AlternateContent></w:r>)",
       {img("rId2")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.inner).images, c.want);
  }
}

TEST_F(ParagraphFixture, ListMembership) {
  // ilvl is written before numId in the w:numPr this builds.
  auto numbered = [&](const char* num_id, const char* ilvl) {
    return fmt::format(R"(<w:pPr><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/></w:numPr></w:pPr><w:r><w:t>x</w:t></w:r>)",
                       ilvl, num_id);
  };
  // The counters live in the fixture's numbering_, so every read() below continues the counts of
  // the reads before it.
  std::vector<std::optional<std::uint32_t>> got;
  for (const char* level : {"0", "1", "1", "0", "1"}) {
    auto info = read(numbered("1", level)).list_info;
    ASSERT_TRUE(info);
    got.push_back(info->number);
  }
  // Level 0 gives 1, level 1 gives 1 and 2, then level 0 gives 2 and sends level 1 back to 1.
  EXPECT_EQ(got, (std::vector<std::optional<std::uint32_t>>{1, 1, 2, 2, 1}));

  // "+0" passes the strict number rules as level 0, and an item of the bullet list carries no
  // number.
  auto bullet = read(numbered("2", "+0")).list_info;
  EXPECT_EQ(bullet, (model::ListInfo{model::ListType::Bullet, 0, std::nullopt, std::nullopt}));
  // Instance 0 is not defined, so that paragraph is in no list.
  EXPECT_FALSE(read(numbered("0", "0")).list_info);
  EXPECT_FALSE(read("<w:r><w:t>plain</w:t></w:r>").list_info);
  // An unreadable level is 0; numbering outside w:numPr is not read.
  EXPECT_EQ(read(numbered("1", "x")).list_info->level, 0);
  EXPECT_FALSE(read(R"(<w:pPr><w:numId w:val="1"/></w:pPr>)").list_info);

  // The numbering of a tracked property change is the old one and is not read.
  auto changed = read(R"(<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>
      <w:pPrChange w:id="1"><w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="2"/></w:numPr></w:pPr></w:pPrChange></w:pPr>)")
                     .list_info;
  // Trace: level 0 of instance 1 stood at 2 after the loop and the "x" level above took 3, so the
  // current w:numPr gives 4; the level and list named in the change are not used.
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->list_type, model::ListType::Numbered);
  EXPECT_EQ(changed->number, 4u);

  // The numbering of a text-box paragraph belongs to that paragraph.
  EXPECT_FALSE(read(R"(<w:r><w:pict><w:txbxContent><w:p><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:p></w:txbxContent></w:pict></w:r>)")
                   .list_info);
  // 5 follows straight after the 4 above, so the text-box paragraph read just before advanced no
  // counter.
  EXPECT_EQ(read(numbered("1", "0")).list_info->number, 5u);
}

// The w:t is never closed before </w:r>; the fault comes back as XmlParseIn, located at
// "paragraph".
TEST_F(ParagraphFixture, XmlFaultIsLocated) {
  auto ctx = context();
  auto p = parse_paragraph("<w:p><w:r><w:t>a</w:r></w:p>", ctx);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().kind(), Error::Kind::XmlParseIn);
  EXPECT_EQ(p.error().location(), "paragraph");
}

// A body read as a stream: the caller stops at each w:p and lets the reader take the paragraph.
TEST_F(ParagraphFixture, StreamWithTextBoxes) {
  const std::string body = R"(<w:document><w:body>
    <w:p><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>outer</w:t>
      <mc:AlternateContent><mc:Choice><w:drawing><wps:txbx><w:txbxContent>
        <w:p><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>box one</w:t></w:r></w:p>
        <w:p><w:r><w:drawing><a:blip r:embed="rId2"/></w:drawing></w:r></w:p>
        <w:p><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t xml:space="preserve"> </w:t></w:r>
          <mc:AlternateContent><mc:Choice><w:r><w:t>c</w:t></w:r></mc:Choice><mc:Fallback><w:r><w:t>f</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>
      </w:txbxContent></wps:txbx></w:drawing></mc:Choice>
      <mc:Fallback><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>box one</w:t></w:r></w:p></w:txbxContent></v:textbox></w:pict></mc:Fallback>
      </mc:AlternateContent></w:r></w:p>
    <w:p/>
    <w:p><w:r><w:t>last</w:t></w:r>)";
  // The caller owns the reader and looks only for opening w:p events; read_paragraph consumes each
  // paragraph, text-box paragraphs included, so the loop never sees the inner w:p elements.
  decode::XmlReader reader(body, decode::ReadSettings::Verbatim);
  std::vector<model::Paragraph> blocks;
  std::vector<bool> complete;
  for (;;) {
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    if (ev->kind == decode::XmlEventKind::Eof) break;
    if (!ev->is_open("w:p")) continue;
    // A new vector per paragraph collects that paragraph's text-box paragraphs, which go into
    // blocks right after it.
    std::vector<model::Paragraph> boxes;
    auto ctx = context(&boxes);
    auto read = read_paragraph(reader, *ev, ctx);
    ASSERT_TRUE(read);
    blocks.push_back(read->paragraph);
    complete.push_back(read->complete);
    for (auto& b : boxes) blocks.push_back(std::move(b));
  }
  // Three body paragraphs plus two from the text box: the box paragraph that holds only a picture
  // is not among them, and the Fallback copy of the box is not read again.
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0].plain_text(), "outer");
  EXPECT_EQ(blocks[1].plain_text(), "box one");
  EXPECT_EQ(blocks[2].plain_text(), " c");  // a paragraph of a space stays; its fallback is passed over
  // The self-closed <w:p/>.
  EXPECT_EQ(blocks[3], model::Paragraph{});
  EXPECT_EQ(blocks[4].plain_text(), "last");
  // The text-box paragraphs are numbered before the paragraph that holds them.
  EXPECT_EQ(blocks[1].list_info->number, 1u);
  EXPECT_EQ(blocks[2].list_info->number, 2u);
  EXPECT_EQ(blocks[0].list_info->number, 3u);
  // The last paragraph has no end tag before the input ends, so it is returned but marked
  // incomplete.
  EXPECT_EQ(complete, (std::vector<bool>{true, true, false}));
}

// Every prefix of a busy paragraph is read without fault or fails with a located XML error.
TEST_F(ParagraphFixture, TruncatedInputNeverCrashes) {
  // Mixes styles, numbering, a tracked change, a linked insertion, alternate content, a text box
  // and a note reference, so the cuts fall inside every kind of element.
  const std::string full = R"(<w:p><w:pPr><w:pStyle w:val="C1"/><w:numPr><w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr>
    <w:pPrChange><w:pPr><w:jc w:val="center"/></w:pPr></w:pPrChange></w:pPr>
    <w:hyperlink r:id="rId1"><w:ins><w:r><w:rPr><w:rStyle w:val="C2"/><w:sz w:val="+4"/></w:rPr><w:t>a &amp; &#x41;</w:t><w:br w:type="page"/></w:r></w:ins></w:hyperlink>
    <w:r><mc:AlternateContent><mc:Choice><w:drawing><wp:docPr descr="d"/><a:blip r:embed="rId2"/><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice>
    <mc:Fallback><w:pict><v:imagedata r:id="rId3"/></w:pict></mc:Fallback></mc:AlternateContent><w:footnoteReference w:id="1"/></w:r></w:p>)";
  // n runs from 0 to the full length, so the empty input and the whole paragraph are both tried.
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const std::string_view prefix = std::string_view(full).substr(0, n);
    std::vector<model::Paragraph> boxes;
    auto ctx = context(&boxes);
    auto p = parse_paragraph(prefix, ctx);
    // A prefix may also parse without error; only a failure's location is checked.
    if (!p) {
      EXPECT_EQ(p.error().location(), "paragraph");
    }
    // The streaming path gets the same prefix and the same context, so numbering counters keep
    // counting across both calls and all prefixes; its result is discarded.
    decode::XmlReader reader(prefix, decode::ReadSettings::Verbatim);
    auto first = reader.next();
    // read_paragraph is called only when the first event is a readable opening w:p.
    if (first && first->is_open("w:p")) (void)read_paragraph(reader, *first, ctx);
  }
}

}  // namespace
}  // namespace quarn::docx
