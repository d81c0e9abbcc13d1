// The deny-list detector: its table row, the order of its passes and the
// label findings of the labelled candidates.
#include <algorithm>

#include <vk/core/deny_list.hpp>
#include <vk/core/deny_list_dictionary.hpp>
#include <vk/core/support_data.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/letters.hpp>

#include "../sorted_runs.hpp"
#include "chars.hpp"

namespace vk::core {

using namespace dictionary;

namespace {

constexpr std::uint32_t kAddressWindow = 40;

bool all_letters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto d = char_at(text, i);
    if (!vk::text::is_alphabetic_letter(d.cp)) return false;
    i += d.len;
  }
  return true;
}

// `phrase` (lowercase) equals the last characters of `before`, which start
// the text or follow a non-alphanumeric character.
bool prefix_phrase_matches(std::string_view text, std::string_view before, std::string_view phrase) {
  if (phrase.empty()) return true;
  const std::size_t n = char_count(phrase);
  std::size_t from = before.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (from == 0) return false;
    from -= char_before(before, from).len;
  }
  if (lower(before.substr(from)) != phrase) return false;
  // `before` is a prefix of the text, so offsets agree.
  return from == 0 || !vk::text::is_alphanumeric_char(char_before(text, from).cp);
}

bool suffix_phrase_matches(std::string_view after, std::string_view phrase) {
  if (phrase.empty()) return true;
  const std::size_t n = char_count(phrase);
  std::size_t to = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (to >= after.size()) return false;
    to += char_at(after, to).len;
  }
  if (lower(after.substr(0, to)) != phrase) return false;
  return to == after.size() || !vk::text::is_alphanumeric_char(char_at(after, to).cp);
}

bool signing_place_guard_holds(std::string_view text, std::uint32_t start, std::uint32_t end,
                               const CoreDenyListFilterData& f) {
  const std::string_view before = trim_end_space(text.substr(0, start));
  std::string_view after = trim_start_space(text.substr(end));
  if (after.starts_with(',')) after = trim_start_space(after.substr(1));
  for (const auto& guard : f.signing_place_guards) {
    if (guard.prefix_phrases.empty() || guard.suffix_phrases.empty()) continue;
    const bool prefix = std::any_of(guard.prefix_phrases.begin(), guard.prefix_phrases.end(),
                                    [&](const std::string& p) { return prefix_phrase_matches(text, before, p); });
    if (!prefix) continue;
    if (std::any_of(guard.suffix_phrases.begin(), guard.suffix_phrases.end(),
                    [&](const std::string& s) { return suffix_phrase_matches(after, s); }))
      return true;
  }
  return false;
}

bool is_ascii_digit_at(std::string_view w, std::size_t i) { return i < w.size() && w[i] >= '0' && w[i] <= '9'; }
bool digits_at(std::string_view w, std::size_t i, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k)
    if (!is_ascii_digit_at(w, i + k)) return false;
  return true;
}
bool alnum_at(std::string_view w, std::size_t i) {
  return i < w.size() && vk::text::is_alphanumeric_char(char_at(w, i).cp);
}

// Signs of an address in the window: ", NY", a ZIP code, "123 45", "12-345",
// or a street type standing as a word.
bool window_shows_address(std::string_view w, const CoreDenyListFilterData& f) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] != ',') continue;
    std::size_t p = i + 1;
    while (p < w.size()) {
      const auto d = char_at(w, p);
      if (!is_space(d.cp)) break;
      p += d.len;
    }
    if (p >= w.size()) continue;
    const auto first = char_at(w, p);
    if (!is_upper_letter(first.cp) || p + first.len >= w.size()) continue;
    const auto second = char_at(w, p + first.len);
    if (is_upper_letter(second.cp) && !alnum_at(w, p + first.len + second.len)) return true;
  }
  for (std::size_t i = 0; i + 5 <= w.size(); ++i) {
    if (!digits_at(w, i, 5) || (i > 0 && is_ascii_digit_at(w, i - 1)) || is_ascii_digit_at(w, i + 5)) continue;
    if (i + 5 < w.size() && w[i + 5] == '-' && digits_at(w, i + 6, 4) && is_ascii_digit_at(w, i + 10)) continue;
    return true;
  }
  for (std::size_t i = 0; i + 6 <= w.size(); ++i)
    if (digits_at(w, i, 3) && w[i + 3] == ' ' && digits_at(w, i + 4, 2)) return true;
  for (std::size_t i = 0; i + 6 <= w.size(); ++i)
    if (digits_at(w, i, 2) && w[i + 2] == '-' && digits_at(w, i + 3, 3)) return true;
  if (f.street_types.empty()) return false;
  const std::string lw = lower(w);
  for (const std::string& street : f.street_types) {
    const std::string s = lower(street);
    if (s.empty()) continue;
    const bool last_alnum = vk::text::is_alphanumeric_char(char_before(s, s.size()).cp);
    for (std::size_t at = lw.find(s); at != std::string::npos; at = lw.find(s, at + 1)) {
      if (at > 0 && vk::text::is_alphanumeric_char(char_before(lw, at).cp)) continue;
      const std::size_t end = at + s.size();
      if (!last_alnum || end == lw.size() || !vk::text::is_alphanumeric_char(char_at(lw, end).cp)) return true;
    }
  }
  return false;
}

