#include <vk/core/boundaries.hpp>

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <ranges>
#include <unordered_map>
#include <tuple>
#include <utility>

#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::core {
namespace {

constexpr std::uint32_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

// Scores are ordered as 64-bit floats in their total order (negative NaN
// below every number, positive NaN above), so a NaN score never makes the
// comparisons inconsistent.
std::int64_t total_order_key(double value) noexcept {
  auto bits = std::bit_cast<std::int64_t>(value);
  bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  return bits;
}
bool score_less(double a, double b) noexcept { return total_order_key(a) < total_order_key(b); }
double greater_score(double a, double b) noexcept { return score_less(a, b) ? b : a; }

std::uint32_t span_length(const Finding& f) noexcept { return f.end < f.start ? 0 : f.end - f.start; }

std::vector<LabelId> assign_label_ids(const Findings& findings) {
  LabelTable table;
  std::vector<LabelId> out;
  out.reserve(findings.size());
  for (const Finding& f : findings) out.push_back(table.id_of(f.label));
  return out;
}

void sort_by_start(Findings& findings) {
  stable_sort_moving_once(findings, [](const Finding& a, const Finding& b) { return a.start < b.start; });
}

// The label ids are given once, when the pass begins, and travel with their
// findings through every phase: `ids[i]` is always the id of `findings[i]`.
// Whatever moves, drops or reorders findings does the same to their ids, so
// no phase compares label strings to give them again.

// Moves findings[first + order[k]] to findings[first + k] for every k, and
// the ids alike, each record once, along the cycles of the permutation.
// `order` is a permutation of 0 .. order.size() - 1; it is used up.
void apply_order(Findings& findings, std::vector<LabelId>& ids, std::size_t first, std::vector<std::uint32_t>& order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    Finding held = std::move(findings[first + i]);
    const LabelId held_id = ids[first + i];
    std::size_t at = i;
    while (order[at] != i) {
      const std::size_t from = order[at];
      findings[first + at] = std::move(findings[first + from]);
      ids[first + at] = ids[first + from];
      order[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    findings[first + at] = std::move(held);
    ids[first + at] = held_id;
    order[at] = static_cast<std::uint32_t>(at);
  }
}

// Stable sort of findings[first, last) by `less`, their ids moving with them.
template <class Less>
void stable_sort_range_with_ids(Findings& findings, std::vector<LabelId>& ids, std::size_t first, std::size_t last,
                                Less less) {
  std::vector<std::uint32_t> order(last - first);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return less(findings[first + a], findings[first + b]); });
  apply_order(findings, ids, first, order);
}

const auto kByStart = [](const Finding& a, const Finding& b) { return a.start < b.start; };

// Stable sort by start, ids moving with their findings; a list in start
// order, as the phases mostly leave it, is left as it is after one walk.
void sort_by_start(Findings& findings, std::vector<LabelId>& ids) {
  if (std::ranges::is_sorted(findings, kByStart)) return;
  stable_sort_range_with_ids(findings, ids, 0, findings.size(), kByStart);
}

// Keeps the findings (and their ids) for which `keep(i)` holds, in order.
template <class Keep>
void keep_in_order(Findings& findings, std::vector<LabelId>& ids, Keep keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (!keep(i)) continue;
    if (kept != i) {
      findings[kept] = std::move(findings[i]);
      ids[kept] = ids[i];
    }
    ++kept;
  }
  findings.resize(kept);
  ids.resize(kept);
}

// Stable sort by start, then by `tie` among equal starts, ids moving with
// their findings. The passes mostly keep start order, and then only the runs
// of one start are sorted, each on its own: the same order as sorting the
// whole list by both keys.
template <class Tie>
void stable_sort_within_starts(Findings& findings, std::vector<LabelId>& ids, Tie tie) {
  if (!std::ranges::is_sorted(findings, kByStart)) {
    stable_sort_range_with_ids(findings, ids, 0, findings.size(), [&](const Finding& a, const Finding& b) {
      return a.start != b.start ? a.start < b.start : tie(a, b);
    });
    return;
  }
  for (auto run = findings.begin(); run != findings.end();) {
    const auto next = std::find_if(run + 1, findings.end(), [&](const Finding& f) { return f.start != run->start; });
    if (next - run >= 2 && !std::is_sorted(run, next, tie)) {
      stable_sort_range_with_ids(findings, ids, static_cast<std::size_t>(run - findings.begin()),
                                 static_cast<std::size_t>(next - findings.begin()), tie);
    }
    run = next;
  }
}

std::expected<void, CoreError> rebuild_text(Finding& f, std::string_view text) {
  auto slice = slice_checked_span(text, f.start, f.end);
  if (!slice) return std::unexpected(slice.error());
  f.text = std::move(*slice);
  return {};
}

// ---------------------------------------------------------------- phase 1

