// Identifier validators: the registry of national and international identifier
// specifications and the candidate check that detection uses.
//
//   using namespace vk::identifiers;
//   bool ok = check_validator_candidate("iban", "GB29 NWBK 6016 1331 9268 19", std::nullopt);
//   const IdentifierSpec* spec = find_identifier_spec("fi.hetu");
//   auto compact = spec->validate("131052-308T");        // "131052-308T"
//   std::string shown = spec->format("DE89370400440532013000");
//
// Every operation is a pure function of its text argument (a few read today's
// date or the clock), never throws and may run on any thread. Texts are UTF-8;
// lengths are byte lengths. Validator ids are compared byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vk::identifiers {

// Failure category of a validate or pre-check operation. Values are fixed.
enum class IdentifierErrorKind : std::uint8_t {
  InvalidFormat = 0,     // "identifier has an invalid format"
  InvalidLength = 1,     // "identifier has an invalid length"
  InvalidChecksum = 2,   // "identifier checksum or components are invalid"
  InvalidComponent = 3,  // "identifier contains an invalid component"
};

// The generic message of a kind.
std::string_view generic_message(IdentifierErrorKind kind) noexcept;

// Why a value was refused. `message` is always static text: the generic
// message of `kind` or a sentence of the check that failed.
struct IdentifierError {
  IdentifierErrorKind kind = IdentifierErrorKind::InvalidFormat;
  std::string_view message;

  static IdentifierError generic(IdentifierErrorKind k) noexcept { return {k, generic_message(k)}; }
  friend bool operator==(const IdentifierError&, const IdentifierError&) = default;
};

// Result of validate: the compact value, or why it was refused.
using ValidationResult = std::expected<std::string, IdentifierError>;

// Verdict of a pre-check: final refusal, no decision, or final acceptance.
struct PreCheckOutcome {
  enum class Verdict : std::uint8_t {
    Invalid,    // not valid; `error` says why
    Undecided,  // validate decides
    Valid,      // valid as given; validate is not called
  };
  Verdict verdict = Verdict::Undecided;
  IdentifierError error{};  // meaningful only for Invalid

  static PreCheckOutcome invalid(IdentifierError e) noexcept { return {Verdict::Invalid, e}; }
  static PreCheckOutcome undecided() noexcept { return {Verdict::Undecided, {}}; }
  static PreCheckOutcome valid() noexcept { return {Verdict::Valid, {}}; }
  // The one-number form: 0 to 3 the error kind of Invalid, 4 Undecided, 5 Valid.
  std::uint8_t code() const noexcept {
    return verdict == Verdict::Invalid ? static_cast<std::uint8_t>(error.kind)
                                       : verdict == Verdict::Undecided ? 4 : 5;
  }
};

enum class BirthSex : std::uint8_t {
  Male = 0,
  Female = 1,
  Unspecified = 2,
};

// Birth date and sex read from a personal identifier. The date is what the
// identifier encodes; it is not checked again.
struct BirthData {
  std::uint32_t year = 0;  // full four-digit year
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  BirthSex sex = BirthSex::Unspecified;
  friend bool operator==(const BirthData&, const BirthData&) = default;
};

// Who holds an identifier.
enum class PartyKind : std::uint8_t {
  Person = 0,        // personal numbers
  Organization = 1,  // company, VAT and organisation numbers
  Other = 2,         // either kind of party, or none (accounts, cards, securities, wallets)
};

// Country index of identifiers without a country (crypto, bic, iban, eu.vat...).
inline constexpr std::uint8_t kNoCountry = 96;

// A short list with its items inline, so that records stay constant data.
template <class T, std::size_t N>
struct InlineList {
  std::array<T, N> items{};
  std::uint8_t count = 0;
  constexpr std::size_t size() const noexcept { return count; }
  constexpr bool empty() const noexcept { return count == 0; }
  constexpr const T* begin() const noexcept { return items.data(); }
  constexpr const T* end() const noexcept { return items.data() + count; }
  constexpr const T& operator[](std::size_t i) const noexcept { return items[i]; }
  constexpr std::span<const T> span() const noexcept { return {items.data(), count}; }
};
using TextList = InlineList<std::string_view, 5>;
using LengthList = InlineList<std::uint16_t, 12>;

struct IdentifierSpec;

