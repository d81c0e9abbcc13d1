// The literal pattern family (deny-list entries, street types, gazetteer
// names, countries) with its options and slices, the detector data aligned
// with the gazetteer and country slices, and the custom regex metadata.

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "../sections.hpp"
#include "shared_lists.hpp"
#include "vk/core/deny_list_dictionary.hpp"
#include "vk/text/chars.hpp"
#include "vk/unicode.hpp"

namespace vk::rules::sections {

namespace {

// countries.json: language -> (code -> name) and code -> aliases, each in
// file order.
struct RawCountryData {
  // Outer key is the language, inner key the country code. build_country_match_data goes through
  // every language, not just the configured ones.
  LanguagePairs<EntryList> names;
  EntryList aliases;
};
constexpr auto json_describe(json::type_tag<RawCountryData>) {
  using T = RawCountryData;
  return json::lenient_record<T>("RawCountryData", json::field("names", &T::names, json::defaulted),
                                 json::field("aliases", &T::aliases, json::defaulted));
}

// ambiguous-country-surfaces.json: surfaces that collide with common words.
struct AmbiguousSurfaces {
  std::vector<std::string> words;
};
constexpr auto json_describe(json::type_tag<AmbiguousSurfaces>) {
  return json::lenient_record<AmbiguousSurfaces>("AmbiguousSurfaces",
                                                 json::field("words", &AmbiguousSurfaces::words, json::defaulted));
}

// One unique gazetteer surface with the label of the last entry naming it.
struct GazetteerSurface {
  std::string surface;
  std::string label;
};

// Keeps surfaces in the order they first appear. If a first entry labelled x and a later one
// labelled y both name "Nord", there is one row, at the first position, with label y.
// build_gazetteer_match_data and build_literal_patterns both call this, and their rows line up
// only because they get the same sequence.
std::vector<GazetteerSurface> index_record_names(const std::vector<config::GazetteerEntry>& entries) {
  std::vector<GazetteerSurface> surfaces;
  std::unordered_map<std::string, std::size_t> positions;
  auto insert_record_name = [&](const config::GazetteerEntry& entry, const std::string& surface) {
    auto [it, inserted] = positions.try_emplace(surface, surfaces.size());
    if (inserted)
      surfaces.push_back(GazetteerSurface{surface, entry.label});
    else
      surfaces[it->second].label = entry.label;
  };
  for (const auto& entry : entries) {
    insert_record_name(entry, entry.canonical);
    for (const auto& variant : entry.variants) insert_record_name(entry, variant);
  }
  return surfaces;
}

// Surfaces of this many UTF-16 code units or more also get a fuzzy pattern.
constexpr std::size_t kFuzzyMinUtf16Length = 4;
constexpr std::uint32_t kFuzzyDistance = 2;
// Score of a custom regex that names none.
constexpr double kCustomRegexScore = 0.9;

// Shared by the gazetteer data and the pattern builder. Both must use the same test, or one would
// produce rows that the other lacks.
bool gazetteer_on(const AssemblyContext& ctx) { return ctx.pipeline.enable_gazetteer && !ctx.gazetteer.empty(); }

// Country records being collected: one per lowercase surface, first kept.
struct CountryRecords {
  TextSet ambiguous;  // lowercase surfaces dropped outright
  TextSet seen;       // lowercase surfaces taken
  std::vector<std::string> surfaces;
  config::BindingCountryMatchData data;

