// The double-array automaton against a naive substring search.
#include <algorithm>
#include <array>
#include <random>
#include <unordered_map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/literal_automaton.hpp>
#include <vk/search/root_pair_scan.hpp>

namespace vk::search {
namespace {

using Keys = std::vector<std::string>;

std::vector<AutomatonKey> key_view(const Keys& keys) {
  std::vector<AutomatonKey> v;
  for (std::size_t i = 0; i < keys.size(); ++i) v.push_back({keys[i], static_cast<std::uint32_t>(i)});
  return v;
}

LiteralAutomaton build(const Keys& keys, LiteralMatchKind kind) {
  auto view = key_view(keys);
  auto a = LiteralAutomaton::build(view, kind);
  EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().message());
  return std::move(*a);
}

bool occurs_at(const std::string& text, std::size_t pos, const std::string& key) {
  return !key.empty() && pos + key.size() <= text.size() && text.compare(pos, key.size(), key) == 0;
}

// The overlapping matches of a walk over `text` cut into pieces of `piece`
// bytes, the walk state carried from each piece to the next.
std::vector<LiteralMatch> walk_in_pieces(const LiteralAutomaton& a, std::string_view text, std::size_t piece) {
  std::vector<LiteralMatch> found;
  std::uint32_t state = 0;
  for (std::size_t at = 0; at < text.size(); at += piece)
    state = a.walk_overlapping(text.substr(at, piece), at, state,
                               [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t) {
                                 found.push_back({s, e, v});
                               });
  return found;
}

// Every occurrence, by end, longest first.
std::vector<LiteralMatch> naive_overlapping(const Keys& keys, const std::string& text) {
  std::vector<LiteralMatch> r;
  for (std::size_t end = 1; end <= text.size(); ++end) {
    std::vector<LiteralMatch> here;
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (keys[k].size() <= end && occurs_at(text, end - keys[k].size(), keys[k]))
        here.push_back({end - keys[k].size(), end, static_cast<std::uint32_t>(k)});
    std::sort(here.begin(), here.end(), [](auto& a, auto& b) { return a.start < b.start; });
    r.insert(r.end(), here.begin(), here.end());
  }
  return r;
}

std::vector<LiteralMatch> naive_leftmost(const Keys& keys, const std::string& text, bool longest) {
  std::vector<LiteralMatch> r;
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool found = false;
    for (std::size_t s = pos; s < text.size() && !found; ++s) {
      std::size_t best = keys.size();
      for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!occurs_at(text, s, keys[k])) continue;
        if (best == keys.size() || (longest && keys[k].size() > keys[best].size())) best = k;
      }
      if (best == keys.size()) continue;
      r.push_back({s, s + keys[best].size(), static_cast<std::uint32_t>(best)});
      pos = s + keys[best].size();
      found = true;
    }
    if (!found) break;
  }
  return r;
}

// Standard iteration: the first end after which some pattern ends, longest one.
std::vector<LiteralMatch> naive_standard(const Keys& keys, const std::string& text) {
  std::vector<LiteralMatch> r;
  std::size_t pos = 0;
  for (std::size_t end = 1; end <= text.size(); ++end) {
    std::size_t best = keys.size();
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (keys[k].size() <= end - pos && occurs_at(text, end - keys[k].size(), keys[k]) &&
          (best == keys.size() || keys[k].size() > keys[best].size()))
        best = k;
    if (best == keys.size()) continue;
    r.push_back({end - keys[best].size(), end, static_cast<std::uint32_t>(best)});
    pos = end;
  }
  return r;
}

