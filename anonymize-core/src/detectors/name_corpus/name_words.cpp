// Name words and the case forms under which they are looked up.
#include <vk/core/name_corpus.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#include <emmintrin.h>
#endif

#include <vk/text/letters.hpp>

#include "name_text.hpp"

namespace vk::core {

using name_text::char_at;
using name_text::char_before;

namespace {

// ASCII table of word characters: letters, digits and the apostrophe.
constexpr auto kAsciiWordChar = [] {
  std::array<bool, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  t['\''] = true;
  return t;
}();

// The first character uppercased and every character directly after an
// apostrophe too, every other character lowercased, one character at a time.
void apostrophe_title_case_into(std::string& out, std::string_view word) {
  out.clear();
  bool upper_next = true;
  if (vk::unicode::is_ascii(word)) {
    out.resize(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = word[i];
      if (upper_next && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!upper_next && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      out[i] = c;
      upper_next = c == '\'';
    }
    return;
  }
  std::u32string mapped;
  for (std::size_t i = 0; i < word.size();) {
    // An ASCII character maps to one ASCII character either way.
    if (char c = word[i]; static_cast<unsigned char>(c) < 0x80) {
      if (upper_next && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!upper_next && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      out.push_back(c);
      upper_next = c == '\'';
      ++i;
      continue;
    }
    const auto d = char_at(word, i);
    mapped.clear();
    if (upper_next) {
      vk::unicode::full_upper(d.cp, mapped);
    } else {
      vk::unicode::full_lower(d.cp, mapped);
    }
    for (char32_t c : mapped) vk::unicode::append_utf8(out, c);
    upper_next = d.cp == '\'';
    i += d.len;
  }
}

}  // namespace

bool is_name_word_char(char32_t cp) noexcept {
  if (cp < 0x80) return kAsciiWordChar[cp];
  return vk::unicode::is_alphabetic(cp) || vk::unicode::is_numeric(cp);
}

namespace {

// A block of kBlockBytes bytes of the text, one bit per byte (byte k of the
// block at bit k): which bytes are ASCII word characters, and which are not
// ASCII. The split classifies a block at once and then steps from word to
// word by its bits, instead of testing the bytes one run at a time.
constexpr std::size_t kBlockBytes = 64;

struct BlockBits {
  std::uint64_t word = 0;  // ASCII letters, digits and the apostrophe
  std::uint64_t high = 0;  // bytes from 0x80 up: parts of characters decoded one by one
};

// The bits of the `n` bytes at `p` (n <= kBlockBytes), one byte at a time:
// the text's last block, and every block where SSE2 is missing.
BlockBits byte_bits(const char* p, std::size_t n) noexcept {
  BlockBits bits;
  for (std::size_t k = 0; k < n; ++k) {
    const auto b = static_cast<unsigned char>(p[k]);
    if (b >= 0x80) {
      bits.high |= std::uint64_t{1} << k;
    } else if (kAsciiWordChar[b]) {
      bits.word |= std::uint64_t{1} << k;
    }
  }
  return bits;
}

// The bits of the block of kBlockBytes bytes at `p`.
BlockBits block_bits(const char* p) noexcept {
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
  BlockBits bits;
  // Signed byte comparisons: a byte from 0x80 up is negative, so no range
  // of ASCII bytes takes it in.
  const __m128i lower_a = _mm_set1_epi8('a' - 1), lower_z = _mm_set1_epi8('z' + 1);
  const __m128i zero = _mm_set1_epi8('0' - 1), nine = _mm_set1_epi8('9' + 1);
  const __m128i apostrophe = _mm_set1_epi8('\''), case_bit = _mm_set1_epi8(0x20);
  for (std::size_t k = 0; k < kBlockBytes; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i folded = _mm_or_si128(x, case_bit);
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, lower_a), _mm_cmplt_epi8(folded, lower_z));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, zero), _mm_cmplt_epi8(x, nine));
    const __m128i word = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(x, apostrophe));
    bits.word |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(word))} << k;
    bits.high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(x))} << k;
  }
  return bits;
