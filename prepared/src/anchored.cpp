// The anchored date and money vocabulary and its literal matcher.
#include <vk/prepared/anchored.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <vk/prepared/engine_factory.hpp>
#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

namespace vk::prepared {

namespace {

namespace vu = vk::unicode;
using Clock = vk::core::MonotonicClock;

// Removes Unicode white space at both ends.
std::string_view trim(std::string_view s) {
  // The result is a view into the argument's storage, so it lives only as long as that string.
  // Both scans stop at the first byte that does not decode, so ill-formed bytes are kept. Text
  // made only of white space gives an empty view, which the callers test for.
  std::size_t start = 0;
  while (start < s.size()) {
    auto d = vu::decode_utf8(s, start);
    if (!d || !vu::is_white_space(d->cp)) break;
    start += d->len;
  }
  std::size_t end = s.size();
  while (end > start) {
    // White space may take several bytes (a no-break space is C2 A0), so the scan steps back to a
    // character's first byte before decoding it.
    const std::size_t prev = vk::text::char_start(s, end - 1, start);
    auto d = vu::decode_utf8(s, prev);
    if (!d || !vu::is_white_space(d->cp)) break;
    end = prev;
  }
  return s.substr(start, end - start);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "€" is E2 82 AC and counts as
// one.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Ill-formed text comes back unchanged, so it still yields a usable key, though one that matches
// only its own case.
std::string lower(std::string_view s) {
  if (!vu::is_valid_utf8(s)) return std::string(s);
  return vu::to_lowercase(s);
}

// Every character satisfies `pred` (ill-formed bytes never do).
template <class Pred>
bool all_chars(std::string_view s, Pred pred) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = vu::decode_utf8(s, i);
    if (!d || !pred(d->cp)) return false;
    i += d->len;
  }
  return true;
}

// Length is measured in bytes, not characters. The sort is stable, so entries of equal length keep
// the order of the configuration.
template <class T, class Text>
void sort_longest_first(std::vector<T>& items, Text text) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return text(a).size() > text(b).size(); });
}

OrderedStringSet to_set(std::set<std::string> s) { return OrderedStringSet(s.begin(), s.end()); }

