#include "look_edges.hpp"

#include <algorithm>
#include <utility>

namespace vk::regex_set::detail {
namespace {

using vk::regex::GroupKind;
using vk::regex::NodeId;
using vk::regex::NodeKind;

bool is_look(const vk::regex::SyntaxNode& n) {
  if (n.kind != NodeKind::Group) return false;
  switch (n.group) {
    case GroupKind::LookAhead:
    case GroupKind::NegativeLookAhead:
    case GroupKind::LookBehind:
    case GroupKind::NegativeLookBehind: return true;
    default: return false;
  }
}

bool is_class_atom(NodeKind kind) {
  return kind == NodeKind::Literal || kind == NodeKind::Dot || kind == NodeKind::Perl ||
         kind == NodeKind::Property || kind == NodeKind::Bracket;
}

// What a node can take first: every character that can begin a non-empty
// match of it (more where unsure, never fewer), and whether it can match
// the empty string. A zero-width node takes nothing first and never takes
// anything (`zero_width`).
struct First {
  CharSet chars;
  bool nullable = true;
  bool zero_width = true;
};

class Analysis {
 public:
  explicit Analysis(const vk::regex::SyntaxTree& tree)
      : tree_(tree), parent_(tree.nodes().size(), vk::regex::kNoNode), first_(tree.nodes().size()) {
    // A bracket's operands and members are no items of the pattern: they
    // keep no parent and the default First, which nothing reads.
    for (NodeId id = 0; id < tree.nodes().size(); ++id) {
      if (tree.node(id).kind == NodeKind::Bracket || tree.node(id).kind == NodeKind::ClassOperand) continue;
      for (NodeId c : tree.children(id)) parent_[c] = id;
    }
    // Children come before their parents in id order.
    for (NodeId id = 0; id < tree.nodes().size(); ++id)
      if (parent_[id] != vk::regex::kNoNode || id == tree.root()) first_[id] = first_of(id);
  }

  std::optional<LookEdges> run() {
    LookEdges out;
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    for (NodeId id = 0; id < tree_.nodes().size(); ++id) {
      const vk::regex::SyntaxNode& n = tree_.node(id);
      if (n.kind == NodeKind::BackRef) return std::nullopt;
      // A loop whose body may match nothing ends differently on the two
      // engines: after a round that took nothing the backtracking one
      // leaves the loop ("(?:\d*|-)+" takes "12" of "12-34"), the
      // linear-time one goes on ("12-34").
      if (n.kind == NodeKind::Repeat && n.max > 1 && first_[tree_.children(id)[0]].nullable && !inside_look(id))
        return std::nullopt;
      if (!is_look(n) || inside_look(id)) continue;
      cuts.emplace_back(n.begin, n.end);
      if (only_zero_width_before(id)) {
        out.at_start.push_back(id);
        continue;
      }
      auto [follow, may_end] = follow_of(id);
      if (auto c = single_class(id); c && follow.intersect(*c).empty()) {
        if (may_end && std::find(out.end_classes.begin(), out.end_classes.end(), *c) == out.end_classes.end())
          out.end_classes.push_back(std::move(*c));
        continue;
      }
      if (follow.empty() && may_end) {
        out.at_end.push_back(id);
        continue;
      }
      return std::nullopt;
    }
    // Nested look-arounds lie inside the outer one's cut, after it in id
    // order only where written inside it: the cuts are sorted by start.
    std::sort(cuts.begin(), cuts.end());
    const std::string_view text = tree_.pattern();
    std::size_t at = 0;
    for (const auto& [begin, end] : cuts) {
      out.linear_text.append(text.substr(at, begin - at));
      // An empty group keeps a quantifier after the look-around valid.
      out.linear_text += "(?:)";
      at = end;
    }
    out.linear_text.append(text.substr(at));
    return out;
  }

