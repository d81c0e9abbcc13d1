#include <vk/core/word_index.hpp>

#include <gtest/gtest.h>

#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace vk::core {
namespace {

// ---------------------------------------------------------------- word index

struct WordCase {
  const char* name;
  std::string text;
  std::vector<std::uint32_t> boundaries;
  std::uint32_t chars;
};

class WordIndexTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordIndexTest, BoundariesAreWordStartsAndEnds) {
  const auto& c = GetParam();
  const auto index = build_word_boundary_index(c.text);
  EXPECT_EQ(index.boundaries, c.boundaries) << index.dump();
  EXPECT_EQ(index.char_count, c.chars);
  EXPECT_EQ(index.text_length, c.text.size());
}

INSTANTIATE_TEST_SUITE_P(
    Words, WordIndexTest,
    ::testing::Values(
        WordCase{"empty", "", {}, 0},
        WordCase{"no_words", " ,.;", {}, 4},
        WordCase{"two_words", "John Smith", {0, 4, 5, 10}, 10},
        WordCase{"apostrophes_join", "rock'n'roll", {0, 11}, 11},
        WordCase{"double_apostrophe_splits", "a''b", {0, 1, 3, 4}, 4},
        WordCase{"leading_trailing_apostrophe", "'ab'", {1, 3}, 4},
        WordCase{"apostrophe_at_text_end", "ab'", {0, 2}, 3},
        WordCase{"right_single_quote_joins", "x\u2019s", {0, 5}, 3},
        WordCase{"combining_mark_inside", "e\u0301t\u00e9", {0, 6}, 4},
        WordCase{"superscript_two_is_word", "x\u00b2 y", {0, 3, 4, 5}, 4},
        WordCase{"vulgar_half_is_word", "\u00bd", {0, 2}, 1},
        WordCase{"currency_is_not", "5\u20ac5", {0, 1, 4, 5}, 3},
        WordCase{"digits_and_letters", "12b-4", {0, 3, 4, 5}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordIndexWalks, StartWalkStopsAtBoundaryStopCharacterOrTextStart) {
  const std::string text = "ab(cd ef,gh";
  const auto index = build_word_boundary_index(text);
  EXPECT_EQ(index.walk_start(1), 0u);   // inside "ab": word start
  EXPECT_EQ(index.walk_start(3), 3u);   // just after "(": a boundary and a stop
  EXPECT_EQ(index.walk_start(4), 3u);   // inside "cd"
  EXPECT_EQ(index.walk_start(10), 9u);  // inside "gh"
  const auto blank = build_word_boundary_index("   ");
  EXPECT_EQ(blank.walk_start(2), 0u);  // no words: runs to the text start
}

TEST(WordIndexWalks, EndWalkStopsAtBoundaryEndStopOrTextEnd) {
  const std::string text = "ab   cd.e";
  const auto index = build_word_boundary_index(text);
  EXPECT_EQ(index.walk_end(1), 2u);  // word end
  EXPECT_EQ(index.walk_end(3), 5u);  // inside white space: start of the next word
  EXPECT_EQ(index.walk_end(6), 7u);
  EXPECT_EQ(index.walk_end(9), 9u);
  const auto dots = build_word_boundary_index(" . ");
  EXPECT_EQ(dots.walk_end(0), 1u);  // stops before "."
  EXPECT_EQ(dots.walk_end(2), 3u);  // runs to the text end
}

// The walks read the index's bits near the offset and search the offset
// lists beyond a few words of them; both ways must give the same stop at
// every offset, including across 64-offset words, at the text's two ends
// and past long runs without any stop.
TEST(WordIndexWalks, BitWalksAgreeWithListSearchAtEveryOffset) {
  const std::vector<std::string> texts = {
      "",
      "a",
      std::string(63, 'x') + " " + std::string(64, 'y') + "(z",
      std::string(2000, 'w') + " end",
      "start " + std::string(1500, ' ') + "." + std::string(700, '-') + "tail",
      std::string(130, ' '),
      "Jan (Nov\u00e1k), Praha; [x] & " + std::string(600, 'q') + ".\n"};
  for (const std::string& text : texts) {
    const WordBoundaryIndex index = build_word_boundary_index(text);
    WordBoundaryIndex lists = build_word_boundary_index(text);
    lists.start_walk_bits.clear();
    lists.end_walk_bits.clear();
    ASSERT_FALSE(index.start_walk_bits.empty());
    for (std::uint32_t at = 0; at <= text.size(); ++at) {
      EXPECT_EQ(index.walk_start(at), lists.walk_start(at)) << text.size() << " @" << at;
      EXPECT_EQ(index.walk_end(at), lists.walk_end(at)) << text.size() << " @" << at;
    }
  }
}

// The index built one code point at a time, with the walk bits set from the
// finished lists: the plain twin of the builder, which passes over runs of
// ASCII letters and digits at once and sets the bits as it lists offsets.
WordBoundaryIndex reference_word_index(std::string_view text) {
  WordBoundaryIndex index;
  index.text_length = static_cast<std::uint32_t>(text.size());
  bool open = false, prev_word = false, pending = false;
  std::uint32_t word_start = 0, word_end = 0, pending_end = 0;
  auto close = [&] {
    if (open) {
      index.boundaries.push_back(word_start);
      index.boundaries.push_back(word_end);
    }
    open = false;
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto d = vk::text::char_at(text, at);
    const auto start = static_cast<std::uint32_t>(at), end = static_cast<std::uint32_t>(at + d.len);
    const bool start_stop = d.cp < 0x80 && std::string_view("\n\r&(),;[]").find(static_cast<char>(d.cp)) !=
                                               std::string_view::npos;
    if (start_stop) index.start_stops.push_back(end);
    if (start_stop || d.cp == '.') index.end_stops.push_back(start);
    const bool word = is_boundary_word_char(d.cp);
    if (pending) {
      pending = false;
      if (word) {
        word_end = pending_end;
      } else {
        close();
      }
    }
    if (word) {
      if (!open) word_start = start;
      open = true;
      word_end = end;
    } else if (is_joining_apostrophe_char(d.cp) && prev_word && open) {
      pending = true;
      pending_end = end;
    } else {
      close();
    }
    prev_word = word;
    at += d.len;
    ++index.char_count;
  }
  close();
  for (auto* bits : {&index.start_walk_bits, &index.end_walk_bits}) {
    bits->assign(text.size() / 64 + 1, 0);
    const auto& stops = bits == &index.start_walk_bits ? index.start_stops : index.end_stops;
    for (const auto& offsets : {index.boundaries, stops}) {
      for (std::uint32_t offset : offsets) (*bits)[offset >> 6] |= std::uint64_t{1} << (offset & 63);
    }
  }
  return index;
}

// Texts drawn from pieces that meet at every kind of edge: ASCII word runs
// against apostrophes (ASCII and not), stops, dots, non-ASCII letters,
// combining marks, digits beyond ASCII and white space.
TEST(WordIndexBuild, AgreesWithCodePointTwinOnGeneratedTexts) {
  const std::vector<std::string> pieces = {"a",  "Zb", "09", "x1y", "'",      "\u2019", "\u02bc", "(",  ")",
                                           ",",  ";",  "[",  "]",   "&",      "\n",     "\r",     ".",  " ",
                                           "\t", "-", "\u00e9", "e\u0301", "\u00b2", "\u20ac", "\u0660",
                                           "\U0001F600", "\u4e2d", "_"};
  std::mt19937 rng(48);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 24);
    for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    const WordBoundaryIndex fast = build_word_boundary_index(text);
    const WordBoundaryIndex slow = reference_word_index(text);
    ASSERT_EQ(fast.boundaries, slow.boundaries) << text;
    ASSERT_EQ(fast.start_stops, slow.start_stops) << text;
    ASSERT_EQ(fast.end_stops, slow.end_stops) << text;
    ASSERT_EQ(fast.start_walk_bits, slow.start_walk_bits) << text;
    ASSERT_EQ(fast.end_walk_bits, slow.end_walk_bits) << text;
    ASSERT_EQ(fast.char_count, slow.char_count) << text;
    ASSERT_EQ(fast.text_length, slow.text_length) << text;
  }
}

