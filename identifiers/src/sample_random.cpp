/*
 * Produces the pseudo-random numbers behind sample identifiers. Each draw mixes a time value, from
 * the clock or a fixed seed, with a shared atomic counter; draw_sample_random then reduces the
 * result to the asked range. The counter moves on with every draw, so draws within one clock tick
 * still get different input.
 */
#include "sample_random.hpp"

#include <atomic>
#include <chrono>

namespace vk::identifiers {

namespace {

// The step is odd, so the wrapping counter passes through all 2^64 values before one repeats.
std::atomic<std::uint64_t> g_counter{kSampleCounterStep};
// Set by seed_sample_draws only; a library that is never seeded reads the clock.
std::atomic<bool> g_seeded{false};
std::atomic<std::uint64_t> g_seed{0};

std::uint64_t clock_nanos() {
  using namespace std::chrono;
  auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  // Whole seconds times 10^9 plus the nanoseconds of the second, saturating.
  auto secs = duration_cast<seconds>(since);
  auto nanos = duration_cast<nanoseconds>(since - secs).count();
  // 128 bits keep the product from overflowing before the cap is tested.
  unsigned __int128 total = static_cast<unsigned __int128>(secs.count()) * 1000000000u +
                            static_cast<unsigned __int128>(nanos);
  if (total > UINT64_MAX) return UINT64_MAX;
  return static_cast<std::uint64_t>(total);
}

}  // namespace

std::uint64_t mix_sample_bits(std::uint64_t nanos, std::uint64_t counter) {
  std::uint64_t x = nanos ^ counter;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

std::uint64_t draw_sample_bits() {
  std::uint64_t t = g_seeded.load(std::memory_order_relaxed) ? g_seed.load(std::memory_order_relaxed) : clock_nanos();
  std::uint64_t c = g_counter.fetch_add(kSampleCounterStep, std::memory_order_relaxed);
  return mix_sample_bits(t, c);
}

// Zero becomes 1 to avoid a division by zero; the result is then 0.
std::uint64_t draw_sample_random(std::uint64_t n) {
  return draw_sample_bits() % (n == 0 ? 1 : n);
}

std::uint64_t sample_counter_value() { return g_counter.load(std::memory_order_relaxed); }

void seed_sample_draws(std::uint64_t seed) {
  // Relaxed stores set no order between threads, so repeatable samples need the seed set before
  // other threads draw.
  g_seed.store(seed, std::memory_order_relaxed);
  g_counter.store(kSampleCounterStep, std::memory_order_relaxed);
  g_seeded.store(true, std::memory_order_relaxed);
}

void clear_sample_seed() { g_seeded.store(false, std::memory_order_relaxed); }

std::string random_digit_string(std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>('0' + draw_sample_random(10)));
  return out;
}

}  // namespace vk::identifiers
