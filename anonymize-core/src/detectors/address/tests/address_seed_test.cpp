// Address-seed detector tests: letters from five countries with their
// scores, what a lone code finds, blocking spans, widening caps, the length
// check, offsets in multilingual text, the gate and the stage events.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <vk/core/address_seed.hpp>
#include <vk/core/support_data.hpp>
#include <vk/unicode.hpp>
#include <vk/pipeline/detector_table.hpp>

#include "../digit_matches.hpp"
#include "../digit_scan.hpp"
#include "screened_search.hpp"

namespace vk::core {
namespace {

namespace at = address_text;

const std::vector<std::string> kStreetTypes = {"straße", "str.", "street", "ave", "via", "piazza", "rua", "road"};

struct Built {
  std::shared_ptr<const AddressSeedData> data;
};

Built build(std::vector<std::string> boundary_words = {}, std::vector<std::string> cue_words = {"cep"},
            std::vector<std::string> units = {"suite", "apt.", "unit"},
            std::optional<std::vector<std::string>> standalone = std::nullopt) {
  config::BindingAddressSeedData section;
  section.boundary_words = std::move(boundary_words);
  section.br_cep_cue_words = std::move(cue_words);
  section.unit_abbreviations = std::move(units);
  section.directional_abbreviations = {"NW", "N", "S", "E", "W"};
  if (standalone) section.standalone_street = config::BindingStandaloneStreetData{*standalone};
  auto part = build_address_seed_data(std::move(section), {"CA", "DC", "NY"});
  EXPECT_TRUE(part.has_value());
  return Built{part->data};
}

std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Every whole-word occurrence of a street-type word (ASCII case-insensitive;
// "straße" also inside a compound, as the configured literal engine does),
// as literal matches of the street-type slice [100, 100 + n).
SearchMatches street_matches(std::string_view text) {
  SearchMatches out;
  const std::string lower = lower_ascii(std::string(text));
  for (std::size_t i = 0; i < kStreetTypes.size(); ++i) {
    const std::string& word = kStreetTypes[i];
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      const bool left = at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]));
      const bool right = end == lower.size() || !std::isalnum(static_cast<unsigned char>(lower[end])) ||
                         word.back() == '.';
      if (word == "straße" ? right : (left && right)) {
        out.push_back({vk::prepared::kLiteralMatch, static_cast<std::uint32_t>(100 + i), static_cast<std::uint32_t>(at),
                       static_cast<std::uint32_t>(end), 0});
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; });
  return out;
}

using CorePatternSliceForTest = vk::prepared::CorePatternSlice;

Finding finding(std::string_view text, std::string_view covered, std::string label, FindingSource source) {
  const auto at = text.find(covered);
  EXPECT_NE(at, std::string_view::npos) << covered;
  Finding f;
  f.label = std::move(label);
  f.text = std::string(covered);
  f.start = static_cast<std::uint32_t>(at);
  f.end = static_cast<std::uint32_t>(at + covered.size());
  f.source = source;
  f.score = 1.0;
  return f;
}

std::expected<AddressSeedResult, CoreError> detect(const AddressSeedData& data, std::string_view text,
                                                   const Findings& context = {}, bool count_boundaries = true) {
  const SearchMatches matches = street_matches(text);
  const AddressSeedInput input{matches,
                               text,
                               context,
                               {100, static_cast<std::uint32_t>(100 + kStreetTypes.size())},
                               nullptr,
                               count_boundaries};
  return detect_address_seeds(data, input);
}

void expect_valid(std::string_view text, const Findings& findings) {
  for (const Finding& f : findings) {
    ASSERT_LE(f.start, f.end);
    ASSERT_LE(f.end, text.size());
    EXPECT_TRUE(vk::unicode::is_char_boundary(text, f.start));
    EXPECT_TRUE(vk::unicode::is_char_boundary(text, f.end));
    EXPECT_EQ(f.text, text.substr(f.start, f.end - f.start));
    EXPECT_EQ(f.label, "address");
    EXPECT_EQ(f.source, FindingSource::Regex);
    EXPECT_FALSE(f.source_detail.has_value());
  }
}

struct LetterCase {
  const char* name;
  std::string text;
  std::string address;  // empty: nothing found
  double score;
};

TEST(AddressSeedDetector, LettersFromFiveCountries) {
  const Built built = build();
  const std::vector<LetterCase> cases = {
      {"german", "Hauptstraße 5, 10115 Berlin", "Hauptstraße 5, 10115 Berlin", 0.8},
      {"german letter", "Sehr geehrte Damen und Herren,\nbitte senden Sie es an Hauptstraße 5, 10115 Berlin. Danke.",
       "Hauptstraße 5, 10115 Berlin", 0.8},
      {"czech slash number", "Nádražní 1234/5, 110 00 Praha 1", "Nádražní 1234/5, 110 00 Praha 1", 0.8},
      {"italian cap after a street", "Piazza Duomo, 20121 Milano", "Piazza Duomo, 20121 Milano", 0.8},
      {"italian via never supports a cap", "Via Duomo, 20121 Milano", "", 0},
      {"italian house number", "Via Roma 1, 00100 Roma RM", "Via Roma 1, 00100 Roma RM", 0.8},
      {"brazilian cep after its cue", "Rua Augusta 1500, CEP 01310-100 São Paulo",
       "Rua Augusta 1500, CEP 01310-100 São Paulo", 0.8},
      {"brazilian cep without a cue", "Rua Augusta 1500, 01310-100 São Paulo", "", 0},
      {"us zip+4 with a state", "1600 Pennsylvania Ave NW, Washington, DC 20500-0003",
       "1600 Pennsylvania Ave NW, Washington, DC 20500-0003", 0.95},
      {"bare postal code", "Order 12345 was shipped", "", 0},
      {"zip+4 without state or support", "Reference 20500-0003 applies", "", 0},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = detect(*built.data, c.text);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    expect_valid(c.text, out->findings);
    if (c.address.empty()) {
      EXPECT_TRUE(out->findings.empty()) << out->findings.front().text;
      continue;
    }
    ASSERT_EQ(out->findings.size(), 1u);
    EXPECT_EQ(out->findings[0].text, c.address);
    EXPECT_DOUBLE_EQ(out->findings[0].score, c.score);
  }
}

TEST(AddressSeedDetector, EarlierFindingsAsSeeds) {
  const Built built = build();
  // A deny-list address gives a postal code and a place; a trigger address
  // supports a bare code.
  const std::string text = "Hauptstraße 5, 10115 Berlin";
  Findings context = {finding(text, "10115 Berlin", "address", FindingSource::DenyList)};
  auto out = detect(*built.data, text, context);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->findings.size(), 1u);
  EXPECT_EQ(out->findings[0].text, text);
  EXPECT_DOUBLE_EQ(out->findings[0].score, 0.95);  // street + postal code + place

  const std::string bare = "Delivery to Lindenhof 12345 tomorrow";
  Findings trigger = {finding(bare, "Lindenhof", "address", FindingSource::Trigger)};
  out = detect(*built.data, bare, trigger);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->findings.size(), 1u);
  EXPECT_DOUBLE_EQ(out->findings[0].score, 0.75);  // postal code + trigger address
}

TEST(AddressSeedDetector, BlockingLabelsStopACluster) {
  const Built built = build();
  const std::string text = "Bahnhofstraße 5, call our office today +49 30 1234567 about 10115 Berlin";
  struct Row {
    const char* label;
    bool found;
  };
  for (const Row& row : {Row{"phone number", false}, Row{"credit card number", true}}) {
    SCOPED_TRACE(row.label);
    Findings context = {finding(text, "+49 30 1234567", row.label, FindingSource::Regex)};
    auto out = detect(*built.data, text, context);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->findings.size(), row.found ? 1u : 0u);
  }
  // Widening to the right stops before a blocking span.
  const std::string phone = "Hauptstraße 5, 10115 Berlin +49 30 1234567";
  Findings context = {finding(phone, "+49 30 1234567", "phone number", FindingSource::Regex)};
  auto out = detect(*built.data, phone, context);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->findings.size(), 1u);
  EXPECT_EQ(out->findings[0].text, "Hauptstraße 5, 10115 Berlin");
}

