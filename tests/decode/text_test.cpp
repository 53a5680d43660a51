// References, line ends and attribute values.
#include <gtest/gtest.h>

#include <string>

#include "decode/text.h"

namespace quarn::decode {
namespace {

TEST(Text, ResolveGeneralRef) {
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"amp", "&"},       {"lt", "<"},           {"gt", ">"},        {"apos", "'"},
      {"quot", "\""},     {"AMP", "&AMP;"},      {"nbsp", "&nbsp;"}, {"", "&;"},
      {"#65", "A"},       {"#+65", "A"},         {"#x41", "A"},      {"#X41", "A"},
      {"#x+41", "A"},     {"#xD800", ""},        {"#x110000", ""},   {"#", ""},
      {"#x", ""},         {"#+", ""},            {"#-65", ""},       {"#6a", ""},
      {"#99999999999", ""}, {"#x2019", "\xE2\x80\x99"}, {"#x1F600", "\xF0\x9F\x98\x80"},
      {"#160", "\xC2\xA0"}, {"#0000065", "A"},
      // A NUL is never text: its reference, in any spelling, stands for nothing.
      {"#0", ""},         {"#x0", ""},           {"#00", ""},        {"#x+0000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_general_ref(c.name), c.expected);
  }
}

TEST(Text, NormalizeLineEndings) {
  std::string buffer;
  std::string_view plain = "no carriage return\n";
  std::string_view same = normalize_line_endings(plain, buffer);
  EXPECT_EQ(same.data(), plain.data());  // returned as it is, no copy
  EXPECT_EQ(normalize_line_endings(std::string_view("a\r\nb\rc\n"), buffer), "a\nb\nc\n");
  EXPECT_EQ(normalize_line_endings(std::string_view("\r\r")), "\n\n");
  EXPECT_EQ(normalize_line_endings(std::string_view("\r\n\r\n")), "\n\n");
  std::string out = "x";
  append_normalized(out, "\r");
  EXPECT_EQ(out, "x\n");
}

TEST(Text, AttrValue) {
  struct Case {
    const char* name;
    std::string raw;
    std::string expected;
  };
  const Case cases[] = {
      {"predefined entity", "a&amp;b", "a&b"},
      {"character reference line feed kept", "line1&#10;line2", "line1\nline2"},
      {"literal tab", "a\tb", "a b"},
      {"literal CR LF is one space", "a\r\nb", "a b"},
      {"literal LF and CR", "a\nb\rc", "a b c"},
      {"unknown entity returns raw", "x&unknown;y", "x&unknown;y"},
      {"ampersand without semicolon returns raw", "a & b\t", "a & b\t"},
      {"bad character reference returns raw", "a&#xD800;\n", "a&#xD800;\n"},
      {"NUL reference dropped", "a&#0;b&#x00;\n", "ab "},
      {"spaces kept", "  a  ", "  a  "},
      {"plain", "plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attr_value(c.raw), c.expected);
  }
}

}  // namespace
}  // namespace quarn::decode
