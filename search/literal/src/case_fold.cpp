#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <vk/search/literal.hpp>
#include <vk/unicode.hpp>

#include "fold_stream.hpp"

namespace vk::search {
namespace {

constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool all_ascii(std::string_view t) noexcept {
  const char* p = t.data();
  std::size_t n = t.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

void lower_ascii_into(std::string_view t, std::string& out) {
  out.resize(t.size());
  const char* src = t.data();
  char* dst = out.data();
  for (std::size_t i = 0; i < t.size(); ++i) dst[i] = ascii_lower(src[i]);
}

// Length of the input unit at `i`: a well-formed character, or one byte of
// ill-formed input (kept as it is).
std::size_t unit_length(std::string_view t, std::size_t i) noexcept {
  if (static_cast<unsigned char>(t[i]) < 0x80) return 1;
  const auto d = unicode::decode_utf8(t, i);
  return d ? d->len : 1;
}

// Folds the non-ASCII unit at `i` onto `out`: a well-formed character by
// fold_char, an ill-formed byte as it is. Returns the unit's input length.
// The folded forms of the two-byte characters, and which three-byte
// characters fold to themselves: the letters of Latin, Greek and Cyrillic
// text and the CJK characters fold without a search of the folding data.
struct FoldTables {
  std::array<char32_t, 0x800> two{};                // U+0080 to U+07FF: folded
  std::array<std::uint64_t, 0x10000 / 64> same{};  // U+0800 to U+FFFF: bit set when unchanged

  FoldTables() {
    for (char32_t c = 0x80; c < 0x800; ++c) two[c] = fold_char(c);
    for (char32_t c = 0x800; c < 0x10000; ++c)
      if (fold_char(c) == c) same[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
};

const FoldTables& fold_tables() {
  static const FoldTables tables;
  return tables;
}

std::size_t fold_unit(std::string_view t, std::size_t i, std::string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(t.data()) + i;
  const std::size_t avail = t.size() - i;
  const unsigned b0 = s[0];
  // Well-formed two- and three-byte sequences (as decode_utf8 takes them).
  if (b0 >= 0xC2 && b0 <= 0xDF && avail >= 2 && (s[1] & 0xC0) == 0x80) {
    const char32_t f = fold_tables().two[((b0 & 0x1F) << 6) | (s[1] & 0x3F)];
    if (f >= 0x80 && f < 0x800) {
      const char two[2] = {static_cast<char>(0xC0 | (f >> 6)), static_cast<char>(0x80 | (f & 0x3F))};
      out.append(two, 2);
    } else {
      unicode::append_utf8(out, f);
    }
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && avail >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80 &&
      (b0 != 0xE0 || s[1] >= 0xA0) && (b0 != 0xED || s[1] <= 0x9F)) {
    const char32_t c = ((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    if ((fold_tables().same[c >> 6] >> (c & 63)) & 1) {
      out.append(t.data() + i, 3);
      return 3;
    }
  }
  const auto d = unicode::decode_utf8(t, i);
  if (!d) {
    out.push_back(t[i]);
    return 1;
  }
  const char32_t f = fold_char(d->cp);
  if (f == d->cp)
    out.append(t.substr(i, d->len));
  else
    unicode::append_utf8(out, f);
  return d->len;
}

}  // namespace

namespace detail {

bool fold_changes_length(std::string_view t) {
  std::string scratch;
  for (std::size_t i = 0; i < t.size();) {
    if (static_cast<unsigned char>(t[i]) < 0x80) {
      ++i;
      continue;
    }
    scratch.clear();
    const std::size_t len = fold_unit(t, i, scratch);
    if (scratch.size() != len) return true;
    i += len;
  }
  return false;
}

}  // namespace detail

namespace {

// Folds `t` into `out`; when `map` is given, fills it from the first character
// that changes byte length on (earlier characters are mapped by re-walking
// the input, whose offsets they share).
// Returns whether some character changed its byte length.
bool fold_into(std::string_view t, std::string& out, std::vector<std::size_t>* map) {
  out.clear();
  out.reserve(t.size() + t.size() / 8 + 4);
  bool mapped = false;
  std::size_t i = 0;
  const std::size_t n = t.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) {
      // A run of ASCII bytes, lowered in one go.
      std::size_t j = i + 1;
      while (j < n && static_cast<unsigned char>(t[j]) < 0x80) ++j;
      const std::size_t at = out.size();
      out.resize(at + (j - i));
      char* dst = out.data() + at;
      for (std::size_t k = i; k < j; ++k) *dst++ = ascii_lower(t[k]);
      if (mapped && map != nullptr)
        for (std::size_t k = i; k < j; ++k) map->push_back(k);
      i = j;
      continue;
    }
    const std::size_t before = out.size();
    const std::size_t len = fold_unit(t, i, out);
    const std::size_t written = out.size() - before;
    if (!mapped && written != len) {
      mapped = true;
      // Every earlier character kept its length: input and output agree.
      if (map != nullptr) {
        map->reserve(t.size() + t.size() / 8 + 4);
        for (std::size_t pos = 0; pos < i;) {
          const std::size_t len = unit_length(t, pos);
          map->insert(map->end(), len, pos);
          pos += len;
        }
      }
    }
    if (mapped && map != nullptr) map->insert(map->end(), written, i);
    i += len;
  }
  if (mapped && map != nullptr) map->push_back(t.size());
  return mapped;
}

}  // namespace

namespace detail {

FoldStream::FoldStream(std::string_view text) : text_(text), ascii_(all_ascii(text)) {
  mapped_ = !ascii_ && detail::fold_changes_length(text);
  if (mapped_) {
    // Folding grows a text by at most half its length (two bytes to three).
    deltas_.reserve(text.size() + text.size() / 2 + 1);
    bases_.reserve(deltas_.capacity() / kBlock + 1);
  }
}

void FoldStream::add_map(std::size_t input, std::size_t count, std::size_t step) {
  for (std::size_t k = 0; k < count; ++k, input += step) {
    const std::size_t f = folded_len_ + k;
    if (f % kBlock == 0) bases_.push_back(input);
    deltas_.push_back(static_cast<std::uint8_t>(input - bases_.back()));
  }
}

bool FoldStream::next() {
  piece_offset_ = folded_len_;
  if (in_pos_ >= text_.size()) {
    piece_ = {};
    return false;
  }
  const std::size_t stop = std::min(text_.size(), in_pos_ + kFoldPieceBytes);
  buf_.clear();
  if (ascii_) {
    lower_ascii_into(text_.substr(in_pos_, stop - in_pos_), buf_);
    in_pos_ = stop;
  } else {
    // The last unit may run past `stop`: a unit is never cut, so every
    // character decodes as it does in the whole text.
    while (in_pos_ < stop) {
      const std::size_t before = buf_.size();
      std::size_t len;
      if (static_cast<unsigned char>(text_[in_pos_]) < 0x80) {
        std::size_t j = in_pos_ + 1;
        while (j < stop && static_cast<unsigned char>(text_[j]) < 0x80) ++j;
        len = j - in_pos_;
        buf_.resize(before + len);
        for (std::size_t k = 0; k < len; ++k) buf_[before + k] = ascii_lower(text_[in_pos_ + k]);
        if (mapped_) add_map(in_pos_, len, 1);
      } else {
        len = fold_unit(text_, in_pos_, buf_);
        if (mapped_) add_map(in_pos_, buf_.size() - before, 0);
      }
      folded_len_ += buf_.size() - before;
      in_pos_ += len;
    }
    piece_ = buf_;
    return true;
  }
  folded_len_ += buf_.size();
  piece_ = buf_;
  return true;
}

}  // namespace detail

char32_t fold_char(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (cp == 0x130) return U'i';
  return unicode::simple_fold(cp);
}

FoldedText fold_case_with_map(std::string_view text) {
  FoldedText r;
  if (all_ascii(text)) {
    lower_ascii_into(text, r.text);
    return r;
  }
  std::vector<std::size_t> map;
  if (fold_into(text, r.text, &map)) r.map = std::move(map);
  return r;
}

std::string fold_case(std::string_view text) {
  std::string out;
  if (all_ascii(text))
    lower_ascii_into(text, out);
  else
    fold_into(text, out, nullptr);
  return out;
}

}  // namespace vk::search
