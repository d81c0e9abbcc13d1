// The word-boundary decision of a searched text against its slow twin: the
// neighbour test everywhere, or, in a valid text with complex-script
// characters under the Unicode rule, the bits of the full UAX #29
// segmentation. Texts mix simple and complex scripts with ill-formed bytes,
// so positions are asked before and after the text's validity is known and
// on both sides of a long segment that the local scans give up on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vk/unicode.hpp"
#include "word_boundary.hpp"

namespace vk::regex_set::detail {
namespace {

namespace u = vk::unicode;

bool twin_word_char(char32_t c, bool unicode) {
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) || c == '_';
  return unicode && (u::is_alphabetic(c) || u::is_numeric(c));
}

bool twin_alnum(char32_t c) { return (c < 0x80 && std::isalnum(static_cast<int>(c))) || u::is_alphabetic(c) || u::is_numeric(c); }

bool twin_complex(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto d = u::decode_utf8(text, i);
    if (!d) {
      ++i;
      continue;
    }
    const char32_t c = d->cp;
    if ((c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
        (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
        (c >= 0x20000 && c <= 0x2FA1F))
      return true;
    i += d->len;
  }
  return false;
}

// The character starting or ending at p, decoded the slow way.
std::optional<char32_t> twin_char_at(std::string_view text, std::size_t p) {
  auto d = u::decode_utf8(text, p);
  return d ? std::optional<char32_t>(d->cp) : std::nullopt;
}

std::optional<char32_t> twin_char_before(std::string_view text, std::size_t p) {
  for (std::size_t len = 1; len <= 4 && len <= p; ++len)
    if (auto d = u::decode_utf8(text, p - len); d && d->len == len) return d->cp;
  return std::nullopt;
}

// Whether p lies inside a well-formed character, found the slow way: a
// continuation byte that continues none is a unit of its own.
bool twin_inside_char(std::string_view text, std::size_t p) {
  for (std::size_t back = 1; back <= 3 && back <= p; ++back)
    if (auto d = u::decode_utf8(text, p - back); d && d->len > back) return true;
  return false;
}

// Bit p for every p in [0, size + 1].
std::vector<bool> twin_bits(std::string_view text, bool unicode) {
  std::vector<bool> bits(text.size() + 2, false);
  if (unicode && u::is_valid_utf8(text) && twin_complex(text)) {
    const std::vector<std::size_t> bounds = u::word_boundaries(text);
    bits[0] = bits[text.size()] = true;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
      bool alnum = false;
      for (std::size_t i = bounds[k]; i < bounds[k + 1];) {
        const u::Decoded d = u::decode_utf8_unchecked(text.data() + i);
        alnum = alnum || twin_alnum(d.cp);
        i += d.len;
      }
      if (alnum) bits[bounds[k]] = bits[bounds[k + 1]] = true;
    }
    return bits;
  }
  for (std::size_t p = 0; p <= text.size(); ++p) {
    if (twin_inside_char(text, p)) continue;
    auto before = twin_char_before(text, p);
    auto at = twin_char_at(text, p);
    bits[p] = (before && twin_word_char(*before, unicode)) != (at && twin_word_char(*at, unicode));
  }
  return bits;
}

std::string random_text(std::mt19937& rng) {
  std::string long_thai;
  for (int i = 0; i < 80; ++i) long_thai += "\xE0\xB8\x81";
  const std::string pieces[] = {
      "ab", " ", "7", "_", ".", "-", "x1", "\xC3\xA9", "\xD0\x96\xD0\xB8", "\xCE\xB1", "\xCC\x81",  // Latin, Cyrillic, Greek, a mark
      "\xE2\x80\x94", "\xE3\x80\x82", "\xE2\x80\x8D",                                              // dash, ideographic stop, ZWJ
      "\xE6\x97\xA5\xE6\x9C\xAC", "\xE0\xB9\x84\xE0\xB8\x97", "\xE3\x81\x8B", "\xED\x95\x9C",      // Han, Thai, kana, Hangul
      "\xF0\x9F\x87\xA8\xF0\x9F\x87\xBF", long_thai,                                               // flags, one long segment
      "\x80", "\xC3", "\xE6\x97", "\xFF", "\xED\xA0\x80",                                          // ill-formed
  };
  std::string text;
  for (std::size_t n = rng() % 40; n > 0; --n) {
    // Ill-formed bytes, the long segment and flags are rarer.
    const std::size_t kinds = rng() % 4 == 0 ? std::size(pieces) : std::size(pieces) - 7;
    text += pieces[rng() % kinds];
  }
  return text;
}

TEST(WordBoundaryInfo, AgreesWithSlowTwinInEveryOrderOfQuestions) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(rng);
    const bool unicode = round % 5 != 0;
    const std::vector<bool> expected = twin_bits(text, unicode);
    std::vector<std::size_t> order(text.size() + 2);
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
    // Ascending, then shuffled on a fresh information, asked twice.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) std::shuffle(order.begin(), order.end(), rng);
      const WordBoundaryInfo info = WordBoundaryInfo::of(text, unicode);
      for (int repeat = 0; repeat < 2; ++repeat)
        for (std::size_t p : order)
          ASSERT_EQ(info.is_boundary(p), expected[p])
              << "offset " << p << (unicode ? " unicode" : " ascii") << " in " << ::testing::PrintToString(text);
    }
  }
}

