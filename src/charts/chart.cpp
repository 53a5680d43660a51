// Chart part reader and the chart-to-table conversion.
#include "charts/chart.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "decode/text.h"
#include "decode/xml_reader.h"
#include "text/chars.h"

namespace quarn::charts {
namespace {

// The largest 64-bit index; parse_index rejects anything beyond it, and saturating_next stops
// there.
constexpr std::uint64_t kNoIndexLimit = std::numeric_limits<std::uint64_t>::max();

// Returns one past `i`, but keeps the maximum as it is instead of wrapping to 0, so a point at the
// largest index still leaves value_count non-zero.
std::uint64_t saturating_next(std::uint64_t i) { return i == kNoIndexLimit ? i : i + 1; }

// Length of the Unicode white-space character at the start of `s`, or 0.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  // ASCII space and the controls tab through carriage return take one byte; the cases below match
  // the longer UTF-8 encodings.
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (s.size() >= 2 && b == 0xC2) {
    auto c = static_cast<unsigned char>(s[1]);
    if (c == 0x85 || c == 0xA0) return 2;
  }
  if (s.size() >= 3) {
    auto c = static_cast<unsigned char>(s[1]);
    auto d = static_cast<unsigned char>(s[2]);
    if (b == 0xE1 && c == 0x9A && d == 0x80) return 3;                   // U+1680
    if (b == 0xE2 && c == 0x80 && (d <= 0x8A || d == 0xA8 || d == 0xA9 || d == 0xAF)) return 3;
    if (b == 0xE2 && c == 0x81 && d == 0x9F) return 3;                   // U+205F
    if (b == 0xE3 && c == 0x80 && d == 0x80) return 3;                   // U+3000
  }
  return 0;
}

// Length of the Unicode white-space character that ends `s`, or 0.
std::size_t trailing_space(std::string_view s) {
  // Tries tails of 1, 2 and 3 bytes. The first tail that does not begin with a continuation byte
  // is where the last character starts. It counts only if leading_space takes exactly that tail:
  // for "a\xC2\xA0", the 1-byte tail is skipped and the 2-byte tail gives 2.
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    std::string_view tail = s.substr(s.size() - n);
    // Only a character that starts exactly at the tail's first byte counts.
    if ((static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80) continue;
    // The last character was found; when it is not white space, the answer is 0 without trying
    // longer tails.
    return leading_space(tail) == n ? n : 0;
  }
  return 0;
}

// Strips whole characters from both ends until none is white space, and returns a view into `s`.
std::string_view trim_unicode(std::string_view s) {
  while (std::size_t n = leading_space(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

// "+"? digits, as an unsigned 64-bit number; anything else gives nothing.
std::optional<std::uint64_t> parse_index(std::string_view s) {
  // One leading "+" is allowed. A lone "+" leaves an empty string, which is rejected next.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    // v * 10 + d fits only while v <= (max - d) / 10; checking before multiplying keeps the
    // arithmetic from wrapping.
    if (v > (kNoIndexLimit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// The most series a table's header row holds beside its "Category" cell.
constexpr std::size_t kMaxSeries = kMaxTableCells - 1;

// Builds ChartData from XML start and end events through flags that track the enclosing elements.
// `capture` collects the text of one v or t element. end() moves that text into the open point,
// title or series name. end_point then turns a point into a category label, a value or name text.
struct ChartReader {
  ChartData data;
  bool in_title = false, in_series = false, in_series_text = false, in_categories = false;
  bool in_values = false, in_point = false, capturing = false, categories_taken = false;
  std::string capture, point, title, series_name;
  std::optional<std::uint64_t> point_index;
  ChartSeries series_values;
  std::vector<std::string> series_categories;
  std::string scratch;
  // Values held by the kept series. Each series keeps the values of the rows a table of it and the
  // series before it shows; later series shrink those rows, and once the kept values are twice what
  // any table shows, every series is cut to the rows of the series kept so far.
  std::size_t kept_values = 0;

  // The rows the series being read may still be shown in: its own and those of the series before it.
  std::size_t open_rows() const { return table_rows(data.series.size() + 1); }

  // Only the local name is compared, so prefixes and nesting depth play no part. tx counts only
  // inside a series or title, and cat or val only inside a series.
  void start(const decode::XmlEvent& ev) {
    std::string_view n = ev.local_name();
    if (n == "v" || n == "t") {
      capturing = true;
      capture.clear();
    } else if (n == "tx") {
      if (in_series || in_title) in_series_text = true;
    } else if (n == "pt") {
      point.clear();
      point_index.reset();
      // With no idx, or one parse_index rejects, the point goes to the next position after the
      // largest placed so far.
      if (auto idx = ev.attr_local("idx")) point_index = parse_index(*idx);
      in_point = true;
    } else if (n == "ser") {
      series_name.clear();
      series_values = ChartSeries{};
      in_series = true;
    } else if (n == "cat") {
      if (in_series) in_categories = true;
    } else if (n == "val") {
      if (in_series) in_values = true;
    } else if (n == "title") {
      title.clear();
      in_title = true;
    }
  }

  // value_count grows for every point, even those dropped. For example, the first series gets
  // open_rows() = table_rows(1) = 131071, so idx 200000 raises value_count to 200001 but stores
  // nothing.
  void place_value(std::optional<double> value) {
    ChartSeries& s = series_values;
    std::uint64_t at = point_index ? *point_index : s.value_count;
    s.value_count = std::max(s.value_count, saturating_next(at));
    if (at >= open_rows()) return;  // shown in no row
    // A repeated index overwrites the earlier value, and an error literal at that index removes
    // it.
    if (value)
      s.values.insert_or_assign(at, *value);
    else
      s.values.erase(at);
  }

  Result<void> end_point() {
    // A point whose trimmed text is empty changes nothing, not even value_count.
    std::string_view text = trim_unicode(point);
    if (!text.empty()) {
      // A title wins over series-name text, which wins over categories, which win over values.
      if (in_title) {
        title += text;
      } else if (in_series && in_series_text) {
        series_name += text;
      } else if (in_categories) {
        // Only the first series with categories gives them, and only as many as rows can show.
        if (!categories_taken && series_categories.size() < std::max<std::size_t>(1, table_rows(data.series.size())))
          series_categories.emplace_back(text);
      } else if (in_values) {
        if (text.front() == '#') {
          // A spreadsheet error literal such as "#N/A": the point has no value.
          place_value(std::nullopt);
        } else {
          auto v = parse_chart_number(text);
          // Returning the error stops parse_chart_xml at once; the partial data is discarded.
          if (!v) return make_error(Error::invalid_data("invalid chart numeric value: " + std::string(text)));
          place_value(*v);
        }
      }
    }
    // The point state is reset whether or not its text was used, so the next pt starts clean.
    point.clear();
    point_index.reset();
    in_point = false;
    return {};
  }

  // A named series is kept even with no values. An unnamed one is kept only if it had points, and
  // is named by its position among the kept series. Every series past kMaxSeries is dropped.
  void end_series() {
    if (data.series.size() < kMaxSeries) {
      if (!series_name.empty()) {
        series_values.name = std::move(series_name);
        keep_series();
      } else if (series_values.value_count > 0) {
        series_values.name = "Series " + std::to_string(data.series.size() + 1);
        keep_series();
      }
    }
    series_name.clear();
    series_values = ChartSeries{};
    // Categories come from the first series that collected any; later series' labels are
    // discarded.
    if (!categories_taken && !series_categories.empty()) {
      data.categories = std::move(series_categories);
      categories_taken = true;
    }
    series_categories.clear();
    // Each kept series lowers the row limit: with 1 series it is 131071 categories, with 3 series
    // 65535. At least one label always remains.
    const std::size_t rows = std::max<std::size_t>(1, table_rows(data.series.size()));
    if (data.categories.size() > rows) data.categories.resize(rows);
    in_series = false;
  }

  // Trimming waits until the kept values pass 2 * kMaxTableCells (524288), so each full pass over
  // the series is paid for by many additions.
  void keep_series() {
    kept_values += series_values.values.size();
    data.series.push_back(std::move(series_values));
    if (kept_values <= 2 * kMaxTableCells) return;
    const std::size_t rows = table_rows(data.series.size());
    kept_values = 0;
    for (ChartSeries& s : data.series) {
      // Erases every index at or past `rows`, which no table of this many series shows.
      s.values.erase(s.values.lower_bound(rows), s.values.end());
      kept_values += s.values.size();
    }
  }

  // Text outside a v or t element is never captured, because `capturing` is cleared at every v or
  // t end.
  Result<void> end(const decode::XmlEvent& ev) {
    std::string_view n = ev.local_name();
    if (n == "v" || n == "t") {
      if (capturing) {
        if (in_point)
          point += capture;
        else if (in_title)
          title += capture;
        else if (in_series && in_series_text)
          series_name += capture;
      }
      capturing = false;
    } else if (n == "tx") {
      in_series_text = false;
    } else if (n == "pt") {
      return end_point();
    } else if (n == "ser") {
      end_series();
    } else if (n == "cat") {
      in_categories = false;
    } else if (n == "val") {
      in_values = false;
    } else if (n == "title") {
      // A later non-empty title replaces an earlier one; an empty one leaves the earlier title.
      std::string_view t = trim_unicode(title);
      if (!t.empty()) data.title = std::string(t);
      in_title = false;
    }
    return {};
  }
};

}  // namespace

// A row holds series + 1 cells. kMaxTableCells / (series + 1) rows fit, and one of them is the
// header: 0 series give 262143 and 1 series gives 131071.
std::size_t table_rows(std::size_t series) {
  const std::size_t rows = kMaxTableCells / (series + 1);
  return rows > 0 ? rows - 1 : 0;
}

// Indices never placed, or trimmed away while reading, give nothing.
std::optional<double> ChartSeries::value_at(std::uint64_t index) const {
  auto it = values.find(index);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<double> parse_chart_number(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (text::equals_ascii_lowercase(s, "inf") || text::equals_ascii_lowercase(s, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // A sign before "nan" is accepted but not applied.
  if (text::equals_ascii_lowercase(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] [(e|E) [sign] digits], with integer or fraction digits present.
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  // Rejects "", "." and a sign alone, but accepts ".5" and "5.".
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    // An "e" with no digits after it, as in "1e", is rejected.
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  double value = 0;
  // The sign was stripped above, so the text passed here starts with a digit or "."; the sign is
  // put back at the end, which makes "-0" come out as negative zero.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // Only the size of the number matters here. For "123e400", the first digit has position 2, and 2
  // + 400 > 0 gives infinity. For "0.0001e-400", it has position -4, and -404 gives zero.
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: the nearest one is an infinity or zero. Decide by the decimal
    // exponent of the first significant digit.
    long long exponent = 0;
    std::size_t e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    if (e != std::string_view::npos) {
      std::string_view ex = s.substr(e + 1);
      bool neg = !ex.empty() && ex[0] == '-';
      if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.remove_prefix(1);
      for (char c : ex) {
        exponent = exponent * 10 + (c - '0');
        // Stops growing the exponent past a million, where its sign alone settles the result, so
        // the number cannot overflow.
        if (exponent > 1000000) break;
      }
      if (neg) exponent = -exponent;
    }
    std::size_t dot = mantissa.find('.');
    std::size_t first = mantissa.find_first_of("123456789");
    long long position = 0;  // decimal exponent of the first significant digit
    std::size_t int_end = dot == std::string_view::npos ? mantissa.size() : dot;
    if (first != std::string_view::npos && first < int_end)
      position = static_cast<long long>(int_end - first) - 1;
    else if (first != std::string_view::npos)
      position = -static_cast<long long>(first - dot);
    value = position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string format_chart_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[400];
  // Fixed notation with no precision gives the shortest text that reads back as the same double.
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // A failure gives empty text, which in a table looks the same as a missing value.
  if (ec != std::errc()) return {};
  return std::string(buf, ptr);
}

// Pulls events until end of input. Text is added only inside a v or t element, with line endings
// normalized through the reused `scratch` buffer. Entity references are resolved into the same
// captured text.
Result<ChartData> parse_chart_xml(std::string_view text) {
  decode::XmlReader reader(text, decode::ReadSettings::Verbatim);
  ChartReader r;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return make_error(ev.error());
    switch (ev->kind) {
      case decode::XmlEventKind::Eof:
        return std::move(r.data);
      case decode::XmlEventKind::Start:
        r.start(*ev);
        break;
      case decode::XmlEventKind::End:
        if (auto done = r.end(*ev); !done) return make_error(done.error());
        break;
      case decode::XmlEventKind::Text:
        if (r.capturing) r.capture += decode::normalize_line_endings(ev->text, r.scratch);
        break;
      case decode::XmlEventKind::Ref:
        if (r.capturing) r.capture += decode::resolve_general_ref(ev->name);
        break;
      default:
        break;
    }
  }
}

// The row count is the smaller of the number of categories and what the series count allows.
// Values at indices with no category are not shown: 2 series and 3 categories give a header row
// and 3 rows of 3 cells.
model::Table ChartData::to_table() const {
  model::Table table;
  const std::size_t rows = std::min(categories.size(), table_rows(series.size()));
  table.rows.reserve(rows + 1);
  model::Row header;
  header.is_header = true;
  header.cells.reserve(series.size() + 1);
  header.cells.push_back(model::Cell::with_text("Category"));
  for (const ChartSeries& s : series) header.cells.push_back(model::Cell::with_text(s.name));
  // Header cells are marked as well as the row, so code that reads either sees them as headers.
  for (model::Cell& c : header.cells) c.is_header = true;
  table.rows.push_back(std::move(header));

  for (std::size_t i = 0; i < rows; ++i) {
    model::Row row;
    row.cells.reserve(series.size() + 1);
    row.cells.push_back(model::Cell::with_text(categories[i]));
    for (const ChartSeries& s : series) {
      auto v = s.value_at(i);
      // Each series is looked up by row position, the same index the points were stored under.
      row.cells.push_back(model::Cell::with_text(v ? format_chart_number(*v) : std::string()));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace quarn::charts
