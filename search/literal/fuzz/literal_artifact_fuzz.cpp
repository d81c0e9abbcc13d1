// Fuzz target: literal matcher artifacts are outside input. Every byte string
// is refused or restores a matcher whose searches stay within the text and
// report values below its pattern count; a restored matcher writes back to
// an artifact of the same length that restores again.
//
// Input: the artifact bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <vk/search/literal_artifact.hpp>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kTexts[] = {"ab b abab", "", "Straße STRASSE the hers ushers", "x\xC3\xA9y caf\xC3\xA9"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto m = vk::search::read_literal_artifact_bytes(bytes);
  if (!m) {
    check(m.error().kind() == vk::search::LiteralMatcherError::Kind::InvalidPreparedAutomaton);
    return 0;
  }
  for (std::string_view t : kTexts) {
    auto r = vk::search::literal_find(*m, t);
    check(r.has_value() && r->size() % 3 == 0);
    for (std::size_t i = 0; i < r->size(); i += 3) {
      check((*r)[i] < m->pattern_count());
      check((*r)[i + 1] <= (*r)[i + 2] && (*r)[i + 2] <= t.size());
    }
    for (const vk::search::LiteralMatch& x : vk::search::find_non_overlapping(*m, t))
      check(x.start <= x.end && x.end <= t.size());
    check(vk::search::literal_is_match(*m, t).has_value());
  }
  auto again = vk::search::write_literal_artifact(*m);
  check(again.has_value() && again->size() == bytes.size());
  check(vk::search::read_literal_artifact_bytes(*again).has_value());
  return 0;
}
