// Dense DFAs: round trips of the byte form, refusal of corrupt bytes, size
// limits, and searches through Regex::from_dense on the assertions and
// iteration rules of the compiled regex.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dense_dfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

// Bytes copied to a 4-byte aligned buffer, optionally `shift` bytes past it.
std::expected<DenseDfa, Error> load(std::string_view bytes, std::size_t shift = 0) {
  // Rounding up and adding a word leaves room for the shift and keeps data() non-null when bytes
  // is empty: 0 bytes give 1 word, 8 bytes shifted by 1 give 4 words. The buffer dies on return,
  // so callers rely on the loaded DFA keeping no pointer into it.
  std::vector<std::uint32_t> buffer((bytes.size() + shift + 3) / 4 + 1);
  auto* base = reinterpret_cast<std::byte*>(buffer.data()) + shift;
  std::memcpy(base, bytes.data(), bytes.size());
  return DenseDfa::deserialize(std::span<const std::byte>(base, bytes.size()));
}

DenseDfa build(std::vector<std::string_view> patterns, Direction d, const Options& o = {}) {
  auto r = DenseDfa::build(std::span<const std::string_view>(patterns), d, o);
  EXPECT_TRUE(r) << r.error().to_string();
  return std::move(*r);
}

// Both DFAs go through the byte form before they are paired, so the search tests built on this run
// on restored tables, not on the ones the builder left in memory.
Regex dense_regex(std::vector<std::string_view> patterns, const Options& o = {}) {
  auto fwd = load(build(patterns, Direction::Forward, o).serialize());
  auto rev = load(build(patterns, Direction::Reverse, o).serialize());
  EXPECT_TRUE(fwd && rev);
  auto re = Regex::from_dense(std::move(*fwd), std::move(*rev));
  EXPECT_TRUE(re) << re.error().to_string();
  return std::move(*re);
}

// Each match ends with a space, the last one too, so expected strings need it as well: "0:0-0
// 0:1-4 ".
std::string show(const std::vector<Match>& ms) {
  std::string out;
  for (const Match& m : ms) out += std::to_string(m.pattern) + ":" + std::to_string(m.start) + "-" + std::to_string(m.end) + " ";
  return out;
}

// Overwrites four bytes in place, lowest first, so 257 becomes 01 01 00 00. The string must
// already hold at + 4 bytes; nothing is appended.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(DenseDfa, RoundTripKeepsEveryByteAndProperty) {
  for (Direction d : {Direction::Forward, Direction::Reverse}) {
    Options o;
    // Off by default. Turned on here so that the optional per-pattern start states take part in
    // the round trip too.
    o.dense_pattern_starts = true;
    DenseDfa dfa = build({"[a-z]+@[a-z]+\\.com", "\\b\\d{3}\\b", "(?m)^x$"}, d, o);
    const std::string bytes = dfa.serialize();
    EXPECT_EQ(bytes.size(), dfa.byte_size());
    EXPECT_EQ(bytes.size() % 4, 0u);
    auto back = load(bytes);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(back->serialize(), bytes);
    EXPECT_EQ(back->direction(), d);
    EXPECT_EQ(back->pattern_count(), 3u);
    EXPECT_EQ(back->state_count(), dfa.state_count());
    EXPECT_TRUE(back->has_pattern_starts());
    EXPECT_EQ(back->dump(), dfa.dump());
  }
}

// Equivalent states are merged: patterns with the same language and the same
// leftmost-first matches give DFAs of the same size.
TEST(DenseDfa, EquivalentPatternsGiveMinimalDfasOfOneSize) {
  for (Direction d : {Direction::Forward, Direction::Reverse}) {
    EXPECT_EQ(build({"(?:a|a)b"}, d).state_count(), build({"ab"}, d).state_count());
    EXPECT_EQ(build({"(?:[ab]|b)c(?:d|d)"}, d).state_count(), build({"[ab]cd"}, d).state_count());
    // The second yy can give no match that the first has not already given with higher priority,
    // so dropping it changes neither the language nor the leftmost-first result.
    EXPECT_EQ(build({"x(?:yy|yy)*"}, d).state_count(), build({"x(?:yy)*"}, d).state_count());
  }
}