#else
  return byte_bits(p, kBlockBytes);
#endif
}

// Whether each character of two bytes (U+0080 to U+07FF, at cp - 0x80) is
// a word character: Latin letters with marks, Greek, Cyrillic, Hebrew and
// Arabic, most of the characters outside ASCII in European texts, are read
// from here without a decoding call and a property lookup.
const std::array<bool, 0x780>& two_byte_word_chars() {
  static const std::array<bool, 0x780> table = [] {
    std::array<bool, 0x780> t{};
    for (char32_t cp = 0x80; cp < 0x800; ++cp) t[cp - 0x80] = is_name_word_char(cp);
    return t;
  }();
  return table;
}

// Bits [from, to) of a block, 0 <= from <= to <= 64.
constexpr std::uint64_t bit_range(std::size_t from, std::size_t to) noexcept {
  const std::uint64_t below_to = to >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  const std::uint64_t below_from = from >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << from) - 1;
  return below_to & ~below_from;
}

// Calls `on_word(start, end)` with the byte span of each word of `text` in
// text order.
template <class OnWord>
void for_each_name_word_span(std::string_view text, OnWord&& on_word) {
  const std::size_t n = text.size();
  // A character decoded in one block may end in the next: its bytes there
  // are continuation bytes, which take the character's class.
  std::size_t decoded_to = 0;
  bool decoded_word = false;
  // Whether the last byte of the block before was a word byte: then a word
  // runs on into this block, from `start`.
  std::uint64_t carry = 0;
  bool last_is_word = false;  // the text's last byte, once the loop is done
  std::size_t start = 0;
  const std::array<bool, 0x780>& two_byte_word = two_byte_word_chars();
  for (std::size_t base = 0; base < n; base += kBlockBytes) {
    const std::size_t size = std::min(kBlockBytes, n - base);
    BlockBits bits = size == kBlockBytes ? block_bits(text.data() + base) : byte_bits(text.data() + base, size);
    if (decoded_to > base) {
      const std::uint64_t carried = bit_range(0, decoded_to - base);
      if (decoded_word) bits.word |= carried;
      bits.high &= ~carried;
    }
    // Each character outside ASCII is decoded where its first byte is (an
    // ill-formed byte is one character, no word character), and all of its
    // bytes take its class.
    while (bits.high != 0) {
      const auto k = static_cast<std::size_t>(std::countr_zero(bits.high));
      // A lead from 0xC2 to 0xDF and a continuation byte are one character
      // of two bytes, as char_at decodes them; any other bytes are decoded.
      const auto lead = static_cast<unsigned char>(text[base + k]);
      std::size_t len = 2;
      bool word = false;
      if (const auto next = base + k + 1 < n ? static_cast<unsigned char>(text[base + k + 1]) : 0;
          lead >= 0xC2 && lead <= 0xDF && (next & 0xC0) == 0x80) {
        word = two_byte_word[(static_cast<std::size_t>(lead & 0x1F) << 6 | (next & 0x3F)) - 0x80];
      } else {
        const auto d = char_at(text, base + k);
        len = d.len;
        word = is_name_word_char(d.cp);
      }
      const std::uint64_t covered = bit_range(k, std::min(kBlockBytes, k + len));
      if (word) bits.word |= covered;
      bits.high &= ~covered;
      if (base + k + len > base + kBlockBytes) {
        decoded_to = base + k + len;
        decoded_word = word;
      }
    }
    // A word starts at a word byte after a byte that is none, and ends at
    // the first byte that is none after it: starts and ends alternate, so
    // each word takes the lowest start bit and then the lowest end bit left.
    // Bits past the text's end are clear in `word` and never an end: the
    // word that reaches the end, if any, is closed after the loop.
    const std::uint64_t before = (bits.word << 1) | carry;
    std::uint64_t starts = bits.word & ~before;
    std::uint64_t ends = ~bits.word & before & bit_range(0, size);
    carry = bits.word >> 63;
    last_is_word = ((bits.word >> (size - 1)) & 1) != 0;
    if ((before & 1) != 0) {
      // The word from the block before: it ends here, or covers the block.
      if (ends == 0) continue;
      on_word(start, base + static_cast<std::size_t>(std::countr_zero(ends)));
      ends &= ends - 1;
    }
    while (starts != 0) {
      start = base + static_cast<std::size_t>(std::countr_zero(starts));
      starts &= starts - 1;
      if (ends == 0) break;  // the word goes on into the next block, or ends the text
      on_word(start, base + static_cast<std::size_t>(std::countr_zero(ends)));
      ends &= ends - 1;
    }
  }
  if (last_is_word) on_word(start, n);
}

}  // namespace