// An ill-formed text: no edge inside a well-formed character, and one before
// a continuation byte that continues none (a unit that is no word
// character, which both engines see as such), under either rule.
TEST(WordBoundaryInfo, StrayContinuationByteIsANonWordUnit) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    bool unicode;  // the Unicode rule's answer
    bool ascii;    // the ASCII rule's
  };
  const Case cases[] = {
      {"j\x80", 1, true, true},           {"\x80j", 1, true, true},
      {". \x80", 2, false, false},        {"\xC3\xA9\x80", 1, false, false},
      {"\xC3\xA9\x80", 2, true, false}, {"\xE6\x97\xA5\x9F", 2, false, false},
  };
  for (const Case& c : cases)
    for (bool unicode : {true, false})
      EXPECT_EQ(WordBoundaryInfo::of(c.text, unicode).is_boundary(c.offset), unicode ? c.unicode : c.ascii)
          << ::testing::PrintToString(std::string(c.text)) << " at " << c.offset << (unicode ? " unicode" : " ascii");
}

// Texts where the engine's \b can disagree with the set's rule: segmented
// ones, and those holding a character that is a word character to one of
// the set's rule and the engine's \w only (a number that is no decimal
// digit, a mark, a connector, a joiner); ill-formed bytes are none to
// either. The ASCII rule's edges are written as ASCII ones for the engine
// too, so no text needs them under it.
TEST(WordBoundaryInfo, EdgesByRuleWhereTheTwoRulesReadACharacterOtherwise) {
  struct Case {
    std::string_view text;
    bool by_rule;  // under the Unicode rule
  };
  const Case cases[] = {
      {"", false},
      {"ab_12 .-", false},
      // Letters, an Arabic-Indic digit, Greek, a dash and quotes.
      {"caf\xC3\xA9 \xD0\x96\xD0\xB8 \xD9\xA3 \xCE\xB1 \xE2\x80\x93 \xE2\x80\x9C", false},
      {"\xFF\x80 \xC3", false},
      {"m\xC2\xB2", true},          // superscript two
      {"\xC2\xBD", true},           // one half
      {"\xE2\x91\xA0", true},       // circled one
      {"a\xE2\x80\xBF" "b", true},  // undertie, a connector
      {"e\xCC\x81", true},          // combining acute accent
      {"\xE2\x80\x8D", true},       // zero width joiner
      {"ab \xFF\xC2\xB2", true},
      {"\xE6\x97\xA5", true},       // Han: segmented
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(std::string(c.text));
    EXPECT_EQ(WordBoundaryInfo::of(c.text, true).edges_by_rule(), c.by_rule) << shown;
    EXPECT_FALSE(WordBoundaryInfo::of(c.text, false).edges_by_rule()) << shown;
  }
}

// The check looks only at characters whose lead byte may begin one that the
// two rules read differently: every code point, alone and in the middle of
// ASCII text (where many bytes are read at a time, the character straddling
// two such blocks), answers as the two rules tell (or as segmented).
TEST(WordBoundaryInfo, EdgesByRuleAnswersForEveryCodePoint) {
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const bool differ = twin_word_char(c, true) != u::is_word_char(c);
    std::string alone;
    u::append_utf8(alone, c);
    const std::string among = std::string(15, 'a') + alone + std::string(40, ' ');
    const WordBoundaryInfo info = WordBoundaryInfo::of(among, true);
    ASSERT_EQ(info.edges_by_rule(), differ || info.segmented()) << "U+" << std::hex << unsigned(c);
    if (differ || c < 0x800) {
      const WordBoundaryInfo one = WordBoundaryInfo::of(alone, true);
      ASSERT_EQ(one.edges_by_rule(), differ || one.segmented()) << "U+" << std::hex << unsigned(c);
    }
  }
}

