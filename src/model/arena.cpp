// Block storage released all at once.
#include "model/arena.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quarn::model {

void advise_fresh_storage([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size,
                          [[maybe_unused]] bool populate) noexcept {
#if defined(__linux__)
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + size) / page * page;
  if (last <= first) return;
  void* const region = reinterpret_cast<void*>(first);
  const std::size_t length = last - first;
#if defined(MADV_HUGEPAGE)
  (void)madvise(region, length, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
  if (populate) (void)madvise(region, length, MADV_POPULATE_WRITE);
#endif
#endif
}

void* Arena::allocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  const auto at = reinterpret_cast<std::uintptr_t>(next_);
  const std::uintptr_t aligned = (at + alignment - 1) / alignment * alignment;
  if (next_ != nullptr && aligned <= reinterpret_cast<std::uintptr_t>(end_) &&
      size <= static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(end_) - aligned)) {
    next_ = reinterpret_cast<char*>(aligned + size);
    return reinterpret_cast<void*>(aligned);
  }
  if (owns_block(size)) {
    // Bigger than any block: a block of its own, given back on release, beside the block in use.
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    held_ += size;
    advise_fresh_storage(blocks_.back().get(), size, false);
    return blocks_.back().get();
  }
  // A new block, twice the last up to the largest size, or the request alone when it is bigger.
  block_size_ = std::min(block_size_ * 2, kLargestBlock);
  const std::size_t block = std::max(block_size_, size + alignof(std::max_align_t));
  blocks_.push_back(std::unique_ptr<char[]>(new char[block]));
  held_ += block;
  char* start = blocks_.back().get();
  if (block >= (std::size_t{2} << 20)) advise_fresh_storage(start, block, false);
  next_ = start + size;  // new char[] is aligned for any fundamental type
  end_ = start + block;
  return start;
}

void Arena::release(void* p, std::size_t size) noexcept {
  if (size == 0) size = 1;
  char* const start = static_cast<char*>(p);
  if (owns_block(size)) {
    // A row that grows past the largest block moves on and gives its old storage back at once,
    // rather than holding every size it had.
    for (std::size_t i = blocks_.size(); i-- > 0;) {
      if (blocks_[i].get() != start) continue;
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
      held_ -= size;
      return;
    }
  }
  if (start + size == next_) next_ = start;
}

}  // namespace quarn::model
