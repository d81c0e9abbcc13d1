// The legacy national identifiers: compaction, checks, the classification of
// failures, formatting, birth data and samples.
#include <set>

#include "families.hpp"
#include "sample_random.hpp"
#include "test_support.hpp"
#include "text.hpp"
#include "validators/legacy.hpp"

using namespace vk::identifiers;
using namespace vk::identifiers::testing;
using K = IdentifierErrorKind;

namespace {

// Compaction differs by id. Besides removing separators it may drop a country prefix, pad with
// zeros, or put a separator back. Belgian VAT numbers are padded to ten digits, Greek ones to
// nine, and a Dutch one up to its "B": 4495223 becomes 004495223. For a personnummer the hyphen
// goes before the last four digits, while a "+" is kept because it carries the century.
TEST(LegacyCompact, Table) {
  const Row cases[] = {
      {"be.vat", " be 403.019.261 ", "0403019261"},
      {"be.vat", "BE0403019261", "0403019261"},
      {"be.vat", "BE 403019261", "0403019261"},
      {"gr.vat", "EL 94259216", "094259216"},
      {"gr.vat", "gr94259216", "094259216"},
      {"nl.vat", "nl 4495.223.B01", "004495223B01"},
      {"nl.vat", "123456789b01", "123456789B01"},
      {"nl.vat", "1234567890B1", "1234567890B1"},  // first B at position 10: no padding
      {"at.uid", "atu 1234-5678", "U12345678"},
      {"no.mva", "NO 123 456 789 mva", "123456789MVA"},
      {"pl.nip", "PL 123-456-32-18", "1234563218"},
      {"pl.nip", "pl1234563218", "1234563218"},
      {"se.personnummer", "880320-0016", "880320-0016"},
      {"se.personnummer", "8803200016", "880320-0016"},
      {"se.personnummer", "19880320-0016", "19880320-0016"},
      {"se.personnummer", "198803200016", "19880320-0016"},
      {"se.personnummer", "880320+0016", "880320+0016"},
      {"se.personnummer", "1988-03-20-0016", "19880320-0016"},
      {"se.personnummer", "12-4", "12-4"},
      {"fi.hetu", "131052-308t", "131052-308T"},
      {"cz.rc", "710319/2745", "7103192745"},
      {"pt.cc", "00000000 0 zz4", "000000000ZZ4"},
      {"gb.nhs", "401 023 2137", "4010232137"},
      {"pl.pesel", " 020708-03628 ", "02070803628"},
      {"it.codiceFiscale", "rccmnl 83s18 d969h", "RCCMNL83S18D969H"},
      {"fr.siren", "55200844a", "55200844a"},
      {"dk.cpr", "211062-5629", "2110625629"},
      {"es.cif", "es-a1358562.5", "A13585625"},
      {"de.vat", "de 136,695:976", "136695976"},
      {"hu.vat", "-/.,:", ""},
      {"no.such", "a-b c", "abc"},
  };
  // Rows include values that are not valid, such as "12-4" or an unknown id: compaction must give
  // a result for any text and leave judgement to the checks.
  for (const auto& c : cases) EXPECT_EQ(compact_legacy_identifier(c.id, c.value), c.want) << c.id << " " << c.value;
  // The spec has to reach the same id-specific rule as the direct call; with a general compaction
  // the hyphen would be missing.
  EXPECT_EQ(spec_of("se.personnummer").compact("8803200016"), "880320-0016");
}

// Values each check accepts, besides the records' own examples.
TEST(LegacyChecks, AcceptsValidValues) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"at.uid", "atu13585627"},
      {"be.vat", "776091951"},
      {"be.vat", "BE0776.091.951"},
      {"fi.vat", "FI20774740"},
      {"fi.vat", "fi20774740"},
      {"fr.siret", "35600000000048"},
      {"gb.vat", "GD001"},
      {"gb.vat", "HA500"},
      {"gr.vat", "EL94259216"},
      {"gr.vat", "gr94259216"},
      {"gr.vat", "94259216"},
      {"it.iva", "IT 00743110157"},
      {"it.iva", "it00743110157"},
      {"lv.vat", "32999999999"},
      {"nl.vat", "NL000099998B57"},
      {"nl.vat", "nl99998b57"},
      {"no.mva", "NO 995 525 828 MVA"},
      {"pl.nip", "223-456-78-95"},
      {"pl.nip", "PL2234567895"},
      {"ro.vat", "RO 18547290"},
      {"se.personnummer", "880320-0016"},
      {"se.personnummer", "19880320-0016"},
      {"se.personnummer", "8803200016"},
      {"es.vat", "K1234567L"},
      {"es.vat", "ES X5253868R"},
      {"es.cif", "A1358562E"},
      {"cz.dic", "CZ25123891"},
      {"cz.dic", "cz7103192745"},
      {"ch.uid", "CHE-100.155.212"},
      {"fr.tva", "FR 40 303 265 045"},
      {"it.codiceFiscale", "00743110157"},  // eleven digits: the VAT number check decides
      {"ie.vat", "IE 6433435F"},
      {"sk.dic", "SK 2021853504"},
      {"sk.dic", "7103192745"},  // a valid Czech birth number
      {"us.rtn", "021000021"},
      {"cn.ric", "440524188001010014"},
      {"lt.vat", "100001919017"},
      {"de.idnr", "86095742719"},
      {"gb.nhs", "943 476 5919"},
      {"pl.pesel", "44051401359"},
      {"fi.hetu", "010101-123N"},
      {"es.nie", "X-1234567-L"},
      {"ie.pps", "1234567T"},
      {"ie.pps", "1234567TW"},
      {"se.personnummer", "811228-9874"},
      {"br.cnpj", "12.ABC.345/01DE-35"},  // letters in the first twelve positions
      {"br.cnpj", "12abc34501de35"},
  };
  // The direct check gets the raw text, so prefixes, spaces and lower-case letters in the table
  // also test the compaction in front of it.
  for (const auto& [id, value] : cases) EXPECT_TRUE(is_valid_legacy_identifier(id, value)) << id << " " << value;
  // The same rows again through the registered spec, which must not be stricter than the direct
  // check. An id with no registered spec is passed over here.
  for (const auto& [id, value] : cases)
    if (find_identifier_spec(id)) {
      EXPECT_TRUE(spec_of(id).validate(value).has_value()) << id << " " << value;
    }
}