std::vector<NameWord> split_name_words(std::string_view text) {
  std::vector<NameWord> words;
  // Prose has a word about every six bytes: one allocation holds the words
  // of most texts instead of a dozen regrowths of a long one.
  words.reserve(text.size() / 6 + 1);
  for_each_name_word_span(text, [&](std::size_t start, std::size_t end) {
    words.push_back(NameWord{text.substr(start, end - start), start, end});
  });
  return words;
}

bool has_word_in_set(const NameCorpusData& data, std::string_view text) {
  if (data.organization_terms.empty()) return false;
  // The words are looked up as the split finds them, without a list of
  // them, and none after the first one found.
  std::string key;
  bool found = false;
  for_each_name_word_span(text, [&](std::size_t start, std::size_t end) {
    const std::string_view word = text.substr(start, end - start);
    if (found || !may_lower_to_key(data.organization_filter, word)) return;
    name_text::lower_into(key, word);
    found = data.organization_terms.contains(key);
  });
  return found;
}

bool tokens_have_word_in_set(const NameCorpusData& data, std::span<const NameToken> tokens) {
  if (data.organization_terms.empty()) return false;
  std::string key;
  for (const NameToken& t : tokens) {
    // A relation connector holds two words and what joins them.
    if (t.kind == NameTokenKind::Connector) {
      if (has_word_in_set(data, t.text)) return true;
      continue;
    }
    if (!may_lower_to_key(data.organization_filter, t.text)) continue;
    name_text::lower_into(key, t.text);
    if (data.organization_terms.contains(key)) return true;
  }
  return false;
}

bool is_sentence_start(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0) return true;
  if (pos > text.size() || !vk::unicode::is_char_boundary(text, pos)) return false;
  while (pos > 0) {
    const auto d = char_before(text, pos);
    if (!name_text::is_space(d.cp)) return d.cp == '.' || d.cp == '!' || d.cp == '?';
    pos -= d.len;
  }
  return true;
}

bool is_all_caps(std::string_view word) noexcept {
  bool upper = false;
  // ASCII bytes first, each its own character without a decoding call: an
  // ASCII lowercase letter settles most words at once.
  std::size_t i = 0;
  for (; i < word.size(); ++i) {
    const auto b = static_cast<unsigned char>(word[i]);
    if (b >= 0x80) break;
    if (b >= 'a' && b <= 'z') return false;
    if (b >= 'A' && b <= 'Z') upper = true;
  }
  while (i < word.size()) {
    const auto d = char_at(word, i);
    i += d.len;
    if (!vk::text::is_alphabetic_letter(d.cp)) continue;
    if (!name_text::is_upper_letter(d.cp)) return false;
    upper = true;
  }
  return upper;
}

std::string capitalize_word(std::string_view word) {
  std::string out;
  if (word.empty()) return out;
  const auto first = char_at(word, 0);
  if (first.cp < 0x80) {
    out.push_back(static_cast<char>(first.cp >= 'a' && first.cp <= 'z' ? first.cp - 32 : first.cp));
  } else {
    std::u32string mapped;
    vk::unicode::full_upper(first.cp, mapped);
    for (char32_t c : mapped) vk::unicode::append_utf8(out, c);
  }
  std::string rest;
  name_text::lower_into(rest, word.substr(first.len));
  out += rest;
  return out;
}