TEST(AddressSeedDetector, ShortLabelBeforeAListedCaseNumberIsNotCounted) {
  const Built built = build();
  const std::string text = "Hauptstraße 5, Akte Az. 123/45, 10115 Berlin";
  vk::prepared::CoreDenyListFilterData filters;
  filters.number_abbrev_prefixes = {"az."};
  const Findings context = {finding(text, "123/45", "case number", FindingSource::Regex)};
  const BlockingIndex listed = collect_blocking_spans(context, text, &filters);
  ASSERT_EQ(listed.spans().size(), 1u);
  EXPECT_TRUE(listed.spans()[0].case_prefix_listed);
  EXPECT_FALSE(collect_blocking_spans(context, text, nullptr).spans()[0].case_prefix_listed);

  const SearchMatches matches = street_matches(text);
  const CorePatternSliceForTest slice{100, static_cast<std::uint32_t>(100 + kStreetTypes.size())};
  // Listed: "Akte Az." is left out of the gap, the case number only splits
  // softly, and both sides are scored with their group's evidence.
  auto out = detect_address_seeds(*built.data, {matches, text, context, slice, &filters});
  ASSERT_TRUE(out.has_value());
  std::vector<std::string> texts;
  for (const Finding& f : out->findings) texts.push_back(f.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Hauptstraße 5", "10115"}));  // a lone code is closed
  // Not listed: two counted words around the case number split hard.
  out = detect_address_seeds(*built.data, {matches, text, context, slice, nullptr});
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->findings.empty());
}

TEST(AddressSeedDetector, BoundaryPhraseWithoutItsRecordFailsTheRun) {
  auto index = build_boundary_phrase_index({"in the presence of"});
  ASSERT_TRUE(index.has_value());
  index->buckets.clear();  // the key engine's pattern 0 has no record now
  auto regex = [](std::string_view pattern) { return compile_limited_regex_text(pattern).value(); };
  const std::string particles = std::string(kParticleHouseNumberTemplate);
  const std::string particle_pattern =
      particles.substr(0, particles.find("{}")) + std::string(kHouseNumberParticles) +
      particles.substr(particles.find("{}") + 2);
  AddressSeedData data{.boundary_phrases = std::move(*index),
                       .postcode_pattern = regex(kPostcodePattern),
                       .br_cep_pattern = regex(kBrCepPattern),
                       .zip_plus_four_pattern = regex(kZipPlusFourPattern),
                       .house_number_tail_pattern = regex(kHouseNumberTailPattern),
                       .particle_house_number_pattern = regex(particle_pattern)};
  auto out = detect(data, "Hauptstraße 5, 10115 Berlin in the presence of");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), CoreErrorKind::SearchFailed);
  EXPECT_NE(out.error().message().find("boundary phrase pattern index is invalid"), std::string::npos);
  // The key engine matches inside words too ("Berlin"); without any key
  // match the run succeeds.
  out = detect(data, "Hauptstraße 5, 10115 Bonn");
  ASSERT_TRUE(out.has_value());
}

TEST(AddressSeedDetector, WideningStopsAtBoundariesAndSentenceEnds) {
  const Built plain = build();
  const Built bounded = build({"Kontakt", "in the presence of"});
  const Built spaced = build({" Kontakt", "c.f. x"});
  const std::string long_token(5000, 'x');
  struct Row {
    const char* name;
    const Built* built;
    std::string text;
    std::string address;
  };
  const std::vector<Row> rows = {
      {"no boundary", &plain, "Hauptstraße 5, 10115 Berlin Kontakt Herr Meier",
       "Hauptstraße 5, 10115 Berlin Kontakt Herr Meier"},
      {"boundary word", &bounded, "Hauptstraße 5, 10115 Berlin Kontakt Herr Meier", "Hauptstraße 5, 10115 Berlin"},
      {"boundary phrase", &bounded, "Hauptstraße 5, 10115 Berlin in  the presence of witnesses",
       "Hauptstraße 5, 10115 Berlin"},
      {"sentence end", &plain, "Hauptstraße 5, 10115 Berlin. Tel 030 123", "Hauptstraße 5, 10115 Berlin"},
      {"unit abbreviation is no sentence end", &plain, "At Main Street, 10115 Apt. Berlin",
       "At Main Street, 10115 Apt. Berlin"},
      {"blank line", &plain, "Hauptstraße 5, 10115 Berlin\n\nMit freundlichen Grüßen", "Hauptstraße 5, 10115 Berlin"},
      {"left widening stops at a label", &plain, "Contact: Lange Straße 5, 10115 Berlin",
       "Lange Straße 5, 10115 Berlin"},
      {"street and code on two lines", &plain, "Hauptstraße 5\n10115 Berlin", "Hauptstraße 5\n10115 Berlin"},
      {"boundary word inside a word", &bounded, "Hauptstraße 5, 10115 Berlin,Kontaktbüro Meier",
       "Hauptstraße 5, 10115 Berlin,Kontaktbüro Meier"},
      {"boundary word after punctuation", &bounded, "Hauptstraße 5, 10115 Berlin,Kontakt Meier",
       "Hauptstraße 5, 10115 Berlin"},
      {"phrase key inside a word", &bounded, "Hauptstraße 5, 10115 Berlin xin the presence of witnesses",
       "Hauptstraße 5, 10115 Berlin xin the presence of witnesses"},
      {"boundary near the end of the window", &bounded,
       "Hauptstraße 5, 10115 Berlin " + std::string(190, 'y') + " Kontakt",
       "Hauptstraße 5, 10115 Berlin " + std::string(190, 'y')},
      {"boundary after a long token", &bounded, "Hauptstraße 5, 10115 Berlin" + long_token + " Kontakt",
       "Hauptstraße 5, 10115 Berlin" + long_token.substr(0, 193)},
      {"word with white space", &spaced, "Hauptstraße 5, 10115 Berlin,  Kontakt Meier", "Hauptstraße 5, 10115 Berlin"},
      {"phrase key with a period", &spaced, "Hauptstraße 5, 10115 Berlin c.f.  x Meier", "Hauptstraße 5, 10115 Berlin"},
  };
  // Without the boundary count only the stretches after open clusters are
  // searched; the spans must be those of the whole-text search.
  for (const bool count_boundaries : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (count_boundaries ? ", whole text" : ", stretches"));
      auto out = detect(*row.built->data, row.text, {}, count_boundaries);
      ASSERT_TRUE(out.has_value()) << out.error().message();
      expect_valid(row.text, out->findings);
      ASSERT_EQ(out->findings.size(), 1u);
      EXPECT_EQ(out->findings[0].text, row.address);
    }
  }
}

// Addresses close together: the range widened after each later one lies
// inside the stretch searched for an earlier one, whose boundary positions
// answer it. The spans are those of the whole-text search, with a
// boundary word after each address, none after the last one, a phrase
// after the second only, or the text end.
TEST(AddressSeedDetector, BackToBackAddressesShareTheirBoundaries) {
  const Built bounded = build({"Kontakt", "in the presence of"});
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> addresses;
  };
  const std::vector<Row> rows = {
      {"a boundary after each",
       "Hauptstraße 5, 10115 Berlin Kontakt bitte schriftlich; Lindenweg 7, 20095 Hamburg Kontakt Schulz",
       {"Hauptstraße 5, 10115 Berlin", "Lindenweg 7, 20095 Hamburg"}},
      {"three in a row, the last unbounded",
       "Hauptstraße 5, 10115 Berlin Kontakt bitte schriftlich; Lindenweg 7, 20095 Hamburg Kontakt nur schriftlich; "
       "Marktstraße 9, 80331 München und mehr",
       {"Hauptstraße 5, 10115 Berlin", "Lindenweg 7, 20095 Hamburg", "Marktstraße 9, 80331 München und mehr"}},
      {"a phrase after the second only",
       "Hauptstraße 5, 10115 Berlin bitte schriftlich; Lindenweg 7, 20095 Hamburg in the presence of witnesses",
       {"Hauptstraße 5, 10115 Berlin bitte schriftlich; Lindenweg 7, 20095 Hamburg", "Lindenweg 7, 20095 Hamburg"}},
      {"at the text end", "Hauptstraße 5, 10115 Berlin Kontakt bitte schriftlich; Lindenweg 7, 20095 Hamburg",
       {"Hauptstraße 5, 10115 Berlin", "Lindenweg 7, 20095 Hamburg"}},
  };
  for (const bool count_boundaries : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (count_boundaries ? ", whole text" : ", stretches"));
      auto out = detect(*bounded.data, row.text, {}, count_boundaries);
      ASSERT_TRUE(out.has_value()) << out.error().message();
      expect_valid(row.text, out->findings);
      std::vector<std::string> found;
      for (const Finding& f : out->findings) found.push_back(f.text);
      EXPECT_EQ(found, row.addresses);
    }
  }
}

