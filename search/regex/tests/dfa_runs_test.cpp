// A lazy DFA without an accelerated state steps its runs of known
// transitions several bytes between bound tests, and with Unicode word
// boundaries stops each run at the next byte from 0x80 up. Those runs must
// end exactly where stepping byte by byte would: before a match, a dead or
// unknown transition, a byte from 0x80 up (with \b), or the window's end,
// at any offset within a group of bytes. Every search here gives the
// PikeVM's matches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "forward_nfa.hpp"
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

// A pattern's forward DFA and a cache of its own, whose searches take no
// idle restarts (those skips are tested on their own).
struct ForwardDfa {
  explicit ForwardDfa(const char* pattern) : nfa(forward_nfa(pattern)), dfa(nfa, true, kDefaultDfaCacheCapacity) {
    cache.idle_restarts = false;
    cache.required_skips = false;
  }
  void search_whole(const std::string& text) {
    dfa.search_fwd(cache, text, 0, text.size(), detail::LazyDfa::kUnanchored, false, nullptr);
  }
  detail::Nfa nfa;
  detail::LazyDfa dfa;
  detail::DfaCache cache;
};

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

// Searches [from, end) of `text` with the DFA for the leftmost-first
// match's end, and again stopping at the first match end seen, against the
// PikeVM's match there: the same end, and a first end seen exactly when
// there is a match, never past its end. `before` runs before each search.
template <class Before>
void expect_pikevm_end(const detail::LazyDfa& dfa, detail::DfaCache& cache, const Regex& slow,
                       const std::string& text, std::size_t from, std::size_t end, const Before& before) {
  const std::optional<Match> m = slow.search(Input(text, from, end));
  for (const bool earliest : {false, true}) {
    before();
    const detail::DfaResult r =
        dfa.search_fwd(cache, text, from, end, detail::LazyDfa::kUnanchored, earliest, nullptr);
    ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, m.has_value())
        << "in [" << from << ", " << end << ") earliest " << earliest;
    if (m && earliest) {
      EXPECT_LE(r.pos, m->end) << "earliest in [" << from << ", " << end << ")";
    } else if (m) {
      EXPECT_EQ(r.pos, m->end) << "in [" << from << ", " << end << ")";
    }
  }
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
    SCOPED_TRACE(k.pattern);
    ForwardDfa f(k.pattern);
    // A state is judged after a few hundred skips, and a run only stops to
    // skip when a group of steps ends in the state: a few searches.
    for (int round = 0; round < 8; ++round) f.search_whole(k.text);
    ASSERT_EQ(f.cache.accel_state, detail::DfaCache::kNoAccel) << k.pattern;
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
      for (std::size_t from = 0; from < 16; ++from)
        expect_pikevm_end(f.dfa, f.cache, *slow, k.text, from, end, [&] { drop_accel(f.cache); });
    }
  }
}

// A DFA whose start state (with \b, the pair of start states) stays
// accelerated: the search skips to each escaping byte, steps from there in
// groups that stop on returning to the state, and skips again. Each case
// keeps the state through its searches, and every window of the text, cut
// at each offset around the places that matter, ends where the PikeVM's
// leftmost-first match does:
// - a run skipped to the end of the text or window, with nothing after it;
// - a match starting right after a skipped run, and matches after steps of
//   every length from one to nine bytes before the return to the state;
// - Unicode word boundaries at the edges of skips (a letter from 0x80 up
//   ends the skip before a digit, or follows the match);
// - invalid UTF-8 inside and at the edges of skipped runs.
TEST(DfaRuns, AcceleratedSearchesEndWhereThePikeVmDoes) {
  struct Case {
    const char* pattern;
    std::string text;
  };
  std::string steps;  // returns to the start after 1..9 stepped bytes
  for (int k = 1; k <= 9; ++k) steps += std::string(12, 'a') + std::string("123-456789").substr(0, k) + " ";
  const std::string skip(300, 'x');
  const Case cases[] = {
      {"[0-9]{3}-[0-9]{2}", skip + "123-45" + skip + steps + skip},
      {"[0-9]{3}-[0-9]{2}", skip + steps + skip + "12"},  // ends inside a partial match
      {"[0-9]{3}-[0-9]{2}", skip + "\xFF\xC3" + skip + "\xC3" "123-45\xFF" + skip + "\x80" + steps + skip},
      {"\\b\\d{2}\\b", skip + " 12 " + skip + " \xC3\xA9" "12 " + skip + " 12\xC3\xA9 " + skip + " 34\xC3\x97" + skip},
      {"\\b\\d{2}\\b", skip + "\xFF" "12 " + skip + " 12\xFF" + skip + "\xC3 12 " + skip + " 56"},
      {"\\b\\d{2}\\b", skip + steps + skip + " 7"},
  };
  Options pike;
  pike.engine = Engine::PikeVm;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pattern);
    auto slow = Regex::compile(k.pattern, pike);
    auto fast = Regex::compile(k.pattern);
    ASSERT_TRUE(slow && fast) << k.pattern;
    ASSERT_EQ(fast->find_all(Input(k.text)), slow->find_all(Input(k.text))) << k.pattern;
    ForwardDfa f(k.pattern);
    f.search_whole(k.text);
    ASSERT_NE(f.cache.accel_state, detail::DfaCache::kNoAccel) << k.pattern;
    // Windows from every offset of the text's first bytes and around every
    // byte that is not 'x' (the ends of the skipped runs), to the text's end
    // and to each offset shortly after.
    std::vector<std::size_t> marks = {0};
    for (std::size_t i = 0; i < k.text.size(); ++i)
      if (k.text[i] != 'x') marks.push_back(i);
    for (const std::size_t mark : marks) {
      for (std::size_t from = mark > 3 ? mark - 3 : 0; from <= mark + 1 && from <= k.text.size(); ++from) {
        for (std::size_t end : {k.text.size(), from + 1, from + 4, from + 9, from + 14}) {
          // Short windows make short skips: the state is kept through them,
          // as it is over long texts.
          expect_pikevm_end(f.dfa, f.cache, *slow, k.text, from, std::min(end, k.text.size()),
                            [&] { f.cache.accel_skips = f.cache.accel_skipped = 0; });
        }
      }
    }
    EXPECT_NE(f.cache.accel_state, detail::DfaCache::kNoAccel) << k.pattern;
  }
}

