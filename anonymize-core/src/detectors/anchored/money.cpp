// The money pass: the amount that belongs to a currency code, symbol or
// local name, written after it, before it, or in words before it.
#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include <vk/core/anchored.hpp>
#include <vk/core/anchored_text.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/saturating.hpp>
#include <vk/unicode.hpp>

namespace vk::core {

namespace {

namespace at = anchored_text;
namespace vu = vk::unicode;

enum class AnchorClass { Symbol, Code, Name };

// How far before a currency an amount may start.
constexpr std::size_t kAmountBeforeReach = 96;

// Symbols an amount written before a currency code or name may carry in front.
constexpr bool is_leading_currency_symbol(char32_t c) noexcept {
  return c == U'$' || c == 0xA3 || c == 0xA5 || c == 0x09F3 || c == 0x20A1 || c == 0x20A6 ||
         (c >= 0x20A9 && c <= 0x20AE) || c == 0x20B1 || c == 0x20B2 || c == 0x20B4 || c == 0x20B5 ||
         (c >= 0x20B8 && c <= 0x20BA) || (c >= 0x20BC && c <= 0x20BE);
}
// The look-back before an amount tells an ASCII byte by "$" alone.
static_assert([] {
  for (char32_t c = 0; c < 0x80; ++c)
    if (is_leading_currency_symbol(c) != (c == U'$')) return false;
  return true;
}());

bool in_set(const vk::prepared::OrderedStringSet& set, std::string_view word) {
  return std::binary_search(set.begin(), set.end(), word);
}

std::optional<AnchorClass> classify(const vk::prepared::MoneyWords& money, std::string_view anchor) {
  if (in_set(money.currency_symbols, anchor)) return AnchorClass::Symbol;
  if (in_set(money.currency_codes, anchor)) return AnchorClass::Code;
  std::optional<std::string> lowered;
  for (const auto& name : money.local_names) {
    if (name.case_insensitive) {
      if (!lowered) lowered = vu::to_lowercase(anchor);
      if (*lowered == name.lowercase_text) return AnchorClass::Name;
    } else if (anchor == name.text) {
      return AnchorClass::Name;
    }
  }
  return std::nullopt;
}

// A magnitude word of the written-amount walk: a word entry compared lower-cased.
bool is_magnitude_word(const vk::prepared::MoneyWords& money, std::string_view piece) {
  for (const auto& entry : money.magnitude_suffixes) {
    if (entry.is_abbreviation == 0 && entry.abbreviation_kind == 0 && entry.lowercase_text == piece) return true;
  }
  return false;
}

struct Candidate {
  std::size_t start;
  std::size_t end;
};

// The end of the magnitude word after a number ending at `pos`.
std::optional<std::size_t> magnitude_end(MoneyScan& scan, std::string_view text, std::size_t pos) {
  return scan.magnitude_ends.at(pos, [&](std::size_t at) { return scan.magnitudes.match_at(text, at); });
}

// The places a number (with its magnitude word) may end for a currency at
// `s`: `s` and the starts of up to four spaces before it. Every place from
// which four spaces at most lead to `s` is one of them.
struct AmountEnds {
  std::array<std::size_t, 5> ends{};
  std::size_t count = 0;
  AmountEnds(std::string_view text, std::size_t s) {
    ends[count++] = s;
    for (std::size_t t = s; count < ends.size();) {
      const auto c = vk::text::well_formed_char_before(text, t);
      if (!c || !at::is_inline_space(c->cp)) break;
      t -= c->len;
      ends[count++] = t;
    }
  }
  bool holds(std::size_t q) const { return std::find(ends.begin(), ends.begin() + count, q) != ends.begin() + count; }
};

// Whether a number ending at `end` can end at one of `ends`, by itself or
// with a magnitude phrase: a phrase is read after up to eight spaces, at
// `phrase_at`, and ends its length after them; `phrase_may` is false when
// no phrase can begin there. When not, the number is only read.
bool may_end_at(std::size_t end, std::size_t phrase_at, bool phrase_may, const AmountEnds& ends,
                const std::bitset<kMagnitudeLengths + 1>& lengths) {
  if (ends.holds(end)) return true;
  if (!phrase_may) return false;
  for (std::size_t i = 0; i < ends.count; ++i) {
    const std::size_t q = ends.ends[i];
    if (q >= phrase_at && lengths[std::min(q - phrase_at, kMagnitudeLengths)]) return true;
  }
  return false;
}

// The most bytes an inline space takes: every White_Space character lies
// below U+10000.
constexpr std::size_t kSpaceBytes = 3;

// The first ASCII digit of text[p, end), end when none: eight bytes a step,
// the first digit of a block found from the marks of its bytes (the first
// byte of the text is the lowest of the word on a little-endian machine).
std::size_t next_ascii_digit(std::string_view text, std::size_t p, std::size_t end) noexcept {
  for (; p + 8 <= end; p += 8) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + p, sizeof block);
    const std::uint64_t digits = vk::text::ascii_bytes_in_range(block, '0', '9');
    if (digits == 0) continue;
    if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(digits) / 8;
    break;
  }
  while (p < end && !at::is_ascii_digit(text[p])) ++p;
  return p;
}

