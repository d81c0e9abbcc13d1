// Regex-set search per pattern: each pattern of an assembled configuration
// compiled as its own set (as the prepared search builds them) and searched
// over one multilingual text, median of rounds in microseconds and MB/s.
//
//   vk_bench_search [--rounds N] [--text-bytes N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vk/search/regex_set.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// make_text picks from these tables with literal moduli, 16 for both name tables and 20 for the
// filler. An entry added without changing the modulus is never drawn, and one removed lets the
// index run past the end.
const char* kFirst[] = {"Anna", "Jan", "Petra", "Lukas", "Marie", "Tomáš", "Zoë", "José", "Ælfred", "Łucja",
                        "Søren", "Mário", "Chloé", "Björn", "Ewa", "Noah"};
const char* kLast[] = {"Novák", "Müller", "García", "Dvořák", "Kowalski", "Smith", "Jensen", "Rossi",
                       "Öztürk", "Silva", "Dubois", "Nagy", "Horvat", "Popescu", "Berg", "Meyer"};
const char* kFiller[] = {"the", "contract", "between", "parties", "shall", "be", "signed", "on", "behalf", "of",
                         "smlouva", "mezi", "stranami", "für", "die", "Gesellschaft", "société", "entre", "y", "la"};

// The prepared-search benchmark's text: sparse multilingual prose with
// names, companies and identifiers.
std::string make_text(std::size_t bytes) {
  // The fixed seed gives the same text on every run for a given size, so match counts can be
  // compared between runs.
  std::mt19937 rng(11);
  std::string t;
  // Whole pieces are appended until the size is reached, so the text may run slightly over `bytes`
  // but never ends inside a multi-byte character.
  while (t.size() < bytes) {
    // Values 0 to 5 each choose one special piece, the other 34 of 40 a filler word, so about 85%
    // of the pieces are plain words.
    const unsigned k = rng() % 40;
    if (k == 0)
      t += std::string(kFirst[rng() % 16]) + " " + kLast[rng() % 16] + std::to_string(rng() % 20000) + " ";
    else if (k == 1)
      t += "Acme Holding s.r.o.\u00A0";
    else if (k == 2)
      t += "jan.novak@example.cz ";
    else if (k == 3)
      t += "+420 601 234 567 \u2014 ";
    else if (k == 4)
      t += "Jednatel: Petr Dvořák, ";
    else if (k == 5)
      t += "\u201CCASE-123456\u201D ";
    else
      t += std::string(kFiller[rng() % 20]) + " ";
  }
  return t;
}

// Six rows find nothing in the generated text (the two-capitals-plus-digits row, the dotted date,
// the slash number, the URL, IČO and ref), so they time a scan without hits.
const std::vector<std::string> kPatterns = {
    R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})",
    R"(\+?[0-9]{3}[ -]?[0-9]{3}[ -]?[0-9]{3,4})",
    R"([A-Z]{2}[0-9]{2}(?: ?[0-9A-Z]{4}){3,7})",
    R"([0-9]{1,2}\.[0-9]{1,2}\.[0-9]{4})",
    R"([0-9]{6}/[0-9]{3,4})",
    R"(https?://[^ ]+)",
    R"([0-9]{3} [0-9]{2})",
    R"((?i)\bIČO:? ?[0-9]{8})",
    R"(CASE-[0-9]{6})",
    R"((?i)ref\.? ?[0-9]{4,})",
    R"(\b[A-Z][a-z]+ [A-Z][a-z]+\b)",
};

// Sorts its own copy. The input must not be empty, and an even count yields the upper middle
// value: index 2 of 4.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::size_t bytes = 1 << 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--text-bytes")) bytes = std::strtoull(argv[i + 1], nullptr, 10);
  }
  const std::string text = make_text(bytes);
  std::printf("[\n");
  double total = 0;
  for (std::size_t p = 0; p < kPatterns.size(); ++p) {
    // A span of length one makes a set of this pattern alone; compiling stays outside the timed
    // rounds.
    auto set = vk::regex_set::compile_regex_set(std::span(&kPatterns[p], 1), false, true);
    if (!set) return std::fprintf(stderr, "%s: %s\n", kPatterns[p].c_str(), set.error().message().c_str()), 1;
    std::vector<double> us;
    std::size_t matches = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto start = Clock::now();
      auto found = vk::regex_set::regex_set_find(*set, text);
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (!found) return std::fprintf(stderr, "search failed\n"), 1;
      // The result is flat with three numbers per match, so 12 values count as 4 matches.
      matches = found->size() / 3;
    }
    const double m = median(us);
    total += m;
    // Bytes per microsecond equal millions of bytes per second, so no factor is needed: 1048576
    // bytes in 2000 us print as 524.3.
    std::printf(" {\"pattern\": \"%s\", \"matches\": %zu, \"median_us\": %.0f, \"mb_per_s\": %.1f}%s\n",
                kPatterns[p].c_str(), matches, m, text.size() / m, p + 1 < kPatterns.size() ? "," : "");
  }
  std::printf("]\n{\"text_bytes\": %zu, \"total_us\": %.0f}\n", text.size(), total);
  return 0;
}
