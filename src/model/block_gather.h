// The blocks of a section whose number is known only once its part has been read: gathered in chunks,
// then moved into the section's one exact vector. A vector grown block by block would hold its old
// and new buffers at once at each doubling, three times its blocks at the worst; a final copy of
// blocks gathered whole would hold them twice. Past a few small chunks, each chunk is of a size the
// allocator maps on its own: its pages are taken as they fill, and it goes back to the system as
// soon as its blocks have moved, so the move holds the section's vector and one chunk beside it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/structure_budget.h"

namespace quarn::model {

class BlockGather {
 public:
  // The blocks are spent from `budget`, when there is one, as they are pushed (in steps).
  explicit BlockGather(StructureBudget* budget = nullptr) : budget_(budget) {}

  // Appends a block made of `item` (a block, or a paragraph, table... to make one of); InvalidData,
  // with nothing appended, when it passes the budget.
  template <typename Item>
  Result<void> push(Item&& item) {
    if (size_ == next_stop_) [[unlikely]] {
      if (auto made = make_room(); !made) return made;
    }
    chunks_.back().emplace_back(std::forward<Item>(item));
    ++size_;
    return {};
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Moves every block, in order, to the end of `out`, which is first given room for them and
  // `extra` more. The vector takes the chunks' place in the budget: it fills as they empty, one
  // chunk at most beside it. InvalidData, with nothing moved, when the room passes the budget.
  Result<void> move_to(std::vector<Block>& out, std::size_t extra = 0) {
    const std::size_t room = out.size() + size_ + extra;
    if (budget_) {
      budget_->give_back(spent_items_ * sizeof(Block));
      if (auto reserved = reserve_spent(*budget_, out, room); !reserved) return reserved;
    }
    spent_items_ = 0;
    out.reserve(room);
    for (std::vector<Block>& chunk : chunks_) {
      for (Block& block : chunk) out.push_back(std::move(block));
      std::vector<Block>().swap(chunk);
    }
    chunks_.clear();
    size_ = 0;
    next_stop_ = 0;
    return {};
  }

 private:
  // A short section takes small chunks, doubling up to what the allocator hands out of its heap;
  // a long one then takes chunks above what glibc maps on its own (32 MiB at most), whose pages
  // come as they are written. Blocks are counted as they are pushed, which is what a mapped chunk
  // takes.
  static constexpr std::size_t kFirstChunk = 16;
  static constexpr std::size_t kLastSmallChunk = 1024;
  static constexpr std::size_t kLargeChunk = (std::size_t{40} << 20) / sizeof(Block);

  // Blocks are counted in steps of this many, rather than one at a time.
  static constexpr std::size_t kSpendStep = 256;

  // Counts the next step of blocks when the last one is used up, and starts a chunk when the last
  // one is full.
  [[gnu::noinline]] Result<void> make_room() {
    if (size_ == spent_items_) {
      if (budget_) {
        if (auto spent = budget_->spend(kSpendStep * sizeof(Block)); !spent) return spent;
      }
      spent_items_ += kSpendStep;
    }
    if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
      std::size_t items = kFirstChunk;
      if (!chunks_.empty()) items = chunks_.back().capacity() < kLastSmallChunk ? 2 * chunks_.back().capacity() : kLargeChunk;
      chunks_.emplace_back().reserve(items);
    }
    next_stop_ = std::min(spent_items_, size_ + chunks_.back().capacity() - chunks_.back().size());
    return {};
  }

  StructureBudget* budget_;
  std::vector<std::vector<Block>> chunks_;
  std::size_t size_ = 0;
  std::size_t spent_items_ = 0;  // blocks counted in the budget, up to a step ahead of size_
  std::size_t next_stop_ = 0;    // where push() next counts a step or starts a chunk
};

}  // namespace quarn::model
