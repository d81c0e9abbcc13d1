// Entity resolution benchmark: overlap resolution, span trimming, the label
// and score filter, the confidence boost and the whole post-detection
// pipeline over generated findings on a large text, at growing finding
// counts. Prints, per pass and size, the median time of the rounds, the
// spread, nanoseconds per finding and the time relative to n log n at the
// smallest size (near 1.0 means the pass grows like n log n). Each round
// works on its own copy of the findings, made outside the timed part. Overlap
// resolution is also checked against the plain quadratic sweep on a sample.
//
//   vk_bench_resolution [--rounds N] [--sizes 25000,50000,100000,200000] [--check N]
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <vk/core/resolution.hpp>
#include <vk/core/span_text.hpp>

#include "reference_overlap.hpp"

namespace {

using vk::core::Finding;
using vk::core::Findings;
using vk::core::FindingSource;
using S = FindingSource;

struct Corpus {
  std::string text;
  Findings findings;
};

// One kind of entity site: its text and the findings the detectors would
// report on it, as (start, end) offsets into the site text.
struct SiteFinding {
  std::uint32_t start, end;
  const char* label;
  S source;
};
struct Site {
  const char* text;
  std::vector<SiteFinding> findings;
};

const std::vector<Site>& sites() {
  static const std::vector<Site> kSites = {
      {"Anna Berg,", {{0, 10, "person", S::DenyList}, {0, 4, "person", S::Trigger}}},
      {"IBAN DE89370400440532013000.", {{5, 28, "iban", S::Trigger}, {5, 27, "iban", S::Regex}}},
      {"12 Main St.", {{0, 11, "address", S::Regex}}},
      {"Acme Holding Ltd.", {{0, 17, "organization", S::Gazetteer}, {0, 12, "organization", S::LegalForm},
                             {5, 12, "address", S::DenyList}}},
      {"12.05.2020", {{0, 10, "date", S::Regex}, {0, 5, "date", S::Trigger}}},
      {"\"Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m\"", {{0, 17, "person", S::DenyList}, {1, 5, "person", S::Regex}}},
      {"\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD, Japan", {{0, 9, "location", S::Gazetteer}, {11, 16, "country", S::Country},
                                                       {0, 16, "address", S::Regex}}},
      {"+49 30 1234567", {{0, 14, "phone number", S::Regex}, {0, 14, "registration number", S::Regex}}},
      {"jane@example.org", {{0, 16, "email address", S::Regex}, {0, 4, "person", S::Caller}}},
      {"Springfield", {{0, 11, "location", S::Gazetteer}}},
  };
  return kSites;
}

const char* kFiller[] = {"the report was filed on time and ", "see section 4 of the agreement; ",
                         "\n", "payments are due within thirty days. ", "vgl. Anlage 2 zur Vereinbarung, "};

// About `count` findings over a text of sites and filler words.
Corpus make_corpus(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> score(0.3, 1.0);
  Corpus c;
  while (c.findings.size() < count) {
    c.text += kFiller[rng() % std::size(kFiller)];
    const Site& site = sites()[rng() % sites().size()];
    const auto base = static_cast<std::uint32_t>(c.text.size());
    c.text += site.text;
    c.text += ' ';
    for (const SiteFinding& sf : site.findings) {
      if (rng() % 5 == 0) continue;  // not every detector fires everywhere
      if (!vk::core::is_valid_span(site.text, sf.start, sf.end)) std::abort();  // a typo in the site table
      Finding f;
      f.label = sf.label;
      f.start = base + sf.start;
      f.end = base + sf.end;
      f.text = c.text.substr(f.start, f.end - f.start);
      f.source = sf.source;
      f.score = score(rng);
      c.findings.push_back(std::move(f));
    }
  }
  // Detectors report row by row, not in text order.
  std::stable_partition(c.findings.begin(), c.findings.end(),
                        [](const Finding& f) { return f.source == S::Regex; });
  return c;
}

struct Timing {
  double median_ms, min_ms, max_ms;
};

// Times `run` on a fresh copy of the findings per round (the passes consume
// their input; the copy is made outside the timed part), after one round
// that is not counted.
Timing time_rounds(int rounds, const Findings& input, const std::function<void(Findings)>& run) {
  std::vector<double> ms;
  for (int r = 0; r <= rounds; ++r) {
    Findings copy = input;
    const auto t0 = std::chrono::steady_clock::now();
    run(std::move(copy));
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (r > 0) ms.push_back(elapsed);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

std::string key(const Findings& findings) {
  std::string out;
  for (const Finding& f : findings) {
    out += std::to_string(f.start) + "-" + std::to_string(f.end) + f.label +
           std::string(vk::core::finding_source_name(f.source)) + ";";
  }
  return out;
}

// Overlap resolution against the plain sweep on `count` findings, on a text
// of letters only so that survivor trimming leaves the spans alone.
bool check_against_plain_sweep(std::size_t count) {
  Corpus c = make_corpus(count, 7);
  const std::string letters(c.text.size(), 'a');
  Findings fast;
  Findings plain;
  const Timing t_fast =
      time_rounds(1, c.findings, [&](Findings in) { fast = vk::core::resolve_overlapping_findings(in, letters); });
  const Timing t_plain =
      time_rounds(1, c.findings, [&](Findings in) { plain = vk::core::testing::reference_resolve_overlaps(in); });
  const bool same = key(fast) == key(plain);
  std::printf("check: %zu findings, %zu kept, sweep %.2f ms, plain sweep %.2f ms (%.1fx), answers %s\n",
              c.findings.size(), fast.size(), t_fast.median_ms, t_plain.median_ms, t_plain.median_ms / t_fast.median_ms,
              same ? "agree" : "DIFFER");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process: otherwise every round maps its large
  // vectors afresh and the kernel's page zeroing, not the pass, dominates
  // the growth from one size to the next.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  int rounds = 5;
  std::vector<std::size_t> sizes = {25'000, 50'000, 100'000, 200'000};
  std::size_t check = 20'000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (arg == "--check") {
      check = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (arg == "--sizes") {
      sizes.clear();
      for (const char* p = argv[i + 1]; *p;) {
        char* end = nullptr;
        sizes.push_back(std::strtoull(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
      }
    }
  }

  const bool agree = check == 0 || check_against_plain_sweep(check);

  const double threshold = 0.5;
  struct Pass {
    const char* name;
    std::function<void(const std::string&, Findings)> run;
  };
  const std::vector<Pass> passes = {
      {"overlap resolution",
       [](const std::string& text, Findings in) { (void)vk::core::resolve_overlapping_findings(in, text); }},
      {"span trimming",
       [](const std::string& text, Findings in) { (void)vk::core::trim_finding_boundaries(std::move(in), text); }},
      {"label and score filter",
       [&](const std::string&, Findings in) {
         (void)vk::core::filter_by_labels_and_score(std::move(in), {}, threshold);
       }},
      {"confidence boost",
       [&](const std::string& text, Findings in) {
         (void)vk::core::apply_confidence_boost(std::move(in), text, {}, threshold);
       }},
      {"whole pipeline",
       [&](const std::string& text, Findings in) {
         vk::core::PostDetectionOptions options;
         options.threshold = threshold;
         auto resolved = vk::core::run_post_detection(options, std::move(in), {}, text, nullptr, nullptr);
         if (!resolved) {
           std::fprintf(stderr, "pipeline failed: %s\n", resolved.error().message().c_str());
           std::abort();
         }
       }},
  };

  std::printf("%-24s %10s %10s %10s %18s %10s %12s\n", "pass", "findings", "text MB", "median ms", "spread ms",
              "ns/finding", "vs n log n");
  for (const Pass& pass : passes) {
    double base = 0.0;
    for (std::size_t size : sizes) {
      const Corpus c = make_corpus(size, 42);
      const Timing t = time_rounds(rounds, c.findings, [&](Findings in) { pass.run(c.text, std::move(in)); });
      const double n = static_cast<double>(c.findings.size());
      const double per_nlogn = t.median_ms / (n * std::log2(n));
      if (base == 0.0) base = per_nlogn;
      std::printf("%-24s %10zu %10.1f %10.2f %8.2f-%-9.2f %10.0f %12.2f\n", pass.name, c.findings.size(),
                  c.text.size() / 1e6, t.median_ms, t.min_ms, t.max_ms, t.median_ms * 1e6 / n, per_nlogn / base);
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return agree ? 0 : 1;
}
