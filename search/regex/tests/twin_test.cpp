// Generated patterns and texts: the lazy DFA path and the PikeVM must agree
// with the backtracking twin on every match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "atomic_testing.hpp"
#include "backtrack_twin.hpp"
#include "hir.hpp"
#include "stack_thread.hpp"
#include "vk/search/regex.hpp"
#include "vk/search/regex/atomic.hpp"

namespace vk::regex {
namespace {

// Alphabet of the generated texts: ASCII letters of both cases, a digit, a
// blank, a line feed, and 2-, 3- and 4-byte characters (one of them a word
// character, one not).
const std::vector<std::string> kTextAlphabet = {"a", "b", "c", "A", "B", "1", " ", "\n", "_",
                                                "\xC3\xA9",          // é
                                                "\xC3\x89",          // É
                                                "\xE4\xB8\xAD",      // 中
                                                "\xE2\x80\x94",      // em dash
                                                "\xF0\x9F\x98\x80"};  // emoji

class Generator {
 public:
  explicit Generator(std::uint64_t seed, bool atomic = false) : rng_(seed), atomic_(atomic) {}

  std::string pattern(int depth = 0) {
    std::string out;
    int items = 1 + pick(3);
    for (int i = 0; i < items; ++i) out += item(depth);
    if (depth < 2 && pick(6) == 0) out += "|" + pattern(depth + 1);
    return out;
  }

  std::string text() {
    std::string out;
    int n = pick(14);
    for (int i = 0; i < n; ++i) out += kTextAlphabet[static_cast<std::size_t>(pick(static_cast<int>(kTextAlphabet.size())))];
    return out;
  }

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

 private:
  std::string atom(int depth) {
    static const char* kAtoms[] = {"a", "b", "c", "A", "1", " ", "\\n", "\xC3\xA9", "\xE4\xB8\xAD", ".", "(?s:.)",
                                   "[ab]", "[^a]", "[a-c]", "[^\\n ]", "\\d", "\\w", "\\s", "\\W", "\\S",
                                   "\\p{L}", "\\p{Lu}", "\\P{Ll}", "[\\w&&[^b]]", "(?i:a)", "(?i:\xC3\xA9)",
                                   "(?i)[a-b]", "\\b", "\\B", "(?-u:\\b)", "(?-u:\\B)", "^", "$", "(?m:^)",
                                   "(?m:$)", "\\A", "\\z", "(?-u:\\w)", "\xF0\x9F\x98\x80", "[\xC3\xA9\xE4\xB8\xAD]"};
    constexpr int kCount = sizeof(kAtoms) / sizeof(kAtoms[0]);
    if (depth < 3 && pick(5) == 0) {
      static const char* kOpen[] = {"(", "(?:", "(?>"};
      std::string open = kOpen[pick(atomic_ ? 3 : 2)];
      return open + pattern(depth + 1) + ")";
    }
    return kAtoms[pick(kCount)];
  }

  std::string item(int depth) {
    std::string a = atom(depth);
    static const char* kReps[] = {"*", "+", "?", "*?", "+?", "??", "{2}", "{1,2}", "{0,2}", "{2,}", "{0,1}?"};
    if (pick(3) == 0) a += kReps[pick(sizeof(kReps) / sizeof(kReps[0]))];
    return a;
  }

