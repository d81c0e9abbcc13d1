// The lazy DFA's skip table of its self-looping state is kept across
// searches of one cache and rebuilt only when a transition of the rows it
// was built from is learned; searches over many small windows of one text,
// sharing the warm cache, give the PikeVM's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hir.hpp"
#include "lazy_dfa.hpp"
#include "nfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

struct Compiled {
  detail::Nfa nfa;
};

Compiled forward_nfa(const char* pattern) {
  auto parsed = detail::parse_pattern(pattern, Options{});
  EXPECT_TRUE(parsed) << pattern;
  std::vector<const detail::Hir*> hirs = {parsed->hir.get()};
  auto nfa = detail::compile_nfa(hirs, false, Options{}.size_limit);
  EXPECT_TRUE(nfa) << pattern;
  return {std::move(*nfa)};
}

detail::DfaResult search(const detail::LazyDfa& dfa, detail::DfaCache& cache, const std::string& text) {
  return dfa.search_fwd(cache, text, 0, text.size(), detail::LazyDfa::kUnanchored, false, nullptr);
}

// The start state of "[0-9]{3}-[0-9]{2}" loops on every byte but the digits.
// Once its row is complete, searches that only teach the DFA transitions of
// other states leave the table as built; a search that teaches the start
// row a byte rebuilds it, and the byte is skipped from then on.
TEST(AccelTable, RebuiltOnlyWhenItsOwnRowsLearn) {
  const Compiled c = forward_nfa("[0-9]{3}-[0-9]{2}");
  const detail::LazyDfa dfa(c.nfa, true, kDefaultDfaCacheCapacity);
  ASSERT_TRUE(dfa.usable());
  detail::DfaCache cache;
  cache.idle_restarts = false;  // the state alone skips
  cache.required_skips = false;

  // The bytes fall into three classes: the digits, the dash and the rest.
  // Only the rest is known from the start state: the table built now
  // escapes on the dash too (unknown transitions escape).
  const std::string letters(4096, 'a');
  EXPECT_EQ(search(dfa, cache, letters).outcome, detail::DfaOutcome::NoMatch);
  ASSERT_NE(cache.accel_state, detail::DfaCache::kNoAccel);
  EXPECT_TRUE(cache.accel_escape['-']);
  EXPECT_FALSE(cache.accel_escape['b']);

  // The dash read from the start state is learned, and the next skip
  // rebuilds.
  std::string mixed;
  for (int i = 0; i < 64; ++i) mixed += std::string(40, 'a') + "-";
  EXPECT_EQ(search(dfa, cache, mixed).outcome, detail::DfaOutcome::NoMatch);
  EXPECT_EQ(search(dfa, cache, mixed).outcome, detail::DfaOutcome::NoMatch);
  ASSERT_NE(cache.accel_state, detail::DfaCache::kNoAccel);
  EXPECT_EQ(cache.accel_filled, cache.filled);
  EXPECT_FALSE(cache.accel_escape['-']);
  EXPECT_TRUE(cache.accel_escape['7']);

  // Every byte from the start state, then a search that learns only rows
  // of other states (the digits' and the dash's): the table stays.
  std::string all_bytes;
  for (unsigned b = 1; b < 256; ++b) all_bytes += std::string(40, 'a') + static_cast<char>(b);
  all_bytes += std::string(40, 'a');
  search(dfa, cache, all_bytes);
  search(dfa, cache, all_bytes);
  const std::uint32_t generation = cache.generation;
  const std::size_t filled = cache.filled;
  ASSERT_EQ(cache.accel_filled, filled);
  for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(cache.accel_escape[b], b >= '0' && b <= '9') << b;
  const std::string other_rows = std::string(64, 'a') + "12-34 567-8x 901-23 45-678-90" + std::string(64, 'a');
  EXPECT_EQ(search(dfa, cache, other_rows).outcome, detail::DfaOutcome::Match);
  ASSERT_EQ(cache.generation, generation);
  EXPECT_EQ(cache.filled, filled);
  EXPECT_EQ(cache.accel_filled, filled);
}

// Text where the search comes back to the accelerated state right before
// an escaping byte over and over ("1a1a1a...", the state taken back to the
// start by each "a" and the "1" escaping it): those zero-length skips
// still count as skips, so the state's average skip stays short and it is
// dropped; and where skips are long, it is kept. Either way the matches are
// the PikeVM's.
TEST(AccelTable, SkipsEndingAtOnceCountTowardsDroppingTheState) {
  struct Case {
    std::string text;
    bool kept;
  };
  // "aa" first, so that the start state is seen looping on itself.
  std::string dense = "aa", sparse;
  for (int i = 0; i < 2048; ++i) dense += "1a";
  for (int i = 0; i < 64; ++i) sparse += std::string(60, 'a') + "123-45 ";
  const Case cases[] = {{dense, false}, {sparse, true}};
  Options pike;
  pike.engine = Engine::PikeVm;
  auto slow = Regex::compile("[0-9]{3}-[0-9]{2}", pike);
  auto fast = Regex::compile("[0-9]{3}-[0-9]{2}");
  ASSERT_TRUE(slow && fast);
  const Compiled c = forward_nfa("[0-9]{3}-[0-9]{2}");
  const detail::LazyDfa dfa(c.nfa, true, kDefaultDfaCacheCapacity);
  for (const Case& k : cases) {
    detail::DfaCache cache;
    cache.idle_restarts = false;
    cache.required_skips = false;
    search(dfa, cache, k.text);
    search(dfa, cache, k.text);
    EXPECT_EQ(cache.accel_state != detail::DfaCache::kNoAccel, k.kept) << k.text.substr(0, 16);
    EXPECT_EQ(fast->find_all(Input(k.text)), slow->find_all(Input(k.text))) << k.text.substr(0, 16);
  }
}

// Many searches of small windows of one text through one regex (its cache
// warm from the windows before), as the detectors run them: every window
// gives the PikeVM's matches, with the default cache and one small enough
// to be cleared.
TEST(AccelTable, SmallWindowsOfOneTextMatchThePikeVm) {
  const char* patterns[] = {"[0-9]{3}-[0-9]{2}", "\\b\\d{2}\\b", "\\bq\\w*", "x[^y]*y", "\\d+", "[A-Z][a-z]+\\b"};
  const char* pieces[] = {"lorem ", "ipsum ", "12 ", "345-67 ", "Quid ", "x..y ", "\xC3\xA9t\xC3\xA9 ",
                          "\xE2\x80\x94", "q7 ", "Zeta,", "8\n"};
  std::string text;
  std::uint64_t seed = 48;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(seed >> 33);
  };
  for (int i = 0; i < 600; ++i) text += pieces[next() % std::size(pieces)];
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  for (const char* p : patterns) {
    auto slow = Regex::compile(p, pike);
    auto fast = Regex::compile(p);
    auto cleared = Regex::compile(p, small);
    ASSERT_TRUE(slow && fast && cleared) << p;
    for (std::size_t start = 0; start < text.size(); start += 1 + next() % 97) {
      const std::size_t end = std::min(text.size(), start + next() % 160);
      const Input in(text, start, end);
      const std::vector<Match> expected = slow->find_all(in);
      ASSERT_EQ(fast->find_all(in), expected) << p << " in [" << start << ", " << end << ")";
      ASSERT_EQ(cleared->find_all(in), expected) << p << " in [" << start << ", " << end << ")";
      ASSERT_EQ(fast->search(in), slow->search(in)) << p << " in [" << start << ", " << end << ")";
    }
  }
}

}  // namespace
}  // namespace vk::regex
