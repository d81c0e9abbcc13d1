// Helpers shared by the identifier tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "sample_random.hpp"
#include "vk/identifiers/validators.hpp"

namespace vk::identifiers::testing {

inline const IdentifierSpec& spec_of(std::string_view id) {
  const IdentifierSpec* s = find_identifier_spec(id);
  if (!s) ADD_FAILURE() << "no record " << id;
  static const IdentifierSpec kNone{};
  return s ? *s : kNone;
}

// One table row: a record id, an input value and what the call gives for it.
struct Row {
  std::string_view id, value, want;
};

// One expected refusal: kind and message.
struct Refusal {
  IdentifierErrorKind kind;
  std::string_view message;
};

inline ::testing::AssertionResult refuses(std::string_view id, std::string_view value, Refusal want) {
  const IdentifierSpec* s = find_identifier_spec(id);
  if (!s) return ::testing::AssertionFailure() << "no record " << id;
  auto r = s->validate(value);
  if (r) return ::testing::AssertionFailure() << id << " accepted \"" << value << "\" as \"" << *r << "\"";
  if (r.error().kind != want.kind || r.error().message != want.message)
    return ::testing::AssertionFailure() << id << " \"" << value << "\": kind " << int(r.error().kind) << " \""
                                         << r.error().message << "\"";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult accepts(std::string_view id, std::string_view value, std::string_view compact) {
  const IdentifierSpec* s = find_identifier_spec(id);
  if (!s) return ::testing::AssertionFailure() << "no record " << id;
  auto r = s->validate(value);
  if (!r) return ::testing::AssertionFailure() << id << " refused \"" << value << "\": " << r.error().message;
  if (*r != compact) return ::testing::AssertionFailure() << id << " \"" << value << "\" compacted to \"" << *r << "\"";
  return ::testing::AssertionSuccess();
}

// The seed of every test that draws samples.
inline constexpr std::uint64_t kSampleSeed = 0x9C1D'4E2B'7A35'0F61ull;

// Draws samples from a fixed seed while it lives, so a failing sample comes
// back on the next run; a failure's message names the seed.
class SeededSamples {
 public:
  explicit SeededSamples(std::uint64_t seed = kSampleSeed)
      : trace_(__FILE__, __LINE__, ::testing::Message() << "samples drawn with seed 0x" << std::hex << seed) {
    seed_sample_draws(seed);
  }
  ~SeededSamples() { clear_sample_seed(); }
  SeededSamples(const SeededSamples&) = delete;
  SeededSamples& operator=(const SeededSamples&) = delete;

 private:
  ::testing::ScopedTrace trace_;
};

}  // namespace vk::identifiers::testing
