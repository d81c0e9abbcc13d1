// The five engine families of a prepared search, their parallel build, and
// the compiled hotword matcher (support-data part 0).
//
//   FamilyBuildRequest request{.regex_patterns = std::move(config.regex_patterns), ...};
//   auto families = build_engines_parallel(std::move(request));
//   if (!families) return std::unexpected(families.error());
//   search(families->literals);
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/engine_factory.hpp>
#include <vk/prepared/engine_group.hpp>

namespace vk::prepared {

// The families in their fixed order: spawn, join, build events and artifact lists.
enum class EngineFamily : std::uint8_t {
  Regex = 0,        // "regex": regex_patterns outside the legal_forms and triggers slices
  CustomRegex = 1,  // "custom_regex": every custom_regex_pattern
  LegalForms = 2,   // "legal_forms": regex_patterns inside the legal_forms slice
  Triggers = 3,     // "triggers": regex_patterns inside the triggers slice
  Literals = 4,     // "literals": every literal_pattern
};
inline constexpr std::size_t kEngineFamilyCount = 5;

struct EngineFamilyInfo {
  EngineFamily family;
  vk::core::FixedText name;           // names the family in errors
  vk::core::EventCode prepare_event;  // build event
};
inline constexpr std::array<EngineFamilyInfo, kEngineFamilyCount> kEngineFamilyTable{{
    {EngineFamily::Regex, "regex", vk::core::EventCode::PrepareRegex},
    {EngineFamily::CustomRegex, "custom_regex", vk::core::EventCode::PrepareCustomRegex},
    {EngineFamily::LegalForms, "legal_forms", vk::core::EventCode::PrepareLegalFormSearch},
    {EngineFamily::Triggers, "triggers", vk::core::EventCode::PrepareTriggerSearch},
    {EngineFamily::Literals, "literals", vk::core::EventCode::PrepareLiteral},
}};

// Prepared engine artifacts of the five families, in EngineFamily order,
// each list in slot order.
using FamilyArtifacts = std::array<std::vector<EngineArtifactRecord>, kEngineFamilyCount>;

// The fixed options of the legal-forms family, and of the triggers family
// (the same with case-insensitive literals).
CoreSearchOptions legal_forms_family_options() noexcept;
CoreSearchOptions triggers_family_options() noexcept;

struct FamilyBuildRequest {
  CoreSearchPatterns regex_patterns{};
  CoreSearchPatterns custom_regex_patterns{};
  CoreSearchPatterns literal_patterns{};
  CoreSearchOptions regex_options{};
  CoreSearchOptions custom_regex_options{};
  CoreSearchOptions literal_options{};
  CoreSearchSlices slices{};
  const FamilyArtifacts* artifacts = nullptr;  // read during the build; must outlive it
  bool record_build_events = false;
  std::uint64_t vocabulary_total = 0;  // returned unchanged
};

// One family thread's result.
struct FamilyBuild {
  EngineGroups groups;
  std::vector<EngineBuildRecord> slot_records;  // empty unless records were asked for
  std::uint64_t elapsed_us = 0;
};

struct FamilyEngines {
  EngineGroups regex;
  EngineGroups custom_regex;
  EngineGroups legal_forms;
  EngineGroups triggers;
  EngineGroups literals;
  std::uint64_t regex_pattern_count = 0;
  std::uint64_t custom_regex_pattern_count = 0;
  std::uint64_t legal_forms_pattern_count = 0;
  std::uint64_t triggers_pattern_count = 0;
  std::uint64_t literals_pattern_count = 0;  // saturating sum of the literal groups' map sizes
  std::optional<vk::core::DiagnosticsEvents> build_events;
  std::uint64_t vocabulary_total = 0;

  const EngineGroups& groups(EngineFamily family) const noexcept;
  std::uint64_t pattern_count(EngineFamily family) const noexcept;
};

struct FamilyPatternLists {
  CoreSearchPatterns regex;
  CoreSearchPatterns legal_forms;
  CoreSearchPatterns triggers;
};
// Cuts the legal-forms and trigger patterns out of the regex list; a
// position inside both slices goes to legal forms.
std::expected<FamilyPatternLists, CoreError> partition_family_patterns(CoreSearchPatterns regex_patterns,
                                                                      const CoreSearchSlices& slices);
// A case-insensitive LiteralWithOptions trigger without whole words becomes a plain Literal.
void rewrite_trigger_patterns(CoreSearchPatterns& triggers);

// One family's engines, from patterns or from its artifact slots.
std::expected<FamilyBuild, CoreError> build_family_engines(CoreSearchPatterns patterns,
                                                           const CoreSearchOptions& options,
                                                           const std::vector<EngineArtifactRecord>* artifacts,
                                                           bool records);

// Builds the five families on five scoped threads, joined before return.
// The caller dictionaries' dense tables are then bounded as
// limit_dictionary_dense_tables does with kDictionaryDenseTableBytes.
std::expected<FamilyEngines, CoreError> build_engines_parallel(FamilyBuildRequest request);

// Dense transition tables (see vk::search::LiteralAutomaton) that the
// caller dictionaries of one prepared configuration may hold together:
// each automaton may take up to 4 MiB, and a configuration may bring many
// dictionaries. Those past the bound search by the double array instead.
inline constexpr std::size_t kDictionaryDenseTableBytes = std::size_t{24} << 20;

// Bounds the dense tables of the literal matchers of `groups` to `bytes` in
// total, granted in engine order (overlapping automata left to build at a
// first search are built now, so that the grants never depend on which
// search runs first); returns the bytes granted.
std::size_t limit_dictionary_dense_tables(EngineGroups& groups, std::size_t bytes);

// ---------------------------------------------------------------- hotwords

// The compiled hotword rules. Matcher pattern i belongs to rule
// pattern_rule_indices[i]; a hotword listed by two rules is two patterns.
struct HotwordMatcher {
  std::vector<vk::config::BindingHotwordRule> rules;
  EngineGroups matcher;
  std::vector<std::uint32_t> pattern_rule_indices;
  std::map<std::string, std::vector<std::uint32_t>> label_rules;  // target label -> rule indexes, ascending
};

// Support-data part 0. `compiled` is absent when the section is absent.
struct HotwordData {
  std::optional<HotwordMatcher> compiled;
  std::uint64_t rule_count = 0;
  std::uint64_t elapsed_us = 0;
};

std::expected<HotwordData, CoreError> compile_hotword_matcher(std::optional<CoreHotwordData> section);

}  // namespace vk::prepared
