#include <vk/core/trigger.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vk/core/support/boundary_phrases.hpp>
#include <vk/core/support_data.hpp>
#include <vk/core/text_view.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/search/regex_set/backtrack.hpp>
#include <vk/unicode.hpp>

#include "../trigger_text.hpp"

namespace {

using namespace vk::core;
namespace ts = vk::config::trigger_strategy;
namespace tv = vk::config::trigger_validation;
namespace tr = vk::core::trigger_rules;

vk::config::BindingTriggerRule rule(std::string trigger, std::string label, vk::config::BindingTriggerStrategy strategy,
                                    std::vector<vk::config::BindingTriggerValidation> validations = {},
                                    bool include_trigger = false) {
  return {std::move(trigger), std::move(label), std::move(strategy), std::move(validations), include_trigger};
}

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Word lists shared by the cases below.
CoreTriggerData section(std::vector<vk::config::BindingTriggerRule> rules) {
  CoreTriggerData s;
  s.rules = std::move(rules);
  s.address_stop_keywords = {"Tel", "\u03c4\u03b7\u03bb\u03c2"};  // lower-cased by the build
  s.party_position_terms = {"K\u00e4ufer", "\u00dcbernehmer"};
  s.legal_form_suffixes = {"GmbH", "AG", "S.A."};
  s.post_nominals = {"Jr.", "Ph.D."};
  s.sentence_terminal_currency_terms = {"EUR"};
  s.phone_extension_labels = {"ext", "Durchwahl"};
  s.number_markers = {"No"};
  s.number_labels = {"HRB", "Nr."};
  s.person_field_labels = {"Geburtsdatum"};
  return s;
}

std::shared_ptr<const TriggerData> build(std::vector<vk::config::BindingTriggerRule> rules) {
  auto part = build_trigger_data(section(std::move(rules)));
  EXPECT_TRUE(part.has_value());
  return part->data;
}

struct Outcome {
  std::vector<std::pair<std::string, std::string>> findings;  // (label, text)
  std::vector<std::string> reasons;                            // rejection reasons in order
  std::string error;
};

const std::vector<std::string> kSignatureLabels = {"name", "vorname"};
const std::vector<std::string> kTitleTokens = {"dr", "prof"};

// Every occurrence of every rule's trigger becomes a match of that rule,
// ordered by start.
SearchMatches matches_of(const TriggerData& data, const std::string& text) {
  SearchMatches matches;
  for (std::size_t i = 0; i < data.rules.size(); ++i) {
    const std::string& t = data.rules[i].trigger;
    if (t.empty()) {
      matches.push_back({vk::prepared::kRegexMatch, static_cast<std::uint32_t>(i), 0, 0, 0});
      continue;
    }
    for (std::size_t p = text.find(t); p != std::string::npos; p = text.find(t, p + 1)) {
      matches.push_back({vk::prepared::kRegexMatch, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(p),
                         static_cast<std::uint32_t>(p + t.size()), 0});
    }
  }
  std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return matches;
}

Outcome detect(const TriggerData& data, const std::string& text) {
  const SearchMatches matches = matches_of(data, text);
  DiagnosticsCollector collector{.detailed = true};
  Outcome out;
  auto found = detect_triggers(matches, text, data, kSignatureLabels, kTitleTokens,
                               {0, static_cast<std::uint32_t>(data.rules.size())}, &collector);
  if (!found) {
    out.error = found.error().message();
    return out;
  }
  for (const Finding& f : *found) {
    EXPECT_EQ(f.score, 0.95);
    EXPECT_EQ(f.source, FindingSource::Trigger);
    EXPECT_EQ(f.text, text.substr(f.start, f.end - f.start));
    out.findings.emplace_back(f.label, f.text);
  }
  for (const DiagnosticsEvent& e : collector.events) {
    EXPECT_EQ(e.code, EventCode::EntityTrigger);
    EXPECT_EQ(e.kind, EventDetailKind::Rejection);
    out.reasons.push_back(*e.reason);
  }
  return out;
}

// The findings of a run without diagnostics over `matches` as given, or its
// error.
Outcome detect_quiet(const TriggerData& data, const SearchMatches& matches, const std::string& text) {
  Outcome out;
  auto found = detect_triggers(matches, text, data, kSignatureLabels, kTitleTokens,
                               {0, static_cast<std::uint32_t>(data.rules.size())}, nullptr);
  if (!found) {
    out.error = found.error().message();
    return out;
  }
  for (const Finding& f : *found) out.findings.emplace_back(f.label, f.text);
  return out;
}

struct Case {
  std::string name;
  vk::config::BindingTriggerRule rule;
  std::string text;
  std::vector<std::pair<std::string, std::string>> findings;
  std::vector<std::string> reasons = {};
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto data = build({c.rule});
    const Outcome got = detect(*data, c.text);
    EXPECT_EQ(got.error, "") << c.name;
    EXPECT_EQ(got.findings, c.findings) << c.name;
    EXPECT_EQ(got.reasons, c.reasons) << c.name;
  }
}

using F = std::vector<std::pair<std::string, std::string>>;

// A run of detect_quiet on a thread of its own, which holds no answer kept
// from an earlier text: its first value region of each pattern is run.
Outcome detect_quiet_afresh(const TriggerData& data, const SearchMatches& matches, const std::string& text) {
  Outcome out;
  std::thread([&] { out = detect_quiet(data, matches, text); }).join();
  return out;
}

// The findings of each line run alone, one line after another, each on a
// thread of its own: what a run over the lines' whole text must find.
// Every line's run succeeds.
F findings_line_by_line(const TriggerData& data, const std::vector<std::string>& lines) {
  F each;
  for (const std::string& line : lines) {
    const Outcome alone = detect_quiet_afresh(data, matches_of(data, line), line);
    EXPECT_EQ(alone.error, "") << line;
    each.insert(each.end(), alone.findings.begin(), alone.findings.end());
  }
  return each;
}

TEST(TriggerStrategies, ToNextComma) {
  const std::string no_stop = "Notiz: " + std::string(2100, 'x');
  run_cases({
      {"stops at a comma", rule("Name:", "person", ts::ToNextComma{}), "Name: John Smith, born 1970",
       F{{"person", "John Smith"}}},
      {"comma between digits", rule("Betrag:", "amount", ts::ToNextComma{}), "Betrag: 1,50 EUR, f\u00e4llig",
       F{{"amount", "1,50 EUR"}}},
      {"comma before a dash", rule("Preis:", "amount", ts::ToNextComma{}), "Preis: 100,- EUR, x",
       F{{"amount", "100,- EUR"}}},
      {"post-nominal after a comma", rule("Name:", "person", ts::ToNextComma{}), "Name: John Smith, Jr., Boston",
       F{{"person", "John Smith, Jr."}}},
      {"post-nominal with spaced full stops", rule("Name:", "person", ts::ToNextComma{}),
       "Name: Ann Lee, Ph. D.; x", F{{"person", "Ann Lee, Ph. D."}}},
      {"comma with nothing after", rule("Name:", "person", ts::ToNextComma{}), "Name: Anna,", F{{"person", "Anna"}}},
      {"no stop within the window", rule("Notiz:", "note", ts::ToNextComma{}), no_stop, F{}, {"empty-value"}},
      {"cut to max_length at a word boundary", rule("Ort:", "city", ts::ToNextComma{{}, 10}),
       "Ort: Frankfurt am Main und Umgebung", F{{"city", "Frankfurt"}}},
      {"long word under max_length", rule("Ort:", "city", ts::ToNextComma{{}, 3}), "Ort: Frankfurt", F{},
       {"empty-value"}},
      {"sentence end after a long lower-case word", rule("Firma:", "company", ts::ToNextComma{}),
       "Firma: Muster GmbH arbeitet. Danach", F{{"company", "Muster GmbH arbeitet"}}},
      {"abbreviation is no sentence end", rule("Firma:", "company", ts::ToNextComma{}),
       "Firma: Muster str. Danach; x", F{{"company", "Muster str. Danach"}}},
      {"currency term ends a sentence", rule("Betrag:", "amount", ts::ToNextComma{}), "Betrag: 100 eur. Danach",
       F{{"amount", "100 eur"}}},
      {"address continues on capitalised words", rule("Anschrift:", "address", ts::ToNextComma{}),
       "Anschrift: Hauptstr. 5\nBerlin Mitte\nweiter", F{{"address", "Hauptstr. 5\nBerlin Mitte"}}},
      {"other labels stop at the line end", rule("Anschrift:", "place", ts::ToNextComma{}),
       "Anschrift: Hauptstr. 5\nBerlin Mitte", F{{"place", "Hauptstr. 5"}}},
      {"stop word", rule("Name:", "person", ts::ToNextComma{{"geboren"}}), "Name: Max Muster Geboren am 1.1.",
       F{{"person", "Max Muster"}}},
      {"stop word inside a word", rule("Ort:", "city", ts::ToNextComma{{"am"}}), "Ort: Hamburg, x",
       F{{"city", "Hamburg"}}},
  });
}

TEST(TriggerStrategies, ToEndOfLine) {
  const std::string long_line = "Bemerkung: " + std::string(90, 'a') + " bbbbbbbbbbbbbbbbbbbb";
  run_cases({
      {"phone with extension", rule("Tel.:", "phone number", ts::ToEndOfLine{}),
       "Tel.: 030 1234567 ext. 123456 (B\u00fcro)", F{{"phone number", "030 1234567 ext. 12345"}}},
      {"phone followed by text", rule("Tel.:", "phone number", ts::ToEndOfLine{}),
       "Tel.: (030) 123-456 erreichbar\nx", F{{"phone number", "030) 123-456"}}},  // a leading "(" is stripped
      {"phone full stop ending a sentence", rule("Tel.:", "phone number", ts::ToEndOfLine{}),
       "Tel.: 030 123456. Danach", F{{"phone number", "030 123456"}}},
      {"value on the next line", rule("Telefon:", "phone number", ts::ToEndOfLine{}), "Telefon:\n030 1234567", F{},
       {"empty-value"}},
      {"a tab ends the value", rule("Ort:", "city", ts::ToEndOfLine{}), "Ort: Berlin Mitte\tx",
       F{{"city", "Berlin Mitte"}}},
      {"no line end: 100 characters at a word boundary", rule("Bemerkung:", "note", ts::ToEndOfLine{}), long_line,
       F{{"note", std::string(90, 'a')}}},
  });
}

TEST(TriggerStrategies, NWords) {
  run_cases({
      {"two words", rule("Geboren in:", "city", ts::NWords{2}), "Geboren in: Bad Homburg vor der H\u00f6he",
       F{{"city", "Bad Homburg"}}},
      {"punctuation and markers are not counted", rule("Kennung", "id", ts::NWords{1}), "Kennung - No 12345 abc",
       F{{"id", "12345"}}},
      {"fewer words than count", rule("Stadt:", "city", ts::NWords{5}), "Stadt: Rom", F{{"city", "Rom"}}},
      {"count 0 takes one word", rule("Stadt:", "city", ts::NWords{0}), "Stadt: Rom Nord", F{{"city", "Rom"}}},
      {"tab ends the words", rule("Stadt:", "city", ts::NWords{3}), "Stadt: Rom\tNord", F{{"city", "Rom"}}},
  });
}

TEST(TriggerStrategies, CompanyIdValue) {
  const auto cid = [](std::string trigger) { return rule(std::move(trigger), "company id", ts::CompanyIdValue{}); };
  run_cases({
      {"number label skipped, full stop dropped", cid("Handelsregister"), "Handelsregister HRB 12345.",
       F{{"company id", "12345"}}},
      {"colon then label", cid("Registergericht"), "Registergericht: Nr.: AB-1234 x", F{{"company id", "AB-1234"}}},
      {"glued to the trigger", cid("IdNr."), "IdNr.DE123456789", F{}, {"empty-value"}},
      {"glued after a number sign", cid("Kunde #"), "Kunde #12345678", F{{"company id", "12345678"}}},
      {"too short", cid("Reg:"), "Reg: 1234", F{}, {"empty-value"}},
      {"one digit", cid("Reg:"), "Reg: ABCDE1", F{}, {"empty-value"}},
      {"digit groups taken together", cid("Steuernummer:"), "Steuernummer: 12 345 678 90 x",
       F{{"company id", "12 345 678 90"}}},
      {"a following four-digit group is not taken", cid("Nr:"), "Nr: 12345 6789", F{{"company id", "12345"}}},
      {"a following date chunk is not taken", cid("Reg:"), "Reg: AB-1234 12.03.2020", F{{"company id", "AB-1234"}}},
      {"underscore chunk with a digit rejects", cid("Reg:"), "Reg: 12345 a_1", F{}, {"empty-value"}},
      {"decimal head", cid("Reg:"), "Reg: 1.2345", F{}, {"empty-value"}},
      {"closing bracket follows", cid("Reg:"), "(Reg: 12345)", F{{"company id", "12345"}}},
      {"bracket and lower-case word", cid("Reg:"), "Reg: 12345(siehe)", F{{"company id", "12345"}}},
      {"bracket and capital word", cid("Reg:"), "Reg: 12345(Siehe)", F{}, {"empty-value"}},
      {"bracket and number", cid("Reg:"), "Reg: 12345(1)", F{}, {"empty-value"}},
      {"quote and word", cid("Reg:"), "Reg: 12345\"abc\"", F{{"company id", "12345"}}},
      {"quote and number", cid("Reg:"), "Reg: 12345\"123", F{}, {"empty-value"}},
      {"en dash and space", cid("Reg:"), "Reg: 12345\u2013 x", F{{"company id", "12345"}}},
      {"en dash and word", cid("Reg:"), "Reg: 12345\u2013abc", F{}, {"empty-value"}},
      {"letter follows directly", cid("Reg:"), "Reg: 12345\u00e9", F{}, {"empty-value"}},
      {"longer than 128 bytes", cid("Reg:"), "Reg: " + std::string(130, '1'), F{}, {"empty-value"}},
  });
}

