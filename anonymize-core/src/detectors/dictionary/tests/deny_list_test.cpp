#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <vk/core/deny_list.hpp>
#include <vk/core/deny_list_dictionary.hpp>
#include <vk/core/deny_list_words.hpp>
#include <vk/core/name_inflection.hpp>
#include <vk/unicode.hpp>

namespace vk::core {
namespace {

using Strings = std::vector<std::string>;
using vk::prepared::CompactStringGroups;

// One entry of a hand-made deny list.
struct Entry {
  std::string text;
  Strings labels;
  Strings custom;
  Strings sources;
};

CompactStringGroups nested(const std::vector<Strings>& lists) {
  CompactStringGroups g;
  for (const Strings& list : lists) {
    std::vector<std::uint32_t> ids;
    for (const std::string& s : list) {
      auto it = std::find(g.table.begin(), g.table.end(), s);
      if (it == g.table.end()) it = g.table.insert(g.table.end(), s);
      ids.push_back(static_cast<std::uint32_t>(it - g.table.begin()));
    }
    g.groups.push_back(std::move(ids));
  }
  return g;
}

CoreDenyListData deny_data(const std::vector<Entry>& entries, bool with_filters = true) {
  std::vector<Strings> labels, custom, sources;
  CoreDenyListData data;
  for (const Entry& e : entries) {
    labels.push_back(e.labels);
    custom.push_back(e.custom);
    sources.push_back(e.sources);
    data.originals.push_back(e.text);
  }
  data.labels = nested(labels);
  data.custom_labels = nested(custom);
  data.sources = nested(sources);
  if (with_filters) {
    data.filters.emplace();
    data.filters->first_names = {"jan", "jana", "john"};
    data.filters->us_state_abbreviations = {"IL"};
  }
  return data;
}

// The slow twin of the literal engine: every case-insensitive occurrence of
// every original, ordered by start then pattern.
std::vector<SearchMatch> naive_matches(std::string_view text, const CoreDenyListData& data) {
  const std::string lowered = vk::unicode::to_lowercase(text);
  EXPECT_EQ(lowered.size(), text.size());  // the tests keep lowercasing length-preserving
  std::vector<SearchMatch> out;
  for (std::uint32_t p = 0; p < data.originals.size(); ++p) {
    const std::string needle = vk::unicode::to_lowercase(data.originals[p]);
    if (needle.empty()) continue;
    for (std::size_t at = lowered.find(needle); at != std::string::npos; at = lowered.find(needle, at + 1))
      out.push_back({.pattern = p, .start = static_cast<std::uint32_t>(at),
                     .end = static_cast<std::uint32_t>(at + needle.size())});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return out;
}

std::expected<Findings, CoreError> detect(std::string_view text, const CoreDenyListData& data,
                                          Strings phrases = {}) {
  const TextView view(text);
  const auto matches = naive_matches(text, data);
  return detect_deny_list(matches, 0, static_cast<std::uint32_t>(data.originals.size()), view, data, phrases);
}

// One to `most` words of `vocabulary`, each followed by a space but one in
// `glued` times, when the next word follows at once.
std::string random_words(std::mt19937& rng, const std::vector<std::string>& vocabulary, unsigned most,
                         unsigned glued) {
  std::string text;
  for (int n = 1 + static_cast<int>(rng() % most); n > 0; --n) {
    text += vocabulary[rng() % vocabulary.size()];
    text += rng() % glued == 0 ? "" : " ";
  }
  return text;
}

using Brief = std::vector<std::tuple<std::string, std::string, double>>;
Brief brief(const Findings& findings) {
  Brief out;
  for (const Finding& f : findings) out.emplace_back(f.label, f.text, f.score);
  return out;
}

TEST(DenyListDetector, ErrorsOfMatchedEntriesOnly) {
  const auto no_filters = deny_data({{"Praha", {"city"}, {}, {"city"}}}, false);
  EXPECT_EQ(detect("Praha", no_filters).error(), CoreError::static_data_field_required("deny_list.filters"));
  EXPECT_TRUE(detect("Brno", no_filters).has_value());  // nothing matched, nothing checked

  const auto unsupported = deny_data({{"Praha", {"city"}, {}, {"city", "ner"}}});
  EXPECT_EQ(detect("Praha", unsupported).error().message(), "Deny-list source 'ner' is not supported by native core");

  // Custom plus another source needs the filters too.
  const auto mixed = deny_data({{"Acme", {}, {"org"}, {"custom-deny-list", "title"}}}, false);
  EXPECT_EQ(detect("Acme", mixed).error(), CoreError::static_data_field_required("deny_list.filters"));
}

// The facts of each source name, worked out once per table; the first
// unsupported source of an entry's list is the one reported.
TEST(DenyListDetector, SourceFactsOfEachName) {
  using F = DenyListSourceFacts;
  const std::vector<std::pair<std::string, std::uint8_t>> cases = {
      {"custom-deny-list", F::kCustom},
      {"surname", F::kSurname | F::kNameDictionary},
      {"first-name", F::kNameDictionary},
      {"name-dictionary", F::kNameDictionary},
      {"city-head-name", F::kCityHead},
      {"city", 0},
      {"title", 0},
      {"deny-list", 0},
      {"ner", F::kUnsupported},
      {"Surname", F::kUnsupported},
      {"", F::kUnsupported},
  };
  std::vector<std::string> table;
  for (const auto& c : cases) table.push_back(c.first);
  const F facts(table);
  ASSERT_EQ(facts.facts.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(facts.facts[i], cases[i].second) << cases[i].first;

  const auto two_unsupported = deny_data({{"Praha", {"city"}, {}, {"city", "xyz", "ner"}}});
  EXPECT_EQ(detect("Praha", two_unsupported).error().message(),
            "Deny-list source 'xyz' is not supported by native core");
}

TEST(DenyListDetector, EntryWithoutSourcesIsACustomEntry) {
  const auto data = deny_data({{"Acme", {"organization"}, {"client"}, {}}}, false);
  const auto found = detect("Acme paid", data);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(brief(*found), (Brief{{"client", "Acme", 0.9}}));
  EXPECT_EQ(found->front().source_detail, SourceDetail::CustomDenyList);
  EXPECT_EQ(found->front().source, FindingSource::DenyList);
}

// Only a capitalized match gets the entry's labels; its custom labels need
// word boundaries alone, in any letter case.
TEST(DenyListDetector, LetterCaseOfTheMatch) {
  const auto data = deny_data({{"Acme", {"organization"}, {"client"}, {"custom-deny-list", "deny-list"}},
                               {"Beta", {"organization"}, {}, {"deny-list"}}});
  const std::pair<std::string_view, Brief> cases[] = {
      {"paid Acme", {{"client", "Acme", 0.9}, {"organization", "Acme", 0.9}}},
      {"paid acme", {{"client", "acme", 0.9}}},
      {"paid ACME", {{"client", "ACME", 0.9}}},
      {"paid Beta", {{"organization", "Beta", 0.9}}},
      {"paid beta", {}},
      {"paid bETA", {}},
  };
  for (const auto& [text, expected] : cases) {
    const auto found = detect(text, data);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(brief(*found), expected) << text;
  }
}

// A match that no label rule can reach (not on word boundaries, or all in
// capitals without a surname source) keeps only its custom labels; an
// all-capitals surname keeps them beside the capitals mark.
TEST(DenyListDetector, CustomLabelsWhereNoLabelRuleApplies) {
  const auto data = deny_data({{"Acme", {"organization"}, {"client"}, {"custom-deny-list", "deny-list"}},
                               {"Smith", {"person"}, {"payee"}, {"custom-deny-list", "surname"}},
                               {"John", {"person"}, {}, {"first-name"}}});
  const std::pair<std::string_view, Brief> cases[] = {
      {"paidAcme", {}},
      {"paid Acme2", {}},
      {"paid ACME", {{"client", "ACME", 0.9}}},
      {"paid ACME-", {{"client", "ACME", 0.9}}},
      {"paid SMITH", {{"payee", "SMITH", 0.9}}},
      {"paid John SMITH", {{"payee", "SMITH", 0.9}, {"person", "John SMITH", 0.9}}},
      {"paid smith", {{"payee", "smith", 0.9}}},
      {"paid Smith", {{"payee", "Smith", 0.9}}},
  };
  for (const auto& [text, expected] : cases) {
    const auto found = detect(text, data);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(brief(*found), expected) << text;
  }
}

// A name inside a defined term ("..." means the Buyer) is looked for from an
// opening quotation mark at most 80 bytes back on the same line, whatever the
// characters between them.
TEST(DenyListDetector, DefinedTermLookBackReach) {
  auto data = deny_data({{"John", {"person"}, {}, {"first-name"}}, {"Smith", {"person"}, {}, {"surname"}}});
  data.filters->defined_term_cues = {"means"};
  data.filters->generic_roles = {"buyer"};
  const Brief kept = {{"person", "John Smith", 0.9}};
  const auto filler = [](std::size_t bytes, std::string_view unit) {
    std::string s = "1";
    while (s.size() + unit.size() <= bytes) s += unit;
    return s + std::string(bytes - s.size(), ' ');
  };
  struct Case {
    std::string between;  // the bytes between the opening quotation mark and the name
    Brief expected;
  };
  const Case cases[] = {
      {filler(1, " "), {}},
      {filler(79, " "), {}},
      {filler(80, " "), kept},
      {filler(79, "\u00e9"), {}},
      {filler(80, "\u00e9"), kept},
      {filler(79, "\u20ac"), {}},
      // A line feed or a closing mark nearer than the quotation mark ends
      // the look-back; an apostrophe inside a word is no mark; a low opening
      // mark is one.
      {"1\n ", kept},
      {"1 \u00bb ", kept},
      {"1 O'Neil ", {}},
      {"1 ' ", kept},
      {std::string(85, ' ') + "\u201e1 ", {}},
  };
  for (const Case& c : cases) {
    const std::string text = "Intro \"" + c.between + "John Smith\" means the Buyer.";
    const auto found = detect(text, data);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(brief(*found), c.expected) << text;
  }
  // A stop at any distance from the name, so at every place in a block of
  // bytes read together, ends the look-back before the quotation mark.
  for (const std::string_view stop : {"\n", "\u00bb", "'"}) {
    for (std::size_t distance = 1; distance <= 40; ++distance) {
      const std::string text =
          "Intro \"1 " + std::string(stop) + std::string(distance, ' ') + "John Smith\" means the Buyer.";
      const auto found = detect(text, data);
      ASSERT_TRUE(found) << found.error().message();
      EXPECT_EQ(brief(*found), kept) << text;
    }
  }
}

// The look-back for a defined term's opening mark near the text's start,
// where fewer than eight bytes are left before the name (the ones read one
// at a time): an opening mark at the very first byte is found, a line feed
// after it still ends the look-back.
TEST(DenyListDetector, DefinedTermLookBackAtTextStart) {
  auto data = deny_data({{"John", {"person"}, {}, {"first-name"}}, {"Smith", {"person"}, {}, {"surname"}}});
  data.filters->defined_term_cues = {"means"};
  data.filters->generic_roles = {"buyer"};
  const Brief kept = {{"person", "John Smith", 0.9}};
  struct Case {
    std::string_view mark;  // the text's first bytes
    std::string_view stop;  // between the mark and the name, after the filler
    bool kept;
  };
  const Case cases[] = {
      {"\"", "", false},      {"'", "", false},      {"\u201e", "", false},
      {"\"", "\n", true},    {"'", "\n", true},    {"\u201e", "\n", true},
      {"\"", " \u00bb ", true}, {"x ", "", true},
  };
  for (const Case& c : cases) {
    for (std::size_t filler = 0; filler < 12; ++filler) {
      const std::string text = std::string(c.mark) + std::string(filler, ' ') + std::string(c.stop) +
                               "John Smith\" means the seller.";
      const auto found = detect(text, data);
      ASSERT_TRUE(found) << found.error().message();
      EXPECT_EQ(brief(*found), c.kept ? kept : Brief{}) << text;
    }
  }
}

// The look-back for a defined term's opening mark after an earlier name on
// the line before, at every alignment of the bytes read together: the bytes
// read for the earlier name are read on from where they stopped, and the
// later name is found or dropped as when it is alone in its text.
TEST(DenyListDetector, DefinedTermLookBackAfterAnEarlierName) {
  auto data = deny_data({{"John", {"person"}, {}, {"first-name"}},
                         {"Jan", {"person"}, {}, {"first-name"}},
                         {"Smith", {"person"}, {}, {"surname"}}});
  data.filters->defined_term_cues = {"means"};
  data.filters->generic_roles = {"buyer"};
  using Placed = std::tuple<std::uint32_t, std::uint32_t, std::string, std::string>;
  const auto placed_from = [](const Findings& findings, std::uint32_t shift) {
    std::vector<Placed> out;
    for (const Finding& f : findings)
      if (f.start >= shift) out.emplace_back(f.start - shift, f.end - shift, f.label, f.text);
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::string betweens[] = {"1 ",        std::string(20, ' '), std::string(60, ' '), std::string(79, ' '),
                                  std::string(80, ' '), "1\n ",     "1 \u00bb ",         "\u00e9\u00e9 x ",
                                  "1 O'Neil ", "1 ' ",     std::string(30, ' ') + "\u201e1 "};
  std::size_t dropped = 0;
  for (const std::string& between : betweens) {
    const std::string tail = "Intro \"" + between + "John Smith\" means the Buyer.";
    const auto alone = detect(tail, data);
    ASSERT_TRUE(alone) << alone.error().message();
    dropped += placed_from(*alone, 0).empty() ? 1 : 0;
    for (std::size_t pad = 0; pad < 16; ++pad) {
      for (const std::string_view head : {"Jan Smith\n", "Jan Smith said \"hi\" \u00e9.\n"}) {
        const std::string text = std::string(head) + std::string(pad, 'x') + " " + tail;
        const auto shift = static_cast<std::uint32_t>(text.size() - tail.size());
        const auto after = detect(text, data);
        ASSERT_TRUE(after) << after.error().message();
        EXPECT_EQ(placed_from(*after, shift), placed_from(*alone, 0)) << text;
      }
    }
  }
  // Both outcomes occur: some names are dropped as defined terms, some kept.
  EXPECT_GT(dropped, 0u);
  EXPECT_LT(dropped, std::size(betweens));
}

// The defined-term rule drops a first name in quotation marks before a cue
// and no generic role ("John Smith" means the Seller) whichever way the name
// passes: a group of names, a capitalised word after one name, a surname
// after particles; a name that passes no way gives nothing either way. A
// generic role after the cue, or no cue, keeps each passing name.
TEST(DenyListDetector, DefinedTermDropsNamesThatPassEveryWay) {
  auto data = deny_data({{"John", {"person"}, {}, {"first-name"}}, {"Smith", {"person"}, {}, {"surname"}}});
  data.filters->defined_term_cues = {"means"};
  data.filters->generic_roles = {"buyer"};
  struct Case {
    std::string_view name;  // what stands in the quotation marks
    Brief kept;             // the person findings where the rule keeps the name
  };
  const Case cases[] = {
      {"John Smith", {{"person", "John Smith", 0.9}}},
      {"John Parker", {{"person", "John Parker", 0.5}}},
      {"John van Berg", {{"person", "John van Berg", 0.5}}},
      {"John ran", {}},
      {"John", {}},
  };
  for (const Case& c : cases) {
    for (const std::string_view after : {"means the Seller.", "means the Buyer.", "and the Seller."}) {
      const bool dropped = after == "means the Seller.";
      const std::string text = "Intro \"" + std::string(c.name) + "\" " + std::string(after);
      const auto found = detect(text, data);
      ASSERT_TRUE(found) << found.error().message();
      Brief persons;
      for (const auto& f : brief(*found))
        if (std::get<0>(f) == "person") persons.push_back(f);
      EXPECT_EQ(persons, dropped ? Brief{} : c.kept) << text;
    }
  }
}

// The detector keeps candidates packed and reads their labels again from the
// entry's lists: a label that is also a custom label of the match is written
// once, as the custom one; the person label goes where the rules take it
// away; the unpacked candidate holds the same labels and text.
TEST(DenyListDetector, LabelsReadAgainFromTheEntry) {
  const auto data = deny_data({{"Acme", {"organization", "client"}, {"client"}, {"custom-deny-list", "deny-list"}},
                               {"Jana", {"person", "organization"}, {}, {"first-name", "deny-list"}},
                               {"Paris", {"person", "city"}, {}, {"city-head-name"}}});
  const std::pair<std::string_view, Brief> cases[] = {
      {"paid Acme", {{"client", "Acme", 0.9}, {"organization", "Acme", 0.9}}},
      {"paid acme", {{"client", "acme", 0.9}}},
      {"paid Jana-Marie", {{"organization", "Jana", 0.9}}},
      {"paid Jana-Jana", {{"organization", "Jana", 0.9}, {"organization", "Jana", 0.9},
                          {"person", "Jana-Jana", 0.9}}},
      {"visit Paris today", {{"city", "Paris", 0.9}}},
  };
  for (const auto& [text, expected] : cases) {
    const auto found = detect(text, data);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(brief(*found), expected) << text;
  }

  const std::string text = "paid Acme";
  const DenyListSourceFacts sources(data.sources.table);
  std::vector<DenyListCandidate> out;
  ASSERT_TRUE(collect_deny_list_candidate({.pattern = 0, .start = 5, .end = 9}, 0, 3, text, data, sources, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].labels, (Strings{"organization"}));
  EXPECT_EQ(out[0].custom_labels, (Strings{"client"}));
  EXPECT_EQ(out[0].text, "Acme");
  EXPECT_EQ(std::tie(out[0].entry, out[0].start, out[0].end), std::make_tuple(std::uint64_t{0}, 5u, 9u));
  EXPECT_FALSE(out[0].name_entry);
  // A match of another detector's slice is not the deny list's.
  ASSERT_TRUE(collect_deny_list_candidate({.pattern = 3, .start = 5, .end = 9}, 0, 3, text, data, sources, out));
  EXPECT_EQ(out.size(), 1u);
}

// The stop and allowed word answers are kept per matched text for a run: a
// paragraph repeated gives each copy what the paragraph alone gives.
TEST(DenyListDetector, RepeatedWordsAnswerAsTheFirstTime) {
  auto data = deny_data({{"Will", {"person", "organization"}, {}, {"first-name", "deny-list"}},
                         {"May", {"person"}, {}, {"first-name"}},
                         {"Smith", {"person"}, {}, {"surname"}}});
  data.filters->stopwords = {"will"};
  data.filters->allow_list = {"may"};
  const std::string paragraph = "Will Smith and WILL met May Smith, will.\n\nMay\nSpringfield, IL 62704\n\n";
  using Placed = std::tuple<std::uint32_t, std::uint32_t, std::string, std::string>;
  const auto placed = [](const Findings& findings, std::uint32_t shift) {
    std::vector<Placed> out;
    for (const Finding& f : findings) out.emplace_back(f.start - shift, f.end - shift, f.label, f.text);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto once = detect(paragraph, data);
  ASSERT_TRUE(once) << once.error().message();
  ASSERT_FALSE(once->empty());
  std::string text;
  for (int i = 0; i < 3; ++i) text += paragraph;
  const auto thrice = detect(text, data);
  ASSERT_TRUE(thrice) << thrice.error().message();
  ASSERT_EQ(thrice->size(), 3 * once->size());
  for (std::uint32_t copy = 0; copy < 3; ++copy) {
    const auto shift = static_cast<std::uint32_t>(copy * paragraph.size());
    Findings part;
    for (const Finding& f : *thrice)
      if (f.start >= shift && f.start < shift + paragraph.size()) part.push_back(f);
    EXPECT_EQ(placed(part, shift), placed(*once, 0)) << copy;
  }
}

TEST(DenyListDetector, NestedLabelledSpansLoseTheirLabels) {
  const auto data = deny_data({{"Alpha Beta Gamma", {"organization"}, {}, {"deny-list"}},
                               {"Beta", {"organization"}, {"tag"}, {"custom-deny-list", "deny-list"}},
                               {"Alpha Beta", {"organization"}, {}, {"deny-list"}},
                               {"Gamma Delta", {"organization"}, {}, {"deny-list"}}});
  const auto found = detect("Alpha Beta Gamma Delta", data);
  ASSERT_TRUE(found) << found.error().message();
  // Beta and Alpha Beta are inside Alpha Beta Gamma; Gamma Delta only overlaps it.
  EXPECT_EQ(brief(*found), (Brief{{"tag", "Beta", 0.9},
                                  {"organization", "Alpha Beta Gamma", 0.9},
                                  {"organization", "Gamma Delta", 0.9}}));
}

// A span that ends where a wider one ends, from a later start, is inside
// it; two entries of one nested span both lose their labels, and two of the
// widest span both keep them, wherever the entries stand in the list.
TEST(DenyListDetector, NestedSpansSharingAnEndOrWrittenTwice) {
  const std::vector<Entry> entries = {{"Beta Gamma", {"organization"}, {}, {"deny-list"}},
                                      {"beta", {"location"}, {}, {"deny-list"}},
                                      {"Alpha Beta Gamma", {"organization"}, {}, {"deny-list"}},
                                      {"Beta", {"organization"}, {}, {"deny-list"}},
                                      {"alpha beta gamma", {"location"}, {}, {"deny-list"}}};
  for (const bool reversed : {false, true}) {
    std::vector<Entry> list = entries;
    if (reversed) std::reverse(list.begin(), list.end());
    const auto found = detect("Alpha Beta Gamma", deny_data(list));
    ASSERT_TRUE(found) << found.error().message();
    Brief got = brief(*found);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Brief{{"location", "Alpha Beta Gamma", 0.9}, {"organization", "Alpha Beta Gamma", 0.9}}));
  }
}

TEST(DenyListDetector, ExactRepeatsKeepTheirLabels) {
  const auto data = deny_data({{"Acme", {"organization"}, {}, {"deny-list"}},
                               {"acme", {"organization"}, {}, {"deny-list"}}});
  const auto found = detect("Acme", data);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 2u);
}

TEST(DenyListDetector, CapsSurnameCandidatesOnlyFeedTheFollowerRule) {
  const auto data = deny_data({{"John", {"person"}, {}, {"first-name"}}, {"Smith", {"person"}, {}, {"surname"}}});
  auto found = detect("Ask John SMITH now", data);
  ASSERT_TRUE(found);
  EXPECT_EQ(brief(*found), (Brief{{"person", "John SMITH", 0.9}}));
  found = detect("SMITH alone", data);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
}

// The word after a lone given name, read by its first two characters:
// letters of two and three bytes, a follower of one character, white space
// outside ASCII, ASCII controls that are no white space, a name at either
// end of the text, title-case digraphs, combining marks, letters of four
// bytes and letter-like numerals.
TEST(DenyListDetector, FollowersOfALoneGivenName) {
  const auto data = deny_data({{"John", {"person"}, {}, {"first-name"}}, {"Smith", {"person"}, {}, {"surname"}}});
  const std::pair<std::string, Brief> cases[] = {
      {"Ask John \u00d3lafsson now", {{"person", "John \u00d3lafsson", 0.5}}},
      {"Ask John \u0141ukasz", {{"person", "John \u0141ukasz", 0.5}}},
      {"Ask John \u1E00aa now", {{"person", "John \u1E00aa", 0.5}}},
      {"Ask John \u00c9a.", {{"person", "John \u00c9a", 0.5}}},
      {"Ask John \u00c9 now", {}},
      {"Ask John \u00e9mile now", {}},
      {"Ask John Q", {}},
      {"Ask John", {}},
      {"John", {}},
      {"John Ng", {{"person", "John Ng", 0.5}}},
      {"Ask John\u00a0Ng now", {{"person", "John", 0.5}}},
      {"Ask John Ng\u2028Lee", {{"person", "John Ng", 0.5}}},
      {"Ask John Ng\x1c Lee", {{"person", "John Ng\x1c Lee", 0.5}}},
      {"Ask John SMITH now", {{"person", "John SMITH", 0.9}}},
      {"Ask John SMITH\u00c9 now", {{"person", "John SMITH\u00c9", 0.5}}},
      {"Ask John SM\u00c9TH now", {{"person", "John SM\u00c9TH", 0.5}}},
      {"Ask John S\u00c9 now", {{"person", "John S\u00c9", 0.5}}},
      {"Ask John \u01C5a now", {}},
      {"Ask John \u01C4A now", {{"person", "John \u01C4A", 0.5}}},
      {"Ask John E\u0301mile now", {}},
      {"Ask John Ma\u0301rio now", {{"person", "John Ma\u0301rio", 0.5}}},
      {"Ask John A\u0308\u00c4 now", {}},
      {"Ask John \U0001D400b now", {{"person", "John \U0001D400b", 0.5}}},
      {"Ask John \u2160\u2161 now", {{"person", "John \u2160\u2161", 0.5}}},
  };
  for (const auto& [text, expected] : cases) {
    const auto found = detect(text, data);
    ASSERT_TRUE(found) << text;
    EXPECT_EQ(brief(*found), expected) << text;
  }
}

TEST(DenyListDetector, CityHeadPersonNeedsAnAddressLine) {
  const auto data = deny_data({{"Paris", {"person"}, {}, {"city-head-name"}}});
  EXPECT_TRUE(detect("Visit Paris Hilton", data)->empty());
  EXPECT_EQ(brief(*detect("Paris\nSpringfield, IL 62704", data)), (Brief{{"person", "Paris", 0.5}}));
}

TEST(DenyListDetector, SignatureLabelLineAllowsOneLineBreak) {
  const auto data = deny_data({{"John", {"person"}, {}, {"first-name"}}});
  EXPECT_EQ(brief(*detect("Signed by:\nJohn\nSmithers", data, {"signed by"})),
            (Brief{{"person", "John\nSmithers", 0.5}}));
  EXPECT_EQ(brief(*detect("Signed by:\nJohn\nSmithers", data, {})), (Brief{{"person", "John", 0.5}}));
  EXPECT_EQ(brief(*detect("Signed by\nJohn\nSmithers", data, {"signed by"})), (Brief{{"person", "John", 0.5}}));
}

// The signature rule is read where a line break follows the name; a line
// that starts inside a character fails the rule's read, and so the run,
// whether or not a line break follows. Only one line is crossed, whatever
// the line break. Matches are placed by hand, the texts not all being
// valid UTF-8.
TEST(DenyListDetector, SignatureRuleReadWhereALineBreakFollowsAndOnIllFormedLines) {
  const auto data = deny_data({{"John", {"person"}, {}, {"first-name"}}});
  struct Row {
    std::string text;
    bool fails;
    Brief found;
  };
  const std::vector<Row> rows = {
      {"Signed by:\nJohn\nSmithers", false, {{"person", "John\nSmithers", 0.5}}},
      {"Signed by:\nJohn Smithers", false, {{"person", "John Smithers", 0.5}}},
      {"Signed by:\nJohn", false, {}},  // a lone name without a follower
      {"Notes\nJohn\nSmithers, 2 Main St", false, {{"person", "John", 0.5}}},
      {"Signed by:\n\x80John\nSmithers", true, {}},
      {"Signed by:\n\x80John Smithers", true, {}},
      {"Signed by:\n\xA9 John Smithers", true, {}},
      {"\xE2\x80\xA9John\nSmithers", false, {{"person", "John", 0.5}}},
      {"Signed by:\nJohn\nSmithers\nJones", false, {{"person", "John\nSmithers", 0.5}}},
      {"Signed by:\nJohn\nSmithers\n\nJones", false, {{"person", "John\nSmithers", 0.5}}},
      {"Signed by:\r\nJohn\r\nSmithers\r\nJones", false, {{"person", "John\r\nSmithers", 0.5}}},
      {"Signed by:\xE2\x80\xA8John\xE2\x80\xA8Smithers\xE2\x80\xA8Jones", false,
       {{"person", "John\xE2\x80\xA8Smithers", 0.5}}},
      {"Signed by:\rJohn\rSmithers\rJones", false, {{"person", "John\rSmithers", 0.5}}},
      {"Signed by:\n\x80John\nSmithers\nJones", true, {}},
  };
  for (const Row& row : rows) {
    const std::size_t at = row.text.find("John");
    const std::vector<SearchMatch> matches = {
        {.pattern = 0, .start = static_cast<std::uint32_t>(at), .end = static_cast<std::uint32_t>(at + 4)}};
    const TextView view(row.text);
    const auto found = detect_deny_list(matches, 0, 1, view, data, Strings{"signed by"});
    ASSERT_EQ(!found, row.fails) << row.text;
    if (found) EXPECT_EQ(brief(*found), row.found) << row.text;
  }
}

// Inflected forms made by the dictionary are found in running text.
TEST(DenyListDetector, InflectedNamesFromTheDictionary) {
  vk::config::PipelineConfig pipeline;
  pipeline.enable_name_corpus = true;
  DenyListEntryFilters filters;
  filters.pipeline = &pipeline;
  filters.name_lists = {.first_names = {"Jana", "Jan", "Hans"}, .surnames = {"Novák", "Müller", "Nováková"}};
  DenyListDictionary dict;
  add_name_dictionary_entries(dict, filters);
  auto lists = finish_deny_list_dictionary(std::move(dict));
  ASSERT_TRUE(lists);
  CoreDenyListData data;
  data.originals = lists->originals;
  data.labels = nested(lists->labels);
  data.custom_labels = nested(lists->custom_labels);
  data.sources = nested(lists->sources);
  data.filters.emplace();
  data.filters->first_names = {"jan", "jana"};

  struct Case {
    std::string text;
    Brief expected;
  };
  const Case cases[] = {
      {"Dopis pro Janu Novákovou.", {{"person", "Janu Novákovou", 0.9}}},
      {"Dopis od Jana Nováka.", {{"person", "Jana Nováka", 0.9}}},
      {"Poděkování panu Müllerovi.", {}},
      {"Poděkování panu Janovi Müllerovi.", {{"person", "Janovi Müllerovi", 0.9}}},
      {"Dank an Hans Müllerovi.", {{"person", "Hans Müllerovi", 0.9}}},
  };
  for (const Case& c : cases) {
    const auto found = detect(c.text, data);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(brief(*found), c.expected) << c.text;
  }
}

// ---------------------------------------------------------------- person-name pass alone

DenyListCandidate candidate(std::string_view text, std::string_view word, bool name_entry = true) {
  DenyListCandidate c;
  const std::size_t at = text.find(word);
  c.text = std::string(word);
  c.start = static_cast<std::uint32_t>(at);
  c.end = static_cast<std::uint32_t>(at + word.size());
  c.name_entry = name_entry;
  return c;
}

// The map of the short word lists answers as the sorted lists do: texts of
// names, list words and followers in every letter case, hyphenated and
// dotted, ending anywhere, give the same findings with it and without it.
// Unsorted lists get no map.
TEST(DenyListDetector, WordMapAgreesWithTheSortedLists) {
  auto data = deny_data({{"John", {"person"}, {}, {"first-name"}},
                         {"Smith", {"person"}, {}, {"surname"}},
                         {"Paris", {"person", "address"}, {}, {"city-head-name"}},
                         {"Grant", {"person", "address"}, {}, {"surname"}},
                         {"Acme", {"organization"}, {}, {"deny-list"}}});
  auto& f = *data.filters;
  f.stopwords = {"grant", "the", "will"};
  f.allow_list = {"acme", "brown"};
  f.person_stopwords = {"group", "paris", "street"};
  f.sentence_starters = {"however", "then"};
  f.address_stopwords = {"grant", "paris"};
  f.street_types = {"street"};
  const auto words = make_deny_list_words(f);
  ASSERT_NE(words, nullptr);
  const std::vector<std::string> vocabulary = {
      "John", "JOHN", "Smith", "SMITH", "Paris", "Grant", "GRANT", "Acme", "The", "THE", "Will", "Brown", "BROWN",
      "Group", "Street", "However", "Then", "then", "Lee", "LEE", "J.", "van", "\u00c9mile", "and", "12345", "\n", ",",
      ":", "-", ".", "Smith-Grant", "John-Paris", "\u00c9MILE"};
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_words(rng, vocabulary, 14, 4);
    const TextView view(text);
    const auto matches = naive_matches(text, data);
    const auto slice_end = static_cast<std::uint32_t>(data.originals.size());
    const auto mapped = detect_deny_list(matches, 0, slice_end, view, data, {}, words.get());
    const auto sorted = detect_deny_list(matches, 0, slice_end, view, data, {}, nullptr);
    ASSERT_TRUE(mapped && sorted) << text;
    const auto spans = [](const Findings& found) {
      std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t, double>> out;
      for (const Finding& x : found) out.emplace_back(x.label, x.start, x.end, x.score);
      return out;
    };
    EXPECT_EQ(spans(*mapped), spans(*sorted)) << text;
  }
  f.stopwords = {"will", "the"};
  EXPECT_EQ(make_deny_list_words(f), nullptr);
}

// The map's key filter refuses a word only when no list holds it: every
// entry, in every letter case of its ASCII letters, gets past it, and the
// map answers each list as its sorted search does. Entries with capitals,
// outside ASCII, with digits and apostrophes.
TEST(DenyListWords, KeyFilterRefusesNoCaseFormOfAnEntry) {
  vk::prepared::CoreDenyListFilterData f;
  f.stopwords = {"grant", "o'neil", "the"};
  f.allow_list = {"ACME", "stra\u00dfe"};
  f.person_stopwords = {"group", "\u0130stanbul"};
  f.sentence_starters = {"however"};
  f.address_stopwords = {"12b", "grant"};
  const auto words = make_deny_list_words(f);
  ASSERT_NE(words, nullptr);
  const auto case_forms = [](const std::string& word) {
    std::vector<std::string> forms = {word, vk::unicode::to_lowercase(word), vk::unicode::to_uppercase(word)};
    std::string title = vk::unicode::to_lowercase(word);
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 32);
    forms.push_back(title);
    return forms;
  };
  std::vector<std::string> probes = {"brown", "Brown", "then", "grants", "gran", "", "12B", "O'NEIL", "o\u2019neil",
                                     "STRASSE", "stra\u00dfe", "\u0130STANBUL", "istanbul", "acme", "Acme", "ACME"};
  for (const auto& list : {f.stopwords, f.allow_list, f.person_stopwords, f.sentence_starters, f.address_stopwords}) {
    for (const std::string& entry : list) {
      for (const std::string& form : case_forms(entry)) probes.push_back(form);
    }
  }
  // A refused word is in no list as written or lowercased ("STRASSE", the
  // capitals of an entry outside ASCII, is not "stra\u00dfe" lowercased).
  for (const std::string& probe : probes) {
    const bool may_hold = words->may_hold_case_form_of(probe);
    for (const std::string& asked : {probe, vk::unicode::to_lowercase(probe)}) {
      for (const DenyListWords::List list : {DenyListWords::kStopword, DenyListWords::kAllowList,
                                             DenyListWords::kPersonStopword, DenyListWords::kSentenceStarter,
                                             DenyListWords::kAddressStopword}) {
        const bool listed = in_deny_list_words(f, nullptr, list, asked);
        EXPECT_EQ(in_deny_list_words(f, words.get(), list, asked), listed) << asked << " list " << int{list};
        if (listed) EXPECT_TRUE(may_hold) << probe;
      }
    }
  }
  for (const std::string probe : {"GRANT", "Grant", "O'Neil", "THE", "Acme", "12B", "However"})
    EXPECT_TRUE(words->may_hold_case_form_of(probe)) << probe;
  EXPECT_EQ(words->lists_of("grant"), DenyListWords::kStopword | DenyListWords::kAddressStopword);
  EXPECT_EQ(words->lists_of("ACME"), DenyListWords::kAllowList);
  EXPECT_EQ(words->lists_of("acme"), 0);  // the map holds the entries byte for byte
  EXPECT_TRUE(words->may_hold_case_form_of("acme"));
  EXPECT_TRUE(words->may_hold_case_form_of("\u00e9"));  // outside ASCII: not hashed
}

// Candidates collected over a whole match list (each entry's facts kept in a
// table sized to the list, entries sharing a slot) are those collected one
// match at a time; and the findings do not hang on the order the matches
// come in. The words put capitals outside ASCII, hyphens, apostrophes,
// and digits next to the names, and names at the text's ends.
TEST(DenyListDetector, CandidatesOfAListAgreeWithOneMatchAtATime) {
  std::vector<Entry> entries = {{"John", {"person"}, {}, {"first-name"}},
                                {"Smith", {"person"}, {}, {"surname"}},
                                {"\u0141ukasz", {"person"}, {}, {"first-name"}},
                                {"\u00c9mile", {"person", "organization"}, {"tag"}, {"first-name", "custom-deny-list"}},
                                {"Paris", {"person", "address"}, {}, {"city-head-name"}},
                                {"Grant", {"person", "address"}, {}, {"surname"}},
                                {"O'Neil", {"person"}, {}, {"surname"}},
                                {"Acme", {"organization"}, {"client"}, {"custom-deny-list"}},
                                {"Stra\u00dfe", {"address"}, {}, {"deny-list"}},
                                {"Jan", {"person"}, {}, {"first-name"}}};
  // Enough entries that the table's slots are shared.
  for (int k = 0; k < 12; ++k) entries.push_back({"Name" + std::string(1, static_cast<char>('a' + k)), {"person"}, {}, {"surname"}});
  auto data = deny_data(entries);
  data.filters->stopwords = {"grant"};
  data.filters->person_stopwords = {"paris"};
  const auto words = make_deny_list_words(*data.filters);
  const DenyListSourceFacts sources(data.sources.table);
  const std::vector<std::string> vocabulary = {
      "John", "JOHN", "Smith", "SMITH", "\u0141ukasz", "\u0141UKASZ", "\u0142ukasz", "\u00c9mile", "\u00c9MILE",
      "Paris", "Grant", "GRANT", "O'Neil", "O'NEIL", "Acme", "ACME", "Stra\u00dfe", "STRA\u00dfE", "Jan", "JAN",
      "Namea", "NAMEB", "Namec", "Named", "Namek", "Namel", "Smith-John", "Jan2", "2Jan", "-", "'", ",",
      ".", "\n", "and"};
  std::mt19937 rng(13);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_words(rng, vocabulary, 12, 3);
    auto matches = naive_matches(text, data);
    const auto slice_end = static_cast<std::uint32_t>(data.originals.size());
    std::vector<PackedDenyListCandidate> packed;
    ASSERT_TRUE(collect_packed_deny_list_candidates(matches, 0, slice_end, text, data, packed, words.get())) << text;
    std::vector<DenyListCandidate> one_by_one;
    for (const SearchMatch& m : matches)
      ASSERT_TRUE(collect_deny_list_candidate(m, 0, slice_end, text, data, sources, one_by_one)) << text;
    ASSERT_EQ(packed.size(), one_by_one.size()) << text;
    for (std::size_t i = 0; i < packed.size(); ++i) {
      const DenyListCandidate unpacked = unpack_deny_list_candidate(packed[i], text, data);
      EXPECT_EQ(unpacked, one_by_one[i])
          << text << " @" << i;
    }
    const TextView view(text);
    const auto in_order = detect_deny_list(matches, 0, slice_end, view, data, {}, words.get());
    std::shuffle(matches.begin(), matches.end(), rng);
    const auto shuffled = detect_deny_list(matches, 0, slice_end, view, data, {}, words.get());
    ASSERT_TRUE(in_order && shuffled) << text;
    EXPECT_EQ(brief(*in_order), brief(*shuffled)) << text;
  }
}

