#include <vk/core/legal_form.hpp>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

#include <vk/core/anchored_text.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/support_data.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/key_sort.hpp>
#include <vk/text/letters.hpp>

#include "chars.hpp"
#include "role_heads.hpp"
#include "screening.hpp"
#include "word_screen.hpp"

namespace vk::core {

namespace lft = legal_form_text;
using lft::TextWord;
using lft::chars::at;
using lft::chars::before;
using lft::chars::trim_ws;
using lft::chars::trim_end_ws;

namespace {

constexpr std::size_t kMaxWalkSteps = 20;
constexpr std::size_t kComplementBytes = 180;
constexpr std::size_t kComplementTokens = 12;
constexpr std::size_t kMaxBridgedRun = 4;

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// M3: a match alone at the start of a line that follows a sentence anchors at
// the end of that sentence. Looks only at the blanks before the match and the
// end of the line before, so that long lines cost nothing extra.
std::uint64_t anchor_of(std::string_view text, std::size_t start) {
  std::size_t p = start;
  while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t')) --p;
  if (p == 0 || text[p - 1] != '\n') return start;
  std::size_t end = p - 1;  // the line feed that ends the line before
  while (end > 0 && text[end - 1] == ' ') --end;
  if (end > 0 && text[end - 1] == '.') return end;
  return start;
}

// M6: the words after an institutional head ("University" + "of Leeds").
std::uint64_t complement_end(std::string_view text, std::size_t start, std::size_t end, const LegalFormData& data,
                             lft::KeyLookup& complement_heads) {
  if (start > end) return end;
  if (data.institutional_complement_heads.empty()) return end;
  if (!complement_heads.contains(text.substr(start, end - start))) return end;
  std::size_t window = std::min(end + kComplementBytes, text.size());
  while (window > end && !lft::chars::boundary(text, window)) --window;
  std::size_t stop = window;
  for (std::size_t i = end; i < window; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '[' ||
        c == ']' || (c == '.' && !lft::is_initialism_period(text, i))) {
      stop = i;
      break;
    }
  }
  anchored_text::WordTokenizer tokens{text, stop, end};
  auto first = anchored_text::next_word_token(tokens);
  if (!first || !lft::in_set(data.institutional_complement_starters, first->text)) return end;
  std::uint64_t name_end = end;
  for (std::size_t n = 0; n < kComplementTokens; ++n) {
    auto token = anchored_text::next_word_token(tokens);
    if (!token) break;
    if (lft::starts_with_capital(token->text)) {
      name_end = token->end;
    } else if (!lft::in_set(data.institutional_complement_connectors, token->text)) {
      break;
    }
  }
  return name_end;
}

// W2: a line listing two or more role heads ("Director, Secretary") is a
// heading the name does not continue into. `longest_head`: the byte length
// of the longest role head.
std::size_t role_head_pieces(std::string_view line, const LegalFormData& data, std::size_t longest_head) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) comma = line.size();
    const std::string_view piece = trim_ws(line.substr(start, comma - start));
    if (!piece.empty()) {
      std::string buffer;
      const std::string_view lower = lft::lowercase_when_uppercase(piece, buffer);
      if (lft::starts_with_role_head(lower, data.role_heads, longest_head)) ++count;
    }
    start = comma + 1;
  }
  return count;
}

// A job title that a comma sets before the firm ("Managing Director, Harlow & Finch Consulting Ltd"): the
// words from the start of their line, or from the comma, semicolon or colon before them, up to `end` are one
// role head and nothing else.
bool is_title_before_comma(std::string_view text, std::size_t end, const LegalFormData& data) {
  const std::size_t open = lft::chars::find_last_byte_of(text.substr(0, end), "\n,;:");
  const std::size_t from = open == std::string_view::npos ? 0 : open + 1;
  const std::string_view piece = trim_ws(text.substr(from, end - from));
  if (piece.empty()) return false;
  std::string buffer;
  const std::string_view lower = lft::lowercase_when_uppercase(piece, buffer);
  return data.role_heads.contains(lower);
}

// W4: a number that is part of a figure ("1,000", "3.5") ends the walk.
// `numeric_until`: where the digits, "," and "." that open the word end (a
// word holding anything else is no number).
bool ends_walk_as_number(std::string_view text, const TextWord& word, std::size_t numeric_until) {
  if (numeric_until < word.end) return false;
  const std::string_view w = word.text;
  bool digit = false;
  for (char c : w) {
    if (is_ascii_digit(c)) {
      digit = true;
    } else if (c != ',' && c != '.') {
      return false;
    }
  }
  if (!digit) return false;
  if (w.size() >= 3) {
    for (std::size_t i = 1; i + 1 < w.size(); ++i) {
      if ((w[i] == ',' || w[i] == '.') && is_ascii_digit(w[i - 1]) && is_ascii_digit(w[i + 1])) return true;
    }
  }
  const bool all_digits = std::all_of(w.begin(), w.end(), is_ascii_digit);
  if (!all_digits) return false;
  if (word.start >= 2 && (text[word.start - 1] == ',' || text[word.start - 1] == '.') &&
      is_ascii_digit(text[word.start - 2])) {
    return true;
  }
  return word.end + 1 < text.size() && (text[word.end] == ',' || text[word.end] == '.') &&
         is_ascii_digit(text[word.end + 1]);
}

