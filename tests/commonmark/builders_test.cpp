// Markdown builders: emphasis ranges, code spans, links, destinations, images.
#include <gtest/gtest.h>

#include "commonmark/builders.h"

namespace quarn::commonmark {
namespace {

TEST(MarkdownBuilders, EmphasisSpan) {
  struct Case {
    const char* name;
    std::string text;
    // prev and next are the characters around the text, left empty for none; they decide whether
    // edge punctuation may stay inside the span.
    Neighbour prev, next;
    std::optional<Range> want;
  };
  const Case cases[] = {
      {"padded", " bold ", {}, {}, Range{1, 5}},
      {"blank", "   ", {}, {}, std::nullopt},
      {"empty", "", {}, {}, std::nullopt},
      {"bang after letter", "!x", U'a', {}, Range{1, 2}},
      {"bang before letter", "x!", {}, U'b', Range{0, 1}},
      {"dots between letters", "...", U'a', U'b', std::nullopt},
      {"dots alone", "...", {}, {}, Range{0, 3}},
      {"escape pair is one unit", "\\*x", U'a', {}, Range{2, 3}},
      {"comma before space", "Hello, ", {}, U'w', Range{0, 6}},
      {"parenthesised", "(note)", U'x', U'y', Range{1, 5}},
      {"neighbour is space", "(note)", U' ', U' ', Range{0, 6}},
      {"wide letters", "日本", U'x', U'y', Range{0, 6}},
  };
  // Expected ranges are byte offsets. Outer spaces are trimmed, punctuation at an edge that faces
  // a letter neighbour is left out ("!x" after a gives {1, 2}), an escape pair counts as one unit
  // and goes out with it, and blank or empty text gives no span. Space neighbours keep "(note)"
  // whole, and "日本" spans its 6 bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emphasis_span(c.text, c.prev, c.next), c.want);
  }
}

TEST(MarkdownBuilders, Units) {
  // A backslash joins only with the ASCII punctuation after it: "\*" is one unit {1, 3}, while the
  // backslash before x and the final one each stand alone.
  EXPECT_EQ(units("a\\*b\\x\\"), (std::vector<Range>{{0, 1}, {1, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}));
  // A multi-byte character is one unit: é spans two bytes.
  EXPECT_EQ(units("é"), (std::vector<Range>{{0, 2}}));
}

TEST(MarkdownBuilders, FlankingNeutral) {
  // Whitespace, ASCII punctuation and currency symbols count as neutral; letters, ß included,
  // digits, control characters and the superscript two do not.
  EXPECT_TRUE(is_flanking_neutral(U' '));
  EXPECT_TRUE(is_flanking_neutral(U'!'));
  EXPECT_TRUE(is_flanking_neutral(U'€'));
  EXPECT_FALSE(is_flanking_neutral(U'a'));
  EXPECT_FALSE(is_flanking_neutral(U'7'));
  EXPECT_FALSE(is_flanking_neutral(U'ß'));
  EXPECT_FALSE(is_flanking_neutral(U'\x01'));
  EXPECT_FALSE(is_flanking_neutral(U'²'));  // No
}

TEST(MarkdownBuilders, CharacterReference) {
  struct Case {
    const char* text;
    bool want;
  };
  const Case cases[] = {
      {"amp;", true},       {"#123;", true},      {"#1234567;", true}, {"#x1F;", true},
      {"#X10FFFF;", true},  {"a;", false},        {"#;", false},       {"#x;", false},
      {"#12345678;", false}, {"#x1234567;", false}, {"amp", false},     {";", false},
      {"a1b;rest", true},   {"1a;", false},
  };
  // The text follows an ampersand. A name must start with a letter and go on with letters or
  // digits, decimal references take 1 to 7 digits and hex ones 1 to 6, and each must end in a
  // semicolon; whatever follows the semicolon does not matter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(starts_character_reference(c.text), c.want);
  }
}

TEST(MarkdownBuilders, CodeSpan) {
  struct Case {
    const char* name;
    std::string text;
    bool in_table;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "x", false, "`x`"},
      {"empty", "", false, ""},
      {"inner backtick", "a`b", false, "``a`b``"},
      {"backtick ends", "`a`", false, "`` `a` ``"},
      {"spaces around", " x ", false, "`  x  `"},
      {"only spaces", "   ", false, "`   `"},
      {"pipe in table", "a|b", true, "`a\\|b`"},
      {"pipe outside table", "a|b", false, "`a|b`"},
      {"line ends", "a\r\nb\nc\rd", false, "`a b c d`"},
      {"longest run", "a``b`c", false, "```a``b`c```"},
  };
  // The fence is one backtick longer than the longest run inside, so "a``b`c" gets three. One
  // space pads each side when the content starts or ends with a backtick, or starts and ends with
  // a space without being all spaces. Empty text gives nothing, line endings become spaces, and a
  // pipe is escaped only in a table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(code_span(c.text, c.in_table), c.want);
  }
}

