// A one-time step that is cheap to ask about once it is done.
//
//   mutable QuickOnce once_;
//   once_([&] { value_ = make(); });  // the first caller makes it; the others wait
//
// std::call_once sets up thread-local state on every call, the calls long
// after the step was done included: about a hundred instructions, several
// times a search of a short text for the values a search asks on each
// call (a text's digit runs, a screen's starts, a compiled regex). A flag
// of its own, read first, answers those calls with one load.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace vk::regex_set {

class QuickOnce {
 public:
  QuickOnce() = default;
  QuickOnce(const QuickOnce&) = delete;
  QuickOnce& operator=(const QuickOnce&) = delete;

  // Runs `step` unless a call already ran it to its end; a step that
  // throws counts as not run, as with std::call_once. Every write of the
  // step is seen by each caller that returns.
  template <typename Step>
  void operator()(Step&& step) {
    if (done_.load(std::memory_order_acquire)) return;
    std::call_once(flag_, std::forward<Step>(step));
    done_.store(true, std::memory_order_release);
  }

 private:
  std::once_flag flag_;
  std::atomic<bool> done_{false};
};

}  // namespace vk::regex_set
