// Finds the next byte of a fixed byte set: the lazy DFA's skip through a
// state that loops on itself for every byte outside the set.
//
//   ByteSetScanner scan(escape);          // escape[b]: b is in the set
//   std::size_t at = scan.find(p, 0, n);  // first member in [0, n), else n
//
// With AVX2 the set is tested 32 bytes at a time by two nibble lookups
// (the low nibble's table and the high nibble's, ANDed): exact whenever the
// sixteen high nibbles fall into at most eight groups of equal low-nibble
// sets, which covers every set of ASCII bytes plus all bytes from 0x80 up.
// Other sets, and machines without AVX2, test four bytes per step through
// the bool table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vk::regex::detail {

class ByteSetScanner {
 public:
  ByteSetScanner() = default;
  explicit ByteSetScanner(const std::array<bool, 256>& members);

  // The first position in [at, end) whose byte is in the set, or `end`.
  std::size_t find(const std::uint8_t* p, std::size_t at, std::size_t end) const {
    if (nibbles_) at = find_wide(p, at, end);
    return find_narrow(p, at, end);
  }

  // The simple twin of find: one byte at a time through the bool table.
  std::size_t find_slow(const std::uint8_t* p, std::size_t at, std::size_t end) const {
    while (at < end && !members_[p[at]]) ++at;
    return at;
  }

  bool wide() const { return nibbles_; }

 private:
  std::size_t find_narrow(const std::uint8_t* p, std::size_t at, std::size_t end) const {
    const bool* in = members_.data();
    while (at + 4 <= end && !(in[p[at]] | in[p[at + 1]] | in[p[at + 2]] | in[p[at + 3]])) at += 4;
    while (at < end && !in[p[at]]) ++at;
    return at;
  }
  // Whole 32-byte blocks from `at`: the first member found, else the start
  // of the unscanned tail (fewer than 32 bytes before `end`).
  std::size_t find_wide(const std::uint8_t* p, std::size_t at, std::size_t end) const;

  std::array<bool, 256> members_{};
  // Bit masks of the nibble lookup, indexed by the low and the high nibble.
  std::array<std::uint8_t, 16> low_{};
  std::array<std::uint8_t, 16> high_{};
  bool nibbles_ = false;
};

}  // namespace vk::regex::detail
