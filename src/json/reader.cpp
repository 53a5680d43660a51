// Strict streaming reader for the JSON option records.
//
// The reader mirrors a typed deserializer: each member is read by a routine that knows the member's type,
// so a wrong value is refused where it stands, before anything after it is looked at. Positions follow
// two rules: a failure on a byte that was only looked at ("peeked") counts that byte; a failure found
// after consuming something counts everything consumed. Messages without a place of their own (unknown
// or repeated keys, a short array) take the position where the enclosing record's reading stopped.
#include "json/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "text/utf8.h"

namespace quarn::json {
namespace {

// Syntax messages.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";

// What each member type says it expected in an invalid-type or invalid-value message.
constexpr std::string_view kExpBool = "a boolean";
constexpr std::string_view kExpString = "a string";
constexpr std::string_view kExpU8 = "u8";
constexpr std::string_view kExpF32 = "f32";
constexpr std::string_view kExpSequence = "a sequence";
constexpr std::string_view kExpVariant = "variant identifier";
constexpr std::string_view kExpUnit = "unit";

// A Failure with positioned false has no place yet. fix later gives it the reader's position at
// that moment, so messages such as unknown or duplicate keys point at where the enclosing record
// stopped. index is a byte offset: locate counts the bytes before it.
struct Failure {
  std::string message;
  bool positioned = false;
  std::size_t index = 0;  // the position is computed from the bytes before this offset
};

// Each reading routine returns its value or a Failure. Callers pass a failure up unchanged, so the
// first failure found is the one the caller of read_record sees.
template <typename T>
using Step = tl::expected<T, Failure>;
using Fail = tl::unexpected<Failure>;

// Only the member matching kind is meaningful. u is used for non-negative integers that fit 64
// bits and i for negative integers that fit int64. f is used for anything with a fraction or
// exponent, for integers too long for 64 bits, for negative integers below the int64 range, and
// for -0.
struct Number {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

// Builds the "unexpected" half of invalid-type and invalid-value messages. A Signed -3 becomes
// "integer `-3`", and a Float 1.5 becomes "floating point `1.5`" through format_float.
std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned:
      return fmt::format("integer `{}`", n.u);
    case Number::Kind::Signed:
      return fmt::format("integer `{}`", n.i);
    case Number::Kind::Float:
      return fmt::format("floating point `{}`", format_float(n.f));
  }
  // Reached only if kind holds a value outside the three enumerators.
  return {};
}

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}

