// Monetary amount extension: magnitude words, currencies after the number
// and parenthesised amounts in words.
#include <gtest/gtest.h>

#include <random>

#include "../money_extension.hpp"
#include "test_findings.hpp"

namespace vk::core::score_passes {
namespace {

using testing::over;

vk::prepared::MoneyWords money_words() {
  vk::prepared::MoneyWords money;
  money.local_names.push_back({"korun", "korun", true, true});
  money.local_names.push_back({"Kč", "kč", false, false});
  money.magnitude_suffixes.push_back({"million", "million", 0, 0});
  money.share_quantity_terms = {"shares"};
  money.written_amount_keywords = {"in words"};
  // Codes and symbols are tried by their first byte: several share one
  // (the first of them failing at the word boundary), some are not ASCII.
  money.currency_codes = {"CZK", "EU", "EUR", "USD", "US$"};
  money.currency_symbols = {"$", "\u20ac", "\u00a3"};
  return money;
}

struct MoneyCase {
  const char* name;
  std::string text;
  std::string amount;  // the finding covers its first occurrence
  std::string expected;
  FindingSource source = FindingSource::Regex;
  std::optional<SourceDetail> detail = std::nullopt;
  std::string label = "monetary amount";
};

TEST(MoneyExtension, Table) {
  const std::vector<MoneyCase> cases = {
      {"code after a space", "pay 100 CZK now", "100", "100 CZK"},
      {"case-insensitive local name", "pay 100 KORUN now", "100", "100 KORUN"},
      {"case-sensitive local name must match exactly", "pay 100 kč now", "100", "100"},
      {"exact local name", "pay 100 Kč now", "100", "100 Kč"},
      {"currency followed by a letter is not taken", "pay 100 CZKx now", "100", "100"},
      {"up to four spaces", "pay 100    EUR", "100", "100    EUR"},
      {"five spaces are too many", "pay 100     EUR", "100", "100"},
      {"CR is passed", "pay 100\rEUR", "100", "100\rEUR"},
      {"LF stops", "pay 100\nEUR", "100", "100"},
      {"TAB stops", "pay 100\tEUR", "100", "100"},
      {"trigger amount over a magnitude word", "pay 5 million EUR", "5", "5 million EUR", FindingSource::Trigger},
      {"regex amount takes no magnitude word", "pay 5 million EUR", "5", "5", FindingSource::Regex},
      {"quantity word after the magnitude", "pay 5 million shares", "5", "5", FindingSource::Trigger},
      {"parentheses after the currency", "pay 100 EUR (in words: one hundred euros) now", "100",
       "100 EUR (in words: one hundred euros)"},
      {"text ending in a letter takes no second currency", "pay 100 EUR EUR", "100 EUR", "100 EUR"},
      {"text ending in a letter: parentheses still apply", "pay 100 EUR, (in words: hundred)", "100 EUR",
       "100 EUR, (in words: hundred)"},
      {"parentheses without a keyword are not taken", "pay 100 EUR (approx.)", "100", "100 EUR"},
      {"custom regex is never extended", "pay 100 EUR", "100", "100", FindingSource::Regex, SourceDetail::CustomRegex},
      {"custom deny list is never extended", "pay 100 EUR", "100", "100", FindingSource::Regex,
       SourceDetail::CustomDenyList},
      {"other labels are left alone", "pay 100 EUR", "100", "100", FindingSource::Regex, std::nullopt, "number"},
      {"longer code after a shorter one", "pay 100 EUR!", "100", "100 EUR"},
      {"shorter code alone", "pay 100 EU", "100", "100 EU"},
      {"code with a symbol", "pay 100 US$ x", "100", "100 US$"},
      {"euro sign", "pay 100 \u20ac", "100", "100 \u20ac"},
      {"pound sign", "pay 100 \u00a3.", "100", "100 \u00a3"},
      {"dollar sign", "pay 100$", "100", "100$"},
      {"unknown code", "pay 100 XYZ", "100", "100"},
      {"nothing after the amount", "pay 100", "100", "100"},
      {"code before a stray continuation byte", "pay 100 EUR\x80", "100", "100"},
      {"local name before a stray continuation byte", "pay 100 KORUN\x80", "100", "100"},
      {"exact local name before a stray continuation byte", "pay 100 K\xC4\x8D\x8D", "100", "100"},
  };
  const auto money = money_words();
  // The codes and symbols ordered here per call, or once by the preparation.
  const auto prepared_marks = vk::prepared::currency_marks_of(money);
  for (const vk::prepared::CurrencyMarks* marks : {static_cast<const vk::prepared::CurrencyMarks*>(nullptr),
                                                   &prepared_marks}) {
    for (const MoneyCase& c : cases) {
      const auto at = static_cast<std::uint32_t>(c.text.find(c.amount));
      Findings findings = {over(c.text, at, at + static_cast<std::uint32_t>(c.amount.size()), c.label, c.source,
                                0.8, c.detail)};
      extend_monetary_amounts(findings, c.text, money, marks);
      EXPECT_EQ(findings[0].text, c.expected) << c.name << (marks ? " (prepared marks)" : "");
      EXPECT_EQ(findings[0].end, at + c.expected.size()) << c.name;
    }
  }
}

// A local name whose bytes are followed by a stray continuation byte ends
// inside a character and is not taken; a shorter code written at the same
// place, which ends on a character boundary, then is (the final span check
// alone would drop the whole extension).
TEST(MoneyExtension, NameEndingInsideACharacterGivesWayToAShorterCode) {
  vk::prepared::MoneyWords money;
  money.local_names.push_back({"Kr Sv", "kr sv", true, false});
  money.local_names.push_back({"Fr.", "fr.", false, false});
  money.currency_codes = {"Fr", "KR"};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pay 100 KR SV\x80", "100 KR"},
      {"pay 100 Fr.\x80", "100 Fr"},
      {"pay 100 KR SV.", "100 KR SV"},
      {"pay 100 Fr.", "100 Fr."},
  };
  for (const auto& [text, expected] : cases) {
    Findings findings = {over(text, 4, 7, "monetary amount", FindingSource::Regex, 0.8, std::nullopt)};
    extend_monetary_amounts(findings, text, money);
    EXPECT_EQ(findings[0].text, expected) << text;
  }
}

// Case-insensitive local names are compared on the lowercase form of the
// text; places whose first character is ASCII are rejected on that
// character alone, so the cases cover both kinds of first character.
TEST(MoneyExtension, CaseInsensitiveLocalNames) {
  vk::prepared::MoneyWords money;
  money.local_names.push_back({"\u212Aorun", "korun", true, false});  // KELVIN SIGN lowercases to k
  money.local_names.push_back({"korun", "korun", true, true});
  money.local_names.push_back({"Kč", "kč", false, false});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pay 100 Korun now", "100 Korun"},
      {"pay 100 kORUN now", "100 kORUN"},
      {"pay 100 Xorun now", "100"},
      {"pay 100 korunx now", "100"},
      {"pay 100 \u212Aorun now", "100 \u212Aorun"},
      {"pay 100 \u212AORUN", "100 \u212AORUN"},
      {"pay 100 \u00d6run now", "100"},
      {"pay 100 korun", "100 korun"},
      {"pay 100 kor", "100"},
      {"pay 100 Kč", "100 Kč"},
  };
  for (const auto& [text, expected] : cases) {
    const auto at = static_cast<std::uint32_t>(text.find("100"));
    Findings findings = {over(text, at, at + 3, "monetary amount", FindingSource::Regex, 0.8, std::nullopt)};
    extend_monetary_amounts(findings, text, money);
    EXPECT_EQ(findings[0].text, expected) << text;
  }
}

