// The streaming searches (find_whole_words, literal_find) against their slow
// twin: fold the whole text with its full offset map, collect every
// overlapping match, map, filter and select afterwards.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/literal.hpp>
#include <vk/unicode.hpp>

#include "../src/fold_stream.hpp"
#include "../src/word_scan.hpp"

namespace vk::search {
namespace {

LiteralMatcher make(std::vector<std::string> patterns, bool normalize, bool whole_word, bool unicode) {
  auto m = build_literal_matcher(std::move(patterns), normalize, whole_word, unicode);
  EXPECT_TRUE(m.has_value());
  return std::move(*m);
}

// Every overlapping match mapped back to `text`, whole-word filtered when the
// matcher asks, in the automaton's order.
std::vector<LiteralMatch> reference_overlapping(const LiteralMatcher& m, std::string_view text) {
  FoldedText folded;
  std::string_view searched = text;
  if (m.normalize()) {
    folded = fold_case_with_map(text);
    searched = folded.text;
  }
  const auto all = find_overlapping(m, searched);
  EXPECT_TRUE(all.has_value());
  std::vector<LiteralMatch> kept;
  for (const LiteralMatch& x : *all) {
    const LiteralMatch mapped{folded.map_offset(x.start), folded.map_offset(x.end), x.value};
    if (!m.whole_word() || is_whole_word_match(text, mapped.start, mapped.end, m.ascii_word_chars()))
      kept.push_back(mapped);
  }
  return kept;
}

PackedSearchResult pack(const std::vector<LiteralMatch>& matches) {
  PackedSearchResult r;
  for (const LiteralMatch& x : matches) {
    r.push_back(x.value);
    r.push_back(static_cast<std::uint32_t>(x.start));
    r.push_back(static_cast<std::uint32_t>(x.end));
  }
  return r;
}

// Each search alone, and reading a fold of the text shared with others.
void expect_same_as_reference(const LiteralMatcher& m, std::string_view text) {
  const std::vector<LiteralMatch> all = reference_overlapping(m, text);
  const TextFold fold(text);
  for (const TextFold* shared : {static_cast<const TextFold*>(nullptr), &fold}) {
    SCOPED_TRACE(shared ? "shared fold" : "own fold");
    EXPECT_EQ(*literal_find(m, text, shared), pack(all));
    if (m.whole_word()) {
      EXPECT_EQ(*find_whole_words(m, text, shared), select_whole_word_matches(all));
    }
    EXPECT_EQ(*literal_is_match(m, text, shared), !all.empty());
  }
}

// The patterns followed by 600 keys that occur in none of the texts here
// (q and j begin each, and no text holds either): the whole-word search of
// the patterns alone, an automaton of a few states, walks every byte
// through its table by byte; with the fillers, one too large for that
// table walks the trie from the word starts. Both must give the same
// matches.
std::vector<std::string> with_fillers(std::vector<std::string> patterns) {
  for (int i = 0; i < 600; ++i) {
    std::string filler = "qj" + std::to_string(i / 256);
    for (int k = i; filler.size() < 7; k /= 4) filler += "vwxz"[k % 4];
    patterns.push_back(filler);
  }
  return patterns;
}

// expect_same_as_reference over the matcher of the patterns, and over the
// one of the patterns with fillers when it searches whole words.
void expect_both_walks_as_reference(const std::vector<std::string>& patterns, std::string_view text, bool normalize,
                                    bool whole_word, bool unicode) {
  expect_same_as_reference(make(patterns, normalize, whole_word, unicode), text);
  if (!whole_word) return;
  SCOPED_TRACE("with fillers");
  const LiteralMatcher padded = make(with_fillers(patterns), normalize, whole_word, unicode);
  ASSERT_NE(padded.main_automaton()->dense_row_width(), 256u);
  expect_same_as_reference(padded, text);
}

// ---------------------------------------------------------------- edge cases

struct WholeWordCase {
  const char* name;
  std::vector<std::string> patterns;
  std::string text;
  bool unicode;
  std::vector<LiteralMatch> expected;  // find_whole_words
};

class WholeWordStream : public ::testing::TestWithParam<WholeWordCase> {};

TEST_P(WholeWordStream, SelectsAsTheSlowTwin) {
  const WholeWordCase& c = GetParam();
  // The keys alone (an automaton of a few states, whose whole-word search
  // walks every byte through its table unless many keys end at one byte), and the keys followed by many that
  // never occur in the texts (one whose search walks the trie from the word
  // starts): the same matches.
  const std::vector<std::string> padded = with_fillers(c.patterns);
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "large automaton" : "small automaton");
    const LiteralMatcher m = make(large ? padded : c.patterns, true, true, c.unicode);
    if (const LiteralAutomaton* a = *m.overlap_automaton(); a != nullptr) EXPECT_EQ(a->dense_row_width() == 256, !large);
    EXPECT_EQ(*find_whole_words(m, c.text), c.expected);
    expect_same_as_reference(m, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeWordStream,
    ::testing::Values(
        WholeWordCase{"match_at_text_end", {"york"}, "in York", true, {{3, 7, 0}}},
        WholeWordCase{"whole_text", {"york"}, "YORK", true, {{0, 4, 0}}},
        // 'york' inside 'new york' starts inside the kept longer match.
        WholeWordCase{"longer_phrase_wins", {"york", "new york"}, "New York.", true, {{0, 8, 1}}},
        // The phrase fails the test ('newyork' after it), so the inner word counts.
        WholeWordCase{"whole_word_rule_decides", {"new york", "york"}, "new yorkish york", true, {{12, 16, 1}}},
        // A later-ending match that starts earlier arrives after the shorter one.
        WholeWordCase{"late_longer_match", {"b c", "a b c d"}, "a b c d", true, {{0, 7, 1}}},
        WholeWordCase{"equal_spans_lowest_value", {"ab", "AB"}, "ab", true, {{0, 2, 0}}},
        // The dotted capital I shrinks by a byte: offsets map back onto the input.
        WholeWordCase{"shrinking_fold", {"istanbul", "kent"}, "İstanbul \u212Aent", true, {{0, 9, 0}, {10, 16, 1}}},
        // Ⱥ grows by a byte while ſ shrinks by one.
        WholeWordCase{"growing_fold", {"ⱥ", "sⱥ"}, "ſȺ ſ Ⱥ", true, {{0, 4, 1}, {8, 10, 0}}},
        WholeWordCase{"cjk_needs_no_boundary", {"東京"}, "ab東京cd", true, {{2, 8, 0}}},
        // Folding changes the first byte of the word (U+0400 to U+0450, U+AB70 to U+13A0).
        WholeWordCase{"folding_changes_first_byte", {"ѐлка", "ꭰx"}, "カ〝Ѐлка ꭰX", true, {{6, 14, 0}, {15, 19, 1}}},
        WholeWordCase{"ascii_underscore_joins", {"cat"}, "cat_1 cat", false, {{6, 9, 0}}},
        // Capitals that fold to letters of the same length: a shared fold
        // holds them as patches over the lowered text.
        WholeWordCase{"folds_patched_over_the_lowered_text", {"éric", "ölund"}, "Éric ÖLUND éric", true,
                      {{0, 5, 0}, {6, 12, 1}, {13, 18, 0}}},
        // A letter of two bytes joins the word under the Unicode rule and
        // is no word byte under the ASCII rule.
        WholeWordCase{"unicode_letters_join_the_word", {"anna"}, "éanna annaé Anna. ñanna", true, {{14, 18, 0}}},
        WholeWordCase{"ascii_rule_stops_at_non_ascii_letters", {"anna"}, "éanna annaé Anna. ñanna", false,
                      {{2, 6, 0}, {7, 11, 0}, {14, 18, 0}, {22, 26, 0}}},
        // Keys nested in one another end together at every byte of a run of
        // their letter: the walk from word starts takes them.
        WholeWordCase{"nested_keys_of_one_letter", {"a", "aa", "aaa", "aaaa"}, "aaa aaaaa a.aa Aaaa", true,
                      {{0, 3, 2}, {10, 11, 0}, {12, 14, 1}, {15, 19, 3}}},
        WholeWordCase{"empty_pattern_never_matches", {"", "a"}, "a", true, {{0, 1, 1}}},
        WholeWordCase{"no_patterns", {}, "anything", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- random texts

// Characters chosen so that folding shrinks (İ, K), grows (Ⱥ), keeps the
// length (é, Σ) or leaves the text alone, with word and non-word characters.
const std::vector<std::string> kPieces = {"a", "b", "A", "B", " ", ".", "_", "1", "é", "É", "İ", "i",
                                          "\u212A", "k", "Ⱥ", "ⱥ", "ſ", "s", "東", "Σ", "σ", "ab", "ba"};

std::string random_string(std::mt19937& rng, std::size_t pieces, bool ill_formed) {
  std::string s;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (ill_formed && rng() % 17 == 0)
      s.push_back(static_cast<char>(0x80 + rng() % 0x80));  // a stray byte of 0x80 and above
    else
      s += kPieces[rng() % kPieces.size()];
  }
  return s;
}

TEST(StreamingSearch, AgreesWithTheSlowTwinOnRandomTexts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    const bool ill_formed = round % 4 == 3;
    std::vector<std::string> patterns;
    const std::size_t count = 1 + rng() % 12;
    for (std::size_t i = 0; i < count; ++i) patterns.push_back(random_string(rng, 1 + rng() % 4, ill_formed));
    const std::string text = random_string(rng, rng() % 120, ill_formed);
    for (const bool normalize : {true, false})
      for (const bool whole_word : {true, false})
        for (const bool unicode : {true, false}) {
          SCOPED_TRACE(::testing::Message() << "round " << round << " normalize " << normalize << " whole_word "
                                            << whole_word << " unicode " << unicode);
          expect_both_walks_as_reference(patterns, text, normalize, whole_word, unicode);
        }
  }
}

// Texts longer than one folding piece, so that matches and the offset map
// cross piece boundaries.
TEST(StreamingSearch, AgreesWithTheSlowTwinAcrossFoldingPieces) {
  std::mt19937 rng(11);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> patterns;
    for (int i = 0; i < 40; ++i) patterns.push_back(random_string(rng, 1 + rng() % 5, false));
    const std::string text = random_string(rng, 150000, round == 2);
    for (const bool unicode : {true, false}) expect_both_walks_as_reference(patterns, text, true, true, unicode);
  }
}

// A key that starts before the end of one folding piece and ends after it,
// at every offset around the cut, with a folding that shrinks before it.
TEST(StreamingSearch, KeysAcrossAPieceBoundary) {
  const LiteralMatcher m = make({"İx abc", "abc", "c d"}, true, true, true);
  for (std::size_t k = detail::kFoldPieceBytes - 8; k < detail::kFoldPieceBytes + 4; ++k) {
    for (const std::string& head : {std::string("İX "), std::string()}) {
      std::string text(k - head.size(), ' ');
      text += head + "ABC d";
      SCOPED_TRACE(::testing::Message() << "key at " << k << " head " << head.size());
      const auto found = *find_whole_words(m, text);
      ASSERT_FALSE(found.empty());
      EXPECT_EQ(found.back().end, text.size() - 2);
      expect_same_as_reference(m, text);
    }
  }
}

// The match test of a folding matcher folds the text piece by piece: a key
// cut by a piece boundary is found, at every offset around the cut, with a
// folding that shrinks before it or none, by a small automaton (with a
// dense table) and by a large one (without); a text without the key has no
// match.
TEST(StreamingSearch, IsMatchAcrossAPieceBoundary) {
  std::vector<std::string> many = {"abc"};
  for (int i = 0; i < 300; ++i) many.push_back("q" + std::to_string(i * 7919) + "z");
  for (const auto& patterns : {std::vector<std::string>{"abc"}, many}) {
    const LiteralMatcher m = make(patterns, true, false, true);
    for (std::size_t k = detail::kFoldPieceBytes - 4; k < detail::kFoldPieceBytes + 2; ++k) {
      for (const std::string& head : {std::string("İ"), std::string()}) {
        std::string text = head + std::string(k - head.size(), ' ') + "ABC";
        SCOPED_TRACE(::testing::Message() << "key at " << k << " head " << head.size() << " keys " << patterns.size());
        EXPECT_EQ(literal_is_match(m, text), true);
        EXPECT_TRUE(m.main_automaton()->is_match(fold_case(text)));
        text.back() = 'X';
        EXPECT_EQ(literal_is_match(m, text), false);
      }
    }
  }
}

// Words of lengths around the eight-byte steps of the word hash and the
// 64-byte blocks of the scan, placed so that they start, end and cross
// block edges: letters of one, two, three and four bytes (a CJK one among
// them), separators of both kinds, keys that run over several words or
// start with a separator, and now and then a stray byte of 0x80 and above
// or a character whose folding changes the text's byte length.
TEST(StreamingSearch, AgreesWithTheSlowTwinAroundBlockEdges) {
  // Five ASCII letters first; "_" and CJK are word characters of one rule only.
  // Ѐ and ꭰ fold to characters with another first byte.
  const std::vector<std::string> letters = {"a", "B", "c", "D", "7", "é", "Ж", "σ", "Σ", "𝐀", "ǅ", "Ѐ", "ꭰ"};
  const std::vector<std::string> rare_letters = {"_", "東"};
  const std::vector<std::string> separators = {" ", ", ", ".", "\n", "\u00A0", "\u2014", "\u3001", "-"};
  const std::vector<std::size_t> lengths = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 70, 130};
  std::mt19937 rng(25);
  bool ascii_letters = false;
  const auto word = [&](std::size_t letters_wanted) {
    std::string w;
    for (std::size_t k = 0; k < letters_wanted; ++k)
      w += rng() % 40 == 0 ? rare_letters[rng() % rare_letters.size()]
                           : letters[rng() % (k == 0 || ascii_letters ? 5 : letters.size())];
    return w;
  };
  for (int round = 0; round < 120; ++round) {
    ascii_letters = round % 2 == 0;
    const bool ill_formed = round % 5 == 4, mapped = round % 7 == 6;
    std::vector<std::string> words;
    for (int k = 0; k < 12; ++k) words.push_back(word(lengths[rng() % lengths.size()]));
    std::vector<std::string> patterns = words;
    patterns.push_back(words[0] + " " + words[1]);           // a key over two words
    patterns.push_back(", " + words[2]);                      // a key that starts with a separator
    patterns.push_back(words[5] + separators[rng() % separators.size()] + words[6]);  // ... of any kind
    if (ill_formed) {
      patterns.push_back(words[3].substr(0, words[3].size() / 2));  // maybe inside a character
      patterns.push_back(words[4] + "\xC3");
    }
    std::string text;
    while (text.size() < 700) {
      const std::size_t r = rng() % 10;
      if (r < 5)
        text += words[rng() % words.size()];
      else if (r < 7)
        text += word(lengths[rng() % lengths.size()]);
      else if (r < 9)
        text += words[rng() % words.size()] + words[rng() % words.size()];
      else
        text += words[5];
      if (ill_formed && rng() % 9 == 0) text.push_back(static_cast<char>(0x80 + rng() % 0x80));
      if (mapped && rng() % 9 == 0) text += "\u0130";
      text += separators[rng() % separators.size()];
      // Padding moves the next word across the block edges.
      text.append(rng() % 3 == 0 ? rng() % 64 : 0, ' ');
    }
    for (const bool normalize : {true, false})
      for (const bool unicode : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "round " << round << " normalize " << normalize << " unicode " << unicode);
        expect_both_walks_as_reference(patterns, text, normalize, true, unicode);
      }
  }
}