// An unanchored search in an idle state (no thread in progress, only the
// unanchored loop) skips to the next byte that may start a match and goes
// on in the start state of the byte before it, also over bytes from 0x80
// up.
struct IdleCase {
  const char* pattern;
  std::string text;
  // Whether the idle table must be kept through the searches (false for
  // patterns where too many bytes may start a match, or none skip).
  bool kept;
};

// Filler that no pattern below can start a match in: ASCII letters and
// spaces, two- and three-byte letters, a non-word character of two bytes,
// and an invalid byte.
const std::string kFill =
    " lorem ipsum \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9\xC3\x97 dolor \xFF\x80 sit amet ";

std::string filled(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& p : pieces) text += kFill + p;
  return text + kFill;
}

std::vector<IdleCase> idle_cases() {
  return {
      // Candidates at the text's start and end, and right after skipped
      // runs that end in ASCII, in a letter from 0x80 up (no \b before the
      // digits: no match), in a non-word character from 0x80 up (\b holds)
      // and in an invalid byte; skips that begin after a character from
      // 0x80 up that a match's digits stepped over, and end after a word
      // byte or a letter from 0x80 up (no match) or a space.
      {"\\b\\d{3}[^\\S\\n]\\d{2}\\b", "123 45" + filled({"678 90", "\xC3\xA9" "111 22", "\xC3\x97" "333 44",
                                                        "\xFF" "555 66", "777 88\xC3\xA9", "999 00\xC3\x97",
                                                        "4\xC3\xA9x123 45", "4\xC3\xA9\xC3\xA9" "123 45",
                                                        "4\xC3\x97 123 45"}) + "246 80",
       true},
      {"\\b\\d{3}[^\\S\\n]\\d{2}\\b", filled({"12", "1234 5"}) + "135 7", true},
      // Not a boundary: a match must follow a word character, ASCII or not.
      {"\\B\\d{2}", "12" + filled({"a34", "\xC3\xA9" "56", " 78", "\xC3\x97" "90"}) + "x1", false},
      // ^ and $ of lines: the context of a skip's last byte is "\n", after
      // ASCII and non-ASCII lines, at the text's start and end.
      {"(?m)^\\d{2}$", "12\n" + filled({"\n34\n", "\xC3\xA9\n56\n", "x78\n", "\n90"}) + "\n13", true},
      {"(?m)^[A-Z]\\d", "A1" + filled({"\nB2", "\xC3\xA9\nC3", " D4"}) + "\nE5", true},
      // Matches that can be empty (the start state's first step matches).
      {"\\d*", filled({"12", "345"}), false},
      {"(?:\\d{2})?x", filled({"12x", "x"}), false},
      // A Unicode class first: candidates include bytes from 0x80 up.
      {"\\p{Lu}\\d", filled({"\xC3\x89" "1", "A2", "\xC3\xA9" "3"}) + "Z9", true},
      // A candidate byte that leads back to an idle state without a match.
      {"@[a-z]+\\.com", "@x" + filled({"a@b.com", "@@c.com", "\xC3\xA9@d.com"}) + "@", true},
  };
}

TEST(IdleRestart, WindowsEndWhereThePikeVmDoes) {
  Options pike;
  pike.engine = Engine::PikeVm;
  for (const IdleCase& k : idle_cases()) {
    SCOPED_TRACE(k.pattern);
    auto slow = Regex::compile(k.pattern, pike);
    ASSERT_TRUE(slow) << k.pattern;
    ForwardDfa f(k.pattern);
    f.cache.idle_restarts = true;
    f.search_whole(k.text);
    if (k.kept) {
      ASSERT_NE(f.cache.idle[0], detail::DfaCache::kNoAccel);
    }
    // Windows from every offset around each byte where a skip may end (a
    // byte a match may start with, a line end), to the text's end and to a
    // few offsets after. Short windows make short skips: the table is kept
    // through them, as it is over long texts.
    std::vector<std::size_t> marks = {0, k.text.size()};
    for (std::size_t i = 0; i < k.text.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(k.text[i]);
      if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || b == '\n' || b == '@') marks.push_back(i);
    }
    for (const std::size_t mark : marks) {
      for (std::size_t from = mark > 2 ? mark - 2 : 0; from <= mark + 1 && from <= k.text.size(); ++from) {
        for (const std::size_t end : {k.text.size(), from + 1, from + 3, from + 7, from + 30})
          expect_pikevm_end(f.dfa, f.cache, *slow, k.text, from, std::min(end, k.text.size()),
                            [&] { f.cache.idle_skips = f.cache.idle_skipped = 0; });
      }
    }
    if (k.kept) {
      EXPECT_NE(f.cache.idle[0], detail::DfaCache::kNoAccel);
    }
  }
}

