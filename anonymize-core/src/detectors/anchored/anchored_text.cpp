#include <vk/core/anchored_text.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/saturating.hpp>
#include <vk/text/span.hpp>
#include <vk/unicode.hpp>

namespace vk::core::anchored_text {

namespace {

namespace vu = vk::unicode;

constexpr unsigned char ascii_lower_byte(unsigned char b) noexcept { return ascii_lower(b); }

bool boundary(std::string_view text, std::size_t pos) noexcept {
  return pos <= text.size() && vu::is_char_boundary(text, pos);
}

struct Before {
  char32_t cp;
  std::size_t start;
};
// The character that ends at pos.
std::optional<Before> char_before(std::string_view text, std::size_t pos) noexcept {
  const auto d = vk::text::well_formed_char_before(text, pos);
  if (!d) return std::nullopt;
  return Before{d->cp, pos - d->len};
}

// Lower-cased copy of text[pos, pos + length), none when the slice runs off
// the text or a character boundary.
std::optional<std::string> lowered_slice(std::string_view text, std::size_t pos, std::size_t length) {
  if (pos > text.size() || length > text.size() - pos) return std::nullopt;
  if (!boundary(text, pos) || !boundary(text, pos + length)) return std::nullopt;
  const std::string_view piece = text.substr(pos, length);
  if (!vu::is_valid_utf8(piece)) return std::nullopt;
  return vu::to_lowercase(piece);
}

// The first byte of the lower-cased form of the character at pos, -1 where
// no character starts there. Capital sigma lowers by its context, but both of
// its forms open with 0xCF.
int lowered_lead_byte(std::string_view text, std::size_t pos) {
  auto c = vk::text::well_formed_char_at(text, pos);
  if (!c) return -1;
  char32_t first = 0x3C3;
  if (c->cp != 0x3A3) {
    std::u32string mapped;
    vu::full_lower(c->cp, mapped);
    first = mapped.empty() ? c->cp : mapped.front();
  }
  std::string encoded;
  vu::append_utf8(encoded, first);
  return static_cast<unsigned char>(encoded.front());
}

// lowered_slice(text, pos, length) == lowered, without the copy while the
// slice is ASCII: most tries of a word list fail on the first few bytes. An
// ASCII character lowers to one byte whatever follows it, so a difference in
// an ASCII prefix decides.
bool lowered_slice_equals(std::string_view text, std::size_t pos, std::size_t length, std::string_view lowered) {
  if (pos > text.size() || length > text.size() - pos) return false;
  if (!boundary(text, pos) || !boundary(text, pos + length)) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (byte >= 0x80) {
      // The lowered slice holds this character's form from offset i on.
      if (i >= lowered.size() || lowered_lead_byte(text, pos + i) != static_cast<unsigned char>(lowered[i])) {
        return false;
      }
      return lowered_slice(text, pos, length) == lowered;
    }
    const char lower = static_cast<char>(ascii_lower_byte(byte));
    if (i >= lowered.size() || lower != lowered[i]) return false;
  }
  return length == lowered.size();
}

std::optional<std::string_view> exact_slice(std::string_view text, std::size_t pos, std::size_t length) {
  if (pos > text.size() || length > text.size() - pos) return std::nullopt;
  if (!boundary(text, pos) || !boundary(text, pos + length)) return std::nullopt;
  return text.substr(pos, length);
}

bool digit_at(std::string_view text, std::size_t pos) noexcept {
  return pos < text.size() && is_ascii_digit(text[pos]);
}

bool one_of(char32_t c, std::u32string_view set) noexcept { return set.find(c) != std::u32string_view::npos; }


// A set of ASCII bytes as two 64-bit masks, for tests of one byte against
// a few characters without a search of the list.
struct AsciiSet {
  std::uint64_t low = 0;   // bytes 0x00..0x3F
  std::uint64_t high = 0;  // bytes 0x40..0x7F
  constexpr bool has(unsigned char b) const noexcept {
    return b < 0x40 ? ((low >> b) & 1) != 0 : b < 0x80 && ((high >> (b - 0x40)) & 1) != 0;
  }
};
constexpr AsciiSet ascii_set(std::string_view chars) noexcept {
  AsciiSet set;
  for (char c : chars) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x40) {
      set.low |= std::uint64_t{1} << b;
    } else if (b < 0x80) {
      set.high |= std::uint64_t{1} << (b - 0x40);
    }
  }
  return set;
}

