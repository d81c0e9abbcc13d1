/*
 * Turns lists of words into a prepared literal search engine and runs that engine over text. Both
 * builders end in build_literal_words, which hands one pattern per word to the engine factory; the
 * optional builder first drops empty words and forces whole-word matching. Failures from the
 * factory and from the search come back to the caller as CoreError.
 */
#include <vk/core/support/literal_words.hpp>

#include <limits>

#include <vk/prepared/engine_factory.hpp>

namespace vk::core {

std::expected<LiteralWordEngine, CoreError> build_literal_words(std::vector<std::string> words, bool whole_words) {
  const std::size_t count = words.size();
  // The count is stored as 32 bits in the engine, so checking it first keeps the cast at the end
  // lossless.
  if (count > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(CoreError::pattern_index_exceeds_u32(count));
  vk::prepared::CoreSearchPatterns patterns;
  patterns.reserve(count);
  for (std::string& word : words)
    patterns.emplace_back(vk::prepared::CoreSearchPattern::LiteralWithOptions{std::move(word), true, whole_words});
  auto groups = vk::prepared::build_engine_groups(std::move(patterns), vk::prepared::CoreSearchOptions{});
  if (!groups) return std::unexpected(std::move(groups.error()));
  return LiteralWordEngine{std::move(*groups), static_cast<std::uint32_t>(count), whole_words};
}

std::expected<std::optional<LiteralWordEngine>, CoreError> build_word_literal_engine(std::vector<std::string> words) {
  // Dropping a word shifts the later ones down: of {"a", "", "b"}, "b" becomes pattern 1, not 2.
  std::erase_if(words, [](const std::string& w) { return w.empty(); });
  // Nothing left to search for is a success without an engine, so callers must tell it apart from
  // an error.
  if (words.empty()) return std::optional<LiteralWordEngine>();
  auto engine = build_literal_words(std::move(words), /*whole_words=*/true);
  if (!engine) return std::unexpected(engine.error());
  return std::optional<LiteralWordEngine>(std::move(*engine));
}

std::expected<vk::prepared::SearchMatches, CoreError> find_words(const LiteralWordEngine& engine,
                                                                 std::string_view text) {
  auto out = vk::prepared::run_prepared_search(engine.groups, text, /*collect_engine_records=*/false);
  if (!out) return std::unexpected(std::move(out.error()));
  return std::move(out->matches);
}

}  // namespace vk::core
