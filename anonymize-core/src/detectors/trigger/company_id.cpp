// The company-id-value strategy: a registration or company identifier after
// the trigger, read byte by byte with chunk decisions at every space and a
// bounded look at what follows.
#include <algorithm>
#include <array>

#include <vk/core/trigger.hpp>
#include <vk/text/letters.hpp>

#include "trigger_text.hpp"

namespace vk::core::trigger_rules {

namespace {

namespace tt = trigger_text;

// Longest identifier (spaces between chunks included), chunk and letter run.
constexpr std::size_t kMaxIdentifierBytes = 128;
// Counts letters in a row. A digit, a separator or an accepted gap starts the count again, so
// "AB-CD" has runs of two, not one of four.
constexpr std::size_t kMaxLetterRun = 12;
// Counts the letters before the first digit, added up across gaps and separators, unlike the run
// above.
constexpr std::size_t kMaxLeadingLetters = 12;
// The lookahead after a digit chunk: its horizon, and how far beyond it.
constexpr std::size_t kHorizon = 128;
// Caps the work on long texts: bytes past horizon plus this many have no say in the decision.
constexpr std::size_t kFarBytes = 512;
constexpr std::size_t kFarWhiteSpace = 127;
// A follower token longer than this many characters is long.
constexpr std::size_t kLongToken = 128;

bool is_digit_byte(char c) { return c >= '0' && c <= '9'; }
bool is_letter_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The underscore belongs here although the scan in extract_company_id_value does not accept it: a
// chunk holding one is then seen whole, and decide_chunk can refuse it.
bool is_chunk_byte(char c) {
  return is_digit_byte(c) || is_letter_byte(c) || c == '-' || c == '.' || c == '/' || c == '_';
}

bool is_closing_mark(char32_t c) {
  return std::u32string_view(U"!\"'),.:;?]}\u00AB\u00BB\u2026\u2039\u203A").find(c) != std::u32string_view::npos ||
         (c >= 0x2018 && c <= 0x201F);
}

bool is_quote_mark(char32_t c) {
  return c == '"' || c == '\'' || c == 0xAB || c == 0xBB || (c >= 0x2018 && c <= 0x201F) || c == 0x2039 ||
         c == 0x203A;
}

// What a follower token holds. All marks stay false when no token starts at once, which the quote,
// bracket and dash rules of is_identifier_follower accept.
struct TokenMarks {
  bool numeric = false;
  bool alphanumeric = false;
  bool capital = false;
  bool long_token = false;
};

TokenMarks follower_token_marks(std::string_view t) {
  TokenMarks marks;
  auto first = tt::at(t, 0);
  if (!first || tt::is_ws(first->cp) || is_closing_mark(first->cp)) return marks;
  marks.capital = tt::is_upper_letter(first->cp);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < t.size();) {
    auto c = tt::at(t, i);
    if (!c || tt::is_ws(c->cp) || is_closing_mark(c->cp)) break;
    // A token of exactly 128 characters passes; the 129th sets the mark and ends the walk, so the
    // other marks describe the first 128.
    if (chars == kLongToken) {
      marks.long_token = true;
      break;
    }
    ++chars;
    if (tt::is_digit(c->cp) || (c->cp >= 0x80 && vk::unicode::is_numeric(c->cp))) marks.numeric = true;
    if (vk::text::is_alphanumeric_char(c->cp)) marks.alphanumeric = true;
    i = c->end();
  }
  return marks;
}

// Tells whether an identifier may end right before r. The end of the text is fine, an undecodable
// start is not, and a letter, digit, hyphen or slash falls through to the final refusal.
bool is_identifier_follower(std::string_view r) {
  auto c = tt::at(r, 0);
  if (r.empty()) return true;
  if (!c) return false;
  // Quotes are left out of this set although they close tokens, because what comes after a quote
  // still matters.
  if (tt::is_ws(c->cp) || std::u32string_view(U"!),.:;?]}\u2026").find(c->cp) != std::u32string_view::npos) return true;
  const TokenMarks marks = follower_token_marks(r.substr(c->len));
  // The token is read from behind the mark: 12345" with a space after it passes, 12345"7 does not.
  if (is_quote_mark(c->cp)) return !marks.numeric && !marks.long_token;
  // An opening bracket or long dash may introduce a remark, but not a number or a capitalised
  // word: "(alt)" passes, "(Berlin)" and "(2)" do not.
  if (c->cp == '(' || c->cp == '[' || c->cp == '{' || c->cp == 0x2014 || c->cp == 0x2015) {
    return !marks.numeric && !marks.capital && !marks.long_token;
  }
  // Short dashes join words more tightly, so a single letter or digit in the token behind them is
  // enough to refuse.
  if (c->cp >= 0x2010 && c->cp <= 0x2013) return !marks.alphanumeric && !marks.long_token;
  return false;
}

// Group means that a further digit group follows which could continue the identifier. Bad makes
// judge_digit_chunk refuse the whole value.
enum class Look { Clear, Group, Bad };

std::optional<unsigned> parse_four_digits(std::string_view s) {
  if (s.size() != 4 || !std::all_of(s.begin(), s.end(), is_digit_byte)) return std::nullopt;
  return static_cast<unsigned>((s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0'));
}

// Beyond the horizon: white space, then a follower or a token without digits.
Look far_lookahead(std::string_view s, bool horizon_form) {
  // A character cut by the horizon cannot be judged from its second half.
  if (!tt::boundary(s, std::min(kHorizon, s.size()))) return Look::Bad;
  if (s.size() <= kHorizon) return Look::Clear;
  // The window end then steps back to a character boundary, so that its last character decodes
  // whole.
  std::size_t end = std::min(s.size(), kHorizon + kFarBytes);
  while (end > kHorizon && !tt::boundary(s, end)) --end;
  const std::string_view part = s.substr(kHorizon, end - kHorizon);
  if (part.empty()) return Look::Clear;
  std::size_t p = 0;
  std::size_t skipped = 0;
  while (auto c = tt::at(part, p)) {
    if (!tt::is_ws(c->cp)) break;
    // 127 white space characters pass, the 128th refuses.
    if (++skipped > kFarWhiteSpace) return Look::Bad;
    p = c->end();
  }
  if (p >= part.size()) return Look::Clear;
  const std::string_view from = part.substr(p);
  // Here the chunk ended exactly at the horizon and this text touches it, so it must pass as a
  // follower. The exception for plain words below needs a gap.
  if (horizon_form && skipped == 0) return is_identifier_follower(part) ? Look::Clear : Look::Bad;
  if (is_identifier_follower(from)) return Look::Clear;
  auto c = tt::at(from, 0);
  // A separate word is harmless when it holds no numeric character, such as "Berlin" after the
  // gap.
  if (c && vk::text::is_alphanumeric_char(c->cp) && !follower_token_marks(from).numeric) return Look::Clear;
  return Look::Bad;
}

// What follows a digit chunk ending at q: clear, another digit group, or bad.
Look digit_group_lookahead(std::string_view s, std::size_t q, bool lenient) {
  if (q > kHorizon) return Look::Bad;
  if (q == kHorizon) return far_lookahead(s, true);
  const std::size_t limit = std::min(s.size(), kHorizon);
  std::size_t p = q;
  while (p < limit && (s[p] == ' ' || s[p] == '\t')) ++p;
  // The blanks ran to the limit. Either the text ends before the horizon, or the decision needs
  // the bytes beyond it.
  if (p >= limit) return s.size() >= kHorizon ? far_lookahead(s, false) : Look::Clear;
  if (!is_digit_byte(s[p])) return Look::Clear;
  // The run is counted up to the horizon at most, which is why the byte after it can still be a
  // digit.
  std::size_t d = p;
  while (d < kHorizon && d < s.size() && is_digit_byte(s[d])) ++d;
  if (d < s.size()) {
    const char after = s[d];
    // The digits belong to a longer token, as in "12a" or "12-3". A dot is not listed, so "345."
    // still counts as a group.
    if (is_digit_byte(after) || is_letter_byte(after) || after == '-' || after == '/' || after == '_') return Look::Bad;
  }
  const std::size_t run = d - p;
  if (lenient) {
    // A year after a digits-only identifier is not part of it: in "12 345 2019" the lookahead
    // behind "345" is clear.
    if (auto year = parse_four_digits(s.substr(p, run)); year && *year >= 1900 && *year <= 2099) return Look::Clear;
  }
  // By length of the next run: one digit is bad, two or three are a group, and four or more are a
  // group in strict mode but bad in lenient mode.
  if (run == 1) return Look::Bad;
  if (run <= 3) return Look::Group;
  return lenient ? Look::Bad : Look::Group;
}

// Three digit groups split by two equal separators, shaped as a date,
// optionally followed by "T" and a time.
bool is_date_chunk(std::string_view chunk) {
  // Holds the digit count of each group; an empty group is no date.
  std::array<std::size_t, 3> groups{};
  char separator = 0;
  std::size_t i = 0;
  for (std::size_t g = 0; g < 3; ++g) {
    const std::size_t from = i;
    while (i < chunk.size() && is_digit_byte(chunk[i])) ++i;
    groups[g] = i - from;
    if (groups[g] == 0) return false;
    if (g == 2) break;
    if (i >= chunk.size() || (chunk[i] != '-' && chunk[i] != '.' && chunk[i] != '/')) return false;
    if (g == 0) separator = chunk[i];
    // Both separators must be equal: "12.03.2024" goes on, "12.03-2024" does not.
    if (chunk[i] != separator) return false;
    ++i;
  }
  if (i < chunk.size() && chunk[i] != 'T') return false;
  // "2024-03-12" has groups 4, 2, 2 and "12.03.24" has 2, 2, 2. "123.456.789" fits neither shape
  // and stays an identifier.
  const bool year_first = groups[0] == 4 && groups[1] <= 2 && groups[2] <= 2;
  const bool year_last = groups[0] <= 2 && groups[1] <= 2 && (groups[2] == 2 || groups[2] == 4);
  return year_first || year_last;
}

// Take lets the scan go on into the chunk, End closes the identifier before the gap, and Reject
// gives up the value altogether.
enum class Decision { Take, End, Reject };

// Describes the bytes before the current gap. The chunk being judged is not counted in it yet.
struct ScanState {
  std::size_t digits = 0;
  std::size_t letters = 0;
  std::size_t leading_letters = 0;
  std::size_t letter_run = 0;
  std::size_t longest_run = 0;
  bool separators = false;
  std::size_t digit_boundaries = 0;  // space boundaries reached while the identifier held digits only
  bool mixed = false;                // digits together with letters or separators at a boundary
};

std::size_t longest_letter_run(std::string_view chunk) {
  std::size_t run = 0, longest = 0;
  for (char c : chunk) {
    run = is_letter_byte(c) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Judges a chunk of c digits. The identifier so far is mixed, digits only, or without digits, and
// each case has its own rule.
Decision judge_digit_chunk(const ScanState& st, std::size_t c, std::string_view s, std::size_t after_chunk) {
  if (st.mixed) {
    if (st.digits == 0) return Decision::End;
    if (c == 1) return Decision::Reject;
    // In "HRB12 345 6" the single digit after "345" is bad, so the value is dropped instead of
    // being cut short.
    return digit_group_lookahead(s, after_chunk, false) == Look::Bad ? Decision::Reject : Decision::Take;
  }
  if (c == 1) return Decision::End;
  // Digits-only identifiers grow by groups of two or three: "12 345 678" takes "345" because a
  // group follows, then "678" because it is the second boundary.
  if ((c == 2 || c == 3) && st.digit_boundaries >= 1) {
    const Look look = digit_group_lookahead(s, after_chunk, true);
    if (look == Look::Bad) return Decision::Reject;
    if (look == Look::Group) return Decision::Take;
    // With one boundary and nothing more to come, the first group must be short: "12 345" is
    // joined, "12345 678" ends at "12345".
    const bool short_head = st.digit_boundaries == 1 && (st.digits == 2 || st.digits == 3);
    return st.digit_boundaries > 1 || short_head ? Decision::Take : Decision::End;
  }
  if (st.digits > 0) return Decision::End;
  // Without digits so far, a short prefix takes the number: "HRB 12345" is one value, while
  // "Nummer 12345" ends before its first digit and fails later.
  return st.leading_letters >= 1 && st.leading_letters <= 3 ? Decision::Take : Decision::End;
}

// The order of the tests matters: length and underscore come first, then chunks with separators,
// then letters mixed with digits. Pure digits are left to judge_digit_chunk.
Decision decide_chunk(const ScanState& st, std::string_view chunk, std::string_view s, std::size_t after_chunk) {
  const bool only_letters = std::all_of(chunk.begin(), chunk.end(), is_letter_byte);
  if (chunk.size() > kMaxIdentifierBytes) return only_letters ? Decision::End : Decision::Reject;
  const bool has_digit = std::any_of(chunk.begin(), chunk.end(), is_digit_byte);
  if (chunk.find('_') != std::string_view::npos) return has_digit ? Decision::Reject : Decision::End;
  std::string_view body = chunk;
  // A final dot may close the sentence, so "345." is judged as "345". The lookahead still starts
  // behind the dot.
  if (!body.empty() && body.back() == '.') body.remove_suffix(1);
  if (body.empty()) return Decision::End;
  const std::size_t digit_count = static_cast<std::size_t>(std::count_if(body.begin(), body.end(), is_digit_byte));
  const bool first_letter = is_letter_byte(body.front());
  if (body.find_first_of("-./") != std::string_view::npos) {
    if (body.back() == '-' || body.back() == '/') return Decision::Reject;
    if (digit_count < 2) return Decision::End;
    if (first_letter) {
      if (st.digits > 0) return longest_letter_run(body) > kMaxLetterRun ? Decision::Reject : Decision::Take;
      return longest_letter_run(body) <= 3 ? Decision::Take : Decision::End;
    }
    // A date after the number ends it: "12345 01.02.2024" gives "12345".
    if (is_digit_byte(body.front()) && is_date_chunk(body)) return Decision::End;
    return Decision::Take;
  }
  if (digit_count != body.size()) {
    if (st.digits > 0) {
      // A word, or a chunk with a single digit such as "B2", is not a continuation.
      if (digit_count < 2) return Decision::End;
      return longest_letter_run(body) > kMaxLetterRun ? Decision::Reject : Decision::Take;
    }
    if (first_letter && digit_count > 0 && body.size() <= 3) return Decision::Take;
    return Decision::End;
  }
  return judge_digit_chunk(st, digit_count, s, after_chunk);
}

}  // namespace

std::optional<ValueSpan> extract_company_id_value(const StrategyInput& in) {
  // The clamp keeps substr in range when the match ends past the text.
  const std::size_t base = std::min<std::size_t>(in.match.end, in.text.size());
  const std::string_view rest = in.text.substr(base);
  bool number_sign = false;
  // After a number sign the value may follow directly, as in "#12345". Other triggers need white
  // space or a colon first.
  if (auto c = tt::before(in.text, base)) {
    number_sign = c->cp == '#' || c->cp == 0xB0 || c->cp == 0xBA || c->cp == 0x2116;
  }
  std::size_t off = tt::skip_ws(rest, 0);
  const bool skipped_ws = off > 0;
  if (off < rest.size() && rest[off] == ':') {
    off = tt::skip_ws(rest, off + 1);
  } else if (!skipped_ws && !number_sign) {
    return std::nullopt;
  }
  for (const std::string& label : in.data->number_labels) {
    if (label.empty() || !tt::starts_with_ascii_ci(rest.substr(off), label)) continue;
    auto next = tt::at(rest, off + label.size());
    // A label is skipped only as a token of its own: with the label "HRB", "HRB 12345" leaves
    // "12345", but "HRB12345" keeps its letters. The first label that fits ends the search.
    if (!next || !(tt::is_ws(next->cp) || next->cp == ':')) continue;
    off = tt::skip_ws(rest, off + label.size());
    if (off < rest.size() && rest[off] == ':') off = tt::skip_ws(rest, off + 1);
    break;
  }
  const std::string_view s = rest.substr(off);

  ScanState st;
  std::size_t i = 0;
  std::size_t id_end = 0;
  while (true) {
    // An identifier of exactly 128 bytes can still end here; one byte more gives up.
    if (i > kMaxIdentifierBytes) return std::nullopt;
    if (i >= s.size()) {
      id_end = i;
      break;
    }
    const char b = s[i];
    if (is_digit_byte(b)) {
      ++st.digits;
      st.letter_run = 0;
      ++i;
    } else if (is_letter_byte(b)) {
      ++st.letters;
      if (st.digits == 0) ++st.leading_letters;
      st.longest_run = std::max(st.longest_run, ++st.letter_run);
      ++i;
    } else if (b == '-' || b == '.' || b == '/') {
      // A separator must lead to a letter or digit. "12345." ends before the dot and passes the
      // follower test; "12345-" ends before the hyphen and fails it.
      if (i + 1 >= s.size() || !(is_digit_byte(s[i + 1]) || is_letter_byte(s[i + 1]))) {
        id_end = i;
        break;
      }
      st.separators = true;
      st.letter_run = 0;
      ++i;
    } else if (b == ' ' || b == '\t') {
      std::size_t j = i;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
      if (j >= s.size() || !(is_digit_byte(s[j]) || is_letter_byte(s[j]) || s[j] == '_')) {
        id_end = i;
        break;
      }
      // Both marks are set before decide_chunk reads them, so the first gap already counts as one
      // boundary.
      if (st.digits > 0 && st.letters == 0 && !st.separators) ++st.digit_boundaries;
      if (st.digits > 0 && (st.letters > 0 || st.separators)) st.mixed = true;
      std::size_t k = j;
      while (k < s.size() && is_chunk_byte(s[k])) ++k;
      const Decision decision = decide_chunk(st, s.substr(j, k - j), s, k);
      if (decision == Decision::Reject) return std::nullopt;
      if (decision == Decision::End) {
        id_end = i;
        break;
      }
      st.letter_run = 0;
      // Just the gap is skipped. The loop then reads the chunk byte by byte, which updates the
      // counts and applies the length limit to it.
      i = j;
    } else {
      id_end = i;
      break;
    }
  }

  std::string_view id = s.substr(0, id_end);
  // A single digit, a dot and a digit look like a decimal or grouped number: "1.234" is refused,
  // "12.345" is not.
  const bool decimal_head = id.size() >= 3 && is_digit_byte(id[0]) && id[1] == '.' && is_digit_byte(id[2]);
  if (id.size() < 5 || st.digits < 2 || st.leading_letters > kMaxLeadingLetters || st.longest_run > kMaxLetterRun ||
      decimal_head || !is_identifier_follower(s.substr(id_end))) {
    return std::nullopt;
  }
  while (!id.empty() && std::string_view("!,.:;?").find(id.back()) != std::string_view::npos) id.remove_suffix(1);
  if (id.empty()) return std::nullopt;
  // Maps the position in s back to the full text: the trigger's end plus the blanks, colon and
  // label skipped.
  const std::size_t start = base + off;
  return ValueSpan{start, start + id.size()};
}

}  // namespace vk::core::trigger_rules