// The table holds the transitions it was built from: each byte it skips
// takes every idle state to the idle state of that byte's context, as
// stepping the DFA does, and the bytes that can start a match stop.
TEST(IdleRestart, TableAgreesWithTheTransitions) {
  ForwardDfa f("\\b\\d{3}[^\\S\\n]\\d{2}\\b");
  f.cache.idle_restarts = true;
  f.search_whole(filled({"123 45"}));
  const detail::DfaCache& cache = f.cache;
  ASSERT_NE(cache.idle[0], detail::DfaCache::kNoAccel);
  // \d is Unicode's: the first bytes of other scripts' digits stop too,
  // continuation bytes and those of letters only never do.
  for (unsigned b = 0; b < 0x80; ++b) {
    const bool digit = b >= '0' && b <= '9';
    EXPECT_EQ(cache.idle_stop[b], digit) << "byte " << b;
  }
  for (unsigned b = 0x80; b < 0xC0; ++b) EXPECT_FALSE(cache.idle_stop[b]) << "byte " << b;
  EXPECT_FALSE(cache.idle_stop[0xC3]);  // Latin letters
  EXPECT_TRUE(cache.idle_stop[0xD9]);   // Arabic-Indic digits
  EXPECT_TRUE(cache.idle_stop[0xEF]);   // fullwidth digits
  // The contexts the pattern tells apart: after a word byte, after another
  // ASCII byte, after a byte from 0x80 up ("\n" is another ASCII byte).
  EXPECT_EQ(cache.idle_next['a'], cache.idle[detail::kStartWordByte - 1]);
  EXPECT_EQ(cache.idle_next[' '], cache.idle[detail::kStartNonWord - 1]);
  EXPECT_EQ(cache.idle_next['\n'], cache.idle[detail::kStartNonWord - 1]);
  EXPECT_EQ(cache.idle_next[0xC3], cache.idle[detail::kStartNonAscii - 1]);
  EXPECT_NE(cache.idle[detail::kStartNonAscii - 1], cache.idle[detail::kStartNonWord - 1]);
}

// The table is dropped for the generation when its skips stay short (digits
// every other byte, or every eleventh), and kept where they are long;
// either way the matches are the PikeVM's.
TEST(IdleRestart, ShortSkipsDropTheTable) {
  struct Case {
    std::string text;
    bool kept;
  };
  std::string dense, medium, sparse;
  for (int i = 0; i < 2048; ++i) dense += "1\xC3\xA9";
  // A candidate every eleven bytes: skips of ten, which stepping beats.
  for (int i = 0; i < 2048; ++i) medium += "lorem ip 1 ";
  for (int i = 0; i < 64; ++i) sparse += kFill + "12 45 ";  // no match: the search reads it all
  const char* pattern = "\\b\\d{3}[^\\S\\n]\\d{2}\\b";
  Options pike;
  pike.engine = Engine::PikeVm;
  auto slow = Regex::compile(pattern, pike);
  ASSERT_TRUE(slow);
  for (const Case& k : {Case{dense, false}, Case{medium, false}, Case{sparse, true}}) {
    ForwardDfa f(pattern);
    f.cache.idle_restarts = true;
    f.search_whole(k.text);
    expect_pikevm_end(f.dfa, f.cache, *slow, k.text, 0, k.text.size(), [] {});
    EXPECT_EQ(f.cache.idle[0] != detail::DfaCache::kNoAccel, k.kept) << k.kept;
  }
}

// Through the public API, with the default cache and a small one (too
// small for some of these DFAs, which then leave the search to the PikeVM,
// or for the table; caches that clear are tested below), every match is the
// PikeVM's.
TEST(IdleRestart, FindAllGivesThePikeVmMatches) {
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  for (const IdleCase& k : idle_cases()) {
    auto slow = Regex::compile(k.pattern, pike);
    auto fast = Regex::compile(k.pattern);
    auto cleared = Regex::compile(k.pattern, small);
    ASSERT_TRUE(slow && fast && cleared) << k.pattern;
    std::string text;
    for (int i = 0; i < 40; ++i) text += k.text;
    const std::vector<Match> expected = slow->find_all(Input(text));
    EXPECT_EQ(fast->find_all(Input(text)), expected) << k.pattern;
    EXPECT_EQ(cleared->find_all(Input(text)), expected) << k.pattern;
  }
}

// A cache so small that the table and the states of a search do not fit
// together: built again after each clear, the table would clear the cache
// about once a search. Such a cache goes without it, and clears about as
// often as one that never had it; the matches are the PikeVM's either way.
TEST(IdleRestart, SmallCachesDoNotClearForTheTable) {
  struct Case {
    const char* pattern;
    std::size_t capacity;
  };
  const Case cases[] = {
      {"\\b\\d[\\w ]{0,12}\\d{2}\\b", 40 * 1024},
      {"\\b\\d[\\w ]{0,12}\\d{2}\\b", 48 * 1024},
      {"\\b\\d[\\w ]{0,12}\\d{2}\\b", 44 * 1024},
  };
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += std::to_string(i * 7919) + " " + std::to_string(i) + " lorem \xC3\xA9t\xC3\xA9 Foo 12345 KC 123 45 sit ";
  Options pike;
  pike.engine = Engine::PikeVm;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.pattern << " in " << k.capacity << " bytes");
    auto slow = Regex::compile(k.pattern, pike);
    ASSERT_TRUE(slow);
    const detail::Nfa nfa = forward_nfa(k.pattern);
    const detail::LazyDfa dfa(nfa, true, k.capacity);
    ASSERT_TRUE(dfa.usable());
    std::uint32_t generations[2] = {};
    for (const bool idle : {false, true}) {
      detail::DfaCache cache;
      cache.idle_restarts = idle;
      // Each search from the end of the match before, as find_all does.
      std::size_t at = 0, searches = 0;
      while (at <= text.size()) {
        const std::optional<Match> m = slow->search(Input(text, at, text.size()));
        const detail::DfaResult r =
            dfa.search_fwd(cache, text, at, text.size(), detail::LazyDfa::kUnanchored, false, nullptr);
        ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, m.has_value()) << "from " << at;
        if (!m) break;
        ASSERT_EQ(r.pos, m->end) << "from " << at;
        at = std::max(m->end, at + 1);
        ++searches;
      }
      EXPECT_GE(searches, 500u);
      generations[idle] = cache.generation;
    }
    // The searches clear the cache, with the table or without.
    EXPECT_GT(generations[0], 1u);
    EXPECT_LE(generations[1], generations[0] + 1) << "without the table " << generations[0];
  }
}