// The direct check answers yes or no and gives no reason, so this table cannot show which rule
// refused a value. The classification test further down covers the reasons.
TEST(LegacyChecks, RefusesInvalidValues) {
  // Several rows sit just beyond a limit that a row in the accepted table respects: GD500 and
  // HA499 against GD001 and HA500. The prefix rows show that a country code may be written in both
  // upper case or both lower case, but "Fi" and "Cz" are refused. PESEL month 17 belongs to none
  // of the century ranges, which run 01 to 12, 21 to 32 and so on.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"at.uid", "AT U13585627 0"},
      {"be.vat", "00000000000"},
      {"be.vat", "2776091951"},
      {"be.nn", "00000000000"},
      {"be.nn", "93131822361"},
      {"cn.ric", "11010519491231X02X"},
      {"br.cnpj", "12ABC34501DE36"},
      {"br.cnpj", "00000000000000"},
      {"cn.ric", "110105490031002"},  // month 00
      {"cy.vat", "12000000X"},
      {"cz.dic", "95123891"},
      {"cz.dic", "Cz25123891"},
      {"cz.rc", "540101123"},
      {"de.idnr", "01234567899"},  // ten distinct leading digits (and a leading zero)
      {"de.idnr", "11223456787"},  // two values twice
      {"de.stnr", "218150815012"},
      {"de.stnr", "2893112345678"},
      {"dk.cpr", "3104625629"},  // 31 April
      {"es.vat", "I1234567L"},
      {"fi.hetu", "131052-000T"},
      {"fi.hetu", "131052-001T"},
      {"fi.hetu", "131052-900T"},
      {"fi.hetu", "131052Z308T"},
      {"fi.vat", "Fi20774740"},
      {"gb.nino", "BG123456A"},
      {"gb.nino", "QQ123456A"},
      {"gb.nino", "AB123456E"},
      {"gb.vat", "GD500"},
      {"gb.vat", "HA499"},
      {"it.iva", "00000000157"},
      {"it.iva", "12345670007"},
      {"lv.vat", "61010112345"},  // day 61
      {"nl.vat", "123456789B1"},
      {"nl.vat", "123456789C01"},
      {"no.mva", "995525828"},
      {"pl.pesel", "02170803628"},
      {"ro.cnp", "1630615493457"},
      {"ro.vat", "0123"},
      {"ro.vat", "1"},
      {"se.personnummer", "880380-0016"},
      {"us.rtn", "131000025"},
      {"it.codiceFiscale", "RCCMNL83F18D969H"},
      {"no.such", "123"},
  };
  for (const auto& [id, value] : cases) EXPECT_FALSE(is_valid_legacy_identifier(id, value)) << id << " " << value;
}

