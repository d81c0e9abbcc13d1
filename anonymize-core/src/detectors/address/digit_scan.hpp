// The address-seed scans that start at the digits of a well-formed text,
// joined in one walk (kept apart from digit_matches.hpp, which the
// address-context refinement shares without the seed detector's types).
//
//   DigitScans scans = scan_digits(text, blocking, seeds);  // street numbers, CAP candidates, postcodes
#pragma once

#include <string_view>
#include <vector>

#include <vk/core/address_seed.hpp>

#include "address_chars.hpp"
#include "digit_matches.hpp"

namespace vk::core {

// What the walk of a well-formed text by its digits finds besides the
// street-number seeds: the runs of ASCII digits that may be an Italian CAP,
// in text order, and the matches of the postcode pattern.
struct DigitScans {
  std::vector<address_chars::DigitRun> caps;
  std::vector<vk::regex::Match> postcodes;
};

// The street-number seeds of `text` (well-formed UTF-8), appended to
// `seeds` unless a span of `blocking` overlaps them, the CAP candidates and
// the postcode matches (postcode_matches' for the text), all from one walk
// that stops only at ASCII digits and at the leads of characters that may
// be decimal digits.
DigitScans scan_digits(std::string_view text, const BlockingIndex& blocking, std::vector<Seed>& seeds);

}  // namespace vk::core