  std::mt19937_64 rng_;
  bool atomic_ = false;  // groups may be atomic too
};

bool nullable(const detail::Hir& h) {
  using K = detail::Hir::Kind;
  switch (h.kind) {
    case K::Empty:
    case K::Assertion: return true;
    case K::Literal:
    case K::Class: return false;
    case K::Repeat: return h.min == 0 || nullable(*h.subs[0]);
    case K::Capture:
    case K::Atomic: return nullable(*h.subs[0]);
    case K::Concat:
      return std::all_of(h.subs.begin(), h.subs.end(), [](const auto& s) { return nullable(*s); });
    case K::Alternate:
      return std::any_of(h.subs.begin(), h.subs.end(), [](const auto& s) { return nullable(*s); });
  }
  return false;
}

// An unbounded repetition of a sub-pattern that can match empty: there the
// NFA engines, which visit each NFA state once per position, may order
// empty iterations differently from a backtracking search (as RE2 and Rust
// regex do). The twin is not consulted for such patterns; the engines are
// still compared with each other.
bool has_nullable_loop(const detail::Hir& h) {
  if (h.kind == detail::Hir::Kind::Repeat && h.max == detail::kUnbounded && nullable(*h.subs[0])) return true;
  return std::any_of(h.subs.begin(), h.subs.end(), [](const auto& s) { return has_nullable_loop(*s); });
}

std::string show(const std::vector<Match>& ms) {
  std::string out;
  for (const Match& m : ms) out += std::to_string(m.pattern) + ":" + std::to_string(m.start) + "-" + std::to_string(m.end) + " ";
  return out;
}

std::string show(const std::optional<Match>& m) { return m ? show(std::vector<Match>{*m}) : "none"; }

// The patterns as a dense DFA pair, serialized and restored from aligned
// copies; nullopt when a DFA outgrows the default size limit.
std::optional<Regex> dense_pair(const std::vector<std::string>& pats) {
  std::optional<DenseDfa> restored[2];
  for (int d = 0; d < 2; ++d) {
    auto built = DenseDfa::build(std::span<const std::string>(pats), d == 0 ? Direction::Forward : Direction::Reverse);
    if (!built && built.error().kind == ErrorKind::DfaSizeLimit) return std::nullopt;
    EXPECT_TRUE(built) << built.error().to_string();
    if (!built) return std::nullopt;
    const std::string bytes = built->serialize();
    std::vector<std::uint32_t> aligned(bytes.size() / 4);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    auto back = DenseDfa::deserialize(std::as_bytes(std::span(aligned)));
    EXPECT_TRUE(back) << back.error().to_string();
    if (!back) return std::nullopt;
    restored[d] = std::move(*back);
  }
  auto re = Regex::from_dense(std::move(*restored[0]), std::move(*restored[1]));
  EXPECT_TRUE(re);
  return re ? std::optional<Regex>(std::move(*re)) : std::nullopt;
}

// The PikeVM alone, and the lazy DFA with a cache small enough to be
// cleared or given up on.
const Options kPikeOnly = [] {
  Options o;
  o.engine = Engine::PikeVm;
  return o;
}();
const Options kTinyCache = [] {
  Options o;
  o.dfa_cache_capacity = 8192;
  return o;
}();

// The twin is the oracle of the tests below: out of steps it must say so,
// never answer. Its greedy loops try "go on after the loop" without a step,
// so a path cut by the budget could still reach the end and report a
// shorter match than the first one.
TEST(Twin, OutOfStepsIsNoAnswer) {
  struct Case {
    const char* pattern;
    const char* text;
    std::size_t budget;
    bool aborted;
    std::size_t end;  // of the match from 0, when not aborted
  };
  const Case cases[] = {
      {"a*", "aaaa", 3, true, 0},
      {"(?:a|b)+c?", "abab", 4, true, 0},
      {"a*", "aaaa", 1000, false, 4},
      {"(?:a|b)+c?", "abab", 1000, false, 4},
  };
  for (const Case& c : cases) {
    auto parsed = detail::parse_pattern(c.pattern, Options{});
    ASSERT_TRUE(parsed) << c.pattern;
    const std::vector<const detail::Hir*> hirs = {parsed->hir.get()};
    for (auto empty : {testing::EmptyIteration::DeadEnd, testing::EmptyIteration::EndsLoop}) {
      auto r = testing::twin_search(hirs, c.text, 0, true, c.budget, empty);
      EXPECT_EQ(r.aborted, c.aborted) << c.pattern << " budget " << c.budget;
      if (c.aborted) {
        EXPECT_FALSE(r.match) << c.pattern << " budget " << c.budget;
      } else {
        ASSERT_TRUE(r.match) << c.pattern;
        EXPECT_EQ(r.match->end, c.end) << c.pattern;
      }
    }
  }
}

TEST(Twin, EnginesAgreeWithBacktrackingTwinOnGeneratedPatterns) {
  Generator gen(20241214);
  const Options& pike = kPikeOnly;
  const Options& tiny = kTinyCache;
  int compared = 0, skipped = 0, engines_only = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::string pat = gen.pattern();
    auto parsed = detail::parse_pattern(pat, Options{});
    ASSERT_TRUE(parsed) << pat << ": " << parsed.error().to_string();
    auto fast = Regex::compile(pat);
    auto slow = Regex::compile(pat, pike);
    auto small = Regex::compile(pat, tiny);
    ASSERT_TRUE(fast && slow && small) << pat;
    std::vector<const detail::Hir*> hirs = {parsed->hir.get()};
    const bool use_twin = !has_nullable_loop(*parsed->hir);
    for (int t = 0; t < 8; ++t) {
      const std::string text = gen.text();
      const std::string pike_all = show(slow->find_all(Input(text)));
      ASSERT_EQ(show(fast->find_all(Input(text))), pike_all) << "pattern " << pat << " text [" << text << "]";
      ASSERT_EQ(show(small->find_all(Input(text))), pike_all) << "small cache, pattern " << pat << " text [" << text << "]";
      if (!use_twin) {
        ++engines_only;
        continue;
      }
      auto expected = testing::twin_find_all(hirs, text);
      if (!expected) {
        ++skipped;
        continue;
      }
      ++compared;
      ASSERT_EQ(pike_all, show(*expected)) << "pattern " << pat << " text [" << text << "]";
      // A search from every character boundary sees the text before it.
      for (std::size_t s = 1; s <= text.size(); ++s) {
        if (s < text.size() && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) continue;
        auto twin = testing::twin_search(hirs, text, s);
        if (twin.aborted) continue;
        ASSERT_EQ(show(fast->search(Input(text, s))), show(twin.match))
            << "pattern " << pat << " text [" << text << "] from " << s;
        auto twin_anchored = testing::twin_search(hirs, text, s, true);
        if (twin_anchored.aborted) continue;
        ASSERT_EQ(show(fast->search(Input(text, s, static_cast<std::size_t>(-1), Anchored::Yes))),
                  show(twin_anchored.match))
            << "anchored, pattern " << pat << " text [" << text << "] from " << s;
        ASSERT_EQ(slow->is_match(Input(text, s)), twin.match.has_value()) << pat << " from " << s;
      }
    }
  }
  EXPECT_GT(compared, 8000);
  EXPECT_LT(skipped, compared / 10);
  EXPECT_GT(engines_only, 0);
}

TEST(Twin, MultiPatternSetsAgreeWithTwin) {
  Generator gen(777);
  Options pike;
  pike.engine = Engine::PikeVm;
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> pats;
    std::vector<detail::ParsedPattern> parsed;
    int n = 2 + gen.pick(4);
    for (int i = 0; i < n; ++i) {
      pats.push_back(gen.pattern());
      auto p = detail::parse_pattern(pats.back(), Options{});
      ASSERT_TRUE(p);
      parsed.push_back(std::move(*p));
    }
    std::vector<const detail::Hir*> hirs;
    for (const auto& p : parsed) hirs.push_back(p.hir.get());
    auto fast = Regex::compile_many(std::span<const std::string>(pats));
    auto slow = Regex::compile_many(std::span<const std::string>(pats), pike);
    ASSERT_TRUE(fast && slow);
    const bool use_twin =
        std::none_of(hirs.begin(), hirs.end(), [](const detail::Hir* h) { return has_nullable_loop(*h); });
    std::string all;
    for (const auto& p : pats) all += p + " || ";
    for (int t = 0; t < 6; ++t) {
      const std::string text = gen.text();
      const std::string pike_all = show(slow->find_all(Input(text)));
      ASSERT_EQ(show(fast->find_all(Input(text))), pike_all) << all << " text [" << text << "]";
      if (!use_twin) continue;
      auto expected = testing::twin_find_all(hirs, text);
      if (!expected) continue;
      ASSERT_EQ(pike_all, show(*expected)) << all << " text [" << text << "]";
    }
  }
}

