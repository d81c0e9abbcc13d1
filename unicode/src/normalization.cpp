// Canonical decomposition and NFD.
#include <algorithm>

#include "tables.hpp"
#include "utf8_internal.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {

namespace {

// Hangul syllable arithmetic (Unicode chapter 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kTCount = 28, kNCount = 21 * 28, kSCount = 19 * 21 * 28;

// Puts the combining marks of out[from, end) in canonical order: a stable
// sort by combining class of every run of non-starters.
void canonical_order(std::u32string& out, std::size_t from) {
  const auto ccc = [](char32_t c) { return canonical_combining_class(c); };
  std::size_t i = from;
  while (i < out.size()) {
    if (ccc(out[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < out.size() && ccc(out[j]) != 0) ++j;
    if (j - i > 1)
      std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(i),
                       out.begin() + static_cast<std::ptrdiff_t>(j),
                       [&](char32_t a, char32_t b) { return ccc(a) < ccc(b); });
    i = j;
  }
}

}  // namespace

void canonical_decompose(char32_t cp, std::u32string& out) {
  if (cp >= kSBase && cp < kSBase + kSCount) {
    const char32_t s = cp - kSBase;
    out.push_back(kLBase + s / kNCount);
    out.push_back(kVBase + (s % kNCount) / kTCount);
    if (s % kTCount != 0) out.push_back(kTBase + s % kTCount);
    return;
  }
  const std::size_t idx = cp < 0xC0 ? 0 : detail::decomp_index(cp);
  if (idx == 0) {
    out.push_back(cp);
    return;
  }
  const std::uint16_t b = detail::kDecompOffsets[idx - 1];
  const std::uint16_t e = detail::kDecompOffsets[idx];
  out.append(detail::kDecompPool + b, e - b);
}

std::string to_nfd(std::string_view utf8_valid) {
  if (is_ascii(utf8_valid)) return std::string(utf8_valid);
  std::string out;
  out.reserve(utf8_valid.size() + utf8_valid.size() / 4);
  // `buf` holds a starter and the marks after it until the next starter.
  std::u32string buf, piece;
  auto flush = [&] {
    canonical_order(buf, 0);
    for (char32_t c : buf) append_utf8(out, c);
    buf.clear();
  };
  for (std::size_t i = 0; i < utf8_valid.size();) {
    const auto b = static_cast<unsigned char>(utf8_valid[i]);
    if (b < 0x80) {
      flush();
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Decoded d = detail::decode_at(utf8_valid, i);
    piece.clear();
    canonical_decompose(d.cp, piece);
    // A starter closes the run before it; marks join the pending run.
    if (canonical_combining_class(piece.front()) == 0) flush();
    buf += piece;
    i += d.len;
  }
  flush();
  return out;
}

}  // namespace vk::unicode