namespace {

// False when the case-blind bit of `word` is given and clear in its filter:
// then no case form of the word is a non-Western name. Data built without
// the filter tests nothing. Out of line: words outside ASCII are few.
[[gnu::noinline]] bool case_forms_may_be_listed(const NameCorpusData& data, std::string_view word) noexcept {
  if (data.case_blind_name_filter.size() != kAsciiNameFilterBits / 64) return true;
  const auto bit = case_blind_name_bit(word);
  return !bit || ((data.case_blind_name_filter[*bit / 64] >> (*bit % 64)) & 1u) != 0;
}

// Whether the data holds the bit filter of the ASCII non-Western names
// (data built without it has every word looked up).
bool has_ascii_name_filter(const NameCorpusData& data) noexcept {
  return data.ascii_name_filter.size() == kAsciiNameFilterBits / 64;
}

// False when `word` (not empty) is ASCII and its bit in the filter of the
// non-Western names (`filter`, the words of the data's) is clear: then no
// change of its letter case is one either (every such change keeps the
// ASCII bytes up to case); a word outside ASCII is tested by
// case_forms_may_be_listed. The data must hold the filter. Inlined:
// find_seed_segments calls it for every word the split gives, with the
// filter's words read once.
[[gnu::always_inline]] inline bool hash_admits(const NameCorpusData& data, const std::uint64_t* filter,
                                               std::string_view word, const AsciiNameHash& h) noexcept {
  if (!h.ascii) return case_forms_may_be_listed(data, word);
  const std::size_t bit = ascii_name_bit_of_hash(h.hash);
  return ((filter[bit / 64] >> (bit % 64)) & 1u) != 0;
}
[[gnu::always_inline]] inline bool hash_admits(const NameCorpusData& data, std::string_view word,
                                               const AsciiNameHash& h) noexcept {
  return hash_admits(data, data.ascii_name_filter.data(), word, h);
}
// `readable` as ascii_name_hash takes it.
[[gnu::always_inline]] inline bool ascii_filter_admits(const NameCorpusData& data, std::string_view word,
                                                       std::size_t readable) noexcept {
  return hash_admits(data, word, ascii_name_hash(word, readable));
}

// False when the filters tell that `word` is no non-Western name under any
// change of its letter case (ascii_filter_admits); data built without the
// filter tests nothing.
bool may_be_non_western_name(const NameCorpusData& data, std::string_view word) noexcept {
  return !has_ascii_name_filter(data) || word.empty() || ascii_filter_admits(data, word, word.size());
}

// corpus_contains_name past its filter.
bool listed_as_non_western(const NameCorpusData& data, std::string_view word) {
  if (data.non_western_names.contains(word)) return true;
  std::string title;
  apostrophe_title_case_into(title, word);
  return title != word && data.non_western_names.contains(title);
}

// is_non_western_seed past the corpus and filter tests: the capitalized
// form has the word's bit, so it needs no filter test of its own.
bool seed_past_filter(const NameCorpusData& data, std::string_view word) {
  if (listed_as_non_western(data, word)) return true;
  return name_text::char_count(word) >= 3 && is_all_caps(word) && !data.excluded_all_caps.contains(word) &&
         listed_as_non_western(data, capitalize_word(word));
}

}  // namespace

bool corpus_contains_name(const NameCorpusData& data, std::string_view word) {
  if (data.non_western_names.empty() || !may_be_non_western_name(data, word)) return false;
  return listed_as_non_western(data, word);
}

bool corpus_contains_name(const NameCorpusData& data, std::string_view word, const AsciiNameHash& hash) {
  if (data.non_western_names.empty()) return false;
  if (has_ascii_name_filter(data) && !word.empty() && !hash_admits(data, word, hash)) return false;
  return listed_as_non_western(data, word);
}