// An iteration's anchored asks (MatchIter::match_at, the plain loop over
// the DFA's transitions) answer at every offset as the PikeVM's anchored
// search, between the iteration's own matches and with caches that clear,
// and leave the iteration where it was.
TEST(AnchoredLoop, MatchAtGivesThePikeVmsAnchoredMatch) {
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  const char* patterns[] = {"\\d{3}[^\\S\\n]\\d{2}", "\\d+(?:[.,]\\d+)?", "(?:19|20)\\d{2}|\\d{2}", "e[^e]{3}e",
                            "[a-z0-9._]+@[a-z]+\\.[a-z]{2,}", "\\b[a-z]+ing\\b", "x*", "$"};
  for (const char* pattern : patterns) {
    auto slow = Regex::compile(pattern, pike);
    ASSERT_TRUE(slow) << pattern;
    for (const Options& options : {Options{}, small}) {
      auto fast = Regex::compile(pattern, options);
      ASSERT_TRUE(fast) << pattern;
      for (std::uint64_t seed : {4u, 5u}) {
        const std::string text = random_text(seed, 60) + "12 345 67 2019 3.14";
        MatchIter it = fast->find_iter(Input(text));
        const std::vector<Match> all = slow->find_all(Input(text));
        std::size_t next = 0;
        for (std::size_t at = 0; at <= text.size(); ++at) {
          ASSERT_EQ(it.match_at(at), slow->search(Input(text, at, text.size(), Anchored::Yes)))
              << pattern << " at " << at;
          if (at % 7 == 0 && next < all.size()) {
            ASSERT_EQ(it.next(), all[next++]) << pattern;
          }
        }
      }
    }
  }
}

