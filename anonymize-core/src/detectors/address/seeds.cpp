// Address seed collection and the blocking index: the five collectors
// (street types, existing address findings, street numbers, postal codes,
// Italian CAP) and the spans of other findings that no address runs through.
#include <algorithm>
#include <array>
#include <span>

#include <vk/core/address_seed.hpp>
#include <vk/core/filter_text.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/text/letters.hpp>

#include "address_chars.hpp"
#include "digit_matches.hpp"
#include "digit_scan.hpp"
#include "../sorted_runs.hpp"

namespace vk::core {

using namespace address_chars;
using namespace address_text;

// ---------------------------------------------------------------- blocking

BlockingIndex::BlockingIndex(std::vector<BlockingSpan> spans) : spans_(std::move(spans)) { sort_spans(); }

BlockingIndex::BlockingIndex(std::function<std::vector<BlockingSpan>()> gather) : gather_(std::move(gather)) {}

void BlockingIndex::build() const {
  const std::function<std::vector<BlockingSpan>()> gather = std::move(gather_);
  gather_ = nullptr;
  spans_ = gather();
  sort_spans();
}

// Sorts the spans by start and takes the running maximum of their ends; the
// end order and the tree wait for a question that reads them.
void BlockingIndex::sort_spans() const {
  stable_sort_by_key(spans_, [](const BlockingSpan& s) { return s.start; });
  running_max_end_.reserve(spans_.size());
  std::uint64_t best = 0;
  for (const BlockingSpan& s : spans_) {
    best = std::max(best, s.end);
    running_max_end_.push_back(best);
    any_inverted_ = any_inverted_ || s.start > s.end;
  }
}

void BlockingIndex::ready_by_end() const {
  ready();
  if (by_end_ready_) return;
  by_end_ready_ = true;
  by_end_.reserve(spans_.size());
  for (std::size_t i = 0; i < spans_.size(); ++i) by_end_.emplace_back(spans_[i].end, i);
  // By end, spans of one end in start order: the pairs' own order, as the
  // indexes ascend.
  stable_sort_by_key(by_end_, [](const std::pair<std::uint64_t, std::size_t>& e) { return e.first; });
}

void BlockingIndex::ready_tree() const {
  ready();
  if (tree_ready_) return;
  tree_ready_ = true;
  while (leaves_ < spans_.size()) leaves_ *= 2;
  tree_.assign(2 * leaves_, 0);
  for (std::size_t i = 0; i < spans_.size(); ++i) tree_[leaves_ + i] = spans_[i].end;
  for (std::size_t n = leaves_ - 1; n >= 1; --n) tree_[n] = std::max(tree_[2 * n], tree_[2 * n + 1]);
}

std::uint64_t BlockingIndex::tree_max(std::size_t lo, std::size_t hi) const {
  std::uint64_t best = 0;
  for (lo += leaves_, hi += leaves_; lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) best = std::max(best, tree_[lo++]);
    if (hi & 1) best = std::max(best, tree_[--hi]);
  }
  return best;
}

std::optional<std::uint64_t> BlockingIndex::max_end_starting_in(std::uint64_t a, std::uint64_t b) const {
  ready();
  auto by_start = [](const BlockingSpan& s, std::uint64_t v) { return s.start < v; };
  const auto lo = static_cast<std::size_t>(std::lower_bound(spans_.begin(), spans_.end(), a, by_start) - spans_.begin());
  const auto hi = static_cast<std::size_t>(std::lower_bound(spans_.begin(), spans_.end(), b, by_start) - spans_.begin());
  if (lo >= hi) return std::nullopt;
  // The gaps between seeds are short: the few spans starting in one are
  // read in a row, and the tree is built only for a range of many.
  constexpr std::size_t kReadInRow = 16;
  if (hi - lo > kReadInRow) {
    ready_tree();
    return tree_max(lo, hi);
  }
  std::uint64_t best = 0;
  for (std::size_t i = lo; i < hi; ++i) best = std::max(best, spans_[i].end);
  return best;
}

bool BlockingIndex::overlaps(std::uint64_t a, std::uint64_t b) const {
  ready();
  // The spans starting before b are a prefix of the start order: their
  // largest end is the running maximum at its last.
  auto by_start = [](const BlockingSpan& s, std::uint64_t v) { return s.start < v; };
  const auto before = static_cast<std::size_t>(std::lower_bound(spans_.begin(), spans_.end(), b, by_start) -
                                               spans_.begin());
  return before > 0 && running_max_end_[before - 1] > a;
}

void BlockingIndex::collect(std::size_t node, std::size_t node_lo, std::size_t node_hi, std::uint64_t x,
                            std::size_t hi, std::vector<std::size_t>& out) const {
  if (node_lo >= hi || tree_[node] < x) return;
  if (node_hi - node_lo == 1) {
    if (node_lo < spans_.size()) out.push_back(node_lo);
    return;
  }
  const std::size_t mid = node_lo + (node_hi - node_lo) / 2;
  collect(2 * node, node_lo, mid, x, hi, out);
  collect(2 * node + 1, mid, node_hi, x, hi, out);
}

