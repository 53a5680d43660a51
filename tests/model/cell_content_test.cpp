/*
 * Tests model::CellContent, which holds a cell's paragraphs in one of two forms. The text form
 * serves a single plain paragraph with one unstyled run and stores the text inline when it is
 * short or in a SharedText buffer otherwise. The paragraph-vector form serves everything else.
 * expect_content checks every reader against the expected paragraphs and checks that view() leaves
 * the form unchanged. The tests cover each way of setting text, which paragraphs may be compacted,
 * copying and moving between forms, buffer sharing, equality across forms, vector-style access
 * that turns the text form into a paragraph, and model::Cell's lazily made extras block.
 */
#include "model/cell_content.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/table.h"

namespace quarn::model {
namespace {

// The point of the compact forms is memory: keep a cell small.
static_assert(sizeof(CellContent) == 16);
// With CellContent fixed at 16 bytes, this bounds everything else Cell holds to at most 24 more
// bytes.
static_assert(sizeof(Cell) <= 40);

using Paragraphs = std::vector<Paragraph>;

// std::equal over both ranges also compares the lengths, so a view with one paragraph too many or
// too few fails.
bool same(std::span<const Paragraph> got, const Paragraphs& want) {
  return std::equal(got.begin(), got.end(), want.begin(), want.end());
}

Paragraph text_paragraph(std::string text) { return Paragraph::with_text(std::move(text)); }

InlineImage image(const char* resource_id) {
  InlineImage i;
  i.resource_id = resource_id;
  return i;
}

ListInfo list(ListType type) {
  ListInfo l;
  l.list_type = type;
  return l;
}

// Whether the held text lies in the object itself rather than in a buffer of its own.
bool text_in_place(const CellContent& c) {
  // Compares raw addresses: inline text lies within the object's own sizeof bytes, while shared
  // text lies outside them.
  const auto object = reinterpret_cast<std::uintptr_t>(&c);
  const auto text = reinterpret_cast<std::uintptr_t>(c.text().data());
  return text >= object && text < object + sizeof c;
}

// Checks every way of reading `c` against `want`, and that reading leaves the form alone.
void expect_content(const CellContent& c, const Paragraphs& want, bool want_text_form) {
  EXPECT_EQ(c.holds_text(), want_text_form);
  EXPECT_EQ(c.size(), want.size());
  EXPECT_EQ(c.empty(), want.empty());
  EXPECT_TRUE(c == want);
  if (want_text_form) {
    EXPECT_EQ(c.text(), want.front().runs.front().text);
    // Texts of up to kInlineBytes bytes must sit inline and longer ones must not, so each text
    // case checks the size threshold.
    EXPECT_EQ(text_in_place(c), c.text().size() <= CellContent::kInlineBytes);
  } else {
    // The paragraph form reports an empty text() even when its paragraphs contain text.
    EXPECT_EQ(c.text(), "");
  }
  // view() may build the text form's paragraph into this scratch; the check that follows makes
  // sure it did so without converting c.
  Paragraph scratch;
  EXPECT_TRUE(same(c.view(scratch), want));
  EXPECT_EQ(c.holds_text(), want_text_form) << "view() changed the form";
}

// Long enough to pass the inline capacity, so it exercises the shared-buffer form.
const std::string kLong = "a text long enough to be kept in a shared buffer, not in place";

struct TextCase {
  const char* name;
  std::string text;
};

const std::vector<TextCase>& text_cases() {
  // Built once as a function-local static. Every text, including those with embedded NULs or
  // invalid UTF-8, must be stored byte for byte.
  static const std::vector<TextCase> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"fifteen bytes", "123456789012345"},
      {"sixteen bytes", "1234567890123456"},
      {"long", kLong},
      {"NUL inside, short", std::string("a\0b", 3)},
      {"NUL inside, long", std::string("0123456789\0abcdefghij", 21)},
      {"only NULs, fifteen", std::string(15, '\0')},
      {"invalid UTF-8, short", "\xff\xfe\xc3"},
      {"invalid UTF-8, long", std::string(30, '\x80')},
  };
  return cases;
}

