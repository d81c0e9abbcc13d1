// Name-corpus data: the membership sets the name-corpus detector looks words
// up in. Building it cannot fail.
//
//   auto part = build_name_corpus_data(std::move(core_config.name_corpus_data));  // lists and mode
//   const NameCorpusData& names = *part->data;
//   bool first = names.first_names.contains("Anna");       // as configured
//   bool title = names.title_tokens.contains("dr");        // lowercased
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <vk/config/root.hpp>
#include <vk/core/support/part.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

// "As configured" sets hold the entries unchanged; the others their full
// Unicode lowercase form. Empty entries stay as "" (except in
// `cjk_surname_starters`).
struct NameCorpusData {
  WordSet first_names;          // as configured
  WordSet surnames;             // as configured
  WordSet title_tokens;         // lowercased
  WordSet title_abbreviations;  // lowercased
  WordSet excluded_words;       // lowercased
  WordSet common_words;         // lowercased
  WordSet non_western_names;    // as configured
  // A bit filter of the ASCII entries of `non_western_names`, each set at
  // ascii_name_bit of the entry: an ASCII word whose bit is clear is no entry
  // under any change of its letter case (all of them hash alike).
  std::vector<std::uint64_t> ascii_name_filter;
  // A bit filter of every entry of `non_western_names`, each set at
  // case_blind_name_bit of the entry: a word whose case_blind_name_bit is
  // given and clear is no entry under any change of its letter case. Read
  // for words outside ASCII, whose case forms may be ASCII ("ıxxx" gives
  // "Ixxx"), so ASCII entries are in it too.
  std::vector<std::uint64_t> case_blind_name_filter;
  // Whether an entry of `non_western_names` begins with an ASCII digit. A
  // word that begins with one is no entry otherwise: every case form of it
  // begins with the same digit. True in data built by hand, which has every
  // such word looked up.
  bool digit_led_names = true;
  WordSet excluded_all_caps;    // as configured
  WordSet ja_suffixes;          // lowercased
  WordSet arabic_connectors;    // lowercased
  WordSet relation_connectors;  // lowercased
  // The part before the first "/" of every lowercased relation connector
  // that has one, when that part is not empty ("s/o" gives "s").
  WordSet relation_connector_heads;
  WordSet hyphenated_prefixes;   // lowercased
  WordSet cjk_non_person_terms;  // as configured
  std::unordered_set<char32_t> cjk_surname_starters;  // first character of each non-empty entry
  WordSet organization_terms;    // lowercased
  // Every entry of the six lowercased lists a word is first classified by,
  // with the LoweredKind bits of the lists that hold it, so that one lookup
  // answers all six.
  std::unordered_map<std::string, std::uint8_t, WordHash, std::equal_to<>> lowered_kinds;
  // Bit filters of kLoweredKeyFilterBits bits of the ASCII keys of
  // `lowered_kinds` and of `organization_terms`, each key at
  // lowered_key_bit: an ASCII word whose bit is clear lowercases to no key
  // of them. Empty: every word is looked up.
  std::vector<std::uint64_t> kinds_filter;
  std::vector<std::uint64_t> organization_filter;
  // A bit filter of kAsciiNameFilterBits bits of the ASCII entries of
  // `first_names` and `surnames`, each at ascii_name_bit: an ASCII word
  // whose bit is clear is in neither list (a word equals only an entry of
  // its own bytes). Empty: every word is looked up.
  std::vector<std::uint64_t> given_or_surname_filter;
  config::NameCorpusMode mode = config::NameCorpusMode::Supplemental;
};

// The bits of NameCorpusData::lowered_kinds.
enum LoweredKind : std::uint8_t {
  kRelationConnectorHead = 1,
  kTitleToken = 2,
  kTitleAbbreviation = 4,
  kJaSuffix = 8,
  kArabicConnector = 16,
  kExcludedWord = 32,
};