TEST(TriggerStrategies, Address) {
  run_cases({
      {"party position skipped, bracket stops", rule("Anschrift:", "address", ts::Address{}),
       "Anschrift: K\u00e4ufer Hauptstra\u00dfe 5, 10115 Berlin (Deutschland)",
       F{{"address", "Hauptstra\u00dfe 5, 10115 Berlin"}}},
      // A party position is found in any letter case, also where it opens
      // with a letter that is not ASCII; one differing letter keeps the word.
      {"party position in lower case", rule("Anschrift:", "address", ts::Address{}),
       "Anschrift: k\u00e4ufer Hauptstr. 5", F{{"address", "Hauptstr. 5"}}},
      {"party position opening with a non-ASCII letter", rule("Anschrift:", "address", ts::Address{}),
       "Anschrift: \u00fcbernehmer Hauptstr. 5", F{{"address", "Hauptstr. 5"}}},
      {"party position in capitals", rule("Anschrift:", "address", ts::Address{}),
       "Anschrift: \u00dcBERNEHMER Hauptstr. 5", F{{"address", "Hauptstr. 5"}}},
      {"no party position", rule("Anschrift:", "address", ts::Address{}), "Anschrift: Kaufer Hauptstr. 5",
       F{{"address", "Kaufer Hauptstr. 5"}}},
      // Terms are turned away by a first ASCII letter that differs in any
      // case, and kept by one that agrees up to case.
      {"party position with an ASCII capital", rule("Anschrift:", "address", ts::Address{}),
       "Anschrift: K\u00c4UFER Hauptstr. 5", F{{"address", "Hauptstr. 5"}}},
      {"a word ending in a party position", rule("Anschrift:", "address", ts::Address{}),
       "Anschrift: Verk\u00e4ufer Hauptstr. 5", F{{"address", "Verk\u00e4ufer Hauptstr. 5"}}},
      {"max_chars cuts at the first space", rule("Adresse:", "address", ts::Address{10}),
       "Adresse: Lange Stra\u00dfe 123 Berlin", F{{"address", "Lange"}}},
      {"stop keyword after a space", rule("Adresse:", "address", ts::Address{}), "Adresse: Hauptstr. 1 Tel. 030",
       F{{"address", "Hauptstr. 1"}}},
      {"comma before a lower-case word", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Hauptstr. 1, und dann", F{{"address", "Hauptstr. 1"}}},
      {"sentence end", rule("Adresse:", "address", ts::Address{}), "Adresse: Hauptstr. 1 in Berlin. Danach",
       F{{"address", "Hauptstr. 1 in Berlin"}}},
      // The stop keyword is found by its ASCII bytes, by the lowering of the
      // text after it when a character follows that is not ASCII (here a
      // no-break space), and in upper case; a longer word that starts with it
      // is no keyword.
      {"stop keyword at the region end", rule("Adresse:", "address", ts::Address{}), "Adresse: Hauptstr. 1 TEL",
       F{{"address", "Hauptstr. 1"}}},
      {"stop keyword before a non-ASCII character", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Hauptstr. 1 Tel\u00a0" "030", F{{"address", "Hauptstr. 1"}}},
      {"stop keyword after a non-ASCII region", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Stra\u00dfe 1 TEL: 030", F{{"address", "Stra\u00dfe 1"}}},
      {"word longer than the keyword", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Hauptstr. 1 Telgte", F{{"address", "Hauptstr. 1 Telgte"}}},
      {"keyword after a comma", rule("Adresse:", "address", ts::Address{}), "Adresse: Hauptstr. 1, Tel 030",
       F{{"address", "Hauptstr. 1"}}},
      // Where the text after a space is not ASCII, only as much of it is
      // lowered as a keyword comparison reads; a capital sigma lowers by
      // what follows it.
      {"keyword before a long non-ASCII rest", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Stra\u00dfe 1 TEL " + repeat("\u00c4\u00d6", 40), F{{"address", "Stra\u00dfe 1"}}},
      {"keyword's letters before a non-ASCII letter", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Stra\u00dfe 1 Tel\u00e9" + repeat("\u00e4", 10) + " 5",
       F{{"address", "Stra\u00dfe 1 Tel\u00e9" + repeat("\u00e4", 10) + " 5"}}},
      {"keyword ending in a final sigma", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Stra\u00dfe 1 \u03a4\u0397\u039b\u03a3 030", F{{"address", "Stra\u00dfe 1"}}},
      {"a sigma that is not final", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Stra\u00dfe 1 \u03a4\u0397\u039b\u03a3\u0391 5",
       F{{"address", "Stra\u00dfe 1 \u03a4\u0397\u039b\u03a3\u0391 5"}}},
      {"a sigma far after the keyword", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Stra\u00dfe 1 \u03a4\u0397\u039b\u03a3 " + repeat("\u00e4", 40) + "\u03a3",
       F{{"address", "Stra\u00dfe 1"}}},
      // Dots are skipped when a sigma looks for a letter after it: the
      // letter past them makes it a plain sigma, so the word is no keyword.
      {"a sigma before dots and a letter", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Stra\u00dfe 1 \u03a4\u0397\u039b\u03a3" + repeat(".", 60) + "\u0391 5",
       F{{"address", "Stra\u00dfe 1 \u03a4\u0397\u039b\u03a3"}}},
      {"words opening with no keyword's letter", rule("Adresse:", "address", ts::Address{}),
       "Adresse: Hauptstr. 1 Am Markt", F{{"address", "Hauptstr. 1 Am Markt"}}},
  });
}

struct StopKeywordCase {
  std::string name;
  std::string text;
  F findings;
};

// Runs an address rule with `keywords` as its stop keywords over each case:
// with the keyword groups built with the data and with data put together
// without them (grouped per value), on the text and on the text made
// ill-formed past every value's window (each value region then checked on
// its own, and found well-formed).
void run_stop_keyword_cases(std::vector<std::string> keywords, const std::vector<StopKeywordCase>& cases) {
  CoreTriggerData s = section({rule("Adresse:", "address", ts::Address{})});
  s.address_stop_keywords = std::move(keywords);
  auto part = build_trigger_data(std::move(s));
  ASSERT_TRUE(part.has_value());
  ASSERT_TRUE(part->data->address_stop_keyword_openings.has_value());
  TriggerData ungrouped = *part->data;
  ungrouped.address_stop_keyword_openings.reset();
  for (const auto& c : cases) {
    for (const TriggerData* data : {part->data.get(), static_cast<const TriggerData*>(&ungrouped)}) {
      for (const std::string& text : {c.text, c.text + "\n" + std::string(300, ' ') + "\xff"}) {
        const Outcome got = detect(*data, text);
        EXPECT_EQ(got.error, "") << c.name;
        EXPECT_EQ(got.findings, c.findings) << c.name << (data == &ungrouped ? " (ungrouped)" : "")
                                            << (text.size() > c.text.size() ? " (ill-formed text)" : "");
      }
    }
  }
}

// A keyword compared on a lowered leading part of the text after a space
// still sees the character after it where every character lowers to a third
// of its bytes: the Kelvin sign (three bytes) lowers to "k".
TEST(TriggerStrategies, AddressStopKeywordOfShrinkingCharacters) {
  const std::string kelvin = "\u212a";
  run_stop_keyword_cases(
      {repeat(kelvin, 30)},
      {
          {"the keyword before a space", "Adresse: Hauptstr. 1 " + repeat(kelvin, 30) + " 030 " + repeat("\u00e4", 60),
           F{{"address", "Hauptstr. 1"}}},
          {"a word one letter longer", "Adresse: Hauptstr. 1 " + repeat(kelvin, 31) + " " + repeat(kelvin, 40),
           F{{"address", "Hauptstr. 1 " + repeat(kelvin, 31) + " " + repeat(kelvin, 40)}}},
      });
}

// Keywords that open with one byte are all tried where a word opens with it,
// on an ASCII rest and on a lowered one, whatever their order in the list.
TEST(TriggerStrategies, AddressStopKeywordsSharingTheirFirstByte) {
  run_stop_keyword_cases(
      {"tr", "t\u00e9l\u00e9phone", "tel", "\u00e9tage", "telefon"},
      {
          {"the longer of two keywords", "Adresse: Hauptstr. 1 Telefon 030", F{{"address", "Hauptstr. 1"}}},
          {"a keyword's letters opening a longer word", "Adresse: Hauptstr. 1 Trakt 5",
           F{{"address", "Hauptstr. 1 Trakt 5"}}},
          {"a short keyword", "Adresse: Hauptstr. 1 TR 5", F{{"address", "Hauptstr. 1"}}},
          {"a lowered keyword opening with an ASCII byte", "Adresse: Stra\u00dfe 1 T\u00c9L\u00c9PHONE 030",
           F{{"address", "Stra\u00dfe 1"}}},
          {"a lowered keyword opening with another byte", "Adresse: Stra\u00dfe 1 \u00c9TAGE 3",
           F{{"address", "Stra\u00dfe 1"}}},
          {"a longer lowered word", "Adresse: Stra\u00dfe 1 \u00c9tages 3",
           F{{"address", "Stra\u00dfe 1 \u00c9tages 3"}}},
      });
}

// The grouped keyword test with its ASCII shortcuts agrees with lowering the
// whole text, on texts that mix ASCII letters with letters that lower to
// ASCII (the Kelvin sign, the dotted capital I), to other lengths (capital
// sharp s) or by their context (capital sigma), right where a keyword ends
// or runs on, and before white space outside ASCII.
TEST(TriggerStrategies, StopKeywordShortcutsAgreeWithLoweringTheText) {
  const std::vector<std::string> keywords = {"tel", "telefon", "st", "stra\u00dfe", "k", "ki", "i\u0307x",
                                             "\u03c3\u03bf", "\u00e9tage", "a", "ab"};
  const KeywordOpenings openings = group_keywords_by_opening(keywords);
  const std::vector<std::string> pieces = {"t", "T", "e", "l", "L", "s", "S", "k", "K", "i", "I", "a", "b", "x",
                                           "\u212a", "\u0130", "\u1e9e", "\u00df", "\u03a3", "\u03bf", "\u00c9",
                                           "\u00e9", " ", ".", "1", ",", "\u00e4", "\u00a0", "\u3000"};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), length(0, 9);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (std::size_t n = length(random); n > 0; --n) s += pieces[piece(random)];
    ASSERT_EQ(tr::opens_with_stop_keyword(s, keywords, openings), tr::starts_with_stop_keyword(s, keywords)) << s;
  }
}

// Party positions that all open with an ASCII byte are tried by the group
// of the value's first byte in either case, in list order: the first term
// in the list that opens the value before a capital or a digit is left out,
// as when every term is tried (the data put together without the groups).
TEST(TriggerStrategies, AddressPartyPositionsByTheirFirstByte) {
  CoreTriggerData s = section({rule("Adresse:", "address", ts::Address{})});
  s.party_position_terms = {"Buyer", "buyer Agent", "seller", "Buyer's", "2nd buyer", "b", "-", "k\u00e4ufer"};
  auto part = build_trigger_data(std::move(s));
  ASSERT_TRUE(part.has_value());
  ASSERT_TRUE(part->data->party_position_term_openings.has_value());
  TriggerData ungrouped = *part->data;
  ungrouped.party_position_term_openings.reset();
  const std::vector<std::pair<std::string, F>> cases = {
      {"Adresse: Buyer Hauptstr. 5", F{{"address", "Hauptstr. 5"}}},
      {"Adresse: BUYER Hauptstr. 5", F{{"address", "Hauptstr. 5"}}},
      {"Adresse: buyer 5 Main St", F{{"address", "5 Main St"}}},
      // "buyer" comes first in the list and opens the value before "Agent".
      {"Adresse: buyer Agent Main St", F{{"address", "Agent Main St"}}},
      // "buyer" is followed by a small letter: the next term of the group takes it.
      {"Adresse: Buyer agent Main St", F{{"address", "Main St"}}},
      {"Adresse: Buyer agent main St", F{{"address", "Buyer agent main St"}}},
      {"Adresse: buyer's Main St", F{{"address", "Main St"}}},
      {"Adresse: Seller 12 Main St", F{{"address", "12 Main St"}}},
      {"Adresse: 2nd Buyer Main St", F{{"address", "Main St"}}},
      {"Adresse: B Main St", F{{"address", "Main St"}}},
      {"Adresse: - Main St", F{{"address", "Main St"}}},
      {"Adresse: Buyers Main St", F{{"address", "Buyers Main St"}}},
      {"Adresse: \u00dcbernehmer Main St", F{{"address", "\u00dcbernehmer Main St"}}},
      // A second byte outside ASCII on either side is compared lowered.
      {"Adresse: K\u00e4ufer Main St", F{{"address", "Main St"}}},
      {"Adresse: K\u00c4UFER Main St", F{{"address", "Main St"}}},
      {"Adresse: Kaufer Main St", F{{"address", "Kaufer Main St"}}},
      {"Adresse: KA\u00dcFER Main St", F{{"address", "KA\u00dcFER Main St"}}},
  };
  for (const auto& [text, findings] : cases) {
    EXPECT_EQ(detect(*part->data, text).findings, findings) << text;
    EXPECT_EQ(detect(ungrouped, text).findings, findings) << text << " (ungrouped)";
  }
}

TEST(TriggerStrategies, MatchPattern) {
  run_cases({
      {"match at the value start", rule("PLZ:", "postal code", ts::MatchPattern{"\\d{5}", std::nullopt}),
       "PLZ: 12345 Berlin", F{{"postal code", "12345"}}},
      {"match only later", rule("PLZ:", "postal code", ts::MatchPattern{"\\d{5}", std::nullopt}),
       "PLZ: Berlin 12345", F{}, {"empty-value"}},
      {"case-insensitive flag", rule("Code:", "code", ts::MatchPattern{"ab\\d+", "i"}), "Code: AB12 x",
       F{{"code", "AB12"}}},
      {"look-ahead on the backtracking engine", rule("PLZ:", "postal code", ts::MatchPattern{"(?=\\d)\\d+", std::nullopt}),
       "PLZ: 12345", F{{"postal code", "12345"}}},
      {"only up to the line end", rule("Code:", "code", ts::MatchPattern{"[a-z\\n ]+", std::nullopt}),
       "Code: abc\ndef", F{{"code", "abc"}}},
      // Look-around at a value that is well-formed UTF-8 and at one that is not.
      {"look-around on a well-formed value", rule("PLZ:", "postal code", ts::MatchPattern{"(?=\\d)\\d+(?![\\w\u00e9])", std::nullopt}),
       "PLZ: 12345 \u00e9", F{{"postal code", "12345"}}},
      {"look-around on an ill-formed value", rule("PLZ:", "postal code", ts::MatchPattern{"(?=\\d)\\d+(?![\\w\u00e9])", std::nullopt}),
       "PLZ: 12345\xff \u00e9", F{{"postal code", "12345"}}},
      {"look-around refusing a well-formed value", rule("PLZ:", "postal code", ts::MatchPattern{"(?=\\d)\\d+(?![\\w\u00e9])", std::nullopt}),
       "PLZ: 12345\u00e9", F{}, {"empty-value"}},
  });
  // The backtracking engine giving up fails the whole run, on a well-formed
  // value and on an ill-formed one. The second pattern fails only by the
  // match limit as the interpreter counts it: a count that gave up later
  // would find "1111111111111111" instead.
  const struct {
    std::string pattern;
    std::string text;
  } limits[] = {
      {"(?=(\\w|\\w)+$)\\w+", "X: " + std::string(40, 'a') + "!"},
      {"(?=(\\w|\\w)+$)\\w+", "X: " + std::string(40, 'a') + "!\xff"},
      {"(?=\\d)(?:(\\d|\\d)+x)?\\d+", "X: " + std::string(16, '1') + " "},
      {"(?=\\d)(?:(\\d|\\d)+x)?\\d+", "X: " + std::string(16, '1') + " \xff"},
      {"(?=(\\w|\\w)+$)\\w+", "X: " + std::string(40, 'a') + "!\nnext line"},
  };
  for (const auto& c : limits) {
    auto data = build({rule("X:", "code", ts::MatchPattern{c.pattern, std::nullopt})});
    const Outcome got = detect(*data, c.text);
    EXPECT_EQ(got.error, "regex search failed: match limit exceeded") << c.pattern << " on " << c.text;
  }
}

// A match-pattern value is read in a window of 512 UTF-16 units after the
// trigger, up to the window's first line feed: values that end at a line
// feed just inside or just past 511 bytes or one byte past the window's
// end, that the window cuts (also right before a character of two units),
// that hold characters of two bytes (one unit) or four (two units), that
// follow blank lines, or that run to the text's end.
TEST(TriggerStrategies, MatchPatternValuesAtTheWindowEdge) {
  const std::string a = "\u00e4", wide = "\U0001D400";
  const auto letters = [](std::string one, std::size_t n) { return repeat(one, n); };
  const struct {
    std::string name, text, value;
  } cases[] = {
      {"line feed well inside", "ID: " + letters("x", 500) + "\nyy", letters("x", 500)},
      {"line feed at the last byte the bound covers", "ID: " + letters("x", 509) + "\nyy", letters("x", 509)},
      {"line feed one byte later", "ID: " + letters("x", 510) + "\nyy", letters("x", 510)},
      {"line feed at the window's end", "ID: " + letters("x", 511) + "\nyy", letters("x", 511)},
      {"line feed one byte past the window's end", "ID: " + letters("x", 512) + "\nyy", letters("x", 511)},
      {"line cut by the window", "ID: " + letters("x", 600) + "\nyy", letters("x", 511)},
      {"two-unit letter across the window's end", "ID: " + letters("x", 510) + wide + "\nyy", letters("x", 510)},
      {"two-byte letters in reach", "ID: " + letters(a, 200) + "\nyy", letters(a, 200)},
      {"two-byte letters past the bytes", "ID: " + letters(a, 300) + "\nyy", letters(a, 300)},
      {"two-byte letters cut by the window", "ID: " + letters(a, 600) + "\nyy", letters(a, 511)},
      {"two-unit letters cut by the window", "ID: " + letters(wide, 300) + "\nyy", letters(wide, 255)},
      {"after blank lines", "ID:\n\n  xx\nyy", "xx"},
      {"to the text's end", "ID: " + letters("x", 100), letters("x", 100)},
      {"line feed near the text's end", "ID: xx\n", "xx"},
      {"ill-formed text", "ID: xx\n\xff", "xx"},
  };
  for (const std::string& pattern : {std::string("[x\u00e4\U0001D400]+"), std::string("(?=\\S)[x\u00e4\U0001D400]+")}) {
    auto data = build({rule("ID:", "code", ts::MatchPattern{pattern, std::nullopt})});
    for (const auto& c : cases) {
      const Outcome got = detect(*data, c.text);
      EXPECT_EQ(got.error, "") << c.name;
      EXPECT_EQ(got.findings, (F{{"code", c.value}})) << c.name << " / " << pattern;
    }
  }
}

// Rules that share a value pattern and match at one place take one run of
// it: each still gets its value, with and without detailed diagnostics, and a
// run the engine gives up on still fails the whole call.
TEST(TriggerDetector, RulesSharingAValuePattern) {
  const ts::MatchPattern digits{"(?=\\d)\\d+(?!\\w)", std::nullopt};  // the backtracking engine
  const ts::MatchPattern limit{"(?=(\\w|\\w)+$)\\w+", std::nullopt};
  const auto rules = [](std::string t1, const ts::MatchPattern& p1, std::string t2, const ts::MatchPattern& p2) {
    return std::vector<vk::config::BindingTriggerRule>{rule(std::move(t1), "case number", p1),
                                                       rule(std::move(t2), "tax identification number", p2)};
  };
  const auto two = [&](std::string t1, std::string t2, const ts::MatchPattern& p) {
    return rules(std::move(t1), p, std::move(t2), p);
  };
  const ts::MatchPattern plain_digits{"\\d+(?!\\w)", std::nullopt};
  const ts::MatchPattern upper{"[A-Z]+", std::nullopt};
  const ts::MatchPattern upper_any_case{"[A-Z]+", "i"};
  struct Case {
    std::string name;
    std::vector<vk::config::BindingTriggerRule> rules;
    std::string text;
    F findings;
    std::string error = {};
  };
  const std::vector<Case> cases = {
      {"one trigger, two labels", two("Nr:", "Nr:", digits), "Nr: 123 and Nr: 4567x Nr: 89",
       F{{"case number", "123"}, {"tax identification number", "123"}, {"case number", "89"},
         {"tax identification number", "89"}}},
      {"triggers of two lengths, one value start", two("Nr", "Nr:", digits), "Nr: 123",
       F{{"case number", "123"}, {"tax identification number", "123"}}},
      {"one place, windows ending apart", two("Nr", "Nr:", digits), "Nr: 123 " + std::string(600, 'x'),
       F{{"case number", "123"}, {"tax identification number", "123"}}},
      {"one place, windows cut at one line feed", two("Nr", "Nr:", digits), "Nr: 123\n" + std::string(600, 'x'),
       F{{"case number", "123"}, {"tax identification number", "123"}}},
      {"one value start after triggers at two places", two("Dear Nr", "Nr:", digits), "Dear Nr: 12 Nr 3",
       F{{"case number", "12"}, {"tax identification number", "12"}}},
      // The windows end inside the digits, one byte apart: each rule gets
      // the value its own window holds.
      {"one place, windows cut apart inside the value", two("Nr", "Nr:", plain_digits), "Nr: " + std::string(600, '7'),
       F{{"case number", std::string(510, '7')}, {"tax identification number", std::string(511, '7')}}},
      {"one trigger, two patterns", rules("Nr:", plain_digits, "Nr:", {"\\d\\d", std::nullopt}), "Nr: 12345 x",
       F{{"case number", "12345"}, {"tax identification number", "12"}}},
      {"one pattern with and without a flag", rules("Nr:", upper, "Nr:", upper_any_case), "Nr: ABcd x",
       F{{"case number", "AB"}, {"tax identification number", "ABcd"}}},
      {"the engine gives up", two("X:", "X:", limit), "X: " + std::string(40, 'a') + "!", F{},
       "regex search failed: match limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = build(c.rules);
    const Outcome got = detect(*data, c.text);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.findings, c.findings);
    const Outcome quiet = detect_quiet(*data, matches_of(*data, c.text), c.text);
    EXPECT_EQ(quiet.error, c.error);
    EXPECT_EQ(quiet.findings, c.findings);
  }
}

// Values whose first character alone decides the value pattern's run (a
// full stop or a comma after the trigger, a byte that no value begins with)
// beside values that need the whole run, and runs that reach the match
// limit on their first character alone or only further on: each value, and
// each failure of the run, is the one of a whole run of its own.
TEST(TriggerDetector, ValuesDecidedByTheirFirstCharacter) {
  // A name after a title, read on the backtracking engine.
  const ts::MatchPattern name{"\\p{Lu}\\p{Ll}+(?:[^\\S\\n]\\p{Lu}\\p{Ll}+)?(?![\\w'-])", std::nullopt};
  // Gives up on any first character but "c", "d" and "e", before reading on.
  const ts::MatchPattern first_gives_up{"(?:c?|d?){20}e(?!\\w)", std::nullopt};
  // Gives up on a long word that no "!" follows, only after reading it.
  const ts::MatchPattern later_gives_up{"(?=(\\w|\\w)+!)\\w+", std::nullopt};
  struct Case {
    std::string name;
    std::vector<vk::config::BindingTriggerRule> rules;
    std::string text;
    F findings;
    std::string error = {};
  };
  const std::string many_a = std::string(40, 'a');
  const std::vector<Case> cases = {
      {"a full stop after the shorter title", {rule("Mr", "person", name), rule("Mr.", "person", name)},
       "Dear Mr. Anna Berg, and Mr. Bob Stone. Mr, Cy Lee; Mr Dan Holt", F{{"person", "Anna Berg"},
       {"person", "Bob Stone"}, {"person", "Dan Holt"}}},
      {"values that begin alike, decided and not", {rule("Nr:", "person", name)},
       "Nr: .x; Nr: Anna; Nr: .y; Nr: Anna-x; Nr: ,z; Nr: Bob Lee", F{{"person", "Anna"}, {"person", "Bob Lee"}}},
      {"giving up on the first character", {rule("X:", "code", first_gives_up)}, "X: e, X: q", F{},
       "regex search failed: match limit exceeded"},
      {"giving up on the first character after values it decided", {rule("X:", "code", first_gives_up)},
       "X: e, X: de X: e. X: q", F{}, "regex search failed: match limit exceeded"},
      {"first characters that do not give up", {rule("X:", "code", first_gives_up)}, "X: e, X: cde X: e.",
       F{{"code", "e"}, {"code", "cde"}, {"code", "e"}}},
      {"giving up further on, after a first character that decided", {rule("X:", "code", later_gives_up)},
       "X: ?? X: ab! X: " + many_a + "?", F{}, "regex search failed: match limit exceeded"},
      {"not giving up further on", {rule("X:", "code", later_gives_up)}, "X: ?? X: ab! X: " + many_a + "!",
       F{{"code", "ab"}, {"code", many_a}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = build(c.rules);
    const Outcome got = detect(*data, c.text);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.findings, c.findings);
    const Outcome quiet = detect_quiet(*data, matches_of(*data, c.text), c.text);
    EXPECT_EQ(quiet.error, c.error);
    EXPECT_EQ(quiet.findings, c.findings);
  }
}

// Matches handed over against text order find the values they find in order,
// each at its own place.
TEST(TriggerDetector, ValuePatternMatchesOutOfTextOrder) {
  const ts::MatchPattern digits{"(?=\\d)\\d+(?!\\w)", std::nullopt};
  auto data = build({rule("Nr:", "case number", digits), rule("Nr:", "tax identification number", digits)});
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "Nr: " + std::to_string(i * 37) + " ";
  SearchMatches matches = matches_of(*data, text);
  Outcome ordered = detect_quiet(*data, matches, text);
  std::reverse(matches.begin(), matches.end());
  Outcome reversed = detect_quiet(*data, matches, text);
  EXPECT_EQ(ordered.error, "");
  EXPECT_EQ(reversed.error, "");
  EXPECT_EQ(ordered.findings.size(), 80u);
  std::sort(ordered.findings.begin(), ordered.findings.end());
  std::sort(reversed.findings.begin(), reversed.findings.end());
  EXPECT_EQ(reversed.findings, ordered.findings);
}

// Value regions that repeat, on both engines: each finding sits at its own
// place, whether its region came before, shares its start with another
// region, belongs to another pattern, or comes after more distinct regions
// than are kept.
TEST(TriggerDetector, RepeatedValueRegionsArePlacedEach) {
  const ts::MatchPattern digits{"(?=\\d)\\d+(?!\\w)", std::nullopt};  // the backtracking engine
  const ts::MatchPattern two_digits{"\\d\\d", std::nullopt};            // the linear engine
  auto data = build({rule("Nr:", "case number", digits), rule("Id:", "tax identification number", two_digits),
                     rule("Nr:", "tax identification number", two_digits)});
  std::string text;
  std::vector<std::tuple<std::string, std::size_t, std::string>> expected;
  const auto line = [&](std::string_view trigger, std::string_view value, std::string_view rest) {
    const std::size_t at = text.size() + trigger.size() + 1;
    const std::string digits_value(value.substr(0, value.find_first_not_of("0123456789")));
    if (trigger == "Nr:") expected.emplace_back("case number", at, digits_value);
    if (digits_value.size() >= 2) expected.emplace_back("tax identification number", at, value.substr(0, 2));
    text += std::string(trigger) + " " + std::string(value) + std::string(rest) + "\n";
  };
  for (int i = 0; i < 5000; ++i) {
    line("Nr:", "123", "");
    line("Nr:", "123", " x");
    line("Id:", "123", "");
    line("Nr:", std::to_string(i), "");
  }
  auto found = detect_triggers(matches_of(*data, text), text, *data, kSignatureLabels, kTitleTokens,
                               {0, static_cast<std::uint32_t>(data->rules.size())}, nullptr);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  std::vector<std::tuple<std::string, std::size_t, std::string>> got;
  for (const Finding& f : *found) got.emplace_back(f.label, f.start, f.text);
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// Value regions of one length that share a long start but part later are
// told apart, on both engines: each gets the value of its own bytes.
TEST(TriggerDetector, ValueRegionsSharingALongStartAreToldApart) {
  const ts::MatchPattern backtracking{"(?=\\d)[\\d ]*\\d", std::nullopt};
  const ts::MatchPattern linear{"[\\d ]*\\d", std::nullopt};
  for (const ts::MatchPattern& pattern : {backtracking, linear}) {
    auto data = build({rule("Nr:", "case number", pattern)});
    std::string run;
    for (int i = 0; i < 40; ++i) run += "1 ";
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> expected;
    for (int i = 0; i < 3; ++i) {
      for (const char last : {'1', 'x'}) {
        expected.emplace_back(text.size() + 4, last == '1' ? run + "1" : run.substr(0, run.size() - 1));
        text += "Nr: " + run + last + "\n";
      }
    }
    auto found = detect_triggers(matches_of(*data, text), text, *data, kSignatureLabels, kTitleTokens,
                                 {0, static_cast<std::uint32_t>(data->rules.size())}, nullptr);
    ASSERT_TRUE(found.has_value()) << found.error().message();
    std::vector<std::pair<std::size_t, std::string>> got;
    for (const Finding& f : *found) got.emplace_back(f.start, f.text);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << pattern.pattern;
  }
}

// The characters a value pattern's runs mix up, and the values of regions
// whose characters fall in the same classes.
namespace classes_twin {

// The name pattern of the titles of the rule files, case-folded literals,
// word edges (with and without \w beside them), "." and a line anchor,
// and runs that give up at the limit (on long words, and on letter runs
// that no "!" follows).
const std::vector<std::string> kPatterns = {
    "(?:(?:van|von|de|der|den|du|da|di|del|della|dos|das|le|la|ter|ten|zu|y|'t|\u2019t|\u00d3|N\u00ed|Nic|U\u00ed|Mac)"
    "[^\\S\\n]+)*\\p{Lu}(?:\\p{Ll}|['\u2019]\\p{Lu})[\\p{L}'\u2019]*(?:-\\p{Lu}\\p{Ll}[\\p{L}'\u2019]*)?(?:[^\\S\\n]+"
    "(?:(?:van|von|de|der|den|du|da|di|del|della|dos|das|le|la|ter|ten|zu|y|'t|\u2019t|\u00d3|N\u00ed|Nic|U\u00ed|Mac)"
    "[^\\S\\n]+)*\\p{Lu}(?:\\p{Ll}|['\u2019]\\p{Lu})[\\p{L}'\u2019]*(?:-\\p{Lu}\\p{Ll}[\\p{L}'\u2019]*)?){0,2}"
    "(?![\\w'\u2019-])",
    "(?i:ka|s\u00df)\\p{Ll}*(?![\\w-])",
    "(?=\\w)\\b\\w+\\b(?!-)",
    "\\p{Lu}\\p{Ll}*\\b(?!-)",
    ".{2,6}(?<=s)$",
    "(?=(\\w|\\w)+$)\\w+",
    "(?=(\\p{L}|\\p{Ll})+!)\\p{L}+",
    // Anchors that test the line feed with no class holding it beside them.
    "(?m:\\p{L}+$)",
    "(?:\\p{L}|[^\\p{L}])*?\\p{L}\\Z",
};

// Characters of several widths, cases and classes: ASCII and other
// letters, the Kelvin sign and long s (which fold to ASCII letters), title
// case, digits of two scripts, apostrophes, the underscore, white space
// (the line feed too) and signs.
const std::vector<std::string> kAlphabet = {
    "a", "b", "k", "s", "t", "K", "S", "T", "M", "\u00c9", "\u00e9", "\u00df", "\u017f", "\u212a", "\u00d3",
    "\u00f3", "\u00d1", "\u01c5", "\u03a3", "\u03c3", "\u1e9e", "\u2019", "'", "-", " ", "\t", ",", ".", "!", "1",
    "7", "\u0663", "_", "\u00a0", "\n", "\r", "\U0001D400"};

}  // namespace classes_twin

// A run of a value pattern on a subject and on a subject whose every
// character was swapped for another of the same class take the same steps:
// both match as far, in characters, or neither does, or both give up.
TEST(TriggerDetector, SubjectClassesKeepEveryAnswer) {
  using vk::regex_set::BacktrackEngine;
  using vk::regex_set::BacktrackProgram;
  using vk::regex_set::BacktrackResult;
  std::mt19937 rng(20261217);
  for (const std::string& pattern : classes_twin::kPatterns) {
    SCOPED_TRACE(pattern);
    auto program = BacktrackProgram::compile("^(?:" + pattern + ")", kTriggerBacktrackLimit);
    ASSERT_TRUE(program.has_value());
    const auto classes = program->subject_classes();
    ASSERT_TRUE(classes.has_value());
    // The alphabet by class.
    std::vector<std::pair<std::uint16_t, std::string>> by_class;
    for (const std::string& c : classes_twin::kAlphabet) {
      by_class.emplace_back(classes->of(vk::unicode::decode_utf8_unchecked(c.data()).cp), c);
    }
    std::size_t gave_up = 0;
    std::size_t matched = 0;
    for (int round = 0; round < 400; ++round) {
      std::vector<std::size_t> picks;
      // Half the subjects of the case-folded pattern open with one of its
      // words, in one of its case forms.
      if (pattern.starts_with("(?i") && round % 2 == 0) {
        const std::vector<std::vector<std::string>> leads = {
            {"k", "a"}, {"K", "a"}, {"\u212a", "a"}, {"s", "\u00df"}, {"S", "\u1e9e"}, {"\u017f", "\u00df"}};
        for (const std::string& c : leads[rng() % leads.size()]) {
          const auto at = std::find(classes_twin::kAlphabet.begin(), classes_twin::kAlphabet.end(), c);
          ASSERT_NE(at, classes_twin::kAlphabet.end()) << c;
          picks.push_back(static_cast<std::size_t>(at - classes_twin::kAlphabet.begin()));
        }
      }
      const std::size_t length = picks.size() + rng() % 32;
      // Now and then a long run of one character and one other at its end,
      // where the runs that give up do.
      for (std::size_t i = picks.size(); i < length; ++i) {
        const bool run_on = round % 5 == 0 && i > 0 && i + 1 < length;
        picks.push_back(run_on ? picks.back() : rng() % by_class.size());
      }
      std::string subject;
      std::string twin;
      std::vector<std::size_t> subject_starts;
      std::vector<std::size_t> twin_starts;
      for (const std::size_t k : picks) {
        std::vector<std::size_t> same;
        for (std::size_t j = 0; j < by_class.size(); ++j)
          if (by_class[j].first == by_class[k].first) same.push_back(j);
        subject_starts.push_back(subject.size());
        twin_starts.push_back(twin.size());
        subject += by_class[k].second;
        twin += by_class[same[rng() % same.size()]].second;
      }
      subject_starts.push_back(subject.size());
      twin_starts.push_back(twin.size());
      const BacktrackResult a = program->match_at(subject, 0, true, {}, BacktrackEngine::Interpreter);
      const BacktrackResult b = program->match_at(twin, 0, true, {}, BacktrackEngine::Interpreter);
      ASSERT_EQ(a.kind, b.kind) << subject << " / " << twin;
      if (a.kind != BacktrackResult::Kind::Match) {
        gave_up += a.kind == BacktrackResult::Kind::Error;
        continue;
      }
      ++matched;
      const auto chars = [](const std::vector<std::size_t>& starts, std::size_t end) {
        return std::lower_bound(starts.begin(), starts.end(), end) - starts.begin();
      };
      EXPECT_EQ(chars(subject_starts, a.end), chars(twin_starts, b.end)) << subject << " / " << twin;
    }
    EXPECT_GT(matched, 0u);
    if (pattern.find("(\\") != std::string::npos) EXPECT_GT(gave_up, 0u);
  }
  // Every class test that the classes stand for is one the pattern makes:
  // letters the name pattern does not tell apart share a class, the letters
  // of its particles and the signs it names stand apart.
  auto name = BacktrackProgram::compile("^(?:" + classes_twin::kPatterns[0] + ")", kTriggerBacktrackLimit);
  ASSERT_TRUE(name.has_value());
  const auto classes = name->subject_classes();
  ASSERT_TRUE(classes.has_value());
  EXPECT_EQ(classes->of(U'B'), classes->of(U'\u00c9'));
  EXPECT_EQ(classes->of(U'B'), classes->of(U'\u03a3'));
  EXPECT_EQ(classes->of(U'q'), classes->of(U'\u03c3'));
  EXPECT_NE(classes->of(U'M'), classes->of(U'B'));
  EXPECT_NE(classes->of(U'\u00d3'), classes->of(U'\u00c9'));
  EXPECT_NE(classes->of(U'\u2019'), classes->of(U'\''));
  EXPECT_NE(classes->of(U'_'), classes->of(U','));
  EXPECT_NE(classes->of(U'\n'), classes->of(U' '));
  // Line anchors and \Z test the line feed, which no class beside them
  // tells from a space.
  for (const std::string anchored : {"(?m:a$)", "(?m:^a)", "a\\Z"}) {
    auto program = BacktrackProgram::compile(anchored, kTriggerBacktrackLimit);
    ASSERT_TRUE(program.has_value()) << anchored;
    const auto anchor_classes = program->subject_classes();
    ASSERT_TRUE(anchor_classes.has_value()) << anchored;
    EXPECT_NE(anchor_classes->of(U'\n'), anchor_classes->of(U' ')) << anchored;
  }
  // A back-reference compares the subject with itself: no classes.
  auto backref = BacktrackProgram::compile("^(?:(\\w)\\1(?!x))", kTriggerBacktrackLimit);
  ASSERT_TRUE(backref.has_value());
  EXPECT_FALSE(backref->subject_classes().has_value());
}

namespace read_twin {

// Value patterns as the rule files ship them (case numbers, account
// numbers, lists of names), with the patterns above.
// With a value each matches, the lead of half the subjects.
const std::vector<std::pair<std::string, std::string>> kShipped = {
    {"(?:[A-Z]{2}[^\\S\\n]?)?[\\dA-Z]?\\d(?:[\\dA-Z.\\-/]|[^\\S\\n](?=\\d))*[\\dA-Z](?:[^\\S\\n][A-Z](?!\\w))?"
     "(?![,.]?\\d)(?!\\w)",
     "AB 12-34/5"},
    {"[A-Z]{2}\\d{2}(?:[^\\S\\n]?[\\dA-Z]{4}){2,7}(?:[^\\S\\n]?[\\dA-Z]{1,3})?(?!\\w)", "DE12 3456 7890 AB"},
    {"\\d{4}\\.?\\d{2}\\.?\\d{3}(?!\\w)", "1234.56.789"},
    {"\\p{Lu}(?:\\p{Ll}|['\u2019]\\p{Lu})[\\p{L}'\u2019]*(?:,[^\\S\\n]+\\p{Lu}\\p{Ll}+){1,2},?[^\\S\\n]+(?:and|&)"
     "[^\\S\\n]+\\p{Lu}\\p{Ll}+(?![\\w'\u2019-])",
     "Anna, Berta and Cleo"},
    {"\\p{Lu}\\p{Ll}+$", ""},
    // Gives up on a long run of word characters.
    {"(?=(\\w|\\w)+$)\\w+", std::string(26, 'a')},
};

// Characters that most of the patterns test against no set: signs, a
// letter of a script they do not name and one beyond the BMP.
const std::vector<std::string> kUntested = {";", ":", "?", "(", "\u00bf", "@", "\u2014", "\u0e01", "\u00a7"};

// The patterns above and the shipped ones, each with a lead that half of
// a test's subjects open with (a case form of a word of the folded one).
std::vector<std::pair<std::string, std::string>> patterns_with_leads() {
  std::vector<std::pair<std::string, std::string>> patterns;
  for (const std::string& p : classes_twin::kPatterns) patterns.emplace_back(p, p.starts_with("(?i") ? "\u212aa" : "");
  patterns.insert(patterns.end(), kShipped.begin(), kShipped.end());
  return patterns;
}

// The alphabet above with the untested characters and a few more letters,
// digits and signs.
std::vector<std::string> wide_alphabet(std::initializer_list<std::string> more) {
  std::vector<std::string> alphabet = classes_twin::kAlphabet;
  alphabet.insert(alphabet.end(), kUntested.begin(), kUntested.end());
  alphabet.insert(alphabet.end(), more);
  return alphabet;
}

// `length` characters drawn from `chars`; with `run_on`, the ones between
// the first and the last are one character drawn once.
std::string draw_chars(std::mt19937& rng, const std::vector<std::string>& chars, std::size_t length, bool run_on) {
  std::string out;
  std::string last = chars[rng() % chars.size()];
  for (std::size_t i = 0; i < length; ++i) {
    if (!run_on || i == 0 || i + 1 == length) last = chars[rng() % chars.size()];
    out += last;
  }
  return out;
}

}  // namespace read_twin

// A run anchored at a subject's start reads no further than its first
// character of a class that no tested set holds: two subjects that agree
// up to that character, itself included, get the same answer (the same
// match, no match, or the same giving up) whatever follows it, or whether
// anything does.
TEST(TriggerDetector, RunsReadNoFurtherThanTheFirstUntestedCharacter) {
  using vk::regex_set::BacktrackEngine;
  using vk::regex_set::BacktrackProgram;
  using vk::regex_set::BacktrackResult;
  const auto patterns = read_twin::patterns_with_leads();
  const std::vector<std::string> alphabet = read_twin::wide_alphabet({"A", "B", "Z", "0", "4", "9", "/", "&", "n", "d"});
  std::mt19937 rng(20261218);
  for (const auto& [pattern, lead] : patterns) {
    SCOPED_TRACE(pattern);
    auto program = BacktrackProgram::compile("^(?:" + pattern + ")", kTriggerBacktrackLimit);
    ASSERT_TRUE(program.has_value());
    const auto classes = program->subject_classes();
    ASSERT_TRUE(classes.has_value());
    const auto untested = [&](const std::string& c) {
      const std::uint16_t id = classes->of(vk::unicode::decode_utf8_unchecked(c.data()).cp);
      return id < classes->tested.size() && !classes->tested[id];
    };
    // The characters the pattern tests and those it does not.
    std::vector<std::string> tested_chars, untested_chars;
    for (const std::string& c : alphabet) (untested(c) ? untested_chars : tested_chars).push_back(c);
    ASSERT_FALSE(tested_chars.empty());
    // "." tests every character but the line feed, and a class with its
    // complement every one: nothing is left untested.
    if (untested_chars.empty()) continue;
    std::size_t matched = 0, gave_up = 0;
    // A pattern that gives up does so after its whole step limit: fewer rounds.
    const bool gives_up = pattern.find("(\\w|\\w)+$") != std::string::npos;
    for (int round = 0; round < (gives_up ? 12 : 400); ++round) {
      // A head of tested characters (now and then a long run of one), one
      // untested character, and tails of any characters.
      std::string head = round % 2 == 0 ? lead : "";
      const std::size_t length = rng() % 28;
      head += read_twin::draw_chars(rng, tested_chars, length, round % 4 == 0);
      head += untested_chars[rng() % untested_chars.size()];
      const BacktrackResult alone = program->match_at(head, 0, true, {}, BacktrackEngine::Interpreter);
      if (alone.kind == BacktrackResult::Kind::Match) ++matched;
      if (alone.kind == BacktrackResult::Kind::Error) ++gave_up;
      for (int t = 0; t < 3; ++t) {
        std::string subject = head;
        const std::size_t tail = 1 + rng() % 12;
        for (std::size_t i = 0; i < tail; ++i) subject += alphabet[rng() % alphabet.size()];
        const BacktrackResult b = program->match_at(subject, 0, true, {}, BacktrackEngine::Interpreter);
        ASSERT_EQ(alone.kind, b.kind) << head << " / " << subject;
        if (alone.kind == BacktrackResult::Kind::Match) {
          EXPECT_EQ(alone.end, b.end) << head << " / " << subject;
        }
      }
    }
    // A pattern that must reach the subject's end never does before an
    // untested character.
    if (!pattern.ends_with("$") && !gives_up) EXPECT_GT(matched, 0u);
    if (gives_up) EXPECT_GT(gave_up, 0u);
  }
  // What the classes hold as tested: the name pattern's letters, white
  // space, apostrophes, hyphens and (by its look-ahead) the word characters;
  // not the signs it never names.
  auto name = BacktrackProgram::compile("^(?:" + classes_twin::kPatterns[0] + ")", kTriggerBacktrackLimit);
  ASSERT_TRUE(name.has_value());
  const auto classes = name->subject_classes();
  ASSERT_TRUE(classes.has_value());
  for (const char32_t c : {U'a', U'Z', U'\u00e9', U' ', U'-', U'\'', U'\u2019', U'_', U'7', U'\n'})
    EXPECT_TRUE(classes->tested.at(classes->of(c))) << static_cast<std::uint32_t>(c);
  for (const char32_t c : {U',', U'.', U';', U'(', U'?'}) EXPECT_FALSE(classes->tested.at(classes->of(c))) << static_cast<std::uint32_t>(c);
}

namespace walk_twin {

char32_t code_point(const std::string& c) { return vk::unicode::decode_utf8_unchecked(c.data()).cp; }

// The symbols the walk spells a subject in, up to the character past which
// no step reads (all of them when there is none), and the byte offsets of
// those characters' starts with the end of the last after them.
struct Walked {
  std::vector<std::uint16_t> symbols;
  std::vector<std::size_t> starts;
  bool done = false;  // ended before the subject did
};

Walked walk_of(const ClassWalk& walk, const vk::regex_set::SubjectClasses& classes, std::string_view subject) {
  Walked out;
  std::uint16_t state = 0;
  for (std::size_t p = 0; p < subject.size();) {
    const vk::unicode::Decoded c = vk::unicode::decode_utf8_unchecked(subject.data() + p);
    out.starts.push_back(p);
    const ClassWalk::Step& step = walk.step(state, classes.of(c.cp));
    out.symbols.push_back(step.symbol);
    p += c.len;
    if (step.next == ClassWalk::kDone) {
      out.starts.push_back(p);
      out.done = true;
      return out;
    }
    state = step.next;
  }
  out.starts.push_back(subject.size());
  return out;
}

}  // namespace walk_twin

// A run of a value pattern on a subject and on its twin take the same
// steps: in the twin, each character the class walk reads is swapped for
// another of the same symbol in the walk's state there, and what follows
// the walk's end for anything at all (or nothing). Both match as far, in
// characters, or neither does, or both give up. Characters of one subject
// class often differ in symbol at a place (a particle's letters at a
// word's start) and characters of several classes share one (any letter
// inside a name).
TEST(TriggerDetector, ClassWalkKeepsEveryAnswer) {
  namespace rs = vk::regex_set;
  auto patterns = read_twin::patterns_with_leads();
  // A line anchor and a look-behind, whose sets each place tells apart,
  // and an end of the text that only the anchor tests.
  patterns.emplace_back("(?m:^\\p{Lu}\\p{Ll}+$)|(?<=\\s)x", "Ab");
  patterns.emplace_back("\\p{Lu}\\p{Ll}\\p{Ll}$", "Abc");
  const std::vector<std::string> alphabet =
      read_twin::wide_alphabet({"A", "B", "Z", "0", "4", "9", "/", "&", "n", "d", "v", "e", "x", "c", "N", "\u00ed"});
  std::mt19937 rng(20261218);
  std::size_t walked = 0;
  for (const auto& [pattern, lead] : patterns) {
    SCOPED_TRACE(pattern);
    auto program = rs::BacktrackProgram::compile("^(?:" + pattern + ")", kTriggerBacktrackLimit);
    ASSERT_TRUE(program.has_value());
    const auto classes = program->subject_classes();
    ASSERT_TRUE(classes.has_value());
    const auto walk = build_class_walk("^(?:" + pattern + ")", *classes);
    // Word edges and \Z test more than the place: no walk.
    const bool edges = pattern.find("\\b") != std::string::npos || pattern.find("\\Z") != std::string::npos;
    ASSERT_EQ(walk.has_value(), !edges);
    if (!walk) continue;
    ++walked;
    EXPECT_EQ(walk->steps.size(), walk->state_count() * classes->tested.size());
    // The table of ASCII steps, which the detector's walk reads, holds in
    // each state the step of each ASCII character's class.
    ASSERT_EQ(walk->ascii_steps.size(), walk->state_count() * 128);
    for (std::uint16_t state = 0; state < walk->state_count(); ++state) {
      for (char32_t c = 0; c < 128; ++c) {
        const ClassWalk::Step& want = walk->step(state, classes->of(c));
        const ClassWalk::Step& got = walk->ascii_steps[std::size_t{state} * 128 + c];
        ASSERT_EQ(got.next, want.next) << state << " " << static_cast<int>(c);
        ASSERT_EQ(got.symbol, want.symbol) << state << " " << static_cast<int>(c);
      }
    }
    const bool gives_up = pattern.find("(\\w|\\w)+$") != std::string::npos;
    std::size_t matched = 0, merged = 0;
    for (int round = 0; round < (gives_up ? 12 : 300); ++round) {
      std::string subject = round % 2 == 0 ? lead : "";
      const std::size_t length = rng() % 30;
      subject += read_twin::draw_chars(rng, alphabet, length, round % 4 == 0);
      const walk_twin::Walked a = walk_twin::walk_of(*walk, *classes, subject);
      // The twin: the walk's characters swapped for others of their symbol
      // where they stand, then any tail.
      std::string twin;
      std::uint16_t state = 0;
      for (std::size_t i = 0; i < a.symbols.size(); ++i) {
        std::vector<std::string> same;
        for (const std::string& c : alphabet) {
          const ClassWalk::Step& step = walk->step(state, classes->of(walk_twin::code_point(c)));
          if (step.symbol == a.symbols[i]) same.push_back(c);
        }
        ASSERT_FALSE(same.empty());
        const std::string& pick = same[rng() % same.size()];
        merged += classes->of(walk_twin::code_point(pick)) !=
                  classes->of(walk_twin::code_point(subject.substr(a.starts[i], a.starts[i + 1] - a.starts[i])));
        twin += pick;
        state = walk->step(state, classes->of(walk_twin::code_point(pick))).next;
      }
      if (a.done) {
        for (std::size_t i = rng() % 6; i > 0; --i) twin += alphabet[rng() % alphabet.size()];
      }
      const walk_twin::Walked b = walk_twin::walk_of(*walk, *classes, twin);
      ASSERT_EQ(a.symbols, b.symbols) << subject << " / " << twin;
      const rs::BacktrackResult x = program->match_at(subject, 0, true, {}, rs::BacktrackEngine::Interpreter);
      const rs::BacktrackResult y = program->match_at(twin, 0, true, {}, rs::BacktrackEngine::Interpreter);
      ASSERT_EQ(x.kind, y.kind) << subject << " / " << twin;
      if (x.kind != rs::BacktrackResult::Kind::Match) continue;
      ++matched;
      // A match ends on a character the walk read, or where it began.
      const auto chars = [](const std::vector<std::size_t>& starts, std::size_t end) {
        const auto at = std::lower_bound(starts.begin(), starts.end(), end);
        EXPECT_TRUE(at != starts.end() && *at == end) << end;
        return at - starts.begin();
      };
      EXPECT_EQ(chars(a.starts, x.end), chars(b.starts, y.end)) << subject << " / " << twin;
    }
    if (!pattern.ends_with("$") && !gives_up) {
      EXPECT_GT(matched, 0u);
    }
    if (!gives_up) {
      EXPECT_GT(merged, 0u);
    }
  }
  EXPECT_GT(walked, 8u);
}

// Where the name pattern stands decides what a letter is to it: inside a
// word any letter of a case is one; at a word's start the letters of its
// particles stand apart. Distinct surnames of one length are one key; a
// particle and a word that differs from it in a later letter are not.
TEST(TriggerDetector, ClassWalkTellsLettersApartWhereTheyAreTested) {
  auto program = vk::regex_set::BacktrackProgram::compile("^(?:" + classes_twin::kPatterns[0] + ")",
                                                          kTriggerBacktrackLimit);
  ASSERT_TRUE(program.has_value());
  const auto classes = program->subject_classes();
  ASSERT_TRUE(classes.has_value());
  const auto walk = build_class_walk("^(?:" + classes_twin::kPatterns[0] + ")", *classes);
  ASSERT_TRUE(walk.has_value());
  const auto symbols = [&](std::string_view s) { return walk_twin::walk_of(*walk, *classes, s).symbols; };
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Tobias Brandtabc, invoice 5", "Tobias Brandtxyz, invoice 6", true},
      {"Tobias Brandtabc, invoice 5", "Liamxy Okaforqrs; x", true},
      {"Tobias Brandtabc", "Tobias Brandtab", false},
      {"Tobias van Berg", "Tobias vax Berg", false},
      {"Tobias van Berg", "Tobias von Berg", false},
      {"Tobias Berg", "Tobias Kerg", true},
      {"Tobias Berg", "Tobias Nerg", false},
      {"Tobias de Berg", "Tobias xe Berg", false},
      {"\u00c9lodie M\u00fcller", "Elodie Mxller", true},
  };
  for (const auto& c : cases) EXPECT_EQ(symbols(c.a) == symbols(c.b), c.same) << c.a << " / " << c.b;
  // The walk ends after the comma, which no step of its state takes.
  const walk_twin::Walked w = walk_twin::walk_of(*walk, *classes, "Tobias Brandtabc, invoice 5");
  EXPECT_TRUE(w.done);
  EXPECT_EQ(w.symbols.size(), std::string_view("Tobias Brandtabc,").size());
  // A back-reference compares the subject with itself: no walk.
  auto backref = vk::regex_set::BacktrackProgram::compile("^(?:(\\w)\\1(?!x))", kTriggerBacktrackLimit);
  ASSERT_TRUE(backref.has_value());
  auto any_classes = vk::regex_set::BacktrackProgram::compile("^(?:\\w\\w(?!x))", kTriggerBacktrackLimit)->subject_classes();
  ASSERT_TRUE(any_classes.has_value());
  EXPECT_FALSE(build_class_walk("^(?:(\\w)\\1(?!x))", *any_classes).has_value());
  // A pattern of more steps than a walk is made for keeps its classes only.
  const std::string long_pattern = "^(?:" + repeat("ab", 520) + "(?!x))";
  auto long_program = vk::regex_set::BacktrackProgram::compile(long_pattern, kTriggerBacktrackLimit);
  ASSERT_TRUE(long_program.has_value());
  const auto long_classes = long_program->subject_classes();
  ASSERT_TRUE(long_classes.has_value());
  EXPECT_FALSE(build_class_walk(long_pattern, *long_classes).has_value());
  const std::string shorter = "^(?:" + repeat("ab", 500) + "(?!x))";
  EXPECT_TRUE(build_class_walk(shorter, *vk::regex_set::BacktrackProgram::compile(shorter)->subject_classes()).has_value());
}

// One step of a value pattern over every code point (the BMP whole, the
// planes above sampled): a character the step takes is of a class some
// tested set holds, and the characters of one class all pass or all fail
// it. Case-folded steps take characters beyond their own case pair (the
// micro sign for "\u03bc", the final sigma, the Ohm and Angstrom signs,
// capital sharp s); negated and property classes under case folding too.
TEST(TriggerDetector, EveryCharacterAStepTakesIsOfATestedClass) {
  using vk::regex_set::BacktrackEngine;
  using vk::regex_set::BacktrackProgram;
  using vk::regex_set::BacktrackResult;
  const std::vector<std::string> steps = {
      "(?i:k)", "(?i:s)", "(?i:\u00df)", "(?i:\u03bc)", "(?i:\u03c3)", "(?i:\u03c9)", "(?i:\u00e5)", "(?i:\u03b8)",
      "(?i:i)", "(?i:\u01c5)", "(?i:[a-z])", "(?i:[^a-z])", "(?i:[k-s\u00b5])", "(?i:\\p{Lu})", "(?i:\\p{Ll})",
      "(?i:\\P{Lu})", "\\p{Lt}", "\\p{L}", "\\w", "\\W", "\\s", "\\S", "[^\\S\\n]", "\\d", "\\D", ".", "(?s:.)",
      "[\\p{L}'\u2019]", "(?i:[^\\W\\d])", "\\b\\w", "\\w\\b", "(?=\\p{Lu})."};
  for (const std::string& step : steps) {
    SCOPED_TRACE(step);
    auto program = BacktrackProgram::compile("^(?:" + step + ")", kTriggerBacktrackLimit);
    ASSERT_TRUE(program.has_value());
    const auto classes = program->subject_classes();
    ASSERT_TRUE(classes.has_value());
    // By class: whether its first character seen passed, and which it was.
    std::vector<std::pair<int, char32_t>> seen(classes->tested.size(), {-1, 0});
    std::size_t taken = 0;
    for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 97) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string subject;
      vk::unicode::append_utf8(subject, c);
      const BacktrackResult r = program->match_at(subject, 0, true, {}, BacktrackEngine::Interpreter);
      ASSERT_NE(r.kind, BacktrackResult::Kind::Error) << static_cast<std::uint32_t>(c);
      const bool takes = r.kind == BacktrackResult::Kind::Match && r.end == subject.size();
      taken += takes;
      const std::uint16_t id = classes->of(c);
      ASSERT_LT(id, classes->tested.size()) << static_cast<std::uint32_t>(c);
      if (takes) {
        EXPECT_TRUE(classes->tested[id]) << static_cast<std::uint32_t>(c);
      }
      if (seen[id].first < 0) {
        seen[id] = {takes ? 1 : 0, c};
      } else {
        EXPECT_EQ(seen[id].first, takes ? 1 : 0)
            << static_cast<std::uint32_t>(c) << " and " << static_cast<std::uint32_t>(seen[id].second);
      }
    }
    EXPECT_GT(taken, 0u);
  }
}

// Value regions that agree up to their first character the pattern does
// not test, and differ after it, or end with it, or end before any: each
// takes its own value in a text that holds them all, as in a text of its
// own. A region that ends where another has an untested character does
// not share that one's answer ("Ab" and "Ab?" under "\p{Lu}\p{Ll}+$").
TEST(TriggerDetector, RegionsReadUpToTheirFirstUntestedCharacter) {
  const ts::MatchPattern name{classes_twin::kPatterns[0], std::nullopt};
  // A look-ahead puts it on the backtracking engine.
  const ts::MatchPattern line_end{"(?=\\p{Lu})\\p{Lu}\\p{Ll}+$", std::nullopt};
  const ts::MatchPattern number{read_twin::kShipped[0].first, std::nullopt};
  auto data = build({rule("Mr.", "person", name), rule("Re:", "code", line_end), rule("Nr:", "case number", number)});
  const std::vector<std::string> heads = {"Tobias Brandtabc", "Tobias Brandtabd", "\u00c9lodie van Berg", "Ab", "Abc",
                                          "Zo\u00eb O\u2019Neil", "Ma", "AB 12", "12-3", "AB12 C"};
  const std::vector<std::string> stops = {"", ",", ";", "?", "!", "(", "\u00bf", ".", " "};
  const std::vector<std::string> tails = {"", " invoice 5", " Abc", "x", "7", " ?", ";;", " de la Cruz"};
  std::mt19937 rng(1218);
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 900; ++i) {
    const std::string trigger = i % 3 == 0 ? "Mr." : i % 3 == 1 ? "Re:" : "Nr:";
    const std::string line = "Dear " + trigger + " " + heads[rng() % heads.size()] + stops[rng() % stops.size()] +
                             tails[rng() % tails.size()] + "\n";
    lines.push_back(line);
    text += line;
  }
  // Long regions: read past the longest walk (words of tested letters),
  // or not (an untested sign early), in runs of each kind.
  for (int i = 0; i < 120; ++i) {
    const std::string words = i % 40 < 20 ? repeat("Abc de ", 30) : "Abc; " + repeat("Abc de ", 30);
    const std::string line = std::string(i % 2 == 0 ? "Mr. " : "Re: ") + words + (i % 3 == 0 ? "Xy" : "Xy.") + "\n";
    lines.push_back(line);
    text += line;
  }
  text += "Re: Ab\nRe: Ab?\nRe: Ab\nRe: Ab!x\n";
  for (const std::string line : {"Re: Ab\n", "Re: Ab?\n", "Re: Ab\n", "Re: Ab!x\n"}) lines.emplace_back(line);
  const Outcome whole = detect_quiet(*data, matches_of(*data, text), text);
  ASSERT_EQ(whole.error, "");
  F each = findings_line_by_line(*data, lines);
  EXPECT_EQ(whole.findings, each);
  const std::string ends = "Re: Ab\nRe: Ab?\nRe: Ab?\nRe: Ab\n";
  EXPECT_EQ(detect_quiet(*data, matches_of(*data, ends), ends).findings, (F{{"code", "Ab"}, {"code", "Ab"}}));
}

// Long regions whose every character a pattern tests, that agree in
// their first 128 bytes and more and differ after them (in length, or in
// a sign that ends a match or bars it): each takes its own value in a text
// that holds them all, in several orders, as in a text of its own. The
// classes of a region read past the walk's reach decide nothing: such a
// region is asked by all its bytes.
TEST(TriggerDetector, LongRegionsTakeTheValuesOfAllTheirCharacters) {
  // A look-ahead puts each on the backtracking engine; "." tests every
  // character, the second pattern letters and the space only.
  const ts::MatchPattern to_last_y{"(?=\\p{Lu}).+(?<=y)", std::nullopt};
  const ts::MatchPattern letters_to_end{"(?=\\p{Lu})[\\p{L} ]+$", std::nullopt};
  auto data = build({rule("Mr.", "person", to_last_y), rule("Re:", "code", letters_to_end)});
  const std::vector<std::string> heads = {repeat("Abc d\u00e9 ", 20), repeat("Abc d\u00e9 ", 21),
                                          repeat("Abc d\u00e9 ", 20) + "Q"};
  ASSERT_GT(heads[0].size(), 128u + 16u);
  const std::vector<std::string> tails = {"", "Xy", "Xy.", "Xy z", "Xyz", "Xy Xy", ".", "x\u00e9y", "Xy?Xy"};
  std::mt19937 rng(20261218);
  std::string text;
  std::vector<std::string> lines;
  const auto add = [&](const std::string& line) {
    lines.push_back(line);
    text += line;
  };
  // Short regions first, each its own, past the few a text runs before it
  // asks classes.
  for (int i = 0; i < 40; ++i) add((i % 2 == 0 ? "Mr. Ay" : "Re: Ab") + std::to_string(i) + "\n");
  for (int i = 0; i < 600; ++i) {
    const std::string& head = heads[i < 54 ? i / 18 : rng() % heads.size()];
    const std::string& tail = tails[i < 54 ? i % tails.size() : rng() % tails.size()];
    add(std::string(i % 2 == 0 ? "Mr. " : "Re: ") + head + tail + "\n");
  }
  const Outcome whole = detect_quiet(*data, matches_of(*data, text), text);
  ASSERT_EQ(whole.error, "");
  F each = findings_line_by_line(*data, lines);
  EXPECT_EQ(whole.findings, each);
  EXPECT_GT(each.size(), 200u);
}

// Many lines of one shape whose values differ in their letters (names of
// several byte widths, as a letter of many distinct names has them), two
// patterns on one trigger: the values of the whole text are those of each
// line alone, where each region has its own run.
TEST(TriggerDetector, RegionsInTheSameClassesTakeTheirOwnLengths) {
  const ts::MatchPattern name{classes_twin::kPatterns[0], std::nullopt};
  const ts::MatchPattern short_name{"\\p{Lu}\\p{Ll}+(?![\\w'-])", std::nullopt};
  const ts::MatchPattern later_gives_up{"(?=(\\p{L}|\\p{Ll})+!)\\p{L}+", std::nullopt};
  auto data = build({rule("Mr.", "person", name), rule("Mr.", "person", short_name),
                     rule("Nr:", "case number", later_gives_up)});
  const std::vector<std::string> firsts = {"Tobias", "\u00c9lodie", "Zo\u00eb", "\u01c5ordje", "Tlodie", "Anna",
                                           "\u03a3\u03bf\u03c6\u03af\u03b1", "Ma", "Mac"};
  const std::vector<std::string> lasts = {"Brandtabc", "M\u00fcller", "van Berg", "de la Cruz", "O\u2019Neil",
                                          "Smith-Jones", "Brandt\u00e9b", "\U0001D400bc", "Li"};
  std::mt19937 rng(48);
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) {
    std::string line = "Dear Mr. " + firsts[rng() % firsts.size()] + " " + lasts[rng() % lasts.size()] +
                       (i % 3 == 0 ? ", invoice " : " ") + std::to_string(i % 17) + " Nr: " +
                       (i % 2 == 0 ? "Abc! x" : "x1") + "\n";
    lines.push_back(line);
    text += line;
  }
  const Outcome whole = detect_quiet(*data, matches_of(*data, text), text);
  ASSERT_EQ(whole.error, "");
  F each = findings_line_by_line(*data, lines);
  EXPECT_EQ(whole.findings, each);
  // A region in the classes of one that gave up gives up as well, after
  // the lines that did not.
  const std::string gives_up = text + "Nr: " + std::string(30, 'a') + "?\n" + "Nr: " + std::string(30, 'b') + "?\n";
  EXPECT_EQ(detect_quiet(*data, matches_of(*data, gives_up), gives_up).error,
            "regex search failed: match limit exceeded");
}

// Past a text's first runs, a region whose readable characters end within
// a short reach is asked by its classes before (and instead of) its bytes;
// one read further is asked by its bytes, then by its classes from where
// the short walk stopped; one read past the walk's reach by its bytes only.
// A text of many new names, then a mix of all three kinds (repeated, new,
// differing in characters of one class but other byte widths, differing
// only past the walk's reach), regions that give up, the same before the
// new names, and in an ill-formed text (whose regions are all run): every
// value is the one of each line alone.
TEST(TriggerDetector, RegionsReadNearAskTheirClassesFirst) {
  const ts::MatchPattern name{classes_twin::kPatterns[0], std::nullopt};
  const ts::MatchPattern to_last_y{"(?=\\p{Lu}).+(?<=y)", std::nullopt};
  const ts::MatchPattern later_gives_up{"(?=(\\p{L}|\\p{Ll})+!)\\p{L}+", std::nullopt};
  auto data = build({rule("Mr.", "person", name), rule("Re:", "code", to_last_y),
                     rule("Nr:", "case number", later_gives_up)});
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> fresh;
  for (int i = 0; i < 700; ++i) {
    fresh.push_back("Dear Mr. Tobias Brandt" + std::string(1, letters[i % 26]) + letters[(i / 26) % 26] +
                    ", invoice " + std::to_string(i) + " is attached.\n");
  }
  const std::string long_head = repeat("Abc d\u00e9 ", 22);
  ASSERT_GT(long_head.size(), 128u + 16u);
  const std::vector<std::string> mixed_pool = {
      "Dear Mr. Tobias Brandtab, invoice 3 is attached.\n",
      "Dear Mr. \u00c9lodie van Berg-Sm\u00eft, 4\n",
      "Dear Mr. Zo\u00eb O\u2019Neil de la Cruz Abc\n",
      "Dear Mr. Mac Ab7\n",
      "Re: " + long_head + "Xy\n",
      "Re: " + long_head + "Xy.\n",
      "Re: " + long_head + "Xy z\n",
      "Re: " + long_head + ".\n",
      "Re: Abxy\n",
      "Re: Ab\u00e9y?\n",
      "Nr: Abc! x\n",
      "Nr: x1\n",
      // Read up to the comma or the line's end, past the short reach: in
      // the same classes with a character of one or two bytes, and in
      // other classes within the short reach only (no value).
      "Dear Mr. Abcdfghij Abcdfghijkl Abcdfghijklmnop, 5\n",
      "Dear Mr. Abcdfghij Abcdfghijkl Abcd\u00e9ghijklmnop, 5\n",
      "Dear Mr. abcdfghij Abcdfghijkl Abcdfghijklmnop, 5\n",
      "Re: " + repeat("Abc d\u00e9 ", 8) + "Xy\n",
      "Re: " + repeat("Abc dx ", 8) + "Xy\n",
      "Re: abc d\u00e9 " + repeat("Abc d\u00e9 ", 7) + "Xy\n",
      "Re: " + repeat("Abc d\u00e9 ", 8) + "Xy.\n",
  };
  std::mt19937 rng(1218);
  std::vector<std::string> mixed;
  for (int i = 0; i < 400; ++i) {
    std::string line = mixed_pool[rng() % mixed_pool.size()];
    // Some of them new: a name or a long region's tail that differs.
    if (const std::size_t at = line.find_first_of(" ,", 10); i % 5 == 0 && at != std::string::npos)
      line.insert(at, std::string(1, letters[i % 26]));
    mixed.push_back(line);
  }
  const auto whole_and_each = [&](const std::vector<std::string>& lines, const std::string& after) {
    std::string text;
    for (const std::string& line : lines) text += line;
    text += after;
    const Outcome whole = detect_quiet(*data, matches_of(*data, text), text);
    ASSERT_EQ(whole.error, "");
    F each = findings_line_by_line(*data, lines);
    const std::string rest = after;
    const Outcome last = detect_quiet(*data, matches_of(*data, rest), rest);
    each.insert(each.end(), last.findings.begin(), last.findings.end());
    EXPECT_EQ(whole.findings, each);
    EXPECT_GT(each.size(), lines.size() / 2);
  };
  std::vector<std::string> lines = fresh;
  lines.insert(lines.end(), mixed.begin(), mixed.end());
  whole_and_each(lines, "");
  // The mixed lines before the switch, and in a text that is not
  // well-formed (a stray byte at its end).
  std::vector<std::string> first = mixed;
  first.insert(first.end(), fresh.begin(), fresh.end());
  whole_and_each(first, "");
  whole_and_each(lines, "\xff");
  // A region in the classes of one that gave up gives up too, after the
  // switch.
  std::string gives_up;
  for (const std::string& line : lines) gives_up += line;
  gives_up += "Nr: " + std::string(30, 'a') + "?\n";
  EXPECT_EQ(detect_quiet(*data, matches_of(*data, gives_up), gives_up).error,
            "regex search failed: match limit exceeded");
}

// The answers by classes outlive a text on its thread: short texts asked
// again, one after another on one thread (names, names of other letters in
// the same classes, a region that gives up, a value that starts with an
// untested character), find what each finds on a thread of its own. A
// program let go and another built in its place (whose answers differ on
// the same text) answers by its own runs.
TEST(TriggerDetector, AnswersByClassesOutliveTheirText) {
  const ts::MatchPattern name{classes_twin::kPatterns[0], std::nullopt};
  const ts::MatchPattern later_gives_up{"(?=(\\p{L}|\\p{Ll})+!)\\p{L}+", std::nullopt};
  auto data = build({rule("Mr.", "person", name), rule("Nr:", "case number", later_gives_up)});
  const std::vector<std::string> texts = {
      "Dear Mr. Tobias Brandt, invoice 5",  "Dear Mr. Tobias Brandt, invoice 6", "Dear Mr. Liamxy Okafor; x",
      "Dear Mr. Anna Berg",                 "Dear Mr. anna Berg",                "Dear Mr. Zo\u00eb O\u2019Neil de la Cruz",
      "Nr: Abc! x",                         "Nr: " + std::string(30, 'a') + "?",  "Nr: " + std::string(30, 'b') + "?",
      "Dear Mr. , Tobias",                  "Dear Mr. Tobias Brandt",            "Dear Mr. Tobias Brandt.",
  };
  for (int round = 0; round < 3; ++round) {
    for (const std::string& text : texts) {
      const SearchMatches matches = matches_of(*data, text);
      const Outcome here = detect_quiet(*data, matches, text);
      const Outcome afresh = detect_quiet_afresh(*data, matches, text);
      EXPECT_EQ(here.error, afresh.error) << text;
      EXPECT_EQ(here.findings, afresh.findings) << text;
    }
  }
  EXPECT_EQ(detect_quiet(*data, matches_of(*data, texts[7]), texts[7]).error,
            "regex search failed: match limit exceeded");
  const std::string text = "Dear Mr. Tobias Brandt, invoice 5";
  for (int round = 0; round < 6; ++round) {
    const bool whole = round % 2 == 0;
    auto other = build({rule("Mr.", "person",
                             ts::MatchPattern{whole ? "(?=\\p{L})\\p{Lu}\\p{Ll}+" : "(?=\\p{L})\\p{Lu}\\p{Ll}",
                                              std::nullopt})});
    const Outcome got = detect_quiet(*other, matches_of(*other, text), text);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.findings, (F{{"person", whole ? "Tobias" : "To"}})) << round;
  }
}

