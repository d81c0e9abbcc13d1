// Regex engine benchmark driver, run by bench/regex/run.py.
//
//   vk_bench_regex set <text-file> <repeats> <pattern>...
//     compiles the patterns as one multi-pattern regex and times find_all
//     over the file on the production path (lazy DFA), on the PikeVM and on
//     a dense DFA pair (built under 1 MiB per DFA and 8 MiB of
//     determinization, serialized and restored); prints one JSON object with
//     seconds, MB/s and per-pattern counts ("dense" has "error" instead when
//     a DFA outgrows its limit).
//   vk_bench_regex linear <pattern> <fill> <suffix> <bytes>...
//     times one search over texts of `bytes` copies of the fill character
//     followed by the suffix; prints one JSON object per size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "vk/search/regex.hpp"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
  double seconds = 1e300;
  std::vector<std::size_t> counts;
};

Timing time_find_all(const vk::regex::Regex& re, const std::string& text, std::size_t patterns, int repeats) {
  Timing t;
  t.counts.assign(patterns, 0);
  for (int r = 0; r < repeats; ++r) {
    std::fill(t.counts.begin(), t.counts.end(), 0);
    const double t0 = now();
    auto it = re.find_iter(vk::regex::Input(text));
    while (auto m = it.next()) ++t.counts[m->pattern];
    t.seconds = std::min(t.seconds, now() - t0);
  }
  return t;
}

void print_counts(const std::vector<std::size_t>& counts) {
  std::printf("\"counts\": [");
  for (std::size_t i = 0; i < counts.size(); ++i) std::printf("%s%zu", i ? ", " : "", counts[i]);
  std::printf("]");
}

// The dense pair goes through its byte form, as a prepared artifact would.
void run_dense(const std::string& text, int repeats, const std::vector<std::string>& patterns) {
  vk::regex::Options options;
  options.dense_size_limit = 1 << 20;
  options.determinize_size_limit = 8 << 20;
  const double t0 = now();
  std::optional<vk::regex::DenseDfa> dfas[2];
  std::size_t bytes = 0;
  for (int d = 0; d < 2; ++d) {
    auto built = vk::regex::DenseDfa::build(std::span<const std::string>(patterns),
                                            d == 0 ? vk::regex::Direction::Forward : vk::regex::Direction::Reverse,
                                            options);
    if (!built) {
      std::printf("\"dense\": {\"error\": \"%s\"}", built.error().to_string().c_str());
      return;
    }
    const std::string form = built->serialize();
    bytes += form.size();
    std::vector<std::uint32_t> aligned(form.size() / 4);
    std::memcpy(aligned.data(), form.data(), form.size());
    auto back = vk::regex::DenseDfa::deserialize(std::as_bytes(std::span(aligned)));
    if (!back) {
      std::printf("\"dense\": {\"error\": \"%s\"}", back.error().to_string().c_str());
      return;
    }
    dfas[d] = std::move(*back);
  }
  auto re = vk::regex::Regex::from_dense(std::move(*dfas[0]), std::move(*dfas[1]));
  const double build = now() - t0;
  if (!re) {
    std::printf("\"dense\": {\"error\": \"%s\"}", re.error().to_string().c_str());
    return;
  }
  const Timing t = time_find_all(*re, text, patterns.size(), repeats);
  std::printf("\"dense\": {\"build_ms\": %.3f, \"bytes\": %zu, \"seconds\": %.6f, \"mb_s\": %.2f, ", build * 1000,
              bytes, t.seconds, static_cast<double>(text.size()) / 1e6 / t.seconds);
  print_counts(t.counts);
  std::printf("}");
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
    const Timing t = time_find_all(*re, text, patterns.size(), engine == vk::regex::Engine::Auto ? repeats : 1);
    std::printf("\"%s\": {\"build_ms\": %.3f, \"seconds\": %.6f, \"mb_s\": %.2f, ", name, build * 1000,
                t.seconds, static_cast<double>(text.size()) / 1e6 / t.seconds);
    print_counts(t.counts);
    std::printf("}, ");
  }
  run_dense(text, repeats, patterns);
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
