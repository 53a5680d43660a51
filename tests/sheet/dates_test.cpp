// Date serials and date format codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sheet/dates.h"

namespace quarn::sheet {
namespace {

TEST(SerialToDate, Serials) {
  struct Case {
    double serial;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {1, "1900-01-01"},
      {59, "1900-02-28"},
      {60, "1900-03-01"},
      {61, "1900-03-01"},
      {366, "1900-12-31"},
      {367, "1901-01-01"},
      {25569, "1970-01-01"},
      {45292, "2024-01-01"},
      {45292.5, "2024-01-01T12:00:00"},
      {45292.00005, "2024-01-01"},
      {1.25, "1900-01-01T06:00:00"},
      {60.5, "1900-02-28T12:00:00"},
      {1.9999999, "1900-01-01T24:00:00"},
      {45351, "2024-02-29"},
      {36526, "2000-01-01"},  // 2000 is a leap year, 2100 is not
      {73109, "2100-02-28"},
      {73110, "2100-03-01"},
      {2958465, "9999-12-31"},
      {2958465.5, "9999-12-31T12:00:00"},
      {2958466, std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {-1, std::nullopt},
      {0, std::nullopt},
      {0.5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(serial_to_date(c.serial), c.want);
  }
}

TEST(DateFormatCode, Codes) {
  struct Case {
    const char* code;
    bool want;
  };
  const Case cases[] = {
      {"yyyy-mm-dd", true},
      {"d-mmm-yy", true},
      {"[$-409]dddd", true},
      {"mm/dd", true},
      {"MM/DD/YYYY", true},
      {"mm\"d\"", true},  // an "m" in a code that holds a quoted "d"
      {"General", false},
      {"0.00", false},
      {"[h]:mm:ss", false},
      {"mm:ss", false},
      {"h:mm AM/PM", false},
      {"[Red]0", false},
      {"", false},
      {"0.00\" days\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(is_date_format_code(c.code), c.want);
  }
}

}  // namespace
}  // namespace quarn::sheet
