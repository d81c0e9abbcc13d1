// vk_backtrack_probe: the backtracking engine's side of the engine-agreement
// tests. Reads one case per line on stdin and prints one result line in the
// format of vk_regex_probe, so that the two answers compare as strings.
//
// Input:  all FLAGS PATTERN TEXT
//   FLAGS    "-" or letters: i m s x U (prefixed to the pattern as "(?..)")
//   PATTERN  hex-encoded UTF-8 pattern ("_" for an empty one)
//   TEXT     hex-encoded UTF-8 haystack ("_" when empty)
// Output: "ERR <message>" when the pattern does not compile, "LIMIT" when the
// engine gave up, otherwise "0:s,e" per match, space-separated, or "none".
// Matches are enumerated as the linear-time engine's find_all does: each
// search starts at the previous end, and an empty match that ends where the
// previous match ended is skipped.
#include <iostream>
#include <sstream>
#include <string>

#include "vk/search/regex_set/backtrack.hpp"
#include "vk/unicode.hpp"

namespace {

std::string unhex(const std::string& s) {
  if (s == "_") return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

std::string find_all(const vk::regex_set::BacktrackProgram& program, const std::string& text) {
  using Kind = vk::regex_set::BacktrackResult::Kind;
  std::string out;
  std::size_t from = 0;
  bool have_last = false;
  std::size_t last_end = 0;
  while (from <= text.size()) {
    auto r = program.find(text, from, true);
    if (r.kind == Kind::Error) return "LIMIT";
    if (r.kind == Kind::NoMatch) break;
    if (r.start == r.end && have_last && r.end == last_end) {
      if (from >= text.size()) break;
      from = r.end + vk::unicode::decode_utf8(text, r.end)->len;
      continue;
    }
    if (!out.empty()) out += ' ';
    out += "0:" + std::to_string(r.start) + "," + std::to_string(r.end);
    from = r.end;
    last_end = r.end;
    have_last = true;
  }
  return out.empty() ? "none" : out;
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string mode, flags, pattern_hex, text_hex;
    in >> mode >> flags >> pattern_hex >> text_hex;
    std::string pattern = unhex(pattern_hex);
    if (flags != "-") pattern = "(?" + flags + ")" + pattern;
    const std::string text = unhex(text_hex);
    if (!vk::unicode::is_valid_utf8(text)) {
      std::cout << "ERR text is not valid UTF-8\n";
      continue;
    }
    auto program = vk::regex_set::BacktrackProgram::compile(pattern);
    if (!program) {
      std::cout << "ERR " << program.error() << "\n";
      continue;
    }
    std::cout << find_all(*program, text) << "\n" << std::flush;
  }
  return 0;
}