// Without the boundary count, the ranges after all open clusters are found
// first and their stretches searched in one go; the spans are those of the
// whole-text search: addresses far apart (many stretches), close together
// (stretches that overlap), a boundary word or phrase right after an
// address, at a stretch's end or inside a word, a phrase whose check reads
// past its stretch, a long token (a stretch too long: the whole text),
// line breaks and letters of more than one byte, and random texts of those
// pieces (CRLF and lone CR, ill-formed bytes beside numbers and words).
// Boundary words with White_Space at an edge, whose matches may hold it,
// are searched in the whole text.
TEST(AddressSeedDetector, StretchesSearchedTogetherAgreeWithTheWholeText) {
  const Built plain = build({"Kontakt", "Tel", "in the presence of"});
  const Built spaced = build({"Kontakt\n", " Tel", "in the presence of"});
  const Built* bounded = &plain;
  const auto spans = [&](const std::string& text, bool count_boundaries) {
    auto out = detect(*bounded->data, text, {}, count_boundaries);
    EXPECT_TRUE(out.has_value()) << out.error().message();
    std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> found;
    if (!out) return found;
    expect_valid(text, out->findings);
    for (const Finding& f : out->findings) found.emplace_back(f.start, f.end, f.score);
    return found;
  };
  const std::vector<std::string> pieces = {
      "Hauptstraße 5, 10115 Berlin", "Lindenweg 7, 20095 Hamburg", "Via Roma 3, 00184 Roma", " Kontakt ", "Kontakt",
      " Tel 030 ", " in the presence of witnesses", " in the", " presence", " ", "\n", "\n\n", "bitte schriftlich; ",
      "xKontakt ", ", ", "Größe ", "\r", "\xff" "7 ", "Kontakt\xc3", std::string(120, 'y') + " ", ". Danach ", "\r\n",
      std::string(4200, 'z')};
  std::vector<std::string> texts = {
      "",
      "Hauptstraße 5, 10115 Berlin Kontakt",
      "Hauptstraße 5, 10115 Berlin" + std::string(600, ' ') + "Lindenweg 7, 20095 Hamburg Tel 040",
      "Hauptstraße 5, 10115 Berlin Tel. Lindenweg 7, 20095 Hamburg in the presence of x",
      "Hauptstraße 5, 10115 Berlin in the\npresence of x; Via Roma 3, 00184 Roma" + std::string(5000, 'q') +
          " Kontakt",
      // A boundary word that ends a stretch searched before another (the
      // blank line after it ends the range): the character put between the
      // stretches must end a word as the White_Space there does.
      "Hauptstraße 5, 10115 Berlin Kontakt\n\n" + std::string(600, ' ') + "Lindenweg 7, 20095 Hamburg Tel 040",
      "Hauptstraße 5, 10115 Berlin Tel\n\nLindenweg 7, 20095 Hamburg Kontakt",
  };
  std::mt19937 rng(2026);
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 24);
    for (int k = 0; k < count; ++k) text += pieces[rng() % (pieces.size() - (i % 4 == 0 ? 0 : 1))];
    texts.push_back(std::move(text));
  }
  for (const Built* built : {&plain, &spaced}) {
    bounded = built;
    for (const std::string& text : texts) {
      SCOPED_TRACE(text.size() > 300 ? text.substr(0, 300) : text);
      EXPECT_EQ(spans(text, false), spans(text, true)) << (built == &plain ? "plain" : "spaced") << " words";
    }
  }
}

TEST(AddressSeedDetector, LengthBetweenFiveAndThreeHundredUnits) {
  const Built built = build();
  struct Row {
    std::string place;
    std::string trigger;
    bool found;
  };
  const std::vector<Row> rows = {
      {"Ul", "A", false},  // 4 units
      {"Ulm", "A", true},  // 5 units
      {std::string(150, 'P'), std::string(149, 'T'), true},   // 300 units
      {std::string(150, 'P'), std::string(150, 'T'), false},  // 301 units
      {"𝒫𝒫", "A", true},  // 2 characters above U+FFFF: 4 + 1 + 1 units
  };
  for (const Row& row : rows) {
    const std::string text = row.place + " " + row.trigger;
    SCOPED_TRACE(text.size());
    Findings context = {finding(text, row.place, "address", FindingSource::DenyList)};
    Finding trigger = finding(text, row.trigger, "address", FindingSource::Trigger);
    trigger.start = static_cast<std::uint32_t>(row.place.size() + 1);
    trigger.end = static_cast<std::uint32_t>(text.size());
    context.push_back(trigger);
    auto out = detect(*built.data, text, context);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->findings.size(), row.found ? 1u : 0u);
  }
}

TEST(AddressSeedDetector, OffsetsInMultilingualText) {
  const Built built = build();
  const std::string address = "Hauptstraße 5, 10115 Berlin";
  for (const std::string prefix : {"Ünïcödé: ", "東京都の住所: ", "😀🎉 an: ", "Ελληνικά 😀 日本: "}) {
    const std::string text = prefix + address + ". Danke 😀";
    SCOPED_TRACE(text);
    auto out = detect(*built.data, text);
    ASSERT_TRUE(out.has_value());
    expect_valid(text, out->findings);
    ASSERT_EQ(out->findings.size(), 1u);
    EXPECT_EQ(out->findings[0].start, prefix.size());
    EXPECT_EQ(out->findings[0].text, address);
  }
}

TEST(AddressSeedDetector, StandaloneStreetWidensToTheHouseNumber) {
  const Built built = build({}, {}, {}, std::vector<std::string>{"street", "road"});
  const std::string text = "Contact: 12 Main Street today";
  auto out = detect(*built.data, text);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->findings.size(), 1u);
  EXPECT_EQ(out->findings[0].text, "12 Main Street");
  EXPECT_DOUBLE_EQ(out->findings[0].score, 0.65);
  // Without the standalone section a lone street is dropped.
  const Built plain = build();
  out = detect(*plain.data, text);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->findings.empty());
}

TEST(AddressSeedDetector, ClustersSplitByDistanceAndWords) {
  const Built built = build();
  const std::string near = "Main Street 5, near the old Town Hall, 10115 Berlin";
  auto seeds = detect(*built.data, near);
  ASSERT_TRUE(seeds.has_value());
  EXPECT_EQ(seeds->findings.size(), 1u);

  // Street seeds 151 units apart stay apart; the later postal code has no
  // street beside it.
  const std::string far = "Hauptstraße 5, " + std::string(151, 'x') + " 10115 Berlin";
  auto out = detect(*built.data, far);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->findings.empty());
}

TEST(AddressTextPredicates, UnitsBlankLinesAndTokens) {
  const std::string ascii(151, 'a');
  EXPECT_FALSE(at::within_utf16_distance(ascii, 0, 151, 150));
  std::string two_byte;
  for (int i = 0; i < 76; ++i) two_byte += "ä";
  EXPECT_TRUE(at::within_utf16_distance(two_byte, 0, 152, 150));
  // Distances right at the bound of three bytes a unit, and past it: BMP
  // characters of three bytes, four-byte characters of two units, and
  // ill-formed bytes of one unit each.
  const auto repeat = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  const struct {
    std::string text;
    bool within;  // all of `text` at most 50 units
  } kSpans[] = {
      {repeat("\u20ac", 50), true},        {repeat("\u20ac", 51), false},
      {repeat("\U0001F600", 25), true},    {repeat("\U0001F600", 26), false},
      {repeat("\u20ac", 49) + "ab", false}, {repeat("\x80", 50), true},
      {repeat("\x80", 51), false},          {repeat("\u20ac", 25) + repeat("\U0001F600", 12) + "a", true},
  };
  for (const auto& span : kSpans) {
    EXPECT_EQ(at::within_utf16_distance(span.text, 0, span.text.size(), 50), span.within) << span.text.size();
    EXPECT_EQ(at::within_utf16_distance(span.text, span.text.size(), 0, 50), span.within) << span.text.size();
    if (vk::unicode::is_valid_utf8(span.text)) {
      EXPECT_EQ(at::within_utf16_distance(span.text, 0, span.text.size(), 50, true), span.within) << span.text.size();
    }
  }

  EXPECT_FALSE(at::contains_blank_line("a\r\nb"));
  EXPECT_TRUE(at::contains_blank_line("a\r\n\r\nb"));
  EXPECT_TRUE(at::contains_blank_line("a\n \t\nb"));
  EXPECT_FALSE(at::contains_blank_line("a\nx\nb"));
  EXPECT_TRUE(at::contains_blank_line("a\fb"));

  const OrderedWordSet directional = {"NW"};
  EXPECT_FALSE(at::has_sentence_end("see p.5", directional));
  EXPECT_TRUE(at::has_sentence_end(" . ", directional));
  EXPECT_TRUE(at::has_sentence_end("Berlin. Tel", directional));
  const auto words = at::measure_gap_words("12 the Main and", directional);
  EXPECT_EQ(words.words, 1u);
  EXPECT_EQ(words.letters, 4u);

  for (const char* ok : {"12", "12a", "12-14", "3/5b"}) EXPECT_TRUE(at::is_unit_number_token(ok)) << ok;
  for (const char* bad : {"12ab", "a12", "1234567890123/4", "12-"}) EXPECT_FALSE(at::is_unit_number_token(bad)) << bad;

  const std::string opener = "Main St, (";
  EXPECT_EQ(at::trim_end_address_openers(opener, 0, opener.size()), 7u);
}

