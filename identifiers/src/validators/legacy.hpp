// The legacy family: 59 national identifiers whose record slots all lead into
// the shared routines below, each told the record's id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vk/identifiers/validators.hpp"

namespace vk::identifiers {

// ---- check-character helpers

bool pl_nip_checksum_ok(std::string_view value);
bool ytunnus_checksum_ok(std::string_view value);
std::uint32_t personal_code_check_digit(std::span<const std::uint32_t, 10> d);
std::optional<char> ric_check_char(std::string_view chars18);
char dni_check_letter(std::uint32_t n);
std::optional<char> hetu_check_char(std::uint32_t r);
std::optional<std::uint32_t> svnr_check_digit(std::string_view chars12);
bool ie_old_style_check_ok(std::string_view chars8);
bool matches_digit_template(std::string_view value, std::string_view template_);
// ISO 7064 MOD 11-10 check digit of a digit sequence.
std::uint32_t mod11_10_check_digit(std::span<const std::uint32_t> digits);

// ---- compaction, checks, validation, formatting

std::string compact_legacy_identifier(std::string_view id, std::string_view value);
std::string compact_personnummer(std::string_view value);

// Whether `value` is a valid `id`; false for an id outside the family.
bool is_valid_legacy_identifier(std::string_view id, std::string_view value);
ValidationResult validate_legacy_identifier(std::string_view id, std::string_view value);
PreCheckOutcome precheck_pl_nip(std::string_view value);
bool has_ie_vat_shape(std::string_view c);

std::string format_legacy_identifier(std::string_view id, std::string_view value);

// ---- samples and birth data

std::string generate_identifier_sample(std::string_view id, std::string_view example);
std::optional<BirthData> legacy_identifier_birth_data(std::string_view id, std::string_view value);

}  // namespace vk::identifiers
