// The sheet grid builder: placing positioned cells under merged ranges and trimming the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheet/sheet_grid.h"
#include "support/row_cells.h"

namespace quarn::sheet {
namespace {

using model::Cell;
using model::Table;
using test_support::shown_cells;

// One line per row: the cells' texts joined with "|", each followed by "{cols,rows}" when spanned.
std::vector<std::string> shape(const Table& table) {
  std::vector<std::string> out;
  for (const model::Row& row : table.rows) {
    std::string line;
    const std::vector<const Cell*> cells = shown_cells(row);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell& c = *cells[i];
      if (i != 0) line += "|";
      line += c.plain_text();
      if (c.col_span != 1 || c.row_span != 1) {
        line += "{";
        line += std::to_string(c.col_span) + "," + std::to_string(c.row_span);
        line += "}";
      }
    }
    out.push_back(line);
  }
  return out;
}

struct Placed {
  std::uint32_t col;
  std::uint32_t row;
  const char* text;
};

// Rows given as their sheet numbers with the cells placed in them.
struct SheetRow {
  std::optional<std::uint32_t> number;
  std::vector<Placed> cells;
};

Table build(std::vector<MergeRange> ranges, const std::vector<SheetRow>& rows) {
  SheetTableBuilder b(std::move(ranges));
  for (const SheetRow& r : rows) {
    b.end_row();
    b.start_row(r.number);
    for (const Placed& p : r.cells) b.place(Cell::with_text(p.text), CellPosition{p.col, p.row});
  }
  return std::move(b).finish();
}

struct PlacementCase {
  const char* name;
  std::vector<MergeRange> ranges;
  std::vector<SheetRow> rows;
  std::vector<std::string> want;
};

std::vector<PlacementCase> placement_cases() {
  const MergeRange a1b2{0, 1, 1, 2};
  return {
      {"gap filled with empty cells", {}, {{1, {{0, 1, "a"}, {3, 1, "d"}}}}, {"a|||d"}},
      {"merged origin spans, covered cells dropped",
       {a1b2},
       {{1, {{0, 1, "A1"}, {1, 1, "B1"}}}, {2, {{0, 2, "A2"}, {1, 2, "B2"}, {2, 2, "C2"}}}},
       {"A1{2,2}", "C2"}},
      {"covered columns not filled", {a1b2}, {{1, {{2, 1, "x"}}}, {2, {{2, 2, "C2"}}}}, {"{2,2}|x", "C2"}},
      {"range written bottom-up in the list order",
       {{3, 5, 3, 5}, {0, 1, 1, 1}},
       {{1, {{0, 1, "a"}, {1, 1, "b"}, {2, 1, "c"}}}},
       {"a{2,1}|c"}},
      {"out-of-order column appended", {}, {{1, {{5, 1, "f"}, {2, 1, "c"}}}}, {"|||||f|c"}},
      {"row without number takes its first cell's row", {{0, 7, 1, 7}}, {{std::nullopt, {{0, 7, "a"}, {1, 7, "b"}}}}, {"a{2,1}"}},
      {"trailing empty rows trimmed", {}, {{1, {{0, 1, "a"}}}, {2, {{0, 2, ""}}}, {3, {{1, 3, ""}}}}, {"a"}},
      {"empty rows between kept", {}, {{1, {{0, 1, "a"}}}, {2, {{0, 2, ""}}}, {3, {{0, 3, "c"}}}}, {"a", "", "c"}},
      {"all rows empty", {}, {{1, {{0, 1, ""}}}, {2, {{3, 2, ""}}}}, {}},
      {"trailing empty columns trimmed", {}, {{1, {{0, 1, "a"}, {1, 1, "b"}, {4, 1, ""}}}, {2, {{1, 2, "x"}, {3, 2, ""}}}},
       {"a|b", "|x"}},
      {"no column cut when content reaches it", {}, {{1, {{0, 1, "a"}, {4, 1, "e"}}}, {2, {{1, 2, "x"}}}},
       {"a||||e", "|x"}},
      {"span recounted over absent sheet rows", {{0, 2, 0, 5}}, {{2, {{0, 2, "m"}}}, {5, {{1, 5, "z"}}}}, {"m{1,2}", "z"}},
      {"span cut at the last emitted row", {{0, 2, 0, 5}}, {{1, {{1, 1, "a"}}}, {2, {{0, 2, "m"}}}}, {"|a", "m"}},
      {"span never lengthened by rows without number",
       {{0, 1, 0, 2}},
       {{1, {{0, 1, "m"}}}, {std::nullopt, {}}, {std::nullopt, {}}, {std::nullopt, {}}, {9, {{0, 9, "z"}}}},
       {"m{1,2}", "", "", "", "z"}},
      {"gap cut by trimming", {}, {{1, {{0, 1, "a"}, {4, 1, ""}}}, {2, {{1, 2, "x"}}}}, {"a|", "|x"}},
      {"origin in a gap stored, covered gap columns skipped",
       {{2, 1, 3, 1}, {5, 1, 6, 2}},
       {{1, {{0, 1, "a"}, {8, 1, "i"}}}, {2, {{0, 2, "b"}, {9, 2, "j"}}}},
       {"a||{2,1}||{2,2}||i", "b|||||||j"}},
      {"gap ending the row when its last cell lies under a range",
       {{3, 1, 3, 2}},
       {{1, {{0, 1, "a"}, {3, 1, "d"}}}, {2, {{0, 2, "b"}, {3, 2, "hidden"}}}, {3, {{4, 3, "e"}}}},
       {"a|||d{1,2}", "b||", "||||e"}},
  };
}

TEST(SheetTableBuilder, Placement) {
  for (const PlacementCase& c : placement_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape(build(c.ranges, c.rows)), c.want);
  }
}

