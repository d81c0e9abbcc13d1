// Trigger value strategies: to-next-comma, address, match-pattern,
// to-end-of-line and n-words, and the shared cut and sentence-end tests.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <vk/core/trigger.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/saturating.hpp>

#include "trigger_text.hpp"

namespace vk::core::trigger_rules {

namespace {

namespace tt = trigger_text;
namespace ts = vk::config::trigger_strategy;

// Reach of the white space overrun after a to-next-comma window, and of an
// address line continuation.
constexpr std::size_t kOverrunBytes = 2048;
constexpr std::size_t kContinuationReach = 2048;
// Characters of an address value without a configured limit.
constexpr std::size_t kDefaultAddressChars = 120;
// Longest to-end-of-line value without a line end, and longest phone number.
constexpr std::size_t kLineValueChars = 100;
constexpr std::size_t kPhoneBytes = 100;
// Extension digits taken after an extension label.
constexpr std::size_t kExtensionDigits = 5;

// Trims white space around region[0, raw_end) and places it in the text.
std::optional<ValueSpan> trimmed_span(std::string_view region, std::size_t region_start, std::size_t raw_end) {
  if (raw_end > region.size() || !tt::boundary(region, raw_end)) return std::nullopt;
  const std::string_view piece = region.substr(0, raw_end);
  const std::string_view trimmed = tt::trim_ws(piece);
  if (trimmed.empty()) return std::nullopt;
  const std::size_t lead = static_cast<std::size_t>(trimmed.data() - piece.data());
  return ValueSpan{region_start + lead, region_start + lead + trimmed.size()};
}

std::string_view value_region(const StrategyInput& in) {
  const std::size_t start = std::min(in.value_start, in.text.size());
  const std::size_t end = std::clamp(in.window_end, start, in.text.size());
  return in.text.substr(start, end - start);
}

// ---------------------------------------------------------------- to-next-comma

enum class StopKind { Stop, StopAfter, Continue, End };
struct StopAnswer {
  StopKind kind;
  std::size_t step = 0;
};

// The position after the capitalised words that start the next line, or none.
std::optional<std::size_t> address_line_continuation(std::string_view rest, std::size_t p) {
  const std::size_t reach = vk::text::saturating_add(p, kContinuationReach);
  std::optional<std::size_t> last;
  std::size_t q = p;
  while (true) {
    std::size_t r = q;
    while (r < rest.size() && (rest[r] == ' ' || rest[r] == '\t')) {
      if (++r >= reach) return std::nullopt;
    }
    auto c = tt::at(rest, r);
    if (!c || !tt::is_upper_letter(c->cp)) break;
    while (auto l = tt::at(rest, r)) {
      if (!vk::text::is_alphabetic_letter(l->cp)) break;
      r = l->end();
      if (r >= reach) return std::nullopt;
    }
    last = r;
    q = r;
  }
  return last;
}

// Length of a post-nominal `term` matched at the start of `text`, or none.
std::optional<std::size_t> match_post_nominal(std::string_view text, std::string_view term) {
  std::size_t i = 0;
  for (std::size_t j = 0; j < term.size();) {
    auto tc = tt::at(term, j);
    if (!tc) return std::nullopt;
    j = tc->end();
    auto c = tt::at(text, i);
    if (!c) return std::nullopt;
    if (tc->cp == '.') {
      if (c->cp != '.') return std::nullopt;
      i = tt::skip_ws(text, c->end());
      continue;
    }
    const auto fold = [](char32_t x) { return (x >= 'A' && x <= 'Z') ? x + 32 : x; };
    if (fold(c->cp) != fold(tc->cp)) return std::nullopt;
    i = c->end();
  }
  if (i < text.size() && text[i] == '.') ++i;
  return i;
}

// The step over a comma, white space and the longest post-nominal after it.
std::optional<std::size_t> skip_post_nominal(std::string_view rest, std::size_t comma,
                                             std::span<const std::string> post_nominals) {
  const std::size_t u = tt::skip_ws(rest, comma + 1);
  const std::string_view after = rest.substr(u);
  std::optional<std::size_t> best;
  for (const std::string& term : post_nominals) {
    auto len = match_post_nominal(after, term);
    if (len && (!best || *len > *best)) best = len;
  }
  if (!best) return std::nullopt;
  return u - comma + *best;
}

StopAnswer scan_comma_stop(std::string_view rest, std::size_t m, const TriggerRule& rule,
                           const ts::ToNextComma& strategy, const TriggerData& data) {
  auto c = tt::at(rest, m);
  if (!c) return {StopKind::End};
  switch (c->cp) {
    case '\t': case '\r': case '(': case ')': case ';': case '[': case ']':
      return {StopKind::Stop};
    case '\n':
      if (tt::label_is(rule.label, "address")) {
        if (auto end = address_line_continuation(rest, m + 1)) return {StopKind::StopAfter, *end - m};
      }
      return {StopKind::Stop};
    case '.':
      if (is_sentence_end(rest, m, data.sentence_terminal_currency_terms)) return {StopKind::Stop};
      break;
    default:
      break;
  }
  if (!strategy.stop_words.empty()) {
    auto prev = tt::before(rest, m);
    if (m == 0 || (prev && !vk::text::is_alphanumeric_char(prev->cp))) {
      for (const std::string& w : strategy.stop_words) {
        const std::size_t n = tt::char_count(w);
        std::size_t end = m;
        std::size_t taken = 0;
        while (taken < n) {
          auto ch = tt::at(rest, end);
          if (!ch) break;
          end = ch->end();
          ++taken;
        }
        if (taken < n || w.empty()) continue;
        if (!tt::lower_equals(rest.substr(m, end - m), w)) continue;
        auto next = tt::at(rest, end);
        if (end >= rest.size() || (next && !vk::text::is_alphanumeric_char(next->cp))) return {StopKind::Stop};
      }
    }
  }
  if (c->cp == ',') {
    if (auto next = tt::at(rest, m + 1);
        next && (tt::is_digit(next->cp) || next->cp == '-' || next->cp == 0x2013 || next->cp == 0x2014)) {
      return {StopKind::Continue, 1};
    }
    if (tt::label_is(rule.label, "person")) {
      if (auto step = skip_post_nominal(rest, m, data.post_nominals)) return {StopKind::Continue, *step};
    }
    return {StopKind::Stop};
  }
  return {StopKind::Continue, c->len};
}

bool is_stop(StopKind kind) { return kind == StopKind::Stop || kind == StopKind::StopAfter; }

// Characters an address keeps going over, and the ones after a comma.
bool starts_upper_or_digit(std::string_view s) {
  auto c = tt::at(s, 0);
  return c && (tt::is_digit(c->cp) || tt::is_upper_letter(c->cp));
}

bool starts_alnum(std::string_view s) {
  auto c = tt::at(s, 0);
  return c && (tt::is_digit(c->cp) || vk::text::is_alphabetic_letter(c->cp));
}

}  // namespace

std::uint32_t strategy_window_units(const TriggerStrategy& strategy) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t units = std::visit(
      [](const auto& s) -> std::uint64_t {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ts::ToNextComma>) {
          return s.max_length ? std::uint64_t{*s.max_length} + 128 : 2048;
        } else if constexpr (std::is_same_v<S, ts::ToEndOfLine>) {
          return 2048;
        } else if constexpr (std::is_same_v<S, ts::NWords>) {
          return std::uint64_t{s.count} * 64 + 128;
        } else if constexpr (std::is_same_v<S, ts::CompanyIdValue>) {
          return 256;
        } else if constexpr (std::is_same_v<S, ts::Address>) {
          return s.max_chars ? std::uint64_t{*s.max_chars} + 128 : 248;
        } else {
          return 512;
        }
      },
      strategy);
  return static_cast<std::uint32_t>(std::min(units, kMax));
}

