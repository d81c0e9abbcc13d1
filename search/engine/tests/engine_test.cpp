/*
 * Tests literal, split literal and fuzzy engines, along with the conversion of packed triples into
 * matches and the reductions that sort and select them. Small helpers assemble an engine by hand,
 * search it and build the expected matches, so most tests are one comparison of lists. Where
 * worked examples are not enough, generated inputs are compared with two slow references: a
 * brute-force whole-word search and a plain conversion loop. Generators use fixed seeds, so a
 * failing round can be repeated. Match labels are pointers, so the strings they point to must
 * outlive the matches.
 */
#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/engine.hpp>

#include "test_engines.hpp"

namespace vk::search {

// Lets the test framework print a match readably when a comparison fails. It is found by
// argument-dependent lookup, so it has to stay in the namespace of EngineMatch and outside the
// unnamed one.
void PrintTo(const EngineMatch& m, std::ostream* os) {
  *os << "{p" << m.pattern << " " << m.start << ".." << m.end;
  // The label is a pointer, so it is dereferenced to show its text; an address would say nothing
  // in a failure report.
  if (m.label) *os << " label " << *m.label;
  if (m.distance) *os << " d" << *m.distance;
  *os << "}";
}

namespace {

// Dereferences the build result without a check, so callers must pass patterns that build. The
// matcher is moved out of the temporary result.
LiteralMatcher matcher(std::vector<std::string> patterns, bool normalize, bool whole_word) {
  return std::move(*build_literal_matcher(std::move(patterns), normalize, whole_word, true));
}

SearchEngine literal_engine(std::vector<std::string> patterns, bool normalize, bool whole_word, bool overlap_all,
                            std::vector<std::uint32_t> values = {}, PatternLabels labels = {}) {
  LiteralEngine e;
  // Read before values is moved away. With no values the engine reports the pattern's own index;
  // otherwise the index is looked up in values, so 0 becomes 40 with values {40, 41}.
  e.identity = values.empty();
  e.values = std::move(values);
  e.labels = std::move(labels);
  e.matcher = matcher(std::move(patterns), normalize, whole_word);
  e.overlap_all = overlap_all;
  return e;
}

// A failed search is recorded as a test failure and gives an empty list, so the caller's
// comparison still runs without dereferencing an error.
EngineMatches search(const SearchEngine& e, std::string_view text) {
  auto r = search_engine(e, text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? *r : EngineMatches{};
}

// The same search handed the text's facts, whose fold the case-folding
// literal searches read.
EngineMatches search_given_facts(const SearchEngine& e, std::string_view text) {
  // The facts are passed by pointer and must describe this same text; the local keeps them alive
  // until the search returns.
  const vk::regex_set::TextFacts facts = vk::regex_set::TextFacts::of(text);
  auto r = search_engine(e, text, MatchFields::All, &facts);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? *r : EngineMatches{};
}

// Takes the pattern and span first because tests always give them, while the aggregate itself
// starts with the label and distance.
EngineMatch match(std::uint32_t pattern, std::uint32_t start, std::uint32_t end,
                  std::optional<std::string> label = std::nullopt, std::optional<std::uint32_t> distance = std::nullopt) {
  return EngineMatch{testing::expected_label(label), distance, pattern, start, end};
}

// ---------------------------------------------------------------- literal engines

TEST(EngineMatch, LabelsCompareByTextAndTheMatchedTextIsTheSpan) {
  // Two strings with equal text at different addresses: comparing the label pointers themselves
  // would make the first expectation fail.
  const std::string city = "CITY";
  const std::string same = city;
  const EngineMatch a{&city, std::nullopt, 4, 2, 5};
  EXPECT_EQ(a, (EngineMatch{&same, std::nullopt, 4, 2, 5}));
  EXPECT_NE(a, (EngineMatch{nullptr, std::nullopt, 4, 2, 5}));
  EXPECT_NE(a, (EngineMatch{testing::expected_label("TOWN"), std::nullopt, 4, 2, 5}));
  // A distance of 0 is not the same as no distance.
  EXPECT_NE(a, (EngineMatch{&same, 0, 4, 2, 5}));
  // Offsets count bytes. In "a Köln" the K is at byte 2 and ö takes bytes 3 and 4, so 2..5 is
  // "Kö".
  EXPECT_EQ(match_text("a Köln", a), "Kö");
}

TEST(LiteralEngine, LabelsPointIntoTheEnginesOwnLabels) {
  const auto e = literal_engine({"paris"}, true, true, false, {7}, {std::string("CITY")});
  const EngineMatches found = search(e, "to Paris");
  ASSERT_EQ(found.size(), 1u);
  // Compares addresses, not text: the match borrows the label from the engine instead of copying
  // it, so the engine must outlive its matches.
  EXPECT_EQ(found[0].label, &*std::get<LiteralEngine>(e).labels[0]);
  EXPECT_EQ(match_text("to Paris", found[0]), "Paris");
}

// "ab" also occurs at 0..2, but the c after it means it is not a whole word, which leaves "abc" at
// 0..3.
TEST(LiteralEngine, WholeWordReportsTheLongestWholeWord) {
  const auto e = literal_engine({"ab", "abc"}, false, true, false);
  EXPECT_EQ(search(e, "abc d"), (EngineMatches{match(1, 0, 3)}));
}

// At the same start the pattern listed first wins, even though "abc" is longer. The next search
// position is then 2, where nothing matches.
TEST(LiteralEngine, WithoutWholeWordLeftmostFirst) {
  const auto e = literal_engine({"ab", "abc"}, false, false, false);
  EXPECT_EQ(search(e, "abc d"), (EngineMatches{match(0, 0, 2)}));
}

// All three occurrences share bytes, so a non-overlapping search would have to drop some of them.
TEST(LiteralEngine, OverlapAllKeepsEveryMatch) {
  const auto e = literal_engine({"ab", "abc", "bc"}, false, false, true);
  EXPECT_EQ(search(e, "abc"), (EngineMatches{match(0, 0, 2), match(1, 0, 3), match(2, 1, 3)}));
}

// The key "istanbul" has 8 bytes, but İ takes two bytes in the text, so the match must be mapped
// back to 0..9. The label list is shorter than the pattern list, and the second match simply has
// no label.
TEST(LiteralEngine, TableNumberingWithLabelsAndFoldedOffsets) {
  const auto e = literal_engine({"istanbul", "paris"}, true, true, false, {40, 41}, {std::string("CITY")});
  EXPECT_EQ(search(e, "İstanbul, PARIS"),
            (EngineMatches{match(40, 0, 9, "CITY"), match(41, 11, 16)}));
}

// Cyrillic letters take two bytes each, so "Москва" is 0..12, and "моск" fails as a whole word
// because letters follow it. "東京" at 16..22 is accepted although 都 follows directly: this script
// is written without spaces between words.
TEST(LiteralEngine, WholeWordSelectionOnNonLatinScripts) {
  const auto e = literal_engine({"москва", "моск", "東京"}, true, true, false);
  EXPECT_EQ(search(e, "Москва и 東京都"), (EngineMatches{match(0, 0, 12), match(2, 16, 22)}));
}

// Reference for whole-word engines: every occurrence of every distinct folded
// key, mapped back, whole-word filtered, then leftmost-longest selected.
EngineMatches naive_whole_word(const std::vector<std::string>& patterns, const std::string& text) {
  const FoldedText ft = fold_case_with_map(text);
  std::vector<LiteralMatch> all;
  std::vector<std::string> seen;
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    const std::string key = fold_case(patterns[k]);
    // An empty key would match at each position, so it is skipped. Patterns that fold to the same
    // key, such as "a" and "A", count once under the first index.
    if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    // Moves on one byte at a time, not past a hit, so overlapping occurrences are collected as
    // well and the selection below decides between them.
    for (std::size_t p = 0; p + key.size() <= ft.text.size(); ++p) {
      if (ft.text.compare(p, key.size(), key) != 0) continue;
      // Offsets are mapped back before the word test, because that test looks at the characters
      // around the span in the original text.
      const std::size_t s = ft.map_offset(p), e = ft.map_offset(p + key.size());
      if (is_whole_word_match(text, s, e, false)) all.push_back({s, e, static_cast<std::uint32_t>(k)});
    }
  }
  EngineMatches out;
  for (const LiteralMatch& x : select_whole_word_matches(all))
    out.push_back(match(x.value, static_cast<std::uint32_t>(x.start), static_cast<std::uint32_t>(x.end)));
  return out;
}

TEST(LiteralEngineDifferential, WholeWordEngineEqualsNaiveReference) {
  std::mt19937 rng(11);
  // The atoms include letters whose folded form has another byte length, such as ẞ and İ, so
  // offsets in the folded text drift away from those in the original.
  const std::vector<std::string> atoms{"a", "b", "A", "ß", "ẞ", " ", "-", "ς", "Σ", "İ", "i", "東"};
  const auto random_text = [&](std::size_t max_atoms) {
    std::string s;
    for (std::size_t i = 0, n = rng() % (max_atoms + 1); i < n; ++i) s += atoms[rng() % atoms.size()];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> patterns;
    // Rounds use 1 to 10 patterns of up to three atoms, so empty patterns and patterns with equal
    // folded keys turn up as well.
    for (int i = 0, n = 1 + round % 10; i < n; ++i) patterns.push_back(random_text(3));
    const std::string text = random_text(50);
    const auto e = literal_engine(patterns, true, true, false);
    ASSERT_EQ(search(e, text), naive_whole_word(patterns, text)) << "round " << round << " text " << text;
    // Handing over the text's facts may change how the fold is obtained, but not the matches.
    ASSERT_EQ(search_given_facts(e, text), naive_whole_word(patterns, text)) << "round " << round << " text " << text;
  }
}

// ---------------------------------------------------------------- conversion

TEST(ToEngineMatches, RejectsPackedListsNotInTriples) {
  // Four entries make one triple of index, start and end with one left over, so the list is
  // refused as a whole and its length is reported.
  const std::vector<std::uint32_t> packed{0, 0, 1, 0};
  const auto r = to_engine_matches(EngineKind::Literal, "abc", packed, IdentityNumbering{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "literal returned an invalid packed search result with length 4");
}

TEST(ToEngineMatches, ChecksSpansAgainstCharacterBoundaries) {
  const std::string text = "aé";  // é at bytes 1..3
  // Byte 2 is the second byte of é, so the span starts inside a character although it ends
  // correctly at 3.
  const std::vector<std::uint32_t> inside{0, 2, 3};
  EXPECT_EQ(to_engine_matches(EngineKind::Regex, text, inside, IdentityNumbering{}).error().message(),
            "Invalid UTF-8 span: 2..3");
  const std::vector<std::uint32_t> reversed{0, 3, 1};
  EXPECT_EQ(to_engine_matches(EngineKind::Regex, text, reversed, IdentityNumbering{}).error().message(),
            "Invalid UTF-8 span: 3..1");
  // The text has 3 bytes, so an end of 4 lies past it. An end of 3 is allowed, as the next case
  // shows with an empty match there.
  const std::vector<std::uint32_t> beyond{0, 3, 4};
  EXPECT_FALSE(to_engine_matches(EngineKind::Regex, text, beyond, IdentityNumbering{}).has_value());
  const std::vector<std::uint32_t> empty_at_end{0, 3, 3};
  EXPECT_EQ(*to_engine_matches(EngineKind::Regex, text, empty_at_end, IdentityNumbering{}),
            (EngineMatches{match(0, 3, 3)}));
}

TEST(ToEngineMatches, NumberingKinds) {
  const std::vector<std::uint32_t> values{10, 11, 12};
  // Covers three label situations: index 0 has a label, index 1 has an empty entry, and index 2
  // lies past the end of the list. The last two both give a match without a label.
  const PatternLabels labels{std::string("A"), std::nullopt};
  const std::vector<std::uint32_t> packed{0, 0, 1, 1, 1, 2, 2, 2, 3};
  EXPECT_EQ(*to_engine_matches(EngineKind::Literal, "abc", packed, TableNumbering{values, &labels}),
            (EngineMatches{match(10, 0, 1, "A"), match(11, 1, 2), match(12, 2, 3)}));
  // The table has values for indices 0 to 2, so index 3 is an error here, whereas the other
  // numberings have no table to overrun.
  const std::vector<std::uint32_t> three{3, 0, 1};
  EXPECT_EQ(to_engine_matches(EngineKind::Literal, "abc", three, TableNumbering{values, &labels}).error().message(),
            "Pattern index is not addressable: 3");
  const std::vector<std::uint32_t> seven{7, 0, 1};
  EXPECT_EQ(to_engine_matches(EngineKind::Literal, "abc", seven, OffsetNumbering{100000})->front().pattern, 100007u);
  // 4294967290 + 7 is 4294967297, which does not fit in a u32. The number stops at the maximum,
  // 4294967295, instead of wrapping round to 1.
  const std::vector<std::uint32_t> big{7, 0, 1};
  EXPECT_EQ(to_engine_matches(EngineKind::Literal, "abc", big, OffsetNumbering{4294967290u})->front().pattern,
            4294967295u);
}

// The conversion as a plain loop: one checked match at a time, in order,
// the first failing triple's error returned.
std::expected<EngineMatches, SearchEngineError> plain_conversion(std::string_view text,
                                                                 std::span<const std::uint32_t> packed,
                                                                 const PatternNumbering& numbering, MatchFields fields) {
  if (packed.size() % 3 != 0)
    return std::unexpected(SearchEngineError::invalid_packed_result(EngineKind::Regex, packed.size()));
  // A position is a boundary unless its byte has the form 10xxxxxx, which continues a character.
  // Both ends of the text count, and p == text.size() is settled before text[p] is read.
  const auto boundary = [&](std::uint64_t p) {
    return p <= text.size() && (p == 0 || p == text.size() || (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80);
  };
  EngineMatches out;
  for (std::size_t k = 0; k < packed.size(); k += 3) {
    const std::uint32_t i = packed[k], s = packed[k + 1], e = packed[k + 2];
    EngineMatch m;
    if (const auto* off = std::get_if<OffsetNumbering>(&numbering)) {
      // The sum is made in 64 bits so that it cannot wrap before it is capped.
      m.pattern = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{i} + off->offset, 0xFFFFFFFFu));
    } else if (std::holds_alternative<IdentityNumbering>(numbering)) {
      m.pattern = i;
    } else {
      const auto& table = std::get<TableNumbering>(numbering);
      // The index is checked before the span, so a triple with both faults reports the index. The
      // conversion under test has to choose the same error.
      if (i >= table.values.size()) return std::unexpected(SearchEngineError::unaddressable_pattern_index(i));
      m.pattern = table.values[i];
      // The label list has its own bound because it may be shorter than values. Numbers leaves the
      // label null even when one exists.
      if (fields == MatchFields::All && table.labels != nullptr && i < table.labels->size() && (*table.labels)[i])
        m.label = &*(*table.labels)[i];
    }
    if (e < s || !boundary(s) || !boundary(e)) return std::unexpected(SearchEngineError::invalid_utf8_span(s, e));
    m.start = s;
    m.end = e;
    out.push_back(m);
  }
  return out;
}

// Same result, same error, and labels pointing at the same strings.
void expect_same_conversion(const std::expected<EngineMatches, SearchEngineError>& got,
                            const std::expected<EngineMatches, SearchEngineError>& want, const std::string& where) {
  ASSERT_EQ(got.has_value(), want.has_value()) << where;
  if (!want) {
    EXPECT_EQ(got.error().message(), want.error().message()) << where;
    return;
  }
  ASSERT_EQ(*got, *want) << where;
  // Matches compare labels by text, so the pointers are compared separately to show that both
  // results refer to the same string in the table.
  for (std::size_t k = 0; k < want->size(); ++k) EXPECT_EQ((*got)[k].label, (*want)[k].label) << where << " #" << k;
}

// Generated packed lists over texts with multibyte characters: spans on and
// off character boundaries, past the end and reversed, indices inside and
// outside a table with labels on some entries, offsets near saturation,
// each numbering and both field choices. The conversion must give the
// plain loop's matches (labels included) or its first error.
TEST(ToEngineMatches, GeneratedTriplesConvertAsAPlainLoopDoes) {
  std::mt19937 rng(48);
  const std::vector<std::string> atoms{"a", "Z", " ", "é", "東", "\xF0\x9F\x98\x80", "-"};
  // Five values but three label entries, one of them empty, so indices 3 and 4 can be addressed
  // yet have no label.
  const std::vector<std::uint32_t> values{7, 0, 4294967295u, 12, 3};
  const PatternLabels labels{std::string("A"), std::nullopt, std::string("C")};
  const std::vector<PatternNumbering> numberings{IdentityNumbering{}, OffsetNumbering{0}, OffsetNumbering{1000},
                                                 OffsetNumbering{4294967290u}, TableNumbering{values, &labels},
                                                 TableNumbering{values, nullptr}};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i) text += atoms[rng() % atoms.size()];
    // Mostly valid lists (the usual case reaches the end), some with one bad triple.
    const bool valid = rng() % 3 != 0;
    // The end of the text is included, so the list is never empty and the modulo below never
    // divides by zero, even for an empty text.
    std::vector<std::uint32_t> boundaries;
    for (std::uint32_t p = 0; p <= text.size(); ++p)
      if (p == text.size() || (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80) boundaries.push_back(p);
    std::vector<std::uint32_t> packed;
    for (int k = 0, n = static_cast<int>(rng() % 9); k < n; ++k) {
      std::uint32_t s = boundaries[rng() % boundaries.size()], e = boundaries[rng() % boundaries.size()];
      // Puts the ends in order; equal ends are kept and give an empty span.
      if (e < s) std::swap(s, e);
      std::uint32_t index = rng() % values.size();
      // In a list meant to be faulty, about one triple in four is altered. The result can still be
      // valid: swapping equal ends changes nothing, a random start may fall on a boundary, and a
      // large index matters just for the table numberings. The comparison holds either way.
      if (!valid && rng() % 4 == 0) {
        switch (rng() % 4) {
          case 0: index = static_cast<std::uint32_t>(values.size() + rng() % 3); break;
          case 1: std::swap(s, e); break;
          case 2: e = static_cast<std::uint32_t>(text.size() + 1 + rng() % 3); break;
          default: s = static_cast<std::uint32_t>(rng() % (text.size() + 1)); break;
        }
      }
      packed.insert(packed.end(), {index, s, e});
    }
    // One more entry leaves a length that is not a multiple of three, which must be refused before
    // any triple is looked at.
    if (!valid && rng() % 8 == 0) packed.push_back(0);
    const PatternNumbering& numbering = numberings[rng() % numberings.size()];
    // Both field choices are drawn, since Numbers must leave out labels yet report the same
    // errors.
    const MatchFields fields = rng() % 2 ? MatchFields::All : MatchFields::Numbers;
    expect_same_conversion(to_engine_matches(EngineKind::Regex, text, packed, numbering, fields),
                           plain_conversion(text, packed, numbering, fields), "round " + std::to_string(round));
  }
}

// A literal engine's matches are those of its matcher's search converted as
// a packed list of them would be: offsets mapped back from the folded text,
// values through the engine's numbering, labels where the table has them;
// a span off a character boundary fails the search as the packed list's
// conversion does. Patterns and texts are drawn from `atoms`; with
// `given_facts` the engine is handed the text's facts (their shared fold).
void expect_literal_engine_as_converted_search(std::uint32_t seed, const std::vector<std::string>& atoms,
                                               bool given_facts) {
  std::mt19937 rng(seed);
  const auto random_text = [&](std::size_t max_atoms) {
    std::string s;
    for (std::size_t i = 0, n = rng() % (max_atoms + 1); i < n; ++i) s += atoms[rng() % atoms.size()];
    return s;
  };
  for (int round = 0; round < 600; ++round) {
    std::vector<std::string> patterns;
    for (int i = 0, n = 1 + round % 6; i < n; ++i) {
      std::string p = random_text(3);
      // An empty pattern is replaced by "a", so each pattern handed to the matcher has some text.
      patterns.push_back(p.empty() ? "a" : p);
    }
    // Four rounds in a row cover the four combinations: both on, whole word alone, normalize
    // alone, and neither.
    const bool normalize = round % 2 == 0, whole_word = round % 4 < 2;
    std::vector<std::uint32_t> values;
    PatternLabels labels;
    // In every third round the engine gets a table: pattern k reports 100 + 7k, so 100, 107, 114,
    // and odd patterns carry labels such as "L1". In other rounds values stays empty and the
    // engine numbers by identity.
    if (round % 3 == 0) {
      for (std::size_t k = 0; k < patterns.size(); ++k) {
        values.push_back(static_cast<std::uint32_t>(100 + 7 * k));
        labels.push_back(k % 2 ? std::optional<std::string>("L" + std::to_string(k)) : std::nullopt);
      }
    }
    const std::string text = random_text(40);
    const auto e = literal_engine(patterns, normalize, whole_word, false, values, labels);
    const LiteralEngine& le = std::get<LiteralEngine>(e);
    std::vector<std::uint32_t> packed;
    const auto pack = [&](std::uint32_t value, std::size_t s, std::size_t end) {
      packed.insert(packed.end(), {value, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(end)});
    };
    if (whole_word) {
      // Whole-word matches are packed without mapping because they already come back as offsets in
      // the original text.
      auto kept = find_whole_words(le.matcher, text, nullptr);
      ASSERT_TRUE(kept.has_value());
      for (const LiteralMatch& x : *kept) pack(x.value, x.start, x.end);
    } else {
      // The view below points into this object's text when folding is on, so it must live as long
      // as the search. With folding off it stays empty, and the packing below counts on its
      // map_offset returning offsets unchanged.
      FoldedText folded;
      std::string_view searched = text;
      if (normalize) {
        folded = fold_case_with_map(text);
        searched = folded.text;
      }
      for (const LiteralMatch& x : find_non_overlapping(le.matcher, searched))
        pack(x.value, folded.map_offset(x.start), folded.map_offset(x.end));
    }
    // Follows the engine's own identity flag, so the reference and the engine number their matches
    // the same way.
    const PatternNumbering numbering =
        le.identity ? PatternNumbering{IdentityNumbering{}} : PatternNumbering{TableNumbering{le.values, &le.labels}};
    const vk::regex_set::TextFacts facts = vk::regex_set::TextFacts::of(text);
    // The packed list is built once and serves both field choices, as only the conversion depends
    // on them.
    for (const MatchFields fields : {MatchFields::All, MatchFields::Numbers}) {
      expect_same_conversion(search_engine(e, text, fields, given_facts ? &facts : nullptr),
                             plain_conversion(text, packed, numbering, fields),
                             "round " + std::to_string(round) + " text " + text);
    }
  }
}

TEST(LiteralEngineDifferential, MatchesEqualTheirMatcherSearchConverted) {
  expect_literal_engine_as_converted_search(
      4848, {"a", "b", "A", "ß", "ẞ", " ", "-", "İ", "i", "東", "ﬃ"}, false);
}

// Ill-formed texts and patterns (lone lead and continuation bytes, a byte
// that is never UTF-8) put matches off character boundaries: the literal
// engine must fail exactly where the packed list's conversion fails, never
// drop or keep such a match; and the text's facts change nothing.
TEST(LiteralEngineDifferential, IllFormedTextsFailOrMatchAsTheConvertedSearch) {
  // Adjacent atoms can combine: "\xc3" followed by "\xa9" spells é, so a pattern holding one of
  // these bytes can match inside a valid character of the text. Such a span must end in an error.
  const std::vector<std::string> atoms{"a", "A", "\xc3", "\xa9", "\x80", "\xff", " ", "é", "ẞ", "İ"};
  expect_literal_engine_as_converted_search(4849, atoms, false);
  expect_literal_engine_as_converted_search(4850, atoms, true);
}

// ---------------------------------------------------------------- selection

TEST(SortEngineMatches, LeftmostLongestLowestPattern) {
  // Pattern 1 at 0..5 beats the shorter match from the same start, and it also removes 4..6, which
  // begins before byte 5.
  EngineMatches m{match(2, 0, 3), match(1, 0, 5), match(0, 4, 6)};
  sort_engine_matches(m);
  EXPECT_EQ(m, (EngineMatches{match(1, 0, 5)}));
  // With equal spans the lower pattern number wins, whatever the input order.
  EngineMatches tie{match(7, 2, 4), match(3, 2, 4)};
  sort_engine_matches(tie);
  EXPECT_EQ(tie, (EngineMatches{match(3, 2, 4)}));
  EXPECT_EQ(select_longest_matches({match(7, 2, 4), match(3, 2, 4)}), (EngineMatches{match(3, 2, 4)}));
}

TEST(SortEngineMatches, EmptyMatchesDifferBetweenTheTwoReductions) {
  // Two empty matches at 2 touch the end of 0..2 without overlapping it. Sorting in place keeps
  // both, ordered by pattern number, while the selection keeps one, the lower number.
  const EngineMatches in{match(1, 2, 2), match(0, 2, 2), match(2, 0, 2)};
  EngineMatches sorted = in;
  sort_engine_matches(sorted);
  EXPECT_EQ(sorted, (EngineMatches{match(2, 0, 2), match(0, 2, 2), match(1, 2, 2)}));
  EXPECT_EQ(select_longest_matches(in), (EngineMatches{match(2, 0, 2), match(0, 2, 2)}));
}

// Only the start decides the order: pattern 1 stays ahead of pattern 3 at start 5 although it is
// shorter, and nothing is dropped.
TEST(StableSortByStart, KeepsEqualStartsInOrder) {
  EngineMatches m{match(1, 5, 6), match(2, 0, 1), match(3, 5, 9), match(4, 0, 3)};
  stable_sort_by_start(m);
  EXPECT_EQ(m, (EngineMatches{match(2, 0, 1), match(4, 0, 3), match(1, 5, 6), match(3, 5, 9)}));
}

// ---------------------------------------------------------------- split literal

SearchEngine split_engine(const std::vector<std::vector<std::string>>& parts, bool overlap_all) {
  SplitLiteralEngine e;
  std::uint32_t first = 0;
  for (const auto& p : parts) {
    e.parts.push_back({matcher(p, true, true), first});
    // Each part starts numbering where the one before it stopped. Parts of 2, 2 and 3 patterns get
    // the offsets 0, 2 and 4, so pattern numbers stay unique across parts.
    first += static_cast<std::uint32_t>(p.size());
  }
  e.overlap_all = overlap_all;
  return e;
}

TEST(SplitLiteral, PartsReportOffsetPatternNumbers) {
  // "h" is the eighth pattern, index 7 within its part, and the part's offset lifts it to 100007.
  // The span stays relative to the text.
  LiteralPart part{matcher({"a", "b", "c", "d", "e", "f", "g", "h"}, false, false), 100000};
  const auto r = search_literal_part(part, "xh");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (EngineMatches{match(100007, 1, 2)}));
}

