// Fuzz target: UTF-8 validation against its slow twin, and the text functions
// on arbitrary bytes. On the valid prefix of the input, the one-position word
// test must agree with the full segmentation and the cluster walk with the
// grapheme boundaries.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/utf8_validate.hpp"
#include "../tests/reference.hpp"
#include "vk/unicode.hpp"

namespace u = vk::unicode;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto invalid = u::find_invalid_utf8(bytes);
  check(invalid == u::reference::find_invalid_utf8(bytes));
  check(u::detail::find_invalid_utf8_scalar(bytes) == invalid);
  if (u::detail::has_sse2_validator()) check(u::detail::find_invalid_utf8_sse2(bytes) == invalid);
  if (u::detail::has_avx2_validator()) check(u::detail::find_invalid_utf8_avx2(bytes) == invalid);

  // Ill-formed input to the functions for valid text: must not crash.
  (void)u::to_lowercase(bytes);
  (void)u::to_uppercase(bytes);
  (void)u::to_nfd(bytes);
  (void)u::word_boundaries(bytes);
  (void)u::grapheme_boundaries(bytes);
  for (std::size_t p = 0; p <= bytes.size() + 1; ++p) (void)u::is_word_boundary(bytes, p);

  const std::string_view text = bytes.substr(0, invalid.value_or(bytes.size()));
  check(u::code_point_count(text) == u::to_u32(text).size());
  const auto words = u::word_boundaries(text);
  for (std::size_t p = 0; p <= text.size(); ++p) {
    if (!u::is_char_boundary(text, p)) continue;
    check(u::is_word_boundary(text, p) == std::binary_search(words.begin(), words.end(), p));
  }
  const auto clusters = u::grapheme_boundaries(text);
  std::size_t k = 1;
  for (std::size_t p = 0; p < text.size(); ++k) {
    p = u::next_grapheme_boundary(text, p);
    check(k < clusters.size() && clusters[k] == p);
  }
  check(u::is_valid_utf8(u::to_nfd(text)) && u::is_valid_utf8(u::to_lowercase(text)));
  return 0;
}
