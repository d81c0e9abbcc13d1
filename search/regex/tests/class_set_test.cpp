// Code point sets grown one range at a time, in any order, and merged with
// other sets stay canonical (sorted, disjoint, not adjacent) and hold
// exactly the code points added: checked against a plain membership table.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>

#include "hir.hpp"

namespace vk::regex::detail {
namespace {

constexpr char32_t kTop = 300;  // the generated ranges stay below

void expect_canonical_and_equal(const ClassSet& s, const std::bitset<kTop + 1>& want, int round) {
  const auto& r = s.ranges();
  for (std::size_t i = 0; i < r.size(); ++i) {
    ASSERT_LE(r[i].lo, r[i].hi) << round;
    if (i > 0) {
      ASSERT_GT(r[i].lo, r[i - 1].hi + 1) << "round " << round << ": ranges out of order or touching";
    }
  }
  for (char32_t c = 0; c <= kTop; ++c) ASSERT_EQ(s.contains(c), want[c]) << "round " << round << " at " << static_cast<std::uint32_t>(c);
}

TEST(ClassSetOrder, RangesAddedInAnyOrderGiveTheCanonicalSet) {
  std::uint64_t seed = 4848;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<char32_t>((seed >> 33) % n);
  };
  for (int round = 0; round < 400; ++round) {
    ClassSet a, b;
    std::bitset<kTop + 1> in_a, in_b;
    const int adds = 1 + static_cast<int>(next(24));
    for (int k = 0; k < adds; ++k) {
      char32_t lo = next(kTop), hi = lo + next(k % 3 == 0 ? 40 : 3);
      if (hi > kTop) hi = kTop;
      if (next(2)) std::swap(lo, hi);  // written backwards: the set swaps them
      (k % 2 ? a : b).add(lo, hi);
      for (char32_t c = std::min(lo, hi); c <= std::max(lo, hi); ++c) (k % 2 ? in_a : in_b).set(c);
      expect_canonical_and_equal(k % 2 ? a : b, k % 2 ? in_a : in_b, round);
      if (HasFatalFailure()) return;
    }
    a.add_set(b);
    expect_canonical_and_equal(a, in_a | in_b, round);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace vk::regex::detail
