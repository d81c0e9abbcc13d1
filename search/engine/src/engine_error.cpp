#include <array>
#include <span>

#include <vk/errors/message.hpp>
#include <vk/search/engine_error.hpp>

namespace vk::search {
namespace {

// Display templates in variant order; "{}" holes are filled in field order.
constexpr std::array<std::string_view, 17> kTemplates = {
    "Failed to build literal engine: {}",
    "Failed to build regex engine: {}",
    "Failed to build fuzzy engine: {}",
    "{} returned an invalid packed search result with length {}",
    "Pattern index exceeds u32 range: {}",
    "Pattern index is not addressable: {}",
    "Invalid UTF-8 span: {}..{}",
    "Expected {} prepared Aho artifacts, got {}",
    "Missing prepared Aho artifact at index {}",
    "Prepared Aho artifact {} has {} patterns, expected {}",
    "Prepared Aho artifact {} does not match the requested literal patterns and options",
    "Prepared Aho artifact {} was built with different literal options",
    "Prepared Aho artifact {} was not built as an identity literal artifact",
    "Expected {} prepared regex artifacts, got {}",
    "Missing prepared regex artifact at index {}",
    "Prepared artifact is invalid: {}",
    "Prepared artifact field '{}' exceeds u32 length: {}",
};

constexpr std::array<std::string_view, 3> kEngineKindNames = {"literal", "regex", "fuzzy"};

}  // namespace

std::string_view engine_kind_name(EngineKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < kEngineKindNames.size() ? kEngineKindNames[i] : "unknown";
}

void SearchEngineError::format_to(std::string& sink) const {
  // The values of this variant, in the order of its template's holes.
  std::array<std::string, 3> args;
  std::size_t argc = 0;
  switch (kind_) {
    case Kind::LiteralBuild:
    case Kind::RegexBuild:
    case Kind::FuzzyBuild:
    case Kind::InvalidArtifact:
      args[argc++] = text_;
      break;
    case Kind::InvalidPackedResult:
      args[argc++] = std::string(engine_kind_name(engine_));
      args[argc++] = std::to_string(a_);
      break;
    case Kind::ArtifactFieldTooLong:
      args[argc++] = std::string(field_);
      args[argc++] = std::to_string(a_);
      break;
    case Kind::InvalidUtf8Span:
    case Kind::AhoArtifactCount:
    case Kind::RegexArtifactCount:
      args[argc++] = std::to_string(a_);
      args[argc++] = std::to_string(b_);
      break;
    case Kind::AhoArtifactPatternCount:
      args[argc++] = std::to_string(a_);
      args[argc++] = std::to_string(b_);
      args[argc++] = std::to_string(c_);
      break;
    default:
      args[argc++] = std::to_string(a_);
      break;
  }
  const std::array<std::string_view, 3> values{args[0], args[1], args[2]};
  sink += vk::core::fill_template(kTemplates[static_cast<std::size_t>(kind_)],
                                  std::span<const std::string_view>(values.data(), argc));
}

std::string SearchEngineError::message() const {
  std::string s;
  format_to(s);
  return s;
}

}  // namespace vk::search
