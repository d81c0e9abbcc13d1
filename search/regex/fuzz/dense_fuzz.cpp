// Fuzz target for the dense DFA byte form. A deserialized DFA must be refused
// with a message or be searchable without fault; an unmutated pair must find
// what the compiled regex finds.
//
// Input: one mode byte.
//   Even: a pattern, a NUL byte, a mutation count k (at most 16), k
//     mutations of 3 bytes each (u16 offset little-endian, XOR byte) applied
//     to the serialized forward DFA (odd offsets: to the reverse DFA), then
//     the haystack.
//   Odd: the rest is taken as DFA bytes as they are; the same bytes with the
//     direction flag toggled serve as the partner.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex.hpp"

namespace {

using vk::regex::DenseDfa;

std::expected<DenseDfa, vk::regex::Error> load(std::string_view bytes) {
  std::vector<std::uint32_t> aligned(bytes.size() / 4 + 1);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  auto r = DenseDfa::deserialize(std::as_bytes(std::span(aligned)).first(bytes.size()));
  if (!r && r.error().to_string().empty()) std::abort();
  return r;
}

void search_all(const vk::regex::Regex& re, std::string_view text) {
  for (const auto& m : re.find_all(vk::regex::Input(text)))
    if (m.start > m.end || m.end > text.size() || m.pattern >= re.pattern_count()) std::abort();
  re.is_match(vk::regex::Input(text));
  for (std::size_t s = 0; s <= text.size() && s < 8; ++s) {
    auto m = re.search(vk::regex::Input(text, s, text.size(), vk::regex::Anchored::Yes));
    if (m && (m->start != s || m->end > text.size())) std::abort();
    re.search(vk::regex::Input(text, s, text.size() / 2 + s / 2));
  }
}

void raw(std::string_view bytes) {
  static const std::string_view kTexts[] = {"", "abc 123 x@y.z\n", "\xC3\xA9t\xC3\xA9 caf\xC3\xA9 \xE4\xB8\xAD", "\xFF\x80zz"};
  auto a = load(bytes);
  if (!a || bytes.size() < 16) return;
  std::string flipped(bytes);
  flipped[12] = static_cast<char>(flipped[12] ^ 1);
  auto b = load(flipped);
  if (!b) return;
  auto re = a->direction() == vk::regex::Direction::Forward ? vk::regex::Regex::from_dense(*a, *b)
                                                           : vk::regex::Regex::from_dense(*b, *a);
  if (!re) return;
  for (std::string_view t : kTexts) search_all(*re, t);
}

void structured(std::string_view rest) {
  const std::size_t nul = rest.find('\0');
  if (nul == std::string_view::npos || nul > 64) return;
  const std::string_view pattern = rest.substr(0, nul);
  rest.remove_prefix(nul + 1);
  if (rest.empty()) return;
  const std::size_t k = static_cast<std::uint8_t>(rest[0]) % 17;
  rest.remove_prefix(1);
  if (rest.size() < 3 * k) return;
  const std::string_view mutations = rest.substr(0, 3 * k);
  const std::string_view text = rest.substr(3 * k);

  vk::regex::Options options;
  options.size_limit = 1 << 18;
  options.dense_size_limit = 64 * 1024;
  options.determinize_size_limit = 512 * 1024;
  const std::string_view pats[1] = {pattern};
  auto fwd = DenseDfa::build(std::span<const std::string_view>(pats), vk::regex::Direction::Forward, options);
  auto rev = DenseDfa::build(std::span<const std::string_view>(pats), vk::regex::Direction::Reverse, options);
  if (!fwd || !rev) return;
  std::string bytes[2] = {fwd->serialize(), rev->serialize()};
  for (std::size_t i = 0; i < k; ++i) {
    const auto lo = static_cast<std::uint8_t>(mutations[3 * i]);
    const auto hi = static_cast<std::uint8_t>(mutations[3 * i + 1]);
    std::string& target = bytes[lo & 1];
    const std::size_t at = (std::size_t{hi} << 8 | lo) >> 1;
    if (at < target.size()) target[at] = static_cast<char>(target[at] ^ mutations[3 * i + 2]);
  }
  auto a = load(bytes[0]);
  auto b = load(bytes[1]);
  if (!a || !b) {
    if (k == 0) std::abort();  // an untouched DFA must load
    return;
  }
  auto re = vk::regex::Regex::from_dense(*a, *b);
  if (!re) {
    if (k == 0) std::abort();
    return;
  }
  search_all(*re, text);
  if (k == 0) {
    auto compiled = vk::regex::Regex::compile(pattern, options);
    if (!compiled || compiled->find_all(vk::regex::Input(text)) != re->find_all(vk::regex::Input(text))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    raw(rest);
  } else {
    structured(rest);
  }
  return 0;
}
