#include "vk/payloads/operators.hpp"

#include <array>

#include "schema.hpp"
#include "vk/errors/core_error.hpp"
#include "vk/unicode.hpp"

namespace vk::payloads {

namespace {

// Operator names in kind order; a bare name may be any of the first three.
constexpr std::array<std::string_view, 4> kOperatorNames = {"replace", "redact", "keep", "mask"};

bool is_one_grapheme_cluster(std::string_view text) {
  // The reader hands over decoded JSON strings, which are valid UTF-8.
  if (text.empty() || !unicode::is_valid_utf8(text)) return false;
  return unicode::next_grapheme_boundary(text, 0) == text.size();
}

}  // namespace

bool json_read(json::Reader& r, BindingOperator& out) {
  // The value is read whole (syntax, numbers, nesting) before either form is
  // tried. A value that matches neither leaves a positionless error, which the
  // enclosing map places once it has read on to its closing brace or the next
  // comma, as for every union read whole.
  const int c = r.skip_ws();
  const std::size_t start = r.offset();
  if (!r.read_any_discard()) return false;
  json::Reader held = r.content_reader(start);
  if (c == '"') {
    std::string name;
    if (held.read_string(name)) {
      out = std::move(name);
      return true;
    }
  } else if (c == '{' || c == '[') {
    BindingTaggedOperator tagged;
    if (json::read_value(held, tagged)) {
      out = std::move(tagged);
      return true;
    }
  }
  return r.fail_custom("data did not match any variant of untagged enum BindingOperator");
}

void json_write(json::Writer& w, const BindingOperator& op) {
  std::visit([&](const auto& form) { json::write_value(w, form); }, op);
}

std::expected<std::optional<BindingOperatorConfig>, Error> parse_operator_config_json(
    std::optional<std::string_view> operators_json) {
  if (!operators_json) return std::optional<BindingOperatorConfig>{};
  auto config = read_document<BindingOperatorConfig>(*operators_json);
  if (!config) return std::unexpected(std::move(config.error()));
  return std::optional<BindingOperatorConfig>(std::move(*config));
}

std::string_view operator_kind_name(OperatorKind kind) noexcept {
  auto index = static_cast<std::size_t>(kind);
  return index < kOperatorNames.size() ? kOperatorNames[index] : std::string_view{};
}

std::string MaskOperatorError::message() const {
  switch (kind_) {
    case Kind::Direction: return "direction must be 'start' or 'end'";
    case Kind::MaskingCharacterTooLong:
      return "masking_character must not exceed " + std::to_string(std::get<ByteLimit>(values_).limit) +
             " UTF-8 bytes";
    case Kind::NotOneGraphemeCluster: return "masking_character must contain exactly one grapheme cluster";
    case Kind::ZeroCharactersToMask: return "characters_to_mask must be greater than zero";
  }
  return {};
}

std::expected<MaskOperator, MaskOperatorError> check_mask_operator(const BindingTaggedOperator& op) {
  bool from_end;
  if (op.direction == "start") {
    from_end = false;
  } else if (op.direction == "end") {
    from_end = true;
  } else {
    return std::unexpected(MaskOperatorError::of(MaskOperatorError::Kind::Direction));
  }
  // The size is checked before clusters are counted, so a long text is never
  // segmented.
  if (op.masking_character.size() > kMaxMaskingCharacterBytes)
    return std::unexpected(MaskOperatorError::masking_character_too_long(kMaxMaskingCharacterBytes));
  if (!is_one_grapheme_cluster(op.masking_character))
    return std::unexpected(MaskOperatorError::of(MaskOperatorError::Kind::NotOneGraphemeCluster));
  if (op.characters_to_mask == 0)
    return std::unexpected(MaskOperatorError::of(MaskOperatorError::Kind::ZeroCharactersToMask));
  return MaskOperator{op.masking_character, op.characters_to_mask, from_end};
}

std::expected<OperatorConfig, Error> build_operator_config(
    std::optional<BindingOperatorConfig> config) {
  OperatorConfig out;
  if (!config) return out;
  if (config->redact_string) out.redact_string = std::move(*config->redact_string);
  if (!config->operators) return out;

  // std::map orders std::string keys by unsigned byte comparison.
  for (auto& [label, binding] : *config->operators) {
    RedactionOperator op;
    if (auto* name = std::get_if<std::string>(&binding)) {
      if (*name == kOperatorNames[0]) op.kind = OperatorKind::Replace;
      else if (*name == kOperatorNames[1]) op.kind = OperatorKind::Redact;
      else if (*name == kOperatorNames[2]) op.kind = OperatorKind::Keep;
      else return std::unexpected(unsupported_operator(*name));
    } else {
      auto& tagged = std::get<BindingTaggedOperator>(binding);
      if (tagged.type != kOperatorNames[3]) return std::unexpected(unsupported_operator(tagged.type));
      auto mask = check_mask_operator(tagged);
      if (!mask) {
        return std::unexpected(invalid_operator_config(
            label, core::CoreError::invalid_mask_operator_config(mask.error().message()).message()));
      }
      op.kind = OperatorKind::Mask;
      op.mask = std::move(*mask);
    }
    out.operators.emplace(label, std::move(op));
  }
  return out;
}

}  // namespace vk::payloads
