// One literal walk per case mode for the prefilters of a list of engines.
#include <vk/search/shared_prefilters.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vk::search {
namespace {

// Engines that share a walk with fewer than this many others keep their own.
constexpr std::size_t kMinSharingEngines = 2;

const MatcherPrefilter* matcher_prefilter(const SearchEngine& engine) {
  const auto* regex = std::get_if<RegexEngine>(&engine);
  if (regex == nullptr || !regex->prefilter) return nullptr;
  return std::get_if<MatcherPrefilter>(&*regex->prefilter);
}

}  // namespace

std::expected<std::shared_ptr<const SharedPrefilters>, SearchEngineError> SharedPrefilters::of(
    std::span<const SearchEngine> engines) {
  auto shared = std::make_shared<SharedPrefilters>();
  shared->engine_count_ = engines.size();
  shared->windowed_.assign(engines.size(), false);
  for (const bool case_insensitive : {false, true}) {
    std::vector<std::uint32_t> users;
    for (std::size_t e = 0; e < engines.size(); ++e)
      if (const MatcherPrefilter* m = matcher_prefilter(engines[e]); m && m->case_insensitive == case_insensitive)
        users.push_back(static_cast<std::uint32_t>(e));
    if (users.size() < kMinSharingEngines) continue;
    // Keys as the engines' own matchers make them; the first needle of a key
    // stands for it (the shared matcher folds it to the same key).
    std::unordered_map<std::string, std::uint32_t> key_index;
    std::vector<std::string> needles;
    Walk walk;
    for (const std::uint32_t e : users) {
      for (const std::string& needle : matcher_prefilter(engines[e])->needles) {
        std::string key = case_insensitive ? fold_case(needle) : needle;
        if (key.empty()) continue;  // never matches
        auto [at, fresh] = key_index.try_emplace(std::move(key), static_cast<std::uint32_t>(needles.size()));
        if (fresh) {
          needles.push_back(needle);
          walk.engines_of_key.emplace_back();
        }
        auto& of_key = walk.engines_of_key[at->second];
        if (of_key.empty() || of_key.back() != e) of_key.push_back(e);
      }
      shared->answered_.push_back(e);
      shared->windowed_[e] = std::get<RegexEngine>(engines[e]).prefilter_window_bytes.has_value();
      walk.windowed = walk.windowed || shared->windowed_[e];
    }
    walk.engines = static_cast<std::uint32_t>(users.size());
    auto matcher = build_literal_matcher(std::move(needles), case_insensitive, false, true);
    if (!matcher) return std::unexpected(SearchEngineError::literal_build(matcher.error().message()));
    walk.matcher = std::move(*matcher);
    shared->walks_.push_back(std::move(walk));
  }
  if (shared->walks_.empty()) return nullptr;
  std::sort(shared->answered_.begin(), shared->answered_.end());
  return shared;
}

std::expected<PrefilterAnswers, SearchEngineError> SharedPrefilters::answer(std::string_view text,
                                                                            const TextFold* fold) const {
  PrefilterAnswers answers(engine_count_);
  for (const std::uint32_t e : answered_) answers[e].emplace();
  for (const Walk& walk : walks_) {
    // The matches stream past: an engine without windows needs only to
    // know that one of its needles occurs, so only windowed engines' hits
    // are kept.
    // A walk without windowed engines ends once all of its engines are let through.
    std::optional<std::uint32_t> unaddressable;
    std::uint32_t admitted = 0;
    auto walked = literal_for_each_until(walk.matcher, text, fold, [&](std::uint32_t key, std::size_t start, std::size_t end) {
      if (key >= walk.engines_of_key.size()) {
        if (!unaddressable) unaddressable = key;
        return false;
      }
      for (const std::uint32_t e : walk.engines_of_key[key]) {
        PrefilterAnswer& a = *answers[e];
        admitted += a.admits ? 0 : 1;
        a.admits = true;
        if (windowed_[e]) a.hits.emplace_back(start, end);
      }
      return !walk.windowed && admitted == walk.engines && !unaddressable;
    });
    if (!walked) return std::unexpected(SearchEngineError::literal_build(walked.error().message()));
    if (unaddressable) return std::unexpected(SearchEngineError::unaddressable_pattern_index(*unaddressable));
  }
  return answers;
}

}  // namespace vk::search