// An anchored ask through a warm cache takes the start state of the byte
// before it from a table of the 256 bytes: after every byte, with patterns
// whose answer turns on that byte's context (a line start, an ASCII word
// edge on either side, the text start), the answer is the PikeVM's, asked
// before the start state is built and again once it is.
TEST(AnchoredLoop, EveryByteBeforeTheStartGivesItsContext) {
  Options pike;
  pike.engine = Engine::PikeVm;
  const char* patterns[] = {"(?m)^[a-z]+", "(?-u:\\b)ab", "(?-u:\\B)b+", "\\Aab", "(?m:^)|b", "ab"};
  for (const char* pattern : patterns) {
    auto slow = Regex::compile(pattern, pike);
    auto fast = Regex::compile(pattern);
    ASSERT_TRUE(slow && fast) << pattern;
    for (unsigned b = 0; b < 256; ++b) {
      const std::string text = std::string("ab") + static_cast<char>(b) + "abb";
      MatchIter it = fast->find_iter(Input(text));
      for (int round = 0; round < 2; ++round) {
        for (std::size_t at = 0; at <= text.size(); ++at) {
          ASSERT_EQ(it.match_at(at), slow->search(Input(text, at, text.size(), Anchored::Yes)))
              << pattern << " after byte " << b << " at " << at << " round " << round;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vk::regex

namespace vk::regex {
namespace {

// The plain anchored loop through caches so small that its own new states
// clear them (the transitions it steps through move or are dropped under
// it): every answer is the PikeVM's anchored match end, in caches that
// clear and in one that does not.
TEST(AnchoredLoop, CachesThatClearGiveThePikeVmsEnds) {
  // The ninth byte from a match's end decides it: hundreds of states.
  const char* pattern = "[ab]*a[ab]{8}c?";
  Options pike;
  pike.engine = Engine::PikeVm;
  auto slow = Regex::compile(pattern, pike);
  ASSERT_TRUE(slow);
  const detail::Nfa nfa = forward_nfa(pattern);
  std::string text;
  std::uint64_t seed = 9;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const unsigned pick = (seed >> 33) % 16;
    text += pick < 7 ? 'a' : pick < 14 ? 'b' : pick == 14 ? 'c' : ' ';
  }
  bool cleared = false;
  for (const std::size_t kib : {4, 8, 16, 2048}) {
    SCOPED_TRACE(testing::Message() << "capacity " << kib << " KiB");
    const detail::LazyDfa dfa(nfa, true, kib << 10);
    if (!dfa.usable()) continue;
    detail::DfaCache cache;
    std::size_t answered = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
      const std::optional<Match> m = slow->search(Input(text, at, text.size(), Anchored::Yes));
      const detail::DfaResult r = dfa.search_anchored(cache, text, at, text.size());
      if (r.outcome == detail::DfaOutcome::GaveUp) continue;  // left to the PikeVM by the caller
      ++answered;
      ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, m.has_value()) << "at " << at;
      if (m) {
        ASSERT_EQ(r.pos, m->end) << "at " << at;
      }
    }
    EXPECT_GT(answered, text.size() / 2);
    cleared = cleared || cache.generation > 1;
  }
  EXPECT_TRUE(cleared);
}

// Past its first match a search steps on without the loop's tests for
// idle, accelerated and prefilter states until the DFA dies, through match
// states and others alike. It must report the last match met, with its
// pattern, and stop where stepping byte by byte would: at a dead transition,
// at an unknown one (a fresh cache, or one cleared mid-search), and at the
// window's end, at every offset. Each case is searched through warm caches,
// fresh ones and small ones that clear, against the PikeVM.
TEST(DfaRuns, StepsPastAMatchGiveThePikeVmsMatches) {
  struct Case {
    std::vector<std::string> patterns;
    std::string text;
  };
  std::string digits, dotted, alternating;
  for (int i = 0; i < 40; ++i) {
    digits += std::string(static_cast<std::size_t>(1 + i % 13), static_cast<char>('0' + i % 10)) + " x ";
    dotted += "12.345.6." + std::string(static_cast<std::size_t>(i % 5), '7') + ".. ";
    alternating += "a" + std::string(static_cast<std::size_t>(2 * (i % 7)), 'b') + "bcbcd ";
  }
  const Case cases[] = {
      // Every step past the first digit enters a match state.
      {{"[0-9]+"}, digits},
      // Match and non-match states alternate; the match ends before a dot.
      {{"[0-9]+(?:\\.[0-9]+)*"}, dotted},
      {{"a(?:bc)*"}, alternating},
      // The first alternative wins: the longer one dies with the match.
      {{"ab|abbbbcbc"}, alternating},
      {{"a+?"}, "aaaa baaa"},
      {{"(?:a|ab)(?:c|bcd)"}, alternating + "abcd acd abc"},
      // The last match met belongs to another pattern than the first.
      {{"a+b", "a+"}, "aaab aaac aa ab " + alternating},
      {{"[0-9]{2}", "[0-9]+x"}, digits + "1234x 12x 1x"},
      // Multi-byte characters inside and after the match.
      {{"\\p{L}+"}, "caf\xC3\xA9 \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87x \xFF\x80 abc"},
      // With Unicode word boundaries: the steps past a match take the ASCII
      // bytes after an ASCII byte, and stop before a byte from 0x80 up (a
      // letter, a sign that is no word character, a stray byte), where the
      // boundary is read again.
      {{"(?:\\bMr|Ms)\\.? \\p{Lu}\\p{Ll}+(?: \\p{Lu}\\p{Ll}+)*\\b"},
       "Dear Mr. Tobias Brandt, Mr \xC3\x89lan Brandt\xC3\xA9 and Ms Zo\xC3\xAB Brandt\xC3\x97x MrMr Ab "
       "Mr Abc Def\xFF Ms. Ab Cd\xC3\xA9" "f Mr. Abc Defgh"},
      {{"\\b\\w+\\b"}, "word caf\xC3\xA9 na\xC3\xAFve x\xC3\x97y ab12 \xE4\xB8\xAD" "ab _x_ 9\xC2\xA0z"},
      {{"[a-z]+\\b(?:-[a-z]+\\b)*"}, "ab-cd-ef ab-c\xC3\xA9-x x-y- ab-\xC3\xA9 abc-de"},
      {{"\\ba+b\\b", "\\ba+"}, "aaab aaac aa ab aab\xC3\xA9 aab\xC3\x97 baab"},
  };
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.patterns[0]);
    auto slow = Regex::compile_many(k.patterns, pike);
    ASSERT_TRUE(slow);
    const std::vector<Match> whole = slow->find_all(Input(k.text));
    ASSERT_FALSE(whole.empty());
    for (const Options& options : {Options{}, small}) {
      auto warm = Regex::compile_many(k.patterns, options);
      ASSERT_TRUE(warm);
      for (int round = 0; round < 2; ++round) ASSERT_EQ(warm->find_all(Input(k.text)), whole);
      for (std::size_t from = 0; from < k.text.size(); from += 3) {
        for (std::size_t len : {1u, 2u, 5u, 9u, 17u}) {
          const Input in(k.text, from, std::min(k.text.size(), from + len));
          ASSERT_EQ(warm->find_all(in), slow->find_all(in)) << "in [" << from << ", +" << len << ")";
          // A fresh cache: every transition past the match is unknown.
          if (from % 9 != 0) continue;
          auto fresh = Regex::compile_many(k.patterns, options);
          ASSERT_TRUE(fresh);
          ASSERT_EQ(fresh->search(in), slow->search(in)) << "fresh, in [" << from << ", +" << len << ")";
        }
      }
    }
  }
}

// A cache holds the states of one DFA: searched by another DFA, even one
// whose rows have the same width and whose patterns are as many, it starts
// afresh instead of reading the first DFA's states as its own.
TEST(DfaCacheOwner, AnotherDfaStartsTheCacheAfresh) {
  const detail::Nfa first = forward_nfa("a[bc]d");
  const detail::Nfa second = forward_nfa("x[yz]w");
  const detail::LazyDfa a(first, true, kDefaultDfaCacheCapacity);
  const detail::LazyDfa b(second, true, kDefaultDfaCacheCapacity);
  const std::string text = "..abd..xzw..acd..xyw..";
  detail::DfaCache cache;
  for (int round = 0; round < 3; ++round) {
    const detail::DfaResult ra = a.search_fwd(cache, text, 0, text.size(), detail::LazyDfa::kUnanchored, false, nullptr);
    ASSERT_EQ(ra.outcome, detail::DfaOutcome::Match);
    EXPECT_EQ(ra.pos, 5u);
    const detail::DfaResult rb = b.search_fwd(cache, text, 0, text.size(), detail::LazyDfa::kUnanchored, false, nullptr);
    ASSERT_EQ(rb.outcome, detail::DfaOutcome::Match);
    EXPECT_EQ(rb.pos, 10u);
    const detail::DfaResult anchored = a.search_anchored(cache, text, 2, text.size());
    ASSERT_EQ(anchored.outcome, detail::DfaOutcome::Match);
    EXPECT_EQ(anchored.pos, 5u);
  }
}

// The NFA of several patterns, forward or reversed, with default options.
detail::Nfa set_nfa(const std::vector<std::string>& patterns, bool reverse) {
  // The trees stay where they are while the list of their owners grows.
  std::vector<detail::ParsedPattern> owned;
  std::vector<const detail::Hir*> hirs;
  for (const std::string& pattern : patterns) {
    auto parsed = detail::parse_pattern(pattern, Options{});
    EXPECT_TRUE(parsed) << pattern;
    owned.push_back(std::move(*parsed));
    hirs.push_back(owned.back().hir.get());
  }
  auto nfa = detail::compile_nfa(hirs, reverse, Options{}.size_limit);
  EXPECT_TRUE(nfa);
  return std::move(*nfa);
}

// Cache capacities in KiB for a DFA over `nfa`: the two smallest it can
// use, where new states clear the cache every few dozen, a few times that,
// and one where it never clears.
std::vector<std::size_t> tiny_capacities(const detail::Nfa& nfa, bool leftmost_first) {
  std::size_t least = 1;
  while (!detail::LazyDfa(nfa, leftmost_first, least << 10).usable()) ++least;
  return {least, least + 1, 3 * least, 2048};
}

// Pattern sets and texts where a search steps through runs of match states
// (of one pattern, or of several in turn), dies right after a match, or
// ends a run of untagged steps at every offset of a group of four.
struct RunCase {
  std::vector<std::string> patterns;
  std::string text;
};

// Runs of letters broken by multi-byte characters, cut ones and stray
// continuation and invalid bytes.
constexpr std::string_view kEdgeText =
    "caf\xC3\xA9 x\xFFyz ab\xC3 \xC3\xA9t\xC3\xA9 ab\xE4\xB8 \x80xyz \xE4\xB8\xAD\xE6\x96\x87" "ab "
    "zz\xC3\xA9\xC3\xA9zz a\xF0\x9F\x98\x80" "a q\xFE ";

std::vector<RunCase> run_cases() {
  std::string words, digits, mixed, ab, run_of_ab;
  std::uint64_t seed = 11;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const unsigned pick = (seed >> 33) % 16;
    ab += pick < 7 ? 'a' : pick < 14 ? 'b' : pick == 14 ? 'c' : ' ';
    run_of_ab += pick % 2 ? 'a' : 'b';
  }
  for (int i = 0; i < 24; ++i) {
    words += std::string(static_cast<std::size_t>(1 + i % 9), static_cast<char>('a' + i % 5)) + (i % 3 ? " " : "x ");
    digits += std::string(static_cast<std::size_t>(1 + i % 11), static_cast<char>('0' + i % 10)) + (i % 4 ? "." : "x.");
    mixed += "aaa" + std::string(static_cast<std::size_t>(i % 6), 'b') + (i % 2 ? "c " : "bc ");
  }
  return {
      // Every step of a word is a match, forward and back.
      {{"[a-z]+"}, words},
      // The last match met in a run belongs to another pattern than the
      // first one met.
      {{"a+b", "a+"}, mixed},
      {{"[0-9]{2}", "[0-9]+x"}, digits},
      {{"[a-e]+x", "[a-e]{3}", "[a-e]"}, words},
      // Match states and others alternate; runs end before a dead byte.
      {{"[0-9]+(?:\\.[0-9]+)*"}, digits},
      {{"a(?:b|bc)*c?", "ab*"}, mixed},
      // Multi-byte characters inside and next to the runs.
      {{"\\p{L}+", "[a-z]+\xC3\xA9"}, "caf\xC3\xA9 \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87x \xFF\x80 abc " + words},
      {{"x*"}, "xxxxx axx"},
      // Word boundaries, ASCII (decided by the states' context) and
      // Unicode (asked of the text), next to multi-byte characters and
      // ill-formed bytes, which end the runs of \w and . and take no part
      // in an ASCII boundary.
      {{"(?-u:\\b)[a-z]+(?-u:\\b)", "(?-u:\\B)[a-z]{2}", "[a-z]"}, std::string(kEdgeText) + words},
      {{"\\b\\w+\\b", "\\w\\B"}, std::string(kEdgeText) + words},
      {{".+", "[^ ]+x"}, std::string(kEdgeText) + words},
      // Unicode boundaries inside and at both edges of long matches: the
      // steps over an ASCII byte with an ASCII byte after it leave the bit
      // to the states, the steps next to a byte from 0x80 up read it from
      // the text, forward and back.
      {{"\\b(?:Mr|Ms)\\.? \\p{Lu}\\p{Ll}+(?: \\p{Lu}\\p{Ll}+)*\\b", "\\p{Lu}\\p{Ll}+\\b", "\\w\\B\\w+ \\w+\\b"},
       "Mr Ab Cd Mr. Tobias Brandt, Mr \xC3\x89lan Brandt\xC3\xA9 x Ms Zo\xC3\xAB Brandt\xC3\x97x MrMr Ab "
       "\xC3\xA9Mr Abc Def\xFF Ms. Ab Cd\xC3\xA9" "f xMr Ab Mr. Abc Defgh \xC3\x89t\xC3\xA9 Ab\xC2\xA0" "Cd Mr Ab"},
      // The seventh byte after an "a" decides, forward and back: hundreds
      // of states, which clear the smallest caches mid-run.
      {{"[ab]*a[ab]{6}c?", "[ab]{6}a[ab]*c"}, ab},
      // The same backwards, on one long run: a reverse search meets a match
      // at every other step and builds a state at nearly every one.
      {{"[ab]{6}a[ab]*", "b[ab]{5}a[ab]*"}, run_of_ab},
  };
}

// An iteration's anchored asks against the PikeVM's anchored search at
// every offset and for window ends at every offset of a group: the match
// end and the pattern of the last match met past the first one, through a
// warm cache, a fresh one and one that clears.
TEST(AnchoredLoop, ExtensionsReportTheLastMatchAndItsPattern) {
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  for (const RunCase& k : run_cases()) {
    SCOPED_TRACE(k.patterns[0]);
    auto slow = Regex::compile_many(k.patterns, pike);
    ASSERT_TRUE(slow);
    for (const Options& options : {Options{}, small}) {
      auto warm = Regex::compile_many(k.patterns, options);
      ASSERT_TRUE(warm);
      for (std::size_t end : {k.text.size(), k.text.size() / 2, k.text.size() / 2 + 1, k.text.size() / 2 + 2,
                              k.text.size() / 2 + 3}) {
        for (int round = 0; round < 2; ++round) {
          MatchIter it = warm->find_iter(Input(k.text, 0, end));
          for (std::size_t at = 0; at <= end; ++at) {
            ASSERT_EQ(it.match_at(at), slow->search(Input(k.text, at, end, Anchored::Yes)))
                << "at " << at << " end " << end << " round " << round;
          }
        }
      }
    }
  }
}

// The same asks of the DFA itself through caches so small that the states
// it builds mid-run clear them: every answer it gives (it may give up) is
// the PikeVM's anchored match, pattern included.
TEST(AnchoredLoop, TinyCachesGiveThePikeVmsMatchAndPattern) {
  Options pike;
  pike.engine = Engine::PikeVm;
  bool cleared = false;
  for (const RunCase& k : run_cases()) {
    SCOPED_TRACE(k.patterns[0]);
    auto slow = Regex::compile_many(k.patterns, pike);
    ASSERT_TRUE(slow);
    const detail::Nfa nfa = set_nfa(k.patterns, false);
    for (const std::size_t kib : tiny_capacities(nfa, true)) {
      const detail::LazyDfa dfa(nfa, true, kib << 10);
      if (!dfa.usable()) continue;
      detail::DfaCache cache;
      for (std::size_t at = 0; at <= k.text.size(); ++at) {
        const std::optional<Match> m = slow->search(Input(k.text, at, k.text.size(), Anchored::Yes));
        const detail::DfaResult r = dfa.search_anchored(cache, k.text, at, k.text.size());
        if (r.outcome == detail::DfaOutcome::GaveUp) continue;
        ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, m.has_value()) << "at " << at << ", " << kib << " KiB";
        if (!m) continue;
        EXPECT_EQ(r.pos, m->end) << "at " << at << ", " << kib << " KiB";
        EXPECT_EQ(r.pattern, m->pattern) << "at " << at << ", " << kib << " KiB";
      }
      cleared = cleared || cache.generation > 1;
    }
  }
  EXPECT_TRUE(cleared);
}