std::size_t cut_at_word_boundary(std::string_view s, std::size_t n) noexcept {
  std::size_t o = 0;
  for (std::size_t walked = 0; walked < n; ++walked) {
    if (o >= s.size()) return s.size();
    auto c = tt::at(s, o);
    o = c ? c->end() : o + 1;
  }
  if (o >= s.size()) return s.size();
  while (o > 0) {
    auto prev = tt::before(s, o);
    auto here = tt::at(s, o);
    if (!prev || !vk::text::is_alphanumeric_char(prev->cp) || o >= s.size() || !here ||
        !vk::text::is_alphanumeric_char(here->cp))
      return o;
    o = prev->start;
  }
  return 0;
}

bool is_word_char_at(std::string_view s, std::size_t p) noexcept {
  auto c = tt::at(s, p);
  return c && vk::text::is_alphanumeric_char(c->cp);
}

bool is_sentence_end(std::string_view text, std::size_t p, std::span<const std::string> currency_terms) {
  if (p >= text.size() || text[p] != '.') return false;
  const std::size_t after = p + 1;
  const std::size_t next_word = tt::skip_ws(text, after);
  bool followed = next_word >= text.size();
  if (!followed) {
    auto space = tt::at(text, after);
    auto word = tt::at(text, next_word);
    followed = space && tt::is_ws(space->cp) && word && tt::is_upper_letter(word->cp);
  }
  if (!followed) return false;

  // Five lower-case letters, or a digit, directly before the full stop.
  std::size_t lowers = 0;
  for (std::size_t q = p; lowers < 5;) {
    auto c = tt::before(text, q);
    if (!c || !tt::is_lower_letter(c->cp)) break;
    ++lowers;
    q = c->start;
  }
  if (lowers >= 5) return true;
  for (const std::string& term : currency_terms) {
    if (term.empty() || term.size() > p) continue;
    const std::size_t start = p - term.size();
    if (!tt::boundary(text, start)) continue;
    if (!tt::lower_equals(text.substr(start, term.size()), term)) continue;
    auto left = tt::before(text, start);
    if (start == 0 || (left && !vk::text::is_alphabetic_letter(left->cp))) return true;
  }
  if (auto c = tt::before(text, p); c && tt::is_digit(c->cp)) return true;

  // "Smith. Then": a capitalised word of four or more letters, and a
  // capitalised word after the full stop.
  std::size_t q = p;
  std::size_t tail = 0;
  while (auto c = tt::before(text, q)) {
    if (!tt::is_lower_letter(c->cp)) break;
    ++tail;
    q = c->start;
  }
  auto head = tt::before(text, q);
  if (tail < 3 || !head || !tt::is_upper_letter(head->cp)) return false;
  if (auto left = tt::before(text, head->start); left && (vk::text::is_alphabetic_letter(left->cp) || left->cp == '.'))
    return false;
  auto space = tt::at(text, after);
  if (!space || !tt::is_ws(space->cp)) return false;
  auto c1 = tt::at(text, next_word);
  auto c2 = c1 ? tt::at(text, c1->end()) : std::nullopt;
  auto c3 = c2 ? tt::at(text, c2->end()) : std::nullopt;
  return c1 && c2 && c3 && tt::is_upper_letter(c1->cp) && tt::is_lower_letter(c2->cp) && tt::is_lower_letter(c3->cp);
}

