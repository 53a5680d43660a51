// Date serials and date format codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sheet/dates.h"

namespace quarn::sheet {
namespace {

// Serial 60, counted as 29 February 1900 in the 1900 date system, is read as 1 March like 61, so
// later serials fall on real dates: 25569 is 1970-01-01.
TEST(SerialToDate, Serials) {
  struct Case {
    double serial;
    std::optional<std::string> want;
  };
  // A fraction of 0.00005 days (about four seconds) shows no time; 1.9999999 rounds to 24:00:00 on
  // the same day instead of moving to the next; serials below 1 and beyond 2958465 give no date.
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

// Day, month, year and weekday codes are dates, and a bracketed locale prefix does not prevent
// one; minutes-only and elapsed codes are not, and letters inside quotes such as " days" do not
// count.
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

// How formats show serials: dates keep their ISO text, clock times drop the date, durations count
// whole hours past a day.
TEST(SerialFormats, Classified) {
  struct Case {
    const char* code;
    SerialStyle style;
    std::uint8_t digits;
  };
  // A fraction of seconds sets second_digits to its number of zeros (".00" gives 2); a code that
  // has both a date and a time is still Date.
  const Case cases[] = {
      {"yyyy-mm-dd hh:mm", SerialStyle::Date, 0},
      {"h:mm", SerialStyle::TimeOfDay, 0},
      {"h:mm:ss AM/PM", SerialStyle::TimeOfDay, 0},
      {"hh:mm A/P", SerialStyle::TimeOfDay, 0},
      {"mm:ss.00", SerialStyle::TimeOfDay, 2},
      {"[h]:mm:ss", SerialStyle::Elapsed, 0},
      {"[mm]:ss.000", SerialStyle::Elapsed, 3},
      {"[ss]", SerialStyle::Elapsed, 0},
      {"[Red][h]:mm", SerialStyle::Elapsed, 0},
      {"[Red]h:mm", SerialStyle::TimeOfDay, 0},  // the "d" of a colour name is no day
      {"mmm", SerialStyle::Date, 0},             // three letters are a month name
      {"m", SerialStyle::Date, 0},               // alone, a month
      {"h \"h\" m", SerialStyle::TimeOfDay, 0},  // minutes after hours, quoted text between
      {"m:ss", SerialStyle::TimeOfDay, 0},
      {"d \"days\" h:mm", SerialStyle::Date, 0},
      {"[Red]0.00", SerialStyle::Number, 0},
      {"0.00 \"hrs\"", SerialStyle::Number, 0},
      {"0\\h", SerialStyle::Number, 0},
      {"#,##0_);(#,##0)", SerialStyle::Number, 0},
      {"General", SerialStyle::Number, 0},
      {"0.00E+00", SerialStyle::Number, 0},
      {"", SerialStyle::Number, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const SerialFormat format = serial_format_of_code(c.code);
    EXPECT_EQ(format.style, c.style);
    EXPECT_EQ(format.second_digits, c.digits);
  }
  // Built-in format ids are classified without a code: 14 and 22 as dates, 18 to 21 and 45 as
  // clock times, 46 as elapsed, 47 with one digit of seconds, and 0 and 49 as numbers.
  EXPECT_EQ(builtin_serial_format(14).style, SerialStyle::Date);
  EXPECT_EQ(builtin_serial_format(22).style, SerialStyle::Date);
  for (std::uint32_t id : {18u, 19u, 20u, 21u, 45u}) EXPECT_EQ(builtin_serial_format(id).style, SerialStyle::TimeOfDay);
  EXPECT_EQ(builtin_serial_format(46).style, SerialStyle::Elapsed);
  EXPECT_EQ(builtin_serial_format(47).second_digits, 1);
  EXPECT_EQ(builtin_serial_format(0).style, SerialStyle::Number);
  EXPECT_EQ(builtin_serial_format(49).style, SerialStyle::Number);
}

TEST(SerialFormats, Texts) {
  constexpr SerialFormat kClock{SerialStyle::TimeOfDay};
  constexpr SerialFormat kElapsed{SerialStyle::Elapsed};
  struct Case {
    double serial;
    SerialFormat format;
    bool date1904;
    std::optional<std::string> want;
  };
  // Clock times use only the fraction and round to the nearest second, so 0.57303240740740737 ×
  // 86400 = 49510 s gives 13:45:10; elapsed times count total hours, so 1.5208333 × 24 = 36.5
  // gives 36:30:00.
  const Case cases[] = {
      {0.5, kClock, false, "12:00:00"},
      {0.57303240740740737, kClock, false, "13:45:10"},
      {45292.25, kClock, false, "06:00:00"},  // the date part is not shown
      {0.99999999, kClock, false, "00:00:00"},  // rounds up to midnight
      {0.5, kClock, true, "12:00:00"},        // the date system moves days, not times
      {0.0000115740740740, {SerialStyle::TimeOfDay, 2}, false, "00:00:01.00"},
      {0.000005787037037037, {SerialStyle::TimeOfDay, 1}, false, "00:00:00.5"},
      {1.5208333333333333, kElapsed, false, "36:30:00"},
      {1.5208333333333333, kElapsed, true, "36:30:00"},
      {0, kElapsed, false, "00:00:00"},
      {1000, kElapsed, false, "24000:00:00"},
      {0.5, {SerialStyle::Date}, false, std::nullopt},
      {0, {SerialStyle::Date}, true, "1904-01-01"},
      {45292.5, {SerialStyle::Date}, false, "2024-01-01T12:00:00"},
      {0.5, {SerialStyle::Number}, false, std::nullopt},
      {-0.5, kClock, false, std::nullopt},
      {-1, kElapsed, false, std::nullopt},
      {1e300, kElapsed, false, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), kClock, false, std::nullopt},
      {std::numeric_limits<double>::infinity(), kElapsed, false, std::nullopt},
  };
  // A Date style needs a serial of at least 1 unless date1904 is set, which maps 0 to 1904-01-01;
  // the Number style and negative, huge, NaN or infinite serials give no text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(format_serial(c.serial, c.format, c.date1904), c.want);
  }
}

}  // namespace
}  // namespace quarn::sheet
