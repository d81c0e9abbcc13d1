// Sets of Unicode code points as sorted ranges, with the class operations the
// PCRE2 translator needs (union, intersection, difference, complement, simple
// case folding); the dialect's named classes come from vk/search/regex/classes.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vk/search/regex/classes.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set::detail {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Invariant: ranges are sorted, disjoint and non-adjacent; lo <= hi.
class CharSet {
 public:
  using Range = vk::unicode::CodePointRange;

  CharSet() = default;
  static CharSet from_ranges(std::span<const Range> ranges);
  static CharSet single(char32_t cp) { return range(cp, cp); }
  static CharSet range(char32_t lo, char32_t hi);
  static CharSet all() { return range(0, kMaxCodePoint); }

  void add(char32_t lo, char32_t hi);
  void add(const CharSet& other);
  CharSet complement() const;
  CharSet intersect(const CharSet& other) const;
  CharSet minus(const CharSet& other) const { return intersect(other.complement()); }
  CharSet sym_diff(const CharSet& other) const;
  // Closure under Unicode simple case folding (`unicode`) or under ASCII
  // letter case only.
  CharSet case_fold(bool unicode) const;

  bool contains(char32_t cp) const noexcept;
  bool empty() const noexcept { return ranges_.empty(); }
  const std::vector<Range>& ranges() const noexcept { return ranges_; }
  bool operator==(const CharSet& o) const noexcept;

 private:
  void normalize();
  std::vector<Range> ranges_;
};

// The dialect's named classes (vk::regex::perl_class_ranges,
// unicode_class_ranges and posix_class_ranges) as sets.
using vk::regex::PerlClass;
CharSet perl_class(PerlClass cls, bool unicode);
std::optional<CharSet> unicode_property(std::string_view name);
std::optional<CharSet> posix_class(std::string_view name);

}  // namespace vk::regex_set::detail
