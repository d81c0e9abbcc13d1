/*
 * Derives two flags from a pattern's text, packs flags into bitsets of eight per byte, and checks
 * a pair of such bitsets against a pattern count. Packing and checking share one size rule and
 * fill each byte from its lowest bit, so bitsets packed from `count` flags pass the check.
 */
#include <string>

#include <vk/search/literal_flags.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::search {
namespace {

// Rounds up without computing n + 7, which could wrap: 9 flags take 2 bytes, 0 take none.
std::size_t bitset_bytes(std::uint64_t n) noexcept { return static_cast<std::size_t>(n / 8 + (n % 8 != 0)); }

}  // namespace

// One digit, space or ill-formed sequence makes the answer false, as does empty text. Length is
// not limited here; compute_literal_flags does that.
bool is_short_upper_acronym(std::string_view text) {
  if (text.empty()) return false;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = unicode::decode_utf8(text, i);
    if (!d) return false;
    const char32_t c = d->cp;
    if (c < 0x80) {
      if (c < 'A' || c > 'Z') return false;
    } else if (!unicode::is_alphabetic(c) || !unicode::is_uppercase(c)) {
      return false;
    }
    i += d->len;
  }
  return true;
}

LiteralFlags compute_literal_flags(std::string_view text) {
  LiteralFlags f;
  if (text.empty()) return f;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = unicode::decode_utf8(text, i);
    // Stepping one byte past an ill-formed sequence lets later characters still count.
    if (!d) {
      ++i;
      continue;
    }
    if (vk::text::is_alphanumeric_char(d->cp)) {
      f.has_alphanumeric = true;
      break;
    }
    i += d->len;
  }
  // The limit is in bytes, not characters, and is tested first so that long texts are not decoded
  // again.
  f.short_upper_acronym = text.size() <= kShortAcronymMaxBytes && is_short_upper_acronym(text);
  return f;
}

// Flag 10 lands in byte 1, bit 2.
std::vector<std::uint8_t> pack_flag_bits(std::span<const bool> flags) {
  std::vector<std::uint8_t> bits(bitset_bytes(flags.size()), 0);
  for (std::size_t i = 0; i < flags.size(); ++i)
    if (flags[i]) bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  return bits;
}

std::optional<std::string> check_pattern_metadata_bitsets(std::uint64_t count,
                                                          std::span<const std::uint8_t> has_alphanumeric,
                                                          std::span<const std::uint8_t> short_upper_acronym) {
  const std::size_t expected = bitset_bytes(count);
  if (has_alphanumeric.size() != expected)
    return "has_alphanumeric bitset length mismatch: expected " + std::to_string(expected) + ", got " +
           std::to_string(has_alphanumeric.size());
  if (short_upper_acronym.size() != expected)
    return "short_upper_acronym bitset length mismatch: expected " + std::to_string(expected) + ", got " +
           std::to_string(short_upper_acronym.size());
  // For a count of 10, two bytes are expected and `used` is 2, so the last byte shifted right by 2
  // must be 0. A nonzero `used` also means at least one byte, which back() needs.
  const unsigned used = static_cast<unsigned>(count % 8);
  if (used != 0 && ((has_alphanumeric.back() >> used) != 0 || (short_upper_acronym.back() >> used) != 0))
    return std::string("pattern metadata bitset has unused bits set");
  return std::nullopt;
}

}  // namespace vk::search
