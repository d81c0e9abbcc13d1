// UAX #29 default word boundaries.
//
// One decision function holds the rules. It sees the pair of characters
// around a position plus the context the later rules need, all taken after
// the WB4 transformation (Extend, Format and ZWJ attach to the character
// before them). The forward scan of word_boundaries() keeps that context as
// it goes; is_word_boundary() rebuilds it by looking back and ahead from one
// position. Both feed the same function, so they cannot disagree.
#include "tables.hpp"
#include "utf8_internal.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {

namespace {

using WB = WordBreak;

struct Char {
  WB wb;
  bool pict;  // Extended_Pictographic
  std::uint32_t len;
};

inline Char char_at(std::string_view t, std::size_t pos) {
  const Decoded d = detail::decode_at(t, pos);
  const std::uint32_t r = detail::prop_record(d.cp);
  return {detail::record_wb(r), (r & detail::kExtendedPictographic) != 0, d.len};
}

inline Char char_before(std::string_view t, std::size_t end) {
  const Decoded d = detail::decode_before(t, end);
  const std::uint32_t r = detail::prop_record(d.cp);
  return {detail::record_wb(r), (r & detail::kExtendedPictographic) != 0, d.len};
}

inline bool is_ignorable(WB c) { return c == WB::Extend || c == WB::Format || c == WB::ZWJ; }
inline bool is_newline(WB c) { return c == WB::Newline || c == WB::CR || c == WB::LF; }
inline bool is_ahletter(WB c) { return c == WB::ALetter || c == WB::Hebrew_Letter; }
inline bool is_midnumletq(WB c) { return c == WB::MidNumLet || c == WB::Single_Quote; }
// Middle punctuation: the classes for which a rule looks one character past
// the pair (after the right one, or before the left one).
inline bool needs_next(WB c) {
  return c == WB::MidLetter || c == WB::MidNum || c == WB::Double_Quote || is_midnumletq(c);
}

// Class of the first character at or after `pos` that is not Extend, Format
// or ZWJ; Other (matching no rule) at the end of the text.
WB next_effective(std::string_view t, std::size_t pos) {
  while (pos < t.size()) {
    const Char c = char_at(t, pos);
    if (!is_ignorable(c.wb)) return c.wb;
    pos += c.len;
  }
  return WB::Other;
}

// Context of one position after WB4. `left` and `left2` are the last two
// characters before the position that are not absorbed by WB4 (an Extend,
// Format or ZWJ directly after the start of text or a line break stands for
// itself); `ri_odd`: `left` ends an odd-length run of regional indicators.
struct Context {
  WB raw_left;       // the character just before the position, before WB4
  WB left;
  WB left2;
  bool ri_odd;
};

// Rules WB3 to WB4, which see only the raw characters on both sides: a
// boundary (1), none (0), or undecided (-1: the later rules decide).
int decide_raw(WB l, const Char& right) {
  const WB r = right.wb;
  if (l == WB::CR && r == WB::LF) return 0;                    // WB3
  if (is_newline(l) || is_newline(r)) return 1;                // WB3a, WB3b
  if (l == WB::ZWJ && right.pict) return 0;                    // WB3c
  if (l == WB::WSegSpace && r == WB::WSegSpace) return 0;      // WB3d
  if (is_ignorable(r)) return 0;                               // WB4
  return -1;
}

// Whether a boundary lies between a context and the character `right` at
// `pos`. `t` and `pos` serve the look-ahead of WB6, WB7b and WB12.
bool decide(const Context& c, const Char& right, std::string_view t, std::size_t pos) {
  if (const int raw = decide_raw(c.raw_left, right); raw >= 0) return raw == 1;
  const WB r = right.wb;
  const WB a = c.left;
  if (is_ahletter(a) && is_ahletter(r)) return false;     // WB5
  if (needs_next(r)) {
    const WB n = next_effective(t, pos + right.len);
    if (is_ahletter(a) && (r == WB::MidLetter || is_midnumletq(r)) && is_ahletter(n))
      return false;                                       // WB6
    if (a == WB::Hebrew_Letter && r == WB::Double_Quote && n == WB::Hebrew_Letter)
      return false;                                       // WB7b
    if (a == WB::Numeric && (r == WB::MidNum || is_midnumletq(r)) && n == WB::Numeric)
      return false;                                       // WB12
  }
  if ((a == WB::MidLetter || is_midnumletq(a)) && is_ahletter(r) && is_ahletter(c.left2))
    return false;                                         // WB7
  if (a == WB::Hebrew_Letter && r == WB::Single_Quote) return false;  // WB7a
  if (a == WB::Double_Quote && r == WB::Hebrew_Letter && c.left2 == WB::Hebrew_Letter)
    return false;                                         // WB7c
  if (a == WB::Numeric && r == WB::Numeric) return false;  // WB8
  if (is_ahletter(a) && r == WB::Numeric) return false;    // WB9
  if (a == WB::Numeric && is_ahletter(r)) return false;    // WB10
  if ((a == WB::MidNum || is_midnumletq(a)) && r == WB::Numeric && c.left2 == WB::Numeric)
    return false;                                         // WB11
  if (a == WB::Katakana && r == WB::Katakana) return false;  // WB13
  if ((is_ahletter(a) || a == WB::Numeric || a == WB::Katakana || a == WB::ExtendNumLet) &&
      r == WB::ExtendNumLet)
    return false;                                         // WB13a
  if (a == WB::ExtendNumLet && (is_ahletter(r) || r == WB::Numeric || r == WB::Katakana))
    return false;                                         // WB13b
  if (a == WB::Regional_Indicator && r == WB::Regional_Indicator && c.ri_odd)
    return false;                                         // WB15, WB16
  return true;                                            // WB999
}

// Steps back from `end` over Extend/Format/ZWJ to the character they attach
// to. Returns that character's class and start, or, when the run begins the
// text or follows a line break, the class of the run's first character and
// its start, so that the run stands for itself.
struct Back {
  WB wb;
  std::size_t start;
};
Back effective_before(std::string_view t, std::size_t end) {
  std::size_t pos = end;
  WB first_ignorable = WB::Other;
  std::size_t first_start = end;
  while (pos > 0) {
    const Char c = char_before(t, pos);
    if (!is_ignorable(c.wb)) {
      if (first_start != end && is_newline(c.wb)) return {first_ignorable, first_start};
      return {c.wb, pos - c.len};
    }
    pos -= c.len;
    first_ignorable = c.wb;
    first_start = pos;
  }
  return {first_ignorable, first_start};
}

}  // namespace