namespace {

bool keyword_stop_char(char32_t cp) {
  return tt::is_ws(cp) || tt::is_digit(cp) || std::u32string_view(U"!(),.:;?").find(cp) != std::u32string_view::npos;
}

// The stop keywords as an address region compares them at every space: the
// keywords grouped by the byte they open with (made once with the trigger
// data), so that each space tries only the few keywords that can match
// there, and the bytes the ASCII comparison reads (one more than the longest
// keyword has, for the character after it; 0 for a region that may not be
// valid UTF-8, which always compares on the lowered text).
struct StopKeywords {
  StopKeywords(std::span<const std::string> list, const KeywordOpenings& openings, bool valid_utf8)
      : keywords(list), openings(openings), ascii_reach(valid_utf8 ? openings.longest + 1 : 0) {}
  std::span<const std::uint32_t> opening_with(unsigned char b) const { return openings.opening_with(b); }
  std::span<const std::string> keywords;
  const KeywordOpenings& openings;
  std::size_t ascii_reach = 0;
};

// starts_with_stop_keyword for a text known to be valid UTF-8 whose first
// `reach` bytes are ASCII: they lower to themselves byte for byte whatever
// follows, so the keywords are compared without lowering the whole text (an
// address region asks this at every space, which lowered the rest of the
// region each time). Otherwise none.
std::optional<bool> ascii_stop_keyword(std::string_view s, const StopKeywords& stop) {
  const std::size_t n = std::min(s.size(), stop.ascii_reach);
  if (!vk::unicode::is_ascii(s.substr(0, n))) return std::nullopt;
  if (n == 0) return false;
  // A keyword opening with another byte fails on the first one.
  for (const std::uint32_t index : stop.opening_with(static_cast<unsigned char>(tt::ascii_lower(s[0])))) {
    const std::string& k = stop.keywords[index];
    if (k.size() > n) continue;
    bool prefix = true;
    for (std::size_t i = 0; i < k.size() && prefix; ++i) prefix = tt::ascii_lower(s[i]) == k[i];
    if (!prefix) continue;
    if (s.size() == k.size()) return true;  // then all of s is the ASCII prefix
    if (keyword_stop_char(static_cast<unsigned char>(tt::ascii_lower(s[k.size()])))) return true;
  }
  return false;
}

// The leading part of a valid UTF-8 `s` whose lowering starts the lowering
// of all of `s` for as many bytes as a keyword comparison reads: the `reach`
// bytes and a whole character after them. No character lowers to less than a
// third of its bytes, and only a capital sigma lowers by what follows it, so a
// part with none that is three times as long is enough.
std::string_view lowering_prefix(std::string_view s, std::size_t reach) {
  std::size_t cut = 3 * (reach + 4);
  if (cut >= s.size()) return s;
  while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) ++cut;
  const std::string_view prefix = s.substr(0, cut);
  return prefix.find("\u03A3") == std::string_view::npos ? prefix : s;
}

