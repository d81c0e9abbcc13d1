#include <vk/core/anchored.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string_view>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include <vk/core/anchored_text.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/span.hpp>
#include <vk/unicode.hpp>

namespace {

using namespace vk::core;
namespace vp = vk::prepared;

vk::config::BindingDateData date_vocabulary() {
  vk::config::BindingDateData d;
  d.month_names_by_language = {{"de", {"Januar", "M\u00e4rz", "Mai", "Sept."}},
                               {"en", {"January", "March", "May"}},
                               {"es", {"marzo"}},
                               {"hu", {"m\u00e1rcius"}},
                               {"ja", {"\u5341\u4e8c\u6708"}}};
  d.lowercase_month_ambiguities = {{"en", {"may"}}};
  d.year_words_by_language = {{"de", {"Jahr"}}, {"en", {"year", "May"}}};
  return d;
}

vk::config::BindingMonetaryData money_vocabulary() {
  vk::config::BindingMonetaryData m;
  m.currencies.codes = {"USD", "EUR"};
  m.currencies.symbols = {"$", "\u20ac", "\u00a3"};
  m.currencies.local_names = {"Euro", "kr.", "z\u0142", "K\u010d"};
  vk::config::BindingMagnitudeSuffixData suffixes;
  suffixes.words = {"million", "Millionen"};
  suffixes.abbreviations_case_insensitive = {"Mio."};
  suffixes.abbreviations_case_sensitive = {"Mrd."};
  m.amount_words.magnitude_suffixes = {suffixes};
  vk::config::BindingShareQuantityTermData shares;
  shares.nouns = {"Aktien"};  // configured capitalised: compared lower-cased
  m.amount_words.share_quantity_terms = {shares};
  vk::config::BindingWrittenAmountPatternData written;
  written.keywords = {"in Worten"};
  m.amount_words.written_amount_patterns = {written};
  vk::config::BindingNumberWordData numbers;
  numbers.words = {"f\u00fcnfhundert", "zwei", "zwanzig", "eintausend"};
  numbers.joiners = {"und"};
  m.amount_words.number_words = {numbers};
  return m;
}

std::unique_ptr<vp::PreparedSearchCore> prepared(bool dates, bool money, bool money_words = true) {
  auto core = std::make_unique<vp::PreparedSearchCore>();
  const auto date_data = date_vocabulary();
  vp::AnchoredBuildRequest request;
  if (dates) request.date_data = &date_data;
  if (money) request.monetary_data = money_vocabulary();
  request.include_money_words = money_words;
  auto built = vp::build_anchored_data(std::move(request));
  EXPECT_TRUE(built.has_value());
  core->anchored = std::move(*built);
  return core;
}

constexpr InputId kAllInputs[] = {InputId::FullText, InputId::DateData, InputId::MonetaryData};
constexpr InputId kScaling[] = {InputId::FullText};
constexpr DetectorSpec kRow{gate_anchored_detector, detect_anchored, kAllInputs, {}, {}, kScaling,
                            EventCode::EntityAnchored, DetectorId::Anchored};

struct Run {
  std::expected<bool, CoreError> gate;
  std::expected<DetectorOutput, CoreError> output;
};

Run run(const vp::PreparedSearchCore* core, const std::string& text, const DetectorSpec& spec = kRow) {
  DetectionData data;
  data.prepared = core;
  SearchMatchLists matches;
  TextView view(text);
  const DetectorContext ctx(data, matches, view, spec);
  return Run{spec.gate(ctx), spec.run(ctx, DependencyView(spec, {}), nullptr)};
}

using Found = std::vector<std::pair<std::string, std::string>>;  // (label, text)

Found found(const vp::PreparedSearchCore& core, const std::string& text) {
  auto r = run(&core, text);
  EXPECT_TRUE(r.output.has_value()) << text;
  Found out;
  if (!r.output) return out;
  for (const Finding& f : r.output->findings) {
    EXPECT_EQ(f.text, text.substr(f.start, f.end - f.start));
    out.emplace_back(f.label, f.text);
  }
  return out;
}

Found dates(std::vector<std::string> texts) {
  Found out;
  for (auto& t : texts) out.emplace_back("date", std::move(t));
  return out;
}

// A text and the amounts the detector finds in it.
struct AmountCase {
  std::string text;
  std::vector<std::string> amounts;
};

void expect_amounts(const vp::PreparedSearchCore& core, const AmountCase& c) {
  Found expected;
  for (const auto& a : c.amounts) expected.emplace_back("monetary amount", a);
  EXPECT_EQ(found(core, c.text), expected) << c.text;
}

TEST(AnchoredDates, Shapes) {
  const auto core = prepared(true, false);
  struct Case {
    std::string text;
    std::vector<std::string> dates;
  };
  const std::vector<Case> cases = {
      {"on 5 March 2020.", {"5 March 2020"}},  // "March 2020" is covered
      {"March 5, 2020", {"March 5, 2020"}},
      {"am 5. M\u00e4rz 2020, 14:30", {"5. M\u00e4rz 2020"}},
      {"am 5. M\u00e4rz 2020 14:30 Uhr", {"5. M\u00e4rz 2020 14:30"}},
      {"5. M\u00e4rz 2020 14:30:5", {"5. M\u00e4rz 2020"}},
      {"5 March, 2020", {"5 March, 2020"}},
      {"5 March,\n2020", {"5 March,\n2020"}},
      {"5 March\n2020", {}},  // a digit follows the month: no date without a comma
      {"5March 2020", {}},  // the anchor needs a word boundary
      {"5 may 2020", {"5 may 2020", "2020"}},  // "may" is a year word too
      {"5 may be", {}},
      {"5 May be", {"5 May"}},
      {"5 may!", {"5 may"}},
      {"5 may", {"5 may"}},
      {"5 MAY be", {}},
      {"on 32 March", {}},
      {"0 March", {}},
      {"15 de marzo de 2020", {"15 de marzo de 2020"}},
      {"15 de marzo 2020", {"15 de marzo 2020"}},
      {"15 de marzo", {"15 de marzo"}},
      {"2020. m\u00e1rcius 15.", {"2020. m\u00e1rcius 15."}},
      {"21st March", {"21st March"}},
      {"the 3rd May 2021 at", {"3rd May 2021", "2021"}},
      {"21 st March", {}},
      {"5 Sept. 2020", {"5 Sept. 2020"}},
      {"im Jahr 2020", {"2020"}},
      {"im Jahr 20201", {}},
      {"XMarch 2020", {}},
      {"March2020", {}},
      {"\u5341\u4e8c\u6708 2020", {"\u5341\u4e8c\u6708 2020"}},
      {"x\u5341\u4e8c\u6708 2020", {"\u5341\u4e8c\u6708 2020"}},  // CJK anchors need no Latin boundary
      {"no date here", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(*core, c.text), dates(c.dates)) << c.text;
}

TEST(AnchoredDates, YearWordAndMonthInOneAnchor) {
  // "May" is a month name and a year word: both vocabularies are asked.
  const auto core = prepared(true, false);
  auto r = run(core.get(), "May 2020");
  ASSERT_TRUE(r.output.has_value());
  ASSERT_EQ(r.output->findings.size(), 2u);
  // A year-word span (source trigger) is not dropped by the month span covering it.
  EXPECT_EQ(r.output->findings[0].text, "May 2020");
  EXPECT_EQ(r.output->findings[0].source, FindingSource::Regex);
  EXPECT_EQ(r.output->findings[0].score, 1.0);
  EXPECT_EQ(r.output->findings[1].text, "2020");
  EXPECT_EQ(r.output->findings[1].source, FindingSource::Trigger);
}

// One scan kept across the anchors of a text, which keeps what the
// vocabulary says of each anchor word by its bytes, answers as a fresh one
// at every anchor: words in each case, with and without a period, a month
// that is also a year word, CJK, a word cut by ill-formed bytes, and words
// that are no anchors at all.
TEST(AnchoredDates, ScanKeptAcrossAnchorsAnswersAsAFreshOne) {
  const auto core = prepared(true, false);
  const vp::DateWords& words = *core->anchored.date_words;
  const std::vector<std::string> anchors = {"March", "MARCH", "march", "May", "MAY", "may", "Mai", "Mai.",
                                            "Sept.", "Sept", "SEPT.", "Jahr", "jahr", "year", "m\u00e1rcius",
                                            "M\u00c1RCIUS", "\u5341\u4e8c\u6708", "Ma\xffy", "Junk", "Marc",
                                            "Mayor", "Jahrgang"};
  const std::vector<std::string> before = {"", "5 ", "5. ", "21st ", "15 de ", "2020. ", "x", "on 32 "};
  const std::vector<std::string> after = {"", " 2020", " 5, 2020", " 15.", " de 2020", "!", " be", "\n2020"};
  std::mt19937 rng(5);
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (int i = 0; i < 600; ++i) {
    text += before[rng() % before.size()];
    const std::string& a = anchors[rng() % anchors.size()];
    spans.emplace_back(text.size(), text.size() + a.size() - (a.ends_with('.') ? 1 : 0));
    text += a + after[rng() % after.size()] + (rng() % 2 ? " " : ", ");
  }
  DateScan kept;
  Findings all;
  std::size_t dates = 0;
  for (auto [s, e] : spans) {
    const Findings alone = recognize_date_anchor(words, text, s, e);
    const std::size_t from = all.size();
    recognize_date_anchor(words, kept, text, s, e, all);
    ASSERT_EQ(Findings(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()), alone) << text.substr(s, 24);
    dates += alone.size();
  }
  EXPECT_GE(dates, 250u);  // the anchors find dates, not only nothing (covered spans left out)
}

// The date spans of one anchor as each word order finds its places for
// itself (the spaces before the month, after it, a year there): the slow
// twin of the pass, which finds each place once and shares it. Month,
// ambiguity and year word as the vocabulary says of the anchor word.
std::vector<anchored_text::DateSpan> date_spans_asked_one_by_one(const vp::DateWords& words, std::string_view text,
                                                                 std::size_t s, std::size_t e) {
  namespace at = anchored_text;
  std::vector<at::DateSpan> spans;
  std::size_t x = std::min(e, text.size());
  if (x < text.size() && text[x] == '.') ++x;
  bool month = false, ambiguous = false, year_word = false;
  if (s <= x && vk::unicode::is_char_boundary(text, s) && vk::unicode::is_char_boundary(text, x)) {
    std::string_view raw = text.substr(s, x - s);
    while (!raw.empty() && raw.back() == '.') raw.remove_suffix(1);
    if (!raw.empty() && vk::unicode::is_valid_utf8(raw)) {
      const std::string token = vk::unicode::to_lowercase(raw);
      const auto in = [&](const vp::OrderedStringSet& set) { return std::binary_search(set.begin(), set.end(), token); };
      month = in(words.month_names);
      ambiguous = month && in(words.month_ambiguities);
      year_word = in(words.year_words);
    }
  }
  const auto after_comma = [&](std::size_t q) {
    return q < text.size() && text[q] == ',' ? at::skip_space(text, q + 1) : at::skip_inline_space(text, q);
  };
  const auto year_then_time = [&](std::size_t p) -> std::optional<std::size_t> {
    auto year = at::match_year_at(text, p);
    if (!year) return std::nullopt;
    return at::match_time_after(text, year->end).value_or(year->end);
  };
  const auto alone_ok = [&] {
    return s <= x && x <= text.size() && vk::unicode::is_char_boundary(text, s) &&
           vk::unicode::is_char_boundary(text, x) &&
           at::is_capitalized_or_closed(text, text.substr(s, x - s), x, ambiguous) && !at::digit_follows(text, x) &&
           at::at_date_boundary(text, x);
  };
  const auto add = [&](std::size_t a, std::size_t b, FindingSource source = FindingSource::Regex) {
    spans.push_back({a, b, source});
  };
  if (month) {
    if (auto day = at::match_day_before(text, s)) {
      if (auto end = year_then_time(after_comma(x))) {
        add(day->start, *end);
      } else if (alone_ok()) {
        add(day->start, x);
      }
    }
    if (const std::size_t q = at::skip_inline_space_back(text, s); q != s) {
      for (std::string_view suffix : {"st", "nd", "rd", "th"}) {
        if (q < 2 || (text[q - 2] | 0x20) != suffix[0] || (text[q - 1] | 0x20) != suffix[1]) continue;
        const std::size_t digits_end = q - 2;
        if (digits_end == 0 || !at::is_ascii_digit(text[digits_end - 1])) break;
        std::size_t day_start = digits_end - 1;
        if (day_start > 0 && at::is_ascii_digit(text[day_start - 1])) --day_start;
        if (!at::is_day_number(text, day_start, digits_end) || !at::at_word_start(text, day_start)) break;
        add(day_start, year_then_time(after_comma(x)).value_or(x));
        break;
      }
    }
    if (auto day = at::match_day_de_before(text, s)) {
      std::size_t p = at::skip_inline_space(text, x);
      if (p + 2 <= text.size() && (text[p] | 0x20) == 'd' && (text[p + 1] | 0x20) == 'e' &&
          vk::unicode::is_char_boundary(text, p + 2)) {
        p = at::skip_inline_space(text, p + 2);
      }
      if (auto year = at::match_year_at(text, p)) {
        add(day->start, year->end);
      } else if (alone_ok()) {
        add(day->start, x);
      }
    }
    if (auto day = at::match_day_at(text, at::skip_inline_space(text, x))) {
      if (auto year = at::match_year_at(text, after_comma(day->end))) {
        add(s, year->end);
      } else if (at::at_date_boundary(text, day->end)) {
        add(s, day->end);
      }
    }
    if (auto year = at::match_year_at(text, at::skip_inline_space(text, x))) add(s, year->end);
    if (const std::size_t q = at::skip_inline_space_back(text, s); q >= 5 && text[q - 1] == '.') {
      const std::size_t first = q - 5;
      bool digits = true;
      for (std::size_t i = first; i < q - 1; ++i) digits = digits && at::is_ascii_digit(text[i]);
      if (digits && at::at_word_start(text, first)) {
        if (auto day = at::match_day_at(text, at::skip_inline_space(text, x))) {
          add(first, day->end + (day->end < text.size() && text[day->end] == '.' ? 1 : 0));
        }
      }
    }
  }
  if (year_word) {
    if (auto year = at::match_year_at(text, at::skip_inline_space(text, x))) {
      add(year->start, year->end, FindingSource::Trigger);
    }
  }
  return spans;
}

// The pass, which finds the places around an anchor once for all its word
// orders, finds the dates of the twin that asks each place again: each
// shape's text before and after the anchor (days, ordinals, "de", years,
// times, commas, periods, line breaks, spaces of other widths), with loose
// pieces and ill-formed bytes around them, around month names, ambiguous
// months, year words and other words. Both lists
// go through the detector's deduplication, which the pass's own drop of
// covered spans must agree with.
TEST(AnchoredDates, PlacesFoundOnceAnswerAsAskedByEachShape) {
  const auto core = prepared(true, false);
  const vp::DateWords& words = *core->anchored.date_words;
  const std::vector<std::string> anchors = {"March", "May", "may", "MAY", "Mai.", "Sept.", "Sept", "Jahr", "year",
                                            "m\u00e1rcius", "marzo", "\u5341\u4e8c\u6708", "Junk"};
  // Whole shapes before and after the anchor, with loose pieces around them.
  const std::vector<std::string> before = {"",     "5 ",    "5. ",   "5\u00a0", "21st ", "3RD\t", "15 de ",
                                           "15 DE  ", "2020. ", "2020.", "x",    "on 32 ", "0 ",   "5.\n"};
  const std::vector<std::string> after = {"",          " 2020",     ", 2020",   ",\n2020", "\n2020", " 2020 14:30",
                                          " 2020, 14:30", " 2020 14:30:5", " 5, 2020", " 15.", " 15",  " de 2020",
                                          " DE  2020", " de",      "!",        " be",     "\u00a02020", " 20201",
                                          " 32, 2020"};
  const std::vector<std::string> pieces = {"5", "21", "2020", " ", "\t", "\u00a0", ",", ".", "\n", ":", "x", "\xff"};
  std::mt19937 rng(23);
  std::size_t dates = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    for (std::size_t i = rng() % 3; i > 0; --i) text += pieces[rng() % pieces.size()];
    text += before[rng() % before.size()];
    const std::size_t s = text.size();
    const std::string& a = anchors[rng() % anchors.size()];
    text += a;
    const std::size_t e = text.size() - (a.ends_with('.') && rng() % 2 ? 1 : 0);
    text += after[rng() % after.size()];
    for (std::size_t i = rng() % 3; i > 0; --i) text += pieces[rng() % pieces.size()];
    Findings twin;
    const std::vector<anchored_text::DateSpan> spans = date_spans_asked_one_by_one(words, text, s, e);
    anchored_text::DateSpanCursor cursor{spans};
    while (auto f = anchored_text::next_date_finding(cursor, text)) twin.push_back(std::move(*f));
    const Findings expected = collect_anchored_findings(std::move(twin));
    EXPECT_EQ(collect_anchored_findings(recognize_date_anchor(words, text, s, e)), expected) << text;
    dates += expected.size();
    if (::testing::Test::HasNonfatalFailure()) return;
  }
  EXPECT_GE(dates, 2000u);  // the texts hold dates, not only nothing
}

TEST(AnchoredMoney, Shapes) {
  const auto core = prepared(false, true);
  const auto wide = [](int n) {
    std::string spaces;
    for (int i = 0; i < n; ++i) spaces += "\u3000";
    return spaces;
  };
  const std::vector<AmountCase> cases = {
      {"EUR 1.500,-", {"EUR 1.500,-"}},
      {"Preis: 1.500 EUR", {"1.500 EUR"}},
      {"1.500    EUR", {"1.500    EUR"}},
      {"1.500     EUR", {}},
      {"$ 100 USD", {"$ 100 USD"}},
      {"US$100", {"$100"}},
      {"XEUR 100", {}},
      {"EUR 100abc", {}},
      {"usd 100", {}},
      {"USD100", {}},
      {"100USD", {}},
      {"2 Mio. EUR", {"2 Mio. EUR"}},
      {"2 Mio. EUR Aktien", {}},
      {"2 Mio. \u20ac Aktien", {"2 Mio. \u20ac"}},  // a symbol is not held back by share terms
      {"EUR 2,5 Mio. Umsatz", {"EUR 2,5 Mio."}},
      {"1 200 EUR", {"1 200 EUR"}},
      {"100 und 200 EUR", {"200 EUR"}},
      {"f\u00fcnfhundert Euro", {"f\u00fcnfhundert Euro"}},
      {"F\u00fcnfhundert EURO", {"F\u00fcnfhundert EURO"}},
      {"Millionen Euro", {}},
      {"und Euro", {}},
      {"zwei und zwanzig Euro", {"zwei und zwanzig Euro"}},
      {"zwei-und-zwanzig Euro", {}},  // "und" inside a dashed word is no number word
      {"EUR 1.000 (in Worten: eintausend)", {"EUR 1.000 (in Worten: eintausend)"}},
      {"EUR 1.000 (in Worten: ein\ntausend)", {"EUR 1.000"}},
      {"Konto 123456789012 EUR", {}},
      {"Konto 123456789012 EUR 5", {"EUR 5"}},
      {"100-200 EUR", {"100-200 EUR"}},
      {"50 kr.", {"50 kr."}},
      {"50 KR.", {}},
      {"\u20ac100 und 200\u20ac", {"\u20ac100", "200\u20ac"}},
      // The farthest a number can end before its currency: eight spaces, a
      // magnitude word, four spaces, each space of three bytes.
      {"5" + wide(8) + "Millionen" + wide(4) + "EUR", {"5" + wide(8) + "Millionen" + wide(4) + "EUR"}},
      {"5" + wide(9) + "Millionen" + wide(4) + "EUR", {}},
      {"5" + wide(8) + "Millionen" + wide(5) + "EUR", {}},
      {"1.500" + wide(4) + "EUR", {"1.500" + wide(4) + "EUR"}},
      // A number too far from the currency to be its amount still stops the
      // look back when it does not read.
      {"123456789012 und so weiter, 5 EUR", {}},
      {"1234567 und so weiter, 5 EUR", {"5 EUR"}},
  };
  for (const AmountCase& c : cases) expect_amounts(*core, c);
}

// One scan kept across the anchors of a text answers as a fresh scan for
// each anchor, on a text of amounts close enough that the windows before
// neighbouring anchors overlap, and with positions more than the memo's
// slots apart.
TEST(AnchoredMoney, ScanKeptAcrossAnchorsAnswersAsAFreshOne) {
  const auto core = prepared(false, true);
  const vp::MoneyWords& money = *core->anchored.money_words;
  const anchored_text::PhraseListIndex magnitudes(money.magnitude_suffixes);
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "Paid " + std::to_string(i * 37 % 900) + (i % 3 == 0 ? " Mio. EUR" : " EUR") + " on " +
            std::to_string(i % 28 + 1) + " May, $" + std::to_string(i) + " USD; zwei und zwanzig Euro. ";
    if (i % 10 == 9) text += std::string(300, ' ') + "123456789012 EUR ";
  }
  MoneyScan kept(magnitudes);
  std::size_t amounts = 0;
  for (std::size_t s = 0; s < text.size(); ++s) {
    for (std::string_view anchor : {"EUR", "USD", "$", "Euro"}) {
      if (!std::string_view(text).substr(s).starts_with(anchor)) continue;
      MoneyScan fresh(magnitudes);
      const Findings alone = recognize_money_anchor(money, fresh, text, s, s + anchor.size());
      ASSERT_EQ(recognize_money_anchor(money, kept, text, s, s + anchor.size()), alone) << s;
      amounts += alone.size();
    }
  }
  EXPECT_GE(amounts, 120u);  // the scans find amounts, not only nothing
}