// Ⱥ folds to three bytes: keys that end with its folded form but start at
// its second or third byte map back onto the same span of the input, and
// must keep the order of the folded run (longest first) among themselves.
TEST(StreamingSearch, MatchesInsideAGrownCharacterKeepTheFoldedOrder) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += " \u023A. a b";
  expect_both_walks_as_reference({"\xB1\xA5", "\xE2\xB1\xA5", "\xA5", "a b", "b"}, text, true, true, true);
}

// A key of 65536 bytes or more leaves the exact table of word prefixes out:
// words are then looked up in the Bloom filter and walked.
TEST(StreamingSearch, AVeryLongKeyGivesTheSameMatches) {
  const std::string long_key(70000, 'a');
  const std::string text = "cat a dog " + long_key + " new york.";
  expect_same_as_reference(make({long_key, "cat", "new york", "a"}, true, true, true), text);
  expect_same_as_reference(make({long_key, "cat", "new york", "a"}, false, true, false), text);
}

// Keys spelled along long runs of the text make the walks from every word
// start outgrow their budget; the search then runs the failure links.
TEST(StreamingSearch, LongKeysOverManyStartsGiveTheSameMatches) {
  std::string key;
  for (int i = 0; i < 60; ++i) key += "a ";
  key += "b";
  std::string text;
  for (int i = 0; i < 60000; ++i) text += "A ";
  text += "b a";
  for (const bool normalize : {true, false}) expect_both_walks_as_reference({key, "a", "a a"}, text, normalize, true, true);
}

