// The text predicates of the address-seed detector: distances in UTF-16
// units, blank lines, sentence ends, content words of a gap, house-number
// and unit tokens, unit designators and the trim of trailing openers.
#include <algorithm>

#include <vk/core/address_line.hpp>
#include <vk/core/address_seed.hpp>
#include <vk/core/filter_text.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/saturating.hpp>

#include "address_chars.hpp"

namespace vk::core::address_text {

using namespace address_chars;

namespace {

// Only these marks count; closing brackets and full stops are left out, so
// trim_end_address_openers stops at them.
bool is_opener(char32_t c) {
  switch (c) {
    case '"': case '\'': case '(': case ',': case ':': case ';': case '[': case '{':
    case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2032:
      return true;
    default:
      return false;
  }
}

// Only ASCII digits count here, while may_hold_decimal_digit also lets through any byte that could
// belong to a digit of another script.
bool contains_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `s` may hold a decimal digit: an ASCII digit, or a byte from 0x80
// up (a digit of another script is one of those).
bool may_hold_decimal_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

// Only a word character right before `pos` gives false. The start of the text and a position
// inside a character both count as a boundary.
bool is_left_word_boundary(std::string_view text, std::size_t pos) {
  if (pos == 0 || !is_boundary(text, pos)) return true;
  // An ASCII byte before is the whole character: its word test needs no decoding.
  if (const auto b = static_cast<unsigned char>(text[pos - 1]); b < 0x80) return !is_word(b);
  return !is_word(char_before(text, pos).cp);
}

// The flag tells whether there was any whitespace at `pos`; without it the position comes back
// unchanged, as it does at the end of the text.
std::pair<bool, std::size_t> skip_whitespace_run(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !is_boundary(text, pos) || !is_space(char_at(text, pos).cp)) return {false, pos};
  return {true, skip_space_forward(text, pos, text.size())};
}

// Stops after five digits even when a sixth follows: "123456" read from 0 gives position 5, so
// what comes next is for the caller to test. A `min` above 5 cannot be met.
std::pair<bool, std::size_t> scan_up_to_five_digits(std::string_view text, std::size_t pos, std::size_t min) {
  std::size_t count = 0;
  if (pos <= text.size() && is_boundary(text, pos)) {
    while (count < 5 && pos + count < text.size() && text[pos + count] >= '0' && text[pos + count] <= '9') ++count;
  }
  return {count >= min, pos + count};
}

// The order of `a` and `b` does not matter and the limit is inclusive. An offset past the text or
// inside a character gives false, the same answer as for too far.
bool within_utf16_distance(std::string_view text, std::size_t a, std::size_t b, std::size_t limit,
                           bool text_is_utf8) {
  const std::size_t lo = std::min(a, b), hi = std::max(a, b);
  if (hi > text.size() || !is_boundary(text, lo) || !is_boundary(text, hi)) return false;
  // A UTF-16 unit takes at least one byte of the text, so a byte distance within the limit settles
  // the matter without decoding.
  if (hi - lo <= limit) return true;
  // No character takes more than three bytes a unit (an ill-formed byte
  // reads as one character of one unit).
  if (hi - lo > limit * 3) return false;
  // The walk of `limit` units from lo passes hi exactly when they are enough.
  if (text_is_utf8) return walk_well_formed_units_forward(text.substr(0, hi), lo, limit) == hi;
  return count_utf16(text.substr(lo, hi - lo), limit) <= limit;
}

// Looks for two line breaks with nothing but whitespace between them; a form feed or a paragraph
// separator is enough alone. "a\n \t\nb" holds a blank line, "a\nb\nc" does not.
bool contains_blank_line(std::string_view slice) {
  bool seen_break = false;
  for (std::size_t i = 0; i < slice.size();) {
    // Away from a line break, ASCII bytes other than \n to \r change
    // nothing: eight of them are passed at a time.
    if (!seen_break) {
      i = skip_blocks_without(slice, i, '\n', '\r', true);
      if (i >= slice.size()) break;
    }
    Char c = char_at(slice, i);
    i += c.len;
    if (c.cp == 0x0C || c.cp == 0x2029) return true;
    if (c.cp == '\n' || c.cp == '\r' || c.cp == 0x2028) {
      if (seen_break) return true;
      seen_break = true;
      // \r\n is one break. Counted as two, each such line end would read as a blank line.
      if (c.cp == '\r' && i < slice.size() && slice[i] == '\n') ++i;
      continue;
    }
    // Text after a break makes the next break an ordinary one; whitespace keeps the first break
    // pending.
    if (!is_space(c.cp)) seen_break = false;
  }
  return false;
}

bool has_sentence_end(std::string_view slice, const OrderedWordSet& directional) {
  const std::size_t a = skip_space_forward(slice, 0, slice.size());
  const std::size_t b = skip_space_back(slice, slice.size(), a);
  // A slice that is just a full stop has no next word to look at, so it counts as a sentence end
  // at once.
  if (slice.substr(a, b - a) == ".") return true;
  for (std::size_t i = 0; i < slice.size();) {
    Char c = char_at(slice, i);
    i += c.len;
    if (c.cp == '!' || c.cp == '?' || c.cp == 0x3002 || c.cp == 0xFF01 || c.cp == 0xFF1F) return true;
    if (c.cp != '.') continue;
    auto [found, after] = skip_whitespace_run(slice, i);
    // A full stop counts only when whitespace and then a capital letter follow within the slice,
    // so "Str.5" and "str. 5" both pass on.
    if (!found || after >= slice.size()) continue;
    if (!is_upper_letter(char_at(slice, after).cp)) continue;
    // A capital after an abbreviation may open a place name: when match_place_line accepts the
    // text from there on, the search continues with the next character.
    if (!match_place_line(slice.substr(after), &directional)) return true;
  }
  return false;
}

// Splits the slice into runs of letters, numbers, apostrophes and hyphens, and adds up those that
// are ordinary words. `letters` counts the UTF-16 units of the whole run, hyphens and digits
// included.
GapWords measure_gap_words(std::string_view slice, const OrderedWordSet& directional) {
  GapWords out;
  out.sentence_end = has_sentence_end(slice, directional);
  auto in_word = [](char32_t c) {
    return vk::text::is_alphabetic_letter(c) || is_numeric(c) || c == '\'' || c == 0x2019 || c == '-';
  };
  std::size_t i = 0;
  while (i < slice.size()) {
    Char c = char_at(slice, i);
    if (!in_word(c.cp)) {
      i += c.len;
      continue;
    }
    const std::size_t start = i;
    std::size_t units = 0;
    while (i < slice.size()) {
      Char d = char_at(slice, i);
      if (!in_word(d.cp)) break;
      units += utf16_units(d.cp);
      i += d.len;
    }
    const std::string_view word = slice.substr(start, i - start);
    // Only the first character is tested, so "12a" is exempt as a number while "a12" goes on to
    // the word tests.
    if (is_ascii_digit(c.cp)) continue;
    if (directional.contains(word) || is_name_particle(word)) continue;
    if (is_connector_word(word)) {
      if (i >= slice.size()) break;
      continue;
    }
    out.words = vk::text::saturating_add(out.words, 1);
    out.letters = vk::text::saturating_add(out.letters, units);
  }
  return out;
}

// An empty slice gives false: there has to be at least one separator.
bool is_comma_or_space_only(std::string_view slice) {
  if (slice.empty()) return false;
  for (std::size_t i = 0; i < slice.size();) {
    Char c = char_at(slice, i);
    if (c.cp != ',' && !is_space(c.cp)) return false;
    i += c.len;
  }
  return true;
}

bool is_unit_number_token(std::string_view token) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < token.size(); i += char_at(token, i).len) ++chars;
  // The limit is on characters, not bytes: 13 pass, 14 do not.
  if (chars >= 14) return false;
  std::size_t part_start = 0;
  // The loop goes one step past the last byte so that the final part is tested too: "12-A/3" is
  // checked as "12", "A" and "3", and one refused part refuses the token.
  for (std::size_t i = 0; i <= token.size(); ++i) {
    if (i == token.size() || token[i] == '-' || token[i] == '/') {
      if (!scan_word_tail(token.substr(part_start, i - part_start))) return false;
      part_start = i + 1;
    }
  }
  return true;
}

