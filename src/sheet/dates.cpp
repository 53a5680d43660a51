// Date serials to ISO 8601 texts, and the date test of number-format codes.
#include "sheet/dates.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace quarn::sheet {
namespace {

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> serial_to_date(double serial) {
  if (std::isnan(serial) || serial < 0 || serial >= kMaxDateSerial) return std::nullopt;
  // Serial 60 is the 29th of February 1900, a day that never was; later serials are one day ahead.
  double whole = std::floor(serial);
  std::int64_t day = static_cast<std::int64_t>(serial > 60 ? whole - 1 : whole);
  if (day < 1) return std::nullopt;

  std::int64_t year = 1900;
  constexpr std::int64_t kDaysPer400Years = 146097;  // every Gregorian 400-year cycle
  while (day > kDaysPer400Years) {
    day -= kDaysPer400Years;
    year += 400;
  }
  for (;;) {
    std::int64_t length = is_leap(year) ? 366 : 365;
    if (day <= length) break;
    day -= length;
    ++year;
  }
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  for (; month < 11; ++month) {
    std::int64_t length = kMonthDays[month] + (month == 1 && is_leap(year) ? 1 : 0);
    if (day <= length) break;
    day -= length;
  }

  double fraction = serial - std::trunc(serial);
  if (fraction > 0.0001) {
    double rounded = std::round(fraction * 86400.0);
    std::uint32_t seconds = rounded <= 0 ? 0 : rounded >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rounded);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month + 1, day, seconds / 3600,
                       (seconds % 3600) / 60, seconds % 60);
  }
  return fmt::format("{:04}-{:02}-{:02}", year, month + 1, day);
}

bool is_date_format_code(std::string_view code) {
  if (code.empty()) return false;
  bool quoted = false;
  bool bracketed = false;
  char previous = '\0';
  std::optional<bool> holds_day_or_year;  // computed on the first "m" that needs it
  for (char raw : code) {
    char c = ascii_lower(raw);
    if (raw == '"') {
      quoted = !quoted;
    } else if (raw == '[' && !quoted) {
      bracketed = true;
    } else if (raw == ']' && !quoted) {
      bracketed = false;
    } else if (!quoted && !bracketed) {
      if (c == 'd' || c == 'y') return true;
      if (c == 'm') {
        if (previous == 'd' || previous == 'y') return true;
        if (!holds_day_or_year) {
          holds_day_or_year = false;
          for (char any : code) {
            char l = ascii_lower(any);
            if (l == 'd' || l == 'y') holds_day_or_year = true;
          }
        }
        if (*holds_day_or_year) return true;
      }
    }
    previous = c;
  }
  return false;
}

}  // namespace quarn::sheet