std::vector<std::size_t> BlockingIndex::spans_reaching(std::uint64_t x, std::uint64_t y) const {
  ready();
  std::vector<std::size_t> out;
  if (spans_.empty()) return out;
  const auto hi = static_cast<std::size_t>(
      std::upper_bound(spans_.begin(), spans_.end(), y,
                       [](std::uint64_t v, const BlockingSpan& s) { return v < s.start; }) -
      spans_.begin());
  // The spans that start at x or later are a run of the start order, read
  // in a row; only those that start before x are looked for in the tree,
  // and only when the largest end among them reaches x (seldom: a span
  // across the place asked about).
  const auto from_x = static_cast<std::size_t>(
      std::lower_bound(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(hi), x,
                       [](const BlockingSpan& s, std::uint64_t v) { return s.start < v; }) -
      spans_.begin());
  if (from_x > 0 && running_max_end_[from_x - 1] >= x) {
    ready_tree();
    collect(1, 0, leaves_, x, from_x, out);
  }
  for (std::size_t i = from_x; i < hi; ++i) {
    if (spans_[i].end >= x) out.push_back(i);
  }
  return out;
}

std::optional<std::size_t> BlockingIndex::last_ending_at_or_before(std::uint64_t pos) const {
  ready();
  // A span that ends at or before pos starts there too (none is inverted),
  // so it lies among those starting at or before pos, which are walked back
  // from the last: the walk stops once no span before the one it stands on
  // ends later than the best so far (their running maximum says so), which
  // mostly comes within a few steps. A span across pos keeps that maximum
  // high; after kWalkBack steps the end order answers, sorted once.
  constexpr std::size_t kWalkBack = 32;
  if (!any_inverted_ && !by_end_ready_) {
    const auto upto = static_cast<std::size_t>(
        std::upper_bound(spans_.begin(), spans_.end(), pos,
                         [](std::uint64_t v, const BlockingSpan& s) { return v < s.start; }) -
        spans_.begin());
    std::optional<std::size_t> best;
    std::uint64_t best_end = 0;
    std::size_t i = upto;
    for (std::size_t steps = 0; i > 0 && steps < kWalkBack; ++steps) {
      if (best && running_max_end_[i - 1] <= best_end) return best;
      --i;
      // Of the spans ending last, the one last by start: the first met.
      if (spans_[i].end <= pos && (!best || spans_[i].end > best_end)) {
        best = i;
        best_end = spans_[i].end;
      }
    }
    if (i == 0) return best;
  }
  ready_by_end();
  auto it = std::upper_bound(by_end_.begin(), by_end_.end(), pos,
                             [](std::uint64_t v, const auto& e) { return v < e.first; });
  if (it == by_end_.begin()) return std::nullopt;
  return std::prev(it)->second;
}

namespace {

constexpr std::array<std::string_view, 15> kBlockingLabels = {
    "date",
    "iban",
    "person",
    "case number",
    "birth number",
    "phone number",
    "organization",
    "date of birth",
    "email address",
    "registration number",
    "bank account number",
    "identity card number",
    "social security number",
    "tax identification number",
    "national identification number",
};

// A label of no blocking label's length is passed over without comparing it.
bool is_blocking_label(std::string_view label) {
  constexpr std::uint64_t kLengths = [] {
    std::uint64_t lengths = 0;
    for (std::string_view l : kBlockingLabels) lengths |= std::uint64_t{1} << l.size();
    return lengths;
  }();
  if (label.size() >= 64 || ((kLengths >> label.size()) & 1) == 0) return false;
  return std::find(kBlockingLabels.begin(), kBlockingLabels.end(), label) != kBlockingLabels.end();
}

}  // namespace

namespace {

std::vector<BlockingSpan> blocking_spans(const ContextEntities& entities, std::string_view text,
                                         const vk::prepared::CoreDenyListFilterData* filters) {
  std::vector<BlockingSpan> spans;
  entities.for_each([&](const Finding& f) {
    if (!is_blocking_label(f.label)) return;
    BlockingSpan span{f.start, f.end, has_label(f, "date") || has_label(f, "date of birth"), false};
    if (has_label(f, "case number") && filters != nullptr && f.start <= text.size() && is_boundary(text, f.start)) {
      span.case_prefix_listed = is_listed_word(text.substr(0, f.start), *filters);
    }
    spans.push_back(span);
  });
  return spans;
}

}  // namespace

BlockingIndex collect_blocking_spans(const ContextEntities& entities, std::string_view text,
                                     const vk::prepared::CoreDenyListFilterData* filters) {
  return BlockingIndex(blocking_spans(entities, text, filters));
}

BlockingIndex defer_blocking_spans(const ContextEntities& entities, std::string_view text,
                                   const vk::prepared::CoreDenyListFilterData* filters) {
  return BlockingIndex([&entities, text, filters] { return blocking_spans(entities, text, filters); });
}

// ---------------------------------------------------------------- seeds

namespace {

std::uint64_t elapsed_since(MonotonicClock::time_point t) { return elapsed_us_since(t); }

void sort_seeds(std::vector<Seed>& seeds) {
  const auto before = [](const Seed& a, const Seed& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.kind < b.kind;
  };
  // Seeds own their text: a list already in order is not moved about, and
  // the lists of the stages, each in text order, are merged. A list of one
  // seed or none is in order (most short texts open none).
  if (seeds.size() < 2) return;
  stable_sort_by_runs(seeds, before);
}

// Starts of a sorted seed list with the running maximum of their ends.
class SeedCoverage {
 public:
  explicit SeedCoverage(std::span<const Seed> seeds) {
    std::uint64_t best = 0;
    for (const Seed& s : seeds) {
      starts_.push_back(s.start);
      best = std::max(best, s.end);
      max_ends_.push_back(best);
    }
  }
  bool covers(std::uint64_t a, std::uint64_t b) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), a);
    if (it == starts_.begin()) return false;
    return max_ends_[static_cast<std::size_t>(it - starts_.begin()) - 1] >= b;
  }

 private:
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint64_t> max_ends_;
};