// The blank-line test passes eight ASCII bytes at a time away from a line
// break; it must answer as the walk over every character: breaks of one to
// three bytes, \r\n as one break, white space of every width between
// breaks, words between them, long runs before and after, ill-formed bytes.
TEST(AddressTextPredicates, BlankLinesAsTheCharacterWalkFindsThem) {
  const auto walk = [](std::string_view s) {
    bool seen_break = false;
    for (std::size_t i = 0; i < s.size();) {
      const address_chars::Char c = address_chars::char_at(s, i);
      i += c.len;
      if (c.cp == 0x0C || c.cp == 0x2029) return true;
      if (c.cp == '\n' || c.cp == '\r' || c.cp == 0x2028) {
        if (seen_break) return true;
        seen_break = true;
        if (c.cp == '\r' && i < s.size() && s[i] == '\n') ++i;
        continue;
      }
      if (!address_chars::is_space(c.cp)) seen_break = false;
    }
    return false;
  };
  const std::vector<std::string> pieces = {
      "abcdefghijk", "x", " ", "\t", "\v", "\n", "\r", "\r\n", "\f", "\xe2\x80\xa8", "\xe2\x80\xa9",
      "\xc2\xa0", "\xe2\x80\x83", "\xc3\xa4", "\xff", "\x85", std::string(17, ' ')};
  std::mt19937 rng(48);
  std::size_t blank = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (std::size_t n = rng() % 14; n > 0; --n) text += pieces[rng() % pieces.size()];
    const bool expected = walk(text);
    blank += expected ? 1 : 0;
    ASSERT_EQ(at::contains_blank_line(text), expected) << testing::PrintToString(text);
  }
  EXPECT_GT(blank, 2000u);
}

TEST(AddressTextPredicates, UnitDesignators) {
  const Built built = build({}, {}, {"suite", "apt.", "unit"});
  for (const char* ok : {"Suite 200", "Apt. #4B", "Unit 12-14", "Unit IV"}) {
    EXPECT_TRUE(at::match_unit_designator(*built.data, ok, 0).has_value()) << ok;
  }
  for (const char* bad : {"Suite ABCD", "Suite\n\n200", "Room 5"}) {
    EXPECT_FALSE(at::match_unit_designator(*built.data, bad, 0).has_value()) << bad;
  }
  const Built apt = build({}, {}, {"apt"});
  EXPECT_FALSE(at::match_unit_designator(*apt.data, "Apt. 4", 0).has_value());
  EXPECT_TRUE(at::match_unit_designator(*apt.data, "Apt 4", 0).has_value());
}

TEST(AddressSeedCollection, StreetNumberSeeds) {
  const Built built = build();
  struct Row {
    std::string text;
    std::string seed;  // empty: no street-number seed
  };
  const std::vector<Row> rows = {
      {"Bahnhofstraße 5,", "Bahnhofstraße 5"},
      {"Bahnhofstraße  5\n", "Bahnhofstraße 5"},
      {"Bahnhofstraße 5 und", ""},
      {"Ab 5,", ""},
      {"Weg 12/3,", "Weg 12/3"},
      {"Weg 12/,", ""},
      {"Weg\t7,", "Weg 7"},
      {"Weg\xc2\xa0" "7,", "Weg 7"},
      {"Weg \xc2\xa0" "7\n", "Weg 7"},
      {"Weg x7,", ""},
      {"Weg.7,", ""},
      {"aWeg 7,", ""},
      {"\xc3\xa9Weg 7,", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Findings none;
    const AddressSeedInput input{{}, row.text, none, {}, nullptr};
    SeedStageStats stats{};
    auto seeds = collect_address_seeds(*built.data, input, BlockingIndex(), stats);
    ASSERT_TRUE(seeds.has_value());
    const bool has = std::any_of(seeds->begin(), seeds->end(),
                                 [&](const Seed& s) { return s.kind == SeedKind::Street && s.text == row.seed; });
    EXPECT_EQ(has, !row.seed.empty());
    EXPECT_EQ(stats[static_cast<std::size_t>(SeedStage::StreetNumbers)].count, row.seed.empty() ? 0u : 1u);
  }
}

// The street-number rule read forward from every capital letter, character
// by character: the slow twin of the scan that starts from the digits.
std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> street_numbers_by_rule(std::string_view text) {
  using namespace address_chars;
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> out;
  for (std::size_t here = 0; here < text.size(); here += char_at(text, here).len) {
    if (!vk::text::is_upper_letter(char_at(text, here).cp)) continue;
    if (here > 0 && is_word(char_before(text, here).cp)) continue;
    std::size_t w = here + char_at(text, here).len, lowers = 0;
    for (Char d = char_at(text, w); d.len != 0 && vk::text::is_lower_letter(d.cp) &&
                                    vk::text::is_alphabetic_letter(d.cp);
         d = char_at(text, w)) {
      w += d.len;
      ++lowers;
    }
    std::size_t q = w;
    while (q < text.size() && is_space(char_at(text, q).cp)) q += char_at(text, q).len;
    if (lowers < 2 || q == w) continue;
    auto digits_from = [&](std::size_t at) {
      std::size_t end = at;
      while (end < text.size() && end - at < 5 && is_ascii_digit(static_cast<unsigned char>(text[end]))) ++end;
      return end;
    };
    std::size_t r = digits_from(q);
    if (r == q) continue;
    if (r < text.size() && text[r] == '/' && digits_from(r + 1) > r + 1) r = digits_from(r + 1);
    std::size_t t = r;
    while (t < text.size() && text[t] != '\n' && is_space(char_at(text, t).cp)) t += char_at(text, t).len;
    if (t == text.size() || (text[t] != ',' && text[t] != '\n')) continue;
    out.emplace_back(std::string(text.substr(here, w - here)) + " " + std::string(text.substr(q, r - q)), here, r);
  }
  return out;
}

// The street-number seeds are the rule's on text of capitals and lower-case
// letters of one to four bytes (letters with only one of the two case
// properties, titlecase, a capital that is a symbol), combining marks, white
// space of several kinds, line feeds, digits, slashes, commas and word
// characters: at the text's start and end, over several lines, before and
// after other numbers; and on text with ill-formed bytes.
TEST(AddressSeedCollection, StreetNumbersAsTheRuleReadsThem) {
  // The scan from the digits reads the word backwards and takes the
  // character before its lower-case letters as the capital: right only
  // while no code point has both case properties.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_FALSE(vk::text::is_upper_letter(c) && vk::text::is_lower_letter(c)) << static_cast<std::uint32_t>(c);
  }
  const Built built = build();
  const std::vector<std::string> pieces = {
      "Weg", "Hauptstra\xc3\x9f" "e", "\xc3\x9clica", "\xc3\x89" "cole", "\xe2\x92\xb6" "bc", "\xe2\x93\x90\xe2\x93\x91",
      "\xc7\x85" "ab", "\xc2\xaa" "b", "a", "Ab", "\xf0\x9d\x90\x80" "xy", "\xd0\x9c\xd0\xb8\xd1\x80", "_",
      // Combining marks: an acute (no case) and the ypogegrammeni (lower-case).
      "\xcc\x81", "e\xcc\x81", "\xcd\x85",
      " ", " ", "\t", "\n", "\xc2\xa0", "\xe2\x80\x83", "\r", "5", "12", "123456", "2/4", "/", ",", ".",
      "-", "7\n", " 8,",
  };
  const std::vector<std::string> fixed = {
      "Weg 7\n", "Weg 7", "x Weg 7,", "Weg\n7\n", "Weg \n 12/3 ,", "\xc3\x9clica 12,", "1 Weg 2, Am 3,\nAb 12,",
      "\xe2\x92\xb6" "bc 5,", "\xc7\x85" "ab 5,", "Weg 123456,", "Weg 12345/67890\n", "Weg 1/,",
      // Blanks after the number: up to a comma, a CR LF, a no-break space, a
      // slash, a letter or the text end.
      "Weg 7 \t,", "Weg 7 \r\n", "Weg 7\r", "Weg 7 \xc2\xa0,", "Weg 7 /8,", "Weg 7/ 8,", "Weg 7 x,", "Weg 7  ",
      // Ill-formed bytes: before the word, inside it, before the number.
      "\xffWeg 7,", "Weg 7,\xff", "\xc3Weg 7,", "We\xc3g 7,", "Weg\xc3 7,", "Weg \xe2\x80 7,", "\x9cWeg 7\n",
  };
  std::mt19937 random(48);
  std::vector<std::string> texts = fixed;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const std::size_t n = 1 + random() % 12;
    for (std::size_t k = 0; k < n; ++k) text += pieces[random() % pieces.size()];
    texts.push_back(std::move(text));
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Findings none;
    // The text checked here, and its form as the caller's text facts tell it.
    const std::optional<bool> told = vk::unicode::is_valid_utf8(text);
    for (const std::optional<bool> utf8 : {std::optional<bool>{}, told}) {
      const AddressSeedInput input{{}, text, none, {}, nullptr, true, utf8};
      SeedStageStats stats{};
      auto seeds = collect_address_seeds(*built.data, input, BlockingIndex(), stats);
      ASSERT_TRUE(seeds.has_value());
      std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> found;
      for (const Seed& seed : *seeds) {
        if (seed.kind == SeedKind::Street) found.emplace_back(seed.text, seed.start, seed.end);
      }
      EXPECT_EQ(found, street_numbers_by_rule(text)) << (utf8 ? "told" : "checked");
    }
  }
}

