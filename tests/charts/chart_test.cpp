// Chart parts read into chart data and turned into tables.
#include "charts/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quarn::charts {
namespace {

// Wraps series markup in the chartSpace, chart, plotArea and barChart elements, so each case
// writes only its c:ser parts and parse_chart_xml still sees a whole bar chart document.
std::string chart(const std::string& inner) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><c:chartSpace xmlns:c="c" xmlns:a="a"><c:chart><c:plotArea><c:barChart>)" +
         inner + "</c:barChart></c:plotArea></c:chart></c:chartSpace>";
}

std::string points(const std::vector<std::string>& texts) {
  // ptCount carries the number of texts and each point's idx is its position, so {"Q1", "Q2"}
  // gives ptCount val="2" and then points idx="0" and idx="1"; texts go in as written, without XML
  // escaping.
  std::string out = "<c:ptCount val=\"" + std::to_string(texts.size()) + "\"/>";
  for (std::size_t i = 0; i < texts.size(); ++i)
    out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + texts[i] + "</c:v></c:pt>";
  return out;
}

std::string series(const std::string& name, const std::vector<std::string>& cats, const std::vector<std::string>& vals) {
  // Every series gets idx val="0". Name, categories and values are each written only when
  // non-empty, so an empty argument gives a series with no tx, cat or val element, which several
  // cases use.
  std::string out = "<c:ser><c:idx val=\"0\"/>";
  if (!name.empty()) out += "<c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache>" + points({name}) + "</c:strCache></c:strRef></c:tx>";
  if (!cats.empty()) out += "<c:cat><c:strRef><c:strCache>" + points(cats) + "</c:strCache></c:strRef></c:cat>";
  if (!vals.empty()) out += "<c:val><c:numRef><c:numCache><c:formatCode>General</c:formatCode>" + points(vals) + "</c:numCache></c:numRef></c:val>";
  return out + "</c:ser>";
}

// Rows of a table as texts, cells joined by "|".
std::vector<std::string> rows(const model::Table& t) {
  std::vector<std::string> out;
  for (const model::Row& r : t.rows) {
    std::string line;
    for (std::size_t i = 0; i < r.cells.size(); ++i) {
      // The separator goes before every cell after the first, so an empty last cell shows as a
      // trailing pipe, as in "b|", and a one-cell row is just its text.
      if (i) line += "|";
      line += r.cells[i].plain_text();
    }
    out.push_back(line);
  }
  return out;
}

using Rows = std::vector<std::string>;

TEST(ChartTable, TwoSeriesWithCategories) {
  // Values pass through the number reader and writer, so "3.0" shows as "3" while "2.5" stays. The
  // header is "Category" and then the series names in order, and each later row is a category
  // followed by one value per series.
  auto data = parse_chart_xml(chart(series("North", {"Q1", "Q2", "Q3", "Q4"}, {"1", "2.5", "3.0", "4"}) +
                                    series("South", {"Q1", "Q2", "Q3", "Q4"}, {"5", "6", "7", "8"})));
  ASSERT_TRUE(data) << data.error().message();
  model::Table t = data->to_table();
  EXPECT_EQ(rows(t), (Rows{"Category|North|South", "Q1|1|5", "Q2|2.5|6", "Q3|3|7", "Q4|4|8"}));
  ASSERT_EQ(t.rows.size(), 5u);
  // Only the first row and its cells are marked as header; body rows and their category column are
  // not.
  EXPECT_TRUE(t.rows[0].is_header);
  EXPECT_TRUE(t.rows[0].cells[1].is_header);
  EXPECT_FALSE(t.rows[1].is_header);
  EXPECT_FALSE(t.rows[1].cells[0].is_header);
  // The table comes out with no column widths, caption or style id set.
  EXPECT_FALSE(t.column_widths || t.caption || t.style_id);
  for (const model::Row& r : t.rows)
    for (const model::Cell& c : r.cells) ASSERT_EQ(c.content.size(), 1u);
}

