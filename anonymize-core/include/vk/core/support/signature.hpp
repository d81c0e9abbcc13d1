// Signature data: the vocabulary of the signature detector, normalized
// (trimmed, lowercased), two character tries for label matching forwards and
// backwards, and the decoded party-role name evidence.
//
//   auto tokens = decode_front_coded_tokens("0,3:abc2,1:d");  // {"abc", "abd"}
//   auto part = build_signature_data(std::move(config.signature_data), role_heads);
//   const LabelTrieNode* node = &part->data->label_trie.root;  // walk by characters
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <vk/config/legal_form.hpp>
#include <vk/config/root.hpp>
#include <vk/core/support/part.hpp>

namespace vk::core {

enum class LabelKind : std::uint8_t {
  PersonValue = 0,  // a label that introduces a person's name ("name")
  By = 1,           // "by"
  PartyRole = 2,    // a legal-form role head ("director")
  PersonList = 3,   // a list label ("attention")
};

// Person labels by character. A node's terminal holds the running index of
// the label's first occurrence and the kind of the first list it came from.
struct LabelTrieNode {
  struct Terminal {
    std::uint64_t index = 0;
    LabelKind kind = LabelKind::PersonValue;
    friend bool operator==(const Terminal&, const Terminal&) = default;
  };
  std::map<char32_t, LabelTrieNode> children;
  std::optional<Terminal> terminal;
};
struct LabelTrie {
  LabelTrieNode root;
  // Per pair of ASCII bytes (each taken in lower case) that may open a label
  // match: the first two characters of a label, or the only character of a
  // one-character label followed by any byte. A word start whose first two
  // bytes are ASCII and not listed here is no label, without a trie walk.
  std::array<std::bitset<128>, 128> ascii_pairs{};
  // The most characters of any label: a match spans at most four times as
  // many bytes of the text.
  std::size_t max_label_chars = 0;
};

// Phrases spelled from their last character to their first.
struct LabelTailNode {
  std::map<char32_t, LabelTailNode> children;
  bool terminal = false;
};
struct LabelTailTrie {
  LabelTailNode root;
};

// Lists are normalized (White_Space trimmed, lowercased, empty entries
// dropped) and keep configuration order unless said otherwise.
struct SignatureData {
  std::vector<std::string> labels;
  // The labels with ASCII capitals lowered (they are lowercase already but
  // for that): a word is a label up to ASCII letter case when its own such
  // form is one of them.
  WordSet ascii_folded_labels;
  std::vector<std::string> person_value_labels;
  std::vector<std::string> party_role_name_evidence;  // strictly increasing bytes
  std::vector<std::string> witness_phrases;
  // Contact field labels, stamp phrases and role heads: sorted, each once.
  std::vector<std::string> label_stop_phrases;
  std::vector<std::string> signature_stamp_phrases;  // sorted, each once
  std::vector<std::string> image_stub_prefixes;
  std::vector<std::string> name_particles;
  std::vector<std::string> post_nominal_suffixes;  // full stops removed: "Ph.D." gives "phd"
  std::vector<std::string> organization_suffixes;
  // organization_suffixes sorted, each once, and per first byte the index
  // range of those that open with it: a candidate is walked once, and at
  // each place only the suffixes of its byte are compared. Data put
  // together by hand without them is read from organization_suffixes.
  std::vector<std::string> organization_suffixes_sorted;
  std::array<std::pair<std::uint32_t, std::uint32_t>, 256> organization_suffix_runs{};
  std::vector<std::string> form_field_labels;
  // Stop phrases that end in a person label after a non-alphanumeric
  // character ("company name" with the label "name"), reversed.
  LabelTailTrie label_tails;
  LabelTrie label_trie;
  // The labels of label_trie, reversed: read back from the word before a
  // colon, it gives the few places where a label that ends there starts.
  // Empty when a label holds a colon (ASCII or full-width).
  LabelTailTrie label_ends;
};

// Item count: the entries of the eleven lists plus the byte length of the
// evidence text (role heads not counted). `role_heads` is the legal-form
// section's list as configured.
PartOutcome<SignatureData> build_signature_data(std::optional<config::BindingSignatureData> section,
                                                std::vector<std::string> role_heads);

// Whether `phrase` ends in one of `person_labels`, is longer than it and has
// neither an alphabetic nor a numeric character just before it ("company
// name" with the label "name"; not "username"). Looks up the phrase's
// suffixes, so the cost does not grow with the number of labels.
bool ends_in_person_label(std::string_view phrase, const std::set<std::string, std::less<>>& person_labels);

// Trimmed of White_Space, lowercased, empty results dropped.
std::vector<std::string> normalize_signature_terms(const std::vector<std::string>& terms);
// Trimmed, trailing full stops removed, other full stops deleted, lowercased.
std::vector<std::string> normalize_post_nominals(const std::vector<std::string>& terms);

// Evidence text limits.
inline constexpr std::size_t kMaxEvidenceBytes = 8'388'608;
inline constexpr std::size_t kMaxEvidenceTokens = 500'000;

// Why an evidence text did not decode. Limit kinds carry the limit that was
// passed, record kinds the byte offset where the record at fault starts;
// message() is one of the nine fixed texts the static-data error quotes.
//
//   EvidenceError::record(EvidenceError::Kind::MissingPrefixSeparator, 0).message();
//   // "missing prefix separator"
class EvidenceError {
 public:
  enum class Kind : std::uint8_t {
    TooManyBytes,            // Limit: kMaxEvidenceBytes
    TooManyTokens,           // Limit: kMaxEvidenceTokens
    MissingPrefixSeparator,  // Record: no ',' after the record start
    MissingSuffixSeparator,  // Record: no ':' after the ','
    InvalidPrefixLength,     // Record: not 1..16 hex digits after an optional '+'
    InvalidSuffixLength,     // Record: as for the prefix
    SuffixLengthOverflow,    // Record: the suffix end passes the u64 range
    InvalidBounds,           // Record: prefix or suffix off the text or off a character boundary
    NotSorted,               // Record: the token is empty or not above the previous one
  };
  struct Limit {
    std::uint64_t limit = 0;
    friend bool operator==(const Limit&, const Limit&) = default;
  };
  struct Record {
    std::uint64_t offset = 0;  // byte offset of the record's first character
    friend bool operator==(const Record&, const Record&) = default;
  };
  using Values = std::variant<Limit, Record>;

