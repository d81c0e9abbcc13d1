// Fuzz target: the candidate check and every operation of one record on
// arbitrary text. Byte 0 picks the record, byte 1 the input kind, the rest is
// the candidate. Nothing may crash, and the candidate check without an input
// kind must agree with the record's validate operation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vk/identifiers/validators.hpp"

using namespace vk::identifiers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto registry = identifier_registry();
  const IdentifierSpec& spec = *registry[data[0] % registry.size()];
  std::optional<std::string_view> kind;
  switch (data[1] % 3) {
    case 0: break;
    case 1: kind = kInputDigitsOnly; break;
    default: kind = kInputCryptoWalletCandidate; break;
  }
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  (void)check_validator_candidate(spec.id, text, kind);
  bool accepted = check_validator_candidate(spec.id, text, std::nullopt);
  auto validated = spec.validate(text);
  if (accepted != validated.has_value()) std::abort();
  if (validated && !spec.validate(*validated)) std::abort();  // a compact value stays valid
  (void)spec.compact(text);
  (void)spec.format(text);
  (void)spec.birth_data(text);
  (void)spec.pre_check(text);
  return 0;
}