// More region shapes than a thread keeps answers for: the kept answers
// grow from a few to thousands and are dropped all at once when full, and
// every region asked again, in another order, still gets the value a
// fresh thread finds (lower-case openings give no value, which is kept
// as well).
TEST(TriggerDetector, AnswersByClassesOfThousandsOfShapes) {
  auto data = build({rule("Mr.", "person", ts::MatchPattern{classes_twin::kPatterns[0], std::nullopt})});
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 4400; ++i) {
    std::string name = (i % 7 == 0 ? "t" : "T") + std::string(1 + i % 20, 'o') + " B" + std::string(1 + i / 20 % 20, 'r');
    if (i / 400 > 0) name += " K" + std::string(i / 400, 'e');
    texts.push_back("Dear Mr. " + name + ", invoice " + std::to_string(i));
  }
  std::vector<Outcome> afresh;
  for (const std::string& text : texts) afresh.push_back(detect_quiet_afresh(*data, matches_of(*data, text), text));
  EXPECT_EQ(afresh[1].findings, (F{{"person", "Too Br"}}));
  EXPECT_EQ(afresh[7].findings, (F{}));
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const std::size_t i = round == 0 ? k : texts.size() - 1 - k;
      const Outcome here = detect_quiet(*data, matches_of(*data, texts[i]), texts[i]);
      ASSERT_EQ(here.error, afresh[i].error) << texts[i];
      ASSERT_EQ(here.findings, afresh[i].findings) << texts[i];
    }
  }
}

