// Language scopes of the content languages (name-corpus languages, deny-list countries).
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status resolve_language_scopes(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
