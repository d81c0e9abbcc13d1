// Every row of a regex family searched on its own, inside windows of a text.
#include <vk/prepared/rows_alone.hpp>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <vk/prepared/engine_factory.hpp>
#include <vk/search/parallel.hpp>
#include <vk/search/regex.hpp>
#include <vk/search/regex/syntax.hpp>

namespace vk::prepared {

namespace vs = vk::search;

struct RowsAloneSearch::State {
  CoreSearchPatterns patterns;  // the family's rows; moved into the build
  CoreSearchOptions options;    // the family's options with every match kept
  std::uint32_t pattern_offset = 0;
  std::once_flag built;
  // The engines of the family search that hold one row each (group index,
  // engine index): what they report is that row searched alone already.
  std::vector<std::pair<std::size_t, std::size_t>> single_engines;
  std::vector<RowReach> single_reach;  // entry i: the reach of single_engines[i]'s row
  std::vector<std::uint32_t> single_rows;  // entry i: the family row of single_engines[i]
  // Entry i: the first single engine whose row has the same pattern, options
  // and all, as single_engines[i]'s (i itself when none before it has): the
  // two find the same matches in every window, so only the first searches.
  std::vector<std::size_t> single_same;
  // The other rows, one engine each; entry i of `shared_rows` is the
  // family row of their pattern i.
  std::expected<EngineGroups, CoreError> groups = EngineGroups{};
  std::vector<std::uint32_t> shared_rows;
  std::vector<RowReach> shared_reach;  // entry i: the reach of shared_rows[i]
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

namespace {

namespace rx = vk::regex;

// The pattern with each outermost look-around written as an empty group: a
// pattern that matches wherever the row matches, the same bytes, with the
// assertions' conditions dropped.
std::string without_look_around(const rx::SyntaxTree& tree) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const rx::SyntaxNode& n : tree.nodes()) {
    if (n.kind != rx::NodeKind::Group) continue;
    switch (n.group) {
      case rx::GroupKind::LookAhead:
      case rx::GroupKind::NegativeLookAhead:
      case rx::GroupKind::LookBehind:
      case rx::GroupKind::NegativeLookBehind: spans.emplace_back(n.begin, n.end); break;
      case rx::GroupKind::Capture:
      case rx::GroupKind::NonCapture:
      case rx::GroupKind::Atomic: break;
    }
  }
  std::sort(spans.begin(), spans.end());
  std::string out;
  std::size_t at = 0;
  for (const auto& [begin, end] : spans) {
    if (begin < at) continue;  // inside a look-around already replaced
    out.append(tree.pattern().substr(at, begin - at));
    out += "(?:)";
    at = end;
  }
  out.append(tree.pattern().substr(at));
  return out;
}

// The reach of a regex row; unknown (any byte, no bound) for other kinds
// and for patterns the linear engine cannot compile without their
// look-around (back-references, atomic groups).
RowReach reach_of(const CoreSearchPattern& pattern) {
  if (!std::holds_alternative<CoreSearchPattern::Regex>(pattern.value) &&
      !std::holds_alternative<CoreSearchPattern::RegexWithOptions>(pattern.value))
    return {};
  auto tree = rx::parse_syntax(pattern.text());
  if (!tree) return {};
  auto regex = rx::Regex::compile(without_look_around(*tree));
  if (!regex) return {};
  return {regex->first_bytes(), regex->max_match_len()};
}

// Builds the engines of the rows that share an engine in the family search.
void build_state(RowsAloneSearch::State& s, const EngineGroups& family) {
  std::vector<bool> alone(s.patterns.size(), false);
  // The first single engine of each distinct pattern, by pattern text: rows whose text is the same but whose
  // options differ share a key, and only those are compared whole.
  std::unordered_multimap<std::string_view, std::size_t> first_of_text;
  for (std::size_t g = 0; g < family.size(); ++g) {
    for (std::size_t e = 0; e < family[g].engines.size(); ++e) {
      const auto* regex = std::get_if<vs::RegexEngine>(&family[g].engines[e]);
      if (regex == nullptr || regex->values.size() != 1) continue;
      const auto row = family[g].pattern_map.lookup(regex->values[0]);
      if (!row || *row >= alone.size()) continue;
      alone[*row] = true;
      std::size_t same = s.single_engines.size();
      const std::string_view text = s.patterns[*row].text();
      for (auto [it, last] = first_of_text.equal_range(text); it != last; ++it) {
        if (s.patterns[s.single_rows[it->second]] == s.patterns[*row]) {
          same = it->second;
          break;
        }
      }
      if (same == s.single_engines.size()) first_of_text.emplace(text, same);
      s.single_reach.push_back(same < s.single_engines.size() ? s.single_reach[same] : reach_of(s.patterns[*row]));
      s.single_engines.emplace_back(g, e);
      s.single_rows.push_back(*row);
      s.single_same.push_back(same);
    }
  }
  CoreSearchPatterns shared;
  for (std::size_t row = 0; row < s.patterns.size(); ++row) {
    if (alone[row]) continue;
    s.shared_reach.push_back(reach_of(s.patterns[row]));
    shared.push_back(std::move(s.patterns[row]));
    s.shared_rows.push_back(static_cast<std::uint32_t>(row));
  }
  s.patterns.clear();
  if (!shared.empty()) s.groups = build_engine_groups(std::move(shared), s.options);
}

}  // namespace

