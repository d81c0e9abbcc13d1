// Shared screens: the candidate starts of several sets found by one search
// of the text, and which sets share one.
#include "vk/search/regex_set/shared_screen.hpp"

#include <array>
#include <utility>

#include "vk/search/char_boundary.hpp"
#include "vk/search/regex_set.hpp"

namespace vk::regex_set {

SharedScreen::SharedScreen(std::vector<std::string> texts)
    : regex_(std::make_shared<const EdgeRegex>(std::move(texts), /*char_word_edges=*/true)) {}

const std::vector<std::string>& SharedScreen::texts() const { return regex_->texts(); }

const vk::regex::Regex* SharedScreen::get() const { return regex_->get(); }

std::optional<std::vector<std::uint32_t>> SharedScreen::starts(std::string_view text) const {
  const vk::regex::Regex* re = get();
  if (re == nullptr || text.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const std::size_t budget = text.size() / kBytesPerStart + kStartAllowance;
  std::vector<std::uint32_t> out;
  vk::regex::ForwardSearcher searcher(*re);
  const std::size_t n = text.size();
  std::size_t from = 0;
  while (from <= n) {
    const std::optional<vk::regex::Match> m = searcher.search(vk::regex::Input(text, from, n));
    if (!m) break;
    if (out.size() >= budget) return std::nullopt;
    out.push_back(static_cast<std::uint32_t>(m->start));
    if (m->start >= n) break;
    from = detail::ceil_boundary(text, m->start + 1);
  }
  return out;
}

namespace {

// The leading bytes that part sets into screens: a union of rows that all
// begin with digits (or all with capitals) adds no byte to where its DFA
// leaves its start state, and keeps its states few.
enum class Lead : std::uint8_t { Digit, Capital, Other };

Lead lead_of(const std::bitset<256>& first) {
  std::bitset<256> digits, capitals;
  for (int b = '0'; b <= '9'; ++b) digits.set(b);
  for (int b = 'A'; b <= 'Z'; ++b) capitals.set(b);
  if ((first & ~digits).none()) return Lead::Digit;
  if ((first & ~capitals).none()) return Lead::Capital;
  return Lead::Other;
}

// The texts a set's candidates are searched with on text a screen takes:
// the plain set's, or the conditioned set's and, for text that is not all
// ASCII, its wide form's; and the texts a screen holds for the set, every
// start of whose matches they match from: the plain patterns' whole forms
// (each plain match starts where its whole form matches), the conditioned
// texts themselves. Empty for a set of another kind.
struct SeatTexts {
  std::vector<std::string> asked;
  std::vector<std::string> screened;
};

SeatTexts seat_texts(const CompiledRegexSet& set) {
  SeatTexts t;
  if (set.plain_set && !set.conditioned_set && set.fallbacks.empty() && !set.digit_lead && !set.plain_empty_flagged &&
      set.plain_whole) {
    t.asked = set.plain_texts;
    t.screened = set.plain_whole->texts();
  } else if (set.conditioned_set && !set.plain_set && set.fallbacks.empty()) {
    t.asked = set.conditioned_texts;
    if (set.conditioned_wide)
      t.asked.insert(t.asked.end(), set.conditioned_wide->texts().begin(), set.conditioned_wide->texts().end());
    t.screened = t.asked;
  }
  return t;
}

// A set's seat (its screen still to be chosen) and the texts it brings to
// its screen, where a screen may take it (see share_screens).
std::optional<std::pair<ScreenSeat, std::vector<std::string>>> seat_of(const CompiledRegexSet& set) {
  if (!set.unicode_word_boundaries) return std::nullopt;
  SeatTexts t = seat_texts(set);
  if (t.asked.empty() || t.screened.empty()) return std::nullopt;
  vk::regex::Options options;
  options.char_word_edges = true;
  auto asked = vk::regex::Regex::compile_many(std::span<const std::string>(t.asked), options);
  auto screened = vk::regex::Regex::compile_many(std::span<const std::string>(t.screened), options);
  if (!asked || !screened) return std::nullopt;
  const std::optional<std::size_t> longest = screened->max_match_len();
  const std::optional<std::bitset<256>> first = asked->first_bytes();
  if (!longest || *longest > SharedScreen::kMaxMatchBytes || !first || !screened->first_bytes()) return std::nullopt;
  return std::pair{ScreenSeat{nullptr, *first}, std::move(t.screened)};
}

}  // namespace

std::vector<std::optional<ScreenSeat>> share_screens(std::span<const CompiledRegexSet* const> sets) {
  std::vector<std::optional<ScreenSeat>> seats(sets.size());
  std::array<std::vector<std::size_t>, 3> by_lead;
  std::vector<std::vector<std::string>> texts(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (sets[i] == nullptr) continue;
    auto seat = seat_of(*sets[i]);
    if (!seat) continue;
    by_lead[static_cast<std::size_t>(lead_of(seat->first.first))].push_back(i);
    seats[i] = std::move(seat->first);
    texts[i] = std::move(seat->second);
  }
  for (const std::vector<std::size_t>& members : by_lead) {
    for (std::size_t g = 0; g < members.size(); g += SharedScreen::kMaxMembers) {
      const std::size_t end = std::min(members.size(), g + SharedScreen::kMaxMembers);
      if (end - g < 2) {
        for (std::size_t k = g; k < end; ++k) seats[members[k]].reset();
        continue;
      }
      std::vector<std::string> group;
      for (std::size_t k = g; k < end; ++k)
        group.insert(group.end(), texts[members[k]].begin(), texts[members[k]].end());
      auto screen = std::make_shared<const SharedScreen>(std::move(group));
      for (std::size_t k = g; k < end; ++k) seats[members[k]]->screen = screen;
    }
  }
  return seats;
}

}  // namespace vk::regex_set

namespace vk::regex_set {

const std::vector<std::uint32_t>* TextFacts::screen_starts(const SharedScreen& screen, std::string_view text) const {
  if (!screens_ || text.size() != size_ || !valid_utf8_ || complex_ || chars_differ_) return nullptr;
  ScreenStarts::Entry* entry = nullptr;
  {
    std::lock_guard lock(screens_->mutex);
    for (const auto& e : screens_->entries)
      if (e->screen == &screen) entry = e.get();
    if (entry == nullptr) {
      screens_->entries.push_back(std::make_unique<ScreenStarts::Entry>());
      entry = screens_->entries.back().get();
      entry->screen = &screen;
    }
  }
  std::call_once(entry->once, [&] { entry->starts = screen.starts(text); });
  return entry->starts ? &*entry->starts : nullptr;
}

}  // namespace vk::regex_set
