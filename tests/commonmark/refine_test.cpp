// The refinement pass: table repair, heading ids, links, front matter, writing style, idempotence
// and kept meaning.
#include <gtest/gtest.h>

#include <md4c-html.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "commonmark/refine/frontmatter.h"
#include "commonmark/refine/link.h"
#include "commonmark/refine/refine.h"
#include "commonmark/refine/table.h"

namespace quarn::commonmark::refine {
namespace {

// One refine case: a name for the trace, the input, and the exact text refine should return.
struct Case {
  const char* name;
  std::string in;
  std::string out;
};

void expect_refines(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(refine(c->in), c->out);
    // Each expected output must refine to itself, so a case fails both when the first pass differs
    // and when a second pass would change the result again.
    EXPECT_EQ(refine(c->out), c->out) << "refining the result changed it";
  }
}

// A string literal with its NUL characters kept.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // N - 1 leaves out the literal's closing NUL; building from the array with its length keeps
  // inner NULs, which a const char* constructor would stop at.
  return std::string(text, N - 1);
}

// Inputs on which refining once gave a text that refining again changed, one for each cause found;
// what refining gives them, and that it refines to itself.
TEST(Refine, StableOnItsOwnOutput) {
  const Case cases[] = {
      // Emphasis: the parser reads delimiter runs that meet as one run.
      {"emphasis delimiters of two lengths side by side", "*a**b*", "*a\\*\\*b*"},
      {"two emphasis spans meeting are joined", "*a*_b_", "*ab*"},
      {"emphasis inside emphasis adds nothing", "_*a* b_", "*a b*"},
      {"strong spans meeting inside emphasis", "***x******y***", "***xy***"},
      {"runs the parser reads by rules of its own", "*-****-***", "*--*\\*\\*"},
      // Tables: a lazy line became a quoted line; the writer's empty lines made room for a repair.
      {"quoted line over a delimiter row", "> ame |\n| --- | --- |\ncontinued",
       "> ame |\n> \\| --- | --- |\n> continued"},
      {"pipe rows right under a heading", "# h\na | b\nc | d\n", "# h { #h }\n\n| a | b |\n| --- | --- |\n| c | d |"},
      {"lone carriage returns end lines", "Intro\r\rName | Age\rBob | 42\r",
       "Intro\n\n| Name | Age |\n| --- | --- |\n| Bob | 42 |"},
      {"NUL in a row under a row of dashes", bytes("-|-\n\0|x\n"),
       "| \\- | - |\n| --- | --- |\n| \xEF\xBF\xBD | x |"},
      // NUL: the parser takes a raw NUL, but not the U+FFFD written for it, as no character.
      {"NUL as a definition's destination", bytes("[-]:\0"), "[-]: \xEF\xBF\xBD"},
      {"NUL in a link destination", bytes("e[](\0\t)"), "e[](\xEF\xBF\xBD)"},
      // Links and definitions.
      {"shortcut reference before a colon", bytes("[^]:N\n[^]:\0"), "[^]: N\n[^]: \xEF\xBF\xBD"},
      {"shortcut reference at a line start before a colon", "[r]\\: x\n\n[r]: /u\n", "[r]\\: x\n\n[r]: /u"},
      {"bracket in link text", "[[]]()", "[[\\]](<>)"},
      {"destination starting with a quote", "[\nr]\n-\n[r]:\"", "## [ r](<\">) { #r }\n\n[r]: <\">"},
      {"destination with a backtick", "[1]:` \"\r\"[1]`", "\"[1](\\`)\\`"},
      {"label with a line break", "[^]:/\n[r\n]\n\n[r]:u\n[r]:u", "[r\n](u)\n\n[^]: /\n[r]: u"},
      {"pipe in a link destination in a table cell", "a|g\n<i-:|(>", "| a | g |\n| --- | --- |\n| [i-:\\|(](<i-:\\|(>) |  |"},
      // The parser ends a link here that it never started: the text comes back as it was.
      {"link ended but never started", "![]([)]()", "![]([)]()"},
      // Text pieces: what a line starts with is only known once the line is complete.
      {"empty first item under a line of text", "- e\n  1. ", "* e\n  1. "},
      {"ampersand meeting a letter", "*&*i**", "*\\&i*"},
      {"span left out at a line start", "*x\n*-**", "*x\n\\-*"},
      {"code span with a run of 33 backticks", "`x" + std::string(33, '`') + "y`", "`x" + std::string(33, '`') + "y`"},
      // Front matter and headings.
      {"front matter closing the text", "---\n---", "---\n---\n\n"},
      {"body starting with a vertical tab", "---\n---\n\v#", "---\n---\n\n\v#"},
      {"heading of a vertical tab", "# \v", "# \v { #section }"},
      // Lists as the Markdown renderer writes them: nested under numbered items by the marker's
      // width, and a renumbered list kept apart by a comment.
      {"nested list under numbered items", "1. One\n2. Two\n   - a\n   - b\n3. Three",
       "1. One\n2. Two\n   * a\n   * b\n3. Three"},
      {"list restarted after a comment", "4. Four\n\n<!-- -->\n\n1. One\n2. Two",
       "4. Four\n\n<!-- -->\n\n1. One\n2. Two"},
      {"nesting under two-digit numbers", "10. Ten\n    - a\n    - b\n11. Eleven\n    1. x\n    2. y\n\n<!-- -->\n\n1. One",
       "10. Ten\n    * a\n    * b\n11. Eleven\n    1. x\n    2. y\n\n<!-- -->\n\n1. One"},
      {"numbered list nested three deep", "1. a\n   1. b\n      - c\n        text\n2. d\n",
       "1. a\n   1. b\n      * c\n        text\n2. d"},
  };
  expect_refines(std::begin(cases), std::end(cases));
}