TEST(CellContent, EveryWayOfSettingATextKeepsItsBytes) {
  for (const TextCase& tc : text_cases()) {
    SCOPED_TRACE(tc.name);
    const Paragraphs want = {text_paragraph(tc.text)};

    struct Setter {
      const char* how;
      void (*set)(CellContent&, const std::string&);
    };
    // Captureless lambdas turned into function pointers. The last setter shows that a pushed
    // paragraph reaches the text form only once compact() is called.
    const Setter setters[] = {
        {"set_text(view)", [](CellContent& c, const std::string& t) { c.set_text(std::string_view(t)); }},
        {"set_text(SharedText)", [](CellContent& c, const std::string& t) { c.set_text(SharedText(t)); }},
        {"set_text(string)", [](CellContent& c, const std::string& t) { c.set_text(t); }},
        {"assign vector", [](CellContent& c, const std::string& t) { c = Paragraphs{text_paragraph(t)}; }},
        {"assign braces", [](CellContent& c, const std::string& t) { c = {text_paragraph(t)}; }},
        {"construct", [](CellContent& c, const std::string& t) { c = CellContent(Paragraphs{text_paragraph(t)}); }},
        {"push_back then compact",
         [](CellContent& c, const std::string& t) {
           c.clear();
           c.push_back(text_paragraph(t));
           c.compact();
         }},
    };
    // Each setter starts once from an empty content and once over a styled two-paragraph one.
    for (const Setter& setter : setters) {
      SCOPED_TRACE(setter.how);
      CellContent fresh;
      setter.set(fresh, tc.text);
      expect_content(fresh, want, true);

      Paragraph bold = text_paragraph("old");
      bold.runs.front().style.bold = true;
      // The setter must replace both the bold run and the second paragraph, not merge the new text
      // into them.
      CellContent reused = Paragraphs{bold, text_paragraph(kLong)};
      setter.set(reused, tc.text);
      expect_content(reused, want, true);
    }
  }
}

TEST(CellContent, SharedTextIsHeldNotCopied) {
  SharedText shared(kLong);
  CellContent a, b;
  a.set_text(shared);
  b.set_text(shared);
  // Both contents point at the SharedText's own bytes, so holding a shared text stores the buffer
  // handle rather than copying its characters.
  EXPECT_EQ(a.text().data(), shared->data());
  EXPECT_EQ(b.text().data(), shared->data());
}

// Builds content that differs from one plain paragraph in exactly the single way named by `what`.
// Each variant must stay in paragraph form. An empty font or hyperlink still counts, because it is
// the field being set that matters, not its value.
Paragraphs non_qualifying(const char* what) {
  Paragraph p = text_paragraph("cell");
  TextRun& run = p.runs.front();
  std::string w = what;
  if (w == "bold") run.style.bold = true;
  else if (w == "font") run.style.font = "Arial";
  else if (w == "empty font") run.style.font = "";
  else if (w == "size") run.style.size = 24;
  else if (w == "hyperlink") run.hyperlink = "https://example.com/";
  else if (w == "empty hyperlink") run.hyperlink = "";
  else if (w == "note") run.note = "1";
  else if (w == "line break") run.line_break = true;
  else if (w == "page break") run.page_break = true;
  else if (w == "revision") run.revision = RevisionType::Deleted;
  else if (w == "two runs") p.runs.push_back(text_paragraph("more").runs.front());
  else if (w == "no runs") p.runs.clear();
  else if (w == "image") p.images.push_back(image("rId1"));
  else if (w == "list info") p.list_info = list(ListType::Bullet);
  else if (w == "heading") p.heading = HeadingLevel::H2;
  else if (w == "alignment") p.alignment = TextAlignment::Center;
  else if (w == "indent") p.indent_level = 1;
  else if (w == "style id") p.style_id = "Quote";
  else if (w == "style name") p.style_name = "Quote";
  else if (w == "two paragraphs") return {p, text_paragraph(kLong)};
  else if (w == "two empty paragraphs") return {text_paragraph(""), text_paragraph("")};
  else ADD_FAILURE() << "unknown case " << w;
  return {p};
}

