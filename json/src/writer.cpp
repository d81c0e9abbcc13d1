#include "vk/json/writer.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

// SSE2, which every x86-64 processor has, tests sixteen bytes at a time for
// escapes; elsewhere (or with VK_NO_SIMD, to test it on x86-64 too) the
// eight-byte word test does it alone.
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_JSON_ESCAPE_SSE2 1
#include <emmintrin.h>
#endif

namespace vk::json {

namespace {

// A value of whole hundredths from zero up to a million (the scores of a
// result: 0.85, 0.9, 1.0) written from its hundredths, as the general path
// below writes it, without its search for the shortest digits: the decimal
// of the hundredths, trailing zeros of the fraction dropped, is the shortest
// that reads back as the value (another decimal that read back as it would
// lie within a few units of its last place, which at this magnitude leaves
// no room for one of fewer digits). False, and nothing written, otherwise.
bool append_hundredths(std::string& out, double value) {
  if (!(value >= 0.0 && value < 1e6) || std::signbit(value)) return false;
  const auto hundredths = static_cast<std::uint32_t>(value * 100.0 + 0.5);
  // The quotient is the double nearest to hundredths / 100, as division
  // rounds to nearest.
  if (static_cast<double>(hundredths) / 100.0 != value) return false;
  char buf[16];
  char* end = std::to_chars(buf, buf + 8, hundredths / 100).ptr;
  *end++ = '.';
  const std::uint32_t fraction = hundredths % 100;
  *end++ = static_cast<char>('0' + fraction / 10);
  if (fraction % 10 != 0) *end++ = static_cast<char>('0' + fraction % 10);
  out.append(buf, end);
  return true;
}

}  // namespace

void append_f64(std::string& out, double value) {
  if (append_hundredths(out, value)) return;
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value < 0 ? "-inf" : "inf");
    return;
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.5e-07", "1e+16".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = !sci.empty() && sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e_pos = sci.find('e');
  // The digits without the point, in a local buffer: a double has at most 17.
  char digit_buf[32];
  std::size_t n = 0;
  for (std::size_t i = 0; i < e_pos; ++i)
    if (sci[i] != '.') digit_buf[n++] = sci[i];
  const std::string_view digits(digit_buf, n);
  // The exponent: a sign and at least two digits.
  int exponent = 0;
  for (std::size_t i = e_pos + 2; i < sci.size(); ++i) exponent = exponent * 10 + (sci[i] - '0');
  if (sci[e_pos + 1] == '-') exponent = -exponent;