// The bit of an ASCII word in `ascii_name_filter` (of kAsciiNameFilterBits
// bits): a hash of its bytes each with its 0x20 bit set, taken eight at a
// time as little-endian chunks (the last one filled with zero bytes), so
// that a word costs a multiplication per eight bytes rather than one per
// byte. Setting the bit takes ASCII letters to lower case; it also makes
// every other byte whose 0x20 bit is clear hash as the byte 32 above it
// ("@" as "`", "[" as "{", a control byte as a blank or a sign), which only
// lets a filter pass more words.
inline constexpr std::size_t kAsciiNameFilterBits = std::size_t{1} << 20;
inline constexpr std::uint64_t kAsciiNameHashSeed = 14695981039346656037ull;
// Bytes [i, i + 8) of `word`, fewer at its end, byte i lowest (i <= size).
// Read in at most three loads that stay inside the word: a short tail as
// two overlapping halves or as its first, middle and last bytes, whose
// overlaps hold the same byte at the same place.
inline std::uint64_t ascii_name_chunk(std::string_view word, std::size_t i) noexcept {
  const std::size_t n = word.size() - i < 8 ? word.size() - i : 8;
  const auto* p = reinterpret_cast<const unsigned char*>(word.data() + i);
  if constexpr (std::endian::native == std::endian::little) {
    if (n == 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      return chunk;
    }
    if (n >= 4) {
      std::uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);
      return std::uint64_t{low} | (std::uint64_t{high} << (8 * (n - 4)));
    }
    if (n == 0) return 0;
    return std::uint64_t{p[0]} | (std::uint64_t{p[n / 2]} << (8 * (n / 2))) | (std::uint64_t{p[n - 1]} << (8 * (n - 1)));
  }
  std::uint64_t chunk = 0;
  for (std::size_t j = 0; j < n; ++j) chunk |= std::uint64_t{p[j]} << (8 * j);
  return chunk;
}
inline std::uint64_t ascii_name_hash_start(std::size_t length) noexcept { return kAsciiNameHashSeed ^ length; }
inline std::uint64_t ascii_name_hash_step(std::uint64_t h, std::uint64_t chunk) noexcept {
  return (h ^ (chunk | 0x2020202020202020ull)) * 0x9E3779B97F4A7C15ull;
}
// The bit: the top bits of the last product, where every bit of the word
// has reached (its low bits see only the chunks' low bits).
inline std::size_t ascii_name_bit_of_hash(std::uint64_t h) noexcept {
  return static_cast<std::size_t>(h >> (64 - std::countr_zero(kAsciiNameFilterBits)));
}
// The hash of ascii_name_bit before its last step, and whether every byte
// of the word is ASCII, in one pass over the chunks. `readable` bytes from
// the word's start may be read (at least the word's size): a last chunk
// with eight of them is read at once, its bytes past the word masked off.
struct AsciiNameHash {
  std::uint64_t hash = 0;
  bool ascii = true;
};
inline AsciiNameHash ascii_name_hash(std::string_view word, std::size_t readable) noexcept {
  std::uint64_t h = ascii_name_hash_start(word.size());
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= word.size(); i += 8) {
    const std::uint64_t chunk = ascii_name_chunk(word, i);
    any |= chunk;
    h = ascii_name_hash_step(h, chunk);
  }
  if (const std::size_t left = word.size() - i; left != 0) {
    std::uint64_t chunk;
    if (std::endian::native == std::endian::little && readable - i >= 8) {
      std::memcpy(&chunk, word.data() + i, 8);
      chunk &= (std::uint64_t{1} << (8 * left)) - 1;
    } else {
      chunk = ascii_name_chunk(word, i);
    }
    any |= chunk;
    h = ascii_name_hash_step(h, chunk);
  }
  return {h, (any & 0x8080808080808080ull) == 0};
}
inline std::size_t ascii_name_bit(std::string_view word) noexcept {
  return ascii_name_bit_of_hash(ascii_name_hash(word, word.size()).hash);
}

// The bit of an ASCII word in a filter of lowercased keys (kLoweredKeyFilterBits
// bits): its ascii_name_bit taken to the filter's size, which is that of its
// lowercase form. Whether `word` may lowercase to a key of `filter`: true
// when the filter is not of that size (none was built), the word is empty or
// outside ASCII, or its bit is set.
inline constexpr std::size_t kLoweredKeyFilterBits = std::size_t{1} << 16;
inline std::size_t lowered_key_bit(std::string_view word) noexcept {
  return ascii_name_bit(word) & (kLoweredKeyFilterBits - 1);
}
bool may_lower_to_key(const std::vector<std::uint64_t>& filter, std::string_view word) noexcept;
// The same with the word's ascii_name_hash already found.
bool may_lower_to_key(const std::vector<std::uint64_t>& filter, std::string_view word,
                      const AsciiNameHash& hash) noexcept;

// Whether `word`, whose ascii_name_hash is `hash`, may be an entry of
// `first_names` or `surnames`: true when the data has no filter of them,
// the word is empty or outside ASCII, or its bit is set.
bool may_be_given_or_surname(const NameCorpusData& data, std::string_view word, const AsciiNameHash& hash) noexcept;

// The bit of `word` in `case_blind_name_filter` (of kAsciiNameFilterBits
// bits): a hash of its characters each taken as case_blind_name_key. Every
// change of letter case the name passes make to a word (a character upper-
// or lowercased by its full mapping, once or twice over, or a final sigma)
// keeps the bit, so that one bit stands for all of the word's case forms.
// Nothing when a character of `word` has no key: ß, İ, ŉ and the others
// whose case forms have another length or leave the key.
std::optional<std::size_t> case_blind_name_bit(std::string_view word) noexcept;
// The same hash of an entry of the list: a character without a key of its
// own counts as its simple case folding, which is the key of every
// character with a key that changes into it.
std::size_t case_blind_entry_bit(std::string_view entry);
// The key of `cp`: the simple case folding of its full lowercase of its full
// uppercase; kNoCaseBlindKey when a full mapping of `cp`, or of its upper-
// or lowercase, gives more or fewer than one character, or when one of its
// case forms would have another key.
inline constexpr char32_t kNoCaseBlindKey = 0xFFFFFFFF;
char32_t case_blind_name_key(char32_t cp) noexcept;

// The name lists of the converted configuration with the detector mode.
using vk::prepared::CoreNameCorpusData;

// Item count: the fifteen list lengths as configured.
PartOutcome<NameCorpusData> build_name_corpus_data(std::optional<CoreNameCorpusData> section);

}  // namespace vk::core
