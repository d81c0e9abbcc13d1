// Hotword adjustment: distance-weighted score changes in UTF-16 units before
// and after a finding, relabelling, tie-breaks and the label check after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <vk/core/address_context.hpp>
#include <vk/core/boundaries.hpp>
#include <vk/core/resolution.hpp>
#include <vk/core/support/address_context.hpp>
#include <vk/core/word_index.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/prepared/family_build.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/unicode.hpp>

#include "../passes.hpp"
#include "../score_passes.hpp"
#include "test_findings.hpp"

namespace vk::core::score_passes {
namespace {

using testing::over;
using Rule = vk::config::BindingHotwordRule;

HotwordData compile(std::vector<Rule> rules) {
  vk::prepared::CoreHotwordData section;
  section.rules = std::move(rules);
  auto data = vk::prepared::compile_hotword_matcher(std::move(section));
  EXPECT_TRUE(data.has_value());
  return std::move(*data);
}

Rule rule(std::string word, double adjustment, std::uint32_t before, std::uint32_t after,
          std::optional<std::string> relabel = std::nullopt, std::string label = "date") {
  return Rule{{std::move(word)}, {std::move(label)}, adjustment, std::move(relabel), before, after};
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kE = "\xC3\xA9";             // two bytes, one unit
const std::string kEuro = "\xE2\x82\xAC";        // three bytes, one unit
const std::string kSmile = "\xF0\x9F\x98\x80";  // four bytes, two units

struct HotwordCase {
  const char* name;
  std::string text;
  std::string finding;  // the finding covers its first occurrence in the text
  double score;
  std::vector<Rule> rules;
  double expected_score;
  std::string expected_label = "date";
};

TEST(HotwordAdjustment, ScoresAndLabels) {
  const std::vector<HotwordCase> cases = {
      {"10 units before, proximity 20: half of 0.3", "born          DATE", "DATE", 0.5, {rule("born", 0.3, 20, 20)}, 0.65},
      {"an emoji counts two units", "born\xF0\x9F\x98\x80        DATE", "DATE", 0.5, {rule("born", 0.3, 20, 20)}, 0.65},
      {"after the finding uses proximity_after", "DATE     born", "DATE", 0.5, {rule("born", 0.4, 0, 10)}, 0.7},
      {"after the finding outside proximity_after", "DATE     born", "DATE", 0.5, {rule("born", 0.4, 10, 4)}, 0.5},
      {"beyond proximity_before: unchanged", "born                     DATE", "DATE", 0.5, {rule("born", 0.3, 20, 20)}, 0.5},
      {"proximity 0 applies fully at distance 0", "born DATE", "born DATE", 0.5, {rule("born", 0.3, 0, 0)}, 0.8},
      {"proximity 0 ignores distance 1", "born DATE", "DATE", 0.5, {rule("born", 0.3, 0, 0)}, 0.5},
      // The window starts where the hotword ends: the match starts a whole
      // hotword's length before the window and still counts.
      {"proximity 0, the finding starts where the hotword ends", "born DATE", " DATE", 0.5, {rule("born", 0.3, 0, 0)},
       0.8},
      // The window ends where the finding ends: a hotword starting right
      // there is in it (also on a text that is not valid UTF-8).
      {"proximity 0, the hotword starts where the finding ends", "DATE:born", "DATE:", 0.5, {rule("born", 0.3, 0, 0)},
       0.8},
      {"proximity 0, the hotword starts where the finding ends, invalid text", "DATE:born\xFF", "DATE:", 0.5,
       {rule("born", 0.3, 0, 0)}, 0.8},
      {"positive adjustment relabels", "born DATE", "DATE", 0.5, {rule("born", 0.2, 10, 0, "birth date")}, 0.68,
       "birth date"},
      {"negative adjustment keeps the label", "born DATE", "DATE", 0.5, {rule("born", -0.5, 10, 0, "birth date")}, 0.05},
      {"equal magnitudes: the first rule wins", "born DATE dob", "DATE", 0.5,
       {rule("born", 0.2, 10, 10), rule("dob", -0.2, 10, 10)}, 0.68},
      {"equal magnitudes: rule order, not text order", "dob DATE born", "DATE", 0.5,
       {rule("born", 0.2, 10, 10), rule("dob", -0.2, 10, 10)}, 0.68},
      {"the larger magnitude wins", "born DATE dob", "DATE", 0.5,
       {rule("born", 0.1, 10, 10), rule("dob", -0.3, 10, 10)}, 0.23},
      {"nearest hotword of a rule wins", "born born DATE", "DATE", 0.5, {rule("born", 0.5, 10, 0)}, 0.95},
      {"clamped to 1.0", "born DATE", "DATE", 0.9, {rule("born", 0.5, 10, 10)}, 1.0},
      {"clamped to 0.0", "born DATE", "DATE", 0.1, {rule("born", -0.5, 10, 10)}, 0.0},
      {"a rule for another label does nothing", "born DATE", "DATE", 0.5, {rule("born", 0.3, 10, 10, {}, "person")}, 0.5},
      // Long non-ASCII texts: positions are counted past many characters of
      // other byte lengths, and windows start and end between them.
      {"70 accented letters before: 10 emoji units", repeat(kE, 70) + " born" + repeat(kSmile, 5) + "DATE", "DATE", 0.5,
       {rule("born", 0.3, 20, 20)}, 0.65},
      {"after the finding, the window ends at the text's end", repeat(kE, 40) + "DATE" + repeat(kSmile, 3) + "born",
       "DATE", 0.5, {rule("born", 0.4, 0, 10)}, 0.66},
      {"window starting inside the hotword: 24 of 25 units", repeat(kE, 33) + " born" + repeat(kSmile, 12) + "DATE",
       "DATE", 0.5, {rule("born", 0.3, 25, 0)}, 0.512},
      // Three bytes a unit, one unit inside the proximity: the nearest a
      // match can be in units while the farthest in bytes.
      {"19 three-byte characters before, proximity 20", "born" + repeat(kEuro, 19) + "DATE", "DATE", 0.5,
       {rule("born", 0.3, 20, 0)}, 0.515},
      {"19 three-byte characters after, proximity 20", "DATE" + repeat(kEuro, 19) + "born", "DATE", 0.5,
       {rule("born", 0.3, 0, 20)}, 0.515},
      {"window starting inside an emoji, after the hotword", repeat(kE, 33) + " born" + repeat(kSmile, 12) + "DATE",
       "DATE", 0.5, {rule("born", 0.3, 23, 0)}, 0.5},
  };
  for (const HotwordCase& c : cases) {
    const HotwordData data = compile(c.rules);
    const auto at = static_cast<std::uint32_t>(c.text.find(c.finding));
    Findings findings = {over(c.text, at, at + static_cast<std::uint32_t>(c.finding.size()), "date",
                              FindingSource::Regex, c.score)};
    auto out = apply_hotword_adjustment(c.text, std::move(findings), data, {});
    ASSERT_TRUE(out) << c.name << ": " << out.error().message();
    ASSERT_EQ(out->size(), 1u) << c.name;
    EXPECT_NEAR((*out)[0].score, c.expected_score, 1e-12) << c.name;
    EXPECT_EQ((*out)[0].label, c.expected_label) << c.name;
  }
}

// UTF-16 units of a valid UTF-8 text, character by character.
std::uint32_t units_of(std::string_view text) {
  std::uint32_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = vk::unicode::decode_utf8(text, pos);
    units += d->cp > 0xFFFF ? 2 : 1;
    pos += d->len;
  }
  return units;
}

// Distances over characters of one to four bytes, with the hotword, the
// finding and every character between them at each byte offset a prefix of
// 0 to 139 characters gives: a distance counted wrongly anywhere in a
// text changes the score.
TEST(HotwordAdjustment, DistancesAtEveryPositionOfAMixedText) {
  const std::vector<std::string> chars = {"a", kE, "\xE2\x82\xAC", kSmile, " "};
  std::string gap = " ";  // the hotword stays a word of its own
  for (int i = 0; i < 23; ++i) gap += chars[(i * 3) % chars.size()];
  gap += " ";
  const HotwordData before = compile({rule("born", 0.4, 100, 0)});
  const HotwordData after = compile({rule("born", 0.4, 0, 100)});
  std::string prefix;
  for (int n = 0; n < 140; ++n) {
    // A stray byte at the end makes the text no UTF-8: distances are then
    // found through the positions of the whole text, and must not change.
    for (const auto& [hotword_first, tail] :
         {std::pair{true, ""}, std::pair{false, ""}, std::pair{true, "\xFF"}, std::pair{false, "\x80"}}) {
      const std::string text = hotword_first ? prefix + " born" + gap + "DATE" + gap + tail
                                             : prefix + "DATE" + gap + "born" + gap + tail;
      const auto at = static_cast<std::uint32_t>(text.find("DATE"));
      Findings findings = {over(text, at, at + 4, "date", FindingSource::Regex, 0.5)};
      auto out = apply_hotword_adjustment(text, std::move(findings), hotword_first ? before : after, {});
      ASSERT_TRUE(out) << n << ": " << out.error().message();
      ASSERT_EQ(out->size(), 1u);
      const double expected = 0.5 + 0.4 * (1.0 - units_of(gap) / 100.0);
      EXPECT_NEAR((*out)[0].score, expected, 1e-12)
          << "prefix of " << n << ", hotword first " << hotword_first << ", tail " << std::string_view(tail).size();
    }
    prefix += chars[(n * 7 + 1) % chars.size()];
  }
}

// Hotwords of two rules of equal magnitude and opposite sign (ties) on
// either side of a finding, across gaps of one- to four-byte characters
// (mostly three-byte ones, the most bytes a unit) and proximities of the
// gap's units give or take two, so that matches fall just inside, at and
// just past the windows' edges; a second finding anywhere, overlapping the
// hotwords, the first finding or the text's ends. The same text with a
// stray byte after it takes the exact window in units; the scores and
// labels must be the same both ways.
TEST(HotwordAdjustment, ByteWindowAgreesWithTheUnitWindow) {
  const std::vector<std::string> gap_chars = {"a", kE, kEuro, kEuro, kEuro, kSmile};
  const std::vector<std::string> hotwords = {"born", "dob", " born ", " dob "};
  std::mt19937 rng(5);
  std::vector<std::uint32_t> bounds;
  std::string text;
  const auto add = [&](const std::string& piece) {
    text += piece;
    bounds.push_back(static_cast<std::uint32_t>(text.size()));
  };
  const auto gap = [&] {
    std::uint32_t units = 0;
    for (std::size_t n = rng() % 8; n > 0; --n) {
      const std::string& c = gap_chars[rng() % gap_chars.size()];
      add(c);
      units += c == kSmile ? 2 : 1;
    }
    return units;
  };
  const auto near = [&](std::uint32_t units) {
    const std::uint32_t delta = rng() % 5;
    return units + delta >= 2 ? units + delta - 2 : 0;
  };
  for (int round = 0; round < 4000; ++round) {
    text.clear();
    bounds = {0};
    for (std::size_t n = rng() % 4; n > 0; --n) add(gap_chars[rng() % gap_chars.size()]);
    add(hotwords[rng() % hotwords.size()]);
    const std::uint32_t units_before = gap();
    const auto at = static_cast<std::uint32_t>(text.size());
    add("DATE");
    const std::uint32_t units_after = gap();
    add(hotwords[rng() % hotwords.size()]);
    for (std::size_t n = rng() % 4; n > 0; --n) add(gap_chars[rng() % gap_chars.size()]);
    const double magnitude = 0.05 * (1 + rng() % 6);
    const HotwordData data = compile({rule("born", magnitude, near(units_before), near(units_after), "birth date"),
                                      rule("dob", -magnitude, near(units_before), near(units_after))});
    std::uint32_t a = bounds[rng() % bounds.size()];
    std::uint32_t b = bounds[rng() % bounds.size()];
    if (a > b) std::swap(a, b);
    const Findings findings = {over(text, at, at + 4, "date", FindingSource::Regex, 0.5),
                               over(text, a, b, "date", FindingSource::Regex, 0.5)};
    auto fast = apply_hotword_adjustment(text, findings, data, {});
    auto exact = apply_hotword_adjustment(text + "\xFF", findings, data, {});
    ASSERT_TRUE(fast && exact) << text;
    ASSERT_EQ(fast->size(), exact->size()) << text;
    for (std::size_t i = 0; i < fast->size(); ++i) {
      EXPECT_EQ((*fast)[i].score, (*exact)[i].score) << round << ": " << text << " finding " << i;
      EXPECT_EQ((*fast)[i].label, (*exact)[i].label) << round << ": " << text << " finding " << i;
    }
  }
}

// A rule with a hotword longer than any short one is answered through the
// matches' tree, a rule of short hotwords from the matches' starts: with the
// long hotword written far from every finding, both must adjust every
// finding alike, whatever the short matches around it (many, side by side,
// overlapping the finding or each other).
TEST(HotwordAdjustment, RulesWithALongHotwordAgreeWithShortOnes) {
  const std::vector<std::string> pieces = {"born", "bornborn", " ", "DATE", kE, kEuro, kSmile, "x"};
  const std::string long_word = repeat("long", 20);
  std::mt19937 rng(70);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    for (std::size_t n = 1 + rng() % 16; n > 0; --n) text += pieces[rng() % pieces.size()];
    Findings findings;
    for (std::size_t at = text.find("DATE"); at != std::string::npos; at = text.find("DATE", at + 1)) {
      const auto a = static_cast<std::uint32_t>(at);
      findings.push_back(over(text, a, a + 4, "date", FindingSource::Regex, 0.5));
    }
    const std::string padded = text + std::string(400, ' ') + long_word;
    const std::uint32_t before = rng() % 12;
    const std::uint32_t after = rng() % 12;
    const HotwordData short_words = compile({Rule{{"born"}, {"date"}, 0.3, "birth date", before, after}});
    const HotwordData with_long = compile({Rule{{"born", long_word}, {"date"}, 0.3, "birth date", before, after}});
    auto a = apply_hotword_adjustment(padded, findings, short_words, {});
    auto b = apply_hotword_adjustment(padded, findings, with_long, {});
    ASSERT_TRUE(a && b) << text;
    ASSERT_EQ(a->size(), b->size()) << text;
    for (std::size_t i = 0; i < a->size(); ++i) {
      EXPECT_EQ((*a)[i].score, (*b)[i].score) << round << ": " << text << " finding " << i;
      EXPECT_EQ((*a)[i].label, (*b)[i].label) << round << ": " << text << " finding " << i;
    }
  }
}

// The search for a short rule's first match near a finding begins where
// the one for the finding before it ended: findings in start order, in
// reverse, shuffled, far apart and near by turns, and the same finding
// twice, over texts of many matches, must be adjusted as the matches' tree
// (a rule with a long hotword) adjusts them.
TEST(HotwordAdjustment, FindingsInAnyOrderAgreeWithTheMatchesTree) {
  const std::vector<std::string> pieces = {"born", "bornborn", " ", "  ", "DATE", kE, kEuro, "x"};
  const std::string long_word = repeat("long", 20);
  std::mt19937 rng(71);
  enum class Order { Start, Reverse, Shuffled, FarAndNear, Twice };
  for (const Order order : {Order::Start, Order::Reverse, Order::Shuffled, Order::FarAndNear, Order::Twice}) {
    for (int round = 0; round < 150; ++round) {
      std::string text;
      for (std::size_t n = 20 + rng() % 200; n > 0; --n) text += pieces[rng() % pieces.size()];
      Findings findings;
      for (std::size_t at = text.find("DATE"); at != std::string::npos; at = text.find("DATE", at + 1)) {
        const auto a = static_cast<std::uint32_t>(at);
        findings.push_back(over(text, a, a + 4, "date", FindingSource::Regex, 0.5));
      }
      switch (order) {
        case Order::Start: break;
        case Order::Reverse: std::reverse(findings.begin(), findings.end()); break;
        case Order::Shuffled: std::shuffle(findings.begin(), findings.end(), rng); break;
        case Order::FarAndNear: {
          Findings turns;
          for (std::size_t lo = 0, hi = findings.size(); lo < hi;) {
            turns.push_back(findings[lo++]);
            if (lo < hi) turns.push_back(findings[--hi]);
          }
          findings = std::move(turns);
          break;
        }
        case Order::Twice: {
          Findings twice;
          for (const Finding& f : findings) {
            twice.push_back(f);
            twice.push_back(f);
          }
          findings = std::move(twice);
          break;
        }
      }
      const std::string padded = text + std::string(400, ' ') + long_word;
      const std::uint32_t before = rng() % 40;
      const std::uint32_t after = rng() % 40;
      const double magnitude = 0.05 * (1 + rng() % 6);
      const HotwordData short_words = compile({Rule{{"born"}, {"date"}, magnitude, "birth date", before, after}});
      const HotwordData with_long =
          compile({Rule{{"born", long_word}, {"date"}, magnitude, "birth date", before, after}});
      auto a = apply_hotword_adjustment(padded, findings, short_words, {});
      auto b = apply_hotword_adjustment(padded, findings, with_long, {});
      ASSERT_TRUE(a && b) << text;
      ASSERT_EQ(a->size(), b->size()) << text;
      for (std::size_t i = 0; i < a->size(); ++i) {
        EXPECT_EQ((*a)[i].score, (*b)[i].score) << static_cast<int>(order) << " " << round << " finding " << i;
        EXPECT_EQ((*a)[i].label, (*b)[i].label) << static_cast<int>(order) << " " << round << " finding " << i;
      }
    }
  }
}

TEST(HotwordAdjustment, LabelCheckAfterRelabelling) {
  const std::string text = "born DATE and Jan Novak";
  const HotwordData data = compile({rule("born", 0.2, 10, 0, "secret")});
  auto run = [&](std::vector<std::string> allowed, std::optional<SourceDetail> detail = std::nullopt) {
    Findings findings = {over(text, 5, 9, "date", FindingSource::Regex, 0.5, detail),
                         over(text, 14, 23, "person", FindingSource::Regex, 0.5)};
    auto out = apply_hotword_adjustment(text, std::move(findings), data, allowed);
    EXPECT_TRUE(out);
    std::vector<std::string> labels;
    for (const Finding& f : *out) labels.push_back(f.label);
    return labels;
  };
  using L = std::vector<std::string>;
  EXPECT_EQ(run({}), (L{"secret", "person"}));
  EXPECT_EQ(run({"date", "person"}), (L{"person"}));       // relabelled out of the list: dropped
  EXPECT_EQ(run({"secret", "address"}), (L{"secret", "person"}));  // address keeps person for now
  EXPECT_EQ(run({"secret"}), (L{"secret"}));
  // Custom findings are neither adjusted nor label-checked.
  EXPECT_EQ(run({"person"}, SourceDetail::CustomRegex), (L{"date", "person"}));
}

// Each finding takes the rules of exactly its label: labels that begin
// alike, differ in case or have no rules get none of another label's.
TEST(HotwordAdjustment, RulesOfExactlyTheFindingsLabel) {
  const std::string text = "dob born DATE";  // born 1 unit before the finding, dob 6
  const HotwordData data =
      compile({rule("born", 0.2, 100, 0, {}, "date"), rule("dob", -0.3, 100, 0, {}, "date of birth")});
  const std::pair<std::string, double> cases[] = {
      {"date", 0.5 + 0.2 * 0.99}, {"date of birth", 0.5 - 0.3 * 0.94}, {"Date", 0.5}, {"dat", 0.5},
      {"date of", 0.5},           {"", 0.5},
  };
  for (const auto& [label, expected] : cases) {
    auto out = apply_hotword_adjustment(text, {over(text, 9, 13, label, FindingSource::Regex, 0.5)}, data, {});
    ASSERT_TRUE(out) << label;
    ASSERT_EQ(out->size(), 1u) << label;
    EXPECT_NEAR((*out)[0].score, expected, 1e-12) << label;
  }
}

// One call over findings whose labels change from one to the next, as the
// detectors' outputs follow one another: the rules looked up for the last
// label answer only the findings of exactly that label, also when the next
// label has the same length ("date", "iban") or no rules at all.
TEST(HotwordAdjustment, RulesFollowTheLabelFromFindingToFinding) {
  const std::string text = "acct dob born DATE";  // born 1 unit before the finding, dob 6, acct 10
  const HotwordData data = compile({rule("born", 0.2, 100, 0, {}, "date"),
                                    rule("dob", -0.3, 100, 0, {}, "date of birth"),
                                    rule("acct", 0.4, 100, 0, {}, "iban")});
  const double date = 0.5 + 0.2 * 0.99;
  const double iban = 0.5 + 0.4 * 0.9;
  const double birth = 0.5 - 0.3 * 0.94;
  const std::pair<std::string, double> sequence[] = {
      {"date", date},   {"date", date},   {"iban", iban}, {"iban", iban}, {"date of birth", birth},
      {"person", 0.5},  {"date", date},   {"Date", 0.5},  {"iban", iban}, {"", 0.5},
      {"date", date},
  };
  Findings findings;
  for (const auto& [label, expected] : sequence) findings.push_back(over(text, 14, 18, label, FindingSource::Regex, 0.5));
  auto out = apply_hotword_adjustment(text, std::move(findings), data, {});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), std::size(sequence));
  for (std::size_t i = 0; i < std::size(sequence); ++i) {
    EXPECT_EQ((*out)[i].label, sequence[i].first) << i;
    EXPECT_NEAR((*out)[i].score, sequence[i].second, 1e-12) << i << " " << sequence[i].first;
  }
}

