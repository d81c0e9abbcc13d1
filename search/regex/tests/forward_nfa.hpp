// Test-only helper: the forward NFA of one pattern with default options,
// for tests that drive the DFAs directly.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "hir.hpp"
#include "nfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {

inline detail::Nfa forward_nfa(const char* pattern) {
  auto parsed = detail::parse_pattern(pattern, Options{});
  EXPECT_TRUE(parsed) << pattern;
  std::vector<const detail::Hir*> hirs = {parsed->hir.get()};
  auto nfa = detail::compile_nfa(hirs, false, Options{}.size_limit);
  EXPECT_TRUE(nfa) << pattern;
  return std::move(*nfa);
}

}  // namespace vk::regex
