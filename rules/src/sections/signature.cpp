// Signature data: the signature-block word lists and the caller's given names
// as front-coded evidence.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "../sections.hpp"

namespace vk::rules::sections {

namespace {

// Builds the signature word lists and packs the caller's first names into one compact text. The
// names are lowercased, sorted and deduplicated, and then each is written as the part that differs
// from its predecessor, so a reader has to decode the text from the start. Two limits bound this
// work, one on the collected names and one on the encoded bytes, and passing either is reported as
// a dictionary error. The builder stores its data only after the rule file and the encoding have
// both succeeded.
constexpr std::size_t kMaxEvidenceTokens = 500'000;
// 8 MiB, measured on the encoded text and not on the names that went in.
constexpr std::size_t kMaxEvidenceBytes = 8'388'608;

// Reported under the firstNames key because that is the only caller input the encoding uses.
Error evidence_error(std::string message) {
  return Error::invalid_dictionary(core::FixedText("firstNames"), std::move(message));
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx. Masking with 0xC0
// keeps the top two bits: 0xA9 gives 0x80 and matches, the lead byte 0xC3 gives 0xC0 and does not.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void append_hex(std::string& out, std::size_t n) {
  // Two hex digits per byte hold the largest possible value.
  char digits[sizeof(std::size_t) * 2];
  std::size_t count = 0;
  // The body runs at least once, so zero is written as "0". Digits come out lowest first and are
  // then copied in reverse: 26 yields 'a', '1' and is written as "1a".
  do {
    digits[count++] = "0123456789abcdef"[n & 0xF];
    n >>= 4;
  } while (n != 0);
  while (count > 0) out.push_back(digits[--count]);
}

// The given names, lowercased, non-empty; at most kMaxEvidenceTokens, the
// limit checked before each name.
Result<std::vector<std::string>> collect_evidence_tokens(const config::Dictionaries* dictionaries) {
  std::vector<std::string> tokens;
  if (!dictionaries || !dictionaries->first_names) return tokens;
  for (const auto& [group, names] : dictionaries->first_names->entries) {
    for (const auto& name : names) {
      // Repeats count towards the limit, since they are removed only later; names that are empty
      // after lowercasing do not.
      if (tokens.size() >= kMaxEvidenceTokens)
        return std::unexpected(evidence_error("source evidence exceeds token limit"));
      std::string token = lowercase(name);
      if (!token.empty()) tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

// Distinct tokens in byte order, each as "{p},{n}:{rest}": p the bytes
// shared with the previous token (cut back to a character boundary of both),
// n the bytes that follow, both in lowercase hex.
Result<std::string> encode_party_role_name_evidence(const config::Dictionaries* dictionaries) {
  auto tokens = collect_evidence_tokens(dictionaries);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  // Sorting serves two steps: unique removes only neighbouring repeats, and neighbours in byte
  // order share the longest prefixes.
  std::ranges::sort(*tokens);
  tokens->erase(std::unique(tokens->begin(), tokens->end()), tokens->end());
  std::string text;
  // Views the preceding element of the token vector, which must therefore not change during the
  // loop.
  std::string_view previous;
  for (const auto& token : *tokens) {
    std::size_t p = 0;
    const std::size_t limit = std::min(previous.size(), token.size());
    while (p < limit && previous[p] == token[p]) ++p;
    // Moves p back when it falls inside a character. After "josè" (ending C3 A8), "josé" (ending
    // C3 A9) shares four bytes, but byte 4 is a continuation byte, so p drops to 3 and the record
    // is "3,2:é".
    while (p > 0 && ((p < token.size() && is_continuation_byte(token[p])) ||
                     (p < previous.size() && is_continuation_byte(previous[p]))))
      --p;
    // "anna" and "annabel" give "0,4:anna4,3:bel". Nothing separates the records, so the byte
    // count is what tells a reader where the next one starts.
    append_hex(text, p);
    text.push_back(',');
    append_hex(text, token.size() - p);
    text.push_back(':');
    text.append(token, p);
    // Checked after the record is appended: a text of exactly the limit passes.
    if (text.size() > kMaxEvidenceBytes) return std::unexpected(evidence_error("encoded evidence exceeds byte limit"));
    previous = token;
  }
  return text;
}

}  // namespace

Status build_signature_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  auto detection = load_signature_detection_data(ctx.files);
  if (!detection) return std::unexpected(std::move(detection.error()));
  // A default-constructed scope for the lists that are not narrowed to the caller's languages. The
  // person value, person list, form field and contact field labels use ctx.languages instead.
  const LanguageScope every_language;
  auto words = [&](const EntryList& list, const LanguageScope& scope) {
    return collect_scoped_language_words(list.entries, scope);
  };
  config::BindingSignatureData data;
  data.labels = words(detection->labels, every_language);
  data.person_value_labels = words(detection->person_value_labels, ctx.languages);
  data.person_list_labels = words(detection->person_list_labels, ctx.languages);
  if (auto s = assign(encode_party_role_name_evidence(ctx.dictionaries), data.party_role_name_evidence); !s) return s;
  data.witness_phrases = words(detection->witness_phrases, every_language);
  data.name_particles = words(detection->name_particles, every_language);
  data.post_nominal_suffixes = words(detection->post_nominal_suffixes, every_language);
  data.organization_suffixes = words(detection->organization_suffixes, every_language);
  data.form_field_labels = words(detection->form_field_labels, ctx.languages);
  data.contact_field_labels = words(detection->contact_field_labels, ctx.languages);
  data.signature_stamp_phrases = words(detection->signature_stamp_phrases, every_language);
  data.image_stub_prefixes = words(detection->image_stub_prefixes, every_language);
  state.config.signature_data = std::move(data);
  return {};
}

}  // namespace vk::rules::sections
