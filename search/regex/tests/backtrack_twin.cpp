#include "backtrack_twin.hpp"

#include <algorithm>
#include <functional>

#include "vk/unicode.hpp"

namespace vk::regex::testing {
namespace {

using detail::Hir;
using detail::Look;

struct Twin {
  std::vector<char32_t> cps;
  std::vector<std::size_t> offsets;  // byte offset of each code point, then the text length
  std::size_t steps = 0;
  std::size_t budget = 0;
  bool aborted = false;
  EmptyIteration empty = EmptyIteration::DeadEnd;

  using K = std::function<bool(std::size_t)>;

  static bool ascii_word(char32_t c) {
    return c < 0x80 && ((c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'z') || c == '_');
  }

  bool look(Look l, std::size_t pos) const {
    const std::size_t n = cps.size();
    switch (l) {
      case Look::Start: return pos == 0;
      case Look::End: return pos == n;
      case Look::StartLine: return pos == 0 || cps[pos - 1] == '\n';
      case Look::EndLine: return pos == n || cps[pos] == '\n';
      case Look::WordAscii:
      case Look::NotWordAscii: {
        bool b = pos > 0 && ascii_word(cps[pos - 1]);
        bool a = pos < n && ascii_word(cps[pos]);
        return (a != b) == (l == Look::WordAscii);
      }
      case Look::WordUnicode:
      case Look::WordUnicodeChars:
      case Look::NotWordUnicode: {
        // Without a caller's edges the characters' own edge is the \b.
        bool b = pos > 0 && vk::unicode::is_word_char(cps[pos - 1]);
        bool a = pos < n && vk::unicode::is_word_char(cps[pos]);
        return (a != b) == (l != Look::NotWordUnicode);
      }
      case Look::CallerSet: return false;  // the twin is given no caller sets
    }
    return false;
  }

  bool m(const Hir& h, std::size_t pos, const K& k) {
    if (aborted || ++steps > budget) {
      aborted = true;
      return false;
    }
    switch (h.kind) {
      case Hir::Kind::Empty: return k(pos);
      case Hir::Kind::Literal: return pos < cps.size() && cps[pos] == h.literal && k(pos + 1);
      case Hir::Kind::Class:
        return pos < cps.size() && h.cls.contains(cps[pos]) && k(pos + 1);
      case Hir::Kind::Assertion: return look(h.look, pos) && k(pos);
      case Hir::Kind::Capture: return m(*h.subs[0], pos, k);
      case Hir::Kind::Atomic: {
        // The body's first end is kept; failing after it, the group fails.
        std::size_t end = 0;
        if (!m(*h.subs[0], pos, [&end](std::size_t p) {
              end = p;
              return true;
            }))
          return false;
        return k(end);
      }
      case Hir::Kind::Concat: return cat(h, 0, pos, k);
      case Hir::Kind::Alternate:
        for (const auto& s : h.subs)
          if (m(*s, pos, k)) return true;
        return false;
      case Hir::Kind::Repeat: return rep(h, 0, pos, k);
    }
    return false;
  }

  bool cat(const Hir& h, std::size_t i, std::size_t pos, const K& k) {
    if (i == h.subs.size()) return k(pos);
    return m(*h.subs[i], pos, [&](std::size_t p) { return cat(h, i + 1, p, k); });
  }

  bool rep(const Hir& h, std::uint32_t count, std::size_t pos, const K& k) {
    const Hir& sub = *h.subs[0];
    if (h.max == 0) return k(pos);
    if (h.max == detail::kUnbounded && h.min >= 2 && count < h.min - 1) {
      return m(sub, pos, [&](std::size_t p) { return rep(h, count + 1, p, k); });
    }
    if (h.max != detail::kUnbounded) {
      if (count < h.min) return m(sub, pos, [&](std::size_t p) { return rep(h, count + 1, p, k); });
      if (count == h.max) return k(pos);
      auto body = [&] { return m(sub, pos, [&](std::size_t p) { return rep(h, count + 1, p, k); }); };
      return h.greedy ? (body() || k(pos)) : (k(pos) || body());
    }
    // Unbounded loop x{n,}: n-1 distinct copies, then one body shared by
    // every further iteration. Reentering the shared body where its previous
    // iteration started (that iteration was empty) is a dead end, and so is
    // an iteration that returns to the loop without consuming anything.
    if (empty == EmptyIteration::EndsLoop) {
      // x{n,} is n-1 copies and x+, whose first iteration ends the loop
      // where it read nothing.
      if (h.min == 0) return star(h, pos, k);
      return m(sub, pos, [&](std::size_t p) { return p == pos ? k(pos) : star(h, p, k); });
    }
    if (h.min == 0) return loop(h, pos, false, k);
    return m(sub, pos, [&](std::size_t p) { return loop(h, p, p == pos, k); });
  }

  // x* by the backtracking engine's rule: an iteration that read nothing
  // goes on after the loop.
  bool star(const Hir& h, std::size_t pos, const K& k) {
    auto body = [&] { return m(*h.subs[0], pos, [&](std::size_t p) { return p == pos ? k(pos) : star(h, p, k); }); };
    return h.greedy ? (body() || k(pos)) : (k(pos) || body());
  }

  bool loop(const Hir& h, std::size_t pos, bool previous_empty, const K& k) {
    auto body = [&] {
      return !previous_empty &&
             m(*h.subs[0], pos, [&](std::size_t p) { return p != pos && loop(h, p, false, k); });
    };
    return h.greedy ? (body() || k(pos)) : (k(pos) || body());
  }
};

}  // namespace

TwinResult twin_search(const std::vector<const detail::Hir*>& patterns, std::string_view text, std::size_t start,
                       bool anchored, std::size_t budget, EmptyIteration empty) {
  Twin t;
  t.budget = budget;
  t.empty = empty;
  std::size_t first = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto d = vk::unicode::decode_utf8(text, i);
    if (i < start) ++first;
    t.cps.push_back(d->cp);
    t.offsets.push_back(i);
    i += d->len;
  }
  t.offsets.push_back(text.size());
  TwinResult r;
  for (std::size_t s = first; s <= t.cps.size(); ++s) {
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      std::size_t end = 0;
      // A continuation can still accept after a step past the budget (the
      // greedy loop's "or go on after it" runs without a step), so a match
      // found once the budget ran out may not be the first one: aborted.
      const bool found = t.m(*patterns[p], s, [&](std::size_t e) {
        end = e;
        return true;
      });
      if (t.aborted) {
        r.aborted = true;
        return r;
      }
      if (found) {
        r.match = Match{static_cast<std::uint32_t>(p), t.offsets[s], t.offsets[end]};
        return r;
      }
    }
    if (anchored) break;
  }
  return r;
}

std::optional<std::vector<Match>> twin_find_all(const std::vector<const detail::Hir*>& patterns,
                                                std::string_view text) {
  std::vector<Match> out;
  std::size_t start = 0;
  std::optional<std::size_t> last_end;
  while (start <= text.size()) {
    TwinResult r = twin_search(patterns, text, start);
    if (r.aborted) return std::nullopt;
    if (!r.match) break;
    Match m = *r.match;
    if (m.empty() && last_end == m.end) {
      if (m.end >= text.size()) break;
      // Next character boundary.
      start = m.end + 1;
      while (start < text.size() && !vk::unicode::is_char_boundary(text, start)) ++start;
      continue;
    }
    out.push_back(m);
    start = m.end;
    last_end = m.end;
  }
  return out;
}

}  // namespace vk::regex::testing
