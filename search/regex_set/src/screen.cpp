// Pattern screens of the engine factory: the alternation measure, the cost
// of a pattern and the derived literal prefilter of a lone pattern.
#include <algorithm>
#include <limits>

#include "pattern_text.hpp"
#include "vk/search/regex_engine.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {
namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint32_t add_sat(std::uint32_t a, std::uint32_t b) { return a > kU32Max - b ? kU32Max : a + b; }

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

bool is_quantifier(char c) { return c == '*' || c == '+' || c == '{'; }

// A bracket class directly followed by "*", "+" or "{".
bool has_quantified_class(std::string_view t) {
  bool open = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      open = true;
    } else if (c == ']' && open) {
      open = false;
      if (i + 1 < t.size() && is_quantifier(t[i + 1])) return true;
    }
  }
  return false;
}

// A "{" followed by digits or commas and then "}". Escapes are not honoured.
bool has_counted_repetition(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '{') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == ',')) ++j;
    if (j > i + 1 && j < t.size() && t[j] == '}') return true;
    i = j;  // the character that broke the run may itself be a "{"
  }
  return false;
}

// A Perl class escape or a braced \p{..} directly followed by a quantifier.
bool has_quantified_escape(std::string_view t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '\\') continue;
    char e = t[i + 1];
    if (e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W') {
      if (i + 2 < t.size() && is_quantifier(t[i + 2])) return true;
    } else if (e == 'p' && i + 2 < t.size() && t[i + 2] == '{') {
      std::size_t close = t.find('}', i + 3);
      if (close != std::string_view::npos && close + 1 < t.size() && is_quantifier(t[close + 1])) return true;
    }
    ++i;
  }
  return false;
}

}  // namespace

std::uint32_t measure_regex_pattern(std::string_view pattern) {
  bool escape = false, in_class = false;
  std::vector<std::uint32_t> stack;
  std::uint32_t current = 1, result = 1, depth = 0;
  for (char c : pattern) {
    if (escape) {
      escape = false;
      continue;
    }
    if (c == '\\') {
      escape = true;
      continue;
    }
    if (c == '[') {
      in_class = true;
      continue;
    }
    if (c == ']') {
      in_class = false;
      continue;
    }
    if (in_class) continue;
    if (c == '(') {
      stack.push_back(current);
      current = 1;
      if (depth < kU32Max) ++depth;
    } else if (c == ')') {
      if (depth == 0) continue;
      result = std::max(result, current);
      current = stack.empty() ? 1 : stack.back();
      if (!stack.empty()) stack.pop_back();
      --depth;
    } else if (c == '|') {
      current = add_sat(current, 1);
    }
  }
  return std::max(result, current);
}

std::uint32_t screen_regex_pattern(std::string_view t, std::uint32_t measure) {
  std::uint32_t cost = t.size() <= 80 ? 1 : t.size() <= 160 ? 3 : 5;
  cost += measure < 2 ? 0 : measure < 4 ? 1 : 2;
  if (contains(t, "\\p{")) cost += 3;
  if (contains(t, "(?=") || contains(t, "(?!") || contains(t, "(?<=") || contains(t, "(?<!")) cost += 4;
  if (contains(t, "\\b") || contains(t, "\\B") || contains(t, "\\A") || contains(t, "\\Z") || contains(t, "\\z"))
    cost += 1;
  if (contains(t, ".*") || contains(t, ".+")) cost += 3;
  bool quantified_class = has_quantified_class(t);
  if (quantified_class) cost += 2;
  if (has_counted_repetition(t)) cost = add_sat(cost, 2);
  if (quantified_class) return add_sat(cost, 1);
  if (has_quantified_escape(t)) cost = add_sat(cost, 1);
  return cost;
}

std::optional<DerivedLiteral> derive_literal_prefilter(std::string_view p) {
  DerivedLiteral out;
  if (p.starts_with("(?i)")) {
    p.remove_prefix(4);
    out.case_insensitive = true;
  }
  // A literal of the first branch says nothing about the others.
  if (detail::has_top_level_alternation(p)) return std::nullopt;
  std::size_t i = 0;
  // Zero-width prefixes: anchors, boundary escapes and look-around groups.
  while (i < p.size()) {
    if (p[i] == '^') {
      ++i;
    } else if (p[i] == '\\') {
      if (i + 1 >= p.size()) return std::nullopt;
      char e = p[i + 1];
      if (e != 'A' && e != 'B' && e != 'Z' && e != 'b' && e != 'z') break;
      i += 2;
    } else if (p.substr(i).starts_with("(?=") || p.substr(i).starts_with("(?!") ||
               p.substr(i).starts_with("(?<=") || p.substr(i).starts_with("(?<!")) {
      auto close = detail::closing_paren(p, i);
      if (!close) return std::nullopt;
      i = *close + 1;
    } else {
      break;
    }
  }
  constexpr std::string_view kStops = "$()*+.?[]^{|}";
  std::size_t last_char = std::string::npos;  // start of the last collected character
  std::size_t stop = p.size();
  while (i < p.size()) {
    char c = p[i];
    if (kStops.find(c) != std::string_view::npos) {
      stop = i;
      break;
    }
    if (c == '\\') {
      if (i + 1 >= p.size()) return std::nullopt;
      unsigned char e = static_cast<unsigned char>(p[i + 1]);
      // "\<" and "\>" are word-boundary assertions of the backtracking
      // engine's dialect, not the characters "<" and ">".
      if ((e < 0x80 && std::isalpha(e)) || e == '<' || e == '>') {
        stop = i;
        break;
      }
      auto d = vk::unicode::decode_utf8(p, i + 1);
      std::size_t len = d ? d->len : 1;
      last_char = out.literal.size();
      out.literal.append(p.substr(i + 1, len));
      i += 1 + len;
      continue;
    }
    auto d = vk::unicode::decode_utf8(p, i);
    std::size_t len = d ? d->len : 1;
    last_char = out.literal.size();
    out.literal.append(p.substr(i, len));
    i += len;
  }
  if (stop < p.size()) {
    char c = p[stop];
    if (c == '|') return std::nullopt;
    bool optional_last = c == '*' || c == '?' || p.substr(stop).starts_with("{0");
    if (optional_last && last_char != std::string::npos) out.literal.erase(last_char);
  }
  if (vk::unicode::utf16_length(out.literal) < 2) return std::nullopt;
  return out;
}

}  // namespace vk::regex_set
