// The lazy DFA's state table and its literal prefilter against slow,
// obviously right twins: the keys' open-addressed table against a map of
// strings, the prefilter's byte search against std::string_view::find, and
// searches through caches that intern, look up, clear and re-intern states
// with long keys against the PikeVM.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "forward_nfa.hpp"
#include "hir.hpp"
#include "lazy_dfa.hpp"
#include "nfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

using detail::StateKeys;

std::uint64_t next_random(std::uint64_t& seed) {
  seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  return seed >> 33;
}

// Families of keys that a table keyed by a hash of eight-byte words gets
// wrong first: every length around the word size (the tail read byte by
// byte), keys that are prefixes of one another, keys one byte apart at
// every offset, zero bytes (a tail zero must not equal a shorter key), and
// long keys like those of states with thousands of seeds.
struct KeyFamily {
  const char* name;
  std::vector<std::string> (*make)();
};

std::vector<std::string> lengths_around_words() {
  std::vector<std::string> keys;
  for (std::size_t n = 0; n <= 40; ++n) keys.push_back(std::string(n, 'k'));
  return keys;
}
std::vector<std::string> prefixes_with_zeros() {
  std::vector<std::string> keys;
  std::string k;
  for (int i = 0; i < 33; ++i) {
    keys.push_back(k);
    k.push_back(static_cast<char>(i % 3 == 0 ? 0 : i));
  }
  return keys;
}
std::vector<std::string> one_byte_apart() {
  std::vector<std::string> keys;
  const std::string base = "\x01\x00\x00\x00\x00seeds-of-a-state-0123456789";
  keys.push_back(base);
  for (std::size_t at = 0; at < base.size(); ++at)
    for (const unsigned char flip : {0x01, 0x80}) {
      std::string k = base;
      k[at] = static_cast<char>(static_cast<unsigned char>(k[at]) ^ flip);
      keys.push_back(k);
    }
  return keys;
}
std::vector<std::string> many_random() {
  std::vector<std::string> keys;
  std::uint64_t seed = 7;
  for (int i = 0; i < 5000; ++i) {
    std::string k(5 + next_random(seed) % 60, '\0');
    for (char& c : k) c = static_cast<char>(next_random(seed) % 4);  // few byte values: near misses
    keys.push_back(k);
  }
  return keys;
}
std::vector<std::string> long_keys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) {
    std::string k(3000 + i % 7, 'x');
    k[static_cast<std::size_t>(i) * 71 % k.size()] = 'y';
    keys.push_back(k);
  }
  // Longer than a block of the table's key store.
  for (const std::size_t n : {std::size_t{40000}, std::size_t{40001}, StateKeys::kBlockBytes + 1})
    keys.push_back(std::string(n, 'z'));
  return keys;
}

// Keys whose sizes end exactly at a block's end (the next key, an empty one
// included, must start in the next block without writing past this one),
// keys exactly a block long or one byte short (kept in blocks, the small
// first blocks skipped), and keys longer than a block between them (each in
// an allocation of its own, the block being filled left as it was).
std::vector<std::string> block_edges() {
  const std::size_t kBlock = StateKeys::kBlockBytes;
  const std::size_t sizes[] = {1024, 0, 1,          2047,       4096,  1,          8191,   16384, 1,
                               kBlock, kBlock - 1, kBlock + 1, 2,     kBlock,     kBlock, 3,     kBlock * 2,
                               5,      kBlock - 5, 1024,       1023,  kBlock - 1, 7};
  std::vector<std::string> keys;
  char fill = 'A';
  for (const std::size_t n : sizes) {
    std::string k(n, fill);
    // The first and last bytes tell the key apart from one of the same size
    // and fill (and from one that ran into it).
    if (n > 0) k.front() = static_cast<char>(keys.size());
    if (n > 1) k.back() = static_cast<char>(0x80 | keys.size());
    keys.push_back(k);
    fill = fill == 'Z' ? 'A' : static_cast<char>(fill + 1);
  }
  return keys;
}

const KeyFamily kKeyFamilies[] = {
    {"lengths around words", lengths_around_words},
    {"prefixes with zero bytes", prefixes_with_zeros},
    {"one byte apart", one_byte_apart},
    {"many random, few byte values", many_random},
    {"long keys", long_keys},
    {"block edges", block_edges},
};