// The local names tried at a place are screened by the place's first byte;
// a list of more than 64 names is tried whole. Random lists of names (case-
// sensitive and not, empty, with a first byte that is not ASCII or is NUL,
// with an empty or odd lowercase form) over random places give the same
// extension as the same list made long enough to be tried whole, by names
// that never match.
TEST(MoneyExtension, ScreenedLocalNamesAgreeWithTheWholeList) {
  using Entry = vk::prepared::CurrencyNameEntry;
  const std::string nul_x("\0x", 2);
  const std::vector<Entry> pool = {
      {"korun", "korun", true, true},   {"K\u010d", "k\u010d", false, false},
      {"\u212Aorun", "korun", true, false}, {"", "", false, false},
      {"", "", true, false},            {"Fr.", "fr.", false, false},
      {"\u00f6re", "\u00f6re", false, true}, {"\u00d6RE", "\u00f6re", true, true},
      {"lei", "lei", true, true},       {"LEI", "lei", false, true},
      {"Kr Sv", "kr sv", true, false},  {"\u20acuro", "\u20acuro", true, false},
      {nul_x, nul_x, false, false},     {nul_x, nul_x, true, false},
      {"1k", "1k", true, false},        {"Xy", "Xy", true, false},
      {"ab", "", true, false},          {"k", "k", true, true},
  };
  const std::vector<std::string> pieces = {"korun", "KORUN", "K\u010d", "k\u010d", "\u212Aorun", "Fr.", "\u00f6re",
                                           "\u00d6RE",  "lei",   "LEI",     "Kr Sv",   "\u20acuro",  nul_x, "1k",
                                           "xy",        "XY",    "ab",      "AB",      " ",          "x",   "\xff",
                                           "\u00e9",    "k",     "K",       "\r"};
  const std::string never(4096, 'z');
  std::mt19937 rng(23);
  for (int round = 0; round < 3000; ++round) {
    vk::prepared::MoneyWords screened;
    const std::size_t count = rng() % 9;
    for (std::size_t i = 0; i < count; ++i) screened.local_names.push_back(pool[rng() % pool.size()]);
    vk::prepared::MoneyWords whole = screened;
    while (whole.local_names.size() <= 64) whole.local_names.push_back({never, never, rng() % 2 == 0, false});
    std::string text = "pay 100";
    for (std::size_t gap = rng() % 3; gap > 0; --gap) text += rng() % 4 == 0 ? "\r" : " ";
    for (std::size_t k = rng() % 4; k > 0; --k) text += pieces[rng() % pieces.size()];
    Findings a = {over(text, 4, 7, "monetary amount", FindingSource::Regex, 0.8, std::nullopt)};
    Findings b = a;
    extend_monetary_amounts(a, text, screened);
    extend_monetary_amounts(b, text, whole);
    ASSERT_EQ(a[0].end, b[0].end) << "round " << round << " text '" << text << "'";
    ASSERT_EQ(a[0].text, b[0].text) << "round " << round;
  }
}

