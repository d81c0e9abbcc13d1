// A literal engine over a list of configured words, for the support data:
// pattern i is the i-th word, matched case-insensitively, optionally only as
// a whole word. Built by the prepared search's engine factory, searched by
// its group search.
//
//   auto engine = build_literal_words({"Suite", "Apt"}, /*whole_words=*/true);
//   auto matches = find_words(*engine, "Suite 5");  // {pattern 0, 0..5}
//   // or: vk::prepared::run_prepared_search(engine->groups, text, false)
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/prepared/engine_group.hpp>

namespace vk::core {

// Immutable after the build; searched from any thread.
struct LiteralWordEngine {
  vk::prepared::EngineGroups groups;  // pattern i of the groups is word i
  std::uint32_t pattern_count = 0;
  bool whole_words = false;
};

// Builds the engine over `words`, one case-insensitive literal pattern each
// (a repeated word is reported under its first index; an empty word never
// matches). Failure: the engine factory's CoreError.
std::expected<LiteralWordEngine, CoreError> build_literal_words(std::vector<std::string> words, bool whole_words);

// Drops the empty words; none when no word is left. Whole words.
std::expected<std::optional<LiteralWordEngine>, CoreError> build_word_literal_engine(std::vector<std::string> words);

// The matches of the engine's groups over `text`; `pattern` is the word's index.
std::expected<vk::prepared::SearchMatches, CoreError> find_words(const LiteralWordEngine& engine,
                                                                 std::string_view text);

}  // namespace vk::core
