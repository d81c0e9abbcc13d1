/*
 * Implements set algebra on code points over a vector of inclusive ranges. Operations that append
 * ranges finish with normalize(), which restores the sorted, disjoint, non-adjacent form. The
 * complement, intersection, lookup and equality code depends on that form, and the two difference
 * operations are composed from union, intersection and complement.
 */
#include "char_set.hpp"

#include <algorithm>

namespace vk::regex_set::detail {

CharSet CharSet::from_ranges(std::span<const Range> ranges) {
  CharSet s;
  s.ranges_.assign(ranges.begin(), ranges.end());
  s.normalize();
  return s;
}

CharSet CharSet::range(char32_t lo, char32_t hi) {
  CharSet s;
  s.add(lo, hi);
  return s;
}

void CharSet::add(char32_t lo, char32_t hi) {
  // Reversed bounds add nothing, so range(5, 3) is the empty set.
  if (lo > hi) return;
  ranges_.push_back({lo, std::min(hi, kMaxCodePoint)});
  normalize();
}

void CharSet::add(const CharSet& other) {
  ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
  normalize();
}

void CharSet::normalize() {
  std::sort(ranges_.begin(), ranges_.end(),
            [](const Range& a, const Range& b) { return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi); });
  std::vector<Range> merged;
  merged.reserve(ranges_.size());
  for (const Range& r : ranges_) {
    // The + 1 also joins ranges that merely touch: 1-3 and 4-6 become 1-6. Without it, equal sets
    // could hold different lists and operator== would fail.
    if (!merged.empty() && r.lo <= merged.back().hi + 1) {
      merged.back().hi = std::max(merged.back().hi, r.hi);
    } else {
      merged.push_back(r);
    }
  }
  ranges_ = std::move(merged);
}

CharSet CharSet::complement() const {
  CharSet out;
  char32_t next = 0;
  for (const Range& r : ranges_) {
    if (r.lo > next) out.ranges_.push_back({next, r.lo - 1});
    next = r.hi + 1;
  }
  // A set reaching kMaxCodePoint leaves next at 0x110000, so no tail is added; an empty set leaves
  // it at 0 and yields the full range.
  if (next <= kMaxCodePoint) out.ranges_.push_back({next, kMaxCodePoint});
  return out;
}

CharSet CharSet::intersect(const CharSet& other) const {
  CharSet out;
  std::size_t i = 0, j = 0;
  while (i < ranges_.size() && j < other.ranges_.size()) {
    const Range& a = ranges_[i];
    const Range& b = other.ranges_[j];
    char32_t lo = std::max(a.lo, b.lo), hi = std::min(a.hi, b.hi);
    if (lo <= hi) out.ranges_.push_back({lo, hi});
    // Drop whichever range ends first, as the other may still overlap what follows: 1-10 against
    // 2-3 and 5-6 yields both.
    if (a.hi < b.hi) ++i; else ++j;
  }
  out.normalize();
  return out;
}

CharSet CharSet::sym_diff(const CharSet& other) const {
  CharSet u = *this;
  u.add(other);
  // For 1-5 and 4-8, the union 1-8 loses the shared 4-5, leaving 1-3 and 6-8.
  return u.minus(intersect(other));
}

bool CharSet::contains(char32_t cp) const noexcept {
  // Finds the first range starting after cp; only the one before it can contain cp.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), cp,
                             [](char32_t c, const Range& r) { return c < r.lo; });
  if (it == ranges_.begin()) return false;
  --it;
  return cp <= it->hi;
}

bool CharSet::operator==(const CharSet& o) const noexcept {
  if (ranges_.size() != o.ranges_.size()) return false;
  for (std::size_t i = 0; i < ranges_.size(); ++i)
    if (ranges_[i].lo != o.ranges_[i].lo || ranges_[i].hi != o.ranges_[i].hi) return false;
  return true;
}

CharSet CharSet::case_fold(bool unicode) const {
  return from_ranges(vk::regex::case_fold_ranges(ranges_, unicode));
}

CharSet perl_class(PerlClass cls, bool unicode) { return CharSet::from_ranges(vk::regex::perl_class_ranges(cls, unicode)); }

std::optional<CharSet> unicode_property(std::string_view name) {
  auto ranges = vk::regex::unicode_class_ranges(name);
  if (!ranges) return std::nullopt;
  return CharSet::from_ranges(*ranges);
}

std::optional<CharSet> posix_class(std::string_view name) {
  auto ranges = vk::regex::posix_class_ranges(name);
  if (!ranges) return std::nullopt;
  return CharSet::from_ranges(*ranges);
}

}  // namespace vk::regex_set::detail
