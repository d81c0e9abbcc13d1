// Shared screens: which sets take a seat, the candidate starts a screen
// finds, and that a set asked only at them finds what its own search of
// the whole text finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vk/search/char_boundary.hpp"
#include "vk/search/regex_set.hpp"
#include "hits.hpp"
#include "word_boundary.hpp"

namespace vk::regex_set {
namespace {

using test_hits::Hit;
using test_hits::unpack;

// One set per pattern, as the rows of a configuration are compiled.
struct Rows {
  std::vector<CompiledRegexSet> sets;
  std::vector<std::optional<ScreenSeat>> seats;
};

// Sets of one or more patterns each, set i wanting whole words where
// `whole_words` says so, as the lists of a configuration are compiled.
Rows sets_of(const std::vector<std::vector<std::string>>& lists, const std::vector<bool>& whole_words = {}) {
  Rows r;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const bool whole = i < whole_words.size() && whole_words[i];
    auto set = compile_regex_set(std::span<const std::string>(lists[i]), whole, true);
    EXPECT_TRUE(set) << ::testing::PrintToString(lists[i]) << ": " << set.error().message();
    r.sets.push_back(std::move(*set));
  }
  std::vector<const CompiledRegexSet*> ptrs;
  for (const CompiledRegexSet& s : r.sets) ptrs.push_back(&s);
  r.seats = share_screens(ptrs);
  return r;
}

Rows rows_of(const std::vector<std::string>& patterns) {
  std::vector<std::vector<std::string>> lists;
  for (const std::string& p : patterns) lists.push_back({p});
  return sets_of(lists);
}

// Each row searched through its seat with the text's facts, against the
// row's own search of the text.
void expect_same_matches(const Rows& r, const std::vector<std::string>& patterns, const std::string& text) {
  const TextFacts facts = TextFacts::of(text);
  for (std::size_t i = 0; i < r.sets.size(); ++i) {
    auto own = regex_set_find(r.sets[i], text);
    auto seated = regex_set_find(r.sets[i], text, &facts, r.seats[i] ? &*r.seats[i] : nullptr);
    ASSERT_TRUE(own && seated);
    ASSERT_EQ(unpack(*seated), unpack(*own)) << patterns[i] << " over " << ::testing::PrintToString(text);
  }
}

// How many of the seated sets the text's screens take (do not hand back).
std::size_t screened_sets(const Rows& r, const std::string& text) {
  const TextFacts facts = TextFacts::of(text);
  std::size_t n = 0;
  for (const auto& seat : r.seats)
    if (seat && facts.screen_starts(*seat->screen, text) != nullptr) ++n;
  return n;
}

// Which rows a screen takes: only those whose plain set is their one
// source and whose whole forms match short, non-empty strings, and only
// with another row of the same leading bytes.
TEST(ShareScreens, SeatsOnlyTheRowsAScreenCanStandFor) {
  struct Case {
    const char* name;
    std::vector<std::string> patterns;
    std::vector<bool> seated;
  };
  const Case cases[] = {
      {"CapitalLedRowsShareOne", {"\\b[A-Z]{2}\\d{4}\\b", "\\b[A-Z]-?\\d{7}\\b"}, {true, true}},
      {"ALoneRowOfItsLeadHasNone", {"\\b[A-Z]{2}\\d{4}\\b", "\\bx\\d{3}\\b"}, {false, false}},
      {"LookAroundRowsShareToo", {"(?<![\\w.])[A-Z]{2}\\d{4}", "\\b[A-Z]{3}\\d{2}\\b", "\\b[A-Z]{2}\\d(?=x)"},
       {true, true, true}},
      {"UnboundedMatchesStayOut", {"\\b[A-Z]+\\d\\b", "\\b[A-Z]{3}\\d{2}\\b", "\\b[A-Z]{4}\\b"}, {false, true, true}},
      {"UnboundedLookBehindRowStaysOut", {"(?<!\\.)[A-Z]+\\d", "\\b[A-Z]{3}\\d{2}\\b", "\\b[A-Z]{4}\\b"},
       {false, true, true}},
      {"TooLongMatchesStayOut", {"\\b[A-Z]{" + std::to_string(SharedScreen::kMaxMatchBytes + 1) + "}\\b", "\\b[A-Z]{3}\\d{2}\\b", "\\b[A-Z]{4}\\b"}, {false, true, true}},
      {"EmptyMatchesStayOut", {"\\b[A-Z]?\\d{0,3}", "\\b[A-Z]{3}\\d{2}\\b", "\\b[A-Z]{4}\\b"}, {false, true, true}},
      {"DigitLedRowsAskAtRunsInstead", {"\\b\\d{3}\\b", "\\b\\d{4}\\b"}, {false, false}},
      {"BackReferenceIsBacktracked", {"\\b([A-Z])\\1\\d{2}", "\\b[A-Z]{3}\\d{2}\\b", "\\b[A-Z]{4}\\b"},
       {false, true, true}},
      {"BacktrackedRowsShareToo", {"(?<![A-Z])(?!AB)[A-Z]{2}\\d", "\\b[A-Z]{3}\\d{2}\\b"}, {true, true}},
      {"CaseBlindRowsThatBeginWithNoLetter", {"\\+(?i:ab)\\d", "(?<!\\d)\\d{2}(?i:x)"}, {true, true}},
      {"InnerWordEdgeRowsShare", {"\\b[A-Z]{2}\\b \\d", "\\b[A-Z]{3}\\d{2}\\b"}, {true, true}},
      {"LowercaseLeadsShareNone", {"\\b(?i:cd)-\\d{2}", "\\b(?i:ab)\\d{3}\\b", "\\b[a-f\\d]{2}:\\d{2}\\b"},
       {false, false, false}},
      {"SignAndDigitLeadsGroupTogether", {"(?<![\\w+])00\\d{3}", "(?<!\\d)\\+\\d{2}", "\\b[A-Z]{4}\\b", "\\b[a-z]{3}\\d\\b"},
       {true, true, false, false}},
  };
  for (const Case& c : cases) {
    Rows r = rows_of(c.patterns);
    ASSERT_EQ(r.seats.size(), c.seated.size());
    for (std::size_t i = 0; i < c.seated.size(); ++i)
      EXPECT_EQ(r.seats[i].has_value(), c.seated[i]) << c.name << ": " << c.patterns[i];
  }
}

// A screen groups at most kMaxMembers rows; the rest form the next one.
TEST(ShareScreens, GroupsHoldAtMostTheMemberLimit) {
  std::vector<std::string> patterns;
  for (std::size_t k = 0; k < SharedScreen::kMaxMembers + 3; ++k)
    patterns.push_back("\\b[A-Z]{" + std::to_string(k + 2) + "}\\d\\b");
  Rows r = rows_of(patterns);
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    ASSERT_TRUE(r.seats[i]) << patterns[i];
    const bool first_group = i < SharedScreen::kMaxMembers;
    EXPECT_EQ(r.seats[i]->screen == r.seats[0]->screen, first_group) << patterns[i];
  }
  EXPECT_EQ(r.seats[0]->screen->texts().size(), SharedScreen::kMaxMembers);
}