// The index a slot hands out points back at the slot: a copy of it could
// outlive the slot, so the index only moves and the slot stays put.
static_assert(!std::is_copy_constructible_v<WordBoundaryIndex> && !std::is_copy_assignable_v<WordBoundaryIndex>);
static_assert(std::is_nothrow_move_constructible_v<WordBoundaryIndex>);
static_assert(!std::is_copy_constructible_v<WordBoundaryIndexSlot> && !std::is_move_constructible_v<WordBoundaryIndexSlot>);

TEST(WordIndexSlot, BuildsOnceAndReuses) {
  WordBoundaryIndexSlot slot;
  EXPECT_FALSE(slot.built());
  const auto& first = slot.get("a b");
  EXPECT_TRUE(slot.built());
  const auto& second = slot.get("a b");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.dump(), build_word_boundary_index("a b").dump());
  EXPECT_TRUE(first.is_boundary(2));
  EXPECT_FALSE(first.is_boundary(4));
}

// Every walk of the index a slot hands out, at every offset (on character
// boundaries or not), against the listing's: texts from the generated pieces
// (well-formed, walked from the text), the same with runs longer than a
// walk reads from the text (handed over to the listing), and ill-formed
// bytes (listed at once).
TEST(WordIndexSlot, WalksAgreeWithTheListingAtEveryOffset) {
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // Beside ASCII: every joining apostrophe, a combining mark alone and after
  // a letter, scripts written without spaces (Thai, Devanagari with a
  // virama), non-ASCII spaces; the long runs of many-byte characters cross
  // the hand-over while decoding.
  const std::vector<std::string> pieces = {
      "a", "Zb", "09", "x1y", "'", "\u2019", "\u02bc", "\u2018", "\uff07", "(", ")", ",", ";", "[", "]", "&", "\n",
      "\r", ".", " ", "\t", "-", "\u00e9", "e\u0301", "\u0301", "\u00b2", "\u20ac", "\u0660", "\U0001F600", "\u4e2d",
      "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22", "\u0915\u094d\u0937", "\u00a0", "\u200b", "\u3000", "_",
      std::string(300, 'q'), std::string(300, '-'), repeat("\u00e9", 130), repeat("\u0e44", 100), "\xff", "\x80"};
  std::mt19937 rng(4848);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 20);
    // Most rounds leave out the long runs and the ill-formed bytes, so
    // that most texts walk from the text without handing over.
    const std::size_t choices = round % 4 == 0 ? pieces.size() : pieces.size() - 6;
    for (int i = 0; i < count; ++i) text += pieces[rng() % choices];
    WordBoundaryIndexSlot slot;
    const WordBoundaryIndex& walked = slot.get(text);
    // A slot told whether the text is well-formed (as the resolution passes
    // found it once for all of them) must build as the slot that checks.
    WordBoundaryIndexSlot told;
    const WordBoundaryIndex& told_walked = told.get(text, vk::unicode::is_valid_utf8(text));
    EXPECT_EQ(told.listed(), slot.listed()) << text;
    const WordBoundaryIndex listed = build_word_boundary_index(text);
    EXPECT_EQ(walked.text_length, listed.text_length);
    EXPECT_EQ(told_walked.text_length, listed.text_length);
    for (std::uint32_t at = 0; at <= text.size() + 1; ++at) {
      ASSERT_EQ(walked.walk_start(at), listed.walk_start(at)) << text << " @" << at;
      ASSERT_EQ(told_walked.walk_start(at), listed.walk_start(at)) << text << " @" << at;
      if (at <= text.size()) {
        ASSERT_EQ(walked.walk_end(at), listed.walk_end(at)) << text << " @" << at;
        ASSERT_EQ(told_walked.walk_end(at), listed.walk_end(at)) << text << " @" << at;
      }
    }
    EXPECT_EQ(told.listed(), slot.listed()) << text;
  }
}

