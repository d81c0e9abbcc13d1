// vk_regex_probe: reads one case per line on stdin and prints one result line,
// for differential tests against other engines (line protocol in
// probe_protocol.hpp).
//
// Input:  MODE FLAGS PATTERNS TEXT
//   MODE      all (every non-overlapping match) or caps (groups of the first match)
//   FLAGS     "-" or letters: i m s x U (pattern flags), P (PikeVM only),
//             D (dense DFA pair, serialized and restored)
//   PATTERNS  comma-separated hex-encoded UTF-8 patterns ("_" for an empty one)
//   TEXT      hex-encoded UTF-8 haystack ("_" when empty)
// Output: "ERR <kind>" for a compile error; for all: "p:s,e" per match,
// space-separated, or "none"; for caps: "s,e" or "-" per group, or "none".
#include <cstring>
#include <string>
#include <vector>

#include "probe_protocol.hpp"
#include "vk/search/regex.hpp"

namespace {

const char* kind_name(vk::regex::ErrorKind k) {
  switch (k) {
    case vk::regex::ErrorKind::Syntax: return "syntax";
    case vk::regex::ErrorKind::Unsupported: return "unsupported";
    case vk::regex::ErrorKind::NestLimit: return "nest-limit";
    case vk::regex::ErrorKind::SizeLimit: return "size-limit";
    case vk::regex::ErrorKind::TooManyPatterns: return "too-many-patterns";
    case vk::regex::ErrorKind::DfaSizeLimit: return "dfa-size-limit";
    case vk::regex::ErrorKind::InvalidDfa: return "invalid-dfa";
  }
  return "?";
}

// The patterns as a dense forward and reverse DFA, each serialized and
// restored from an aligned copy of its bytes.
std::expected<vk::regex::Regex, vk::regex::Error> dense_regex(const std::vector<std::string>& patterns,
                                                              const vk::regex::Options& opt) {
  using vk::regex::DenseDfa;
  std::expected<DenseDfa, vk::regex::Error> restored[2] = {std::unexpected(vk::regex::Error{}),
                                                            std::unexpected(vk::regex::Error{})};
  for (int d = 0; d < 2; ++d) {
    auto built = DenseDfa::build(std::span<const std::string>(patterns),
                                 d == 0 ? vk::regex::Direction::Forward : vk::regex::Direction::Reverse, opt);
    if (!built) return std::unexpected(built.error());
    const std::string bytes = built->serialize();
    std::vector<std::uint32_t> aligned((bytes.size() + 3) / 4);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    restored[d] = DenseDfa::deserialize(std::as_bytes(std::span(aligned)).first(bytes.size()));
    if (!restored[d]) return std::unexpected(restored[d].error());
  }
  return vk::regex::Regex::from_dense(std::move(*restored[0]), std::move(*restored[1]));
}

std::string answer(const vk::regex_probe::Case& c) {
  vk::regex::Options opt;
  bool dense = false;
  for (char f : c.flags) {
    if (f == 'i') opt.case_insensitive = true;
    if (f == 'm') opt.multi_line = true;
    if (f == 's') opt.dot_matches_new_line = true;
    if (f == 'x') opt.ignore_whitespace = true;
    if (f == 'U') opt.swap_greed = true;
    if (f == 'P') opt.engine = vk::regex::Engine::PikeVm;
    if (f == 'D') dense = true;
  }
  const std::vector<std::string>& patterns = c.patterns;
  auto re = dense                  ? dense_regex(patterns, opt)
            : patterns.size() == 1 ? vk::regex::Regex::compile(patterns[0], opt)
                                   : vk::regex::Regex::compile_many(std::span<const std::string>(patterns), opt);
  if (!re) return std::string("ERR ") + kind_name(re.error().kind);
  std::string out;
  if (c.mode == "caps") {
    auto caps = re->captures(vk::regex::Input(c.text));
    if (!caps) return "none";
    for (std::size_t g = 0; g < caps->groups.size(); ++g) {
      if (g) out += ' ';
      if (caps->groups[g]) {
        out += std::to_string(caps->groups[g]->start) + "," + std::to_string(caps->groups[g]->end);
      } else {
        out += "-";
      }
    }
    return out;
  }
  auto all = re->find_all(vk::regex::Input(c.text));
  if (all.empty()) return "none";
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i) out += ' ';
    out += std::to_string(all[i].pattern) + ":" + std::to_string(all[i].start) + "," + std::to_string(all[i].end);
  }
  return out;
}

}  // namespace

int main() { return vk::regex_probe::serve(answer); }
