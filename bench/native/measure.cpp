#include "measure.hpp"

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace vk::bench {
namespace {

// A "Vm...:" line of /proc/self/status, in kB (0 when unreadable).
long status_kb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (!std::strncmp(line, key, n) && line[n] == ':') {
      kb = std::atol(line + n + 1);
      break;
    }
  std::fclose(f);
  return kb;
}

// Writing 5 to clear_refs resets VmHWM to the current resident set (Linux 4.0+).
bool reset_peak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

MemoryProbe::MemoryProbe() {
  malloc_trim(0);
  peak_reset_ = reset_peak();
  start_kb_ = status_kb("VmRSS");
}

std::optional<double> MemoryProbe::peak_growth_mb() const {
  if (!peak_reset_) return std::nullopt;
  return std::max(0L, status_kb("VmHWM") - start_kb_) * 1024.0 / 1e6;
}

double MemoryProbe::retained_mb() const { return std::max(0L, status_kb("VmRSS") - start_kb_) * 1024.0 / 1e6; }

}  // namespace vk::bench
