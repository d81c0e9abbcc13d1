/*
 * Tests the iban spec from the outside and then the country table behind it. The first group feeds
 * written forms, faulty values, formatting and generated samples through the spec. The second
 * group reads the table directly and compares it with a separately written list of lengths, then
 * adds up each pattern to see that it describes as many characters as the length leaves for it. A
 * new or changed country therefore needs edits in the table, in that list and in the counts.
 */
#include "test_support.hpp"

using namespace vk::identifiers;
using namespace vk::identifiers::testing;
using K = IdentifierErrorKind;

namespace {

// The checksum moves the first four characters to the end, turns letters into numbers (A is 10, Z
// is 35) and needs remainder 1 modulo 97. For ZZ8212345678 that is 12345678 3535 82, read as one
// number, which leaves 1.
TEST(Iban, AcceptsWrittenForms) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"GB29NWBK60161331926819", "GB29NWBK60161331926819"},
      {"gb29nwbk60161331926819", "GB29NWBK60161331926819"},
      {"GB29 NWBK 6016 1331 9268 19", "GB29NWBK60161331926819"},
      {"GB29-NWBK-6016-1331-9268-19", "GB29NWBK60161331926819"},
      {"DE89370400440532013000", "DE89370400440532013000"},
      {"FR1420041010050500013M02606", "FR1420041010050500013M02606"},
      {"CH9300762011623852957", "CH9300762011623852957"},
      {"LU280019400644750000", "LU280019400644750000"},
      {"SA0380000000608010167519", "SA0380000000608010167519"},
      {"JO94CBJO0010000000000131000302", "JO94CBJO0010000000000131000302"},
      {"NI45BAPR00000013000003558124", "NI45BAPR00000013000003558124"},
      // No table entry: the checksum alone decides.
      {"ZZ8212345678", "ZZ8212345678"},
      // Length but no layout.
      {"RU9704452522540702810000000000001", "RU9704452522540702810000000000001"},
      {"BI111234567890123456789012A", "BI111234567890123456789012A"},
  };
  for (const auto& [value, compact] : cases) EXPECT_TRUE(accepts("iban", value, compact));
}

// Account parts with letters in the national formats of these countries.
TEST(Iban, NationalFormatsWithLettersInTheAccount) {
  // Each accepted value here has a twin below with a letter put into a part that must be numeric.
  // The length stays the same, so the length rule cannot be what refuses the twin.
  EXPECT_TRUE(accepts("iban", "LI21088100002324013AA", "LI21088100002324013AA"));
  EXPECT_TRUE(accepts("iban", "KZ86125KZT5004100100", "KZ86125KZT5004100100"));
  EXPECT_TRUE(accepts("iban", "BY79YVHG0422833501757N82XL61", "BY79YVHG0422833501757N82XL61"));
  // Their fixed numeric parts stay numeric.
  EXPECT_TRUE(refuses("iban", "LI21A88100002324013AA", {K::InvalidFormat, "IBAN BBAN format is invalid for its country"}));
  EXPECT_TRUE(refuses("iban", "KZ861A5KZT5004100100", {K::InvalidFormat, "IBAN BBAN format is invalid for its country"}));
  EXPECT_TRUE(refuses("iban", "BY13NBRBA600900000002Z00AB00", {K::InvalidFormat, "IBAN BBAN format is invalid for its country"}));
}

// Rows follow the order of the steps. "GB29_NWBK" is too short for its country as well, but the
// character rule speaks first. ZZ8212345679 has no table entry and gets as far as the checksum,
// where it leaves 28 instead of 1.
TEST(Iban, RefusesWithTheFirstFailingStep) {
  const std::pair<std::string_view, Refusal> cases[] = {
      {"DE89370400440532013001", {K::InvalidChecksum, "IBAN check digits are incorrect"}},
      {"GB29", {K::InvalidLength, "IBAN is too short"}},
      {"", {K::InvalidLength, "IBAN is too short"}},
      {"GB29_NWBK", {K::InvalidFormat, "IBAN must contain only letters and digits"}},
      {"1229NWBK60161331926819", {K::InvalidComponent, "IBAN must start with a 2-letter country code"}},
      {"DE8937040044053201300", {K::InvalidLength, "IBAN has an invalid country-specific length"}},
      {"GB321WBK60161331926819", {K::InvalidFormat, "IBAN BBAN format is invalid for its country"}},
      {"RU970445252254070281000000000000", {K::InvalidLength, "IBAN has an invalid country-specific length"}},
      {"ZZ8212345679", {K::InvalidChecksum, "IBAN check digits are incorrect"}},
  };
  for (const auto& [value, want] : cases) EXPECT_TRUE(refuses("iban", value, want));
}

