// Validation of the legacy identifiers: compact, check, and when the check
// says no, a second pass that names what is wrong (length, shape, component,
// characters, else the checksum). The second pass never changes the verdict.
#include <algorithm>

#include "../text.hpp"
#include "legacy.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

bool digits_only(std::string_view c) { return all_ascii_digits(c); }

// The length is tested first in these shape tests, which makes the fixed indexes after it valid.
bool cy_vat_shape(std::string_view c) {
  return c.size() == 9 && all_ascii_digits(c.substr(0, 8)) && is_ascii_upper(c[8]);
}

bool gb_nino_shape(std::string_view c) {
  return c.size() == 9 && is_ascii_upper(c[0]) && is_ascii_upper(c[1]) && all_ascii_digits(c.substr(2, 6)) &&
         std::string_view("ABCD").find(c[8]) != std::string_view::npos;
}

// The eighth character is left open here, and a ninth is looked at just when there is one: "W" or
// a letter from "A" to "V".
bool ie_pps_shape(std::string_view c) {
  if (c.size() < 7 || !all_ascii_digits(c.substr(0, 7))) return false;
  return c.size() != 9 || std::string_view("WABCDEFGHIJKLMNOPQRSTUV").find(c[8]) != std::string_view::npos;
}

// Digits after the 'B' are checked to the end, whatever their number; that there are two of them
// follows from the length of 12 in the table.
bool nl_vat_shape(std::string_view c) {
  return c.size() >= 10 && all_ascii_digits(c.substr(0, 9)) && c[9] == 'B' &&
         std::all_of(c.begin() + 10, c.end(), [](char x) { return is_ascii_digit(x); });
}

bool no_mva_shape(std::string_view c) {
  return c.size() == 12 && all_ascii_digits(c.substr(0, 9)) && c.substr(9) == "MVA";
}

bool pt_cc_shape(std::string_view c) {
  return c.size() == 12 && all_ascii_digits(c.substr(0, 9)) && is_ascii_alnum(c[9]) && is_ascii_alnum(c[10]) &&
         is_ascii_digit(c[11]);
}

// Expects the form compact_personnummer produces: one sign, fifth from the end, and digits
// everywhere else. The size test keeps c.size() - 5 from wrapping.
bool personnummer_shape(std::string_view c) {
  if (c.size() < 5) return false;
  std::size_t sign = c.size() - 5;
  if (c[sign] != '-' && c[sign] != '+') return false;
  for (std::size_t i = 0; i < c.size(); ++i)
    if (i != sign && !is_ascii_digit(c[i])) return false;
  return true;
}

// The table allows 11 characters as well as 16 for this id, and the letter rule belongs to the
// long form, so other lengths pass untested.
bool codice_fiscale_shape(std::string_view c) {
  if (c.size() != 16) return true;
  return std::all_of(c.begin(), c.begin() + 6, is_ascii_upper) && is_ascii_upper(c[15]);
}

// How the second pass judges one id: its allowed compact lengths (none: any
// length) and its shape test (null: none).
struct Classification {
  std::string_view id;
  LengthList lengths;
  // Runs after the length test in classify_failure, and may rely on the id's allowed lengths for
  // what it does not check itself.
  bool (*shape)(std::string_view);
};

// The items array must have room for the longest list, the nine lengths of ro.vat.
constexpr LengthList L(std::initializer_list<std::uint16_t> n) {
  LengthList l{};
  for (auto x : n) l.items[l.count++] = x;
  return l;
}