  if (negative) out.push_back('-');
  if (exponent >= -5 && exponent <= 15) {
    const auto whole = static_cast<std::size_t>(exponent + 1);
    if (exponent >= 0) {
      if (n <= whole) {
        out.append(digits);
        out.append(whole - n, '0');
        out.append(".0");
      } else {
        out.append(digits.substr(0, whole));
        out.push_back('.');
        out.append(digits.substr(whole));
      }
    } else {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits.substr(1));
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  char ebuf[8];
  auto eres = std::to_chars(ebuf, ebuf + sizeof ebuf, exponent < 0 ? -exponent : exponent);
  out.append(ebuf, eres.ptr);
}

std::string format_f64(double value) {
  std::string s;
  append_f64(s, value);
  return s;
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bits of the eight bytes at `p` flagged as needing an escape (a
// control character, '"' or '\\'): none when no byte does. Each of the three
// terms has a high bit set exactly when some byte is below 0x20 (or is zero
// after the xor); bytes of 0x80 and up never count, as `~word` clears their
// high bit.
std::uint64_t escape_hits_in(std::uint64_t word) noexcept {
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t hits = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                             ((backslash - kOnes) & ~backslash);
  return hits & kHighs;
}

// The eight bytes at `p`, the first the low one, so that a borrow runs
// toward later bytes.
std::uint64_t load_block(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

std::uint64_t escape_hits(const char* p) noexcept { return escape_hits_in(load_block(p)); }

// The last `rest` bytes (1 to 7) of `text` as the low bytes of a block whose
// other bytes are spaces, which need no escape. A text of a block or more
// gives them by the block that ends with it, shifted: no byte is read twice
// by the byte loop a short tail would otherwise take.
std::uint64_t tail_block(std::string_view text, std::size_t rest) noexcept {
  constexpr std::uint64_t kSpaces = kOnes * ' ';
  const unsigned shift = static_cast<unsigned>(8 * rest);
  if (text.size() >= 8)
    return (load_block(text.data() + text.size() - 8) >> (64 - shift)) | (kSpaces << shift);
  char padded[8];
  std::memset(padded, ' ', sizeof padded);
  std::memcpy(padded, text.data() + text.size() - rest, rest);
  return load_block(padded);
}

#ifdef VK_JSON_ESCAPE_SSE2
// Bit k set when byte k of the block needs an escape: it is at most 0x1F
// (its unsigned minimum with 0x1F is itself), '"' or '\\'.
unsigned escape_lanes(__m128i block) noexcept {
  const __m128i hits =
      _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block),
                   _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// The offset of the first byte at or after `from` that needs an escape, or
// the text's size. A block's lowest flagged byte is exact: a borrow only ever
// flags bytes above a byte that needs an escape.
std::size_t next_escape(std::string_view text, std::size_t from) noexcept {
  const std::size_t n = text.size();
  std::size_t i = from;
#ifdef VK_JSON_ESCAPE_SSE2
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    if (const unsigned mask = escape_lanes(block); mask != 0)
      return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    if (const std::uint64_t hits = escape_hits(text.data() + i); hits != 0)
      return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
  }
  if (i == n) return n;
  if (const std::uint64_t hits = escape_hits_in(tail_block(text, n - i)); hits != 0)
    return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
  return n;
}

// The length of the longest prefix of `text` that needs no escape.
std::size_t plain_prefix(std::string_view text) noexcept { return next_escape(text, 0); }

// Appends `lead` (when not zero), `"text"` and `suffix` in one step; `text`
// needs no escape.
void append_quoted(std::string& out, char lead, std::string_view text, std::string_view suffix) {
  const std::size_t old = out.size();
  const std::size_t size = old + (lead != 0) + text.size() + 2 + suffix.size();
  out.resize_and_overwrite(size, [&](char* p, std::size_t) {
    char* q = p + old;
    if (lead != 0) *q++ = lead;
    *q++ = '"';
    if (!text.empty()) std::memcpy(q, text.data(), text.size());
    q += text.size();
    *q++ = '"';
    if (!suffix.empty()) std::memcpy(q, suffix.data(), suffix.size());
    return size;
  });
}

}  // namespace

// Values keep the plain push-back and append path: for the short strings
// most values are, it beats testing a whole prefix first and appending in one
// step.
void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_string_content(out, text);
  out.push_back('"');
}

namespace {

// The escape of a byte that needs one, written at `out`; returns its end.
char* put_escape(char* out, unsigned char c) noexcept {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '\\';
  switch (c) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case 0x08: *out++ = 'b'; break;
    case 0x09: *out++ = 't'; break;
    case 0x0a: *out++ = 'n'; break;
    case 0x0c: *out++ = 'f'; break;
    case 0x0d: *out++ = 'r'; break;
    default:
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = kHex[c >> 4];
      *out++ = kHex[c & 0xf];
  }
  return out;
}

// A text up to this size is given room for six bytes a byte without a count.
constexpr std::size_t kUncountedStringBytes = 1024;

}  // namespace

void append_string_content(std::string& out, std::string_view text) {
  const std::size_t n = text.size();
  std::size_t start = 0;
  for (std::size_t i = next_escape(text, 0); i < n; i = next_escape(text, start)) {
    out.append(text.data() + start, i - start);
    start = i + 1;
    char escape[6];
    out.append(escape, put_escape(escape, static_cast<unsigned char>(text[i])));
  }
  out.append(text.data() + start, n - start);
}

std::size_t string_size_bound(std::string_view text) noexcept {
  const std::size_t n = text.size();
  if (n <= kUncountedStringBytes) return 6 * n + 2;
  std::size_t size = n + 2;
  for (std::size_t i = next_escape(text, 0); i < n; i = next_escape(text, i + 1)) size += 5;
  return size;
}