// At every currency of `text`, the money pass finds with a fresh scan and
// with one kept across the text what it finds reading the number at every
// digit before the currency; the amounts found.
std::size_t expect_digits_passed_over_as_read(const vp::MoneyWords& money,
                                              const anchored_text::PhraseListIndex& magnitudes,
                                              const std::string& text,
                                              std::initializer_list<std::string_view> anchors = {"EUR", "$", "\u20ac",
                                                                                                 "Euro"}) {
  std::size_t amounts = 0;
  MoneyScan kept(magnitudes);
  for (std::size_t s = 0; s < text.size(); ++s) {
    for (std::string_view anchor : anchors) {
      if (!std::string_view(text).substr(s).starts_with(anchor)) continue;
      MoneyScan every(magnitudes);
      every.read_every_digit = true;
      const Findings expected = recognize_money_anchor(money, every, text, s, s + anchor.size());
      MoneyScan fresh(magnitudes);
      EXPECT_EQ(recognize_money_anchor(money, fresh, text, s, s + anchor.size()), expected) << text << " @" << s;
      EXPECT_EQ(recognize_money_anchor(money, kept, text, s, s + anchor.size()), expected) << text << " @" << s;
      amounts += expected.size();
    }
  }
  return amounts;
}

// Passing over the digits whose number is known (a later digit of a run
// whose first digit read, by a character and not by its reach) finds what
// reading every digit finds. The texts mix digit runs of every length (up to
// past the reach), groups and separators, ranges, symbols before and after,
// and runs of digits that do not read.
TEST(AnchoredMoney, PassingOverKnownDigitsAnswersAsReadingEveryOne) {
  const auto core = prepared(false, true);
  const vp::MoneyWords& money = *core->anchored.money_words;
  const anchored_text::PhraseListIndex magnitudes(money.magnitude_suffixes);
  const std::vector<std::string> pieces = {"1",  "7",  "12", "123", "1234", "1234567890", "12345678901234567890",
                                           ".",  ",",  "'",  " ",   "  ",   "   ",        "-",
                                           "\u2013", "\u00a0", "\u3000", "EUR", "$", "\u20ac", "Euro",
                                           "Mio.", "x",  "ab", "\n",  "(",   ")",          "000"};
  // Eleven digits read from the first one only by the thousands group the
  // reach cuts off ("...1.123|4"); from the second digit the walk goes on,
  // the group has four digits, and the number does not read, which stops
  // the look back: the amount after the cut is not taken.
  std::string cut_group = "12345678901";
  for (int i = 0; i < 17; ++i) cut_group += ".1";
  cut_group += ".1234 \u20ac";
  std::vector<std::string> texts = {cut_group, "1" + cut_group, "5 " + cut_group};
  std::mt19937 rng(11);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    const std::size_t n = 4 + rng() % 40;
    for (std::size_t i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    if (round % 5 == 0) text = std::string(rng() % 50, '9') + text;  // long runs that cross the reach
    texts.push_back(std::move(text));
  }
  MoneyScan alone(magnitudes);
  EXPECT_TRUE(recognize_money_anchor(money, alone, cut_group, cut_group.size() - 3, cut_group.size()).empty());
  std::size_t amounts = 0;
  for (const std::string& text : texts) {
    amounts += expect_digits_passed_over_as_read(money, magnitudes, text);
    if (::testing::Test::HasNonfatalFailure()) return;
  }
  EXPECT_GE(amounts, 500u);
}