// Whether the address label of the candidate text[start, end) == `word` is dropped.
std::expected<bool, CoreError> address_suppressed(std::string_view text, std::uint32_t start, std::uint32_t end,
                                                  std::string_view word, const CoreDenyListData& data,
                                                  const DenyListWords* words) {
  if (word.empty() || !all_letters(word) || !data.filters) return false;
  const CoreDenyListFilterData& f = *data.filters;
  if (signing_place_guard_holds(text, start, end, f)) return true;
  if (!in_deny_list_words(f, words, DenyListWords::kAddressStopword, lower(word))) return false;
  const std::size_t a = vk::text::char_start(text, start > kAddressWindow ? start - kAddressWindow : 0);
  const std::size_t b =
      vk::text::char_start(text, std::min<std::uint64_t>(std::uint64_t{end} + kAddressWindow, text.size()));
  auto window = slice_checked_span(text, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
  if (!window) return std::unexpected(window.error());
  return !window_shows_address(*window, f);
}

// Keeps the labels of candidates whose span no other labelled candidate
// strictly contains. The labelled candidates are walked in span order (start
// up, end down), so the candidates of one span are neighbours and share the
// answer; the widest span seen so far contains every later one that ends
// before it, or at its end from a later start.
void drop_nested_labels(std::vector<PackedDenyListCandidate>& candidates) {
  using P = PackedDenyListCandidate;
  // The span order in one key (the start above, the end's complement
  // below), sorted beside the index: no look into the candidates while
  // sorting. Candidates of one span share their answer, so their order
  // among themselves does not matter.
  struct Keyed {
    std::uint64_t key;
    std::uint32_t index;
  };
  std::vector<Keyed> order;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const P& c = candidates[i];
    if (c.has(P::kLabels))
      order.push_back({(std::uint64_t{c.start} << 32) | std::uint32_t{~c.end}, static_cast<std::uint32_t>(i)});
  }
  stable_sort_by_key(order, [](const Keyed& k) { return k.key; });
  std::optional<std::pair<std::uint32_t, std::uint32_t>> widest;
  for (const Keyed& k : order) {
    P& c = candidates[k.index];
    if (widest) {
      if (c.end < widest->second || (c.end == widest->second && widest->first < c.start)) {
        c.marks &= ~P::kLabels;
        continue;
      }
      if (c.end <= widest->second) continue;  // an exact repeat
    }
    widest = {c.start, c.end};
  }
}

// The label findings of the candidate text[start, end) == `word` with
// `labels` but "person"; true when the candidate goes on to the person names.
std::expected<bool, CoreError> write_candidate_labels(std::string_view text, std::uint32_t start, std::uint32_t end,
                                                      std::string_view word, bool name_entry,
                                                      std::span<const std::string* const> labels,
                                                      const CoreDenyListData& data, const DenyListWords* words,
                                                      Findings& findings) {
  if (labels.empty()) return false;
  const auto has = [&](std::string_view name) {
    return std::any_of(labels.begin(), labels.end(), [&](const std::string* l) { return *l == name; });
  };
  bool person = false;
  if (has("person")) {
    person = name_entry || !data.filters || data.filters->person_stopwords.empty() ||
             !in_deny_list_words(*data.filters, words, DenyListWords::kPersonStopword, lower(word));
  }
  bool suppressed = false;
  if (has("address")) {
    auto flag = address_suppressed(text, start, end, word, data, words);
    if (!flag) return std::unexpected(flag.error());
    suppressed = *flag;
  }
  for (const std::string* label : labels) {
    if (*label == "person" || (*label == "address" && suppressed)) continue;
    findings.push_back(Finding{.label = *label, .text = std::string(word), .score = 0.9, .start = start, .end = end,
                               .source = FindingSource::DenyList});
  }
  return person;
}

}  // namespace