// The starts a screen finds: every offset where a member's whole form
// matches, overlapping and back to back, at the text's ends, and none where
// only a member's core would (its edge fails).
TEST(SharedScreen, FindsEveryStartOfEveryMember) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint16_t> first_text;
  };
  const SharedScreen screen({"\\b[A-Z]{2}\\d{2}\\b", "\\b[A-Z]\\d{3}", "\\d{2}\\b"});
  const Case cases[] = {
      {"AtBothEnds", "AB12 x A123", {0, 2, 7, 9}, {0, 2, 1, 2}},
      {"OverlappingMembers", "AB123", {3}, {2}},  // AB12 fails its end edge, B123 its start edge
      {"BackToBack", "A123A123 AB12", {0, 6, 9, 11}, {1, 2, 0, 2}},
      {"CoreWithoutItsEdge", "xAB12 AB12x", {3}, {2}},
      {"NonAsciiLetterBefore", "\xC3\xA9" "AB12 \xC3\xA9" "A123", {4, 11}, {2, 2}},
      {"Empty", "", {}, {}},
  };
  for (const Case& c : cases) {
    auto starts = screen.starts(c.text);
    ASSERT_TRUE(starts) << c.name;
    EXPECT_EQ(starts->offsets, c.offsets) << c.name;
    EXPECT_EQ(starts->first_text, c.first_text) << c.name;
  }
}

