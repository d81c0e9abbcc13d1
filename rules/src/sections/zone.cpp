// Zone data from the section headings and signing clauses.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status load_zone_rule_data(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
