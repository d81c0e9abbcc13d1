// Name token classification: each word of a segment becomes a given name,
// surname, title, initial, suffix, connector, capitalized word or other.
#include <algorithm>
#include <array>
#include <cstring>

#include <vk/core/name_corpus.hpp>
#include <vk/text/letters.hpp>

#include "name_text.hpp"

namespace vk::core {

using name_text::char_at;

namespace {

constexpr std::size_t kShortLineMaxWords = 6;
constexpr std::size_t kAllCapsMinChars = 3;
constexpr double kMostlyUpperShare = 0.9;

bool is_single_upper_letter(std::string_view word) noexcept {
  if (word.empty()) return false;
  const auto d = char_at(word, 0);
  return d.len == word.size() && name_text::is_upper_letter(d.cp);
}

// Rule 1: "s" "/" "o" whose joined lowercase text is a listed relation
// connector; only the exact slash, with no space around it, joins.
bool is_relation_connector(const NameCorpusData& data, std::string_view text, std::uint8_t kinds,
                           const NameWord& word, const NameWord* next) {
  if (next == nullptr || (kinds & kRelationConnectorHead) == 0) return false;
  if (next->start != word.end + 1 || text[word.end] != '/') return false;
  if (next->text != "o" && next->text != "O") return false;
  return data.relation_connectors.contains(name_text::lower(text.substr(word.start, next->end - word.start)));
}

NameToken token_of(const NameWord& word, NameTokenKind kind, bool non_western = false) {
  return NameToken{word.text, word.start, word.end, kind, non_western, false};
}

NameToken classify_all_caps(const NameCorpusData& data, std::string_view text, const NameWord& word,
                            LineShapeCache& cache) {
  if (data.excluded_all_caps.contains(word.text)) return token_of(word, NameTokenKind::Other);
  const std::string c = capitalize_word(word.text);
  const bool nwc = corpus_contains_name(data, c);
  const bool first = data.first_names.contains(c);
  if (nwc && !first) return token_of(word, NameTokenKind::Given, true);
  const LineShape shape = line_shape(cache, text, word.start);
  if (!(shape.mostly_upper && shape.short_line)) return token_of(word, NameTokenKind::Other);
  if (first) return token_of(word, NameTokenKind::Given, nwc);
  if (data.surnames.contains(c)) return token_of(word, NameTokenKind::Surname, nwc);
  return token_of(word, NameTokenKind::Other);
}

// `hash`: the word's ascii_name_hash.
NameToken classify_capitalized(const NameCorpusData& data, const NameWord& word, const AsciiNameHash& hash) {
  if (!name_text::is_upper_letter(char_at(word.text, 0).cp)) return token_of(word, NameTokenKind::Other);
  // Most capitalized words are in neither list: their bit says so without
  // two lookups.
  if (may_be_given_or_surname(data, word.text, hash)) {
    if (data.first_names.contains(word.text)) {
      return token_of(word, NameTokenKind::Given, corpus_contains_name(data, word.text, hash));
    }
    if (data.surnames.contains(word.text)) {
      return token_of(word, NameTokenKind::Surname, corpus_contains_name(data, word.text, hash));
    }
  }
  if (corpus_contains_name(data, word.text, hash)) return token_of(word, NameTokenKind::Given, true);
  return token_of(word, NameTokenKind::Capitalized);
}

// What line_shape counts of an ASCII character, by its byte: a letter
// (bit 0, so that it adds as a count), an uppercase one, an ASCII digit, a
// word character (letters, digits and the apostrophe).
constexpr unsigned char kShapeLetter = 1, kShapeUpper = 2, kShapeDigit = 4, kShapeWordChar = 8;
constexpr auto kAsciiShape = [] {
  std::array<unsigned char, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kShapeLetter | kShapeWordChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kShapeLetter | kShapeUpper | kShapeWordChar;
  for (int c = '0'; c <= '9'; ++c) t[c] = kShapeDigit | kShapeWordChar;
  t['\''] = kShapeWordChar;
  return t;
}();

}  // namespace

LineShape line_shape(LineShapeCache& cache, std::string_view text, std::size_t pos) {
  if (cache.start <= pos && pos < cache.end) return {cache.mostly_upper, cache.short_line};
  const std::size_t before = std::min(pos, text.size());
  const void* prior = before > 0 ? memrchr(text.data(), '\n', before) : nullptr;
  const std::size_t start = prior ? static_cast<std::size_t>(static_cast<const char*>(prior) - text.data()) + 1 : 0;
  const void* found = pos < text.size() ? std::memchr(text.data() + pos, '\n', text.size() - pos) : nullptr;
  const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();

  const std::string_view line = text.substr(start, end - start);
  std::uint64_t letters = 0;
  std::uint64_t upper = 0;
  std::size_t words = 0;
  bool digit = false;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size();) {
    bool word_char = false;
    // An ASCII byte is its own character, classed from its value without
    // a decoding call or a property lookup: most lines are mostly ASCII.
    if (const unsigned char b = static_cast<unsigned char>(line[i]); b < 0x80) {
      ++i;
      const unsigned char bits = kAsciiShape[b];
      letters += bits & kShapeLetter;
      upper += (bits & kShapeUpper) != 0;
      digit = digit || (bits & kShapeDigit) != 0;
      word_char = (bits & kShapeWordChar) != 0;
    } else {
      const auto d = char_at(line, i);
      i += d.len;
      if (vk::text::is_alphabetic_letter(d.cp)) {
        ++letters;
        if (name_text::is_upper_letter(d.cp)) ++upper;
      }
      word_char = is_name_word_char(d.cp);
    }
    if (word_char && !in_word && words <= kShortLineMaxWords) ++words;  // counting stops at the seventh
    in_word = word_char;
  }
  const bool mostly_upper =
      letters >= 3 && static_cast<double>(upper) / static_cast<double>(letters) >= kMostlyUpperShare;
  const bool short_line = words >= 1 && words <= kShortLineMaxWords && !digit;
  cache = LineShapeCache{start, end, mostly_upper, short_line};
  return {mostly_upper, short_line};
}

