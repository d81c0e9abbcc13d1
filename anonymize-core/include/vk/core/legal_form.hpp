// The legal-form detector: organisation names that end in a legal form or
// start with an institutional head ("Acme Holdings Ltd", "Müller & Söhne
// GmbH", "University of Leeds"), grown to the left from the matches of the
// prepared search's "legal_forms" family.
//
//   const DetectorContext ctx(data, matches, view, kDetectorTable[8]);
//   if (gate_legal_form_detector(ctx).value_or(false)) {
//     auto out = run_legal_form_detector(ctx, DependencyView(ctx.spec(), {}), nullptr);
//     for (const Finding& f : out->findings) use(f.text);  // "organization", 0.95, legal-form
//   }
//
// Pattern i of the legal-form slice is entry i of LegalFormData::suffixes.
// Offsets are UTF-8 byte offsets into the run's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/legal_form_text.hpp>
#include <vk/core/support/legal_form.hpp>

namespace vk::core {

using legal_form_text::LegalFormCandidate;

inline constexpr double kLegalFormScore = 0.95;

// Declared RegexMatches; skip on an empty match list; then declared
// LegalFormData, and true when the prepared search has legal-form data.
std::expected<bool, CoreError> gate_legal_form_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_legal_form_detector(const DetectorContext& ctx,
                                                                 const DependencyView& dependencies,
                                                                 DiagnosticsCollector* collector);

// The whole detector over the matches whose pattern lies in [slice_start,
// slice_end). Fails only on a match offset beyond the text
// (ByteOffsetOutOfBounds) or inside a character (ByteOffsetNotCharBoundary).
std::expected<Findings, CoreError> detect_legal_forms(std::span<const SearchMatch> matches, std::uint32_t slice_start,
                                                      std::uint32_t slice_end, std::string_view text,
                                                      const LegalFormData& data);

// The match scan and left walk of one match; none when the match is skipped.
// `match` offsets must already be checked against the text.
std::optional<LegalFormCandidate> scan_legal_form_match(std::string_view text, std::uint64_t start,
                                                        std::uint64_t end, const LegalFormData& data);

// The match scan of every match whose pattern lies in [slice_start,
// slice_end), candidates in match order; the walks share what they have read
// of the text, so the many matches inside one long word read it once. Fails
// as detect_legal_forms does. Each candidate is what scan_legal_form_match
// gives for its match alone.
std::expected<std::vector<LegalFormCandidate>, CoreError> scan_legal_form_matches(std::span<const SearchMatch> matches,
                                                                                  std::uint32_t slice_start,
                                                                                  std::uint32_t slice_end,
                                                                                  std::string_view text,
                                                                                  const LegalFormData& data);

// Overlap reduction of the candidates, in O(n log n): the kept candidates,
// sorted by name start and then name end ascending.
std::vector<LegalFormCandidate> filter_legal_form_candidates(std::vector<LegalFormCandidate> candidates,
                                                             std::string_view text, const LegalFormData& data);
// The same answer by comparing every pair; for tests.
std::vector<LegalFormCandidate> filter_legal_form_candidates_naive(std::vector<LegalFormCandidate> candidates,
                                                                   std::string_view text,
                                                                   const LegalFormData& data);

// Screening: none (drop), or (e, s), the name end and the start at which the
// name is taken, s <= e.
std::optional<std::pair<std::uint64_t, std::uint64_t>> screen_legal_form_candidate(
    std::string_view text, const LegalFormCandidate& candidate, const LegalFormData& data);

// Cuts a screened candidate into organisation names and appends one finding
// per surviving name. `whole_name` is text[name_start, e), `candidate`
// text[start, e) without trailing whitespace; `head_match` says whether the
// record's match is an institutional head (is_institutional_head_span of it),
// as the overlap filter found.
void resolve_organization_extent(Findings& findings, std::string_view text, const LegalFormCandidate& record,
                                 bool head_match, std::string_view whole_name, std::uint64_t start,
                                 std::string_view candidate, const LegalFormData& data);

// Where the leading clause text of a name piece ends ("made by and between
// Acme Ltd" is cut before "Acme"), 0 when it has none: the cut
// resolve_organization_extent makes. The phrases and direct prefixes are
// found in one pass by the data's index when it is usable.
std::size_t leading_clause_cut(std::string_view piece, const LegalFormData& data);
// The same cut searching the lists entry by entry; for tests.
std::size_t leading_clause_cut_by_entry(std::string_view piece, const LegalFormData& data);

// Drops repeated spans, then every finding that another one with the same
// start and a larger end covers; order kept.
void remove_duplicate_legal_form_findings(Findings& findings);

}  // namespace vk::core
