#include "model/structure_budget.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// AddressSanitizer's allocator sizes blocks its own way.
#if defined(__SANITIZE_ADDRESS__)
#define QUARN_GLIBC_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_GLIBC_HEAP 0
#endif
#endif
#if !defined(QUARN_GLIBC_HEAP) && defined(__GLIBC__)
#define QUARN_GLIBC_HEAP 1
#endif
#if !defined(QUARN_GLIBC_HEAP)
#define QUARN_GLIBC_HEAP 0
#endif

#include "model/block_gather.h"

namespace quarn::model {
namespace {

// The budget holds a model to what it allocates: a block's size is the allocator's, not the bytes
// asked for. Where the allocator can say, its answer is the budget's.
TEST(StructureBudget, HeapBlocksAreWhatTheAllocatorTakes) {
#if QUARN_GLIBC_HEAP
  for (const std::size_t size : {1, 8, 16, 24, 25, 40, 88, 104, 112, 1000, 4096, 100000}) {
    SCOPED_TRACE(size);
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    // The usable size and the header word before it.
    EXPECT_EQ(heap_block_bytes(size), malloc_usable_size(block) + sizeof(std::size_t));
    std::free(block);
  }
#endif
  EXPECT_EQ(heap_block_bytes(0), 0U);
  EXPECT_EQ(array_bytes<TextRun>(0), 0U);
}

TEST(StructureBudget, AMovedBlockFitsBesideTheOldOneThenGivesItBack) {
  struct Case {
    const char* name;
    std::size_t held, old_bytes, new_bytes;
    bool fits;
    std::size_t spent_after;
  };
  // A budget of 1000 bytes, which the test takes as the limit less a constant.
  const Case cases[] = {
      {"grows within the room", 500, 200, 400, true, 700},
      {"new block fills the room exactly", 600, 200, 400, true, 800},
      {"new block fits alone but not beside the old one", 700, 200, 400, false, 1000},
      {"shrinks", 900, 400, 100, true, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StructureBudget budget(0);
    ASSERT_TRUE(budget.spend(budget.limit() - 1000));
    const std::size_t base = budget.spent();
    ASSERT_TRUE(budget.spend(c.held));
    EXPECT_EQ(budget.move_block(c.old_bytes, c.new_bytes).has_value(), c.fits);
    EXPECT_EQ(budget.spent() - base, c.spent_after);
    EXPECT_EQ(budget.passed(), !c.fits);
  }
}

TEST(StructureBudget, NothingComesBackOnceThePassIsRefused) {
  StructureBudget budget(0);
  ASSERT_TRUE(budget.spend(100));
  budget.give_back(40);
  EXPECT_EQ(budget.spent(), 60U);
  budget.give_back(1000);
  EXPECT_EQ(budget.spent(), 0U);

  const auto refused = budget.spend(budget.limit() + 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), Error::Kind::InvalidData);
  EXPECT_EQ(refused.error().message(), "Invalid data: the document's paragraphs, runs and cells pass the limit of 768 MiB");
  budget.give_back(1000);
  EXPECT_TRUE(budget.passed());
  EXPECT_FALSE(budget.spend(1));
}

TEST(StructureBudget, TheLimitGrowsWithTheFileBeyondItsFloor) {
  EXPECT_EQ(StructureBudget(0).limit(), kMinStructureBytes);
  EXPECT_EQ(StructureBudget(kMinStructureBytes / kStructureBytesPerInputByte).limit(), kMinStructureBytes);
  EXPECT_EQ(StructureBudget(std::size_t{100} << 20).limit(), (std::size_t{100} << 20) * kStructureBytesPerInputByte);
}

// A list grows as it would by itself, and the budget holds its block at every step: what it holds at
// the end is the list's block, whatever blocks it went through.
TEST(StructureBudget, AListThatGrowsHoldsItsLastBlock) {
  StructureBudget budget(0);
  std::vector<TextRun> runs;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(make_room(budget, runs));
    runs.emplace_back();
    EXPECT_EQ(budget.spent(), array_bytes<TextRun>(runs.capacity()));
  }
  EXPECT_EQ(runs.capacity(), 128U);
  shrink_spent(budget, runs);
  EXPECT_EQ(runs.capacity(), 100U);
  EXPECT_EQ(budget.spent(), array_bytes<TextRun>(100));

  // Refused when the larger block does not fit beside the old one; the list is left as it was.
  StructureBudget tight(0);
  std::vector<TextRun> full(4);
  // Everything held, the list's block of 4 included, leaves one byte too few for a block of 8.
  ASSERT_TRUE(tight.spend(tight.limit() - array_bytes<TextRun>(8) + 1));
  ASSERT_FALSE(make_room(tight, full));
  EXPECT_EQ(full.capacity(), 4U);
}

TEST(StructureBudget, ACellHoldingItsTextAloneHoldsNothingMore) {
  struct Case {
    const char* name;
    std::vector<Paragraph> paragraphs;
    bool text_alone;
  };
  Paragraph bold = Paragraph::with_text("b");
  bold.runs[0].style.bold = true;
  const Case cases[] = {
      {"empty", {}, true},
      {"short text", {Paragraph::with_text("1.5")}, true},
      {"long text", {Paragraph::with_text(std::string(100, 'x'))}, true},
      {"bold run", {bold}, false},
      {"two paragraphs", {Paragraph::with_text("a"), Paragraph::with_text("b")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellContent content;
    content = c.paragraphs;
    if (c.text_alone) {
      EXPECT_EQ(held_bytes(content), 0U);
    } else {
      const std::vector<Paragraph>& held = content.paragraphs();
      EXPECT_EQ(held_bytes(content), heap_block_bytes(sizeof held) + held_bytes(held));
      EXPECT_GE(held_bytes(content), array_bytes<Paragraph>(c.paragraphs.size()) + array_bytes<TextRun>(1));
    }
  }
}

// Blocks come out of the gather in order, and the budget then holds the section's one exact list.
TEST(BlockGather, MovesBlocksInOrderIntoOneList) {
  for (const std::size_t count : {0, 1, 16, 17, 1000}) {
    SCOPED_TRACE(count);
    StructureBudget budget(0);
    BlockGather gather(&budget);
    for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(gather.push(Paragraph::with_text(std::to_string(i))));
    EXPECT_EQ(gather.size(), count);
    std::vector<Block> content;
    ASSERT_TRUE(gather.move_to(content, 2));
    ASSERT_EQ(content.size(), count);
    EXPECT_EQ(content.capacity(), count + 2);
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(std::get<Paragraph>(content[i]).plain_text(), std::to_string(i));
    EXPECT_EQ(budget.spent(), array_bytes<Block>(count + 2));
    EXPECT_TRUE(gather.empty());
  }
}

}  // namespace
}  // namespace quarn::model