// A matcher restored from stored automaton parts walks the trie like a
// built one when its failure links are the builder's, and runs the failure
// links otherwise (here: one link moved to the root, which the artifact
// checks accept).
TEST(StreamingSearch, RestoredMatcherGivesTheSameMatches) {
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> patterns;
    for (int i = 0; i < 8; ++i) patterns.push_back(random_string(rng, 2 + rng() % 4, false));
    const LiteralMatcher built = make(patterns, true, true, true);
    const LiteralAutomaton& a = *built.main_automaton();
    for (const bool tamper : {false, true}) {
      std::vector<AutomatonState> states(a.states().begin(), a.states().end());
      bool tampered = false;
      for (AutomatonState& st : states)
        if (tamper && !tampered && st.fail != 0) {
          st.fail = 0;
          tampered = true;
        }
      auto copy = LiteralAutomaton::from_parts(std::move(states), {a.outputs().begin(), a.outputs().end()},
                                               a.match_kind(), a.num_states());
      ASSERT_TRUE(copy.has_value());
      EXPECT_EQ(copy->spells_keys(), !tampered);
      const LiteralMatcher restored = LiteralMatcher::restore(LiteralMatchKind::Standard, true, std::move(*copy),
                                                              std::nullopt, built.pattern_count(), true, false);
      const std::string text = random_string(rng, 200, false);
      if (!tampered) EXPECT_EQ(*find_whole_words(restored, text), *find_whole_words(built, text));
      expect_same_as_reference(restored, text);
    }
  }
}

// Which bytes begin a key decides where the walks start; the matcher keeps
// those tables from its build, so a built and a restored matcher, searching
// one text after another, must start where the slow twin finds matches.
TEST(StreamingSearch, KeyFirstByteClassesGiveTheSameMatches) {
  struct Case {
    const char* name;
    std::vector<std::string> patterns;
  };
  const std::vector<Case> cases = {
      {"ascii letters", {"ab", "Bc", "abc d"}},
      {"non-word ASCII first", {"-ab", ".x", "ab"}},
      {"lead byte first", {"\xC3\xA9t\xC3\xA9", "\xC3\x89" "cole", "\xE2\x82\xACx"}},
      {"continuation byte first", {"\xA9t", "\x80", "t"}},
      {"digits and underscore", {"_a", "1b", "a_1"}},
  };
  const std::vector<std::string> texts = {
      "ab abc d Bc -ab .x x.x _a 1b a_1 a_1b",
      "\xC3\xA9t\xC3\xA9 \xC3\xA9" "cole \xC3\x89" "COLE \xE2\x82\xACx a\xC3\xA9t\xC3\xA9",
      "t \xC3\xA9t\xC3\xA9 \xC3\xA9\x80 ab",
      "",
      "-ab-ab .x.x",
  };
  for (const Case& c : cases) {
    for (const bool normalize : {false, true}) {
      for (const bool unicode : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (normalize ? " folded" : " raw") + (unicode ? " unicode" : " ascii"));
        const LiteralMatcher built = make(c.patterns, normalize, true, unicode);
        const LiteralAutomaton& a = *built.main_automaton();
        auto copy = LiteralAutomaton::from_parts({a.states().begin(), a.states().end()},
                                                 {a.outputs().begin(), a.outputs().end()}, a.match_kind(),
                                                 a.num_states());
        ASSERT_TRUE(copy.has_value());
        const LiteralMatcher restored = LiteralMatcher::restore(LiteralMatchKind::Standard, normalize,
                                                                std::move(*copy), std::nullopt,
                                                                built.pattern_count(), true, !unicode);
        for (const std::string& text : texts) {
          expect_same_as_reference(built, text);
          expect_same_as_reference(restored, text);
        }
      }
    }
  }
}

