#include <vk/core/support/name_corpus.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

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

// The filter of `bits` bits of the ASCII keys among `keys`, each at its
// ascii_name_bit taken to the filter's size.
template <class Keys, class KeyOf>
std::vector<std::uint64_t> ascii_key_filter(const Keys& keys, KeyOf key_of, std::size_t bits) {
  std::vector<std::uint64_t> filter(bits / 64, 0);
  for (const auto& item : keys) {
    const std::string& key = key_of(item);
    if (key.empty() || !vk::unicode::is_ascii(key)) continue;
    const std::size_t bit = ascii_name_bit(key) & (bits - 1);
    filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return filter;
}

std::vector<std::uint64_t> ascii_name_filter(const WordSet& names) {
  return ascii_key_filter(names, [](const std::string& name) -> const std::string& { return name; },
                          kAsciiNameFilterBits);
}

// The filter of the ASCII keys among `keys`, each at lowered_key_bit.
template <class Keys, class KeyOf>
std::vector<std::uint64_t> lowered_key_filter(const Keys& keys, KeyOf key_of) {
  return ascii_key_filter(keys, key_of, kLoweredKeyFilterBits);
}

// The one character of `cp`'s full upper- (`upper`) or lowercase, or
// kNoCaseBlindKey when the mapping gives more or fewer.
char32_t single_mapping(char32_t cp, bool upper) {
  std::u32string out;
  if (upper) {
    vk::unicode::full_upper(cp, out);
  } else {
    vk::unicode::full_lower(cp, out);
  }
  return out.size() == 1 ? out[0] : kNoCaseBlindKey;
}

// The simple folding of the lowercase of the uppercase of `cp`, or
// kNoCaseBlindKey when one of the three mappings is not one character.
char32_t folded_lower_of_upper(char32_t cp) {
  const char32_t upper = single_mapping(cp, true);
  if (upper == kNoCaseBlindKey) return kNoCaseBlindKey;
  const char32_t lower = single_mapping(upper, false);
  if (lower == kNoCaseBlindKey) return kNoCaseBlindKey;
  return vk::unicode::simple_fold(lower);
}

// What an entry's character counts as in the hash.
char32_t entry_key(char32_t cp) {
  const char32_t key = folded_lower_of_upper(cp);
  return key == kNoCaseBlindKey ? vk::unicode::simple_fold(cp) : key;
}

char32_t compute_case_blind_key(char32_t cp) {
  const char32_t upper = single_mapping(cp, true);
  const char32_t lower = single_mapping(cp, false);
  if (upper == cp && lower == cp && vk::unicode::simple_fold(cp) == cp) return cp;  // caseless
  if (upper == kNoCaseBlindKey || lower == kNoCaseBlindKey) return kNoCaseBlindKey;
  const char32_t key = folded_lower_of_upper(cp);
  if (key == kNoCaseBlindKey) return kNoCaseBlindKey;
  // Every case form two mappings away, and the final sigma that lowering a
  // whole word may put for a small sigma, must count as the same key in an
  // entry.
  const char32_t once[] = {upper, lower};
  for (const char32_t form : once) {
    const char32_t twice[] = {form, single_mapping(form, true), single_mapping(form, false)};
    for (const char32_t c : twice) {
      if (c == kNoCaseBlindKey || entry_key(c) != key) return kNoCaseBlindKey;
      if (c == U'\u03C3' && entry_key(U'\u03C2') != key) return kNoCaseBlindKey;
    }
  }
  return key;
}

// The keys of the Basic Multilingual Plane, worked out once per process:
// name words are looked up there, and a key costs a dozen mappings.
const std::array<char32_t, 0x10000>& bmp_case_blind_keys() {
  static const std::unique_ptr<const std::array<char32_t, 0x10000>> keys = [] {
    auto table = std::make_unique<std::array<char32_t, 0x10000>>();
    for (char32_t cp = 0; cp < 0x10000; ++cp) (*table)[cp] = compute_case_blind_key(cp);
    return std::unique_ptr<const std::array<char32_t, 0x10000>>(std::move(table));
  }();
  return *keys;
}

// The hash of case_blind_name_bit, each character counted as `key_of` gives
// (kNoCaseBlindKey stops it); ASCII letters count as their lowercase.
template <class KeyOf>
std::optional<std::size_t> case_blind_hash(std::string_view word, KeyOf key_of) {
  std::uint64_t h = kAsciiNameHashSeed;
  for (std::size_t i = 0; i < word.size();) {
    char32_t key;
    if (const auto b = static_cast<unsigned char>(word[i]); b < 0x80) {
      key = b >= 'A' && b <= 'Z' ? b + 32 : b;
      ++i;
    } else {
      // An ill-formed byte is one U+FFFD, as the name passes read it.
      const auto d = vk::unicode::decode_utf8(word, i);
      const char32_t cp = d ? d->cp : U'\uFFFD';
      key = key_of(cp);
      if (key == kNoCaseBlindKey) return std::nullopt;
      i += d ? d->len : 1;
    }
    h = (h ^ key) * 0x9E3779B97F4A7C15ull;
  }
  return ascii_name_bit_of_hash(h);
}

std::vector<std::uint64_t> case_blind_filter(const WordSet& names) {
  std::vector<std::uint64_t> filter(kAsciiNameFilterBits / 64, 0);
  for (const std::string& name : names) {
    const std::size_t bit = case_blind_entry_bit(name);
    filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  return filter;
}

}  // namespace

char32_t case_blind_name_key(char32_t cp) noexcept {
  try {
    return cp < 0x10000 ? bmp_case_blind_keys()[cp] : compute_case_blind_key(cp);
  } catch (...) {
    return kNoCaseBlindKey;  // out of memory: the word is looked up in full
  }
}

bool may_lower_to_key(const std::vector<std::uint64_t>& filter, std::string_view word) noexcept {
  if (filter.size() != kLoweredKeyFilterBits / 64 || word.empty()) return true;
  return may_lower_to_key(filter, word, ascii_name_hash(word, word.size()));
}

bool may_lower_to_key(const std::vector<std::uint64_t>& filter, std::string_view word,
                      const AsciiNameHash& hash) noexcept {
  if (filter.size() != kLoweredKeyFilterBits / 64 || word.empty() || !hash.ascii) return true;
  const std::size_t bit = ascii_name_bit_of_hash(hash.hash) & (kLoweredKeyFilterBits - 1);
  return ((filter[bit / 64] >> (bit % 64)) & 1u) != 0;
}

bool may_be_given_or_surname(const NameCorpusData& data, std::string_view word, const AsciiNameHash& hash) noexcept {
  const auto& filter = data.given_or_surname_filter;
  if (filter.size() != kAsciiNameFilterBits / 64 || word.empty() || !hash.ascii) return true;
  const std::size_t bit = ascii_name_bit_of_hash(hash.hash);
  return ((filter[bit / 64] >> (bit % 64)) & 1u) != 0;
}

std::optional<std::size_t> case_blind_name_bit(std::string_view word) noexcept {
  // The key table is fetched once per word, not once per character, and a
  // well-formed two-byte character (most letters outside ASCII in European
  // text) is decoded in place; any other character takes the general path.
  const std::array<char32_t, 0x10000>* table = nullptr;
  try {
    table = &bmp_case_blind_keys();
  } catch (...) {
    return case_blind_hash(word, case_blind_name_key);
  }
  const auto* p = reinterpret_cast<const unsigned char*>(word.data());
  const std::size_t n = word.size();
  std::uint64_t h = kAsciiNameHashSeed;
  for (std::size_t i = 0; i < n;) {
    const unsigned b = p[i];
    char32_t key;
    if (b < 0x80) {
      key = b >= 'A' && b <= 'Z' ? b + 32 : b;
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      key = (*table)[((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu)];
      if (key == kNoCaseBlindKey) return std::nullopt;
      i += 2;
    } else {
      const auto d = vk::unicode::decode_utf8(word, i);
      const char32_t cp = d ? d->cp : U'\uFFFD';
      key = cp < 0x10000 ? (*table)[cp] : case_blind_name_key(cp);
      if (key == kNoCaseBlindKey) return std::nullopt;
      i += d ? d->len : 1;
    }
    h = (h ^ key) * 0x9E3779B97F4A7C15ull;
  }
  return ascii_name_bit_of_hash(h);
}

std::size_t case_blind_entry_bit(std::string_view entry) {
  return *case_blind_hash(entry, entry_key);
}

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
    data->given_or_surname_filter = ascii_name_filter(data->first_names);
    for (std::size_t k = 0; const std::uint64_t bits : ascii_name_filter(data->surnames)) {
      data->given_or_surname_filter[k++] |= bits;
    }
    data->title_tokens = lowercased(s.title_tokens);
    data->title_abbreviations = lowercased(s.title_abbreviations);
    data->excluded_words = lowercased(s.excluded_words);
    data->common_words = lowercased(s.common_words);
    data->non_western_names = as_configured(s.non_western_names);
    data->ascii_name_filter = ascii_name_filter(data->non_western_names);
    data->case_blind_name_filter = case_blind_filter(data->non_western_names);
    data->digit_led_names =
        std::any_of(data->non_western_names.begin(), data->non_western_names.end(),
                    [](const std::string& name) { return !name.empty() && name[0] >= '0' && name[0] <= '9'; });
    // The key table is built once per process: here, rather than in the
    // first call that meets a word outside ASCII.
    (void)case_blind_name_key(0x80);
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
    data->kinds_filter = lowered_key_filter(data->lowered_kinds, [](const auto& entry) -> const std::string& {
      return entry.first;
    });
    data->organization_filter =
        lowered_key_filter(data->organization_terms, [](const std::string& term) -> const std::string& { return term; });
    data->mode = s.mode;
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
