// Search speed against native peers, in one process: this project's literal
// matcher and regex set beside Hyperscan and RE2, on the same generated texts
// and patterns, doing the same work, timed in interleaved rounds.
//
//   vk_bench_native [--rounds N] [--mib N] [--nested-kib N] [--budget SECONDS] [--only literal,regex,nested]
//
// (VK_BENCH_SAMPLES=1 in the environment prints every timed sample to stderr.)
//
// Same work means the same match list: literal search is case-insensitive
// (Unicode simple folding) and whole-word, leftmost-longest, non-overlapping;
// regex sets are leftmost-first across the set in pattern order. Hyperscan
// reports every literal occurrence, so its whole-word test and selection run
// here in C++; RE2 runs the set as one alternation of capture groups. The
// first search of every engine is compared match by match with this
// project's; any difference is printed and makes the exit status 1.
//
// Prints one table: MB/s (median of rounds, every engine timed in each round
// in rotating order; a short search is repeated within a sample), the spread
// of the rounds, the speed of the first, cold search, build time, peak memory
// of the build and of that first search above the resident set before it,
// matches, and the project/peer ratio. A workload whose rounds would outlast
// --budget seconds gets fewer rounds.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cwctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/search/literal.hpp>
#include <vk/search/regex_set.hpp>

#include "corpus.hpp"
#include "measure.hpp"

#ifdef VK_BENCH_HAVE_RE2
#include <re2/re2.h>
#endif
#ifdef VK_BENCH_HAVE_HYPERSCAN
#include <hs.h>
#endif

