// Footnotes, endnotes, headers and footers.
#include <gtest/gtest.h>

#include <string>

#include "doc/doc_test_support.h"

namespace quarn::doc::testing {
namespace {

using model::Paragraph;

// The main story holds four reference marks (\x02), at positions 3, 8, 10 and 15. The first three
// are footnotes and the last is an endnote, so the labels run 1, 2, 3 and e1.
TEST(DocNotes, FootnotesAndEndnotesBecomeLabelledRunsAndBlocks) {
  DocSpec spec;
  spec.main = u"One\x02 two\x02\r\x02\rEnd\x02\r";
  // Counting characters, note 1 spans 0..20 ("\x02 First", then "second para") and note 2 spans
  // 20..42. Note 3 spans 42..45, which holds only a space and a paragraph mark and runs one past
  // the 44-character story. The six expected blocks show that note 3 keeps its reference but gives
  // no note block.
  spec.footnotes = u"\x02 First\rsecond para\r\x02 A \x13 PAGE \x14" u"3\x15 field\r\x02 \r";
  spec.endnotes = u"\x02 Last\r";
  spec.footnote_refs = {3, 8, 10};
  // The starts hold one more entry than there are references: note i takes the text from entry i
  // up to entry i+1.
  spec.footnote_starts = {0, 20, 42, 45};
  spec.endnote_refs = {15};
  // There are three entries for a single endnote; the trailing 7 equals the length of the endnote
  // story.
  spec.endnote_starts = {0, 7, 7};
  auto doc = parse(spec);
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& content = doc->sections[0].content;
  // "One[^1] two[^2]", the paragraph holding only a reference, "End[^e1]", then the notes with text.
  ASSERT_EQ(content.size(), 6u);
  EXPECT_EQ(std::get<Paragraph>(content[0]).plain_text(), "One[^1] two[^2]");
  EXPECT_EQ(std::get<Paragraph>(content[1]).plain_text(), "[^3]");
  EXPECT_EQ(std::get<Paragraph>(content[2]).plain_text(), "End[^e1]");
  const auto& n1 = std::get<model::Note>(content[3]);
  EXPECT_EQ(n1.label, "1");
  // Each paragraph of a note stays a paragraph; a field gives its result only.
  ASSERT_EQ(n1.content.size(), 2u);
  EXPECT_EQ(n1.content[0].plain_text(), "First");
  EXPECT_EQ(n1.content[1].plain_text(), "second para");
  const auto& n2 = std::get<model::Note>(content[4]);
  EXPECT_EQ(n2.label, "2");
  // The field code between \x13 and \x14 is dropped and only the result 3 before \x15 remains. The
  // note's leading mark and space are removed as in note 1.
  EXPECT_EQ(n2.content.at(0).plain_text(), "A 3 field");
  const auto& e1 = std::get<model::Note>(content[5]);
  EXPECT_EQ(e1.label, "e1");
  EXPECT_EQ(e1.content.at(0).plain_text(), "Last");
}

// Each note's text stays inside its notes story, whatever its text positions say.
TEST(DocNotes, NoteTextsEndWithTheirStory) {
  // Each case changes only the footnote and endnote start positions; the stories and references
  // stay fixed.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> footnote_starts;
    std::vector<std::uint32_t> endnote_starts;
    std::vector<std::pair<std::string, std::string>> notes;  // label, text of each note block
  };
  // Footnotes "\x02 Note\r" (7), headers "Head\r" (5), endnotes "\x02 End\r" (6), text boxes "Fi\r" (3).
  const Case cases[] = {
      {"stories as declared", {0, 7, 7}, {0, 6, 6}, {{"1", "Note"}, {"e1", "End"}}},
      {"footnote running into the header story", {0, 12}, {0, 6, 6}, {{"1", "Note"}, {"e1", "End"}}},
      {"endnote running into the text boxes", {0, 7, 7}, {0, 9}, {{"1", "Note"}, {"e1", "End"}}},
      {"closing note past the story", {0, 7, 12}, {0, 6, 9}, {{"1", "Note"}, {"e1", "End"}}},
      {"note starting past the story", {12, 14, 14}, {0, 6, 6}, {{"e1", "End"}}},
  };
  // In the main text the footnote mark sits at 4 and the endnote mark at 10. With the story
  // lengths above, a footnote end of 12 reaches the end of the header story and an endnote end of
  // 9 reaches the end of the text boxes. A start of 12 lies past the 7-character footnote story,
  // so that note gives no block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = u"Body\x02 more\x02\r";
    spec.footnotes = u"\x02 Note\r";
    spec.headers = u"Head\r";
    spec.endnotes = u"\x02 End\r";
    spec.text_boxes = u"Fi\r";
    spec.footnote_refs = {4};
    spec.footnote_starts = c.footnote_starts;
    spec.endnote_refs = {10};
    spec.endnote_starts = c.endnote_starts;
    auto doc = parse(spec);
    ASSERT_TRUE(doc) << doc.error().message();
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& b : doc->sections[0].content) {
      // Labels and first-paragraph texts are collected in block order; a note that yields no block
      // is simply absent from got.
      if (const auto* n = std::get_if<model::Note>(&b)) got.emplace_back(n->label, n->content.at(0).plain_text());
    }
    EXPECT_EQ(got, c.notes);
  }
}

