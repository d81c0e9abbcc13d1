// Which literal matches of the deny list become candidates, and with which
// labels: custom entries need only word boundaries; every other entry passes
// capitalisation, acronym, abbreviation, hyphen and next-line rules.
#include <algorithm>
#include <bit>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vk/core/deny_list.hpp>
#include <vk/core/deny_list_dictionary.hpp>
#include <vk/search/literal_flags.hpp>
#include <vk/text/letters.hpp>

#include "chars.hpp"

namespace vk::core {

using namespace dictionary;

namespace {

bool is_hyphen(char32_t c) noexcept { return c == '-' || c == 0x2011 || c == 0x2013; }

std::expected<void, CoreError> check_offset(std::string_view text, std::uint32_t offset) {
  if (offset > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(offset));
  if (!vk::unicode::is_char_boundary(text, offset))
    return std::unexpected(CoreError::byte_offset_not_char_boundary(offset));
  return {};
}

bool bit_at(const std::vector<std::uint8_t>& bits, std::uint64_t e) noexcept {
  const std::uint64_t byte = e / 8;
  return byte < bits.size() && ((bits[byte] >> (e % 8)) & 1u) != 0;
}

// Whether a source of the list has every bit of `fact`; indexes past the table have none.
bool any_source_with(const DenyListSourceFacts& sources, std::span<const std::uint32_t> indexes,
                     std::uint8_t fact) noexcept {
  return std::any_of(indexes.begin(), indexes.end(), [&](std::uint32_t i) {
    return i < sources.facts.size() && (sources.facts[i] & fact) == fact;
  });
}

struct LabelFacts {
  bool hyphen_attached = false;
  bool first_name_compound = false;
  bool city_head_only = false;
  bool next_line_address = false;
  // Whether the facts take the person label away.
  bool drop_person() const noexcept {
    return (hyphen_attached && !first_name_compound) || (city_head_only && !next_line_address);
  }
};

// Calls `keep(label)` for each of the entry's labels that the rules leave:
// inside the table, not also one of the match's custom labels (the entry's
// custom list when `custom`), and not "person" when `no_person`; stops when
// `keep` returns false.
template <class Keep>
void for_each_kept_label(const CoreDenyListData& data, std::uint64_t entry, bool custom, bool no_person, Keep keep) {
  const auto labels = compact_entry_list(data.labels, entry);
  if (!labels) return;
  std::span<const std::uint32_t> custom_list;
  if (custom) {
    if (const auto list = compact_entry_list(data.custom_labels, entry)) custom_list = *list;
  }
  const auto& table = data.labels.table;
  const auto& custom_table = data.custom_labels.table;
  for (std::uint32_t index : *labels) {
    if (index >= table.size()) continue;
    const std::string& label = table[index];
    if (std::any_of(custom_list.begin(), custom_list.end(),
                    [&](std::uint32_t c) { return c < custom_table.size() && custom_table[c] == label; }))
      continue;
    if (no_person && label == "person") continue;
    if (!keep(label)) return;
  }
}

// The letter run that ends at `end`, or that starts at `start` (forward).
std::string_view letter_run_before(std::string_view text, std::size_t end) {
  std::size_t from = end;
  while (from > 0) {
    const auto d = char_before(text, from);
    if (!vk::text::is_alphabetic_letter(d.cp)) break;
    from -= d.len;
  }
  return text.substr(from, end - from);
}
std::string_view letter_run_after(std::string_view text, std::size_t start) {
  std::size_t to = start;
  while (to < text.size()) {
    const auto d = char_at(text, to);
    if (!vk::text::is_alphabetic_letter(d.cp)) break;
    to += d.len;
  }
  return text.substr(start, to - start);
}

}  // namespace

std::expected<bool, CoreError> is_dotted_abbreviation_tail(std::string_view text, std::uint32_t start,
                                                           std::string_view literal) {
  // letter, zero to three (".", letter), optional ".", of three characters
  // or more; the shape is read first, since nearly every literal fails it
  // at its second byte.
  std::size_t i = 0;
  auto letter = [&]() {
    if (i >= literal.size()) return false;
    const auto d = char_at(literal, i);
    if (!vk::text::is_alphabetic_letter(d.cp)) return false;
    i += d.len;
    return true;
  };
  if (!letter()) return false;
  for (int groups = 0; groups < 3 && i + 1 < literal.size() && literal[i] == '.'; ++groups) {
    ++i;
    if (!letter()) return false;
  }
  if (i < literal.size() && literal[i] == '.') ++i;
  if (i != literal.size() || char_count(literal) < 3) return false;
  if (auto ok = check_offset(text, start); !ok) return std::unexpected(ok.error());
  if (start == 0) return false;
  const auto dot = char_before(text, start);
  if (dot.cp != '.') return false;
  const std::size_t dot_at = start - dot.len;
  if (dot_at == 0) return false;
  return vk::text::is_alphabetic_letter(char_before(text, dot_at).cp);
}

namespace {

// is_hyphen_attached of a span whose offsets are known to be character
// boundaries inside the text. An ASCII byte next to the span is a whole
// character, and the only ASCII hyphen is "-": most spans are settled by
// the two bytes around them, without decoding a character.
bool hyphen_attached_at_boundaries(std::string_view text, std::uint32_t start, std::uint32_t end) noexcept {
  if (start > 0 && (static_cast<unsigned char>(text[start - 1]) >= 0x80 || text[start - 1] == '-')) {
    const auto hyphen = char_before(text, start);
    const std::size_t at = start - hyphen.len;
    if (is_hyphen(hyphen.cp) && at > 0 && vk::text::is_alphanumeric_char(char_before(text, at).cp)) return true;
  }
  if (end < text.size() && (static_cast<unsigned char>(text[end]) >= 0x80 || text[end] == '-')) {
    const auto hyphen = char_at(text, end);
    const std::size_t after = end + hyphen.len;
    if (is_hyphen(hyphen.cp) && after < text.size() && vk::text::is_alphanumeric_char(char_at(text, after).cp))
      return true;
  }
  return false;
}

}  // namespace

std::expected<bool, CoreError> is_hyphen_attached(std::string_view text, std::uint32_t start, std::uint32_t end) {
  if (auto ok = check_offset(text, start); !ok) return std::unexpected(ok.error());
  if (auto ok = check_offset(text, end); !ok) return std::unexpected(ok.error());
  return hyphen_attached_at_boundaries(text, start, end);
}

std::expected<bool, CoreError> is_hyphenated_name_compound(std::string_view text, std::uint32_t start,
                                                           std::uint32_t end, std::string_view word,
                                                           const OrderedStringSet& set) {
  if (!ordered_contains(set, word)) return false;
  if (auto ok = check_offset(text, start); !ok) return std::unexpected(ok.error());
  if (auto ok = check_offset(text, end); !ok) return std::unexpected(ok.error());
  if (start > 0) {
    const auto hyphen = char_before(text, start);
    if (is_hyphen(hyphen.cp) && ordered_contains(set, lower(letter_run_before(text, start - hyphen.len)))) return true;
  }
  if (end < text.size()) {
    const auto hyphen = char_at(text, end);
    if (is_hyphen(hyphen.cp) && ordered_contains(set, lower(letter_run_after(text, end + hyphen.len)))) return true;
  }
  return false;
}

DenyListSourceFacts::DenyListSourceFacts(std::span<const std::string> table) : facts(table.size(), 0) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string_view name = table[i];
    const std::uint32_t index[] = {static_cast<std::uint32_t>(i)};
    std::uint8_t& f = facts[i];
    if (!is_supported_deny_list_source(name)) f |= kUnsupported;
    if (name == kCustomDenyListSource) f |= kCustom;
    if (name == kSurnameSource) f |= kSurname;
    if (name == kCityHeadNameSource) f |= kCityHead;
    if (has_name_dictionary_source(table, index)) f |= kNameDictionary;
  }
}

