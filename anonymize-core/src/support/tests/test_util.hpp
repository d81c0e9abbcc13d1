// Small helpers of the support-data tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vk/core/support/regex.hpp>

namespace vk::core::test {

inline bool matches(const CompiledRegex& re, std::string_view text) { return re.is_match(vk::regex::Input(text)); }

// The text of the leftmost match, or none.
inline std::optional<std::string> found(const CompiledRegex& re, std::string_view text) {
  auto m = re.search(vk::regex::Input(text));
  if (!m) return std::nullopt;
  return std::string(text.substr(m->start, m->end - m->start));
}

// The text of a named group of the leftmost match, or none.
inline std::optional<std::string> group(const CompiledRegex& re, std::string_view text, std::string_view name) {
  auto caps = re.captures(vk::regex::Input(text));
  if (!caps) return std::nullopt;
  auto index = re.group_index(caps->pattern, name);
  if (!index || !caps->groups[*index]) return std::nullopt;
  const auto span = *caps->groups[*index];
  return std::string(text.substr(span.start, span.end - span.start));
}

}  // namespace vk::core::test