// A single check digit at the end: any other digit there must be refused.
TEST(LegacyChecks, ChangingTheCheckDigitIsRefused) {
  // Each value must be valid and end in a decimal check digit. A routing number shows the
  // principle: 111000025 has weights 3, 7, 1 repeated and sums to 3*1 + 7*3 + 1*6 = 30. The last
  // digit has weight 1, so any other digit there moves the sum off a multiple of 10.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"at.tin", "591199013"},       {"at.uid", "U13585627"},      {"au.acn", "004085616"},
      {"be.vat", "0776091951"},      {"bg.vat", "175074752"},      {"br.cnpj", "33000167000101"},
      {"ch.uid", "CHE100155212"},    {"cn.ric", "440524188001010014"}, {"cz.dic", "25123891"},
      {"cz.rc", "7103192745"},       {"de.idnr", "36574261809"},   {"de.svnr", "12010188M011"},
      {"de.vat", "136695976"},       {"dk.vat", "13585628"},       {"ee.ik", "36805280109"},
      {"ee.vat", "100931558"},       {"es.cif", "A13585625"},      {"es.nss", "281234567840"},
      {"fi.ytunnus", "20774740"},    {"fr.nir", "295117823456784"}, {"fr.siren", "552008443"},
      {"fr.siret", "73282932000074"}, {"gb.nhs", "4010232137"},    {"gb.vat", "980780684"},
      {"gr.vat", "094259216"},       {"hr.vat", "33392005961"},    {"hu.vat", "12892312"},
      {"it.iva", "00743110157"},     {"lt.asmens", "33309240064"}, {"lt.vat", "119511515"},
      {"lu.vat", "15027442"},        {"lv.vat", "40003521600"},    {"mt.vat", "11679112"},
      {"no.orgnr", "923609016"},     {"pl.nip", "2234567895"},     {"pl.pesel", "02070803628"},
      {"pt.cc", "000000000ZZ4"},     {"pt.vat", "501964843"},      {"ro.cnp", "1630615123457"},
      {"ro.vat", "18547290"},        {"se.personnummer", "880320-0016"}, {"si.vat", "15012557"},
      {"us.rtn", "111000025"},
  };
  for (const auto& [id, value] : cases) {
    // The unchanged value must pass first; otherwise the nine refusals below would prove nothing.
    // The assertion ends the whole test, so rows after a bad one are not run.
    ASSERT_TRUE(is_valid_legacy_identifier(id, value)) << id;
    std::string v(value);
    for (char d = '0'; d <= '9'; ++d) {
      // Skips the digit that is correct, the one candidate that should pass.
      if (d == value.back()) continue;
      v.back() = d;
      EXPECT_FALSE(is_valid_legacy_identifier(id, v)) << id << " " << v;
    }
  }
}

// Companion to the previous test for ids whose check character is a letter or stands at the front.
// Finnish hetu as an example: 131052308 leaves 25 modulo 31, which stands for T.
TEST(LegacyChecks, CheckLettersAndFrontCheckDigits) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"cy.vat", "10259033P"}, {"es.nie", "X5253868R"},  {"fi.hetu", "131052-308T"}, {"ie.pps", "6433435F"},
      {"ie.vat", "8D79739I"},  {"it.codiceFiscale", "RCCMNL83S18D969H"},
  };
  for (const auto& [id, value] : cases) {
    std::string v(value);
    // Tries the whole alphabet, so letters that a scheme leaves out of its check table must be
    // refused as well, not just mismatched ones.
    for (char c = 'A'; c <= 'Z'; ++c) {
      if (c == value.back()) continue;
      v.back() = c;
      EXPECT_FALSE(is_valid_legacy_identifier(id, v)) << id << " " << v;
    }
  }
  // The French key stands before the SIREN and equals (12 + 3 * (SIREN mod 97)) mod 97. For
  // 303265045 the remainder is 74, and 12 + 222 = 234 leaves 40, so 40 is accepted in the table
  // above and 41 is refused here.
  EXPECT_FALSE(is_valid_legacy_identifier("fr.tva", "41303265045"));
  EXPECT_FALSE(is_valid_legacy_identifier("fr.tva", "K8399859412"));
  // The key still has to fit: a number of zeros gives 12 + 0 = 12.
  EXPECT_TRUE(is_valid_legacy_identifier("fr.tva", "12000000000"));  // "000" skips the SIREN test
}