TEST(Refine, EdgeCases) {
  // A missing delimiter row is inserted after a blank line but not under a paragraph line, and
  // fenced code keeps its pipes under four-backtick fences. A second identical slug gets -1, while
  // an explicit id is kept and does not use up the slug, so the next Intro still gets intro.
  // Bullets and emphasis are written with stars, and ordered items count up from the first number.
  const Case cases[] = {
      {"missing delimiter row after an empty line", "Intro\n\nName | Age\nBob | 42\n",
       "Intro\n\n| Name | Age |\n| --- | --- |\n| Bob | 42 |"},
      {"no delimiter row under a paragraph line", "Intro\nName | Age\nBob | 42\n", "Intro\nName | Age\nBob | 42"},
      {"ragged table widened", "| a | b |\n| --- | --- |\n| 1 | 2 |\n| 1 | 2 | 3 |\n",
       "| a | b |  |\n| --- | --- | --- |\n| 1 | 2 |  |\n| 1 | 2 | 3 |"},
      {"pipes in fenced code", "```\nName | Age\nBob | 42\n```\n", "````\nName | Age\nBob | 42\n````"},
      {"two headings with one slug", "# Intro\n\n# Intro\n", "# Intro { #intro }\n\n# Intro { #intro-1 }"},
      {"punctuation heading", "## !!!\n", "## !!! { #section }"},
      {"explicit id kept", "# Intro {#custom}\n\n# Intro\n", "# Intro { #custom }\n\n# Intro { #intro }"},
      {"classes kept", "## Details {#d .wide .x}\n", "## Details { #d .wide .x }"},
      {"slug from text and code", "### Use `std::map` now\n", "### Use `std::map` now { #use-stdmap-now }"},
      {"destination slashes", "[a](docs\\img//a.png)\n", "[a](docs/img/a.png)"},
      {"destination with scheme kept", "[a](http://x.org//p\\q)\n", "[a](http://x.org//p\\\\q)"},
      {"protocol-relative kept", "![i](//cdn//a.png)\n", "![i](//cdn//a.png)"},
      {"bullets written with a star", "- a\n- b\n", "* a\n* b"},
      {"plus bullets written with a star", "+ a\n+ b\n", "* a\n* b"},
      {"emphasis with underscores", "_a_ and __b__\n", "*a* and **b**"},
      {"ordered list counted up", "3. a\n3. b\n", "3. a\n4. b"},
      {"adjacent lists stay apart", "- a\n+ b\n", "* a\n\n- b"},
      {"front matter list repeats", "---\nkeywords:\n  - a\n  - a\n  - b\n---\nBody\n",
       "---\nkeywords:\n  - a\n  - b\n---\n\nBody"},
      {"front matter repeated entry", "---\ntitle: A\ntitle: A\n---\n\nBody\n", "---\ntitle: A\n---\n\nBody"},
      {"front matter differing values stay", "---\ntitle: A\ntitle: B\n---\nBody\n",
       "---\ntitle: A\ntitle: B\n---\n\nBody"},
      {"front matter with an empty line verbatim", "---\ntitle: A\n\ntitle: A\n---\nBody\n",
       "---\ntitle: A\n\ntitle: A\n---\n\nBody"},
      {"front matter nested mapping verbatim", "---\nauthor:\n  name: X\n---\nBody\n",
       "---\nauthor:\n  name: X\n---\n\nBody"},
      {"whitespace before front matter dropped", "  \n---\ntitle: A\n---\n\n\nBody\n", "---\ntitle: A\n---\n\nBody"},
      {"empty body after front matter", "---\ntitle: A\n---\n", "---\ntitle: A\n---\n\n"},
      {"unclosed front matter refined whole", "---\ntitle: A\n", "___\n\ntitle: A"},
      {"closing dots", "---\na: 1\n...\nBody\n", "---\na: 1\n...\n\nBody"},
  };
  // In the front matter cases, repeated list items and repeated identical entries are dropped,
  // differing values stay, and a blank line or nested mapping keeps the block verbatim. Leading
  // whitespace goes, one blank line follows the block in each case, and an unclosed block is
  // refined as plain Markdown, its --- becoming a ___ break.
  expect_refines(std::begin(cases), std::end(cases));
}

