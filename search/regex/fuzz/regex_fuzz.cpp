// Fuzz target: arbitrary pattern bytes and haystack bytes. Compiling must
// fail cleanly or succeed; the DFA path and the PikeVM must agree on every
// match, and the answer at every start with an anchored search there;
// capture groups must lie inside the match.
//
// Input: one flag byte, then the pattern, a NUL byte, and the haystack.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pattern_flags.hpp"
#include "vk/search/regex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string_view pattern = rest.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  vk::regex::Options options = options_from_flag_byte(flags);
  // Small limits keep each run short.
  options.size_limit = 1 << 20;
  options.dfa_cache_capacity = (flags & 64) ? 16 * 1024 : vk::regex::kDefaultDfaCacheCapacity;
  auto fast = vk::regex::Regex::compile(pattern, options);
  options.engine = vk::regex::Engine::PikeVm;
  auto slow = vk::regex::Regex::compile(pattern, options);
  if (fast.has_value() != slow.has_value()) std::abort();
  if (!fast) {
    if (fast.error().to_string().empty()) std::abort();
    return 0;
  }
  const auto a = fast->find_all(vk::regex::Input(text));
  const auto b = slow->find_all(vk::regex::Input(text));
  if (a != b) std::abort();
  for (const auto& m : a) {
    if (m.start > m.end || m.end > text.size()) std::abort();
  }
  // The answer at every start, from the backward pass, is a search's
  // anchored there (refused only with a loop whose body may match nothing).
  if (text.size() <= 256) {
    if (auto answers = fast->start_answers(vk::regex::Input(text))) {
      for (std::size_t p = 0; p <= text.size(); ++p) {
        const vk::regex::Input at(text, p, text.size(), vk::regex::Anchored::Yes);
        if (answers->at(p) != fast->search(at)) std::abort();
      }
    }
  }
  if (auto caps = fast->captures(vk::regex::Input(text))) {
    const auto& whole = caps->groups[0];
    if (!whole) std::abort();
    for (const auto& g : caps->groups) {
      if (g && (g->start > g->end || g->start < whole->start || g->end > whole->end)) std::abort();
    }
  }
  return 0;
}