// The total must be a multiple of 10. For 000000000ZZ4 the doubled Z counts 61, the plain Z 35 and
// the check digit 4, together 100.
TEST(LegacyChecks, PortugueseCardDoubledLettersCountNineLess) {
  // Card numbers in the issued layout (civil number, check digit, version
  // letters, check digit): a doubled letter counts its value times two less
  // 9, so "Z" doubled counts 61, not the digit sum 7.
  for (std::string_view valid : {"000000000ZZ4", "100000000ZZ2", "04521224 4 ZZ 7", "054546796ZY7",
                                 "101490801ZY0", "108909197ZY3", "123456789AB4", "123456789ZZ1"})
    EXPECT_TRUE(is_valid_legacy_identifier("pt.cc", valid)) << valid;
  // These values would pass if the digits of a doubled letter were added up instead: 7 + 35 + 8 =
  // 50 for the first. They stop anyone from replacing the rule with the usual Luhn digit sum.
  for (std::string_view digit_sum : {"000000000ZZ8", "123456789ZZ5", "054546796ZY2", "123456789AB3"})
    EXPECT_FALSE(is_valid_legacy_identifier("pt.cc", digit_sum)) << digit_sum;
}

TEST(LegacyChecks, LithuanianNineSkipsTheDate) {
  // With first digit 9 no date is read: any digits 2 to 7, check digit fitting.
  std::string v = "99999999990";
  // 99 is neither a month nor a day, so a match with any last digit shows that the date was not
  // read. The digit is searched for rather than written down, and the loop ends at the first that
  // fits.
  bool found = false;
  for (char c = '0'; c <= '9' && !found; ++c) {
    v.back() = c;
    found = is_valid_legacy_identifier("lt.asmens", v);
  }
  EXPECT_TRUE(found);
}

// Uses the real clock, so the values change from day to day and are built at run time as day,
// month, two-digit year and a serial number.
TEST(LegacyChecks, DanishDateMustNotLieInTheFuture) {
  CivilDate today = current_civil_date();
  // Tomorrow is in the future (seventh digit 4 or 9 with year below 37: the 2000s).
  CivilDate next = civil_from_days(static_cast<std::int64_t>(
      std::chrono::duration_cast<std::chrono::days>(std::chrono::system_clock::now().time_since_epoch()).count() + 400));
  // Room for the ten digits and the terminating zero.
  char buf[16];
  // The date lies 400 days ahead, not one, so it stays in the future even if midnight passes
  // between the two clock readings.
  std::snprintf(buf, sizeof buf, "%02u%02u%02u4000", next.day, next.month, next.year % 100);
  EXPECT_FALSE(is_valid_legacy_identifier("dk.cpr", buf)) << buf;
  std::snprintf(buf, sizeof buf, "%02u%02u%02u4000", today.day, today.month, today.year % 100);
  // Today itself is allowed, so the limit is inclusive. The serial is fixed at 4000 whatever the
  // date, so this passes every day only because the check demands no checksum from the number.
  EXPECT_TRUE(is_valid_legacy_identifier("dk.cpr", buf)) << buf;
}

// Expected outcome of full validation. For a refused value the compact column is left empty and is
// not compared.
struct Classified {
  std::string_view id, value;
  std::optional<K> kind;  // none: valid
  std::string_view compact;
};