// An alternation of `count` letters of one script, every other code point
// from U+4E00, one or more times after a look-ahead (which puts it on the
// backtracking engine): each letter is a set of its own.
std::string letter_alternation(std::size_t count) {
  std::string pattern = "(?=\\S)(?:";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) pattern += '|';
    vk::unicode::append_utf8(pattern, static_cast<char32_t>(0x4E00 + 2 * i));
  }
  return pattern + ")+";
}

// Nine classes of the letters U+4E00 + j (j below 512), the k-th holding
// those whose j has bit k set: a value is a letter with bit 8 set, the other
// eight are tested after a look-ahead that fails. The letters fall in 512
// classes, one per j, most of whose ids are spelt in two bytes of the key.
std::string letter_bits_pattern() {
  std::string sets[9];
  for (int k = 0; k < 9; ++k) {
    sets[k] = "[";
    for (char32_t j = 0; j < 512; ++j)
      if ((j >> k) & 1) vk::unicode::append_utf8(sets[k], 0x4E00 + j);
    sets[k] += "]";
  }
  std::string pattern = "(?=\\S)(?:" + sets[8] + "|(?!)";
  for (int k = 0; k < 8; ++k) pattern += sets[k];
  return pattern + ")";
}

// Lines of `trigger` whose regions all differ and hold no value of the
// patterns below (digits): a text's first regions are run, not asked by
// their classes, so a case that needs the classes comes after these.
std::string regions_run_first(const std::string& trigger) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += trigger + " " + std::to_string(1000 + i) + "\n";
  return lines;
}

