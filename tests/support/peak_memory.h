// The peak resident memory of the test process, for tests that bound what a hostile input can make
// the library hold at once. Linux only: elsewhere nothing is measured.
#pragma once

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quarn::test_support {

namespace detail {
// A "Vm...:" line of /proc/self/status, in bytes.
inline std::optional<std::size_t> status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) != 0) continue;
    return static_cast<std::size_t>(std::stoull(line.substr(key.size()))) * 1024;  // "    1234 kB"
  }
  return std::nullopt;
}
}  // namespace detail

// Measures the growth of the process's peak resident memory over a stretch of code: the mark is
// reset when the probe is made (writing 5 to /proc/self/clear_refs, after handing freed memory back
// to the system), and growth() is the peak since then less the resident memory at that moment. Nothing when the system cannot reset the mark.
class PeakMemoryProbe {
 public:
  PeakMemoryProbe() {
#if defined(__GLIBC__)
    malloc_trim(0);  // memory freed earlier, still resident, would hide new allocations
#endif
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    if (!clear) return;
    start_ = detail::status_bytes("VmRSS:");
  }

  std::optional<std::size_t> growth() const {
    if (!start_) return std::nullopt;
    std::optional<std::size_t> peak = detail::status_bytes("VmHWM:");
    if (!peak) return std::nullopt;
    return *peak > *start_ ? *peak - *start_ : 0;
  }

 private:
  std::optional<std::size_t> start_;
};

}  // namespace quarn::test_support
