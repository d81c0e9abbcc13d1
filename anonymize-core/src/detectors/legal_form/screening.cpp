// Screening of a legal-form candidate before its name extent is resolved:
// clause labels are dropped, a leading role title after a verb is cut off,
// names broken by line feeds are dropped, and an untouched start is extended
// once more over capitalised words, connectors and initials.
#include <vk/core/legal_form.hpp>

#include <vk/core/anchored_text.hpp>
#include <vk/text/letters.hpp>

#include "chars.hpp"
#include "screening.hpp"

namespace vk::core {

namespace lft = legal_form_text;
using lft::chars::at;
using lft::chars::before;
using lft::chars::trim_ws;
using lft::chars::trim_end_ws;

namespace {

// Settles the final span of one candidate in numbered steps, S1 to S9, each of which either drops
// it or passes on a start offset and a trimmed end. The steps run in order: the label tests read
// the whole name, then a cut at a role title may move the start right, and only a start that
// nothing has moved may go left again. The helpers above the entry points hold no state and return
// byte offsets into the full text, not into the name. Word lookups go through the caller's
// ScreeningSets, the rest through LegalFormData.
constexpr std::size_t kMinNameBytes = 5;
constexpr std::size_t kLookbackBytes = 40;

// The first two whitespace-separated words of `s`.
std::pair<std::string_view, std::string_view> first_two_words(std::string_view s) {
  std::string_view words[2];
  std::size_t found = 0;
  std::size_t i = 0;
  while (found < 2 && i < s.size()) {
    while (auto c = at(s, i)) {
      if (!lft::is_whitespace(c->cp)) break;
      i += c->len;
    }
    const std::size_t start = i;
    while (i < s.size()) {
      // Printable ASCII is never White_Space: passed eight bytes a step, as
      // the name may be one word of the whole text.
      i = vk::text::skip_printable_ascii(s, i);
      if (i >= s.size()) break;
      // An ill-formed byte decodes to nothing and is passed as one byte of the word, so the scan
      // still moves on and a word is split at whitespace alone.
      auto c = at(s, i);
      if (c && lft::is_whitespace(c->cp)) break;
      i += c ? c->len : 1;
    }
    if (i > start) words[found++] = s.substr(start, i - start);
  }
  return {words[0], words[1]};
}

// Decides where a name may begin after a role title is cut: at a digit, or at a capitalised word
// that is neither a role head nor a clause noun. The empty test must come first, as front() needs
// a byte.
bool is_start_token(std::string_view token, ScreeningSets& sets) {
  if (!token.empty() && token.front() >= '0' && token.front() <= '9') return true;
  return lft::starts_with_capital(token) && !sets.role_heads.contains(token) &&
         !sets.clause_noun_heads.contains(token);
}

// S7's count of the capitalised words right before the connector at `p`.
std::size_t capitalised_words_before(std::string_view text, std::size_t p, bool company_start,
                                     ScreeningSets& sets) {
  std::size_t count = 0;
  std::size_t pos = p;
  while (auto word = lft::word_before(text, pos)) {
    if (lft::starts_with_capital(word->text)) {
      ++count;
    } else if (company_start && sets.in_name_prepositions.contains(word->text)) {
      // A preposition is passed over uncounted, and only with a capitalised word before it: for
      // "Bank of Leeds" before the connector the count is 2 with company_start, but 1 without it,
      // as the walk then stops at "of".
      auto owner = lft::word_before(text, word->start);
      if (!owner || !lft::starts_with_capital(owner->text)) break;
    } else {
      break;
    }
    pos = word->start;
  }
  return count;
}

// S7: the re-extension over capitalised words and connectors on one line.
std::size_t extend_left(std::string_view text, std::size_t s, const LegalFormData& data, ScreeningSets& sets) {
  std::size_t c = s;
  auto run = lft::letter_run_at(text, s);
  // Read once at the original start and not again as c moves left, so the whole walk keeps one
  // answer about the word the name began with.
  const bool company_start = run && sets.company_suffix_words.contains(*run);
  while (true) {
    auto p = lft::word_before(text, c);
    if (!p) break;
    if (lft::starts_with_capital(p->text)) {
      c = p->start;
      continue;
    }
    // A word listed both as preposition and as connector is left to the connector rules below,
    // which are stricter.
    if (company_start && sets.in_name_prepositions.contains(p->text) &&
        !sets.connector_words.contains(p->text)) {
      auto q = lft::word_before(text, p->start);
      if (q && lft::starts_with_capital(q->text)) {
        c = q->start;
        continue;
      }
      break;
    }
    if (!sets.connector_words.contains(p->text)) break;
    if (lft::is_clause_connector(text, *p, data)) break;
    // A connector is taken only together with a capitalised word before it, so the name cannot
    // come to open with "and". Two small connectors in a row end the walk: in "Bank of the West"
    // the word before "the" is "of".
    auto q = lft::word_before(text, p->start);
    if (!q || !lft::starts_with_capital(q->text)) break;
    // Looks at the current start c, not at s. Unless a company suffix word stands there, a
    // boundary suffix or institutional head before the connector closes a name of its own: with
    // "ltd" listed, "Alpha Ltd and Beta" stays at "Beta".
    auto w = lft::letter_run_at(text, c);
    if (!(w && sets.company_suffix_words.contains(*w))) {
      const std::string key = lft::normalize_legal_form_key(q->text);
      if (data.normalized_boundary_suffixes.contains(key) || data.institutional_heads.contains(key)) break;
    }
    if (!sets.and_connector_words.contains(p->text)) {
      c = q->start;
      continue;
    }
    // The count includes q itself, so a lone "Agreement and Acme" stops here, while "Leeds
    // Agreement and Acme" counts 2 and goes on.
    if (capitalised_words_before(text, p->start, company_start, sets) < 2 &&
        (sets.clause_noun_heads.contains(q->text) || sets.connector_prose_heads.contains(q->text))) {
      break;
    }
    if (!lft::follows_initial(text, p->start)) {
      c = q->start;
      continue;
    }
    if (company_start) {
      // Asks about the word before the original start s, so the answer is the same on each turn of
      // the loop.
      auto lead = lft::word_before(text, s);
      if (lead && lft::is_single_capital(lead->text)) break;
      c = q->start;
      continue;
    }
    if (data.normalized_in_name_words.contains(lft::normalize_legal_form_key(q->text))) {
      c = q->start;
      continue;
    }
    break;
  }
  return c;
}

// S8: two or more initials ("J. R. ") right before c.
std::size_t extend_over_initials(std::string_view text, std::size_t c) {
  std::size_t pos = c;
  std::size_t initials = 0;
  while (true) {
    std::size_t p = pos;
    while (auto ch = before(text, p)) {
      if (!lft::chars::is_name_blank(ch->cp)) break;
      p -= ch->len;
    }
    if (p == 0 || text[p - 1] != '.') break;
    auto letter = before(text, p - 1);
    if (!letter || !lft::is_upper_letter(letter->cp)) break;
    pos = p - 1 - letter->len;
    ++initials;
  }
  if (initials < 2) return c;
  auto left = before(text, pos);
  // The run must begin at the text's start or after a character that is not alphanumeric: in
  // "AJ.R. Smith" the "J" belongs to "AJ", so c is kept. An ill-formed byte before the run also
  // keeps c.
  if (pos == 0 || (left && !vk::text::is_alphanumeric_char(left->cp))) return pos;
  return c;
}

}  // namespace

// Builds the screens for this one call; for many candidates of a text, make one ScreeningSets and
// use the other overload.
std::optional<std::pair<std::uint64_t, std::uint64_t>> screen_legal_form_candidate(
    std::string_view text, const LegalFormCandidate& candidate, const LegalFormData& data) {
  ScreeningSets sets(data);
  return screen_legal_form_candidate(text, candidate, data, sets);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> screen_legal_form_candidate(
    std::string_view text, const LegalFormCandidate& candidate, const LegalFormData& data, ScreeningSets& sets) {
  // S1
  if (candidate.name_end < candidate.name_start || candidate.name_end > text.size()) return std::nullopt;
  const std::size_t name_start = candidate.name_start;
  const std::string_view n = trim_end_ws(text.substr(name_start, candidate.name_end - name_start));
  // From here e, without the trailing whitespace, is the end of the name; it is also the end
  // returned.
  const std::size_t e = name_start + n.size();
  if (n.size() < kMinNameBytes) return std::nullopt;
  // S2
  const auto [first, second] = first_two_words(n);
  // Drops labels such as "Schedule A Ltd"; commas are trimmed first so that "Schedule A, Ltd" is
  // caught as well.
  if (!second.empty() && sets.structural_single_cap_prefixes.contains(first) &&
      lft::is_single_capital(lft::trim_commas(second))) {
    return std::nullopt;
  }
  // S3
  if (lft::starts_with_lone_capital(n)) {
    // The same label with its first word outside the candidate: the name opens at "A" and
    // "Schedule" stands before it.
    auto label = lft::find_preceding_name_word(text, name_start, false, data);
    if (label && sets.structural_single_cap_prefixes.contains(label->text)) return std::nullopt;
  }
  // S4
  std::size_t s = name_start;
  bool moved = false;
  std::size_t h_len = 0;
  if (auto c = at(n, 0); c && vk::text::is_alphabetic_letter(c->cp)) {
    while (auto d = at(n, h_len)) {
      if (!(d->cp == '-' || vk::text::is_alphabetic_letter(d->cp))) break;
      h_len += d->len;
    }
    while (h_len > 0 && n[h_len - 1] == '-') --h_len;
  }
  if (h_len > 0) {
    const std::string_view h = n.substr(0, h_len);
    // A hyphenated title also counts by its first part: "Director-General" is looked up whole,
    // then as "Director". Without a hyphen find gives npos and both lookups ask the same word.
    const bool role = sets.role_heads.contains(h) || sets.role_heads.contains(h.substr(0, h.find('-')));
    if (role && candidate.anchor < e && candidate.anchor - name_start > h_len) {
      const std::size_t h_end = name_start + h_len;
      std::optional<std::size_t> last_verb_end;
      anchored_text::WordTokenizer tokens{text, static_cast<std::size_t>(candidate.anchor), h_end};
      // Keeps the last verb, not the first, so the search for the new start below begins after all
      // the verbs between title and anchor.
      while (auto token = anchored_text::next_word_token(tokens)) {
        if (sets.sentence_verb_indicators.contains(token->text)) last_verb_end = token->end;
      }
      const std::string_view between = text.substr(h_end, candidate.anchor - h_end);
      const std::size_t lead = lft::leading_whitespace_bytes(between);
      const bool digit = lead < between.size() && between[lead] >= '0' && between[lead] <= '9';
      bool lookback = false;
      const std::size_t window_start = name_start >= kLookbackBytes ? name_start - kLookbackBytes : 0;
      // The 40-byte window may open inside a multi-byte character; the text before the name is
      // then not consulted and lookback stays false.
      if (lft::chars::boundary(text, window_start)) {
        auto word = lft::last_word_before(text.substr(window_start, name_start - window_start), name_start - window_start);
        lookback = word && sets.sentence_verb_indicators.contains(word->text);
      }
      if (last_verb_end || digit || lookback) {
        // The anchor is the fallback when no token before it can start a name. For "Director
        // appointed Acme Ltd" with the anchor at 24, the verb ends at 18 and the first start
        // token, "Acme", puts s at 19.
        s = candidate.anchor;
        anchored_text::WordTokenizer after{text, static_cast<std::size_t>(candidate.anchor),
                                           last_verb_end ? *last_verb_end : h_end};
        while (auto token = anchored_text::next_word_token(after)) {
          if (is_start_token(token->text, sets)) {
            s = token->start;
            break;
          }
        }
        // Set even when s stays at the anchor: extending left again could bring back the title
        // just cut.
        moved = true;
      }
    }
  }
  if (s > e) return std::nullopt;
  // S5
  const std::string_view taken = text.substr(s, e - s);
  if (taken.find('\n') != std::string_view::npos && lft::has_breaking_line_feed(taken, data)) return std::nullopt;
  // S6
  if (moved || candidate.start_moved || lft::starts_with_lone_capital(taken)) return std::pair{std::uint64_t{e}, std::uint64_t{s}};
  // S7, S8
  std::size_t c = extend_left(text, s, data, sets);
  // Runs second because initials stand before the leftmost word, which is known only once
  // extend_left is done.
  c = extend_over_initials(text, c);
  // S9
  if (c < s && c <= e) return std::pair{std::uint64_t{e}, std::uint64_t{c}};
  // The pair is end first, then start, in every return of this function.
  return std::pair{std::uint64_t{e}, std::uint64_t{s}};
}

}  // namespace vk::core
