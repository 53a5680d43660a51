// XML part bytes to text: byte order marks, UTF-16 by zero bytes, the declaration repair and the faults.
#include <gtest/gtest.h>

#include <string>

#include "decode/bytes.h"

namespace quarn::decode {
namespace {

std::string le16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string be16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back('\0');
    out.push_back(c);
  }
  return out;
}

TEST(DecodeXmlBytes, Decodes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"utf-8 with mark", "\xEF\xBB\xBF<a/>", "<a/>"},
      {"mark alone", "\xEF\xBB\xBF", ""},
      {"utf-16 le with mark", std::string("\xFF\xFE<\0", 4), "<"},
      {"utf-16 be with mark", "\xFE\xFF" + be16("<a/>"), "<a/>"},
      {"utf-16 le by zero bytes", le16("<?xml version='1.0'?><a/>"), "<?xml version='1.0'?><a/>"},
      {"utf-16 be by zero bytes", be16("<a/>"), "<a/>"},
      {"four zero bytes are little endian", std::string(4, '\0'), std::string(2, '\0')},
      {"two bytes are never utf-16", std::string("<\0", 2), std::string("<\0", 2)},
      {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"declaration repaired", le16("<?xml version='1.0' encoding='UTF-16'?><a/>"),
       "<?xml version='1.0' encoding='UTF-8'?><a/>"},
      {"double quotes kept", "\xFE\xFF" + be16("<?xml encoding=\"utf-16\" standalone=\"yes\"?>"),
       "<?xml encoding=\"UTF-8\" standalone=\"yes\"?>"},
      {"spaces around = left alone", le16("<?xml encoding = 'UTF-16'?>"), "<?xml encoding = 'UTF-16'?>"},
      {"utf-8 declaration never consulted", "<?xml encoding='UTF-16'?><a>\xC3\xA9</a>",
       "<?xml encoding='UTF-16'?><a>\xC3\xA9</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = decode_xml_bytes(c.bytes);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, c.text);
  }
}

TEST(DecodeXmlBytes, ViewFormDoesNotCopyUtf8) {
  std::string bytes = "\xEF\xBB\xBF<a>x</a>";
  std::string buffer;
  auto text = decode_xml_bytes(bytes, buffer);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->data(), bytes.data() + 3);
  EXPECT_TRUE(buffer.empty());
}

TEST(DecodeXmlBytes, Faults) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"bad byte after mark", "\xEF\xBB\xBF\xFF", "UTF-8 XML part has invalid bytes: invalid utf-8 sequence of 1 bytes from index 0"},
      {"cut sequence after mark", "\xEF\xBB\xBF" "ab\xE2\x82", "UTF-8 XML part has invalid bytes: incomplete utf-8 byte sequence from index 2"},
      {"bad third byte after mark", "\xEF\xBB\xBF\xE2\x82x", "UTF-8 XML part has invalid bytes: invalid utf-8 sequence of 2 bytes from index 0"},
      {"encoded surrogate after mark", "\xEF\xBB\xBF\xED\xA0\x80", "UTF-8 XML part has invalid bytes: invalid utf-8 sequence of 1 bytes from index 0"},
      {"bad fourth byte after mark", "\xEF\xBB\xBF\xF0\x9F\x98x", "UTF-8 XML part has invalid bytes: invalid utf-8 sequence of 3 bytes from index 0"},
      {"odd little endian", "\xFF\xFE" "abc", "UTF-16 little-endian XML has an odd byte length"},
      {"odd big endian", "\xFE\xFF" "abc", "UTF-16 big-endian XML has an odd byte length"},
      {"lone high surrogate le", std::string("\xFF\xFE\x00\xD8\x41\x00", 6),
       "UTF-16 little-endian XML is malformed: unpaired surrogate found: d800"},
      {"lone low surrogate be", std::string("\xFE\xFF\xDC\x01", 4),
       "UTF-16 big-endian XML is malformed: unpaired surrogate found: dc01"},
      {"high surrogate at end", le16("<a") + std::string("\x3D\xD8", 2),
       "UTF-16 little-endian XML is malformed: unpaired surrogate found: d83d"},
      {"latin-1", "\xE9" "ABC", "XML part is not valid UTF-8 or UTF-16"},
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
}  // namespace quarn::decode
