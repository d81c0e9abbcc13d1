/*
 * Reads short stretches of text around a possible name, title or address and answers with a flag,
 * a view or an offset. Non-ASCII text is walked by whole characters, the byte position moving by
 * the length char_at or char_before reports, so cuts fall between characters. Nothing is
 * remembered between calls, and the returned views point into the caller's text, which must
 * outlive them. Title and cue lists are compared with lowercased text, state codes as written. The
 * two scans that count line breaks take CR LF as one break and read at most four white-space
 * characters.
 */
#include <algorithm>
#include <array>

#include <vk/core/deny_list_text.hpp>
#include <vk/search/literal_flags.hpp>
#include <vk/text/letters.hpp>

#include "chars.hpp"

namespace vk::core {

using namespace dictionary;

// ---------------------------------------------------------------- next-line address

namespace {

// No period here, so "St. Louis" is refused: the word ends at "St", and the next byte is neither a
// comma nor a blank.
bool is_city_char(char32_t c) noexcept {
  return vk::text::is_alphabetic_letter(c) || c == '\'' || c == 0x2019 || c == '-';
}
bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }
bool is_ascii_alnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_dash(char32_t c) noexcept { return c == '-' || (c >= 0x2010 && c <= 0x2015); }

// Scan of the state and ZIP part after the city's comma; the end relative to `s`.
std::optional<std::size_t> scan_state_and_zip(std::string_view s, const OrderedStringSet& states) {
  std::size_t p = 0;
  bool second_comma = false;
  if (p < s.size() && s[p] == ',') {
    second_comma = true;
    ++p;
  }
  const std::size_t blanks_from = p;
  while (p < s.size() && is_blank(s[p])) ++p;
  // A blank may be missing only after a second comma: ",TX 75001" goes on, "TX 75001" directly
  // after the city's comma does not.
  if (p == blanks_from && !second_comma) return std::nullopt;
  const std::size_t state_from = p;
  while (p < s.size() && s[p] >= 'A' && s[p] <= 'Z') ++p;
  // The run of capitals must be exactly two long, so "TXS" fails before the set is asked.
  if (p - state_from != 2 || !ordered_contains(states, s.substr(state_from, 2))) return std::nullopt;
  const std::size_t gap_from = p;
  while (p < s.size() && is_blank(s[p])) ++p;
  if (p == gap_from) return std::nullopt;
  const std::size_t zip_from = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  if (p - zip_from != 5) return std::nullopt;
  // From here the five digits stand on their own; the extension can only move the end further.
  std::size_t end = p;
  if (end < s.size()) {
    const auto dash = char_at(s, end);
    if (is_dash(dash.cp)) {
      std::size_t q = end + dash.len;
      const std::size_t ext_from = q;
      while (q < s.size() && s[q] >= '0' && s[q] <= '9') ++q;
      // A bad extension is left out rather than failing the address: "75001-12" ends after
      // "75001", "75001-1234" after the last 4.
      if (q - ext_from == 4 && (q == s.size() || !is_ascii_alnum(s[q]))) end = q;
    }
  }
  // Turns away a ZIP that runs on into a longer token, such as "75001A".
  if (end < s.size() && is_ascii_alnum(s[end])) return std::nullopt;
  return end;
}

}  // namespace

// Expects `text` to begin at the white space before the address line; a null `states` gives no
// address. For "\nNew York, NY 10001" the line starts at 1, the comma is at 9, the tail is 9 bytes
// long, and the end is 9 + 1 + 9 = 19.
std::optional<NextLineAddress> scan_next_line_address(std::string_view text, const OrderedStringSet* states) {
  if (states == nullptr) return std::nullopt;
  std::size_t p = 0;
  int read = 0;
  int breaks = 0;
  char32_t previous = 0;
  while (p < text.size() && read < 4) {
    const auto d = char_at(text, p);
    if (!is_space(d.cp)) break;
    if (d.cp == 0x2029) return std::nullopt;
    // LF straight after CR adds nothing, so CR LF is one break, while LF LF is two and fails
    // below.
    if (d.cp == '\r' || d.cp == 0x2028 || (d.cp == '\n' && previous != '\r')) ++breaks;
    previous = d.cp;
    p += d.len;
    ++read;
  }
  if (breaks != 1) return std::nullopt;
  const std::size_t line = p;
  int words = 0;
  while (true) {
    const std::size_t word_from = p;
    while (p < text.size()) {
      const auto d = char_at(text, p);
      if (!is_city_char(d.cp)) break;
      p += d.len;
    }
    // Refuses an empty word (a doubled blank, or a fifth white-space character left by the first
    // loop), a fifth word, and text that ends before the comma.
    if (p == word_from || ++words > 4 || p >= text.size()) return std::nullopt;
    if (text[p] == ',') break;
    if (!is_blank(text[p])) return std::nullopt;
    ++p;
  }
  const std::size_t comma = p;
  auto tail = scan_state_and_zip(text.substr(comma + 1), *states);
  if (!tail) return std::nullopt;
  return NextLineAddress{.end = comma + 1 + *tail, .city = text.substr(line, comma - line)};
}

