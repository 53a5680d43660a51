// Word-processing files written by LibreOffice (from HTML and flat ODT sources) and by pandoc
// (from Markdown) read with the expected structure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "docx/parser.h"

namespace quarn::docx {
namespace {

// Builds the path from the QUARN_TEST_DATA directory, or from "tests/data" relative to the working
// directory when the variable is unset, then adds "/docx/" and the name. Opening the package,
// building the parser and parsing each return a Result. The first failure is passed back as an
// error, so a missing or unreadable fixture shows up as the message of the caller's ASSERT instead
// of a crash.
Result<model::Document> read_file(const std::string& name) {
  const char* root = std::getenv("QUARN_TEST_DATA");
  std::string path = std::string(root ? root : "tests/data") + "/docx/" + name;
  auto package = container::OoxmlContainer::open(path);
  if (!package) return make_error(package.error());
  // The opened package is moved into the parser, so `package` is not used after this line.
  auto parser = DocxParser::from_container(std::move(*package));
  if (!parser) return make_error(parser.error());
  return parser->parse();
}

// Returns block i of the first section as a paragraph. at() throws std::out_of_range when the
// document is shorter, and std::get throws std::bad_variant_access when that block is a table or a
// note, so a wrong index fails the test with an exception instead of reading past the end.
const model::Paragraph& paragraph(const model::Document& doc, std::size_t i) {
  return std::get<model::Paragraph>(doc.sections.at(0).content.at(i));
}

TEST(DocxRealFiles, PlainText) {
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"lists.docx",
       "Quarterly report\nIntro with bold, italic and a link.\nTasks\nFirst step\nSecond step\nNested a\nNested b\nThird step\nApple\nPear\n"
       "Figures\nRegion\tSales\nNorth\t10\t20\n30\t40\nSouth\t50\t60\n\nClosing paragraph."},
      {"nested_table.docx", "Name\tDetail\nAlpha\tBefore inner\nx1\tx2\nWide cell\n\nBelow the table."},
      {"notes.docx",
       "Notes\nBody text with a footnote[^2] and another[^3].\nAn endnote here[^e2].\n[^2]: First footnote.\n"
       "[^3]: Second footnote.\n[^e2]: The endnote."},
      {"header_footer.docx", "Chapter\nBody paragraph."},
      {"images.docx", "Picture follows:\n\nAfter the picture."},
      {"pandoc_report.docx",
       "Pandoc report\nQuarn Tests\nOverview\nPlain text with emphasis, strong and code, plus a link.[^21]\nSteps\n"
       "Gather\nSort\nby size\nby colour\nShip\nItem\tCount\nPens\t3\nInk\t12\n\n\nBlue bar\nA quoted remark.\n"
       "[^21]: The footnote text."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto doc = read_file(c.file);
    // ASSERT_TRUE returns from the whole test, so once one fixture fails to read, the later
    // fixtures are not checked.
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->plain_text(), c.text);
  }
}

