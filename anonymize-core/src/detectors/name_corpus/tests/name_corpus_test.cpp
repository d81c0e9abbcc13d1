// The name-corpus pass: chains and their scores, CJK names, the two modes,
// the dedupe and filter stages against naive twins, the stage counts, the
// gate and run in the detector table, and the span errors.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <vk/core/name_corpus.hpp>
#include <vk/core/support_data.hpp>
#include <vk/pipeline/detector_table.hpp>

#include "../name_text.hpp"
#include "corpus_fixture.hpp"

namespace vk::core {
namespace {

using Found = std::vector<std::pair<std::string, double>>;

NameCorpusResult run_pass(std::string_view text, NameCorpusMode mode, std::span<const Finding> deny = {}) {
  const auto data = test_corpus(mode);
  auto result = detect_name_corpus(*data, text, mode, deny);
  EXPECT_TRUE(result.has_value()) << text;
  if (!result) return {};
  for (const Finding& f : result->findings) {
    EXPECT_EQ(f.label, "person");
    EXPECT_EQ(f.source, FindingSource::Regex);
    EXPECT_FALSE(f.source_detail.has_value());
    EXPECT_FALSE(f.caller.has_value());
    EXPECT_EQ(f.text, text.substr(f.start, f.end - f.start));
  }
  return std::move(*result);
}

Found names(std::string_view text, NameCorpusMode mode = NameCorpusMode::Full) {
  Found out;
  for (const Finding& f : run_pass(text, mode).findings) out.emplace_back(f.text, f.score);
  return out;
}

struct Case {
  std::string text;
  Found expected;
};

void check(const std::vector<Case>& cases, NameCorpusMode mode) {
  for (const Case& c : cases) EXPECT_EQ(names(c.text, mode), c.expected) << c.text;
}

TEST(NameChains, ScoresInFullMode) {
  check(
      {
          {"Dr. Anna Schmidt", {{"Dr. Anna Schmidt", 0.95}}},                // abbreviated title and a period
          {"Herr. Anna Schmidt", {{"Anna Schmidt", 0.9}}},                   // an unabbreviated title stops at "."
          {"Herr Schmidt kam", {{"Herr Schmidt", 0.95}}},
          {"we met Anna\nSchmidt", {{"Anna", 0.5}}},                         // no chain over a line break
          {"we met Anna today", {{"Anna", 0.5}}},
          {"Anna came", {}},                                                 // lone given name at the text start
          {"It rained. Anna came", {}},                                      // ... and after ". "
          {"WE MET ANNA", {}},                                               // lone all-caps given name
          {"WE MET ANNA SCHMIDT", {{"ANNA SCHMIDT", 0.9}}},
          {"we met Smith", {}},                                              // lone surname
          {"we met Smith J today", {{"Smith J", 0.7}}},                      // surname and initial
          {"we met J. Smith today", {{"J. Smith", 0.7}}},                    // an initial's period joins
          {"we met Anna Zebra", {{"Anna Zebra", 0.7}}},                      // name and capitalized word
          {"we met Schmidt, Anna today", {{"Schmidt, Anna", 0.9}}},          // a comma does not stop a chain
          {"we met Anna    Schmidt", {{"Anna    Schmidt", 0.9}}},            // four spaces join
          {"we met Anna     Schmidt", {{"Anna", 0.5}}},                      // five do not
          {"we met Anna; Schmidt", {{"Anna", 0.5}}},
          {"met Anna Maria John Pierre Jean Klaus", {{"Anna Maria John Pierre Jean", 0.9}, {"Klaus", 0.5}}},
          {"met Anna van Berg", {{"Anna van Berg", 0.9}}},                   // particle as connector
          {"met Maria de Dupont", {{"Maria de Dupont", 0.9}}},
          {"met Anna D'Souza", {{"Anna D'Souza", 0.9}}},
          {"met Anna Schmidt Bank", {}},                                     // organisation word in the span
          {"at the Bank", {}},
      },
      NameCorpusMode::Full);
}

TEST(NameChains, NonWesternEvidence) {
  check(
      {
          {"we met Rajesh today", {{"Rajesh", 0.5}}},                 // lone non-Western name
          {"Rajesh came", {}},                                         // ... at a sentence start
          {"we met Rajesh s/o Kumar", {{"Rajesh s/o Kumar", 0.9}}},    // relation connector
          {"we met Ahmed bin Hassan", {{"Ahmed bin Hassan", 0.9}}},
          {"we met Tanaka-san today", {{"Tanaka-san", 0.9}}},          // suffix after a hyphen
          {"we met Tanaka, san", {{"Tanaka", 0.5}}},                   // not after a comma
          {"Sensei Tanaka spoke", {{"Sensei Tanaka", 0.95}}},
          {"we met Grace Hopper", {{"Grace Hopper", 0.9}}},
          {"we met Grace Will", {}},                                   // every word a common word
          {"we met Nguyen Wei", {{"Nguyen Wei", 0.9}}},
      },
      NameCorpusMode::Full);
  check(
      {
          {"we met Rajesh today", {}},                               // alone it is not enough
          {"we met Rajesh Kumar today", {{"Rajesh Kumar", 0.9}}},
          {"we met Anna Schmidt", {}},                               // no non-Western evidence
          {"Anna Schmidt met Rajesh Kumar", {{"Rajesh Kumar", 0.9}}},  // Western names near a seed
          {"we met TANAKA in a long lower line", {}},
          {"we met NGUYEN WEI today", {{"NGUYEN WEI", 0.9}}},         // all-caps seeds
          {"we met RAJESH KUMAR today", {}},      // an all-caps first name needs a short upper line
          {"Contact:\nRAJESH KUMAR\n", {{"RAJESH KUMAR", 0.9}}},
          {"Dr. Tanaka", {{"Dr. Tanaka", 0.95}}},
      },
      NameCorpusMode::Supplemental);
}

TEST(NameChains, SixNameTokensMakeTwoChains) {
  // Joined tokens are used; the sixth starts its own chain.
  const auto data = test_corpus(NameCorpusMode::Full);
  const std::string text = "x Anna Maria John Pierre Jean Klaus Schmidt";
  LineShapeCache cache;
  const auto words = split_name_words(text);
  const auto tokens = classify_name_tokens(*data, text, words, cache);
  auto found = find_name_chains(*data, text, tokens, NameCorpusMode::Full);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].text, "Anna Maria John Pierre Jean");
  EXPECT_EQ((*found)[1].text, "Klaus Schmidt");
}