// Trims each configured word and drops those left empty. Codes and symbols keep their case, while
// number words and joiners are lower-cased before they enter their sets, so spellings that differ
// only in case merge there.
MoneyWords collect_money_words(const CoreMonetaryData& data) {
  MoneyWords m;
  std::set<std::string> codes, symbols, number_words, joiners;
  for (const auto& c : data.currencies.codes)
    if (auto t = trim(c); !t.empty()) codes.emplace(t);
  for (const auto& c : data.currencies.symbols)
    if (auto t = trim(c); !t.empty()) symbols.emplace(t);
  for (const auto& n : data.currencies.local_names) {
    const std::string_view t = trim(n);
    if (t.empty()) continue;
    CurrencyNameEntry e;
    e.text = std::string(t);
    e.lowercase_text = lower(t);
    // Needs more than two characters, all ASCII letters or white space: "euro" ignores case, while
    // "kr" (too short) and "złoty" (a non-ASCII letter) do not. OR-ing with 0x20 folds 'E' (0x45)
    // to 'e' (0x65), so one range test covers both cases.
    e.case_insensitive = char_count(t) > 2 && all_chars(t, [](char32_t c) {
                           return (c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) || vu::is_white_space(c);
                         });
    // One character other than a letter, digit or space turns this off: "euro" is a whole word,
    // "Fr." is not because of its dot.
    e.whole_word = all_chars(
        t, [](char32_t c) { return vu::is_alphabetic(c) || vu::is_numeric(c) || vu::is_white_space(c); });
    m.local_names.push_back(std::move(e));
  }
  sort_longest_first(m.local_names, [](const CurrencyNameEntry& e) -> const std::string& { return e.text; });

  const auto& words = data.amount_words;
  for (const auto& rec : words.magnitude_suffixes) {
    // The number pair keeps the four source lists apart after they are merged into one vector.
    // Words and case-insensitive abbreviations share the second number and differ only in the
    // first.
    const std::pair<const std::vector<std::string>*, std::pair<std::uint8_t, std::uint8_t>> lists[] = {
        {&rec.words, {0, 0}},
        {&rec.abbreviations_case_insensitive, {1, 0}},
        {&rec.abbreviations_case_sensitive, {1, 1}},
        {&rec.abbreviations_attached, {1, 2}}};
    for (const auto& [list, kinds] : lists)
      for (const auto& w : *list)
        if (auto t = trim(w); !t.empty())
          m.magnitude_suffixes.push_back({std::string(t), lower(t), kinds.first, kinds.second});
  }
  sort_longest_first(m.magnitude_suffixes, [](const MagnitudeSuffixEntry& e) -> const std::string& { return e.text; });

  // Lower-cased: the detector compares them with lower-cased text.
  for (const auto& rec : words.share_quantity_terms) {
    for (const auto& w : rec.modifiers)
      if (auto t = trim(w); !t.empty()) m.share_quantity_terms.push_back(lower(t));
    for (const auto& w : rec.nouns)
      if (auto t = trim(w); !t.empty()) m.share_quantity_terms.push_back(lower(t));
  }
  sort_longest_first(m.share_quantity_terms, [](const std::string& s) -> const std::string& { return s; });

  for (const auto& rec : words.written_amount_patterns)
    for (const auto& w : rec.keywords)
      if (auto t = trim(w); !t.empty()) m.written_amount_keywords.push_back(lower(t));
  sort_longest_first(m.written_amount_keywords, [](const std::string& s) -> const std::string& { return s; });

  for (const auto& rec : words.number_words) {
    for (const auto& w : rec.words)
      if (auto t = trim(w); !t.empty()) number_words.insert(lower(t));
    for (const auto& w : rec.joiners)
      if (auto t = trim(w); !t.empty()) joiners.insert(lower(t));
  }
  m.currency_codes = to_set(std::move(codes));
  m.currency_symbols = to_set(std::move(symbols));
  m.number_words = to_set(std::move(number_words));
  m.number_joiners = to_set(std::move(joiners));
  return m;
}

// `text` borrows from the word lists held in the result being built, so those lists must not
// change until add_anchored_words has copied the text.
struct WordRecord {
  std::string_view text;
  bool case_insensitive;
  bool whole_word;
};

// Adds one kind's words: one case-insensitive pattern per lower-cased key,
// each source form kept once as a variant of it.
void add_anchored_words(const std::vector<WordRecord>& records, std::uint8_t kind,
                        std::map<std::string, std::size_t>& keys, CoreSearchPatterns& patterns,
                        std::vector<std::vector<AnchoredWordVariant>>& variants) {
  for (const WordRecord& r : records) {
    AnchoredWordVariant v{std::string(r.text), r.case_insensitive, r.whole_word, kind};
    std::string key = lower(r.text);
    // The map takes a copy of the key along with the index the next pattern will get. `patterns`
    // and `variants` grow together, so that one index serves both. With an empty start, code "EUR"
    // creates pattern 0 under "eur"; a local name "eur" then finds index 0 and only adds a
    // variant, which keeps its own case and whole-word flags.
    auto [it, fresh] = keys.try_emplace(key, patterns.size());
    if (fresh) {
      patterns.push_back(CoreSearchPattern::LiteralWithOptions{std::move(key), true, false});
      variants.push_back({std::move(v)});
      continue;
    }
    auto& list = variants[it->second];
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(std::move(v));
  }
}

}  // namespace

