// Fuzz target: the deny-list detector, the gazetteer and country detectors
// and the text rules they share never crash on arbitrary text and keep their
// findings on valid spans whose text is the covered bytes. The input is the
// text; the entries are fixed words, matched wherever they occur.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/deny_list.hpp>
#include <vk/core/gazetteer.hpp>
#include <vk/unicode.hpp>

namespace {

using namespace vk::core;

// Aborts in every build type, where assert would vanish under NDEBUG, so that the fuzzer records a
// broken rule as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

struct Word {
  const char* text;
  const char* label;
  const char* source;
};
constexpr Word kWords[] = {
    {"John", "person", "first-name"},   {"Smith", "person", "surname"},    {"SMITH", "person", "surname"},
    {"J", "person", "first-name"},      {"Paris", "person", "city-head-name"}, {"Praha", "address", "city"},
    {"London", "address", "city"},      {"Acme", "organization", "custom-deny-list"},
    {"Dr", "person", "title"},          {"S.A.", "organization", "deny-list"}, {"&", "symbol", "custom-deny-list"},
    {"Nováková", "person", "surname"},
};

// Gives each word a row of its own in each table, so entry i has label i and source i: "John" is
// entry 0 and "Smith" entry 1. The pattern numbers of matches_of rely on that same order.
CoreDenyListData make_data() {
  CoreDenyListData data;
  for (const Word& w : kWords) {
    const auto index = static_cast<std::uint32_t>(data.originals.size());
    data.originals.emplace_back(w.text);
    data.labels.table.emplace_back(w.label);
    data.labels.groups.push_back({index});
    const bool custom = std::string_view(w.source) == "custom-deny-list";
    data.custom_labels.table.emplace_back(w.label);
    // The list is pushed even when empty, because a skipped push would shift the groups of later
    // entries.
    data.custom_labels.groups.push_back(custom ? std::vector<std::uint32_t>{index} : std::vector<std::uint32_t>{});
    data.sources.table.emplace_back(w.source);
    data.sources.groups.push_back({index});
  }
  // Sources other than the custom one need filters, as validate_deny_list_filters demands. Lists
  // of several words are written in sorted order, which a binary search such as ordered_contains
  // depends on.
  auto& f = data.filters.emplace();
  f.first_names = {"jan", "john"};
  f.sentence_starters = {"the"};
  f.stopwords = {"will"};
  f.us_state_abbreviations = {"CA", "IL"};
  f.title_tokens = {"dr"};
  f.generic_roles = {"buyer"};
  f.defined_term_cues = {"hereinafter"};
  f.address_stopwords = {"london"};
  f.street_types = {"street"};
  f.signing_place_guards.push_back({{"signed at"}, {"on"}});
  return data;
}

// Stands in for the prepared search. Matches come grouped by word, not by position in the text,
// and may nest: "John" gives entry 0 at [0, 4) and entry 3, "J", at [0, 1).
std::vector<SearchMatch> matches_of(std::string_view text, const CoreDenyListData& data) {
  std::vector<SearchMatch> out;
  for (std::uint32_t p = 0; p < data.originals.size(); ++p) {
    const std::string& needle = data.originals[p];
    // Resuming one byte after the last hit, not after its end, also reports occurrences that
    // overlap.
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
      out.push_back({.pattern = p, .start = static_cast<std::uint32_t>(at),
                     .end = static_cast<std::uint32_t>(at + needle.size())});
  }
  return out;
}

void check_findings(std::string_view text, const Findings& findings) {
  for (const Finding& f : findings) {
    // The span is checked first, because substr throws when its start lies past the end of the
    // text.
    check(is_valid_span(text, f.start, f.end));
    check(f.text == text.substr(f.start, f.end - f.start));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vk::unicode::is_valid_utf8(text)) return 0;  // the run's text is always UTF-8
  // Built on the first input and reused read-only afterwards, so later runs do not pay for it.
  static const CoreDenyListData deny = make_data();
  const auto matches = matches_of(text, deny);
  const TextView view(text);
  const std::vector<std::string> phrases = {"signed by"};
  auto found = detect_deny_list(matches, 0, static_cast<std::uint32_t>(deny.originals.size()), view, deny, phrases);
  check(found.has_value());
  check_findings(text, *found);

  // One entry per word, so the slice from 0 covers the same pattern numbers as the deny list.
  const std::vector<vk::prepared::GazetteerEntry> entries(deny.originals.size(), {"org", false});
  auto gazetteer = detect_gazetteer(matches, 0, static_cast<std::uint32_t>(entries.size()), entries, text);
  check(gazetteer.has_value());
  check_findings(text, *gazetteer);
  auto countries = detect_countries(matches, 0, static_cast<std::uint32_t>(deny.originals.size()), deny.originals, text);
  check(countries.has_value());
  check_findings(text, *countries);

  const vk::prepared::OrderedStringSet states = {"CA", "IL"};
  if (auto line = scan_next_line_address(text, &states)) check(line->end <= text.size());
  // The cap of 64 positions bounds the cost on long inputs. The end of the text is included, so
  // the empty remainder is tried as well.
  for (std::size_t pos = 0; pos <= text.size() && pos < 64; ++pos) {
    if (!vk::unicode::is_char_boundary(text, pos)) continue;
    (void)has_title_before(text, static_cast<std::uint32_t>(pos), states);
    // The length counts from `pos`, so `pos` is added before comparing with the text's size.
    if (auto rest = numeral_suffix_length(text.substr(pos), true)) check(pos + *rest <= text.size());
  }
  return 0;
}
