// Table rows inserted or deleted as tracked changes, through every output of the C interface: the
// rows each reading of the changes leaves out, the merges recounted over the rows kept, the tables
// nested in rows left out, and notes whose whole text is such a table.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "docx_markdown_support.h"

namespace quarn::docx_markdown {
namespace {

// Holds one string per output of the C interface for one parsed document. When parsing fails only
// `markdown` is set, to "<parse failed>", so every exact comparison fails and the cause shows in
// the first one.
struct Outputs {
  std::string markdown, html, refused, refused_html, marked, text, plain, csv, tsv, json;
};

// Serializes the source to the bytes of a package, parses them once and renders every output from
// that one document before freeing it. The byte vector lives until return, past every call that
// uses `doc`.
Outputs outputs_of(const DocxSource& source) {
  Outputs o;
  const std::vector<std::uint8_t> zip = source.bytes();
  QuarnDocument* doc = quarn_parse_bytes(zip.data(), zip.size());
  if (!doc) {
    o.markdown = "<parse failed>";
    return o;
  }
  auto with = [&](const char* options) { return take(quarn_to_markdown_with_options(doc, options)); };
  o.markdown = take(quarn_to_markdown(doc, 0));
  o.html = with(R"({"table_fallback":"html"})");
  // "reject_all" reads the changes the other way: inserted rows are left out and deleted rows are
  // kept.
  o.refused = with(R"({"revision_handling":"reject_all"})");
  o.refused_html = with(R"({"revision_handling":"reject_all","table_fallback":"html"})");
  // The marked output is never compared exactly. It only has to contain every word of both
  // readings and keep its note marks paired.
  o.marked = with(R"({"revision_handling":"show_markup","table_fallback":"html"})");
  o.text = take(quarn_to_text(doc));
  o.plain = take(quarn_plain_text(doc));
  // As the expected values show, argument 0 gives the comma-separated listing and 1 the
  // tab-separated one, each wrapped in a JSON array of objects with index, section and text.
  o.csv = take(quarn_tables(doc, 0));
  o.tsv = take(quarn_tables(doc, 1));
  o.json = take(quarn_to_json(doc, 1));
  // Freed only after every output has been taken into a std::string.
  quarn_free_document(doc);
  return o;
}

// A row whose properties hold the tracked change `kind` ("w:del", "w:ins", "w:moveFrom", "w:moveTo").
std::string changed_row(const std::string& kind, const std::string& cells) {
  // The change element sits in the row's w:trPr with a fixed id and author. `kind` is spliced in
  // as written, and the cells follow the properties.
  return "<w:tr><w:trPr><" + kind + R"( w:id="9" w:author="A"/></w:trPr>)" + cells + "</w:tr>";
}
// The restart value opens a vertical merge; the bare element continues the merge above it.
const std::string kRestart = R"(<w:vMerge w:val="restart"/>)";
const std::string kContinue = "<w:vMerge/>";

std::string footnote(const std::string& id, const std::string& content) {
  // The first paragraph holds only the note mark, so in these fixtures the note's text is whatever
  // `content` is, here a single table.
  return R"(<w:footnote w:id=")" + id + R"("><w:p><w:r><w:footnoteRef/></w:r></w:p>)" + content + "</w:footnote>";
}
std::string note_reference(const std::string& id) {
  return R"(<w:r><w:footnoteReference w:id=")" + id + R"("/></w:r>)";
}

// Counts overlapping occurrences too, because the search resumes one character after each hit:
// count("aaa", "aa") is 2.
std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Every note mark "[^x]" of `out` has its definition "[^x]:", and every definition a mark.
::testing::AssertionResult marks_lead_somewhere(const std::string& out) {
  // Group 1 is the label. Group 2 is ":" for a definition and empty for a mark, so "[^3]:" adds
  // "3" to the definitions and "[^3]" adds "3" to the marks.
  static const std::regex mark(R"(\[\^([^\]]+)\](:?))");
  std::set<std::string> marks, definitions;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), mark); it != std::sregex_iterator(); ++it)
    ((*it)[2].length() != 0 ? definitions : marks).insert((*it)[1].str());
  if (marks == definitions) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << marks.size() << " marks, " << definitions.size() << " definitions in:\n" << out;
}