// The lowered text opens with the keyword `k`, followed by its end or a
// character that ends a keyword.
bool opens_with_keyword(std::string_view lowered, std::string_view k) {
  if (k.empty() || !lowered.starts_with(k)) return false;
  if (lowered.size() == k.size()) return true;
  auto c = tt::at(lowered, k.size());
  return c && keyword_stop_char(c->cp);
}

// The first character of the lowering of the character at `pos` of a valid
// `s`. Capital sigma lowers by what surrounds it, to one of two forms that
// both end no keyword.
char32_t first_lowered_char(std::string_view s, std::size_t pos) {
  const auto c = tt::at(s, pos);
  if (!c) return 0;
  if (c->cp == 0x3A3) return 0x3C3;
  std::u32string mapped;
  vk::unicode::full_lower(c->cp, mapped);
  return mapped.empty() ? c->cp : mapped.front();
}

// stop_keyword_in for a valid UTF-8 `s` whose first `ascii` bytes (fewer
// than the comparison reads) are ASCII and the byte after them is not: the
// lowered text opens with those bytes lowered one by one, then with the
// lowering of the character after them. A keyword that fits in the ASCII
// bytes, or ends right where they end, is decided without lowering the
// text; one that runs on past them and agrees so far is not (none).
std::optional<bool> partly_ascii_stop_keyword(std::string_view s, std::size_t ascii, const StopKeywords& stop) {
  if (ascii == 0) {
    // Only the keywords opening with the first byte of the lowered first
    // character can match.
    std::string first;
    vk::unicode::append_utf8(first, first_lowered_char(s, 0));
    return stop.opening_with(static_cast<unsigned char>(first.front())).empty() ? std::optional<bool>(false)
                                                                                 : std::nullopt;
  }
  bool undecided = false;
  for (const std::uint32_t index : stop.opening_with(static_cast<unsigned char>(tt::ascii_lower(s[0])))) {
    const std::string& k = stop.keywords[index];
    const std::size_t shared = std::min(k.size(), ascii);
    bool prefix = true;
    for (std::size_t i = 0; i < shared && prefix; ++i) prefix = tt::ascii_lower(s[i]) == k[i];
    if (!prefix) continue;
    if (k.size() < ascii) {
      if (keyword_stop_char(static_cast<unsigned char>(tt::ascii_lower(s[k.size()])))) return true;
    } else if (k.size() == ascii) {
      if (keyword_stop_char(first_lowered_char(s, ascii))) return true;
    } else {
      undecided = true;
    }
  }
  if (undecided) return std::nullopt;
  return false;
}

