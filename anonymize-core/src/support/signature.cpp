/*
 * Prepares the configured signature vocabulary for matching, and decodes the front-coded list of
 * party role names. build_signature_data normalizes the term lists, then derives from them a
 * forward trie of person labels, two tries of reversed text and an index of suffixes by first
 * byte. The steps build on each other: the tries need normalized terms, and the pair index needs
 * the finished label trie. The validate functions run the same evidence decoder without keeping
 * its tokens, so both paths accept the same input.
 */
#include <vk/core/support/signature.hpp>

#include <algorithm>
#include <limits>
#include <set>

#include <vk/core/diagnostics.hpp>

#include "text.hpp"

namespace vk::core {

// Trims before lowercasing and drops terms that end up empty, so users of the result may read a
// first byte. Order and duplicates stay, which matters where position decides priority.
std::vector<std::string> normalize_signature_terms(const std::vector<std::string>& terms) {
  std::vector<std::string> out;
  out.reserve(terms.size());
  for (const std::string& term : terms) {
    std::string lowered = support_text::lowercase(support_text::trim_white_space(term));
    if (!lowered.empty()) out.push_back(std::move(lowered));
  }
  return out;
}

// Removes the dots at the end and then those inside, so " Ph.D. " becomes "phd". Spaces inside
// stay: "M. D." becomes "m d".
std::vector<std::string> normalize_post_nominals(const std::vector<std::string>& terms) {
  std::vector<std::string> out;
  for (const std::string& term : terms) {
    std::string_view t = support_text::trim_white_space(term);
    while (!t.empty() && t.back() == '.') t.remove_suffix(1);
    if (t.empty()) continue;
    std::string kept;
    for (char c : t)
      if (c != '.') kept += c;
    std::string lowered = support_text::lowercase(kept);
    if (!lowered.empty()) out.push_back(std::move(lowered));
  }
  return out;
}

// ---------------------------------------------------------------- evidence

namespace {

// A hexadecimal length: an optional "+", then one or more hex digits; the
// value fits 64 bits (leading zeros allowed).
std::optional<std::uint64_t> parse_hex_length(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Catches both an empty field and a lone "+".
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    // Tested before the shift, which would otherwise push the top four bits out and turn an
    // oversized length into a small one.
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::nullopt;
    value = (value << 4) | digit;
  }
  return value;
}

// Display texts in the order of EvidenceError::Kind.
constexpr std::string_view kEvidenceMessages[] = {
    "encoded evidence exceeds byte limit",
    "encoded evidence exceeds token limit",
    "missing prefix separator",
    "missing suffix separator",
    "invalid prefix length",
    "invalid suffix length",
    "suffix length overflow",
    "invalid front-coded token bounds",
    "tokens are not strictly sorted",
};

}  // namespace

std::string_view EvidenceError::message() const noexcept { return kEvidenceMessages[static_cast<std::size_t>(kind_)]; }

// Each record is `prefix,suffix:bytes`, with both lengths in hex and counted in bytes. The prefix
// length says how much of the previous token to reuse, and the suffix bytes follow the colon. For
// example, "0,5:buyer5,1:s" gives "buyer", then five bytes of it plus "s", "buyers". Empty text
// gives an empty list.
std::expected<std::vector<std::string>, EvidenceError> decode_front_coded_tokens(std::string_view text) {
  using Kind = EvidenceError::Kind;
  if (text.size() > kMaxEvidenceBytes) return std::unexpected(EvidenceError::too_many_bytes());
  std::vector<std::string> tokens;
  std::string previous;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Checked only when another record follows, so a list of exactly kMaxEvidenceTokens tokens is
    // accepted.
    if (tokens.size() >= kMaxEvidenceTokens) return std::unexpected(EvidenceError::too_many_tokens());
    // `pos` moves only after a record is accepted, so every fault carries the start of the record
    // that failed.
    const auto fault = [&](Kind kind) { return std::unexpected(EvidenceError::record(kind, pos)); };
    // The search is not bounded by the record. In "5:a0,1:b" it finds the second record's comma,
    // and the fault is then an invalid prefix length, not a missing separator.
    const std::size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) return fault(Kind::MissingPrefixSeparator);
    const std::size_t colon = text.find(':', comma + 1);
    if (colon == std::string_view::npos) return fault(Kind::MissingSuffixSeparator);
    const auto prefix = parse_hex_length(text.substr(pos, comma - pos));
    if (!prefix) return fault(Kind::InvalidPrefixLength);
    const auto suffix = parse_hex_length(text.substr(comma + 1, colon - comma - 1));
    if (!suffix) return fault(Kind::InvalidSuffixLength);
    const std::uint64_t suffix_start = colon + 1;
    // Without this check the sum below could wrap to a small offset and pass the comparison with
    // the text size.
    if (*suffix > std::numeric_limits<std::uint64_t>::max() - suffix_start) return fault(Kind::SuffixLengthOverflow);
    const std::uint64_t suffix_end = suffix_start + *suffix;
    // The size tests come before the boundary tests on the same offset. The boundary tests keep a
    // length from cutting a character in two.
    if (*prefix > previous.size() || !vk::unicode::is_char_boundary(previous, *prefix) || suffix_end > text.size() ||
        !vk::unicode::is_char_boundary(text, suffix_end))
      return fault(Kind::InvalidBounds);
    std::string token = previous.substr(0, *prefix);
    token.append(text.substr(suffix_start, *suffix));
    // Strict byte order rules out duplicates too, so the decoded list is sorted and unique. The
    // first token is compared with an empty string.
    if (token.empty() || token <= previous) return fault(Kind::NotSorted);
    previous = token;
    tokens.push_back(std::move(token));
    pos = suffix_end;
  }
  return tokens;
}