// Lists around the longest one that is screened by the place's first byte
// (64 names): the last name, or the one just before it, is the only one
// that matches, so a name whose bit falls outside the screen, or a list too
// long to screen that is screened anyway, loses its match.
TEST(MoneyExtension, LastNamesOfListsAroundTheScreenLimit) {
  using Entry = vk::prepared::CurrencyNameEntry;
  struct Case {
    std::size_t count;     // names in the list
    std::size_t matching;  // index of the one that matches
    bool case_insensitive;
  };
  const Case cases[] = {
      {63, 62, false}, {64, 63, false}, {64, 63, true}, {65, 64, false},
      {65, 64, true},  {65, 63, false}, {66, 65, true}, {64, 0, true},
  };
  for (const Case& c : cases) {
    vk::prepared::MoneyWords money;
    for (std::size_t i = 0; i < c.count; ++i) {
      // Fillers start with the byte of the match ("k"), so the screen keeps them.
      const std::string filler = "k" + std::to_string(i) + "x";
      money.local_names.push_back(Entry{filler, filler, i % 2 == 0, false});
    }
    money.local_names[c.matching] =
        c.case_insensitive ? Entry{"KR", "kr", true, false} : Entry{"kr", "kr", false, false};
    const std::string text = "pay 100 kr now";
    Findings findings = {over(text, 4, 7, "monetary amount", FindingSource::Regex, 0.8, std::nullopt)};
    extend_monetary_amounts(findings, text, money);
    EXPECT_EQ(findings[0].text, "100 kr") << c.count << " names, match at " << c.matching;
  }
}

TEST(MoneyExtension, RightWordBoundary) {
  EXPECT_TRUE(is_right_word_boundary("EUR", 3));
  EXPECT_TRUE(is_right_word_boundary("EUR.", 3));
  EXPECT_FALSE(is_right_word_boundary("EURx", 3));
  EXPECT_FALSE(is_right_word_boundary("EUR5", 3));
  EXPECT_FALSE(is_right_word_boundary("EUR\xC3\xA9", 3));  // é is a letter
}

}  // namespace
}  // namespace vk::core::score_passes