// Extends the running look back's visits up to `s`: the walk over the
// digits from visits_to on, as the look back of a window takes it from the
// first digit of a run on: a digit is read; after a number that read and
// ended by a character the rest of its run is passed over (a number that
// does not read ends the look back of any window that holds it, so what
// follows it in its run is never asked either); otherwise the next digit
// is read too.
void extend_visits(MoneyScan& scan, std::string_view text, std::size_t s) {
  std::size_t p = scan.visits_to;
  while (true) {
    if (p < s && !at::is_ascii_digit(text[p])) p = next_ascii_digit(text, p, s);
    if (p >= s) break;
    const at::AmountReading& reading =
        scan.amounts.at(p, [&](std::size_t at) { return at::read_amount_at(text, at); });
    scan.visits.push_back({p, reading});
    std::size_t next = p + 1;
    if (!reading.amount || !reading.reach_ran_out) {
      while (next < text.size() && at::is_ascii_digit(text[next])) ++next;
    }
    p = next;
  }
  scan.visits_to = p;
}

// Keeps the running look back's visits from `g` on, where the walk is
// known to stand at the start of a digit run (or before the next one),
// with every visit up to `s` read. Anchors in text order only move it on;
// one before the last starts it afresh.
std::span<const MoneyScan::Visit> visits_from(MoneyScan& scan, std::string_view text, std::size_t g,
                                              std::size_t s) {
  if (g < scan.visits_from || g > scan.visits_to) {
    scan.visits.clear();
    scan.visits_head = 0;
    scan.visits_to = g;
  }
  scan.visits_from = g;
  extend_visits(scan, text, s);
  auto& visits = scan.visits;
  std::size_t head = scan.visits_head;
  while (head < visits.size() && visits[head].pos < g) ++head;
  // The list is shifted down once its dropped front outgrows what it keeps,
  // so that it holds about a window's visits whatever the text's length.
  if (head >= 64 && head * 2 >= visits.size()) {
    visits.erase(visits.begin(), visits.begin() + static_cast<std::ptrdiff_t>(head));
    head = 0;
  }
  scan.visits_head = head;
  // Every visit was read for this anchor or one before it; only one that
  // comes after an anchor later in the text lies at or past `s`.
  std::size_t end = visits.size();
  while (end > head && visits[end - 1].pos >= s) --end;
  return std::span<const MoneyScan::Visit>(visits.data() + head, end - head);
}

