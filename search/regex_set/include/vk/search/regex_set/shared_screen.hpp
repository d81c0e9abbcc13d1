// A screen shared by several sets: their patterns' whole forms searched as
// one leftmost-first regex to find where any of them may begin a match, so
// that each set asks itself anchored there instead of reading the whole
// text with its own search.
//
//   auto seats = share_screens(sets);          // at preparation, once
//   const TextFacts facts = TextFacts::of(text);
//   auto found = regex_set_find(*sets[0], text, &facts, seats[0] ? &*seats[0] : nullptr);
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex_set/once.hpp"

#include "vk/search/regex.hpp"

namespace vk::regex_set {

struct CompiledRegexSet;
class EdgeRegex;

// A span of a text, [start, end), whose characters a union's \b may read
// otherwise than its members' word rule: a character that is a word
// character to one of the Unicode rule and the engine's \w only, or an
// ill-formed byte. Ascending, without overlap.
struct OddSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const OddSpan&, const OddSpan&) = default;
};

// The candidate starts of a text (SharedScreen::starts).
struct ScreenStarts {
  // Ascending offsets.
  std::vector<std::uint32_t> offsets;
  // Per offset, the index of the first of the screen's texts (in their
  // order) that matches there: no earlier one does.
  std::vector<std::uint16_t> first_text;
};

// Texts of its member sets that match from every offset where the set's
// candidates may start (the whole forms of plain patterns as
// CompiledRegexSet::plain_whole holds them; the conditioned texts, their
// wide forms too), compiled together on first use. share_screens hands
// them over with every word-edge assertion written as an empty group
// (each then matches from every offset it matched from, and more), or as
// they are when one of them cannot be read or the union does not compile
// so. Invariant: every text matches only non-empty strings of at most
// kMaxMatchBytes bytes. Immutable once compiled; searched from many
// threads at once.
class SharedScreen {
 public:
  // The longest match a member's whole form may have: every candidate
  // start costs each member an anchored ask that reads at most this far.
  static constexpr std::size_t kMaxMatchBytes = 192;
  // Members of one screen: the union's lazy DFA grows with the rows whose
  // states it combines.
  static constexpr std::size_t kMaxMembers = 8;
  // A text with more candidate starts than one per this many bytes (past
  // kStartAllowance), in the whole text or in any part of it from its
  // start, hands the members back to their own searches: the anchored asks
  // at dense candidates would cost more than the scans.
  static constexpr std::size_t kBytesPerStart = 32;
  static constexpr std::size_t kStartAllowance = 256;

  explicit SharedScreen(std::vector<std::string> texts);
  const std::vector<std::string>& texts() const;
  // The union, or nullptr when the engine refuses it.
  const vk::regex::Regex* get() const;

  // The most texts a screen holds (ScreenStarts::first_text).
  static constexpr std::size_t kMaxTexts = 65535;

  // Every offset of `text` at which some member's text matches, as a
  // sequence of leftmost-first searches of the union, each from the
  // character after the last one's start: no member matches from an offset
  // between two of them, and the texts before the one a search finds
  // match nowhere from its start. Each search reads at most
  // kMaxMatchBytes past the next start (every pattern of the union is that
  // short), so the whole costs one pass plus twice that per start. Nullopt
  // when the union does not compile or the starts pass the budget of the
  // text up to the last one (kBytesPerStart, kStartAllowance): the search
  // stops there.
  //
  // `odd`: the text's odd spans. The union's answer at an offset reads the
  // edges its texts still hold (none unless they were kept as written)
  // from there to at most kMaxMatchBytes on, each from the characters
  // on either side: it may be wrong only at offsets from kMaxMatchBytes
  // before an odd span's start to its end. Each such region is left out of
  // the union's searches; its starts are every offset there whose byte
  // some member's match can begin with, asked of every member (first_text
  // 0). Regions count toward the budget as the union's starts do.
  std::optional<ScreenStarts> starts(std::string_view text, std::span<const OddSpan> odd = {}) const;

 private:
  // The bytes a match of the union can begin with (nullptr: unknown),
  // found once.
  const std::bitset<256>* first_bytes() const;

  std::shared_ptr<const EdgeRegex> regex_;
  mutable QuickOnce first_once_;
  mutable std::optional<std::bitset<256>> first_;
};

// A set's place at a shared screen.
struct ScreenSeat {
  std::shared_ptr<const SharedScreen> screen;
  // The bytes the set's candidates can begin with: a candidate start at
  // any other byte is not asked.
  std::bitset<256> first;
  // The index of the set's last text in the screen's: a start whose first
  // matching text comes after it is not asked.
  std::uint32_t last_text = 0;
};

// Seats sets at shared screens: element i is sets[i]'s seat, absent for a
// set searched alone. A screen takes a set (not null) under the Unicode
// word rule whose one source is its plain set (without a digit lead: those
// ask at the text's digit runs) or its conditioned set, whose texts compile
// and match only non-empty strings of at most SharedScreen::kMaxMatchBytes
// bytes, and whose candidates cannot begin with a lowercase letter (a
// union's DFA would leave its start state at most bytes of a text). Screens
// group at most SharedScreen::kMaxMembers sets of the same leading bytes
// (some capital; none), in the order given; a group of one is no screen.
std::vector<std::optional<ScreenSeat>> share_screens(std::span<const CompiledRegexSet* const> sets);

}  // namespace vk::regex_set
