// Trigger rules: the manifest's trigger languages in scope, the global
// groups, then the year words; phrase expansion and record conversion.

#include "triggers.hpp"

#include <algorithm>

#include "assembly.hpp"

namespace vk::rules {

namespace {

// A year from 1900 to 2099, optionally followed by one full stop.
constexpr std::string_view kYearValuePattern = "^(?:19|20)\\d{2}\\.?$";
// U+00A0 in UTF-8. It is two bytes long, so it is appended as a string and cannot be handled as a
// single char.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// Names are compared exactly. A name that expand_trigger_phrases does not ask for has no effect
// and raises no error.
bool has_extension(const std::vector<std::string>& extensions, std::string_view name) {
  return std::ranges::find(extensions, name) != extensions.end();
}

Result<std::vector<TriggerGroupConfig>> load_trigger_groups(const RuleFiles& files, std::string_view name) {
  return read_rule_file<std::vector<TriggerGroupConfig>>(files, name);
}

// Flattens groups into one rule per expanded phrase, in group order. The label, strategy and
// validations are copied into each rule, so the rules do not depend on the group afterwards.
void append_trigger_rules(std::vector<TriggerGroupConfig>& groups, std::vector<config::BindingTriggerRule>& rules) {
  for (auto& group : groups) {
    const config::BindingTriggerStrategy strategy = trigger_strategy_from_config(group.strategy);
    std::vector<config::BindingTriggerValidation> validations;
    // Converted once per group, before the phrase loop, since all phrases of a group share the
    // same validations.
    for (const auto& v : group.validations) validations.push_back(trigger_validation_from_config(v));
    // A group that leaves the setting out is treated as if it had said false.
    const bool include = group.include_trigger.value_or(false);
    for (auto& phrase : expand_trigger_phrases(group.triggers, group.extensions))
      rules.push_back(config::BindingTriggerRule{std::move(phrase), group.label, strategy, validations, include});
  }
}

// Turns each distinct word of the languages in scope into a "date" rule with a one-word strategy
// and the year pattern as its validation.
void add_year_word_rules(const Entries& entries, const LanguageScope& languages,
                         std::vector<config::BindingTriggerRule>& rules) {
  // Built as a file record and sent through the usual conversion, so the pattern gets the same
  // source-text treatment as patterns read from trigger files. It holds no slash or line break and
  // comes out unchanged.
  const config::BindingTriggerValidation year = trigger_validation_from_config(
      ValidationConfig(validation_config::MatchesPattern{std::string(kYearValuePattern), std::nullopt}));
  // Shared by all languages: a word listed under two of them gives one rule. The comparison is
  // exact, so spellings that differ in case give separate rules.
  TextSet seen;
  for (const auto& [key, value] : entries) {
    // Comment keys, values that are not arrays and languages out of scope are passed over without
    // an error.
    if (starts_with_underscore(key) || !value.as_array() || !language_in_scope(key, languages)) continue;
    for (const auto& element : *value.as_array()) {
      const std::string* word = element.as_string();
      // The pointer is null for an element that is not a string, such as a number, and it has to
      // be tested before it is dereferenced.
      if (!word || seen.contains(*word)) continue;
      seen.insert(*word);
      rules.push_back(config::BindingTriggerRule{*word, "date",
                                                 config::BindingTriggerStrategy(config::trigger_strategy::NWords{1}),
                                                 {year}, false});
    }
  }
}

}  // namespace

std::vector<std::string> expand_trigger_phrases(const std::vector<std::string>& phrases,
                                                const std::vector<std::string>& extensions) {
  std::vector<std::string> out;
  TextSet seen;
  // All given phrases go in before any derived form. A derived form that is also a given phrase
  // therefore keeps its early place and is not added again.
  for (const auto& phrase : phrases) push_unique_string(phrase, seen, out);
  if (extensions.empty()) return out;
  const bool colon = has_extension(extensions, "add-colon");
  const bool space = has_extension(extensions, "add-trailing-space");
  const bool colon_space = has_extension(extensions, "add-colon-space");
  const bool nbsp = has_extension(extensions, "normalize-spaces");
  // Walks the given phrases, not `out`, so extensions do not stack: "PSČ" with "add-colon" and
  // "add-trailing-space" gives "PSČ:" and "PSČ ", but not "PSČ: ". A phrase given twice adds
  // nothing the second time, because `seen` already holds its forms.
  for (const auto& t : phrases) {
    if (colon && !t.ends_with(':')) push_unique_string(t + ":", seen, out);
    if (space && !t.ends_with(' ')) push_unique_string(t + " ", seen, out);
    // A phrase that ends in a bare colon is passed over as well: "x:" does not gain "x: " from
    // this extension.
    if (colon_space && !t.ends_with(':') && !t.ends_with(": ")) push_unique_string(t + ": ", seen, out);
    // Replaces every space of the phrase and adds the result beside the plain form. Going byte by
    // byte is sound in UTF-8, where the space byte does not occur inside a longer character.
    if (nbsp && t.find(' ') != std::string::npos) {
      std::string form;
      for (char c : t) {
        if (c == ' ')
          form.append(kNoBreakSpace);
        else
          form.push_back(c);
      }
      push_unique_string(std::move(form), seen, out);
    }
  }
  return out;
}

// Maps each file strategy to its configuration counterpart. The pattern and flags of a
// match-pattern strategy are copied as they stand, while those of a matches-pattern validation are
// rewritten.
config::BindingTriggerStrategy trigger_strategy_from_config(const StrategyConfig& strategy) {
  namespace in = strategy_config;
  namespace out = config::trigger_strategy;
  // The last branch takes whichever alternative is left and reads its pattern and flags. A new
  // alternative without those members fails to compile here until it gets a branch of its own.
  return std::visit(
      [](const auto& s) -> config::BindingTriggerStrategy {
        using S = std::decay_t<decltype(s)>;
        // Absent stop words become an empty list, so the configuration value does not tell
        // "absent" from "empty".
        if constexpr (std::is_same_v<S, in::ToNextComma>)
          return out::ToNextComma{s.stop_words.value_or(std::vector<std::string>{}), s.max_length};
        else if constexpr (std::is_same_v<S, in::ToEndOfLine>)
          return out::ToEndOfLine{};
        else if constexpr (std::is_same_v<S, in::NWords>)
          return out::NWords{s.count};
        else if constexpr (std::is_same_v<S, in::CompanyIdValue>)
          return out::CompanyIdValue{};
        else if constexpr (std::is_same_v<S, in::Address>)
          return out::Address{s.max_chars};
        else
          return out::MatchPattern{s.pattern, s.flags};
      },
      static_cast<const StrategyConfig::variant&>(strategy));
}

config::BindingTriggerValidation trigger_validation_from_config(const ValidationConfig& validation) {
  namespace in = validation_config;
  namespace out = config::trigger_validation;
  // As with the strategies, the last branch stands for the one remaining alternative, here the one
  // with a validator. The cast gives std::visit the std::variant type that the record can be
  // viewed as.
  return std::visit(
      [](const auto& v) -> config::BindingTriggerValidation {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, in::StartsUppercase>)
          return out::StartsUppercase{};
        else if constexpr (std::is_same_v<V, in::MinLength>)
          return out::MinLength{v.min};
        else if constexpr (std::is_same_v<V, in::MaxLength>)
          return out::MaxLength{v.max};
        else if constexpr (std::is_same_v<V, in::NoDigits>)
          return out::NoDigits{};
        else if constexpr (std::is_same_v<V, in::HasDigits>)
          return out::HasDigits{};
        else if constexpr (std::is_same_v<V, in::MatchesPattern>)
          return out::MatchesPattern{regex_source_text(v.pattern), canonical_regex_flags(v.flags)};
        else
          return out::ValidId{v.validator};
      },
      static_cast<const ValidationConfig::variant&>(validation));
}

