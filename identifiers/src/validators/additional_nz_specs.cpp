// The 30 additional national identifier records "ng.nin" to "za.idnr". Every
// slot passes the record's own id to the family's shared routine; a sample is
// the record's first example, unchanged.
#include "../families.hpp"
#include "../spec_builders.hpp"
#include "additional_nz.hpp"

namespace vk::identifiers {

namespace {

// Returns a copy of the first example with its punctuation, so us.ssn yields "536-90-4399" on
// every call and nothing is random. Index 0 is read without a test, so each record must list at
// least one example. Reordering a record's examples changes the generated value.
std::string generate_slot(const IdentifierSpec& s) { return std::string(s.examples[0]); }
// Fills the birth slot of no.fodselsnummer, si.emso, sk.rc and za.idnr. The other records hold
// nullptr in that position, so the slot has to be tested before it is called. An empty result from
// this function is a different case: the record has a reader, but it gave no birth data for this
// value.
std::optional<BirthData> birth_slot(const IdentifierSpec& s, std::string_view v) {
  return extract_additional_nz_birth_data(s.id, v);
}
// Passes on only the id and the text. Records with a strip function in this slot go round the
// shared routine, so a change to its handling of, say, za.idnr has to be made in the strip
// function as well, or the two would give different text. format_additional_nz_identifier calls
// the shared routine directly, whatever the record's slot holds.
std::string compact_slot(const IdentifierSpec& s, std::string_view v) { return compact_additional_identifier_n_z(s.id, v); }
// Has the same signature as compact_slot, so exchanging the two in a record would still compile
// and show only in the output. Within a record the named slot functions stand in the order
// generate, birth, compact, format, validate. All records use this function for display except
// tr.tckimlik.
std::string format_slot(const IdentifierSpec& s, std::string_view v) { return format_additional_nz_identifier(s.id, v); }
// Stands in the validate slot of all records. A match of the record's pattern does not make a
// number valid: the us.ssn pattern matches "000-12-3456", while check_us_ssn refuses area 000. The
// result holds either text or an IdentifierError, so it has to be tested before the text is used.
ValidationResult validate_slot(const IdentifierSpec& s, std::string_view v) {
  return validate_additional_identifier_n_z(s.id, v);
}

// Records whose compaction is a plain removal of separators; each yields the
// same text as compact_additional_identifier_n_z for its id.
std::string strip_blank_dash(const IdentifierSpec&, std::string_view v) { return strip_identifier_chars(v, {' ', '-'}); }
// Used by sk.rc, whose display form has a slash after six digits: "710319/2745" becomes
// "7103192745". A hyphen is not in the set and stays in the text. The record parameter is unnamed
// because the result does not depend on the id, but it has to remain so that the function fits the
// same slot as compact_slot.
std::string strip_blank_slash(const IdentifierSpec&, std::string_view v) { return strip_identifier_chars(v, {' ', '/'}); }
// Used by za.idnr, where only spaces are removed: "750330 5044 08 9", the layout that format_slot
// gives, goes back to "7503305044089".
std::string strip_blank(const IdentifierSpec&, std::string_view v) { return strip_identifier_chars(v, {' '}); }
// Fills both the compact and the format slot of tr.tckimlik, so that number is displayed as bare
// digits, "17291716060". A change to the character set here therefore alters the display as well
// as the compact text.
std::string strip_all_separators(const IdentifierSpec&, std::string_view v) {
  return strip_identifier_chars(v, {' ', '-', '.', '/'});
}

// Combines a record's country and party kind into one 64-bit value. The code passed is the part of
// the id before the dot, as in cp("sk", P) for sk.rc. Nothing here compares the two, so a new
// record has to keep them in step by hand.
constexpr std::uint64_t cp(std::string_view country_code, PartyKind kind) {
  return country_party(country_index(country_code), kind);
}

constexpr PartyKind P = PartyKind::Person, O = PartyKind::Organization, X = PartyKind::Other;
// Shared source for the records that name this article and not a national authority, such as
// ng.nin and za.idnr. It views a string literal, which lives as long as the program, so records
// can refer to it without owning a copy.
constexpr std::string_view kWiki = "https://en.wikipedia.org/wiki/National_identification_number";

// Ascending by id bytes.
const IdentifierSpec kAdditionalNzSpecs[] = {
    {kWiki, "ng.nin", "Nigerian National Identification Number", "National Identification Number", "NIN",
     texts("NIN", "National Identification Number"), "\\d{11}", lengths(11),
     texts("13478900989"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("ng", P)},
    {"https://www.dgi.gob.ni/", "ni.ruc", "Nicaraguan Taxpayer Number", "Registro Único de Contribuyente", "RUC",
     texts("RUC", "Registro Único de Contribuyente"), "(?:J\\d{13}|\\d{3}-?\\d{6}-?\\d{4}[A-Y])", lengths(14),
     texts("6071904680001F", "2811505850012D"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("ni", X)},
    {kWiki, "nl.bsn", "Dutch Citizen Service Number", "Burgerservicenummer", "BSN",
     texts("BSN", "burgerservicenummer", "sofinummer"), "\\d{4}\\.?\\d{2}\\.?\\d{3}", {},
     texts("111222333"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("nl", P)},
    {"https://www.kvk.nl/", "nl.kvk", "Dutch Chamber of Commerce Number", "KvK-nummer", "KvK",
     texts("KvK-nummer", "KvK", "Kamer van Koophandel"), "\\d{8}", {},
     texts("12345678"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("nl", O)},
    {kWiki, "no.fodselsnummer", "Norwegian Birth Number", "Fødselsnummer", "FNR",
     texts("fødselsnummer", "personnummer", "D-nummer"), "\\d{6}\\s?\\d{5}", {},
     texts("15108695088"), nullptr, generate_slot,
     birth_slot, strip_blank_dash, format_slot, validate_slot, cp("no", P)},
    {"https://www.ird.govt.nz/", "nz.ird", "New Zealand IRD Number", "IRD number", "IRD",
     texts("IRD number", "IRD", "tax file number"), "(?:NZ)?\\d{2,3}-?\\d{3}-?\\d{3}", lengths(8, 9),
     texts("49091850", "136410132"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("nz", X)},
    {"https://dgi.mef.gob.pa/", "pa.ruc", "Panamanian Taxpayer Number", "Registro Único de Contribuyente", "RUC",
     texts("RUC", "Registro Único de Contribuyente", "dígito verificador"),
     "\\d{1,10}-\\d{1,4}-\\d{1,6}\\s?-?DV:?\\s?\\d{2}", {},
     texts("1-184-921 DV49", "2588017-1-831938 DV20"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("pa", X)},
    {"https://www.sunat.gob.pe/", "pe.ruc", "Peruvian Taxpayer Number", "Registro Único de Contribuyentes", "RUC",
     texts("RUC", "Registro Único de Contribuyentes"), "(?:10|15|17|20)\\d{9}", lengths(11),
     texts("20131312955", "20100047218"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("pe", X)},
    {"https://psa.gov.ph/philsys", "ph.philid", "Philippine Identification Number", "PhilSys Card Number", "PCN",
     texts("PhilID", "PhilSys number", "PSN"), "\\d{4}-?\\d{4}-?\\d{4}", lengths(12),
     texts("1234-5678-9012"), nullptr, generate_slot,
     nullptr, strip_blank_dash, format_slot, validate_slot, cp("ph", P)},
    {kWiki, "pk.cnic", "Pakistani Computerised National Identity Card Number", "Computerised National Identity Card",
     "CNIC", texts("CNIC", "NIC", "shanakhti card"), "\\d{5}-?\\d{7}-?\\d", lengths(13),
     texts("35201-1234567-1"), nullptr, generate_slot,
     nullptr, strip_blank_dash, format_slot, validate_slot, cp("pk", P)},
    {"https://bip.stat.gov.pl/", "pl.regon", "Polish Statistical Number", "Rejestr Gospodarki Narodowej", "REGON",
     texts("REGON", "numer REGON"), "\\d{9}(?:\\d{5})?", {},
     texts("123456785", "12345678512347"), nullptr, generate_slot,
     nullptr, strip_blank_dash, format_slot, validate_slot, cp("pl", O)},
    {"https://www.purs.gov.rs/", "rs.pib", "Serbian Tax Identification Number", "Poreski identifikacioni broj", "PIB",
     texts("PIB", "poreski identifikacioni broj"), "\\d{9}", lengths(9),
     texts("101134702"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("rs", X)},
    {kWiki, "ru.inn", "Russian Taxpayer Number", "Идентификационный номер налогоплательщика", "ИНН",
     texts("ИНН", "INN", "идентификационный номер налогоплательщика"), "\\d{10}(?:\\d{2})?", lengths(10, 12),
     texts("7707083893", "526317984689"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("ru", X)},
    {"https://www.bolagsverket.se/", "se.orgnr", "Swedish Organisation Number", "Organisationsnummer", "Orgnr",
     texts("organisationsnummer", "org.nr", "orgnr"), "\\d{6}-?\\d{4}", {},
     texts("123456-7897"), nullptr, generate_slot,
     nullptr, strip_blank_dash, format_slot, validate_slot, cp("se", O)},
    {"https://ec.europa.eu/taxation_customs/vies/", "se.vat", "Swedish VAT Number", "Momsregistreringsnummer", "Momsnr",
     texts("momsregistreringsnummer", "momsnummer", "VAT SE"), "SE\\d{10}01", lengths(12),
     texts("SE556188840401"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("se", O)},
    {"https://www.uen.gov.sg/", "sg.uen", "Singapore Unique Entity Number", "Unique Entity Number", "UEN",
     texts("UEN", "Unique Entity Number"), "(?:\\d{8}[A-Z]|\\d{9}[A-Z]|[RST]\\d{2}[A-Z]{2}\\d{4}[A-Z])",
     lengths(9, 10), texts("00192200M", "197401143C", "S16FC0121D"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("sg", O)},
    {kWiki, "si.emso", "Slovenian Personal Number", "Enotna matična številka občana", "EMŠO",
     texts("EMŠO", "EMSO", "enotna matična številka občana"), "\\d{13}", {},
     texts("0101006500006"), nullptr, generate_slot,
     birth_slot, strip_blank_dash, format_slot, validate_slot, cp("si", P)},
    {"https://www.orsr.sk/", "sk.ico", "Slovak Company Number", "Identifikačné číslo organizácie", "IČO",
     texts("IČO", "identifikačné číslo organizácie"), "\\d{8}", {},
     texts("25123891"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("sk", O)},
    {kWiki, "sk.rc", "Slovak Birth Number", "Rodné číslo", "RČ",
     texts("rodné číslo", "RČ", "birth number"), "\\d{6}/?\\d{3,4}", lengths(9, 10),
     texts("7103192745"), nullptr, generate_slot,
     birth_slot, strip_blank_slash, format_slot, validate_slot, cp("sk", P)},
    {"https://www.rd.go.th/", "th.tin", "Thai Taxpayer Identification Number", "เลขประจำตัวผู้เสียภาษีอากร", "TIN",
     texts("TIN", "เลขประจำตัวผู้เสียภาษี", "เลขประจำตัวประชาชน"), "\\d-?\\d{4}-?\\d{5}-?\\d{2}-?\\d", lengths(13),
     texts("1101700230708", "3100600445015"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("th", X)},
    {kWiki, "tr.tckimlik", "Turkish Identification Number", "T.C. Kimlik Numarası", "TCKN",
     texts("T.C. Kimlik No", "TC Kimlik", "TCKN"), "[1-9]\\d{10}", {},
     texts("17291716060"), nullptr, generate_slot,
     nullptr, strip_all_separators, strip_all_separators, validate_slot, cp("tr", P)},
    {"https://www.gib.gov.tr/", "tr.vkn", "Turkish Tax Number", "Vergi Kimlik Numarası", "VKN",
     texts("VKN", "vergi kimlik numarası", "vergi numarası"), "\\d{10}", {},
     texts("4540536920"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("tr", O)},
    {"https://www.etax.nat.gov.tw/", "tw.ubn", "Taiwanese Unified Business Number", "統一編號", "UBN",
     texts("統一編號", "統編", "UBN"), "\\d{8}", lengths(8),
     texts("00501503", "04595257"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("tw", O)},
    {"https://usr.minjust.gov.ua/", "ua.edrpou", "Ukrainian Register Number", "Код ЄДРПОУ", "ЄДРПОУ",
     texts("ЄДРПОУ", "ЕДРПОУ", "EDRPOU"), "\\d{8}", lengths(8),
     texts("14360570"), nullptr, generate_slot,
     nullptr, strip_blank_dash, format_slot, validate_slot, cp("ua", O)},
    {"https://www.irs.gov/individuals/individual-taxpayer-identification-number", "us.itin",
     "US Individual Taxpayer Identification Number", "Individual Taxpayer Identification Number", "ITIN",
     texts("ITIN", "Individual Taxpayer Identification Number"), "9\\d{2}-?\\d{2}-?\\d{4}", lengths(9),
     texts("912-90-3456"), nullptr, generate_slot,
     nullptr, strip_blank_dash, format_slot, validate_slot, cp("us", P)},
    {"https://www.ssa.gov/", "us.ssn", "US Social Security Number", "Social Security Number", "SSN",
     texts("SSN", "Social Security Number", "social security no"), "\\d{3}-?\\d{2}-?\\d{4}", {},
     texts("536-90-4399"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("us", P)},
    {"https://www.dgi.gub.uy/", "uy.rut", "Uruguayan Taxpayer Number", "Registro Único Tributario", "RUT",
     texts("RUT", "Registro Único Tributario"), "(?:UY)?\\d{2}-?\\d{6}-?\\d{3}-?\\d", lengths(12),
     texts("010100010013", "102000010017"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("uy", X)},
    {"http://www.seniat.gob.ve/", "ve.rif", "Venezuelan Fiscal Information Registry", "Registro de Información Fiscal",
     "RIF", texts("RIF", "Registro de Información Fiscal"), "[VEJPG]-?\\d{8}-?\\d", lengths(10),
     texts("V-30987654-3", "J-30987654-6"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("ve", X)},
    {"https://www.gdt.gov.vn/", "vn.mst", "Vietnamese Tax Code", "Mã số thuế", "MST",
     texts("MST", "mã số thuế"), "\\d{10}(?:-?\\d{3})?", lengths(10, 13),
     texts("0100233488", "0314409058-002"), nullptr, generate_slot,
     nullptr, compact_slot, format_slot, validate_slot, cp("vn", O)},
    {kWiki, "za.idnr", "South African Identity Number", "Identity Number", "ID",
     texts("ID number", "identity number", "RSA ID"), "\\d{13}", lengths(13),
     texts("7503305044089", "8001015009087"), nullptr, generate_slot,
     birth_slot, strip_blank, format_slot, validate_slot, cp("za", P)},
};

}  // namespace

// Gives out a read-only view of the table, not a copy; the array has static storage, so the span
// does not dangle after the call. The array takes its size from its initializers and the span
// picks that up, so a new record needs no count changed here. Callers see the records in table
// order, so one put in the wrong place would break a search that relies on ascending ids.
std::span<const IdentifierSpec> additional_n_to_z_specs() { return kAdditionalNzSpecs; }

}  // namespace vk::identifiers
