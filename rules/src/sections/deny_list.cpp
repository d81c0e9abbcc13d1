// Deny-list data from the name lists and the caller's dictionaries.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status build_deny_list_data(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