// Matches placed by hand, so that one entry is met at words the lists answer
// differently and under different kept-label questions: the answers kept for
// the entry's last match hold only for the same bytes and the same question.
TEST(DenyListDetector, AnswersKeptForAnEntryFollowItsMatchedText) {
  auto data = deny_data({{"Grant", {"person", "organization"}, {}, {"surname"}},
                         {"Mark", {"person"}, {"tag"}, {"first-name", "custom-deny-list"}},
                         {"Smith", {"person"}, {}, {"surname"}}});
  data.filters->stopwords = {"grant"};
  data.filters->allow_list = {"mark"};
  const auto words = make_deny_list_words(*data.filters);
  const DenyListSourceFacts sources(data.sources.table);
  const std::string text = "Grant Smith Grant Smith-Kay Smith Mark GRANT Smith Grant Kay-Smith Mark";
  const auto at = [&](std::uint32_t pattern, std::string_view word, std::size_t nth) {
    std::size_t p = text.find(word);
    for (; nth > 0; --nth) p = text.find(word, p + 1);
    return SearchMatch{.pattern = pattern, .start = static_cast<std::uint32_t>(p),
                       .end = static_cast<std::uint32_t>(p + word.size())};
  };
  // Each row: the matches of one list, in order.
  const std::vector<std::vector<SearchMatch>> rows = {
      {at(0, "Grant", 0), at(0, "Smith", 0), at(0, "Grant", 1), at(0, "Smith", 1)},
      {at(2, "Smith", 1), at(2, "Smith", 2), at(2, "Smith", 1), at(2, "Smith", 4)},
      {at(1, "Mark", 0), at(1, "Smith", 2), at(1, "Mark", 1), at(1, "GRANT", 0)},
      {at(0, "GRANT", 0), at(0, "Grant", 0), at(0, "Smith", 3), at(0, "Grant", 2)},
      {at(2, "Smith", 0), at(2, "Grant", 0), at(2, "Smith", 1), at(2, "Mark", 0), at(2, "Smith", 0)},
  };
  for (std::size_t row = 0; row < rows.size(); ++row) {
    std::vector<PackedDenyListCandidate> packed;
    ASSERT_TRUE(collect_packed_deny_list_candidates(rows[row], 0, 3, text, data, packed, words.get())) << row;
    std::vector<DenyListCandidate> one_by_one;
    for (const SearchMatch& m : rows[row])
      ASSERT_TRUE(collect_deny_list_candidate(m, 0, 3, text, data, sources, one_by_one)) << row;
    ASSERT_EQ(packed.size(), one_by_one.size()) << row;
    for (std::size_t i = 0; i < packed.size(); ++i)
      EXPECT_EQ(unpack_deny_list_candidate(packed[i], text, data), one_by_one[i]) << row << " @" << i;
  }
}

