/*
 * These tests pin down the table of identifier records: its size, its order, its lookup and what
 * each record must carry. Most of them walk the span from identifier_registry() and compare each
 * record with hand-written expectations or with a second view, such as the id list or the country
 * codes. The expected sizes and sets are exact, so adding or removing a record means updating them
 * here. The tests only read the registry and can run in any order.
 */
#include <algorithm>
#include <set>

#include "families.hpp"
#include "test_support.hpp"

using namespace vk::identifiers;
using namespace vk::identifiers::testing;

namespace {

// The four families and their sizes.
constexpr std::size_t kCoreCount = 15;
constexpr std::size_t kLegacyCount = 59;
constexpr std::size_t kAdditionalAToMCount = 71;
constexpr std::size_t kAdditionalNToZCount = 30;
constexpr std::size_t kTotal = 175;
// The family sizes must add up to the total, 15 + 59 + 71 + 30 = 175, so changing one count
// without the total stops the build.
static_assert(kCoreCount + kLegacyCount + kAdditionalAToMCount + kAdditionalNToZCount == kTotal);

TEST(Registry, HoldsEveryFamilySortedByIdBytes) {
  auto reg = identifier_registry();
  EXPECT_EQ(core_specs().size(), kCoreCount);
  EXPECT_EQ(legacy_specs().size(), kLegacyCount);
  EXPECT_EQ(additional_a_to_m_specs().size(), kAdditionalAToMCount);
  EXPECT_EQ(additional_n_to_z_specs().size(), kAdditionalNToZCount);
  ASSERT_EQ(reg.size(), kTotal);
  // The strict comparison rules out duplicate ids as well as wrong order.
  for (std::size_t i = 1; i < reg.size(); ++i) EXPECT_LT(reg[i - 1]->id, reg[i]->id) << reg[i]->id;
  // A second call must return the same storage, not a freshly built table.
  EXPECT_EQ(identifier_registry().data(), reg.data());
}

TEST(Registry, ByteOrderPlacesPunctuationBeforeLetters) {
  auto ids = sorted_validator_ids();
  // An absent id gets the position ids.size(), which is past every real index.
  auto pos = [&](std::string_view id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  // The third byte decides: '.' is 0x2E and 'h' is 0x68, so the dotted id comes first.
  EXPECT_LT(pos("lu.vat"), pos("luhn"));
  EXPECT_LT(pos("it.codiceFiscale"), pos("it.iva"));
  EXPECT_LT(pos("be.vat"), pos("bic"));
  EXPECT_LT(pos("bic"), pos("br.cnpj"));
  EXPECT_LT(pos("is.vsk"), pos("isin"));
  EXPECT_LT(pos("cr.cpf"), pos("creditcard"));
  EXPECT_LT(pos("bh.cpr"), pos("bic"));
  EXPECT_EQ(ids.front(), "ad.nrt");
  EXPECT_EQ(ids.back(), "za.idnr");
}

TEST(Registry, IdListEqualsRegistryOrder) {
  auto reg = identifier_registry();
  auto ids = sorted_validator_ids();
  // This has to stop the test on a mismatch, because the loop indexes both sequences with one
  // counter.
  ASSERT_EQ(ids.size(), reg.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], reg[i]->id);
  EXPECT_EQ(sorted_validator_ids().data(), ids.data());
}

TEST(Registry, LookupIsExactAndCaseSensitive) {
  ASSERT_NE(find_identifier_spec("it.codiceFiscale"), nullptr);
  EXPECT_EQ(find_identifier_spec("it.codiceFiscale")->id, "it.codiceFiscale");
  // Near misses must fail too: wrong case, a trailing space and the empty string.
  for (std::string_view id : {"it.codicefiscale", "IBAN", "fi.hetu ", "", "phone.nanp", "phone.international"})
    EXPECT_EQ(find_identifier_spec(id), nullptr) << id;
  // Comparing pointers shows that lookup returns the registry's own record and not an equal copy.
  for (const IdentifierSpec* s : identifier_registry()) EXPECT_EQ(find_identifier_spec(s->id), s);
}

TEST(Registry, EveryRecordHasItsRequiredOperations) {
  std::set<std::string_view> pre, birth, no_generate;
  for (const IdentifierSpec* s : identifier_registry()) {
    EXPECT_NE(s->compact_slot, nullptr) << s->id;
    EXPECT_NE(s->format_slot, nullptr) << s->id;
    EXPECT_NE(s->validate_slot, nullptr) << s->id;
    EXPECT_GE(s->aliases.size(), 1u) << s->id;
    EXPECT_GE(s->examples.size(), 1u) << s->id;
    EXPECT_FALSE(s->name.empty()) << s->id;
    EXPECT_TRUE(std::is_sorted(s->allowed_lengths.begin(), s->allowed_lengths.end())) << s->id;
    // The packed country and party value may use only its low 16 bits.
    EXPECT_EQ(s->country_party >> 16, 0u) << s->id;
    if (s->has_pre_check()) pre.insert(s->id);
    if (s->has_birth_data()) birth.insert(s->id);
    if (!s->has_generate()) no_generate.insert(s->id);
  }
  // Set equality fails for a missing id and for an unexpected one, so a record that gains a
  // pre-check must be listed here.
  EXPECT_EQ(pre, (std::set<std::string_view>{"br.cpf", "cl.rut", "pl.nip"}));
  std::set<std::string_view> want_birth = {"cn.ric",  "cz.rc",  "dk.cpr",  "ee.ik",  "fi.hetu",  "fr.nir",
                                           "it.codiceFiscale", "pl.pesel", "ro.cnp", "se.personnummer",
                                           "ba.jmbg", "bg.egn", "cu.ni",   "kr.rrn", "kw.civil", "kz.iin",
                                           "lk.nic",  "mx.curp", "my.nric", "no.fodselsnummer", "si.emso",
                                           "sk.rc",   "za.idnr"};
  EXPECT_EQ(birth, want_birth);
  EXPECT_EQ(no_generate, (std::set<std::string_view>{"crypto.btcbase58", "crypto.btcbech32", "crypto.eth",
                                                      "crypto.wallet", "gb.nhs"}));
}

TEST(Registry, CountryIndexIsThePositionOfTheIdsCountryCode) {
  auto codes = registry_country_codes();
  ASSERT_EQ(codes.size(), 96u);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  for (const IdentifierSpec* s : identifier_registry()) {
    auto dot = s->id.find('.');
    // An id without a dot, such as "iban", gets an empty prefix and is expected to have
    // kNoCountry.
    std::string_view prefix = dot == std::string_view::npos ? std::string_view() : s->id.substr(0, dot);
    auto it = std::find(codes.begin(), codes.end(), prefix);
    // With 96 codes the largest index is 95, so the narrowing cast loses nothing.
    std::uint8_t want = it == codes.end() ? kNoCountry : static_cast<std::uint8_t>(it - codes.begin());
    EXPECT_EQ(s->country(), want) << s->id;
  }
  EXPECT_EQ(spec_of("at.tin").country(), 6);
  EXPECT_EQ(spec_of("us.rtn").country(), 91);
  EXPECT_EQ(spec_of("iban").country(), kNoCountry);
}

TEST(Registry, PartyKinds) {
  const std::pair<std::string_view, PartyKind> cases[] = {
      {"at.businessid", PartyKind::Organization}, {"au.abn", PartyKind::Organization},
      {"br.cpf", PartyKind::Person},              {"crypto.eth", PartyKind::Other},
      {"es.dni", PartyKind::Person},              {"bic", PartyKind::Organization},
      {"creditcard", PartyKind::Other},           {"iban", PartyKind::Other},
      {"isin", PartyKind::Other},                 {"lei", PartyKind::Organization},
      {"luhn", PartyKind::Other},                 {"us.ein", PartyKind::Organization},
      {"at.tin", PartyKind::Other},               {"fi.hetu", PartyKind::Person},
      {"pl.nip", PartyKind::Organization},        {"es.vat", PartyKind::Other},
  };
  for (const auto& [id, kind] : cases) EXPECT_EQ(spec_of(id).party_kind(), kind) << id;
  // The enum value is the array index, so PartyKind must stay within 0 to 2. The three totals, 61
  // + 57 + 57, again make 175.
  std::size_t counts[3] = {0, 0, 0};
  for (const IdentifierSpec* s : identifier_registry()) ++counts[static_cast<int>(s->party_kind())];
  EXPECT_EQ(counts[0], 61u);  // persons
  EXPECT_EQ(counts[1], 57u);  // organisations
  EXPECT_EQ(counts[2], 57u);  // either, or none
}

TEST(Registry, EveryExampleValidates) {
  for (const IdentifierSpec* s : identifier_registry())
    for (std::string_view example : s->examples) EXPECT_TRUE(s->validate(example).has_value()) << s->id << " " << example;
}

TEST(Registry, FixedLengthsMatchTheCompactExamples) {
  for (const IdentifierSpec* s : identifier_registry()) {
    // A record with no listed lengths has nothing to compare.
    if (s->allowed_lengths.empty()) continue;
    for (std::string_view example : s->examples) {
      auto compact = s->validate(example);
      ASSERT_TRUE(compact.has_value()) << s->id;
      // The length is taken from the compact form that validate returns, not from the example as
      // written, which may differ in length.
      EXPECT_NE(std::find(s->allowed_lengths.begin(), s->allowed_lengths.end(), compact->size()),
                s->allowed_lengths.end())
          << s->id << " " << *compact;
    }
  }
}

}  // namespace