std::string invalid_value(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names) {
  // One and two names get their own short forms; three or more go through the loop. For
  // {"a","b","c"} the result is "one of `a`, `b`, `c`". An empty span yields "one of " followed by
  // nothing.
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// Powers of ten 1e0 to 1e308, each the double nearest to its exact value.
const std::array<double, 309>& pow10_table() {
  // Filled once, on first use, by parsing the text "1e<k>" for each k. from_chars rounds
  // correctly, which is what makes every entry the nearest double. The buffer holds "1e" plus at
  // most three exponent digits. The table stops at 308 because 1e309 is past the largest double.
  static const std::array<double, 309> table = [] {
    std::array<double, 309> t{};
    char buf[8];
    for (int k = 0; k < 309; ++k) {
      auto [end, ec] = std::to_chars(buf + 2, buf + sizeof buf, k);
      buf[0] = '1';
      buf[1] = 'e';
      std::from_chars(buf, end, t[static_cast<std::size_t>(k)]);
    }
    return t;
  }();
  return table;
}

// Walks the text one sequence at a time; a length of 0 from utf8_sequence_length marks an invalid
// sequence and ends the walk. An empty string counts as valid.
bool is_valid_utf8(std::string_view s) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = text::utf8_sequence_length(s.substr(i), &bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Returns -1 for any byte that is not a hex digit so the caller can refuse it; 'B' and 'b' both
// give 11.
int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Clamps an exponent sum to the int32 range instead of letting it wrap: 2147483647 + 5 gives
// 2147483647. A pinned exponent is still far outside ±308, so f64_from_parts still reports out of
// range or reaches zero.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

// A double narrowed to float with round-to-nearest; beyond the float range the result is infinite.
float narrow(double d) {
  // 2^128 - 2^103: the first magnitude that rounds up past the largest float.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;
  // NaN stays NaN. Doubles from the largest float up to just below kOverflow round down to the
  // largest float through the cast. At kOverflow and beyond, infinity is set directly, with the
  // sign of d.
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// One cursor, pos_, moves forward over the viewed input, and every routine reads from and advances
// it. scratch_ holds the unescaped copy of the most recent string that contained an escape. The
// input text must outlive the reader and every string_view it hands out.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Step<std::vector<FieldValue>> read_struct(const RecordSpec& spec);
  Step<void> end();

  std::string locate(const Failure& f) const {
    if (!f.positioned) return f.message;
    std::size_t line = 1;
    std::size_t column = 0;
    const std::size_t stop = std::min(f.index, s_.size());
    for (std::size_t i = 0; i < stop; ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return fmt::format("{} at line {} column {}", f.message, line, column);
  }

 private:
  // ---- byte access ----
  int peek() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1; }
  // Returns 0 at the end of input, so digit loops treat the end like any other non-digit byte.
  // peek returns -1 instead, where the end must be told apart.
  int peek_or_null() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : 0; }
  void eat() { ++pos_; }
  // Consumes and returns one byte; at the end it returns -1 and leaves pos_ where it is.
  int next() { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_++]) : -1; }
  // Skips only the four JSON whitespace bytes. It returns the next byte without consuming it, or
  // -1 at the end.
  int skip_whitespace() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++pos_;
    }
    return -1;
  }

  // ---- failures ----
  Fail error(std::string_view msg) const { return Fail(Failure{std::string(msg), true, pos_}); }
  // Counts the peeked byte by placing the failure one past pos_. It is clamped to the input size,
  // so at the end the failure sits at the end of the text. error, by contrast, counts only
  // consumed bytes.
  Fail peek_error(std::string_view msg) const {
    return Fail(Failure{std::string(msg), true, std::min(s_.size(), pos_ + 1)});
  }
  // A message with no place; it is positioned later by fix or fixed, at wherever the reader stands
  // then.
  static Fail custom(std::string msg) { return Fail(Failure{std::move(msg), false, 0}); }
  // Only unpositioned failures are given pos_; one that already has a place keeps it.
  Failure fix(Failure f) const {
    if (!f.positioned) {
      f.positioned = true;
      f.index = pos_;
    }
    return f;
  }
  // Passes a success through untouched and gives an unplaced failure the current position.
  template <typename T>
  Step<T> fixed(Step<T> r) const {
    if (!r) return Fail(fix(std::move(r.error())));
    return r;
  }

  // ---- scalars ----
  Step<void> parse_ident(std::string_view rest);
  Step<Number> parse_integer(bool positive);
  Step<Number> parse_number(bool positive, std::uint64_t significand);
  Step<double> parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before);
  Step<double> parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exp);
  Step<double> parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp);
  Step<double> parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent);
  Step<double> parse_long_integer(bool positive, std::uint64_t significand);
  Step<double> f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent);
  Step<std::string_view> parse_str();
  Step<void> parse_escape();
  Step<std::uint16_t> decode_hex_escape();

  // The failure for a value of the wrong type: the value is read (when it is a scalar) so that the
  // message can describe it.
  Failure peek_invalid_type(std::string_view expected);

  // ---- typed members ----
  Step<bool> read_bool();
  Step<std::string_view> read_str(std::string_view expected);
  Step<Number> read_number(std::string_view expected);
  Step<std::uint8_t> read_u8();
  Step<float> read_f32();
  Step<std::size_t> read_identifier(std::span<const std::string_view> variants);
  Step<void> read_unit();
  Step<std::size_t> read_enum(std::span<const std::string_view> variants);
  Step<std::vector<std::string>> read_string_list();
  Step<void> read_field(const FieldSpec& spec, FieldValue& out);
  Step<void> read_present(const FieldSpec& spec, FieldValue& out);

  // ---- containers ----
  Step<void> parse_object_colon();
  Step<void> end_seq();
  Step<void> end_map();
  // Positions the reader on the next element; false at the closing bracket.
  Step<bool> next_element(bool& first);
  // Reads the next key; nullopt at the closing brace.
  Step<std::optional<std::string_view>> next_key(bool& first);
  Step<std::vector<FieldValue>> visit_seq(const RecordSpec& spec);
  Step<std::vector<FieldValue>> visit_map(const RecordSpec& spec);

  std::string_view s_;
  std::size_t pos_ = 0;
  std::string scratch_;
};

// Called after the first letter has been eaten. Each remaining byte is consumed before it is
// compared, so the failure counts the wrong byte. "nul" at the end gives EOF while parsing a
// value, and "nulx" gives expected ident.
Step<void> Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    const int c = next();
    if (c < 0) return error(kEofValue);
    if (c != static_cast<unsigned char>(expected)) return error(kExpectedIdent);
  }
  return {};
}

// ---- numbers ----
// Integers stay exact while they fit 64 bits; beyond, and with a fraction or exponent, the value is
// built as a double from its decimal significand and a power of ten.