// `set` holds only ASCII characters; `ascii_stops` holds them and the ASCII
// White_Space, which answer an ASCII byte at pos without decoding it.
bool punctuation_boundary(std::string_view text, std::size_t pos, std::u32string_view set,
                          AsciiSet ascii_stops) noexcept {
  if (pos >= text.size()) return true;
  // An ASCII byte is a whole character on a boundary, read without decoding.
  if (const auto b = static_cast<unsigned char>(text[pos]); b < 0x80) return ascii_stops.has(b);
  if (!vu::is_char_boundary(text, pos)) return true;
  auto c = vu::decode_utf8(text, pos);
  if (!c) return false;
  return vu::is_white_space(c->cp) || one_of(c->cp, set);
}

// One or two ASCII digits ending at `end`, as a day number with a word start.
std::optional<TextSpan> day_digits_ending_at(std::string_view text, std::size_t end) noexcept {
  if (end == 0 || end > text.size() || !is_ascii_digit(text[end - 1])) return std::nullopt;
  std::size_t first = end - 1;
  if (first > 0 && is_ascii_digit(text[first - 1])) --first;
  if (!is_day_number(text, first, end) || !at_word_start(text, first)) return std::nullopt;
  return TextSpan{first, end};
}

// Writes `bytes` into a string fresh from its default state: a short one
// lands in the string's own room by one copy, without the general replace
// that assign takes. The room's size handed to the copy is not read: where
// the string must grow, this library hands over the grown capacity, which
// may exceed the bytes asked for.
inline void write_fresh(std::string& out, std::string_view bytes) {
  out.resize_and_overwrite(bytes.size(), [&](char* room, std::size_t) {
    std::memcpy(room, bytes.data(), bytes.size());
    return bytes.size();
  });
}

// Fills a finding fresh from its default state, where it will stay (a
// finding made in its list is not moved there).
inline void fill_finding(Finding& f, std::string_view text, std::size_t start, std::size_t end,
                         std::string_view label, double score, FindingSource source) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  write_fresh(f.label, label);
  write_fresh(f.text, text.substr(start, end - start));
  f.score = score;
  f.start = static_cast<std::uint32_t>(start > kMax ? kMax : start);
  f.end = static_cast<std::uint32_t>(end > kMax ? kMax : end);
  f.source = source;
}



}  // namespace

// ---------------------------------------------------------------- classes

unsigned char lowered_first_byte(std::string_view text, std::size_t pos) {
  if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) {
    return ascii_lower(static_cast<unsigned char>(text[pos]));
  }
  const int lead = lowered_lead_byte(text, pos);
  return lead < 0 ? 0 : static_cast<unsigned char>(lead);
}

bool is_wide_inline_space(char32_t c) noexcept { return vu::is_white_space(c); }

bool is_word_character(char32_t c) noexcept { return c == '_' || vk::text::is_alphanumeric_char(c); }

bool is_wide_dash(char32_t c) noexcept {
  return c == 0x05BE || (c >= 0x2010 && c <= 0x2015) || c == 0x2043 || c == 0x2212 || c == 0x2E3A ||
         c == 0x2E3B;
}

// ---------------------------------------------------------------- spacing walkers

std::size_t skip_inline_space_walk(std::string_view text, std::size_t pos) noexcept {
  // ASCII is read without decoding.
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) {
    const char b = text[pos];
    if (b != ' ' && b != '\t' && b != '\v' && b != '\f') return pos;
    ++pos;
  }
  while (auto c = vk::text::well_formed_char_at(text, pos)) {
    if (!is_inline_space(c->cp)) break;
    pos += c->len;
  }
  return pos;
}

std::size_t skip_space(std::string_view text, std::size_t pos) noexcept {
  while (auto c = vk::text::well_formed_char_at(text, pos)) {
    if (!vu::is_white_space(c->cp)) break;
    pos += c->len;
  }
  return pos;
}

std::size_t skip_inline_space_limited_walk(std::string_view text, std::size_t pos, std::size_t max_count) noexcept {
  for (std::size_t n = 0; n < max_count; ++n) {
    // Mostly asked at a digit, a letter or one ASCII space.
    if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) {
      const char b = text[pos];
      if (b != ' ' && b != '\t' && b != '\v' && b != '\f') break;
      ++pos;
      continue;
    }
    auto c = vk::text::well_formed_char_at(text, pos);
    if (!c || !is_inline_space(c->cp)) break;
    pos += c->len;
  }
  return pos;
}

