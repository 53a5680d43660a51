// The table reader over w:tbl fragments: header rows, spans, vertical merges, cell paragraphs, nested
// tables and the old properties of tracked changes.
#include "docx/table.h"

#include <gtest/gtest.h>

#include "docx/numbering.h"

#include <string>
#include <vector>

namespace quarn::docx {
namespace {

// What cell paragraphs are read against: styles, and otherwise no relationships, notes or lists
// unless a test gives them.
struct Definitions {
  // The five maps a cell paragraph is read against; context() bundles them into the
  // ParagraphContext that docx::read_table takes.
  StyleMap styles;
  NumberingMap numbering;
  container::Relationships rels;
  NoteMap footnotes;
  NoteMap endnotes;
  ParagraphContext context() { return ParagraphContext{styles, numbering, rels, footnotes, endnotes}; }
};

// Reads a fragment with the given styles and with no numbering, relationships or notes, for tests
// that need nothing else.
Result<model::Table> read_table(const StyleMap& styles, std::string_view fragment) {
  Definitions d{styles, {}, {}, {}, {}};
  return docx::read_table(d.context(), fragment);
}

// Properties are wrapped in w:tcPr only when given, so a plain cell has none.
std::string cell(const std::string& inner, const std::string& props = "") {
  return "<w:tc>" + (props.empty() ? std::string() : "<w:tcPr>" + props + "</w:tcPr>") + inner + "</w:tc>";
}
std::string para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }
std::string text_cell(const std::string& text, const std::string& props = "") { return cell(para(text), props); }
// As with cells, w:trPr is written only for non-empty row properties.
std::string row(const std::string& cells, const std::string& props = "") {
  return "<w:tr>" + (props.empty() ? std::string() : "<w:trPr>" + props + "</w:trPr>") + cells + "</w:tr>";
}
// Every table gets an empty w:tblPr and w:tblGrid before its rows.
std::string table(const std::string& rows) { return "<w:tbl><w:tblPr/><w:tblGrid/>" + rows + "</w:tbl>"; }

// The text of every run, whatever its revision: deleted text between "~", inserted text between "+",
// a note reference as "[^label]", a line break as "|".
std::string run_text(const model::Paragraph& p) {
  std::string out;
  for (const model::TextRun& r : p.runs) {
    // Moved text and any other revision kind get no mark.
    const char* mark = r.revision == model::RevisionType::Deleted ? "~" : r.revision == model::RevisionType::Inserted ? "+" : "";
    out += mark + r.text + mark;
    // A note reference follows the run's text, and a line break comes after that.
    if (r.note) out += "[^" + *r.note + "]";
    if (r.line_break) out += "|";
  }
  return out;
}

// One line per row: "H " for a header row, then the cells as "[text]" with "*" for a header cell,
// "cN"/"rN" for spans other than 1, "<" / ">" for centre / right and nested tables in braces.
std::string describe(const model::Table& t);

// Paragraphs are joined by "/", and every nested table follows all of them in braces, whatever its
// place in the cell. A table between "before" and "after" gives "[before/after{[n1][n2]}]".
std::string describe_cell(const model::Cell& c) {
  std::string out = "[";
  for (std::size_t i = 0; i < c.content.size(); ++i) {
    if (i != 0) out += "/";
    out += run_text(c.content[i]);
  }
  for (const model::Table& n : c.nested_tables()) {
    out += "{";
    out += describe(n) + "}";
  }
  out += "]";
  if (c.is_header) out += "*";
  if (c.col_span != 1) {
    out += "c";
    out += std::to_string(c.col_span);
  }
  if (c.row_span != 1) {
    out += "r";
    out += std::to_string(c.row_span);
  }
  if (c.alignment == model::CellAlignment::Center) out += "<";
  if (c.alignment == model::CellAlignment::Right) out += ">";
  return out;
}

// Rows are joined by "; ", and a row left with no cells shows as nothing, as in "[m]r2; ".
std::string describe(const model::Table& t) {
  std::string out;
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    if (r) out += "; ";
    if (t.rows[r].is_header) out += "H ";
    for (const model::Cell& c : t.rows[r].cells) out += describe_cell(c);
  }
  return out;
}