TEST(NameChains, DroppedChainLeavesItsTokensFree) {
  // "Anna Schmidt Bank" is dropped; a later chain may start at "Schmidt"
  // only when it avoids the organisation word, so hand the chain stage the
  // tokens of a window that ends before "Bank".
  const auto data = test_corpus(NameCorpusMode::Full);
  const std::string text = "x Anna Schmidt Bank";
  LineShapeCache cache;
  const auto words = split_name_words(text);
  auto tokens = classify_name_tokens(*data, text, words, cache);
  ASSERT_EQ(tokens.size(), 4u);
  tokens[3].kind = NameTokenKind::Other;  // the chain from "Anna" now stops before "Bank"
  auto found = find_name_chains(*data, text, tokens, NameCorpusMode::Full);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].text, "Anna Schmidt");
}

std::string cjk_text(int ideographs, int total, std::string_view pad = "x") {
  // "王小明" then single ideographs between spaces, padded with `pad` (one
  // character) to `total` characters.
  std::string text = "\u738b\u5c0f\u660e";
  int chars = 3;
  for (int k = 3; k < ideographs; ++k) {
    text += " \u4e00";
    chars += 2;
  }
  while (chars < total) {
    text += pad;
    ++chars;
  }
  return text;
}

TEST(CjkNames, Runs) {
  check(
      {
          {"met \u738b\u5c0f\u660e today", {{"\u738b\u5c0f\u660e", 0.95}}},
          {"met \u738b\u5c0f today", {{"\u738b\u5c0f", 0.95}}},
          {"met \u674e\u5c0f\u660e\u5c0f today", {{"\u674e\u5c0f\u660e\u5c0f", 0.95}}},  // four
          {"met \u738b\u5c0f\u660e\u5c0f\u660e today", {}},                        // five are a word
          {"met \u738b today", {}},                                                // one is a word
          {"met \u5c0f\u660e today", {}},                                          // no surname starter
          {"the \u738b\u56fd here", {}},                                           // a non-person term
          {"met \U00020000\u5c0f\u660e now", {{"\U00020000\u5c0f\u660e", 0.95}}},  // starter above U+FFFF
          {"\u674e\u5c0f\u660e\u3001\u5f20\u4e09", {{"\u674e\u5c0f\u660e", 0.95}, {"\u5f20\u4e09", 0.95}}},
      },
      NameCorpusMode::Full);
  // CJK findings are made in supplemental mode without any seed.
  check({{"met \u738b\u5c0f\u660e today", {{"\u738b\u5c0f\u660e", 0.95}}}}, NameCorpusMode::Supplemental);
}

