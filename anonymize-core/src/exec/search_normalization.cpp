#include "vk/core/search_normalization.hpp"

#include <array>
#include <cstdint>

namespace vk::core {
namespace {

// The UTF-8 forms of the mapped characters and their one-byte replacements.
// Every source begins with a lead byte (0xC2 or 0xE2), so a match in valid
// UTF-8 is always a whole character.
struct Fold {
  std::string_view from;
  char to;
};
constexpr std::array<Fold, 7> kFolds{{
    {"\xC2\xA0", ' '},      // U+00A0 no-break space
    {"\xE2\x80\x87", ' '},  // U+2007 figure space
    {"\xE2\x80\xAF", ' '},  // U+202F narrow no-break space
    {"\xE2\x80\x93", '-'},  // U+2013 en dash
    {"\xE2\x80\x94", '-'},  // U+2014 em dash
    {"\xE2\x80\x9C", '"'},  // U+201C left double quotation mark
    {"\xE2\x80\x9D", '"'},  // U+201D right double quotation mark
}};

// The fold that starts at text[pos], if any.
const Fold* fold_at(std::string_view text, std::size_t pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead != 0xC2 && lead != 0xE2) return nullptr;
  std::string_view rest = text.substr(pos);
  for (const Fold& fold : kFolds)
    if (rest.starts_with(fold.from)) return &fold;
  return nullptr;
}

std::size_t first_fold(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos)
    if (fold_at(text, pos)) return pos;
  return text.size();
}

}  // namespace

std::string normalize_text_for_search(std::string_view text) {
  std::size_t pos = first_fold(text);
  if (pos == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, pos));
  while (pos < text.size()) {
    if (const Fold* fold = fold_at(text, pos)) {
      out.push_back(fold->to);
      pos += fold->from.size();
    } else {
      out.push_back(text[pos]);
      ++pos;
    }
  }
  return out;
}

}  // namespace vk::core