TEST(DenseDfa, ByteFormIsLittleEndianWithMagicAndVersion) {
  const std::string b = build({"a"}, Direction::Forward).serialize();
  // The explicit length keeps the closing NUL of the magic; a string built from the literal alone
  // would stop after seven characters.
  EXPECT_EQ(b.substr(0, 8), std::string("vkrxdfa\0", 8));
  EXPECT_EQ(b.substr(8, 4), std::string("\x01\x00\x00\x00", 4));  // version 1
  EXPECT_EQ(b.substr(16, 4), std::string("\x01\x00\x00\x00", 4));  // one pattern
}

// Forward DFA of "ab|c": header 28 bytes, 256 class bytes, 10 start words
// (anchored and unanchored), then the match words and the rows.
struct Corruption {
  const char* name;
  // Edits the serialized bytes in place and may change their length.
  std::function<void(std::string&)> mutate;
  const char* message;
  // How far past an aligned address load() puts the bytes. The misaligned cases leave the bytes
  // themselves intact and set just this.
  std::size_t shift = 0;
};

class CorruptDense : public ::testing::TestWithParam<Corruption> {};

TEST_P(CorruptDense, IsRefusedWithItsMessage) {
  const DenseDfa dfa = build({"ab|c"}, Direction::Forward);
  std::string bytes = dfa.serialize();
  const Corruption& c = GetParam();
  c.mutate(bytes);
  auto r = load(bytes, c.shift);
  ASSERT_FALSE(r) << c.name;
  EXPECT_EQ(r.error().kind, ErrorKind::InvalidDfa);
  EXPECT_EQ(r.error().to_string(), c.message) << c.name;
}

// These come to 284 and 324. They hold for a DFA without pattern starts, whose start section is
// just the 10 words; the per-state match words begin at 324 and the transition rows follow them.
constexpr std::size_t kStarts = 28 + 256;
constexpr std::size_t kMatches = kStarts + 10 * 4;

