// Footnotes, endnotes, headers and footers.
#include <gtest/gtest.h>

#include <string>

#include "doc/doc_test_support.h"

namespace quarn::doc::testing {
namespace {

using model::Paragraph;

TEST(DocNotes, FootnotesAndEndnotesBecomeLabelledRunsAndBlocks) {
  DocSpec spec;
  spec.main = u"One\x02 two\x02\r\x02\rEnd\x02\r";
  spec.footnotes = u"\x02 First\rsecond para\r\x02 A \x13 PAGE \x14" u"3\x15 field\r\x02 \r";
  spec.endnotes = u"\x02 Last\r";
  spec.footnote_refs = {3, 8, 10};
  spec.footnote_starts = {0, 20, 42, 45};
  spec.endnote_refs = {15};
  spec.endnote_starts = {0, 7, 7};
  auto doc = parse(spec);
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& content = doc->sections[0].content;
  // "One[^1] two[^2]", the paragraph holding only a reference is dropped, "End[^e1]", then three notes.
  ASSERT_EQ(content.size(), 5u);
  EXPECT_EQ(std::get<Paragraph>(content[0]).plain_text(), "One[^1] two[^2]");
  EXPECT_EQ(std::get<Paragraph>(content[1]).plain_text(), "End[^e1]");
  const auto& n1 = std::get<model::Note>(content[2]);
  EXPECT_EQ(n1.label, "1");
  EXPECT_EQ(n1.content.at(0).plain_text(), "First second para");
  const auto& n2 = std::get<model::Note>(content[3]);
  EXPECT_EQ(n2.label, "2");
  EXPECT_EQ(n2.content.at(0).plain_text(), "A PAGE 3 field");
  const auto& e1 = std::get<model::Note>(content[4]);
  EXPECT_EQ(e1.label, "e1");
  EXPECT_EQ(e1.content.at(0).plain_text(), "Last");
}

TEST(DocNotes, HeadersAndFooters) {
  struct Case {
    const char* name;
    std::u16string headers;
    std::vector<std::uint32_t> positions;
    std::vector<std::string> header;
    std::vector<std::string> footer;
  };
  const std::u16string stories = u"Top \x13 PAGE \x14" u"1\x15 of\rsecond\rFoot\tnote\r";
  const Case cases[] = {
      {"header and footer", stories, {0, 0, 0, 0, 0, 0, 0, 0, 25, 25, 35, 35, 35},
       {"Top 1 of", "second"}, {"Foot note"}},
      {"empty header story", stories, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 25}, {}, {"Top 1 of", "second"}},
      {"eight positions", stories, {0, 0, 0, 0, 0, 0, 0, 25}, {}, {}},
      {"ten positions", stories, {0, 0, 0, 0, 0, 0, 0, 0, 25, 35}, {"Top 1 of", "second"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = u"Body\r";
    spec.headers = c.headers;
    spec.hdd_positions = c.positions;
    auto doc = parse(spec);
    ASSERT_TRUE(doc) << doc.error().message();
    auto texts = [](const std::optional<std::vector<Paragraph>>& ps) {
      std::vector<std::string> out;
      if (ps) {
        EXPECT_FALSE(ps->empty());
        for (const Paragraph& p : *ps) out.push_back(p.plain_text());
      }
      return out;
    };
    EXPECT_EQ(texts(doc->sections[0].header), c.header);
    EXPECT_EQ(texts(doc->sections[0].footer), c.footer);
  }
}

TEST(DocNotes, OverlappingNoteRangesAreBounded) {
  DocSpec spec;
  spec.main = u"Body\r";
  spec.footnotes = std::u16string(2000, u'x');
  for (int i = 0; i < 3000; ++i) {
    spec.footnote_refs.push_back(0);
    spec.footnote_starts.push_back(i % 2 ? 2000 : 0);
  }
  spec.footnote_starts.push_back(2000);
  auto doc = parse(spec);
  ASSERT_TRUE(doc) << doc.error().message();
  std::size_t total = 0;
  for (const auto& b : doc->sections[0].content) {
    if (const auto* n = std::get_if<model::Note>(&b)) total += n->content.at(0).plain_text().size();
  }
  EXPECT_LE(total, 4 * build_streams(spec).word_document.size() + 8192);
  EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace quarn::doc::testing