// The amount written in figures before a currency: the earliest number that
// ends within four spaces of it.
// `stopped` is set when a digit of the window starts no readable number.
std::optional<Candidate> amount_before(const vk::prepared::MoneyWords& money, MoneyScan& scan, std::string_view text,
                                       std::size_t s, std::size_t e, AnchorClass cls, bool& stopped) {
  std::size_t from = s > kAmountBeforeReach ? s - kAmountBeforeReach : 0;
  while (from > 0 && !vu::is_char_boundary(text, from)) --from;
  const AmountEnds ends(text, s);
  const auto& lengths = scan.magnitudes.buckets().lengths;
  // A number ending before this cannot reach the currency: it is only read.
  const std::size_t earliest_end = ends.ends[ends.count - 1];
  const std::optional<std::size_t> gap = scan.read_every_digit ? std::nullopt : scan.farthest_number_gap;
  const std::size_t reachable_from = gap && earliest_end > *gap ? earliest_end - *gap : 0;
  // The digits of one number mostly share its end: the answers for the last
  // end asked are kept.
  std::size_t asked_end = std::string_view::npos;
  bool may_end = false;
  bool phrase_may = false;  // whether a magnitude phrase may begin after asked_end
  std::optional<Candidate> best;
  // The number read at a digit of the window, as a candidate; false when it
  // does not read, which ends the look back.
  const auto consider = [&](const at::AmountReading& reading) {
    const std::optional<at::TextSpan>& number = reading.amount;
    if (!number) return false;
    // A number that cannot end within four spaces of the currency, with or
    // without a magnitude phrase, only matters by whether it reads (above).
    if (number->end != asked_end) {
      asked_end = number->end;
      may_end = asked_end >= reachable_from;
      if (may_end) {
        // The place a magnitude phrase would begin, and whether one may: most
        // numbers are followed by a byte that begins none.
        const std::size_t phrase_at = at::skip_inline_space_limited(text, asked_end, 8);
        phrase_may = scan.magnitudes.may_begin_at(text, phrase_at);
        may_end = may_end_at(asked_end, phrase_at, phrase_may, ends, lengths);
      }
    }
    if (!may_end) return true;
    std::size_t q = number->end;
    const std::optional<std::size_t> suffix =
        phrase_may ? magnitude_end(scan, text, number->end) : std::optional<std::size_t>();
    if (suffix) q = *suffix;
    if (at::skip_inline_space_limited(text, q, 4) != s) return true;
    std::size_t start = number->start;
    if (const std::size_t t = at::step_back_inline_space(text, number->start); t > 0) {
      // An ASCII byte is the whole character before t, and "$" is the one
      // ASCII symbol among the leading ones.
      if (static_cast<unsigned char>(text[t - 1]) < 0x80) {
        if (text[t - 1] == '$') start = t - 1;
      } else {
        const std::size_t sym = vk::text::char_start(text, t - 1);
        if (auto c = vu::decode_utf8(text, sym); c && sym + c->len == t && is_leading_currency_symbol(c->cp))
          start = sym;
      }
    }
    if (cls != AnchorClass::Symbol && !at::at_word_start(text, start)) return true;
    if (suffix && cls != AnchorClass::Symbol && at::match_word_list_at(money.share_quantity_terms, text, e)) return true;
    if (best && start >= best->start) return true;
    best = Candidate{start, at::match_parenthesized_word_after(money.written_amount_keywords, text, e)};
    return true;
  };
  const auto read = [&](std::size_t p) -> const at::AmountReading& {
    return scan.amounts.at(p, [&](std::size_t at) { return at::read_amount_at(text, at); });
  };
  if (scan.read_every_digit) {
    // Every digit of the window, as the rule is written.
    for (std::size_t p = next_ascii_digit(text, from, s); p < s; p = next_ascii_digit(text, p + 1, s)) {
      if (!consider(read(p))) {
        stopped = true;
        return std::nullopt;
      }
    }
    return best;
  }
  // A digit right after one whose number read and ended by a character
  // (not by its reach) answers nothing new: its number reads too (a shorter
  // first group is never too long, and a thousands group after it stays
  // one), it ends at the same place, and it starts later, after a digit, so
  // it is no word start and no earlier start. Such digits, the rest of the
  // digit run, are passed over.
  // The run the window's start cuts: its digits from the start on, until
  // one whose number read and ended by a character.
  std::size_t g = from;
  if (from > 0 && from < s && at::is_ascii_digit(text[from - 1]) && at::is_ascii_digit(text[from])) {
    for (std::size_t p = from; p < s && at::is_ascii_digit(text[p]); ++p) {
      const at::AmountReading& reading = read(p);
      if (!consider(reading)) {
        stopped = true;
        return std::nullopt;
      }
      if (!reading.reach_ran_out) break;
    }
    while (g < text.size() && at::is_ascii_digit(text[g])) ++g;
  }
  // The runs that start in the window: the running look back's visits.
  if (g < s) {
    for (const MoneyScan::Visit& visit : visits_from(scan, text, g, s)) {
      // Most numbers of the window end too far before the currency to reach
      // it: they only matter by whether they read, told here without a call.
      if (visit.reading.amount && visit.reading.amount->end < reachable_from) continue;
      if (!consider(visit.reading)) {
        stopped = true;
        return std::nullopt;
      }
    }
  }
  return best;
}

