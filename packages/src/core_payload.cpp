// The converted configuration in the compact encoding. Field order is the
// order of CoreSearchConfig; the sections that keep their configuration
// record go through the record descriptions of the JSON schema.
#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include <vk/search/literal_flags.hpp>

#include "payloads.hpp"

namespace vk::packages {

namespace {

using namespace vk::prepared;

// Runs a read whose success carries no value needed here and returns its error from the enclosing
// function. The expression is evaluated once, and wrapping the error in std::unexpected lets
// functions with different Decoded result types use it. The do/while makes it one statement, so it
// can be the whole body of an unbraced for or if, as the table loops below use it. Reads that
// yield a value, such as counts and tags, are checked by hand.
#define VK_READ(expr)                                     \
  do {                                                    \
    if (auto vk_read_ = (expr); !vk_read_)                \
      return std::unexpected(vk_read_.error());           \
  } while (false)

// Upper bound for the stored pattern kind. It follows the variant, but the switch in read_pattern
// does not: a new alternative would pass the bound and land in the default case until it gets a
// case of its own.
constexpr std::size_t kPatternKinds = std::variant_size_v<CoreSearchPattern::Value>;
// Bound handed to enum_index in read_regex_meta. The writer stores the enumerator's numeric value,
// so a fifth detail needs this number raised or its records cannot be read back.
constexpr std::size_t kSourceDetails = 4;  // "none" is the absent value

// The string lists of each section in stored order, as member tables.
using StringSetField = OrderedStringSet CoreDenyListFilterData::*;
// Both write_filter_sets and read_filter_sets walk this table, which keeps the two directions in
// step. The sets are stored without names, so moving, adding or removing an entry changes the
// stored layout and makes earlier data decode into the wrong fields.
constexpr StringSetField kFilterSetsBeforeGuards[] = {
    &CoreDenyListFilterData::stopwords,
    &CoreDenyListFilterData::allow_list,
    &CoreDenyListFilterData::person_stopwords,
    &CoreDenyListFilterData::person_trailing_nouns,
    &CoreDenyListFilterData::address_trailing_nouns,
    &CoreDenyListFilterData::address_stopwords,
    &CoreDenyListFilterData::address_jurisdiction_prefixes,
    &CoreDenyListFilterData::street_types,
    &CoreDenyListFilterData::address_component_terms,
    &CoreDenyListFilterData::ambiguous_street_type_terms,
    &CoreDenyListFilterData::first_names,
    &CoreDenyListFilterData::generic_roles,
    &CoreDenyListFilterData::page_footer_markers,
    &CoreDenyListFilterData::number_abbrev_prefixes,
    &CoreDenyListFilterData::sentence_starters,
    &CoreDenyListFilterData::trailing_address_word_exclusions,
    &CoreDenyListFilterData::document_heading_words,
    &CoreDenyListFilterData::document_heading_ordinal_markers,
    &CoreDenyListFilterData::defined_term_cues,
};
// Kept apart from the first table because the signing place guards, which are not plain string
// sets, are stored between the two groups. A set added here lands after the guards in the stream.
constexpr StringSetField kFilterSetsAfterGuards[] = {
    &CoreDenyListFilterData::title_tokens,
    &CoreDenyListFilterData::unit_designators,
    &CoreDenyListFilterData::in_name_connectors,
    &CoreDenyListFilterData::us_state_abbreviations,
};

using StringList = std::vector<std::string>;
// Order of the lists that follow the rules in the trigger section. The writer and the reader share
// it, so the position in this table is the only thing that ties a stored list to its member.
constexpr StringList CoreTriggerData::*kTriggerLists[] = {
    &CoreTriggerData::address_stop_keywords,
    &CoreTriggerData::party_position_terms,
    &CoreTriggerData::legal_form_suffixes,
    &CoreTriggerData::post_nominals,
    &CoreTriggerData::sentence_terminal_currency_terms,
    &CoreTriggerData::phone_extension_labels,
    &CoreTriggerData::number_markers,
    &CoreTriggerData::number_labels,
    &CoreTriggerData::person_field_labels,
};

// Stored order of the legal form lists, again shared by both directions. The lowercase bridge
// words are missing here because that list may be absent and is stored after these with a tag of
// its own.
constexpr StringList CoreLegalFormData::*kLegalFormLists[] = {
    &CoreLegalFormData::suffixes,
    &CoreLegalFormData::non_ascii_name_short_suffixes,
    &CoreLegalFormData::normalized_boundary_suffixes,
    &CoreLegalFormData::normalized_in_name_words,
    &CoreLegalFormData::normalized_suffix_words,
    &CoreLegalFormData::role_heads,
    &CoreLegalFormData::sentence_verb_indicators,
    &CoreLegalFormData::clause_noun_heads,
    &CoreLegalFormData::connector_prose_heads,
    &CoreLegalFormData::structural_single_cap_prefixes,
    &CoreLegalFormData::leading_clause_phrases,
    &CoreLegalFormData::leading_clause_direct_prefixes,
    &CoreLegalFormData::connector_words,
    &CoreLegalFormData::and_connector_words,
    &CoreLegalFormData::in_name_prepositions,
    &CoreLegalFormData::company_suffix_words,
    &CoreLegalFormData::comma_gated_direct_prefixes,
    &CoreLegalFormData::institutional_heads,
    &CoreLegalFormData::institutional_complement_heads,
    &CoreLegalFormData::institutional_complement_starters,
    &CoreLegalFormData::institutional_complement_connectors,
    &CoreLegalFormData::institutional_generic_words,
    &CoreLegalFormData::institutional_prefix_generic_words,
};

// Each slice is stored as its start followed by its end, in this order. The bounds are written as
// they stand, even when write_pattern_list leaves out the literal patterns.
constexpr CorePatternSlice CoreSearchSlices::*kSlices[] = {
    &CoreSearchSlices::regex,     &CoreSearchSlices::custom_regex, &CoreSearchSlices::legal_forms,
    &CoreSearchSlices::triggers,  &CoreSearchSlices::deny_list,    &CoreSearchSlices::street_types,
    &CoreSearchSlices::gazetteer, &CoreSearchSlices::countries,    &CoreSearchSlices::hotwords,
};

// ---------------------------------------------------------------- writing

void write_pattern(CompactWriter& w, const CoreSearchPattern& p) {
  // The alternative's position in the variant is the stored kind. Reordering the variant therefore
  // changes the format and must be matched by the case numbers in read_pattern.
  w.enum_index(static_cast<std::uint32_t>(p.value.index()));
  std::visit(
      [&](const auto& v) {
        using V = std::remove_cvref_t<decltype(v)>;
        // Every alternative has a text, and it goes before any options, which lets read_pattern
        // fetch it once before it branches on the kind. Literal and Regex match none of the
        // branches below and end here.
        w.string(v.pattern);
        if constexpr (std::is_same_v<V, CoreSearchPattern::LiteralWithOptions>) {
          write_compact(w, v.case_insensitive);
          write_compact(w, v.whole_words);
        } else if constexpr (std::is_same_v<V, CoreSearchPattern::RegexWithOptions>) {
          w.boolean(v.lazy);
          write_compact(w, v.prefilter_any);
          write_compact(w, v.prefilter_case_insensitive);
          write_compact(w, v.prefilter_regex);
          // The tag is written even when the value is absent, since the reader expects one in this
          // place. The width is stored through u64, while read_pattern accepts only values that
          // fit 32 bits.
          w.option_tag(v.prefilter_window_bytes.has_value());
          if (v.prefilter_window_bytes) w.u64(*v.prefilter_window_bytes);
          w.option_tag(v.prepared_artifact_policy.has_value());
          if (v.prepared_artifact_policy) w.enum_index(static_cast<std::uint32_t>(*v.prepared_artifact_policy));
        } else if constexpr (std::is_same_v<V, CoreSearchPattern::Fuzzy>) {
          w.option_tag(v.distance.has_value());
          if (v.distance) w.u8(*v.distance);
        }
      },
      p.value);
}

// A list of only plain literals is left out: the engines come from the
// artifacts, and nothing else reads the texts.
void write_pattern_list(CompactWriter& w, const CoreSearchPatterns& patterns, bool elide_plain_literals) {
  // True for an empty list as well, which then writes the same zero count either way. A single
  // pattern of another kind makes this false and keeps the whole list, plain literals included, so
  // positions within a stored list never shift.
  const bool all_plain = std::all_of(patterns.begin(), patterns.end(), [](const CoreSearchPattern& p) {
    return std::holds_alternative<CoreSearchPattern::Literal>(p.value);
  });
  // Only the literal list is written with this flag set. After such a write the reader sees a
  // count of zero and returns an empty pattern list, not the original texts.
  if (elide_plain_literals && all_plain) {
    w.count(0);
    return;
  }
  w.count(patterns.size());
  for (const auto& p : patterns) write_pattern(w, p);
}

// Called three times in a row for the regex, custom regex and literal options. The block has no
// tag or length, so its eight values must keep the order that read_options uses.
void write_options(CompactWriter& w, const CoreSearchOptions& o) {
  w.boolean(o.literal_case_insensitive);
  w.boolean(o.literal_whole_words);
  w.boolean(o.regex_whole_words);
  w.boolean(o.regex_overlap_all);
  w.enum_index(static_cast<std::uint32_t>(o.regex_artifact_policy));
  w.boolean(o.fuzzy_case_insensitive);
  w.boolean(o.fuzzy_whole_words);
  w.boolean(o.fuzzy_normalize_diacritics);
}

// Writes the record count and then each record's fields in turn. The score and the flag use the
// direct f64 and boolean calls while read_regex_meta goes through read_compact, so both routes
// have to agree on the encoding.
void write_regex_meta(CompactWriter& w, const std::vector<CoreRegexMatchMeta>& metas) {
  w.count(metas.size());
  for (const auto& m : metas) {
    w.string(m.label);
    w.f64(m.score);
    w.option_tag(m.source_detail.has_value());
    if (m.source_detail) w.enum_index(static_cast<std::uint32_t>(*m.source_detail));
    w.boolean(m.requires_validation);
    write_compact(w, m.validator_id);
    write_compact(w, m.validator_input);
    write_compact(w, m.min_byte_length);
  }
}

// Stores the set in the order it is held. Sorting and removal of duplicates happen on the reading
// side, in read_string_set.
void write_string_set(CompactWriter& w, const OrderedStringSet& set) { write_compact(w, set); }

void write_index_lists(CompactWriter& w, const std::vector<std::vector<std::uint32_t>>& lists) {
  write_compact(w, lists);
}

// Picks one of three stored forms from what the groups hold, and the leading index tells
// read_string_groups which one follows. Groups with nothing set fall through to form 1 with an
// empty table and no lists.
void write_string_groups(CompactWriter& w, const CompactStringGroups& g) {
  // A nonzero entry count wins over everything else: only the number is stored, and the table and
  // lists are not written. That is why this test has to come before the one on entry_group_ids.
  if (g.entry_count != 0) {
    w.enum_index(0);
    w.u64(g.entry_count);
  } else if (!g.entry_group_ids.empty()) {
    w.enum_index(2);
    write_compact(w, g.table);
    write_index_lists(w, g.distinct_groups);
    write_compact(w, g.entry_group_ids);
  } else {
    w.enum_index(1);
    write_compact(w, g.table);
    write_index_lists(w, g.groups);
  }
}

// Used for the filters inside the deny list and for the separate false positive filters. An absent
// value is a lone tag; a present one is followed by the first table's sets, the counted guards and
// the second table's sets.
void write_filter_sets(CompactWriter& w, const std::optional<CoreDenyListFilterData>& filters) {
  w.option_tag(filters.has_value());
  if (!filters) return;
  for (auto field : kFilterSetsBeforeGuards) write_string_set(w, (*filters).*field);
  w.count(filters->signing_place_guards.size());
  for (const auto& guard : filters->signing_place_guards) {
    write_string_set(w, guard.prefix_phrases);
    write_string_set(w, guard.suffix_phrases);
  }
  for (auto field : kFilterSetsAfterGuards) write_string_set(w, (*filters).*field);
}

// The deny-list texts are replaced by their two literal flags, unless the
// configuration came from a package and holds only the flags already.
void write_deny_list(CompactWriter& w, const CoreDenyListData& d) {
  write_string_groups(w, d.labels);
  write_string_groups(w, d.custom_labels);
  // Both branches produce the same layout: an empty originals list, the entry count and two
  // bitsets. With no texts at hand the stored metadata is passed on unchanged, so writing a
  // configuration again after reading it does not lose the flags.
  if (d.originals.empty()) {
    w.count(0);
    w.u64(d.pattern_meta.count);
    w.byte_string(d.pattern_meta.has_alphanumeric);
    w.byte_string(d.pattern_meta.short_upper_acronym);
  } else {
    const std::size_t n = d.originals.size();
    std::vector<vk::search::LiteralFlags> flags;
    flags.reserve(n);
    for (const auto& text : d.originals) flags.push_back(vk::search::compute_literal_flags(text));
    // One bit per text, rounded up to whole bytes: 10 texts need (10 + 7) / 8 = 2 bytes. Both
    // vectors start at zero, so the unused high bits of the last byte stay clear.
    std::vector<std::uint8_t> alnum((n + 7) / 8, 0), acronym((n + 7) / 8, 0);
    for (std::size_t i = 0; i < n; ++i) {
      // Lowest bit first within each byte. Text 9 goes to byte 9 / 8 = 1 with mask 1 << (9 % 8) =
      // 2.
      const auto bit = static_cast<std::uint8_t>(1u << (i % 8));
      if (flags[i].has_alphanumeric) alnum[i / 8] |= bit;
      if (flags[i].short_upper_acronym) acronym[i / 8] |= bit;
    }
    // The zero count fills the slot where read_deny_list reads the originals. Without it the
    // reader would take the entry count for the length of that list.
    w.count(0);  // originals
    w.u64(n);
    w.byte_string(alnum);
    w.byte_string(acronym);
  }
  write_string_groups(w, d.sources);
  write_filter_sets(w, d.filters);
}

// The rules go through their own record encoding, followed by the lists in table order. It is
// called through write_optional, which has already stored the presence tag.
void write_trigger_data(CompactWriter& w, const CoreTriggerData& t) {
  write_compact(w, t.rules);
  for (auto field : kTriggerLists) write_compact(w, t.*field);
}

void write_legal_form_data(CompactWriter& w, const CoreLegalFormData& l) {
  for (auto field : kLegalFormLists) write_compact(w, l.*field);
  // Presence is stored as an enum index of 0 or 1, not as an option tag, and read_legal_form_data
  // reads it the same way. A list that is present but empty stores 1 and a zero count, so it
  // remains distinct from an absent one.
  w.enum_index(l.lowercase_bridge_words ? 1 : 0);
  if (l.lowercase_bridge_words) write_compact(w, *l.lowercase_bridge_words);
}

// The mode is stored first, as its numeric value. The cast to the base record then selects the
// encoding of that record for the remaining fields, which does not cover the mode.
void write_name_corpus_data(CompactWriter& w, const CoreNameCorpusData& n) {
  w.enum_index(static_cast<std::uint32_t>(n.mode));
  write_compact(w, static_cast<const vk::config::BindingNameCorpusData&>(n));
}

// Stores a presence tag and, for a present value, whatever the given function writes. It serves
// the sections that have handwritten writers; the reader counterpart is read_optional.
template <class T, class Write>
void write_optional(CompactWriter& w, const std::optional<T>& value, Write&& write) {
  w.option_tag(value.has_value());
  if (value) write(w, *value);
}

// ---------------------------------------------------------------- reading

Decoded<CoreSearchPattern> read_pattern(CompactReader& r) {
  // An index outside the known kinds comes back as an error here, so the default case below is
  // reached only by the last kind, Fuzzy.
  auto kind = r.enum_index(kPatternKinds);
  if (!kind) return std::unexpected(kind.error());
  std::string text;
  VK_READ(read_compact(r, text));
  switch (*kind) {
    case 0:
      return CoreSearchPattern{CoreSearchPattern::Literal{std::move(text)}};
    case 1: {
      CoreSearchPattern::LiteralWithOptions p{std::move(text)};
      VK_READ(read_compact(r, p.case_insensitive));
      VK_READ(read_compact(r, p.whole_words));
      return CoreSearchPattern{std::move(p)};
    }
    case 2:
      return CoreSearchPattern{CoreSearchPattern::Regex{std::move(text)}};
    case 3: {
      CoreSearchPattern::RegexWithOptions p;
      p.pattern = std::move(text);
      // The fields must be read in exactly the order write_pattern stores them, since nothing in
      // the stream names them. The two optional ones at the end each start with a tag.
      VK_READ(read_compact(r, p.lazy));
      VK_READ(read_compact(r, p.prefilter_any));
      VK_READ(read_compact(r, p.prefilter_case_insensitive));
      VK_READ(read_compact(r, p.prefilter_regex));
      auto has_window = r.option_tag();
      if (!has_window) return std::unexpected(has_window.error());
      if (*has_window) {
        auto window = r.u64();
        if (!window) return std::unexpected(window.error());
        // The prepared search holds windows of 32 bits; a wider one could
        // only be cut, which would change what the prefilter admits.
        if (*window > std::numeric_limits<std::uint32_t>::max()) return compact_fail(CompactError::InvalidValue);
        p.prefilter_window_bytes = static_cast<std::uint32_t>(*window);
      }
      auto has_policy = r.option_tag();
      if (!has_policy) return std::unexpected(has_policy.error());
      if (*has_policy) {
        // The bound of 2 covers the stored policy values 0 and 1. It has to be checked before the
        // cast, which would accept any number; read_options does the same for its own policy.
        auto policy = r.enum_index(2);
        if (!policy) return std::unexpected(policy.error());
        p.prepared_artifact_policy = static_cast<ArtifactPolicy>(*policy);
      }
      return CoreSearchPattern{std::move(p)};
    }
    default: {
      CoreSearchPattern::Fuzzy p{std::move(text)};
      auto has_distance = r.option_tag();
      if (!has_distance) return std::unexpected(has_distance.error());
      if (*has_distance) {
        auto distance = r.u8();
        if (!distance) return std::unexpected(distance.error());
        p.distance = *distance;
      }
      return CoreSearchPattern{std::move(p)};
    }
  }
}

// Appends to the list it is given, so callers pass an empty one. An error in any pattern stops the
// read and leaves the earlier patterns in the list, which decode_core_search_config discards along
// with the whole configuration.
Decoded<void> read_pattern_list(CompactReader& r, CoreSearchPatterns& out) {
  auto n = r.count();
  if (!n) return std::unexpected(n.error());
  // The declared count is not used directly as a capacity but goes through reservable together
  // with the element size. This sets capacity only: elements are added one by one after each has
  // been decoded.
  out.reserve(r.reservable(*n, sizeof(CoreSearchPattern)));
  for (std::uint64_t i = 0; i < *n; ++i) {
    auto p = read_pattern(r);
    if (!p) return std::unexpected(p.error());
    out.push_back(std::move(*p));
  }
  return {};
}

Decoded<void> read_options(CompactReader& r, CoreSearchOptions& o) {
  VK_READ(read_compact(r, o.literal_case_insensitive));
  VK_READ(read_compact(r, o.literal_whole_words));
  VK_READ(read_compact(r, o.regex_whole_words));
  VK_READ(read_compact(r, o.regex_overlap_all));
  auto policy = r.enum_index(2);
  if (!policy) return std::unexpected(policy.error());
  o.regex_artifact_policy = static_cast<ArtifactPolicy>(*policy);
  VK_READ(read_compact(r, o.fuzzy_case_insensitive));
  VK_READ(read_compact(r, o.fuzzy_whole_words));
  VK_READ(read_compact(r, o.fuzzy_normalize_diacritics));
  return {};
}

// Mirrors write_regex_meta field by field. Each record is built in a local and appended only once
// all its fields have been read, so the list holds no half-filled record.
Decoded<void> read_regex_meta(CompactReader& r, std::vector<CoreRegexMatchMeta>& out) {
  auto n = r.count();
  if (!n) return std::unexpected(n.error());
  out.reserve(r.reservable(*n, sizeof(CoreRegexMatchMeta)));
  for (std::uint64_t i = 0; i < *n; ++i) {
    CoreRegexMatchMeta m;
    VK_READ(read_compact(r, m.label));
    VK_READ(read_compact(r, m.score));
    auto has_detail = r.option_tag();
    if (!has_detail) return std::unexpected(has_detail.error());
    if (*has_detail) {
      auto detail = r.enum_index(kSourceDetails);
      if (!detail) return std::unexpected(detail.error());
      m.source_detail = static_cast<vk::core::SourceDetail>(*detail);
    }
    VK_READ(read_compact(r, m.requires_validation));
    VK_READ(read_compact(r, m.validator_id));
    VK_READ(read_compact(r, m.validator_input));
    VK_READ(read_compact(r, m.min_byte_length));
    out.push_back(std::move(m));
  }
  return {};
}

// Items may arrive in any order; a repeated one is kept once.
Decoded<void> read_string_set(CompactReader& r, OrderedStringSet& out) {
  auto n = r.count();
  if (!n) return std::unexpected(n.error());
  // Replaces earlier content, unlike the list readers above, which append.
  out.clear();
  for (std::uint64_t i = 0; i < *n; ++i) {
    std::string s;
    VK_READ(read_compact(r, s));
    out.push_back(std::move(s));
  }
  // std::unique removes only neighbouring repeats, so the items must be in order first. Stored
  // items "b", "a", "b" become "a", "b", "b" and then "a", "b". Input that is already in order
  // skips the sort.
  if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return {};
}

Decoded<void> read_index_lists(CompactReader& r, std::vector<std::vector<std::uint32_t>>& out) {
  auto n = r.count();
  if (!n) return std::unexpected(n.error());
  out.reserve(r.reservable(*n, sizeof(std::vector<std::uint32_t>)));
  for (std::uint64_t i = 0; i < *n; ++i) {
    auto inner = r.count();
    if (!inner) return std::unexpected(inner.error());
    std::vector<std::uint32_t> list;
    // Rounds the capacity up to a power of two, so 5 indexes ask for room for 8. The comparison
    // with the remaining bytes comes first: it skips the reservation for counts beyond them and
    // keeps bit_ceil away from values whose next power of two does not fit, where its behaviour is
    // undefined.
    if (*inner > 2 && *inner <= r.remaining()) list.reserve(r.reservable(std::bit_ceil(*inner), sizeof(std::uint32_t)));
    for (std::uint64_t j = 0; j < *inner; ++j) {
      auto index = r.u32();
      if (!index) return std::unexpected(index.error());
      list.push_back(*index);
    }
    out.push_back(std::move(list));
  }
  return {};
}

// Restores one of the three forms of write_string_groups. Each branch replaces or resets the whole
// object, so no fields of an earlier form survive beside the new ones.
Decoded<void> read_string_groups(CompactReader& r, CompactStringGroups& g) {
  auto form = r.enum_index(3);
  if (!form) return std::unexpected(form.error());
  switch (*form) {
    case 0: {
      auto n = r.u64();
      if (!n) return std::unexpected(n.error());
      // The reset leaves the table and all lists empty, and the count alone describes the groups.
      g = CompactStringGroups{};
      g.entry_count = *n;
      break;
    }
    case 1: {
      std::vector<std::string> table;
      std::vector<std::vector<std::uint32_t>> lists;
      VK_READ(read_compact(r, table));
      VK_READ(read_index_lists(r, lists));
      // The plain lists are handed to the builder instead of being stored directly, so the layout
      // in memory is the one it returns. A later write chooses its form from that result.
      g = build_compact_string_groups(std::move(table), std::move(lists));
      break;
    }
    default: {
      g = CompactStringGroups{};
      VK_READ(read_compact(r, g.table));
      VK_READ(read_index_lists(r, g.distinct_groups));
      VK_READ(read_compact(r, g.entry_group_ids));
      break;
    }
  }
  // Runs after every form, because each part can decode properly while the parts do not fit
  // together. Any reported defect turns into InvalidValue, so callers get no groups that failed
  // this check.
  if (vk::search::string_groups_defect(g.entry_count, g.table.size(), g.groups, g.distinct_groups,
                                       g.entry_group_ids))
    return compact_fail(CompactError::InvalidValue);
  return {};
}

Decoded<void> read_filter_sets(CompactReader& r, std::optional<CoreDenyListFilterData>& out) {
  auto present = r.option_tag();
  if (!present) return std::unexpected(present.error());
  // An absent section leaves the target untouched, so it has to be empty beforehand. The
  // configuration being decoded starts with fresh members, which meets this.
  if (!*present) return {};
  // The value is created in place and filled through the reference. If a later read fails, the
  // optional stays engaged with partial content, and the caller must drop it on error.
  CoreDenyListFilterData& f = out.emplace();
  for (auto field : kFilterSetsBeforeGuards) VK_READ(read_string_set(r, f.*field));
  auto guards = r.count();
  if (!guards) return std::unexpected(guards.error());
  f.signing_place_guards.reserve(r.reservable(*guards, sizeof(CoreSigningPlaceGuard)));
  for (std::uint64_t i = 0; i < *guards; ++i) {
    CoreSigningPlaceGuard guard;
    VK_READ(read_string_set(r, guard.prefix_phrases));
    VK_READ(read_string_set(r, guard.suffix_phrases));
    f.signing_place_guards.push_back(std::move(guard));
  }
  for (auto field : kFilterSetsAfterGuards) VK_READ(read_string_set(r, f.*field));
  return {};
}

// Reads the layout shared by both branches of write_deny_list. Originals are still read as a real
// list, although the writer stores it empty, and the flags go straight to the pattern metadata.
Decoded<void> read_deny_list(CompactReader& r, CoreDenyListData& d) {
  VK_READ(read_string_groups(r, d.labels));
  VK_READ(read_string_groups(r, d.custom_labels));
  VK_READ(read_compact(r, d.originals));
  VK_READ(read_compact(r, d.pattern_meta.count));
  VK_READ(read_compact(r, d.pattern_meta.has_alphanumeric));
  VK_READ(read_compact(r, d.pattern_meta.short_upper_acronym));
  // The count and the two bitsets are stored separately, so their agreement has to be checked once
  // all three are read. A mismatch ends the decode with InvalidValue.
  if (vk::search::check_pattern_metadata_bitsets(d.pattern_meta.count, d.pattern_meta.has_alphanumeric,
                                                 d.pattern_meta.short_upper_acronym))
    return compact_fail(CompactError::InvalidValue);
  VK_READ(read_string_groups(r, d.sources));
  return read_filter_sets(r, d.filters);
}

Decoded<void> read_trigger_data(CompactReader& r, CoreTriggerData& t) {
  VK_READ(read_compact(r, t.rules));
  for (auto field : kTriggerLists) VK_READ(read_compact(r, t.*field));
  return {};
}

// Fills the lists in table order and then reads the presence index. The bridge words are created
// only for index 1; index 0 leaves them absent.
Decoded<void> read_legal_form_data(CompactReader& r, CoreLegalFormData& l) {
  for (auto field : kLegalFormLists) VK_READ(read_compact(r, l.*field));
  auto policy = r.enum_index(2);
  if (!policy) return std::unexpected(policy.error());
  if (*policy == 1) VK_READ(read_compact(r, l.lowercase_bridge_words.emplace()));
  return {};
}

// Reads the mode and then lets the base record's reader fill the rest in place. The cast yields a
// reference to the base part of the same object, so no copy is made and the mode already set is
// kept.
Decoded<void> read_name_corpus_data(CompactReader& r, CoreNameCorpusData& n) {
  auto mode = r.enum_index(2);
  if (!mode) return std::unexpected(mode.error());
  n.mode = static_cast<vk::config::NameCorpusMode>(*mode);
  return read_compact(r, static_cast<vk::config::BindingNameCorpusData&>(n));
}

// Creates the value only when the tag says it is present, then passes it to the given reader. The
// target must start out empty, as an absent tag does not clear it.
template <class T, class Read>
Decoded<void> read_optional(CompactReader& r, std::optional<T>& out, Read&& read) {
  auto present = r.option_tag();
  if (!present) return std::unexpected(present.error());
  if (!*present) return {};
  return read(r, out.emplace());
}

}  // namespace

// Fixes the order of the whole configuration; decode_core_search_config has to repeat it line for
// line. Most sections carry no name to realign on, so a field added, moved or dropped must change
// in both functions together.
void write_core_search_config(CompactWriter& w, const CoreSearchConfig& c) {
  write_pattern_list(w, c.regex_patterns, false);
  write_pattern_list(w, c.custom_regex_patterns, false);
  // The only list written with elision on. Regex and custom regex patterns are stored in full even
  // if every entry happened to be a plain literal.
  write_pattern_list(w, c.literal_patterns, true);
  write_options(w, c.regex_options);
  write_options(w, c.custom_regex_options);
  write_options(w, c.literal_options);
  for (auto slice : kSlices) {
    w.u32((c.slices.*slice).start);
    w.u32((c.slices.*slice).end);
  }
  write_regex_meta(w, c.regex_meta);
  write_regex_meta(w, c.custom_regex_meta);
  write_compact(w, c.allowed_labels);
  w.f64(c.threshold);
  w.boolean(c.confidence_boost);
  write_optional(w, c.deny_list_data, write_deny_list);
  write_filter_sets(w, c.false_positive_filters);
  write_compact(w, c.gazetteer_data);
  write_compact(w, c.country_data);
  write_compact(w, c.hotword_data);
  write_optional(w, c.trigger_data, write_trigger_data);
  write_optional(w, c.legal_form_data, write_legal_form_data);
  write_compact(w, c.address_seed_data);
  write_compact(w, c.zone_data);
  write_compact(w, c.address_context_data);
  write_compact(w, c.coreference_data);
  write_optional(w, c.name_corpus_data, write_name_corpus_data);
  write_compact(w, c.signature_data);
  write_compact(w, c.date_data);
  write_compact(w, c.monetary_data);
}

// Builds the configuration in a local and returns it only after every section has been read. The
// first error leaves through VK_READ, so the caller receives either a complete configuration or an
// error, not a partial one.
Decoded<CoreSearchConfig> decode_core_search_config(CompactReader& r) {
  CoreSearchConfig c;
  VK_READ(read_pattern_list(r, c.regex_patterns));
  VK_READ(read_pattern_list(r, c.custom_regex_patterns));
  VK_READ(read_pattern_list(r, c.literal_patterns));
  VK_READ(read_options(r, c.regex_options));
  VK_READ(read_options(r, c.custom_regex_options));
  VK_READ(read_options(r, c.literal_options));
  for (auto slice : kSlices) {
    VK_READ(read_compact(r, (c.slices.*slice).start));
    VK_READ(read_compact(r, (c.slices.*slice).end));
  }
  VK_READ(read_regex_meta(r, c.regex_meta));
  VK_READ(read_regex_meta(r, c.custom_regex_meta));
  VK_READ(read_compact(r, c.allowed_labels));
  VK_READ(read_compact(r, c.threshold));
  VK_READ(read_compact(r, c.confidence_boost));
  VK_READ(read_optional(r, c.deny_list_data, read_deny_list));
  VK_READ(read_filter_sets(r, c.false_positive_filters));
  VK_READ(read_compact(r, c.gazetteer_data));
  VK_READ(read_compact(r, c.country_data));
  VK_READ(read_compact(r, c.hotword_data));
  VK_READ(read_optional(r, c.trigger_data, read_trigger_data));
  VK_READ(read_optional(r, c.legal_form_data, read_legal_form_data));
  VK_READ(read_compact(r, c.address_seed_data));
  VK_READ(read_compact(r, c.zone_data));
  VK_READ(read_compact(r, c.address_context_data));
  VK_READ(read_compact(r, c.coreference_data));
  VK_READ(read_optional(r, c.name_corpus_data, read_name_corpus_data));
  VK_READ(read_compact(r, c.signature_data));
  VK_READ(read_compact(r, c.date_data));
  VK_READ(read_compact(r, c.monetary_data));
  return c;
}

// Decodes the binding form of the configuration, which is a different type from the one above. The
// entire order comes from its record description, so there is no handwritten field sequence to
// maintain here.
Decoded<vk::config::BindingPreparedSearchConfig> decode_binding_search_config(CompactReader& r) {
  vk::config::BindingPreparedSearchConfig c;
  VK_READ(read_compact(r, c));
  return c;
}

}  // namespace vk::packages