  void add(std::string_view surface, const std::string& code, config::BindingCountryVariantKind kind) {
    const std::string_view trimmed = trim_white_space(surface);
    // Blank surfaces are dropped before they could become an empty pattern.
    if (trimmed.empty()) return;
    std::string normalized = core::normalize_dictionary_punctuation(trimmed);
    // Compared after punctuation normalization, in lower case. A hit returns before the apostrophe
    // step, so an ambiguous surface yields no ASCII variant either.
    if (!ambiguous.empty() && ambiguous.contains(lowercase(normalized))) return;
    take(std::move(normalized), code, kind);
    // A typographic apostrophe also gives the ASCII spelling.
    if (trimmed.find("\u2018") != std::string_view::npos || trimmed.find("\u2019") != std::string_view::npos) {
      std::string ascii;
      for (std::size_t i = 0; i < trimmed.size();) {
        // Both typographic quotes take three bytes in UTF-8, and substr shortens itself near the
        // end of the text. Other characters are copied byte by byte, which keeps multi-byte ones
        // intact.
        const std::string_view rest = trimmed.substr(i, 3);
        if (rest == "\u2018" || rest == "\u2019") {
          ascii += '\'';
          i += rest.size();
        } else {
          ascii += trimmed[i++];
        }
      }
      // If normalization already produced the same spelling, take finds it in seen and this call
      // adds nothing.
      take(core::normalize_dictionary_punctuation(ascii), code, kind);
    }
  }