std::string random_string(std::mt19937& rng, std::string_view alphabet, std::size_t max_len, std::size_t min_len) {
  std::uniform_int_distribution<std::size_t> len(min_len, max_len);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

Keys distinct_keys(std::mt19937& rng, std::string_view alphabet, std::size_t count, std::size_t max_len) {
  Keys keys;
  for (std::size_t i = 0; i < count; ++i) {
    std::string k = random_string(rng, alphabet, max_len, 1);
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  return keys;
}

struct Alphabet {
  const char* name;
  std::string letters;
};

class AutomatonDifferential : public ::testing::TestWithParam<Alphabet> {};

TEST_P(AutomatonDifferential, MatchesNaiveSearchInEveryKind) {
  std::mt19937 rng(20261214);
  const std::string& alphabet = GetParam().letters;
  for (int round = 0; round < 300; ++round) {
    const Keys keys = distinct_keys(rng, alphabet, 1 + round % 40, 1 + round % 7);
    const std::string text = random_string(rng, alphabet, 300, 0);
    const LiteralAutomaton standard = build(keys, LiteralMatchKind::Standard);
    std::vector<LiteralMatch> got;
    standard.find_overlapping(text, got);
    ASSERT_EQ(got, naive_overlapping(keys, text)) << "round " << round;

    got.clear();
    standard.find_non_overlapping(text, got);
    ASSERT_EQ(got, naive_standard(keys, text)) << "round " << round;
    ASSERT_EQ(standard.is_match(text), !naive_overlapping(keys, text).empty());
    // The same test over the text cut in two, the walk state carried over.
    const std::size_t cut = text.empty() ? 0 : static_cast<std::size_t>(round) % text.size();
    std::uint32_t state = 0;
    const bool in_pieces = standard.is_match_from(std::string_view(text).substr(0, cut), 0, state) ||
                           standard.is_match_from(std::string_view(text).substr(cut), cut, state);
    ASSERT_EQ(in_pieces, standard.is_match(text)) << "round " << round << " cut " << cut;

    for (bool longest : {false, true}) {
      const LiteralAutomaton leftmost =
          build(keys, longest ? LiteralMatchKind::LeftmostLongest : LiteralMatchKind::LeftmostFirst);
      got.clear();
      leftmost.find_non_overlapping(text, got);
      ASSERT_EQ(got, naive_leftmost(keys, text, longest)) << "round " << round << " longest " << longest;
    }
  }
}

// Small automata search through a failure-resolved table by byte, larger
// ones (more than a few hundred states) through one by byte class: both
// agree with the naive search, and a restored automaton with its original.
TEST_P(AutomatonDifferential, OverlappingAgreesAcrossAutomatonSizes) {
  std::mt19937 rng(77);
  const std::string& alphabet = GetParam().letters;
  for (int round = 0; round < 40; ++round) {
    const Keys keys = distinct_keys(rng, alphabet, round % 2 ? 8 : 160, 12);
    const std::string text = random_string(rng, alphabet, 600, 0);
    const LiteralAutomaton a = build(keys, LiteralMatchKind::Standard);
    std::vector<LiteralMatch> got;
    a.find_overlapping(text, got);
    ASSERT_EQ(got, naive_overlapping(keys, text)) << "round " << round;
    auto b = LiteralAutomaton::from_parts({a.states().begin(), a.states().end()},
                                          {a.outputs().begin(), a.outputs().end()}, a.match_kind(), a.num_states());
    ASSERT_TRUE(b.has_value());
    std::vector<LiteralMatch> restored;
    b->find_overlapping(text, restored);
    ASSERT_EQ(restored, got) << "round " << round;
  }
}

// naive_overlapping with the keys looked up by spelling, for key lists
// too long to try one by one at every offset.
std::vector<LiteralMatch> indexed_overlapping(const Keys& keys, const std::string& text) {
  std::unordered_map<std::string_view, std::uint32_t> value;
  std::size_t longest = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    value.emplace(keys[k], static_cast<std::uint32_t>(k));
    longest = std::max(longest, keys[k].size());
  }
  std::vector<LiteralMatch> r;
  const std::string_view t(text);
  for (std::size_t end = 1; end <= t.size(); ++end)
    for (std::size_t len = std::min(longest, end); len >= 1; --len)
      if (const auto it = value.find(t.substr(end - len, len)); it != value.end())
        r.push_back({end - len, end, it->second});
  return r;
}

// find_overlapping of `a`, built from `keys`, and of its restored copy,
// and walk_overlapping over the text in pieces with the walk state carried
// over, all agree with indexed_overlapping on texts made of keys and filler
// (so that matches overlap and chain), for `rounds` texts.
void expect_overlapping_agrees(const LiteralAutomaton& a, const Keys& keys, std::string_view text_letters,
                               std::mt19937& rng, int rounds) {
  auto restored = LiteralAutomaton::from_parts({a.states().begin(), a.states().end()},
                                               {a.outputs().begin(), a.outputs().end()}, a.match_kind(),
                                               a.num_states());
  ASSERT_TRUE(restored.has_value());
  ASSERT_EQ(restored->dense_row_width(), a.dense_row_width());
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    while (text.size() < 2000) {
      if (rng() % 3 == 0)
        text += random_string(rng, text_letters, 6, 1);
      else
        text += keys[rng() % keys.size()];
    }
    const std::vector<LiteralMatch> want = indexed_overlapping(keys, text);
    std::vector<LiteralMatch> got;
    a.find_overlapping(text, got);
    ASSERT_EQ(got, want) << "round " << round;
    got.clear();
    restored->find_overlapping(text, got);
    ASSERT_EQ(got, want) << "round " << round << " restored";
    std::vector<LiteralMatch> pieces;
    std::uint32_t state = 0;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t len = std::min<std::size_t>(text.size() - at, rng() % 97);
      state = a.walk_overlapping(std::string_view(text).substr(at, len), at, state,
                                 [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t) {
                                   pieces.push_back({s, e, v});
                                 });
      at += len;
    }
    ASSERT_EQ(pieces, want) << "round " << round << " in pieces";
  }
}

