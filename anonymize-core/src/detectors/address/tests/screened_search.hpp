// A screened search (one that skips what cannot match) against the plain
// find_iter over the same text: fixed cases and random texts of pieces.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vk/core/support/regex.hpp>

namespace vk::core::testing_screened {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// The fixed texts and `count` random ones of up to `max_pieces` pieces give
// the same match spans both ways; at least `min_with_matches` texts have a
// match, so that the comparison is not one of empty lists.
inline void expect_same_matches(
    const CompiledRegex& regex,
    const std::function<std::vector<vk::regex::Match>(const CompiledRegex&, std::string_view)>& screened,
    std::vector<std::string> texts, const std::vector<std::string>& pieces, std::size_t max_pieces,
    std::size_t min_with_matches) {
  std::mt19937 rng(48);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (std::size_t n = rng() % max_pieces; n > 0; --n) text += pieces[rng() % pieces.size()];
    texts.push_back(std::move(text));
  }
  std::size_t with_matches = 0;
  for (const std::string& text : texts) {
    Spans expected, got;
    auto it = regex.find_iter(vk::regex::Input(text));
    while (auto m = it.next()) expected.emplace_back(m->start, m->end);
    for (const auto& m : screened(regex, text)) got.emplace_back(m.start, m.end);
    EXPECT_EQ(got, expected) << text;
    with_matches += expected.empty() ? 0 : 1;
  }
  EXPECT_GE(with_matches, min_with_matches);
}

}  // namespace vk::core::testing_screened
