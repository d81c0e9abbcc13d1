// Coreference: bare organisation names and defined aliases, and the mention
// scan that finds their later standalone occurrences.
//
//   auto orgs = find_organization_mentions(data, text, findings);
//   auto aliases = find_alias_definitions(data, text, findings);
//   scan_mentions(text, "Acme", [&](std::size_t s, std::size_t e) { ... return true; });
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/support/coreference.hpp>

namespace vk::core::coreference {

// A name found again later stands for `referent` and gets `label`.
struct MentionEntry {
  std::string name;
  std::string label;
  std::string referent;
  friend bool operator==(const MentionEntry&, const MentionEntry&) = default;
};

// True when neither the character before start nor the one at end is a word
// character (letter, number or combining mark).
bool mention_has_word_boundaries(std::string_view text, std::size_t start, std::size_t end);

// Calls `take` for each standalone occurrence of `name` (non-empty), left to
// right; after an occurrence the scan goes on at its end.
void scan_mentions(std::string_view text, std::string_view name,
                   const std::function<void(std::size_t, std::size_t)>& take);

// How often each byte value occurs in one text. A scan given them looks for
// the byte of the name that is rarest in the text instead of its first byte,
// so it stops at few places that cannot match; it finds the same
// occurrences. The bytes are counted at the first question, once however
// many scans ask, and not at all when none does; the text must outlive the
// counts. Use from one thread.
class TextByteCounts {
 public:
  explicit TextByteCounts(std::string_view text) : text_(text) {}
  // Index in `name` (non-empty) of its rarest byte, the first of equals.
  std::size_t rarest(std::string_view name) const noexcept;
  std::uint64_t count(char byte) const noexcept { return counts()[static_cast<unsigned char>(byte)]; }

 private:
  const std::array<std::uint64_t, 256>& counts() const noexcept;
  std::string_view text_;
  mutable std::optional<std::array<std::uint64_t, 256>> counts_;
};
void scan_mentions(std::string_view text, std::string_view name, const TextByteCounts& counts,
                   const std::function<void(std::size_t, std::size_t)>& take);

// The mentions that scan_mentions finds for each of `names` (each non-empty):
// result[i] holds those of names[i] as (start, end) in scan order. When a
// scan per name would cost more, all are found in one pass over well-formed
// text: a
// position can begin a mention only where the character before it is no
// word character, and then only of the names whose leading word (or leading
// character, when it is no word character) is the text's there, so the cost
// grows with the text and the mentions, not with the text times the names.
// Bytes of text that the scans per name go over together, one block after
// the other, while the block stays in the cache.
inline constexpr std::size_t kMentionScanBlock = std::size_t{128} << 10;
// Texts from this many bytes on may be scanned for many names with one
// automaton over all of them, built for the call. A tuning choice: its
// building (a table of 256 steps per state for a small one) is paid once
// per call, so shorter texts keep the other scans; the size is not measured
// as the point where the two break even.
inline constexpr std::size_t kMinAutomatonText = std::size_t{256} << 10;
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> scan_all_mentions(
    std::string_view text, std::span<const std::string_view> names);
// The same with the counts of `text`'s bytes, which other scans may share.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> scan_all_mentions(
    std::string_view text, std::span<const std::string_view> names, const TextByteCounts& counts);
// Whether scan_all_mentions finds `names` in `text` (whose byte counts are
// `counts`) by one walk of an automaton over all of them.
bool mentions_by_automaton(std::string_view text, std::span<const std::string_view> names,
                           const TextByteCounts& counts);

// New organisation findings for the bare names of suffixed organisations.
std::expected<Findings, CoreError> find_organization_mentions(const CoreferenceData& data, std::string_view text,
                                                              std::span<const Finding> findings);
// The same with the counts of `text`'s bytes, which other scans may share.
std::expected<Findings, CoreError> find_organization_mentions(const CoreferenceData& data, std::string_view text,
                                                              std::span<const Finding> findings,
                                                              const TextByteCounts& counts);

