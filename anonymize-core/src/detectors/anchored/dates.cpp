// The date pass: a month name grows into day-month-year dates in six word
// orders; a year word yields the four-digit year after it.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include <vk/core/anchored.hpp>
#include <vk/core/anchored_text.hpp>
#include <vk/text/span.hpp>
#include <vk/unicode.hpp>

namespace vk::core {

namespace {

namespace at = anchored_text;
namespace vu = vk::unicode;

bool in_set(const vk::prepared::OrderedStringSet& set, const std::string& word) {
  return std::binary_search(set.begin(), set.end(), word);
}

// After a month or a day: a comma lets the date wrap onto the next line.
std::size_t after_comma(std::string_view text, std::size_t q) {
  if (q < text.size() && text[q] == ',') return at::skip_space(text, q + 1);
  return at::skip_inline_space(text, q);
}

bool on_boundaries(std::string_view text, std::size_t s, std::size_t x) {
  return s <= x && x <= text.size() && vu::is_char_boundary(text, s) && vu::is_char_boundary(text, x);
}

// A day-and-month date without a year ends at the month word.
bool month_alone_ok(std::string_view text, std::size_t s, std::size_t x, bool ambiguous) {
  return on_boundaries(text, s, x) && at::is_capitalized_or_closed(text, text.substr(s, x - s), x, ambiguous) &&
         !at::digit_follows(text, x) && at::at_date_boundary(text, x);
}

// What the vocabulary says of an anchor word (its dots at the end left
// off): the lists hold lower-cased words; a word of ill-formed bytes is none.
DateWordClasses classify_word(const vk::prepared::DateWords& words, std::string_view raw) {
  DateWordClasses classes;
  if (raw.empty() || !vu::is_valid_utf8(raw)) return classes;
  const std::string token = vu::to_lowercase(raw);
  if (token.empty()) return classes;
  classes.month = in_set(words.month_names, token);
  classes.ambiguous = classes.month && in_set(words.month_ambiguities, token);
  classes.year_word = in_set(words.year_words, token);
  return classes;
}

// Drops the spans that another span of the same source covers (of equal
// spans, all but the first), and those that are no finding: the findings
// gathered from every anchor keep no finding that another of the same label
// and source covers, so these would be made only to be dropped. The spans
// kept stay in their order; their count.
constexpr std::size_t kMaxSpans = 8;  // one per word order and one for a year word

std::size_t drop_covered_spans(std::string_view text, std::array<at::DateSpan, kMaxSpans>& spans, std::size_t count) {
  std::size_t valid = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (vk::text::is_valid_span(text, spans[i].start, spans[i].end)) spans[valid++] = spans[i];
  const auto covers = [](const at::DateSpan& a, const at::DateSpan& b) {
    return a.source == b.source && a.start <= b.start && b.end <= a.end;
  };
  std::array<bool, kMaxSpans> covered{};
  for (std::size_t i = 0; i < valid; ++i) {
    for (std::size_t j = 0; j < valid && !covered[i]; ++j) {
      if (j == i || !covers(spans[j], spans[i])) continue;
      const bool equal = spans[j].start == spans[i].start && spans[j].end == spans[i].end;
      covered[i] = !equal || j < i;
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < valid; ++i)
    if (!covered[i]) spans[kept++] = spans[i];
  return kept;
}

}  // namespace

Findings recognize_date_anchor(const vk::prepared::DateWords& words, std::string_view text, std::size_t s,
                               std::size_t e) {
  DateScan scan;
  Findings out;
  recognize_date_anchor(words, scan, text, s, e, out);
  return out;
}

void recognize_date_anchor(const vk::prepared::DateWords& words, DateScan& scan, std::string_view text, std::size_t s,
                           std::size_t e, Findings& out) {
  // The extended end keeps a month abbreviation's period.
  std::size_t x = std::min(e, text.size());
  if (x < text.size() && text[x] == '.') ++x;
  // The word's classes depend on nothing but its bytes: each is lower-cased
  // and looked up once per text.
  DateWordClasses classes;
  if (on_boundaries(text, s, x)) {
    std::string_view raw = text.substr(s, x - s);
    while (!raw.empty() && raw.back() == '.') raw.remove_suffix(1);
    classes = scan.words.at(raw, [&](std::string_view word) { return classify_word(words, word); });
  }
  const bool month = classes.month;
  const bool ambiguous = classes.ambiguous;

  // At most one span per word order below and one for a year word: kept in
  // place, without an allocation per anchor.
  std::array<at::DateSpan, kMaxSpans> spans;
  std::size_t span_count = 0;
  const auto add = [&](std::size_t start, std::size_t end, FindingSource source = FindingSource::Regex) {
    spans[span_count++] = {start, end, source};
  };
  const auto year_then_time = [&](std::size_t p) -> std::optional<std::size_t> {
    auto year = at::match_year_at(text, p);
    if (!year) return std::nullopt;
    return at::match_time_after(text, year->end).value_or(year->end);
  };

  // The word orders read the same few places around the anchor: the spaces
  // before it, the spaces after the word, a year there. Each is found once
  // per anchor, on first need.
  std::optional<std::size_t> after_word;
  const auto after = [&] {
    if (!after_word) after_word = at::skip_inline_space(text, x);
    return *after_word;
  };
  std::optional<std::optional<at::TextSpan>> year_after_word;
  const auto year_after = [&]() -> const std::optional<at::TextSpan>& {
    if (!year_after_word) year_after_word = at::match_year_at(text, after());
    return *year_after_word;
  };
  // A year (and time) after the comma rule at the word's end, as the first
  // two word orders ask it.
  std::optional<std::optional<std::size_t>> dated_end;
  const auto year_then_time_after_word = [&]() -> std::optional<std::size_t> {
    if (!dated_end) {
      if (x < text.size() && text[x] == ',') {
        dated_end = year_then_time(at::skip_space(text, x + 1));
      } else if (const auto& year = year_after()) {
        dated_end = at::match_time_after(text, year->end).value_or(year->end);
      } else {
        dated_end = std::optional<std::size_t>{};
      }
    }
    return *dated_end;
  };

  if (month) {
    const std::size_t back = at::skip_inline_space_back(text, s);
    // Day before the month: "5 March 2020", "5. März 2020 14:30", "5. März".
    if (auto day = at::match_day_before_spaces(text, s, back)) {
      if (auto end = year_then_time_after_word()) {
        add(day->start, *end);
      } else if (month_alone_ok(text, s, x, ambiguous)) {
        add(day->start, x);
      }
    }
    // Ordinal day before the month: "5th March 2020", "21st May": the suffix touches the digits.
    if (const std::size_t q = back; q != s) {
      for (std::string_view suffix : {"st", "nd", "rd", "th"}) {
        if (q < 2 || (text[q - 2] | 0x20) != suffix[0] || (text[q - 1] | 0x20) != suffix[1]) continue;
        const std::size_t digits_end = q - 2;
        if (digits_end == 0 || !at::is_ascii_digit(text[digits_end - 1])) break;
        std::size_t day_start = digits_end - 1;
        if (day_start > 0 && at::is_ascii_digit(text[day_start - 1])) --day_start;
        if (!at::is_day_number(text, day_start, digits_end) || !at::at_word_start(text, day_start)) break;
        add(day_start, year_then_time_after_word().value_or(x));
        break;
      }
    }
    // Day and "de" before the month: "15 de marzo de 2020", "15 de marzo".
    if (auto day = at::match_day_de_before_spaces(text, back)) {
      std::size_t p = after();
      std::optional<at::TextSpan> year;
      if (p + 2 <= text.size() && (text[p] | 0x20) == 'd' && (text[p + 1] | 0x20) == 'e' &&
          vu::is_char_boundary(text, p + 2)) {
        year = at::match_year_at(text, at::skip_inline_space(text, p + 2));
      } else {
        year = year_after();
      }
      if (year) {
        add(day->start, year->end);
      } else if (month_alone_ok(text, s, x, ambiguous)) {
        add(day->start, x);
      }
    }
    // Day after the month: "March 5, 2020", "March 5".
    if (auto day = at::match_day_at(text, after())) {
      if (auto year = at::match_year_at(text, after_comma(text, day->end))) {
        add(s, year->end);
      } else if (at::at_date_boundary(text, day->end)) {
        add(s, day->end);
      }
    }
    // Month and year: "March 2020".
    if (const auto& year = year_after()) add(s, year->end);
    // Year first: "2020. március 15.".
    if (const std::size_t q = back; q >= 5 && text[q - 1] == '.') {
      const std::size_t first = q - 5;
      bool digits = true;
      for (std::size_t i = first; i < q - 1; ++i) digits = digits && at::is_ascii_digit(text[i]);
      if (digits && at::at_word_start(text, first)) {
        if (auto day = at::match_day_at(text, after())) {
          const bool period = day->end < text.size() && text[day->end] == '.';
          add(first, day->end + (period ? 1 : 0));
        }
      }
    }
  }
  // A year word: "im Jahr 2020": the year alone.
  if (classes.year_word) {
    if (const auto& year = year_after()) add(year->start, year->end, FindingSource::Trigger);
  }

  span_count = drop_covered_spans(text, spans, span_count);
  at::DateSpanCursor cursor{std::span<const at::DateSpan>(spans.data(), span_count)};
  at::append_date_findings(cursor, text, out);
}

}  // namespace vk::core