// The first bytes the lower-cased words of the written-amount walk can
// start with: those of the number words, the joiners and the magnitude
// words. A word whose lower-cased form starts with none of them is no
// joiner, and its first piece is empty (it starts with a dash) or no known
// piece: the walk stops there either way, without lower-casing it.
std::bitset<256> written_first_bytes(const vk::prepared::MoneyWords& money) {
  std::bitset<256> bytes;
  const auto add = [&](std::string_view word) {
    if (!word.empty()) bytes.set(static_cast<unsigned char>(word.front()));
  };
  for (const auto& word : money.number_words) add(word);
  for (const auto& word : money.number_joiners) add(word);
  for (const auto& entry : money.magnitude_suffixes) {
    if (entry.is_abbreviation == 0 && entry.abbreviation_kind == 0) add(entry.lowercase_text);
  }
  return bytes;
}

// text[w, t), lower-cased, into `out`: ASCII in place, without a new string.
void lower_word_into(std::string_view text, std::size_t w, std::size_t t, std::string& out) {
  const std::string_view word = text.substr(w, t - w);
  for (char c : word) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out = vu::to_lowercase(word);
      return;
    }
  }
  out.assign(word);
  for (char& c : out) c = static_cast<char>(at::ascii_lower(static_cast<unsigned char>(c)));
}

// The amount written in words before a currency: number words, with their
// joiners and magnitude words, read back from it.
std::optional<Candidate> words_before(const vk::prepared::MoneyWords& money, MoneyScan& scan, std::string_view text,
                                      std::size_t s, std::size_t e) {
  if (!scan.written_first_bytes) scan.written_first_bytes = written_first_bytes(money);
  const std::bitset<256>& first_bytes = *scan.written_first_bytes;
  std::string& word = scan.written_word;
  std::size_t pos = s;
  std::size_t start = s;
  bool first = true;
  bool found = false;
  std::uint64_t count = 0;
  while (true) {
    const std::size_t t = at::step_back_inline_space(text, pos);
    if (t == 0 || (t == pos && pos != s)) break;
    std::size_t w = t;
    while (w > 0) {
      const std::size_t prev = vk::text::char_start(text, w - 1);
      auto c = vu::decode_utf8(text, prev);
      if (!c || prev + c->len != w || !(vk::text::is_alphabetic_letter(c->cp) || at::is_dash(c->cp))) break;
      w = prev;
    }
    if (w == t) break;
    if (!first_bytes[static_cast<std::size_t>(at::lowered_first_byte(text, w))]) break;
    lower_word_into(text, w, t, word);
    if (in_set(money.number_joiners, word)) {
      if (first) {
        found = false;
        break;
      }
      pos = w;
      continue;
    }
    std::uint64_t pieces_counted = 0;
    bool all_known = true;
    at::DashSplitter splitter{word};
    while (auto piece = at::next_dash_part(splitter)) {
      if (piece->empty()) {
        all_known = false;
        break;
      }
      if (in_set(money.number_words, *piece)) {
        ++pieces_counted;
      } else if (money.magnitude_suffixes.empty() || !is_magnitude_word(money, *piece)) {
        all_known = false;
        break;
      }
    }
    if (!all_known) break;
    count = vk::text::saturating_add(count, pieces_counted);
    start = w;
    found = true;
    first = false;
    pos = w;
  }
  if (!found || count == 0 || !at::at_word_start(text, start)) return std::nullopt;
  return Candidate{start, at::match_parenthesized_word_after(money.written_amount_keywords, text, e)};
}

}  // namespace

