// The assembly frame: derives the call-wide inputs, calls the section
// builders in their fixed order, sets the fixed options and the slices.

#include <algorithm>
#include <limits>

#include "assembly.hpp"
#include "sections.hpp"
#include "vk/rules.hpp"
#include "word_lists.hpp"

namespace vk::rules {

bool AssemblyContext::label_allowed(std::string_view label) const {
  return !label_filter || label_filter->contains(label);
}

namespace {

// Slice bounds are counts computed in 64 bits, stored saturated to 32.
std::uint32_t saturate_u32(std::uint64_t n) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

config::BindingPatternSlice slice(std::uint64_t start, std::uint64_t end) {
  return config::BindingPatternSlice{saturate_u32(start), saturate_u32(end)};
}

LanguageScope content_languages(const config::PipelineConfig& pipeline) {
  if (pipeline.languages) return *pipeline.languages;
  if (pipeline.language) return std::vector<std::string>{*pipeline.language};
  return std::nullopt;
}

// After the regex rows, one literal pattern per legal-form
// suffix, then one case-insensitive literal per trigger rule.
void append_legal_form_and_trigger_patterns(AssemblyState& state) {
  auto& patterns = state.config.regex_patterns;
  for (const auto& suffix : state.legal_form_suffixes) {
    config::BindingSearchPattern p;
    p.kind = "literal";
    p.pattern = suffix;
    patterns.push_back(std::move(p));
  }
  for (const auto& rule : state.trigger_rules) {
    config::BindingSearchPattern p;
    p.kind = "literal-with-options";
    p.pattern = lowercase(rule.trigger);
    p.case_insensitive = true;
    patterns.push_back(std::move(p));
  }
}

// The caller's custom regexes whose label the filter admits.
void append_custom_regex_patterns(AssemblyState& state) {
  const auto& pipeline = state.ctx.pipeline;
  if (!pipeline.enable_regex || !pipeline.custom_regexes) return;
  for (const auto& custom : *pipeline.custom_regexes) {
    if (!state.ctx.label_allowed(custom.label)) continue;
    config::BindingSearchPattern p;
    p.kind = "regex";
    p.pattern = custom.pattern;
    p.prepared_artifact_policy = custom.prepared_artifact_policy;
    state.config.custom_regex_patterns.push_back(std::move(p));
  }
}

// The address entry lists, read once and shared by the boundary words, the
// cue words and the filters.
Status read_address_entry_lists(AssemblyState& state) {
  const RuleFiles& files = state.ctx.files;
  for (auto [name, out] : {std::pair{"address-boundaries.json", &state.address_boundaries},
                           std::pair{"address-stop-keywords.json", &state.address_stop_keywords},
                           std::pair{"address-street-types.json", &state.address_street_types}}) {
    auto entries = load_embedded_language_word_lists(files, name);
    if (!entries) return std::unexpected(std::move(entries.error()));
    *out = std::move(*entries);
  }
  auto conjunctions = read_rule_file<Conjunctions>(files, "conjunctions.json");
  if (!conjunctions) return std::unexpected(std::move(conjunctions.error()));
  state.coordinating_conjunctions = std::move(conjunctions->coordinating.entries);
  auto followers = read_rule_file<AddressExitFollowers>(files, "address-exit-followers.json");
  if (!followers) return std::unexpected(std::move(followers.error()));
  state.after_conjunction_exit_followers = std::move(followers->after_coordinating_conjunction.entries);
  return {};
}

// The address seed data is built when the filter is absent, holds "address", or holds
// "organization" while legal forms are not switched off.
bool address_seed_gate_open(const AssemblyContext& ctx) {
  if (!ctx.label_filter) return true;
  return ctx.label_allowed("address") ||
         (ctx.label_allowed("organization") && ctx.pipeline.enable_legal_forms != std::optional<bool>(false));
}

Status build_address_seed_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  if (!address_seed_gate_open(ctx)) return {};
  config::BindingAddressSeedData seed;
  seed.boundary_words = state.boundary_words;
  seed.br_cep_cue_words = state.br_cep_cue_words;
  for (auto [name, out] : {std::pair{"address-unit-abbreviations.json", &seed.unit_abbreviations},
                           std::pair{"address-directional-abbreviations.json", &seed.directional_abbreviations}}) {
    auto entries = load_embedded_language_word_lists(ctx.files, name);
    if (!entries) return std::unexpected(std::move(entries.error()));
    *out = collect_scoped_language_words(*entries, ctx.languages);
  }
  if (ctx.label_allowed("address") &&
      ctx.pipeline.standalone_street_detection == config::StandaloneStreetDetection::HouseNumberAnchored) {
    auto entries = load_embedded_language_word_lists(ctx.files, "address-street-types.json");
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<std::string> words;
    for (const auto& [key, value] : *entries) {
      if (starts_with_underscore(key) || !language_in_scope(key, ctx.languages)) continue;
      for (auto& word : array_strings(value, false)) words.push_back(std::move(word));
    }
    if (!words.empty()) seed.standalone_street = config::BindingStandaloneStreetData{std::move(words)};
  }
  state.config.address_seed_data = std::move(seed);
  return {};
}

config::BindingSearchOptions regex_options() {
  config::BindingSearchOptions o;
  o.literal_case_insensitive = true;
  o.literal_whole_words = false;
  o.regex_whole_words = false;
  o.regex_artifact_policy = config::PreparedArtifactPolicy::Omit;
  return o;
}

config::BindingSearchOptions custom_regex_options() {
  config::BindingSearchOptions o;
  o.regex_whole_words = false;
  o.regex_overlap_all = true;
  o.regex_artifact_policy = config::PreparedArtifactPolicy::Omit;
  return o;
}

// The steps in their order; the first failure ends the call.
Status run_steps(AssemblyState& state) {
  using StepFn = Status (*)(AssemblyState&);
  auto run = [&state](std::initializer_list<StepFn> steps) -> Status {
    for (StepFn step : steps)
      if (auto status = step(state); !status) return status;
    return {};
  };
  const config::PipelineConfig& pipeline = state.ctx.pipeline;

  // Hotword rules come first: their relabel targets widen the label filter
  // that every later builder asks. The filter keeps every label when empty.
  if (auto s = load_hotword_rules(state); !s) return s;
  auto widened = extend_labels_with_reclassification_targets(pipeline.labels, state.hotword_rules,
                                                             pipeline.enable_hotword_rules == std::optional<bool>(true));
  if (!widened.empty()) state.ctx.label_filter = TextSet(widened.begin(), widened.end());
  state.ctx.languages = content_languages(pipeline);

  // The regex family: built-in rows, then legal-form suffixes and trigger
  // phrases as literals behind them, each run a slice of its own; the
  // caller's custom regexes go to a family of their own.
  if (auto s = build_regex_rule_patterns(state); !s) return s;
  state.regex_row_count = state.config.regex_patterns.size();
  if (pipeline.enable_trigger_phrases)
    if (auto s = build_trigger_rules(state); !s) return s;
  if (state.ctx.legal_forms_on())
    if (auto s = sections::load_legal_form_suffixes(state); !s) return s;
  append_legal_form_and_trigger_patterns(state);
  append_custom_regex_patterns(state);

  // Word lists and scopes that the data sections below share. Each builder
  // reads what the ones before it left in `state`, so the order matters:
  // the address lists feed the boundary and cue words, the scopes feed the
  // region narrowing and the person names, and the filters need the names.
  if (auto s = run({read_address_entry_lists,
                    sections::resolve_language_scopes,
                    sections::build_boundary_words,
                    sections::resolve_deny_list_regions,  // narrows the scope's countries
                    sections::load_us_state_abbreviations,
                    sections::collect_br_cep_cue_words,
                    // Resolved again before the names; gives the same lists
                    // and keeps the order in which the rule files are read.
                    sections::resolve_language_scopes,
                    sections::build_person_name_lists,
                    build_false_positive_filters});
      !s)
    return s;
  // The deny list needs the filters and the names; when it is off, its data
  // is absent and the name corpus becomes the full source of names.
  if (pipeline.enable_deny_list)
    if (auto s = sections::build_deny_list_data(state); !s) return s;
  // The match data of each section. The literal patterns come after the
  // deny-list, gazetteer and country data, because they gather their
  // patterns and record the slices of each.
  if (auto s = run({sections::build_name_corpus_data,
                    build_address_seed_data,
                    sections::build_gazetteer_match_data,
                    sections::build_country_match_data,
                    sections::build_literal_patterns,
                    sections::build_custom_regex_meta,
                    sections::build_legal_form_data});
      !s)
    return s;

  // The caller's own settings pass through unchanged; `allowed_labels` is
  // the caller's list, not the filter widened by the hotword rules.
  auto& config = state.config;
  config.allowed_labels = pipeline.labels;
  config.threshold = pipeline.threshold;
  config.confidence_boost = pipeline.enable_confidence_boost;

  const std::uint64_t n_regex = state.regex_row_count;  // counted before the trigger data takes the rules
  const std::uint64_t n_legal = state.legal_form_suffixes.size();
  const std::uint64_t n_trigger = state.trigger_rules.size();
  // The detector data sections. The trigger data goes last: it takes the
  // trigger rules out of `state`, so their count is read above.
  if (auto s = run({sections::build_signature_data, sections::build_monetary_data,
                    sections::build_date_data, sections::load_zone_rule_data,
                    sections::load_address_context_rule_data});
      !s)
    return s;
  copy_rule_records(state);
  if (auto s = run({sections::load_coreference_rule_data, load_trigger_support_rule_data}); !s) return s;

  // Each family's slices: regex rows, then legal forms, then triggers, in
  // the order they were appended. Every slice is present, empty or not.
  config.slices.regex = slice(0, n_regex);
  config.slices.custom_regex = slice(0, config.custom_regex_patterns.size());
  config.slices.legal_forms = slice(n_regex, n_regex + n_legal);
  config.slices.triggers = slice(n_regex + n_legal, n_regex + n_legal + n_trigger);
  for (auto* s : {&config.slices.deny_list, &config.slices.street_types, &config.slices.gazetteer,
                  &config.slices.countries, &config.slices.hotwords})
    if (!*s) *s = slice(0, 0);

  // Without the deny list, the name corpus alone finds names.
  config.name_corpus_mode = config.name_corpus_data && !pipeline.enable_deny_list
                                ? config::NameCorpusMode::Full
                                : config::NameCorpusMode::Supplemental;
  config.regex_options = regex_options();
  config.custom_regex_options = custom_regex_options();
  return {};
}

}  // namespace

