// Workbook date serials (1900 date system), times of day and durations, and the tests for
// number-format codes that show them. Shared by the XLSX reader and the legacy Excel reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::sheet {

// The last serial with a date: 9999-12-31, the last day a workbook can show. Later serials (and
// infinities) give no date rather than walking years without end.
inline constexpr double kMaxDateSerial = 2958466.0;  // exclusive

// Days from the 1900 system's day 0 to 1904-01-01, day 0 of the 1904 date system: a serial of a
// workbook in that system is read as a 1900 serial after adding this.
inline constexpr double kDate1904Offset = 1462.0;

// A serial day count as "YYYY-MM-DD", or "YYYY-MM-DDTHH:MM:SS" when its fraction is more than 0.0001
// of a day. Serial 1 is 1900-01-01; 60 stands for the fictitious 1900-02-29 and reads as 1900-03-01,
// like 61. Nothing for a negative serial, one below 1, NaN, or one at or past kMaxDateSerial.
// Seconds are rounded, so a fraction just below 1 gives 24:00:00 of the same day.
std::optional<std::string> serial_to_date(double serial);

// Whether a custom number-format code shows a date: a "d" or "y" outside quotes and brackets, or an
// "m" there that follows "d"/"y" or stands in a code holding a "d" or "y" anywhere. Codes with only
// times (h, m as minutes, s, AM/PM) are not date codes.
bool is_date_format_code(std::string_view code);

// What a number format makes of a serial.
enum class SerialStyle : std::uint8_t {
  Number,     // the value as written
  Date,       // a calendar date, with its time of day when it has one
  TimeOfDay,  // a clock time with no date part (h:mm, h:mm:ss AM/PM, mm:ss)
  Elapsed,    // a duration counted past 24 hours ([h]:mm:ss, [mm]:ss, [ss])
};

struct SerialFormat {
  SerialStyle style = SerialStyle::Number;
  std::uint8_t second_digits = 0;  // decimals of the seconds the format shows (ss.00), at most 3
};

// The built-in number formats: 14-17 and 22 dates, 18-21, 45 and 47 times of day, 46 a duration.
SerialFormat builtin_serial_format(std::uint32_t id);

// A custom number-format code: a date code (is_date_format_code) shows dates; otherwise a code with
// an elapsed-time bracket ([h], [mm], [s]) shows a duration, and one with hours, minutes or seconds
// outside quotes a time of day. Every other code shows the number.
SerialFormat serial_format_of_code(std::string_view code);

// The text a cell shows for `serial` under `format`: a date as serial_to_date gives it (after adding
// kDate1904Offset for a 1904 workbook), a time of day as "HH:MM:SS", a duration as "H:MM:SS" with its
// whole hours ("36:30:00"); seconds rounded to the digits the format shows, which follow as ".ff".
// Nothing for a plain number, and for a serial the style cannot show (negative, NaN, past the last
// date): the cell keeps its value as written.
std::optional<std::string> format_serial(double serial, SerialFormat format, bool date1904);

}  // namespace quarn::sheet
