// Alias definitions: a clause such as (hereinafter "the Seller") right after
// an organisation or person names a short form of it, accepted when the
// short form plausibly stands for that party.
#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>
#include <set>

#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "coreference.hpp"
#include "text_chars.hpp"

namespace vk::core::coreference {
namespace {

namespace rt = resolution_text;

constexpr std::uint32_t kMaxAntecedentGap = 200;  // UTF-16 units between antecedent and clause
constexpr std::size_t kMinCandidateChars = 2;
constexpr std::size_t kMinContainmentChars = 3;
constexpr std::size_t kMinAbbreviationChars = 3;
constexpr std::size_t kMaxAbbreviationChars = 8;

constexpr std::u32string_view kNameDelimiters = U"\t\n\r \"'(),-./:;";

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const rt::Char c = rt::char_at(text, i);
    out.push_back(c.cp);
    i += c.len;
  }
  return out;
}

using vk::text::is_upper_letter;

// The number of characters of `text` (as code_points counts them), or
// `cap` + 1 when it has more: a long candidate is not decoded whole to learn
// that it is too long.
std::size_t chars_up_to(std::string_view text, std::size_t cap) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && n <= cap; ++n) i += rt::char_at(text, i).len;
  return n;
}

// Whether `text` has more than `cap` characters that are not white space.
bool more_non_white_chars(std::string_view text, std::size_t cap) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const rt::Char c = rt::char_at(text, i);
    if (!vk::unicode::is_white_space(c.cp) && ++n > cap) return true;
    i += c.len;
  }
  return false;
}

std::string_view trim_white(std::string_view s) {
  while (!s.empty() && rt::is_white_space(rt::char_at(s, 0).cp)) s.remove_prefix(rt::char_at(s, 0).len);
  while (!s.empty() && rt::is_white_space(rt::char_before(s, s.size()).cp)) s.remove_suffix(rt::char_before(s, s.size()).len);
  return s;
}

// A full stop that is the text's last character, or is followed (after white
// space, quotes and opening parentheses) by the end or an upper-case letter.
bool has_sentence_end(std::string_view between) {
  for (std::size_t i = 0; i < between.size(); ++i) {
    if (between[i] != '.') continue;
    std::size_t j = i + 1;
    while (j < between.size()) {
      const rt::Char c = rt::char_at(between, j);
      if (!(rt::is_white_space(c.cp) || c.cp == '"' || c.cp == '\'' || c.cp == '(' || c.cp == 0x201E || c.cp == 0x201A)) {
        break;
      }
      j += c.len;
    }
    if (j >= between.size() || is_upper_letter(rt::char_at(between, j).cp)) return true;
  }
  return false;
}

bool shares_token(const std::vector<std::string>& a, const std::vector<std::string>& r) {
  return std::ranges::any_of(a, [&](const std::string& t) { return std::ranges::find(r, t) != r.end(); });
}

char32_t first_char(const std::string& token) { return rt::char_at(token, 0).cp; }

// `lower` is the candidate lowercased.
bool initials_match(std::string_view candidate, std::string_view lower, const std::vector<std::string>& tokens) {
  if (chars_up_to(candidate, tokens.size()) > tokens.size()) return false;
  const std::u32string a = code_points(lower);
  const std::u32string written = code_points(candidate);
  const std::size_t n = written.size();
  if (n < 2 || !std::ranges::all_of(written, is_upper_letter) || tokens.size() < n) return false;
  for (std::size_t i = 0; i + n <= tokens.size(); ++i) {
    std::u32string joined;
    for (std::size_t k = 0; k < n; ++k) joined.push_back(first_char(tokens[i + k]));
    if (joined == a) return true;
  }
  return false;
}

