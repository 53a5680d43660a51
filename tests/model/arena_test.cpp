// The arena that sheet rows draw their cells from, and the allocator over it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/arena.h"
#include "model/table.h"

namespace quarn::model {
namespace {

TEST(Arena, AllocationsAreAlignedDisjointAndSurviveNewBlocks) {
  Arena arena;
  struct Case {
    std::size_t size;
    std::size_t alignment;
  };
  // Small and odd sizes, then requests larger than any block, which get blocks of their own.
  const Case cases[] = {{1, 1}, {3, 8}, {56, 8}, {7, 16}, {100000, 8}, {9u << 20, 16}, {5, 4}, {24u << 20, 8}, {8, 8}};
  std::vector<std::pair<unsigned char*, std::size_t>> taken;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      auto* p = static_cast<unsigned char*>(arena.allocate(c.size, c.alignment));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.alignment, 0u);
      p[0] = static_cast<unsigned char>(taken.size());
      p[c.size - 1] = static_cast<unsigned char>(taken.size());
      taken.emplace_back(p, c.size);
    }
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(taken[i].first[0], static_cast<unsigned char>(i));
    EXPECT_EQ(taken[i].first[taken[i].second - 1], static_cast<unsigned char>(i));
  }
}

TEST(Arena, ReleaseGivesBackOnlyTheLatestAllocation) {
  Arena arena;
  void* a = arena.allocate(64, 8);
  void* b = arena.allocate(64, 8);
  arena.release(a, 64);  // not the latest: kept
  EXPECT_NE(arena.allocate(64, 8), a);
  void* c = arena.allocate(32, 8);
  arena.release(c, 32);
  EXPECT_EQ(arena.allocate(32, 8), c);
  EXPECT_NE(b, c);
}

// A row growing past the largest block moves from block to block of its own, each given back as it
// moves on; the small allocations taken between them stay where they are.
TEST(Arena, LargeAllocationsAreGivenBackOnRelease) {
  Arena arena;
  std::vector<std::pair<unsigned char*, std::size_t>> small;
  std::size_t size = 5u << 20;
  auto* grown = static_cast<unsigned char*>(arena.allocate(size, 16));
  for (int round = 0; round < 4; ++round) {
    auto* s = static_cast<unsigned char*>(arena.allocate(8, 8));
    s[0] = static_cast<unsigned char>(round + 1);
    small.emplace_back(s, 8);
    auto* next = static_cast<unsigned char*>(arena.allocate(2 * size, 16));
    next[2 * size - 1] = static_cast<unsigned char>(round);
    arena.release(grown, size);
    grown = next;
    size *= 2;
  }
  EXPECT_EQ(grown[size - 1], 3);
  for (std::size_t i = 0; i < small.size(); ++i) EXPECT_EQ(small[i].first[0], static_cast<unsigned char>(i + 1));
}

Cell text_cell(const std::string& text) { return Cell::with_text(text); }

TEST(ArenaAllocator, RowsKeepTheirArenaAliveAndCopiesTakeTheHeap) {
  std::vector<Row> rows;
  Row copied;
  {
    auto arena = std::make_shared<Arena>();
    Row row;
    row.cells = CellList(ArenaAllocator<Cell>(arena));
    for (int i = 0; i < 1000; ++i) row.cells.push_back(text_cell("cell number " + std::to_string(i) + " of a long row"));
    copied = row;
    EXPECT_EQ(copied.cells.get_allocator().arena(), nullptr);
    EXPECT_EQ(Row(row).cells.get_allocator().arena(), nullptr);
    rows.push_back(std::move(row));
    EXPECT_EQ(rows.back().cells.get_allocator().arena(), arena);
  }
  // The builder's handle is gone; the moved row still holds the arena.
  ASSERT_EQ(rows.back().cells.size(), 1000u);
  EXPECT_EQ(rows.back().cells[999].plain_text(), "cell number 999 of a long row");
  EXPECT_TRUE(rows.back() == copied);
  rows.back().cells.push_back(text_cell("grown after the builder"));
  EXPECT_EQ(rows.back().cells.back().plain_text(), "grown after the builder");

  // Assigning a heap row over an arena row, and the other way round, keeps both intact.
  Row heap_row;
  heap_row.cells.push_back(text_cell("heap"));
  Row target = std::move(rows.back());
  target = heap_row;
  EXPECT_EQ(target.cells.size(), 1u);
  heap_row = copied;
  EXPECT_EQ(heap_row.cells.size(), 1000u);
}

}  // namespace
}  // namespace quarn::model
