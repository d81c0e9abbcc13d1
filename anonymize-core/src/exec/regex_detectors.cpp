#include <vk/core/regex_detectors.hpp>

#include <algorithm>
#include <bitset>
#include <iterator>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <vk/core/support/part.hpp>
#include <vk/errors/message.hpp>
#include <vk/identifiers/validators.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

namespace vk::core {
namespace {

std::optional<std::string_view> input_kind_name(ValidatorInputKind kind) noexcept {
  switch (kind) {
    case ValidatorInputKind::DigitsOnly:
      return vk::identifiers::kInputDigitsOnly;
    case ValidatorInputKind::CryptoWalletCandidate:
      return vk::identifiers::kInputCryptoWalletCandidate;
    case ValidatorInputKind::None:
      break;
  }
  return std::nullopt;
}

bool passes_validator(const BoundRegexMeta& entry, std::string_view covered) {
  if (!entry.validator_id) return true;
  const std::string& id = *entry.validator_id;
  if (id == kNanpPhoneValidator) return validate_nanp_phone(covered);
  if (id == kInternationalPhoneValidator) return validate_international_phone(covered);
  return vk::identifiers::check_validator_candidate(id, covered, input_kind_name(entry.input_kind));
}

// The validators' answers of one run, by row and candidate bytes. A
// validator reads nothing but the candidate, and a document repeats its
// numbers (an account in every footer, a phone number in every letter), so
// each distinct candidate of a row is validated once. At most kKept answers
// are kept; the list starts afresh when full, so memory stays bounded
// whatever the text.
class ValidatorAnswers {
 public:
  // `covered` views the searched text, which outlives this.
  bool passes(const BoundRegexMeta& entry, std::string_view covered) {
    if (!entry.validator_id) return true;
    const Key key{&entry, covered};
    if (const auto it = kept_.find(key); it != kept_.end()) return it->second;
    const bool answer = passes_validator(entry, covered);
    if (kept_.size() >= kKept) kept_.clear();
    kept_.emplace(key, answer);
    return answer;
  }