TEST(TableReader, Structure) {
  struct Case {
    const char* name;
    std::string xml;
    std::string expected;
  };
  // A bare w:vMerge continues the merge above, and so does the value "continue"; any other value,
  // "Continue" among them, starts a new cell. A continuation adds one to the row span of the cell
  // above, even one without a restart, and is itself dropped with its text, so "x" in the second
  // row of the restart case is not kept. In the first row a continuation has no cell above it and
  // is dropped.
  const std::string merge = "<w:vMerge/>";
  // Cells are placed on grid columns by their spans. In "continuation under a spanned cell", "a"
  // covers columns 0 and 1, so the third cell of row 2 sits under "b" at column 2 and makes it
  // "r2". An unreadable span "x" gives 1, and "0" stays 0. With spans of 4294967295 each span is
  // kept as written, and the continuation in row 2 extends no cell.
  const Case cases[] = {
      {"header row", table(row(text_cell("A") + text_cell("B"), "<w:tblHeader/>") + row(text_cell("1") + text_cell("2"))),
       "H [A]*[B]*; [1][2]"},
      {"header flag value not read", table(row(text_cell("A"), "<w:tblHeader w:val=\"0\"/>")), "H [A]*"},
      {"grid spans", table(row(text_cell("a", "<w:gridSpan w:val=\"3\"/>") + text_cell("b", "<w:gridSpan w:val=\"x\"/>") + text_cell("c", "<w:gridSpan w:val=\"0\"/>"))),
       "[a]c3[b][c]c0"},
      {"restart and two continuations",
       table(row(text_cell("m", "<w:vMerge w:val=\"restart\"/>") + text_cell("1")) + row(cell(para("x"), merge) + text_cell("2")) +
             row(cell(para(""), merge) + text_cell("3"))),
       "[m]r3[1]; [2]; [3]"},
      {"plain cell extended by a continuation", table(row(text_cell("m") + text_cell("1")) + row(cell("", merge) + text_cell("2"))), "[m]r2[1]; [2]"},
      {"continue value continues the merge",
       table(row(text_cell("m", "<w:vMerge w:val=\"restart\"/>") + text_cell("1")) + row(text_cell("n", "<w:vMerge w:val=\"continue\"/>") + text_cell("2")) +
             row(text_cell("", "<w:vMerge w:val=\"continue\"/>") + text_cell("3"))),
       "[m]r3[1]; [2]; [3]"},
      {"continue under a plain cell", table(row(text_cell("m")) + row(cell("", "<w:vMerge w:val=\"continue\"/>"))), "[m]r2; "},
      {"restart after continuations starts a new merge",
       table(row(text_cell("a", "<w:vMerge w:val=\"restart\"/>")) + row(cell("", "<w:vMerge w:val=\"continue\"/>")) +
             row(text_cell("b", "<w:vMerge w:val=\"restart\"/>")) + row(cell("", "<w:vMerge w:val=\"continue\"/>"))),
       "[a]r2; ; [b]r2; "},
      {"other values start a cell", table(row(text_cell("m")) + row(text_cell("n", "<w:vMerge w:val=\"Continue\"/>"))), "[m]; [n]"},
      {"continuation in the first row dropped", table(row(cell(para("x"), merge) + text_cell("a"))), "[a]"},
      {"continuation under a spanned cell",
       table(row(text_cell("a", "<w:gridSpan w:val=\"2\"/>") + text_cell("b")) + row(text_cell("c") + text_cell("d") + cell("", merge))),
       "[a]c2[b]r2; [c][d]"},
      // A column of equal values is data: no paragraph is dropped as a repeat.
      {"repeated paragraph kept", table(row(cell(para("A") + para("A")))), "[A/A]"},
      {"repeated halves kept", table(row(cell(para("A") + para("B") + para("A") + para("B")))), "[A/B/A/B]"},
      {"repeat in the middle kept", table(row(cell(para("A") + para("B") + para("B") + para("A")))), "[A/B/B/A]"},
      {"empty cell gets one empty paragraph", table(row(cell("<w:p/><w:p><w:r><w:t></w:t></w:r></w:p>"))), "[]"},
      {"cell alignment from cell properties only",
       table(row(text_cell("c", "<w:jc w:val=\"center\"/>") + text_cell("r", "<w:jc w:val=\"end\"/>") +
                 cell("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>p</w:t></w:r></w:p>"))),
       "[c]<[r]>[p]"},
      {"nested table between paragraphs", table(row(cell(para("before") + table(row(text_cell("n1") + text_cell("n2"))) + para("after")))),
       "[before/after{[n1][n2]}]"},
      {"nested table with its own header and merge",
       table(row(cell(table(row(text_cell("h"), "<w:tblHeader/>") + row(text_cell("m")) + row(cell("", merge)))))),
       "[{H [h]*; [m]r2; }]"},
      {"deleted text read as deleted",
       table(row(cell("<w:p><w:del><w:r><w:delText>gone</w:delText></w:r><w:r><w:t>kept</w:t></w:r></w:del></w:p>"))), "[~gone~~kept~]"},
      {"field instruction not text",
       table(row(cell("<w:p><w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>3</w:t></w:r></w:p>"))), "[3]"},
      {"references resolved", table(row(cell("<w:p><w:r><w:t>a &amp; b&#x21;</w:t></w:r></w:p>"))), "[a & b!]"},
      {"text box in both alternatives",
       table(row(cell("<w:p><w:r><w:t>before</w:t></w:r><w:r><mc:AlternateContent><mc:Choice><w:drawing><w:txbxContent>" + para("A") + para("B") +
                      "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" + para("A") + para("B") +
                      "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>after</w:t></w:r></w:p>"))),
       "[beforeafter/A/B]"},
      {"old cell properties ignored",
       table(row(text_cell("a")) + row(text_cell("b", "<w:gridSpan w:val=\"2\"/><w:tcPrChange w:id=\"1\"><w:tcPr><w:gridSpan w:val=\"5\"/><w:vMerge/><w:jc w:val=\"right\"/></w:tcPr></w:tcPrChange>"))),
       "[a]; [b]c2"},
      {"old row properties ignored",
       table(row(text_cell("a"), "<w:trPrChange w:id=\"2\"><w:trPr><w:tblHeader/></w:trPr></w:trPrChange>")), "[a]"},
      {"huge spans saturate",
       table(row(text_cell("a", "<w:gridSpan w:val=\"4294967295\"/>") + text_cell("b", "<w:gridSpan w:val=\"4294967295\"/>") +
                 text_cell("c", "<w:gridSpan w:val=\"4294967295\"/>")) +
             row(text_cell("d", "<w:gridSpan w:val=\"4294967295\"/>") + text_cell("e", "<w:gridSpan w:val=\"4294967295\"/>") +
                 text_cell("f", "<w:gridSpan w:val=\"4294967295\"/>") + cell("", merge))),
       "[a]c4294967295[b]c4294967295[c]c4294967295; [d]c4294967295[e]c4294967295[f]c4294967295"},
  };
  StyleMap styles;
  // Any w:tblHeader marks its row and the row's cells as header, even with w:val="0". Old cell and
  // row properties inside w:tcPrChange and w:trPrChange are skipped. A text box written in both
  // alternatives of mc:AlternateContent is read once, its paragraphs after the anchor's. Runs
  // inside w:del read as deleted even when they use w:t, and a field instruction is not text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = read_table(styles, c.xml);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(describe(*t), c.expected);
  }
}

