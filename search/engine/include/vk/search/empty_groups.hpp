// Patterns with some of their syntax nodes written as empty groups: what a
// screen or a row's plain reading searches for in place of the pattern.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vk/search/regex/syntax.hpp"

namespace vk::search {

// Whether a group is a look-ahead or a look-behind, of either sign.
inline bool is_look_around(vk::regex::GroupKind kind) noexcept {
  switch (kind) {
    case vk::regex::GroupKind::LookAhead:
    case vk::regex::GroupKind::NegativeLookAhead:
    case vk::regex::GroupKind::LookBehind:
    case vk::regex::GroupKind::NegativeLookBehind: return true;
    case vk::regex::GroupKind::Capture:
    case vk::regex::GroupKind::NonCapture:
    case vk::regex::GroupKind::Atomic: return false;
  }
  return false;
}

// `pattern` with each outermost of `spans` (byte ranges of its syntax nodes)
// written as an empty group "(?:)", which keeps a quantifier after it
// valid; a span inside one already written goes with it.
inline std::string with_empty_groups(std::string_view pattern, std::vector<std::pair<std::size_t, std::size_t>> spans) {
  std::sort(spans.begin(), spans.end());
  std::string out;
  std::size_t at = 0;
  for (const auto& [begin, end] : spans) {
    if (begin < at) continue;
    out.append(pattern.substr(at, begin - at));
    out += "(?:)";
    at = end;
  }
  out.append(pattern.substr(at));
  return out;
}

}  // namespace vk::search