// Class ids above 255 spell two bytes of the key: two letters whose ids
// agree in their low eight bits, one a value and one not, still get their
// own values. A pattern that tests hundreds of distinct sets gets no
// classes (finding them would cost every set at every cut of the code
// space) and is run.
TEST(TriggerDetector, ClassIdsOfTwoBytesKeepTheirRegionsApart) {
  using vk::regex_set::BacktrackProgram;
  const std::string pattern = letter_bits_pattern();
  auto program = BacktrackProgram::compile(pattern, kTriggerBacktrackLimit);
  ASSERT_TRUE(program.has_value());
  const auto classes = program->subject_classes();
  ASSERT_TRUE(classes.has_value());
  // Each pair of letters with bit 8 told apart whose ids agree in their low
  // eight bits, above 255.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (char32_t j = 0; j < 256; ++j) {
    const std::uint16_t a = classes->of(0x4E00 + j), b = classes->of(0x4E00 + j + 256);
    if (a == b || a % 256 != b % 256 || a < 256 || b < 256) continue;
    std::string value, other;
    vk::unicode::append_utf8(value, 0x4E00 + j + 256);
    vk::unicode::append_utf8(other, 0x4E00 + j);
    pairs.emplace_back(value, other);
  }
  ASSERT_FALSE(pairs.empty());
  auto data = build({rule("Nr:", "code", ts::MatchPattern{pattern, std::nullopt})});
  for (const auto& [value, other] : pairs) {
    const std::string first = regions_run_first("Nr:");
    for (const std::string& text :
         {first + "Nr: " + value + "\nNr: " + other + "\n", first + "Nr: " + other + "\nNr: " + value + "\n"}) {
      const Outcome got = detect_quiet(*data, matches_of(*data, text), text);
      EXPECT_EQ(got.error, "");
      EXPECT_EQ(got.findings, (F{{"code", value}})) << text;
    }
  }
  auto many = BacktrackProgram::compile(letter_alternation(1000), kTriggerBacktrackLimit);
  ASSERT_TRUE(many.has_value());
  EXPECT_FALSE(many->subject_classes().has_value());
  // Fifteen sets that cut 32768 letters into as many classes, in a part of
  // the pattern repeated zero times (which PCRE2 is not given): more ids
  // than a key can spell, so no classes.
  std::string bits;
  for (int k = 0; k < 15; ++k) {
    bits += "[";
    for (char32_t j = 0; j < 0x8000; ++j)
      if ((j >> k) & 1) vk::unicode::append_utf8(bits, 0x4E00 + j);
    bits += "]";
  }
  auto most = BacktrackProgram::compile("(?=a)a(?:" + bits + "){0}", kTriggerBacktrackLimit);
  ASSERT_TRUE(most.has_value());
  EXPECT_FALSE(most->subject_classes().has_value());
}

