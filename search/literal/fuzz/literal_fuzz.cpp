// Fuzz target: builds literal matchers from arbitrary patterns and searches
// arbitrary bytes, checking the automaton against a naive search and the
// search reading a shared fold of the text against one folding it; restores
// automata from arbitrary state lists, and from the parts of an automaton
// large enough to search through its byte-class table with some slots and
// outputs changed, which must be refused or searched without crash or hang.
//
// Input: one flag byte, then the text and the patterns separated by 0x01.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <vk/search/literal.hpp>

namespace {

using vk::search::AutomatonOutput;
using vk::search::AutomatonState;
using vk::search::LiteralAutomaton;
using vk::search::LiteralMatch;
using vk::search::LiteralMatchKind;

void check(bool ok) {
  if (!ok) std::abort();
}

void search_built(std::uint8_t flags, std::string_view text, std::vector<std::string> patterns) {
  const bool normalize = flags & 1, whole_word = flags & 2, unicode = flags & 4;
  const std::vector<std::string> given = patterns;
  auto m = vk::search::build_literal_matcher(std::move(patterns), normalize, whole_word, unicode);
  check(m.has_value());
  auto packed = vk::search::literal_find(*m, text);
  check(packed.has_value() && packed->size() % 3 == 0);
  for (std::size_t i = 0; i < packed->size(); i += 3) {
    check((*packed)[i] < given.size());
    check((*packed)[i + 1] <= (*packed)[i + 2] && (*packed)[i + 2] <= text.size());
  }
  // A fold of the text shared with other searches gives the same matches.
  const vk::search::TextFold fold(text);
  const auto shared = vk::search::literal_find(*m, text, &fold);
  check(shared.has_value() && *shared == *packed);
  if (normalize || whole_word) return;
  // Plain overlapping search: exactly the occurrences of the first copy of each pattern.
  std::size_t expected = 0;
  for (std::size_t k = 0; k < given.size(); ++k) {
    bool first = !given[k].empty();
    for (std::size_t j = 0; j < k && first; ++j) first = given[j] != given[k];
    if (!first) continue;
    for (std::size_t p = 0; p + given[k].size() <= text.size(); ++p)
      if (text.compare(p, given[k].size(), given[k]) == 0) ++expected;
  }
  check(packed->size() / 3 == expected);
  for (const LiteralMatch& x : vk::search::find_non_overlapping(*m, text)) check(x.start < x.end && x.end <= text.size());
}

void restore_arbitrary(const std::uint8_t* data, std::size_t size, std::string_view text) {
  std::vector<AutomatonState> states(256);
  std::size_t pos = 0;
  for (AutomatonState& s : states) {
    if (pos + 12 > size) break;
    std::memcpy(&s.base, data + pos, 4);
    std::memcpy(&s.fail, data + pos + 4, 4);
    std::memcpy(&s.check_output, data + pos + 8, 4);
    s.base &= 0x1FF;
    s.fail &= 0xFF;
    pos += 12;
  }
  std::vector<AutomatonOutput> outputs(8);
  for (std::size_t i = 0; i < outputs.size(); ++i)
    outputs[i] = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(1 + i % 3),
                  static_cast<std::uint32_t>(i % 2 ? i : 0)};
  for (LiteralMatchKind kind : {LiteralMatchKind::Standard, LiteralMatchKind::LeftmostFirst}) {
    auto a = LiteralAutomaton::from_parts(states, outputs, kind, 0);
    if (!a) continue;
    std::vector<LiteralMatch> out;
    a->find_overlapping(text, out);
    a->find_non_overlapping(text, out);
    (void)a->is_match(text);
    for (const LiteralMatch& x : out) check(x.start <= x.end && x.end <= text.size());
  }
}

// A standard automaton of a few hundred keys over eight letters, past the
// size whose overlapping search reads a table by byte: its search reads the
// table by byte class.
const LiteralAutomaton& class_table_automaton() {
  static const LiteralAutomaton built = [] {
    std::set<std::string> keys;
    std::uint32_t x = 2463534242u;
    while (keys.size() < 400) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;  // xorshift32
      std::string k(1 + x % 7, ' ');
      for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<char>('a' + ((x >> (3 * i + 3)) & 7));
      keys.insert(k);
    }
    std::vector<vk::search::AutomatonKey> view;
    for (const std::string& k : keys) view.push_back({k, static_cast<std::uint32_t>(view.size())});
    auto a = LiteralAutomaton::build(view, LiteralMatchKind::Standard);
    check(a.has_value() && a->dense_row_width() > 0 && a->dense_row_width() < 256);
    return std::move(*a);
  }();
  return built;
}

// Changes the class-table automaton's parts by the input, eight bytes a
// change (a slot, which field, a value), and restores them.
void restore_changed(const std::uint8_t* data, std::size_t size, std::string_view text) {
  const LiteralAutomaton& a = class_table_automaton();
  std::vector<AutomatonState> states(a.states().begin(), a.states().end());
  std::vector<AutomatonOutput> outputs(a.outputs().begin(), a.outputs().end());
  for (std::size_t pos = 0; pos + 8 <= size && pos < 8 * 16; pos += 8) {
    const std::size_t slot = (data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16) % states.size();
    std::uint32_t value;
    std::memcpy(&value, data + pos + 4, 4);
    AutomatonState& s = states[slot];
    AutomatonOutput& o = outputs[slot % outputs.size()];
    switch (data[pos + 3] % 6) {
      case 0: s.base = value % (states.size() + 1); break;
      case 1: s.fail = value % states.size(); break;
      case 2: s.check_output = (s.check_output & ~0xFFu) | (value & 0xFF); break;
      case 3: s.check_output = (s.check_output & 0xFFu) | ((value % (outputs.size() + 1)) << 8); break;
      case 4: o.length = value % 9; break;
      default: o.parent = value % (outputs.size() + 1); break;
    }
  }
  auto r = LiteralAutomaton::from_parts(std::move(states), std::move(outputs), LiteralMatchKind::Standard, 0);
  if (!r) return;
  std::vector<LiteralMatch> whole;
  r->find_overlapping(text, whole);
  for (const LiteralMatch& x : whole) check(x.start <= x.end && x.end <= text.size());
  // The walk in pieces, its state carried over, finds the same.
  std::vector<LiteralMatch> pieces;
  std::uint32_t state = 0;
  for (std::size_t at = 0; at < text.size(); at += 7)
    state = r->walk_overlapping(text.substr(at, 7), at, state,
                                [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t) {
                                  pieces.push_back({s, e, v});
                                });
  check(pieces == whole);
  (void)r->is_match(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size() && pieces.size() < 65; ++i)
    if (i == input.size() || input[i] == '\x01') {
      pieces.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  const std::string text = pieces.front();
  pieces.erase(pieces.begin());
  search_built(data[0], text, std::move(pieces));
  restore_arbitrary(data + 1, size - 1, text);
  restore_changed(data + 1, size - 1, text);
  return 0;
}