TEST(Refine, Decisions) {
  // Links whose scheme is mailto, data, tel or urn keep their slashes, but a one-letter drive
  // prefix is taken as a path and normalised. Definitions, including one from a block quote, are
  // written after the text, and a full reference is made inline with both destinations normalised.
  // A fence is made longer than any fence inside it, and uses tildes when its info string holds a
  // backtick.
  const Case cases[] = {
      {"mailto kept", "[m](mailto:a//b)\n", "[m](mailto:a//b)"},
      {"data kept", "![d](data:image/png;base64,AA//BB)\n", "![d](data:image/png;base64,AA//BB)"},
      {"tel and urn kept", "[t](tel:+1//2) [u](urn:isbn//1)\n", "[t](tel:+1//2) [u](urn:isbn//1)"},
      {"drive letter normalised", "[f](C:\\dir\\\\x.md)\n", "[f](C:/dir/x.md)"},
      {"note definitions written back", "See[^1] and [^2].\n\n[^1]: Note\n[^2]: https://example.org\n",
       "See[^1] and [^2].\n\n[^1]: Note\n[^2]: https://example.org"},
      {"definition in a block quote written back", "> [q]: /in-quote\n> text\n", "> text\n\n[q]: /in-quote"},
      {"unused definition written back", "Text.\n\n[ref]: /target \"Title\"\n", "Text.\n\n[ref]: /target \"Title\""},
      {"definition used by a full reference", "[text][r]\n\n[r]: a//b\n", "[text](a/b)\n\n[r]: a/b"},
      {"note reference and two-word note survive", "A[^1].\n\n[^1]: two words\n", "A[^1].\n\n[^1]: two words"},
      {"fence longer than the code's fences", "~~~\n````\ncode\n~~~\n", "`````\n````\ncode\n`````"},
      {"fence with backticks in the info string", "~~~ a`b\nx\n~~~\n", "~~~~a`b\nx\n~~~~"},
  };
  expect_refines(std::begin(cases), std::end(cases));
}

