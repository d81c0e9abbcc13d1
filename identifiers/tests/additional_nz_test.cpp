// The additional identifiers "ng.nin" to "za.idnr": compaction, every
// refusal with its kind and message, birth data, display layouts and samples.
#include "families.hpp"
#include "test_support.hpp"
#include "text.hpp"
#include "validators/additional_nz.hpp"

using namespace vk::identifiers;
using namespace vk::identifiers::testing;
using K = IdentifierErrorKind;

namespace {

// Compaction is checked apart from validation, so the rows may hold values no validator would
// accept, such as "NZ" shrinking to an empty string. It never reports an error: an id it does not
// know, like "xx.yy", still gets the default stripping of spaces and hyphens.
TEST(AdditionalNzCompact, Table) {
  // Each row is id, raw value, expected compact form. The rules differ per id, so a character
  // dropped for one is kept for another: a slash goes from "710319/2745" but a hyphen stays in
  // "710319-2745". For nl.bsn, "1234567-8" strips to eight characters and gains one leading zero.
  // The Panama rows fold a run of whitespace, including a tab and a no-break space, into one
  // space, and join "DV:49" or "DV 49" into "DV49"; the lower-case "dv:49" is not recognised as
  // that marker and stays as written.
  const Row cases[] = {
      {"ru.inn", "", ""},
      {"nl.bsn", "1234567-8", "012345678"},
      {"nl.bsn", "1234.567.890", "1234567890"},  // longer than nine: not cut
      {"nl.bsn", "1234567\u00e9", "01234567\u00e9"},  // padded to nine characters, not bytes
      {"se.vat", "SE 5561-8884-0401", "556188840401"},
      {"se.vat", "se556188840401", "556188840401"},
      {"se.vat", "sE 5561/8884.0401", "556188840401"},
      {"nz.ird", "nz 49-091-850", "49091850"},
      {"nz.ird", "NZ", ""},
      {"nz.ird", "ab-1", "AB1"},  // case changes only here
      {"uy.rut", "UY 21-123456-001 5", "211234560015"},
      {"uy.rut", "uy01-010001-001-3", "010100010013"},
      {"pa.ruc", "  1-184-921   DV:49 ", "1-184-921 DV49"},
      {"pa.ruc", "1-184-921 DV 49", "1-184-921 DV49"},
      {"pa.ruc", "1-184-921\t\u00a0dv:49", "1-184-921 dv:49"},
      {"ph.philid", "1234-5678-9012", "123456789012"},
      {"sk.rc", "710319/2745", "7103192745"},
      {"sk.rc", "710319-2745", "710319-2745"},  // a hyphen is not a birth-number separator
      {"za.idnr", "750330 5044 08 9", "7503305044089"},
      {"za.idnr", "750330-5044089", "750330-5044089"},
      {"tr.tckimlik", "172.917/160-60", "17291716060"},
      {"tr.vkn", "454 053.692/0", "4540536920"},
      {"ve.rif", " V-30987654-3\u2003", "V309876543"},
      {"ni.ruc", "607-190468-0001F", "6071904680001F"},
      {"pe.ruc", "20.131.312-955", "20131312955"},
      {"vn.mst", "0314.409.058-002", "0314409058002"},
      {"sg.uen", "S16-FC0121D", "S16FC0121D"},
      {"us.ssn", "536.90.4399", "536.90.4399"},  // the default keeps full stops
      {"xx.yy", "a b-c.d", "abc.d"},
  };
  // The failure text puts the input in quotes so that leading or trailing blanks in a row can be
  // seen.
  for (const auto& c : cases)
    EXPECT_EQ(compact_additional_identifier_n_z(c.id, c.value), c.want) << c.id << " \"" << c.value << "\"";
  // Every record's compact slot, dispatching or stripping, agrees with the
  // family compaction.
  const std::string_view samples[] = {"", " 12-3/4.5 ", "se 12 34", "nz-1 2", "1-2 DV 3", "uy 1-2"};
  // Every sample is run through every record, whatever id it resembles, so a record wired to
  // another id's compaction shows up as a difference. The samples mix each separator with prefixes
  // such as "se", "nz-" and "uy" that only some ids strip, and include the empty string.
  for (const IdentifierSpec& s : additional_n_to_z_specs())
    for (std::string_view v : samples) EXPECT_EQ(s.compact(v), compact_additional_identifier_n_z(s.id, v)) << s.id;
}

// The third column is the compact form the validator must return, so a row proves both the
// acceptance and the normalised result. Rows with separators or prefixes show that validation
// compacts its input first: "NZ 49-091-850" comes back as "49091850".
TEST(AdditionalNzValidate, AcceptsValidValues) {
  // Rows with a trailing note reach rarer branches. For sk.ico "10000020" the weights 8 down to 2
  // give 1*8 + 2*2 = 12, remainder 1, and the check digit is 0. For ua.edrpou "10000062" the
  // weights 1 to 7 give 1 + 6*7 = 43, remainder 10, so the weights 3 to 9 are used: 3 + 6*9 = 57,
  // remainder 2, the last digit. For tw.ubn "00000079" the 7 counts 7*4 = 28, so 2+8 = 10, and
  // with the 9 the total is 19, which passes only because the seventh digit is 7.
  const Row cases[] = {
      {"ng.nin", "13478900989", "13478900989"},
      {"ng.nin", "134-789-00989", "13478900989"},
      {"ni.ruc", "6071904680001F", "6071904680001F"},
      {"ni.ruc", "2811505850012D", "2811505850012D"},
      {"ni.ruc", "J0310000000001", "J0310000000001"},
      {"ni.ruc", "6073102680001T", "6073102680001T"},  // 31 February passes the date test
      {"nl.bsn", "111222333", "111222333"},
      {"nl.kvk", "12345678", "12345678"},
      {"no.fodselsnummer", "151086 95088", "15108695088"},
      {"no.fodselsnummer", "55018612398", "55018612398"},  // D-number
      {"nz.ird", "49091850", "49091850"},
      {"nz.ird", "136410132", "136410132"},
      {"nz.ird", "NZ 49-091-850", "49091850"},
      {"nz.ird", "049092134", "049092134"},  // second weight set
      {"pa.ruc", "1-184-921 DV49", "1-184-921 DV49"},
      {"pa.ruc", "2588017-1-831938 DV20", "2588017-1-831938 DV20"},
      {"pa.ruc", "1-184-921-DV49", "1-184-921 DV49"},
      {"pa.ruc", "1-184-921 DV 49", "1-184-921 DV49"},
      {"pa.ruc", "1-184-921 DV:49", "1-184-921 DV49"},
      {"pe.ruc", "20131312955", "20131312955"},
      {"pe.ruc", "20100047218", "20100047218"},
      {"pe.ruc", "10123456781", "10123456781"},
      {"ph.philid", "1234-5678-9012", "123456789012"},
      {"pk.cnic", "35201-1234567-1", "3520112345671"},
      {"pl.regon", "123456785", "123456785"},
      {"pl.regon", "12345678512347", "12345678512347"},
      {"rs.pib", "101134702", "101134702"},
      {"ru.inn", "7707083893", "7707083893"},
      {"ru.inn", "526317984689", "526317984689"},
      {"se.orgnr", "123456-7897", "1234567897"},
      {"se.vat", "556188840401", "556188840401"},
      {"se.vat", "SE 5561-8884-0401", "556188840401"},
      {"sg.uen", "00192200M", "00192200M"},
      {"sg.uen", "197401143C", "197401143C"},
      {"sg.uen", "S16FC0121D", "S16FC0121D"},
      {"sg.uen", "T08LL0001K", "T08LL0001K"},
      {"si.emso", "0101006500006", "0101006500006"},
      {"si.emso", "3112999505000", "3112999505000"},  // year part 999: 1999
      {"sk.ico", "25123891", "25123891"},
      {"sk.ico", "10000020", "10000020"},  // remainder 1: check digit 0
      {"sk.rc", "710319/2745", "7103192745"},
      {"sk.rc", "530101123", "530101123"},   // nine digits, 1953
      {"sk.rc", "800101123", "800101123"},   // nine digits, 1880
      {"sk.rc", "535301123", "535301123"},   // month 53: March
      {"sk.rc", "0521011238", "0521011238"}, // 2005: month plus 20
      {"sk.rc", "0571151230", "0571151230"}, // 2005: month plus 70
      {"th.tin", "1101700230708", "1101700230708"},
      {"th.tin", "3100600445015", "3100600445015"},
      {"tr.tckimlik", "17291716060", "17291716060"},
      {"tr.vkn", "4540536920", "4540536920"},
      {"tw.ubn", "00501503", "00501503"},
      {"tw.ubn", "04595257", "04595257"},
      {"tw.ubn", "00000079", "00000079"},  // seventh digit 7, total ending in 9
      {"ua.edrpou", "14360570", "14360570"},
      {"ua.edrpou", "32000001", "32000001"},  // first digit 3: the other weights
      {"ua.edrpou", "10000062", "10000062"},  // remainder 10: second weights
      {"us.itin", "912-90-3456", "912903456"},
      {"us.ssn", "536904399", "536904399"},
      {"us.ssn", "536-90-4399", "536904399"},
      {"uy.rut", "010100010013", "010100010013"},
      {"uy.rut", "102000010017", "102000010017"},
      {"uy.rut", "UY 01-010001-001-3", "010100010013"},
      {"ve.rif", "V309876543", "V309876543"},
      {"ve.rif", "J309876546", "J309876546"},
      {"ve.rif", "V-30987654-3", "V309876543"},
      {"ve.rif", "G200000015", "G200000015"},
      {"vn.mst", "0100233488", "0100233488"},
      {"vn.mst", "0314409058002", "0314409058002"},
      {"za.idnr", "7503305044089", "7503305044089"},
      {"za.idnr", "8001015009087", "8001015009087"},
      {"za.idnr", "750330 5044 08 9", "7503305044089"},
  };
  // EXPECT rather than ASSERT keeps the loop going, so one run lists every row that fails.
  for (const auto& c : cases) EXPECT_TRUE(accepts(c.id, c.value, c.want));
}

// One expected refusal. Kind and message are both compared, because several rules share a kind:
// the area, group, serial and blacklist refusals of us.ssn are all InvalidComponent and differ
// only in their text.
struct Refused {
  // Views onto string literals, which live for the whole program, so the table owns no text and
  // nothing here can dangle.
  std::string_view id, value;
  K kind;
  std::string_view message;
};

// The order of the rules is part of the contract: a value that breaks several rules must report
// the first. Most ids test length before characters, but us.ssn and us.itin test characters first,
// so an empty value is InvalidFormat there while an empty ru.inn is InvalidLength. Swapping two
// checks in a validator changes which error callers see, even though the same values are refused.
TEST(AdditionalNzValidate, RefusesWithTheFirstFailingRule) {
  // To reach a late rule, a row must satisfy the earlier ones. The no.fodselsnummer value
  // "01014560013" has two correct check digits, so only its individual number 600 with year 45 is
  // wrong. Some bodies have no valid check digit at all: nz.ird "010000050" gives 2 + 10 = 12 with
  // the first weights and 4 + 30 = 34 with the second, both remainder 1. Lengths count bytes:
  // se.vat "5561888404é1" has twelve characters but thirteen bytes and fails on length.
  const Refused cases[] = {
      // birth numbers
      {"sk.rc", "71031927", K::InvalidLength, "Birth number must be 9 or 10 digits"},
      {"sk.rc", "71031927A5", K::InvalidFormat, "Birth number must contain only digits"},
      {"sk.rc", "540101123", K::InvalidComponent, "9-digit birth numbers are pre-1954 only"},
      {"sk.rc", "710101123", K::InvalidComponent, "9-digit birth numbers are pre-1954 only"},
      {"sk.rc", "0321011230", K::InvalidComponent, "Birth number contains an invalid month"},  // 2003: no +20
      {"sk.rc", "7113192745", K::InvalidComponent, "Birth number contains an invalid month"},
      {"sk.rc", "7103001235", K::InvalidComponent, "Birth number contains an invalid day"},
      {"sk.rc", "7103321236", K::InvalidComponent, "Birth number contains an invalid day"},
      {"sk.rc", "7102301239", K::InvalidComponent, "Birth number contains an invalid date"},
      {"sk.rc", "7103192746", K::InvalidChecksum, "Birth number is not divisible by 11"},
      {"no.fodselsnummer", "1510869508", K::InvalidLength, "Norwegian birth number must be 11 digits"},
      {"no.fodselsnummer", "1510869508X", K::InvalidFormat, "Norwegian birth number must contain only digits"},
      {"no.fodselsnummer", "15108695098", K::InvalidChecksum, "Norwegian birth number check digit 1 mismatch"},
      // A first remainder of 1 leaves no digit that fits.
      {"no.fodselsnummer", "01019001200", K::InvalidChecksum, "Norwegian birth number check digit 1 mismatch"},
      {"no.fodselsnummer", "01019001290", K::InvalidChecksum, "Norwegian birth number check digit 1 mismatch"},
      {"no.fodselsnummer", "15108695089", K::InvalidChecksum, "Norwegian birth number check digit 2 mismatch"},
      {"no.fodselsnummer", "01014560013", K::InvalidComponent,
       "Norwegian birth number has invalid individual/century combination"},
      {"no.fodselsnummer", "31048610016", K::InvalidComponent, "Norwegian birth number contains an invalid date"},
      {"si.emso", "010100650000", K::InvalidLength, "EMŠO must be exactly 13 digits"},
      {"si.emso", "010100650000A", K::InvalidFormat, "EMŠO must contain only digits"},
      {"si.emso", "3102006500003", K::InvalidComponent, "EMŠO contains an invalid date"},
      {"si.emso", "0101006490000", K::InvalidComponent, "EMSO register code must be between 50 and 59"},
      {"si.emso", "0101006600006", K::InvalidComponent, "EMSO register code must be between 50 and 59"},
      {"si.emso", "0101006500007", K::InvalidChecksum, "EMŠO check digit does not match"},
      {"za.idnr", "750330504408", K::InvalidLength, "SA ID must be exactly 13 digits"},
      {"za.idnr", "750330504408X", K::InvalidFormat, "SA ID must contain only digits"},
      {"za.idnr", "7502305044081", K::InvalidComponent, "SA ID contains an invalid date of birth"},
      {"za.idnr", "7503305044287", K::InvalidComponent, "SA ID citizenship digit must be 0 or 1"},
      {"za.idnr", "7503305044280", K::InvalidComponent, "SA ID citizenship digit must be 0 or 1"},
      {"za.idnr", "7503305044088", K::InvalidChecksum, "SA ID Luhn check digit mismatch"},
      // personal numbers
      {"ng.nin", "1347890098", K::InvalidLength, "Nigerian NIN must be 11 digits"},
      {"ng.nin", "1347890098O", K::InvalidFormat, "Nigerian NIN must contain only digits"},
      {"nl.bsn", "1234567890", K::InvalidLength, "BSN must be exactly 9 digits"},
      {"nl.bsn", "11122233X", K::InvalidFormat, "BSN must contain only digits"},
      {"nl.bsn", "000000000", K::InvalidFormat, "BSN cannot be all zeros"},
      {"nl.bsn", "0", K::InvalidFormat, "BSN cannot be all zeros"},
      {"nl.bsn", "111222334", K::InvalidChecksum, "BSN check does not match"},
      {"nl.bsn", "11222333", K::InvalidChecksum, "BSN check does not match"},  // padded to nine first
      {"nl.bsn", "1234567\u00e9", K::InvalidLength, "BSN must be exactly 9 digits"},  // 8 characters, 9 bytes
      {"ph.philid", "12345678901", K::InvalidLength, "PhilID must be exactly 12 digits"},
      {"ph.philid", "12345678901A", K::InvalidFormat, "PhilID must contain only digits"},
      {"pk.cnic", "352011234567", K::InvalidLength, "CNIC must be 13 digits"},
      {"pk.cnic", "352011234567A", K::InvalidFormat, "CNIC must contain only digits"},
      {"pk.cnic", "8520112345671", K::InvalidComponent, "CNIC province code is invalid"},
      {"pk.cnic", "0520112345671", K::InvalidComponent, "CNIC province code is invalid"},
      {"pk.cnic", "3520112345670", K::InvalidComponent, "CNIC gender digit must not be 0"},
      {"tr.tckimlik", "1729171606", K::InvalidLength, "T.C. Kimlik number must be 11 digits"},
      {"tr.tckimlik", "1729171606A", K::InvalidFormat, "T.C. Kimlik number must contain only digits"},
      {"tr.tckimlik", "07291716060", K::InvalidComponent, "T.C. Kimlik number cannot start with 0"},
      {"tr.tckimlik", "17291716070", K::InvalidChecksum, "T.C. Kimlik number check digit mismatch"},
      {"tr.tckimlik", "17291716061", K::InvalidChecksum, "T.C. Kimlik number check digit mismatch"},
      {"us.itin", "", K::InvalidFormat, "ITIN must contain only digits"},
      {"us.itin", "9129O3456", K::InvalidFormat, "ITIN must contain only digits"},
      {"us.itin", "91290345", K::InvalidLength, "ITIN must be 9 digits"},
      {"us.itin", "812903456", K::InvalidComponent, "ITIN area must start with 9"},
      {"us.itin", "912893456", K::InvalidComponent, "ITIN group digits are not in the allowed range (70-99 excl. 89, 93)"},
      {"us.itin", "912933456", K::InvalidComponent, "ITIN group digits are not in the allowed range (70-99 excl. 89, 93)"},
      {"us.itin", "912693456", K::InvalidComponent, "ITIN group digits are not in the allowed range (70-99 excl. 89, 93)"},
      {"us.ssn", "", K::InvalidFormat, "SSN must contain only digits"},
      {"us.ssn", "53690439A", K::InvalidFormat, "SSN must contain only digits"},  // letter before the length test
      {"us.ssn", "5369043990", K::InvalidLength, "SSN must be 9 digits"},
      {"us.ssn", "666904399", K::InvalidComponent, "SSN area number is invalid"},
      {"us.ssn", "000904399", K::InvalidComponent, "SSN area number is invalid"},
      {"us.ssn", "936904399", K::InvalidComponent, "SSN area number is invalid"},
      {"us.ssn", "536004399", K::InvalidComponent, "SSN group number cannot be 00"},
      {"us.ssn", "536900000", K::InvalidComponent, "SSN serial number cannot be 0000"},
      {"us.ssn", "078051120", K::InvalidComponent, "SSN is on the blacklist"},
      {"us.ssn", "078-05-1120", K::InvalidComponent, "SSN is on the blacklist"},
      {"us.ssn", "457555462", K::InvalidComponent, "SSN is on the blacklist"},
      {"us.ssn", "219-09-9999", K::InvalidComponent, "SSN is on the blacklist"},
      // European company and tax numbers
      {"nl.kvk", "1234567", K::InvalidLength, "Dutch KvK number must be 8 digits"},
      {"nl.kvk", "1234567A", K::InvalidFormat, "Dutch KvK number must contain only digits"},
      {"pl.regon", "1234567851", K::InvalidLength, "REGON must be 9 or 14 digits"},
      {"pl.regon", "12345678X", K::InvalidFormat, "REGON must contain only digits"},
      {"pl.regon", "123456786", K::InvalidChecksum, "REGON check digit does not match"},
      {"pl.regon", "12345678612347", K::InvalidChecksum, "REGON check digit does not match"},
      {"pl.regon", "12345678512348", K::InvalidChecksum, "REGON local unit check digit mismatch"},
      {"rs.pib", "10113470", K::InvalidLength, "PIB must be exactly 9 digits"},
      {"rs.pib", "10113470X", K::InvalidFormat, "PIB must contain only digits"},
      {"rs.pib", "101134703", K::InvalidChecksum, "PIB check digit mismatch"},
      {"ru.inn", "", K::InvalidLength, "INN must be 10 or 12 digits"},
      {"ru.inn", "77070838931", K::InvalidLength, "INN must be 10 or 12 digits"},
      {"ru.inn", "770708389X", K::InvalidFormat, "INN must contain only digits"},
      {"ru.inn", "7707083894", K::InvalidChecksum, "INN check digit mismatch"},
      {"ru.inn", "526317984688", K::InvalidChecksum, "INN check digit mismatch"},
      {"ru.inn", "526317984699", K::InvalidChecksum, "INN check digit mismatch"},
      {"se.orgnr", "123456789", K::InvalidLength, "Swedish Organisationsnummer must be 10 digits"},
      {"se.orgnr", "123456789X", K::InvalidFormat, "Swedish Organisationsnummer must contain only digits"},
      {"se.orgnr", "1234567898", K::InvalidChecksum, "Swedish Organisationsnummer Luhn check failed"},
      {"se.vat", "55618884040", K::InvalidLength, "Swedish VAT number must be 12 digits"},
      {"se.vat", "5561888404\u00e91", K::InvalidLength, "Swedish VAT number must be 12 digits"},  // 13 bytes
      {"se.vat", "55618884040A", K::InvalidFormat, "Swedish VAT number must contain only digits"},
      {"se.vat", "556188840402", K::InvalidComponent, "Swedish VAT number must end with 01"},
      {"se.vat", "556188840501", K::InvalidChecksum, "Swedish VAT number Luhn check failed"},
      {"sk.ico", "2512389", K::InvalidLength, "IČO must be exactly 8 digits"},
      {"sk.ico", "2512389X", K::InvalidFormat, "IČO must contain only digits"},
      {"sk.ico", "25123892", K::InvalidChecksum, "IČO check digit does not match"},
      {"tr.vkn", "454053692", K::InvalidLength, "VKN must be 10 digits"},
      {"tr.vkn", "454053692X", K::InvalidFormat, "VKN must contain only digits"},
      {"tr.vkn", "4540536921", K::InvalidChecksum, "VKN check digit mismatch"},
      {"ua.edrpou", "1436057", K::InvalidLength, "EDRPOU must be exactly 8 digits"},
      {"ua.edrpou", "1436057X", K::InvalidFormat, "EDRPOU must contain only digits"},
      {"ua.edrpou", "14360571", K::InvalidChecksum, "EDRPOU check digit mismatch"},
      {"ua.edrpou", "32000002", K::InvalidChecksum, "EDRPOU check digit mismatch"},
      // Asia-Pacific
      {"nz.ird", "4909185", K::InvalidLength, "IRD number must be 8 or 9 digits"},
      {"nz.ird", "NZ", K::InvalidLength, "IRD number must be 8 or 9 digits"},
      {"nz.ird", "4909185X", K::InvalidFormat, "IRD number must contain only digits"},
      {"nz.ird", "150000000", K::InvalidComponent, "IRD number out of valid range"},
      {"nz.ird", "09999999", K::InvalidComponent, "IRD number out of valid range"},
      {"nz.ird", "010000050", K::InvalidComponent, "IRD number cannot have a valid check digit"},
      {"nz.ird", "49091851", K::InvalidChecksum, "IRD check digit does not match"},
      {"sg.uen", "00192200", K::InvalidLength, "UEN must be 9 or 10 characters"},
      {"sg.uen", "s16fc0121d", K::InvalidFormat, "UEN must contain only digits and letters"},
      {"sg.uen", "0019220.M", K::InvalidFormat, "UEN must contain only digits and letters"},
      {"sg.uen", "001922001", K::InvalidFormat, "Business UEN must start with 8 digits"},
      {"sg.uen", "0019220AM", K::InvalidFormat, "Business UEN must start with 8 digits"},
      {"sg.uen", "19740114C3", K::InvalidFormat, "Company UEN must have 9 digits"},
      {"sg.uen", "SA6FC0121D", K::InvalidFormat, "Other UEN numeric positions must be digits"},
      {"sg.uen", "S16FC01A1D", K::InvalidFormat, "Other UEN numeric positions must be digits"},
      {"sg.uen", "S16ZZ0121D", K::InvalidComponent, "Unknown UEN entity type"},
      {"sg.uen", "A16FC0121D", K::InvalidComponent, "Other UEN must start with R, S, or T"},
      {"sg.uen", "00192200X", K::InvalidChecksum, "UEN check letter does not match"},
      {"sg.uen", "197401143D", K::InvalidChecksum, "UEN check letter does not match"},
      {"sg.uen", "S16FC0121E", K::InvalidChecksum, "UEN check letter does not match"},
      {"th.tin", "110170023070", K::InvalidLength, "TIN must be exactly 13 digits"},
      {"th.tin", "110170023070X", K::InvalidFormat, "TIN must contain only digits"},
      {"th.tin", "9101700230708", K::InvalidComponent, "TIN first digit must be 0-8"},
      {"th.tin", "1101700230709", K::InvalidChecksum, "TIN check digit does not match"},
      {"tw.ubn", "0050150", K::InvalidLength, "UBN must be exactly 8 digits"},
      {"tw.ubn", "0050150X", K::InvalidFormat, "UBN must contain only digits"},
      {"tw.ubn", "00501504", K::InvalidChecksum, "UBN checksum does not match"},
      {"tw.ubn", "00000089", K::InvalidChecksum, "UBN checksum does not match"},
      {"vn.mst", "010023348", K::InvalidLength, "MST must be 10 or 13 digits"},
      {"vn.mst", "010023348X", K::InvalidFormat, "MST must contain only digits"},
      {"vn.mst", "1000000000", K::InvalidComponent, "MST sequential part must not be 0000000"},
      {"vn.mst", "0314409058000", K::InvalidComponent, "MST branch suffix must not be 000"},
      {"vn.mst", "0100233489", K::InvalidChecksum, "MST check digit does not match"},
      {"vn.mst", "0100000050", K::InvalidChecksum, "MST check digit does not match"},  // remainder 0
      // Latin America
      {"ni.ruc", "6071904680001", K::InvalidLength, "Nicaragua RUC must be 14 characters"},
      {"ni.ruc", "J031000000000A", K::InvalidFormat, "Nicaragua legal entity RUC must be J followed by 13 digits"},
      {"ni.ruc", "j0310000000001", K::InvalidFormat, "Nicaragua RUC body must contain only digits"},
      {"ni.ruc", "6071904680001I", K::InvalidFormat, "Nicaragua RUC check letter is invalid"},
      {"ni.ruc", "6071904680001f", K::InvalidFormat, "Nicaragua RUC check letter is invalid"},
      {"ni.ruc", "6070004680001F", K::InvalidComponent, "Nicaragua RUC contains an invalid birth date"},
      {"ni.ruc", "6071913680001F", K::InvalidComponent, "Nicaragua RUC contains an invalid birth date"},
      {"ni.ruc", "6071904680001G", K::InvalidChecksum, "Nicaragua RUC check letter does not match"},
      {"pe.ruc", "2013131295", K::InvalidLength, "RUC must be 11 digits"},
      {"pe.ruc", "2013131295X", K::InvalidFormat, "RUC must contain only digits"},
      {"pe.ruc", "30131312955", K::InvalidComponent, "RUC has an invalid type prefix"},
      {"pe.ruc", "20131312956", K::InvalidChecksum, "RUC check digit does not match"},
      {"uy.rut", "01010001001", K::InvalidLength, "RUT must be 12 digits"},
      {"uy.rut", "01010001001X", K::InvalidFormat, "RUT must contain only digits"},
      {"uy.rut", "230100010013", K::InvalidComponent, "RUT document type must be between 01 and 22"},
      {"uy.rut", "000100010013", K::InvalidComponent, "RUT document type must be between 01 and 22"},
      {"uy.rut", "010000000013", K::InvalidComponent, "RUT sequence must not be all zeros"},
      {"uy.rut", "010100010023", K::InvalidComponent, "RUT branch code must be 001"},
      {"uy.rut", "010100010014", K::InvalidChecksum, "RUT check digit does not match"},
      {"uy.rut", "010100040010", K::InvalidChecksum, "RUT check digit does not match"},  // remainder 1
      {"ve.rif", "V30987654", K::InvalidLength, "RIF must be 10 characters"},
      {"ve.rif", "X309876543", K::InvalidComponent, "RIF must start with V, E, J, P, or G"},
      {"ve.rif", "v309876543", K::InvalidComponent, "RIF must start with V, E, J, P, or G"},
      {"ve.rif", "V30987654A", K::InvalidFormat, "RIF body must contain only digits"},
      {"ve.rif", "V309876544", K::InvalidChecksum, "RIF check digit does not match"},
      // Panama
      {"pa.ruc", "1-184-921 dv:49", K::InvalidFormat, "Panama RUC must include DV (dígito verificador)"},
      {"pa.ruc", "1-184-921 DV4", K::InvalidFormat, "Panama RUC must include DV (dígito verificador)"},
      {"pa.ruc", "1-184-921 DV4A", K::InvalidFormat, "Panama RUC must include DV (dígito verificador)"},
      {"pa.ruc", "1-184 DV49", K::InvalidFormat, "Panama RUC must have 3–4 hyphen-separated segments"},
      {"pa.ruc", "1--921 DV49", K::InvalidFormat, "Panama RUC must have 3–4 hyphen-separated segments"},
      {"pa.ruc", "1-2-3-4-5 DV49", K::InvalidFormat, "Panama RUC must have 3–4 hyphen-separated segments"},
      {"pa.ruc", "1-184-921-5 DV49", K::InvalidFormat, "Unrecognized Panama RUC format"},
      {"pa.ruc", "PE-184-921 DV49", K::InvalidFormat, "Unrecognized Panama RUC format"},
      {"pa.ruc", "1-184-921 DV48", K::InvalidChecksum, "Panama RUC dígito verificador does not match"},
      {"pa.ruc", "2588017-1-831938 DV21", K::InvalidChecksum, "Panama RUC dígito verificador does not match"},
  };
  // The message is compared in full, accents and the en dash included, so rewording an error text
  // in a validator means changing its row here as well.
  for (const auto& c : cases) EXPECT_TRUE(refuses(c.id, c.value, {c.kind, c.message}));
}

// Ids are matched exactly: upper case, a trailing space and the empty string are all unknown. The
// value is a valid nl.bsn number, so the refusal can only come from the id.
TEST(AdditionalNzValidate, UnknownIdIsRefusedAfterCompaction) {
  for (std::string_view id : {"xx.yy", "NL.BSN", "", "nl.bsn "}) {
    // Compaction accepts any id, so it is this call, not the compaction, that has to turn an
    // unknown id into an error.
    auto r = validate_additional_identifier_n_z(id, "111222333");
    // This has to be an ASSERT: error() may only be read when the result holds no value, so the
    // test must stop here if the call succeeded.
    ASSERT_FALSE(r.has_value()) << id;
    // The extra parentheses keep the comma inside the braces from being read by the macro as a
    // separator between arguments.
    EXPECT_EQ(r.error(), (IdentifierError{K::InvalidFormat, "Unknown validator"})) << id;
  }
}

// The input goes to all three entry points of every record, because formatting and birth data also
// receive raw text and cut it at byte positions.
TEST(AdditionalNzValidate, NonAsciiInputNeverPassesAndNeverSplitsACharacter) {
  // The values cover a lone lead byte, a whole two-byte character, a zero-width space between
  // digits, full-width letters, bytes that never occur in UTF-8, a two-byte character where
  // Panama's two check digits belong, and a four-byte character before eight digits. That last one
  // is twelve bytes long, the length of a twelve-digit number, so a length test alone would let it
  // through. Two literals are split in the middle because a hex escape takes in every hex digit
  // that follows: "\x8b2" would be read as one escape.
  const std::string_view values[] = {"\xc3", "é", "1\xe2\x80\x8b" "2", "ＮＺ12345678", "DV\xff\xfe", "1-2-3 DV\xc3\xa9",
                                     "\xf0\x9f\x98\x80" "12345678"};
  for (const IdentifierSpec& s : additional_n_to_z_specs())
    for (std::string_view v : values) {
      // Only the refusal is asserted. The two calls after it discard their results; they are there
      // so that a throw or a crash on such input fails the test.
      EXPECT_FALSE(s.validate(v).has_value()) << s.id;
      (void)s.format(v);
      (void)s.birth_data(v);
    }
}

// The check value is built one digit at a time: the first comes from the twenty-digit working
// string, the second from the same string with the first digit appended. Weights start at 2 on the
// rightmost digit and rise by one to the left, and the digit is 11 minus the remainder modulo 11.
// For 1-184-921 the sum is 227, remainder 7, digit 4.
TEST(AdditionalNzPanama, WorkingStringsAndCheckDigits) {
  // Natural person 1-184-921: 00000005010018400921, check value 49.
  EXPECT_EQ(panama_ruc_check_digit("00000005010018400921", false), 4u);
  // Appending the 4 moves every other digit up one weight. The sum becomes 266, remainder 2, so
  // the second digit is 9 and the full check value is 49.
  EXPECT_EQ(panama_ruc_check_digit("000000050100184009214", false), 9u);
  // Legal entity 2588017-1-831938: 00025880170001831938, check value 20.
  EXPECT_EQ(panama_ruc_check_digit("00025880170001831938", false), 2u);
  // The sum here is 682, which is 62 * 11. Remainder 0 would give 11, which is not a digit, so it
  // maps to 0, as remainder 1 does.
  EXPECT_EQ(panama_ruc_check_digit("000258801700018319382", false), 0u);
  // The leading digit of eleven gets the weight 12: r = 12 mod 11 = 1 gives
  // 0; with the flag it gets 13 instead, r = 2 gives 9.
  EXPECT_EQ(panama_ruc_check_digit("10000000000", false), 0u);
  EXPECT_EQ(panama_ruc_check_digit("10000000000", true), 9u);
}

// The check digit against a plain weighted sum in 64 bits, on digit strings
// long enough that a 32-bit sum would wrap.
TEST(AdditionalNzPanama, CheckDigitMatchesAPlainSumOnLongStrings) {
  // A deliberately plain model: it adds everything up and reduces once at the end, so it shares no
  // shortcut with the function under test. It expects digits only, since each character is turned
  // into a number by subtracting '0'.
  auto reference = [](std::string_view digits, bool skip_twelve) {
    std::uint64_t sum = 0, weight = 2;
    // Walks from the last digit to the first. Testing and then decrementing lets the unsigned
    // index stop at zero without wrapping, and an empty string skips the loop.
    for (std::size_t i = digits.size(); i-- > 0;) {
      // With the flag set the weights run 2 to 11, then 13, 14 and so on. The jump happens once,
      // because the weight only grows and never returns to 12.
      if (skip_twelve && weight == 12) weight = 13;
      sum += static_cast<std::uint64_t>(digits[i] - '0') * weight++;
    }
    std::uint64_t r = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    return static_cast<std::uint32_t>(r <= 1 ? 0 : 11 - r);
  };
  // A fixed seed makes every run use the same digits, so a failure can be repeated. It must not be
  // zero, because the xorshift step below would then produce zeros for ever.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  // With 11 digits the leading one is the first to reach weight 12, so the flag makes no
  // difference at length 1 and can from 11 on. At 200000 digits averaging 4.5 the sum is about 90
  // billion, far beyond 32 bits, while 30000 digits stay below 2^32 even if all are nines.
  for (std::size_t length : {1u, 11u, 20u, 21u, 40u, 30000u, 200000u}) {
    std::string digits;
    for (std::size_t i = 0; i < length; ++i) {
      // The generator's state carries over from one length to the next, so the longer strings do
      // not simply repeat the shorter ones.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      digits.push_back(static_cast<char>('0' + x % 10));
    }
    // Both flag values run on the same digits, so the two weight sequences are compared on equal
    // terms.
    for (bool flag : {false, true})
      EXPECT_EQ(panama_ruc_check_digit(digits, flag), reference(digits, flag)) << length << " " << flag;
  }
}

// The expected check values are computed with panama_ruc_check_digit itself, which the tests above
// pin down separately. What this test fixes is how the validator builds the working string and
// when it sets the flag.
TEST(AdditionalNzPanama, CrossReferencedLegalEntities) {
  // 19 (characters 5 and 6 of P10(g1)) becomes 01 and the flag is set: the
  // accepted check value is computed over the replaced string with weight 12
  // skipped, so the unreplaced computation's value is refused.
  std::string replaced = "0000001123" "0001" "000001";  // g1 "19123" -> "0000019123" -> "0000001123"
  // The working string is the three segments zero-padded to 10, 4 and 6 digits. With the
  // replacement and the flag, the sum is 2 + 8 + 3*13 + 2*14 + 15 + 16 = 108, remainder 9, so this
  // digit is 2.
  std::uint32_t d1 = panama_ruc_check_digit(replaced, true);
  // The second digit must be computed over the replaced string too. Its sum is 121, exactly 11 *
  // 11, so the digit is 0 and the accepted value ends in DV20.
  std::uint32_t d2 = panama_ruc_check_digit(replaced + char('0' + d1), true);
  // The braces build a string from two characters. With parentheses, the same two arguments would
  // mean a repeat count and a character.
  std::string good = "19123-1-1 DV" + std::string{char('0' + d1), char('0' + d2)};
  EXPECT_TRUE(accepts("pa.ruc", good, good));
  std::string plain = "0000019123" "0001" "000001";
  std::uint32_t p1 = panama_ruc_check_digit(plain, false);
  std::uint32_t p2 = panama_ruc_check_digit(plain + char('0' + p1), false);
  // The refusal can only be expected if the two computations disagree; were they equal, the value
  // would be the accepted one. Here the plain string gives 5 and 0 against 2 and 0, so the branch
  // runs with DV50.
  if (p1 != d1 || p2 != d2) {
    std::string bad = "19123-1-1 DV" + std::string{char('0' + p1), char('0' + p2)};
    EXPECT_TRUE(refuses("pa.ruc", bad, {K::InvalidChecksum, "Panama RUC dígito verificador does not match"}));
  }
  // Code 53 and above: no cross-reference, flag clear.
  std::string high = "0000053123" "0001" "000001";
  // Character 5 of the padded segment is 5 and character 6 is 3, so the string is used as it
  // stands. The sum is 211, remainder 2, digit 9; the second digit comes out as 8, making the
  // value DV98.
  std::uint32_t h1 = panama_ruc_check_digit(high, false);
  std::uint32_t h2 = panama_ruc_check_digit(high + char('0' + h1), false);
  std::string hv = "53123-1-1 DV" + std::string{char('0' + h1), char('0' + h2)};
  EXPECT_TRUE(accepts("pa.ruc", hv, hv));
}

TEST(AdditionalNzBirthData, Table) {
  struct Case {
    std::string_view id, value;
    // Empty both when the value is refused and when it is valid but carries no birth date, as for
    // nl.bsn; callers cannot tell the two apart from this result.
    std::optional<BirthData> want;
  };
  using S = BirthSex;
  // Sex and century come from different digits per id. For sk.rc, month 53 is March plus 50 for a
  // woman. For si.emso the year part 006 means 2006 and 999 means 1999, and serial 500 is female.
  // In no.fodselsnummer an even last digit of the individual number is female, and the same
  // individual number 500 means 2005 with year 05 but 1860 with year 60. For za.idnr, sequence
  // 0123 is female and 5044 male.
  const Case cases[] = {
      {"sk.rc", "710319/2745", BirthData{1971, 3, 19, S::Male}},
      {"sk.rc", "7153192740", BirthData{1971, 3, 19, S::Female}},
      {"sk.rc", "7103192746", std::nullopt},
      {"si.emso", "0101006500006", BirthData{2006, 1, 1, S::Male}},
      {"si.emso", "3112999505000", BirthData{1999, 12, 31, S::Female}},
      {"si.emso", "0101006500007", std::nullopt},
      {"za.idnr", "7503305044089", BirthData{1975, 3, 30, S::Male}},
      {"za.idnr", "9001010123080", BirthData{1990, 1, 1, S::Female}},
      {"za.idnr", "0101015123082", BirthData{2001, 1, 1, S::Male}},
      {"za.idnr", "7503305044088", std::nullopt},
      {"no.fodselsnummer", "15108695088", BirthData{1986, 10, 15, S::Female}}  /* individual 950 */,
      {"no.fodselsnummer", "01019010046", BirthData{1990, 1, 1, S::Female}},
      {"no.fodselsnummer", "55018612398", BirthData{1986, 1, 15, S::Male}},  // D-number: day 55 is 15
      {"no.fodselsnummer", "01010550048", BirthData{2005, 1, 1, S::Female}},
      {"no.fodselsnummer", "01016050012", BirthData{1860, 1, 1, S::Female}},
      {"no.fodselsnummer", "15108695089", std::nullopt},
      {"nl.bsn", "111222333", std::nullopt},  // a valid value without a birth date
  };
  // Comparing the optionals checks presence and the whole record at once, so a right date with the
  // wrong sex still fails.
  for (const auto& c : cases) EXPECT_EQ(extract_additional_nz_birth_data(c.id, c.value), c.want) << c.id << " " << c.value;
  for (std::string_view id : {"no.fodselsnummer", "si.emso", "sk.rc", "za.idnr"})
    EXPECT_TRUE(spec_of(id).has_birth_data()) << id;
  // Repeats a table value through the record's own slot, with spaces in it, to show that this
  // route also compacts first and gives the same answer.
  EXPECT_EQ(spec_of("za.idnr").birth_data("750330 5044 08 9"), (BirthData{1975, 3, 30, S::Male}));
}

// The result depends on the clock, so the input is built from today's date; a fixed number would
// stop testing the boundary as the years pass.
TEST(AdditionalNzBirthData, SouthAfricanYearIsNeverInTheFuture) {
  const std::uint32_t year = current_civil_date().year;
  // The two-digit year one ahead of this year belongs to the previous century.
  std::uint32_t ahead = (year + 1) % 100;
  // Tens and units are written separately to keep a leading zero, as in "05". The rest is 1
  // January, a date that exists in every year, then sequence 5123, citizenship digit 0 and one
  // more digit, which makes twelve in all.
  std::string v = std::to_string(ahead / 10) + std::to_string(ahead % 10) + "0101512308";
  // Exactly one last digit satisfies the Luhn check, so the loop tries all ten and leaves the
  // arithmetic to the validator. Wrong digits yield no birth data and are passed over.
  for (char c = '0'; c <= '9'; ++c) {
    std::string candidate = v + c;
    if (auto b = extract_additional_nz_birth_data("za.idnr", candidate)) {
      EXPECT_EQ(b->year, year + 1 - 100) << candidate;
      return;
    }
  }
  // Reached only when all ten candidates were refused. Without it, a validator that rejected
  // everything would let this test pass without checking any year.
  ADD_FAILURE() << "no Luhn digit found";
}

TEST(AdditionalNzFormat, Table) {
  // Formatting compacts but does not validate, so incomplete values appear here on purpose. Some
  // ids then return the compact value unchanged, as us.ssn does with eight digits, while others
  // still cut it. For nz.ird the first part is the length minus six, or nothing, followed by three
  // characters and the rest: "49091850" gives 49, 091, 850, and "1234" gives an empty part, 123
  // and 4. In the last row the cut at byte 6 falls inside the "é", so both parts become empty and
  // only the slash remains.
  const Row cases[] = {
      {"ng.nin", "13478900989", "134 7890 0989"},
      {"ni.ruc", "J0310000000001", "J-0310000000001"},
      {"ni.ruc", "6071904680001F", "607-190468-0001F"},
      {"no.fodselsnummer", "15108695088", "151086 95088"},
      {"nz.ird", "NZ 49-091-850", "49-091-850"},
      {"nz.ird", "136410132", "136-410-132"},
      {"nz.ird", "1234", "-123-4"},  // shorter than six: the first part is empty
      {"pa.ruc", "1-184-921 DV:49", "1-184-921 DV 49"},
      {"pa.ruc", "1-184-921-DV49", "1-184-921 DV 49"},
      {"pa.ruc", "1-184-921", "1-184-921"},
      {"ph.philid", "123456789012", "1234-5678901-2"},
      {"ph.philid", "12345678901", "12345678901"},
      {"pk.cnic", "3520112345671", "35201-1234567-1"},
      {"se.orgnr", "1234567897", "123456-7897"},
      {"se.vat", "se556188840401", "SE556188840401"},
      {"sk.rc", "7103192745", "710319/2745"},
      {"sk.rc", "7103", "7103/"},  // ranges are clamped, not emptied
      {"th.tin", "1101700230708", "1 1017 00230 70 8"},
      {"us.ssn", "536904399", "536-90-4399"},
      {"us.ssn", "53690439", "53690439"},
      {"us.itin", "912 90 3456", "912-90-3456"},
      {"uy.rut", "010100010013", "01-010001-001-3"},
      {"ve.rif", "V309876543", "V-30987654-3"},
      {"vn.mst", "0314409058002", "0314409058-002"},
      {"vn.mst", "0100233488", "0100233488"},
      {"za.idnr", "7503305044089", "750330 5044 08 9"},
      {"za.idnr", "750330504408", "750330504408"},
      {"tr.tckimlik", "172 917-160.60", "17291716060"},
      {"nl.bsn", "1234-5678", "012345678"},  // no layout: the compact value
      {"sk.rc", "71031\xc3\xa9" "2745", "/"},  // both parts would split the "é"
  };
  for (const auto& c : cases) EXPECT_EQ(spec_of(c.id).format(c.value), c.want) << c.id << " " << c.value;
}

TEST(AdditionalNzSamples, GenerateReturnsTheFirstExampleEveryTime) {
  // Samples are fixed, not random, so the first example of each record doubles as its generated
  // value and must itself be valid. Putting an invalid example first in any record breaks this
  // test.
  for (const IdentifierSpec& s : additional_n_to_z_specs()) {
    // Stops the test before generate() is called on a record that has none.
    ASSERT_TRUE(s.has_generate()) << s.id;
    EXPECT_EQ(s.generate(), s.examples[0]) << s.id;
    EXPECT_EQ(s.generate(), s.generate()) << s.id;
    EXPECT_TRUE(s.validate(s.generate()).has_value()) << s.id;
  }
  // Spelled out once as a literal, so that a change to the first example is noticed even though
  // the loop above would follow it.
  EXPECT_EQ(spec_of("za.idnr").generate(), "7503305044089");
}

TEST(AdditionalNzRecords, FamilyShape) {
  auto specs = additional_n_to_z_specs();
  // An ASSERT, because front() and back() below need a table that is not empty.
  ASSERT_EQ(specs.size(), 30u);
  // Strictly less, so the check rules out duplicate ids as well as a wrong order.
  for (std::size_t i = 1; i < specs.size(); ++i) EXPECT_LT(specs[i - 1].id, specs[i].id);
  EXPECT_EQ(specs.front().id, "ng.nin");
  EXPECT_EQ(specs.back().id, "za.idnr");
  std::size_t persons = 0;
  for (const IdentifierSpec& s : specs) {
    EXPECT_FALSE(s.has_pre_check()) << s.id;
    // Compares addresses, not contents: the lookup must return this very record. That requires
    // additional_n_to_z_specs() to hand out a view of shared storage, since a copied container
    // would have other addresses.
    EXPECT_EQ(find_identifier_spec(s.id), &s) << s.id;
    if (s.party_kind() == PartyKind::Person) ++persons;
  }
  // Matches the refusal table above, which lists four ids under birth numbers and seven under
  // personal numbers.
  EXPECT_EQ(persons, 11u);
  EXPECT_EQ(spec_of("pa.ruc").party_kind(), PartyKind::Other);
  EXPECT_EQ(spec_of("tw.ubn").party_kind(), PartyKind::Organization);
  EXPECT_EQ(spec_of("za.idnr").country(), 95);
}

// Candidates as detection sees them: the candidate check on each family id.
TEST(AdditionalNzCandidate, CheckFollowsValidation) {
  // The candidate is passed as found in text, separators included, and the outcome follows the
  // validator: a wrong check digit fails here, and so does a listed number such as 078-05-1120
  // whose digits are otherwise well formed.
  EXPECT_TRUE(check_validator_candidate("pa.ruc", "1-184-921 DV49", std::nullopt));
  EXPECT_FALSE(check_validator_candidate("pa.ruc", "1-184-921 DV48", std::nullopt));
  EXPECT_TRUE(check_validator_candidate("us.ssn", "536-90-4399", std::nullopt));
  EXPECT_FALSE(check_validator_candidate("us.ssn", "078-05-1120", std::nullopt));
  // Full stops at odd places do not matter, because the nl.bsn compaction drops them and leaves
  // 111222333, a valid number.
  EXPECT_TRUE(check_validator_candidate("nl.bsn", "1112.22.333", kInputDigitsOnly));
}

}  // namespace
