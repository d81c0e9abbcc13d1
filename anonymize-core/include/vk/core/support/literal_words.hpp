// A literal engine over a list of configured words, for the support data:
// pattern i is the i-th word, matched case-insensitively, optionally only as
// a whole word.
//
//   auto engine = build_literal_words({"Suite", "Apt"}, /*whole_words=*/true);
//   auto matches = find_words(**engine, "Suite 5");  // {pattern 0, 0..5}
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/core_error.hpp>
#include <vk/search/engine.hpp>

namespace vk::core {

// Immutable after the build; searched from any thread.
struct LiteralWordEngine {
  vk::search::SearchEngine engine;  // a literal engine reporting word indexes
  std::uint32_t pattern_count = 0;
  bool whole_words = false;
};

// Builds the engine over `words` (a repeated word is reported under its
// first index; an empty word never matches). Failure: SearchFailed (literal)
// with the matcher's text.
std::expected<LiteralWordEngine, CoreError> build_literal_words(std::vector<std::string> words, bool whole_words);

// Drops the empty words; none when no word is left.
std::expected<std::optional<LiteralWordEngine>, CoreError> build_word_literal_engine(std::vector<std::string> words);

// Non-overlapping leftmost-longest matches of the engine, in text order;
// `pattern` is the word's index.
std::expected<vk::search::EngineMatches, CoreError> find_words(const LiteralWordEngine& engine, std::string_view text);

}  // namespace vk::core
