// The configuration check and the build of a PreparedSearchCore from its
// sections: small sections on the calling thread, the anchored vocabulary,
// the engine families and the support data on three scoped threads.
#include <vk/prepared/section_loading.hpp>

#include <algorithm>
#include <string>
#include <utility>

#include <vk/core/boundaries.hpp>
#include <vk/core/deny_list_dictionary.hpp>
#include <vk/core/deny_list_words.hpp>
#include <vk/core/filter_words.hpp>
#include <vk/search/literal_flags.hpp>
#include <vk/text/saturating.hpp>

#include "workers.hpp"  // search/engine: scoped workers whose panics come back as empty holders

namespace vk::prepared {

namespace {

using Clock = vk::core::MonotonicClock;
using vk::core::FixedText;

// Checks a search configuration and builds the PreparedSearchCore from it. Validation runs first
// and only reads; the load then moves the sections out of the configuration into one request for
// each of three branches. The branches run on scoped threads, and their results are joined in a
// fixed order, so the reported error and the event order do not depend on timing. Steps that need
// a section must come before the line that moves it away, which sets much of the order in the
// load. Word tables derived from the finished core are made last.
std::expected<void, CoreError> check_slice(const CorePatternSlice& s, std::uint64_t count, FixedText path) {
  if (s.start > s.end) return std::unexpected(CoreError::static_data_field_invalid(path, "slice start exceeds slice end"));
  // Slices are half-open, so an end equal to the count is allowed: with 5 patterns, 2 to 5 covers
  // the last three and 2 to 6 is refused.
  if (s.end > count)
    return std::unexpected(CoreError::static_data_field_invalid(
        path, "slice end " + std::to_string(s.end) + " exceeds pattern count " + std::to_string(count)));
  return {};
}

std::expected<void, CoreError> check_count(std::uint64_t found, std::uint64_t expected, FixedText path) {
  if (found != expected) return std::unexpected(CoreError::static_data_field_count(path, found, expected));
  return {};
}

// The defect is an optional description; when there is one, it becomes the error's text under the
// path of the table checked.
std::expected<void, CoreError> validate_string_groups(const CompactStringGroups& g, FixedText path) {
  const auto defect = vk::search::string_groups_defect(g.entry_count, g.table.size(), g.groups, g.distinct_groups,
                                                       g.entry_group_ids);
  if (defect) return std::unexpected(CoreError::static_data_field_invalid(path, std::string(*defect)));
  return {};
}

// Evaluates the check once and returns its error from the enclosing function, which must itself
// return an expected with a CoreError. A success value is dropped. The do-while makes it a single
// statement, so it can stand as the unbraced body of an if or else, as it does below.
#define VK_TRY(expr)                                   \
  do {                                                 \
    if (auto vk_try_ = (expr); !vk_try_)               \
      return std::unexpected(std::move(vk_try_.error())); \
  } while (false)

// The labels are measured against the deny-list slice and the other columns against the labels, so
// that one index reaches the same entry in each column.
std::expected<void, CoreError> validate_deny_list(const CoreSearchConfig& config) {
  if (!config.deny_list_data) return std::unexpected(CoreError::static_slice_unsupported("deny_list"));
  const CoreDenyListData& d = *config.deny_list_data;
  VK_TRY(validate_string_groups(d.labels, "deny_list.labels"));
  VK_TRY(validate_string_groups(d.custom_labels, "deny_list.custom_labels"));
  VK_TRY(validate_string_groups(d.sources, "deny_list.sources"));
  const std::uint64_t entries = d.labels.entries();
  VK_TRY(check_count(entries, config.slices.deny_list.length(), "deny_list.labels"));
  VK_TRY(check_count(d.custom_labels.entries(), entries, "deny_list.custom_labels"));
  // Originals, when given, decide which count is checked; the pattern metadata is counted only
  // when there are none.
  if (!d.originals.empty())
    VK_TRY(check_count(d.originals.size(), entries, "deny_list.originals"));
  else
    VK_TRY(check_count(d.pattern_meta.count, entries, "deny_list.pattern_meta"));
  VK_TRY(check_count(d.sources.entries(), entries, "deny_list.sources"));
  VK_TRY(vk::core::validate_deny_list_filters(d));
  return {};
}

std::expected<void, CoreError> check_gazetteer(const CoreGazetteerData& g, const CorePatternSlice& slice) {
  VK_TRY(check_count(g.labels.size(), slice.length(), "gazetteer_data.labels"));
  VK_TRY(check_count(g.is_fuzzy.size(), g.labels.size(), "gazetteer_data.is_fuzzy"));
  return {};
}

std::expected<void, CoreError> check_countries(const CoreCountryData& c, const CorePatternSlice& slice) {
  VK_TRY(check_count(c.labels.size(), slice.length(), "country_data.labels"));
  VK_TRY(check_count(c.iso_codes.size(), c.labels.size(), "country_data.isoCodes"));
  VK_TRY(check_count(c.variants.size(), c.labels.size(), "country_data.variants"));
  return {};
}

// The words of the date month names and the currency codes, symbols and names.
std::uint64_t vocabulary_total(const CoreSearchConfig& c) noexcept {
  std::uint64_t total = 0;
  // Absent data adds nothing, and a sum that would overflow stays at the largest value instead of
  // wrapping round.
  if (c.date_data)
    for (const auto& [language, words] : c.date_data->month_names_by_language) total = vk::text::saturating_add(total, words.size());
  if (c.monetary_data) {
    total = vk::text::saturating_add(total, c.monetary_data->currencies.codes.size());
    total = vk::text::saturating_add(total, c.monetary_data->currencies.symbols.size());
    total = vk::text::saturating_add(total, c.monetary_data->currencies.local_names.size());
  }
  return total;
}

// True without any regex patterns, or when at least one regex row is labelled as a monetary
// amount. With patterns present and no such label, the anchored build is asked to leave the money
// words out.
bool wants_money_words(const CoreSearchConfig& c) noexcept {
  return c.regex_patterns.empty() || std::any_of(c.regex_meta.begin(), c.regex_meta.end(), [](const auto& m) {
           return m.label == "monetary amount";
         });
}

// The support-data build: part 0 is this library's hotword compile.
std::expected<vk::core::SupportDataBuild, CoreError> build_support_parts(vk::core::SupportDataInputs inputs) {
  // Set here, replacing whatever the inputs carried, so the hotword part is compiled by this
  // library.
  inputs.hotword_builder = compile_hotword_matcher;
  return vk::core::build_support_data_timed(std::move(inputs), true);
}

}  // namespace

std::expected<void, CoreError> validate_prepared_search_config(const CoreSearchConfig& c, bool literal_artifacts) {
  const CoreSearchSlices& s = c.slices;
  // Slices are checked before the tables, because the counts below are compared with slice
  // lengths, which mean nothing when a start lies past its end. The first three slices all index
  // the one regex pattern list.
  VK_TRY(check_slice(s.regex, c.regex_patterns.size(), "slices.regex"));
  VK_TRY(check_slice(s.legal_forms, c.regex_patterns.size(), "slices.legal_forms"));
  VK_TRY(check_slice(s.triggers, c.regex_patterns.size(), "slices.triggers"));
  VK_TRY(check_slice(s.custom_regex, c.custom_regex_patterns.size(), "slices.custom_regex"));
  // A load from literal artifacts may leave the literal patterns out. The bounds are then skipped,
  // since a gazetteer slice of 0 to 500 would fail against a count of 0; the table counts below
  // still hold the slices to their data.
  if (!(c.literal_patterns.empty() && literal_artifacts)) {
    const std::uint64_t n = c.literal_patterns.size();
    VK_TRY(check_slice(s.deny_list, n, "slices.deny_list"));
    VK_TRY(check_slice(s.street_types, n, "slices.street_types"));
    VK_TRY(check_slice(s.gazetteer, n, "slices.gazetteer"));
    VK_TRY(check_slice(s.countries, n, "slices.countries"));
    VK_TRY(check_slice(s.hotwords, n, "slices.hotwords"));
  }
  // These run for empty slices too, where the metadata must then be empty as well.
  VK_TRY(check_count(c.regex_meta.size(), s.regex.length(), "regex_meta"));
  VK_TRY(check_count(c.custom_regex_meta.size(), s.custom_regex.length(), "custom_regex_meta"));
  if (!s.legal_forms.empty()) {
    if (!c.legal_form_data) return std::unexpected(CoreError::static_data_field_required("legal_form_data"));
    VK_TRY(check_count(c.legal_form_data->suffixes.size(), s.legal_forms.length(), "legal_form_data.suffixes"));
  }
  if (!s.triggers.empty()) {
    if (!c.trigger_data) return std::unexpected(CoreError::static_data_field_required("trigger_data"));
    VK_TRY(check_count(c.trigger_data->rules.size(), s.triggers.length(), "trigger_data.rules"));
  }
  // From here on, a section's data is required only when its slice holds patterns.
  if (!s.deny_list.empty()) VK_TRY(validate_deny_list(c));
  if (!s.gazetteer.empty()) {
    if (!c.gazetteer_data) return std::unexpected(CoreError::static_data_field_required("gazetteer_data"));
    VK_TRY(check_gazetteer(*c.gazetteer_data, s.gazetteer));
  }
  if (!s.countries.empty()) {
    if (!c.country_data) return std::unexpected(CoreError::static_data_field_required("country_data"));
    VK_TRY(check_countries(*c.country_data, s.countries));
  }
  // Any non-empty hotword slice is refused, even one within bounds. Hotwords come in through
  // hotword_data, whose rules are checked next whether or not literal patterns are given.
  if (!s.hotwords.empty()) return std::unexpected(CoreError::static_slice_unsupported("hotwords"));
  if (c.hotword_data) {
    for (const auto& rule : c.hotword_data->rules) {
      if (rule.hotwords.empty())
        return std::unexpected(CoreError::static_data_field_invalid("hotword_data.rules.hotwords",
                                                                    "native hotword rules require hotword strings"));
      for (const std::string& h : rule.hotwords)
        if (h.empty())
          return std::unexpected(
              CoreError::static_data_field_invalid("hotword_data.rules.hotwords", "hotword must not be empty"));
    }
  }
  if (!s.street_types.empty() && !c.address_seed_data)
    return std::unexpected(CoreError::static_data_field_required("address_seed_data"));
  VK_TRY(vk::core::validate_party_role_name_evidence(c.signature_data ? &*c.signature_data : nullptr));
  return {};
}

// The configuration is taken by value and emptied step by step, while the artifacts are borrowed
// and may be null. On failure the partly filled load is dropped and the caller gets just the
// error.
std::expected<PreparedSearchLoad, CoreError> load_prepared_search_sections(CoreSearchConfig config,
                                                                           const FamilyArtifacts* artifacts) {
  const Clock::time_point started = Clock::now();
  const bool literal_artifacts =
      artifacts != nullptr && !(*artifacts)[static_cast<std::size_t>(EngineFamily::Literals)].empty();
  VK_TRY(validate_prepared_search_config(config, literal_artifacts));

  // Asked before the regex patterns and their metadata are moved away: an emptied pattern list
  // would answer true for every configuration.
  const bool money_words = wants_money_words(config);
  PreparedSearchLoad load;
  PreparedSearchCore& core = load.core;

  // The sections are moved in as the inputs are constructed: assigning them
  // to default-constructed members afterwards made GCC 12 warn, wrongly, that
  // the optionals' flags might be read uninitialized.
  vk::core::SupportDataInputs support{
      .hotword_data = std::move(config.hotword_data),
      .trigger_data = std::move(config.trigger_data),
      .legal_form_data = std::move(config.legal_form_data),
      .address_seed_data = std::move(config.address_seed_data),
      .zone_data = std::move(config.zone_data),
      .address_context_data = std::move(config.address_context_data),
      .coreference_data = std::move(config.coreference_data),
      .name_corpus_data = std::move(config.name_corpus_data),
      .signature_data = std::move(config.signature_data),
  };
  // Copied and not moved, because the filters themselves go into the core whole at the end.
  if (config.false_positive_filters) {
    support.us_state_abbreviations = config.false_positive_filters->us_state_abbreviations;
    support.document_heading_words = config.false_positive_filters->document_heading_words;
  }
  if (support.legal_form_data) {
    // The role heads also become signature labels, each added once: labels A, B with heads B, C
    // give A, B, C. A head listed twice is found by the search the second time.
    support.role_heads = support.legal_form_data->role_heads;
    if (support.signature_data) {
      auto& labels = support.signature_data->labels;
      for (const std::string& head : support.role_heads)
        if (std::find(labels.begin(), labels.end(), head) == labels.end()) labels.push_back(head);
    }
  }

  // Regex metadata is bound to its validators here, so that an unknown
  // validator fails the build and no run pays for the lookup.
  auto regex_meta = vk::core::bind_regex_validators(std::move(config.regex_meta), config.slices.regex.start,
                                                    config.slices.regex.end, "regex_meta");
  if (!regex_meta) return std::unexpected(std::move(regex_meta.error()));
  core.regex_meta = std::move(*regex_meta);
  auto custom_regex_meta = vk::core::bind_regex_validators(std::move(config.custom_regex_meta),
                                                           config.slices.custom_regex.start,
                                                           config.slices.custom_regex.end, "custom_regex_meta");
  if (!custom_regex_meta) return std::unexpected(std::move(custom_regex_meta.error()));
  core.custom_regex_meta = std::move(*custom_regex_meta);

  if (config.gazetteer_data) {
    // Validation makes this check only for a non-empty slice. Made again here, it also refuses
    // data that has labels but no slice, and the loop relies on it to read both columns by one
    // index.
    VK_TRY(check_gazetteer(*config.gazetteer_data, config.slices.gazetteer));
    const auto& g = *config.gazetteer_data;
    for (std::size_t i = 0; i < g.labels.size(); ++i) core.gazetteer_entries.push_back({g.labels[i], g.is_fuzzy[i]});
  }
  if (config.country_data) {
    VK_TRY(check_countries(*config.country_data, config.slices.countries));
    // Only the labels go into the core; the codes and variants have served their purpose once
    // their counts are checked.
    core.country_labels = std::move(config.country_data->labels);
  }
  // Counted while the monetary data is still in the configuration; it is moved into the anchored
  // request below.
  const std::uint64_t vocabulary = vocabulary_total(config);

  // Copies of the rows of the two regex families for the search of each row
  // alone, kept only where a validator can reject a candidate.
  const auto validated = [](const vk::core::RegexMetaTable& t) {
    return std::any_of(t.entries.begin(), t.entries.end(), [](const auto& e) { return e.validator_id.has_value(); });
  };
  // The copies must be taken before the pattern lists are moved into the family request.
  if (validated(core.regex_meta)) {
    const auto inside = [](const CorePatternSlice& s, std::size_t i) { return s.start <= i && i < s.end; };
    CoreSearchPatterns rows;
    // Keeps the rows outside both other slices, in list order: of 10 patterns with legal forms at
    // 6 to 8 and triggers at 8 to 10, rows 0 to 5 stay. The search adds the regex slice's start to
    // a row's position here, so dropping or reordering rows would report matches under the wrong
    // pattern.
    for (std::size_t i = 0; i < config.regex_patterns.size(); ++i)
      if (!inside(config.slices.legal_forms, i) && !inside(config.slices.triggers, i))
        rows.push_back(config.regex_patterns[i]);
    core.regex_rows_alone = RowsAloneSearch::create(std::move(rows), config.regex_options, config.slices.regex.start);
  }
  // The custom list has no other families mixed in, so it is copied whole. In both cases the
  // result is null when there are no rows or the family already keeps overlapping matches.
  if (validated(core.custom_regex_meta))
    core.custom_regex_rows_alone = RowsAloneSearch::create(config.custom_regex_patterns, config.custom_regex_options,
                                                           config.slices.custom_regex.start);

  FamilyBuildRequest families;
  families.regex_patterns = std::move(config.regex_patterns);
  families.custom_regex_patterns = std::move(config.custom_regex_patterns);
  families.literal_patterns = std::move(config.literal_patterns);
  families.regex_options = config.regex_options;
  families.custom_regex_options = config.custom_regex_options;
  families.literal_options = config.literal_options;
  families.slices = config.slices;
  families.artifacts = artifacts;
  families.record_build_events = true;
  families.vocabulary_total = vocabulary;

  AnchoredBuildRequest anchored;
  anchored.monetary_data = std::move(config.monetary_data);
  // The date data is lent by pointer, unlike the monetary data, so it must stay in the
  // configuration until the branches have joined.
  anchored.date_data = config.date_data ? &*config.date_data : nullptr;
  anchored.vocabulary_total = vocabulary;
  anchored.include_money_words = money_words;
  anchored.record_build_events = true;

  // Three branches, joined in this order; the first failure decides.
  using Branch = std::variant<std::expected<AnchoredData, CoreError>, std::expected<FamilyEngines, CoreError>,
                              std::expected<vk::core::SupportDataBuild, CoreError>>;
  // Each branch moves from a request of its own, so the threads do not share what they change. The
  // in-place index ties branch b to alternative b, even if two alternatives had the same type, and
  // the std::get calls below count on that.
  auto joined = vk::search::detail::run_scoped_workers<Branch>(3, [&](std::size_t branch) -> Branch {
    switch (branch) {
      case 0: return Branch(std::in_place_index<0>, build_anchored_data(std::move(anchored)));
      case 1: return Branch(std::in_place_index<1>, build_engines_parallel(std::move(families)));
      default: return Branch(std::in_place_index<2>, build_support_parts(std::move(support)));
    }
  });
  static constexpr FixedText kBranchNames[] = {"anchored_data", "search_indexes", "support_data"};
  // The lowest branch number wins, not the first to fail in time: if the engines and the support
  // data both fail, the engines' error is returned.
  for (std::size_t b = 0; b < joined.size(); ++b) {
    if (!joined[b]) return std::unexpected(CoreError::static_data_field_invalid(kBranchNames[b], "prepare branch panicked"));
    const bool failed = std::visit([](const auto& r) { return !r.has_value(); }, *joined[b]);
    // One lambda serves the three result types because they share CoreError, which gives each
    // visit the same return type.
    if (failed) return std::visit([](auto& r) { return std::unexpected(std::move(r.error())); }, *joined[b]);
  }
  // The loop has returned on any panic or error, so each holder has a value of its own alternative
  // here.
  core.anchored = std::move(*std::get<0>(*joined[0]));
  core.search_indexes = std::move(*std::get<1>(*joined[1]));
  vk::core::SupportDataBuild built_support = std::move(*std::get<2>(*joined[2]));
  core.support_data = std::move(built_support.data);

  vk::core::DiagnosticsEvents& events = load.events;
  // Moves a branch's events into the load and clears the list, so the core does not keep emptied
  // events. A branch that recorded none is passed over.
  const auto append = [&events](std::optional<vk::core::DiagnosticsEvents>& list) {
    if (!list) return;
    events.insert(events.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    list.reset();
  };
  // Appended by branch and not by time, since the branches ran side by side; the summary follows
  // as the last event.
  append(core.anchored.build_events);
  append(core.search_indexes.build_events);
  append(built_support.events);
  // Adds the patterns of each family, the vocabulary and the support items, and stays at the
  // largest value on overflow.
  std::uint64_t total = 0;
  for (std::size_t f = 0; f < kEngineFamilyCount; ++f)
    total = vk::text::saturating_add(total, core.search_indexes.pattern_count(static_cast<EngineFamily>(f)));
  total = vk::text::saturating_add(total, core.search_indexes.vocabulary_total);
  total = vk::text::saturating_add(total, core.support_data.total_item_count);
  vk::core::DiagnosticsEvent summary;
  summary.code = vk::core::EventCode::PrepareTotal;
  summary.kind = vk::core::EventDetailKind::StageSummary;
  summary.count = total;
  // Covers the work from validation to the joined branches; the word tables made below fall
  // outside it.
  summary.elapsed_us = vk::core::elapsed_us_since(started);
  events.push_back(std::move(summary));

  core.slices = config.slices;
  core.allowed_labels = std::move(config.allowed_labels);
  core.threshold = config.threshold;
  core.confidence_boost = config.confidence_boost;
  core.deny_list_data = std::move(config.deny_list_data);
  // Made from the data the core now holds, since the configuration's own copy has just been moved
  // away.
  if (core.deny_list_data && core.deny_list_data->filters)
    core.deny_list_words = vk::core::make_deny_list_words(*core.deny_list_data->filters);
  core.false_positive_filters = std::move(config.false_positive_filters);
  // The filters are asked of the core, so this must follow the lines that put the deny-list data
  // and the false-positive filters in place.
  if (const CoreDenyListFilterData* filters = core.filter_sets()) core.filter_words = vk::core::make_filter_words(*filters);
  // Read from the built support data, because the configuration's signature data went into the
  // support inputs long before. A null pointer leaves the person label words as they were
  // constructed.
  if (const vk::core::SignatureData* signature = core.support_data.signature_data.data.get()) {
    core.person_label_words =
        vk::core::make_person_label_words(signature->image_stub_prefixes, signature->label_stop_phrases);
  }
  return load;
}

}  // namespace vk::prepared
