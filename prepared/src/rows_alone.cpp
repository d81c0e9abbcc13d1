// Every row of a regex family searched on its own, inside windows of a text.
#include <vk/prepared/prepared_search.hpp>

#include <limits>
#include <mutex>
#include <utility>

#include <vk/prepared/engine_factory.hpp>

namespace vk::prepared {

struct RowsAloneSearch::State {
  CoreSearchPatterns patterns;  // the family's rows; moved into the build
  CoreSearchOptions options;    // the family's options with every match kept
  std::uint32_t pattern_offset = 0;
  std::once_flag built;
  std::expected<EngineGroups, CoreError> groups = EngineGroups{};
};

std::shared_ptr<const RowsAloneSearch> RowsAloneSearch::create(CoreSearchPatterns patterns,
                                                               const CoreSearchOptions& options,
                                                               std::uint32_t pattern_offset) {
  if (patterns.empty() || options.regex_overlap_all) return nullptr;
  auto state = std::make_shared<State>();
  state->patterns = std::move(patterns);
  state->options = options;
  // One engine per row, each reporting what the row finds alone, all kept.
  state->options.regex_overlap_all = true;
  state->pattern_offset = pattern_offset;
  return std::make_shared<const RowsAloneSearch>(std::move(state));
}

std::expected<SearchMatches, CoreError> RowsAloneSearch::find(
    std::string_view text, std::span<const std::pair<std::uint32_t, std::uint32_t>> windows) const {
  State& s = *state_;
  std::call_once(s.built, [&s] { s.groups = build_engine_groups(std::move(s.patterns), s.options); });
  if (!s.groups) return std::unexpected(s.groups.error());
  SearchMatches out;
  for (const auto& [start, end] : windows) {
    if (start > end || end > text.size()) return std::unexpected(CoreError::invalid_entity_span(start, end));
    auto found = run_prepared_search(*s.groups, text.substr(start, end - start), false);
    if (!found) return std::unexpected(std::move(found.error()));
    for (SearchMatch m : found->matches) {
      if (static_cast<std::uint64_t>(m.pattern) + s.pattern_offset > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(CoreError::pattern_index_not_addressable(m.pattern));
      m.pattern += s.pattern_offset;
      m.start += start;
      m.end += start;
      out.push_back(m);
    }
  }
  return out;
}

}  // namespace vk::prepared
