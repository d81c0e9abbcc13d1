// Address-context data from every language of the address rule files: the
// address and temporal prepositions, the dotted street-type abbreviations and
// the bare-house stop words.

#include "../sections.hpp"

namespace vk::rules::sections {

namespace {

// address-prepositions.json: two language-keyed objects.
struct AddressPrepositions {
  EntryList address;
  EntryList temporal;
};
constexpr auto json_describe(json::type_tag<AddressPrepositions>) {
  using T = AddressPrepositions;
  return json::lenient_record<T>("AddressPrepositions", json::field("address", &T::address, json::defaulted),
                                 json::field("temporal", &T::temporal, json::defaulted));
}

// address-context.json: one language-keyed object.
struct AddressContextJson {
  EntryList bare_house_stopwords;
};
constexpr auto json_describe(json::type_tag<AddressContextJson>) {
  using T = AddressContextJson;
  return json::lenient_record<T>("AddressContextJson",
                                 json::field("bareHouseStopwords", &T::bare_house_stopwords, json::defaulted));
}

// The strings of every array entry whose key does not begin with "_", empty
// ones included, in file order.
std::vector<std::string> entry_words(const Entries& entries) {
  std::vector<std::string> words;
  for (const auto& [key, value] : entries) {
    if (starts_with_underscore(key)) continue;
    for (auto& word : array_strings(value, false)) words.push_back(std::move(word));
  }
  return words;
}

// Lowercases before the duplicate check, so spellings that differ only in case collapse into one
// entry: "Via" followed by "via" gives a single "via". The first occurrence decides the position.
std::vector<std::string> lowercase_once(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  TextSet seen;
  for (const auto& word : words) push_unique_string(lowercase(word), seen, out);
  return out;
}

}  // namespace

// Gathers everything in a local record and stores it as the last step, so a file that fails to
// read leaves address_context_data as it was. The language scope is not consulted; words of every
// language go in.
Status load_address_context_rule_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  // Without the address label the step succeeds, reads none of the three files and leaves the
  // record unset.
  if (!ctx.label_allowed("address")) return {};
  auto prepositions = read_rule_file<AddressPrepositions>(ctx.files, "address-prepositions.json");
  if (!prepositions) return std::unexpected(std::move(prepositions.error()));
  auto street_types = load_embedded_language_word_lists(ctx.files, "address-street-types.json");
  if (!street_types) return std::unexpected(std::move(street_types.error()));
  auto context = read_rule_file<AddressContextJson>(ctx.files, "address-context.json");
  if (!context) return std::unexpected(std::move(context.error()));

  config::BindingAddressContextData data;
  data.address_prepositions = lowercase_once(entry_words(prepositions->address.entries));
  data.temporal_prepositions = lowercase_once(entry_words(prepositions->temporal.entries));
  // Only street types that contain a dot go into street_abbreviations: "St." is kept, "street" is
  // dropped. The list is filtered first and lowercased afterwards, which cannot change the outcome
  // because a dot has no case.
  std::vector<std::string> dotted;
  for (auto& word : entry_words(*street_types))
    if (word.find('.') != std::string::npos) dotted.push_back(std::move(word));
  data.street_abbreviations = lowercase_once(dotted);
  // Unlike the three lists above, the stop words are not lowercased here; they are handed over in
  // the spelling of the file.
  TextSet seen;
  for (auto& word : entry_words(context->bare_house_stopwords.entries))
    push_unique_string(std::move(word), seen, data.bare_house_stopwords);
  state.config.address_context_data = std::move(data);
  return {};
}

}  // namespace vk::rules::sections