// Findings the word extension leaves alone whatever the text holds: the
// protected ones and trigger phone numbers.
bool keeps_span_in_extension(const Finding& f) noexcept {
  return is_protected_finding(f) || (f.source == FindingSource::Trigger && has_label(f, "phone number"));
}

// Whether the word extension moves the edges of a finding whose span fits
// the text: one it does not leave alone whose text still mirrors its span (a
// text that an earlier pass collapsed does not, and keeps its span).
bool extends_by_words(const Finding& f, std::string_view text) noexcept {
  return !keeps_span_in_extension(f) && f.text == text.substr(f.start, f.end - f.start);
}

// Sorts the findings by start and gives `ids` their label ids, which the
// later phases carry along.
std::expected<void, CoreError> extend_to_words(Findings& findings, std::vector<LabelId>& ids, std::string_view text,
                                               const WordBoundaryIndex& index) {
  sort_by_start(findings);
  ids = assign_label_ids(findings);
  const std::size_t n = findings.size();

  std::vector<std::uint32_t> starts(n);
  for (std::size_t i = 0; i < n; ++i) starts[i] = findings[i].start;
  // Findings that overlap no other, as most do by now, end in the order
  // they start: then the order by end is the list's own, read without a
  // list of positions.
  const auto ends_before = [](const Finding& a, const Finding& b) { return a.end < b.end; };
  std::vector<LabelId> end_ids(n);
  std::vector<std::uint32_t> ends(n);
  if (std::is_sorted(findings.begin(), findings.end(), ends_before)) {
    std::ranges::copy(ids, end_ids.begin());
    for (std::size_t k = 0; k < n; ++k) ends[k] = findings[k].end;
  } else {
    std::vector<std::size_t> end_order(n);
    std::iota(end_order.begin(), end_order.end(), std::size_t{0});
    std::stable_sort(end_order.begin(), end_order.end(),
                     [&](std::size_t a, std::size_t b) { return ends_before(findings[a], findings[b]); });
    for (std::size_t k = 0; k < n; ++k) {
      end_ids[k] = ids[end_order[k]];
      ends[k] = findings[end_order[k]].end;
    }
  }
  // The label runs answer for the spans as they are now, which the lists
  // above hold, and are found on the first search over records that are
  // there: a finding whose walks stay at its own edges, as most do after
  // overlap resolution, searches nothing, nor does one with no finding
  // between its walks and its edges.
  std::optional<LabelRuns> start_runs;
  std::optional<LabelRuns> end_runs;
  const auto text_length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kMaxOffset));

  for (std::size_t i = 0; i < n; ++i) {
    Finding& f = findings[i];
    if (keeps_span_in_extension(f)) continue;
    if (!is_valid_span(text, f.start, f.end)) {
      return std::unexpected(slice_checked_span(text, f.start, f.end).error());
    }
    if (!extends_by_words(f, text)) continue;

    // Most spans begin and end at a word edge between ASCII bytes, where the
    // walks stay: those bytes answer without a walk.
    const auto start_edge = walk_start_at_ascii_edge(text, f.start);
    std::uint32_t s = start_edge ? *start_edge : index.walk_start(f.start);
    std::uint32_t e = f.end;
    if (!text.empty() && e < text_length) {
      const auto end_edge = walk_end_at_ascii_edge(text, e);
      e = end_edge ? *end_edge : index.walk_end(e);
    }

    // Do not grow back over a finding of another label that ends in (s, start].
    if (s < f.start) {
      const std::size_t lo = std::upper_bound(ends.begin(), ends.end(), s) - ends.begin();
      const std::size_t hi = std::upper_bound(ends.begin(), ends.end(), f.start) - ends.begin();
      if (lo < hi) {
        if (!end_runs) end_runs.emplace(end_ids, ends, SearchDirection::Last);
        if (auto other = end_runs->find_other_label_value(lo, hi, ids[i])) {
          s = std::max(s, *other);
        }
      }
    }
    // Nor forward over one that starts in [end, e).
    if (e > f.end) {
      const std::size_t lo = std::lower_bound(starts.begin(), starts.end(), f.end) - starts.begin();
      const std::size_t hi = std::lower_bound(starts.begin(), starts.end(), e) - starts.begin();
      if (lo < hi) {
        if (!start_runs) start_runs.emplace(ids, starts, SearchDirection::First);
        if (auto other = start_runs->find_other_label_value(lo, hi, ids[i])) {
          e = std::min(e, *other);
        }
      }
    }
    if (s != f.start || e != f.end) {
      f.start = s;
      f.end = e;
      if (auto rebuilt = rebuild_text(f, text); !rebuilt) return rebuilt;
    }
  }
  return {};
}

// ---------------------------------------------------------------- phase 2

