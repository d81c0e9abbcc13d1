// The questions the address-context refinement asks about findings, behind
// one interface so that the indexed answers can be checked against plain
// scans over the same run.
//
//   ScanQueries plain(text, findings);     // a test's slow twin
//   auto a = refine_address_context(data, text, findings);
//   auto b = refine_address_context_with(data, text, findings, plain);  // a == b
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <vk/core/address_context.hpp>
#include <vk/core/utf16_windows.hpp>
#include <vk/unicode.hpp>

#include "address_chars.hpp"

namespace vk::core {

// Spans are half-open byte ranges [s, e) with s <= e. "Contains" is
// f.start <= s && e <= f.end and "overlaps" is f.start < e && s < f.end, on the
// raw offsets (a finding may be empty, inverted or reach past the text).
class ContextFindingQueries {
 public:
  virtual ~ContextFindingQueries() = default;
  // Records a new finding of phase 1 or 2; later questions see it.
  virtual void add_found(const Finding& f) = 0;
  // An input finding (any label) contains [s, e).
  virtual bool input_contains(std::size_t s, std::size_t e) const = 0;
  // An input or new finding contains [s, e).
  virtual bool any_contains(std::size_t s, std::size_t e) const = 0;
  // An input or new finding overlaps [s, e).
  virtual bool any_overlaps(std::size_t s, std::size_t e) const = 0;
  // An anchor address of the input or among the new findings overlaps the
  // bare-number value [vs, ve) or lies at most 50 units from it, with no line
  // feed in the smallest span covering both. Asked only once every input
  // anchor's offsets are known to lie in the text on character boundaries.
  virtual bool has_partner(std::size_t vs, std::size_t ve) const = 0;
};

// The refinement with its finding questions answered by `queries`, which
// starts out knowing `findings` and no new finding.
std::expected<Findings, CoreError> refine_address_context_with(const AddressContextData& data, std::string_view text,
                                                               std::span<const Finding> findings,
                                                               ContextFindingQueries& queries);

// The matches find_iter gives for the slash house-number pattern over
// `slice`, searched only around each "/" (every match holds one).
std::vector<vk::regex::Match> slash_number_matches(const CompiledRegex& regex, std::string_view slice);

// The matches find_iter gives for the bare house-number pattern over
// `slice`, read from the digits that follow white space. `slice_is_utf8`:
// whether `slice` is well-formed UTF-8.
std::vector<vk::regex::Match> bare_number_matches(const CompiledRegex& regex, std::string_view slice,
                                                  bool slice_is_utf8);

// Whether the bare house-number match [s, e) of a slice of whole lines of
// `text` (the slice starting at a line start, ending at a line end) is the
// match the search of the full text from s finds. Past the slice start the
// match opens with a white-space character and reads only the slice, where
// the pattern takes one path (its runs of letters, white space and digits
// are each taken whole); the full text agrees but at its line starts, where
// the slice's "^" does not hold in the text and only a match opened by
// white space remains.
bool bare_number_opens_in_text(std::string_view text, std::size_t s);

// Byte offsets of the text's line feeds, ascending, with where each run of
// kBucketBytes bytes starts among them: a line lookup reads one bucket's
// feeds (a few, on ordinary lines) by binary search, where a scan back to
// the previous line feed could cross the whole text for every match of a
// long line, and a search of every feed took most of each lookup.
class LineFeeds {
 public:
  static constexpr unsigned kBucketBits = 8;
  static constexpr std::size_t kBucketBytes = std::size_t{1} << kBucketBits;