// The odd spans of a text: each character the two rules read differently
// and each ill-formed byte on its own, against a loop that decodes every
// character and asks the two rules; texts of such characters among
// letters, two-, three- and four-byte characters the rules read alike (met
// again and again), truncated sequences and stray bytes.
TEST(OddSpans, EqualACharacterLoop) {
  auto twin = [](std::string_view text) {
    std::vector<OddSpan> out;
    for (std::size_t i = 0; i < text.size();) {
      if (static_cast<unsigned char>(text[i]) < 0x80) {
        ++i;
        continue;
      }
      const auto d = u::decode_utf8(text, i);
      const std::size_t len = d ? d->len : 1;
      if (!d || twin_word_char(d->cp, true) != u::is_word_char(d->cp))
        out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + len)});
      i += len;
    }
    return out;
  };
  struct Case {
    std::string_view text;
    std::vector<OddSpan> spans;
  };
  const Case cases[] = {
      {"", {}},
      {"plain ASCII", {}},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", {}},
      {"m\xC2\xB2", {{1, 3}}},
      {"e\xCC\x81x\xE2\x80\xBF", {{1, 3}, {4, 7}}},
      {"\xFF" "a\xC3", {{0, 1}, {2, 3}}},
      {"\xE2\x82" "A", {{0, 1}, {1, 2}}},
      {"\xC2\xBD\xC2\xBD", {{0, 2}, {2, 4}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(odd_spans(c.text), c.spans) << ::testing::PrintToString(std::string(c.text));
    EXPECT_EQ(twin(c.text), c.spans) << ::testing::PrintToString(std::string(c.text));
  }
  const std::vector<std::string> pieces = {
      "a", "Z", "1", " ", ".", "\xC3\xA9", "\xC2\xA0", "\xC2\xB2", "\xCC\x81", "\xD9\xA3",
      "\xE2\x82\xAC", "\xE2\x80\xBF", "\xE2\x80\x8D", "\xE2\x91\xA0", "\xEF\xBC\xA1",
      "\xF0\x9F\x98\x80", "\xF0\x9D\x9F\x8E", "\xFF", "\x80", "\xE2\x82", "\xF0\x9F"};
  std::mt19937 rng(2048);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t n = rng() % 60; n > 0; --n) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(odd_spans(text), twin(text)) << ::testing::PrintToString(text);
  }
}

// The facts a caller finds once per text: each one, alone and together
// with the others, against the passes of WordBoundaryInfo::of and the
// validator.
TEST(TextFacts, FoundForEachKindOfText) {
  struct Case {
    std::string_view text;
    bool ascii, complex, differ, valid;
  };
  const Case cases[] = {
      {"", true, false, false, true},
      {"ab_12 .-", true, false, false, true},
      {"caf\xC3\xA9 \xE2\x80\x93", false, false, false, true},  // Latin letter, dash
      {"m\xC2\xB2", false, false, true, true},                     // superscript two
      {"\xE6\x97\xA5 m\xC2\xB2", false, true, false, true},     // Han: segmented, differ not asked
      {"a\xFF", false, false, false, false},
      {"\xE0\xB8\x81\x80", false, true, false, false},          // Thai and a stray continuation
      {"e\xCC\x81 \xC3", false, false, true, false},              // a mark, a cut character
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(std::string(c.text));
    const TextFacts f = TextFacts::of(c.text);
    EXPECT_EQ(f.ascii(), c.ascii) << shown;
    EXPECT_EQ(f.complex_script(), c.complex) << shown;
    EXPECT_EQ(f.chars_differ(), c.differ) << shown;
    EXPECT_EQ(f.valid_utf8(), c.valid) << shown;
    EXPECT_EQ(f.size(), c.text.size()) << shown;
    const WordBoundaryInfo info = WordBoundaryInfo::of(c.text, true);
    EXPECT_EQ(info.segmented(), c.complex) << shown;
    EXPECT_EQ(info.edges_by_rule(), c.complex || c.differ) << shown;
  }
}

