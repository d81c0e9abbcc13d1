// Organisation name propagation: "Acme Holdings Inc." defines the bare name
// "Acme Holdings", whose later standalone occurrences become organisations.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vk/core/word_index.hpp>
#include <vk/search/literal_automaton.hpp>
#include <vk/text/byte_scan.hpp>

#include "coreference.hpp"
#include "text_chars.hpp"

namespace vk::core::coreference {
namespace {

namespace rt = resolution_text;

constexpr double kOrganizationMentionScore = 0.9;
constexpr std::uint32_t kDeterminerWindow = 40;  // UTF-16 units before a mention

using rt::on_boundary;

std::uint32_t utf16_units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const rt::Char c = rt::char_at(text, i);
    units += utf16_units(c.cp);
    i += c.len;
  }
  return units;
}

// Strips the suffix, then trailing white space and commas, then surrounding
// white space; the base name when more than 2 UTF-16 units remain.
std::optional<std::string_view> base_name(std::string_view text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return std::nullopt;
  std::string_view rest = text.substr(0, text.size() - suffix.size());
  while (!rest.empty()) {
    const rt::Char c = rt::char_before(rest, rest.size());
    if (c.cp != ',' && !rt::is_white_space(c.cp)) break;
    rest.remove_suffix(c.len);
  }
  while (!rest.empty()) {
    const rt::Char c = rt::char_at(rest, 0);
    if (!rt::is_white_space(c.cp)) break;
    rest.remove_prefix(c.len);
  }
  if (rest.empty() || utf16_length(rest) <= 2) return std::nullopt;
  return rest;
}

// The spans a new mention must not overlap: those of the findings, and those
// of the mentions taken so far. Two spans overlap when each starts before
// the other ends. The findings' spans sit sorted by start beside the running
// maximum of their ends, so the ones that start before a mention ends are a
// prefix whose furthest end answers the question; the mentions never overlap
// one another, so theirs sit in a map by start whose ends rise with the starts.
// The findings' offsets are held in 32 bits, as the findings hold them.
class OccupiedSpans {
 public:
  explicit OccupiedSpans(std::span<const Finding> findings) {
    spans_.reserve(findings.size());
    for (const Finding& f : findings) spans_.emplace_back(f.start, f.end);
    if (!std::ranges::is_sorted(spans_)) std::ranges::sort(spans_);
    std::uint32_t furthest = 0;
    furthest_end_.reserve(spans_.size());
    for (const auto& span : spans_) furthest_end_.push_back(furthest = std::max(furthest, span.second));
  }

  bool overlaps(std::uint64_t start, std::uint64_t end) const {
    if (overlaps_finding(start, end)) return true;
    auto mention = mentions_.lower_bound(end);
    return mention != mentions_.begin() && std::prev(mention)->second > start;
  }

  // Whether the span overlaps one of the findings' (whatever was added).
  bool overlaps_finding(std::uint64_t start, std::uint64_t end) const {
    const auto before_end =
        std::ranges::lower_bound(spans_, end, {}, [](const Span& span) { return std::uint64_t{span.first}; }) -
        spans_.begin();
    return before_end > 0 && furthest_end_[before_end - 1] > start;
  }

  // A span that overlaps nothing added so far.
  void add(std::uint64_t start, std::uint64_t end) { mentions_.emplace(start, end); }

 private:
  using Span = std::pair<std::uint32_t, std::uint32_t>;
  std::vector<Span> spans_;
  std::vector<std::uint32_t> furthest_end_;
  std::map<std::uint64_t, std::uint64_t> mentions_;
};

bool is_custom(const Finding& f) {
  return f.source_detail == SourceDetail::CustomDenyList || f.source_detail == SourceDetail::CustomRegex;
}

// The suffixes a text can end with, by the text's last byte: each list holds
// the suffixes that end in that byte and the empty ones, in the suffixes'
// own order, so a finding tries only those of its last byte, not every
// legal form, and in the order the whole list gives them.
class SuffixesByLastByte {
 public:
  explicit SuffixesByLastByte(std::span<const std::string> suffixes) : suffixes_(suffixes) {
    for (std::uint32_t i = 0; i < suffixes.size(); ++i) {
      if (suffixes[i].empty()) {
        empty_.push_back(i);
        for (auto& list : by_byte_) list.push_back(i);
      } else {
        by_byte_[static_cast<unsigned char>(suffixes[i].back())].push_back(i);
      }
    }
  }

