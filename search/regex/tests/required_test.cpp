// Required bytes: every match holds one, and a forward search in a start
// state restarts at the latest place a match could start before the next
// one (or before the next required byte followed by one of the bytes that
// must follow it, for the paired sets). The sets are checked against the
// matches the PikeVM finds at every start of generated texts, and searches
// that skip by them against the PikeVM's matches: whole texts, windows at
// every offset around the required bytes, caches too small to keep their
// states, several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "forward_nfa.hpp"
#include "lazy_dfa.hpp"
#include "nfa.hpp"
#include "required.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

// Patterns shaped like the rows that read whole texts: a rare byte inside
// (a colon between hex digits, an "@", capitals K or Q after words), ASCII
// word boundaries and line anchors at a match's start (the context of a
// restart decides them), a required byte first, alternatives that each
// need another byte, and classes reaching bytes from 0x80 up.
constexpr const char* kSkipPatterns[] = {
    "(?:[0-9A-Fa-f]{1,4}:){2,3}[0-9A-Fa-f]{1,4}",
    "[a-z0-9._\\-]+@[a-z0-9]+(?:\\.[a-z]{2,})+",
    "\\p{Lu}\\p{Ll}+(?:[^\\S\\n]\\p{Lu}\\p{Ll}+){0,2},?[^\\S\\n]+(?:KC|QC)",
    "(?-u:\\b)[a-z]+:(?-u:\\b)",
    "(?-u:\\B)\\d{2}-",
    "(?m)^[A-Z]{2}-\\d",
    "(?m)\\d\\.$",
    "-\\d+",
    "(?:ab|cd)e",
    "x[^x]*q",
    "[\\x{e9}\\x{4e2d}]\\d",
    // Unicode word boundaries: a restart after a letter or a non-word
    // character from 0x80 up decides \b from the text.
    "\\b[A-Z]{2}\\d{2}(?:\\s?[0-9A-Z]{4}){1,2}\\b",
    "\\b\\p{L}+@\\w+\\b",
    // Text anchors, a Unicode non-boundary before the required byte, a
    // line start after a skip, case forms whose folds are multi-byte (the
    // Kelvin sign for k, the long s for s), and a required byte that is
    // the middle of a three-byte character.
    "\\A[a-z]+@[a-z]",
    "[a-z]@[a-z]+\\z",
    "\\w\\B@\\w",
    "(?m)^\\w+:\\d",
    "(?i)k[a-z]*s:",
    "\\w*\\x{2014}\\w",
    // Required bytes that a match holds followed by one of a few bytes (a
    // separator between hex digits, a colon before a digit), with other
    // required bytes ahead of the pair in the match, and a pair at a
    // match's start after a word boundary.
    "\\b(?:[0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5}|[0-9A-Fa-f]{2}(?:-[0-9A-Fa-f]{2}){5}|"
    "[0-9A-Fa-f]{4}\\.[0-9A-Fa-f]{4}\\.[0-9A-Fa-f]{4})\\b",
    "[a-z]*:+[0-9]",
    "(?-u:\\b)\\.[a-f]+",
    "x[:.]*:[\\x{e9}\\d]",
    // A match whose first required byte is followed by a byte that is not
    // one of those after a pair, and that byte comes nowhere else: it lies
    // ahead of the first pair, so a restart scans back over it.
    "[0-9]:e:[0-9]",
};