bool abbreviation_match(std::string_view candidate, std::string_view lower, const std::vector<std::string>& tokens) {
  if (chars_up_to(candidate, kMaxAbbreviationChars) > kMaxAbbreviationChars) return false;
  const std::u32string a = code_points(lower);
  const std::u32string written = code_points(candidate);
  const std::size_t n = a.size();
  if (written.size() < kMinAbbreviationChars || written.size() > kMaxAbbreviationChars) return false;
  if (!std::ranges::all_of(written,
                           [](char32_t cp) { return vk::text::is_alphabetic_letter(cp) && is_upper_letter(cp); }))
    return false;
  std::set<std::pair<std::size_t, std::size_t>> states = {{0, 0}};
  for (const std::string& token : tokens) {
    const std::u32string t = code_points(token);
    auto next = states;
    for (const auto& [p, c] : states) {
      if (p >= n || t.empty() || a[p] != t[0]) continue;
      next.insert({p + 1, c + 1});
      std::size_t last = 0;
      for (std::size_t k = 1; p + k < n; ++k) {
        const auto found = t.find(a[p + k], last + 1);
        if (found == std::u32string::npos) break;
        last = found;
        next.insert({p + k + 1, c + 1});
      }
    }
    states = std::move(next);
  }
  return std::ranges::any_of(states, [&](const auto& s) { return s.first == n && s.second >= 2; });
}

bool is_custom(const Finding& f) {
  return f.source_detail == SourceDetail::CustomDenyList || f.source_detail == SourceDetail::CustomRegex;
}

}  // namespace

std::expected<std::uint32_t, CoreError> check_finding_span(std::string_view text, std::uint32_t start,
                                                           std::uint32_t end, std::uint32_t stop_after) {
  if (start > end) return std::unexpected(CoreError::invalid_entity_span(start, end));
  if (start > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(start));
  if (!is_char_boundary(text, start)) return std::unexpected(CoreError::byte_offset_not_char_boundary(start));
  if (end > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(end));
  if (!is_char_boundary(text, end)) return std::unexpected(CoreError::byte_offset_not_char_boundary(end));
  // Every character (an ill-formed byte reads as one) takes at most four
  // bytes and counts at least one unit, so a span of more than four bytes
  // per allowed unit exceeds the limit without a count: a walk back from a
  // clause far from every finding then costs nothing.
  if (std::uint64_t{end} - start > std::uint64_t{4} * stop_after) return stop_after + 1;
  std::uint32_t units = 0;
  for (std::size_t i = start; i < end && units <= stop_after;) {
    const rt::Char c = rt::char_at(text, i);
    units += c.cp >= 0x10000 ? 2 : 1;
    i += c.len;
  }
  return units;
}

namespace {

// The name delimiters by ASCII byte: an ASCII byte is its own character, so
// it is looked up, not decoded and searched for.
constexpr std::array<bool, 128> kAsciiNameDelimiter = [] {
  std::array<bool, 128> table{};
  for (const char32_t cp : kNameDelimiters) table[cp] = true;
  return table;
}();

}  // namespace

std::vector<std::string> tokenize_name(std::string_view text) {
  std::vector<std::string> tokens;
  // A token is a stretch of the text: kept as its bounds, copied once.
  std::size_t token_start = 0;
  std::size_t chars = 0;
  auto flush = [&](std::size_t end) {
    if (chars >= 2) tokens.emplace_back(text.substr(token_start, end - token_start));
    chars = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    bool delimiter;
    if (b < 0x80) {
      delimiter = kAsciiNameDelimiter[b];
    } else {
      const rt::Char c = rt::char_at(text, i);
      delimiter = kNameDelimiters.find(c.cp) != std::u32string_view::npos;
      len = c.len;
    }
    if (delimiter) {
      flush(i);
    } else {
      if (chars == 0) token_start = i;
      ++chars;
    }
    i += len;
  }
  flush(text.size());
  return tokens;
}

std::vector<vk::regex::Match> find_clauses_at(const CompiledRegex& pattern, std::span<const std::size_t> places,
                                              std::string_view text) {
  std::vector<vk::regex::Match> clauses;
  // The tries' starts only grow, so one searcher answers them all and
  // bounds what they read together, as it does for find_all's searches.
  vk::regex::ForwardSearcher searcher(pattern);
  // No match starts in [at, from) when the rest is searched from `from`: the
  // search goes on as find_all's search from `at` would.
  const auto search_rest = [&](std::size_t from) {
    const auto rest = pattern.find_all(vk::regex::Input(text, from));
    clauses.insert(clauses.end(), rest.begin(), rest.end());
  };
  const std::size_t read_bound = kOpeningReadsPerByte * text.size() + kOpeningReadAllowance;
  std::size_t tries = 0;
  std::size_t read = 0;
  std::size_t at = 0;
  for (const std::size_t place : places) {
    if (place < at) continue;
    if (place > text.size()) break;
    if (++tries > place / kBytesPerOpeningTry + kOpeningTryAllowance) {
      search_rest(place);
      return clauses;
    }
    // The leftmost-first match from `at` is the one anchored at the first
    // place from which one starts; each begins with an opening string, so
    // none is empty.
    const auto clause = searcher.search(vk::regex::Input(text, place, text.size(), vk::regex::Anchored::Yes));
    if (clause) clauses.push_back(*clause);
    at = clause ? clause->end : place + 1;
    read += searcher.last_read() - place;
    if (read > read_bound) {
      search_rest(at);
      return clauses;
    }
  }
  return clauses;
}