constexpr bool overflows(std::uint64_t acc, std::uint64_t digit, std::uint64_t max) {
  // True when acc * 10 + digit would pass max. For 2^64-1, max/10 is 1844674407370955161 and
  // max%10 is 5. With acc equal to max/10, digit 5 still fits and digit 6 overflows.
  return acc >= max / 10 && (acc > max / 10 || digit > max % 10);
}

// The first digit is consumed with next. A zero followed by another digit, as in "01", is refused
// at the second digit. Digits are gathered exactly while they fit. On overflow the digit that did
// not fit is left unconsumed, and parse_long_integer continues from it as a double. For example,
// 20000000000000000000 becomes 2e18 with exponent 1.
Step<Number> Reader::parse_integer(bool positive) {
  const int c = next();
  if (c < 0) return error(kEofValue);
  if (c == '0') {
    const int p = peek_or_null();
    if (p >= '0' && p <= '9') return peek_error(kInvalidNumber);
    return parse_number(positive, 0);
  }
  if (c < '1' || c > '9') return error(kInvalidNumber);
  std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
  for (;;) {
    const int p = peek_or_null();
    if (p < '0' || p > '9') return parse_number(positive, significand);
    const auto digit = static_cast<std::uint64_t>(p - '0');
    if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
      auto f = parse_long_integer(positive, significand);
      if (!f) return Fail(std::move(f.error()));
      return Number{Number::Kind::Float, 0, 0, *f};
    }
    eat();
    significand = significand * 10 + digit;
  }
}

// Called with the integer part read; a '.', 'e' or 'E' next turns the value into a double.
Step<Number> Reader::parse_number(bool positive, std::uint64_t significand) {
  const int p = peek_or_null();
  if (p == '.' || p == 'e' || p == 'E') {
    auto f = p == '.' ? parse_decimal(positive, significand, 0) : parse_exponent(positive, significand, 0);
    if (!f) return Fail(std::move(f.error()));
    return Number{Number::Kind::Float, 0, 0, *f};
  }
  if (positive) return Number{Number::Kind::Unsigned, significand, 0, 0.0};
  // A negative integer that does not fit (and -0) is held as a double.
  const auto neg = static_cast<std::int64_t>(0 - significand);
  if (neg >= 0) return Number{Number::Kind::Float, 0, 0, -static_cast<double>(significand)};
  return Number{Number::Kind::Signed, 0, neg, 0.0};
}

// Each fraction digit is folded into the significand and lowers the exponent by one. "1.25"
// becomes significand 125 with exponent -2. exponent_before is non-zero when parse_long_integer
// already counted dropped integer digits.
Step<double> Reader::parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before) {
  eat();  // '.'
  std::int64_t after = 0;
  for (;;) {
    const int p = peek_or_null();
    if (p < '0' || p > '9') break;
    const auto digit = static_cast<std::uint64_t>(p - '0');
    if (overflows(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
      // From here on, fraction digits are dropped; they sit after the point, so the exponent stays
      // as counted so far.
      return parse_decimal_overflow(positive, significand, saturate(exponent_before + after));
    }
    eat();
    significand = significand * 10 + digit;
    --after;
  }
  // A '.' with no digit after it is invalid. It reports EOF when the input ends there and "invalid
  // number" on the byte that follows otherwise.
  if (after == 0) {
    if (peek() >= 0) return peek_error(kInvalidNumber);
    return peek_error(kEofValue);
  }
  const std::int32_t exponent = saturate(exponent_before + after);
  const int p = peek_or_null();
  if (p == 'e' || p == 'E') return parse_exponent(positive, significand, exponent);
  return f64_from_parts(positive, significand, exponent);
}

// The sign is optional, but at least one digit is required. That digit is taken with next, so a
// failure counts it. The exponent digits gather into an int32, and the digit that would pass
// INT32_MAX hands over to parse_exponent_overflow. "1.5e3" arrives with significand 15 and
// starting_exp -1, giving exponent 2 and 1500.
Step<double> Reader::parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exp) {
  eat();  // 'e' or 'E'
  bool positive_exp = true;
  const int sign = peek_or_null();
  if (sign == '+') {
    eat();
  } else if (sign == '-') {
    eat();
    positive_exp = false;
  }
  const int first = next();
  if (first < 0) return error(kEofValue);
  if (first < '0' || first > '9') return error(kInvalidNumber);
  std::int32_t exp = first - '0';
  for (;;) {
    const int p = peek_or_null();
    if (p < '0' || p > '9') break;
    eat();
    const int digit = p - '0';
    if (overflows(static_cast<std::uint64_t>(exp), static_cast<std::uint64_t>(digit),
                  static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))) {
      return parse_exponent_overflow(positive, significand == 0, positive_exp);
    }
    exp = exp * 10 + digit;
  }
  const std::int32_t final_exp = positive_exp ? saturate(static_cast<std::int64_t>(starting_exp) + exp)
                                              : saturate(static_cast<std::int64_t>(starting_exp) - exp);
  return f64_from_parts(positive, significand, final_exp);
}

