// The white-space collapse of finding texts, shared by span trimming and the
// false-positive refinement (this library lies below the resolution passes,
// so both reach it): a run of white space becomes one space. Also the spans
// both find need neither trimming nor a collapse.
#include <vk/core/span_text.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <vk/text/chars.hpp>

// SSE2, which every x86-64 processor has, reads sixteen bytes at once in the
// white-space test; other processors take the eight-byte blocks (VK_NO_SIMD
// forces them, to test them on x86-64 too).
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_WHITE_SPACE_SSE2 1
#include <emmintrin.h>
#endif

namespace vk::core {
namespace {

using vk::text::char_at;
using vk::text::is_white_space_char;

// Lead bytes of the non-ASCII characters with the White_Space property
// (U+0085 and U+00A0; U+1680; U+2000 to U+205F; U+3000): every other byte
// from 0x80 up starts or continues a character that is not white space, and
// is passed over without decoding.
bool may_lead_white_space(unsigned char b) noexcept { return b == 0xC2 || (b >= 0xE1 && b <= 0xE3); }

}  // namespace

bool needs_white_space_collapse(std::string_view text) noexcept {
  bool previous_space = false;
  for (std::size_t i = 0; i < text.size();) {
#if defined(VK_WHITE_SPACE_SSE2)
    // Sixteen bytes at once, as the eight-byte blocks below are read: a line
    // break or two white-space bytes side by side settle it, and the last
    // block may read again bytes already passed (no break, no pair). A block
    // holds no white space beyond its ASCII bytes when it holds no byte that
    // may lead a white-space character (other bytes from 0x80 up are never
    // white space, as above), so accented letters and other characters
    // leave it on this path. A text shorter than sixteen bytes, as most
    // finding texts are, is read once from a copy padded with NUL bytes,
    // which are neither white space nor line breaks.
    if (text.size() >= 16 || i == 0) {
      const std::size_t at = text.size() >= 16 ? std::min(i, text.size() - 16) : 0;
      __m128i block;
      if (text.size() >= 16) {
        block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      } else {
        alignas(16) char padded[16] = {};
        std::memcpy(padded, text.data(), text.size());
        block = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
      }
      // 0xC2 and 0xE1 to 0xE3; the signed comparisons read bytes from 0x80
      // up as negative numbers, 0xE1 to 0xE3 as -31 to -29.
      const __m128i leads =
          _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(0xC2))),
                       _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(-32)), _mm_cmplt_epi8(block, _mm_set1_epi8(-28))));
      if (_mm_movemask_epi8(leads) == 0) {
        const __m128i breaks =
            _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
        if (_mm_movemask_epi8(breaks) != 0) return true;
        // TAB to CR and the space; bytes from 0x80 up read as negative and
        // fall outside TAB to CR.
        const __m128i controls =
            _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(0x08)), _mm_cmplt_epi8(block, _mm_set1_epi8(0x0E)));
        const auto space = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(controls, _mm_cmpeq_epi8(block, _mm_set1_epi8(' ')))));
        // The bytes re-read before `i` may end a white-space character
        // outside ASCII, which the mask does not show: the pair across `i`
        // is the character before it and the byte at it.
        if ((space & (space >> 1)) != 0 || (previous_space && ((space >> (i - at)) & 1) != 0)) return true;
        previous_space = (space >> 15) != 0;
        i = at + 16;
        continue;
      }
    }
#endif
    // Eight ASCII bytes at once: a line break, two white-space bytes side by
    // side (the first may end the block before) settle it; otherwise only
    // whether the last byte is white space is carried on. The last block
    // ends at the text's end and may read again bytes already passed, which
    // hold no line break and no pair of white space, or it would have
    // returned; it then holds the pair across `i` itself.
    if constexpr (std::endian::native == std::endian::little) {
      if (text.size() >= 8) {
        const std::size_t at = std::min(i, text.size() - 8);
        std::uint64_t block;
        std::memcpy(&block, text.data() + at, sizeof block);
        if ((block & vk::text::kHighBits) == 0) {
          using vk::text::ascii_bytes_in_range;
          // Most blocks hold no byte below the space but spaces: the bytes
          // up to 0x20 (no carry: every byte is below 0x80) are then the
          // spaces, the block's only white space and no line break.
          const std::uint64_t up_to_space = ~(block + 0x5F * vk::text::kEveryByte) & vk::text::kHighBits;
          std::uint64_t space = ascii_bytes_in_range(block, ' ', ' ');
          if (up_to_space != space) {
            if (ascii_bytes_in_range(block, '\n', '\n') | ascii_bytes_in_range(block, '\r', '\r')) return true;
            space |= ascii_bytes_in_range(block, 0x09, 0x0D);
          }
          if ((space & (space << 8)) != 0 || (at == i && previous_space && (space & 0x80) != 0)) return true;
          previous_space = (space >> 63) != 0;
          i = at + 8;
          continue;
        }
      }
    }
    // Printable ASCII other than the space is never white space.
    if (const std::size_t next = vk::text::skip_printable_ascii(text, i); next != i) {
      previous_space = false;
      i = next;
      continue;
    }
    const auto b = static_cast<unsigned char>(text[i]);
    bool space;
    if (b < 0x80) {
      if (b == '\r' || b == '\n') return true;
      space = is_white_space_char(b);
      ++i;
    } else if (!may_lead_white_space(b)) {
      // A lead or continuation byte of a character that is not white space,
      // or an ill-formed byte, which reads as U+FFFD: no white space either.
      space = false;
      ++i;
    } else {
      const auto c = char_at(text, i);
      space = is_white_space_char(c.cp);
      i += c.len;
    }
    if (space && previous_space) return true;
    previous_space = space;
  }
  return false;
}

