#include "pcre2_translate.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "char_set.hpp"
#include "vk/search/regex_set/backtrack.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set::detail {
namespace {

namespace u = vk::unicode;

// Repetition counts above this are refused, as PCRE2 refuses them.
constexpr std::uint32_t kMaxRepeat = 65535;
// Classes longer than this are defined once and called as subroutines:
// PCRE2 limits a compiled pattern to 64 KiB, and \w alone spells out
// hundreds of ranges.
constexpr std::size_t kInlineClassBytes = 256;

struct Flags {
  bool i = false;  // case-insensitive
  bool m = false;  // multi-line anchors
  bool s = false;  // "." matches "\n"
  bool U = false;  // greediness swapped
  bool u = true;   // Unicode classes and folding
  bool x = false;  // blanks and comments ignored
};

// A bracket class as parsed: the members, plus PCRE2 script items (\p{Greek})
// that the Unicode layer has no table for and that PCRE2 resolves itself.
struct ParsedClass {
  CharSet set;
  std::string pcre2_items;
};

void append_hex(std::string& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(cp));
  out += buf;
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

bool is_surrogate_only(const CharSet& set) {
  return set.minus(CharSet::range(0xD800, 0xDFFF)).empty();
}

std::string class_text(const CharSet& set, bool negated, const std::string& pcre2_items = {}) {
  bool empty = is_surrogate_only(set) && pcre2_items.empty();
  if (empty) return negated ? "[\\x{0}-\\x{10FFFF}]" : "[^\\x{0}-\\x{10FFFF}]";
  std::string out = negated ? "[^" : "[";
  append_ranges(out, set);
  out += pcre2_items;
  out += ']';
  return out;
}

class Translator {
 public:
  Translator(std::string_view pattern, const std::map<std::string, int>* names)
      : p_(pattern), names_(names) {}

  std::expected<std::string, std::string> run() {
    while (pos_ < p_.size()) {
      if (!step()) return std::unexpected(error_);
    }
    if (!stack_.empty()) return fail("unclosed group");
    if (max_backref_ > captures_) return fail("invalid backreference: no group " + std::to_string(max_backref_));
    if (!defined_.empty()) {
      // Large classes are written once and called as subroutines. The named
      // groups come after every group of the pattern, so its numbering stays.
      out_ += "(?(DEFINE)";
      for (std::size_t k = 0; k < defined_.size(); ++k) out_ += "(?<vkc" + std::to_string(k) + ">" + defined_[k] + ")";
      out_ += ')';
    }
    return out_;
  }

  const std::map<std::string, int>& collected_names() const { return collected_; }

 private:
  struct Frame {
    Flags saved;
    std::size_t out_start;
  };

  std::unexpected<std::string> fail(std::string message) {
    error_ = std::move(message);
    return std::unexpected(error_);
  }
  bool error(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool at_end() const { return pos_ >= p_.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0';
  }
  bool starts(std::string_view s) const { return p_.substr(pos_).starts_with(s); }

  std::optional<char32_t> next_char() {
    auto d = u::decode_utf8(p_, pos_);
    if (!d) return std::nullopt;
    pos_ += d->len;
    return d->cp;
  }

  // In extended mode blanks and "#" comments between items are ignored.
  bool skip_extended() {
    if (!flags_.x) return false;
    bool skipped = false;
    while (!at_end()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
        skipped = true;
      } else if (c == '#') {
        while (!at_end() && peek() != '\n') ++pos_;
        skipped = true;
      } else {
        break;
      }
    }
    return skipped;
  }

  void begin_atom() {
    atom_start_ = out_.size();
    have_atom_ = true;
    atom_quantified_ = false;
  }
  void emit_atom(std::string_view text) {
    begin_atom();
    out_ += text;
  }
  void no_atom() { have_atom_ = false; }

  // A class as an atom: short classes inline, long ones as a subroutine call.
  std::string class_atom(std::string text) {
    if (text.size() <= kInlineClassBytes) return text;
    auto it = std::find(defined_.begin(), defined_.end(), text);
    std::size_t k = static_cast<std::size_t>(it - defined_.begin());
    if (it == defined_.end()) defined_.push_back(std::move(text));
    return "(?&vkc" + std::to_string(k) + ")";
  }

  void emit_set(const CharSet& set, bool negated = false) { emit_atom(class_atom(class_text(set, negated))); }

