#pragma once
// Trigger-file records into configuration values: strategies copied,
// matches-pattern validations rewritten to source-text form with canonical
// flags.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rule_records.hpp"
#include "vk/config/detectors.hpp"

namespace vk::rules {

config::BindingTriggerStrategy trigger_strategy_from_config(const StrategyConfig& strategy);
config::BindingTriggerValidation trigger_validation_from_config(const ValidationConfig& validation);
// "/" escaped outside an escape, line breaks and U+2028/U+2029 written as
// escapes; the empty pattern becomes "(?:)".
std::string regex_source_text(std::string_view pattern);
// The letters of "dimsuv" present in `flags`, once each, in "dgimsuvy" order;
// none when there are none.
std::optional<std::string> canonical_regex_flags(const std::optional<std::string>& flags);
// The distinct phrases, then the extension forms built from each phrase.
std::vector<std::string> expand_trigger_phrases(const std::vector<std::string>& phrases,
                                                const std::vector<std::string>& extensions);

}  // namespace vk::rules
