// Cost of diagnostics in a detection run: the same run over the same text and
// matches with no collector, a summary collector and a detailed collector.
// Each measured run is bracketed by callgrind client requests, so under
// `valgrind --tool=callgrind --collect-atstart=no` every run's instruction
// count lands in its own dump; run natively the requests cost nothing and the
// program reports heap allocations per run, counted by a replaced operator
// new. A run without a collector must allocate exactly as much with 1 or 1,000
// findings' worth of events pending, and never a byte for an event.
//
//   exec_bench [--matches N] [--rounds R]
#include <valgrind/callgrind.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <vk/core/executor.hpp>
#include <vk/core/regex_detectors.hpp>
#include <vk/pipeline/detector_table.hpp>

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vk::core;

struct Workload {
  std::string text;
  RegexMetaTable table;
  SearchMatchLists matches;
  RunServices services;
};

Workload make_workload(std::uint32_t match_count) {
  Workload w;
  for (std::uint32_t i = 0; i < match_count; ++i) w.text += "code ABC" + std::to_string(i % 10) + " and more text\n";
  w.table = bind_regex_validators({CoreRegexMatchMeta{.label = "identification code number", .score = 0.6}}, 0, 1, "regex_meta").value();
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < match_count; ++i) {
    const std::uint32_t start = static_cast<std::uint32_t>(w.text.find("ABC", at));
    w.matches.regex.push_back(SearchMatch{.kind = 1, .pattern = 0, .start = start, .end = start + 4});
    at = start + 4;
  }
  w.services.detection.regex_meta = &w.table;
  w.services.rows = kDetectorTable;
  w.services.search = [&w](std::string_view, DiagnosticsCollector*) -> std::expected<SearchMatchLists, CoreError> {
    return w.matches;
  };
  w.services.resolve = [](Findings detected, std::span<const Finding>, const TextView&, DiagnosticsCollector*,
                          DiagnosticsBatchObserver*) -> std::expected<Findings, CoreError> { return detected; };
  w.services.redact = [](std::string_view, std::span<const RedactionEntity> entities,
                         const RunOptions&) -> std::expected<RedactionOutput, CoreError> {
    RedactionOutput out;
    out.entity_count = entities.size();
    return out;
  };
  return w;
}

struct Measured {
  std::uint64_t allocations = 0;
  std::uint64_t events = 0;
  std::uint64_t findings = 0;
};

Measured measure(const Workload& w, DiagnosticsCollector* collector, const char* dump_name) {
  const std::uint64_t before = g_allocations.load();
  CALLGRIND_TOGGLE_COLLECT;
  auto result = run_with_services(w.services, w.text, {}, {.collector = collector}, nullptr, nullptr);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(dump_name);
  const std::uint64_t after = g_allocations.load();
  if (!result) {
    std::fprintf(stderr, "run failed: %s\n", result.error().message().c_str());
    std::exit(1);
  }
  return Measured{.allocations = after - before,
                  .events = collector ? collector->events.size() : 0,
                  .findings = result->resolved_entities.size()};
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t match_count = 1000;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--matches") match_count = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    if (flag == "--rounds") rounds = std::atoi(argv[i + 1]);
  }
  const Workload w = make_workload(match_count);
  std::printf("{\"matches\": %u, \"text_bytes\": %zu, \"runs\": [", match_count, w.text.size());
  for (int round = 0; round < rounds; ++round) {
    DiagnosticsCollector summary{.detailed = false};
    DiagnosticsCollector detailed{.detailed = true};
    const Measured none = measure(w, nullptr, "none");
    const Measured sum = measure(w, &summary, "summary");
    const Measured det = measure(w, &detailed, "detailed");
    std::printf("%s{\"none\": [%llu, %llu], \"summary\": [%llu, %llu], \"detailed\": [%llu, %llu], \"findings\": %llu}",
                round ? ", " : "", (unsigned long long)none.allocations, (unsigned long long)none.events,
                (unsigned long long)sum.allocations, (unsigned long long)sum.events,
                (unsigned long long)det.allocations, (unsigned long long)det.events,
                (unsigned long long)none.findings);
  }
  std::printf("]}\n");
  return 0;
}