// The walk from word starts keeps or drops the ASCII letters and digits at
// word starts by the block's masks when the first-byte table answers alike
// for the whole class (every letter begins a key, or none does; the same
// for digits), and asks the table for the rest. A start kept wrongly walks
// the trie from the root one byte late where the filter cannot screen its
// word (the next block holds an ill-formed byte, or the word is longer than
// a block), and reports a key that starts a byte later under the start of
// the word; one dropped wrongly loses a match. Each class is covered whole,
// not at all, but for one byte, or by one byte at either end of its range,
// in a matcher that folds and in one that does not (which must cover both
// cases of a letter); the texts hold the keys with their first byte in
// every class, whole and shifted by one byte, next to ill-formed bytes, in
// words longer than a block, and behind characters that fold to ASCII
// letters in another byte length.
TEST(StreamingSearch, LetterAndDigitStartsDecidedByClassGiveTheSameMatches) {
  const std::string lower = "abcdefghijklmnopqrstuvwxyz", upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", digits = "0123456789";
  // OnlyFirst and OnlyLast leave one byte of the class, at either end of
  // its range, so that a count of the class that misses an end of the range
  // takes the class as decided when it is not.
  enum class Cover { All, None, AllButOne, OnlyFirst, OnlyLast };
  const auto firsts = [](const std::string& bytes, Cover cover) {
    switch (cover) {
      case Cover::All: return bytes;
      case Cover::None: return std::string();
      case Cover::AllButOne: return bytes.substr(0, 7) + bytes.substr(8);
      case Cover::OnlyFirst: return bytes.substr(0, 1);
      case Cover::OnlyLast: return bytes.substr(bytes.size() - 1);
    }
    return std::string();
  };
  // Keys of one word and of two (each first byte, then "y" and the byte
  // again), one longer than a block, and fillers that begin with a lead byte, so that no ASCII byte
  // begins a filler and the automaton is too large for the byte table.
  const auto keys_of = [](const std::string& first_bytes) {
    std::vector<std::string> keys;
    for (const char c : first_bytes) {
      keys.push_back(std::string{c, 'y', c});
      keys.push_back(std::string{c} + "yy " + c + "y");
      keys.push_back(std::string(70, c));
    }
    for (int i = 0; i < 600; ++i) {
      std::string filler = "\xC3\xBE" + std::to_string(i);
      for (int k = i; filler.size() < 9; k /= 4) filler += "vwxz"[k % 4];
      keys.push_back(filler);
    }
    return keys;
  };
  // Words of the text: every candidate key, the same shifted one byte to
  // the right behind another first byte, long runs of one byte, and
  // ill-formed bytes and multibyte letters next to them.
  std::vector<std::string> units;
  for (const std::string* set : {&lower, &upper, &digits}) {
    for (const char c : *set) {
      units.push_back(std::string{c, 'y', c});
      units.push_back(std::string{c} + "yy " + c + "y");
      // Behind the byte each class leaves out ("h", "H", "7"), and others.
      for (const char d : {'h', 'H', '7', 'K', '5', '_'}) {
        units.push_back(std::string{d, c, 'y', c});
        units.push_back(d + std::string(70, c));
      }
      units.push_back(std::string(70, c));
    }
  }
  for (const char* extra : {" ", " ", " ", ". ", "\xFF", "\xC3\xA9", "\xC3\x89y\xC3\x89", "-", "\n"})
    units.emplace_back(extra);
  std::mt19937 rng(4801);
  std::vector<std::string> texts;
  for (int t = 0; t < 4; ++t) {
    std::string text;
    while (text.size() < 6000) {
      text += units[rng() % units.size()];
      if (rng() % 3 != 0) text += ' ';
    }
    texts.push_back(std::move(text));
  }
  // Characters that fold to ASCII letters in another byte length (the
  // Kelvin sign to "k", the long s to "s", the dotted capital I to "i" and a
  // dot): a folded text that holds them maps its offsets, and the start of a
  // key at such a letter is in no mask of the input's ASCII letters.
  for (int t = 0; t < 2; ++t) {
    std::string text;
    while (text.size() < 6000) {
      const std::size_t u = rng() % (units.size() + 3);
      if (u < units.size()) {
        text += units[u];
      } else {
        const char* folds_to_ascii[] = {"\xE2\x84\xAAyk", "\xC5\xBFys", "\xC4\xB0yi"};
        text += folds_to_ascii[u - units.size()];
      }
      if (rng() % 3 != 0) text += ' ';
    }
    texts.push_back(std::move(text));
  }
  const std::initializer_list<Cover> covers = {Cover::All, Cover::None, Cover::AllButOne, Cover::OnlyFirst,
                                               Cover::OnlyLast};
  const auto one_byte = [](Cover c) { return c == Cover::OnlyFirst || c == Cover::OnlyLast; };
  for (const Cover letters : covers) {
    for (const Cover capitals : covers) {
      for (const Cover numerals : covers) {
        // One class left with a single byte at a time is enough.
        if (one_byte(letters) + one_byte(capitals) + one_byte(numerals) > 1) continue;
        const std::vector<std::string> keys =
            keys_of(firsts(lower, letters) + firsts(upper, capitals) + firsts(digits, numerals));
        for (const bool normalize : {false, true}) {
          // Folding makes the capitals' keys those of the small letters.
          if (normalize && capitals != Cover::None) continue;
          for (const bool unicode : {false, true}) {
            const LiteralMatcher m = make(keys, normalize, true, unicode);
            ASSERT_NE(m.main_automaton()->dense_row_width(), 256u);
            for (std::size_t t = 0; t < texts.size(); ++t) {
              SCOPED_TRACE(::testing::Message()
                           << "letters " << static_cast<int>(letters) << " capitals " << static_cast<int>(capitals)
                           << " digits " << static_cast<int>(numerals) << " folded " << normalize << " unicode "
                           << unicode << " text " << t);
              expect_same_as_reference(m, texts[t]);
            }
          }
        }
      }
    }
  }
}