TEST(DocxRealFiles, Structure) {
  auto lists = read_file("lists.docx");
  ASSERT_TRUE(lists) << lists.error().message();
  EXPECT_EQ(lists->metadata.title, "Lists and tables");
  // This producer's "Heading 1" carries no outline level, and its name makes it a heading; "Heading 2"
  // has one.
  EXPECT_EQ(paragraph(*lists, 0).style_name, "Heading 1");
  EXPECT_EQ(paragraph(*lists, 0).heading, model::HeadingLevel::H1);
  EXPECT_EQ(paragraph(*lists, 2).heading, model::HeadingLevel::H2);
  // Paragraph 1 holds the link among plain runs. At least two runs are required and the flag is
  // OR-ed over all of them, so the check does not depend on which run carries the target.
  const auto& link = paragraph(*lists, 1).runs;
  ASSERT_GE(link.size(), 2u);
  bool linked = false;
  for (const model::TextRun& r : link) linked |= r.hyperlink == "https://example.com/";
  EXPECT_TRUE(linked);
  std::vector<std::pair<std::uint8_t, std::optional<std::uint32_t>>> items;
  // Indices 3 to 9 are the seven list paragraphs, from "First step" to "Pear". Index 0 is the
  // title, 1 the intro and 2 "Tasks".
  for (std::size_t i = 3; i <= 9; ++i) {
    const auto& info = paragraph(*lists, i).list_info;
    ASSERT_TRUE(info) << i;
    items.emplace_back(info->level, info->number);
  }
  // Numbers restart at 1 on the nested level, and the outer list resumes at 3 after it. The last
  // two items are list members at level 0 with no number.
  EXPECT_EQ(items, (std::vector<std::pair<std::uint8_t, std::optional<std::uint32_t>>>{
                       {0, 1}, {0, 2}, {1, 1}, {1, 2}, {0, 3}, {0, std::nullopt}, {0, std::nullopt}}));
  // Block 11 is the table that follows "Figures" at index 10.
  const auto& table = std::get<model::Table>(lists->sections[0].content.at(11));
  ASSERT_EQ(table.rows.size(), 4u);
  // "Sales" spans two grid columns, so the first row has two cells over three columns.
  EXPECT_EQ(table.rows[0].cells.at(1).col_span, 2u);
  // "North" spans two rows: its merge is continued with the value "continue".
  EXPECT_EQ(table.rows[1].cells.at(0).row_span, 2u);
  EXPECT_EQ(table.rows[2].cells.size(), 2u);

  auto nested = read_file("nested_table.docx");
  ASSERT_TRUE(nested) << nested.error().message();
  const auto& outer = std::get<model::Table>(nested->sections[0].content.at(0));
  EXPECT_TRUE(outer.rows.at(0).is_header);
  // Row 1, cell 1 keeps its own paragraph and holds one nested table whose first row has two
  // cells. Row 2 has a single cell spanning both columns.
  ASSERT_EQ(outer.rows.at(1).cells.at(1).nested_tables().size(), 1u);
  EXPECT_EQ(outer.rows[1].cells[1].nested_tables()[0].rows.at(0).cells.size(), 2u);
  EXPECT_EQ(outer.rows.at(2).cells.at(0).col_span, 2u);

  auto notes = read_file("notes.docx");
  ASSERT_TRUE(notes) << notes.error().message();
  std::vector<std::string> labels;
  // Only Note blocks are collected. Each becomes "label=text of its first paragraph", and an
  // endnote's label is its id prefixed with "e".
  for (const model::Block& b : notes->sections[0].content)
    if (auto* n = std::get_if<model::Note>(&b)) labels.push_back(n->label + "=" + n->content.at(0).plain_text());
  EXPECT_EQ(labels, (std::vector<std::string>{"2=First footnote.", "3=Second footnote.", "e2=The endnote."}));
  EXPECT_EQ(notes->metadata.author, "Quarn Tests");

  auto hf = read_file("header_footer.docx");
  ASSERT_TRUE(hf) << hf.error().message();
  // Header and footer are optional, so both are asserted before being dereferenced.
  ASSERT_TRUE(hf->sections[0].header);
  ASSERT_TRUE(hf->sections[0].footer);
  EXPECT_EQ(hf->sections[0].header->at(0).plain_text(), "Running header");
  EXPECT_EQ(hf->sections[0].footer->at(0).plain_text(), "Page footer");

  auto tracked = read_file("tracked.docx");
  ASSERT_TRUE(tracked) << tracked.error().message();
  // The five runs go unchanged, inserted, unchanged, deleted, unchanged. Deleted text stays in its
  // run with the revision set instead of being dropped.
  const auto& runs = paragraph(*tracked, 0).runs;
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].revision, model::RevisionType::Inserted);
  EXPECT_EQ(runs[3].text, "old words ");
  EXPECT_EQ(runs[3].revision, model::RevisionType::Deleted);
  EXPECT_EQ(runs[4].revision, model::RevisionType::None);

  auto images = read_file("images.docx");
  ASSERT_TRUE(images) << images.error().message();
  // The picture sits in paragraph 1, whose plain text is empty. That gives the blank line between
  // the two text paragraphs in the PlainText case.
  const auto& pictures = paragraph(*images, 1).images;
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].alt_text, "A small red rectangle");
  // Images refer to document resources by id, and at() throws if the id has no resource. The alt
  // text is kept both on the inline image and on the resource.
  const model::Resource& png = images->resources.at(pictures[0].resource_id);
  EXPECT_EQ(png.mime_type, "image/png");
  EXPECT_EQ(png.width, 4u);
  EXPECT_EQ(png.height, 3u);
  EXPECT_EQ(png.alt_text, "A small red rectangle");
}