struct WalkResult {
  std::uint64_t name_start;
  bool start_moved;
};

// A character of a token as anchored_text::next_word_token cuts them.
bool is_token_char(char32_t c) noexcept {
  return c == '\'' || c == '-' || c == 0x2019 || vk::text::is_alphanumeric_char(c);
}
// is_token_char of an ASCII byte; false for every byte past ASCII.
bool is_ascii_token_byte(char b) noexcept {
  return b == '\'' || b == '-' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// A search over the tokens of text[from, limit), kept where it stopped: the
// tokens closed before `position` are those of any longer search from
// `from`, so the next match reads only the bytes after it. W9's search for
// the last sentence verb keeps the end of the last verb; the search for the
// first token that can start a name keeps that token's start.
struct TokenScan {
  std::size_t from = std::string_view::npos;
  std::size_t position = 0;
  std::size_t open_token = std::string_view::npos;  // a token not yet closed at `position`
  std::optional<std::size_t> kept;                  // from the closed tokens
  // The open token whose answer no longer read of it can change (npos:
  // none), and that answer: a token of a run of legal forms grows by a few
  // bytes per match.
  std::size_t settled_token = std::string_view::npos;
  bool settled_answer = false;
};

// W10's count of the letters before each sentence end in text[from, anchor),
// kept where it stopped, for the same reason.
struct BreakScan {
  std::size_t from = std::string_view::npos;
  std::size_t position = 0;
  std::size_t upper = 0;
  std::size_t lower = 0;
  char32_t previous = 0;  // 0: none
  std::optional<std::size_t> last_break;
};

// The digits, "," and "." that open the last word W4 looked at, read as far
// as that word's end: the matches inside one word share its start.
struct NumberScan {
  std::size_t start = std::string_view::npos;
  std::size_t end = 0;  // text[start, end) holds nothing else
  bool other = false;   // text[end] is something else
};

// The walk's steps after the first (each one W1 to W8 again), which depend
// on where they start and the state the first step left, not on the match:
// the matches inside one word all start them at the word's start.
struct LaterSteps {
  std::size_t from = std::string_view::npos;
  bool capital_seen = false;
  std::size_t lowercase_run = 0;
  bool line_crossed = false;
  // The outcome: capital_seen after the last step, and the last capital
  // word's start when a later step found one.
  bool capital_seen_after = false;
  std::optional<std::size_t> last_capital;
};

// What the left walks of one text share, so that the matches inside one long
// word read it once between them rather than once each (the word before each
// match of "AB-12-AB-12-..." is the whole run before it). Every memo gives
// the answer of reading afresh; a walk that cannot use one reads afresh.
struct WalkMemo {
  WalkMemo(const LegalFormData& data, ScreeningSets& sets)
      : complement_heads(data.institutional_complement_heads),
        role_heads(sets.role_heads),
        clause_noun_heads(sets.clause_noun_heads),
        sentence_verb_indicators(sets.sentence_verb_indicators),
        connector_words(sets.connector_words),
        and_connector_words(sets.and_connector_words),
        connector_prose_heads(sets.connector_prose_heads) {
    if (data.lowercase_bridge) lowercase_bridge.emplace(*data.lowercase_bridge);
  }
  lft::KeyLookup complement_heads;
  lft::NameWordRunMemo run;
  NumberScan number;
  LaterSteps later;
  TokenScan verbs;
  TokenScan after_verb;
  BreakScan breaks;
  TokenScan after_break;
  // The sets the walks look words up in, each its own screen with what it
  // learned of its entries' lengths: every lookup goes straight to its
  // set's screen. Those the candidates' screening also asks are its own
  // (one screen per set and text, shared by the walks and the screening).
  lft::ScreenedWordSet& role_heads;
  lft::ScreenedWordSet& clause_noun_heads;
  lft::ScreenedWordSet& sentence_verb_indicators;
  lft::ScreenedWordSet& connector_words;
  lft::ScreenedWordSet& and_connector_words;
  lft::ScreenedWordSet& connector_prose_heads;
  std::optional<lft::ScreenedWordSet> lowercase_bridge;  // when the data has the closed bridge
  // The byte length of the longest role head, read on the first line W2 looks at.
  std::optional<std::size_t> longest_role_head;
};

bool is_name_start_token(std::string_view token, bool digits_too, WalkMemo& memo) {
  if (digits_too && !token.empty() && is_ascii_digit(token.front())) return true;
  return lft::starts_with_capital(token) && !memo.role_heads.contains(token) &&
         !memo.clause_noun_heads.contains(token);
}

// Whether is_name_start_token gives every longer token with the start of
// `token` its answer for `token`: the opening digit or the missing capital
// settles it, or both sets refuse every word as long.
bool name_start_settled(std::string_view token, bool digits_too, const WalkMemo& memo) {
  if (digits_too && !token.empty() && is_ascii_digit(token.front())) return true;
  if (!lft::starts_with_capital(token)) return true;
  return memo.role_heads.refuses_from(token.size()) && memo.clause_noun_heads.refuses_from(token.size());
}

// Reads the tokens of text[scan.position, to) into `scan` (from `from`, a
// new search when the kept one began elsewhere or read past `to`): each
// closed token's `keep(start, end)`, when it has a value, is kept; with
// `first_only` the search stops at the first kept one. Tokens as
// next_word_token cuts them; the limit is a character boundary, so no
// character reaches across it.
template <class Keep>
void read_tokens(std::string_view text, std::size_t from, std::size_t to, bool first_only, TokenScan& scan, Keep keep) {
  if (scan.from != from || scan.position > to) scan = TokenScan{.from = from, .position = from};
  std::size_t p = scan.position;
  std::size_t open = scan.open_token;
  while (!(first_only && scan.kept) && p < to) {
    if (open != std::string_view::npos) {
      // Inside a token its ASCII characters only move the position: a token
      // of a run of legal forms grows by a few bytes per match.
      while (p < to && is_ascii_token_byte(text[p])) ++p;
      if (p >= to) break;
    }
    const lft::chars::At c = lft::chars::read_at(text, p);
    const bool in_token = c.len != 0 && is_token_char(c.cp);
    if (!in_token && open != std::string_view::npos) {
      if (auto k = keep(open, p)) scan.kept = k;
      open = std::string_view::npos;
    }
    if (in_token && open == std::string_view::npos) open = p;
    p += c.len != 0 ? c.len : 1;
  }
  scan.position = p;
  scan.open_token = open;
}

// The first token of text[from, to) that can start a name; `to` when none.
// Tokens as next_word_token cuts them with `to` as the limit.
std::uint64_t first_name_token(std::string_view text, std::size_t from, std::size_t to, bool digits_too,
                               TokenScan& scan, WalkMemo& memo) {
  const auto name_start = [&](std::size_t start, std::size_t end) {
    return is_name_start_token(text.substr(start, end - start), digits_too, memo);
  };
  read_tokens(text, from, to, true, scan, [&](std::size_t start, std::size_t end) -> std::optional<std::size_t> {
    if (name_start(start, end)) return start;
    return std::nullopt;
  });
  if (scan.kept) return *scan.kept;
  const std::size_t open = scan.open_token;
  if (open == std::string_view::npos || open >= scan.position) return to;
  if (scan.settled_token == open) return scan.settled_answer ? open : to;
  const std::string_view token = text.substr(open, scan.position - open);
  const bool answer = is_name_start_token(token, digits_too, memo);
  if (name_start_settled(token, digits_too, memo)) {
    scan.settled_token = open;
    scan.settled_answer = answer;
  }
  return answer ? open : to;
}

// Where the digits, "," and "." that open `word` end; the word's end when
// it holds nothing else.
std::size_t numeric_end(std::string_view text, const TextWord& word, WalkMemo& memo) {
  NumberScan& scan = memo.number;
  if (scan.start != word.start) scan = NumberScan{word.start, word.start};
  while (!scan.other && scan.end < word.end) {
    const char c = text[scan.end];
    if (is_ascii_digit(c) || c == ',' || c == '.') {
      ++scan.end;
    } else {
      scan.other = true;
    }
  }
  return std::min(scan.end, word.end);
}

// W9: the end of the last token of text[t, anchor) that starts with a
// lowercase letter and is a sentence verb; tokens as next_word_token cuts
// them with `anchor` as the limit (the last one ends at `anchor`).
std::optional<std::size_t> last_sentence_verb_end(std::string_view text, std::size_t t, std::size_t anchor,
                                                  WalkMemo& memo) {
  const auto is_verb = [&](std::size_t start, std::size_t end) {
    const std::string_view token = text.substr(start, end - start);
    auto c = at(token, 0);
    return c && lft::is_lower_letter(c->cp) && memo.sentence_verb_indicators.contains(token);
  };
  TokenScan& scan = memo.verbs;
  read_tokens(text, t, anchor, false, scan, [&](std::size_t start, std::size_t end) -> std::optional<std::size_t> {
    if (is_verb(start, end)) return end;
    return std::nullopt;
  });
  const std::size_t open = scan.open_token;
  if (open != std::string_view::npos && open < scan.position && is_verb(open, scan.position)) return scan.position;
  return scan.kept;
}

// W10's scan of text[start, anchor): none when a sentence end closes at
// `anchor` (the match is skipped); otherwise the position after the last
// sentence end, if any.
std::optional<std::optional<std::size_t>> last_sentence_break(std::string_view text, std::size_t start,
                                                              std::size_t anchor, WalkMemo& memo) {
  BreakScan& scan = memo.breaks;
  if (scan.from != start || scan.position > anchor) scan = BreakScan{.from = start, .position = start};
  std::size_t i = scan.position;
  std::size_t u = scan.upper;
  std::size_t l = scan.lower;
  char32_t previous = scan.previous;
  std::optional<std::size_t> last_break = scan.last_break;
  const auto keep = [&] { scan = BreakScan{start, i, u, l, previous, last_break}; };
  while (i < anchor) {
    const lft::chars::At c = lft::chars::read_at(text, i);
    if (c.len == 0) {
      ++i;
      previous = 0;
      continue;
    }
    if (vk::text::is_white_space_char(c.cp)) {  // lft::is_whitespace, without a call per character
      if (previous == U'.') {
        if (l >= 2 || u >= 2) {
          const std::size_t restart = i + c.len;
          if (restart >= anchor) {
            // Kept before this character: a later anchor reads it again.
            keep();
            return std::nullopt;
          }
          last_break = restart;
          u = l = 0;
          previous = 0;
          i = restart;
          continue;
        }
        u = l = 0;
      }
    } else if (lft::is_upper_letter(c.cp)) {
      u = previous == U'.' ? 1 : u + 1;
      l = 0;
    } else if (lft::is_lower_letter(c.cp)) {
      l = (previous != 0 && lft::is_upper_letter(previous)) || l > 0 ? l + 1 : 0;
      u = 0;
    }
    previous = c.cp;
    i += c.len;
  }
  keep();
  return last_break;
}

// W1 to W10; none when the match is skipped.
std::optional<WalkResult> left_walk(std::string_view text, std::uint64_t anchor, bool complement,
                                    const LegalFormData& data, WalkMemo& memo) {
  std::size_t cur = anchor;
  bool capital_seen = false;
  std::size_t last_capital = anchor;
  std::size_t lowercase_run = 0;
  bool line_crossed = false;
  std::optional<LaterSteps> later;  // the later steps' start, to be kept
  for (std::size_t step = 0; step < kMaxWalkSteps; ++step) {
    if (step == 1) {
      const LaterSteps& known = memo.later;
      if (known.from == cur && known.capital_seen == capital_seen && known.lowercase_run == lowercase_run &&
          known.line_crossed == line_crossed) {
        capital_seen = known.capital_seen_after;
        if (known.last_capital) last_capital = *known.last_capital;
        break;
      }
      later = LaterSteps{.from = cur,
                         .capital_seen = capital_seen,
                         .lowercase_run = lowercase_run,
                         .line_crossed = line_crossed,
                         .last_capital = last_capital};
    }
    auto word = lft::find_preceding_name_word(text, cur, step == 0, data, memo.run);
    if (!word) break;
    // W2
    const std::string_view gap = text.substr(word->end, cur - word->end);
    if (const std::size_t nl_in_gap = gap.rfind('\n'); nl_in_gap != std::string_view::npos) {
      const std::size_t lf = word->end + nl_in_gap;
      const std::size_t prev = lf == 0 ? std::string_view::npos : text.rfind('\n', lf - 1);
      const std::size_t line_start = prev == std::string_view::npos ? 0 : prev + 1;
      if (!memo.longest_role_head) memo.longest_role_head = lft::longest_word(data.role_heads);
      if (role_head_pieces(trim_ws(text.substr(line_start, lf - line_start)), data, *memo.longest_role_head) >= 2)
        break;
      if (line_crossed) break;
      line_crossed = true;
    }
    if (gap.find(',') != std::string_view::npos && is_title_before_comma(text, word->end, data)) break;
    // W3
    auto first = at(word->text, 0);
    if (!first) break;
    if (!vk::text::is_alphabetic_letter(first->cp) && !(first->cp >= '0' && first->cp <= '9') &&
        !memo.connector_words.contains(word->text)) {
      break;
    }
    // W4
    if (ends_walk_as_number(text, *word, numeric_end(text, *word, memo))) break;
    // W5
    const bool lower_start = lft::is_lower_letter(first->cp) && vk::text::is_alphabetic_letter(first->cp);
    bool bridged = false;
    if (lower_start && capital_seen) {
      if (memo.lowercase_bridge && !memo.lowercase_bridge->contains(word->text)) break;
      if (word->end < cur && (text[word->end] == ';' || text[word->end] == ',') &&
          data.normalized_suffix_words.contains(lft::normalize_legal_form_key(word->text))) {
        break;
      }
      bridged = true;
    }
    // W6
    if (memo.connector_words.contains(word->text)) {
      const bool and_word = memo.and_connector_words.contains(word->text);
      auto run = lft::letter_run_at(text, cur);
      const bool company = run && lft::in_set(data.company_suffix_words, *run);
      if (lft::is_clause_connector(text, *word, data)) break;
      if (and_word && !company && lft::follows_initial(text, word->start)) break;
      auto previous = lft::find_preceding_name_word(text, word->start, false, data, memo.run);
      if (and_word && previous &&
          (memo.clause_noun_heads.contains(previous->text) ||
           memo.connector_prose_heads.contains(previous->text))) {
        break;
      }
      if (previous && data.normalized_suffix_words.contains(lft::normalize_legal_form_key(previous->text))) break;
    }
    // W7
    if (lft::starts_with_capital(word->text)) {
      capital_seen = true;
      last_capital = word->start;
      lowercase_run = 0;
    } else if (lower_start) {
      if (bridged) {
        if (lowercase_run >= kMaxBridgedRun) break;
        ++lowercase_run;
        capital_seen = true;
      } else {
        capital_seen = false;
      }
    } else {
      lowercase_run = 0;
    }
    cur = word->start;  // W8
  }
  if (later) {
    // Every capital word a later step finds starts before `from`, so an
    // unchanged last_capital means none was found.
    later->capital_seen_after = capital_seen;
    if (later->last_capital == last_capital) later->last_capital.reset();
    else later->last_capital = last_capital;
    memo.later = *later;
  }
  // W9
  const std::uint64_t t = capital_seen && last_capital < anchor ? last_capital : anchor;
  if (t == anchor && !complement) return std::nullopt;
  std::uint64_t start = t;
  if (auto verb_end = last_sentence_verb_end(text, t, anchor, memo)) {
    start = first_name_token(text, *verb_end, anchor, false, memo.after_verb, memo);
  }
  // W10
  if (start < anchor) {
    auto last_break = last_sentence_break(text, start, anchor, memo);
    if (!last_break) return std::nullopt;
    if (*last_break) start = first_name_token(text, **last_break, anchor, true, memo.after_break, memo);
  }
  return WalkResult{start, start != t};
}

// Two capitals after a town and its comma and before a ZIP code are a US state ("Lake Jacobtown, AS 73932",
// "Jamesstad, NV 58131-2040"), not the Norwegian AS or the Dutch NV: the address keeps its line.
bool is_state_before_zip(std::string_view text, std::uint64_t start, std::uint64_t end) noexcept {
  constexpr std::size_t kZipDigits = 5;
  if (end - start != 2 || start < 2 || text.substr(start - 2, 2) != ", ") return false;
  if (!std::all_of(text.begin() + start, text.begin() + end, [](char c) { return c >= 'A' && c <= 'Z'; })) return false;
  if (end >= text.size() || text[end] != ' ') return false;
  const std::string_view after = text.substr(end + 1);
  return std::min(after.find_first_not_of("0123456789"), after.size()) == kZipDigits;
}

std::optional<LegalFormCandidate> scan_match(std::string_view text, std::uint64_t start, std::uint64_t end,
                                             const LegalFormData& data, WalkMemo& memo) {
  const std::uint64_t anchor = anchor_of(text, start);
  // M4, M5
  if (auto c = before(text, start)) {
    if (vk::text::is_alphanumeric_char(c->cp)) return std::nullopt;
    if (c->cp == '.' && start >= 1) {
      auto p = before(text, start - 1);
      if (p && vk::text::is_alphabetic_letter(p->cp)) return std::nullopt;
    }
  }
  if (auto c = at(text, end); c && vk::text::is_alphanumeric_char(c->cp)) return std::nullopt;
  if (is_state_before_zip(text, start, end)) return std::nullopt;
  // M6
  const std::uint64_t name_end = complement_end(text, start, end, data, memo.complement_heads);
  const bool complement = anchor == start && name_end > end && lft::starts_with_capital(text.substr(start, end - start));
  // M7, M8
  auto walk = left_walk(text, anchor, complement, data, memo);
  if (!walk) return std::nullopt;
  if (walk->name_start > anchor || (walk->name_start == anchor && !complement)) return std::nullopt;
  return LegalFormCandidate{.name_start = walk->name_start,
                            .anchor = anchor,
                            .match_start = start,
                            .match_end = end,
                            .name_end = name_end,
                            .start_moved = walk->start_moved};
}

}  // namespace