TEST(CjkNames, TextOfIdeographsMakesNoCandidates) {
  // 100 characters: 14 ideographs keep the candidates, 15 (15 %) make it CJK text.
  EXPECT_EQ(names(cjk_text(14, 100)), (Found{{"\u738b\u5c0f\u660e", 0.95}}));
  EXPECT_EQ(names(cjk_text(15, 100)), Found{});
  // Fewer than 100 characters are never CJK text.
  EXPECT_EQ(names(cjk_text(15, 99)), (Found{{"\u738b\u5c0f\u660e", 0.95}}));
}

// A character of two bytes is one character of the text and ends a run of
// ideographs; a lead byte without its continuation is one ill-formed
// character.
TEST(CjkNames, CharactersOfTwoBytesCountOnceAndEndRuns) {
  for (const std::string_view pad : {"\u00e9", "\u07ff", "\u0080", "\xC3", "\xDF"}) {
    EXPECT_EQ(names(cjk_text(14, 100, pad)), (Found{{"\u738b\u5c0f\u660e", 0.95}})) << pad;
    EXPECT_EQ(names(cjk_text(15, 100, pad)), Found{}) << pad;
    EXPECT_EQ(names(cjk_text(15, 99, pad)), (Found{{"\u738b\u5c0f\u660e", 0.95}})) << pad;
  }
  check(
      {
          {"met\u00e9\u738b\u5c0f\u660e\u00e9today", {{"\u738b\u5c0f\u660e", 0.95}}},
          {"\u03a9\u738b\u5c0f\u03a9\u674e\u5c0f\u660e\u0416", {{"\u738b\u5c0f", 0.95}, {"\u674e\u5c0f\u660e", 0.95}}},
          {"\u738b\u5c0f\u660e\xC3", {{"\u738b\u5c0f\u660e", 0.95}}},
          {"\u738b\u5c0f\u660e\xC3x", {{"\u738b\u5c0f\u660e", 0.95}}},
          {"\u738b\u00e9\u5c0f\u660e", {}},
      },
      NameCorpusMode::Full);
}

// Byte sequences and the characters they count as: the text of 15
// ideographs padded to 100 characters with a sequence at its end is CJK text
// (no candidates), padded to 99 it is not. Overlong leads and other bytes
// that open no character of two bytes count one character per byte.
TEST(CjkNames, EachByteSequenceCountsItsCharacters) {
  const std::pair<std::string_view, int> sequences[] = {
      {"\xC0\x80", 2},          // overlong leads
      {"\xC1\xBF", 2},
      {"\xC2\x80", 1},          // the first and last characters of two bytes
      {"\xDF\xBF", 1},
      {"\xC3(", 2},             // a lead without its continuation
      {"\xC3\xA9\xA9", 2},      // a stray continuation after a character
      {"\xE0\xA4\x80", 1},      // three bytes after the lead 0xE0
      {"\xE0\x80\x80", 3},      // an overlong lead of three bytes
      {"\xE1\x80\x80", 1},
      {"\u3400", 1},            // the first ideograph, lead 0xE3
      {"\xF0\x90\x80\x80", 1},  // four bytes
      {"\x80\xBF", 2},          // continuations alone
  };
  const Found kept = {{"\u738b\u5c0f\u660e", 0.95}};
  for (const auto& [sequence, chars] : sequences) {
    EXPECT_EQ(names(cjk_text(15, 100 - chars) + std::string(sequence)), Found{}) << sequence;
    EXPECT_EQ(names(cjk_text(15, 99 - chars) + std::string(sequence)), kept) << sequence;
  }
}