// The street-number and code scans find the same seeds, shifted, whatever
// the bytes before them (put before the street and again before the code):
// ASCII, Latin letters of two bytes, digits and capitals that open no seed,
// and ill-formed bytes (the text then read by words, not by digit runs).
TEST(AddressSeedCollection, SameSeedsAtEveryByteOffset) {
  const Built built = build();
  const std::vector<std::string> fillers = {"", "x", "ab, cd.", "12345678 9", "é", "ÄÖÜ äöü", "AB cd EF",
                                            "lorem ipsum dolor sit amet", "\xff", "12\xc3"};
  const std::string street = " Corso 5, Italia";
  const std::string code = "\nI-00100 Roma; Weg 7\n";
  // Seeds with starts as without the filler, and the three stage counts.
  auto seeds_of = [&](const std::string& head) {
    const std::string text = head + street + head + code;
    const std::size_t second = 2 * head.size() + street.size();
    const Findings none;
    const AddressSeedInput input{{}, text, none, {}, nullptr};
    SeedStageStats stats{};
    auto seeds = collect_address_seeds(*built.data, input, BlockingIndex(), stats);
    EXPECT_TRUE(seeds.has_value());
    std::vector<std::tuple<std::string, std::uint64_t, SeedKind>> out;
    for (const Seed& s : seeds.value_or(std::vector<Seed>{})) {
      out.emplace_back(s.text, s.start - (s.start >= second ? 2 : 1) * head.size(), s.kind);
    }
    for (SeedStage stage : {SeedStage::StreetNumbers, SeedStage::PostalCodes, SeedStage::ItalianCap}) {
      out.emplace_back("stage", stats[static_cast<std::size_t>(stage)].count, SeedKind::Street);
    }
    return out;
  };
  const auto expected = seeds_of("");
  const auto has = [&](std::string_view text, SeedKind kind) {
    return std::any_of(expected.begin(), expected.end(),
                       [&](const auto& s) { return std::get<0>(s) == text && std::get<2>(s) == kind; });
  };
  ASSERT_TRUE(has("Corso 5", SeedKind::Street));
  ASSERT_TRUE(has("Weg 7", SeedKind::Street));
  ASSERT_TRUE(has("00100", SeedKind::PostalCode));  // a code only the Italian scan takes after a dash
  for (const std::string& filler : fillers) {
    for (std::size_t pad = 0; pad < 17; ++pad) {
      const std::string head = std::string(pad, '.') + filler;
      SCOPED_TRACE(head);
      EXPECT_EQ(seeds_of(head), expected);
    }
  }
}

