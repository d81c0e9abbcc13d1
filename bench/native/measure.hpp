// Timing and memory measurement for the native benchmark.
//
//   MemoryProbe probe;          // returns freed heap pages, resets the peak
//   build();
//   const double mb = probe.peak_growth_mb();   // peak RSS above the start
//
// Peaks come from the kernel's resident-set high-water mark (VmHWM), reset
// through /proc/self/clear_refs; freed heap is handed back first
// (malloc_trim), so memory another engine left behind is not reused unseen.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace vk::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Median of a non-empty sample.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// (max - min) / median, the spread of a non-empty sample.
inline double spread(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return (*hi - *lo) / median(v);
}

class MemoryProbe {
 public:
  MemoryProbe();
  // Peak resident set since construction above the resident set at
  // construction, in MB; nullopt where the kernel cannot reset the peak.
  std::optional<double> peak_growth_mb() const;
  // Resident set now above the resident set at construction, in MB.
  double retained_mb() const;

 private:
  long start_kb_ = 0;
  bool peak_reset_ = false;
};

}  // namespace vk::bench