bool is_label_separator(char32_t cp) noexcept {
  return unicode::is_white_space(cp) || cp == '-' || cp == ':' || cp == 0x2013 || cp == 0xFF1A;
}

}  // namespace

// The label words grouped by their first character, in list order within
// each group. A word matches only where the first character of the text's
// lowercase mapping is its own first character, so at each word start inside
// a person finding only the group of that character is tried, and the first
// match in list order is the same as over the whole list. Inside a group the
// same holds of the second character: a text is tried with the words that
// share it and the words of one character only. Every group is made when the
// words are grouped and nothing changes afterwards, so one instance answers
// any number of threads at once.
class PersonLabelWords::Groups {
 public:
  Groups(std::span<const std::string> stub_prefixes, std::span<const std::string> field_labels)
      : stub_prefixes_(stub_prefixes.begin(), stub_prefixes.end()),
        field_labels_(field_labels.begin(), field_labels.end()) {
    for (const auto& words : {stub_prefixes, field_labels}) {
      // An empty word matches at every position: every group would hold it.
      if (std::ranges::any_of(words, &std::string::empty)) whole_lists_ = true;
    }
    if (whole_lists_) return;
    // A word's group is its first character as decoded (an ill-formed first
    // byte reads as U+FFFD and joins the words that begin with U+FFFD).
    for (const std::string& word : stub_prefixes_) groups_[vk::text::char_at(word, 0).cp].stub_prefixes.add(word);
    for (const std::string& word : field_labels_) groups_[vk::text::char_at(word, 0).cp].field_labels.add(word);
    for (auto& [first, group] : groups_) group.index();
    for (const auto& words : {stub_prefixes, field_labels}) {
      for (const std::string& word : words) {
        const auto b0 = static_cast<unsigned char>(word[0]);
        if (word.size() == 1) {
          one_byte_words_.set(b0);
          continue;
        }
        const auto b1 = static_cast<unsigned char>(word[1]);
        leading_pairs_.set(pair_key(b0, b1));
        if (word.size() == 2) {
          two_byte_words_.set(pair_key(b0, b1));
        } else {
          leading_triples_.set(triple_key(b0, b1, static_cast<unsigned char>(word[2])));
        }
      }
    }
  }

  std::optional<std::uint32_t> match_at(std::string_view rest) const {
    if (whole_lists_) return match_in(rest);
    if (rest.empty()) return std::nullopt;
    if (rest.size() >= 2) {
      const auto b0 = static_cast<unsigned char>(rest[0]);
      const auto b1 = static_cast<unsigned char>(rest[1]);
      // Two ASCII bytes lower to two ASCII characters, which a word must
      // begin with byte for byte: most word starts inside a name are
      // turned away here, before any word is tried (and before a call).
      // Three ASCII bytes likewise: a word of three bytes or more must begin
      // with their lowercase, so only the one- and two-byte words and the
      // longer words of those three first bytes (or of a colliding key,
      // which the words then turn away) pass.
      if (b0 < 0x80 && b1 < 0x80) {
        const unsigned char l0 = ascii_lower(b0);
        const unsigned char l1 = ascii_lower(b1);
        if (one_byte_words_.test(l0)) return match_grouped(rest);
        if (rest.size() >= 3 && static_cast<unsigned char>(rest[2]) < 0x80) {
          if (!two_byte_words_.test(pair_key(l0, l1)) &&
              !leading_triples_.test(triple_key(l0, l1, ascii_lower(static_cast<unsigned char>(rest[2]))))) {
            return std::nullopt;
          }
        } else if (!leading_pairs_.test(pair_key(l0, l1))) {
          return std::nullopt;
        }
      }
    }
    return match_grouped(rest);
  }

 private:
  // match_at past the screen of its first two bytes; `rest` is not empty.
  [[gnu::noinline]] std::optional<std::uint32_t> match_grouped(std::string_view rest) const {
    const auto lead = vk::text::char_at(rest, 0);
    std::u32string lowered;
    lower(lead.cp, lowered);
    // A mapping to nothing would compare the words with the next character.
    if (lowered.empty()) return match_in(rest);
    const auto group = groups_.find(lowered.front());
    if (group == groups_.end()) return std::nullopt;
    const Group& words = group->second;
    std::optional<char32_t> second;
    if (lowered.size() >= 2) {
      second = lowered[1];
    } else if (lead.len < rest.size()) {
      lower(vk::text::char_at(rest, lead.len).cp, lowered);
      if (!lowered.empty()) second = lowered.front();
    }
    // The text's leading ASCII bytes, lowered (up to eight): the matchers
    // compare a word's leading ASCII bytes with these byte for byte, so a
    // word that differs within both ASCII runs is passed over without a call.
    const AsciiPrefix text_prefix = AsciiPrefix::of(rest, true);
    const auto try_stub = [&rest](const std::string& word) { return match_stub_prefix(rest, std::span(&word, 1)); };
    const auto try_field = [&rest](const std::string& word) { return match_field_label(rest, std::span(&word, 1)); };
    if (!second) {
      const auto all = [](const Words& w) { return std::views::iota(std::size_t{0}, w.words.size()); };
      if (auto p = try_words(words.stub_prefixes, all(words.stub_prefixes), {}, text_prefix, try_stub)) return p;
      return try_words(words.field_labels, all(words.field_labels), {}, text_prefix, try_field);
    }
    // Only the words of one character and those whose second character is
    // the text's can match, in list order.
    static const Picks kNone;
    const auto picked = words.by_second.find(*second);
    const Picks& same = picked == words.by_second.end() ? kNone : picked->second;
    if (auto p = try_words(words.stub_prefixes, words.short_words.stub_prefixes, same.stub_prefixes, text_prefix,
                           try_stub))
      return p;
    return try_words(words.field_labels, words.short_words.field_labels, same.field_labels, text_prefix, try_field);
  }