// Every key added is found at its index and reads back byte for byte, through
// every growth of the table; keys not added (the family's keys with a byte
// appended or the last dropped) are not found; a key asked with another
// key's hash is found only if it is that key (the bytes are compared, not
// only the hash); after clear() nothing is found and the keys are added
// again from index 1.
TEST(StateKeys, AgreesWithAMapOfStrings) {
  for (const KeyFamily& family : kKeyFamilies) {
    std::vector<std::string> keys = family.make();
    std::unordered_map<std::string, std::uint32_t> twin;
    StateKeys table;
    for (int round = 0; round < 2; ++round) {
      table.clear();
      twin.clear();
      ASSERT_EQ(table.size(), 1u) << family.name;
      for (const std::string& k : keys) {
        const std::uint32_t hash = StateKeys::hash(k);
        const auto it = twin.find(k);
        const std::uint32_t found = table.find(k, hash);
        if (it != twin.end()) {
          ASSERT_EQ(found, it->second) << family.name;
          continue;
        }
        ASSERT_EQ(found, StateKeys::kNone) << family.name << " key of " << k.size() << " bytes";
        twin.emplace(k, table.size());
        table.add(k, hash);
      }
      ASSERT_EQ(table.size(), twin.size() + 1) << family.name;
      for (const auto& [k, index] : twin) {
        ASSERT_EQ(table.key(index), k) << family.name;
        ASSERT_EQ(table.find(k, StateKeys::hash(k)), index) << family.name;
        for (const std::string& other : {k + '\0', k + 'k', k.empty() ? std::string("\x7f") : k.substr(1)}) {
          if (twin.count(other)) continue;
          ASSERT_EQ(table.find(other, StateKeys::hash(other)), StateKeys::kNone) << family.name;
          // Asked under the hash of a key held, a different key is no hit.
          ASSERT_EQ(table.find(other, StateKeys::hash(k)), StateKeys::kNone) << family.name;
        }
      }
      // The second round starts from a cleared table, in the other order.
      std::reverse(keys.begin(), keys.end());
    }
    table.clear();
    for (const std::string& k : keys) ASSERT_EQ(table.find(k, StateKeys::hash(k)), StateKeys::kNone) << family.name;
  }
}

// The hash reads every byte of a key: keys one byte apart hash apart (a
// hash that skipped the tail, or a word, would not).
TEST(StateKeys, HashReadsEveryByte) {
  for (std::size_t n = 1; n <= 33; ++n) {
    const std::string base(n, 'a');
    for (std::size_t at = 0; at < n; ++at) {
      std::string k = base;
      k[at] = 'b';
      EXPECT_NE(StateKeys::hash(k), StateKeys::hash(base)) << n << " bytes, at " << at;
    }
  }
}

// The prefilter's first occurrence in [from, end) against
// std::string_view::find over the window: needles of one to six bytes,
// over texts dense in their bytes and in near misses, from every start to
// every end, including windows shorter than the needle and occurrences that
// end exactly at the window's end or run one byte past it.
TEST(Prefilter, FirstOccurrenceAgreesWithFind) {
  const char* const kNeedles[] = {"(", "DE", "ab", "aab", "a\0b", "\xC3\xA9", ".", "Herr ", "abcabd"};
  std::uint64_t seed = 99;
  std::uint64_t planted = 199;
  for (const char* raw : kNeedles) {
    const std::string needle = std::string(raw) == "a" ? std::string("a\0b", 3) : std::string(raw);
    const detail::Prefilter pre(needle);
    for (int t = 0; t < 24; ++t) {
      std::string text;
      const std::size_t len = next_random(t < 12 ? seed : planted) % 48;
      const std::string alphabet = needle + "xa";
      if (t < 12) {
        for (std::size_t i = 0; i < len; ++i) text.push_back(alphabet[next_random(seed) % alphabet.size()]);
      } else {
        // Whole needles and needles short of their last byte, planted among
        // the needle's own bytes: for longer needles random bytes alone
        // rarely spell one.
        while (text.size() < len) {
          const std::size_t pick = next_random(planted) % (alphabet.size() + 2);
          if (pick == alphabet.size()) text += needle;
          else if (pick == alphabet.size() + 1) text += needle.substr(0, needle.size() - 1);
          else text.push_back(alphabet[pick]);
        }
      }
      for (std::size_t from = 0; from <= text.size() + 1; ++from) {
        for (std::size_t end = 0; end <= text.size(); ++end) {
          std::size_t expected = detail::kNoPos;
          if (from <= end) {
            const std::size_t at = std::string_view(text).substr(from, end - from).find(needle);
            if (at != std::string_view::npos) expected = from + at;
          }
          ASSERT_EQ(pre.find(text, from, end), expected)
              << "needle of " << needle.size() << " bytes in [" << from << ", " << end << ") of " << text;
        }
      }
    }
  }
}