// Each case damages one thing in otherwise valid bytes, so the message shows which check refused
// it. Some damage surfaces elsewhere: an extra state or claimed pattern starts ask for more bytes
// than there are, hence "truncated", and a pattern count of 0 leaves a match word that names no
// pattern. With one pattern, a match word of 2 is already out of range.
INSTANTIATE_TEST_SUITE_P(
    Table, CorruptDense,
    ::testing::Values(
        Corruption{"empty", [](std::string& b) { b.clear(); }, "dense DFA is truncated"},
        Corruption{"magic only", [](std::string& b) { b.resize(8); }, "dense DFA is truncated"},
        Corruption{"cut in the classes", [](std::string& b) { b.resize(100); }, "dense DFA is truncated"},
        Corruption{"cut by one word", [](std::string& b) { b.resize(b.size() - 4); }, "dense DFA is truncated"},
        Corruption{"cut by one byte", [](std::string& b) { b.pop_back(); },
                   "dense DFA length is not a multiple of 4"},
        Corruption{"trailing word", [](std::string& b) { b.append(4, '\0'); }, "dense DFA has trailing bytes"},
        Corruption{"bad magic", [](std::string& b) { b[0] = 'V'; }, "not a dense DFA (bad magic)"},
        Corruption{"version 2", [](std::string& b) { put32(b, 8, 2); }, "unsupported dense DFA version 2"},
        Corruption{"version 0", [](std::string& b) { put32(b, 8, 0); }, "unsupported dense DFA version 0"},
        Corruption{"unknown flag", [](std::string& b) { put32(b, 12, 16 | 4); }, "unknown dense DFA flags"},
        Corruption{"pattern count too large", [](std::string& b) { put32(b, 16, 0xFFFFFFFFu); },
                   "dense DFA pattern count is too large"},
        Corruption{"no patterns but a match state",
                   [](std::string& b) { put32(b, 16, 0); }, "dense DFA match pattern is out of range"},
        Corruption{"no states", [](std::string& b) { put32(b, 20, 0); }, "dense DFA has no states"},
        Corruption{"one state more", [](std::string& b) { put32(b, 20, static_cast<unsigned char>(b[20]) + 1u); }, "dense DFA is truncated"},
        Corruption{"state space beyond ids", [](std::string& b) { put32(b, 20, 0x10000000u); },
                   "dense DFA has too many states"},
        Corruption{"zero byte classes", [](std::string& b) { put32(b, 24, 0); },
                   "dense DFA byte class count is out of range"},
        Corruption{"257 byte classes", [](std::string& b) { put32(b, 24, 257); },
                   "dense DFA byte class count is out of range"},
        Corruption{"byte class out of range", [](std::string& b) { b[28 + 'z'] = static_cast<char>(200); },
                   "dense DFA byte class is out of range"},
        Corruption{"pattern starts claimed", [](std::string& b) { put32(b, 12, 4 | 8); }, "dense DFA is truncated"},
        Corruption{"start out of range", [](std::string& b) { put32(b, kStarts + 4, 0xFFFFu); },
                   "dense DFA start state is out of range"},
        Corruption{"match pattern out of range", [](std::string& b) { put32(b, kMatches + 4, 2); },
                   "dense DFA match pattern is out of range"},
        Corruption{"dead state matches", [](std::string& b) { put32(b, kMatches, 1); }, "dense DFA state 0 is not dead"},
        Corruption{"dead state leaves",
                   [](std::string& b) {
                     // The low byte of the state count is the whole count as long as there are
                     // fewer than 256 states, which holds for a pattern this small. The cast stops
                     // a byte above 127 from turning negative.
                     const std::size_t states = static_cast<unsigned char>(b[20]);
                     // One match word per state comes before the rows, so this is where the row of
                     // state 0 starts. Any nonzero transition there lets the dead state lead out.
                     put32(b, kMatches + 4 * states, 1);
                   },
                   "dense DFA state 0 is not dead"},
        Corruption{"transition out of range", [](std::string& b) { put32(b, b.size() - 4, 0x7FFFu); },
                   "dense DFA transition is out of range"},
        Corruption{"misaligned by 1", [](std::string&) {}, "dense DFA bytes are not 4-byte aligned", 1},
        Corruption{"misaligned by 2", [](std::string&) {}, "dense DFA bytes are not 4-byte aligned", 2}),
    [](const ::testing::TestParamInfo<Corruption>& info) {
      // Test names may hold only letters, digits and underscores, so "cut by one byte" becomes
      // cut_by_one_byte. Two case names must not become equal this way, since names within a suite
      // have to be unique.
      std::string n;
      for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

// Every byte of a small DFA pair flipped in turn: each corrupt DFA is refused
// or, where it still passes the checks, searched without fault (under the
// sanitizers this catches any read out of bounds or endless loop).
TEST(DenseDfa, EveryFlippedByteIsRefusedOrSearchedSafely) {
  const std::vector<std::string_view> pats = {"a+b", "\\bc\\b", "(?m)^d$"};
  const std::string fwd = build(pats, Direction::Forward).serialize();
  const std::string rev = build(pats, Direction::Reverse).serialize();
  // Holds matches for all three patterns plus a two-byte character, so a search over damaged
  // tables visits loops, word edges and line edges.
  const std::string text = "aab c\nd\n\xC3\xA9 c aaab";
  int refused = 0, accepted = 0;
  for (int which = 0; which < 2; ++which) {
    const std::string& orig = which == 0 ? fwd : rev;
    for (std::size_t i = 0; i < orig.size(); ++i) {
      // 0xFF flips all eight bits and usually moves a value far away; 0x01 moves it to its
      // neighbour, which is more likely to pass the range checks and reach the searches.
      for (unsigned char mask : {0xFFu, 0x01u}) {
        std::string bytes = orig;
        bytes[i] = static_cast<char>(bytes[i] ^ mask);
        auto broken = load(bytes);
        if (!broken) {
          ++refused;
          continue;
        }
        // Loaded anew on each pass because from_dense takes both DFAs by move.
        auto good = load(which == 0 ? rev : fwd);
        ASSERT_TRUE(good);
        auto re = which == 0 ? Regex::from_dense(std::move(*broken), std::move(*good))
                             : Regex::from_dense(std::move(*good), std::move(*broken));
        // A DFA that loads on its own can still be refused as half of a pair, for instance when
        // its flipped pattern count no longer equals its partner's.
        if (!re) {
          ++refused;
          continue;
        }
        ++accepted;
        // A flipped transition can be valid and still lead to other matches, so the spans are
        // checked for their bounds and not compared with those of the intact pair.
        for (const Match& m : re->find_all(Input(text))) {
          ASSERT_LE(m.start, m.end);
          ASSERT_LE(m.end, text.size());
        }
        re->is_match(Input(text, 3));
        // The results of these two calls are ignored; they run for the sanitizers' sake. The end,
        // 9, falls between the two bytes of the é at 8, so the window also cuts a character.
        re->search(Input(text, 2, 9, Anchored::Yes));
      }
    }
  }
  // Both outcomes must occur: if every flip were refused the searches above would never run, and
  // if none were, the checks would not have been exercised.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);
}

// The invariant check of debug builds holds for what a build and a load give,
// and fails after each kind of damage to the tables.
struct TableDamage {
  const char* name;
  std::function<void(detail::DenseTables&)> apply;
};

TEST(DenseDfa, InvariantCheckFindsEachDamage) {
  using T = detail::DenseTables;
  const std::string bytes = build({"[a-z]+@[a-z]+\\.com", "\\b\\d{3}\\b"}, Direction::Forward).serialize();
  // Words give the alignment the loader demands. The division loses nothing because the serialized
  // length is a multiple of 4.
  std::vector<std::uint32_t> aligned(bytes.size() / 4);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  const auto loaded = detail::deserialize_dense(reinterpret_cast<const std::byte*>(aligned.data()), bytes.size());
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  ASSERT_TRUE(detail::dense_tables_hold(*loaded));
  // The damages below write to the row and match entry of state 1 and point the dead state at it,
  // so there must be states beyond state 0.
  ASSERT_GT(loaded->state_count, 2u);
  // Transitions and starts hold a state's row offset, its index times the stride, with tag bits.
  // trans[stride] is therefore the first transition of state 1, adding 1 to it lands inside a row,
  // and state_count * stride is the first offset past the last row. Flipping the match tag makes
  // the transition disagree with the state it leads to.
  const TableDamage damages[] = {
      {"a transition off a row start", [](T& t) { t.trans[t.bytes.stride] += 1; }},
      {"a transition past the last state", [](T& t) { t.trans[t.bytes.stride] = t.state_count * t.bytes.stride; }},
      {"a transition tagged as another state", [](T& t) { t.trans[t.bytes.stride] ^= T::kTagMatch; }},
      {"the dead state leads somewhere", [](T& t) { t.trans[0] = t.tagged(1); }},
      {"the dead state matches", [](T& t) { t.match_pattern[0] = 0; }},
      {"a match of no pattern", [](T& t) { t.match_pattern[1] = t.pattern_count; }},
      {"a start past the last state", [](T& t) { t.starts[0] = t.state_count * t.bytes.stride; }},
      {"a row missing", [](T& t) { t.trans.resize(t.trans.size() - t.bytes.stride); }},
  };
  for (const TableDamage& damage : damages) {
    // A fresh copy for each damage, so that a failed check is due to that damage alone.
    T t = *loaded;
    damage.apply(t);
    EXPECT_FALSE(detail::dense_tables_hold(t)) << damage.name;
  }
}

// Rows are stored in 2 bytes per transition up to 65,536 states and padded
// to 4 bytes; the padding must be zero.
TEST(DenseDfa, NarrowRowsAreZeroPadded) {
  for (std::string_view p : {"a", "ab", "abc", "[a-c]x", "(?m)^a$", "a|bc"}) {
    std::string bytes = build({p}, Direction::Forward).serialize();
    const std::size_t states = static_cast<unsigned char>(bytes[20]);
    // A row has one column more than there are byte classes.
    const std::size_t columns = static_cast<unsigned char>(bytes[24]) + 1;
    // An even number of 2-byte transitions fills whole words and leaves no padding; the last byte
    // would then belong to a transition. An odd number such as 5 states by 5 columns takes 50
    // bytes and is padded to 52.
    if (states * columns % 2 == 0) continue;
    bytes[bytes.size() - 1] = 1;
    auto r = load(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "dense DFA padding is not zero");
    return;
  }
  // Reached when no sample had padding, so the test cannot pass without having checked anything.
  FAIL() << "no DFA with padding among the samples";
}

// Beyond 65,536 states transitions take 4 bytes; both forms round-trip.
TEST(DenseDfa, WideRowsRoundTrip) {
  Options o;
  o.dense_size_limit = 8 << 20;
  o.determinize_size_limit = 64 << 20;
  // To tell whether an a stands 15 bytes back, the DFA has to remember which of the last 15 bytes
  // were a, which alone makes 2^15 = 32,768 combinations. The assertion below makes sure that the
  // whole DFA passes 65,536 states, or the wide form would go untested. Both limits are raised to
  // make room for it.
  const std::vector<std::string_view> pats = {"(?-u)[ab]*a[ab]{14}"};
  const DenseDfa fwd = build(pats, Direction::Forward, o);
  ASSERT_GT(fwd.state_count(), 65536u);
  const std::string bytes = fwd.serialize();
  auto back = load(bytes);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(back->serialize(), bytes);
  auto re = Regex::from_dense(std::move(*back), build(pats, Direction::Reverse, o));
  ASSERT_TRUE(re);
  // The a at offset 4 is the last one with 14 bytes after it, offsets 5 to 18, so the match ends
  // at 19. The two closing a's have too few bytes behind them to extend it.
  const std::string text = "bbbbab" + std::string(14, 'b') + "aa";
  EXPECT_EQ(show(re->find_all(Input(text))), "0:0-19 ");
  EXPECT_EQ(re->search(Input(text, 1)), (Match{0, 1, 19}));
}

TEST(DenseDfa, PairsAreCheckedForDirectionAndPatternCount) {
  auto f = [](std::vector<std::string_view> p) { return build(p, Direction::Forward); };
  auto r = [](std::vector<std::string_view> p) { return build(p, Direction::Reverse); };
  // Both directions are wrong here and the message names the first DFA, so the first is checked
  // before the second.
  auto swapped = Regex::from_dense(r({"a"}), f({"a"}));
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().kind, ErrorKind::InvalidDfa);
  EXPECT_EQ(swapped.error().to_string(), "dense DFA pair: the first DFA is not a forward DFA");
  auto two_forward = Regex::from_dense(f({"a"}), f({"a"}));
  ASSERT_FALSE(two_forward);
  EXPECT_EQ(two_forward.error().to_string(), "dense DFA pair: the second DFA is not a reverse DFA");
  auto counts = Regex::from_dense(f({"a", "b"}), r({"a"}));
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error().to_string(), "dense DFA pair: the two DFAs have different pattern counts");
}

