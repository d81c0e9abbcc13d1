// Regex engine build and search: weights, prefilters, windows, lazy sets,
// the regex side of the artifact cursor and the engine's display texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <thread>

#include "vk/unicode.hpp"

#include "vk/search/regex_engine.hpp"

#include "../src/mapped_stop_scan.hpp"

namespace vk::search {
namespace {

using vk::regex_set::CompiledRegexSet;
using vk::regex_set::compile_regex_set;
using vk::regex_set::regex_set_find;

// ---------------------------------------------------------------- weight

TEST(Weight, SumOfSquaredCostsAndLengthTerms) {
  std::vector<RegexEnginePattern> patterns(2);
  patterns[0].text = std::string(10, 'a');
  patterns[0].cost = 1;
  patterns[1].text = std::string(130, 'b');
  patterns[1].cost = 1;
  patterns[1].value = 1;
  RegexArtifactCursor cursor;
  auto engine = build_regex_engine(std::move(patterns), {}, std::nullopt, ArtifactPolicy::Include,
                                   direct_literal_prefilter_builder(), cursor);
  ASSERT_TRUE(engine) << engine.error().message();
  EXPECT_EQ(engine->weight, 12u);
}

// ---------------------------------------------------------------- prefilters

TEST(BuildPrefilter, ChoosesTheForm) {
  auto builder = direct_literal_prefilter_builder();
  auto single = build_prefilter({"", "word", "word"}, false, false, builder);
  ASSERT_TRUE(single);
  ASSERT_TRUE(std::holds_alternative<SingleLiteralPrefilter>(*single));
  EXPECT_EQ(std::get<SingleLiteralPrefilter>(*single).needle, "word");

  auto positioned = build_prefilter({"", "word", "word"}, false, true, builder);
  ASSERT_TRUE(positioned);
  EXPECT_TRUE(std::holds_alternative<MatcherPrefilter>(*positioned));

  auto list = build_prefilter({"a", "b"}, true, false, builder);
  ASSERT_TRUE(list);
  ASSERT_TRUE(std::holds_alternative<NeedleListPrefilter>(*list));
  EXPECT_TRUE(std::get<NeedleListPrefilter>(*list).case_insensitive);

  auto five = build_prefilter({"a", "b", "c", "d", "e"}, false, false, builder);
  ASSERT_TRUE(five);
  EXPECT_TRUE(std::holds_alternative<MatcherPrefilter>(*five));

  auto long_list = build_prefilter({std::string(100, 'a'), std::string(29, 'b')}, false, false, builder);
  ASSERT_TRUE(long_list);
  EXPECT_TRUE(std::holds_alternative<MatcherPrefilter>(*long_list));

}

TEST(BuildPrefilter, LongNeedleListsKeepFirstOccurrencesInOrder) {
  // 100,000 needles, every one given twice and some empty: the matcher
  // gets each once, in first-occurrence order (and in linear time: a
  // pairwise duplicate check takes minutes here).
  std::vector<std::string> needles;
  std::vector<std::string> expected;
  for (int i = 0; i < 50'000; ++i) expected.push_back("n" + std::to_string(i * 7919 % 50'000));
  for (int round = 0; round < 2; ++round)
    for (const std::string& n : expected) {
      needles.push_back(n);
      if (needles.size() % 1000 == 0) needles.emplace_back();
    }
  std::vector<std::string> received;
  LiteralPrefilterBuilder builder = [&](std::vector<std::string> kept, bool ci) {
    received = kept;
    return direct_literal_prefilter_builder()(std::move(kept), ci);
  };
  auto prefilter = build_prefilter(std::move(needles), false, true, builder);
  ASSERT_TRUE(prefilter);
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(*prefilter_is_match(*prefilter, "x n4242 y"));
}

TEST(BuildPrefilter, NeedlesThatAreAllEmptyAlwaysRunThePattern) {
  bool builder_called = false;
  LiteralPrefilterBuilder builder = [&](std::vector<std::string> needles, bool ci) {
    builder_called = true;
    return direct_literal_prefilter_builder()(std::move(needles), ci);
  };
  for (bool case_insensitive : {false, true})
    for (bool positions : {false, true}) {
      auto all_empty = build_prefilter({"", ""}, case_insensitive, positions, builder);
      ASSERT_TRUE(all_empty);
      EXPECT_TRUE(*prefilter_is_match(*all_empty, "anything"));
      EXPECT_TRUE(*prefilter_is_match(*all_empty, ""));
    }
  // No literal matcher (and so no literal artifact slot) is involved.
  EXPECT_FALSE(builder_called);

  // A lazy windowed engine with such a prefilter searches the whole text.
  RegexPatternOptions po;
  po.lazy = true;
  po.prefilter_window_bytes = 3;
  po.prefilter_literals = {""};
  RegexArtifactCursor cursor;
  auto engine = build_regex_engine({{"b+", 0, std::nullopt, 0, 0}}, RegexOptions{}, po, ArtifactPolicy::Include,
                                   direct_literal_prefilter_builder(), cursor);
  ASSERT_TRUE(engine);
  auto found = regex_engine_search(*engine, "aaaaabbb");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (PackedSearchResult{0, 5, 8}));
}

struct NeedleCase {
  const char* needle;
  const char* text;
  bool expected;
};
class CaseInsensitiveNeedle : public ::testing::TestWithParam<NeedleCase> {};
TEST_P(CaseInsensitiveNeedle, Matches) {
  RegexPrefilter p = NeedleListPrefilter{{GetParam().needle}, true};
  auto r = prefilter_is_match(p, GetParam().text);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, GetParam().expected) << GetParam().needle << " in " << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Needles, CaseInsensitiveNeedle,
                         ::testing::Values(NeedleCase{"STRASSE", "die stra\xC3\x9F" "e", true},
                                           NeedleCase{"\xC3\xA9", "\xC3\x89t\xC3\xA9", true},
                                           NeedleCase{"\xC3\xA9", "\xC3\x89", true},
                                           NeedleCase{"abc", "xABCx", true}, NeedleCase{"abc", "ab", false},
                                           NeedleCase{"abc", "\xC3\xA9 ABD", false},
                                           NeedleCase{"123", "x123", true}, NeedleCase{"-", "a", false}));

// The slow twin of the case-insensitive needle test: every character
// decoded and mapped, at every character start, under both case maps.
bool naive_mapped_find(std::string_view text, const std::u32string& target, void (*map)(char32_t, std::u32string&)) {
  if (target.empty()) return true;
  for (std::size_t start = 0; start < text.size();) {
    auto first = vk::unicode::decode_utf8(text, start);
    std::u32string mapped;
    for (std::size_t i = start; i < text.size() && mapped.size() < target.size();) {
      auto d = vk::unicode::decode_utf8(text, i);
      if (d) map(d->cp, mapped);
      else mapped.push_back(vk::unicode::kReplacement);
      i += d ? d->len : 1;
    }
    if (mapped.size() >= target.size() && mapped.compare(0, target.size(), target) == 0) return true;
    start += first ? first->len : 1;
  }
  return false;
}

bool naive_needle_match(std::string_view text, std::string_view needle) {
  auto map_all = [](std::string_view s, void (*map)(char32_t, std::u32string&)) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
      auto d = vk::unicode::decode_utf8(s, i);
      if (d) map(d->cp, out);
      else out.push_back(vk::unicode::kReplacement);
      i += d ? d->len : 1;
    }
    return out;
  };
  if (text.find(needle) != std::string_view::npos) return true;
  bool ascii_text = vk::unicode::is_ascii(text), ascii_needle = vk::unicode::is_ascii(needle);
  if (ascii_needle && ascii_text) {
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
      std::size_t k = 0;
      while (k < needle.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                      std::tolower(static_cast<unsigned char>(needle[k])))
        ++k;
      if (k == needle.size()) return true;
    }
    return false;
  }
  if (naive_mapped_find(text, map_all(needle, vk::unicode::full_lower), vk::unicode::full_lower)) return true;
  return naive_mapped_find(text, map_all(needle, vk::unicode::full_upper), vk::unicode::full_upper);
}

