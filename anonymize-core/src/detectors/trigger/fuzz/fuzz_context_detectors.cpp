// Fuzz target: the anchored detector (dates and money amounts), its text
// predicates and the trigger detector never crash on arbitrary text, and
// every finding lies on a valid span whose text is the covered bytes. The
// input is the text (not necessarily valid UTF-8); the vocabularies and the
// trigger rules are fixed, and every occurrence of a trigger phrase is a match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/anchored.hpp>
#include <vk/core/anchored_text.hpp>
#include <vk/core/support_data.hpp>
#include <vk/core/trigger.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/unicode.hpp>

namespace {

using namespace vk::core;
namespace at = vk::core::anchored_text;
namespace ts = vk::config::trigger_strategy;
namespace tv = vk::config::trigger_validation;

// Aborts in every build, unlike assert, which NDEBUG removes; the fuzzer reports the abort as a
// crash.
void check(bool ok) {
  if (!ok) std::abort();
}

void check_findings(std::string_view text, const Findings& findings) {
  for (const Finding& f : findings) {
    // The range is checked first, because the boundary tests and substr below rely on it.
    check(f.start <= f.end && f.end <= text.size());
    check(vk::unicode::is_char_boundary(text, f.start) && vk::unicode::is_char_boundary(text, f.end));
    check(f.text == text.substr(f.start, f.end - f.start));
  }
}

// Built on the first call and kept for the whole run, so that each input pays for the search
// alone. The static owner keeps the returned reference valid.
const vk::prepared::PreparedSearchCore& anchored_core() {
  static const auto core = [] {
    auto c = std::make_unique<vk::prepared::PreparedSearchCore>();
    vk::config::BindingDateData dates;
    dates.month_names_by_language = {{"de", {"M\u00e4rz", "Mai"}}, {"en", {"March", "May"}}, {"es", {"marzo"}},
                                     {"ja", {"\u5341\u4e8c\u6708"}}};
    // "May" is listed above as a month and here as an ambiguous lower-case word, so both readings
    // can be reached.
    dates.lowercase_month_ambiguities = {{"en", {"may"}}};
    dates.year_words_by_language = {{"de", {"Jahr"}}};
    vk::config::BindingMonetaryData money;
    money.currencies = {{"EUR", "USD"}, {"$", "\u20ac"}, {"Euro", "kr."}};
    money.amount_words.magnitude_suffixes = {{{"million"}, {"Mio."}, {"Mrd."}, {"k"}}};
    money.amount_words.share_quantity_terms = {{{}, {"Aktien"}}};
    money.amount_words.written_amount_patterns = {{{"in Worten"}}};
    money.amount_words.number_words = {{{"zwei", "zwanzig"}, {"und"}}};
    vk::prepared::AnchoredBuildRequest request;
    // The request holds a pointer to the local dates, so the build has to finish before this
    // lambda returns.
    request.date_data = &dates;
    request.monetary_data = money;
    request.include_money_words = true;
    c->anchored = std::move(*vk::prepared::build_anchored_data(std::move(request)));
    return c;
  }();
  return *core;
}

// Built once, like the anchored data. The rules mix strategies and validations so that short
// inputs can reach many paths.
const TriggerData& trigger_data() {
  static const auto data = [] {
    using R = vk::config::BindingTriggerRule;
    CoreTriggerData s;
    s.rules = {
        R{"Name:", "person", ts::ToNextComma{}, {tv::StartsUppercase{}}, false},
        R{"Partner:", "person-or-organization", ts::ToNextComma{{"und"}, 40}, {}, false},
        R{"Tel", "phone number", ts::ToEndOfLine{}, {}, true},
        R{"in:", "city", ts::NWords{2}, {tv::MaxLength{30}}, false},
        R{"Nr", "company id", ts::CompanyIdValue{}, {tv::HasDigits{}}, false},
        R{"#", "company id", ts::CompanyIdValue{}, {}, false},
        R{"Adresse:", "address", ts::Address{20}, {}, false},
        R{"Anschrift", "address", ts::ToNextComma{}, {}, false},
        R{"PLZ:", "postal code", ts::MatchPattern{"\\d{5}", "i"}, {tv::ValidId{"iban"}}, false},
        R{"", "empty", ts::ToEndOfLine{}, {}, false},
    };
    s.address_stop_keywords = {"tel"};
    s.party_position_terms = {"k\u00e4ufer"};
    s.legal_form_suffixes = {"GmbH", "S.A."};
    s.post_nominals = {"Jr.", "Ph.D."};
    s.sentence_terminal_currency_terms = {"EUR"};
    s.phone_extension_labels = {"ext"};
    s.number_markers = {"No"};
    // Lets an input such as "Nr HRB 12345" reach the label skipping of the company id strategy.
    s.number_labels = {"HRB"};
    s.person_field_labels = {"Geburtsdatum"};
    return build_trigger_data(std::move(s))->data;
  }();
  return *data;
}

// Calls the text predicates directly at each position, including places the detector itself might
// not ask about.
void fuzz_predicates(std::string_view text) {
  const std::vector<std::string> words = {"aktien", "in worten"};
  // Each phrase stands with its lower-case form. U+0130 grows from two bytes to three when
  // lowered, so text and lowered phrase differ in length there.
  const std::vector<at::AnchorPhrase> phrases = {{"Mio.", "mio.", 1, 0},           {"Mrd.", "mrd.", 1, 1},
                                                 {"k", "k", 1, 2},                  {"Million", "million", 0, 0},
                                                 {"\u0130l", "i\u0307l", 0, 0},     {"\u00d6k", "\u00f6k", 1, 2}};
  const at::PhraseListIndex index(phrases);
  // The position at the very end of the text is tried too. The cap of 512 bounds the time spent on
  // long inputs.
  for (std::size_t p = 0; p <= text.size() && p < 512; ++p) {
    if (auto n = at::match_amount_at(text, p)) check(n->start == p && n->end <= text.size());
    // A year is four ASCII digits, hence exactly four bytes.
    if (auto y = at::match_year_at(text, p)) check(y->end == p + 4);
    if (auto d = at::match_day_before(text, p)) check(d->end <= p);
    if (auto t = at::match_time_after(text, p)) check(*t <= text.size());
    check(at::match_parenthesized_word_after(words, text, p) >= p);
    const auto phrase_end = at::match_phrase_list_at(phrases, text, p);
    if (phrase_end) check(*phrase_end <= text.size());
    // The index must agree with the plain list search at every tried position, on a miss as well
    // as on a hit.
    check(index.match_at(text, p) == phrase_end);
    check(at::skip_inline_space_back(text, p) <= p && at::step_back_inline_space(text, p) <= p);
  }
  at::WordTokenizer tok{text, text.size(), 0};
  while (auto t = at::next_word_token(tok)) check(t->end <= text.size() && t->start < t->end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes are copied into a string that outlives the views and findings taken from it below.
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz_predicates(text);

  // The anchored detector over the whole text.
  constexpr InputId kAnchoredInputs[] = {InputId::FullText, InputId::DateData, InputId::MonetaryData};
  constexpr InputId kTextScaling[] = {InputId::FullText};
  // The row is named because both the context and the dependency view are built from it.
  const DetectorSpec anchored_row{gate_anchored_detector, detect_anchored, kAnchoredInputs, {}, {}, kTextScaling,
                                  EventCode::EntityAnchored, DetectorId::Anchored};
  DetectionData detection;
  detection.prepared = &anchored_core();
  SearchMatchLists lists;
  TextView view(text);
  const DetectorContext ctx(detection, lists, view, anchored_row);
  // Run texts are valid UTF-8; on other bytes the anchor search may refuse
  // the text, which the detector passes on as its error.
  auto out = detect_anchored(ctx, DependencyView(anchored_row, {}), nullptr);
  // An error is accepted for ill-formed UTF-8 alone; on valid text the detector has to return a
  // result.
  check(out.has_value() || !vk::unicode::is_valid_utf8(text));
  if (out) check_findings(text, out->findings);

  // The trigger detector: every occurrence of every phrase, plus one match
  // taken from the first input bytes (offsets anywhere, errors allowed).
  const TriggerData& rules = trigger_data();
  SearchMatches matches;
  for (std::uint32_t i = 0; i < rules.rules.size(); ++i) {
    const std::string& t = rules.rules[i].trigger;
    // An empty phrase would be found at every position. Its rule can still be reached through the
    // match made from the input bytes.
    if (t.empty()) continue;
    // The search resumes one byte further, not behind the match, so overlapping occurrences are
    // found too. The list is therefore ordered by rule, not by position.
    for (std::size_t p = text.find(t); p != std::string::npos; p = text.find(t, p + 1)) {
      matches.push_back({vk::prepared::kRegexMatch, i, static_cast<std::uint32_t>(p),
                         static_cast<std::uint32_t>(p + t.size()), 0});
    }
  }
  // With ten rules, the indexes 10 and 11 lie past the table. The bytes 11, 200, 5 give rule 11 at
  // 200 to 205, which is also past the end of a short text. A length of zero is possible as well.
  if (size >= 3) matches.push_back({vk::prepared::kRegexMatch, data[0] % 12u, data[1], data[1] + data[2] % 16u, 0});
  DiagnosticsCollector collector{.detailed = true};
  const std::vector<std::string> labels = {"name"};
  const std::vector<std::string> titles = {"dr"};
  // The slice covers the whole rule table, so its local rule numbers equal the indexes used in the
  // matches above.
  auto found = detect_triggers(matches, text, rules, labels, titles, {0, static_cast<std::uint32_t>(rules.rules.size())},
                               &collector);
  // An error is a valid answer to the made-up match, so findings are checked only on success.
  if (found) check_findings(text, *found);
  return 0;
}