TEST(ChartTable, Cases) {
  struct Case {
    const char* name;
    std::string xml;
    Rows rows;
  };
  // Points sit straight under c:val, with no cache or ptCount, and skip idx 1, so category b gets
  // an empty cell rather than c's value moving up.
  const std::string gap_values = "<c:ser><c:tx><c:v>S</c:v></c:tx>" + std::string("<c:cat>") + points({"a", "b", "c"}) +
                                 "</c:cat><c:val><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"2\"><c:v>3</c:v></c:pt></c:val></c:ser>";
  // The second point has no idx and takes the index after the one before it, 1 + 1 = 2, so index 0
  // stays empty and a's cell is blank.
  const std::string no_idx = "<c:ser><c:tx><c:v>S</c:v></c:tx><c:cat>" + points({"a", "b", "c"}) +
                             "</c:cat><c:val><c:pt idx=\"1\"><c:v>1</c:v></c:pt><c:pt><c:v>2</c:v></c:pt></c:val></c:ser>";
  // The series with only categories gets no column, and unnamed series are numbered by their place
  // among the kept ones: the first kept is Series 1 and the fourth series, third kept, is Series
  // 3. A whitespace label drops out and the labels left take the values in order, so B gets the
  // second value. Categories come from the first series that has any, and S3's single value falls
  // under X, leaving Y empty.
  const Case cases[] = {
      {"unnamed series counted over kept ones", chart(series("", {"x"}, {}) + series("", {}, {"1"}) + series("Named", {}, {"2"}) + series("", {}, {"3"})),
       {"Category|Series 1|Named|Series 3", "x|1|2|3"}},
      {"missing point is an empty cell", chart(gap_values), {"Category|S", "a|1", "b|", "c|3"}},
      {"point without idx is appended", chart(no_idx), {"Category|S", "a|", "b|1", "c|2"}},
      {"empty category label skipped", chart(series("S", {"A", " ", "B"}, {"1", "2"})), {"Category|S", "A|1", "B|2"}},
      {"categories of the first series that has any", chart(series("S1", {}, {"1", "2"}) + series("S2", {"X", "Y"}, {"3", "4"}) + series("S3", {"Z"}, {"5"})),
       {"Category|S1|S2|S3", "X|1|3|5", "Y|2|4|"}},
      {"scatter chart has no categories", chart("<c:ser><c:tx><c:v>S</c:v></c:tx><c:xVal>" + points({"1"}) + "</c:xVal><c:yVal>" + points({"2"}) + "</c:yVal></c:ser>"),
       {"Category|S"}},
      {"no series", chart("<c:ser><c:cat>" + points({"a", "b"}) + "</c:cat></c:ser>"), {"Category", "a", "b"}},
      {"number texts", chart(series("S", {"a", "b", "c", "d", "e", "f", "g"}, {" 12.5 ", "NaN", "-0", "1e21", "1e-7", "-INF", ".5"})),
       {"Category|S", "a|12.5", "b|NaN", "c|-0", "d|1000000000000000000000", "e|0.0000001", "f|-inf", "g|0.5"}},
      {"error literal leaves the point empty", chart(series("S", {"a", "b", "c"}, {"1", "#N/A", "3"})), {"Category|S", "a|1", "b|", "c|3"}},
      {"data label text joins the series name",
       chart("<c:ser><c:tx><c:v>Sales</c:v></c:tx><c:dLbls><c:dLbl><c:idx val=\"0\"/><c:tx><c:rich><a:p><a:r><a:t> label</a:t></a:r></a:p></c:rich></c:tx></c:dLbl></c:dLbls><c:cat>" +
             points({"a"}) + "</c:cat><c:val>" + points({"1"}) + "</c:val></c:ser>"),
       {"Category|Sales label", "a|1"}},
  };
  // The scatter case keeps no category rows, since xVal and yVal are not read as categories or
  // values; the no-series case keeps its categories as rows under a lone Category column.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = parse_chart_xml(c.xml);
    ASSERT_TRUE(data) << data.error().message();
    // Number texts are trimmed, a negative zero keeps its sign, 1e21 and 1e-7 are written out in
    // full decimals, and ".5" shows as "0.5". The "#N/A" literal empties its cell without failing
    // the parse, and data label rich text is appended to the series name, giving "Sales label".
    EXPECT_EQ(rows(data->to_table()), c.rows);
  }
}