TEST(SplitLiteral, ChunkPlanFollowsTextSizeAndProcessors) {
  // A text of 32767 bytes gets no chunks, and one byte more does. A single part, a single
  // processor and an unknown processor count also give an empty plan.
  EXPECT_TRUE(plan_part_chunks(3, 32767, 8).empty());
  EXPECT_EQ(plan_part_chunks(3, 32768, 8), (std::vector<PartChunk>{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_TRUE(plan_part_chunks(1, 1 << 20, 8).empty());
  EXPECT_TRUE(plan_part_chunks(3, 1 << 20, 1).empty());
  EXPECT_TRUE(plan_part_chunks(3, 1 << 20, std::nullopt).empty());
  // The chunk size is rounded up, so ten parts on three processors split into 4, 4 and 2.
  EXPECT_EQ(plan_part_chunks(10, 1 << 20, 3), (std::vector<PartChunk>{{0, 4}, {4, 8}, {8, 10}}));
  // Five parts on eight processors are grouped in twos rather than given one chunk each, so the
  // number of chunks is not simply the smaller of the two counts.
  EXPECT_EQ(plan_part_chunks(5, 1 << 20, 8), (std::vector<PartChunk>{{0, 2}, {2, 4}, {4, 5}}));
}

// Builds mixed-script text from a fixed seed. Whole words are added until the size is reached, so
// the result may be slightly longer than asked but is never cut inside a character.
std::string large_text(std::size_t bytes) {
  std::string t;
  const std::vector<std::string> words{"alpha", "Beta", "gamma", "délta", "DÉLTA", "alphabet", "Straße", "東京", "x"};
  std::mt19937 rng(3);
  while (t.size() < bytes) t += words[rng() % words.size()] + (rng() % 5 == 0 ? ". " : " ");
  return t;
}

TEST(SplitLiteral, ParallelResultEqualsSequentialResult) {
  const std::vector<std::vector<std::string>> parts{{"alpha", "alphabet"}, {"beta", "STRASSE"}, {"straße", "東京", "délta"}};
  for (bool overlap_all : {false, true}) {
    const SearchEngine e = split_engine(parts, overlap_all);
    const auto& split = std::get<SplitLiteralEngine>(e);
    // 40000 bytes is above the 32768 at which parts are planned in chunks, so the engine can use
    // several threads where the machine has them.
    const std::string text = large_text(40000);
    auto sequential = *search_literal_parts(split.parts, text);
    // Searching the parts directly returns their matches unreduced, so the reference must select
    // the longest ones itself when overlaps are not wanted.
    if (!overlap_all) sequential = select_longest_matches(sequential);
    EXPECT_EQ(search(e, text), sequential);
    EXPECT_EQ(search_given_facts(e, text), sequential);
    // Two empty lists would also be equal, so this makes sure that something was compared.
    EXPECT_FALSE(sequential.empty());
  }
}

// ---------------------------------------------------------------- fuzzy engines

SearchEngine fuzzy_engine(const std::vector<std::pair<std::string, std::uint8_t>>& patterns, FuzzyFlags flags,
                          std::vector<std::uint32_t> values, PatternLabels labels = {}) {
  // Patterns are prepared with the same flags that the engine applies to the text. If the two
  // differed, case or accents would count as edits.
  FuzzyEngine e;
  for (const auto& [p, k] : patterns)
    e.patterns.push_back({prepare_fuzzy_text(p, flags.normalize_diacritics, flags.case_insensitive).chars, k});
  e.values = std::move(values);
  e.labels = std::move(labels);
  e.flags = flags;
  return e;
}

TEST(FuzzyEngine, SmallerDistanceWinsAtTheSameStart) {
  // Both patterns match "abc" at 3..6, with distances 1 and 0.
  const auto e = fuzzy_engine({{"abd", 1}, {"abc", 1}}, {}, {5, 6}, {std::string("X"), std::string("Y")});
  EXPECT_EQ(search(e, "xx abc"), (EngineMatches{match(6, 3, 6, "Y", 0)}));
}

// Both patterns match at 3 with distance 0, "ab" to 5 and "abc" to 6, so the tie is settled by the
// later end.
TEST(FuzzyEngine, LongerEndWinsOnEqualDistance) {
  const auto e = fuzzy_engine({{"ab", 0}, {"abc", 0}}, {}, {0, 1});
  EXPECT_EQ(search(e, "xx abc"), (EngineMatches{match(1, 3, 6, std::nullopt, 0)}));
}

// One allowed distance together with the full list of matches expected for it.
struct DistanceCase {
  std::uint8_t k;
  EngineMatches expect;
};

class FuzzyEngineDistances : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(FuzzyEngineDistances, ReportsMatchesWithinTheDistance) {
  const FuzzyFlags flags{true, true, true, true};
  const auto e = fuzzy_engine({{"Müller", GetParam().k}}, flags, {9});
  // The pattern is prepared as "muller", so "MULLER" at 5..11 has distance 0. "Mueller" at 18..25
  // has one extra letter, distance 1. "Mahler" at 30..36 differs in two letters, distance 2.
  EXPECT_EQ(search(e, "Herr MULLER, Frau Mueller und Mahler."), GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(Table, FuzzyEngineDistances,
                         ::testing::Values(DistanceCase{0, {match(9, 5, 11, std::nullopt, 0)}},
                                           DistanceCase{1,
                                                        {match(9, 5, 11, std::nullopt, 0),
                                                         match(9, 18, 25, std::nullopt, 1)}},
                                           // At k = 2 the 6-char window "ueller" is within k and is
                                           // taken without trying longer ones; it is not a whole word.
                                           DistanceCase{2,
                                                        {match(9, 5, 11, std::nullopt, 0),
                                                         match(9, 30, 36, std::nullopt, 2)}}));

TEST(FuzzyEngine, ByteOffsetsOfNonAsciiText) {
  const FuzzyFlags flags{true, true, false, true};
  const auto e = fuzzy_engine({{"cafe", 0}}, flags, {0});
  // "é" written as e + U+0301: the accent falls inside the match.
  EXPECT_EQ(search(e, "un cafe\u0301!"), (EngineMatches{match(0, 3, 9, std::nullopt, 0)}));
}

TEST(FuzzyEngine, PatternWithoutValueIsNotAddressable) {
  // No values are given, and a fuzzy engine built here has no identity numbering to fall back on.
  // The pattern still matches, and the error arises when its number is looked up.
  const auto e = fuzzy_engine({{"abc", 0}}, {}, {});
  const auto r = search_engine(e, "abc");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Pattern index is not addressable: 0");
}

TEST(FuzzyEngine, TextBeyondU32OffsetsFailsBeforeReadingIt) {
  const auto e = fuzzy_engine({{"abc", 0}}, {}, {0});
  // Only the length of this view is looked at: the search refuses it before
  // allocating its character table or touching a byte.
  const char byte = 'a';
  // 2 to the power 32 is the first length that a u32 offset cannot express, and the shift needs a
  // 64-bit size_t. The view claims far more than the single byte behind it, so reading on would be
  // undefined.
  const std::string_view huge(&byte, std::size_t{1} << 32);
  const auto r = search_engine(e, huge);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Failed to build fuzzy engine: Result offset exceeds u32 range");
}

// A split engine has no kind of its own, so its errors and reports carry the name of the literal
// engine.
TEST(EngineKindOf, SplitLiteralReportsLiteral) {
  EXPECT_EQ(engine_kind(split_engine({{"a"}}, false)), EngineKind::Literal);
  EXPECT_EQ(engine_kind(fuzzy_engine({}, {}, {})), EngineKind::Fuzzy);
}

}  // namespace
}  // namespace vk::search

namespace vk::search {
namespace {

// Ill-formed UTF-8 never crashes a search: each engine returns matches whose
// spans hold the engine's invariants, or an error.
TEST(IllFormedText, EveryEngineAnswersWithoutCrashing) {
  std::mt19937 rng(17);
  // Mixes whole characters with a lone lead byte, continuation bytes and 0xff, which never occurs
  // in UTF-8. Chance neighbours can form valid characters, so both kinds of text arise.
  const std::vector<std::string> alphabet{"a", "B", "\xc3", "\xa9", "\xff", "\xe6\x9d\xb1", " ", "\xcc\x81", "\x80"};
  const auto random_bytes = [&](std::size_t max_atoms) {
    std::string s;
    for (std::size_t i = 0, n = rng() % (max_atoms + 1); i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> patterns;
    for (int i = 0; i < 4; ++i) patterns.push_back(random_bytes(3));
    const std::string text = random_bytes(40);
    std::vector<SearchEngine> engines;
    // The three literal engines cover folding with and without whole words, and exact whole words
    // with overlaps kept.
    engines.push_back(literal_engine(patterns, true, true, false));
    engines.push_back(literal_engine(patterns, true, false, false));
    engines.push_back(literal_engine(patterns, false, true, true));
    std::vector<std::pair<std::string, std::uint8_t>> fuzzy_patterns;
    // Empty patterns are left out for the fuzzy engine, so it may get fewer than four. Its four
    // zero values still cover every index, which rules out an unaddressable index as the cause of
    // an error.
    for (const auto& p : patterns)
      if (!p.empty()) fuzzy_patterns.emplace_back(p, 1);
    engines.push_back(fuzzy_engine(fuzzy_patterns, {true, true, true, true}, std::vector<std::uint32_t>(4, 0)));
    for (const SearchEngine& e : engines) {
      const auto r = search_engine(e, text);
      // An error is an accepted answer for ill-formed input. When there are matches, they must
      // satisfy the same invariants as those from well-formed text.
      if (!r) continue;
      testing::expect_match_invariants(*r, text);
    }
  }
}

}  // namespace
}  // namespace vk::search