// A code taken after a dash needs a street within 80 UTF-16 units: the
// units between are counted as characters, two-byte letters one unit each
// and, in a text with ill-formed bytes, each stray byte one unit (never
// passed over as the tail of a character).
TEST(AddressSeedCollection, CodeSupportDistanceCountsStrayBytes) {
  const Built built = build();
  const auto repeat = [](std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  // "Corso 5, " (9 units), the gap, then " I-" (3 units) before the code.
  const struct {
    std::string gap;
    bool supported;
  } kCases[] = {
      {repeat("x", 68), true},         {repeat("x", 69), false},       {repeat("\xc3\xa9", 68), true},
      {repeat("\xc3\xa9", 69), false}, {repeat("\x80", 68), true},     {repeat("\x80", 69), false},
      {repeat("\xbf", 90), false},     {repeat("\xe2\x82", 34), true}, {repeat("\xe2\x82", 35), false},
      {repeat("\xf0\x9f\x98", 30) + repeat("\x80", 30), false},
  };
  for (const auto& c : kCases) {
    const std::string text = "Corso 5, " + c.gap + " I-00100 Roma";
    SCOPED_TRACE(testing::PrintToString(c.gap.substr(0, 6)) + " x" + std::to_string(c.gap.size()));
    const Findings none;
    const AddressSeedInput input{{}, text, none, {}, nullptr};
    SeedStageStats stats{};
    auto seeds = collect_address_seeds(*built.data, input, BlockingIndex(), stats);
    ASSERT_TRUE(seeds.has_value());
    const bool has_code = std::any_of(seeds->begin(), seeds->end(), [](const Seed& s) {
      return s.kind == SeedKind::PostalCode && s.text == "00100";
    });
    EXPECT_EQ(has_code, c.supported);
  }
}

TEST(AddressSeedCollection, ScoresFromEvidence) {
  const Built built = build();
  struct Row {
    std::vector<SeedKind> kinds;
    double score;
  };
  const std::vector<Row> rows = {
      {{SeedKind::Street, SeedKind::PostalCode}, 0.8},
      {{SeedKind::Street, SeedKind::PostalCode, SeedKind::Place}, 0.95},
      {{SeedKind::Street, SeedKind::Place, SeedKind::TriggerAddress}, 0.9},
      {{SeedKind::PostalCode, SeedKind::State}, 0.8},
      {{SeedKind::Place, SeedKind::State}, 0.8},
      {{SeedKind::Street, SeedKind::TriggerAddress}, 0.75},
      {{SeedKind::PostalCode, SeedKind::TriggerAddress}, 0.75},
  };
  const std::string text(64, 'x');
  for (const Row& row : rows) {
    AddressCluster cluster;
    std::uint64_t at = 0;
    for (SeedKind kind : row.kinds) {
      cluster.seeds.push_back({"x", at, at + 1, kind});
      at += 2;
    }
    cluster.end = at - 1;
    const std::vector<std::uint8_t> flags = address_group_flags(std::span(&cluster, 1));
    auto score = score_address_cluster(cluster, flags, *built.data, text);
    ASSERT_TRUE(score.has_value());
    EXPECT_DOUBLE_EQ(score->score, row.score);
  }
  AddressCluster places;
  places.seeds = {{"x", 0, 1, SeedKind::Place}, {"y", 2, 3, SeedKind::Place}};
  places.end = 3;
  EXPECT_FALSE(score_address_cluster(places, address_group_flags(std::span(&places, 1)), *built.data, text));
}

// Findings of the fifteen blocking labels, and of no other label (labels
// of a blocking label's length among them), block.
TEST(AddressBlockingIndex, BlockingLabels) {
  const std::string text = "x";
  const std::vector<std::pair<std::string, bool>> labels = {
      {"date", true}, {"iban", true}, {"person", true}, {"case number", true}, {"birth number", true},
      {"phone number", true}, {"organization", true}, {"date of birth", true}, {"email address", true},
      {"registration number", true}, {"bank account number", true}, {"identity card number", true},
      {"social security number", true}, {"tax identification number", true},
      {"national identification number", true}, {"address", false}, {"money", false}, {"", false},
      {"Date", false}, {"dates", false}, {"persons", false}, {"postal number", false},
      {"passport number", false}, {std::string(70, 'd'), false}};
  for (const auto& [label, blocks] : labels) {
    const Findings one = {finding(text, "x", label, FindingSource::Regex)};
    EXPECT_EQ(collect_blocking_spans(one, text, nullptr).spans().size(), blocks ? 1u : 0u) << label;
  }
}

TEST(AddressBlockingIndex, Queries) {
  const BlockingIndex index({{10, 20, false, false}, {30, 35, true, false}, {5, 50, false, false}});
  EXPECT_EQ(index.max_end_starting_in(6, 31), 35u);
  EXPECT_EQ(index.max_end_starting_in(0, 6), 50u);
  EXPECT_FALSE(index.max_end_starting_in(36, 60));
  EXPECT_TRUE(index.overlaps(40, 45));
  EXPECT_FALSE(index.overlaps(50, 60));
  EXPECT_EQ(index.spans_reaching(21, 40).size(), 2u);  // [5,50) and [30,35)
  auto last = index.last_ending_at_or_before(34);
  ASSERT_TRUE(last);
  EXPECT_EQ(index.spans()[*last].end, 20u);
  const BlockingIndex empty;
  EXPECT_FALSE(empty.overlaps(0, 100));
  EXPECT_TRUE(empty.spans_reaching(0, 100).empty());
}

// The index against plain scans over random spans, given in any order and
// in text order (as findings mostly come, which the index keeps as given).
TEST(AddressBlockingIndex, AgreesWithPlainScans) {
  std::uint64_t state = 12345;
  auto next = [&](std::uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % n;
  };
  const auto by_start = [](const BlockingSpan& x, const BlockingSpan& y) { return x.start < y.start; };
  for (int round = 0; round < 300; ++round) {
    // In order; in any order; (as the findings come, one row per detector)
    // a few rows each in order, some long enough for many spans to share a
    // start or an end; and in order with some spans ending before they
    // start, which the walk back over the start order cannot rely on.
    std::vector<BlockingSpan> spans;
    const int shape = round % 4;
    const std::uint64_t rows = shape == 2 ? 1 + next(6) : 1;
    for (std::uint64_t row = 0; row < rows; ++row) {
      const std::size_t row_start = spans.size();
      const std::uint64_t count = next(shape == 2 && round % 2 == 0 ? 300 : 40);
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t start = next(200);
        const std::uint64_t length = next(30);
        if (shape == 3 && next(4) == 0) {
          spans.push_back({start, start - std::min(start, length), false, false});
        } else {
          spans.push_back({start, start + length, false, false});
        }
      }
      if (shape != 1) std::stable_sort(spans.begin() + static_cast<std::ptrdiff_t>(row_start), spans.end(), by_start);
    }
    // Built at once, and deferred: gathered by the first question, once.
    const BlockingIndex built(spans);
    int gathered = 0;
    const BlockingIndex deferred([&] {
      ++gathered;
      return spans;
    });
    EXPECT_EQ(gathered, 0);
    for (const BlockingIndex* each : {&built, &deferred}) {
      const BlockingIndex& index = *each;
      // Spans by start, those that start together in the order given.
      std::vector<BlockingSpan> sorted = spans;
      std::stable_sort(sorted.begin(), sorted.end(), by_start);
      ASSERT_EQ(index.spans().size(), sorted.size());
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(index.spans()[i].start, sorted[i].start);
        EXPECT_EQ(index.spans()[i].end, sorted[i].end);
      }
      for (int q = 0; q < 20; ++q) {
        // Mostly a <= b, as the cluster walk asks; some the other way round.
        const std::uint64_t a = next(240), b = q % 5 == 4 ? a - std::min(a, next(20)) : a + next(60);
        std::optional<std::uint64_t> max_end;
        bool overlap = false;
        std::size_t reaching = 0;
        std::optional<std::uint64_t> last_end;
        for (const BlockingSpan& s : spans) {
          if (s.start >= a && s.start < b) max_end = std::max(max_end.value_or(0), s.end);
          overlap = overlap || (s.start < b && s.end > a);
          reaching += s.end >= a && s.start <= b;
          if (s.end <= a) last_end = std::max(last_end.value_or(0), s.end);
        }
        EXPECT_EQ(index.max_end_starting_in(a, b), max_end);
        EXPECT_EQ(index.overlaps(a, b), overlap);
        EXPECT_EQ(index.spans_reaching(a, b).size(), reaching);
        // The very positions, in start order: the run of spans starting at a
        // or later and the earlier ones that reach a, found apart, in one list.
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < index.spans().size(); ++i) {
          if (index.spans()[i].end >= a && index.spans()[i].start <= b) positions.push_back(i);
        }
        EXPECT_EQ(index.spans_reaching(a, b), positions) << "round " << round << " a " << a << " b " << b;
        auto last = index.last_ending_at_or_before(a);
        EXPECT_EQ(last.has_value(), last_end.has_value());
        if (last) {
          EXPECT_EQ(index.spans()[*last].end, *last_end);
          // Of the spans ending there, the last by start.
          for (std::size_t i = *last + 1; i < index.spans().size(); ++i) EXPECT_NE(index.spans()[i].end, *last_end);
        }
      }
    }
    EXPECT_EQ(gathered, 1);
  }
}

// ---------------------------------------------------------------- the run

constexpr EventCode kRunEvents[] = {
    EventCode::EntityAddressSeedContext,           EventCode::EntityAddressSeedCollect,
    EventCode::EntityAddressSeedCollectStreetTypes, EventCode::EntityAddressSeedCollectExisting,
    EventCode::EntityAddressSeedCollectStreetNumbers, EventCode::EntityAddressSeedCollectPostalCodes,
    EventCode::EntityAddressSeedCollectItalianCap, EventCode::EntityAddressSeedCluster,
    EventCode::EntityAddressSeedBoundary,          EventCode::EntityAddressSeedExpand,
};

std::vector<std::uint64_t> event_counts(const DiagnosticsCollector& collector) {
  std::vector<std::uint64_t> counts;
  for (const DiagnosticsEvent& e : collector.events) {
    if (std::find(std::begin(kRunEvents), std::end(kRunEvents), e.code) != std::end(kRunEvents)) {
      counts.push_back(e.count.value_or(999));
    }
  }
  return counts;
}

TEST(AddressSeedRun, GateAndStageEvents) {
  const Built built = build();
  SupportData support;
  support.address_seed_data.data = built.data;
  const std::string text = "Hauptstraße 5, 10115 Berlin";
  SearchMatchLists matches;
  matches.literal = street_matches(text);
  const TextView view(text);
  const DetectorSpec& row = kDetectorTable[static_cast<std::size_t>(DetectorId::AddressSeed)];
  ASSERT_EQ(row.gate, &gate_address_seed_detector);

  const std::vector<std::string> person = {"person"}, address = {"person", "address"};
  for (auto [labels, want] : {std::pair{std::span<const std::string>(), true},
                              std::pair{std::span<const std::string>(person), false},
                              std::pair{std::span<const std::string>(address), true}}) {
    DetectionData data;
    data.support = &support;
    data.allowed_labels = labels;
    const DetectorContext ctx(data, matches, view, row);
    EXPECT_EQ(gate_address_seed_detector(ctx).value(), want);
  }

  DetectionData data;
  data.support = &support;
  const DetectorContext ctx(data, matches, view, row);
  // A dependency's person finding becomes a context entity.
  DetectorOutputs earlier(1);
  earlier[0].id = DetectorId::Regex;
  earlier[0].findings = {finding(text, "Berlin", "city", FindingSource::Regex)};
  DiagnosticsCollector collector;
  auto out = run_address_seed_detector(ctx, DependencyView(row, earlier), &collector);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  ASSERT_EQ(out->findings.size(), 1u);
  ASSERT_EQ(collector.events.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(collector.events[i].code, kRunEvents[i]);
    EXPECT_EQ(collector.events[i].input_bytes, text.size());
    EXPECT_TRUE(collector.events[i].elapsed_us.has_value());
  }
  // context 1; collect 2 (street number, postal code); one cluster; no
  // boundary engines; one finding.
  EXPECT_EQ(event_counts(collector), (std::vector<std::uint64_t>{1, 2, 0, 0, 1, 1, 0, 1, 0, 1}));

  // Without address-seed data the gate says no; a run still records zeros.
  SupportData empty;
  DetectionData none;
  none.support = &empty;
  const DetectorContext bare(none, matches, view, row);
  EXPECT_FALSE(gate_address_seed_detector(bare).value());
  DiagnosticsCollector zeros;
  auto nothing = run_address_seed_detector(bare, DependencyView(row, {}), &zeros);
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->findings.empty());
  EXPECT_EQ(event_counts(zeros), std::vector<std::uint64_t>(10, 0));
}