bool stop_keyword_in(std::string_view s, const StopKeywords& stop) {
  if (stop.keywords.empty()) return false;
  if (stop.ascii_reach > 0) {
    if (auto answer = ascii_stop_keyword(s, stop)) return *answer;
    // Most text after a space that is not ASCII as far as the longest
    // keyword reaches opens with a few ASCII letters ("Stra\u00dfe"), which
    // decide most keywords.
    const std::size_t ascii = static_cast<std::size_t>(
        std::find_if(s.begin(), s.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; }) - s.begin());
    if (auto answer = partly_ascii_stop_keyword(s, ascii, stop)) return *answer;
    // A valid text is lowered only as far as the comparison reads, and only
    // the keywords opening with the first byte of its lowering can match.
    const std::string lowered = tt::lower(lowering_prefix(s, stop.ascii_reach));
    if (lowered.empty()) return false;
    const auto opening = stop.opening_with(static_cast<unsigned char>(lowered.front()));
    return std::any_of(opening.begin(), opening.end(),
                       [&](std::uint32_t k) { return opens_with_keyword(lowered, stop.keywords[k]); });
  }
  return starts_with_stop_keyword(s, stop.keywords);
}

}  // namespace

bool opens_with_stop_keyword(std::string_view s, std::span<const std::string> keywords,
                             const KeywordOpenings& openings) {
  return stop_keyword_in(s, StopKeywords(keywords, openings, vk::unicode::is_valid_utf8(s)));
}

bool starts_with_stop_keyword(std::string_view s, std::span<const std::string> keywords) {
  if (keywords.empty()) return false;
  const std::string lowered = tt::lower(s);
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](const std::string& k) { return opens_with_keyword(lowered, k); });
}

std::optional<CommaValue> extract_to_next_comma(const StrategyInput& in) {
  const auto& strategy = std::get<ts::ToNextComma>(in.rule->strategy);
  if (in.value_start > in.text.size()) return std::nullopt;
  const std::string_view rest = in.text.substr(in.value_start);
  const std::size_t limit = std::min(rest.size(), in.window_end > in.value_start ? in.window_end - in.value_start : 0);
  std::optional<std::size_t> raw_end;
  std::size_t m = 0;
  while (m < limit) {
    const StopAnswer answer = scan_comma_stop(rest, m, *in.rule, strategy, *in.data);
    if (answer.kind == StopKind::Stop) {
      raw_end = m;
      break;
    }
    if (answer.kind == StopKind::StopAfter) {
      raw_end = m + answer.step;
      break;
    }
    if (answer.kind == StopKind::End) break;
    m += std::max<std::size_t>(answer.step, 1);
  }
  bool overflow = false;
  if (!raw_end) {
    const std::size_t bound = vk::text::saturating_add(m, kOverrunBytes);
    while (m < bound && m < rest.size()) {
      auto c = tt::at(rest, m);
      if (!c || !(c->cp == ' ' || c->cp == '\v' || c->cp == '\f' || (c->cp >= 0x80 && tt::is_ws(c->cp)))) break;
      m = c->end();
    }
    overflow = m < rest.size() && !is_stop(scan_comma_stop(rest, m, *in.rule, strategy, *in.data).kind);
    raw_end = m;
  }
  std::size_t end = *raw_end;
  if (end == 0) return std::nullopt;
  if (strategy.max_length && end <= rest.size() && tt::char_count_exceeds(rest.substr(0, end), *strategy.max_length)) {
    end = cut_at_word_boundary(rest, *strategy.max_length);
    if (end == 0) return std::nullopt;
  }
  auto span = trimmed_span(rest, in.value_start, end);
  if (!span) return std::nullopt;
  return CommaValue{*span, overflow};
}