// A non-zero significand with a huge positive exponent cannot be held. Anything else is zero with
// the number's sign kept: a zero significand, or any huge negative exponent. The remaining
// exponent digits are consumed first.
Step<double> Reader::parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp) {
  if (!zero_significand && positive_exp) return error(kNumberOutOfRange);
  while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
  return positive ? 0.0 : -0.0;
}

Step<double> Reader::parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent) {
  // Digits beyond 64 bits of significand change nothing the double can hold.
  while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
  const int p = peek_or_null();
  if (p == 'e' || p == 'E') return parse_exponent(positive, significand, exponent);
  return f64_from_parts(positive, significand, exponent);
}

// Integer digits past the 64-bit significand are consumed. Each one adds one to the exponent,
// capped at INT32_MAX. The number then goes on to a fraction or exponent, or ends here.
Step<double> Reader::parse_long_integer(bool positive, std::uint64_t significand) {
  std::int32_t exponent = 0;
  for (;;) {
    const int p = peek_or_null();
    if (p >= '0' && p <= '9') {
      eat();
      if (exponent < std::numeric_limits<std::int32_t>::max()) ++exponent;
    } else if (p == '.') {
      return parse_decimal(positive, significand, exponent);
    } else if (p == 'e' || p == 'E') {
      return parse_exponent(positive, significand, exponent);
    } else {
      return f64_from_parts(positive, significand, exponent);
    }
  }
}

// The significand is converted to double, which rounds above 2^53, and then scaled by one power
// from the table. A product that becomes infinite is out of range; 2e308 fails this way. The sign
// is applied last.
Step<double> Reader::f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent) {
  const auto& pow10 = pow10_table();
  double f = static_cast<double>(significand);
  for (;;) {
    const std::uint64_t magnitude =
        exponent < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(exponent)) : static_cast<std::uint64_t>(exponent);
    if (magnitude < pow10.size()) {
      if (exponent >= 0) {
        f *= pow10[magnitude];
        if (std::isinf(f)) return error(kNumberOutOfRange);
      } else {
        f /= pow10[magnitude];
      }
      break;
    }
    // A zero significand stays zero whatever the exponent, so 0e999999 is accepted before the
    // out-of-range test below.
    if (f == 0.0) break;
    if (exponent >= 0) return error(kNumberOutOfRange);
    // Exponents below -308 are brought into the table's range in steps. For 1e-400 the first step
    // gives 1e-308 with exponent -92. The final division then underflows to 0.
    f /= 1e308;
    exponent += 308;
  }
  return positive ? f : -f;
}

// ---- strings ----

Step<std::uint16_t> Reader::decode_hex_escape() {
  // Called after the 'u'. With fewer than four bytes left, the reader jumps to the end and reports
  // EOF there. Each byte is consumed before it is checked, so an invalid digit is counted. "00e9"
  // gives 0x00E9.
  if (s_.size() - pos_ < 4) {
    pos_ = s_.size();
    return error(kEofString);
  }
  std::uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(static_cast<unsigned char>(s_[pos_]));
    ++pos_;
    if (v < 0) return error(kInvalidEscape);
    n = static_cast<std::uint16_t>((n << 4) + v);
  }
  return n;
}

// After the backslash; appends the escaped character to scratch_.
Step<void> Reader::parse_escape() {
  const int c = next();
  if (c < 0) return error(kEofString);
  switch (c) {
    case '"': scratch_ += '"'; return {};
    case '\\': scratch_ += '\\'; return {};
    case '/': scratch_ += '/'; return {};
    case 'b': scratch_ += '\b'; return {};
    case 'f': scratch_ += '\f'; return {};
    case 'n': scratch_ += '\n'; return {};
    case 'r': scratch_ += '\r'; return {};
    case 't': scratch_ += '\t'; return {};
    case 'u': break;
    default: return error(kInvalidEscape);
  }
  auto first = decode_hex_escape();
  if (!first) return Fail(std::move(first.error()));
  const std::uint16_t n1 = *first;
  // A trailing surrogate half with no leading half before it.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return error(kLoneSurrogate);
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    text::append_utf8(scratch_, n1);
    return {};
  }
  // A leading surrogate must be followed by the escape of its trailing half.
  const int backslash = next();
  if (backslash < 0) return error(kEofString);
  if (backslash != '\\') return error(kEndOfHexEscape);
  const int u = next();
  if (u < 0) return error(kEofString);
  if (u != 'u') return error(kEndOfHexEscape);
  auto second = decode_hex_escape();
  if (!second) return Fail(std::move(second.error()));
  const std::uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error(kLoneSurrogate);
  text::append_utf8(scratch_, ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return {};
}