namespace {

// Whether a matched text, lowered, is a stop word or an allowed word, kept
// per distinct text of one run: a text names the same few words again and
// again, and each answer costs a lowering and two searches of sorted lists.
// Past kMaxWords distinct texts the answers are worked out each time.
class StopOrAllowedWords {
 public:
  StopOrAllowedWords(const CoreDenyListFilterData& filters, const DenyListWords* words)
      : filters_(filters), words_(words) {}
  bool contains(std::string_view word) {
    if (const auto it = known_.find(word); it != known_.end()) return it->second;
    const std::string lowered = lower(word);
    const bool found = in_deny_list_words(filters_, words_, DenyListWords::kStopword, lowered) ||
                       in_deny_list_words(filters_, words_, DenyListWords::kAllowList, lowered);
    if (known_.size() < kMaxWords) known_.emplace(word, found);
    return found;
  }

 private:
  static constexpr std::size_t kMaxWords = std::size_t{1} << 14;
  const CoreDenyListFilterData& filters_;
  const DenyListWords* words_;
  std::unordered_map<std::string_view, bool> known_;  // views into the text
};

// What the candidate rules read of an entry alone, whatever the text: a
// text names the same few entries again and again, and these cost three
// list lookups and the entry's literal flags each time.
struct EntryFacts {
  enum State : std::uint8_t {
    kPresent,      // the entry has labels and sources
    kAbsent,       // a list lacks the entry: its matches give nothing
    kUnsupported,  // a source of the entry is not supported: its matches fail
  };
  State state = kAbsent;
  bool no_labels = true;         // the entry's label list is empty
  bool may_have_custom = false;  // a custom label of the entry is in the table
  bool filtered = false;         // a source of the entry is not the custom list
  bool city_head = false;
  bool name_source = false;
  bool surname = false;
  vk::search::LiteralFlags flags;
  std::uint32_t unsupported = 0;  // the first unsupported source's table index
};

EntryFacts entry_facts(std::uint32_t e, const CoreDenyListData& data, const DenyListSourceFacts& sources) {
  EntryFacts facts;
  const auto label_list = compact_entry_list(data.labels, e);
  if (!label_list) return facts;
  const auto source_list = compact_entry_list(data.sources, e);
  if (!source_list) return facts;
  for (std::uint32_t index : *source_list) {
    if (index < sources.facts.size() && (sources.facts[index] & DenyListSourceFacts::kUnsupported) != 0) {
      facts.state = EntryFacts::kUnsupported;
      facts.unsupported = index;
      return facts;
    }
  }
  facts.state = EntryFacts::kPresent;
  facts.no_labels = label_list->empty();
  const auto custom_list = compact_entry_list(data.custom_labels, e);
  facts.may_have_custom =
      custom_list && std::any_of(custom_list->begin(), custom_list->end(),
                                 [&](std::uint32_t index) { return index < data.custom_labels.table.size(); });
  facts.filtered = std::any_of(source_list->begin(), source_list->end(), [&](std::uint32_t i) {
    return i < sources.facts.size() && (sources.facts[i] & DenyListSourceFacts::kCustom) == 0;
  });
  facts.city_head = any_source_with(sources, *source_list, DenyListSourceFacts::kCityHead);
  facts.name_source = any_source_with(sources, *source_list, DenyListSourceFacts::kNameDictionary);
  facts.surname = any_source_with(sources, *source_list, DenyListSourceFacts::kSurname);
  if (e < data.pattern_meta.count) {
    facts.flags.has_alphanumeric = bit_at(data.pattern_meta.has_alphanumeric, e);
    facts.flags.short_upper_acronym = bit_at(data.pattern_meta.short_upper_acronym, e);
  } else if (e < data.originals.size()) {
    facts.flags = vk::search::compute_literal_flags(data.originals[e]);
  }
  return facts;
}

// What the last match of an entry that was looked up in the word lists
// found there, and which of the entry's kept-label questions are answered:
// a text repeats a name in the same letters, so the next match of the entry
// is mostly the same bytes, settled by a comparison instead of a hash.
struct EntryAnswers {
  std::string_view word;     // the matched text (a view into the text); none yet when null
  bool stop_or_allowed = false;
  // Bit 2 * custom + no_person: whether that for_each_kept_label question
  // is answered (low four bits) and whether a label is kept (high four).
  std::uint8_t kept_labels = 0;
};

// The facts of the entries one run of matches met, in a table sized to the
// run with two places for the entries of each set (a text alternates between
// a few names, and a third entry of the set pushes out the one met longer
// ago, to be worked out again when it comes back), with the answers kept
// for the entry.
class EntryFactsCache {
 public:
  struct Slot {
    std::uint32_t entry = 0;
    bool filled = false;
    EntryFacts facts;
    EntryAnswers answers;
  };
  EntryFactsCache(const CoreDenyListData& data, const DenyListSourceFacts& sources, std::size_t matches)
      : data_(data), sources_(sources), slots_(std::bit_ceil(std::clamp<std::size_t>(matches, 2, kMaxSlots))) {}
  // The entry's slot, first of its set; valid until the next call.
  Slot& of(std::uint32_t e) {
    const std::size_t set = (e & (slots_.size() / 2 - 1)) * 2;
    Slot& recent = slots_[set];
    if (recent.filled && recent.entry == e) return recent;
    Slot& older = slots_[set + 1];
    if (older.filled && older.entry == e) {
      std::swap(recent, older);
      return recent;
    }
    older = std::move(recent);
    recent = Slot{e, true, entry_facts(e, data_, sources_), EntryAnswers{}};
    return recent;
  }

