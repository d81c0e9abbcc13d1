// The anchored detector: anchor search, routing, and the date and money
// passes around the anchors.
#include <vk/core/anchored.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <vk/errors/debug_check.hpp>
#include <vk/errors/message.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/span.hpp>
#include <vk/unicode.hpp>

namespace vk::core {

namespace {

using vk::text::is_cjk;

std::optional<char32_t> decode_before(std::string_view text, std::size_t end) {
  if (auto d = vk::text::well_formed_char_before(text, end)) return d->cp;
  return std::nullopt;
}

std::optional<char32_t> decode_at(std::string_view text, std::size_t pos) {
  if (auto d = vk::text::well_formed_char_at(text, pos)) return d->cp;
  return std::nullopt;
}

// DateData, then MonetaryData, must be declared.
std::expected<void, CoreError> check_vocabulary_inputs(const DetectorContext& ctx) {
  if (auto ok = ctx.require(InputId::DateData); !ok) return ok;
  return ctx.require(InputId::MonetaryData);
}

const vk::prepared::AnchoredData* anchored_data(const DetectorContext& ctx) {
  return ctx.prepared() == nullptr ? nullptr : &ctx.prepared()->anchored;
}

// What two findings must share for one to absorb the other; it views the
// finding's strings, so it lives no longer than the findings stay put.
using FindingKey =
    std::tuple<std::string_view, FindingSource, std::optional<SourceDetail>, std::optional<std::string_view>>;

FindingKey key_of(const Finding& f) {
  return {f.label, f.source, f.source_detail,
          f.referent ? std::optional<std::string_view>(*f.referent) : std::nullopt};
}

// Whether two findings have one key (key_of), read from the findings
// themselves.
inline bool same_key(const Finding& a, const Finding& b) {
  // The one-byte fields and whether a referent is set first; the label's
  // bytes last.
  if (a.source != b.source || a.source_detail != b.source_detail || a.referent.has_value() != b.referent.has_value() ||
      a.label.size() != b.label.size())
    return false;
  return a.label == b.label && (!a.referent || *a.referent == *b.referent);
}

// Findings in the first order (start ascending, end descending, label).
bool before_in_first_order(const Finding& a, const Finding& b) {
  if (a.start != b.start) return a.start < b.start;
  if (a.end != b.end) return a.end > b.end;
  return a.label < b.label;
}
// Findings in the output order (start, end, label ascending).
bool before_in_output_order(const Finding& a, const Finding& b) {
  if (a.start != b.start) return a.start < b.start;
  if (a.end != b.end) return a.end < b.end;
  return a.label < b.label;
}

// collect_anchored_findings for findings already in the first order, the
// usual case (anchors come in text order): each finding is judged where it
// stands and a kept one moves down at once, into the first free slot, with
// no list of indexes. A kept finding never moves again, so
// the running maximum of a key names the slot of one as the key's holder and
// is found by comparing with it: the first few keys in place, the others in
// a map whose keys view their holders.
void collect_in_first_order(Findings& findings) {
  struct KeyEnd {
    std::size_t holder;  // the slot of a kept finding of the key
    std::uint32_t end;   // the key's furthest kept end
  };
  constexpr std::size_t kNearKeys = 4;
  std::array<KeyEnd, kNearKeys> near{};
  std::size_t near_count = 0;
  std::map<FindingKey, KeyEnd> far;
  // The key of the finding before: findings of one key mostly follow each other.
  KeyEnd* last = nullptr;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    Finding& f = findings[i];
    KeyEnd* entry = nullptr;
    if (last != nullptr && same_key(findings[last->holder], f)) {
      entry = last;
    } else {
      for (std::size_t k = 0; k < near_count && entry == nullptr; ++k)
        if (same_key(findings[near[k].holder], f)) entry = &near[k];
      if (entry == nullptr && !far.empty()) {
        if (const auto it = far.find(key_of(f)); it != far.end()) entry = &it->second;
      }
    }
    if (entry != nullptr) {
      last = entry;
      if (entry->end >= f.end) continue;
      entry->end = f.end;
    }
    if (i != kept) findings[kept] = std::move(f);
    if (entry == nullptr) {
      // A new key: this finding, kept where it now stands, holds it.
      const KeyEnd held{kept, findings[kept].end};
      if (near_count < kNearKeys) {
        near[near_count] = held;
        last = &near[near_count++];
      } else {
        last = &far.emplace(key_of(findings[kept]), held).first->second;
      }
    }
    ++kept;
  }
  findings.resize(kept);
  // Kept findings of one start with different ends and keys come longest
  // first: the output order turns them, as it would their indexes.
  if (!std::is_sorted(findings.begin(), findings.end(), before_in_output_order))
    std::stable_sort(findings.begin(), findings.end(), before_in_output_order);
}

// Stable-sorts `order` by `less`; an order already sorted (the anchors come
// in text order) is checked in one pass and left as it is, which is what the
// stable sort would leave.
template <class Less>
void stable_sort_unless_sorted(std::vector<std::size_t>& order, Less less) {
  if (std::is_sorted(order.begin(), order.end(), less)) return;
  std::stable_sort(order.begin(), order.end(), less);
}

}  // namespace

