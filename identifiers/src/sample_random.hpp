// The process-wide random draw of sample generation: the wall clock mixed
// with an atomic golden-ratio counter by a xorshift step. Not for security.
#pragma once

#include <cstdint>
#include <string>

namespace vk::identifiers {

// Start value of the counter, and the step added by every draw.
inline constexpr std::uint64_t kSampleCounterStep = 0x9E3779B97F4A7C15ull;

// One raw 64-bit draw; advances the counter once.
std::uint64_t draw_sample_bits();
// A number below n (n at least 1; 0 is treated as 1).
std::uint64_t draw_sample_random(std::uint64_t n);
// The mixing step of a draw, from the clock reading and the counter value.
std::uint64_t mix_sample_bits(std::uint64_t nanos, std::uint64_t counter);
// The counter's current value (for tests).
std::uint64_t sample_counter_value();

// Test hook: from here on every draw reads `seed` in place of the clock, and
// the counter starts again from kSampleCounterStep, so the samples a test
// draws are the same on every run. clear_sample_seed() returns to the clock.
void seed_sample_draws(std::uint64_t seed);
void clear_sample_seed();

// n decimal digits, each drawn with draw_sample_random(10), left to right.
std::string random_digit_string(std::size_t n);

}  // namespace vk::identifiers