// The answers read from the ASCII bytes around an offset, where they give
// one, are the walks' of the listing, on texts of letters, digits, stops,
// dots, apostrophes (ASCII and not), white space, non-ASCII letters and
// marks, and ill-formed bytes, at every offset; and they give one at most
// word edges between ASCII bytes.
TEST(WordIndex, WalksAtAsciiEdgesAgreeWithTheListing) {
  const std::vector<std::string> pieces = {
      "a",  "Zb", "09", "'",  "\u2019", "(",      ")",      ",",  ";",      "[",    "]",    "&",    "\n", "\r",
      ".",  " ",  "\t", "-",  "_",      "\u00e9", "\u0301", "\u00a0", "\u4e2d", "\xff", "\x80", "x'y", "a.b"};
  std::mt19937 rng(31337);
  std::size_t starts = 0;
  std::size_t ends = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(rng() % 16);
    for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    const WordBoundaryIndex listed = build_word_boundary_index(text);
    for (std::uint32_t at = 0; at <= text.size() + 1; ++at) {
      if (const auto s = walk_start_at_ascii_edge(text, at)) {
        ASSERT_EQ(*s, listed.walk_start(at)) << text << " @" << at;
        ++starts;
      }
      if (const auto e = walk_end_at_ascii_edge(text, at)) {
        ASSERT_EQ(*e, listed.walk_end(at)) << text << " @" << at;
        ++ends;
      }
    }
  }
  EXPECT_GT(starts, 8000u);
  EXPECT_GT(ends, 8000u);
  // Edges inside ASCII text: after a stop, between a word and a space or a dot.
  const std::string text = "Tel (Anna Berg), born 1970.";
  for (const std::uint32_t at : {5u, 9u, 10u, 14u, 16u, 22u, 26u}) {
    EXPECT_EQ(walk_start_at_ascii_edge(text, at), std::optional<std::uint32_t>(at)) << at;
  }
  EXPECT_EQ(walk_end_at_ascii_edge(text, 26), std::optional<std::uint32_t>(26));
  EXPECT_EQ(walk_end_at_ascii_edge(text, 14), std::optional<std::uint32_t>(14));
  // Inside a word, next to an apostrophe or a non-ASCII letter, at the text's edges: no answer.
  const std::string other = "Ann's \u00e9t\u00e9";
  for (const std::uint32_t at : {0u, 2u, 3u, 4u, 6u, 8u, static_cast<std::uint32_t>(other.size())}) {
    EXPECT_FALSE(walk_start_at_ascii_edge(other, at)) << at;
    EXPECT_FALSE(walk_end_at_ascii_edge(other, at)) << at;
  }
}