// Each name must match a branch in non_qualifying, otherwise that function records a test failure.
const char* const kNonQualifying[] = {
    "bold",      "font",       "empty font", "size",           "hyperlink", "empty hyperlink",
    "note",      "line break", "page break", "revision",       "two runs",  "no runs",
    "image",     "list info",  "heading",    "alignment",      "indent",    "style id",
    "style name", "two paragraphs", "two empty paragraphs",
};

// Assigning, compacting, and assigning over an existing text form must all keep these paragraphs
// as given, and paragraphs() must return them unchanged.
TEST(CellContent, ParagraphsThatAreNotPlainTextAreKeptAsGiven) {
  for (const char* what : kNonQualifying) {
    SCOPED_TRACE(what);
    const Paragraphs want = non_qualifying(what);
    CellContent c = want;
    expect_content(c, want, false);
    EXPECT_TRUE(same(c.paragraphs(), want));
    c.compact();
    expect_content(c, want, false);

    CellContent over_text;
    over_text.set_text(kLong);
    over_text = want;
    expect_content(over_text, want, false);
  }
}

TEST(CellContent, ViewBuildsTheTextIntoAnyScratch) {
  // The scratch starts out full of runs, styles, an image, list info, a heading and a style id.
  // view() must reset all of them so that the result equals a plain text paragraph.
  Paragraph styled_scratch = non_qualifying("two runs").front();
  styled_scratch.runs.front().style.italic = true;
  styled_scratch.runs.front().hyperlink = "https://example.com/";
  styled_scratch.images.push_back(image("rId9"));
  styled_scratch.list_info = list(ListType::Numbered);
  styled_scratch.list_info->number = 3;
  styled_scratch.heading = HeadingLevel::H1;
  styled_scratch.style_id = "Title";

  for (const TextCase& tc : text_cases()) {
    SCOPED_TRACE(tc.name);
    CellContent c;
    c.set_text(tc.text);
    const Paragraphs want = {text_paragraph(tc.text)};

    struct ScratchCase {
      const char* name;
      Paragraph scratch;
    };
    ScratchCase scratches[] = {
        {"fresh", Paragraph{}},
        {"styled", styled_scratch},
        {"plain with a longer text", text_paragraph(kLong + kLong)},
        {"plain with a shorter text", text_paragraph("")},
    };
    // Each scratch is used again for a second content, so no state left by the first view may leak
    // into the next.
    for (ScratchCase& sc : scratches) {
      SCOPED_TRACE(sc.name);
      EXPECT_TRUE(same(c.view(sc.scratch), want));
      EXPECT_TRUE(c.holds_text());
      EXPECT_EQ(c.text(), tc.text);
      // The same scratch serves the next cell too.
      CellContent other;
      other.set_text("next");
      EXPECT_TRUE(same(other.view(sc.scratch), Paragraphs{text_paragraph("next")}));
    }
  }

  // The other forms ignore the scratch.
  Paragraph scratch = styled_scratch;
  CellContent empty;
  EXPECT_TRUE(empty.view(scratch).empty());
  const Paragraphs styled = non_qualifying("bold");
  CellContent c = styled;
  EXPECT_TRUE(same(c.view(scratch), styled));
  // Compared by value with its starting copy, which shows the empty and paragraph forms wrote
  // nothing into the scratch.
  EXPECT_EQ(scratch, styled_scratch);
}

struct FormCase {
  const char* name;
  Paragraphs paragraphs;
  // Whether these paragraphs should end up in the text form once assigned.
  bool text_form;
};

// One case per storage form: no paragraphs, empty text, inline text, shared text, and two kinds of
// paragraph form.
std::vector<FormCase> form_cases() {
  return {
      {"empty", {}, false},
      {"empty text", {text_paragraph("")}, true},
      {"inline text", {text_paragraph("fifteen bytes!!")}, true},
      {"shared text", {text_paragraph(kLong)}, true},
      {"styled paragraph", non_qualifying("bold"), false},
      {"two paragraphs", non_qualifying("two paragraphs"), false},
  };
}

