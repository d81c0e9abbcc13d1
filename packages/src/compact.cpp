/*
 * Maps each CompactError to the fixed text a caller sees, and reads length-prefixed strings for
 * CompactReader out of line, so the UTF-8 check stays out of the header.
 */
#include "compact.hpp"

#include <vk/unicode.hpp>

namespace vk::packages {

std::string_view compact_error_text(CompactError error) noexcept {
  switch (error) {
    case CompactError::EndOfInput: return "Hit the end of buffer, expected more data";
    case CompactError::VarintOverflow: return "Varint did not terminate within the size of its integer";
    case CompactError::InvalidBool: return "Found a bool that wasn't 0 or 1";
    case CompactError::InvalidUtf8: return "Tried to parse invalid utf-8";
    case CompactError::InvalidOptionTag: return "Found an optional value whose tag wasn't 0 or 1";
    case CompactError::InvalidValue: return "Deserialization failed: the value is not valid for its type";
  }
  // Reached only when the value is no listed enumerator, such as one cast from an integer.
  return "Deserialization failed: the value is not valid for its type";
}

Decoded<std::string> CompactReader::string() {
  auto n = count();
  if (!n) return std::unexpected(n.error());
  // raw compares the count with the bytes left before anything is copied, so a huge count ends as
  // EndOfInput without an allocation.
  auto bytes = raw(*n);
  if (!bytes) return std::unexpected(bytes.error());
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!vk::unicode::is_valid_utf8(text)) return compact_fail(CompactError::InvalidUtf8);
  return std::string(text);
}

}  // namespace vk::packages