TEST(Prefilter, CaseInsensitiveNeedleAgreesWithPlainMapping) {
  // Pieces whose case mappings differ in length or leave ASCII: sharp s,
  // dotted capital I, the Kelvin sign, a ligature, a final sigma, a stray
  // continuation byte and a truncated sequence.
  const std::vector<std::string> pieces = {"a", "A", "s", "S", "k", "K", "i", "I", "f", "F", " ", "1",
                                           "\xC3\x9F", "\xC4\xB0", "\xE2\x84\xAA", "\xEF\xAC\x81", "\xCF\x82",
                                           "\xCE\xA3", "\xC3\xA9", "\xC3\x89", "\x80", "\xE2\x84"};
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string text, needle;
    for (int n = rng() % 12; n > 0; --n) text += pieces[rng() % pieces.size()];
    for (int n = 1 + rng() % 3; n > 0; --n) needle += pieces[rng() % (pieces.size() - 2)];
    auto r = prefilter_is_match(NeedleListPrefilter{{needle}, true}, text);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, naive_needle_match(text, needle)) << "needle " << needle << " text " << text;
  }
  // Long texts (which the search steps through by byte tables), with the
  // needle's characters rare: present at most once, near the end.
  const std::vector<std::string> filler = {"x", "Y", " ", "Ã©", "Ä", "â", "Ð", ""};
  for (int round = 0; round < 200; ++round) {
    std::string text, needle;
    while (text.size() < 6000) text += filler[rng() % filler.size()];
    std::string tail;
    for (int n = 1 + rng() % 6; n > 0; --n) tail += pieces[rng() % pieces.size()];
    text += tail;
    for (int n = 1 + rng() % 3; n > 0; --n) needle += pieces[rng() % (pieces.size() - 2)];
    auto r = prefilter_is_match(NeedleListPrefilter{{needle}, true}, text);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, naive_needle_match(text, needle)) << "needle " << needle << " tail " << tail;
  }
  // The same pieces inside an ASCII run (passed sixteen bytes at a time up
  // to a byte that may start the needle), at every offset of a block and
  // right after a character beyond ASCII.
  for (int round = 0; round < 300; ++round) {
    std::string needle, piece;
    for (int n = 1 + rng() % 3; n > 0; --n) needle += pieces[rng() % (pieces.size() - 2)];
    for (int n = 1 + rng() % 4; n > 0; --n) piece += pieces[rng() % pieces.size()];
    std::string text(5000 + round % 40, 'x');
    if (round % 3 == 0) text += "\xC3\xA9";
    text += piece;
    text.append(100, 'y');
    auto r = prefilter_is_match(NeedleListPrefilter{{needle}, true}, text);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, naive_needle_match(text, needle)) << "needle " << needle << " piece " << piece;
  }
}

// Long texts whose ASCII letters often begin a needle: each stop of the
// byte skip is first screened by the pair of ASCII characters it begins,
// which must never drop a start whose mapping begins a needle (one-letter
// needles, letters followed by characters beyond ASCII, characters whose
// mapping is two letters, the needle at the very end). The texts hold
// capitals and the needles small letters, so that no needle is found as
// it is written and the mapped search decides.
TEST(Prefilter, CaseInsensitiveNeedlesAtCommonLetters) {
  const std::vector<std::string> pieces = {"O", "D", "L", "V", "S", "I", "K", " ", "X", "\xC3\x8D", "\xC3\x9F",
                                           "\xC5\xBF", "\xC4\xB0", "\xE2\x84\xAA", "\xEF\xAC\x81", "\x80"};
  const std::vector<std::string> needles = {"oddíl", "o", "od", "vložka", "ss", "st", "ﬁl", "k", "dl", "íd"};
  std::mt19937 rng(11);
  int found = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text = "\xC3\xA9";
    const std::size_t size = 4096 + rng() % 200;
    while (text.size() < size) text += pieces[rng() % pieces.size()];
    std::vector<std::string> list;
    for (int n = 1 + rng() % 2; n > 0; --n) list.push_back(needles[rng() % needles.size()]);
    bool expected = false;
    for (const std::string& needle : list) expected = expected || naive_needle_match(text, needle);
    found += expected ? 1 : 0;
    auto r = prefilter_is_match(NeedleListPrefilter{list, true}, text);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, expected) << "round " << round << " needle " << list[0];
  }
  EXPECT_GT(found, 100);
  // A needle only at the end, after a text of its first letter followed by
  // every other ASCII byte (none of them the needle's small letters).
  std::string text = "\xC3\xA9";
  while (text.size() < 5000)
    for (unsigned b = 1; b < 128; ++b)
      if (b != 'd' && b != 'D' && b != 'o') text += std::string("O") + static_cast<char>(b);
  for (const std::string end : {"OD", "Od", "O", "O\xC3\x8D"}) {
    const std::string t = text + end;
    EXPECT_EQ(*prefilter_is_match(NeedleListPrefilter{{"od"}, true}, t), end == "OD" || end == "Od") << end;
    EXPECT_EQ(*prefilter_is_match(NeedleListPrefilter{{"oí"}, true}, t), end == "O\xC3\x8D") << end;
    EXPECT_TRUE(*prefilter_is_match(NeedleListPrefilter{{"o"}, true}, t));
  }
  EXPECT_FALSE(*prefilter_is_match(NeedleListPrefilter{{"od"}, true}, text));
}

// Long texts passed by the byte scan, which stops only at bytes that may
// begin a character whose mapping starts a needle: two-byte characters of
// many lead bytes (some of which start a needle, most of which do not),
// three-byte characters, bytes that are no UTF-8 at all, and needles that
// begin with such a byte (mapped to U+FFFD, so that every stray byte is a
// start again), beside a text at the end that may or may not hold one.
TEST(Prefilter, CaseInsensitiveNeedlesPastTheByteScan) {
  struct ScanCase {
    const char* needle;
    std::vector<std::string> filler;  // the bulk of the text
  };
  const std::vector<std::string> latin = {"a", "e", "t", " ", "\xC3\xA1", "\xC3\xAD", "\xC5\xBE", "\xC5\x99",
                                          "\xC3\xB6", "\xC3\x9C", ".", "\n"};
  const std::vector<std::string> other = {"\xD0\xB0", "\xD0\x91", "\xCE\xB1", "\xCE\xA3", "\xCF\x82", "\xE2\x80\x94",
                                          "\xE2\x80\x9C", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", " "};
  // Bytes outside any character, none of them a lead byte that the scan
  // stops at whatever the needles (0xE0 and up, and the leads of two-byte
  // characters whose mapping is two characters, such as 0xC3 for ß).
  const std::vector<std::string> broken = {"x", "\x80", "\xBF", "\xC0\x80", "y", "\xC1"};
  const std::vector<std::string> broken_lead = {"x", "\xC3", "\xC3\xA9", "\x80", "y"};
  const std::vector<std::string> broken_high = {"x", "\x80", "\xE2\x80", "\xFF", "y"};
  const std::vector<ScanCase> cases = {
      {"oddíl", latin},           {"vložka", latin},         {"íd", latin},
      {"ÖL", latin},              {"straße", latin},         {"σ", other},
      {"бa", other},              {"—x", other},             {"中", other},
      {"\xE2\x84\xAA" "a", latin}, {"k", other},              {"i\xCC\x87", latin},
      {"\xC4\xB0", latin},        {"\xC5\xBF", latin},       {"ß", latin},
      {"\x80Y", broken},          {"\xC3X", broken_lead},   {"\xFF", broken_high},
      {"xy", broken},             {"\xEF\xAC\x81", latin},   {"FI", latin},
  };
  const std::vector<std::string> ends = {"",          "ODDÍL",  "VLOŽKA", "ÍD",        "öl",   "STRASSE", "Σ",
                                         "БA",        "—X",     "中",     "KA",        "K",    "İ",       "s",
                                         "\xC3\x9F", "\x80Y",  "\xC3X",  "\xFF",      "XY",   "fi",      "\xEF\xAC\x81",
                                         "\xE1\xBA\x9E"};
  std::mt19937 rng(23);
  int found = 0;
  for (const ScanCase& c : cases) {
    for (int round = 0; round < 24; ++round) {
      std::string text;
      const std::size_t size = 4096 + rng() % 300;
      while (text.size() < size) text += c.filler[rng() % c.filler.size()];
      text += ends[rng() % ends.size()];
      if (round % 4 == 0) text += c.filler[rng() % c.filler.size()];
      const bool expected = naive_needle_match(text, c.needle);
      found += expected ? 1 : 0;
      auto r = prefilter_is_match(NeedleListPrefilter{{c.needle}, true}, text);
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, expected) << "needle " << c.needle << " round " << round;
    }
  }
  EXPECT_GT(found, 60);
}

