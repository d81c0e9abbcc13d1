// Redaction step: the last stage of every run. It applies the caller's
// operators (replace, redact, keep, mask) to the resolved entities, gives each
// applied entity a placeholder and builds the redacted text with its maps.
//
//   std::vector<RedactionEntity> entities = redaction_entities(resolved);
//   auto out = redact_resolved_entities(text, entities, operators);
//   if (!out) return std::unexpected(std::move(out.error()));
//   use(out->redacted_text, out->redaction_map, out->replacements);
//
// A session run hands the step a SessionPlaceholderStore (implemented by the
// session layer over the locked session state): the step then reuses and
// allocates the session's stable placeholders and commits its changes through
// the store only after every check passed, so a failed run changes nothing.
//
// Offsets are UTF-8 byte offsets of the run's text, end exclusive, in 32 bits.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/finding.hpp>
#include <vk/payloads/operators.hpp>

namespace vk::core {

using payloads::MaskOperator;
using payloads::OperatorConfig;
using payloads::OperatorKind;
using payloads::RedactionOperator;

// ---------------------------------------------------------------- records

// One resolved entity as the redaction step reads it. The strings are views
// of the caller's (the resolved findings'), which outlive the step: a run of
// many entities holds no second copy of their labels and texts.
struct RedactionEntity {
  std::string_view label;  // key of the operator lookup, exact bytes
  std::string_view text;   // the covered text as detected
  // When present, stands for the entity in placeholder identity and is its
  // recorded original (set from Finding::referent by coreference).
  std::optional<std::string_view> canonical_text;
  std::uint32_t start = 0;  // first covered byte
  std::uint32_t end = 0;    // exclusive

  friend bool operator==(const RedactionEntity&, const RedactionEntity&) = default;
};

// The executor's conversion of resolved findings, in their order: views of
// the findings' strings, valid while the findings are unchanged.
RedactionEntity redaction_entity(const Finding& finding);
// A finding about to go would leave the views dangling.
RedactionEntity redaction_entity(Finding&& finding) = delete;
std::vector<RedactionEntity> redaction_entities(std::span<const Finding> findings);

// One substituted input range and the text put in its place.
struct TextReplacement {
  std::string replacement;
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // exclusive

  friend bool operator==(const TextReplacement&, const TextReplacement&) = default;
};

struct RedactionMapEntry {
  std::string placeholder;
  std::string original;

  friend bool operator==(const RedactionMapEntry&, const RedactionMapEntry&) = default;
};

struct OperatorMapEntry {
  std::string placeholder;
  OperatorKind kind = OperatorKind::Replace;

  friend bool operator==(const OperatorMapEntry&, const OperatorMapEntry&) = default;
};

// The step's result. `redaction_map` holds one entry per distinct placeholder
// of a replace entity, in text order; `operator_map` one entry per distinct
// placeholder of any applied entity, in order of first appearance (the last
// entity with a placeholder decides its kind); `replacements` every
// substitution in text order.
struct RedactionOutput {
  std::string redacted_text;
  std::vector<RedactionMapEntry> redaction_map;
  std::vector<OperatorMapEntry> operator_map;
  std::vector<TextReplacement> replacements;
  std::uint64_t entity_count = 0;  // applied keep, mask, replace and redact entities

  friend bool operator==(const RedactionOutput&, const RedactionOutput&) = default;
};

// ---------------------------------------------------------------- label keys and values

// The placeholder family of a label: upper-cased, every white-space run
// written as one "_" ("email address" -> "EMAIL_ADDRESS").
std::string placeholder_label_key(std::string_view label);
// The canonical form of an entity value under its label's key (IBAN without
// spacing, e-mail lower-cased, phone digits, ...). Never fails; may be empty.
std::string normalize_entity_text(std::string_view label, std::string_view value);

// (label key, normalized text): entities with equal identities share one
// placeholder. Ordered by label key bytes, then normalized text bytes.
struct EntityIdentity {
  std::string label_key;
  std::string normalized_text;

