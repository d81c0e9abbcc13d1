// Structured document data: machine-readable zones of passports (TD3, two
// lines of 44) and identity cards (TD1, three lines of 30), and magnetic
// stripe card tracks 1 and 2, accepted only when the structure and every check
// digit agree. Row 11 of the detector table; it scans the full text itself.
//
//   Findings found = scan_structured_document_data(text, {.passports = true,
//                                                         .identity_cards = true,
//                                                         .card_tracks = true});
//   // "passport number", "identity card number", "credit card number"
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/finding.hpp>

namespace vk::core {

inline constexpr std::string_view kPassportNumberLabel = "passport number";
inline constexpr std::string_view kIdentityCardNumberLabel = "identity card number";
inline constexpr std::string_view kCreditCardNumberLabel = "credit card number";

struct StructuredKinds {
  bool passports = false;
  bool identity_cards = false;
  bool card_tracks = false;
};

// Every accepted zone and track, in scan order (spans may overlap), score 1.0,
// source regex. Linear in the text length.
std::expected<Findings, CoreError> scan_structured_document_data(std::string_view text, StructuredKinds kinds);

// The finding of one accepted span; guards against spans the scan never makes:
// StaticDataFieldInvalid("structured document span", "must be UTF-8
// boundaries within the input") and ("structured document offset", "start
// exceeds u32" | "end exceeds u32").
std::expected<Finding, CoreError> make_structured_finding(std::string_view text, std::size_t start,
                                                          std::size_t end, std::string_view label);

// ICAO 9303 7-3-1 check digit of `chars`: nullopt when a character is not
// 0-9, A-Z or "<".
std::optional<std::uint8_t> icao_check_digit(std::string_view chars) noexcept;
// Luhn check of an all-digit number.
bool luhn_valid(std::string_view digits) noexcept;

std::expected<bool, CoreError> gate_structured_document_data(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_structured_document_data(const DetectorContext& ctx,
                                                                      const DependencyView& deps,
                                                                      DiagnosticsCollector* collector);

}  // namespace vk::core
