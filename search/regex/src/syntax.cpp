// The reader of the regex dialect: pattern text to syntax tree in one pass.
// Flags are tracked per group and recorded on every node; every limit
// (nesting, counts, names, UTF-8) is enforced as the text is read. Open
// groups and classes live on heap stacks, so the reader's own stack use does
// not grow with the nesting.
#include "vk/search/regex/syntax.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "vk/text/letters.hpp"
#include "vk/unicode.hpp"

namespace vk::regex {
namespace {

namespace u = vk::unicode;

// Largest count accepted in {n,m}; larger counts could never compile within
// any size limit, and the bound keeps the arithmetic in 32 bits.
constexpr std::uint32_t kMaxRepeatCount = 100000;
// Largest nesting limit a caller may set. Reading, lowering and compiling
// keep their per-level state on the heap, so the cap bounds work and memory,
// not stack depth.
constexpr std::uint32_t kMaxNestLimit = 1000;
// Largest group number a back-reference may name.
constexpr std::uint32_t kMaxBackRef = 65535;

// Both dialect refusals use ErrorKind::Unsupported instead of Syntax, so a caller can tell a
// construct this dialect lacks from a malformed pattern.
constexpr std::string_view kLookAroundUnsupported =
    "look-around, including look-ahead and look-behind, is not supported";
// Reported in the linear dialect for "(?P=name)", "\1", "\k" and "\g". The full dialect reports it
// too, for "(?P>", "\0" and "\g", which it does not read either.
constexpr std::string_view kBackRefUnsupported = "backreferences are not supported";

// The \b{...} spellings of the word-edge assertions.
struct NamedBoundary {
  std::string_view name;
  AssertionKind kind;
};
// Read in the full dialect only. A name counts only when "}" follows it directly, so "start"
// cannot match the front of "start-half" and the order of the entries does not matter.
constexpr NamedBoundary kNamedBoundaries[] = {
    {"start", AssertionKind::WordStart},
    {"end", AssertionKind::WordEnd},
    {"start-half", AssertionKind::WordStartHalf},
    {"end-half", AssertionKind::WordEndHalf},
};

// ASCII blanks only: wider Unicode spaces stay literals even when ignore_whitespace is set.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// The fields are filled by position, so this list must stay in the order in which Flags declares
// them; swapped booleans would still compile.
Flags initial_flags(const Options& o) {
  return Flags{o.case_insensitive, o.multi_line, o.dot_matches_new_line, o.swap_greed, o.ignore_whitespace, o.unicode};
}

// The reverse of initial_flags: `base` is taken by value, so its settings that are not flags, such
// as nest_limit, come back unchanged. A flag added to Flags needs a line here as well as in
// initial_flags.
Options options_with_flags(Options base, Flags flags) {
  base.case_insensitive = flags.case_insensitive;
  base.multi_line = flags.multi_line;
  base.dot_matches_new_line = flags.dot_matches_new_line;
  base.swap_greed = flags.swap_greed;
  base.ignore_whitespace = flags.ignore_whitespace;
  base.unicode = flags.unicode;
  return base;
}

namespace detail {

// A single-use reader: run() moves the finished tree out. One loop reads items and pushes a Level
// per open group; items, branches, class operands and class members each share one stack, on which
// a level or bracket owns the part from its recorded base upward. Closing a construct turns that
// part into a node's child list and cuts the stack back to the base, so constructs must close
// innermost first.
class SyntaxParser {
 public:
  // The caller's nesting limit is lowered to kMaxNestLimit if it is larger. The three optional
  // extensions are switched on only for the linear dialect, whatever the options say in the full
  // one.
  SyntaxParser(std::string_view p, const Options& o, Dialect d)
      : p_(p), nest_limit_(std::min(o.nest_limit, kMaxNestLimit)), full_(d == Dialect::Full),
        char_edges_(d == Dialect::Linear && o.char_word_edges),
        caller_sets_(d == Dialect::Linear && o.caller_sets),
        atomic_groups_(d == Dialect::Linear && o.atomic_groups),
        flags_(initial_flags(o)) {}

  // Reads the whole pattern, then resolves back-references, which needs the complete list of group
  // names. The first error recorded is the one returned, and no partial tree comes back with it.
  std::expected<SyntaxTree, Error> run() {
    // The tree keeps its own copy because nodes hold byte offsets into the pattern, and name()
    // later cuts names out of that text.
    tree_.pattern_.assign(p_);
    tree_.dialect_ = full_ ? Dialect::Full : Dialect::Linear;
    // Most nodes take at least one byte of the pattern.
    const std::size_t guess = std::min<std::size_t>(p_.size() + 1, 4096);
    // The guess stops at 4096 so that a very long pattern does not claim memory up front; both
    // arrays still grow past it when needed.
    tree_.nodes_.reserve(guess);
    tree_.links_.reserve(guess);
    // Slot 0 is taken before any group is read, so the first capture group gets index 1 and a
    // reference to group 0 can be refused.
    tree_.group_names_.push_back("");
    NodeId root = parse_alternation();
    if (failed()) return std::unexpected(err_);
    if (pos_ < p_.size()) {
      // Only an unmatched ")" stops the top level early.
      fail(ErrorKind::Syntax, "unopened group", pos_);
      return std::unexpected(err_);
    }
    // This must wait for a clean read to the end: "\2(a)(b)" names a group that opens after the
    // reference.
    if (!backrefs_.empty() && !resolve_backrefs()) return std::unexpected(err_);
    tree_.root_ = root;
    return std::move(tree_);
  }

 private:
  bool failed() const { return has_err_; }
  // Only the first error is kept, so code that unwinds after a failure may call this again without
  // hiding the original cause or its offset. Nothing is thrown: callers must return, or test
  // failed(), after a call that may fail.
  void fail(ErrorKind kind, std::string_view msg, std::size_t at) {
    if (has_err_) return;
    has_err_ = true;
    err_.kind = kind;
    err_.message.assign(msg);
    err_.offset = at;
  }
  bool at_end() const { return pos_ >= p_.size(); }
  // Returns NUL past the end, which makes look-ahead free of bounds checks. A NUL byte in the
  // pattern looks the same, so where the difference matters the code asks at_end() or has().
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  bool has(std::size_t ahead) const { return pos_ + ahead < p_.size(); }

  // Next code point of the pattern (the pattern may be any bytes; invalid
  // UTF-8 is an error).
  std::optional<char32_t> next_char() {
    // Leaves pos_ on the bad byte when decoding fails, so the error offset points at it; on
    // success pos_ moves past the whole sequence, which may be several bytes.
    auto d = u::decode_utf8(p_, pos_);
    if (!d) {
      fail(ErrorKind::Syntax, "pattern is not valid UTF-8", pos_);
      return std::nullopt;
    }
    pos_ += d->len;
    return d->cp;
  }

