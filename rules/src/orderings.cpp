// UTF-16 code-unit order, longest-first order and the determiner order.

#include "orderings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "vk/json.hpp"
#include "vk/unicode.hpp"

namespace vk::rules {

namespace {

// Yields the UTF-16 code units of a UTF-8 text one by one. Ill-formed bytes
// count as U+FFFD, as everywhere in the project.
class Utf16Units {
 public:
  explicit Utf16Units(std::string_view text) : text_(text) {}
  // False at the end.
  bool next(std::uint16_t& unit) {
    // Second half of a surrogate pair. Zero can mean "nothing waiting" because a low surrogate is
    // at least 0xDC00. This comes before the end test, or a pair at the end of the text would lose
    // its second unit.
    if (pending_ != 0) {
      unit = pending_;
      pending_ = 0;
      return true;
    }
    if (pos_ >= text_.size()) return false;
    // These defaults stand when decoding fails: one U+FFFD for one byte, so the walk still
    // advances.
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (auto d = unicode::decode_utf8(text_, pos_)) {
      cp = d->cp;
      len = d->len;
    }
    pos_ += len;
    if (cp < 0x10000) {
      unit = static_cast<std::uint16_t>(cp);
    } else {
      // U+1F600 leaves 0xF600 here, which gives 0xD83D now and 0xDE00 on the next call.
      const char32_t v = cp - 0x10000;
      unit = static_cast<std::uint16_t>(0xD800 + (v >> 10));
      pending_ = static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF));
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint16_t pending_ = 0;
};

std::size_t utf16_length_of(std::string_view text) { return unicode::utf16_length(text); }

bool less_utf16(const std::string& a, const std::string& b) { return compare_utf16_code_units(a, b) < 0; }

// The index is the sort rank, and entries are compared as plain text, not run as regexes. The size
// must stay equal to kDeterminerNotCovered, or an added entry would share its rank with unknown
// fragments.
constexpr std::array<std::string_view, 7> kDeterminerLocaleOrder{
    "die\\s+(?:gesellschaft|firma)",
    "el\\s+(?:empresa|sociedad)",
    "la\\s+(?:empresa|sociedad)",
    "la\\s+soci\xC3\xA9t\xC3\xA9",
    "spolecnost(?:i|em|u)?",
    "spole\xC4\x8Dnost(?:i|\xC3\xAD|em|u)?",
    "the\\s+(?:company|corporation|firm)",
};

// Lists up to this length are sorted by insertion.
constexpr std::size_t kInsertionSortLimit = 20;

}  // namespace

std::strong_ordering compare_utf16_code_units(std::string_view a, std::string_view b) noexcept {
  if (unicode::is_ascii(a) && unicode::is_ascii(b)) return a.compare(b) <=> 0;
  // Byte order won't do beyond ASCII: U+FF61 sorts before U+1F600 in UTF-8 bytes, but after it in
  // UTF-16, where 0xD83D is less than 0xFF61.
  Utf16Units ua(a), ub(b);
  for (;;) {
    std::uint16_t x = 0, y = 0;
    const bool has_x = ua.next(x);
    const bool has_y = ub.next(y);
    // Both ended compares equal; if only `a` ended, false against true makes the prefix less.
    if (!has_x || !has_y) return has_x <=> has_y;
    if (x != y) return x <=> y;
  }
}

void insertion_sort_utf16(std::vector<std::string>& list) {
  for (std::size_t i = 1; i < list.size(); ++i) {
    std::size_t j = i;
    while (j > 0 && less_utf16(list[i], list[j - 1])) --j;
    // Everything before i is sorted, and the scan stopped at the first element not greater than
    // list[i], so equal texts keep their order.
    if (j != i) std::rotate(list.begin() + static_cast<std::ptrdiff_t>(j), list.begin() + static_cast<std::ptrdiff_t>(i),
                            list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
}

void sort_by_utf16_code_units(std::vector<std::string>& list) {
  if (list.size() <= kInsertionSortLimit)
    insertion_sort_utf16(list);
  else
    std::stable_sort(list.begin(), list.end(), less_utf16);
}

// Expects the elements before `index` to be longest first already. With lengths 5, 3, 2, 4 and
// index 3, the last element moves to position 1.
void insert_by_utf16_length_desc(std::vector<std::string>& list, std::size_t index) {
  if (index >= list.size()) return;
  const std::size_t length = utf16_length_of(list[index]);
  std::size_t j = index;
  while (j > 0 && utf16_length_of(list[j - 1]) < length) --j;
  if (j != index)
    std::rotate(list.begin() + static_cast<std::ptrdiff_t>(j), list.begin() + static_cast<std::ptrdiff_t>(index),
                list.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

void sort_by_utf16_length_desc(std::vector<std::string>& list) {
  if (list.size() <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < list.size(); ++i) insert_by_utf16_length_desc(list, i);
    return;
  }
  // Stable like the insertion branch, so list size never changes how ties come out.
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return utf16_length_of(a) > utf16_length_of(b); });
}

std::size_t determiner_position(std::string_view fragment) noexcept {
  for (std::size_t i = 0; i < kDeterminerLocaleOrder.size(); ++i)
    if (kDeterminerLocaleOrder[i] == fragment) return i;
  return kDeterminerNotCovered;
}

void sort_by_determiner_position(std::vector<std::string>& fragments) {
  // Uncovered fragments all share position 7, so they end up last in their incoming order.
  std::stable_sort(fragments.begin(), fragments.end(), [](const std::string& a, const std::string& b) {
    return determiner_position(a) < determiner_position(b);
  });
}

std::string quoted_fragment(std::string_view fragment) {
  std::string out;
  json::append_string(out, fragment);
  return out;
}

}  // namespace vk::rules