// The same for written shapes of numbers, each moved across the start of
// the look back (96 bytes before the currency) and the reach of a number's
// walk, so that the look back starts at every digit of each: grouped and
// decimal numbers, spaces of other widths between groups, leading zeros,
// signs, ranges, magnitude words, digits of other scripts, and separators a
// number does not take.
TEST(AnchoredMoney, PassingOverKnownDigitsAnswersAsReadingEveryOneAtTheLookBackStart) {
  const auto core = prepared(false, true);
  const vp::MoneyWords& money = *core->anchored.money_words;
  const anchored_text::PhraseListIndex magnitudes(money.magnitude_suffixes);
  const std::vector<std::string> shapes = {
      "1.234,56", "1 234", "1'234", "12'345'678", "1\u00a0234", "1\u2009234\u2009567", "1\u202f234", "1\u3000234",
      "0012", "007.50", "-5", "\u22125", "+12", "1.23.4", "12,3456", "1234.567", "1234 567", "1..234", "1, 234",
      "1 ,234", "12 - 34", "12\u201334", "5-", "123456789", "1234567890", "1.234.567.890.123.456.789.012.345.678",
      "12345678901.123.456.789.012.345.678.901.234.567.890.123", "1.234.567.890.123.456.789.012.345.678.901.1234",
      "2 million", "2,5 Mio.", "3 Mrd.", "4 Millionen", "\u0661\u0662\u0663", "1\u0662", "12\n34", "12\xff" "34",
      "$ 12", "\u20ac12", "12 ab 34", "1 2 3 4 5 6 7 8 9 10"};
  const std::vector<std::string> anchors = {" EUR", "EUR", " \u20ac", " Euro", "  $"};
  std::size_t amounts = 0;
  for (const std::string& shape : shapes) {
    for (const std::string& anchor : anchors) {
      for (std::size_t pad = 0; pad < 110; ++pad) {
        const std::string text = std::string(pad, 'x') + " " + shape + anchor + " 7 EUR";
        amounts += expect_digits_passed_over_as_read(money, magnitudes, text);
        if (::testing::Test::HasNonfatalFailure()) return;
      }
    }
  }
  EXPECT_GE(amounts, 5000u);
}