// Ranges met only after the cells, applied to the cells placed without them, give the table that
// ranges known from the start give, gaps held alike.
TEST(SheetTableBuilder, LateRangesPlaceAsEarlyOnes) {
  std::vector<PlacementCase> cases = placement_cases();
  // Columns past the widest sheet make cells without position.
  cases.push_back({"cells without position and out of order among ranges",
                   {{0, 1, 1, 2}, {2, 3, 4, 4}, {5, 1, 6, 1}},
                   {{1, {{0, 1, "A1"}, {3, 1, "D1"}, {1, 1, "B1"}, {8, 1, "I1"}}},
                    {std::nullopt, {{20000, 2, "u"}, {1, 2, "B2"}, {6, 2, "G2"}, {0, 2, "A2"}}},
                    {3, {{3, 3, "D3"}, {1, 3, "B3"}, {9, 3, "J3"}, {20000, 3, "v"}, {20001, 3, "w"}}},
                    {4, {{2, 4, "C4"}, {7, 4, "H4"}}}},
                   {}});
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Table early = build(c.ranges, c.rows);
    SheetTableBuilder b({});
    b.keep_placements();
    for (const SheetRow& r : c.rows) {
      b.end_row();
      b.start_row(r.number);
      for (const Placed& p : r.cells) b.place(Cell::with_text(p.text), CellPosition{p.col, p.row});
    }
    b.apply_merges(c.ranges);
    ASSERT_FALSE(b.overflowed());
    const Table late = std::move(b).finish();
    EXPECT_EQ(shape(late), shape(early));
    EXPECT_TRUE(late == early);
  }
}

TEST(SheetTableBuilder, HeaderRowAndFillers) {
  Table t = build({}, {{1, {{1, 1, "h"}}}, {2, {{1, 2, "v"}}}});
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_TRUE(t.rows[0].is_header);
  EXPECT_TRUE(shown_cells(t.rows[0])[0]->is_header);  // the filler made for the first row
  EXPECT_FALSE(t.rows[1].is_header);
  EXPECT_FALSE(shown_cells(t.rows[1])[0]->is_header);
  EXPECT_TRUE(shown_cells(t.rows[1])[0]->content.empty());
}

TEST(SheetTableBuilder, CellsWithoutRowOrPosition) {
  SheetTableBuilder b({{0, 1, 1, 1}});
  b.place(Cell::with_text("lost"), CellPosition{0, 1});  // no open row
  b.start_row(1);
  b.place(Cell::with_text("a"), std::nullopt);
  b.place(Cell::with_text("b"), std::nullopt);  // merges not consulted without a position
  Table t = std::move(b).finish();
  EXPECT_EQ(shape(t), std::vector<std::string>{"a|b"});
}

