// Literal search benchmark: builds a case-folding whole-word matcher over a
// word list and searches one text with it. Prints one JSON object.
//
//   vk_bench_literal <words file> <text file> [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <vk/search/engine.hpp>
#include <vk/search/literal.hpp>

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

}  // namespace

int main(int argc, char** argv) {
  using namespace vk::search;
  if (argc < 3) {
    std::cerr << "usage: vk_bench_literal <words file> <text file> [repeats]\n";
    return 2;
  }
  const std::vector<std::string> words = read_lines(read_file(argv[1]));
  const std::string text = read_file(argv[2]);
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  const auto t0 = Clock::now();
  auto built = build_literal_matcher(words, /*normalize=*/true, /*whole_word=*/true, /*unicode_word_chars=*/true);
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
  std::size_t engine_matches = 0;
  const double engine_s = best_of(repeats, [&] { engine_matches = search_engine(e, text)->size(); });

  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf(
      "{\"patterns\": %zu, \"text_bytes\": %zu, \"build_s\": %.4f, \"slots\": %zu, \"states\": %zu, "
      "\"automaton_bytes\": %zu, \"find_all_s\": %.4f, \"find_all_mb_s\": %.1f, \"find_all_matches\": %zu, "
      "\"engine_s\": %.4f, \"engine_mb_s\": %.1f, \"engine_matches\": %zu}\n",
      words.size(), text.size(), build_s, slots, placed, slots * sizeof(AutomatonState), find_s, mb / find_s,
      find_matches, engine_s, mb / engine_s, engine_matches);
  return 0;
}