TEST(ChartData, Titles) {
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::string> title;
  };
  // Wraps a rich-text body in c:title, c:tx and c:rich; the documents are bare chartSpace
  // elements, so titles are read with no plot area present.
  auto rich = [](const std::string& body) { return "<c:title><c:tx><c:rich>" + body + "</c:rich></c:tx></c:title>"; };
  // The expected title is the last non-blank one in document order, axis titles included. Runs and
  // paragraphs join with nothing added between them, and entity and numeric references are
  // resolved.
  const Case cases[] = {
      {"axis title is the last one", "<c:chartSpace>" + rich("<a:p><a:r><a:t>Sales</a:t></a:r></a:p>") + "<c:valAx>" + rich("<a:p><a:r><a:t>Units</a:t></a:r></a:p>") + "</c:valAx></c:chartSpace>", "Units"},
      {"runs joined", "<c:chartSpace>" + rich("<a:p><a:r><a:t>Sales </a:t></a:r><a:r><a:t>2024</a:t></a:r></a:p>") + "</c:chartSpace>", "Sales 2024"},
      {"paragraphs joined without separator", "<c:chartSpace>" + rich("<a:p><a:r><a:t>Sales</a:t></a:r></a:p><a:p><a:r><a:t>2024</a:t></a:r></a:p>") + "</c:chartSpace>", "Sales2024"},
      {"blank title ignored", "<c:chartSpace>" + rich("<a:p><a:r><a:t>Kept</a:t></a:r></a:p>") + rich("<a:p><a:r><a:t>  </a:t></a:r></a:p>") + "</c:chartSpace>", "Kept"},
      {"references resolved", "<c:chartSpace>" + rich("<a:p><a:r><a:t>R&amp;D &#x2013; x</a:t></a:r></a:p>") + "</c:chartSpace>", "R&D \xE2\x80\x93 x"},
      {"no title", "<c:chartSpace/>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = parse_chart_xml(c.xml);
    ASSERT_TRUE(data) << data.error().message();
    // title is optional and is compared against nullopt where the chart has none.
    EXPECT_EQ(data->title, c.title);
  }
}

TEST(ChartData, HugePointIndexCostsNothing) {
  // Two points carry indexes far past the single category, the second being the largest 64-bit
  // value, and a third point without idx follows it.
  auto data = parse_chart_xml(chart("<c:ser><c:tx><c:v>S</c:v></c:tx><c:cat>" + points({"a"}) +
                                    "</c:cat><c:val><c:pt idx=\"4000000000\"><c:v>7</c:v></c:pt>"
                                    "<c:pt idx=\"18446744073709551615\"><c:v>8</c:v></c:pt><c:pt><c:v>9</c:v></c:pt></c:val></c:ser>"));
  ASSERT_TRUE(data) << data.error().message();
  ASSERT_EQ(data->series.size(), 1u);
  const ChartSeries& s = data->series[0];
  // No table shows these points: none is kept, and the list still counts them.
  EXPECT_TRUE(s.values.empty());
  // The point after the largest index would land one past the uint64 maximum; value_count is
  // expected to stay at the maximum rather than wrap to zero.
  EXPECT_EQ(s.value_count, std::numeric_limits<std::uint64_t>::max());
  // The table has one row for the single category, and its value cell is empty because none of the
  // three points was stored.
  EXPECT_EQ(rows(data->to_table()), (Rows{"Category|S", "a|"}));
}