// These ids share one way of turning a failed check into an error kind, and the rows fix which
// kind wins. A wrong size gives a length error, a stray character a format error, and a
// well-formed value with a wrong digit a checksum error. Czech 540101123 is a component error:
// nine-digit birth numbers end with the year 53.
TEST(LegacyValidate, ClassifiesFailures) {
  const Classified cases[] = {
      {"pl.nip", "2234567895", std::nullopt, "2234567895"},
      {"pl.nip", "2234567896", K::InvalidChecksum, ""},
      {"pl.nip", "223456789", K::InvalidLength, ""},
      {"pl.nip", "223456789X", K::InvalidFormat, ""},
      {"pl.nip", "PL 2234567895", std::nullopt, "2234567895"},
      {"pl.nip", "223-456-78-95", std::nullopt, "2234567895"},
      {"be.vat", "BE 0776.091.951", std::nullopt, "0776091951"},
      {"be.vat", "BE0776091952", K::InvalidChecksum, ""},
      {"be.vat", "BE07760919", K::InvalidLength, ""},
      {"be.vat", "BE077609195X", K::InvalidFormat, ""},
      {"cz.rc", "7103192745", std::nullopt, "7103192745"},
      {"cz.rc", "540101123", K::InvalidComponent, ""},
      {"cz.rc", "710319/2746", K::InvalidChecksum, ""},
      {"cz.dic", "540101123", K::InvalidComponent, ""},
      {"no.mva", "995525828", K::InvalidFormat, ""},
      {"no.mva", "995525828MVA", std::nullopt, "995525828MVA"},
      {"no.mva", "99552582MVA", K::InvalidLength, ""},
      {"au.acn", "00408561X", K::InvalidFormat, ""},
      {"au.acn", "00408561", K::InvalidLength, ""},
      {"de.stnr", "218150815", K::InvalidLength, ""},
      {"de.stnr", "1234567890", std::nullopt, "1234567890"},
      {"de.stnr", "12345678901", std::nullopt, "12345678901"},
      {"de.stnr", "2893112345678", K::InvalidChecksum, ""},
      {"gb.nino", "AB123456E", K::InvalidFormat, ""},
      {"gb.nino", "BG123456A", K::InvalidChecksum, ""},
      {"se.personnummer", "8803200016", std::nullopt, "880320-0016"},
      {"se.personnummer", "880320*0016", K::InvalidFormat, ""},
      {"ie.vat", "1234567T*", K::InvalidFormat, ""},
      {"ie.pps", "1234567T*", K::InvalidFormat, ""},
      {"cy.vat", "1025903PP", K::InvalidFormat, ""},
      {"nl.vat", "123456789C01", K::InvalidFormat, ""},
      {"pt.cc", "000000000ZZ8", K::InvalidChecksum, ""},
      {"it.codiceFiscale", "RCCMNL83S18D969", K::InvalidLength, ""},
      {"it.codiceFiscale", "1CCMNL83S18D969H", K::InvalidFormat, ""},
      {"fi.hetu", "131052-308\u00c4", K::InvalidLength, ""},  // 12 bytes
      {"fi.hetu", "131052*308T", K::InvalidFormat, ""},       // character set
      {"ro.vat", "1", K::InvalidLength, ""},
      {"hu.vat", "", K::InvalidLength, ""},
      {"es.nss", "", K::InvalidLength, ""},
      {"be.nn", "", K::InvalidLength, ""},
      {"fr.siren", "55200844a", K::InvalidChecksum, ""},
  };
  for (const auto& c : cases) {
    auto r = validate_legacy_identifier(c.id, c.value);
    // No expected kind means the value must be valid, and the compact text is compared as well.
    if (!c.kind) {
      EXPECT_TRUE(r.has_value()) << c.id << " " << c.value;
      // The expectation above does not stop the test, so the result is tested again before it is
      // dereferenced.
      if (r) {
        EXPECT_EQ(*r, c.compact) << c.id;
      }
    } else {
      // Has to be an assertion, because the lines below read the error, which does not exist when
      // validation succeeded. The value in the message is read only on failure, when there is one.
      ASSERT_FALSE(r.has_value()) << c.id << " " << c.value << " -> " << *r;
      EXPECT_EQ(r.error().kind, *c.kind) << c.id << " " << c.value;
      // Legacy ids carry no wording of their own; the message follows from the kind alone.
      EXPECT_EQ(r.error().message, generic_message(*c.kind)) << c.id;
    }
  }
}

// An id with no check behind it must fail closed: even harmless text is reported as a checksum
// failure, not as valid.
TEST(LegacyValidate, UnknownIdIsNeverAccepted) {
  auto r = validate_legacy_identifier("xx.none", "123");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, K::InvalidChecksum);
  // The character test comes before the check for the id, so "*" is reported as a format error
  // even for an unknown id.
  EXPECT_EQ(validate_legacy_identifier("xx.none", "1 2*").error().kind, K::InvalidFormat);
}

