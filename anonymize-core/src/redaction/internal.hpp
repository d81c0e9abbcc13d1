// Internals of the redaction step shared by its files and its tests: the text
// forms behind normalized entity text, the per-run placeholder assignments,
// plain numbering and the allocation of a free placeholder number.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vk/core/redaction.hpp>

namespace vk::core::redaction {

// ---------------------------------------------------------------- text forms

// The ASCII digits of `text`, in order.
std::string keep_ascii_digits(std::string_view text);
// Every maximal run of white space becomes one `separator`; with `trim` the
// result is then trimmed of white space at both ends.
std::string collapse_whitespace(std::string_view text, char separator, bool trim);
// `text` without white space and without "-", "." and "/".
std::string strip_separators(std::string_view text);
// `text` without white space at its ends.
std::string_view trim_whitespace(std::string_view text);
// Lower-cased `text` of 14 to 74 bytes: "bc1" then only a-h, j-n, p-z, 0-9.
bool is_bech32_address_like(std::string_view text);
// An upper-case candidate of one of the passport number shapes.
bool is_passport_number_shape(std::string_view candidate);

// normalize_entity_text with the label's key already made.
std::string normalize_key_value(std::string_view label_key, std::string_view value);

// The form a label key's values are normalized to; a run looks it up once
// per key instead of once per value.
enum class ValueForm : std::uint8_t {
  Trimmed,        // white space cut from the ends (every key without a form of its own)
  Compact,        // upper case, without white space and "-", "." and "/"
  HealthService,  // the digits where the health service is named, else compact
  Card,           // the card number of track data, else compact
  Passport,       // a passport number's shape found in the value, else compact
  Phone,          // the digits, a leading "00" dropped
  Email,          // lower case, trimmed
  Text,           // lower case, each run of white space one space, trimmed
  Crypto,         // the address found in the value, else trimmed
};
ValueForm value_form_of(std::string_view label_key);
// normalize_key_value with the key's form already found.
std::string normalize_form_value(ValueForm form, std::string_view value);

// ---------------------------------------------------------------- assignments

// The placeholder one entity was given in a run; looked up by the entity's
// (label, text, canonical text), compared as exact bytes.
struct PlaceholderAssignment {
  std::string label;
  std::string text;
  std::string placeholder;
  std::optional<std::string> canonical_text;
};
// A run's assignments in creation order. No two share (label, text,
// canonical text): an entity whose triple already has one is never assigned
// again, so an index by the triple finds the same entry as a scan would.
class Assignments {
 public:
  std::size_t size() const noexcept { return list_.size(); }
  const PlaceholderAssignment& operator[](std::size_t i) const { return list_[i]; }

  // The triple, viewing the strings of an assignment or of a lookup.
  struct Key {
    std::string_view label;
    std::string_view text;
    std::optional<std::string_view> canonical_text;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };

 private:
  friend const std::string* find_assigned_placeholder(const Assignments&, std::string_view,
                                                      std::string_view, std::optional<std::string_view>);
  friend void push_placeholder_assignment(Assignments&, const RedactionEntity&, std::string);
  // A deque keeps every assignment (and so the strings the keys view) in place.
  std::deque<PlaceholderAssignment> list_;
  std::unordered_map<Key, std::size_t, KeyHash> index_;  // position in list_
};

// The first assignment whose label, text and canonical text equal these;
// two absent canonical texts are equal, an absent and a present one are not.
const std::string* find_assigned_placeholder(const Assignments& assignments,
                                             std::string_view label, std::string_view text,
                                             std::optional<std::string_view> canonical_text);
void push_placeholder_assignment(Assignments& assignments, const RedactionEntity& entity,
                                 std::string placeholder);

// "[{key}_{n}]" and "[{key}_{fragment}_{n}]".
std::string plain_placeholder(std::string_view label_key, std::uint64_t number);
std::string session_placeholder(std::string_view label_key, std::string_view fragment,
                                std::uint64_t number);

// The placeholders of a run without session: every entity in start order
// (stable) gets the next number of its label key that is not a token of the
// input text; equal identities share one placeholder.
struct PlainNumbering {
  std::vector<std::string> placeholders;      // one per identity, in numbering order
  std::vector<std::uint32_t> placeholder_of;  // by entity index: its entry in placeholders
};
PlainNumbering number_plain_placeholders(std::span<const RedactionEntity> entities,
                                         std::string_view text);

// A request for a free number of a session placeholder (with `session_id`)
// or of a run-local placeholder (without it).
struct AllocationRequest {
  std::string_view label_key;
  const SessionPlaceholderStore* existing = nullptr;  // its placeholders are taken
  TokenSet* reserved = nullptr;                       // grows by the allocated placeholder
  std::optional<std::string_view> session_id;
  std::uint32_t start = 0;  // the last number used
};
struct Allocation {
  std::string placeholder;
  std::uint32_t number = 0;
};
// PlaceholderCounterExhausted with the label key when no number up to
// 4294967295 is free.
std::expected<Allocation, CoreError> allocate_session_placeholder(const AllocationRequest& request);

// Decimal digits of `value`.
std::uint64_t decimal_length(std::uint64_t value) noexcept;

}  // namespace vk::core::redaction