// Parts of more points than a table shows: what no table shows is not kept while reading, and the
// table is the one the whole data gives.
TEST(ChartData, WhatNoTableShowsIsNotKept) {
  auto run = [](std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  const std::size_t points = table_rows(1) + 1000;  // more than any table shows
  // Category and value points carry no idx, so each takes the next index, running from 0 to points
  // - 1.
  const std::string categories = "<c:cat>" + run("<c:pt><c:v>c</c:v></c:pt>", points) + "</c:cat>";
  const std::string values = "<c:val>" + run("<c:pt><c:v>1</c:v></c:pt>", points) + "</c:val>";
  // The data read whole: every category, and every value of `series` series named "S".
  auto whole = [&](std::size_t series) {
    ChartData data;
    data.categories.assign(points, "c");
    for (std::size_t k = 0; k < series; ++k) {
      // The initializer sets the name, an empty value map and value_count = points; the loop then
      // stores 1.0 at every index, matching what the repeated values markup holds.
      ChartSeries s{"S", {}, points};
      for (std::size_t i = 0; i < points; ++i) s.values.emplace(i, 1.0);
      data.series.push_back(std::move(s));
    }
    return data;
  };
  struct Case {
    const char* name;
    std::size_t series;
  };
  const Case cases[] = {{"one series", 1}, {"three series", 3}, {"ten series", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = "<c:ser><c:tx><c:v>S</c:v></c:tx>" + categories + values + "</c:ser>";
    // Only the first series carries categories; the others hold values alone, since the whole data
    // has one shared category list.
    for (std::size_t k = 1; k < c.series; ++k) xml += "<c:ser><c:tx><c:v>S</c:v></c:tx>" + values + "</c:ser>";
    auto data = parse_chart_xml(chart(xml));
    ASSERT_TRUE(data) << data.error().message();
    ASSERT_EQ(data->series.size(), c.series);
    // The kept categories are cut to table_rows of the series count, while each series'
    // value_count below still counts every point read.
    EXPECT_EQ(data->categories.size(), table_rows(c.series));
    std::size_t kept = 0;
    for (const ChartSeries& s : data->series) {
      EXPECT_EQ(s.value_count, points);
      kept += s.values.size();
    }
    // The values kept across all series stay within three times kMaxTableCells, whatever the
    // series count.
    EXPECT_LE(kept, 3 * kMaxTableCells);
    // Comparing with the table built from the uncut data shows that cutting while reading drops
    // only what to_table would leave out anyway.
    EXPECT_EQ(data->to_table(), whole(c.series).to_table());
  }
}

// A header row holds at most kMaxTableCells cells: series past it are not kept.
TEST(ChartData, SeriesPastTheHeaderAreNotKept) {
  std::string xml;
  for (std::size_t i = 0; i < kMaxTableCells + 5; ++i)
    xml += "<c:ser><c:tx><c:v>S</c:v></c:tx><c:cat><c:pt><c:v>c</c:v></c:pt></c:cat></c:ser>";
  auto data = parse_chart_xml(chart(xml));
  ASSERT_TRUE(data) << data.error().message();
  // One header cell goes to the Category column, so kMaxTableCells - 1 series fill the rest and
  // the five past them are dropped.
  EXPECT_EQ(data->series.size(), kMaxTableCells - 1);
  EXPECT_EQ(data->categories, std::vector<std::string>{"c"});
  const model::Table table = data->to_table();
  // The header alone is kMaxTableCells wide, so the cell limit fits kMaxTableCells / width = 1
  // row, and the category row "c" is left out.
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0].cells.size(), kMaxTableCells);
}