TEST(SheetTableBuilder, FarPositionsAreBounded) {
  // A column past the widest sheet is kept without filling up to it.
  Table far = build({}, {{1, {{0, 1, "a"}, {4000000000u, 1, "far"}}}});
  EXPECT_EQ(shape(far), std::vector<std::string>{"a|far"});

  // A range over the whole sheet gives spans, not cells.
  Table whole = build({{0, 1, 16383, 1048576}}, {{1, {{0, 1, "all"}, {16383, 1, "x"}}},
                                                  {1048576, {{16383, 1048576, "y"}}},
                                                  {1048577, {{2, 1048577, "z"}}}});
  ASSERT_EQ(whole.rows.size(), 3u);
  EXPECT_EQ(shape(whole), (std::vector<std::string>{"all{16384,2}", "", "||z"}));

  // Rows that each reach the last column are filled until the budget is spent; the cell that would
  // need more fillers is not moved to another column: the builder overflows and places nothing more.
  SheetTableBuilder b({});
  std::uint32_t filled_rows = 0;
  for (std::uint32_t r = 1; r <= 200; ++r) {
    b.end_row();
    b.start_row(r);
    b.place(Cell::with_text("x"), CellPosition{16383, r});
    if (b.overflowed()) break;
    ++filled_rows;
  }
  EXPECT_TRUE(b.overflowed());
  EXPECT_EQ(filled_rows, FillBudget::kBaseCells / 16383);
}