// A paragraph whose only content is a note reference stays, so the note has its place in the text.
TEST(DocNotes, ParagraphOfOnlyAReferenceIsKept) {
  // blocks lists, in order, what each block of the section shows.
  struct Case {
    const char* name;
    std::u16string main;
    std::uint32_t ref;
    bool in_table;
    std::vector<std::string> blocks;  // paragraph and table texts, "note <label>" for note blocks
  };
  // In every case the reference is alone in its paragraph: after "Text\r" at position 5, alone in
  // a table cell at 0, or followed by a line break (\x0B) that shows as \n.
  const Case cases[] = {
      {"body paragraph", u"Text\r\x02\r", 5, false, {"Text", "[^1]", "note 1"}},
      {"table cell", u"\x02\x07\x07", 0, true, {"[^1]\n", "note 1"}},
      {"reference and a line break", u"Text\r\x02\x0B\r", 5, false, {"Text", "[^1]\n", "note 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = c.main;
    spec.footnotes = u"\x02 Note\r";
    spec.footnote_refs = {c.ref};
    spec.footnote_starts = {0, 7, 7};
    // paragraphs_of splits main at its marks. Index 0, the cell ending at the first \x07, is
    // marked in_table(), and index 1, the second \x07, is marked as the row end.
    if (c.in_table) {
      spec.para_runs = paragraphs_of(spec.main, [](std::size_t i) {
        return ParaRunSpec{0, 0, 0, i == 0 ? in_table() : row_end()};
      });
    }
    auto doc = parse(spec);
    ASSERT_TRUE(doc) << doc.error().message();
    std::vector<std::string> got;
    for (const auto& b : doc->sections[0].content) {
      // Tables are compared by their plain text, so the cell's reference appears as "[^1]\n".
      if (const auto* p = std::get_if<Paragraph>(&b)) got.push_back(p->plain_text());
      else if (const auto* t = std::get_if<model::Table>(&b)) got.push_back(t->plain_text());
      else if (const auto* n = std::get_if<model::Note>(&b)) got.push_back("note " + n->label);
    }
    EXPECT_EQ(got, c.blocks);
  }
}

// Range i of the header story runs from positions[i] to positions[i+1]. In the first case ranges 0
// to 6 are empty, range 7 (0..25) becomes the header, range 8 is empty and range 9 (25..35)
// becomes the footer.
TEST(DocNotes, HeadersAndFooters) {
  struct Case {
    const char* name;
    std::u16string headers;
    std::vector<std::uint32_t> positions;
    std::vector<std::string> header;
    std::vector<std::string> footer;
  };
  // Counted out, the first paragraph ends at 18, "second\r" at 25 and "Foot\tnote\r" at 35, so 25
  // separates the first two paragraphs from the third. The tab reads as a space.
  const std::u16string stories = u"Top \x13 PAGE \x14" u"1\x15 of\rsecond\rFoot\tnote\r";
  const Case cases[] = {
      {"header and footer", stories, {0, 0, 0, 0, 0, 0, 0, 0, 25, 25, 35, 35, 35},
       {"Top 1 of", "second"}, {"Foot note"}},
      {"empty header story", stories, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 25, 25}, {}, {"Top 1 of", "second"}},
      {"eight positions", stories, {0, 0, 0, 0, 0, 0, 0, 25}, {}, {}},
      {"ten positions", stories, {0, 0, 0, 0, 0, 0, 0, 0, 25, 35}, {"Top 1 of", "second"}, {}},
  };
  // With eight positions the only non-empty range is range 6 (0..25), which is taken as neither
  // header nor footer. With ten positions range 7 gives the header, but range 8 (25..35) is not a
  // footer and range 9 has no end entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = u"Body\r";
    spec.headers = c.headers;
    spec.hdd_positions = c.positions;
    auto doc = parse(spec);
    ASSERT_TRUE(doc) << doc.error().message();
    // An absent header or footer gives an empty list. A present one must hold at least one
    // paragraph, so an empty range is expected to leave it unset rather than empty.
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

// There are 3000 references at position 0, with starts alternating 0 and 2000. Every even-indexed
// note spans the whole 2000-character story and every odd one runs backwards. Reading without a
// bound would give 1500 × 2000 = 3,000,000 characters.
TEST(DocNotes, OverlappingNoteRangesAreBounded) {
  DocSpec spec;
  spec.main = u"Body\r";
  spec.footnotes = std::u16string(2000, u'x');
  for (int i = 0; i < 3000; ++i) {
    spec.footnote_refs.push_back(0);
    spec.footnote_starts.push_back(i % 2 ? 2000 : 0);
  }
  // The final entry closes the last range (2000..2000), so the starts hold one entry more than the
  // references.
  spec.footnote_starts.push_back(2000);
  auto doc = parse(spec);
  ASSERT_TRUE(doc) << doc.error().message();
  std::size_t total = 0;
  for (const auto& b : doc->sections[0].content) {
    if (const auto* n = std::get_if<model::Note>(&b)) total += n->content.at(0).plain_text().size();
  }
  // The total note text must stay within four times the WordDocument stream plus 8192 bytes, yet
  // must not drop to nothing.
  EXPECT_LE(total, 4 * build_streams(spec).word_document.size() + 8192);
  EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace quarn::doc::testing
