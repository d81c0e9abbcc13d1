// Pattern parser: text to HIR in one pass. Flags are tracked per group and
// applied while parsing; every limit (nesting, counts, names) is enforced as
// the text is read.
#include <algorithm>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>

#include "hir.hpp"
#include "vk/search/regex/classes.hpp"
#include "vk/unicode.hpp"

namespace vk::regex::detail {
namespace {

namespace u = vk::unicode;

// Largest count accepted in {n,m}; larger counts could never compile within
// any size limit, and the bound keeps the arithmetic in 32 bits.
constexpr std::uint32_t kMaxRepeatCount = 100000;
// Largest nesting limit a caller may set. Parsing, compiling and walking the
// HIR keep their per-level state on the heap, so the cap bounds work and
// memory, not stack depth.
constexpr std::uint32_t kMaxNestLimit = 1000;

// The parser copies this struct by value, so a group can save the flags and put them back when it
// closes. `i` folds case, `m` makes ^ and $ match at lines, `s` lets the dot take a newline, `U`
// swaps greediness, `u` selects Unicode classes and word edges, and `x` skips blanks and #
// comments.
struct Flags {
  bool i = false, m = false, s = false, U = false, u = true, x = false;
};

ClassSet to_class_set(const vk::regex::CodePointRanges& ranges) {
  std::vector<ClassRange> v;
  v.reserve(ranges.size());
  for (const auto& r : ranges) v.push_back({r.lo, r.hi});
  return ClassSet(std::move(v));
}

// An unknown property name comes back as nullopt, which parse_escape turns into a syntax error.
std::optional<ClassSet> unicode_property(std::string_view name) {
  auto ranges = vk::regex::unicode_class_ranges(name);
  if (!ranges) return std::nullopt;
  return to_class_set(*ranges);
}

// Expects the lower-case letter: anything but d or s is taken as the word class. parse_escape
// lowers \D, \S and \W first and negates the result itself.
ClassSet perl_class(char c, bool unicode) {
  using vk::regex::PerlClass;
  const PerlClass cls = c == 'd' ? PerlClass::Digit : c == 's' ? PerlClass::Space : PerlClass::Word;
  return to_class_set(vk::regex::perl_class_ranges(cls, unicode));
}

// Recursive calls are avoided: open groups and open classes sit in vectors. parse_alternation
// drives the parse and hands "(" to open_group, "[" to parse_class and a backslash to
// parse_escape_atom, all of which advance the shared pos_ and read flags_. A method that fails
// records the error with fail() and returns an empty value, so callers must check before using a
// result.
class Parser {
 public:
  // A larger request is cut down without an error: a nest_limit of 5000 becomes 1000.
  Parser(std::string_view p, const Options& o)
      : p_(p), nest_limit_(std::min(o.nest_limit, kMaxNestLimit)) {
    flags_.i = o.case_insensitive;
    flags_.m = o.multi_line;
    flags_.s = o.dot_matches_new_line;
    flags_.U = o.swap_greed;
    flags_.x = o.ignore_whitespace;
    flags_.u = o.unicode;
  }

  std::expected<ParsedPattern, Error> run() {
    // Entry 0 stands for the whole match, so the first group opened gets index 1. run() moves
    // names_ out at the end, so a Parser serves one pattern.
    names_.push_back("");
    HirPtr h = parse_alternation();
    if (failed()) return std::unexpected(err_);
    if (pos_ < p_.size()) {
      // Only an unmatched ")" stops the top level early.
      fail(ErrorKind::Syntax, "unopened group", pos_);
      return std::unexpected(err_);
    }
    return ParsedPattern{std::move(h), std::move(names_)};
  }

 private:
  bool failed() const { return has_err_; }
  // The first error is kept and later ones are dropped, so a caller that reports a more general
  // failure while backing out cannot hide the precise cause.
  void fail(ErrorKind kind, std::string msg, std::size_t at) {
    if (has_err_) return;
    has_err_ = true;
    err_.kind = kind;
    err_.message = std::move(msg);
    err_.offset = at;
  }
  bool at_end() const { return pos_ >= p_.size(); }
  // Returns '\0' past the end, so look-ahead tests against a real character are simply false
  // there. A NUL byte in the pattern gives the same value, so use at_end() or has() where the two
  // must be told apart.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  bool has(std::size_t ahead) const { return pos_ + ahead < p_.size(); }

