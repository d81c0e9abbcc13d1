// The additional identifiers "ng.nin" to "za.idnr": one compaction and one
// validation routine for the whole family, dispatching on the record's id, the
// per-id checks behind them, display layouts and birth-date reading.
//
//   auto r = validate_additional_identifier_n_z("si.emso", "0101006-500006");
//   // r == "0101006500006"; a failure carries its own fixed sentence
//   std::string shown = format_additional_nz_identifier("za.idnr", "7503305044089");
//   // "750330 5044 08 9"
//   auto birth = extract_additional_nz_birth_data("za.idnr", "7503305044089");
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vk/identifiers/validators.hpp"

namespace vk::identifiers {

// ---- dispatch and compaction

// Compacts `value` by the rule of `id` and runs the id's check on the compact
// text. Success carries the compact text ("pa.ruc": its rebuilt form); an id
// outside the family fails with "Unknown validator".
ValidationResult validate_additional_identifier_n_z(std::string_view id, std::string_view value);

// The compaction of `id` (ids outside the family drop blanks and "-"). Never
// fails and never changes case, except for "nz.ird".
std::string compact_additional_identifier_n_z(std::string_view id, std::string_view value);

// The first step of most checks: the byte length must be one of `lengths`
// (else InvalidLength, `length_message`), then every character an ASCII digit
// (else InvalidFormat, `digits_message`).
std::optional<IdentifierError> check_length_and_digits(std::string_view value,
                                                       std::initializer_list<std::size_t> lengths,
                                                       std::string_view length_message,
                                                       std::string_view digits_message);

// Every occurrence of `from` (not empty) replaced by `to`, left to right,
// non-overlapping.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// A copy of `value` without every occurrence of the listed characters.
std::string strip_identifier_chars(std::string_view value, std::initializer_list<char> chars);

// The digit at byte `index` of a text made of ASCII characters; 0 for another
// character or a position past the end. Checks read digits only once the
// characters were tested, so the zero never decides a verdict.
std::uint32_t digit_at(std::string_view value, std::size_t index);
// The decimal number of `count` digits from byte `at`, read by digit_at.
std::uint32_t number_at(std::string_view value, std::size_t at, std::size_t count);

// ---- layouts and birth data

// The display text: the compaction of `id`, then the id's layout; ranges are
// clamped to the value, so missing parts show empty between the separators.
std::string format_additional_nz_identifier(std::string_view id, std::string_view value);

// Birth date and sex of "no.fodselsnummer", "si.emso", "sk.rc" and "za.idnr"
// once the value validates; none for any other id or an invalid value.
std::optional<BirthData> extract_additional_nz_birth_data(std::string_view id, std::string_view value);

// A civil date as a birth number writes it.
struct BirthDate {
  std::int32_t year;
  std::uint8_t month;
  std::uint8_t day;
};

// The date an eleven-digit Norwegian birth number encodes (D-numbers and
// H-numbers included) with its individual number; none when the individual
// number and the two-digit year name no century. The date itself is not
// checked here.
struct FodselsnummerBirth {
  BirthDate date;
  std::uint32_t individual;
};
std::optional<FodselsnummerBirth> parse_fodselsnummer_birth_date(std::string_view compact);

// The date of a thirteen-digit Slovenian EMŠO with the serial number of
// positions 9 to 11; none when the date is not a civil date.
struct EmsoBirth {
  BirthDate date;
  std::uint32_t serial;
};
std::optional<EmsoBirth> parse_emso_birth_date(std::string_view compact);

// The date of a thirteen-digit South African identity number, its two-digit
// year placed in the latest century that does not put it after this year;
// none when it is not a civil date.
std::optional<BirthDate> parse_sa_id_birth_date(std::string_view compact);

// ---- per-id checks: each receives the compact text and answers nothing when
// it passes, or the first rule that failed

// Birth numbers: "sk.rc", "no.fodselsnummer", "si.emso", "za.idnr".
std::optional<IdentifierError> check_sk_rc(std::string_view v);
std::optional<IdentifierError> check_no_fodselsnummer(std::string_view v);
std::optional<IdentifierError> check_si_emso(std::string_view v);
std::optional<IdentifierError> check_za_idnr(std::string_view v);

// Personal numbers ("ng.nin" and "ph.philid" have no check digit).
std::optional<IdentifierError> check_ng_nin(std::string_view v);
std::optional<IdentifierError> check_ph_philid(std::string_view v);
std::optional<IdentifierError> check_nl_bsn(std::string_view v);
std::optional<IdentifierError> check_pk_cnic(std::string_view v);
std::optional<IdentifierError> check_tr_tckimlik(std::string_view v);
std::optional<IdentifierError> check_us_itin(std::string_view v);
std::optional<IdentifierError> check_us_ssn(std::string_view v);

// European company and tax numbers ("nl.kvk" has no check digit).
std::optional<IdentifierError> check_nl_kvk(std::string_view v);
std::optional<IdentifierError> check_pl_regon(std::string_view v);
std::optional<IdentifierError> check_rs_pib(std::string_view v);
std::optional<IdentifierError> check_ru_inn(std::string_view v);
std::optional<IdentifierError> check_se_orgnr(std::string_view v);
std::optional<IdentifierError> check_se_vat(std::string_view v);
std::optional<IdentifierError> check_sk_ico(std::string_view v);
std::optional<IdentifierError> check_tr_vkn(std::string_view v);
std::optional<IdentifierError> check_ua_edrpou(std::string_view v);

// Asia-Pacific numbers.
std::optional<IdentifierError> check_nz_ird(std::string_view v);
std::optional<IdentifierError> check_sg_uen(std::string_view v);
std::optional<IdentifierError> check_th_tin(std::string_view v);
std::optional<IdentifierError> check_tw_ubn(std::string_view v);
std::optional<IdentifierError> check_vn_mst(std::string_view v);

// Latin American taxpayer numbers.
std::optional<IdentifierError> check_ni_ruc(std::string_view v);
std::optional<IdentifierError> check_pe_ruc(std::string_view v);
std::optional<IdentifierError> check_uy_rut(std::string_view v);
std::optional<IdentifierError> check_ve_rif(std::string_view v);

// Panama RUC: the rebuilt text (groups as written, " DV" and the check value)
// or why it was refused.
ValidationResult check_pa_ruc(std::string_view v);
// One check digit over a digit string, weights 2, 3, 4 ... from the right;
// `skip_twelve` (set for cross-referenced legal entities) skips the weight 12.
std::uint32_t panama_ruc_check_digit(std::string_view digits, bool skip_twelve);

}  // namespace vk::identifiers
