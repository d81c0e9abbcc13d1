// Search artifacts benchmark: restoring literal matchers and regex sets from
// their prepared bytes against building them from the patterns.
//
//   vk_bench_search_artifacts prepare <words file> <dir>
//   vk_bench_search_artifacts build|load <words file> <dir> <rounds> <text file>
//
// prepare writes the artifacts (a case-folding whole-word matcher and a
// matcher without whole words over the words; the prepared containers of a
// hundred regex rows in sets of eight, as the engine factory groups cheap
// rows) and prints their sizes and the time the writing took. build and load
// each run in a process of their own, so that the peak memory printed is
// that mode's alone: build makes the same matchers and sets from the
// patterns, load restores them from the files; both then search the text and
// print a digest of every match, which the caller compares.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <vk/search/artifact_bytes.hpp>
#include <vk/search/literal_artifact.hpp>
#include "vk/search/regex_artifact.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace vs = vk::search;
namespace rs = vk::regex_set;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// One word per line; empty lines are skipped.
std::vector<std::string> read_words(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> words;
  for (std::string w; std::getline(in, w);)
    if (!w.empty()) words.push_back(std::move(w));
  return words;
}

[[noreturn]] void die(const std::string& what) {
  std::cerr << what << "\n";
  std::exit(1);
}

// A hundred regex rows of the kinds a configuration carries: identifiers,
// contact data, dates with month names, amounts, reference numbers.
std::vector<std::string> regex_rows() {
  const std::vector<std::string> months = {
      "(?:January|February|March|April|May|June|July|August|September|October|November|December)",
      "(?:Januar|Februar|März|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember)",
      "(?:janvier|février|mars|avril|mai|juin|juillet|août|septembre|octobre|novembre|décembre)",
      "(?:enero|febrero|marzo|abril|mayo|junio|julio|agosto|septiembre|octubre|noviembre|diciembre)",
      "(?:stycznia|lutego|marca|kwietnia|maja|czerwca|lipca|sierpnia|września|października|listopada|grudnia)"};
  std::vector<std::string> rows;
  for (int n = 2; n <= 7; ++n) rows.push_back("\\b[A-Z]{2}\\d{2}(?: ?[A-Z0-9]{4}){" + std::to_string(n) + "}\\b");
  for (const std::string& m : months) {
    rows.push_back("\\b\\d{1,2}\\.? " + m + " \\d{4}\\b");
    rows.push_back("(?i)\\b" + m + " \\d{1,2}, \\d{4}\\b");
  }
  for (int d = 6; d <= 12; ++d) rows.push_back("(?<!\\d)\\d{" + std::to_string(d) + "}(?!\\d)");
  const char* prefixes[] = {"REF", "CASE", "INV", "ORD", "ACC", "POL", "CLM", "TKT", "PRJ", "EMP"};
  for (const char* p : prefixes) {
    rows.push_back(std::string("\\b") + p + "-\\d{4,8}\\b");
    rows.push_back(std::string("(?i)\\b") + p + "\\.? ?no\\.? ?\\d{3,}\\b");
  }
  const char* countries[] = {"49", "33", "34", "39", "48", "420", "421", "43", "41", "31", "32", "44"};
  for (const char* c : countries) rows.push_back(std::string("\\+") + c + "[ -]?\\(?\\d{2,4}\\)?[ -]?\\d{3,4}[ -]?\\d{3,4}");
  rows.push_back("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b");
  rows.push_back("https?://[^\\s<>\"]+");
  rows.push_back("\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b");
  rows.push_back("\\b[0-9A-F]{2}(?::[0-9A-F]{2}){5}\\b");
  rows.push_back("\\b\\d{3}-\\d{2}-\\d{4}\\b");
  rows.push_back("\\b\\d{6}/\\d{3,4}\\b");
  rows.push_back("\\b\\d{4}[ -]\\d{4}[ -]\\d{4}[ -]\\d{4}\\b");
  rows.push_back("\\b(?:EUR|USD|GBP|CHF|PLN|CZK) ?\\d{1,3}(?:[ .,]\\d{3})*(?:[.,]\\d{2})?\\b");
  rows.push_back("\\b\\d{1,3}(?:[ .,]\\d{3})*(?:[.,]\\d{2})? ?(?:€|\\$|£|zł|Kč)");
  for (int y = 0; rows.size() < 100; ++y)
    rows.push_back("\\b(?:19|20)\\d{2}-(?:0[1-9]|1[0-2])-\\d{2}T\\d{2}:\\d{2}(?::\\d{2}){0," + std::to_string(y % 2) +
                   "}[A-Z]{0," + std::to_string(1 + y) + "}\\b");
  return rows;
}

constexpr std::size_t kRowsPerSet = 8;

std::vector<std::vector<std::string>> regex_sets() {
  const std::vector<std::string> rows = regex_rows();
  std::vector<std::vector<std::string>> sets;
  for (std::size_t i = 0; i < rows.size(); i += kRowsPerSet)
    sets.emplace_back(rows.begin() + i, rows.begin() + std::min(rows.size(), i + kRowsPerSet));
  return sets;
}

// The two literal builds of the benchmark: (normalize, whole_word).
const vs::LiteralOptions kLiteralBuilds[] = {{true, true, true}, {true, false, true}};
const char* kLiteralFiles[] = {"literal_whole_words.bin", "literal_plain.bin"};

