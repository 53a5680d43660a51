// Plain-text views and run merging.
#include <gtest/gtest.h>

#include "model/document.h"

namespace quarn::model {
namespace {

// The designated initializer leaves every other TextRun field at its default.
TextRun run(std::string text) { return TextRun{.text = std::move(text)}; }

Paragraph para(std::vector<TextRun> runs) {
  Paragraph p;
  p.runs = std::move(runs);
  return p;
}

// A line break adds "\n" after its run's text and a page break adds "\n---\n", giving "a" + "\n" +
// "b" + "\n---\n". A run with a note label reads as "[^label]". A deleted run is dropped from the
// text.
TEST(PlainText, ParagraphBreaksAndNotes) {
  TextRun a = run("a");
  a.line_break = true;
  TextRun b = run("b");
  b.page_break = true;
  EXPECT_EQ(para({a, b}).plain_text(), "a\nb\n---\n");
  TextRun note = run("");
  note.note = "3";
  EXPECT_EQ(para({note}).plain_text(), "[^3]");
  TextRun deleted = run("gone");
  deleted.revision = RevisionType::Deleted;
  EXPECT_EQ(para({run("x "), deleted}).plain_text(), "x ");  // the accepted text
}

// Malformed bytes read back through plain_text as the replacement character. A sequence cut short
// after valid leading bytes gives one replacement. The overlong and surrogate forms give one per
// byte: two and three.
TEST(PlainText, MalformedUtf8BecomesReplacementCharacter) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated three-byte", "\xE2\x82", "\xEF\xBF\xBD"},
      {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"four-byte cut then ascii", "\xF0\x90\x80" "A", "\xEF\xBF\xBD" "A"},
      {"valid", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Paragraph::with_text(c.in).plain_text(), c.out);
  }
}

// A cell joins its paragraphs with "\n". A table separates cells with "\t" and ends each row with
// "\n", so an empty row adds a lone "\n". Table::plain_text leaves out nested tables: "hidden"
// does not appear.
TEST(PlainText, CellAndTable) {
  Cell two;
  two.content = {Paragraph::with_text("x"), Paragraph::with_text("y")};
  EXPECT_EQ(two.plain_text(), "x\ny");
  EXPECT_EQ(Cell{}.plain_text(), "");
  Table t;
  Cell nested_holder = Cell::with_text("z");
  Table inner;
  inner.rows.push_back(Row{.cells = {Cell::with_text("hidden")}});
  nested_holder.nested_tables().push_back(inner);
  t.rows.push_back(Row{.cells = {two, nested_holder}});
  t.rows.push_back(Row{});
  EXPECT_EQ(t.plain_text(), "x\ny\tz\n\n");
  EXPECT_EQ(Table{}.plain_text(), "");
}

// Makes one section per list of blocks, in order.
Document doc_of(std::vector<std::vector<Block>> sections) {
  Document d;
  for (auto& blocks : sections) {
    Section s;
    s.content = std::move(blocks);
    d.add_section(std::move(s));
  }
  return d;
}

