// Lowering of the syntax tree to the HIR of the linear-time engine: flags are
// applied, classes resolved to code point sets, case-insensitive literals
// become classes, and what the engine cannot run is refused with the error a
// one-pass reader of the text gives it.
#include <algorithm>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>

#include "hir.hpp"
#include "vk/search/regex/classes.hpp"
#include "vk/search/regex/syntax.hpp"

namespace vk::regex::detail {
namespace {

ClassSet to_class_set(const vk::regex::CodePointRanges& ranges) {
  std::vector<ClassRange> v;
  v.reserve(ranges.size());
  for (const auto& r : ranges) v.push_back({r.lo, r.hi});
  return ClassSet(std::move(v));
}

// A code point set of one class atom: folded under (?i), then negated, as a
// one-pass reader builds it.
ClassSet escape_set(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  ClassSet s = n.kind == NodeKind::Perl ? to_class_set(perl_class_ranges(n.perl, n.flags.unicode))
                                        : to_class_set(*unicode_class_ranges(tree.name(id)));
  if (n.flags.case_insensitive) s.case_fold(n.flags.unicode);
  if (n.negated) s.negate();
  return s;
}

// The set of a bracket. Nested brackets are resolved on a heap stack, one
// entry per open bracket, so deep nesting needs no deep stack.
ClassSet bracket_set(const SyntaxTree& tree, NodeId bracket) {
  struct Open {
    NodeId id;
    std::size_t operand = 0;  // next operand to read
    std::size_t member = 0;   // next member of the current operand
    ClassSet lhs, cur;
  };
  std::vector<Open> open;
  open.push_back({bracket});
  ClassSet done;
  while (true) {
    Open& o = open.back();
    const auto operands = tree.children(o.id);
    if (o.operand == operands.size()) {
      // Case folding comes before negation: (?i)[^a] excludes A too.
      const SyntaxNode& b = tree.node(o.id);
      if (b.flags.case_insensitive) o.lhs.case_fold(b.flags.unicode);
      if (b.negated) o.lhs.negate();
      done = std::move(o.lhs);
      open.pop_back();
      if (open.empty()) return done;
      Open& parent = open.back();
      parent.cur.add_set(done);
      ++parent.member;
      continue;
    }
    const NodeId operand = operands[o.operand];
    const auto members = tree.children(operand);
    if (o.member == members.size()) {
      switch (tree.node(operand).op) {
        case ClassOp::None: o.lhs = std::move(o.cur); break;
        case ClassOp::Intersection: o.lhs.intersect(o.cur); break;
        case ClassOp::Difference: o.lhs.subtract(o.cur); break;
        case ClassOp::SymmetricDifference: o.lhs.symmetric_difference(o.cur); break;
      }
      o.cur = ClassSet();
      ++o.operand;
      o.member = 0;
      continue;
    }
    const NodeId m = members[o.member];
    const SyntaxNode& n = tree.node(m);
    switch (n.kind) {
      case NodeKind::Literal: o.cur.add(n.cp, n.cp); break;
      case NodeKind::Range: o.cur.add(n.lo, n.hi); break;
      case NodeKind::Perl:
      case NodeKind::Property: o.cur.add_set(escape_set(tree, m)); break;
      case NodeKind::Posix: {
        ClassSet s = to_class_set(*posix_class_ranges(tree.name(m)));
        if (n.negated) s.negate();
        o.cur.add_set(s);
        break;
      }
      case NodeKind::Bracket:
        open.push_back({m});  // invalidates o; the member advances when it closes
        continue;
      default: break;
    }
    ++o.member;
  }
}

ClassSet dot_set(const SyntaxNode& n) {
  ClassSet s;
  s.add(0, ClassSet::kMax);
  if (!n.flags.dot_matches_new_line) {
    ClassSet nl;
    nl.add('\n', '\n');
    s.subtract(nl);
  }
  return s;
}

// A literal under (?i) as the set of its folding partners; nullopt when it
// has none.
std::optional<ClassSet> folded_literal(const SyntaxNode& n) {
  if (!n.flags.case_insensitive) return std::nullopt;
  ClassSet s;
  s.add(n.cp, n.cp);
  s.case_fold(n.flags.unicode);
  if (s.ranges().size() > 1 || s.ranges()[0].lo != s.ranges()[0].hi) return s;
  return std::nullopt;
}

// The set of a class atom (see class_ranges in the syntax header).
std::optional<ClassSet> atom_set(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  switch (n.kind) {
    case NodeKind::Literal: {
      if (auto s = folded_literal(n)) return s;
      ClassSet one;
      one.add(n.cp, n.cp);
      return one;
    }
    case NodeKind::Dot: return dot_set(n);
    case NodeKind::Perl:
    case NodeKind::Property: return escape_set(tree, id);
    case NodeKind::Bracket: return bracket_set(tree, id);
    default: return std::nullopt;
  }
}

// What the engine refuses, in the words of a one-pass reader that stops at
// the construct: look-around and back-references need a backtracking
// engine; the other spellings are not part of the engine's reading (\b{start}
// is \b repeated by a malformed count, (?>..) a malformed flag group).
struct Refusal {
  ErrorKind kind;
  std::string_view message;
  std::size_t offset_in_node;
};

std::optional<Refusal> refusal(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  constexpr std::string_view kUnrecognized = "unrecognized escape sequence";
  switch (n.kind) {
    case NodeKind::BackRef: return Refusal{ErrorKind::Unsupported, "backreferences are not supported", 0};
    case NodeKind::Group:
      switch (n.group) {
        case GroupKind::Capture:
        case GroupKind::NonCapture: return std::nullopt;
        case GroupKind::Atomic: return Refusal{ErrorKind::Syntax, "unrecognized flag", 2};
        default:
          return Refusal{ErrorKind::Unsupported, "look-around, including look-ahead and look-behind, is not supported",
                         0};
      }
    case NodeKind::Assertion:
      switch (n.assertion) {
        case AssertionKind::TextEndNewline:
        case AssertionKind::WordStart:
        case AssertionKind::WordEnd:
        case AssertionKind::WordStartHalf:
        case AssertionKind::WordEndHalf:
          if (tree.text(id).starts_with("\\b{"))
            return Refusal{ErrorKind::Syntax, "repetition quantifier expects a valid decimal", 3};
          return Refusal{ErrorKind::Syntax, kUnrecognized, 0};
        default: return std::nullopt;
      }
    case NodeKind::Literal:
    case NodeKind::Range: {
      // Only inside a class can a character be written "\<" or "\>".
      const std::string_view t = tree.text(id);
      auto angle = [](std::string_view e) { return e == "\\<" || e == "\\>"; };
      if (t.size() >= 2 && angle(t.substr(0, 2))) return Refusal{ErrorKind::Syntax, kUnrecognized, 0};
      if (n.kind == NodeKind::Range && angle(t.substr(t.size() - 2)))
        return Refusal{ErrorKind::Syntax, kUnrecognized, t.size() - 2};
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

Look assertion_look(const SyntaxNode& n) {
  switch (n.assertion) {
    case AssertionKind::Caret: return n.flags.multi_line ? Look::StartLine : Look::Start;
    case AssertionKind::Dollar: return n.flags.multi_line ? Look::EndLine : Look::End;
    case AssertionKind::TextStart: return Look::Start;
    case AssertionKind::TextEnd: return Look::End;
    case AssertionKind::NotWordBoundary: return n.flags.unicode ? Look::NotWordUnicode : Look::NotWordAscii;
    case AssertionKind::WordChars: return n.flags.unicode ? Look::WordUnicodeChars : Look::WordAscii;
    case AssertionKind::CallerSet: return Look::CallerSet;
    default: return n.flags.unicode ? Look::WordUnicode : Look::WordAscii;
  }
}

HirPtr make(Hir::Kind k) {
  auto h = std::make_unique<Hir>();
  h->kind = k;
  return h;
}

HirPtr class_node(ClassSet s) {
  auto h = make(Hir::Kind::Class);
  h->cls = std::move(s);
  return h;
}

// The HIR of `tree`, built in post-order on a heap stack: each node's HIR
// goes on `done`, a parent takes its children's from the top. SetFlags
// nodes leave nothing (a null entry that sequences skip).
HirPtr lower(const SyntaxTree& tree) {
  struct Visit {
    NodeId id;
    bool expanded;
  };
  std::vector<Visit> todo;
  todo.reserve(64);
  todo.push_back({tree.root(), false});
  std::vector<HirPtr> done;
  done.reserve(64);
  // Children's HIR taken off `done`, without the null entries of SetFlags.
  auto take = [&done](std::size_t count) {
    std::vector<HirPtr> subs;
    subs.reserve(count);
    for (std::size_t i = done.size() - count; i < done.size(); ++i)
      if (done[i]) subs.push_back(std::move(done[i]));
    done.resize(done.size() - count);
    return subs;
  };
  while (!todo.empty()) {
    const Visit v = todo.back();
    todo.pop_back();
    const SyntaxNode& n = tree.node(v.id);
    const bool has_subtree = n.kind == NodeKind::Group || n.kind == NodeKind::Repeat ||
                             n.kind == NodeKind::Concat || n.kind == NodeKind::Alternation;
    if (has_subtree && !v.expanded) {
      todo.push_back({v.id, true});
      const auto kids = tree.children(v.id);
      for (std::size_t i = kids.size(); i-- > 0;) todo.push_back({kids[i], false});
      continue;
    }
    HirPtr h;
    switch (n.kind) {
      case NodeKind::Empty: h = make(Hir::Kind::Empty); break;
      case NodeKind::Literal:
        if (auto s = folded_literal(n)) {
          h = class_node(std::move(*s));
        } else {
          h = make(Hir::Kind::Literal);
          h->literal = n.cp;
        }
        break;
      case NodeKind::Dot: h = class_node(dot_set(n)); break;
      case NodeKind::Perl:
      case NodeKind::Property: h = class_node(escape_set(tree, v.id)); break;
      case NodeKind::Bracket: h = class_node(bracket_set(tree, v.id)); break;
      case NodeKind::Assertion:
        h = make(Hir::Kind::Assertion);
        h->look = assertion_look(n);
        h->set_index = n.capture_index;
        break;
      case NodeKind::SetFlags: break;
      case NodeKind::Group: {
        HirPtr body = std::move(done.back());
        done.pop_back();
        if (!body) body = make(Hir::Kind::Empty);
        if (n.group == GroupKind::Atomic) {
          // Read only in the linear dialect with Options::atomic_groups.
          h = make(Hir::Kind::Atomic);
          h->subs.push_back(std::move(body));
          break;
        }
        if (n.group != GroupKind::Capture) {
          h = std::move(body);
          break;
        }
        h = make(Hir::Kind::Capture);
        h->capture_index = n.capture_index;
        h->name = tree.group_names()[n.capture_index];
        h->subs.push_back(std::move(body));
        break;
      }
      case NodeKind::Repeat:
        h = make(Hir::Kind::Repeat);
        h->min = n.min;
        h->max = n.max;
        h->greedy = n.greedy();
        h->subs.push_back(std::move(done.back()));
        done.pop_back();
        break;
      case NodeKind::Concat: {
        std::vector<HirPtr> subs = take(n.child_count);
        if (subs.empty()) {
          h = make(Hir::Kind::Empty);
        } else if (subs.size() == 1) {
          h = std::move(subs[0]);
        } else {
          h = make(Hir::Kind::Concat);
          h->subs = std::move(subs);
        }
        break;
      }
      case NodeKind::Alternation: {
        // A branch of flags alone matches empty.
        const auto kids = tree.children(v.id);
        for (std::size_t i = 0; i < kids.size(); ++i) {
          HirPtr& b = done[done.size() - kids.size() + i];
          if (!b) b = make(Hir::Kind::Empty);
        }
        h = make(Hir::Kind::Alternate);
        h->subs = take(n.child_count);
        break;
      }
      default: break;  // class members and refused kinds never get here
    }
    done.push_back(std::move(h));
  }
  HirPtr root = std::move(done.back());
  return root ? std::move(root) : make(Hir::Kind::Empty);
}

// Writes the readable form of `root`. Pending work (a node to write, or text
// that closes one) is kept on a heap stack, so deep trees need no deep stack.
void dump_into(const Hir& root, std::string& out) {
  auto cp = [&out](char32_t c) {
    char buf[16];
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
      out.append(buf);
    }
  };
  struct Item {
    const Hir* node;   // written when set
    const char* text;  // otherwise appended
  };
  std::vector<Item> todo{{&root, nullptr}};
  while (!todo.empty()) {
    const Item item = todo.back();
    todo.pop_back();
    if (!item.node) {
      out.append(item.text);
      continue;
    }
    const Hir& h = *item.node;
    switch (h.kind) {
      case Hir::Kind::Empty: out.append("empty"); break;
      case Hir::Kind::Literal:
        out.append("lit(");
        cp(h.literal);
        out.push_back(')');
        break;
      case Hir::Kind::Class:
        out.append("class(");
        for (std::size_t i = 0; i < h.cls.ranges().size(); ++i) {
          if (i) out.push_back(',');
          const auto& r = h.cls.ranges()[i];
          cp(r.lo);
          if (r.hi != r.lo) {
            out.push_back('-');
            cp(r.hi);
          }
        }
        out.push_back(')');
        break;
      case Hir::Kind::Assertion:
        out.append("look(").append(look_name(h.look)).push_back(')');
        break;
      case Hir::Kind::Repeat:
        out.append("rep{").append(std::to_string(h.min)).push_back(',');
        if (h.max != kUnbounded) out.append(std::to_string(h.max));
        out.append(h.greedy ? "}(" : "}?(");
        todo.push_back({nullptr, ")"});
        todo.push_back({h.subs[0].get(), nullptr});
        break;
      case Hir::Kind::Capture:
        out.append("cap").append(std::to_string(h.capture_index));
        if (!h.name.empty()) out.append("<").append(h.name).append(">");
        out.push_back('(');
        todo.push_back({nullptr, ")"});
        todo.push_back({h.subs[0].get(), nullptr});
        break;
      case Hir::Kind::Atomic:
        out.append("atomic(");
        todo.push_back({nullptr, ")"});
        todo.push_back({h.subs[0].get(), nullptr});
        break;
      case Hir::Kind::Concat:
      case Hir::Kind::Alternate: {
        const bool cat = h.kind == Hir::Kind::Concat;
        out.append(cat ? "cat(" : "alt(");
        todo.push_back({nullptr, ")"});
        for (std::size_t i = h.subs.size(); i-- > 0;) {
          todo.push_back({h.subs[i].get(), nullptr});
          if (i) todo.push_back({nullptr, cat ? " " : "|"});
        }
        break;
      }
    }
  }
}

}  // namespace

std::expected<ParsedPattern, Error> lower_to_hir(const SyntaxTree& tree) {
  // The construct a reader meets first is the one that starts first. A
  // tree read in the engine's dialect has none.
  std::optional<Refusal> first;
  std::size_t first_at = 0;
  const auto nodes = tree.nodes();
  for (NodeId id = 0; tree.dialect() == Dialect::Full && id < nodes.size(); ++id) {
    if (first && nodes[id].begin >= first_at) continue;
    if (auto r = refusal(tree, id)) {
      first = r;
      first_at = nodes[id].begin;
    }
  }
  if (first) {
    Error e;
    e.kind = first->kind;
    e.message.assign(first->message);
    e.offset = first_at + first->offset_in_node;
    return std::unexpected(std::move(e));
  }
  const auto names = tree.group_names();
  return ParsedPattern{lower(tree), std::vector<std::string>(names.begin(), names.end())};
}

std::expected<ParsedPattern, Error> parse_pattern(std::string_view pattern, const Options& options) {
  auto tree = parse_syntax(pattern, options, Dialect::Linear);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return lower_to_hir(*tree);
}

std::string dump_hir(const Hir& hir) {
  std::string out;
  dump_into(hir, out);
  return out;
}

}  // namespace vk::regex::detail

namespace vk::regex {

CodePointRanges class_ranges(const SyntaxTree& tree, NodeId id) {
  CodePointRanges out;
  if (auto s = detail::atom_set(tree, id)) {
    out.reserve(s->ranges().size());
    for (const auto& r : s->ranges()) out.push_back({r.lo, r.hi});
  }
  return out;
}

}  // namespace vk::regex
