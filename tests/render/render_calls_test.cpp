// The rendering calls of the C interface end to end: a word-processing package through
// quarn_to_markdown and quarn_to_text, and the flag word and option record against each other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ffi/handle.h"
#include "quarn.h"
#include "support/sample_docx.h"
#include "support/zip_builder.h"

namespace {

using namespace quarn;

struct DocDeleter {
  void operator()(QuarnDocument* d) const { quarn_free_document(d); }
};
using DocPtr = std::unique_ptr<QuarnDocument, DocDeleter>;

// Takes ownership of a text result; an empty optional for NULL.
std::optional<std::string> take(char* s) {
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  quarn_free_string(s);
  return out;
}

// The sample package with its hyperlink pointing at https://example.com.
DocPtr parse_sample() {
  test_support::ZipBuilder zip;
  for (auto [name, text] : test_support::sample_docx_parts()) {
    if (name == "word/_rels/document.xml.rels") {
      const std::string from = test_support::kSampleDocxLinkTarget;
      text.replace(text.find(from), from.size(), "https://example.com");
    }
    zip.add(name, text);
  }
  auto bytes = zip.build();
  return DocPtr(quarn_parse_bytes(bytes.data(), bytes.size()));
}

TEST(RenderCalls, DocxEndToEnd) {
  DocPtr doc = parse_sample();
  ASSERT_NE(doc, nullptr) << quarn_last_error();
  EXPECT_EQ(take(quarn_to_markdown(doc.get(), 0)),
            "# Intro\n\nHello **world**[^1]\n\n1. one\n2. two\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n\n"
            "[site](https://example.com)\n\n[^1]: Note text");
  EXPECT_EQ(take(quarn_to_text(doc.get())),
            "Intro\n\nHello world[^1]\n\n1. one\n\n2. two\n\n+-----+-----+\n| A   | B   |\n+=====+=====+\n"
            "| 1   | 2   |\n+-----+-----+\n\nsite\n\n[^1]: Note text");
}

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
  EXPECT_TRUE(front->starts_with("---\nformat: docx\n")) << *front;
  EXPECT_TRUE(front->ends_with("---\n\n" + *base)) << *front;
}

TEST(RenderCalls, NoEscapeFlagAndNulByte) {
  model::Document d;
  model::Section s;
  s.content.emplace_back(model::Paragraph::with_text("a*b [x] \\ `c`"));
  d.sections.push_back(s);
  DocPtr doc(ffi::adopt_document(d));
  EXPECT_EQ(take(quarn_to_markdown(doc.get(), 0)), "a\\*b \\[x\\] \\\\ \\`c\\`");
  EXPECT_EQ(take(quarn_to_markdown(doc.get(), QUARN_FLAG_NO_ESCAPE)), "a*b [x] \\ `c`");
  EXPECT_EQ(take(quarn_to_markdown_with_options(doc.get(), R"({"escape_special_chars": false})")), "a*b [x] \\ `c`");

  model::Document nul;
  model::Section ns;
  ns.content.emplace_back(model::Paragraph::with_text(std::string("a\0b", 3)));
  nul.sections.push_back(ns);
  DocPtr nul_doc(ffi::adopt_document(nul));
  EXPECT_EQ(quarn_to_markdown(nul_doc.get(), 0), nullptr);
  EXPECT_EQ(quarn_last_error_kind(), 102);
  EXPECT_STREQ(quarn_last_error(), "output contains null byte");
  EXPECT_EQ(quarn_to_text(nul_doc.get()), nullptr);
  EXPECT_EQ(quarn_last_error_kind(), 102);
}

}  // namespace
