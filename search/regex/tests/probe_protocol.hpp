// The line protocol of the regex probes (vk_regex_probe, vk_backtrack_probe),
// the C++ side of the Python tests that compare engines. Each probe supplies
// only the answer to one case:
//
//   int main() {
//     return vk::regex_probe::serve([](const vk::regex_probe::Case& c) { return answer(c); });
//   }
//
// Input, one case per line:  MODE FLAGS PATTERNS TEXT
//   MODE      a word naming what is asked (all, caps)
//   FLAGS     "-" or letters; each probe reads its own
//   PATTERNS  comma-separated hex-encoded UTF-8 patterns ("_" for an empty one)
//   TEXT      hex-encoded UTF-8 haystack ("_" when empty)
// Output: the answer and a newline per line read, flushed, so that a client
// can wait for each answer before it writes the next case.
#pragma once

#include <cstddef>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace vk::regex_probe {

// One line of input with its hex fields decoded; `patterns` holds at least
// one pattern (an empty field is one empty pattern).
struct Case {
  std::string mode;
  std::string flags;
  std::vector<std::string> patterns;
  std::string text;
};

// "_" stands for the empty string; otherwise two hex digits per byte.
inline std::string unhex(const std::string& s) {
  if (s == "_") return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

inline Case parse_case(const std::string& line) {
  std::istringstream in(line);
  std::string patterns_hex, text_hex;
  Case c;
  in >> c.mode >> c.flags >> patterns_hex >> text_hex;
  for (std::size_t pos = 0;;) {
    const std::size_t comma = patterns_hex.find(',', pos);
    c.patterns.push_back(unhex(patterns_hex.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  c.text = unhex(text_hex);
  return c;
}

// Answers every line of standard input with answer(Case) until it ends.
template <class Answer>
int serve(Answer&& answer) {
  std::string line;
  while (std::getline(std::cin, line)) std::cout << answer(parse_case(line)) << "\n" << std::flush;
  return 0;
}

}  // namespace vk::regex_probe
