#include "pcre2_translate.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "char_set.hpp"
#include "vk/search/regex_set/backtrack.hpp"

namespace vk::regex_set::detail {
namespace {

using vk::regex::AssertionKind;
using vk::regex::GroupKind;
using vk::regex::NodeId;
using vk::regex::NodeKind;
using vk::regex::SyntaxNode;
using vk::regex::SyntaxTree;

// Repetition counts above this are refused, as PCRE2 refuses them.
constexpr std::uint32_t kMaxRepeat = 65535;
// Classes longer than this are defined once and called as subroutines:
// PCRE2 limits a compiled pattern to 64 KiB, and \w alone spells out
// hundreds of ranges.
constexpr std::size_t kInlineClassBytes = 256;

// "\x{..}" with the code point in upper-case hex digits, no leading zeros.
// Written out by hand: the classes of a long pattern print hundreds of
// thousands of them, where a formatted print cost a third of the whole.
void append_hex(std::string& out, char32_t cp) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  std::size_t n = 0;
  do {
    buf[n++] = kDigits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\x{";
  while (n != 0) out += buf[--n];
  out += '}';
}

// Class items of `set`, surrogates left out (PCRE2 refuses them in UTF mode).
void append_ranges(std::string& out, const CharSet& set) {
  for (auto r : set.ranges()) {
    char32_t lo = r.lo, hi = r.hi;
    auto emit = [&](char32_t a, char32_t b) {
      if (a > b) return;
      append_hex(out, a);
      if (b > a) {
        out += '-';
        append_hex(out, b);
      }
    };
    if (hi < 0xD800 || lo > 0xDFFF) {
      emit(lo, hi);
    } else {
      if (lo < 0xD800) emit(lo, 0xD7FF);
      if (hi > 0xDFFF) emit(0xE000, hi);
    }
  }
}

const CharSet& surrogates() {
  static const CharSet s = CharSet::range(0xD800, 0xDFFF);
  return s;
}

// The class text of a set: "[...]" of its members, or "[^...]" of the
// non-members when those are fewer ranges (\W, \D, [^a]). Both match the
// same characters, since a surrogate is never a character of the subject.
std::string class_text(const CharSet& set) {
  CharSet members = set.minus(surrogates());
  CharSet others = members.complement().minus(surrogates());
  if (members.empty()) return "[^\\x{0}-\\x{10FFFF}]";
  if (others.empty()) return "[\\x{0}-\\x{10FFFF}]";
  const bool negate = others.ranges().size() < members.ranges().size();
  std::string out = negate ? "[^" : "[";
  append_ranges(out, negate ? others : members);
  out += ']';
  return out;
}

class Printer {
 public:
  Printer(const SyntaxTree& tree, bool edge_callouts)
      : tree_(tree), edge_callouts_(edge_callouts), printed_(tree.nodes().size()), in_class_(printed_.size()) {
    for (NodeId id = 0; id < tree.nodes().size(); ++id)
      if (tree.node(id).kind == NodeKind::ClassOperand)
        for (NodeId c : tree.children(id)) in_class_[c] = true;
  }

  std::expected<std::string, BacktrackError> run() {
    if (!print_all()) return std::unexpected(std::move(*error_));
    return with_classes(std::move(printed_[tree_.root()]));
  }

  // The texts of `ids`, each a pattern of its own.
  std::expected<std::vector<std::string>, BacktrackError> run_nodes(std::span<const NodeId> ids) {
    for (NodeId id : ids) kept_.emplace(id, std::string());
    if (!print_all()) return std::unexpected(std::move(*error_));
    std::vector<std::string> out;
    for (NodeId id : ids) out.push_back(with_classes(kept_[id]));
    return out;
  }

  // Whether run() printed some \b or \B as a callout.
  bool has_callouts() const { return has_callouts_; }

 private:
  // Children come before their parents in the node list, so one pass in
  // id order prints every child before the node that takes its text.
  bool print_all() {
    for (NodeId id = 0; id < tree_.nodes().size(); ++id) {
      if (!print(id)) return false;
      if (auto it = kept_.find(id); it != kept_.end()) it->second = printed_[id];
    }
    return true;
  }

  // `out` with the large classes it calls: written once and called as
  // subroutines. The named groups come after every group of the pattern,
  // so its numbering stays.
  std::string with_classes(std::string out) const {
    std::string define;
    for (std::size_t k = 0; k < defined_.size(); ++k) {
      const std::string name = "vkc" + std::to_string(k);
      if (out.find("(?&" + name + ")") != std::string::npos) define += "(?<" + name + ">" + defined_[k] + ")";
    }
    if (!define.empty()) out += "(?(DEFINE)" + define + ")";
    return out;
  }

  // A class as an atom: short classes inline, long ones as a subroutine call.
  std::string class_atom(std::string text) {
    if (text.size() <= kInlineClassBytes) return text;
    auto it = std::find(defined_.begin(), defined_.end(), text);
    std::size_t k = static_cast<std::size_t>(it - defined_.begin());
    if (it == defined_.end()) defined_.push_back(std::move(text));
    return "(?&vkc" + std::to_string(k) + ")";
  }

  // The set of node `id` (a class, or a literal under (?i)) as printed by
  // class_text, and whether it holds one code point. A long pattern writes
  // the same class under the same flags dozens of times (\p{Lu},
  // [\p{L}'\-] in every name of an address row): its ranges are found and
  // printed once per printer, the text and flags of the node being all
  // they depend on.
  struct PrintedSet {
    std::string text;
    bool single = false;
  };
  const PrintedSet& printed_set(NodeId id) {
    const SyntaxNode& n = tree_.node(id);
    const vk::regex::Flags f = n.flags;
    std::string key{static_cast<char>(f.case_insensitive | f.multi_line << 1 | f.dot_matches_new_line << 2 |
                                      f.swap_greed << 3 | f.ignore_whitespace << 4 | f.unicode << 5)};
    key += tree_.text(id);
    auto [it, fresh] = sets_.try_emplace(std::move(key));
    if (fresh) {
      const CharSet set = CharSet::from_ranges(vk::regex::class_ranges(tree_, id));
      it->second.single = set.ranges().size() == 1 && set.ranges()[0].lo == set.ranges()[0].hi;
      it->second.text = class_text(set);
    }
    return it->second;
  }

  std::string set_atom(NodeId id) { return class_atom(printed_set(id).text); }

  std::string literal(NodeId id) {
    const SyntaxNode& n = tree_.node(id);
    if (n.flags.case_insensitive) {
      const PrintedSet& folded = printed_set(id);
      if (!folded.single) return class_atom(folded.text);
    }
    const char32_t cp = n.cp;
    std::string out;
    if ((cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) {
      out += static_cast<char>(cp);
    } else if (cp > 0x20 && cp < 0x7F) {
      out += '\\';
      out += static_cast<char>(cp);
    } else {
      append_hex(out, cp);
    }
    return out;
  }

  // A word edge as look-around on the word class of the flags in effect.
  std::string word_edge(const SyntaxNode& n) {
    if (edge_callouts_ && n.flags.unicode) {
      if (n.assertion == AssertionKind::WordBoundary) {
        has_callouts_ = true;
        return "(?C" + std::to_string(kWordEdgeCallout) + ")";
      }
      if (n.assertion == AssertionKind::NotWordBoundary) {
        has_callouts_ = true;
        return "(?C" + std::to_string(kNotWordEdgeCallout) + ")";
      }
    }
    std::string& word = word_class_[n.flags.unicode];
    if (word.empty()) word = class_text(perl_class(PerlClass::Word, n.flags.unicode));
    const std::string w = class_atom(word);
    switch (n.assertion) {
      case AssertionKind::WordBoundary:
      case AssertionKind::WordChars: return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
      case AssertionKind::NotWordBoundary: return "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
      case AssertionKind::WordStart: return "(?:(?<!" + w + ")(?=" + w + "))";
      case AssertionKind::WordEnd: return "(?:(?<=" + w + ")(?!" + w + "))";
      case AssertionKind::WordStartHalf: return "(?:(?<!" + w + "))";
      default: return "(?:(?!" + w + "))";  // WordEndHalf
    }
  }

  std::string assertion(const SyntaxNode& n) {
    switch (n.assertion) {
      case AssertionKind::Caret: return n.flags.multi_line ? "(?<![^\\n])" : "(?:\\A)";
      case AssertionKind::Dollar: return n.flags.multi_line ? "(?![^\\n])" : "(?:\\z)";
      case AssertionKind::TextStart: return "(?:\\A)";
      case AssertionKind::TextEnd: return "(?:\\z)";
      case AssertionKind::TextEndNewline: return "(?:\\Z)";
      default: return word_edge(n);
    }
  }

  static std::string_view group_opener(GroupKind g) {
    switch (g) {
      case GroupKind::Capture: return "(";
      case GroupKind::NonCapture: return "(?:";
      case GroupKind::Atomic: return "(?>";
      case GroupKind::LookAhead: return "(?=";
      case GroupKind::NegativeLookAhead: return "(?!";
      case GroupKind::LookBehind: return "(?<=";
      case GroupKind::NegativeLookBehind: return "(?<!";
    }
    return "(?:";
  }

  // True when a capture group lies in the subtree of `id`.
  bool holds_capture(NodeId id) const {
    std::vector<NodeId> pending{id};
    while (!pending.empty()) {
      NodeId k = pending.back();
      pending.pop_back();
      const SyntaxNode& n = tree_.node(k);
      if (n.kind == NodeKind::Group && n.group == GroupKind::Capture) return true;
      for (NodeId c : tree_.children(k)) pending.push_back(c);
    }
    return false;
  }

  std::optional<std::string> repeat(NodeId id) {
    const SyntaxNode& n = tree_.node(id);
    const NodeId child = tree_.children(id)[0];
    std::string body = std::move(printed_[child]);
    if (n.min > kMaxRepeat || (n.max != vk::regex::kUnbounded && n.max > kMaxRepeat)) {
      error_ = BacktrackError::repeat_too_large(n.max != vk::regex::kUnbounded ? n.max : n.min, kMaxRepeat);
      return std::nullopt;
    }
    if (n.max == 0) {
      // PCRE2 mishandles a group repeated zero times whose branches start
      // with \A (it finds no match of "(a|\Aa){0}b" in "ab"). The repetition
      // matches empty: without groups it is printed as nothing; groups in it
      // keep their numbers behind a failing look-ahead, left unset.
      if (!holds_capture(child)) return std::string();
      return "(?:(?!)" + body + ")?";
    }
    // A repetition of a repetition: PCRE2 would read "a*+" as possessive.
    if (tree_.node(child).kind == NodeKind::Repeat) body = "(?:" + body + ")";
    if (n.min == 0 && n.max == vk::regex::kUnbounded) {
      body += '*';
    } else if (n.min == 1 && n.max == vk::regex::kUnbounded) {
      body += '+';
    } else if (n.min == 0 && n.max == 1) {
      body += '?';
    } else {
      body += '{' + std::to_string(n.min);
      if (n.max == vk::regex::kUnbounded) body += ',';
      else if (n.max != n.min) body += ',' + std::to_string(n.max);
      body += '}';
    }
    if (!n.greedy()) body += '?';
    return body;
  }

  bool print(NodeId id) {
    const SyntaxNode& n = tree_.node(id);
    std::string& out = printed_[id];
    if (in_class_[id]) return true;  // a member, resolved with its bracket
    switch (n.kind) {
      case NodeKind::Empty:
      case NodeKind::SetFlags:
        return true;
      case NodeKind::Literal:
        out = literal(id);
        return true;
      case NodeKind::Dot:
        out = n.flags.dot_matches_new_line ? "[\\x{0}-\\x{10FFFF}]" : "[^\\n]";
        return true;
      case NodeKind::Perl:
      case NodeKind::Property:
      case NodeKind::Bracket:
        out = set_atom(id);
        return true;
      case NodeKind::Posix:
      case NodeKind::Range:
      case NodeKind::ClassOperand:
        return true;  // resolved with their bracket
      case NodeKind::Assertion:
        out = assertion(n);
        return true;
      case NodeKind::Group: {
        const NodeId body = tree_.children(id)[0];
        out = std::string(group_opener(n.group)) + std::move(printed_[body]) + ")";
        return true;
      }
      case NodeKind::Repeat: {
        auto r = repeat(id);
        if (!r) return false;
        out = std::move(*r);
        return true;
      }
      case NodeKind::Concat:
        for (NodeId c : tree_.children(id)) {
          out += printed_[c];
          std::string().swap(printed_[c]);
        }
        return true;
      case NodeKind::Alternation: {
        bool first = true;
        for (NodeId c : tree_.children(id)) {
          if (!first) out += '|';
          first = false;
          out += printed_[c];
          std::string().swap(printed_[c]);
        }
        return true;
      }
      case NodeKind::BackRef:
        if (n.capture_index == 0 || n.capture_index >= tree_.group_count()) {
          error_ = BacktrackError::invalid_backreference(n.capture_index);
          return false;
        }
        out = (n.flags.case_insensitive ? "(?i:\\g{" : "(?:\\g{") + std::to_string(n.capture_index) + "})";
        return true;
    }
    return true;
  }

  const SyntaxTree& tree_;
  const bool edge_callouts_;
  std::vector<std::string> printed_;  // the PCRE2 text of each node, taken by its parent
  std::vector<std::string> defined_;  // class texts called as subroutines
  std::vector<bool> in_class_;        // members of a bracket class
  std::unordered_map<std::string, PrintedSet> sets_;  // by the flags' bits and the node's text
  std::string word_class_[2];                         // \w's class text, by the unicode flag
  std::unordered_map<NodeId, std::string> kept_;  // run_nodes' nodes, printed
  std::optional<BacktrackError> error_;  // set when print() fails
  bool has_callouts_ = false;            // some \b or \B became a callout
};

}  // namespace

std::expected<std::string, BacktrackError> print_pcre2(const SyntaxTree& tree) { return Printer(tree, false).run(); }

std::expected<std::vector<std::string>, BacktrackError> print_pcre2_nodes(const SyntaxTree& tree,
                                                                          std::span<const NodeId> ids) {
  return Printer(tree, false).run_nodes(ids);
}

std::optional<std::string> print_pcre2_edge_callouts(const SyntaxTree& tree) {
  Printer printer(tree, true);
  auto text = printer.run();
  if (!text || !printer.has_callouts()) return std::nullopt;
  return std::move(*text);
}

bool has_unicode_word_edges(const SyntaxTree& tree) {
  return std::any_of(tree.nodes().begin(), tree.nodes().end(), [](const SyntaxNode& n) {
    return n.kind == NodeKind::Assertion && n.flags.unicode &&
           (n.assertion == AssertionKind::WordBoundary || n.assertion == AssertionKind::NotWordBoundary);
  });
}

std::expected<vk::regex::SyntaxTree, BacktrackError> read_for_pcre2(std::string_view pattern) {
  vk::regex::Options options;
  options.nest_limit = kNestingLimit;
  auto tree = vk::regex::parse_syntax(pattern, options, vk::regex::Dialect::Full);
  if (!tree) return std::unexpected(BacktrackError::syntax(tree.error().message));
  return std::move(*tree);
}

std::expected<std::string, BacktrackError> translate_to_pcre2(std::string_view pattern) {
  auto tree = read_for_pcre2(pattern);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return print_pcre2(*tree);
}

}  // namespace vk::regex_set::detail
