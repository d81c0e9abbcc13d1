// Coreference data: definition patterns of the manifest's coreference
// languages, role stop terms, legal-form names and the organisation
// determiners in their captured order.

#include <string>
#include <vector>

#include "../orderings.hpp"
#include "../sections.hpp"
#include "../word_lists.hpp"
#include "legal_form_names.hpp"

namespace vk::rules::sections {

namespace {

constexpr std::string_view kDeterminers = "coreference-org-determiners.json";

// The optional keeps an absent flag apart from an explicit false, though
// append_definition_patterns skips the language in both cases.
struct ManifestCoreferenceLanguage {
  std::optional<bool> coreference;
};
constexpr auto json_describe(json::type_tag<ManifestCoreferenceLanguage>) {
  using T = ManifestCoreferenceLanguage;
  return json::lenient_record<T>("ManifestLanguage", json::field("coreference", &T::coreference, json::defaulted));
}

struct CoreferenceRow {
  std::string pattern;
  std::string flags;
};
constexpr auto json_describe(json::type_tag<CoreferenceRow>) {
  using T = CoreferenceRow;
  return json::lenient_record<T>("CoreferenceRow", json::field("pattern", &T::pattern),
                                 json::field("flags", &T::flags, json::defaulted));
}

// Rows of "coreference.{}.json" for each manifest language flagged true and
// in scope; a language without a file is skipped.
Status append_definition_patterns(const AssemblyContext& ctx, config::BindingCoreferenceData& data) {
  // Patterns are appended in manifest order and, within a language, in row order. An error may
  // leave data partly filled; the caller then drops its local record, so no partial list reaches
  // the configuration.
  auto manifest = read_rule_file<Manifest<ManifestCoreferenceLanguage>>(ctx.files, "manifest.json");
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  for (const auto& [tag, language] : manifest->languages.entries) {
    if (language.coreference != std::optional<bool>(true) || !language_in_scope(tag, ctx.languages)) continue;
    // The manifest tag goes into the file name unchanged: tag "de" reads "coreference.de.json".
    const std::string name = "coreference." + tag + ".json";
    // Only the absence of the file is tolerated. A file that exists but cannot be read as rows
    // fails the whole step.
    if (!ctx.files.find(name)) continue;
    auto rows = read_rule_file<std::vector<CoreferenceRow>>(ctx.files, name);
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (auto& row : *rows)
      data.definition_patterns.push_back(config::BindingCoreferencePatternData{std::move(row.pattern),
                                                                              std::move(row.flags)});
  }
  return {};
}

// Every string fragment of every language (in scope or not) must be one of
// the captured seven; then the fragments of the languages in scope, in that
// order.
Result<std::vector<std::string>> load_organization_determiners(const RuleFiles& files,
                                                               const LanguageScope& languages) {
  auto entries = load_embedded_language_word_lists(files, kDeterminers);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // This pass runs before the scope is applied, so an uncovered fragment is reported even when its
  // language is not selected. It also guarantees that the fragments it has checked have a known
  // position when the list is sorted below.
  for (const auto& [key, value] : *entries) {
    if (starts_with_underscore(key)) continue;
    for (const auto& fragment : array_strings(value, false))
      if (determiner_position(fragment) == kDeterminerNotCovered)
        return std::unexpected(parse_error(
            kDeterminers, "determiner fragment " + quoted_fragment(fragment) +
                              " is not covered by the captured localeCompare order; re-derive DETERMINER_LOCALE_ORDER"));
  }
  std::vector<std::string> out;
  for (const auto& [key, value] : *entries) {
    if (key == "_comment" || !value.as_array() || !language_in_scope(key, languages)) continue;
    for (auto& fragment : array_strings(value, false)) out.push_back(std::move(fragment));
  }
  // A list of one or none is already in order. Repeated fragments are not removed, so two
  // languages sharing one yield it twice.
  if (out.size() > 1) sort_by_determiner_position(out);
  return out;
}

}  // namespace

// Fills a local record and publishes it only when every part has loaded; the first failing part
// ends the step with its error. With coreference disabled it succeeds without reading a file.
Status load_coreference_rule_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  if (!ctx.pipeline.enable_coreference) return {};
  config::BindingCoreferenceData data;
  if (auto s = append_definition_patterns(ctx, data); !s) return s;
  // Role stop terms and legal-form names are loaded without the language scope; only the
  // definition patterns and the determiners depend on it.
  if (auto s = assign(load_generic_roles(ctx.files), data.role_stop_terms); !s) return s;
  if (auto s = assign(load_legal_form_names(ctx.files), data.legal_form_aliases); !s) return s;
  // The suffixes are the built-in table alone, while the aliases above combine that table with the
  // names from the legal-forms file.
  data.organization_suffixes = built_in_legal_form_suffixes();
  if (auto s = assign(load_organization_determiners(ctx.files, ctx.languages), data.organization_determiners); !s)
    return s;
  state.config.coreference_data = std::move(data);
  return {};
}

}  // namespace vk::rules::sections
