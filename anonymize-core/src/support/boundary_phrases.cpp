/*
 * Splits phrases into words and compiles them into buckets that share a lowercased first word. The
 * first words form a literal engine, and each bucket has one anchored pattern that tests its whole
 * phrases at a given position. White space inside a phrase matches any run of white space, and
 * case is ignored.
 */
#include <vk/core/support/boundary_phrases.hpp>

#include <map>

#include "text.hpp"

namespace vk::core {

// The result views the given text, which must outlive it. Empty or blank text gives no words.
std::vector<std::string_view> collect_split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  bool in_word = false;
  support_text::for_each_char(text, [&](char32_t c, std::size_t at, std::size_t) {
    if (vk::unicode::is_white_space(c)) {
      if (in_word) words.push_back(text.substr(word_start, at - word_start));
      in_word = false;
    } else if (!in_word) {
      word_start = at;
      in_word = true;
    }
  });
  // A word that runs to the end of the text has no white space after it to close it.
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

namespace {

// Letters (Alphabetic), digits (Numeric) and "_".
bool is_phrase_word_char(char32_t c) {
  return c == U'_' || vk::unicode::is_alphabetic(c) || vk::unicode::is_numeric(c);
}

}  // namespace

std::optional<std::string> build_phrase_boundary_regex(std::string_view phrase) {
  const std::vector<std::string_view> words = collect_split_words(phrase);
  if (words.empty()) return std::nullopt;
  std::string pattern = "(?:";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) pattern += "\\s+";
    pattern += vk::regex::escape(words[i]);
  }
  pattern += ')';
  // After a final dot, "\b" would demand a word character next, so such phrases ask for the end or
  // a non-word character instead. That character becomes part of the match, which can thus be one
  // character longer than the phrase.
  pattern += is_phrase_word_char(support_text::last_char(words.back())) ? "\\b" : "(?:$|[^\\w])";
  return pattern;
}

std::expected<BoundaryPhraseIndex, CoreError> build_boundary_phrase_index(std::vector<std::string> phrases) {
  // Buckets by lowercased first word, in byte order of the keys.
  std::map<std::string, std::vector<std::string>> buckets;
  for (std::string& phrase : phrases) {
    const std::vector<std::string_view> words = collect_split_words(phrase);
    // A phrase without words gets the empty key. Its bucket then yields no pattern, and the whole
    // build fails below.
    std::string key = words.empty() ? std::string() : support_text::lowercase(words.front());
    buckets[std::move(key)].push_back(std::move(phrase));
  }
  BoundaryPhraseIndex index;
  // Filled in step with index.buckets, so a key and its bucket have the same position.
  std::vector<std::string> keys;
  keys.reserve(buckets.size());
  for (auto& [key, members] : buckets) {
    if (members.empty())
      return std::unexpected(CoreError::search_failed(SearchKind::Regex, "boundary phrase bucket is empty"));
    // The first member can speak for the bucket, as all members share their first word apart from
    // case.
    const std::vector<std::string_view> first_words = collect_split_words(members.front());
    char32_t first = 0;
    const bool starts_with_word_char = !first_words.empty() && support_text::first_char(first_words.front(), first) &&
                                       is_phrase_word_char(first);
    std::string joined;
    for (const std::string& member : members) {
      auto source = build_phrase_boundary_regex(member);
      if (!source) continue;
      if (!joined.empty()) joined += '|';
      joined += *source;
    }
    if (joined.empty())
      return std::unexpected(CoreError::search_failed(SearchKind::Regex, "boundary phrase bucket has no valid patterns"));
    // The anchor means a search must begin exactly where the phrase is expected to start.
    auto compiled = compile_limited_regex_text("(?iu)\\A(?:" + joined + ")");
    if (!compiled) return std::unexpected(compiled.error());
    index.buckets.push_back(BoundaryPhraseBucket{std::move(*compiled), starts_with_word_char});
    keys.push_back(key);
  }
  auto engine = build_literal_words(std::move(keys), /*whole_words=*/false);
  if (!engine) return std::unexpected(engine.error());
  index.key_engine = std::move(*engine);
  auto word_char = compile_limited_regex_text("(?u)\\A\\w\\z");
  if (!word_char) return std::unexpected(word_char.error());
  index.word_char_pattern = std::move(*word_char);
  return index;
}

}  // namespace vk::core
