// Operations of the core records (numeric checks, IBAN, wallet addresses)
// that other files of the library call, and the standard check schemes they
// share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vk/identifiers/validators.hpp"

namespace vk::identifiers {

// Luhn sum of a digit sequence (rightmost undoubled).
std::uint32_t luhn_sum(std::span<const std::uint32_t> digits);
bool luhn_ok(std::span<const std::uint32_t> digits);
// The check digit that makes `digit_text` + digit pass Luhn (digit_text all digits).
char luhn_check_digit(std::string_view digit_text);

// ISO 7064 MOD 97-10 remainder over digits and letters "A" to "Z" (10 to 35);
// none when another character occurs.
std::optional<std::uint32_t> mod97_remainder(std::string_view text);

// Bytes [a, b) of v, or empty when the range runs past the end or does not
// start and end on character boundaries.
std::string_view byte_piece(std::string_view v, std::size_t a, std::size_t b);
// The bytes of v in groups of four joined by one blank; a group that is not
// valid UTF-8 on its own is shown empty.
std::string byte_groups_of_four(std::string_view v);

// Spanish DNI: cleaned (blank and "-"), upper-cased, 1-8 digits and a letter.
ValidationResult validate_es_dni(std::string_view value);
inline constexpr std::string_view kDniLetters = "TRWAGMYFPDXBNJZSQVHLCKE";

// IBAN operations.
std::string compact_iban(std::string_view value);
std::string format_iban(std::string_view value);
ValidationResult validate_iban(std::string_view value);
std::string generate_iban();

// Wallet address operations.
ValidationResult validate_ethereum_address(std::string_view value);
ValidationResult validate_bech32_address(std::string_view value);
ValidationResult validate_base58check_address(std::string_view value);
ValidationResult validate_crypto_wallet(std::string_view value);
std::string compact_crypto_wallet(std::string_view value);
std::string compact_wallet_clean(std::string_view value);        // clean removing blanks
std::string compact_wallet_clean_lower(std::string_view value);  // clean, then lower case

}  // namespace vk::identifiers