TEST(HotwordAdjustment, RuleIndexOutOfRangeFails) {
  HotwordData data = compile({rule("born", 0.2, 10, 0)});
  data.compiled->pattern_rule_indices = {7};
  const std::string text = "born DATE";
  auto out = apply_hotword_adjustment(text, {over(text, 5, 9, "date")}, data, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), CoreErrorKind::StaticDataFieldInvalid);
  EXPECT_EQ(out.error().field(), "hotword_data.pattern_rule_indices");
  EXPECT_EQ(out.error().text(), "rule index out of range");
}

TEST(HotwordAdjustment, FindingOffsetsAreChecked) {
  const HotwordData data = compile({rule("born", 0.2, 10, 0)});
  const std::string text = "born \xC3\xA9t\xC3\xA9";
  Finding inside = over(text, 5, 10, "date");
  inside.start = 6;
  auto out = apply_hotword_adjustment(text, {inside}, data, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), CoreError::byte_offset_not_char_boundary(6));
  Finding past = over(text, 5, 10, "date");
  past.end = 40;
  out = apply_hotword_adjustment(text, {past}, data, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), CoreError::byte_offset_out_of_bounds(40));
}

// A caller that has found whether the text is well-formed (the pipeline
// finds it once for several passes) hands that over instead of the pass
// scanning the text: the scores and labels must be the pass's own. The
// texts put runs of stray continuation bytes (many bytes, no unit) and
// many-byte characters between the hotwords and the finding, so that a
// text taken for well-formed when it is not gets a byte window that leaves
// out hotwords within the unit window; the rounds must reach such texts.
TEST(HotwordAdjustment, ValidityFoundByTheCallerAnswersAsTheOwnScan) {
  const std::vector<std::string> gap_pieces = {"a", " ", kE, kEuro, kSmile, std::string(20, '\x80'), "\xff"};
  std::mt19937 rng(48);
  std::size_t ill_formed = 0, would_differ = 0;
  for (int round = 0; round < 3000; ++round) {
    const auto gap = [&] {
      std::string out = " ";
      for (std::size_t n = rng() % 12; n > 0; --n) {
        // Every other round well-formed.
        out += gap_pieces[rng() % (round % 2 == 0 ? 5 : gap_pieces.size())];
      }
      return out + " ";
    };
    const std::string text = "born" + gap() + "DATE" + gap() + "dob" + gap();
    const auto at = static_cast<std::uint32_t>(text.find("DATE"));
    const std::uint32_t before = 1 + rng() % 14;
    const std::uint32_t after = 1 + rng() % 14;
    const HotwordData data = compile({rule("born", 0.3, before, after, "birth date"), rule("dob", -0.2, before, after)});
    const Findings findings = {over(text, at, at + 4, "date", FindingSource::Regex, 0.5)};
    const bool utf8 = vk::unicode::is_valid_utf8(text);
    ill_formed += utf8 ? 0 : 1;
    auto own = apply_hotword_adjustment(text, findings, data, {});
    auto told = apply_hotword_adjustment(text, findings, data, {}, utf8);
    ASSERT_TRUE(own && told) << text;
    ASSERT_EQ(own->size(), told->size()) << text;
    for (std::size_t i = 0; i < own->size(); ++i) {
      EXPECT_EQ((*own)[i].score, (*told)[i].score) << round << ": " << text;
      EXPECT_EQ((*own)[i].label, (*told)[i].label) << round << ": " << text;
    }
    if (!utf8) {
      auto mistaken = apply_hotword_adjustment(text, findings, data, {}, true);
      ASSERT_TRUE(mistaken) << text;
      if ((*mistaken)[0].score != (*own)[0].score) ++would_differ;
    }
  }
  EXPECT_GT(ill_formed, 1000u);
  EXPECT_GT(would_differ, 50u);
}