TEST(ChartTable, CellLimitLeavesOutLaterRows) {
  ChartData data;
  data.categories.assign(2000, "c");
  data.series.assign(500, ChartSeries{"S", {{0, 1.0}}, 1});
  const model::Table t = data.to_table();
  // The width is one category column plus one per series: 500 + 1 = 501.
  const std::size_t width = data.series.size() + 1;
  // Rows, header included, are capped at kMaxTableCells / width by integer division, so later
  // category rows are dropped whole rather than having cells cut.
  ASSERT_EQ(t.rows.size(), kMaxTableCells / width);
  EXPECT_TRUE(t.rows[0].is_header);
  // Each series stores a value only at index 0, so the first body row shows 1 and the rows after
  // it have empty value cells.
  EXPECT_EQ(t.rows[1].cells[1].plain_text(), "1");
  for (const model::Row& r : t.rows) ASSERT_EQ(r.cells.size(), width);
}

TEST(ChartData, Failures) {
  struct Case {
    const char* name;
    std::string xml;
    Error::Kind kind;
    std::string text;
  };
  // A value that is not a plain decimal number fails the whole parse as InvalidData. The message
  // quotes the text with its outer spaces trimmed ("  abc " becomes "abc") but its inner ones kept
  // ("1 000").
  const Case cases[] = {
      {"decimal comma", chart(series("S", {"a"}, {"1,5"})), Error::Kind::InvalidData, "invalid chart numeric value: 1,5"},
      {"word", chart(series("S", {"a"}, {"  abc "})), Error::Kind::InvalidData, "invalid chart numeric value: abc"},
      {"hexadecimal", chart(series("S", {"a"}, {"0x10"})), Error::Kind::InvalidData, "invalid chart numeric value: 0x10"},
      {"inner space", chart(series("S", {"a"}, {"1 000"})), Error::Kind::InvalidData, "invalid chart numeric value: 1 000"},
      {"mismatched end tag", "<c:chartSpace><c:ser></c:chartSpace>", Error::Kind::XmlParse, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = parse_chart_xml(c.xml);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().kind(), c.kind);
    // An empty expected text skips the message check, as for the XML error, whose wording the case
    // leaves open.
    if (!c.text.empty()) {
      EXPECT_EQ(data.error().text(), c.text);
    }
  }
}

TEST(ChartNumbers, ReadAndWrite) {
  struct Case {
    const char* text;
    std::optional<std::string> shown;  // nothing: does not read
  };
  // Readable texts are an optional sign, a trailing dot, an exponent with digits, and the words
  // Infinity and nan in any case; 1e400 overflows to inf and 1e-400 underflows to 0. Rejected are
  // an empty text, a sign or dot alone, an exponent with no digits or no mantissa, digit
  // separators, a doubled sign and a NaN payload.
  const Case cases[] = {
      {"3.0", "3"},      {"0.5", "0.5"},   {"+2", "2"},       {"5.", "5"},         {"1E3", "1000"},
      {"-1.25e-2", "-0.0125"}, {"Infinity", "inf"}, {"+nan", "NaN"}, {"0.1", "0.1"}, {"1e400", "inf"},
      {"-1e400", "-inf"}, {"1e-400", "0"}, {"", std::nullopt}, {"+", std::nullopt}, {".", std::nullopt},
      {"1e", std::nullopt}, {"e5", std::nullopt}, {"1_000", std::nullopt}, {"--1", std::nullopt}, {"nan(1)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_chart_number(c.text);
    // Reading must succeed exactly when the case gives a shown text; only then is the written form
    // compared.
    ASSERT_EQ(v.has_value(), c.shown.has_value());
    if (v) {
      EXPECT_EQ(format_chart_number(*v), *c.shown);
    }
  }
  // 0.1 + 0.2 is not the double nearest 0.3, and the written text keeps enough digits,
  // 0.30000000000000004, to read back as that sum.
  EXPECT_EQ(format_chart_number(0.1 + 0.2), "0.30000000000000004");
}

}  // namespace
}  // namespace quarn::charts