TEST(NameCorpusPass, OffsetsOnMultilingualText) {
  const std::string text = "\u00c9t\u00e9: Dr. Anna M\u00fcller \U0001F600 \u738b\u5c0f\u660e, Rajesh s/o Kumar";
  const auto result = run_pass(text, NameCorpusMode::Full);
  ASSERT_EQ(result.findings.size(), 3u);
  const std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> expected = {
      {"Dr. Anna M\u00fcller", 7, 23},
      {"\u738b\u5c0f\u660e", 29, 38},
      {"Rajesh s/o Kumar", 40, 56},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.findings[i].text, std::get<0>(expected[i]));
    EXPECT_EQ(result.findings[i].start, std::get<1>(expected[i]));
    EXPECT_EQ(result.findings[i].end, std::get<2>(expected[i]));
  }
}

TEST(NameCorpusPass, StageCounts) {
  using S = NameCorpusStage;
  const auto counts = [](const NameCorpusResult& r) {
    std::vector<std::uint64_t> out;
    for (const auto& s : r.stats) out.push_back(s.count);
    return out;
  };
  // Full mode: 7 words, one segment of 7 tokens, two chain findings, the CJK
  // finding beside them, one dropped by the deny list.
  const std::string text = "met Dr. Anna Schmidt and John Smith \u738b\u5c0f\u660e";
  const std::vector<Finding> deny = {
      Finding{.label = "person", .text = "John Smith", .start = 25, .end = 35, .source = FindingSource::DenyList}};
  EXPECT_EQ(counts(run_pass(text, NameCorpusMode::Full, deny)), (std::vector<std::uint64_t>{1, 8, 0, 8, 2, 3, 2}));
  // Supplemental without a non-Western word: classify and chains are skipped.
  const auto plain = run_pass(text, NameCorpusMode::Supplemental);
  EXPECT_EQ(counts(plain), (std::vector<std::uint64_t>{1, 8, 0, 0, 0, 1, 1}));
  EXPECT_EQ(plain.stats[static_cast<std::size_t>(S::Classify)].elapsed_us, 0u);
  EXPECT_EQ(plain.stats[static_cast<std::size_t>(S::Chains)].elapsed_us, 0u);
  // Seeds at words 0, 1, 22 and 23 of 24.
  std::string far = "Rajesh Kumar";
  for (int k = 0; k < 20; ++k) far += " w";
  far += " Nguyen Wei";
  const auto seeded = run_pass(far, NameCorpusMode::Supplemental);
  // Windows [0, 8) and [0, 9) merge, [15, 24) and [16, 24) merge: 9 + 9 tokens.
  EXPECT_EQ(counts(seeded), (std::vector<std::uint64_t>{0, 24, 4, 18, 2, 2, 2}));
}

TEST(NameCorpusPass, NoStarterSetSkipsCjk) {
  CoreNameCorpusData s;
  s.first_names = {"Anna"};
  const auto data = build_name_corpus_data(std::move(s))->data;
  auto result = detect_name_corpus(*data, "met \u738b\u5c0f\u660e and Anna", NameCorpusMode::Full, {});
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->findings.size(), 1u);
  EXPECT_EQ(result->findings[0].text, "Anna");
  EXPECT_EQ(result->stats[0].count, 0u);
}

Finding person(std::uint32_t start, std::uint32_t end, std::string label = "person") {
  return Finding{.label = std::move(label), .start = start, .end = end, .source = FindingSource::DenyList};
}

TEST(NameCorpusStages, DedupeKeepsTheLongerAtEqualStarts) {
  Findings in = {person(5, 8), person(0, 3), person(5, 12), person(10, 14), person(12, 13), person(2, 4)};
  const Findings kept = name_text::drop_overlaps(in);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (const Finding& f : kept) spans.emplace_back(f.start, f.end);
  EXPECT_EQ(spans, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}, {5, 12}, {12, 13}}));
}