// A restored dense pair finds what the lazy DFA finds: every match, the
// leftmost-first match from every character boundary (anchored or not), and
// is_match; and what the twin finds where the twin gives a verdict.
TEST(Twin, DensePairAgreesWithLazyDfaAndTwin) {
  Generator gen(4242);
  int compared = 0, too_big = 0;
  constexpr int kRounds = 400;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> pats;
    std::vector<detail::ParsedPattern> parsed;
    const int n = round % 3 == 0 ? 2 + gen.pick(3) : 1;
    for (int i = 0; i < n; ++i) {
      pats.push_back(gen.pattern());
      auto p = detail::parse_pattern(pats.back(), Options{});
      ASSERT_TRUE(p);
      parsed.push_back(std::move(*p));
    }
    std::vector<const detail::Hir*> hirs;
    for (const auto& p : parsed) hirs.push_back(p.hir.get());
    auto lazy = Regex::compile_many(std::span<const std::string>(pats));
    ASSERT_TRUE(lazy);
    auto dense = dense_pair(pats);
    if (!dense) {
      ++too_big;
      continue;
    }
    ASSERT_EQ(dense->pattern_count(), pats.size());
    const bool use_twin =
        std::none_of(hirs.begin(), hirs.end(), [](const detail::Hir* h) { return !h || has_nullable_loop(*h); });
    std::string all;
    for (const auto& p : pats) all += p + " || ";
    for (int t = 0; t < 6; ++t) {
      const std::string text = gen.text();
      const std::string lazy_all = show(lazy->find_all(Input(text)));
      ASSERT_EQ(show(dense->find_all(Input(text))), lazy_all) << all << " text [" << text << "]";
      if (use_twin) {
        if (auto expected = testing::twin_find_all(hirs, text)) {
          ++compared;
          ASSERT_EQ(lazy_all, show(*expected)) << all << " text [" << text << "]";
        }
      }
      for (std::size_t s = 0; s <= text.size(); ++s) {
        if (s < text.size() && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) continue;
        ASSERT_EQ(show(dense->search(Input(text, s))), show(lazy->search(Input(text, s))))
            << all << " text [" << text << "] from " << s;
        const Input anchored(text, s, static_cast<std::size_t>(-1), Anchored::Yes);
        ASSERT_EQ(show(dense->search(anchored)), show(lazy->search(anchored)))
            << "anchored, " << all << " text [" << text << "] from " << s;
        ASSERT_EQ(dense->is_match(Input(text, s)), lazy->is_match(Input(text, s))) << all << " from " << s;
        // A search that ends early still sees the text after its end.
        const Input cut(text, 0, s);
        ASSERT_EQ(show(dense->search(cut)), show(lazy->search(cut))) << all << " text [" << text << "] to " << s;
      }
    }
  }
  EXPECT_GT(compared, 600);
  // Unicode classes such as \w and \p{L} make DFAs of hundreds of KB.
  EXPECT_LT(too_big, kRounds / 4);
}

// Captures from the DFA path (PikeVM on the found span) equal captures from a
// PikeVM search of the whole text.
TEST(Twin, CapturesAgreeBetweenPaths) {
  Generator gen(99);
  Options pike;
  pike.engine = Engine::PikeVm;
  for (int round = 0; round < 600; ++round) {
    std::string pat = "(";
    pat.append(gen.pattern()).append(")(?P<g2>").append(gen.pattern()).append(")?");
    auto fast = Regex::compile(pat);
    auto slow = Regex::compile(pat, pike);
    ASSERT_TRUE(fast && slow) << pat;
    for (int t = 0; t < 6; ++t) {
      const std::string text = gen.text();
      auto a = fast->captures(Input(text));
      auto b = slow->captures(Input(text));
      ASSERT_EQ(a.has_value(), b.has_value()) << pat;
      if (!a) continue;
      ASSERT_EQ(a->groups.size(), b->groups.size());
      for (std::size_t g = 0; g < a->groups.size(); ++g) {
        ASSERT_EQ(a->groups[g].has_value(), b->groups[g].has_value()) << pat << " group " << g << " [" << text << "]";
        if (a->groups[g]) {
          ASSERT_EQ(*a->groups[g], *b->groups[g]) << pat << " group " << g << " [" << text << "]";
        }
      }
    }
  }
}

// Word edges a caller computed itself (segmentation, say): any offsets,
// between ASCII bytes and inside characters too, where the word-character
// rule would put none.
struct EdgeList final : PositionSet {
  std::vector<bool> marks;
  bool contains(std::size_t at) const override { return at < marks.size() && marks[at]; }
};

// Over `text` with caller's word edges drawn from `gen`, the lazy DFA with a
// warm cache (`fast`) and with one small enough to be cleared (`small`)
// finds what the PikeVM (`slow`) finds with the same edges: every match
// (the PikeVM's into `pike_all`), the leftmost-first match from every offset
// (anchored, for one of the `n` patterns, or not), is_match; with
// `unedged`, the searches without edges agree too.
void expect_agree_with_edges(Generator& gen, int n, const Regex& fast, const Regex& small, const Regex& slow,
                             const std::string& text, const std::string& all, bool unedged, std::string& pike_all) {
  EdgeList edges;
  edges.marks.resize(text.size() + 1);
  const int density = 1 + gen.pick(4);
  for (std::size_t k = 0; k <= text.size(); ++k) edges.marks[k] = gen.pick(density + 1) == 0;
  auto with_edges = [&](Input in) {
    in.word_edges = &edges;
    return in;
  };
  const std::string where = all + " text [" + text + "]";
  pike_all = show(slow.find_all(with_edges(Input(text))));
  ASSERT_EQ(show(fast.find_all(with_edges(Input(text)))), pike_all) << where;
  ASSERT_EQ(show(small.find_all(with_edges(Input(text)))), pike_all) << "small cache, " << where;
  for (std::size_t s = 0; s <= text.size(); ++s) {
    const Input inputs[] = {Input(text, s), Input(text, s, text.size(), Anchored::Yes), Input(text, 0, s)};
    for (const Input& plain : inputs) {
      const Input in = with_edges(plain);
      ASSERT_EQ(show(fast.search(in)), show(slow.search(in)))
          << where << " [" << in.start << ", " << in.end << ") anchored " << (in.anchored == Anchored::Yes);
      ASSERT_EQ(fast.is_match(in), slow.is_match(in)) << where << " from " << in.start;
      if (unedged) {
        ASSERT_EQ(show(fast.search(plain)), show(slow.search(plain))) << "no edges, " << where << " from " << s;
      }
    }
    Input one = with_edges(Input(text, s, text.size(), Anchored::Pattern));
    one.pattern = static_cast<std::uint32_t>(gen.pick(n));
    ASSERT_EQ(show(fast.search(one)), show(slow.search(one))) << where << " pattern " << one.pattern << " at " << s;
  }
}