std::optional<ValueSpan> extract_address(const StrategyInput& in) {
  const auto& strategy = std::get<ts::Address>(in.rule->strategy);
  std::string_view region = value_region(in);
  std::size_t region_start = std::min(in.value_start, in.text.size());

  // Hundreds of terms, nearly all turned away by their first two bytes: the
  // first steps of lower_equals, taken here without the call.
  const char first = region.empty() ? '\0' : region.front();
  const bool first_ascii = static_cast<unsigned char>(first) < 0x80;
  const auto ascii_bytes_differ = [](char a, char b) {
    return static_cast<unsigned char>(a) < 0x80 && static_cast<unsigned char>(b) < 0x80 &&
           tt::ascii_lower(a) != tt::ascii_lower(b);
  };
  // The first term in list order that opens the region, then white space and
  // a capital or a digit, is left out of the value.
  const auto opens_region = [&](const std::string& entry) {
    if (entry.empty() || entry.size() > region.size()) return false;
    if (first_ascii && static_cast<unsigned char>(entry.front()) < 0x80) {
      if (tt::ascii_lower(first) != tt::ascii_lower(entry.front())) return false;
      // Past an ASCII first byte that agrees, the second decides the same way.
      if (entry.size() >= 2 && ascii_bytes_differ(region[1], entry[1])) return false;
    }
    if (!tt::boundary(region, entry.size())) return false;
    if (!tt::lower_equals(region.substr(0, entry.size()), entry)) return false;
    auto space = tt::at(region, entry.size());
    if (!space || !tt::is_ws(space->cp)) return false;
    const std::size_t after = tt::skip_ws(region, entry.size());
    if (!starts_upper_or_digit(region.substr(after))) return false;
    region = region.substr(after);
    region_start += after;
    return true;
  };
  const auto& terms = in.data->party_position_terms;
  const auto& openings = in.data->party_position_term_openings;
  if (openings && first_ascii && openings->opening_at[256] == openings->opening_at[0x80]) {
    // Every term opens with an ASCII byte and is lower-cased when the data
    // is built, so only the group of the region's first byte lowered can
    // match, in list order.
    for (const std::uint32_t i : openings->opening_with(static_cast<unsigned char>(tt::ascii_lower(first))))
      if (opens_region(terms[i])) break;
  } else {
    for (const std::string& entry : terms) {
      if (opens_region(entry)) break;
    }
  }

  const std::size_t max_chars = strategy.max_chars ? *strategy.max_chars : kDefaultAddressChars;
  // Every rest of a valid region that starts at a character is valid; the
  // region lies on characters of the text.
  const bool valid_region = in.text_is_utf8 || vk::unicode::is_valid_utf8(region);
  // Data put together without the keyword groups groups the list here.
  std::optional<KeywordOpenings> own_openings;
  if (!in.data->address_stop_keyword_openings) {
    own_openings = group_keywords_by_opening(in.data->address_stop_keywords);
  }
  const StopKeywords keywords(in.data->address_stop_keywords,
                              own_openings ? *own_openings : *in.data->address_stop_keyword_openings, valid_region);
  const auto& currency = in.data->sentence_terminal_currency_terms;
  std::size_t stop = region.size();
  std::size_t count = 0;  // characters before p
  for (std::size_t p = 0; p < region.size();) {
    if (p > 0 && count >= max_chars) {
      stop = p;
      break;
    }
    auto c = tt::at(region, p);
    if (!c) {
      stop = p;
      break;
    }
    // The rest after the character and its white space, asked only after
    // the few characters that can end an address.
    const auto rest = [&] {
      const std::string_view after = region.substr(c->end());
      return after.substr(tt::skip_ws(after, 0));
    };
    bool halt = false;
    if (c->cp == ' ' || c->cp == '\t') {
      halt = stop_keyword_in(rest(), keywords);
    } else if (c->cp == '\n' || c->cp == '(') {
      halt = true;
    } else if (c->cp == ',') {
      const std::string_view u = rest();
      halt = u.empty() || stop_keyword_in(u, keywords) || !starts_upper_or_digit(u);
    } else if (c->cp == '.') {
      const std::string_view u = rest();
      auto next = tt::at(region, c->end());
      if (stop_keyword_in(u, keywords)) {
        halt = true;
      } else if (next && (tt::is_digit(next->cp) || vk::text::is_alphabetic_letter(next->cp))) {
        halt = false;
      } else if (next && tt::is_ws(next->cp) && starts_alnum(u)) {
        halt = is_sentence_end(region, p, currency);
      } else {
        halt = true;
      }
    }
    if (halt) {
      stop = p;
      break;
    }
    ++count;
    p = c->end();
  }
  if (stop == 0) return std::nullopt;
  std::size_t raw_end = stop;
  if (tt::char_count(region.substr(0, stop)) >= max_chars) {
    const std::string_view piece = region.substr(0, stop);
    for (std::size_t q = 0; q < piece.size();) {
      auto c = tt::at(piece, q);
      if (!c) break;
      if (tt::is_ws(c->cp)) {
        if (q > 0) raw_end = q;
        break;
      }
      q = c->end();
    }
  }
  return trimmed_span(region, region_start, raw_end);
}

