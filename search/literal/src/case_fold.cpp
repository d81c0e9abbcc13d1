#include <cstring>

#include <vk/search/literal.hpp>
#include <vk/unicode.hpp>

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
    const auto d = unicode::decode_utf8(t, i);
    if (!d) {
      out.push_back(static_cast<char>(b));
      if (mapped && map != nullptr) map->push_back(i);
      ++i;
      continue;
    }
    const std::size_t before = out.size();
    const char32_t f = fold_char(d->cp);
    if (f == d->cp)
      out.append(t.substr(i, d->len));
    else
      unicode::append_utf8(out, f);
    const std::size_t written = out.size() - before;
    if (!mapped && written != d->len) {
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
    i += d->len;
  }
  if (mapped && map != nullptr) map->push_back(t.size());
  return mapped;
}

}  // namespace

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