bool insert_span_key(SpanKeySet& set, std::uint32_t start, std::uint32_t end) {
  // True means the key was already in the set; a new key is added and gives false.
  return !set.emplace(start, end).second;
}

bool contains_span_key(const SpanKeySet& set, std::uint32_t start, std::uint32_t end) {
  return set.contains({start, end});
}

std::vector<char32_t> collect_code_points(std::string_view text) {
  std::vector<char32_t> out;
  // A character takes at least one byte, so the byte count is enough room for all of them.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto d = char_at(text, i);
    out.push_back(d.cp);
    i += d.len;
  }
  return out;
}

// ---------------------------------------------------------------- predicates

namespace {

bool is_inline_space(char32_t c) noexcept {
  return is_space(c) && c != '\n' && c != '\r' && c != 0x2028 && c != 0x2029;
}

constexpr std::array<char32_t, 9> kNamePunctuation = {',', '.', '"', '\'', ';', 0x2019, 0x201C, 0x201D, 0x00BB};
// The period is left out, unlike in kNamePunctuation: after an initial's own period another one is
// not accepted.
constexpr std::array<char32_t, 8> kInitialTrailers = {'"', '\'', ',', ';', 0x2019, 0x201C, 0x201D, 0x00BB};

template <std::size_t N>
bool one_of(const std::array<char32_t, N>& set, char32_t c) noexcept {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// The narrow white space of split_short_whitespace.
bool is_short_space(char32_t c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x00A0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// Takes one or two spaces and leaves a third in the result; line breaks do not count as spaces
// here. No value when `s` does not begin with such a space, as opposed to an empty view when
// nothing follows it.
std::optional<std::string_view> strip_short_space_prefix(std::string_view s) {
  if (s.empty() || !is_inline_space(char_at(s, 0).cp)) return std::nullopt;
  std::size_t p = 0;
  for (int taken = 0; taken < 2 && p < s.size(); ++taken) {
    const auto d = char_at(s, p);
    if (!is_inline_space(d.cp)) break;
    p += d.len;
  }
  return s.substr(p);
}

bool is_quote_not_apostrophe(std::string_view text, std::size_t pos, char32_t mark) {
  if (mark != '\'' && mark != 0x2019) return true;
  if (pos == 0 || pos >= text.size()) return true;
  const auto before = char_before(text, pos);
  const std::size_t after_pos = pos + char_at(text, pos).len;
  if (after_pos >= text.size()) return true;
  const auto after = char_at(text, after_pos);
  // An apostrophe needs a letter on both sides, as in "don't"; the closing mark of "dogs' " counts
  // as a quote.
  return !(vk::unicode::is_alphabetic(before.cp) && vk::unicode::is_alphabetic(after.cp));
}

std::optional<std::string_view> strip_defined_term_cue(std::string_view s, const OrderedStringSet& cues) {
  std::size_t p = 0;
  while (p < s.size()) {
    const auto d = char_at(s, p);
    if (!is_space(d.cp) && d.cp != ',') break;
    p += d.len;
  }
  const std::string_view rest = s.substr(p);
  const std::string lowered = lower(rest);
  const std::string* match = nullptr;
  for (const std::string& cue : cues) {
    if (!std::string_view(lowered).starts_with(cue)) continue;
    // The cue must end at a word's end, so a cue "the" does not match "thereof".
    if (cue.size() < lowered.size() && vk::unicode::is_alphabetic(char_at(lowered, cue.size()).cp)) continue;
    match = &cue;
    break;
  }
  if (match == nullptr) return std::nullopt;
  // The match was made in lowercase, whose byte length can differ from the original's. The
  // lowercase lengths are added up character by character until they equal the cue's, and `i` is
  // then the matching cut in `rest`. A cue that ends inside one character's lowercase form gives
  // no result.
  std::size_t sum = 0;
  std::u32string mapped;
  for (std::size_t i = 0; i < rest.size();) {
    const auto d = char_at(rest, i);
    mapped.clear();
    vk::unicode::full_lower(d.cp, mapped);
    for (char32_t c : mapped) sum += vk::unicode::utf8_length(c);
    i += d.len;
    if (sum == match->size()) return rest.substr(i);
    if (sum > match->size()) return std::nullopt;
  }
  return match->empty() ? std::optional<std::string_view>(rest) : std::nullopt;
}

// Accepts "J." and "J.,", refuses "J", "Jr." and "J.R.".
bool is_initial_token(std::string_view word) {
  if (word.empty()) return false;
  const auto first = char_at(word, 0);
  if (!vk::unicode::is_uppercase(first.cp)) return false;
  if (first.len >= word.size() || word[first.len] != '.') return false;
  for (std::size_t i = first.len + 1; i < word.size();) {
    const auto d = char_at(word, i);
    if (!one_of(kInitialTrailers, d.cp)) return false;
    i += d.len;
  }
  return true;
}

bool is_short_blank_gap(std::string_view s) {
  if (s.empty()) return false;
  std::size_t chars = 0;
  std::size_t feeds = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = char_at(s, i);
    if (!is_space(d.cp)) return false;
    // Only LF is counted, so CR LF is two characters but one feed.
    if (d.cp == '\n') ++feeds;
    ++chars;
    i += d.len;
  }
  return chars < 5 && feeds < 2;
}

bool is_caps_ova_surname(std::string_view word) {
  // The bytes are UTF-8 for the small "á"; lowercasing first lets a word in capitals match.
  return vk::search::is_short_upper_acronym(word) && lower(word).ends_with("ov\xC3\xA1");
}

bool is_caps_name_word(std::string_view word) {
  const std::size_t first_hyphen = word.find('-');
  const std::string_view first = word.substr(0, first_hyphen);
  const std::size_t first_chars = char_count(first);
  if (first_chars < 3) return false;
  std::size_t from = 0;
  while (true) {
    const std::size_t hyphen = word.find('-', from);
    const std::string_view piece = word.substr(from, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - from);
    if (!vk::search::is_short_upper_acronym(piece)) return false;
    if (hyphen == std::string_view::npos) break;
    from = hyphen + 1;
  }
  const bool non_ascii = std::any_of(first.begin(), first.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // A plain ASCII first part needs five characters in the whole word, hyphens included; a letter
  // outside ASCII in that part lifts this, so three characters can do.
  return non_ascii || char_count(word) >= 5;
}

std::expected<bool, CoreError> has_title_before(std::string_view text, std::uint32_t pos,
                                                const OrderedStringSet& titles) {
  if (pos == 0) return false;
  if (pos > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(pos));
  if (!vk::unicode::is_char_boundary(text, pos)) return std::unexpected(CoreError::byte_offset_not_char_boundary(pos));
  const std::string_view before = trim_end_space(text.substr(0, pos));
  const std::string_view gap = text.substr(before.size(), pos - before.size());
  const auto split = split_short_whitespace(gap);
  // The gap must be used up by one short run: no gap gives no split, and a fifth white-space
  // character stays in `rest`. Both mean no title.
  if (!split || !split->rest.empty()) return false;
  std::size_t word_from = before.size();
  while (word_from > 0) {
    const auto d = char_before(before, word_from);
    if (is_space(d.cp)) break;
    word_from -= d.len;
  }
  std::string_view word = before.substr(word_from);
  while (!word.empty() && word.back() == '.') word.remove_suffix(1);
  if (word.empty()) return false;
  // Titles must be listed in lower case without closing periods: "Dr." is looked up as "dr",
  // "Ph.D." as "ph.d".
  return ordered_contains(titles, lower(word));
}

std::optional<ShortWhitespace> split_short_whitespace(std::string_view s) {
  std::size_t p = 0;
  int read = 0;
  std::uint32_t breaks = 0;
  char32_t previous = 0;
  while (p < s.size() && read < 4) {
    const auto d = char_at(s, p);
    // Tested before is_short_space, which does not list this character: the run is refused instead
    // of merely ending there.
    if (d.cp == 0x2029) return std::nullopt;
    if (!is_short_space(d.cp)) break;
    if (d.cp == '\r' || d.cp == 0x2028 || (d.cp == '\n' && previous != '\r')) ++breaks;
    previous = d.cp;
    p += d.len;
    ++read;
  }
  // One break is allowed, two are not; the caller can tell from `line_breaks` whether the run
  // crossed a line.
  if (read == 0 || breaks >= 2) return std::nullopt;
  return ShortWhitespace{.space = s.substr(0, p), .rest = s.substr(p), .line_breaks = breaks};
}

std::string_view leading_word(std::string_view s) noexcept {
  std::size_t p = 0;
  while (p < s.size()) {
    // Bytes from "!" to DEL are passed eight at a time: no white space, no
    // part of a character outside ASCII. The first other byte is read on its own.
    p = vk::text::skip_printable_ascii(s, p);
    if (p >= s.size()) break;
    if (const auto b = static_cast<unsigned char>(s[p]); b < 0x80) {
      // Other control bytes are not white space and stay in the word.
      if (is_space(b)) break;
      ++p;
      continue;
    }
    const auto d = char_at(s, p);
    if (is_space(d.cp)) break;
    p += d.len;
  }
  return s.substr(0, p);
}

std::string_view trim_name_punctuation(std::string_view word) {
  while (!word.empty()) {
    // Works from the end only, and by whole characters, as the curly quotes take several bytes;
    // marks at the front stay.
    const auto d = char_before(word, word.size());
    if (!one_of(kNamePunctuation, d.cp)) break;
    word.remove_suffix(d.len);
  }
  return word;
}

}  // namespace vk::core
