// Walking hostile UTF-8 and trimming Unicode white space.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace quarn::text