// Callers see these texts, and the table test above compares against the function itself, so this
// is where a changed wording is noticed.
TEST(LegacyValidate, GenericMessages) {
  EXPECT_EQ(generic_message(K::InvalidFormat), "identifier has an invalid format");
  EXPECT_EQ(generic_message(K::InvalidLength), "identifier has an invalid length");
  EXPECT_EQ(generic_message(K::InvalidChecksum), "identifier checksum or components are invalid");
  EXPECT_EQ(generic_message(K::InvalidComponent), "identifier contains an invalid component");
}

// The check digit comes from the weights 6, 5, 7, 2, 3, 4, 5, 6, 7: for 2234567895 the sum is 236,
// which leaves 5 modulo 11, the last digit.
TEST(LegacyValidate, PlNipPreCheck) {
  // Codes: 5 valid, 4 undecided, 2 wrong checksum, 1 wrong length, 0 wrong character. A prefix,
  // separator or non-breaking space gives 4, since compaction could still make the value valid,
  // while a stray letter such as the final X is refused at once.
  const std::pair<std::string_view, std::uint8_t> cases[] = {
      {"2234567895", 5}, {"2234567896", 2}, {"223456789", 1}, {"223456789X", 0}, {"", 1}, {"1", 1},
      {"PL 2234567895", 4}, {"pl2234567895", 4}, {"223-456-78-95", 4}, {" 2234567895", 4},
      {"2234567895\u00a0", 4}, {"22345,67895", 4},
  };
  for (const auto& [value, code] : cases) EXPECT_EQ(precheck_pl_nip(value).code(), code) << value;
  // The spec's own pre-check must return the same error as full validation would, so that callers
  // cannot tell which path refused the value.
  EXPECT_EQ(spec_of("pl.nip").pre_check("2234567896").error,
            IdentifierError::generic(K::InvalidChecksum));
  // The prefixed value is undecided for the pre-check yet accepted here, so an undecided verdict
  // has to lead on to the full check.
  EXPECT_TRUE(check_validator_candidate("pl.nip", "PL 2234567895", std::nullopt));
  EXPECT_FALSE(check_validator_candidate("pl.nip", "2234567896", std::nullopt));
}

// Guards against specs built in a loop or from a shared function ending up with the wrong id: each
// must call the check for its own one.
TEST(LegacyValidate, EachSlotUsesItsOwnId) {
  // "33309240064" is a Lithuanian personal code, not a Lithuanian VAT number.
  EXPECT_TRUE(spec_of("lt.asmens").validate("33309240064").has_value());
  EXPECT_FALSE(spec_of("lt.vat").validate("33309240064").has_value());
  // The same pair through the candidate check, which finds the validator by its id rather than
  // through the spec object.
  EXPECT_TRUE(check_validator_candidate("lt.asmens", "33309240064", std::nullopt));
  EXPECT_FALSE(check_validator_candidate("lt.vat", "33309240064", std::nullopt));
}