// The plain anchored loop answers as the forward search anchored at the
// same start (search_fwd, kAnchored, not earliest) in every field, `read`
// included: at a dead transition, at the window's end, past matches, from a
// start state not built yet, through caches small enough to clear, and
// after another DFA took the cache for a search that stepped no byte (the
// cache's columns are then still this DFA's, its states are not) or this
// DFA took it back from another one so (its states, the other's columns). The
// forward search runs through a cache of the same size that sees the same
// searches, where it gives up alike, and through one that never clears.
TEST(AnchoredLoop, AnswersAsTheAnchoredForwardSearchInEveryField) {
  std::vector<RunCase> cases = run_cases();
  const std::string context = "ab\nab_ab ab.\xC3\xA9" "ab\xFF" "abb\n\nab";
  cases.push_back({{"(?m)^[a-z]+", "(?-u:\\b)ab", "\\Aab"}, context + std::string(kEdgeText)});
  cases.push_back({{"\\Aab"}, context});  // dies at its first step but at the text start
  cases.push_back({{"(?m:^)|b", "(?m)$"}, context});
  cases.push_back({{"(?-u:\\B)b+"}, context});
  const detail::Nfa other_nfa = forward_nfa("x[yz]w");
  const detail::LazyDfa other(other_nfa, true, kDefaultDfaCacheCapacity);
  using detail::DfaOutcome;
  for (const RunCase& k : cases) {
    SCOPED_TRACE(k.patterns[0]);
    const detail::Nfa nfa = set_nfa(k.patterns, false);
    const detail::LazyDfa twin(nfa, true, std::size_t{2048} << 10);
    detail::DfaCache twin_cache;
    for (const std::size_t kib : tiny_capacities(nfa, true)) {
      const detail::LazyDfa dfa(nfa, true, kib << 10);
      if (!dfa.usable()) continue;
      detail::DfaCache cache, same_cache;
      std::size_t answered = 0;
      for (int round = 0; round < 2; ++round) {
        for (std::size_t at = 0; at <= k.text.size(); ++at) {
          for (const std::size_t end : {k.text.size(), at, at + 1, at + 2, at + 3, at + 6}) {
            if (end > k.text.size()) continue;
            const detail::DfaResult want =
                twin.search_fwd(twin_cache, k.text, at, end, detail::LazyDfa::kAnchored, false, nullptr);
            ASSERT_NE(want.outcome, DfaOutcome::GaveUp);
            const detail::DfaResult same =
                dfa.search_fwd(same_cache, k.text, at, end, detail::LazyDfa::kAnchored, false, nullptr);
            const detail::DfaResult r = dfa.search_anchored(cache, k.text, at, end);
            const auto where = testing::Message() << "[" << at << ", " << end << "), " << kib << " KiB";
            ASSERT_EQ(r.outcome == DfaOutcome::GaveUp, same.outcome == DfaOutcome::GaveUp) << where;
            if (r.outcome == DfaOutcome::GaveUp) {
              EXPECT_EQ(r.pos, same.pos) << where;
              continue;  // left to the PikeVM by the caller
            }
            ++answered;
            ASSERT_EQ(r.outcome, want.outcome) << where;
            EXPECT_EQ(r.pos, want.pos) << where;
            EXPECT_EQ(r.pattern, want.pattern) << where;
            EXPECT_EQ(r.read, want.read) << where;
          }
          for (detail::DfaCache* c : {&cache, &same_cache}) {
            if (at % 5 == 4) {
              // The other DFA's states, this one's columns.
              other.search_fwd(*c, k.text, at, at, detail::LazyDfa::kAnchored, false, nullptr);
            } else if (at % 5 == 2) {
              // This DFA's states, the other one's columns.
              other.search_anchored(*c, k.text, at, k.text.size());
              dfa.search_fwd(*c, k.text, at, at, detail::LazyDfa::kAnchored, false, nullptr);
            }
          }
        }
      }
      EXPECT_GT(answered, k.text.size()) << kib << " KiB";
    }
  }
}