// A shared budget grows with the source read and serves every builder made with it.
TEST(SheetTableBuilder, FillBudgetIsSharedAndGrowsWithSource) {
  struct Case {
    const char* name;
    std::uint32_t first_sheet_rows;  // 0: until the budget has less than a row left
    std::size_t source_bytes;        // granted before the second sheet
    std::uint32_t first_sheet_col;
    std::uint32_t second_sheet_col;
    bool second_overflows;
  };
  const std::size_t base = FillBudget::kBaseCells;
  const std::vector<Case> cases = {
      {"both fit the base", 10, 0, 1000, 16383, false},
      {"the first spends the base", 0, 0, 16383, 16383, true},
      {"source bytes pay for the second", 0, 16383 / FillBudget::kCellsPerSourceByte + 1, 16383, 16383, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillBudget fill;
    // The first sheet: rows that each fill up to the given column, spending all but a few cells.
    {
      SheetTableBuilder first({}, fill);
      std::uint32_t r = 1;
      while (c.first_sheet_rows == 0 ? fill.cells_left() >= c.first_sheet_col : r <= c.first_sheet_rows) {
        first.end_row();
        first.start_row(r);
        first.place(Cell::with_text("a"), CellPosition{c.first_sheet_col, r});
        ASSERT_FALSE(first.overflowed());
        ++r;
      }
      Table t = std::move(first).finish();
      ASSERT_FALSE(t.rows.empty());
      EXPECT_EQ(shown_cells(t.rows.back()).size(), c.first_sheet_col + 1u);
    }
    EXPECT_LT(fill.cells_left(), base);
    fill.add_source(c.source_bytes);
    SheetTableBuilder second({}, fill);
    second.start_row(1);
    second.place(Cell::with_text("b"), CellPosition{c.second_sheet_col, 1});
    second.place(Cell::with_text("c"), CellPosition{c.second_sheet_col, 1});  // a repeated column needs no filler
    EXPECT_EQ(second.overflowed(), c.second_overflows);
    if (!c.second_overflows) {
      Table t = std::move(second).finish();
      ASSERT_EQ(t.rows.size(), 1u);
      EXPECT_EQ(shown_cells(t.rows[0]).size(), c.second_sheet_col + 2u);
      EXPECT_EQ(shown_cells(t.rows[0])[c.second_sheet_col]->plain_text(), "b");
    }
  }
  EXPECT_EQ(fill_bound_message("Data"), "sheet \"Data\" leaves more empty cells between its values than its size allows");
  EXPECT_EQ(fill_bound_message(std::nullopt), "the worksheet leaves more empty cells between its values than its size allows");
}

// Given a structure budget, the builder spends what the table holds (the blocks its cells are drawn
// from, its rows and their numbers) before it is made, while the empty cells of a gap cost nothing;
// the builder that passes the budget overflows with the budget's error. A budget of exactly the most
// one sheet held at once reads it; one byte less does not.
TEST(SheetTableBuilder, RowsAndStoredCellsSpendTheStructureBudget) {
  // A row with a cell in column 0 and one in `second_col`, or `count` cells side by side, read with
  // `left` of the budget (all of it when none); what the budget held at most, and the builder.
  struct Read {
    std::size_t most = 0;
    bool overflowed = false;
    std::optional<Error> error;
    std::size_t shown = 0;
  };
  const auto read = [](std::uint32_t second_col, std::uint32_t count, std::optional<std::size_t> left) {
    FillBudget fill;
    model::StructureBudget structure(0);
    if (left) {
      EXPECT_TRUE(structure.spend(structure.limit() - *left));
    }
    const std::size_t before = structure.spent();
    Read out;
    {
      SheetTableBuilder b({}, fill, structure);
      b.start_row(1);
      b.place(Cell::with_text("a"), CellPosition{0, 1});
      b.place(Cell::with_text("b"), CellPosition{second_col, 1});
      for (std::uint32_t i = 2; i < count; ++i) b.place(Cell::with_text("c"), std::nullopt);
      b.end_row();
      out.overflowed = b.overflowed();
      if (out.overflowed) {
        out.error = b.overflow_error("Data");
      } else {
        Table t = std::move(b).finish();
        out.shown = shown_cells(t.rows[0]).size();
      }
    }
    out.most = structure.most_spent() - before;
    return out;
  };
  const Read near = read(1, 2, std::nullopt);
  ASSERT_FALSE(near.overflowed);
  EXPECT_EQ(near.shown, 2u);
  EXPECT_GE(near.most, 2 * sizeof(model::Cell) + sizeof(model::Row));
  // The widest gap costs what no gap does.
  const Read far = read(16383, 2, std::nullopt);
  ASSERT_FALSE(far.overflowed);
  EXPECT_EQ(far.shown, 16384u);
  EXPECT_EQ(far.most, near.most);
  // A row of a million cells holds their blocks: checked before each one grows, not after.
  const Read wide = read(1, 1000000, std::nullopt);
  ASSERT_FALSE(wide.overflowed);
  EXPECT_GE(wide.most, 1000000 * sizeof(model::Cell));
  struct Case {
    const char* name;
    std::uint32_t second_col;
    std::uint32_t count;
    std::size_t left;
    bool overflows;
  };
  const Case cases[] = {
      {"two cells, just", 1, 2, near.most, false},
      {"two cells, one byte short", 1, 2, near.most - 1, true},
      {"after the widest gap, just", 16383, 2, near.most, false},
      {"after the widest gap, one byte short", 16383, 2, near.most - 1, true},
      {"a million cells, just", 1, 1000000, wide.most, false},
      {"a million cells, one byte short", 1, 1000000, wide.most - 1, true},
      {"not even the first cell", 1, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(c.second_col, c.count, c.left);
    EXPECT_EQ(r.overflowed, c.overflows);
    if (r.error) {
      EXPECT_EQ(r.error->kind(), Error::Kind::InvalidData);
      EXPECT_NE(r.error->text().find("pass the limit"), std::string::npos) << r.error->text();
    }
  }
}

TEST(SheetMerges, WindowMovesBothWays) {
  SheetMerges m({{0, 1, 1, 2}, {3, 2, 4, 2}});
  using K = MergePosition::Kind;
  EXPECT_EQ(m.at(0, 1), (MergePosition{K::Origin, 2, 2}));
  EXPECT_EQ(m.at(1, 2).kind, K::Covered);
  EXPECT_EQ(m.at(3, 2), (MergePosition{K::Origin, 2, 1}));
  EXPECT_EQ(m.at(2, 2).kind, K::Outside);
  EXPECT_EQ(m.at(0, 3).kind, K::Outside);
  EXPECT_EQ(m.at(1, 1).kind, K::Covered);  // back to an earlier row
  EXPECT_EQ(m.at(0, 1).kind, K::Origin);
}

TEST(SheetMerges, WideWindowsAnswerLikeNarrowOnes) {
  // Many ranges over one row, searched by column; then an overlapping set where the first range wins.
  std::vector<MergeRange> disjoint;
  for (std::uint32_t c = 0; c < 40; ++c) disjoint.push_back({c * 3, 1, c * 3 + 1, 4});
  SheetMerges m(disjoint);
  using K = MergePosition::Kind;
  for (std::uint32_t col = 0; col < 130; ++col) {
    SCOPED_TRACE(col);
    K want = col >= 120 || col % 3 == 2 ? K::Outside : col % 3 == 0 ? K::Origin : K::Covered;
    EXPECT_EQ(m.at(col, 1).kind, want);
    EXPECT_EQ(m.at(col, 3).kind, want == K::Outside ? K::Outside : K::Covered);
  }

  std::vector<MergeRange> overlapping(12, MergeRange{5, 1, 9, 1});
  overlapping.insert(overlapping.begin(), MergeRange{0, 1, 6, 1});
  SheetMerges o(overlapping);
  EXPECT_EQ(o.at(5, 1).kind, K::Covered);  // inside the first range, which decides
  EXPECT_EQ(o.at(7, 1).kind, K::Covered);
  EXPECT_EQ(o.at(0, 1), (MergePosition{K::Origin, 7, 1}));
}

}  // namespace
}  // namespace quarn::sheet
