// Markdown that a CommonMark reader reads back as the document meant it: nested and restarted
// lists, breaks between words, emphasis over neighbouring runs, notes, tracked changes, the HTML
// table form with nested tables and pictures, a front matter and words under clean-up, and
// pictures left out. Every case is checked by its exact text and by md4c's HTML of it.
#include <gtest/gtest.h>

#include <md4c-html.h>

#include <string>
#include <vector>

#include "json/document_json.h"
#include "commonmark/refine/refine.h"
#include "model/document.h"
#include "render/markdown.h"
#include "render/markdown/writers.h"
#include "render/text.h"
#include "render_fixtures.h"

namespace quarn::render::markdown {
namespace {

using namespace fixtures;
using model::ListType;
using model::RevisionType;

// Renders whole documents with to_markdown and checks each result twice: against its exact
// Markdown text, and against the HTML that md4c produces from that text. A case therefore fails
// both when the output text changes and when a CommonMark reader would read it differently. check
// also runs the refinement pass over each output and requires that md4c reads the refined text the
// same way and that refining it once more changes nothing. The small builders item, num, dash,
// with, revised and broken keep list paragraphs and revised or broken runs short in the case
// tables. Each Case pairs a document and its options with both expected strings.
std::string md(const model::Document& d, const RenderOptions& o = {}) { return to_markdown(d, o).value(); }

// md4c's HTML of a Markdown text (pipe tables and strikethrough on, as GitHub reads them).
std::string html(const std::string& markdown) {
  std::string out;
  // md_html hands its output to the callback piece by piece; each piece is appended to the string
  // passed as the user data pointer. The final 0 leaves the HTML renderer flags at their defaults.
  md_html(
      markdown.data(), static_cast<MD_SIZE>(markdown.size()),
      [](const MD_CHAR* t, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &out,
      MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH, 0);
  // The status md_html returns is not checked; a parse failure shows up as HTML that differs from
  // the expected text.
  return out;
}

std::string refined(const std::string& markdown) {
  // Refines with default options only, so the tests pin the default behaviour of that pass.
  return quarn::commonmark::refine::refine(markdown, quarn::commonmark::refine::RefineOptions{});
}

// Forwards to the fixture list_item; num always gives an explicit number, while dash builds a
// bullet with none.
model::Paragraph item(ListType type, std::uint8_t level, std::optional<std::uint32_t> number, std::string text) {
  return list_item(type, level, number, std::move(text));
}
model::Paragraph num(std::uint8_t level, std::uint32_t number, std::string text) {
  return item(ListType::Numbered, level, number, std::move(text));
}
model::Paragraph dash(std::uint8_t level, std::string text) {
  return item(ListType::Bullet, level, std::nullopt, std::move(text));
}

template <typename F>
model::TextRun with(model::TextRun r, F f) {
  f(r);
  return r;
}
model::TextRun revised(std::string text, RevisionType revision) {
  return with(run(std::move(text)), [revision](auto& r) { r.revision = revision; });
}
model::TextRun broken(model::TextRun r) {
  // Sets the run's line break flag, which the writers turn into a space or a hard break depending
  // on the options.
  r.line_break = true;
  return r;
}

struct Case {
  const char* name;
  model::Document d;
  RenderOptions options;
  std::string markdown;
  std::string html;
  // Built by a constructor, not as an aggregate: GCC 12 takes the clean-up of an aggregate array
  // for a read of an uninitialised string in RenderOptions (a false positive).
  Case(const char* name_, model::Document d_, RenderOptions options_, std::string markdown_, std::string html_)
      : name(name_), d(std::move(d_)), options(std::move(options_)), markdown(std::move(markdown_)), html(std::move(html_)) {}
};

// Each case's exact text, md4c's reading of it, and the refinement pass keeping that reading and
// being stable on its own output.
void check(const Case* begin, const Case* end, bool refine_too = true) {
  // Cases run in order and each is traced by name, so one failing expectation does not hide the
  // others.
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    std::string out = md(c->d, c->options);
    EXPECT_EQ(out, c->markdown);
    EXPECT_EQ(html(out), c->html);
    // Every caller in this file keeps the default, so refinement is checked for every case here.
    if (!refine_too) continue;
    std::string once = refined(out);
    // The refined text is streamed into the failure message, since its exact form is not pinned.
    EXPECT_EQ(html(once), c->html) << once;
    // Refining must be idempotent: a second pass over refined output must return it unchanged.
    EXPECT_EQ(refined(once), once);
  }
}

TEST(MarkdownReadBack, NestedLists) {
  // Nested items are indented to the content column of their parent's marker. Under "2." the
  // bullets get three spaces, under "10." four, and "1. deep" under "- a" six, which is the four
  // before the bullet plus the width of "- ". An HTML comment line "<!-- -->" ends a list where
  // the next item must start a new one. That happens when numbering drops back (4 then 1), when a
  // nested list starts past one directly under its parent's text, or when a level change lands on
  // an indentation already in use (level 3 after level 4). Under CommonMark, a list that
  // interrupts a paragraph may only start at 1.
  const Case cases[] = {
      {"bullets under a numbered item", document({num(0, 1, "One"), num(0, 2, "Two"), dash(1, "a"), dash(1, "b"),
                                                  num(0, 3, "Three")}),
       {}, "1. One\n2. Two\n   - a\n   - b\n3. Three",
       "<ol>\n<li>One</li>\n<li>Two<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n</li>\n<li>Three</li>\n</ol>\n"},
      {"under a two-digit number", document({num(0, 9, "Nine"), num(0, 10, "Ten"), dash(1, "a"), num(2, 1, "deep")}),
       {}, "9. Nine\n10. Ten\n    - a\n      1. deep",
       "<ol start=\"9\">\n<li>Nine</li>\n<li>Ten<ul>\n<li>a<ol>\n<li>deep</li>\n</ol>\n</li>\n</ul>\n</li>\n</ol>\n"},
      {"bullet-only lists unchanged", document({dash(0, "a"), dash(1, "b"), dash(2, "c"), dash(0, "d")}), {},
       "- a\n  - b\n    - c\n- d",
       "<ul>\n<li>a<ul>\n<li>b<ul>\n<li>c</li>\n</ul>\n</li>\n</ul>\n</li>\n<li>d</li>\n</ul>\n"},
      {"restart keeps its number", document({num(0, 4, "four"), num(0, 1, "one"), num(0, 2, "two")}), {},
       "4. four\n<!-- -->\n1. one\n2. two",
       "<ol start=\"4\">\n<li>four</li>\n</ol>\n<!-- -->\n<ol>\n<li>one</li>\n<li>two</li>\n</ol>\n"},
      {"nested list starting past one", document({num(0, 1, "a"), num(1, 3, "c"), num(1, 4, "d")}), {},
       "1. a\n   <!-- -->\n   3. c\n   4. d",
       "<ol>\n<li>a<!-- -->\n<ol start=\"3\">\n<li>c</li>\n<li>d</li>\n</ol>\n</li>\n</ol>\n"},
      {"a new parent starts a new child list", document({num(0, 1, "a"), num(1, 1, "x"), num(0, 2, "b"),
                                                         num(1, 1, "y")}),
       {}, "1. a\n   1. x\n2. b\n   1. y",
       "<ol>\n<li>a<ol>\n<li>x</li>\n</ol>\n</li>\n<li>b<ol>\n<li>y</li>\n</ol>\n</li>\n</ol>\n"},
      {"skipped level indents under the nearest ancestor", document({dash(0, "a"), dash(2, "c")}), {},
       "- a\n  - c", "<ul>\n<li>a<ul>\n<li>c</li>\n</ul>\n</li>\n</ul>\n"},
      {"skipped levels at one indentation are one list",
       document({num(0, 1, "A"), num(2, 1, "i"), num(2, 2, "ii"), num(4, 1, "a"), num(4, 2, "b"), num(3, 1, "two")}),
       {}, "1. A\n   1. i\n   2. ii\n      1. a\n      2. b\n      <!-- -->\n      1. two",
       "<ol>\n<li>A<ol>\n<li>i</li>\n<li>ii<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n<!-- -->\n<ol>\n<li>two</li>\n"
       "</ol>\n</li>\n</ol>\n</li>\n</ol>\n"},
      {"deep item with no ancestor", document({para("Intro"), dash(2, "c")}), {}, "Intro\n\n- c",
       "<p>Intro</p>\n<ul>\n<li>c</li>\n</ul>\n"},
      {"a paragraph ends the lists", document({num(0, 1, "a"), para("text"), num(0, 2, "b")}), {},
       "1. a\n\ntext\n\n2. b", "<ol>\n<li>a</li>\n</ol>\n<p>text</p>\n<ol start=\"2\">\n<li>b</li>\n</ol>\n"},
      {"an empty paragraph does not", document({num(0, 1, "a"), para(""), num(0, 5, "e")}), {},
       "1. a\n\n<!-- -->\n5. e",
       "<ol>\n<li>a</li>\n</ol>\n<!-- -->\n<ol start=\"5\">\n<li>e</li>\n</ol>\n"},
  };
  check(std::begin(cases), std::end(cases));

  RenderOptions tight;
  // Without paragraph spacing a list sits right under the text. A list starting at 3 there needs
  // the comment line to be read as a list, while one starting at 1 does not.
  tight.paragraph_spacing = false;
  const Case tight_cases[] = {
      {"a list past one right under text", document({para("Intro"), num(0, 3, "c"), num(0, 4, "d")}), tight,
       "Intro\n<!-- -->\n3. c\n4. d", "<p>Intro</p>\n<!-- -->\n<ol start=\"3\">\n<li>c</li>\n<li>d</li>\n</ol>\n"},
      {"a list from one right under text", document({para("Intro"), num(0, 1, "a")}), tight, "Intro\n1. a",
       "<p>Intro</p>\n<ol>\n<li>a</li>\n</ol>\n"},
  };
  check(std::begin(tight_cases), std::end(tight_cases));
}

TEST(MarkdownReadBack, RenderParagraphAloneKeepsTwoSpacesPerLevel) {
  // Rendered alone, a paragraph cannot see a parent marker, so each level is two spaces, unlike
  // the aligned indents of a whole document above.
  EXPECT_EQ(render_paragraph(num(1, 7, "text"), {}, {}), "  7. text");
  EXPECT_EQ(render_paragraph(dash(2, "text"), {}, {}), "    - text");
}

TEST(MarkdownReadBack, SpeakerNotesNest) {
  model::Document d;
  model::Section s;
  // Speaker notes render as a block quote under a bold "Notes:" line, using the same nesting and
  // restart rules as body lists, each line prefixed with "> ".
  s.notes = std::vector{num(0, 1, "a"), dash(1, "b"), num(0, 3, "c")};
  d.sections.push_back(std::move(s));
  std::string out = md(d);
  EXPECT_EQ(out, "> **Notes:**\n> 1. a\n>    - b\n> <!-- -->\n> 3. c");
  EXPECT_EQ(html(out),
            "<blockquote>\n<p><strong>Notes:</strong></p>\n<ol>\n<li>a<ul>\n<li>b</li>\n</ul>\n</li>\n</ol>\n"
            "<!-- -->\n<ol start=\"3\">\n<li>c</li>\n</ol>\n</blockquote>\n");

  // Right under the "Notes:" line a list past one needs a list of its own too.
  d.sections[0].notes = std::vector{num(0, 3, "c")};
  out = md(d);
  EXPECT_EQ(out, "> **Notes:**\n> <!-- -->\n> 3. c");
  EXPECT_EQ(html(out), "<blockquote>\n<p><strong>Notes:</strong></p>\n<!-- -->\n<ol start=\"3\">\n<li>c</li>\n</ol>\n"
                       "</blockquote>\n");
}

TEST(MarkdownReadBack, LineBreaks) {
  RenderOptions keep;
  keep.preserve_line_breaks = true;
  // Wraps the runs as the only paragraph of a one-cell table, which renders as a pipe table whose
  // single row is its header.
  auto cell_doc = [](std::vector<model::TextRun> runs) {
    return document({table({row({cell(std::vector{para(std::move(runs))})})})});
  };
  auto deleted_break = broken(revised("gone", RevisionType::Deleted));
  // A soft break becomes exactly one space: none is added when either side already has one, and
  // nothing is added when the break ends the paragraph ("ab"). After bold, the space goes outside
  // the closing "**". A break on a dropped deleted run still separates its neighbours. Under
  // preserve_line_breaks, a break is a two-space hard break in a paragraph and "<br>" in a table
  // cell, where a newline would end the row.
  const Case cases[] = {
      {"words", document({para({broken(run("Hello")), run("World")})}), {}, "Hello World", "<p>Hello World</p>\n"},
      {"space already before", document({para({broken(run("Hello ")), run("World")})}), {}, "Hello World",
       "<p>Hello World</p>\n"},
      {"space already after", document({para({broken(run("Hello")), run(" World")})}), {}, "Hello World",
       "<p>Hello World</p>\n"},
      {"break at the end", document({para({run("a"), broken(run("b"))}), para("c")}), {}, "ab\n\nc",
       "<p>ab</p>\n<p>c</p>\n"},
      {"after bold", document({para({broken(bold("a")), run("b")})}), {}, "**a** b",
       "<p><strong>a</strong> b</p>\n"},
      {"between bold runs", document({para({broken(bold("a")), bold("b")})}), {}, "**a** **b**",
       "<p><strong>a</strong> <strong>b</strong></p>\n"},
      {"dropped run's break", document({para({run("a"), deleted_break, run("b")})}), {}, "a b", "<p>a b</p>\n"},
      {"hard break kept", document({para({broken(run("Hello")), run("World")})}), keep, "Hello  \nWorld",
       "<p>Hello<br>\nWorld</p>\n"},
      {"numbers in a cell", cell_doc({broken(run("17,542")), run("32,000")}), {},
       "| 17,542 32,000 |\n| --- |",
       "<table>\n<thead>\n<tr>\n<th>17,542 32,000</th>\n</tr>\n</thead>\n</table>\n"},
      {"hard break in a cell", cell_doc({broken(run("17,542")), run("32,000")}), keep,
       "| 17,542<br>32,000 |\n| --- |",
       "<table>\n<thead>\n<tr>\n<th>17,542<br>32,000</th>\n</tr>\n</thead>\n</table>\n"},
  };
  check(std::begin(cases), std::end(cases));
  // Plain text keeps the line end.
  EXPECT_EQ(text::to_text(document({para({broken(run("Hello")), run("World")})}), {}).value(), "Hello\nWorld");
}

TEST(MarkdownReadBack, Emphasis) {
  auto fonted = [](model::TextRun r, std::string font) {
    r.style.font = std::move(font);
    return r;
  };
  auto bold_italic = [](std::string t) { return with(bold(std::move(t)), [](auto& r) { r.style.italic = true; }); };
  auto struck = [](model::TextRun r) {
    r.style.strikethrough = true;
    return r;
  };
  auto underlined = [](model::TextRun r) {
    r.style.underline = true;
    return r;
  };
  RenderOptions markup;
  markup.revision_handling = RevisionHandling::ShowMarkup;
  auto deleted_bold = with(bold("b"), [](auto& r) { r.revision = RevisionType::Deleted; });
  auto deleted_struck = struck(revised("x", RevisionType::Deleted));
  // Worked neighbours: bold runs that differ only in font merge into one span. Stars and
  // underscores inside bold are escaped where they touch a word, but a spaced star is left alone.
  // When bold is followed by bold italic, the "**" closes and "***" opens, giving "**a*****b***",
  // which md4c reads as strong then em-strong. Strikethrough and code nest inside an open bold
  // span, while underline closes it because "<u>" must wrap the stars. Trailing punctuation,
  // including a star, moves outside the closing pair. A deleted run that is also struck gets only
  // one pair of "~~".
  const Case cases[] = {
      {"bold runs in two fonts", document({para({fonted(bold("a"), "Arial"), fonted(bold("b"), "Times")})}), {},
       "**ab**", "<p><strong>ab</strong></p>\n"},
      {"bold run starting with a star", document({para({bold("* item")})}), {}, "**\\* item**",
       "<p><strong>* item</strong></p>\n"},
      {"bold run of stars", document({para({bold("***")})}), {}, "**\\*\\*\\***",
       "<p><strong>***</strong></p>\n"},
      {"star beside a word in bold", document({para({run("x"), bold("a* b"), run("y")})}), {}, "x**a\\* b**y",
       "<p>x<strong>a* b</strong>y</p>\n"},
      {"underscores in bold", document({para({bold("_x_ and snake_case")})}), {}, "**\\_x\\_ and snake_case**",
       "<p><strong>_x_ and snake_case</strong></p>\n"},
      {"spaced star in bold", document({para({bold("2 * 3")})}), {}, "**2 * 3**", "<p><strong>2 * 3</strong></p>\n"},
      {"bold then bold italic", document({para({bold("a"), bold_italic("b")})}), {}, "**a*****b***",
       "<p><strong>a</strong><em><strong>b</strong></em></p>\n"},
      {"italic then bold", document({para({italic("a"), bold("b")})}), {}, "*a***b**",
       "<p><em>a</em><strong>b</strong></p>\n"},
      {"bold then struck bold", document({para({bold("a"), struck(bold("b"))})}), {}, "**a~~b~~**",
       "<p><strong>a<del>b</del></strong></p>\n"},
      {"bold then underlined bold", document({para({bold("a"), underlined(bold("b"))})}), {}, "**a**<u>**b**</u>",
       "<p><strong>a</strong><u><strong>b</strong></u></p>\n"},
      {"space outside the closing pair", document({para({bold("Hello, "), bold_italic("world")})}), {},
       "**Hello,** ***world***", "<p><strong>Hello,</strong> <em><strong>world</strong></em></p>\n"},
      {"deletions side by side", document({para({revised("a", RevisionType::Deleted), deleted_bold})}), markup,
       "~~a**b**~~", "<p><del>a<strong>b</strong></del></p>\n"},
      {"punctuation before a neighbour's emphasis", document({para({bold("a."), italic("b")})}), {}, "**a**.*b*",
       "<p><strong>a</strong>.<em>b</em></p>\n"},
      {"parenthesis after bold", document({para({bold("a"), italic("(b)")})}), {}, "**a**(*b)*",
       "<p><strong>a</strong>(<em>b)</em></p>\n"},
      {"bold code after bold", document({para({bold("a"), with(bold("b"), [](auto& r) { r.style.code = true; })})}),
       {}, "**a`b`**", "<p><strong>a<code>b</code></strong></p>\n"},
      {"bold italic inside bold", document({para({bold("foo"), bold_italic("bar"), bold("baz")})}), {},
       "**foo*****bar*****baz**", "<p><strong>foo</strong><em><strong>bar</strong></em><strong>baz</strong></p>\n"},
      {"star at the end of bold", document({para({bold("x*"), run("y")})}), {}, "**x**\\*y",
       "<p><strong>x</strong>*y</p>\n"},
      {"struck deletion struck once", document({para({deleted_struck})}), markup, "~~x~~", "<p><del>x</del></p>\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(MarkdownReadBack, NoteParagraphsJoined) {
  // A note's paragraphs are joined with a space into one definition line. With no footnote
  // extension turned on, md4c reads both the reference and the definition as plain text.
  const Case cases[] = {
      {"two paragraphs", document({para({run("See"), note_ref("1")}), model::Note{"1", {para("note."), para("Second")}}}),
       {}, "See[^1]\n\n[^1]: note. Second", "<p>See[^1]</p>\n<p>[^1]: note. Second</p>\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(MarkdownReadBack, Revisions) {
  auto contract = [] {
    return document({para({run("within "), revised("thirty", RevisionType::Deleted),
                           revised("sixty", RevisionType::Inserted), run(" days")})});
  };
  RenderOptions reject;
  reject.revision_handling = RevisionHandling::RejectAll;
  RenderOptions markup;
  markup.revision_handling = RevisionHandling::ShowMarkup;
  // The default handling accepts changes, so "thirty" is dropped and "sixty" kept. RejectAll does
  // the reverse, and ShowMarkup keeps both as "~~" and "<ins>" spans.
  const Case cases[] = {
      {"accepted", contract(), {}, "within sixty days", "<p>within sixty days</p>\n"},
      {"rejected", contract(), reject, "within thirty days", "<p>within thirty days</p>\n"},
      {"marked up", contract(), markup, "within ~~thirty~~<ins>sixty</ins> days",
       "<p>within <del>thirty</del><ins>sixty</ins> days</p>\n"},
  };
  check(std::begin(cases), std::end(cases));

  // Outputs without revision options give the accepted text.
  model::Document d = contract();
  // The model's own text, the plain text writer and delimited export have no revision options;
  // each drops the deletion and keeps the insertion.
  EXPECT_EQ(d.plain_text(), "within sixty days");
  EXPECT_EQ(text::to_text(d, {}).value(), "within sixty days");
  model::Table t = table({row({cell(std::vector{para({run("a"), revised("x", RevisionType::Deleted), run("b")})}),
                               cell("c")})});
  // Delimited rows end with CR LF whichever separator is used.
  EXPECT_EQ(t.to_delimited(U','), "ab,c\r\n");
  EXPECT_EQ(t.to_delimited(U'\t'), "ab\tc\r\n");
}

model::Cell spanning(model::Cell c, std::uint32_t cols) {
  // Sets the column span; with a span of two the table cannot be a pipe table.
  c.col_span = cols;
  return c;
}

TEST(MarkdownReadBack, HtmlTableKeepsNestedTables) {
  RenderOptions html_fallback;
  html_fallback.table_fallback = TableFallback::Html;
  model::Cell outer = cell("x");
  outer.nested_tables().push_back(table({row({cell("n1"), cell("n2")})}));
  model::Cell deeper = cell("y");
  model::Cell middle = cell("m");
  middle.nested_tables().push_back(table({row({cell("deep")})}));
  deeper.nested_tables().push_back(table({row({middle})}));
  model::Cell gaps = cell(std::vector{para({broken(run("a")), broken(run(""))}), para(""), para("b")});
  RenderOptions markup = html_fallback;
  markup.revision_handling = RevisionHandling::ShowMarkup;
  model::Cell revised_cell = cell(std::vector{para({run("a"), revised("<b>", RevisionType::Deleted),
                                                    revised("c", RevisionType::Inserted)})});
  model::Cell report = cell(std::vector{para({bold("Report")}), para("second para")});
  model::Cell numbers = cell(std::vector{para({linked("download", "https://example.com/a b?x=1&y=\"2\""),
                                                broken(run("17,542")), run("32,000 <b> & *x*")})});
  // Each table here holds a cell spanning two columns, and with TableFallback::Html that table is
  // written as HTML. A cell's paragraphs are joined with "<br>". Text and link targets are
  // entity-escaped, while Markdown markup such as "*x*" or "**z**" passes as literal text, since
  // md4c does not parse Markdown inside this HTML block. A nested table starts on a new line
  // inside its cell. Empty paragraphs and trailing breaks leave no blank line, because a blank
  // line would end the HTML block.
  const Case cases[] = {
      {"inline markup and lines kept", document({table({row({spanning(cell("H"), 2)}), row({report, numbers})})}),
       html_fallback,
       "<table>\n  <tr>\n    <td colspan=\"2\">H</td>\n  </tr>\n  <tr>\n    <td><strong>Report</strong><br>second "
       "para</td>\n    <td><a href=\"https://example.com/a b?x=1&amp;y=&quot;2&quot;\">download</a>17,542<br>"
       "32,000 &lt;b&gt; &amp; *x*</td>\n  </tr>\n</table>",
       "<table>\n  <tr>\n    <td colspan=\"2\">H</td>\n  </tr>\n  <tr>\n    <td><strong>Report</strong><br>second "
       "para</td>\n    <td><a href=\"https://example.com/a b?x=1&amp;y=&quot;2&quot;\">download</a>17,542<br>"
       "32,000 &lt;b&gt; &amp; *x*</td>\n  </tr>\n</table>\n"},
      {"nested table inside its cell", document({table({row({spanning(cell("H"), 2)}), row({outer, cell("z")})})}),
       html_fallback,
       "<table>\n  <tr>\n    <td colspan=\"2\">H</td>\n  </tr>\n  <tr>\n    <td>x\n<table>\n  <tr>\n"
       "    <td>n1</td>\n    <td>n2</td>\n  </tr>\n</table></td>\n    <td>z</td>\n  </tr>\n</table>",
       "<table>\n  <tr>\n    <td colspan=\"2\">H</td>\n  </tr>\n  <tr>\n    <td>x\n<table>\n  <tr>\n"
       "    <td>n1</td>\n    <td>n2</td>\n  </tr>\n</table></td>\n    <td>z</td>\n  </tr>\n</table>\n"},
      {"two levels deep", document({table({row({spanning(deeper, 2)})})}), html_fallback,
       "<table>\n  <tr>\n    <td colspan=\"2\">y\n<table>\n  <tr>\n    <td>m\n<table>\n  <tr>\n    <td>deep</td>\n"
       "  </tr>\n</table></td>\n  </tr>\n</table></td>\n  </tr>\n</table>",
       "<table>\n  <tr>\n    <td colspan=\"2\">y\n<table>\n  <tr>\n    <td>m\n<table>\n  <tr>\n    <td>deep</td>\n"
       "  </tr>\n</table></td>\n  </tr>\n</table></td>\n  </tr>\n</table>\n"},
      {"no blank line inside", document({table({row({spanning(gaps, 2)}), row({cell("**z**")})})}), html_fallback,
       "<table>\n  <tr>\n    <td colspan=\"2\">a<br>b</td>\n  </tr>\n  <tr>\n    <td>**z**</td>\n  </tr>\n</table>",
       "<table>\n  <tr>\n    <td colspan=\"2\">a<br>b</td>\n  </tr>\n  <tr>\n    <td>**z**</td>\n  </tr>\n</table>\n"},
      {"revisions in the html form", document({table({row({spanning(revised_cell, 2)})})}), markup,
       "<table>\n  <tr>\n    <td colspan=\"2\">a<del>&lt;b&gt;</del><ins>c</ins></td>\n  </tr>\n</table>",
       "<table>\n  <tr>\n    <td colspan=\"2\">a<del>&lt;b&gt;</del><ins>c</ins></td>\n  </tr>\n</table>\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(MarkdownReadBack, HtmlTableKeepsPictures) {
  // A merged title over a row whose first cell holds a caption and a picture, and whose second
  // holds a picture alone, without a description; the pipe form of the same row for comparison.
  auto pictured = [](std::string text, std::optional<std::string> alt) {
    model::Paragraph p = para(std::move(text));
    // A missing description becomes an empty SharedText; the cases show it rendered as "image".
    p.images.push_back(model::InlineImage{"rId1", alt ? model::SharedText(*alt) : model::SharedText(), {}, {}});
    return p;
  };
  model::Document d = document({table({row({spanning(cell("Logos"), 2)}),
                                       row({cell(std::vector{pictured("Ours", "A \"big\"\n  <logo> & co")}),
                                            cell(std::vector{pictured("", std::nullopt)})})})});
  // The resource's file name contains a space, which tests escaping of the path in both table
  // forms.
  d.resources.emplace("rId1", model::Resource::image({0x89, 'P', 'N', 'G'}, "logo 1.png"));
  model::Document pipe = d;
  // Removing the merged title row from the copy leaves a table that fits the pipe form, even with
  // the HTML fallback set.
  std::get<model::Table>(pipe.sections[0].content[0]).rows.erase(
      std::get<model::Table>(pipe.sections[0].content[0]).rows.begin());
  RenderOptions html_fallback;
  html_fallback.table_fallback = TableFallback::Html;
  RenderOptions prefixed = html_fallback;
  prefixed.image_path_prefix = "media/";
  RenderOptions without = html_fallback;
  without.include_images = false;
  const std::string title = "<table>\n  <tr>\n    <td colspan=\"2\">Logos</td>\n  </tr>\n  <tr>\n";
  const std::string img_ours = "<img src=\"logo 1.png\" alt=\"A &quot;big&quot; &lt;logo&gt; &amp; co\">";
  const std::string img_plain = "<img src=\"logo 1.png\" alt=\"image\">";
  // The picture follows its cell's text after "<br>". Its description is entity-escaped, and the
  // newline and indent inside it collapse to one space. The prefix goes before the file name, and
  // include_images off leaves the cell's text or an empty cell. In the pipe form, the target is
  // put in angle brackets because of its space, and "<" in the description is escaped.
  const Case cases[] = {
      {"picture after the cell's text", d, html_fallback,
       title + "    <td>Ours<br>" + img_ours + "</td>\n    <td>" + img_plain + "</td>\n  </tr>\n</table>",
       title + "    <td>Ours<br>" + img_ours + "</td>\n    <td>" + img_plain + "</td>\n  </tr>\n</table>\n"},
      {"prefix", d, prefixed,
       title + "    <td>Ours<br><img src=\"media/logo 1.png\" alt=\"A &quot;big&quot; &lt;logo&gt; &amp; co\">"
               "</td>\n    <td><img src=\"media/logo 1.png\" alt=\"image\"></td>\n  </tr>\n</table>",
       title + "    <td>Ours<br><img src=\"media/logo 1.png\" alt=\"A &quot;big&quot; &lt;logo&gt; &amp; co\">"
               "</td>\n    <td><img src=\"media/logo 1.png\" alt=\"image\"></td>\n  </tr>\n</table>\n"},
      {"pictures left out", d, without, title + "    <td>Ours</td>\n    <td></td>\n  </tr>\n</table>",
       title + "    <td>Ours</td>\n    <td></td>\n  </tr>\n</table>\n"},
      // md4c reads the Markdown image of the pipe form as the element the HTML form writes, its
      // link target percent-encoded.
      {"pipe form", pipe, html_fallback,
       "| Ours<br>![A \"big\" \\<logo> & co](<logo 1.png>) | ![image](<logo 1.png>) |\n| --- | --- |",
       "<table>\n<thead>\n<tr>\n<th>Ours<br><img src=\"logo%201.png\" alt=\"A &quot;big&quot; &lt;logo&gt; &amp; co\">"
       "</th>\n<th><img src=\"logo%201.png\" alt=\"image\"></th>\n</tr>\n</thead>\n</table>\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(MarkdownReadBack, CleanupKeepsWordsAndNumbers) {
  // Persian "mi-konam" and "ketab-ha" spelled with the zero width non-joiner, an emoji sequence
  // with the zero width joiner, numbers alone, and page numbers in the forms a footer writes.
  const std::string words = "\u0645\u06cc\u200c\u06a9\u0646\u0645 \u06a9\u062a\u0627\u0628\u200c\u0647\u0627 "
                            "\U0001F469\u200d\U0001F4BB";
  // Standard and aggressive cleanup drop the three page-number paragraphs, whichever form they
  // take. They keep bare numbers and words joined by zero width characters. Minimal and no cleanup
  // keep everything. Without cleanup, "- 3 -" is escaped as "\- 3 -" so it is not read as a list
  // item.
  const model::Document d =
      document({para(words), para("2024"), para("42"), para("Page 3"), para("3 of 10"), para("- 3 -")});
  const std::string all = words + "\n\n2024\n\n42\n\nPage 3\n\n3 of 10\n\n\\- 3 -";
  const std::string all_html = "<p>" + words + "</p>\n<p>2024</p>\n<p>42</p>\n<p>Page 3</p>\n<p>3 of 10</p>\n<p>- 3 -</p>\n";
  const std::string kept = words + "\n\n2024\n\n42";
  const std::string kept_html = "<p>" + words + "</p>\n<p>2024</p>\n<p>42</p>\n";
  auto preset = [](CleanupOptions c) {
    RenderOptions o;
    o.cleanup_options = c;
    return o;
  };
  const Case cases[] = {
      {"none", d, {}, all, all_html},
      {"minimal", d, preset(CleanupOptions::minimal()), all, all_html},
      {"standard", d, preset(CleanupOptions::standard()), kept, kept_html},
      {"aggressive", d, preset(CleanupOptions::aggressive()), kept, kept_html},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(MarkdownReadBack, CleanupLeavesFrontMatterAlone) {
  model::Document d = document({para("Body \u201Cquoted\u201D")});
  d.metadata.title = "Clean \"Test\" \u201Ccurly\u201D";
  struct Preset {
    const char* name;
    CleanupOptions cleanup;
  };
  const Preset presets[] = {{"minimal", CleanupOptions::minimal()},
                            {"standard", CleanupOptions::standard()},
                            {"aggressive", CleanupOptions::aggressive()}};
  for (const auto& p : presets) {
    SCOPED_TRACE(p.name);
    RenderOptions o;
    o.include_frontmatter = true;
    o.cleanup_options = p.cleanup;
    // Under every preset, the body's curly quotes become straight ones, while the front matter
    // title keeps its curly quotes. The title's straight quotes are only backslash-escaped inside
    // the quoted YAML string.
    EXPECT_EQ(md(d, o),
              "---\nformat: docx\ntitle: \"Clean \\\"Test\\\" \u201Ccurly\u201D\"\n---\nBody \"quoted\"");
  }
}

TEST(MarkdownReadBack, PictureLeftOut) {
  // "rId1" is in the document; the others were left out of it, so no link may point at them.
  auto picture = [](std::string id, model::SharedText alt) {
    model::Document d = document({para("a"), model::Image{std::move(id), std::move(alt), {}, {}}, para("b")});
    d.resources.emplace("rId1", model::Resource::image({0x89, 'P', 'N', 'G'}, "p.png"));
    return d;
  };
  // A picture whose resource is missing renders as its description as escaped text in a paragraph
  // of its own, with the line break collapsed to a space. If the description is missing or blank,
  // nothing is written at all. A description that would read as a heading, an ordered item
  // ("2024.") or a bullet gets its marker escaped.
  const Case cases[] = {
      {"kept", picture("rId1", "kept"), {}, "a\n\n![kept](p.png)\n\nb",
       "<p>a</p>\n<p><img src=\"p.png\" alt=\"kept\"></p>\n<p>b</p>\n"},
      {"left out with a description", picture("rIdI2", "A [big]\n  chart"), {}, "a\n\nA \\[big\\] chart\n\nb",
       "<p>a</p>\n<p>A [big] chart</p>\n<p>b</p>\n"},
      {"left out without one", picture("rIdI2", std::nullopt), {}, "a\n\nb", "<p>a</p>\n<p>b</p>\n"},
      {"left out with a blank one", picture("rIdI2", " "), {}, "a\n\nb", "<p>a</p>\n<p>b</p>\n"},
      {"description like a heading", picture("rIdI2", "# Sales"), {}, "a\n\n\\# Sales\n\nb",
       "<p>a</p>\n<p># Sales</p>\n<p>b</p>\n"},
      {"description like a list item", picture("rIdI2", "2024. Report"), {}, "a\n\n2024\\. Report\n\nb",
       "<p>a</p>\n<p>2024. Report</p>\n<p>b</p>\n"},
      {"description like a bullet", picture("rIdI2", "* x"), {}, "a\n\n\\* x\n\nb",
       "<p>a</p>\n<p>* x</p>\n<p>b</p>\n"},
  };
  check(std::begin(cases), std::end(cases));
  // The model keeps the block as it is.
  std::string json = json::to_json(picture("rIdI2", "chart"), false).value();
  // The JSON writer keeps the picture block with its resource id, even though Markdown drops the
  // link.
  EXPECT_NE(json.find(R"("resource_id":"rIdI2")"), std::string::npos) << json;
}

}  // namespace
}  // namespace quarn::render::markdown
