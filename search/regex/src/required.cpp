#include "required.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "determinize.hpp"

namespace vk::regex::detail {
namespace {

// Bytes of text from the commonest on, in the languages of the corpus the
// searches serve: white space and lower-case letters, line ends and common
// punctuation, the lead and continuation bytes of accented Latin letters,
// capitals, digits. A class holding one of them is dropped from the
// required set before the classes of bytes further down, and bytes not
// listed go last, in byte order.
constexpr std::string_view kCommonFirst =
    " etaoinsrhldcumfpgwybvkzjxq\n,.\xC3\xA9\xA8\xA0\xA1\xA4\xB6\xBC\xC5\xC4\xC2\xB3\xA7\xAD\xB1"
    "ESTACDMPRIBLNGFHOWUVKJZYQX0123456789-()'\"/:;\t\r";

std::array<std::uint16_t, 256> byte_ranks() {
  std::array<std::uint16_t, 256> rank{};
  rank.fill(0xFFFF);
  std::uint16_t next = 0;
  for (char ch : kCommonFirst) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (rank[b] == 0xFFFF) rank[b] = next++;
  }
  for (unsigned b = 0; b < 256; ++b)
    if (rank[b] == 0xFFFF) rank[b] = next++;
  return rank;
}

}  // namespace

bool match_avoids(const Nfa& nfa, const std::array<bool, 256>& required, std::array<bool, 256>* before) {
  // below[b]: how many bytes under b are required, so that a range holds a
  // byte outside the set exactly when it holds more bytes than it holds
  // required ones.
  std::array<std::uint16_t, 257> below{};
  for (unsigned b = 0; b < 256; ++b) below[b + 1] = static_cast<std::uint16_t>(below[b] + (required[b] ? 1 : 0));
  const auto passable = [&](unsigned lo, unsigned hi) { return hi - lo + 1 > unsigned{below[hi + 1]} - below[lo]; };
  const auto note = [&](unsigned lo, unsigned hi) {
    if (before == nullptr) return;
    for (unsigned b = lo; b <= hi; ++b)
      if (!required[b]) (*before)[b] = true;
  };
  if (before != nullptr) before->fill(false);
  std::vector<bool> seen(nfa.states.size());
  std::vector<StateId> todo{nfa.start_anchored};
  seen[nfa.start_anchored] = true;
  bool avoids = false;
  const auto push = [&](StateId id) {
    if (!seen[id]) {
      seen[id] = true;
      todo.push_back(id);
    }
  };
  while (!todo.empty()) {
    const NfaState& st = nfa.states[todo.back()];
    todo.pop_back();
    switch (st.kind) {
      case NfaState::Kind::Range:
        if (passable(st.lo, st.hi)) push(st.next);
        note(st.lo, st.hi);
        break;
      case NfaState::Kind::Sparse:
        for (std::uint32_t i = 0; i < st.count; ++i) {
          const Transition& t = nfa.transitions[st.first + i];
          if (passable(t.lo, t.hi)) push(t.next);
          note(t.lo, t.hi);
        }
        break;
      case NfaState::Kind::Union:
        for (std::uint32_t i = 0; i < st.count; ++i) push(nfa.alts[st.first + i]);
        break;
      case NfaState::Kind::Assert:
      case NfaState::Kind::Capture:
      case NfaState::Kind::Empty:
        push(st.next);
        break;
      case NfaState::Kind::Match:
        avoids = true;
        // Without `before` the answer is known; with it, the walk goes on
        // so that the set is whole (a caller that asks for it wants it).
        if (before == nullptr) return true;
        break;
      case NfaState::Kind::Fail:
        break;
    }
  }
  return avoids;
}

RequiredBytes required_bytes(const Nfa& nfa) {
  RequiredBytes out;
  if (nfa.reverse || nfa.states.empty()) return out;
  const ByteClasses classes = ByteClasses::of(nfa);
  const std::uint32_t count = classes.eoi_class;
  // Each class's rank: that of its commonest byte.
  static const std::array<std::uint16_t, 256> kRank = byte_ranks();
  std::vector<std::pair<std::uint16_t, std::uint32_t>> order;
  for (std::uint32_t k = 0; k < count; ++k) order.emplace_back(0xFFFF, k);
  for (unsigned b = 0; b < 256; ++b) {
    auto& entry = order[classes.classes[b]];
    entry.first = std::min(entry.first, kRank[b]);
  }
  std::sort(order.begin(), order.end());
  std::array<bool, 256> required{};
  required.fill(true);
  if (match_avoids(nfa, required)) return out;
  // The classes are dropped in that order, a run of them at a time: a run
  // that can go goes whole, one that cannot is halved, so that the walks are
  // a few per class kept rather than one per class (large NFAs of
  // alternated words have hundreds of classes, nearly all dropped).
  std::vector<bool> in_class(count);
  const auto drop_run = [&](auto& self, std::size_t from, std::size_t to) -> void {
    std::array<bool, 256> fewer = required;
    std::fill(in_class.begin(), in_class.end(), false);
    for (std::size_t i = from; i < to; ++i) in_class[order[i].second] = true;
    for (unsigned b = 0; b < 256; ++b)
      if (in_class[classes.classes[b]]) fewer[b] = false;
    if (!match_avoids(nfa, fewer)) {
      required = fewer;
      return;
    }
    if (to - from == 1) return;
    const std::size_t mid = from + (to - from) / 2;
    self(self, from, mid);
    self(self, mid, to);
  };
  drop_run(drop_run, 0, order.size());
  out.found = true;
  out.required = required;
  match_avoids(nfa, required, &out.before);
  return out;
}

}  // namespace vk::regex::detail
