// Private access to the generated Unicode tables (tables.inc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vk/unicode.hpp"

namespace vk::unicode::detail {

// One simple-case record, shared by every code point with the same deltas.
struct CaseRecord {
  std::int32_t fold;    // simple_fold(cp) - cp
  std::int32_t lower;   // simple_lower(cp) - cp
  std::int32_t upper;   // simple_upper(cp) - cp
  std::uint16_t special;  // index into kCaseSpecial; 0: full == simple
};

// Full mappings of a code point whose full mapping differs from its simple
// one in at least one of fold, lower or upper. Offsets index kCasePool.
struct CaseSpecial {
  std::uint16_t fold_off;
  std::uint8_t fold_len;
  std::uint16_t lower_off;
  std::uint8_t lower_len;
  std::uint16_t upper_off;
  std::uint8_t upper_len;
};

// The orbit of kOrbitCodePoints[i] is kOrbitPool[off, off + len) with
// {off, len} = kOrbitRefs[i].
struct OrbitRef {
  std::uint16_t off;
  std::uint8_t len;
};

#include "tables.inc"

// Flag bits of a property record (bits 5-12), in generator order.
enum Flag : std::uint32_t {
  kWhiteSpace = 1u << 5,
  kAlphabetic = 1u << 6,
  kUppercase = 1u << 7,
  kLowercase = 1u << 8,
  kJoinControl = 1u << 9,
  kExtendedPictographic = 1u << 10,
  kCased = 1u << 11,
  kCaseIgnorable = 1u << 12,
};

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Packed property record of `cp`; values above U+10FFFF read as unassigned
// (the record of U+10FFFF, a noncharacter: Cn, no flags, Other breaks).
inline std::uint32_t prop_record(char32_t cp) noexcept {
  if (cp < 0x80) return kAsciiProps[cp];
  if (cp > kMaxCodePoint) cp = kMaxCodePoint;
  constexpr char32_t mask = (char32_t{1} << kProp_shift) - 1;
  return kPropRecords[kProp_stage2[(std::size_t{kProp_stage1[cp >> kProp_shift]} << kProp_shift) +
                                   (cp & mask)]];
}

inline GeneralCategory record_gc(std::uint32_t r) noexcept {
  return static_cast<GeneralCategory>(r & 0x1F);
}
inline WordBreak record_wb(std::uint32_t r) noexcept {
  return static_cast<WordBreak>((r >> 13) & 0x1F);
}
inline GraphemeBreak record_gcb(std::uint32_t r) noexcept {
  return static_cast<GraphemeBreak>((r >> 18) & 0xF);
}
inline std::uint8_t record_ccc(std::uint32_t r) noexcept {
  return static_cast<std::uint8_t>((r >> 22) & 0xFF);
}

// Case record of `cp`; values above U+10FFFF get the identity record.
inline const CaseRecord& case_record(char32_t cp) noexcept {
  if (cp > kMaxCodePoint) cp = kMaxCodePoint;
  constexpr char32_t mask = (char32_t{1} << kCase_shift) - 1;
  return kCaseRecords[kCase_stage2[(std::size_t{kCase_stage1[cp >> kCase_shift]} << kCase_shift) +
                                   (cp & mask)]];
}

// Index into kDecompOffsets (0: no canonical decomposition, Hangul excluded).
inline std::size_t decomp_index(char32_t cp) noexcept {
  if (cp > kMaxCodePoint) return 0;
  constexpr char32_t mask = (char32_t{1} << kDecomp_shift) - 1;
  return kDecomp_stage2[(std::size_t{kDecomp_stage1[cp >> kDecomp_shift]} << kDecomp_shift) +
                        (cp & mask)];
}

}  // namespace vk::unicode::detail