Seed make_seed(std::string_view text, std::size_t start, std::size_t end, SeedKind kind) {
  return Seed{std::string(text.substr(start, end - start)), start, end, kind};
}

std::expected<void, CoreError> collect_street_types(const AddressSeedData& data, const AddressSeedInput& in,
                                                    const BlockingIndex& blocking, std::vector<Seed>& seeds) {
  const std::string_view text = in.text;
  for (const SearchMatch& m : in.literal_matches) {
    if (m.pattern < in.street_types.start || m.pattern >= in.street_types.end) continue;
    if (m.start > m.end || m.end > text.size() || !is_boundary(text, m.start) || !is_boundary(text, m.end)) continue;
    Seed seed = make_seed(text, m.start, m.end, SeedKind::Street);
    if (is_lower_letter(char_at(text, m.start).cp)) {
      auto [found, after] = skip_whitespace_run(text, m.end);
      if (found && after < text.size()) {
        const char32_t next = char_at(text, after).cp;
        if (is_lower_letter(next) && vk::text::is_alphabetic_letter(next) &&
            !check_street_type_context(text, seed, data))
          continue;
      }
    }
    seeds.push_back(std::move(seed));
  }
  if (!data.standalone_street || !data.standalone_street->street_type_engine) return {};
  sort_seeds(seeds);
  const SeedCoverage coverage(seeds);
  auto found = vk::prepared::run_prepared_search(data.standalone_street->street_type_engine->groups, text, false);
  if (!found) return std::unexpected(std::move(found.error()));
  for (const SearchMatch& m : found->matches) {
    const std::size_t s = m.start, e = m.end;
    if (s > e || e > text.size() || !is_boundary(text, s) || !is_boundary(text, e)) continue;
    if (e < text.size() && is_word(char_at(text, e).cp)) continue;
    std::size_t p = s;
    while (p > 0) {
      Char c = char_before(text, p);
      if (!vk::text::is_alphabetic_letter(c.cp)) break;
      p -= c.len;
    }
    if (p == s || !is_left_word_boundary(text, p)) continue;
    if (blocking.overlaps(p, e) || coverage.covers(p, e)) continue;
    seeds.push_back(make_seed(text, p, e, SeedKind::Street));
  }
  return {};
}

void collect_existing(const AddressSeedInput& in, const BlockingIndex& blocking, std::vector<Seed>& seeds) {
  const std::string_view text = in.text;
  in.context_entities.for_each([&](const Finding& f) {
    if (!has_label(f, "address") || f.source_detail == SourceDetail::CustomDenyList) return;
    if (f.start < f.end && blocking.overlaps(f.start, f.end)) return;
    if (f.source == FindingSource::DenyList) {
      if (f.start <= text.size() && is_boundary(text, f.start)) {
        std::size_t l = f.start;
        while (l > 0 && is_ascii_digit(static_cast<unsigned char>(text[l - 1]))) --l;
        std::size_t r = l;
        while (r < text.size() && is_ascii_digit(static_cast<unsigned char>(text[r]))) ++r;
        if (r <= f.end && r - l == 5) seeds.push_back(make_seed(text, l, r, SeedKind::PostalCode));
      }
      seeds.push_back(Seed{f.text, f.start, f.end, SeedKind::Place});
    } else if (f.source == FindingSource::Trigger) {
      const bool digit = !f.text.empty() && is_ascii_digit(static_cast<unsigned char>(f.text[0]));
      seeds.push_back(Seed{f.text, f.start, f.end, digit ? SeedKind::PostalCode : SeedKind::TriggerAddress});
    }
  });
}

// A street-number seed is a capitalised word (a capital, then two lower-case
// letters at least, with no word character before it), White_Space, one to
// five ASCII digits (a slash and one to five more may follow), then blanks
// up to a comma or a line feed.

// The end of the number that starts at the digit at q, when the number and
// what follows it fit a street-number seed. Most digit runs fail here, so
// the scan by digits asks it before it walks back over the word.
std::optional<std::size_t> street_number_end(std::string_view text, std::size_t q) {
  auto [digits, r] = scan_up_to_five_digits(text, q, 1);
  if (!digits) return std::nullopt;
  if (r < text.size() && text[r] == '/') {
    auto [more, r2] = scan_up_to_five_digits(text, r + 1, 1);
    if (more) r = r2;
  }
  std::size_t t = r;
  while (t < text.size()) {
    Char d = char_at(text, t);
    if (d.cp == '\n' || !is_space(d.cp)) break;
    t += d.len;
  }
  if (t >= text.size() || (text[t] != ',' && text[t] != '\n')) return std::nullopt;
  return r;
}

// The seed of the word [here, w) whose white space ends at the digit at q
// and whose number ends at r (street_number_end), appended unless a
// blocking span overlaps it.
void add_street_number(std::string_view text, const BlockingIndex& blocking, std::size_t here, std::size_t w,
                       std::size_t q, std::size_t r, std::vector<Seed>& seeds) {
  if (blocking.overlaps(here, r)) return;
  std::string label(text.substr(here, w - here));
  label += ' ';
  label += text.substr(q, r - q);
  seeds.push_back(Seed{std::move(label), here, r, SeedKind::Street});
}