  // The base name of the first suffix in order that gives one.
  std::optional<std::string_view> base_name_of(std::string_view text) const {
    const auto& list = text.empty() ? empty_ : by_byte_[static_cast<unsigned char>(text.back())];
    for (const std::uint32_t i : list) {
      if (auto name = base_name(text, suffixes_[i])) return name;
    }
    return std::nullopt;
  }

 private:
  std::span<const std::string> suffixes_;
  std::array<std::vector<std::uint32_t>, 256> by_byte_;
  std::vector<std::uint32_t> empty_;
};

}  // namespace

namespace {

// The start half of mention_has_word_boundaries.
bool mention_may_start(std::string_view text, std::size_t start) {
  return start == 0 || start > text.size() || !on_boundary(text, start) ||
         !is_boundary_word_char(rt::char_before(text, start).cp);
}

}  // namespace

bool mention_has_word_boundaries(std::string_view text, std::size_t start, std::size_t end) {
  if (!mention_may_start(text, start)) return false;
  if (end < text.size() && on_boundary(text, end)) {
    if (is_boundary_word_char(rt::char_at(text, end).cp)) return false;
  }
  return true;
}

namespace {

// The first occurrence of `name` at or after `from` that starts before
// `limit`, found by looking for its byte at `probe`: candidates come in
// ascending order, so the first one that matches whole is the first
// occurrence.
std::size_t find_by_probe(std::string_view text, std::string_view name, std::size_t from, std::size_t probe,
                          std::size_t limit) {
  if (name.size() > text.size() || from > text.size() - name.size() || from >= limit) return std::string_view::npos;
  const char byte = name[probe];
  // Last place the probe byte may sit.
  const std::size_t last = std::min(text.size() - name.size(), limit - 1) + probe;
  for (std::size_t q = from + probe; q <= last;) {
    const void* hit = std::memchr(text.data() + q, byte, last + 1 - q);
    if (hit == nullptr) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (std::memcmp(text.data() + at - probe, name.data(), name.size()) == 0) return at - probe;
    q = at + 1;
  }
  return std::string_view::npos;
}

// One name's scan, taken in steps: each step reports the mentions that start
// before its limit, and the next step goes on where it stopped, so steps
// over successive limits find what one scan of the whole text finds.
class NameScan {
 public:
  NameScan(std::string_view name, std::size_t probe) : name_(name), probe_(probe) {}

  void run_to(std::string_view text, std::size_t limit, const std::function<void(std::size_t, std::size_t)>& take) {
    if (name_.empty()) return;
    while (at_ < text.size()) {
      const std::size_t s = find_by_probe(text, name_, at_, probe_, limit);
      if (s == std::string_view::npos) {
        // No occurrence starts in [at_, limit).
        at_ = std::max(at_, limit);
        return;
      }
      const std::size_t e = s + name_.size();
      if (!mention_has_word_boundaries(text, s, e)) {
        at_ = s + rt::char_at(text, s).len;
        continue;
      }
      take(s, e);
      at_ = e;
    }
  }

 private:
  std::string_view name_;
  std::size_t probe_;
  std::size_t at_ = 0;  // where the search for the next occurrence begins
};

}  // namespace

void scan_mentions(std::string_view text, std::string_view name,
                   const std::function<void(std::size_t, std::size_t)>& take) {
  NameScan(name, 0).run_to(text, text.size(), take);
}