// Candidates denser than the budget hand the rows back to their own
// searches, which find the same matches.
TEST(SharedScreen, DenseCandidatesHandBack) {
  const std::vector<std::string> patterns = {"\\b[A-Z]\\d\\b", "\\b[A-Z]{2}\\d{2}\\b"};
  Rows r = rows_of(patterns);
  ASSERT_TRUE(r.seats[0] && r.seats[1]);
  std::string dense;
  while (dense.size() < 64 * 1024) dense += "A1 ";
  EXPECT_FALSE(r.seats[0]->screen->starts(dense));
  const TextFacts facts = TextFacts::of(dense);
  EXPECT_EQ(facts.screen_starts(*r.seats[0]->screen, dense), nullptr);
  expect_same_matches(r, patterns, dense);
  // The same rows over sparse candidates take the screen.
  std::string sparse;
  while (sparse.size() < 64 * 1024) sparse += "some words between A1 and more words here ";
  const TextFacts sparse_facts = TextFacts::of(sparse);
  EXPECT_NE(sparse_facts.screen_starts(*r.seats[0]->screen, sparse), nullptr);
  expect_same_matches(r, patterns, sparse);
  // Dense candidates at the start of a text whose whole stays within the
  // budget (some 2,700 starts in the first 8 KiB, 11,700 after them, of
  // the 16,640 that 512 KiB allow) hand back there, before the screen
  // reads on.
  std::string dense_first = dense.substr(0, 8 * 1024);
  while (dense_first.size() < 512 * 1024) dense_first += "some words between A1 and more words here ";
  EXPECT_FALSE(r.seats[0]->screen->starts(dense_first));
  expect_same_matches(r, patterns, dense_first);
}

// Engines that share a text's facts search on several threads at once:
// each screen's starts are found once, and every search of the facts or of
// a copy of them reads those same starts.
TEST(SharedScreen, FactsFindEachScreensStartsOnceForEveryThread) {
  const std::vector<std::string> patterns = {"\\b[A-Z]{2}\\d{2}\\b", "\\b[A-Z]\\d{3}", "(?<!\\d)\\+\\d{2}",
                                             "(?<![\\w+])00\\d{3}"};
  Rows r = rows_of(patterns);
  ASSERT_TRUE(r.seats[0] && r.seats[2]);
  ASSERT_NE(r.seats[0]->screen, r.seats[2]->screen);
  std::string text;
  while (text.size() < 16 * 1024) text += "words AB12 then A123 and +44 or 00123 more words ";
  const std::vector<const SharedScreen*> screens = {r.seats[0]->screen.get(), r.seats[2]->screen.get()};
  const TextFacts facts = TextFacts::of(text);
  constexpr std::size_t kThreads = 8;
  std::vector<std::vector<const ScreenStarts*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const TextFacts copy = facts;
      const TextFacts& mine = t % 2 == 0 ? facts : copy;
      for (std::size_t k = 0; k < screens.size(); ++k)
        seen[t].push_back(mine.screen_starts(*screens[(k + t) % screens.size()], text));
      std::rotate(seen[t].begin(), seen[t].begin() + static_cast<std::ptrdiff_t>(t % screens.size()), seen[t].end());
    });
  }
  for (std::thread& th : threads) th.join();
  for (std::size_t k = 0; k < screens.size(); ++k) {
    const ScreenStarts* first = seen[0][k];
    ASSERT_NE(first, nullptr);
    auto expected = screens[k]->starts(text);
    ASSERT_TRUE(expected);
    EXPECT_EQ(first->offsets, expected->offsets);
    EXPECT_EQ(first->first_text, expected->first_text);
    for (std::size_t t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][k], first) << "thread " << t;
  }
  expect_same_matches(r, patterns, text);
}

