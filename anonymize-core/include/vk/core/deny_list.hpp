// The deny-list detector: literal matches of the deny-list entries become
// custom-label findings, label findings and person names, and address
// findings are widened over district numbers, district names and postal
// codes. Also the city continuation pass of entity resolution, which turns a
// person found at the end of a line into the line-broken city it begins.
//
//   auto found = detect_deny_list(literal_matches, slice.start, slice.end, view, data, field_labels);
//   if (!found) return std::unexpected(found.error());
//   auto resolved = extend_person_to_city_address(std::move(findings), text, core);
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/deny_list_text.hpp>
#include <vk/core/deny_list_words.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/text_view.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::prepared {
struct PreparedSearchCore;
}

namespace vk::core {

using vk::prepared::CoreDenyListData;
using vk::prepared::CoreDenyListFilterData;

// Detector row 2 ("entity.deny-list").
std::expected<bool, CoreError> gate_deny_list_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_deny_list_detector(const DetectorContext& ctx,
                                                                const DependencyView& dependencies,
                                                                DiagnosticsCollector* collector);

// One accepted match with its strings: a PackedDenyListCandidate unpacked
// (unpack_deny_list_candidate), as the record-based functions below take it.
struct DenyListCandidate {
  std::vector<std::string> labels;         // labels that survived the rules; may be empty
  std::vector<std::string> custom_labels;  // the entry's custom labels when on word boundaries
  std::string text;                        // text[start, end)
  std::uint64_t entry = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool name_entry = false;       // a source is city-head-name, first-name, surname or name-dictionary
  bool city_head_entry = false;  // a source is city-head-name
  bool caps_surname = false;     // the upper-case surname rule held
  friend bool operator==(const DenyListCandidate&, const DenyListCandidate&) = default;
};

// The detector body over the literal matches; matches outside
// [slice_start, slice_end) are not the deny list's. Findings in the order
// custom-label findings, label findings, person names; address findings
// extended in place. `words`: the map of data.filters' short lists
// (make_deny_list_words); without it the sorted lists are searched.
std::expected<Findings, CoreError> detect_deny_list(std::span<const SearchMatch> matches, std::uint32_t slice_start,
                                                    std::uint32_t slice_end, const TextView& text,
                                                    const CoreDenyListData& data,
                                                    std::span<const std::string> signature_phrases,
                                                    const DenyListWords* words = nullptr);

// What the candidate rules ask of each name of a source table, answered once
// per table rather than by comparing names at every match: one byte of
// DenyListSourceFacts::Fact bits per table index.
struct DenyListSourceFacts {
  enum Fact : std::uint8_t {
    kUnsupported = 1,     // not a source the detector knows
    kCustom = 2,          // "custom-deny-list"
    kSurname = 4,         // "surname"
    kCityHead = 8,        // "city-head-name"
    kNameDictionary = 16  // "first-name", "surname" or "name-dictionary"
  };
  explicit DenyListSourceFacts(std::span<const std::string> table);
  std::vector<std::uint8_t> facts;
};

// The candidate rules for one match: appends at most one candidate, or
// fails with DenyListSourceUnsupported, StaticDataFieldRequired
// ("deny_list.filters") or a span error. `sources` describes data.sources.table.
std::expected<void, CoreError> collect_deny_list_candidate(const SearchMatch& match, std::uint32_t slice_start,
                                                           std::uint32_t slice_end, std::string_view text,
                                                           const CoreDenyListData& data,
                                                           const DenyListSourceFacts& sources,
                                                           std::vector<DenyListCandidate>& out);

// One accepted match as the detector keeps it, in 16 bytes: the labels are
// read again from the entry's lists when findings are written, so a candidate
// holds no strings (a text holds about one candidate per 50 bytes).
struct PackedDenyListCandidate {
  enum Mark : std::uint8_t {
    kLabels = 1,         // the rules left the match some of its entry's labels
    kNoPerson = 2,       // ... but not "person"
    kCustom = 4,         // the entry's custom labels hold (word boundaries)
    kNameEntry = 8,      // as DenyListCandidate::name_entry
    kCityHeadEntry = 16, // as DenyListCandidate::city_head_entry
    kCapsSurname = 32    // as DenyListCandidate::caps_surname
  };
  std::uint32_t entry = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint8_t marks = 0;
  bool has(Mark mark) const noexcept { return (marks & mark) != 0; }
  friend bool operator==(const PackedDenyListCandidate&, const PackedDenyListCandidate&) = default;
};

// collect_deny_list_candidate for each match in turn, appending packed
// candidates; fails with the first match's error.
std::expected<void, CoreError> collect_packed_deny_list_candidates(std::span<const SearchMatch> matches,
                                                                   std::uint32_t slice_start, std::uint32_t slice_end,
                                                                   std::string_view text, const CoreDenyListData& data,
                                                                   std::vector<PackedDenyListCandidate>& out,
                                                                   const DenyListWords* words = nullptr);
// The candidate with its strings: its labels and custom labels from the
// entry's lists, and text[start, end) (empty for a span outside the text).
DenyListCandidate unpack_deny_list_candidate(const PackedDenyListCandidate& candidate, std::string_view text,
                                             const CoreDenyListData& data);
// The labels the candidate keeps, in the entry's order, into `out` (cleared first).
void packed_deny_list_labels(const PackedDenyListCandidate& candidate, const CoreDenyListData& data,
                             std::vector<const std::string*>& out);
// detect_deny_list_person_names over packed candidates already sorted by start.
std::expected<void, CoreError> detect_packed_deny_list_person_names(
    Findings& findings, const CoreDenyListData& data, std::span<const PackedDenyListCandidate> sorted,
    const SpanKeySet& caps_spans, std::span<const std::string> signature_phrases, const TextView& text,
    const DenyListWords* words = nullptr);

// Candidate rule predicates (offset errors for offsets outside the text or
// inside a character).
std::expected<bool, CoreError> is_dotted_abbreviation_tail(std::string_view text, std::uint32_t start,
                                                           std::string_view literal);
std::expected<bool, CoreError> is_hyphen_attached(std::string_view text, std::uint32_t start, std::uint32_t end);
std::expected<bool, CoreError> is_hyphenated_name_compound(std::string_view text, std::uint32_t start,
                                                           std::uint32_t end, std::string_view word,
                                                           const OrderedStringSet& set);

// Person names from the person candidates (sorted in place); appends to `findings`.
std::expected<void, CoreError> detect_deny_list_person_names(Findings& findings, const CoreDenyListData& data,
                                                             std::vector<DenyListCandidate>& candidates,
                                                             const SpanKeySet& caps_spans,
                                                             std::span<const std::string> signature_phrases,
                                                             const TextView& text);

// Widens every non-custom "address" finding in place.
std::expected<void, CoreError> extend_deny_list_addresses(Findings& findings, std::string_view text,
                                                          const CoreDenyListData& data);
// " 4", " 12", " IV" (with allow_roman) followed by the end, white space or
// one of " ) , . ;": its byte length.
std::optional<std::uint32_t> numeral_suffix_length(std::string_view rest, bool allow_roman);
// Byte length of the leading run of lower-case letters.
std::uint32_t lowercase_run_length(std::string_view text);

// City continuation: a one-word deny-list person at the end of a line,
// followed by the rest of a city, a state and a ZIP code on the next line,
// becomes an address through the ZIP code when the word and the city's rest
// form a deny-list entry of source "city".
std::expected<Findings, CoreError> extend_person_to_city_address(Findings findings, std::string_view text,
                                                                 const vk::prepared::PreparedSearchCore& core);

}  // namespace vk::core
