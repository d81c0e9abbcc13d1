// The trigger data section: the trigger rules with the eight vocabularies the
// trigger detector reads beside them; and the currencies and signature
// detection files it draws on.

#include <array>

#include "assembly.hpp"
#include "orderings.hpp"

namespace vk::rules {

namespace {

// Post-nominal abbreviations, copied as they stand.
constexpr std::array<std::string_view, 31> kPostNominals{
    "Ph.D.", "Ph.D", "CSc.",  "DrSc.", "ArtD.", "D.Phil.", "DPhil.", "MPhil.", "MBA",  "MPA",    "LL.M.",
    "LL.B.", "M.Sc.", "B.Sc.", "MSc.",  "BSc.",  "M.Eng.",  "B.Eng.", "M.A.",   "B.A.", "JCD",    "JD",
    "DiS.",  "ACCA",  "FCCA",  "CIPM",  "CIPT",  "CIPP/E",  "CIPP",   "KC",     "QC",
};

// Selects one of three lists that sit side by side in a single record file. A new enumerator needs
// its own arm in load_trigger_support_list, whose final arm takes every value not named before it.
enum class TriggerSupportList { PhoneExtensionLabels, NumberMarkers, NumberLabels };

// Loads the whole record and hands back one list of it, so load_trigger_support_rule_data goes
// through this function three times.
Result<std::vector<std::string>> load_trigger_support_list(const RuleFiles& files, TriggerSupportList list,
                                                           const LanguageScope& languages) {
  auto support = read_rule_file<TriggerSupport>(files, "trigger-support.json");
  if (!support) return std::unexpected(std::move(support.error()));
  // Binds a reference into the local record, so the words must be collected before the function
  // returns and the record is destroyed.
  const EntryList& entries = list == TriggerSupportList::PhoneExtensionLabels ? support->phone_extension_labels
                             : list == TriggerSupportList::NumberMarkers      ? support->number_markers
                                                                              : support->number_labels;
  return collect_scoped_language_words(entries.entries, languages);
}

// Every language's keywords, lowercased, each once, longest first.
Result<std::vector<std::string>> load_address_stop_keywords(const RuleFiles& files) {
  // No language scope is taken here, unlike in the other keyed lists of this section: keywords of
  // languages outside the scope are kept too.
  auto entries = load_embedded_language_word_lists(files, "address-stop-keywords.json");
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> out;
  TextSet seen;
  for (const auto& [key, value] : *entries) {
    if (starts_with_underscore(key)) continue;
    // Lowercasing comes before the uniqueness test, so "Street" and "street" leave one entry.
    for (const auto& word : array_strings(value, true)) push_unique_string(lowercase(word), seen, out);
  }
  // Length is counted in UTF-16 units, not bytes, and words of equal length keep the order in
  // which they were found.
  sort_by_utf16_length_desc(out);
  return out;
}

Result<std::vector<std::string>> load_currency_terms(const AssemblyContext& ctx) {
  // A closed gate yields an empty list before currencies.json is read, so a missing or malformed
  // file raises no error in that case.
  if (!monetary_gate_open(ctx)) return std::vector<std::string>{};
  auto currencies = load_currencies_data(ctx.files);
  if (!currencies) return std::unexpected(std::move(currencies.error()));
  std::vector<std::string> out;
  TextSet seen;
  // A term found in two of the lists is kept once, compared exactly. The order of the three lists
  // does not reach the caller, because the sort below rearranges everything.
  for (const auto* list : {&currencies->codes, &currencies->symbols, &currencies->local_names})
    for (const auto& term : *list)
      if (!term.empty()) push_unique_string(term, seen, out);
  sort_by_utf16_code_units(out);
  return out;
}

// Reuses the form field labels of the signature detection record, narrowed to the languages in
// scope.
Result<std::vector<std::string>> load_person_field_labels(const RuleFiles& files, const LanguageScope& languages) {
  auto detection = load_signature_detection_data(files);
  if (!detection) return std::unexpected(std::move(detection.error()));
  return collect_scoped_language_words(detection->form_field_labels.entries, languages);
}

}  // namespace

Result<CurrenciesData> load_currencies_data(const RuleFiles& files) {
  return read_rule_file<CurrenciesData>(files, "currencies.json");
}

bool monetary_gate_open(const AssemblyContext& ctx) {
  // Trigger phrases open the gate whatever the label filter says; the regex detector opens it only
  // when the filter lets "monetary amount" through.
  return ctx.pipeline.enable_trigger_phrases || (ctx.pipeline.enable_regex && ctx.label_allowed("monetary amount"));
}

Result<SignatureDetection> load_signature_detection_data(const RuleFiles& files) {
  return read_rule_file<SignatureDetection>(files, "signature-detection.json");
}

// Has to run after build_trigger_rules, which fills state.trigger_rules. With no rules it reads no
// file and leaves state.config.trigger_data as it was.
Status load_trigger_support_rule_data(AssemblyState& state) {
  if (state.trigger_rules.empty()) return {};
  const AssemblyContext& ctx = state.ctx;
  // Everything is gathered in this local first. A load that fails returns early, with the trigger
  // rules and the configuration in `state` still untouched.
  config::BindingTriggerData data;
  if (auto s = assign(load_address_stop_keywords(ctx.files), data.address_stop_keywords); !s) return s;
  if (auto s = assign(load_legal_role_heads(ctx.files, ctx.languages), data.party_position_terms); !s) return s;
  data.post_nominals.assign(kPostNominals.begin(), kPostNominals.end());
  if (auto s = assign(load_currency_terms(ctx), data.sentence_terminal_currency_terms); !s) return s;
  // Pairs each list with its destination. The pointers refer to members of `data`, so `data` must
  // not be moved before the loop ends.
  for (auto [list, out] : {std::pair{TriggerSupportList::PhoneExtensionLabels, &data.phone_extension_labels},
                           std::pair{TriggerSupportList::NumberMarkers, &data.number_markers},
                           std::pair{TriggerSupportList::NumberLabels, &data.number_labels}})
    if (auto s = assign(load_trigger_support_list(ctx.files, list, ctx.languages), *out); !s) return s;
  if (auto s = assign(load_person_field_labels(ctx.files, ctx.languages), data.person_field_labels); !s) return s;
  // The rules are moved, not copied; from here on they have to be read from
  // state.config.trigger_data.
  data.rules = std::move(state.trigger_rules);
  state.config.trigger_data = std::move(data);
  return {};
}

}  // namespace vk::rules