namespace {

// For a match [start, end) that begins and ends with an ASCII byte and has
// an ASCII byte on either side inside the text: whether no ASCII letter or
// digit stands beside it. None for any other match.
inline std::optional<bool> ascii_whole_word(std::string_view text, std::size_t start, std::size_t end) noexcept {
  if (!(start > 0 && start < end && end < text.size())) return std::nullopt;
  const auto before = static_cast<unsigned char>(text[start - 1]);
  const auto first = static_cast<unsigned char>(text[start]);
  const auto last = static_cast<unsigned char>(text[end - 1]);
  const auto next = static_cast<unsigned char>(text[end]);
  if ((before | first | last | next) >= 0x80) return std::nullopt;
  // An ASCII letter or digit.
  const auto alphanumeric = [](unsigned char b) {
    return static_cast<unsigned char>((b | 0x20) - 'a') < 26 || static_cast<unsigned char>(b - '0') < 10;
  };
  return !alphanumeric(before) && !alphanumeric(next);
}

}  // namespace

bool route_entry_matches(const AnchorRouteEntry& entry, std::string_view text, std::size_t start,
                         std::size_t end) noexcept {
  if (!entry.case_insensitive) {
    std::string_view slice;
    if (vk::text::is_valid_span(text, start, end)) {
      slice = text.substr(start, end - start);
    }
    if (slice != entry.text) return false;
  }
  if (!entry.whole_word) return true;
  // Most anchors stand between ASCII bytes inside the text: an ASCII byte is
  // a whole character and never CJK, so each side is settled by whether the
  // byte beyond the match is an ASCII letter or digit, without decoding.
  if (const auto whole = ascii_whole_word(text, start, end)) return *whole;
  bool left = true;
  if (start != 0) {
    auto before = decode_before(text, start);
    if (before && vk::text::is_alphanumeric_char(*before)) {
      auto first = decode_at(text, start);
      left = is_cjk(*before) || (first && is_cjk(*first));
    }
  }
  if (end >= text.size()) return left;
  auto next = decode_at(text, end);
  if (!next || !vk::text::is_alphanumeric_char(*next) || is_cjk(*next)) return left;
  auto last = decode_before(text, end);
  return left && last && is_cjk(*last);
}