// Windows that grow by a byte: each anchored ask steps through the states
// the asks before it built and builds one more at its last step, on the byte
// after the window, which may move the transitions; the next ask's first
// steps must not read them where they were (sanitizer builds see such a
// read, every build the answers).
TEST(AnchoredLoop, WindowsThatGrowByAByteReadTheTransitionsWhereTheyAre) {
  Options pike;
  pike.engine = Engine::PikeVm;
  const char* pattern = "a{0,300}b";
  auto slow = Regex::compile(pattern, pike);
  ASSERT_TRUE(slow);
  const detail::Nfa nfa = forward_nfa(pattern);
  const detail::LazyDfa dfa(nfa, true, std::size_t{2048} << 10);
  const std::string text = std::string(320, 'a') + "b";
  detail::DfaCache cache;
  for (std::size_t end = 0; end <= text.size(); ++end) {
    const std::optional<Match> m = slow->search(Input(text, 0, end, Anchored::Yes));
    const detail::DfaResult r = dfa.search_anchored(cache, text, 0, end);
    ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, m.has_value()) << "end " << end;
    if (m) {
      ASSERT_EQ(r.pos, m->end) << "end " << end;
    }
  }
  EXPECT_EQ(cache.generation, 1u);
}

// Each search counts the cache clears of its own against the bytes it
// read, never those a search before it left in the cache: counters left
// far past the limit change no answer of the anchored loop, through a warm
// cache and through ones that clear.
TEST(AnchoredLoop, ClearsLeftByEarlierSearchesDoNotCount) {
  for (const RunCase& k : run_cases()) {
    SCOPED_TRACE(k.patterns[0]);
    const detail::Nfa nfa = set_nfa(k.patterns, false);
    for (const std::size_t kib : tiny_capacities(nfa, true)) {
      const detail::LazyDfa dfa(nfa, true, kib << 10);
      if (!dfa.usable()) continue;
      detail::DfaCache plain, left;
      for (std::size_t at = 0; at <= k.text.size(); ++at) {
        const detail::DfaResult want = dfa.search_anchored(plain, k.text, at, k.text.size());
        left.clears = 1000;
        left.progress_at_clear = std::size_t{1} << 40;
        const detail::DfaResult r = dfa.search_anchored(left, k.text, at, k.text.size());
        const auto where = testing::Message() << "at " << at << ", " << kib << " KiB";
        ASSERT_EQ(r.outcome, want.outcome) << where;
        EXPECT_EQ(r.pos, want.pos) << where;
        EXPECT_EQ(r.read, want.read) << where;
      }
    }
  }
}