std::string set_file(std::size_t i) { return "regex_" + std::to_string(i) + ".bin"; }

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Built {
  std::vector<vs::LiteralMatcher> matchers;
  std::vector<rs::CompiledRegexSet> sets;
};

std::uint64_t digest(const Built& b, const std::string& text) {
  vs::Fnv1a64 f;
  for (const vs::LiteralMatcher& m : b.matchers) {
    auto r = vs::literal_find(m, text);
    if (!r) die(r.error().message());
    for (std::uint32_t v : *r) f.u64_le(v);
    f.byte(0xFF);
  }
  for (const rs::CompiledRegexSet& s : b.sets) {
    auto r = rs::regex_set_find(s, text);
    if (!r) die(r.error().message());
    for (std::uint32_t v : *r) f.u64_le(v);
    f.byte(0xFE);
  }
  return f.value;
}

void print_times(const char* name, const std::vector<double>& times, bool last = false) {
  std::cout << "\"" << name << "\": [";
  for (std::size_t i = 0; i < times.size(); ++i) std::cout << (i ? ", " : "") << times[i];
  std::cout << "]" << (last ? "" : ", ");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) die("usage: vk_bench_search_artifacts prepare|build|load <words file> <dir> [rounds] [text file]");
  const std::string mode = argv[1];
  const std::string dir = std::string(argv[3]) + "/";
  const long rss_before = peak_rss_kb();
  const std::vector<std::string> words = read_words(argv[2]);
  const auto sets = regex_sets();

  if (mode == "prepare") {
    std::cout << "{";
    for (std::size_t k = 0; k < 2; ++k) {
      const auto t0 = Clock::now();
      const vs::LiteralOptions& o = kLiteralBuilds[k];
      auto m = vs::build_literal_matcher(words, o.normalize, o.whole_word, o.unicode_word_chars);
      if (!m) die(m.error().message());
      auto bytes = vs::write_literal_artifact(*m);
      if (!bytes) die(bytes.error().message());
      write_file(dir + kLiteralFiles[k], *bytes);
      std::cout << "\"" << kLiteralFiles[k] << "\": {\"bytes\": " << bytes->size()
                << ", \"prepare_s\": " << seconds_since(t0) << "}, ";
    }
    const auto t0 = Clock::now();
    std::size_t total = 0, entries = 0, with_dfas = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
      auto bytes = rs::build_regex_set_with_artifact(sets[i], false, true);
      if (!bytes) die(bytes.error().message());
      auto parsed = rs::parse_regex_artifacts(*bytes);
      if (!parsed) die(parsed.error().message());
      entries += parsed->size();
      for (const auto& e : *parsed) with_dfas += e.dfas.has_value();
      total += bytes->size();
      write_file(dir + set_file(i), *bytes);
    }
    std::cout << "\"regex\": {\"sets\": " << sets.size() << ", \"entries\": " << entries
              << ", \"entries_with_dfas\": " << with_dfas << ", \"bytes\": " << total
              << ", \"prepare_s\": " << seconds_since(t0) << "}}\n";
    return 0;
  }

  if (argc < 6) die("build and load need rounds and a text file");
  const int rounds = std::max(1, std::atoi(argv[4]));
  const std::string text = read_file(argv[5]);
  const bool load = mode == "load";
  if (!load && mode != "build") die("unknown mode " + mode);
  // Artifact bytes are read before the clock starts, as a package hands them over.
  std::vector<std::string> literal_bytes, regex_bytes;
  if (load) {
    for (const char* f : kLiteralFiles) literal_bytes.push_back(read_file(dir + f));
    for (std::size_t i = 0; i < sets.size(); ++i) regex_bytes.push_back(read_file(dir + set_file(i)));
  }

  std::vector<double> literal_ww, literal_plain, regex;
  Built kept;
  for (int round = 0; round < rounds; ++round) {
    Built b;
    for (std::size_t k = 0; k < 2; ++k) {
      const auto t0 = Clock::now();
      if (load) {
        auto m = vs::read_literal_artifact_bytes(literal_bytes[k]);
        if (!m) die(m.error().message());
        if (!vs::literal_artifact_has_options(*m, kLiteralBuilds[k])) die("options differ");
        b.matchers.push_back(std::move(*m));
      } else {
        const vs::LiteralOptions& o = kLiteralBuilds[k];
        auto m = vs::build_literal_matcher(words, o.normalize, o.whole_word, o.unicode_word_chars);
        if (!m) die(m.error().message());
        // A restored matcher holds its overlap automaton: build it too.
        if (!m->overlap_automaton()) die("overlap automaton");
        b.matchers.push_back(std::move(*m));
      }
      (k == 0 ? literal_ww : literal_plain).push_back(seconds_since(t0));
    }
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < sets.size(); ++i) {
      auto s = load ? rs::load_regex_set(sets[i], false, true, regex_bytes[i]) : rs::compile_regex_set(sets[i], false, true);
      if (!s) die(s.error().message());
      b.sets.push_back(std::move(*s));
    }
    regex.push_back(seconds_since(t0));
    if (round == 0) kept = std::move(b);
  }
  std::cout << "{";
  print_times("literal_whole_words_s", literal_ww);
  print_times("literal_plain_s", literal_plain);
  print_times("regex_s", regex);
  std::cout << "\"peak_rss_kb\": " << peak_rss_kb() << ", \"rss_before_kb\": " << rss_before
            << ", \"digest\": \"" << std::hex << digest(kept, text) << std::dec << "\"}\n";
  return 0;
}
