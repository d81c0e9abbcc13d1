// Small XML trees built from the tokenizer's events, for the structural
// parts of a package.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vk/docx/xml.hpp"

namespace vk::docx::xml {

namespace {

// Builds a flat tree from the tokenizer's events: elements lie in one vector in document order and
// refer to each other by index. parse_tree pulls events until End and passes tags to Builder,
// which tracks the open path, resolves names in the current namespace scope and stores each
// distinct URI once. Character data is checked but not kept. Local names are views into the text,
// so it must outlive the Document. An error ends the parse, and no partial tree is returned.
bool only_space(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

struct Builder {
  std::string_view text;
  Document doc;
  NamespaceScope scope;
  std::vector<std::uint32_t> stack;       // open elements
  // The slot at stack.size() belongs to the innermost open element.
  std::vector<std::uint32_t> last_child;  // per open element, and one for the document level
  bool root_seen = false;
  static constexpr std::size_t kDirectCompare = 8;
  struct NameHash {
    std::size_t operator()(const std::pair<std::string_view, std::int32_t>& n) const noexcept {
      return std::hash<std::string_view>{}(n.first) ^ (static_cast<std::size_t>(n.second) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_set<std::pair<std::string_view, std::int32_t>, NameHash> seen;  // attributes of one element

  std::unordered_map<std::string, std::int32_t> interned;

  std::int32_t intern(std::string_view uri) {
    // The size taken here is the slot the next line fills when the URI is new. Equal URIs thus
    // share one number, and names can be compared by it.
    auto [found, added] = interned.try_emplace(std::string(uri), static_cast<std::int32_t>(doc.namespaces.size()));
    if (added) doc.namespaces.emplace_back(uri);
    return found->second;
  }

  // Resolves a qualified name; an element's unprefixed name takes the default
  // namespace, an attribute's none. False for an unbound prefix.
  bool resolve(std::string_view qname, bool element, std::string_view& local, std::int32_t& ns) {
    QName q = split_qname(qname);
    local = q.local;
    // -1 stands for no namespace, which namespace_of turns into an empty result.
    ns = -1;
    if (q.prefix.empty()) {
      if (!element) return true;
      if (auto uri = scope.resolve({})) ns = intern(*uri);
      return true;
    }
    if (q.local.empty()) return false;
    auto uri = scope.resolve(q.prefix);
    if (!uri) return false;
    ns = intern(*uri);
    return true;
  }

  bool open(const Event& e) {
    if (stack.empty() && root_seen) return false;  // a second root element
    root_seen = true;
    // Must come before any name is resolved, because a tag's own declarations apply to its own
    // name and attributes.
    if (!scope.push(text, e)) return false;
    TreeElement el;
    el.name = e.name;
    el.begin = e.begin;
    el.end = e.end;
    el.depth = static_cast<std::uint32_t>(stack.size() + 1);
    if (!resolve(e.name, true, el.local, el.ns)) return false;
    AttributeCursor cursor(text, e);
    while (auto a = cursor.next()) {
      if (a->name == "xmlns" || a->name.starts_with("xmlns:")) continue;
      TreeAttribute ta;
      ta.name = a->name;
      ta.value_begin = a->value_begin;
      // The offsets span the raw value between the quotes, so their distance can differ from the
      // size of value: "a&amp;b" covers 7 bytes but yields 3.
      ta.value_end = a->value_begin + a->raw_value.size();
      if (!resolve(a->name, false, ta.local, ta.ns)) return false;
      // A few attributes are compared directly; past that a set keeps the
      // duplicate test linear in the number of attributes.
      if (el.attributes.size() < kDirectCompare) {
        for (const auto& other : el.attributes) {
          // Duplicates are judged by namespace, not prefix: a:x and b:x clash when both prefixes
          // are bound to the same URI.
          if (other.local == ta.local && other.ns == ta.ns) return false;
        }
      } else {
        // True only at the ninth attribute, when the set drops the previous element's names and
        // takes in the first eight. Later ones are just added.
        if (el.attributes.size() == kDirectCompare) {
          seen.clear();
          for (const auto& other : el.attributes) seen.emplace(other.local, other.ns);
        }
        if (!seen.emplace(ta.local, ta.ns).second) return false;
      }
      if (!unescape(a->raw_value, ta.value, true)) return false;
      el.attributes.push_back(std::move(ta));
    }
    auto index = static_cast<std::uint32_t>(doc.elements.size());
    if (!stack.empty()) {
      el.parent = stack.back();
      // The reference stays valid because last_child is not resized until after its last use.
      std::uint32_t& last = last_child[stack.size()];
      if (last == kNoNode) {
        doc.elements[stack.back()].first_child = index;
      } else {
        doc.elements[last].next_sibling = index;
      }
      last = index;
    }
    doc.elements.push_back(std::move(el));
    if (e.kind == EventKind::StartTag) {
      stack.push_back(index);
      if (last_child.size() <= stack.size()) last_child.resize(stack.size() + 1);
      // Clears what an earlier element at this depth left behind; otherwise the first child would
      // be linked to a child of that element.
      last_child[stack.size()] = kNoNode;
    } else {
      // An empty tag gets no EndTag event, so its scope ends here.
      scope.pop();
    }
    return true;
  }

  void close(const Event& e) {
    // The tokenizer reports only end tags that match an open element, so the stack is not empty.
    // The end moves from the start tag's end to the end tag's.
    doc.elements[stack.back()].end = e.end;
    stack.pop_back();
    scope.pop();
  }
};

}  // namespace

std::optional<std::string_view> Document::namespace_of(const TreeElement& e) const {
  if (e.ns < 0) return std::nullopt;
  return std::string_view(namespaces[static_cast<std::size_t>(e.ns)]);
}

std::optional<std::string_view> Document::namespace_of(const TreeAttribute& a) const {
  if (a.ns < 0) return std::nullopt;
  return std::string_view(namespaces[static_cast<std::size_t>(a.ns)]);
}

std::expected<Document, TreeError> parse_tree(std::string_view text, std::size_t max_depth) {
  Tokenizer tokens(text, max_depth);
  Builder b;
  b.text = text;
  b.last_child.resize(1, kNoNode);
  auto syntax = [](std::size_t at) { return std::unexpected(TreeError{TreeErrorKind::Syntax, at}); };
  // Has to agree with the byte order mark that Tokenizer skips.
  std::size_t prolog_start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    auto e = tokens.next();
    if (!e) {
      TreeErrorKind kind = e.error().kind == ErrorKind::TooDeep ? TreeErrorKind::TooDeep : TreeErrorKind::Syntax;
      return std::unexpected(TreeError{kind, e.error().offset});
    }
    switch (e->kind) {
      case EventKind::StartTag:
      case EventKind::EmptyTag:
        if (!b.open(*e)) return syntax(e->begin);
        break;
      case EventKind::EndTag:
        b.close(*e);
        break;
      case EventKind::Text:
        if (b.stack.empty() && !only_space(e->content)) return syntax(e->begin);
        break;
      case EventKind::Reference:
        // Outside the root even a valid reference such as "&#32;" is an error, unlike literal
        // white space.
        if (b.stack.empty() || !resolve_reference(e->name)) return syntax(e->begin);
        break;
      case EventKind::CData:
        if (b.stack.empty()) return syntax(e->begin);
        break;
      case EventKind::Declaration:
        // Nothing may precede the declaration, not even a space.
        if (e->begin != prolog_start) return syntax(e->begin);
        break;
      case EventKind::Comment:
      case EventKind::ProcessingInstruction:
        break;
      case EventKind::Doctype:
        return std::unexpected(TreeError{TreeErrorKind::Doctype, e->begin});
      case EventKind::End:
        // Catches input without any element, and elements still open, which the tokenizer does not
        // report.
        if (!b.root_seen || !b.stack.empty()) return syntax(e->begin);
        return std::move(b.doc);
    }
  }
}

}  // namespace vk::docx::xml