std::optional<LegalFormCandidate> scan_legal_form_match(std::string_view text, std::uint64_t start,
                                                        std::uint64_t end, const LegalFormData& data) {
  ScreeningSets sets(data);
  WalkMemo fresh(data, sets);
  return scan_match(text, start, end, data, fresh);
}

namespace {

// A candidate as the scans of a match list hold it, in 20 bytes instead of
// 48: a run of legal forms gives one every few bytes. Exact for every
// candidate of a match: the match offsets have 32 bits, as a SearchMatch's
// do; the walk's start and the anchor lie at or before the match start; and
// the name ends at the match end or at most kComplementBytes after it.
struct PackedCandidate {
  std::uint32_t name_start;
  std::uint32_t anchor;
  std::uint32_t match_start;
  std::uint32_t match_end;
  std::uint8_t complement;  // name_end - match_end
  bool start_moved;
  bool head_match = false;  // the match is an institutional head: set by the overlap filter

  static_assert(kComplementBytes <= std::numeric_limits<std::uint8_t>::max());
  static PackedCandidate of(const LegalFormCandidate& c) noexcept {
    return PackedCandidate{.name_start = static_cast<std::uint32_t>(c.name_start),
                           .anchor = static_cast<std::uint32_t>(c.anchor),
                           .match_start = static_cast<std::uint32_t>(c.match_start),
                           .match_end = static_cast<std::uint32_t>(c.match_end),
                           .complement = static_cast<std::uint8_t>(c.name_end - c.match_end),
                           .start_moved = c.start_moved};
  }
  std::uint64_t name_end() const noexcept { return std::uint64_t{match_end} + complement; }
  LegalFormCandidate widen() const noexcept {
    return LegalFormCandidate{.name_start = name_start,
                              .anchor = anchor,
                              .match_start = match_start,
                              .match_end = match_end,
                              .name_end = name_end(),
                              .start_moved = start_moved};
  }
};

// The scan of a match list, into packed records.
std::expected<std::vector<PackedCandidate>, CoreError> scan_packed(std::span<const SearchMatch> matches,
                                                                   std::uint32_t slice_start, std::uint32_t slice_end,
                                                                   std::string_view text, const LegalFormData& data,
                                                                   ScreeningSets& sets) {
  // One pass checks every offset and whether the matches of the slice come
  // in start order (the usual case): then they are walked where they lie,
  // and no list of them is made.
  const auto in_slice = [&](const SearchMatch& m) {
    return m.pattern >= slice_start && m.pattern < slice_end && m.start <= m.end;  // a reversed match covers nothing
  };
  std::size_t count = 0;
  bool sorted = true;
  std::uint32_t last_start = 0;
  for (const SearchMatch& m : matches) {
    if (m.pattern < slice_start || m.pattern >= slice_end) continue;
    for (std::uint32_t offset : {m.start, m.end}) {
      if (offset > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(offset));
      if (!lft::chars::boundary(text, offset)) return std::unexpected(CoreError::byte_offset_not_char_boundary(offset));
    }
    if (!in_slice(m)) continue;
    if (count > 0 && m.start < last_start) sorted = false;
    last_start = m.start;
    ++count;
  }
  WalkMemo memo(data, sets);
  // The list is reserved for a candidate per match instead of doubling (the
  // reserve that stays unwritten never becomes resident): a run of legal
  // forms gives a candidate every few bytes.
  std::vector<PackedCandidate> candidates;
  candidates.reserve(count);
  if (sorted) {
    for (const SearchMatch& m : matches) {
      if (!in_slice(m)) continue;
      if (auto candidate = scan_match(text, m.start, m.end, data, memo)) candidates.push_back(PackedCandidate::of(*candidate));
    }
    return candidates;
  }
  // The memos serve walks that move forward through the text; the candidates
  // keep the order of their matches, which the overlap filter's ties follow.
  // Each candidate's match is kept to put them back in match order, and no
  // second list of candidates is held beside the first.
  std::vector<std::uint32_t> order;
  order.reserve(count);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (in_slice(matches[i])) order.push_back(static_cast<std::uint32_t>(i));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return matches[a].start < matches[b].start; });
  std::vector<std::uint32_t> match_of;
  for (const std::uint32_t i : order) {
    const auto candidate = scan_match(text, matches[i].start, matches[i].end, data, memo);
    if (!candidate) continue;
    candidates.push_back(PackedCandidate::of(*candidate));
    match_of.push_back(i);
  }
  std::vector<std::uint32_t>().swap(order);
  // The index sort reads each record's match through its place in the list,
  // which stays put until the order is found.
  stable_sort_moving_once(candidates, [&](const PackedCandidate& a, const PackedCandidate& b) {
    return match_of[static_cast<std::size_t>(&a - candidates.data())] <
           match_of[static_cast<std::size_t>(&b - candidates.data())];
  });
  return candidates;
}

}  // namespace