// The digit runs of a text (TextFacts::digit_runs): the runs of decimal
// digits that follow no word character, as \d and \w read the characters,
// with what follows each.
TEST(TextFacts, DigitRunsFollowNoWordCharacter) {
  using Run = TextFacts::DigitRun;
  constexpr std::uint8_t kEnd = TextFacts::kAfterEnd;
  constexpr std::uint8_t kHigh = TextFacts::kAfterNonAscii;
  struct Case {
    std::string_view text;
    std::vector<Run> runs;
  };
  const Case cases[] = {
      {"", {}},
      {"12 x3 _4 5", {{0, 2, ' '}, {9, 1, kEnd}}},
      {"a-12.345", {{2, 2, '.'}, {5, 3, kEnd}}},
      {"1/22/333-4", {{0, 1, '/'}, {2, 2, '/'}, {5, 3, '-'}, {9, 1, kEnd}}},
      {"\xC3\xA9" "12 \xCC\x81" "3", {}},                                  // after a letter, after a mark
      {"\xD9\xA1" "2\xD9\xA3 \xEF\xBC\x91", {{0, 3, ' '}, {6, 1, kEnd}}},  // Arabic-Indic, fullwidth
      {"\xC2\xB2" "1 \xE2\x80\x94" "2", {{2, 1, ' '}, {7, 1, kEnd}}},        // superscript two, a dash
      {"\xFF" "12\xC3" "3\xD9", {{1, 2, kHigh}, {4, 1, kHigh}}},            // ill-formed bytes
      {"7\xC2\xA0" "8\xE2\x84\xAA", {{0, 1, kHigh}, {3, 1, kHigh}}},       // a no-break space, the Kelvin sign
  };
  // A lead that admits the runs of two digits followed by a space.
  CompiledRegexSet::DigitLead two_then_space{std::uint64_t{1} << 2};
  two_then_space.after[2][' ' / 64] |= std::uint64_t{1} << (' ' % 64);
  CompiledRegexSet::DigitLead any_length{~std::uint64_t{0}};
  any_length.after.fill(CompiledRegexSet::DigitLead::kAnyAfter);
  for (const Case& c : cases) {
    const TextFacts f = TextFacts::of(c.text);
    const TextFacts::DigitRuns* runs = f.digit_runs(c.text);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->runs, c.runs) << ::testing::PrintToString(std::string(c.text));
    std::vector<std::uint32_t> admitted;
    for (std::uint32_t i = 0; i < c.runs.size(); ++i) {
      const Run& run = c.runs[i];
      if (run.chars == 2 && run.after == ' ') admitted.push_back(i);
      EXPECT_EQ(two_then_space.admits(run.chars, run.after), run.chars == 2 && run.after == ' ');
    }
    EXPECT_EQ(runs->count(two_then_space), admitted.size());
    EXPECT_EQ(runs->admitted(two_then_space), admitted);
    EXPECT_EQ(runs->count(any_length), c.runs.size());
    EXPECT_EQ(runs->admitted(any_length).size(), c.runs.size());
    // Copies share the runs; a window's facts have none.
    const TextFacts copy = f;
    EXPECT_EQ(copy.digit_runs(c.text), runs);
    EXPECT_EQ(f.window(c.text, 0, c.text.size()).digit_runs(c.text), nullptr);
  }
}