// Formatting compacts first, then adds prefix and separators, so a Belgian number without its zero
// gains both: 776091951 becomes BE0776091951. The German tax number picks its layout by length
// (10, 11 or 13 digits); twelve digits fit none and come back unchanged. Short input must not
// fail: "2110" gives "2110-".
TEST(LegacyFormat, Table) {
  const Row cases[] = {
      {"be.nn", "93051822361", "93.05.18-223.61"},
      {"cz.rc", "7103192745", "710319/2745"},
      {"be.vat", "776091951", "BE0776091951"},
      {"gr.vat", "94259216", "EL094259216"},
      {"no.mva", "995525828MVA", "NO 995 525 828 MVA"},
      {"ch.uid", "CHE-100.155.212", "CHE-100.155.212"},
      {"gb.vat", "GD001", "GBGD001"},
      {"gb.vat", "980780684", "GB 980 7806 84"},
      {"pt.cc", "000000000ZZ4", "000000000 ZZ 4"},
      {"pt.cc", "12", "12"},
      {"de.stnr", "2181508150", "21/815/0815/0"},
      {"de.stnr", "18181508155", "181/815/0815/5"},
      {"de.stnr", "2893012345678", "28/93/0/123/4567/8"},
      {"de.stnr", "289301234567", "289301234567"},
      {"fr.nir", "295117823456784", "2 95 11 78 234 567 84"},
      {"dk.cpr", "2110", "2110-"},
      {"se.personnummer", "8803200016", "880320-0016"},
      {"fi.hetu", "131052-308t", "131052-308T"},
      {"it.codiceFiscale", "rccmnl83s18d969h", "RCCMNL83S18D969H"},
      {"at.tin", "591199013", "59-119901/3"},
      {"au.acn", "004085616", "004 085 616"},
      {"es.nss", "281234567840", "28/12345678/40"},
      {"br.cnpj", "33000167000101", "33.000.167/0001-01"},
      {"br.cnpj", "12abc34501de35", "12.ABC.345/01DE-35"},
      {"de.idnr", "36574261809", "36 574 261 809"},
      {"de.svnr", "12010188M011", "12 010188 M 01 1"},
      {"gb.nino", "AB123456C", "AB 12 34 56 C"},
      {"fr.siret", "73282932000074", "732 829 320 00074"},
      {"fi.ytunnus", "20774740", "2077474-0"},
      {"gb.nhs", "4010232137", "401 023 2137"},
      {"pl.nip", "2234567895", "PL2234567895"},
      {"at.uid", "U13585627", "ATU13585627"},
  };
  for (const auto& c : cases) EXPECT_EQ(spec_of(c.id).format(c.value), c.want) << c.id << " " << c.value;
}

// An empty expectation means that no birth data may be returned at all, not even a partial date.
struct Birth {
  std::string_view id, value;
  std::optional<BirthData> want;
};

