#include <vk/core/finding.hpp>

#include <array>

namespace vk::core {

std::string_view finding_source_name(FindingSource source) noexcept {
  static constexpr std::array<std::string_view, kFindingSourceCount> kNames = {
      "caller", "trigger", "regex", "deny-list", "legal-form", "gazetteer", "country", "ner", "coreference"};
  return kNames[static_cast<std::size_t>(source)];
}

std::string_view source_detail_name(SourceDetail detail) noexcept {
  static constexpr std::array<std::string_view, 4> kNames = {"custom-deny-list", "custom-regex",
                                                             "gazetteer-extension", "address-context"};
  return kNames[static_cast<std::size_t>(detail)];
}

bool is_char_boundary(std::string_view text, std::uint32_t offset) noexcept {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[offset]);
  return byte < 0x80 || byte > 0xBF;
}

std::expected<std::string, CoreError> slice_checked_span(std::string_view text, std::uint32_t start,
                                                         std::uint32_t end) {
  if (start > end) return std::unexpected(CoreError::invalid_entity_span(start, end));
  if (start > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(start));
  if (!is_char_boundary(text, start)) return std::unexpected(CoreError::byte_offset_not_char_boundary(start));
  if (end > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(end));
  if (!is_char_boundary(text, end)) return std::unexpected(CoreError::byte_offset_not_char_boundary(end));
  return std::string(text.substr(start, end - start));
}

}  // namespace vk::core