// The digit runs against a loop over the characters as \d and \w read
// them (an ill-formed byte is neither), on texts of every kind.
TEST(TextFacts, DigitRunsEqualACharacterLoop) {
  std::mt19937 rng(4848);
  const char* digits[] = {"1", "42", "\xD9\xA3", "\xEF\xBC\x97", "\xE0\xA5\xAA", "9 "};
  for (int round = 0; round < 1500; ++round) {
    std::string text = random_text(rng);
    for (int k = static_cast<int>(rng() % 6); k > 0; --k)
      text.insert(rng() % (text.size() + 1), digits[rng() % std::size(digits)]);
    std::vector<TextFacts::DigitRun> expected;
    bool word_before = false, in_run = false, kept = false;
    for (std::size_t p = 0; p < text.size();) {
      const auto d = vk::unicode::decode_utf8(text, p);
      if (d && vk::unicode::is_decimal_digit(d->cp)) {
        if (!in_run) {
          in_run = true;
          kept = !word_before;
          if (kept) expected.push_back({static_cast<std::uint32_t>(p), 0});
        }
        if (kept) ++expected.back().chars;
      } else {
        if (in_run && kept) {
          const auto byte = static_cast<unsigned char>(text[p]);
          expected.back().after = byte < 0x80 ? byte : TextFacts::kAfterNonAscii;
        }
        in_run = false;
      }
      word_before = d && vk::unicode::is_word_char(d->cp);
      p += d ? d->len : 1;
    }
    const TextFacts f = TextFacts::of(text);
    const TextFacts::DigitRuns& runs = *f.digit_runs(text);
    ASSERT_EQ(runs.runs, expected) << ::testing::PrintToString(text);
    // The runs a lead admits, from the runs' index, against a filter.
    CompiledRegexSet::DigitLead lead{rng() & 0x7E};
    for (auto& codes : lead.after) codes = {std::uint64_t{rng()} << 32 | rng(), std::uint64_t{rng()} << 32 | rng(), rng() % 4};
    if (round % 3 == 0) lead.after[1] = CompiledRegexSet::DigitLead::kAnyAfter;
    std::vector<std::uint32_t> admitted;
    for (std::uint32_t i = 0; i < expected.size(); ++i)
      if (lead.admits(expected[i].chars, expected[i].after)) admitted.push_back(i);
    ASSERT_EQ(runs.admitted(lead), admitted) << ::testing::PrintToString(text);
    ASSERT_EQ(runs.count(lead), admitted.size());
  }
}

// The runs a lead admits, on texts with fewer runs than the lead has
// lengths (asked one by one) and with many more (found through the index
// by length and code, kept up to the text's longest run): against the runs
// the text has, each asked whether the lead admits it. The texts hold runs
// of lengths up to past the longest the index tells apart (63), each
// followed by one of several bytes, and leads that admit lengths longer
// than any run of the text.
TEST(TextFacts, DigitRunsAdmittedEqualEachRunAsked) {
  const std::string_view afters[] = {" ", ".", "-", "/", "\xC2\xA0", ""};
  struct LeadCase {
    const char* name;
    std::uint64_t lengths;
    bool any_after;  // every code after each length, else random codes
  };
  const LeadCase leads[] = {
      {"one length", std::uint64_t{1} << 3, false},
      {"two lengths, any code", (std::uint64_t{1} << 2) | (std::uint64_t{1} << 5), true},
      {"the longest", std::uint64_t{1} << 63, false},
      {"every length, any code", ~std::uint64_t{0}, true},
      {"every length", ~std::uint64_t{0}, false},
      {"random lengths", 0, false},
  };
  std::mt19937 rng(48048);
  for (const std::size_t runs_wanted : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5},
                                        std::size_t{64}, std::size_t{65}, std::size_t{300}}) {
    for (int round = 0; round < 8; ++round) {
      std::string text;
      for (std::size_t r = 0; r < runs_wanted; ++r) {
        const std::size_t len = round % 3 == 0 ? 1 + rng() % 70 : round % 3 == 1 ? 1 + r % 66 : 1 + rng() % 3;
        for (std::size_t k = 0; k < len; ++k) text += static_cast<char>('0' + rng() % 10);
        std::string_view after = afters[rng() % std::size(afters)];
        if (after.empty() && r + 1 < runs_wanted) after = " ";  // only the last run ends the text
        text += after;
      }
      const TextFacts f = TextFacts::of(text);
      const TextFacts::DigitRuns& runs = *f.digit_runs(text);
      ASSERT_EQ(runs.runs.size(), runs_wanted) << ::testing::PrintToString(text);
      for (const LeadCase& c : leads) {
        CompiledRegexSet::DigitLead lead{c.lengths != 0 ? c.lengths : (std::uint64_t{rng()} << 32 | rng())};
        for (auto& codes : lead.after)
          codes = c.any_after ? CompiledRegexSet::DigitLead::kAnyAfter
                              : CompiledRegexSet::DigitLead::AfterCodes{std::uint64_t{rng()} << 32 | rng(),
                                                                        std::uint64_t{rng()} << 32 | rng(), rng() % 4};
        std::vector<std::uint32_t> admitted;
        for (std::uint32_t i = 0; i < runs.runs.size(); ++i)
          if (lead.admits(runs.runs[i].chars, runs.runs[i].after)) admitted.push_back(i);
        EXPECT_EQ(runs.admitted(lead), admitted) << c.name << ", " << runs_wanted << " runs";
        EXPECT_EQ(runs.count(lead), admitted.size()) << c.name << ", " << runs_wanted << " runs";
      }
    }
  }
}