namespace vk::bench {
namespace {

struct Match {
  std::uint32_t pattern;
  std::uint32_t start;
  std::uint32_t end;
  friend bool operator==(const Match&, const Match&) = default;
};
using Matches = std::vector<Match>;

// Leftmost-longest, non-overlapping, in place: by start, longer first, lower
// pattern first; a match is kept when it starts at or after the last kept end.
Matches select_longest(Matches m) {
  std::sort(m.begin(), m.end(), [](const Match& a, const Match& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.pattern < b.pattern;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m.size(); ++i)
    if (kept == 0 || m[i].start >= m[kept - 1].end) m[kept++] = m[i];
  m.resize(kept);
  return m;
}

Matches from_packed(const std::vector<std::uint32_t>& packed) {
  Matches m;
  m.reserve(packed.size() / 3);
  for (std::size_t i = 0; i + 2 < packed.size(); i += 3) m.push_back({packed[i], packed[i + 1], packed[i + 2]});
  return m;
}

// One engine prepared for one pattern set.
struct Contender {
  std::string name;
  std::string refused;  // why the engine cannot run these patterns; empty when it can
  // Contenders of one group run the same patterns: their matches must agree
  // with the group's first.
  std::string group;
  double build_ms = 0;
  std::optional<double> build_mb;
  std::function<Matches(std::string_view)> search;
};

template <class Build>
Contender prepare(std::string name, Build&& build) {
  Contender c;
  c.name = std::move(name);
  MemoryProbe probe;
  const auto t0 = Clock::now();
  build(c);
  c.build_ms = seconds_since(t0) * 1000;
  c.build_mb = probe.peak_growth_mb();
  return c;
}

// ---------------------------------------------------------------- this project

Contender vk_literal(const std::vector<std::string>& words) {
  return prepare("vk", [&](Contender& c) {
    auto built = vk::search::build_literal_matcher(words, /*normalize=*/true, /*whole_word=*/true,
                                                   /*unicode_word_chars=*/true);
    if (!built) {
      c.refused = built.error().message();
      return;
    }
    auto matcher = std::make_shared<vk::search::LiteralMatcher>(std::move(*built));
    c.search = [matcher](std::string_view text) {
      auto found = vk::search::literal_find(*matcher, text);
      if (!found) {
        std::fprintf(stderr, "vk literal search failed: %s\n", found.error().message().c_str());
        std::exit(1);
      }
      return select_longest(from_packed(*found));
    };
  });
}

Contender vk_regex(std::string name, const std::vector<std::string>& patterns) {
  return prepare(std::move(name), [&](Contender& c) {
    auto built = vk::regex_set::compile_regex_set(patterns, /*whole_words=*/false, /*unicode_word_boundaries=*/true);
    if (!built) {
      c.refused = built.error().message();
      return;
    }
    auto set = std::make_shared<vk::regex_set::CompiledRegexSet>(std::move(*built));
    c.search = [set](std::string_view text) {
      auto found = vk::regex_set::regex_set_find(*set, text);
      if (!found) {
        std::fprintf(stderr, "vk regex search failed: %s\n", found.error().message().c_str());
        std::exit(1);
      }
      return from_packed(*found);
    };
  });
}

// ---------------------------------------------------------------- RE2

// RE2's DFA budget: generous, so that a large set is not pushed onto its NFA.
constexpr std::int64_t kRe2MaxMem = 256 << 20;

Contender re2_regex(std::string name, const std::vector<std::string>& patterns) {
#ifdef VK_BENCH_HAVE_RE2
  return prepare(std::move(name), [&](Contender& c) {
    // Pattern i is capture group i + 1 of one alternation: leftmost-first
    // across the set in pattern order, as the project's set.
    std::string alternation;
    for (std::size_t i = 0; i < patterns.size(); ++i) alternation += (i ? "|(" : "(") + patterns[i] + ")";
    RE2::Options options;
    options.set_max_mem(kRe2MaxMem);
    options.set_log_errors(false);
    auto re = std::make_shared<RE2>(alternation, options);
    if (!re->ok()) {
      c.refused = "refused: " + re->error();
      return;
    }
    const int groups = static_cast<int>(patterns.size()) + 1;
    c.search = [re, groups](std::string_view text) {
      Matches out;
      std::vector<re2::StringPiece> sub(groups);
      const re2::StringPiece whole(text.data(), text.size());
      std::size_t pos = 0;
      while (pos <= text.size() && re->Match(whole, pos, text.size(), RE2::UNANCHORED, sub.data(), groups)) {
        const auto start = static_cast<std::uint32_t>(sub[0].data() - text.data());
        const auto end = static_cast<std::uint32_t>(start + sub[0].size());
        std::uint32_t pattern = 0;
        while (pattern + 1 < static_cast<std::uint32_t>(groups) && sub[pattern + 1].data() == nullptr) ++pattern;
        out.push_back({pattern, start, end});
        pos = end;
        if (end == start) {  // step over one character after an empty match
          ++pos;
          while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
        }
      }
      return out;
    };
  });
#else
  Contender c;
  c.name = std::move(name);
  c.refused = "skipped: built without RE2 (libre2-dev)";
  return c;
#endif
}

// ---------------------------------------------------------------- Hyperscan

// Simple lower-casing of a UTF-8 text that keeps every character's byte
// length, so offsets into the folded text are offsets into the input: ASCII
// and two-byte characters (Latin, Greek, Cyrillic) go through a table made
// from the C library's towlower; longer characters are copied. This is the
// fold a Hyperscan user runs before a case-sensitive literal search, because
// Hyperscan's own UTF-8 caseless mode compiles 100,000 such words in minutes
// and gigabytes.
class LengthKeepingFold {
 public:
  LengthKeepingFold() {
    for (char32_t c = 0; c < 0x800; ++c) {
      const auto l = static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
      table_[c] = (c < 0x80) == (l < 0x80) && l < 0x800 ? l : c;
    }
  }
  void fold(std::string_view in, std::string& out) const {
    out.resize(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
      const unsigned c = s[i];
      if (c < 0x80) {
        d[i] = static_cast<unsigned char>(table_[c]);
        ++i;
      } else if (c >= 0xC2 && c < 0xE0 && i + 1 < n) {
        const char32_t l = table_[((c & 0x1F) << 6) | (s[i + 1] & 0x3F)];
        d[i] = static_cast<unsigned char>(0xC0 | (l >> 6));
        d[i + 1] = static_cast<unsigned char>(0x80 | (l & 0x3F));
        i += 2;
      } else {
        d[i] = static_cast<unsigned char>(c);
        ++i;
      }
    }
  }

 private:
  std::array<char32_t, 0x800> table_{};
};

#ifdef VK_BENCH_HAVE_HYPERSCAN
struct HsDatabase {
  hs_database_t* db = nullptr;
  hs_scratch_t* scratch = nullptr;
  std::vector<std::uint32_t> lengths;  // byte length of pattern i
  ~HsDatabase() {
    hs_free_scratch(scratch);
    hs_free_database(db);
  }
};

struct HsScan {
  std::string_view text;  // the input, for the whole-word test
  const HsDatabase* db;
  Matches found;
};

// Hyperscan reports each end of each word; the start follows from the word's
// byte length (folding keeps it), and the whole-word test is the project's
// rule on the generated characters.
int on_literal(unsigned id, unsigned long long, unsigned long long to, unsigned, void* context) {
  auto& scan = *static_cast<HsScan*>(context);
  const auto end = static_cast<std::size_t>(to);
  const std::size_t start = end - scan.db->lengths[id];
  if (!is_word_char(char_before(scan.text, start)) && !is_word_char(char_at(scan.text, end)))
    scan.found.push_back({id, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
  return 0;
}
#endif

// Hyperscan's literal API over the words: caseless for an ASCII dictionary;
// otherwise case-sensitive over the lower-case words, on a folded copy of the text.
Contender hs_literal(const std::vector<std::string>& words, bool fold) {
  Contender c;
  c.name = fold ? "hyperscan+fold" : "hyperscan";
#ifdef VK_BENCH_HAVE_HYPERSCAN
  if (hs_valid_platform() != HS_SUCCESS) {
    c.refused = "skipped: this processor lacks what Hyperscan needs (SSSE3)";
    return c;
  }
  return prepare(c.name, [&](Contender& c) {
    auto db = std::make_shared<HsDatabase>();
    std::vector<const char*> texts;
    std::vector<std::size_t> lengths;
    std::vector<unsigned> flags, ids;
    for (std::size_t i = 0; i < words.size(); ++i) {
      texts.push_back(words[i].data());
      lengths.push_back(words[i].size());
      flags.push_back(fold ? 0u : HS_FLAG_CASELESS);
      ids.push_back(static_cast<unsigned>(i));
      db->lengths.push_back(static_cast<std::uint32_t>(words[i].size()));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(texts.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned>(texts.size()), HS_MODE_BLOCK, nullptr, &db->db,
                             &error) != HS_SUCCESS) {
      c.refused = std::string("refused: ") + (error ? error->message : "compile failed");
      hs_free_compile_error(error);
      return;
    }
    if (hs_alloc_scratch(db->db, &db->scratch) != HS_SUCCESS) {
      c.refused = "refused: scratch allocation failed";
      return;
    }
    auto folder = fold ? std::make_shared<LengthKeepingFold>() : nullptr;
    c.search = [db, folder](std::string_view text) {
      HsScan scan{text, db.get(), {}};
      std::string folded;
      std::string_view searched = text;
      if (folder) {
        folder->fold(text, folded);
        searched = folded;
      }
      if (hs_scan(db->db, searched.data(), static_cast<unsigned>(searched.size()), 0, db->scratch, on_literal,
                  &scan) != HS_SUCCESS) {
        std::fprintf(stderr, "hyperscan scan failed\n");
        std::exit(1);
      }
      return select_longest(std::move(scan.found));
    };
  });
#else
  c.refused = "skipped: built without Hyperscan (libhyperscan-dev)";
  return c;
#endif
}

// ---------------------------------------------------------------- runs and table

struct Options {
  int rounds = 5;
  std::size_t text_bytes = 8u << 20;
  std::size_t nested_bytes = 1u << 20;
  // Seconds the rounds of one workload may take; fewer rounds beyond it.
  double budget_s = 60;
  bool literal = true, regex = true, nested = true;
};

bool g_mismatch = false;

void print_header() {
  std::printf("%-36s %-22s %9s %6s %9s %9s %8s %8s %8s  %s\n", "workload", "engine", "MB/s", "spread", "1st MB/s",
              "build ms", "build MB", "srch MB", "matches", "ratio");
}

std::string fmt_mb(std::optional<double> mb) {
  if (!mb) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", *mb);
  return buf;
}

std::string describe(const Match& m, std::string_view text) {
  const std::size_t s = m.start, e = std::min<std::size_t>(m.end, text.size());
  return "pattern " + std::to_string(m.pattern) + " " + std::to_string(m.start) + ".." + std::to_string(m.end) +
         " \"" + std::string(text.substr(s, std::min<std::size_t>(e - std::min(s, e), 60))) + "\"";
}

// Prints where two match lists first differ.
void report_mismatch(std::string_view workload, const std::string& engine, const Matches& got, const Matches& want,
                     std::string_view text) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  std::fprintf(stderr,
               "MISMATCH in %.*s: %s found %zu matches, the reference %zu; first difference at %zu: %s, expected "
               "%s\n",
               static_cast<int>(workload.size()), workload.data(), engine.c_str(), got.size(), want.size(), i,
               i < got.size() ? describe(got[i], text).c_str() : "(none)",
               i < want.size() ? describe(want[i], text).c_str() : "(none)");
  if (i > 0) std::fprintf(stderr, "  the match before it: %s\n", describe(want[i - 1], text).c_str());
  if (i < got.size() || i < want.size()) {
    const std::size_t at = i < got.size() && i < want.size() ? std::min(got[i].start, want[i].start)
                           : i < got.size()                  ? got[i].start
                                                             : want[i].start;
    const std::size_t from = at >= 40 ? at - 40 : 0;
    std::string around;
    for (char ch : text.substr(from, 100)) around += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    std::fprintf(stderr, "  text around it: \"%s\"\n", around.c_str());
  }
  g_mismatch = true;
}

// Shortest timed sample: shorter searches are repeated within one sample.
constexpr double kMinSample = 0.05;

// Times every runnable contender on `text`: one probed search each (memory,
// the cold speed, and the match check against its group's first), then
// interleaved rounds. A row's ratio is the group's first row's speed over its
// own (this project over a peer); a row that starts a group after the first
// row shows its cost instead: its time over the first row's.
void run_workload(const std::string& workload, std::string_view text, std::vector<Contender*> contenders,
                  const Options& opt) {
  struct Row {
    Contender* c;
    std::optional<double> search_mb;
    double cold_s = 0;
    std::size_t matches = 0;
    // Searches per timed sample, so that a sample lasts about kMinSample.
    int repeats = 1;
    std::vector<double> seconds;  // per search
    bool mismatch = false;
    std::optional<std::size_t> reference;  // the row this one is checked against and compared with
  };
  std::vector<Row> rows;
  for (Contender* c : contenders) rows.push_back({c, std::nullopt, 0, 0, 1, {}, false, std::nullopt});
  std::vector<Matches> firsts(rows.size());
  double slowest = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& r = rows[i];
    if (!r.c->refused.empty()) continue;
    Matches m;
    {
      MemoryProbe probe;
      const auto t0 = Clock::now();
      m = r.c->search(text);
      r.cold_s = seconds_since(t0);
      slowest = std::max(slowest, r.cold_s);
      r.search_mb = probe.peak_growth_mb();
    }
    r.matches = m.size();
    const auto t1 = Clock::now();
    r.c->search(text);  // warm: the first search may fill caches once
    r.repeats = static_cast<int>(std::clamp(kMinSample / std::max(seconds_since(t1), 1e-6), 1.0, 100.0));
    for (std::size_t j = 0; j < i && !r.reference; ++j)
      if (rows[j].c->refused.empty() && rows[j].c->group == r.c->group) r.reference = j;
    if (r.reference && m != firsts[*r.reference]) {
      report_mismatch(workload, r.c->name, m, firsts[*r.reference], text);
      r.mismatch = true;
    }
    if (!r.reference) firsts[i] = std::move(m);
  }
  int runnable = 0;
  for (const Row& r : rows) runnable += r.c->refused.empty();
  const int rounds =
      std::max(1, std::min(opt.rounds, static_cast<int>(opt.budget_s / std::max(slowest * runnable, 1e-9))));
  for (int round = 0; round < rounds; ++round)
    for (std::size_t k = 0; k < rows.size(); ++k) {
      Row& r = rows[(k + round) % rows.size()];  // each engine takes each place in turn
      if (!r.c->refused.empty()) continue;
      const auto t0 = Clock::now();
      Matches m;
      for (int k = 0; k < r.repeats; ++k) m = r.c->search(text);
      r.seconds.push_back(seconds_since(t0) / r.repeats);
      if (m.size() != r.matches) {
        std::fprintf(stderr, "MISMATCH in %s: %s found %zu matches in round %d, %zu in its first search\n",
                     workload.c_str(), r.c->name.c_str(), m.size(), round, r.matches);
        g_mismatch = r.mismatch = true;
      }
    }

  const double mb = static_cast<double>(text.size()) / 1e6;
  const double first_s = rows[0].seconds.empty() ? 0 : median(rows[0].seconds);
  char label[64];
  std::snprintf(label, sizeof label, "%s (%.1f MB)", workload.c_str(), mb);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const char* name = i == 0 ? label : "";
    if (!r.c->refused.empty()) {
      std::printf("%-36s %-22s %s\n", name, r.c->name.c_str(), r.c->refused.c_str());
      continue;
    }
    const double s = median(r.seconds);
    if (std::getenv("VK_BENCH_SAMPLES")) {
      std::fprintf(stderr, "%s %s: %d per sample, ms:", workload.c_str(), r.c->name.c_str(), r.repeats);
      for (double x : r.seconds) std::fprintf(stderr, " %.2f", x * 1000);
      std::fprintf(stderr, "\n");
    }
    std::string ratio;
    char buf[96] = "";
    if (r.reference)
      std::snprintf(buf, sizeof buf, "%s/%s %.2fx", rows[*r.reference].c->name.c_str(), r.c->name.c_str(),
                    s / median(rows[*r.reference].seconds));
    else if (i > 0 && first_s > 0)
      std::snprintf(buf, sizeof buf, "cost %.*fx of %s (first search %.*fx)", s / first_s < 10 ? 2 : 0,
                    s / first_s, rows[0].c->name.c_str(), r.cold_s / rows[0].cold_s < 10 ? 2 : 0,
                    r.cold_s / rows[0].cold_s);
    ratio = buf;
    if (r.mismatch) ratio += " MISMATCH";
    char spread_text[16];
    if (r.seconds.size() > 1)
      std::snprintf(spread_text, sizeof spread_text, "%.0f%%", spread(r.seconds) * 100);
    else
      std::snprintf(spread_text, sizeof spread_text, "1 rnd");
    std::printf("%-36s %-22s %9.1f %6s %9.1f %9.1f %8s %8s %8zu  %s\n", name, r.c->name.c_str(), mb / s,
                spread_text, mb / r.cold_s, r.c->build_ms, fmt_mb(r.c->build_mb).c_str(), fmt_mb(r.search_mb).c_str(), r.matches,
                ratio.c_str());
  }
  std::fflush(stdout);
}

const char* alphabet_name(Alphabet a) { return a == Alphabet::Ascii ? "ascii" : "multi"; }

void run_literal(const Options& opt) {
  for (Alphabet a : {Alphabet::Ascii, Alphabet::Multilingual}) {
    Rng words_rng(a == Alphabet::Ascii ? 101 : 202);
    const Dictionary all = make_dictionary(100'000, a, words_rng);
    for (std::size_t count : {std::size_t{10'000}, std::size_t{100'000}}) {
      Dictionary dict = all;
      dict.words.resize(count);
      dict.capitalised.resize(count);
      dict.upper.resize(count);
      Contender vk = vk_literal(dict.words);
      Contender hs = hs_literal(dict.words, a == Alphabet::Multilingual);
      for (double density : {0.01, 0.45}) {
        Rng text_rng(count * 7 + (density < 0.1 ? 1 : 2) + (a == Alphabet::Ascii ? 0 : 1000));
        const std::string text = make_literal_text(dict, opt.text_bytes, density, text_rng);
        char workload[64];
        std::snprintf(workload, sizeof workload, "lit %zuk %s %s", count / 1000, alphabet_name(a),
                      density < 0.1 ? "sparse" : "dense");
        run_workload(workload, text, {&vk, &hs}, opt);
      }
    }
  }
}

std::vector<std::string> texts_of(const std::vector<PiiPattern>& set, bool boundaries) {
  std::vector<std::string> out;
  for (const PiiPattern& p : set) out.push_back(boundaries ? p.text : without_word_boundaries(p.text));
  return out;
}

void run_regex(const Options& opt) {
  std::vector<std::string> pii_texts;
  for (Alphabet a : {Alphabet::Ascii, Alphabet::Multilingual}) {
    Rng rng(a == Alphabet::Ascii ? 303 : 404);
    pii_texts.push_back(make_pii_text(a, opt.text_bytes, rng));
  }
  const std::vector<PiiPattern> small = small_pii_patterns();
  for (const auto& [set, set_name] : {std::pair{small, "5"}, std::pair{pii_patterns(), "50"}})
    for (bool boundaries : {false, true}) {
      const std::vector<std::string> patterns = texts_of(set, boundaries);
      Contender vk = vk_regex("vk", patterns);
      Contender re2 = re2_regex("re2", patterns);
      for (std::size_t t = 0; t < pii_texts.size(); ++t) {
        char workload[64];
        std::snprintf(workload, sizeof workload, "rx %zu pii%s %s", set.size(), boundaries ? " \\b" : "",
                      alphabet_name(t == 0 ? Alphabet::Ascii : Alphabet::Multilingual));
        (void)set_name;
        run_workload(workload, pii_texts[t], {&vk, &re2}, opt);
      }
    }
}

void run_nested(const Options& opt) {
  Rng rng(505);
  const std::string text = make_repetition_text(opt.nested_bytes, rng);
  const std::vector<std::string> plain = {"a+b"}, nested = {"(a{1,50}){1,50}b"};
  Contender vk_plain = vk_regex("vk a+b", plain);
  Contender vk_nested = vk_regex("vk (a{1,50}){1,50}b", nested);
  Contender re2_plain = re2_regex("re2 a+b", plain);
  Contender re2_nested = re2_regex("re2 (a{1,50}){1,50}b", nested);
  vk_plain.group = re2_plain.group = "a+b";
  vk_nested.group = re2_nested.group = "nested";
  run_workload("rx nested repetition", text, {&vk_plain, &vk_nested, &re2_plain, &re2_nested}, opt);
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown processor";
}

}  // namespace
}  // namespace vk::bench

int main(int argc, char** argv) {
  using namespace vk::bench;
  // towlower of the peers' fold needs a UTF-8 character type.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--rounds" && v) {
      opt.rounds = std::max(1, std::atoi(v));
      ++i;
    } else if (a == "--mib" && v) {
      opt.text_bytes = static_cast<std::size_t>(std::max(0.0625, std::atof(v)) * (1 << 20));
      ++i;
    } else if (a == "--nested-kib" && v) {
      opt.nested_bytes = static_cast<std::size_t>(std::max(1, std::atoi(v))) << 10;
      ++i;
    } else if (a == "--budget" && v) {
      opt.budget_s = std::max(1.0, std::atof(v));
      ++i;
    } else if (a == "--only" && v) {
      const std::string_view only = v;
      opt.literal = only.find("literal") != std::string_view::npos;
      opt.regex = only.find("regex") != std::string_view::npos;
      opt.nested = only.find("nested") != std::string_view::npos;
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: vk_bench_native [--rounds N] [--mib N] [--nested-kib N] [--budget SECONDS] "
                   "[--only literal,regex,nested]\n");
      return 2;
    }
  }
  utsname u{};
  uname(&u);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("native search benchmark, %s; %s, %ld online processors, %s %s; load %.2f %.2f %.2f\n", date,
              cpu_model().c_str(), sysconf(_SC_NPROCESSORS_ONLN), u.sysname, u.release, load[0], load[1],
              load[2]);
#ifdef VK_BENCH_HAVE_HYPERSCAN
  std::printf("peers: Hyperscan %s", hs_version());
#else
  std::printf("peers: Hyperscan not built");
#endif
#ifdef VK_BENCH_HAVE_RE2
  std::printf(", RE2 (max_mem %lld MiB)\n", static_cast<long long>(kRe2MaxMem >> 20));
#else
  std::printf(", RE2 not built\n");
#endif
  std::printf("one thread each; MB/s = median of %d interleaved rounds; spread = (max-min)/median; memory = peak "
              "resident growth\n\n",
              opt.rounds);
  print_header();
  if (opt.literal) run_literal(opt);
  if (opt.regex) run_regex(opt);
  if (opt.nested) run_nested(opt);
  if (g_mismatch) {
    std::fprintf(stderr, "vk_bench_native: engines disagree (see MISMATCH above)\n");
    return 1;
  }
  return 0;
}