std::string_view match_pattern_region(const StrategyInput& in) {
  const std::string_view region = value_region(in);
  return region.substr(0, region.find('\n'));
}

std::expected<std::optional<ValueSpan>, CoreError> extract_match_pattern(const StrategyInput& in) {
  const auto& strategy = std::get<trigger::MatchPattern>(in.rule->strategy);
  const std::string_view region = match_pattern_region(in);
  if (!strategy.matcher) return std::optional<ValueSpan>{};
  std::optional<std::size_t> end;
  if (const auto* regex = std::get_if<CompiledRegex>(&strategy.matcher->engine)) {
    auto m = regex->search(vk::regex::Input(region, 0, region.size(), vk::regex::Anchored::Yes));
    if (m && m->start == 0) end = m->end;
  } else {
    const auto& program = std::get<vk::regex_set::BacktrackProgram>(strategy.matcher->engine);
    // The interpreter alone: a value pattern fails the run exactly where
    // the interpreter gives up. A region of a valid text skips PCRE2's own
    // check of the region.
    const auto result = program.match_at(region, 0, in.text_is_utf8, {}, vk::regex_set::BacktrackEngine::Interpreter);
    if (result.kind == vk::regex_set::BacktrackResult::Kind::Error) {
      return std::unexpected(CoreError::search_failed(SearchKind::Regex, "match limit exceeded"));
    }
    if (result.kind == vk::regex_set::BacktrackResult::Kind::Match && result.start == 0) end = result.end;
  }
  if (!end || *end == 0) return std::optional<ValueSpan>{};
  const std::size_t start = std::min(in.value_start, in.text.size());
  return std::optional<ValueSpan>{ValueSpan{start, start + *end}};
}