// Every scalar value whose lowercase or uppercase mapping begins as a
// needle's does, alone after a long text that begins no needle (so that the
// byte scan must stop at its first byte), followed by the rest of the needle
// or standing at the very end. The values come from the case maps
// themselves, so a lead byte the scan passes wrongly (a sign, ligature or
// compatibility letter that folds onto a letter of another script block)
// is found whatever it is.
TEST(Prefilter, CaseInsensitiveNeedlesFoundFromEveryCharacterMappedOntoTheirStart) {
  namespace u = vk::unicode;
  std::vector<char32_t> lower_first(0x110000, 0), upper_first(0x110000, 0);
  std::u32string buf;
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    buf.clear();
    u::full_lower(cp, buf);
    lower_first[cp] = buf.empty() ? 0 : buf[0];
    buf.clear();
    u::full_upper(cp, buf);
    upper_first[cp] = buf.empty() ? 0 : buf[0];
  }
  const auto mapped_first = [&](std::string_view s, bool upper) -> char32_t {
    const auto d = u::decode_utf8(s, 0);
    if (!d) return u::kReplacement;
    return upper ? upper_first[d->cp] : lower_first[d->cp];
  };
  // One list has more first letters than the sixteen-byte scan compares.
  const std::vector<std::vector<std::string>> lists = {
      {"k"},      {"s"},     {"i"},     {"ss"},    {"ka"},           {"st", "fi"}, {"\xC3\x9F"}, {"\xCF\x83"},
      {"\xC3\xA5"}, {"\xC4\xB1"}, {"\xCE\xBC"}, {"\xCE\xB8"}, {"\xD0\xB2"}, {"\xC3\xA9t"}, {"\xE1\xBA\x9E"},
      {"a", "b", "c", "d", "e", "f", "g", "h", "k"},
  };
  const std::vector<std::string> fillers = {"x", " ", "\xC3\xB1", "\xD0\xB6", "\xE2\x80\x94", "\xE4\xB8\xAD", "."};
  for (const std::vector<std::string>& list : lists) {
    std::vector<std::pair<char32_t, char32_t>> firsts;  // of each needle's lower and upper mapping
    for (const std::string& n : list) firsts.emplace_back(mapped_first(n, false), mapped_first(n, true));
    const auto starts = [&](char32_t cp) {
      for (const auto& [lo, up] : firsts)
        if ((lower_first[cp] != 0 && lower_first[cp] == lo) || (upper_first[cp] != 0 && upper_first[cp] == up))
          return true;
      return false;
    };
    std::string filler;
    for (const std::string& f : fillers)
      if (!starts(u::decode_utf8(f, 0)->cp)) filler += f;
    ASSERT_FALSE(filler.empty());
    std::string head;
    while (head.size() < 17 * 1024) head += filler;
    int checked = 0;
    for (char32_t cp = 1; cp < 0x110000; ++cp) {
      if ((cp >= 0xD800 && cp <= 0xDFFF) || !starts(cp)) continue;
      std::string c;
      u::append_utf8(c, cp);
      std::set<std::string> texts = {head + c};
      for (const std::string& n : list) {
        const std::string rest = n.substr(u::decode_utf8(n, 0)->len);
        texts.insert(head + c + rest);
        texts.insert(head + c + rest + filler);
      }
      for (const std::string& text : texts) {
        bool expected = false;
        for (const std::string& m : list) expected = expected || naive_needle_match(text, m);
        auto r = prefilter_is_match(NeedleListPrefilter{list, true}, text);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, expected) << "needle " << list[0] << " character U+" << std::hex << static_cast<std::uint32_t>(cp);
        ++checked;
      }
    }
    EXPECT_GT(checked, 0) << list[0];
    EXPECT_FALSE(*prefilter_is_match(NeedleListPrefilter{list, true}, head)) << list[0];
  }
}

// Needles found as they are written: at the start of a long text, across
// and past its first 16 KiB, and at its end. Some are found only as bytes:
// a needle that ends inside a character of the text or begins with one of
// its continuation bytes has a mapping of its own (U+FFFD for the broken
// part) which the text's characters never give.
TEST(Prefilter, CaseInsensitiveNeedlesWrittenAsTheyAreAnywhereInTheText) {
  struct WrittenCase {
    const char* needle;
    const char* written;  // how the text holds it
    const char* filler;
  };
  const std::vector<WrittenCase> cases = {
      {"Anna", "Anna", "xy "},
      {"anna", "ANNA", "xy "},
      {"Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e", "x\xC3\xB1 "},
      {"ab\xC3", "ab\xC3\xA9", "x\xC3\xB1 "},
      {"\xA9x", "\xC3\xA9x", "y\xC3\xB1 "},
      {"\xE2\x80", "\xE2\x80\x94", "y\xC3\xB1 "},
      {"\xFFq", "\xFFq", "y\xC3\xB1 "},
  };
  constexpr std::size_t kHead = 16 * 1024;
  for (const WrittenCase& c : cases) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{100}, kHead - 3, kHead, kHead + 1, std::size_t{40000}}) {
      for (const bool last : {false, true}) {
        std::string text;
        while (text.size() < at) text += c.filler;
        text.resize(at, ' ');
        text += c.written;
        if (!last)
          while (text.size() < 50000) text += c.filler;
        ASSERT_TRUE(naive_needle_match(text, c.needle)) << c.needle;
        auto r = prefilter_is_match(NeedleListPrefilter{{"zzz", c.needle}, true}, text);
        ASSERT_TRUE(r);
        EXPECT_TRUE(*r) << "needle " << c.needle << " at " << at << " last " << last;
      }
    }
  }
}