  // Appends one element to each of the four lists or to none, so surfaces, labels, iso_codes and
  // variants stay aligned by index. The first surface with a given lowercase form keeps its code
  // and kind.
  void take(std::string normalized, const std::string& code, config::BindingCountryVariantKind kind) {
    if (!seen.insert(lowercase(normalized)).second) return;
    surfaces.push_back(std::move(normalized));
    data.labels.emplace_back("country");
    data.iso_codes.push_back(code);
    data.variants.push_back(kind);
  }
};

// Unicode Alphabetic or Numeric at both ends of a non-empty text.
bool edge_test(std::string_view text) {
  if (text.empty()) return false;
  const auto first = unicode::decode_utf8(text, 0);
  // The last byte may lie inside a multi-byte character, so its start is looked up before
  // decoding. "abc" passes, while "a.s." fails on its final full stop. Undecodable ends also give
  // false.
  const std::size_t last_start = vk::text::char_start(text, text.size() - 1);
  const auto last = unicode::decode_utf8(text, last_start);
  return first && last && unicode::is_alphanumeric(first->cp) && unicode::is_alphanumeric(last->cp);
}

// Per original of the deny-list section: whether its sources include the
// custom deny list (indexes outside the table skipped).
std::vector<bool> custom_originals(const config::BindingDenyListMatchData& data) {
  std::vector<bool> custom(data.originals.size(), false);
  // Bounded by both lengths: an original without a row of source indices stays marked as not
  // custom.
  for (std::size_t i = 0; i < data.originals.size() && i < data.source_indices.size(); ++i)
    for (const std::uint32_t index : data.source_indices[i])
      if (index < data.source_table.size() && data.source_table[index] == core::kCustomDenyListSource)
        custom[i] = true;
  return custom;
}

config::BindingSearchPattern literal(std::string_view kind, std::string text) {
  // Sets the kind and text only. Word, case and distance settings keep their defaults until the
  // caller changes them.
  config::BindingSearchPattern p;
  p.kind = std::string(kind);
  p.pattern = std::move(text);
  return p;
}

std::uint32_t saturate_u32(std::uint64_t n) {
  // Values above 4294967295 become 4294967295 instead of wrapping around to a small offset.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

Status build_gazetteer_match_data(AssemblyState& state) {
  if (!gazetteer_on(state.ctx)) return {};
  const auto surfaces = index_record_names(state.ctx.gazetteer);
  config::BindingGazetteerMatchData data;
  // Writes an exact row for every surface, then a fuzzy row for each one long enough. Surfaces
  // "Nord" and "Lux" give three rows: Nord, Lux, and Nord again as fuzzy, since only Nord reaches
  // four units. build_literal_patterns must emit its gazetteer patterns in this same order.
  for (const auto& s : surfaces) {
    data.labels.push_back(s.label);
    data.is_fuzzy.push_back(false);
  }
  for (const auto& s : surfaces) {
    if (utf16_length(s.surface) < kFuzzyMinUtf16Length) continue;
    data.labels.push_back(s.label);
    data.is_fuzzy.push_back(true);
  }
  state.config.gazetteer_data = std::move(data);
  return {};
}

Status build_country_match_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  // Cleared before the checks, so a run with countries disabled leaves no surfaces from earlier
  // and the country slice comes out empty.
  state.country_surfaces.clear();
  if (ctx.pipeline.enable_countries == std::optional<bool>(false) || !ctx.label_allowed("country")) return {};
  auto ambiguous = read_rule_file<AmbiguousSurfaces>(ctx.files, "ambiguous-country-surfaces.json");
  if (!ambiguous) return std::unexpected(std::move(ambiguous.error()));
  CountryRecords records;
  for (const auto& word : ambiguous->words) records.ambiguous.insert(lowercase(word));
  auto countries = read_rule_file<RawCountryData>(ctx.files, "countries.json");
  if (!countries) return std::unexpected(std::move(countries.error()));
  // Names are added before aliases. Because the first surface is kept, an alias that matches a
  // name in any language is dropped and the row stays marked as Name with that name's code.
  for (const auto& [language, names] : countries->names.entries)
    for (const auto& [code, value] : names.entries)
      if (const std::string* name = value.as_string()) records.add(*name, code, config::BindingCountryVariantKind::Name);
  for (const auto& [code, value] : countries->aliases.entries)
    for (const auto& alias : array_strings(value, false))
      records.add(alias, code, config::BindingCountryVariantKind::Alias);
  // The surfaces go to the state for build_literal_patterns and the parallel lists to the config.
  // Index i in one belongs to index i in the other, so neither may be reordered alone.
  state.country_surfaces = std::move(records.surfaces);
  state.config.country_data = std::move(records.data);
  return {};
}

// Lays out deny list, street types, gazetteer and countries in that order and records where each
// begins and ends. It reads deny_list_data, gazetteer_data and country_surfaces from the state, so
// the steps that fill them have to run first.
Status build_literal_patterns(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  auto& config = state.config;
  const auto* deny_list = config.deny_list_data ? &*config.deny_list_data : nullptr;
  const bool gazetteer = gazetteer_on(ctx);
  std::vector<bool> custom;
  bool custom_without_edges = false;
  if (deny_list) {
    custom = custom_originals(*deny_list);
    for (std::size_t i = 0; i < custom.size(); ++i)
      if (custom[i] && !edge_test(deny_list->originals[i])) custom_without_edges = true;
  }
  // Plain literals with whole-word options for the family, unless a custom
  // entry needs its own word rule or the gazetteer needs per-pattern options.
  const bool plain = !custom_without_edges && !gazetteer;
  // In this mode the deny-list originals are not copied into the patterns. The flag tells the
  // consumer to take them from the deny-list data, and the slices are numbered as if they stood in
  // front.
  const bool from_deny_list_data = deny_list && plain;

  std::vector<config::BindingSearchPattern> patterns;
  if (deny_list && !plain) {
    for (std::size_t i = 0; i < deny_list->originals.size(); ++i) {
      auto p = literal("literal-with-options", deny_list->originals[i]);
      p.case_insensitive = true;
      // Custom entries ask for whole words only when both ends are letters or digits; an entry
      // such as "a.s." ends in a full stop and is matched without that rule. Other entries keep
      // it.
      p.whole_words = custom[i] ? edge_test(deny_list->originals[i]) : true;
      patterns.push_back(std::move(p));
    }
  }
  // Without a deny list patterns is still empty here, so the count is 0.
  const std::uint64_t deny_count = from_deny_list_data ? deny_list->originals.size() : patterns.size();

  // Loaded before the label check, so an unreadable street-type file fails the build even when
  // addresses are not allowed.
  auto street_types = load_street_type_words(ctx.files);
  if (!street_types) return std::unexpected(std::move(street_types.error()));
  std::uint64_t street_count = 0;
  if (ctx.label_allowed("address")) {
    for (auto& word : *street_types) {
      auto p = literal(plain ? "literal" : "literal-with-options", std::move(word));
      if (!plain) {
        p.case_insensitive = true;
        p.whole_words = true;
      }
      patterns.push_back(std::move(p));
    }
    // The words were moved from, but the vector keeps its length, so the size is still the number
    // of patterns added.
    street_count = street_types->size();
  }

  std::uint64_t gazetteer_count = 0;
  if (gazetteer) {
    const auto surfaces = index_record_names(ctx.gazetteer);
    for (const auto& s : surfaces) {
      auto p = literal("literal-with-options", s.surface);
      p.whole_words = false;
      patterns.push_back(std::move(p));
    }
    gazetteer_count = surfaces.size();
    // A second pass, so that all exact patterns come before the fuzzy ones. The length test must
    // match the one in build_gazetteer_match_data, or labels would shift against patterns.
    for (const auto& s : surfaces) {
      if (utf16_length(s.surface) < kFuzzyMinUtf16Length) continue;
      auto p = literal("fuzzy", s.surface);
      p.distance = kFuzzyDistance;
      patterns.push_back(std::move(p));
      ++gazetteer_count;
    }
  }

  for (const auto& surface : state.country_surfaces) {
    auto p = literal(plain ? "literal" : "literal-with-options", surface);
    if (!plain) p.whole_words = true;
    patterns.push_back(std::move(p));
  }
  const std::uint64_t country_count = state.country_surfaces.size();

  config::BindingSearchOptions options;
  options.literal_case_insensitive = true;
  // Global whole-word matching goes with plain literals only; otherwise each literal carries its
  // own setting.
  options.literal_whole_words = plain;
  options.fuzzy_case_insensitive = true;
  const bool any_fuzzy =
      config.gazetteer_data && std::ranges::find(config.gazetteer_data->is_fuzzy, true) != config.gazetteer_data->is_fuzzy.end();
  // One fuzzy row is enough to turn whole-word matching off for fuzzy patterns.
  options.fuzzy_whole_words = !any_fuzzy;
  options.fuzzy_normalize_diacritics = true;

  // Running end offsets, summed in 64 bits and clamped on storing. Counts of 3, 2, 4 and 5 give
  // ends 3, 5, 9 and 14, so the slices are 0 to 3, 3 to 5, 5 to 9 and 9 to 14.
  const std::uint64_t a = deny_count;
  const std::uint64_t s = a + street_count;
  const std::uint64_t g = s + gazetteer_count;
  const std::uint64_t c = g + country_count;
  config.slices.deny_list = config::BindingPatternSlice{0, saturate_u32(a)};
  config.slices.street_types = config::BindingPatternSlice{saturate_u32(a), saturate_u32(s)};
  config.slices.gazetteer = config::BindingPatternSlice{saturate_u32(s), saturate_u32(g)};
  config.slices.countries = config::BindingPatternSlice{saturate_u32(g), saturate_u32(c)};
  // Starts and ends at the total, so it is empty; no hotword patterns are added here.
  config.slices.hotwords = config::BindingPatternSlice{saturate_u32(c), saturate_u32(c)};
  config.literal_patterns = std::move(patterns);
  config.literal_options = options;
  config.literal_patterns_from_deny_list_data = from_deny_list_data;
  return {};
}

Status build_custom_regex_meta(AssemblyState& state) {
  const config::PipelineConfig& pipeline = state.ctx.pipeline;
  // Cleared first, so disabling regexes leaves the list empty.
  state.config.custom_regex_meta.clear();
  if (!pipeline.enable_regex || !pipeline.custom_regexes) return {};
  for (const auto& custom : *pipeline.custom_regexes) {
    // Regexes with a disallowed label leave no gap, so an index here counts only the allowed ones,
    // in configuration order.
    if (!state.ctx.label_allowed(custom.label)) continue;
    state.config.custom_regex_meta.push_back(config::BindingRegexMatchMeta{
        .label = custom.label, .score = custom.score.value_or(kCustomRegexScore), .source_detail = "custom-regex"});
  }
  return {};
}

}  // namespace vk::rules::sections