// The seeds found from each capital letter forward: the scan for text that
// is not well-formed UTF-8, where reading characters backwards could split
// the ill-formed bytes otherwise than reading them forwards.
void street_numbers_by_words(std::string_view text, const BlockingIndex& blocking, std::vector<Seed>& seeds) {
  for (std::size_t p = 0; p < text.size();) {
    // No street starts at an ASCII byte other than A-Z.
    if (const auto b = static_cast<unsigned char>(text[p]); b < 0x80 && (b < 'A' || b > 'Z')) {
      p = skip_blocks_without(text, p + 1, 'A', 'Z', true);
      continue;
    }
    const Char c = char_at(text, p);
    const std::size_t here = p;
    p += c.len;
    if (!is_upper_letter(c.cp)) continue;
    std::size_t w = p, lowers = 0;
    while (w < text.size()) {
      Char d = char_at(text, w);
      if (!is_lower_letter(d.cp) || !vk::text::is_alphabetic_letter(d.cp)) break;
      ++lowers;
      w += d.len;
    }
    if (lowers < 2) continue;
    auto [space, q] = skip_whitespace_run(text, w);
    if (!space || !is_left_word_boundary(text, here)) continue;
    if (const auto r = street_number_end(text, q)) add_street_number(text, blocking, here, w, q, *r, seeds);
  }
}

// A run of ASCII digits that may be an Italian CAP: exactly five digits with
// no word character before them (only the first digit of such a run can
// open one, and no other byte, a UTF-8 lead or continuation byte included,
// is a digit), then White_Space and a capital followed by a letter.
bool is_cap_candidate(std::string_view text, DigitRun run) {
  if (run.end - run.start != 5 || !is_left_word_boundary(text, run.start)) return false;
  auto [space, q] = skip_whitespace_run(text, run.end);
  if (!space || q >= text.size()) return false;
  const Char first = char_at(text, q);
  return is_upper_letter(first.cp) && vk::text::is_alphabetic_letter(char_at(text, q + first.len).cp);
}

std::vector<DigitRun> cap_candidates(std::string_view text) {
  std::vector<DigitRun> out;
  for (DigitRun run = next_ascii_digit_run(text, 0); run.start < text.size();
       run = next_ascii_digit_run(text, run.end)) {
    if (is_cap_candidate(text, run)) out.push_back(run);
  }
  return out;
}

// The street-number seed whose number opens the run of ASCII digits `run`,
// and the run itself when it may be an Italian CAP. Read from the digits
// backward: runs of digits are fewer than the capital letters and non-ASCII
// characters the forward scan stops at, and a number opens no seed unless
// White_Space precedes it, so most runs are passed over after one look at
// the byte before them. A seed's number is the start of a run: the
// character before it is White_Space.
void street_number_at_run(std::string_view text, const BlockingIndex& blocking, DigitRun run,
                          std::vector<Seed>& seeds, std::vector<DigitRun>& caps) {
  if (run.end - run.start == 5 && is_cap_candidate(text, run)) caps.push_back(run);
  const std::size_t q = run.start;
  // The number ends the run when the run holds five digits at most. Unless
  // a slash follows, the ASCII White_Space after it (a line feed aside)
  // leads to the byte that decides: a comma or a line feed, or a character
  // of more bytes (perhaps White_Space) to read in full; any other ASCII
  // byte, or the text end, opens no seed.
  if (run.end - q > 5) return;
  std::size_t after = run.end;
  while (after < text.size() && text[after] != '\n' && is_space(static_cast<unsigned char>(text[after]))) ++after;
  if (after == text.size()) return;
  if (const auto next = static_cast<unsigned char>(text[after]);
      next < 0x80 && next != ',' && next != '\n' && (after > run.end || next != '/')) {
    return;
  }
  const std::size_t w = skip_space_back(text, q);
  if (w == q) return;
  const std::optional<std::size_t> r = street_number_end(text, q);
  if (!r) return;
  // The lower-case letters before the white space, back to [y, w).
  std::size_t y = w, lowers = 0;
  while (y > 0) {
    if (const auto b = static_cast<unsigned char>(text[y - 1]); b < 0x80) {
      if (b < 'a' || b > 'z') break;
      --y;
      ++lowers;
      continue;
    }
    const Char d = char_before(text, y);
    if (!is_lower_letter(d.cp) || !vk::text::is_alphabetic_letter(d.cp)) break;
    y -= d.len;
    ++lowers;
  }
  // The capital is the character before them: no code point is both
  // upper- and lower-case, so the forward scan's word from a capital
  // runs over the same letters.
  const Char capital = char_before(text, y);
  if (y == 0 || lowers < 2 || !is_upper_letter(capital.cp)) return;
  const std::size_t here = y - capital.len;
  if (!is_left_word_boundary(text, here)) return;
  add_street_number(text, blocking, here, w, q, *r, seeds);
}

enum class SupportTest { BareCode, ZipWithoutState };

bool place_supports(std::string_view text, const Seed& s, std::size_t a, std::size_t b, SupportTest test) {
  if (s.end <= a) {
    const std::string_view gap = text.substr(s.end, a - s.end);
    if (test == SupportTest::ZipWithoutState) return is_comma_or_space_only(gap);
    if (s.end < a) return is_comma_or_space_only(gap);
    return true;
  }
  if (test == SupportTest::ZipWithoutState) return false;
  return s.start <= b + 4;
}

// The street-type context of each seed, asked once: codes near one street
// ask about it again and again, and each answer takes two pattern searches.
class StreetContexts {
 public:
  StreetContexts(const AddressSeedData& data, std::string_view text, std::span<const Seed> seeds)
      : data_(data), text_(text), seeds_(seeds), answers_(seeds.size(), kUnknown) {}
  bool at(std::size_t i) {
    if (answers_[i] == kUnknown) answers_[i] = check_street_type_context(text_, seeds_[i], data_) ? kYes : kNo;
    return answers_[i] == kYes;
  }

