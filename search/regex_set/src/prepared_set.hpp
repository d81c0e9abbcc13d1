// The per-set step of a regex-set compilation: the multi-pattern regex of
// one text list, built, built and recorded, or taken from a prepared entry,
// by the artifact slot's mode.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "vk/search/regex_artifact.hpp"

namespace vk::regex_set::detail {

// An empty list gives no regex and leaves the slot alone. `slot` may be null
// (no artifacts).
std::expected<std::optional<vk::regex::Regex>, RegexSetError> load_prepared_dfa(std::span<const std::string> texts,
                                                                               RegexArtifactSlot* slot);

}  // namespace vk::regex_set::detail
