// Error builders and checked sums shared by the rewrite's files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vk/docx/errors.hpp"
#include "vk/text/saturating.hpp"

namespace vk::docx::detail {

inline DocxError rewrite_error(DocxErrorCode code, std::string_view message) {
  return DocxError{std::string(message), code};
}

// A rewrite-limit-exceeded error "{before}{limit}{after}".
inline DocxError rewrite_limit_error(std::string_view before, std::uint64_t value, std::string_view after) {
  std::string message(before);
  message.append(std::to_string(value));
  message.append(after);
  return DocxError{std::move(message), DocxErrorCode::RewriteLimitExceeded};
}

// Sizes add up to at most UINT64_MAX, which is over every limit.
using vk::text::saturating_add;

}  // namespace vk::docx::detail