// LibreOffice writes "Heading 1" without an outline level, continues vertical merges with the value
// "continue" and nests a table in a cell (source: sources/merged_heading.fodt).
TEST(DocxRealFiles, LibreOfficeMergeHeadingNestedTable) {
  auto doc = read_file("merged_heading.docx");
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& content = doc->sections.at(0).content;
  // Four blocks: the heading, a paragraph, the table and the closing paragraph.
  ASSERT_EQ(content.size(), 4u);
  EXPECT_EQ(paragraph(*doc, 0).plain_text(), "Quarterly figures");
  EXPECT_EQ(paragraph(*doc, 0).style_name, "Heading 1");
  EXPECT_EQ(paragraph(*doc, 0).heading, model::HeadingLevel::H1);
  EXPECT_EQ(paragraph(*doc, 1).heading, model::HeadingLevel::None);

  const auto& table = std::get<model::Table>(content.at(2));
  ASSERT_EQ(table.rows.size(), 5u);
  EXPECT_TRUE(table.rows[0].is_header);
  // "North" spans three rows; the rows it covers hold only their own two cells.
  const model::Cell& north = table.rows[1].cells.at(0);
  EXPECT_EQ(north.plain_text(), "North");
  EXPECT_EQ(north.row_span, 3u);
  std::vector<std::size_t> widths;
  for (const model::Row& r : table.rows) widths.push_back(r.cells.size());
  // "North" has row_span 3 and covers rows 1 to 3, so rows 2 and 3 drop their first cell, giving
  // widths 3, 3, 2, 2, 3. The kept cells shift left, which is why row 2's first cell is "30".
  EXPECT_EQ(widths, (std::vector<std::size_t>{3, 3, 2, 2, 3}));
  EXPECT_EQ(table.rows[2].cells.at(0).plain_text(), "30");

  const model::Cell& notes = table.rows[1].cells.at(2);
  // The cell's plain text holds only its paragraph "Before inner". The nested table is reached
  // through nested_tables() and is not part of that text.
  EXPECT_EQ(notes.plain_text(), "Before inner");
  ASSERT_EQ(notes.nested_tables().size(), 1u);
  const model::Table& inner = notes.nested_tables()[0];
  ASSERT_EQ(inner.rows.size(), 1u);
  ASSERT_EQ(inner.rows[0].cells.size(), 2u);
  EXPECT_EQ(inner.rows[0].cells[1].plain_text(), "x2");
  EXPECT_EQ(paragraph(*doc, 3).plain_text(), "Below the table.");
}

TEST(DocxRealFiles, PandocStructure) {
  auto doc = read_file("pandoc_report.docx");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->metadata.title, "Pandoc report");
  EXPECT_EQ(doc->metadata.author, "Quarn Tests");

  std::vector<std::pair<std::string, model::HeadingLevel>> headings;
  std::vector<std::tuple<std::string, std::uint8_t, std::optional<std::uint32_t>>> items;
  const model::Table* table = nullptr;
  const model::Paragraph* with_picture = nullptr;
  std::vector<std::string> notes;
  // One pass sorts the blocks by kind. `table` and `with_picture` keep the last match, so the
  // checks below assume a single table and a single picture paragraph.
  for (const model::Block& b : doc->sections.at(0).content) {
    if (auto* p = std::get_if<model::Paragraph>(&b)) {
      if (p->heading != model::HeadingLevel::None) headings.emplace_back(p->plain_text(), p->heading);
      if (p->list_info) items.emplace_back(p->plain_text(), p->list_info->level, p->list_info->number);
      if (!p->images.empty()) with_picture = p;
    } else if (auto* t = std::get_if<model::Table>(&b)) {
      table = t;
    } else if (auto* n = std::get_if<model::Note>(&b)) {
      notes.push_back(n->label + "=" + n->content.at(0).plain_text());
    }
  }
  using H = model::HeadingLevel;
  // The title paragraph counts as a level-1 heading alongside "Overview".
  EXPECT_EQ(headings, (std::vector<std::pair<std::string, H>>{
                          {"Pandoc report", H::H1}, {"Overview", H::H1}, {"Steps", H::H2}}));
  using Item = std::tuple<std::string, std::uint8_t, std::optional<std::uint32_t>>;
  // The numbered outer items count 1, 2, 3 across the nested level, whose items sit at level 1
  // with no number.
  EXPECT_EQ(items, (std::vector<Item>{{"Gather", 0, 1},
                                      {"Sort", 0, 2},
                                      {"by size", 1, std::nullopt},
                                      {"by colour", 1, std::nullopt},
                                      {"Ship", 0, 3}}));
  EXPECT_EQ(notes, (std::vector<std::string>{"21=The footnote text."}));

  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rows.size(), 3u);
  EXPECT_TRUE(table->rows[0].is_header);
  EXPECT_EQ(table->rows[2].cells.at(1).plain_text(), "12");

  ASSERT_NE(with_picture, nullptr);
  const model::InlineImage& picture = with_picture->images.at(0);
  const model::Resource& png = doc->resources.at(picture.resource_id);
  EXPECT_EQ(png.mime_type, "image/png");
  EXPECT_EQ(png.width, 5u);
  EXPECT_EQ(png.height, 2u);
}

}  // namespace
}  // namespace quarn::docx
