// Legal-form suffixes (the legal-form pattern family) and legal-form data.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status load_legal_form_suffixes(AssemblyState& state) { return {}; }

Status build_legal_form_data(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
