// The one-time step: run once whatever the callers, from one thread or
// many at once, each caller seeing what the step wrote; a step that throws
// runs again at the next call.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vk/search/regex_set/once.hpp"

namespace vk::regex_set {
namespace {

TEST(QuickOnce, RunsItsStepOnceWhateverTheCallers) {
  struct Case {
    const char* name;
    std::size_t threads;
    std::size_t calls_per_thread;
  };
  const Case cases[] = {
      {"one caller, one call", 1, 1},
      {"one caller, many calls", 1, 50},
      {"threads at once", 8, 1},
      {"threads at once, many calls", 8, 200},
  };
  for (const Case& c : cases) {
    QuickOnce once;
    std::atomic<int> runs{0};
    int value = 0;  // written by the step alone, read by every caller after its call
    std::atomic<std::size_t> waiting{c.threads};
    std::vector<std::vector<int>> seen(c.threads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < c.threads; ++t) {
      threads.emplace_back([&, t] {
        // All threads call at about the same time: each waits for the others.
        waiting.fetch_sub(1);
        while (waiting.load() != 0) std::this_thread::yield();
        for (std::size_t k = 0; k < c.calls_per_thread; ++k) {
          once([&] {
            runs.fetch_add(1);
            // A step that takes a while, so that other callers come in
            // while it runs.
            for (int i = 0; i < 100; ++i) std::this_thread::yield();
            value = 42;
          });
          seen[t].push_back(value);
        }
      });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(runs.load(), 1) << c.name;
    for (std::size_t t = 0; t < c.threads; ++t) {
      ASSERT_EQ(seen[t].size(), c.calls_per_thread) << c.name;
      for (int v : seen[t]) EXPECT_EQ(v, 42) << c.name << ", thread " << t;
    }
  }
}

// A caller that comes only after the step ended, told so by nothing that
// orders memory, takes the answer from the done flag alone: that flag's
// read must make the step's writes its own (a race a thread sanitizer
// reports when the read is relaxed), here the value and what it points to.
TEST(QuickOnce, CallerAfterTheStepSeesItsWrites) {
  for (int round = 0; round < 50; ++round) {
    QuickOnce once;
    std::vector<int>* made = nullptr;  // written by the step alone
    std::atomic<bool> returned{false};  // relaxed: orders nothing
    std::thread first([&] {
      once([&] { made = new std::vector<int>(16, 42); });
      returned.store(true, std::memory_order_relaxed);
    });
    std::size_t sum = 0;
    std::thread late([&] {
      while (!returned.load(std::memory_order_relaxed)) std::this_thread::yield();
      once([&] { made = nullptr; });  // never runs: the step is done
      for (int v : *made) sum += static_cast<std::size_t>(v);
    });
    first.join();
    late.join();
    EXPECT_EQ(sum, 16U * 42U) << "round " << round;
    delete made;
  }
}

TEST(QuickOnce, StepThatThrowsRunsAgainAtTheNextCall) {
  QuickOnce once;
  int runs = 0;
  const auto step = [&] {
    ++runs;
    if (runs == 1) throw std::runtime_error("first run fails");
  };
  EXPECT_THROW(once(step), std::runtime_error);
  EXPECT_EQ(runs, 1);
  once(step);
  EXPECT_EQ(runs, 2);
  once(step);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace vk::regex_set