// After the opening quote. The result points into the input when the string holds no escape, else into
// scratch_; either way it stays valid until the next string is read.
Step<std::string_view> Reader::parse_str() {
  // The inner loop skips plain bytes until a quote, backslash or control byte. While no escape has
  // been seen, nothing is copied. At each escape, the literal run before it goes into scratch_,
  // the escape's character is appended, and start moves past it. UTF-8 validity is checked once,
  // on the finished text, with the failure placed after the closing quote.
  std::size_t start = pos_;
  bool copied = false;
  scratch_.clear();
  for (;;) {
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    // An unclosed string fails at the end of input.
    if (pos_ == s_.size()) return error(kEofString);
    const char c = s_[pos_];
    if (c == '"') {
      std::string_view text;
      if (copied) {
        scratch_.append(s_.substr(start, pos_ - start));
        text = scratch_;
      } else {
        text = s_.substr(start, pos_ - start);
      }
      ++pos_;
      if (!is_valid_utf8(text)) return error(kInvalidCodePoint);
      return text;
    }
    if (c == '\\') {
      scratch_.append(s_.substr(start, pos_ - start));
      copied = true;
      ++pos_;
      if (auto r = parse_escape(); !r) return Fail(std::move(r.error()));
      start = pos_;
      continue;
    }
    // The control byte is consumed so that the position counts it.
    ++pos_;
    return error(kControlCharacter);
  }
}

// Reads a whole scalar so the message can name it: `true` for a u8 field gives "invalid type:
// boolean `true`, expected u8". For '[' and '{' the container is named but not read. If the scalar
// itself is malformed, that failure, with its own place, is returned instead. At end of input
// peek_or_null yields 0, which lands in the default branch.
Failure Reader::peek_invalid_type(std::string_view expected) {
  std::string unexpected;
  const int c = peek_or_null();
  switch (c) {
    case 'n': {
      eat();
      if (auto r = parse_ident("ull"); !r) return std::move(r.error());
      unexpected = "null";
      break;
    }
    case 't':
    case 'f': {
      eat();
      if (auto r = parse_ident(c == 't' ? "rue" : "alse"); !r) return std::move(r.error());
      unexpected = c == 't' ? "boolean `true`" : "boolean `false`";
      break;
    }
    case '-':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
      if (c == '-') eat();
      auto n = parse_integer(c != '-');
      if (!n) return std::move(n.error());
      unexpected = describe(*n);
      break;
    }
    case '"': {
      eat();
      auto s = parse_str();
      if (!s) return std::move(s.error());
      unexpected = "string " + quote_debug(*s);
      break;
    }
    case '[':
      unexpected = "sequence";
      break;
    case '{':
      unexpected = "map";
      break;
    default:
      return peek_error(kExpectedValue).value();
  }
  // Placed after the scalar that was read, or on the bracket for a container.
  return fix(Failure{invalid_type(unexpected, expected), false, 0});
}

// ---- typed members ----

Step<bool> Reader::read_bool() {
  const int c = skip_whitespace();
  if (c < 0) return peek_error(kEofValue);
  if (c == 't' || c == 'f') {
    eat();
    if (auto r = parse_ident(c == 't' ? "rue" : "alse"); !r) return Fail(std::move(r.error()));
    return c == 't';
  }
  return Fail(peek_invalid_type(kExpBool));
}

// expected is used only in the invalid-type message, so each caller names what it wanted.
Step<std::string_view> Reader::read_str(std::string_view expected) {
  const int c = skip_whitespace();
  if (c < 0) return peek_error(kEofValue);
  if (c != '"') return Fail(peek_invalid_type(expected));
  eat();
  return parse_str();
}

// A leading '-' is consumed and digits must follow, so "-x" fails in parse_integer as an invalid
// number. Any other non-digit is an invalid type.
Step<Number> Reader::read_number(std::string_view expected) {
  const int c = skip_whitespace();
  if (c < 0) return peek_error(kEofValue);
  if (c == '-') {
    eat();
    return parse_integer(false);
  }
  if (c >= '0' && c <= '9') return parse_integer(true);
  return Fail(peek_invalid_type(expected));
}

// Only Unsigned values up to 255 are accepted. 256 or any negative integer gives "invalid value",
// placed after the number. Any Float, including 1.0 and -0, gives "invalid type".
Step<std::uint8_t> Reader::read_u8() {
  auto n = read_number(kExpU8);
  if (!n) return Fail(std::move(n.error()));
  switch (n->kind) {
    case Number::Kind::Unsigned:
      if (n->u <= 255) return static_cast<std::uint8_t>(n->u);
      return fixed<std::uint8_t>(custom(invalid_value(describe(*n), kExpU8)));
    case Number::Kind::Signed:
      return fixed<std::uint8_t>(custom(invalid_value(describe(*n), kExpU8)));
    case Number::Kind::Float:
      break;
  }
  return fixed<std::uint8_t>(custom(invalid_type(describe(*n), kExpU8)));
}