// Rows of every lead, with and without seats, over generated texts: each
// row asked at its screen's starts finds what its own search finds. The
// texts hold candidates at their ends, overlapping candidates of different
// rows, matches back to back, letters and digits beside non-ASCII letters,
// ill-formed bytes and characters the word rules read differently.
TEST(SharedScreen, SeatedSearchEqualsTheRowsOwnSearch) {
  const std::vector<std::string> pool = {
      "\\b[A-Z]{2}\\d{2}\\b",
      "\\b[A-Z]\\d{3}",
      "\\b[A-CX]-?\\d{2,3}-?[0-9A-J]\\b",
      "\\b[A-Z]{3}[^\\S\\n]?\\d{2}",
      "\\b[A-Z]{2}\\d{2}(?:[^\\S\\n]?[\\dA-Z]{2}){1,3}\\b",
      "\\b(?i:ab)\\d{2}\\b",
      "\\b(?i:x)[a-f\\d]{2}(?::[a-f\\d]{2}){1,2}\\b",
      "(?:\\+|\\b00)[1-9]\\d{1,3}",
      "\\b\\d{2}[A-Z]\\d\\b",
      "\\b\\d[A-Z]{2}",
      "\\b[A-Z]\\p{Ll}{1,4}\\b",
      "\\b\\p{Lu}\\d{2}\\b",
      "(?<![\\w./\\-])\\d{3}[\\-/]?\\d{2}(?![\\w./\\-])",
      "(?<![\\d,.]|\\d[^\\S\\n])[2-9]\\d{2}[^\\S\\n]\\d{3}",
      "\\b[A-Z]{2}\\b \\d",
      "(?i)(?<!\\w)x\\d{2}",
      "\\b\\d{2}(?=x)",
      "\\d{2}(?!\\d)\\b",
      "(?<=AB)\\d{2}",
      "\\+(?i:ab)\\d",
      "(?<!\\d)\\d{2}(?i:x)",
      "(?<![\\w+/.\\-])(?!\\d{3}-\\d{2}\\b)(?:0[1-9](?:[ .]\\d{2}){2}|0[1-9]\\d{3,4})",
      "(?<![A-Z])(?!AB)[A-Z]{2}\\d",
      // Rows a screen does not take, searched beside the others.
      "\\b([A-Z])\\1\\d",
      "(?<![\\w.])[A-Z]{2}\\d{2}",
      "\\b[A-Z]+\\d\\b",
      "\\b\\d{3}\\b",
  };
  const std::vector<std::string> pieces = {
      "A", "B", "X", "AB", "ab", "x", "f", "1", "23", "456", "7", " ", " ", "\n", "-", ":", "+", "00", ".",
      "_", "\xC3\xA9",  // e-acute, a letter
      "\xC3\x89",       // E-acute, a capital
      "\xD9\xA1",       // an Arabic-Indic digit
      "\xC2\xA0",       // a no-break space
      "\xFF", "\xC3",   // ill-formed bytes
      "\xC2\xB2",       // superscript two: a number but no \d, the rules differ
      "\xE0\xB8\x81",   // a Thai letter: segmented text
  };
  // The first pieces: valid UTF-8 where the screen stands.
  constexpr std::size_t kScreenedPieces = 24;
  std::mt19937 rng(4848);
  std::size_t screened = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> patterns;
    for (std::size_t n = 3 + rng() % 8; n > 0; --n) patterns.push_back(pool[rng() % pool.size()]);
    Rows r = rows_of(patterns);
    for (int t = 0; t < 20; ++t) {
      const bool plain = t % 4 != 3;
      std::string text;
      for (std::size_t n = 1 + rng() % 30; n > 0; --n) text += pieces[rng() % (plain ? kScreenedPieces : pieces.size())];
      expect_same_matches(r, patterns, text);
      if (HasFatalFailure()) return;
      screened += screened_sets(r, text);
    }
  }
  EXPECT_GT(screened, 1000U);
}