  // Up to eight leading ASCII bytes of a string, packed little-end first.
  struct AsciiPrefix {
    std::uint64_t bytes = 0;
    unsigned length = 0;
    static AsciiPrefix of(std::string_view s, bool lower) noexcept {
      AsciiPrefix p;
      for (; p.length < 8 && p.length < s.size(); ++p.length) {
        auto b = static_cast<unsigned char>(s[p.length]);
        if (b >= 0x80) break;
        if (lower && b >= 'A' && b <= 'Z') b += 'a' - 'A';
        p.bytes |= std::uint64_t{b} << (8 * p.length);
      }
      return p;
    }
    // Whether the two agree over the shorter ASCII run: they must, for the
    // byte comparison of the matchers to go past it.
    bool may_equal(const AsciiPrefix& text) const noexcept {
      const unsigned n = std::min(length, text.length);
      const std::uint64_t mask = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
      return ((bytes ^ text.bytes) & mask) == 0;
    }
  };

  // Words in list order beside the leading ASCII bytes of each.
  struct Words {
    std::vector<std::string> words;
    std::vector<AsciiPrefix> prefixes;
    void add(const std::string& word) {
      words.push_back(word);
      prefixes.push_back(AsciiPrefix::of(word, false));
    }
  };
  // Indexes into a group's two lists, each ascending.
  struct Picks {
    std::vector<std::uint32_t> stub_prefixes;
    std::vector<std::uint32_t> field_labels;
  };
  // A word matches only where the second character of the text's lowercase
  // mapping is its own second character: the words of a group by that
  // character, and those of one character, which any text may match.
  struct Group {
    Words stub_prefixes;
    Words field_labels;
    std::unordered_map<char32_t, Picks> by_second;
    Picks short_words;
    void index() {
      const auto pick = [this](const Words& words, std::vector<std::uint32_t> Picks::*list) {
        for (std::size_t i = 0; i < words.words.size(); ++i) {
          const std::string_view word = words.words[i];
          const std::size_t lead = vk::text::char_at(word, 0).len;
          Picks& picks = lead >= word.size() ? short_words : by_second[vk::text::char_at(word, lead).cp];
          (picks.*list).push_back(static_cast<std::uint32_t>(i));
        }
      };
      pick(stub_prefixes, &Picks::stub_prefixes);
      pick(field_labels, &Picks::field_labels);
    }
  };

  // The lowercase mapping of `cp` into `out` (cleared first).
  static void lower(char32_t cp, std::u32string& out) {
    out.clear();
    if (cp < 0x80)
      out.push_back(ascii_lower(static_cast<unsigned char>(cp)));
    else
      unicode::full_lower(cp, out);
  }

  // Tries the words of `words` at the indexes of `a` and `b` (each
  // ascending, none in both) in ascending order, the first that matches
  // giving the answer; words whose leading ASCII bytes differ from the
  // text's are passed over.
  template <class Indexes, class Try>
  static std::optional<std::uint32_t> try_words(const Words& words, const Indexes& a,
                                                std::span<const std::uint32_t> b, const AsciiPrefix& text_prefix,
                                                const Try& try_word) {
    auto i = std::ranges::begin(a);
    const auto a_end = std::ranges::end(a);
    std::size_t j = 0;
    while (i != a_end || j < b.size()) {
      std::size_t index;
      if (j == b.size() || (i != a_end && static_cast<std::size_t>(*i) < b[j])) {
        index = static_cast<std::size_t>(*i);
        ++i;
      } else {
        index = b[j++];
      }
      if (!words.prefixes[index].may_equal(text_prefix)) continue;
      if (auto p = try_word(words.words[index])) return p;
    }
    return std::nullopt;
  }

  // The whole lists in order, as the matchers define the answer.
  std::optional<std::uint32_t> match_in(std::string_view rest) const {
    if (auto p = match_stub_prefix(rest, stub_prefixes_)) return p;
    return match_field_label(rest, field_labels_);
  }