// The comma-separated listing with its fields separated by tabs (escaped in the JSON text); the
// commas of the JSON itself stand before a quote or a brace. The fixtures' cells hold no commas.
std::string tab_separated(const std::string& csv) {
  std::string out;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    // The JSON commas kept by this rule are those before a quote (`1,"section"`) or before a brace
    // (between objects). A cell comma becomes the two characters backslash and t, the JSON escape
    // of a tab. For example `"H1,H2\r\n,b` becomes `"H1\tH2\r\n\tb`, with the tabs escaped.
    const bool json = i + 1 < csv.size() && (csv[i + 1] == '"' || csv[i + 1] == '{');
    out += csv[i] == ',' && !json ? std::string("\\t") : std::string(1, csv[i]);
  }
  return out;
}

// Each case builds one table with changed rows and checks every output in the accepted reading
// (the defaults) and in the refused one ("reject_all"). In each reading, vertical merges are
// recounted over just the rows that reading keeps.
TEST(RowRevisions, EveryOutputInBothReadings) {
  struct Case {
    const char* name;
    // The document body; the last case also passes its footnote definitions. outputs_of parses the
    // package that bytes() builds from it.
    DocxSource source;
    // The exact outputs; the tab-separated listing is the comma-separated one with tabs.
    std::string markdown, html, refused, refused_html, text, plain, csv;
    // Rows written with their own mark in the JSON form.
    std::size_t json_row_marks;
  };
  // The first six cases start their tables with this plain two-cell row, which the Markdown writes
  // as the header.
  const std::string header = row(cell(para(run("H1"))) + cell(para(run("H2"))));
  // In the first case the deleted row holds the merge's start "m". Accepted, that row goes, and
  // the first kept continuation heads the merge with rowspan 2 and no text; refused, "m" keeps
  // rowspan 3. In the third case both continuations are deleted, so "m" spans one row, no merge is
  // left and the HTML fallback yields the plain pipe table. A moveTo row is read like an insertion
  // and a moveFrom row like a deletion.
  const Case cases[] = {
      {"a deleted row holding a merge's start",
       DocxSource(table(header +
                        changed_row("w:del", cell(para(deleted_run("m")), kRestart) + cell(para(deleted_run("a")))) +
                        row(cell(para(""), kContinue) + cell(para(run("b")))) +
                        row(cell(para(""), kContinue) + cell(para(run("c")))))),
       "| H1 | H2 |\n| --- | --- |\n|  | b |\n|  | c |",
       "<table>\n  <tr>\n    <td>H1</td>\n    <td>H2</td>\n  </tr>\n  <tr>\n    <td rowspan=\"2\"></td>\n    <td>b</td>\n  </tr>\n  <tr>\n    <td>c</td>\n  </tr>\n</table>",
       "| H1 | H2 |\n| --- | --- |\n| m | a |\n|  | b |\n|  | c |",
       "<table>\n  <tr>\n    <td>H1</td>\n    <td>H2</td>\n  </tr>\n  <tr>\n    <td rowspan=\"3\">m</td>\n    <td>a</td>\n  </tr>\n  <tr>\n    <td>b</td>\n  </tr>\n  <tr>\n    <td>c</td>\n  </tr>\n</table>",
       "+-----+-----+\n| H1  | H2  |\n|     | b   |\n|     | c   |\n+-----+-----+",
       "H1\tH2\nb\nc",
       "[{\"index\":1,\"section\":1,\"text\":\"H1,H2\\r\\n,b\\r\\n,c\\r\\n\"}]", 1},
      {"a deleted row inside a merge",
       DocxSource(table(header + row(cell(para(run("m")), kRestart) + cell(para(run("a")))) +
                        changed_row("w:del", cell(para(""), kContinue) + cell(para(deleted_run("x")))) +
                        row(cell(para(""), kContinue) + cell(para(run("c")))))),
       "| H1 | H2 |\n| --- | --- |\n| m | a |\n|  | c |",
       "<table>\n  <tr>\n    <td>H1</td>\n    <td>H2</td>\n  </tr>\n  <tr>\n    <td rowspan=\"2\">m</td>\n    <td>a</td>\n  </tr>\n  <tr>\n    <td>c</td>\n  </tr>\n</table>",
       "| H1 | H2 |\n| --- | --- |\n| m | a |\n|  | x |\n|  | c |",
       "<table>\n  <tr>\n    <td>H1</td>\n    <td>H2</td>\n  </tr>\n  <tr>\n    <td rowspan=\"3\">m</td>\n    <td>a</td>\n  </tr>\n  <tr>\n    <td>x</td>\n  </tr>\n  <tr>\n    <td>c</td>\n  </tr>\n</table>",
       "+-----+-----+\n| H1  | H2  |\n| m   | a   |\n|     | c   |\n+-----+-----+",
       "H1\tH2\nm\ta\nc",
       "[{\"index\":1,\"section\":1,\"text\":\"H1,H2\\r\\nm,a\\r\\n,c\\r\\n\"}]", 1},
      {"a merge whose later rows are deleted",
       DocxSource(table(header + row(cell(para(run("m")), kRestart) + cell(para(run("a")))) +
                        changed_row("w:del", cell(para(""), kContinue) + cell(para(deleted_run("x")))) +
                        changed_row("w:del", cell(para(""), kContinue) + cell(para(deleted_run("y")))))),
       "| H1 | H2 |\n| --- | --- |\n| m | a |",
       "| H1 | H2 |\n| --- | --- |\n| m | a |",
       "| H1 | H2 |\n| --- | --- |\n| m | a |\n|  | x |\n|  | y |",
       "<table>\n  <tr>\n    <td>H1</td>\n    <td>H2</td>\n  </tr>\n  <tr>\n    <td rowspan=\"3\">m</td>\n    <td>a</td>\n  </tr>\n  <tr>\n    <td>x</td>\n  </tr>\n  <tr>\n    <td>y</td>\n  </tr>\n</table>",
       "+-----+-----+\n| H1  | H2  |\n| m   | a   |\n+-----+-----+",
       "H1\tH2\nm\ta",
       "[{\"index\":1,\"section\":1,\"text\":\"H1,H2\\r\\nm,a\\r\\n\"}]", 2},
      {"inserted and moved rows",
       DocxSource(table(header + changed_row("w:ins", cell(para(run("n1"))) + cell(para(run("n2")))) +
                        changed_row("w:moveTo", cell(para(run("v1"))) + cell(para(run("v2")))) +
                        changed_row("w:moveFrom", cell(para(run("o1"))) + cell(para(run("o2")))) +
                        row(cell(para(run("k1"))) + cell(para(run("k2")))))),
       "| H1 | H2 |\n| --- | --- |\n| n1 | n2 |\n| v1 | v2 |\n| k1 | k2 |",
       "| H1 | H2 |\n| --- | --- |\n| n1 | n2 |\n| v1 | v2 |\n| k1 | k2 |",
       "| H1 | H2 |\n| --- | --- |\n| o1 | o2 |\n| k1 | k2 |",
       "| H1 | H2 |\n| --- | --- |\n| o1 | o2 |\n| k1 | k2 |",
       "+-----+-----+\n| H1  | H2  |\n| n1  | n2  |\n| v1  | v2  |\n| k1  | k2  |\n+-----+-----+",
       "H1\tH2\nn1\tn2\nv1\tv2\nk1\tk2",
       "[{\"index\":1,\"section\":1,\"text\":\"H1,H2\\r\\nn1,n2\\r\\nv1,v2\\r\\nk1,k2\\r\\n\"}]", 3},
      {"an inserted row holding a merge's start",
       DocxSource(table(header + changed_row("w:ins", cell(para(run("m")), kRestart) + cell(para(run("a")))) +
                        row(cell(para(""), kContinue) + cell(para(run("b")))))),
       "| H1 | H2 |\n| --- | --- |\n| m | a |\n|  | b |",
       "<table>\n  <tr>\n    <td>H1</td>\n    <td>H2</td>\n  </tr>\n  <tr>\n    <td rowspan=\"2\">m</td>\n    <td>a</td>\n  </tr>\n  <tr>\n    <td>b</td>\n  </tr>\n</table>",
       "| H1 | H2 |\n| --- | --- |\n|  | b |",
       "| H1 | H2 |\n| --- | --- |\n|  | b |",
       "+-----+-----+\n| H1  | H2  |\n| m   | a   |\n|     | b   |\n+-----+-----+",
       "H1\tH2\nm\ta\nb",
       "[{\"index\":1,\"section\":1,\"text\":\"H1,H2\\r\\nm,a\\r\\n,b\\r\\n\"}]", 1},
      {"a deleted row whose cell holds a nested table",
       DocxSource(table(header +
                        changed_row("w:del", cell(para(run("d")) + table(row(cell(para(run("n1"))) + cell(para(run("n2")))))) +
                                                 cell(para(run("e")))) +
                        row(cell(para(run("k1"))) + cell(para(run("k2")))))),
       "| H1 | H2 |\n| --- | --- |\n| k1 | k2 |",
       "| H1 | H2 |\n| --- | --- |\n| k1 | k2 |",
       "| H1 | H2 |\n| --- | --- |\n| d | e |\n| k1 | k2 |\n\n| n1 | n2 |\n| --- | --- |",
       "| H1 | H2 |\n| --- | --- |\n| d | e |\n| k1 | k2 |\n\n| n1 | n2 |\n| --- | --- |",
       "+-----+-----+\n| H1  | H2  |\n| k1  | k2  |\n+-----+-----+",
       "H1\tH2\nk1\tk2",
       "[{\"index\":1,\"section\":1,\"text\":\"H1,H2\\r\\nk1,k2\\r\\n\"}]", 1},
      {"a table whose only row is deleted",
       DocxSource(para(run("before")) + table(changed_row("w:del", cell(para(deleted_run("x"))))) + para(run("after"))),
       "before\n\nafter",
       "before\n\nafter",
       "before\n\n| x |\n| --- |\n\n\nafter",
       "before\n\n| x |\n| --- |\n\n\nafter",
       "before\n\nafter",
       "before\nafter",
       "[]", 1},
      {"notes whose whole text is a deleted or an inserted table",
       DocxSource(para(run("Body") + note_reference("2") + run(" and") + note_reference("3")), "", "",
                  footnote("2", table(changed_row("w:del", cell(para(deleted_run("gone")))))) +
                      footnote("3", table(changed_row("w:ins", cell(para(run("new"))))))),
       "Body and[^3]\n\n[^3]: new",
       "Body and[^3]\n\n[^3]: new",
       "Body[^2] and\n\n[^2]: gone",
       "Body[^2] and\n\n[^2]: gone",
       "Body and[^3]\n\n[^3]: new",
       "Body and[^3]\n[^3]: new",
       "[]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outputs o = outputs_of(c.source);
    EXPECT_EQ(o.markdown, c.markdown);
    EXPECT_EQ(o.html, c.html);
    // Refused, the nested-table case writes the table nested in the deleted row after the outer
    // table. Accepted, that nested table goes with its row.
    EXPECT_EQ(o.refused, c.refused);
    EXPECT_EQ(o.refused_html, c.refused_html);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.plain, c.plain);
    EXPECT_EQ(o.csv, c.csv);
    // The tab-separated listing is not written out per case; tab_separated derives it from the
    // expected comma-separated one.
    EXPECT_EQ(o.tsv, tab_separated(c.csv));
    // Counts the end of a row's cell array followed by its "revision" key, one per changed row: 3
    // in the case with inserted and moved rows. The last case expects none although its note
    // tables hold changed rows.
    EXPECT_EQ(count(o.json, R"(],"revision":")"), c.json_row_marks) << o.json;
    // In the notes case, a note whose whole text is a table left out by the reading disappears
    // together with its mark. Accepted drops note 2 and "[^2]", refused drops note 3 and "[^3]",
    // and no output may keep a mark or a definition alone.
    for (const std::string* out : {&o.markdown, &o.html, &o.refused, &o.refused_html, &o.marked, &o.text, &o.plain})
      EXPECT_TRUE(marks_lead_somewhere(*out));
    // Shown with their marks, the rows of both readings are there.
    static const std::regex word("[A-Za-z0-9]+");
    // Every word of the accepted and the refused Markdown must appear in the marked output. find()
    // matches substrings, so a word also passes when it occurs inside a longer one.
    for (const std::string* out : {&o.markdown, &o.refused}) {
      for (auto it = std::sregex_iterator(out->begin(), out->end(), word); it != std::sregex_iterator(); ++it)
        EXPECT_NE(o.marked.find(it->str()), std::string::npos) << it->str() << " in:\n" << o.marked;
    }
  }
}

}  // namespace
}  // namespace quarn::docx_markdown