Step<float> Reader::read_f32() {
  auto n = read_number(kExpF32);
  if (!n) return Fail(std::move(n.error()));
  switch (n->kind) {
    case Number::Kind::Unsigned:
      // Integers are converted straight to float, rounding to the nearest float when they have
      // more bits than a float holds.
      return static_cast<float>(n->u);
    case Number::Kind::Signed:
      return static_cast<float>(n->i);
    case Number::Kind::Float:
      break;
  }
  return narrow(n->f);
}

// Exact, case-sensitive comparison in variant order. An unknown name lists every variant in the
// message and is placed after the string.
Step<std::size_t> Reader::read_identifier(std::span<const std::string_view> variants) {
  auto s = read_str(kExpVariant);
  if (!s) return Fail(std::move(s.error()));
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] == *s) return i;
  }
  return fixed<std::size_t>(custom(fmt::format("unknown variant `{}`, expected {}", *s, one_of(variants))));
}

// Accepts only the literal null; anything else is an invalid type naming "unit".
Step<void> Reader::read_unit() {
  const int c = skip_whitespace();
  if (c < 0) return peek_error(kEofValue);
  if (c != 'n') return Fail(peek_invalid_type(kExpUnit));
  eat();
  return parse_ident("ull");
}

// A variant name as a string, or as the one-key object {"name": null}.
Step<std::size_t> Reader::read_enum(std::span<const std::string_view> variants) {
  // In the object form, the key must name a variant and its value must be null, with nothing after
  // it but '}'. {"a": null} is accepted. A second key fails with "expected value", placed by the
  // bytes consumed so far.
  const int c = skip_whitespace();
  if (c < 0) return peek_error(kEofValue);
  if (c == '"') return read_identifier(variants);
  if (c != '{') return Fail(peek_invalid_type(kExpVariant));
  eat();
  auto variant = read_identifier(variants);
  // Returns the failure from read_identifier unchanged.
  if (!variant) return variant;
  if (auto r = parse_object_colon(); !r) return Fail(std::move(r.error()));
  if (auto r = read_unit(); !r) return Fail(std::move(r.error()));
  const int close = skip_whitespace();
  if (close == '}') {
    eat();
    return variant;
  }
  if (close < 0) return error(kEofObject);
  return error(kExpectedValue);
}

// Each element must be a string. Elements are copied into std::string because a view into scratch_
// is overwritten by the next string read.
Step<std::vector<std::string>> Reader::read_string_list() {
  const int c = skip_whitespace();
  if (c < 0) return peek_error(kEofValue);
  if (c != '[') return Fail(peek_invalid_type(kExpSequence));
  eat();
  std::vector<std::string> items;
  // The lambda allows early returns from the element loop while end_seq below still runs.
  Step<void> body = [&]() -> Step<void> {
    bool first = true;
    for (;;) {
      auto more = next_element(first);
      if (!more) return Fail(std::move(more.error()));
      if (!*more) return {};
      auto s = read_str(kExpString);
      if (!s) return Fail(std::move(s.error()));
      items.emplace_back(*s);
    }
  }();
  // The closing bracket is looked for even after a failure; the first failure is the one reported.
  auto closed = end_seq();
  if (!body) return fixed<std::vector<std::string>>(Fail(std::move(body.error())));
  if (!closed) return fixed<std::vector<std::string>>(Fail(std::move(closed.error())));
  return items;
}

// The typed reader is chosen by spec.type, and the result lands in the FieldValue member for that
// type. present is set only when that read succeeds.
Step<void> Reader::read_present(const FieldSpec& spec, FieldValue& out) {
  switch (spec.type) {
    case FieldType::Bool: {
      auto v = read_bool();
      if (!v) return Fail(std::move(v.error()));
      out.boolean = *v;
      break;
    }
    case FieldType::String: {
      auto v = read_str(kExpString);
      if (!v) return Fail(std::move(v.error()));
      out.text.assign(*v);
      break;
    }
    case FieldType::U8: {
      auto v = read_u8();
      if (!v) return Fail(std::move(v.error()));
      out.integer = *v;
      break;
    }
    case FieldType::F32: {
      auto v = read_f32();
      if (!v) return Fail(std::move(v.error()));
      out.number = *v;
      break;
    }
    case FieldType::StringList: {
      auto v = read_string_list();
      if (!v) return Fail(std::move(v.error()));
      out.texts = std::move(*v);
      break;
    }
    case FieldType::Enum: {
      auto v = read_enum(spec.variants);
      if (!v) return Fail(std::move(v.error()));
      out.variant = *v;
      break;
    }
  }
  out.present = true;
  return {};
}