// The pipeline's answer to "is the text well-formed UTF-8", found once and
// kept for the passes after the first that asks.
TEST(PassContextText, WellFormedUtf8FoundOnceAsTheScanSays) {
  const std::vector<std::string> texts = {
      "", "plain ASCII", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\x80", "abc\xC3", "\xC3\x28",
      "\xED\xA0\x80",  // a surrogate
      "\xC0\xAF",      // an overlong slash
      "\xF4\x90\x80\x80", std::string(5000, 'a') + "\xFF", std::string(5000, 'a') + "\xC3\xA9"};
  const PostDetectionOptions options;
  for (const std::string& text : texts) {
    resolution_passes::PassContext run{.options = options, .text = text};
    EXPECT_FALSE(run.known_utf8.has_value());
    const bool expected = vk::unicode::is_valid_utf8(text);
    EXPECT_EQ(run.text_is_utf8(), expected) << text;
    EXPECT_EQ(run.known_utf8, std::optional<bool>(expected)) << text;
    EXPECT_EQ(run.text_is_utf8(), expected) << text;
  }
}

// The passes of one run share the answer to "is the text well-formed"; each
// must get the answer about its own text, as its own scan would give it.
// Hotwords, the address context and the boundaries' word index run through
// the run's context on texts with and without stray bytes, against the same
// computation that checks the text itself. The texts put gaps of stray
// continuation bytes (many bytes, no character) between the hotwords and a
// date and between a street and a slash house number, so that a pass handed
// "well-formed" for an ill-formed text reaches hotwords or a house number
// its own unit windows leave out; the rounds must reach such texts.
TEST(PassContextText, EachPassGetsTheAnswerAboutItsText) {
  vk::prepared::PreparedSearchCore core;
  config::BindingAddressContextData section;
  section.address_prepositions = {"am", "an", "in", "na"};
  section.temporal_prepositions = {"am", "seit"};
  section.street_abbreviations = {"ul.", "str."};
  section.bare_house_stopwords = {"seite", "kapitel"};
  auto address = build_address_context_data(std::move(section));
  ASSERT_TRUE(address && address->data);
  core.support_data.address_context_data = *address;
  const PostDetectionOptions options = post_detection_options(core);

  // The last four pieces are stray bytes.
  const std::vector<std::string> gap_pieces = {"a", " ", "xxxxxxxxxx", kE, kEuro, kSmile, std::string(20, '\x80'),
                                               "\xff", "\xC3", "\xE2\x82"};
  std::mt19937 rng(4848);
  std::size_t ill_formed = 0, hot_mistaken = 0, address_mistaken = 0;
  for (int round = 0; round < 3000; ++round) {
    // Every other round well-formed.
    const std::size_t choices = round % 2 == 0 ? gap_pieces.size() - 4 : gap_pieces.size();
    const auto gap = [&](std::size_t most) {
      std::string out = " ";
      for (std::size_t n = rng() % most; n > 0; --n) out += gap_pieces[rng() % choices];
      return out + " ";
    };
    std::string text = "born" + gap(12);
    const auto date = static_cast<std::uint32_t>(text.size());
    text += "DATE" + gap(12) + "dob" + gap(12);
    const auto street = static_cast<std::uint32_t>(text.size());
    text += "Hauptstra\xC3\x9F" "e";
    const auto street_end = static_cast<std::uint32_t>(text.size());
    text += gap(6) + "12" + gap(6) + "7" + gap(40) + "Lindenhof 12/3a" + gap(4) + (rng() % 2 == 0 ? "\n" : "Berlin");
    const bool utf8 = vk::unicode::is_valid_utf8(text);
    ill_formed += utf8 ? 0 : 1;
    SCOPED_TRACE(::testing::Message() << "round " << round << " text \"" << text << "\"");

    const std::uint32_t before = 1 + rng() % 14;
    const std::uint32_t after = 1 + rng() % 14;
    core.support_data.hotword_data.data = std::make_shared<const HotwordData>(
        compile({rule("born", 0.3, before, after, "birth date"), rule("dob", -0.2, before, after)}));
    const HotwordData& hot = *core.support_data.hotword_data.data;
    const AddressContextData& context = *core.support_data.address_context_data.data;
    const Findings findings = {over(text, date, date + 4, "date", FindingSource::Regex, 0.5),
                               over(text, street, street_end, "address", FindingSource::Regex, 0.6)};
    resolution_passes::PassContext run{.options = options, .text = text};

    auto hot_own = apply_hotword_adjustment(text, findings, hot, {});
    Findings adjusted = findings;
    auto hot_ran = resolution_passes::adjust_by_hotwords(run, adjusted);
    ASSERT_TRUE(hot_own && hot_ran && *hot_ran);
    EXPECT_EQ(adjusted, *hot_own);

    auto refined_own = refine_address_context(context, text, findings);
    auto refined = resolution_passes::refine_by_address_context(run, findings);
    ASSERT_EQ(refined_own.has_value(), refined.has_value());
    if (refined_own) {
      EXPECT_EQ(*refined, *refined_own);
    } else {
      EXPECT_EQ(refined.error(), refined_own.error());
    }

    auto bounded_own = resolve_entity_boundaries(findings, text, build_word_boundary_index(text), run.person_labels());
    auto bounded = resolution_passes::resolve_boundaries(run, findings);
    ASSERT_TRUE(bounded_own && bounded);
    EXPECT_EQ(*bounded, *bounded_own);
    // An ill-formed text is read from its listing, never by the walks.
    EXPECT_EQ(run.words.listed(), !utf8);

    if (!utf8) {
      auto hot_mistake = apply_hotword_adjustment(text, findings, hot, {}, true);
      hot_mistaken += hot_mistake && *hot_mistake != *hot_own ? 1 : 0;
      auto address_mistake = refine_address_context(context, text, findings, true);
      const bool same = address_mistake.has_value() == refined_own.has_value() &&
                        (refined_own ? *address_mistake == *refined_own : address_mistake.error() == refined_own.error());
      address_mistaken += same ? 0 : 1;
    }
  }
  EXPECT_GT(ill_formed, 1000u);
  EXPECT_GT(hot_mistaken, 50u);
  // The address windows widen to whole lines and nearness is counted apart
  // from them, so a mistaken walk changes the refinement's findings rarely.
  EXPECT_GT(address_mistaken, 0u);
}

}  // namespace
}  // namespace vk::core::score_passes