// Needles found as bytes (a single literal, a list written in one case):
// each list against texts of sizes around 1 KiB, of ASCII and of bytes
// from 0x80 up (three-byte characters, stray continuation bytes), with one
// needle at the start, the middle, the very end, cut off by the end, or
// missing, and fillers that begin a needle and stop short of it.
TEST(Prefilter, CaseSensitiveNeedlesAgreeWithASearchPerNeedle) {
  struct ListCase {
    std::vector<std::string> needles;
    std::string filler;
  };
  const std::vector<ListCase> cases = {
      {{" Nr"}, "Paid 5 EUR on 3 May 2020. N "},
      {{"2020x", "May 3"}, "Paid 5 EUR on 3 May 2020. "},
      {{"ab", "ba", "aab"}, "a b aa bb \xE2\x80\x94 "},
      {{"\xC3\xA9t\xC3\xA9", "x\xE2\x80"}, "\xC3\xA9 t x\xE2 \xE2\x80\x94 "},  // a first byte from 0x80 up
      {{"z", "zz"}, "abc "},                                                   // a one-byte needle
      {{"q1", "q2", "q3", "q4", "r5", "s6", "t7", "u8", "v9"}, "q r5 s t u v "},  // more first bytes than compared
      {{"k\x80", "kk"}, "k \x80 k\xC3\xA9 "},                                  // a second byte from 0x80 up
  };
  std::mt19937 rng(1024);
  for (const ListCase& c : cases) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{100}, std::size_t{1023},
                                   std::size_t{1024}, std::size_t{1040}, std::size_t{5000}}) {
      for (int where = 0; where < 5; ++where) {
        std::string text;
        while (text.size() < size) text += c.filler;
        text.resize(size);
        const std::string& needle = c.needles[rng() % c.needles.size()];
        std::string written = needle;
        const std::size_t at = where == 0 ? 0 : where == 1 ? size / 2 : size;
        if (where == 3) written.pop_back();  // cut off by the text's end
        if (where != 4) text.insert(std::min(at, text.size()), written);
        if (where == 3) text = text.substr(0, std::min(at, text.size()) + written.size());
        bool expected = false;
        for (const std::string& n : c.needles) expected = expected || text.find(n) != std::string::npos;
        auto list = prefilter_is_match(NeedleListPrefilter{c.needles, false}, text);
        ASSERT_TRUE(list);
        EXPECT_EQ(*list, expected) << "list " << c.needles[0] << " size " << size << " where " << where;
        auto single = prefilter_is_match(SingleLiteralPrefilter{needle}, text);
        ASSERT_TRUE(single);
        EXPECT_EQ(*single, text.find(needle) != std::string::npos) << needle << " size " << size << " where " << where;
      }
    }
  }
}

// Lists of needles beyond ASCII in texts too short for the byte scan,
// where each ASCII byte is looked at once for whether it starts any
// target: ASCII letters whose case maps reach other letters (the Kelvin
// sign, long s, dotted capital I) and needles that begin with one, against
// the mapping of each needle alone.
TEST(Prefilter, CaseInsensitiveNeedleListsInShortTextsAgreeWithPlainMapping) {
  struct ListCase {
    std::vector<std::string> needles;
    // Pieces of text besides the shared ones.
    std::vector<std::string> more_pieces = {};
  };
  const std::vector<ListCase> cases = {
      {{"\xE2\x84\xAA", "s"}},           // the Kelvin sign; a plain s
      {{"\xC5\xBFt", "\xC4\xB0x"}},      // long s, dotted capital I
      {{"k\xC3\xA9", "STRA\xC3\x9F" "E", "\xEF\xAC\x81"}},
      {{"\xCF\x82", "a b", "1\xC3\x89"}},  // final sigma, a space, a digit
      // ASCII bytes other than letters, each its own case (the bytes a
      // letter's other case lies at begin none of these needles).
      {{"@\xC3\xA9", "_1", "[", "\t\xC5\xBF"}, {"@", "`", "_", "\x7F", "[", "{", "\t", ")", "1"}},
  };
  const std::vector<std::string> pieces = {"a", "A", "s", "S", "k", "K", "i", "I", "t", "T", "x", " ", "1", "b",
                                           "\xC3\x9F", "\xC4\xB0", "\xE2\x84\xAA", "\xC5\xBF", "\xEF\xAC\x81",
                                           "\xCF\x82", "\xCE\xA3", "\xC3\xA9", "\xC3\x89", "\x80"};
  std::mt19937 rng(4096);
  for (const ListCase& c : cases) {
    std::vector<std::string> case_pieces = pieces;
    case_pieces.insert(case_pieces.end(), c.more_pieces.begin(), c.more_pieces.end());
    for (int round = 0; round < 1500; ++round) {
      std::string text;
      const int count = round % 10 == 0 ? 400 : static_cast<int>(rng() % 16);
      for (int n = count; n > 0; --n) text += case_pieces[rng() % case_pieces.size()];
      bool expected = false;
      for (const std::string& n : c.needles) expected = expected || naive_needle_match(text, n);
      auto r = prefilter_is_match(NeedleListPrefilter{c.needles, true}, text);
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, expected) << "list " << c.needles[0] << " text " << text;
    }
  }
}

// ASCII needle lists in ASCII text, which one pass folds for all needles
// (in texts of 1 KiB and more a scan of first bytes, or of first and
// second bytes when every needle has two): each list against texts of
// sizes on both sides of that length, with one needle's occurrence in
// either case at the start, the middle, the very end, cut off by the end,
// or missing, and fillers that begin another needle or a near miss of it.
TEST(Prefilter, CaseInsensitiveAsciiNeedleListsAgreeWithTheCharacterLoop) {
  struct ListCase {
    std::vector<std::string> needles;
    std::string filler;  // bytes repeated before and after the occurrence
  };
  const std::vector<ListCase> cases = {
      {{"eur"}, "x e u eu er "},
      {{"EUR", "usd"}, "Paid 5 Eu on 3 May 2020. "},
      {{"mr.", "mrs", "dr"}, "m r d. Mr D "},
      {{"a", "zq"}, "xyz "},
      {{"zq", "q"}, "xyz z "},
      {{"n4242", "IBAN", "bic:", "sw1ft"}, "ib an n42 4 bic sw1 "},
      {{"-x-", "x--"}, "x-- -y- - "},
      {{"qa", "qb", "qc", "qd", "qe"}, "q qf aq QF "},  // more second bytes than the pair scan compares
  };
  std::mt19937 rng(48);
  for (const ListCase& c : cases) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{100}, std::size_t{1023},
                                   std::size_t{1024}, std::size_t{1025}, std::size_t{5000}}) {
      for (int where = 0; where < 5; ++where) {
        std::string text;
        while (text.size() < size) text += c.filler;
        text.resize(size);
        const std::string& needle = c.needles[rng() % c.needles.size()];
        std::string written = needle;
        for (char& ch : written)
          if (rng() % 2) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::size_t at = where == 0 ? 0 : where == 1 ? size / 2 : size;
        if (where == 3) written.pop_back();  // cut off by the text's end
        if (where != 4) text.insert(std::min(at, text.size()), written);
        if (where == 3) text = text.substr(0, std::min(at, text.size()) + written.size());
        bool expected = false;
        for (const std::string& n : c.needles) expected = expected || naive_needle_match(text, n);
        auto r = prefilter_is_match(NeedleListPrefilter{c.needles, true}, text);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, expected) << "list " << c.needles[0] << " size " << size << " where " << where;
      }
    }
  }
}