// Merges the lists of all languages into one set. The minimum applies to characters left after
// trimming and removing trailing dots: with a minimum of 3, "Sept." is kept as "sept", while "V."
// becomes "v" and is dropped.
OrderedStringSet collect_date_words(const vk::config::LanguageMap& map, std::size_t minimum) {
  std::set<std::string> words;
  for (const auto& [language, list] : map) {
    for (const std::string& w : list) {
      std::string_view t = trim(w);
      while (!t.empty() && t.back() == '.') t.remove_suffix(1);
      std::string l = lower(t);
      if (char_count(l) >= minimum) words.insert(std::move(l));
    }
  }
  return to_set(std::move(words));
}

// The byte comes from the form selected by the abbreviation kind: "Million" files under 'm' for
// kind 0 and under 'M' otherwise. An empty form has no first byte, which bucket_phrases must
// handle separately.
std::optional<unsigned char> phrase_first_byte(const MagnitudeSuffixEntry& phrase) noexcept {
  const std::string& compared = phrase.abbreviation_kind == 0 ? phrase.lowercase_text : phrase.text;
  if (phrase.text.empty() || compared.empty()) return std::nullopt;
  return static_cast<unsigned char>(compared.front());
}

CurrencyMarks currency_marks_of(const MoneyWords& money) {
  CurrencyMarks out;
  out.marks.assign(money.currency_codes.begin(), money.currency_codes.end());
  out.marks.insert(out.marks.end(), money.currency_symbols.begin(), money.currency_symbols.end());
  // Sorting puts empty marks first and makes marks with the same first byte adjacent, so one index
  // range per byte is enough. A mark that is both a code and a symbol stays in the list twice.
  std::ranges::sort(out.marks);
  out.empties = static_cast<std::size_t>(std::ranges::find_if(out.marks, [](const std::string& s) { return !s.empty(); }) -
                                         out.marks.begin());
  for (std::size_t i = out.empties; i < out.marks.size(); ++i) {
    auto& range = out.by_first[static_cast<unsigned char>(out.marks[i][0])];
    // An empty range means this byte has not been seen yet. Ranges are half-open: for CHF, CZK,
    // EUR, 'C' gets [0, 2) and 'E' gets [2, 3).
    if (range.first == range.second) range.first = static_cast<std::uint32_t>(i);
    range.second = static_cast<std::uint32_t>(i + 1);
  }
  return out;
}

// Buckets hold indexes into `phrases`, in ascending order, so a list sorted longest first stays so
// within each bucket. The indexes are valid only for that list in that order.
PhraseBuckets bucket_phrases(std::span<const MagnitudeSuffixEntry> phrases) {
  PhraseBuckets out;
  // Equal phrases land in the same bucket, so one open-addressing table of
  // the phrases kept so far (hashed by text and kind, compared in full)
  // finds them in linear time however long the list is, with a single
  // allocation.
  constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  // Capacity must be a power of two, because the mask `capacity - 1` replaces a modulo. It is at
  // least twice the phrase count (9 phrases give 32 slots), so an empty slot always remains to end
  // the probing.
  std::size_t capacity = 16;
  while (capacity < 2 * phrases.size()) capacity *= 2;
  std::vector<std::uint32_t> kept(capacity, kEmpty);
  const auto first_of_equals = [&](std::uint32_t i) {
    const MagnitudeSuffixEntry& phrase = phrases[i];
    std::size_t slot = (std::hash<std::string_view>{}(phrase.text) ^ phrase.abbreviation_kind) & (capacity - 1);
    for (; kept[slot] != kEmpty; slot = (slot + 1) & (capacity - 1)) {
      if (phrases[kept[slot]] == phrase) return false;
    }
    kept[slot] = i;
    return true;
  };
  std::bitset<kPhraseLengths + 1> lengths;
  // Lengths of kPhraseLengths or more share the last bit, which is why the set has one bit more
  // than that constant.
  for (const MagnitudeSuffixEntry& phrase : phrases) lengths.set(std::min(phrase.text.size(), kPhraseLengths));
  out.lengths = lengths;
  for (std::uint32_t i = 0; i < phrases.size(); ++i) {
    const auto first = phrase_first_byte(phrases[i]);
    if (!first) {
      // A single phrase without a first byte cannot be found through any bucket, so the buckets
      // filled so far are discarded and the result asks for phrases to be tried at every position.
      PhraseBuckets everywhere;
      everywhere.tried_everywhere = true;
      everywhere.lengths = lengths;
      return everywhere;
    }
    if (!first_of_equals(i)) continue;
    (phrases[i].abbreviation_kind == 0 ? out.words : out.abbreviations)[*first].push_back(i);
  }
  return out;
}