// Pieces of the generated texts: words (hex letters among them), the
// required bytes alone and inside matches, line ends, digits, two- and
// three-byte characters, an invalid byte.
const char* const kPieces[] = {"lorem ",  "deadbeef ", "ab:cd ", "10:30:ff ", "fe80:1:2 ", "a@b.org ",
                               "x.y-z@mail.com ", "@ ", ": ", "John Smith KC ", "Anna Lee, QC ", "K ", "Q",
                               "\n", "AB-1 ", "12-", "a12- ", "7.\n", "-42 ", "abe ", "cde ", "xq ", "x\xC3\xA9q",
                               "\xC3\xA9" "5 ", "\xE4\xB8\xAD" "7", "caf\xC3\xA9 ", "\xFF", "word ", "1.",
                               "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa ",
                               "DE12 3456 7890 ", "\xC3\xA9GB34ABCD ", "\xC3\x97" "FR99 0000\xC3\xA9",
                               "\xC3\xA9t\xC3\xA9@x ", "\xE2\x80\x94@y ", "\xE2\x84\xAA" "as:",
                               "\xC5\xBF:", "ks:", "w\xE2\x80\x94z", "\x80@", "\xC3@a", "k\xE2\x80\x94",
                               "00:1a:2b:3c:4d:5e ", "0a-1b-2c-3d-4e-5f", "abcd.ef01.2345 ", "end. ", "e.g. ",
                               "a::9 ", "x::\xC3\xA9", "x:.:7", ".ab ", "3.5 ", "co-founder ",
                               "1:e:7 ", "2:e: ", ":e:e:5"};

std::string random_text(std::mt19937_64& rng, int pieces) {
  std::string text;
  for (int i = 0; i < pieces; ++i) text += kPieces[rng() % std::size(kPieces)];
  return text;
}

std::string set_string(const std::array<bool, 256>& set) {
  std::string out;
  for (unsigned b = 0; b < 256; ++b)
    if (set[b]) out += static_cast<char>(b);
  return out;
}

// The leftmost-first match of the PikeVM anchored at every offset: every
// one holds a required byte, and every byte before its first one may come
// before one.
void expect_sets_hold(const char* pattern, const detail::RequiredBytes& req, const std::string& text) {
  Options pike;
  pike.engine = Engine::PikeVm;
  auto slow = Regex::compile(pattern, pike);
  ASSERT_TRUE(slow) << pattern;
  for (std::size_t from = 0; from <= text.size(); ++from) {
    Input in(text, from, text.size());
    in.anchored = Anchored::Yes;
    const std::optional<Match> m = slow->search(in);
    if (!m) continue;
    std::size_t first = m->start;
    while (first < m->end && !req.required[static_cast<unsigned char>(text[first])]) {
      EXPECT_TRUE(req.before[static_cast<unsigned char>(text[first])])
          << pattern << ": byte " << int(static_cast<unsigned char>(text[first])) << " at " << first;
      ++first;
    }
    EXPECT_LT(first, m->end) << pattern << ": match [" << m->start << ", " << m->end << ") holds no required byte";
  }
}

// The same for pairs, where found: every match holds a required byte
// followed inside it by a byte of `after`, and every byte before the first
// such pair may come before one.
void expect_pairs_hold(const char* pattern, const detail::RequiredBytes& req, const std::string& text) {
  Options pike;
  pike.engine = Engine::PikeVm;
  auto slow = Regex::compile(pattern, pike);
  ASSERT_TRUE(slow) << pattern;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t from = 0; from <= text.size(); ++from) {
    Input in(text, from, text.size());
    in.anchored = Anchored::Yes;
    const std::optional<Match> m = slow->search(in);
    if (!m) continue;
    std::size_t first = m->start;
    while (first + 1 < m->end && !(req.required[at(first)] && req.after[at(first + 1)])) {
      EXPECT_TRUE(req.pair_before[at(first)]) << pattern << ": byte " << int(at(first)) << " at " << first;
      ++first;
    }
    EXPECT_LT(first + 1, m->end) << pattern << ": match [" << m->start << ", " << m->end << ") holds no pair";
  }
}

