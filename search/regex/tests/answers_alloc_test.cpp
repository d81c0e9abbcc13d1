// A test binary of its own: it replaces the global allocator so that large
// allocations can be made to fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "vk/search/regex.hpp"

namespace {
// Allocations of at least this many bytes fail.
std::atomic<std::size_t> fail_from{std::numeric_limits<std::size_t>::max()};
}  // namespace

// A block from malloc, for the operator delete below.
void* operator new(std::size_t size) {
  if (size >= fail_from.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vk::regex {
namespace {

// Whether `search(from)`, from 0 on and then from each match's end, gives
// `expected` (compared as they come: no allocation grows with them).
template <typename Search>
bool gives(const std::vector<Match>& expected, Search&& search) {
  std::size_t k = 0, from = 0;
  while (true) {
    const std::optional<Match> m = search(from);
    if (!m) return k == expected.size();
    if (k == expected.size() || *m != expected[k]) return false;
    from = m->end;
    ++k;
  }
}

// Searches from each match's end whose reads pass the bound while the
// answers at every start find no room: the searches go on as they come,
// with the same matches, and the searcher says it is not answered.
TEST(StartAnswers, WithoutRoomTheSearchesGoOnAsTheyCome) {
  auto re = Regex::compile("\\d[a1 ]*!|\\d\\b");
  ASSERT_TRUE(re);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "a1a1 ";
  text += "x1!";
  std::vector<Match> expected;
  for (std::optional<Match> m = re->search(Input(text)); m; m = re->search(Input(text, m->end)))
    expected.push_back(*m);
  ASSERT_EQ(expected.size(), 3001u);
  {
    // With room, the same searches switch to the answers.
    ForwardSearcher searcher(*re);
    EXPECT_TRUE(gives(expected, [&](std::size_t from) { return searcher.search(Input(text, from)); }));
    ASSERT_TRUE(searcher.answered());
  }
  // The answers take 4 bytes per offset twice; the searches' own
  // allocations are far smaller.
  ForwardSearcher searcher(*re);
  fail_from = 4 * text.size() / 2;
  const bool same = gives(expected, [&](std::size_t from) { return searcher.search(Input(text, from)); });
  const bool answered = searcher.answered();
  fail_from = std::numeric_limits<std::size_t>::max();
  EXPECT_TRUE(same);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace vk::regex