// The digit runs of `text` found by decoding every character as \d and \w
// read it (an ill-formed byte is neither): the twin of the runs' scan.
std::vector<TextFacts::DigitRun> runs_by_characters(std::string_view text) {
  std::vector<TextFacts::DigitRun> expected;
  bool word_before = false, in_run = false, kept = false;
  for (std::size_t p = 0; p < text.size();) {
    const auto d = u::decode_utf8(text, p);
    if (d && u::is_decimal_digit(d->cp)) {
      if (!in_run) {
        in_run = true;
        kept = !word_before;
        if (kept) expected.push_back({static_cast<std::uint32_t>(p), 0});
      }
      if (kept) ++expected.back().chars;
    } else {
      if (in_run && kept) {
        const auto byte = static_cast<unsigned char>(text[p]);
        expected.back().after = byte < 0x80 ? byte : TextFacts::kAfterNonAscii;
      }
      in_run = false;
    }
    word_before = d && u::is_word_char(d->cp);
    p += d ? d->len : 1;
  }
  return expected;
}

// Every decimal digit beyond ASCII begins a run wherever it stands: after
// a space, at the text's start, right after a character whose lead byte
// the scan passes (a dash, a Latin letter that keeps the run out), and
// right after a character led by the same byte. The scan stops only at the
// bytes a digit can begin with; a lead left out of them loses its digits'
// runs.
TEST(TextFacts, DigitRunsStartAtEveryDecimalDigit) {
  struct Context {
    std::string_view before;
    bool kept;  // whether the run follows no word character
  };
  const Context contexts[] = {
      {"", true},
      {"a ", true},
      {"\xE2\x80\x94", true},  // an em dash, led by a byte no digit begins with
      {"\xC2\xA0", true},       // a no-break space
      {"\xC3\xA9", false},      // a Latin letter: no run follows it
  };
  std::size_t digits = 0;
  for (char32_t c = 0x80; c < 0x110000; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || !u::is_decimal_digit(c)) continue;
    ++digits;
    std::string digit;
    u::append_utf8(digit, c);
    for (const Context& ctx : contexts) {
      const std::string text = std::string(ctx.before) + digit + "7 " + digit;
      const TextFacts f = TextFacts::of(text);
      const TextFacts::DigitRuns* runs = f.digit_runs(text);
      ASSERT_NE(runs, nullptr);
      std::vector<TextFacts::DigitRun> want;
      if (ctx.kept) want.push_back({static_cast<std::uint32_t>(ctx.before.size()), 2, ' '});
      want.push_back({static_cast<std::uint32_t>(ctx.before.size() + digit.size() + 2), 1, TextFacts::kAfterEnd});
      ASSERT_EQ(runs->runs, want) << "U+" << std::hex << static_cast<std::uint32_t>(c) << " after "
                                  << ::testing::PrintToString(std::string(ctx.before));
    }
    // After a character led by the same byte that is no digit: the lead
    // byte's next code point when it is none, else its previous one.
    for (const char32_t other : {c + 1, c - 1}) {
      if (u::is_decimal_digit(other) || u::is_word_char(other) || (other >= 0xD800 && other <= 0xDFFF)) continue;
      std::string text;
      u::append_utf8(text, other);
      if (static_cast<unsigned char>(text[0]) != static_cast<unsigned char>(digit[0])) continue;
      const std::size_t at = text.size();
      text += digit;
      const TextFacts f = TextFacts::of(text);
      ASSERT_EQ(f.digit_runs(text)->runs, (std::vector<TextFacts::DigitRun>{{static_cast<std::uint32_t>(at), 1, TextFacts::kAfterEnd}}))
          << "U+" << std::hex << static_cast<std::uint32_t>(c) << " after U+" << static_cast<std::uint32_t>(other);
    }
  }
  EXPECT_GT(digits, 500U);
}

