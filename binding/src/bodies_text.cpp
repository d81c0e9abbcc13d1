// Text utility functions: no prepared search, no configuration.
#include "bodies.hpp"
#include "vk/binding/text_utils.hpp"
#include "vk/core/executor.hpp"
#include "vk/core/search_normalization.hpp"

namespace vk::binding::bodies::module {

CallResult<std::string> normalize_for_search(Text text) {
  return vk::core::normalize_text_for_search(text);
}

CallResult<std::string> deanonymise(Text redacted_text, const PairList& redaction_map) {
  // A redaction map usually comes back from a client, and a few entries whose
  // originals hold later placeholders (or an empty placeholder) grow the text
  // geometrically; the result is held to the text limit of every other call.
  constexpr std::size_t kMaxResultBytes = vk::core::kMaxTextBytes;
  auto restored = vk::binding::deanonymise(redacted_text, redaction_map, kMaxResultBytes);
  if (!restored) {
    PyErr_Format(PyExc_MemoryError, "deanonymised text would exceed %zu bytes", kMaxResultBytes);
    return py::fail(py::PythonErrorSet{});
  }
  return std::move(*restored);
}

CallResult<std::string> native_package_version() {
  return std::string(kNativePackageVersion);
}

}  // namespace vk::binding::bodies::module
