// Regular expressions of the support data: configured patterns (zone
// headings, signing clauses, coreference definitions) and patterns the
// builders assemble from configured words, all compiled by the linear-time
// engine with its default limits, and two built-in patterns of the
// false-positive filter compiled once per process on first use.
//
//   auto heading = compile_regex_with_flags("zone_data.section_heading_patterns", "^article\\s+\\d+", "im");
//   if (!heading) return std::unexpected(heading.error());
//   if (const CompiledRegex* section = section_number_pattern()) section->find("§ 5.1");
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <vk/errors/core_error.hpp>
#include <vk/search/regex.hpp>

namespace vk::core {

// A compiled linear-time regex: Unicode mode, UTF-8 mode, program size at
// most vk::regex::kDefaultSizeLimit (10,485,760 bytes), nesting at most 250.
// Immutable; copies share the program; searched from any thread.
using CompiledRegex = vk::regex::Regex;

// "unsupported regex flag '{}'" naming one flag character.
std::string unsupported_regex_flag_message(char32_t flag);

// Compiles `pattern` with the default settings. Failure: StaticDataFieldInvalid
// naming `field`, with the engine's error text.
std::expected<CompiledRegex, CoreError> compile_limited_regex(FixedText field, std::string_view pattern);

// Applies the flag letters i (case-insensitive), m (multi-line), s (dot
// matches "\n") and u (no effect), in any order and repeated, then compiles.
// Failure: StaticDataFieldInvalid naming `field`, with "unsupported regex
// flag '{}'" for the first other character (before any compile error), else
// the engine's error text.
std::expected<CompiledRegex, CoreError> compile_regex_with_flags(FixedText field, std::string_view pattern,
                                                                 std::string_view flags);

// Compiles a pattern the program assembled itself. Failure: SearchFailed of
// SearchKind::Regex with the engine's error text.
std::expected<CompiledRegex, CoreError> compile_limited_regex_text(std::string_view pattern);

// Built-in patterns of the false-positive filter, compiled on first use
// under a one-time guard; nullptr when the compilation failed (never retried).
inline constexpr std::string_view kThreeTwoDigitsPattern = "\\d{3}\\s?\\d{2}";
inline constexpr std::string_view kSectionNumberPattern = "^(?:§\\s*)?\\d{1,3}(?:\\.\\d{1,3}){0,4}\\.?$";
const CompiledRegex* three_two_digits_pattern();
const CompiledRegex* section_number_pattern();

}  // namespace vk::core