 private:
  static constexpr std::size_t kKept = 4096;
  using Key = OwnedBytesKey<BoundRegexMeta>;
  std::unordered_map<Key, bool, Key::Hash> kept_;
};

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits of the candidate in order, as values 0 to 9; phone numbers are short,
// so a small inline buffer would do, but candidates are bounded by the match.
std::vector<std::uint8_t> ascii_digits(std::string_view text) {
  std::vector<std::uint8_t> digits;
  for (char c : text) {
    if (is_ascii_digit(c)) digits.push_back(static_cast<std::uint8_t>(c - '0'));
  }
  return digits;
}

// Area and exchange codes of ten digits (a leading 1 of eleven dropped).
bool nanp_digits_valid(std::span<const std::uint8_t> digits) noexcept {
  if (digits.size() == 11 && digits[0] == 1) digits = digits.subspan(1);
  if (digits.size() != 10) return false;
  const auto not_eleven = [](std::uint8_t a, std::uint8_t b) { return !(a == 1 && b == 1); };
  return digits[0] >= 2 && not_eleven(digits[1], digits[2]) && digits[3] >= 2 && not_eleven(digits[4], digits[5]);
}

bool is_valid_date(std::uint32_t year, std::uint32_t month, std::uint32_t day) noexcept {
  if (year < 1900 || year > 2199 || month < 1 || month > 12 || day < 1) return false;
  static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::uint32_t length = kDays[month - 1];
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) length = 29;
  return day <= length;
}

std::uint32_t digits_value(std::span<const std::uint8_t> digits) noexcept {
  std::uint32_t value = 0;
  for (std::uint8_t d : digits) value = value * 10 + d;
  return value;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = vk::unicode::decode_utf8(text, begin);
    if (!decoded || !vk::unicode::is_white_space(decoded->cp)) break;
    begin += decoded->len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = vk::text::char_start(text, end - 1, begin);
    auto decoded = vk::unicode::decode_utf8(text, start);
    if (!decoded || start + decoded->len != end || !vk::unicode::is_white_space(decoded->cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// One finding of each match of the table's slice that passes its row's
// validator and minimum length, in match order; with `rejected`, the matches
// that a validator turned down are collected there.
std::expected<Findings, CoreError> detect_matches(std::span<const SearchMatch> matches, std::string_view text,
                                                  const RegexMetaTable& table, SearchMatches* rejected) {
  // The list holds the matches of other families too (most of them, in the
  // default configuration): room for the table's own, counted first, spares
  // the findings the moves of a growing list.
  const auto in_table = [&table](const SearchMatch& match) {
    return match.pattern >= table.slice_start && match.pattern < table.slice_end &&
           match.pattern - table.slice_start < table.entries.size();
  };
  Findings findings;
  findings.reserve(static_cast<std::size_t>(std::count_if(matches.begin(), matches.end(), in_table)));
  ValidatorAnswers validators;
  for (const SearchMatch& match : matches) {
    if (!in_table(match)) continue;
    const BoundRegexMeta& entry = table.entries[match.pattern - table.slice_start];
    // The span is checked without a copy: the covered bytes are copied only
    // into a finding, not for a match that the validator or the minimum
    // length drops.
    if (!is_valid_span(text, match.start, match.end)) {
      auto covered = slice_checked_span(text, match.start, match.end);
      if (!covered) return std::unexpected(std::move(covered.error()));
    }
    const std::string_view covered = text.substr(match.start, match.end - match.start);
    if (!validators.passes(entry, covered)) {
      if (rejected != nullptr) rejected->push_back(match);
      continue;
    }
    if (entry.min_byte_length) {
      const std::uint64_t length = std::min<std::uint64_t>(covered.size(), std::numeric_limits<std::uint32_t>::max());
      if (length < *entry.min_byte_length) continue;
    }
    findings.push_back(Finding{.label = entry.label,
                               .text = std::string(covered),
                               .score = entry.score,
                               .start = match.start,
                               .end = match.end,
                               .source_detail = entry.source_detail,
                               .source = FindingSource::Regex});
  }
  return findings;
}

// Bytes of context searched on each side of a rejected candidate: more than
// any row's look-around reaches, and room for a match that begins inside the
// candidate and runs past it (the longest identifiers are IBANs of 34
// characters with their blanks).
constexpr std::uint32_t kRejectionReach = 64;

std::uint32_t boundary_at_or_before(std::string_view text, std::uint32_t at) noexcept {
  while (!vk::unicode::is_char_boundary(text, at)) --at;
  return at;
}

std::uint32_t boundary_at_or_after(std::string_view text, std::uint32_t at) noexcept {
  while (!vk::unicode::is_char_boundary(text, at)) ++at;
  return at;
}

// Windows around the rejected candidates, merged where they touch; the whole
// text as one window once the windows would cover most of it anyway.
std::vector<std::pair<std::uint32_t, std::uint32_t>> rejection_windows(std::string_view text,
                                                                        std::span<const SearchMatch> rejected) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> windows;
  const auto size = static_cast<std::uint32_t>(text.size());
  std::uint64_t covered = 0;
  for (const SearchMatch& r : rejected) {
    const std::uint32_t start = boundary_at_or_before(text, r.start > kRejectionReach ? r.start - kRejectionReach : 0);
    const std::uint32_t end =
        boundary_at_or_after(text, size - r.end > kRejectionReach ? r.end + kRejectionReach : size);
    if (!windows.empty() && start <= windows.back().second) {
      covered += end > windows.back().second ? end - windows.back().second : 0;
      windows.back().second = std::max(windows.back().second, end);
    } else {
      covered += end - start;
      windows.emplace_back(start, end);
    }
  }
  if (covered * 2 >= text.size()) return {{0, size}};
  return windows;
}

// The bytes the rejected candidates cover, as disjoint half-open ranges in
// order (candidates that overlap or touch joined), so that whether an offset
// lies inside a candidate is one binary search however many there are.
using ByteSpan = std::pair<std::uint32_t, std::uint32_t>;

std::vector<ByteSpan> covered_bytes(std::span<const SearchMatch> sorted_rejected) {
  std::vector<ByteSpan> spans;
  for (const SearchMatch& r : sorted_rejected) {
    if (r.end <= r.start) continue;
    if (!spans.empty() && r.start <= spans.back().second) {
      spans.back().second = std::max(spans.back().second, r.end);
    } else {
      spans.emplace_back(r.start, r.end);
    }
  }
  return spans;
}

bool inside_any(std::span<const ByteSpan> spans, std::uint32_t at) noexcept {
  auto next = std::upper_bound(spans.begin(), spans.end(), at,
                               [](std::uint32_t v, const ByteSpan& span) { return v < span.first; });
  return next != spans.begin() && at < std::prev(next)->second;
}

// Bytes that a row's look-around or \b reads beyond its match.
constexpr std::uint32_t kLookAroundReach = 16;

// Whether a window's edge inside the text may have changed what the rows
// report (a window's ends count as the ends of the text for \b and
// look-around): a match that begins inside a rejected candidate and ends at
// or just before the window's end may run on past it or fail there, and a
// match that begins at the window's start and reaches a rejected candidate
// may owe its start to the cut or hide a match of the same row inside the
// candidate. Either way the text is then searched whole.
bool cut_by_window(std::string_view text, std::span<const std::pair<std::uint32_t, std::uint32_t>> windows,
                   std::span<const ByteSpan> rejected_bytes, std::span<const SearchMatch> found) {
  const auto inside_rejected = [rejected_bytes](std::uint32_t at) { return inside_any(rejected_bytes, at); };
  for (const SearchMatch& m : found) {
    auto w = std::upper_bound(windows.begin(), windows.end(), m.start,
                              [](std::uint32_t v, const auto& window) { return v < window.first; });
    if (w == windows.begin()) continue;
    --w;
    if (w->second < text.size() && m.end + kLookAroundReach >= w->second && inside_rejected(m.start)) return true;
    if (w->first > 0 && m.start < w->first + kLookAroundReach && m.end > w->first + kRejectionReach) return true;
  }
  return false;
}

// What a window's rows could report that the caller reads: matches that
// begin inside a rejected candidate, and matches that begin within
// kLookAroundReach of a cut start and run past kRejectionReach (the second
// test of cut_by_window). A row whose matches can begin with none of the
// bytes there reports neither, so the window is not searched with it.
struct WindowBytes {
  std::bitset<256> inside;  // every byte of the window's rejected candidates
  std::bitset<256> head;    // the window's first kLookAroundReach bytes when its start cuts the text
};

std::vector<WindowBytes> window_bytes(std::string_view text,
                                      std::span<const std::pair<std::uint32_t, std::uint32_t>> windows,
                                      std::span<const SearchMatch> sorted_rejected) {
  std::vector<WindowBytes> out(windows.size());
  const auto add = [&text](std::bitset<256>& set, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t i = from; i < to; ++i) set.set(static_cast<unsigned char>(text[i]));
  };
  std::size_t w = 0;
  for (const SearchMatch& r : sorted_rejected) {
    while (w < windows.size() && windows[w].second <= r.start) ++w;
    if (w == windows.size()) break;
    add(out[w].inside, r.start, std::min(r.end, windows[w].second));
  }
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (windows[i].first > 0)
      add(out[i].head, windows[i].first, std::min(windows[i].second, windows[i].first + kLookAroundReach));
  return out;
}

// The rows worth searching in each window, by window_bytes.
vk::prepared::RowWanted rows_wanted(const std::vector<WindowBytes>& bytes) {
  return [&bytes](std::size_t w, const vk::prepared::RowReach& reach) {
    if (!reach.first_bytes) return true;
    if ((*reach.first_bytes & bytes[w].inside).any()) return true;
    const bool long_enough = !reach.max_len || *reach.max_len > kRejectionReach - kLookAroundReach;
    return long_enough && (*reach.first_bytes & bytes[w].head).any();
  };
}

using Window = std::pair<std::uint32_t, std::uint32_t>;

// The windows to search, each window of `windows` at most once: a window
// whose bytes and WindowBytes are those of an earlier one gets the same
// rows, which report the same matches at the same distances from its start
// (a window is searched as a text of its own), so only the first of them is
// searched. Long documents repeat stretches (a letterhead, a footer, a
// quoted signature) with the same rejected numbers in them.
struct DistinctWindows {
  std::vector<Window> windows;      // the first window of each kind, in text order
  std::vector<WindowBytes> bytes;   // entry i: the bytes of windows[i]
  std::vector<std::size_t> source;  // per window given: its entry in `windows`
};

DistinctWindows distinct_windows(std::string_view text, std::span<const Window> windows,
                                 std::span<const WindowBytes> bytes) {
  DistinctWindows out;
  out.source.reserve(windows.size());
  std::unordered_multimap<std::string_view, std::size_t> by_text;
  for (std::size_t w = 0; w < windows.size(); ++w) {
    const std::string_view window = text.substr(windows[w].first, windows[w].second - windows[w].first);
    std::size_t same = out.windows.size();
    for (auto [it, last] = by_text.equal_range(window); it != last; ++it) {
      const WindowBytes& seen = out.bytes[it->second];
      if (seen.inside == bytes[w].inside && seen.head == bytes[w].head) {
        same = it->second;
        break;
      }
    }
    if (same == out.windows.size()) {
      by_text.emplace(window, same);
      out.windows.push_back(windows[w]);
      out.bytes.push_back(bytes[w]);
    }
    out.source.push_back(same);
  }
  return out;
}

// The matches of every window of `windows` from those of its distinct
// window (`found`, the search of distinct.windows), moved to its place: the
// list the search of every window would give, in the same order.
SearchMatches spread_to_windows(const DistinctWindows& distinct, std::span<const Window> windows,
                                const SearchMatches& found) {
  // The matches of each distinct window, in search order: the windows do
  // not touch, so a match belongs to the last window starting at or before it.
  std::vector<std::size_t> first_of(distinct.windows.size() + 1, 0);
  std::vector<std::size_t> owner(found.size());
  for (std::size_t k = 0; k < found.size(); ++k) {
    const auto next = std::upper_bound(distinct.windows.begin(), distinct.windows.end(), found[k].start,
                                       [](std::uint32_t at, const Window& w) { return at < w.first; });
    owner[k] = next == distinct.windows.begin() ? 0 : static_cast<std::size_t>(next - distinct.windows.begin()) - 1;
    ++first_of[owner[k] + 1];
  }
  for (std::size_t d = 0; d < distinct.windows.size(); ++d) first_of[d + 1] += first_of[d];
  std::vector<SearchMatch> grouped(found.size());
  std::vector<std::size_t> fill(first_of.begin(), first_of.end() - 1);
  for (std::size_t k = 0; k < found.size(); ++k) grouped[fill[owner[k]]++] = found[k];
  // Reserve exactly: an estimate from the average per distinct window can
  // be far too large when one long window holds most of the matches.
  std::size_t total = 0;
  for (std::size_t w = 0; w < windows.size(); ++w)
    total += first_of[distinct.source[w] + 1] - first_of[distinct.source[w]];
  SearchMatches out;
  out.reserve(total);
  for (std::size_t w = 0; w < windows.size(); ++w) {
    const std::size_t d = distinct.source[w];
    const std::uint32_t from = distinct.windows[d].first;
    for (std::size_t k = first_of[d]; k < first_of[d + 1]; ++k) {
      SearchMatch m = grouped[k];
      m.start = m.start - from + windows[w].first;
      m.end = m.end - from + windows[w].first;
      out.push_back(m);
    }
  }
  return out;
}

// The matches of every row alone in each window, as RowsAloneSearch::find
// reports them, each distinct window searched once.
std::expected<SearchMatches, CoreError> find_in_windows(const vk::prepared::RowsAloneSearch& rows,
                                                        const vk::prepared::EngineGroups& family,
                                                        std::string_view text, std::span<const Window> windows,
                                                        const std::vector<WindowBytes>& bytes) {
  if (windows.size() < 2) return rows.find(family, text, windows, rows_wanted(bytes));
  const DistinctWindows distinct = distinct_windows(text, windows, bytes);
  if (distinct.windows.size() == windows.size()) return rows.find(family, text, windows, rows_wanted(bytes));
  auto found = rows.find(family, text, distinct.windows, rows_wanted(distinct.bytes));
  if (!found) return found;
  return spread_to_windows(distinct, windows, *found);
}

// What the rejections hid: the matches that another row, searched on its
// own, reports from inside a rejected candidate and that the family search
// did not report, turned into findings. A row never hides itself, so the
// rejected row's own matches are left out.
std::expected<Findings, CoreError> findings_hidden_by(std::span<const SearchMatch> rejected,
                                                      std::span<const SearchMatch> reported, std::string_view text,
                                                      const RegexMetaTable& table,
                                                      const vk::prepared::RowsAloneSearch& rows,
                                                      const vk::prepared::EngineGroups& family) {
  SearchMatches sorted_rejected(rejected.begin(), rejected.end());
  std::stable_sort(sorted_rejected.begin(), sorted_rejected.end(),
                   [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; });
  const auto windows = rejection_windows(text, sorted_rejected);
  const auto bytes = window_bytes(text, windows, sorted_rejected);
  const auto rejected_bytes = covered_bytes(sorted_rejected);
  auto alone = find_in_windows(rows, family, text, windows, bytes);
  if (!alone) return std::unexpected(std::move(alone.error()));
  if (cut_by_window(text, windows, rejected_bytes, *alone)) {
    const std::pair<std::uint32_t, std::uint32_t> whole{0, static_cast<std::uint32_t>(text.size())};
    const auto whole_bytes = window_bytes(text, std::span(&whole, 1), sorted_rejected);
    alone = rows.find(family, text, std::span(&whole, 1), rows_wanted(whole_bytes));
    if (!alone) return std::unexpected(std::move(alone.error()));
  }
  const auto key = [](const SearchMatch& m) { return std::tuple(m.start, m.pattern, m.end); };
  // Only a reported match that starts inside a rejected candidate can equal
  // one looked at below; the others (most of the family's) are left out.
  // The family's list comes ordered by start: then one walk beside the
  // candidates' bytes does, otherwise a binary search per match.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> known;
  const auto by_start = [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; };
  if (std::is_sorted(reported.begin(), reported.end(), by_start)) {
    std::size_t at = 0;
    for (const SearchMatch& m : reported) {
      while (at < rejected_bytes.size() && rejected_bytes[at].second <= m.start) ++at;
      if (at < rejected_bytes.size() && rejected_bytes[at].first <= m.start) known.push_back(key(m));
    }
  } else {
    for (const SearchMatch& m : reported)
      if (inside_any(rejected_bytes, m.start)) known.push_back(key(m));
  }
  std::sort(known.begin(), known.end());
  // Each rejected candidate looks only at the matches that start inside it,
  // so that many rejections in a long text stay linear.
  const auto by_key = [&key](const SearchMatch& a, const SearchMatch& b) { return key(a) < key(b); };
  std::sort(alone->begin(), alone->end(), by_key);
  SearchMatches hidden;
  for (const SearchMatch& r : sorted_rejected) {
    auto m = std::lower_bound(alone->begin(), alone->end(), r.start,
                              [](const SearchMatch& a, std::uint32_t at) { return a.start < at; });
    for (; m != alone->end() && m->start < r.end; ++m)
      if (m->pattern != r.pattern && !std::binary_search(known.begin(), known.end(), key(*m))) hidden.push_back(*m);
  }
  std::sort(hidden.begin(), hidden.end(), by_key);
  hidden.erase(std::unique(hidden.begin(), hidden.end(),
                           [&key](const SearchMatch& a, const SearchMatch& b) { return key(a) == key(b); }),
               hidden.end());
  return detect_matches(hidden, text, table, nullptr);
}

using MatchesAccessor = std::expected<std::span<const SearchMatch>, CoreError> (DetectorContext::*)() const;
using MetaAccessor = std::expected<const RegexMetaTable*, CoreError> (DetectorContext::*)() const;

std::expected<bool, CoreError> gate_family(const DetectorContext& ctx, MatchesAccessor matches_of,
                                           MetaAccessor meta_of) {
  auto matches = (ctx.*matches_of)();
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (matches->empty()) return false;
  auto meta = (ctx.*meta_of)();
  if (!meta) return std::unexpected(std::move(meta.error()));
  return *meta != nullptr && !(*meta)->entries.empty();
}

using RowsAloneMember = std::shared_ptr<const vk::prepared::RowsAloneSearch> vk::prepared::PreparedSearchCore::*;

std::expected<DetectorOutput, CoreError> run_family(const DetectorContext& ctx, MatchesAccessor matches_of,
                                                    MetaAccessor meta_of, RowsAloneMember rows_of,
                                                    vk::prepared::EngineFamily family) {
  const auto started = MonotonicClock::now();
  auto matches = (ctx.*matches_of)();
  if (!matches) return std::unexpected(std::move(matches.error()));
  auto text = ctx.full_text();
  if (!text) return std::unexpected(std::move(text.error()));
  auto meta = (ctx.*meta_of)();
  if (!meta) return std::unexpected(std::move(meta.error()));
  Findings findings;
  if (*meta != nullptr) {
    const vk::prepared::RowsAloneSearch* rows =
        ctx.prepared() != nullptr ? (ctx.prepared()->*rows_of).get() : nullptr;
    SearchMatches rejected;
    auto detected = detect_matches(*matches, *text, **meta, rows != nullptr ? &rejected : nullptr);
    if (!detected) return std::unexpected(std::move(detected.error()));
    findings = std::move(*detected);
    if (!rejected.empty()) {
      auto hidden = findings_hidden_by(rejected, *matches, *text, **meta, *rows,
                                       ctx.prepared()->search_indexes.groups(family));
      if (!hidden) return std::unexpected(std::move(hidden.error()));
      // The rejections' hidden findings go after those that start at or before them.
      findings = merge_by_start(std::move(findings), std::move(*hidden));
    }
  }
  return emit_rule_findings(std::move(findings), elapsed_us_since(started));
}

}  // namespace

std::expected<Findings, CoreError> detect_regex_matches(std::span<const SearchMatch> matches, std::string_view text,
                                                        const RegexMetaTable& table) {
  return detect_matches(matches, text, table, nullptr);
}

bool validate_nanp_phone(std::string_view candidate) noexcept {
  const bool has_separator = std::any_of(candidate.begin(), candidate.end(), [](char c) {
    return c == '\t' || c == ' ' || c == '(' || c == ')' || c == '-' || c == '.';
  });
  if (!has_separator) return false;
  return nanp_digits_valid(ascii_digits(candidate));
}

bool validate_international_phone(std::string_view candidate) noexcept {
  std::string_view rest = trim_white_space(candidate);
  if (rest.empty()) return false;
  if (rest.starts_with('+')) {
    rest.remove_prefix(1);
  } else if (rest.starts_with("00")) {
    rest.remove_prefix(2);
  } else {
    return false;
  }
  bool open = false;
  for (char c : rest) {
    if (c == '(') {
      if (open) return false;
      open = true;
    } else if (c == ')') {
      if (!open) return false;
      open = false;
    }
  }
  if (open) return false;
  const std::vector<std::uint8_t> digits = ascii_digits(rest);
  if (digits.size() < 8 || digits.size() > 15 || digits[0] == 0) return false;
  if (digits.size() <= 11) {
    const auto last = std::span<const std::uint8_t>(digits).last(8);
    if (is_valid_date(digits_value(last.first(4)), digits_value(last.subspan(4, 2)), digits_value(last.last(2)))) {
      return false;
    }
  }
  // Maximal digit runs; a trailing YYYY MM DD triple of runs reads as a date.
  std::vector<std::string_view> runs;
  for (std::size_t i = 0; i < rest.size();) {
    if (!is_ascii_digit(rest[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < rest.size() && is_ascii_digit(rest[j])) ++j;
    runs.push_back(rest.substr(i, j - i));
    i = j;
  }
  if (runs.size() >= 3) {
    const std::string_view y = runs[runs.size() - 3];
    const std::string_view m = runs[runs.size() - 2];
    const std::string_view d = runs[runs.size() - 1];
    if (y.size() == 4 && m.size() == 2 && d.size() == 2) {
      const auto value = [](std::string_view run) { return digits_value(ascii_digits(run)); };
      if (is_valid_date(value(y), value(m), value(d))) return false;
    }
  }
  if (digits[0] == 1) return nanp_digits_valid(digits);
  return true;
}

std::expected<bool, CoreError> gate_regex_detector(const DetectorContext& ctx) {
  return gate_family(ctx, &DetectorContext::regex_matches, &DetectorContext::regex_meta);
}

std::expected<DetectorOutput, CoreError> run_regex_detector(const DetectorContext& ctx, const DependencyView&,
                                                            DiagnosticsCollector*) {
  return run_family(ctx, &DetectorContext::regex_matches, &DetectorContext::regex_meta,
                    &vk::prepared::PreparedSearchCore::regex_rows_alone, vk::prepared::EngineFamily::Regex);
}

std::expected<bool, CoreError> gate_custom_regex_detector(const DetectorContext& ctx) {
  return gate_family(ctx, &DetectorContext::custom_regex_matches, &DetectorContext::custom_regex_meta);
}

std::expected<DetectorOutput, CoreError> run_custom_regex_detector(const DetectorContext& ctx,
                                                                   const DependencyView&,
                                                                   DiagnosticsCollector*) {
  return run_family(ctx, &DetectorContext::custom_regex_matches, &DetectorContext::custom_regex_meta,
                    &vk::prepared::PreparedSearchCore::custom_regex_rows_alone,
                    vk::prepared::EngineFamily::CustomRegex);
}

}  // namespace vk::core
