// The search of one text by every engine family of a prepared search.
#include <vk/prepared/family_search.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <vk/search/parallel.hpp>
#include <vk/text/byte_scan.hpp>
#include <vk/unicode.hpp>

#include "family_search_internal.hpp"
#include "workers.hpp"  // search/engine: scoped workers whose panics come back as empty holders

namespace vk::prepared {

namespace {

namespace vu = vk::unicode;
using Clock = vk::core::MonotonicClock;
using vk::core::DiagnosticsEvent;
using vk::core::EventCode;
using vk::core::EventDetailKind;

// The largest value itself, so checks against it use "greater than", unlike an exclusive limit.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The replacement of one character, or nullptr when it stays.
const char* replacement_of(char32_t c) noexcept {
  // Each replacement is a single byte, and NormalizedSearchText::caller_offset depends on that
  // when it counts the bytes after one. The replaced characters take two bytes (U+00A0) or three
  // (the others), so normalized text never grows.
  switch (c) {
    case 0x00A0:
    case 0x2007:
    case 0x202F: return " ";
    case 0x2013:
    case 0x2014: return "-";
    case 0x201C:
    case 0x201D: return "\"";
    default: return nullptr;
  }
}

// The families in search order, with their text, offset and events.
struct FamilySpec {
  EngineFamily family;
  vk::core::FixedText name;
  bool normalized;
  EventCode find_event;
  EventCode search_event;
};
// This order differs from that of EngineFamily, and positions matter: 0 to 2 are the lists merged
// into the regex matches, 3 is custom regex and 4 literals. Literals must stay last, because the
// sequential search merges the first three when it reaches them.
constexpr std::array<FamilySpec, kEngineFamilyCount> kSearchOrder{{
    {EngineFamily::Regex, "regex", false, EventCode::FindRegex, EventCode::SearchRegex},
    {EngineFamily::LegalForms, "legal_forms", true, EventCode::FindLegalForm, EventCode::SearchLegalForm},
    {EngineFamily::Triggers, "triggers", false, EventCode::FindTrigger, EventCode::SearchTrigger},
    {EngineFamily::CustomRegex, "custom_regex", false, EventCode::FindCustomRegex, EventCode::SearchCustomRegex},
    {EngineFamily::Literals, "literals", true, EventCode::FindLiteral, EventCode::SearchLiteral},
}};

// The offset turns a family's own pattern index into one of the caller's numbering. Literals are
// not shifted and get 0.
std::uint32_t family_offset(const CoreSearchSlices& s, EngineFamily f) noexcept {
  switch (f) {
    case EngineFamily::Regex: return s.regex.start;
    case EngineFamily::CustomRegex: return s.custom_regex.start;
    case EngineFamily::LegalForms: return s.legal_forms.start;
    case EngineFamily::Triggers: return s.triggers.start;
    case EngineFamily::Literals: break;
  }
  return 0;
}

// Adds the family offset and, for the normalized text, maps the offsets back.
std::expected<void, CoreError> shift_and_map(SearchMatches& matches, std::uint32_t offset, bool normalized,
                                             const NormalizedSearchText& norm, std::string_view caller) {
  // Without replacements the normalized text is the caller's text, so the offsets are already
  // right and only the span order is checked.
  const bool mapped = normalized && norm.replacements;
  std::size_t next_replacement = 0;  // matches come mostly in text order
  for (SearchMatch& m : matches) {
    if (normalized) {
      if (m.end < m.start) return std::unexpected(CoreError::invalid_entity_span(m.start, m.end));
      if (mapped) {
        for (std::uint32_t* at : {&m.start, &m.end}) {
          // An offset equal to the size is allowed, since the end of a match may be the end of the
          // text.
          if (*at > norm.text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(*at));
        }
        // Start and end share one cursor, which also carries over to the next match. Results stay
        // correct when matches go backwards; the cursor is then reset and the lookup just costs
        // more.
        const std::uint32_t start = norm.caller_offset(m.start, caller, next_replacement);
        const std::uint32_t end = norm.caller_offset(m.end, caller, next_replacement);
        // A match edge that falls within a multi-byte character of the caller's text has no usable
        // offset, so the whole search fails instead of returning a span that cuts the character.
        if (start == kInsideCharacter) return std::unexpected(CoreError::byte_offset_not_char_boundary(m.start));
        if (end == kInsideCharacter) return std::unexpected(CoreError::byte_offset_not_char_boundary(m.end));
        m.start = start;
        m.end = end;
      }
    }
    // Added in 64 bits, because a 32-bit sum would wrap: pattern 4294967295 with offset 1 would
    // become 0 and name another pattern.
    if (static_cast<std::uint64_t>(m.pattern) + offset > kU32Max)
      return std::unexpected(CoreError::pattern_index_not_addressable(m.pattern));
    m.pattern += offset;
  }
  return {};
}

// UTF-8 continuation bytes have 10 as their top two bits, so any other byte starts a character or
// stands alone. Both ends of the text count as boundaries, and an offset past the end does not.
bool on_boundary(std::string_view text, std::uint32_t at) noexcept {
  return at == 0 || at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// One family's search, as its thread or the sequential loop runs it.
struct FamilyOutcome {
  SearchMatches matches;
  std::vector<GroupSearchRecord> records;
  std::uint64_t elapsed_us = 0;
};

// The texts the families search, each with its facts when two or more
// searches read them: the facts (and so the case fold of the text) are
// found once for every family that searches the text, not once per family.
// Without replacements the normalized text is the text itself, so every
// family searches the caller's text and shares one set of facts.
struct SearchedTexts {
  std::string_view text;
  std::string_view normalized;
  // These pointers can be null, in which case an engine gets no shared facts. When both texts are
  // the same, both pointers are equal too.
  const vk::regex_set::TextFacts* text_facts = nullptr;
  const vk::regex_set::TextFacts* normalized_facts = nullptr;
  std::optional<vk::regex_set::TextFacts> own_text_facts;
  std::optional<vk::regex_set::TextFacts> own_normalized_facts;

  SearchedTexts(const PreparedSearchCore& core, std::string_view caller, const NormalizedSearchText& norm)
      : text(caller), normalized(norm.replacements ? std::string_view(norm.text) : caller) {
    // Compared by address, not by content: the copy in `norm.text` has its own buffer, so equal
    // addresses mean no copy was made.
    const bool same = normalized.data() == text.data();
    std::size_t readers = 0, normalized_readers = 0;
    for (const FamilySpec& spec : kSearchOrder) {
      std::size_t n = 0;
      for (const EngineGroup& group : core.search_indexes.groups(spec.family))
        n += vk::search::facts_reader_count(group.engines);
      (spec.normalized && !same ? normalized_readers : readers) += n;
    }
    text_facts = vk::search::shared_text_facts(text, readers, nullptr, own_text_facts);
    normalized_facts =
        same ? text_facts : vk::search::shared_text_facts(normalized, normalized_readers, nullptr, own_normalized_facts);
  }
  // The facts pointers can point into the optionals of this same object, so a copied object would
  // still refer to the storage of the first.
  SearchedTexts(const SearchedTexts&) = delete;
  SearchedTexts& operator=(const SearchedTexts&) = delete;
};

// Changes nothing outside its own result, so several threads can run it over the same core and
// texts. Matches come back in the caller's offsets and numbering, and the time covers that mapping
// as well as the search.
std::expected<FamilyOutcome, CoreError> search_family(const PreparedSearchCore& core, const FamilySpec& spec,
                                                      const SearchedTexts& texts, const NormalizedSearchText& norm,
                                                      bool records) {
  const Clock::time_point started = Clock::now();
  const std::string_view text = texts.text;
  const std::string_view searched = spec.normalized ? texts.normalized : text;
  auto out = run_prepared_search(core.search_indexes.groups(spec.family), searched, records,
                                 spec.normalized ? texts.normalized_facts : texts.text_facts);
  if (!out) return std::unexpected(std::move(out.error()));
  FamilyOutcome r;
  r.matches = std::move(out->matches);
  r.records = std::move(out->engine_records);
  // Takes the caller's text, not the one searched, because offsets are mapped onto it and
  // character boundaries are tested there.
  if (auto mapped = shift_and_map(r.matches, family_offset(core.slices, spec.family), spec.normalized, norm, text);
      !mapped)
    return std::unexpected(std::move(mapped.error()));
  r.elapsed_us = vk::core::elapsed_us_since(started);
  return r;
}

void push_record_events(vk::core::DiagnosticsCollector& sink, EventCode code,
                        const std::vector<GroupSearchRecord>& records, std::uint64_t input_bytes) {
  for (const GroupSearchRecord& r : records) {
    DiagnosticsEvent e;
    e.code = code;
    e.kind = EventDetailKind::StageSummary;
    e.count = r.match_count;
    e.slot = r.group_index;
    e.subslot = r.engine_index;
    e.pattern_count = r.pattern_count;
    e.pattern = r.pattern;
    e.engine = r.engine_kind;
    e.elapsed_us = r.elapsed_us;
    e.input_bytes = input_bytes;
    sink.events.push_back(std::move(e));
  }
}

// Expects matches already mapped to the caller's text, since `text` is used to judge their spans.
// The summary is always added, and one event for each match follows only when the sink is
// detailed.
void push_search_events(vk::core::DiagnosticsCollector& sink, EventCode code, const SearchMatches& matches,
                        std::uint64_t elapsed_us, std::string_view text) {
  DiagnosticsEvent e;
  e.code = code;
  e.kind = EventDetailKind::StageSummary;
  e.count = matches.size();
  e.elapsed_us = elapsed_us;
  e.input_bytes = text.size();
  sink.events.push_back(std::move(e));
  if (!sink.detailed) return;
  for (const SearchMatch& m : matches) {
    DiagnosticsEvent d;
    d.code = code;
    d.kind = EventDetailKind::SearchMatch;
    d.engine = static_cast<SearchKind>(m.kind);
    d.pattern = m.pattern;
    d.start = m.start;
    d.end = m.end;
    // A bad span is reported as such and not dropped. In a text made of the two bytes C3 A9, a
    // match from 0 to 1 ends on a continuation byte, so this is false; from 0 to 2 it is true.
    d.span_valid = m.start <= m.end && m.end <= text.size() && on_boundary(text, m.start) && on_boundary(text, m.end);
    sink.events.push_back(std::move(d));
  }
}

// Lets the threaded search skip starting a thread for a family that has nothing to find.
bool family_has_patterns(const EngineGroups& groups) noexcept {
  return std::any_of(groups.begin(), groups.end(), [](const EngineGroup& g) { return g.pattern_map.size() >= 1; });
}


}  // namespace

namespace {

// Every replaced character starts with byte C2 or E2.
const vk::text::ByteScanner& replaced_leads() {
  // Built on first use and then shared, with the language making sure that concurrent first calls
  // build it once.
  static const vk::text::ByteScanner scanner = [] {
    std::array<bool, 256> members{};
    // Must cover the first UTF-8 byte of every character in replacement_of: U+00A0 is C2 A0 and
    // the rest begin with E2. A character added there with another lead byte would be skipped by
    // the scan and stay unreplaced.
    members[0xC2] = members[0xE2] = true;
    return vk::text::ByteScanner(members);
  }();
  return scanner;
}

bool may_begin_replaced(unsigned char b) noexcept { return replaced_leads().contains(b); }

// The first byte at or after `from` that may begin a replaced character, or
// the text's size.
std::size_t next_replaced_lead(std::string_view text, std::size_t from) noexcept {
  return replaced_leads().find(reinterpret_cast<const unsigned char*>(text.data()), from, text.size());
}

}  // namespace

// Works in two passes: the first only looks for a character to replace, so that ordinary text
// costs a scan and no allocation, and the second copies the text and notes each replacement.
// Malformed UTF-8 is no error; its bytes are copied as they are.
std::expected<NormalizedSearchText, CoreError> normalize_search_text(std::string_view text) {
  NormalizedSearchText out;
  std::size_t first_change = text.size();
  for (std::size_t i = next_replaced_lead(text, 0); i < text.size(); i = next_replaced_lead(text, i)) {
    // Neither lead byte ever continues a character, so only those bytes are
    // decoded.
    auto d = vu::decode_utf8(text, i);
    if (d && replacement_of(d->cp) != nullptr) {
      first_change = i;
      break;
    }
    // A lead byte that does not decode is stepped over alone, so a real character right behind it
    // is still found.
    i += d ? d->len : 1;
  }
  // Nothing changed: the caller's text is the normalized text, and no copy
  // of it is made.
  if (first_change == text.size()) return out;
  // Checked before any offset is narrowed to 32 bits. A larger text without replacements gets past
  // this function, since no offsets are stored for it.
  if (text.size() > kU32Max) return std::unexpected(CoreError::byte_offset_out_of_bounds(static_cast<std::uint32_t>(kU32Max)));
  std::vector<NormalizedSearchText::Replacement> replacements;
  // Enough for the whole result, because no replacement is longer than what it replaces.
  out.text.reserve(text.size());
  out.text.append(text.substr(0, first_change));
  for (std::size_t i = first_change; i < text.size();) {
    if (!may_begin_replaced(static_cast<unsigned char>(text[i]))) {
      // Up to the next byte that may begin a replaced character, copied in one go.
      const std::size_t j = next_replaced_lead(text, i + 1);
      out.text.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    auto d = vu::decode_utf8(text, i);
    const std::size_t len = d ? d->len : 1;
    if (const char* repl = d ? replacement_of(d->cp) : nullptr) {
      // Recorded before the append, so the first value is where the replacement will stand in the
      // new text. For the bytes 61 E2 80 93 62 (a, en dash, b) the entry is 1, 1, 4 and the text
      // becomes "a-b".
      replacements.push_back({static_cast<std::uint32_t>(out.text.size()), static_cast<std::uint32_t>(i),
                              static_cast<std::uint32_t>(i + len)});
      out.text += repl;
    } else {
      out.text.append(text.substr(i, len));
    }
    i += len;
  }
  out.replacements = std::move(replacements);
  return out;
}

std::uint32_t NormalizedSearchText::caller_offset(std::uint32_t at, std::string_view caller) const noexcept {
  std::size_t next = 0;
  return caller_offset(at, caller, next);
}

std::uint32_t NormalizedSearchText::caller_offset(std::uint32_t at, std::string_view caller,
                                                  std::size_t& next) const noexcept {
  // An offset is moved by the last replacement at or before it. With the entry 1, 1, 4 from "a-b",
  // offset 1 gives 1, offset 2 gives 4 + (2 - 1 - 1) = 4, where the b stands, and offset 3 gives
  // 5, the end.
  std::uint64_t c = at;
  if (replacements) {
    // The first replacement after `at`: walked on to from the one after the
    // offset mapped last when `at` is not before that offset's replacement
    // and few lie between, searched for otherwise.
    constexpr std::size_t kWalked = 8;
    const std::vector<Replacement>& list = *replacements;
    const auto after_at = [](std::uint32_t o, const Replacement& r) { return o < r.at; };
    // `next` counts the replacements at or before the last offset. If the new offset lies before
    // the latest of them, or the list is shorter than the cursor, the walk starts over at 0.
    if (next > list.size() || (next > 0 && list[next - 1].at > at)) next = 0;
    const std::size_t walk_end = std::min(list.size(), next + kWalked);
    while (next < walk_end && list[next].at <= at) ++next;
    // True only when the walk used up its steps and the entry it stopped at is still not past
    // `at`. The binary search then covers just the rest of the list.
    if (next == walk_end && next < list.size() && list[next].at <= at)
      next = static_cast<std::size_t>(std::upper_bound(list.begin() + static_cast<std::ptrdiff_t>(next), list.end(),
                                                       at, after_at) -
                                      list.begin());
    if (next > 0) {
      const Replacement& r = list[next - 1];
      // The replacement itself maps to the start of the original character, never to a byte within
      // it.
      if (r.at == at) return r.from;
      c = std::uint64_t{r.after} + (at - r.at - 1);
    }
  }
  // Offsets at or past the end become the text's size, which also keeps the reads below within the
  // text.
  if (c >= caller.size()) return static_cast<std::uint32_t>(caller.size());
  // Inside a character: a continuation byte that a well-formed character
  // begun before it (and so a character of the text) still covers.
  if ((static_cast<unsigned char>(caller[c]) & 0xC0) != 0x80) return static_cast<std::uint32_t>(c);
  // Three steps back are enough, as a UTF-8 character has at most four bytes. The first byte that
  // is no continuation decides: after C3, offset 1 of C3 A9 is inside since 2 > 1, while a stray
  // A9 after an "a" keeps its own offset since 1 > 1 fails.
  for (std::size_t back = 1; back <= 3 && back <= c; ++back) {
    const std::size_t p = c - back;
    if ((static_cast<unsigned char>(caller[p]) & 0xC0) == 0x80) continue;
    const auto d = vu::decode_utf8(caller, p);
    return d && d->len > back ? kInsideCharacter : static_cast<std::uint32_t>(c);
  }
  return static_cast<std::uint32_t>(c);
}

std::expected<FamilySearchResult, CoreError> search_engine_families(const PreparedSearchCore& core,
                                                                    std::string_view text,
                                                                    vk::core::DiagnosticsCollector* diagnostics) {
  // Only the text's length decides between threads and the plain loop. The matches are the same
  // either way, but the diagnostic events differ in code and order.
  return detail::search_engine_families_with(core, text, diagnostics,
                                             text.size() >= vk::search::kParallelTextBytes);
}

namespace detail {

// Concatenated and ordered when two or more have matches.
SearchMatches merge_regex_like(std::array<SearchMatches*, 3> lists) {
  const auto non_empty = std::count_if(lists.begin(), lists.end(), [](SearchMatches* l) { return !l->empty(); });
  SearchMatches merged;
  if (non_empty == 0) return merged;
  // A lone list is handed over as it stands, without a copy and without sorting, so its order is
  // whatever the engines gave.
  if (non_empty == 1) {
    for (SearchMatches* l : lists)
      if (!l->empty()) return std::move(*l);
  }
  // Ties in the start go to the shorter match, then to the lower pattern index. Matches equal in
  // all three keep the order of the lists they came from.
  const auto before = [](const SearchMatch& a, const SearchMatch& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.pattern < b.pattern;
  };
  std::size_t total = 0;
  for (SearchMatches* l : lists) total += l->size();
  merged.reserve(total);
  const bool each_in_order =
      std::all_of(lists.begin(), lists.end(), [&](SearchMatches* l) { return std::is_sorted(l->begin(), l->end(), before); });
  // If even one list is out of order, a merge would give a wrong sequence, so everything is joined
  // and sorted.
  if (!each_in_order) {
    for (SearchMatches* l : lists) merged.insert(merged.end(), l->begin(), l->end());
    std::stable_sort(merged.begin(), merged.end(), before);
    return merged;
  }
  // Each list in order (as the families give them): merged, taking from the
  // earlier list among equals, which is the stable sort of their
  // concatenation.
  std::array<std::size_t, 3> at{};
  // Each round takes the smallest head among the lists not yet used up. `best` equal to
  // lists.size() means no candidate, which at the end of a round ends the merge. For starts 1, 5
  // and 3 and 5 in three lists, equal 5s differ by end, then by pattern, and on a full tie the
  // first list goes first because `before` is strict.
  for (;;) {
    std::size_t best = lists.size();
    for (std::size_t k = 0; k < lists.size(); ++k) {
      if (at[k] == lists[k]->size()) continue;
      if (best == lists.size() || before((*lists[k])[at[k]], (*lists[best])[at[best]])) best = k;
    }
    if (best == lists.size()) break;
    merged.push_back((*lists[best])[at[best]++]);
  }
  return merged;
}

// Normalizes once, then runs the families in a loop or on threads and merges the first three lists
// into one. Errors return at once without a result, but events already added to `diagnostics` stay
// there.
std::expected<FamilySearchResult, CoreError> search_engine_families_with(const PreparedSearchCore& core,
                                                                         std::string_view text,
                                                                         vk::core::DiagnosticsCollector* diagnostics,
                                                                         bool family_threads) {
  const Clock::time_point started = Clock::now();
  const Clock::time_point normalize_started = started;
  auto norm = normalize_search_text(text);
  if (!norm) return std::unexpected(std::move(norm.error()));
  if (diagnostics != nullptr) {
    DiagnosticsEvent e;
    e.code = EventCode::Normalize;
    e.kind = EventDetailKind::StageSummary;
    e.elapsed_us = vk::core::elapsed_us_since(normalize_started);
    e.input_bytes = text.size();
    diagnostics->events.push_back(std::move(e));
  }
  const bool records = diagnostics != nullptr;
  // Has to stay alive until the end, as all families read its views and facts, and it must come
  // after `norm`, whose buffer it may view.
  const SearchedTexts texts(core, text, *norm);
  std::array<SearchMatches, kEngineFamilyCount> found;  // in kSearchOrder

  // In this loop a family's slot events go out under its find event before its summary, and
  // families ahead of a failing one have already left theirs.
  if (!family_threads) {
    for (std::size_t i = 0; i < kSearchOrder.size(); ++i) {
      const FamilySpec& spec = kSearchOrder[i];
      const Clock::time_point family_started = Clock::now();
      auto r = search_family(core, spec, texts, *norm, records);
      if (!r) return std::unexpected(std::move(r.error()));
      if (diagnostics != nullptr) push_record_events(*diagnostics, spec.find_event, r->records, text.size());
      found[i] = std::move(r->matches);
      if (diagnostics != nullptr && spec.family != EngineFamily::Literals)
        push_search_events(*diagnostics, spec.search_event, found[i], vk::core::elapsed_us_since(family_started), text);
      if (spec.family == EngineFamily::Literals) {
        // The regex-like merge runs before the literal family's event and counts in its time.
        SearchMatches merged = merge_regex_like({&found[0], &found[1], &found[2]});
        found[0] = std::move(merged);
        // The contents are now part of found[0], so the two lists are emptied to keep a match from
        // living in two places.
        found[1].clear();
        found[2].clear();
        if (diagnostics != nullptr)
          push_search_events(*diagnostics, spec.search_event, found[i], vk::core::elapsed_us_since(family_started),
                             text);
      }
    }
  } else {
    std::array<bool, kEngineFamilyCount> runs{};
    std::vector<std::size_t> started_families;
    // Thread numbers are dense while families may be skipped, so `started_families` leads from a
    // thread back to its place in kSearchOrder. If only places 0 and 3 have patterns, thread 1
    // runs place 3.
    for (std::size_t i = 0; i < kSearchOrder.size(); ++i) {
      runs[i] = family_has_patterns(core.search_indexes.groups(kSearchOrder[i].family));
      if (runs[i]) started_families.push_back(i);
    }
    auto joined = vk::search::detail::run_scoped_workers<std::expected<FamilyOutcome, CoreError>>(
        started_families.size(), [&](std::size_t t) {
          return search_family(core, kSearchOrder[started_families[t]], texts, *norm, records);
        });
    std::array<FamilyOutcome, kEngineFamilyCount> outcomes;
    // Looked at in search order after all threads have ended, so the error returned is that of the
    // earliest failing family and not of the fastest.
    for (std::size_t t = 0; t < joined.size(); ++t) {
      const std::size_t i = started_families[t];
      if (!joined[t])
        return std::unexpected(CoreError::static_data_field_invalid(kSearchOrder[i].name, "search worker panicked"));
      if (!*joined[t]) return std::unexpected(std::move(joined[t]->error()));
      outcomes[i] = std::move(**joined[t]);
    }
    // Covers the skipped families too: their outcome is empty, and they still report a summary
    // with count 0 and time 0. No family event is added until all searches have succeeded.
    for (std::size_t i = 0; i < kSearchOrder.size(); ++i) {
      const FamilySpec& spec = kSearchOrder[i];
      if (diagnostics != nullptr) {
        push_search_events(*diagnostics, spec.search_event, outcomes[i].matches, outcomes[i].elapsed_us, text);
        push_record_events(*diagnostics, spec.search_event, outcomes[i].records, text.size());
      }
      found[i] = std::move(outcomes[i].matches);
    }
    SearchMatches merged = merge_regex_like({&found[0], &found[1], &found[2]});
    found[0] = std::move(merged);
  }

  FamilySearchResult result;
  // Legal form and trigger matches are in here as well, told apart from regex ones by the pattern
  // index that shift_and_map gave them.
  result.regex_matches = std::move(found[0]);
  result.custom_regex_matches = std::move(found[3]);
  result.literal_matches = std::move(found[4]);
  // Copied, because the facts can live inside `texts`, which ends with this call. Without shared
  // facts the result's pointer stays null, so readers have to test it.
  if (texts.text_facts != nullptr) result.text_facts = std::make_shared<const vk::regex_set::TextFacts>(*texts.text_facts);
  if (diagnostics != nullptr) {
    DiagnosticsEvent e;
    e.code = EventCode::FindMatches;
    e.kind = EventDetailKind::StageSummary;
    e.count = result.regex_matches.size() + result.custom_regex_matches.size() + result.literal_matches.size();
    e.elapsed_us = vk::core::elapsed_us_since(started);
    e.input_bytes = text.size();
    diagnostics->events.push_back(std::move(e));
  }
  return result;
}

}  // namespace detail

}  // namespace vk::prepared
