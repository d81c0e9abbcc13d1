// Name-corpus data.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status build_name_corpus_data(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
