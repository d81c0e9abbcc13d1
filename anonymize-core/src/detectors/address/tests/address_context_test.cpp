// Address-context refinement tests: slash numbers with their street walk and
// scores, bare numbers on an address's line, orphan street lines in the
// head, the head limit and the offset errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vk/core/address_context.hpp>

namespace vk::core {
namespace {

const AddressContextData& data() {
  static const auto part = [] {
    config::BindingAddressContextData section;
    section.address_prepositions = {"am", "an", "in", "na"};
    section.temporal_prepositions = {"am", "seit"};
    section.street_abbreviations = {"ul.", "str."};
    section.bare_house_stopwords = {"seite", "kapitel"};
    auto built = build_address_context_data(std::move(section));
    EXPECT_TRUE(built.has_value());
    return *built;
  }();
  return *part.data;
}

Finding make(std::string_view text, std::string_view covered, std::string label,
             std::optional<SourceDetail> detail = std::nullopt) {
  const auto at = text.find(covered);
  EXPECT_NE(at, std::string_view::npos) << covered;
  Finding f;
  f.label = std::move(label);
  f.text = std::string(covered);
  f.start = static_cast<std::uint32_t>(at);
  f.end = static_cast<std::uint32_t>(at + covered.size());
  f.source = FindingSource::DenyList;
  f.source_detail = detail;
  f.score = 1.0;
  return f;
}

// A tail of lower-case words that none of the patterns reads, so that the
// head (15 % of the text) covers the first line.
const std::string kFiller = "\n" + [] {
  std::string s;
  for (int i = 0; i < 60; ++i) s += "lorem ipsum ";
  return s;
}();

struct Row {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> findings;  // (covered, label)
  std::string expected;                                       // empty: nothing
  double score;
};

TEST(AddressContext, SlashBareAndOrphanFindings) {
  const std::string far(2000, 'x');
  const std::vector<Row> rows = {
      {"colon before the street", "Adresse: Nádražní 1234/5" + kFiller, {}, "Nádražní 1234/5", 0.95},
      {"abbreviation in the head", "ul. Nádražní 1234/5" + kFiller, {}, "ul. Nádražní 1234/5", 0.85},
      {"beyond the head, far from addresses", far + " ul. Nádražní 1234/5 " + far, {}, "", 0},
      {"beyond the head, near an address", far + " ul. Nádražní 1234/5, 110 00 Praha " + far,
       {{"110 00 Praha", "address"}}, "ul. Nádražní 1234/5", 0.8},
      {"temporal preposition", "am 1234/5" + kFiller, {}, "", 0},
      {"lower-case word ends the walk", "seit 1234/5" + kFiller, {}, "", 0},
      {"semicolon ends the street", "Praha; Nádražní 1234/5" + kFiller, {}, "Nádražní 1234/5", 0.85},
      {"comma ends the street", "Praha, Nádražní 1234/5" + kFiller, {}, "Nádražní 1234/5", 0.85},
      {"words before the street", "Praha Nádražní 1234/5" + kFiller, {}, "Praha Nádražní 1234/5", 0.85},
      {"five words at most", "Stará Horní Dlouhá Nová Malá Ulice 1234/5" + kFiller + kFiller + kFiller, {},
       "Horní Dlouhá Nová Malá Ulice 1234/5", 0.85},
      {"no slash house number", "Praha 12/3" + kFiller, {}, "", 0},
      {"inside an existing finding", "Nádražní 1234/5" + kFiller, {{"Nádražní 1234/5", "address"}}, "", 0},
      {"bare number beside an address", far + " Hauptstraße 12, 10115 Berlin " + far, {{"10115 Berlin", "address"}},
       "Hauptstraße 12", 0.75},
      {"bare-house stopword", far + " Seite 12, 10115 Berlin " + far, {{"10115 Berlin", "address"}}, "", 0},
      {"bare number on the next line", far + " Hauptstraße 12\n10115 Berlin " + far, {{"10115 Berlin", "address"}},
       "", 0},
      {"custom address is no anchor", far + " Hauptstraße 12, 10115 Berlin " + far,
       {{"10115 Berlin", "custom"}}, "", 0},
      {"orphan street line near a person", "Hauptstraße 12\nMax Mustermann" + kFiller,
       {{"Max Mustermann", "person"}}, "Hauptstraße 12", 0.85},
      {"orphan street line alone", "Hauptstraße 12\n" + kFiller + kFiller, {}, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Findings input;
    for (const auto& [covered, label] : row.findings) {
      if (label == "custom") {
        input.push_back(make(row.text, covered, "address", SourceDetail::CustomDenyList));
      } else {
        input.push_back(make(row.text, covered, label));
      }
    }
    auto out = refine_address_context(data(), row.text, input);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    if (row.expected.empty()) {
      EXPECT_TRUE(out->empty()) << out->front().text;
      continue;
    }
    ASSERT_EQ(out->size(), 1u);
    const Finding& f = out->front();
    EXPECT_EQ(f.text, row.expected);
    EXPECT_EQ(f.text, row.text.substr(f.start, f.end - f.start));
    EXPECT_DOUBLE_EQ(f.score, row.score);
    EXPECT_EQ(f.label, "address");
    EXPECT_EQ(f.source_detail, SourceDetail::AddressContext);
    EXPECT_EQ(f.source, FindingSource::Regex);
  }
}

TEST(AddressContext, HeadLimit) {
  EXPECT_EQ(address_context_head_limit(""), 0u);
  EXPECT_EQ(address_context_head_limit(std::string(100, 'a')), 15u);
  // 200 line feeds end the head early.
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "abcdefghi\n";
  EXPECT_EQ(address_context_head_limit(lines), 450u);  // 15 % of 3,000
  std::string short_lines;
  for (int i = 0; i < 300; ++i) short_lines += "\n";
  EXPECT_EQ(address_context_head_limit(short_lines), 45u);
  std::string many;
  for (int i = 0; i < 250; ++i) many += "a\n";
  many += std::string(100'000, 'b');
  EXPECT_EQ(address_context_head_limit(many), 400u);  // through the 200th line feed
  // A character above U+FFFF that straddles the count is included.
  std::string emoji;
  for (int i = 0; i < 10; ++i) emoji += "😀";  // 20 units: 15 % is 3
  EXPECT_EQ(address_context_head_limit(emoji), 8u);
  EXPECT_EQ(address_context_head_limit(std::string(300'000, 'a')), 32'768u);
}

TEST(AddressContext, OffsetsInMultilingualText) {
  for (const std::string prefix : {"Ünïcödé ", "東京都 ", "😀🎉 "}) {
    const std::string text = prefix + "Adresse: Nádražní 1234/5" + kFiller;
    SCOPED_TRACE(prefix);
    auto out = refine_address_context(data(), text, {});
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 1u);
    EXPECT_EQ(out->front().start, prefix.size() + 9);
    EXPECT_EQ(out->front().text, "Nádražní 1234/5");
  }
}

TEST(AddressContext, FindingOffTheTextFails) {
  const std::string text = "Nádražní 1234/5";
  Finding outside;
  outside.label = "address";
  outside.start = 0;
  outside.end = 100;
  auto out = refine_address_context(data(), text, std::vector{outside});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), CoreErrorKind::ByteOffsetOutOfBounds);
  Finding inside = outside;
  inside.start = 2;  // inside "á"
  inside.end = 4;
  out = refine_address_context(data(), text, std::vector{inside});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), CoreErrorKind::ByteOffsetNotCharBoundary);
}

}  // namespace
}  // namespace vk::core
