// vk_backtrack_probe: the backtracking engine's side of the engine-agreement
// tests. Reads one case per line on stdin and prints one result line in the
// format of vk_regex_probe, so that the two answers compare as strings (the
// line protocol of both is in search/regex/tests/probe_protocol.hpp).
//
// Input:  all FLAGS PATTERN TEXT, or set FLAGS PATTERNS TEXT
//   FLAGS    "-" or letters: i m s x U (prefixed to the pattern as "(?..)");
//            for set: w (whole words), a (ASCII word boundaries), L (the
//            conditioned and backtracking patterns searched by their
//            look-around sets from the start)
//   PATTERN  hex-encoded UTF-8 pattern ("_" for an empty one)
//   TEXT     hex-encoded UTF-8 haystack ("_" when empty)
// Output: "ERR <message>" when the pattern does not compile (or an all line
// holds more than one pattern), "LIMIT" when the engine gave up, otherwise
// "0:s,e" per match, space-separated, or "none"; for set, the patterns'
// sources (one letter each: p, c or f) and a blank before the matches.
// Matches are enumerated as the linear-time engine's find_all does: each
// search starts at the previous end, and an empty match that ends where the
// previous match ended is skipped.
#include <string>

#include "probe_protocol.hpp"
#include "search_work.hpp"
#include "vk/search/regex_set.hpp"
#include "vk/search/regex_set/backtrack.hpp"
#include "vk/unicode.hpp"

namespace {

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

// The set mode: the patterns compiled together as a regex set, each
// pattern's source ("p" plain set, "c" conditioned set, "f" backtracking
// fallback) and every match of regex_set_find.
std::string set_answer(const vk::regex_probe::Case& c) {
  const bool whole_words = c.flags.find('w') != std::string::npos;
  const bool unicode = c.flags.find('a') == std::string::npos;
  auto set = vk::regex_set::compile_regex_set(c.patterns, whole_words, unicode);
  if (!set) return "ERR " + set.error().message();
  std::string sources(c.patterns.size(), '?');
  for (const auto& p : set->plain_conditions) sources[p.pattern] = 'p';
  for (const auto& p : set->conditioned_conditions) sources[p.pattern] = 'c';
  for (const auto& f : set->fallbacks) sources[f.pattern] = 'f';
  const bool by_sets = c.flags.find('L') != std::string::npos;
  auto found = by_sets ? vk::regex_set::detail::regex_set_find_by_sets(*set, c.text)
                       : vk::regex_set::regex_set_find(*set, c.text);
  if (!found) return "ERR " + found.error().message();
  std::string out;
  for (std::size_t i = 0; i + 2 < found->size(); i += 3) {
    if (!out.empty()) out += ' ';
    out += std::to_string((*found)[i]) + ":" + std::to_string((*found)[i + 1]) + "," + std::to_string((*found)[i + 2]);
  }
  return sources + " " + (out.empty() ? "none" : out);
}

std::string answer(const vk::regex_probe::Case& c) {
  if (c.mode == "set") return set_answer(c);
  if (c.patterns.size() != 1) return "ERR one pattern per line";
  std::string pattern = c.patterns[0];
  if (c.flags != "-") pattern = "(?" + c.flags + ")" + pattern;
  if (!vk::unicode::is_valid_utf8(c.text)) return "ERR text is not valid UTF-8";
  auto program = vk::regex_set::BacktrackProgram::compile(pattern);
  if (!program) return "ERR " + program.error().message();
  return find_all(*program, c.text);
}

}  // namespace

int main() { return vk::regex_probe::serve(answer); }