  void emit_literal(char32_t cp) {
    if (flags_.i) {
      CharSet folded = CharSet::single(cp).case_fold(flags_.u);
      if (folded.ranges().size() != 1 || folded.ranges()[0].lo != folded.ranges()[0].hi) {
        emit_set(folded);
        return;
      }
    }
    begin_atom();
    if ((cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) {
      out_ += static_cast<char>(cp);
    } else if (cp > 0x20 && cp < 0x7F) {
      out_ += '\\';
      out_ += static_cast<char>(cp);
    } else {
      append_hex(out_, cp);
    }
  }

  CharSet word_set() const { return perl_class(PerlClass::Word, flags_.u); }

  bool step() {
    if (skip_extended()) return true;
    char c = peek();
    switch (c) {
      case '(': return open_group();
      case ')': return close_group();
      case '|':
        ++pos_;
        out_ += '|';
        no_atom();
        return true;
      case '*': ++pos_; return quantifier(0, std::nullopt);
      case '+': ++pos_; return quantifier(1, std::nullopt);
      case '?': ++pos_; return quantifier(0, 1);
      case '{': return counted_quantifier();
      case '[': {
        auto cls = parse_class();
        if (!cls) return false;
        emit_atom(class_atom(std::move(*cls)));
        return true;
      }
      case '.':
        ++pos_;
        emit_atom(flags_.s ? "[\\x{0}-\\x{10FFFF}]" : "[^\\n]");
        return true;
      case '^':
        ++pos_;
        emit_atom(flags_.m ? "(?<![^\\n])" : "(?:\\A)");
        return true;
      case '$':
        ++pos_;
        emit_atom(flags_.m ? "(?![^\\n])" : "(?:\\z)");
        return true;
      case '\\': return escape();
      default: {
        auto cp = next_char();
        if (!cp) return error("pattern is not valid UTF-8");
        emit_literal(*cp);
        return true;
      }
    }
  }

  bool quantifier(std::uint32_t min, std::optional<std::uint32_t> max) {
    if (!have_atom_) return error("repetition operator missing expression");
    bool lazy = false;
    if (peek() == '?') {
      ++pos_;
      lazy = true;
    }
    if (flags_.U) lazy = !lazy;
    if (atom_quantified_) {
      // A repetition of a repetition: PCRE2 would read "a*+" as possessive.
      out_.insert(atom_start_, "(?:");
      out_ += ')';
    }
    if (min == 0 && max == std::optional<std::uint32_t>(std::nullopt)) {
      out_ += '*';
    } else if (min == 1 && !max) {
      out_ += '+';
    } else if (min == 0 && max == 1u) {
      out_ += '?';
    } else {
      out_ += '{' + std::to_string(min);
      if (!max) out_ += ',';
      else if (*max != min) out_ += ',' + std::to_string(*max);
      out_ += '}';
    }
    if (lazy) out_ += '?';
    atom_quantified_ = true;
    return true;
  }

  std::optional<std::uint32_t> read_decimal() {
    std::size_t start = pos_;
    std::uint64_t v = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      v = v * 10 + static_cast<unsigned>(peek() - '0');
      if (v > kMaxRepeat) return std::nullopt;
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return static_cast<std::uint32_t>(v);
  }

  // Blanks inside a counted repetition are allowed in extended mode only.
  void skip_blanks() {
    if (!flags_.x) return;
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  bool counted_quantifier() {
    ++pos_;  // "{"
    skip_blanks();
    auto min = read_decimal();
    if (!min) return error("repetition quantifier expects a valid decimal");
    skip_blanks();
    std::optional<std::uint32_t> max = min;
    if (peek() == ',') {
      ++pos_;
      skip_blanks();
      if (peek() == '}') {
        max.reset();
      } else {
        max = read_decimal();
        if (!max) return error("repetition quantifier expects a valid decimal");
        skip_blanks();
      }
    }
    if (peek() != '}') return error("unclosed counted repetition");
    ++pos_;
    if (max && *max < *min) return error("invalid repetition count range");
    return quantifier(*min, max);
  }

  bool open_group() {
    if (stack_.size() >= kNestingLimit) return error("exceeds the nesting limit of " + std::to_string(kNestingLimit));
    std::size_t group_pos = out_.size();
    ++pos_;  // "("
    if (peek() != '?') {
      ++captures_;
      stack_.push_back({flags_, group_pos});
      out_ += '(';
      no_atom();
      return true;
    }
    ++pos_;  // "?"
    std::string opener;
    if (peek() == ':') {
      ++pos_;
      opener = "(?:";
    } else if (peek() == '=' || peek() == '!') {
      opener = std::string("(?") + peek();
      ++pos_;
    } else if (peek() == '>') {
      ++pos_;
      opener = "(?>";
    } else if (starts("<=") || starts("<!")) {
      opener = std::string("(?<") + peek(1);
      pos_ += 2;
    } else if (starts("P<") || peek() == '<') {
      pos_ += peek() == 'P' ? 2 : 1;
      std::size_t end = p_.find('>', pos_);
      if (end == std::string_view::npos || end == pos_) return error("invalid capture group name");
      std::string name(p_.substr(pos_, end - pos_));
      for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.' || ch == '[' || ch == ']'))
          return error("invalid capture group name");
      pos_ = end + 1;
      ++captures_;
      if (collected_.contains(name)) return error("duplicate capture group name");
      collected_[name] = captures_;
      stack_.push_back({flags_, group_pos});
      out_ += '(';
      no_atom();
      return true;
    } else {
      return flag_group(group_pos);
    }
    stack_.push_back({flags_, group_pos});
    out_ += opener;
    no_atom();
    return true;
  }

  bool flag_group(std::size_t group_pos) {
    Flags f = flags_;
    bool negate = false;
    bool any = false;
    while (!at_end() && peek() != ':' && peek() != ')') {
      char c = peek();
      ++pos_;
      bool v = !negate;
      switch (c) {
        case '-':
          if (negate) return error("repeated negation in flag group");
          negate = true;
          continue;
        case 'i': f.i = v; break;
        case 'm': f.m = v; break;
        case 's': f.s = v; break;
        case 'U': f.U = v; break;
        case 'u': f.u = v; break;
        case 'x': f.x = v; break;
        default: return error("unrecognized flag");
      }
      any = true;
    }
    if (at_end()) return error("unclosed group");
    if (!any && negate) return error("expected flag after negation");
    if (peek() == ')') {
      ++pos_;
      flags_ = f;
      no_atom();
      return true;
    }
    ++pos_;  // ":"
    stack_.push_back({flags_, group_pos});
    flags_ = f;
    out_ += "(?:";
    no_atom();
    return true;
  }

  bool close_group() {
    if (stack_.empty()) return error("unopened group");
    ++pos_;
    Frame fr = stack_.back();
    stack_.pop_back();
    out_ += ')';
    flags_ = fr.saved;
    atom_start_ = fr.out_start;
    have_atom_ = true;
    atom_quantified_ = false;
    return true;
  }

  void emit_boundary(std::string_view kind) {
    std::string w = class_atom(class_text(word_set(), false));
    std::string t;
    if (kind == "b") t = "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
    else if (kind == "B") t = "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
    else if (kind == "start") t = "(?:(?<!" + w + ")(?=" + w + "))";
    else if (kind == "end") t = "(?:(?<=" + w + ")(?!" + w + "))";
    else if (kind == "start-half") t = "(?:(?<!" + w + "))";
    else t = "(?:(?!" + w + "))";  // end-half
    emit_atom(t);
  }

  // Reads the hex digits of \x, \u or \U: a braced form or exactly `digits`.
  std::optional<char32_t> hex_escape(int digits) {
    std::uint32_t v = 0;
    if (peek() == '{') {
      ++pos_;
      std::size_t start = pos_;
      while (!at_end() && peek() != '}') {
        char c = peek();
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0 || pos_ - start >= 8) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
        ++pos_;
      }
      if (at_end() || pos_ == start) return std::nullopt;
      ++pos_;
    } else {
      for (int k = 0; k < digits; ++k) {
        char c = peek();
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0 || at_end()) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
        ++pos_;
      }
    }
    if (v > kMaxCodePoint || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return v;
  }

  // A single-character escape after "\" (pos_ at the escape letter), or
  // nullopt with no input consumed when the escape is not one.
  std::optional<char32_t> char_escape(bool& failed) {
    failed = false;
    char e = peek();
    switch (e) {
      case 'n': ++pos_; return U'\n';
      case 't': ++pos_; return U'\t';
      case 'r': ++pos_; return U'\r';
      case 'f': ++pos_; return U'\f';
      case 'v': ++pos_; return U'\v';
      case 'a': ++pos_; return U'\a';
      case 'x':
      case 'u':
      case 'U': {
        ++pos_;
        auto v = hex_escape(e == 'x' ? 2 : e == 'u' ? 4 : 8);
        if (!v) failed = true;
        return v;
      }
      default: break;
    }
    // Any ASCII punctuation or the space may be escaped to stand for itself.
    unsigned char b = static_cast<unsigned char>(e);
    if (b < 0x80 && !std::isalnum(b) && b >= 0x20 && b != 0x7F) {
      ++pos_;
      return static_cast<char32_t>(b);
    }
    return std::nullopt;
  }

  // \p / \P after "\" (pos_ at "p" or "P"): the class, or an error.
  std::optional<ParsedClass> property_escape(bool& negated) {
    negated = peek() == 'P';
    ++pos_;
    std::string name;
    if (peek() == '{') {
      std::size_t end = p_.find('}', pos_);
      if (end == std::string_view::npos) {
        error("unclosed Unicode class name");
        return std::nullopt;
      }
      name.assign(p_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
    } else {
      auto cp = next_char();
      if (!cp || *cp > 0x7F) {
        error("invalid Unicode class name");
        return std::nullopt;
      }
      name = static_cast<char>(*cp);
    }
    if (name.starts_with("^")) {
      negated = !negated;
      name.erase(0, 1);
    }
    if (!flags_.u) {
      error("Unicode classes are not allowed when Unicode mode is disabled");
      return std::nullopt;
    }
    if (auto set = unicode_property(name)) {
      return ParsedClass{flags_.i ? set->case_fold(true) : *set, {}};
    }
    error("unrecognized Unicode class name");
    return std::nullopt;
  }

  bool escape() {
    ++pos_;  // "\"
    if (at_end()) return error("incomplete escape sequence");
    char e = peek();
    switch (e) {
      case 'd': case 'D': case 'w': case 'W': case 's': case 'S': {
        ++pos_;
        PerlClass cls = (e == 'd' || e == 'D') ? PerlClass::Digit
                        : (e == 'w' || e == 'W') ? PerlClass::Word : PerlClass::Space;
        emit_set(perl_class(cls, flags_.u), e == 'D' || e == 'W' || e == 'S');
        return true;
      }
      case 'p': case 'P': {
        bool negated = false;
        auto cls = property_escape(negated);
        if (!cls) return false;
        if (!cls->pcre2_items.empty()) {
          std::string t = cls->pcre2_items;
          if (negated) t[1] = 'P';
          emit_atom(t);
        } else {
          emit_set(cls->set, negated);
        }
        return true;
      }
      case 'b': {
        ++pos_;
        // "\b{start}" and its kin name a boundary; any other "{" after
        // "\b" opens a counted repetition of "\b", as in the linear-time
        // engine.
        if (peek() == '{') {
          std::size_t end = p_.find('}', pos_);
          std::string_view kind = end == std::string_view::npos ? std::string_view()
                                                                : p_.substr(pos_ + 1, end - pos_ - 1);
          if (kind == "start" || kind == "end" || kind == "start-half" || kind == "end-half") {
            pos_ = end + 1;
            emit_boundary(kind);
            return true;
          }
        }
        emit_boundary("b");
        return true;
      }
      case 'B': ++pos_; emit_boundary("B"); return true;
      case '<': ++pos_; emit_boundary("start"); return true;
      case '>': ++pos_; emit_boundary("end"); return true;
      case 'A': ++pos_; emit_atom("(?:\\A)"); return true;
      case 'z': ++pos_; emit_atom("(?:\\z)"); return true;
      case 'Z': ++pos_; emit_atom("(?:\\Z)"); return true;
      case 'k': {
        ++pos_;
        if (peek() != '<') return error("invalid backreference");
        std::size_t end = p_.find('>', pos_);
        if (end == std::string_view::npos) return error("invalid backreference");
        std::string name(p_.substr(pos_ + 1, end - pos_ - 1));
        pos_ = end + 1;
        int number = 0;
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
          if (name.size() > 5) return error("invalid backreference");
          number = std::stoi(name);
        } else if (names_ != nullptr) {
          auto it = names_->find(name);
          if (it == names_->end()) return error("invalid group name in backreference: " + name);
          number = it->second;
        } else {
          number = 1;  // first pass: names are not known yet
        }
        return backreference(number);
      }
      default: break;
    }
    if (e >= '1' && e <= '9') {
      std::uint32_t number = 0;
      while (!at_end() && peek() >= '0' && peek() <= '9') {
        number = number * 10 + static_cast<unsigned>(peek() - '0');
        if (number > 65535) return error("invalid backreference");
        ++pos_;
      }
      return backreference(static_cast<int>(number));
    }
    bool failed = false;
    auto cp = char_escape(failed);
    if (failed) return error("invalid escape sequence");
    if (!cp) return error("unrecognized escape sequence");
    emit_literal(*cp);
    return true;
  }

  bool backreference(int number) {
    if (number <= 0) return error("invalid backreference");
    max_backref_ = std::max(max_backref_, number);
    std::string t = flags_.i ? "(?i:\\g{" : "(?:\\g{";
    t += std::to_string(number) + "})";
    emit_atom(t);
    return true;
  }

  // ---------------------------------------------------------------- classes

  // Parses a bracket class at pos_ ("[") and returns its PCRE2 text.
  std::optional<std::string> parse_class() {
    bool negated = false;
    auto cls = bracket(negated, /*nested=*/false);
    if (!cls) return std::nullopt;
    return class_text(cls->set, negated, cls->pcre2_items);
  }

  void skip_class_blanks() {
    if (!flags_.x) return;
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  // One bracket class from "[" to its "]". For a nested class negation and
  // case folding are applied here; for the outer class the negation is left
  // to the caller so that PCRE2 script items can share it.
  std::optional<ParsedClass> bracket(bool& negated_out, bool nested) {
    if (++class_depth_ > static_cast<int>(kNestingLimit)) {
      error("exceeds the nesting limit of " + std::to_string(kNestingLimit));
      return std::nullopt;
    }
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{class_depth_};
    ++pos_;  // "["
    bool negated = false;
    if (peek() == '^') {
      ++pos_;
      negated = true;
    }
    skip_class_blanks();
    auto lhs = class_union(/*first=*/true);
    if (!lhs) return std::nullopt;
    bool used_ops = false;
    while (true) {
      skip_class_blanks();
      if (at_end()) {
        error("unclosed character class");
        return std::nullopt;
      }
      if (peek() == ']') {
        ++pos_;
        break;
      }
      char op = peek();
      if (!((op == '&' && peek(1) == '&') || (op == '-' && peek(1) == '-') || (op == '~' && peek(1) == '~'))) {
        error("unclosed character class");
        return std::nullopt;
      }
      pos_ += 2;
      auto rhs = class_union(/*first=*/false);
      if (!rhs) return std::nullopt;
      if (!lhs->pcre2_items.empty() || !rhs->pcre2_items.empty()) {
        error("script classes are not supported in class set operations");
        return std::nullopt;
      }
      used_ops = true;
      if (op == '&') lhs->set = lhs->set.intersect(rhs->set);
      else if (op == '-') lhs->set = lhs->set.minus(rhs->set);
      else lhs->set = lhs->set.sym_diff(rhs->set);
    }
    (void)used_ops;
    if (flags_.i) lhs->set = lhs->set.case_fold(flags_.u);
    if (nested) {
      if (!lhs->pcre2_items.empty() && negated) {
        error("script classes are not supported in negated nested classes");
        return std::nullopt;
      }
      if (negated) lhs->set = lhs->set.complement();
      negated_out = false;
    } else {
      negated_out = negated;
    }
    return lhs;
  }

  bool at_set_operator() const {
    return (peek() == '&' && peek(1) == '&') || (peek() == '-' && peek(1) == '-') ||
           (peek() == '~' && peek(1) == '~');
  }

  // One class atom that can begin or end a range: a literal character or a
  // character escape. Returns nullopt without error for other items.
  std::optional<char32_t> class_char(bool& failed) {
    failed = false;
    if (peek() == '\\') {
      std::size_t save = pos_;
      ++pos_;
      if (at_end()) {
        failed = true;
        error("incomplete escape sequence");
        return std::nullopt;
      }
      auto cp = char_escape(failed);
      if (failed) {
        error("invalid escape sequence");
        return std::nullopt;
      }
      if (!cp) pos_ = save;
      return cp;
    }
    auto cp = next_char();
    if (!cp) {
      failed = true;
      error("pattern is not valid UTF-8");
    }
    return cp;
  }

  std::optional<ParsedClass> class_union(bool first) {
    ParsedClass acc;
    bool any = false;
    while (true) {
      skip_class_blanks();
      if (at_end()) {
        error("unclosed character class");
        return std::nullopt;
      }
      char c = peek();
      bool literal_first = first && !any && (c == ']' || c == '-');
      if (!literal_first) {
        if (c == ']') break;
        if (at_set_operator()) break;
      }
      any = true;
      if (c == '[' && !literal_first) {
        if (auto posix = posix_item()) {
          acc.set.add(*posix);
          continue;
        }
        if (!error_.empty()) return std::nullopt;
        bool neg = false;
        auto inner = bracket(neg, /*nested=*/true);
        if (!inner) return std::nullopt;
        acc.set.add(inner->set);
        acc.pcre2_items += inner->pcre2_items;
        continue;
      }
      if (c == '\\' && !literal_first) {
        char e = peek(1);
        if (e == 'd' || e == 'D' || e == 'w' || e == 'W' || e == 's' || e == 'S') {
          pos_ += 2;
          PerlClass cls = (e == 'd' || e == 'D') ? PerlClass::Digit
                          : (e == 'w' || e == 'W') ? PerlClass::Word : PerlClass::Space;
          CharSet s = perl_class(cls, flags_.u);
          acc.set.add(e == 'D' || e == 'W' || e == 'S' ? s.complement() : s);
          continue;
        }
        if (e == 'p' || e == 'P') {
          ++pos_;
          bool neg = false;
          auto cls = property_escape(neg);
          if (!cls) return std::nullopt;
          if (!cls->pcre2_items.empty()) {
            std::string t = cls->pcre2_items;
            if (neg) t[1] = 'P';
            acc.pcre2_items += t;
          } else {
            acc.set.add(neg ? cls->set.complement() : cls->set);
          }
          continue;
        }
      }
      bool failed = false;
      auto lo = class_char(failed);
      if (failed) return std::nullopt;
      if (!lo) {
        error("unrecognized escape sequence");
        return std::nullopt;
      }
      // A range "a-z": "-" followed by something other than "]".
      if (peek() == '-' && peek(1) != ']' && peek(1) != '\0' && peek(1) != '-') {
        ++pos_;
        auto hi = class_char(failed);
        if (failed) return std::nullopt;
        if (!hi) {
          error("invalid range boundary");
          return std::nullopt;
        }
        if (*hi < *lo) {
          error("invalid character class range");
          return std::nullopt;
        }
        acc.set.add(*lo, *hi);
      } else {
        acc.set.add(*lo, *lo);
      }
    }
    if (!any) {
      error("unclosed character class");
      return std::nullopt;
    }
    return acc;
  }

  // "[:name:]" or "[:^name:]" at pos_; nullopt (nothing consumed) otherwise.
  std::optional<CharSet> posix_item() {
    if (peek(1) != ':') return std::nullopt;
    std::size_t end = p_.find(":]", pos_ + 2);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view name = p_.substr(pos_ + 2, end - pos_ - 2);
    bool neg = false;
    if (name.starts_with("^")) {
      neg = true;
      name.remove_prefix(1);
    }
    auto set = posix_class(name);
    if (!set) return std::nullopt;
    pos_ = end + 2;
    return neg ? set->complement() : *set;
  }

  std::string_view p_;
  const std::map<std::string, int>* names_;
  std::size_t pos_ = 0;
  std::string out_;
  std::string error_;
  Flags flags_;
  std::vector<Frame> stack_;
  bool have_atom_ = false;
  bool atom_quantified_ = false;
  std::size_t atom_start_ = 0;
  int captures_ = 0;
  int class_depth_ = 0;
  int max_backref_ = 0;
  std::map<std::string, int> collected_;
  std::vector<std::string> defined_;  // class texts called as subroutines
};

}  // namespace

std::expected<std::string, std::string> translate_to_pcre2(std::string_view pattern) {
  // Named groups may be referred to before they are defined: a first pass
  // collects the names, the second translates with them.
  Translator first(pattern, nullptr);
  if (auto r = first.run(); !r) return r;
  std::map<std::string, int> names = first.collected_names();
  Translator second(pattern, &names);
  return second.run();
}

}  // namespace vk::regex_set::detail