 private:
  static constexpr std::uint8_t kUnknown = 0, kNo = 1, kYes = 2;
  const AddressSeedData& data_;
  std::string_view text_;
  std::span<const Seed> seeds_;
  std::vector<std::uint8_t> answers_;
};

bool supported(std::string_view text, bool text_is_utf8, std::span<const Seed> seeds, StreetContexts& contexts,
               std::size_t a, std::size_t b, SupportTest test) {
  const std::uint64_t lo = a > 480 ? a - 480 : 0, hi = a + 480;
  auto it = std::lower_bound(seeds.begin(), seeds.end(), lo,
                             [](const Seed& s, std::uint64_t v) { return s.start < v; });
  for (; it != seeds.end() && it->start <= hi; ++it) {
    const Seed& s = *it;
    // A postal code never supports another, nor a state a ZIP code without
    // one: their distance is not counted.
    if (s.kind == SeedKind::PostalCode || (s.kind == SeedKind::State && test != SupportTest::BareCode)) continue;
    if (s.start > text.size() || !within_utf16_distance(text, s.start, a, 120, text_is_utf8)) continue;
    bool ok = false;
    switch (s.kind) {
      case SeedKind::Street: ok = contexts.at(static_cast<std::size_t>(it - seeds.begin())); break;
      case SeedKind::PostalCode: break;
      case SeedKind::Place:
      case SeedKind::State: ok = s.end <= text.size() && place_supports(text, s, a, b, test); break;
      case SeedKind::TriggerAddress: ok = true; break;
    }
    if (ok) return true;
  }
  return false;
}

bool is_bare_code(std::string_view code) {
  return code.size() == 5 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool cue_word_near(const AddressSeedData& data, std::string_view text, std::size_t a, std::size_t b) {
  if (!data.br_cep_cue_engine) return false;
  const std::size_t from = walk_units_back(text, a, 200), to = walk_units_forward(text, b, 200);
  // An engine error only rejects this candidate; it never fails the run.
  auto found = vk::prepared::run_prepared_search(data.br_cep_cue_engine->groups, text.substr(from, to - from), false);
  return found && !found->matches.empty();
}

// The end of `count` decimal digits from `p`, if they are there.
std::optional<std::size_t> digits_from(std::string_view text, std::size_t p, int count) {
  for (int i = 0; i < count; ++i) {
    const Char c = char_at(text, p);
    if (c.len == 0 || !is_decimal_digit(c.cp)) return std::nullopt;
    p += c.len;
  }
  return p;
}

// The end of the postcode pattern's match at `s`, a decimal digit, if there
// is one. The pattern's alternatives in order: five digits, a dash and four
// digits; the same with three; three digits, a white-space character and
// two digits; two digits, a dash and three digits; five digits. Which can
// match depends on the run of digits at s: five or more (the first five,
// a dash after them only when the run is exactly five), three (the white
// space), two (the dash), and no other length.
std::optional<std::size_t> postcode_at(std::string_view text, std::size_t s) {
  // Most digits open no code, and a run of ASCII digits that ends on an
  // ASCII byte (or the text end) tells so without decoding: one or four
  // digits never, two only before "-", three only before white space.
  std::size_t k = 0;
  while (k < 5 && s + k < text.size() && is_ascii_digit(static_cast<unsigned char>(text[s + k]))) ++k;
  if (k < 5 && (s + k == text.size() || static_cast<unsigned char>(text[s + k]) < 0x80)) {
    const char next = s + k < text.size() ? text[s + k] : '\0';
    if (k == 2 ? next != '-' : k == 3 ? !is_space(static_cast<unsigned char>(next)) : true) return std::nullopt;
    // A digit must follow the dash or the white space: the text end or an
    // ASCII byte other than a digit there ends the try.
    const std::size_t d = s + k + 1;
    if (d == text.size()) return std::nullopt;
    if (const auto b = static_cast<unsigned char>(text[d]); b < 0x80 && !is_ascii_digit(b)) return std::nullopt;
  }
  std::size_t ends[6] = {s};
  int run = 0;
  if (k == 5 || s + k == text.size() || static_cast<unsigned char>(text[s + k]) < 0x80) {
    // The run is the k ASCII digits counted: five, or fewer that an ASCII
    // byte other than a digit or the text end stops.
    for (; run < static_cast<int>(k); ++run) ends[run + 1] = ends[run] + 1;
  } else {
    while (run < 5) {
      const Char c = char_at(text, ends[run]);
      if (c.len == 0 || !is_decimal_digit(c.cp)) break;
      ends[run + 1] = ends[run] + c.len;
      ++run;
    }
  }
  const Char next = char_at(text, ends[run]);
  switch (run) {
    case 5:
      if (is_dash(next.cp)) {
        if (auto e = digits_from(text, ends[5] + next.len, 4)) return e;
        if (auto e = digits_from(text, ends[5] + next.len, 3)) return e;
      }
      return ends[5];
    case 3:
      if (is_space(next.cp)) return digits_from(text, ends[3] + next.len, 2);
      return std::nullopt;
    case 2:
      if (is_dash(next.cp)) return digits_from(text, ends[2] + next.len, 3);
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace

namespace {

// In a run of ASCII digits [a, b) that an ASCII byte or the text end
// follows, a code opens only at a digit with five or more of the run from
// it, or two before a dash, or three before white space, the dash or the
// white space followed by a digit or a byte from 0x80 up (see postcode_at):
// the first of those digits from a, or b when there is none.
std::size_t first_postcode_digit(std::string_view text, std::size_t a, std::size_t b) {
  const std::size_t k = b - a;
  if (k >= 5) return a;
  if (k < 2 || b + 1 >= text.size()) return b;
  const auto next = static_cast<unsigned char>(text[b]);
  if (const auto after = static_cast<unsigned char>(text[b + 1]); after < 0x80 && !is_ascii_digit(after)) return b;
  if (next == '-') return b - 2;
  if (is_space(next) && k >= 3) return b - 3;
  return b;
}

}  // namespace

std::vector<vk::regex::Match> postcode_matches(const CompiledRegex& regex, std::string_view text, bool text_is_utf8) {
  // The scan passes over each match it takes, so every digit it asks about
  // lies at or after the end of the last one.
  const auto at = [&](std::size_t, std::size_t d) -> std::optional<vk::regex::Match> {
    if (auto e = postcode_at(text, d)) return vk::regex::Match{0, d, *e};
    return std::nullopt;
  };
  const auto first = [&](std::size_t a, std::size_t b) { return first_postcode_digit(text, a, b); };
  return matches_at_digit_runs(regex, text, text_is_utf8, at, first);
}

namespace {

// The postcode scan of postcode_matches over a well-formed text, fed by
// another walk: every run of ASCII digits (whole, as long as it is) and
// every decimal digit of more bytes, in text order. It asks the digits that
// scan asks, from the end of its last match on, and keeps the same matches.
class PostcodeScan {
 public:
  explicit PostcodeScan(std::string_view text) : text_(text) {}

  // The run of ASCII digits [a, b): every digit of it when a character of
  // more bytes follows, otherwise from the first that may open a code.
  void ascii_run(std::size_t a, std::size_t b) {
    const bool ascii_after = b == text_.size() || static_cast<unsigned char>(text_[b]) < 0x80;
    for (std::size_t p = std::max(a, resume_); p < b; p = std::max(p + 1, resume_)) {
      if (ascii_after) {
        p = first_postcode_digit(text_, p, b);
        if (p >= b) return;
      }
      ask(p);
    }
  }
  // The decimal digit of more bytes at d.
  void wide_digit(std::size_t d) {
    if (d >= resume_) ask(d);
  }
  std::vector<vk::regex::Match> take() { return std::move(found_); }

 private:
  void ask(std::size_t d) {
    if (const std::optional<std::size_t> e = postcode_at(text_, d)) {
      found_.push_back(vk::regex::Match{0, d, *e});
      resume_ = *e;
    }
  }

  std::string_view text_;
  std::size_t resume_ = 0;  // the end of the last match
  std::vector<vk::regex::Match> found_;
};

// The first position from `p` of an ASCII digit or of a byte from 0xD9 up
// (the lead of a character of more bytes that may be a decimal digit: the
// first past ASCII is U+0660, led by 0xD9); the text size when there is
// none. In well-formed UTF-8 each such byte starts a character. Sixteen
// bytes are tested at once where SSE2 is at hand.
std::size_t next_digit_or_wide_lead(std::string_view text, std::size_t p) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
#if defined(VK_ADDRESS_SSE2)
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const __m128i lead = _mm_set1_epi8(static_cast<char>(0xD9));
  while (p + 16 <= text.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    // A byte is in [lo, lo + w] when its distance above lo, as an unsigned
    // byte, is at most w (see skip_blocks_without).
    const __m128i d = _mm_sub_epi8(v, zero);
    const __m128i marked = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d),
                                        _mm_cmpeq_epi8(_mm_max_epu8(v, lead), v));
    if (const int m = _mm_movemask_epi8(marked); m != 0) {
      return p + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(m)));
    }
    p += 16;
  }