TEST(DenseDfa, SizeLimitsFailTheBuildCleanly) {
  const std::vector<std::string_view> big = {"\\w{2}"};
  Options o;
  o.dense_size_limit = 64 * 1024;
  auto r = DenseDfa::build(std::span<const std::string_view>(big), Direction::Forward, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::DfaSizeLimit);
  EXPECT_EQ(r.error().to_string(), "dense DFA exceeds size limit of 65536 bytes");

  // Fresh options, so that the memory used while determinizing is the limit that fails here and
  // not the size of the result.
  Options d;
  d.determinize_size_limit = 16 * 1024;
  auto r2 = DenseDfa::build(std::span<const std::string_view>(big), Direction::Forward, d);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().kind, ErrorKind::DfaSizeLimit);
  EXPECT_EQ(r2.error().to_string(), "dense DFA determinization exceeds size limit of 16384 bytes");

  // The limit is the serialized size: a DFA of exactly the limit is built.
  const std::vector<std::string_view> small = {"\\d{3}-\\d{4}"};
  const DenseDfa fits = build(small, Direction::Forward);
  Options exact;
  exact.dense_size_limit = fits.byte_size();
  EXPECT_TRUE(DenseDfa::build(std::span<const std::string_view>(small), Direction::Forward, exact));
  exact.dense_size_limit = fits.byte_size() - 1;
  auto over = DenseDfa::build(std::span<const std::string_view>(small), Direction::Forward, exact);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, ErrorKind::DfaSizeLimit);
}

