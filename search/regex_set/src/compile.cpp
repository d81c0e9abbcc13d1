// Classification of patterns into the plain set, the conditioned set and the
// backtracking fallbacks.
#include <algorithm>
#include <limits>

#include "pattern_text.hpp"
#include "prepared_set.hpp"
#include "vk/search/regex_set.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {

std::string u32_range_error(std::string_view what, std::uint64_t value) {
  return std::string(what) + " exceeds u32 range: " + std::to_string(value);
}

namespace {

using namespace detail;
namespace u = vk::unicode;

constexpr std::uint64_t kMinWindow = 256;
constexpr std::uint64_t kMaxWindow = 8192;

constexpr std::string_view kWordAtomEscapes[] = {
    "\\w", "\\d", "\\p{L}", "\\p{N}", "\\p{Alphabetic}", "\\p{Numeric}", "\\p{Letter}", "\\p{Number}",
};

struct Edges {
  bool word_start = false;
  bool word_end = false;
  bool nonword_start = false;
  bool nonword_end = false;
};

bool is_word_code_point(char32_t c) {
  return (c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == '_')) || u::is_alphanumeric(c);
}

// Whether `quantifier` (the text right after an atom) lets the atom match
// nothing: "*", "?", "{0..." or "{,...".
bool optional_quantifier(std::string_view quantifier) {
  return quantifier.starts_with("*") || quantifier.starts_with("?") || quantifier.starts_with("{0") ||
         quantifier.starts_with("{,");
}

// Whether `text` begins with an atom that can only match a word character
// and must match one. An optional atom ("a?-") is no word edge: when it
// matches nothing, the character that follows decides.
bool begins_word_atom(std::string_view text) {
  std::size_t end = 0;
  for (std::string_view e : kWordAtomEscapes)
    if (text.starts_with(e)) end = e.size();
  if (end == 0) {
    if (text.empty() || text[0] == '\\') return false;
    if (text[0] == '[') {
      std::size_t close = text.find(']', 1);
      if (close == std::string_view::npos || !is_word_class(text.substr(0, close + 1))) return false;
      end = close + 1;
    } else {
      auto d = u::decode_utf8(text, 0);
      if (!d || !is_word_code_point(d->cp)) return false;
      end = d->len;
    }
  }
  return !optional_quantifier(text.substr(end));
}

// Whether `text` ends with a quantifier that lets its last atom match
// nothing ("a*", "a?", "a{0,2}"; not "a+?", whose atom must match once).
bool ends_optional(std::string_view text) {
  if (text.empty() || is_escaped(text, text.size() - 1)) return false;
  char last = text.back();
  if (last == '*') return true;
  if (last == '?') {
    std::string_view before = text.substr(0, text.size() - 1);
    bool lazy = !before.empty() && !is_escaped(before, before.size() - 1) &&
                (before.back() == '+' || before.back() == '*' || before.back() == '?' || before.back() == '}');
    return !lazy || ends_optional(before);
  }
  if (last == '}') {
    std::size_t open = text.rfind('{');
    return open != std::string_view::npos && optional_quantifier(text.substr(open));
  }
  return false;
}

// Whether the last atom of `text` can only match a word character. Escapes
// count only when listed: the letter of "\s" or "\n" is no word atom.
bool ends_word_atom(std::string_view text) {
  std::size_t start = last_atom_start(text);
  if (start >= text.size()) return false;
  std::string_view atom = text.substr(start);
  if (atom[0] == '\\') return std::find(std::begin(kWordAtomEscapes), std::end(kWordAtomEscapes), atom) !=
                              std::end(kWordAtomEscapes);
  if (atom[0] == '[') return is_word_class(atom);
  auto d = u::decode_utf8(atom, 0);
  return d && is_word_code_point(d->cp);
}

