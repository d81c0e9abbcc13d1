// Stream filters under an output budget.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "vk/pdf/object.hpp"

namespace vk::pdf::detail {

struct DecodeResult {
  std::string data;           // output of the last filter applied
  std::uint64_t produced = 0; // bytes produced by all filters together
  bool complete = true;       // false when an unsupported filter stopped the chain
};

enum class DecodeFailure : std::uint8_t { Malformed, Budget };
struct DecodeError {
  DecodeFailure kind = DecodeFailure::Malformed;
  std::string message;
};

// Applies the filters of `dict` to `data`. Every filter's output counts
// against `budget` (bytes). With `stop_at_unsupported`, an unknown filter ends
// the chain (complete = false) instead of failing. `document`, when given,
// resolves indirect Filter and DecodeParms values.
std::expected<DecodeResult, DecodeError> decode_filters(std::string_view data, const Dictionary& dict,
                                                        std::uint64_t budget, const Document* document,
                                                        bool stop_at_unsupported);

}  // namespace vk::pdf::detail
