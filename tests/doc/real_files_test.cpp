// Word 97-2003 files written by LibreOffice (sources beside them as .fodt) read with the expected structure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "doc/doc_test_support.h"
#include "quarn.h"

namespace quarn::doc::testing {
namespace {

using model::HeadingLevel;
using model::ListType;
using model::Paragraph;

// QUARN_TEST_DATA overrides the data root, else the path is relative to the working directory;
// binary mode keeps the bytes, and a file that cannot be opened reads as an empty string, which
// the parse assertions then catch.
std::string read_data_file(const std::string& name) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  std::ifstream f(std::string(root ? root : "tests/data") + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(DocRealFiles, LibreOfficeSample) {
  auto doc = parse(read_data_file("ole/sample.doc"));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(paragraph_texts(*doc),
            (std::vector<std::string>{"Hello from quarn", "Second paragraph with a few words."}));
  const auto& first = std::get<model::Paragraph>(doc->sections[0].content[0]);
  EXPECT_EQ(first.style_name, "Preformatted Text");
}

TEST(DocRealFiles, HeadingsFormattingLinksListsTablesNotesHeaders) {
  auto doc = parse(read_data_file("doc/structure.doc"));
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->metadata.title, "Structure sample");
  EXPECT_EQ(doc->metadata.author, "Quarn Tests");
  const model::Section& s = doc->sections.at(0);
  // The footnote comes ninth, after all the body's blocks.
  ASSERT_EQ(s.content.size(), 9u);
  const auto& title = std::get<Paragraph>(s.content[0]);
  EXPECT_EQ(title.heading, HeadingLevel::H1);
  EXPECT_EQ(title.plain_text(), "Quarterly report");

  const auto& words = std::get<Paragraph>(s.content[1]);
  // The footnote reference shows in the plain text as [^1].
  EXPECT_EQ(words.plain_text(), "Plain, bold and italic words[^1].");
  EXPECT_TRUE(words.runs.at(1).style.bold);
  EXPECT_TRUE(words.runs.at(3).style.italic);

  const auto& link = std::get<Paragraph>(s.content[2]);
  // The link is a run of its own between two others, carrying the target.
  ASSERT_EQ(link.runs.size(), 3u);
  EXPECT_EQ(link.runs[1].text, "the site");
  EXPECT_EQ(link.runs[1].hyperlink, "https://example.com/");

  const auto& step2 = std::get<Paragraph>(s.content[4]);
  ASSERT_TRUE(step2.list_info);
  EXPECT_EQ(step2.list_info->list_type, ListType::Numbered);
  EXPECT_EQ(step2.list_info->number, 2u);
  const auto& bullet = std::get<Paragraph>(s.content[5]);
  ASSERT_TRUE(bullet.list_info);
  EXPECT_EQ(bullet.list_info->list_type, ListType::Bullet);

  const auto& table = std::get<model::Table>(s.content[6]);
  // Cells are joined by tabs and each row ends with a newline.
  EXPECT_EQ(table.plain_text(), "Name\tValue\nalpha\t1\n");
  EXPECT_EQ(std::get<Paragraph>(s.content[7]).plain_text(), "After the break.");

  const auto& note = std::get<model::Note>(s.content[8]);
  EXPECT_EQ(note.label, "1");
  EXPECT_EQ(note.content.at(0).plain_text(), "A footnote.");
  ASSERT_TRUE(s.header);
  EXPECT_EQ(s.header->at(0).plain_text(), "Running header");
  ASSERT_TRUE(s.footer);
  EXPECT_EQ(s.footer->at(0).plain_text(), "Page footer");
}

TEST(DocRealFiles, InlinePicture) {
  auto doc = parse(read_data_file("doc/picture.doc"));
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& p = std::get<Paragraph>(doc->sections.at(0).content.at(0));
  ASSERT_EQ(p.images.size(), 1u);
  // The resource carries the PNG MIME type and the picture's 4 by 3 size.
  EXPECT_EQ(p.images[0].resource_id, "image1");
  const model::Resource& r = doc->resources.at("image1");
  EXPECT_EQ(r.filename, "image1.png");
  EXPECT_EQ(r.mime_type, "image/png");
  EXPECT_EQ(r.width, 4u);
  EXPECT_EQ(r.height, 3u);
}

// The endnote text positions of this file run past the endnote story; the text-box story after it
// gives no note. The notes' fields give their results only.
TEST(DocRealFiles, NotesStayInsideTheirStory) {
  auto doc = parse(read_data_file("doc/test-fields.doc"));
  ASSERT_TRUE(doc) << doc.error().message();
  std::vector<std::pair<std::string, std::string>> notes;
  for (const model::Block& b : doc->sections.at(0).content) {
    if (const auto* n = std::get_if<model::Note>(&b)) notes.emplace_back(n->label, n->content.at(0).plain_text());
  }
  // Footnotes are labelled by number, endnotes with an e before the number.
  EXPECT_EQ(notes, (std::vector<std::pair<std::string, std::string>>{
                       {"1", "Footnote with field: Fridrich Strba"},
                       {"e1", "Field in EndNote. File size: 0"}}));
}

std::string take(char* s) {
  // Copies the text before handing the string back through quarn_free_string; a null result
  // becomes an empty string.
  std::string out = s ? s : "";
  quarn_free_string(s);
  return out;
}

// Whether every word of `words` appears in `out`, each after the one before it.
::testing::AssertionResult words_in_order(const std::string& out, const std::string& words) {
  // Splits `words` at single spaces and searches each from the end of the last match, so a word
  // may match inside a longer one; "C" matches any later capital C.
  std::size_t at = 0, from = 0;
  while (from < words.size()) {
    // min turns the npos of the last word into the end of the string.
    const std::size_t space = std::min(words.find(' ', from), words.size());
    const std::string w = words.substr(from, space - from);
    from = space + 1;
    const std::size_t found = out.find(w, at);
    // The failure names the missing word, where its search started and the whole output.
    if (found == std::string::npos) return ::testing::AssertionFailure() << "\"" << w << "\" missing after " << at << " in:\n" << out;
    at = found + w.size();
  }
  return ::testing::AssertionSuccess();
}

// A LibreOffice document with a text box, a group of two shapes holding text, a cell merged across two
// columns and a note holding a link and bold text: every word in every writing, in order, the box's
// and the grouped shapes' texts after the paragraphs anchoring them.
TEST(DocRealFiles, TextBoxMergedCellAndNoteKeepEverything) {
  const std::string bytes = read_data_file("doc/kept_content.doc");
  // Every string result goes through take and the document is freed before the checks, which use
  // only the copies.
  QuarnDocument* doc = quarn_parse_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  const std::string markdown = take(quarn_to_markdown(doc, 0));
  // The options, given as JSON, ask for the HTML table fallback.
  const std::string html_tables = take(quarn_to_markdown_with_options(doc, R"({"table_fallback":"html"})"));
  const std::string text = take(quarn_to_text(doc));
  const std::string plain = take(quarn_plain_text(doc));
  const std::string json = take(quarn_to_json(doc, 0));
  quarn_free_document(doc);

  const std::string words =
      "Opening words before the box. Anchor paragraph holds the frame. Boxed sentence inside. Group anchored in this "
      "paragraph. Grouped shape one. Grouped shape two. Wide header C one two three Closing words end here. See "
      "Smith at the archive , p. 12.";
  // The JSON output is left out of the word order check.
  for (const std::string* out : {&markdown, &html_tables, &text, &plain}) EXPECT_TRUE(words_in_order(*out, words));

  // "C" stands over the third column: the merged cell spans two.
  EXPECT_NE(markdown.find("| Wide header |  | C |\n| --- | --- | --- |\n| one | two | three |"), std::string::npos)
      << markdown;
  EXPECT_NE(html_tables.find(R"(<td colspan="2">Wide header</td>)"), std::string::npos) << html_tables;
  EXPECT_NE(json.find(R"("col_span": 2)"), std::string::npos) << json;
  // The note keeps its bold name and its link in markdown.
  EXPECT_NE(markdown.find("[^1]: See **Smith** at [the archive](https://example.org/archive), p. 12."),
            std::string::npos)
      << markdown;
}

}  // namespace
}  // namespace quarn::doc::testing
