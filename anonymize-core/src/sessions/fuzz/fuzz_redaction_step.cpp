// Fuzzes the redaction step with arbitrary spans, labels and operators over
// arbitrary text, plain and in a session. The first byte gives the entity
// count n (up to 15), the next 4n bytes give each entity (start, length,
// label, operator), the rest is the text. A plain run either succeeds or
// reports a span error; a session run that succeeds must leave a state whose
// written JSON has exactly the length the run computed, and one that fails
// must leave the state unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <vk/core/sessions.hpp>

namespace {

const char* const kLabels[] = {"person", "email address", "iban", "phone", "date", "crypto", "x y", "A\"b"};

vk::core::OperatorConfig operators() {
  using namespace vk::core;
  OperatorConfig ops;
  ops.redact_string = "[GONE]";
  ops.operators.emplace("date", RedactionOperator{OperatorKind::Keep, {}});
  ops.operators.emplace("iban", RedactionOperator{OperatorKind::Mask, MaskOperator{"*", 4, true}});
  ops.operators.emplace("phone", RedactionOperator{OperatorKind::Redact, {}});
  ops.operators.emplace("crypto", RedactionOperator{OperatorKind::Mask, MaskOperator{"]", 2, false}});
  return ops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vk::core;
  if (size == 0) return 0;
  std::size_t n = data[0] % 16;
  if (size < 1 + 4 * n) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1 + 4 * n), size - 1 - 4 * n);
  std::vector<RedactionEntity> entities;
  std::deque<std::string> canonicals;  // the entities view them and the text
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* e = data + 1 + 4 * i;
    std::uint32_t start = e[0];
    std::uint32_t end = start + e[1] % 32;
    std::string_view covered = start <= text.size() ? std::string_view(text).substr(start, end - start) : "";
    std::optional<std::string_view> canonical;
    if (e[3] & 0x80) canonical = canonicals.emplace_back(std::string(covered) + "!");
    entities.push_back({kLabels[e[2] % 8], covered, canonical, start, end});
  }
  static const OperatorConfig ops = operators();

  auto plain = redact_resolved_entities(text, entities, ops);
  if (!plain) {
    auto kind = plain.error().kind();
    if (kind != CoreErrorKind::InvalidEntitySpan && kind != CoreErrorKind::ByteOffsetOutOfBounds &&
        kind != CoreErrorKind::ByteOffsetNotCharBoundary)
      std::abort();
  }

  RedactionSessionState state;
  state.session_id = "s_1";
  state.serialized_len = 67;
  for (int run = 0; run < 2; ++run) {
    RedactionSessionState before = state;
    auto out = redact_in_session(text, entities, ops, std::nullopt, state);
    if (!out) {
      if (!(state == before)) std::abort();
      continue;
    }
    auto written = write_session_json(state);
    if (!written || written->size() != state.serialized_len) std::abort();
  }
  return 0;
}