// The three ways of the overlapping search (a table by byte, a table by
// byte class, the failure links when the class table would be too large or
// the automaton is of a leftmost kind, whose own searches read no table;
// the tables with and without the root skip),
// each over texts that also hold bytes no key has (the class shared by
// every byte outside the keys) and walked whole and in pieces with the walk
// state carried over: all agree with the naive search, and a restored
// automaton with its original.
TEST(LiteralAutomaton, OverlappingAgreesInEveryTableForm) {
  enum class Form { Bytes, Classes, Links };
  struct Case {
    const char* name;
    std::string key_letters;
    std::string text_letters;
    std::size_t keys;
    std::size_t key_len;
    Form form;
    LiteralMatchKind kind = LiteralMatchKind::Standard;
  };
  std::string wide;  // 200 distinct bytes, NUL and 0xFF among them
  for (int c = 0; c < 256; ++c)
    if (c % 5 != 1) wide += static_cast<char>(c);
  const Case cases[] = {
      {"few keys", "abc", "abcxy", 20, 4, Form::Bytes},
      // More first bytes than the root skip compares: every byte a step.
      {"few keys of many first bytes", "abcdefghijkl", "abcdefghijkl .", 60, 3, Form::Bytes},
      {"latin keys", "abcdefghij", "abcdefghij .,-", 300, 8, Form::Classes},
      {"multibyte key bytes", "a\xc3\xa4\xc3\xb6\xce\xa3\xcf\x82", "a\xc3\xa4\xc3\xb6\xce\xa3\xcf\x82\xc3 b", 250, 9, Form::Classes},
      {"wide key alphabet", wide, wide + "\x01\x06", 400, 6, Form::Classes},
      {"table too large", wide, wide + "\x01", 6000, 10, Form::Links},
      {"few keys, leftmost first", "abc", "abcxy", 20, 4, Form::Links, LiteralMatchKind::LeftmostFirst},
      {"latin keys, leftmost longest", "abcdefghij", "abcdefghij .,-", 300, 8, Form::Links,
       LiteralMatchKind::LeftmostLongest},
  };
  std::mt19937 rng(4242);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Keys keys = distinct_keys(rng, c.key_letters, c.keys, c.key_len);
    const LiteralAutomaton a = build(keys, c.kind);
    const std::size_t width = a.dense_row_width();
    switch (c.form) {
      case Form::Bytes: ASSERT_EQ(width, 256u) << c.name; break;
      case Form::Classes: ASSERT_TRUE(width > 0 && width < 256) << c.name << " width " << width; break;
      case Form::Links: ASSERT_EQ(width, 0u) << c.name; break;
    }
    ASSERT_NO_FATAL_FAILURE(expect_overlapping_agrees(a, keys, c.text_letters, rng, 6));
  }
}

// The table walk runs four bytes per bound check and stops at every state
// with an output (and, with the root skip, at the root): every short text
// over a few letters, so that matches end at each place of the four and in
// the bytes after the last four, at both text ends and where several keys
// end at one byte (a, aa, aaa), walked whole and in pieces of one to five
// bytes, in the table by byte and by class, with and without the skip.
TEST(LiteralAutomaton, TableWalkStopsAtEveryOffset) {
  const Keys nested = {"a", "aa", "aaa", "ba", "bab"};
  Keys many_first = nested;  // more first bytes than the root skip compares
  for (char c = 'c'; c <= 'l'; ++c) many_first.push_back(std::string(1, c) + "z");
  Keys classes = nested;  // past the byte table's state limit
  std::mt19937 rng(77);
  for (const std::string& k : distinct_keys(rng, "mnopqrstuv", 400, 6)) classes.push_back(k);
  struct Case {
    const char* name;
    const Keys* keys;
    bool by_byte;
  };
  const Case cases[] = {{"bytes, root skip", &nested, true},
                        {"bytes, no skip", &many_first, true},
                        {"classes", &classes, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LiteralAutomaton a = build(*c.keys, LiteralMatchKind::Standard);
    ASSERT_EQ(a.dense_row_width() == 256, c.by_byte);
    ASSERT_NE(a.dense_row_width(), 0u);
    for (std::size_t len = 0; len <= 9; ++len) {
      std::size_t count = 1;
      for (std::size_t k = 0; k < len; ++k) count *= 3;
      for (std::size_t code = 0; code < count; ++code) {
        std::string text;
        for (std::size_t k = 0, x = code; k < len; ++k, x /= 3) text += "abx"[x % 3];
        const std::vector<LiteralMatch> want = naive_overlapping(nested, text);
        std::vector<LiteralMatch> got;
        a.find_overlapping(text, got);
        ASSERT_EQ(got, want) << text;
        for (std::size_t piece = 1; piece <= 5; ++piece) ASSERT_EQ(walk_in_pieces(a, text, piece), want) << text;
      }
    }
  }
}

// A budget for dense tables: a table is built (at the build, or kept after
// it) only when the budget grants all its bytes, and a refused one leaves
// the budget as it was; with or without its table the automaton finds what
// the naive search finds.
TEST(LiteralAutomaton, DenseTableBudgetGrantsWholeTablesOrNone) {
  struct Case {
    const char* name;
    std::size_t keys;  // latin keys: a table by byte classes; few keys: rows by byte
    std::ptrdiff_t spare;  // the budget's bytes beyond the table's (negative: short of it)
    bool after_build;      // granted by keep_dense_within rather than at the build
  };
  const Case cases[] = {
      {"class table, exact budget", 300, 0, false},  {"class table, one byte short", 300, -1, false},
      {"byte rows, room to spare", 20, 100, false},  {"byte rows, empty budget", 20, -1, false},
      {"kept after the build", 300, 0, true},        {"dropped after the build", 300, -1, true},
  };
  std::mt19937 rng(77);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Keys keys = distinct_keys(rng, "abcdefghij", c.keys, 8);
    const LiteralAutomaton unbounded = build(keys, LiteralMatchKind::Standard);
    const std::size_t table = unbounded.dense_table_bytes();
    ASSERT_GT(table, 0u);
    const std::size_t start = c.spare < 0 ? table - 1 : table + static_cast<std::size_t>(c.spare);
    DenseTableBudget budget(start);
    auto view = key_view(keys);
    auto built = LiteralAutomaton::build(view, LiteralMatchKind::Standard, c.after_build ? nullptr : &budget);
    ASSERT_TRUE(built.has_value());
    if (c.after_build) built->keep_dense_within(budget);
    const bool granted = c.spare >= 0;
    EXPECT_EQ(built->dense_table_bytes(), granted ? table : 0u);
    EXPECT_EQ(built->dense_row_width(), granted ? unbounded.dense_row_width() : 0u);
    EXPECT_EQ(budget.left(), granted ? start - table : start);
    for (int round = 0; round < 4; ++round) {
      std::string text;
      while (text.size() < 2000) text += rng() % 3 == 0 ? random_string(rng, "abcdefghij .,-", 6, 1) : keys[rng() % keys.size()];
      std::vector<LiteralMatch> whole;
      built->find_overlapping(text, whole);
      ASSERT_EQ(whole, indexed_overlapping(keys, text)) << "round " << round;
      ASSERT_EQ(walk_in_pieces(*built, text, 61), whole) << "round " << round << " in pieces";
    }
  }
}

