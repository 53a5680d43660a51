// XML part bytes to text: byte order marks, UTF-16 by zero bytes, the declaration repair and the faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// The text of `bytes` read in pieces of `piece` bytes, handed on in pieces of `piece` + 1.
Result<std::string> decode_in_pieces(std::string_view bytes, std::size_t piece) {
  TextChunks chunks(bytes, piece);
  XmlTextSource source(chunks);
  std::string out;
  for (char buffer[16];;) {
    auto got = source.read(buffer, std::min(sizeof buffer, piece + 1));
    if (!got) return make_error(got.error());
    if (*got == 0) return out;
    out.append(buffer, *got);
  }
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
      {"four zero bytes are little endian", std::string(4, '\0') + le16("<a/>"), "<a/>"},
      {"two bytes are never utf-16", std::string("<\0", 2), "<"},
      {"surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"declaration repaired", le16("<?xml version='1.0' encoding='UTF-16'?><a/>"),
       "<?xml version='1.0' encoding='UTF-8'?><a/>"},
      {"double quotes kept", "\xFE\xFF" + be16("<?xml encoding=\"utf-16\" standalone=\"yes\"?>"),
       "<?xml encoding=\"UTF-8\" standalone=\"yes\"?>"},
      {"spaces around = left alone", le16("<?xml encoding = 'UTF-16'?>"), "<?xml encoding = 'UTF-16'?>"},
      {"utf-8 declaration never consulted", "<?xml encoding='UTF-16'?><a>\xC3\xA9</a>",
       "<?xml encoding='UTF-16'?><a>\xC3\xA9</a>"},
      {"sequences of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
      {"sequences after mark", "\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      // A NUL is never text: dropped wherever it stands, as a reference to one is.
      {"NUL bytes in utf-8", std::string("<a>x\0y\0\0z</a>\0", 14), "<a>xyz</a>"},
      {"NUL bytes after mark", std::string("\xEF\xBB\xBF\0<a b=\"\0\"/>", 14), "<a b=\"\"/>"},
      {"NUL bytes between sequences", std::string("<a>\xC3\xA9\0\xE2\x82\xAC\0</a>", 14), "<a>\xC3\xA9\xE2\x82\xAC</a>"},
      {"NUL bytes longer than pieces", "<a>" + std::string(40, '\0') + "b</a>", "<a>b</a>"},
      {"NUL bytes only", std::string(3, '\0'), ""},
      {"NUL code units in utf-16 le", le16("<a>x") + std::string(2, '\0') + le16("y</a>"), "<a>xy</a>"},
      {"NUL code units in utf-16 be", "\xFE\xFF" + be16("<a>") + std::string(4, '\0') + be16("</a>"), "<a></a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = decode_xml_bytes(c.bytes);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, c.text);
    for (std::size_t piece : {1, 2, 3, 5}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      auto pieces = decode_in_pieces(c.bytes, piece);
      ASSERT_TRUE(pieces) << pieces.error().message();
      EXPECT_EQ(*pieces, c.text);
    }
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
      {"latin-1 far on", "<a>abcdefgh\xE9</a>", "XML part is not valid UTF-8 or UTF-16"},
      {"cut sequence far after mark", "\xEF\xBB\xBF" "abcdefgh\xC3\xA9\xE2\x82\xACxyz\xF0\x9F\x98",
       "UTF-8 XML part has invalid bytes: incomplete utf-8 byte sequence from index 16"},
      {"bad byte after a whole sequence", "\xEF\xBB\xBF\xC3\xA9\xE2x", "UTF-8 XML part has invalid bytes: invalid utf-8 sequence of 1 bytes from index 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = decode_xml_bytes(c.bytes);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), Error::Kind::Encoding);
    EXPECT_EQ(text.error().text(), c.message);
    for (std::size_t piece : {1, 2, 3, 5}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      auto pieces = decode_in_pieces(c.bytes, piece);
      ASSERT_FALSE(pieces);
      EXPECT_EQ(pieces.error(), text.error());
    }
  }
}

// UTF-16 is decoded whole, so it has a limit of its own: a part at the limit decodes, whole and in
// pieces, and one code unit more is refused both ways before anything is decoded.
TEST(DecodeXmlBytes, Utf16Limit) {
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "with a mark" : "without a mark");
    std::string bytes = marked ? std::string("\xFF\xFE", 2) : std::string();
    bytes += le16("<a>");
    const std::string tail = le16("</a>");
    const std::size_t filler = (kMaxUtf16XmlBytes - bytes.size() - tail.size()) / 2;
    bytes.reserve(kMaxUtf16XmlBytes + 2);
    for (std::size_t i = 0; i < filler; ++i) bytes.append("x\0", 2);
    bytes += tail;
    ASSERT_EQ(bytes.size(), kMaxUtf16XmlBytes);

    auto at_limit = decode_xml_bytes(bytes);
    ASSERT_TRUE(at_limit) << at_limit.error().message();
    EXPECT_EQ(at_limit->size(), 3 + filler + 4);
    TextChunks chunks(bytes, std::size_t{1} << 20);
    XmlTextSource source(chunks);
    std::size_t read = 0;
    std::string buffer(std::size_t{1} << 20, '\0');
    for (;;) {
      auto got = source.read(buffer.data(), buffer.size());
      ASSERT_TRUE(got) << got.error().message();
      if (*got == 0) break;
      read += *got;
    }
    EXPECT_EQ(read, at_limit->size());

    bytes.insert(bytes.size() - tail.size(), "x\0", 2);
    auto over = decode_xml_bytes(bytes);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind(), Error::Kind::Encoding);
    EXPECT_NE(over.error().text().find("larger than the limit"), std::string::npos) << over.error().text();
    TextChunks over_chunks(bytes, std::size_t{1} << 20);
    XmlTextSource over_source(over_chunks);
    auto got = over_source.read(buffer.data(), buffer.size());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), over.error());
  }
}

// Read whole, a part that fails to inflate fails so before its encoding is looked at: read in pieces,
// the failure further on still wins over an encoding fault met first.
TEST(DecodeXmlBytes, InPiecesBytesFailFirst) {
  struct Failing final : ChunkSource {
    std::string_view bytes = "<a>\xE9";
    Result<std::size_t> read(char* out, std::size_t capacity) override {
      if (bytes.empty()) return make_error(Error::zip("inflate failed"));
      const std::size_t n = std::min<std::size_t>(1, capacity);
      std::memcpy(out, bytes.data(), n);
      bytes.remove_prefix(n);
      return n;
    }
  } failing;
  XmlTextSource source(failing);
  char buffer[8];
  Result<std::size_t> got;
  do {
    got = source.read(buffer, sizeof buffer);
  } while (got && *got > 0);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), Error::zip("inflate failed"));
  EXPECT_EQ(source.drain().error(), Error::zip("inflate failed"));
}

}  // namespace
}  // namespace quarn::decode
