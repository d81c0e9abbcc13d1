// The search of each row of a regex family on its own, inside windows of a
// text: what the regex detectors look at again where a validator rejected a
// candidate.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <vk/errors/core_error.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/engine_group.hpp>

namespace vk::prepared {

// What every match of one row looks like, read from the row's pattern with
// its look-around taken as holding: a superset, never less than the truth.
struct RowReach {
  std::optional<std::bitset<256>> first_bytes;  // the bytes a match can begin with; nullopt: any
  std::optional<std::size_t> max_len;           // the most bytes a match can span; nullopt: no bound
};

// Whether the rows of a reach must be searched in window `window` (an index
// into the windows given to find): false only where no match such a row
// could report there would change what the caller makes of the matches.
using RowWanted = std::function<bool(std::size_t window, const RowReach& reach)>;

// The rows of a regex family searched each on its own. In the family search
// the rows of one group hide each other (leftmost-longest across engines,
// leftmost-first inside a set), so a candidate that its row's validator
// rejects hides what another row would report at the same place; the regex
// detectors look again there with every row alone. A row that has an engine
// of its own in the family search is searched with that engine; the others
// get one engine each, built on first use from a copy of the family's
// patterns. Safe from any thread.
//
//   auto rows = RowsAloneSearch::create(patterns, options, slices.regex.start);
//   auto found = rows->find(core.search_indexes.regex, text, windows);  // global pattern indexes
class RowsAloneSearch {
 public:
  // Null when the family already keeps every row's matches or has no rows.
  static std::shared_ptr<const RowsAloneSearch> create(CoreSearchPatterns patterns, const CoreSearchOptions& options,
                                                      std::uint32_t pattern_offset);

  // The matches of every row inside each window (byte ranges of `text` on
  // character boundaries, in start order, not overlapping); offsets are
  // offsets of `text`, a window's ends count as the ends of the text.
  // `family`: the family's engine groups, always the same ones (those of the
  // prepared search that holds this search). With `wanted`, a row is left
  // out of the windows it says are not wanted (the rows that share one
  // engine are searched together where one of them is wanted); without it,
  // every row searches every window. `facts`: the text's
  // (vk::regex_set::TextFacts::of), when the caller has them; each window's
  // are taken from them.
  std::expected<SearchMatches, CoreError> find(const EngineGroups& family, std::string_view text,
                                               std::span<const std::pair<std::uint32_t, std::uint32_t>> windows,
                                               const RowWanted& wanted = {},
                                               const vk::regex_set::TextFacts* facts = nullptr) const;

  struct State;
  explicit RowsAloneSearch(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vk::prepared