TEST(DenseDfa, ParseErrorsNameThePattern) {
  const std::vector<std::string_view> pats = {"a", "(b"};
  auto r = DenseDfa::build(std::span<const std::string_view>(pats), Direction::Forward);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Syntax);
  // Patterns count from 0: index 1 is "(b", whose group is never closed.
  EXPECT_EQ(r.error().pattern, 1u);
  EXPECT_TRUE(r.error().in_set);
}

struct SearchCase {
  std::vector<std::string_view> patterns;
  std::string_view text;
  const char* expected;
};

class DenseSearch : public ::testing::TestWithParam<SearchCase> {};

// find_all over the restored pair gives the listed matches, and the same as
// the compiled regex.
TEST_P(DenseSearch, FindsWhatTheCompiledRegexFinds) {
  const SearchCase& c = GetParam();
  Regex dense = dense_regex(c.patterns);
  auto compiled = Regex::compile_many(std::span<const std::string_view>(c.patterns));
  ASSERT_TRUE(compiled);
  // Both engines are held to the written result and not just to each other, so a mistake they
  // share still fails.
  EXPECT_EQ(show(dense.find_all(Input(c.text))), c.expected);
  EXPECT_EQ(show(compiled->find_all(Input(c.text))), c.expected);
}

// Offsets are in bytes, so é counts for two. In the case-folding row ß does not match SS, because
// folding pairs single characters: STRASSE is passed over and STRAßE is found at 8-15. In the last
// row the fraction needs a digit after its dot, so "3." gives just 10-11.
INSTANTIATE_TEST_SUITE_P(
    Table, DenseSearch,
    ::testing::Values(
        SearchCase{{"a*"}, "baaa", "0:0-0 0:1-4 "},                          // empty match after a match is skipped
        SearchCase{{""}, "\xC3\xA9x", "0:0-0 0:2-2 0:3-3 "},                 // never inside a character
        SearchCase{{"ab", "a"}, "xab a", "0:1-3 1:4-5 "},                     // pattern order decides
        SearchCase{{"a", "ab"}, "ab", "0:0-1 "},
        SearchCase{{"b", "ab"}, "ab", "1:0-2 "},                              // leftmost start wins
        SearchCase{{"^a", "a$"}, "aa", "0:0-1 1:1-2 "},
        SearchCase{{"\\Aa|a\\z"}, "aaa", "0:0-1 0:2-3 "},
        SearchCase{{"(?m)^\\w+$"}, "ab\ncd\n", "0:0-2 0:3-5 "},
        SearchCase{{"\\bcat\\b"}, "cat catalog bobcat cat", "0:0-3 0:19-22 "},
        SearchCase{{"\\Bcat"}, "cat bobcat", "0:7-10 "},
        SearchCase{{"\\b\\w+\\b"}, "h\xC3\xA9llo w\xC3\xB6rld", "0:0-6 0:7-13 "},  // Unicode word characters
        SearchCase{{"(?-u:\\b)x"}, "\xC3\xA9x x", "0:2-3 0:4-5 "},           // ASCII boundary: é is no word byte
        SearchCase{{"\\bx"}, "\xC3\xA9x x", "0:4-5 "},                       // Unicode boundary: é is a word char
        SearchCase{{"[0-9]+", "[a-z]+"}, "ab12cd", "1:0-2 0:2-4 1:4-6 "},
        SearchCase{{"x+?"}, "xxx", "0:0-1 0:1-2 0:2-3 "},
        SearchCase{{"(?i)stra\xC3\x9F" "e"}, "STRASSE STRA\xC3\x9F" "E", "0:8-15 "},
        SearchCase{{"\\d+(?:\\.\\d+)?"}, "v1.25 and 3.", "0:1-5 0:10-11 "}));

