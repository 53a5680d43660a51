/*
 * Checks the legacy code-page decoder. Each case runs one byte sequence under one page number
 * through two decoders. decode_strict gives std::nullopt as soon as any byte fails to map.
 * decode_lossy puts kFffd in place of each unit it cannot map. A second test calls
 * decode_with_tables directly, showing it answers only for pages its tables serve and that a
 * leading byte-order mark overrides the page given. A last test checks that long pure-ASCII input
 * is returned unchanged until a single high byte appears.
 */
#include "legacy/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quarn::legacy::codepage {
namespace {

// Builds a byte vector from int literals, so a case can mix character literals and hex values;
// each value is narrowed to uint8_t, so only 0 to 255 mean what they say.
std::vector<std::uint8_t> B(std::initializer_list<int> bytes) {
  std::vector<std::uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// The three bytes that decode_lossy writes in place of each unit it cannot map, as the lossy
// columns below show.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Codepage, StrictAndLossy) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint16_t page;
    // std::nullopt where strict decoding must fail on some byte; the lossy column is then the same
    // text with kFffd at each failure.
    std::optional<std::string> strict;
    std::string lossy;
  };
  // 437 stands for a page the decoder does not know, so only ASCII passes: 'a', 0xE9, 'b' fails
  // strictly and gives a, kFffd, b lossily. Under 1200 a trailing odd byte is dropped and an
  // unpaired surrogate becomes kFffd even in strict mode. Under 932 a bad trail byte replaces only
  // the lead, so the ASCII 'A' survives. Pages 65001 and 1200 keep their own byte-order mark in
  // the output, while a mark under another page switches the decoding and is dropped.
  const Case cases[] = {
      {"empty under an unknown page", {}, 437, "", ""},
      {"empty under 65001", {}, 65001, "", ""},
      {"1252 euro and control", B({0x80, 0x81, 0x41}), 1252, "\xE2\x82\xAC\xC2\x81" "A", "\xE2\x82\xAC\xC2\x81" "A"},
      {"1252 latin-1 half", B({0xE9, 0xFF}), 1252, "\xC3\xA9\xC3\xBF", "\xC3\xA9\xC3\xBF"},
      {"unknown page ascii", B({'a', 'b'}), 437, "ab", "ab"},
      {"unknown page high byte", B({'a', 0xE9, 'b'}), 437, std::nullopt, "a" + kFffd + "b"},
      {"65001 valid", B({0xC3, 0xA9}), 65001, "\xC3\xA9", "\xC3\xA9"},
      {"65001 invalid replaces every high byte",
       B({'a', 0xC3, 0xA9, 0xFF}),
       65001,
       std::nullopt,
       "a" + kFffd + kFffd + kFffd},
      {"65001 keeps its mark", B({0xEF, 0xBB, 0xBF, 'x'}), 65001, "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"1200 odd length", B({'h', 0, 'i', 0, 'x'}), 1200, "hi", "hi"},
      {"1200 unpaired surrogate", B({0x00, 0xD8, 'a', 0}), 1200, kFffd + "a", kFffd + "a"},
      {"1200 surrogate pair", B({0x3D, 0xD8, 0x00, 0xDE}), 1200, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"1200 keeps its mark", B({0xFF, 0xFE, 'a', 0}), 1200, "\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},
      {"932 with UTF-8 mark", B({0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), 932, "\xC3\xA9", "\xC3\xA9"},
      {"1251 with UTF-16LE mark", B({0xFF, 0xFE, 0x16, 0x04}), 1251, "\xD0\x96", "\xD0\x96"},
      {"1251 cyrillic", B({0xC6, 0xE0}), 1251, "\xD0\x96\xD0\xB0", "\xD0\x96\xD0\xB0"},
      {"0x8000 is Mac Roman", B({0x8A}), 0x8000, "\xC3\xA4", "\xC3\xA4"},
      {"0x8001 is windows-1252", B({0x8A}), 0x8001, "\xC5\xA0", "\xC5\xA0"},
      {"932 two-byte and katakana", B({0x88, 0x9F, 0xB1}), 932, "\xE4\xBA\x9C\xEF\xBD\xB1",
       "\xE4\xBA\x9C\xEF\xBD\xB1"},
      {"932 truncated at the end", B({'a', 0x88}), 932, std::nullopt, "a" + kFffd},
      {"932 bad trail keeps ascii", B({0x88, 'A'}), 932, std::nullopt, kFffd + "A"},
      {"936 two-byte", B({0xC4, 0xE3}), 936, "\xE4\xBD\xA0", "\xE4\xBD\xA0"},
      {"936 four-byte", B({0x81, 0x30, 0x81, 0x30}), 936, "\xC2\x80", "\xC2\x80"},
      {"949 hangul", B({0xB0, 0xA1}), 949, "\xEA\xB0\x80", "\xEA\xB0\x80"},
      {"950 two-byte", B({0xA4, 0x40}), 950, "\xE4\xB8\x80", "\xE4\xB8\x80"},
      {"950 letter with mark", B({0x88, 0x62}), 950, "\xC3\x8A\xCC\x84", "\xC3\x8A\xCC\x84"},
      {"1253 unassigned byte", B({0xAA}), 1253, std::nullopt, kFffd},
      {"874 thai", B({0xA1}), 874, "\xE0\xB8\x81", "\xE0\xB8\x81"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the test output, since all cases share the same two expectations.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_strict(c.bytes, c.page), c.strict);
    EXPECT_EQ(decode_lossy(c.bytes, c.page), c.lossy);
  }
}

TEST(Codepage, TablesServeOnlyTheirPages) {
  // The first three calls name pages handled outside the tables, so decode_with_tables declines
  // with std::nullopt rather than decoding them.
  EXPECT_EQ(decode_with_tables(B({'a'}), 1252, true), std::nullopt);
  EXPECT_EQ(decode_with_tables(B({'a'}), 1200, true), std::nullopt);
  EXPECT_EQ(decode_with_tables(B({'a'}), 65001, true), std::nullopt);
  // The bool picks the failure mode: false behaves strictly and fails on the lone 0x88 lead byte
  // under 932, while true yields kFffd for it.
  EXPECT_EQ(decode_with_tables(B({0x88}), 932, false), std::nullopt);
  EXPECT_EQ(decode_with_tables(B({0x88}), 932, true), kFffd);
  // Mark detection needs at least two bytes, and the UTF-8 one three.
  EXPECT_EQ(decode_with_tables(B({0xFE, 0xFF, 0x04, 0x16}), 1250, false), "\xD0\x96");
  // Only two of the three mark bytes are present, so no mark is found and 1251 maps each byte to a
  // character of its own, giving four output bytes.
  EXPECT_EQ(decode_with_tables(B({0xEF, 0xBB}), 1251, false), "\xD0\xBF\xC2\xBB");
}

// 1000 ASCII bytes under 949 must come back byte for byte. Writing 0xFF at index 500 then makes
// strict decoding fail, so the middle of a long run is checked too, not only its ends.
TEST(Codepage, LongAsciiIsCopied) {
  std::string text(1000, 'x');
  text[999] = 'y';
  EXPECT_EQ(decode_strict(text, 949), text);
  text[500] = static_cast<char>(0xFF);
  EXPECT_EQ(decode_strict(text, 949), std::nullopt);
}

}  // namespace
}  // namespace quarn::legacy::codepage