namespace {

// UntrimmedSpans::holds past its common case: the first question after an
// add (the keys sorted, the cursor back at the start) or a key at or below
// the one before the cursor. `cursor` is the holder's.
[[gnu::noinline]] bool holds_after_sort_or_step_back(std::vector<std::uint64_t>& keys, bool& sorted,
                                                     std::size_t& cursor, std::uint64_t k) {
  if (!sorted) {
    if (!std::ranges::is_sorted(keys)) std::ranges::sort(keys);
    sorted = true;
    cursor = 0;
  }
  // The cursor stops at the first key not below the last one asked, so a
  // key at or below the one before it needs the search. Such a step back is
  // mostly short (findings of one start asked longest first): the steps
  // double back from the cursor until one passes the key, and a binary
  // search ends within the last step.
  if (cursor > 0 && k <= keys[cursor - 1]) {
    const auto at = [&keys](std::size_t i) { return keys.begin() + static_cast<std::ptrdiff_t>(i); };
    std::size_t high = cursor - 1;  // keys[high] >= k throughout
    std::size_t step = 1;
    while (high > 0) {
      const std::size_t low = high > step ? high - step : 0;
      if (keys[low] < k) {
        cursor = static_cast<std::size_t>(std::lower_bound(at(low + 1), at(high), k) - keys.begin());
        return keys[cursor] == k;
      }
      high = low;
      step *= 2;
    }
    cursor = 0;
  } else {
    while (cursor < keys.size() && keys[cursor] < k) ++cursor;
  }
  return cursor < keys.size() && keys[cursor] == k;
}

}  // namespace

bool UntrimmedSpans::holds(std::uint32_t start, std::uint32_t end) const {
  const std::uint64_t k = key(start, end);
  // Asked in about start order, as the passes walk their findings, the
  // cursor mostly moves on a key or two: that walk alone is kept here, in a
  // local copy of the cursor, and everything else goes to the function
  // above.
  std::size_t cursor = cursor_;
  const std::size_t size = keys_.size();
  if (!sorted_ || (cursor > 0 && k <= keys_[cursor - 1])) {
    return holds_after_sort_or_step_back(keys_, sorted_, cursor_, k);
  }
  const std::uint64_t* keys = keys_.data();
  while (cursor < size && keys[cursor] < k) ++cursor;
  cursor_ = cursor;
  return cursor < size && keys[cursor] == k;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  collapse_white_space_into(text, out);
  return out;
}

namespace {

// The collapse of `text`, piece by piece: `emit` is handed each piece in
// order and answers whether to go on. False when it stopped the walk.
template <class Emit>
bool walk_collapse(std::string_view text, Emit emit) {
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of printable ASCII and of single spaces between such bytes,
    // which the collapse keeps as they are, is copied at once.
    std::size_t plain = vk::text::skip_printable_ascii(text, i);
    while (plain < text.size() && text[plain] == ' ') {
      // A space is kept when printable ASCII or the text's end follows it.
      const std::size_t next = vk::text::skip_printable_ascii(text, plain + 1);
      if (next == plain + 1 && next != text.size()) break;
      plain = next;
    }
    if (plain != i) {
      if (!emit(text.substr(i, plain - i))) return false;
      i = plain;
      continue;
    }
    auto c = char_at(text, i);
    if (!is_white_space_char(c.cp)) {
      if (!emit(text.substr(i, c.len))) return false;
      i += c.len;
      continue;
    }
    const std::size_t run_start = i;
    std::size_t chars = 0;
    bool line_break = false;
    while (i < text.size() && is_white_space_char((c = char_at(text, i)).cp)) {
      line_break |= c.cp == U'\r' || c.cp == U'\n';
      ++chars;
      i += c.len;
    }
    if (!emit(chars == 1 && !line_break ? text.substr(run_start, i - run_start) : std::string_view(" "))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void collapse_white_space_into(std::string_view text, std::string& out) {
  const std::less<const char*> before;
  if (!before(text.data(), out.data()) && before(text.data(), out.data() + out.size() + 1)) {
    std::string own;  // `text` is (a part of) `out` itself
    collapse_white_space_into(text, own);
    out = std::move(own);
    return;
  }
  out.clear();
  out.reserve(text.size());
  walk_collapse(text, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

bool is_white_space_collapse(std::string_view text, std::string_view collapsed) noexcept {
  // Each piece the collapse would append is compared with the next bytes
  // of `collapsed` instead.
  std::size_t j = 0;  // bytes of `collapsed` matched so far
  const bool whole = walk_collapse(text, [&](std::string_view piece) {
    if (collapsed.size() - j < piece.size() || collapsed.compare(j, piece.size(), piece) != 0) return false;
    j += piece.size();
    return true;
  });
  return whole && j == collapsed.size();
}

}  // namespace vk::core