TEST(DenseDfa, SearchesSeeTheContextAroundTheirBounds) {
  Regex re = dense_regex({"\\bab\\b", "^x"});
  // From an offset the text before is look-behind context.
  EXPECT_FALSE(re.search(Input("cab", 1)).has_value());
  // The ^ stands for the start of the text, not of the search, so x at offset 1 does not match
  // although the search begins there.
  EXPECT_FALSE(re.search(Input("zx", 1)).has_value());
  // The text after the end is look-ahead context.
  EXPECT_FALSE(re.search(Input("abc", 0, 2)).has_value());
  // Same window as the search before it, but the byte after the end is now a space, which makes
  // offset 2 a word boundary.
  EXPECT_EQ(re.search(Input("ab c", 0, 2)), (Match{0, 0, 2}));
  // An anchored search must match at its start. Offset 1 is the space, so the ab at offset 2 does
  // not count until the search starts there.
  EXPECT_EQ(re.search(Input("x ab", 1, 4, Anchored::Yes)), std::nullopt);
  EXPECT_EQ(re.search(Input("x ab", 2, 4, Anchored::Yes)), (Match{0, 2, 4}));
  EXPECT_TRUE(re.is_match(Input("zz ab")));
  EXPECT_FALSE(re.is_match(Input("zzab")));
}

