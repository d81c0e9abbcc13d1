// The signature detector: the names of the people who sign a document, after
// a "/s/" mark, behind a label and a colon ("Name:", "By:", a party role, a
// list label) and in the lines after a witness clause; and the name evidence
// tests its recognition uses.
//
//   const DetectorContext ctx(data, matches, view, kDetectorTable[7]);
//   if (gate_signature_detector(ctx).value_or(false)) {
//     auto out = run_signature_detector(ctx, DependencyView(ctx.spec(), {}), nullptr);
//     for (const Finding& f : out->findings) use(f.text, f.score);  // "person", source trigger
//   }
//
// Offsets are UTF-8 byte offsets into the run's text; name lengths are
// counted in UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/support/name_corpus.hpp>
#include <vk/core/support/signature.hpp>

namespace vk::core {

// Scores: a name on the line of its mark or label; a line scanned after a
// mark or label with an empty value; the line before a mark and the lines
// after a witness clause.
inline constexpr double kSignatureScoreSameLine = 0.95;
inline constexpr double kSignatureScoreNextLine = 0.9;
inline constexpr double kSignatureScoreNearby = 0.85;

// Why a range is a candidate; the tag is fixed.
enum class SignatureNameTag : std::uint8_t {
  None = 0,         // "/s/" marks and witness clauses
  PersonValue = 1,  // a person-value label
  Listed = 2,       // a "by" label, an active person-list label
  PartyRole = 3,    // a party-role label: the name needs evidence
};

// Sorted, lowercase strings looked up by binary search.
using SortedWords = std::span<const std::string>;

// The context of one candidate range. The four evidence fields are read for
// PartyRole only; `first_names` and `name_corpus` may be absent.
struct SignatureNameContext {
  SignatureNameTag tag = SignatureNameTag::None;
  SortedWords party_role_name_evidence;
  SortedWords title_tokens;
  const std::vector<std::string>* first_names = nullptr;  // sorted; null: none
  const NameCorpusData* name_corpus = nullptr;           // null: none
};

// Gate: SignatureData (or signature_data) must be declared; true when the
// prepared search has signature data.
std::expected<bool, CoreError> gate_signature_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_signature_detector(const DetectorContext& ctx,
                                                                const DependencyView& dependencies,
                                                                DiagnosticsCollector* collector);

// The three passes ("/s/" marks, labels, witness clauses) over the text.
Findings detect_signatures(std::string_view text, const SignatureData& data, SortedWords title_tokens,
                           const std::vector<std::string>* first_names, const NameCorpusData* name_corpus);

// Hands each line from `start` (at most `budget` lines, skipped ones
// counted) to the recognition until one gives a finding.
void scan_lines_for_signature_name(Findings& findings, std::string_view text, const SignatureData& data,
                                   std::size_t start, std::size_t budget, double score,
                                   const SignatureNameContext& context);
// The first tab, or the first of three consecutive non-tab White_Space
// characters.
std::optional<std::size_t> find_column_gap(std::string_view text) noexcept;
// Every column gap of a line at once: gap_at_or_after(v) equals v plus
// find_column_gap(line.substr(v)) for any character boundary v, without
// reading the line again.
class ColumnGapIndex {
 public:
  explicit ColumnGapIndex(std::string_view line);
  std::optional<std::size_t> gap_at_or_after(std::size_t v) const noexcept;

 private:
  std::vector<std::size_t> tabs_;  // ascending
  std::vector<std::size_t> runs_;  // ascending starts of three consecutive non-tab White_Space characters
};
// `pos` is 0 or follows a character that is not alphanumeric.
bool is_left_alnum_boundary(std::string_view text, std::size_t pos) noexcept;

// The first start at or after `from` where `phrase` (not empty) stands in
// `text`, ASCII letters compared without case and every other byte exactly
// (the witness phrases are lowercase); npos when there is none. The naive
// twin compares the phrase at every start in turn.
std::size_t find_case_blind_phrase(std::string_view text, std::string_view phrase, std::size_t from) noexcept;
std::size_t find_case_blind_phrase_naive(std::string_view text, std::string_view phrase, std::size_t from);

// Whether one of the organisation suffixes stands as a whole word in the
// lowercased candidate `lower` (no letter or digit on either side). The
// naive twin searches for each suffix in turn.
bool names_organization(std::string_view lower, const SignatureData& data);
bool names_organization_naive(std::string_view lower, const SignatureData& data);

// Decides whether text[start, end) holds a person's name; appends one
// "person" finding and returns true when it does.
bool recognize_signature_name(Findings& findings, std::string_view text, const SignatureData& data,
                              std::size_t start, std::size_t end, double score, const SignatureNameContext& context);

// ---------------------------------------------------------------- name evidence

// The word, or its capitalized form, is a first name, a surname or a
// non-Western name of the corpus.
bool is_known_name_word(const NameCorpusData& data, std::string_view word);
// The first White_Space-separated token of `text`, lowercased, or the first
// name word of that token, lowercased, is in `tokens` (sorted).
bool starts_with_evidence_token(std::string_view text, SortedWords tokens);
// An uppercase first character and at most 30 further letters, combining
// marks, apostrophes, hyphens or full stops.
bool is_capitalized_name_token(std::string_view word) noexcept;
// A single token shaped like a name: capitalized, or written in a caseless
// script; at most 60 UTF-16 code units, no White_Space.
bool is_name_shaped_token(std::string_view word) noexcept;

}  // namespace vk::core