 private:
  First first_of(NodeId id) const {
    const vk::regex::SyntaxNode& n = tree_.node(id);
    First f;
    if (is_class_atom(n.kind)) {
      f.chars = CharSet::from_ranges(vk::regex::class_ranges(tree_, id));
      f.nullable = false;
      f.zero_width = false;
      return f;
    }
    auto kids = tree_.children(id);
    switch (n.kind) {
      case NodeKind::Group:
        if (is_look(n)) return f;
        return first_[kids[0]];
      case NodeKind::Concat:
        for (NodeId c : kids) {
          f.zero_width = f.zero_width && first_[c].zero_width;
          if (!f.nullable) continue;
          f.chars.add(first_[c].chars);
          f.nullable = first_[c].nullable;
        }
        return f;
      case NodeKind::Alternation:
        f.nullable = false;
        for (NodeId c : kids) {
          f.chars.add(first_[c].chars);
          f.nullable = f.nullable || first_[c].nullable;
          f.zero_width = f.zero_width && first_[c].zero_width;
        }
        return f;
      case NodeKind::Repeat:
        if (n.max == 0) return f;
        f = first_[kids[0]];
        f.nullable = f.nullable || n.min == 0;
        return f;
      case NodeKind::BackRef:
        f.chars = CharSet::all();
        f.zero_width = false;
        return f;
      default:  // assertions, empty items, flag settings, class members
        return f;
    }
  }

  bool inside_look(NodeId id) const {
    for (NodeId p = parent_[id]; p != vk::regex::kNoNode; p = parent_[p])
      if (is_look(tree_.node(p))) return true;
    return false;
  }

  // Whether every way from the pattern's start to `id` takes no character
  // first and passes it at most once.
  bool only_zero_width_before(NodeId id) const {
    for (NodeId cur = id, p = parent_[id]; p != vk::regex::kNoNode; cur = p, p = parent_[p]) {
      const vk::regex::SyntaxNode& n = tree_.node(p);
      if (n.kind == NodeKind::Repeat && n.max > 1) return false;
      if (n.kind != NodeKind::Concat) continue;
      for (NodeId c : tree_.children(p)) {
        if (c == cur) break;
        if (!first_[c].zero_width) return false;
      }
    }
    return true;
  }

  // The characters any way can take right after `id`, and whether a way
  // can end the match there without taking another.
  std::pair<CharSet, bool> follow_of(NodeId id) const {
    CharSet chars;
    for (NodeId cur = id, p = parent_[id]; p != vk::regex::kNoNode; cur = p, p = parent_[p]) {
      const vk::regex::SyntaxNode& n = tree_.node(p);
      if (n.kind == NodeKind::Repeat && n.max > 1) chars.add(first_[cur].chars);  // another round
      if (n.kind != NodeKind::Concat) continue;
      auto kids = tree_.children(p);
      auto it = std::find(kids.begin(), kids.end(), cur);
      for (++it; it != kids.end(); ++it) {
        chars.add(first_[*it].chars);
        if (!first_[*it].nullable) return {std::move(chars), false};
      }
    }
    return {std::move(chars), true};
  }

  // C of a "(?!C)" whose body is one class atom (in plain groups), or
  // nullopt.
  std::optional<CharSet> single_class(NodeId id) const {
    if (tree_.node(id).group != GroupKind::NegativeLookAhead) return std::nullopt;
    NodeId body = tree_.children(id)[0];
    while (tree_.node(body).kind == NodeKind::Group && tree_.node(body).group == GroupKind::NonCapture)
      body = tree_.children(body)[0];
    if (!is_class_atom(tree_.node(body).kind)) return std::nullopt;
    return first_[body].chars;
  }

  const vk::regex::SyntaxTree& tree_;
  std::vector<NodeId> parent_;  // kNoNode for the root and class members
  std::vector<First> first_;
};

}  // namespace

std::optional<LookEdges> look_edges(const vk::regex::SyntaxTree& tree) { return Analysis(tree).run(); }

}  // namespace vk::regex_set::detail
