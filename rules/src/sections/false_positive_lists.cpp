// False-positive filter lists: street types, shape terms, deny-list filter terms, title tokens.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status build_false_positive_filter_lists(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