// Amounts at the ends of the text, currencies before and after them,
// marks of two and three bytes, magnitude words, digits right after letters
// and ill-formed bytes: what the detector finds, and at each currency what
// reading every digit finds.
TEST(AnchoredMoney, TextEndsMarksAndDamage) {
  const auto core = prepared(false, true);
  const vp::MoneyWords& money = *core->anchored.money_words;
  const anchored_text::PhraseListIndex magnitudes(money.magnitude_suffixes);
  const std::vector<AmountCase> cases = {
      {"5 EUR", {"5 EUR"}},
      {"EUR 5", {"EUR 5"}},
      {"EUR", {}},
      {"5", {}},
      {"\u20ac5", {"\u20ac5"}},
      {"5\u20ac", {"5\u20ac"}},
      {"\u00a312.50", {"\u00a312.50"}},
      {"12.50 \u00a3", {"12.50 \u00a3"}},
      {"za 1 200 z\u0142", {"1 200 z\u0142"}},
      {"z\u0142 30", {"z\u0142 30"}},
      {"cena 99 K\u010d.", {"99 K\u010d"}},
      {"2 Millionen EUR", {"2 Millionen EUR"}},
      {"\u20ac2 million", {"\u20ac2 million"}},
      {"3 Mrd. Euro", {"3 Mrd. Euro"}},
      {"AB12 EUR", {}},  // a code needs a word start before the number
      {"AB12 \u20ac", {"12 \u20ac"}},  // a symbol does not
      {"12AB EUR", {}},
      {"Nr. 1234567890 EUR", {}},  // a first group past nine digits stops the look back
      {"\xff" "5 EUR", {"5 EUR"}},
      {"5\xff EUR", {}},
      {"5 \xff EUR", {}},
      {"EUR \xff" "5", {}},
      {"\xc3 5 EUR", {"5 EUR"}},
      {"1.500" + std::string(90, ' ') + "EUR 7", {"EUR 7"}},
      {std::string(93, 'x') + " 42 EUR", {"42 EUR"}},
      {"42 " + std::string(100, 'x') + " EUR", {}},
  };
  for (const AmountCase& c : cases) {
    expect_amounts(*core, c);
    expect_digits_passed_over_as_read(money, magnitudes, c.text,
                                      {"EUR", "$", "\u20ac", "\u00a3", "Euro", "z\u0142", "K\u010d"});
  }
}

// Dates at the ends of the text and next to ill-formed bytes.
TEST(AnchoredDates, TextEndsAndDamage) {
  const auto core = prepared(true, false);
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"May 2020", {"May 2020", "2020"}},
      {"5 March", {"5 March"}},
      {"March 5", {"March 5"}},
      {"5 March 2020", {"5 March 2020"}},
      {"March", {}},
      {"\xff" "5 March 2020", {"5 March 2020"}},
      {"5 March 2020\xff", {}},
      {"5 March \xff" "2020", {"5 March"}},  // no digit follows the month
      {"Jahr 2020", {"2020"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(found(*core, text), dates(expected)) << text;
}

// Long texts of amounts spaced out by fillers of a fixed or changing width,
// their anchors asked in text order by one kept scan: windows that hold no
// number, exactly one (the amount of their own currency, or one that does
// not read and stops the look back) and several, while the running look
// back drops its front and is shifted down many times. Each currency finds
// what a fresh scan reading every digit finds.
TEST(AnchoredMoney, RunningLookBackKeepsEveryVisitWhenShifted) {
  const auto core = prepared(false, true);
  const vp::MoneyWords& money = *core->anchored.money_words;
  const anchored_text::PhraseListIndex magnitudes(money.magnitude_suffixes);
  const std::vector<std::size_t> gaps = {0, 3, 40, 88, 93, 94, 95, 96, 97, 120, 200};
  const std::vector<std::string> amounts = {"5", "1.234,56", "12345678901", "2 Mio.", "7 8", "\u00e4 12"};
  std::size_t found = 0;
  const auto check = [&](const std::string& text) {
    found += expect_digits_passed_over_as_read(money, magnitudes, text, {"EUR"});
    return !::testing::Test::HasNonfatalFailure();
  };
  for (std::size_t gap : gaps) {
    for (const std::string& amount : amounts) {
      std::string text;
      for (int block = 0; block < 150; ++block) text += std::string(gap, 'x') + " " + amount + " EUR ";
      if (!check(text)) return;
    }
  }
  // Gaps and amounts changing from block to block.
  std::string mixed;
  for (std::size_t block = 0; block < 700; ++block) {
    mixed += std::string(gaps[(block * 7) % gaps.size()], 'x') + " " + amounts[(block * 5) % amounts.size()] + " EUR ";
  }
  if (!check(mixed)) return;
  EXPECT_GE(found, 5000u);
}

// A digit run the start of a window cuts, whose number from the digit at
// the start reads only by the thousands group its reach cuts off
// ("12345678901.1.1...1.123|4"), while the number from the next digit does
// not read and stops the look back: the amount later in the window is not
// taken. The window start is moved over every digit of the run and the
// groups after it, with runs of several lengths before the eleven digits.
TEST(AnchoredMoney, RunningLookBackReadsOnInTheRunItsWindowStartCuts) {
  const auto core = prepared(false, true);
  const vp::MoneyWords& money = *core->anchored.money_words;
  const anchored_text::PhraseListIndex magnitudes(money.magnitude_suffixes);
  std::string groups = "12345678901";
  for (int i = 0; i < 17; ++i) groups += ".1";
  groups += ".1234";
  std::size_t stopped = 0;
  for (std::size_t before : {1, 2, 3, 12, 40}) {
    for (std::size_t fill = 0; fill < 80; ++fill) {
      const std::string text = "a " + std::string(before, '9') + groups + " " + std::string(fill, 'y') + " 5 EUR";
      const std::size_t s = text.size() - 3;
      MoneyScan every(magnitudes);
      every.read_every_digit = true;
      const Findings expected = recognize_money_anchor(money, every, text, s, text.size());
      stopped += expected.empty();
      MoneyScan fresh(magnitudes);
      ASSERT_EQ(recognize_money_anchor(money, fresh, text, s, text.size()), expected) << text;
    }
  }
  EXPECT_GE(stopped, 3u);  // the window start lands where the look back stops
}

// The magnitude phrases are bucketed once, with the vocabulary; a
// configuration put together without the buckets (the detector buckets the
// list per text) finds the same amounts.
TEST(AnchoredMoney, MagnitudeBucketsAreBuiltWithTheVocabulary) {
  auto core = prepared(true, true);
  ASSERT_TRUE(core->anchored.money_words.has_value());
  ASSERT_TRUE(core->anchored.magnitude_buckets.has_value());
  const auto& suffixes = core->anchored.money_words->magnitude_suffixes;
  EXPECT_EQ(*core->anchored.magnitude_buckets, vp::bucket_phrases(suffixes));
  std::size_t bucketed = 0;
  for (const auto* side : {&core->anchored.magnitude_buckets->words, &core->anchored.magnitude_buckets->abbreviations})
    for (const auto& bucket : *side) bucketed += bucket.size();
  EXPECT_EQ(bucketed, suffixes.size());  // the vocabulary's phrases are all distinct
  EXPECT_FALSE(prepared(true, false)->anchored.magnitude_buckets.has_value());

  const std::vector<std::string> texts = {
      "EUR 2 Mio. und 3 Millionen Euro, $4 Mrd. USD",
      "Paid 1.500 EUR and 2 million USD, 5 mio. Euro (in Worten: f\u00fcnf)",
      "zwei und zwanzig Euro, 7 MRD. EUR, 9 Mrd.EUR",
  };
  std::vector<Found> with_buckets;
  for (const std::string& text : texts) with_buckets.push_back(found(*core, text));
  core->anchored.magnitude_buckets.reset();
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(found(*core, texts[i]), with_buckets[i]) << texts[i];
  EXPECT_FALSE(with_buckets[0].empty());
}

// One scan kept across the anchors of a text, asked in text order, in the
// reverse order and in a shuffled order, finds at each currency what a
// fresh scan reading every digit finds: the running look back is moved on,
// started afresh when an anchor comes before the last, and shifted down as
// its front is dropped (texts long enough to drop it many times). Texts of
// dense amounts, so that the windows of neighbouring anchors overlap and
// their starts cut numbers and characters of two and three bytes.
TEST(AnchoredMoney, RunningLookBackAnswersInEveryAnchorOrder) {
  const auto core = prepared(false, true);
  const vp::MoneyWords& money = *core->anchored.money_words;
  const anchored_text::PhraseListIndex magnitudes(money.magnitude_suffixes);
  const std::vector<std::string> pieces = {
      "1", "12", "123", "1234", "12345678901", std::string(30, '9'), "1.234,56", "1 234", "1'234", "1\u00a0234",
      "12 - 34", "12\u201334", "5,-", " ", "  ", "\u3000", ".", ",", "-", "\u00e4", "\u20ac", "$", "\u00a3",
      " EUR", "EUR ", " Euro", " USD", " Mio.", " million", " MILLION", " Mrd.", " mrd.", "x", "\n",
      " (in Worten: zwei)", " zwei und zwanzig"};
  const std::vector<std::string_view> anchors = {"EUR", "USD", "Euro", "$", "\u20ac", "\u00a3"};
  std::mt19937 rng(48);
  std::size_t amounts = 0;
  for (int round = 0; round < 120; ++round) {
    std::string text;
    const std::size_t n = round % 10 == 0 ? 1200 : 10 + rng() % 80;
    for (std::size_t i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t s = 0; s < text.size(); ++s) {
      for (std::string_view anchor : anchors) {
        if (std::string_view(text).substr(s).starts_with(anchor)) spans.emplace_back(s, s + anchor.size());
      }
    }
    std::vector<Findings> expected;
    for (auto [s, e] : spans) {
      MoneyScan every(magnitudes);
      every.read_every_digit = true;
      expected.push_back(recognize_money_anchor(money, every, text, s, e));
      amounts += expected.back().size();
    }
    std::vector<std::size_t> in_text_order(spans.size());
    std::iota(in_text_order.begin(), in_text_order.end(), std::size_t{0});
    std::vector<std::size_t> reversed(in_text_order.rbegin(), in_text_order.rend());
    std::vector<std::size_t> shuffled = in_text_order;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const auto* order : {&in_text_order, &reversed, &shuffled}) {
      MoneyScan kept(magnitudes);
      for (std::size_t i : *order) {
        const auto [s, e] = spans[i];
        ASSERT_EQ(recognize_money_anchor(money, kept, text, s, e), expected[i]) << text << " @" << s;
      }
    }
  }
  EXPECT_GE(amounts, 800u);
}

