// Fuzz target: every reader must either fail cleanly or produce a value
// whose written form reads back to the same value and the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/test_types.hpp"

namespace {

using namespace vk::json;
using namespace vk::json::testing;

template <class T>
void round_trip(std::string_view text) {
  auto value = read<T>(text);
  if (!value) {
    (void)value.error().to_string();
    return;
  }
  std::string written = write(*value);
  auto again = read<T>(written);
  if (!again || !(*again == *value) || write(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<Bag>(text);
  round_trip<Slice>(text);
  round_trip<Loose>(text);
  round_trip<Node>(text);
  round_trip<Rule>(text);
  round_trip<std::vector<Strategy>>(text);
  round_trip<OrderedMap<std::optional<Policy>>>(text);
  round_trip<OrderedMap<Operator>>(text);
  round_trip<Value>(text);
  return 0;
}