// Collects the date and money vocabulary, then builds one matcher over both. Matcher pattern i
// corresponds to pattern_variants[i]. Without any words to match, the result is returned with no
// engines built; an engine failure discards the whole result.
std::expected<AnchoredData, CoreError> build_anchored_data(AnchoredBuildRequest request) {
  const Clock::time_point started = Clock::now();
  AnchoredData out;

  if (request.date_data != nullptr) {
    DateWords d;
    d.month_names = collect_date_words(request.date_data->month_names_by_language, 3);
    d.month_ambiguities = collect_date_words(request.date_data->lowercase_month_ambiguities, 3);
    d.year_words = collect_date_words(request.date_data->year_words_by_language, 2);
    if (!d.month_names.empty() || !d.month_ambiguities.empty() || !d.year_words.empty()) out.date_words = std::move(d);
  }
  if (request.monetary_data) {
    MoneyWords m = collect_money_words(*request.monetary_data);
    // Magnitudes, share terms and number words alone are not enough: without a code, symbol or
    // local name, no money data is set.
    if (!m.currency_codes.empty() || !m.currency_symbols.empty() || !m.local_names.empty()) {
      // Buckets and marks are derived before `m` is moved. Moving keeps the order of
      // magnitude_suffixes, so the bucket indexes stay valid.
      out.magnitude_buckets = bucket_phrases(m.magnitude_suffixes);
      out.currency_marks = currency_marks_of(m);
      out.money_words = std::move(m);
    }
  }
  // Recorded before the matcher is built, so the elapsed time covers only the vocabulary work. The
  // count is the caller's total, passed through.
  if (request.record_build_events) {
    vk::core::DiagnosticsEvent e;
    e.code = vk::core::EventCode::PrepareAnchored;
    e.kind = vk::core::EventDetailKind::StageSummary;
    e.count = request.vocabulary_total;
    e.elapsed_us = vk::core::elapsed_us_since(started);
    out.build_events = vk::core::DiagnosticsEvents{std::move(e)};
  }

  std::vector<WordRecord> date_records, money_records;
  if (out.date_words) {
    for (const auto* set : {&out.date_words->month_names, &out.date_words->month_ambiguities,
                            &out.date_words->year_words})
      for (const std::string& w : *set) date_records.push_back({w, true, true});
  }
  // This flag affects only the matcher; money_words, the marks and the buckets are returned either
  // way.
  if (request.include_money_words && out.money_words) {
    for (const std::string& c : out.money_words->currency_codes) money_records.push_back({c, false, true});
    for (const std::string& s : out.money_words->currency_symbols) money_records.push_back({s, false, false});
    for (const CurrencyNameEntry& n : out.money_words->local_names)
      money_records.push_back({n.text, n.case_insensitive, n.whole_word});
  }
  if (date_records.empty() && money_records.empty()) return out;

  // Both calls share this map, so a word that is both a date and a money word becomes one pattern
  // with a variant of each kind.
  std::map<std::string, std::size_t> keys;
  CoreSearchPatterns patterns;
  add_anchored_words(date_records, kDateWord, keys, patterns, out.pattern_variants);
  add_anchored_words(money_records, kMoneyWord, keys, patterns, out.pattern_variants);
  auto groups = build_engine_groups(std::move(patterns), CoreSearchOptions{});
  if (!groups) return std::unexpected(std::move(groups.error()));
  out.matcher = std::move(*groups);
  return out;
}

}  // namespace vk::prepared