// The class walk reads an ASCII character's class from a table built with
// the program: each entry holds the character's class id and whether no
// tested set holds it, or sends the walk to the classes (an id past one
// key byte). For the patterns of the cases above, and one whose letters
// take hundreds of ids.
TEST(TriggerDetector, AsciiWalkTableAgreesWithTheClasses) {
  using vk::regex_set::BacktrackProgram;
  std::vector<std::string> patterns = classes_twin::kPatterns;
  for (const auto& [pattern, flags] : read_twin::kShipped) patterns.push_back(pattern);
  patterns.push_back("(?=\\S)[a-z](?:" + letter_bits_pattern() + ")");
  // Seven sets that cut ASCII into 128 classes, one per character (by its
  // bits): the last takes id 0x7F, which the table leaves to the classes.
  std::string ascii_sets = "(?=\\S)(?:(?!)";
  for (int k = 0; k < 7; ++k) {
    ascii_sets += "|[";
    for (int c = 0; c < 128; ++c)
      if ((c >> k) & 1) {
        const char* hex = "0123456789ABCDEF";
        ascii_sets += std::string("\\x{") + hex[c >> 4] + hex[c & 15] + "}";
      }
    ascii_sets += "]x";
  }
  patterns.push_back(ascii_sets + ")");
  std::size_t slow = 0, untested = 0;
  for (const std::string& pattern : patterns) {
    auto program = BacktrackProgram::compile("^(?:" + pattern + ")", kTriggerBacktrackLimit);
    ASSERT_TRUE(program.has_value()) << pattern;
    const auto classes = program->subject_classes();
    if (!classes) continue;
    const std::array<std::uint8_t, 128> table = ascii_walk_table(*classes);
    for (std::size_t c = 0; c < 128; ++c) {
      const std::uint16_t id = classes->ascii[c];
      const bool not_tested = id < classes->tested.size() && !classes->tested[id];
      if (table[c] == PatternMatcher::kAsciiWalkSlow) {
        ++slow;
        EXPECT_GE(id, 0x7F) << pattern << " " << c;
        continue;
      }
      EXPECT_EQ(table[c] & 0x7F, id) << pattern << " " << c;
      EXPECT_EQ((table[c] & PatternMatcher::kAsciiWalkUntested) != 0, not_tested) << pattern << " " << c;
      untested += not_tested;
    }
  }
  EXPECT_GT(untested, 0u);
  EXPECT_GT(slow, 0u);
}

// Regions of characters of four bytes (and of three, whose classes take
// ids spelt in two key bytes) that end, or hold a sign no set tests, on
// each side of the short and of the long reach of the class walk, whose
// last character starts at the reach and ends past it: each takes its own
// value in a text that holds them all, in order and shuffled, as in a text
// of its own (where every region is run).
TEST(TriggerDetector, RegionsOfWideCharactersAtTheWalksReach) {
  // A look-ahead puts each on the backtracking engine; the first tests
  // letters only, the second every character.
  const ts::MatchPattern letters{"(?=\\p{Lu})\\p{L}+(?!\\p{L})", std::nullopt};
  const ts::MatchPattern to_last_y{"(?=\\p{Lu}).+(?<=y)", std::nullopt};
  const ts::MatchPattern bits{letter_bits_pattern(), std::nullopt};
  auto data = build({rule("Mr.", "person", letters), rule("Re:", "code", to_last_y), rule("Nr:", "case number", bits)});
  const std::string wide = "\U0001D400";  // a capital letter of four bytes
  const std::vector<std::string> stops = {"", ";", "y", "\u00e9", "a", "\U0001D41A"};
  const std::vector<std::string> tails = {"", "b", " Zy", ";y"};
  std::vector<std::string> lines;
  for (const std::string trigger : {"Mr. ", "Re: "})
    for (std::size_t k = 6; k <= 34; ++k) {
      // k of 7-9 and 31-33 put the stop at or past a reach.
      if (k > 10 && k < 30) continue;
      for (const std::string& stop : stops)
        for (const std::string& tail : tails) lines.push_back(trigger + repeat(wide, k) + stop + tail + "\n");
    }
  // Letters U+4E00 + j of ids from 256 up, of three bytes each, about 128
  // bytes of them: the value is the first one when bit 8 of its j is set.
  for (std::size_t count = 40; count <= 46; ++count)
    for (const char32_t j0 : {0x100u, 0x0FFu, 0x1F0u}) {
      std::string line = "Nr: ";
      for (std::size_t i = 0; i < count; ++i) vk::unicode::append_utf8(line, 0x4E00 + (j0 + 7 * i) % 512);
      lines.push_back(line + (count % 2 == 0 ? ";" : "") + "\n");
    }
  std::mt19937 rng(20261218);
  std::vector<std::string> shuffled = lines;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (const std::vector<std::string>* order : {&lines, &shuffled}) {
    std::string text = regions_run_first("Mr.") + regions_run_first("Re:");
    for (const std::string& line : *order) text += line;
    const Outcome whole = detect_quiet(*data, matches_of(*data, text), text);
    ASSERT_EQ(whole.error, "");
    F each = findings_line_by_line(*data, *order);
    EXPECT_EQ(whole.findings, each);
    EXPECT_GT(each.size(), order->size() / 2);
  }
}

// In a text that is not well-formed UTF-8 a byte may stand for no character
// and a lead byte may stand for one the region does not hold: every region
// of such a text is run, and each gets its own length ("Ab" before the
// stray byte, where "Abc" took three characters).
TEST(TriggerDetector, RegionsOfAnIllFormedTextAreRun) {
  // A look-ahead: the pattern runs on the backtracking engine.
  auto data = build({rule("Nr:", "code", ts::MatchPattern{"(?=\\p{Lu})\\p{Lu}\\p{L}+", std::nullopt})});
  const struct {
    std::string name, text;
    F values;
  } cases[] = {
      {"lead byte of three", "Nr: Abc\nNr: Ab\xe9xy\n\xff", F{{"code", "Abc"}, {"code", "Ab"}}},
      {"lead byte at the region's end", "Nr: Abc\nNr: Ab\xe9\nxy\xff", F{{"code", "Abc"}, {"code", "Ab"}}},
      {"stray continuation byte", "Nr: Ab\nNr: A\x80\n\xff", F{{"code", "Ab"}}},
  };
  for (const auto& c : cases) {
    const std::string text = regions_run_first("Nr:") + c.text;
    const Outcome got = detect_quiet(*data, matches_of(*data, text), text);
    EXPECT_EQ(got.error, "") << c.name;
    EXPECT_EQ(got.findings, c.values) << c.name;
  }
}

TEST(TriggerDetector, Validations) {
  const auto ti = [](std::vector<vk::config::BindingTriggerValidation> v) {
    return rule("ID:", "id", ts::ToEndOfLine{}, std::move(v));
  };
  run_cases({
      {"starts-uppercase", ti({tv::StartsUppercase{}}), "ID: abc", F{}, {"validation"}},
      {"starts-uppercase non-ASCII", ti({tv::StartsUppercase{}}), "ID: \u00c4bc", F{{"id", "\u00c4bc"}}},
      {"min-length counts characters", ti({tv::MinLength{3}}), "ID: \u00e4\u00e4", F{}, {"validation"}},
      {"max-length", ti({tv::MaxLength{2}}), "ID: \u00e4\u00e4", F{{"id", "\u00e4\u00e4"}}},
      {"no-digits", ti({tv::NoDigits{}}), "ID: ab1", F{}, {"validation"}},
      {"has-digits", ti({tv::HasDigits{}}), "ID: abc", F{}, {"validation"}},
      {"matches-pattern anywhere", ti({tv::MatchesPattern{"\\d{3}", std::nullopt}}), "ID: x123",
       F{{"id", "x123"}}},
      {"matches-pattern fails", ti({tv::MatchesPattern{"\\d{3}", std::nullopt}}), "ID: x12", F{}, {"validation"}},
      {"valid-id accepts", ti({tv::ValidId{"iban"}}), "ID: DE89 3704 0044 0532 0130 00",
       F{{"id", "DE89 3704 0044 0532 0130 00"}}},
      {"valid-id refuses a bad checksum", ti({tv::ValidId{"iban"}}), "ID: DE89 3704 0044 0532 0130 01", F{},
       {"validation"}},
      {"valid-id with an unknown validator", ti({tv::ValidId{"xx.nope"}}), "ID: 12345", F{}, {"validation"}},
      {"first failure decides", ti({tv::HasDigits{}, tv::MinLength{10}}), "ID: a1", F{}, {"validation"}},
      {"min-length met by characters, not bytes", ti({tv::MinLength{2}}), "ID: \u00e4\u00e4", F{{"id", "\u00e4\u00e4"}}},
      {"min-length met exactly", ti({tv::MinLength{3}}), "ID: abc", F{{"id", "abc"}}},
      {"min-length one short", ti({tv::MinLength{4}}), "ID: abc", F{}, {"validation"}},
      {"min-length of one", ti({tv::MinLength{1}}), "ID: \u20ac", F{{"id", "\u20ac"}}},
      {"min-length zero", ti({tv::MinLength{0}}), "ID: x", F{{"id", "x"}}},
      {"max-length met exactly", ti({tv::MaxLength{3}}), "ID: a\u00e4\u20ac", F{{"id", "a\u00e4\u20ac"}}},
      {"max-length one over", ti({tv::MaxLength{2}}), "ID: \u00e4\u00e4\u00e4", F{}, {"validation"}},
      {"max-length of wide characters", ti({tv::MaxLength{1}}), "ID: \U0001F600", F{{"id", "\U0001F600"}}},
      {"max-length zero", ti({tv::MaxLength{0}}), "ID: x", F{}, {"validation"}},
  });
}

TEST(TriggerDetector, BoundariesAndEmptyValues) {
  run_cases({
      {"letter before the trigger", rule("Tel:", "phone number", ts::ToEndOfLine{}), "XTel: 030 1234567", F{},
       {"left-boundary"}},
      {"digit before the trigger", rule("Tel:", "phone number", ts::ToEndOfLine{}), "1Tel: 030 1234567",
       F{{"phone number", "030 1234567"}}},
      {"letter after a trigger ending in a letter", rule("Tel", "phone number", ts::ToEndOfLine{}),
       "Telefon 030 1234567", F{}, {"right-boundary"}},
      {"empty trigger", rule("", "x", ts::ToEndOfLine{}), "anything", F{}, {"right-boundary"}},
      {"trigger at the text end", rule("Tel:", "phone number", ts::ToEndOfLine{}), "Tel:", F{}, {"empty-value"}},
      {"only skipped characters", rule("Tel", "phone number", ts::ToEndOfLine{}), "Tel ::=# ; ", F{},
       {"empty-value"}},
      {"only quotes and brackets", rule("Name:", "x", ts::ToNextComma{}), "Name: \"(\u00ab\u00bb)\", x", F{},
       {"empty-quoted-value"}},
      {"quotes stripped", rule("Name:", "x", ts::ToNextComma{}), "Name: \u201e\"Muster\"\u00bb, x",
       F{{"x", "Muster"}}},
      {"include_trigger", rule("Tel.:", "phone number", ts::ToEndOfLine{}, {}, true), "Tel.: 030 1234567",
       F{{"phone number", "Tel.: 030 1234567"}}},
  });
}

TEST(TriggerDetector, PersonLabelsAndNames) {
  const auto person = [](std::string trigger) { return rule(std::move(trigger), "person", ts::ToNextComma{}); };
  run_cases({
      {"signature label stripped", person("Unterschrift:"), "Unterschrift: Name: Max Mustermann",
       F{{"person", "Max Mustermann"}}},
      {"stacked labels", person("Unterschrift:"), "Unterschrift: Name : Vorname\uff1a Max Muster",
       F{{"person", "Max Muster"}}},
      {"label only", person("Unterschrift:"), "Unterschrift: Name:", F{}, {"field-label-value"}},
      // values whose only colon is a full-width one
      {"label with a full-width colon", person("Unterschrift:"), "Unterschrift: Vorname\uff1a Max Muster",
       F{{"person", "Max Muster"}}},
      {"cut at a label with a full-width colon", person("Name:"), "Name: Max Muster Geburtsdatum\uff1a 1990",
       F{{"person", "Max Muster"}}},
      {"cut at a field label", person("Name:"), "Name: Max Muster - Geburtsdatum: 01.01.1990",
       F{{"person", "Max Muster"}}},
      {"cut leaves no name", person("Name:"), "Name: max muster Geburtsdatum: 1", F{}, {"field-label-value"}},
      {"organisation term", person("Name:"), "Name: Muster GmbH, x", F{{"organization", "Muster GmbH"}}},
      {"name run shortens the value", person("Name:"), "Name: Max Muster wohnt hier", F{{"person", "Max Muster"}}},
      {"title and name", rule("Partner:", "person-or-organization", ts::ToNextComma{}),
       "Partner: Dr. Hans Meier wohnhaft in Bonn", F{{"person", "Dr. Hans Meier"}}},
      {"organisation term wins", rule("Partner:", "person-or-organization", ts::ToNextComma{}),
       "Partner: Hans Meier AG", F{{"organization", "Hans Meier AG"}}},
      {"three capitalised words are no person", rule("Partner:", "person-or-organization", ts::ToNextComma{}),
       "Partner: Alpha Beta Gamma", F{{"organization", "Alpha Beta Gamma"}}},
      {"term with full stops anywhere", rule("Partner:", "person-or-organization", ts::ToNextComma{}),
       "Partner: Hans MeierS.A.", F{{"organization", "Hans MeierS.A."}}},
  });
}

// Rules that start their values at one place but end them at different
// places are asked about organization terms of different spans: the answer
// for one span is never taken for another, in either order.
TEST(TriggerDetector, OrganizationTermAskedOfEachSpan) {
  const auto to_comma = rule("Name:", "person", ts::ToNextComma{});
  const auto to_line_end = rule("Name:", "person-or-organization", ts::ToEndOfLine{});
  const std::string text = "Name: Max Muster, Muster GmbH\nName: Muster GmbH, Max Muster";
  for (const auto& rules : {std::vector{to_comma, to_line_end}, std::vector{to_line_end, to_comma}}) {
    auto data = build(rules);
    const Outcome got = detect(*data, text);
    EXPECT_EQ(got.error, "");
    F sorted = got.findings;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (F{{"organization", "Max Muster, Muster GmbH"},
                         {"organization", "Muster GmbH"},
                         {"organization", "Muster GmbH, Max Muster"},
                         {"person", "Max Muster"}}));
  }
}