// A finding is dropped when a kept one of the same key covers it, and drops
// the kept ones of its key that it covers. In the order of the first sort
// (start ascending, end descending) every kept finding starts at or before the
// next one, so a kept finding covers it exactly when it ends at or after it,
// and it can only cover a kept finding of the same span, which would have
// covered it first: the question is one running maximum of the kept ends per
// key, and nothing kept is ever dropped again.
Findings collect_anchored_findings(Findings findings) {
  if (std::is_sorted(findings.begin(), findings.end(), before_in_first_order)) {
    collect_in_first_order(findings);
    return findings;
  }
  // Both sorts order indexes, so that each finding is moved once, into the
  // output; ties keep the order before each sort, as sorting the findings would.
  std::vector<std::size_t> order(findings.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  stable_sort_unless_sorted(
      order, [&](std::size_t i, std::size_t j) { return before_in_first_order(findings[i], findings[j]); });
  std::vector<std::size_t> kept;
  kept.reserve(findings.size());
  std::map<FindingKey, std::uint32_t> furthest_end;
  // The key of the finding before, and its entry: findings of one key mostly
  // follow each other, and an equal key needs no search of the map.
  std::optional<FindingKey> last_key;
  std::map<FindingKey, std::uint32_t>::iterator last;
  for (std::size_t i : order) {
    const Finding& f = findings[i];
    FindingKey key = key_of(f);
    if (last_key && *last_key == key) {
      if (last->second >= f.end) continue;
      last->second = f.end;
    } else {
      auto [it, inserted] = furthest_end.try_emplace(key, f.end);
      last_key = key;
      last = it;
      if (!inserted) {
        if (it->second >= f.end) continue;
        it->second = f.end;
      }
    }
    kept.push_back(i);
  }
  stable_sort_unless_sorted(
      kept, [&](std::size_t i, std::size_t j) { return before_in_output_order(findings[i], findings[j]); });
  // Kept findings in their first order (the usual case: anchors come in
  // text order and few spans are covered) close up inside the list they
  // came in, each moved at most once and forward, with no second list.
  if (std::is_sorted(kept.begin(), kept.end())) {
    for (std::size_t j = 0; j < kept.size(); ++j)
      if (kept[j] != j) findings[j] = std::move(findings[kept[j]]);
    findings.resize(kept.size());
    return findings;
  }
  Findings out;
  out.reserve(kept.size());
  for (std::size_t i : kept) out.push_back(std::move(findings[i]));
  return out;
}

namespace {

// collect_anchored_findings of the findings of one pass, from `from` on,
// in place: what it gives replaces them, and those before `from` stay as
// they are. Every one has the label `label`, no source detail and no
// referent (as the date and money passes make them): two of them share a
// key exactly when they share a source, so the running maximum of a key is
// one slot per source, with no comparison of labels. Findings out of the
// first order go through collect_anchored_findings.
void collect_pass(Findings& findings, std::size_t from, std::string_view label) {
  const auto tail = findings.begin() + static_cast<std::ptrdiff_t>(from);
  if (!std::is_sorted(tail, findings.end(), before_in_first_order)) {
    Findings part(std::make_move_iterator(tail), std::make_move_iterator(findings.end()));
    findings.erase(tail, findings.end());
    Findings collected = collect_anchored_findings(std::move(part));
    findings.insert(findings.end(), std::make_move_iterator(collected.begin()),
                    std::make_move_iterator(collected.end()));
    return;
  }
  // The furthest kept end of each source, none before its first finding.
  std::array<std::optional<std::uint32_t>, kFindingSourceCount> furthest{};
  std::size_t kept = from;
  for (std::size_t i = from; i < findings.size(); ++i) {
    Finding& f = findings[i];
    VK_DEBUG_CHECK(f.label == label && !f.source_detail && !f.referent);
    std::optional<std::uint32_t>& end = furthest[static_cast<std::size_t>(f.source)];
    if (end && *end >= f.end) continue;
    end = f.end;
    if (i != kept) findings[kept] = std::move(f);
    ++kept;
  }
  findings.resize(kept);
  if (!std::is_sorted(tail, findings.end(), before_in_output_order))
    std::stable_sort(tail, findings.end(), before_in_output_order);
}

}  // namespace

std::expected<bool, CoreError> gate_anchored_detector(const DetectorContext& ctx) {
  if (auto ok = check_vocabulary_inputs(ctx); !ok) return std::unexpected(std::move(ok.error()));
  const auto* data = anchored_data(ctx);
  return data != nullptr && data->matcher.has_value();
}

std::expected<DetectorOutput, CoreError> detect_anchored(const DetectorContext& ctx, const DependencyView&,
                                                         DiagnosticsCollector*) {
  const auto started = MonotonicClock::now();
  if (auto ok = check_vocabulary_inputs(ctx); !ok) return std::unexpected(std::move(ok.error()));
  auto view = ctx.text_view();
  if (!view) return std::unexpected(std::move(view.error()));
  const std::string_view text = (*view)->text();

  Findings output;
  const auto* data = anchored_data(ctx);
  if (data != nullptr && data->matcher) {
    // The run's text facts: the case fold of the text, found by the search
    // stage already, is not found again for the date and money words.
    auto found = vk::prepared::run_prepared_search(*data->matcher, text, false, &(*view)->text_facts());
    if (!found) return std::unexpected(std::move(found.error()));
    std::vector<std::pair<std::size_t, std::size_t>> date_anchors, money_anchors;
    for (const SearchMatch& m : found->matches) {
      if (m.pattern >= data->pattern_variants.size()) {
        return std::unexpected(CoreError::static_data_field_invalid(
            "anchored_search.routes", fill_template("missing route for pattern {}", {decimal(m.pattern)})));
      }
      bool date = false, money = false;
      // A match between ASCII bytes inside the text (most are) is settled for
      // every entry from what the bytes beside it say once, as
      // route_entry_matches settles it: the match lies on boundaries, and is a
      // whole word when no ASCII letter or digit stands beside it.
      const std::optional<bool> whole_word = ascii_whole_word(text, m.start, m.end);
      const std::string_view slice = whole_word ? text.substr(m.start, m.end - m.start) : std::string_view();
      for (const AnchorRouteEntry& entry : data->pattern_variants[m.pattern]) {
        bool& flag = entry.kind == vk::prepared::kDateWord ? date : money;
        if (flag) continue;
        if (whole_word) {
          flag = (entry.case_insensitive || slice == entry.text) && (!entry.whole_word || *whole_word);
        } else {
          flag = route_entry_matches(entry, text, m.start, m.end);
        }
      }
      if (date) date_anchors.emplace_back(m.start, m.end);
      if (money) money_anchors.emplace_back(m.start, m.end);
    }
    // Both passes write into the output, the amounts after the dates, and
    // each pass's findings are collected where they stand: no finding moves
    // to another list.
    const bool dates = data->date_words.has_value();
    const bool money = data->money_words && !money_anchors.empty();
    output.reserve((dates ? date_anchors.size() : 0) + (money ? money_anchors.size() : 0));
    if (dates) {
      DateScan scan;
      for (auto [s, e] : date_anchors) recognize_date_anchor(*data->date_words, scan, text, s, e, output);
      collect_pass(output, 0, anchored_text::kDateLabel);
    }
    if (money) {
      const std::size_t amounts_from = output.size();
      // The buckets of the prepared configuration; a hand-made one without
      // them buckets the list here.
      const auto& suffixes = data->money_words->magnitude_suffixes;
      const anchored_text::PhraseListIndex magnitudes =
          data->magnitude_buckets ? anchored_text::PhraseListIndex(suffixes, *data->magnitude_buckets)
                                  : anchored_text::PhraseListIndex(suffixes);
      MoneyScan scan(magnitudes);
      for (auto [s, e] : money_anchors) recognize_money_anchor(*data->money_words, scan, text, s, e, output);
      collect_pass(output, amounts_from, anchored_text::kAmountLabel);
    }
  }
  return emit_rule_findings(std::move(output), elapsed_us_since(started));
}

}  // namespace vk::core
