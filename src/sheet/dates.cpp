// Date serials to ISO 8601 texts, and the date test of number-format codes.
#include "sheet/dates.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace quarn::sheet {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> serial_to_date(double serial) {
  if (std::isnan(serial) || serial < 0 || serial >= kMaxDateSerial) return std::nullopt;
  // Serial 60 is the 29th of February 1900, a day that never was; later serials are one day ahead.
  double whole = std::floor(serial);
  std::int64_t day = static_cast<std::int64_t>(serial > 60 ? whole - 1 : whole);
  if (day < 1) return std::nullopt;

  // Day 1 is 1900-01-01, 25567 days before 1970-01-01; the civil date follows in closed form over
  // 400-year eras of 146097 days, counted from a year that begins in March so that a leap day ends it.
  const std::int64_t z = day - 1 - 25567 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t march_month = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * march_month + 2) / 5 + 1;
  const int month = static_cast<int>(march_month < 10 ? march_month + 2 : march_month - 10);  // from 0
  const std::int64_t year = year_of_era + era * 400 + (month <= 1 ? 1 : 0);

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