// The block's masks of ASCII letters and digits are those of the byte
// tests, for every byte value at every place of a block.
TEST(WordBlock, LetterAndDigitMasksAreTheByteTests) {
  std::mt19937 rng(77);
  for (int round = 0; round < 600; ++round) {
    unsigned char block[64];
    for (unsigned char& b : block) b = static_cast<unsigned char>(rng());
    // Every byte value once, at a place that moves with the round.
    block[round % 64] = static_cast<unsigned char>(round % 256);
    block[(round * 7 + 3) % 64] = static_cast<unsigned char>(255 - round % 256);
    for (const bool underscore : {false, true}) {
      const detail::ByteClasses c = detail::classify_block(block, underscore);
      std::uint64_t letter = 0, digit = 0, word = 0;
      for (unsigned k = 0; k < 64; ++k) {
        const unsigned char b = block[k];
        const bool is_letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        const bool is_digit = b >= '0' && b <= '9';
        letter |= std::uint64_t{is_letter} << k;
        digit |= std::uint64_t{is_digit} << k;
        word |= std::uint64_t{is_letter || is_digit || (underscore && b == '_')} << k;
      }
      ASSERT_EQ(c.letter, letter) << "round " << round;
      ASSERT_EQ(c.digit, digit) << "round " << round;
      ASSERT_EQ(c.word, word) << "round " << round;
    }
  }
}

// ---------------------------------------------------------------- shared fold

// The pieces and offsets of a FoldStream, joined: what a search reads.
template <class Pieces>
std::vector<std::pair<std::size_t, std::string>> all_pieces(Pieces& pieces) {
  std::vector<std::pair<std::size_t, std::string>> out;
  while (pieces.next()) out.emplace_back(pieces.piece_offset(), std::string(pieces.piece()));
  return out;
}

std::string repeated(std::string_view unit, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += unit;
  return s;
}

// A text whose characters keep their byte length is held as patches, and
// the pieces made from them are FoldStream's, cut at the same offsets (a
// character across the piece cut included); a text where some character
// folds to another length, or where too many bytes change, is not held.
TEST(TextFold, PatchedPiecesAreTheFoldStreamsPieces) {
  const std::size_t cut = detail::kFoldPieceBytes;
  struct Case {
    const char* name;
    std::string text;
    bool held;
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"ascii", repeated("Hello World. ", 12000), true},
      {"accented capitals", repeated("Stra\xC3\x9F" "e \xC3\x89" "cole M\xC3\xBCLLER ordinary words here. ", 3000), true},
      {"greek and cyrillic", repeated("\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 and a long tail of plain words ", 2500), true},
      {"cjk", repeated("\xE6\x9D\xB1\xE4\xBA\xAC Tokyo ", 9000), true},
      {"ill-formed bytes", repeated("A\xC3 b\x80\xC3\x89 \xE2\x82 \xFF plain words go on and on ", 3000), true},
      {"capital across the cut", std::string(cut - 1, 'a') + "\xC3\x89" + "CA" + std::string(40, 'b'), true},
      {"three bytes across the cut", std::string(cut - 2, 'a') + "\xE2\x92\xB6" "x", true},  // Ⓐ
      {"four bytes across the cut", std::string(cut - 3, 'a') + "\xF0\x90\x90\x80" "x", true},  // U+10400
      {"capital sharp s", "Stra\xE1\xBA\x9E" "e", false},  // three bytes fold to two
      {"dotted capital i", "Istanbul \xC4\xB0stanbul", false},
      {"capitals throughout", repeated("\xC3\x89", 1000), false},
      {"a few capitals in a short text", "\xC3\x89T\xC3\x89", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextFold fold(c.text);
    ASSERT_EQ(fold.patches() != nullptr, c.held);
    if (!c.held) continue;
    detail::FoldStream stream(c.text);
    detail::PatchedPieces patched(c.text, *fold.patches());
    EXPECT_EQ(all_pieces(patched), all_pieces(stream));
    EXPECT_LE(fold.patches()->at.size(), std::max(c.text.size() / detail::kPatchedBytesShare, detail::kPatchedBytesAlways));
  }
}

// The patches' slow twin: each character decoded and folded alone, its
// folded bytes compared with the text's with ASCII letters lowered; nullopt
// when a character folds to another length or more bytes change than the
// patches may hold.
std::optional<detail::FoldPatches> reference_patches(std::string_view text) {
  detail::FoldPatches p;
  const std::size_t most = std::max(text.size() / detail::kPatchedBytesShare, detail::kPatchedBytesAlways);
  for (std::size_t i = 0; i < text.size();) {
    const auto d = unicode::decode_utf8(text, i);
    std::string folded;
    std::size_t len = 1;
    if (!d) {
      folded.push_back(text[i]);
    } else {
      len = d->len;
      unicode::append_utf8(folded, fold_char(d->cp));
    }
    if (folded.size() != len) return std::nullopt;
    for (std::size_t k = 0; k < len; ++k) {
      const char c = text[i + k];
      const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      if (folded[k] == lowered) continue;
      if (p.at.size() == most) return std::nullopt;
      p.at.push_back(static_cast<std::uint32_t>(i + k));
      p.bytes.push_back(folded[k]);
    }
    i += len;
  }
  return p;
}

// Random texts of capitals and small letters of one to four bytes, CJK,
// ill-formed bytes (a lead without its continuation, a stray continuation,
// a cut three-byte character, an overlong form, 0xFF), and characters that
// fold to another length, each unit landing anywhere against the 64-byte
// blocks the patches are found by; the patches are the slow twin's.
TEST(TextFold, PatchesAreTheSlowTwins) {
  const std::vector<std::string> units = {
      "a", "Z", " ", "\xC3\x89", "\xC3\xA9", "\xCE\xA3", "\xCF\x82", "\xD0\x96", "\xE6\x9D\xB1",
      "\xE2\x92\xB6",  // Ⓐ, folds to ⓐ
      "\xF0\x90\x90\x80",  // U+10400, folds to U+10428
      "\xC3", "\x80", "\xE2\x82", "\xC0\xAF", "\xFF", "\xC4\xB0",  // İ, folds to "i"
      "\xE1\xBA\x9E",  // ẞ, folds to ß
      "\xE2\x80\x94"};
  std::mt19937 rng(77);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = rng() % 300;
    // Length-changing characters in a few rounds only, so most texts hold.
    const bool any_length = round % 10 == 0;
    while (text.size() < length) {
      const std::string& u = units[rng() % units.size()];
      if (!any_length && (u == "\xC4\xB0" || u == "\xE1\xBA\x9E")) continue;
      // Capitals now and then, plain letters mostly, so the share may hold.
      text += (u.size() > 1 && rng() % 4 != 0) ? std::string("b") : u;
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << " size " << text.size());
    const auto expected = reference_patches(text);
    const auto found = detail::find_fold_patches(text);
    ASSERT_EQ(found.has_value(), expected.has_value());
    if (!found) continue;
    EXPECT_EQ(found->at, expected->at);
    EXPECT_EQ(found->bytes, expected->bytes);
  }
  // The share's limit, one patch either side of it.
  const std::size_t most = detail::kPatchedBytesAlways;
  for (const std::size_t capitals : {most - 1, most, most + 1}) {
    std::string text;
    for (std::size_t k = 0; k < capitals; ++k) text += "\xC3\x89";  // each one changed byte
    text += std::string(most * detail::kPatchedBytesShare - text.size() - 1, 'x');
    EXPECT_EQ(detail::find_fold_patches(text).has_value(), capitals <= most) << capitals;
    EXPECT_EQ(reference_patches(text).has_value(), capitals <= most) << capitals;
  }
}