// Lists in order already, with spans written twice: the first of equal
// spans is kept, as the sort of an unordered list keeps it.
TEST(NameCorpusStages, DedupeOfOrderedListsKeepsTheFirstOfEqualSpans) {
  const auto named = [](std::uint32_t start, std::uint32_t end, std::string text) {
    Finding f = person(start, end);
    f.text = std::move(text);
    return f;
  };
  const std::pair<Findings, std::vector<std::string>> cases[] = {
      {{named(0, 3, "a"), named(0, 3, "b"), named(3, 5, "c")}, {"a", "c"}},
      {{named(0, 5, "a"), named(0, 3, "b"), named(4, 6, "c"), named(5, 6, "d")}, {"a", "d"}},
      {{named(3, 5, "c"), named(0, 3, "a"), named(0, 3, "b")}, {"a", "c"}},
      {{}, {}},
  };
  for (const auto& [in, expected] : cases) {
    std::vector<std::string> texts;
    for (const Finding& f : name_text::drop_overlaps(in)) texts.push_back(f.text);
    EXPECT_EQ(texts, expected);
  }
}

TEST(NameCorpusStages, FilterDropsWhatTheDenyListCovers) {
  const Findings names = {person(0, 4), person(10, 20), person(30, 35)};
  const Findings deny = {person(0, 4), person(9, 21, "location"), person(29, 36)};
  std::vector<std::uint32_t> starts;
  for (const Finding& f : name_text::drop_deny_listed(names, deny)) starts.push_back(f.start);
  EXPECT_EQ(starts, (std::vector<std::uint32_t>{10}));  // same span and wider span drop; another label keeps
}

TEST(NameCorpusStages, FilterAgreesWithNaiveTwin) {
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    Findings names, deny;
    for (int k = 0; k < 8; ++k) {
      const std::uint32_t s = rng() % 60;
      names.push_back(person(s, s + rng() % 8));
    }
    for (int k = 0; k < static_cast<int>(rng() % 6); ++k) {
      const std::uint32_t s = rng() % 60;
      deny.push_back(person(s, s + rng() % 20, rng() % 4 == 0 ? "location" : "person"));
    }
    // As drawn; the names in order of start, as the dedupe stage leaves
    // them (the one-sweep path); and the deny list in order too.
    for (int order = 0; order < 3; ++order) {
      const auto by_start = [](const Finding& a, const Finding& b) { return a.start < b.start; };
      if (order >= 1) std::stable_sort(names.begin(), names.end(), by_start);
      if (order == 2) {
        std::sort(deny.begin(), deny.end(),
                  [](const Finding& a, const Finding& b) { return std::pair(a.start, a.end) < std::pair(b.start, b.end); });
      }
      Findings naive;
      for (const Finding& f : names) {
        bool covered = false;
        for (const Finding& d : deny) covered |= d.label == f.label && d.start <= f.start && d.end >= f.end;
        if (!covered) naive.push_back(f);
      }
      ASSERT_EQ(name_text::drop_deny_listed(names, deny), naive) << "round " << round << " order " << order;
    }
  }
}

// The filter keeps every finding, in its order, when there is nothing to
// drop: no names, no deny-list findings, or none of the person label.
TEST(NameCorpusStages, FilterWithNothingToDrop) {
  const Findings names = {person(0, 4), person(10, 20)};
  const Findings other_label = {person(0, 30, "location")};
  const Findings covering = {person(0, 30)};
  EXPECT_EQ(name_text::drop_deny_listed({}, covering), Findings{});
  EXPECT_EQ(name_text::drop_deny_listed(names, {}), names);
  EXPECT_EQ(name_text::drop_deny_listed(names, other_label), names);
  EXPECT_EQ(name_text::drop_deny_listed(names, covering), Findings{});
}