std::size_t skip_inline_space_back_walk(std::string_view text, std::size_t pos) noexcept {
  // An ASCII byte before a boundary is the whole character there, read
  // without decoding.
  if (pos > text.size() || !vu::is_char_boundary(text, pos)) return pos;
  while (pos > 0 && static_cast<unsigned char>(text[pos - 1]) < 0x80) {
    if (!is_ascii_inline_space(static_cast<unsigned char>(text[pos - 1]))) return pos;
    --pos;
  }
  while (auto c = char_before(text, pos)) {
    if (!is_inline_space(c->cp)) break;
    pos = c->start;
  }
  return pos;
}

std::size_t step_back_inline_space_walk(std::string_view text, std::size_t pos) noexcept {
  auto first = char_before(text, pos);
  if (!first || !is_inline_space(first->cp)) return pos;
  auto second = char_before(text, first->start);
  if (second && is_inline_space(second->cp)) return second->start;
  return first->start;
}

// ---------------------------------------------------------------- boundary tests

namespace {
constexpr std::u32string_view kDateStops = U".,;!?)]";
constexpr std::u32string_view kAmountStops = U".,;!?)]}";
// The stops with the ASCII White_Space (tab, line feed, vertical tab, form
// feed, carriage return, space) added.
constexpr AsciiSet kAsciiDateStops = ascii_set("\t\n\v\f\r .,;!?)]");
constexpr AsciiSet kAsciiAmountStops = ascii_set("\t\n\v\f\r .,;!?)]}");
}  // namespace

bool at_date_boundary(std::string_view text, std::size_t pos) noexcept {
  return punctuation_boundary(text, pos, kDateStops, kAsciiDateStops);
}

bool at_amount_boundary(std::string_view text, std::size_t pos) noexcept {
  return punctuation_boundary(text, pos, kAmountStops, kAsciiAmountStops);
}

bool at_word_start_decoded(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0 || pos > text.size() || !vu::is_char_boundary(text, pos)) return true;
  // An ASCII byte before is the whole character there, read without decoding.
  if (const auto b = static_cast<unsigned char>(text[pos - 1]); b < 0x80) return !is_ascii_word_byte(b);
  auto c = char_before(text, pos);
  return !c || !is_word_character(c->cp);
}

bool at_word_start_in_mode(std::string_view text, std::size_t pos, std::uint8_t mode) noexcept {
  return mode == 1 || at_word_start(text, pos);
}

bool at_word_end(std::string_view text, std::size_t pos) noexcept {
  auto c = vk::text::well_formed_char_at(text, pos);
  return !c || !is_word_character(c->cp);
}

// ---------------------------------------------------------------- matchers

std::optional<TextSpan> match_day_before(std::string_view text, std::size_t pos) noexcept {
  return match_day_before_spaces(text, pos, skip_inline_space_back(text, pos));
}

std::optional<TextSpan> match_day_before_spaces(std::string_view text, std::size_t pos, std::size_t back) noexcept {
  std::size_t p = back;
  if (p == pos || p == 0) return std::nullopt;
  if (text[p - 1] == '.') {
    if (p - 1 == 0) return std::nullopt;
    --p;
  }
  return day_digits_ending_at(text, p);
}

std::optional<TextSpan> match_day_de_before(std::string_view text, std::size_t pos) noexcept {
  return match_day_de_before_spaces(text, skip_inline_space_back(text, pos));
}

std::optional<TextSpan> match_day_de_before_spaces(std::string_view text, std::size_t back) noexcept {
  const std::size_t p = back;
  if (p < 2 || (text[p - 2] | 0x20) != 'd' || (text[p - 1] | 0x20) != 'e') return std::nullopt;
  const std::size_t q = skip_inline_space_back(text, p - 2);
  if (q == 0) return std::nullopt;
  auto day = day_digits_ending_at(text, q);
  if (!day) return std::nullopt;
  return TextSpan{day->start, p};
}

std::optional<std::size_t> match_time_after(std::string_view text, std::size_t pos) noexcept {
  std::size_t p = skip_inline_space(text, pos);
  if (!digit_at(text, p)) return std::nullopt;
  ++p;
  if (digit_at(text, p)) ++p;
  if (p >= text.size() || text[p] != ':') return std::nullopt;
  ++p;
  if (!digit_at(text, p) || !digit_at(text, p + 1)) return std::nullopt;
  p += 2;
  if (p < text.size() && text[p] == ':') {
    if (!digit_at(text, p + 1) || !digit_at(text, p + 2)) return std::nullopt;
    p += 3;
  }
  return p;
}