TEST(Refine, Style) {
  // Escapes from the input are kept, thematic breaks are written as ___, a setext heading becomes
  // an ATX heading with an id, indented code is fenced, and underscores in an attribute block's id
  // are escaped.
  const Case cases[] = {
      {"escapes kept", "\\*not emphasis\\* and \\[x\\]\n", "\\*not emphasis\\* and \\[x\\]"},
      {"line start markers escaped", "a\\\n\\# b\n\\- c\n1\\. d\n", "a\\\n\\# b\n\\- c\n1\\. d"},
      {"intraword underscore left alone", "snake_case\n", "snake_case"},
      {"code span with backticks", "`` a`b ``\n", "``a`b``"},
      {"block quote", "> a\n>\n> b\n", "> a\n>\n> b"},
      {"thematic break", "a\n\n---\n\nb\n", "a\n\n___\n\nb"},
      {"tight list with nested list", "- a\n  - b\n- c\n", "* a\n  * b\n* c"},
      {"loose list", "- a\n\n- b\n", "* a\n\n* b"},
      {"empty item", "- a\n-\n", "* a\n*"},
      {"table alignment", "| a | b | c |\n|:--|:-:|--:|\n| `x\\|y` | \\| | z |\n",
       "| a | b | c |\n| :-- | :-: | --: |\n| `x\\|y` | \\| | z |"},
      {"autolink", "<https://example.org/a_b>\n", "<https://example.org/a_b>"},
      {"html block", "<div>\nx\n</div>\n\npara\n", "<div>\nx\n</div>\n\npara"},
      {"setext heading", "Title\n=====\n", "# Title { #title }"},
      {"indented code fenced", "    code\n", "````\ncode\n````"},
      {"empty input", "", ""},
      {"escaped backslash before punctuation", "a\\\\'b \\\\[c\n", "a\\\\'b \\\\[c"},
      {"attribute block with markup characters", "# a_b {#x_y}\n", "# a_b { #x\\_y }"},
      {"heading id from underscores", "# _a_ b_c\n", "# *a* b_c { #a-b\\_c }"},
      {"info string with a backslash", "```a\\\\b\nx\n```\n", "````a\\\\b\nx\n````"},
  };
  expect_refines(std::begin(cases), std::end(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refine(c.out), c.out);
  }
}

TEST(RefineTable, SplitCells) {
  using Cells = std::vector<std::string_view>;
  struct SplitCase {
    const char* line;
    std::optional<Cells> cells;
  };
  const SplitCase cases[] = {
      {"| a | b |", Cells{"a", "b"}},
      {"a | b", Cells{"a", "b"}},
      {"  | a |  ", Cells{"a"}},
      {"| a \\| b |", Cells{"a \\| b"}},
      {"a \\| b", std::nullopt},
      {"a \\\\| b", Cells{"a \\\\", "b"}},
      {"|", std::nullopt},
      {"||", Cells{""}},
      {"| a | | c", Cells{"a", "", "c"}},
      {"plain", std::nullopt},
  };
  // A row splits on unescaped pipes, with outer pipes optional and cells trimmed; a line with no
  // unescaped pipe, or a lone pipe, is not a row, while "||" is one empty cell. Two backslashes
  // before a pipe are an escaped backslash, so that pipe still splits.
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(table::split_cells(c.line), c.cells);
  }
  // A delimiter cell is dashes with an optional colon at either end, with at least one dash and
  // nothing else.
  for (const char* yes : {"---", ":--", "--:", ":-:", "-"}) EXPECT_TRUE(table::is_delimiter_cell(yes)) << yes;
  for (const char* no : {"", ":", "::", ":x:", "- -"}) EXPECT_FALSE(table::is_delimiter_cell(no)) << no;
  // rebuild_row pads a row with the fill text up to the given cell count and writes it with outer
  // pipes; a wider row keeps all its cells, and a line without pipes becomes fill cells only.
  EXPECT_EQ(table::rebuild_row("a | b", 3, "---"), "| a | b | --- |");
  EXPECT_EQ(table::rebuild_row("| a | b | c |", 2, ""), "| a | b | c |");
  EXPECT_EQ(table::rebuild_row("no pipes", 2, "x"), "| x | x |");
}

TEST(RefineTable, MissingDelimiterRows) {
  const Case cases[] = {
      {"after blank", "\na | b\n1 | 2\n", "\na | b\n| --- | --- |\n1 | 2\n"},
      {"at the start, CRLF kept", "a | b\r\n1 | 2\r\n", "a | b\r\n| --- | --- |\r\n1 | 2\r\n"},
      {"under a paragraph", "text\na | b\n1 | 2\n", "text\na | b\n1 | 2\n"},
      {"one column", "| a |\n| b |\n", "| a |\n| b |\n"},
      {"counts differ", "a | b\n1 | 2 | 3\n", "a | b\n1 | 2 | 3\n"},
      {"escaped pipe", "a | b \\| c\n1 | 2\n", "a | b \\| c\n1 | 2\n"},
      {"ordinary table left", "a | b\n--|--\n1 | 2\n3 | 4\n", "a | b\n--|--\n1 | 2\n3 | 4\n"},
      {"rows after an inserted delimiter are body rows", "a | b\n1 | 2\n3 | 4\n",
       "a | b\n| --- | --- |\n1 | 2\n3 | 4\n"},
      {"inside a fence", "```\na | b\n1 | 2\n```\n", "```\na | b\n1 | 2\n```\n"},
      {"last line", "a | b\n", "a | b\n"},
      {"quoted rows", "> a | b\n> c | d\n", "> a | b\n> c | d\n"},
      {"list item rows", "- a | b\n- c | d\n", "- a | b\n- c | d\n"},
      {"ordered item rows", "1. a | b\n2. c | d\n", "1. a | b\n2. c | d\n"},
  };
  // A delimiter row is inserted after a blank line or at the start, using the text's own line
  // ending. The text is left unchanged for a table under a paragraph, one column, differing cell
  // counts, an escaped pipe, an existing delimiter row, a fence, a lone last line, quotes and list
  // items.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table::insert_missing_delimiters(c.in), c.out);
  }
}