std::optional<vk::regex::Captures> ClauseCaptures::of(const CompiledRegex& pattern, std::uint32_t pattern_id,
                                                      std::size_t start, std::size_t end) {
  const std::size_t lead = std::min(start, kClauseContextBytes);
  const std::size_t trail = std::min(text_.size() - end, kClauseContextBytes);
  key_.assign(reinterpret_cast<const char*>(&pattern_id), sizeof pattern_id);
  key_.push_back(static_cast<char>(lead));
  key_.push_back(static_cast<char>(trail));
  key_.append(text_.substr(start - lead, end - start + lead + trail));
  auto [known, added] = seen_.try_emplace(key_);
  if (added) {
    auto caps = pattern.captures(vk::regex::Input(text_, start, end, vk::regex::Anchored::Yes));
    if (caps) {
      for (auto& group : caps->groups) {
        if (group) *group = {group->start - start, group->end - start};
      }
    }
    known->second = std::move(caps);
  }
  if (!known->second) return std::nullopt;
  vk::regex::Captures caps = *known->second;
  for (auto& group : caps.groups) {
    if (group) *group = {group->start + start, group->end + start};
  }
  return caps;
}

std::expected<std::vector<MentionEntry>, CoreError> find_alias_definitions(const CoreferenceData& data,
                                                                           std::string_view text,
                                                                           std::span<const Finding> findings) {
  return find_alias_definitions(data, text, findings, {});
}

