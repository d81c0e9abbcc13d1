// Address-context data from the address rule files.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status load_address_context_rule_data(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