std::expected<std::vector<LegalFormCandidate>, CoreError> scan_legal_form_matches(std::span<const SearchMatch> matches,
                                                                                  std::uint32_t slice_start,
                                                                                  std::uint32_t slice_end,
                                                                                  std::string_view text,
                                                                                  const LegalFormData& data) {
  ScreeningSets sets(data);
  auto packed = scan_packed(matches, slice_start, slice_end, text, data, sets);
  if (!packed) return std::unexpected(std::move(packed.error()));
  std::vector<LegalFormCandidate> candidates;
  candidates.reserve(packed->size());
  for (const PackedCandidate& c : *packed) candidates.push_back(c.widen());
  return candidates;
}

namespace {

// The name end of either form of a candidate.
std::uint64_t name_end_of(const LegalFormCandidate& c) noexcept { return c.name_end; }
std::uint64_t name_end_of(const PackedCandidate& c) noexcept { return c.name_end(); }
// Keeps the overlap filter's head test with the packed form, for the extent.
void keep_head_match(LegalFormCandidate&, bool) noexcept {}
void keep_head_match(PackedCandidate& c, bool head) noexcept { c.head_match = head; }

// The candidates of a run of legal forms come every few bytes: both sorts
// find the order on indexes and move each record once, so that no second
// list of records is held beside the first.
//
// The candidates of one name start come with their ends ascending (a run of
// legal forms inside one long word gives a candidate per match, all from the
// word's start), the reverse of this order: the indexes are sorted by one
// key, the name start above the end's complement below, a radix sort
// instead of a comparison sort. Offsets past 32 bits take the comparison.
template <class Candidate>
void sort_by_start_then_end_desc(std::vector<Candidate>& c) {
  const auto less = [](const Candidate& a, const Candidate& b) {
    if (a.name_start != b.name_start) return a.name_start < b.name_start;
    return name_end_of(a) > name_end_of(b);
  };
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  const bool narrow = std::all_of(c.begin(), c.end(), [](const Candidate& x) {
    return std::uint64_t{x.name_start} <= kLargest && name_end_of(x) <= kLargest;
  });
  if (!narrow) {
    stable_sort_moving_once(c, less);
    return;
  }
  // Each stretch whose neighbours all stand in strictly reversed order is
  // turned around first: its records differ from one another, and the
  // stable order is the same. A list of such stretches is then in order.
  for (std::size_t i = 0; i + 1 < c.size();) {
    std::size_t j = i;
    while (j + 1 < c.size() && less(c[j + 1], c[j])) ++j;
    if (j > i) std::reverse(c.begin() + static_cast<std::ptrdiff_t>(i), c.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    i = j + 1;
  }
  if (std::is_sorted(c.begin(), c.end(), less)) return;
  std::vector<std::uint32_t> order(c.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  vk::text::stable_sort_by_key(order, [&c](std::uint32_t i) {
    return (std::uint64_t{c[i].name_start} << 32) | (kLargest - name_end_of(c[i]));
  });
  apply_order_moving_once(c, order);
}

template <class Candidate>
void sort_by_start_then_end(std::vector<Candidate>& c) {
  stable_sort_moving_once(c, [](const Candidate& a, const Candidate& b) {
    if (a.name_start != b.name_start) return a.name_start < b.name_start;
    return name_end_of(a) < name_end_of(b);
  });
}

std::vector<std::uint64_t> separator_offsets(std::string_view text) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',' || text[i] == ';') out.push_back(i);
  }
  return out;
}

