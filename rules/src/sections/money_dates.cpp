// Monetary data (currencies and amount words) and date data (month names,
// ambiguous lowercase months, year words), each built only when its labels
// or switches ask for it.

#include <string>
#include <vector>

#include "../sections.hpp"

namespace vk::rules::sections {

namespace {

// Fills the monetary and date parts of the configuration from JSON rule files. The records below
// mirror amount-words.json and carry a language tag, which serves only as a filter:
// scope_amount_words moves the lists of in-scope records into the config types and drops the tag.
// The date part goes through read_word_map, which loads a word file and turns it into a map by
// language. Both builders return success without reading a file when their switches or labels rule
// them out, and they store their result in the state as the last step, so a failed load leaves the
// config field as it was.
struct WrittenAmountPattern {
  std::string lang;
  std::vector<std::string> keywords;
};
struct NumberWords {
  std::string lang;
  std::vector<std::string> words;
  std::vector<std::string> joiners;
};
struct MagnitudeSuffix {
  std::string lang;
  std::vector<std::string> words;
  std::vector<std::string> abbreviations_case_insensitive;
  std::vector<std::string> abbreviations_case_sensitive;
  std::vector<std::string> abbreviations_attached;
};
struct ShareQuantityTerm {
  std::string lang;
  std::vector<std::string> modifiers;
  std::vector<std::string> nouns;
};
struct AmountWordsData {
  std::vector<WrittenAmountPattern> patterns;
  std::vector<NumberWords> number_words;
  std::vector<MagnitudeSuffix> magnitude_suffixes;
  std::vector<ShareQuantityTerm> share_quantity_terms;
};

// Passed on the list fields of the descriptions below. Where a record has a lang field, that field
// goes without the flag, because scoped_records needs a tag to filter on.
constexpr unsigned d = json::defaulted;
// The tag parameter carries the record type, which is what tells the json_describe overloads
// apart. A new record needs its own overload.
constexpr auto json_describe(json::type_tag<WrittenAmountPattern>) {
  using T = WrittenAmountPattern;
  return json::lenient_record<T>("WrittenAmountPattern", json::field("lang", &T::lang),
                                 json::field("keywords", &T::keywords, d));
}
constexpr auto json_describe(json::type_tag<NumberWords>) {
  using T = NumberWords;
  return json::lenient_record<T>("NumberWords", json::field("lang", &T::lang), json::field("words", &T::words, d),
                                 json::field("joiners", &T::joiners, d));
}
constexpr auto json_describe(json::type_tag<MagnitudeSuffix>) {
  using T = MagnitudeSuffix;
  // The quoted names are the file format and the members are free to differ, as
  // abbreviationsAttached and abbreviations_attached do. Renaming a member is a local change,
  // while renaming a key changes which files can be read.
  return json::lenient_record<T>(
      "MagnitudeSuffix", json::field("lang", &T::lang), json::field("words", &T::words, d),
      json::field("abbreviationsCaseInsensitive", &T::abbreviations_case_insensitive, d),
      json::field("abbreviationsCaseSensitive", &T::abbreviations_case_sensitive, d),
      json::field("abbreviationsAttached", &T::abbreviations_attached, d));
}
constexpr auto json_describe(json::type_tag<ShareQuantityTerm>) {
  using T = ShareQuantityTerm;
  return json::lenient_record<T>("ShareQuantityTerm", json::field("lang", &T::lang),
                                 json::field("modifiers", &T::modifiers, d), json::field("nouns", &T::nouns, d));
}
constexpr auto json_describe(json::type_tag<AmountWordsData>) {
  using T = AmountWordsData;
  return json::lenient_record<T>("AmountWordsData", json::field("patterns", &T::patterns, d),
                                 json::field("numberWords", &T::number_words, d),
                                 json::field("magnitudeSuffixes", &T::magnitude_suffixes, d),
                                 json::field("shareQuantityTerms", &T::share_quantity_terms, d));
}

// The records whose `lang` is in scope, in file order, each mapped without it.
template <class Record, class Out, class Map>
std::vector<Out> scoped_records(std::vector<Record>& records, const LanguageScope& languages, Map map) {
  // The records come in by non-const reference because the map callbacks move the lists out of
  // them. A second pass over the same vector would still find the tags but no dependable lists.
  // Two records with the same tag are both kept as separate entries, not merged.
  std::vector<Out> out;
  for (auto& record : records)
    if (language_in_scope(record.lang, languages)) out.push_back(map(record));
  return out;
}

// Consumes the word lists: afterwards the records in scope are moved from, so the caller must not
// use them again.
config::BindingAmountWordsData scope_amount_words(AmountWordsData& words, const LanguageScope& languages) {
  config::BindingAmountWordsData out;
  // Both types are spelled out because Out appears only in the return type and cannot be deduced
  // from the arguments.
  out.written_amount_patterns = scoped_records<WrittenAmountPattern, config::BindingWrittenAmountPatternData>(
      words.patterns, languages,
      [](WrittenAmountPattern& r) { return config::BindingWrittenAmountPatternData{std::move(r.keywords)}; });
  out.number_words = scoped_records<NumberWords, config::BindingNumberWordData>(
      words.number_words, languages,
      [](NumberWords& r) { return config::BindingNumberWordData{std::move(r.words), std::move(r.joiners)}; });
  out.magnitude_suffixes = scoped_records<MagnitudeSuffix, config::BindingMagnitudeSuffixData>(
      words.magnitude_suffixes, languages, [](MagnitudeSuffix& r) {
        // The initialisers are matched to the config fields by position and have the same type, so
        // swapping two of them would still compile and put abbreviations under the wrong matching
        // rule.
        return config::BindingMagnitudeSuffixData{std::move(r.words), std::move(r.abbreviations_case_insensitive),
                                                  std::move(r.abbreviations_case_sensitive),
                                                  std::move(r.abbreviations_attached)};
      });
  out.share_quantity_terms = scoped_records<ShareQuantityTerm, config::BindingShareQuantityTermData>(
      words.share_quantity_terms, languages, [](ShareQuantityTerm& r) {
        return config::BindingShareQuantityTermData{std::move(r.modifiers), std::move(r.nouns)};
      });
  return out;
}

// The flag picks the builder for the loaded entries: true for the two month files, false for the
// year words. A load error is handed on unchanged.
Result<LanguageWordMap> read_word_map(const RuleFiles& files, std::string_view name, const LanguageScope& languages,
                                      bool month_words) {
  auto entries = load_embedded_language_word_lists(files, name);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return month_words ? build_language_word_map(*entries, languages) : build_language_word_lists(*entries, languages);
}

}  // namespace

Status build_monetary_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  // The gate comes before the first read, so a faulty currency or amount file cannot fail a build
  // that has no use for monetary data.
  if (!monetary_gate_open(ctx)) return {};
  auto currencies = load_currencies_data(ctx.files);
  if (!currencies) return std::unexpected(std::move(currencies.error()));
  auto words = read_rule_file<AmountWordsData>(ctx.files, "amount-words.json");
  if (!words) return std::unexpected(std::move(words.error()));
  config::BindingMonetaryData data;
  // Currencies are taken whole, whatever the language scope; only the amount words are narrowed by
  // it. The three lists are matched by position here too.
  data.currencies = config::BindingCurrencyData{std::move(currencies->codes), std::move(currencies->symbols),
                                                std::move(currencies->local_names)};
  data.amount_words = scope_amount_words(*words, ctx.languages);
  state.config.monetary_data = std::move(data);
  return {};
}

Status build_date_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  // Both conditions must hold: regex detection switched on and the "date" label allowed. Otherwise
  // date_data stays untouched and the result is still a success.
  if (!ctx.pipeline.enable_regex || !ctx.label_allowed("date")) return {};
  config::BindingDateData data;
  if (auto s = assign(read_word_map(ctx.files, "date-months.json", ctx.languages, true), data.month_names_by_language);
      !s)
    return s;
  if (auto s = assign(read_word_map(ctx.files, "date-month-lowercase-ambiguities.json", ctx.languages, true),
                      data.lowercase_month_ambiguities);
      !s)
    return s;
  // Year words are read only when trigger phrases are on. Without them the year map keeps its
  // initial state, while the month data is still stored.
  if (ctx.pipeline.enable_trigger_phrases)
    if (auto s = assign(read_word_map(ctx.files, "year-words.json", ctx.languages, false), data.year_words_by_language);
        !s)
      return s;
  state.config.date_data = std::move(data);
  return {};
}

}  // namespace vk::rules::sections