TEST(RequiredBytes, MatchesAtEveryOffsetHoldThePairs) {
  std::mt19937_64 rng(17);
  std::size_t paired = 0;
  for (const char* pattern : kSkipPatterns) {
    SCOPED_TRACE(pattern);
    const detail::Nfa nfa = forward_nfa(pattern);
    detail::RequiredBytes req = detail::required_bytes(nfa);
    ASSERT_TRUE(req.found);
    EXPECT_FALSE(req.paired);
    detail::required_pairs(nfa, req);
    if (!req.paired) continue;
    ++paired;
    EXPECT_NE(std::count(req.after.begin(), req.after.end(), false), 0);
    for (int round = 0; round < 20; ++round) expect_pairs_hold(pattern, req, random_text(rng, 12));
  }
  EXPECT_GE(paired, 4u);
}

TEST(RequiredBytes, MatchesAtEveryOffsetHoldTheSets) {
  std::mt19937_64 rng(7);
  for (const char* pattern : kSkipPatterns) {
    SCOPED_TRACE(pattern);
    const detail::Nfa nfa = forward_nfa(pattern);
    const detail::RequiredBytes req = detail::required_bytes(nfa);
    ASSERT_TRUE(req.found);
    for (unsigned b = 0; b < 256; ++b) EXPECT_FALSE(req.required[b] && req.before[b]) << b;
    for (int round = 0; round < 20; ++round) expect_sets_hold(pattern, req, random_text(rng, 12));
  }
}

// Sets for patterns whose answer is plain: the rarest byte a match needs,
// the bytes of a match ahead of it, and none where a match may be empty or
// may avoid every byte (a class of all bytes).
TEST(RequiredBytes, SetsOfPlainPatterns) {
  struct Case {
    const char* pattern;
    bool found;
    std::string required;
    std::string before;
  };
  const Case cases[] = {
      {"[0-9a-f]{1,4}:[0-9a-f]", true, ":", "0123456789abcdef"},
      {"[0-9]+@x", true, "@", "0123456789"},
      {"x@", true, "@", "x"},
      {"@\\d", true, "@", ""},
      {"(?:KC|QC)", true, "KQ", ""},
      {"a*", false, "", ""},
      {"(?:a|)", false, "", ""},
      {"(?-u:\\b)", false, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pattern);
    const detail::RequiredBytes req = detail::required_bytes(forward_nfa(k.pattern));
    EXPECT_EQ(req.found, k.found);
    if (!k.found) continue;
    EXPECT_EQ(set_string(req.required), k.required);
    EXPECT_EQ(set_string(req.before), k.before);
  }
}

// Pairs of patterns whose answer is plain: the bytes that must follow a
// required byte, and none where a match may end on its required byte or
// any byte may follow it.
TEST(RequiredBytes, PairsOfPlainPatterns) {
  struct Case {
    const char* pattern;
    bool paired;
    std::string required;
    std::string after;
  };
  const Case cases[] = {
      {"[0-9a-f]{2}:[0-9a-f]{2}", true, ":", "0123456789abcdef"},
      {"[a-z]+:[0-9]", true, ":", "0123456789"},
      {"x@y", true, "@", "y"},
      {"(?:KC|QC)", true, "KQ", "C"},
      // The required byte may end the match: no pair.
      {"[0-9a-f]{1,4}:[0-9a-f]?", false, ":", ""},
      {"x@", false, "@", ""},
      // A letter of its own after each required one: too many walks to
      // narrow (and too common a pair to skip far by).
      {"(?:Ab|Bc|Cd|De|Ef|Fg|Gh|Hi|Ij|Jk|Kl|Lm|Mn|No|Op|Pq|Qr|Rs)", false, "ABCDEFGHIJKLMNOPQR", ""},
      // The pair of the first case, in an NFA too large to walk for it.
      {"(?:[0-9a-f]{2}:[0-9a-f]{2}){500}", false, ":", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pattern);
    const detail::Nfa nfa = forward_nfa(k.pattern);
    detail::RequiredBytes req = detail::required_bytes(nfa);
    ASSERT_TRUE(req.found);
    detail::required_pairs(nfa, req);
    EXPECT_EQ(set_string(req.required), k.required);
    EXPECT_EQ(req.paired, k.paired);
    if (!k.paired) continue;
    EXPECT_EQ(set_string(req.after), k.after);
    EXPECT_FALSE(detail::match_avoids_pair(nfa, req.required, req.after));
  }
}

