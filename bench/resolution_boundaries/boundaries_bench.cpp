// Boundary resolution benchmark: the word index of a 16 MiB text (ASCII and
// multilingual words, punctuation, line breaks) and the boundary pass over
// growing numbers of generated findings on it (partial words, overlapping
// findings of other labels, neighbours of one label, caller findings, person
// findings with field labels). Prints, per size, the median time of the
// rounds, the spread, nanoseconds per finding and the time relative to
// n log n at the smallest size (near 1.0 means the pass grows like n log n),
// then the index build with its throughput and the peak memory. Each round
// works on its own copy of the findings, made outside the timed part. The
// pass is first checked against its slow twin on a sample; a disagreement
// fails the run.
//
//   vk_bench_resolution_boundaries [--rounds N] [--text-mib N] [--sizes 12500,25000,...] [--check N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <vk/core/boundaries.hpp>

#include "reference_boundaries.hpp"

namespace {

using vk::core::Finding;
using vk::core::Findings;
using vk::core::FindingSource;

const char* kWords[] = {"the", "of", "and", "agreement", "party", "payment", "section", "Anna", "Berg", "John",
                        "Smith", "Acme", "Holdings", "Ltd", "Street", "Main", "12", "2020", "M\xC3\xBCller",
                        "Stra\xC3\x9F" "e", "Z\xC3\xBCrich", "Fran\xC3\xA7ois", "\xC5\x81\xC3\xB3" "d\xC5\xBA",
                        "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "\xE6\x9D\xB1\xE4\xBA\xAC",
                        "O'Neil", "rock'n'roll", "Tel:", "e-mail", "caf\xC3\xA9"};
const char* kGlue[] = {" ", " ", " ", " ", ", ", ". ", "\n", " (", ") ", "; ", " & ", "  "};
const char* kLabels[] = {"person", "organization", "address", "date", "country", "phone number"};

std::string make_text(std::size_t bytes, std::mt19937& rng) {
  std::string text;
  text.reserve(bytes + 64);
  while (text.size() < bytes) {
    text += kWords[rng() % std::size(kWords)];
    text += kGlue[rng() % std::size(kGlue)];
  }
  while (!text.empty() && !vk::core::is_char_boundary(text, static_cast<std::uint32_t>(text.size()))) text.pop_back();
  return text;
}

std::uint32_t to_boundary(const std::string& text, std::uint32_t pos) {
  while (pos > 0 && !vk::core::is_char_boundary(text, pos)) --pos;
  return pos;
}

// `count` findings at random places: most cover part of a word or two, some
// come in clusters of overlapping findings of other labels or neighbours of
// the same label.
Findings make_findings(const std::string& text, std::size_t count, std::mt19937& rng) {
  Findings out;
  out.reserve(count);
  const auto size = static_cast<std::uint32_t>(text.size());
  while (out.size() < count) {
    const std::uint32_t base = to_boundary(text, static_cast<std::uint32_t>(rng() % (size - 64)));
    const int cluster = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < cluster && out.size() < count; ++k) {
      Finding f;
      const std::uint32_t start = to_boundary(text, base + static_cast<std::uint32_t>(rng() % 12));
      const std::uint32_t end = to_boundary(text, start + 2 + static_cast<std::uint32_t>(rng() % 30));
      if (end <= start) continue;
      f.start = start;
      f.end = end;
      f.text = text.substr(start, end - start);
      f.label = kLabels[rng() % std::size(kLabels)];
      const unsigned r = rng() % 20;
      f.source = r == 0 ? FindingSource::Caller : r < 3 ? FindingSource::Trigger : r < 10 ? FindingSource::Regex
                                                                                        : FindingSource::DenyList;
      f.score = 0.5 + 0.1 * static_cast<double>(rng() % 5);
      out.push_back(std::move(f));
    }
  }
  return out;
}

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

