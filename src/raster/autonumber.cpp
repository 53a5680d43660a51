// Autonumber labels: the number forms of the numbering schemes.
#include "raster/autonumber.h"

#include <algorithm>

#include "text/utf8.h"

namespace quarn::raster {

namespace {

std::string decimal(std::uint32_t n) { return std::to_string(n); }

// Letters repeat instead of carrying: k = n - 1 picks letter k % 26 and count k / 26 + 1, so 27
// gives "aa" and 28 gives "bb". Zero has no letter and gives an empty label.
std::string letters(std::uint32_t n, bool upper) {
  if (n == 0) return {};
  const std::uint32_t k = n - 1;
  const std::size_t repeat = std::min<std::size_t>(k / 26 + 1, kMaxLabelChars);
  return std::string(repeat, static_cast<char>((upper ? 'A' : 'a') + k % 26));
}

// Greedy subtraction down the table, so 1994 takes m, cm, xc, iv and zero gives an empty label.
// Appending stops once the text reaches kMaxLabelChars, and substr trims a final pair that
// overshoots the cap by one.
std::string roman(std::uint32_t n, bool upper) {
  static constexpr std::pair<std::uint32_t, const char*> kTable[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [value, text] : kTable) {
    while (n >= value && out.size() < kMaxLabelChars) {
      out += text;
      n -= value;
    }
  }
  // Shifting by 'A' - 'a' is enough because the table holds only lower-case letters.
  if (upper) {
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  }
  return out.substr(0, std::min(out.size(), kMaxLabelChars));
}

constexpr char32_t kIdeoDigits[10] = {0x3007, 0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D};

std::string ideographic(std::uint32_t n) {
  std::string out;
  // Up to 99, the tens digit is written only from 20 on, before code point 0x5341, and the units
  // digit only when it is nonzero. 100 and above fall back to ASCII decimal.
  if (n <= 9) {
    text::append_utf8(out, kIdeoDigits[n]);
  } else if (n <= 99) {
    if (n >= 20) text::append_utf8(out, kIdeoDigits[n / 10]);
    text::append_utf8(out, 0x5341);
    if (n % 10 != 0) text::append_utf8(out, kIdeoDigits[n % 10]);
  } else {
    out = decimal(n);
  }
  return out;
}

std::string full_width(std::uint32_t n) {
  std::string out;
  // Each ASCII digit shifts to code point 0xFF10 plus its value, so 305 gives 0xFF13 0xFF10
  // 0xFF15.
  for (const char c : decimal(n)) text::append_utf8(out, 0xFF10 + static_cast<char32_t>(c - '0'));
  return out;
}

std::string circled_white(std::uint32_t n) {
  // 1 to 20 take consecutive code points from 0x2460; other numbers fall back to decimal.
  if (n >= 1 && n <= 20) {
    std::string out;
    text::append_utf8(out, 0x2460 + n - 1);
    return out;
  }
  return decimal(n);
}

std::string circled_black(std::uint32_t n) {
  std::string out;
  // Two consecutive runs: 1 to 10 from 0x2776, and 11 to 20 from 0x24EB.
  if (n >= 1 && n <= 10) {
    text::append_utf8(out, 0x2776 + n - 1);
  } else if (n >= 11 && n <= 20) {
    text::append_utf8(out, 0x24EB + n - 11);
  } else {
    out = decimal(n);
  }
  return out;
}

}  // namespace

std::string autonumber(std::string_view s, std::uint32_t n) {
  // Whole names with a form of their own match first; the rest split into a number prefix and a
  // punctuation suffix.
  if (s == "ea1ChsPlain" || s == "ea1ChtPlain" || s == "ea1JpnKorPlain") return ideographic(n);
  if (s == "ea1ChsPeriod" || s == "ea1ChtPeriod") return ideographic(n) + "\xE3\x80\x81";
  if (s == "ea1JpnKorPeriod") return ideographic(n) + "\xEF\xBC\x8E";
  if (s == "arabicDbPlain") return full_width(n);
  if (s == "arabicDbPeriod") return full_width(n) + "\xEF\xBC\x8E";
  if (s == "circleNumDbPlain" || s == "circleNumWdWhitePlain") return circled_white(n);
  if (s == "circleNumWdBlackPlain") return circled_black(n);

  std::string number;
  std::string_view punctuation;
  // The prefix is seven characters for letters and roman and six for arabic; the remainder picks
  // the punctuation, so "alphaUcParenR" with 3 gives "C)".
  if (s.starts_with("alphaLc")) {
    number = letters(n, false);
    punctuation = s.substr(7);
  } else if (s.starts_with("alphaUc")) {
    number = letters(n, true);
    punctuation = s.substr(7);
  } else if (s.starts_with("romanLc")) {
    number = roman(n, false);
    punctuation = s.substr(7);
  } else if (s.starts_with("romanUc")) {
    number = roman(n, true);
    punctuation = s.substr(7);
  } else if (s.starts_with("arabic")) {
    number = decimal(n);
    punctuation = s.substr(6);
  } else {
    number = decimal(n);
    punctuation = "Period";
  }
  if (punctuation.ends_with("ParenBoth")) return "(" + number + ")";
  if (punctuation.ends_with("ParenR")) return number + ")";
  if (punctuation.ends_with("Period")) return number + ".";
  if (punctuation.ends_with("Plain")) return number;
  if (punctuation.ends_with("Minus")) return number + "-";
  // Unrecognised suffixes, and the empty suffix of bare "arabic", end in a period.
  return number + ".";
}

}  // namespace quarn::raster