bool is_non_western_seed(const NameCorpusData& data, std::string_view word) {
  return !data.non_western_names.empty() && may_be_non_western_name(data, word) && seed_past_filter(data, word);
}

std::vector<std::size_t> find_non_western_seeds(const NameCorpusData& data, std::span<const NameWord> words) {
  std::vector<std::size_t> seeds;
  if (data.non_western_names.empty()) return seeds;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Most words fail the filter here, without a call.
    if (may_be_non_western_name(data, words[i].text) && seed_past_filter(data, words[i].text)) seeds.push_back(i);
  }
  return seeds;
}

namespace {

// The spans of the last kRingWords words, word i at [i % kRingWords]: a
// seed's window opens among them. A power of two, so that the slot is a
// mask.
constexpr std::size_t kRingWords = std::bit_ceil(kSeedWordsBefore);
using WordRing = std::array<std::pair<std::size_t, std::size_t>, kRingWords>;

// The last segment while its window is open, and the word index its
// windows end before (0 before the first seed).
struct OpenWindow {
  std::vector<NameWord>* segment = nullptr;
  std::size_t end = 0;
};

NameWord word_at(std::string_view text, std::size_t start, std::size_t end) noexcept {
  return NameWord{std::string_view(text.data() + start, end - start), start, end};
}

// The seed `i` opens its window. Out of line, and handed the open window by
// value: seeds are few, and the walk over every word need not keep its own
// state in memory that a call might write.
[[gnu::noinline]] OpenWindow open_seed_window(SeedSegments& out, const WordRing& ring, std::string_view text,
                                              std::size_t i, OpenWindow open) {
  ++out.seed_count;
  const std::size_t lo = i >= kSeedWordsBefore ? i - kSeedWordsBefore : 0;
  // A window that touches the open one extends it; its words before this
  // one that the open segment lacks are still in the ring.
  std::size_t from = lo;
  if (open.segment != nullptr && open.end >= lo) {
    from = std::min(open.end, i);
  } else {
    out.segments.emplace_back();
    open.segment = &out.segments.back();
  }
  for (std::size_t k = from; k < i; ++k) {
    const auto [start, end] = ring[k % kRingWords];
    open.segment->push_back(word_at(text, start, end));
  }
  open.end = std::max(open.end, i + kSeedWordsAfter);
  return open;
}

}  // namespace

SeedSegments find_seed_segments(const NameCorpusData& data, std::string_view text) {
  SeedSegments out;
  if (data.non_western_names.empty()) {
    // No word is a seed, yet every word is counted.
    for_each_name_word_span(text, [&](std::size_t, std::size_t) { ++out.word_count; });
    return out;
  }
  WordRing ring{};
  OpenWindow open;
  std::uint64_t words = 0;
  // The filter's words, read once: the walk writes segments, which the
  // compiler cannot tell apart from the data's own fields.
  const std::uint64_t* const filter = has_ascii_name_filter(data) ? data.ascii_name_filter.data() : nullptr;
  // Numbers are many among the words of most texts: when no name begins
  // with a digit, a word that does is passed over without its hash.
  const bool skip_digit_led = !data.digit_led_names;
  for_each_name_word_span(text, [&](std::size_t start, std::size_t end) __attribute__((always_inline)) {
    const std::size_t i = words++;
    const std::string_view word(text.data() + start, end - start);
    const bool digit_led = static_cast<unsigned char>(text[start] - '0') <= 9;
    // Most words fail the filter here, without a call.
    if (!(skip_digit_led && digit_led) &&
        (filter == nullptr || hash_admits(data, filter, word, ascii_name_hash(word, text.size() - start))) &&
        seed_past_filter(data, word)) {
      open = open_seed_window(out, ring, text, i, open);
    }
    // Only an open window sets its end past a word index.
    if (i < open.end) open.segment->push_back(word_at(text, start, end));
    ring[i % kRingWords] = {start, end};
  });
  out.word_count = words;
  return out;
}

}  // namespace vk::core