  explicit LineFeeds(std::string_view text) : size_(text.size()) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      feeds_.push_back(at);
    }
    // firsts_[b]: the first feed at or after b * kBucketBytes, for every
    // bucket of the text and one past its last.
    const std::size_t buckets = (size_ >> kBucketBits) + 2;
    firsts_.reserve(buckets);
    std::size_t i = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      while (i < feeds_.size() && feeds_[i] < (b << kBucketBits)) ++i;
      firsts_.push_back(i);
    }
  }
  // Just after the last line feed before `pos`; 0 when there is none.
  std::size_t line_start(std::size_t pos) const {
    const std::size_t i = first_at_or_after(pos);
    return i == 0 ? 0 : feeds_[i - 1] + 1;
  }
  // The first line feed at or after `pos`; the text end when there is none.
  std::size_t line_end(std::size_t pos) const {
    const std::size_t i = first_at_or_after(pos);
    return i == feeds_.size() ? size_ : feeds_[i];
  }

 private:
  // The index of the first feed at or after `pos`: in the bucket of `pos`,
  // or the first of the next bucket.
  std::size_t first_at_or_after(std::size_t pos) const {
    if (pos >= size_) return feeds_.size();
    const std::size_t b = pos >> kBucketBits;
    const auto from = feeds_.begin() + static_cast<std::ptrdiff_t>(firsts_[b]);
    const auto to = feeds_.begin() + static_cast<std::ptrdiff_t>(firsts_[b + 1]);
    return static_cast<std::size_t>(std::lower_bound(from, to, pos) - feeds_.begin());
  }

  std::size_t size_;
  std::vector<std::size_t> feeds_;
  std::vector<std::size_t> firsts_;
};

// The windows around anchors and new findings, as Utf16Windows walks them,
// with its offset errors. Over well-formed text the units are counted by
// lead bytes, eight at a time, with no table of the whole text's counts;
// the text is checked once when the windows are many for its length (as
// Utf16Windows decides to count), and otherwise, like any other text, takes
// the character walks.
class ContextWindows {
 public:
  // `windows`: about how many windows will be asked for; `text_is_utf8`:
  // whether the text is well-formed UTF-8, when the caller has found it
  // already (else it is checked here when the check is due).
  ContextWindows(std::string_view text, std::size_t windows, std::optional<bool> text_is_utf8 = std::nullopt)
      : text_(text), walks_(text, 0) {
    constexpr std::size_t kWalkBytes = Utf16Windows::kWalkBytes;
    const bool few = windows <= text.size() / kWalkBytes && windows * kWalkBytes < text.size();
    utf8_ = !few && (text_is_utf8 ? *text_is_utf8 : vk::unicode::is_valid_utf8(text));
  }

  std::expected<std::size_t, CoreError> start_before(std::size_t pos, std::size_t units) const {
    if (utf8_ && pos <= text_.size() && pos <= kMaxOffset && vk::unicode::is_char_boundary(text_, pos)) {
      return address_chars::walk_well_formed_units_back(text_, pos, units);
    }
    return walks_.start_before(pos, units);
  }
  std::expected<std::uint32_t, CoreError> end_after(std::uint32_t pos, std::uint32_t units) const {
    if (utf8_ && pos <= text_.size() && text_.size() <= kMaxOffset && vk::unicode::is_char_boundary(text_, pos)) {
      return static_cast<std::uint32_t>(address_chars::walk_well_formed_units_forward(text_, pos, units));
    }
    return walks_.end_after(pos, units);
  }
  // The text was checked and is well-formed UTF-8 (false also when a text
  // with few windows was not checked).
  bool text_is_utf8() const noexcept { return utf8_; }

 private:
  static constexpr std::size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
  std::string_view text_;
  Utf16Windows walks_;  // with no counts: its walks and errors
  bool utf8_ = false;
};

using Utf16Counts = vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16>;

// address_context_head_limit, with the units read from `counts` (those of
// `text`, which is then well-formed) when given.
std::size_t address_context_head_limit(std::string_view text, const Utf16Counts* counts);

// The value group [start, end) of the bare house-number match [s, e) of the
// full text (one that the search from s confirmed), `group` its index.
std::optional<std::pair<std::size_t, std::size_t>> bare_number_value(const CompiledRegex& regex, std::size_t group,
                                                                     std::string_view text, std::size_t s,
                                                                     std::size_t e);

}  // namespace vk::core
