#pragma once
// Inputs of configuration assembly besides the pipeline configuration: the
// dictionaries and the gazetteer entries. Keys are camelCase; unknown keys
// are skipped with their values (which may nest to any depth).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vk/json.hpp"

namespace vk::config {

// A JSON object of word lists kept as (key, words) pairs in document order;
// a repeated key gives a second pair.
struct KeyedWordLists {
  std::vector<std::pair<std::string, std::vector<std::string>>> entries;
  friend bool operator==(const KeyedWordLists&, const KeyedWordLists&) = default;
};
inline bool json_read(json::Reader& r, KeyedWordLists& out) {
  return json::read_object_pairs(r, out.entries, "a JSON object");
}
inline void json_write(json::Writer& w, const KeyedWordLists& value) { json::write_object_pairs(w, value.entries); }

enum class DictionaryCategory : std::uint8_t {
  Names,
  Places,
  Addresses,
  Courts,
  Financial,
  Government,
  Healthcare,
  Education,
  Political,
  Organizations,
  International,
};
constexpr auto json_describe(json::type_tag<DictionaryCategory>) {
  return json::enumeration<DictionaryCategory>("Names", "Places", "Addresses", "Courts", "Financial", "Government",
                                               "Healthcare", "Education", "Political", "Organizations",
                                               "International");
}

struct DictionaryMeta {
  std::string label;
  DictionaryCategory category = DictionaryCategory::Names;
  std::optional<std::string> country;
  friend bool operator==(const DictionaryMeta&, const DictionaryMeta&) = default;
};
constexpr auto json_describe(json::type_tag<DictionaryMeta>) {
  using T = DictionaryMeta;
  return json::lenient_record<T>("DictionaryMeta", json::field("label", &T::label),
                                 json::field("category", &T::category), json::field("country", &T::country));
}

// Dictionary name to its metadata, as pairs in document order (a repeated
// name gives a second pair).
struct DictionaryMetaMap {
  std::vector<std::pair<std::string, DictionaryMeta>> entries;
  friend bool operator==(const DictionaryMetaMap&, const DictionaryMetaMap&) = default;
};
inline bool json_read(json::Reader& r, DictionaryMetaMap& out) {
  return json::read_object_pairs(r, out.entries, "a JSON object");
}
inline void json_write(json::Writer& w, const DictionaryMetaMap& value) { json::write_object_pairs(w, value.entries); }

// Every key optional: absent and null both mean "not given".
struct Dictionaries {
  std::optional<KeyedWordLists> first_names;
  std::optional<KeyedWordLists> surnames;
  std::optional<KeyedWordLists> non_western_names;
  std::optional<KeyedWordLists> deny_list;
  std::optional<DictionaryMetaMap> deny_list_meta;
  std::optional<std::vector<std::string>> cities;
  std::optional<KeyedWordLists> cities_by_country;  // used instead of `cities` when given
  friend bool operator==(const Dictionaries&, const Dictionaries&) = default;
};
constexpr auto json_describe(json::type_tag<Dictionaries>) {
  using T = Dictionaries;
  return json::lenient_record<T>("Dictionaries", json::field("firstNames", &T::first_names),
                                 json::field("surnames", &T::surnames),
                                 json::field("nonWesternNames", &T::non_western_names),
                                 json::field("denyList", &T::deny_list), json::field("denyListMeta", &T::deny_list_meta),
                                 json::field("cities", &T::cities),
                                 json::field("citiesByCountry", &T::cities_by_country));
}

enum class GazetteerSource : std::uint8_t {
  Manual,              // "manual"
  ConfirmedFromModel,  // "confirmed-from-model"
};
using GazetteerEntrySource = GazetteerSource;
constexpr auto json_describe(json::type_tag<GazetteerSource>) {
  return json::enumeration<GazetteerSource>("manual", "confirmed-from-model");
}

// Every key required; assembly uses only `canonical`, `variants` and `label`.
struct GazetteerEntry {
  std::string id;
  std::string canonical;
  std::string label;
  std::vector<std::string> variants;
  std::string workspace_id;
  std::int64_t created_at = 0;
  GazetteerSource source = GazetteerSource::Manual;
  friend bool operator==(const GazetteerEntry&, const GazetteerEntry&) = default;
};
constexpr auto json_describe(json::type_tag<GazetteerEntry>) {
  using T = GazetteerEntry;
  return json::lenient_record<T>("GazetteerEntry", json::field("id", &T::id), json::field("canonical", &T::canonical),
                                 json::field("label", &T::label), json::field("variants", &T::variants),
                                 json::field("workspaceId", &T::workspace_id),
                                 json::field("createdAt", &T::created_at), json::field("source", &T::source));
}

}  // namespace vk::config