// out starts from defaults. For a field with null_is_absent, a literal null leaves present false.
// Any other field sends null to its typed reader, which refuses it, e.g. "invalid type: null,
// expected a boolean".
Step<void> Reader::read_field(const FieldSpec& spec, FieldValue& out) {
  out = FieldValue{};
  if (spec.null_is_absent && skip_whitespace() == 'n') {
    eat();
    return parse_ident("ull");
  }
  return read_present(spec, out);
}

// ---- containers ----

Step<void> Reader::parse_object_colon() {
  const int c = skip_whitespace();
  if (c == ':') {
    eat();
    return {};
  }
  if (c < 0) return peek_error(kEofObject);
  return peek_error(kExpectedColon);
}

// After visit_seq has read every field, a ',' here means surplus elements. For a two-field record,
// [a, b, c] fails with "trailing characters", while [a, b, ] gives "trailing comma". When the
// elements already failed, this still runs but its result is ignored.
Step<void> Reader::end_seq() {
  const int c = skip_whitespace();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    if (skip_whitespace() == ']') return peek_error(kTrailingComma);
    return peek_error(kTrailingCharacters);
  }
  if (c < 0) return peek_error(kEofList);
  return peek_error(kTrailingCharacters);
}

// visit_map returns only on seeing '}', so on success this just consumes it. The other branches
// matter when reading stopped early on a failure.
Step<void> Reader::end_map() {
  const int c = skip_whitespace();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') return peek_error(kTrailingComma);
  if (c < 0) return peek_error(kEofObject);
  return peek_error(kTrailingCharacters);
}

// The first element needs no comma; each later one must follow a ','. [1 2] fails at the 2 with
// "expected `,` or `]`", and [1,] fails as a trailing comma. The closing ']' is left for end_seq
// to consume.
Step<bool> Reader::next_element(bool& first) {
  int c = skip_whitespace();
  if (c == ']') return false;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c >= 0) {
    if (!first) return peek_error(kExpectedListCommaOrEnd);
    first = false;
  } else {
    return peek_error(kEofList);
  }
  if (c == ']') return peek_error(kTrailingComma);
  if (c < 0) return peek_error(kEofValue);
  return true;
}

// Same comma rules as next_element, and a key must be a string. The returned view may point into
// scratch_, so it is only good until the next string is read.
Step<std::optional<std::string_view>> Reader::next_key(bool& first) {
  int c = skip_whitespace();
  if (c == '}') return std::optional<std::string_view>{};
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c >= 0) {
    if (!first) return peek_error(kExpectedObjectCommaOrEnd);
    first = false;
  } else {
    return peek_error(kEofObject);
  }
  if (c == '"') {
    eat();
    auto s = parse_str();
    if (!s) return Fail(std::move(s.error()));
    return std::optional<std::string_view>{*s};
  }
  if (c == '}') return peek_error(kTrailingComma);
  if (c < 0) return peek_error(kEofValue);
  return peek_error(kKeyMustBeString);
}

// Elements map to fields by position, in declaration order. When the array ends early, the
// remaining fields stay absent unless array_needs_all is set. In that case one element for three
// fields gives "invalid length 1, expected struct X with 3 elements", placed by read_struct after
// the closing bracket.
Step<std::vector<FieldValue>> Reader::visit_seq(const RecordSpec& spec) {
  std::vector<FieldValue> values(spec.fields.size());
  bool first = true;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    auto more = next_element(first);
    if (!more) return Fail(std::move(more.error()));
    if (!*more) {
      if (!spec.array_needs_all) break;
      return custom(fmt::format("invalid length {}, expected struct {} with {} elements", i, spec.struct_name,
                                spec.fields.size()));
    }
    if (auto r = read_field(spec.fields[i], values[i]); !r) return Fail(std::move(r.error()));
  }
  return values;
}