const std::array<std::uint64_t, 256>& TextByteCounts::counts() const noexcept {
  if (counts_) return *counts_;
  std::array<std::uint64_t, 256>& total = counts_.emplace();
  // Bytes are counted in four tables by their place, so that a count is not
  // raised again before its last raise is stored; each byte is read on its
  // own, a load and an add, which takes fewer steps than cutting it out of
  // a wider word. 32-bit counts, added up per chunk of kCountChunk bytes,
  // never overflow.
  constexpr std::size_t kCountChunk = std::size_t{1} << 30;
  std::array<std::array<std::uint32_t, 256>, 4> part;
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  for (std::size_t from = 0; from < text_.size(); from += kCountChunk) {
    const std::size_t to = from + std::min(text_.size() - from, kCountChunk);
    for (auto& table : part) table.fill(0);
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) {
      ++part[0][p[i]];
      ++part[1][p[i + 1]];
      ++part[2][p[i + 2]];
      ++part[3][p[i + 3]];
      ++part[0][p[i + 4]];
      ++part[1][p[i + 5]];
      ++part[2][p[i + 6]];
      ++part[3][p[i + 7]];
    }
    for (; i < to; ++i) ++part[0][p[i]];
    for (std::size_t b = 0; b < 256; ++b) total[b] += std::uint64_t{part[0][b]} + part[1][b] + part[2][b] + part[3][b];
  }
  return total;
}

std::size_t TextByteCounts::rarest(std::string_view name) const noexcept {
  const std::array<std::uint64_t, 256>& counts = this->counts();
  std::size_t best = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (counts[static_cast<unsigned char>(name[i])] < counts[static_cast<unsigned char>(name[best])]) best = i;
  }
  return best;
}

void scan_mentions(std::string_view text, std::string_view name, const TextByteCounts& counts,
                   const std::function<void(std::size_t, std::size_t)>& take) {
  if (name.empty()) return;
  NameScan(name, counts.rarest(name)).run_to(text, text.size(), take);
}

