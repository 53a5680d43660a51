// Replaces the global allocation functions of the benchmark binary to count live heap bytes.
#include "heap_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

// These plain globals are shared by allocate, release and the quarn::bench functions, with no
// locking, so the figures hold only when a single thread allocates while counting.
bool counting = false;
std::size_t live = 0;
std::size_t peak = 0;

void* allocate(std::size_t size) {
  // A zero-byte request becomes one byte, so a successful new still returns a distinct, non-null
  // block.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (counting) {
    // malloc_usable_size can exceed the requested size. release subtracts the same measure, so a
    // block counted when allocated cancels exactly when freed.
    live += malloc_usable_size(p);
    if (live > peak) peak = live;
  }
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  if (counting) {
    const std::size_t size = malloc_usable_size(p);
    // Blocks allocated before counting started may be freed during it.
    live = size > live ? 0 : live - size;
  }
  std::free(p);
}

}  // namespace

namespace quarn::bench {

void start_heap_count() {
  // Blocks allocated earlier are not counted in live, and the clamp in release absorbs their later
  // frees.
  live = 0;
  peak = 0;
  counting = true;
}

void stop_heap_count() { counting = false; }

std::size_t peak_heap_bytes() { return peak; }

std::size_t live_heap_bytes() { return live; }

}  // namespace quarn::bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms reuse allocate and turn its bad_alloc into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