// An absent section counts as valid. On failure only the message is passed on; the record position
// is dropped.
std::expected<void, CoreError> validate_party_role_name_evidence(const config::BindingSignatureData* section) {
  if (section == nullptr) return {};
  auto decoded = decode_front_coded_tokens(section->party_role_name_evidence);
  if (!decoded)
    return std::unexpected(
        CoreError::static_data_field_invalid("signature_data.party_role_name_evidence",
                                             std::string(decoded.error().message())));
  return {};
}

std::expected<void, CoreError> validate_party_role_name_evidence(const config::BindingPreparedSearchConfig& config) {
  return validate_party_role_name_evidence(config.signature_data ? &*config.signature_data : nullptr);
}

// ---------------------------------------------------------------- build

namespace {

template <class Node>
Node& descend(Node& node, char32_t c) {
  // Indexing creates the child when it is missing, so this is for building a trie, not for looking
  // things up.
  return node.children[c];
}

void insert_label(LabelTrie& trie, std::string_view label, std::uint64_t index, LabelKind kind) {
  LabelTrieNode* node = &trie.root;
  std::size_t chars = 0;
  support_text::for_each_char(label, [&](char32_t c, std::size_t, std::size_t) {
    node = &descend(*node, c);
    ++chars;
  });
  // The first label to reach a node keeps it, so a repeated label retains its earlier index and
  // kind.
  if (!node->terminal) node->terminal = LabelTrieNode::Terminal{index, kind};
  // Counted in characters, not bytes.
  trie.max_label_chars = std::max(trie.max_label_chars, chars);
}

// Stored last character first, so a reader can walk back from a position in the text and learn
// which phrases end there.
void insert_reversed(LabelTailTrie& trie, std::string_view phrase) {
  std::u32string chars = vk::unicode::to_u32(phrase);
  LabelTailNode* node = &trie.root;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) node = &descend(*node, *it);
  node->terminal = true;
}

// A label spelled backwards by the characters insert_label reads from it.
void insert_label_end(LabelTailTrie& trie, std::string_view label) {
  std::u32string chars;
  support_text::for_each_char(label, [&](char32_t c, std::size_t, std::size_t) { chars.push_back(c); });
  LabelTailNode* node = &trie.root;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) node = &descend(*node, *it);
  node->terminal = true;
}

// The ASCII byte pairs that may open a label match (see LabelTrie).
void index_ascii_pairs(LabelTrie& trie) {
  for (const auto& [first, node] : trie.root.children) {
    if (first >= 0x80) continue;
    // A one-character label is complete already, so any second byte may follow it and the whole
    // row is set.
    if (node.terminal) {
      trie.ascii_pairs[first].set();
      continue;
    }
    for (const auto& child : node.children) {
      // A longer label allows just its own second characters: "by" sets y in the row of b. Second
      // characters outside ASCII leave no mark.
      if (child.first < 0x80) trie.ascii_pairs[first].set(child.first);
    }
  }
}

}  // namespace

bool ends_in_person_label(std::string_view phrase, const std::set<std::string, std::less<>>& person_labels) {
  // Which label matches does not matter, only whether one does: every
  // proper suffix that starts after a non-alphanumeric character is looked up.
  bool found = false;
  support_text::for_each_char(phrase, [&](char32_t c, std::size_t at, std::size_t len) {
    // Skips the empty suffix after a final separator, and further lookups once one has matched.
    // For "signed by" the space leads to a lookup of "by"; the full phrase itself is not looked
    // up.
    if (found || at + len >= phrase.size()) return;
    if (vk::unicode::is_alphabetic(c) || vk::unicode::is_numeric(c)) return;
    found = person_labels.contains(phrase.substr(at + len));
  });
  return found;
}