// Every byte class left in the set is needed: without it some match holds
// none of the rest. The reverse NFA has none (its searches never skip).
TEST(RequiredBytes, NoByteLeftCanGo) {
  for (const char* pattern : kSkipPatterns) {
    SCOPED_TRACE(pattern);
    const detail::Nfa nfa = forward_nfa(pattern);
    const detail::RequiredBytes req = detail::required_bytes(nfa);
    ASSERT_TRUE(req.found);
    EXPECT_FALSE(detail::match_avoids(nfa, req.required));
    const detail::ByteClasses classes = detail::ByteClasses::of(nfa);
    for (unsigned b = 0; b < 256; ++b) {
      if (!req.required[b]) continue;
      std::array<bool, 256> fewer = req.required;
      for (unsigned c = 0; c < 256; ++c)
        if (classes.classes[c] == classes.classes[b]) fewer[c] = false;
      EXPECT_TRUE(detail::match_avoids(nfa, fewer)) << "byte " << b;
    }
  }
}

// Every byte class left in the bytes that must follow is needed: without
// it some match holds no pair of the rest.
TEST(RequiredBytes, NoByteAfterCanGo) {
  for (const char* pattern : kSkipPatterns) {
    SCOPED_TRACE(pattern);
    const detail::Nfa nfa = forward_nfa(pattern);
    detail::RequiredBytes req = detail::required_bytes(nfa);
    detail::required_pairs(nfa, req);
    if (!req.paired) continue;
    EXPECT_FALSE(detail::match_avoids_pair(nfa, req.required, req.after));
    const detail::ByteClasses classes = detail::ByteClasses::of(nfa);
    for (unsigned b = 0; b < 256; ++b) {
      if (!req.after[b]) continue;
      std::array<bool, 256> fewer = req.after;
      for (unsigned c = 0; c < 256; ++c)
        if (classes.classes[c] == classes.classes[b]) fewer[c] = false;
      EXPECT_TRUE(detail::match_avoids_pair(nfa, req.required, fewer)) << "byte " << b;
    }
  }
}

// A forward DFA whose searches skip by the required bytes (no idle
// restarts, which would serve them first).
struct SkippingDfa {
  SkippingDfa(const char* pattern, std::size_t capacity)
      : nfa(forward_nfa(pattern)), dfa(nfa, true, capacity) {
    cache.idle_restarts = false;
  }
  detail::Nfa nfa;
  detail::LazyDfa dfa;
  detail::DfaCache cache;
};

// [from, end) searched for the leftmost-first match's end, and for the
// first match end seen, against the PikeVM's match there.
void expect_pikevm_end(SkippingDfa& f, const Regex& slow, const std::string& text, std::size_t from,
                       std::size_t end, bool paired = false) {
  const std::optional<Match> m = slow.search(Input(text, from, end));
  for (const bool earliest : {false, true}) {
    // The skips stay on whatever the texts before made of them, by the
    // single or the paired sets as asked.
    f.cache.req_off = false;
    f.cache.req_paired = paired;
    const detail::DfaResult r =
        f.dfa.search_fwd(f.cache, text, from, end, detail::LazyDfa::kUnanchored, earliest, nullptr);
    if (r.outcome == detail::DfaOutcome::GaveUp) continue;
    ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, m.has_value())
        << "in [" << from << ", " << end << ") earliest " << earliest;
    if (m && earliest) {
      EXPECT_LE(r.pos, m->end) << "earliest in [" << from << ", " << end << ")";
    } else if (m) {
      EXPECT_EQ(r.pos, m->end) << "in [" << from << ", " << end << ")";
    }
  }
}

