// Whether a candidate range of a signature block holds a person's name: the
// range is cut to the name (post-nominal, column gap), organisations and
// label words are rejected, party roles need name evidence, and the name
// must have the shape of two to five capitalised words.
#include <vk/core/signature.hpp>

#include <algorithm>
#include <limits>

#include <vk/core/name_corpus.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "../legal_form/chars.hpp"
#include "signature_text.hpp"

namespace vk::core {

namespace vu = vk::unicode;
using legal_form_text::chars::at;
using legal_form_text::chars::before;
namespace st = signature_text;

namespace {

constexpr std::size_t kMinNameUnits = 3;
constexpr std::size_t kMaxNameUnits = 60;
constexpr std::size_t kMinNameTokens = 2;
constexpr std::size_t kMaxNameTokens = 5;

// ASCII letters compared without case, every other byte exactly.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool is_particle(std::string_view word, const SignatureData& data) {
  return std::any_of(data.name_particles.begin(), data.name_particles.end(),
                     [&](const std::string& p) { return ascii_iequals(word, p); });
}

// One uppercase letter, optionally followed by one full stop.
bool is_initial(std::string_view word) noexcept {
  auto c = at(word, 0);
  if (!c) return false;
  const bool upper = vk::text::is_upper_letter(c->cp);
  if (!upper) return false;
  return word.size() == c->len || (word.size() == c->len + 1 && word.back() == '.');
}

// Tokens split at spaces and tabs only, empty ones left out.
std::vector<std::string_view> split_blank(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ' ' || s[i] == '\t') {
      if (i > start) out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool is_name_or_particle(std::string_view token, const SignatureData& data) {
  return is_capitalized_name_token(token) || is_particle(token, data);
}

bool has_name_shape(std::string_view name, const SignatureData& data) {
  const std::size_t units = vu::utf16_length(name);
  if (units < kMinNameUnits || units > kMaxNameUnits) return false;
  const auto tokens = split_blank(name);
  if (tokens.size() < kMinNameTokens || tokens.size() > kMaxNameTokens) return false;
  if (!is_capitalized_name_token(tokens.front())) return false;
  return std::all_of(tokens.begin() + 1, tokens.end(), [&](std::string_view t) { return is_name_or_particle(t, data); });
}

// The person-value fallbacks: a single name-shaped word, or a name that
// starts with a particle.
bool has_person_value_shape(std::string_view name, const SignatureData& data) {
  if (is_name_shaped_token(name)) return true;
  const std::size_t units = vu::utf16_length(name);
  if (units < kMinNameUnits || units > kMaxNameUnits) return false;
  for (const std::string& particle : data.name_particles) {
    if (!(particle.ends_with('\'') || particle.ends_with("\xE2\x80\x99"))) continue;
    if (name.size() > particle.size() && ascii_iequals(name.substr(0, particle.size()), particle) &&
        is_capitalized_name_token(name.substr(particle.size()))) {
      return true;
    }
  }
  const auto tokens = split_blank(name);
  if (tokens.empty() || !is_particle(tokens.front(), data)) return false;
  bool named = false;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (is_capitalized_name_token(tokens[i])) {
      named = true;
    } else if (!is_particle(tokens[i], data)) {
      return false;
    }
  }
  return named;
}

bool has_label_word(std::string_view name, const SignatureData& data) {
  if (data.ascii_folded_labels.empty()) return false;
  // The words are looked up as the walk finds them, without a list of
  // them, and none after the first one found.
  std::string folded;
  bool found = false;
  st::for_each_white_space_word(name, [&](std::string_view word) {
    if (found) return;
    folded.assign(word);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    found = data.ascii_folded_labels.contains(folded);
  });
  return found;
}

// The first White_Space-separated word of `s` and the rest after it and the
// White_Space that follows.
std::pair<std::string_view, std::string_view> first_word(std::string_view s) {
  const std::string_view t = st::trim_start(s);
  std::size_t j = 0;
  while (j < t.size()) {
    auto c = at(t, j);
    if (c && st::is_space(c->cp)) break;
    j += c ? c->len : 1;
  }
  return {t.substr(0, j), st::trim_start(t.substr(j))};
}

bool in_sorted(SortedWords words, std::string_view word) {
  return std::binary_search(words.begin(), words.end(), word,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

bool passes_party_role_evidence(std::string_view name, const SignatureNameContext& context) {
  std::string_view s = st::trim_start(name);
  while (true) {
    auto [word, rest] = first_word(s);
    if (word.empty()) break;
    std::string_view core = word;
    while (!core.empty() && (core.front() == '.' || core.front() == ',')) core.remove_prefix(1);
    while (!core.empty() && (core.back() == '.' || core.back() == ',')) core.remove_suffix(1);
    if (!in_sorted(context.title_tokens, st::lowercase(core))) break;
    s = rest;
  }
  std::string_view t2 = s;
  std::size_t initials = 0;
  while (true) {
    auto [word, rest] = first_word(t2);
    if (word.empty() || !is_initial(word)) break;
    t2 = rest;
    ++initials;
  }
  const std::string_view head = first_word(t2).first;
  const auto words = split_name_words(head);
  if (context.name_corpus != nullptr) {
    if (has_word_in_set(*context.name_corpus, s)) return false;
    if (!head.empty() && is_known_name_word(*context.name_corpus, head)) return true;
    if (!words.empty() && is_known_name_word(*context.name_corpus, words.front().text)) return true;
    return starts_with_evidence_token(t2, context.party_role_name_evidence);
  }
  if (context.first_names != nullptr) {
    const auto& names = *context.first_names;
    if (!head.empty() && in_sorted(names, st::lowercase(head))) return true;
    if (!words.empty() && in_sorted(names, st::lowercase(words.front().text))) return true;
    return starts_with_evidence_token(t2, context.party_role_name_evidence);
  }
  return starts_with_evidence_token(t2, context.party_role_name_evidence) ||
         (initials >= 2 && is_name_shaped_token(t2));
}

// False when the name that the post-nominal and column cuts leave of the
// trimmed candidate `t` must be longer than the longest name, so that a long
// value costs no more than its first characters. Reads at most a few dozen
// characters, and the start of the text after the first comma.
bool name_may_fit(std::string_view t, const SignatureData& data) {
  constexpr std::size_t kProbeUnits = kMaxNameUnits + 4;
  std::size_t units = 0;
  std::size_t i = 0;
  std::size_t run = 0;
  std::optional<std::size_t> comma;
  bool gap = false;
  while (i < t.size() && units <= kProbeUnits && !gap) {
    auto c = at(t, i);
    const std::size_t len = c ? c->len : 1;
    if (c && c->cp == ',' && !comma) comma = i;
    if (c && c->cp == '\t') gap = true;
    run = (c && c->cp != '\t' && st::is_space(c->cp)) ? run + 1 : 0;
    if (run == 3) gap = true;
    units += (c && c->cp > 0xFFFF) ? 2 : 1;
    i += len;
  }
  if (i >= t.size() || (gap && !comma)) return true;
  if (!comma) return false;
  // A post-nominal after the comma has at most as many characters, other
  // than blanks and full stops, as the longest listed one.
  std::size_t longest = 0;
  for (const std::string& p : data.post_nominal_suffixes) longest = std::max(longest, st::char_count(p));
  std::size_t count = 0;
  for (std::size_t j = *comma + 1; j < t.size();) {
    auto c = at(t, j);
    if (!c || (c->cp != '.' && !st::is_space(c->cp))) {
      if (++count > longest) return gap;
    }
    j += c ? c->len : 1;
  }
  return true;
}

// `suffix` stands at `p` of `lower` as a whole word: no letter or digit
// just before it, and the end or no letter or digit just after it.
bool suffix_stands_at(std::string_view lower, std::size_t p, std::string_view suffix) {
  if (lower.compare(p, suffix.size(), suffix) != 0 || !is_left_alnum_boundary(lower, p)) return false;
  auto next = at(lower, p + suffix.size());
  return p + suffix.size() == lower.size() || (next && !vk::text::is_alphanumeric_char(next->cp));
}

}  // namespace

bool names_organization_naive(std::string_view lower, const SignatureData& data) {
  for (const std::string& suffix : data.organization_suffixes) {
    if (suffix.empty()) continue;
    for (std::size_t p = lower.find(suffix); p != std::string_view::npos; p = lower.find(suffix, p + 1)) {
      if (suffix_stands_at(lower, p, suffix)) return true;
    }
  }
  return false;
}

bool names_organization(std::string_view lower, const SignatureData& data) {
  if (data.organization_suffixes_sorted.empty()) return names_organization_naive(lower, data);
  for (std::size_t p = 0; p < lower.size(); ++p) {
    const auto [from, to] = data.organization_suffix_runs[static_cast<unsigned char>(lower[p])];
    if (from == to) continue;
    // An ASCII letter or digit just before settles most places inside words.
    if (p > 0) {
      const auto prev = static_cast<unsigned char>(lower[p - 1]);
      if ((prev >= '0' && prev <= '9') || ((prev | 0x20) >= 'a' && (prev | 0x20) <= 'z')) continue;
    }
    for (std::uint32_t i = from; i < to; ++i) {
      if (suffix_stands_at(lower, p, data.organization_suffixes_sorted[i])) return true;
    }
  }
  return false;
}

bool recognize_signature_name(Findings& findings, std::string_view text, const SignatureData& data,
                              std::size_t start, std::size_t end, double score, const SignatureNameContext& context) {
  if (end <= start || end > text.size() || !legal_form_text::chars::boundary(text, start) ||
      !legal_form_text::chars::boundary(text, end)) {
    return false;
  }
  const std::string_view candidate = text.substr(start, end - start);
  if (!name_may_fit(st::trim(candidate), data)) return false;
  if (names_organization(st::lowercase(candidate), data)) return false;
  // Post-nominal and column cuts.
  std::string_view name = st::trim(candidate);
  if (const std::size_t comma = name.find(','); comma != std::string_view::npos) {
    std::string_view after = st::trim(name.substr(comma + 1));
    while (!after.empty() && after.back() == '.') after.remove_suffix(1);
    std::string compact;
    for (char c : after) {
      if (c != '.') compact.push_back(c);
    }
    const std::string key = st::lowercase(compact);
    if (std::find(data.post_nominal_suffixes.begin(), data.post_nominal_suffixes.end(), key) !=
        data.post_nominal_suffixes.end()) {
      name = st::trim(name.substr(0, comma));
    }
  }
  if (auto gap = find_column_gap(name)) name = st::trim(name.substr(0, *gap));
  if (name.empty()) return false;
  if (context.tag != SignatureNameTag::None && has_label_word(name, data)) return false;
  if (context.tag == SignatureNameTag::PartyRole && !passes_party_role_evidence(name, context)) return false;
  if (!has_name_shape(name, data)) {
    if (context.tag != SignatureNameTag::PersonValue || !has_person_value_shape(name, data)) return false;
  }
  const std::size_t offset = candidate.find(name);
  if (offset == std::string_view::npos) return false;
  const std::uint64_t name_start = static_cast<std::uint64_t>(start) + offset;
  const std::uint64_t name_end = name_start + name.size();
  if (name_end > std::numeric_limits<std::uint32_t>::max()) return false;
  findings.push_back(Finding{.label = "person",
                             .text = std::string(name),
                             .score = score,
                             .start = static_cast<std::uint32_t>(name_start),
                             .end = static_cast<std::uint32_t>(name_end),
                             .source_detail = std::nullopt,
                             .source = FindingSource::Trigger});
  return true;
}

}  // namespace vk::core