namespace {

std::string ascii_folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Bytes of multi-byte UTF-8 characters lie outside this range and pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

void sort_unique(std::vector<std::string>& v) {
  // std::unique removes only neighbouring duplicates, so the sort must come first.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

PartOutcome<SignatureData> build_signature_data(std::optional<config::BindingSignatureData> section,
                                                std::vector<std::string> role_heads) {
  SupportPart<SignatureData> part;
  if (section) {
    const auto& s = *section;
    // Counts the raw entries before blanks and duplicates are dropped. The evidence adds its
    // length in bytes, not its number of tokens, and role_heads are left out.
    part.item_count = s.labels.size() + s.person_value_labels.size() + s.person_list_labels.size() +
                      s.witness_phrases.size() + s.name_particles.size() + s.post_nominal_suffixes.size() +
                      s.organization_suffixes.size() + s.form_field_labels.size() + s.contact_field_labels.size() +
                      s.signature_stamp_phrases.size() + s.image_stub_prefixes.size() +
                      s.party_role_name_evidence.size();
  }
  const auto start = MonotonicClock::now();
  if (section) {
    auto& s = *section;
    auto data = std::make_shared<SignatureData>();
    data->signature_stamp_phrases = normalize_signature_terms(s.signature_stamp_phrases);
    sort_unique(data->signature_stamp_phrases);
    const std::vector<std::string> roles = normalize_signature_terms(role_heads);
    data->label_stop_phrases = normalize_signature_terms(s.contact_field_labels);
    data->label_stop_phrases.insert(data->label_stop_phrases.end(), data->signature_stamp_phrases.begin(),
                                    data->signature_stamp_phrases.end());
    data->label_stop_phrases.insert(data->label_stop_phrases.end(), roles.begin(), roles.end());
    sort_unique(data->label_stop_phrases);

    data->labels = normalize_signature_terms(s.labels);
    for (const std::string& label : data->labels) data->ascii_folded_labels.insert(ascii_folded(label));
    std::vector<std::string> by_labels;
    // Of the general labels only "by" joins the person labels; the others stay in `labels` and the
    // folded set.
    for (const std::string& label : data->labels)
      if (label == "by") by_labels.push_back(label);
    data->person_value_labels = normalize_signature_terms(s.person_value_labels);
    const std::vector<std::string> list_labels = normalize_signature_terms(s.person_list_labels);

    // Person labels in one running order: value, by, role, list.
    const std::pair<const std::vector<std::string>*, LabelKind> lists[] = {
        {&data->person_value_labels, LabelKind::PersonValue},
        {&by_labels, LabelKind::By},
        {&roles, LabelKind::PartyRole},
        {&list_labels, LabelKind::PersonList},
    };
    std::set<std::string, std::less<>> person_labels;
    std::uint64_t index = 0;
    // The list order sets priority, and the index runs on across lists. With two value labels and
    // one "by", the first role gets index 3. A term that is both a value label and a role stays
    // PersonValue, though its second insertion still uses up an index.
    for (const auto& [list, kind] : lists) {
      for (const std::string& label : *list) {
        person_labels.insert(label);
        insert_label(data->label_trie, label, index++, kind);
        insert_label_end(data->label_ends, label);
      }
    }
    index_ascii_pairs(data->label_trie);
    // A label with a colon in it may end past the first colon after its
    // start: the reversed labels cannot tell where it starts.
    for (const auto& [list, kind] : lists) {
      for (const std::string& label : *list) {
        // One such label empties the whole reversed trie, not just its own entry. This has to
        // follow the loop that fills it, or later labels would be added again.
        if (label.find(':') != std::string::npos || label.find("\xEF\xBC\x9A") != std::string::npos)
          data->label_ends = LabelTailTrie{};
      }
    }
    for (const std::string& phrase : data->label_stop_phrases) {
      // Role heads are in both lists, so they are skipped here. What remains are stop phrases that
      // merely end in a person label, such as "signed by" when "by" is one.
      if (person_labels.contains(phrase)) continue;
      if (ends_in_person_label(phrase, person_labels)) insert_reversed(data->label_tails, phrase);
    }

    auto evidence = decode_front_coded_tokens(s.party_role_name_evidence);
    // Bad evidence fails the whole build, and the data gathered so far is discarded.
    if (!evidence)
      return std::unexpected(
          CoreError::static_data_field_invalid("signature_data.party_role_name_evidence",
                                             std::string(evidence.error().message())));
    data->party_role_name_evidence = std::move(*evidence);
    data->witness_phrases = normalize_signature_terms(s.witness_phrases);
    data->image_stub_prefixes = normalize_signature_terms(s.image_stub_prefixes);
    data->name_particles = normalize_signature_terms(s.name_particles);
    data->organization_suffixes = normalize_signature_terms(s.organization_suffixes);
    // A sorted copy, so organization_suffixes keeps its configured order.
    data->organization_suffixes_sorted = data->organization_suffixes;
    sort_unique(data->organization_suffixes_sorted);
    for (std::size_t i = 0; i < data->organization_suffixes_sorted.size(); ++i) {
      // Each first byte maps to a half-open range of the sorted list: {"ag", "co", "corp"} gives a
      // the range 0 to 1 and c the range 1 to 3. Sorting makes each range contiguous, and the cast
      // keeps bytes above 0x7F from becoming negative indexes.
      auto& [from, to] =
          data->organization_suffix_runs[static_cast<unsigned char>(data->organization_suffixes_sorted[i].front())];
      // A range in use ends at 1 or more, so an end of 0 marks the first suffix seen for this
      // byte.
      if (to == 0) from = static_cast<std::uint32_t>(i);
      to = static_cast<std::uint32_t>(i + 1);
    }
    data->form_field_labels = normalize_signature_terms(s.form_field_labels);
    data->post_nominal_suffixes = normalize_post_nominals(s.post_nominal_suffixes);
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
