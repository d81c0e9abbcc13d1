#include "vk/binding/text_utils.hpp"

#include <string.h>  // memmem

#include <limits>

namespace vk::binding {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t count_char_boundaries(std::string_view text) {
  std::size_t boundaries = 1;  // the end of the text
  for (char c : text)
    if (!is_continuation_byte(c)) ++boundaries;
  return boundaries;
}

// Size of the text after replacing `count` occurrences of `from` by `to`, or
// nullopt beyond `max_bytes`.
std::optional<std::size_t> replaced_size(std::size_t size, std::size_t count, std::size_t from,
                                         std::size_t to, std::size_t max_bytes) {
  std::size_t kept = size - count * from;  // occurrences never overlap: fits in size
  if (to != 0 && count > (max_bytes - std::min(kept, max_bytes)) / to) return std::nullopt;
  std::size_t total = kept + count * to;
  if (total > max_bytes) return std::nullopt;
  return total;
}

std::optional<std::string> replace_empty(const std::string& text, std::string_view original,
                                         std::size_t max_bytes) {
  auto size = replaced_size(text.size(), count_char_boundaries(text), 0, original.size(), max_bytes);
  if (!size) return std::nullopt;
  std::string out;
  out.reserve(*size);
  out.append(original);
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    out.push_back(text[pos]);
    bool char_ends = pos + 1 == text.size() || !is_continuation_byte(text[pos + 1]);
    if (char_ends) out.append(original);
  }
  return out;
}

// Offset of the first occurrence of `needle` in `haystack` at or after `from`,
// or npos. memmem runs in linear time whatever the two texts hold, where a
// naive search costs the text length times the placeholder length.
std::size_t find_from(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (from > haystack.size()) return std::string_view::npos;
  const void* hit =
      memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  if (!hit) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
}

// Replaces the occurrences of `placeholder` in `text`; false when the result
// would be longer than `max_bytes` (then `text` is unchanged). A text without
// occurrences is left as it is.
bool replace_all(std::string& text, std::string_view placeholder, std::string_view original,
                 std::size_t max_bytes) {
  if (placeholder.empty()) {
    auto replaced = replace_empty(text, original, max_bytes);
    if (!replaced) return false;
    text = std::move(*replaced);
    return true;
  }
  std::string_view view(text);
  std::size_t count = 0;
  for (std::size_t pos = find_from(view, placeholder, 0); pos != std::string_view::npos;
       pos = find_from(view, placeholder, pos + placeholder.size()))
    ++count;
  if (count == 0) return true;
  auto size = replaced_size(text.size(), count, placeholder.size(), original.size(), max_bytes);
  if (!size) return false;
  std::string out;
  out.reserve(*size);
  std::size_t copied = 0;
  for (std::size_t pos = find_from(view, placeholder, 0); pos != std::string_view::npos;
       pos = find_from(view, placeholder, pos + placeholder.size())) {
    out.append(view.substr(copied, pos - copied));
    out.append(original);
    copied = pos + placeholder.size();
  }
  out.append(view.substr(copied));
  text = std::move(out);
  return true;
}

}  // namespace

std::optional<std::string> deanonymise(std::string_view redacted_text,
                                       std::span<const RedactionPair> redaction_map,
                                       std::size_t max_bytes) {
  if (redacted_text.size() > max_bytes) return std::nullopt;
  std::string current(redacted_text);
  for (const RedactionPair& entry : redaction_map)
    if (!replace_all(current, entry.first, entry.second, max_bytes)) return std::nullopt;
  return current;
}

}  // namespace vk::binding