std::vector<std::size_t> parse_sizes(const char* list) {
  std::vector<std::size_t> sizes;
  for (const char* p = list; *p;) {
    sizes.push_back(std::strtoull(p, const_cast<char**>(&p), 10));
    if (*p == ',') ++p;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::size_t text_mib = 16;
  std::size_t check = 3000;
  std::vector<std::size_t> sizes = {12500, 25000, 50000, 100000};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--rounds") rounds = std::atoi(argv[i + 1]);
    else if (arg == "--text-mib") text_mib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (arg == "--sizes") sizes = parse_sizes(argv[i + 1]);
    else if (arg == "--check") check = std::strtoull(argv[i + 1], nullptr, 10);
  }
  std::mt19937 rng(20261214);
  const std::string text = make_text(text_mib * 1024 * 1024, rng);
  const std::vector<std::string> stubs = {"[image"};
  const std::vector<std::string> fields = {"tel", "e-mail"};

  if (check > 0) {
    const Findings sample = make_findings(text, check, rng);
    vk::core::WordBoundaryIndexSlot slot;
    auto fast = vk::core::resolve_entity_boundaries(sample, text, slot, stubs, fields);
    auto slow = vk::core::reference::resolve_boundaries_slowly(sample, text, stubs, fields);
    if (!fast || !slow || *fast != *slow) {
      std::fprintf(stderr, "boundary pass disagrees with its slow twin on %zu findings\n", check);
      return 1;
    }
    std::printf("check: %zu findings agree with the slow twin (%zu resolved)\n", check, fast->size());
  }

  std::vector<double> index_ms;
  vk::core::WordBoundaryIndex index;
  for (int r = 0; r < rounds; ++r) {
    const double t0 = now_ms();
    index = vk::core::build_word_boundary_index(text);
    index_ms.push_back(now_ms() - t0);
  }

  std::printf("\nboundary pass on %.1f MiB of text (index prebuilt), %d rounds\n",
              static_cast<double>(text.size()) / (1024.0 * 1024.0), rounds);
  std::printf("%10s %10s %10s %12s %12s %10s\n", "findings", "median ms", "spread %", "ns/finding", "vs n log n",
              "resolved");
  double base_per_nlogn = 0;
  for (std::size_t n : sizes) {
    const Findings findings = make_findings(text, n, rng);
    std::vector<double> times;
    std::size_t resolved = 0;
    for (int r = 0; r < rounds; ++r) {
      Findings copy = findings;
      vk::core::WordBoundaryIndexSlot slot;
      slot.get(text);  // the run's index, built before the pass
      const double t0 = now_ms();
      auto out = vk::core::resolve_entity_boundaries(std::move(copy), text, slot, stubs, fields);
      times.push_back(now_ms() - t0);
      if (!out) {
        std::fprintf(stderr, "pass failed: %s\n", out.error().message().c_str());
        return 1;
      }
      resolved = out->size();
    }
    const double med = median(times);
    const double spread = 100.0 * (*std::max_element(times.begin(), times.end()) -
                                   *std::min_element(times.begin(), times.end())) / std::max(med, 1e-9);
    const double nlogn = static_cast<double>(n) * std::log2(static_cast<double>(n));
    const double per = med / nlogn;
    if (base_per_nlogn == 0) base_per_nlogn = per;
    std::printf("%10zu %10.2f %10.1f %12.1f %12.2f %10zu\n", n, med, spread, 1e6 * med / static_cast<double>(n),
                per / base_per_nlogn, resolved);
  }
  const double index_med = median(index_ms);
  std::printf("\nword index: %.1f ms median over %d builds, %.0f MB/s, %zu boundaries, %zu stop offsets\n",
              index_med, rounds, static_cast<double>(text.size()) / 1e6 / (index_med / 1e3), index.boundaries.size(),
              index.start_stops.size() + index.end_stops.size());
  std::printf("peak memory: %ld MiB\n", peak_rss_mib());
  return 0;
}
