// The additional identifiers "ad.nrt" to "my.nric": one compaction and one
// validation entry shared by all 71 records, each told the record's id, with
// the display layouts, birth-data readers and sample generator built on them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vk/identifiers/validators.hpp"

namespace vk::identifiers {

// The compact form of `value` under `id`; never fails, may be empty. An id
// outside the family gets the generic cleaning.
std::string compact_additional_identifier(std::string_view id, std::string_view value);

// The compact value, or why it is refused. An id outside the family is
// refused with InvalidFormat. "eu.vat" passes on its national record's error.
ValidationResult validate_additional_identifier(std::string_view id, std::string_view value);

// The "cl.rut" pre-check: decides only values already in compact form.
PreCheckOutcome precheck_cl_rut(std::string_view value);

// The display text: compaction, then the id's layout (compact value when none).
std::string format_additional_identifier(std::string_view id, std::string_view value);

// A sample: one example changed in one to three digits until it validates.
std::string generate_additional_identifier_sample(std::string_view id, std::span<const std::string_view> examples);

// Birth date and sex of "ba.jmbg", "bg.egn", "cu.ni", "kr.rrn", "kw.civil",
// "kz.iin", "lk.nic", "mx.curp" and "my.nric"; none for other ids and for
// values that do not validate.
std::optional<BirthData> additional_identifier_birth_data(std::string_view id, std::string_view value);
std::optional<BirthData> my_nric_birth_data(std::string_view value);

// A Sri Lankan NIC in its 12-digit form: the old nine digits with "V" or "X"
// rewritten, a 12-digit number copied; none for anything else.
std::optional<std::string> lk_nic_to_new_format(std::string_view text);

// The check of one id on an already compact text (nullopt: pass). For tests
// and for the pre-check; an id outside the family gives InvalidFormat.
std::optional<IdentifierError> check_additional_identifier(std::string_view id, std::string_view compact);

// Per-letter groups of checks, each answering for the ids of its group.
using AdditionalCheck = std::optional<IdentifierError> (*)(std::string_view compact);
AdditionalCheck additional_check_a_d(std::string_view id);
AdditionalCheck additional_check_e_k(std::string_view id);
AdditionalCheck additional_check_l_m(std::string_view id);

// The fixed error of each kind in this family ("identifier checksum mismatch"
// for InvalidChecksum, the generic texts for the others).
IdentifierError additional_error(IdentifierErrorKind kind) noexcept;

}  // namespace vk::identifiers