TEST(PlainText, Document) {
  Table t;
  t.rows.push_back(Row{.cells = {Cell::with_text("1"), Cell::with_text("2")}});
  // The header paragraph is excluded from the document's plain text in the "header left out" case.
  Section with_header{.content = {Paragraph::with_text("p")}, .header = std::vector{Paragraph::with_text("H")}};
  Document headed;
  headed.add_section(with_header);
  struct Case {
    const char* name;
    Document doc;
    std::string out;
  };
  // A cell holding a paragraph and a table whose own cell holds one more table.
  Table deep;
  deep.rows.push_back(Row{.cells = {Cell::with_text("deep")}});
  Cell middle = Cell::with_text("");
  middle.nested_tables().push_back(deep);
  // The cell keeps only its nested table and no paragraph, so "deep" stands where this cell does,
  // after "hidden" and a tab.
  middle.content.clear();
  Table inner;
  inner.rows.push_back(Row{.cells = {Cell::with_text("hidden"), middle}});
  Cell holder = Cell::with_text("z");
  holder.nested_tables().push_back(inner);
  Table nesting;
  nesting.rows.push_back(Row{.cells = {holder}});
  nesting.rows.push_back(Row{.cells = {Cell::with_text("last"), Cell::with_text("after")}});
  // A row deleted as a tracked change: the row carries the mark, and so do its runs.
  Table with_deleted;
  Paragraph gone = Paragraph::with_text("gone");
  gone.runs[0].revision = RevisionType::Deleted;
  Cell gone_cell;
  gone_cell.content = {gone};
  with_deleted.rows.push_back(Row{.cells = {gone_cell, Cell{}}, .revision = RevisionType::Deleted});
  with_deleted.rows.push_back(Row{.cells = {Cell::with_text("kept")}});
  // keeps_row drops a deleted row when changes are accepted and keeps it when they are rejected.
  EXPECT_FALSE(keeps_row(with_deleted.rows[0], RevisionView::Accepted));
  EXPECT_TRUE(keeps_row(with_deleted.rows[0], RevisionView::Rejected));
  EXPECT_TRUE(keeps_row(with_deleted.rows[1], RevisionView::Accepted));

  // Document text joins blocks with "\n". For "paragraph table paragraph", "A" + "\n" + "1\t2\n" +
  // "\n" + "B" leaves a blank line after the table. Sections are set apart by a blank line. Empty
  // paragraphs and page breaks add nothing. Unlike Table::plain_text, the document writes each
  // nested table's rows on new lines after its holding cell.
  const Case cases[] = {
      {"paragraph table paragraph",
       doc_of({{Paragraph::with_text("A"), t, Paragraph::with_text("B")}}), "A\n1\t2\n\nB"},
      {"page break adds nothing",
       doc_of({{Paragraph::with_text("A"), PageBreak{}, t, Paragraph::with_text("B")}}), "A\n1\t2\n\nB"},
      {"all empty", doc_of({{Paragraph::with_text(""), Paragraph::with_text("")}}), ""},
      {"two sections", doc_of({{Paragraph::with_text("p")}, {Paragraph::with_text("p")}}), "p\n\np"},
      {"leading spaces stay, leading line feed goes",
       doc_of({{Paragraph::with_text(""), Paragraph::with_text("  q\r")}}), "  q\r"},
      // A note is written where its block stands (readers put them after the body), so that the
      // "[^1]" of the text leads to it; images add nothing.
      {"notes written, images add nothing",
       doc_of({{Paragraph::with_text("x[^1]"), Image{.resource_id = "r"},
                Note{.label = "1", .content = {Paragraph::with_text("n"), Paragraph::with_text("m")}}}}),
       "x[^1]\n[^1]: n\nm"},
      {"nested tables in their cells", doc_of({{nesting}}), "z\nhidden\tdeep\nlast\tafter"},
      {"deleted row left out", doc_of({{with_deleted}}), "kept"},
      {"header left out", headed, "p"},
      {"no sections", Document{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.doc.plain_text(), c.out);
  }
}

TEST(MergeRuns, Cases) {
  TextRun bold = run("");
  bold.style.bold = true;
  // Copies a run, applies the given change and returns it, so modified runs can be built inside
  // the case list.
  auto with = [](TextRun r, auto change) {
    change(r);
    return r;
  };
  struct Case {
    const char* name;
    std::vector<TextRun> in;
    std::vector<TextRun> out;
  };
  TextRun hello = run("Hello");
  TextRun hello_br = with(run("Hello"), [](TextRun& r) { r.line_break = true; });
  // Adjacent runs join when style, hyperlink and revision match. A line or page break on the first
  // run keeps the pair apart. A break on the second run joins them and moves to the merged run.
  // Runs with a note label stay apart even when the labels match. In "groups", a, b, c, d, e
  // becomes a, bc (bold), de.
  const Case cases[] = {
      {"equal styles join", {run("Hel"), run("lo")}, {hello}},
      {"break on first keeps apart",
       {with(run("Hel"), [](TextRun& r) { r.line_break = true; }), run("lo")},
       {with(run("Hel"), [](TextRun& r) { r.line_break = true; }), run("lo")}},
      {"break on second joins and carries", {run("Hel"), with(run("lo"), [](TextRun& r) { r.line_break = true; })},
       {hello_br}},
      {"page break on first keeps apart",
       {with(run("a"), [](TextRun& r) { r.page_break = true; }), run("b")},
       {with(run("a"), [](TextRun& r) { r.page_break = true; }), run("b")}},
      {"hyperlink differs",
       {run("a"), with(run("b"), [](TextRun& r) { r.hyperlink = "u"; })},
       {run("a"), with(run("b"), [](TextRun& r) { r.hyperlink = "u"; })}},
      {"revision differs",
       {run("a"), with(run("b"), [](TextRun& r) { r.revision = RevisionType::Inserted; })},
       {run("a"), with(run("b"), [](TextRun& r) { r.revision = RevisionType::Inserted; })}},
      {"same note label stays apart",
       {with(run("a"), [](TextRun& r) { r.note = "1"; }), with(run("b"), [](TextRun& r) { r.note = "1"; })},
       {with(run("a"), [](TextRun& r) { r.note = "1"; }), with(run("b"), [](TextRun& r) { r.note = "1"; })}},
      {"font case differs",
       {with(run("a"), [](TextRun& r) { r.style.font = "Arial"; }),
        with(run("b"), [](TextRun& r) { r.style.font = "arial"; })},
       {with(run("a"), [](TextRun& r) { r.style.font = "Arial"; }),
        with(run("b"), [](TextRun& r) { r.style.font = "arial"; })}},
      {"groups", {run("a"), with(run("b"), [](TextRun& r) { r.style.bold = true; }),
                  with(run("c"), [](TextRun& r) { r.style.bold = true; }), run("d"), run("e")},
       {run("a"), with(run("bc"), [](TextRun& r) { r.style.bold = true; }), run("de")}},
      {"single run", {run("x")}, {run("x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paragraph p = para(c.in);
    p.merge_adjacent_runs();
    EXPECT_EQ(p.runs, c.out);
  }
}

}  // namespace
}  // namespace quarn::model