// Moves `end` back over whitespace and openers until another character or `floor` is met. For
// `Main St ("` an end of 10 becomes 7.
std::size_t trim_end_address_openers(std::string_view text, std::size_t floor, std::size_t end) {
  end = std::min(end, text.size());
  while (end > floor && is_boundary(text, end)) {
    Char c = char_before(text, end);
    if (!is_space(c.cp) && !is_opener(c.cp)) break;
    end -= c.len;
  }
  return end;
}

// Looks for a house number in three places, cheapest first: the seed itself, up to about 50 bytes
// before it, then about 60 bytes after it. Both windows widen to whole characters, so the patterns
// never start or stop in the middle of one because of the window size.
bool check_street_type_context(std::string_view text, const Seed& seed, const AddressSeedData& data) {
  if (contains_digit(seed.text)) return true;
  const std::size_t start = std::min<std::size_t>(seed.start, text.size());
  std::size_t window = start > 50 ? start - 50 : 0;
  while (window > 0 && !is_boundary(text, window)) --window;
  // Only whether a match exists is asked: is_match may stop at the first
  // match end it sees, where a search would go on to the leftmost-first span.
  // Each pattern's match holds a decimal digit (\d): a window that can hold
  // none is not searched.
  const std::string_view before = text.substr(window, start - window);
  if (may_hold_decimal_digit(before) && data.house_number_tail_pattern.is_match(vk::regex::Input(before))) {
    return true;
  }
  const std::size_t end = std::min<std::size_t>(seed.end, text.size());
  std::size_t stop = std::min(end + 60, text.size());
  while (stop < text.size() && !is_boundary(text, stop)) ++stop;
  const std::string_view after = text.substr(end, stop - end);
  return may_hold_decimal_digit(after) && data.particle_house_number_pattern.is_match(vk::regex::Input(after));
}

