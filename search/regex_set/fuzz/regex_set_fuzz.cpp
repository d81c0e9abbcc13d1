// Fuzz target: compiles arbitrary pattern lists (caller-supplied patterns are
// outside input) and searches arbitrary bytes with them. Compilation may
// fail; nothing may crash or hang, and every reported match must be a valid
// span of a known pattern, also when the conditioned and backtracking
// patterns are searched by their look-arounds as sets of offsets.
//
// Input: one flag byte, then the text and the patterns separated by 0x01.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "search_work.hpp"
#include "vk/search/regex_set.hpp"

namespace {

// Bounds that keep one run short: the backtracking engine may spend its full
// step limit at every text position of a fallback without candidates.
constexpr std::size_t kMaxPatterns = 6;
constexpr std::size_t kMaxPatternBytes = 120;
constexpr std::size_t kMaxTextBytes = 200;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\x01') {
      parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string_view text = parts[0];
  if (text.size() > kMaxTextBytes) return 0;
  std::vector<std::string> patterns;
  for (std::size_t i = 1; i < parts.size() && patterns.size() < kMaxPatterns; ++i)
    if (parts[i].size() <= kMaxPatternBytes) patterns.emplace_back(parts[i]);

  for (const std::string& p : patterns) {
    auto program = vk::regex_set::BacktrackProgram::compile(p);
    if (!program) continue;
    auto r = program->find(text, flags % (text.size() + 1));
    if (r.kind == vk::regex_set::BacktrackResult::Kind::Match) check(r.start <= r.end && r.end <= text.size());
  }

  auto set = vk::regex_set::compile_regex_set(patterns, flags & 1, flags & 2);
  if (!set) return 0;
  auto found = vk::regex_set::regex_set_find(*set, text);
  auto by_sets = vk::regex_set::detail::regex_set_find_by_sets(*set, text);
  for (const auto* result : {&found, &by_sets}) {
    check(result->has_value());
    const vk::regex_set::PackedSearchResult& spans = **result;
    check(spans.size() % 3 == 0);
    for (std::size_t i = 0; i < spans.size(); i += 3) {
      check(spans[i] < patterns.size());
      check(spans[i + 1] <= spans[i + 2] && spans[i + 2] <= text.size());
    }
  }
  check(vk::regex_set::regex_set_is_match(*set, text) == !found->empty());
  return 0;
}