  // Does nothing unless the flags in force at this point say so, so "(?x)" takes effect from the
  // place where it stands. Callers may call it wherever blanks are allowed, inside classes and
  // counts too.
  void skip_space() {
    if (!flags_.ignore_whitespace) return;
    while (!at_end()) {
      char c = peek();
      if (is_blank(c)) {
        // This also takes the newline that ends a "#" comment, since the comment loop stops in
        // front of it.
        ++pos_;
      } else if (c == '#') {
        while (!at_end() && peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Stamps the flags in force now, so a caller that needs others must swap flags_ first or
  // overwrite them after. Nodes are added after their children, so a child's id is lower than its
  // parent's. The node array may move here: a reference from at() must not be held across this
  // call.
  NodeId add(NodeKind kind, std::size_t begin, std::size_t end) {
    SyntaxNode n;
    n.kind = kind;
    n.flags = flags_;
    n.begin = begin;
    n.end = end;
    tree_.nodes_.push_back(n);
    return static_cast<NodeId>(tree_.nodes_.size() - 1);
  }
  SyntaxNode& at(NodeId id) { return tree_.nodes_[id]; }
  // Gives `parent` the children `ids` (appended as one run).
  void link(NodeId parent, const NodeId* ids, std::size_t count) {
    SyntaxNode& n = at(parent);
    // The children must be contiguous in `ids`, and `ids` must not point into links_ itself, which
    // this insertion may move. The callers pass a local or one of the reader's own stacks.
    n.first_child = static_cast<std::uint32_t>(tree_.links_.size());
    n.child_count = static_cast<std::uint32_t>(count);
    tree_.links_.insert(tree_.links_.end(), ids, ids + count);
  }
  NodeId wrap(NodeKind kind, std::size_t begin, std::size_t end, NodeId child) {
    NodeId id = add(kind, begin, end);
    link(id, &child, 1);
    return id;
  }

  // An item of the sequence being read, with its nesting depth (repetitions
  // add to it).
  struct Item {
    NodeId id;
    // A plain atom takes its group's depth, a bracket class one more, and each repetition adds
    // one: at the top level "a" is 0, "a*" is 1 and "a**" is 2.
    std::uint32_t depth;
  };

  // One open group (or the top level) while reading: where its items and
  // branches start on the shared stacks and what closing it needs.
  struct Level {
    Flags saved;  // flags at the start of the alternation (inside the group)
    // Index in items_ of the first item of the current branch; equal to items_.size() when the
    // branch is still empty.
    std::uint32_t item_base = 0;
    std::uint32_t branch_base = 0;
    std::size_t body_start = 0;    // first byte of the group's body
    std::size_t branch_start = 0;  // first byte of the current branch
    std::uint32_t depth = 0;       // group depth
    // Deepest item seen in any finished branch, starting from the group's own depth.
    std::uint32_t max_depth = 0;
    // Set right after a flag-only group such as "(?i)", which leaves an item behind that must not
    // be repeated; cleared by the next atom, group or "|".
    bool last_was_flags = false;
    // Group only (not the top level).
    std::size_t group_start = 0;
    GroupKind kind = GroupKind::Capture;
    // Stays 0 for groups that do not capture.
    std::uint32_t index = 0;
    Flags outer;  // flags around the group, restored when it closes
  };

  // The current branch as one node: Empty, its single item, or a Concat.
  NodeId finish_concat(Level& level) {
    const std::size_t n = items_.size() - level.item_base;
    for (std::size_t i = level.item_base; i < items_.size(); ++i) level.max_depth = std::max(level.max_depth, items_[i].depth);
    NodeId id;
    if (n == 0) {
      id = add(NodeKind::Empty, level.branch_start, pos_);
    } else if (n == 1) {
      // A single item needs no wrapper, so the node returned may be of any kind.
      id = items_.back().id;
    } else {
      id = add(NodeKind::Concat, level.branch_start, pos_);
      // flags_ may have been changed by a "(?i)" within the branch; the Concat carries the flags
      // that held at the start of the alternation, while its items keep their own.
      at(id).flags = level.saved;
      scratch_.clear();
      // The ids are copied out because items_ interleaves them with depths, and link() needs them
      // side by side.
      for (std::size_t i = level.item_base; i < items_.size(); ++i) scratch_.push_back(items_[i].id);
      link(id, scratch_.data(), scratch_.size());
    }
    items_.resize(level.item_base);
    return id;
  }

  // Ends the alternation of `level`: restores its flags and returns its node;
  // last_alt_depth_ receives its nesting depth.
  NodeId finish_alternation(Level& level) {
    // The last branch must be finished before the flags are restored: an empty one is stamped with
    // the flags in force where it ends.
    NodeId last = finish_concat(level);
    flags_ = level.saved;
    last_alt_depth_ = level.max_depth;
    // With no "|" read, the sole branch stands for the alternation. Otherwise the last branch
    // joins those already pushed: "a|b|" gives three children, the third one Empty.
    if (branches_.size() == level.branch_base) return last;
    branches_.push_back(last);
    NodeId id = add(NodeKind::Alternation, level.body_start, pos_);
    link(id, branches_.data() + level.branch_base, branches_.size() - level.branch_base);
    branches_.resize(level.branch_base);
    return id;
  }

  // Reads up to an unmatched ")" at the top level or the end.
  NodeId parse_alternation() {
    // Level 0 is the pattern itself. It is never popped by close_group, since the loop leaves as
    // soon as ")" or the end is met with only this level open.
    levels_.assign(1, Level{});
    levels_[0].saved = flags_;
    while (!failed()) {
      Level& L = levels_.back();
      skip_space();
      if (at_end() || peek() == ')') {
        // pos_ stays on an unmatched ")", which is how run() tells it from a normal end.
        if (levels_.size() == 1) break;
        close_group();
        continue;
      }
      const std::size_t start = pos_;
      const char c = peek();
      const std::uint32_t depth = L.depth;
      if (c == '|') {
        // Finished before pos_ moves on, so the branch's span ends in front of the "|". An empty
        // branch, as in "|a", becomes an Empty node.
        branches_.push_back(finish_concat(L));
        ++pos_;
        L.branch_start = pos_;
        L.last_was_flags = false;
        continue;
      }
      // A "{" in this position is always a count, never a literal, so a pattern that wants the
      // character has to escape it.
      if (c == '*' || c == '+' || c == '?' || c == '{') {
        if (!repetition(L, start, c)) break;
        continue;
      }
      // Cleared before open_group, which sets it again if the group turns out to hold only flags.
      L.last_was_flags = false;
      if (c == '(') {
        open_group(depth + 1);  // may invalidate L
        continue;
      }
      NodeId atom = kNoNode;
      if (c == '[') {
        // A bracket counts as one level of nesting, so "[a]" at the top level has depth 1.
        atom = parse_class(depth + 1);
        if (failed()) break;
        items_.push_back({atom, depth + 1});
        continue;
      }
      if (c == '.') {
        ++pos_;
        atom = add(NodeKind::Dot, start, pos_);
      } else if (c == '^' || c == '$') {
        ++pos_;
        atom = assertion(c == '^' ? AssertionKind::Caret : AssertionKind::Dollar, start);
      } else if (c == '\\') {
        atom = parse_escape_atom();
      } else {
        auto ch = next_char();
        if (!ch) break;
        atom = literal(*ch, start);
      }
      if (failed()) break;
      items_.push_back({atom, depth});
    }
    if (failed()) return kNoNode;
    levels_[0].body_start = 0;
    // The top level shares the code that ends a group, which also puts flags_ back to what the
    // options gave.
    return finish_alternation(levels_[0]);
  }

  NodeId literal(char32_t c, std::size_t start) { return literal(c, start, pos_); }
  NodeId literal(char32_t c, std::size_t start, std::size_t end) {
    NodeId id = add(NodeKind::Literal, start, end);
    at(id).cp = c;
    return id;
  }
  NodeId assertion(AssertionKind kind, std::size_t start) {
    NodeId id = add(NodeKind::Assertion, start, pos_);
    at(id).assertion = kind;
    return id;
  }

  // At ")" or the end with a group open: closes the innermost group.
  void close_group() {
    Level& L = levels_.back();
    // This must come first: it removes the group's items and branches from the shared stacks and
    // sets last_alt_depth_, which the group's own depth is taken from.
    NodeId body = finish_alternation(L);
    // `outer` was taken before the group's own flags were read, so "(?i:a)b" matches b with the
    // earlier setting, and a "(?i)" inside a group ends with the group.
    flags_ = L.outer;
    if (at_end()) {
      // With several groups open at the end, the innermost one is reported, since it is the first
      // to be closed.
      fail(ErrorKind::Syntax, "unclosed group", L.group_start);
      return;
    }
    ++pos_;
    const std::uint32_t group_depth = std::max(L.depth, last_alt_depth_);
    // The group's node carries the flags inside it.
    const Flags outer = flags_;
    // add() stamps flags_, so they are swapped just for this call: in "(?i:a)" the Group node
    // records case-insensitive, and the item after it does not.
    flags_ = L.saved;
    NodeId g = wrap(NodeKind::Group, L.group_start, pos_, body);
    flags_ = outer;
    at(g).group = L.kind;
    at(g).capture_index = L.index;
    levels_.pop_back();
    // Pushed after the level is popped, so the group becomes an item of the level around it and
    // hands its depth on: "((a))" yields 2.
    items_.push_back({g, group_depth});
  }

  std::string nest_message() const { return "exceeds the nesting limit of " + std::to_string(nest_limit_); }

  // At "*", "+", "?" or "{": repeats the last item.
  bool repetition(Level& L, std::size_t start, char c) {
    // Nothing to repeat at the start of a pattern, group or branch, as in "a|*", nor right after
    // "(?i)". A bare comparison with zero would not do, as items_ also holds the items of the
    // outer groups.
    if (items_.size() == L.item_base || L.last_was_flags) {
      fail(ErrorKind::Syntax, "repetition operator missing expression", start);
      return false;
    }
    std::uint32_t min = 0, max = kUnbounded;
    ++pos_;
    if (c == '+') {
      min = 1;
    } else if (c == '?') {
      max = 1;
    } else if (c == '{') {
      if (!parse_counted(start, min, max)) return false;
    }
    skip_space();
    bool lazy = false;
    // Blanks were skipped first, so with ignore_whitespace "a* ?" is lazy. Only the presence of
    // "?" is recorded; swap_greed is not applied here but travels in the node's flags.
    if (peek() == '?') {
      ++pos_;
      lazy = true;
    }
    Item& item = items_.back();
    const std::uint32_t d = item.depth + 1;
    // Stacked operators nest as groups do: with a limit of 1, "a*" passes at depth 1 and "a**"
    // fails at 2.
    if (d > nest_limit_) {
      fail(ErrorKind::NestLimit, nest_message(), start);
      return false;
    }
    // The node spans from the repeated item, not from the operator. The reference to it is taken
    // only after wrap(), which may move the node array.
    NodeId rep = wrap(NodeKind::Repeat, at(item.id).begin, pos_, item.id);
    SyntaxNode& n = at(rep);
    n.min = min;
    n.max = max;
    n.lazy = lazy;
    // The item is replaced in place, so a further operator repeats the repetition just built.
    item = {rep, d};
    return true;
  }

  // Returns false in two ways: with an error set when the count is too large, or without one when
  // no digit is there. fail_decimal() supplies the message in the second case.
  bool parse_decimal(std::uint32_t& out) {
    skip_space();
    std::size_t start = pos_;
    std::uint64_t v = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(peek() - '0');
      // Checked after each digit, so the value is never larger than ten times the limit plus nine,
      // however many digits follow.
      if (v > kMaxRepeatCount) {
        fail(ErrorKind::Syntax, "repetition count exceeds " + std::to_string(kMaxRepeatCount), start);
        return false;
      }
      ++pos_;
    }
    if (pos_ == start) return false;
    out = static_cast<std::uint32_t>(v);
    skip_space();
    return true;
  }

  void fail_decimal() {
    if (!failed()) {
      fail(ErrorKind::Syntax,
           at_end() ? "unclosed counted repetition" : "repetition quantifier expects a valid decimal", pos_);
    }
  }

  // After "{": n}, n,} or n,m}.
  bool parse_counted(std::size_t start, std::uint32_t& min, std::uint32_t& max) {
    // The first number is required: "{,5}" is an error and does not mean zero to five.
    if (!parse_decimal(min)) {
      fail_decimal();
      return false;
    }
    // "{3}" keeps this, giving 3 to 3; a comma then replaces the maximum with kUnbounded or the
    // second number, so "{3,}" has no upper end.
    max = min;
    if (peek() == ',') {
      ++pos_;
      skip_space();
      if (peek() == '}') {
        max = kUnbounded;
      } else if (!parse_decimal(max)) {
        fail_decimal();
        return false;
      }
    }
    if (peek() != '}') {
      fail(ErrorKind::Syntax, "unclosed counted repetition", start);
      return false;
    }
    ++pos_;
    if (max != kUnbounded && min > max) {
      fail(ErrorKind::Syntax, "invalid repetition count range, the start must be <= the end", start);
      return false;
    }
    return true;
  }

  // At "(": reads the group's opening. A flag-only group "(?i)" changes the
  // flags of the enclosing group and becomes a SetFlags item; "(?P=name)" is
  // a back-reference item; any other group opens a level for its body.
  void open_group(std::uint32_t depth) {
    const std::size_t start = pos_;
    // Tested before anything is pushed, and also for flag-only groups and back-references in
    // parentheses, although those open no level.
    if (depth > nest_limit_) {
      fail(ErrorKind::NestLimit, nest_message(), start);
      return;
    }
    ++pos_;
    Level level;
    level.kind = GroupKind::Capture;
    // Must be taken before parse_flags() below, which overwrites flags_ with the group's own.
    level.outer = flags_;
    std::optional<std::string> name;
    if (peek() == '?') {
      ++pos_;
      const char c = peek();
      // Look-behind is told apart here, before "(?<" is taken as the start of a group name.
      const bool behind = c == '<' && (peek(1) == '=' || peek(1) == '!');
      if (c == '=' || c == '!' || behind) {
        if (!full_) {
          fail(ErrorKind::Unsupported, kLookAroundUnsupported, start);
          return;
        }
        const char kind = behind ? peek(1) : c;
        pos_ += behind ? 2 : 1;
        level.kind = behind ? (kind == '=' ? GroupKind::LookBehind : GroupKind::NegativeLookBehind)
                            : (kind == '=' ? GroupKind::LookAhead : GroupKind::NegativeLookAhead);
      } else if (c == 'P' && (peek(1) == '=' || peek(1) == '>')) {
        if (!full_ || peek(1) == '>') {
          fail(ErrorKind::Unsupported, kBackRefUnsupported, start);
          return;
        }
        // pos_ stands on "P", so the name starts two bytes further, behind the "=".
        NodeId ref = named_backref(start, pos_ + 2, ')');
        if (ref != kNoNode) items_.push_back({ref, levels_.back().depth});
        // The reference is complete as an item, so no level is opened; on failure the main loop
        // sees the error.
        return;
      } else if (c == '>' && (full_ || atomic_groups_)) {
        ++pos_;
        level.kind = GroupKind::Atomic;
      } else if (c == 'P' && peek(1) == '<') {
        pos_ += 2;
        name = parse_group_name(start);
        if (!name) return;
      } else if (c == '<') {
        pos_ += 1;
        name = parse_group_name(start);
        if (!name) return;
      } else {
        // On success flags_ already holds the new flags and pos_ stands on ":" or ")", the two
        // characters that end the flag list.
        if (!parse_flags(start)) return;
        if (peek() == ')') {
          ++pos_;
          // The rest of the enclosing group.
          items_.push_back({add(NodeKind::SetFlags, start, pos_), levels_.back().depth});
          levels_.back().last_was_flags = true;
          return;
        }
        ++pos_;  // ':'
        level.kind = GroupKind::NonCapture;
      }
    }
    if (level.kind == GroupKind::Capture) {
      if (tree_.group_names_.size() >= 0x7FFFFFFF) {
        fail(ErrorKind::TooManyPatterns, "too many capture groups", start);
        return;
      }
      // Numbers are given at the opening parenthesis, so in "((a)b)" the outer group is 1 and the
      // inner one 2. Groups of other kinds take no number.
      level.index = static_cast<std::uint32_t>(tree_.group_names_.size());
      tree_.group_names_.push_back(name ? std::move(*name) : std::string());
    }
    // Taken after any flags of "(?i:" were read: these are the flags the body starts with, whereas
    // `outer` holds those around the group.
    level.saved = flags_;
    level.depth = depth;
    level.max_depth = depth;
    level.group_start = start;
    level.body_start = pos_;
    level.branch_start = pos_;
    // What lies below these two marks belongs to the outer levels and must be left alone until
    // this level closes.
    level.item_base = static_cast<std::uint32_t>(items_.size());
    level.branch_base = static_cast<std::uint32_t>(branches_.size());
    levels_.push_back(level);
  }

  // After "(?": [imsUux-]* up to ":" or ")" (not consumed). Sets flags_.
  bool parse_flags(std::size_t start) {
    // Works on a copy, so a flag list that turns out to be malformed leaves flags_ untouched.
    Flags f = flags_;
    bool negate = false, any = false, dash_last = false;
    while (true) {
      if (at_end()) {
        fail(ErrorKind::Syntax, "unclosed group", start);
        return false;
      }
      const char fc = peek();
      if (fc == ':' || fc == ')') break;
      // Flags before the "-" are switched on and those after it off: "(?i-s)" sets
      // case_insensitive and clears dot_matches_new_line.
      const bool v = !negate;
      switch (fc) {
        case 'i': f.case_insensitive = v; break;
        case 'm': f.multi_line = v; break;
        case 's': f.dot_matches_new_line = v; break;
        case 'U': f.swap_greed = v; break;
        case 'u': f.unicode = v; break;
        case 'x': f.ignore_whitespace = v; break;
        case '-':
          if (negate) {
            fail(ErrorKind::Syntax, "flag negation operator repeated", pos_);
            return false;
          }
          negate = true;
          break;
        default:
          fail(ErrorKind::Syntax, "unrecognized flag", pos_);
          return false;
      }
      dash_last = fc == '-';
      if (fc != '-') any = true;
      ++pos_;
    }
    // Refuses "(?-)" and "(?i-:", where the dash has no flag after it.
    if (dash_last) {
      fail(ErrorKind::Syntax, "expected flag but got end of flags", pos_);
      return false;
    }
    // Only "(?)" is refused as empty; "(?:" with no flags is the plain non-capturing group.
    if (peek() == ')' && !any && !negate) {
      fail(ErrorKind::Syntax, "empty flag group", start);
      return false;
    }
    flags_ = f;
    return true;
  }

  std::optional<std::string> parse_group_name(std::size_t group_start) {
    const std::size_t start = pos_;
    while (!at_end() && peek() != '>') {
      const std::size_t at_char = pos_;
      auto ch = next_char();
      if (!ch) return std::nullopt;
      const char32_t c = *ch;
      const bool first = at_char == start;
      // Digits, ".", "[" and "]" may only follow the first character, which leaves names made of
      // digits free to mean group numbers in back-references.
      const bool ok = c == '_' || vk::text::is_alphabetic_letter(c) ||
                      (!first && ((c >= '0' && c <= '9') || c == '.' || c == '[' || c == ']'));
      if (!ok) {
        fail(ErrorKind::Syntax, "invalid capture group character", at_char);
        return std::nullopt;
      }
    }
    if (at_end()) {
      fail(ErrorKind::Syntax, "unclosed capture group name", group_start);
      return std::nullopt;
    }
    std::string name(p_.substr(start, pos_ - start));
    ++pos_;  // '>'
    // Tested before the search for duplicates, since unnamed groups are stored with empty names
    // and would be found there.
    if (name.empty()) {
      fail(ErrorKind::Syntax, "empty capture group name", start);
      return std::nullopt;
    }
    if (std::find(tree_.group_names_.begin(), tree_.group_names_.end(), name) != tree_.group_names_.end()) {
      fail(ErrorKind::Syntax, "duplicate capture group name", start);
      return std::nullopt;
    }
    return name;
  }

  // A back-reference by name, the name running from `from` to `close`
  // ("(?P=name)" or "\k<name>"); a name of digits is a group number. Names
  // are resolved once the whole pattern is read (a group may follow).
  NodeId named_backref(std::size_t start, std::size_t from, char close) {
    const std::size_t end = p_.find(close, from);
    // An empty name is refused here, which also keeps the all-digits test below from passing on
    // nothing.
    if (end == std::string_view::npos || end == from) {
      fail(ErrorKind::Syntax, "invalid backreference", start);
      return kNoNode;
    }
    pos_ = end + 1;
    const std::string_view name = p_.substr(from, end - from);
    const bool digits = std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    // The name itself is not stored: resolve_backrefs() cuts it out of the pattern text again
    // through SyntaxTree::name().
    if (!digits) return backref(start, 0, true);
    std::uint32_t number = 0;
    for (char ch : name) {
      number = number * 10 + static_cast<std::uint32_t>(ch - '0');
      // Checking at each digit stops the loop long before the 32-bit number could wrap.
      if (number > kMaxBackRef) {
        fail(ErrorKind::Syntax, "invalid backreference", start);
        return kNoNode;
      }
    }
    return backref(start, number, false);
  }

  NodeId backref(std::size_t start, std::uint32_t number, bool by_name) {
    NodeId id = add(NodeKind::BackRef, start, pos_);
    at(id).capture_index = number;
    backrefs_.push_back({id, by_name});
    return id;
  }

  // Gives every back-reference its group; a reference to no group is refused.
  bool resolve_backrefs() {
    for (const PendingRef& r : backrefs_) {
      SyntaxNode& n = at(r.id);
      if (r.by_name) {
        const std::string_view name = tree_.name(r.id);
        // Starts behind slot 0, which belongs to no group, so the offset from begin() is the
        // group's index.
        auto it = std::find(tree_.group_names_.begin() + 1, tree_.group_names_.end(), name);
        if (it == tree_.group_names_.end()) {
          fail(ErrorKind::Syntax, "invalid group name in backreference", n.begin);
          return false;
        }
        n.capture_index = static_cast<std::uint32_t>(it - tree_.group_names_.begin());
      } else if (n.capture_index == 0 || n.capture_index >= tree_.group_names_.size()) {
        fail(ErrorKind::Syntax, "invalid backreference: no group " + std::to_string(n.capture_index), n.begin);
        return false;
      }
    }
    return true;
  }

  // Escapes outside a class: the atom, or kNoNode on error.
  NodeId parse_escape_atom() {
    const std::size_t start = pos_;
    if (!has(1)) {
      fail(ErrorKind::Syntax, "incomplete escape sequence", start);
      return kNoNode;
    }
    const char c = peek(1);
    switch (c) {
      case 'b':
        pos_ += 2;
        // If no name fits, the text is a plain "\b" and the "{" stays unread, so the main loop
        // takes it as a count: "\b{2}" is a word boundary repeated twice.
        if (full_ && peek() == '{') {
          for (const NamedBoundary& b : kNamedBoundaries) {
            // The second substr() is evaluated only once the name has matched, so its start cannot
            // lie past the end, which would throw.
            if (p_.substr(pos_ + 1).starts_with(b.name) && p_.substr(pos_ + 1 + b.name.size()).starts_with('}')) {
              pos_ += b.name.size() + 2;
              return assertion(b.kind, start);
            }
          }
        }
        if (char_edges_ && p_.substr(pos_).starts_with("{chars}")) {
          pos_ += 7;
          return assertion(AssertionKind::WordChars, start);
        }
        if (caller_sets_ && p_.substr(pos_).starts_with("{set")) {
          std::size_t q = pos_ + 4;
          std::uint32_t index = 0;
          // The digits start at offset 4 and stop before offset 12, so eight at most are read and
          // the index, at most 99999999, fits in 32 bits. With a ninth digit no "}" is found, and
          // the escape falls back to a plain "\b".
          while (q < p_.size() && p_[q] >= '0' && p_[q] <= '9' && q - pos_ < 12)
            index = index * 10 + static_cast<std::uint32_t>(p_[q++] - '0');
          if (q > pos_ + 4 && q < p_.size() && p_[q] == '}') {
            pos_ = q + 1;
            NodeId id = assertion(AssertionKind::CallerSet, start);
            // An assertion has no group, so this field carries the number of the caller's set
            // instead.
            at(id).capture_index = index;
            return id;
          }
        }
        return assertion(AssertionKind::WordBoundary, start);
      case 'B': pos_ += 2; return assertion(AssertionKind::NotWordBoundary, start);
      case 'A': pos_ += 2; return assertion(AssertionKind::TextStart, start);
      case 'z': pos_ += 2; return assertion(AssertionKind::TextEnd, start);
      default: break;
    }
    if (full_) {
      switch (c) {
        case 'Z': pos_ += 2; return assertion(AssertionKind::TextEndNewline, start);
        case '<': pos_ += 2; return assertion(AssertionKind::WordStart, start);
        case '>': pos_ += 2; return assertion(AssertionKind::WordEnd, start);
        default: break;
      }
      if (c >= '1' && c <= '9') {
        pos_ += 1;
        std::uint32_t number = 0;
        // Takes all the digits that follow: "\12" is group 12, never group 1 and a literal "2".
        while (!at_end() && peek() >= '0' && peek() <= '9') {
          number = number * 10 + static_cast<std::uint32_t>(peek() - '0');
          if (number > kMaxBackRef) {
            fail(ErrorKind::Syntax, "invalid backreference", start);
            return kNoNode;
          }
          ++pos_;
        }
        return backref(start, number, false);
      }
      if (c == 'k') {
        if (peek(2) != '<') {
          fail(ErrorKind::Syntax, "invalid backreference", start);
          return kNoNode;
        }
        return named_backref(start, pos_ + 3, '>');
      }
    }
    // The full dialect gets here only with "\0" and "\g", as its other references were read above.
    if ((c >= '0' && c <= '9') || c == 'k' || c == 'g') {
      fail(ErrorKind::Unsupported, kBackRefUnsupported, start);
      return kNoNode;
    }
    return parse_escape(start, false);
  }

  // Escapes that denote a character or a class (valid in and out of
  // classes): a Literal, Perl or Property node. In a class of the full
  // dialect "\<" and "\>" stand for themselves.
  NodeId parse_escape(std::size_t start, bool in_class) {
    pos_ += 1;  // backslash
    if (at_end()) {
      fail(ErrorKind::Syntax, "incomplete escape sequence", start);
      return kNoNode;
    }
    const char c = peek();
    switch (c) {
      case 'd': case 's': case 'w':
      case 'D': case 'S': case 'W': {
        ++pos_;
        NodeId id = add(NodeKind::Perl, start, pos_);
        // Setting bit 32 turns an ASCII capital into its small letter, 'D' (0x44) into 'd' (0x64),
        // so a capital shows up as a difference and means the negated class.
        const char lower = static_cast<char>(c | 32);
        at(id).perl = lower == 'd' ? PerlClass::Digit : lower == 's' ? PerlClass::Space : PerlClass::Word;
        at(id).negated = c != lower;
        return id;
      }
      case 'p': case 'P': {
        ++pos_;
        std::string_view name;
        const std::size_t name_at = pos_;
        if (peek() == '{') {
          const std::size_t close = p_.find('}', pos_);
          if (close == std::string_view::npos) {
            fail(ErrorKind::Syntax, "unclosed Unicode class name", start);
            return kNoNode;
          }
          name = p_.substr(pos_ + 1, close - pos_ - 1);
          pos_ = close + 1;
        } else {
          if (at_end()) {
            fail(ErrorKind::Syntax, "incomplete escape sequence", start);
            return kNoNode;
          }
          // The short form takes one whole code point, not one byte, so the name is cut out by the
          // distance pos_ has moved.
          if (!next_char()) return kNoNode;
          name = p_.substr(name_at, pos_ - name_at);
        }
        bool negated = c == 'P';
        if (name.starts_with('^')) {
          // The two negations cancel: "\P{^L}" is the same as "\p{L}". The caret is removed before
          // the name is looked up.
          negated = !negated;
          name.remove_prefix(1);
        }
        // The name is only checked here; the node keeps its span, and SyntaxTree::name() reads the
        // name back from the text.
        if (!is_unicode_class_name(name)) {
          fail(ErrorKind::Syntax, "Unicode property not found", start);
          return kNoNode;
        }
        NodeId id = add(NodeKind::Property, start, pos_);
        at(id).negated = negated;
        return id;
      }
      default: break;
    }
    std::optional<char32_t> ch = escaped_char(start, in_class);
    if (!ch) return kNoNode;
    return literal(*ch, start);
  }

  // After "\": an escape that stands for one character.
  std::optional<char32_t> escaped_char(std::size_t start, bool in_class) {
    const char c = peek();
    switch (c) {
      case 'n': ++pos_; return U'\n';
      case 't': ++pos_; return U'\t';
      case 'r': ++pos_; return U'\r';
      case 'f': ++pos_; return U'\f';
      case 'v': ++pos_; return U'\v';
      case 'a': ++pos_; return U'\a';
      case 'x': case 'u': case 'U':
        ++pos_;
        return parse_hex(start, c == 'x' ? 2 : c == 'u' ? 4 : 8);
      default: break;
    }
    const unsigned char uc = static_cast<unsigned char>(c);
    // Setting bit 32 folds case without letting punctuation in: '@' becomes 0x60, just below 'a',
    // and '[' becomes 0x7B, just above 'z'.
    const bool alnum = (uc >= '0' && uc <= '9') || ((uc | 32) >= 'a' && (uc | 32) <= 'z');
    const bool angle = c == '<' || c == '>';
    // Any ASCII character other than a letter or digit may be escaped, blanks and "#" included,
    // which is how they are written under ignore_whitespace. Unknown letters are errors, so a
    // misspelt escape is not read as a literal.
    if (uc < 0x80 && !alnum && (!angle || (in_class && full_))) {
      ++pos_;
      return static_cast<char32_t>(uc);
    }
    fail(ErrorKind::Syntax, "unrecognized escape sequence", start);
    return std::nullopt;
  }

  // After \x, \u or \U: `digits` hex digits, or {hex} with 1 to 8 digits.
  std::optional<char32_t> parse_hex(std::size_t start, int digits) {
    auto hexval = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      if ((h | 32) >= 'a' && (h | 32) <= 'f') return (h | 32) - 'a' + 10;
      return -1;
    };
    std::uint64_t v = 0;
    if (peek() == '{') {
      ++pos_;
      int n = 0;
      while (!at_end() && peek() != '}') {
        const int d = hexval(peek());
        // The ninth digit is refused even if it is a leading zero, which keeps the value within 32
        // bits.
        if (d < 0 || n >= 8) {
          fail(ErrorKind::Syntax, "invalid hexadecimal digit", pos_);
          return std::nullopt;
        }
        v = v * 16 + static_cast<std::uint64_t>(d);
        ++n;
        ++pos_;
      }
      if (at_end()) {
        fail(ErrorKind::Syntax, "unclosed hexadecimal literal", start);
        return std::nullopt;
      }
      ++pos_;
      if (n == 0) {
        fail(ErrorKind::Syntax, "empty hexadecimal literal", start);
        return std::nullopt;
      }
    } else {
      for (int i = 0; i < digits; ++i) {
        const int d = at_end() ? -1 : hexval(peek());
        if (d < 0) {
          fail(ErrorKind::Syntax, at_end() ? "incomplete escape sequence" : "invalid hexadecimal digit", pos_);
          return std::nullopt;
        }
        v = v * 16 + static_cast<std::uint64_t>(d);
        ++pos_;
      }
    }
    // Surrogates are excluded along with values past the last code point, so each Literal built
    // from an escape holds a scalar value.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      fail(ErrorKind::Syntax, "hexadecimal literal is not a Unicode scalar value", start);
      return std::nullopt;
    }
    return static_cast<char32_t>(v);
  }

  // At "[": reads a bracket class. Open brackets live on a heap stack, one
  // entry per "["; their operands and members on shared stacks.
  NodeId parse_class(std::uint32_t depth) {
    struct Open {
      std::size_t start = 0;
      bool negated = false;
      bool first = true;
      // The operator in front of the operand being read; None for the first operand.
      ClassOp pending = ClassOp::None;
      std::size_t operand_start = 0;
      std::uint32_t operand_base = 0;  // into operands_
      std::uint32_t member_base = 0;   // into members_
    };
    std::vector<Open> open;
    auto push = [&]() -> bool {
      // `open` does not yet hold the new bracket, so the outermost one is tested at `depth` itself
      // and each nested one a level deeper.
      if (depth + open.size() > nest_limit_) {
        fail(ErrorKind::NestLimit, nest_message(), pos_);
        return false;
      }
      Open o;
      o.start = pos_;
      ++pos_;
      if (peek() == '^') {
        o.negated = true;
        ++pos_;
      }
      o.operand_start = pos_;
      o.operand_base = static_cast<std::uint32_t>(operands_.size());
      o.member_base = static_cast<std::uint32_t>(members_.size());
      open.push_back(o);
      return true;
    };
    // Ends the current operand of `o` at `end`.
    auto end_operand = [&](Open& o, std::size_t end) {
      // An operand without members is allowed, as in "[a&&]", and gets a node with no children.
      NodeId id = add(NodeKind::ClassOperand, o.operand_start, end);
      at(id).op = o.pending;
      // The members are linked before they are cut off the stack; those of the outer brackets lie
      // below member_base and stay.
      link(id, members_.data() + o.member_base, members_.size() - o.member_base);
      members_.resize(o.member_base);
      operands_.push_back(id);
    };
    if (!push()) return kNoNode;
    while (true) {
      Open& o = open.back();
      skip_space();
      if (at_end()) {
        fail(ErrorKind::Syntax, "unclosed character class", o.start);
        return kNoNode;
      }
      const char c = peek();
      // A "]" right after "[" or "[^" is a member, so "[]a]" holds "]" and "a". An operator clears
      // `first` as well, so after "&&" a "]" closes the class.
      if (c == ']' && !o.first) {
        end_operand(o, pos_);
        ++pos_;
        NodeId id = add(NodeKind::Bracket, o.start, pos_);
        at(id).negated = o.negated;
        link(id, operands_.data() + o.operand_base, operands_.size() - o.operand_base);
        operands_.resize(o.operand_base);
        open.pop_back();
        if (open.empty()) return id;
        // A finished inner bracket becomes a member of the bracket around it, whose operand is
        // still being read.
        members_.push_back(id);
        continue;
      }
      o.first = false;
      // Tested before single members, so a doubled "&", "-" or "~" is always an operator here; to
      // be a member, the character must be escaped or stand alone.
      if ((c == '&' && peek(1) == '&') || (c == '-' && peek(1) == '-') || (c == '~' && peek(1) == '~')) {
        end_operand(o, pos_);
        pos_ += 2;
        o.pending = c == '&' ? ClassOp::Intersection : c == '-' ? ClassOp::Difference : ClassOp::SymmetricDifference;
        // Operators form a flat list of operands read left to right: "[a&&b--c]" gives three
        // ClassOperand nodes, the last two carrying their operator.
        o.operand_start = pos_;
        continue;
      }
      if (c == '[') {
        if (peek(1) == ':') {
          // When the text is no known ASCII class, as in "[[:x]]", nothing has been consumed and
          // the "[" opens a nested bracket instead.
          if (parse_posix()) continue;
          if (failed()) return kNoNode;
        }
        if (!push()) return kNoNode;  // invalidates o
        continue;
      }
      // A single member: a character (possibly the start of a range) or an
      // escaped class.
      const std::size_t lo_start = pos_;
      ClassChar lo = parse_class_char();
      if (failed()) return kNoNode;
      // Taken before blanks are skipped, so a plain literal's span does not include them.
      const std::size_t lo_end = pos_;
      skip_space();
      if (lo.node != kNoNode && at(lo.node).kind != NodeKind::Literal) {
        // A class escape; it cannot start a range.
        members_.push_back(lo.node);
        // A dash in front of "]" is a plain member and a double dash an operator, so "[\d-]" and
        // "[\d--5]" pass while "[\d-z]" is refused.
        if (peek() == '-' && has(1) && peek(1) != ']' && peek(1) != '-') {
          fail(ErrorKind::Syntax, "invalid range boundary, must be a literal", pos_);
          return kNoNode;
        }
        continue;
      }
      // Otherwise the dash is left for the next turn of the loop, which reads it as a member, as
      // in "[a-]", or as the operator "--".
      if (peek() == '-' && peek(1) != ']' && peek(1) != '-' && has(1)) {
        const std::size_t dash = pos_;
        ++pos_;
        skip_space();
        if (peek() == '[') {
          fail(ErrorKind::Syntax, "invalid range boundary, must be a literal", pos_);
          return kNoNode;
        }
        ClassChar hi = parse_class_char();
        if (failed()) return kNoNode;
        if (hi.node != kNoNode && at(hi.node).kind != NodeKind::Literal) {
          fail(ErrorKind::Syntax, "invalid range boundary, must be a literal", dash);
          return kNoNode;
        }
        // Equal ends are allowed: "[a-a]" is a range of one character.
        if (hi.cp < lo.cp) {
          fail(ErrorKind::Syntax, "invalid character class range, the start must be <= the end", dash);
          return kNoNode;
        }
        // The end points become one Range node in place of their own.
        const std::size_t drop = (lo.node != kNoNode) + (hi.node != kNoNode);
        // Only escapes made nodes, so "[a-z]" drops none, "[\x61-z]" one and "[\x61-\x7A]" two.
        // They are the newest nodes and nothing links to them yet, which is what makes cutting the
        // tail correct; no node may be added between reading the two ends.
        tree_.nodes_.resize(tree_.nodes_.size() - drop);
        NodeId id = add(NodeKind::Range, lo_start, pos_);
        at(id).lo = lo.cp;
        at(id).hi = hi.cp;
        members_.push_back(id);
      } else {
        members_.push_back(lo.node != kNoNode ? lo.node : literal(lo.cp, lo_start, lo_end));
      }
    }
  }

  // One class member as read: a plain character (`node` kNoNode) or an
  // escape's node (a Literal or a class escape).
  struct ClassChar {
    // Filled for an escaped literal too, so both ends of a range can be compared whichever way
    // they were written, and still after their nodes are dropped.
    char32_t cp = 0;
    NodeId node = kNoNode;
  };
  // On failure the result is a default ClassChar that looks like a plain character, so callers
  // must test failed() before using it.
  ClassChar parse_class_char() {
    ClassChar out;
    if (peek() == '\\') {
      const std::size_t start = pos_;
      const char e = peek(1);
      // These are assertions outside a class; inside one they match no character and are refused.
      if (e == 'b' || e == 'B' || e == 'A' || e == 'z') {
        fail(ErrorKind::Syntax, "unrecognized escape sequence", start);
        return out;
      }
      out.node = parse_escape(start, true);
      if (out.node != kNoNode && at(out.node).kind == NodeKind::Literal) out.cp = at(out.node).cp;
      return out;
    }
    auto c = next_char();
    if (c) out.cp = *c;
    return out;
  }

  // At "[:": an ASCII class such as [:alpha:] or [:^digit:] becomes a Posix
  // member; false (no error, position unchanged) when the text is not one.
  bool parse_posix() {
    // The search starts behind "[:", so the colon of the opening cannot serve as the closing one.
    const std::size_t close = p_.find(":]", pos_ + 2);
    if (close == std::string_view::npos) return false;
    std::string_view name = p_.substr(pos_ + 2, close - pos_ - 2);
    bool negated = false;
    if (name.starts_with('^')) {
      negated = true;
      name.remove_prefix(1);
    }
    // pos_ moves only after the name is known to be good, so a false return leaves the text for
    // parse_class() to read as a bracket.
    if (!posix_class_ranges(name)) return false;
    const std::size_t start = pos_;
    pos_ = close + 2;
    NodeId id = add(NodeKind::Posix, start, pos_);
    at(id).negated = negated;
    members_.push_back(id);
    return true;
  }

  // The node is kept by id because nodes_ may move while the rest of the pattern is read.
  struct PendingRef {
    NodeId id;
    bool by_name;
  };

  // A view of the caller's text, which must stay alive while the parser runs; the finished tree
  // has its own copy.
  std::string_view p_;
  const std::uint32_t nest_limit_;
  const bool full_;
  // "\b{chars}" is read (Options::char_word_edges, linear dialect).
  const bool char_edges_;
  // "\b{setN}" is read (Options::caller_sets, linear dialect).
  const bool caller_sets_;
  // "(?>" opens an atomic group (Options::atomic_groups, linear dialect).
  const bool atomic_groups_;
  std::size_t pos_ = 0;
  // The flags in force at pos_. Levels save and restore them, and add() copies them into each
  // node.
  Flags flags_;
  SyntaxTree tree_;
  std::vector<Level> levels_;
  // Shared by all open levels, each owning the items from its item_base up.
  std::vector<Item> items_;
  std::vector<NodeId> branches_;
  std::vector<NodeId> operands_;
  std::vector<NodeId> members_;
  // Holds the ids of one Concat at a time; a member so that its memory is reused.
  std::vector<NodeId> scratch_;
  std::vector<PendingRef> backrefs_;
  // A second result of finish_alternation(), valid until the next call; close_group() reads it at
  // once.
  std::uint32_t last_alt_depth_ = 0;
  bool has_err_ = false;
  Error err_;
};

}  // namespace detail

// Makes a new reader for each call, so no state passes from one pattern to the next.
std::expected<SyntaxTree, Error> parse_syntax(std::string_view pattern, const Options& options, Dialect dialect) {
  return detail::SyntaxParser(pattern, options, dialect).run();
}

// Cuts the name out of the node's source text, so the fixed lengths below must fit the spellings
// the parser accepts. Group names come from the table instead, and kinds without a name give an
// empty view.
std::string_view SyntaxTree::name(NodeId id) const {
  const SyntaxNode& n = nodes_[id];
  std::string_view t = text(id);
  switch (n.kind) {
    case NodeKind::Property:
      // "\p{Greek}" has 9 bytes: the name starts at 3 and is 9 - 4 = 5 long. The short form "\pL"
      // is all name from offset 2.
      t = t[2] == '{' ? t.substr(3, t.size() - 4) : t.substr(2);
      break;
    // "[:alpha:]" has 9 bytes, of which two at either end are delimiters, leaving 5.
    case NodeKind::Posix: t = t.substr(2, t.size() - 4); break;
    case NodeKind::Group:
      return n.group == GroupKind::Capture ? std::string_view(group_names_[n.capture_index]) : std::string_view();
    case NodeKind::BackRef:
      // A return, not a break, so a back-reference's name skips the caret removal below, which is
      // meant for negated classes.
      if (t.starts_with("\\k<")) return t.substr(3, t.size() - 4);
      if (t.starts_with("(?P=")) return t.substr(4, t.size() - 5);
      return {};
    default: return {};
  }
  if (t.starts_with('^')) t.remove_prefix(1);
  return t;
}

namespace {

// Indexed by the numeric value of NodeKind, so an enumerator that is added or moved needs the same
// change here.
constexpr const char* kKindNames[] = {"empty", "lit", "dot", "perl", "prop", "posix", "range", "bracket",
                                      "operand", "look", "group", "flags", "rep", "cat", "alt", "backref"};
constexpr const char* kAssertionNames[] = {"caret", "dollar", "text-start", "text-end", "text-end-newline",
                                           "word", "not-word", "word-start", "word-end", "word-start-half",
                                           "word-end-half", "word-chars"};
constexpr const char* kGroupNames[] = {"cap", "nocap", "atomic", "ahead", "not-ahead", "behind", "not-behind"};
constexpr const char* kOpNames[] = {"", "&&", "--", "~~"};

// Printable ASCII is written as it is and anything else as hex, so a newline appears as \x{A}.
// Eight hex digits with their wrapping and the terminator take 13 bytes, which the buffer holds.
void append_cp(std::string& out, char32_t c) {
  if (c >= 0x20 && c < 0x7F) {
    out.push_back(static_cast<char>(c));
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
    out.append(buf);
  }
}

}  // namespace

// Each node as kind[details](children), children separated by spaces.
// Pending work lives on a heap stack, so deep trees need no deep stack.
std::string SyntaxTree::dump() const {
  // For example, "ab|c" is written as alt(cat(lit:a lit:b) lit:c).
  std::string out;
  struct Item {
    NodeId node;       // written when not kNoNode
    const char* text;  // otherwise appended
  };
  std::vector<Item> todo{{root_, nullptr}};
  while (!todo.empty()) {
    const Item item = todo.back();
    todo.pop_back();
    if (item.node == kNoNode) {
      out.append(item.text);
      continue;
    }
    const SyntaxNode& n = nodes_[item.node];
    out.append(kKindNames[static_cast<int>(n.kind)]);
    switch (n.kind) {
      case NodeKind::Literal: out.push_back(':'); append_cp(out, n.cp); break;
      case NodeKind::Range:
        out.push_back(':');
        append_cp(out, n.lo);
        out.push_back('-');
        append_cp(out, n.hi);
        break;
      // The text without its backslash keeps the letter's case, so "\D" prints as perl:D and needs
      // no separate mark for negation.
      case NodeKind::Perl: out.append(":").append(text(item.node).substr(1)); break;
      case NodeKind::Property:
      case NodeKind::Posix:
        // name() has removed any caret, so negation comes from the node: "\P{L}" and "\p{^L}" both
        // print as prop:^L.
        out.append(n.negated ? ":^" : ":").append(name(item.node));
        break;
      case NodeKind::Bracket: if (n.negated) out.append(":^"); break;
      case NodeKind::ClassOperand: out.append(kOpNames[static_cast<int>(n.op)]); break;
      case NodeKind::Assertion: out.append(":").append(kAssertionNames[static_cast<int>(n.assertion)]); break;
      case NodeKind::Group:
        out.append(":").append(kGroupNames[static_cast<int>(n.group)]);
        if (n.group == GroupKind::Capture) out.append(std::to_string(n.capture_index));
        if (!name(item.node).empty()) out.append("<").append(name(item.node)).append(">");
        break;
      case NodeKind::Repeat:
        // Prints both bounds even for a fixed count, "{2,2}"; an open upper end is left blank, as
        // in "{1,}".
        out.append("{").append(std::to_string(n.min)).push_back(',');
        if (n.max != kUnbounded) out.append(std::to_string(n.max));
        out.append(n.lazy ? "}?" : "}");
        break;
      case NodeKind::BackRef: out.append(":").append(std::to_string(n.capture_index)); break;
      default: break;
    }
    if (n.child_count == 0) continue;
    out.push_back('(');
    // The stack gives back the last entry first, so the closing parenthesis goes in before the
    // children and comes out after the whole subtree.
    todo.push_back({kNoNode, ")"});
    const auto kids = children(item.node);
    // Children are pushed from last to first, each but the first with a space on top of it, so
    // they are written in source order with a space between neighbours.
    for (std::size_t i = kids.size(); i-- > 0;) {
      todo.push_back({kids[i], nullptr});
      if (i) todo.push_back({kNoNode, " "});
    }
  }
  return out;
}

}  // namespace vk::regex