// The class table at its two limits, one state on either side of each:
// dense state numbers are 16 bits (at most 65,535 reachable states, whose
// slot indexes run past 65,535), and the table holds at most 2^21 entries
// (states times classes). Keys: every word of `short_len` letters, then as
// many one letter longer as bring the reachable states (the root and one per
// distinct key prefix) to `reachable`.
TEST(LiteralAutomaton, ClassTableAtItsLimits) {
  struct Case {
    const char* name;
    std::size_t letters;
    std::size_t short_len;
    std::size_t reachable;
    std::size_t width;  // 0: the failure links
    bool wide_slots;    // slot indexes run past 65,535
  };
  const Case cases[] = {
      {"most dense states", 14, 4, 65535, 15, true},
      {"one dense state too many", 14, 4, 65536, 0, true},
      {"most table entries", 32, 3, (std::size_t{1} << 21) / 33, 33, false},
      {"one table row too many", 32, 3, (std::size_t{1} << 21) / 33 + 1, 0, false},
  };
  std::mt19937 rng(65535);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string letters;
    for (std::size_t k = 0; k < c.letters; ++k) letters += static_cast<char>('a' + k);
    // The word of `len` letters numbered `i`, its letters as digits.
    const auto word = [&](std::size_t i, std::size_t len) {
      std::string w(len, ' ');
      for (std::size_t k = len; k-- > 0; i /= c.letters) w[k] = letters[i % c.letters];
      return w;
    };
    Keys keys;
    std::size_t words = 1, prefixes = 1;
    for (std::size_t len = 1; len <= c.short_len; ++len) prefixes += (words *= c.letters);
    for (std::size_t i = 0; i < words; ++i) keys.push_back(word(i, c.short_len));
    ASSERT_LE(prefixes, c.reachable);
    for (std::size_t i = 0; prefixes < c.reachable; ++i, ++prefixes) keys.push_back(word(i, c.short_len + 1));
    const LiteralAutomaton a = build(keys, LiteralMatchKind::Standard);
    ASSERT_EQ(a.dense_row_width(), c.width);
    if (c.wide_slots) {
      ASSERT_GT(a.states().size(), std::size_t{65536});
    }
    ASSERT_NO_FATAL_FAILURE(expect_overlapping_agrees(a, keys, letters + "zy. \xc3", rng, 2));
  }
}

// The table's columns at the byte table's state limit: the byte table
// holds one column of moves per byte, so the column of a high byte lies
// past 65,535 entries once the states are a few hundred, and a byte's
// column offset must not wrap; one state more takes columns by class. Keys
// over NUL and the sixteen top bytes (every two-byte word, then as many
// three-byte words as bring the reachable states to `reachable`), texts of
// keys and filler walked whole and in pieces against the naive search.
TEST(LiteralAutomaton, TableColumnsAtTheByteTableLimit) {
  struct Case {
    const char* name;
    std::size_t reachable;
    bool by_byte;
  };
  const Case cases[] = {
      {"most states of a byte table", 512, true},
      {"one state past it", 513, false},
      {"a few states", 300, true},
  };
  std::string letters(1, '\0');
  for (int c = 0xF1; c <= 0xFF; ++c) letters += static_cast<char>(c);
  std::mt19937 rng(512);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys keys;
    for (const char a : letters)
      for (const char b : letters) keys.push_back(std::string{a, b});
    std::size_t prefixes = 1 + letters.size() + keys.size();
    ASSERT_LE(prefixes, c.reachable);
    for (std::size_t i = 0; prefixes < c.reachable; ++i, ++prefixes)
      keys.push_back(std::string{letters[i / 256 % 16], letters[i / 16 % 16], letters[i % 16]});
    const LiteralAutomaton a = build(keys, LiteralMatchKind::Standard);
    ASSERT_NE(a.dense_row_width(), 0u);
    ASSERT_EQ(a.dense_row_width() == 256, c.by_byte) << a.dense_row_width();
    ASSERT_NO_FATAL_FAILURE(expect_overlapping_agrees(a, keys, letters + "ab\x7f\x80", rng, 3));
  }
}