// Operation slots. Each receives its own record, so one shared routine can
// serve a whole family and still know which id it works for. A null slot is
// an absent operation.
using PreCheckSlot = PreCheckOutcome (*)(const IdentifierSpec&, std::string_view value);
using GenerateSlot = std::string (*)(const IdentifierSpec&);
using BirthDataSlot = std::optional<BirthData> (*)(const IdentifierSpec&, std::string_view value);
using TextSlot = std::string (*)(const IdentifierSpec&, std::string_view value);
using ValidateSlot = ValidationResult (*)(const IdentifierSpec&, std::string_view value);

// One identifier specification: static, immutable data. `id` is unique in
// the registry; compact, format and validate are never null.
struct IdentifierSpec {
  std::string_view reference_url;  // public description; never read by the system
  std::string_view id;             // "fi.hetu", "iban", "it.codiceFiscale"
  std::string_view name;           // English name
  std::string_view local_name;
  std::string_view abbreviation;
  TextList aliases;                // 1 to 5
  std::string_view pattern;        // the identifier as written in running text
  LengthList allowed_lengths;      // byte lengths of a compact value, ascending; may be empty
  TextList examples;               // 1 to 4 sample values as written
  PreCheckSlot pre_check_slot = nullptr;
  GenerateSlot generate_slot = nullptr;
  BirthDataSlot birth_data_slot = nullptr;
  TextSlot compact_slot = nullptr;
  TextSlot format_slot = nullptr;
  ValidateSlot validate_slot = nullptr;
  // Lowest byte: country index (position of the id's country code among the
  // 96 codes the registry uses, ascending; kNoCountry when none); next byte:
  // PartyKind; the other 48 bits are zero.
  std::uint64_t country_party = 0;

  std::uint8_t country() const noexcept { return static_cast<std::uint8_t>(country_party & 0xFF); }
  PartyKind party_kind() const noexcept { return static_cast<PartyKind>((country_party >> 8) & 0xFF); }

  bool has_pre_check() const noexcept { return pre_check_slot != nullptr; }
  bool has_generate() const noexcept { return generate_slot != nullptr; }
  bool has_birth_data() const noexcept { return birth_data_slot != nullptr; }

  // The operations; an absent optional one answers Undecided, "" or nullopt.
  PreCheckOutcome pre_check(std::string_view v) const {
    return pre_check_slot ? pre_check_slot(*this, v) : PreCheckOutcome::undecided();
  }
  std::string generate() const { return generate_slot ? generate_slot(*this) : std::string(); }
  std::optional<BirthData> birth_data(std::string_view v) const {
    return birth_data_slot ? birth_data_slot(*this, v) : std::nullopt;
  }
  std::string compact(std::string_view v) const { return compact_slot(*this, v); }
  std::string format(std::string_view v) const { return format_slot(*this, v); }
  ValidationResult validate(std::string_view v) const { return validate_slot(*this, v); }
};

// Builds the 64-bit country/party word of a record.
constexpr std::uint64_t country_party(std::uint8_t country, PartyKind kind) noexcept {
  return static_cast<std::uint64_t>(country) | (static_cast<std::uint64_t>(kind) << 8);
}

// Every record, ascending by id bytes. Built once on first use (thread-safe);
// the same list afterwards.
std::span<const IdentifierSpec* const> identifier_registry();

// The record whose id equals `id` byte for byte, or null.
const IdentifierSpec* find_identifier_spec(std::string_view id);

// Every registered id, ascending by bytes (the registry's order). Rule binding
// uses it to tell whether a configured validator id exists.
std::span<const std::string_view> sorted_validator_ids();

// Input kinds of the candidate check.
inline constexpr std::string_view kInputDigitsOnly = "digits-only";
inline constexpr std::string_view kInputCryptoWalletCandidate = "crypto-wallet-candidate";

// Whether `candidate` is a valid value of the identifier `validator_id`.
// `input_kind` "digits-only" keeps only the ASCII digits of the candidate;
// "crypto-wallet-candidate" picks the first word that looks like a wallet
// address; any other kind, or none, uses the candidate as it is. An unknown id
// answers false. Never fails; any thread.
bool check_validator_candidate(std::string_view validator_id, std::string_view candidate,
                               std::optional<std::string_view> input_kind);

}  // namespace vk::identifiers
