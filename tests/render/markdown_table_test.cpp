// Markdown tables: pipe form with alignment and nested tables, HTML fallback, callout blockquote,
// cell content; and the layout grid under them.
#include <gtest/gtest.h>

#include "render/grid.h"
#include "render/markdown/writers.h"
#include "render_fixtures.h"

namespace quarn::render::markdown {
namespace {

using namespace fixtures;

// Every render_table call here shares this default-constructed ResourceNames, since the tables
// hold only text cells.
const ResourceNames kNoNames;

// Builds a text cell and overrides both spans as given, with no check, so LayoutGrid.Slots can
// pass zero spans through it.
model::Cell spanning(std::string text, std::uint32_t cols, std::uint32_t rows) {
  auto c = cell(std::move(text));
  c.col_span = cols;
  c.row_span = rows;
  return c;
}

// Each case renders one table under one option set and compares the whole output, so a stray space
// or newline fails the case.
TEST(MarkdownTable, Forms) {
  RenderOptions html;
  html.table_fallback = TableFallback::Html;
  RenderOptions callout;
  callout.callout_blockquote = true;
  RenderOptions breaks;
  breaks.preserve_line_breaks = true;

  // Alignment comes from either place: the cell's own alignment gives ":---:" and the first
  // paragraph's alignment gives "---:", while Justify has no pipe form and falls back to a plain
  // "---".
  auto centered = cell("1");
  centered.alignment = model::CellAlignment::Center;
  auto right_para = cell("2");
  right_para.content[0].alignment = model::TextAlignment::Right;
  auto justified = cell("3");
  justified.content[0].alignment = model::TextAlignment::Justify;

  // The nested table is written after the outer table, separated by a blank line, as the "nested
  // table" case expects.
  auto with_nested = cell("x");
  with_nested.nested_tables().push_back(table({row({cell("n")})}));

  // Run "a" carries a line break before run "b": with preserve_line_breaks the cell reads
  // "a<br>b", otherwise the break becomes a space.
  auto line_break_cell = cell(std::vector<model::Paragraph>{para({[] {
                                                                     auto r = run("a");
                                                                     r.line_break = true;
                                                                     return r;
                                                                   }(),
                                                                   run("b")})});

  struct Case {
    const char* name;
    model::Table t;
    RenderOptions options;
    std::string want;
    // Built by a constructor, not as an aggregate: GCC 12 takes the clean-up of an aggregate array
    // for a read of an uninitialised string in RenderOptions (a false positive).
    Case(const char* name_, model::Table t_, RenderOptions options_, std::string want_)
        : name(name_), t(std::move(t_)), options(std::move(options_)), want(std::move(want_)) {}
  };
  // The expectations hold several rules. The first row becomes the header even without the flag. A
  // colspan in pipe form leaves empty cells in the covered slots. The HTML fallback is used only
  // when some cell spans, so a plain table stays pipe. Paragraphs in a cell join with "<br>". Bold
  // is stripped in the header row but kept in body rows. A callout needs every run bold, so one
  // plain run keeps the table. Tables without rows or without cells render as nothing.
  const Case cases[] = {
      {"header row", table({row({cell("A"), cell("B")}, true), row({cell("1"), cell("2")})}), {},
       "| A | B |\n| --- | --- |\n| 1 | 2 |\n"},
      {"first row is header without flag", table({row({cell("A")}), row({cell("1")})}), {}, "| A |\n| --- |\n| 1 |\n"},
      {"alignment from first body row",
       table({row({cell("A"), cell("B"), cell("C"), cell("D")}, true),
              row({centered, right_para, justified, cell("4")})}),
       {}, "| A | B | C | D |\n| :---: | ---: | --- | --- |\n| 1 | 2 | 3 | 4 |\n"},
      {"alignment from row 0 when all header",
       table({row({centered}, true)}), {}, "| 1 |\n| :---: |\n"},
      {"colspan as pipe table", table({row({spanning("A", 2, 1)}), row({cell("1"), cell("2")})}), {},
       "| A |  |\n| --- | --- |\n| 1 | 2 |\n"},
      {"colspan as html", table({row({spanning("A", 2, 1)}), row({cell("1"), cell("2")})}), html,
       "<table>\n  <tr>\n    <td colspan=\"2\">A</td>\n  </tr>\n  <tr>\n    <td>1</td>\n    <td>2</td>\n  </tr>\n"
       "</table>"},
      {"rowspan and header as html", table({row({spanning("A", 1, 2), cell("B")}, true), row({cell("C")})}), html,
       "<table>\n  <tr>\n    <th rowspan=\"2\">A</th>\n    <th>B</th>\n  </tr>\n  <tr>\n    <td>C</td>\n  </tr>\n"
       "</table>"},
      {"html escapes and keeps newline",
       table({row({spanning("a<b & c", 2, 1)}), row({cell(std::vector{para("x"), para("y")})})}), html,
       "<table>\n  <tr>\n    <td colspan=\"2\">a&lt;b &amp; c</td>\n  </tr>\n  <tr>\n    <td>x<br>y</td>\n  </tr>\n"
       "</table>"},
      {"html without merged cells stays pipe", table({row({cell("A")})}), html, "| A |\n| --- |\n"},
      {"pipe in cell", table({row({cell("a|b")})}), {}, "| a\\|b |\n| --- |\n"},
      {"paragraphs joined", table({row({cell(std::vector{para("A"), para("B")})})}), {}, "| A<br>B |\n| --- |\n"},
      {"line break kept", table({row({line_break_cell})}), breaks, "| a<br>b |\n| --- |\n"},
      {"line break as a space", table({row({line_break_cell})}), {}, "| a b |\n| --- |\n"},
      {"bold header stripped", table({row({cell(std::vector{para({bold("H")})})}), row({cell(std::vector{para({bold("v")})})})}),
       {}, "| H |\n| --- |\n| **v** |\n"},
      {"callout", table({row({cell(std::vector{para({bold("Note")}), para({bold("Read this")})})})}), callout,
       "> **Note**\n> **Read this**\n"},
      {"callout with plain word", table({row({cell(std::vector{para({bold("Note"), run(" plain")})})})}), callout,
       "| **Note** plain |\n| --- |\n"},
      {"rows without cells", table({row({}), row({})}), {}, ""},
      {"no rows", table({}), {}, ""},
      {"nested table", table({row({with_nested})}), {}, "| x |\n| --- |\n\n| n |\n| --- |\n"},
  };
  for (const auto& c : cases) {
    // Names the failing case in the test output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_table(c.t, c.options, kNoNames), c.want);
  }
}

TEST(MarkdownTable, NestedTablesDepthFirstWithoutRecursion) {
  // Two levels in the first cell, one in the second: written in depth-first order.
  auto inner = table({row({cell("inner")})});
  // Cell a holds mid, which holds inner, and cell b holds side. The expected order (mid, inner,
  // side) shows that a's whole chain is written before b's.
  auto a = cell("a");
  auto mid = table({row({cell("mid")})});
  mid.rows[0].cells[0].nested_tables().push_back(inner);
  a.nested_tables().push_back(mid);
  auto b = cell("b");
  b.nested_tables().push_back(table({row({cell("side")})}));
  EXPECT_EQ(render_table(table({row({a, b})}), {}, kNoNames),
            "| a | b |\n| --- | --- |\n\n| mid |\n| --- |\n\n| inner |\n| --- |\n\n| side |\n| --- |\n");

  // A deep chain renders without exhausting the stack.
  model::Table deep = table({row({cell("0")})});
  // Each step moves the chain into a new outer cell instead of copying it, so building 20000
  // levels stays linear. The outermost table ends up numbered 19999.
  for (int i = 1; i < 20000; ++i) {
    model::Table outer = table({row({cell(std::to_string(i))})});
    outer.rows[0].cells[0].nested_tables().push_back(std::move(deep));
    deep = std::move(outer);
  }
  std::string md = render_table(deep, {}, kNoNames);
  // The outermost table is written first and the innermost "0" last, matching the depth-first
  // order above.
  EXPECT_TRUE(md.starts_with("| 19999 |\n"));
  EXPECT_TRUE(md.ends_with("\n| 0 |\n| --- |\n"));
  // Dismantle iteratively as well.
  while (!deep.rows[0].cells[0].nested_tables().empty()) {
    // The child is moved out before the assignment because assigning to deep destroys the cell
    // that holds it; each step frees one level without recursing.
    model::Table next = std::move(deep.rows[0].cells[0].nested_tables()[0]);
    deep = std::move(next);
  }
}

// lay_out gives one GridRow per table row. Each slot holds a pointer to the cell that starts
// there, or nullptr where a span covers the slot or the row runs out.
TEST(LayoutGrid, Slots) {
  auto t1 = table({row({spanning("A", 2, 1)}), row({cell("1"), cell("2")})});
  auto g1 = grid::lay_out(t1.rows);
  ASSERT_EQ(g1.size(), 2u);
  // A spans two columns, so the second slot of row 0 is covered and null.
  EXPECT_EQ(g1[0], (grid::GridRow{&t1.rows[0].cells[0], nullptr}));
  EXPECT_EQ(g1[1], (grid::GridRow{&t1.rows[1].cells[0], &t1.rows[1].cells[1]}));

  // A spans three rows, so column 0 is null in rows 1 and 2, and C and D are pushed to column 1.
  auto t2 = table({row({spanning("A", 1, 3), cell("B")}), row({cell("C")}), row({cell("D")})});
  auto g2 = grid::lay_out(t2.rows);
  EXPECT_EQ(g2[1], (grid::GridRow{nullptr, &t2.rows[1].cells[0]}));
  EXPECT_EQ(g2[2], (grid::GridRow{nullptr, &t2.rows[2].cells[0]}));

  // A zero span still takes one slot. Width comes from the three-cell row, so x's row is padded
  // with two nulls.
  auto t3 = table({row({cell("a"), cell("b"), cell("c")}), row({spanning("x", 0, 0)})});
  auto g3 = grid::lay_out(t3.rows);
  EXPECT_EQ(g3[1], (grid::GridRow{&t3.rows[1].cells[0], nullptr, nullptr}));

  // Rows without cells still give a GridRow each, so the row count stays 2 with empty slots.
  auto t4 = table({row({}), row({})});
  auto g4 = grid::lay_out(t4.rows);
  ASSERT_EQ(g4.size(), 2u);
  EXPECT_TRUE(g4[0].empty());
}

TEST(LayoutGrid, HugeSpansLeaveOutEmptyColumns) {
  // 300 rows each spanning the widest grid: below the slot limit every column stays, above it
  // only columns in which a cell starts are written.
  model::Table wide;
  for (int i = 0; i < 300; ++i) wide.rows.push_back(row({spanning("x", 100000, 1)}));
  wide.rows.push_back(row({cell("a"), cell("b")}));
  // The 300 rows of 100000 columns exceed the slot limit, so only the columns where a cell starts
  // count, giving a width of 2. Each spanning row is then written as "| x |  |".
  grid::Layout layout(wide.rows);
  EXPECT_EQ(layout.width(), 2u);
  std::string md = render_table(wide, {}, kNoNames);
  EXPECT_TRUE(md.starts_with("| x |  |\n| --- | --- |\n| x |  |\n")) << md.substr(0, 40);
  EXPECT_TRUE(md.ends_with("| a | b |\n"));

  model::Table narrow = table({row({spanning("x", 3, 1)}), row({cell("a")})});
  // Three slots are under the limit, so the covered columns stay and the short row "a" is padded
  // with two empty cells.
  EXPECT_EQ(grid::Layout(narrow.rows).width(), 3u);
  EXPECT_EQ(render_table(narrow, {}, kNoNames), "| x |  |  |\n| --- | --- | --- |\n| a |  |  |\n");
}

}  // namespace
}  // namespace quarn::render::markdown
