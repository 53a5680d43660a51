// Markdown paragraphs and runs: prefixes, heading tests, emphasis with neighbours, escaping,
// revisions, breaks, notes and inline pictures.
#include <gtest/gtest.h>

#include "render/heading_analyzer.h"
#include "render/markdown/writers.h"
#include "render_fixtures.h"

namespace quarn::render::markdown {
namespace {

using namespace fixtures;
using model::HeadingLevel;
using model::ListType;

// Checks the Markdown writers one paragraph or run at a time: render_paragraph for prefixes,
// emphasis and breaks, escape_markdown for special characters, render_run for code, links,
// revisions, notes and style wrappers, and the heading analyzer's sentence and list tests. Each
// test is table-driven: it builds model values from the shared fixtures and renders them with a
// RenderOptions that differs from the defaults in one or two fields. It then compares the exact
// string, with SCOPED_TRACE naming the failing case. kNoNames is an empty resource map, passed
// wherever a paragraph holds no pictures to resolve.
const ResourceNames kNoNames;

TEST(MarkdownParagraph, Prefixes) {
  RenderOptions star;
  star.list_marker = U'*';
  RenderOptions bullet_dot;
  bullet_dot.list_marker = U'\u2022';
  auto heading_and_list = heading(HeadingLevel::H1, {run("text")});
  // Giving the heading list info makes it render as a list item: the "heading with list info" case
  // expects "- text" with no "#" at all.
  heading_and_list.list_info = model::ListInfo{ListType::Bullet, 0, std::nullopt, std::nullopt};
  struct Case {
    const char* name;
    model::Paragraph p;
    RenderOptions options;
    std::string want;
    // Built by a constructor, not as an aggregate: GCC 12 takes the clean-up of an aggregate array
    // for a read of an uninitialised string in RenderOptions (a false positive).
    Case(const char* name_, model::Paragraph p_, RenderOptions options_, std::string want_)
        : name(name_), p(std::move(p_)), options(std::move(options_)), want(std::move(want_)) {}
  };
  // Worked prefixes: H5 is capped at "####", and a bullet at level 2 gets four spaces, two per
  // level. A numbered item with no number falls back to "1.", while ListType::None at level 1
  // keeps only the two-space indent. A heading that reads as a sentence or starts with a bullet
  // loses its "#" and renders as plain text. Leading whitespace after any prefix is dropped, but a
  // paragraph of spaces alone is kept as it is.
  const Case cases[] = {
      {"h5 capped at 4", heading(HeadingLevel::H5, {run("Title")}), {}, "#### Title"},
      {"h2", heading(HeadingLevel::H2, {run("Title")}), {}, "## Title"},
      {"empty heading", heading(HeadingLevel::H1, {}), {}, "# "},
      {"heading with list info", heading_and_list, {}, "- text"},
      {"bullet level 0", list_item(ListType::Bullet, 0, 3, "text"), {}, "- text"},
      {"bullet level 2", list_item(ListType::Bullet, 2, std::nullopt, "text"), {}, "    - text"},
      {"star marker", list_item(ListType::Bullet, 0, std::nullopt, "text"), star, "* text"},
      {"multibyte marker", list_item(ListType::Bullet, 0, std::nullopt, "text"), bullet_dot, "\u2022 text"},
      {"numbered without number", list_item(ListType::Numbered, 0, std::nullopt, "text"), {}, "1. text"},
      {"numbered", list_item(ListType::Numbered, 1, 7, "text"), {}, "  7. text"},
      {"list type none", list_item(ListType::None, 1, std::nullopt, "text"), {}, "  text"},
      {"sentence heading", heading(HeadingLevel::H1, {run("This is a test. More")}), {}, "This is a test. More"},
      {"bullet-like heading", heading(HeadingLevel::H2, {run("\u2022 Item")}), {}, "\u2022 Item"},
      {"leading spaces dropped", para("   text"), {}, "text"},
      {"spaces only kept", para("   "), {}, "   "},
      {"leading spaces after prefix", list_item(ListType::Bullet, 0, std::nullopt, " \tx"), {}, "- x"},
  };
  // Every case renders with kNoNames, since none of these paragraphs carries an image.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_paragraph(c.p, c.options, kNoNames), c.want);
  }
}

// Pins explicit_heading_misused case by case. Text that runs on past a sentence stop ("This is a
// test. More", "Why is this? Because") counts as misused, and so does text starting with a bullet,
// dash, star, quote marker or Hangul letter. A short title before a stop ("Introduction.
// Overview"), a decimal number, a lone trailing period, a full-width stop and empty text do not.
TEST(MarkdownParagraph, HeadingTests) {
  struct Case {
    const char* text;
    bool misused;
  };
  const Case cases[] = {
      {"Mr. Smith", false},
      {"Introduction. Overview", false},
      {"This is a test. More", true},
      {"See the U.S. Army", true},
      {"Done.", false},
      {"\u2022 Item", true},
      {"\u2013 note", true},
      {"* star", true},
      {"> quote", true},
      {"\u3147 hangul", true},
      {"Version 3.5 is out", false},
      {"A b c.d e", false},
      {"Is it? Yes it is", false},
      {"Why is it so? Because", false},  // "so" reads as an abbreviation
      {"Why is this? Because", true},
      {"\u6587\u7AE0\u3002 x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(heading_analyzer::explicit_heading_misused(c.text), c.misused);
  }
  // looks_like_list_item rejects empty text and a "+" marker, though "*" and bullet characters
  // make a heading misused in the table above.
  EXPECT_FALSE(heading_analyzer::looks_like_list_item(""));
  EXPECT_FALSE(heading_analyzer::looks_like_list_item("+ plus"));
}

// Emphasis markers stay tight around the words. Trailing spaces and wrapping parentheses move
// outside the "**" pair, so bold "Hello, " before "world" gives "**Hello,** world". A bold run of
// dots alone loses its markers, and neighbouring runs with the same style merge into one span.
TEST(MarkdownParagraph, RunsAndNeighbours) {
  auto strip_off = RenderOptions{};
  // With this off, a heading that is bold all through keeps its "**"; with the default, only a
  // partly bold heading keeps it.
  strip_off.strip_redundant_emphasis_in_headings = false;
  struct Case {
    const char* name;
    model::Paragraph p;
    RenderOptions options;
    std::string want;
    // Built by a constructor, not as an aggregate: GCC 12 takes the clean-up of an aggregate array
    // for a read of an uninitialised string in RenderOptions (a false positive).
    Case(const char* name_, model::Paragraph p_, RenderOptions options_, std::string want_)
        : name(name_), p(std::move(p_)), options(std::move(options_)), want(std::move(want_)) {}
  };
  const Case cases[] = {
      {"bold in word", para({run("a"), bold("b"), run("c")}), {}, "a**b**c"},
      {"trailing space outside", para({bold("Hello, "), run("world")}), {}, "**Hello,** world"},
      {"parenthesis outside", para({run("x"), bold("(note)"), run("y")}), {}, "x(**note**)y"},
      {"dots between letters", para({run("a"), bold("..."), run("b")}), {}, "a...b"},
      {"merged runs", para({bold("He"), bold("llo")}), {}, "**Hello**"},
      {"bold heading stripped", heading(HeadingLevel::H1, {bold("Title")}), {}, "# Title"},
      {"bold heading kept", heading(HeadingLevel::H1, {bold("Title")}), strip_off, "# **Title**"},
      {"mixed heading kept", heading(HeadingLevel::H1, {bold("Ti"), run("tle")}), {}, "# **Ti**tle"},
      {"italic", para({italic("x")}), {}, "*x*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_paragraph(c.p, c.options, kNoNames), c.want);
  }
}

// escape_markdown escapes a character only where a reader could take it as markup. A star beside a
// word is escaped, but a star between spaces is not. An underscore inside a word stays, while one
// before punctuation is escaped. "<", "&" and a tilde before a non-space are escaped, but "#",
// "+", "-", ">" and "1." in mid-text are not. The pipe is escaped only when the second argument
// asks for it, as inside a table cell.
TEST(MarkdownParagraph, Escaping) {
  struct Case {
    std::string text;
    bool pipe;
    std::string want;
  };
  const Case cases[] = {
      {"a*b", false, "a\\*b"},
      {"2 * 3", false, "2 * 3"},
      {"snake_case", false, "snake_case"},
      {"*x*", false, "\\*x\\*"},
      {"[x]", false, "\\[x\\]"},
      {"a|b", true, "a\\|b"},
      {"a|b", false, "a|b"},
      {"a\\b`c", false, "a\\\\b\\`c"},
      {"# + - > < ! & 1.", false, "# + - > \\< ! & 1."},
      {"AT&amp;T ~5 a~b ~ x", false, "AT\\&amp;T \\~5 a\\~b ~ x"},
      {"a_!", false, "a\\_!"},
      {"(*a", false, "(\\*a"},
      {"\u00e9_\u00e9", false, "\u00e9_\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escape_markdown(c.text, c.pipe), c.want);
  }
}

TEST(MarkdownParagraph, RunForms) {
  // Builds a plain run and marks it as inline code.
  auto code = [](std::string t) {
    auto r = run(std::move(t));
    r.style.code = true;
    return r;
  };
  // Applies f to a copy of the run and returns that copy, so the shared runs above stay unchanged.
  auto with = [](model::TextRun r, auto f) {
    f(r);
    return r;
  };
  RenderOptions reject;
  reject.revision_handling = RevisionHandling::RejectAll;
  RenderOptions markup;
  markup.revision_handling = RevisionHandling::ShowMarkup;
  RenderOptions breaks;
  breaks.emit_page_breaks = true;
  breaks.preserve_line_breaks = true;
  RenderOptions no_escape;
  no_escape.escape_special_chars = false;
  auto deleted = with(run("gone"), [](auto& r) { r.revision = model::RevisionType::Deleted; });
  auto inserted = with(run("new"), [](auto& r) { r.revision = model::RevisionType::Inserted; });
  // The comma operator sets both fields in one statement: a deleted run that also carries a page
  // break.
  auto deleted_break =
      with(run("gone"), [](auto& r) { r.revision = model::RevisionType::Deleted, r.page_break = true; });
  struct Case {
    const char* name;
    model::TextRun r;
    RenderOptions options;
    bool in_table;
    std::string want;
    // Built by a constructor, not as an aggregate: GCC 12 takes the clean-up of an aggregate array
    // for a read of an uninitialised string in RenderOptions (a false positive).
    Case(const char* name_, model::TextRun r_, RenderOptions options_, bool in_table_, std::string want_)
        : name(name_), r(std::move(r_)), options(std::move(options_)), in_table(in_table_), want(std::move(want_)) {}
  };
  // Worked forms: spaces padding code move outside the backticks, and bold or a link wraps the
  // backticks. A deleted run vanishes under the default handling, stays under RejectAll and
  // becomes "~~gone~~" under ShowMarkup, with inserted runs mirroring this. A dropped run still
  // emits its page break when page breaks are on. Note labels turn a space and each of "[", "^",
  // "]", "\" into "-", so "x[^]\y" becomes "x----y". A link with blank text renders as the bare
  // spaces.
  const Case cases[] = {
      {"code", code("x"), {}, false, "`x`"},
      {"code padded", code(" x "), {}, false, " `x` "},
      {"bold code", with(code("x"), [](auto& r) { r.style.bold = true; }), {}, false, "**`x`**"},
      {"linked code", with(code("x"), [](auto& r) { r.hyperlink = "u"; }), {}, false, "[`x`](u)"},
      {"deleted accepted", deleted, {}, false, ""},
      {"deleted rejected", deleted, reject, false, "gone"},
      {"deleted markup", deleted, markup, false, "~~gone~~"},
      {"inserted accepted", inserted, {}, false, "new"},
      {"inserted rejected", inserted, reject, false, ""},
      {"inserted markup", inserted, markup, false, "<ins>new</ins>"},
      {"dropped run keeps page break", deleted_break, breaks, false, "\n\n---\n\n"},
      {"note label", note_ref("a b"), {}, false, "[^a-b]"},
      {"note label specials", note_ref("x[^]\\y"), {}, false, "[^x----y]"},
      {"blank link", linked("   ", "u"), {}, false, "   "},
      {"link", linked("site", "https://example.com"), {}, false, "[site](https://example.com)"},
      {"link in table", linked("a|b", "u|v"), {}, true, "[a\\|b](u\\|v)"},
      {"all wrappers", with(run("x"), [](auto& r) {
         // With every style set, the link is the outermost wrapper, then <u>, <sub> and <sup>,
         // then the bold-italic stars, and strikethrough is innermost around the text.
         r.style = {.bold = true, .italic = true, .underline = true, .strikethrough = true, .superscript = true, .subscript = true};
         r.hyperlink = "u";
       }), {}, false, "[<u><sub><sup>***~~x~~***</sup></sub></u>](u)"},
      {"no escape", run("a*b[c]"), no_escape, false, "a*b[c]"},
      {"escaped around span", with(run("[x]"), [](auto& r) { r.style.bold = true; }), {}, false, "**\\[x\\]**"},
      {"line break dropped", with(run("a"), [](auto& r) { r.line_break = true; }), {}, false, "a"},
      {"line break kept", with(bold("a"), [](auto& r) { r.line_break = true; }), breaks, false, "**a**  \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument marks the run as inside a table, which turns on pipe escaping in both the
    // link text and its target.
    EXPECT_EQ(render_run(c.r, c.options, c.in_table, false, std::nullopt, std::nullopt), c.want);
  }
}

// A line break between runs becomes one space by default and a Markdown hard break (two spaces and
// a newline) under preserve_line_breaks. A page break with emit_page_breaks unset also becomes a
// plain space.
TEST(MarkdownParagraph, BreaksBetweenRuns) {
  auto a = run("a");
  a.line_break = true;
  RenderOptions keep;
  keep.preserve_line_breaks = true;
  EXPECT_EQ(render_paragraph(para({a, run("b")}), {}, kNoNames), "a b");
  EXPECT_EQ(render_paragraph(para({a, run("b")}), keep, kNoNames), "a  \nb");
  auto pb = run("a");
  pb.page_break = true;
  EXPECT_EQ(render_paragraph(para({pb, run("b")}), {}, kNoNames), "a b");
}

// Inline pictures follow the paragraph text, one per line. A picture's id is looked up in the
// resource names and is used as it stands when absent ("rId9"). A missing description becomes
// "image", and image_path_prefix is put before the path. Setting include_images to false leaves
// only the text.
TEST(MarkdownParagraph, InlinePictures) {
  auto p = para("See");
  p.images.push_back(model::InlineImage{"rId5", std::nullopt, std::nullopt, std::nullopt});
  p.images.push_back(model::InlineImage{"rId9", "a chart", std::nullopt, std::nullopt});
  ResourceNames names{{"rId5", "image1.png"}};
  RenderOptions prefixed;
  prefixed.image_path_prefix = "media/";
  EXPECT_EQ(render_paragraph(p, prefixed, names), "See\n![image](media/image1.png)\n![a chart](media/rId9)");
  RenderOptions no_images;
  no_images.include_images = false;
  EXPECT_EQ(render_paragraph(p, no_images, names), "See");
  // With no names and an empty prefix, the id comes back unchanged, space included.
  EXPECT_EQ(resolve_image_path("x y", {}, ""), "x y");
}

}  // namespace
}  // namespace quarn::render::markdown
