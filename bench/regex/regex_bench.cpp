// Regex engine benchmark driver, run by bench/regex/run.py.
//
//   vk_bench_regex set <text-file> <repeats> <pattern>...
//     compiles the patterns as one multi-pattern regex and times find_all
//     over the file on the production path (lazy DFA) and on the PikeVM;
//     prints one JSON object with seconds, MB/s and per-pattern counts.
//   vk_bench_regex linear <pattern> <fill> <suffix> <bytes>...
//     times one search over texts of `bytes` copies of the fill character
//     followed by the suffix; prints one JSON object per size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vk/search/regex.hpp"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int run_set(int argc, char** argv) {
  std::ifstream in(argv[2], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int repeats = std::atoi(argv[3]);
  std::vector<std::string> patterns(argv + 4, argv + argc);
  std::printf("{");
  for (vk::regex::Engine engine : {vk::regex::Engine::Auto, vk::regex::Engine::PikeVm}) {
    vk::regex::Options options;
    options.engine = engine;
    const char* name = engine == vk::regex::Engine::Auto ? "auto" : "pikevm";
    double t0 = now();
    auto re = vk::regex::Regex::compile_many(std::span<const std::string>(patterns), options);
    const double build = now() - t0;
    if (!re) {
      std::fprintf(stderr, "%s\n", re.error().to_string().c_str());
      return 1;
    }
    std::vector<std::size_t> counts(patterns.size());
    double best = 1e300;
    const int reps = engine == vk::regex::Engine::Auto ? repeats : 1;
    for (int r = 0; r < reps; ++r) {
      std::fill(counts.begin(), counts.end(), 0);
      t0 = now();
      auto it = re->find_iter(vk::regex::Input(text));
      while (auto m = it.next()) ++counts[m->pattern];
      best = std::min(best, now() - t0);
    }
    std::printf("\"%s\": {\"build_ms\": %.3f, \"seconds\": %.6f, \"mb_s\": %.2f, \"counts\": [", name, build * 1000,
                best, static_cast<double>(text.size()) / 1e6 / best);
    for (std::size_t i = 0; i < counts.size(); ++i) std::printf("%s%zu", i ? ", " : "", counts[i]);
    std::printf("]}%s", engine == vk::regex::Engine::Auto ? ", " : "");
  }
  std::printf("}\n");
  return 0;
}

int run_linear(int argc, char** argv) {
  auto re = vk::regex::Regex::compile(argv[2]);
  if (!re) {
    std::fprintf(stderr, "%s\n", re.error().to_string().c_str());
    return 1;
  }
  const char fill = argv[3][0];
  const std::string suffix = argv[4];
  std::printf("[");
  for (int i = 5; i < argc; ++i) {
    const std::size_t bytes = std::strtoull(argv[i], nullptr, 10);
    std::string text(bytes, fill);
    text += suffix;
    const double t0 = now();
    auto m = re->find(text);
    const double s = now() - t0;
    std::printf("%s{\"bytes\": %zu, \"seconds\": %.6f, \"mb_s\": %.2f, \"match\": %s}", i > 5 ? ", " : "", bytes, s,
                static_cast<double>(text.size()) / 1e6 / s, m ? "true" : "false");
  }
  std::printf("]\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "set") return run_set(argc, argv);
  if (argc >= 6 && std::string(argv[1]) == "linear") return run_linear(argc, argv);
  std::fprintf(stderr, "usage: vk_bench_regex set <text> <repeats> <pattern>... | linear <pattern> <fill> <suffix> <bytes>...\n");
  return 2;
}
