// Date serials to ISO 8601 texts, times and durations, and the tests of number-format codes.
#include "sheet/dates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

namespace quarn::sheet {
namespace {

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_lower(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii_lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Whether a bracketed token ("h", "hh", "mm", "ss") counts elapsed time.
bool is_elapsed_token(std::string_view token) {
  if (token.empty()) return false;
  const char unit = ascii_lower(token[0]);
  if (unit != 'h' && unit != 'm' && unit != 's') return false;
  for (char c : token) {
    if (ascii_lower(c) != unit) return false;
  }
  return true;
}

// The serial in units of 10^-digits seconds, rounded; nothing when it does not fit a whole number of
// such units exactly (beyond 2^53).
std::optional<std::uint64_t> scaled_seconds(double serial, std::uint8_t digits) {
  double scale = 86400.0;
  for (std::uint8_t i = 0; i < digits; ++i) scale *= 10.0;
  const double units = std::round(serial * scale);
  if (!(units >= 0) || units > 9007199254740992.0) return std::nullopt;
  return static_cast<std::uint64_t>(units);
}

// "HH:MM:SS" (hours as wide as they need) and the fraction of the second.
std::string clock_text(std::uint64_t units, std::uint8_t digits) {
  std::uint64_t per_second = 1;
  for (std::uint8_t i = 0; i < digits; ++i) per_second *= 10;
  const std::uint64_t seconds = units / per_second;
  std::string out = fmt::format("{:02}:{:02}:{:02}", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
  if (digits > 0) out += fmt::format(".{:0{}}", units % per_second, digits);
  return out;
}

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

SerialFormat builtin_serial_format(std::uint32_t id) {
  if ((id >= 14 && id <= 17) || id == 22) return {SerialStyle::Date};
  if ((id >= 18 && id <= 21) || id == 45) return {SerialStyle::TimeOfDay};
  if (id == 46) return {SerialStyle::Elapsed};
  if (id == 47) return {SerialStyle::TimeOfDay, 1};  // mm:ss.0
  return {};
}

SerialFormat serial_format_of_code(std::string_view code) {
  // The date and time letters outside quotes and brackets, in order; an "m" run is minutes when it is
  // one or two letters that follow hours or come before seconds, and months otherwise.
  struct Token {
    char unit;  // d, y, m, h or s
    std::size_t length;
  };
  std::vector<Token> tokens;
  bool elapsed = false;
  std::uint8_t digits = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '\\' || c == '_' || c == '*') {
      ++i;  // an escaped character, a space as wide as one, or a fill character
      continue;
    }
    if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      if (is_elapsed_token(code.substr(i + 1, close - i - 1))) {
        elapsed = true;
        tokens.push_back({ascii_lower(code[i + 1]), close - i - 1});
      }
      i = close;
      continue;
    }
    if (starts_with_lower(code, i, "am/pm")) {
      i += 4;
      continue;
    }
    if (starts_with_lower(code, i, "a/p")) {
      i += 2;
      continue;
    }
    const char unit = ascii_lower(c);
    if (unit != 'd' && unit != 'y' && unit != 'm' && unit != 'h' && unit != 's') continue;
    std::size_t after = i;
    while (after < code.size() && ascii_lower(code[after]) == unit) ++after;
    tokens.push_back({unit, after - i});
    if (unit == 's' && after < code.size() && code[after] == '.') {
      std::uint8_t shown = 0;
      while (after + 1 + shown < code.size() && code[after + 1 + shown] == '0' && shown < 3) ++shown;
      digits = std::max(digits, shown);
    }
    i = after - 1;
  }
  bool date = false;
  bool time = false;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.unit == 'm') {
      const bool after_hours = k > 0 && tokens[k - 1].unit == 'h';
      const bool before_seconds = k + 1 < tokens.size() && tokens[k + 1].unit == 's';
      (t.length <= 2 && (after_hours || before_seconds) ? time : date) = true;
    } else {
      (t.unit == 'd' || t.unit == 'y' ? date : time) = true;
    }
  }
  if (date) return {SerialStyle::Date};
  if (elapsed) return {SerialStyle::Elapsed, digits};
  if (time) return {SerialStyle::TimeOfDay, digits};
  // Codes the date test accepts on letters this walk leaves aside keep showing dates.
  if (is_date_format_code(code)) return {SerialStyle::Date};
  return {};
}

std::optional<std::string> format_serial(double serial, SerialFormat format, bool date1904) {
  switch (format.style) {
    case SerialStyle::Number: return std::nullopt;
    case SerialStyle::Date: return serial_to_date(date1904 ? serial + kDate1904Offset : serial);
    case SerialStyle::TimeOfDay: {
      if (std::isnan(serial) || serial < 0 || serial >= kMaxDateSerial) return std::nullopt;
      const auto units = scaled_seconds(serial - std::floor(serial), format.second_digits);
      if (!units) return std::nullopt;
      const std::uint64_t day = *scaled_seconds(1.0, format.second_digits);
      return clock_text(*units % day, format.second_digits);  // a time that rounds up to 24:00 is midnight
    }
    case SerialStyle::Elapsed: {
      if (std::isnan(serial) || serial < 0) return std::nullopt;
      const auto units = scaled_seconds(serial, format.second_digits);
      if (!units) return std::nullopt;
      return clock_text(*units, format.second_digits);
    }
  }
  return std::nullopt;
}

}  // namespace quarn::sheet
