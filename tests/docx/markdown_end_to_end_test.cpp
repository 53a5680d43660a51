// Word-processing documents through quarn_to_markdown end to end: cells that keep breaks, tabs, links,
// notes and revisions; deleted and moved text under the three revision modes; list instances with
// start overrides; vertical merges continued with "continue"; headings named by their style. Each
// Markdown text is checked as written and as md4c renders it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "docx_markdown_support.h"

namespace quarn::docx_markdown {
namespace {

// Options reach markdown() as JSON strings. A case with empty options uses the defaults, which the
// cases below show keep inserted text and drop deleted text.
const char* const kRejectAll = R"({"revision_handling":"reject_all"})";
const char* const kShowMarkup = R"({"revision_handling":"show_markup"})";
const char* const kPreserveBreaks = R"({"preserve_line_breaks":true})";
const char* const kHtmlTables = R"({"table_fallback":"html"})";

// One table-driven case. DocxSource is filled by position as body, styles, numbering, notes and
// relationships, as the cases in this file use it.
struct Case {
  const char* name;
  DocxSource source;
  std::string options;  // empty: quarn_to_markdown with the flag word 0
  std::string markdown;
  std::string html;  // md4c's rendering of `markdown`
};

// Tags each failure with the case name, then checks the exact Markdown and, separately, how md4c
// renders it.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::string md = markdown(c.source, c.options);
  EXPECT_EQ(md, c.markdown);
  // Renders md, the produced text, rather than c.markdown, so the HTML check follows what was
  // actually written even when the Markdown comparison fails.
  EXPECT_EQ(html(md), c.html);
}

// md4c's HTML of a two-column table with the head "Item", "Value" around one body row.
const std::string kHead =
    "<table>\n<thead>\n<tr>\n<th>Item</th>\n<th>Value</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n";
// Closes the row opened by kHead. The cells go between the two, separated by "\n" as md4c writes
// them.
const std::string kTail = "\n</tr>\n</tbody>\n</table>\n";

// Note 0 is a separator and never appears in the output. Only note 1, which the cell references,
// is written as "[^1]: The source."
const std::string kFootnote =
    R"(<w:footnote w:type="separator" w:id="0"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
    R"(<w:footnote w:id="1"><w:p><w:r><w:t>The source.</w:t></w:r></w:p></w:footnote>)";

// Cells are read with the body's run reader: what a body paragraph keeps, a cell keeps.
TEST(DocxMarkdown, CellsKeepWhatParagraphsKeep) {
  // The true flag makes this the header row: it becomes the pipe table's head and md4c's thead.
  const std::string head = row(cell(para(run("Item"))) + cell(para(run("Value"))), true);
  const std::string link_cell = cell(para(R"(<w:hyperlink r:id="rIdLink">)" + run("site") + "</w:hyperlink>"));
  // The relationship id matches the hyperlink's r:id, so the cell's link resolves to its target
  // URL.
  const std::vector<ts::SampleRel> link = {{"rIdLink", "hyperlink", "https://example.com/", true}};
  const std::string note_cell = cell(para(run("Total") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)"));
  // The break sits inside one run between two w:t elements. With kPreserveBreaks it is written as
  // <br>, which md4c passes through as inline HTML inside the cell.
  const std::string break_cell = cell(para("<w:r><w:t>17,542</w:t><w:br/><w:t>32,000</w:t></w:r>"));
  // One cell holds both an insertion ("new ") and a deletion ("old "). The three revision modes
  // below give "thirty new days", "thirty old days", and both words marked; in the marked form the
  // spaces fall outside <ins> and ~~.
  const std::string revised_cell = cell(para(run("thirty ") + ins(run("new ")) + del(deleted_run("old ")) + run("days")));
  // In the note case md4c has no footnote syntax, so "[^1]" stays literal text and the definition
  // renders as an ordinary paragraph after the table.
  const Case cases[] = {
      {"link with its target", {table(head + row(cell(para(run("Home"))) + link_cell)), "", "", "", link}, "",
       "| Item | Value |\n| --- | --- |\n| Home | [site](https://example.com/) |",
       kHead + "<td>Home</td>\n<td><a href=\"https://example.com/\">site</a></td>" + kTail},
      {"note reference", {table(head + row(note_cell + cell(para(run("9"))))), "", "", kFootnote}, "",
       "| Item | Value |\n| --- | --- |\n| Total[^1] | 9 |\n\n\n[^1]: The source.",
       kHead + "<td>Total[^1]</td>\n<td>9</td>" + kTail + "<p>[^1]: The source.</p>\n"},
      {"line break kept as a hard break", {table(head + row(cell(para(run("Sum"))) + break_cell))}, kPreserveBreaks,
       "| Item | Value |\n| --- | --- |\n| Sum | 17,542<br>32,000 |", kHead + "<td>Sum</td>\n<td>17,542<br>32,000</td>" + kTail},
      {"tab", {table(head + row(cell(para(run("a") + "<w:r><w:tab/></w:r>" + run("b"))) + cell(para(run("1")))))}, "",
       "| Item | Value |\n| --- | --- |\n| a\tb | 1 |", kHead + "<td>a\tb</td>\n<td>1</td>" + kTail},
      {"revisions accepted", {table(head + row(cell(para(run("Term"))) + revised_cell))}, "",
       "| Item | Value |\n| --- | --- |\n| Term | thirty new days |", kHead + "<td>Term</td>\n<td>thirty new days</td>" + kTail},
      {"revisions rejected", {table(head + row(cell(para(run("Term"))) + revised_cell))}, kRejectAll,
       "| Item | Value |\n| --- | --- |\n| Term | thirty old days |", kHead + "<td>Term</td>\n<td>thirty old days</td>" + kTail},
      {"revisions shown", {table(head + row(cell(para(run("Term"))) + revised_cell))}, kShowMarkup,
       "| Item | Value |\n| --- | --- |\n| Term | thirty <ins>new</ins> ~~old~~ days |",
       kHead + "<td>Term</td>\n<td>thirty <ins>new</ins> <del>old</del> days</td>" + kTail},
  };
  for (const Case& c : cases) check(c);
}

// Deleted text is read, so each revision mode has the text it promises; moved text appears once.
TEST(DocxMarkdown, DeletedAndMovedText) {
  // The deletion comes right before the insertion, so the marked form puts ~~thirty~~ and
  // <ins>sixty</ins> side by side with no space between them.
  const DocxSource replaced{para(run("within ") + del(deleted_run("thirty")) + ins(run("sixty")) + run(" days"))};
  // The whole middle paragraph is deleted. Accepting drops it without leaving an empty paragraph,
  // so the result is "Keep\n\nEnd".
  const DocxSource only_deleted{para(run("Keep")) + para(del(deleted_run("Gone entirely"))) + para(run("End"))};
  // The text leaves the first paragraph (moveFrom) and arrives in the second (moveTo). Accepting
  // keeps only the new place and rejecting keeps only the old, so "moved" appears once in either
  // mode.
  const DocxSource moved{para(run("Alpha ") + R"(<w:moveFrom w:id="3" w:author="A">)" + run("moved ") + "</w:moveFrom>" + run("Beta")) +
                         para(run("Gamma ") + R"(<w:moveTo w:id="4" w:author="A">)" + run("moved") + "</w:moveTo>")};
  // A PAGE field wrapped in a deletion. Its instruction is in delInstrText and its result "4" is a
  // deleted run, so rejecting restores "Page 4" without the instruction text.
  const DocxSource field{para(run("Page ") + del(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:delInstrText>PAGE</w:delInstrText></w:r>)"
                                             R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" + deleted_run("4") +
                                             R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)"))};
  const Case cases[] = {
      {"replacement accepted", replaced, "", "within sixty days", "<p>within sixty days</p>\n"},
      {"replacement rejected", replaced, kRejectAll, "within thirty days", "<p>within thirty days</p>\n"},
      {"replacement shown", replaced, kShowMarkup, "within ~~thirty~~<ins>sixty</ins> days",
       "<p>within <del>thirty</del><ins>sixty</ins> days</p>\n"},
      {"deleted paragraph accepted", only_deleted, "", "Keep\n\nEnd", "<p>Keep</p>\n<p>End</p>\n"},
      {"deleted paragraph rejected", only_deleted, kRejectAll, "Keep\n\nGone entirely\n\nEnd",
       "<p>Keep</p>\n<p>Gone entirely</p>\n<p>End</p>\n"},
      {"deleted paragraph shown", only_deleted, kShowMarkup, "Keep\n\n~~Gone entirely~~\n\nEnd",
       "<p>Keep</p>\n<p><del>Gone entirely</del></p>\n<p>End</p>\n"},
      {"move accepted: the new place", moved, "", "Alpha Beta\n\nGamma moved", "<p>Alpha Beta</p>\n<p>Gamma moved</p>\n"},
      {"move rejected: the old place", moved, kRejectAll, "Alpha moved Beta\n\nGamma", "<p>Alpha moved Beta</p>\n<p>Gamma</p>\n"},
      {"move shown", moved, kShowMarkup, "Alpha ~~moved~~ Beta\n\nGamma <ins>moved</ins>",
       "<p>Alpha <del>moved</del> Beta</p>\n<p>Gamma <ins>moved</ins></p>\n"},
      {"deleted field: result read, instruction not", field, kRejectAll, "Page 4", "<p>Page 4</p>\n"},
  };
  for (const Case& c : cases) check(c);
}

// The document JSON carries deleted runs with their revision.
TEST(DocxMarkdown, JsonCarriesDeletedRuns) {
  // Deleted text and moveTo text share one paragraph. The expected JSON marks the moved-in run
  // "inserted" and the deleted run "deleted", while plain runs carry no revision key.
  const DocxSource source{para(run("within ") + del(deleted_run("thirty")) + R"(<w:moveTo w:id="4" w:author="A">)" + run("sixty") +
                               "</w:moveTo>" + run(" days"))};
  const std::string json = with_document(source, [](QuarnDocument* doc) { return take(quarn_to_json(doc, 0)); });
  // Assumes the paragraph is the first content item of the first section.
  auto runs = nlohmann::json::parse(json)["sections"][0]["content"][0]["runs"];
  EXPECT_EQ(runs, nlohmann::json::parse(R"([{"text":"within "},{"text":"thirty","revision":"deleted"},)"
                                        R"({"text":"sixty","revision":"inserted"},{"text":" days"}])"));
}

// Abstract numbering 0 has two decimal levels, each starting at 1. Every instance built by
// instance() refers to it.
const std::string kDecimalList =
    R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl>)"
    R"(<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)";

// A numbered paragraph: numPr names the list level and the instance id.
std::string item(const std::string& text, int num_id, int level = 0) {
  return para(run(text), "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::to_string(num_id) + "\"/></w:numPr>");
}

// A w:num instance of abstract list 0, with any level overrides placed inside it.
std::string instance(int num_id, const std::string& overrides = "") {
  return "<w:num w:numId=\"" + std::to_string(num_id) + "\"><w:abstractNumId w:val=\"0\"/>" + overrides + "</w:num>";
}

std::string start_override(int level, int value) {
  return "<w:lvlOverride w:ilvl=\"" + std::to_string(level) + "\"><w:startOverride w:val=\"" + std::to_string(value) + "\"/></w:lvlOverride>";
}

// A list instance with a start override counts that level from the given value.
TEST(DocxMarkdown, StartOverrides) {
  // Six separate instances, where instance i starts level 0 at i and holds only item i. Each
  // one-item list is numbered i, so the output reads 1 to 6 and md4c sees one continuous ordered
  // list.
  std::string six_body, six_numbering = kDecimalList;
  for (int i = 1; i <= 6; ++i) {
    six_body += item("item " + std::to_string(i), i);
    six_numbering += instance(i, start_override(0, i));
  }
  // The second case has two items in instance 1 overridden to start at 4, giving "4." and "5.",
  // which md4c renders as <ol start="4">.
  const Case cases[] = {
      {"six instances with overrides 1 to 6", {six_body, "", six_numbering}, "",
       "1. item 1\n2. item 2\n3. item 3\n4. item 4\n5. item 5\n6. item 6",
       "<ol>\n<li>item 1</li>\n<li>item 2</li>\n<li>item 3</li>\n<li>item 4</li>\n<li>item 5</li>\n<li>item 6</li>\n</ol>\n"},
      {"an override that starts a list at 4", {item("four", 1) + item("five", 1), "", kDecimalList + instance(1, start_override(0, 4))}, "",
       "4. four\n5. five", "<ol start=\"4\">\n<li>four</li>\n<li>five</li>\n</ol>\n"},
  };
  for (const Case& c : cases) check(c);
}

// LibreOffice continues a vertical merge with "continue".
TEST(DocxMarkdown, MergeContinuedWithContinue) {
  // A cell marked restart opens a vertical merge, and each following cell in that column marked
  // continue extends it.
  const std::string restart = R"(<w:vMerge w:val="restart"/>)";
  const std::string next = R"(<w:vMerge w:val="continue"/>)";
  // North restarts the merge in the first data row, and the empty first cell of the next row
  // continues it.
  const DocxSource merged{table(row(cell(para(run("Region"))) + cell(para(run("Q1"))) + cell(para(run("Q2"))), true) +
                                row(cell(para(run("North")), restart) + cell(para(run("10"))) + cell(para(run("20")))) +
                                row(cell(para(""), next) + cell(para(run("30"))) + cell(para(run("40")))) +
                                row(cell(para(run("South"))) + cell(para(run("50"))) + cell(para(run("60")))))};
  // The HTML fallback puts rowspan="2" on North and omits the covered cell. md4c passes the HTML
  // block through and adds only a final newline.
  const std::string kMergedHtml =
      "<table>\n  <tr>\n    <th>Region</th>\n    <th>Q1</th>\n    <th>Q2</th>\n  </tr>\n  <tr>\n    <td rowspan=\"2\">North</td>\n"
      "    <td>10</td>\n    <td>20</td>\n  </tr>\n  <tr>\n    <td>30</td>\n    <td>40</td>\n  </tr>\n  <tr>\n    <td>South</td>\n"
      "    <td>50</td>\n    <td>60</td>\n  </tr>\n</table>";
  // Pipe tables cannot span rows, so the covered cell is written empty as "|  |" and North keeps
  // no span.
  const Case cases[] = {
      {"html fallback spans the rows", merged, kHtmlTables, kMergedHtml, kMergedHtml + "\n"},
      {"pipe table leaves the covered cell empty", merged, "",
       "| Region | Q1 | Q2 |\n| --- | --- | --- |\n| North | 10 | 20 |\n|  | 30 | 40 |\n| South | 50 | 60 |",
       "<table>\n<thead>\n<tr>\n<th>Region</th>\n<th>Q1</th>\n<th>Q2</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>North</td>\n<td>10</td>\n"
       "<td>20</td>\n</tr>\n<tr>\n<td></td>\n<td>30</td>\n<td>40</td>\n</tr>\n<tr>\n<td>South</td>\n<td>50</td>\n<td>60</td>\n</tr>\n"
       "</tbody>\n</table>\n"},
  };
  for (const Case& c : cases) check(c);
}

// A paragraph style named "heading 1" to "heading 6" without an outline level makes a heading.
TEST(DocxMarkdown, HeadingStylesByName) {
  // Name matching ignores case and the space: "heading 1" gives h1 and "Heading2" gives h2. An
  // outline level overrides the name: H3's level 1 gives h2 and Body's level 9 gives a plain
  // paragraph. "heading 7" is past 6 and stays a paragraph.
  const std::string styles =
      R"(<w:style w:type="paragraph" w:styleId="H1"><w:name w:val="heading 1"/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="H2"><w:name w:val="Heading2"/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="H3"><w:name w:val="HEADING 3"/><w:pPr><w:outlineLvl w:val="1"/></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="H7"><w:name w:val="heading 7"/></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Body"><w:name w:val="heading 4"/><w:pPr><w:outlineLvl w:val="9"/></w:pPr></w:style>)";
  // pStyle names the style id, not the style name, so headings are found through the styles part.
  auto styled = [](const std::string& id, const std::string& text) { return para(run(text), "<w:pStyle w:val=\"" + id + "\"/>"); };
  const Case cases[] = {
      {"names and outline levels",
       {styled("H1", "Report") + styled("H2", "Scope") + styled("H3", "Level from outline") + styled("H7", "Seven") + styled("Body", "Outline wins"),
        styles},
       "",
       "# Report\n\n## Scope\n\n## Level from outline\n\nSeven\n\nOutline wins",
       "<h1>Report</h1>\n<h2>Scope</h2>\n<h2>Level from outline</h2>\n<p>Seven</p>\n<p>Outline wins</p>\n"},
  };
  for (const Case& c : cases) check(c);
}

// LibreOffice's own file (source: sources/merged_heading.fodt): "Heading 1" without outline level and
// a merge continued with "continue", as a pipe table.
TEST(DocxMarkdown, LibreOfficeMergeAndHeading) {
  // The data root comes from QUARN_TEST_DATA, otherwise "tests/data" relative to the working
  // directory.
  const char* root = std::getenv("QUARN_TEST_DATA");
  const std::string path = std::string(root ? root : "tests/data") + "/docx/merged_heading.docx";
  QuarnDocument* doc = quarn_parse_file(path.c_str());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  const std::string md = take(quarn_to_markdown(doc, 0));
  quarn_free_document(doc);
  // Only the text before the later table starting "| x1" is compared; if that marker is missing,
  // find gives npos and the whole output is compared. Here the merge covers three rows, so two
  // cells below North are empty.
  EXPECT_EQ(md.substr(0, md.find("\n\n| x1")),
            "# Quarterly figures\n\nSales by region.\n\n| Region | Q1 | Notes |\n| --- | --- | --- |\n| North | 10 | Before inner |\n"
            "|  | 30 | late |\n|  | 50 | final |\n| South | 70 | ok |");
  const std::string h = html(md);
  // These HTML checks look for fragments rather than comparing the whole rendering.
  EXPECT_NE(h.find("<h1>Quarterly figures</h1>"), std::string::npos) << h;
  EXPECT_NE(h.find("<tr>\n<td>North</td>\n<td>10</td>\n<td>Before inner</td>\n</tr>\n<tr>\n<td></td>\n<td>30</td>"), std::string::npos) << h;
}

// The paragraphs of a note are set apart by one space.
TEST(DocxMarkdown, NoteParagraphsJoinedWithASpace) {
  const std::string notes = R"(<w:footnote w:id="1"><w:p><w:r><w:t>First note.</w:t></w:r></w:p><w:p><w:r><w:t>Second</w:t></w:r></w:p></w:footnote>)";
  // The note's two paragraphs are joined by one space, giving "First note. Second".
  const std::string md = markdown({para(run("Text") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)"), "", "", notes});
  EXPECT_EQ(md, "Text[^1]\n\n[^1]: First note. Second");
}

}  // namespace
}  // namespace quarn::docx_markdown