// Keys are matched by exact name. The name lookup, and the unknown and duplicate checks, happen
// before the value is read, because reading the value can overwrite the key's view in scratch_.
// Fields never named stay absent.
Step<std::vector<FieldValue>> Reader::visit_map(const RecordSpec& spec) {
  std::vector<FieldValue> values(spec.fields.size());
  std::vector<bool> seen(spec.fields.size(), false);
  bool first = true;
  for (;;) {
    auto key = next_key(first);
    if (!key) return Fail(std::move(key.error()));
    if (!*key) return values;
    std::size_t index = spec.fields.size();
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
      if (spec.fields[i].name == **key) {
        index = i;
        break;
      }
    }
    if (index == spec.fields.size()) {
      std::vector<std::string_view> names;
      names.reserve(spec.fields.size());
      for (const auto& f : spec.fields) names.push_back(f.name);
      return custom(fmt::format("unknown field `{}`, expected {}", **key, one_of(names)));
    }
    if (seen[index]) return custom(fmt::format("duplicate field `{}`", spec.fields[index].name));
    seen[index] = true;
    if (auto r = parse_object_colon(); !r) return Fail(std::move(r.error()));
    if (auto r = read_field(spec.fields[index], values[index]); !r) return Fail(std::move(r.error()));
  }
}

// A record may be written as an array of values in field order or as an object keyed by field
// name. Anything else is an invalid type naming "struct" and the record's name.
Step<std::vector<FieldValue>> Reader::read_struct(const RecordSpec& spec) {
  const int c = skip_whitespace();
  if (c < 0) return peek_error(kEofValue);
  if (c != '[' && c != '{') return Fail(peek_invalid_type(fmt::format("struct {}", spec.struct_name)));
  eat();
  auto values = c == '[' ? visit_seq(spec) : visit_map(spec);
  // The closing bracket is looked for even after a failure; a failure without a place of its own is
  // placed where this left the reader.
  auto closed = c == '[' ? end_seq() : end_map();
  if (!values) return fixed(std::move(values));
  if (!closed) return fixed<std::vector<FieldValue>>(Fail(std::move(closed.error())));
  return values;
}

// Only whitespace may follow the record; any other byte is "trailing characters", counted on that
// byte.
Step<void> Reader::end() {
  if (skip_whitespace() >= 0) return peek_error(kTrailingCharacters);
  return {};
}

// ---- debugging literal ----

void append_unicode_escape(std::string& out, std::uint32_t cp) { fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", cp); }

bool is_printable(std::uint32_t cp) {
  if (cp == ' ') return true;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Reads one record and requires the rest of the text to be whitespace. Failures come back as text
// with line and column. The values own their strings, so they outlive text.
tl::expected<std::vector<FieldValue>, std::string> read_record(std::string_view text, const RecordSpec& spec) {
  Reader reader(text);
  auto values = reader.read_struct(spec);
  if (!values) return tl::unexpected(reader.locate(values.error()));
  if (auto r = reader.end(); !r) return tl::unexpected(reader.locate(r.error()));
  return std::move(*values);
}

std::string quote_debug(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Decode one scalar value; a malformed byte stands for U+FFFD.
    std::uint32_t cp = c;
    std::size_t len = 1;
    bool malformed = false;
    if (c >= 0x80) {
      // The lead byte sets the length: 0xC0 and up gives 2, 0xE0 gives 3, 0xF0 gives 4. A lone
      // continuation byte (0x80 to 0xBF) gives 0 and is malformed. A malformed byte consumes only
      // itself and stands for U+FFFD.
      const std::size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (want != 0 && i + want <= text.size() && is_valid_utf8(text.substr(i, want))) {
        cp = want == 2 ? (c & 0x1Fu) : want == 3 ? (c & 0x0Fu) : (c & 0x07u);
        // The lead byte's payload bits are followed by six bits from each continuation byte. C3 A9
        // gives (0x03 << 6) | 0x29 = 0xE9.
        for (std::size_t k = 1; k < want; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        len = want;
      } else {
        cp = 0xFFFD;
        malformed = true;
      }
    }
    const std::string_view raw = text.substr(i, len);
    i += len;
    switch (cp) {
      case 0: out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    // Combining marks such as U+0301 are escaped so they cannot merge with the quote before them.
    // U+FFFD for a malformed byte is printable, so it is written as its UTF-8 bytes. Valid
    // printable characters are copied as they appeared.
    if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND) || !is_printable(cp)) {
      append_unicode_escape(out, cp);
    } else if (malformed) {
      text::append_utf8(out, cp);
    } else {
      out += raw;
    }
  }
  out += '"';
  return out;
}

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest round-trip digits in scientific form ("d.ddde+XX"), then written out in plain decimal.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  std::size_t i = 0;
  if (sci[i] == '-') {
    out += '-';
    ++i;
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t k = i; k < e; ++k) {
    if (sci[k] != '.') digits += sci[k];
  }
  int exp = 0;
  // from_chars does not accept a leading '+', so that sign is skipped before the exponent is
  // parsed; a '-' is kept and parsed.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") {
    out += '0';
    return out;
  }
  if (exp >= 0) {
    const auto whole = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  } else {
    out += "0.";
    // For exponent -7, six zeros go between "0." and the digits.
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  }
  return out;
}

}  // namespace quarn::json
