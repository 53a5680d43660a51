// Numbers written as decimal text.
#include "text/decimal.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace quarn::text {

namespace {

template <typename Float>
std::string shortest(Float value) {
  // NaN and the infinities return here, so every text that reaches the split below is finite and
  // carries an 'e' exponent.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char sci[64];
  // Scientific to_chars without a precision gives the shortest digits that read back to the same
  // value, e.g. 1234.5 gives "1.2345e+03".
  const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const std::string_view text(sci, static_cast<std::size_t>(r.ptr - sci));
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is skipped. "e+03" yields 3 and "e-07" yields
  // -7.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  std::string out;
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // digits d0 d1 d2 ... stand for d0.d1d2... x 10^exponent.
  const int point = exponent + 1;  // digits before the decimal point
  // The value is below 1. For 1e-7, the exponent is -7 and point is -6, so "0." plus six zeros
  // plus "1" gives "0.0000001".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace

std::string shortest_decimal(float value) { return shortest(value); }
std::string shortest_decimal(double value) { return shortest(value); }

}  // namespace quarn::text