#endif
  while (p < text.size() && !is_ascii_digit(bytes[p]) && bytes[p] < 0xD9) ++p;
  return std::min(p, text.size());
}

// The run of ASCII digits that starts at the digit at p, and the first
// position from its end that next_digit_or_wide_lead gives. Where sixteen
// bytes from p are in the text, one look at them gives both: the run's end
// is the first byte that is no digit, and the next position the first
// marked byte after it, unless the run or the stretch without a mark
// reaches past them.
struct RunAndNext {
  DigitRun run;
  std::size_t next = 0;
};
RunAndNext digit_run_at(std::string_view text, std::size_t p) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
#if defined(VK_ADDRESS_SSE2)
  if (p + 16 <= text.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const __m128i lead = _mm_set1_epi8(static_cast<char>(0xD9));
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(digit));
    const auto marked = digits | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lead), v)));
    const auto k = static_cast<unsigned>(std::countr_one(digits));
    if (k < 16) {
      const unsigned later = marked & ~((1u << k) - 1u);
      const std::size_t end = p + k;
      return {{p, end}, later != 0 ? p + static_cast<std::size_t>(std::countr_zero(later))
                                   : next_digit_or_wide_lead(text, p + 16)};
    }
  }
#endif
  std::size_t end = p + 1;
  while (end < text.size() && is_ascii_digit(bytes[end])) ++end;
  return {{p, end}, next_digit_or_wide_lead(text, end)};
}