std::uint64_t next_separator(const std::vector<std::uint64_t>& separators, std::uint64_t from) {
  auto it = std::lower_bound(separators.begin(), separators.end(), from);
  return it == separators.end() ? std::numeric_limits<std::uint64_t>::max() : *it;
}

// The first "," or ";" at or after each candidate's match end, found in
// one sweep from the first of those ends instead of an index of every
// separator of the text: a separator found past the next end answers that
// end too, so no byte is read twice. Only the separators found are kept:
// the first one at or after an end is the first kept one at or after it,
// since every kept one is a separator, and each end's own answer is kept.
// A run of legal forms with no separator after it keeps nothing.
class NextSeparators {
 public:
  template <class Candidate>
  NextSeparators(std::string_view text, const std::vector<Candidate>& candidates) {
    if (candidates.empty()) return;
    // No separator at or after the first end is none after any end: the
    // ends need no order (a run of legal forms with nothing after it).
    std::uint64_t first_end = std::numeric_limits<std::uint64_t>::max();
    for (const Candidate& c : candidates) first_end = std::min<std::uint64_t>(first_end, c.match_end);
    if (lft::chars::find_comma_or_semicolon(text, first_end) == std::string_view::npos) return;
    std::vector<std::uint64_t> ends;
    ends.reserve(candidates.size());
    for (const Candidate& c : candidates) ends.push_back(c.match_end);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::uint64_t found = 0;
    bool searched = false;
    for (const std::uint64_t end : ends) {
      if (searched && found >= end) continue;
      const std::size_t p = lft::chars::find_comma_or_semicolon(text, end);
      searched = true;
      if (p == std::string_view::npos) break;  // no separator after this end, nor after any later one
      found = p;
      found_.push_back(found);
    }
  }
  // The separator for `match_end`, one of the candidates' ends; none: the
  // largest value.
  std::uint64_t after(std::uint64_t match_end) const {
    const auto it = std::lower_bound(found_.begin(), found_.end(), match_end);
    return it == found_.end() ? std::numeric_limits<std::uint64_t>::max() : *it;
  }