// The stop scan of the case-insensitive needle search against its slow
// twin: first letters followed by second letters, by other letters, by
// bytes beyond ASCII and by the text's end; listed lead bytes, lead bytes
// of three and four bytes and bytes that stop nowhere; every offset of a
// sixteen-byte step and every start. A list longer than the scan compares
// leaves it empty.
TEST(MappedStopScan, FindsWhatTheSlowTwinFinds) {
  struct ScanSets {
    const char* name;
    std::string first, second, leads;
  };
  const std::vector<ScanSets> sets = {
      {"one pair", "tT", "eE", ""},
      {"no second", "oO", "", ""},
      {"no first", "", "dD", "\xC3"},
      {"leads", "aApP", "mM.", "\xC3\xC5"},
      {"full lists", "abcdefgh", "ijklmnop", "\x80\x9F\xA0\xBF\xC2\xC3\xD0\xDF"},
  };
  const std::string bytes = std::string("tTeEoOaApPmM.xyz ") + "\xC3\xA9\xC5\xBE\xE2\x80\x94\xF0\x9F\x98\x80\x80\xFF";
  std::mt19937 rng(31);
  for (const ScanSets& c : sets) {
    std::array<bool, 128> first{}, second{}, high{};
    for (const char b : c.first) first[static_cast<unsigned char>(b)] = true;
    for (const char b : c.second) second[static_cast<unsigned char>(b)] = true;
    for (const char b : c.leads) high[static_cast<unsigned char>(b) - 0x80] = true;
    const detail::MappedStopScan scan(first, second, high);
    ASSERT_FALSE(scan.empty()) << c.name;
    for (int round = 0; round < 200; ++round) {
      std::string text;
      const std::size_t size = rng() % 70;
      // Mostly bytes that stop nowhere, so that the steps pass many.
      while (text.size() < size) text += rng() % 4 == 0 ? bytes[rng() % bytes.size()] : 'x';
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      for (std::size_t at = 0; at <= text.size(); ++at)
        ASSERT_EQ(scan.find(p, at, text.size()), scan.find_slow(p, at, text.size()))
            << c.name << " round " << round << " at " << at;
    }
  }
  std::array<bool, 128> many{}, none{};
  for (unsigned b = 'a'; b <= 'i'; ++b) many[b] = true;
  EXPECT_TRUE(detail::MappedStopScan(many, none, none).empty());
  EXPECT_TRUE(detail::MappedStopScan(none, many, none).empty());
  std::array<bool, 128> leads{};
  for (unsigned b = 0x40; b < 0x49; ++b) leads[b] = true;
  EXPECT_TRUE(detail::MappedStopScan(none, none, leads).empty());
}

TEST(Prefilter, CaseSensitiveForms) {
  EXPECT_TRUE(*prefilter_is_match(SingleLiteralPrefilter{"ab"}, "xaby"));
  EXPECT_FALSE(*prefilter_is_match(SingleLiteralPrefilter{"ab"}, "xAby"));
  EXPECT_TRUE(*prefilter_is_match(NeedleListPrefilter{{"q", "by"}, false}, "xaby"));
  EXPECT_FALSE(*prefilter_is_match(NeedleListPrefilter{{"q", "BY"}, false}, "xaby"));
}

// ---------------------------------------------------------------- windows

TEST(Windows, AroundHitsMerged) {
  std::string text(100, 'a');
  using Hits = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(build_windows(Hits{{10, 12}}, text, 5), (std::vector<SearchWindow>{{5, 17}}));
  EXPECT_EQ(build_windows(Hits{{10, 12}, {16, 18}}, text, 5), (std::vector<SearchWindow>{{5, 23}}));
  EXPECT_EQ(build_windows(Hits{{10, 12}, {30, 32}}, text, 5), (std::vector<SearchWindow>{{5, 17}, {25, 37}}));
  EXPECT_EQ(build_windows(Hits{{1, 2}, {98, 99}}, text, 5), (std::vector<SearchWindow>{{0, 7}, {93, 100}}));
}

TEST(Windows, MoveToCharacterBoundaries) {
  std::string text = "aa\xC3\xA9" "bb\xC3\xA9" "cc";  // é at 2..4 and 6..8
  using Hits = std::vector<std::pair<std::size_t, std::size_t>>;
  // 5 - 2 = 3 lies inside the first é; 5 + 2 = 7 inside the second.
  EXPECT_EQ(build_windows(Hits{{5, 5}}, text, 2), (std::vector<SearchWindow>{{2, 8}}));
}

// The matches of the whole-text search that lie inside a window, for
// windows in order (apart, touching), out of order and overlapping, each
// against the pass over every window.
TEST(Windows, WholeTextMatchesKeptInsideAnyWindow) {
  auto set = compile_regex_set(std::vector<std::string>{"\\d+", "x*"}, false, true);
  ASSERT_TRUE(set.has_value());
  const std::string text = "12 abc 345 x 6789 xx 0 77 xxx 8";
  auto whole = regex_set_find(*set, text);
  ASSERT_TRUE(whole.has_value());
  using Windows = std::vector<SearchWindow>;
  for (const Windows& windows : std::vector<Windows>{
           {}, {{0, text.size()}}, {{0, 2}, {7, 10}, {18, 25}}, {{0, 3}, {3, 10}, {10, 17}}, {{5, 5}, {11, 11}},
           {{18, 25}, {0, 2}}, {{0, 12}, {7, 20}, {19, 31}}, {{3, 9}, {2, 4}, {20, 28}},
           {{0, 5}, {5, 3}}, {{0, 8}, {9, 2}}}) {
    PackedSearchResult want;
    for (std::size_t i = 0; i < whole->size(); i += 3) {
      const std::uint32_t s = (*whole)[i + 1], e = (*whole)[i + 2];
      if (std::any_of(windows.begin(), windows.end(), [&](const SearchWindow& w) { return w.start <= s && e <= w.end; }))
        want.insert(want.end(), {(*whole)[i], s, e});
    }
    auto got = find_regex_in_windows(*set, text, windows);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, sort_unique_triples(want)) << windows.size();
  }
}

TEST(SortUniqueTriples, ByPatternStartEnd) {
  std::vector<std::uint32_t> t = {2, 0, 1, 1, 5, 6, 1, 5, 6, 1, 2, 9, 2, 0, 0};
  EXPECT_EQ(sort_unique_triples(t), (PackedSearchResult{1, 2, 9, 1, 5, 6, 2, 0, 0, 2, 0, 1}));
}

// ---------------------------------------------------------------- engines

RegexEnginePattern pattern(std::string text, std::uint32_t value = 0) {
  RegexEnginePattern p;
  p.text = std::move(text);
  p.value = value;
  return p;
}

std::expected<RegexEngine, SearchEngineError> lazy_engine(std::string text, RegexPatternOptions po,
                                                          RegexArtifactCursor* cursor = nullptr) {
  RegexArtifactCursor local;
  po.lazy = true;
  std::vector<RegexEnginePattern> list;
  list.push_back(pattern(std::move(text)));
  return build_regex_engine(std::move(list), {}, std::move(po), ArtifactPolicy::Include,
                            direct_literal_prefilter_builder(), cursor ? *cursor : local);
}

// A lazy engine over several patterns, each pattern's value its index.
std::expected<RegexEngine, SearchEngineError> lazy_engine(const std::vector<std::string>& texts,
                                                          RegexPatternOptions po) {
  RegexArtifactCursor cursor;
  po.lazy = true;
  std::vector<RegexEnginePattern> list;
  for (std::size_t i = 0; i < texts.size(); ++i) list.push_back(pattern(texts[i], static_cast<std::uint32_t>(i)));
  return build_regex_engine(std::move(list), {}, std::move(po), ArtifactPolicy::Include,
                            direct_literal_prefilter_builder(), cursor);
}

// A lazy engine whose prefilter `literals` open windows of `width` bytes.
std::expected<RegexEngine, SearchEngineError> windowed_engine(std::string text, std::vector<std::string> literals,
                                                              std::uint64_t width) {
  RegexPatternOptions po;
  po.prefilter_literals = std::move(literals);
  po.prefilter_window_bytes = width;
  return lazy_engine(std::move(text), std::move(po));
}

