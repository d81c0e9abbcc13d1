// Flags of deny-list texts that the lexical detectors consult, their packing
// into bitsets, and the consistency checks of loaded flag and string-group data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vk::search {

struct LiteralFlags {
  bool has_alphanumeric = false;     // some character is a letter or a digit
  bool short_upper_acronym = false;  // 1 to 5 bytes, every character an upper-case letter
  friend bool operator==(const LiteralFlags&, const LiteralFlags&) = default;
};

// Texts of this many bytes or fewer may be short upper-case acronyms.
inline constexpr std::size_t kShortAcronymMaxBytes = 5;

LiteralFlags compute_literal_flags(std::string_view text);
// Every character an upper-case letter (no length limit of its own).
bool is_short_upper_acronym(std::string_view text);

// One bit per text, bit i % 8 of byte i / 8; unused high bits are zero.
std::vector<std::uint8_t> pack_flag_bits(std::span<const bool> flags);
// Checks a loaded pair of flag bitsets for `count` texts; the message of the
// first defect, or nullopt when both are consistent.
std::optional<std::string> check_pattern_metadata_bitsets(std::uint64_t count,
                                                          std::span<const std::uint8_t> has_alphanumeric,
                                                          std::span<const std::uint8_t> short_upper_acronym);

// Consistency of string groups over a string table (the Empty, PerEntry and
// Shared forms in one record). Returns the message of the first defect, or
// nullopt; the caller wraps it with the field it checked. `Groups` is any
// range of ranges of u32 table indexes.
template <class Groups, class Ids>
std::optional<std::string_view> string_groups_defect(std::uint64_t entry_count, std::size_t table_size,
                                                     const Groups& groups, const Groups& distinct_groups,
                                                     const Ids& entry_group_ids) {
  if (entry_count != 0) {
    if (table_size != 0 || !std::empty(groups) || !std::empty(distinct_groups) || !std::empty(entry_group_ids))
      return "empty string groups carry data";
    return std::nullopt;
  }
  const auto indexes_in_table = [table_size](const Groups& gs) {
    for (const auto& g : gs)
      for (auto idx : g)
        if (static_cast<std::uint64_t>(idx) >= table_size) return false;
    return true;
  };
  if (!std::empty(entry_group_ids)) {
    if (!indexes_in_table(distinct_groups)) return "string table index out of range";
    const std::size_t n = std::size(distinct_groups);
    for (auto id : entry_group_ids)
      if (static_cast<std::uint64_t>(id) >= n) return "group reference out of range";
    return std::nullopt;
  }
  if (!indexes_in_table(groups)) return "string table index out of range";
  return std::nullopt;
}

}  // namespace vk::search