// Lengths are those of the compact value, so a dropped country code does not count: de.vat has 9.
// Parts that compaction keeps do count: ch.uid has 12 with its "CHE" and no.mva 12 with its "MVA".
// An id without a row here skips both the length and the shape test.
const Classification kClassifications[] = {
    {"at.tin", L({9}), nullptr},         {"at.uid", L({9}), nullptr},
    {"au.acn", L({9}), nullptr},         {"de.vat", L({9}), nullptr},
    {"ee.vat", L({9}), nullptr},         {"es.cif", L({9}), nullptr},
    {"es.nie", L({9}), nullptr},         {"es.vat", L({9}), nullptr},
    {"gr.vat", L({9}), nullptr},         {"pt.vat", L({9}), nullptr},
    {"us.rtn", L({9}), nullptr},         {"be.nn", L({11}), nullptr},
    {"ee.ik", L({11}), nullptr},         {"de.idnr", L({11}), nullptr},
    {"fi.hetu", L({11}), nullptr},       {"hr.vat", L({11}), nullptr},
    {"it.iva", L({11}), nullptr},        {"lt.asmens", L({11}), nullptr},
    {"lv.vat", L({11}), nullptr},        {"fr.tva", L({11}), nullptr},
    {"pl.pesel", L({11}), nullptr},      {"dk.vat", L({8}), nullptr},
    {"fi.vat", L({8}), nullptr},         {"hu.vat", L({8}), nullptr},
    {"lu.vat", L({8}), nullptr},         {"mt.vat", L({8}), nullptr},
    {"si.vat", L({8}), nullptr},         {"fi.ytunnus", L({8}), nullptr},
    {"dk.cpr", L({10}), digits_only},    {"be.vat", L({10}), digits_only},
    {"pl.nip", L({10}), digits_only},    {"sk.dic", L({10}), digits_only},
    {"gb.nhs", L({10}), nullptr},        {"bg.vat", L({9, 10}), digits_only},
    {"cz.dic", L({8, 9, 10}), digits_only},
    {"ro.vat", L({2, 3, 4, 5, 6, 7, 8, 9, 10}), digits_only},
    {"cz.rc", L({9, 10}), nullptr},      {"cn.ric", L({15, 18}), nullptr},
    {"lt.vat", L({9, 12}), nullptr},     {"ro.cnp", L({13}), nullptr},
    {"fr.nir", L({15}), nullptr},        {"br.cnpj", L({14}), nullptr},
    {"fr.siret", L({14}), nullptr},      {"fr.siren", L({9}), nullptr},
    {"no.orgnr", L({9}), nullptr},       {"de.stnr", L({10, 11, 13}), nullptr},
    {"de.svnr", L({12}), nullptr},       {"es.nss", L({12}), nullptr},
    {"ch.uid", L({12}), nullptr},        {"gb.vat", L({5, 9, 12}), nullptr},
    {"cy.vat", L({9}), cy_vat_shape},    {"gb.nino", L({9}), gb_nino_shape},
    {"ie.pps", L({8, 9}), ie_pps_shape}, {"ie.vat", L({8, 9}), has_ie_vat_shape},
    {"nl.vat", L({12}), nl_vat_shape},   {"no.mva", L({12}), no_mva_shape},
    {"pt.cc", L({12}), pt_cc_shape},     {"se.personnummer", L({11, 13}), personnummer_shape},
    {"it.codiceFiscale", L({11, 16}), codice_fiscale_shape},
};

// The pointer leads into the static table and stays valid; null means the id has no row.
const Classification* find_classification(std::string_view id) {
  for (const auto& c : kClassifications)
    if (c.id == id) return &c;
  return nullptr;
}

