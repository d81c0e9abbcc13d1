// The candidate check: the one door through which detection asks whether a
// text is a valid identifier.
#include "text.hpp"
#include "vk/unicode.hpp"

namespace vk::identifiers {

namespace {

bool is_wallet_punctuation(char c) {
  switch (c) {
    case '(': case ')': case ',': case '.': case ':': case ';': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

std::string_view trim_wallet_punctuation(std::string_view w) {
  while (!w.empty() && is_wallet_punctuation(w.front())) w.remove_prefix(1);
  while (!w.empty() && is_wallet_punctuation(w.back())) w.remove_suffix(1);
  return w;
}

bool wallet_word_qualifies(std::string_view word) {
  std::string lower = to_lower(word);
  if (lower.size() >= 2 && lower.starts_with("0x") && word.size() == 42) return true;
  if (word.size() >= 26 && word.size() <= 35 && (word.front() == '1' || word.front() == '3')) return true;
  return lower.starts_with("bc1") && lower.size() >= 14 && lower.size() <= 74;
}

std::string first_wallet_word(std::string_view candidate) {
  std::size_t i = 0, word_start = std::string_view::npos;
  auto examine = [&](std::size_t end) -> std::optional<std::string> {
    std::string_view w = trim_wallet_punctuation(candidate.substr(word_start, end - word_start));
    word_start = std::string_view::npos;
    if (wallet_word_qualifies(w)) return std::string(w);
    return std::nullopt;
  };
  while (i < candidate.size()) {
    auto d = unicode::decode_utf8(candidate, i);
    std::size_t len = d ? d->len : 1;
    bool space = d && unicode::is_white_space(d->cp);
    if (space && word_start != std::string_view::npos) {
      if (auto w = examine(i)) return *w;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = i;
    }
    i += len;
  }
  if (word_start != std::string_view::npos)
    if (auto w = examine(candidate.size())) return *w;
  return std::string(trim_white_space(candidate));
}

std::string normalize_validator_candidate(std::optional<std::string_view> kind, std::string_view candidate) {
  if (kind && *kind == kInputDigitsOnly) {
    std::string out;
    for (char c : candidate)
      if (is_ascii_digit(c)) out.push_back(c);
    return out;
  }
  if (kind && *kind == kInputCryptoWalletCandidate) return first_wallet_word(candidate);
  return std::string(candidate);
}

}  // namespace

bool check_validator_candidate(std::string_view validator_id, std::string_view candidate,
                               std::optional<std::string_view> input_kind) {
  const IdentifierSpec* spec = find_identifier_spec(validator_id);
  if (!spec) return false;
  std::string value = normalize_validator_candidate(input_kind, candidate);
  if (spec->has_pre_check()) {
    PreCheckOutcome outcome = spec->pre_check(value);
    if (outcome.verdict == PreCheckOutcome::Verdict::Invalid) return false;
    if (outcome.verdict == PreCheckOutcome::Verdict::Valid) return true;
  }
  return spec->validate(value).has_value();
}

}  // namespace vk::identifiers