TEST(RegexEngine, PlainListHasDerivedPrefilter) {
  RegexArtifactCursor cursor;
  std::vector<RegexEnginePattern> list;
  list.push_back(pattern("(?i)acme\\s+corp", 7));
  RegexOptions options;
  auto engine = build_regex_engine(std::move(list), options, std::nullopt, ArtifactPolicy::Include,
                                   direct_literal_prefilter_builder(), cursor);
  ASSERT_TRUE(engine) << engine.error().message();
  ASSERT_TRUE(engine->prefilter.has_value());
  ASSERT_TRUE(std::holds_alternative<NeedleListPrefilter>(*engine->prefilter));
  EXPECT_FALSE(engine->lazy());
  EXPECT_FALSE(engine->has_lookaround);
  EXPECT_EQ(engine->values, std::vector<std::uint32_t>{7});
  auto found = regex_engine_search(*engine, "x ACME  Corp");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (PackedSearchResult{0, 2, 12}));
  EXPECT_EQ(*regex_engine_search(*engine, "nothing here"), PackedSearchResult{});
}

TEST(RegexEngine, RejectingPrefilterLeavesLazySetAlone) {
  RegexPatternOptions po;
  po.prefilter_literals = {"needle"};
  auto engine = lazy_engine("n\\w+", po);
  ASSERT_TRUE(engine);
  EXPECT_TRUE(engine->pending());
  EXPECT_EQ(*regex_engine_search(*engine, "no match in this text"), PackedSearchResult{});
  EXPECT_TRUE(engine->pending());
  EXPECT_EQ(*regex_engine_search(*engine, "a needle"), (PackedSearchResult{0, 2, 8}));
  EXPECT_FALSE(engine->pending());
}

TEST(RegexEngine, PrefilterRegexGatesTheSearch) {
  RegexPatternOptions po;
  po.prefilter_regex = "\\d";
  auto engine = lazy_engine("[a-z]+", po);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine->prefilter_regex);
  EXPECT_EQ(*regex_engine_search(*engine, "abc"), PackedSearchResult{});
  EXPECT_TRUE(engine->pending());
  EXPECT_EQ(*regex_engine_search(*engine, "abc 1"), (PackedSearchResult{0, 0, 3}));
}

TEST(RegexEngine, WindowedSearchKeepsMatchesInsideWindows) {
  auto engine = windowed_engine("[a-z]k", {"k"}, 3);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(std::holds_alternative<MatcherPrefilter>(*engine->prefilter));
  // "ak" at bytes 0-2 and "bk" at 12-14; the last "k" has no letter before it.
  std::string text = "ak..........bk....k";
  auto found = regex_engine_find(*engine, text);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, (PackedSearchResult{0, 0, 2, 0, 12, 14}));
}

// A needle inside another ends first, so its hit comes first; the window of
// the longer hit must still reach back to that hit's start.
TEST(RegexEngine, WindowsReachBackToHitsReportedAfterLaterStartingOnes) {
  auto engine = windowed_engine("telefon", {"lef", "telefon"}, 1);
  ASSERT_TRUE(engine);
  auto found = regex_engine_find(*engine, "my telefon!");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, (PackedSearchResult{0, 3, 10}));
  using Hits = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::string text(40, 'a');
  EXPECT_EQ(build_windows(Hits{{5, 8}, {3, 10}}, text, 1), (std::vector<SearchWindow>{{2, 11}}));
  EXPECT_EQ(build_windows(Hits{{20, 22}, {3, 10}}, text, 1), (std::vector<SearchWindow>{{2, 11}, {19, 23}}));
}

TEST(RegexEngine, MatchAtInnerWindowEdgeFallsBackToWholeText) {
  auto engine = windowed_engine("\\d+", {"5"}, 1);
  ASSERT_TRUE(engine);
  // The window 3..6 cuts "12345678"; the whole-text match is outside it.
  EXPECT_EQ(*regex_engine_find(*engine, "12345678"), PackedSearchResult{});
  EXPECT_EQ(*regex_engine_find(*engine, "x 5 y"), (PackedSearchResult{0, 2, 3}));
}

TEST(RegexEngine, WindowsCoveringTheTextEqualWholeTextSearch) {
  auto engine = windowed_engine("[a-e]+", {"b", "d"}, 1000);
  ASSERT_TRUE(engine);
  std::string text = "abc xx dde b";
  auto set = compile_regex_set(std::vector<std::string>{"[a-e]+"}, false, true);
  auto whole = regex_set_find(*set, text);
  EXPECT_EQ(*regex_engine_find(*engine, text), sort_unique_triples(*whole));
}

// The text's facts handed in by the caller (each window's taken from the
// whole text's) give the matches a search that reads them from the text
// gives: over windows that cut the text amid characters the word rules read
// otherwise, complex scripts and ill-formed bytes, with and without
// look-arounds (which search the whole text); a case-folding prefilter
// reads the text's fold from the facts, with capitals that keep their byte
// length and one (U+0130) that does not.
TEST(RegexEngine, GivenTextFactsFindWhatTheTextsOwnFind) {
  struct Row {
    std::string pattern;
    std::uint32_t width;
    bool folded_prefilter = false;
  };
  const Row rows[] = {{"\\b\\w*k\\w*\\b", 2},
                      {"\\b\\w*k\\w*\\b", 6},
                      {"(?<=\\s)\\w*k\\B", 3},
                      {"\\b\\w*[k\\x{E9}]\\w*\\b", 4, true},
                      {"(?<=\\s)\\w*[k\\x{E9}]\\B", 3, true}};
  const std::vector<std::string> pieces = {"k",        "ak",           " ",            "x",    "\xC2\xB2", "\xC3\xA9",
                                           "\xE0\xB8\x81", "\xE6\x97\xA5", "\xFF",         ".",    "K",        "\xC3\x89",
                                           "\xC4\xB0"};
  std::mt19937 rng(20251);
  for (const Row& row : rows) {
    RegexPatternOptions po;
    po.prefilter_literals = {"k"};
    if (row.folded_prefilter) {
      po.prefilter_literals.push_back("\xC3\xA9");
      po.prefilter_case_insensitive = true;
    }
    po.prefilter_window_bytes = row.width;
    auto engine = lazy_engine(row.pattern, po);
    ASSERT_TRUE(engine) << engine.error().message();
    for (int round = 0; round < 300; ++round) {
      std::string text;
      for (int n = 1 + static_cast<int>(rng() % 20); n > 0; --n)
        text += pieces[rng() % (row.folded_prefilter ? pieces.size() : pieces.size() - 3)];
      const vk::regex_set::TextFacts facts = vk::regex_set::TextFacts::of(text);
      auto own = regex_engine_search(*engine, text);
      auto given = regex_engine_search(*engine, text, &facts);
      ASSERT_TRUE(own && given);
      EXPECT_EQ(*given, *own) << row.pattern << " over " << ::testing::PrintToString(text);
    }
  }
}

TEST(RegexEngine, LookAroundWithWindowsSearchesWholeText) {
  RegexPatternOptions po;
  po.prefilter_literals = {"x"};
  po.prefilter_window_bytes = 2;
  auto engine = lazy_engine("(?<=-)\\w+(?=-)", po);
  ASSERT_TRUE(engine);
  EXPECT_TRUE(engine->has_lookaround);
  EXPECT_EQ(*regex_engine_find(*engine, "-abcdefx-"), PackedSearchResult{});
  EXPECT_EQ(*regex_engine_find(*engine, "-ax- -bbbbbbb-"), (PackedSearchResult{0, 1, 3}));
}