TEST(TableReader, RunFormatting) {
  auto styles = parse_styles_xml(
      R"(<w:styles><w:style w:styleId="Strong"><w:rPr><w:b/></w:rPr></w:style>)"
      R"(<w:style w:styleId="Emph"><w:rPr><w:i/></w:rPr></w:style>)"
      R"(<w:style w:styleId="Code"><w:basedOn w:val="VerbatimChar"/></w:style></w:styles>)");
  ASSERT_TRUE(styles);
  // The first run takes bold from the paragraph style, italic from its run style and the rest from
  // direct properties. The second sets bold off directly, which beats the paragraph style. Its run
  // style "Code" has no properties of its own, only a base named VerbatimChar, and still yields
  // the code flag.
  const std::string xml = table(row(cell(
      R"(<w:p><w:pPr><w:pStyle w:val="Strong"/></w:pPr><w:r><w:rPr><w:rStyle w:val="Emph"/><w:sz w:val="40"/><w:color w:val="FF0000"/><w:highlight w:val="yellow"/><w:u w:val="single"/></w:rPr><w:t>x</w:t></w:r>)"
      R"(<w:r><w:rPr><w:b w:val="0"/><w:strike/><w:rStyle w:val="Code"/><w:rPrChange w:id="1"><w:rPr><w:b/><w:u/></w:rPr></w:rPrChange></w:rPr><w:t>y</w:t></w:r></w:p>)")));
  auto t = read_table(*styles, xml);
  ASSERT_TRUE(t) << t.error().message();
  const auto& runs = t->rows.at(0).cells.at(0).content.at(0).runs;
  ASSERT_EQ(runs.size(), 2u);
  // Cell runs are read as body runs: direct size, colour and highlight are kept too.
  model::TextStyle first;
  first.bold = first.italic = first.underline = true;
  first.size = 40;
  first.color = "FF0000";
  first.highlight = "yellow";
  EXPECT_EQ(runs[0].style, first);
  model::TextStyle second;
  second.strikethrough = second.code = true;
  EXPECT_EQ(runs[1].style, second);
  // The bold and underline inside w:rPrChange are old formatting and are not applied, and a
  // formatting change does not make the run a revision.
  EXPECT_EQ(runs[1].revision, model::RevisionType::None);
}

