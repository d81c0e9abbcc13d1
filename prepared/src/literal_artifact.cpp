// The one place engine builds make literal matchers.
//
// Only the build mode exists so far: the literal automaton artifact format
// (its writer, reader and fingerprint) lives in the literal library and is
// not there yet. Collect and load requests fail instead of silently building,
// so a prepared package can never pair artifacts with the wrong matchers.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <vk/prepared/engine_factory.hpp>

namespace vk::prepared {

namespace vs = vk::search;

std::expected<vs::LiteralMatcher, SearchEngineError> build_literal_artifact(std::vector<std::string> patterns,
                                                                            const LiteralOptions& options,
                                                                            bool identity,
                                                                            LiteralArtifactCursor& cursor) {
  (void)identity;
  if (static_cast<std::uint64_t>(patterns.size()) > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(SearchEngineError::pattern_index_out_of_range(patterns.size()));
  if (cursor.mode != ArtifactMode::Build)
    return std::unexpected(SearchEngineError::literal_build("Prepared Aho artifacts are not supported"));
  auto matcher =
      vs::build_literal_matcher(std::move(patterns), options.normalize, options.whole_word, options.unicode_word_chars);
  if (!matcher) return std::unexpected(SearchEngineError::literal_build(matcher.error().message()));
  return std::move(*matcher);
}

}  // namespace vk::prepared
