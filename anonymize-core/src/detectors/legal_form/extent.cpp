// Organisation-name extent: a screened candidate is split into one name per
// company, leading clause text is cut off, institutional heads are checked
// against the words before them, and every surviving name becomes an
// "organization" finding.
#include <vk/core/legal_form.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include <vk/core/anchored_text.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "chars.hpp"
#include "pair_screen.hpp"

namespace vk::core {

namespace lft = legal_form_text;
namespace vu = vk::unicode;
using lft::chars::at;
using lft::chars::before;
using lft::chars::trim_ws;
using lft::chars::trim_end_ws;

namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
// "MMMDCCCLXXXVIII": the most letters is_roman_numeral accepts.
constexpr std::size_t kLongestRomanNumeral = 15;

// One name of a candidate: text[start, start + text.size()).
struct NamePiece {
  std::string_view text;
  std::size_t start;
};

bool is_word_separator(char32_t c) noexcept {
  return c == '\t' || c == ' ' || c == ',' || c == 0xA0 || c == 0x202F;
}

std::vector<anchored_text::WordToken> tokens_of(std::string_view s) {
  std::vector<anchored_text::WordToken> out;
  anchored_text::WordTokenizer state{s, s.size(), 0};
  while (auto token = anchored_text::next_word_token(state)) out.push_back(*token);
  return out;
}

bool starts_lower(std::string_view token) noexcept {
  auto c = at(token, 0);
  return c && lft::is_lower_letter(c->cp);
}

// Whether more than `limit` tokens of `s` start with a capital. The tokens
// are read one at a time up to the one that settles it: the test is asked
// after every comma of a piece, of all the piece after it.
bool more_capitalised_than(std::string_view s, std::size_t limit) {
  std::size_t n = 0;
  anchored_text::WordTokenizer state{s, s.size(), 0};
  while (auto token = anchored_text::next_word_token(state)) {
    if (lft::starts_with_capital(token->text) && ++n > limit) return true;
  }
  return false;
}

// Where a candidate that lists several companies splits: after a "," or ";"
// that ends a legal form and is followed by whitespace and a capital (or
// "."), when the rest of the candidate again ends with a legal form. Each
// point is the offset of that capital; 0 is always one. Sorted, no repeats.
std::vector<std::size_t> split_points(std::string_view candidate, const LegalFormData& data) {
  std::vector<std::size_t> points{0};
  for (std::size_t p = 1; p < candidate.size(); ++p) {
    if (candidate[p] != ',' && candidate[p] != ';') continue;
    if (!lft::longest_suffix_ending_at(candidate, p, data.suffix_index, data.suffixes)) continue;
    auto space = at(candidate, p + 1);
    if (!space || !lft::is_whitespace(space->cp)) continue;
    const std::size_t x = p + 1 + lft::leading_whitespace_bytes(candidate.substr(p + 1));
    auto first = at(candidate, x);
    if (!first || !(lft::is_capital_initial(first->cp) || first->cp == '.')) continue;
    const std::string_view tail = candidate.substr(p);
    if (!lft::segment_ends_with_legal_form(tail, tail.size(), x - p, data)) continue;
    points.push_back(x);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// A second company that starts after a comma inside the piece: the piece
// then begins at the last such company, so each name is reported alone.
void skip_to_second_company(NamePiece& piece, const LegalFormData& data) {
  const std::string_view t = piece.text;
  std::size_t beginning = 0;
  for (std::size_t c = t.find(',', 1); c != std::string_view::npos; c = t.find(',', c + 1)) {
    if (!lft::longest_suffix_ending_at(t, c, data.suffix_index, data.suffixes)) continue;
    const std::size_t w = lft::leading_whitespace_bytes(t.substr(c + 1));
    if (w == 0 || c + 1 + w >= t.size()) continue;
    auto first = at(t, c + 1 + w);
    if (!first || !lft::is_capital_initial(first->cp)) continue;
    const std::string_view tail = t.substr(c);
    if (!lft::segment_ends_with_legal_form(tail, tail.size(), w + 1, data)) continue;
    const std::string_view r = t.substr(c + 1 + w);
    if (!lft::longest_suffix_ending_at(r, r.size(), data.suffix_index_all, data.suffixes) &&
        !lft::starts_with_institutional_head(r, data)) {
      continue;
    }
    beginning = std::max(beginning, c + 1 + w);
  }
  if (beginning > 0) {
    piece.text = t.substr(beginning);
    piece.start += beginning;
  }
}

// The lowercase form with, for every byte of it, the piece offset of
// the character that produced it, and the piece length at the end. An ASCII
// piece lowers byte for byte, so each byte comes from its own offset and no
// table is kept; a short one lowers into the map's own bytes, without an
// allocation (a piece is mostly a name of a few words).
class LowerMap {
 public:
  explicit LowerMap(std::string_view piece);
  LowerMap(const LowerMap&) = delete;
  LowerMap& operator=(const LowerMap&) = delete;
  std::string_view lower() const noexcept { return view_; }
  // The piece offset of the character that produced lowercase byte `i`
  // (i <= lower().size(); the end maps to the piece's end).
  std::size_t origin(std::size_t i) const noexcept { return origin_.empty() ? i : origin_[i]; }

 private:
  std::array<char, 64> small_;
  std::string lower_;                // the lowercase form when it is not in small_
  std::string_view view_;            // into small_ or lower_
  std::vector<std::size_t> origin_;  // empty for an ASCII piece
};

LowerMap::LowerMap(std::string_view piece) {
  const bool small = piece.size() <= small_.size();
  if (!small) lower_.resize(piece.size());
  char* const out = small ? small_.data() : lower_.data();
  std::size_t i = 0;
  // An ASCII character lowers to one byte without the case tables; eight
  // bytes of ASCII at a time (a capital's marked high bit, moved down two
  // places, is the 0x20 that lowers it), as the piece may be one long word.
  for (; i + 8 <= piece.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, piece.data() + i, 8);
    if ((x & vk::text::kHighBits) != 0) break;
    x |= vk::text::ascii_bytes_in_range(x, 'A', 'Z') >> 2;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < piece.size(); ++i) {
    const auto b = static_cast<unsigned char>(piece[i]);
    if (b >= 0x80) break;
    out[i] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
  }
  if (i == piece.size()) {
    view_ = std::string_view(out, piece.size());
    return;
  }
  // From the first byte outside ASCII on, bytes and offsets part ways.
  if (small) {
    lower_.assign(out, i);
  } else {
    lower_.resize(i);
  }
  origin_.reserve(piece.size() + 1);
  for (std::size_t k = 0; k < i; ++k) origin_.push_back(k);
  std::u32string mapped;
  while (i < piece.size()) {
    if (const auto b = static_cast<unsigned char>(piece[i]); b < 0x80) {
      lower_.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
      origin_.push_back(i);
      ++i;
      continue;
    }
    auto c = at(piece, i);
    if (!c) {
      lower_.push_back(piece[i]);
      origin_.push_back(i);
      ++i;
      continue;
    }
    mapped.clear();
    vu::full_lower(c->cp, mapped);
    for (char32_t m : mapped) {
      const std::size_t before_size = lower_.size();
      vu::append_utf8(lower_, m);
      origin_.insert(origin_.end(), lower_.size() - before_size, i);
    }
    i += c->len;
  }
  origin_.push_back(piece.size());
  view_ = lower_;
}

std::size_t whitespace_run(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (auto c = at(s, i)) {
    if (!lft::is_whitespace(c->cp)) break;
    i += c->len;
  }
  return i - from;
}

// The cut after the clause phrase found at byte p of the lowercase form,
// `size` bytes long: after it and the whitespace that follows, when a
// whitespace character (or the piece's start) comes before it; 0 otherwise.
std::size_t phrase_cut_at(const LowerMap& map, std::size_t p, std::size_t size) {
  const std::string_view l = map.lower();
  if (p > 0) {
    auto c = before(l, p);
    if (!c || !lft::is_whitespace(c->cp)) return 0;
  }
  const std::size_t ws = whitespace_run(l, p + size);
  if (ws == 0) return 0;
  return map.origin(p + size + ws);
}

// The cut after the direct prefix `prefix` found at byte p of the lowercase
// form, 0 when it cuts nothing: a whole word followed by whitespace and a
// capital, after at least three words of which one starts in lower case
// (and, for a prefix that `gated()` says is comma-gated, after a comma or
// a sentence verb).
template <class Gated>
std::size_t prefix_cut_at(std::string_view piece, const LowerMap& map, std::size_t p, std::string_view prefix,
                          const LegalFormData& data, Gated gated) {
  const std::string_view l = map.lower();
  if (auto c = before(l, p); p > 0 && (!c || vk::text::is_alphanumeric_char(c->cp))) return 0;
  if (auto c = at(l, p + prefix.size()); c && vk::text::is_alphanumeric_char(c->cp)) return 0;
  const std::size_t ws = whitespace_run(l, p + prefix.size());
  if (ws == 0) return 0;
  const std::size_t n = map.origin(p + prefix.size() + ws);
  auto upper = at(piece, n);
  if (!upper || !lft::is_upper_letter(upper->cp)) return 0;
  const std::string_view b = piece.substr(0, map.origin(p));
  const auto tokens = tokens_of(b);
  if (gated()) {
    bool verb = false;
    for (const auto& token : tokens) {
      if (starts_lower(token.text) && lft::in_set(data.sentence_verb_indicators, token.text)) verb = true;
    }
    std::string_view trimmed = b;
    while (!trimmed.empty()) {
      auto c = before(trimmed, trimmed.size());
      if (!c || !lft::is_whitespace(c->cp)) break;
      trimmed.remove_suffix(c->len);
    }
    if (!trimmed.ends_with(',') && !verb) return 0;
  }
  const bool lower_token = std::any_of(tokens.begin(), tokens.end(), [](const auto& t) { return starts_lower(t.text); });
  return tokens.size() >= 3 && lower_token ? n : 0;
}

// The furthest cut of any clause phrase or direct prefix, each list
// searched entry by entry, each search going on after the occurrence
// before.
std::size_t clause_entries_cut(std::string_view piece, const LowerMap& map, const LegalFormData& data) {
  std::size_t k = 0;
  const std::string_view l = map.lower();
  // A piece is a few words, and the lists hold many phrases: most phrases
  // are refused by their first two bytes without a search of the piece.
  const lft::BytePairScreen pairs(l);
  for (const std::string& phrase : data.leading_clause_phrases) {
    if (phrase.empty() || !pairs.may_contain(phrase)) continue;
    for (std::size_t p = l.find(phrase); p != l.npos; p = l.find(phrase, p + phrase.size())) {
      k = std::max(k, phrase_cut_at(map, p, phrase.size()));
    }
  }
  for (const std::string& prefix : data.leading_clause_direct_prefixes) {
    if (prefix.empty() || !pairs.may_contain(prefix)) continue;
    std::optional<bool> gated;  // looked up at the prefix's first occurrence that needs it
    const auto gate = [&] {
      if (!gated) gated = data.comma_gated_direct_prefixes.contains(prefix);
      return *gated;
    };
    for (std::size_t p = l.find(prefix); p != l.npos; p = l.find(prefix, p + prefix.size())) {
      k = std::max(k, prefix_cut_at(piece, map, p, prefix, data, gate));
    }
  }
  return k;
}

// The same cut in one pass over the lowercase form: each byte is looked up
// in the index of the entries it can open. Every occurrence of every entry
// is met, and, as no entry overlaps itself, these are the occurrences the
// entry-by-entry search finds.
std::size_t clause_index_cut(std::string_view piece, const LowerMap& map, const LegalFormData& data) {
  const LeadingClauseIndex& index = data.leading_clause_index;
  std::size_t k = 0;
  const std::string_view l = map.lower();
  for (std::size_t p = 0; p < l.size(); ++p) {
    const auto b = static_cast<unsigned char>(l[p]);
    for (std::uint32_t i = index.from[b]; i < index.from[b + 1]; ++i) {
      const LeadingClauseIndex::Entry& entry = index.entries[i];
      // The second byte turns most entries of the first byte away without a
      // comparison: a long word may open with a listed first byte every few
      // bytes ("AB-12-AB-12-...").
      const std::size_t size = entry.text.size();
      if (size > l.size() - p || (size > 1 && l[p + 1] != entry.text[1]) ||
          std::memcmp(l.data() + p, entry.text.data(), size) != 0)
        continue;
      const std::size_t cut = entry.direct_prefix
                                  ? prefix_cut_at(piece, map, p, entry.text, data, [&] { return entry.comma_gated; })
                                  : phrase_cut_at(map, p, entry.text.size());
      k = std::max(k, cut);
    }
  }
  return k;
}

// Where leading clause text ends, 0 when there is none: after a clause
// phrase, after a direct prefix that follows sentence words, or after a comma
// that follows a number (not a thousands separator). The phrases are matched
// in the lowercase form, and the map brings each cut back to the piece, so a
// cut never falls inside a character whose lowercase form is longer.
// `by_entry`: the lists searched entry by entry, the slow twin. A piece
// longer than kIndexedPieceBytes (one long word of a run of legal forms) is
// searched entry by entry too: there the library's searches of each entry
// read fewer instructions per byte than the one pass does.
constexpr std::size_t kIndexedPieceBytes = 256;
std::size_t clause_cut(std::string_view piece, const LegalFormData& data, bool by_entry = false) {
  const LowerMap map(piece);
  const bool indexed = !by_entry && data.leading_clause_index.usable && piece.size() <= kIndexedPieceBytes;
  std::size_t k = indexed ? clause_index_cut(piece, map, data) : clause_entries_cut(piece, map, data);
  // A comma counts after a digit anywhere before it: the first digit,
  // found once, answers every comma.
  const auto first_digit = std::find_if(piece.begin(), piece.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  const std::size_t digit_at = static_cast<std::size_t>(first_digit - piece.begin());
  for (std::size_t c = piece.find(','); c != std::string_view::npos; c = piece.find(',', c + 1)) {
    if (digit_at >= c) continue;  // no digit before the comma
    const auto digit = [&](std::size_t i) { return i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; };
    if (c > 0 && digit(c - 1) && digit(c + 1) && digit(c + 2) && digit(c + 3)) continue;
    const std::size_t w = lft::leading_whitespace_bytes(piece.substr(c + 1));
    if (more_capitalised_than(piece.substr(c + 1 + w), 2)) k = std::max(k, c + 1 + w);
  }
  return k;
}

// Whether the first word is written in capitals: more than two bytes of
// letters, all capitals. When no clause was cut, such a piece with more than
// three words after that word is replaced by the whole candidate name.
bool first_word_is_all_caps(std::string_view word) {
  // An ASCII word's letters are A to Z and a to z, a byte each: no copy of
  // them, and the first small letter settles it.
  if (vu::is_ascii(word)) {
    std::size_t letters = 0;
    std::size_t i = 0;
    // Eight bytes at a time: the word may be one word of the whole text.
    for (; i + 8 <= word.size(); i += 8) {
      std::uint64_t x;
      std::memcpy(&x, word.data() + i, 8);
      if (vk::text::ascii_bytes_in_range(x, 'a', 'z') != 0) return false;
      letters += static_cast<std::size_t>(std::popcount(vk::text::ascii_bytes_in_range(x, 'A', 'Z')));
    }
    for (const char c : word.substr(i)) {
      if (c >= 'a' && c <= 'z') return false;
      if (c >= 'A' && c <= 'Z') ++letters;
    }
    return letters > 2;
  }
  std::string letters;
  for (std::size_t i = 0; i < word.size();) {
    auto c = at(word, i);
    if (!c) {
      ++i;
      continue;
    }
    if (vk::text::is_alphabetic_letter(c->cp)) letters.append(word.substr(i, c->len));
    i += c->len;
  }
  if (letters.size() <= 2) return false;
  // ASCII letters are capitals when none is a to z: no copy in capitals.
  if (vu::is_ascii(letters)) {
    return std::none_of(letters.begin(), letters.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  }
  return vu::to_uppercase(letters) == letters;
}

// Whether `s` holds more than `limit` words between White_Space. Counting
// stops at the word that settles it, and printable ASCII, never white space,
// is passed a byte at a time: the piece may be one word of the whole text.
bool more_ws_words_than(std::string_view s, std::size_t limit) {
  std::size_t n = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t next = vk::text::skip_printable_ascii(s, i); next != i) {
      if (!in_word && ++n > limit) return true;
      in_word = true;
      i = next;
      continue;
    }
    auto c = at(s, i);
    const bool ws = c && lft::is_whitespace(c->cp);
    if (!ws && !in_word && ++n > limit) return true;
    in_word = !ws;
    i += c ? c->len : 1;
  }
  return false;
}

// False when the last word rules the piece out: a closing Roman numeral (a
// list item, not a company), or a short last word after non-ASCII text that
// is no known short suffix, or whose name words are not capitalised.
bool last_word_allows(std::string_view piece, const LegalFormData& data) {
  std::size_t sep = std::string_view::npos;
  std::size_t sep_len = 0;
  for (std::size_t i = piece.size(); i > 0;) {
    // Eight ASCII bytes none of which separates words are passed at once:
    // each is passed alone below, whatever follows it.
    while (i >= 8) {
      std::uint64_t x;
      std::memcpy(&x, piece.data() + i - 8, 8);
      if ((x & vk::text::kHighBits) != 0 || vk::text::has_byte(x, ' ') || vk::text::has_byte(x, '\t') ||
          vk::text::has_byte(x, ','))
        break;
      i -= 8;
    }
    if (i == 0) break;
    // An ASCII byte is a character of its own: read without decoding. Before
    // a stray continuation byte it is no character that ends there, and is
    // passed over as the decoding step passes it.
    if (const auto b = static_cast<unsigned char>(piece[i - 1]); b < 0x80 && vu::is_char_boundary(piece, i)) {
      if (is_word_separator(b)) {
        sep = i - 1;
        sep_len = 1;
        break;
      }
      --i;
      continue;
    }
    auto c = before(piece, i);
    if (!c) {
      --i;
      continue;
    }
    if (is_word_separator(c->cp)) {
      sep = i - c->len;
      sep_len = c->len;
      break;
    }
    i -= c->len;
  }
  const std::string_view w = sep == std::string_view::npos ? piece : piece.substr(sep + sep_len);
  // A word of more bytes than the longest Roman numeral, "," and "." left
  // out, is none and is long enough: the piece may be one word of the whole
  // text, which is not copied.
  std::size_t counted = 0;
  for (const char c : w) {
    if (c != ',' && c != '.' && ++counted > kLongestRomanNumeral) return true;
  }
  const std::string w2 = strip_commas_and_periods(w);
  if (!w2.empty() && is_roman_numeral(w2)) return false;
  if (w2.size() > 2 || w.find('.') != std::string_view::npos) return true;
  std::string_view h = sep == std::string_view::npos ? piece : piece.substr(0, sep);
  h = trim_ws(h);
  if (vu::is_ascii(h)) return true;
  std::string buffer;
  if (!data.non_ascii_name_short_suffixes.contains(lft::lowercase_when_uppercase(w2, buffer))) return false;
  std::string_view n = h;
  if (const std::size_t last = lft::chars::find_last_byte_of(h, ",:;"); last != std::string_view::npos) {
    n = trim_ws(h.substr(last + 1));
    if (n.empty()) n = trim_ws(h.substr(0, last));
  }
  const auto tokens = tokens_of(n);
  if (tokens.empty() || !lft::starts_with_capital(tokens.front().text)) return false;
  if (tokens.size() >= 4) {
    std::size_t capitalised = 0;
    for (const auto& token : tokens) capitalised += lft::starts_with_capital(token.text) ? 1 : 0;
    if (capitalised < 2) return false;
  }
  return true;
}

bool is_ignored_head_word(std::string_view lower, const LegalFormData& data) {
  return data.institutional_generic_words.contains(lower) ||
         data.institutional_prefix_generic_words.contains(lower) ||
         data.institutional_complement_connectors.contains(lower) || lower == "s" || lower == "rsquo" ||
         lower == "apos";
}

// The words before an institutional head must read as a name: false drops
// the piece; may move the piece's beginning to the first capitalised word
// from which they do.
bool check_institutional_head(NamePiece& piece, std::string_view text, const LegalFormCandidate& record,
                              bool head_match, const LegalFormData& data) {
  const std::size_t end = piece.start + piece.text.size();
  std::size_t s = 0;
  std::size_t e = 0;
  bool found = false;
  if (head_match && record.match_start <= record.match_end && record.match_start >= piece.start &&
      record.match_end <= end) {
    s = record.match_start;
    e = record.match_end;
    found = true;
  } else {
    std::optional<std::size_t> best;
    // A suffix the piece ends with ends in its last character: only the
    // institutional suffixes indexed under it are compared (an empty one is
    // no head).
    const auto last = before(piece.text, piece.text.size());
    const auto bucket =
        last ? data.institutional_suffix_index.find(last->cp) : data.institutional_suffix_index.end();
    if (bucket != data.institutional_suffix_index.end()) {
      const std::string_view name = piece.text;
      for (const std::size_t position : bucket->second) {
        if (position >= data.suffixes.size()) continue;
        const std::string& h = data.suffixes[position];
        // A head shorter than the best so far changes nothing; the last two
        // bytes settle most suffixes of the bucket before the whole test.
        if (best && h.size() < *best) continue;
        if (!h.empty() && (h.size() > name.size() || h.back() != name.back() ||
                           (h.size() > 1 && h[h.size() - 2] != name[name.size() - 2])))
          continue;
        if (!lft::ends_with_institutional_head(name, h, data)) continue;
        if (!best || h.size() >= *best) best = h.size();
      }
    }
    if (best) {
      s = end - *best;
      e = end;
      found = true;
    }
  }
  if (!found) return true;
  if (piece.start > s) return false;
  const std::string_view head = text.substr(piece.start, s - piece.start);
  switch (lft::classify_name_words(head, data, false)) {
    case 1:
      return true;
    case 0:
      if (lft::classify_name_words(text.substr(e, end - e), data, true) != 1) return false;
      piece = NamePiece{text.substr(s, end - s), s};
      return true;
    default:
      break;
  }
  const auto tokens = tokens_of(head);
  std::string buffer;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    if (!lft::starts_with_capital(t.text)) continue;
    if (!lft::is_abbreviation_period(head, t.end, data) &&
        is_ignored_head_word(lft::lowercase_when_uppercase(t.text, buffer), data)) {
      continue;
    }
    const std::size_t t_start = piece.start + t.start;
    if (t_start > s) continue;
    if (lft::classify_name_words(text.substr(t_start, s - t_start), data, false) != 1) continue;
    piece = NamePiece{text.substr(t_start, end - t_start), t_start};
    return true;
  }
  return false;
}

}  // namespace

