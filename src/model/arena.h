// Storage for the many small arrays a reader builds and never frees one by one, such as the cells of
// a sheet's rows: taken from large blocks in order and released all at once when the last array
// using them is gone. Blocks of 2 MiB and more are backed by large pages where the system allows,
// so a big sheet costs a few hundred page faults instead of tens of thousands.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace quarn::model {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `size` bytes aligned to `alignment` (at most alignof(std::max_align_t)), valid while the arena lives.
  void* allocate(std::size_t size, std::size_t alignment);
  // Gives back the most recent allocation when `p` is it (a growing array that moves on), or an
  // allocation bigger than the largest block, which had a block of its own; else nothing.
  void release(void* p, std::size_t size) noexcept;
  // The bytes of the blocks the arena holds: what it takes from the heap, used or not.
  std::size_t held_bytes() const { return held_; }

 private:
  static constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
  static constexpr std::size_t kLargestBlock = std::size_t{4} << 20;
  static constexpr bool owns_block(std::size_t size) { return size > kLargestBlock; }

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t block_size_ = kFirstBlock / 2;
  std::size_t held_ = 0;
};

// Advises the kernel about fresh storage of `size` bytes at `data`: back it with large pages where
// the system allows and, with `populate`, map its pages in one call rather than one fault per page.
// Only whole pages inside the block are named; refusals change nothing.
void advise_fresh_storage(char* data, std::size_t size, bool populate) noexcept;

// An allocator drawing from a shared Arena, or from the heap when it has none. Containers copied
// from one take the heap (copies may outlive the arena's builder and never keep it alive); moved
// containers keep their arena, which lives as long as any allocator holding it.
template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  ArenaAllocator() noexcept = default;
  explicit ArenaAllocator(std::shared_ptr<Arena> arena) noexcept : arena_(std::move(arena)) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(std::size_t n) {
    if (!arena_) return std::allocator<T>().allocate(n);
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!arena_) std::allocator<T>().deallocate(p, n);
    else arena_->release(p, n * sizeof(T));
  }
  ArenaAllocator select_on_container_copy_construction() const noexcept { return {}; }

  const std::shared_ptr<Arena>& arena() const noexcept { return arena_; }

  template <typename U>
  friend bool operator==(const ArenaAllocator& a, const ArenaAllocator<U>& b) noexcept {
    return a.arena() == b.arena();
  }

 private:
  std::shared_ptr<Arena> arena_;
};

}  // namespace quarn::model