// Scans the bytes once while tracking whether the current one is escaped. Running the result
// through again changes nothing, since each replacement is itself an escape sequence.
std::string regex_source_text(std::string_view pattern) {
  if (pattern.empty()) return "(?:)";
  std::string out;
  // True when the byte before was a backslash that is not itself escaped.
  bool escaped = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      out.push_back(c);
      // Toggles instead of being set, so that backslashes pair up. In a\/b the slash is already
      // escaped and stays; in a\\/b the second backslash closes the pair, and the slash gets a
      // backslash of its own.
      escaped = !escaped;
      continue;
    }
    // A character after an open backslash is copied raw, even a line break, because another
    // backslash in front of it would pair with the first and leave the character bare.
    if (!escaped) {
      if (c == '/') {
        out.append("\\/");
        continue;
      }
      if (c == '\n') {
        out.append("\\n");
        continue;
      }
      if (c == '\r') {
        out.append("\\r");
        continue;
      }
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
      if (pattern.substr(i, 3) == "\xE2\x80\xA8" || pattern.substr(i, 3) == "\xE2\x80\xA9") {
        // The first two bytes are the same for both separators, so the third decides. Reading it
        // is in range because the comparison above matched three bytes.
        out.append(pattern[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
        // Skips two of the three bytes; the loop's own increment skips the third.
        i += 2;
        continue;
      }
    }
    // Any other character, whole: its continuation bytes follow unchanged.
    out.push_back(c);
    // An escape covers one character. For a multi-byte character the flag is cleared at its first
    // byte, and the remaining bytes match none of the cases above.
    escaped = false;
  }
  return out;
}

