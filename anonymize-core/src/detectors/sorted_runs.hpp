// The stable sorts of the detectors' span and candidate lists (the address
// detectors, the deny list), shared with the search stage: see
// vk/text/key_sort.hpp.
#pragma once

#include <vk/text/key_sort.hpp>

namespace vk::core {

using vk::text::kMaxKeyMergedRuns;
using vk::text::kMaxMergedRuns;
using vk::text::kMinRadixSorted;
using vk::text::stable_sort_by_key;
using vk::text::stable_sort_by_runs;

}  // namespace vk::core