// Each source form goes through copy and move construction, copy and move assignment over every
// target form, self-assignment and clear(). A moved-from content must end empty and in paragraph
// form, and a copy must leave its source as it was.
TEST(CellContent, CopiesAndMovesBetweenEveryPairOfForms) {
  for (const FormCase& from : form_cases()) {
    SCOPED_TRACE(std::string("from ") + from.name);
    const CellContent source = from.paragraphs;
    {
      CellContent copy(source);
      expect_content(copy, from.paragraphs, from.text_form);
      CellContent moved_from = source;
      CellContent moved(std::move(moved_from));
      expect_content(moved, from.paragraphs, from.text_form);
      expect_content(moved_from, {}, false);
    }
    for (const FormCase& to : form_cases()) {
      SCOPED_TRACE(std::string("over ") + to.name);
      CellContent copy = to.paragraphs;
      copy = source;
      expect_content(copy, from.paragraphs, from.text_form);
      expect_content(source, from.paragraphs, from.text_form);

      CellContent moved_from = source;
      CellContent moved = to.paragraphs;
      moved = std::move(moved_from);
      expect_content(moved, from.paragraphs, from.text_form);
      expect_content(moved_from, {}, false);
    }

    CellContent self = from.paragraphs;
    CellContent& alias = self;
    // Assignment through a reference to itself, by copy and then by move, must keep the content
    // intact in its original form.
    self = alias;
    expect_content(self, from.paragraphs, from.text_form);
    self = std::move(alias);
    expect_content(self, from.paragraphs, from.text_form);

    CellContent cleared = from.paragraphs;
    cleared.clear();
    expect_content(cleared, {}, false);
  }
}

TEST(CellContent, CopiesOfASharedTextShareItsBufferButNotTheirChanges) {
  CellContent original;
  original.set_text(kLong);
  CellContent copy = original;
  // Copies point at the same shared bytes. Writing through operator[] moves the copy into
  // paragraph form, and set_text gives the assigned content a buffer of its own, so the original
  // keeps its text.
  EXPECT_EQ(copy.text().data(), original.text().data());
  CellContent assigned;
  assigned = original;
  EXPECT_EQ(assigned.text().data(), original.text().data());

  copy[0].runs[0].text += " changed";
  assigned.set_text(kLong + " replaced");
  EXPECT_EQ(original.text(), kLong);
  EXPECT_TRUE(original.holds_text());
  EXPECT_TRUE(copy == Paragraphs{text_paragraph(kLong + " changed")});
  EXPECT_EQ(assigned.text(), kLong + " replaced");

  // And the other way round: the original changes, the copy keeps the old text.
  CellContent second = original;
  // clear() on the original drops only its own handle, so second still reads the shared bytes.
  original.clear();
  EXPECT_EQ(second.text(), kLong);
}

// Equality compares the paragraphs that each side presents, not the storage, so a text form equals
// an uncompacted paragraph form holding the same single paragraph.
TEST(CellContent, EqualityComparesParagraphsWhateverTheForms) {
  CellContent text_form;
  text_form.set_text(kLong);
  CellContent paragraph_form;
  paragraph_form.push_back(text_paragraph(kLong));  // not compacted
  ASSERT_FALSE(paragraph_form.holds_text());
  EXPECT_TRUE(text_form == paragraph_form);
  EXPECT_TRUE(paragraph_form == text_form);

  CellContent short_text;
  short_text.set_text("abc");
  CellContent short_paragraphs;
  short_paragraphs.emplace_back(text_paragraph("abc"));
  EXPECT_TRUE(short_text == short_paragraphs);

  CellContent other_text;
  other_text.set_text("abd");
  EXPECT_FALSE(short_text == other_text);
  CellContent styled = non_qualifying("bold");
  CellContent cell;
  cell.set_text("cell");
  EXPECT_FALSE(cell == styled);
  EXPECT_FALSE(styled == cell);

  // An empty text is one paragraph; no content is none.
  CellContent empty_text, none;
  empty_text.set_text("");
  EXPECT_FALSE(empty_text == none);
  EXPECT_FALSE(none == empty_text);
  CellContent empty_vector;
  (void)empty_vector.paragraphs();  // an empty paragraph form
  EXPECT_TRUE(empty_vector == none);
  EXPECT_TRUE(none == empty_vector);
  // The empty text form presents one paragraph while the empty paragraph form presents none, so
  // the two differ.
  EXPECT_FALSE(empty_vector == empty_text);
}