TEST(RequiredSkip, WindowsEndWhereThePikeVmDoes) {
  Options pike;
  pike.engine = Engine::PikeVm;
  std::mt19937_64 rng(11);
  for (const char* pattern : kSkipPatterns) {
    SCOPED_TRACE(pattern);
    auto slow = Regex::compile(pattern, pike);
    ASSERT_TRUE(slow);
    SkippingDfa f(pattern, kDefaultDfaCacheCapacity);
    ASSERT_NE(f.dfa.required_skip(), nullptr);
    const auto& req = f.dfa.required_skip()->bytes;
    for (int round = 0; round < 6; ++round) {
      const std::string text = random_text(rng, 24);
      // Windows from a few bytes around each required byte and each line
      // end (where a skip lands, or a restart's context changes) to the
      // text's end and a few bytes after.
      std::vector<std::size_t> marks = {0, text.size()};
      for (std::size_t i = 0; i < text.size(); ++i)
        if (req.required[static_cast<unsigned char>(text[i])] || text[i] == '\n') marks.push_back(i);
      const bool paired = f.dfa.required_pair_skip() != nullptr;
      for (const std::size_t mark : marks) {
        for (std::size_t from = mark > 3 ? mark - 3 : 0; from <= mark + 1 && from <= text.size(); ++from)
          for (const std::size_t end : {text.size(), from + 2, from + 9, from + 40}) {
            expect_pikevm_end(f, *slow, text, from, std::min(end, text.size()));
            if (paired) expect_pikevm_end(f, *slow, text, from, std::min(end, text.size()), true);
          }
      }
    }
  }
}