// Texts of a few kilobytes: sparse candidates of the pool's rows among
// words, with now and then a character the word rules read differently or
// an ill-formed byte, the candidates often within a match's length of one
// (kMaxMatchBytes before it, right after it). `odd` of 0: none.
std::string text_with_odd_characters(std::mt19937& rng, std::size_t odd) {
  const std::vector<std::string> words = {"words ", "and ", "more ", "text\n", "caf\xC3\xA9 ", "- ", ". "};
  const std::vector<std::string> candidates = {"AB12", "A123", "X-123-A", "ABC 12", "+44", "0012", "AB12x",
                                               "\xC3\x89" "12", "Ab", "A12", "x12", "12x"};
  const std::vector<std::string> odd_ones = {"\xC2\xB2", "\xCC\x81", "\xE2\x80\xBF", "\xC2\xBD", "\xFF",
                                             "\xC3", "\x80", "\xE2\x82"};
  std::string text;
  const std::size_t size = 1024 + rng() % 3072;
  while (text.size() < size) {
    const std::size_t pick = rng() % 100;
    if (pick < 8) {
      // A candidate with an odd character right before or after it now
      // and then.
      if (odd != 0 && rng() % 8 < odd) text += odd_ones[rng() % odd_ones.size()];
      text += candidates[rng() % candidates.size()];
      if (odd != 0 && rng() % 8 < odd) text += odd_ones[rng() % odd_ones.size()];
      text += rng() % 3 == 0 ? "" : " ";
    } else if (odd != 0 && pick < 8 + odd) {
      text += odd_ones[rng() % odd_ones.size()];
    } else {
      text += words[rng() % words.size()];
    }
  }
  return text;
}

// The starts a screen finds, from an anchored ask of the union at every
// offset: in the region of an odd span (kMaxMatchBytes before it to its
// end) every offset whose byte a member's match can begin with, counted in
// `near`, first_text 0; elsewhere each character's offset where some text
// matches, with the first that does.
ScreenStarts twin_starts(const SharedScreen& screen, const std::string& text, const std::vector<OddSpan>& odd,
                         std::size_t& near) {
  const vk::regex::Regex* re = screen.get();
  const std::bitset<256> first = *re->first_bytes();
  auto in_region = [&](std::size_t p) {
    return std::any_of(odd.begin(), odd.end(), [&](const OddSpan& s) {
      return p + SharedScreen::kMaxMatchBytes >= s.start && p <= s.end;
    });
  };
  ScreenStarts twin;
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (in_region(p)) {
      if (!first.test(static_cast<unsigned char>(text[p]))) continue;
      twin.offsets.push_back(static_cast<std::uint32_t>(p));
      twin.first_text.push_back(0);
      ++near;
      continue;
    }
    if (!vk::unicode::is_char_boundary(text, p)) continue;
    if (auto m = re->search(vk::regex::Input(text, p, text.size(), vk::regex::Anchored::Yes))) {
      twin.offsets.push_back(static_cast<std::uint32_t>(p));
      twin.first_text.push_back(static_cast<std::uint16_t>(m->pattern));
    }
  }
  return twin;
}

// Whether starts pass the budget anywhere (the text is then handed back).
bool over_budget(const ScreenStarts& starts) {
  bool over = false;
  for (std::size_t i = 0; i < starts.offsets.size(); ++i)
    over = over || i >= starts.offsets[i] / SharedScreen::kBytesPerStart + SharedScreen::kStartAllowance;
  return over;
}

