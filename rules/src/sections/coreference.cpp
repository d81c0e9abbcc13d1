// Coreference data.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status load_coreference_rule_data(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