namespace {

// Relative costs for choosing between a scan per name and one pass for all
// names: a byte search reads this many bytes in the time the pass takes per
// byte, and testing a place costs about as much as the pass per byte.
constexpr std::uint64_t kByteSearchSpeedup = 256;
constexpr std::uint64_t kTestCost = 1;
constexpr std::uint64_t kPassCost = 1;

// The names' scans are left for one walk of an automaton over all names
// when they would cost more than this share of the one pass (a tuning
// choice, taking a step of the walk as about that share of a test; not
// measured apart), the names hold at most
// kMaxAutomatonNameBytes bytes, which bounds the automaton's size, and the
// text has at least kMinAutomatonText bytes. The walk reports every
// occurrence of every name, inside words too, and a name's occurrences
// are at most the places of its rarest byte: the walk is taken only while
// those places, summed over the names, stay within kMaxWalkReportsPerByte
// per byte of text (names that are suffixes of one another over one long
// word would report hundreds per byte).
constexpr std::uint64_t kWalkShare = 8;
constexpr std::size_t kMaxAutomatonNameBytes = std::size_t{64} << 10;
constexpr std::uint64_t kMaxWalkReportsPerByte = 2;

// The estimated cost of scanning for each name on its own: a byte search
// of the text per name, and a test per place of each name's rarest byte.
struct EachScanCost {
  std::uint64_t searches = 0;
  std::uint64_t tests = 0;
  std::uint64_t total() const noexcept { return searches + kTestCost * tests; }
};

EachScanCost each_scan_cost(std::string_view text, std::span<const std::string_view> names,
                            const TextByteCounts& counts) {
  EachScanCost cost;
  for (const std::string_view name : names) {
    if (name.empty()) continue;
    cost.searches += (text.size() + kByteSearchSpeedup - 1) / kByteSearchSpeedup;
    cost.tests += counts.count(name[counts.rarest(name)]);
  }
  return cost;
}

bool automaton_chosen(std::string_view text, std::span<const std::string_view> names, const EachScanCost& cost) {
  if (text.size() < kMinAutomatonText || cost.total() <= text.size() / kWalkShare ||
      cost.tests > kMaxWalkReportsPerByte * text.size()) {
    return false;
  }
  std::size_t bytes = 0;
  for (const std::string_view name : names) bytes += name.size();
  return bytes <= kMaxAutomatonNameBytes;
}

// Trie steps that walk_from_mention_starts may take per byte of text, past
// kTrieStepAllowance: names that run on over the same stretch from many
// starts ("- - - - ..." again and again) give way to the walk that reads
// each byte once.
constexpr std::uint64_t kTrieStepsPerByte = 4;
constexpr std::uint64_t kTrieStepAllowance = 4096;

// Calls take(start, end, key) for every occurrence of a key of `automaton`
// whose start passes mention_may_start, by the order of their starts: the
// trie is walked from each place where a mention may start and a key
// begins, not over every byte. False, after some calls, when the steps
// exceed their bound.
template <typename Take>
bool walk_from_mention_starts(const vk::search::LiteralAutomaton& automaton, std::string_view text, Take&& take) {
  if (!automaton.spells_keys()) return false;
  std::array<bool, 256> begins_key{};
  for (unsigned b = 0; b < 256; ++b) begins_key[b] = automaton.root_step(static_cast<std::uint8_t>(b)) != 0;
  // The bytes that begin no key are skipped many at a time.
  const vk::text::ByteScanner key_starts(begins_key);
  // Per byte that begins a key: whether it spells one alone, and else, as
  // bits by the byte after it, which second bytes lead on in the trie. A
  // place is then passed over on one bit test, not two steps in the trie.
  std::array<bool, 256> spells_key{};
  std::vector<std::uint64_t> leads_on(256 * 4, 0);
  for (unsigned first = 0; first < 256; ++first) {
    if (!begins_key[first]) continue;
    const std::uint32_t state = automaton.root_step(static_cast<std::uint8_t>(first));
    spells_key[first] = automaton.key_output(state) != 0;
    if (spells_key[first]) continue;
    for (unsigned second = 0; second < 256; ++second) {
      if (automaton.trie_step(state, static_cast<std::uint8_t>(second)) != 0) {
        leads_on[first * 4 + second / 64] |= std::uint64_t{1} << (second % 64);
      }
    }
  }
  std::uint64_t steps_left = kTrieStepsPerByte * text.size() + kTrieStepAllowance;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t s = key_starts.find(bytes, 0, text.size()); s < text.size();
       s = key_starts.find(bytes, s + 1, text.size())) {
    // A place whose first two bytes spell no key and lead nowhere in the trie
    // (most capitals of running text before a lower-case letter) takes no
    // step and reports nothing: it is passed over before the character
    // before it is read.
    const std::uint8_t first = bytes[s];
    if (!spells_key[first] &&
        (s + 1 == text.size() || (leads_on[first * 4 + bytes[s + 1] / 64] >> (bytes[s + 1] % 64) & 1) == 0)) {
      continue;
    }
    std::uint32_t state = automaton.root_step(first);
    if (!mention_may_start(text, s)) continue;
    for (std::size_t e = s + 1;; ++e) {
      if (const std::uint32_t output = automaton.key_output(state); output != 0) {
        take(s, e, automaton.outputs()[output - 1].value);
      }
      if (e == text.size()) break;
      state = automaton.trie_step(state, bytes[e]);
      if (state == 0) break;
      if (steps_left-- == 0) return false;
    }
  }
  return true;
}