// Drops one quantifier directly before the end of `text`.
std::string_view drop_quantifier(std::string_view text) {
  if (text.empty() || is_escaped(text, text.size() - 1)) return text;
  char last = text.back();
  if (last == '*' || last == '+' || last == '?') return text.substr(0, text.size() - 1);
  if (last == '}') {
    std::size_t open = text.rfind('{');
    if (open == std::string_view::npos) return text;
    std::string_view between = text.substr(open + 1, text.size() - open - 2);
    bool counted = std::all_of(between.begin(), between.end(), [](char c) { return (c >= '0' && c <= '9') || c == ','; });
    return counted ? text.substr(0, open) : text;
  }
  return text;
}

// Strips word-boundary assertions at the edges of `text` into flags. Edges of
// a pattern with top-level alternation belong to one branch each and stay.
Edges strip_edges(std::string& text, bool whole_words, bool unicode) {
  Edges e;
  if (!has_top_level_alternation(text)) {
    // A quantified assertion ("\b+foo") stays: stripping it would leave the
    // quantifier without its operand.
    if (text.size() >= 2 && text[0] == '\\' && (text[1] == 'b' || text[1] == 'B') &&
        (text.size() == 2 || std::string_view("*+?{").find(text[2]) == std::string_view::npos)) {
      (text[1] == 'b' ? e.word_start : e.nonword_start) = true;
      text.erase(0, 2);
    }
    std::size_t n = text.size();
    if (n >= 2 && (text[n - 1] == 'b' || text[n - 1] == 'B') && text[n - 2] == '\\' && !is_escaped(text, n - 2)) {
      (text[n - 1] == 'b' ? e.word_end : e.nonword_end) = true;
      text.erase(n - 2);
    }
    constexpr std::string_view kBehind = "(?<!\\w)";
    if (text.size() > kBehind.size() && text.starts_with(kBehind) &&
        begins_word_atom(std::string_view(text).substr(kBehind.size()))) {
      e.word_start = true;
      text.erase(0, kBehind.size());
    }
    constexpr std::string_view kAhead = "(?!\\w)";
    if (text.size() > kAhead.size() && text.ends_with(kAhead) && !is_escaped(text, text.size() - kAhead.size())) {
      std::string_view before = std::string_view(text).substr(0, text.size() - kAhead.size());
      if (!ends_optional(before) && ends_word_atom(drop_quantifier(before))) {
        e.word_end = true;
        text.erase(text.size() - kAhead.size());
      }
    }
  }
  if (whole_words && unicode) {
    e.word_start = e.word_end = true;
    e.nonword_start = e.nonword_end = false;
  }
  return e;
}

// `core` between the word-edge assertions that `flags` stand for, in the
// set's boundary rule.
std::string with_edges(std::string_view core, bool word_start, bool word_end, bool nonword_start, bool nonword_end,
                       bool unicode) {
  const std::string_view word = unicode ? "\\b" : "(?-u:\\b)";
  const std::string_view nonword = unicode ? "\\B" : "(?-u:\\B)";
  std::string out;
  if (word_start) out += word;
  if (nonword_start) out += nonword;
  out += "(?:";
  out += core;
  out += ')';
  if (word_end) out += word;
  if (nonword_end) out += nonword;
  return out;
}

bool has_lookaround(std::string_view text) {
  return text.find("(?=") != std::string_view::npos || text.find("(?!") != std::string_view::npos ||
         text.find("(?<=") != std::string_view::npos || text.find("(?<!") != std::string_view::npos;
}

// Leading look-behind and trailing look-ahead of one simple class, stripped
// from `core` into the condition. Returns false when look-around remains.
bool strip_context(std::string& core, ContextCondition& ctx) {
  if (!has_top_level_alternation(core)) {
    if (core.starts_with("(?<!") || core.starts_with("(?<=")) {
      if (auto close = closing_paren(core, 0)) {
        std::string_view body = std::string_view(core).substr(4, *close - 4);
        if (is_simple_lookaround_body(body)) {
          ctx.before = ContextSide{*parse_context_class(body), core[3] == '!'};
          core.erase(0, *close + 1);
        }
      }
    }
    if (auto open = opening_of_final_paren(core)) {
      std::string_view group = std::string_view(core).substr(*open);
      if (group.starts_with("(?!") || group.starts_with("(?=")) {
        std::string_view body = group.substr(3, group.size() - 4);
        if (is_simple_lookaround_body(body)) {
          ctx.after = ContextSide{*parse_context_class(body), group[2] == '!'};
          core.erase(*open);
        }
      }
    }
  }
  if (has_lookaround(core)) {
    ctx.before.reset();
    ctx.after.reset();
    return false;
  }
  ctx.kind = ContextCondition::Kind::Classes;
  return true;
}