// With the caller's word edges the lazy DFA reads them at every position
// and finds what the PikeVM finds with the same edges: every match, the
// leftmost-first match from every offset (anchored, for one pattern, or
// not), is_match, with a warm cache and with one small enough to be
// cleared. Patterns hold a Unicode \b or \B (else the edges are not read).
TEST(Twin, CallerEdgesOnTheLazyDfaAgreeWithPikeVm) {
  Generator gen(4747);
  static const char* kEdgeAtoms[] = {"\\b", "\\B", "(?i)\\b\\w+", "\\d\\b", "\\b\\p{L}"};
  for (int round = 0; round < 600; ++round) {
    std::vector<std::string> pats;
    const int n = 1 + gen.pick(3);
    for (int i = 0; i < n; ++i) {
      std::string p = gen.pattern();
      if (gen.pick(2) == 0) p = kEdgeAtoms[gen.pick(5)] + p;
      if (gen.pick(2) == 0) p += kEdgeAtoms[gen.pick(2)];
      pats.push_back(p);
    }
    auto fast = Regex::compile_many(std::span<const std::string>(pats));
    auto small = Regex::compile_many(std::span<const std::string>(pats), kTinyCache);
    auto slow = Regex::compile_many(std::span<const std::string>(pats), kPikeOnly);
    ASSERT_TRUE(fast && small && slow);
    std::string all;
    for (const auto& p : pats) all += p + " || ";
    for (int t = 0; t < 8; ++t) {
      std::string pike_all;
      expect_agree_with_edges(gen, n, *fast, *small, *slow, gen.text(), all, false, pike_all);
      if (HasFatalFailure()) return;
    }
  }
}

// The same with a DFA whose states outgrow a small cache: a pattern whose
// states remember the last dozen bytes, over a long text, so that the
// cache of the edge-reading DFA is cleared again and again inside one
// search (random generated sets mostly do not fit such a cache at all and
// run on the PikeVM).
TEST(Twin, CallerEdgesOnAClearedLazyDfaAgreeWithPikeVm) {
  Generator gen(4748);
  Options small;
  small.dfa_cache_capacity = 40 * 1024;
  const std::vector<std::string> pats = {"\\b[a-q][^u-z]{11}x\\b", "\\B\\d{3}\\b"};
  auto cleared = Regex::compile_many(std::span<const std::string>(pats), small);
  auto slow = Regex::compile_many(std::span<const std::string>(pats), kPikeOnly);
  ASSERT_TRUE(cleared && slow);
  const char* pieces[] = {"a", "k", "q", "x", "v", " ", "1", "234", "\xC3\xA9", "\xE0\xB8\x81"};
  for (int round = 0; round < 4; ++round) {
    std::string text;
    while (text.size() < 6000) text += pieces[gen.pick(static_cast<int>(std::size(pieces)))];
    EdgeList edges;
    edges.marks.resize(text.size() + 1);
    for (std::size_t k = 0; k <= text.size(); ++k) edges.marks[k] = gen.pick(3) == 0;
    Input in(text);
    in.word_edges = &edges;
    const std::string expected = show(slow->find_all(in));
    ASSERT_NE(expected, "") << round;
    ASSERT_EQ(show(cleared->find_all(in)), expected) << round;
  }
}

// "\b{chars}" is the word-character rule's edge whatever edges a caller
// gives, beside a \b and \B that read them: the lazy DFAs that read the
// caller's edges (warm and cleared caches) find what the PikeVM finds, and
// a pattern whose only word edges are "\b{chars}" finds with any caller's
// edges what it finds with "\b" in their place and no edges. Users cannot
// write it.
TEST(Twin, CharEdgesBesideCallerEdgesAgreeWithPikeVm) {
  auto with_chars = [](Options o) {
    o.char_word_edges = true;
    return o;
  };
  EXPECT_FALSE(Regex::compile("\\b{chars}a").has_value());
  Generator gen(4749);
  static const char* kEdgeAtoms[] = {"\\b{chars}", "\\b", "\\B", "\\b{chars}\\w", "\\b{chars}\\p{L}+"};
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> pats;
    const int n = 1 + gen.pick(3);
    const bool only_chars = gen.pick(3) == 0;
    for (int i = 0; i < n; ++i) {
      std::string p = gen.pattern();
      // With "\\b{chars}" the only word edge the caller's edges have
      // nothing to change.
      while (only_chars && (p.find("\\b") != std::string::npos || p.find("\\B") != std::string::npos))
        p = gen.pattern();
      if (gen.pick(2) == 0) p = kEdgeAtoms[only_chars ? 0 : gen.pick(5)] + p;
      if (only_chars || gen.pick(2) == 0) p += kEdgeAtoms[only_chars ? 0 : gen.pick(3)];
      pats.push_back(p);
    }
    auto fast = Regex::compile_many(std::span<const std::string>(pats), with_chars({}));
    auto small = Regex::compile_many(std::span<const std::string>(pats), with_chars(kTinyCache));
    auto slow = Regex::compile_many(std::span<const std::string>(pats), with_chars(kPikeOnly));
    ASSERT_TRUE(fast && small && slow);
    std::string all;
    for (const auto& p : pats) all += p + " || ";
    std::optional<Regex> spelled;
    if (only_chars) {
      std::vector<std::string> plain;
      for (std::string p : pats) {
        for (std::size_t at; (at = p.find("\\b{chars}")) != std::string::npos;) p.replace(at, 9, "\\b");
        plain.push_back(p);
      }
      auto r = Regex::compile_many(std::span<const std::string>(plain));
      ASSERT_TRUE(r) << all;
      spelled = std::move(*r);
    }
    for (int t = 0; t < 8; ++t) {
      const std::string text = gen.text();
      std::string pike_all;
      expect_agree_with_edges(gen, n, *fast, *small, *slow, text, all, true, pike_all);
      if (HasFatalFailure()) return;
      if (spelled) {
        ASSERT_EQ(show(spelled->find_all(Input(text))), pike_all) << "spelled \\b, " << all << " text [" << text << "]";
      }
    }
  }
}

}  // namespace
}  // namespace vk::regex

