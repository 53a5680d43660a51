// The strict number routine shared by every attribute reader of the word-processing reader.
#include <gtest/gtest.h>

#include "docx/numbers.h"

namespace quarn::docx {
namespace {

// parse_unsigned accepts one optional '+' and then decimal digits, leading zeros allowed, for a
// value no larger than max; empty text, a lone sign, a minus, a space on either side, a fraction,
// hex, and any value above max, even one past 64 bits, give nullopt.
TEST(Numbers, StrictUnsigned) {
  struct Case {
    const char* text;
    std::uint64_t max;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {"0", UINT32_MAX, 0},
      {"24", UINT32_MAX, 24},
      {"+24", UINT32_MAX, 24},
      {"0007", UINT32_MAX, 7},
      {"4294967295", UINT32_MAX, 4294967295u},
      {"4294967296", UINT32_MAX, std::nullopt},
      {"99999999999999999999999", UINT32_MAX, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"255", UINT8_MAX, 255},
      {"256", UINT8_MAX, std::nullopt},
      {"", UINT32_MAX, std::nullopt},
      {"+", UINT32_MAX, std::nullopt},
      {"-1", UINT32_MAX, std::nullopt},
      {"++1", UINT32_MAX, std::nullopt},
      {" 1", UINT32_MAX, std::nullopt},
      {"1 ", UINT32_MAX, std::nullopt},
      {"1.5", UINT32_MAX, std::nullopt},
      {"0x10", UINT32_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_unsigned(c.text, c.max), c.want);
  }
  // parse_u8 and parse_u32 keep the same rules, bounded by their type's largest value.
  EXPECT_EQ(parse_u8("+12"), std::optional<std::uint8_t>(12));
  EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
}

}  // namespace
}  // namespace quarn::docx
