// The worker frame of the support-data build, apart from the part builders
// so that tests can run it with builders of their own.
#pragma once

#include <array>
#include <expected>
#include <functional>

#include <vk/core/support_data.hpp>

namespace vk::core::support_frame {

// One part's work: builds its part and stores it in its own slot of the
// result (no two tasks share a slot), or returns the part's error.
using PartTask = std::function<std::expected<void, CoreError>()>;

// Runs the nine tasks on nine scoped threads (a task whose thread cannot be
// started runs on the calling thread) and waits for all of them. Returns the
// error of the lowest id that failed; a task that threw gives
// StaticDataFieldInvalid naming its part with "support data builder panicked".
std::expected<void, CoreError> run_part_tasks(std::array<PartTask, kSupportPartCount>& tasks);

// The sum of the nine item counts, saturating at the largest u64.
std::uint64_t total_item_count(const SupportData& data) noexcept;

}  // namespace vk::core::support_frame
