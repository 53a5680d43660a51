// The text assembler over built documents: runs and their formatting, fields, breaks, notes, symbols,
// headings, lists and tables.
#include <gtest/gtest.h>

#include <string>

#include "doc/assembler.h"
#include "doc/doc_test_support.h"
#include "render/markdown.h"

namespace quarn::doc::testing {
namespace {

using model::Block;
using model::HeadingLevel;
using model::ListType;
using model::Paragraph;
using model::RevisionType;

// Builds a run spec over the first occurrence of `part` in `text`, end exclusive. `part` must
// occur, because a missing one would give npos as the start. For example, u" plain " in the
// formatting test gives [4, 11).
CharRunSpec run_of(const std::u16string& text, const std::u16string& part, std::string sprms) {
  const std::size_t at = text.find(part);
  return {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + part.size()), std::move(sprms)};
}

// Reads only the first section. at() throws when the block is missing and std::get throws
// std::bad_variant_access when it is not a paragraph; gtest reports either one as a failure.
const Paragraph& paragraph_at(const model::Document& doc, std::size_t i) {
  return std::get<Paragraph>(doc.sections.at(0).content.at(i));
}

// A failed parse is recorded as a non-fatal failure carrying the error message. An empty Document
// comes back, so the test body still reaches its own checks.
model::Document parse_ok(const DocSpec& spec) {
  auto doc = parse(spec);
  EXPECT_TRUE(doc) << doc.error().message();
  return doc ? std::move(*doc) : model::Document{};
}

TEST(DocAssembler, FormattingSplitsRuns) {
  DocSpec spec;
  spec.main = u"Bold plain italic under struck up down gone new\r";
  // Runs are listed in text order. The builder fills each gap between two of them with a run that
  // has no sprms, which is why each single space shows up as its own run in the expected list.
  spec.char_runs = {
      run_of(spec.main, u"Bold", sprm8(0x0835, 0x81)),
      run_of(spec.main, u" plain ", sprm8(0x0835, 0x80)),
      run_of(spec.main, u"italic", italic()),
      run_of(spec.main, u"under", sprm8(0x2A3E, 3)),
      run_of(spec.main, u"struck", sprm8(0x2A53, 1)),
      run_of(spec.main, u"up", sprm8(0x2A48, 1)),
      run_of(spec.main, u"down", sprm8(0x2A48, 1) + sprm8(0x2A48, 2)),
      run_of(spec.main, u"gone", sprm8(0x0800, 1)),
      run_of(spec.main, u"new", sprm8(0x0801, 1)),
  };
  const model::Document doc = parse_ok(spec);
  const Paragraph& p = paragraph_at(doc, 0);
  std::vector<std::string> texts;
  for (const auto& r : p.runs) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Bold", " plain ", "italic", " ", "under", " ", "struck", " ", "up",
                                             " ", "down", " ", "gone", " ", "new"}));
  // The bold sprm with operand 0x81 is expected to set bold and with 0x80 to clear it, as runs 0
  // and 1 check.
  EXPECT_TRUE(p.runs[0].style.bold);
  EXPECT_FALSE(p.runs[1].style.bold);
  EXPECT_TRUE(p.runs[2].style.italic);
  EXPECT_TRUE(p.runs[4].style.underline);
  EXPECT_TRUE(p.runs[6].style.strikethrough);
  EXPECT_TRUE(p.runs[8].style.superscript);
  // "down" carries the same sprm twice, with 1 and then 2. The later value is expected to win,
  // leaving subscript set and superscript clear.
  EXPECT_TRUE(p.runs[10].style.subscript);
  EXPECT_FALSE(p.runs[10].style.superscript);
  // Runs with sprm 0x0800 and 0x0801 are expected to come out as deleted and inserted revisions.
  EXPECT_EQ(p.runs[12].revision, RevisionType::Deleted);
  EXPECT_EQ(p.runs[14].revision, RevisionType::Inserted);
}

