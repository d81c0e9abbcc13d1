// The one place engine builds make literal matchers, and the restore of a
// matcher from its prepared artifact.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <vk/prepared/engine_factory.hpp>

#include "workers.hpp"  // search/engine: scoped workers whose panics come back as empty holders

namespace vk::prepared {

namespace vs = vk::search;

namespace {

// Gives engine builds their literal matchers in the mode the cursor names: built from patterns,
// built and also serialized into the cursor's collected list, or restored from supplied entries.
// build_literal_artifact makes that choice, and its load branch takes one entry through
// read_literal_artifact and compares it with the request before handing out the matcher. Entries
// are found by position alone, so a load has to ask for them in the order the collecting build
// wrote them. restore_literal_parts keeps that order while several threads restore parts at once,
// by giving each part its own copy of the cursor.
SearchEngineError literal_error(const vs::LiteralMatcherError& e) { return SearchEngineError::literal_build(e.message()); }

std::expected<vs::LiteralMatcher, SearchEngineError> build_matcher(std::vector<std::string> patterns,
                                                                   const LiteralOptions& options) {
  auto matcher =
      vs::build_literal_matcher(std::move(patterns), options.normalize, options.whole_word, options.unicode_word_chars);
  if (!matcher) return std::unexpected(literal_error(matcher.error()));
  return std::move(*matcher);
}

}  // namespace

std::expected<RestoredLiteralArtifact, SearchEngineError> read_literal_artifact(LiteralArtifactCursor& cursor) {
  if (cursor.mode != ArtifactMode::Load)
    return std::unexpected(SearchEngineError::literal_build("Prepared Aho artifact requested outside load mode"));
  if (cursor.next >= cursor.supplied.size()) return std::unexpected(SearchEngineError::missing_aho_artifact(cursor.next));
  // The cursor moves on before the bytes are read, so an entry that fails to restore has still
  // been used up.
  const std::uint64_t index = cursor.next++;
  const LiteralArtifactEntry& entry = cursor.supplied[index];
  auto matcher = vs::read_literal_artifact_bytes(entry.bytes);
  if (!matcher) return std::unexpected(literal_error(matcher.error()));
  // Read before the matcher is moved into the result, which is built left to right. The result
  // points at its entry without copying it, so the supplied entries must outlive it.
  const std::uint32_t count = matcher->pattern_count();
  return RestoredLiteralArtifact{std::move(*matcher), index, &entry, count};
}

std::expected<void, SearchEngineError> restore_literal_parts(LiteralArtifactCursor& cursor, std::size_t parts,
                                                             const LiteralPartRestore& restore) {
  const std::uint64_t base = cursor.next;
  std::size_t workers = 1;
  if (const auto processors = vs::online_processors()) workers = std::clamp<std::size_t>(*processors, 1, parts);
  std::vector<std::optional<SearchEngineError>> errors(parts);
  auto finished = vs::detail::run_scoped_workers<bool>(workers, [&](std::size_t w) {
    // Worker w takes parts w, w + workers and so on: with 3 workers and 7 parts, worker 0 restores
    // 0, 3 and 6. No two workers write the same error slot, so no lock is needed.
    for (std::size_t i = w; i < parts; i += workers) {
      LiteralArtifactCursor at = cursor;
      at.next = base + i;
      if (auto r = restore(i, at); !r) errors[i] = std::move(r.error());
    }
    return true;
  });
  for (const auto& f : finished)
    if (!f) return std::unexpected(SearchEngineError::literal_build("Prepared Aho artifact restore panicked"));
  // Errors are looked through in part order, so the lowest failing part is reported whichever
  // thread finished first.
  for (auto& e : errors)
    if (e) return std::unexpected(std::move(*e));
  // The shared cursor moves past one entry per part, and only on success; after a failure it still
  // stands at base.
  cursor.next = base + parts;
  return {};
}

std::expected<vs::LiteralMatcher, SearchEngineError> build_literal_artifact(std::vector<std::string> patterns,
                                                                            const LiteralOptions& options,
                                                                            bool identity,
                                                                            LiteralArtifactCursor& cursor) {
  if (static_cast<std::uint64_t>(patterns.size()) > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(SearchEngineError::pattern_index_out_of_range(patterns.size()));
  switch (cursor.mode) {
    case ArtifactMode::Build:
      return build_matcher(std::move(patterns), options);

    case ArtifactMode::Collect: {
      // Taken before the patterns are moved into the build, which leaves nothing to fingerprint.
      const std::uint64_t fingerprint = vs::literal_fingerprint(patterns, options);
      auto matcher = build_matcher(std::move(patterns), options);
      if (!matcher) return matcher;
      auto bytes = vs::write_literal_artifact(*matcher);
      if (!bytes) return std::unexpected(literal_error(bytes.error()));
      if (cursor.collected != nullptr)
        cursor.collected->push_back({std::move(*bytes), fingerprint, options.normalize, options.whole_word,
                                     options.unicode_word_chars, static_cast<std::uint8_t>(identity ? 1 : 0)});
      return matcher;
    }

    case ArtifactMode::Load: {
      const std::uint64_t fingerprint = vs::literal_fingerprint(patterns, options);
      auto restored = read_literal_artifact(cursor);
      if (!restored) return std::unexpected(std::move(restored.error()));
      // Tested before the fingerprint, so a list of another length is reported with both counts
      // and not as a plain mismatch.
      if (restored->pattern_count != patterns.size())
        return std::unexpected(
            SearchEngineError::aho_artifact_pattern_count(restored->index, restored->pattern_count, patterns.size()));
      if (restored->entry->fingerprint != fingerprint)
        return std::unexpected(SearchEngineError::aho_artifact_mismatch(restored->index));
      // Just the lowest bit of the stored value is compared; the other bits have no effect here.
      if ((restored->entry->identity & 1u) != (identity ? 1u : 0u))
        return std::unexpected(SearchEngineError::aho_artifact_not_identity(restored->index));
      // The fingerprint covers the entry's option fields, not the artifact's
      // own flags byte: a restored matcher that would fold case or test word
      // boundaries differently from the request is refused, never used.
      if (!vs::literal_artifact_has_options(restored->matcher, options))
        return std::unexpected(SearchEngineError::aho_artifact_options(restored->index));
      return std::move(restored->matcher);
    }
  }
  return std::unexpected(SearchEngineError::literal_build("unknown artifact mode"));
}

}  // namespace vk::prepared
