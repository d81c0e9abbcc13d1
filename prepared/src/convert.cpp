// Conversion of a parsed configuration into its core form.
#include <vk/prepared/core_config.hpp>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include <vk/unicode.hpp>

namespace vk::prepared {

namespace cfg = vk::config;
namespace vu = vk::unicode;

namespace {

// Turns a parsed configuration into the core form, consuming the input by moving its parts out.
// convert_binding_search_config drives the work: patterns are converted one for one, since slices
// address them by index, then upper-case institutional heads are inserted and the affected slices
// moved. Several sections feed others (roles and suffixes go to the triggers, deny-list originals
// to the literals), so these are read before their source is moved away. The first unsupported
// value ends the conversion with a BindingError. Upper-casing leaves text that is not valid UTF-8
// unchanged.
std::string upper(const std::string& s) { return vu::is_valid_utf8(s) ? vu::to_uppercase(s) : s; }

// Every value other than Omit becomes Include.
ArtifactPolicy policy_of(cfg::PreparedArtifactPolicy p) noexcept {
  return p == cfg::PreparedArtifactPolicy::Omit ? ArtifactPolicy::Omit : ArtifactPolicy::Include;
}

CorePatternSlice slice_of(const std::optional<cfg::BindingPatternSlice>& s) noexcept {
  return s ? CorePatternSlice{s->start, s->end} : CorePatternSlice{};
}

// The sorted set of a string list.
std::set<std::string, std::less<>> set_of(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// Inserts the upper-case forms of the institutional heads that are not yet
// literal texts of the legal-forms slice at its end; returns the inserted
// texts (empty when nothing changes).
std::vector<std::string> add_institutional_heads(CoreSearchPatterns& regex, CoreSearchSlices& slices,
                                                 const cfg::BindingLegalFormData& legal) {
  // A reference, so the changes below reach the caller's slices.
  CorePatternSlice& lf = slices.legal_forms;
  // With an empty or reversed slice, or one that runs past the pattern list, there is no valid
  // place to insert, and nothing changes.
  if (!(lf.start < lf.end) || lf.end > regex.size()) return {};
  std::set<std::string, std::less<>> known;
  for (std::uint32_t i = lf.start; i < lf.end; ++i) {
    // Just the two literal kinds count as known; a regex with the same text does not prevent the
    // insertion of a head.
    const auto& v = regex[i].value;
    if (std::holds_alternative<CoreSearchPattern::Literal>(v) ||
        std::holds_alternative<CoreSearchPattern::LiteralWithOptions>(v))
      known.insert(regex[i].text());
  }
  std::vector<std::string> kept;
  for (const std::string& head : legal.institutional_heads) {
    std::string form = upper(head);
    // Covers heads already in upper case, heads without letter case and invalid UTF-8, which upper
    // returns as it is.
    if (form == head) continue;
    // Inserting into `known` also removes duplicates among the heads: "Court" and "court" both
    // give "COURT", and the second is dropped.
    if (known.insert(form).second) kept.push_back(std::move(form));
  }
  const std::uint64_t k = kept.size();
  if (k == 0) return {};
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::uint32_t old_end = lf.end;
  // The triggers slice moves if it begins at or after the insertion point. With legal forms 2..5,
  // triggers 5..9 and two new heads, the result is legal forms 2..7 and triggers 7..11.
  const bool shift_triggers = slices.triggers.start >= old_end;
  // k is 64 bits wide, so the sums cannot wrap before the comparison. Both limit tests come before
  // the first change: on refusal the patterns and slices are untouched, and the empty result tells
  // the caller that no head was added.
  if (old_end + k > kMax) return {};
  if (shift_triggers && (slices.triggers.end + k > kMax || slices.triggers.start + k > kMax)) return {};
  CoreSearchPatterns inserted;
  // Copies each text, because `kept` is still needed as the return value.
  for (const std::string& t : kept) inserted.push_back(CoreSearchPattern::Literal{t});
  // Placed directly after the last legal-form pattern, so that the slice stays contiguous once its
  // end grows by k.
  regex.insert(regex.begin() + old_end, std::make_move_iterator(inserted.begin()),
               std::make_move_iterator(inserted.end()));
  lf.end = static_cast<std::uint32_t>(old_end + k);
  if (shift_triggers) {
    slices.triggers.start = static_cast<std::uint32_t>(slices.triggers.start + k);
    slices.triggers.end = static_cast<std::uint32_t>(slices.triggers.end + k);
  }
  return kept;
}

// The legal-form section without its detection-only suffixes; `suffixes`
// gets the inserted heads. The returned list feeds the trigger data.
std::pair<CoreLegalFormData, std::vector<std::string>> convert_legal_form_data(cfg::BindingLegalFormData d,
                                                                               std::vector<std::string> heads) {
  // Taken before the lists of `d` are moved into the result.
  const auto detection_only = set_of(d.detection_only_suffixes);
  std::vector<std::string> trigger_suffixes;
  // Must run before d.suffixes is moved below. For suffixes A, B, C with B detection-only, the
  // triggers get A, C in that order, while the legal-form data keeps all three.
  for (const std::string& s : d.suffixes)
    if (!detection_only.contains(s)) trigger_suffixes.push_back(s);
  CoreLegalFormData c;
  c.suffixes = std::move(d.suffixes);
  // The heads are appended after the trigger list was built, so they reach the legal-form data but
  // not the trigger suffixes.
  c.suffixes.insert(c.suffixes.end(), std::make_move_iterator(heads.begin()), std::make_move_iterator(heads.end()));
  c.non_ascii_name_short_suffixes = std::move(d.non_ascii_name_short_suffixes);
  c.normalized_boundary_suffixes = std::move(d.normalized_boundary_suffixes);
  c.normalized_in_name_words = std::move(d.normalized_in_name_words);
  c.normalized_suffix_words = std::move(d.normalized_suffix_words);
  c.role_heads = std::move(d.role_heads);
  c.sentence_verb_indicators = std::move(d.sentence_verb_indicators);
  c.clause_noun_heads = std::move(d.clause_noun_heads);
  c.connector_prose_heads = std::move(d.connector_prose_heads);
  c.structural_single_cap_prefixes = std::move(d.structural_single_cap_prefixes);
  c.leading_clause_phrases = std::move(d.leading_clause_phrases);
  c.leading_clause_direct_prefixes = std::move(d.leading_clause_direct_prefixes);
  c.connector_words = std::move(d.connector_words);
  c.and_connector_words = std::move(d.and_connector_words);
  c.in_name_prepositions = std::move(d.in_name_prepositions);
  c.company_suffix_words = std::move(d.company_suffix_words);
  c.comma_gated_direct_prefixes = std::move(d.comma_gated_direct_prefixes);
  c.institutional_heads = std::move(d.institutional_heads);
  c.institutional_complement_heads = std::move(d.institutional_complement_heads);
  c.institutional_complement_starters = std::move(d.institutional_complement_starters);
  c.institutional_complement_connectors = std::move(d.institutional_complement_connectors);
  c.institutional_generic_words = std::move(d.institutional_generic_words);
  c.institutional_prefix_generic_words = std::move(d.institutional_prefix_generic_words);
  // Under any other policy the words are dropped and the core list keeps its default.
  if (d.lowercase_bridge.policy == cfg::BindingLowercaseBridgePolicy::Closed)
    c.lowercase_bridge_words = std::move(d.lowercase_bridge.words);
  return {std::move(c), std::move(trigger_suffixes)};
}

}  // namespace

// Output position i belongs to input position i. Slices refer to patterns by index, so no pattern
// may be skipped or merged here; an unsupported one fails the whole list.
std::expected<CoreSearchPatterns, BindingError> convert_search_patterns(std::vector<cfg::BindingSearchPattern> patterns) {
  CoreSearchPatterns out;
  out.reserve(patterns.size());
  for (cfg::BindingSearchPattern& p : patterns) {
    if (p.kind == "literal") {
      out.push_back(CoreSearchPattern::Literal{std::move(p.pattern)});
    } else if (p.kind == "literal-with-options") {
      out.push_back(CoreSearchPattern::LiteralWithOptions{std::move(p.pattern), p.case_insensitive, p.whole_words});
    } else if (p.kind == "regex") {
      // Tests whether an option is present, not what it says: `lazy` given as false still selects
      // RegexWithOptions, with lazy set to false.
      const bool plain = !p.lazy && !p.prefilter_any && !p.prefilter_case_insensitive && !p.prefilter_regex &&
                         !p.prefilter_window_bytes && !p.prepared_artifact_policy;
      if (plain) {
        out.push_back(CoreSearchPattern::Regex{std::move(p.pattern)});
      } else {
        CoreSearchPattern::RegexWithOptions r;
        r.pattern = std::move(p.pattern);
        r.lazy = p.lazy.value_or(false);
        // An absent prefilter list leaves the default of RegexWithOptions in place; the artifact
        // policy below is handled the same way.
        if (p.prefilter_any) r.prefilter_any = std::move(*p.prefilter_any);
        r.prefilter_case_insensitive = p.prefilter_case_insensitive;
        r.prefilter_regex = std::move(p.prefilter_regex);
        r.prefilter_window_bytes = p.prefilter_window_bytes;
        if (p.prepared_artifact_policy) r.prepared_artifact_policy = policy_of(*p.prepared_artifact_policy);
        out.push_back(std::move(r));
      }
    } else if (p.kind == "fuzzy") {
      // Tested before the cast to eight bits: 255 passes and 256 is an error, where the cast alone
      // would turn 256 into 0.
      if (p.distance && *p.distance > std::numeric_limits<std::uint8_t>::max())
        return std::unexpected(BindingError::fuzzy_distance_out_of_range(*p.distance));
      // Stays empty when no distance was given, so that an absent distance remains distinct from a
      // distance of 0.
      std::optional<std::uint8_t> distance;
      if (p.distance) distance = static_cast<std::uint8_t>(*p.distance);
      out.push_back(CoreSearchPattern::Fuzzy{std::move(p.pattern), distance});
    } else {
      return std::unexpected(BindingError::unsupported_pattern_kind(std::move(p.kind)));
    }
  }
  return out;
}

std::expected<std::vector<CoreRegexMatchMeta>, BindingError> convert_regex_match_meta(
    std::vector<cfg::BindingRegexMatchMeta> metas) {
  using vk::core::SourceDetail;
  // Names are matched exactly, including case. A new source detail needs a row here, or
  // configurations that use it are refused.
  static constexpr std::pair<std::string_view, SourceDetail> kDetails[] = {
      {"custom-deny-list", SourceDetail::CustomDenyList},
      {"custom-regex", SourceDetail::CustomRegex},
      {"gazetteer-extension", SourceDetail::GazetteerExtension},
      {"address-context", SourceDetail::AddressContext},
  };
  std::vector<CoreRegexMatchMeta> out;
  out.reserve(metas.size());
  for (cfg::BindingRegexMatchMeta& m : metas) {
    // One entry is written per input entry, in the same order; an absent source_detail keeps the
    // default value.
    CoreRegexMatchMeta c;
    if (m.source_detail) {
      const auto* found = std::find_if(std::begin(kDetails), std::end(kDetails),
                                       [&](const auto& d) { return d.first == *m.source_detail; });
      if (found == std::end(kDetails))
        return std::unexpected(BindingError::unsupported_source_detail(std::move(*m.source_detail)));
      c.source_detail = found->second;
    }
    c.label = std::move(m.label);
    c.score = m.score;
    c.requires_validation = m.requires_validation.value_or(false);
    c.validator_id = std::move(m.validator_id);
    c.validator_input = std::move(m.validator_input);
    c.min_byte_length = m.min_byte_length;
    out.push_back(std::move(c));
  }
  return out;
}

// Options that are not given keep the defaults of CoreSearchOptions, because each value_or falls
// back to the field's own current value.
CoreSearchOptions convert_search_options(const std::optional<cfg::BindingSearchOptions>& options) {
  CoreSearchOptions c;
  if (!options) return c;
  c.literal_case_insensitive = options->literal_case_insensitive.value_or(c.literal_case_insensitive);
  c.literal_whole_words = options->literal_whole_words.value_or(c.literal_whole_words);
  c.regex_whole_words = options->regex_whole_words.value_or(c.regex_whole_words);
  c.regex_overlap_all = options->regex_overlap_all.value_or(c.regex_overlap_all);
  if (options->regex_artifact_policy) c.regex_artifact_policy = policy_of(*options->regex_artifact_policy);
  c.fuzzy_case_insensitive = options->fuzzy_case_insensitive.value_or(c.fuzzy_case_insensitive);
  c.fuzzy_whole_words = options->fuzzy_whole_words.value_or(c.fuzzy_whole_words);
  c.fuzzy_normalize_diacritics = options->fuzzy_normalize_diacritics.value_or(c.fuzzy_normalize_diacritics);
  return c;
}

std::expected<CoreSearchConfig, BindingError> convert_binding_search_config(cfg::BindingPreparedSearchConfig config) {
  CoreSearchConfig core;

  // Generic roles relabel organization triggers.
  OrderedStringSet generic_roles;
  // Copied out now because false_positive_filters is moved away further down, before the trigger
  // data that needs these roles is converted. Without filters the set is empty and no trigger is
  // relabelled.
  if (config.false_positive_filters) generic_roles = lowercase_string_set(config.false_positive_filters->generic_roles);

  // Regex patterns, with the upper-case institutional heads.
  auto regex = convert_search_patterns(std::move(config.regex_patterns));
  if (!regex) return std::unexpected(std::move(regex.error()));
  core.regex_patterns = std::move(*regex);
  const cfg::BindingPreparedSearchSlices& s = config.slices;
  // Filled by position, so this order must match the field order of CoreSearchSlices; a swap would
  // compile without complaint.
  core.slices = {slice_of(s.regex),     slice_of(s.custom_regex), slice_of(s.legal_forms),
                 slice_of(s.triggers),  slice_of(s.deny_list),    slice_of(s.street_types),
                 slice_of(s.gazetteer), slice_of(s.countries),    slice_of(s.hotwords)};
  std::vector<std::string> heads;
  // Needs the converted patterns and slices, and must run before legal_form_data is moved. The
  // returned heads are kept for the suffix list built below.
  if (config.legal_form_data) heads = add_institutional_heads(core.regex_patterns, core.slices, *config.legal_form_data);

  // Literal patterns, after the deny-list originals when derived from them.
  auto literal = convert_search_patterns(std::move(config.literal_patterns));
  if (!literal) return std::unexpected(std::move(literal.error()));
  // The originals come first, so the literal at index i is deny-list entry i. With 3 originals and
  // 2 configured literals, the originals take 0 to 2 and the literals 3 and 4.
  if (config.literal_patterns_from_deny_list_data) {
    if (!config.deny_list_data) return std::unexpected(BindingError::deny_list_data_required());
    core.literal_patterns.reserve(config.deny_list_data->originals.size() + literal->size());
    // Copied, not moved: convert_deny_list_match_data still needs the originals, both for their
    // number and as part of its result.
    for (const std::string& original : config.deny_list_data->originals)
      core.literal_patterns.push_back(CoreSearchPattern::Literal{original});
    core.literal_patterns.insert(core.literal_patterns.end(), std::make_move_iterator(literal->begin()),
                                 std::make_move_iterator(literal->end()));
  } else {
    core.literal_patterns = std::move(*literal);
  }

  // Legal-form data.
  std::vector<std::string> trigger_suffixes;
  if (config.legal_form_data) {
    // Yields two lists: the full suffixes inside the legal-form data, and the reduced list held
    // back for the trigger data.
    auto [legal, suffixes] = convert_legal_form_data(std::move(*config.legal_form_data), std::move(heads));
    core.legal_form_data = std::move(legal);
    trigger_suffixes = std::move(suffixes);
  }

  // Custom regex patterns, options, metadata.
  auto custom = convert_search_patterns(std::move(config.custom_regex_patterns));
  if (!custom) return std::unexpected(std::move(custom.error()));
  core.custom_regex_patterns = std::move(*custom);
  core.regex_options = convert_search_options(config.regex_options);
  core.custom_regex_options = convert_search_options(config.custom_regex_options);
  core.literal_options = convert_search_options(config.literal_options);
  auto meta = convert_regex_match_meta(std::move(config.regex_meta));
  if (!meta) return std::unexpected(std::move(meta.error()));
  core.regex_meta = std::move(*meta);
  auto custom_meta = convert_regex_match_meta(std::move(config.custom_regex_meta));
  if (!custom_meta) return std::unexpected(std::move(custom_meta.error()));
  core.custom_regex_meta = std::move(*custom_meta);

  // Deny list.
  if (config.deny_list_data) {
    // Moves the deny-list data out, so it has to come after the literal patterns were derived from
    // it.
    auto deny = convert_deny_list_match_data(std::move(*config.deny_list_data));
    if (!deny) return std::unexpected(std::move(deny.error()));
    core.deny_list_data = std::move(*deny);
  }

  // Remaining sections.
  if (config.false_positive_filters)
    core.false_positive_filters = convert_deny_list_filter_data(std::move(*config.false_positive_filters));
  core.hotword_data = std::move(config.hotword_data);
  // Depends on two earlier steps, the trigger suffixes and the generic roles. Without legal-form
  // data the suffix list passed here is empty.
  if (config.trigger_data)
    core.trigger_data = convert_trigger_data(std::move(*config.trigger_data), std::move(trigger_suffixes), generic_roles);
  core.zone_data = std::move(config.zone_data);
  core.coreference_data = std::move(config.coreference_data);
  core.gazetteer_data = std::move(config.gazetteer_data);
  core.country_data = std::move(config.country_data);
  core.address_seed_data = std::move(config.address_seed_data);
  core.address_context_data = std::move(config.address_context_data);
  core.signature_data = std::move(config.signature_data);
  core.date_data = std::move(config.date_data);
  core.monetary_data = std::move(config.monetary_data);
  if (config.name_corpus_data) {
    CoreNameCorpusData names;
    // The core type extends the binding type, so this assigns the inherited fields in one go; the
    // mode comes from a separate setting. Without corpus data that mode is not carried over.
    static_cast<cfg::BindingNameCorpusData&>(names) = std::move(*config.name_corpus_data);
    names.mode = config.name_corpus_mode;
    core.name_corpus_data = std::move(names);
  }
  core.allowed_labels = std::move(config.allowed_labels);
  core.threshold = config.threshold;
  core.confidence_boost = config.confidence_boost;
  return core;
}

}  // namespace vk::prepared
