// Scoped worker threads whose results come back through one holder each.
#pragma once

#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

namespace vk::search::detail {

// Runs body(0) .. body(count - 1) on one thread each and joins them all in
// order. A body that throws leaves its holder empty (the worker panicked); a
// thread the platform refuses to start runs its body on the calling thread.
template <class R, class Body>
std::vector<std::optional<R>> run_scoped_workers(std::size_t count, Body body) {
  std::vector<std::optional<R>> holders(count);
  const auto run = [&](std::size_t i) noexcept {
    try {
      holders[i].emplace(body(i));
    } catch (...) {
      holders[i].reset();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (...) {
      run(i);
    }
  }
  for (std::thread& t : threads) t.join();
  return holders;
}

}  // namespace vk::search::detail
