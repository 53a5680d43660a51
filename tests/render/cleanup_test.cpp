// Text clean-up: each pass, the presets and the front-matter handling.
#include <gtest/gtest.h>

#include "render/cleanup.h"
#include "render/markdown.h"
#include "render/text.h"
#include "render_fixtures.h"

namespace quarn::render::cleanup {
namespace {

// Starts from default-constructed options and turns on only the flag that the pointer to member
// names, so each pass is tested alone. The "all off" case below shows that the defaults leave text
// unchanged.
CleanupOptions only(bool CleanupOptions::*member) {
  CleanupOptions o;
  o.*member = true;
  return o;
}

TEST(Cleanup, Passes) {
  const auto normalize = only(&CleanupOptions::normalize_characters);
  const auto boiler = only(&CleanupOptions::remove_boilerplate);
  const auto decor = only(&CleanupOptions::remove_decoration_lines);
  const auto collapse = only(&CleanupOptions::collapse_whitespace);
  const auto pua = only(&CleanupOptions::strip_private_use);
  // Keeping front matter is a modifier, not a pass, so it is layered on copies of the collapse and
  // boilerplate options.
  auto fm_collapse = collapse;
  fm_collapse.preserve_frontmatter = true;
  auto fm_boiler = boiler;
  fm_boiler.preserve_frontmatter = true;
  struct Case {
    const char* name;
    CleanupOptions o;
    std::string in, want;
  };
  // Where the closing fence has no line end after it, the block is cleaned as body text and its
  // "Confidential" line goes. A normalized dash at a line start is written "\-" so it cannot
  // become a list mark. Collapsing keeps leading indent ("  a   b  " becomes "  a b"), squeezes
  // inner runs and drops trailing blanks and outer blank lines. A line pass also turns CRLF into
  // LF and drops the final line end.
  const Case cases[] = {
      {"all off", {}, "a\r\n\n\n  b  \n", "a\r\n\n\n  b  \n"},
      {"front matter kept out", fm_collapse, "---\ntitle:  A\n---\n\n\nBody", "---\ntitle:  A\n---\nBody"},
      {"front matter with empty body", fm_collapse, "---\na: 1\n---\n", "---\na: 1\n---\n"},
      {"unclosed front matter is text", fm_boiler, "---\nx: Confidential\n---", "---\n---"},
      {"front matter off", boiler, "---\nx: Confidential\n---\nb", "---\n---\nb"},
      {"dash", normalize, "A\u2014B \u2012\u2013\u2212", "A-B ---"},
      {"dash at a line start stays text", normalize, "\u2013 item\n  \u2014", "\\- item\n  \\-"},
      {"quotes", normalize, "\u201cq\u201d \u2018s\u2019 \u00abg\u00bb \u201elow", "\"q\" 's' \"g\" \"low"},
      {"bullets", normalize, "\u25e6 item \u25aa\u25ab\u25cb\u25cf\u25a0\u25a1", "\u2022 item \u2022\u2022\u2022\u2022\u2022\u2022"},
      {"spaces", normalize, "a\u00a0b\u2002c\u2003d\u2009e\u200af\u202fg", "a b c d e f g"},
      {"zero width space and byte-order mark", normalize, "\ufeffa\u200bb", "ab"},
      // The joiners spell words (Persian "mi-konam", "ketab-ha") and emoji sequences.
      {"joiners kept", normalize, "\u0645\u06cc\u200c\u06a9\u0646\u0645 \U0001F469\u200d\U0001F4BB",
       "\u0645\u06cc\u200c\u06a9\u0646\u0645 \U0001F469\u200d\U0001F4BB"},
      {"nfc", normalize, "e\u0301", "\u00e9"},
      {"private use", pua, "a\ue000b\U000F0000c\U0010FFFDd\uf8ffe", "abcde"},
      {"page numbers dropped", boiler,
       "Page 12\npage 3\n- 4 -\n\u2014 5 \u2014\n6 -\n3 of 10\nPage 3 of 10\npage 2  of  9\nx", "x"},
      // A number alone is content: a year, a count, a title.
      {"page-like lines kept", boiler, "PAGE 12\nPage twelve\n- 7\n123456\n2024\n42\n3 of ten\nPage 3 of\n1 of 2 of 3",
       "PAGE 12\nPage twelve\n- 7\n123456\n2024\n42\n3 of ten\nPage 3 of\n1 of 2 of 3"},
      {"notices", boiler,
       "Confidentiality agreement\nAll Rights Reserved.\n\u00a9 2024 Acme\nCopyright (c) X\n(c) x\nProprietary\nkeep",
       "keep"},
      {"dot leaders and contents", boiler,
       "Chapter 1 ........ 5\nTable of Contents\ncontents\nWait... what?\nIntro \u2026\u2026\u2026 5\nContents of the box",
       "Wait... what?\nIntro \u2026\u2026\u2026 5\nContents of the box"},
      {"content is never boilerplate", boiler,
       "| Confidential | \u00a9 2024 |\n| --- | --- |\n"
       "This report is confidential and must not be shared outside the team that wrote it.\n"
       "<table>\n  <tr>\n    <td>Confidential\n(c) 2024</td>\n  </tr>\n</table>\n**CONFIDENTIAL**\n\\- 4 -",
       "| Confidential | \u00a9 2024 |\n| --- | --- |\n"
       "This report is confidential and must not be shared outside the team that wrote it.\n"
       "<table>\n  <tr>\n    <td>Confidential\n(c) 2024</td>\n  </tr>\n</table>"},
      {"boilerplate keeps blank lines", boiler, "a\n\n  \nb", "a\n\n  \nb"},
      {"decoration", decor, "***\n  *  \n=\nx\n\n-\n\ny", "***\nx\n\ny"},
      {"collapse whitespace", collapse, "  a   b  \n\n\n\nc", "  a b\n\nc"},
      {"collapse drops outer blank lines", collapse, "\n \n\ta\t \tb\n  \n", "\ta b"},
      {"collapse unicode spaces", collapse, "a\u3000\u00a0b\u2028", "a b"},
      {"crlf with a line pass", boiler, "a\r\nb\r\n", "a\nb"},
      {"only whitespace collapses to nothing", collapse, " \n\t\n", ""},
  };
  // SCOPED_TRACE tags a failure with the case name, since every case runs through the one
  // expectation.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean_text(c.in, c.o), c.want);
  }
}

TEST(Cleanup, Presets) {
  // One input meets every pass. Minimal straightens the quotes even inside the front matter and
  // keeps "Page 2", "*" and the private-use character. Standard leaves the front matter alone and
  // drops the blank lines after it and "Page 2". Aggressive also drops the "*" line and the
  // private-use character.
  const std::string in =
      "---\ntitle: \u201cX\u201d\n---\n\n\n\u201cHello\u201d   world\ue000\n\n\n\nPage 2\n*\nText \u2014 more\n\n";
  struct Case {
    const char* name;
    CleanupOptions o;
    std::string want;
  };
  const Case cases[] = {
      {"minimal", CleanupOptions::minimal(),
       "---\ntitle: \"X\"\n---\n\n\"Hello\" world\ue000\n\nPage 2\n*\nText - more"},
      {"standard", CleanupOptions::standard(),
       "---\ntitle: \u201cX\u201d\n---\n\"Hello\" world\ue000\n\n*\nText - more"},
      {"aggressive", CleanupOptions::aggressive(), "---\ntitle: \u201cX\u201d\n---\n\"Hello\" world\n\nText - more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clean_text(in, c.o), c.want);
  }
}

// "(c)" is the copyright sign where a notice follows it, and the third letter where it continues a
// run of lettered items, through the Markdown and the text renderer with both presets that remove
// boilerplate.
TEST(Cleanup, LetteredItemsAreNotNotices) {
  const std::vector<std::string> items = {"(a) Define osmosis.", "(b) Give two examples.",
                                          "(c) Explain the role of the membrane.", "(d) Draw a diagram."};
  // Takes the head by value and appends the tail, so vectors can be built inline in the case
  // table.
  const auto with = [](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Nine filler paragraphs put the last "(c)" well after the lettered run, so it no longer
  // continues the run and is dropped as a notice.
  std::vector<std::string> far(9, "More text.");
  struct Case {
    const char* name;
    std::vector<std::string> paragraphs;
    std::vector<std::string> kept;
  };
  // A "(c)" that is followed by "(d)" is kept even with nothing before it. A "(c)" that is
  // followed by a year goes, even right after "(b)". Of two notices in a row, both go.
  const Case cases[] = {
      {"a run of lettered items", items, items},
      {"upper-case letters", {"(A) Define it.", "(B) Name two.", "(C) Explain why."},
       {"(A) Define it.", "(B) Name two.", "(C) Explain why."}},
      {"the first item of a page, before (d)", {"Part two", "(c) Explain the role.", "(d) Draw it."},
       {"Part two", "(c) Explain the role.", "(d) Draw it."}},
      {"notices", {"Body", "(c) 2024 Example Ltd.", "Copyright (c) 2020", "(C) Example Ltd"}, {"Body"}},
      {"notices one after the other", {"Body", "(c) 2023 First Ltd.", "(c) 2024 Second Ltd."}, {"Body"}},
      {"a notice with all rights reserved", {"(b) Give two examples.", "(c) 2024 Example Ltd. All rights reserved."},
       {"(b) Give two examples."}},
      {"a notice far after the items", with({"(a) One.", "(b) Two."}, with(far, {"(c) 2024 Example Ltd."})),
       with({"(a) One.", "(b) Two."}, far)},
  };
  // Builds a one-section document with one plain paragraph per text.
  const auto paragraphs = [](const std::vector<std::string>& texts) {
    model::Document d;
    model::Section s;
    for (const std::string& t : texts) s.content.emplace_back(fixtures::para(t));
    d.sections.push_back(std::move(s));
    return d;
  };
  // The separator goes only between texts, so an empty list joins to an empty string.
  const auto joined = [](const std::vector<std::string>& texts, std::string_view between) {
    std::string out;
    for (const std::string& t : texts) {
      if (!out.empty()) out += between;
      out += t;
    }
    return out;
  };
  // Items of a bulleted list: the list marks stand before the letters.
  model::Document listed;
  listed.sections.emplace_back();
  for (const char* item : {"(a) One.", "(b) Two.", "(c) Three."})
    listed.sections[0].content.emplace_back(fixtures::list_item(model::ListType::Bullet, 0, std::nullopt, item));
  for (const auto& [preset_name, preset] :
       {std::pair{"standard", CleanupOptions::standard()}, std::pair{"aggressive", CleanupOptions::aggressive()}}) {
    RenderOptions o;
    o.cleanup_options = preset;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(preset_name) + ": " + c.name);
      const model::Document d = paragraphs(c.paragraphs);
      // Both renderers separate paragraphs with a blank line, so the kept paragraphs joined that
      // way are the whole expected output.
      EXPECT_EQ(markdown::to_markdown(d, o).value(), joined(c.kept, "\n\n"));
      EXPECT_EQ(text::to_text(d, o).value(), joined(c.kept, "\n\n"));
    }
    // The list marks stand before the letters. Markdown writes a tight "- " list, while the text
    // renderer writes a bullet sign with blank lines between items.
    SCOPED_TRACE(std::string(preset_name) + ": items of a list");
    EXPECT_EQ(markdown::to_markdown(listed, o).value(), "- (a) One.\n- (b) Two.\n- (c) Three.");
    EXPECT_EQ(text::to_text(listed, o).value(), "\u2022 (a) One.\n\n\u2022 (b) Two.\n\n\u2022 (c) Three.");
  }
}

// A run of whitespace-only lines becomes its first line as it stands (" " here), and the trailing
// pair of line ends becomes one.
TEST(Cleanup, BlankLinePass) {
  EXPECT_EQ(collapse_blank_lines("a\n \n\t\n\nb\n\n"), "a\n \nb\n");
  EXPECT_EQ(collapse_blank_lines(""), "");
}

}  // namespace
}  // namespace quarn::render::cleanup