// Reads a listed designator at `pos`, then separators, an optional # and a unit number, and
// returns the offset after the number. With "apt." listed, "Apt 4B" read from 0 gives 6.
std::optional<std::size_t> match_unit_designator(const AddressSeedData& data, std::string_view text,
                                                 std::size_t pos) {
  if (pos > text.size() || !is_boundary(text, pos)) return std::nullopt;
  std::size_t p = pos;
  while (p < text.size()) {
    Char c = char_at(text, p);
    if (!vk::text::is_alphabetic_letter(c.cp) && !is_numeric(c.cp) && c.cp != '.') break;
    p += c.len;
  }
  if (p == pos) return std::nullopt;
  const std::string_view word = text.substr(pos, p - pos);
  const std::string lower = lowercase_text(word);
  bool found = data.unit_abbreviations.contains(lower);
  // Lets "Apt" match a listed "apt.". The reverse is not tried: "Apt." needs an entry that has the
  // full stop.
  if (!found && word.back() != '.') found = data.unit_abbreviations.contains(lower + ".");
  if (!found) return std::nullopt;
  std::size_t q = p;
  while (q < text.size()) {
    Char c = char_at(text, q);
    if (c.cp != ',' && !is_space(c.cp)) break;
    q += c.len;
  }
  // The number may stand on the next line, but not beyond a blank one.
  if (contains_blank_line(text.substr(p, q - p))) return std::nullopt;
  if (q < text.size() && text[q] == '#') {
    ++q;
    while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
  }
  std::size_t r = q;
  std::size_t kept = 0, digits = 0, uppers = 0;
  bool all_digit_or_upper = true;
  while (r < text.size()) {
    Char c = char_at(text, r);
    // Combining marks stay in the token without being counted, so an accented letter written as
    // two characters does not use up two of the four places allowed below.
    const bool mark = vk::unicode::is_mark(c.cp);
    if (!vk::text::is_alphabetic_letter(c.cp) && !is_numeric(c.cp) && c.cp != '-' && c.cp != '/' && !mark) break;
    if (!mark && c.cp != '-' && c.cp != '/') {
      ++kept;
      if (vk::unicode::is_decimal_digit(c.cp)) {
        ++digits;
      } else if (is_upper_letter(c.cp)) {
        ++uppers;
      } else {
        all_digit_or_upper = false;
      }
    }
    r += c.len;
  }
  if (r == q) return std::nullopt;
  if (is_unit_number_token(text.substr(q, r - q))) return r;
  // A second chance for short codes that is_unit_number_token refuses: up to four digits or
  // capitals, such as "AB" or "A12". Four capitals with no digit are refused here, as they look
  // more like a word.
  if (kept >= 1 && kept <= 4 && all_digit_or_upper && (digits > 0 || uppers < 4)) return r;
  return std::nullopt;
}

// Tries two starting points: the start of the word that touches the cluster end, in case the
// cluster stopped inside or right after the designator, and the first character after spaces, tabs
// and commas. The farther end wins.
std::optional<std::size_t> trailing_unit_end(const AddressSeedData& data, std::string_view text,
                                             std::size_t cluster_end) {
  if (cluster_end > text.size()) return std::nullopt;
  std::size_t p1 = cluster_end;
  while (p1 > 0) {
    Char c = char_before(text, p1);
    if (!vk::text::is_alphabetic_letter(c.cp) && !is_numeric(c.cp) && c.cp != '.') break;
    p1 -= c.len;
  }
  std::size_t p2 = cluster_end;
  while (p2 < text.size() && (text[p2] == ' ' || text[p2] == '\t' || text[p2] == ',')) ++p2;
  std::optional<std::size_t> best;
  for (std::size_t at : {p1, p2}) {
    if (auto end = match_unit_designator(data, text, at)) best = std::max(best.value_or(0), *end);
  }
  return best;
}

// Drops commas and whitespace before `end`, then takes the run of non-space characters in front.
// In "Main 12, " with end 9 and floor 0 the result is {5, 7}. A comma inside the run stays part of
// the token.
std::optional<std::pair<std::size_t, std::size_t>> last_token_before(std::string_view text, std::size_t end,
                                                                     std::size_t floor) {
  end = std::min(end, text.size());
  if (end < floor || !is_boundary(text, end)) return std::nullopt;
  while (end > floor) {
    Char c = char_before(text, end);
    if (c.cp != ',' && !is_space(c.cp)) break;
    end -= c.len;
  }
  std::size_t start = end;
  while (start > floor) {
    Char c = char_before(text, start);
    // The second test stops a character that straddles `floor` from pulling the start below it.
    if (is_space(c.cp) || start - c.len < floor) break;
    start -= c.len;
  }
  if (start == end || !is_boundary(text, start) || !is_boundary(text, end)) return std::nullopt;
  return std::pair{start, end};
}

}  // namespace vk::core::address_text