std::expected<SearchMatches, CoreError> RowsAloneSearch::find(
    const EngineGroups& family, std::string_view text,
    std::span<const std::pair<std::uint32_t, std::uint32_t>> windows, const RowWanted& wanted) const {
  State& s = *state_;
  std::call_once(s.built, [&s, &family] { build_state(s, family); });
  if (!s.groups) return std::unexpected(s.groups.error());
  SearchMatches out;
  const auto add = [&](std::uint32_t row, std::uint32_t start, std::uint32_t end,
                       std::uint32_t window_start) -> std::expected<void, CoreError> {
    if (static_cast<std::uint64_t>(row) + s.pattern_offset > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(CoreError::pattern_index_not_addressable(row));
    out.push_back(SearchMatch{kRegexMatch, row + s.pattern_offset, start + window_start, end + window_start, 0});
    return {};
  };
  // Where each single engine's matches of the current window went in `out`.
  constexpr std::size_t kNotSearched = std::numeric_limits<std::size_t>::max();
  std::vector<std::pair<std::size_t, std::size_t>> placed(s.single_engines.size());
  for (std::size_t w = 0; w < windows.size(); ++w) {
    const auto [start, end] = windows[w];
    if (start > end || end > text.size()) return std::unexpected(CoreError::invalid_entity_span(start, end));
    const std::string_view window = text.substr(start, end - start);
    const auto in_window = [&wanted, w](const RowReach& reach) { return !wanted || wanted(w, reach); };
    if (std::any_of(s.shared_reach.begin(), s.shared_reach.end(), in_window)) {
      auto found = run_prepared_search(*s.groups, window, false);
      if (!found) return std::unexpected(std::move(found.error()));
      for (const SearchMatch& m : found->matches) {
        if (m.pattern >= s.shared_rows.size())
          return std::unexpected(CoreError::pattern_index_not_addressable(m.pattern));
        if (auto added = add(s.shared_rows[m.pattern], m.start, m.end, start); !added)
          return std::unexpected(added.error());
      }
    }
    std::fill(placed.begin(), placed.end(), std::pair{kNotSearched, std::size_t{0}});
    for (std::size_t i = 0; i < s.single_engines.size(); ++i) {
      if (!in_window(s.single_reach[i])) continue;
      const std::size_t first_at = out.size();
      if (const auto [from, to] = placed[s.single_same[i]]; s.single_same[i] != i && from != kNotSearched) {
        // The same pattern searched the same window already: its matches, for this row.
        for (std::size_t k = from; k < to; ++k) {
          const SearchMatch m = out[k];
          if (auto added = add(s.single_rows[i], m.start - start, m.end - start, start); !added)
            return std::unexpected(added.error());
        }
        placed[i] = {first_at, out.size()};
        continue;
      }
      const auto [g, e] = s.single_engines[i];
      if (g >= family.size() || e >= family[g].engines.size())
        return std::unexpected(CoreError::search_failed(SearchKind::Regex, "Missing engine of a regex row"));
      const EngineGroup& group = family[g];
      auto matches = vs::search_engines_parallel(std::span(&group.engines[e], 1), window, group.lazy_ready.is_set(),
                                                 vs::MatchFields::Numbers);
      if (!matches) return std::unexpected(CoreError::search_failed(SearchKind::Regex, matches.error().message()));
      for (const vs::EngineMatch& m : *matches) {
        const auto row = group.pattern_map.lookup(m.pattern);
        if (!row) return std::unexpected(CoreError::pattern_index_not_addressable(m.pattern));
        if (auto added = add(*row, m.start, m.end, start); !added) return std::unexpected(added.error());
      }
      placed[i] = {first_at, out.size()};
    }
  }
  return out;
}

}  // namespace vk::prepared