// Every scalar value outside ASCII, and every two-byte start of an
// ill-formed or cut unit, alone in a text: at each place against the 64-byte
// blocks (across a block's edge included), at the text's end, and cut short
// by the text's end. A capital before it and one after it make patches of
// their own, so the patches' order is checked too.
TEST(TextFold, PatchesAreTheSlowTwinsForEveryScalarValue) {
  const auto check = [](const std::string& text) {
    const auto expected = reference_patches(text);
    const auto found = detail::find_fold_patches(text);
    if (found.has_value() != expected.has_value() ||
        (found && (found->at != expected->at || found->bytes != expected->bytes))) {
      std::string hex;
      for (const unsigned char b : text) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
      ADD_FAILURE() << "text " << hex;
      return false;
    }
    return true;
  };
  const std::string filler = "\xC3\x89xY zw";  // É, then ASCII
  std::size_t failures = 0;
  const auto test_unit = [&](const std::string& unit, std::size_t place) {
    // place: 0 to 69 bytes of filler before the unit, so the unit starts at
    // every offset of a block and crosses its end.
    std::string head;
    while (head.size() < place) head += filler[head.size() % filler.size()];
    // A cut É at the end of the head would join the unit: ASCII instead.
    if (!head.empty() && static_cast<unsigned char>(head.back()) == 0xC3) head.back() = 'Q';
    const std::string inside = head + unit + "\xC3\x89" + std::string(80, 'a');
    const std::string at_end = head + unit;
    failures += !check(inside) + !check(at_end);
    if (unit.size() > 1) failures += !check(head + unit.substr(0, unit.size() - 1));
  };
  for (char32_t c = 0x80; c <= 0x10FFFF && failures < 10; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string unit;
    unicode::append_utf8(unit, c);
    test_unit(unit, c % 70);
  }
  for (unsigned b0 = 0x80; b0 <= 0xFF && failures < 10; ++b0)
    for (unsigned b1 = 0; b1 <= 0xFF; ++b1)
      for (const unsigned b2 : {0x41u, 0x80u, 0x9Fu, 0xA0u, 0xBFu, 0xC3u}) {
        const std::string unit{static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2)};
        test_unit(unit, (b0 + b1 + b2) % 70);
      }
  EXPECT_EQ(failures, 0u);
}

// A search handed no fold of its text folds it itself: from patches it
// finds when they hold the fold, else piece by piece (a character that
// folds to another length, or too many changed bytes); the matches are the
// slow twin's in every case, with needles at the text's start and end,
// overlapping needles, and case-blind needles of İ, ß, Σ and ẞ.
TEST(TextFold, SearchesWithoutASharedFoldAgreeWithTheSlowTwin) {
  const std::vector<std::string> patterns = {"\xC3\xA9t\xC3\xA9", "t\xC3\xA9", "stra\xC3\x9F" "e", "\xCF\x83\xCE\xB1",
                                             "istanbul", "ab", "bab", "\xC3\x9F"};
  const std::string middle = " ab bab \xC3\xA9t\xC3\xA9 Stra\xC3\x9F" "e \xCF\x83\xCE\xB1 istanbul ";
  const std::string capitals = "\xC3\x89T\xC3\x89 \xCE\xA3\xCE\x91 ";
  struct Case {
    const char* name;
    std::string text;
    bool patched;
  };
  const std::vector<Case> cases = {
      {"few capitals", "ab" + capitals + repeated(middle, 40) + "bab", true},
      {"a capital that folds shorter", "\xE1\xBA\x9E" + repeated(middle, 40) + "\xC4\xB0stanbul", false},
      {"capitals throughout", repeated(capitals, 400) + "ab", false},
      {"empty", "", true},
      {"ill-formed", "\xC3" + repeated(middle + "\x80\xFF", 40) + "\xE2\x82", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(detail::find_fold_patches(c.text).has_value(), c.patched);
    for (const bool whole_word : {false, true})
      for (const bool unicode : {false, true}) {
        const LiteralMatcher m = make(patterns, true, whole_word, unicode);
        const std::vector<LiteralMatch> all = reference_overlapping(m, c.text);
        EXPECT_EQ(*literal_find(m, c.text), pack(all));
        if (!c.text.empty()) {
          EXPECT_FALSE(all.empty());
        }
      }
  }
}

// A search handed the fold of another text (another start, or the same
// length elsewhere) folds its own text.
TEST(TextFold, TheFoldOfAnotherTextIsNotRead) {
  const std::string folded_text = "\xC3\x89" "COLE \xC3\x89" "COLE";
  const std::string other = "ECOLE \xC3\x89" "cole ";
  ASSERT_EQ(folded_text.size(), other.size());
  const TextFold fold(folded_text);
  ASSERT_NE(fold.patches(), nullptr);
  for (const bool whole_word : {false, true}) {
    const LiteralMatcher m = make({"\xC3\xA9" "cole", "ecole"}, true, whole_word, true);
    EXPECT_EQ(*literal_find(m, other, &fold), *literal_find(m, other));
    EXPECT_EQ(*literal_find(m, std::string_view(folded_text).substr(1), &fold),
              *literal_find(m, std::string_view(folded_text).substr(1)));
  }
}

// Random texts of characters that keep their byte length, longer than one
// folding piece, so that the shared fold holds them and matches cross the
// pieces it makes.
TEST(TextFold, SearchesReadingItAgreeWithTheSlowTwin) {
  const std::vector<std::string> units = {"a", "B", " ", ".", "é", "É", "Σ", "σ", "Ж", "ж", "東", "ab", "AB", "  "};
  std::mt19937 rng(31);
  for (int round = 0; round < 4; ++round) {
    std::string text;
    while (text.size() < detail::kFoldPieceBytes + 5000) {
      // Capitals of two bytes are few enough for the patches to hold them.
      const std::string& u = units[rng() % units.size()];
      text += (u == "É" || u == "Σ" || u == "Ж") && rng() % 8 != 0 ? std::string("e") : u;
    }
    if (round == 3) text.push_back('\xC3');  // a cut character at the end
    const TextFold fold(text);
    ASSERT_NE(fold.patches(), nullptr);
    std::vector<std::string> patterns;
    for (int i = 0; i < 30; ++i) {
      std::string p;
      for (std::size_t k = 1 + rng() % 4; k > 0; --k) p += units[rng() % units.size()];
      patterns.push_back(p);
    }
    for (const bool whole_word : {false, true}) expect_same_as_reference(make(patterns, true, whole_word, true), text);
  }
}

// Keys of few first bytes, none one byte long, in texts where those bytes
// are common and mostly followed by bytes that go on along no key, so the
// walks at the root scan for pairs: random texts longer than a folding
// piece, with capitals of the same folded length and, in one, a capital
// that folds shorter (the text then folded piece by piece); and a key whose
// first byte ends one folding piece, at every offset around the cut, after
// a run of first bytes that no key goes on from.
TEST(StreamingSearch, KeysOfCommonFirstBytesGiveTheSameMatches) {
  const std::vector<std::string> patterns = {"do", "sat", "mon", "d\u00E9", "d\u00DF", "mo"};
  std::vector<LiteralMatcher> matchers;
  for (const bool whole_word : {false, true})
    for (const bool unicode : {false, true}) matchers.push_back(make(patterns, true, whole_word, unicode));
  const std::vector<std::string> units = {"d", "s", "m", "d", "s", "m", " ", "x", "e", "D",   "S",   "M",
                                          "o", "a", "\u00C9", "\u00E9", "Do", "sAt", "MON", "d\u00C9", "d\u00DF"};
  std::mt19937 rng(43);
  for (int round = 0; round < 3; ++round) {
    std::string text;
    while (text.size() < detail::kFoldPieceBytes + 3000) text += units[rng() % units.size()];
    if (round == 1) text.insert(text.size() / 2, "d\u1E9E");  // folds shorter
    if (round == 2) text.push_back('d');                      // a first byte at the very end
    for (const LiteralMatcher& m : matchers) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " whole_word " << m.whole_word());
      expect_same_as_reference(m, text);
    }
  }
  std::string filler;
  while (filler.size() < detail::kFoldPieceBytes) filler += "dsm xDSMe"[rng() % 9];
  for (std::size_t k = detail::kFoldPieceBytes - 8; k < detail::kFoldPieceBytes + 4; ++k) {
    for (const std::string& head : {std::string(), std::string("\u1E9E ")}) {
      for (const std::string& key : {std::string("Do"), std::string("d\u00C9"), std::string("d\u00DF")}) {
        const std::string text = head + filler.substr(0, k - 1 - head.size()) + key + " sat";
        SCOPED_TRACE(::testing::Message() << "key at " << k - 1 << " head " << head.size() << " key " << key);
        for (const LiteralMatcher& m : matchers) {
          ASSERT_FALSE(literal_find(m, text)->empty());
          expect_same_as_reference(m, text);
        }
      }
    }
  }
}