  friend auto operator<=>(const EntityIdentity&, const EntityIdentity&) = default;
  friend bool operator==(const EntityIdentity&, const EntityIdentity&) = default;
};

// ---------------------------------------------------------------- placeholder tokens

using TokenSet = std::set<std::string, std::less<>>;
using TokenCounts = std::map<std::string, std::uint64_t, std::less<>>;

// Resumable scan for placeholder-shaped tokens "[inner]": inner is not empty,
// holds no white space and no bracket, and ends in "_" plus a decimal number
// without leading zero that follows at least one character. A later "["
// replaces an earlier unmatched one.
struct PlaceholderScan {
  std::size_t position = 0;                // next byte to look at
  std::optional<std::size_t> open;         // offset of the remembered "["
};
struct TokenSpan {
  std::size_t start = 0;  // the "["
  std::size_t end = 0;    // just past the "]"
  friend bool operator==(const TokenSpan&, const TokenSpan&) = default;
};
std::optional<TokenSpan> next_placeholder_token(std::string_view text, PlaceholderScan& scan);
TokenSet collect_placeholder_tokens(std::string_view text);
TokenCounts count_placeholder_tokens(std::string_view text);

// ---------------------------------------------------------------- session placeholder rules

inline constexpr std::size_t kMaxPlaceholderComponentBytes = 128;
inline constexpr std::size_t kMaxSessionValueBytes = 1'048'576;  // normalized text, original
inline constexpr std::size_t kMaxSessionMappings = 100'000;
inline constexpr std::uint64_t kMaxSessionStateBytes = 16'777'216;

// 1 to 128 bytes, no white space, no "[" or "]". The error names `name`
// ("label_key", "counter label"), never the value.
std::expected<void, CoreError> validate_placeholder_component(std::string_view name,
                                                              std::string_view value);
// The session id with every "_" written as "%5F".
std::string session_placeholder_fragment(std::string_view session_id);
// True when the part of the token between its last two "_" is the session's
// fragment and something precedes it; the number is not examined.
bool is_session_placeholder(std::string_view session_id, std::string_view token);
// The first token (byte order) that is a placeholder of the session fails with
// ReservedPlaceholderInInput.
std::expected<void, CoreError> reject_reserved_placeholders(std::string_view session_id,
                                                            const TokenSet& tokens);
std::expected<void, CoreError> check_text_for_reserved_placeholders(std::string_view session_id,
                                                                    std::string_view text);

// One session mapping, fields in the order of its JSON record.
struct SessionMapping {
  std::string label_key;
  std::string normalized_text;
  std::string placeholder;
  std::string original;

  friend bool operator==(const SessionMapping&, const SessionMapping&) = default;
};
// Appends {"label_key":..,"normalized_text":..,"placeholder":..,"original":..}
// compactly: the one writer of a mapping, for the state JSON and for the
// run's byte-length accounting.
void write_session_mapping(std::string& out, const SessionMapping& mapping);

// ---------------------------------------------------------------- session branch

// What a session run adds to a session, committed in one step.
struct SessionRunChanges {
  // Label key to its new highest number (overwrites the session's counter).
  std::map<std::string, std::uint32_t, std::less<>> counters;
  // New mappings in creation order.
  std::vector<SessionMapping> mappings;
  // The state's exact JSON length after the changes.
  std::uint64_t serialized_len = 0;
};

// The session state as the redaction step sees it. The caller holds the
// session lock for the whole step; the step only reads until it calls
// commit(), once, after every check passed.
class SessionPlaceholderStore {
 public:
  virtual ~SessionPlaceholderStore() = default;
  virtual std::string_view session_id() const = 0;
  // Placeholder of an existing mapping.
  virtual std::optional<std::string_view> placeholder_for(const EntityIdentity& identity) const = 0;
  // Recorded original of a session placeholder.
  virtual std::optional<std::string_view> original_of(std::string_view placeholder) const = 0;
  virtual std::optional<std::uint32_t> counter(std::string_view label_key) const = 0;
  virtual std::size_t counter_count() const = 0;
  virtual std::size_t mapping_count() const = 0;
  virtual std::uint64_t serialized_len() const = 0;
  virtual void commit(SessionRunChanges changes) = 0;
};

// ---------------------------------------------------------------- the step

// Applies the operators to `entities` (any order) over `text`. Without a
// session, placeholders take plain numbers ("[EMAIL_ADDRESS_2]") that skip the
// tokens already in the text; with one, replace entities take session
// placeholders ("[EMAIL_ADDRESS_case%5F42_1]") and the store is committed at
// the very end.
std::expected<RedactionOutput, CoreError> redact_resolved_entities(
    std::string_view text, std::span<const RedactionEntity> entities,
    const OperatorConfig& operators, SessionPlaceholderStore* session = nullptr);
// The same without a session, for a run whose result never reads the
// replacement list: `replacements` is left empty (a text of many entities
// does not hold a string for each).
std::expected<RedactionOutput, CoreError> redact_resolved_entities_unlisted(
    std::string_view text, std::span<const RedactionEntity> entities, const OperatorConfig& operators);

}  // namespace vk::core