TEST(RefineTable, RaggedTableRewrite) {
  std::string text = "Before\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n| 1 | 2 | 3 |\n\n| c |\n| --- |\n| 9 | 8 |\n";
  // find_ragged reports each table that has a row wider than its header, giving the widest row and
  // the header line's byte span.
  auto found = table::find_ragged(text);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].widest, 3u);
  EXPECT_EQ(text.substr(found[0].head_start, found[0].head_end - found[0].head_start), "| a | b |\n");
  // Only the header and delimiter rows are widened to the widest row, here to 3 and 2 cells; body
  // rows are left as they are.
  EXPECT_EQ(table::widen_ragged(text, found),
            "Before\n\n| a | b |  |\n| --- | --- | --- |\n| 1 | 2 |\n| 1 | 2 | 3 |\n\n| c |  |\n| --- | --- |\n| 9 | 8 |\n");
}

// Short rows under a wide header are written as wide as the header: a few kilobytes can ask for
// megabytes. Held to a most, the pass refuses such a text before it parses it, and one within the
// most comes back as refine gives it.
TEST(RefineTable, HeldToAMost) {
  std::string head;
  // The header line has 400 cells named cN plus "end", 401 in all. It appears twice and 200
  // two-cell rows follow, so once the delimiter row is added every body row is written 401 cells
  // wide.
  for (int i = 0; i < 400; ++i) {
    head += 'c';
    head += std::to_string(i);
    head += '|';
  }
  head += "end\n";
  std::string text = "Before\n\n";
  text += head;
  text += head;
  for (int i = 0; i < 200; ++i) text += "x|y\n";
  const std::string refined = refine(text);
  EXPECT_GT(refined.size(), 200u * 400u * 2);
  // refine_within returns refine's result when that result fits in the given size, here exactly
  // its length.
  EXPECT_EQ(refine_within(text, refined.size()), refined);
  // Past the most from the cells alone, before the parser gives a cell; and past it only in what
  // the writer writes.
  EXPECT_EQ(refine_within(text, 200 * 400), std::nullopt);
  EXPECT_EQ(refine_within(text, refined.size() - 1), std::nullopt);
  // Counted from the delimiter row to the blank line after the rows, block quote markers aside.
  EXPECT_EQ(table::table_cell_bound("| a | b |\n| --- | --- |\n| 1 |\n| 2 |\n\nafter | text\n"), 8u);
  EXPECT_EQ(table::table_cell_bound("> | a |\n> | --- |\n> | 1 |\n"), 3u);
}

TEST(RefineTable, WideTableStillRecognised) {
  std::string head = "|", delim = "|", row = "|";
  for (int i = 0; i < 200; ++i) {
    head += " h" + std::to_string(i) + " |";
    delim += " :-- |";
    row += " ";
    row += std::to_string(i) + " |";
  }
  // Two hundred columns with :-- alignment still form a table and come back unchanged except for
  // the final newline.
  std::string out = refine(head + "\n" + delim + "\n" + row + "\n");
  EXPECT_EQ(out, head + "\n" + delim + "\n" + row);
}