// Expects a compact value that the validator has already refused. The first test that fails names
// the error, so moving a test changes what callers are told.
IdentifierError classify_failure(std::string_view id, std::string_view c) {
  const std::size_t n = c.size();
  // Early format tests.
  if ((id == "au.acn" || id == "de.stnr") && !all_ascii_digits(c)) return IdentifierError::generic(K::InvalidFormat);
  // Comes before the length test: 995525828 without its suffix is reported as InvalidFormat,
  // although its nine characters would also fail the length of 12.
  if (id == "no.mva" && (n <= 2 || !c.ends_with("MVA"))) return IdentifierError::generic(K::InvalidFormat);
  const Classification* row = find_classification(id);
  if (row && !row->lengths.empty() &&
      std::find(row->lengths.begin(), row->lengths.end(), n) == row->lengths.end())
    return IdentifierError::generic(K::InvalidLength);
  // Wrong lengths have returned by now, so a shape failure here is about the characters or their
  // places.
  if (row && row->shape && !row->shape(c)) return IdentifierError::generic(K::InvalidFormat);
  // Nine-digit birth numbers end with 1953.
  if ((id == "cz.rc" || id == "cz.dic") && n == 9 && starts_with_two_digits(c) && decimal_value(c.substr(0, 2)) > 53)
    return IdentifierError::generic(K::InvalidComponent);
  // The two signs are allowed because compaction keeps them in a se.personnummer or fi.hetu value.
  // An empty value is not plain, but ids with a length list have already returned InvalidLength
  // for it.
  bool plain = !c.empty() && std::all_of(c.begin(), c.end(), [](char x) {
    return is_ascii_alnum(x) || x == '+' || x == '-';
  });
  if (!plain) return IdentifierError::generic(K::InvalidFormat);
  // Reached by elimination: the validator refused the value and none of the tests above explains
  // why.
  return IdentifierError::generic(K::InvalidChecksum);
}

}  // namespace

// Accepts two layouts: seven digits, a letter and perhaps one more sign, as in "1234567TW", or a
// digit, a letter or sign, five digits and a letter, as in "8D79739I".
bool has_ie_vat_shape(std::string_view c) {
  if (c.size() < 7 || !is_ascii_digit(c[0])) return false;
  auto special = [](char x) { return is_ascii_upper(x) || x == '*' || x == '+'; };
  if (all_ascii_digits(c.substr(1, 6)) && c.size() > 7 && is_ascii_upper(c[7])) {
    // Only the ninth character is tested; the upper limit on the length comes from the table row
    // of ie.vat.
    if (c.size() >= 9) return special(c[8]);
    return true;
  }
  return c.size() == 8 && special(c[1]) && all_ascii_digits(c.substr(2, 5)) && is_ascii_upper(c[7]);
}

// Decides at once on values that compaction would leave as they are, and leaves the rest undecided
// for the full path. Its errors match those classify_failure gives for pl.nip: ten characters with
// a letter are InvalidFormat, another length is InvalidLength.
PreCheckOutcome precheck_pl_nip(std::string_view value) {
  bool plain = std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
               trim_white_space(value).size() == value.size() &&
               value.find_first_of(" ,-./:") == std::string_view::npos;
  if (!plain) return PreCheckOutcome::undecided();
  // The country code has to be dropped before the digits can be judged, and compaction does that.
  if (value.size() >= 2 && ascii_upper(value.substr(0, 2)) == "PL") return PreCheckOutcome::undecided();
  if (value.size() == 10) {
    if (!all_ascii_digits(value)) return PreCheckOutcome::invalid(IdentifierError::generic(K::InvalidFormat));
    if (pl_nip_checksum_ok(value)) return PreCheckOutcome::valid();
    return PreCheckOutcome::invalid(IdentifierError::generic(K::InvalidChecksum));
  }
  return PreCheckOutcome::invalid(IdentifierError::generic(K::InvalidLength));
}

// Returns the compact text on success, not the text as it was typed.
ValidationResult validate_legacy_identifier(std::string_view id, std::string_view value) {
  if (id == "pl.nip") {
    PreCheckOutcome pre = precheck_pl_nip(value);
    // A valid pre-check means ten plain digits, which are their own compact form.
    if (pre.verdict == PreCheckOutcome::Verdict::Valid) return std::string(value);
    if (pre.verdict == PreCheckOutcome::Verdict::Invalid) return std::unexpected(pre.error);
  }
  // The check and the search for the error both get this same compact text, so the error describes
  // the value that was really tested.
  std::string compact = compact_legacy_identifier(id, value);
  if (is_valid_legacy_identifier(id, compact)) return compact;
  return std::unexpected(classify_failure(id, compact));
}

}  // namespace vk::identifiers