bool is_white_space_before(std::string_view text, std::size_t end) {
  auto d = u::decode_utf8_before(text, end);
  return u::is_white_space(d.cp);
}

// The text whose linear-time matches are candidates for a pattern with
// look-around inside: leading look-behinds and trailing look-aheads removed.
std::string backtracking_candidate(std::string_view core) {
  if (has_top_level_alternation(core)) return std::string(core);
  std::string c(core);
  while (c.starts_with("(?<=") || c.starts_with("(?<!")) {
    auto close = closing_paren(c, 0);
    if (!close) return {};
    c.erase(0, *close + 1);
  }
  while (true) {
    std::size_t end = c.size();
    while (end > 0 && u::is_valid_utf8(std::string_view(c).substr(0, end)) && is_white_space_before(c, end))
      end -= u::decode_utf8_before(c, end).len;
    auto open = opening_of_final_paren(std::string_view(c).substr(0, end));
    if (!open) break;
    std::string_view group = std::string_view(c).substr(*open);
    if (!group.starts_with("(?!") && !group.starts_with("(?=")) break;
    c.erase(*open);
  }
  return c;
}

std::uint64_t fallback_window(std::size_t length) {
  std::uint64_t twice = static_cast<std::uint64_t>(length) * 2;
  return twice <= kMinWindow ? kMinWindow : std::min(twice, kMaxWindow);
}

std::string compile_failure(std::size_t index, std::string_view message) {
  return "Failed to compile pattern " + std::to_string(index) + ": " + std::string(message);
}

bool same_flags(const PatternCondition& a, const PatternCondition& b) {
  return a.word_start == b.word_start && a.word_end == b.word_end && a.nonword_start == b.nonword_start &&
         a.nonword_end == b.nonword_end;
}

bool unflagged(const PatternCondition& c) {
  return !c.word_start && !c.word_end && !c.nonword_start && !c.nonword_end;
}

}  // namespace

std::expected<CompiledRegexSet, std::string> compile_regex_set(std::span<const std::string> patterns,
                                                               bool whole_words,
                                                               bool unicode_word_boundaries) {
  return compile_regex_set(patterns, whole_words, unicode_word_boundaries, nullptr);
}