// Through the public API: with the default cache, with caches so small
// that a search clears them (the skips stop at a clear, or the search goes
// to the PikeVM), and from several threads at once on a regex no search has
// used yet (the sets are found by whichever comes first), every match is
// the PikeVM's.
TEST(RequiredSkip, FindAllGivesThePikeVmMatches) {
  Options pike;
  pike.engine = Engine::PikeVm;
  std::mt19937_64 rng(5);
  std::string text;
  for (int i = 0; i < 30; ++i) text += random_text(rng, 40) + std::string(300, 'a') + " ";
  for (const char* pattern : kSkipPatterns) {
    SCOPED_TRACE(pattern);
    auto slow = Regex::compile(pattern, pike);
    ASSERT_TRUE(slow);
    const std::vector<Match> expected = slow->find_all(Input(text));
    for (const std::size_t kib : {std::size_t{24}, std::size_t{64}, kDefaultDfaCacheCapacity >> 10}) {
      Options small;
      small.dfa_cache_capacity = kib << 10;
      auto fast = Regex::compile(pattern, small);
      ASSERT_TRUE(fast);
      EXPECT_EQ(fast->find_all(Input(text)), expected) << kib << " KiB";
    }
    auto shared = Regex::compile(pattern);
    ASSERT_TRUE(shared);
    std::vector<std::vector<Match>> got(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
      threads.emplace_back([&, t] { got[t] = shared->find_all(Input(text)); });
    for (std::thread& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, expected);
  }
}

// Several threads search one regex through a text whose required bytes are
// nearly all unpaired (a colon before a space, a period ending a sentence):
// each cache drops its single skips and goes on with the pairs, which the
// DFA finds once for all of them, whichever thread asks first.
TEST(RequiredSkip, ThreadsGoingOnWithThePairsGiveThePikeVmMatches) {
  Options pike;
  pike.engine = Engine::PikeVm;
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += i % 500 == 250 ? "00:1a:2b:3c:4d:5e ab:cd 1:e:7 x::9 e.g. 3.5 .ab "
            : i % 2 == 0   ? "end: x, "
                           : "e.g. a:: 2:e: b. ";
  std::size_t paired = 0;
  for (const char* pattern : kSkipPatterns) {
    SCOPED_TRACE(pattern);
    auto slow = Regex::compile(pattern, pike);
    ASSERT_TRUE(slow);
    const std::vector<Match> expected = slow->find_all(Input(text));
    auto shared = Regex::compile(pattern);
    ASSERT_TRUE(shared);
    std::vector<std::vector<Match>> got(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
      threads.emplace_back([&, t] { got[t] = shared->find_all(Input(text)); });
    for (std::thread& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, expected);
    SkippingDfa f(pattern, kDefaultDfaCacheCapacity);
    paired += f.dfa.required_pair_skip() != nullptr;
  }
  EXPECT_GE(paired, 4u);
}

// Skips that pass few bytes (a required byte every few bytes) are dropped
// for the cache, first those by the single sets (the cache goes on with the
// pairs), then those by the pairs; skips over long runs are kept. The
// matches are the PikeVM's either way.
TEST(RequiredSkip, ShortSkipsAreDropped) {
  struct Case {
    std::string text;
    bool kept;
    bool paired;
  };
  std::string dense, sparse;
  // A colon followed by a hex digit: the pair every match holds. Colons
  // that no hex digit follows are passed as if they were not there.
  std::string unpaired;
  for (int i = 0; i < 2048; ++i) dense += "ab:c x";
  for (int i = 0; i < 600; ++i) sparse += std::string(120, 'x') + " ab:c ";
  for (int i = 0; i < 2048; ++i) unpaired += i == 1024 ? " ab:c " : "ab: x";
  // Dense up to its end: the skips are dropped too near it to pay for
  // finding the pairs.
  std::string short_dense;
  for (int i = 0; i < 850; ++i) short_dense += "ab:c x";
  const char* pattern = "(?:[0-9A-Fa-f]{1,4}:){2,3}[0-9A-Fa-f]{1,4}";
  Options pike;
  pike.engine = Engine::PikeVm;
  auto slow = Regex::compile(pattern, pike);
  ASSERT_TRUE(slow);
  for (const Case& k : {Case{dense, false, true}, Case{sparse, true, false}, Case{unpaired, true, true},
                        Case{short_dense, false, false}}) {
    SkippingDfa f(pattern, kDefaultDfaCacheCapacity);
    const detail::DfaResult r =
        f.dfa.search_fwd(f.cache, k.text, 0, k.text.size(), detail::LazyDfa::kUnanchored, false, nullptr);
    EXPECT_EQ(r.outcome, slow->search(Input(k.text)) ? detail::DfaOutcome::Match : detail::DfaOutcome::NoMatch);
    EXPECT_EQ(f.cache.req_off, !k.kept);
    EXPECT_GT(f.cache.req_skips, 0u);
    // The single sets' skips were dropped first, then the pairs were taken.
    EXPECT_EQ(f.cache.req_paired, k.paired);
  }
}

// A cache that went on with the pairs starts its later searches with them:
// the colons that no hex digit follows, a few bytes apart, are passed from
// the first byte on, so the skips stay long and are kept. Searched by the
// single sets again, they would be dropped after a few hundred short ones,
// and then for good (a cache takes the pairs once).
TEST(RequiredSkip, LaterSearchesOfAPairedCacheSkipByThePairs) {
  std::string unpaired;
  for (int i = 0; i < 2048; ++i) unpaired += i == 1024 ? " ab:c " : "ab: x";
  const char* pattern = "(?:[0-9A-Fa-f]{1,4}:){2,3}[0-9A-Fa-f]{1,4}";
  SkippingDfa f(pattern, kDefaultDfaCacheCapacity);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::size_t skipped = f.cache.req_skipped;
    const detail::DfaResult r =
        f.dfa.search_fwd(f.cache, unpaired, 0, unpaired.size(), detail::LazyDfa::kUnanchored, false, nullptr);
    EXPECT_EQ(r.outcome, detail::DfaOutcome::NoMatch);
    EXPECT_TRUE(f.cache.req_paired);
    EXPECT_FALSE(f.cache.req_off);
    // The first skip passes the first half.
    if (round > 0) {
      EXPECT_GE(f.cache.req_skipped - skipped, 5000u);
    }
  }
}

}  // namespace
}  // namespace vk::regex
