// Findings: the one record in which every detected entity travels, from the
// caller's detections and the detectors through resolution to redaction.
//
//   auto text = vk::core::slice_checked_span(run_text, 4, 9);
//   if (!text) return std::unexpected(text.error());
//   Finding f{.label = "person", .text = *text, .score = 0.85,
//             .start = 4, .end = 9, .source = FindingSource::Regex};
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/text/span.hpp>

namespace vk::core {

// Origin of a finding; one byte, public spellings in this order.
enum class FindingSource : std::uint8_t {
  Caller = 0,       // "caller": caller detections
  Trigger = 1,      // "trigger": trigger and signature detectors
  Regex = 2,        // "regex": regex, custom-regex, structured data, anchored, name corpus, address seed
  DenyList = 3,     // "deny-list"
  LegalForm = 4,    // "legal-form"
  Gazetteer = 5,    // "gazetteer"
  Country = 6,      // "country"
  Ner = 7,          // "ner": no producer; keeps its place in the priority table
  Coreference = 8,  // "coreference"
};
inline constexpr std::size_t kFindingSourceCount = 9;
std::string_view finding_source_name(FindingSource source) noexcept;

// Refinement of a finding's origin. A finding without detail holds
// std::nullopt, whose stored byte is 4 and whose JSON form is null.
enum class SourceDetail : std::uint8_t {
  CustomDenyList = 0,      // "custom-deny-list"
  CustomRegex = 1,         // "custom-regex"
  GazetteerExtension = 2,  // "gazetteer-extension"
  AddressContext = 3,      // "address-context"
};
inline constexpr std::uint8_t kNoSourceDetailByte = 4;
std::string_view source_detail_name(SourceDetail detail) noexcept;

// A caller's identity of a detection: both strings are present or neither.
struct CallerIdentity {
  std::string provider_id;
  std::string detection_id;
  friend bool operator==(const CallerIdentity&, const CallerIdentity&) = default;
};

// An optional value kept on the heap: one pointer wide when empty, for the
// fields of a Finding that are rarely set, so that the millions of findings
// of a large text that leave them empty do not carry their storage. It reads
// and writes like std::optional<T> (test, *, ->, value_or, reset, assignment
// from a T or anything a T is made from); copying it copies the value.
template <class T>
class HeapOptional {
 public:
  HeapOptional() noexcept = default;
  HeapOptional(std::nullopt_t) noexcept {}
  template <class U = T>
    requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, HeapOptional>) &&
             (!std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
  HeapOptional(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}
  HeapOptional(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
  HeapOptional(const HeapOptional& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) *this = other ? HeapOptional(*other) : HeapOptional();
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(std::nullopt_t) noexcept {
    value_.reset();
    return *this;
  }
  template <class U = T>
    requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, HeapOptional>) &&
             (!std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
  HeapOptional& operator=(U&& value) {
    if (value_) {
      *value_ = T(std::forward<U>(value));
    } else {
      value_ = std::make_unique<T>(std::forward<U>(value));
    }
    return *this;
  }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() noexcept { return *value_; }
  const T& operator*() const noexcept { return *value_; }
  T* operator->() noexcept { return value_.get(); }
  const T* operator->() const noexcept { return value_.get(); }
  template <class U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  void reset() noexcept { value_.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a == *b;
  }
  friend bool operator==(const HeapOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, HeapOptional>) && requires(const T& t, const U& u) {
      { t == u } -> std::convertible_to<bool>;
    }
  friend bool operator==(const HeapOptional& a, const U& b) {
    return a.has_value() && *a == b;
  }

 private:
  std::unique_ptr<T> value_;
};

// One detected entity. Invariants for every finding of a run: start <= end <=
// text length, both UTF-8 character boundaries of the run's text; `text` is
// the bytes between them (a resolution pass that rewrites the span rebuilds
// it) until span trimming collapses its white space, after which it may be
// shorter than the span. A zero-length span is legal. Copying a Finding is a
// deep copy.
struct Finding {
  std::string label;                      // entity label, compared as exact bytes
  std::string text;                       // covered text
  HeapOptional<CallerIdentity> caller;    // only on findings made from caller detections
  HeapOptional<std::string> referent;     // set only by coreference; never output
  double score = 0.0;
  std::uint32_t start = 0;                // UTF-8 byte offset, inclusive
  std::uint32_t end = 0;                  // UTF-8 byte offset, exclusive
  std::optional<SourceDetail> source_detail;
  FindingSource source = FindingSource::Caller;
  friend bool operator==(const Finding&, const Finding&) = default;
};
using Findings = std::vector<Finding>;

// Whether the finding's label is `label`. The lengths are compared first, so
// most other labels are told apart without reading their bytes (a string
// compared with a character literal reads the common prefix first).
inline bool has_label(const Finding& finding, std::string_view label) noexcept {
  return std::string_view(finding.label) == label;
}

// True when `offset` is 0, the text length, or the byte at it is not a UTF-8
// continuation byte.
bool is_char_boundary(std::string_view text, std::uint32_t offset) noexcept;

// True when start <= end <= text length and both are character boundaries:
// the checks of slice_checked_span without the copy.
using vk::text::is_valid_span;

// Whether every finding has a valid span of `text` and, unless
// `collapsed_text_allowed` (lists past span trimming), its `text` is the
// bytes between its offsets. For debug checks.
bool findings_fit_text(std::span<const Finding> findings, std::string_view text,
                       bool collapsed_text_allowed = false) noexcept;

// Puts items[order[k]] at place k for every k, `order` being a permutation
// of the places: each record moves once, along the cycles of the
// permutation, so that no second list is held beside the first. `order` is
// spent (left as the identity).
template <class T>
void apply_order_moving_once(std::vector<T>& items, std::vector<std::uint32_t>& order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    T held = std::move(items[i]);
    std::size_t at = i;
    while (order[at] != i) {
      const std::size_t from = order[at];
      items[at] = std::move(items[from]);
      order[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    items[at] = std::move(held);
    order[at] = static_cast<std::uint32_t>(at);
  }
}

// Stable sort of records that are costly to move (findings, candidates):
// the order is found on indexes and each record then moves once. A list
// already in order (the common case: the passes keep start order) is left
// as it is after one walk.
template <class T, class Less>
void stable_sort_moving_once(std::vector<T>& items, Less less) {
  if (std::is_sorted(items.begin(), items.end(), less)) return;
  std::vector<std::uint32_t> order(items.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return less(items[a], items[b]); });
  apply_order_moving_once(items, order);
}

// `first` with each finding of `second` (sorted by start) placed after the
// findings of `first` that start at or before it; `first` keeps its order.
Findings merge_by_start(Findings first, Findings second);

// Whether two findings overlap only where they cover the same span, as
// overlap resolution leaves them. For debug checks.
bool findings_disjoint_or_same_span(std::span<const Finding> findings);

// The owned copy of text[start, end), or the first failed check in this order:
// InvalidEntitySpan(start, end), ByteOffsetOutOfBounds(start),
// ByteOffsetNotCharBoundary(start), ByteOffsetOutOfBounds(end),
// ByteOffsetNotCharBoundary(end).
std::expected<std::string, CoreError> slice_checked_span(std::string_view text, std::uint32_t start,
                                                         std::uint32_t end);

}  // namespace vk::core
