// Legal-form detector benchmark: texts holding 1,000 to 100,000 legal-form
// suffixes (company lists, institutional names, prose between them), dense
// and sparse. For each size it times the whole detector (match scan, left
// walk, candidate filter, screening, name extent, duplicate removal) and,
// separately, the candidate filter against its pairwise twin on the same
// candidates, after checking that both keep the same candidates. The
// per-suffix time of the tree-based filter stays flat while the pairwise
// twin's grows with the count: O(n log n) against O(n^2).
//
//   vk_bench_legal_form [rounds]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/legal_form.hpp>

namespace {

using namespace vk::core;
using Clock = std::chrono::steady_clock;

LegalFormData make_data() {
  CoreLegalFormData s;
  s.suffixes = {"Ltd", "GmbH", "Inc.", "S.A.", "AG", "University"};
  s.normalized_boundary_suffixes = {"ltd", "gmbh", "inc"};
  s.normalized_suffix_words = {"ltd", "gmbh", "inc"};
  s.role_heads = {"director"};
  s.sentence_verb_indicators = {"acquired", "is", "signed"};
  s.clause_noun_heads = {"agreement"};
  s.connector_words = {"&", "and", "of", "the"};
  s.and_connector_words = {"&", "and"};
  s.in_name_prepositions = {"of"};
  s.company_suffix_words = {"holdings"};
  s.institutional_heads = {"university"};
  s.institutional_complement_heads = {"university"};
  s.institutional_complement_starters = {"of"};
  s.institutional_complement_connectors = {"of", "the"};
  return *build_legal_form_data({"Contents"}, std::move(s))->data;
}

const char* const kNames[] = {"Acme", "Beta", "Nordwind", "Müller", "Söhne", "Orion", "Vega", "Atlas", "Kappa",
                              "Lumen", "Zenith", "Helios"};
const char* const kSuffixes[] = {"Ltd", "GmbH", "Inc.", "S.A.", "AG"};
const char* const kProse[] = {"the parties", "acquired", "signed the agreement with", "and then", "is owned by",
                              "as agreed with"};

// `count` suffixes; dense texts list companies separated by commas and "&",
// sparse ones put a clause of prose between two names.
std::string make_text(std::size_t count, bool dense, std::mt19937& rng) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 50 == 49) {
      text += "the University of ";
      text += kNames[rng() % 12];
      text += dense ? ", " : " is here. ";
      continue;
    }
    const std::size_t words = 1 + rng() % 3;
    for (std::size_t w = 0; w < words; ++w) {
      text += kNames[rng() % 12];
      text += (rng() % 7 == 0) ? " & " : " ";
    }
    text += kSuffixes[rng() % 5];
    if (dense) {
      text += (rng() % 3 == 0) ? " and " : ", ";
    } else {
      text += ' ';
      text += kProse[rng() % 6];
      text += (rng() % 5 == 0) ? ".\n" : " ";
    }
  }
  return text;
}

SearchMatches suffix_matches(std::string_view text, const LegalFormData& data) {
  SearchMatches out;
  for (std::size_t i = 0; i < data.suffixes.size(); ++i) {
    const std::string& s = data.suffixes[i];
    for (std::size_t p = text.find(s); p != std::string_view::npos; p = text.find(s, p + 1)) {
      out.push_back(SearchMatch{.pattern = static_cast<std::uint32_t>(i),
                                .start = static_cast<std::uint32_t>(p),
                                .end = static_cast<std::uint32_t>(p + s.size())});
    }
  }
  std::sort(out.begin(), out.end(), [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; });
  return out;
}

struct Stats {
  double median;
  double low;
  double high;
};

template <class F>
Stats time_rounds(int rounds, F&& f) {
  std::vector<double> seconds;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    f();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return {seconds[seconds.size() / 2], seconds.front(), seconds.back()};
}

long peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const LegalFormData data = make_data();
  constexpr std::size_t kPairwiseLimit = 20'000;
  std::printf("%-7s %8s %9s %10s %12s %12s %12s %12s %9s\n", "text", "suffixes", "MiB", "findings",
              "detector s", "filter s", "filter ns/n", "pairwise s", "ratio");
  for (bool dense : {true, false}) {
    for (std::size_t count : {1'000u, 10'000u, 20'000u, 100'000u}) {
      std::mt19937 rng(static_cast<unsigned>(count) + (dense ? 1 : 2));
      const std::string text = make_text(count, dense, rng);
      const SearchMatches matches = suffix_matches(text, data);
      std::size_t findings = 0;
      const Stats detector = time_rounds(rounds, [&] {
        auto found = detect_legal_forms(matches, 0, static_cast<std::uint32_t>(data.suffixes.size()), text, data);
        if (!found) std::abort();
        findings = found->size();
      });
      std::vector<LegalFormCandidate> candidates;
      for (const SearchMatch& m : matches) {
        if (auto c = scan_legal_form_match(text, m.start, m.end, data)) candidates.push_back(*c);
      }
      std::vector<LegalFormCandidate> kept;
      const Stats filter = time_rounds(rounds, [&] { kept = filter_legal_form_candidates(candidates, text, data); });
      double pairwise = 0;
      if (candidates.size() <= kPairwiseLimit) {
        std::vector<LegalFormCandidate> twin;
        pairwise = time_rounds(std::min(rounds, 3), [&] {
                     twin = filter_legal_form_candidates_naive(candidates, text, data);
                   }).median;
        if (twin != kept) {
          std::fprintf(stderr, "filter and pairwise twin disagree at %zu suffixes\n", count);
          return 1;
        }
      }
      const double ns_per = filter.median * 1e9 / static_cast<double>(std::max<std::size_t>(1, candidates.size()));
      char pairwise_text[32] = "-";
      char ratio_text[32] = "-";
      if (pairwise > 0) {
        std::snprintf(pairwise_text, sizeof pairwise_text, "%.4f", pairwise);
        std::snprintf(ratio_text, sizeof ratio_text, "%.0fx", pairwise / std::max(filter.median, 1e-9));
      }
      std::printf("%-7s %8zu %9.2f %10zu %7.4f (%.4f-%.4f) %9.5f %12.1f %12s %9s\n", dense ? "dense" : "sparse",
                  matches.size(), static_cast<double>(text.size()) / (1024.0 * 1024.0), findings, detector.median,
                  detector.low, detector.high, filter.median, ns_per, pairwise_text, ratio_text);
    }
  }
  // One company under a blank line and a long heading line of digits or
  // punctuation, which holds no role head or company word anywhere: the
  // heading is searched for them once, in time linear in its length.
  std::printf("\n%-12s %9s %12s\n", "heading", "MiB", "detector s");
  for (const std::string_view unit : {std::string_view("12 "), std::string_view(". ")}) {
    for (const std::size_t repeats : {100'000u, 200'000u}) {
      std::string text;
      for (std::size_t i = 0; i < repeats; ++i) text += unit;
      text += "\n\nAlpha\nAcme Ltd\n";
      const SearchMatches matches = suffix_matches(text, data);
      const Stats detector = time_rounds(rounds, [&] {
        if (!detect_legal_forms(matches, 0, static_cast<std::uint32_t>(data.suffixes.size()), text, data)) std::abort();
      });
      std::printf("%-12s %9.2f %12.4f\n", unit == "12 " ? "digits" : "punctuation",
                  static_cast<double>(text.size()) / (1024.0 * 1024.0), detector.median);
    }
  }
  std::printf("peak RSS %ld MB; medians of %d rounds (pairwise: at most 3, up to %zu candidates)\n", peak_rss_mb(),
              rounds, kPairwiseLimit);
  return 0;
}