// The walk from word starts drops, block by block, the words whose folded
// run of word characters the word-end filter lacks. Words it must keep: a
// run that goes on into the next piece of a long text (the run ends past
// the piece, where the filter is not asked), a run holding a character
// inside which an ill-formed key ends, a run that ends at the text's end,
// and runs next to characters beyond ASCII; each at every place around a
// block edge and the piece edge. The keys come with fillers, so that the
// walk from word starts (and its filter) is what searches.
TEST(StreamingSearch, WordsTheFilterLacksAreDroppedAndNoOthers) {
  struct FilterCase {
    const char* name;
    std::vector<std::string> patterns;
    std::string word;  // written into the text at each place
  };
  const std::vector<FilterCase> cases = {
      {"whole word", {"anna", "otto berg"}, "Anna"},
      {"two words", {"anna", "otto berg"}, "Otto Berg"},
      {"key ends inside a character", {"ab\xC3", "anna"}, "ab\u00E9x"},
      {"key ends inside the last character", {"ab\xC3", "anna"}, "ab\u00E9"},
      {"non-ASCII letters around", {"anna", "\u00E9va"}, "\u00C9va"},
      {"letter before", {"anna", "\u00E9va"}, "\u00D1anna"},
      {"letter after", {"anna", "\u00E9va"}, "anna\u00D1"},
      {"sharp s", {"stra\u00DFe", "anna"}, "STRA\u00DFE"},
      {"Kelvin sign", {"kate", "anna"}, "\u212Aate"},
      {"dotted capital I", {"istanbul", "anna"}, "\u0130stanbul"},
  };
  for (const FilterCase& c : cases) {
    for (const bool unicode : {true, false}) {
      const LiteralMatcher m = make(with_fillers(c.patterns), true, true, unicode);
      ASSERT_NE(m.main_automaton()->dense_row_width(), 256u);
      std::vector<std::size_t> places;
      for (std::size_t at = 52; at < 80; ++at) places.push_back(at);
      for (std::size_t at = detail::kFoldPieceBytes - 12; at < detail::kFoldPieceBytes + 4; ++at) places.push_back(at);
      for (const std::size_t at : places) {
        for (const bool at_end : {false, true}) {
          // Spaces and words the filter lacks (with a letter beyond ASCII
          // in some), the word right after them.
          std::string text;
          while (text.size() + 6 < at) text += text.size() % 48 == 0 ? "q\u00E9 " : "qq   ";
          text.append(at - text.size(), ' ');
          text += c.word;
          if (!at_end) text += " and more " + c.word + ".";
          SCOPED_TRACE(::testing::Message() << c.name << " at " << at << " end " << at_end << " unicode " << unicode);
          expect_same_as_reference(m, text);
        }
      }
    }
  }
}

// A text word's hash, read a chunk at a time with its masks from tables,
// against the hash the word-end filter is built with: grown one byte at a
// time along the trie. Bytes after the word hold noise that a wrong mask
// would take in; every length from 1 to 40 (one chunk, two, and the loop
// past them), with the word's bytes readable past it or not.
TEST(WordHash, EqualsTheTriesHashForEveryLengthAndReadableSpan) {
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20; ++round) {
    std::vector<unsigned char> buf(64);
    for (auto& b : buf) b = static_cast<unsigned char>(byte(rng));
    for (std::size_t length = 1; length <= 40; ++length) {
      detail::PrefixHasher grown;
      for (std::size_t k = 0; k < length; ++k) grown = grown.extended(buf[k]);
      for (const std::size_t readable : {length, std::max<std::size_t>(length, 16), std::size_t{64}}) {
        // Only `readable` bytes from the word's start, in a buffer of that
        // size: a read past them is a sanitizer's fault, and a mask wider
        // than the word takes in the noise after it.
        std::vector<unsigned char> word(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(readable));
        EXPECT_EQ(detail::hash_word(word.data(), length, readable), grown.hash())
            << "length " << length << " readable " << readable;
      }
    }
  }
}