TEST(MarkdownBuilders, LinkDestination) {
  struct Case {
    const char* name;
    std::string dest;
    bool in_table;
    std::string want;
  };
  const Case cases[] = {
      {"balanced", "f(x)", false, "f(x)"},
      {"unclosed", "f(x", false, "<f(x>"},
      {"closed first", ")(", false, "<)(>"},
      {"space", "a b", false, "<a b>"},
      {"angle", "a<b", false, "<a\\<b>"},
      {"line feed", "a\nb", false, "<a%0Ab>"},
      {"carriage return", "a\rb", false, "<a%0Db>"},
      {"empty", "", false, "<>"},
      {"backslash before punct", "a\\*", false, "a\\\\*"},
      {"backslash before letter", "a\\b", false, "a\\b"},
      {"backslash last", "a\\", false, "a\\\\"},
      {"entity", "a&amp;b", false, "a\\&amp;b"},
      {"plain ampersand", "a&b", false, "a&b"},
      {"pipe in table", "a|b", true, "a\\|b"},
      {"url", "https://example.com/x?a=1", false, "https://example.com/x?a=1"},
  };
  // Angle brackets are used when parentheses do not balance in order, for a space, and for an
  // empty destination; inside them < is escaped and line ends are percent-encoded. A backslash is
  // doubled before punctuation or at the end, and an ampersand that starts a character reference
  // is escaped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(link_destination(c.dest, c.in_table), c.want);
  }
}

TEST(MarkdownBuilders, Link) {
  struct Case {
    const char* name;
    std::string text, dest;
    bool in_table;
    std::string want;
  };
  const Case cases[] = {
      {"brackets", "a [b]", "u", false, "[a \\[b\\]](u)"},
      {"code span copied", "`[x]`", "u", false, "[`[x]`](u)"},
      {"lone backtick", "a`b", "u", false, "[a`b](u)"},
      {"unequal runs", "``a`", "u", false, "[``a`](u)"},
      {"escape pair kept", "\\*a\\*", "u", false, "[\\*a\\*](u)"},
      {"backslash before letter", "\\a", "u", false, "[\\a](u)"},
      {"backslash last", "a\\", "u", false, "[a\\\\](u)"},
      {"line ends", "a\nb\rc", "u", false, "[a b c](u)"},
      {"pipe in table", "a|b", "u", true, "[a\\|b](u)"},
      {"pipe in code span in table", "`a|b\\|c`", "u", true, "[`a\\|b\\|c`](u)"},
      {"emphasis kept", "**b**", "u", false, "[**b**](u)"},
  };
  // Brackets in the text are escaped, while code spans with matching backtick runs, escape pairs
  // and emphasis are copied, and a lone or unmatched backtick is left as it is. In a table every
  // unescaped pipe gets a backslash, inside code spans too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(link(c.text, c.dest, c.in_table), c.want);
  }
}

TEST(MarkdownBuilders, Image) {
  struct Case {
    const char* name;
    std::string alt, dest;
    bool in_table;
    std::string want;
  };
  const Case cases[] = {
      {"words joined", "  a   b ", "u", false, "![a b](u)"},
      {"backtick", "a`b", "u", false, "![a\\`b](u)"},
      {"specials", "<[\\]>", "u", false, "![\\<\\[\\\\\\]>](u)"},
      {"entity in word", "&amp; &x", "u", false, "![\\&amp; &x](u)"},
      {"entity across words", "& amp;", "u", false, "![& amp;](u)"},
      {"pipe in table", "a|b", "u", true, "![a\\|b](u)"},
      {"empty", "", "", false, "![](<>)"},
  };
  // Alt text has its whitespace collapsed to single spaces and trimmed. Backticks, <, [, ] and
  // backslashes are escaped but > is not, and an ampersand is escaped only when a reference starts
  // right after it in the same word. An empty destination is written as <>.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image(c.alt, c.dest, c.in_table), c.want);
  }
}

}  // namespace
}  // namespace quarn::commonmark
