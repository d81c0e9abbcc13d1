// UAX #29 extended grapheme cluster boundaries (Unicode 15.0 rules; GB9c
// arrived with 15.1 and its Indic_Conjunct_Break data is not in these tables).
#include "tables.hpp"
#include "utf8_internal.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {

namespace {

using GB = GraphemeBreak;

// Scan state after the characters seen so far.
struct State {
  GB prev = GB::Control;  // stands for the start of text (GB1 breaks anyway)
  bool ri_odd = false;     // prev ends an odd-length run of regional indicators
  bool pict_run = false;   // prev ends Extended_Pictographic Extend*
  bool pict_zwj = false;   // prev is a ZWJ after Extended_Pictographic Extend*
};

inline bool is_control_like(GB c) { return c == GB::Control || c == GB::CR || c == GB::LF; }

// Whether a cluster boundary lies before a character of class `c`.
bool decide(const State& s, GB c, bool pict) {
  const GB p = s.prev;
  if (p == GB::CR && c == GB::LF) return false;                // GB3
  if (is_control_like(p) || is_control_like(c)) return true;  // GB4, GB5
  if (p == GB::L && (c == GB::L || c == GB::V || c == GB::LV || c == GB::LVT))
    return false;                                              // GB6
  if ((p == GB::LV || p == GB::V) && (c == GB::V || c == GB::T)) return false;  // GB7
  if ((p == GB::LVT || p == GB::T) && c == GB::T) return false;                 // GB8
  if (c == GB::Extend || c == GB::ZWJ) return false;          // GB9
  if (c == GB::SpacingMark) return false;                     // GB9a
  if (p == GB::Prepend) return false;                         // GB9b
  if (s.pict_zwj && pict) return false;                       // GB11
  if (p == GB::Regional_Indicator && c == GB::Regional_Indicator && s.ri_odd)
    return false;                                              // GB12, GB13
  return true;                                                 // GB999
}

void advance(State& s, GB c, bool pict) {
  s.pict_zwj = c == GB::ZWJ && s.pict_run;
  s.pict_run = pict || (c == GB::Extend && s.pict_run);
  s.ri_odd = c == GB::Regional_Indicator && !(s.prev == GB::Regional_Indicator && s.ri_odd);
  s.prev = c;
}

struct Char {
  GB gb;
  bool pict;
  std::uint32_t len;
};

inline Char char_at(std::string_view t, std::size_t pos) {
  const Decoded d = detail::decode_at(t, pos);
  const std::uint32_t r = detail::prop_record(d.cp);
  return {detail::record_gcb(r), (r & detail::kExtendedPictographic) != 0, d.len};
}

}  // namespace

std::vector<std::size_t> grapheme_boundaries(std::string_view utf8_valid) {
  const std::string_view t = utf8_valid;
  std::vector<std::size_t> out;
  out.push_back(0);
  if (t.empty()) return out;
  State s;
  const Char first = char_at(t, 0);
  advance(s, first.gb, first.pict);
  for (std::size_t pos = first.len; pos < t.size();) {
    const Char c = char_at(t, pos);
    if (decide(s, c.gb, c.pict)) out.push_back(pos);
    advance(s, c.gb, c.pict);
    pos += c.len;
  }
  out.push_back(t.size());
  return out;
}

std::size_t next_grapheme_boundary(std::string_view utf8_valid, std::size_t pos) {
  const std::string_view t = utf8_valid;
  if (pos >= t.size()) return t.size();
  State s;
  const Char first = char_at(t, pos);
  advance(s, first.gb, first.pict);
  pos += first.len;
  while (pos < t.size()) {
    const Char c = char_at(t, pos);
    if (decide(s, c.gb, c.pict)) break;
    advance(s, c.gb, c.pict);
    pos += c.len;
  }
  return pos;
}

}  // namespace vk::unicode
