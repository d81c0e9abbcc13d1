#include "pattern_text.hpp"

#include <algorithm>
#include <cctype>

#include "vk/unicode.hpp"

namespace vk::regex_set::detail {
namespace {

constexpr std::string_view kAsciiWord = "[a-zA-Z0-9_]";

// Position just after the bracket class that opens at `open`, or text.size()
// when it is never closed. A "]" right after "[" or "[^" is a member. Nested
// classes are counted, not recursed into: patterns are outside input.
std::size_t skip_class(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  std::size_t i = open;
  while (i < text.size()) {
    char c = text[i];
    if (c == '[') {
      ++depth;
      ++i;
      if (i < text.size() && text[i] == '^') ++i;
      if (i < text.size() && text[i] == ']') ++i;
    } else if (c == '\\') {
      i += 2;
    } else if (c == ']') {
      ++i;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return text.size();
}

constexpr std::size_t kStop = std::string_view::npos;

// Calls visit(i, c) for every byte of text[from, to) outside escapes and
// bracket classes; visit returns the next position, or kStop.
template <typename Visit>
void scan_structure(std::string_view text, std::size_t from, std::size_t to, Visit visit) {
  std::size_t i = from;
  while (i < to) {
    char c = text[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '[') {
      i = std::min(skip_class(text, i), to);
    } else {
      i = visit(i, c);
      if (i == kStop) return;
    }
  }
}

bool is_lookaround_opener(std::string_view text, std::size_t i) {
  std::string_view rest = text.substr(i);
  return rest.starts_with("(?=") || rest.starts_with("(?!") || rest.starts_with("(?<=") ||
         rest.starts_with("(?<!");
}

}  // namespace

std::size_t class_end(std::string_view text, std::size_t open) { return skip_class(text, open); }

std::size_t last_atom_start(std::string_view text) {
  std::size_t last = text.size();
  std::size_t i = 0;
  while (i < text.size()) {
    last = i;
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char e = text[i + 1];
      std::size_t j = i + 2;
      if (e == 'x' || e == 'u' || e == 'U' || e == 'p' || e == 'P') {
        if (j < text.size() && text[j] == '{') {
          std::size_t close = text.find('}', j);
          j = close == std::string_view::npos ? text.size() : close + 1;
        } else if (e == 'p' || e == 'P') {
          j = std::min(text.size(), j + 1);
        } else {
          std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
          while (digits > 0 && j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) {
            ++j;
            --digits;
          }
        }
      }
      i = j;
    } else if (c == '[') {
      i = skip_class(text, i);
    } else {
      auto d = vk::unicode::decode_utf8(text, i);
      i += d ? d->len : 1;
    }
  }
  return last;
}

bool is_escaped(std::string_view text, std::size_t pos) {
  std::size_t n = 0;
  while (pos > n && text[pos - n - 1] == '\\') ++n;
  return n % 2 == 1;
}

bool is_word_class(std::string_view text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  if (text.size() > 2 && text[1] == '^') return false;
  for (char c : text.substr(1, text.size() - 2)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::size_t> closing_paren(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  std::optional<std::size_t> found;
  scan_structure(text, open, text.size(), [&](std::size_t i, char c) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return kStop;
      if (--depth == 0) {
        found = i;
        return kStop;
      }
    }
    return i + 1;
  });
  return found;
}

std::optional<std::size_t> opening_of_final_paren(std::string_view text) {
  if (text.empty() || text.back() != ')') return std::nullopt;
  std::vector<std::size_t> stack;
  std::optional<std::size_t> found;
  scan_structure(text, 0, text.size(), [&](std::size_t i, char c) {
    if (c == '(') {
      stack.push_back(i);
    } else if (c == ')') {
      if (stack.empty()) return kStop;
      if (i + 1 == text.size()) found = stack.back();
      stack.pop_back();
    }
    return i + 1;
  });
  return found;
}

bool has_top_level_alternation(std::string_view text) {
  std::size_t depth = 0;
  bool found = false;
  scan_structure(text, 0, text.size(), [&](std::size_t i, char c) {
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == '|' && depth == 0) {
      found = true;
      return kStop;
    }
    return i + 1;
  });
  return found;
}

bool is_single_character_atom(std::string_view text) {
  if (text.empty() || last_atom_start(text) != 0) return false;
  static constexpr std::string_view kZeroWidth[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z", "\\<", "\\>"};
  return std::find(std::begin(kZeroWidth), std::end(kZeroWidth), text) == std::end(kZeroWidth);
}

std::optional<ContextClass> parse_context_class(std::string_view body) {
  struct Named {
    std::string_view text;
    ContextClassKind kind;
  };
  static constexpr Named kNamed[] = {
      {"\\d", ContextClassKind::Digit},          {"[0-9]", ContextClassKind::Digit},
      {"\\w", ContextClassKind::Word},           {"[a-zA-Z0-9_]", ContextClassKind::Word},
      {"\\s", ContextClassKind::Space},          {"[\\t\\n\\r ]", ContextClassKind::Space},
      {"\\p{L}", ContextClassKind::Letter},      {"\\p{Letter}", ContextClassKind::Letter},
      {"\\p{Alphabetic}", ContextClassKind::Letter},
      {"\\p{N}", ContextClassKind::Number},      {"\\p{Number}", ContextClassKind::Number},
      {"\\p{Numeric}", ContextClassKind::Number},
      {"[a-z]", ContextClassKind::AsciiLower},   {"[A-Z]", ContextClassKind::AsciiUpper},
      {"\\p{Ll}", ContextClassKind::Lowercase},  {"\\p{Lowercase}", ContextClassKind::Lowercase},
      {"\\p{Lu}", ContextClassKind::Uppercase},  {"\\p{Uppercase}", ContextClassKind::Uppercase},
  };
  for (const Named& n : kNamed) {
    if (body == n.text) return ContextClass{n.kind, {}, std::nullopt};
  }
  // A plain ASCII set of single characters and ranges. "&&", "--" and "~~"
  // are the dialect's set operations, not members.
  if (body.size() > 2 && body.front() == '[' && body.back() == ']' && body[1] != '^') {
    std::string_view inner = body.substr(1, body.size() - 2);
    bool ok = std::all_of(inner.begin(), inner.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80 && c != '[' && c != ']' && c != '\\';
    });
    for (std::string_view op : {"&&", "--", "~~"})
      if (inner.find(op) != std::string_view::npos) ok = false;
    std::vector<char32_t> members;
    std::size_t i = 0;
    while (ok && i < inner.size()) {
      if (i + 2 < inner.size() && inner[i + 1] == '-') {
        char lo = inner[i], hi = inner[i + 2];
        if (hi < lo) {
          ok = false;
          break;
        }
        for (int c = lo; c <= hi && members.size() <= 256; ++c) members.push_back(static_cast<char32_t>(c));
        i += 3;
      } else {
        members.push_back(static_cast<char32_t>(inner[i]));
        ++i;
      }
      if (members.size() > 256) ok = false;
    }
    if (ok) {
      std::sort(members.begin(), members.end());
      members.erase(std::unique(members.begin(), members.end()), members.end());
      return ContextClass{ContextClassKind::Set, std::move(members), std::nullopt};
    }
  }
  // The class is tested on the one character beside the match, so only a
  // body that matches exactly one character can be one: a longer body
  // ("px") never matches a single character and a zero-width one ("$")
  // matches beside any character, and either would turn the look-around
  // into a wrong test. Such bodies stay look-around for the backtracking
  // engine.
  if (!is_single_character_atom(body)) return std::nullopt;
  auto regex = vk::regex::Regex::compile(body);
  if (!regex) return std::nullopt;
  return ContextClass{ContextClassKind::Regex, {}, std::move(*regex)};
}

bool is_simple_lookaround_body(std::string_view body) {
  if (body.find_first_of("*+?{|(") != std::string_view::npos) return false;
  return parse_context_class(body).has_value();
}

namespace {

// Copies `text`, handing each "\x" escape pair outside classes to `escape`,
// which appends its replacement and returns true, or returns false to copy it.
template <typename F>
std::string rewrite_escapes(std::string_view text, F escape) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      if (!escape(text[i + 1], out)) out.append(text.substr(i, 2));
      i += 2;
    } else if (c == '[') {
      std::size_t end = skip_class(text, i);
      out.append(text.substr(i, end - i));
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string asciify_word_boundaries(std::string_view text) {
  return rewrite_escapes(text, [](char e, std::string& out) {
    if (e == 'b') out += "(?-u:\\b)";
    else if (e == 'B') out += "(?-u:\\B)";
    else return false;
    return true;
  });
}

bool has_word_boundary_escape(std::string_view text) {
  bool found = false;
  rewrite_escapes(text, [&](char e, std::string&) {
    if (e == 'b' || e == 'B') found = true;
    return false;
  });
  return found;
}

std::string expand_ascii_boundaries(std::string_view text) {
  std::string w(kAsciiWord);
  const std::string word = "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
  const std::string nonword = "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("(?-u:\\b)")) {
      out += word;
      i += 8;
    } else if (rest.starts_with("(?-u:\\B)")) {
      out += nonword;
      i += 8;
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

std::string strip_assertions(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      if (text[i + 1] != 'b' && text[i + 1] != 'B') out.append(text.substr(i, 2));
      i += 2;
    } else if (c == '[') {
      std::size_t end = skip_class(text, i);
      out.append(text.substr(i, end - i));
      i = end;
    } else if (c == '(' && is_lookaround_opener(text, i)) {
      auto close = closing_paren(text, i);
      if (!close) {
        out.append(text.substr(i));
        break;
      }
      i = *close + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace {

// The alternatives of the group content text[from, to), split at "|" bytes
// outside classes and nested groups.
std::vector<std::string_view> alternatives(std::string_view text, std::size_t from, std::size_t to) {
  std::vector<std::string_view> out;
  std::size_t depth = 0, start = from;
  scan_structure(text, from, to, [&](std::size_t i, char c) {
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (c == '|' && depth == 0) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    return i + 1;
  });
  out.push_back(text.substr(start, to - start));
  return out;
}

}  // namespace

std::vector<std::string> split_alternation_chunks(std::string_view text) {
  // One pass with a stack of open groups, each counting the "|" bytes at its
  // own level (a nested group's are its own). Negative look-around groups are
  // skipped whole, groups inside them included; every other group is
  // entered, so "(?:" groups nested anywhere else are examined too. A group
  // never closed is never chosen. (Finding each group's end separately would
  // make deeply nested patterns quadratic.)
  struct Open {
    std::size_t pos;
    std::size_t bars = 0;
    bool candidate;  // a "(?:" group outside every negative look-around
    bool skipped;    // inside a negative look-around (itself included)
  };
  std::vector<Open> stack;
  std::size_t best_open = 0, best_close = 0, best_count = 0;
  scan_structure(text, 0, text.size(), [&](std::size_t i, char c) {
    if (c == '(') {
      std::string_view rest = text.substr(i);
      bool inside_skipped = !stack.empty() && stack.back().skipped;
      bool negative = rest.starts_with("(?!") || rest.starts_with("(?<!");
      bool skipped = inside_skipped || negative;
      stack.push_back({i, 0, !skipped && rest.starts_with("(?:"), skipped});
    } else if (c == '|') {
      if (!stack.empty()) ++stack.back().bars;
    } else if (c == ')' && !stack.empty()) {
      Open g = stack.back();
      stack.pop_back();
      std::size_t count = g.bars + 1;
      // Groups close inner first; among equal counts the earliest opened wins.
      if (g.candidate && count >= kMinSplitAlternatives &&
          (count > best_count || (count == best_count && g.pos < best_open))) {
        best_open = g.pos;
        best_close = i;
        best_count = count;
      }
    }
    return i + 1;
  });
  if (best_count == 0) return {std::string(text)};
  auto alts = alternatives(text, best_open + 3, best_close);
  std::string_view prefix = text.substr(0, best_open + 3);
  std::string_view suffix = text.substr(best_close);
  std::vector<std::string> chunks;
  for (std::size_t k = 0; k < alts.size(); k += kChunkAlternatives) {
    std::string chunk(prefix);
    for (std::size_t j = k; j < std::min(alts.size(), k + kChunkAlternatives); ++j) {
      if (j > k) chunk += '|';
      chunk.append(alts[j]);
    }
    chunk.append(suffix);
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

}  // namespace vk::regex_set::detail