// The runs' scan against the character loop on texts of pieces led by the
// bytes the scan stops at and by those it passes: digits of every lead,
// letters, marks and signs that share those leads, complex-script letters,
// characters of four bytes, cut-short sequences and stray bytes; short
// texts and texts long enough that the scan passes whole blocks.
TEST(TextFacts, DigitRunsPassOnlyBytesThatBeginNoDigit) {
  const std::string_view pieces[] = {
      "1", "42", " ", "x", "_", "-",
      "\xD9\xA3", "\xDB\xB4", "\xDF\x81",                    // Arabic-Indic, extended, NKo digits
      "\xE0\xA5\xAA", "\xE1\x81\x82", "\xEA\x98\xA3",     // Devanagari, Myanmar, Vai digits
      "\xEF\xBC\x97", "\xF0\x9D\x9F\x8E",                   // fullwidth seven, mathematical bold zero
      "\xD9\x84", "\xDB\x94", "\xDF\x8A",                    // an Arabic letter, full stop; an NKo letter
      "\xE0\xA4\x95", "\xE1\x80\x80", "\xEA\x99\x80",     // Devanagari and Myanmar letters, a Cyrillic one
      "\xEF\xBC\x8C", "\xF0\x9F\x98\x80",                   // a fullwidth comma, an emoji
      "\xC3\xA9", "\xE2\x80\x94", "\xC2\xB2", "\xCC\x81", // a letter, a dash, superscript two, a mark
      "\xE4\xB8\x80",                                           // a Han ideograph
      "\xE0\xA5", "\xF0\x9D\x9F", "\xD9", "\x80", "\xFF",  // cut-short digits, stray bytes
  };
  struct Size {
    const char* name;
    std::size_t most_pieces;
    int rounds;
  };
  const Size sizes[] = {{"short", 6, 2000}, {"medium", 40, 600}, {"long", 400, 60}};
  std::mt19937 rng(5151);
  for (const Size& size : sizes) {
    for (int round = 0; round < size.rounds; ++round) {
      std::string text;
      // Some texts draw from a few pieces only, so long stretches hold no stop.
      const std::size_t kinds = round % 2 == 0 ? std::size(pieces) : 3;
      const std::size_t first = rng() % (std::size(pieces) - kinds + 1);
      for (std::size_t n = 1 + rng() % size.most_pieces; n > 0; --n) text += pieces[first + rng() % kinds];
      const TextFacts f = TextFacts::of(text);
      ASSERT_EQ(f.digit_runs(text)->runs, runs_by_characters(text)) << size.name << " " << ::testing::PrintToString(text);
    }
  }
}

// Searches on several threads at once ask one text's facts (or copies of
// them) for its digit runs: the runs are found once, every thread reads
// those same runs, and they are the text's, on texts of every size.
TEST(TextFacts, DigitRunsFoundOnceForEveryThread) {
  const std::string_view pieces[] = {"12", " ", "x", "\xD9\xA3", "\xC3\xA9", "7/8", "\xEF\xBC\x97", "\xFF"};
  std::mt19937 rng(7171);
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{100}, std::size_t{20000}}) {
    std::string text;
    while (text.size() < size) text += pieces[rng() % std::size(pieces)];
    const TextFacts facts = TextFacts::of(text);
    constexpr std::size_t kThreads = 8;
    std::vector<const TextFacts::DigitRuns*> seen(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const TextFacts copy = facts;
        seen[t] = (t % 2 == 0 ? facts : copy).digit_runs(text);
      });
    }
    for (std::thread& th : threads) th.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->runs, runs_by_characters(text)) << size << " bytes";
    for (std::size_t t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << size << " bytes, thread " << t;
  }
}