// The starts a screen finds on a text with odd spans, against a twin that
// asks the union anchored at every offset: where a match touching an odd
// span may begin (kMaxMatchBytes before it to its end), every offset whose
// byte a member's match can begin with, asked of every member; elsewhere
// the offsets where some text matches, with the first that does.
TEST(SharedScreen, OddSpansLeaveTheirRegionsToEveryFirstByte) {
  const SharedScreen screen({"\\b[A-Z]{2}\\d{2}\\b", "\\b[A-Z]\\d{3}", "\\d{2}\\b", "(?:\\+|\\b00)[1-9]\\d{1,3}",
                             "\\b\\p{Lu}\\d{2}\\b"});
  ASSERT_NE(screen.get(), nullptr);
  std::mt19937 rng(4850);
  std::size_t near_odd = 0, handed_back = 0;
  for (int round = 0; round < 200; ++round) {
    const std::string text = text_with_odd_characters(rng, 1 + round % 6);
    const std::vector<OddSpan> odd = detail::odd_spans(text);
    const ScreenStarts twin = twin_starts(screen, text, odd, near_odd);
    // Past the budget anywhere, the text is handed back.
    const bool over = over_budget(twin);
    auto starts = screen.starts(text, odd);
    ASSERT_EQ(starts.has_value(), !over) << ::testing::PrintToString(text);
    if (over) {
      ++handed_back;
      continue;
    }
    ASSERT_EQ(starts->offsets, twin.offsets) << ::testing::PrintToString(text);
    ASSERT_EQ(starts->first_text, twin.first_text) << ::testing::PrintToString(text);
  }
  EXPECT_GT(near_odd, 1000U);
  EXPECT_GT(handed_back, 0U);
  EXPECT_LT(handed_back, 100U);
}

// A screen's starts are those of an anchored ask of its union at every
// offset, with the first text that matches there, around odd spans too:
// for texts with and without word edges, ASCII edges, line and text
// anchors, members that overlap, and a long text of many capitals that
// begin no match.
TEST(SharedScreen, StartsEqualAnAnchoredAskAtEveryOffset) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"BareTexts", {"[A-Z]{2}\\d{2}", "[A-Z]\\d{3}", "\\d{2}", "(?:\\+|00)[1-9]\\d{1,3}", "\\p{Lu}\\d{2}"}},
      {"AsciiEdgesAndAnchors", {"(?-u:\\b)[A-Z]{2}\\d{2}(?-u:\\b)", "[A-Z]-?\\d{3}\\s", "(?m)^[A-Z]\\d", "\\d{2}\\z"}},
      {"OverlappingTexts", {"[A-Z]{2}\\d", "[A-Z]\\d{2}", "[A-Z]{2}\\d{2}x"}},
      {"WordEdges", {"\\b[A-Z]{2}\\d{2}\\b", "\\b[A-Z]\\d{3}"}},
  };
  // Texts of a few KiB with odd characters now and then, and one whose
  // first 48 KiB hold a capital every third byte, with candidates after.
  std::vector<std::string> texts;
  std::mt19937 rng(4851);
  for (int round = 0; round < 60; ++round) texts.push_back(text_with_odd_characters(rng, round % 4));
  std::string dense;
  while (dense.size() < 48 * 1024) dense += "A b";
  for (int round = 0; round < 8; ++round) dense += text_with_odd_characters(rng, 0);
  texts.push_back(dense);
  for (const Case& c : cases) {
    const SharedScreen screen(c.texts);
    ASSERT_NE(screen.get(), nullptr) << c.name;
    std::size_t near = 0, checked = 0;
    for (const std::string& text : texts) {
      const std::vector<OddSpan> odd = detail::odd_spans(text);
      const ScreenStarts twin = twin_starts(screen, text, odd, near);
      auto starts = screen.starts(text, odd);
      ASSERT_EQ(starts.has_value(), !over_budget(twin)) << c.name << " " << ::testing::PrintToString(text);
      if (!starts) continue;
      ++checked;
      ASSERT_EQ(starts->offsets, twin.offsets) << c.name << " " << ::testing::PrintToString(text);
      ASSERT_EQ(starts->first_text, twin.first_text) << c.name << " " << ::testing::PrintToString(text);
    }
    EXPECT_GT(checked, 40U) << c.name;
  }
}

// Odd spans close enough together that their regions pass the budget hand
// the text back, as dense starts do.
TEST(SharedScreen, DenseOddRegionsHandBack) {
  const SharedScreen screen({"\\b[A-Z]{2}\\d{2}\\b", "\\b[A-Z]\\d{3}"});
  std::string text;
  while (text.size() < 64 * 1024) text += "AB m\xC2\xB2 CD words here and there ";
  EXPECT_FALSE(screen.starts(text, detail::odd_spans(text)));
  EXPECT_TRUE(screen.starts(text));
}