TEST(NameCorpusSpans, Errors) {
  const std::string text = "\u00e9t\u00e9";
  auto cjk = name_text::make_name_finding(text, 1, 3, 0.95, name_text::kCjkSpanErrors);
  ASSERT_FALSE(cjk.has_value());
  EXPECT_EQ(cjk.error().message(), "Static data field 'name_corpus' is invalid: cjk span is not a UTF-8 boundary");
  auto chain = name_text::make_name_finding(text, 0, 9, 0.9, name_text::kChainSpanErrors);
  ASSERT_FALSE(chain.has_value());
  EXPECT_EQ(chain.error().message(), "Static data field 'name_corpus' is invalid: name span is not a UTF-8 boundary");
  auto ok = name_text::make_name_finding(text, 2, 5, 0.9, name_text::kChainSpanErrors);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->text, "t\u00e9");

  // A name that ends at a stray continuation byte of a text that is not
  // valid UTF-8 ends off a character boundary.
  const auto data = test_corpus(NameCorpusMode::Full);
  auto cjk_run = detect_name_corpus(*data, "met \u738b\u5c0f\x80 now", NameCorpusMode::Full, {});
  ASSERT_FALSE(cjk_run.has_value());
  EXPECT_EQ(cjk_run.error().message(), "Static data field 'name_corpus' is invalid: cjk span is not a UTF-8 boundary");
  auto name_run = detect_name_corpus(*data, "we met Anna\x80 now", NameCorpusMode::Full, {});
  ASSERT_FALSE(name_run.has_value());
  EXPECT_EQ(name_run.error().message(), "Static data field 'name_corpus' is invalid: name span is not a UTF-8 boundary");
  auto valid = detect_name_corpus(*data, "we met Anna\xff now", NameCorpusMode::Full, {});  // 0xFF starts nothing
  ASSERT_TRUE(valid.has_value());
  EXPECT_EQ(valid->findings.size(), 1u);

  // Offsets past 32 bits: a text of 4 GiB + 16 zero bytes, mapped but never
  // written, so it costs no memory.
  const std::size_t size = (std::size_t{1} << 32) + 16;
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) GTEST_SKIP() << "cannot map 4 GiB of address space";
  const std::string_view huge(static_cast<const char*>(mapped), size);
  const std::vector<std::tuple<std::size_t, std::size_t, const name_text::SpanErrorFields*, std::string>> cases = {
      {size - 8, size - 4, &name_text::kCjkSpanErrors,
       "Static data field 'name_corpus.cjk.start' is invalid: offset exceeds u32 range"},
      {4294967290u, size - 4, &name_text::kCjkSpanErrors,
       "Static data field 'name_corpus.cjk.end' is invalid: offset exceeds u32 range"},
      {size - 8, size - 4, &name_text::kChainSpanErrors,
       "Static data field 'name_corpus.start' is invalid: offset exceeds u32 range"},
      {4294967290u, size - 4, &name_text::kChainSpanErrors,
       "Static data field 'name_corpus.end' is invalid: offset exceeds u32 range"},
  };
  for (const auto& [start, end, errors, message] : cases) {
    auto f = name_text::make_name_finding(huge, start, end, 0.9, *errors);
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().message(), message);
  }
  munmap(mapped, size);
}

// ---------------------------------------------------------------- the table row

constexpr InputId kDenyInputs[] = {InputId::FullText};
constexpr InputId kNoInputs[] = {InputId::DenyListEntities};
constexpr InputId kNoDenyEntities[] = {InputId::FullText};
constexpr DetectorId kNoDependencies[] = {DetectorId::Regex};
constexpr SupportDataId kNoSupport[] = {SupportDataId::Trigger};

std::expected<bool, CoreError> gate_yes(const DetectorContext&) { return true; }
std::expected<DetectorOutput, CoreError> run_deny(const DetectorContext&, const DependencyView&,
                                                  DiagnosticsCollector*) {
  // A detector's finding holds the bytes of its span: "Anna Schmidt".
  Finding anna = person(7, 19);
  anna.text = "Anna Schmidt";
  return DetectorOutput{.findings = {std::move(anna)}};
}

const DetectorSpec kDenyRow{gate_yes, run_deny, kDenyInputs, {}, {}, kDenyInputs, EventCode::EntityDenyList,
                            DetectorId::DenyList};

struct TableRun {
  std::vector<std::string> names;
  std::vector<std::pair<EventCode, std::uint64_t>> events;  // code and count
  std::string error;
};

TableRun walk(const SupportData& support, std::string_view text, const DetectorSpec& row) {
  const DetectionData data{.support = &support};
  const SearchMatchLists matches;
  const TextView view(text);
  DiagnosticsCollector collector;
  const std::array<DetectorSpec, 2> rows = {kDenyRow, row};
  TableRun out;
  auto outputs = walk_detector_rows(rows, data, matches, view, &collector);
  if (!outputs) {
    out.error = outputs.error().message();
    return out;
  }
  for (const Finding& f : (*outputs)[1].findings) out.names.push_back(f.text);
  for (const DiagnosticsEvent& e : collector.events) {
    EXPECT_EQ(e.kind, EventDetailKind::StageSummary);
    EXPECT_EQ(e.input_bytes, text.size());
    out.events.emplace_back(e.code, *e.count);
  }
  return out;
}

