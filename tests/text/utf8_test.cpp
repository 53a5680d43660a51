// Walking hostile UTF-8 and trimming Unicode white space.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/chars.h"
#include "text/utf8.h"

namespace quarn::text {
namespace {

TEST(Utf8, MalformedUtf8IsWalkedByteByByte) {
  std::string bad = "a\xC3(\xF0\x9F\x98";
  std::size_t pos = 0;
  std::vector<char32_t> seen;
  while (pos < bad.size()) seen.push_back(next_char(bad, pos));
  EXPECT_EQ(seen, (std::vector<char32_t>{U'a', 0xFFFD, U'(', 0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(trim(" \xC2\xA0x\xE3\x80\x80 "), "x");
}

// Each maximal ill-formed subpart becomes one U+FFFD; the size of the repaired copy is known without
// making it, over runs of ASCII long and short.
TEST(Utf8, LossyCopyAndItsSize) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"ascii", "plain text of more than eight bytes", "plain text of more than eight bytes"},
      {"well-formed", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
      {"lone byte", "ab\xFF", "ab\xEF\xBF\xBD"},
      {"truncated sequence is one subpart", "\xF0\x9F\x98x", "\xEF\xBF\xBDx"},
      {"surrogate bytes one by one", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"after a long ascii run", std::string(17, 'a') + "\xC3", std::string(17, 'a') + "\xEF\xBF\xBD"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_utf8_lossy(out, c.text);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(utf8_lossy_size(c.text), c.expected.size());
  }
}

// Private-use characters dropped and spaces made "-": the two uses the Markdown writer makes of it.
TEST(Utf8, ReplaceCharsReplacesOnlyWhatItIsAskedTo) {
  const auto drop_private_use = [](char32_t c) -> std::optional<std::string_view> {
    if (c >= 0xE000 && c <= 0xF8FF) return "";
    return std::nullopt;
  };
  const auto dash_spaces = [](char32_t c) -> std::optional<std::string_view> {
    if (c == U' ') return "-";
    return std::nullopt;
  };
  struct Case {
    const char* name;
    std::string text;
    CharReplacement replacement;
    std::string expected;
  };
  const Case cases[] = {
      {"dropped", "a\uE000b\uF8FF", drop_private_use, "ab"},
      {"replaced", "one two\u00A0three ", dash_spaces, "one-two\u00A0three-"},
      {"malformed bytes kept as they stand", "\xFF \xC3", dash_spaces, "\xFF-\xC3"},
      {"empty", "", dash_spaces, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_chars(c.text, c.replacement), c.expected);
  }
}

}  // namespace
}  // namespace quarn::text