std::optional<ValueSpan> extract_to_end_of_line(const StrategyInput& in) {
  const std::size_t start = std::min(in.value_start, in.text.size());
  const std::size_t skipped_from = std::min<std::size_t>(in.match.end, start);
  if (in.text.substr(skipped_from, start - skipped_from).find('\n') != std::string_view::npos) return std::nullopt;
  const std::string_view region = value_region(in);
  const std::size_t line_end = region.find_first_of("\n\t");
  const bool found = line_end != std::string_view::npos;
  const std::size_t f = found ? line_end : region.size();

  auto first = tt::at(region, 0);
  if (tt::label_is(in.rule->label, "phone number") && f > 0 && first &&
      (first->cp == '(' || first->cp == '+' || tt::is_digit(first->cp))) {
    std::size_t walk = 0;
    while (auto c = tt::at(region, walk)) {
      const char32_t x = c->cp;
      const bool part = tt::is_digit(x) || tt::is_ws(x) || x == '(' || x == ')' || x == '-' || x == '.' || x == '/' ||
                        x == 0x2011 || x == 0x2013 || x == 0x2014;
      if (!part) break;
      if (x == '.') {
        auto next = tt::at(region, c->end());
        if (next && tt::is_ws(next->cp)) {
          // A full stop and a space continue only into more digits that do
          // not themselves end a sentence.
          std::size_t d = tt::skip_ws(region, next->end());
          if (d >= region.size() || !tt::is_digit(static_cast<unsigned char>(region[d]))) break;
          while (d < region.size() && tt::is_digit(static_cast<unsigned char>(region[d]))) ++d;
          if (d < region.size() && region[d] == '.') {
            const std::size_t l = tt::skip_ws(region, d + 1);
            auto after = tt::at(region, l);
            if (after && !tt::is_digit(after->cp)) break;
          }
        }
      }
      walk = c->end();
    }
    std::size_t t = walk;
    while (t > 0 && !tt::is_digit(static_cast<unsigned char>(region[t - 1]))) --t;
    const std::size_t e = tt::skip_ws(region, t);
    for (const std::string& label : in.data->phone_extension_labels) {
      if (!tt::starts_with_ascii_ci(region.substr(e), label)) continue;
      std::size_t k = e + label.size();
      if (tt::starts_with_ascii_ci(label, "ext") && label.size() == 3 && k < region.size() && region[k] == '.') ++k;
      k = tt::skip_ws(region, k);
      if (k < region.size() && tt::is_digit(static_cast<unsigned char>(region[k]))) {
        std::size_t digits = 0;
        while (k < region.size() && digits < kExtensionDigits && tt::is_digit(static_cast<unsigned char>(region[k]))) {
          ++k;
          ++digits;
        }
        t = k;
        break;
      }
    }
    if (t > 0 && t < f) return trimmed_span(region, start, std::min(t, kPhoneBytes));
  }
  std::size_t raw_end = found ? f : cut_at_word_boundary(region, std::min(region.size(), kLineValueChars));
  if (raw_end == 0) return std::nullopt;
  return trimmed_span(region, start, raw_end);
}

std::optional<ValueSpan> extract_n_words(const StrategyInput& in) {
  const auto& strategy = std::get<ts::NWords>(in.rule->strategy);
  std::string_view part = value_region(in);
  const std::size_t start = std::min(in.value_start, in.text.size());
  if (const std::size_t tab = part.find('\t'); tab != std::string_view::npos) part = part.substr(0, tab);
  if (!tt::boundary(part, part.size())) return std::nullopt;

  std::optional<std::size_t> first_start;
  std::size_t last_end = 0;
  std::size_t counted = 0;
  std::size_t p = 0;
  while (p < part.size()) {
    p = tt::skip_ws(part, p);
    if (p >= part.size()) break;
    std::size_t q = p;
    while (auto c = tt::at(part, q)) {
      if (tt::is_ws(c->cp)) break;
      q = c->end();
    }
    if (q == p) q = p + 1;  // ill-formed byte: a token of its own
    const std::string_view token = part.substr(p, q - p);
    p = q;
    bool has_alnum = false;
    for (std::size_t i = 0; i < token.size();) {
      auto c = tt::at(token, i);
      if (!c) {
        ++i;
        continue;
      }
      has_alnum = has_alnum || vk::text::is_alphanumeric_char(c->cp);
      i = c->end();
    }
    if (!has_alnum) continue;
    const bool marker = std::any_of(in.data->number_markers.begin(), in.data->number_markers.end(),
                                    [&](const std::string& m) { return m.size() == token.size() && tt::starts_with_ascii_ci(token, m); });
    if (marker) continue;
    const std::size_t at = part.find(token, last_end);
    if (at == std::string_view::npos) continue;
    if (!first_start) first_start = at;
    last_end = at + token.size();
    ++counted;
    if (counted >= strategy.count) break;
  }
  if (!first_start) return std::nullopt;
  const std::string_view piece = part.substr(*first_start, last_end - *first_start);
  const std::string_view trimmed = tt::trim_ws(piece);
  if (trimmed.empty()) return std::nullopt;
  const std::size_t lead = static_cast<std::size_t>(trimmed.data() - part.data());
  return ValueSpan{start + lead, start + lead + trimmed.size()};
}

}  // namespace vk::core::trigger_rules
