// Fuzz target: prepared regex containers are outside input. Every byte string
// is refused with a message or loads a set whose matches are valid spans of
// known patterns. The patterns come from a fixed table so that mutated
// containers of the seeds still meet their fingerprints and reach the DFA
// loader.
//
// Input: one byte choosing the pattern list and flags, then the container.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex_artifact.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const std::vector<std::vector<std::string>>& pattern_lists() {
  static const std::vector<std::vector<std::string>> lists = {
      {"foo"},
      {"\\d{2,4}", "fo+", "\\Bab"},
      {"\\bfoo\\b", "(?<!\\d)\\d{4}(?!\\d)", "(?i)stra(ss|ß)e"},
      {},
  };
  return lists;
}

constexpr std::string_view kTexts[] = {"foo 1234 12345 abab fooo", "", "STRASSE straße \xFF\xFE 0000"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& lists = pattern_lists();
  const std::vector<std::string>& patterns = lists[data[0] % lists.size()];
  const bool whole_words = (data[0] >> 4) & 1;
  const bool unicode = !((data[0] >> 5) & 1);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto parsed = vk::regex_set::parse_regex_artifacts(bytes);
  if (parsed) {
    auto written = vk::regex_set::write_regex_artifacts(*parsed);
    check(written.has_value() && *written == bytes);
  }
  auto set = vk::regex_set::load_regex_set(patterns, whole_words, unicode, bytes);
  if (!set) {
    check(!set.error().message().empty());
    return 0;
  }
  check(parsed.has_value());
  for (std::string_view t : kTexts) {
    auto r = vk::regex_set::regex_set_find(*set, t);
    check(r.has_value() && r->size() % 3 == 0);
    for (std::size_t i = 0; i < r->size(); i += 3) {
      check((*r)[i] < patterns.size());
      check((*r)[i + 1] <= (*r)[i + 2] && (*r)[i + 2] <= t.size());
    }
    (void)vk::regex_set::regex_set_is_match(*set, t);
  }
  return 0;
}
