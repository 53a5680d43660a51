// The Markdown document renderer: front matter, markers, section headings, separators, breaks,
// notes, headers and footers, speaker notes, images and the finishing step.
#include <gtest/gtest.h>

#include "render/markdown.h"
#include "render/markdown/writers.h"
#include "render/refine.h"
#include "render_fixtures.h"

namespace quarn::render::markdown {
namespace {

using namespace fixtures;
using model::DocumentFormat;

// Renders and unwraps the result with value(), so tests compare plain strings.
std::string md(const model::Document& d, const RenderOptions& o = {}) { return to_markdown(d, o).value(); }

// Builds a section with an optional name and its blocks. The name becomes the "## " heading and
// picks the front-matter count label.
model::Section named(std::optional<std::string> name, std::vector<model::Block> blocks = {}) {
  model::Section s;
  s.name = std::move(name);
  s.content = std::move(blocks);
  return s;
}

// The footnote definition is written at the very end, after the link paragraph.
TEST(MarkdownDocument, EndToEndModel) {
  EXPECT_EQ(md(sample_document()),
            "# Intro\n\nHello **world**[^1]\n\n1. one\n2. two\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n\n"
            "[site](https://example.com)\n\n[^1]: Note text");
}

TEST(MarkdownDocument, FrontMatter) {
  struct Case {
    const char* name;
    model::Document d;
    std::string want;
  };
  // Lets each case fill only the metadata it needs. The format defaults to Docx and is always the
  // first key written.
  auto with_meta = [](auto f, std::vector<model::Section> sections = {}, DocumentFormat fmt = DocumentFormat::Docx) {
    model::Document d;
    d.format = fmt;
    f(d.metadata);
    d.sections = std::move(sections);
    return d;
  };
  // The count key follows the section name, not the format: "Slide 1" gives "slides" even for
  // Docx, "Sheet1" gives "sheets", and any other name keeps "pages".
  const Case cases[] = {
      {"escaped title", with_meta([](auto& m) { m.title = "A \"B\" \\ C"; }),
       "---\nformat: docx\ntitle: \"A \\\"B\\\" \\\\ C\"\n---"},
      {"every line in order", with_meta([](auto& m) {
         // The expected front matter has no line for description or last_modified_by, so these two
         // fields must not be written.
         m.title = "T", m.author = "Au", m.subject = "S", m.description = "not written";
         m.created = "2024-01-01T00:00:00Z", m.modified = "2024-01-02T00:00:00Z";
         m.last_modified_by = "not written", m.page_count = 3, m.word_count = 10;
         m.keywords = {"a", "b"}, m.application = "App";
       }, {}, DocumentFormat::Pptx),
       "---\nformat: pptx\ntitle: \"T\"\nauthor: \"Au\"\nsubject: \"S\"\ncreated: \"2024-01-01T00:00:00Z\"\n"
       "modified: \"2024-01-02T00:00:00Z\"\npages: 3\nwords: 10\nkeywords:\n  - \"a\"\n  - \"b\"\n"
       "application: \"App\"\n---"},
      {"slides label", with_meta([](auto& m) { m.page_count = 3; }, {named("Slide 1")}),
       "---\nformat: docx\nslides: 3\n---\n\n## Slide 1"},
      {"sheets label", with_meta([](auto& m) { m.page_count = 3; }, {named("Sheet1")}, DocumentFormat::Xlsx),
       "---\nformat: xlsx\nsheets: 3\n---\n\n## Sheet1"},
      {"pages label for other names", with_meta([](auto& m) { m.page_count = 3; }, {named("Budget")}, DocumentFormat::Xlsx),
       "---\nformat: xlsx\npages: 3\n---\n\n## Budget"},
      {"control characters escaped", with_meta([](auto& m) {
         // A line end is written \n, a carriage return \r, a tab \x09 and byte 0x01 \x01, and
         // quotes are backslashed. As a result, no value can end the front matter with its own
         // "---" line.
         m.title = "a\nb\rc\td", m.created = "x\"\n---", m.keywords = {"k\x01"};
       }),
       "---\nformat: docx\ntitle: \"a\\nb\\rc\\x09d\"\ncreated: \"x\\\"\\n---\"\nkeywords:\n  - \"k\\x01\"\n---"},
  };
  // Front matter is off by default, so every case turns it on.
  RenderOptions o;
  o.include_frontmatter = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(md(c.d, o), c.want);
  }
}

TEST(MarkdownDocument, SectionMarkers) {
  struct Case {
    DocumentFormat format;
    std::size_t position;
    std::optional<std::string_view> name;
    std::string want;
  };
  // Positions count from 0 but print from 1, and an empty or absent name drops the ": name" part.
  // Word formats get no marker. In a name, "-->" becomes "--&gt;" so the comment cannot close
  // early, while "<!--" and a lone "--" stay.
  const Case cases[] = {
      {DocumentFormat::Xlsx, 1, "Data", "<!-- sheet 2: Data -->"},
      {DocumentFormat::Xls, 1, "", "<!-- sheet 2 -->"},
      {DocumentFormat::Pptx, 0, std::nullopt, "<!-- slide 1 -->"},
      {DocumentFormat::Ppt, 2, "Slide 3", "<!-- slide 3: Slide 3 -->"},
      {DocumentFormat::Docx, 0, "x", ""},
      {DocumentFormat::Doc, 0, "x", ""},
      {DocumentFormat::Xlsx, 0, "a-->b <!-- c -- d", "<!-- sheet 1: a--&gt;b <!-- c -- d -->"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(section_marker(c.format, SectionMarkerStyle::Comment, c.position, c.name), c.want);
  }
  // The None style writes nothing, even for a format that has markers.
  EXPECT_EQ(section_marker(DocumentFormat::Xlsx, SectionMarkerStyle::None, 0, "x"), "");

  model::Document d;
  d.format = DocumentFormat::Xlsx;
  d.sections = {named("First", {para("a")}), named("", {para("b")})};
  RenderOptions o;
  o.section_markers = SectionMarkerStyle::Comment;
  // Each marker stands before its section, so the second marker comes ahead of the "---" separator
  // between sections, and an empty name still gives a "## " heading.
  EXPECT_EQ(md(d, o), "<!-- sheet 1: First -->\n\n## First\n\na\n\n<!-- sheet 2 -->\n\n\n---\n\n## \n\nb");
  EXPECT_EQ(md(d), "## First\n\na\n\n\n---\n\n## \n\nb");
}

// The document with a picture "rId1" among its resources.
model::Document with_picture(model::Document d) {
  // The file name "p.png" is the link target that the image cases expect.
  d.resources.emplace("rId1", model::Resource::image({0x89, 'P', 'N', 'G'}, "p.png"));
  return d;
}

TEST(MarkdownDocument, Blocks) {
  // Three option sets, each changing one setting from the defaults.
  RenderOptions breaks;
  breaks.emit_page_breaks = true;
  RenderOptions empties;
  empties.include_empty_paragraphs = true;
  RenderOptions tight;
  tight.paragraph_spacing = false;
  auto bullet = [](std::string t) { return list_item(model::ListType::Bullet, 0, std::nullopt, std::move(t)); };
  struct Case {
    const char* name;
    model::Document d;
    RenderOptions options;
    std::string want;
    // Built by a constructor, not as an aggregate: GCC 12 takes the clean-up of an aggregate array
    // for a read of an uninitialised string in RenderOptions (a false positive).
    Case(const char* name_, model::Document d_, RenderOptions options_, std::string want_)
        : name(name_), d(std::move(d_)), options(std::move(options_)), want(std::move(want_)) {}
  };
  // A page break writes "---" only with emit_page_breaks, while a section break always does. Tight
  // spacing drops the blank line between blocks. A kept empty paragraph adds one more blank pair,
  // and so does a table whose only row has no cells. An image with no alt text is labelled
  // "image".
  const Case cases[] = {
      {"no sections", model::Document{}, {}, ""},
      {"page break emitted", document({para("A"), model::PageBreak{}, para("B")}), breaks, "A\n\n---\n\nB"},
      {"page break ignored", document({para("A"), model::PageBreak{}, para("B")}), {}, "A\n\nB"},
      {"section break", document({para("A"), model::SectionBreak{}, para("B")}), {}, "A\n\n---\n\nB"},
      {"list then paragraph", document({bullet("x"), bullet("y"), para("z")}), {}, "- x\n- y\n\nz"},
      {"list then paragraph tight", document({bullet("x"), bullet("y"), para("z")}), tight, "- x\n- y\nz"},
      {"tight paragraphs", document({para("a"), para("b")}), tight, "a\nb"},
      {"empty paragraph skipped", document({para("a"), para(""), para("b")}), {}, "a\n\nb"},
      {"empty paragraph kept", document({para("a"), para(""), para("b")}), empties, "a\n\n\n\nb"},
      {"note", document({model::Note{"1", {para("Text")}}}), {}, "[^1]: Text"},
      {"blank note dropped", document({para("a"), model::Note{"1", {para("  "), para("")}}}), {}, "a"},
      {"image without alt", with_picture(document({model::Image{"rId1", std::nullopt, {}, {}}})), {},
       "![image](p.png)"},
      {"image with empty alt", with_picture(document({model::Image{"rId1", "", {}, {}}})), {}, "![](p.png)"},
      {"table without cells", document({para("a"), table({row({})}), para("b")}), {}, "a\n\n\n\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(md(c.d, c.options), c.want);
  }
}

TEST(MarkdownDocument, NoteContinuationLines) {
  auto b = run("B");
  b.line_break = true;
  RenderOptions o;
  o.preserve_line_breaks = true;
  // The id "n 1" is written "n-1". The second paragraph joins the first line after a space. The
  // kept line break ends "B" with two spaces and indents "C" by four, so it stays inside the note.
  auto note = render_note("n 1", std::vector{para("A"), para({b, run("C")})}, o, {});
  EXPECT_EQ(note, "[^n-1]: A B  \n    C\n\n");
}

TEST(MarkdownDocument, HeadersFootersAndSpeakerNotes) {
  model::Section s;
  s.header = std::vector{para("Left"), para(""), para("Right")};
  s.footer = std::vector{para("")};
  s.notes = std::vector{para("first"), para(""), para("second")};
  s.content.emplace_back(para("Body"));
  model::Document d;
  d.sections.push_back(s);
  // Empty header paragraphs are dropped and the rest are joined with " | ", and a footer of one
  // empty paragraph writes nothing. Speaker notes appear even without this option.
  RenderOptions o;
  o.include_headers_footers = true;
  EXPECT_EQ(md(d, o), "> *Header: Left | Right*\n\nBody\n\n\n> **Notes:**\n> first\n> second");
  EXPECT_EQ(md(d), "Body\n\n\n> **Notes:**\n> first\n> second");
}

TEST(MarkdownDocument, FinishingStep) {
  auto d = document({para("  \u00a0 text\u201d  "), para("Page 3")});
  // By default, leading spaces and the no-break space are trimmed, but the two trailing spaces
  // stay.
  EXPECT_EQ(md(d), "text\u201d  \n\nPage 3");
  RenderOptions o;
  o.cleanup_options = CleanupOptions::standard();
  // The standard preset also straightens the quote, drops the trailing spaces and removes "Page
  // 3".
  EXPECT_EQ(md(d, o), "text\"");
  // A resource with no file name gets its id plus an extension from its MIME type, so "rId3" with
  // image/jpeg becomes "rId3.jpg".
  ResourceNames names = build_resource_map([] {
    model::Document doc;
    model::Resource r;
    r.resource_type = model::ResourceType::Image;
    r.mime_type = "image/jpeg";
    doc.resources.emplace("rId3", r);
    return doc;
  }());
  EXPECT_EQ(names.at("rId3"), "rId3.jpg");
}

}  // namespace
}  // namespace quarn::render::markdown

namespace quarn::render::markdown {
namespace {

using namespace fixtures;

TEST(MarkdownDocument, HostileTextNeverBreaksTheRenderer) {
  // Holds invalid UTF-8 bytes, Markdown and table characters, CR/LF, a control byte and a comment
  // closer, and is placed in every field below.
  const std::string bad = "\xff\xc3(\xe2\x82 *_[\\`|\r\n\x01-->";
  model::Document d;
  d.format = model::DocumentFormat::Pptx;
  d.metadata.title = bad;
  d.metadata.keywords = {bad};
  model::Section s;
  s.name = bad;
  s.header = std::vector{para(bad)};
  s.notes = std::vector{para(bad)};
  auto b = bold(bad);
  b.hyperlink = bad;
  b.style.code = true;
  b.style.superscript = true;
  auto h = heading(model::HeadingLevel::H6, {b, note_ref(bad), italic(bad)});
  h.images.push_back(model::InlineImage{bad, bad, {}, {}});
  s.content.emplace_back(h);
  auto c = cell(std::vector{h});
  // The table writer must absorb a zero column span and a large row span.
  c.col_span = 0;
  c.row_span = 1000;
  s.content.emplace_back(table({row({c, cell(bad)}, true), row({})}));
  s.content.emplace_back(model::Note{bad, {h}});
  s.content.emplace_back(model::Image{bad, bad, {}, {}});
  d.sections.push_back(s);
  // The same section appears twice, so the separator and a second marker are written too.
  d.sections.push_back(s);

  RenderOptions o;
  o.include_frontmatter = true;
  // Options are set to extremes, such as heading level 0 and the largest code point as the list
  // mark.
  o.max_heading_level = 0;
  o.list_marker = 0x10FFFF;
  o.section_markers = SectionMarkerStyle::Comment;
  o.include_headers_footers = true;
  o.preserve_line_breaks = true;
  o.emit_page_breaks = true;
  o.callout_blockquote = true;
  o.revision_handling = RevisionHandling::ShowMarkup;
  for (auto fallback : {TableFallback::Markdown, TableFallback::Html}) {
    for (bool clean : {false, true}) {
      o.table_fallback = fallback;
      if (clean) o.cleanup_options = CleanupOptions::aggressive();
      auto out = to_markdown(d, o);
      ASSERT_TRUE(out.has_value());
      EXPECT_FALSE(out->empty());
      // Each combination of table fallback and clean-up must give non-empty output that valid_utf8
      // leaves unchanged.
      EXPECT_EQ(valid_utf8(*out), *out);
      // The marker comment stays closed whatever the name holds.
      if (!clean) { EXPECT_NE(out->find("--&gt;"), std::string::npos); }
    }
  }
}

}  // namespace
}  // namespace quarn::render::markdown

namespace quarn::render::markdown {
namespace {

using namespace fixtures;

TEST(MarkdownDocument, RefinementRunsLast) {
  RenderOptions o;
  o.refine = true;
  // Refinement rewrites the finished Markdown: the heading gains an id block made from its text,
  // and the bullet mark becomes "*".
  auto d = document({heading(model::HeadingLevel::H1, {run("Intro")}), list_item(model::ListType::Bullet, 0, {}, "x")});
  std::string once = md(d, o);
  EXPECT_EQ(once, "# Intro { #intro }\n\n* x");
  // Refining again changes nothing.
  EXPECT_EQ(refine_markdown(once), once);
}

}  // namespace
}  // namespace quarn::render::markdown
