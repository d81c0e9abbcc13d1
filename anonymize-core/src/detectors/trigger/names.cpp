// Name and label tests of the trigger detector: field labels with a colon,
// trailing dashes, the leading run of capitalised name words, organisation
// terms and the title-and-name shape.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <vk/core/support/boundary_phrases.hpp>
#include <vk/core/trigger.hpp>
#include <vk/text/byte_pairs.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "trigger_text.hpp"

namespace vk::core::trigger_rules {

namespace {

namespace tt = trigger_text;

// Lower-case particles taken inside a name when a capitalised word follows.
constexpr std::array<std::string_view, 29> kNameParticles = {
    "y",   "de",  "di",  "du",  "da",  "do",  "el",  "la",  "le",       "zu",
    "af",  "av",  "al",  "d'",  "del", "der", "den", "das", "dos",      "van",
    "von", "ben", "bin", "ten", "ter", "zum", "zur", "d\u2019", "della"};

// Positions to try a label at: only the first 40 characters of a value.
constexpr std::size_t kLabelSearchChars = 40;

std::string_view after_fullwidth_or_colon(std::string_view s, std::size_t pos, bool& ok) {
  ok = false;
  if (pos < s.size() && s[pos] == ':') {
    ok = true;
    return s.substr(pos + 1);
  }
  if (s.substr(pos).starts_with("\uFF1A")) {
    ok = true;
    return s.substr(pos + 3);
  }
  return {};
}

}  // namespace

namespace {

// The label at q, lower-cased as the text, then optional white space and a
// colon (ASCII or full-width).
bool label_with_colon_at(std::string_view value, std::size_t q, std::string_view label) {
  const std::size_t end = q + label.size();
  if (end > value.size() || !tt::boundary(value, end) || !tt::lower_equals(value.substr(q, label.size()), label)) {
    return false;
  }
  bool colon = false;
  after_fullwidth_or_colon(value, tt::skip_ws(value, end), colon);
  return colon;
}

// The first place among the value's first characters, at its start or after
// white space, where `label_at` holds.
template <class LabelAt>
FoundAt first_label_place(std::string_view value, LabelAt label_at) {
  std::size_t q = 0;
  bool candidate = true;  // q is the value start or follows white space
  for (std::size_t chars = 0; chars < kLabelSearchChars && q < value.size(); ++chars) {
    if (candidate && label_at(q)) return {true, q};
    if (const auto byte = static_cast<unsigned char>(value[q]); byte < 0x80) {
      candidate = tt::is_ws(byte);
      ++q;
      continue;
    }
    auto c = tt::at(value, q);
    if (!c) break;
    candidate = tt::is_ws(c->cp);
    q = c->end();
  }
  return {};
}

}  // namespace

bool may_hold_field_label(std::string_view value) noexcept {
  return value.find(':') != std::string_view::npos || value.find("\uFF1A") != std::string_view::npos;
}

FoundAt find_field_label(std::string_view value, std::string_view label) {
  if (label.empty() || !may_hold_field_label(value)) return {};
  return first_label_place(value, [&](std::size_t q) { return label_with_colon_at(value, q, label); });
}

FoundAt find_first_field_label(std::string_view value, std::span<const std::string> labels) {
  // Most values (names) hold no colon: no place needs a try.
  if (!may_hold_field_label(value)) return {};
  // One walk over the value for all labels: the earliest place of any label
  // is the least of each label's first place.
  return first_label_place(value, [&](std::size_t q) {
    // Two ASCII first bytes that differ after lower-casing decide the
    // comparison, as they do inside it; nearly every label ends there.
    const auto first = static_cast<unsigned char>(value[q]);
    return std::any_of(labels.begin(), labels.end(), [&](const std::string& label) {
      if (label.empty()) return false;
      const auto label_first = static_cast<unsigned char>(label.front());
      if (first < 0x80 && label_first < 0x80 &&
          tt::ascii_lower(static_cast<char>(first)) != tt::ascii_lower(static_cast<char>(label_first)))
        return false;
      return label_with_colon_at(value, q, label);
    });
  });
}

bool field_label_at_start(std::string_view value, std::string_view label) {
  return !label.empty() && !value.empty() && label_with_colon_at(value, 0, label);
}

std::string_view trim_trailing_dashes(std::string_view s) noexcept {
  while (auto c = tt::before(s, s.size())) {
    if (!(c->cp == '-' || c->cp == '/' || c->cp == ';' || c->cp == '|' || c->cp == 0x2013 || c->cp == 0x2014)) break;
    s = s.substr(0, c->start);
  }
  return tt::trim_trailing_ws(s);
}

bool is_trigger_name_particle(std::string_view word) noexcept {
  return std::find(kNameParticles.begin(), kNameParticles.end(), word) != kNameParticles.end();
}

bool is_elided_capitalized(std::string_view word) noexcept {
  std::size_t rest = 0;
  if (word.starts_with("d'")) {
    rest = 2;
  } else if (word.starts_with("d\u2019")) {
    rest = 4;
  } else {
    return false;
  }
  auto c = tt::at(word, rest);
  return c && tt::is_upper_letter(c->cp);
}

namespace {

// The words of a text as collect_split_words splits it (at White_Space, an
// ill-formed byte counting as a character of its own), one at a time.
class SplitWords {
 public:
  explicit SplitWords(std::string_view text) noexcept : text_(text) {}
  // The next word's [start, end), none after the last.
  std::optional<std::pair<std::size_t, std::size_t>> next() noexcept {
    while (at_ < text_.size() && white_space_at(at_)) at_ += char_length(at_);
    if (at_ >= text_.size()) return std::nullopt;
    const std::size_t start = at_;
    const std::size_t n = text_.size();
    while (at_ < n) {
      // A word's ASCII bytes take one test each.
      if (const auto b = static_cast<unsigned char>(text_[at_]); b < 0x80) {
        if (vk::text::is_white_space_char(b)) break;
        ++at_;
        continue;
      }
      if (white_space_at(at_)) break;
      at_ += char_length(at_);
    }
    return std::pair{start, at_};
  }