// The overlapping search read straight off stored parts: the child by the
// byte, else the failure state's move, every output of the chain reached
// that fits before the text's start.
std::vector<LiteralMatch> walk_parts(const std::vector<AutomatonState>& st, const std::vector<AutomatonOutput>& out,
                                     std::string_view text) {
  std::vector<LiteralMatch> r;
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    for (;;) {
      const std::uint32_t b = st[s].base;
      if (b != 0 && st[b ^ c].check() == c) {
        s = b ^ c;
        break;
      }
      if (s == 0) break;
      s = st[s].fail;
    }
    for (std::uint32_t o = st[s].output_pos(); o != 0; o = out[o - 1].parent)
      if (out[o - 1].length <= i + 1) r.push_back({i + 1 - out[o - 1].length, i + 1, out[o - 1].value});
  }
  return r;
}

// Stored parts are outside input: parts of an automaton searched through
// its class table, changed here and there, are refused, or restored to an
// automaton whose table search (whole and in pieces) is the one the parts
// spell.
TEST(LiteralAutomaton, ChangedPartsOfAClassTableSearchAsTheyRead) {
  std::mt19937 rng(512);
  const Keys keys = distinct_keys(rng, "abcdefgh", 400, 7);
  const LiteralAutomaton a = build(keys, LiteralMatchKind::Standard);
  ASSERT_TRUE(a.dense_row_width() > 0 && a.dense_row_width() < 256);
  const std::vector<AutomatonState> states(a.states().begin(), a.states().end());
  const std::vector<AutomatonOutput> outputs(a.outputs().begin(), a.outputs().end());
  std::vector<std::uint32_t> used;  // slots of states, where a change can matter
  for (std::uint32_t q = 0; q < states.size(); ++q)
    if (q == 0 || states[q].check() != (q & 0xFF) || states[q].base != 0) used.push_back(q);
  std::size_t accepted = 0, with_classes = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    std::vector<AutomatonState> st = states;
    std::vector<AutomatonOutput> out = outputs;
    for (int k = 0; k < 1 + trial % 3; ++k) {
      AutomatonState& s = st[rng() % 4 == 0 ? rng() % st.size() : used[rng() % used.size()]];
      const auto any_slot = [&] { return static_cast<std::uint32_t>(used[rng() % used.size()]); };
      switch (rng() % 6) {
        case 0: s.base = rng() % 3 == 0 ? 0 : states[any_slot()].base; break;
        case 1: s.fail = any_slot(); break;
        case 2: s.check_output = (s.check_output & ~0xFFu) | (rng() % 256); break;
        case 3: s.check_output = (s.check_output & 0xFFu) | static_cast<std::uint32_t>((rng() % (out.size() + 1)) << 8); break;
        case 4: out[rng() % out.size()].length = static_cast<std::uint32_t>(rng() % 8); break;
        default: out[rng() % out.size()].parent = static_cast<std::uint32_t>(rng() % (out.size() + 1)); break;
      }
    }
    auto got = LiteralAutomaton::from_parts(st, out, LiteralMatchKind::Standard, 0);
    if (!got) continue;
    ++accepted;
    if (got->dense_row_width() == 0 || got->dense_row_width() == 256) continue;
    ++with_classes;
    const std::string text = random_string(rng, "abcdefgh\x01 \xff", 400, 0);
    const std::vector<LiteralMatch> want = walk_parts(st, out, text);
    std::vector<LiteralMatch> found;
    got->find_overlapping(text, found);
    ASSERT_EQ(found, want) << "trial " << trial;
    ASSERT_EQ(walk_in_pieces(*got, text, 37), want) << "trial " << trial << " in pieces";
  }
  // The changes also keep automata valid, not only break them.
  EXPECT_GT(with_classes, 100u) << accepted << " accepted";
}

