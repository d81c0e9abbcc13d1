// A lazy DFA without an accelerated state steps its runs of known
// transitions several bytes between bound tests, and with Unicode word
// boundaries stops each run at the next byte from 0x80 up. Those runs must
// end exactly where stepping byte by byte would: before a match, a dead or
// unknown transition, a byte from 0x80 up (with \b), or the window's end,
// at any offset within a group of bytes. Every search here gives the
// PikeVM's matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hir.hpp"
#include "lazy_dfa.hpp"
#include "nfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

// Patterns whose unanchored start leaves on common letters, so that no
// state stays accelerated over the texts below: with \b (Unicode word
// boundaries, the runs stopped before each byte from 0x80 up) and without.
constexpr const char* kPatterns[] = {
    "[a-f]{2}:[0-9a-f]{2}",          // hex letters, dense in words
    "\\b[a-z]+ing\\b",               // every word start
    "\\p{Lu}\\p{Ll}+ [A-Z]",         // capitalised words, non-ASCII letters too
    "[a-z0-9._]+@[a-z]+\\.[a-z]{2,}",  // long runs inside the local part
    "\\w+\\d\\b",                    // every word character
    "e[^e]{3}e",                     // a dead end after every "e"
};

// Text from pieces: ASCII words, runs of one byte longer than a group of
// steps, two- and three-byte characters next to word characters (a word
// followed by a character that shares its first byte with a word character,
// "é", and one with a character that is none, "×", where \b holds), digits,
// and the matches of the patterns above.
std::string random_text(std::uint64_t seed, int pieces) {
  const char* parts[] = {"lorem ",  "ipsum ",          "deadbeef ",      "ab:cd ",   "singing ",
                         "Zeta B",  "\xC3\x89t\xC3\xA9 ", "caf\xC3\xA9 ", "\xE2\x80\x94", "x@y.org ",
                         "a.b_c@mail.com ", "word7 ", "eeeee ", "eabce ", "\xE4\xB8\xAD\xE6\x96\x87 ",
                         "aaaaaaaaaaaaaaaaaaa", "\n", "12345 ",
                         "ring\xE2\x80\x94", "Kyiv\xC2\xA0",
                         "ring\xC3\x97", "ring\xC3\xA9 "};
  std::string text;
  for (int i = 0; i < pieces; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    text += parts[(seed >> 33) % std::size(parts)];
  }
  return text;
}

// The whole text and windows that start and end at every offset of a group
// of eight bytes, searched through one warm cache, against the PikeVM.
TEST(DfaRuns, StepsGivePikeVmMatchesAtEveryOffset) {
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    const std::string text = random_text(seed, 700);
    for (const char* p : kPatterns) {
      auto slow = Regex::compile(p, pike);
      auto fast = Regex::compile(p);
      auto cleared = Regex::compile(p, small);
      ASSERT_TRUE(slow && fast && cleared) << p;
      const std::vector<Match> whole = slow->find_all(Input(text));
      ASSERT_EQ(fast->find_all(Input(text)), whole) << p << " seed " << seed;
      ASSERT_EQ(cleared->find_all(Input(text)), whole) << p << " seed " << seed;
      for (std::size_t start = 0; start + 64 < text.size(); start += 61) {
        for (std::size_t cut = 0; cut < 8; ++cut) {
          const Input in(text, start + cut, start + 40 + cut);
          ASSERT_EQ(fast->find_all(in), slow->find_all(in)) << p << " in [" << start + cut << ", +40)";
          ASSERT_EQ(fast->search(in), slow->search(in)) << p << " in [" << start + cut << ", +40)";
        }
      }
    }
  }
}

detail::Nfa forward_nfa(const char* pattern) {
  auto parsed = detail::parse_pattern(pattern, Options{});
  EXPECT_TRUE(parsed) << pattern;
  std::vector<const detail::Hir*> hirs = {parsed->hir.get()};
  auto nfa = detail::compile_nfa(hirs, false, Options{}.size_limit);
  EXPECT_TRUE(nfa) << pattern;
  return std::move(*nfa);
}