// The answers kept per distinct matched word (stop or allowed word) of a
// text naming hundreds of words, each several times and in both cases, among
// them the ones the lists hold: each answer as for the word alone.
TEST(DenyListDetector, ManyDistinctWordsAnswerAsOneMatchAtATime) {
  std::vector<Entry> entries;
  Strings stopwords, allowed;
  for (int i = 0; i < 700; ++i) {
    std::string name = "Q";
    for (int k = i, n = 0; n < 3; k /= 26, ++n) name += static_cast<char>('a' + k % 26);
    entries.push_back({name, {"person", "organization"}, {}, {i % 4 == 0 ? "surname" : "first-name"}});
    std::string lowered = vk::unicode::to_lowercase(name);
    if (i % 3 == 0) stopwords.push_back(lowered);
    if (i % 5 == 0) allowed.push_back(lowered);
  }
  auto data = deny_data(entries);
  std::sort(stopwords.begin(), stopwords.end());
  std::sort(allowed.begin(), allowed.end());
  data.filters->stopwords = {stopwords.begin(), stopwords.end()};
  data.filters->allow_list = {allowed.begin(), allowed.end()};
  const auto words = make_deny_list_words(*data.filters);
  ASSERT_NE(words, nullptr);
  const DenyListSourceFacts sources(data.sources.table);
  std::mt19937 rng(48);
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::string text;
  for (int pass = 0; pass < 3; ++pass) {
    std::shuffle(order.begin(), order.end(), rng);
    for (const std::size_t i : order) {
      text += pass == 2 && i % 7 == 0 ? vk::unicode::to_uppercase(entries[i].text) : entries[i].text;
      text += i % 11 == 0 ? ",\n" : " ";
    }
  }
  const auto matches = naive_matches(text, data);
  ASSERT_EQ(matches.size(), 3 * entries.size());
  const auto slice_end = static_cast<std::uint32_t>(data.originals.size());
  for (const DenyListWords* lists : {words.get(), static_cast<const DenyListWords*>(nullptr)}) {
    std::vector<PackedDenyListCandidate> packed;
    ASSERT_TRUE(collect_packed_deny_list_candidates(matches, 0, slice_end, text, data, packed, lists));
    std::vector<DenyListCandidate> one_by_one;
    for (const SearchMatch& m : matches)
      ASSERT_TRUE(collect_deny_list_candidate(m, 0, slice_end, text, data, sources, one_by_one));
    ASSERT_EQ(packed.size(), one_by_one.size());
    std::size_t labelled = 0;
    for (std::size_t i = 0; i < packed.size(); ++i) {
      const DenyListCandidate unpacked = unpack_deny_list_candidate(packed[i], text, data);
      EXPECT_EQ(unpacked, one_by_one[i]) << unpacked.text << " @" << i;
      labelled += unpacked.labels.empty() ? 0 : 1;
    }
    // Stop and allowed words lose their labels, the others keep them.
    EXPECT_GT(labelled, 0u);
    EXPECT_LT(labelled, packed.size());
  }
}