  static unsigned char ascii_lower(unsigned char b) noexcept {
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
  }
  static std::size_t pair_key(unsigned char first, unsigned char second) noexcept {
    return std::size_t{first} << 8 | second;
  }
  // A 16-bit hash of three bytes: keys of other triples may collide, which
  // only lets a text through to the words.
  static std::size_t triple_key(unsigned char first, unsigned char second, unsigned char third) noexcept {
    const std::uint32_t packed = std::uint32_t{first} | std::uint32_t{second} << 8 | std::uint32_t{third} << 16;
    return (packed * 0x9E3779B1u) >> 16;
  }

  std::vector<std::string> stub_prefixes_;
  std::vector<std::string> field_labels_;
  std::unordered_map<char32_t, Group> groups_;  // by first character; only groups that hold words
  // The words' first bytes where a word is one byte long, and the pairs of
  // first and second bytes of the longer ones, as written (lowercase).
  std::bitset<256> one_byte_words_;
  std::bitset<65536> leading_pairs_;
  // The words of exactly two bytes by their pair, and the keys of the first
  // three bytes of the longer ones.
  std::bitset<65536> two_byte_words_;
  std::bitset<65536> leading_triples_;
  bool whole_lists_ = false;
};

PersonLabelWords::PersonLabelWords(std::span<const std::string> stub_prefixes,
                                   std::span<const std::string> field_labels)
{
  if (!stub_prefixes.empty() || !field_labels.empty()) {
    groups_ = std::make_unique<const Groups>(stub_prefixes, field_labels);
  }
}

PersonLabelWords::~PersonLabelWords() = default;

std::optional<std::uint32_t> PersonLabelWords::match_at(std::string_view rest) const {
  if (groups_ == nullptr) return std::nullopt;
  return groups_->match_at(rest);
}

std::shared_ptr<const PersonLabelWords> make_person_label_words(std::span<const std::string> stub_prefixes,
                                                                std::span<const std::string> field_labels) {
  return std::make_shared<const PersonLabelWords>(stub_prefixes, field_labels);
}

namespace {

std::size_t trailing_white_space_start(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const auto d = unicode::decode_utf8_before(text, end);
    if (!unicode::is_white_space(d.cp)) break;
    end -= d.len;
  }
  return end;
}

// The first offset inside (start, end) that follows a character other than
// a letter or digit and where a label word matches; none without one.
// `start` < `end`, both character boundaries of `text`.
std::optional<std::size_t> first_inner_label(const PersonLabelWords& labels, std::string_view text,
                                             std::size_t start, std::size_t end) {
  const auto ascii_alnum = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && vk::text::is_alphanumeric_char(b);
  };
  for (std::size_t q = start;;) {
    // No label is tried after a letter or digit: ASCII ones are passed by
    // the byte, without decoding.
    while (ascii_alnum(text[q])) {
      if (++q >= end) return std::nullopt;
    }
    const auto prev = vk::text::char_at(text, q);
    q += prev.len;
    if (q >= end) return std::nullopt;
    if (!vk::text::is_alphanumeric_char(prev.cp) && labels.match_at(text.substr(q))) return q;
  }
}

std::expected<Findings, CoreError> strip_person_labels(Findings findings, std::vector<LabelId>& ids,
                                                       std::string_view text, const PersonLabelWords& labels) {
  // Kept findings are compacted to the front of the list as it is walked.
  std::size_t kept_count = 0;
  auto keep = [&](std::size_t i) {
    if (kept_count != i) {
      findings[kept_count] = std::move(findings[i]);
      ids[kept_count] = ids[i];
    }
    ++kept_count;
  };
  for (std::size_t i = 0; i < findings.size(); ++i) {
    Finding& f = findings[i];
    if (!has_label(f, "person") || is_protected_finding(f) || f.start > text.size()) {
      keep(i);
      continue;
    }
    const std::string_view rest = text.substr(f.start);
    if (auto p = labels.match_at(rest); p && *p <= kMaxOffset - f.start) {
      std::size_t pos = f.start + *p;
      while (pos < text.size()) {
        const auto d = vk::text::char_at(text, pos);
        if (!is_label_separator(d.cp)) break;
        pos += d.len;
      }
      const auto next = static_cast<std::uint32_t>(std::min<std::size_t>(pos, kMaxOffset));
      if (next >= f.end) continue;  // nothing but the label: drop
      f.start = next;
      if (auto rebuilt = rebuild_text(f, text); !rebuilt) return std::unexpected(rebuilt.error());
      keep(i);
      continue;
    }
    if (f.start < f.end && is_valid_span(text, f.start, f.end)) {
      if (const auto q = first_inner_label(labels, text, f.start, f.end)) {
        const std::size_t kept = trailing_white_space_start(text.substr(f.start, *q - f.start));
        if (kept == 0) continue;  // nothing before the label: drop
        f.end = f.start + static_cast<std::uint32_t>(kept);
        if (auto rebuilt = rebuild_text(f, text); !rebuilt) return std::unexpected(rebuilt.error());
      }
    }
    keep(i);
  }
  findings.resize(kept_count);
  ids.resize(kept_count);
  return findings;
}