// What the scans of `names` find, from one automaton over all of them that
// reports every occurrence of every name, walked from the places where a
// mention may start (over every byte when that would take too many steps):
// each name takes its occurrences in order as its scan would, skipping
// those that start before where its scan goes on. False, with nothing
// found, when the automaton cannot be built.
bool found_by_automaton(std::string_view text, std::span<const std::string_view> names,
                        std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& found) {
  // Repeated names are one key; each of them takes its occurrences.
  std::vector<std::uint32_t> order(names.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, {}, [&](std::uint32_t i) { return names[i]; });
  std::vector<vk::search::AutomatonKey> keys;
  std::vector<std::size_t> first_of_key;  // into order; one more at the end
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::string_view name = names[order[k]];
    if (name.empty() || (k > 0 && name == names[order[k - 1]])) continue;
    first_of_key.push_back(k);
    keys.push_back({name, static_cast<std::uint32_t>(keys.size())});
  }
  first_of_key.push_back(order.size());
  // The walk from mention starts steps through the trie alone: the dense
  // table, which only the walk over every byte reads, is built for that walk
  // when it is needed.
  vk::search::DenseTableBudget trie_alone(0);
  auto automaton = vk::search::LiteralAutomaton::build(keys, vk::search::LiteralMatchKind::Standard, &trie_alone);
  if (!automaton) return false;
  // Where each name's scan goes on: an occurrence before it is skipped.
  std::vector<std::size_t> resume(names.size(), 0);
  // One name's occurrences come in the order of their starts (by their
  // ends from the walk over every byte, which is the same for one length);
  // the names take theirs apart from one another.
  const auto take = [&](std::size_t s, std::size_t e, std::uint32_t key) {
    // An occurrence without word boundaries is passed over: the scan would
    // go on one character after its start, but the name's next occurrence
    // starts past that character anyway. The character is longer than a
    // byte only when well-formed, and then its further bytes are
    // continuation bytes, unlike its first, the name's first byte.
    if (!mention_has_word_boundaries(text, s, e)) return;
    for (std::size_t k = first_of_key[key]; k < first_of_key[key + 1]; ++k) {
      const std::uint32_t i = order[k];
      if (s < resume[i]) continue;
      found[i].emplace_back(s, e);
      resume[i] = e;
    }
  };
  if (walk_from_mention_starts(*automaton, text, take)) return true;
  for (auto& list : found) list.clear();
  std::ranges::fill(resume, 0);
  if (auto dense = vk::search::LiteralAutomaton::build(keys, vk::search::LiteralMatchKind::Standard)) {
    automaton = std::move(dense);
  }
  automaton->walk_overlapping(text, 0, 0,
                              [&](std::size_t s, std::size_t e, std::uint32_t key, std::uint32_t) { take(s, e, key); });
  return true;
}

// Which byte lengths some of a set of units has: lengths below 63 exactly,
// 63 and longer all as one.
class UnitLengths {
 public:
  void add(std::size_t length) noexcept { mask_ |= bit(length); }
  bool may_hold(std::size_t length) const noexcept { return (mask_ & bit(length)) != 0; }

 private:
  static std::uint64_t bit(std::size_t length) noexcept { return std::uint64_t{1} << std::min<std::size_t>(length, 63); }
  std::uint64_t mask_ = 0;
};

// The leading word of `text` (its longest run of word characters from the
// start), or its first character when that is no word character.
std::string_view leading_unit(std::string_view text) {
  const rt::Char first = rt::char_at(text, 0);
  if (!is_boundary_word_char(first.cp)) return text.substr(0, first.len);
  std::size_t end = first.len;
  while (end < text.size()) {
    const rt::Char c = rt::char_at(text, end);
    if (!is_boundary_word_char(c.cp)) break;
    end += c.len;
  }
  return text.substr(0, end);
}

}  // namespace

bool mentions_by_automaton(std::string_view text, std::span<const std::string_view> names,
                           const TextByteCounts& counts) {
  return automaton_chosen(text, names, each_scan_cost(text, names, counts));
}

std::vector<std::vector<std::pair<std::size_t, std::size_t>>> scan_all_mentions(
    std::string_view text, std::span<const std::string_view> names) {
  return scan_all_mentions(text, names, TextByteCounts(text));
}

