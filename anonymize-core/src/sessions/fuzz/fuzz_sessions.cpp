// Fuzzes the readers of outside session data: the state JSON reader (a state
// it accepts must write back to JSON that reads to the same state), the
// encrypted archive reader under a fixed key, text restoration, and the
// normalized entity text of every label key on arbitrary bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <vk/core/sessions.hpp>

namespace {

// The key of the archive seeds: bytes 0, 7, 14, ...
std::array<std::uint8_t, 32> fixed_key() {
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7);
  return key;
}

constexpr std::string_view kLabels[] = {
    "iban", "national identification number", "credit card number", "passport number", "phone",
    "email", "person", "crypto", "date"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vk::core;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto state = restore_session_from_json(text)) {
    auto json = serialize_session_state(*state);
    if (!json) std::abort();
    auto again = restore_session_from_json(*json);
    if (!again || !(*again == *state)) std::abort();
    auto session = new_session_state_handle(std::move(*state));
    (void)session->restore_text(text, 0);
    (void)session->inspect_json(0);
  }

  static const auto key = fixed_key();
  (void)restore_encrypted_redaction_session(std::span(data, size), key, "s_1", 150);

  static const auto restorer = [] {
    auto s = restore_redaction_session(
        R"({"schema_version":1,"session_id":"s_1","counters":{"NAME":2},"mappings":[)"
        R"({"label_key":"NAME","normalized_text":"ada","placeholder":"[NAME_s%5F1_2]","original":"Ada"}]})");
    if (!s) std::abort();
    return *s;
  }();
  (void)restorer->restore_text(text, std::nullopt);

  if (size <= 4096) {
    for (std::string_view label : kLabels) (void)normalize_entity_text(label, text);
    (void)placeholder_label_key(text);
  }
  return 0;
}