// The runs a lead admits when at most so many, one walk: none (nullopt)
// past the bound, else the runs admitted() gives, on texts with few runs
// (each run asked), with many (the index's slices) and around the number
// between, at bounds around the count.
TEST(TextFacts, DigitRunsAdmittedWithinABound) {
  std::mt19937 rng(6161);
  for (const std::size_t runs_wanted :
       {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{17}, std::size_t{21}, std::size_t{40}, std::size_t{200}}) {
    for (int round = 0; round < 20; ++round) {
      std::string text;
      for (std::size_t r = 0; r < runs_wanted; ++r) {
        for (std::size_t k = 1 + rng() % 4; k > 0; --k) text += static_cast<char>('0' + rng() % 10);
        text += rng() % 2 == 0 ? " " : "/";
      }
      const TextFacts f = TextFacts::of(text);
      const TextFacts::DigitRuns& runs = *f.digit_runs(text);
      ASSERT_EQ(runs.runs.size(), runs_wanted);
      CompiledRegexSet::DigitLead lead{round % 4 == 0 ? ~std::uint64_t{0} : (std::uint64_t{rng()} & 0x1E)};
      for (auto& codes : lead.after)
        codes = round % 3 == 0 ? CompiledRegexSet::DigitLead::kAnyAfter
                               : CompiledRegexSet::DigitLead::AfterCodes{std::uint64_t{rng()} << 32 | rng(),
                                                                         std::uint64_t{rng()} << 32 | rng(), rng() % 4};
      std::vector<std::uint32_t> admitted;
      for (std::uint32_t i = 0; i < runs.runs.size(); ++i)
        if (lead.admits(runs.runs[i].chars, runs.runs[i].after)) admitted.push_back(i);
      const std::size_t n = admitted.size();
      for (const std::size_t most : {std::size_t{0}, n == 0 ? 0 : n - 1, n, n + 1, runs_wanted / 2, runs_wanted}) {
        const auto within = runs.admitted_within(lead, most);
        if (n > most) {
          EXPECT_FALSE(within.has_value()) << runs_wanted << " runs, " << n << " admitted, at most " << most;
        } else {
          ASSERT_TRUE(within.has_value()) << runs_wanted << " runs, " << n << " admitted, at most " << most;
          EXPECT_EQ(*within, admitted) << runs_wanted << " runs, at most " << most;
        }
      }
      EXPECT_EQ(runs.admitted(lead), admitted);
    }
  }
}

// A window's facts taken from the whole text's are the facts found in the
// window itself, for every window: cut at character boundaries or inside a
// character, of valid and ill-formed texts, with and without complex
// scripts and characters the two word rules read otherwise.
TEST(TextFacts, WindowFactsEqualTheWindowsOwn) {
  std::mt19937 rng(20251);
  const std::string fixed[] = {"plain ascii", "na\xC3\xAFve m\xC2\xB2 x", "\xE6\x97\xA5 ab \xC2\xB2",
                               "ab \xFF\xC3\xA9", "\xE2\x80\x94 ok \xE2\x80\x94"};
  std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
  for (int round = 0; round < 300; ++round) texts.push_back(random_text(rng).substr(0, 48));
  for (const std::string& text : texts) {
    const TextFacts whole = TextFacts::of(text);
    for (std::size_t start = 0; start <= text.size(); ++start) {
      for (std::size_t end = start; end <= text.size(); ++end) {
        const TextFacts got = whole.window(text, start, end);
        const TextFacts want = TextFacts::of(std::string_view(text).substr(start, end - start));
        const auto shown = [&] {
          return ::testing::PrintToString(text) + " [" + std::to_string(start) + ", " + std::to_string(end) + ")";
        };
        ASSERT_EQ(got.ascii(), want.ascii()) << shown();
        ASSERT_EQ(got.complex_script(), want.complex_script()) << shown();
        ASSERT_EQ(got.chars_differ(), want.chars_differ()) << shown();
        ASSERT_EQ(got.valid_utf8(), want.valid_utf8()) << shown();
        ASSERT_EQ(got.size(), end - start) << shown();
      }
    }
  }
}

// Built from the facts, the information answers every offset as the one
// that reads the text itself, whichever order the offsets are asked in.
TEST(TextFacts, BoundaryInformationFromFactsEqualsTheTextsOwn) {
  std::mt19937 rng(613);
  for (int round = 0; round < 1500; ++round) {
    const std::string text = random_text(rng);
    const bool unicode = round % 5 != 0;
    const TextFacts facts = TextFacts::of(text);
    const WordBoundaryInfo own = WordBoundaryInfo::of(text, unicode);
    const WordBoundaryInfo given = WordBoundaryInfo::of(text, unicode, facts);
    ASSERT_EQ(given.segmented(), own.segmented()) << ::testing::PrintToString(text);
    ASSERT_EQ(given.edges_by_rule(), own.edges_by_rule()) << ::testing::PrintToString(text);
    std::vector<std::size_t> order(text.size() + 2);
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t p : order)
      ASSERT_EQ(given.is_boundary(p), own.is_boundary(p))
          << "offset " << p << (unicode ? " unicode" : " ascii") << " in " << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace vk::regex_set::detail