// What the byte after a run of fewer than five ASCII digits tells the scan:
// an ASCII byte other than white space, a comma, a slash or a dash opens
// neither a street number (which white space, a comma or a line feed must
// follow, or a slash) nor a CAP (five digits) nor a code (five digits, or a
// dash or white space after two or three); ASCII white space other than a
// line feed leaves it to the byte after (see kEndsAfterBlank); any other
// byte, the scan reads on.
enum class AfterShortRun : std::uint8_t { OpensNothing, AskNext, Scan };
constexpr std::array<AfterShortRun, 256> kAfterShortRun = [] {
  std::array<AfterShortRun, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) {
    const auto c = static_cast<char32_t>(b);
    if (b >= 0x80 || c == ',' || c == '/' || c == '-' || c == '\n') {
      table[b] = AfterShortRun::Scan;
    } else if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      table[b] = AfterShortRun::AskNext;
    }
  }
  return table;
}();
// Whether, after that white space, the byte is ASCII and neither white
// space, a comma nor a digit ("12 May", "900 EUR"): the street number then
// finds no comma or line feed after its blanks, and the code neither the
// digit after three digits and a white space nor a dash.
constexpr std::array<bool, 256> kEndsAfterBlank = [] {
  std::array<bool, 256> table{};
  for (std::size_t b = 0; b < 0x80; ++b) {
    const auto c = static_cast<char32_t>(b);
    table[b] = !(c == ' ' || (c >= 0x09 && c <= 0x0D)) && c != ',' && !(c >= '0' && c <= '9');
  }
  return table;
}();

}  // namespace

DigitScans scan_digits(std::string_view text, const BlockingIndex& blocking, std::vector<Seed>& seeds) {
  DigitScans out;
  PostcodeScan codes(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t p = next_digit_or_wide_lead(text, 0); p < text.size();) {
    if (bytes[p] >= 0x80) {
      const Char c = char_at(text, p);
      if (is_decimal_digit(c.cp)) codes.wide_digit(p);
      p = next_digit_or_wide_lead(text, p + c.len);
      continue;
    }
    const auto [run, next] = digit_run_at(text, p);
    p = next;
    // Most runs of a text of numbers are short and followed by a byte that
    // settles them (see kAfterShortRun).
    if (run.end - run.start < 5) {
      if (run.end == text.size()) continue;
      const AfterShortRun after = kAfterShortRun[bytes[run.end]];
      if (after == AfterShortRun::OpensNothing) continue;
      if (after == AfterShortRun::AskNext && run.end + 1 < text.size() && kEndsAfterBlank[bytes[run.end + 1]]) {
        continue;
      }
    }
    street_number_at_run(text, blocking, run, seeds, out.caps);
    codes.ascii_run(run.start, run.end);
  }
  out.postcodes = codes.take();
  return out;
}

bool is_digits_dash_digits(std::string_view code, int tail) noexcept {
  const std::optional<std::size_t> five = digits_from(code, 0, 5);
  if (!five || *five >= code.size()) return false;
  const Char dash = char_at(code, *five);
  if (!is_dash(dash.cp)) return false;
  const std::optional<std::size_t> end = digits_from(code, *five + dash.len, tail);
  return end && *end == code.size();
}