TEST(AddressSeedRun, UndeclaredInputFails) {
  const Built built = build();
  SupportData support;
  support.address_seed_data.data = built.data;
  DetectorSpec row = kDetectorTable[static_cast<std::size_t>(DetectorId::AddressSeed)];
  row.support_data = {};
  row.inputs = {};
  DetectionData data;
  data.support = &support;
  SearchMatchLists matches;
  const TextView view("x");
  const DetectorContext ctx(data, matches, view, row);
  auto gate = gate_address_seed_detector(ctx);
  ASSERT_FALSE(gate.has_value());
  EXPECT_NE(gate.error().message().find("detector AddressSeed accessed undeclared input AddressSeedData"),
            std::string::npos);
}

// The postal-code pass asks the CEP and ZIP+4 patterns only of codes that
// are not five bare ASCII digits: each pattern needs a dash, so no bare code
// matches either, while their dashed forms do.
TEST(AddressSeedCollection, BareCodesMatchNeitherDashedCodePattern) {
  const Built built = build();
  for (std::string_view code : {"00000", "01310", "12345", "94105", "99999"}) {
    EXPECT_FALSE(built.data->br_cep_pattern.is_match(vk::regex::Input(code))) << code;
    EXPECT_FALSE(built.data->zip_plus_four_pattern.is_match(vk::regex::Input(code))) << code;
  }
  EXPECT_TRUE(built.data->br_cep_pattern.is_match(vk::regex::Input(std::string_view("01310-100"))));
  EXPECT_TRUE(built.data->zip_plus_four_pattern.is_match(vk::regex::Input(std::string_view("94105-1234"))));
}

// The postal codes read from the digits are find_iter's: each alternative
// of the pattern in its order, digit runs of every length (a match inside a
// run of four before white space), dashes of more than one byte, digits and
// white space of other scripts, the text end inside a code, ill-formed bytes
// (left to find_iter), and random texts of those pieces.
TEST(AddressSeedCollection, PostcodesAreTheWholeTextMatches) {
  // The digit scans pass over characters of two bytes below U+0640 unread.
  for (char32_t c = 0x80; c < 0x640; ++c) ASSERT_FALSE(vk::unicode::is_decimal_digit(c)) << static_cast<std::uint32_t>(c);
  EXPECT_TRUE(vk::unicode::is_decimal_digit(0x660));
  testing_screened::expect_same_matches(
      build().data->postcode_pattern,
      [](const CompiledRegex& regex, std::string_view text) {
        return postcode_matches(regex, text, vk::unicode::is_valid_utf8(text));
      },
      {
          "", "12345", "12345-6789", "12345-678", "12345-67", "12345-", "123 45", "1234 56", "12-345", "12-34",
          "1-234", "123456789", "1234", "12345\xe2\x80\x93" "6789", "12\xe2\x80\x94" "345", "123\xc2\xa0" "45",
          "123\xe2\x80\x83" "45", "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5", "123\n45", "123  45",
          "PLZ 10115 Berlin, 00-950 Warszawa, 110 00 Praha, 94105-1234 CA", "12345\xff", "\xff" "123 45",
          // Long runs, codes taken a few digits at a time to the run's end.
          std::string(1003, '7') + "\xc3\xa9", std::string(1001, '7') + " 12", std::string(998, '7') + "-123",
      },
      {"1", "2", "34", "567", "-", "\xe2\x80\x90", "\xe2\x80\x95", "\xe2\x88\x92", " ", "\t", "\n", "\xc2\xa0",
       "\xd9\xa3", "\xef\xbc\x95", "\xc3\xa9", "\xd8\xa7", "a", "_", ".", "123 ", "12-", "12345"},
      16, 1000);
}

// The postal codes read from the digits are find_iter's after runs of
// characters of one to four bytes (digits of other scripts among them),
// with the codes at every offset from the start of a sixteen-byte block of
// the digit scan, at the text's end, and in random texts of those pieces.
TEST(AddressSeedCollection, PostcodesAfterRunsOfWiderCharacters) {
  for (char32_t c : {0x1040, 0x17E0, 0xA620, 0xFF10, 0x1D7CE}) EXPECT_TRUE(vk::unicode::is_decimal_digit(c));
  const std::vector<std::string> fillers = {
      "a", "\xc3\xa4", "\xd8\xa7", "\xe2\x80\x9e", "\xe2\x82\xac", "\xe4\xb8\xad", "\xe9\xbf\xbf", "\xe1\x81\x80",
      "\xea\x98\xa0", "\xef\xbc\x90", "\xf0\x9f\x98\x80", "\xf0\x9d\x9f\x8e", "\xd9\xa0"};
  const std::vector<std::string> codes = {"12345", "12345-6789", "00-950", "110 00", "1", "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5"};
  std::vector<std::string> texts;
  for (const std::string& filler : fillers) {
    for (const std::string& code : codes) {
      for (std::size_t k = 0; k < 20; ++k) {
        std::string pad;
        for (std::size_t i = 0; i < k; ++i) pad += filler;
        texts.push_back(pad + code);
        texts.push_back(pad + " " + code + " " + pad + code + pad);
      }
    }
  }
  std::vector<std::string> pieces = fillers;
  for (const char* piece : {"1", "23", "456", "12345", "-", " ", "\xe2\x80\x93", "\xc2\xa0", "\xe3\x80\x80"})
    pieces.push_back(piece);
  testing_screened::expect_same_matches(
      build().data->postcode_pattern,
      [](const CompiledRegex& regex, std::string_view text) {
        return postcode_matches(regex, text, vk::unicode::is_valid_utf8(text));
      },
      std::move(texts), pieces, 40, 1500);
}

// The runs of ASCII digits that may be an Italian CAP, read character by
// character: exactly five ASCII digits after no word character, then
// White_Space and a capital followed by a letter.
std::vector<std::pair<std::size_t, std::size_t>> cap_runs_by_rule(std::string_view text) {
  using namespace address_chars;
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t a = 0; a < text.size();) {
    if (!is_ascii_digit(static_cast<unsigned char>(text[a]))) {
      a += char_at(text, a).len;
      continue;
    }
    std::size_t b = a;
    while (b < text.size() && is_ascii_digit(static_cast<unsigned char>(text[b]))) ++b;
    std::size_t q = b;
    while (q < text.size() && is_space(char_at(text, q).cp)) q += char_at(text, q).len;
    const bool word_before = a > 0 && is_word(char_before(text, a).cp);
    if (b - a == 5 && !word_before && q > b && q < text.size()) {
      const Char capital = char_at(text, q);
      if (vk::text::is_upper_letter(capital.cp) && vk::text::is_alphabetic_letter(char_at(text, q + capital.len).cp)) {
        out.emplace_back(a, b);
      }
    }
    a = b;
  }
  return out;
}

