// Span trimming: white space, quotes and separating punctuation come off the
// edges of finding spans, a final dot stays only where it belongs to the
// entity, and a rewritten span gets its text rebuilt with white space
// collapsed. Overlap resolution, boundary resolution, the false-positive
// filter and coreference all trim through these helpers.
//
//   auto trimmed = trim_finding_boundaries(std::move(findings), text);
//   if (!trimmed) return std::unexpected(trimmed.error());
//   std::optional<Finding> one = trim_finding_span(std::move(f), text.substr(f.start, f.end - f.start));
//   std::string shown = collapse_white_space("Acme\n  Ltd");  // "Acme Ltd"
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/finding.hpp>

namespace vk::core {

// Trims every finding that is not exempt and drops the ones that hold no
// letter or digit once trimmed; order is kept. Exempt, and kept exactly as
// they are: caller findings, custom findings (custom-deny-list, custom-regex),
// findings with a quoted edge (has_quoted_edge) and regex credit card numbers
// written as a magnetic-stripe track ("%B...?" or ";...?"). A non-exempt
// finding whose span does not fit the text fails the whole call with the span
// error of slice_checked_span.
std::expected<Findings, CoreError> trim_finding_boundaries(Findings findings, std::string_view text);

// Spans of one text that trimming leaves as they are whatever the finding:
// both edges a letter or digit and no white space to collapse. Overlap
// resolution notes the spans of the survivors it trims that way, and the
// sanitize trimming after boundary resolution then passes over a finding
// on such a span whose text is still the span's bytes, without reading them
// again.
class UntrimmedSpans {
 public:
  void add(std::uint32_t start, std::uint32_t end) {
    keys_.push_back(key(start, end));
    sorted_ = false;
  }
  // Whether the span was added; asked in about start order, each question
  // after the last add.
  bool holds(std::uint32_t start, std::uint32_t end) const;

 private:
  static std::uint64_t key(std::uint32_t start, std::uint32_t end) noexcept {
    return std::uint64_t{start} << 32 | end;
  }
  mutable std::vector<std::uint64_t> keys_;
  mutable bool sorted_ = false;
  mutable std::size_t cursor_ = 0;
};

// trim_finding_boundaries over `findings` with the spans of `untrimmed`: the
// same result.
std::expected<Findings, CoreError> trim_finding_boundaries(Findings findings, std::string_view text,
                                                           const UntrimmedSpans& untrimmed);

// The per-finding step of trim_finding_boundaries without the exemptions:
// `slice` is text[f.start, f.end). Returns the trimmed finding (start and end
// moved inward, text rebuilt when it changes), or nothing when the finding
// is to be dropped. Never fails.
std::optional<Finding> trim_finding_span(Finding f, std::string_view slice);
// The same on the finding in place, without moving it in and out: false
// (the finding left as it was) when it is to be dropped.
bool trim_finding_span_in_place(Finding& f, std::string_view slice);
// The same, adding f's span to `untrimmed` when trimming leaves it as it is
// for any finding (see UntrimmedSpans) and f's text is its bytes.
bool trim_finding_span_in_place(Finding& f, std::string_view slice, UntrimmedSpans& untrimmed);

// True when trim_finding_boundaries would give `f` back exactly as it is
// over `text` (the run's whole text): it is exempt, or its span fits the
// text, trimming moves neither end, and the text it writes is f's (the
// span's bytes, collapsed when they need it). Never fails.
bool trimming_keeps_finding(const Finding& f, std::string_view text);
// The same for a finding whose text is known to be its span's bytes
// (`text_is_span`) or else their white-space collapse, which changes them
// (a finding the false-positive memo may remember): the text is not read.
// Given a text that is neither, the answer is unspecified.
bool trimming_keeps_finding_of_form(const Finding& f, std::string_view text, bool text_is_span);

// True for the exemptions of trim_finding_boundaries: whether `f` is kept
// untouched by the sanitize trimming (and by the survivor trimming of overlap
// resolution).
bool is_exempt_from_trimming(const Finding& f) noexcept;

// True when a gazetteer or deny-list finding that is not a person and not a
// gazetteer extension has a quote mark (or "!" or ".") as the first or the
// last character of its text: such entries were configured with the quotes.
bool has_quoted_edge(const Finding& f) noexcept;

// Each maximal run of white space becomes one space, except a run of exactly
// one character other than CR and LF, which is kept as it is.
std::string collapse_white_space(std::string_view text);
// The same written into `out`, overwritten: its buffer is kept unless `text`
// lies in it.
void collapse_white_space_into(std::string_view text, std::string& out);

// True when the text holds CR or LF, or two white-space characters in a row:
// exactly when collapse_white_space would change it.
bool needs_white_space_collapse(std::string_view text) noexcept;

// Whether collapse_white_space(text) == collapsed, without writing the
// collapse: the texts are compared as the collapse would write it.
bool is_white_space_collapse(std::string_view text, std::string_view collapsed) noexcept;

}  // namespace vk::core