// Non-const vector-style access first turns the text form into its single paragraph, so the
// returned reference can be edited. After the const reads through read_only, held is also expected
// in paragraph form.
TEST(CellContent, VectorMembersTurnTheTextIntoItsParagraph) {
  for (const char* text : {"", "short", "123456789012345", "1234567890123456", kLong.c_str()}) {
    SCOPED_TRACE(text);
    const Paragraph want = text_paragraph(text);

    CellContent c;
    c.set_text(text);
    EXPECT_EQ(c[0], want);
    EXPECT_FALSE(c.holds_text());
    EXPECT_TRUE(c == Paragraphs{want});

    CellContent by_at;
    by_at.set_text(text);
    EXPECT_EQ(by_at.at(0), want);
    // The converted content has exactly one paragraph at index 0, so at(1) must throw
    // std::out_of_range.
    EXPECT_THROW((void)by_at.at(1), std::out_of_range);

    CellContent by_iteration;
    by_iteration.set_text(text);
    std::size_t n = 0;
    // Iteration by non-const reference allows edits, and the bold flag set here must show in the
    // content afterwards.
    for (Paragraph& p : by_iteration) {
      EXPECT_EQ(p, want);
      p.runs.front().style.bold = true;
      ++n;
    }
    EXPECT_EQ(n, 1u);
    Paragraph bold = want;
    bold.runs.front().style.bold = true;
    EXPECT_TRUE(by_iteration == Paragraphs{bold});

    CellContent ends;
    ends.set_text(text);
    EXPECT_EQ(ends.front(), want);
    // front() and back() are the same object because the text became exactly one paragraph.
    EXPECT_EQ(&ends.front(), &ends.back());

    CellContent held;
    held.set_text(text);
    const CellContent& read_only = held;
    EXPECT_EQ(read_only[0], want);
    EXPECT_EQ(read_only.at(0), want);
    EXPECT_THROW((void)read_only.at(1), std::out_of_range);
    EXPECT_EQ(read_only.front(), want);
    EXPECT_EQ(read_only.back(), want);
    EXPECT_EQ(read_only.end() - read_only.begin(), 1);
    EXPECT_TRUE(same(read_only.paragraphs(), {want}));
    expect_content(held, {want}, false);

    CellContent grown;
    grown.set_text(text);
    // emplace_back appends after the converted text paragraph, so the original text stays first.
    Paragraph& added = grown.emplace_back();
    added.runs.push_back(text_paragraph("second").runs.front());
    grown.push_back(text_paragraph("third"));
    EXPECT_TRUE(grown == Paragraphs({want, text_paragraph("second"), text_paragraph("third")}));
  }
}

// push_back and emplace_back leave the content in paragraph form. compact() turns a single plain
// paragraph into the text form, while an empty vector or two paragraphs stay as they are.
TEST(CellContent, GrowingAnEmptyContentAndCompactingIt) {
  CellContent c;
  const CellContent& read_only = c;
  EXPECT_TRUE(read_only.paragraphs().empty());
  EXPECT_EQ(read_only.begin(), read_only.end());
  EXPECT_EQ(read_only.size(), 0u);

  c.push_back(text_paragraph(kLong));
  expect_content(c, {text_paragraph(kLong)}, false);
  c.compact();
  expect_content(c, {text_paragraph(kLong)}, true);

  CellContent emplaced;
  emplaced.emplace_back().runs.push_back(text_paragraph("short").runs.front());
  expect_content(emplaced, {text_paragraph("short")}, false);
  emplaced.compact();
  expect_content(emplaced, {text_paragraph("short")}, true);

  CellContent emptied;
  (void)emptied.paragraphs();
  // Compacting an empty paragraph form must give no paragraphs, not one empty text.
  emptied.compact();
  expect_content(emptied, {}, false);

  CellContent two;
  two.push_back(text_paragraph("a"));
  two.push_back(text_paragraph("b"));
  two.compact();
  expect_content(two, {text_paragraph("a"), text_paragraph("b")}, false);
}

