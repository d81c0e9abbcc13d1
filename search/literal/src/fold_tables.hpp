// Tables of the case folding of a searched text, built once from fold_char:
// the folded bytes of every two-byte character, which three-byte characters
// fold to themselves, and which characters fold to another byte length, so
// that folding Latin, Greek, Cyrillic and CJK text needs no search of the
// folding data and the length check is a scan for a few lead bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vk::search::detail {

struct FoldTables {
  // U+0080 to U+07FF, indexed by code point: the folded code point.
  std::array<char32_t, 0x800> two{};
  // The same characters: the folded form's two UTF-8 bytes when it has two
  // bytes, else two zero bytes (no two-byte form starts with 0).
  std::array<std::array<unsigned char, 2>, 0x800> two_utf8{};
  // U+0000 to U+FFFF, one bit each: set when the character folds to itself.
  std::array<std::uint64_t, 0x10000 / 64> same{};
  // U+0000 to U+FFFF, one bit each: set when the folded form has another
  // UTF-8 byte length than the character.
  std::array<std::uint64_t, 0x10000 / 64> changes_length{};
  // Lead bytes of the characters that fold to another character: a
  // character under any other lead folds to itself.
  std::array<bool, 256> lead_folds{};
  // Whether some four-byte character folds to another byte length.
  bool four_byte_changes = false;
  // Lead bytes of the characters whose folded form has another length, as
  // a table and (when there are at most kMaxLeads of them) as a list.
  static constexpr std::size_t kMaxLeads = 8;
  std::array<bool, 256> lead_changes{};
  std::array<unsigned char, kMaxLeads> leads{};
  std::size_t lead_count = 0;  // kMaxLeads + 1 when the list does not hold them

  FoldTables();

  bool is_same(char32_t c) const noexcept { return (same[c >> 6] >> (c & 63)) & 1; }
  bool changes(char32_t c) const noexcept { return (changes_length[c >> 6] >> (c & 63)) & 1; }
};

const FoldTables& fold_tables();

// Whether the input unit starting at `pos` (a lead byte of 0xC0 and above)
// is a character whose folded form has another byte length.
bool unit_changes_length(std::string_view t, std::size_t pos) noexcept;

}  // namespace vk::search::detail