namespace {

// `found`: the matches of the postcode pattern over the text (postcode_matches).
void collect_postal_codes(const AddressSeedData& data, std::string_view text, bool text_is_utf8,
                          std::span<const vk::regex::Match> found, std::vector<Seed>& seeds) {
  // Without a code the stage adds nothing. The seeds stay as they are: the
  // stable sort at the end of the collection puts them in the same order
  // whether or not they were sorted here.
  if (found.empty()) return;
  sort_seeds(seeds);
  // The seeds of the earlier stages are asked; the codes found here are
  // gathered apart and appended at the end.
  const std::span<const Seed> snapshot = seeds;
  const SeedCoverage coverage(snapshot);
  StreetContexts contexts(data, text, snapshot);
  std::vector<Seed> added;
  // The state group's index; past any group list when there is none.
  const std::size_t state_group = data.state_pattern
                                      ? data.state_pattern->group_index(0, "state").value_or(std::size_t(-1))
                                      : std::size_t(-1);
  for (const vk::regex::Match& m : found) {
    const std::size_t a = m.start, b = m.end;
    if (a > 0) {
      const char32_t before = char_before(text, a).cp;
      if (is_word(before) || is_dash(before)) continue;
    }
    if (b < text.size()) {
      const char32_t after = char_at(text, b).cp;
      if (is_word(after) || is_dash(after)) continue;
    }
    const std::string_view code = text.substr(a, b - a);
    const bool bare = is_bare_code(code);
    if (!bare && coverage.covers(a, b)) continue;
    if (bare && !supported(text, text_is_utf8, snapshot, contexts, a, b, SupportTest::BareCode)) continue;
    // A CEP and a ZIP+4 code each hold a dash, which a bare code has not.
    if (!bare && is_digits_dash_digits(code, 3) && !cue_word_near(data, text, a, b)) continue;
    if (!bare && is_digits_dash_digits(code, 4)) {
      std::size_t w = a >= 24 ? a - 24 : 0;
      while (w < a && !is_boundary(text, w)) ++w;
      std::optional<vk::regex::Captures> caps;
      if (data.state_pattern) caps = data.state_pattern->captures(vk::regex::Input(text.substr(w, a - w)));
      if (caps) {
        if (state_group < caps->groups.size() && caps->groups[state_group]) {
          const auto span = *caps->groups[state_group];
          const std::size_t s = w + span.start, e = w + span.end;
          if (!coverage.covers(s, e)) added.push_back(make_seed(text, s, e, SeedKind::State));
        }
      } else if (!supported(text, text_is_utf8, snapshot, contexts, a, b, SupportTest::ZipWithoutState)) {
        continue;
      }
    }
    added.push_back(make_seed(text, a, b, SeedKind::PostalCode));
  }
  seeds.insert(seeds.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

// How far, in bytes, a seed may start from a code and still be within the 80
// UTF-16 units that let it support the code (a unit is at most four bytes).
constexpr std::size_t kCapSupportUnits = 80;
constexpr std::size_t kCapSupportBytes = kCapSupportUnits * 4;

void collect_italian_cap(std::string_view text, bool text_is_utf8, std::span<const DigitRun> candidates,
                         std::vector<Seed>& seeds) {
  // The seeds found before this stage, by start, with the running maximum of
  // their ends, so that each code asks only the seeds near it; the codes this
  // stage adds come after them in `seeds`, in text order.
  if (candidates.empty() || seeds.empty()) return;
  const std::size_t earlier = seeds.size();
  std::vector<std::size_t> by_start(earlier);
  for (std::size_t i = 0; i < earlier; ++i) by_start[i] = i;
  stable_sort_by_key(by_start, [&](std::size_t i) { return seeds[i].start; });
  std::vector<std::uint64_t> starts(earlier), max_ends(earlier);
  std::uint64_t best = 0;
  for (std::size_t k = 0; k < earlier; ++k) {
    starts[k] = seeds[by_start[k]].start;
    best = std::max(best, seeds[by_start[k]].end);
    max_ends[k] = best;
  }
  std::uint64_t added_max_end = 0;
  for (const DigitRun& run : candidates) {
    const std::size_t here = run.start, e = run.end;
    // Some seed starts at or before the code and ends at or after its end.
    const auto covering = std::upper_bound(starts.begin(), starts.end(), here) - starts.begin();
    const bool taken = (covering > 0 && max_ends[static_cast<std::size_t>(covering) - 1] >= e) ||
                       (seeds.size() > earlier && added_max_end >= e);
    if (taken) continue;
    auto supports = [&](const Seed& s) {
      switch (s.kind) {
        case SeedKind::Street: return lowercase_text(s.text) != "via";
        case SeedKind::PostalCode:
        case SeedKind::Place:
        case SeedKind::TriggerAddress: return true;
        case SeedKind::State: return false;
      }
      return false;
    };
    const auto near = [&](const Seed& s) {
      return s.start <= text.size() && within_utf16_distance(text, s.start, here, kCapSupportUnits, text_is_utf8) &&
             supports(s);
    };
    // Only seeds starting within kCapSupportBytes of the code can be near it.
    const std::uint64_t lo = here > kCapSupportBytes ? here - kCapSupportBytes : 0;
    const std::uint64_t hi = static_cast<std::uint64_t>(here) + kCapSupportBytes;
    bool ok = false;
    for (auto k = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), lo) - starts.begin());
         !ok && k < earlier && starts[k] <= hi; ++k)
      ok = near(seeds[by_start[k]]);
    for (std::size_t k = seeds.size(); !ok && k > earlier && seeds[k - 1].start >= lo;) ok = near(seeds[--k]);
    if (!ok) continue;
    seeds.push_back(make_seed(text, here, e, SeedKind::PostalCode));
    added_max_end = std::max<std::uint64_t>(added_max_end, e);
  }
}

}  // namespace

std::expected<std::vector<Seed>, CoreError> collect_address_seeds(const AddressSeedData& data,
                                                                  const AddressSeedInput& input,
                                                                  const BlockingIndex& blocking,
                                                                  SeedStageStats& stats) {
  // The street-number and postcode scans read the text forwards by digits
  // only when it is well-formed; it is checked once for both.
  const bool text_is_utf8 = input.text_is_utf8 ? *input.text_is_utf8 : vk::unicode::is_valid_utf8(input.text);
  std::vector<Seed> seeds;
  auto clock = MonotonicClock::now();
  if (auto ok = collect_street_types(data, input, blocking, seeds); !ok) return std::unexpected(ok.error());
  stats[static_cast<std::size_t>(SeedStage::StreetTypes)] = {seeds.size(), elapsed_since(clock)};

  auto record = [&](SeedStage stage, std::size_t before, MonotonicClock::time_point t) {
    stats[static_cast<std::size_t>(stage)] = {seeds.size() - before, elapsed_since(t)};
  };
  std::size_t before = seeds.size();
  clock = MonotonicClock::now();
  collect_existing(input, blocking, seeds);
  record(SeedStage::Existing, before, clock);

  // A well-formed text is walked once by its digits for the street numbers,
  // the CAP candidates and the postcodes; any other text is read by words,
  // by its runs of ASCII digits and by the postcode pattern's own search.
  before = seeds.size();
  clock = MonotonicClock::now();
  DigitScans digits;
  if (text_is_utf8) {
    digits = scan_digits(input.text, blocking, seeds);
  } else {
    street_numbers_by_words(input.text, blocking, seeds);
    digits.caps = cap_candidates(input.text);
  }
  record(SeedStage::StreetNumbers, before, clock);

  before = seeds.size();
  clock = MonotonicClock::now();
  if (!text_is_utf8) digits.postcodes = postcode_matches(data.postcode_pattern, input.text, false);
  collect_postal_codes(data, input.text, text_is_utf8, digits.postcodes, seeds);
  record(SeedStage::PostalCodes, before, clock);

  before = seeds.size();
  clock = MonotonicClock::now();
  collect_italian_cap(input.text, text_is_utf8, digits.caps, seeds);
  record(SeedStage::ItalianCap, before, clock);

  sort_seeds(seeds);
  return seeds;
}

}  // namespace vk::core