// Pieces may lie anywhere in the stream: characters whose offsets jump back and forth, across the
// calls that feed them, each take the run that holds their own offset (or none).
TEST(DocAssembler, CharactersOutOfStreamOrderTakeTheirOwnRuns) {
  props::CharProps bold, italic;
  bold.bold = true;
  italic.italic = true;
  // The runs cover [0,10) bold, [10,20) plain, [20,30) italic and [40,50) bold. Offsets from 30 up
  // to 40 fall in no run.
  const std::vector<props::CharRun> runs = {{0, 10, bold}, {10, 20, {}}, {20, 30, italic}, {40, 50, bold}};
  AssemblerInputs in;
  in.char_runs = &runs;
  Assembler assembler(in);
  // The second field of each DocChar is the offset that is looked up in the runs, and the order
  // deliberately jumps between runs.
  const std::vector<text::DocChar> first = {{'a', 25, 0}, {'b', 26, 1}, {'c', 5, 2}, {'d', 6, 3}};
  const std::vector<text::DocChar> second = {{'e', 15, 4}, {'f', 35, 5}, {'g', 27, 6}, {'h', 2, 7}, {'i', 45, 8}};
  // The characters are split over two feed calls, so the run lookup must work per character,
  // whichever call the character arrives in.
  assembler.feed(first);
  assembler.feed(second);
  const std::vector<Block> blocks = assembler.finish();
  ASSERT_EQ(blocks.size(), 1u);
  const Paragraph& p = std::get<Paragraph>(blocks[0]);
  struct Expected {
    std::string text;
    bool bold, italic;
  };
  // Trace: 'a' at 25 and 'b' at 26 fall in the italic run, and 'c' at 5 and 'd' at 6 in the first
  // bold run. 'e' at 15 is plain and 'f' at 35 is in no run; both are unstyled, so they merge. 'g'
  // at 27 is italic. 'h' at 2 and 'i' at 45 lie in two different bold runs, yet they merge because
  // their styles match.
  const Expected expected[] = {{"ab", false, true}, {"cd", true, false}, {"ef", false, false},
                               {"g", false, true},  {"hi", true, false}};
  ASSERT_EQ(p.runs.size(), std::size(expected));
  for (std::size_t i = 0; i < p.runs.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(p.runs[i].text, expected[i].text);
    EXPECT_EQ(p.runs[i].style.bold, expected[i].bold);
    EXPECT_EQ(p.runs[i].style.italic, expected[i].italic);
  }
}

TEST(DocAssembler, HiddenTextIsDroppedWithoutSplittingRuns) {
  DocSpec spec;
  spec.main = u"one secret two\r";
  // The hidden range includes the trailing space, so what remains is "one " and "two". These have
  // equal styles and are expected to join into a single run.
  spec.char_runs = {run_of(spec.main, u"secret ", hidden())};
  const model::Document doc = parse_ok(spec);
  const Paragraph& p = paragraph_at(doc, 0);
  ASSERT_EQ(p.runs.size(), 1u);
  EXPECT_EQ(p.runs[0].text, "one two");
}

