// Person-name lists from the name rule files and the caller's dictionaries.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status build_person_name_lists(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