// The full year often has to be derived. A "+" in the personnummer moves 88 from 1988 to 1888, and
// the Danish serial beginning with 5 puts year 62 in 1862. The Italian month is a letter, where S
// is November. Sex usually follows from one digit, odd for men: the Chinese value ending in "002X"
// has 2 there, a woman.
TEST(LegacyBirthData, Table) {
  using S = BirthSex;
  const Birth cases[] = {
      {"fi.hetu", "131052-308T", BirthData{1952, 10, 13, S::Female}},
      {"se.personnummer", "880320-0016", BirthData{1988, 3, 20, S::Male}},
      {"se.personnummer", "880320+0016", BirthData{1888, 3, 20, S::Male}},
      {"se.personnummer", "19880320-0016", BirthData{1988, 3, 20, S::Male}},
      {"pl.pesel", "02070803628", BirthData{1902, 7, 8, S::Female}},
      {"it.codiceFiscale", "RCCMNL83S18D969H", BirthData{1983, 11, 18, S::Male}},
      {"fr.nir", "295117823456784", BirthData{1995, 11, 1, S::Female}},
      {"ro.cnp", "1630615123457", BirthData{1963, 6, 15, S::Male}},
      {"cz.rc", "7103192745", BirthData{1971, 3, 19, S::Male}},
      {"dk.cpr", "2110625629", BirthData{1862, 10, 21, S::Female}},
      {"ee.ik", "36805280109", BirthData{1968, 5, 28, S::Male}},
      {"cn.ric", "11010519491231002X", BirthData{1949, 12, 31, S::Female}},
      {"cn.ric", "440524188001010014", BirthData{1880, 1, 1, S::Male}},
      // Invalid values give nothing, even with readable dates.
      {"fi.hetu", "131052-308U", std::nullopt},
      {"cz.rc", "7103192746", std::nullopt},
      // Ids without birth data.
      {"de.idnr", "36574261809", std::nullopt},
      // An eleven-digit Italian code is a company's: no birth data.
      {"it.codiceFiscale", "00743110157", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(legacy_identifier_birth_data(c.id, c.value), c.want) << c.id << " " << c.value;
  // The spec must offer the same data for ids that have it and an empty result for those that do
  // not.
  EXPECT_EQ(spec_of("fi.hetu").birth_data("131052-308T"), (BirthData{1952, 10, 13, S::Female}));
  EXPECT_FALSE(spec_of("de.idnr").birth_data("36574261809").has_value());
}

// Values built for the month and century rules, with their check digits
// found by the check itself.
std::string with_valid_last(std::string_view id, std::string body) {
  for (char c = '0'; c <= '9'; ++c)
    if (is_valid_legacy_identifier(id, body + c)) return body + c;
  // No digit fits. The "?" keeps the value invalid, so the caller's comparison fails visibly
  // instead of testing some other number.
  return body + "?";
}

// Each value differs from a plain one by its month or day offset: 53 is March for a woman, 24 is
// April after 2003, and 74 is both. In the first, 715319274 leaves 10 modulo 11, which no single
// digit can match; by the Czech rule such a number ends in 0.
TEST(LegacyBirthData, CenturyAndSexEncodings) {
  using S = BirthSex;
  // Czech: month +50 for women, +20 (and +70) after 2003.
  EXPECT_EQ(legacy_identifier_birth_data("cz.rc", with_valid_last("cz.rc", "715319274")),
            (BirthData{1971, 3, 19, S::Female}));
  EXPECT_EQ(legacy_identifier_birth_data("cz.rc", with_valid_last("cz.rc", "052415123")),
            (BirthData{2005, 4, 15, S::Male}));
  EXPECT_EQ(legacy_identifier_birth_data("cz.rc", with_valid_last("cz.rc", "057415123")),
            (BirthData{2005, 4, 15, S::Female}));
  // Nine digits, the form without a check digit, so there is nothing to search for and the value
  // is used as it stands.
  EXPECT_EQ(legacy_identifier_birth_data("cz.rc", "350101123"), (BirthData{1935, 1, 1, S::Male}));
  // Polish month code 27: July of the 2000s.
  EXPECT_EQ(legacy_identifier_birth_data("pl.pesel", with_valid_last("pl.pesel", "0527080362")),
            (BirthData{2005, 7, 8, S::Female}));
  // Italian day above 40: a woman.
  std::string cf = "RCCMNL83S58D969";
  // Here the check character is a letter, so the digit helper above cannot be used. Day 58 less 40
  // is the 18th.
  for (char c = 'A'; c <= 'Z'; ++c)
    if (is_valid_legacy_identifier("it.codiceFiscale", cf + c)) {
      // Appending changes the string that the loop condition builds on, so the loop must end right
      // after it.
      cf += c;
      break;
    }
  EXPECT_EQ(legacy_identifier_birth_data("it.codiceFiscale", cf), (BirthData{1983, 11, 18, S::Female}));
}

// Covers the whole family rather than a list of ids, so a new spec with a generator is tested
// without any change here.
TEST(LegacySamples, ValidOrTheExampleItself) {
  const SeededSamples seeded;
  // The search may land back on the example, but across the family repeated
  // calls mostly give new values.
  std::size_t varied = 0;
  for (const IdentifierSpec& s : legacy_specs()) {
    // Generators are optional; calling a missing one is avoided here.
    if (!s.has_generate()) continue;
    // Reads the first example, so a spec with a generator needs at least one.
    std::string base = compact_legacy_identifier(s.id, s.examples[0]);
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
      std::string sample = s.generate();
      seen.insert(sample);
      // The sample may be the unchanged example. The next line still demands that it validates, so
      // the example itself has to be valid.
      EXPECT_TRUE(sample == base || is_valid_legacy_identifier(s.id, sample)) << s.id << " " << sample;
      EXPECT_TRUE(s.validate(sample).has_value()) << s.id << " " << sample;
    }
    // Adds one for an id that gave at least two different values in its eight calls.
    varied += seen.size() > 1;
  }
  // Specs without a generator count in the total too, so more than half of the whole family must
  // vary. A generator that returned its example each time would pass the checks in the loop and be
  // caught here.
  EXPECT_GT(varied, legacy_specs().size() / 2);
}

// Samples are made by changing digits of the example, so the other characters must stay in their
// places.
TEST(LegacySamples, KeepsSeparatorsAndShortExamples) {
  const SeededSamples seeded;
  for (int i = 0; i < 10; ++i) {
    std::string v = generate_identifier_sample("se.personnummer", "880320-0016");
    // Asserts the size first, because the next line reads the seventh character.
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v[6], '-') << v;
    EXPECT_TRUE(is_valid_legacy_identifier("se.personnummer", v)) << v;
  }
  // Fewer than two digits: the compact example comes back at once.
  EXPECT_EQ(generate_identifier_sample("gb.nino", "ab-cdef7g"), "ABCDEF7G");
  // No digits at all: there is nothing to vary, and the short text comes back as it is although it
  // is no valid number.
  EXPECT_EQ(generate_identifier_sample("at.uid", "U"), "U");
}

}  // namespace
