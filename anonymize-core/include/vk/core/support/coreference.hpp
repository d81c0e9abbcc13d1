// Coreference data: compiled definition-clause patterns, organisation
// suffixes longest first, normalized role stop terms and legal-form aliases,
// and the pattern that finds an organisation determiner at the end of a text.
//
//   auto part = build_coreference_data(std::move(config.coreference_data));
//   const CoreferenceData& co = *part->data;
//   if (auto key = strip_whitespace_lowercase("s. r. o.")) co.legal_form_aliases.contains(*key);
//   if (co.org_determiner && co.org_determiner->is_match("signed by THE ")) ...;
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/config/address.hpp>
#include <vk/core/support/part.hpp>
#include <vk/core/support/regex.hpp>

namespace vk::core {

struct CoreferenceData {
  std::vector<CompiledRegex> definition_patterns;  // configuration order
  // Per definition pattern (same order), strings one of which every match
  // of the pattern holds once its ASCII letters are lower-cased: a text
  // that holds none of them, its ASCII lower-cased too, has no match. Each
  // string is non-empty with its ASCII letters lower-case; an empty list
  // (or a pattern past the end) says nothing.
  std::vector<std::vector<std::string>> definition_literals;
  // `organization_suffixes`, or `legal_form_aliases` when that is empty;
  // longest in bytes first, equal lengths in configured order.
  std::vector<std::string> organization_suffixes;
  OrderedWordSet role_stop_terms;     // lowercased
  OrderedWordSet legal_form_aliases;  // strip_whitespace_lowercase, absent results left out
  // The most characters of any of `legal_form_aliases` (an ill-formed byte
  // counts as one): a text with more characters than this is none of them.
  // The default, the largest value, rules nothing out.
  std::size_t legal_form_alias_max_chars = std::numeric_limits<std::size_t>::max();
  // "(" determiners joined by "|" ")\s+$", case-insensitive; absent without determiners.
  std::optional<CompiledRegex> org_determiner;
};

// Item count: the five list lengths as configured.
PartOutcome<CoreferenceData> build_coreference_data(std::optional<config::BindingCoreferenceData> section);

// The strings of CoreferenceData::definition_literals for one pattern as
// the engine reads it with `options` (its flags applied); empty when no
// useful ones are known (the shortest would have fewer than three bytes).
std::vector<std::string> required_literals(std::string_view pattern, const vk::regex::Options& options);

// The text without its White_Space characters, lowercased; none when nothing
// remains.
std::optional<std::string> strip_whitespace_lowercase(std::string_view text);

}  // namespace vk::core
