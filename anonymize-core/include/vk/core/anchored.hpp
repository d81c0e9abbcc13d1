// The anchored detector: dates and money amounts grown around the anchor
// words (month names, year words, currency codes, symbols and names) that
// the prepared search's own literal matcher finds.
//
//   const DetectorContext ctx(data, matches, view, kDetectorTable[5]);
//   if (gate_anchored_detector(ctx).value_or(false)) {
//     auto out = detect_anchored(ctx, DependencyView(ctx.spec(), {}), nullptr);
//     for (const Finding& f : out->findings) use(f.label, f.start, f.end);  // "date", "monetary amount"
//   }
//
// No regular expression runs here: every shape is a hand-written scan over
// the UTF-8 text (anchored_text.hpp). Dates come before money amounts in the
// output, each group ordered by start, end and label.
#pragma once

#include <bitset>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/anchored_text.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/finding.hpp>
#include <vk/prepared/anchored.hpp>

namespace vk::core {

// The route of one anchor pattern: one entry per way the pattern may anchor.
using AnchorRouteEntry = vk::prepared::AnchoredWordVariant;

// Inputs DateData then MonetaryData must be declared; true when the prepared
// search has an anchor matcher.
std::expected<bool, CoreError> gate_anchored_detector(const DetectorContext& ctx);
// The run: anchor search, routing, date pass, money pass, finding sink.
std::expected<DetectorOutput, CoreError> detect_anchored(const DetectorContext& ctx, const DependencyView& dependencies,
                                                         DiagnosticsCollector* collector);

// Whether the match text[start, end) passes one route entry: its exact text
// (unless any text qualifies) and, when it needs one, the word boundary on
// both sides, where CJK characters count as boundaries.
bool route_entry_matches(const AnchorRouteEntry& entry, std::string_view text, std::size_t start,
                         std::size_t end) noexcept;

// Drops every finding covered by another one with the same label, source,
// source detail and referent; orders by start, end, label.
Findings collect_anchored_findings(Findings findings);

// The date findings around one date anchor [start, end).
Findings recognize_date_anchor(const vk::prepared::DateWords& words, std::string_view text, std::size_t start,
                               std::size_t end);
// What the date pass keeps between the anchors of one text: what the
// vocabulary says of each anchor word seen, by the word as written.
struct DateWordClasses {
  bool month = false;      // a month name
  bool ambiguous = false;  // a month name that is also a common word
  bool year_word = false;  // a word the year follows
};
struct DateScan {
  anchored_text::WordMemo<DateWordClasses> words;
};
// recognize_date_anchor, the findings appended to `out`; `scan` belongs to
// this text and these words.
void recognize_date_anchor(const vk::prepared::DateWords& words, DateScan& scan, std::string_view text,
                           std::size_t start, std::size_t end, Findings& out);
// What the money pass keeps between the anchors of one text: the windows
// before neighbouring anchors share their numbers, so each number and the
// magnitude word after it are read once. `magnitudes` indexes
// money.magnitude_suffixes and is borrowed.
inline constexpr std::size_t kMagnitudeLengths = vk::prepared::kPhraseLengths;
struct MoneyScan {
  explicit MoneyScan(const anchored_text::PhraseListIndex& magnitudes);
  const anchored_text::PhraseListIndex& magnitudes;
  anchored_text::PositionMemo<std::optional<std::size_t>> magnitude_ends;    // magnitudes.match_at
  anchored_text::PositionMemo<anchored_text::AmountReading> amounts;  // read_amount_at
  // The class of each anchor seen (none: 0), by its bytes.
  anchored_text::WordMemo<std::uint8_t> anchor_classes;
  // Read the number at every digit before a currency, as the rule is
  // written, instead of passing over the digits whose answer is known and
  // the numbers too far from the currency to end near it: for tests that
  // compare the two.
  bool read_every_digit = false;
  // How many bytes before the currency's farthest amount end (four spaces
  // before it) a number may end and still reach it, over eight spaces and
  // the longest magnitude phrase; none when a phrase is too long to tell.
  std::optional<std::size_t> farthest_number_gap;

  // The running look back. The digits the look back visits from the start
  // of a digit run on are the same for every window that holds that start:
  // the first digit of each run, and after it each digit whose number ran
  // out of reach. They are read once, in text order, as the anchors come,
  // and kept from the window start of the last anchor on, so that each
  // anchor reads its window's numbers from this list instead of walking
  // its 96 bytes again. Only the run a window start cuts is visited apart.
  struct Visit {
    std::size_t pos;
    anchored_text::AmountReading reading;
  };
  std::vector<Visit> visits;
  std::size_t visits_head = 0;  // the first kept visit
  // Every visit in [visits_from, visits_to) is kept; the walk goes on at
  // visits_to (none yet: visits_from above visits_to).
  std::size_t visits_from = 1;
  std::size_t visits_to = 0;

  // The walk over an amount written in words: the first bytes its words
  // may start with lower-cased (found on its first use in the text), and
  // the room its lower-cased words are written to.
  std::optional<std::bitset<256>> written_first_bytes;
  std::string written_word;
};
// The money findings around one money anchor [start, end); `scan` belongs to
// this text and these words.
Findings recognize_money_anchor(const vk::prepared::MoneyWords& money, MoneyScan& scan, std::string_view text,
                                std::size_t start, std::size_t end);
// The same, the findings appended to `out`.
void recognize_money_anchor(const vk::prepared::MoneyWords& money, MoneyScan& scan, std::string_view text,
                            std::size_t start, std::size_t end, Findings& out);

}  // namespace vk::core