std::vector<std::vector<std::pair<std::size_t, std::size_t>>> scan_all_mentions(
    std::string_view text, std::span<const std::string_view> names, const TextByteCounts& counts) {
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> found(names.size());
  auto scan_each = [&](std::size_t i) {
    scan_mentions(text, names[i], [&](std::size_t s, std::size_t e) { found[i].emplace_back(s, e); });
  };
  // Each name's own scan skips through the text looking for the name's
  // rarest byte and tests every place that byte occurs; the one pass decodes
  // every character. The scans are taken while their estimated cost (a
  // byte search of the text per name, a test per place) stays below the
  // pass's, which keeps the total linear in the text.
  const EachScanCost cost = each_scan_cost(text, names, counts);
  if (automaton_chosen(text, names, cost) && found_by_automaton(text, names, found)) return found;
  if (cost.total() <= kPassCost * text.size()) {
    // All names go over one block of the text before the next, which stays
    // in the cache meanwhile: scanning the whole text once per name reads a
    // long text from memory again for every name.
    std::vector<NameScan> scans;
    scans.reserve(names.size());
    for (const std::string_view name : names) scans.emplace_back(name, name.empty() ? 0 : counts.rarest(name));
    for (std::size_t block = 0; block < text.size(); block += kMentionScanBlock) {
      const std::size_t limit = std::min(text.size() - block, kMentionScanBlock) + block;
      for (std::size_t i = 0; i < names.size(); ++i) {
        scans[i].run_to(text, limit, [&](std::size_t s, std::size_t e) { found[i].emplace_back(s, e); });
      }
    }
    return found;
  }
  if (!unicode::is_valid_utf8(text)) {
    for (std::size_t i = 0; i < names.size(); ++i) scan_each(i);
    return found;
  }
  // Names by leading unit. A mention's leading unit is the text's at its
  // start: a shorter run of word characters would be followed in the text by
  // another word character, inside the name or right after it. Many names
  // can share one leading unit (organisations named "The ..."), so a unit
  // leads to the lengths of its names and the text there is looked up whole
  // once per length, not compared with each name.
  std::unordered_map<std::string_view, std::vector<std::size_t>> lengths_by_unit;
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_name;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    if (!unicode::is_valid_utf8(names[i])) {
      scan_each(i);
      continue;
    }
    by_name[names[i]].push_back(static_cast<std::uint32_t>(i));
    lengths_by_unit[leading_unit(names[i])].push_back(names[i].size());
  }
  if (by_name.empty()) return found;
  // The units' first bytes and lengths: a unit of the text that matches
  // neither is no name's, and is not looked up.
  std::array<bool, 256> unit_first_byte{};
  UnitLengths unit_lengths;
  for (auto& [unit, lengths] : lengths_by_unit) {
    std::ranges::sort(lengths);
    const auto repeats = std::ranges::unique(lengths);
    lengths.erase(repeats.begin(), repeats.end());
    unit_first_byte[static_cast<unsigned char>(unit.front())] = true;
    unit_lengths.add(unit.size());
  }
  // Each name's scan position: an occurrence before it lies inside the last
  // mention taken.
  std::vector<std::size_t> resume(names.size(), 0);
  bool after_word = false;  // whether the character before p is a word character
  for (std::size_t p = 0; p < text.size();) {
    if (after_word) {
      const rt::Char c = rt::char_at(text, p);
      after_word = is_boundary_word_char(c.cp);
      p += c.len;
      continue;
    }
    // A unit begins here: its characters after the first follow a word
    // character when it is a word, so no mention begins inside it, and the
    // scan goes on at its end, after a word character exactly when it is a
    // word.
    const std::string_view unit = leading_unit(text.substr(p));
    after_word = is_boundary_word_char(rt::char_at(unit, 0).cp);
    if (unit_first_byte[static_cast<unsigned char>(unit.front())] && unit_lengths.may_hold(unit.size())) {
      const auto bucket = lengths_by_unit.find(unit);
      if (bucket != lengths_by_unit.end()) {
        for (const std::size_t length : bucket->second) {
          if (length > text.size() - p) break;
          // The end's boundary test reads one character; the look-up hashes the whole length.
          if (!mention_has_word_boundaries(text, p, p + length)) continue;
          const auto same = by_name.find(text.substr(p, length));
          if (same == by_name.end()) continue;
          for (const std::uint32_t i : same->second) {
            if (p < resume[i]) continue;
            found[i].emplace_back(p, p + length);
            resume[i] = p + length;
          }
        }
      }
    }
    p += unit.size();
  }
  return found;
}

std::expected<Findings, CoreError> find_organization_mentions(const CoreferenceData& data, std::string_view text,
                                                              std::span<const Finding> findings) {
  return find_organization_mentions(data, text, findings, TextByteCounts(text));
}