 private:
  std::vector<std::uint64_t> found_;  // ascending, no repeats
};

// Prefix maximum over ranks 1..n.
class PrefixMax {
 public:
  explicit PrefixMax(std::size_t n) : tree_(n + 1, 0) {}
  void raise(std::size_t rank, std::uint64_t value) {
    for (; rank < tree_.size(); rank += rank & (~rank + 1)) tree_[rank] = std::max(tree_[rank], value);
  }
  std::uint64_t max_upto(std::size_t rank) const {
    std::uint64_t best = 0;
    for (; rank > 0; rank -= rank & (~rank + 1)) best = std::max(best, tree_[rank]);
    return best;
  }

 private:
  std::vector<std::uint64_t> tree_;
};

// Overlap reduction of the candidates, in their own list: the kept ones,
// sorted by name start and then name end ascending.
template <class Candidate>
void filter_candidates(std::vector<Candidate>& candidates, std::string_view text, const LegalFormData& data) {
  sort_by_start_then_end_desc(candidates);
  std::vector<bool> institutional(candidates.size());
  std::vector<std::uint64_t> heads;
  lft::KeyLookup head_keys(data.institutional_heads);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    institutional[i] =
        lft::is_institutional_head_span(candidates[i].match_start, candidates[i].match_end, text, data, head_keys);
    if (institutional[i]) heads.push_back(candidates[i].match_start);
  }
  std::sort(heads.begin(), heads.end());
  const NextSeparators separators(text, candidates);
  PrefixMax stored(heads.size());
  std::uint64_t reach = 0;
  // The kept candidates are moved to the front of the list as it is walked.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    Candidate c = candidates[i];
    keep_head_match(c, institutional[i]);
    const std::uint64_t name_end = name_end_of(c);
    if (name_end <= reach) continue;
    const std::uint64_t n = separators.after(c.match_end);
    // Ranks 1..r hold the heads whose match start is <= n.
    const std::size_t r = static_cast<std::size_t>(std::upper_bound(heads.begin(), heads.end(), n) - heads.begin());
    if (r > 0 && name_end <= stored.max_upto(r)) continue;
    if (institutional[i]) {
      const std::size_t rank =
          static_cast<std::size_t>(std::lower_bound(heads.begin(), heads.end(), c.match_start) - heads.begin()) + 1;
      stored.raise(rank, name_end);
    } else {
      reach = std::max(reach, name_end);
    }
    candidates[kept++] = c;
  }
  // The records of a long run mostly overlap one another: what the later
  // steps keep is held without the room of the dropped ones.
  candidates.resize(kept);
  if (kept < candidates.capacity() / 2) candidates.shrink_to_fit();
  sort_by_start_then_end(candidates);
}

}  // namespace

