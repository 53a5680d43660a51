// Part bytes to text: byte order marks, UTF-16 by zero bytes, declaration repair and exact messages.
#include <gtest/gtest.h>

#include "container/part_text.h"

namespace quarn::container {
namespace {

// Widens ASCII to UTF-16LE without a byte order mark by following each byte with a zero byte.
std::string le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}
// Widens ASCII to UTF-16BE without a byte order mark by putting the zero byte before each
// character.
std::string be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back('\0');
    out.push_back(c);
  }
  return out;
}

// A mark selects the encoding and is dropped. Without one, zero bytes are enough to choose UTF-16
// only from four bytes on, so two bytes stay UTF-8, and four zero bytes decode as little-endian
// into two NULs. The surrogate pair D83D DE00 becomes one 4-byte UTF-8 sequence. The declared
// encoding becomes UTF-8 in the original quote style, but only when no spaces surround "=".
TEST(PartText, Decodes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"utf-8 mark", "\xEF\xBB\xBF<a/>", "<a/>"},
      {"utf-8 mark alone", "\xEF\xBB\xBF", ""},
      {"utf-16le mark", std::string("\xFF\xFE<\0", 4), "<"},
      {"utf-16be mark", "\xFE\xFF" + be("<a/>"), "<a/>"},
      {"utf-16le by zeros", le("<?xml"), "<?xml"},
      {"utf-16be by zeros", be("<a/>"), "<a/>"},
      {"two bytes are not utf-16", std::string("<\0", 2), std::string("<\0", 2)},
      {"four zero bytes are little-endian", std::string(4, '\0'), std::string(2, '\0')},
      {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"declaration repaired", le("<?xml version='1.0' encoding='UTF-16'?><a/>"),
       "<?xml version='1.0' encoding='UTF-8'?><a/>"},
      {"double quotes kept", le("<?xml version=\"1.0\" encoding=\"utf-16\"?>"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      {"spaced declaration left", le("<?xml version='1.0' encoding = 'UTF-16'?>"),
       "<?xml version='1.0' encoding = 'UTF-16'?>"},
      {"plain utf-8", "<t>\xC3\xA9</t>", "<t>\xC3\xA9</t>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = decode_xml_bytes(c.bytes);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, c.text);
  }
}

// Every refusal has the Encoding kind. UTF-8 indexes count from after the mark, so "ab" puts the
// cut sequence at index 2. An odd byte count after a UTF-16 mark is refused, unpaired surrogates
// are named in lowercase hex, and bytes that fit neither encoding get the general message.
TEST(PartText, RefusesUndecodableBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"bad after utf-8 mark", "\xEF\xBB\xBF\xFF",
       "UTF-8 XML part has invalid bytes: invalid utf-8 sequence of 1 bytes from index 0"},
      {"cut after utf-8 mark", "\xEF\xBB\xBF" "ab\xE2\x82",
       "UTF-8 XML part has invalid bytes: incomplete utf-8 byte sequence from index 2"},
      {"two-byte bad sequence", "\xEF\xBB\xBF\xE2\x82x",
       "UTF-8 XML part has invalid bytes: invalid utf-8 sequence of 2 bytes from index 0"},
      {"odd little-endian", "\xFF\xFE" "abc", "UTF-16 little-endian XML has an odd byte length"},
      {"odd big-endian", "\xFE\xFF" "abc", "UTF-16 big-endian XML has an odd byte length"},
      {"lone high surrogate", std::string("\xFF\xFE\x00\xD8<\0", 6),
       "UTF-16 little-endian XML is malformed: unpaired surrogate found: d800"},
      {"lone low surrogate", std::string("\xFE\xFF\xDC\x01", 4),
       "UTF-16 big-endian XML is malformed: unpaired surrogate found: dc01"},
      {"latin-1", "\xE9\x41\x42\x43", "XML part is not valid UTF-8 or UTF-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = decode_xml_bytes(c.bytes);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), Error::Kind::Encoding);
    EXPECT_EQ(text.error().text(), c.message);
  }
}

}  // namespace
}  // namespace quarn::container