std::expected<std::vector<MentionEntry>, CoreError> find_alias_definitions(const CoreferenceData& data,
                                                                           std::string_view text,
                                                                           std::span<const Finding> findings,
                                                                           std::span<const Finding> more) {
  // The eligible findings of both lists in a stable order by start: each
  // list sorted on its own (the resolved findings usually are already), then
  // merged, the first list's before the second's at equal starts.
  const auto by_start = [](const Finding* f) { return f->start; };
  std::vector<const Finding*> added;
  for (const Finding& f : more) {
    if (!is_custom(f)) added.push_back(&f);
  }
  if (!std::ranges::is_sorted(added, {}, by_start)) std::ranges::stable_sort(added, {}, by_start);
  // The first list, long and usually in order already, is merged as it is
  // read when its eligible findings are in order: no copy of it is sorted.
  std::size_t first_count = 0;
  bool first_sorted = true;
  for (const Finding* last = nullptr; const Finding& f : findings) {
    if (is_custom(f)) continue;
    ++first_count;
    if (last != nullptr && f.start < last->start) first_sorted = false;
    last = &f;
  }
  std::vector<const Finding*> eligible;
  eligible.reserve(first_count + added.size());
  if (first_sorted) {
    auto next_added = added.begin();
    for (const Finding& f : findings) {
      if (is_custom(f)) continue;
      // At equal starts the first list's findings come first.
      for (; next_added != added.end() && (*next_added)->start < f.start; ++next_added) eligible.push_back(*next_added);
      eligible.push_back(&f);
    }
    eligible.insert(eligible.end(), next_added, added.end());
  } else {
    std::vector<const Finding*> first;
    first.reserve(first_count);
    for (const Finding& f : findings) {
      if (!is_custom(f)) first.push_back(&f);
    }
    std::ranges::stable_sort(first, {}, by_start);
    std::ranges::merge(first, added, std::back_inserter(eligible), {}, by_start, by_start);
  }

  std::vector<MentionEntry> entries;
  // Only an organisation or person can be a clause's antecedent: without
  // one the clauses need not be looked for.
  if (std::ranges::none_of(eligible,
                           [](const Finding* f) { return has_label(*f, "organization") || has_label(*f, "person"); })) {
    return entries;
  }
  // A pattern none of whose literals the text holds has no match there; one
  // whose opening strings the text holds at a few places is tried there.
  const LiteralScreen::Answer screened = data.definition_screen.answer(text, data.definition_patterns.size());
  std::set<std::string, std::less<>> seen;
  ClauseCaptures clause_captures(text);
  for (std::size_t p = 0; p < data.definition_patterns.size(); ++p) {
    if (!screened.searched[p]) continue;
    const CompiledRegex& pattern = data.definition_patterns[p];
    const auto clauses = screened.openings[p] ? find_clauses_at(pattern, *screened.openings[p], text)
                                              : pattern.find_all(vk::regex::Input(text));
    for (const auto& clause : clauses) {
      if (clause.start > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(
            CoreError::static_data_field_invalid("coreference.definition_start", "offset exceeds u32 range"));
      }
      const auto start = static_cast<std::uint32_t>(clause.start);
      const Finding* antecedent = nullptr;
      // Findings that start after the clause also end after it: the walk
      // back begins at the last one that does not.
      const auto after = std::ranges::upper_bound(eligible, start, {}, [](const Finding* f) { return f->start; });
      for (auto it = std::make_reverse_iterator(after); it != eligible.rend(); ++it) {
        const Finding& f = **it;
        if (f.end > start) continue;
        auto gap = check_finding_span(text, f.end, start, kMaxAntecedentGap);
        if (!gap) return std::unexpected(gap.error());
        if (*gap > kMaxAntecedentGap) break;
        if (!has_label(f, "organization") && !has_label(f, "person")) continue;
        auto between = slice_checked_span(text, f.end, start);
        if (!between) return std::unexpected(between.error());
        if (std::string_view(*between).find(';') == std::string_view::npos && !has_sentence_end(*between)) {
          antecedent = &f;
        }
        break;
      }
      if (antecedent == nullptr) continue;

      auto caps = clause_captures.of(pattern, static_cast<std::uint32_t>(p), clause.start, clause.end);
      if (!caps) continue;
      // The antecedent's lower-cased text, once per clause and only for a
      // candidate that gets as far as the comparison; its tokens, once per
      // clause and only when containment does not relate a candidate.
      std::optional<std::string> referent_lower;
      std::size_t r_chars = 0;
      std::optional<std::vector<std::string>> r_tokens;
      const auto referent_tokens = [&]() -> const std::vector<std::string>& {
        if (!r_tokens) r_tokens = tokenize_name(*referent_lower);
        return *r_tokens;
      };
      for (std::size_t g = 1; g < caps->groups.size(); ++g) {
        if (!caps->groups[g]) continue;
        const std::string_view candidate =
            trim_white(text.substr(caps->groups[g]->start, caps->groups[g]->end - caps->groups[g]->start));
        if (chars_up_to(candidate, kMinCandidateChars) < kMinCandidateChars) continue;
        const std::string lower = vk::unicode::to_lowercase(candidate);
        if (data.role_stop_terms.contains(lower)) continue;
        // Lowercasing never makes fewer characters of valid text, so a
        // candidate with more non-white characters than the longest legal
        // form alias is none of them.
        const bool may_be_legal_form = !vk::unicode::is_valid_utf8(candidate) ||
                                       !more_non_white_chars(candidate, data.legal_form_alias_max_chars);
        if (may_be_legal_form) {
          if (auto key = strip_whitespace_lowercase(candidate); key && data.legal_form_aliases.contains(*key)) continue;
        }
        if (!referent_lower) {
          referent_lower = vk::unicode::to_lowercase(antecedent->text);
          r_chars = chars_up_to(*referent_lower, kMinContainmentChars);
        }
        const bool related =
            (chars_up_to(lower, kMinContainmentChars) >= kMinContainmentChars &&
             referent_lower->find(lower) != std::string::npos) ||
            (r_chars >= kMinContainmentChars && lower.find(*referent_lower) != std::string::npos) ||
            shares_token(tokenize_name(lower), referent_tokens()) ||
            initials_match(candidate, lower, referent_tokens()) ||
            (has_label(*antecedent, "organization") && abbreviation_match(candidate, lower, referent_tokens()));
        if (!related) continue;
        std::string key = lower + "::" + antecedent->label;
        if (!seen.insert(std::move(key)).second) continue;
        entries.push_back({std::string(candidate), antecedent->label, antecedent->text});
      }
    }
  }
  return entries;
}

}  // namespace vk::core::coreference
