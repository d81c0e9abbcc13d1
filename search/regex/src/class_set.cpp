/*
 * Set algebra on code points, held as a list of ranges. Negation, intersection and lookup read the
 * list in a single pass or by binary search, which works only while it is sorted with no
 * overlapping or touching ranges. The adding methods restore that form through canonicalize;
 * negate and intersect produce it directly from canonical input. Subtraction and symmetric
 * difference are composed from these.
 */
#include <algorithm>

#include "hir.hpp"
#include "vk/search/regex/classes.hpp"
#include "vk/unicode.hpp"

namespace vk::regex::detail {
namespace {

// The order of a canonical set's ranges.
bool range_before(const ClassRange& a, const ClassRange& b) { return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi); }

}  // namespace

void ClassSet::canonicalize() {
  // Without this return the resize below would give an empty set one range.
  if (ranges_.empty()) return;
  // Sets built from the Unicode tables, and most sets grown by one range,
  // arrive in order already: checking costs one pass, sorting many.
  if (!std::is_sorted(ranges_.begin(), ranges_.end(), range_before))
    std::sort(ranges_.begin(), ranges_.end(), range_before);
  std::size_t out = 0;
  for (std::size_t i = 1; i < ranges_.size(); ++i) {
    ClassRange& last = ranges_[out];
    const ClassRange& r = ranges_[i];
    // Touching ranges merge as well as overlapping ones: a-c and d-f become a-f. Taking the larger
    // hi matters when r lies wholly inside last.
    if (r.lo <= last.hi || r.lo == last.hi + 1) {
      last.hi = std::max(last.hi, r.hi);
    } else {
      ranges_[++out] = r;
    }
  }
  ranges_.resize(out + 1);
}

void ClassSet::add(char32_t lo, char32_t hi) {
  if (lo > hi) std::swap(lo, hi);
  // After the swap lo is the smaller bound, so a range wholly above kMax is dropped and one that
  // straddles it is clipped.
  if (lo > kMax) return;
  hi = std::min(hi, kMax);
  // In order, so that canonicalize merges in one pass without sorting.
  const ClassRange r{lo, hi};
  ranges_.insert(std::lower_bound(ranges_.begin(), ranges_.end(), r, range_before), r);
  canonicalize();
}

void ClassSet::add_set(const ClassSet& other) {
  ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
  canonicalize();
}

// Emits the gaps, with next as the first code point not yet accounted for. The set b-d yields 0 to
// a and e to kMax; an empty set yields the full range. A last range ending at kMax leaves next
// beyond it, so no tail is added.
void ClassSet::negate() {
  std::vector<ClassRange> out;
  char32_t next = 0;
  for (const ClassRange& r : ranges_) {
    if (r.lo > next) out.push_back({next, r.lo - 1});
    next = r.hi + 1;
  }
  if (next <= kMax) out.push_back({next, kMax});
  ranges_ = std::move(out);
}

void ClassSet::intersect(const ClassSet& other) {
  std::vector<ClassRange> out;
  std::size_t i = 0, j = 0;
  const auto& a = ranges_;
  const auto& b = other.ranges_;
  while (i < a.size() && j < b.size()) {
    char32_t lo = std::max(a[i].lo, b[j].lo);
    char32_t hi = std::min(a[i].hi, b[j].hi);
    if (lo <= hi) out.push_back({lo, hi});
    // The range that ends first can meet nothing further. With 1-5, 8-9 against 4-8 the output is
    // 4-5, then 8-8.
    if (a[i].hi < b[j].hi) {
      ++i;
    } else {
      ++j;
    }
  }
  ranges_ = std::move(out);
}

void ClassSet::subtract(const ClassSet& other) {
  // Negates a copy, so other stays unchanged.
  ClassSet neg = other;
  neg.negate();
  intersect(neg);
}

void ClassSet::symmetric_difference(const ClassSet& other) {
  // The common part must be taken before add_set changes this set.
  ClassSet both = *this;
  both.intersect(other);
  add_set(other);
  subtract(both);
}

void ClassSet::case_fold(bool unicode) {
  std::vector<vk::unicode::CodePointRange> in;
  in.reserve(ranges_.size());
  for (const ClassRange& r : ranges_) in.push_back({r.lo, r.hi});
  ranges_.clear();
  for (const auto& r : vk::regex::case_fold_ranges(in, unicode)) ranges_.push_back({r.lo, r.hi});
}

bool ClassSet::contains(char32_t c) const {
  // Finds the first range starting after c, so only the one before it can hold c. For 25 in 10-20,
  // 30-40 that is 10-20, and 25 <= 20 fails.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                             [](char32_t v, const ClassRange& r) { return v < r.lo; });
  if (it == ranges_.begin()) return false;
  --it;
  return c <= it->hi;
}

// Only the start and end assertions trade places when text is read backwards; the others map to
// themselves.
Look reversed(Look l) {
  switch (l) {
    case Look::Start: return Look::End;
    case Look::End: return Look::Start;
    case Look::StartLine: return Look::EndLine;
    case Look::EndLine: return Look::StartLine;
    default: return l;
  }
}

const char* look_name(Look l) {
  static constexpr const char* kNames[kLookCount] = {"start", "end", "start-line", "end-line",
                                                     "word-ascii", "not-word-ascii", "word-unicode",
                                                     "not-word-unicode", "word-unicode-chars", "caller-set"};
  // Indexed by the enum's value, so the names must keep the order of Look.
  return kNames[static_cast<int>(l)];
}

}  // namespace vk::regex::detail