// ---------------------------------------------------------------- phase 3

// True when `a` keeps the shared stretch against `b` (a is the earlier one).
bool first_wins(const Finding& a, const Finding& b) noexcept {
  const bool pa = is_protected_finding(a);
  const bool pb = is_protected_finding(b);
  if (pa != pb) return pa;
  if (score_less(a.score, b.score)) return false;
  if (score_less(b.score, a.score)) return true;
  return span_length(a) >= span_length(b);
}

// The conflict searches of phase 3. Most findings overlap nothing or a few
// neighbours, so the positions after a finding are first read one by one;
// the search tree is built only when a finding reaches over more than
// kLinearReach later starts, and answers every search from then on. Both
// give the same positions: a start only ever moves forward, to the end of
// the finding before it, and a finding's end changes only while it is the
// one being placed, after which no search reaches its position again, so a
// tree built late from the current spans answers as one built first and
// updated since.
class ConflictSearch {
 public:
  ConflictSearch(const Findings& findings, const std::vector<LabelId>& ids) : findings_(findings), ids_(ids) {}

  // Smallest position p >= from whose start is at least x, or the count.
  std::size_t limit(std::size_t from, std::uint32_t x) {
    const std::size_t n = findings_.size();
    if (!tree_) {
      std::size_t p = from;
      while (p < n && p - from < kLinearReach && findings_[p].start < x) ++p;
      if (p >= n || findings_[p].start >= x) return p;
      build_tree();
    }
    return tree_->find_first_start_at_least(from, x).value_or(n);
  }

  // First position in [from, to) of another label than `label` that starts
  // inside (s, e) and ends after e, or starts before s and ends before e.
  std::optional<std::size_t> partial_overlap(std::size_t from, std::size_t to, LabelId label, std::uint32_t s,
                                             std::uint32_t e) const {
    if (tree_) return tree_->find_partial_overlap(from, to, label, s, e);
    for (std::size_t p = from; p < to; ++p) {
      const Finding& g = findings_[p];
      if (ids_[p] == label) continue;
      if ((g.start > s && g.end > e) || (g.start < s && g.end < e)) return p;
    }
    return std::nullopt;
  }

  void update_start(std::size_t position, std::uint32_t start) {
    if (tree_) tree_->update_start(position, start);
  }

 private:
  static constexpr std::size_t kLinearReach = 32;

  void build_tree() {
    std::vector<SpanLabel> items(findings_.size());
    for (std::size_t i = 0; i < findings_.size(); ++i) items[i] = {findings_[i].start, findings_[i].end, ids_[i]};
    tree_.emplace(items);
  }

  const Findings& findings_;
  const std::vector<LabelId>& ids_;
  std::optional<OverlapSearchTree> tree_;
};

std::expected<Findings, CoreError> split_label_conflicts(Findings findings, std::vector<LabelId>& ids,
                                                         std::string_view text) {
  sort_by_start(findings, ids);
  const std::size_t n = findings.size();
  ConflictSearch tree(findings, ids);

  for (std::size_t i = 0; i < n; ++i) {
    Finding& f = findings[i];
    std::size_t from = i + 1;
    while (from < n) {
      const std::size_t limit = tree.limit(from, f.end);
      const auto found = tree.partial_overlap(from, limit, ids[i], f.start, f.end);
      if (!found) break;
      Finding& g = findings[*found];
      // An earlier conflict may have moved f's start past g's start; neither
      // trim can separate such a pair into two valid spans, so g is left for
      // the later passes and the search goes on after it.
      if (g.start < f.start) {
        from = *found + 1;
        continue;
      }
      if (first_wins(f, g)) {
        g.start = f.end;
        tree.update_start(*found, g.start);
        if (auto rebuilt = rebuild_text(g, text); !rebuilt) return std::unexpected(rebuilt.error());
        from = *found + 1;
        continue;
      }
      f.end = g.start;
      if (auto rebuilt = rebuild_text(f, text); !rebuilt) return std::unexpected(rebuilt.error());
      break;
    }
  }

  keep_in_order(findings, ids, [&](std::size_t i) { return findings[i].start < findings[i].end; });
  if (findings.size() >= 2) {
    stable_sort_within_starts(findings, ids, [](const Finding& a, const Finding& b) {
      if (a.end != b.end) return a.end < b.end;
      if (a.label != b.label) return a.label < b.label;
      return score_less(b.score, a.score);
    });
    // The first of each run of equal spans and labels stays, compacted in
    // place; within such a run equal ids are equal labels.
    std::size_t unique = 1;
    for (std::size_t i = 1; i < findings.size(); ++i) {
      const Finding& last = findings[unique - 1];
      const Finding& f = findings[i];
      if (last.start == f.start && last.end == f.end && ids[unique - 1] == ids[i]) continue;
      if (unique != i) {
        findings[unique] = std::move(findings[i]);
        ids[unique] = ids[i];
      }
      ++unique;
    }
    findings.resize(unique);
    ids.resize(unique);
  }
  return findings;
}

