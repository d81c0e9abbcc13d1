/*
 * Compiles configured regex patterns, with or without flag letters, and keeps two built-in
 * patterns ready for the whole process. Configured patterns report a failure as a CoreError, while
 * the built-in ones report it as a null pointer. Flag letters go through apply_flags, which fills
 * the options before the pattern is compiled.
 */
#include <vk/core/support/regex.hpp>

#include <mutex>
#include <optional>

#include "regex_flags.hpp"
#include "text.hpp"

namespace vk::core {

std::string unsupported_regex_flag_message(char32_t flag) {
  std::string out = "unsupported regex flag '";
  vk::unicode::append_utf8(out, flag);
  out += "'";
  return out;
}

namespace support_regex {

std::optional<char32_t> apply_flags(std::string_view flags, std::u32string_view ignored, vk::regex::Options& options) {
  std::optional<char32_t> bad;
  support_text::for_each_char(flags, [&](char32_t c, std::size_t, std::size_t) {
    // The walk still visits the remaining characters, so this return keeps the first bad letter
    // and stops later ones from changing the options. With nothing ignored, "ixm" sets i, returns
    // x and leaves m unset.
    if (bad) return;
    switch (c) {
      case U'i': options.case_insensitive = true; return;
      case U'm': options.multi_line = true; return;
      case U's': options.dot_matches_new_line = true; return;
      case U'u': return;
      default:
        // Reached only for letters the cases above don't take, so listing i, m, s or u in
        // `ignored` has no effect.
        if (ignored.find(c) != std::u32string_view::npos) return;
        bad = c;
    }
  });
  return bad;
}

}  // namespace support_regex

std::expected<CompiledRegex, CoreError> compile_limited_regex(FixedText field, std::string_view pattern) {
  auto compiled = vk::regex::Regex::compile(pattern);
  if (!compiled) return std::unexpected(CoreError::static_data_field_invalid(field, compiled.error().to_string()));
  return std::move(*compiled);
}

std::expected<CompiledRegex, CoreError> compile_regex_with_flags(FixedText field, std::string_view pattern,
                                                                 std::string_view flags) {
  vk::regex::Options options;
  // No letters are ignored here, so a bad flag fails the field before its pattern is compiled.
  if (auto bad = support_regex::apply_flags(flags, {}, options))
    return std::unexpected(CoreError::static_data_field_invalid(field, unsupported_regex_flag_message(*bad)));
  auto compiled = vk::regex::Regex::compile(pattern, options);
  if (!compiled) return std::unexpected(CoreError::static_data_field_invalid(field, compiled.error().to_string()));
  return std::move(*compiled);
}

// Has no field to blame, so a bad pattern is reported as a failed regex search rather than as
// invalid static data.
std::expected<CompiledRegex, CoreError> compile_limited_regex_text(std::string_view pattern) {
  auto compiled = vk::regex::Regex::compile(pattern);
  if (!compiled) return std::unexpected(CoreError::search_failed(SearchKind::Regex, compiled.error().to_string()));
  return std::move(*compiled);
}

namespace {

// A process-wide pattern compiled once; none after a failed compilation.
const CompiledRegex* lazy_pattern(std::once_flag& once, std::optional<CompiledRegex>& slot, std::string_view text) {
  // A compile that returns an error still uses up the once flag: it is not retried, and later
  // calls get null as well.
  std::call_once(once, [&] {
    auto compiled = vk::regex::Regex::compile(text);
    if (compiled) slot = std::move(*compiled);
  });
  return slot ? &*slot : nullptr;
}

}  // namespace

const CompiledRegex* three_two_digits_pattern() {
  // The flag and slot belong to this one pattern. If two patterns shared them, the second caller
  // would receive the first one's program.
  static std::once_flag once;
  static std::optional<CompiledRegex> slot;
  return lazy_pattern(once, slot, kThreeTwoDigitsPattern);
}

const CompiledRegex* section_number_pattern() {
  static std::once_flag once;
  static std::optional<CompiledRegex> slot;
  return lazy_pattern(once, slot, kSectionNumberPattern);
}

}  // namespace vk::core