MoneyScan::MoneyScan(const anchored_text::PhraseListIndex& magnitudes) : magnitudes(magnitudes) {
  const auto& lengths = magnitudes.buckets().lengths;
  if (lengths[kMagnitudeLengths]) return;
  // The lengths below the last bit, as one word: the longest is its highest bit.
  static_assert(kMagnitudeLengths == 64);
  const std::uint64_t below = lengths.to_ullong();
  const std::size_t longest = below == 0 ? 0 : static_cast<std::size_t>(63 - std::countl_zero(below));
  farthest_number_gap = 8 * kSpaceBytes + longest;
}

Findings recognize_money_anchor(const vk::prepared::MoneyWords& money, MoneyScan& scan, std::string_view text,
                                std::size_t s, std::size_t e) {
  Findings out;
  recognize_money_anchor(money, scan, text, s, e, out);
  return out;
}

void recognize_money_anchor(const vk::prepared::MoneyWords& money, MoneyScan& scan, std::string_view text,
                            std::size_t s, std::size_t e, Findings& out) {
  if (s > e || e > text.size() || !vu::is_char_boundary(text, s) || !vu::is_char_boundary(text, e)) return;
  // The class depends on nothing but the anchor's bytes: found once per text.
  const std::uint8_t code = scan.anchor_classes.at(text.substr(s, e - s), [&](std::string_view anchor) {
    if (!vu::is_valid_utf8(anchor)) return std::uint8_t{0};
    const auto found = classify(money, anchor);
    return found ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(*found) + 1) : std::uint8_t{0};
  });
  if (code == 0) return;
  const auto cls = static_cast<AnchorClass>(code - 1);
  const auto add = [&](std::size_t start, std::size_t end) { at::append_amount_finding(text, start, end, out); };

  // The amount after the currency: "EUR 1.500,-", "$2.5 Mio.".
  if (cls == AnchorClass::Symbol || at::at_word_start(text, s)) {
    if (auto number = at::match_amount_at(text, at::skip_inline_space_limited(text, e, 2))) {
      std::size_t end = number->end;
      if (auto suffix = magnitude_end(scan, text, end)) end = *suffix;
      if (at::at_amount_boundary(text, end)) {
        add(s, at::match_parenthesized_word_after(money.written_amount_keywords, text, end));
      }
    }
  }
  // The amount before it, in figures ("1.500 EUR", "2 Mio. Euro", "$100 USD")
  // or, failing that, in words ("fünfhundert Euro").
  if (at::at_amount_boundary(text, e)) {
    bool stopped = false;
    if (auto best = amount_before(money, scan, text, s, e, cls, stopped)) {
      add(best->start, best->end);
    } else if (!stopped && cls != AnchorClass::Symbol && !money.number_words.empty()) {
      if (auto words = words_before(money, scan, text, s, e)) add(words->start, words->end);
    }
  }
}

}  // namespace vk::core
