// Workbook date serials (1900 date system) and the test for number-format codes that show dates.
// Shared by the XLSX reader and the legacy Excel reader.
#pragma once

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

}  // namespace quarn::sheet