std::expected<CompiledRegexSet, std::string> compile_regex_set(std::span<const std::string> patterns,
                                                               bool whole_words, bool unicode_word_boundaries,
                                                               RegexArtifactSlot* slot) {
  // A first, non-strict load only parses plain-eligible patterns: their sets
  // come from the prepared entries, and a pattern the engine would refuse
  // alone changes the set's fingerprint, which the strict retry settles.
  const bool parse_only = slot != nullptr && slot->mode == RegexArtifactSlot::Mode::Load && !slot->strict;
  if (patterns.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(u32_range_error("Pattern count", patterns.size()));

  CompiledRegexSet set;
  set.pattern_count = patterns.size();
  set.pattern_count_u32 = static_cast<std::uint32_t>(patterns.size());
  set.unicode_word_boundaries = unicode_word_boundaries;

  for (std::size_t index = 0; index < patterns.size(); ++index) {
    std::string text = whole_words && !unicode_word_boundaries
                           ? "(?-u:\\b)(?:" + patterns[index] + ")(?-u:\\b)"
                           : patterns[index];
    Edges edges = strip_edges(text, whole_words, unicode_word_boundaries);
    const std::string before_context = text;  // the core before look-around analysis

    PatternCondition cond;
    cond.pattern = static_cast<std::uint32_t>(index);
    cond.word_start = edges.word_start;
    cond.word_end = edges.word_end;
    cond.nonword_start = edges.nonword_start;
    cond.nonword_end = edges.nonword_end;

    std::string core = before_context;
    if (has_lookaround(core) && !strip_context(core, cond.context)) {
      // Look-around inside the pattern: the backtracking engine verifies
      // candidates of the pattern without its edge look-arounds.
      auto program = BacktrackProgram::compile(expand_ascii_boundaries(before_context));
      if (!program) return std::unexpected(compile_failure(index, program.error()));
      cond.context = ContextCondition{ContextCondition::Kind::Recheck, std::nullopt, std::nullopt};
      cond.verifier = std::move(*program);
      core = backtracking_candidate(before_context);
    }

    std::string set_text = core;
    if (has_word_boundary_escape(core) && u::is_ascii(core)) {
      set_text = asciify_word_boundaries(core);
      cond.confirm_anchored = true;
    }
    bool conditioned = cond.nonword_start || cond.nonword_end || cond.confirm_anchored ||
                       cond.context.kind != ContextCondition::Kind::None;

    // Without look-around, the whole pattern is a linear-time regex: it
    // settles candidates whose stripped edges or ASCII boundaries fail.
    if (cond.context.kind == ContextCondition::Kind::None && (!unflagged(cond) || cond.confirm_anchored))
      cond.edge_regex = std::make_shared<const EdgeRegex>(with_edges(
          core, cond.word_start, cond.word_end, cond.nonword_start, cond.nonword_end, unicode_word_boundaries));
    if (parse_only && !conditioned && vk::regex::parse(core).has_value()) {
      set.plain_texts.push_back(std::move(set_text));
      set.plain_conditions.push_back(std::move(cond));
      continue;
    }
    auto single = vk::regex::Regex::compile(core);
    if (single) {
      if (!conditioned) {
        set.plain_texts.push_back(std::move(set_text));
        set.plain_conditions.push_back(std::move(cond));
        continue;
      }
      cond.anchored_regex = std::move(*single);
      if (cond.context.kind == ContextCondition::Kind::Classes) {
        // The edge assertions follow the set's boundary rule and the core
        // keeps its own: with every assertion rewritten to ASCII, a verifier
        // under the Unicode rule refuses spans whose edges hold (a \B
        // between "2" and "e-acute") and takes ASCII edges inside the core.
        const std::string_view word = unicode_word_boundaries ? "\\b" : "(?-u:\\b)";
        const std::string_view nonword = unicode_word_boundaries ? "\\B" : "(?-u:\\B)";
        std::string full = std::string(cond.word_start ? word : "") + std::string(cond.nonword_start ? nonword : "") +
                           before_context + std::string(cond.word_end ? word : "") +
                           std::string(cond.nonword_end ? nonword : "");
        auto verifier = BacktrackProgram::compile(expand_ascii_boundaries(full));
        if (verifier) cond.verifier = std::move(*verifier);
      }
      set.conditioned_texts.push_back(std::move(set_text));
      set.conditioned_conditions.push_back(std::move(cond));
      continue;
    }

    // Only the backtracking engine can run the pattern.
    for (std::string& chunk : split_alternation_chunks(before_context)) {
      // The program runs with the stripped edges put back, so that it
      // chooses an end (and a start) where they hold; the flags then only
      // apply the set's boundary rule.
      const bool edged = edges.word_start || edges.word_end || edges.nonword_start || edges.nonword_end;
      const std::string program_text =
          edged ? with_edges(chunk, edges.word_start, edges.word_end, edges.nonword_start, edges.nonword_end,
                             unicode_word_boundaries)
                : chunk;
      auto program = BacktrackProgram::compile(expand_ascii_boundaries(program_text));
      if (!program) return std::unexpected(compile_failure(index, program.error()));
      FallbackMatcher f(std::move(*program));
      f.candidate_text = strip_assertions(chunk);
      if (auto candidate = vk::regex::Regex::compile(f.candidate_text)) f.candidate = std::move(*candidate);
      f.window = fallback_window(chunk.size());
      f.word_start = edges.word_start;
      f.word_end = edges.word_end;
      f.nonword_start = edges.nonword_start;
      f.nonword_end = edges.nonword_end;
      f.pattern = static_cast<std::uint32_t>(index);
      f.text = std::move(chunk);
      set.fallbacks.push_back(std::move(f));
    }
  }

  auto plain = load_prepared_dfa(set.plain_texts, slot);
  if (!plain) return std::unexpected(std::move(plain.error()));
  set.plain_set = std::move(*plain);
  auto conditioned = load_prepared_dfa(set.conditioned_texts, slot);
  if (!conditioned) return std::unexpected(std::move(conditioned.error()));
  set.conditioned_set = std::move(*conditioned);

  std::vector<const PatternCondition*> all;
  for (const auto& c : set.plain_conditions) all.push_back(&c);
  for (const auto& c : set.conditioned_conditions) all.push_back(&c);
  set.any_unflagged = std::any_of(all.begin(), all.end(), [](const PatternCondition* c) { return unflagged(*c); });
  set.flags_differ = all.size() >= 2 && std::any_of(all.begin(), all.end(), [&](const PatternCondition* c) {
                       return !same_flags(*c, *all.front());
                     });
  return set;
}

namespace {

std::string_view kind_name(ContextClassKind k) {
  static constexpr std::string_view kNames[] = {"Digit", "Word", "Space", "Letter", "Number", "AsciiLower",
                                                "AsciiUpper", "Lowercase", "Uppercase", "Set", "Regex"};
  return kNames[static_cast<std::size_t>(k)];
}

std::string flags_text(bool ws, bool we, bool nws, bool nwe) {
  std::string s;
  if (ws) s += " word_start";
  if (we) s += " word_end";
  if (nws) s += " nonword_start";
  if (nwe) s += " nonword_end";
  return s;
}

std::string side_text(const std::optional<ContextSide>& side) {
  if (!side) return "-";
  std::string s = side->negated ? "!" : "";
  s += kind_name(side->cls.kind);
  if (side->cls.kind == ContextClassKind::Set) {
    s += '{';
    for (char32_t c : side->cls.members) u::append_utf8(s, c);
    s += '}';
  }
  return s;
}

}  // namespace

const vk::regex::Regex* EdgeRegex::get() const {
  std::call_once(once_, [this] {
    if (auto r = vk::regex::Regex::compile(text_)) regex_ = std::move(*r);
  });
  return regex_ ? &*regex_ : nullptr;
}

std::string CompiledRegexSet::dump() const {
  std::string out = "patterns " + std::to_string(pattern_count) +
                    (unicode_word_boundaries ? " unicode" : " ascii") + (any_unflagged ? " any_unflagged" : "") +
                    (flags_differ ? " flags_differ" : "") + "\n";
  for (std::size_t i = 0; i < plain_conditions.size(); ++i) {
    const auto& c = plain_conditions[i];
    out += "plain " + std::to_string(c.pattern) + " '" + plain_texts[i] + "'" +
           flags_text(c.word_start, c.word_end, c.nonword_start, c.nonword_end) + "\n";
  }
  for (std::size_t i = 0; i < conditioned_conditions.size(); ++i) {
    const auto& c = conditioned_conditions[i];
    out += "conditioned " + std::to_string(c.pattern) + " '" + conditioned_texts[i] + "'" +
           flags_text(c.word_start, c.word_end, c.nonword_start, c.nonword_end);
    if (c.context.kind == ContextCondition::Kind::Classes)
      out += " classes " + side_text(c.context.before) + " " + side_text(c.context.after);
    else if (c.context.kind == ContextCondition::Kind::Recheck)
      out += " recheck";
    if (c.verifier) out += " verifier";
    if (c.anchored_regex) out += " anchored";
    if (c.confirm_anchored) out += " confirm";
    out += '\n';
  }
  for (const auto& f : fallbacks) {
    out += "fallback " + std::to_string(f.pattern) + " '" + f.text + "'" +
           flags_text(f.word_start, f.word_end, f.nonword_start, f.nonword_end) + " window " +
           std::to_string(f.window);
    if (f.candidate) out += " candidate '" + f.candidate_text + "'";
    out += '\n';
  }
  return out;
}

}  // namespace vk::regex_set