  static EvidenceError too_many_bytes() { return {Kind::TooManyBytes, Limit{kMaxEvidenceBytes}}; }
  static EvidenceError too_many_tokens() { return {Kind::TooManyTokens, Limit{kMaxEvidenceTokens}}; }
  // `kind` is one of the record kinds.
  static EvidenceError record(Kind kind, std::uint64_t offset) { return {kind, Record{offset}}; }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string_view message() const noexcept;

  friend bool operator==(const EvidenceError&, const EvidenceError&) = default;

 private:
  EvidenceError(Kind kind, Values values) : kind_(kind), values_(values) {}

  Kind kind_;
  Values values_;
};

// Decodes the front-coded token list: records "{prefix hex},{suffix hex}:{suffix}"
// back to back, each token the previous token's prefix plus the suffix,
// tokens non-empty and strictly increasing.
std::expected<std::vector<std::string>, EvidenceError> decode_front_coded_tokens(std::string_view text);

// Decodes the configuration's evidence text, if it has signature data.
// Failure: StaticDataFieldInvalid "signature_data.party_role_name_evidence"
// with the decoder's message.
std::expected<void, CoreError> validate_party_role_name_evidence(const config::BindingPreparedSearchConfig& config);
std::expected<void, CoreError> validate_party_role_name_evidence(const config::BindingSignatureData* section);

}  // namespace vk::core
