// Strict number reading for spreadsheet attributes and cell values.
#include "xlsx/numbers.h"

#include <charconv>

namespace quarn::xlsx {

std::optional<double> parse_double(std::string_view text) {
  // from_chars takes a leading "-" but not "+".
  if (text.size() >= 2 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quarn::xlsx