TEST(DocAssembler, Fields) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::pair<std::string, std::string>> runs;  // text, link ("" none)
  };
  // In each case the field's result text stays and its instruction text vanishes. Only an
  // upper-case HYPERLINK attaches a link. The target is the first quoted string, or a bare token
  // that ends at a space, including a no-break space. "\l" turns the target into a "#" anchor. An
  // empty target gives no link, and a switch letter of any width is skipped whole.
  const Case cases[] = {
      {"hyperlink", u"see \x13 HYPERLINK \"https://x.org/a\" \x14here\x15 after\r",
       {{"see ", ""}, {"here", "https://x.org/a"}, {" after", ""}}},
      {"local link, first quoted text wins", u"\x13HYPERLINK \\l \"intro\" \"other\"\x14go\x15\r", {{"go", "#intro"}}},
      {"bare target", u"\x13 HYPERLINK http://b.example \\o tip\x14" u"b\x15\r", {{"b", "http://b.example"}}},
      {"empty target", u"\x13HYPERLINK \"\"\x14x\x15\r", {{"x", ""}}},
      {"lower-case name is no link", u"\x13hyperlink \"u\"\x14x\x15\r", {{"x", ""}}},
      {"page field keeps its result", u"Page \x13 PAGE \x14" u"3\x15\r", {{"Page 3", ""}}},
      {"nested field instruction hidden",
       u"\x13HYPERLINK \"a\x13 REF x \x14zz\x15\"\x14in\x13 PAGE \x14" u"7\x15\x15!\r",
       {{"in7", "a"}, {"!", ""}}},
      {"unmatched marks are ignored", u"\x15\x14text\r", {{"text", ""}}},
      {"leading no-break space", u"\x13\u00A0HYPERLINK \"https://a.example\"\x14go\x15\r", {{"go", "https://a.example"}}},
      {"ideographic spaces around a switch", u"\x13HYPERLINK\u3000\\l\u3000\"intro\"\x14go\x15\r", {{"go", "#intro"}}},
      {"bare target ends at a no-break space", u"\x13HYPERLINK https://b.example/\u00E9\u00A0\\o tip\x14go\x15\r",
       {{"go", "https://b.example/\xC3\xA9"}}},
      {"multi-byte switch letter skipped whole", u"\x13HYPERLINK \\\u00E9 \"https://c.example\"\x14go\x15\r",
       {{"go", "https://c.example"}}},
      {"switch letter beyond the BMP", u"\x13HYPERLINK \\\U0001D459 \"t\"\x14go\x15\r", {{"go", "t"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = c.text;
    const model::Document doc = parse_ok(spec);
    const Paragraph& p = paragraph_at(doc, 0);
    std::vector<std::pair<std::string, std::string>> got;
    // A run without a link is recorded as "", which matches the case tables.
    for (const auto& r : p.runs) got.emplace_back(r.text, r.hyperlink ? std::string(*r.hyperlink) : "");
    EXPECT_EQ(got, c.runs);
  }
}

TEST(DocAssembler, DeeplyNestedFieldsStayBounded) {
  DocSpec spec;
  spec.main = u"a";
  // 5000 nested openings, each with its separator, come before "b", and 5000 closings come after
  // it. The test checks only that parsing succeeds and that "a" and "c" survive at the ends, not
  // what the nested results produce.
  for (int i = 0; i < 5000; ++i) spec.main += u"\x13x\x14";
  spec.main += u"b";
  for (int i = 0; i < 5000; ++i) spec.main += u"\x15";
  spec.main += u"c\r";
  const model::Document doc = parse_ok(spec);
  EXPECT_EQ(paragraph_at(doc, 0).plain_text().substr(0, 1), "a");
  EXPECT_EQ(paragraph_at(doc, 0).plain_text().back(), 'c');
}

TEST(DocAssembler, BreaksAndFinalParagraph) {
  DocSpec spec;
  // Expected result: the first paragraph ends at the paragraph mark with two runs, the first
  // flagged line_break and holding "first". The page break right after that mark becomes a
  // PageBreak block. The text after the last page break has no closing mark, yet it still forms a
  // final paragraph.
  spec.main = u"\x0B" u"first\x0Bline\r\x0C" u"after\x0C" u"tail";
  const model::Document doc = parse_ok(spec);
  const auto& content = doc.sections[0].content;
  ASSERT_EQ(content.size(), 3u);
  const Paragraph& p = std::get<Paragraph>(content[0]);
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_TRUE(p.runs[0].line_break);
  EXPECT_EQ(p.runs[0].text, "first");
  EXPECT_TRUE(std::holds_alternative<model::PageBreak>(content[1]));
  const Paragraph& last = std::get<Paragraph>(content[2]);
  EXPECT_TRUE(last.runs[0].page_break);
  // Inside a paragraph, a page break is kept as a run flag, which plain_text shows as "\n---\n".
  EXPECT_EQ(last.plain_text(), "after\n---\ntail");
}

TEST(DocAssembler, SymbolCharacters) {
  struct Case {
    const char* name;
    std::string font;
    std::uint16_t code;
    std::string expected;
  };
  // The symbol font name is matched without regard to case. A code with no mapping, or a code in
  // any other font, comes out as that code point in UTF-8. A surrogate code leaves the run's own
  // "x".
  const Case cases[] = {
      {"symbol font", "Symbol", 0xF061, "\xCE\xB1"},
      {"symbol font in other case", "SYMBOL", 0xF0B7, "\xE2\x80\xA2"},
      {"unmapped symbol", "Symbol", 0xF060, "\xEF\x81\xA0"},
      {"other font", "Wingdings", 0xF061, "\xEF\x81\xA1"},
      {"surrogate code keeps the character", "Symbol", 0xD800, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = u"x\r";
    spec.fonts = {"Times New Roman", c.font};
    // The 32-bit operand packs font index 1 (c.font, listed after "Times New Roman") in its low
    // half and the character code in its high half. For example, code 0xF061 gives 0xF0610001.
    spec.char_runs = {{0, 1, sprm32(0x6A09, 1u | (std::uint32_t{c.code} << 16))}};
    const model::Document doc = parse_ok(spec);
    EXPECT_EQ(paragraph_at(doc, 0).plain_text(), c.expected);
  }
}

TEST(DocAssembler, HeadingsAndStyleNames) {
  DocSpec spec;
  spec.main = u"Outline\rStyled\rLevel eight\rTitle\rBody\rCell\x07\x07";
  // The styles vector is indexed by istd. So istd 1 is sti 3 "heading 3", istd 2 is sti 8 "heading
  // 8" and istd 3 is sti 62 "Title".
  spec.styles = {{0, "Normal"}, {3, "heading 3"}, {8, "heading 8"}, {62, "Title"}};
  spec.para_runs = paragraphs_of(spec.main, [](std::size_t i) {
    switch (i) {
      // A Normal paragraph with sprm 0x2640 set to 0 is expected to be H1, while the same sprm set
      // to 9 on paragraph 4 is expected to give no heading.
      case 0: return ParaRunSpec{0, 0, 0, sprm8(0x2640, 0)};
      case 1: return ParaRunSpec{0, 0, 1, ""};
      case 2: return ParaRunSpec{0, 0, 2, ""};
      case 3: return ParaRunSpec{0, 0, 3, ""};
      case 4: return ParaRunSpec{0, 0, 0, sprm8(0x2640, 9)};
      // The cell paragraph uses the "heading 3" style, yet a paragraph inside a table is expected
      // to get no heading.
      case 5: return ParaRunSpec{0, 0, 1, in_table()};
      // The default case covers paragraph 6, the row-end mark.
      default: return ParaRunSpec{0, 0, 1, row_end()};
    }
  });
  const model::Document doc = parse_ok(spec);
  const auto& content = doc.sections[0].content;
  ASSERT_EQ(content.size(), 6u);
  EXPECT_EQ(paragraph_at(doc, 0).heading, HeadingLevel::H1);
  EXPECT_EQ(paragraph_at(doc, 0).style_name, "Normal");
  EXPECT_EQ(paragraph_at(doc, 1).heading, HeadingLevel::H3);
  EXPECT_EQ(paragraph_at(doc, 1).style_name, "heading 3");
  // A "heading 8" style is expected to give no heading level, while the Title style maps to H1.
  EXPECT_EQ(paragraph_at(doc, 2).heading, HeadingLevel::None);
  EXPECT_EQ(paragraph_at(doc, 3).heading, HeadingLevel::H1);
  EXPECT_EQ(paragraph_at(doc, 4).heading, HeadingLevel::None);
  const auto& table = std::get<model::Table>(content[5]);
  EXPECT_EQ(table.rows.at(0).cells.at(0).content.at(0).heading, HeadingLevel::None);
}

TEST(DocAssembler, Tables) {
  DocSpec spec;
  spec.main = u"Before\ra\x07" u"b\x07\x07" u"c\x07" u"d\x07\x07" u"After\r";
  spec.para_runs = paragraphs_of(spec.main, [](std::size_t i) {
    // Paragraphs are Before (0), a, b, row end (3), c, d, row end (6) and After (7). Only the two
    // row-end paragraphs get row_end(); the cells get in_table().
    if (i == 0 || i == 7) return ParaRunSpec{};
    return ParaRunSpec{0, 0, 0, (i == 3 || i == 6) ? row_end() : in_table()};
  });
  const model::Document doc = parse_ok(spec);
  const auto& content = doc.sections[0].content;
  ASSERT_EQ(content.size(), 3u);
  const auto& table = std::get<model::Table>(content[1]);
  ASSERT_EQ(table.rows.size(), 2u);
  ASSERT_EQ(table.rows[1].cells.size(), 2u);
  // Cells are joined by tabs and each row ends in a newline.
  EXPECT_EQ(table.plain_text(), "a\tb\nc\td\n");
  EXPECT_EQ(paragraph_at(doc, 2).plain_text(), "After");
}

// A row's own tracked change is the mark of its row-end character: a row whose text alone is deleted
// stays a row of the accepted text, empty.
TEST(DocAssembler, RowRevisionsFromTheRowEndMark) {
  DocSpec spec;
  spec.main = u"a\x07" u"b\x07\x07" u"c\x07" u"d\x07\x07" u"e\x07" u"f\x07\x07" u"g\x07" u"h\x07\x07" u"After\r";
  spec.para_runs = paragraphs_of(spec.main, [](std::size_t i) {
    // With three paragraphs per row, every index where i % 3 == 2 is a row-end mark, and paragraph
    // 12 is "After".
    if (i == 12) return ParaRunSpec{};
    return ParaRunSpec{0, 0, 0, i % 3 == 2 ? row_end() : in_table()};
  });
  // The ranges for rows 2 and 3 reach their row-end marks. Row 4's range stops right after "h", so
  // its cell mark and row-end mark keep no revision.
  spec.char_runs = {
      run_of(spec.main, u"c\x07" u"d\x07\x07", sprm8(0x0800, 1)),
      run_of(spec.main, u"e\x07" u"f\x07\x07", sprm8(0x0801, 1)),
      run_of(spec.main, u"g\x07" u"h", sprm8(0x0800, 1)),
  };
  const model::Document doc = parse_ok(spec);
  const auto& table = std::get<model::Table>(doc.sections.at(0).content.at(0));
  ASSERT_EQ(table.rows.size(), 4u);
  EXPECT_EQ(table.rows[0].revision, RevisionType::None);
  EXPECT_EQ(table.rows[1].revision, RevisionType::Deleted);
  EXPECT_EQ(table.rows[2].revision, RevisionType::Inserted);
  EXPECT_EQ(table.rows[3].revision, RevisionType::None);
  // The deleted row is dropped and the inserted row is kept. The fourth row stays with both cells
  // empty, because only its text was deleted. Each row ends in CRLF.
  EXPECT_EQ(table.to_delimited(U','), "a,b\r\ne,f\r\n,\r\n");
}

// A row-end mark's table definition: cell boundaries (twips) and each cell's merge flags
// (1 begins a merge, 2 continues it).
std::string table_def(const std::vector<std::int16_t>& bounds, const std::vector<std::uint16_t>& flags) {
  std::string op;
  // Operand layout: one byte giving the number of cells (bounds minus one), the bounds as 16-bit
  // values, then a 20-byte cell record per flag with the flag in its first two bytes. Bounds
  // {0,1000,2000,3000} with flags {1,2,0} make 1 + 8 + 60 = 69 bytes.
  op.push_back(static_cast<char>(bounds.size() - 1));
  for (const std::int16_t b : bounds) add16(op, static_cast<std::uint16_t>(b));
  for (const std::uint16_t f : flags) {
    std::string tc(20, '\0');
    put16(tc, 0, f);
    op += tc;
  }
  std::string out;
  // The operand is prefixed by sprm code 0xD608 and a 16-bit size field holding op.size() + 1.
  add16(out, 0xD608);
  add16(out, static_cast<std::uint16_t>(op.size() + 1));
  return out + op;
}

TEST(DocAssembler, HorizontalMergesBecomeColumnSpans) {
  struct Case {
    const char* name;
    std::u16string main;  // two rows; the first row-end mark is paragraph `first_end`
    std::size_t first_end;
    std::string first_def;
    std::string pipe;  // the table as Markdown
  };
  // The second row always gets three cells of 1000 twips each. This is the column grid that the
  // first row is matched against.
  const std::string full = table_def({0, 1000, 2000, 3000}, {});
  const Case cases[] = {
      // Word 97 keeps the merged-away cell's mark and flags it.
      {"merge flags", u"Wide\x07\x07" u"C\x07\x07" u"a\x07" u"b\x07" u"c\x07\x07", 3,
       table_def({0, 1000, 2000, 3000}, {1, 2, 0}), "| Wide |  | C |\n| --- | --- | --- |\n| a | b | c |"},
      // Later writers give the merged cell one wide boundary pair instead.
      {"wide cell", u"Wide\x07" u"C\x07\x07" u"a\x07" u"b\x07" u"c\x07\x07", 2, table_def({0, 2000, 3005}, {}),
       "| Wide |  | C |\n| --- | --- | --- |\n| a | b | c |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    spec.main = c.main;
    // first_end is the index of the first row's end mark. It is paragraph 3 when the merged-away
    // cell keeps its own mark and paragraph 2 when it does not.
    spec.para_runs = paragraphs_of(spec.main, [&](std::size_t i) {
      return ParaRunSpec{0, 0, 0, i == c.first_end ? row_end() + c.first_def : in_table()};
    });
    // Replaces the sprms of the last paragraph, the second row's end mark, with the three-cell
    // definition.
    spec.para_runs.back().sprms = row_end() + full;
    const model::Document doc = parse_ok(spec);
    const auto& table = std::get<model::Table>(doc.sections[0].content.at(0));
    ASSERT_EQ(table.rows.size(), 2u);
    ASSERT_EQ(table.rows[0].cells.size(), 2u);
    // In both cases the first row holds two cells, and the first one spans two grid columns. In
    // the wide-cell case, C's right boundary of 3005 against the grid's 3000 is still expected to
    // give C a single column.
    EXPECT_EQ(table.rows[0].cells[0].col_span, 2u);
    EXPECT_EQ(table.rows[0].cells[1].col_span, 1u);
    auto pipe = render::markdown::to_markdown(doc, {});
    ASSERT_TRUE(pipe);
    // The pipe table follows the merged cell with an empty cell, while the HTML fallback writes a
    // colspan instead.
    EXPECT_EQ(*pipe, c.pipe);
    render::RenderOptions html;
    html.table_fallback = render::TableFallback::Html;
    auto as_html = render::markdown::to_markdown(doc, html);
    ASSERT_TRUE(as_html);
    EXPECT_NE(as_html->find("<td colspan=\"2\">Wide</td>\n    <td>C</td>"), std::string::npos) << *as_html;
  }
}

TEST(DocAssembler, NestedTablesFlattenIntoTheirCell) {
  DocSpec spec;
  // Outer cell: "outer", then a nested 1x2 table ("n1", "n2"), then the outer cell mark.
  spec.main = u"outer\rn1\x07n2\x07\r\x07\x07";
  // `nested` adds a 32-bit sprm with value 2 to the in-table mark. Paragraphs 1 to 3 carry it, and
  // paragraph 3 also ends the inner row; paragraph 4 is the outer cell mark and paragraph 5 the
  // outer row end.
  const std::string nested = in_table() + sprm32(0x6649, 2);
  spec.para_runs = paragraphs_of(spec.main, [&](std::size_t i) {
    switch (i) {
      case 0: return ParaRunSpec{0, 0, 0, in_table()};
      case 1: case 2: return ParaRunSpec{0, 0, 0, nested};
      case 3: return ParaRunSpec{0, 0, 0, nested + sprm8(0x244C, 1) + sprm8(0x2417, 1)};
      case 4: return ParaRunSpec{0, 0, 0, in_table()};
      default: return ParaRunSpec{0, 0, 0, row_end()};
    }
  });
  const model::Document doc = parse_ok(spec);
  const auto& table = std::get<model::Table>(doc.sections[0].content.at(0));
  ASSERT_EQ(table.rows.size(), 1u);
  ASSERT_EQ(table.rows[0].cells.size(), 1u);
  // The inner table's cells come out as more lines of the outer cell's text, not as a table of
  // their own.
  EXPECT_EQ(table.rows[0].cells[0].plain_text(), "outer\nn1\nn2");
}

TEST(DocAssembler, PageBreakClosesAnOpenTable) {
  DocSpec spec;
  spec.main = u"a\x07\x0C" u"b\r";
  spec.para_runs = paragraphs_of(spec.main, [](std::size_t i) {
    // Paragraph 0 is the cell "a" and no row-end mark follows it. The page break opening paragraph
    // 1 is expected to close the table ahead of itself.
    return i == 0 ? ParaRunSpec{0, 0, 0, in_table()} : ParaRunSpec{};
  });
  const model::Document doc = parse_ok(spec);
  const auto& content = doc.sections[0].content;
  ASSERT_EQ(content.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<model::Table>(content[0]));
  EXPECT_TRUE(std::holds_alternative<model::PageBreak>(content[1]));
}

struct ListCase {
  const char* name;
  std::vector<ListSpec> lists;
  std::vector<std::int32_t> overrides;
  std::vector<std::pair<std::int16_t, std::uint8_t>> paragraphs;  // (ilfo, ilvl)
  std::vector<std::string> expected;  // "-" no list, "b<level>" bullet, "<level>:<number>"
};

std::string describe(const Paragraph& p) {
  if (!p.list_info) return "-";
  if (p.list_info->list_type == ListType::Bullet) return "b" + std::to_string(p.list_info->level);
  // A numbered paragraph with no number shows as 9999, so a missing number fails visibly.
  return std::to_string(p.list_info->level) + ":" + std::to_string(p.list_info->number.value_or(9999));
}

TEST(DocLists, Numbering) {
  // A list with lsid 10 and two levels, each starting at 1 in format 0. It is not simple, so the
  // builder pads it to nine levels.
  const ListSpec decimal{10, false, {{1, 0}, {1, 0}}};
  // An ilfo of 1 names overrides[0]. Notable expectations: a start of 0 counts from 1; a level
  // past a simple list's single level takes level 0's start but keeps its own level number; format
  // 23 gives a bullet; format 255 gives no list. An ilfo below 1, one past the overrides, or one
  // naming an unknown lsid also gives no list.
  const ListCase cases[] = {
      {"start 1", {decimal}, {10}, {{1, 0}, {1, 0}, {1, 0}}, {"0:1", "0:2", "0:3"}},
      {"start 5", {{10, true, {{5, 0}}}}, {10}, {{1, 0}, {1, 0}}, {"0:5", "0:6"}},
      {"start 0", {{10, true, {{0, 0}}}}, {10}, {{1, 0}, {1, 0}}, {"0:1", "0:2"}},
      {"deeper levels restart", {decimal}, {10}, {{1, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 1}},
       {"0:1", "1:1", "1:2", "0:2", "1:1"}},
      {"overrides of one list share a counter", {decimal}, {10, 10}, {{1, 0}, {2, 0}}, {"0:1", "0:2"}},
      {"level past a simple list uses level 0", {{10, true, {{3, 0}}}}, {10}, {{1, 5}, {1, 5}}, {"5:3", "5:4"}},
      {"bullet restarts deeper levels", {{10, false, {{1, 23}, {1, 0}}}}, {10}, {{1, 1}, {1, 0}, {1, 1}},
       {"1:1", "b0", "1:1"}},
      {"no number", {{10, true, {{1, 255}}}}, {10}, {{1, 0}}, {"-"}},
      {"negative override", {decimal}, {10}, {{-1, 0}}, {"-"}},
      {"override past the table", {decimal}, {10}, {{2, 0}}, {"-"}},
      {"unknown list", {decimal}, {11}, {{1, 0}}, {"-"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    DocSpec spec;
    // One paragraph per entry of c.paragraphs, each carrying its (ilfo, ilvl) pair.
    for (std::size_t i = 0; i < c.paragraphs.size(); ++i) spec.main += u"item\r";
    spec.lists = c.lists;
    spec.overrides = c.overrides;
    spec.para_runs = paragraphs_of(spec.main, [&](std::size_t i) {
      return ParaRunSpec{0, 0, 0, list(c.paragraphs[i].first, c.paragraphs[i].second)};
    });
    const model::Document doc = parse_ok(spec);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < doc.sections[0].content.size(); ++i) got.push_back(describe(paragraph_at(doc, i)));
    EXPECT_EQ(got, c.expected);
  }
}

TEST(DocLists, ListsCutByTheStreamKeepThoseBefore) {
  DocSpec spec;
  spec.main = u"a\rb\r";
  // Two simple lists with one level each. The builder writes those levels right after the two list
  // records.
  spec.lists = {{10, true, {{1, 0}}}, {20, true, {{1, 0}}}};
  spec.overrides = {10, 20};
  spec.para_runs = paragraphs_of(spec.main, [](std::size_t i) {
    return ParaRunSpec{0, 0, 0, list(static_cast<std::int16_t>(i + 1), 0)};
  });
  DocStreams s = build_streams(spec);
  // Move the lists to the end of the table stream and cut the second list's level.
  const std::uint32_t at = get32(s.word_document, s.fc_of_pair(kPairLst));
  // The copied bytes are the count, both 28-byte list records and the first list's single level (a
  // 28-byte record plus 2 + 4 trailing bytes). The second list's level is left out.
  const std::string lists = s.table.substr(at, 2 + 2 * 28 + (28 + 2 + 4));
  put32(s.word_document, s.fc_of_pair(kPairLst), static_cast<std::uint32_t>(s.table.size()));
  // The 20 zero bytes are shorter than one 28-byte level record, so reading the second list's
  // level runs past the end of the stream.
  s.table += lists + std::string(20, '\0');
  auto doc = parse(pack(s));
  ASSERT_TRUE(doc) << doc.error().message();
  // The document still parses. The first paragraph keeps its list, and the second, which uses the
  // cut list, gets none.
  EXPECT_EQ(describe(paragraph_at(*doc, 0)), "0:1");
  EXPECT_EQ(describe(paragraph_at(*doc, 1)), "-");
}

}  // namespace
}  // namespace quarn::doc::testing