bool digit_follows(std::string_view text, std::size_t pos) noexcept {
  std::size_t p = pos;
  if (p < text.size() && text[p] == ',') ++p;
  p = skip_space(text, p);
  if (p + 2 <= text.size() && (text[p] | 0x20) == 'd' && (text[p + 1] | 0x20) == 'e') {
    p = skip_inline_space(text, p + 2);
  }
  p = skip_space(text, p);
  return digit_at(text, p);
}

bool is_capitalized_or_closed(std::string_view text, std::string_view word, std::size_t pos, bool flag) noexcept {
  if (!flag) return true;
  bool seen_first = false;
  bool capitalised = true;
  for (std::size_t i = 0; i < word.size();) {
    auto d = vu::decode_utf8(word, i);
    if (!d) {
      capitalised = false;
      break;
    }
    i += d->len;
    if (!vk::text::is_alphabetic_letter(d->cp)) continue;
    if (!seen_first) {
      seen_first = true;
      const bool upper = vk::text::is_upper_letter(d->cp);
      if (!upper) {
        capitalised = false;
        break;
      }
    } else if (!vk::text::is_lower_letter(d->cp)) {
      capitalised = false;
      break;
    }
  }
  if (seen_first && capitalised) return true;
  const std::size_t p = skip_inline_space(text, pos);
  if (p >= text.size()) return true;
  return one_of(static_cast<unsigned char>(text[p]), U"!).:;?]");
}

namespace {

// scan_grouped_number; `ran_out` is set when the walk stopped only because
// the next character starts past the reach.
std::optional<TextSpan> scan_grouped_number_within(std::string_view text, std::size_t pos, bool& ran_out) noexcept {
  constexpr std::size_t kReach = 48;
  ran_out = false;
  if (!boundary(text, pos)) return std::nullopt;
  const std::size_t limit = vk::text::saturating_add(pos, kReach);
  std::size_t i = pos;
  std::size_t digits = 0;
  std::size_t group = 0;             // digits of the current group
  std::size_t group_before = 0;      // digits of the group before the last taken separator
  std::optional<std::size_t> first_group;
  bool separated = false;
  bool thousands = false;
  std::size_t end_digits = pos;      // after the last digit or dash
  std::size_t end_separator = pos;   // after the last taken separator
  const auto close_group = [&] {
    if (separated && group_before >= 1 && group_before <= 3 && group == 3) thousands = true;
  };
  while (i < text.size() && i <= limit) {
    auto c = vk::text::well_formed_char_at(text, i);
    if (!c || c->cp == '\n' || c->cp == '\r') break;
    if (c->cp < 0x80 && is_ascii_digit(static_cast<char>(c->cp))) {
      ++digits;
      ++group;
      ++i;
      end_digits = i;
      continue;
    }
    if (is_dash(c->cp)) {
      if (digits > 0) end_digits = i + c->len;
      break;
    }
    const bool punct = c->cp == '\'' || c->cp == ',' || c->cp == '.';
    const bool space = is_inline_space(c->cp);
    if (!punct && !space) break;
    std::size_t next = i + c->len;
    bool taken = false;
    if (space) {
      if (auto s = vk::text::well_formed_char_at(text, next); s && is_inline_space(s->cp)) next += s->len;
      taken = digit_at(text, next);
    } else if (digit_at(text, next)) {
      taken = true;
    } else {
      std::size_t d = skip_inline_space_limited(text, next, 1);
      auto dash = vk::text::well_formed_char_at(text, d);
      taken = dash && is_dash(dash->cp);
    }
    if (!taken) break;
    close_group();
    if (!first_group) first_group = group;
    separated = true;
    group_before = group;
    group = 0;
    end_separator = i + c->len;
    i = next;
  }
  ran_out = i < text.size() && i > limit;
  close_group();
  if (digits == 0) return std::nullopt;
  const std::size_t first = first_group ? *first_group : digits;
  if (!thousands && first > 9) return std::nullopt;
  return TextSpan{pos, std::max(end_digits, end_separator)};
}

}  // namespace

std::optional<TextSpan> scan_grouped_number(std::string_view text, std::size_t pos) noexcept {
  bool ran_out = false;
  return scan_grouped_number_within(text, pos, ran_out);
}

