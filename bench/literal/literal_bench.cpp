// Literal search benchmark: builds a case-folding whole-word matcher over a
// word list and searches one text with it, on the calling thread and on the
// worker threads of the engine layer. Prints one JSON object; exits 1 when a
// threaded search returns other matches than the single-threaded one.
//
//   vk_bench_literal <words file> <text file> [repeats] [groups]
//
// `groups` (default 4, the most workers one search starts): the words are cut
// into this many consecutive slices, which become the parts of one split
// literal engine and, separately, the engines of one parallel engine search.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vk/search/engine.hpp>
#include <vk/search/literal.hpp>
#include <vk/search/parallel.hpp>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> read_lines(const std::string& data) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t nl = data.find('\n', pos);
    if (nl == std::string::npos) nl = data.size();
    if (nl > pos) lines.emplace_back(data.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

// Best of `repeats` runs of `f`, in seconds.
template <class F>
double best_of(int repeats, F&& f) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

// The flags of every matcher here: case folding, whole words, Unicode word characters.
std::expected<vk::search::LiteralMatcher, vk::search::LiteralMatcherError> build_matcher(
    std::vector<std::string> words) {
  return vk::search::build_literal_matcher(std::move(words), /*normalize=*/true, /*whole_word=*/true,
                                           /*unicode_word_chars=*/true);
}

// Slice i of `groups` consecutive slices of `count` items: [first, last).
std::pair<std::size_t, std::size_t> slice(std::size_t count, std::size_t groups, std::size_t i) {
  return {count * i / groups, count * (i + 1) / groups};
}

std::string describe(const vk::search::EngineMatch& m) {
  return std::to_string(m.start) + ".." + std::to_string(m.end) + " pattern " + std::to_string(m.pattern);
}

// True when the lists are equal; otherwise prints where they first differ.
bool same_matches(std::string_view what, const vk::search::EngineMatches& got,
                  const vk::search::EngineMatches& want) {
  if (got == want) return true;
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  std::cerr << "mismatch: " << what << ": " << got.size() << " matches, expected " << want.size()
            << "; first difference at " << i << ": "
            << (i < got.size() ? describe(got[i]) : std::string("(none)")) << ", expected "
            << (i < want.size() ? describe(want[i]) : std::string("(none)")) << "\n";
  return false;
}

template <class T>
T unwrap(std::expected<T, vk::search::SearchEngineError> r, std::string_view what) {
  if (!r) {
    std::cerr << what << ": " << r.error().message() << "\n";
    std::exit(1);
  }
  return std::move(*r);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vk::search;
  if (argc < 3) {
    std::cerr << "usage: vk_bench_literal <words file> <text file> [repeats] [groups]\n";
    return 2;
  }
  const std::vector<std::string> words = read_lines(read_file(argv[1]));
  const std::string text = read_file(argv[2]);
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::size_t groups =
      std::clamp<std::size_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 10) : kMaxSearchWorkers, 1,
                              std::max<std::size_t>(words.size(), 1));

  const auto t0 = Clock::now();
  auto built = build_matcher(words);
  const double build_s = seconds_since(t0);
  if (!built) {
    std::cerr << built.error().message() << "\n";
    return 1;
  }
  const std::size_t slots = built->main_automaton() ? built->main_automaton()->states().size() : 0;
  const std::size_t placed = built->main_automaton() ? built->main_automaton()->num_states() : 0;

  std::size_t find_matches = 0;
  const double find_s = best_of(repeats, [&] { find_matches = literal_find(*built, text)->size() / 3; });

  LiteralEngine engine;
  engine.identity = true;
  engine.matcher = std::move(*built);
  const SearchEngine e = std::move(engine);
  EngineMatches single;
  const double engine_s = best_of(repeats, [&] { single = unwrap(search_engine(e, text), "engine search"); });

  // The same words cut into `groups` slices: the parts of one split literal
  // engine, and the engines of a parallel search (table-numbered with the
  // words' own indexes, so both report the single engine's pattern numbers).
  SplitLiteralEngine split;
  std::vector<SearchEngine> engines;
  for (std::size_t g = 0; g < groups; ++g) {
    const auto [first, last] = slice(words.size(), groups, g);
    const std::vector<std::string> part_words(words.begin() + first, words.begin() + last);
    auto part = build_matcher(part_words);
    auto own = build_matcher(part_words);
    if (!part || !own) {
      std::cerr << (part ? own.error() : part.error()).message() << "\n";
      return 1;
    }
    split.parts.push_back({std::move(*part), static_cast<std::uint32_t>(first)});
    LiteralEngine engine_g;
    for (std::size_t i = first; i < last; ++i) engine_g.values.push_back(static_cast<std::uint32_t>(i));
    engine_g.matcher = std::move(*own);
    engines.emplace_back(std::move(engine_g));
  }
  const std::optional<unsigned> processors = online_processors();

  // Split literal engine: its parts on the calling thread, then on the engine's own workers.
  const std::size_t split_workers = std::max<std::size_t>(plan_part_chunks(groups, text.size(), processors).size(), 1);
  EngineMatches split_seq;
  const double split_seq_s = best_of(repeats, [&] {
    split_seq = select_longest_matches(unwrap(search_literal_parts(split.parts, text), "split literal parts"));
  });
  const SearchEngine split_engine = std::move(split);
  EngineMatches split_par;
  const double split_s =
      best_of(repeats, [&] { split_par = unwrap(search_engine(split_engine, text), "split literal search"); });

  // Several engines: one after another, then through the parallel driver.
  const std::size_t parallel_workers = parallel_worker_count(engines.size(), text.size(), processors).value_or(1);
  EngineMatches engines_seq;
  const double engines_seq_s = best_of(repeats, [&] {
    engines_seq.clear();
    for (const SearchEngine& g : engines) {
      EngineMatches m = unwrap(search_engine(g, text), "engine search");
      engines_seq.insert(engines_seq.end(), std::make_move_iterator(m.begin()), std::make_move_iterator(m.end()));
    }
  });
  EngineMatches engines_par;
  const double engines_s = best_of(repeats, [&] {
    engines_par = unwrap(search_engines_parallel(engines, text, /*warm=*/true), "parallel engine search");
  });
  // Each engine reduces its own matches; the group's reduction of the
  // concatenation is the single engine's selection.
  EngineMatches engines_reduced = engines_par;
  sort_engine_matches(engines_reduced);

  bool same = same_matches("split literal parts on one thread", split_seq, single);
  same = same_matches("split literal engine on its workers", split_par, single) && same;
  same = same_matches("parallel engine search against the engines one by one", engines_par, engines_seq) && same;
  same = same_matches("parallel engine search, reduced", engines_reduced, single) && same;

  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf(
      "{\"patterns\": %zu, \"text_bytes\": %zu, \"build_s\": %.4f, \"slots\": %zu, \"states\": %zu, "
      "\"automaton_bytes\": %zu, \"find_all_s\": %.4f, \"find_all_mb_s\": %.1f, \"find_all_matches\": %zu, "
      "\"engine_s\": %.4f, \"engine_mb_s\": %.1f, \"engine_matches\": %zu, \"groups\": %zu, "
      "\"processors\": %u, \"split_workers\": %zu, \"split_seq_s\": %.4f, \"split_seq_mb_s\": %.1f, "
      "\"split_s\": %.4f, \"split_mb_s\": %.1f, \"split_matches\": %zu, \"parallel_workers\": %zu, "
      "\"engines_seq_s\": %.4f, \"engines_seq_mb_s\": %.1f, \"engines_s\": %.4f, \"engines_mb_s\": %.1f, "
      "\"engines_matches\": %zu, \"same\": %s}\n",
      words.size(), text.size(), build_s, slots, placed, slots * sizeof(AutomatonState), find_s, mb / find_s,
      find_matches, engine_s, mb / engine_s, single.size(), groups, processors.value_or(0), split_workers,
      split_seq_s, mb / split_seq_s, split_s, mb / split_s, split_par.size(), parallel_workers, engines_seq_s,
      mb / engines_seq_s, engines_s, mb / engines_s, engines_par.size(), same ? "true" : "false");
  return same ? 0 : 1;
}