 private:
  // An ASCII byte is a character of its own, told without decoding: most
  // values are mostly ASCII.
  bool white_space_at(std::size_t p) const noexcept {
    if (const auto b = static_cast<unsigned char>(text_[p]); b < 0x80) return vk::text::is_white_space_char(b);
    const auto d = vk::unicode::decode_utf8(text_, p);
    return d && vk::unicode::is_white_space(d->cp);
  }
  std::size_t char_length(std::size_t p) const noexcept {
    if (static_cast<unsigned char>(text_[p]) < 0x80) return 1;
    const auto d = vk::unicode::decode_utf8(text_, p);
    return d ? d->len : 1;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

NameRun leading_name_run(std::string_view value) {
  // Each word is judged without its leading and trailing commas; the run
  // ends where its last word ends as split, commas included. The words are
  // read only as far as the run goes.
  SplitWords words(value);
  const auto word = [&](const std::pair<std::size_t, std::size_t>& w) {
    return tt::trim_commas(value.substr(w.first, w.second - w.first));
  };
  const auto capitalised = [&](std::string_view w) { return tt::starts_uppercase(w) || is_elided_capitalized(w); };
  const auto first = words.next();
  if (!first || !tt::starts_uppercase(word(*first))) return {};
  std::size_t end = first->second;
  while (const auto w = words.next()) {
    if (capitalised(word(*w))) {
      end = w->second;
      continue;
    }
    if (!is_trigger_name_particle(word(*w))) break;
    // Particles are taken only with the capitalised word after them.
    SplitWords ahead = words;
    auto after = ahead.next();
    while (after && !capitalised(word(*after)) && is_trigger_name_particle(word(*after))) after = ahead.next();
    if (!after || !capitalised(word(*after))) break;
    words = ahead;
    end = after->second;
  }
  return {true, end};
}

namespace {

// A term that is all letters counts only as a word of its own: no letter or
// digit touches it at `at` or after it.
bool term_stands_as_word(std::string_view text, std::size_t at, std::size_t size) {
  auto left = tt::before(text, at);
  auto right = tt::at(text, at + size);
  const bool left_ok = at == 0 || !left || !vk::text::is_alphanumeric_char(left->cp);
  const bool right_ok = at + size >= text.size() || !right || !vk::text::is_alphanumeric_char(right->cp);
  return left_ok && right_ok;
}

}  // namespace

bool contains_organization_term(std::string_view text, std::span<const std::string> terms) {
  // A term is searched for only when the text holds its first byte and, for
  // a longer term, its first two bytes side by side.
  std::array<bool, 256> in_text{};
  for (const char c : text) in_text[static_cast<unsigned char>(c)] = true;
  const vk::text::BytePairFilter pairs(text);
  for (const std::string& term : terms) {
    if (term.empty() || !in_text[static_cast<unsigned char>(term.front())]) continue;
    if (!pairs.may_contain(term)) continue;
    // Whether the term must stand as a word is asked only once it is found:
    // nearly every term is absent from a finding.
    std::optional<bool> all_letters;
    for (std::size_t from = 0; from <= text.size();) {
      const std::size_t found = text.find(term, from);
      if (found == std::string_view::npos) break;
      if (!all_letters) all_letters = vk::text::all_alphabetic_letters(term);
      if (!*all_letters || term_stands_as_word(text, found, term.size())) return true;
      from = found + 1;
    }
  }
  return false;
}

OrganizationTerms::OrganizationTerms(std::span<const std::string> terms)
    : terms_(terms),
      own_(std::make_unique<const OrganizationTermBuckets>(bucket_organization_terms(terms))),
      buckets_(own_.get()) {}

bool OrganizationTerms::stands_at(std::string_view text, std::size_t at, std::uint32_t term) const {
  return !buckets_->all_letters[term] || term_stands_as_word(text, at, terms_[term].size());
}

bool OrganizationTerms::found_in(std::string_view text) const {
  // Every place of every term in the text is tried, as the search of each
  // term does; the answer is whether any stands, whichever is tried first.
  // The terms of one byte are few: each is searched for on its own.
  const OrganizationTermBuckets& b = *buckets_;
  for (std::uint32_t term : b.one_byte) {
    const char byte = terms_[term][0];
    for (std::size_t at = text.find(byte); at != std::string_view::npos; at = text.find(byte, at + 1)) {
      if (stands_at(text, at, term)) return true;
    }
  }
  // The longer ones: a place reads the terms of its bucket only when some
  // term opens with its very two bytes, which one bit tells.
  const std::uint64_t* pairs = b.pair_openings.data();
  const std::size_t n = text.size();
  std::size_t pair = n == 0 ? 0 : static_cast<unsigned char>(text[0]);
  for (std::size_t next = 1; next < n; ++next) {
    pair = (pair << 8 & 0xFF00) | static_cast<unsigned char>(text[next]);
    if ((pairs[pair / 64] >> (pair % 64) & 1u) == 0) continue;
    const std::size_t at = next - 1;
    const std::size_t k = OrganizationTermBuckets::bucket_of(static_cast<unsigned char>(pair >> 8),
                                                             static_cast<unsigned char>(pair));
    if (n - at >= 8) {
      // The head words tell most entries apart; only a term longer than
      // its head compares the rest of its bytes.
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
      for (std::uint32_t i = b.bucket_starts[k]; i < b.bucket_starts[k + 1]; ++i) {
        if ((word & b.head_mask[i]) != b.head_word[i]) continue;
        const std::uint32_t term = b.by_pair[i];
        const std::string& t = terms_[term];
        if (t.size() > 8 && !text.substr(at + 8).starts_with(std::string_view(t).substr(8))) continue;
        if (stands_at(text, at, term)) return true;
      }
      continue;
    }
    for (std::uint32_t i = b.bucket_starts[k]; i < b.bucket_starts[k + 1]; ++i) {
      const std::uint32_t term = b.by_pair[i];
      if (text.substr(at).starts_with(terms_[term]) && stands_at(text, at, term)) return true;
    }
  }
  return false;
}

bool is_title_token(std::string_view word, std::span<const std::string> title_tokens) {
  while (!word.empty() && (word.front() == ',' || word.front() == '.')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == ',' || word.back() == '.')) word.remove_suffix(1);
  const std::string lowered = tt::lower(word);
  return std::find(title_tokens.begin(), title_tokens.end(), lowered) != title_tokens.end();
}

NameRun looks_like_person_name(std::string_view value, std::span<const std::string> title_tokens) {
  const NameRun run = leading_name_run(value);
  if (!run.ok || run.length == 0 || !tt::boundary(value, run.length)) return {};
  std::vector<std::string_view> words;
  for (std::string_view w : collect_split_words(value.substr(0, run.length))) {
    w = tt::trim_commas(w);
    if (!w.empty()) words.push_back(w);
  }
  std::size_t names = 0;
  for (std::string_view w : words) {
    if (is_title_token(w, title_tokens)) continue;
    auto c = tt::at(w, 0);
    if (!c || !tt::is_upper_letter(c->cp)) return {};
    ++names;
  }
  if (words.empty()) return {};
  if (is_title_token(words[0], title_tokens)) {
    if (names < 1 || names > 3) return {};
  } else if (words.size() != 2 || names != 2) {
    return {};
  }
  const std::size_t after = tt::skip_ws(value, run.length);
  if (after < value.size()) {
    auto c = tt::at(value, after);
    if (!c || !tt::is_lower_letter(c->cp)) return {};
  }
  return {true, run.length};
}

}  // namespace vk::core::trigger_rules
