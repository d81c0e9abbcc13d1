#include <vk/core/support/coreference.hpp>

#include <algorithm>

#include <vk/core/diagnostics.hpp>

#include "regex_flags.hpp"
#include "text.hpp"

namespace vk::core {

std::optional<std::string> strip_whitespace_lowercase(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  support_text::for_each_char(text, [&](char32_t c, std::size_t at, std::size_t len) {
    if (!vk::unicode::is_white_space(c)) kept.append(text.substr(at, len));
  });
  if (kept.empty()) return std::nullopt;
  return support_text::lowercase(kept);
}

namespace {

constexpr FixedText kDefinitionField = "coreference_data.definition_patterns";

std::expected<CompiledRegex, CoreError> compile_definition(std::string_view pattern, std::string_view flags) {
  vk::regex::Options options;
  // The rule data writes its definition patterns with "gi": g has no meaning
  // for a compiled pattern and is accepted.
  if (auto bad = support_regex::apply_flags(flags, U"g", options))
    return std::unexpected(CoreError::static_data_field_invalid(kDefinitionField, unsupported_regex_flag_message(*bad)));
  auto compiled = vk::regex::Regex::compile(pattern, options);
  if (!compiled) return std::unexpected(CoreError::static_data_field_invalid(kDefinitionField, compiled.error().to_string()));
  return std::move(*compiled);
}

}  // namespace

PartOutcome<CoreferenceData> build_coreference_data(std::optional<config::BindingCoreferenceData> section) {
  const auto start = MonotonicClock::now();
  SupportPart<CoreferenceData> part;
  if (section) {
    part.item_count = section->definition_patterns.size() + section->role_stop_terms.size() +
                      section->legal_form_aliases.size() + section->organization_suffixes.size() +
                      section->organization_determiners.size();
    auto data = std::make_shared<CoreferenceData>();
    data->definition_patterns.reserve(section->definition_patterns.size());
    support_regex::CompileCache cache;
    for (const auto& definition : section->definition_patterns) {
      auto compiled = cache.get(definition.pattern, definition.flags, [](std::string_view p, std::string_view f) {
        return compile_definition(p, f);
      });
      if (!compiled) return std::unexpected(compiled.error());
      data->definition_patterns.push_back(std::move(*compiled));
    }
    data->organization_suffixes =
        section->organization_suffixes.empty() ? section->legal_form_aliases : section->organization_suffixes;
    std::stable_sort(data->organization_suffixes.begin(), data->organization_suffixes.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& term : section->role_stop_terms) data->role_stop_terms.insert(support_text::lowercase(term));
    data->legal_form_alias_max_chars = 0;
    for (const std::string& alias : section->legal_form_aliases) {
      auto key = strip_whitespace_lowercase(alias);
      if (!key) continue;
      std::size_t chars = 0;
      support_text::for_each_char(*key, [&](char32_t, std::size_t, std::size_t) { ++chars; });
      data->legal_form_alias_max_chars = std::max(data->legal_form_alias_max_chars, chars);
      data->legal_form_aliases.insert(std::move(*key));
    }
    if (!section->organization_determiners.empty()) {
      // Determiners are pattern fragments of the rule data, joined as written.
      std::string pattern = "(";
      for (std::size_t i = 0; i < section->organization_determiners.size(); ++i) {
        if (i) pattern += '|';
        pattern += section->organization_determiners[i];
      }
      pattern += ")\\s+$";
      vk::regex::Options options;
      options.case_insensitive = true;
      auto compiled = vk::regex::Regex::compile(pattern, options);
      if (!compiled)
        return std::unexpected(
            CoreError::static_data_field_invalid("coreference_data.org_determiner", compiled.error().to_string()));
      data->org_determiner = std::move(*compiled);
    }
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