std::string umlauts(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "\u00e4";
  return out;
}

TEST(TriggerDetector, PhoneNumbers) {
  const auto phone = rule("Tel.:", "phone number", ts::ToNextComma{});
  const std::string digits(120, '1');
  run_cases({
      {"date shape", phone, "Tel.: 2020-03-15", F{}, {"phone-shape"}},
      {"four digits", phone, "Tel.: 1234", F{}, {"phone-shape"}},
      {"labelled field inside", phone, "Tel.: 030 Fax: 12345", F{}, {"phone-shape"}},
      {"abbreviation before a colon", phone, "Tel.: 030 Durchw.: 12345", F{{"phone number", "030 Durchw.: 12345"}}},
      {"letter first", phone, "Tel.: ab 12345", F{}, {"phone-shape"}},
      {"long value cut to a word boundary", phone, "Tel.: +49 " + digits, F{{"phone number", "+49"}}},
      {"long value kept before a line end", phone, "Tel.: +49 " + digits + " \n", F{{"phone number", "+49 " + digits}}},
      // No word boundary in the first 100 characters: nothing of the number
      // would be redacted, so the candidate is refused instead of emitting
      // the trigger alone.
      {"long value without a boundary", phone, "Tel.: " + digits, F{}, {"empty-value"}},
      // The 100-byte cap never splits a character: it falls back to the
      // character boundary before it.
      {"byte cap inside a character", phone, "Tel.: +49 301234 " + umlauts(50) + " " + std::string(50, 'x'),
       F{{"phone number", "+49 301234 " + umlauts(44)}}},
  });
}

TEST(TriggerDetector, SameStartKeepsTheLongerTrigger) {
  {
    auto data = build({rule("Telefon", "phone number", ts::ToEndOfLine{}),
                       rule("Telefon:", "phone number", ts::ToEndOfLine{})});
    const Outcome got = detect(*data, "Telefon: 030 1234567");
    EXPECT_EQ(got.findings, (F{{"phone number", "030 1234567"}}));
    EXPECT_EQ(got.reasons, (std::vector<std::string>{"shorter-same-start-trigger"}));
  }
  {
    auto data = build({rule("Telefon", "phone number", ts::ToEndOfLine{}), rule("Telefon:", "fax", ts::ToEndOfLine{})});
    const Outcome got = detect(*data, "Telefon: 030 1234567");
    EXPECT_EQ(got.findings, (F{{"phone number", "030 1234567"}, {"fax", "030 1234567"}}));
    EXPECT_TRUE(got.reasons.empty());
  }
  {
    // Matches given out of start order: the longest of each start and label
    // is kept wherever its fellows come in the list, and the findings keep
    // the list's order.
    auto data = build({rule("Telefon", "phone number", ts::ToEndOfLine{}),
                       rule("Telefon:", "phone number", ts::ToEndOfLine{}), rule("Telefon", "fax", ts::ToEndOfLine{})});
    const std::string text = "Telefon: 030 1234567\nTelefon: 0301 223344";
    SearchMatches matches = matches_of(*data, text);
    std::reverse(matches.begin(), matches.end());
    const Outcome got = detect_quiet(*data, matches, text);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.findings, (F{{"fax", "0301 223344"}, {"phone number", "0301 223344"}, {"fax", "030 1234567"},
                               {"phone number", "030 1234567"}}));
  }
}

// Without detailed diagnostics, matches that start together are judged
// longest first and a match outdone by a longer one of its label is not
// judged at all: the findings must be those of judging every match.
TEST(TriggerDetector, SameStartShortcutKeepsTheFindings) {
  const auto phone = [](std::string t, std::vector<vk::config::BindingTriggerValidation> v = {}) {
    return rule(std::move(t), "phone number", ts::ToEndOfLine{}, std::move(v));
  };
  const auto either = [](std::string t) { return rule(std::move(t), "person-or-organization", ts::ToNextComma{}); };
  struct Case {
    std::string name;
    std::vector<vk::config::BindingTriggerRule> rules;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"shorter of one label dropped", {phone("Telefon"), phone("Telefon:")}, "Telefon: 030 1234567\nTelefon 0301"},
      {"longer rejected, shorter kept", {phone("Tel"), phone("Tel.:", {tv::NoDigits{}})}, "Tel.: 030 1234567"},
      {"other label kept", {phone("Telefon"), rule("Telefon:", "fax", ts::ToEndOfLine{})}, "Telefon: 030 1234567"},
      {"person then organisation", {rule("Name", "person", ts::ToNextComma{}), rule("Name:", "person", ts::ToNextComma{})},
       "Name: Muster GmbH, Name: Max Muster, x"},
      {"either label", {either("Partner"), either("Partner:"), rule("Partner: ", "organization", ts::ToNextComma{})},
       "Partner: Dr. Hans Meier, Partner: Hans Meier AG, Partner Alpha Beta Gamma, x"},
      {"same end twice", {phone("Tel:"), phone("Tel:")}, "Tel: 030 1234567"},
      {"after letters, left out without details", {phone("Tel"), phone("Tel:")},
       "XTel: 030 1, \u00e9Tel: 2\nTel: 030 1234567 MobilTel 3"},
      {"only after letters", {phone("Telefon")}, "MobilTelefon 030 1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = build(c.rules);
    const SearchMatches matches = matches_of(*data, c.text);
    const vk::prepared::CorePatternSlice slice{0, static_cast<std::uint32_t>(data->rules.size())};
    DiagnosticsCollector detailed{.detailed = true};
    auto every = detect_triggers(matches, c.text, *data, kSignatureLabels, kTitleTokens, slice, &detailed);
    auto fast = detect_triggers(matches, c.text, *data, kSignatureLabels, kTitleTokens, slice, nullptr);
    ASSERT_TRUE(every && fast);
    EXPECT_EQ(*fast, *every);
  }
}

TEST(TriggerDetector, WithoutDetailedDiagnosticsNoEvents) {
  auto data = build({rule("Tel:", "phone number", ts::ToEndOfLine{})});
  const std::string text = "XTel: 1 Tel: 030 1234567";
  const SearchMatches matches = {{vk::prepared::kRegexMatch, 0, 1, 5, 0}, {vk::prepared::kRegexMatch, 0, 8, 12, 0}};
  DiagnosticsCollector plain;
  auto a = detect_triggers(matches, text, *data, {}, {}, {0, 1}, &plain);
  auto b = detect_triggers(matches, text, *data, {}, {}, {0, 1}, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->size(), 1u);
  EXPECT_TRUE(plain.events.empty());
  // A detailed event carries the match and the rule label.
  DiagnosticsCollector detailed{.detailed = true};
  ASSERT_TRUE(detect_triggers(matches, text, *data, {}, {}, {0, 1}, &detailed));
  ASSERT_EQ(detailed.events.size(), 1u);
  const DiagnosticsEvent& e = detailed.events[0];
  EXPECT_EQ(e.pattern, 0u);
  EXPECT_EQ(e.start, 1u);
  EXPECT_EQ(e.end, 5u);
  EXPECT_EQ(e.label, "phone number");
  EXPECT_EQ(e.reason, "left-boundary");
  EXPECT_EQ(e.count, std::nullopt);
}

TEST(TriggerDetector, MatchesOutsideTheSliceOrRulesAreSkipped) {
  auto data = build({rule("Tel:", "phone number", ts::ToEndOfLine{})});
  const std::string text = "Tel: 030 1234567";
  const SearchMatches matches = {{vk::prepared::kRegexMatch, 4, 0, 4, 0}, {vk::prepared::kRegexMatch, 6, 0, 4, 0}};
  // Slice 5..7 holds pattern 6 only, whose rule index 1 has no rule; 4 lies before it.
  auto found = detect_triggers(matches, text, *data, {}, {}, {5, 7}, nullptr);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  auto shifted = detect_triggers(SearchMatches{{vk::prepared::kRegexMatch, 5, 0, 4, 0}}, text, *data, {}, {}, {5, 7}, nullptr);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->size(), 1u);
}

TEST(TriggerDetector, OffsetErrors) {
  auto data = build({rule("Tel:", "phone number", ts::ToEndOfLine{})});
  const std::string text = "\u00e4 Tel: 030 1234567";
  struct Case {
    std::uint32_t start, end;
    std::string error;
  };
  const std::vector<Case> cases = {
      {99, 100, "Byte offset is out of bounds: 99"},
      {1, 5, "Byte offset is not a UTF-8 boundary: 1"},
      {3, 99, "Byte offset is out of bounds: 99"},
      {0, 1, "Byte offset is not a UTF-8 boundary: 1"},
  };
  for (const Case& c : cases) {
    auto found = detect_triggers(SearchMatches{{vk::prepared::kRegexMatch, 0, c.start, c.end, 0}}, text, *data, {}, {}, {0, 1},
                                 nullptr);
    ASSERT_FALSE(found.has_value()) << c.error;
    EXPECT_EQ(found.error().message(), c.error);
  }
}

// A match outdone by a longer one of its label at the same start fails the
// run as when judged alone, and of two failing matches the first given
// decides, with or without detailed diagnostics.
TEST(TriggerDetector, OutdoneMatchesStillFailTheRun) {
  auto data = build({rule("T\u00e9l:", "phone number", ts::ToEndOfLine{}),
                     rule("T\u00e9", "phone number", ts::ToEndOfLine{})});
  const std::string text = "T\u00e9l: 030 1234567";
  constexpr auto kRegex = vk::prepared::kRegexMatch;
  struct Case {
    std::string name;
    SearchMatches matches;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"outdone end inside a character", {{kRegex, 0, 0, 5, 0}, {kRegex, 1, 0, 2, 0}},
       "Byte offset is not a UTF-8 boundary: 2"},
      {"outdone match given first", {{kRegex, 1, 0, 2, 0}, {kRegex, 0, 0, 5, 0}},
       "Byte offset is not a UTF-8 boundary: 2"},
      {"first failure given decides", {{kRegex, 1, 0, 2, 0}, {kRegex, 0, 0, 99, 0}},
       "Byte offset is not a UTF-8 boundary: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiagnosticsCollector detailed{.detailed = true};
    for (DiagnosticsCollector* collector : {static_cast<DiagnosticsCollector*>(nullptr), &detailed}) {
      auto found = detect_triggers(c.matches, text, *data, {}, {}, {0, 2}, collector);
      EXPECT_FALSE(found.has_value()) << (collector ? "detailed" : "plain");
      if (!found) {
        EXPECT_EQ(found.error().message(), c.error);
      }
    }
  }
}

// ---------------------------------------------------------------- gate and run

struct RowFixture {
  std::string text = "Tel: 030 1234567";
  TextView view{text};
  SearchMatchLists matches;
  vk::prepared::PreparedSearchCore core;
  SupportData support;
  DetectionData data;
  RowFixture() {
    support.trigger_data.data = build({rule("Tel:", "phone number", ts::ToEndOfLine{})});
    core.slices.triggers = {3, 4};
    data.prepared = &core;
    data.support = &support;
    matches.regex.push_back({vk::prepared::kRegexMatch, 3, 0, 4, 0});
  }
};

constexpr InputId kInputs[] = {InputId::RegexMatches, InputId::FullText, InputId::SignatureData, InputId::TitleTokens};
constexpr InputId kScaling[] = {InputId::RegexMatches, InputId::FullText};
constexpr SupportDataId kSupport[] = {SupportDataId::Trigger};
constexpr DetectorSpec kRow{gate_trigger_detector, run_trigger_detector, kInputs, {}, kSupport, kScaling,
                            EventCode::EntityTrigger, DetectorId::Trigger};

TEST(TriggerRow, GateAndRun) {
  RowFixture fx;
  const DetectorContext ctx(fx.data, fx.matches, fx.view, kRow);
  EXPECT_TRUE(gate_trigger_detector(ctx).value());
  auto out = run_trigger_detector(ctx, DependencyView(kRow, {}), nullptr);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->findings.size(), 1u);
  EXPECT_EQ(out->findings[0].text, "030 1234567");

  SearchMatchLists none;
  const DetectorContext empty(fx.data, none, fx.view, kRow);
  EXPECT_FALSE(gate_trigger_detector(empty).value());
  fx.support.trigger_data.data.reset();
  EXPECT_FALSE(gate_trigger_detector(ctx).value());
  auto nothing = run_trigger_detector(ctx, DependencyView(kRow, {}), nullptr);
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->findings.empty());
}

TEST(TriggerRow, UndeclaredInputs) {
  struct Case {
    std::vector<InputId> inputs;
    bool trigger_support;
    std::string gate_error;  // empty: the gate answers
    std::string run_error;
  };
  using I = InputId;
  const std::string prefix = "Static data field 'detector rule inputs' is invalid: detector Trigger accessed undeclared input ";
  const std::vector<Case> cases = {
      {{I::FullText, I::SignatureData, I::TitleTokens}, true, "RegexMatches", "RegexMatches"},
      {{I::RegexMatches, I::FullText, I::SignatureData, I::TitleTokens}, false, "TriggerData", "TriggerData"},
      {{I::RegexMatches, I::FullText, I::TitleTokens}, true, "", "SignatureData"},
      {{I::RegexMatches, I::SignatureData, I::TitleTokens}, true, "", "FullText"},
      {{I::RegexMatches, I::FullText, I::SignatureData}, true, "", "TitleTokens"},
      {{I::RegexMatches, I::FullText, I::SignatureData, I::TitleTokens, I::TriggerData}, false, "", ""},
  };
  RowFixture fx;
  for (const Case& c : cases) {
    DetectorSpec spec = kRow;
    spec.inputs = c.inputs;
    if (!c.trigger_support) spec.support_data = {};
    const DetectorContext ctx(fx.data, fx.matches, fx.view, spec);
    auto gate = gate_trigger_detector(ctx);
    auto run = run_trigger_detector(ctx, DependencyView(spec, {}), nullptr);
    if (c.gate_error.empty()) {
      EXPECT_TRUE(gate.has_value()) << c.run_error;
    } else {
      ASSERT_FALSE(gate.has_value());
      EXPECT_EQ(gate.error().message(), prefix + c.gate_error);
    }
    if (c.run_error.empty()) {
      EXPECT_TRUE(run.has_value());
    } else {
      ASSERT_FALSE(run.has_value()) << c.run_error;
      EXPECT_EQ(run.error().message(), prefix + c.run_error);
    }
  }
}

// ---------------------------------------------------------------- text tests

TEST(TriggerText, FindFieldLabel) {
  struct Case {
    std::string value, label;
    bool found;
    std::size_t position;
  };
  const std::vector<Case> cases = {
      {"Name: x", "name", true, 0},
      {"Max Name : x", "NAME", true, 4},
      {"Max Name\uff1a x", "name", true, 4},
      {"Max Name x", "name", false, 0},
      {"MaxName: x", "name", false, 0},
      {std::string(40, 'a') + " Name: x", "name", false, 0},
      {std::string(38, 'a') + " Name: x", "name", true, 39},
      {"Name:", "", false, 0},
      {"Name", "name", false, 0},
      // ASCII labels against text with other characters before or inside the label
      {"M\u00fcller Name: x", "name", true, 8},
      {"Max\u00a0NAME: x", "Name", true, 5},
      {"\u212Aonto: x", "konto", false, 0},
      {"Nam\u00e9: x", "name", false, 0},
      // labels with letters outside ASCII are lower-cased in full
      {"Ort \u00d6FFNUNG: x", "\u00f6ffnung", true, 4},
      {"Ort \u00f6ffnung: x", "\u00d6FFNUNG", true, 4},
      {"Ort OFFNUNG: x", "\u00f6ffnung", false, 0},
      // a label that opens with a byte that is not ASCII, found where the
      // text opens with an ASCII one (the Kelvin sign lowers to k)
      {"k\u212A: x", "\u212Ak", true, 0},
  };
  for (const Case& c : cases) {
    const tr::FoundAt got = tr::find_field_label(c.value, c.label);
    EXPECT_EQ(got.found, c.found) << c.value;
    if (c.found) EXPECT_EQ(got.position, c.position) << c.value;
  }
  // All labels at once give the earliest place of any; a label at the start
  // is one found at place 0. So do the labels that open with an ASCII byte
  // alone and those that open with another alone (a place is screened by the
  // ASCII bytes the labels open with).
  std::vector<std::string> labels, ascii_first, other_first;
  for (const Case& c : cases) {
    labels.push_back(c.label);
    (!c.label.empty() && static_cast<unsigned char>(c.label[0]) >= 0x80 ? other_first : ascii_first).push_back(c.label);
  }
  for (const auto* list : {&labels, &ascii_first, &other_first}) {
    for (const Case& c : cases) {
      std::optional<std::size_t> earliest;
      for (const std::string& label : *list) {
        const tr::FoundAt one = tr::find_field_label(c.value, label);
        if (one.found && (!earliest || one.position < *earliest)) earliest = one.position;
        EXPECT_EQ(tr::field_label_at_start(c.value, label), one.found && one.position == 0) << c.value << " / " << label;
      }
      const tr::FoundAt all = tr::find_first_field_label(c.value, *list);
      EXPECT_EQ(all.found, earliest.has_value()) << c.value << " of " << list->size();
      if (earliest) {
        EXPECT_EQ(all.position, *earliest) << c.value << " of " << list->size();
      }
    }
  }
}

