#include <vk/core/support/literal_words.hpp>

#include <limits>

namespace vk::core {

std::expected<LiteralWordEngine, CoreError> build_literal_words(std::vector<std::string> words, bool whole_words) {
  const std::size_t count = words.size();
  if (count > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(CoreError::pattern_index_exceeds_u32(count));
  auto matcher = vk::search::build_literal_matcher(std::move(words), /*normalize=*/true, whole_words,
                                                   /*unicode_word_chars=*/true);
  if (!matcher) return std::unexpected(CoreError::search_failed(SearchKind::Literal, matcher.error().message()));
  vk::search::LiteralEngine engine;
  engine.matcher = std::move(*matcher);
  engine.identity = true;
  return LiteralWordEngine{vk::search::SearchEngine(std::move(engine)), static_cast<std::uint32_t>(count), whole_words};
}

std::expected<std::optional<LiteralWordEngine>, CoreError> build_word_literal_engine(std::vector<std::string> words) {
  std::erase_if(words, [](const std::string& w) { return w.empty(); });
  if (words.empty()) return std::optional<LiteralWordEngine>();
  auto engine = build_literal_words(std::move(words), /*whole_words=*/true);
  if (!engine) return std::unexpected(engine.error());
  return std::optional<LiteralWordEngine>(std::move(*engine));
}

std::expected<vk::search::EngineMatches, CoreError> find_words(const LiteralWordEngine& engine, std::string_view text) {
  auto matches = vk::search::search_engine(engine.engine, text);
  if (!matches) return std::unexpected(CoreError::search_failed(SearchKind::Literal, matches.error().message()));
  return std::move(*matches);
}

}  // namespace vk::core
