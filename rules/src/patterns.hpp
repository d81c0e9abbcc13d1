#pragma once
// Word lists made into regex text: alternations of escaped words.

#include <optional>
#include <string>
#include <vector>

namespace vk::rules {

// The words that are not empty, in order (blank words and repeats kept).
std::vector<std::string> drop_empty_words(const std::vector<std::string>& words);
// The non-empty words with $ ( ) * + . ? [ \ ] ^ { | } escaped, joined by "|";
// none when no word is left.
std::optional<std::string> build_escaped_alternation(const std::vector<std::string>& words);

}  // namespace vk::rules
