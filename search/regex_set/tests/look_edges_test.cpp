// Look-arounds settled at a match's edges: which ones the analysis finds,
// and the linear twin's answers against the program's own on the whole text.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "look_edges.hpp"
#include "pcre2_translate.hpp"
#include "vk/search/regex_set/backtrack.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {
namespace {

struct EdgesCase {
  std::string pattern;
  // nullopt: some look-around may be asked inside the match.
  std::optional<std::string> twin;
  std::size_t at_start = 0;
  std::size_t at_end = 0;
  std::size_t end_classes = 0;
};

TEST(LookEdges, FindsTheLookAroundsAMatchsEdgesSettle) {
  const EdgesCase cases[] = {
      // Only zero-width items before: asked at the start (a look-behind, a
      // look-ahead after \b, one in an optional group, a nested one inside
      // its own).
      {"(?<![\\w.])\\w+@\\w+", "(?:)\\w+@\\w+", 1},
      {"\\b(?!19)\\d{4}", "\\b(?:)\\d{4}", 1},
      {"(?:(?!0)\\d)?x", "(?:(?:)\\d)?x", 1},
      {"(?<=(?!a)b)c", "(?:)c", 1},
      {"(?:\\d|\\b(?=a)(?<!-))a", "(?:\\d|\\b(?:)(?:))a", 2},
      // "(?!C)" followed by characters outside C or by the end: only the
      // character after the match can fail it, once per class.
      {"\\d+(?!\\w)(?:,\\d+)?", "\\d+(?:)(?:,\\d+)?", 0, 0, 1},
      {"a(?!\\w)|b(?!\\w)(?:-)?|c(?![\\w-])", "a(?:)|b(?:)(?:-)?|c(?:)", 0, 0, 2},
      {"x(?:a(?!1))+", "x(?:a(?:))+", 0, 0, 1},
      // ... or by characters outside C alone: nothing to test.
      {"a(?!b)\\s", "a(?:)\\s", 0, 0, 0},
      {"(?:(?!x)a){2}", "(?:(?:)a){2}", 0, 0, 0},
      {"(?!x)?a", "(?:)?a", 1},
      // Nothing can be taken after it on any way: asked at the end.
      {"\\d+(?=[a-z]{2}\\b)", "\\d+(?:)", 0, 1},
      {"\\d+(?<!0)\\b", "\\d+(?:)\\b", 0, 1},
      // Asked inside the match on some way: no analysis.
      {"a(?!\\w)b", std::nullopt},
      {"a(?<=a)b", std::nullopt},
      {"\\d(?=\\d)\\d", std::nullopt},
      {"(?:a(?=b))*b", std::nullopt},
      {"(?:\\d(?!0))+\\d", std::nullopt},
      {"(a)(?!\\1)", std::nullopt},
      {"(a)\\1(?!b)", std::nullopt},
      // A loop whose body may match nothing: the engines leave it
      // differently.
      {"(?<![\\w-])(?:\\d*|-)+", std::nullopt},
      {"(?<!x)(?:a?|c){2,}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto tree = detail::read_for_pcre2(c.pattern);
    ASSERT_TRUE(tree) << c.pattern;
    auto looks = detail::look_edges(*tree);
    ASSERT_EQ(looks.has_value(), c.twin.has_value()) << c.pattern;
    if (!looks) continue;
    EXPECT_EQ(looks->linear_text, *c.twin) << c.pattern;
    EXPECT_EQ(looks->at_start.size(), c.at_start) << c.pattern;
    EXPECT_EQ(looks->at_end.size(), c.at_end) << c.pattern;
    EXPECT_EQ(looks->end_classes.size(), c.end_classes) << c.pattern;
  }
}

TEST(LookEdges, EndClassesAreTheClassesAsTheFlagsRead) {
  // Case folding closes a class under the dialect's folding (the Kelvin sign
  // folds to "k"), and \w is Unicode's.
  auto tree = detail::read_for_pcre2("(?i)x(?!k)|y(?!\\w)");
  ASSERT_TRUE(tree);
  auto looks = detail::look_edges(*tree);
  ASSERT_TRUE(looks);
  ASSERT_EQ(looks->end_classes.size(), 2u);
  EXPECT_TRUE(looks->end_classes[0].contains(U'K'));
  EXPECT_TRUE(looks->end_classes[0].contains(0x212A));
  EXPECT_FALSE(looks->end_classes[0].contains(U'x'));
  EXPECT_TRUE(looks->end_classes[1].contains(0xE9));
  EXPECT_TRUE(looks->end_classes[1].contains(U'_'));
  EXPECT_FALSE(looks->end_classes[1].contains(U'-'));
}

// Address-like patterns whose look-arounds the edges settle: a year refused
// at the start, "(?!\w)" after a city that a separator or the end follows,
// "(?![\w-])" after a code at the end, a number that a comma or a word must
// follow. The last two are never settled: one spelled with an atomic group
// (which the twin's engine refuses), one whose "(?!b)" a "b" may follow
// inside the match.
const char* const kAddressPatterns[] = {
    "\\b(?!(?:19|20)\\d\\d\\s)\\d{1,4}[^\\S\\n]+(?:\\p{Lu}\\p{Ll}+[^\\S\\n]+){1,2}(?:Street|Road|Way)\\b"
    "(?:,?[^\\S\\n]+\\p{Lu}[\\p{L}'\xE2\x80\x99\\-]*(?!\\w)(?:[^\\S\\n]+[A-Z]{2}\\d(?![\\w-]))?)?"
    "|\\b\\p{Lu}[\\p{L}\\-]*(?i:stra\xC3\x9F" "e|weg)[^\\S\\n]*\\d{1,4},?[^\\S\\n]*\\d{5}[^\\S\\n]+\\p{Lu}[\\p{L}\\-]*(?!\\w)",
    "(?<![\\w.])\\d{2,4}(?!\\d)(?:-\\d{2})?(?![\\w/-])",
    "\\b\\d{1,4}(?=,|[^\\S\\n]\\p{Lu}\\p{Ll})",
    "\\b(?>\\d+)(?!\\w)",
    "\\d[ac]*(?!b)(?:b\\d)?",
};

const char* const kAddressPieces[] = {
    "12 Baker Street", "12 Baker Street, London", "12 Baker Street, London2", "12 Baker Street Lon-don AB1",
    "1999 Old Road", "2024 Old Road, Bath AB9-", "1ab5", "3cb", "7 \xC3\x96rn Ash Way, \xC3\x89ly_",
    "Hauptstra\xC3\x9F" "e 5, 10115 Berlin",
    "Hauptstra\xC3\x9F" "e 5 10115 Berlin_x", "\xC3\x96lWEG 3 12345 K\xC3\xB6ln-", "123-45", "1234/5", "a.123", "99-1x",
    " ", ", ", "\n", "x", "\xC3\xA9", "_", "-", "",
};

std::string address_text(std::mt19937& rng) {
  std::string text;
  const std::size_t pieces = std::size(kAddressPieces);
  for (std::size_t n = 1 + rng() % 6; n > 0; --n) text += kAddressPieces[rng() % pieces];
  return text;
}

// Where the twin settles a start, its answer is the program's on the whole
// text, with the twin's reads bounded anywhere (a window's edge).
TEST(LookEdges, SettledMatchesAreTheProgramsOwn) {
  std::mt19937 rng(48);
  for (const char* const& pattern : kAddressPatterns) {
    auto program = BacktrackProgram::compile(pattern);
    ASSERT_TRUE(program) << pattern;
    std::size_t settled = 0;
    for (int round = 0; round < 300; ++round) {
      const std::string text = address_text(rng);
      for (std::size_t at = 0; at <= text.size(); ++at) {
        if (!vk::unicode::is_char_boundary(text, at)) continue;
        const BacktrackResult whole = program->match_at(text, at, true);
        ASSERT_NE(whole.kind, BacktrackResult::Kind::Error);
        for (std::size_t read_to : {text.size(), at + rng() % (text.size() - at + 1)}) {
          const SettledMatch m = program->settled_match_at(text, at, read_to);
          if (m.kind == SettledMatch::Kind::Unsettled) continue;
          ++settled;
          if (m.kind == SettledMatch::Kind::NoMatch) {
            ASSERT_EQ(whole.kind, BacktrackResult::Kind::NoMatch) << pattern << " at " << at << " of '" << text << "'";
          } else {
            ASSERT_EQ(whole.kind, BacktrackResult::Kind::Match) << pattern << " at " << at << " of '" << text << "'";
            ASSERT_EQ(m.end, whole.end) << pattern << " at " << at << " of '" << text << "'";
            ASSERT_LE(m.end, read_to);
          }
        }
      }
    }
    if (&pattern >= &kAddressPatterns[std::size(kAddressPatterns) - 2]) {
      EXPECT_EQ(settled, 0u) << pattern;
    } else {
      EXPECT_GT(settled, 1000u) << pattern;
    }
  }
}

// The checks at the edges, one at a time: each failing one leaves the start
// to the program, the twin's match beside them is the program's.
TEST(LookEdges, ALookAroundFailingAtAnEdgeLeavesTheStartUnsettled) {
  auto program = BacktrackProgram::compile(kAddressPatterns[0]);
  ASSERT_TRUE(program);
  const struct {
    std::string text;
    std::size_t at;
    SettledMatch::Kind kind;
    std::size_t end;
  } cases[] = {
      {"12 Baker Street, London", 0, SettledMatch::Kind::Match, 23},
      {"x 12 Baker Street, London", 2, SettledMatch::Kind::Match, 25},
      // The year look-ahead fails at the start.
      {"1999 Old Road", 0, SettledMatch::Kind::Unsettled, 0},
      // A digit after the city fails "(?!\w)" at the twin's end.
      {"12 Baker Street, London2", 0, SettledMatch::Kind::Unsettled, 0},
      {"12 Baker Street, London AB1-", 0, SettledMatch::Kind::Unsettled, 0},
      {"12 Baker Street, London AB1 x", 0, SettledMatch::Kind::Match, 27},
      // No match of the twin: none of the program.
      {"12 Baker Lane", 0, SettledMatch::Kind::NoMatch, 0},
      {"Hauptstra\xC3\x9F" "e 5, 10115 Berlin", 0, SettledMatch::Kind::Match, 28},
  };
  for (const auto& c : cases) {
    const SettledMatch m = program->settled_match_at(c.text, c.at, c.text.size());
    EXPECT_EQ(m.kind, c.kind) << c.text;
    if (m.kind == SettledMatch::Kind::Match) {
      EXPECT_EQ(m.end, c.end) << c.text;
    }
  }
  // A twin that reads to where it was told to stop leaves the start too.
  const std::string text = "12 Baker Street, London and more";
  EXPECT_EQ(program->settled_match_at(text, 0, 20).kind, SettledMatch::Kind::Unsettled);
  EXPECT_EQ(program->settled_match_at(text, 0, 28).end, 23u);
}

// A look-ahead's test reads no further than the twin may either, whether
// the linear-time engine tests its body or the body needs a program of its
// own (a look-around inside).
TEST(LookEdges, ALookAheadNeedingTextPastTheReadLimitLeavesTheStartUnsettled) {
  const std::string text = "ab cdefz";
  for (const char* pattern : {"(?=[^\\n]*z)\\w+", "(?=[^\\n]*z(?!q))\\w+", "\\w+(?=[^\\n]*z)"}) {
    auto program = BacktrackProgram::compile(pattern);
    ASSERT_TRUE(program) << pattern;
    const SettledMatch whole = program->settled_match_at(text, 0, text.size());
    EXPECT_EQ(whole.kind, SettledMatch::Kind::Match) << pattern;
    EXPECT_EQ(whole.end, 2u) << pattern;
    EXPECT_EQ(program->settled_match_at(text, 0, 5).kind, SettledMatch::Kind::Unsettled) << pattern;
    EXPECT_EQ(program->settled_match_at(text, 0, 7).kind, SettledMatch::Kind::Unsettled) << pattern;
    EXPECT_EQ(program->settled_match_at(text, 0, 8).end, 2u) << pattern;
  }
}

}  // namespace
}  // namespace vk::regex_set
