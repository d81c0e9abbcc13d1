// UTF-8 validation paths. `find_invalid_utf8` (vk/unicode.hpp) picks the
// fastest one the processor has; the others stay reachable so that tests can
// hold every path against the scalar one on the machine they run on.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vk::unicode::detail {

// Byte by byte (ASCII runs eight bytes at a time), from `from`, which must
// start a character of a text whose bytes before it are valid UTF-8.
std::optional<std::size_t> find_invalid_utf8_scalar(std::string_view text, std::size_t from = 0) noexcept;

// Whether the 16- and 32-byte paths exist in this build and processor.
bool has_sse2_validator() noexcept;
bool has_avx2_validator() noexcept;

// ASCII runs sixteen bytes at a time (SSE2, every x86-64); the rest scalar.
// Only when has_sse2_validator().
std::optional<std::size_t> find_invalid_utf8_sse2(std::string_view text) noexcept;

// Every byte checked 32 at a time by nibble lookups (AVX2); the offset of a
// failing block's first invalid byte is then found by the scalar path. Only
// when has_avx2_validator().
std::optional<std::size_t> find_invalid_utf8_avx2(std::string_view text) noexcept;

}  // namespace vk::unicode::detail