 private:
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 12;
  const CoreDenyListData& data_;
  const DenyListSourceFacts& sources_;
  std::vector<Slot> slots_;
};

// Whether `t` is all capitals: is_short_upper_acronym, answered here for
// ASCII, where it asks for "A" to "Z" alone.
bool all_capitals(std::string_view t) {
  bool ascii = !t.empty();
  for (const char c : t) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c < 'A' || c > 'Z') return false;
  }
  return ascii || vk::search::is_short_upper_acronym(t);
}

std::expected<void, CoreError> collect_one(const SearchMatch& m, std::uint32_t slice_start, std::uint32_t slice_end,
                                           std::string_view text, const CoreDenyListData& data,
                                           EntryFactsCache& entries,
                                           std::optional<StopOrAllowedWords>& words, const DenyListWords* lists,
                                           std::vector<PackedDenyListCandidate>& out) {
  using P = PackedDenyListCandidate;
  if (m.pattern < slice_start || m.pattern >= slice_end) return {};
  const std::uint32_t e = m.pattern - slice_start;
  EntryFactsCache::Slot& slot = entries.of(e);
  const EntryFacts& entry = slot.facts;
  EntryAnswers& answers = slot.answers;
  if (entry.state == EntryFacts::kAbsent) return {};
  if (entry.state == EntryFacts::kUnsupported)
    return std::unexpected(CoreError::deny_list_source_unsupported(data.sources.table[entry.unsupported]));
  if (!is_valid_span(text, m.start, m.end)) {
    auto sliced = slice_checked_span(text, m.start, m.end);
    if (!sliced) return std::unexpected(sliced.error());
  }
  const std::string_view t = text.substr(m.start, m.end - m.start);

  const bool may_have_custom = entry.may_have_custom;
  const bool filtered = entry.filtered;
  const bool all_upper = all_capitals(t);
  // A match that is neither all capitals nor capitalized gets no label and
  // no capitals mark: most matches of a case-blind search. Without custom
  // labels that is settled here, before the entry's flags are worked out.
  const bool capitalized = !t.empty() && is_upper_letter(char_at(t, 0).cp);
  if (!may_have_custom && (entry.no_labels || !filtered || (data.filters && !all_upper && !capitalized)))
    return {};

  const vk::search::LiteralFlags flags = entry.flags;

  bool boundary_ok = true;
  if (flags.has_alphanumeric) {
    if (m.start > 0 && vk::text::is_alphanumeric_char(char_before(text, m.start).cp)) boundary_ok = false;
    if (m.end < text.size() && vk::text::is_alphanumeric_char(char_at(text, m.end).cp)) boundary_ok = false;
  }
  // The entry's custom labels hold on word boundaries.
  const bool custom = may_have_custom && boundary_ok;
  if (entry.no_labels && !custom) return {};

  const bool city_head = entry.city_head;
  const bool name_source = entry.name_source;
  LabelFacts facts;
  facts.city_head_only = city_head && !name_source;

  P candidate{.entry = e, .start = m.start, .end = m.end};
  const auto mark = [&](P::Mark bit, bool on) {
    if (on) candidate.marks |= bit;
  };
  mark(P::kCustom, custom);
  mark(P::kCityHeadEntry, city_head);
  mark(P::kNameEntry, city_head || name_source);
  if (!filtered) {
    if (!custom) return {};
    out.push_back(candidate);
    return {};
  }
  if (!data.filters) return std::unexpected(CoreError::static_data_field_required("deny_list.filters"));
  const CoreDenyListFilterData& f = *data.filters;
  if (!custom && !all_upper && !capitalized) return {};
  // Labels need a capitalised word on word boundaries that is not all
  // capitals, and the capitals mark an all-capitals surname entry on word
  // boundaries: a match that can have neither keeps only its custom labels,
  // without the word lists and the text around it being read.
  const bool surname_rule = all_upper && boundary_ok && entry.surname;
  const bool may_label = capitalized && !all_upper && boundary_ok;
  if (!surname_rule && !may_label) {
    if (!custom) return {};
    out.push_back(candidate);
    return {};
  }
  const bool acronym_ok = !flags.short_upper_acronym || all_upper;
  // The word lists' answer depends on the matched bytes alone.
  if (answers.word.data() == nullptr || answers.word != t) {
    if (!words) words.emplace(f, lists);
    answers.word = t;
    answers.stop_or_allowed = words->contains(t);
  }
  const bool in_stop_or_allow = answers.stop_or_allowed;
  auto dotted = is_dotted_abbreviation_tail(text, m.start, t);
  if (!dotted) return std::unexpected(dotted.error());
  if (surname_rule && !in_stop_or_allow && acronym_ok && !*dotted) {
    // The span was checked above.
    const bool attached = hyphen_attached_at_boundaries(text, m.start, m.end);
    bool compound = false;
    if (attached) {
      auto c = is_hyphenated_name_compound(text, m.start, m.end, lower(t), f.first_names);
      if (!c) return std::unexpected(c.error());
      compound = *c;
    }
    mark(P::kCapsSurname, !attached || compound);
  }
  // The next line is read only where its answer counts: a stop or allowed
  // word that passes the acronym rule, or a city-head entry's person label.
  if ((in_stop_or_allow && acronym_ok) || facts.city_head_only) {
    facts.next_line_address = scan_next_line_address(text.substr(m.end), &f.us_state_abbreviations).has_value();
  }
  const bool rejected = !capitalized || (in_stop_or_allow && !(acronym_ok && facts.next_line_address)) ||
                        (!in_stop_or_allow && !acronym_ok) || all_upper || !boundary_ok || *dotted;
  if (!rejected) {
    facts.hyphen_attached = hyphen_attached_at_boundaries(text, m.start, m.end);
    if (facts.hyphen_attached) {
      auto c = is_hyphenated_name_compound(text, m.start, m.end, lower(t), f.first_names);
      if (!c) return std::unexpected(c.error());
      facts.first_name_compound = *c;
    }
    mark(P::kNoPerson, facts.drop_person());
    // Whether a label is kept depends on the entry and the two flags alone.
    const unsigned question = 2u * unsigned{custom} + unsigned{facts.drop_person()};
    if ((answers.kept_labels & (1u << question)) == 0) {
      bool any = false;
      for_each_kept_label(data, e, custom, facts.drop_person(), [&](const std::string&) {
        any = true;
        return false;
      });
      answers.kept_labels |= static_cast<std::uint8_t>((1u << question) | (unsigned{any} << (question + 4)));
    }
    mark(P::kLabels, (answers.kept_labels & (1u << (question + 4))) != 0);
  }
  if (!candidate.has(P::kLabels) && !custom && !candidate.has(P::kCapsSurname)) return {};
  out.push_back(candidate);
  return {};
}

}  // namespace