// ---------------------------------------------------------------- phase 4

bool is_legal_form_organization(const Finding& f) noexcept {
  return has_label(f, "organization") && f.source == FindingSource::LegalForm;
}

bool gap_separates(std::string_view gap) noexcept {
  if (gap.size() > kMergeGapBytes) return true;
  return gap.find_first_not_of("\t ,-") != std::string_view::npos;
}

// Largest end per label of the findings passed so far, for the two labels
// with the greatest largest ends.
class RunningTopTwo {
 public:
  void add(LabelId label, std::uint32_t end) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (labels_[i] == label) {
        ends_[i] = std::max(ends_[i], end);
        order();
        return;
      }
    }
    if (count_ < 2) {
      labels_[count_] = label;
      ends_[count_] = end;
      ++count_;
    } else if (end > ends_[1]) {
      labels_[1] = label;
      ends_[1] = end;
    }
    order();
  }
  std::optional<std::uint32_t> largest_other(LabelId label) const {
    if (count_ >= 1 && labels_[0] != label) return ends_[0];
    if (count_ >= 2) return ends_[1];
    return std::nullopt;
  }

 private:
  void order() {
    if (count_ == 2 && ends_[1] > ends_[0]) {
      std::swap(labels_[0], labels_[1]);
      std::swap(ends_[0], ends_[1]);
    }
  }
  std::size_t count_ = 0;
  LabelId labels_[2] = {0, 0};
  std::uint32_t ends_[2] = {0, 0};
};

std::expected<Findings, CoreError> merge_same_labels(Findings findings, std::vector<LabelId>& input_ids,
                                                     std::string_view text) {
  sort_by_start(findings, input_ids);
  // The cursor reads the ids of input positions that the merged list may
  // have overwritten already: the input's ids stay as they are, and the
  // merged list's are gathered apart.
  const std::vector<LabelId>& ids = input_ids;
  std::vector<LabelId> out_ids;
  out_ids.reserve(ids.size());
  const std::size_t n = findings.size();
  std::vector<std::uint32_t> starts(n);
  std::vector<std::uint32_t> ends(n);
  for (std::size_t i = 0; i < n; ++i) {
    starts[i] = findings[i].start;
    ends[i] = findings[i].end;
  }
  std::size_t cursor = 0;
  RunningTopTwo passed;

  // The merged list is compacted into the front of `findings`: its
  // positions never pass the one being read.
  std::size_t out_size = 0;
  auto push = [&](std::size_t i) {
    if (out_size != i) findings[out_size] = std::move(findings[i]);
    out_ids.push_back(ids[i]);
    ++out_size;
  };
  // Per label id (the ids are dense), the position in the merged list of the
  // label's open finding.
  constexpr std::size_t kNotOpen = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> open(ids.empty() ? 0 : *std::ranges::max_element(ids) + std::size_t{1}, kNotOpen);
  // A merged finding's text is taken once from its final span: copying it at
  // every merge would make a long list of names cost its length squared.
  // Each grown span is still checked when it grows, so a span that does not
  // fit the text fails at the same merge as it would with the copy.
  // By position in the merged list; bytes rather than bits, which cost a
  // shift and a mask at every read and write.
  std::vector<std::uint8_t> grown(n, 0);
  auto merge_into = [&](std::size_t position, const Finding& c) -> std::expected<void, CoreError> {
    Finding& p = findings[position];
    p.end = std::max(p.end, c.end);
    if (!is_valid_span(text, p.start, p.end)) {
      return std::unexpected(slice_checked_span(text, p.start, p.end).error());
    }
    grown[position] = 1;
    p.score = greater_score(p.score, c.score);
    return {};
  };
  for (std::size_t i = 0; i < n; ++i) {
    Finding& c = findings[i];
    if (is_protected_finding(c)) {
      push(i);
      continue;
    }
    std::size_t& slot = open[ids[i]];
    if (slot == kNotOpen) {
      slot = out_size;
      push(i);
      continue;
    }
    Finding& p = findings[slot];
    if (c.start < p.end) {
      if (auto merged = merge_into(slot, c); !merged) return std::unexpected(merged.error());
      continue;
    }
    const std::string_view gap =
        p.end <= text.size() ? text.substr(p.end, std::min<std::size_t>(c.start, text.size()) - p.end)
                             : std::string_view{};
    bool separate = ((is_legal_form_organization(p) || is_legal_form_organization(c)) &&
                     gap.find(',') != std::string_view::npos) ||
                    has_label(c, "country") || gap_separates(gap);
    if (!separate) {
      while (cursor < n && starts[cursor] < c.start) {
        passed.add(ids[cursor], ends[cursor]);
        ++cursor;
      }
      const auto reach = passed.largest_other(ids[i]);
      separate = reach && *reach > p.end;
    }
    if (separate) {
      slot = out_size;
      push(i);
      continue;
    }
    if (auto merged = merge_into(slot, c); !merged) return std::unexpected(merged.error());
  }
  findings.resize(out_size);
  for (std::size_t i = 0; i < out_size; ++i) {
    if (grown[i] != 0) findings[i].text = std::string(text.substr(findings[i].start, findings[i].end - findings[i].start));
  }
  input_ids = std::move(out_ids);
  return findings;
}