// Look-around rows with windows: the screen (the patterns without their
// word assertions and look-arounds, searched in place in the whole text)
// answers for texts where no window can
// hold a match; every answer must be the whole-text search kept inside the
// windows.
TEST(RegexEngine, ScreenedLookAroundWindowsEqualWholeTextSearch) {
  struct Row {
    std::vector<std::string> patterns;
    std::vector<std::string> needles;  // none overlaps itself or another, so their hits are their occurrences
  };
  const std::vector<Row> rows = {
      {{"(?<=-)\\w+(?=-)"}, {"x"}},
      {{"(?:^|\\n|[^\\S\\n])(\\p{Lu}\\p{Ll}+)(?![\\p{L}\\p{N}\\p{M}])(?:\\s*,\\s*den)(?![\\p{L}\\p{N}\\p{M}])"},
       {"den"}},
      {{"(?<!\\w)AB[\\s\\-./]?\\d{2}(?!\\w)"}, {"AB"}},
      {{"\\bx\\d+\\b(?=;)|^\\d$"}, {"x"}},
      {{"(?i)(?<=tel:)\\s*\\d+"}, {"tel"}},
      {{"(?<=-)\\w+(?=-)", "(?<!\\w)AB[\\s\\-./]?\\d{2}(?!\\w)"}, {"x", "AB"}},
      {{"(?<!\\w)\\d+(?=;)", "Tel:(?![.])"}, {"Tel"}},
      // Text edges kept by the screen, read in the whole text: a window
      // that starts after the text's start has no "^" at its own start.
      {{"(?:^|\\n|[^\\S\\n])[Ee]n\\s+(\\p{Lu}\\p{Ll}+)(?![\\p{L}\\p{N}\\p{M}])(?:\\s*,?\\s*(?:a|el))(?![\\p{L}\\p{N}\\p{M}])"},
       {"en "}},
      {{"(?m)^x\\d+(?=;)|(?<![a-z])42$"}, {"x", "42"}},
      {{"\\Ax(?![^;])|;\\z"}, {"x", ";"}},
      // Look-arounds the screen drops wherever they stand: negated classes,
      // case folding, two-byte members and a two-byte character before
      // the match, one under a quantifier, one inside another.
      {{"(?<=[éö])x(?![^;])", "(?i)(?<!é)a(?=\\d)"}, {"x", "a"}},
      {{"(?:(?=\\d)\\w)+;", "(?<![\\p{Ll}-])Otto(?!,)"}, {";", "Otto"}},
      {{"(?<=(?<!x)-)\\d"}, {"-"}},
  };
  // "\xff" puts ill-formed bytes inside windows, which the screen leaves
  // to the set.
  const std::vector<std::string> pieces = {"den", ", ", " ", "\n", "Köln", "ö", "Otto", "-", ";", "x", "7", "42",
                                           "AB", "tel:", "Tel:", "a", "é", ".", "Éa", " Otto, den ", "x42;", "\xff",
                                           "en ", "Ronda", "el", " en Otto a."};
  std::mt19937 rng(1);
  for (const Row& row : rows) {
    std::size_t empty = 0, found = 0;  // answers with and without matches, over both widths
    for (std::uint32_t width : {0u, 2u, 12u}) {
      RegexPatternOptions po;
      po.prefilter_literals = row.needles;
      po.prefilter_window_bytes = width;
      auto set = compile_regex_set(row.patterns, false, true);
      ASSERT_TRUE(set) << set.error().message();
      auto engine = lazy_engine(row.patterns, po);
      for (int round = 0; round < 300; ++round) {
        // A fresh engine once the screen has given up (after a few calls it
        // did not clear): every answer here is to come through the screen.
        if (engine && !engine->window_screen_active()) engine = lazy_engine(row.patterns, po);
        ASSERT_TRUE(engine) << engine.error().message();
        ASSERT_TRUE(engine->has_lookaround);
        ASSERT_TRUE(engine->window_screen_active()) << row.patterns[0];
        std::string text;
        const int count = 1 + static_cast<int>(rng() % 24);
        for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
        std::vector<std::pair<std::size_t, std::size_t>> hits;
        for (const std::string& needle : row.needles)
          for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            hits.emplace_back(at, at + needle.size());
        std::sort(hits.begin(), hits.end());
        auto want = find_regex_in_windows(*set, text, build_windows(hits, text, width));
        if (hits.empty()) want = PackedSearchResult{};
        ASSERT_TRUE(want) << want.error().message();
        // Every other call with the text's facts, which tell the screen
        // whether the text is valid UTF-8.
        const vk::regex_set::TextFacts facts = vk::regex_set::TextFacts::of(text);
        auto got = round % 2 == 0 ? regex_engine_find(*engine, text) : regex_engine_find(*engine, text, &facts);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, *want) << row.patterns[0] << " over \"" << text << "\", window " << width << ", facts "
                               << (round % 2);
        (want->empty() ? empty : found) += 1;
      }
    }
    EXPECT_GT(empty, 0u) << row.patterns[0];
    EXPECT_GT(found, 0u) << row.patterns[0];
  }
}

TEST(RegexEngine, ScreenOnlyWhereThePatternsReadWithoutAssertions) {
  const auto screened = [](std::string pattern, std::optional<std::uint32_t> window) {
    RegexPatternOptions po;
    po.prefilter_literals = {"a"};
    po.prefilter_window_bytes = window;
    auto engine = lazy_engine(std::move(pattern), po);
    EXPECT_TRUE(engine) << engine.error().message();
    return engine && engine->has_window_screen();
  };
  EXPECT_TRUE(screened("(?<=-)a(?!b)", 4));
  EXPECT_FALSE(screened("(?<=-)a(?!b)", std::nullopt));  // no windows: the whole text is searched anyway
  EXPECT_FALSE(screened("\\ba\\b", 4));                   // no look-around: windows are searched alone
  EXPECT_FALSE(screened("(a)(?=b)\\1", 4));               // a back-reference
  EXPECT_FALSE(screened("(?>a+)(?=b)", 4));               // an atomic group
  // One pattern the screen cannot read turns it off for the whole engine.
  RegexPatternOptions po;
  po.prefilter_literals = {"a"};
  po.prefilter_window_bytes = 4;
  auto pair = lazy_engine(std::vector<std::string>{"(?<=-)a(?!b)", "(a)(?=b)\\1"}, po);
  ASSERT_TRUE(pair) << pair.error().message();
  EXPECT_TRUE(pair->has_lookaround);
  EXPECT_FALSE(pair->has_window_screen());
  EXPECT_FALSE(pair->window_screen_active());
}

// A screen that does not clear only adds its cost to the whole-text run:
// after a few such calls in a row the engine stops screening, and a call the
// screen clears starts the count again. Answers are the same throughout.
TEST(RegexEngine, ScreenGivesUpAfterConsecutiveCallsItDoesNotClear) {
  RegexPatternOptions po;
  po.prefilter_literals = {"a"};
  po.prefilter_window_bytes = 4;
  auto engine = lazy_engine("(?<=-)ab(?=-)", po);
  ASSERT_TRUE(engine) << engine.error().message();
  ASSERT_TRUE(engine->has_window_screen());
  const auto find = [&](std::string_view text) {
    auto r = regex_engine_find(*engine, text);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : PackedSearchResult{};
  };
  // Cleared calls never use the set: it stays uncompiled.
  EXPECT_EQ(find("x ac -a-"), PackedSearchResult{});
  EXPECT_TRUE(engine->pending());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(find("ab"), PackedSearchResult{});  // screened, not cleared
  EXPECT_FALSE(engine->pending());
  EXPECT_EQ(find("ac"), PackedSearchResult{});  // cleared: the count starts again
  for (int i = 0; i < 3; ++i) EXPECT_EQ(find("-ab"), PackedSearchResult{});
  EXPECT_TRUE(engine->window_screen_active());
  EXPECT_EQ(find("-ab-"), (PackedSearchResult{0, 1, 3}));  // the fourth in a row
  EXPECT_FALSE(engine->window_screen_active());
  EXPECT_EQ(find("ac"), PackedSearchResult{});
  EXPECT_FALSE(engine->window_screen_active());  // given up for good
  EXPECT_EQ(find("x -ab- ab"), (PackedSearchResult{0, 3, 5}));
}