std::expected<void, CoreError> collect_packed_deny_list_candidates(std::span<const SearchMatch> matches,
                                                                   std::uint32_t slice_start, std::uint32_t slice_end,
                                                                   std::string_view text, const CoreDenyListData& data,
                                                                   std::vector<PackedDenyListCandidate>& out,
                                                                   const DenyListWords* lists) {
  const DenyListSourceFacts sources(data.sources.table);
  EntryFactsCache entries(data, sources, matches.size());
  std::optional<StopOrAllowedWords> words;
  for (const SearchMatch& m : matches) {
    if (auto ok = collect_one(m, slice_start, slice_end, text, data, entries, words, lists, out); !ok) return ok;
  }
  return {};
}

void packed_deny_list_labels(const PackedDenyListCandidate& c, const CoreDenyListData& data,
                             std::vector<const std::string*>& out) {
  out.clear();
  if (!c.has(PackedDenyListCandidate::kLabels)) return;
  for_each_kept_label(data, c.entry, c.has(PackedDenyListCandidate::kCustom),
                      c.has(PackedDenyListCandidate::kNoPerson), [&](const std::string& label) {
                        out.push_back(&label);
                        return true;
                      });
}

DenyListCandidate unpack_deny_list_candidate(const PackedDenyListCandidate& c, std::string_view text,
                                             const CoreDenyListData& data) {
  using P = PackedDenyListCandidate;
  DenyListCandidate out;
  std::vector<const std::string*> labels;
  packed_deny_list_labels(c, data, labels);
  for (const std::string* label : labels) out.labels.push_back(*label);
  if (c.has(P::kCustom)) {
    if (const auto list = compact_entry_list(data.custom_labels, c.entry)) {
      for (std::uint32_t index : *list)
        if (index < data.custom_labels.table.size()) out.custom_labels.push_back(data.custom_labels.table[index]);
    }
  }
  if (c.start <= c.end && c.end <= text.size()) out.text = std::string(text.substr(c.start, c.end - c.start));
  out.entry = c.entry;
  out.start = c.start;
  out.end = c.end;
  out.name_entry = c.has(P::kNameEntry);
  out.city_head_entry = c.has(P::kCityHeadEntry);
  out.caps_surname = c.has(P::kCapsSurname);
  return out;
}

std::expected<void, CoreError> collect_deny_list_candidate(const SearchMatch& m, std::uint32_t slice_start,
                                                           std::uint32_t slice_end, std::string_view text,
                                                           const CoreDenyListData& data,
                                                           const DenyListSourceFacts& sources,
                                                           std::vector<DenyListCandidate>& out) {
  std::vector<PackedDenyListCandidate> packed;
  EntryFactsCache entries(data, sources, 1);
  std::optional<StopOrAllowedWords> words;
  if (auto ok = collect_one(m, slice_start, slice_end, text, data, entries, words, nullptr, packed); !ok) return ok;
  for (const PackedDenyListCandidate& c : packed) out.push_back(unpack_deny_list_candidate(c, text, data));
  return {};
}

}  // namespace vk::core
