// Person names of the deny list: neighbouring person candidates join into
// one name of up to five words, the text around the name decides whether it
// is a person, and a passing name may take in capitalised words after it.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

#include <vk/core/deny_list.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/span.hpp>

#include "chars.hpp"

namespace vk::core {

using namespace dictionary;

namespace {

constexpr std::size_t kMaxGroup = 5;
constexpr std::size_t kMaxGapBytes = 4;
constexpr std::size_t kOpeningLookBack = 80;
constexpr std::size_t kClosingLookAhead = 120;
constexpr std::size_t kAfterClosing = 120;
constexpr std::size_t kRoleWords = 8;

constexpr std::array<char32_t, 8> kOpeningQuotes = {'"', '\'', 0x00AB, 0x2018, 0x201B, 0x201C, 0x201E, 0x201F};
constexpr std::array<char32_t, 6> kClosingQuotes = {'"', '\'', 0x00BB, 0x2019, 0x201C, 0x201D};

template <std::size_t N>
bool one_of(const std::array<char32_t, N>& set, char32_t c) noexcept {
  return std::find(set.begin(), set.end(), c) != set.end();
}

enum class Decision : std::uint8_t { None, CapitalisedFollower, CapitalsRule, CapsSpanFollower };
enum class SignatureKind : std::uint8_t { None, SlashS, LabelLine };

std::string_view letter_run(std::string_view s) {
  std::size_t p = 0;
  while (p < s.size()) {
    const auto d = char_at(s, p);
    if (!vk::text::is_alphabetic_letter(d.cp)) break;
    p += d.len;
  }
  return s.substr(0, p);
}

// The non-empty letter runs of `s`, at most `limit` of them.
std::vector<std::string_view> letter_runs(std::string_view s, std::size_t limit) {
  std::vector<std::string_view> runs;
  std::size_t p = 0;
  while (p < s.size() && runs.size() < limit) {
    const auto d = char_at(s, p);
    if (!vk::text::is_alphabetic_letter(d.cp)) {
      p += d.len;
      continue;
    }
    const std::string_view run = letter_run(s.substr(p));
    runs.push_back(run);
    p += run.size();
  }
  return runs;
}

std::size_t skip_space(std::string_view text, std::size_t p) {
  while (p < text.size()) {
    const auto d = char_at(text, p);
    if (!is_space(d.cp)) break;
    p += d.len;
  }
  return p;
}

// Coordinating conjunctions short enough to fit a gap between two name candidates ("Jan en Pieter",
// "Petr a Jana", "Smith & Jones"): they join two people, never the parts of one name.
constexpr std::string_view kGapConjunctions[] = {"&", "a", "e", "en", "et", "i", "o", "og", "ou", "si", "u",
                                                 "y", "és", "și"};

bool gap_is_conjunction(std::string_view gap) {
  const std::string_view word = trim_space(gap);
  return std::find(std::begin(kGapConjunctions), std::end(kGapConjunctions), word) != std::end(kGapConjunctions);
}

// Lowercase surname particles: a gap made only of them joins the given name to the surname that they
// open ("Jolien van der Berg", "María de la Cruz"), even when it is longer than kMaxGapBytes.
constexpr std::string_view kGapParticles[] = {"'t", "da", "das", "de", "del", "della", "den", "der", "des",
                                              "di", "do", "dos", "du", "la", "le", "ten", "ter", "van", "vom",
                                              "von", "zu", "’t"};
constexpr std::size_t kMaxParticleGapBytes = 12;

bool gap_is_particle_run(std::string_view gap) {
  if (gap.size() > kMaxParticleGapBytes || gap.empty() || gap.front() != ' ' || gap.back() != ' ') return false;
  std::size_t words = 0;
  for (std::size_t p = 0; p < gap.size();) {
    if (gap[p] == ' ') {
      ++p;
      continue;
    }
    const std::size_t e = std::min(gap.find(' ', p), gap.size());
    const std::string_view w = gap.substr(p, e - p);
    if (std::find(std::begin(kGapParticles), std::end(kGapParticles), w) == std::end(kGapParticles)) return false;
    ++words;
    p = e;
  }
  return words > 0;
}

// The end of a surname that a run of lowercase particles opens right after a name ("Mila| van Tours",
// "Collin| van 't Riet"), or 0 when the text after `end` is not one.
std::size_t particle_surname_end(std::string_view text, std::size_t end) {
  std::size_t p = end;
  std::size_t particles = 0;
  while (p < text.size() && text[p] == ' ') {
    const std::string_view word = leading_word(text.substr(p + 1));
    if (std::find(std::begin(kGapParticles), std::end(kGapParticles), word) == std::end(kGapParticles)) break;
    p += 1 + word.size();
    ++particles;
  }
  if (particles == 0 || p >= text.size() || text[p] != ' ') return 0;
  const std::string_view name = letter_run(trim_name_punctuation(leading_word(text.substr(p + 1))));
  const std::u32string chars = vk::unicode::to_u32(name);
  if (chars.size() < 2 || !vk::unicode::is_uppercase(chars[0]) || !vk::unicode::is_lowercase(chars[1])) return 0;
  return p + 1 + name.size();
}

bool gap_has_lowercase_word(std::string_view gap) {
  return std::any_of(gap.begin(), gap.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool gap_has_forbidden(std::string_view gap) {
  for (std::size_t i = 0; i < gap.size();) {
    const auto d = char_at(gap, i);
    switch (d.cp) {
      case '\n': case '\r': case 0x2028: case 0x2029: case '\t':
      case '!': case ',': case ':': case ';': case '?':
      // a bracket opens what follows the name: "Ivana Hrubá (Křížová Moravcová s.r.o.)"
      case '(': case ')': case '[': case ']':
        return true;
      default:
        break;
    }
    i += d.len;
  }
  return gap_is_conjunction(gap);
}

bool is_single_upper(std::string_view text) {
  if (text.empty()) return false;
  const auto d = char_at(text, 0);
  return d.len == text.size() && vk::unicode::is_uppercase(d.cp);
}

// A full stop in the gap is allowed after a one-letter member ("J. Smith")
// or inside middle initials ("John F. Kennedy").
bool dotted_gap_ok(std::string_view gap, std::string_view last) {
  if (is_single_upper(last) && gap.starts_with('.')) {
    const auto rest = strip_short_space_prefix(gap.substr(1));
    if (rest && rest->empty()) return true;
  }
  auto s = strip_short_space_prefix(gap);
  if (!s || s->empty()) return false;
  while (true) {
    const auto first = char_at(*s, 0);
    if (!vk::unicode::is_uppercase(first.cp) || first.len >= s->size() || (*s)[first.len] != '.') return false;
    s = strip_short_space_prefix(s->substr(first.len + 1));
    if (!s) return false;
    if (s->empty()) return true;
  }
}

// text[start, end) without a copy, or the error slice_checked_span gives.
std::expected<std::string_view, CoreError> checked_view(std::string_view text, std::uint32_t start,
                                                        std::uint32_t end) {
  if (!vk::text::is_valid_span(text, start, end)) {
    auto sliced = slice_checked_span(text, start, end);
    if (!sliced) return std::unexpected(sliced.error());
  }
  return text.substr(start, end - start);
}

struct Passes {
  const CoreDenyListFilterData& filters;
  std::string_view text;
};

// The DenyListWords bits of the lowered word `lw`: one lookup in the map
// when there is one, else a search of each sorted list.
std::uint8_t short_lists_of(const CoreDenyListFilterData& f, const DenyListWords* words, std::string_view lw) {
  if (words != nullptr) return words->lists_of(lw);
  std::uint8_t bits = 0;
  for (const DenyListWords::List list : {DenyListWords::kStopword, DenyListWords::kAllowList,
                                         DenyListWords::kPersonStopword, DenyListWords::kSentenceStarter}) {
    if (ordered_contains(deny_list_word_list(f, list), lw)) bits |= list;
  }
  return bits;
}

// short_lists_of the lowercase form of a word of the text, kept for the last
// word asked (the word after a lone name is asked for again when the name
// takes it in) and, for a word the map's key filter lets through, by its
// bytes for the run: a text names the same firms and words again and again
// after its names ("Anna Berg Holdings"), and each answer costs a lowercase
// copy and a lookup. A word the key filter refuses is in no list, and is
// not lowercased. Past kMaxWords distinct words the answers are worked out
// each time.
class WordLists {
 public:
  WordLists(const CoreDenyListFilterData& f, const DenyListWords* words) : f_(f), words_(words) {}
  std::uint8_t of(std::string_view word) {
    if (word.data() != last_.data() || word.size() != last_.size()) {
      last_ = word;
      lists_ = lookup(word);
    }
    return lists_;
  }

 private:
  static constexpr std::size_t kMaxWords = std::size_t{1} << 14;
  std::uint8_t lookup(std::string_view word) {
    if (words_ != nullptr && !words_->may_hold_case_form_of(word)) return 0;
    if (const auto it = known_.find(word); it != known_.end()) return it->second;
    const std::uint8_t lists = short_lists_of(f_, words_, lower(word));
    if (known_.size() < kMaxWords) known_.emplace(word, lists);
    return lists;
  }
  const CoreDenyListFilterData& f_;
  const DenyListWords* words_;
  std::string_view last_;
  std::uint8_t lists_ = 0;
  std::unordered_map<std::string_view, std::uint8_t> known_;  // views into the text
};

// Whether the eight bytes at `p` are ASCII and none is a line feed or a
// straight quotation mark.
bool plain_ascii_8(const char* p) noexcept {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  using vk::text::has_byte;
  return (x & vk::text::kHighBits) == 0 && !has_byte(x, '\n') && !has_byte(x, '"') && !has_byte(x, '\'');
}

// The last byte before `pos`, at most `reach` bytes back, that is not plain
// ASCII for the defined-term look-back (a byte past ASCII, a line feed or a
// straight quotation mark), read backwards eight bytes at a time. The look-back
// of each name reads only its own few bytes: names close together (one per
// short line) would cost more if the bytes between them were all read.
std::optional<std::size_t> last_marked_byte_before(std::string_view text, std::size_t pos, std::size_t reach) noexcept {
  const std::size_t from = pos > reach ? pos - reach : 0;
  std::size_t i = pos;
  for (; std::endian::native == std::endian::little && i >= from + 8; i -= 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i - 8, 8);
    using vk::text::ascii_bytes_in_range;
    const std::uint64_t marked = (x & vk::text::kHighBits) | ascii_bytes_in_range(x, '\n', '\n') |
                                 ascii_bytes_in_range(x, '"', '"') | ascii_bytes_in_range(x, '\'', '\'');
    if (marked != 0) return i - 1 - static_cast<std::size_t>(std::countl_zero(marked)) / 8;
  }
  while (i > from) {
    --i;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80 || b == '\n' || b == '"' || b == '\'') return i;
  }
  return std::nullopt;
}

// Step of the defined-term rule: true keeps the group, false drops it.
bool defined_term_allows(const Passes& run, std::uint32_t first_start) {
  const std::string_view text = run.text;
  const CoreDenyListFilterData& f = run.filters;
  // Opening quotation mark, at most 80 bytes back on the same line. Plain
  // ASCII bytes are only counted: the walk starts at the last byte that is
  // not one, and none within the look-back (or before the text's start)
  // leaves no opening mark.
  std::optional<std::size_t> open;
  std::size_t open_len = 0;
  const auto marked = last_marked_byte_before(text, first_start, kOpeningLookBack + 1);
  if (!marked) return true;
  std::size_t pos = *marked + 1;
  std::size_t stepped = first_start - pos;
  while (pos > 0) {
    // An ASCII byte other than a line feed or a straight quote neither opens
    // nor ends the look-back: it is only counted, eight at a time where the
    // eight fit in the look-back.
    if (pos >= 8 && stepped + 8 <= kOpeningLookBack && plain_ascii_8(text.data() + pos - 8)) {
      pos -= 8;
      stepped += 8;
      continue;
    }
    if (const auto b = static_cast<unsigned char>(text[pos - 1]); b < 0x80 && b != '\n' && b != '"' && b != '\'') {
      --pos;
      if (++stepped > kOpeningLookBack) break;
      continue;
    }
    const auto d = char_before(text, pos);
    pos -= d.len;
    stepped += d.len;
    if (d.cp == '\n' || stepped > kOpeningLookBack) break;
    if (one_of(kOpeningQuotes, d.cp) && is_quote_not_apostrophe(text, pos, d.cp)) {
      open = pos;
      open_len = d.len;
      break;
    }
    if (one_of(kClosingQuotes, d.cp) && (pos == 0 || is_quote_not_apostrophe(text, pos, d.cp))) break;
  }
  if (!open) return true;
  // Closing mark within 120 bytes of the opening one.
  std::optional<std::size_t> close;
  std::size_t close_len = 0;
  for (std::size_t p = first_start; p < text.size() && p <= *open + kClosingLookAhead;) {
    const auto d = char_at(text, p);
    if (one_of(kClosingQuotes, d.cp) && is_quote_not_apostrophe(text, p, d.cp)) {
      close = p;
      close_len = d.len;
      break;
    }
    p += d.len;
  }
  if (!close) return true;
  const std::size_t after_from = *close + close_len;
  std::size_t after_to = after_from;
  while (after_to < text.size()) {
    const auto d = char_at(text, after_to);
    if (after_to + d.len - after_from > kAfterClosing) break;
    after_to += d.len;
  }
  const auto after_cue = strip_defined_term_cue(text.substr(after_from, after_to - after_from), f.defined_term_cues);
  if (!after_cue) return true;
  const std::string_view quoted = text.substr(*open + open_len, *close - (*open + open_len));
  if (letter_runs(quoted, 2).size() < 2) return true;
  const std::string_view trimmed = trim_space(quoted);
  if (trimmed.empty() || !vk::text::is_alphabetic_letter(char_at(trimmed, 0).cp)) return false;
  std::string_view name_word = letter_run(trimmed);
  if (ordered_contains(f.title_tokens, lower(name_word))) {
    const auto runs = letter_runs(trimmed.substr(name_word.size()), 1);
    if (runs.empty()) return false;
    name_word = runs.front();
  }
  if (!ordered_contains(f.first_names, lower(name_word))) return false;
  for (std::string_view word : letter_runs(*after_cue, kRoleWords))
    if (ordered_contains(f.generic_roles, lower(word))) return true;
  return false;
}

// `lines_of` looks back in `text` from each start asked.
std::expected<SignatureKind, CoreError> signature_kind(std::string_view text, LineLookBack& lines_of,
                                                       std::uint32_t start, std::span<const std::string> phrases) {
  const LineLookBack::Lines lines = lines_of.at(start);
  const std::uint32_t line_start = lines.start;
  if (trim_space(text.substr(line_start, start - line_start)) == "/s/") return SignatureKind::SlashS;
  if (!lines.previous) return SignatureKind::None;
  if (char_before(text, line_start).cp == 0x2029) return SignatureKind::None;
  const auto br = line_break_start_before(text, line_start);
  if (!br || *br < *lines.previous) return std::unexpected(CoreError::byte_offset_out_of_bounds(start));
  std::string_view previous = trim_space(text.substr(*lines.previous, *br - *lines.previous));
  if (!previous.ends_with(':')) return SignatureKind::None;
  previous.remove_suffix(1);
  const std::string key = lower(trim_space(previous));
  if (std::find(phrases.begin(), phrases.end(), key) != phrases.end()) return SignatureKind::LabelLine;
  return SignatureKind::None;
}

}  // namespace

std::expected<void, CoreError> detect_deny_list_person_names(Findings& findings, const CoreDenyListData& data,
                                                             std::vector<DenyListCandidate>& candidates,
                                                             const SpanKeySet& caps_spans,
                                                             std::span<const std::string> signature_phrases,
                                                             const TextView& view) {
  using P = PackedDenyListCandidate;
  stable_sort_moving_once(candidates,
                          [](const DenyListCandidate& a, const DenyListCandidate& b) { return a.start < b.start; });
  std::vector<P> packed;
  packed.reserve(candidates.size());
  for (const DenyListCandidate& c : candidates) {
    P p{.entry = static_cast<std::uint32_t>(c.entry), .start = c.start, .end = c.end};
    if (c.name_entry) p.marks |= P::kNameEntry;
    if (c.city_head_entry) p.marks |= P::kCityHeadEntry;
    if (c.caps_surname) p.marks |= P::kCapsSurname;
    packed.push_back(p);
  }
  return detect_packed_deny_list_person_names(findings, data, packed, caps_spans, signature_phrases, view);
}

std::expected<void, CoreError> detect_packed_deny_list_person_names(Findings& findings, const CoreDenyListData& data,
                                                                    std::span<const PackedDenyListCandidate> candidates,
                                                                    const SpanKeySet& caps_spans,
                                                                    std::span<const std::string> signature_phrases,
                                                                    const TextView& view, const DenyListWords* words) {
  using P = PackedDenyListCandidate;
  if (candidates.empty()) return {};
  const std::string_view text = view.text();
  // The text of a candidate; empty for a span outside the text.
  const auto word_of = [&](const P& c) {
    return c.start <= c.end && c.end <= text.size() ? text.substr(c.start, c.end - c.start) : std::string_view{};
  };
  // The signature rule asks the lines of each group's start, in text order:
  // read back from each start, not from an index of the whole text.
  LineLookBack lines_of(view);
  const bool valid_utf8 = view.text_facts().valid_utf8();
  std::vector<bool> consumed(candidates.size(), false);
  std::vector<std::size_t> group;  // one buffer for every group
  group.reserve(kMaxGroup);
  std::optional<WordLists> word_lists;  // made with the filters, met in the first group that has a name
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (consumed[i]) continue;
    group.assign(1, i);
    for (std::size_t j = i + 1; j < candidates.size() && group.size() < kMaxGroup; ++j) {
      const P& last = candidates[group.back()];
      if (candidates[j].start < last.end) break;
      auto gap = checked_view(text, last.end, candidates[j].start);
      if (!gap) return std::unexpected(gap.error());
      // The tests are read in the order of their cost: any one that fails ends the group. A long gap
      // fails the length test at once, before its characters are read.
      if (gap->empty()) break;
      // particles open the surname after a given name, never a third name after a surname: after two
      // names a lowercase word is the preposition before a firm ("María García de Rosado S.Coop.")
      if (gap->size() > kMaxGapBytes && (group.size() > 1 || !gap_is_particle_run(*gap))) break;
      if (gap_has_forbidden(*gap)) break;
      // a lowercase word between two names is a particle of the second or the sentence's own word
      // ("Jones by Marion McDonald")
      if (gap_has_lowercase_word(*gap) && (group.size() > 1 || !gap_is_particle_run(*gap))) break;
      if (gap->find('.') != std::string_view::npos && !dotted_gap_ok(*gap, word_of(last))) break;
      group.push_back(j);
    }
    for (std::size_t k : group) consumed[k] = true;

    const P& first = candidates[group.front()];
    const P& last = candidates[group.back()];
    const bool any_name =
        std::any_of(group.begin(), group.end(), [&](std::size_t k) { return candidates[k].has(P::kNameEntry); });
    if (!any_name || !data.filters) continue;
    const CoreDenyListFilterData& f = *data.filters;
    if (!word_lists) word_lists.emplace(f, words);
    const Passes run{f, text};
    if (auto ok = checked_view(text, first.start, first.end); !ok) return std::unexpected(ok.error());
    // The defined-term rule reads back to an opening quotation mark and on
    // to its closing one: it is asked after the word tests below, which turn
    // most groups away for less, and before the first step that can fail.
    std::optional<bool> defined_term;
    const auto allowed = [&] {
      if (!defined_term) defined_term = defined_term_allows(run, first.start);
      return *defined_term;
    };

    Decision decision = Decision::None;
    std::uint32_t extended_end = 0;
    std::uint32_t particle_end = 0;
    bool passes = false;
    if (first.has(P::kCityHeadEntry) && group.size() == 1 &&
        scan_next_line_address(text.substr(first.end), &f.us_state_abbreviations)) {
      passes = true;
    } else if (group.size() >= 2) {
      passes = true;
    } else if (const std::size_t surname_end = particle_surname_end(text, first.end); surname_end != 0) {
      decision = Decision::CapitalisedFollower;
      particle_end = vk::text::saturating_cast<std::uint32_t>(surname_end);
      passes = true;
    } else {
      std::size_t p = first.end;
      std::size_t next_pos = p;
      std::string_view word;
      bool initial_skipped = false;
      while (true) {
        next_pos = skip_space(text, p);
        word = leading_word(text.substr(next_pos));
        if (!is_initial_token(word)) break;
        p = next_pos + word.size();
        initial_skipped = true;
      }
      const std::string_view gap = initial_skipped ? std::string_view(" ") : text.substr(first.end, next_pos - first.end);
      const std::string_view stripped = trim_name_punctuation(word);
      // Letters only, so each decodes as itself.
      const std::string_view w = letter_run(stripped);
      const std::uint32_t word_end = vk::text::saturating_cast<std::uint32_t>(next_pos + w.size());
      if (w.empty()) continue;
      const auto first_char = char_at(w, 0);
      if (first_char.len >= w.size() || !vk::unicode::is_uppercase(first_char.cp)) continue;
      const auto second_char = char_at(w, first_char.len);
      // A word that never belongs to a name ends it here: "Parker Brothers", "Travia Group" name firms.
      const std::uint8_t lists = word_lists->of(w);
      if ((lists & (DenyListWords::kSentenceStarter | DenyListWords::kPersonStopword)) != 0) continue;
      bool rest_upper = true;  // every letter after the second one
      for (std::size_t i = first_char.len + second_char.len; i < w.size() && rest_upper;) {
        const auto d = char_at(w, i);
        rest_upper = vk::unicode::is_uppercase(d.cp);
        i += d.len;
      }
      if (vk::unicode::is_lowercase(second_char.cp)) {
        decision = Decision::CapitalisedFollower;
        passes = true;
      } else if (vk::unicode::is_uppercase(second_char.cp) && rest_upper && is_short_blank_gap(gap) &&
                 contains_span_key(caps_spans, vk::text::saturating_cast<std::uint32_t>(next_pos), word_end)) {
        decision = Decision::CapsSpanFollower;
        extended_end = word_end;
        passes = true;
      } else if (gap.size() == 1) {
        if (gap == " " && is_caps_ova_surname(w)) {
          decision = Decision::CapitalsRule;
        } else if (rest_upper && gap == " " &&
                   (lists & (DenyListWords::kStopword | DenyListWords::kPersonStopword |
                             DenyListWords::kAllowList)) == 0 &&
                   is_caps_name_word(stripped)) {
          if (!allowed()) continue;
          auto titled = has_title_before(text, first.start, f.title_tokens);
          if (!titled) return std::unexpected(titled.error());
          if (*titled) decision = Decision::CapitalsRule;
        }
        passes = true;
      }
    }
    if (!passes || !allowed()) continue;

    // The signature rule is read only where a line break follows the name.
    // It fails only for a line that starts inside a character, which valid
    // UTF-8 has none of: any other text has it read here, as it may fail.
    std::optional<SignatureKind> signature;
    const auto read_signature = [&]() -> std::expected<void, CoreError> {
      auto kind = signature_kind(text, lines_of, first.start, signature_phrases);
      if (!kind) return std::unexpected(kind.error());
      signature = *kind;
      return {};
    };
    if (!valid_utf8) {
      if (auto ok = read_signature(); !ok) return std::unexpected(ok.error());
    }
    std::uint32_t cur_end = std::max(last.end, particle_end);
    bool crossed = false;
    while (cur_end <= text.size()) {
      const auto space = split_short_whitespace(text.substr(cur_end));
      if (!space) break;
      if (space->line_breaks > 0) {
        if (!signature) {
          if (auto ok = read_signature(); !ok) return std::unexpected(ok.error());
        }
        if (*signature == SignatureKind::None ||
            scan_next_line_address(text.substr(cur_end), &f.us_state_abbreviations))
          break;
        signature = SignatureKind::None;
        crossed = true;
      } else if (space->space != " ") {
        break;
      }
      const std::size_t x_pos = cur_end + space->space.size();
      if (x_pos >= text.size() || !is_upper_letter(char_at(text, x_pos).cp)) break;
      const std::string_view x = leading_word(text.substr(x_pos));
      if (is_initial_token(x)) {
        cur_end = vk::text::saturating_cast<std::uint32_t>(x_pos + x.size());
        continue;
      }
      const std::string_view trimmed = trim_name_punctuation(x);
      if (char_count(trimmed) < 2) break;
      const std::uint8_t lists = word_lists->of(trimmed);
      if ((lists & (DenyListWords::kStopword | DenyListWords::kPersonStopword)) != 0) break;
      if (crossed && ((lists & DenyListWords::kSentenceStarter) != 0 || x.ends_with(':'))) break;
      cur_end = vk::text::saturating_cast<std::uint32_t>(x_pos + trimmed.size());
    }

    const std::uint32_t end =
        decision == Decision::CapsSpanFollower && extended_end > cur_end ? extended_end : cur_end;
    auto covered = slice_checked_span(text, first.start, end);
    if (!covered) return std::unexpected(covered.error());
    const double score = decision == Decision::CapsSpanFollower || group.size() >= 2 ? 0.9 : 0.5;
    findings.push_back(Finding{.label = "person", .text = std::move(*covered), .score = score, .start = first.start,
                               .end = end, .source = FindingSource::DenyList});
  }
  return {};
}

}  // namespace vk::core