std::expected<Findings, CoreError> find_organization_mentions(const CoreferenceData& data, std::string_view text,
                                                              std::span<const Finding> findings,
                                                              const TextByteCounts& counts) {
  // Per bare name, the label of its first finding and its referent: the
  // first finding's text while every finding of the name has that text, the
  // name itself otherwise. All views into the findings' texts.
  struct OrganizationName {
    std::string_view name;
    const std::string* label;
    std::string_view referent;
  };
  std::vector<OrganizationName> entries;
  std::unordered_map<std::string_view, std::size_t> entry_of_name;
  std::optional<SuffixesByLastByte> suffixes;
  for (const Finding& f : findings) {
    if (!has_label(f, "organization") || is_custom(f)) continue;
    if (!suffixes) suffixes.emplace(data.organization_suffixes);
    const std::optional<std::string_view> name = suffixes->base_name_of(f.text);
    if (!name) continue;
    const auto [found, added] = entry_of_name.try_emplace(*name, entries.size());
    if (added) {
      entries.push_back({*name, &f.label, f.text});
    } else if (OrganizationName& entry = entries[found->second]; entry.referent != f.text) {
      entry.referent = entry.name;
    }
  }
  Findings created;
  if (entries.empty()) return created;

  OccupiedSpans occupied(findings);
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const OrganizationName& entry : entries) names.push_back(entry.name);
  auto mentions = scan_all_mentions(text, names, counts);
  // A mention over a finding is passed over whatever came before it, so a
  // name all of whose mentions lie over findings gives nothing, and the
  // rest go in byte order: where mentions of two names overlap, the earlier
  // name's is taken. A name with a mention that ends past the offsets' range
  // stays, so that its mention reports the error.
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    if (std::ranges::any_of(mentions[i], [&](const auto& m) {
          return m.second > std::numeric_limits<std::uint32_t>::max() || !occupied.overlaps_finding(m.first, m.second);
        })) {
      order.push_back(i);
    }
  }
  std::ranges::sort(order, {}, [&](std::uint32_t i) { return entries[i].name; });
  std::optional<CoreError> failure;
  for (const std::uint32_t i : order) {
    const OrganizationName& entry = entries[i];
    for (const auto& [s, e] : mentions[i]) {
      if (failure) break;
      // A determiner only moves the start back, so a mention whose own span
      // already overlaps an occupied one is skipped without reading it.
      if (e <= std::numeric_limits<std::uint32_t>::max() && occupied.overlaps(s, e)) continue;
      std::size_t start = s;
      if (data.org_determiner && s > 0) {
        // The longest run of whole characters ending at s within the window.
        std::size_t from = s;
        std::uint32_t units = 0;
        while (from > 0) {
          const rt::Char c = rt::char_before(text, from);
          if (units + utf16_units(c.cp) > kDeterminerWindow) break;
          units += utf16_units(c.cp);
          from -= c.len;
        }
        const std::string_view window = text.substr(from, s - from);
        if (auto caps = data.org_determiner->captures(window); caps && caps->groups.size() > 1 && caps->groups[1]) {
          const std::size_t d = from + caps->groups[1]->start;
          if (d == 0 || !is_boundary_word_char(rt::char_before(text, d).cp)) start = d;
        }
      }
      if (start > std::numeric_limits<std::uint32_t>::max()) {
        failure = CoreError::static_data_field_invalid("coreference.org_start", "offset exceeds u32 range");
        continue;
      }
      if (e > std::numeric_limits<std::uint32_t>::max()) {
        failure = CoreError::static_data_field_invalid("coreference.org_end", "offset exceeds u32 range");
        continue;
      }
      if (occupied.overlaps(start, e)) continue;
      Finding f;
      f.label = *entry.label;
      f.text = std::string(text.substr(start, e - start));
      f.referent = std::string(entry.referent);
      f.score = kOrganizationMentionScore;
      f.start = static_cast<std::uint32_t>(start);
      f.end = static_cast<std::uint32_t>(e);
      f.source = FindingSource::Coreference;
      occupied.add(start, e);
      created.push_back(std::move(f));
    }
    if (failure) return std::unexpected(*failure);
  }
  return created;
}

}  // namespace vk::core::coreference
