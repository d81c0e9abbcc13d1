// Pattern screens of the engine factory: the alternation measure, the cost
// of a pattern and the derived literal prefilter of a lone pattern.
#include <algorithm>
#include <cctype>
#include <limits>

#include "pattern_tree.hpp"
#include "vk/search/regex_screen.hpp"
#include "vk/text/saturating.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {
namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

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
      current = vk::text::saturating_add(current, 1);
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
  if (has_counted_repetition(t)) cost = vk::text::saturating_add(cost, 2);
  if (quantified_class) return vk::text::saturating_add(cost, 1);
  if (has_quantified_escape(t)) cost = vk::text::saturating_add(cost, 1);
  return cost;
}

std::optional<DerivedLiteral> derive_literal_prefilter(std::string_view p) {
  using vk::regex::AssertionKind;
  using vk::regex::NodeKind;
  auto tree = detail::read_pattern(p);
  // A literal of the first branch says nothing about the others.
  if (!tree || detail::is_alternation(*tree)) return std::nullopt;
  const detail::ItemRun run(*tree);
  DerivedLiteral out;
  std::size_t k = run.first;
  if (k < run.last && tree->node(run.items[k]).kind == NodeKind::SetFlags) {
    vk::regex::Flags only_i;
    only_i.case_insensitive = true;
    if (tree->node(run.items[k]).flags != only_i) return std::nullopt;
    out.case_insensitive = true;
    ++k;
  }
  // Zero-width prefixes: anchors, boundaries and look-around groups.
  for (; k < run.last; ++k) {
    const auto& n = tree->node(run.items[k]);
    const bool skipped = n.kind == NodeKind::Assertion
                             ? n.assertion != AssertionKind::Dollar && n.assertion != AssertionKind::WordStart &&
                                   n.assertion != AssertionKind::WordEnd && n.assertion != AssertionKind::WordStartHalf &&
                                   n.assertion != AssertionKind::WordEndHalf
                             : detail::is_lookaround(*tree, run.items[k]);
    if (!skipped) break;
  }
  // Literals written as themselves or as an escaped punctuation character;
  // a repeated literal ends the prefix, and takes part only when it must
  // match at least once.
  auto plain_literal = [&](vk::regex::NodeId id) {
    const std::string_view written = tree->text(id);
    return tree->node(id).kind == NodeKind::Literal &&
           !(written.size() >= 2 && written[0] == '\\' && std::isalpha(static_cast<unsigned char>(written[1])));
  };
  for (; k < run.last; ++k) {
    const vk::regex::NodeId id = run.items[k];
    const auto& n = tree->node(id);
    if (plain_literal(id)) {
      vk::unicode::append_utf8(out.literal, n.cp);
      continue;
    }
    if (n.kind == NodeKind::Repeat && n.min > 0 && plain_literal(tree->children(id)[0]))
      vk::unicode::append_utf8(out.literal, tree->node(tree->children(id)[0]).cp);
    break;
  }
  if (vk::unicode::utf16_length(out.literal) < 2) return std::nullopt;
  return out;
}

}  // namespace vk::regex_set