// Patterns whose DFA states hold many NFA states (long keys, many of them
// alike), at capacities that keep them, clear the cache inside a search,
// and clear it so often that a search gives up.
struct CachedCase {
  const char* pattern;
  std::size_t capacity;
  bool clears;    // the cache is cleared at least once over the texts
  bool gives_up;  // some search clears it too often and gives up
};
const CachedCase kCachedCases[] = {
    {"[a-q][^u-z]{11}x", kDefaultDfaCacheCapacity, false, false},
    {"[a-q][^u-z]{11}x", 40 * 1024, true, false},
    {"[a-q][^u-z]{11}x", 10 * 1024, true, true},
    {"(?:[a-c]+[0-9]){2,6}z|\\w{3,30}q", 32 * 1024, true, false},
    {"\\p{L}{2,12}\\d{2}", 24 * 1024, true, false},
    {"(?:Mr|Mrs|Dr|Prof|Herr|Frau|Mme|Sig) [A-Z][a-z]+", kDefaultDfaCacheCapacity, false, false},
};

std::string cached_case_text(std::uint64_t seed, std::size_t size) {
  const char* pieces[] = {"a", "k", "q", "x", "v", " ", "1", "234", "z", "abc1", "\xC3\xA9", "Dr ", "Mrs Smith ",
                          "\xE0\xB8\x81", "Frau M\xC3\xBCller", "\n"};
  std::string text;
  while (text.size() < size) text += pieces[next_random(seed) % std::size(pieces)];
  return text;
}

// The forward DFA's match end from every tenth offset, with and without
// stopping at the first match, through one cache over all the searches (so
// later searches find states interned by earlier ones, and a clear in one
// search leaves the next a fresh table), agrees with the PikeVM; a search
// that gives up is asked again of the PikeVM by the regex, and the regex's
// matches agree as well.
TEST(StateKeys, SearchesThroughInterningAndClearingCachesAgreeWithPikeVm) {
  Options pike;
  pike.engine = Engine::PikeVm;
  for (const CachedCase& k : kCachedCases) {
    const detail::Nfa nfa = forward_nfa(k.pattern);
    const detail::LazyDfa dfa(nfa, true, k.capacity);
    ASSERT_TRUE(dfa.usable()) << k.pattern;
    detail::DfaCache cache;
    auto slow = Regex::compile(k.pattern, pike);
    Options fast_options;
    fast_options.dfa_cache_capacity = k.capacity;
    auto fast = Regex::compile(k.pattern, fast_options);
    ASSERT_TRUE(slow && fast) << k.pattern;
    bool gave_up = false;
    for (std::uint64_t seed : {1u, 2u}) {
      const std::string text = cached_case_text(seed, 4000);
      ASSERT_EQ(fast->find_all(Input(text)), slow->find_all(Input(text))) << k.pattern << " seed " << seed;
      for (std::size_t from = 0; from < text.size(); from += 10) {
        const std::optional<Match> m = slow->search(Input(text, from));
        for (const bool earliest : {false, true}) {
          const detail::DfaResult r = dfa.search_fwd(cache, text, from, text.size(), detail::LazyDfa::kUnanchored,
                                                     earliest, nullptr);
          if (r.outcome == detail::DfaOutcome::GaveUp) {
            gave_up = true;
            continue;
          }
          ASSERT_EQ(r.outcome == detail::DfaOutcome::Match, m.has_value()) << k.pattern << " from " << from;
          if (!m) continue;
          if (earliest) {
            ASSERT_LE(r.pos, m->end) << k.pattern << " from " << from;
          } else {
            ASSERT_EQ(r.pos, m->end) << k.pattern << " from " << from;
          }
        }
      }
    }
    EXPECT_EQ(cache.generation > 1, k.clears) << k.pattern << " generations " << cache.generation;
    EXPECT_EQ(gave_up, k.gives_up) << k.pattern;
  }
}

}  // namespace
}  // namespace vk::regex