TEST(TriggerText, TrailingDashesAndNameRuns) {
  EXPECT_EQ(tr::trim_trailing_dashes("Max Muster -"), "Max Muster");
  EXPECT_EQ(tr::trim_trailing_dashes("Max Muster - /"), "Max Muster -");  // only the dashes at the very end
  EXPECT_EQ(tr::trim_trailing_dashes("Max \u2014|;"), "Max");

  struct Case {
    std::string value;
    bool ok;
    std::string run;
  };
  const std::vector<Case> cases = {
      {"Jan van Berg lebt", true, "Jan van Berg"},
      {"Jan van den Berg", true, "Jan van den Berg"},
      {"Jan van", true, "Jan"},
      {"jan Berg", false, ""},
      {"Jean d'Arc x", true, "Jean d'Arc"},
      {"Jean d\u2019Arc", true, "Jean d\u2019Arc"},
      {"Max Muster, wohnhaft", true, "Max Muster,"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const tr::NameRun got = tr::leading_name_run(c.value);
    EXPECT_EQ(got.ok, c.ok) << c.value;
    if (c.ok) EXPECT_EQ(c.value.substr(0, got.length), c.run) << c.value;
  }
  EXPECT_TRUE(tr::is_elided_capitalized("d'Arc"));
  EXPECT_FALSE(tr::is_elided_capitalized("d'arc"));
  EXPECT_FALSE(tr::is_elided_capitalized("d'"));
  EXPECT_TRUE(tr::is_trigger_name_particle("della"));
  EXPECT_FALSE(tr::is_trigger_name_particle("Van"));
}

// The name run as first written: every word split and trimmed, the run
// found on the list, and its words found again in the value.
tr::NameRun leading_name_run_of_all_words(std::string_view value) {
  const std::vector<std::string_view> split = collect_split_words(value);
  if (split.empty()) return {};
  std::vector<std::string_view> words;
  for (std::string_view w : split) words.push_back(trigger_text::trim_commas(w));
  const auto upper = [](std::string_view w) {
    auto c = trigger_text::at(w, 0);
    return c && trigger_text::is_upper_letter(c->cp);
  };
  if (!upper(words[0])) return {};
  const auto capitalised = [&](std::size_t i) { return upper(words[i]) || tr::is_elided_capitalized(words[i]); };
  std::size_t taken = 0;
  std::size_t i = 0;
  while (i < words.size()) {
    if (capitalised(i)) {
      taken = ++i;
      continue;
    }
    if (!tr::is_trigger_name_particle(words[i])) break;
    std::size_t j = i;
    while (j < words.size() && !capitalised(j) && tr::is_trigger_name_particle(words[j])) ++j;
    if (j < words.size() && capitalised(j)) {
      i = j;
      continue;
    }
    break;
  }
  std::size_t end = 0;
  for (std::size_t k = 0; k < taken; ++k) {
    const std::size_t at = value.find(split[k], end);
    if (at == std::string_view::npos) return {};
    end = at + split[k].size();
  }
  return {true, end};
}

// The run read word by word agrees with the run found on every word, on
// values of names, particles, commas, lower-case words, white space of one
// byte and of several, and bytes that are not UTF-8.
TEST(TriggerText, NameRunsAgreeWithSplittingEveryWord) {
  const std::vector<std::string> pieces = {"Max", "van", "de", "der", "d'Arc", "d\u2019Or", "muster", "Jr.", ",",
                                           "\u00c9lise", "\u00e9lise", "1990", "\xff", "\xc2", "\xa0", "M\xff"};
  // Every ASCII White_Space byte, and the separators below it that are none.
  const std::vector<std::string> gaps = {" ", "  ", "\t", "\n", "\v", "\f", "\r", "\x1c", "\x1f",
                                         "\u00a0", "\u3000", ", ", ""};
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1), gap(0, gaps.size() - 1), length(0, 7);
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    for (std::size_t n = length(random); n > 0; --n) value += pieces[piece(random)] + gaps[gap(random)];
    const tr::NameRun got = tr::leading_name_run(value);
    const tr::NameRun want = leading_name_run_of_all_words(value);
    ASSERT_EQ(got.ok, want.ok) << value;
    ASSERT_EQ(got.length, want.length) << value;
  }
}

TEST(TriggerText, OrganisationTermsAndPersonNames) {
  const std::vector<std::string> terms = {"AG", "S.A."};
  EXPECT_TRUE(tr::contains_organization_term("Muster AG", terms));
  EXPECT_FALSE(tr::contains_organization_term("MusterAG", terms));
  EXPECT_FALSE(tr::contains_organization_term("AGB", terms));
  EXPECT_TRUE(tr::contains_organization_term("AGB AG", terms));
  EXPECT_TRUE(tr::contains_organization_term("MusterS.A.x", terms));
  EXPECT_FALSE(tr::contains_organization_term("Muster ag", terms));
  EXPECT_FALSE(tr::contains_organization_term("Muster A G", terms));  // its bytes, never side by side
  EXPECT_TRUE(tr::contains_organization_term("AG", terms));
  const std::vector<std::string> one_byte = {"&"};
  EXPECT_TRUE(tr::contains_organization_term("Smith & Sons", one_byte));
  EXPECT_FALSE(tr::contains_organization_term("Smith and Sons", one_byte));
  // A term of letters outside ASCII stands as a word too.
  const std::vector<std::string> polish = {"Sp\u00f3\u0142ka"};
  EXPECT_TRUE(tr::contains_organization_term("Nowa Sp\u00f3\u0142ka z o.o.", polish));
  EXPECT_FALSE(tr::contains_organization_term("NowaSp\u00f3\u0142ka", polish));
  EXPECT_TRUE(tr::contains_organization_term("\u017bSp\u00f3\u0142ka Sp\u00f3\u0142ka", polish));

  const std::vector<std::string> titles = {"dr", "prof"};
  struct Case {
    std::string value;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"Dr. Hans", true},        {"Prof. Dr. Hans Meier", true}, {"Hans Meier", true},
      {"Hans Meier wohnt", true}, {"Hans Meier Gmbh", false},     {"Hans", false},
      {"Dr. A B C D", false},     {"Hans Meier 12", false},       {"Hans Meier (x)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tr::looks_like_person_name(c.value, titles).ok, c.ok) << c.value;
  EXPECT_TRUE(tr::is_title_token("DR.,", titles));
  EXPECT_FALSE(tr::is_title_token("Doktor", titles));
}

// The grouped terms answer as the search of each term, on the cases above and
// on texts pieced together from bits of the terms, letters and separators.
TEST(TriggerText, OrganizationTermIndexAgreesWithTheSearchOfEachTerm) {
  const std::vector<std::string> terms = {"AG", "S.A.", "&", "Sp\u00f3\u0142ka", "GmbH", "", "A.", "G"};
  const tr::OrganizationTerms index(terms);
  // Buckets made once beforehand (as the trigger data keeps them) and
  // borrowed answer as the index's own.
  const OrganizationTermBuckets buckets = bucket_organization_terms(terms);
  const tr::OrganizationTerms borrowed(terms, buckets);
  const std::vector<std::string> pieces = {"A", "G", "AG", " ", "S.", ".", "&", "x", "Sp\u00f3\u0142ka", "\u017b",
                                           "Gm", "bH", "1", "-", "\xC3"};
  std::mt19937 rng(48);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int n = static_cast<int>(rng() % 9); n > 0; --n) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(index.found_in(text), tr::contains_organization_term(text, terms)) << text;
    ASSERT_EQ(borrowed.found_in(text), index.found_in(text)) << text;
  }
  for (const char* text : {"Muster AG", "MusterAG", "AGB", "AGB AG", "MusterS.A.x", "Muster ag", "", "G"}) {
    EXPECT_EQ(index.found_in(text), tr::contains_organization_term(text, terms)) << text;
  }
  EXPECT_FALSE(tr::OrganizationTerms({}).found_in("Muster AG"));
}

// The bits of the byte pairs and single bytes that open a term let a place
// skip its bucket; they must never skip a place where a term stands. Term
// lists drawn at random (terms in every case form, of one byte, sharing a
// bucket with other pairs, opening with bytes outside ASCII, holding signs
// that spare them the word test) against texts made of their pieces, the
// terms in other case forms, letters glued on either side and the text's
// ends, compared with the search of each term.
TEST(TriggerText, OrganizationTermOpeningsNeverSkipAStandingTerm) {
  // "AG" and "Bw" fall in one bucket, as do "GmbH" and "EM" (the bucket
  // keeps the low bits of the first byte shifted over the second).
  const std::vector<std::string> pool = {"AG",  "ag",   "Ag",   "Bw",   "GmbH", "GMBH", "gmbh", "EM",
                                         "S.A.", "s.a.", "&",    "+",    "Sp\u00f3\u0142ka",
                                         "SP\u00d3\u0141KA", "\u00f3\u0142", "\u017b", "Oy",
                                         "e.V.", "Co. KG", "Ltd",  "LTD",  "(AB)", "A",    "\xC3"};
  const std::vector<std::string> glue = {"", " ", "x", "X", "1", ".", ",", "-", "\u00e9", "\u00c9", "\n"};
  std::mt19937 rng(4848);
  for (int list = 0; list < 200; ++list) {
    std::vector<std::string> terms;
    for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) terms.push_back(pool[rng() % pool.size()]);
    const tr::OrganizationTerms index(terms);
    for (int round = 0; round < 200; ++round) {
      std::string text;
      for (int n = static_cast<int>(rng() % 5); n > 0; --n) {
        text += glue[rng() % glue.size()];
        text += pool[rng() % pool.size()];
      }
      text += glue[rng() % glue.size()];
      ASSERT_EQ(index.found_in(text), tr::contains_organization_term(text, terms)) << text;
      // Each cut of the text ends at every byte, a term's last byte among them.
      for (std::size_t cut = 0; cut < text.size(); ++cut) {
        const std::string_view head = std::string_view(text).substr(0, cut);
        const std::string_view tail = std::string_view(text).substr(cut);
        ASSERT_EQ(index.found_in(head), tr::contains_organization_term(head, terms)) << head;
        ASSERT_EQ(index.found_in(tail), tr::contains_organization_term(tail, terms)) << tail;
      }
    }
  }
}

// A place with eight bytes left tells a term by its first eight bytes and
// then compares the rest; nearer the end it reads the term whole. Terms
// shorter than, as long as and longer than eight bytes, sharing their first
// eight (one of them a word of letters, which must stand alone), each whole,
// cut short and with each byte changed in turn, glued between pieces that
// leave more and fewer than eight bytes after it, against the search of
// each term.
TEST(TriggerText, OrganizationTermsToldByTheirFirstEightBytes) {
  const std::vector<std::string> terms = {"GmbH & Co. KG", "Ltd.", "Sp. z o.o.", "Holdings", "Holdings Ltd",
                                          "Oy Ab", "S.p.A.", "Sp\u00f3\u0142ka z o.o."};
  const tr::OrganizationTerms index(terms);
  std::vector<std::string> variants;
  for (const std::string& t : terms) {
    variants.push_back(t);
    variants.push_back(t.substr(0, t.size() - 1));
    for (std::size_t k = 0; k < t.size(); ++k) {
      std::string changed = t;
      changed[k] = changed[k] == 'x' ? 'y' : 'x';
      variants.push_back(changed);
    }
  }
  const std::vector<std::string> glue = {"", " ", "A", "1", ".", "Acme ", " of Acme", "\u00e9"};
  std::size_t found = 0;
  for (const std::string& v : variants) {
    for (const std::string& before : glue) {
      for (const std::string& after : glue) {
        const std::string text = before + v + after;
        const bool want = tr::contains_organization_term(text, terms);
        ASSERT_EQ(index.found_in(text), want) << text;
        found += want;
      }
    }
  }
  EXPECT_GT(found, 0u);
}

// The window ends from the counted blocks are those of the walk, for every
// position (inside characters and past the end too) and windows shorter and
// longer than a block, on texts of one- to four-byte characters and on text
// that is not well-formed.
TEST(TriggerText, WindowEndsAgreeWithTheWalk) {
  const std::vector<std::string> pieces = {"a", " ", "\u00e9", "\u20ac", "\U0001F600", "\n", "bcdefgh"};
  std::mt19937 rng(4848);
  std::vector<std::string> texts = {"", "abc", std::string(64, 'x'), std::string(200, 'y'), "ab\xC3(cd\xF0\x9F",
                                    // blocks that begin inside a character and end on a four-byte one's first byte
                                    std::string(63, 'a') + "\u00e9" + std::string(62, 'b') + "\U0001F600" +
                                        std::string(70, 'c')};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    for (int n = static_cast<int>(rng() % 120); n > 0; --n) text += pieces[rng() % pieces.size()];
    texts.push_back(std::move(text));
  }
  for (const std::string& text : texts) {
    const tr::WindowEnds ends(text);
    for (std::uint32_t pos = 0; pos <= text.size() + 1; ++pos) {
      for (std::uint32_t n : {0u, 1u, 2u, 3u, 63u, 64u, 65u, 130u, 1000u}) {
        ASSERT_EQ(ends.end_after(pos, n), advance_utf16_units(text, pos, n)) << text << " @" << pos << " +" << n;
      }
    }
  }
}

// The comparison without copies answers as comparing lower-cased copies, on
// every pair of a set of words with ASCII, other letters, letters that
// lower-case to ASCII or to longer or context-dependent forms, and ill-formed bytes.
TEST(TriggerText, LowerEqualsAgreesWithLowerCasedCopies) {
  const std::vector<std::string> words = {
      "",       "k",          "K",        "\u212A",   "Konto",          "KONTO",         "\u212Aonto", "konto",
      "il",     "IL",         "\u0130l",  "i\u0307l",  "\u03a3",         "\u03c3",        "\u03c2",      "\u039f\u03a3",
      "\u03bf\u03c2", "\u03bf\u03c3", "Stra\u00dfe", "STRASSE", "strasse", "\xC3",  "\xC3(",        "\u00e9",
      "\u00c9",  "ab",         "Ab\xC3",   "aB\xC3",   "Ab\u00e9",       "aB\u00c9",      "Ab\u00e9x",   "b\u00e9",
  };
  for (const std::string& s : words) {
    for (const std::string& t : words) {
      EXPECT_EQ(vk::core::trigger_text::lower_equals(s, t),
                vk::core::trigger_text::lower(s) == vk::core::trigger_text::lower(t))
          << s << " / " << t;
    }
  }
  EXPECT_TRUE(vk::core::trigger_text::lower_equals("\u212Aonto", "konto"));
  EXPECT_FALSE(vk::core::trigger_text::lower_equals("\u00c9", "ab"));
}

// The count that stops once it passes its bound answers as the whole count
// does, for every bound, on ASCII, wide characters and ill-formed bytes
// (lone continuation bytes count nothing, a lone lead byte one).
TEST(TriggerText, CharCountExceedsAgreesWithTheCount) {
  namespace tt = vk::core::trigger_text;
  const std::vector<std::string> texts = {
      "",           "a",          "abc",        "\u00e4\u00e4",  "a\u00e4\u20ac\U0001F600", "\x80\x80\x80\x80",
      "\xC3",       "a\x80" "b",     "\xF0\x9F\x98", "\u20ac\x80\x80x", std::string(40, 'x') + "\u00e4",
  };
  for (const std::string& s : texts) {
    for (std::size_t n = 0; n <= s.size() + 2; ++n) {
      EXPECT_EQ(tt::char_count_exceeds(s, n), tt::char_count(s) > n) << s << " / " << n;
    }
  }
}

// The shortcut relies on no character outside ASCII lower-casing to ASCII of
// its own byte length; every scalar value is compared with its lower- and
// upper-case forms, alone and after an ASCII letter, both ways round.
TEST(TriggerText, LowerEqualsAgreesOnEveryCharacter) {
  namespace tt = vk::core::trigger_text;
  std::string one;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    one.clear();
    vk::unicode::append_utf8(one, cp);
    const std::string lower = tt::lower(one);
    const std::string upper = vk::unicode::to_uppercase(one);
    if (lower == one && upper == one) continue;  // compares as its own bytes
    for (const std::string& other : {lower, upper}) {
      for (const std::string& prefix : {std::string(), std::string("K")}) {
        const std::string s = prefix + one;
        const std::string t = prefix + other;
        const bool copies = tt::lower(s) == tt::lower(t);
        ASSERT_EQ(tt::lower_equals(s, t), copies) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(tt::lower_equals(t, s), copies) << std::hex << static_cast<std::uint32_t>(cp);
      }
    }
  }
}

TEST(TriggerText, CutsAndSentenceEnds) {
  EXPECT_EQ(tr::cut_at_word_boundary("Frankfurt am Main", 10), 10u);
  EXPECT_EQ(tr::cut_at_word_boundary("Frankfurt am Main", 12), 12u);
  EXPECT_EQ(tr::cut_at_word_boundary("Frankfurt am Main", 11), 10u);
  EXPECT_EQ(tr::cut_at_word_boundary("Frankfurt", 4), 0u);
  EXPECT_EQ(tr::cut_at_word_boundary("abc", 10), 3u);
  EXPECT_TRUE(tr::is_word_char_at("a\u00e9", 1));
  EXPECT_FALSE(tr::is_word_char_at("a\u00e9", 2));

  const std::vector<std::string> currency = {"EUR"};
  struct Case {
    std::string text;
    std::size_t p;
    bool end;
  };
  const std::vector<Case> cases = {
      {"arbeitet. Danach", 8, true},  {"arbeitet.", 8, true},     {"str. Danach", 3, false},
      {"100 EUR. Danach", 7, true},   {"xEUR. Danach", 4, false}, {"Nr 5. Danach", 4, true},
      {"Herr Smith. Then", 10, true}, {"a.Smith. Then", 7, false}, {"Herr Smith. THEN", 10, false},
      {"arbeitet.Danach", 8, false},  {"arbeitet. danach", 8, false},
  };
  for (const Case& c : cases) EXPECT_EQ(tr::is_sentence_end(c.text, c.p, currency), c.end) << c.text;
  EXPECT_TRUE(tr::starts_with_stop_keyword("Tel. 030", std::vector<std::string>{"tel"}));
  EXPECT_FALSE(tr::starts_with_stop_keyword("Telefon", std::vector<std::string>{"tel"}));
}

}  // namespace
