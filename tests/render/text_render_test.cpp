// The plain-text renderer: paragraphs and list markers, box-drawn tables with display widths,
// notes, images, slide notes and the final trimming.
#include <gtest/gtest.h>

#include "render/text.h"
#include "render_fixtures.h"

namespace quarn::render::text {
namespace {

using namespace fixtures;

// value() unwraps the renderer's result, so a failed render throws and fails the test instead of
// being compared as text.
std::string txt(const model::Document& d, const RenderOptions& o = {}) { return to_text(d, o).value(); }

TEST(TextRender, EndToEndModel) {
  EXPECT_EQ(txt(sample_document()),
            "Intro\n\nHello world[^1]\n\n1. one\n\n2. two\n\n+-----+-----+\n| A   | B   |\n+=====+=====+\n"
            "| 1   | 2   |\n+-----+-----+\n\nsite\n\n[^1]: Note text");
}

TEST(TextRender, Tables) {
  // Builds a cell spanning cols columns, used to show that a spanning cell's width counts only
  // toward its start column.
  auto spanning = [](std::string t, std::uint32_t cols) {
    auto c = cell(std::move(t));
    c.col_span = cols;
    return c;
  };
  struct Case {
    const char* name;
    model::Table t;
    std::string want;
  };
  // Columns are at least three characters wide with one space of padding on each side, giving
  // "+-----+"; a wide character counts two columns (日本 needs 4, abcde sets the width to 5), and a
  // combining mark counts none.
  const Case cases[] = {
      {"minimum width", table({row({cell("ab"), cell("")})}), "+-----+-----+\n| ab  |     |\n+-----+-----+"},
      {"header row", table({row({cell("A"), cell("B")}, true), row({cell("1"), cell("2")})}),
       "+-----+-----+\n| A   | B   |\n+=====+=====+\n| 1   | 2   |\n+-----+-----+"},
      {"header second row only", table({row({cell("a")}), row({cell("b")}, true)}),
       "+-----+\n| a   |\n| b   |\n+-----+"},
      {"wide characters", table({row({cell("\u65e5\u672c"), cell("x")}), row({cell("abcde"), cell("y")})}),
       "+-------+-----+\n| \u65e5\u672c  | x   |\n| abcde | y   |\n+-------+-----+"},
      {"combining mark", table({row({cell("e\u0301e\u0301e\u0301e\u0301")})}),
       "+------+\n| e\u0301e\u0301e\u0301e\u0301 |\n+------+"},
      {"paragraphs joined", table({row({cell(std::vector{para("a"), para("b")})})}), "+-----+\n| a b |\n+-----+"},
      {"line ends inside", table({row({cell("a\r\nb\rc")})}), "+-------+\n| a b c |\n+-------+"},
      {"tab in a cell", table({row({cell("a\tb"), cell("c")})}), "+-----+-----+\n| a b | c   |\n+-----+-----+"},
      {"span counts toward start column", table({row({spanning("abcdefg", 2)}), row({cell("1"), cell("2")})}),
       "+---------+-----+\n| abcdefg |     |\n| 1       | 2   |\n+---------+-----+"},
      {"no rows", table({}), ""},
      {"rows without cells", table({row({})}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = document({para("x"), c.t, para("y")});
    // A table that draws nothing still leaves its separators, so x and y end up four newlines
    // apart instead of two blank lines around a box.
    std::string want = c.want.empty() ? "x\n\n\n\ny" : "x\n\n" + c.want + "\n\ny";
    EXPECT_EQ(txt(d), want);
  }
}

TEST(TextRender, DisplayWidth) {
  EXPECT_EQ(display_width("abc"), 3u);
  EXPECT_EQ(display_width("\u65e5\u672c"), 4u);
  EXPECT_EQ(display_width("\uff21"), 2u);          // fullwidth A
  EXPECT_EQ(display_width("\u00e9"), 1u);          // composed
  EXPECT_EQ(display_width("e\u0301"), 1u);         // combining acute
  EXPECT_EQ(display_width("a\u200bb"), 2u);        // zero-width space
  EXPECT_EQ(display_width("\u00b1\u2460"), 2u);    // ambiguous width counts one
  EXPECT_EQ(display_width("\xff\xfe"), 2u);        // malformed bytes count as replacement characters
}

TEST(TextRender, Blocks) {
  // include_empty_paragraphs writes each empty paragraph as an extra blank line; paragraph_spacing
  // false joins blocks with a single newline.
  RenderOptions empties;
  empties.include_empty_paragraphs = true;
  RenderOptions tight;
  tight.paragraph_spacing = false;
  auto deleted = run("gone");
  // A run marked as a deletion is left out entirely, while the trailing space of the run before it
  // is kept.
  deleted.revision = model::RevisionType::Deleted;
  model::Document two_sections;
  model::Section s1, s2;
  s1.name = "Slide 1";
  s1.content.emplace_back(para("a"));
  // The empty paragraph between the notes is dropped, so the notes come out as "n1\nn2" under a
  // "Notes:" line.
  s1.notes = std::vector{para("n1"), para(""), para("n2")};
  s2.content.emplace_back(para("b"));
  two_sections.sections = {s1, s2};
  RenderOptions no_images;
  // Images still produce a placeholder with include_images off: no alt gives [Image], an empty alt
  // [Image: ], and otherwise the alt follows the colon.
  no_images.include_images = false;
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
  // Each level indents by two spaces, bullets use •, ListType::None keeps the indent but writes no
  // marker, and a numbered item without a number starts at 1.
  const Case cases[] = {
      {"list markers",
       document({list_item(model::ListType::Numbered, 0, std::nullopt, "one"),
                 list_item(model::ListType::Bullet, 2, std::nullopt, "deep"),
                 list_item(model::ListType::None, 1, std::nullopt, "plain")}),
       {}, "1. one\n\n    \u2022 deep\n\n  plain"},
      {"empty paragraph skipped", document({para("a"), para(""), para("b")}), {}, "a\n\nb"},
      {"empty paragraph kept", document({para("a"), para(""), para("b")}), empties, "a\n\n\n\nb"},
      {"tight", document({para("a"), para("b")}), tight, "a\nb"},
      {"deletion left out", document({para({run("a "), deleted})}), {}, "a "},
      {"image written without option", document({model::Image{"r", std::nullopt, {}, {}}, model::Image{"r", "", {}, {}},
                                                  model::Image{"r", "cat", {}, {}}}),
       no_images, "[Image]\n[Image: ]\n[Image: cat]"},
      {"breaks", document({para("a"), model::PageBreak{}, para("b"), model::SectionBreak{}}), {}, "a\n\n\n---\n\nb\n\n\n---"},
      {"note", document({model::Note{"1", {para("x"), para("y")}}, para("z")}), {}, "[^1]: x\ny\n\nz"},
      {"run breaks and note refs", document({para({[] {
                                                      // line_break on a run puts a newline after its text,
                                                      // so "a" and "b" land on separate lines with the
                                                      // note reference after "b".
                                                      auto r = run("a");
                                                      r.line_break = true;
                                                      return r;
                                                    }(),
                                                    run("b"), note_ref("2")})}),
       {}, "a\nb[^2]"},
      {"sections and notes", two_sections, {}, "Slide 1\n\na\n\n\nNotes:\nn1\nn2\n\n\nb"},
      {"sections tight", two_sections, tight, "Slide 1\n\na\n\nNotes:\nn1\nn2\nb"},
      {"outer line ends trimmed, spaces kept", document({para(""), para(" a "), para("")}), empties, " a "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(txt(c.d, c.options), c.want);
  }
}

TEST(TextRender, CleanUpReplacesTrimming) {
  RenderOptions o;
  // Setting cleanup_options replaces the default trimming, so the paragraph's trailing blank line
  // stays in the output.
  o.cleanup_options = CleanupOptions{};  // every switch off: nothing is trimmed
  auto d = document({para("a")});
  EXPECT_EQ(txt(d, o), "a\n\n");
  // minimal() folds the em dash to "-", collapses the run of spaces to one and trims the ends
  // again.
  o.cleanup_options = CleanupOptions::minimal();
  EXPECT_EQ(txt(document({para("A\u2014B"), para("x   y")}), o), "A-B\n\nx y");
}

}  // namespace
}  // namespace quarn::render::text
