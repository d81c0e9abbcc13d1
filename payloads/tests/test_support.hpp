// Helpers shared by the payload tests.
#pragma once

#include <expected>
#include <string>

#include "vk/payloads/error.hpp"

namespace vk::payloads::test_support {

// "ok" or the error's display text, for tables of reading cases.
template <class T>
std::string outcome(const std::expected<T, Error>& r) {
  return r ? std::string("ok") : r.error().message;
}

// `depth` nested arrays around `inner`.
inline std::string nested_arrays(int depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace vk::payloads::test_support
