// The rendering calls of the C interface end to end: a word-processing package through
// quarn_to_markdown and quarn_to_text, and the flag word and option record against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ffi/handle.h"
#include <md4c-html.h>

#include "quarn.h"
#include "render/refine.h"
#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace {

using namespace quarn;

// Lets unique_ptr release a document through the C interface's own free call, so an ASSERT that
// returns early still frees the handle.
struct DocDeleter {
  void operator()(QuarnDocument* d) const { quarn_free_document(d); }
};
using DocPtr = std::unique_ptr<QuarnDocument, DocDeleter>;

// Takes ownership of a text result; an empty optional for NULL.
std::optional<std::string> take(char* s) {
  // A NULL result becomes std::nullopt, so EXPECT_EQ against an expected string fails visibly
  // instead of reading through a null pointer.
  if (s == nullptr) return std::nullopt;
  // The text is copied out before it is handed to quarn_free_string, because the returned string
  // is compared after the pointer has been freed.
  std::string out(s);
  quarn_free_string(s);
  return out;
}

// The sample package with its hyperlink pointing at https://example.com.
DocPtr parse_sample() {
  // Rebuilds the sample package in memory part by part, editing only the relationships part so the
  // link in the rendered output has a known target.
  test_support::ZipBuilder zip;
  for (auto [name, text] : test_support::sample_docx_parts()) {
    if (name == "word/_rels/document.xml.rels") {
      const std::string from = test_support::kSampleDocxLinkTarget;
      // If the relationships part lacked kSampleDocxLinkTarget, find would return npos and
      // std::string::replace would throw std::out_of_range.
      text.replace(text.find(from), from.size(), "https://example.com");
    }
    zip.add(name, text);
  }
  auto bytes = zip.build();
  // quarn_parse_bytes gives NULL when parsing fails, so every caller checks the handle with
  // ASSERT_NE before using it.
  return DocPtr(quarn_parse_bytes(bytes.data(), bytes.size()));
}

TEST(RenderCalls, DocxEndToEnd) {
  DocPtr doc = parse_sample();
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  // The note reference follows the bold word as [^1], the table is followed by three line breaks
  // before the link paragraph, and the note body ends the output with no trailing newline.
  EXPECT_EQ(take(quarn_to_markdown(doc.get(), 0)),
            "# Intro\n\nHello **world**[^1]\n\n1. one\n2. two\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n\n"
            "[site](https://example.com)\n\n[^1]: Note text");
  // Plain text puts a blank line between list items, draws the table as a box with an = rule under
  // the header row, and keeps only the link's text.
  EXPECT_EQ(take(quarn_to_text(doc.get())),
            "Intro\n\nHello world[^1]\n\n1. one\n\n2. two\n\n+-----+-----+\n| A   | B   |\n+=====+=====+\n"
            "| 1   | 2   |\n+-----+-----+\n\nsite\n\n[^1]: Note text");
}

// The sample package with its body replaced.
DocPtr parse_with_body(const std::string& body) {
  test_support::ZipBuilder zip;
  for (auto [name, text] : test_support::sample_docx_parts()) {
    // Only the main document part is replaced; word_document wraps the given body in that part's
    // XML, and every other part of the sample is kept.
    if (name == "word/document.xml") text = test_support::word_document(body);
    zip.add(name, text);
  }
  auto bytes = zip.build();
  return DocPtr(quarn_parse_bytes(bytes.data(), bytes.size()));
}

// Converts markdown with md4c under the same table and strikethrough flags as the read-back
// helper, appending each chunk the callback receives to the string passed as userdata.
std::string html(const std::string& markdown) {
  std::string out;
  md_html(
      markdown.data(), static_cast<MD_SIZE>(markdown.size()),
      [](const MD_CHAR* t, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &out,
      MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH, 0);
  return out;
}

TEST(RenderCalls, DocxReadsBackAsMeant) {
  // Each item is a numbered paragraph whose ilvl sets its nesting level; all items use numId 1, so
  // levels 0 and 1 belong to one list.
  auto item = [](int level, const char* text) {
    return std::string(R"(<w:p><w:pPr><w:numPr><w:ilvl w:val=")") + std::to_string(level) +
           R"("/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>)" + text + "</w:t></w:r></w:p>";
  };
  // The body holds a two-level list, a paragraph with a w:br between two text nodes, and one word
  // split across two bold runs that differ only in font.
  const std::string body =
      item(0, "One") + item(0, "Two") + item(1, "a") + item(1, "b") + item(0, "Three") +
      R"(<w:p><w:r><w:t>17,542</w:t><w:br/><w:t>32,000</w:t></w:r></w:p>)"
      R"(<w:p><w:r><w:rPr><w:rFonts w:ascii="Arial"/><w:b/></w:rPr><w:t>bo</w:t></w:r>)"
      R"(<w:r><w:rPr><w:rFonts w:ascii="Times"/><w:b/></w:rPr><w:t>ld</w:t></w:r></w:p>)";
  DocPtr doc = parse_with_body(body);
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  auto md = take(quarn_to_markdown(doc.get(), 0));
  ASSERT_TRUE(md);
  // The package's notes part brings its one note along.
  EXPECT_EQ(*md, "1. One\n2. Two\n   1. a\n   2. b\n3. Three\n\n17,542 32,000\n\n**bold**\n\n[^1]: Note text");
  // md4c reads "a" and "b" as a list nested inside "Two", and the note definition stays a plain
  // paragraph because md4c parses no footnotes.
  EXPECT_EQ(html(*md),
            "<ol>\n<li>One</li>\n<li>Two<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n</li>\n<li>Three</li>\n</ol>\n"
            "<p>17,542 32,000</p>\n<p><strong>bold</strong></p>\n<p>[^1]: Note text</p>\n");
  // Plain text keeps the w:br as a newline, indents nested items by two spaces and writes no bold
  // markers.
  EXPECT_EQ(take(quarn_to_text(doc.get())),
            "1. One\n\n2. Two\n\n  1. a\n\n  2. b\n\n3. Three\n\n17,542\n32,000\n\nbold\n\n[^1]: Note text");
}

