// The detector table: the twelve rows the run walks, in row order, which is
// also stage order, and the nine stages that group them.
//
//   const DetectorSpec& row = kDetectorTable[static_cast<std::size_t>(DetectorId::Trigger)];
//   auto outputs = walk_detector_rows(kDetectorTable, data, matches, text, collector);
#pragma once

#include <array>

#include <vk/core/detectors.hpp>

namespace vk::core {

extern const std::array<DetectorSpec, kDetectorCount> kDetectorTable;
extern const std::array<DetectionStage, 9> kDetectionStages;

}  // namespace vk::core