std::vector<NameToken> classify_name_tokens(const NameCorpusData& data, std::string_view text,
                                            std::span<const NameWord> words, LineShapeCache& cache) {
  std::vector<NameToken> tokens;
  tokens.reserve(words.size());
  std::string lowered;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const NameWord& w = words[i];
    std::uint8_t kinds = 0;
    // One hash of the word serves the filter of the lowered lists and the
    // non-Western names' one.
    const AsciiNameHash hash = ascii_name_hash(w.text, w.text.size());
    // Most words are in none of the lists: their bit says so without a copy.
    if (may_lower_to_key(data.kinds_filter, w.text, hash)) {
      name_text::lower_into(lowered, w.text);
      const auto listed = data.lowered_kinds.find(lowered);
      if (listed != data.lowered_kinds.end()) kinds = listed->second;
    }
    const NameWord* next = i + 1 < words.size() ? &words[i + 1] : nullptr;
    if (is_relation_connector(data, text, kinds, w, next)) {
      tokens.push_back(NameToken{text.substr(w.start, next->end - w.start), w.start, next->end,
                                 NameTokenKind::Connector, false, false});
      ++i;
      continue;
    }
    if ((kinds & kTitleToken) != 0) {
      NameToken t = token_of(w, NameTokenKind::Title);
      t.abbreviation = (kinds & kTitleAbbreviation) != 0;
      tokens.push_back(t);
      continue;
    }
    if ((kinds & kJaSuffix) != 0) {
      tokens.push_back(token_of(w, NameTokenKind::Suffix));
      continue;
    }
    if ((kinds & kArabicConnector) != 0) {
      tokens.push_back(token_of(w, NameTokenKind::Connector));
      continue;
    }
    if (is_single_upper_letter(w.text)) {
      tokens.push_back(token_of(w, NameTokenKind::Initial));
      continue;
    }
    if ((kinds & kExcludedWord) != 0) {
      tokens.push_back(token_of(w, NameTokenKind::Other));
      continue;
    }
    const std::size_t chars = name_text::char_count(w.text);
    if (chars < 2) {
      tokens.push_back(token_of(w, NameTokenKind::Other));
      continue;
    }
    const bool all_caps = is_all_caps(w.text);
    if (chars == 2 && !corpus_contains_name(data, w.text, hash) &&
        !(all_caps && !data.excluded_all_caps.contains(w.text))) {
      tokens.push_back(token_of(w, NameTokenKind::Other));
      continue;
    }
    if (chars >= kAllCapsMinChars && all_caps) {
      tokens.push_back(classify_all_caps(data, text, w, cache));
      continue;
    }
    tokens.push_back(classify_capitalized(data, w, hash));
  }
  return tokens;
}

}  // namespace vk::core