TEST(NameCorpusRow, RunsInTheTableWithStageEvents) {
  SupportData support;
  support.name_corpus_data.data = test_corpus(NameCorpusMode::Full);
  const DetectorSpec& row = kDetectorTable[static_cast<std::size_t>(DetectorId::NameCorpus)];
  // The deny row reports "Anna Schmidt" at 7..19; "John" stays.
  const TableRun run = walk(support, "We saw Anna Schmidt, then John.", row);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.names, (std::vector<std::string>{"John"}));
  using C = EventCode;
  EXPECT_EQ(run.events, (std::vector<std::pair<EventCode, std::uint64_t>>{
                            {C::EntityNameCorpusCjk, 0},
                            {C::EntityNameCorpusSegment, 6},
                            {C::EntityNameCorpusSeed, 0},
                            {C::EntityNameCorpusClassify, 6},
                            {C::EntityNameCorpusChains, 2},
                            {C::EntityNameCorpusDedupe, 2},
                            {C::EntityNameCorpusFilter, 1},
                        }));
}

TEST(NameCorpusRow, NoDataSkipsTheRow) {
  const SupportData support;  // no name-corpus data: mode none
  const DetectorSpec& row = kDetectorTable[static_cast<std::size_t>(DetectorId::NameCorpus)];
  const TableRun run = walk(support, "We saw Anna Schmidt.", row);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.names.empty());
  EXPECT_TRUE(run.events.empty());

  // Run directly, it records the seven events with count and time 0.
  const DetectionData data{.support = &support};
  const SearchMatchLists matches;
  const TextView view("abc");
  const DetectorContext ctx(data, matches, view, row);
  DiagnosticsCollector collector;
  auto out = run_name_corpus_detector(ctx, DependencyView(row, {}), &collector);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->findings.empty());
  ASSERT_EQ(collector.events.size(), kNameCorpusStageCount);
  for (std::size_t i = 0; i < kNameCorpusStageCount; ++i) {
    EXPECT_EQ(collector.events[i].code, kNameCorpusStageEvents[i]);
    EXPECT_EQ(collector.events[i].count, 0u);
    EXPECT_EQ(collector.events[i].elapsed_us, 0u);
  }
}

TEST(NameCorpusRow, UndeclaredAccessFails) {
  SupportData support;
  support.name_corpus_data.data = test_corpus(NameCorpusMode::Full);
  const DetectorSpec& real = kDetectorTable[static_cast<std::size_t>(DetectorId::NameCorpus)];
  const auto with = [&](std::span<const InputId> inputs, std::span<const DetectorId> deps,
                        std::span<const SupportDataId> parts) {
    DetectorSpec row = real;
    row.inputs = inputs;
    row.dependencies = deps;
    row.support_data = parts;
    return row;
  };
  const auto call = [&](const DetectorSpec& row) -> std::string {
    const DetectionData data{.support = &support};
    const SearchMatchLists matches;
    const TextView view("Anna");
    const DetectorContext ctx(data, matches, view, row);
    auto open = gate_name_corpus_detector(ctx);
    if (!open) return "gate: " + open.error().message();
    auto out = run_name_corpus_detector(ctx, DependencyView(row, {}), nullptr);
    return out ? "" : "run: " + out.error().message();
  };
  const std::string prefix = "Static data field 'detector rule ";
  EXPECT_EQ(call(with(real.inputs, real.dependencies, kNoSupport)),
            "gate: " + prefix + "inputs' is invalid: detector NameCorpus accessed undeclared input NameCorpusData");
  EXPECT_EQ(call(with(kNoInputs, real.dependencies, real.support_data)),
            "run: " + prefix + "inputs' is invalid: detector NameCorpus accessed undeclared input FullText");
  EXPECT_EQ(call(with(kNoDenyEntities, real.dependencies, real.support_data)),
            "run: " + prefix + "inputs' is invalid: detector NameCorpus accessed undeclared input DenyListEntities");
  EXPECT_EQ(call(with(real.inputs, kNoDependencies, real.support_data)),
            "run: " + prefix + "dependencies' is invalid: detector NameCorpus accessed undeclared dependency DenyList");
  EXPECT_EQ(call(real), "");
}

}  // namespace
}  // namespace vk::core