// Rows over texts of a few kilobytes whose word characters the two rules
// read differently here and there, or with ill-formed bytes: the screens
// take them, and each row asked at its screen's starts finds what its own
// search finds, matches beside the odd characters and a match's length
// away from them included.
TEST(SharedScreen, SeatedSearchEqualsTheRowsOwnSearchAroundOddCharacters) {
  const std::vector<std::string> pool = {
      "\\b[A-Z]{2}\\d{2}\\b",
      "\\b[A-Z]\\d{3}",
      "\\b[A-CX]-?\\d{2,3}-?[0-9A-J]\\b",
      "\\b[A-Z]{3}[^\\S\\n]?\\d{2}",
      "\\b(?i:ab)\\d{2}\\b",
      "(?:\\+|\\b00)[1-9]\\d{1,3}",
      "\\b\\d{2}[A-Z]\\d\\b",
      "\\b[A-Z]\\p{Ll}{1,4}\\b",
      "\\b\\p{Lu}\\d{2}\\b",
      "\\b[A-Z]{2}\\b \\d",
      "\\d{2}(?!\\d)\\b",
      "(?<=AB)\\d{2}",
      "\\+(?i:ab)\\d",
      "(?<!\\d)\\d{2}(?i:x)",
      "(?<![A-Z])(?!AB)[A-Z]{2}\\d",
      "\\b[A-Z]+\\d\\b",
  };
  std::mt19937 rng(4851);
  std::size_t screened = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> patterns;
    for (std::size_t n = 3 + rng() % 6; n > 0; --n) patterns.push_back(pool[rng() % pool.size()]);
    Rows r = rows_of(patterns);
    for (int t = 0; t < 4; ++t) {
      const std::string text = text_with_odd_characters(rng, 1 + t);
      expect_same_matches(r, patterns, text);
      if (HasFatalFailure()) return;
      screened += screened_sets(r, text);
    }
  }
  EXPECT_GT(screened, 300U);
}