namespace {

// The most bytes of a string put_short_plain_string takes.
constexpr std::size_t kShortStringBytes = 32;

std::uint64_t raw_word(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint32_t raw_half(const char* p) noexcept {
  std::uint32_t half;
  std::memcpy(&half, p, sizeof half);
  return half;
}

// A string of at most kShortStringBytes that needs no escape (most of what
// a result's records hold: names, dates, placeholders), written between its
// quotes; null when it needs an escape or is longer (a string of eight
// bytes or more may by then stand copied within its room, to be written
// over). It is read in words of eight (or four) bytes, the last of them
// ending with the string and overlapping the one before it, so that nothing
// is read or written past the string: no byte is counted out one by one.
// Whether a word holds a byte to escape does not depend on the byte order
// (escape_hits_in: a flag stands only at or above a byte that needs an
// escape).
char* put_short_plain_string(char* out, std::string_view text) noexcept {
  const std::size_t n = text.size();
  const char* s = text.data();
  char* const content = out + 1;
  if (n >= 8) {
    if (n > kShortStringBytes) return nullptr;
    std::uint64_t hits = 0;
    for (std::size_t k = 0; k < n; k += 8) {
      const std::size_t at = std::min(k, n - 8);
      const std::uint64_t word = raw_word(s + at);
      hits |= escape_hits_in(word);
      std::memcpy(content + at, &word, sizeof word);
    }
    if (hits != 0) return nullptr;
  } else if (n >= 4) {
    const std::uint32_t first = raw_half(s);
    const std::uint32_t last = raw_half(s + n - 4);
    if (escape_hits_in(std::uint64_t{first} << 32 | last) != 0) return nullptr;
    std::memcpy(content, &first, sizeof first);
    std::memcpy(content + n - 4, &last, sizeof last);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (needs_escape(static_cast<unsigned char>(s[i]))) return nullptr;
      content[i] = s[i];
    }
  }
  *out = '"';
  content[n] = '"';
  return content + n + 1;
}

}  // namespace

char* put_string(char* out, std::string_view text) noexcept {
  if (char* const end = put_short_plain_string(out, text)) return end;
  *out++ = '"';
  out = put_string_content(out, text);
  *out++ = '"';
  return out;
}

char* put_string_content(char* out, std::string_view text) noexcept {
  const std::size_t n = text.size();
  std::size_t start = 0;
#ifdef VK_JSON_ESCAPE_SSE2
  // While a whole block of 16 is left, it is stored as it is read, before
  // it is tested: the output moves on by its bytes before the first that
  // needs an escape, and the escape overwrites the rest. The store stays
  // within the room: the output of the 16 bytes or more left takes at
  // least as many bytes.
  while (start + 16 <= n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + start));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const unsigned mask = escape_lanes(block);
    if (mask == 0) {
      start += 16;
      out += 16;
      continue;
    }
    const auto plain = static_cast<std::size_t>(std::countr_zero(mask));
    out = put_escape(out + plain, static_cast<unsigned char>(text[start + plain]));
    start += plain + 1;
  }
  if (start == n) return out;
#endif
  for (std::size_t i = next_escape(text, start); i < n; i = next_escape(text, start)) {
    std::memcpy(out, text.data() + start, i - start);
    out += i - start;
    start = i + 1;
    out = put_escape(out, static_cast<unsigned char>(text[i]));
  }
  if (start < n) {
    std::memcpy(out, text.data() + start, n - start);
    out += n - start;
  }
  return out;
}

void Writer::unsigned_int(std::uint64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::signed_int(std::int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::f64(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  append_f64(out_, v);
}

void Writer::key(std::string_view k, bool& first) {
  const char lead = first ? 0 : ',';
  first = false;
  if (plain_prefix(k) == k.size()) {
    append_quoted(out_, lead, k, ":");
    return;
  }
  if (lead != 0) out_.push_back(lead);
  append_string(out_, k);
  out_.push_back(':');
}

void Writer::plain_key(std::string_view k, bool& first) {
  const char lead = first ? 0 : ',';
  first = false;
  append_quoted(out_, lead, k, ":");
}

}  // namespace vk::json