// Invalid UTF-8 and searches from inside characters: the dense pair decides
// word boundaries, anchors and empty matches as the lazy DFA does.
TEST(DenseDfa, InvalidTextAndOddOffsetsAgreeWithLazyDfa) {
  const std::vector<std::vector<std::string_view>> sets = {
      {"\\b\\w+\\b"}, {"\\B.", "\\b"}, {"(?m)^\\S*$", "\\d+\\b"}, {"(?-u:\\b)a", "a\\B"}, {""}, {"\\b[^a]{2}"}};
  // Besides plain ASCII these are the bytes of a two-byte and a three-byte character, a lone
  // continuation byte and 0xFF, which never occurs in UTF-8. Drawn at random they form whole, cut
  // and stray sequences.
  const char kBytes[] = {'a', ' ', '1', '\n', '\xC3', '\xA9', '\x80', '\xE4', '\xB8', '\xAD', '\xFF'};
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of a generator modulo a power of two repeat after short periods, so the high
    // ones are used.
    return static_cast<std::size_t>(seed >> 33);
  };
  for (const auto& pats : sets) {
    Regex dense = dense_regex(pats);
    auto lazy = Regex::compile_many(std::span<const std::string_view>(pats));
    ASSERT_TRUE(lazy);
    for (int round = 0; round < 300; ++round) {
      std::string text;
      for (std::size_t n = next() % 10; n > 0; --n) text.push_back(kBytes[next() % sizeof(kBytes)]);
      ASSERT_EQ(show(dense.find_all(Input(text))), show(lazy->find_all(Input(text)))) << pats[0] << " [" << text << "]";
      for (std::size_t s = 0; s <= text.size(); ++s) {
        ASSERT_EQ(dense.search(Input(text, s)), lazy->search(Input(text, s))) << pats[0] << " [" << text << "] " << s;
        const Input anchored(text, s, text.size(), Anchored::Yes);
        ASSERT_EQ(dense.search(anchored), lazy->search(anchored)) << pats[0] << " [" << text << "] " << s;
        // Here s is the end: the search stops at s, possibly inside a character, while the bytes
        // after it remain as look-ahead context.
        ASSERT_EQ(dense.search(Input(text, 0, s)), lazy->search(Input(text, 0, s))) << pats[0] << " [" << text << "] " << s;
      }
    }
  }
}