// Formatting compacts and upper-cases first, then groups whatever is there, so a partial number
// works too and empty text gives no stray space.
TEST(Iban, FormatsInGroupsOfFour) {
  const IdentifierSpec& s = spec_of("iban");
  EXPECT_EQ(s.format("GB29NWBK60161331926819"), "GB29 NWBK 6016 1331 9268 19");
  EXPECT_EQ(s.format("gb29-nwbk-6016"), "GB29 NWBK 6016");
  EXPECT_EQ(s.format(""), "");
  EXPECT_EQ(s.compact(" gb29 nwbk 6016 1331 9268 19 "), "GB29NWBK60161331926819");
}

TEST(Iban, SamplesAreCzechGermanOrSlovak) {
  const SeededSamples seeded;
  const IdentifierSpec& s = spec_of("iban");
  for (int i = 0; i < 50; ++i) {
    std::string v = s.generate();
    std::string cc = v.substr(0, 2);
    // Country and length are tested together, because each country fixes its own length: 22 for
    // DE, 24 for CZ and SK.
    EXPECT_TRUE((cc == "CZ" && v.size() == 24) || (cc == "DE" && v.size() == 22) || (cc == "SK" && v.size() == 24)) << v;
    EXPECT_TRUE(s.validate(v).has_value()) << v;
  }
}

}  // namespace

#include <regex>

#include "iban_tables.hpp"

namespace {

// Total lengths as the national formats publish them, written independently
// of the library's table.
constexpr std::string_view kLengths =
    "AD24 AE23 AL28 AT20 AZ28 BA20 BE16 BG22 BH22 BI27 BR29 BY28 CH21 CR22 CY28 CZ24 DE22 DJ27 DK18 DO28 "
    "EE20 EG29 ES24 FI18 FO18 FR27 GB22 GE22 GI23 GL18 GR27 GT28 HR21 HU28 IE22 IL23 IQ23 IS26 IT27 JO30 "
    "KW30 KZ20 LB28 LC32 LI21 LT20 LU20 LV21 LY25 MC27 MD24 ME22 MK19 MN20 MR27 MT31 MU30 NI28 NL18 NO15 "
    "PK24 PL28 PS29 PT25 QA29 RO24 RS22 RU33 SA24 SC31 SD18 SE24 SI19 SK24 SM27 SN28 SO23 ST25 SV28 TL23 "
    "TN24 TR26 UA29 VA22 VG24 XK20";

// Guards against typing errors in the table, which would otherwise refuse valid accounts of one
// country without any other test noticing.
TEST(IbanTable, LengthsAndPatternSizesAgree) {
  auto table = iban_countries();
  // An assertion that stops the test, because the loop indexes kLengths by table position and a
  // longer table would run past its end.
  ASSERT_EQ(table.size(), 86u);
  // 86 entries of four characters and 85 spaces between them make 429. A missing or doubled space
  // would shift the entries after it.
  EXPECT_EQ(kLengths.size(), 86u * 5 - 1);
  std::size_t with_pattern = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const IbanCountry& c = table[i];
    // Entries start five characters apart: "AD24" at 0, "AE23" at 5.
    std::string_view want = kLengths.substr(i * 5, 4);
    EXPECT_EQ(c.code, want.substr(0, 2));
    EXPECT_EQ(c.length, std::stoi(std::string(want.substr(2)))) << c.code;
    // Strictly ascending codes rule out duplicates as well as disorder.
    if (i > 0) EXPECT_LT(table[i - 1].code, c.code);
    if (c.bban_pattern.empty()) continue;
    ++with_pattern;
    // Every pattern describes exactly length - 4 characters: sum the counts.
    std::string p(c.bban_pattern);
    // Matches one pattern item: \d, a bracketed class or a literal character, with an optional
    // repeat count in group 3. A pattern such as \d{5}[A-Z0-9]{12} counts 5 + 12 = 17, which fits
    // a length of 21. Without a count an item stands for one character.
    std::regex item(R"((\\d|\[[A-Z0-9-]+\]|[0-9A-Z])(\{(\d+)\})?)");
    std::size_t described = 0;
    for (auto it = std::sregex_iterator(p.begin(), p.end(), item); it != std::sregex_iterator(); ++it)
      described += (*it)[3].matched ? std::stoul((*it)[3].str()) : 1;
    // The country code and the two check digits take the other four characters. Anything the
    // expression above does not recognise is skipped, so it shows up here as a sum that is too
    // small.
    EXPECT_EQ(described, c.length - 4u) << c.code << " " << p;
  }
  // The other seven countries have a length but no pattern, so for them the layout test is left
  // out.
  EXPECT_EQ(with_pattern, 79u);
  EXPECT_EQ(iban_bban_patterns().size(), 79u);  // every pattern compiles
}

}  // namespace
