// Monetary and date data.
// Not built yet: the results stay empty or absent.

#include "../sections.hpp"

namespace vk::rules::sections {

Status build_monetary_data(AssemblyState& state) { return {}; }

Status build_date_data(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