// The amount in words before a currency as the rule is written: each word
// before it lower-cased whole and looked up in the lists; the start of the
// amount, none when there is none.
std::optional<std::size_t> written_amount_start(const vp::MoneyWords& money, std::string_view text, std::size_t s) {
  namespace at = anchored_text;
  const auto listed = [](const auto& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
  };
  std::size_t pos = s, start = s;
  bool first = true, found = false;
  std::uint64_t count = 0;
  while (true) {
    const std::size_t t = at::step_back_inline_space(text, pos);
    if (t == 0 || (t == pos && pos != s)) break;
    std::size_t w = t;
    while (auto c = vk::text::well_formed_char_before(text, w)) {
      if (!vk::text::is_alphabetic_letter(c->cp) && !at::is_dash(c->cp)) break;
      w -= c->len;
    }
    if (w == t) break;
    const std::string word = vk::unicode::to_lowercase(text.substr(w, t - w));
    if (listed(money.number_joiners, word)) {
      if (first) return std::nullopt;
      pos = w;
      continue;
    }
    std::uint64_t numbers = 0;
    bool known = true;
    at::DashSplitter splitter{word};
    while (auto piece = at::next_dash_part(splitter)) {
      const bool magnitude = std::any_of(money.magnitude_suffixes.begin(), money.magnitude_suffixes.end(),
                                         [&](const auto& entry) {
                                           return entry.is_abbreviation == 0 && entry.abbreviation_kind == 0 &&
                                                  entry.lowercase_text == *piece;
                                         });
      if (!piece->empty() && listed(money.number_words, *piece)) {
        ++numbers;
      } else if (piece->empty() || !magnitude) {
        known = false;
        break;
      }
    }
    if (!known) break;
    count += numbers;
    start = w;
    found = true;
    first = false;
    pos = w;
  }
  if (!found || count == 0 || !at::at_word_start(text, start)) return std::nullopt;
  return start;
}

// Amounts in words before a currency, found by their first bytes
// lower-cased and lower-cased in place while ASCII, are those the rule as
// written finds: number words, joiners and magnitude words in every case,
// of one and two bytes a character and with capitals whose lower-cased
// form is longer or depends on what follows (capital I with a dot, sigma),
// joined by dashes of one and three bytes or standing after one, other
// words that share a first letter with a listed one, and spaces of other
// widths. Texts hold no digit, so that nothing but words is found.
TEST(AnchoredMoney, WrittenAmountsAnswerAsLowerCasingEveryWord) {
  vk::config::BindingMonetaryData m = money_vocabulary();
  vk::config::BindingNumberWordData numbers;
  numbers.words = {"\u0130ki", "\u03c3\u03b1\u03c1\u03b1\u03bd\u03c4\u03b1", "\u00e9tt", "Dreihundert"};
  numbers.joiners = {"\u03ba\u03b1\u03b9", "AND"};
  m.amount_words.number_words.push_back(numbers);
  auto core = std::make_unique<vp::PreparedSearchCore>();
  vp::AnchoredBuildRequest request;
  request.monetary_data = m;
  request.include_money_words = true;
  auto built = vp::build_anchored_data(std::move(request));
  ASSERT_TRUE(built.has_value());
  core->anchored = std::move(*built);
  const vp::MoneyWords& money = *core->anchored.money_words;
  const anchored_text::PhraseListIndex magnitudes(money.magnitude_suffixes);

  const std::vector<std::string> words = {
      "zwei", "Zwei", "ZWEI", "zWeI", "zwanzig", "Zwanzig", "zwo", "Zwerg", "f\u00fcnfhundert", "F\u00fcnfhundert",
      "F\u00dcNFHUNDERT", "f\u00fcnf", "\u0130ki", "\u0130K\u0130", "Iki", "iki", "\u03a3\u0391\u03a1\u0391\u039d\u03a4\u0391",
      "\u03c3\u03b1\u03c1\u03b1\u03bd\u03c4\u03b1", "\u03a3\u03b1\u03c1\u03b1\u03bd\u03c4\u03b1", "\u03a3",
      "\u00c9tt", "\u00c9TT", "\u00e9tt", "ett", "dreihundert", "DREIHUNDERT", "und", "Und", "UND", "and", "And",
      "\u03ba\u03b1\u03b9", "\u039a\u0391\u0399", "million", "Million", "MILLIONEN", "Millionen", "Mio", "Milliarde",
      "zwei-und-zwanzig", "zwei-zwanzig", "Zwei-Million", "zwei\u2014zwanzig", "-zwei", "zwei-", "\u2013zwei",
      "eintausend", "Eintausend", "der", "Preis", "\u00c4rger", "\u00e4rger", "_", "x"};
  const std::vector<std::string> gaps = {" ", " ", " ", "  ", "   ", "\u00a0", "\u3000", "\t", "\n", ", ", ""};
  // A code and a local name compared lower-cased.
  const std::vector<std::string> currencies = {"Euro", "EUR", "EURO", "euro"};
  std::mt19937 rng(7);
  std::size_t amounts = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (std::size_t n = rng() % 6; n > 0; --n) text += words[rng() % words.size()] + gaps[rng() % gaps.size()];
    const std::size_t s = text.size();
    const std::string& currency = currencies[rng() % currencies.size()];
    text += currency;
    if (rng() % 4 == 0) text += " (in Worten: zwei)";
    const std::size_t e = s + currency.size();
    MoneyScan scan(magnitudes);
    const Findings got = recognize_money_anchor(money, scan, text, s, e);
    Findings expected;
    if (auto start = written_amount_start(money, text, s)) {
      const std::size_t end = anchored_text::match_parenthesized_word_after(money.written_amount_keywords, text, e);
      expected.push_back(*anchored_text::make_amount_finding(text, *start, end));
    }
    ASSERT_EQ(got, expected) << text;
    amounts += got.size();
  }
  EXPECT_GE(amounts, 400u);
}