std::expected<config::BindingPreparedSearchConfig, core::EmbeddedDataError> assemble_static_search_config(
    const config::PipelineConfig& pipeline, const std::optional<config::Dictionaries>& dictionaries,
    const std::vector<config::GazetteerEntry>& gazetteer, const RuleFiles& files) {
  const config::Dictionaries* in_use = dictionaries               ? &*dictionaries
                                       : pipeline.dictionaries ? &*pipeline.dictionaries
                                                               : nullptr;
  AssemblyState state{AssemblyContext{files, pipeline, in_use, gazetteer, std::nullopt, std::nullopt}, {}};
  if (auto s = run_steps(state); !s) return std::unexpected(std::move(s.error()));
  return std::move(state.config);
}

std::expected<config::BindingPreparedSearchConfig, AssemblyInputError> assemble_config_from_json_inputs(
    std::string_view pipeline_config_json, std::optional<std::string_view> dictionaries_json,
    std::optional<std::string_view> gazetteer_json, const RuleFiles& files) {
  auto pipeline = config::parse_pipeline_config_json(pipeline_config_json);
  if (!pipeline) return std::unexpected(AssemblyInputError(std::move(pipeline.error())));
  std::optional<config::Dictionaries> dictionaries;
  if (dictionaries_json) {
    auto parsed = config::parse_dictionaries_json(*dictionaries_json);
    if (!parsed) return std::unexpected(AssemblyInputError(std::move(parsed.error())));
    dictionaries = std::move(*parsed);
  }
  std::vector<config::GazetteerEntry> gazetteer;
  if (gazetteer_json) {
    auto parsed = config::parse_gazetteer_json(*gazetteer_json);
    if (!parsed) return std::unexpected(AssemblyInputError(std::move(parsed.error())));
    gazetteer = std::move(*parsed);
  }
  auto config = assemble_static_search_config(*pipeline, dictionaries, gazetteer, files);
  if (!config) return std::unexpected(AssemblyInputError(std::move(config.error())));
  return std::move(*config);
}

}  // namespace vk::rules
