#include <vk/core/support/name_corpus.hpp>

#include <vk/core/diagnostics.hpp>
#include <vk/unicode.hpp>

#include "text.hpp"

namespace vk::core {

namespace {

WordSet as_configured(std::vector<std::string>& words) {
  WordSet set;
  set.reserve(words.size());
  for (std::string& w : words) set.insert(std::move(w));
  return set;
}

WordSet lowercased(const std::vector<std::string>& words) {
  WordSet set;
  set.reserve(words.size());
  for (const std::string& w : words) set.insert(support_text::lowercase(w));
  return set;
}

std::vector<std::uint64_t> ascii_name_filter(const WordSet& names) {
  std::vector<std::uint64_t> filter(kAsciiNameFilterBits / 64, 0);
  for (const std::string& name : names) {
    if (name.empty() || !vk::unicode::is_ascii(name)) continue;
    const std::size_t bit = ascii_name_bit(name);
    filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return filter;
}

}  // namespace

PartOutcome<NameCorpusData> build_name_corpus_data(std::optional<CoreNameCorpusData> section) {
  const auto start = MonotonicClock::now();
  SupportPart<NameCorpusData> part;
  if (section) {
    auto& s = *section;
    part.item_count = s.first_names.size() + s.surnames.size() + s.title_tokens.size() + s.title_abbreviations.size() +
                      s.excluded_words.size() + s.common_words.size() + s.non_western_names.size() +
                      s.excluded_all_caps.size() + s.ja_suffixes.size() + s.arabic_connectors.size() +
                      s.relation_connectors.size() + s.hyphenated_prefixes.size() + s.cjk_non_person_terms.size() +
                      s.cjk_surname_starters.size() + s.organization_terms.size();
    auto data = std::make_shared<NameCorpusData>();
    data->relation_connectors = lowercased(s.relation_connectors);
    for (const std::string& connector : data->relation_connectors) {
      const std::size_t slash = connector.find('/');
      if (slash != std::string::npos && slash > 0) data->relation_connector_heads.insert(connector.substr(0, slash));
    }
    data->first_names = as_configured(s.first_names);
    data->surnames = as_configured(s.surnames);
    data->title_tokens = lowercased(s.title_tokens);
    data->title_abbreviations = lowercased(s.title_abbreviations);
    data->excluded_words = lowercased(s.excluded_words);
    data->common_words = lowercased(s.common_words);
    data->non_western_names = as_configured(s.non_western_names);
    data->ascii_name_filter = ascii_name_filter(data->non_western_names);
    data->excluded_all_caps = as_configured(s.excluded_all_caps);
    data->ja_suffixes = lowercased(s.ja_suffixes);
    data->arabic_connectors = lowercased(s.arabic_connectors);
    data->hyphenated_prefixes = lowercased(s.hyphenated_prefixes);
    const std::pair<const WordSet*, LoweredKind> kinds[] = {
        {&data->relation_connector_heads, kRelationConnectorHead}, {&data->title_tokens, kTitleToken},
        {&data->title_abbreviations, kTitleAbbreviation},          {&data->ja_suffixes, kJaSuffix},
        {&data->arabic_connectors, kArabicConnector},              {&data->excluded_words, kExcludedWord},
    };
    for (const auto& [set, kind] : kinds) {
      for (const std::string& word : *set) data->lowered_kinds[word] |= kind;
    }
    data->cjk_non_person_terms = as_configured(s.cjk_non_person_terms);
    for (const std::string& starter : s.cjk_surname_starters) {
      char32_t c;
      if (support_text::first_char(starter, c)) data->cjk_surname_starters.insert(c);
    }
    data->organization_terms = lowercased(s.organization_terms);
    data->mode = s.mode;
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