INSTANTIATE_TEST_SUITE_P(Alphabets, AutomatonDifferential,
                         ::testing::Values(Alphabet{"abc", "abc"}, Alphabet{"nul_ff", std::string("a\0b\xff", 4)},
                                           Alphabet{"bytes", [] {
                                                      std::string s;
                                                      for (int c = 0; c < 256; c += 3) s += static_cast<char>(c);
                                                      return s;
                                                    }()}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys with one to nine distinct first bytes (up to eight are searched for
// sixteen text bytes at a time at the root) in filler that begins none of
// them: keys placed at the ends of the text and on both sides of every
// sixteen-byte block edge, cut off by the text end, overlapping and
// touching; every walk agrees with the naive search.
TEST(LiteralAutomaton, RootSkipFindsKeysAtEveryBlockOffset) {
  const std::vector<Keys> key_sets = {
      {"x"},
      {"xy", "xyz", "yz"},
      {"\xff\x80", "\xfe"},
      {"a1", "b2", "c3", "d4"},
      {"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8"},
      {"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8", "i9"},
      {std::string("\0z", 2), "zz"},
      // Past the failure-resolved table's size: the double-array walk.
      [] {
        Keys many;
        for (char a : std::string("qwrtz"))
          for (char b = 'a'; b <= 'z'; ++b)
            for (char c : std::string("aeiou")) many.push_back(std::string{a, b, c, 'k'});
        return many;
      }(),
  };
  std::mt19937 rng(5);
  for (const Keys& keys : key_sets) {
    std::string allowed;  // filler bytes that begin no key
    for (int c = 0; c < 256; ++c)
      if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return k[0] == static_cast<char>(c); }))
        allowed += static_cast<char>(c);
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 40u, 100u}) {
      for (int round = 0; round < 20; ++round) {
        std::string text = random_string(rng, allowed, length, length);
        for (std::size_t at : {0u, 14u, 15u, 16u, 31u, 32u, 33u, 47u, 63u, 64u, 99u}) {
          if (text.empty() || (round + at) % 3 == 0) continue;
          const std::string& key = keys[(round + at) % keys.size()];
          const std::size_t pos = std::min<std::size_t>(at, text.size() - 1);
          text.replace(pos, std::min(key.size(), text.size() - pos), key.substr(0, text.size() - pos));
        }
        for (LiteralMatchKind kind : {LiteralMatchKind::Standard, LiteralMatchKind::LeftmostFirst}) {
          const LiteralAutomaton a = build(keys, kind);
          std::vector<LiteralMatch> got;
          a.find_non_overlapping(text, got);
          ASSERT_EQ(got, kind == LiteralMatchKind::Standard ? naive_standard(keys, text)
                                                            : naive_leftmost(keys, text, false))
              << keys[0] << " length " << length << " round " << round;
        }
        const LiteralAutomaton a = build(keys, LiteralMatchKind::Standard);
        std::vector<LiteralMatch> got;
        a.find_overlapping(text, got);
        const std::vector<LiteralMatch> want = naive_overlapping(keys, text);
        ASSERT_EQ(got, want) << keys[0] << " length " << length << " round " << round;
        ASSERT_EQ(a.is_match(text), !want.empty());
        // Walked in two pieces, the state carried over a cut inside a key.
        const std::size_t cut = text.size() / 2;
        std::vector<LiteralMatch> pieces;
        const std::uint32_t state = a.walk_overlapping(std::string_view(text).substr(0, cut), 0, 0,
                                                       [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t) {
                                                         pieces.push_back({s, e, v});
                                                       });
        a.walk_overlapping(std::string_view(text).substr(cut), cut, state,
                           [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t) { pieces.push_back({s, e, v}); });
        ASSERT_EQ(pieces, want) << keys[0] << " length " << length << " round " << round;
      }
    }
  }
}

// Where keys' first bytes are common the root skip gives way to plain table
// steps for a while after a short scan, then scans again: texts that switch
// between stretches dense with first bytes and stretches without any, keys
// placed in both and across the switches; every walk agrees with the naive
// search, in the failure-resolved table and the double-array walk.
TEST(LiteralAutomaton, RootSkipAgreesWhereFirstBytesAreCommon) {
  Keys many;  // past the failure-resolved table's size
  for (char a : std::string("abcd"))
    for (char b = 'a'; b <= 'z'; ++b)
      for (char c : std::string("aeiou")) many.push_back(std::string{a, b, c, '!'});
  const std::vector<Keys> key_sets = {{"a1", "b2", "c3", "ab", "bca"}, many};
  std::mt19937 rng(11);
  for (const Keys& keys : key_sets) {
    const LiteralAutomaton a = build(keys, LiteralMatchKind::Standard);
    for (int round = 0; round < 200; ++round) {
      std::string text;
      while (text.size() < 400) {
        const std::size_t stretch = 1 + rng() % 70;
        text += rng() % 2 ? random_string(rng, "abcd!1e", stretch, stretch) : random_string(rng, "xyz ", stretch, stretch);
        if (rng() % 3 == 0) text += keys[rng() % keys.size()];
      }
      const std::vector<LiteralMatch> want = naive_overlapping(keys, text);
      std::vector<LiteralMatch> got;
      a.find_overlapping(text, got);
      ASSERT_EQ(got, want) << keys[0] << " round " << round;
      ASSERT_EQ(a.is_match(text), !want.empty());
      got.clear();
      a.find_non_overlapping(text, got);
      ASSERT_EQ(got, naive_standard(keys, text)) << keys[0] << " round " << round;
    }
  }
}

// The pair scan against its one-position-at-a-time twin: sets of one to
// eight bytes each, texts of every length around the sixteen-byte blocks,
// every start, pairs placed across block edges and a first byte alone at
// the end (where the next byte lies in the next piece).
TEST(RootPairScan, AgreesWithSlowTwin) {
  struct Case {
    std::string first, second, alphabet;
  };
  const std::vector<Case> cases = {
      {"d", "o", "dox "},
      {"dgmnps", "aeiou", "dgmnpsaeioux "},
      {"abcdefgh", "12345678", "abcdefgh12345678"},
      {std::string("\0\xff", 2), std::string("\x80\0", 2), std::string("\0\xff\x80x", 4)},
  };
  std::mt19937 rng(23);
  for (const Case& c : cases) {
    std::array<bool, 256> first{}, second{};
    for (unsigned char b : c.first) first[b] = true;
    for (unsigned char b : c.second) second[b] = true;
    const RootPairScan scan(first, second);
    ASSERT_FALSE(scan.empty()) << c.first;
    for (std::size_t length = 0; length <= 50; ++length) {
      for (int round = 0; round < 20; ++round) {
        const std::string text = random_string(rng, c.alphabet, length, length);
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t at = 0; at <= length; ++at)
          ASSERT_EQ(scan.find(p, at, length), scan.find_slow(p, at, length))
              << c.first << " length " << length << " at " << at << " text " << text;
      }
    }
  }
  // More than eight bytes in a set, or none: no scan.
  std::array<bool, 256> nine{}, one{}, none{};
  for (unsigned char b : std::string("abcdefghi")) nine[b] = true;
  one['a'] = true;
  EXPECT_TRUE(RootPairScan(nine, one).empty());
  EXPECT_TRUE(RootPairScan(one, nine).empty());
  EXPECT_TRUE(RootPairScan(one, none).empty());
}