std::expected<Findings, CoreError> detect_deny_list(std::span<const SearchMatch> matches, std::uint32_t slice_start,
                                                    std::uint32_t slice_end, const TextView& view,
                                                    const CoreDenyListData& data,
                                                    std::span<const std::string> signature_phrases,
                                                    const DenyListWords* words) {
  using P = PackedDenyListCandidate;
  const std::string_view text = view.text();
  // One packed record per accepted match; labels and texts are read from the
  // entry and the text as findings are written.
  std::vector<P> candidates;
  if (auto ok = collect_packed_deny_list_candidates(matches, slice_start, slice_end, text, data, candidates, words);
      !ok)
    return std::unexpected(ok.error());
  // By entry, then span: two stable key sorts, the span first (the matches
  // mostly come in span order already, which costs one pass).
  stable_sort_by_key(candidates, [](const P& c) { return (std::uint64_t{c.start} << 32) | c.end; });
  stable_sort_by_key(candidates, [](const P& c) { return c.entry; });
  drop_nested_labels(candidates);

  // The spans were checked when the candidates were collected.
  const auto word_of = [&](const P& c) { return text.substr(c.start, c.end - c.start); };
  Findings findings;
  for (const P& c : candidates) {
    if (!c.has(P::kCustom)) continue;
    const auto list = compact_entry_list(data.custom_labels, c.entry);
    if (!list) continue;
    for (std::uint32_t index : *list) {
      if (index >= data.custom_labels.table.size()) continue;
      findings.push_back(Finding{.label = data.custom_labels.table[index], .text = std::string(word_of(c)),
                                 .score = 0.9, .start = c.start, .end = c.end,
                                 .source_detail = SourceDetail::CustomDenyList, .source = FindingSource::DenyList});
    }
  }
  std::vector<P> persons;
  std::vector<const std::string*> labels;
  for (const P& c : candidates) {
    packed_deny_list_labels(c, data, labels);
    auto person = write_candidate_labels(text, c.start, c.end, word_of(c), c.has(P::kNameEntry), labels, data, words,
                                         findings);
    if (!person) return std::unexpected(person.error());
    if (*person) persons.push_back(c);
  }
  SpanKeySet caps_spans;
  for (const P& c : candidates)
    if (c.has(P::kCapsSurname)) insert_span_key(caps_spans, c.start, c.end);
  std::vector<P>().swap(candidates);
  stable_sort_by_key(persons, [](const P& c) { return c.start; });
  if (auto ok = detect_packed_deny_list_person_names(findings, data, persons, caps_spans, signature_phrases, view, words);
      !ok)
    return std::unexpected(ok.error());
  if (auto ok = extend_deny_list_addresses(findings, text, data); !ok) return std::unexpected(ok.error());
  return findings;
}

std::expected<bool, CoreError> gate_deny_list_detector(const DetectorContext& ctx) {
  auto matches = ctx.literal_matches();
  if (!matches) return std::unexpected(matches.error());
  if (matches->empty()) return false;
  if (auto ok = ctx.require(InputId::DenyListData); !ok) return std::unexpected(ok.error());
  return ctx.prepared() != nullptr && ctx.prepared()->deny_list_data.has_value();
}

std::expected<DetectorOutput, CoreError> run_deny_list_detector(const DetectorContext& ctx, const DependencyView&,
                                                                DiagnosticsCollector*) {
  const auto started = MonotonicClock::now();
  if (auto ok = ctx.require(InputId::DenyListData); !ok) return std::unexpected(ok.error());
  Findings findings;
  const vk::prepared::PreparedSearchCore* core = ctx.prepared();
  if (core != nullptr && core->deny_list_data) {
    auto matches = ctx.literal_matches();
    if (!matches) return std::unexpected(matches.error());
    const auto slice = core->slices.deny_list;
    auto view = ctx.text_view();
    if (!view) return std::unexpected(view.error());
    std::span<const std::string> phrases;
    if (auto ok = ctx.require(InputId::SignatureData); !ok) return std::unexpected(ok.error());
    if (const SignatureData* signature = core->support_data.signature_data.data.get())
      phrases = signature->label_stop_phrases;
    auto found = detect_deny_list(*matches, slice.start, slice.end, **view, *core->deny_list_data, phrases,
                                  core->deny_list_words.get());
    if (!found) return std::unexpected(found.error());
    findings = std::move(*found);
  }
  return emit_rule_findings(std::move(findings), elapsed_us_since(started));
}

}  // namespace vk::core