// The entry facts and answers kept for a run of 16 matches (8 sets of two
// places, entry e in set e % 8): entries 0, 8 and 16 share a set, as do 1
// and 9, and come back in turns, so that an entry is found in either place
// or pushed out and worked out again; each candidate is the one its match
// gives alone. The entries differ in sources, labels, custom labels and
// stop or allowed words, and are matched capitalised and in capitals.
TEST(DenyListDetector, EntriesSharingASetAnswerAsOneMatchAtATime) {
  std::vector<Entry> entries;
  const Strings sources[] = {{"surname"}, {"first-name"}, {"custom-deny-list", "first-name"}, {"city-head-name"}};
  for (int i = 0; i < 24; ++i) {
    std::string name = "Q";
    name += static_cast<char>('a' + i);
    name += "ndel";
    Strings custom;
    if (i % 3 == 2) custom = {"tag"};
    entries.push_back({name, i % 4 == 1 ? Strings{"person"} : Strings{"person", "organization"}, custom,
                       sources[i % 4]});
  }
  auto data = deny_data(entries);
  data.filters->stopwords = {vk::unicode::to_lowercase(entries[8].text)};
  data.filters->allow_list = {vk::unicode::to_lowercase(entries[16].text)};
  const auto words = make_deny_list_words(*data.filters);
  const DenyListSourceFacts sources_facts(data.sources.table);
  const std::uint32_t turns[] = {0, 8, 16, 0, 1, 8, 9, 16, 8, 0, 1, 16, 9, 0, 8, 16};
  std::string text;
  std::vector<SearchMatch> matches;
  for (std::size_t k = 0; k < std::size(turns); ++k) {
    const std::uint32_t e = turns[k];
    const std::string word = k % 5 == 4 ? vk::unicode::to_uppercase(entries[e].text) : entries[e].text;
    const auto start = static_cast<std::uint32_t>(text.size());
    text += word;
    text += k % 6 == 5 ? "-Kay " : " ";
    matches.push_back({.pattern = e, .start = start, .end = static_cast<std::uint32_t>(start + word.size())});
  }
  const auto slice_end = static_cast<std::uint32_t>(data.originals.size());
  for (const DenyListWords* lists : {words.get(), static_cast<const DenyListWords*>(nullptr)}) {
    std::vector<PackedDenyListCandidate> packed;
    ASSERT_TRUE(collect_packed_deny_list_candidates(matches, 0, slice_end, text, data, packed, lists));
    std::vector<DenyListCandidate> one_by_one;
    for (const SearchMatch& m : matches)
      ASSERT_TRUE(collect_deny_list_candidate(m, 0, slice_end, text, data, sources_facts, one_by_one));
    ASSERT_EQ(packed.size(), one_by_one.size());
    for (std::size_t i = 0; i < packed.size(); ++i)
      EXPECT_EQ(unpack_deny_list_candidate(packed[i], text, data), one_by_one[i]) << text << " @" << i;
    EXPECT_GT(packed.size(), 4u);
  }
}