// Keys whose first bytes are common in the text but rarely followed by a
// byte that goes on along a key: the root skip turns to the pair scan. Keys
// of two bytes, first bytes at the end of a piece, a one-byte key among
// them (no pair scan), and more second bytes than the scan compares; every
// walk, whole and cut into pieces at every offset, agrees with the naive
// search.
TEST(LiteralAutomaton, RootPairSkipAgreesWithNaiveSearch) {
  const std::vector<Keys> key_sets = {
      {"do", "sat", "mon", "gi"},
      {"dob", "ssn", "mrn", "npi", "pin", "dl", "gov", "nhs"},
      {"ab", "ba"},
      {"do", "s", "mon"},
      {"da", "db", "dc", "dd", "de", "df", "dg", "dh", "di"},
  };
  std::mt19937 rng(31);
  for (const Keys& keys : key_sets) {
    for (LiteralMatchKind kind : {LiteralMatchKind::Standard, LiteralMatchKind::LeftmostFirst}) {
      const LiteralAutomaton a = build(keys, kind);
      for (int round = 0; round < 60; ++round) {
        std::string text;
        const std::size_t size = 1 + rng() % 120;
        while (text.size() < size) {
          text += random_string(rng, "dsmgnpxyz abo", 1 + rng() % 20, 1);
          if (rng() % 4 == 0) text += keys[rng() % keys.size()];
        }
        const std::vector<LiteralMatch> want = naive_overlapping(keys, text);
        std::vector<LiteralMatch> got;
        a.find_overlapping(text, got);
        ASSERT_EQ(got, want) << keys[0] << " round " << round << " text " << text;
        ASSERT_EQ(a.is_match(text), !want.empty()) << text;
        for (std::size_t cut = 0; cut <= text.size(); cut += 1 + round % 3) {
          std::vector<LiteralMatch> pieces;
          const auto add = [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t) { pieces.push_back({s, e, v}); };
          const std::uint32_t state = a.walk_overlapping(std::string_view(text).substr(0, cut), 0, 0, add);
          a.walk_overlapping(std::string_view(text).substr(cut), cut, state, add);
          ASSERT_EQ(pieces, want) << keys[0] << " cut " << cut << " text " << text;
        }
      }
    }
  }
}

TEST(LiteralAutomaton, LeftmostFirstPrefersEarlierPatternAtSameStart) {
  const Keys keys{"ab", "abcd", "bcde"};
  std::vector<LiteralMatch> got;
  build(keys, LiteralMatchKind::LeftmostFirst).find_non_overlapping("xabcde", got);
  EXPECT_EQ(got, (std::vector<LiteralMatch>{{1, 3, 0}}));
  got.clear();
  build(keys, LiteralMatchKind::LeftmostLongest).find_non_overlapping("xabcde", got);
  EXPECT_EQ(got, (std::vector<LiteralMatch>{{1, 5, 1}}));
}

TEST(LiteralAutomaton, LeftmostStartBeatsPriority) {
  // "b" comes first in the list, but "abc" starts further left.
  const Keys keys{"b", "abc"};
  std::vector<LiteralMatch> got;
  build(keys, LiteralMatchKind::LeftmostFirst).find_non_overlapping("abc", got);
  EXPECT_EQ(got, (std::vector<LiteralMatch>{{0, 3, 1}}));
}

TEST(LiteralAutomaton, StateModelInvariants) {
  std::mt19937 rng(7);
  const Keys keys = distinct_keys(rng, "abcdefghij", 500, 8);
  const LiteralAutomaton a = build(keys, LiteralMatchKind::Standard);
  const auto states = a.states();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.size() % 256, 0u);
  std::vector<std::uint32_t> bases;
  for (const AutomatonState& s : states) {
    EXPECT_TRUE(s.base == 0 || s.base < states.size());
    EXPECT_LT(s.fail, states.size());
    EXPECT_LE(s.output_pos(), a.outputs().size());
    if (s.base != 0) {
      EXPECT_NE(s.base & 0xFF, 0u);
      bases.push_back(s.base);
    }
  }
  std::sort(bases.begin(), bases.end());
  EXPECT_EQ(std::adjacent_find(bases.begin(), bases.end()), bases.end()) << "two states share a base";
  for (std::size_t i = 0; i < a.outputs().size(); ++i) EXPECT_LE(a.outputs()[i].parent, i);
  EXPECT_EQ(a.outputs().size(), keys.size());
}

TEST(LiteralAutomaton, OutputChainRunsLongestToShortest) {
  const Keys keys{"c", "bc", "abc"};
  std::vector<LiteralMatch> got;
  build(keys, LiteralMatchKind::Standard).find_overlapping("abc", got);
  EXPECT_EQ(got, (std::vector<LiteralMatch>{{0, 3, 2}, {1, 3, 1}, {2, 3, 0}}));
}