std::optional<TextSpan> match_amount_at(std::string_view text, std::size_t pos) noexcept {
  return read_amount_at(text, pos).amount;
}

namespace {

// Whether a number walk that reaches `p` ends there and no range follows:
// the text ends, or an ASCII byte that is no digit, inline space or dash.
bool number_stops_at(std::string_view text, std::size_t p) noexcept {
  if (p >= text.size()) return true;
  const auto b = static_cast<unsigned char>(text[p]);
  return b < 0x80 && !is_ascii_digit(static_cast<char>(b)) && !is_ascii_inline_space(b) && b != '-';
}

// The reading of a run of at most nine ASCII digits at `pos` that the bytes
// after it leave as it is: the run, read by a character. The walk would stop
// right after the run (at the text end or a byte that can neither continue
// a group nor open a range; at a space or separator that no digit or dash
// follows), its first group reads, and no dash follows for a range. None
// when the bytes after the run need the walk; only ASCII is judged here.
std::optional<AmountReading> read_short_run(std::string_view text, std::size_t pos) noexcept {
  constexpr std::size_t kLongestFirstGroup = 9;
  std::size_t r = pos;
  while (r < text.size() && r - pos <= kLongestFirstGroup && is_ascii_digit(text[r])) ++r;
  if (r == pos || r - pos > kLongestFirstGroup) return std::nullopt;
  bool stops = false;
  if (r >= text.size()) {
    stops = true;
  } else if (const auto b = static_cast<unsigned char>(text[r]); b == '\'' || b == ',' || b == '.') {
    // A separator not followed by a digit, nor by a dash after at most one space.
    const bool spaced = r + 1 < text.size() && is_ascii_inline_space(static_cast<unsigned char>(text[r + 1]));
    stops = number_stops_at(text, r + 1) ||
            (spaced && (r + 2 >= text.size() ||
                        (static_cast<unsigned char>(text[r + 2]) < 0x80 && text[r + 2] != '-')));
  } else if (is_ascii_inline_space(b)) {
    stops = number_stops_at(text, r + 1);
  } else {
    stops = number_stops_at(text, r);
  }
  if (!stops) return std::nullopt;
  return AmountReading{TextSpan{pos, r}, false};
}

}  // namespace

AmountReading read_amount_at(std::string_view text, std::size_t pos) noexcept {
  // An ASCII byte that neither is a digit nor may stand before one in a
  // number (a separator, an inline space, a dash) ends the walk where it
  // starts, with no digit read: no number, and the reach not run out.
  if (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80 && !is_ascii_digit(static_cast<char>(b)) && b != '\'' && b != ',' && b != '.' &&
        !is_ascii_inline_space(b) && b != '-') {
      return AmountReading{};
    }
  }
  if (auto quick = read_short_run(text, pos)) return *quick;
  return walk_amount_at(text, pos);
}

AmountReading walk_amount_at(std::string_view text, std::size_t pos) noexcept {
  AmountReading reading;
  auto first = scan_grouped_number_within(text, pos, reading.reach_ran_out);
  if (!first) return reading;
  const std::size_t e = first->end;
  std::optional<std::size_t> second_from;
  if (auto before = char_before(text, e); before && is_dash(before->cp)) {
    second_from = e;
  } else {
    const std::size_t q = skip_inline_space_limited(text, e, 1);
    if (auto dash = vk::text::well_formed_char_at(text, q); dash && is_dash(dash->cp)) second_from = q + dash->len;
  }
  if (second_from) {
    const std::size_t r = skip_inline_space_limited(text, *second_from, 1);
    if (digit_at(text, r)) {
      auto second = scan_grouped_number(text, r);
      if (second) reading.amount = TextSpan{pos, second->end};
      return reading;
    }
  }
  reading.amount = TextSpan{pos, e};
  return reading;
}