// Cell paragraphs are read by the body's paragraph reader: breaks, tabs, link targets, note references,
// revisions and the full run formatting stay; paragraph properties and list membership do not.
TEST(TableReader, CellRunsReadAsBodyRuns) {
  // Filled in so that note references, the link relationship and the list numbering can resolve.
  Definitions d;
  d.styles = *parse_styles_xml(
      R"(<w:styles><w:style w:styleId="H1"><w:name w:val="heading 1"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style></w:styles>)");
  d.numbering = *parse_numbering_xml(
      R"(<w:numbering><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)");
  d.rels.add({"rIdLink", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink", "https://example.com/x", true});
  // Map note ids to their paragraphs. References print as "[^1]" and "[^e2]", with the endnote's
  // label prefixed by "e".
  d.footnotes = {{"1", {{model::Paragraph::with_text("A note")}}}};
  d.endnotes = {{"2", {{model::Paragraph::with_text("An endnote")}}}};
  struct Case {
    const char* name;
    std::string paragraphs;
    std::string expected;  // the cell as describe() gives it
  };
  // A positional tab reads as a tab, and w:noBreakHyphen as U+2011. Paragraphs with equal text are
  // all kept. A paragraph holding only deleted text or only a note reference is not dropped as
  // blank, and a text box's paragraphs come after their anchor paragraph.
  const Case cases[] = {
      {"line break between numbers", "<w:p><w:r><w:t>17,542</w:t><w:br/><w:t>32,000</w:t></w:r></w:p>", "[17,542|32,000]"},
      {"tabs, positional tabs and special characters",
       "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:ptab w:alignment=\"right\"/><w:t>c</w:t><w:noBreakHyphen/></w:r></w:p>",
       "[a\tb\tc\u2011]"},
      {"note references", "<w:p><w:r><w:t>x</w:t><w:footnoteReference w:id=\"1\"/><w:endnoteReference w:id=\"2\"/></w:r></w:p>",
       "[x[^1][^e2]]"},
      {"a paragraph holding only a note reference stays", para("a") + "<w:p><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>", "[a/[^1]]"},
      {"insertions and deletions", "<w:p><w:ins><w:r><w:t>new</w:t></w:r></w:ins><w:del><w:r><w:delText>old</w:delText></w:r></w:del></w:p>",
       "[+new+~old~]"},
      {"a deleted paragraph is not blank", para("a") + "<w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del></w:p>" + para("b"),
       "[a/~gone~/b]"},
      {"same accepted text, one with a deletion: not a repeat",
       para("a") + "<w:p><w:r><w:t>a</w:t></w:r><w:del><w:r><w:delText>b</w:delText></w:r></w:del></w:p>", "[a/a~b~]"},
      {"repeat with the same deletion is kept",
       "<w:p><w:r><w:t>a</w:t></w:r><w:del><w:r><w:delText>b</w:delText></w:r></w:del></w:p>"
       "<w:p><w:r><w:t>a</w:t></w:r><w:del><w:r><w:delText>b</w:delText></w:r></w:del></w:p>",
       "[a~b~/a~b~]"},
      {"text box follows its anchor",
       "<w:p><w:r><w:t>anchor</w:t></w:r><w:r><w:drawing><w:txbxContent>" + para("boxed") + "</w:txbxContent></w:drawing></w:r></w:p>",
       "[anchor/boxed]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = docx::read_table(d.context(), table(row(cell(c.paragraphs))));
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(describe(*t), c.expected);
  }

  // The cell paragraph names a heading style, centring and list numbering, and wraps its run in a
  // link.
  const std::string xml = table(row(cell(
      R"(<w:p><w:pPr><w:pStyle w:val="H1"/><w:jc w:val="center"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>)"
      R"(<w:hyperlink r:id="rIdLink"><w:r><w:rPr><w:vertAlign w:val="superscript"/><w:rFonts w:ascii="Arial"/></w:rPr><w:t>link</w:t></w:r></w:hyperlink></w:p>)")));
  auto t = docx::read_table(d.context(), xml);
  ASSERT_TRUE(t) << t.error().message();
  const model::Cell& c = t->rows.at(0).cells.at(0);
  const model::Paragraph& p = c.content.at(0);
  ASSERT_EQ(p.runs.size(), 1u);
  // The link target comes from the relationship named by r:id.
  EXPECT_EQ(p.runs[0].hyperlink, "https://example.com/x");
  EXPECT_TRUE(p.runs[0].style.superscript);
  EXPECT_EQ(p.runs[0].style.font, "Arial");
  // The cell's own properties stand for the paragraph's: no heading, alignment, style or list.
  EXPECT_EQ(p.heading, model::HeadingLevel::None);
  EXPECT_EQ(p.alignment, model::TextAlignment::Left);
  EXPECT_FALSE(p.style_id);
  EXPECT_FALSE(p.style_name);
  EXPECT_FALSE(p.list_info);
  EXPECT_EQ(c.alignment, model::CellAlignment::Left);
  // Reading the list paragraph in the cell advanced no numbering counter.
  EXPECT_TRUE(d.numbering.counters.empty());
}

// Three picture forms are covered. DrawingML with wp:docPr takes its descr as alt text, and a bare
// a:blip in w:drawing has no alt text. VML imagedata takes its o:title as alt text. Each resource
// id is the relationship id as written.
TEST(TableReader, Pictures) {
  const std::string xml = table(row(cell(
      R"(<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" descr="Logo"/><a:graphic><a:blip r:embed="rId4"/></a:graphic></wp:inline></w:drawing></w:r></w:p>)"
      R"(<w:p><w:r><w:drawing><a:blip r:embed="rId5"/></w:drawing></w:r></w:p>)"
      R"(<w:p><w:r><w:t>t</w:t><w:pict><v:shape><v:imagedata r:id="rId6" o:title="old"/></v:shape></w:pict></w:r></w:p>)")));
  auto t = read_table(StyleMap{}, xml);
  ASSERT_TRUE(t) << t.error().message();
  const auto& content = t->rows.at(0).cells.at(0).content;
  // Each picture paragraph is kept, the second one too although its plain text equals the first's.
  ASSERT_EQ(content.size(), 3u);
  ASSERT_EQ(content[0].images.size(), 1u);
  EXPECT_EQ(content[0].images[0].resource_id, "rId4");
  EXPECT_EQ(content[0].images[0].alt_text, "Logo");
  ASSERT_EQ(content[1].images.size(), 1u);
  EXPECT_EQ(content[1].images[0].resource_id, "rId5");
  ASSERT_EQ(content[2].images.size(), 1u);
  EXPECT_EQ(content[2].images[0].resource_id, "rId6");
  EXPECT_EQ(content[2].images[0].alt_text, "old");
}

TEST(TableReader, NestingIsBounded) {
  // Tables nested 40 deep: 32 levels are read, the rest is left out.
  std::string xml = para("leaf");
  // Each pass wraps the previous fragment in a one-cell table, so the fortieth wrap is the
  // outermost table and "leaf" lies deepest.
  for (int i = 0; i < 40; ++i) xml = table(row(cell(para("l") + xml)));
  auto t = read_table(StyleMap{}, xml);
  ASSERT_TRUE(t) << t.error().message();
  // Depth starts at 1 for the outer table and follows the first nested table in each level's first
  // cell.
  std::size_t depth = 1;
  const model::Table* level = &*t;
  while (!level->rows.at(0).cells.at(0).nested_tables().empty()) {
    level = &level->rows[0].cells[0].nested_tables()[0];
    ++depth;
  }
  EXPECT_EQ(depth, kMaxTableDepth);
}

TEST(TableReader, Failures) {
  struct Case {
    const char* name;
    std::string xml;
  };
  // The third case fails although old row properties are otherwise skipped: the markup inside
  // w:trPrChange must still be well formed.
  const Case cases[] = {
      {"mismatched end tag", "<w:tbl><w:tr><w:tc></w:tr></w:tbl>"},
      {"cut-off markup", "<w:tbl><w:tr><w:tc><w:p"},
      {"broken inside old properties", "<w:tbl><w:tr><w:trPr><w:trPrChange><w:trPr></w:trPrChange></w:tr></w:tbl>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = read_table(StyleMap{}, c.xml);
    ASSERT_FALSE(t);
    // Errors from the table reader have kind XmlParseIn and location "table", where
    // parse_styles_xml reports a plain XmlParse.
    EXPECT_EQ(t.error().kind(), Error::Kind::XmlParseIn);
    EXPECT_EQ(t.error().location(), "table");
  }
}

}  // namespace
}  // namespace quarn::docx
