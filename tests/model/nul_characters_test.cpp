// NUL characters leave every text of a document, and texts without one are not copied.
#include "model/nul_characters.h"

#include <gtest/gtest.h>

namespace quarn::model {
namespace {

using namespace std::string_literals;

// Puts a NUL into each kind of text the document can hold. After remove_nul_characters, each text
// has lost only that character. The texts are metadata, section name, run text, hyperlink, font,
// style name, cell text, nested cell, note, image alt text, speaker notes and resource file name.
TEST(NulCharacters, LeaveEveryText) {
  Document doc;
  // The s suffix makes a std::string that keeps the embedded NUL. A plain string literal would end
  // at it.
  doc.metadata.title = "ti\0tle"s;
  doc.metadata.keywords = {"k\0w"s};
  Section section;
  section.name = "Sheet\0 1"s;
  Paragraph p = Paragraph::with_text("a\0b"s);
  p.runs[0].hyperlink = SharedText("http://x\0y"s);
  p.runs[0].style.font = SharedText("Ari\0al"s);
  p.style_name = SharedText("Nor\0mal"s);
  section.content.emplace_back(p);
  Table table;
  Row row;
  row.cells.push_back(Cell::with_text("c\0ell"s));
  Cell rich;
  // The rich cell holds a copy of p, so its first paragraph carries the NUL-bearing run. Its plain
  // text joins the two paragraphs as "ab\ntwo".
  rich.content = std::vector<Paragraph>{p, Paragraph::with_text("two")};
  Table nested;
  Row nested_row;
  nested_row.cells.push_back(Cell::with_text(std::string(40, 'x') + "\0"s));
  nested.rows.push_back(std::move(nested_row));
  rich.nested_tables().push_back(std::move(nested));
  row.cells.push_back(std::move(rich));
  table.rows.push_back(std::move(row));
  section.content.emplace_back(std::move(table));
  section.content.emplace_back(Note{"1", {Paragraph::with_text("no\0te"s)}});
  section.content.emplace_back(Image{"image1", SharedText("al\0t"s), std::nullopt, std::nullopt});
  section.notes = std::vector<Paragraph>{Paragraph::with_text("spea\0ker"s)};
  doc.add_section(std::move(section));
  Resource picture;
  picture.filename = "pic\0.png"s;
  doc.add_resource("image1", std::move(picture));

  // Modifies the document in place.
  remove_nul_characters(doc);

  const Section& s = doc.sections[0];
  EXPECT_EQ(doc.metadata.title, "title");
  EXPECT_EQ(doc.metadata.keywords[0], "kw");
  EXPECT_EQ(s.name, "Sheet 1");
  const Paragraph& first = std::get<Paragraph>(s.content[0]);
  EXPECT_EQ(first.runs[0].text, "ab");
  EXPECT_EQ(first.runs[0].hyperlink, "http://xy");
  EXPECT_EQ(first.runs[0].style.font, "Arial");
  EXPECT_EQ(first.style_name, "Normal");
  const Table& t = std::get<Table>(s.content[1]);
  EXPECT_EQ(t.rows[0].cells[0].plain_text(), "cell");
  EXPECT_EQ(t.rows[0].cells[1].plain_text(), "ab\ntwo");
  EXPECT_EQ(t.rows[0].cells[1].nested_tables()[0].rows[0].cells[0].plain_text(), std::string(40, 'x'));
  EXPECT_EQ(std::get<Note>(s.content[2]).content[0].plain_text(), "note");
  EXPECT_EQ(std::get<Image>(s.content[3]).alt_text, "alt");
  EXPECT_EQ((*s.notes)[0].plain_text(), "speaker");
  EXPECT_EQ(doc.resources.at("image1").filename, "pic.png");
}

// A text with no NUL is left in its own buffer. The run's hyperlink after removal points at the
// same storage as a copy taken before.
TEST(NulCharacters, CleanTextsStayShared) {
  Document doc;
  Section section;
  Paragraph p = Paragraph::with_text("clean");
  p.runs[0].hyperlink = SharedText("http://example.org");
  // Copied before p is moved, so the buffer's address can be compared after the call.
  const SharedText link = p.runs[0].hyperlink;
  section.content.emplace_back(std::move(p));
  doc.add_section(std::move(section));
  remove_nul_characters(doc);
  const SharedText& kept = std::get<Paragraph>(doc.sections[0].content[0]).runs[0].hyperlink;
  EXPECT_EQ(&*kept, &*link);  // the same buffer, not a copy
}

}  // namespace
}  // namespace quarn::model
