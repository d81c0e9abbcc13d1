// Shared screens: the candidate starts of several sets found by one search
// of the text, and which sets share one.
#include "vk/search/regex_set/shared_screen.hpp"

#include <array>
#include <utility>

#include "vk/search/char_boundary.hpp"
#include "vk/search/regex_set.hpp"
#include "pattern_tree.hpp"
#include "screen_source.hpp"
#include "word_boundary.hpp"

namespace vk::regex_set {

SharedScreen::SharedScreen(std::vector<std::string> texts)
    : regex_(std::make_shared<const EdgeRegex>(std::move(texts), /*char_word_edges=*/true)) {}

const std::vector<std::string>& SharedScreen::texts() const { return regex_->texts(); }

const vk::regex::Regex* SharedScreen::get() const { return regex_->get(); }

const std::bitset<256>* SharedScreen::first_bytes() const {
  first_once_([&] {
    if (const vk::regex::Regex* re = get()) first_ = re->first_bytes();
  });
  return first_ ? &*first_ : nullptr;
}

std::optional<ScreenStarts> SharedScreen::starts(std::string_view text, std::span<const OddSpan> odd) const {
  const vk::regex::Regex* re = get();
  if (re == nullptr || texts().size() > kMaxTexts || text.size() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  const std::size_t n = text.size();
  // The regions around the odd spans, [lo, hi] each, merged, and in them
  // every offset whose byte a member's match can begin with.
  std::vector<std::pair<std::size_t, std::size_t>> regions;
  std::vector<std::uint32_t> near;
  if (!odd.empty()) {
    const std::bitset<256>* first = first_bytes();
    if (first == nullptr) return std::nullopt;
    for (const OddSpan& span : odd) {
      const std::size_t lo = span.start >= kMaxMatchBytes ? span.start - kMaxMatchBytes : 0;
      const std::size_t hi = std::min<std::size_t>(span.end, n);
      if (!regions.empty() && lo <= regions.back().second + 1)
        regions.back().second = std::max(regions.back().second, hi);
      else
        regions.emplace_back(lo, hi);
    }
    for (const auto& [lo, hi] : regions) {
      for (std::size_t p = lo; p <= hi && p < n; ++p) {
        if (!first->test(static_cast<unsigned char>(text[p]))) continue;
        // A subset of the starts: past the budget here, past it in all.
        if (near.size() >= p / kBytesPerStart + kStartAllowance) return std::nullopt;
        near.push_back(static_cast<std::uint32_t>(p));
      }
    }
  }
  ScreenStarts out;
  // One iteration's searches, each restarted where the last start leaves
  // off: they keep one search cache for the whole text (and read it as
  // ForwardSearcher's searches do), where a search of its own per start
  // would take a cache from the regex's pool every time.
  vk::regex::MatchIter searches = re->find_iter(vk::regex::Input(text, 0, n));
  std::size_t region = 0;  // the first region that does not end before the search
  std::size_t near_before = 0;  // the region starts before the search
  std::size_t from = 0;
  while (from <= n) {
    searches.restart(from);
    const std::optional<vk::regex::Match> m = searches.next();
    if (!m) break;
    while (region < regions.size() && regions[region].second < m->start) ++region;
    if (region < regions.size() && regions[region].first <= m->start) {
      // The union may be wrong here: the region's own starts stand.
      from = detail::ceil_boundary(text, regions[region].second + 1);
      if (regions[region].second >= n) break;
      continue;
    }
    while (near_before < near.size() && near[near_before] < m->start) ++near_before;
    // The budget of the text read so far: a dense run of starts hands back
    // once it passes the allowance there, not after reading on to the
    // whole text's budget, each start of which costs up to a match's
    // length read again.
    if (out.offsets.size() + near_before >= m->start / kBytesPerStart + kStartAllowance) return std::nullopt;
    out.offsets.push_back(static_cast<std::uint32_t>(m->start));
    out.first_text.push_back(static_cast<std::uint16_t>(m->pattern));
    if (m->start >= n) break;
    from = detail::ceil_boundary(text, m->start + 1);
  }
  if (near.empty()) return out;
  ScreenStarts merged;
  merged.offsets.reserve(out.offsets.size() + near.size());
  merged.first_text.reserve(out.offsets.size() + near.size());
  std::size_t k = 0;
  for (const std::uint32_t p : near) {
    for (; k < out.offsets.size() && out.offsets[k] < p; ++k) {
      merged.offsets.push_back(out.offsets[k]);
      merged.first_text.push_back(out.first_text[k]);
    }
    merged.offsets.push_back(p);
    merged.first_text.push_back(0);
  }
  for (; k < out.offsets.size(); ++k) {
    merged.offsets.push_back(out.offsets[k]);
    merged.first_text.push_back(out.first_text[k]);
  }
  for (std::size_t i = 0; i < merged.offsets.size(); ++i)
    if (i >= merged.offsets[i] / kBytesPerStart + kStartAllowance) return std::nullopt;
  return merged;
}

namespace {

// The leading bytes that part sets into screens. A union's DFA leaves its
// start state at every byte some member may begin with, and its states
// grow with the members those bytes keep alive: rows that may begin with a
// lowercase letter (most bytes of a text) cost more in a union than apart,
// and share none.
enum class Lead : std::uint8_t {
  Capital,    // some ASCII capital, no lowercase letter
  Other,      // neither: digits, signs, bytes from 0x80 up
  Lowercase,  // some ASCII lowercase letter: no screen
};

Lead lead_of(const std::bitset<256>& first) {
  bool capital = false;
  for (int b = 'a'; b <= 'z'; ++b)
    if (first.test(b)) return Lead::Lowercase;
  for (int b = 'A'; b <= 'Z'; ++b) capital = capital || first.test(b);
  return capital ? Lead::Capital : Lead::Other;
}

// The texts a set's candidates are searched with on text a screen takes:
// the plain set's, the conditioned set's and, for text that is not all
// ASCII, its wide form's, or the backtracking chunk's candidate; and the
// texts a screen holds for the set, every start of whose matches they
// match from: the plain patterns' whole forms (each plain match starts
// where its whole form matches), the others' texts themselves. Empty for a
// set no screen takes.
struct SeatTexts {
  std::vector<std::string> asked;
  std::vector<std::string> screened;
};

SeatTexts seat_texts(const CompiledRegexSet& set) {
  SeatTexts t;
  switch (detail::screen_source(set)) {
    case detail::ScreenSource::None:
      break;
    case detail::ScreenSource::Plain:
      t.asked = set.plain_texts;
      t.screened = set.plain_whole->texts();
      break;
    case detail::ScreenSource::Conditioned:
      t.asked = set.conditioned_texts;
      if (set.conditioned_wide)
        t.asked.insert(t.asked.end(), set.conditioned_wide->texts().begin(), set.conditioned_wide->texts().end());
      t.screened = t.asked;
      break;
    case detail::ScreenSource::Fallback:
      t.asked = {set.fallbacks.front().candidate_text};
      t.screened = t.asked;
      break;
  }
  return t;
}

// A set's seat (its screen still to be chosen) and the texts it brings to
// its screen, where a screen may take it (see share_screens).
std::optional<std::pair<ScreenSeat, std::vector<std::string>>> seat_of(const CompiledRegexSet& set) {
  SeatTexts t = seat_texts(set);
  if (t.asked.empty() || t.screened.empty()) return std::nullopt;
  vk::regex::Options options;
  options.char_word_edges = true;
  auto asked = vk::regex::Regex::compile_many(std::span<const std::string>(t.asked), options);
  if (!asked) return std::nullopt;
  // The screen holds the texts without their word edges: they match from
  // every offset the texts do (and the members' asks there decide), and a
  // union without any edge runs the DFA's plain loop instead of the one
  // that works out the word edge at every byte it reads, on the whole text.
  std::vector<std::string> bare;
  for (const std::string& text : t.screened) {
    std::optional<std::string> b = detail::without_word_edges(text);
    if (!b) break;
    bare.push_back(std::move(*b));
  }
  std::expected<vk::regex::Regex, vk::regex::Error> screened = std::unexpected(vk::regex::Error{});
  if (bare.size() == t.screened.size()) screened = vk::regex::Regex::compile_many(std::span<const std::string>(bare), options);
  if (screened) {
    t.screened = std::move(bare);
  } else {
    screened = vk::regex::Regex::compile_many(std::span<const std::string>(t.screened), options);
  }
  if (!screened) return std::nullopt;
  const std::optional<std::size_t> longest = screened->max_match_len();
  const std::optional<std::bitset<256>> first = asked->first_bytes();
  if (!longest || *longest > SharedScreen::kMaxMatchBytes || !first || !screened->first_bytes()) return std::nullopt;
  return std::pair{ScreenSeat{nullptr, *first}, std::move(t.screened)};
}

}  // namespace

std::vector<std::optional<ScreenSeat>> share_screens(std::span<const CompiledRegexSet* const> sets) {
  std::vector<std::optional<ScreenSeat>> seats(sets.size());
  std::array<std::vector<std::size_t>, 2> by_lead;
  std::vector<std::vector<std::string>> texts(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (sets[i] == nullptr) continue;
    auto seat = seat_of(*sets[i]);
    if (!seat) continue;
    const Lead lead = lead_of(seat->first.first);
    if (lead == Lead::Lowercase) continue;
    by_lead[static_cast<std::size_t>(lead)].push_back(i);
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
      for (std::size_t k = g; k < end; ++k) {
        group.insert(group.end(), texts[members[k]].begin(), texts[members[k]].end());
        seats[members[k]]->last_text = static_cast<std::uint32_t>(group.size() - 1);
      }
      auto screen = std::make_shared<const SharedScreen>(std::move(group));
      for (std::size_t k = g; k < end; ++k) seats[members[k]]->screen = screen;
    }
  }
  return seats;
}

}  // namespace vk::regex_set

namespace vk::regex_set {

const ScreenStarts* TextFacts::screen_starts(const SharedScreen& screen, std::string_view text) const {
  if (!screens_ || text.size() != size_ || complex_) return nullptr;
  std::span<const OddSpan> odd;
  if (!valid_utf8_ || chars_differ_) {
    screens_->odd_once([&] { screens_->odd = detail::odd_spans(text); });
    odd = screens_->odd;
  }
  ScreenCache::Entry* entry = nullptr;
  {
    std::lock_guard lock(screens_->mutex);
    for (const auto& e : screens_->entries)
      if (e->screen == &screen) entry = e.get();
    if (entry == nullptr) {
      screens_->entries.push_back(std::make_unique<ScreenCache::Entry>());
      entry = screens_->entries.back().get();
      entry->screen = &screen;
    }
  }
  entry->once([&] { entry->starts = screen.starts(text, odd); });
  return entry->starts ? &*entry->starts : nullptr;
}

}  // namespace vk::regex_set