// The flag word and the JSON option record must agree on defaults: the raw word 2,
// QUARN_FLAG_PARAGRAPH_SPACING, a null record and an empty object all match the zero-flag output.
TEST(RenderCalls, FlagsAndRecordAgree) {
  DocPtr doc = parse_sample();
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  auto base = take(quarn_to_markdown(doc.get(), 0));
  ASSERT_TRUE(base);
  EXPECT_EQ(take(quarn_to_markdown(doc.get(), 2)), base);
  EXPECT_EQ(take(quarn_to_markdown(doc.get(), QUARN_FLAG_PARAGRAPH_SPACING)), base);
  EXPECT_EQ(take(quarn_to_markdown_with_options(doc.get(), nullptr)), base);
  EXPECT_EQ(take(quarn_to_markdown_with_options(doc.get(), "{}")), base);
  auto front = take(quarn_to_markdown(doc.get(), QUARN_FLAG_FRONTMATTER));
  ASSERT_TRUE(front);
  // Front matter goes before the body as a block opened by "---" and a "format: docx" line.
  EXPECT_TRUE(front->starts_with("---\nformat: docx\n")) << *front;
  // The block is closed by "---" and a blank line, followed by the unchanged base output, so front
  // matter adds text and changes nothing else.
  EXPECT_TRUE(front->ends_with("---\n\n" + *base)) << *front;
}

TEST(RenderCalls, NoEscapeFlagAndNulByte) {
  model::Document d;
  model::Section s;
  s.content.emplace_back(model::Paragraph::with_text("a*b [x] \\ `c`"));
  d.sections.push_back(s);
  // ffi::adopt_document turns a model built in C++ into a handle that DocPtr frees like a parsed
  // one.
  DocPtr doc(ffi::adopt_document(d));
  EXPECT_EQ(take(quarn_to_markdown(doc.get(), 0)), "a\\*b \\[x\\] \\\\ \\`c\\`");
  EXPECT_EQ(take(quarn_to_markdown(doc.get(), QUARN_FLAG_NO_ESCAPE)), "a*b [x] \\ `c`");
  EXPECT_EQ(take(quarn_to_markdown_with_options(doc.get(), R"({"escape_special_chars": false})")), "a*b [x] \\ `c`");

  model::Document nul;
  model::Section ns;
  // The length is given explicitly so the embedded NUL is kept; built from a C string, the text
  // would stop at "a".
  ns.content.emplace_back(model::Paragraph::with_text(std::string("a\0b", 3)));
  nul.sections.push_back(ns);
  DocPtr nul_doc(ffi::adopt_document(nul));
  // Output holding a NUL cannot be returned as a C string, so both renderers return NULL and
  // record the error kind and message checked below.
  EXPECT_EQ(quarn_to_markdown(nul_doc.get(), 0), nullptr);
  EXPECT_EQ(quarn_last_error_kind(), 102);
  EXPECT_STREQ(quarn_last_error(), "output contains null byte");
  EXPECT_EQ(quarn_to_text(nul_doc.get()), nullptr);
  EXPECT_EQ(quarn_last_error_kind(), 102);
}

// Every committed document, rendered with refinement under each flag that changes what the
// renderer writes: refining the result again changes nothing.
TEST(RenderCalls, RefinedMarkdownOfEveryFixtureStands) {
  // QUARN_TEST_DATA names the fixture directory; the test fails instead of skipping when it is
  // unset.
  const char* data = std::getenv("QUARN_TEST_DATA");
  ASSERT_NE(data, nullptr);
  std::vector<std::filesystem::path> documents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".docx" || extension == ".pptx" || extension == ".xlsx" || extension == ".doc" ||
        extension == ".ppt" || extension == ".xls")
      documents.push_back(entry.path());
  }
  // Directory iteration order is unspecified, so sorting gives the same order, and the same first
  // failure, on every filesystem.
  std::sort(documents.begin(), documents.end());
  // Keeps a wrong or nearly empty directory from passing with almost nothing checked.
  ASSERT_GE(documents.size(), 10u);
  // Each flag word includes QUARN_FLAG_REFINE and adds at most one other flag that changes the
  // written text.
  const unsigned flag_words[] = {QUARN_FLAG_REFINE, QUARN_FLAG_REFINE | QUARN_FLAG_FRONTMATTER,
                                 QUARN_FLAG_REFINE | QUARN_FLAG_NO_ESCAPE};
  for (const auto& path : documents) {
    SCOPED_TRACE(path.filename().string());
    DocPtr doc(quarn_parse_file(path.string().c_str()));
    ASSERT_NE(doc, nullptr) << quarn_last_error();
    for (unsigned flags : flag_words) {
      SCOPED_TRACE(flags);
      std::optional<std::string> once = take(quarn_to_markdown(doc.get(), flags));
      ASSERT_TRUE(once) << quarn_last_error();
      // Refinement must be idempotent: refining output that has already been refined returns it
      // unchanged.
      EXPECT_EQ(render::refine_markdown(*once), *once);
    }
  }
}

}  // namespace