std::vector<LegalFormCandidate> filter_legal_form_candidates(std::vector<LegalFormCandidate> candidates,
                                                             std::string_view text, const LegalFormData& data) {
  filter_candidates(candidates, text, data);
  return candidates;
}

std::vector<LegalFormCandidate> filter_legal_form_candidates_naive(std::vector<LegalFormCandidate> candidates,
                                                                   std::string_view text,
                                                                   const LegalFormData& data) {
  // The plain comparison sort, as the twin of the fast one.
  std::stable_sort(candidates.begin(), candidates.end(), [](const LegalFormCandidate& a, const LegalFormCandidate& b) {
    if (a.name_start != b.name_start) return a.name_start < b.name_start;
    return a.name_end > b.name_end;
  });
  const auto separators = separator_offsets(text);
  std::vector<std::pair<LegalFormCandidate, bool>> kept;
  for (const LegalFormCandidate& c : candidates) {
    const std::uint64_t n = next_separator(separators, c.match_end);
    bool dropped = false;
    for (const auto& [k, inst] : kept) {
      if (!inst && c.name_end <= k.name_end) dropped = true;
      if (inst && k.match_start <= n && c.name_end <= k.name_end) dropped = true;
    }
    if (dropped) continue;
    kept.emplace_back(c, lft::is_institutional_head_span(c.match_start, c.match_end, text, data));
  }
  std::vector<LegalFormCandidate> out;
  for (const auto& [k, inst] : kept) out.push_back(k);
  sort_by_start_then_end(out);
  return out;
}