TEST(AnchoredDetector, DatesComeBeforeAmountsAndScores) {
  const auto core = prepared(true, true);
  auto r = run(core.get(), "EUR 100 am 5. M\u00e4rz 2020");
  ASSERT_TRUE(r.gate.value());
  ASSERT_TRUE(r.output.has_value());
  ASSERT_EQ(r.output->findings.size(), 2u);
  EXPECT_EQ(r.output->findings[0].label, "date");
  EXPECT_EQ(r.output->findings[1].label, "monetary amount");
  EXPECT_EQ(r.output->findings[1].score, 0.9);
  EXPECT_EQ(r.output->findings[1].source, FindingSource::Regex);
  EXPECT_EQ(r.output->findings[1].source_detail, std::nullopt);
}

TEST(AnchoredDetector, OutputListsEveryDateThenEveryAmount) {
  // Amounts alone (no date before them in the output), dates alone, both,
  // and amounts of which one covers another of its pass.
  const auto core = prepared(true, true);
  const Found amount_100 = {{"monetary amount", "EUR 100"}};
  struct Case {
    std::string text;
    Found expected;
  };
  const std::vector<Case> cases = {
      {"EUR 100", amount_100},
      {"EUR 100 und 200 USD", {{"monetary amount", "EUR 100"}, {"monetary amount", "200 USD"}}},
      {"$ 100 USD", {{"monetary amount", "$ 100 USD"}}},
      {"am 5 March 2020", dates({"5 March 2020"})},
      {"EUR 100 am 5 March 2020, 200 USD im Mai 2021",
       {{"date", "5 March 2020"}, {"date", "Mai 2021"}, {"monetary amount", "EUR 100"},
        {"monetary amount", "200 USD"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(*core, c.text), c.expected) << c.text;
}

TEST(AnchoredDetector, WithoutMoneyWordsOnlyDates) {
  // Money detection off (a regex list without a "monetary amount" rule).
  const auto core = prepared(true, true, false);
  EXPECT_EQ(found(*core, "EUR 100 am 5 March 2020"), dates({"5 March 2020"}));
}

TEST(AnchoredDetector, GateAndEmptyVocabulary) {
  const auto empty = prepared(false, false);
  auto r = run(empty.get(), "5 March 2020");
  EXPECT_FALSE(r.gate.value());
  ASSERT_TRUE(r.output.has_value());
  EXPECT_TRUE(r.output->findings.empty());
  auto none = run(nullptr, "5 March 2020");
  EXPECT_FALSE(none.gate.value());
  EXPECT_TRUE(none.output->findings.empty());
}

TEST(AnchoredDetector, UndeclaredInputs) {
  struct Case {
    std::vector<InputId> inputs;
    std::string gate_error;  // empty: the gate passes
    std::string run_error;
  };
  const std::vector<Case> cases = {
      {{InputId::FullText, InputId::MonetaryData}, "detector Anchored accessed undeclared input DateData",
       "detector Anchored accessed undeclared input DateData"},
      {{InputId::FullText, InputId::DateData}, "detector Anchored accessed undeclared input MonetaryData",
       "detector Anchored accessed undeclared input MonetaryData"},
      {{InputId::DateData, InputId::MonetaryData}, "", "detector Anchored accessed undeclared input FullText"},
  };
  const auto core = prepared(true, true);
  for (const Case& c : cases) {
    DetectorSpec spec = kRow;
    spec.inputs = c.inputs;
    auto r = run(core.get(), "5 March 2020", spec);
    if (c.gate_error.empty()) {
      EXPECT_TRUE(r.gate.has_value());
    } else {
      ASSERT_FALSE(r.gate.has_value());
      EXPECT_EQ(r.gate.error().message(), "Static data field 'detector rule inputs' is invalid: " + c.gate_error);
    }
    ASSERT_FALSE(r.output.has_value());
    EXPECT_EQ(r.output.error().message(), "Static data field 'detector rule inputs' is invalid: " + c.run_error);
  }
}

TEST(AnchoredDetector, MissingRouteFailsTheRun) {
  auto core = prepared(true, false);
  // Drop the routes of every pattern from 7 on.
  ASSERT_GT(core->anchored.pattern_variants.size(), 7u);
  core->anchored.pattern_variants.resize(7);
  // Every word of the vocabulary: the first match of pattern 7 has no route.
  std::string text;
  for (const auto& w : core->anchored.date_words->month_names) text += w + " ";
  for (const auto& w : core->anchored.date_words->year_words) text += w + " ";
  auto r = run(core.get(), text);
  ASSERT_FALSE(r.output.has_value());
  EXPECT_EQ(r.output.error().message(), "Static data field 'anchored_search.routes' is invalid: missing route for pattern 7");
}

TEST(AnchoredRoutes, EntryMatches) {
  const AnchorRouteEntry word{"januar", true, true, vp::kDateWord};
  const AnchorRouteEntry code{"USD", false, true, vp::kMoneyWord};
  const AnchorRouteEntry symbol{"$", false, false, vp::kMoneyWord};
  const AnchorRouteEntry cjk{"\u4e09\u6708", true, true, vp::kDateWord};
  struct Case {
    const AnchorRouteEntry* entry;
    std::string text;
    std::size_t start, end;
    bool ok;
  };
  const std::vector<Case> cases = {
      {&word, "Januar", 0, 6, true},          {&word, "XJanuar", 1, 7, false},
      {&word, "Januar2", 0, 6, false},        {&word, "JANUAR,", 0, 6, true},
      {&word, "_Januar", 1, 7, true},         // "_" is no alphanumeric character here
      {&code, "usd 1", 0, 3, false},          {&code, "USD 1", 0, 3, true},
      {&code, "USD100", 0, 3, false},         {&symbol, "US$100", 2, 3, true},
      {&cjk, "a\u4e09\u6708b", 1, 7, true},   {&word, "\u4e09Januar x", 3, 9, true},
      {&word, "\u4e09Januarx", 3, 9, false},  {&word, "Januar\u4e09", 0, 6, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(route_entry_matches(*c.entry, c.text, c.start, c.end), c.ok) << c.text;
  }
}

// The route rule as stated, decoding the characters on both sides: the
// twin of the byte test that settles matches between ASCII bytes.
bool route_entry_matches_slowly(const AnchorRouteEntry& entry, std::string_view text, std::size_t start,
                                std::size_t end) {
  if (!entry.case_insensitive &&
      (vk::text::is_valid_span(text, start, end) ? text.substr(start, end - start) : std::string_view()) != entry.text)
    return false;
  if (!entry.whole_word) return true;
  const auto at = [&](std::size_t p) -> std::optional<char32_t> {
    if (auto d = vk::text::well_formed_char_at(text, p)) return d->cp;
    return std::nullopt;
  };
  const auto before = [&](std::size_t p) -> std::optional<char32_t> {
    if (auto d = vk::text::well_formed_char_before(text, p)) return d->cp;
    return std::nullopt;
  };
  const auto cjk = [](std::optional<char32_t> c) { return c && vk::text::is_cjk(*c); };
  bool left = true;
  if (start != 0) {
    const auto p = before(start);
    if (p && vk::text::is_alphanumeric_char(*p)) left = cjk(p) || cjk(at(start));
  }
  if (end >= text.size()) return left;
  const auto n = at(end);
  if (!n || !vk::text::is_alphanumeric_char(*n) || cjk(n)) return left;
  return left && cjk(before(end));
}

// A text of one to `most` pieces drawn from `pieces`.
std::string joined_pieces(std::mt19937& rng, const std::vector<std::string>& pieces, int most) {
  std::string text;
  const int count = 1 + static_cast<int>(rng() % static_cast<unsigned>(most));
  for (int i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
  return text;
}

TEST(AnchoredRoutes, EntryMatchesAgreesWithTheDecodingRuleOnGeneratedTexts) {
  // Texts of ASCII letters, digits, "_", spaces and punctuation beside
  // letters of two bytes, CJK characters and a stray continuation byte; every
  // span of every text against each kind of entry.
  const std::vector<std::string> pieces = {"a", "Z", "7", "_", " ", ".", "-", "USD", "\u00e9", "\u4e09", "\x80"};
  const AnchorRouteEntry word{"usd", true, true, vp::kDateWord};
  const AnchorRouteEntry code{"USD", false, true, vp::kMoneyWord};
  const AnchorRouteEntry symbol{"$", false, false, vp::kMoneyWord};
  std::mt19937 rng(20261217);
  std::size_t ascii_sides = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string text = joined_pieces(rng, pieces, 7);
    for (std::size_t start = 0; start <= text.size(); ++start) {
      for (std::size_t end = start; end <= text.size() + 1; ++end) {
        for (const AnchorRouteEntry* entry : {&word, &code, &symbol}) {
          ASSERT_EQ(route_entry_matches(*entry, text, start, end), route_entry_matches_slowly(*entry, text, start, end))
              << "text " << text << " span " << start << ".." << end << " entry " << entry->text;
        }
        if (start > 0 && start < end && end < text.size() && static_cast<unsigned char>(text[start - 1]) < 0x80 &&
            static_cast<unsigned char>(text[end]) < 0x80)
          ++ascii_sides;
      }
    }
  }
  EXPECT_GT(ascii_sides, 1000u);
}

TEST(AnchoredRoutes, EntryMatchesReadsNothingBeyondTheTextItIsGiven) {
  // The text is a view inside a longer buffer whose bytes beyond it are
  // letters: a match at the view's first or last byte has no neighbour on
  // that side, and the bytes beyond the view must not be read as one.
  const AnchorRouteEntry word{"januar", true, true, vp::kDateWord};
  const AnchorRouteEntry code{"USD", false, true, vp::kMoneyWord};
  struct Case {
    const AnchorRouteEntry* entry;
    std::string buffer;
    std::size_t offset, length;  // the view handed in as the text
    std::size_t start, end;      // the match, in the view
    bool ok;
  };
  const std::vector<Case> cases = {
      {&code, "xUSDx", 1, 3, 0, 3, true},         // both edges
      {&code, "xUSD 1x", 1, 5, 0, 3, true},       // the view's start
      {&code, "x1 USDx", 1, 5, 2, 5, true},       // the view's end
      {&word, "7Januar7", 1, 6, 0, 6, true},      // a case-insensitive entry
      {&word, "x, januarx", 1, 8, 2, 8, true},
      {&code, "xaUSDx", 1, 4, 1, 4, false},       // a letter inside the view still counts
      {&code, "x USDax", 1, 5, 1, 4, false},
      {&code, "\u00e9USD\u00e9", 2, 3, 0, 3, true},  // two-byte letters beyond the view
  };
  for (const Case& c : cases) {
    const std::string_view text = std::string_view(c.buffer).substr(c.offset, c.length);
    EXPECT_EQ(route_entry_matches(*c.entry, text, c.start, c.end), c.ok)
        << c.buffer << " view " << c.offset << "+" << c.length;
  }
}

// The detector written out from its public pieces: every match of the
// anchor search routed entry by entry with route_entry_matches, the date
// and money passes each into a list of its own, each list collected, the
// amounts after the dates.
Findings detect_anchored_piece_by_piece(const vp::PreparedSearchCore& core, std::string_view text) {
  const vp::AnchoredData& data = core.anchored;
  auto found = vp::run_prepared_search(*data.matcher, text, false);
  EXPECT_TRUE(found.has_value());
  Findings dates, amounts;
  EXPECT_TRUE(data.date_words && data.money_words);
  const anchored_text::PhraseListIndex magnitudes(data.money_words->magnitude_suffixes);
  MoneyScan scan(magnitudes);
  for (const vp::SearchMatch& m : found->matches) {
    bool date = false, money = false;
    for (const AnchorRouteEntry& entry : data.pattern_variants[m.pattern]) {
      (entry.kind == vp::kDateWord ? date : money) |= route_entry_matches(entry, text, m.start, m.end);
    }
    if (date) {
      for (Finding& f : recognize_date_anchor(*data.date_words, text, m.start, m.end)) dates.push_back(std::move(f));
    }
    if (money) {
      for (Finding& f : recognize_money_anchor(*data.money_words, scan, text, m.start, m.end))
        amounts.push_back(std::move(f));
    }
  }
  Findings out = collect_anchored_findings(std::move(dates));
  for (Finding& f : collect_anchored_findings(std::move(amounts))) out.push_back(std::move(f));
  return out;
}

// The detector routes a match between ASCII bytes from the bytes beside it
// once for all of its entries, and collects each pass's findings where they
// stand in one list: on texts made of anchor words in and out of case
// (codes and "kr." compared as written, month names and "Euro" in any case),
// with letters, digits, "_", marks, non-ASCII letters and CJK beside them,
// at the text's ends, it finds what the pieces find one by one.
TEST(AnchoredDetector, FindsWhatItsPiecesFindOneByOne) {
  const auto core = prepared(true, true);
  const std::vector<std::string> pieces = {
      "EUR", "eur", "Eur", "USD", "Euro", "EURO", "kr.", "KR.", "May", "MAY", "may", "March", "M\u00e4rz", "Jahr",
      "5", "15", "2020", "1.500", "2 Mio.", " ", " ", " ", ", ", ". ", "x", "_", "-", "(", ")", "\u00e9", "\u4e2d",
      "\u20ac", "$", "\n", "zwei", "und"};
  std::mt19937 rng(48);
  std::size_t found_any = 0;
  for (int round = 0; round < 600; ++round) {
    const std::string text = joined_pieces(rng, pieces, 14);
    auto r = run(core.get(), text);
    ASSERT_TRUE(r.output.has_value()) << text;
    const Findings want = detect_anchored_piece_by_piece(*core, text);
    ASSERT_EQ(r.output->findings, want) << text;
    found_any += want.empty() ? 0 : 1;
  }
  EXPECT_GE(found_any, 30u);  // the texts find dates and amounts, not only nothing
  // A table of the routes' edges, each text with what it finds.
  const std::vector<std::pair<std::string, Found>> table = {
      {"Preis: 5 EUR, bar", {{"monetary amount", "5 EUR"}}},
      {"Preis: 5 eur, bar", {}},
      {"Preis: 5 EURx bar", {}},
      {"Preis: xEUR 5 bar", {}},
      {"Preis: -EUR 5 bar", {{"monetary amount", "EUR 5"}}},
      {"Preis: (EUR 5) bar", {{"monetary amount", "EUR 5"}}},
      {"Preis: \u00e9EUR 5 bar", {}},
      {"Preis: 50 kr. bar", {{"monetary amount", "50 kr."}}},
      {"Preis: 50 KR. bar", {}},
      {"Preis: 5 EURO bar", {{"monetary amount", "5 EURO"}}},
      // "May" is a year word of this vocabulary too: the year alone as well.
      {"am 5 MAY 2020 x", {{"date", "5 MAY 2020"}, {"date", "2020"}}},
      {"am 5 Mayx 2020 x", {}},
      {"am 5 May 2020, 7 EUR x", {{"date", "5 May 2020"}, {"date", "2020"}, {"monetary amount", "7 EUR"}}},
  };
  for (const auto& [text, want] : table) EXPECT_EQ(found(*core, text), want) << text;
}

// Each pass keeps no finding that a later anchor's finding of the same
// source covers, and keeps those a finding of another source covers: "$100"
// (after the symbol) lies inside "$100 USD" (before the code), the year
// alone (a year word's, from the trigger) inside the whole date. A leading
// symbol before an amount is taken whether it is ASCII or not.
TEST(AnchoredDetector, EachPassDropsWhatItsOwnSourceCovers) {
  const auto core = prepared(true, true);
  struct Case {
    std::string text;
    std::vector<std::tuple<std::string, std::string, FindingSource>> want;  // label, text, source
  };
  const std::vector<Case> cases = {
      {"Preis: $100 USD bar", {{"monetary amount", "$100 USD", FindingSource::Regex}}},
      {"Preis: $100 USD, $7 bar",
       {{"monetary amount", "$100 USD", FindingSource::Regex}, {"monetary amount", "$7", FindingSource::Regex}}},
      {"Preis: \u00a3100 EUR bar",
       {{"monetary amount", "\u00a3100 EUR", FindingSource::Regex}}},
      {"Preis: x100 EUR bar", {}},
      {"am 5 May 2020 x",
       {{"date", "5 May 2020", FindingSource::Regex}, {"date", "2020", FindingSource::Trigger}}},
      {"am 5 May 2020, 6 May 2021 x",
       {{"date", "5 May 2020", FindingSource::Regex},
        {"date", "2020", FindingSource::Trigger},
        {"date", "6 May 2021", FindingSource::Regex},
        {"date", "2021", FindingSource::Trigger}}},
  };
  for (const Case& c : cases) {
    auto r = run(core.get(), c.text);
    ASSERT_TRUE(r.output.has_value()) << c.text;
    std::vector<std::tuple<std::string, std::string, FindingSource>> got;
    for (const Finding& f : r.output->findings) got.emplace_back(f.label, f.text, f.source);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_EQ(r.output->findings, detect_anchored_piece_by_piece(*core, c.text)) << c.text;
  }
}

// An amount before a currency code takes a leading symbol before it, one or
// two inline spaces away, whether the symbol is "$" or a wide one; any other
// character there, ASCII or not, stays outside the amount.
TEST(AnchoredMoney, LeadingSymbolBeforeAnAmountBeforeACode) {
  const auto core = prepared(false, true);
  const std::vector<AmountCase> cases = {
      {"Preis: \u00a5100 EUR bar", {"\u00a5100 EUR"}},
      {"Preis: \u09f3100 EUR bar", {"\u09f3100 EUR"}},
      {"Preis: \u20b9100 EUR bar", {"\u20b9100 EUR"}},
      {"Preis: \u20a1 100 EUR bar", {"\u20a1 100 EUR"}},
      {"Preis: \u00a5 \u3000100 EUR bar", {"\u00a5 \u3000100 EUR"}},
      {"Preis: \u00a2100 EUR bar", {"100 EUR"}},
      {"Preis: \u0e3f100 EUR bar", {"100 EUR"}},
      {"Preis: #100 EUR bar", {"100 EUR"}},
      {"Preis: %100 EUR bar", {"100 EUR"}},
      {"Preis: $\t100 USD bar", {"$\t100 USD"}},
      {"Preis: $\u00a0100 USD bar", {"$\u00a0100 USD"}},
      {"Preis: $  100 USD bar", {"$  100 USD"}},
      {"Preis: $   100 USD bar", {"$   100", "100 USD"}},  // three spaces: the symbol's own amount
      {"$100 EUR", {"$100 EUR"}},
  };
  for (const AmountCase& c : cases) expect_amounts(*core, c);
}

TEST(AnchoredFindings, CollectDropsCoveredSpansOfTheSameKey) {
  const auto make = [](std::uint32_t start, std::uint32_t end, FindingSource source, std::string label = "date") {
    Finding f;
    f.label = std::move(label);
    f.start = start;
    f.end = end;
    f.source = source;
    return f;
  };
  Findings in = {make(6, 16, FindingSource::Regex), make(0, 16, FindingSource::Regex),
                 make(12, 16, FindingSource::Trigger), make(20, 24, FindingSource::Regex),
                 make(20, 24, FindingSource::Regex, "a"), make(0, 16, FindingSource::Regex)};
  Findings out = collect_anchored_findings(std::move(in));
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> got;
  for (const Finding& f : out) got.emplace_back(f.start, f.end, f.label);
  EXPECT_EQ(got, (std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
                     {0, 16, "date"}, {12, 16, "date"}, {20, 24, "a"}, {20, 24, "date"}}));
}

// The rule written as stated, a pass over every kept finding per finding:
// the twin of the running-maximum form on generated inputs.
Findings collect_anchored_findings_slowly(Findings findings) {
  const auto same_key = [](const Finding& a, const Finding& b) {
    return a.label == b.label && a.source == b.source && a.source_detail == b.source_detail &&
           a.referent == b.referent;
  };
  const auto covers = [](const Finding& outer, const Finding& inner) {
    return outer.start <= inner.start && outer.end >= inner.end;
  };
  std::ranges::stable_sort(findings, {}, [](const Finding& f) {
    return std::tuple(f.start, -static_cast<std::int64_t>(f.end), std::string_view(f.label));
  });
  Findings kept;
  for (Finding& f : findings) {
    if (std::ranges::any_of(kept, [&](const Finding& k) { return same_key(k, f) && covers(k, f); })) continue;
    std::erase_if(kept, [&](const Finding& k) { return same_key(k, f) && covers(f, k); });
    kept.push_back(std::move(f));
  }
  std::ranges::stable_sort(kept, {}, [](const Finding& f) {
    return std::tuple(f.start, f.end, std::string_view(f.label));
  });
  return kept;
}

TEST(AnchoredFindings, CollectAgreesWithThePairwiseRuleOnGeneratedFindings) {
  std::mt19937 rng(20261214);
  const std::string labels[] = {"date", "monetary amount"};
  const std::optional<std::string> referents[] = {std::nullopt, "x"};
  for (int round = 0; round < 300; ++round) {
    Findings in;
    const int count = static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
      Finding f;
      f.start = rng() % 30;
      f.end = f.start + rng() % 12;
      f.label = labels[rng() % 2];
      f.source = rng() % 2 ? FindingSource::Regex : FindingSource::Trigger;
      if (rng() % 4 == 0) f.source_detail = SourceDetail::CustomRegex;
      f.referent = referents[rng() % 2];
      f.score = static_cast<double>(i);  // tells equal spans apart
      in.push_back(f);
    }
    EXPECT_EQ(collect_anchored_findings(in), collect_anchored_findings_slowly(in)) << "round " << round;
    // The same findings already in either order the collection sorts by.
    std::ranges::stable_sort(in, {}, [](const Finding& f) {
      return std::tuple(f.start, -static_cast<std::int64_t>(f.end), std::string_view(f.label));
    });
    EXPECT_EQ(collect_anchored_findings(in), collect_anchored_findings_slowly(in)) << "round " << round;
    std::ranges::stable_sort(in, {}, [](const Finding& f) { return std::tuple(f.start, f.end, std::string_view(f.label)); });
    EXPECT_EQ(collect_anchored_findings(in), collect_anchored_findings_slowly(in)) << "round " << round;
  }
}

// Findings handed in the collection's first order are judged where they
// stand, the first keys' furthest ends kept beside their findings and the
// others in a map that views a kept finding of each key. Many keys (labels
// short and past the in-place length of a string, referents alike), spans
// of one start with several ends and keys, and as many drops as keeps, so
// that kept findings move down past the ones whose keys the map views.
TEST(AnchoredFindings, CollectInTheFirstOrderAgreesWithThePairwiseRuleForManyKeys) {
  std::mt19937 rng(20261218);
  const std::string labels[] = {"date", "monetary amount", "a", "a label longer than a short string",
                                "b", "another label past the short length"};
  const std::optional<std::string> referents[] = {std::nullopt, "x", "a referent longer than a short string"};
  for (int round = 0; round < 400; ++round) {
    const std::size_t key_count = 1 + rng() % 12;
    std::vector<std::pair<std::size_t, std::size_t>> keys;  // label, referent
    for (std::size_t k = 0; k < key_count; ++k) keys.emplace_back(rng() % std::size(labels), rng() % std::size(referents));
    Findings in;
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      Finding f;
      f.start = rng() % 40;
      f.end = f.start + rng() % 10;
      const auto [label, referent] = keys[rng() % key_count];
      f.label = labels[label];
      f.referent = referents[referent];
      f.source = rng() % 3 == 0 ? FindingSource::Trigger : FindingSource::Regex;
      f.score = static_cast<double>(i);
      in.push_back(f);
    }
    std::ranges::stable_sort(in, {}, [](const Finding& f) {
      return std::tuple(f.start, -static_cast<std::int64_t>(f.end), std::string_view(f.label));
    });
    const Findings want = collect_anchored_findings_slowly(in);
    Findings got = collect_anchored_findings(in);
    ASSERT_EQ(got, want) << "round " << round;
  }
  // No finding, one, and one covered by the one before it.
  EXPECT_TRUE(collect_anchored_findings({}).empty());
  Finding one;
  one.label = "date";
  one.start = 2;
  one.end = 9;
  EXPECT_EQ(collect_anchored_findings({one}), Findings{one});
  Finding inner = one;
  inner.start = 3;
  EXPECT_EQ(collect_anchored_findings({one, inner}), Findings{one});
}

}  // namespace
