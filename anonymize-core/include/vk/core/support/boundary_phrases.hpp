// Boundary phrase index: configured boundary entries of two or more words,
// bucketed by their lowercased first word. A literal engine finds the first
// words; each bucket's anchored pattern then matches any of its phrases with
// any run of white space between the words.
//
//   auto index = build_boundary_phrase_index({"in the presence of", "In Witness Whereof"});
//   auto keys = find_words(index->key_engine, text);         // bucket i = pattern i
//   // Each bucket pattern opens with \A, so the text from the key on is the haystack.
//   index->buckets[key.pattern].pattern.search(vk::regex::Input(text.substr(key.start)));
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/support/literal_words.hpp>
#include <vk/core/support/part.hpp>
#include <vk/core/support/regex.hpp>

namespace vk::core {

struct BoundaryPhraseBucket {
  // "(?iu)\A(?:" the bucket's phrase patterns joined by "|" ")".
  CompiledRegex pattern;
  // The first character of the bucket's first phrase is a word character.
  bool starts_with_word_char = false;
};

// Buckets in ascending byte order of their keys; pattern i of `key_engine`
// is the key of bucket i (case-insensitive, not whole words).
struct BoundaryPhraseIndex {
  std::vector<BoundaryPhraseBucket> buckets;
  LiteralWordEngine key_engine;
  CompiledRegex word_char_pattern;  // "(?u)\A\w\z"
};

// The White_Space-separated words of `text`, as views into it.
std::vector<std::string_view> collect_split_words(std::string_view text);

// "(?:" escaped words joined by "\s+" ")" followed by "\b" when the phrase
// ends in a word character, else "(?:$|[^\w])"; none when it has no word.
std::optional<std::string> build_phrase_boundary_regex(std::string_view phrase);

std::expected<BoundaryPhraseIndex, CoreError> build_boundary_phrase_index(std::vector<std::string> phrases);

}  // namespace vk::core