TEST(WordIndexSlot, ListsTheTextOnlyWhenAWalkRunsLong) {
  const std::string text = "Jan Nov\u00e1k, " + std::string(1000, 'x') + " end";
  WordBoundaryIndexSlot slot;
  const WordBoundaryIndex& index = slot.get(text);
  EXPECT_EQ(index.walk_start(6), 4u);
  EXPECT_EQ(index.walk_end(6), 10u);
  EXPECT_FALSE(slot.listed());
  EXPECT_EQ(index.walk_start(900), 12u);  // inside the long word
  EXPECT_TRUE(slot.listed());

  WordBoundaryIndexSlot broken;
  broken.get("ab \xff cd");
  EXPECT_TRUE(broken.listed());
}

// ---------------------------------------------------------------- matchers

struct MatchCase {
  const char* name;
  std::vector<std::string> words;
  std::string text;
  std::optional<std::uint32_t> stub;
  std::optional<std::uint32_t> field;
};

class ListMatcherTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ListMatcherTest, MatchesLowercasedPrefix) {
  const auto& c = GetParam();
  EXPECT_EQ(match_stub_prefix(c.text, c.words), c.stub);
  EXPECT_EQ(match_field_label(c.text, c.words), c.field);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListMatcherTest,
    ::testing::Values(
        MatchCase{"second_entry_matches", {"[img", "[image"}, "[image: x", 6, 7},
        MatchCase{"alphanumeric_after_rejects", {"[img", "[image"}, "[imagex", std::nullopt, std::nullopt},
        MatchCase{"field_label_spaced_colon", {"tel"}, "Tel : 555", 3, 5},
        MatchCase{"field_label_needs_colon", {"tel"}, "Tel 555", 3, std::nullopt},
        MatchCase{"whole_text", {"tel"}, "TEL", 3, std::nullopt},
        MatchCase{"text_too_short", {"tel"}, "Te", std::nullopt, std::nullopt},
        MatchCase{"plural_is_no_colon", {"name"}, "names:", std::nullopt, std::nullopt},
        MatchCase{"fullwidth_colon", {"tel"}, "tel\uff1a1", 3, 6},
        MatchCase{"unicode_lowercase", {"\u00f6l"}, "\u00d6L: x", 3, 4},
        MatchCase{"empty_list", {}, "Tel: 1", std::nullopt, std::nullopt},
        // U+0130 lowercases to two characters; the matched part is still one
        // text character per entry character.
        MatchCase{"multi_character_lowercase", {"i"}, "\u0130 :", 2, 4},
        MatchCase{"entry_longer_than_mapping", {"i\u0307x"}, "\u0130x", std::nullopt, std::nullopt},
        // An ASCII start, then a character that is not: the rest is lowered
        // character by character (the Kelvin sign lowers to ASCII "k").
        MatchCase{"ascii_then_unicode", {"st\u00e4dt"}, "ST\u00c4DT: x", 6, 7},
        MatchCase{"kelvin_sign_lowers_to_ascii", {"ok"}, "O\u212a: 1", 4, 5},
        MatchCase{"ascii_mismatch_then_next_entry", {"telx", "tel"}, "Tel: 1", 3, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- label runs

std::optional<std::uint32_t> naive_other_label(const std::vector<LabelValue>& records, std::size_t lo,
                                               std::size_t hi, LabelId label, SearchDirection direction) {
  std::optional<std::uint32_t> found;
  for (std::size_t i = lo; i < hi && i < records.size(); ++i) {
    if (records[i].label == label) continue;
    if (direction == SearchDirection::First) return records[i].value;
    found = records[i].value;
  }
  return found;
}

// The records' labels and values in the two lists LabelRuns reads, kept
// beside the runs of both directions for their life.
struct RunsOver {
  explicit RunsOver(const std::vector<LabelValue>& records)
      : labels(labels_of(records)),
        values(values_of(records)),
        first(labels, values, SearchDirection::First),
        last(labels, values, SearchDirection::Last) {}
  std::size_t size() const { return first.size(); }
  std::optional<std::uint32_t> find_other_label_value(std::size_t lo, std::size_t hi, LabelId label,
                                                      SearchDirection direction) const {
    EXPECT_EQ(first.direction(), SearchDirection::First);
    EXPECT_EQ(last.direction(), SearchDirection::Last);
    return (direction == SearchDirection::First ? first : last).find_other_label_value(lo, hi, label);
  }

 private:
  static std::vector<LabelId> labels_of(const std::vector<LabelValue>& records) {
    std::vector<LabelId> out;
    for (const LabelValue& r : records) out.push_back(r.label);
    return out;
  }
  static std::vector<std::uint32_t> values_of(const std::vector<LabelValue>& records) {
    std::vector<std::uint32_t> out;
    for (const LabelValue& r : records) out.push_back(r.value);
    return out;
  }
  std::vector<LabelId> labels;
  std::vector<std::uint32_t> values;
  LabelRuns first;
  LabelRuns last;
};

// Ids in order of first appearance, equal for equal labels, also past the
// labels the table lists before it hashes the rest.
TEST(LabelTable, IdsByFirstAppearance) {
  std::vector<std::string> labels;
  for (int i = 0; i < 80; ++i) labels.push_back("label " + std::to_string(i));
  LabelTable table;
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(table.id_of(labels[i]), i) << labels[i];
  EXPECT_EQ(table.size(), labels.size());
  for (std::size_t i = labels.size(); i-- > 0;) EXPECT_EQ(table.id_of(labels[i]), i) << labels[i];
  EXPECT_EQ(table.id_of(""), labels.size());
  EXPECT_EQ(table.size(), labels.size() + 1);
}

// Labels that share their length and edge bytes ("a1b", "a2b"), look alike
// but for a middle byte, or differ only in length, asked in turns and
// again after other labels: each keeps the id of its first appearance, as a
// plain list of the labels seen gives it.
TEST(LabelTable, LookAlikeLabelsKeepTheirIds) {
  const std::vector<std::string> alike = {"a1b", "a2b", "a3b", "ab",   "a1bb", "",       "person",
                                          "parson", "p", "person ", "a4b", "address", "adress"};
  std::mt19937 rng(31);
  for (int round = 0; round < 200; ++round) {
    LabelTable table;
    std::vector<std::string> seen;
    for (int k = 0; k < 60; ++k) {
      const std::string& label = alike[rng() % alike.size()];
      auto it = std::ranges::find(seen, label);
      if (it == seen.end()) it = seen.insert(seen.end(), label);
      ASSERT_EQ(table.id_of(label), static_cast<LabelId>(it - seen.begin())) << "'" << label << "' round " << round;
    }
    EXPECT_EQ(table.size(), seen.size());
  }
}

TEST(LabelRuns, AllQueryLabelGivesNone) {
  const std::vector<LabelValue> records = {{1, 3}, {1, 5}, {1, 9}};
  const RunsOver tree(records);
  EXPECT_EQ(tree.find_other_label_value(0, 3, 1, SearchDirection::First), std::nullopt);
  EXPECT_EQ(tree.find_other_label_value(0, 3, 2, SearchDirection::Last), 9u);
  EXPECT_EQ(tree.find_other_label_value(2, 2, 2, SearchDirection::Last), std::nullopt);
}

TEST(LabelRuns, AgreesWithLinearScan) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = rng() % 40;
    std::vector<LabelValue> records(n);
    std::uint32_t value = 0;
    for (auto& r : records) {
      value += rng() % 3;
      r = {static_cast<LabelId>(rng() % 3), value};
    }
    const RunsOver tree(records);
    for (int q = 0; q < 30; ++q) {
      const std::size_t lo = n ? rng() % (n + 1) : 0;
      const std::size_t hi = lo + (n ? rng() % (n + 2 - lo) : 1);
      const LabelId label = rng() % 3;
      for (auto dir : {SearchDirection::First, SearchDirection::Last}) {
        ASSERT_EQ(tree.find_other_label_value(lo, hi, label, dir), naive_other_label(records, lo, hi, label, dir));
      }
    }
  }
}

// Ranges that begin or end inside a run of the query label, on a run's
// first or last record, or hold that run alone, over the records
// a a b b b a c c (values 10 .. 17).
TEST(LabelRuns, RangeEdgesInsideAndAtRuns) {
  const std::vector<LabelValue> records = {{0, 10}, {0, 11}, {1, 12}, {1, 13}, {1, 14}, {0, 15}, {2, 16}, {2, 17}};
  const RunsOver runs(records);
  struct Case {
    std::size_t lo, hi;
    LabelId label;
    SearchDirection direction;
    std::optional<std::uint32_t> expected;
  };
  using enum SearchDirection;
  const Case cases[] = {
      {0, 8, 0, First, 12u},        // past the leading run of the query label
      {1, 8, 0, First, 12u},        // from inside that run
      {2, 5, 1, First, std::nullopt},  // the run of the query label alone
      {3, 6, 1, First, 15u},        // from inside a run, to the record after it
      {3, 5, 1, First, std::nullopt},  // inside a run, ending at its last record
      {0, 8, 2, Last, 15u},         // before the trailing run of the query label
      {0, 7, 2, Last, 15u},         // ending inside that run
      {2, 5, 1, Last, std::nullopt},
      {1, 4, 1, Last, 11u},         // ending inside a run, to the record before it
      {2, 4, 1, Last, std::nullopt},  // starting at the run's first record
      {0, 8, 3, First, 10u},        // a label no record has
      {0, 8, 3, Last, 17u},
      {4, 4, 0, First, std::nullopt},  // an empty range
      {5, 20, 0, First, 16u},       // a range past the records is cut to them
      {5, 20, 2, Last, 15u},
      {9, 20, 2, Last, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runs.find_other_label_value(c.lo, c.hi, c.label, c.direction), c.expected)
        << "[" << c.lo << ", " << c.hi << ") label " << c.label << (c.direction == First ? " first" : " last");
    EXPECT_EQ(naive_other_label(records, c.lo, c.hi, c.label, c.direction), c.expected);
  }
}

// Long runs of few labels, as findings of one label in a row give them:
// every range, both directions and every label against the linear scan.
TEST(LabelRuns, LongRunsAgreeWithLinearScan) {
  std::mt19937 rng(19);
  for (int round = 0; round < 60; ++round) {
    const std::size_t n = rng() % 24;
    std::vector<LabelValue> records(n);
    LabelId label = rng() % 3;
    for (std::size_t i = 0; i < n; ++i) {
      if (rng() % 5 == 0) label = rng() % 3;
      records[i] = {label, static_cast<std::uint32_t>(i * 7 + rng() % 5)};
    }
    const RunsOver runs(records);
    EXPECT_EQ(runs.size(), n);
    for (std::size_t lo = 0; lo <= n + 1; ++lo) {
      for (std::size_t hi = lo; hi <= n + 2; ++hi) {
        for (LabelId query = 0; query < 4; ++query) {
          for (auto dir : {SearchDirection::First, SearchDirection::Last}) {
            ASSERT_EQ(runs.find_other_label_value(lo, hi, query, dir), naive_other_label(records, lo, hi, query, dir))
                << "round " << round << " [" << lo << ", " << hi << ") label " << query;
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------- overlap search tree

TEST(OverlapSearchTree, AgreesWithLinearScanUnderStartUpdates) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = rng() % 30;
    std::vector<SpanLabel> items(n);
    for (auto& it : items) {
      it.start = rng() % 50;
      it.end = it.start + rng() % 20;
      it.label = rng() % 3;
    }
    OverlapSearchTree tree(items);
    for (int q = 0; q < 40; ++q) {
      if (n && rng() % 4 == 0) {
        const std::size_t p = rng() % n;
        items[p].start = rng() % 60;
        tree.update_start(p, items[p].start);
      }
      const std::size_t from = rng() % (n + 1);
      const std::size_t to = from + rng() % (n + 2 - from);
      const std::uint32_t x = rng() % 60;
      std::optional<std::size_t> first;
      for (std::size_t p = from; p < n; ++p)
        if (items[p].start >= x) {
          first = p;
          break;
        }
      ASSERT_EQ(tree.find_first_start_at_least(from, x), first);
      const LabelId label = rng() % 3;
      const std::uint32_t s = rng() % 60;
      const std::uint32_t e = s + rng() % 20;
      std::optional<std::size_t> overlap;
      for (std::size_t p = from; p < to && p < n; ++p) {
        const auto& it = items[p];
        if (it.label != label && ((it.start > s && it.end > e) || (it.start < s && it.end < e))) {
          overlap = p;
          break;
        }
      }
      ASSERT_EQ(tree.find_partial_overlap(from, to, label, s, e), overlap);
    }
  }
}

}  // namespace
}  // namespace vk::core