std::vector<std::size_t> word_boundaries(std::string_view utf8_valid) {
  const std::string_view t = utf8_valid;
  std::vector<std::size_t> out;
  out.push_back(0);
  if (t.empty()) return out;
  Char first = char_at(t, 0);
  Context c{first.wb, first.wb, WB::Other, first.wb == WB::Regional_Indicator};
  std::size_t pos = first.len;
  while (pos < t.size()) {
    const Char r = char_at(t, pos);
    if (decide(c, r, t, pos)) out.push_back(pos);
    // WB4: an ignorable joins the character before it unless that is a line
    // break (the start of text was handled by the first character).
    if (!(is_ignorable(r.wb) && !is_newline(c.raw_left))) {
      c.ri_odd = r.wb == WB::Regional_Indicator &&
                 !(c.left == WB::Regional_Indicator && c.ri_odd);
      c.left2 = c.left;
      c.left = r.wb;
    }
    c.raw_left = r.wb;
    pos += r.len;
  }
  out.push_back(t.size());
  return out;
}

bool is_word_boundary(std::string_view utf8_valid, std::size_t pos) {
  const std::string_view t = utf8_valid;
  if (pos == 0 || pos == t.size()) return true;
  if (pos > t.size() || !is_char_boundary(t, pos)) return false;
  const Char right = char_at(t, pos);
  Context c;
  c.raw_left = char_before(t, pos).wb;
  // The raw rules settle most positions (every one inside an Extend run)
  // without looking further back.
  if (const int raw = decide_raw(c.raw_left, right); raw >= 0) return raw == 1;
  const Back left = effective_before(t, pos);
  c.left = left.wb;
  // The second character back matters only after a middle punctuation.
  c.left2 = needs_next(c.left) && left.start > 0 ? effective_before(t, left.start).wb : WB::Other;
  c.ri_odd = false;
  if (c.left == WB::Regional_Indicator && right.wb == WB::Regional_Indicator) {
    // Count the regional indicators (each with what attaches to it) that end
    // at `left`; only this run is read, never the whole text.
    std::size_t n = 1;
    std::size_t at = left.start;
    while (at > 0) {
      const Back b = effective_before(t, at);
      if (b.wb != WB::Regional_Indicator) break;
      ++n;
      at = b.start;
    }
    c.ri_odd = n % 2 == 1;
  }
  return decide(c, right, t, pos);
}

}  // namespace vk::unicode