// UTF-16 length of text[start, end) after checking the span; the count stops
// as soon as it exceeds `stop_after`, and a span that must exceed it is not
// counted: then the result is some number above `stop_after`.
std::expected<std::uint32_t, CoreError> check_finding_span(
    std::string_view text, std::uint32_t start, std::uint32_t end,
    std::uint32_t stop_after = std::numeric_limits<std::uint32_t>::max());

// Lowercase pieces between the name delimiters, at least 2 characters each.
std::vector<std::string> tokenize_name(std::string_view text);

// What pattern.find_all gives over the whole of `text` when every match of
// it begins at one of `places` (ascending): the pattern is tried anchored
// there instead of a search that reads every byte. Once the tries exceed one
// per kBytesPerOpeningTry bytes of the text before the place tried (plus
// kOpeningTryAllowance), or the bytes they have read together exceed
// kOpeningReadsPerByte per byte of the text (plus kOpeningReadAllowance),
// the rest is searched as find_all searches it: places as dense as clauses
// opened in clauses, and tries that each read on to the text's end (an
// opening repeated and never closed), cost about what find_all does.
inline constexpr std::size_t kBytesPerOpeningTry = 64;
inline constexpr std::size_t kOpeningTryAllowance = 64;
inline constexpr std::size_t kOpeningReadsPerByte = 1;
inline constexpr std::size_t kOpeningReadAllowance = std::size_t{4} << 10;
std::vector<vk::regex::Match> find_clauses_at(const CompiledRegex& pattern, std::span<const std::size_t> places,
                                              std::string_view text);

// Bytes on each side of a span that a search confined to it may read: the
// assertions look at the character before a position and the one that
// begins there, and a character takes at most four bytes.
inline constexpr std::size_t kClauseContextBytes = 4;

// The capture groups of definition clauses, read once for each clause whose
// bytes and surroundings were met before: what an anchored capture search
// over a span finds depends on the span's bytes and the kClauseContextBytes
// on each side of it alone (fewer at the text's edges), so a clause written
// again in the same surroundings (a contract's "(the "Seller")" in each of
// its copies) gives the same groups, moved by the clause's offset. The
// texts kept grow with the clauses asked, so with the text. Use from one
// thread; the text must outlive it.
class ClauseCaptures {
 public:
  explicit ClauseCaptures(std::string_view text) : text_(text) {}
  // pattern.captures(Input(text, start, end, Anchored::Yes)); `pattern_id`
  // tells the patterns asked apart (one id per pattern).
  std::optional<vk::regex::Captures> of(const CompiledRegex& pattern, std::uint32_t pattern_id, std::size_t start,
                                        std::size_t end);

 private:
  std::string_view text_;
  // By the pattern, where the span lies in the bytes read and those bytes:
  // the groups with offsets from the span's start.
  std::unordered_map<std::string, std::optional<vk::regex::Captures>> seen_;
  std::string key_;
};

// Alias entries from the definition clauses that follow an organisation or
// person finding, in order of acceptance.
std::expected<std::vector<MentionEntry>, CoreError> find_alias_definitions(const CoreferenceData& data,
                                                                           std::string_view text,
                                                                           std::span<const Finding> findings);
// The same over the findings of both lists, as if `more` were appended to
// `findings`.
std::expected<std::vector<MentionEntry>, CoreError> find_alias_definitions(const CoreferenceData& data,
                                                                           std::string_view text,
                                                                           std::span<const Finding> findings,
                                                                           std::span<const Finding> more);

// The new findings of one run: organisation mentions (only when `threshold`
// does not exceed their score), then every mention of each alias.
std::expected<Findings, CoreError> find_coreference_mentions(const CoreferenceData& data, std::string_view text,
                                                             const Findings& findings, double threshold);

}  // namespace vk::core::coreference