// ---------------------------------------------------------------- phase 5

Findings final_order(Findings findings, std::vector<LabelId>& ids) {
  stable_sort_within_starts(findings, ids,
                            [](const Finding& a, const Finding& b) { return span_length(a) > span_length(b); });
  std::vector<std::optional<std::uint32_t>> last_end;  // by label id
  // The kept findings close up in the same walk: a finding's verdict reads
  // only its own end and its label's last kept end, never a place before it.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    Finding& f = findings[i];
    if (ids[i] >= last_end.size()) last_end.resize(ids[i] + 1);
    std::optional<std::uint32_t>& end = last_end[ids[i]];
    if (end && f.end <= *end) continue;
    end = f.end;
    if (kept != i) findings[kept] = std::move(f);
    ++kept;
  }
  findings.resize(kept);
  return findings;
}

}  // namespace

LoneFindingTest::LoneFindingTest(std::string_view text, const PersonLabelWords& labels)
    : text_(text), labels_(labels) {}

std::optional<std::pair<std::uint32_t, std::uint32_t>> LoneFindingTest::span_after(
    const Finding& f, std::pair<std::uint32_t, std::uint32_t> walks) const {
  // Phase 3 drops an empty span.
  if (f.start >= f.end || !is_valid_span(text_, f.start, f.end)) return std::nullopt;
  // Phase 1: with no other finding to stop them, the walks decide.
  std::uint32_t s = f.start;
  std::uint32_t e = f.end;
  if (extends_by_words(f, text_)) std::tie(s, e) = walks;
  // Phase 2: any label it would strip, at its start or inside it.
  if (labels_.empty() || !has_label(f, "person") || is_protected_finding(f)) return std::pair{s, e};
  if (labels_.match_at(text_.substr(s)) || first_inner_label(labels_, text_, s, e)) return std::nullopt;
  return std::pair{s, e};
}

bool is_protected_finding(const Finding& finding) noexcept {
  return finding.source == FindingSource::Caller || finding.source_detail == SourceDetail::CustomDenyList ||
         finding.source_detail == SourceDetail::CustomRegex;
}

std::expected<Findings, CoreError> resolve_entity_boundaries(Findings findings, std::string_view text,
                                                             WordBoundaryIndexSlot& words,
                                                             std::span<const std::string> stub_prefixes,
                                                             std::span<const std::string> field_labels) {
  return resolve_entity_boundaries(std::move(findings), text, words.get(text), PersonLabelWords(stub_prefixes, field_labels));
}

std::expected<Findings, CoreError> resolve_entity_boundaries(Findings findings, std::string_view text,
                                                             const WordBoundaryIndex& index,
                                                             std::span<const std::string> stub_prefixes,
                                                             std::span<const std::string> field_labels) {
  return resolve_entity_boundaries(std::move(findings), text, index, PersonLabelWords(stub_prefixes, field_labels));
}

std::expected<Findings, CoreError> resolve_entity_boundaries(Findings findings, std::string_view text,
                                                             const WordBoundaryIndex& index,
                                                             const PersonLabelWords& labels) {
  std::vector<LabelId> ids;  // of findings[i], position for position, from here on
  if (auto extended = extend_to_words(findings, ids, text, index); !extended) {
    return std::unexpected(extended.error());
  }
  if (!labels.empty()) {
    auto stripped = strip_person_labels(std::move(findings), ids, text, labels);
    if (!stripped) return std::unexpected(stripped.error());
    findings = std::move(*stripped);
  }
  auto split = split_label_conflicts(std::move(findings), ids, text);
  if (!split) return std::unexpected(split.error());
  auto merged = merge_same_labels(std::move(*split), ids, text);
  if (!merged) return std::unexpected(merged.error());
  return final_order(std::move(*merged), ids);
}

}  // namespace vk::core