TEST(RefineLink, Normalize) {
  struct LinkCase {
    const char* in;
    const char* out;
  };
  const LinkCase cases[] = {
      {"docs\\img//a.png", "docs/img/a.png"}, {"https://x.org//a", "https://x.org//a"}, {"//cdn//a", "//cdn//a"},
      {"ftp://a\\b", "ftp://a\\b"},           {"mailto:a//b", "mailto:a//b"},          {"C:\\a\\b", "C:/a/b"},
      {"a+b.c-d:x//y", "a+b.c-d:x//y"},       {"1a:x//y", "1a:x/y"},                   {"", ""},
      {"///a", "///a"},                       {"a///b\\\\c", "a/b/c"},
  };
  // Backslashes turn into slashes and slash runs collapse to one, unless the text starts with //,
  // or with a scheme of two or more characters: a letter, then letters, digits, +, . or -, before
  // a colon. So 1a: is no scheme and C: is a drive, and both are normalised.
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(link::normalize(c.in), c.out);
  }
  // rewrite_event normalises the destination, held in text, of an image start event, and leaves
  // its title and the text of a Text event untouched.
  Event start{.kind = EventKind::Start, .node = Node::Image, .text = "a//b", .title = "t//u"};
  Event rewritten = link::rewrite_event(start);
  EXPECT_EQ(rewritten.text, "a/b");
  EXPECT_EQ(rewritten.title, "t//u");
  Event text{.kind = EventKind::Text, .text = "a//b"};
  EXPECT_EQ(link::rewrite_event(text).text, "a//b");
}

TEST(RefineHeading, Slug) {
  // A slug lowercases letters, non-ASCII ones too, turns each space into a hyphen even at the
  // edges, drops tabs and any punctuation other than - and _, and falls back to "section" when
  // nothing is left.
  const Case cases[] = {
      {"words", "Hello World", "hello-world"},
      {"non-ascii letters", "\xC3\x9C" "ber Caf\xC3\xA9 2", "\xC3\xBC" "ber-caf\xC3\xA9-2"},
      {"tabs dropped, spaces kept", " a\tb ", "-ab-"},
      {"dash and underscore kept", "snake_case-x!", "snake_case-x"},
      {"nothing left", "!!!", "section"},
      {"empty", "", "section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slug(c.in), c.out);
  }
}

TEST(RefineFrontMatter, Split) {
  // Leading blank lines are skipped and delimiter lines may carry trailing spaces; the block keeps
  // its lines as written, and the blank \r\n line before Body belongs to neither part.
  auto s = frontmatter::split(" \n---  \na: 1\n--- \n---\n\r\nBody");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->block, "---  \na: 1\n--- \n---\n");
  EXPECT_EQ(s->body, "Body");
  // There is no split without a closing line, with text after the opening dashes, or when the
  // dashes are not at the start.
  EXPECT_FALSE(frontmatter::split("---"));
  EXPECT_FALSE(frontmatter::split("---x\na\n---\n"));
  EXPECT_FALSE(frontmatter::split("text\n---\na\n---\n"));
}

// Deeply nested containers: refined without exhausting the stack, and, past the writer's depth,
// returned unchanged.
TEST(Refine, DeepNestingComesBackUnchanged) {
  // Each marker is repeated up to 2 MiB, with x as the content. Comparing inside EXPECT_TRUE means
  // that on failure gtest prints only the expression, not both huge strings.
  for (const char* unit : {"> ", "+ ", "1. ", "* "}) {
    SCOPED_TRACE(unit);
    std::string in;
    const std::size_t n = std::strlen(unit);
    in.reserve(2 * 1024 * 1024 + 2);
    while (in.size() + n <= 2 * 1024 * 1024) in += unit;
    in += "x";
    EXPECT_TRUE(refine(in) == in);
  }
  // A mebibyte of open brackets, none closed, must also come back unchanged.
  std::string brackets(1 << 20, '[');
  EXPECT_TRUE(refine(brackets) == brackets);
}

std::string read_file(const std::filesystem::path& p) {
  // Binary mode keeps carriage returns and NULs as they are; a file that cannot be opened reads as
  // an empty string.
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir, const char* extension) {
  std::vector<std::filesystem::path> out;
  // A missing directory gives an empty list, and a null extension takes every entry.
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (extension == nullptr || entry.path().extension() == extension) out.push_back(entry.path());
  // Sorting makes the order of files, and so of traces, the same on every run.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::filesystem::path> markdown_fixtures() {
  // Without QUARN_TEST_DATA no fixtures are found, and IdempotentOverFixtures then fails its
  // non-empty check.
  const char* data = std::getenv("QUARN_TEST_DATA");
  if (data == nullptr) return {};
  return files_in(std::filesystem::path(data) / "markdown", ".md");
}