TEST(PersonNames, GroupShapes) {
  CoreDenyListData data;
  data.filters.emplace();
  struct Case {
    std::string text;
    Strings words;
    Brief expected;
  };
  const Case cases[] = {
      {"Meet J. Smith.", {"J", "Smith"}, {{"person", "J. Smith", 0.9}}},
      {"Meet John F. Kennedy.", {"John", "Kennedy"}, {{"person", "John F. Kennedy", 0.9}}},
      {"Meet Smith, John.", {"Smith", "John"}, {}},
      {"Meet Ann\tLee.", {"Ann", "Lee"}, {{"person", "Ann", 0.5}}},
      {"Meet Ann  -  Lee.", {"Ann", "Lee"}, {}},  // a gap of five bytes
      {"Meet Ann - Lee.", {"Ann", "Lee"}, {{"person", "Ann - Lee", 0.9}}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<DenyListCandidate> candidates;
    for (const std::string& w : c.words) candidates.push_back(candidate(c.text, w));
    Findings findings;
    const TextView view(c.text);
    ASSERT_TRUE(detect_deny_list_person_names(findings, data, candidates, {}, {}, view)) << c.text;
    EXPECT_EQ(brief(findings), c.expected) << c.text;
  }
}

TEST(PersonNames, NameEntryRequired) {
  CoreDenyListData data;
  data.filters.emplace();
  const std::string text = "Dear Judge Smith Doe";
  Findings findings;
  std::vector<DenyListCandidate> only_titles{candidate(text, "Judge", false)};
  ASSERT_TRUE(detect_deny_list_person_names(findings, data, only_titles, {}, {}, TextView(text)));
  EXPECT_TRUE(findings.empty());
  std::vector<DenyListCandidate> mixed{candidate(text, "Smith"), candidate(text, "Judge", false)};
  ASSERT_TRUE(detect_deny_list_person_names(findings, data, mixed, {}, {}, TextView(text)));
  EXPECT_EQ(brief(findings), (Brief{{"person", "Judge Smith Doe", 0.9}}));
  // Without filters nothing is written.
  CoreDenyListData bare;
  Findings none;
  std::vector<DenyListCandidate> one{candidate(text, "Smith")};
  ASSERT_TRUE(detect_deny_list_person_names(none, bare, one, {}, {}, TextView(text)));
  EXPECT_TRUE(none.empty());
}

TEST(PersonNames, OffsetsOutsideTheTextFail) {
  CoreDenyListData data;
  data.filters.emplace();
  DenyListCandidate a = candidate("John Smith", "John");
  DenyListCandidate b = candidate("John Smith", "Smith");
  b.start = 20;
  b.end = 25;
  std::vector<DenyListCandidate> candidates{a, b};
  Findings findings;
  EXPECT_EQ(detect_deny_list_person_names(findings, data, candidates, {}, {}, TextView("John Smith")).error(),
            CoreError::byte_offset_out_of_bounds(20));
  EXPECT_TRUE(findings.empty());
}

// ---------------------------------------------------------------- address extension alone

Finding candidate_finding(std::string_view text, std::string_view word) {
  const auto c = candidate(text, word);
  return Finding{.label = "address", .text = c.text, .score = 0.9, .start = c.start, .end = c.end,
                 .source = FindingSource::DenyList};
}

TEST(AddressExtension, WidensNonCustomAddresses) {
  CoreDenyListData with;
  with.filters.emplace();
  with.filters->first_names = {"jan"};
  CoreDenyListData without;
  struct Case {
    std::string text;
    std::string word;
    bool filters;
    std::string covered;
  };
  const Case cases[] = {
      {"Jan Praha IV.", "Praha", true, "Praha"},
      {"Jan Praha IV.", "Praha", false, "Praha IV"},
      {"J. Jan Praha IV", "Praha", true, "Praha"},
      {"Mr Praha IV", "Praha", true, "Praha IV"},
      {"Hamburg Altona", "Hamburg", true, "Hamburg Altona"},
      {"Hamburg Altona", "Hamburg", false, "Hamburg"},
      {"Hamburg\tAltona", "Hamburg", true, "Hamburg\tAltona"},
      {"Hamburg ALTONA", "Hamburg", true, "Hamburg"},
      {"12345 - Berlin", "Berlin", true, "12345 - Berlin"},
      {"x 2345 - Berlin", "Berlin", true, "Berlin"},
      {"PSČ 110 00 Praha", "Praha", true, "110 00 Praha"},
      {"Praha 1 - Staré Město", "Praha", true, "Praha 1 - Staré Město"},
  };
  for (const Case& c : cases) {
    Findings findings{candidate_finding(c.text, c.word)};
    ASSERT_TRUE(extend_deny_list_addresses(findings, c.text, c.filters ? with : without)) << c.text;
    EXPECT_EQ(findings.front().text, c.covered) << c.text << c.filters;
    EXPECT_EQ(findings.front().text, c.text.substr(findings.front().start, findings.front().end - findings.front().start));
  }
}

}  // namespace
}  // namespace vk::core