TEST(DenseDfa, AnchoredPatternNeedsPatternStarts) {
  const std::vector<std::string_view> pats = {"a", "ab"};
  Input in("ab", 0, 2, Anchored::Pattern);
  in.pattern = 1;
  // Without pattern starts, asking for one pattern is not an error but gives no match, even though
  // "ab" does match here.
  EXPECT_EQ(dense_regex(pats).search(in), std::nullopt);
  Options o;
  o.dense_pattern_starts = true;
  Regex with = dense_regex(pats, o);
  // Unrestricted, "a" would win by pattern order; starting from the states of pattern 1 alone
  // gives "ab" its own match.
  EXPECT_EQ(with.search(in), (Match{1, 0, 2}));
  // One past the last pattern: an index out of range finds nothing.
  in.pattern = 2;
  EXPECT_EQ(with.search(in), std::nullopt);
}

TEST(DenseDfa, DenseRegexHasGroupZeroOnly) {
  Regex re = dense_regex({"(a)(b)?", "c"});
  EXPECT_EQ(re.pattern_count(), 2u);
  // The pattern has two groups of its own, but a DFA records none of them, so just the whole match
  // remains.
  EXPECT_EQ(re.group_count(0), 1u);
  auto caps = re.captures(Input("xab"));
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->pattern, 0u);
  ASSERT_EQ(caps->groups.size(), 1u);
  EXPECT_EQ(caps->groups[0], (Span{1, 3}));
  EXPECT_EQ(re.group_names(1).size(), 1u);
  EXPECT_EQ(re.group_count(2), 0u);
  EXPECT_GT(re.program_size(), 0u);
}

TEST(DenseDfa, EmptyPatternListMatchesNothing) {
  // No patterns differs from one empty pattern: {""} matches at each character boundary, this
  // nowhere, not even in an empty text.
  Regex re = dense_regex({});
  EXPECT_EQ(re.pattern_count(), 0u);
  EXPECT_TRUE(re.find_all(Input("abc")).empty());
  EXPECT_FALSE(re.is_match(Input("")));
}

TEST(DenseDfa, ManyThreadsSearchOneRegexWithoutCaches) {
  const Regex re = dense_regex({"[A-Z][a-z]+", "\\d{2,}", "\\b[a-z]+@[a-z]+\\b"});
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Anna 42 x@y \xC3\xA9t\xC3\xA9 Bob 7 ";
  // Computed on this thread before the others start, so each of them compares with a result that
  // was reached without concurrency.
  const std::string expected = show(re.find_all(Input(text)));
  std::vector<std::thread> threads;
  // Each thread writes its own element, which is free of races for int. A vector of bool would
  // pack neighbouring flags into shared words, and the writes would collide.
  std::vector<int> ok(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      int good = 0;
      for (int k = 0; k < 20; ++k) good += show(re.find_all(Input(text))) == expected;
      ok[t] = good;
    });
  // Joining comes before reading ok: it makes the threads' writes visible here, and a std::thread
  // destroyed while joinable would end the program.
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_EQ(v, 20);
}

}  // namespace
}  // namespace vk::regex
