// Text utility functions: no prepared search, no configuration.
#include <limits>

#include "bodies.hpp"
#include "vk/binding/text_utils.hpp"
#include "vk/core/search_normalization.hpp"

namespace vk::binding::bodies::module {

CallResult<std::string> normalize_for_search(Text text) {
  return vk::core::normalize_text_for_search(text);
}

CallResult<std::string> deanonymise(Text redacted_text, const PairList& redaction_map) {
  // A result longer than any str can be is refused before it is built.
  constexpr auto kMaxStrBytes = static_cast<std::size_t>(std::numeric_limits<Py_ssize_t>::max());
  auto restored = vk::binding::deanonymise(redacted_text, redaction_map, kMaxStrBytes);
  if (!restored) {
    PyErr_NoMemory();
    return py::fail(py::PythonErrorSet{});
  }
  return std::move(*restored);
}

CallResult<std::string> native_package_version() {
  return std::string(kNativePackageVersion);
}

}  // namespace vk::binding::bodies::module