  // Next code point of the pattern (the pattern may be any bytes; invalid
  // UTF-8 is an error).
  std::optional<char32_t> next_char() {
    auto d = u::decode_utf8(p_, pos_);
    if (!d) {
      fail(ErrorKind::Syntax, "pattern is not valid UTF-8", pos_);
      return std::nullopt;
    }
    pos_ += d->len;
    return d->cp;
  }

  // Reads flags_.x on each call, so (?x) takes effect right after its closing parenthesis. Group
  // names and the character after a backslash are read without it, which is why an escaped space
  // still means a space in this mode.
  void skip_space() {
    if (!flags_.x) return;
    while (!at_end()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '#') {
        while (!at_end() && peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  static HirPtr make(Hir::Kind k) {
    auto h = std::make_unique<Hir>();
    h->kind = k;
    return h;
  }
  HirPtr literal(char32_t c) {
    if (flags_.i) {
      ClassSet s;
      s.add(c, c);
      s.case_fold(flags_.u);
      // Folding a character without case variants, such as '1', leaves one single-character range,
      // and the node stays a Literal. For 'a' the set also holds 'A', so a Class is returned
      // instead.
      if (s.ranges().size() > 1 || s.ranges()[0].lo != s.ranges()[0].hi) return class_node(std::move(s));
    }
    auto h = make(Hir::Kind::Literal);
    h->literal = c;
    return h;
  }
  static HirPtr class_node(ClassSet s) {
    auto h = make(Hir::Kind::Class);
    h->cls = std::move(s);
    return h;
  }
  static HirPtr look_node(Look l) {
    auto h = make(Hir::Kind::Assertion);
    h->look = l;
    return h;
  }

  // An empty list gives an Empty node, so "a|" has a second branch that matches nothing. A single
  // item is returned without a Concat around it; the vector then still holds a null pointer, so it
  // must be cleared before it is reused.
  static HirPtr finish_concat(std::vector<HirPtr>& items) {
    if (items.empty()) return make(Hir::Kind::Empty);
    if (items.size() == 1) return std::move(items[0]);
    auto h = make(Hir::Kind::Concat);
    h->subs = std::move(items);
    return h;
  }

  // One open group (or the top level) while parsing: the alternation read
  // so far and what closing the group needs. Levels live on a heap stack, so
  // the parser's own stack use does not grow with the nesting.
  struct Level {
    Flags saved;  // flags at the start of the alternation
    std::vector<HirPtr> branches;
    std::vector<HirPtr> concat;
    // Nesting depth of each item of `concat` (repetitions add to it).
    std::vector<std::uint32_t> item_depth;
    std::uint32_t depth = 0;  // group depth
    // Deepest nesting seen in the branches finished so far. It starts at the group's own depth and
    // takes in item_depth at each "|" and at the close.
    std::uint32_t max_depth = 0;
    // Set right after a group such as (?i), so that "a(?i)*" is rejected instead of repeating the
    // "a" before the flags.
    bool last_was_flags = false;
    // Group only (not the top level).
    std::size_t group_start = 0;
    bool capture = true;
    std::uint32_t index = 0;
    std::string name;
    Flags outer;  // flags around the group, restored when it closes
  };

  // Ends the alternation of `level`: restores its flags and returns its HIR;
  // last_alt_depth_ receives its nesting depth.
  HirPtr finish_alternation(Level& level) {
    flags_ = level.saved;
    for (std::uint32_t d : level.item_depth) level.max_depth = std::max(level.max_depth, d);
    last_alt_depth_ = level.max_depth;
    HirPtr last = finish_concat(level.concat);
    // Without a "|" there are no stored branches, and the concatenation is returned with no
    // Alternate node around it.
    if (level.branches.empty()) return last;
    level.branches.push_back(std::move(last));
    auto h = make(Hir::Kind::Alternate);
    h->subs = std::move(level.branches);
    return h;
  }

  // Parses up to an unmatched ")" at the top level or the end.
  HirPtr parse_alternation() {
    std::vector<Level> levels(1);
    levels[0].saved = flags_;
    // Each pass reads one element: the end of a group, a "|", a repetition operator or an atom.
    // `concat` and `item_depth` of a level must grow and shrink together, since repetition reads
    // the back of both.
    while (!failed()) {
      Level& L = levels.back();
      skip_space();
      if (at_end() || peek() == ')') {
        // The top level stops at the end and at a stray ")" alike; run() tells them apart by
        // whether text is left.
        if (levels.size() == 1) break;
        // Close the innermost group.
        HirPtr inner = finish_alternation(L);
        // Must follow finish_alternation, which sets flags_ to the flags inside the group. With
        // "(?i:a)b" this line makes "b" case-sensitive again.
        flags_ = L.outer;
        // The innermost open group is reported, so "((a" gives offset 1, not 0.
        if (at_end()) {
          fail(ErrorKind::Syntax, "unclosed group", L.group_start);
          break;
        }
        ++pos_;
        // The parent's item carries the depth of what is inside it, so nested repetitions add up
        // across groups. In "(a*)*" the "a" has depth 1, "a*" has 2, the closed group keeps 2 and
        // the outer repetition gets 3.
        const std::uint32_t group_depth = std::max(L.depth, last_alt_depth_);
        HirPtr g;
        // A non-capturing group leaves no node of its own; its content goes straight into the
        // parent's list.
        if (!L.capture) {
          g = std::move(inner);
        } else {
          g = make(Hir::Kind::Capture);
          g->capture_index = L.index;
          g->name = std::move(L.name);
          g->subs.push_back(std::move(inner));
        }
        levels.pop_back();
        Level& parent = levels.back();
        parent.concat.push_back(std::move(g));
        parent.item_depth.push_back(group_depth);
        continue;
      }
      const std::size_t start = pos_;
      char c = peek();
      const std::uint32_t depth = L.depth;
      if (c == '|') {
        ++pos_;
        // flags_ is left alone here, so in "a(?i)b|c" the "c" is case-insensitive too. The clear()
        // below is needed because finish_concat can leave a null pointer behind.
        L.branches.push_back(finish_concat(L.concat));
        L.concat.clear();
        for (std::uint32_t d : L.item_depth) L.max_depth = std::max(L.max_depth, d);
        L.item_depth.clear();
        L.last_was_flags = false;
        continue;
      }
      if (c == '*' || c == '+' || c == '?' || c == '{') {
        // An empty `concat` covers the start of the pattern, of a group and of a branch, so "*a",
        // "(*a)" and "a|*b" all fail here.
        if (L.concat.empty() || L.last_was_flags) {
          fail(ErrorKind::Syntax, "repetition operator missing expression", start);
          break;
        }
        std::uint32_t min = 0, max = kUnbounded;
        ++pos_;
        if (c == '+') {
          min = 1;
        } else if (c == '?') {
          max = 1;
        } else if (c == '{') {
          if (!parse_counted(start, min, max)) break;
        }
        // Under x a blank may stand between the operator and its "?", so "a* ?" is lazy just like
        // "a*?".
        skip_space();
        bool greedy = true;
        if (peek() == '?') {
          ++pos_;
          greedy = false;
        }
        // Under U the meaning is mirrored: "a*" becomes lazy and "a*?" greedy.
        if (flags_.U) greedy = !greedy;
        // Stacked operators nest, as each one wraps the Repeat before it. In "a***" at the top
        // level the depths are 1, 2 and 3, so a limit of 2 fails at the third star.
        std::uint32_t d = L.item_depth.back() + 1;
        if (d > nest_limit_) {
          fail(ErrorKind::NestLimit, nest_message(), start);
          break;
        }
        auto rep = make(Hir::Kind::Repeat);
        rep->min = min;
        rep->max = max;
        rep->greedy = greedy;
        // The new node takes over the last item and then fills its place, so `concat` keeps its
        // length and stays in step with item_depth.
        rep->subs.push_back(std::move(L.concat.back()));
        L.concat.back() = std::move(rep);
        L.item_depth.back() = d;
        continue;
      }
      L.last_was_flags = false;
      if (c == '(') {
        bool is_flags = false;
        Level inner;
        if (!open_group(depth + 1, is_flags, inner)) break;
        if (is_flags) {
          L.last_was_flags = true;
          continue;
        }
        levels.push_back(std::move(inner));  // invalidates L
        continue;
      }
      if (c == '[') {
        std::optional<ClassSet> set = parse_class(depth + 1);
        if (!set) break;
        L.concat.push_back(class_node(std::move(*set)));
        // A class counts as one level however many brackets nest inside it; parse_class checks
        // those inner brackets against the limit itself.
        L.item_depth.push_back(depth + 1);
        continue;
      }
      HirPtr atom;
      if (c == '.') {
        ++pos_;
        ClassSet s;
        s.add(0, ClassSet::kMax);
        if (!flags_.s) {
          ClassSet nl;
          nl.add('\n', '\n');
          s.subtract(nl);
        }
        atom = class_node(std::move(s));
      } else if (c == '^') {
        ++pos_;
        // Without m, "^" and "$" give the same nodes as \A and \z.
        atom = look_node(flags_.m ? Look::StartLine : Look::Start);
      } else if (c == '$') {
        ++pos_;
        atom = look_node(flags_.m ? Look::EndLine : Look::End);
      } else if (c == '\\') {
        atom = parse_escape_atom();
      } else {
        // Decodes a whole code point, so a multi-byte character becomes one literal and a
        // following "*" repeats all of it. A "]" or "}" with no opening partner also lands here as
        // a plain character.
        auto ch = next_char();
        if (!ch) break;
        atom = literal(*ch);
      }
      // A failed escape returns a null atom; leaving here keeps it out of `concat`.
      if (failed()) break;
      L.concat.push_back(std::move(atom));
      L.item_depth.push_back(depth);
    }
    if (failed()) return nullptr;
    return finish_alternation(levels[0]);
  }

  std::string nest_message() const {
    return "exceeds the nesting limit of " + std::to_string(nest_limit_);
  }

  // Returns false both when there is no digit, with no error recorded, and when the count is too
  // large, with one recorded. Callers check failed() to tell these apart. `out` is written on
  // success.
  bool parse_decimal(std::uint32_t& out) {
    skip_space();
    std::size_t start = pos_;
    std::uint64_t v = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(peek() - '0');
      // Tested after each digit, so `v` stays at or below 100000 * 10 + 9 and cannot overflow,
      // however long the digit string is.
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

  // After "{": n}, n,} or n,m}.
  bool parse_counted(std::size_t start, std::uint32_t& min, std::uint32_t& max) {
    if (!parse_decimal(min)) {
      if (!failed()) {
        fail(ErrorKind::Syntax, at_end() ? "unclosed counted repetition" : "repetition quantifier expects a valid decimal", pos_);
      }
      return false;
    }
    // Covers the plain form, so {3} gives 3 and 3. With a comma `max` is replaced: {3,} gives 3
    // and kUnbounded, {3,5} gives 3 and 5.
    max = min;
    if (peek() == ',') {
      ++pos_;
      skip_space();
      if (peek() == '}') {
        max = kUnbounded;
      } else if (!parse_decimal(max)) {
        if (!failed()) {
          fail(ErrorKind::Syntax, at_end() ? "unclosed counted repetition" : "repetition quantifier expects a valid decimal", pos_);
        }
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

  // At "(": reads the group's opening up to its body. Sets is_flags for a
  // flag-only group "(?i)", which changes the flags of the enclosing group
  // and yields no item; otherwise fills `level` for the group's body.
  bool open_group(std::uint32_t depth, bool& is_flags, Level& level) {
    const std::size_t start = pos_;
    // Checked before the kind of group is known, so a flag-only group such as (?i) needs a free
    // level too.
    if (depth > nest_limit_) {
      fail(ErrorKind::NestLimit, nest_message(), start);
      return false;
    }
    ++pos_;
    std::optional<std::string> name;
    bool capture = true;
    // Taken before any flag is changed, so closing the group brings back the flags that held in
    // front of it.
    const Flags outer = flags_;
    if (peek() == '?') {
      ++pos_;
      char c = peek();
      // Must come before the test for a named group, because "(?<=" and "(?<!" begin like
      // "(?<name>".
      if (c == '=' || c == '!' || (c == '<' && (peek(1) == '=' || peek(1) == '!'))) {
        fail(ErrorKind::Unsupported, "look-around, including look-ahead and look-behind, is not supported", start);
        return false;
      }
      if (c == 'P' && (peek(1) == '=' || peek(1) == '>')) {
        fail(ErrorKind::Unsupported, "backreferences are not supported", start);
        return false;
      }
      if (c == 'P' && peek(1) == '<') {
        pos_ += 2;
        name = parse_group_name(start);
        if (!name) return false;
      } else if (c == '<') {
        pos_ += 1;
        name = parse_group_name(start);
        if (!name) return false;
      } else {
        // Flags: [imsUux-]* then ":" or ")".
        Flags f = flags_;
        // Flags before the dash are switched on and those after it off, so "(?i-sm)" sets i and
        // clears s and m. `dash_last` catches a dash with nothing after it, as in "(?i-)". The
        // changes gather in the copy `f` and reach flags_ once the list has ended.
        bool negate = false, any = false, dash_last = false;
        while (true) {
          if (at_end()) {
            fail(ErrorKind::Syntax, "unclosed group", start);
            return false;
          }
          char fc = peek();
          if (fc == ':' || fc == ')') break;
          bool v = !negate;
          switch (fc) {
            case 'i': f.i = v; break;
            case 'm': f.m = v; break;
            case 's': f.s = v; break;
            case 'U': f.U = v; break;
            case 'u': f.u = v; break;
            case 'x': f.x = v; break;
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
        if (dash_last) {
          fail(ErrorKind::Syntax, "expected flag but got end of flags", pos_);
          return false;
        }
        if (peek() == ')') {
          // Rejects "(?)". The same empty list before a colon is fine and makes "(?:" a plain
          // non-capturing group.
          if (!any && !negate) {
            fail(ErrorKind::Syntax, "empty flag group", start);
            return false;
          }
          ++pos_;
          // Stays in force until the enclosing level closes, including its later branches.
          flags_ = f;  // rest of the enclosing group
          is_flags = true;
          return true;
        }
        ++pos_;  // ':'
        flags_ = f;
        capture = false;
      }
    }
    std::uint32_t index = 0;
    if (capture) {
      // The largest index handed out is 0x7FFFFFFE. With two slots per group its end slot is 2 *
      // 0x7FFFFFFE + 1 = 0xFFFFFFFD, which still fits in 32 bits.
      if (names_.size() >= 0x7FFFFFFF) {
        fail(ErrorKind::TooManyPatterns, "too many capture groups", start);
        return false;
      }
      // The size before the push is the new group's index, so groups are numbered by their opening
      // parenthesis. "(a)(?P<x>b)" leaves names_ as "", "", "x", with indices 1 and 2. Adding the
      // name at the opening also catches a duplicate nested inside the group.
      index = static_cast<std::uint32_t>(names_.size());
      names_.push_back(name.value_or(""));
    }
    // By now flags_ already holds the group's own flags, unlike `outer`.
    level.saved = flags_;
    level.depth = depth;
    level.max_depth = depth;
    level.group_start = start;
    level.capture = capture;
    level.index = index;
    level.name = name.value_or("");
    level.outer = outer;
    return true;
  }

  // Starts just after "<" and ends just after ">". Blanks are not skipped, so a space in a name is
  // an error even under x.
  std::optional<std::string> parse_group_name(std::size_t group_start) {
    const std::size_t start = pos_;
    while (!at_end() && peek() != '>') {
      auto ch = next_char();
      if (!ch) return std::nullopt;
      char32_t c = *ch;
      // pos_ is already past `c`, so its encoded length is taken off to find where it began. The
      // first character must be a letter or "_"; digits, dots and brackets may follow, so "a1" is
      // accepted and "1a" is not.
      bool first = pos_ - u::utf8_length(c) == start;
      bool ok = c == '_' || (c < 0x80 ? ((c | 32) >= 'a' && (c | 32) <= 'z') : u::is_alphabetic(c)) ||
                (!first && ((c >= '0' && c <= '9') || c == '.' || c == '[' || c == ']'));
      if (!ok) {
        fail(ErrorKind::Syntax, "invalid capture group character", pos_ - u::utf8_length(c));
        return std::nullopt;
      }
    }
    if (at_end()) {
      fail(ErrorKind::Syntax, "unclosed capture group name", group_start);
      return std::nullopt;
    }
    std::string name(p_.substr(start, pos_ - start));
    ++pos_;  // '>'
    if (name.empty()) {
      fail(ErrorKind::Syntax, "empty capture group name", start);
      return std::nullopt;
    }
    // Unnamed groups are stored as "", but an empty name has been turned away just above, so they
    // cannot clash with it.
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
      fail(ErrorKind::Syntax, "duplicate capture group name", start);
      return std::nullopt;
    }
    return name;
  }

  // Escapes outside a class.
  HirPtr parse_escape_atom() {
    // pos_ is at the backslash. Assertions and unsupported forms are sorted out here, where they
    // differ from their treatment inside a class; the rest is shared through parse_escape.
    const std::size_t start = pos_;
    if (!has(1)) {
      fail(ErrorKind::Syntax, "incomplete escape sequence", start);
      return nullptr;
    }
    char c = peek(1);
    switch (c) {
      case 'b': pos_ += 2; return look_node(flags_.u ? Look::WordUnicode : Look::WordAscii);
      case 'B': pos_ += 2; return look_node(flags_.u ? Look::NotWordUnicode : Look::NotWordAscii);
      case 'A': pos_ += 2; return look_node(Look::Start);
      case 'z': pos_ += 2; return look_node(Look::End);
      default: break;
    }
    // Takes in \0 as well, so there is no octal notation.
    if (c >= '0' && c <= '9') {
      fail(ErrorKind::Unsupported, "backreferences are not supported", start);
      return nullptr;
    }
    if (c == 'k' || c == 'g') {
      fail(ErrorKind::Unsupported, "backreferences are not supported", start);
      return nullptr;
    }
    std::optional<ClassSet> set;
    std::optional<char32_t> ch;
    if (!parse_escape(start, set, ch)) return nullptr;
    if (set) return class_node(std::move(*set));
    return literal(*ch);
  }

  // Escapes that denote a character or a class (valid in and out of
  // classes). Exactly one of `set` and `ch` is filled on success.
  bool parse_escape(std::size_t start, std::optional<ClassSet>& set, std::optional<char32_t>& ch) {
    pos_ += 1;  // backslash
    if (at_end()) {
      fail(ErrorKind::Syntax, "incomplete escape sequence", start);
      return false;
    }
    char c = peek();
    switch (c) {
      case 'd': case 's': case 'w':
        ++pos_;
        set = perl_class(c, flags_.u);
        if (flags_.i) set->case_fold(flags_.u);
        return true;
      case 'D': case 'S': case 'W':
        ++pos_;
        // Adding 32 turns the upper-case ASCII letter into its lower-case form, 'D' (68) into 'd'
        // (100).
        set = perl_class(static_cast<char>(c + 32), flags_.u);
        if (flags_.i) set->case_fold(flags_.u);
        set->negate();
        return true;
      case 'p': case 'P': {
        ++pos_;
        std::string_view name;
        std::size_t name_at = pos_;
        if (peek() == '{') {
          std::size_t close = p_.find('}', pos_);
          if (close == std::string_view::npos) {
            fail(ErrorKind::Syntax, "unclosed Unicode class name", start);
            return false;
          }
          name = p_.substr(pos_ + 1, close - pos_ - 1);
          pos_ = close + 1;
        } else {
          if (at_end()) {
            fail(ErrorKind::Syntax, "incomplete escape sequence", start);
            return false;
          }
          auto one = next_char();
          if (!one) return false;
          // The one-letter form, as in \pL. The slice spans every byte of the decoded character.
          name = p_.substr(name_at, pos_ - name_at);
        }
        bool negated = c == 'P';
        // A caret inside the braces flips the sense again, so \P{^L} means the same as \p{L}.
        if (name.starts_with('^')) {
          negated = !negated;
          name.remove_prefix(1);
        }
        auto prop = unicode_property(name);
        if (!prop) {
          fail(ErrorKind::Syntax, "Unicode property not found", start);
          return false;
        }
        // Folding has to come before negation. Under (?i), \P{Lu} first widens the upper-case
        // letters to their lower-case partners and then excludes both; the other way round, 'a'
        // would bring 'A' back in.
        if (flags_.i) prop->case_fold(flags_.u);
        if (negated) prop->negate();
        set = std::move(*prop);
        return true;
      }
      case 'n': ++pos_; ch = U'\n'; return true;
      case 't': ++pos_; ch = U'\t'; return true;
      case 'r': ++pos_; ch = U'\r'; return true;
      case 'f': ++pos_; ch = U'\f'; return true;
      case 'v': ++pos_; ch = U'\v'; return true;
      case 'a': ++pos_; ch = U'\a'; return true;
      case 'x': case 'u': case 'U': {
        ++pos_;
        auto v = parse_hex(start, c == 'x' ? 2 : c == 'u' ? 4 : 8);
        if (!v) return false;
        ch = *v;
        return true;
      }
      default: break;
    }
    unsigned char uc = static_cast<unsigned char>(c);
    bool alnum = (uc >= '0' && uc <= '9') || ((uc | 32) >= 'a' && (uc | 32) <= 'z');
    // The remaining ASCII characters stand for themselves, as in "\." or "\]". Letters and digits
    // not handled above, "\<", "\>" and non-ASCII characters are errors.
    if (uc < 0x80 && !alnum && c != '<' && c != '>') {
      ++pos_;
      ch = static_cast<char32_t>(uc);
      return true;
    }
    fail(ErrorKind::Syntax, "unrecognized escape sequence", start);
    return false;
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
        int d = hexval(peek());
        // The cap of 8 digits keeps `v` within 32 bits, and leading zeros count towards it.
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
      // Takes exactly `digits` digits and leaves what follows, so "\x414" is 'A' (4 * 16 + 1 = 65)
      // and then a literal "4".
      for (int i = 0; i < digits; ++i) {
        int d = at_end() ? -1 : hexval(peek());
        if (d < 0) {
          fail(ErrorKind::Syntax, at_end() ? "incomplete escape sequence" : "invalid hexadecimal digit", pos_);
          return std::nullopt;
        }
        v = v * 16 + static_cast<std::uint64_t>(d);
        ++pos_;
      }
    }
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      fail(ErrorKind::Syntax, "hexadecimal literal is not a Unicode scalar value", start);
      return std::nullopt;
    }
    return static_cast<char32_t>(v);
  }

  // At "[". Returns the class, case folded under (?i). Nested classes are
  // kept on a heap stack, one entry per open "[".
  std::optional<ClassSet> parse_class(std::uint32_t depth) {
    // Set operations are left-associative and bind looser than union.
    enum class Op { None, And, Minus, Xor };
    // One open bracket. `cur` collects the union being read, `lhs` holds the result of the
    // operators so far, and `pending` is the operator that will join them. In "[a-z&&[^aeiou]]"
    // the "&&" moves a-z into `lhs`, the inner class fills the new `cur`, and the final "]"
    // intersects the two.
    struct Open {
      std::size_t start = 0;
      bool negated = false;
      Op pending = Op::None;
      ClassSet lhs, cur;
      // While set, a "]" is an ordinary member, so "[]a]" holds "]" and "a".
      bool first = true;
    };
    std::vector<Open> open;
    auto push = [&]() -> bool {
      // `depth` already counts the outermost bracket. For "[[a]]" at the top level the checks see
      // 1 + 0 and then 1 + 1, so a limit of 1 stops at the second bracket.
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
      open.push_back(std::move(o));
      return true;
    };
    // Folds the finished operand into `lhs` and starts an empty one. Running it at each operator
    // is what makes them left-associative: "[a-d--b--c]" removes b, then c, and leaves a and d.
    auto apply = [](Open& o) {
      switch (o.pending) {
        case Op::None: o.lhs = std::move(o.cur); break;
        case Op::And: o.lhs.intersect(o.cur); break;
        case Op::Minus: o.lhs.subtract(o.cur); break;
        case Op::Xor: o.lhs.symmetric_difference(o.cur); break;
      }
      o.cur = ClassSet();
    };
    if (!push()) return std::nullopt;
    while (true) {
      Open& o = open.back();
      skip_space();
      if (at_end()) {
        fail(ErrorKind::Syntax, "unclosed character class", o.start);
        return std::nullopt;
      }
      char c = peek();
      if (c == ']' && !o.first) {
        ++pos_;
        apply(o);
        // Case folding comes before negation: (?i)[^a] excludes A too.
        if (flags_.i) o.lhs.case_fold(flags_.u);
        if (o.negated) o.lhs.negate();
        // Moved out before pop_back destroys the entry that `o` refers to.
        ClassSet done = std::move(o.lhs);
        open.pop_back();
        if (open.empty()) return done;
        // A nested class joins the operand its parent is reading, just as a single character
        // would.
        open.back().cur.add_set(done);
        continue;
      }
      o.first = false;
      // Only doubled signs are operators; a single "&" or "~" is an ordinary member.
      if ((c == '&' && peek(1) == '&') || (c == '-' && peek(1) == '-') || (c == '~' && peek(1) == '~')) {
        pos_ += 2;
        apply(o);
        o.pending = c == '&' ? Op::And : c == '-' ? Op::Minus : Op::Xor;
        continue;
      }
      if (c == '[') {
        // Text that merely looks like a POSIX class falls through and is read as a nested class.
        if (peek(1) == ':') {
          if (auto posix = parse_posix()) {
            o.cur.add_set(*posix);
            continue;
          }
          if (failed()) return std::nullopt;
        }
        if (!push()) return std::nullopt;  // invalidates o
        continue;
      }
      // A single item: a character (possibly the start of a range) or an
      // escaped class.
      std::optional<char32_t> lo;
      if (!parse_class_char(lo, o.cur)) return std::nullopt;
      skip_space();
      if (!lo) {
        // A class escape was added; it cannot start a range.
        if (peek() == '-' && has(1) && peek(1) != ']' && peek(1) != '-') {
          fail(ErrorKind::Syntax, "invalid range boundary, must be a literal", pos_);
          return std::nullopt;
        }
        continue;
      }
      // A dash before "]" is literal, as in "[a-]", and a double dash is left for the set
      // difference. has(1) is needed because peek(1) yields '\0' at the end, which would pass the
      // other tests.
      if (peek() == '-' && peek(1) != ']' && peek(1) != '-' && has(1)) {
        std::size_t dash = pos_;
        ++pos_;
        skip_space();
        std::optional<char32_t> hi;
        // Takes the set when the upper bound is a class escape, as in "[a-\d]"; it is then
        // dropped, since the empty `hi` leads to an error.
        ClassSet dummy;
        if (peek() == '[') {
          fail(ErrorKind::Syntax, "invalid range boundary, must be a literal", pos_);
          return std::nullopt;
        }
        if (!parse_class_char(hi, dummy)) return std::nullopt;
        if (!hi) {
          fail(ErrorKind::Syntax, "invalid range boundary, must be a literal", dash);
          return std::nullopt;
        }
        if (*hi < *lo) {
          fail(ErrorKind::Syntax, "invalid character class range, the start must be <= the end", dash);
          return std::nullopt;
        }
        o.cur.add(*lo, *hi);
      } else {
        o.cur.add(*lo, *lo);
      }
    }
  }

  // One class member: a literal character (returned in `ch`) or an escape
  // that denotes a class (added to `into`, `ch` stays empty).
  bool parse_class_char(std::optional<char32_t>& ch, ClassSet& into) {
    // Characters are returned unfolded; parse_class folds the whole set when the bracket closes.
    if (peek() == '\\') {
      const std::size_t start = pos_;
      if (peek(1) == 'b' || peek(1) == 'B' || peek(1) == 'A' || peek(1) == 'z') {
        fail(ErrorKind::Syntax, "unrecognized escape sequence", start);
        return false;
      }
      std::optional<ClassSet> set;
      if (!parse_escape(start, set, ch)) return false;
      if (set) into.add_set(*set);
      return true;
    }
    auto c = next_char();
    if (!c) return false;
    ch = *c;
    return true;
  }

  // At "[:": an ASCII class such as [:alpha:] or [:^digit:]; nullopt (and
  // no error, position unchanged) when the text is not one.
  std::optional<ClassSet> parse_posix() {
    // For "[:^digit:]" at offset 0 the ":]" is found at 8, the name is the 6 bytes from offset 2,
    // and pos_ ends at 10. pos_ moves only once the name is known, so the caller can read the same
    // text again as a nested class.
    std::size_t close = p_.find(":]", pos_ + 2);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view name = p_.substr(pos_ + 2, close - pos_ - 2);
    bool negated = false;
    if (name.starts_with('^')) {
      negated = true;
      name.remove_prefix(1);
    }
    auto ranges = vk::regex::posix_class_ranges(name);
    if (!ranges) return std::nullopt;
    ClassSet s = to_class_set(*ranges);
    if (negated) s.negate();
    pos_ = close + 2;
    return s;
  }

  // A view, so the pattern's text must outlive the Parser.
  std::string_view p_;
  const std::uint32_t nest_limit_;
  // Counted in bytes, as are the offsets in errors.
  std::size_t pos_ = 0;
  Flags flags_;
  // Indexed by group number, with "" for groups that have no name.
  std::vector<std::string> names_;
  // Second result of finish_alternation; the next call overwrites it, so read it straight away.
  std::uint32_t last_alt_depth_ = 0;
  bool has_err_ = false;
  Error err_;
};

// Writes the readable form of `root`. Pending work (a node to write, or text
// that closes one) is kept on a heap stack, so deep trees need no deep stack.
void dump_into(const Hir& root, std::string& out) {
  auto cp = [&out](char32_t c) {
    // The longest output, "\x{" with 8 digits and "}", takes 12 characters and the terminator,
    // which fits in 16.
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
    // Copied, because the pop and the pushes below would leave a reference dangling.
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
        // An unbounded maximum is left blank and a "?" marks a lazy repetition, so "a*?" is
        // written as rep{0,}?(lit(a)).
        out.append("rep{").append(std::to_string(h.min)).push_back(',');
        if (h.max != kUnbounded) out.append(std::to_string(h.max));
        out.append(h.greedy ? "}(" : "}?(");
        // The stack hands out the newest entry first, so the closing text goes in before the child
        // it follows.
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
      case Hir::Kind::Concat:
      case Hir::Kind::Alternate: {
        const bool cat = h.kind == Hir::Kind::Concat;
        out.append(cat ? "cat(" : "alt(");
        todo.push_back({nullptr, ")"});
        // Runs from the last child to the first so that they come off in order. Each separator is
        // pushed after the child on its right and so is written before it: "ab" becomes cat(lit(a)
        // lit(b)).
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

// Builds a fresh Parser for each pattern, so no flags, names or errors carry over between calls.
std::expected<ParsedPattern, Error> parse_pattern(std::string_view pattern, const Options& options) {
  return Parser(pattern, options).run();
}

std::string dump_hir(const Hir& hir) {
  std::string out;
  dump_into(hir, out);
  return out;
}

}  // namespace vk::regex::detail
