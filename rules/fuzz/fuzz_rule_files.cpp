// Rule-file readers on arbitrary file texts: the input is split at NUL bytes
// into the built-in regex table and rule-file texts, given in turn to the
// files the assembly reads. Any text must end in a configuration or an
// EmbeddedDataError, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vk/rules.hpp"

namespace {

// The files a default assembly reads, in a fixed order.
constexpr std::string_view kFiles[] = {
    "hotword-rules.json",       "email-obfuscation-tokens.json", "signing-clauses.json",
    "manifest.json",            "triggers.en.json",              "triggers.global.json",
    "year-words.json",          "address-boundaries.json",       "address-stop-keywords.json",
    "address-street-types.json", "conjunctions.json",            "address-exit-followers.json",
    "stopwords.json",           "allow-list.json",               "person-stopwords.json",
    "defined-term-heads.json",  "address-trailing-nouns.json",   "address-stopwords.json",
    "address-jurisdiction-prefixes.json", "false-positive-shapes.json", "generic-roles.json",
    "legal-role-heads.en.json", "page-footer-markers.json",      "clause-noun-heads.json",
    "organization-unit-heads.json", "document-structure-headings.json", "unit-designators.json",
    "in-name-connectors.json",  "address-unit-abbreviations.json", "address-directional-abbreviations.json",
    "trigger-support.json",     "currencies.json",               "signature-detection.json",
    // Files of the name, scope, deny-list, name-corpus, country and address-context sections.
    "language-scopes.json",     "address-state-abbreviations.json", "names-first.json",
    "names-surnames.json",      "names-title-tokens.json",       "names-exclusions.json",
    "common-words-en.json",     "names-nw-excluded-allcaps.json", "deny-list-filters.json",
    "date-months.json",         "deny-list-common-word-exemptions.json", "name-corpus-cjk.json",
    "name-corpus-particles.json", "organization-indicators.json", "ambiguous-country-surfaces.json",
    "countries.json",           "address-prepositions.json",     "address-context.json",
    // Files of the legal-form, signature, monetary, date, zone and coreference sections.
    "legal-forms.json",         "institutional-organization-heads.json", "legal-form-leading-clauses.json",
    "legal-form-rule-words.json", "sentence-verb-indicators.json", "connector-prose-heads.json",
    "structural-single-cap-prefixes.json", "institutional-organization-complement-starters.json",
    "institutional-organization-complement-connectors.json", "institutional-organization-generic-name-words.json",
    "institutional-organization-prefix-generic-name-words.json", "legal-form-lowercase-bridge.json",
    "amount-words.json",        "date-month-lowercase-ambiguities.json", "section-headings.json",
    "coreference-org-determiners.json", "coreference.en.json",   "coreference.de.json",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t nul = input.find('\0', start);
    parts.push_back(input.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  vk::rules::FixtureRuleFiles fixture;
  // The first piece is the regex table, each further piece the next file of the list.
  fixture.set_native_regex_table(std::string(parts[0]));
  for (std::size_t i = 1; i < parts.size() && i - 1 < std::size(kFiles); ++i)
    fixture.set(std::string(kFiles[i - 1]), std::string(parts[i]));
  const vk::rules::RuleFiles files = fixture.view();
  constexpr std::string_view kPipeline =
      R"({"workspaceId":"w","labels":[],"threshold":0.5,"enableTriggerPhrases":true,"enableRegex":true,)"
      R"("enableNameCorpus":true,"enableDenyList":true,"enableGazetteer":true,"enableConfidenceBoost":false,)"
      R"("enableCoreference":true,"enableZoneClassification":true,"enableHotwordRules":true,)"
      R"("languages":["en","de-AT"]})";
  auto config = vk::rules::assemble_config_from_json_inputs(kPipeline, std::nullopt, std::nullopt, files);
  (void)config;
  return 0;
}