// The two-chunk comparison of a word with a prefix's spelling against a
// byte-by-byte one: for every length from 1 to 16, equal spellings, and
// spellings that differ in one byte at each place inside the word (found
// unequal) or only after it (found equal), each byte changed by every
// single bit.
TEST(WordHash, ShortSpellingsCompareAsTheirBytes) {
  std::mt19937 rng(1218);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<unsigned char> a(16), b(16);
  for (auto& x : a) x = static_cast<unsigned char>(byte(rng));
  for (std::size_t length = 1; length <= 16; ++length) {
    b = a;
    EXPECT_TRUE(detail::same_short_spelling(a.data(), b.data(), length)) << length;
    for (std::size_t at = 0; at < 16; ++at) {
      for (unsigned bit = 0; bit < 8; ++bit) {
        b = a;
        b[at] = static_cast<unsigned char>(b[at] ^ (1u << bit));
        const bool same = std::memcmp(a.data(), b.data(), length) == 0;
        EXPECT_EQ(detail::same_short_spelling(a.data(), b.data(), length), same)
            << "length " << length << " byte " << at << " bit " << bit;
      }
    }
  }
}

// A text word whose hash leads, in the word-end table, to a prefix of its
// own length and with its own tag is told apart from it by the comparison
// of their bytes alone: the word is no key, and starts no match. Words of
// one chunk, of one whole chunk, of two (some sharing the first chunk with
// every key, so that only the second one differs) and of more than two;
// the words picked so are placed one after another in the text, and those
// of them that the Bloom filter lets through reach the comparison. The
// text sits in an allocation of its own size, so that a read past its end
// is a sanitizer's fault.
TEST(WordHash, WordsThatMeetAnotherPrefixInTheTableAreNoMatch) {
  struct CollisionCase {
    const char* name;
    std::string head;    // shared by every key and word
    std::size_t length;  // of every key and word
  };
  const std::vector<CollisionCase> cases = {
      {"part of one chunk", "q", 5},          {"one whole chunk", "qj", 8},
      {"a byte into the second chunk", "qjqjq", 9},
      {"second chunk differs", "qjqjqjqj", 12}, {"two whole chunks, second differs", "qjqjqjqj", 16},
      {"past two chunks", "qjqjqjqj", 20},
  };
  std::mt19937 rng(4821);
  const auto spelled = [&](const CollisionCase& c) {
    std::string w = c.head;
    while (w.size() < c.length) w.push_back(static_cast<char>('a' + rng() % 26));
    return w;
  };
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys;
    while (keys.size() < 800) keys.push_back(spelled(c));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const bool unicode : {true, false}) {
      const LiteralMatcher m = make(keys, true, true, unicode);
      ASSERT_NE(m.main_automaton()->dense_row_width(), 256u);
      const LiteralMatcher::WordEndFilter& table = m.word_end_filter();
      ASSERT_FALSE(table.entries.empty());
      const std::size_t mask = table.entries.size() - 1;
      // A word meets another prefix when, on its probe from its hash's slot
      // to the first free one, an entry of its length carries its tag.
      const auto meets_another = [&](const std::string& w) {
        const std::uint64_t h = detail::hash_word(reinterpret_cast<const unsigned char*>(w.data()), w.size(), w.size());
        for (std::size_t at = static_cast<std::size_t>(h) & mask;; at = (at + 1) & mask) {
          const auto& e = table.entries[at];
          if (e.length == 0) return false;
          if (e.length == w.size() && e.tag == static_cast<std::uint8_t>(h >> 56)) return true;
        }
      };
      std::string joined;
      std::size_t picked = 0;
      for (int tries = 0; picked < 1200 && tries < 2000000; ++tries) {
        const std::string w = spelled(c);
        if (std::binary_search(keys.begin(), keys.end(), w) || !meets_another(w)) continue;
        joined += w + (picked % 16 == 15 ? ". " : " ");
        ++picked;
      }
      ASSERT_EQ(picked, 1200u);
      joined += keys.front();  // one match, at the text's end
      const auto text_bytes = std::make_unique<char[]>(joined.size());
      std::memcpy(text_bytes.get(), joined.data(), joined.size());
      const std::string_view text(text_bytes.get(), joined.size());
      const std::size_t last = joined.size() - c.length;
      EXPECT_EQ(*literal_find(m, text), (PackedSearchResult{0, static_cast<std::uint32_t>(last),
                                                             static_cast<std::uint32_t>(joined.size())}));
      expect_same_as_reference(m, text);
    }
  }
}

// A word looked up in the word-end table is compared with an entry's
// spelling of at most 16 bytes as two whole eight-byte chunks: each such
// spelling has 16 bytes of `spellings` from its offset, however the matcher
// came to be (built, moved, restored from its automaton) and whatever its
// keys (one of a byte, the shortest spellings last, keys of many words).
TEST(WordHash, EverySpellingIsReadableAsTwoChunks) {
  struct KeysCase {
    const char* name;
    std::vector<std::string> keys;
  };
  const std::vector<KeysCase> cases = {
      {"one key of one byte", {"a"}},
      {"longest first", {"abcdefghijklmnopqrst", "abcdefghijklmnop", "abcdefgh", "ab", "b"}},
      {"keys of many words", {"a b c d e f g h", "ab cd ef", "x y"}},
      {"non-ASCII", {"\u00E9", "stra\u00DFe", "\u6771\u4EAC"}},
  };
  const auto expect_readable = [](const LiteralMatcher& m) {
    const LiteralMatcher::WordEndFilter& f = m.word_end_filter();
    ASSERT_FALSE(f.entries.empty());
    for (const auto& e : f.entries) {
      if (e.length == 0) continue;
      EXPECT_GE(f.spellings.size(), std::size_t{e.spelling} + std::max<std::size_t>(e.length, 16))
          << "spelling at " << e.spelling << " of " << e.length << " bytes";
    }
  };
  for (const KeysCase& c : cases) {
    for (const bool large : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (large ? " with fillers" : ""));
      LiteralMatcher built = make(large ? with_fillers(c.keys) : c.keys, true, true, true);
      expect_readable(built);
      const LiteralAutomaton& a = *built.main_automaton();
      auto parts = LiteralAutomaton::from_parts({a.states().begin(), a.states().end()},
                                                {a.outputs().begin(), a.outputs().end()}, a.match_kind(),
                                                a.num_states());
      ASSERT_TRUE(parts.has_value());
      const LiteralMatcher restored = LiteralMatcher::restore(LiteralMatchKind::Standard, true, std::move(*parts),
                                                              std::nullopt, built.pattern_count(), true, false);
      expect_readable(restored);
      LiteralMatcher moved(std::move(built));
      expect_readable(moved);
      LiteralMatcher assigned = make({"z"}, true, true, true);
      assigned = std::move(moved);
      expect_readable(assigned);
    }
  }
}

}  // namespace
}  // namespace vk::search