// The one walk of a well-formed text by its digits finds what the three
// scans it joins find, each read its own way: the street-number seeds of
// the rule, the CAP candidates of the rule and the postcode pattern's
// find_iter matches. Runs of ASCII digits of every length, digits of two,
// three and four bytes (a code of them, a run of ASCII digits right after
// one), characters led by 0xD9 and above that are no digits, Latin letters
// below it, dashes, white space of several kinds (CR LF among them), the
// text's start and end, and random texts of those pieces.
TEST(AddressSeedCollection, OneDigitWalkFindsWhatEachScanFinds) {
  const Built built = build();
  const std::vector<std::string> pieces = {
      "1", "2", "34", "567", "8901", "12345", "123456", "-", "\xe2\x80\x93", "/", ",", ".", " ", "  ", "\t", "\n",
      "\r\n", "\xc2\xa0", "\xe3\x80\x80", "Weg", "Roma", "Hauptstra\xc3\x9f" "e", "\xc3\x9clica", "ab", "_", "x",
      // Digits of other scripts: Arabic-Indic (led by 0xD9), Devanagari,
      // fullwidth, mathematical bold (four bytes).
      "\xd9\xa3", "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5", "\xe0\xa5\xa9", "\xef\xbc\x95",
      "\xf0\x9d\x9f\x8e",
      // Characters of more bytes that are no digits: led by 0xD9 (an Arabic
      // letter), below it, three- and four-byte ones.
      "\xd9\x81", "\xd8\xa7", "\xc3\xa9", "\xe2\x80\x9e", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
      // Pieces close to a seed, so that seeds are often found.
      " Weg 7,", " Weg 12\n", "\n00100 Roma", " 20121 Milano", " \xc3\x9clica 5/2,",
      // Blanks of every ASCII kind, and what may follow one after a short
      // run: a word, a comma, a stop, a digit, a blank again.
      "\x0b", "\x0c", "\r", " May", " EUR", " ,", " .", " 4", "\t "};
  std::vector<std::string> texts = {
      "", "12345", "Weg 7,", "Weg 7", "Via Roma 5,\n00100 Roma", "00100 Roma", "123 45", "12-345", "12345-6789",
      "x12345 Roma", "\xd9\xa3" "12345 Roma", "\xd9\xa3" "123 45", "\xd9\x81" "12345 Roma", "Weg 7\r\n12345",
      "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5 Roma", "123 \xd9\xa1\xd9\xa2", "12\xe2\x80\x93" "345",
      "PLZ 10115 Berlin, 00-950 Warszawa, 110 00 Praha, 94105-1234 CA; Hauptstra\xc3\x9f" "e 12,\n",
      std::string(40, '7') + " 12", "\xe4\xb8\xad" + std::string(17, '1') + "-123",
      // Short runs before the byte that settles them: a letter or a stop
      // after the dash or the white space, the text's end, a digit of
      // another script, a character of more bytes that is none.
      "12-a", "123 b", "12-", "123 ", "12 ", "1234 5", "12-3", "1-23", "123.", "12,", "12/3,", "7",
      "12-\xd9\xa3\xd9\xa4\xd9\xa5", "123 \xd9\xa3\xd9\xa4", "12-\xc3\xa9", "123\t\xe4\xb8\xad", "Weg 1234\n",
      // A short run, a blank of each kind, then the byte that decides.
      "12 ,", "Weg 12 \n", "Weg 12\t,", "123 4", "123\x0b45", "123\r45", "12 \xc2\xa0,", "12 x", "12\x0c\n",
      // Many numbers, each run starting at another place of a block of
      // sixteen bytes, some long enough to cross one.
      "Paid 123 EUR on 12 May 1990. Paid 905 EUR on 28 May 2019. Weg 7,\n10115 Berlin 123 45 12-345",
      "Nr 1234567890123456 7, " + std::string(31, '9') + " Weg 12,\n" + std::string(15, '1') + " 123 45",
  };
  std::mt19937 rng(4848);
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    for (std::size_t n = rng() % 14; n > 0; --n) text += pieces[rng() % pieces.size()];
    texts.push_back(std::move(text));
  }
  std::size_t codes = 0, streets = 0, caps = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(vk::unicode::is_valid_utf8(text));
    std::vector<Seed> seeds;
    const DigitScans scans = scan_digits(text, BlockingIndex(), seeds);

    std::vector<std::pair<std::size_t, std::size_t>> expected_codes, got_codes;
    for (const vk::regex::Match& m : find_iter_matches(built.data->postcode_pattern, text)) {
      expected_codes.emplace_back(m.start, m.end);
    }
    for (const vk::regex::Match& m : scans.postcodes) got_codes.emplace_back(m.start, m.end);
    EXPECT_EQ(got_codes, expected_codes);

    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> got_streets;
    for (const Seed& seed : seeds) {
      EXPECT_EQ(seed.kind, SeedKind::Street);
      got_streets.emplace_back(seed.text, seed.start, seed.end);
    }
    EXPECT_EQ(got_streets, street_numbers_by_rule(text));

    std::vector<std::pair<std::size_t, std::size_t>> got_caps;
    for (const address_chars::DigitRun& run : scans.caps) got_caps.emplace_back(run.start, run.end);
    EXPECT_EQ(got_caps, cap_runs_by_rule(text));

    codes += expected_codes.size();
    streets += got_streets.size();
    caps += got_caps.size();
  }
  // Each comparison is one of lists that are often not empty.
  EXPECT_GE(codes, 500u);
  EXPECT_GE(streets, 50u);
  EXPECT_GE(caps, 50u);
}

// A street-number seed the walk finds is left out where a blocking span
// overlaps it, as the scans it joins leave it out.
TEST(AddressSeedCollection, OneDigitWalkKeepsOutBlockedStreetNumbers) {
  const std::string text = "Weg 7,\nAm Markt 12,\n";
  std::vector<Seed> free_seeds, blocked_seeds;
  scan_digits(text, BlockingIndex(), free_seeds);
  ASSERT_EQ(free_seeds.size(), 2u);
  scan_digits(text, BlockingIndex({BlockingSpan{10, 12, false, false}}), blocked_seeds);
  ASSERT_EQ(blocked_seeds.size(), 1u);
  EXPECT_EQ(blocked_seeds[0].text, "Weg 7");
}

// A text with an ill-formed byte is read by words and by the postcode
// pattern's own search, not by the one digit walk: the seeds of each kind,
// postal codes among them, are those of the same text without the byte
// (put after a line feed at the end, past every seed), whether the caller
// tells the text's form or the collection checks it.
TEST(AddressSeedCollection, IllFormedTextKeepsTheSeedsOfEachScan) {
  const Built built = build();
  const std::vector<std::string> texts = {
      "Hauptstra\xc3\x9f" "e 5, 10115 Berlin",
      "N\xc3\xa1" "dra\xc5\xben\xc3\xad 1234/5, 110 00 Praha 1",
      "Piazza Duomo, 20121 Milano",
      "Via Roma 1, 00100 Roma RM",
      "Rua Augusta 1500, CEP 01310-100 S\xc3\xa3o Paulo",
      "1600 Pennsylvania Ave NW, Washington, DC 20500-0003",
      "PLZ 10115 Berlin, 00-950 Warszawa, 110 00 Praha, 94105-1234 CA; Hauptstra\xc3\x9f" "e 12,",
      "Weg 7,\nAm Markt 12,\n20121 Milano \xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5 Roma",
  };
  using Row = std::tuple<std::string, std::uint64_t, std::uint64_t, SeedKind>;
  const auto seeds_of = [&](const std::string& text, std::optional<bool> told) {
    const Findings none;
    const AddressSeedInput input{{}, text, none, {}, nullptr, true, told};
    SeedStageStats stats{};
    auto seeds = collect_address_seeds(*built.data, input, BlockingIndex(), stats);
    EXPECT_TRUE(seeds.has_value());
    std::vector<Row> out;
    for (const Seed& s : seeds.value_or(std::vector<Seed>{})) out.emplace_back(s.text, s.start, s.end, s.kind);
    return out;
  };
  std::size_t codes = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::vector<Row> expected = seeds_of(text + "\n", true);
    for (const Row& row : expected) codes += std::get<3>(row) == SeedKind::PostalCode;
    for (const std::optional<bool> told : {std::optional<bool>{}, std::optional<bool>{false}}) {
      EXPECT_EQ(seeds_of(text + "\n\xff", told), expected);
    }
  }
  EXPECT_GE(codes, 5u);
}

// The code shapes the postcode scan reads in place of the CEP and ZIP+4
// regexes agree with them: every dash of the class and the minus sign
// beside it, digits of other scripts, one digit short or over on either
// side, white space at the ends, ill-formed bytes, and random strings of
// those pieces.
TEST(AddressSeedCollection, CodeShapesAgreeWithTheCepAndZipPatterns) {
  const Built built = build();
  const std::vector<std::string> pieces = {
      "1", "0", "9", "\xd9\xa3", "\xef\xbc\x95", "\xf0\x9d\x9f\x8e", "-", "\xe2\x80\x90", "\xe2\x80\x93",
      "\xe2\x80\x95", "\xe2\x80\x8f", "\xe2\x80\x96", "\xe2\x88\x92", " ", "\n", "a", "\xff", "\xe2\x80"};
  std::vector<std::string> codes = {"",          "12345-678",   "12345-6789", "12345-67",    "12345-67890",
                                    "1234-678",  "123456-678",  "12345678",   "12345 678",   "12345-678\n",
                                    "\n12345-678", "12345\xe2\x80\x95" "6789", "12345\xe2\x88\x92" "678",
                                    "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5-\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93",
                                    "12345-\xff" "78", "12345-678\xff", "12345--678"};
  std::mt19937 rng(5309);
  for (int i = 0; i < 4000; ++i) {
    // Mostly five digits, a piece and three or four digits, so that the
    // shapes close to a match are tried often.
    std::string code;
    const std::size_t len = 5 + rng() % 6;
    for (std::size_t k = 0; k < len; ++k) {
      const std::size_t pick = rng() % 4 == 0 ? rng() % pieces.size() : (k == 5 ? 6 + rng() % 7 : rng() % 6);
      code += pieces[pick];
    }
    codes.push_back(std::move(code));
  }
  for (const std::string& code : codes) {
    EXPECT_EQ(is_digits_dash_digits(code, 3), built.data->br_cep_pattern.is_match(vk::regex::Input(code))) << code;
    EXPECT_EQ(is_digits_dash_digits(code, 4), built.data->zip_plus_four_pattern.is_match(vk::regex::Input(code)))
        << code;
  }
}

}  // namespace
}  // namespace vk::core
