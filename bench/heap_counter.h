// Live and peak heap bytes of the benchmark process, for the memory figures of the benchmarks.
#pragma once

#include <cstddef>

namespace quarn::bench {

// Counting is off until start_heap_count(); it then tracks every operator new / delete of the
// process (single-threaded use only) until stop_heap_count().
void start_heap_count();
void stop_heap_count();
// Highest total of bytes allocated since start_heap_count() and still live at one time.
std::size_t peak_heap_bytes();
// Bytes allocated since start_heap_count() and still live.
std::size_t live_heap_bytes();

}  // namespace quarn::bench
