// Binding of the regex families' metadata to their validators, once per
// prepared search.
#include <vk/core/regex_meta.hpp>

#include <limits>
#include <utility>

#include <vk/errors/message.hpp>
#include <vk/identifiers/validators.hpp>

namespace vk::core {
namespace {

constexpr std::uint64_t kMaxMetaIndex = std::uint64_t{1} << 32;

bool is_registered_validator(std::string_view id) {
  // A linear scan comparing length and bytes; this runs once per pattern
  // while a prepared search is built, never during a run.
  for (std::string_view known : vk::identifiers::sorted_validator_ids()) {
    if (known.size() == id.size() && known == id) return true;
  }
  return false;
}

}  // namespace

// Entry i of the result describes pattern slice_start + i, so the order of metas must be the order
// of the patterns. The vector is taken by value because labels and validator ids are moved out of
// it. The first bad entry ends the call with an error, and the entries bound so far are dropped.
std::expected<RegexMetaTable, CoreError> bind_regex_validators(std::vector<CoreRegexMatchMeta> metas,
                                                               std::uint32_t slice_start, std::uint32_t slice_end,
                                                               FixedText field) {
  // A slice whose end lies before its start counts as zero patterns, so the unsigned subtraction
  // cannot wrap. A slice from 5 to 8 expects exactly 3 entries.
  const std::uint64_t expected = slice_end >= slice_start ? slice_end - slice_start : 0;
  if (metas.size() != expected) {
    return std::unexpected(CoreError::static_data_field_count(field, metas.size(), expected));
  }
  RegexMetaTable table{.slice_start = slice_start, .slice_end = slice_end};
  table.entries.reserve(metas.size());
  for (std::size_t i = 0; i < metas.size(); ++i) {
    CoreRegexMatchMeta& meta = metas[i];
    if (static_cast<std::uint64_t>(i) >= kMaxMetaIndex) {
      return std::unexpected(CoreError::static_data_field_invalid(field, "metadata index exceeds u32 range"));
    }
    // The start is widened before the addition, so the sum is exact in 64 bits: slice_start 10 and
    // i 2 give pattern 12.
    const std::uint64_t index = std::uint64_t{slice_start} + i;
    if (index > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(CoreError::static_data_field_invalid(field, "pattern index exceeds u32 range"));
    }
    BoundRegexMeta entry{.label = std::move(meta.label),
                         .min_byte_length = meta.min_byte_length,
                         .score = meta.score,
                         .source_detail = meta.source_detail};
    // An entry without a validator may neither name an input form nor demand validation, since
    // nothing could carry it out. This error carries the pattern's index instead of the field
    // name.
    if (!meta.validator_id) {
      if (meta.validator_input || meta.requires_validation) {
        return std::unexpected(CoreError::regex_validation_unavailable(static_cast<std::uint32_t>(index)));
      }
    } else {
      const std::string& id = *meta.validator_id;
      // The two phone ids are compared on their own, so they pass whether or not the registered
      // list holds them.
      if (id != kNanpPhoneValidator && id != kInternationalPhoneValidator && !is_registered_validator(id)) {
        return std::unexpected(
            CoreError::static_data_field_invalid(field, fill_template("unsupported validator_id '{}'", {id})));
      }
      if (!meta.validator_input) {
        entry.input_kind = ValidatorInputKind::None;
      } else if (*meta.validator_input == vk::identifiers::kInputDigitsOnly) {
        entry.input_kind = ValidatorInputKind::DigitsOnly;
      } else if (*meta.validator_input == vk::identifiers::kInputCryptoWalletCandidate) {
        entry.input_kind = ValidatorInputKind::CryptoWalletCandidate;
      } else {
        // An unknown input form is refused, not treated as None.
        return std::unexpected(CoreError::static_data_field_invalid(
            field, fill_template("unsupported validator_input '{}'", {*meta.validator_input})));
      }
      // id refers to the string inside this optional, so the move must come after its last use.
      entry.validator_id = std::move(meta.validator_id);
    }
    table.entries.push_back(std::move(entry));
  }
  return table;
}

}  // namespace vk::core