// The most matches ending at one byte, worked out with the dense tables
// and kept by a restored copy: the longest output chain, 0 for the
// leftmost kinds (no tables).
TEST(LiteralAutomaton, DenseLongestOutputChainCountsNestedKeys) {
  struct Case {
    const char* name;
    Keys keys;
    LiteralMatchKind kind;
    std::uint32_t longest;
  };
  const Case cases[] = {
      {"unrelated keys", {"abc", "xyz", "ab"}, LiteralMatchKind::Standard, 1},
      {"a key ending another", {"he", "she", "hers"}, LiteralMatchKind::Standard, 2},
      {"nested runs of one letter", {"a", "aa", "aaa", "aaaa", "b"}, LiteralMatchKind::Standard, 4},
      {"suffixes, longest first", {"abcd", "bcd", "cd", "d"}, LiteralMatchKind::Standard, 4},
      {"leftmost kind", {"a", "aa"}, LiteralMatchKind::LeftmostFirst, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LiteralAutomaton a = build(c.keys, c.kind);
    EXPECT_EQ(a.dense_longest_output_chain(), c.longest);
    auto b = LiteralAutomaton::from_parts({a.states().begin(), a.states().end()},
                                          {a.outputs().begin(), a.outputs().end()}, a.match_kind(), a.num_states());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->dense_longest_output_chain(), c.longest);
  }
}

TEST(LiteralAutomaton, RoundTripsThroughParts) {
  const Keys keys{"he", "she", "his", "hers"};
  const LiteralAutomaton a = build(keys, LiteralMatchKind::Standard);
  auto b = LiteralAutomaton::from_parts({a.states().begin(), a.states().end()},
                                        {a.outputs().begin(), a.outputs().end()}, a.match_kind(), a.num_states());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a.dump(), b->dump());
  std::vector<LiteralMatch> x, y;
  a.find_overlapping("ushers", x);
  b->find_overlapping("ushers", y);
  EXPECT_EQ(x, y);
}

TEST(LiteralAutomaton, FromPartsRefusesBrokenStateModels) {
  const LiteralAutomaton a = build({"ab", "b"}, LiteralMatchKind::Standard);
  const std::vector<AutomatonState> states(a.states().begin(), a.states().end());
  const std::vector<AutomatonOutput> outputs(a.outputs().begin(), a.outputs().end());
  const auto refuses = [&](std::vector<AutomatonState> s, std::vector<AutomatonOutput> o) {
    auto r = LiteralAutomaton::from_parts(std::move(s), std::move(o), LiteralMatchKind::Standard, 0);
    return !r && r.error() == AutomatonError::invalid_parts();
  };
  EXPECT_TRUE(refuses(std::vector<AutomatonState>(255), {}));  // not a multiple of 256
  EXPECT_TRUE(refuses({}, {}));
  auto s = states;
  s[0].fail = static_cast<std::uint32_t>(s.size());
  EXPECT_TRUE(refuses(s, outputs));
  s = states;
  s[0].base = static_cast<std::uint32_t>(s.size());
  EXPECT_TRUE(refuses(s, outputs));
  s = states;
  s[s[0].base ^ 'a'].fail = s[0].base ^ 'a';  // failure link onto itself would loop forever
  EXPECT_TRUE(refuses(s, outputs));
  auto o = outputs;
  o[0].parent = 1;  // not an earlier entry
  EXPECT_TRUE(refuses(states, o));
}

TEST(LiteralAutomaton, EmptyKeysNeverMatch) {
  const LiteralAutomaton a = build({"", "a"}, LiteralMatchKind::Standard);
  std::vector<LiteralMatch> got;
  a.find_overlapping("aa", got);
  EXPECT_EQ(got, (std::vector<LiteralMatch>{{0, 1, 1}, {1, 2, 1}}));
}

TEST(LiteralAutomaton, RefusesDuplicateKeys) {
  const Keys keys{"a", "a"};
  auto view = key_view(keys);
  auto r = LiteralAutomaton::build(view, LiteralMatchKind::Standard);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), AutomatonError::Kind::DuplicatePattern);
}

struct AutomatonErrorCase {
  AutomatonError error;
  const char* message;
};

class AutomatonErrorText : public ::testing::TestWithParam<AutomatonErrorCase> {};

TEST_P(AutomatonErrorText, DisplaysItsTemplate) { EXPECT_EQ(GetParam().error.message(), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(
    EveryKind, AutomatonErrorText,
    ::testing::Values(AutomatonErrorCase{AutomatonError::too_many_patterns(16777216, kMaxAutomatonPatterns),
                                         "16777216 patterns exceed the automaton limit of 16777215"},
                      AutomatonErrorCase{AutomatonError::duplicate_pattern(),
                                         "duplicate pattern given to the automaton builder"},
                      AutomatonErrorCase{AutomatonError::state_count_overflow(),
                                         "automaton state count exceeds u32 range"},
                      AutomatonErrorCase{AutomatonError::invalid_parts(), "invalid serialized automaton"}));

TEST(AutomatonErrorText, TooManyPatternsKeepsTheCountAndLimit) {
  const AutomatonError e = AutomatonError::too_many_patterns(20, 10);
  EXPECT_EQ(std::get<AutomatonError::PatternCount>(e.values()), (AutomatonError::PatternCount{20, 10}));
}

}  // namespace
}  // namespace vk::search