void remove_duplicate_legal_form_findings(Findings& findings) {
  // Of the findings that start at one offset, the first of those that end
  // furthest is kept (a repeated span and every shorter one at its start are
  // dropped): found on an order of positions by start, end descending and
  // position, the first of each start's run, without a hash of the spans.
  // The kept findings keep their order.
  std::vector<std::size_t> order(findings.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&findings](std::size_t a, std::size_t b) {
    const Finding& x = findings[a];
    const Finding& y = findings[b];
    if (x.start != y.start) return x.start < y.start;
    if (x.end != y.end) return x.end > y.end;
    return a < b;
  });
  std::vector<bool> keep(findings.size(), false);
  for (std::size_t i = 0; i < order.size(); ++i)
    if (i == 0 || findings[order[i]].start != findings[order[i - 1]].start) keep[order[i]] = true;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) findings[kept] = std::move(findings[i]);
    ++kept;
  }
  findings.erase(findings.begin() + static_cast<std::ptrdiff_t>(kept), findings.end());
}

std::expected<Findings, CoreError> detect_legal_forms(std::span<const SearchMatch> matches, std::uint32_t slice_start,
                                                      std::uint32_t slice_end, std::string_view text,
                                                      const LegalFormData& data) {
  if (data.suffixes.empty()) return Findings{};
  ScreeningSets sets(data);
  auto candidates = scan_packed(matches, slice_start, slice_end, text, data, sets);
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  filter_candidates(*candidates, text, data);
  Findings findings;
  for (const PackedCandidate& packed : *candidates) {
    const LegalFormCandidate candidate = packed.widen();
    auto screened = screen_legal_form_candidate(text, candidate, data, sets);
    if (!screened) continue;
    const auto [e, s] = *screened;
    const std::string_view whole = text.substr(candidate.name_start, e - candidate.name_start);
    std::string_view rest = text.substr(s, e - s);
    while (!rest.empty()) {
      auto c = before(rest, rest.size());
      if (!c || !lft::is_whitespace(c->cp)) break;
      rest.remove_suffix(c->len);
    }
    resolve_organization_extent(findings, text, candidate, packed.head_match, whole, s, rest, data);
  }
  remove_duplicate_legal_form_findings(findings);
  return findings;
}

namespace {

// The legal-form data, declared both as an input and as a support part.
std::expected<const LegalFormData*, CoreError> declared_legal_form_data(const DetectorContext& ctx) {
  const auto& support = ctx.spec().support_data;
  const bool as_input = std::find(ctx.spec().inputs.begin(), ctx.spec().inputs.end(), InputId::LegalFormData) !=
                        ctx.spec().inputs.end();
  const bool as_part = std::find(support.begin(), support.end(), SupportDataId::LegalForm) != support.end();
  if (!as_input || !as_part) {
    return std::unexpected(CoreError::static_data_field_invalid(
        "detector rule inputs", "detector LegalForm accessed undeclared input LegalFormData"));
  }
  return ctx.legal_form_data();
}

}  // namespace

std::expected<bool, CoreError> gate_legal_form_detector(const DetectorContext& ctx) {
  auto matches = ctx.regex_matches();
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (matches->empty()) return false;
  auto data = declared_legal_form_data(ctx);
  if (!data) return std::unexpected(std::move(data.error()));
  return *data != nullptr;
}

std::expected<DetectorOutput, CoreError> run_legal_form_detector(const DetectorContext& ctx, const DependencyView&,
                                                                 DiagnosticsCollector*) {
  const auto started = MonotonicClock::now();
  auto data = declared_legal_form_data(ctx);
  if (!data) return std::unexpected(std::move(data.error()));
  if (*data == nullptr) return emit_rule_findings({}, elapsed_us_since(started));
  auto matches = ctx.regex_matches();
  if (!matches) return std::unexpected(std::move(matches.error()));
  auto text = ctx.full_text();
  if (!text) return std::unexpected(std::move(text.error()));
  vk::prepared::CorePatternSlice slice;
  if (const auto* prepared = ctx.prepared()) slice = prepared->slices.legal_forms;
  auto findings = detect_legal_forms(*matches, slice.start, slice.end, *text, **data);
  if (!findings) return std::unexpected(std::move(findings.error()));
  return emit_rule_findings(std::move(*findings), elapsed_us_since(started));
}

}  // namespace vk::core
