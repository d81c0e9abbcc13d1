// Which source of a set a shared screen stands for: the one whose
// candidates the set then asks anchored at the screen's starts.
#pragma once

#include <cstdint>

#include "vk/search/regex_set.hpp"

namespace vk::regex_set::detail {

enum class ScreenSource : std::uint8_t {
  None,         // the set has more than one source, or one no screen takes
  Plain,        // its plain set alone, without a digit lead
  Conditioned,  // its conditioned set alone
  Fallback,     // one backtracking chunk alone, with a linear candidate
};

inline ScreenSource screen_source(const CompiledRegexSet& set) {
  if (!set.unicode_word_boundaries) return ScreenSource::None;
  const int sources = int{set.plain_set.has_value()} + int{set.conditioned_set.has_value()} +
                      static_cast<int>(set.fallbacks.size());
  if (sources != 1) return ScreenSource::None;
  if (set.plain_set)
    return set.digit_lead || set.plain_empty_flagged || !set.plain_whole ? ScreenSource::None : ScreenSource::Plain;
  if (set.conditioned_set) return ScreenSource::Conditioned;
  return set.fallbacks.front().candidate ? ScreenSource::Fallback : ScreenSource::None;
}

}  // namespace vk::regex_set::detail
