// Small engine builders and checks shared by the engine tests.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/engine.hpp>

namespace vk::search::testing {

// Case-folding, whole-word matcher with Unicode word characters.
inline LiteralMatcher folding_matcher(std::vector<std::string> patterns) {
  return std::move(*build_literal_matcher(std::move(patterns), true, true, true));
}

// Identity numbering when `values` is empty, else table numbering.
inline SearchEngine literal(std::vector<std::string> patterns, std::vector<std::uint32_t> values) {
  LiteralEngine e;
  e.identity = values.empty();
  e.values = std::move(values);
  e.matcher = folding_matcher(std::move(patterns));
  return e;
}

// Parts numbered one after another from 0.
inline SearchEngine split(const std::vector<std::vector<std::string>>& parts, bool overlap_all = false) {
  SplitLiteralEngine e;
  std::uint32_t first = 0;
  for (const auto& p : parts) {
    e.parts.push_back({folding_matcher(p), first});
    first += static_cast<std::uint32_t>(p.size());
  }
  e.overlap_all = overlap_all;
  return e;
}

// One pattern, every fuzzy flag on.
inline SearchEngine fuzzy(std::string pattern, std::uint8_t k, std::vector<std::uint32_t> values) {
  FuzzyEngine e;
  e.flags = {true, true, true, true};
  e.patterns.push_back({prepare_fuzzy_text(pattern, true, true).chars, k});
  e.values = std::move(values);
  return e;
}

// The invariants every returned match holds: start <= end <= text length.
inline void expect_match_invariants(const EngineMatches& matches, std::string_view text) {
  for (const EngineMatch& m : matches) {
    ASSERT_LE(m.start, m.end);
    ASSERT_LE(m.end, text.size());
  }
}

// A label for an expected match: a match keeps a pointer to its label, so
// the expected ones point into this set, which never moves its strings.
inline const std::string* expected_label(const std::optional<std::string>& label) {
  static std::set<std::string> kept;
  return label ? &*kept.insert(*label).first : nullptr;
}

}  // namespace vk::search::testing
