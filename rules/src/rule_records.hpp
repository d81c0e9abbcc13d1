/*
 * Maps the JSON rule files onto plain structs, each paired with a json_describe overload that ties
 * its keys to its members. A key marked json::defaulted may be missing and then leaves the member
 * as initialised. Where one file serves several steps, each step has its own view of an entry, and
 * the wrapper around the entries is a template over that view. Choices such as the strategy of a
 * trigger group are variants picked by a "type" key. The records hold values as read, so questions
 * such as which validator ids are known fall to the steps that use them.
 */
#pragma once
// Records of the rule files read by the assembly frame and its regex, trigger
// and hotword steps, each described once for the JSON reader. Keys are the
// files' camelCase keys; unknown keys (comments among them) are skipped; every
// record also reads from an array of its values in declaration order. The
// record names are the ones the reader's type errors show ("struct
// HotwordRule", "struct variant StrategyConfig::NWords").

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "reading.hpp"
#include "vk/config/patterns.hpp"

namespace vk::rules {

// A JSON object of language key -> L, kept as pairs in file order (a
// repeated key gives a second pair).
template <class L>
struct LanguagePairs {
  // Code that walks the pairs meets a repeated language twice: with the keys de, en, de in a file,
  // the e-mail step would add two patterns for de if it is in scope.
  std::vector<std::pair<std::string, L>> entries;
};
// The keys of a language map are open, so fixed fields cannot describe it and it has its own
// json_read and json_write.
template <class L>
bool json_read(json::Reader& r, LanguagePairs<L>& out) {
  return json::read_object_pairs(r, out.entries, "a JSON object");
}
template <class L>
void json_write(json::Writer& w, const LanguagePairs<L>& value) {
  json::write_object_pairs(w, value.entries);
}

// ---- manifest.json ----------------------------------------------------------------
// Each reader takes its own view of a language entry, so a value that one view
// does not read can never fail it.
struct ManifestTriggerLanguage {
  // Absent stays distinct from false, so the code that uses the flag has to decide what a missing
  // value means.
  std::optional<bool> triggers;
};
struct ManifestRoleHeadLanguage {
  std::optional<bool> legal_role_heads;
};
constexpr auto json_describe(json::type_tag<ManifestTriggerLanguage>) {
  using T = ManifestTriggerLanguage;
  // Both views carry the name "ManifestLanguage", so a type error names the same record whichever
  // view met it. For an entry {"triggers": true, "legalRoleHeads": 5} this view yields true and
  // skips the second key as unknown.
  return json::lenient_record<T>("ManifestLanguage", json::field("triggers", &T::triggers, json::defaulted));
}
constexpr auto json_describe(json::type_tag<ManifestRoleHeadLanguage>) {
  using T = ManifestRoleHeadLanguage;
  return json::lenient_record<T>("ManifestLanguage",
                                 json::field("legalRoleHeads", &T::legal_role_heads, json::defaulted));
}
template <class L>
struct Manifest {
  LanguagePairs<L> languages;  // required
};
template <class L>
constexpr auto json_describe(json::type_tag<Manifest<L>>) {
  using T = Manifest<L>;
  return json::lenient_record<T>("Manifest", json::field("languages", &T::languages));
}

// ---- legal-role-heads.{}.json ----------------------------------------------------------
struct RoleHeads {
  std::vector<std::string> words;
};
constexpr auto json_describe(json::type_tag<RoleHeads>) {
  // A file without "words" reads as an empty list, not as an error.
  return json::lenient_record<RoleHeads>("RoleHeads", json::field("words", &RoleHeads::words, json::defaulted));
}

// ---- signing-clauses.json ---------------------------------------------------------------
// The regex-pattern view of one clause.
struct SigningClauseEntry {
  std::string lang;
  // Prefix, suffix and prepositions are regex text: signing_clause_pattern pastes them in
  // unescaped, so a literal dot has to be escaped in the file, with the backslash doubled as JSON
  // requires.
  std::string prefix;
  std::string suffix;
  // Whether this list is empty chooses the form of the place name. The form for an empty list
  // takes "Baden-Baden" whole; the other joins words by whitespace only and stops at the first
  // "Baden".
  std::vector<std::string> prepositions;
  // Absent and empty come out the same in the regex step, which turns absent into an empty list.
  std::optional<std::vector<std::string>> prefilter_phrases;
};
constexpr auto json_describe(json::type_tag<SigningClauseEntry>) {
  using T = SigningClauseEntry;
  constexpr unsigned d = json::defaulted;
  return json::lenient_record<T>("SigningClauseEntry", json::field("lang", &T::lang, d),
                                 json::field("prefix", &T::prefix, d), json::field("suffix", &T::suffix, d),
                                 json::field("prepositions", &T::prepositions, d),
                                 json::field("prefilterPhrases", &T::prefilter_phrases, d));
}
// The guard view of one clause.
struct SigningPattern {
  // This view has no lang member, so code that reads it cannot select clauses by language.
  std::vector<std::string> guard_prefix_phrases;
  std::vector<std::string> guard_suffix_phrases;
};
constexpr auto json_describe(json::type_tag<SigningPattern>) {
  using T = SigningPattern;
  return json::lenient_record<T>("SigningPattern",
                                 json::field("guardPrefixPhrases", &T::guard_prefix_phrases, json::defaulted),
                                 json::field("guardSuffixPhrases", &T::guard_suffix_phrases, json::defaulted));
}
// P is the view of one clause. The regex step reads SigningClauses<SigningClauseEntry>, for which
// the guard keys are unknown keys and are skipped.
template <class P>
struct SigningClauses {
  std::vector<P> patterns;
};
template <class P>
constexpr auto json_describe(json::type_tag<SigningClauses<P>>) {
  using T = SigningClauses<P>;
  return json::lenient_record<T>("SigningClauses", json::field("patterns", &T::patterns, json::defaulted));
}

// ---- email-obfuscation-tokens.json ------------------------------------------------------
struct EmailObfuscationTokens {
  std::vector<std::string> at_tokens;
  // Used twice by the regex step, as alternatives in the pattern and as prefilter words, so a
  // token added in the file reaches both.
  std::vector<std::string> dot_tokens;
};
constexpr auto json_describe(json::type_tag<EmailObfuscationTokens>) {
  using T = EmailObfuscationTokens;
  return json::lenient_record<T>("EmailObfuscationTokens",
                                 json::field("atTokens", &T::at_tokens, json::defaulted),
                                 json::field("dotTokens", &T::dot_tokens, json::defaulted));
}

// ---- the built-in regex row table ---------------------------------------------------------
// The nested pattern is the configuration's own strict record.
struct RawRegexRow {
  // The regex step moves this member out of the row, so code there must not rely on its contents
  // afterwards.
  config::BindingSearchPattern pattern;
  std::string label;
  // The key is required, so 0.0 is just the value before reading, not a fallback for a row without
  // a score.
  double score = 0.0;
  std::optional<std::string> validator_id;
  // Has an effect only together with validator_id; the regex step then accepts just the kinds in
  // its own list.
  std::optional<std::string> validator_input_kind;
  std::optional<std::uint32_t> min_byte_length;
};
constexpr auto json_describe(json::type_tag<RawRegexRow>) {
  using T = RawRegexRow;
  constexpr unsigned d = json::defaulted;
  return json::lenient_record<T>("RawRegexRow", json::field("pattern", &T::pattern),
                                 json::field("label", &T::label), json::field("score", &T::score),
                                 json::field("validatorId", &T::validator_id, d),
                                 json::field("validatorInputKind", &T::validator_input_kind, d),
                                 json::field("minByteLength", &T::min_byte_length, d));
}

// ---- hotword-rules.json -------------------------------------------------------------------
struct HotwordRule {
  std::vector<std::string> hotwords;
  std::vector<std::string> target_labels;
  double score_adjustment = 0.0;
  // Alone among the optional members in these records, its key is not marked json::defaulted.
  std::optional<std::string> reclassify_to;
  std::uint32_t proximity_before = 0;
  std::uint32_t proximity_after = 0;
};
constexpr auto json_describe(json::type_tag<HotwordRule>) {
  using T = HotwordRule;
  // Missing hotwords or target labels read as empty lists. The score adjustment and both distances
  // are not defaulted, so a rule that wants 0 has to write it out.
  return json::lenient_record<T>("HotwordRule", json::field("hotwords", &T::hotwords, json::defaulted),
                                 json::field("targetLabels", &T::target_labels, json::defaulted),
                                 json::field("scoreAdjustment", &T::score_adjustment),
                                 json::field("reclassifyTo", &T::reclassify_to),
                                 json::field("proximityBefore", &T::proximity_before),
                                 json::field("proximityAfter", &T::proximity_after));
}
struct HotwordRulesConfig {
  std::vector<HotwordRule> rules;
};
constexpr auto json_describe(json::type_tag<HotwordRulesConfig>) {
  return json::lenient_record<HotwordRulesConfig>("HotwordRulesConfig",
                                                  json::field("rules", &HotwordRulesConfig::rules, json::defaulted));
}

// ---- trigger files: strategy and validation records ----------------------------------------
namespace strategy_config {
struct ToNextComma {
  // For both members absent differs from empty or 0, so a user of the record can tell a missing
  // setting from one set to nothing.
  std::optional<std::vector<std::string>> stop_words;
  std::optional<std::uint32_t> max_length;
};
// The struct is empty because the choice of this alternative is all there is to know; other keys
// beside "type" are skipped.
struct ToEndOfLine {};
struct NWords {
  // {"type": "n-words"} alone does not read, as count is not defaulted.
  std::uint32_t count = 0;
};
struct CompanyIdValue {};
struct Address {
  std::optional<std::uint32_t> max_chars;
};
struct MatchPattern {
  std::string pattern;
  std::optional<std::string> flags;
};
// The overload sits in the namespace of its struct because argument-dependent lookup on
// type_tag<T> searches the namespace of T, not the enclosing vk::rules. A struct that moves to
// another namespace has to take its overload along.
constexpr auto json_describe(json::type_tag<ToNextComma>) {
  using T = ToNextComma;
  return json::lenient_record<T>("ToNextComma", json::field("stopWords", &T::stop_words, json::defaulted),
                                 json::field("maxLength", &T::max_length, json::defaulted));
}
constexpr auto json_describe(json::type_tag<ToEndOfLine>) { return json::lenient_record<ToEndOfLine>("ToEndOfLine"); }
constexpr auto json_describe(json::type_tag<NWords>) {
  return json::lenient_record<NWords>("NWords", json::field("count", &NWords::count));
}
constexpr auto json_describe(json::type_tag<CompanyIdValue>) {
  return json::lenient_record<CompanyIdValue>("CompanyIdValue");
}
constexpr auto json_describe(json::type_tag<Address>) {
  return json::lenient_record<Address>("Address", json::field("maxChars", &Address::max_chars, json::defaulted));
}
constexpr auto json_describe(json::type_tag<MatchPattern>) {
  return json::lenient_record<MatchPattern>("MatchPattern", json::field("pattern", &MatchPattern::pattern),
                                            json::field("flags", &MatchPattern::flags, json::defaulted));
}
}  // namespace strategy_config

// A struct derived from std::variant, not an alias: lookup then reaches the json_describe below in
// vk::rules, while an alias would bring in std and strategy_config but not vk::rules. The
// inherited constructors let an alternative convert straight to it. A default-constructed value
// holds ToNextComma, the first alternative, so the order of the list matters.
struct StrategyConfig
    : std::variant<strategy_config::ToNextComma, strategy_config::ToEndOfLine, strategy_config::NWords,
                   strategy_config::CompanyIdValue, strategy_config::Address, strategy_config::MatchPattern> {
  using variant::variant;
};
constexpr auto json_describe(json::type_tag<StrategyConfig>) {
  using namespace strategy_config;
  // The value of "type" picks the struct and the other keys fill it: {"type": "n-words", "count":
  // 3} gives NWords with count 3. A new strategy has to be added both to the variant and to this
  // list. The tags belong to the file format, so renaming one means changing the trigger files
  // with it.
  return json::tagged_union<StrategyConfig>(
      "StrategyConfig", "type", json::alternative<ToNextComma>("to-next-comma"),
      json::alternative<ToEndOfLine>("to-end-of-line"), json::alternative<NWords>("n-words"),
      json::alternative<CompanyIdValue>("company-id-value"), json::alternative<Address>("address"),
      json::alternative<MatchPattern>("match-pattern"));
}

namespace validation_config {
struct StartsUppercase {};
struct MinLength {
  // Lower and upper limits are separate alternatives, so a range takes two entries in a group,
  // such as min-length with min 3 and max-length with max 10.
  std::uint32_t min = 0;
};
struct MaxLength {
  std::uint32_t max = 0;
};
struct NoDigits {};
struct HasDigits {};
struct MatchesPattern {
  std::string pattern;
  std::optional<std::string> flags;
};
struct ValidId {
  // Reads whatever string the file gives; it is not compared here with the validator ids that the
  // regex step knows.
  std::string validator;
};
constexpr auto json_describe(json::type_tag<StartsUppercase>) {
  return json::lenient_record<StartsUppercase>("StartsUppercase");
}
constexpr auto json_describe(json::type_tag<MinLength>) {
  return json::lenient_record<MinLength>("MinLength", json::field("min", &MinLength::min));
}
constexpr auto json_describe(json::type_tag<MaxLength>) {
  return json::lenient_record<MaxLength>("MaxLength", json::field("max", &MaxLength::max));
}
constexpr auto json_describe(json::type_tag<NoDigits>) { return json::lenient_record<NoDigits>("NoDigits"); }
constexpr auto json_describe(json::type_tag<HasDigits>) { return json::lenient_record<HasDigits>("HasDigits"); }
constexpr auto json_describe(json::type_tag<MatchesPattern>) {
  using T = MatchesPattern;
  return json::lenient_record<T>("MatchesPattern", json::field("pattern", &T::pattern),
                                 json::field("flags", &T::flags, json::defaulted));
}
constexpr auto json_describe(json::type_tag<ValidId>) {
  return json::lenient_record<ValidId>("ValidId", json::field("validator", &ValidId::validator));
}
}  // namespace validation_config

// A type of its own for the same lookup reason as StrategyConfig. Its default value is
// StartsUppercase, a real check and not a blank, so growing a vector of these by resize would add
// checks.
struct ValidationConfig
    : std::variant<validation_config::StartsUppercase, validation_config::MinLength, validation_config::MaxLength,
                   validation_config::NoDigits, validation_config::HasDigits, validation_config::MatchesPattern,
                   validation_config::ValidId> {
  using variant::variant;
};
constexpr auto json_describe(json::type_tag<ValidationConfig>) {
  using namespace validation_config;
  return json::tagged_union<ValidationConfig>(
      "ValidationConfig", "type", json::alternative<StartsUppercase>("starts-uppercase"),
      json::alternative<MinLength>("min-length"), json::alternative<MaxLength>("max-length"),
      json::alternative<NoDigits>("no-digits"), json::alternative<HasDigits>("has-digits"),
      json::alternative<MatchesPattern>("matches-pattern"), json::alternative<ValidId>("valid-id"));
}

// One group of a "triggers.{}.json" file.
struct TriggerGroupConfig {
  std::vector<std::string> triggers;
  std::string label;
  StrategyConfig strategy;
  // Each element carries its own "type", and the file's order is kept; a missing key gives an
  // empty list.
  std::vector<ValidationConfig> validations;
  std::vector<std::string> extensions;
  std::optional<bool> include_trigger;
};
constexpr auto json_describe(json::type_tag<TriggerGroupConfig>) {
  using T = TriggerGroupConfig;
  constexpr unsigned d = json::defaulted;
  // Only label and strategy have to be given: {"label": "x", "strategy": {"type":
  // "to-end-of-line"}} reads as a group with no triggers, validations or extensions and with
  // include_trigger unset.
  return json::lenient_record<T>("TriggerGroupConfig", json::field("triggers", &T::triggers, d),
                                 json::field("label", &T::label), json::field("strategy", &T::strategy),
                                 json::field("validations", &T::validations, d),
                                 json::field("extensions", &T::extensions, d),
                                 json::field("includeTrigger", &T::include_trigger, d));
}

// ---- small inline files of the frame ------------------------------------------------------
struct Conjunctions {
  EntryList coordinating;
};
constexpr auto json_describe(json::type_tag<Conjunctions>) {
  return json::lenient_record<Conjunctions>("Conjunctions",
                                            json::field("coordinating", &Conjunctions::coordinating, json::defaulted));
}
struct AddressExitFollowers {
  EntryList after_coordinating_conjunction;
};
constexpr auto json_describe(json::type_tag<AddressExitFollowers>) {
  using T = AddressExitFollowers;
  return json::lenient_record<T>(
      "AddressExitFollowers",
      json::field("afterCoordinatingConjunction", &T::after_coordinating_conjunction, json::defaulted));
}

// ---- trigger-support.json, currencies.json, signature-detection.json ------------------------
struct TriggerSupport {
  EntryList phone_extension_labels;
  EntryList number_markers;
  EntryList number_labels;
};
constexpr auto json_describe(json::type_tag<TriggerSupport>) {
  using T = TriggerSupport;
  constexpr unsigned d = json::defaulted;
  // With all three keys defaulted, a misspelt key is skipped as unknown and its list stays empty
  // without an error.
  return json::lenient_record<T>("TriggerSupport", json::field("phoneExtensionLabels", &T::phone_extension_labels, d),
                                 json::field("numberMarkers", &T::number_markers, d),
                                 json::field("numberLabels", &T::number_labels, d));
}

struct CurrenciesData {
  // These are flat lists, not keyed by language, so the record offers no way to select by
  // language.
  std::vector<std::string> codes;
  std::vector<std::string> symbols;
  std::vector<std::string> local_names;
};
constexpr auto json_describe(json::type_tag<CurrenciesData>) {
  using T = CurrenciesData;
  constexpr unsigned d = json::defaulted;
  return json::lenient_record<T>("CurrenciesData", json::field("codes", &T::codes, d),
                                 json::field("symbols", &T::symbols, d), json::field("localNames", &T::local_names, d));
}

// Eleven language-keyed maps, each kept as entries; selection is the users'.
struct SignatureDetection {
  EntryList labels;
  EntryList person_value_labels;
  EntryList person_list_labels;
  EntryList witness_phrases;
  EntryList name_particles;
  EntryList post_nominal_suffixes;
  EntryList organization_suffixes;
  EntryList form_field_labels;
  EntryList contact_field_labels;
  EntryList signature_stamp_phrases;
  EntryList image_stub_prefixes;
};
constexpr auto json_describe(json::type_tag<SignatureDetection>) {
  using T = SignatureDetection;
  constexpr unsigned d = json::defaulted;
  // The array form goes by position, so these fields have to keep the struct's order, and a list
  // added in the middle would shift the values after it by one. With all eleven defaulted, an
  // empty object reads as a record of empty lists.
  return json::lenient_record<T>(
      "SignatureDetection", json::field("labels", &T::labels, d),
      json::field("personValueLabels", &T::person_value_labels, d),
      json::field("personListLabels", &T::person_list_labels, d), json::field("witnessPhrases", &T::witness_phrases, d),
      json::field("nameParticles", &T::name_particles, d),
      json::field("postNominalSuffixes", &T::post_nominal_suffixes, d),
      json::field("organizationSuffixes", &T::organization_suffixes, d),
      json::field("formFieldLabels", &T::form_field_labels, d),
      json::field("contactFieldLabels", &T::contact_field_labels, d),
      json::field("signatureStampPhrases", &T::signature_stamp_phrases, d),
      json::field("imageStubPrefixes", &T::image_stub_prefixes, d));
}

}  // namespace vk::rules
