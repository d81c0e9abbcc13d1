// The literal prefilters of a list of regex engines answered together: one
// walk of the text per case mode finds the needles of every engine whose
// prefilter is a literal matcher, instead of one walk per engine.
//
//   auto shared = SharedPrefilters::of(engines);   // once, beside the engines
//   auto answers = shared->answer(text, fold);     // once per text
//   auto found = search_engines_parallel(engines, text, warm, fields, same, facts, &*answers);
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <vk/search/engine.hpp>

namespace vk::search {

// Per engine of the list its answer, or nullopt for an engine that runs its
// own prefilter.
using PrefilterAnswers = std::vector<std::optional<PrefilterAnswer>>;

// Every answer equals what the engine's own matcher finds: a shared matcher
// over the distinct needle keys of one case mode reports every occurrence of
// every key (overlapping), and an engine's keys are a subset of them, so its
// occurrences are the shared ones of its keys, in the same order (both
// automata report by end, then longer key first). Immutable after the build.
class SharedPrefilters {
 public:
  // nullptr when no case mode has two engines to share a walk.
  static std::expected<std::shared_ptr<const SharedPrefilters>, SearchEngineError> of(
      std::span<const SearchEngine> engines);

  // `fold`: the text's (TextFacts::fold), or nullptr. Safe from any thread.
  std::expected<PrefilterAnswers, SearchEngineError> answer(std::string_view text, const TextFold* fold) const;

  std::size_t engine_count() const noexcept { return engine_count_; }

 private:
  // One walk: a matcher over distinct keys, and per key the engines
  // (indexes into the list) whose needles hold it.
  struct Walk {
    LiteralMatcher matcher;
    std::vector<std::vector<std::uint32_t>> engines_of_key;
    std::uint32_t engines = 0;  // engines answered by the walk
    bool windowed = false;      // some of them want their hits
  };
  std::vector<Walk> walks_;
  std::vector<std::uint32_t> answered_;  // engines answered, ascending
  std::vector<bool> windowed_;           // per engine: wants its hits, not only whether one occurs
  std::size_t engine_count_ = 0;
};

}  // namespace vk::search