std::optional<std::string> canonical_regex_flags(const std::optional<std::string>& flags) {
  if (!flags) return std::nullopt;
  std::string out;
  // Walking this fixed alphabet, not the input, gives the order and removes repeats: "ui" becomes
  // "iu" and "iii" becomes "i". Letters outside it, capitals included, drop out.
  for (char letter : std::string_view("dgimsuvy")) {
    if (letter == 'g' || letter == 'y') continue;  // dropped without error
    if (flags->find(letter) != std::string::npos) out.push_back(letter);
  }
  // Flags such as "gy" that leave nothing behind give the same value as absent flags.
  if (out.empty()) return std::nullopt;
  return out;
}

// Appends to state.trigger_rules in a fixed order: manifest languages as listed, then global
// groups, then year words. An error part of the way through leaves the rules added so far in
// place.
Status build_trigger_rules(AssemblyState& state) {
  const RuleFiles& files = state.ctx.files;
  auto manifest_text = require_rule_file(files, "manifest.json");
  if (!manifest_text) return std::unexpected(std::move(manifest_text.error()));
  auto manifest = json::read<Manifest<ManifestTriggerLanguage>>(*manifest_text);
  if (!manifest) return std::unexpected(parse_error("manifest.json", manifest.error()));
  auto& rules = state.trigger_rules;
  for (const auto& [tag, language] : manifest->languages.entries) {
    // The flag must be present and true; a language that omits it counts as having no trigger
    // file.
    if (language.triggers != std::optional<bool>(true) || !language_in_scope(tag, state.ctx.languages)) continue;
    const std::string name = "triggers." + tag + ".json";
    // A language may be flagged in the manifest without its file being supplied, and is then
    // skipped. The global groups and year words below have no such test, so their absence is an
    // error.
    if (!files.find(name)) continue;
    auto groups = load_trigger_groups(files, name);
    if (!groups) return std::unexpected(std::move(groups.error()));
    append_trigger_rules(*groups, rules);
  }
  // Global groups take no language test, so they are added even when no manifest language is in
  // scope.
  auto global = load_trigger_groups(files, "triggers.global.json");
  if (!global) return std::unexpected(std::move(global.error()));
  append_trigger_rules(*global, rules);
  auto years = load_embedded_language_word_lists(files, "year-words.json");
  if (!years) return std::unexpected(std::move(years.error()));
  add_year_word_rules(*years, state.ctx.languages, rules);
  return {};
}

}  // namespace vk::rules