// Drops the accelerated state that a search chose since the last call, as
// judging it not worth skipping through would: the next search takes the
// grouped runs (a search at a new offset builds new transitions, and may
// find a new state looping on itself).
void drop_accel(detail::DfaCache& c) {
  if (c.accel_state == detail::DfaCache::kNoAccel) return;
  c.accel_rejected.push_back(c.accel_state);
  c.accel_state = detail::DfaCache::kNoAccel;
  c.accel_twin = detail::DfaCache::kNoAccel;
  c.accel_built = false;
}

// The DFA itself, once its start state has been dropped as not worth
// skipping through: every search from then on takes the grouped runs, and
// ends where the PikeVM's leftmost-first match ends (or finds none), for
// every start offset of a group.
TEST(DfaRuns, UnacceleratedSearchesEndWhereThePikeVmDoes) {
  struct Case {
    const char* pattern;
    std::string text;
  };
  std::string letters, words;
  for (int i = 0; i < 600; ++i) letters += "abcdef gh"[i % 9];
  for (int i = 0; i < 300; ++i) words += i % 5 ? "ab " : "c\xC3\xA9 ";
  const Case cases[] = {
      {"[a-f]{3}[0-9]", letters + "abc7" + letters},
      {"\\b\\w+q\\b", words + "abq\xC3\xA9 abq\xC3\x97" + words},
      // A word longer than the look-ahead for non-ASCII bytes, ended by one.
      {"\\b\\w+q\\b", words + "abq\xC3\xA9 " + std::string(200, 'a') + "q\xC3\x97" + words},
      // Windows ending at the space before "abq": the word after the
      // window's end would complete a match at it.
      {"\\b\\w+q\\b", words + "ab abq\xC3\x97" + words},
      {"[a-z]+!", words + "ab!" + words},
      {"\\w\\w\\w\\w", words},  // no match at all: the runs go to the end
  };
  Options pike;
  pike.engine = Engine::PikeVm;
  for (const Case& k : cases) {
    const detail::Nfa nfa = forward_nfa(k.pattern);
    const detail::LazyDfa dfa(nfa, true, kDefaultDfaCacheCapacity);
    detail::DfaCache cache;
    dfa.search_fwd(cache, k.text, 0, k.text.size(), detail::LazyDfa::kUnanchored, false, nullptr);
    dfa.search_fwd(cache, k.text, 0, k.text.size(), detail::LazyDfa::kUnanchored, false, nullptr);
    ASSERT_EQ(cache.accel_state, detail::DfaCache::kNoAccel) << k.pattern;
    auto slow = Regex::compile(k.pattern, pike);
    ASSERT_TRUE(slow) << k.pattern;
    // The whole text, and windows that end before it does at each offset
    // around the first match's end (the middle where there is none): a run
    // stops at the window's end, whatever the bytes after it.
    const std::optional<Match> first = slow->search(Input(k.text));
    const std::size_t around = first ? first->end : k.text.size() / 2;
    std::vector<std::size_t> ends = {k.text.size()};
    for (std::size_t end = around - 5; end <= around + 5; ++end) ends.push_back(end);
    for (const std::size_t end : ends) {
      for (std::size_t from = 0; from < 16; ++from) {
        const Input in(k.text, from, end);
        drop_accel(cache);
        const detail::DfaResult r =
            dfa.search_fwd(cache, k.text, from, end, detail::LazyDfa::kUnanchored, false, nullptr);
        const std::optional<Match> m = slow->search(in);
        ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, m.has_value())
            << k.pattern << " in [" << from << ", " << end << ")";
        if (m) {
          EXPECT_EQ(r.pos, m->end) << k.pattern << " in [" << from << ", " << end << ")";
        }
        // Stopping at the first match end seen: there is one exactly when
        // there is a match.
        drop_accel(cache);
        const detail::DfaResult e =
            dfa.search_fwd(cache, k.text, from, end, detail::LazyDfa::kUnanchored, true, nullptr);
        ASSERT_EQ(e.outcome == detail::DfaOutcome::Match, m.has_value())
            << k.pattern << " earliest in [" << from << ", " << end << ")";
        if (m) {
          EXPECT_LE(e.pos, m->end) << k.pattern << " earliest in [" << from << ", " << end << ")";
        }
      }
    }
  }
}

}  // namespace
}  // namespace vk::regex