// The reverse DFA of a set, asked for the smallest start of a match of one
// pattern ending at each end: against the PikeVM, which says whether the
// pattern matches exactly [s, e) (anchored at s, with the text cut at e and
// the pattern tied to the text's end), at every end of every case, through
// warm caches, fresh ones and ones small enough to clear mid-run.
TEST(ReverseLoop, SmallestStartsAreThePikeVms) {
  Options pike;
  pike.engine = Engine::PikeVm;
  bool cleared = false;
  for (const RunCase& k : run_cases()) {
    SCOPED_TRACE(k.patterns[0]);
    const std::string text = k.text.substr(0, 160);
    std::vector<Regex> tied;
    for (const std::string& pattern : k.patterns) {
      auto re = Regex::compile("(?:" + pattern + ")\\z", pike);
      ASSERT_TRUE(re) << pattern;
      tied.push_back(std::move(*re));
    }
    const detail::Nfa nfa = set_nfa(k.patterns, true);
    for (const std::size_t kib : tiny_capacities(nfa, false)) {
      const detail::LazyDfa dfa(nfa, false, kib << 10);
      if (!dfa.usable()) continue;
      detail::DfaCache cache;
      for (std::size_t e = 0; e <= text.size(); ++e) {
        const std::string cut = text.substr(0, e);
        for (std::uint32_t p = 0; p < k.patterns.size(); ++p) {
          for (const std::size_t from : {std::size_t{0}, e / 2}) {
            std::optional<std::size_t> want;
            for (std::size_t s = from; s <= e && !want; ++s) {
              if (tied[p].search(Input(cut, s, e, Anchored::Yes))) want = s;
            }
            const detail::DfaResult r = dfa.search_rev(cache, cut, from, e, 2 + p);
            if (r.outcome == detail::DfaOutcome::GaveUp) continue;
            ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, want.has_value())
                << "pattern " << p << " in [" << from << ", " << e << "), " << kib << " KiB";
            if (!want) continue;
            EXPECT_EQ(r.pos, *want) << "pattern " << p << " in [" << from << ", " << e << "), " << kib << " KiB";
            EXPECT_EQ(r.pattern, p) << "in [" << from << ", " << e << "), " << kib << " KiB";
          }
        }
      }
      cleared = cleared || cache.generation > 1;
    }
  }
  EXPECT_TRUE(cleared);
}

// Whole searches (the forward DFA for the end, the reverse one for the
// start) over the cases and windows at every offset of a group, against the
// PikeVM, through default and small caches.
TEST(ReverseLoop, FindAllGivesThePikeVmsStarts) {
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  for (const RunCase& k : run_cases()) {
    SCOPED_TRACE(k.patterns[0]);
    auto slow = Regex::compile_many(k.patterns, pike);
    ASSERT_TRUE(slow);
    for (const Options& options : {Options{}, small}) {
      auto fast = Regex::compile_many(k.patterns, options);
      ASSERT_TRUE(fast);
      for (std::size_t from = 0; from < k.text.size(); from += 5) {
        for (std::size_t len : {3u, 6u, 13u, 40u}) {
          const Input in(k.text, from, std::min(k.text.size(), from + len));
          ASSERT_EQ(fast->find_all(in), slow->find_all(in)) << "in [" << from << ", +" << len << ")";
        }
      }
    }
  }
}

}  // namespace
}  // namespace vk::regex