// The refinement fuzz target's seed corpus, beside the test data.
std::vector<std::filesystem::path> refine_seeds() {
  const char* data = std::getenv("QUARN_TEST_DATA");
  if (data == nullptr) return {};
  // The seed corpus sits two levels above the test data directory, under fuzz/corpus/refine; every
  // file there is taken, whatever its extension.
  return files_in(std::filesystem::path(data) / ".." / ".." / "fuzz" / "corpus" / "refine", nullptr);
}

TEST(Refine, IdempotentOverFixtures) {
  std::vector<std::filesystem::path> fixtures = markdown_fixtures();
  // Both lists must be non-empty, so a wrong or missing data path fails here rather than passing
  // with nothing checked.
  ASSERT_FALSE(fixtures.empty());
  std::vector<std::filesystem::path> seeds = refine_seeds();
  ASSERT_FALSE(seeds.empty());
  fixtures.insert(fixtures.end(), seeds.begin(), seeds.end());
  for (const auto& path : fixtures) {
    SCOPED_TRACE(path.filename().string());
    std::string once = refine(read_file(path));
    // Only a second pass is compared here, since these files carry no expected output.
    EXPECT_EQ(refine(once), once);
  }
}

std::string html(const std::string& md) {
  std::string out;
  // md4c renders with the table and strikethrough extensions on, and its callback appends each
  // output chunk to the string passed as user data.
  md_html(
      md.data(), static_cast<MD_SIZE>(md.size()),
      [](const MD_CHAR* t, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &out,
      MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH, 0);
  return out;
}

// The HTML with heading attribute blocks removed and every href and src normalised.
std::string comparable(std::string h) {
  // refine adds { #id } blocks, which md4c renders as heading text, so on both sides a trailing
  // brace group before </hN>, and the space before it, is removed.
  h = std::regex_replace(h, std::regex(R"(\s*\{[^{}<]*\}</h([1-6])>)"), "</h$1>");
  std::regex attr(R"(((?:href|src)=")([^"]*)("))");
  std::string out;
  auto begin = std::sregex_iterator(h.begin(), h.end(), attr);
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    out.append(h, last, static_cast<std::size_t>(m.position(0)) - last);
    // A %5C in the attribute is turned back into a backslash before both sides are normalised, so
    // destinations that differ only in slashes compare equal.
    std::string value = std::regex_replace(m[2].str(), std::regex("%5C"), "\\");
    out += m[1].str() + link::normalize(value) + m[3].str();
    last = static_cast<std::size_t>(m.position(0) + m.length(0));
  }
  out.append(h, last);
  return out;
}

TEST(Refine, MeaningKept) {
  for (const auto& path : markdown_fixtures()) {
    std::string in = read_file(path);
    // Table repair and link definitions change what a parser makes of the text, on purpose.
    if (in.find("]:") != std::string::npos || table::find_ragged(in).size() != 0 ||
        table::insert_missing_delimiters(in) != in || frontmatter::split(in))
      continue;
    SCOPED_TRACE(path.filename().string());
    // Each remaining fixture must render to the same HTML before and after refining, once heading
    // ids and link paths are evened out.
    EXPECT_EQ(comparable(html(refine(in))), comparable(html(in)));
  }
  // These inputs run even without QUARN_TEST_DATA and cover emphasis, strikethrough, nested quotes
  // and lists, breaks, raw HTML, alignment, code and escapes.
  const char* inline_fixtures[] = {
      "# A\n\nText *em* **strong** ~~del~~ `code` [l](a\\b \"t\") ![i](c//d.png)\n",
      "> q\n> > qq\n>\n> * a\n>   * b\n\n1. x\n2. y\n\n   z\n",
      "Hard\\\nbreak and soft\nbreak &amp; <b>html</b>\n\n<div>\nblock\n</div>\n",
      "| a | b |\n|:-:|--:|\n| 1 | `x` |\n\n---\n\n    code\n",
      "- a\n+ b\n\n1) c\n\n2. d\n",
      "\\# not heading\n\n1986\\. year\n\nsnake_case and _em_ and *a*b\n",
  };
  for (const char* md : inline_fixtures) {
    SCOPED_TRACE(md);
    std::string out = refine(md);
    // On a mismatch the refined text is printed, and each refined fixture must also refine to
    // itself.
    EXPECT_EQ(comparable(html(out)), comparable(html(md))) << out;
    EXPECT_EQ(refine(out), out);
  }
}

}  // namespace
}  // namespace quarn::commonmark::refine
