// Word documents through the C interface where the text shown depends on the renderers: every output
// without revision options shows the accepted text (deleted runs left out of plain text, text
// rendering and tables), a line break without preserve_line_breaks becomes a space, a numbered item
// that restarts its count starts a new list, and the HTML table fallback keeps nested tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "docx_markdown_support.h"

namespace quarn::docx_markdown {
namespace {

std::string data_file(const std::string& name) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  return std::string(root ? root : "tests/data") + "/docx/" + name;
}

// One call on a document parsed from a file.
template <typename Render>
std::string with_file(const std::string& name, Render render) {
  QuarnDocument* doc = quarn_parse_file(data_file(name).c_str());
  if (!doc) return std::string("<parse failed: ") + (quarn_last_error() ? quarn_last_error() : "") + ">";
  std::string out = render(doc);
  quarn_free_document(doc);
  return out;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(DocxAcceptedText, OutputsWithoutRevisionOptionsLeaveDeletedTextOut) {
  const DocxSource source{para(run("within ") + del(deleted_run("thirty")) + ins(run("sixty")) + run(" days")) +
                          table(row(cell(para(run("Term")))) + row(cell(para(run("net ") + del(deleted_run("old ")) + run("days")))))};
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {"plain text", with_document(source, [](QuarnDocument* d) { return take(quarn_plain_text(d)); }),
       "within sixty days\nTerm\nnet days"},
      {"comma-separated tables", with_document(source, [](QuarnDocument* d) { return take(quarn_tables(d, 0)); }),
       R"([{"index":1,"section":1,"text":"Term\r\nnet days\r\n"}])"},
      {"tab-separated tables", with_document(source, [](QuarnDocument* d) { return take(quarn_tables(d, 1)); }),
       R"([{"index":1,"section":1,"text":"Term\r\nnet days\r\n"}])"},
      {"text rendering has no deleted words",
       std::to_string(count(with_document(source, [](QuarnDocument* d) { return take(quarn_to_text(d)); }), "thirty") +
                      count(with_document(source, [](QuarnDocument* d) { return take(quarn_to_text(d)); }), "old")),
       "0"},
      {"LibreOffice tracked changes, plain text", with_file("tracked.docx", [](QuarnDocument* d) { return take(quarn_plain_text(d)); }),
       "Kept text added text and the rest."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

// A line break without preserve_line_breaks never glues the words or numbers around it.
TEST(DocxAcceptedText, LineBreaksBecomeSpaces) {
  const std::string broken = "<w:r><w:t>17,542</w:t><w:br/><w:t>32,000</w:t></w:r>";
  const DocxSource body{para("<w:r><w:t>Hello</w:t><w:br/><w:t>World</w:t></w:r>")};
  const DocxSource in_cell{table(row(cell(para(run("Total"))), true) + row(cell(para(broken))))};
  EXPECT_EQ(markdown(body), "Hello World");
  EXPECT_EQ(html(markdown(body)), "<p>Hello World</p>\n");
  const std::string md = markdown(in_cell);
  EXPECT_EQ(md, "| Total |\n| --- |\n| 17,542 32,000 |");
  EXPECT_EQ(html(md), "<table>\n<thead>\n<tr>\n<th>Total</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>17,542 32,000</td>\n</tr>\n</tbody>\n</table>\n");
}

// A list instance restarted by a start override gives "1." again, which CommonMark only shows as a
// new list.
TEST(DocxAcceptedText, RestartedListIsANewList) {
  const std::string numbering =
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
      R"(<w:num w:numId="2"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>)";
  auto item = [](const std::string& text, const char* num_id) {
    return para(run(text), std::string("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"") + num_id + "\"/></w:numPr>");
  };
  const std::string md = markdown({item("one", "1") + item("two", "1") + item("again", "2"), "", numbering});
  const std::string h = html(md);
  EXPECT_EQ(count(h, "<ol>"), 2u) << md;
  EXPECT_NE(h.find("<li>one</li>\n<li>two</li>\n</ol>"), std::string::npos) << md;
  EXPECT_NE(h.find("<ol>\n<li>again</li>\n</ol>"), std::string::npos) << md;
}

// LibreOffice's file with a merge continued by "continue" and a nested table: under the HTML
// fallback the merged cell spans its rows and the nested table stays inside its cell.
TEST(DocxAcceptedText, LibreOfficeMergeAndNestedTableAsHtml) {
  const std::string md =
      with_file("merged_heading.docx", [](QuarnDocument* d) { return take(quarn_to_markdown_with_options(d, R"({"table_fallback":"html"})")); });
  const std::string h = html(md);
  EXPECT_NE(h.find("<h1>Quarterly figures</h1>"), std::string::npos) << md;
  EXPECT_NE(md.find("<td rowspan=\"3\">North</td>"), std::string::npos) << md;
  EXPECT_EQ(count(md, "<table"), 2u) << md;
  const std::size_t cell = md.find("Before inner");
  const std::size_t inner = md.find("x1");
  const std::size_t after = md.find("late");
  ASSERT_NE(cell, std::string::npos) << md;
  ASSERT_NE(inner, std::string::npos) << md;
  ASSERT_NE(after, std::string::npos) << md;
  EXPECT_LT(cell, inner) << md;
  EXPECT_LT(inner, after) << md;
}

}  // namespace
}  // namespace quarn::docx_markdown