// What the screen clears, seen by the set staying uncompiled: it searches
// each window in place, so "^", "$", "\A" and "\z" hold only where they
// hold in the whole text; where it does not clear, the set decides.
TEST(RegexEngine, ScreenReadsTheTextEdgesInTheWholeText) {
  struct Case {
    std::string pattern;
    std::string needle;
    std::uint32_t width;  // 0: each window is a needle's hit, so a window's own start is no text start
    std::string text;
    bool cleared;
    PackedSearchResult found;
  };
  const std::string signed_in =
      "(?:^|\\n|[^\\S\\n])[Ee]n\\s+(\\p{Lu}\\p{Ll}+)(?![\\p{L}\\p{N}\\p{M}])(?:\\s*,?\\s*(?:a|el))(?![\\p{L}\\p{N}\\p{M}])";
  const std::vector<Case> cases = {
      {signed_in, "en ", 32, "often Otto a.", true, {}},
      {signed_in, "en ", 32, "en Otto a.", false, {0, 0, 9}},
      {signed_in, "en ", 32, "Firma en Ronda 5.", false, {}},  // "Rond" + "a": only the look-ahead refuses it
      {"^ab(?=c)", "ab", 0, "xx abc", true, {}},
      {"\\Aab(?=c)", "ab", 0, "xx abc", true, {}},
      {"(?m)^ab(?=c)", "ab", 0, "xx abc", true, {}},
      {"(?m)^ab(?=c)", "ab", 0, "xx abc\nabc", false, {0, 7, 9}},
      {"ab(?!c)$", "ab", 0, "ab abd", true, {}},
      {"ab(?!c)\\z", "ab", 0, "ab abd ab", false, {0, 7, 9}},
      {"(?<=ab)x", "x", 0, "cx", false, {}},
  };
  for (const Case& c : cases) {
    RegexPatternOptions po;
    po.prefilter_literals = {c.needle};
    po.prefilter_window_bytes = c.width;
    auto engine = lazy_engine(c.pattern, po);
    ASSERT_TRUE(engine) << engine.error().message();
    ASSERT_TRUE(engine->has_window_screen()) << c.pattern;
    auto found = regex_engine_find(*engine, c.text);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(*found, c.found) << c.pattern << " over " << c.text;
    EXPECT_EQ(engine->pending(), c.cleared) << c.pattern << " over " << c.text;
  }
}

TEST(RegexEngine, FailingLazyCompileIsRetried) {
  auto engine = lazy_engine("(", {});
  ASSERT_TRUE(engine);
  for (int i = 0; i < 2; ++i) {
    auto r = regex_engine_find(*engine, "text");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), SearchEngineError::Kind::RegexBuild);
    EXPECT_TRUE(r.error().message().starts_with("Failed to build regex engine: Failed to compile pattern 0: "))
        << r.error().message();
    EXPECT_TRUE(engine->pending());
  }
}

TEST(RegexEngine, ConcurrentFirstUseCompilesOneVisibleSet) {
  auto engine = lazy_engine("\\w+", {});
  ASSERT_TRUE(engine);
  std::vector<const CompiledRegexSet*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = *get_or_build_regex_set(*engine); });
  for (auto& t : threads) t.join();
  for (const CompiledRegexSet* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_FALSE(engine->pending());
}

TEST(RegexEngine, OptionsWithoutLazyIgnorePrefilters) {
  RegexPatternOptions po;
  po.prefilter_literals = {"zzz"};
  po.prefilter_window_bytes = 4;
  RegexArtifactCursor cursor;
  std::vector<RegexEnginePattern> list;
  list.push_back(pattern("a"));
  auto engine = build_regex_engine(std::move(list), {}, po, ArtifactPolicy::Include,
                                   direct_literal_prefilter_builder(), cursor);
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->prefilter);
  EXPECT_FALSE(engine->prefilter_window_bytes);
  EXPECT_FALSE(engine->lazy());
}

// ---------------------------------------------------------------- cursor

TEST(RegexCursor, LoadEmptyEntryCompilesAndAdvances) {
  std::vector<std::string> supplied = {""};
  RegexArtifactCursor cursor{ArtifactMode::Load, nullptr, supplied, 0};
  auto set = build_regex_set_with_cursor({"a"}, false, true, cursor, true);
  ASSERT_TRUE(set);
  EXPECT_EQ(cursor.next, 1u);
  auto missing = build_regex_set_with_cursor({"a"}, false, true, cursor, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), SearchEngineError::Kind::MissingRegexArtifact);
  EXPECT_EQ(missing.error().message(), "Missing prepared regex artifact at index 1");
}

TEST(RegexCursor, CollectAppendsOneEntryPerSlot) {
  std::vector<std::string> collected;
  RegexArtifactCursor cursor{ArtifactMode::Collect, &collected, {}, 0};
  RegexPatternOptions po;
  po.prefilter_regex = "\\d";
  auto engine = lazy_engine("a", po, &cursor);
  ASSERT_TRUE(engine);
  EXPECT_EQ(collected.size(), 2u);  // the prefilter regex, then the lazy set
}

TEST(RegexCursor, LazyLoadPastEntriesIsMissing) {
  RegexArtifactCursor cursor{ArtifactMode::Load, nullptr, {}, 0};
  auto engine = lazy_engine("a", {}, &cursor);
  ASSERT_FALSE(engine);
  EXPECT_EQ(engine.error().message(), "Missing prepared regex artifact at index 0");
}

TEST(RegexEngineErrors, DisplayTexts) {
  using E = SearchEngineError;
  EXPECT_EQ(E::literal_build("x").message(), "Failed to build literal engine: x");
  EXPECT_EQ(E::regex_build("y").message(), "Failed to build regex engine: y");
  EXPECT_EQ(E::invalid_packed_result(EngineKind::Literal, 7).message(),
            "literal returned an invalid packed search result with length 7");
  EXPECT_EQ(E::invalid_packed_result(EngineKind::Regex, 4).message(),
            "regex returned an invalid packed search result with length 4");
  EXPECT_EQ(E::invalid_utf8_span(5, 3).message(), "Invalid UTF-8 span: 5..3");
  EXPECT_EQ(E::missing_regex_artifact(2).message(), "Missing prepared regex artifact at index 2");
  EXPECT_EQ(E::missing_aho_artifact(0).message(), "Missing prepared Aho artifact at index 0");
}

TEST(RegexEngine, LiteralBuilderErrorsPassThroughUnchanged) {
  LiteralPrefilterBuilder failing = [](std::vector<std::string>, bool)
      -> std::expected<LiteralMatcher, SearchEngineError> {
    return std::unexpected(SearchEngineError::invalid_artifact("cursor"));
  };
  RegexPatternOptions po;
  po.lazy = true;
  po.prefilter_literals = {"a", "b"};
  po.prefilter_window_bytes = 8;
  RegexArtifactCursor cursor;
  std::vector<RegexEnginePattern> list;
  list.push_back(pattern("a|b"));
  auto engine = build_regex_engine(std::move(list), {}, po, ArtifactPolicy::Include, failing, cursor);
  ASSERT_FALSE(engine);
  EXPECT_EQ(engine.error().kind(), SearchEngineError::Kind::InvalidArtifact);
  EXPECT_EQ(engine.error().text(), "cursor");
}

}  // namespace
}  // namespace vk::search