// Rows whose assertions read past the match (a look-behind or look-ahead
// holding a word edge, an edge a whole match's length on) over texts with
// one odd character or ill-formed byte at each distance before and after a
// candidate, up to past a match's length: each row asked at its screen's
// starts finds what its own search finds.
TEST(SharedScreen, SeatedSearchEqualsTheRowsOwnSearchAtEveryDistanceFromAnOddCharacter) {
  const std::vector<std::vector<std::string>> groups = {
      {"(?<=\\bAB )\\d{2}", "\\b[A-Z]{2}\\d{2}\\b", "(?<=\\b[A-Z]{2})\\d{3}"},
      {"\\b[A-Z]{2}(?=\\d{3}\\b)", "\\b[A-Z]\\d{3}", "[A-Z]{2}(?=[ \\d]{0,8}\\bX)"},
      {"(?<![A-Z])(?!AB)[A-Z]{2}\\d\\b", "\\b[A-Z]{3}\\d{2}\\b", "\\b[A-Z]{2}\\b \\d\\b"},
      {"(?<!\\w)\\d{2}(?=\\b)", "(?:\\+|\\b00)[1-9]\\d{1,3}\\b", "\\d{2}\\b(?!\\d)"},
  };
  const std::vector<std::string> candidates = {"AB 12", "AB123", "AB12", "A123", "ABC12", "AB  X", "AB 1",
                                               "+44", "0044", "12"};
  const std::vector<std::string> odd_ones = {"\xC2\xB2", "\xCC\x81", "\xE2\x80\xBF", "\xFF", "\xC3", "\x80"};
  const std::vector<std::size_t> distances = {0, 1, 2, 3, 5, 8, 60, 180, 186, 187, 188, 189, 190, 191, 192,
                                              193, 194, 200};
  std::size_t screened = 0;
  for (const std::vector<std::string>& patterns : groups) {
    Rows r = rows_of(patterns);
    for (const std::string& candidate : candidates) {
      for (const std::string& odd : odd_ones) {
        for (const std::size_t d : distances) {
          // Filler of `d` bytes between the candidate and the odd one, of
          // word characters or of spaces, on either side.
          for (const char fill : {'a', ' '}) {
            const std::string gap(d, fill);
            const std::string pad(300, ' ');
            for (const std::string& text : {pad + candidate + gap + odd + pad, pad + odd + gap + candidate + pad,
                                            pad + candidate + gap + odd + " " + candidate + pad}) {
              expect_same_matches(r, patterns, text);
              if (HasFatalFailure()) return;
              screened += screened_sets(r, text);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(screened, 1000U);
}

// Sets of several patterns, some wanting whole words, beside one-pattern
// rows: alternatives that match at one start in either order of
// preference, inner edges and \B, line and text anchors, and several sets'
// texts matching at one start, the screen reporting an earlier set's.
TEST(SharedScreen, SeatedSetsOfSeveralPatternsEqualTheirOwnSearch) {
  const std::vector<std::string> pool = {
      "\\b[A-Z]{2}\\d{2}\\b", "\\b[A-Z]\\d{3}", "\\b(?:AB|A)\\d{2}", "\\b(?:A|AB)\\d{2}\\b",
      "(?<=\\bX)[A-Z]\\d", "(?<![A-Z])[A-Z]{2}(?![a-z])", "\xC3\x89\\d{2}", "\\b[A-Z]{1,3}\\b", "[A-Z]\\b",
      "(?<!\\S)[A-Z]\\d", "\\B[A-Z]\\d", "\\b[A-Z](?:\\.[A-Z]){1,3}\\.?", "\\$\\d{1,3}", "(?m)^[A-Z]\\d",
      "[A-Z]\\d$", "\\A[A-Z]", "\\d{2}[A-Z]", "[A-Z]\\d{2}\\b", "\\b\\p{Lu}{2}\\b", "(?<=\\d )[A-Z]{2}",
      "\\b[A-Z]{2}(?=\\d)", "\\+\\d{2}(?!\\d)", "[A-Z]\\d|\\d[A-Z]", "(?:X|XY|XYZ)\\b", "\\bX[^\\n]{0,5}\\d",
      "[A-Z]{2}\\z", "(?<=[.:] )[A-Z]\\d{2}", "\\b[ABX]\\d?\\b", "\\b[A-Z]\\d{2}(?:-\\d)?", "[A-Z]\\B\\d",
      "(?<!\\d)\\d{2}(?!\\d)",
      // Sets a screen does not take.
      "\\b[A-Z]+\\b", "\\b(?i:x)\\d",
  };
  const std::vector<std::string> pieces = {"A", "B", "X", "Y", "Z", "AB", "XY", "a", "x", "1", "23", "456", " ",
                                           "\n", "-", ".", ": ", "$", "+", "_", "\xC3\xA9", "\xC3\x89", "\xD9\xA1",
                                           "\xC2\xA0"};
  std::mt19937 rng(4849);
  std::size_t screened = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::vector<std::string>> lists;
    std::vector<bool> whole;
    std::vector<std::string> labels;
    for (std::size_t n = 2 + rng() % 9; n > 0; --n) {
      std::vector<std::string> list;
      for (std::size_t m = rng() % 3 == 0 ? 2 : 1; m > 0; --m) list.push_back(pool[rng() % pool.size()]);
      whole.push_back(rng() % 5 == 0);
      labels.push_back(::testing::PrintToString(list) + (whole.back() ? " (whole words)" : ""));
      lists.push_back(std::move(list));
    }
    Rows r = sets_of(lists, whole);
    for (int t = 0; t < 20; ++t) {
      std::string text;
      for (std::size_t n = rng() % 40; n > 0; --n) text += pieces[rng() % pieces.size()];
      expect_same_matches(r, labels, text);
      if (HasFatalFailure()) return;
      screened += screened_sets(r, text);
    }
  }
  EXPECT_GT(screened, 1000U);
}

}  // namespace
}  // namespace vk::regex_set