namespace {

// The byte at p where the phrases are compared, and the first byte of the
// lower-cased character there; -1 for either where there is none.
struct PhraseStart {
  std::size_t p;
  int byte;
  int lowered_byte;
};

PhraseStart phrase_start(std::string_view text, std::size_t pos) {
  const std::size_t p = skip_inline_space_limited(text, pos, 8);
  const int byte = p < text.size() ? static_cast<unsigned char>(text[p]) : -1;
  const int lowered_byte = byte < 0      ? byte
                           : byte >= 0x80 ? lowered_lead_byte(text, p)
                                          : ascii_lower_byte(static_cast<unsigned char>(byte));
  return {p, byte, lowered_byte};
}

// A phrase whose first byte cannot be that of the text at the start is passed
// over before any slice is taken.
bool may_start(const AnchorPhrase& phrase, const PhraseStart& at) {
  if (at.byte < 0) return true;
  const auto first = vk::prepared::phrase_first_byte(phrase);
  return !first || *first == (phrase.abbreviation_kind == 0 ? at.lowered_byte : at.byte);
}

// The end of the phrase when it matches at the start and a word end follows.
std::optional<std::size_t> phrase_end(const AnchorPhrase& phrase, std::string_view text, const PhraseStart& at,
                                      std::size_t pos) {
  const std::size_t length = phrase.text.size();
  bool equal = false;
  if (phrase.abbreviation_kind == 0) {
    equal = lowered_slice_equals(text, at.p, length, phrase.lowercase_text);
  } else if (phrase.abbreviation_kind == 1 || at.p == pos) {
    auto piece = exact_slice(text, at.p, length);
    equal = piece && *piece == phrase.text;
  }
  if (equal && at_word_end(text, at.p + length)) return at.p + length;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> match_phrase_list_at(std::span<const AnchorPhrase> phrases, std::string_view text,
                                                std::size_t pos) {
  const PhraseStart at = phrase_start(text, pos);
  for (const AnchorPhrase& phrase : phrases) {
    if (!may_start(phrase, at)) continue;
    if (auto end = phrase_end(phrase, text, at, pos)) return end;
  }
  return std::nullopt;
}

PhraseListIndex::PhraseListIndex(std::span<const AnchorPhrase> phrases)
    : phrases_(phrases),
      own_(std::make_unique<const vk::prepared::PhraseBuckets>(vk::prepared::bucket_phrases(phrases))),
      buckets_(own_.get()) {}

std::optional<std::size_t> PhraseListIndex::match_at(std::string_view text, std::size_t pos) const {
  const PhraseStart at = phrase_start(text, pos);
  if (buckets_->tried_everywhere || at.byte < 0) return match_phrase_list_at(phrases_, text, pos);
  static const std::vector<std::uint32_t> kNone;
  const auto& words = at.lowered_byte < 0 ? kNone : buckets_->words[static_cast<std::size_t>(at.lowered_byte)];
  const auto& abbreviations = buckets_->abbreviations[static_cast<std::size_t>(at.byte)];
  // The byte after the first, where a bucket's phrases mostly part: a phrase
  // of two or more bytes whose second byte differs there cannot match (words
  // compare it lower-cased while the first two bytes are ASCII, abbreviations
  // as written), so it is passed over without the comparison.
  const bool has_second = at.p + 1 < text.size();
  const char second = has_second ? text[at.p + 1] : '\0';
  const bool ascii_pair = has_second && at.byte < 0x80 && static_cast<unsigned char>(second) < 0x80;
  const char second_lowered = static_cast<char>(ascii_lower_byte(static_cast<unsigned char>(second)));
  const auto parts_at_second = [&](const AnchorPhrase& phrase) {
    if (phrase.text.size() < 2) return false;
    if (phrase.abbreviation_kind != 0) return has_second && phrase.text[1] != second;
    return ascii_pair && (phrase.lowercase_text.size() < 2 || phrase.lowercase_text[1] != second_lowered);
  };
  // The two groups in list order, so that the first phrase to match wins as in the list.
  auto w = words.begin();
  auto a = abbreviations.begin();
  while (w != words.end() || a != abbreviations.end()) {
    const bool word_next = a == abbreviations.end() || (w != words.end() && *w < *a);
    const std::uint32_t i = word_next ? *w++ : *a++;
    if (parts_at_second(phrases_[i])) continue;
    if (auto end = phrase_end(phrases_[i], text, at, pos)) return end;
  }
  return std::nullopt;
}

bool match_word_list_at(std::span<const std::string> words, std::string_view text, std::size_t pos) {
  const std::size_t p = skip_inline_space_limited(text, pos, 16);
  for (const std::string& w : words) {
    if (lowered_slice_equals(text, p, w.size(), w) && at_word_end(text, p + w.size())) return true;
  }
  return false;
}

std::size_t match_parenthesized_word_after_walk(std::span<const std::string> words, std::string_view text,
                                                std::size_t pos) {
  constexpr std::size_t kCloseReach = 121;
  std::size_t p = pos;
  if (p < text.size() && (text[p] == ',' || text[p] == ';')) ++p;
  // Mostly a letter or a full stop follows: no "(" after spaces.
  if (p >= text.size()) return pos;
  if (const auto b = static_cast<unsigned char>(text[p]); b < 0x80 && b != '(' && !is_ascii_inline_space(b)) return pos;
  p = skip_inline_space(text, p);
  if (p >= text.size() || text[p] != '(') return pos;
  ++p;
  const std::string* taken = nullptr;
  for (const std::string& w : words) {
    if (lowered_slice_equals(text, p, w.size(), w)) {
      taken = &w;
      break;
    }
  }
  if (taken == nullptr) return pos;
  p += taken->size();
  auto separator = vk::text::well_formed_char_at(text, p);
  if (!separator || !(separator->cp == ':' || is_inline_space(separator->cp))) return pos;
  p += separator->len;
  for (std::size_t k = 0; k < kCloseReach; ++k) {
    auto c = vk::text::well_formed_char_at(text, p);
    if (!c || c->cp == '\n' || c->cp == '\r') return pos;
    if (c->cp == ')') return k == 0 ? pos : p + 1;
    p += c->len;
  }
  return pos;
}

// ---------------------------------------------------------------- tokens and parts

std::optional<WordToken> next_word_token(WordTokenizer& state) noexcept {
  const auto token_char = [](char32_t c) {
    return c == '\'' || c == '-' || c == 0x2019 || vk::text::is_alphanumeric_char(c);
  };
  const std::size_t limit = std::min(state.limit, state.text.size());
  std::size_t p = state.position;
  while (p < limit) {
    auto c = vk::text::well_formed_char_at(state.text, p);
    if (!c) {
      ++p;
      continue;
    }
    if (token_char(c->cp)) break;
    p += c->len;
  }
  if (p >= limit) {
    state.position = state.limit;
    return std::nullopt;
  }
  const std::size_t start = p;
  while (p < limit) {
    auto c = vk::text::well_formed_char_at(state.text, p);
    if (!c || !token_char(c->cp) || p + c->len > limit) break;
    p += c->len;
  }
  state.position = p;
  return WordToken{state.text.substr(start, p - start), start, p};
}

std::optional<std::string_view> next_dash_part(DashSplitter& state) noexcept {
  if (state.done) return std::nullopt;
  const std::size_t start = state.position;
  std::size_t p = start;
  while (p < state.text.size()) {
    auto c = vu::decode_utf8(state.text, p);
    if (!c) {
      ++p;
      continue;
    }
    if (is_dash(c->cp)) {
      state.position = p + c->len;
      return state.text.substr(start, p - start);
    }
    p += c->len;
  }
  state.done = true;
  return state.text.substr(start);
}

// ---------------------------------------------------------------- findings

std::optional<Finding> next_date_finding(DateSpanCursor& cursor, std::string_view text) {
  while (cursor.index < cursor.spans.size()) {
    const DateSpan& span = cursor.spans[cursor.index++];
    if (!vk::text::is_valid_span(text, span.start, span.end)) continue;
    Finding f;
    fill_finding(f, text, span.start, span.end, kDateLabel, 1.0, span.source);
    return f;
  }
  return std::nullopt;
}

void append_date_findings(DateSpanCursor& cursor, std::string_view text, Findings& out) {
  for (; cursor.index < cursor.spans.size(); ++cursor.index) {
    const DateSpan& span = cursor.spans[cursor.index];
    if (!vk::text::is_valid_span(text, span.start, span.end)) continue;
    fill_finding(out.emplace_back(), text, span.start, span.end, kDateLabel, 1.0, span.source);
  }
}

std::optional<Finding> make_amount_finding(std::string_view text, std::size_t start, std::size_t end) {
  if (!vk::text::is_valid_span(text, start, end)) return std::nullopt;
  Finding f;
  fill_finding(f, text, start, end, kAmountLabel, 0.9, FindingSource::Regex);
  return f;
}

bool append_amount_finding(std::string_view text, std::size_t start, std::size_t end, Findings& out) {
  if (!vk::text::is_valid_span(text, start, end)) return false;
  fill_finding(out.emplace_back(), text, start, end, kAmountLabel, 0.9, FindingSource::Regex);
  return true;
}

}  // namespace vk::core::anchored_text
