// Nothing a Word document holds is lost on the way out: small documents, each the smallest that shows
// one loss, read through the C interface and written as Markdown, as text and as plain text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "docx/docx_markdown_support.h"
#include "quarn.h"

namespace quarn::docx_markdown {
namespace {

struct Outputs {
  std::string markdown;
  std::string text;
  std::string plain;
};

// The three writings of a package of `parts` (the content types and package relationships added).
Outputs outputs_of(ts::PackageParts parts, const std::string& options = "") {
  parts.emplace_back("[Content_Types].xml", ts::kWordContentTypes);
  parts.emplace_back("_rels/.rels", ts::kWordPackageRels);
  const std::vector<std::uint8_t> zip = ts::make_zip(parts);
  QuarnDocument* doc = quarn_parse_bytes(zip.data(), zip.size());
  if (!doc) return {"<parse failed>", "<parse failed>", "<parse failed>"};
  Outputs out{take(options.empty() ? quarn_to_markdown(doc, 0) : quarn_to_markdown_with_options(doc, options.c_str())),
              take(quarn_to_text(doc)), take(quarn_plain_text(doc))};
  quarn_free_document(doc);
  return out;
}

// Whether every word of `words` appears in `out`, each after the one before it.
::testing::AssertionResult words_in_order(const std::string& out, const std::string& words) {
  std::istringstream in(words);
  std::size_t at = 0;
  for (std::string w; in >> w;) {
    const std::size_t found = out.find(w, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "\"" << w << "\" missing after " << at << " in:\n" << out;
    at = found + w.size();
  }
  return ::testing::AssertionSuccess();
}

ts::PackageParts body_only(const std::string& body, const std::vector<ts::SampleRel>& rels = {}) {
  ts::PackageParts parts{{"word/document.xml", ts::word_document(body)}};
  if (!rels.empty()) parts.emplace_back("word/_rels/document.xml.rels", ts::relationships_xml(rels));
  return parts;
}

std::string deleted_row(const std::string& cells) {
  return R"(<w:tr><w:trPr><w:del w:id="9" w:author="A"/></w:trPr>)" + cells + "</w:tr>";
}

TEST(KeptContent, EveryWordInEveryOutput) {
  // A footnote whose body has a link, emphasis, a tab and a break, in two paragraphs; its link target
  // comes from the notes part's own relationships.
  ts::PackageParts note = body_only(para(run("Body") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)"),
                                    {{"rIdNotes", "footnotes", "footnotes.xml"}});
  note.emplace_back(
      "word/footnotes.xml",
      part("w:footnotes",
           R"(<w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> See </w:t></w:r>)"
           R"(<w:r><w:rPr><w:b/></w:rPr><w:t>Smith</w:t></w:r><w:r><w:t xml:space="preserve"> at </w:t></w:r>)"
           R"(<w:hyperlink r:id="rIdA"><w:r><w:t>the archive</w:t></w:r></w:hyperlink>)"
           R"(<w:r><w:t>, p.</w:t><w:tab/><w:t>12</w:t><w:br/><w:t>Second line</w:t></w:r></w:p>)"
           R"(<w:p><w:r><w:t>Next paragraph</w:t></w:r></w:p></w:footnote>)"));
  note.emplace_back("word/_rels/footnotes.xml.rels",
                    ts::relationships_xml({{"rIdA", "hyperlink", "https://example.org/archive", true}}));

  struct Case {
    const char* name;
    ts::PackageParts parts;
    std::string words;
    std::vector<std::string> in_markdown;
  };
  const Case cases[] = {
      {"note body read as paragraphs", note, "Body See Smith at the archive p. 12 Second line Next paragraph",
       {"**Smith**", "[the archive](https://example.org/archive)"}},
      {"nested table text in its cell",
       body_only(table(row(cell(table(row(cell(para(run("inner"))) + cell(para(run("words")))))))) +
                 para(run("after"))),
       "inner words after",
       {}},
      {"repeated cell lines kept",
       body_only(table(row(cell(para(run("Tax"))) + cell(para(run("43000")) + para(run("43000")) + para(run("8600")))) +
                       row(cell(para(run("Due"))) + cell(para(run("8600")) + para(run("8600")))))),
       "Tax 43000 43000 8600 Due 8600 8600",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outputs out = outputs_of(c.parts);
    EXPECT_TRUE(words_in_order(out.markdown, c.words));
    EXPECT_TRUE(words_in_order(out.text, c.words));
    EXPECT_TRUE(words_in_order(out.plain, c.words));
    for (const std::string& m : c.in_markdown) EXPECT_NE(out.markdown.find(m), std::string::npos) << m << "\n" << out.markdown;
  }
}

TEST(KeptContent, NoteKeepsLinksAndFormattingInOneDefinition) {
  ts::PackageParts parts = body_only(para(run("Body") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)"),
                                     {{"rIdNotes", "footnotes", "footnotes.xml"}});
  parts.emplace_back("word/footnotes.xml",
                     part("w:footnotes", R"(<w:footnote w:id="1"><w:p><w:hyperlink r:id="rIdA"><w:r><w:t>only a link</w:t></w:r></w:hyperlink></w:p>)"
                                         R"(<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>more</w:t></w:r></w:p></w:footnote>)"));
  parts.emplace_back("word/_rels/footnotes.xml.rels",
                     ts::relationships_xml({{"rIdA", "hyperlink", "https://example.org/x", true}}));
  const Outputs out = outputs_of(parts);
  // The note's paragraphs run on as one definition.
  EXPECT_NE(out.markdown.find("[^1]: [only a link](https://example.org/x) *more*"), std::string::npos) << out.markdown;
  EXPECT_NE(out.plain.find("[^1]: only a link\nmore"), std::string::npos) << out.plain;
  EXPECT_NE(out.text.find("[^1]: only a link\nmore"), std::string::npos) << out.text;
}

// A row whose properties mark it deleted is gone once changes are accepted, stays when they are
// refused, and is struck when they are shown.
TEST(KeptContent, DeletedTableRows) {
  const ts::PackageParts parts = body_only(
      table(row(cell(para(run("head"))) + cell(para(run("more")))) +
            deleted_row(cell(para(run("gone"))) + cell(para(""))) + row(cell(para(run("kept"))) + cell(para(run("row"))))) +
      table(deleted_row(cell(para(run("all"))))));
  const Outputs accepted = outputs_of(parts);
  EXPECT_EQ(accepted.markdown.find("gone"), std::string::npos) << accepted.markdown;
  EXPECT_EQ(accepted.markdown.find("|  |  |"), std::string::npos) << accepted.markdown;
  EXPECT_EQ(accepted.markdown.find("all"), std::string::npos) << accepted.markdown;
  EXPECT_TRUE(words_in_order(accepted.markdown, "head more kept row"));
  EXPECT_EQ(accepted.plain, "head\tmore\nkept\trow");
  EXPECT_EQ(accepted.text.find("gone"), std::string::npos) << accepted.text;
  EXPECT_TRUE(words_in_order(accepted.text, "head more kept row"));

  const Outputs refused = outputs_of(parts, R"({"revision_handling":"reject_all"})");
  EXPECT_TRUE(words_in_order(refused.markdown, "head more gone kept row all"));
  const Outputs shown = outputs_of(parts, R"({"revision_handling":"show_markup"})");
  EXPECT_NE(shown.markdown.find("~~gone~~"), std::string::npos) << shown.markdown;
  EXPECT_NE(shown.markdown.find("~~all~~"), std::string::npos) << shown.markdown;
}

// A deleted row beside a nested table, through every output: the accepted text leaves the deleted
// rows out (of the outer table and of the nested one) and keeps every other word, the refused text
// keeps them, and the model keeps every row with its mark.
TEST(KeptContent, DeletedRowBesideNestedTable) {
  const std::string nested = table(row(cell(para(run("inner1"))) + cell(para(run("inner2")))) +
                                   deleted_row(cell(para(deleted_run("innergone"))) + cell(para(deleted_run("innerx")))));
  const std::string body =
      table(row(cell(para(run("HeadA"))) + cell(para(run("HeadB"))), true) +
            deleted_row(cell(para(deleted_run("gone"))) + cell(para(deleted_run("away")))) +
            row(cell(para(run("outer")) + nested + para(run("after"))) + cell(para(run("tail")))) +
            row(cell(para(run("wide")), R"(<w:gridSpan w:val="2"/>)"))) +
      table(row(cell(para(run("OnlyA"))) + cell(para(run("OnlyB"))), true) +
            deleted_row(cell(para(deleted_run("lost"))) + cell(para(""))));
  ts::PackageParts parts = body_only(body);
  parts.emplace_back("[Content_Types].xml", ts::kWordContentTypes);
  parts.emplace_back("_rels/.rels", ts::kWordPackageRels);
  const std::vector<std::uint8_t> zip = ts::make_zip(parts);
  QuarnDocument* doc = quarn_parse_bytes(zip.data(), zip.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  auto with = [&](const char* options) { return take(quarn_to_markdown_with_options(doc, options)); };
  struct Case {
    const char* name;
    std::string out;
    bool keeps_deleted;
  };
  const Case cases[] = {
      {"markdown", take(quarn_to_markdown(doc, 0)), false},
      {"html tables", with(R"({"table_fallback":"html"})"), false},
      {"refused", with(R"({"revision_handling":"reject_all"})"), true},
      {"refused html", with(R"({"revision_handling":"reject_all","table_fallback":"html"})"), true},
      {"shown", with(R"({"revision_handling":"show_markup"})"), true},
      {"text", take(quarn_to_text(doc)), false},
      {"plain text", take(quarn_plain_text(doc)), false},
      {"comma-separated", take(quarn_tables(doc, 0)), false},
      {"tab-separated", take(quarn_tables(doc, 1)), false},
      {"json", take(quarn_to_json(doc, 1)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* word : {"HeadA", "HeadB", "outer", "inner1", "inner2", "after", "tail", "wide", "OnlyA", "OnlyB"})
      EXPECT_NE(c.out.find(word), std::string::npos) << word << " missing in:\n" << c.out;
    for (const char* word : {"gone", "away", "innergone", "innerx", "lost"})
      EXPECT_EQ(c.out.find(word) != std::string::npos, c.keeps_deleted) << word << " in:\n" << c.out;
  }
  // A table of a header and one deleted row is the header alone, with no empty record after it.
  const std::string csv = take(quarn_tables(doc, 0));
  EXPECT_NE(csv.find(R"("text":"OnlyA,OnlyB\r\n"})"), std::string::npos) << csv;
  quarn_free_document(doc);
}

}  // namespace
}  // namespace quarn::docx_markdown
