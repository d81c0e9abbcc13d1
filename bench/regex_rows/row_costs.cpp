// Counted cost of each regex row alone: builds the engine of every row of a
// rows file the way the prepared search builds a single-row engine, searches
// the whole text once to warm its DFA caches, then once more, counted: the
// cost of a search at the speed of a warm cache.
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
    if (!vs::regex_engine_search(*engine, text, &facts)) return 1;
    CALLGRIND_ZERO_STATS;
    auto found = vs::regex_engine_search(*engine, text, &facts);
    char name[32];
    std::snprintf(name, sizeof name, "row %zu", r.index);
    CALLGRIND_DUMP_STATS_AT(name);
    if (!found) {
      std::cerr << "row " << r.index << ": " << found.error().message() << "\n";
      continue;
    }
    std::cout << "row " << r.index << " rows 1 matches " << found->size() / 3 << "\n";
  }
  return 0;
}