// set_text must cope with an argument that points into the content's own storage, for each move
// between inline and shared. For example, "shared to a short middle" keeps the 5 bytes at offset
// 10 of kLong.
TEST(CellContent, SettingATextFromItsOwnStorage) {
  struct Case {
    const char* name;
    std::string start;
    std::size_t from, count;
  };
  const Case cases[] = {
      {"inline to inline", "abcdefghijklmno", 1, std::string::npos},
      {"inline to its own start", "abcdef", 0, 3},
      {"inline to empty", "abc", 3, 0},
      {"shared to shared", kLong, 1, std::string::npos},
      {"shared to inline", "1234567890123456", 1, std::string::npos},
      {"shared to a short middle", kLong, 10, 5},
      {"shared to all of itself", kLong, 0, std::string::npos},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::string want = tc.start.substr(tc.from, tc.count);

    CellContent by_view;
    by_view.set_text(tc.start);
    by_view.set_text(by_view.text().substr(tc.from, tc.count));
    expect_content(by_view, {text_paragraph(want)}, true);

    CellContent by_shared;
    by_shared.set_text(tc.start);
    by_shared.set_text(SharedText(by_shared.text().substr(tc.from, tc.count)));
    expect_content(by_shared, {text_paragraph(want)}, true);

    // The paragraph form's own text, set back in.
    CellContent by_own_run;
    by_own_run.set_text(tc.start);
    // Writing through [0] reaches the paragraph form, and the text is then set from a view into
    // that paragraph's own run.
    by_own_run[0].runs[0].text = want;
    by_own_run.set_text(std::string_view(by_own_run[0].runs[0].text));
    expect_content(by_own_run, {text_paragraph(want)}, true);

    CellContent by_own_vector;
    by_own_vector.set_text(tc.start);
    // Moving the content's own vector back onto it must rebuild the text form from its single
    // plain paragraph rather than lose it.
    by_own_vector = std::move(by_own_vector.paragraphs());
    expect_content(by_own_vector, {text_paragraph(tc.start)}, true);
  }

  CellContent styled = non_qualifying("two paragraphs");
  // A two-paragraph vector given back to its own content, first by move and then by copy, must
  // stay unchanged in paragraph form.
  styled = std::move(styled.paragraphs());
  expect_content(styled, non_qualifying("two paragraphs"), false);
  styled = styled.paragraphs();
  expect_content(styled, non_qualifying("two paragraphs"), false);
}

// Cell keeps nested tables, background and background image in an extras block that only the
// non-const accessors create. The const accessors report empty values without creating it.
TEST(CellExtras, MadeOnlyWhenSetCopiedDeeplyAndEqualToNoneWhenDefault) {
  Cell plain;
  const Cell& read_only = plain;
  EXPECT_TRUE(read_only.nested_tables().empty());
  EXPECT_FALSE(read_only.background());
  EXPECT_FALSE(read_only.background_image());
  EXPECT_EQ(plain.extras.get(), nullptr);  // reading made nothing

  Cell touched;
  (void)touched.background();  // the building form makes the block, still at its defaults
  EXPECT_NE(touched.extras.get(), nullptr);
  // A block holding only defaults compares equal to having no block at all.
  EXPECT_TRUE(touched == plain);
  EXPECT_TRUE(plain == touched);

  Cell outer;
  outer.nested_tables().emplace_back();
  outer.nested_tables()[0].rows.emplace_back();
  outer.background() = "EEEEEE";
  outer.background_image() = "fill.png";
  // A copy clones the block: its nested table has a new address, and changing the copy leaves
  // outer untouched.
  Cell copied = outer;
  ASSERT_EQ(copied.nested_tables().size(), 1u);
  EXPECT_NE(&copied.nested_tables()[0], &outer.nested_tables()[0]);
  EXPECT_TRUE(copied == outer);
  copied.nested_tables()[0].rows.clear();
  EXPECT_FALSE(copied == outer);
  EXPECT_EQ(outer.nested_tables()[0].rows.size(), 1u);
  copied = outer;
  copied.background_image() = "other.png";
  EXPECT_FALSE(copied == outer);
  EXPECT_EQ(*outer.background_image(), "fill.png");
  EXPECT_FALSE(outer == plain);

  // A move carries the block across together with its values.
  Cell moved = std::move(copied);
  EXPECT_EQ(*moved.background_image(), "other.png");
}

}  // namespace
}  // namespace quarn::model
