/*
 * Holds detector settings as plain structs, each JSON record paired with a json_describe function
 * that maps keys to members for reading and writing. The gazetteer and country records are
 * parallel lists joined by position with the patterns of their slice. Trigger data nests deeper:
 * each rule holds one strategy and a list of validations, and both are variants whose JSON form
 * names the alternative by a "type" tag. The alternatives live in two nested namespaces, each with
 * its own describe functions, so that lookup by argument type finds them. TriggerWordLists has no
 * description here and serves as an in-memory form only.
 */
#pragma once
// Gazetteer, country, hotword and trigger sections.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vk/json.hpp"

namespace vk::config {

// Entry i describes pattern i of the gazetteer slice.
struct BindingGazetteerMatchData {
  // Both lists must have the same length for entry i to make sense, but the description does not
  // express that. Two labels with one `is_fuzzy` value still have the right JSON shape, so a
  // consumer must compare the sizes before indexing.
  std::vector<std::string> labels;
  // std::vector<bool> packs its elements into bits, so an element comes back as a proxy object and
  // cannot be bound to a bool&.
  std::vector<bool> is_fuzzy;
  friend bool operator==(const BindingGazetteerMatchData&, const BindingGazetteerMatchData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingGazetteerMatchData>) {
  using T = BindingGazetteerMatchData;
  return json::record<T>("BindingGazetteerMatchData", json::field("labels", &T::labels),
                         json::field("is_fuzzy", &T::is_fuzzy));
}

// Which surface form of its country a country pattern is.
enum class BindingCountryVariantKind : std::uint8_t {
  Name,    // "name": the country's name
  Alias,   // "alias": another name
  Alpha3,  // "alpha3": three-letter code
  Alpha2,  // "alpha2": two-letter code
};
constexpr auto json_describe(json::type_tag<BindingCountryVariantKind>) {
  // The strings are matched to the enumerators by position alone: "alpha3" is third and so stands
  // for Alpha3, whose value is 2. Reordering one list without the other would compile and change
  // the meaning of existing configurations.
  return json::enumeration<BindingCountryVariantKind>("name", "alias", "alpha3", "alpha2");
}

// Entry i describes pattern i of the countries slice. The ISO-code key is
// camel case ("isoCodes") among snake-case keys.
struct BindingCountryMatchData {
  // The three lists are read side by side: labels[2], iso_codes[2] and variants[2] together
  // describe pattern 2. An entry added to or removed from one list must be matched in the other
  // two.
  std::vector<std::string> labels;
  std::vector<std::string> iso_codes;
  std::vector<BindingCountryVariantKind> variants;
  friend bool operator==(const BindingCountryMatchData&, const BindingCountryMatchData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingCountryMatchData>) {
  using T = BindingCountryMatchData;
  return json::record<T>("BindingCountryMatchData", json::field("labels", &T::labels),
                         json::field("isoCodes", &T::iso_codes), json::field("variants", &T::variants));
}

// A hotword rule: entities with a target label near one of the hotwords get
// their score adjusted and optionally a new label.
struct BindingHotwordRule {
  std::vector<std::string> hotwords;
  std::vector<std::string> target_labels;
  // Compared exactly by the defaulted equality. A NaN set from code would make a rule unequal to
  // itself, and with it every configuration that holds the rule.
  double score_adjustment = 0.0;
  // Unset means that the label is kept. An empty string is a different value and compares unequal
  // to unset.
  std::optional<std::string> reclassify_to;
  // The two distances are separate, so the reach before and after can differ. The zero
  // initialisers matter only for rules built in code, because JSON input must give both numbers.
  std::uint32_t proximity_before = 0;
  std::uint32_t proximity_after = 0;
  friend bool operator==(const BindingHotwordRule&, const BindingHotwordRule&) = default;
};
constexpr auto json_describe(json::type_tag<BindingHotwordRule>) {
  using T = BindingHotwordRule;
  // The two word lists may be left out, but the score and both distances may not:
  // {"hotwords":["born"]} alone does not read.
  return json::record<T>("BindingHotwordRule", json::field("hotwords", &T::hotwords, json::defaulted),
                         json::field("target_labels", &T::target_labels, json::defaulted),
                         json::field("score_adjustment", &T::score_adjustment),
                         json::field("reclassify_to", &T::reclassify_to),
                         json::field("proximity_before", &T::proximity_before),
                         json::field("proximity_after", &T::proximity_after));
}

// Hotword rules; `pattern_rule_indices` is kept and written back but not
// used by the prepared search (hotword patterns are numbered rule by rule).
struct BindingHotwordRuleData {
  std::vector<BindingHotwordRule> rules;
  // Under rule-by-rule numbering, two rules with 2 and 3 hotwords own patterns 0 to 1 and 2 to 4,
  // so the owner follows from the list sizes without this member.
  std::vector<std::uint32_t> pattern_rule_indices;
  friend bool operator==(const BindingHotwordRuleData&, const BindingHotwordRuleData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingHotwordRuleData>) {
  using T = BindingHotwordRuleData;
  return json::record<T>("BindingHotwordRuleData", json::field("rules", &T::rules, json::defaulted),
                         json::field("pattern_rule_indices", &T::pattern_rule_indices, json::defaulted));
}

// How the value after a trigger phrase is delimited; tagged by "type".
namespace trigger_strategy {
// As the first alternative of BindingTriggerStrategy, this is what a default-constructed strategy
// holds, with no stop words and no maximum length.
struct ToNextComma {
  std::vector<std::string> stop_words;
  std::optional<std::uint32_t> max_length;
  friend bool operator==(const ToNextComma&, const ToNextComma&) = default;
};
// Has no settings, since the choice of alternative says it all. The equality operator is still
// needed, because comparing two std::variant values requires it of every alternative.
struct ToEndOfLine {
  friend bool operator==(const ToEndOfLine&, const ToEndOfLine&) = default;
};
struct NWords {
  std::uint32_t count = 0;
  friend bool operator==(const NWords&, const NWords&) = default;
};
struct CompanyIdValue {
  friend bool operator==(const CompanyIdValue&, const CompanyIdValue&) = default;
};
// The nested namespace keeps this short name from clashing with other names in vk::config.
struct Address {
  std::optional<std::uint32_t> max_chars;
  friend bool operator==(const Address&, const Address&) = default;
};
struct MatchPattern {
  std::string pattern;
  // Unset and "" are distinct values here, unlike the plain string `flags` of
  // BindingZonePatternData, where a missing key reads as "".
  std::optional<std::string> flags;  // only "i" has an effect
  friend bool operator==(const MatchPattern&, const MatchPattern&) = default;
};
constexpr auto json_describe(json::type_tag<ToNextComma>) {
  // `stop_words` may be left out: {"type":"to-next-comma","max_length":40} gives an empty list and
  // a limit of 40.
  return json::record<ToNextComma>("ToNextComma", json::field("stop_words", &ToNextComma::stop_words, json::defaulted),
                                   json::field("max_length", &ToNextComma::max_length));
}
// A record without fields, so {"type":"to-end-of-line"} is the whole value.
constexpr auto json_describe(json::type_tag<ToEndOfLine>) { return json::record<ToEndOfLine>("ToEndOfLine"); }
constexpr auto json_describe(json::type_tag<NWords>) {
  // `count` is required, so the member's initial 0 never stands in for a missing key:
  // {"type":"n-words","count":3} gives NWords with a count of 3.
  return json::record<NWords>("NWords", json::field("count", &NWords::count));
}
constexpr auto json_describe(json::type_tag<CompanyIdValue>) { return json::record<CompanyIdValue>("CompanyIdValue"); }
constexpr auto json_describe(json::type_tag<Address>) {
  return json::record<Address>("Address", json::field("max_chars", &Address::max_chars));
}
constexpr auto json_describe(json::type_tag<MatchPattern>) {
  return json::record<MatchPattern>("MatchPattern", json::field("pattern", &MatchPattern::pattern),
                                    json::field("flags", &MatchPattern::flags));
}
}  // namespace trigger_strategy

// A struct of its own rather than an alias, so that json_describe for it is found in vk::config.
// The inherited constructors let an alternative be passed directly, as in
// BindingTriggerStrategy{NWords{3}}. Comparison comes from std::variant: two strategies are equal
// only if they hold the same alternative with equal contents.
struct BindingTriggerStrategy
    : std::variant<trigger_strategy::ToNextComma, trigger_strategy::ToEndOfLine, trigger_strategy::NWords,
                   trigger_strategy::CompanyIdValue, trigger_strategy::Address, trigger_strategy::MatchPattern> {
  using variant::variant;
};
constexpr auto json_describe(json::type_tag<BindingTriggerStrategy>) {
  using namespace trigger_strategy;
  // Gives each of the six alternatives its tag, in the order of the variant. The tags are part of
  // the configuration format, so changing one breaks existing input, while the C++ type names do
  // not appear as tags. A new alternative has to be added both to the variant and here.
  return json::placed_past_value(json::tagged_union<BindingTriggerStrategy>(
      "BindingTriggerStrategy", "type", json::alternative<ToNextComma>("to-next-comma"),
      json::alternative<ToEndOfLine>("to-end-of-line"), json::alternative<NWords>("n-words"),
      json::alternative<CompanyIdValue>("company-id-value"), json::alternative<Address>("address"),
      json::alternative<MatchPattern>("match-pattern")));
}

// A check the value after a trigger must pass; tagged by "type".
namespace trigger_validation {
struct StartsUppercase {
  friend bool operator==(const StartsUppercase&, const StartsUppercase&) = default;
};
// Holds one bound only. A range takes two entries in the rule's list, for example a MinLength of 3
// and a MaxLength of 10.
struct MinLength {
  std::uint32_t min = 0;
  friend bool operator==(const MinLength&, const MinLength&) = default;
};
struct MaxLength {
  std::uint32_t max = 0;
  friend bool operator==(const MaxLength&, const MaxLength&) = default;
};
struct NoDigits {
  friend bool operator==(const NoDigits&, const NoDigits&) = default;
};
struct HasDigits {
  friend bool operator==(const HasDigits&, const HasDigits&) = default;
};
// Same members as trigger_strategy::MatchPattern but a different role: that one delimits the
// value, this one tests a value already found.
struct MatchesPattern {
  std::string pattern;
  std::optional<std::string> flags;  // only "i" has an effect
  friend bool operator==(const MatchesPattern&, const MatchesPattern&) = default;
};
struct ValidId {
  // Kept as free text, so an unknown name passes reading and has to be handled where the validator
  // is looked up.
  std::string validator;
  friend bool operator==(const ValidId&, const ValidId&) = default;
};
constexpr auto json_describe(json::type_tag<StartsUppercase>) { return json::record<StartsUppercase>("StartsUppercase"); }
constexpr auto json_describe(json::type_tag<MinLength>) {
  return json::record<MinLength>("MinLength", json::field("min", &MinLength::min));
}
constexpr auto json_describe(json::type_tag<MaxLength>) {
  return json::record<MaxLength>("MaxLength", json::field("max", &MaxLength::max));
}
constexpr auto json_describe(json::type_tag<NoDigits>) { return json::record<NoDigits>("NoDigits"); }
constexpr auto json_describe(json::type_tag<HasDigits>) { return json::record<HasDigits>("HasDigits"); }
constexpr auto json_describe(json::type_tag<MatchesPattern>) {
  return json::record<MatchesPattern>("MatchesPattern", json::field("pattern", &MatchesPattern::pattern),
                                      json::field("flags", &MatchesPattern::flags));
}
constexpr auto json_describe(json::type_tag<ValidId>) {
  return json::record<ValidId>("ValidId", json::field("validator", &ValidId::validator));
}
}  // namespace trigger_validation

// Built like BindingTriggerStrategy. A default-constructed value holds StartsUppercase, which is a
// real check and not an empty one, so growing a list with resize would add uppercase checks. A
// rule without checks has an empty list instead.
struct BindingTriggerValidation
    : std::variant<trigger_validation::StartsUppercase, trigger_validation::MinLength, trigger_validation::MaxLength,
                   trigger_validation::NoDigits, trigger_validation::HasDigits, trigger_validation::MatchesPattern,
                   trigger_validation::ValidId> {
  using variant::variant;
};
constexpr auto json_describe(json::type_tag<BindingTriggerValidation>) {
  using namespace trigger_validation;
  // The tag here is "matches-pattern", while the similar strategy uses "match-pattern"; the two
  // are not interchangeable.
  return json::placed_past_value(json::tagged_union<BindingTriggerValidation>(
      "BindingTriggerValidation", "type", json::alternative<StartsUppercase>("starts-uppercase"),
      json::alternative<MinLength>("min-length"), json::alternative<MaxLength>("max-length"),
      json::alternative<NoDigits>("no-digits"), json::alternative<HasDigits>("has-digits"),
      json::alternative<MatchesPattern>("matches-pattern"), json::alternative<ValidId>("valid-id")));
}

// One rule per pattern of the triggers slice.
struct BindingTriggerRule {
  std::string trigger;
  std::string label;  // "person-or-organization" lets the detector choose
  BindingTriggerStrategy strategy;
  // Several checks can apply to one rule, and the list keeps their order and repeats.
  std::vector<BindingTriggerValidation> validations;
  bool include_trigger = false;
  friend bool operator==(const BindingTriggerRule&, const BindingTriggerRule&) = default;
};
constexpr auto json_describe(json::type_tag<BindingTriggerRule>) {
  using T = BindingTriggerRule;
  // No key is defaulted, so a rule without checks must still say "validations":[] and
  // `include_trigger` must be given even when it is false.
  return json::record<T>("BindingTriggerRule", json::field("trigger", &T::trigger), json::field("label", &T::label),
                         json::field("strategy", &T::strategy), json::field("validations", &T::validations),
                         json::field("include_trigger", &T::include_trigger));
}

// The trigger detector's word lists in the form preparation gives them to the
// detector, in the order a core package stores them. Lists keep order and
// repeats.
struct TriggerWordLists {
  std::vector<std::string> address_stop_keywords;
  std::vector<std::string> party_position_terms;
  // The one list without a counterpart in BindingTriggerData, so whoever fills this struct has to
  // take it from another source. The other eight have the same names and relative order in both
  // structs.
  std::vector<std::string> legal_form_suffixes;
  std::vector<std::string> post_nominals;
  std::vector<std::string> sentence_terminal_currency_terms;
  std::vector<std::string> phone_extension_labels;
  std::vector<std::string> number_markers;
  std::vector<std::string> number_labels;
  std::vector<std::string> person_field_labels;
  friend bool operator==(const TriggerWordLists&, const TriggerWordLists&) = default;
};

// Carries the rules together with word lists that belong to the detector as a whole and not to a
// single rule.
struct BindingTriggerData {
  std::vector<BindingTriggerRule> rules;  // required
  std::vector<std::string> address_stop_keywords;
  std::vector<std::string> party_position_terms;
  std::vector<std::string> post_nominals;
  std::vector<std::string> sentence_terminal_currency_terms;
  std::vector<std::string> phone_extension_labels;
  std::vector<std::string> number_markers;
  std::vector<std::string> number_labels;
  std::vector<std::string> person_field_labels;
  friend bool operator==(const BindingTriggerData&, const BindingTriggerData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingTriggerData>) {
  using T = BindingTriggerData;
  constexpr unsigned d = json::defaulted;
  // `rules` alone is required, though it may be empty: {"rules":[]} is the smallest object that
  // reads. The eight word lists share one type, so a key paired with the wrong member would
  // compile, and reading back written text would not reveal it, because both directions use the
  // same pairing.
  return json::record<T>("BindingTriggerData", json::field("rules", &T::rules),
                         json::field("address_stop_keywords", &T::address_stop_keywords, d),
                         json::field("party_position_terms", &T::party_position_terms, d),
                         json::field("post_nominals", &T::post_nominals, d),
                         json::field("sentence_terminal_currency_terms", &T::sentence_terminal_currency_terms, d),
                         json::field("phone_extension_labels", &T::phone_extension_labels, d),
                         json::field("number_markers", &T::number_markers, d),
                         json::field("number_labels", &T::number_labels, d),
                         json::field("person_field_labels", &T::person_field_labels, d));
}

}  // namespace vk::config
