// Address word lists: boundary words, deny-list regions, US state abbreviations, CEP cue words.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status build_boundary_words(AssemblyState& state) { return {}; }

Status resolve_deny_list_regions(AssemblyState& state) { return {}; }

Status load_us_state_abbreviations(AssemblyState& state) { return {}; }

Status collect_br_cep_cue_words(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