namespace vk::regex {
namespace {

// Patterns with atomic groups: AtomicRegex's answer from every start and
// its match_starts are the twin's backtracking search, an unbounded loop's
// iteration that reads nothing ending the loop.
// The groups' outcomes kept in rings as long as each group's reach on the
// text give every offset the same answer as the outcomes kept at every
// offset.
void expect_least_memory_agrees(const AtomicRegex& re, std::string_view text, const AtomicRegex::Starts& starts,
                                const std::vector<bool>& anchored, const std::string& label) {
  auto rings = detail::AtomicTesting::starts_least_memory(re, text);
  ASSERT_TRUE(rings) << label;
  EXPECT_EQ(rings->end, starts.end) << label << " text [" << text << "]";
  EXPECT_EQ(rings->pattern, starts.pattern) << label << " text [" << text << "]";
  EXPECT_EQ(detail::AtomicTesting::match_starts_least_memory(re, text), anchored) << label << " text [" << text << "]";
}

TEST(Twin, AtomicRegexAgreesWithTwin) {
  Generator gen(20261215, /*atomic=*/true);
  Options options;
  options.atomic_groups = true;
  int compared = 0, empty_loops = 0, atomic = 0;
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> pats = {gen.pattern()};
    if (gen.pick(4) == 0) pats.push_back(gen.pattern());
    std::vector<detail::ParsedPattern> parsed;
    std::vector<const detail::Hir*> hirs;
    bool nullable_loop = false;
    for (const std::string& pat : pats) {
      auto p = detail::parse_pattern(pat, options);
      ASSERT_TRUE(p) << pat << ": " << p.error().to_string();
      nullable_loop = nullable_loop || has_nullable_loop(*p->hir);
      hirs.push_back(p->hir.get());
      parsed.push_back(std::move(*p));
    }
    const std::string label = "patterns " + pats[0] + (pats.size() > 1 ? " , " + pats[1] : std::string());
    auto re = AtomicRegex::compile_many(std::span<const std::string>(pats), Options{});
    ASSERT_TRUE(re) << label << ": " << re.error().to_string();
    if (label.find("(?>") != std::string::npos) ++atomic;
    if (nullable_loop) ++empty_loops;
    for (int t = 0; t < 8; ++t) {
      const std::string text = gen.text();
      auto starts = re->starts(text);
      ASSERT_TRUE(starts);
      const std::optional<std::vector<bool>> anchored = re->match_starts(text);
      ASSERT_TRUE(anchored);
      expect_least_memory_agrees(*re, text, *starts, *anchored, label);
      for (std::size_t s = 0; s <= text.size(); ++s) {
        if (s < text.size() && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) continue;
        constexpr auto kEnds = testing::EmptyIteration::EndsLoop;
        auto twin = testing::twin_search(hirs, text, s, false, 2'000'000, kEnds);
        auto twin_anchored = testing::twin_search(hirs, text, s, true, 2'000'000, kEnds);
        if (twin.aborted || twin_anchored.aborted) continue;
        ++compared;
        ASSERT_EQ(show(starts->first_from(s)), show(twin.match)) << label << " text [" << text << "] from " << s;
        ASSERT_EQ((*anchored)[s], twin_anchored.match.has_value()) << label << " text [" << text << "] at " << s;
      }
    }
  }
  EXPECT_GT(compared, 60000);
  EXPECT_GT(atomic, 600);
  EXPECT_GT(empty_loops, 100);
}

// Texts of several blocks of the groups' kept outcomes, some of them a
// piece repeated (where the outcomes run in stretches), some not: the
// answer anchored at sampled starts is the twin's.
TEST(Twin, AtomicRegexAgreesWithTwinOnLongTexts) {
  // The twin recurses once per character it reads: a thread of its own
  // with a large stack lets it read texts of several thousand characters,
  // also with the sanitizers' larger frames.
  testing::run_on_stack(std::size_t{1} << 30, [] {
    Generator gen(4711, /*atomic=*/true);
    Options options;
    options.atomic_groups = true;
    int compared = 0;
    for (int round = 0; round < 500; ++round) {
      const std::string pat = gen.pattern();
      if (pat.find("(?>") == std::string::npos) continue;
      auto parsed = detail::parse_pattern(pat, options);
      ASSERT_TRUE(parsed) << pat;
      const std::vector<const detail::Hir*> hirs = {parsed->hir.get()};
      auto re = AtomicRegex::compile(pat, Options{});
      ASSERT_TRUE(re) << pat << ": " << re.error().to_string();
      std::string text;
      while (text.size() < 12000) {
        const std::string piece = gen.text();
        const int times = gen.pick(3) == 0 ? 1 : 1 + gen.pick(400);
        for (int k = 0; k < times; ++k) text += piece;
      }
      auto starts = re->starts(text);
      ASSERT_TRUE(starts) << pat;
      const std::optional<std::vector<bool>> anchored = re->match_starts(text);
      ASSERT_TRUE(anchored) << pat;
      expect_least_memory_agrees(*re, text, *starts, *anchored, pat);
      for (int t = 0; t < 40; ++t) {
        std::size_t s = static_cast<std::size_t>(gen.pick(static_cast<int>(text.size()) + 1));
        while (s < text.size() && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
        auto twin = testing::twin_search(hirs, text, s, true, 200'000, testing::EmptyIteration::EndsLoop);
        if (twin.aborted) continue;
        ++compared;
        const std::string got = starts->end[s] == AtomicRegex::Starts::kNone
                                    ? "none"
                                    : show(Match{starts->pattern[s], s, starts->end[s]});
        ASSERT_EQ(got, show(twin.match)) << pat << " at " << s;
        ASSERT_EQ((*anchored)[s], twin.match.has_value()) << pat << " at " << s;
      }
    }
    EXPECT_GT(compared, 3000);
  });
}

// Hand-picked shapes where keeping the first way changes the answer, the
// caller's sets and word edges as assertions, and the refusals.
TEST(Twin, AtomicRegexCases) {
  struct Case {
    std::vector<std::string> patterns;
    std::string text;
    std::string expected;  // show() of the leftmost-first match from 0
  };
  const Case cases[] = {
      {{"(?>a+)a"}, "aaa", "none"},
      {{"(?>a+?)a"}, "aaa", "0:0-2 "},
      {{"(?>a|ab)c"}, "abc", "none"},
      {{"(?>ab|a)c"}, "abc", "0:0-3 "},
      {{"(?>(?>a*)b|a)c"}, "aac", "0:1-3 "},
      {{"x(?>\\d+)[a1]*!"}, "x1a1a!", "0:0-6 "},
      {{"(?>\\d)[a1]*!"}, "a1a1", "none"},
      {{"(?>a*)b", "a+"}, "aa", "1:0-2 "},
      {{"(?>\\w+)\\b"}, "ab cd", "0:0-2 "},
      {{"(?i)(?>[a-z\xC3\xA9]+)x"}, "\xC3\x89\xC3\xA9X", "none"},  // the folded class takes the X too
      {{"(?i)(?>\xC3\xA9+)x"}, "\xC3\x89\xC3\xA9X", "0:0-5 "},
      // An unbounded loop's iteration that reads nothing ends the loop: the
      // pattern goes on after it, before the iteration's other ways.
      {{"(?>a)(?:b?)*"}, "abb", "0:0-3 "},
      {{"(?>a)(?:\\b|c)+"}, "ac", "0:0-2 "},
      {{"(?>(?:)*)"}, "a", "0:0-0 "},
      {{"(?>(?:|a)*)b"}, "ab", "0:1-2 "},
      {{"(?>a)(?:|a)*"}, "aa", "0:0-1 "},
      {{"(?>a)(?:a?\?)+?!"}, "aa!", "0:0-3 "},
      {{"(?>(?:(?:|a)b)*)c"}, "abbc", "0:0-4 "},
      {{"(?>(?:b|(?:|a)*)*)c"}, "aabc", "0:2-4 "},
      {{"(?>x)(?:(?:|a)(?:b|))*c"}, "xababc", "0:0-6 "},
      {{"(?>\\d)(?:[a1]|b?)*!"}, "1a1!", "0:0-4 "},
      // Lazy bodies, choices, empty bodies, edges inside, groups in groups
      // and groups that end at the text's end: also with each group's
      // outcomes kept as far as it reaches, or at its body's ends only.
      {{"(?>a+?)$"}, "aaa", "0:2-3 "},
      {{"(?>a+?|b)a\\b"}, "aab ba", "0:4-6 "},
      {{"(?>\\b\\w+?\\b)x"}, "ab abx abx", "none"},
      {{"(?>\xC3\xA9+?|a)\xC3\xA9"}, "a\xC3\xA9\xC3\xA9", "0:0-3 "},
      {{"(?>)a"}, "ba", "0:1-2 "},
      {{"(?>a*)$"}, "baa", "0:1-3 "},
      {{"(?>(?>a|ab)*?c|a)b"}, "aabacb", "0:1-3 "},
      {{"(?>[^ ]+?\\b)(?:(?>a+?)!)"}, "xa! aa!", "none"},
      {{"(?>\xE4\xB8\xAD+?)\xE4\xB8\xAD$"}, "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", "0:3-9 "},
      {{"(?>(?:a|b)+?c)+"}, "abcbc", "0:0-5 "},
      {{"(?>a+?)(?>a+?)b"}, "aaab", "0:1-4 "},
      {{"(?>(?>a+)|b)+?x"}, "aabax", "0:0-5 "},
  };
  for (const Case& c : cases) {
    auto re = AtomicRegex::compile_many(std::span<const std::string>(c.patterns), Options{});
    ASSERT_TRUE(re) << c.patterns[0] << ": " << re.error().to_string();
    auto starts = re->starts(c.text);
    ASSERT_TRUE(starts);
    EXPECT_EQ(show(starts->first_from(0)), c.expected) << c.patterns[0] << " on " << c.text;
    auto least = detail::AtomicTesting::starts_least_memory(*re, c.text);
    ASSERT_TRUE(least);
    EXPECT_EQ(show(least->first_from(0)), c.expected) << c.patterns[0] << " on " << c.text << " (least memory)";
  }

  // "\b{set0}" reads the caller's set; \b the caller's word edges.
  struct Offsets final : PositionSet {
    std::vector<std::size_t> at;
    bool contains(std::size_t p) const override { return std::find(at.begin(), at.end(), p) != at.end(); }
  };
  Options sets;
  sets.caller_sets = true;
  auto re = AtomicRegex::compile("\\b{set0}(?>\\d+)\\b", sets);
  ASSERT_TRUE(re) << re.error().to_string();
  Offsets only_two;
  only_two.at = {2};
  Offsets edges;
  edges.at = {3};
  const PositionSet* caller[] = {&only_two};
  EXPECT_EQ(show(re->starts("12345", &edges, caller)->first_from(0)), "none");  // the digits run past 3
  EXPECT_EQ(show(re->starts("12345", nullptr, caller)->first_from(0)), "0:2-5 ");
  EXPECT_EQ(show(re->starts("12345")->first_from(0)), "none");  // no set given: never holds

  // The automata refuse the option; the full dialect's reader stays as it was.
  Options atomic;
  atomic.atomic_groups = true;
  EXPECT_FALSE(Regex::compile("(?>a)", atomic));
  EXPECT_FALSE(Regex::compile("(?>a)"));
  EXPECT_FALSE(Regex::compile("(?:a)", atomic).has_value());
}

// Atomic groups whose bodies read far: bodies that read on to a run's end
// or to a later letter, greedy or lazy, groups inside them, choices, and
// counted copies of them, over runs of "a1" with letters strewn in. Every
// start's answer, also with every group dropping what is no longer wanted
// after every offset, and the anchored marks are the twin's. The texts are
// long enough for the groups to drop offsets as the searches do.
class FarGroups {
 public:
  explicit FarGroups(std::uint64_t seed) : rng_(seed) {}

  std::string pattern() {
    static const char* kJoins[] = {"a", "a?", "", "b?", "(?:a|b)"};
    static const char* kEnds[] = {"", "b", "$", "a", "1b"};
    std::string out;
    if (pick(2) == 0) out += group(0);
    std::string unit = pick(3) == 0 ? group(0) : "(?:" + group(0) + "|" + lead() + ")";
    unit += kJoins[pick(5)];
    out += "(?:" + unit + "){" + std::to_string(1 + pick(5)) + "}";
    return out + kEnds[pick(5)];
  }

  std::string text() {
    static const char* kStrewn[] = {"a", "1", "b", "11", "aa", "b1"};
    std::string out;
    const int length = 40 + pick(260);
    while (static_cast<int>(out.size()) < length) {
      for (int k = pick(40); k > 0; --k) out += "a1";
      if (pick(2) == 0) out += kStrewn[pick(6)];
    }
    return out;
  }

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

 private:
  std::string lead() {
    static const char* kLeads[] = {"1", "a", "[a1]", "1+?", "b"};
    return kLeads[pick(5)];
  }

  std::string group(int depth) {
    static const char* kTails[] = {"[a1]*", "[a1]*?a", "[a1]*a", "[a1b]*?b", "(?:a1|1a)*", "[a1]+?1", "[ab1]*"};
    std::string body = depth < 2 && pick(2) == 0 ? group(depth + 1) : lead();
    body += kTails[pick(7)];
    if (pick(4) == 0) body += "|" + (depth < 2 && pick(2) == 0 ? group(depth + 1) : lead());
    return "(?>" + body + ")";
  }

  std::mt19937_64 rng_;
};

TEST(Twin, AtomicRegexFarGroupsAgreeWithTwin) {
  testing::run_on_stack(std::size_t{1} << 28, [] {
    FarGroups gen(20261216);
    Options options;
    options.atomic_groups = true;
    int compared = 0;
    for (int round = 0; round < 160; ++round) {
      const std::string pat = gen.pattern();
      auto parsed = detail::parse_pattern(pat, options);
      ASSERT_TRUE(parsed) << pat;
      const std::vector<const detail::Hir*> hirs = {parsed->hir.get()};
      auto re = AtomicRegex::compile(pat, Options{});
      ASSERT_TRUE(re) << pat << ": " << re.error().to_string();
      for (int t = 0; t < 2; ++t) {
        const std::string text = gen.text();
        auto starts = re->starts(text);
        ASSERT_TRUE(starts) << pat;
        const std::optional<std::vector<bool>> anchored = re->match_starts(text);
        ASSERT_TRUE(anchored) << pat;
        expect_least_memory_agrees(*re, text, *starts, *anchored, pat);
        for (std::size_t s = 0; s <= text.size(); ++s) {
          auto twin = testing::twin_search(hirs, text, s, true, 400'000, testing::EmptyIteration::EndsLoop);
          if (twin.aborted) continue;
          ++compared;
          const std::string got =
              starts->end[s] == AtomicRegex::Starts::kNone ? "none" : show(Match{starts->pattern[s], s, starts->end[s]});
          ASSERT_EQ(got, show(twin.match)) << pat << " text [" << text << "] at " << s;
          ASSERT_EQ((*anchored)[s], twin.match.has_value()) << pat << " text [" << text << "] at " << s;
        }
      }
    }
    EXPECT_GT(compared, 40000);
  });
}

// A group without a short bound on its length holding a group with one
// (which keeps a ring of its reach) that reads more than 4 bytes: a body
// begun further back may be inside the inner group across several offsets
// the outer one drops at, so the outer group must keep the ends the inner
// group's ring names. The texts are long enough for the searches' own drops
// (not only the least-memory ones); every start's answer is the twin's.
TEST(Twin, AtomicRegexGroupsHoldingRingsAgreeWithTwin) {
  testing::run_on_stack(std::size_t{1} << 28, [] {
    Options options;
    options.atomic_groups = true;
    std::string ascii, wide;
    for (int i = 0; i < 500; ++i) ascii += "1a";
    for (int i = 0; i < 300; ++i) wide += i % 7 == 6 ? "a" : "\xE4\xB8\xAD";
    const std::pair<const char*, const std::string*> cases[] = {
        {"(?>(?>1a1a1a1a1a)[a1]*?)b?", &ascii},
        {"(?>(?>1a1a1a1a1a)[a1]*?|b)", &ascii},
        {"(?:(?>(?>1a1a1a)[a1]*?)){3}b?", &ascii},
        {"(?>(?>1a1a1a1a1a)[a1]*?(?>a1a1a1a1)?)", &ascii},
        {"(?>(?>\\w{2,5})\\w*?)1?", &wide},
        {"(?>(?>\\w{2,5}?a)\\w*?)1?", &wide},
    };
    for (const auto& [pat, text] : cases) {
      auto parsed = detail::parse_pattern(pat, options);
      ASSERT_TRUE(parsed) << pat;
      const std::vector<const detail::Hir*> hirs = {parsed->hir.get()};
      auto re = AtomicRegex::compile(pat, Options{});
      ASSERT_TRUE(re) << pat << ": " << re.error().to_string();
      auto starts = re->starts(*text);
      ASSERT_TRUE(starts) << pat;
      const std::optional<std::vector<bool>> anchored = re->match_starts(*text);
      ASSERT_TRUE(anchored) << pat;
      expect_least_memory_agrees(*re, *text, *starts, *anchored, pat);
      for (std::size_t s = 0; s <= text->size(); ++s) {
        if (s < text->size() && (static_cast<unsigned char>((*text)[s]) & 0xC0) == 0x80) continue;
        auto twin = testing::twin_search(hirs, *text, s, true, 2'000'000, testing::EmptyIteration::EndsLoop);
        ASSERT_FALSE(twin.aborted) << pat << " at " << s;
        const std::string got =
            starts->end[s] == AtomicRegex::Starts::kNone ? "none" : show(Match{starts->pattern[s], s, starts->end[s]});
        ASSERT_EQ(got, show(twin.match)) << pat << " at " << s;
        ASSERT_EQ((*anchored)[s], twin.match.has_value()) << pat << " at " << s;
      }
    }
  });
}

// Groups whose bodies read on to a run's end from every start and hold a
// group, 200 copies of them, over a run of 32 KiB whose answers alternate
// between none and an end from offset to offset: each group keeps only the
// few offsets where a body begun further back may still end, so the search
// takes about a KiB per group however long the run (the same peak over a
// quarter of the run), as do groups that read a byte, lazy groups that could
// read on, groups that all end at the run's end and groups with a bound on
// their length (a ring of their reach). The bound fits() promises holds for
// any text under 4 GiB.
TEST(Twin, AtomicRegexAnswersLongRunsInBoundedMemory) {
  constexpr std::size_t kRun = std::size_t{1} << 15;
  std::string alternating;
  for (std::size_t i = 0; i < kRun / 2; ++i) alternating += "bx";
  const std::string run = std::string(kRun, 'b') + "x";
  const std::size_t n = run.size();
  struct Case {
    const char* pattern;
    const std::string* text;
    std::vector<std::pair<std::size_t, std::string>> first_from;  // start, show() of the match from there
    bool measured = false;  // the peak of the groups' memory checked (two more searches)
  };
  const std::string none = "none";
  const auto at = [](std::size_t s, std::size_t e) { return show(Match{0, s, e}); };
  const Case cases[] = {
      {"(?:(?:(?>(?>b)[bx]*)|b)x){200}", &alternating, {{0, "0:0-400 "}, {1, "0:2-402 "}, {kRun - 399, none}}, true},
      {"(?>(?>b)[bx]*?x)(?:(?>(?>b)[bx]*)x|bx){200}", &alternating, {{0, "0:0-402 "}, {kRun - 401, none}}, true},
      {"(?:(?>b+?)x){200}", &alternating, {{0, "0:0-400 "}, {kRun - 400, at(kRun - 400, kRun)}}},
      {"(?:(?>[bx]+?)x){200}", &alternating, {{1, "0:2-402 "}, {kRun - 399, none}}},
      {"(?:(?:(?>b[bx]*)|b)x){200}", &alternating, {{0, "0:0-400 "}, {kRun - 400, at(kRun - 400, kRun)}}},
      {"(?>b[bx]*?x)(?:(?>b+?)x){200}", &alternating, {{0, "0:0-402 "}, {kRun - 401, none}}},
      {"(?>b+?){200}x", &run, {{0, at(n - 201, n)}, {n - 200, none}}},
      {"(?>b){200}x", &run, {{0, at(n - 201, n)}}},
      {"(?>b|bb){199}(?>b{0,3}?)bx", &run, {{0, at(n - 201, n)}}},
      {"(?i)(?>\\x{212A}|b){200}x", &run, {{0, at(n - 201, n)}}},
      {"(?>b)(?>b+)x", &run, {{0, at(0, n)}}},
  };
  for (const Case& c : cases) {
    auto re = AtomicRegex::compile(c.pattern, Options{});
    ASSERT_TRUE(re) << c.pattern << ": " << re.error().to_string();
    EXPECT_TRUE(re->fits(std::size_t{1} << 31)) << c.pattern;
    EXPECT_LT(detail::AtomicTesting::most_group_bytes(*re, std::size_t{1} << 31), std::size_t{16} << 20) << c.pattern;
    auto starts = re->starts(*c.text);
    ASSERT_TRUE(starts) << c.pattern;
    for (const auto& [from, expected] : c.first_from)
      EXPECT_EQ(show(starts->first_from(from)), expected) << c.pattern << " from " << from;
    const std::optional<std::vector<bool>> marks = re->match_starts(*c.text);
    ASSERT_TRUE(marks) << c.pattern;
    for (std::size_t s = 0; s <= c.text->size(); s += 997)
      EXPECT_EQ((*marks)[s], starts->end[s] != AtomicRegex::Starts::kNone) << c.pattern << " at " << s;
    if (c.measured) {
      const std::uint64_t peak = detail::AtomicTesting::peak_group_bytes(*re, *c.text);
      const std::uint64_t quarter = detail::AtomicTesting::peak_group_bytes(*re, c.text->substr(0, kRun / 4));
      EXPECT_LT(peak, std::size_t{1} << 20) << c.pattern;
      EXPECT_LE(peak, quarter + quarter / 4) << c.pattern << ": grows with the text";
    }
  }
}

}  // namespace
}  // namespace vk::regex
