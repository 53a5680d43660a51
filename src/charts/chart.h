// Charts as tables: the data cache of a DrawingML chart part read into a title, categories and series,
// and turned into a table with one row per category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "model/table.h"

namespace quarn::charts {

// One series of a chart. Values are kept sparsely by point index, so a huge index costs one entry.
struct ChartSeries {
  std::string name;  // never empty once the series is kept
  // Point index to value; an index inside [0, value_count) without an entry is an absent value.
  std::map<std::uint64_t, double> values;
  // Length of the values list: one past the largest index placed so far (saturating).
  std::uint64_t value_count = 0;

  // The value of point `index`, or nothing when the series has none there.
  std::optional<double> value_at(std::uint64_t index) const;

  friend bool operator==(const ChartSeries&, const ChartSeries&) = default;
};

// The most cells a chart table holds. Categories and series multiply, so a part of a few hundred
// kilobytes could otherwise ask for hundreds of millions of mostly empty cells.
inline constexpr std::size_t kMaxTableCells = std::size_t{1} << 18;

// The category rows a table of `series` series shows under kMaxTableCells, its header row among the
// cells.
std::size_t table_rows(std::size_t series);

struct ChartData {
  std::vector<std::string> categories;  // labels of the first series that has any
  std::vector<ChartSeries> series;      // in document order
  std::optional<std::string> title;     // trimmed, never empty; the last non-empty title of the part

  // A header row ("Category" and the series names) and one row per category holding the label and each
  // series' value at that position (empty where the series has none). The title is not used. Category
  // rows that would take the table past kMaxTableCells are left out.
  model::Table to_table() const;

  friend bool operator==(const ChartData&, const ChartData&) = default;
};

// Reads the text of a chart part. Elements are matched by local name wherever they stand. A point of a
// value cache whose text is not a number fails with `InvalidData` ("invalid chart numeric value: " and
// the text), except a spreadsheet error literal (text starting with "#", such as "#N/A"), which leaves
// the point empty. Ill-formed XML fails with the parser's error.
// What to_table cannot show is not kept while reading, so that a part of millions of points holds
// little: series beyond the kMaxTableCells - 1 a header row holds beside its first cell, and categories
// and values beyond the rows table_rows grants the series kept (a series' value_count still counts
// every point, and one category is kept in any case, so that a chart with categories still has some).
Result<ChartData> parse_chart_xml(std::string_view text);

// Reads a chart number: an optional sign, decimal digits with an optional fraction and exponent, or
// inf, infinity or nan in any letter case. Surrounding Unicode white space is not allowed here.
std::optional<double> parse_chart_number(std::string_view text);

// The shortest decimal text that reads back as `value`, in plain notation: 3 gives "3", 1e-7 gives
// "0.0000001", not-a-number gives "NaN", the infinities "inf" and "-inf".
std::string format_chart_number(double value);

}  // namespace quarn::charts
