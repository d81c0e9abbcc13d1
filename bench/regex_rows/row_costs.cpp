// Counted cost of each regex row alone: builds the engine of every row of a
// rows file the way the prepared search builds a single-row engine, searches
// the whole text once to warm its DFA caches, then once more, counted: the
// cost of a search at the speed of a warm cache. The rows share screens as
// the prepared search's rows do, and each screen's search of the text is
// counted on its own.
// Under callgrind (`valgrind --tool=callgrind --dump-instr=no`) each row's
// search is one dump named after the row, so the dumps give the
// instructions per row; outside it the program prints the matches per row.
//
//   row_costs ROWS TEXT [FIRST [LAST]]
//
// ROWS (made by row_costs.py): per row a line "row INDEX LAZY WINDOW CI
// LITERALS PATTERN_BYTES" (WINDOW 0: none; CI 0/1/2: absent, false, true),
// the pattern's bytes and a newline, then per literal a line with its byte
// count, its bytes and a newline.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Without valgrind's headers the program still builds and prints the
// matches per row; only the dumps are left out.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) static_cast<void>(name)
#endif

#include "vk/search/regex_engine.hpp"
#include "vk/search/regex_screen.hpp"
#include "vk/search/regex_set.hpp"

namespace vs = vk::search;

namespace {

struct Row {
  std::size_t index = 0;
  std::string pattern;
  vs::RegexPatternOptions options;
};

std::string read_bytes(std::istream& in, std::size_t n) {
  std::string s(n, '\0');
  in.read(s.data(), static_cast<std::streamsize>(n));
  in.get();  // the newline after the bytes
  return s;
}

std::vector<Row> read_rows(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Row> rows;
  std::string word;
  while (in >> word && word == "row") {
    Row r;
    int lazy = 0, ci = 0;
    std::size_t window = 0, literals = 0, bytes = 0;
    in >> r.index >> lazy >> window >> ci >> literals >> bytes;
    in.get();
    r.pattern = read_bytes(in, bytes);
    r.options.lazy = lazy != 0;
    if (window) r.options.prefilter_window_bytes = static_cast<std::uint32_t>(window);
    if (ci) r.options.prefilter_case_insensitive = ci == 2;
    for (std::size_t i = 0; i < literals; ++i) {
      std::size_t n = 0;
      in >> n;
      in.get();
      r.options.prefilter_literals.push_back(read_bytes(in, n));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: row_costs ROWS TEXT [FIRST [LAST]]\n";
    return 2;
  }
  std::vector<Row> rows = read_rows(argv[1]);
  std::ifstream tf(argv[2], std::ios::binary);
  std::stringstream ss;
  ss << tf.rdbuf();
  const std::string text = ss.str();
  // Found once for all rows, as a call finds them for its text; what the
  // rows find of it on first use (the digit runs, the case fold) is found
  // by the warm-up search of the first row that reads it.
  const vk::regex_set::TextFacts facts = vk::regex_set::TextFacts::of(text);
  const std::size_t first = argc > 3 ? std::stoul(argv[3]) : 0;
  const std::size_t last = argc > 4 ? std::stoul(argv[4]) : rows.size();
  std::vector<vs::RegexEngine> engines;
  std::vector<std::size_t> indices;
  for (const Row& r : rows) {
    if (r.index < first || r.index >= last) continue;
    vs::RegexArtifactCursor cursor;
    vs::RegexOptions o;
    o.unicode_word_boundaries = true;
    std::vector<vs::RegexEnginePattern> list;
    list.push_back({r.pattern, static_cast<std::uint32_t>(r.index), std::nullopt, 0, 0});
    auto engine = vs::build_regex_engine(std::move(list), o, r.options, vs::ArtifactPolicy::Include,
                                         vs::direct_literal_prefilter_builder(), cursor);
    if (!engine) {
      std::cerr << "row " << r.index << ": " << engine.error().message() << "\n";
      continue;
    }
    engines.push_back(std::move(*engine));
    indices.push_back(r.index);
  }
  // The rows share screens as the prepared search's rows do. Each screen's
  // search of the text is counted on its own (a dump per screen, its DFA
  // warmed by a search of other facts of the text first); the rows then
  // find their candidate starts in the facts.
  std::vector<vs::RegexEngine*> all;
  for (vs::RegexEngine& e : engines) all.push_back(&e);
  vs::share_regex_screens(all);
  std::vector<const vk::regex_set::SharedScreen*> screens;
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const auto& seat = engines[i].screen_seat();
    if (!seat) continue;
    auto at = std::find(screens.begin(), screens.end(), seat->screen.get());
    if (at == screens.end()) {
      screens.push_back(seat->screen.get());
      at = screens.end() - 1;
    }
    std::cout << "screen " << (at - screens.begin()) << " row " << indices[i] << "\n";
  }
  for (std::size_t k = 0; k < screens.size(); ++k) {
    const vk::regex_set::TextFacts warm = vk::regex_set::TextFacts::of(text);
    warm.screen_starts(*screens[k], text);
    CALLGRIND_ZERO_STATS;
    const auto* starts = facts.screen_starts(*screens[k], text);
    char name[32];
    std::snprintf(name, sizeof name, "screen %zu", k);
    CALLGRIND_DUMP_STATS_AT(name);
    std::cout << "screen " << k << " starts " << (starts ? static_cast<long>(starts->offsets.size()) : -1L) << "\n";
  }
  for (std::size_t i = 0; i < engines.size(); ++i) {
    if (!vs::regex_engine_search(engines[i], text, &facts)) return 1;
    CALLGRIND_ZERO_STATS;
    auto found = vs::regex_engine_search(engines[i], text, &facts);
    char name[32];
    std::snprintf(name, sizeof name, "row %zu", indices[i]);
    CALLGRIND_DUMP_STATS_AT(name);
    if (!found) {
      std::cerr << "row " << indices[i] << ": " << found.error().message() << "\n";
      continue;
    }
    std::cout << "row " << indices[i] << " rows 1 matches " << found->size() / 3 << "\n";
  }
  return 0;
}
