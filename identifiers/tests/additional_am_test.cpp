// The additional identifiers "ad.nrt" to "my.nric": compaction, the checks
// with their error kinds and messages, the "cl.rut" pre-check, the "eu.vat"
// delegation, layouts, birth data and samples.
#include <set>

#include "families.hpp"
#include "test_support.hpp"
#include "text.hpp"
#include "validators/additional_am.hpp"
#include "validators/additional_common.hpp"

using namespace vk::identifiers;
using namespace vk::identifiers::testing;
using K = IdentifierErrorKind;

namespace {

// One refused value and the error kind it must give; the message is derived from the kind by
// message_of.
struct Bad {
  std::string_view id, value;
  K kind;
};

// The additional identifiers word this one error themselves. The legacy records use the generic
// text, and the eu.vat test tells the two apart by it.
constexpr std::string_view kChecksumMismatch = "identifier checksum mismatch";

std::string_view message_of(K kind) { return kind == K::InvalidChecksum ? kChecksumMismatch : generic_message(kind); }

// Checks the table as a whole: its size, its order, and that each record can be found, can
// generate samples and accepts its own examples. A new record changes the count here, and the list
// of ids further down if it has birth data.
TEST(AdditionalAmFamily, HoldsTheSeventyOneRecordsInIdOrder) {
  auto specs = additional_a_to_m_specs();
  // Stops the test on a wrong size, since front() and back() must not be called on an empty table.
  ASSERT_EQ(specs.size(), 71u);
  EXPECT_EQ(specs.front().id, "ad.nrt");
  EXPECT_EQ(specs.back().id, "my.nric");
  // Strictly less, so a duplicate id fails as well as a wrong order.
  for (std::size_t i = 1; i < specs.size(); ++i) EXPECT_LT(specs[i - 1].id, specs[i].id);
  std::set<std::string_view> birth;
  for (const IdentifierSpec& s : specs) {
    // Compares addresses: the lookup has to return this very record, so no other family may hold
    // the same id in front of it.
    EXPECT_EQ(find_identifier_spec(s.id), &s) << s.id;
    EXPECT_TRUE(s.has_generate()) << s.id;
    // Holds in both directions: cl.rut must have a pre-check and no other record of the family may
    // have one.
    EXPECT_EQ(s.has_pre_check(), s.id == "cl.rut") << s.id;
    if (s.has_birth_data()) birth.insert(s.id);
    // Examples go in as they are written, so this covers compaction together with the check.
    for (std::string_view example : s.examples) EXPECT_TRUE(s.validate(example).has_value()) << s.id << " " << example;
  }
  EXPECT_EQ(birth, (std::set<std::string_view>{"ba.jmbg", "bg.egn", "cu.ni", "kr.rrn", "kw.civil", "kz.iin", "lk.nic",
                                                "mx.curp", "my.nric"}));
  // eu.vat belongs to no single country and carries the marker for that; "ad" is index 0, so zero
  // is a real country and must not be read as "none".
  EXPECT_EQ(spec_of("eu.vat").country(), kNoCountry);
  EXPECT_EQ(spec_of("ad.nrt").country(), 0);
  EXPECT_EQ(spec_of("my.nric").country(), country_index("my"));
  // One record for each of three party kinds, so that a value lost on the way into the record
  // shows up.
  EXPECT_EQ(spec_of("ae.eid").party_kind(), PartyKind::Person);
  EXPECT_EQ(spec_of("cn.uscc").party_kind(), PartyKind::Organization);
  EXPECT_EQ(spec_of("cl.rut").party_kind(), PartyKind::Other);
}

TEST(AdditionalAmCompact, Table) {
  // Some rows hold other scripts: Arabic and Persian digits become ASCII digits, and the Cyrillic
  // letters of by.unp become Latin ones. The last row shows that an id outside the family still
  // loses its separators, and md.idno shows that not each id drops a hyphen.
  const Row cases[] = {
      {"cl.rut", "76.086.428-5", "760864285"},
      {"cl.rut", "cl760864285", "760864285"},
      {"cl.rut", "CL 76086428-5", "760864285"},
      {"ae.eid", "", ""},
      {"ae.eid", "784-1980-1234567-8", "784198012345678"},
      {"il.idnr", "18", "000000018"},
      {"il.idnr", "1234567890", "1234567890"},
      {"cr.cpf", "1-0234-0567", "0102340567"},
      {"cr.cpf", "103040567", "0103040567"},
      {"cr.cpf", "1-2-3-4", "1234"},
      {"de.handelsreg", "hrb 12-345", "HRB 12345"},
      {"de.handelsreg", "GnR 123", "GNR 123"},
      {"de.handelsreg", "HRB12345678", "HRB12345678"},
      {"de.handelsreg", "pr.7", "PR 7"},
      {"mc.tva", "53000004605", "FR53000004605"},
      {"mc.tva", "fr53000004605", "FR53000004605"},
      {"by.unp", "унп MA1953684", "MA1953684"},
      {"by.unp", "UNP 200988541", "200988541"},
      {"by.unp", "\u041c\u0410" "1953684", "MA1953684"},
      {"li.peid", "0001234.567", "1234567"},
      {"gt.nit", "0057693-7K", "576937K"},
      {"gt.nit", "0576937k", "576937K"},
      {"is.vsk", "IS 00621", "00621"},
      {"is.vsk", "is00621", "00621"},
      {"is.vsk", "Is00621", "Is00621"},
      {"mk.edb", "MK 4002012527974", "4002012527974"},
      {"mk.edb", "mk4002012527974", "mk4002012527974"},
      {"mk.edb", "\u041c\u041a4002012527974", "4002012527974"},
      {"al.nipt", "(al) j91402501l", "J91402501L"},
      {"al.nipt", "AL J91402501L", "J91402501L"},
      {"az.voen", "140155507", "0140155507"},
      {"az.voen", "1401555071", "1401555071"},
      {"eg.tn", "\u0661\u0660\u0660-\u0665\u0663\u0661-\u0663\u0668\u0665", "100531385"},
      {"ir.nid", "\u06F0\u06F9\u06F3\u06F2833810", "0932833810"},
      {"gh.tin", "c000-0803561", "C000-0803561"},
      {"gb.sedol", " b15 kxq8 ", "B15KXQ8"},
      {"ma.ice", "001561191 000066", "001561191000066"},
      {"md.idno", "1008600-038413", "1008600-038413"},
      {"hk.hkid", "g123456(a)", "G123456A"},
      {"mx.rfc", "ñoño561231gr8", "\u00D1O\u00D1O561231GR8"},
      {"in.aadhaar", "2341\u00A02341\u20132346", "234123412346"},
      {"zz.none", "a-b (c)", "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compact_additional_identifier(c.id, c.value), c.want) << c.id << " \"" << c.value << "\"";
  // The same conversion reached through the record, which shows that the record is wired to this
  // compaction.
  EXPECT_EQ(spec_of("cr.cpf").compact("1-0234-0567"), "0102340567");
}

// Values each check accepts besides the records' examples, with the compact text.
TEST(AdditionalAmChecks, AcceptsValidValues) {
  // Several rows sit on the edge of a range: ad.nrt takes A700000B and F699999X, while A699999B
  // and F700000X are refused in the next test. Others show the arithmetic: for cl.rut 12345678 the
  // weighted sum is 138, 138 mod 11 is 6 and 11 - 6 gives the check digit 5; for be.bis
  // 00201234546, 2002012345 mod 97 is 51 and 97 - 51 gives 46.
  const Row cases[] = {
      {"ad.nrt", "A700000B", "A700000B"},
      {"ad.nrt", "F699999X", "F699999X"},
      {"ad.nrt", "l-799999-z", "L799999Z"},
      {"ar.cuit", "30-71234567-1", "30712345671"},
      {"be.bis", "00201234546", "00201234546"},  // checked over 2 followed by the nine digits
      {"bg.egn", "7522169269", "7522169269"},    // February 1875
      {"bg.egn", "7542169263", "7542169263"},    // February 2075
      {"ca.bn", "123 026 635 RT 0001", "123026635RT0001"},
      {"ch.vat", "CHE-107.787.577 IVA", "CHE107787577IVA"},
      {"ch.vat", "che107787577mwst", "CHE107787577MWST"},
      {"cl.rut", "10000013K", "10000013K"},
      {"cl.rut", "10000013k", "10000013K"},
      {"cl.rut", "123456785", "123456785"},
      {"cl.rut", "76086428-5", "760864285"},
      {"cl.rut", "cl760864285", "760864285"},
      {"cr.cpf", "3-0455-0175", "0304550175"},
      {"de.handelsreg", "hrb12345", "HRB 12345"},
      {"ec.ruc", "1760001550001", "1760001550001"},  // the public scheme
      {"eg.tn", "\u0661\u0660\u0660\u0665\u0663\u0661\u0663\u0668\u0665", "100531385"},
      {"eu.vat", "atu13585627", "ATU13585627"},
      {"eu.vat", "EL094259216", "EL094259216"},
      {"eu.vat", "GR094259216", "GR094259216"},
      {"gr.amka", "29020099999", "29020099999"},  // 29 February 2000
      {"gt.nit", "0576937K", "576937K"},
      {"hk.hkid", "G123456(A)", "G123456A"},
      {"id.npwp", "3171014101900001", "3171014101900001"},
      {"il.idnr", "18", "000000018"},
      {"is.kennitala", "450401-3150", "4504013150"},
      {"lk.nic", "197800002751", "197800002751"},  // day of the year 000
      {"lk.nic", "862348753v", "862348753V"},
      {"mx.curp", "BOXW310820HNERXNA9", "BOXW310820HNERXNA9"},
      {"mx.rfc", "\u00D1O\u00D1O561231GR8", "\u00D1O\u00D1O561231GR8"},
      {"my.nric", "770305-02-1234", "770305021234"},
      {"kr.brn", "1168200139", "1168200139"},  // the last digit is not checked
      {"az.voen", "123456781", "0123456781"},   // nine digits: a zero in front
  };
  // The third column is the compact text, so a value that is accepted but compacted differently
  // fails as well.
  for (const auto& c : cases) EXPECT_TRUE(accepts(c.id, c.value, c.want));
}

// Fixes which error a value gets, not just that it is refused. That makes the order of the tests
// inside each check part of the contract: is.kennitala 4504013148 has both a wrong checksum and a
// wrong century digit, and the checksum has to be the one reported.
TEST(AdditionalAmChecks, RefusesWithTheFamilyMessages) {
  // The same defect may have different kinds in different ids: an empty ae.eid is InvalidLength,
  // an empty au.tfn InvalidFormat. In the be.bis row 30201234594 the check digits do fit, as
  // 2302012345 mod 97 is 3 and 97 - 3 is 94, so the date alone speaks against it. The lk.nic day
  // 866 stands for 500 + 366 and fails for 2023, a year of 365 days.
  const Bad cases[] = {
      {"ae.eid", "", K::InvalidLength},
      {"ad.nrt", "A699999B", K::InvalidComponent},
      {"ad.nrt", "A800000B", K::InvalidComponent},
      {"ad.nrt", "F700000X", K::InvalidComponent},
      {"ad.nrt", "B123456C", K::InvalidComponent},
      {"ad.nrt", "U1329501", K::InvalidFormat},
      {"ad.nrt", "U132950", K::InvalidLength},
      {"ae.eid", "785198012345678", K::InvalidComponent},
      {"ae.eid", "784198012345679", K::InvalidChecksum},
      {"ai.tin", "3234567890", K::InvalidComponent},
      {"al.nipt", "N91402501L", K::InvalidFormat},
      {"am.tin", "0123456", K::InvalidLength},
      {"ar.cbu", "2850590940090418135202", K::InvalidChecksum},
      {"ar.cbu", "2850590840090418135201", K::InvalidChecksum},
      {"ar.cuit", "21267565393", K::InvalidComponent},
      {"ar.cuit", "20267565394", K::InvalidChecksum},
      {"ar.dni", "123456", K::InvalidLength},
      {"ar.dni", "1234567a", K::InvalidFormat},
      {"at.vnr", "1237000180", K::InvalidComponent},
      {"at.vnr", "1237320180", K::InvalidComponent},
      {"at.vnr", "0237010180", K::InvalidComponent},
      {"at.vnr", "1238010180", K::InvalidChecksum},
      {"au.tfn", "8765000A", K::InvalidFormat},
      {"au.tfn", "", K::InvalidFormat},
      {"au.tfn", "1234567", K::InvalidLength},
      {"au.tfn", "87650007", K::InvalidChecksum},
      {"az.voen", "1401555073", K::InvalidComponent},
      {"az.voen", "1401555061", K::InvalidChecksum},
      {"ba.jmbg", "3102006500006", K::InvalidComponent},
      {"ba.jmbg", "0101006500007", K::InvalidChecksum},
      {"bd.nid", "0592824588", K::InvalidComponent},
      {"bd.nid", "1562824588424", K::InvalidComponent},
      {"bd.nid", "19841582824588424", K::InvalidComponent},
      {"bd.nid", "12345678901", K::InvalidLength},
      {"be.bis", "00000000000", K::InvalidFormat},
      {"be.bis", "30201234594", K::InvalidChecksum},  // 2000 form, but the year 2030 lies ahead
      {"be.bis", "90130123468", K::InvalidComponent},
      {"be.bis", "98472899766", K::InvalidChecksum},
      {"bg.egn", "7513169266", K::InvalidComponent},
      {"bg.egn", "7523169264", K::InvalidChecksum},
      {"bg.pnf", "7111042926", K::InvalidChecksum},
      {"bh.cpr", "891312345", K::InvalidComponent},
      {"by.unp", "MD1953684", K::InvalidFormat},
      {"by.unp", "D01953684", K::InvalidComponent},
      {"by.unp", "0X1234567", K::InvalidComponent},
      {"by.unp", "2X0988541", K::InvalidFormat},
      {"by.unp", "200988542", K::InvalidChecksum},
      {"bz.tin", "00000511", K::InvalidComponent},
      {"bz.tin", "0000051", K::InvalidLength},
      {"ca.bn", "123026635RX0001", K::InvalidComponent},
      {"ca.bn", "123026636RC0001", K::InvalidChecksum},
      {"ca.bn", "123026635RC00A1", K::InvalidFormat},
      {"ca.sin", "023456789", K::InvalidComponent},
      {"ca.sin", "12345678a", K::InvalidFormat},
      {"ca.sin", "12345678", K::InvalidLength},
      {"ca.sin", "123456783", K::InvalidChecksum},
      {"ch.ssn", "7551234567897", K::InvalidComponent},
      {"ch.ssn", "7561234567898", K::InvalidChecksum},
      {"ch.vat", "CHE107787577", K::InvalidFormat},
      {"ch.vat", "CHE1077875771MWST", K::InvalidFormat},
      {"ch.vat", "CHE107787578MWST", K::InvalidChecksum},
      {"cl.rut", "12345678K", K::InvalidChecksum},
      {"cl.rut", "760864286", K::InvalidChecksum},
      {"cl.rut", "7608642", K::InvalidLength},
      {"cl.rut", "76086428X", K::InvalidFormat},
      {"cn.uscc", "91110000600037341I", K::InvalidFormat},
      {"cn.uscc", "9111000060003734OL", K::InvalidFormat},
      {"cn.uscc", "91A10000600037341L", K::InvalidFormat},
      {"cn.uscc", "91110000600037341M", K::InvalidChecksum},
      {"co.nit", "2131234322", K::InvalidChecksum},
      {"co.nit", "1234567", K::InvalidLength},
      {"cr.cpf", "1304550175", K::InvalidComponent},
      {"cu.ni", "91023027775", K::InvalidComponent},
      {"cz.ico", "25123892", K::InvalidChecksum},
      {"de.handelsreg", "HRC 123", K::InvalidFormat},
      {"de.handelsreg", "HRB 12345678", K::InvalidFormat},
      {"de.handelsreg", "HRB", K::InvalidFormat},
      {"dk.cvr", "03585628", K::InvalidComponent},
      {"dk.cvr", "13585629", K::InvalidChecksum},
      {"do.rnc", "131098194", K::InvalidChecksum},
      {"do.rnc", "1310981930", K::InvalidLength},
      {"do.rnc", "00113918206", K::InvalidChecksum},
      {"ec.ruc", "1792060346000", K::InvalidChecksum},
      {"ec.ruc", "2592060346001", K::InvalidComponent},
      {"ec.ruc", "1772060346001", K::InvalidComponent},
      {"ee.registrikood", "22345678", K::InvalidComponent},
      {"ee.registrikood", "12345679", K::InvalidChecksum},
      {"eg.tn", "10053138", K::InvalidLength},
      {"eu.vat", "QQ123456789", K::InvalidComponent},
      {"eu.vat", "D1", K::InvalidFormat},
      {"eu.vat", "1E123456789", K::InvalidFormat},
      {"fr.nif", "4023217600053", K::InvalidComponent},
      {"fr.nif", "3023217600054", K::InvalidChecksum},
      {"gb.sedol", "A15KXQ8", K::InvalidFormat},
      {"gb.sedol", "1B5KXQ8", K::InvalidFormat},
      {"gb.sedol", "B15KXQ9", K::InvalidChecksum},
      {"gb.utr", "2955839661", K::InvalidChecksum},
      {"ge.pin", "0100431201", K::InvalidLength},
      {"gh.tin", "C0100803561", K::InvalidFormat},
      {"gh.tin", "A0000803561", K::InvalidFormat},
      {"gh.tin", "C0000803562", K::InvalidChecksum},
      {"gr.amka", "30020099997", K::InvalidComponent},
      {"gr.amka", "01013099998", K::InvalidChecksum},
      {"gt.nit", "7", K::InvalidLength},
      {"gt.nit", "576937X", K::InvalidFormat},
      {"gt.nit", "5769371", K::InvalidChecksum},
      {"hk.hkid", "G1234567", K::InvalidChecksum},
      {"hk.hkid", "1234567A", K::InvalidFormat},
      {"hk.hkid", "G12345", K::InvalidLength},
      {"id.npwp", "2071014101900001", K::InvalidComponent},
      {"id.npwp", "3171013201900001", K::InvalidComponent},
      {"id.npwp", "013000667091000", K::InvalidChecksum},
      {"id.npwp", "0160905240170001", K::InvalidChecksum},
      {"id.npwp", "01300066609100", K::InvalidLength},
      {"id.npwp", "01300066609100A", K::InvalidFormat},
      {"il.idnr", "000000000", K::InvalidFormat},
      {"il.idnr", "1234567890", K::InvalidLength},
      {"il.idnr", "039337424", K::InvalidChecksum},
      {"in.aadhaar", "123412341234", K::InvalidComponent},
      {"in.aadhaar", "234567765432", K::InvalidFormat},
      {"in.aadhaar", "234123412347", K::InvalidChecksum},
      {"in.gstin", "00AAPFU0939F1ZV", K::InvalidComponent},
      {"in.gstin", "27AAPFU0939F0ZV", K::InvalidComponent},
      {"in.gstin", "27AAPFU0939F1ZW", K::InvalidChecksum},
      {"in.gstin", "27AAPFU0939F1YV", K::InvalidFormat},
      {"in.pan", "ABCDE1234F", K::InvalidComponent},
      {"in.pan", "ABCP12345C", K::InvalidFormat},
      {"iq.nid", "01234567890", K::InvalidLength},
      {"ir.nid", "1111111111", K::InvalidFormat},
      {"ir.nid", "0932833811", K::InvalidChecksum},
      {"is.kennitala", "4504013158", K::InvalidComponent},  // right checksum, century digit 8
      {"is.kennitala", "4504013148", K::InvalidChecksum},   // wrong checksum, century digit 8
      {"is.vsk", "1234", K::InvalidLength},
      {"jp.cn", "5835678256247", K::InvalidChecksum},
      {"jp.cn", "6835678256246", K::InvalidChecksum},
      {"jp.mynumber", "123456789019", K::InvalidChecksum},
      {"kr.brn", "1000000001", K::InvalidComponent},
      {"kr.brn", "1010000001", K::InvalidComponent},
      {"kr.rrn", "9710131979906", K::InvalidComponent},  // place of birth 97
      {"kr.rrn", "9713139019902", K::InvalidComponent},
      {"kr.rrn", "9710139019903", K::InvalidChecksum},
      {"kw.civil", "189011200034", K::InvalidComponent},
      {"kw.civil", "289131200037", K::InvalidComponent},
      {"kw.civil", "289011200033", K::InvalidChecksum},
      {"kz.iin", "880515000121", K::InvalidComponent},
      {"kz.iin", "880515700126", K::InvalidComponent},
      {"kz.iin", "880515300121", K::InvalidChecksum},
      {"li.peid", "123", K::InvalidLength},
      {"lk.nic", "86234875V", K::InvalidLength},
      {"lk.nic", "86234875AV", K::InvalidFormat},
      {"lk.nic", "202336602751", K::InvalidComponent},  // day 366 of 2023
      {"lk.nic", "202386602759", K::InvalidComponent},  // a woman's 366
      {"lk.nic", "197819202758", K::InvalidChecksum},
      {"ma.ice", "001561191000067", K::InvalidChecksum},
      {"mc.tva", "FR53000004606", K::InvalidChecksum},
      {"mc.tva", "FR05100004605", K::InvalidComponent},
      {"mc.tva", "FRA3000004605", K::InvalidFormat},
      {"md.idno", "100860003841", K::InvalidLength},
      {"md.idno", "10086000384a", K::InvalidFormat},
      {"md.idno", "1008600038414", K::InvalidChecksum},
      {"me.pib", "02655285", K::InvalidChecksum},
      {"mk.edb", "4002012527975", K::InvalidChecksum},
      {"mu.brn", "40701533", K::InvalidFormat},
      {"mu.brn", "C0701533", K::InvalidFormat},
      {"mu.brn", "C070153301", K::InvalidLength},
      {"mx.clabe", "032180000118359718", K::InvalidChecksum},
      {"mx.curp", "BOXW310820XNERXN09", K::InvalidFormat},
      {"mx.curp", "BOXW310820HXXRXN02", K::InvalidComponent},
      {"mx.curp", "BOXW310230HNERXN05", K::InvalidComponent},
      {"mx.curp", "BOXW310820HNERXN08", K::InvalidChecksum},
      {"mx.rfc", "GODE561331GR8", K::InvalidComponent},
      {"mx.rfc", "GODE561231GR9", K::InvalidChecksum},
      {"mx.rfc", "GODE561231G", K::InvalidLength},
      {"mx.rfc", "GOD1561231GR8", K::InvalidFormat},
      {"my.nric", "770305171234", K::InvalidComponent},
      {"my.nric", "770231021234", K::InvalidComponent},
      {"my.nric", "77030502123", K::InvalidLength},
  };
  // Kind and message are compared together, so a checksum error with the generic text would fail
  // here.
  for (const auto& c : cases) EXPECT_TRUE(refuses(c.id, c.value, {c.kind, message_of(c.kind)}));
  // An id outside the family is still compacted, then refused as malformed.
  EXPECT_EQ(validate_additional_identifier("zz.none", "123").error(), (IdentifierError{K::InvalidFormat, message_of(K::InvalidFormat)}));
  // The check called on its own, without compaction in front, must give the same error for an
  // unknown id.
  EXPECT_EQ(check_additional_identifier("zz.none", "123"), (IdentifierError{K::InvalidFormat, message_of(K::InvalidFormat)}));
}

// The pre-check may judge a value only if compaction would not change it. "760864285" is decided
// at once, whereas "76086428-5", "cl760864285" or a value with a space at either end is left
// undecided for the full path, even though the number in it is the same.
TEST(AdditionalAmChecks, ClRutPreCheckDecidesOnlyCompactValues) {
  struct Case {
    std::string_view value;
    // As the rows show, 0 is InvalidFormat, 1 InvalidLength and 2 InvalidChecksum. The capital K
    // of "10000013K" gives 5, but the small k of "10000013k" gives 4, because compaction still has
    // to upper-case it.
    std::uint8_t code;  // 0-3 error kind, 4 undecided, 5 valid
  };
  const Case cases[] = {
      {"760864285", 5},  {"10000013K", 5},   {"760864286", 2}, {"7608642", 1},
      {"76086428X", 0},  {"76086428-5", 4},  {"cl760864285", 4}, {"CL760864285", 4},
      {" 760864285", 4}, {"760864285\u00A0", 4}, {"10000013k", 4}, {"76.086.428", 4},
  };
  for (const auto& c : cases) {
    PreCheckOutcome outcome = precheck_cl_rut(c.value);
    EXPECT_EQ(outcome.code(), c.code) << c.value;
    // Asks again through the record, so a record tied to a different pre-check would be noticed.
    EXPECT_EQ(spec_of("cl.rut").pre_check(c.value).code(), c.code) << c.value;
    // The error is looked at for an invalid verdict only; the other verdicts carry none that
    // counts.
    if (outcome.verdict == PreCheckOutcome::Verdict::Invalid) {
      EXPECT_EQ(outcome.error.message, message_of(outcome.error.kind));
    }
  }
  // Valid unchanged returns the value itself; the candidate check agrees.
  EXPECT_TRUE(accepts("cl.rut", "760864285", "760864285"));
  // This path takes the value with its separators, which the pre-check leaves undecided, and still
  // has to reach a yes; the next line changes just the check digit and has to reach a no.
  EXPECT_TRUE(check_validator_candidate("cl.rut", "76.086.428-5", std::nullopt));
  EXPECT_FALSE(check_validator_candidate("cl.rut", "76.086.428-6", std::nullopt));
  // With this third argument the leading "x" does not stand in the way of a match.
  EXPECT_TRUE(check_validator_candidate("cl.rut", "x76.086.428-5", std::string_view("digits-only")));
}

// eu.vat picks a national record by the first two letters and passes it the rest. The test
// compares results with those of the national record instead of fixed texts, so it keeps holding
// if a national message changes.
TEST(AdditionalAmChecks, EuVatDelegatesByPrefix) {
  // A failing German number carries the German record's own error.
  auto de = spec_of("de.vat").validate("136695977");
  // error() may be called only on a result that holds no value, so the test stops here if the
  // number is accepted.
  ASSERT_FALSE(de.has_value());
  auto eu = spec_of("eu.vat").validate("DE136695977");
  ASSERT_FALSE(eu.has_value());
  // Compares the whole error with its message: the national record's answer must come back
  // untouched, not reworded for this family.
  EXPECT_EQ(eu.error(), de.error());
  // The result keeps its country code, although the German record's own compact form has none.
  EXPECT_TRUE(accepts("eu.vat", "DE 136 695 976", "DE136695976"));
  // Both Greek prefixes reach the Greek record, and its refusals come back.
  EXPECT_EQ(spec_of("eu.vat").validate("EL094259217").error(), spec_of("gr.vat").validate("094259217").error());
  EXPECT_EQ(spec_of("eu.vat").validate("GR094259217").error(), spec_of("gr.vat").validate("094259217").error());
  // Every prefix of the table reaches a record that exists (se.vat once that family is in).
  for (std::string_view prefix : {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "EL", "GR", "ES", "FI", "FR", "HR",
                                  "HU", "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SI", "SK", "XI"}) {
    // A body of a single "0" is too short to be a real number, so each prefix ends in a refusal
    // and the message can be examined.
    auto r = spec_of("eu.vat").validate(std::string(prefix) + "0");
    ASSERT_FALSE(r.has_value()) << prefix;
    EXPECT_NE(r.error().message, kChecksumMismatch) << prefix;  // the national record's own words
  }
  // "SE" goes to the Swedish record of the N to Z family.
  const IdentifierSpec& se = spec_of("se.vat");
  // The examples come from the Swedish record itself, so the test needs no numbers of its own.
  for (std::string_view example : se.examples) {
    // Compacts first, so that the country code is joined to the bare form and not to a separator
    // or a second prefix.
    std::string value = "SE" + se.compact(example);
    EXPECT_TRUE(spec_of("eu.vat").validate(value).has_value()) << value;
  }
  // Refusals are handed back in the same way as for the German and Greek records.
  EXPECT_EQ(spec_of("eu.vat").validate("SE1").error(), se.validate("1").error());
}

// The old form has nine digits and a letter, the new one twelve digits. 862348753V is split into
// year 86, day 234 and the last four digits 8753; "19" goes in front, a zero goes in after the day
// and the letter is dropped: 1986 234 0 8753.
TEST(AdditionalAmChecks, LkNicNewFormat) {
  EXPECT_EQ(lk_nic_to_new_format("862348753V"), "198623408753");
  // V and X give the same result, since the letter has no place in the new form.
  EXPECT_EQ(lk_nic_to_new_format("862348753X"), "198623408753");
  // The conversion works on compact text and does not upper-case, so a small v is refused.
  EXPECT_EQ(lk_nic_to_new_format("862348753v"), std::nullopt);
  // A value already in the new form passes through unchanged.
  EXPECT_EQ(lk_nic_to_new_format("197819202757"), "197819202757");
  // One digit short: without the full nine digits there is nothing to convert.
  EXPECT_EQ(lk_nic_to_new_format("86234875V"), std::nullopt);
  EXPECT_EQ(lk_nic_to_new_format(""), std::nullopt);
}

// Tests the shared check schemes apart from any id. Empty text and a letter among the digits must
// give false, so a check may call them on unfiltered text.
TEST(AdditionalCommon, CheckSchemes) {
  EXPECT_FALSE(luhn_valid(""));
  EXPECT_FALSE(luhn_valid("12a"));
  // A lone zero has the sum 0, which divides by 10, so it counts as valid.
  EXPECT_TRUE(luhn_valid("0"));
  // Doubling each second digit from the right gives the sum 70, which divides by 10; the next line
  // ends in 4 instead of 3 and gives 71.
  EXPECT_TRUE(luhn_valid("79927398713"));
  EXPECT_FALSE(luhn_valid("79927398714"));
  // The published Verhoeff example 236 with its check digit 3.
  EXPECT_TRUE(verhoeff_valid("2363"));
  EXPECT_FALSE(verhoeff_valid("2364"));
  // Also the number used for in.aadhaar in the tables above, so a failure here explains failures
  // there.
  EXPECT_TRUE(verhoeff_valid("234123412346"));
  EXPECT_FALSE(verhoeff_valid(""));
  EXPECT_FALSE(verhoeff_valid("23a3"));
  // Every single-digit change and every adjacent swap of a valid number is caught.
  const std::string good = "234123412346";
  // Tries nine wrong digits at each of the twelve places, 108 values in all, and the swaps of
  // neighbours.
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (char d = '0'; d <= '9'; ++d) {
      // The digit that is already there would leave the number valid.
      if (d == good[i]) continue;
      std::string bad = good;
      bad[i] = d;
      EXPECT_FALSE(verhoeff_valid(bad)) << bad;
    }
    // The first half keeps i + 1 inside the text, so there are eleven pairs at most. The second
    // skips equal neighbours, as swapping them would change nothing.
    if (i + 1 < good.size() && good[i] != good[i + 1]) {
      std::string swapped = good;
      std::swap(swapped[i], swapped[i + 1]);
      EXPECT_FALSE(verhoeff_valid(swapped)) << swapped;
    }
  }
  // Three weights for five digits: the sum stops with the weights, so 4 and 5 do not count and the
  // result is 5 + 8 + 9 = 22.
  EXPECT_EQ(weighted_digit_sum("12345", {5, 4, 3}), 1u * 5 + 2 * 4 + 3 * 3);
}

// Formatting does not validate, so short and empty values have expected texts too. Separators stay
// even where a piece is empty: co.nit "" gives "-", and ch.vat without its suffix ends in a space.
// Some ids choose the layout by length: id.npwp groups 15 digits but leaves 16 as they are, and
// bz.tin "000005" stays unsplit.
TEST(AdditionalAmFormat, Table) {
  const Row cases[] = {
      {"ca.sin", "123456782", "123-456-782"},
      {"ca.sin", "12", "--"},  // ranges beyond the value are empty, not shortened
      {"ch.vat", "CHE107787577MWST", "CHE-107.787.577 MWST"},
      {"ch.vat", "CHE107787577", "CHE-107.787.577 "},
      {"co.nit", "2131234321", "213.123.432-1"},
      {"co.nit", "80012345651", "8.001.234.565-1"},
      {"co.nit", "", "-"},
      {"cl.rut", "760864285", "76.086.428-5"},
      {"cl.rut", "1234567", ".123.456-7"},
      {"ad.nrt", "U132950X", "U-132950-X"},
      {"ae.eid", "784198012345678", "784-1980-1234567-8"},
      {"ar.dni", "1234567", "1.234.567"},
      {"ar.dni", "12345678", "12.345.678"},
      {"au.tfn", "87650006", "876 500 06"},
      {"au.tfn", "123456782", "123 456 782"},
      {"be.bis", "98472899765", "98.47.28-997.65"},
      {"bz.tin", "00000510", "000005-10"},
      {"bz.tin", "000005", "000005"},
      {"ca.bn", "123026635", "123 026 635"},
      {"ca.bn", "123026635RC0001", "123 026 635 RC 0001"},
      {"ca.bn", "1230266", "1230266"},
      {"ch.ssn", "7561234567897", "756.1234.5678.97"},
      {"do.rnc", "131098193", "1-31-09819-3"},
      {"do.rnc", "00113918205", "001-1391820-5"},
      {"gt.nit", "576937K", "576937-K"},
      {"gt.nit", "K", "-K"},
      {"gt.nit", "", "-"},
      {"hk.hkid", "G123456(A)", "G123456(A)"},
      {"id.npwp", "013000666091000", "01.300.066.6-091.000"},
      {"id.npwp", "3171014101900001", "3171014101900001"},
      {"il.idnr", "39337423", "03933742-3"},
      {"in.aadhaar", "234123412346", "2341 2341 2346"},
      {"kr.rrn", "9710139019902", "971013-9019902"},
      {"kw.civil", "289011200032", "2 890112 0003 2"},
      {"mx.clabe", "032180000118359719", "032 180 00011835971 9"},
      {"my.nric", "770305021234", "770305-02-1234"},
      {"ba.jmbg", "0101006500006", "0101006500006"},
      {"de.handelsreg", "hrb 12345", "HRB 12345"},
      {"ee.registrikood", " 1234 5678 ", "12345678"},
      {"ar.cbu", "2850590940090418135201", "28505909 40090418135201"},
  };
  // The input may be raw text: il.idnr "39337423" is padded to nine digits before the cut and
  // gives "03933742-3".
  for (const auto& c : cases) EXPECT_EQ(spec_of(c.id).format(c.value), c.want) << c.id << " \"" << c.value << "\"";
}

// Each id hides the century and the sex in its own way. bg.egn adds to the month: 23 is March with
// 20 added, for 1875, and 42 is February with 40 added, for 2075. kr.rrn uses the seventh digit,
// where 9 and 0 are a man and a woman of the 1800s. In mx.curp the character before the last
// decides: a digit gives 1931, a letter 2031.
TEST(AdditionalAmBirthData, Table) {
  struct Case {
    std::string_view id, value;
    BirthData want;
  };
  using S = BirthSex;
  // lk.nic counts days of the year: day 234 of 1986 is 22 August, as 212 days have passed by the
  // end of July, and day 501 is 501 - 500 = 1, the first of January for a woman. kw.civil does not
  // state the sex, so it has to come back as Unspecified instead of a guess.
  const Case cases[] = {
      {"ba.jmbg", "0101006500006", {2006, 1, 1, S::Male}},
      {"ba.jmbg", "2902996505015", {1996, 2, 29, S::Female}},
      {"bg.egn", "7523169263", {1875, 3, 16, S::Male}},
      {"bg.egn", "7542169263", {2075, 2, 16, S::Male}},
      {"cu.ni", "91021027775", {1991, 2, 10, S::Female}},
      {"cu.ni", "72062506561", {1972, 6, 25, S::Male}},
      {"kr.rrn", "9710139019902", {1897, 10, 13, S::Male}},
      {"kr.rrn", "9710130019908", {1897, 10, 13, S::Female}},
      {"kw.civil", "289011200032", {1989, 1, 12, S::Unspecified}},
      {"kz.iin", "880515300120", {1988, 5, 15, S::Male}},
      {"lk.nic", "862348753V", {1986, 8, 22, S::Male}},
      {"lk.nic", "202450102751", {2024, 1, 1, S::Female}},
      {"mx.curp", "BOXW310820HNERXN09", {1931, 8, 20, S::Male}},
      {"mx.curp", "BOXW310820HNERXNA9", {2031, 8, 20, S::Male}},
  };
  for (const auto& c : cases) {
    auto got = spec_of(c.id).birth_data(c.value);
    // Must stop here when there is no value, because the next line dereferences the result.
    ASSERT_TRUE(got.has_value()) << c.id << " " << c.value;
    // On a failure the fields are printed one by one; the int casts make them show up as numbers.
    EXPECT_EQ(*got, c.want) << c.id << " " << c.value << ": " << got->year << "-" << int(got->month) << "-"
                            << int(got->day) << " " << int(got->sex);
  }
  // An invalid value gives nothing, even when its date fields read well.
  for (std::string_view id : {"ba.jmbg", "bg.egn", "kr.rrn", "kz.iin", "mx.curp", "my.nric", "lk.nic"})
    EXPECT_EQ(spec_of(id).birth_data("0101016500007"), std::nullopt) << id;
  // ad.nrt is not among the ids with birth data, so the answer is empty whatever the value.
  EXPECT_EQ(additional_identifier_birth_data("ad.nrt", "U132950X"), std::nullopt);
}

// The number holds just two digits of the year, so the expected century is worked out from today's
// date and not written down; fixed years would make the test fail later on.
TEST(AdditionalAmBirthData, MyNricCenturyFollowsToday) {
  const std::uint32_t year = current_civil_date().year;
  auto got = spec_of("my.nric").birth_data("770305-02-1234");
  ASSERT_TRUE(got.has_value());
  // Takes the current century unless that lies in the future. In 2025, 2000 + 77 is past the
  // current year, so 2000 - 23 = 1977 is expected. The last digit 4 is even and stands for a
  // woman.
  EXPECT_EQ(*got, (BirthData{year / 100 * 100 + 77 > year ? year / 100 * 100 - 23 : year / 100 * 100 + 77, 3, 5,
                             BirthSex::Female}));
  auto twenty = spec_of("my.nric").birth_data("200101011235");
  ASSERT_TRUE(twenty.has_value());
  // The same rule with a year on the other side: in 2025, 2020 has already passed and stays 2020;
  // in 2019 it would have been 1920.
  EXPECT_EQ(twenty->year, year / 100 * 100 + 20 > year ? year / 100 * 100 - 80 : year / 100 * 100 + 20);
  // The last digit 5 is odd, which stands for a man.
  EXPECT_EQ(twenty->sex, BirthSex::Male);
}

// For each record, a generated sample must be valid and must look like one of the examples.
TEST(AdditionalAmSamples, ChangeDigitsUntilValid) {
  // Nothing below names this object: it works through its construction and lifetime, so it has to
  // come before the first generate().
  const SeededSamples seeded;
  for (const IdentifierSpec& s : additional_a_to_m_specs()) {
    std::string sample = s.generate();
    auto compact = s.validate(sample);
    EXPECT_TRUE(compact.has_value()) << s.id << " " << sample;
    // Only digits change: the sample keeps the layout of a compacted example.
    bool same_shape = false;
    // A record may have examples of several lengths or layouts, and the sample does not tell which
    // one it came from, so it is compared with each of them.
    for (std::string_view example : s.examples) {
      std::string base = s.compact(example);
      // Also keeps the loop below inside both strings.
      if (base.size() != sample.size()) continue;
      bool shape = true;
      for (std::size_t i = 0; i < base.size(); ++i)
        if (base[i] != sample[i] && !(is_ascii_digit(base[i]) && is_ascii_digit(sample[i]))) shape = false;
      // One matching example is enough; the others may differ.
      same_shape = same_shape || shape;
    }
    EXPECT_TRUE(same_shape) << s.id << " " << sample;
  }
  // A validator that accepts nothing gives back the compacted example.
  const std::string_view examples[] = {"12-34"};
  // The unknown id refuses whatever is tried, so the search runs out and the starting value comes
  // back without its hyphen.
  EXPECT_EQ(generate_additional_identifier_sample("zz.none", examples), "1234");
  const std::string_view no_digits[] = {"ab-c"};
  // With no digit to change, the compacted example is again the answer.
  EXPECT_EQ(generate_additional_identifier_sample("zz.none", no_digits), "abc");
}

}  // namespace