std::size_t leading_clause_cut(std::string_view piece, const LegalFormData& data) { return clause_cut(piece, data); }

std::size_t leading_clause_cut_by_entry(std::string_view piece, const LegalFormData& data) {
  return clause_cut(piece, data, /*by_entry=*/true);
}

void resolve_organization_extent(Findings& findings, std::string_view text, const LegalFormCandidate& record,
                                 bool head_match, std::string_view whole_name, std::uint64_t start,
                                 std::string_view candidate, const LegalFormData& data) {
  std::vector<NamePiece> pieces;
  const std::vector<std::size_t> points = lft::chars::find_comma_or_semicolon(candidate) == std::string_view::npos
                                              ? std::vector<std::size_t>{0}
                                              : split_points(candidate, data);
  if (points.size() == 1) {
    pieces.push_back({candidate, static_cast<std::size_t>(start)});
  } else {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const std::size_t to = i + 1 < points.size() ? points[i + 1] : candidate.size();
      std::string_view piece = candidate.substr(points[i], to - points[i]);
      while (!piece.empty()) {
        auto c = before(piece, piece.size());
        if (!c || !(lft::is_whitespace(c->cp) || c->cp == ',' || c->cp == ';')) break;
        piece.remove_suffix(c->len);
      }
      if (piece.empty()) continue;
      if (lft::ends_with_legal_form_suffix(piece, data) || lft::starts_with_institutional_head(piece, data)) {
        pieces.push_back({piece, static_cast<std::size_t>(start) + points[i]});
      }
    }
  }
  for (NamePiece piece : pieces) {
    skip_to_second_company(piece, data);
    const std::size_t k = clause_cut(piece.text, data);
    if (k > 0) {
      std::string_view rest = piece.text.substr(k);
      const std::size_t ws = lft::leading_whitespace_bytes(rest);
      piece.text = rest.substr(ws);
      piece.start += k + ws;
    }
    if (piece.text.find('\n') != std::string_view::npos && lft::has_breaking_line_feed(piece.text, data)) continue;
    {
      std::size_t cut = piece.text.find(',');
      if (cut == std::string_view::npos) cut = piece.text.find(' ');
      const bool whole = cut == std::string_view::npos || cut == 0;
      const std::string_view first = whole ? piece.text : piece.text.substr(0, cut);
      if (k == 0 && first_word_is_all_caps(first)) {
        const std::string_view after = whole ? piece.text : piece.text.substr(cut);
        if (more_ws_words_than(after, 3)) piece = NamePiece{whole_name, static_cast<std::size_t>(record.name_start)};
      }
    }
    if (!last_word_allows(piece.text, data)) continue;
    if (!check_institutional_head(piece, text, record, head_match, data)) continue;
    if (piece.text.empty()) continue;  // nothing left to name
    const std::uint64_t end = static_cast<std::uint64_t>(piece.start) + piece.text.size();
    findings.push_back(Finding{.label = "organization",
                               .text = std::string(piece.text),
                               .score = kLegalFormScore,
                               .start = static_cast<std::uint32_t>(std::min<std::uint64_t>(piece.start, kMaxOffset)),
                               .end = static_cast<std::uint32_t>(std::min(end, kMaxOffset)),
                               .source_detail = std::nullopt,
                               .source = FindingSource::LegalForm});
  }
}

}  // namespace vk::core
