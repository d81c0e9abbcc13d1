#include <vk/search/literal_automaton.hpp>

#include <algorithm>
#include <bit>
#include <deque>
#include <string>
#include <limits>
#include <numeric>

namespace vk::search {
namespace {

constexpr std::uint64_t kMaxStates = std::uint64_t{1} << 32;
// Blocks still searched for free slots; older blocks are closed for good.
constexpr std::size_t kOpenBlocks = 16;

// Free-slot bookkeeping of one 256-slot block of the double array.
struct Block {
  std::array<std::uint64_t, 4> used{};   // slot taken by a state
  std::array<std::uint64_t, 4> bases{};  // low bytes already used as a base here
  std::uint32_t free = 256;

  static bool test(const std::array<std::uint64_t, 4>& m, unsigned i) { return (m[i >> 6] >> (i & 63)) & 1; }
  static void set(std::array<std::uint64_t, 4>& m, unsigned i) { m[i >> 6] |= std::uint64_t{1} << (i & 63); }
};

class Placer {
 public:
  explicit Placer(std::vector<AutomatonState>& states) : states_(states) {}

  // Appends one block; false when the state count would leave u32.
  bool add_block() {
    const std::size_t first = states_.size();
    if (first + 256 > kMaxStates) return false;
    states_.resize(first + 256);
    for (std::size_t i = 0; i < 256; ++i) states_[first + i].check_output = static_cast<std::uint32_t>(i);
    Block b;
    Block::set(b.bases, 0);  // a zero low byte is never a base
    blocks_.push_back(b);
    open_.push_back(static_cast<std::uint32_t>(blocks_.size() - 1));
    if (open_.size() > kOpenBlocks) open_.erase(open_.begin());
    return true;
  }

  void take_slot(std::uint32_t q) {
    Block& b = blocks_[q >> 8];
    Block::set(b.used, q & 0xFF);
    --b.free;
  }

  // Finds a base for the given child bytes (ascending, non-empty), reserves
  // it and the child slots. 0 when the states outgrow u32.
  std::uint32_t place(std::span<const std::uint8_t> bytes) {
    for (;;) {
      for (std::size_t oi = 0; oi < open_.size(); ++oi) {
        const std::uint32_t bi = open_[oi];
        Block& b = blocks_[bi];
        if (b.free < bytes.size()) continue;
        for (unsigned w = 0; w < 4; ++w) {
          std::uint64_t free_bits = ~b.used[w];
          while (free_bits != 0) {
            const unsigned ql = w * 64 + static_cast<unsigned>(std::countr_zero(free_bits));
            free_bits &= free_bits - 1;
            const unsigned bl = ql ^ bytes[0];
            if (Block::test(b.bases, bl)) continue;
            bool fits = true;
            for (std::size_t k = 1; k < bytes.size() && fits; ++k) fits = !Block::test(b.used, bl ^ bytes[k]);
            if (!fits) continue;
            Block::set(b.bases, bl);
            const std::uint32_t base = (bi << 8) | bl;
            for (std::uint8_t c : bytes) take_slot(base ^ c);
            if (b.free < 2) open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(oi));
            return base;
          }
        }
      }
      if (!add_block()) return 0;
    }
  }

 private:
  std::vector<AutomatonState>& states_;
  std::vector<Block> blocks_;
  std::vector<std::uint32_t> open_;
};

// A trie node waiting for its children: its state and the sorted keys below it.
struct PendingNode {
  std::uint32_t state;
  std::uint32_t depth;
  std::size_t lo;
  std::size_t hi;
};

}  // namespace

std::string AutomatonError::message() const {
  switch (kind_) {
    case Kind::TooManyPatterns: {
      const PatternCount& v = std::get<PatternCount>(values_);
      return std::to_string(v.count) + " patterns exceed the automaton limit of " + std::to_string(v.limit);
    }
    case Kind::DuplicatePattern: return "duplicate pattern given to the automaton builder";
    case Kind::StateCountOverflow: return "automaton state count exceeds u32 range";
    case Kind::InvalidParts: return "invalid serialized automaton";
  }
  return {};
}

std::expected<LiteralAutomaton, AutomatonError> LiteralAutomaton::build(std::span<const AutomatonKey> keys,
                                                                        LiteralMatchKind kind,
                                                                        DenseTableBudget* budget) {
  std::vector<std::uint32_t> order;
  order.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (!keys[i].bytes.empty()) order.push_back(static_cast<std::uint32_t>(i));
  if (order.size() > kMaxAutomatonPatterns)
    return std::unexpected(AutomatonError::too_many_patterns(order.size(), kMaxAutomatonPatterns));
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return keys[a].bytes < keys[b].bytes; });
  for (std::size_t i = 1; i < order.size(); ++i)
    if (keys[order[i]].bytes == keys[order[i - 1]].bytes)
      return std::unexpected(AutomatonError::duplicate_pattern());

  LiteralAutomaton a;
  a.kind_ = kind;
  Placer placer(a.states_);
  if (!placer.add_block()) return std::unexpected(AutomatonError::state_count_overflow());
  placer.take_slot(0);
  std::uint64_t placed = 1;

  std::deque<PendingNode> queue;
  queue.push_back({0, 0, 0, order.size()});
  std::vector<std::pair<std::uint32_t, std::uint32_t>> depths;  // (state, depth) of every placed state
  depths.reserve(order.size() * 4 + 1);
  std::vector<std::uint8_t> child_bytes;
  std::vector<std::pair<std::size_t, std::size_t>> child_ranges;
  while (!queue.empty()) {
    const PendingNode node = queue.front();
    queue.pop_front();
    child_bytes.clear();
    child_ranges.clear();
    std::size_t i = node.lo;
    // At most one key ends at this node (keys are distinct); it sorts first.
    if (i < node.hi && keys[order[i]].bytes.size() == node.depth) ++i;
    while (i < node.hi) {
      const auto c = static_cast<std::uint8_t>(keys[order[i]].bytes[node.depth]);
      std::size_t j = i + 1;
      while (j < node.hi && static_cast<std::uint8_t>(keys[order[j]].bytes[node.depth]) == c) ++j;
      child_bytes.push_back(c);
      child_ranges.emplace_back(i, j);
      i = j;
    }
    if (child_bytes.empty()) continue;
    const std::uint32_t base = placer.place(child_bytes);
    if (base == 0) return std::unexpected(AutomatonError::state_count_overflow());
    a.states_[node.state].base = base;
    placed += child_bytes.size();
    for (std::size_t k = 0; k < child_bytes.size(); ++k) {
      const std::uint8_t c = child_bytes[k];
      const std::uint32_t t = base ^ c;
      // Failure state: the longest proper suffix of this path that is a trie path.
      std::uint32_t fail = 0;
      if (node.state != 0) {
        std::uint32_t f = a.states_[node.state].fail;
        for (;;) {
          const std::uint32_t fb = a.states_[f].base;
          if (fb != 0 && a.states_[fb ^ c].check() == c && (fb ^ c) != t) {
            fail = fb ^ c;
            break;
          }
          if (f == 0) break;
          f = a.states_[f].fail;
        }
      }
      std::uint32_t out = a.states_[fail].output_pos();
      const auto [lo, hi] = child_ranges[k];
      if (keys[order[lo]].bytes.size() == node.depth + 1) {
        a.outputs_.push_back({keys[order[lo]].value, node.depth + 1, out});
        out = static_cast<std::uint32_t>(a.outputs_.size());
      }
      a.states_[t].fail = fail;
      a.states_[t].check_output = c | (out << 8);
      depths.emplace_back(t, node.depth + 1);
      queue.push_back({t, node.depth + 1, lo, hi});
    }
  }
  a.num_states_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(placed, UINT32_MAX));
  a.depth_.assign(a.states_.size(), UINT32_MAX);
  a.depth_[0] = 0;
  for (const auto& [state, depth] : depths) a.depth_[state] = depth;
  a.fill_root_transitions();
  a.build_dense(budget);
  a.spells_keys_ = true;
  return a;
}

void LiteralAutomaton::keep_dense_within(DenseTableBudget& budget) {
  if (dense_next_.empty() || budget.take(dense_table_bytes())) return;
  dense_next_ = {};
  dense_output_ = {};
  dense_depth_ = {};
  dense_column_ = {};
  dense_stride_ = 256;
}

void LiteralAutomaton::build_dense(DenseTableBudget* budget) {
  dense_next_.clear();
  dense_output_.clear();
  dense_depth_.clear();
  dense_column_.clear();
  dense_stride_ = 256;
  // Only overlapping walks read the tables, and only standard-kind automata
  // are walked so; the leftmost kinds search by next_state.
  if (kind_ != LiteralMatchKind::Standard) return;
  // Reachable slots by depth (a counting sort), root first, so that each
  // state's failure state, nearer the root, has its row before it.
  std::uint32_t max_depth = 0;
  std::size_t reachable = 0;
  for (std::uint32_t s = 0; s < depth_.size(); ++s) {
    if (depth_[s] == UINT32_MAX) continue;
    ++reachable;
    max_depth = std::max(max_depth, depth_[s]);
  }
  if (reachable > std::numeric_limits<std::uint16_t>::max()) return;
  // The byte classes: a byte that labels no trie edge leaves every state
  // for the root (its failure chain ends there without a child by it). The
  // root's own check byte labels no edge: a state whose child by that byte
  // would be the root's slot moves to the root, as by any other such byte.
  std::array<bool, 256> labels{};
  for (std::uint32_t s = 1; s < depth_.size(); ++s)
    if (depth_[s] != UINT32_MAX) labels[states_[s].check()] = true;
  std::array<std::uint8_t, 256> cls{};
  std::array<std::uint8_t, 256> representative{};  // class -> a byte of it
  std::size_t classes = 0;
  const bool any_unlabelled = std::find(labels.begin(), labels.end(), false) != labels.end();
  if (any_unlabelled) {
    representative[0] = static_cast<std::uint8_t>(std::find(labels.begin(), labels.end(), false) - labels.begin());
    classes = 1;
  }
  for (unsigned c = 0; c < 256; ++c) {
    if (!labels[c]) continue;
    representative[classes] = static_cast<std::uint8_t>(c);
    cls[c] = static_cast<std::uint8_t>(classes++);
  }
  std::size_t stride = 256;
  if (reachable > kMaxDenseStates) {
    if (classes == 256 || reachable * classes > kMaxClassDenseEntries) return;
    stride = classes;
  } else {
    for (unsigned c = 0; c < 256; ++c) representative[c] = static_cast<std::uint8_t>(c);
  }
  if (budget != nullptr && !budget->take(dense_bytes(reachable, stride))) return;
  std::vector<std::uint32_t> first(static_cast<std::size_t>(max_depth) + 2, 0);
  for (std::uint32_t s = 0; s < depth_.size(); ++s)
    if (depth_[s] != UINT32_MAX) ++first[depth_[s] + 1];
  for (std::size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
  std::vector<std::uint32_t> slots(reachable);  // dense number -> slot
  for (std::uint32_t s = 0; s < depth_.size(); ++s)
    if (depth_[s] != UINT32_MAX) slots[first[depth_[s]]++] = s;
  if (slots[0] != 0) return;  // the root alone has depth 0
  std::vector<std::uint32_t> order(states_.size(), UINT32_MAX);  // slot -> place in `slots`
  for (std::size_t d = 0; d < slots.size(); ++d) order[slots[d]] = static_cast<std::uint32_t>(d);
  // Dense numbers: the states without an output first, then those with one,
  // each in depth order, so that the walk tells a state with an output by
  // its number alone, without reading the output table at every byte. The
  // root, which has no output, is 0.
  if (states_[0].output_pos() != 0) return;
  std::vector<std::uint32_t> number(states_.size(), UINT32_MAX);
  std::uint32_t first_output = 0;
  for (const std::uint32_t s : slots)
    if (states_[s].output_pos() == 0) number[s] = first_output++;
  std::uint32_t with_output = first_output;
  for (const std::uint32_t s : slots)
    if (states_[s].output_pos() != 0) number[s] = with_output++;
  // By column (one per byte or class, each of a move per state), so that a
  // step adds the state to its byte's column offset: no multiply per byte.
  const std::size_t count = slots.size();
  std::vector<std::uint16_t> next(count * stride);
  std::vector<std::uint32_t> output(count);
  std::vector<std::uint32_t> depth(count);
  // States in depth order: each state's failure state, nearer the root, has
  // its moves already.
  for (std::size_t d = 0; d < count; ++d) {
    const std::uint32_t s = slots[d];
    const std::uint32_t at = number[s];
    output[at] = states_[s].output_pos();
    depth[at] = depth_[s];
    // As next_state: the child by the byte, else the failure state's move.
    if (d != 0 && order[states_[s].fail] >= d) return;  // a failure link not towards the root
    const std::uint32_t fail = d == 0 ? 0 : number[states_[s].fail];
    const std::uint32_t b = states_[s].base;
    for (std::size_t k = 0; k < stride; ++k) {
      const std::uint8_t c = representative[k];
      std::uint32_t to;
      if (d == 0)
        to = number[root_next_[c]];
      else if (b != 0 && states_[b ^ c].check() == c)
        to = number[b ^ c];
      else
        to = next[k * count + fail];
      if (to == UINT32_MAX) return;  // not reachable: keep the general search
      next[k * count + at] = static_cast<std::uint16_t>(to);
    }
  }
  dense_next_ = std::move(next);
  dense_output_ = std::move(output);
  dense_depth_ = std::move(depth);
  dense_first_output_ = first_output;
  // Columns by byte: byte c is column c; by class: the column of its class.
  // This 1 KiB beside the table lies outside dense_bytes(), which counts
  // the moves, outputs and depths a budget grants.
  dense_column_.assign(256, 0);
  for (unsigned c = 0; c < 256; ++c)
    dense_column_[c] = static_cast<std::uint32_t>((stride == 256 ? c : cls[c]) * count);
  dense_stride_ = static_cast<std::uint32_t>(stride);
  // Each output's parent comes before it: one pass gives every chain's length.
  std::vector<std::uint32_t> chain(outputs_.size());
  dense_chain_ = 0;
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    const std::uint32_t p = outputs_[k].parent;
    chain[k] = 1 + (p != 0 && p <= k ? chain[p - 1] : 0);
    dense_chain_ = std::max(dense_chain_, chain[k]);
  }
}

void LiteralAutomaton::visit_trie(
    const std::function<void(std::uint32_t, std::uint32_t, std::uint8_t)>& visit) const {
  const std::size_t n = states_.size();
  std::vector<std::uint32_t> owner(n, UINT32_MAX);  // base -> the reachable state that has it
  std::uint32_t max_depth = 0;
  for (std::uint32_t s = 0; s < n; ++s) {
    if (depth_[s] == UINT32_MAX) continue;
    if (states_[s].base != 0) owner[states_[s].base] = s;
    max_depth = std::max(max_depth, depth_[s]);
  }
  // Reachable states by depth (a counting sort), so parents come first.
  std::vector<std::uint32_t> first(static_cast<std::size_t>(max_depth) + 2, 0);
  for (std::uint32_t s = 1; s < n; ++s)
    if (depth_[s] != UINT32_MAX) ++first[depth_[s] + 1];
  for (std::size_t d = 1; d < first.size(); ++d) first[d] += first[d - 1];
  std::vector<std::uint32_t> order(first.back());
  for (std::uint32_t s = 1; s < n; ++s)
    if (depth_[s] != UINT32_MAX) order[first[depth_[s]]++] = s;
  for (const std::uint32_t s : order) visit(s, owner[s ^ states_[s].check()], states_[s].check());
}

void LiteralAutomaton::fill_root_transitions() {
  const std::uint32_t b = states_[0].base;
  for (unsigned c = 0; c < 256; ++c)
    root_next_[c] = (b != 0 && states_[b ^ c].check() == c && (b ^ c) != 0) ? (b ^ c) : 0;
  std::array<bool, 256> leaves{};
  std::size_t count = 0;
  for (unsigned c = 0; c < 256; ++c) {
    leaves[c] = root_next_[c] != 0;
    count += leaves[c] ? 1 : 0;
  }
  // A root with an output (an empty key) reports at every offset: no skip.
  root_scan_ = count <= vk::text::ByteScanner::kMaxCompared && states_[0].output_pos() == 0 ? vk::text::ByteScanner(leaves)
                                                                          : vk::text::ByteScanner();
  // A child of the root with an output is a one-byte key, which a pair
  // never reaches: no pair scan then.
  root_pairs_ = RootPairScan();
  if (root_scan_.size() == 0) return;
  std::array<bool, 256> second{};
  for (unsigned c = 0; c < 256; ++c) {
    const std::uint32_t s = root_next_[c];
    if (s == 0) continue;
    if (states_[s].output_pos() != 0) return;
    for (unsigned d = 0; d < 256; ++d)
      if (trie_step(s, static_cast<std::uint8_t>(d)) != 0) second[d] = true;
  }
  root_pairs_ = RootPairScan(leaves, second);
}

// Depths of the states reachable from the root. False when two states share
// a base, or a reachable state's failure link does not lead to a shallower
// reachable state, or an output does not fit its path. Linear in the state
// count: a slot q is the child of the state whose base is q ^ check(q) (at
// most one, bases being distinct), so each slot's depth is its parent's plus
// one, found by walking up parent links once per slot instead of probing 256
// bytes per state.
bool LiteralAutomaton::compute_depths() {
  constexpr std::uint32_t kUnreachable = UINT32_MAX;  // also the final mark of depth_
  constexpr std::uint32_t kPending = UINT32_MAX - 1;  // not walked yet
  constexpr std::uint32_t kOnPath = UINT32_MAX - 2;   // on the walk in progress
  const std::size_t n = states_.size();
  std::vector<std::uint32_t> owner(n, kUnreachable);  // base -> the state that has it
  for (std::uint32_t s = 0; s < n; ++s) {
    const std::uint32_t b = states_[s].base;
    if (b == 0) continue;
    if (owner[b] != kUnreachable) return false;
    owner[b] = s;
  }
  depth_.assign(n, kPending);
  depth_[0] = 0;
  std::vector<std::uint32_t> path;
  for (std::uint32_t q = 1; q < n; ++q) {
    // Walk up until a slot whose depth is settled, or a slot without parent,
    // or back onto the walk itself (a cycle, which the root never reaches).
    std::uint32_t at = q;
    while (depth_[at] == kPending) {
      depth_[at] = kOnPath;
      path.push_back(at);
      const std::uint32_t p = owner[at ^ states_[at].check()];
      if (p == kUnreachable) break;
      at = p;
    }
    // A settled depth below kOnPath; a cycle or a parentless slot (both left
    // marked kOnPath) is unreachable, and so is everything below it.
    std::uint32_t d = depth_[at] < kOnPath ? depth_[at] : kUnreachable;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (d != kUnreachable) ++d;
      depth_[*it] = d;
    }
    path.clear();
  }
  for (std::uint32_t s = 0; s < n; ++s) {
    if (depth_[s] == kUnreachable) continue;
    const std::uint32_t o = states_[s].output_pos();
    if (s == 0) {
      if (o != 0) return false;  // the root ends no pattern: patterns are never empty
      continue;
    }
    const std::uint32_t f = states_[s].fail;
    if (depth_[f] == kUnreachable || depth_[f] >= depth_[s]) return false;
    // The chain's first output is the longest pattern ending here; it cannot
    // be longer than the path that leads here.
    if (o != 0 && (outputs_[o - 1].length == 0 || outputs_[o - 1].length > depth_[s])) return false;
  }
  // Each further output of a chain is a proper suffix of the one before it.
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const std::uint32_t p = outputs_[i].parent;
    if (p != 0 && outputs_[p - 1].length >= outputs_[i].length) return false;
  }
  return true;
}

std::expected<LiteralAutomaton, AutomatonError> LiteralAutomaton::from_parts(std::vector<AutomatonState> states,
                                                                             std::vector<AutomatonOutput> outputs,
                                                                             LiteralMatchKind kind,
                                                                             std::uint32_t num_states) {
  const auto invalid = [] { return std::unexpected(AutomatonError::invalid_parts()); };
  const std::size_t n = states.size();
  if (n == 0 || n % 256 != 0 || n > kMaxStates) return invalid();
  for (const AutomatonState& s : states) {
    if (s.base != 0 && s.base >= n) return invalid();
    if (s.fail >= n) return invalid();
    if (s.output_pos() > outputs.size()) return invalid();
  }
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (outputs[i].parent != 0 && outputs[i].parent > i) return invalid();
  LiteralAutomaton a;
  a.states_ = std::move(states);
  a.outputs_ = std::move(outputs);
  a.kind_ = kind;
  a.num_states_ = num_states;
  a.fill_root_transitions();
  if (!a.compute_depths()) return invalid();
  a.build_dense();
  // Stored parts spell their keys when every failure link and output chain
  // is the one the builder makes from the trie: the longest proper suffix
  // that is a trie path, and the state's own key (if any) in front of its
  // failure state's chain.
  bool canonical = true;
  const auto& st = a.states_;
  a.visit_trie([&](std::uint32_t s, std::uint32_t parent, std::uint8_t c) {
    if (!canonical) return;
    std::uint32_t fail = 0;
    if (parent != 0) {
      for (std::uint32_t f = st[parent].fail;; f = st[f].fail) {
        const std::uint32_t fb = st[f].base;
        if (fb != 0 && st[fb ^ c].check() == c && (fb ^ c) != s) {
          fail = fb ^ c;
          break;
        }
        if (f == 0) break;
      }
    }
    const std::uint32_t own = st[s].output_pos();
    const std::uint32_t inherited = st[fail].output_pos();
    canonical = st[s].fail == fail &&
                (own == inherited || (own != 0 && a.outputs_[own - 1].length == a.depth_[s] &&
                                      a.outputs_[own - 1].parent == inherited));
  });
  a.spells_keys_ = canonical;
  return a;
}

void LiteralAutomaton::find_overlapping(std::string_view text, std::vector<LiteralMatch>& out) const {
  walk_overlapping(text, 0, 0, [&out](std::size_t start, std::size_t end, std::uint32_t value, std::uint32_t) {
    out.push_back({start, end, value});
  });
}

void LiteralAutomaton::find_non_overlapping(std::string_view text, std::vector<LiteralMatch>& out) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (kind_ == LiteralMatchKind::Standard) {
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < n; ++i) {
      s = next_state(s, p[i]);
      const std::uint32_t o = states_[s].output_pos();
      if (o == 0) continue;
      const AutomatonOutput& r = outputs_[o - 1];
      if (r.length <= i + 1) out.push_back({i + 1 - r.length, i + 1, r.value});
      s = 0;
    }
    return;
  }
  const bool longest = kind_ == LiteralMatchKind::LeftmostLongest;
  std::size_t pos = 0;
  while (pos < n) {
    std::uint32_t s = 0;
    bool have = false;
    LiteralMatch best;
    std::uint32_t best_len = 0;
    for (std::size_t i = pos; i < n; ++i) {
      s = next_state(s, p[i]);
      // No later match can start at or before best.start once the current
      // path (the only place a future match can start) begins after it.
      if (have && i + 1 - depth_[s] > best.start) break;
      const std::uint32_t o = states_[s].output_pos();
      if (o == 0) continue;
      const AutomatonOutput& r = outputs_[o - 1];  // longest pattern ending here
      if (r.length > i + 1 - pos) continue;
      const std::size_t start = i + 1 - r.length;
      const bool better = !have || start < best.start ||
                          (start == best.start && (longest ? r.length > best_len : r.value < best.value));
      if (better) {
        best = {start, i + 1, r.value};
        best_len = r.length;
        have = true;
      }
    }
    if (!have) break;
    out.push_back(best);
    pos = best.end;
  }
}

bool LiteralAutomaton::is_match(std::string_view text) const noexcept {
  std::uint32_t state = 0;
  return is_match_from(text, 0, state);
}

bool LiteralAutomaton::is_match_from(std::string_view text, std::size_t offset, std::uint32_t& state) const noexcept {
  // The longest key ending here, when it does not reach before the text.
  // Most texts a match test reads hold no key, so it reads all of them:
  // the double array's slots of a small automaton stay in the first-level
  // cache, where the rows of its dense table (512 bytes each) do not.
  return walk_outputs(text, offset, state, false,
                      [&](std::uint32_t o, std::size_t end, std::uint32_t) { return outputs_[o - 1].length <= end; });
}

std::string LiteralAutomaton::dump() const {
  using std::to_string;
  std::string s = "kind " + to_string(static_cast<int>(kind_)) + " slots " + to_string(states_.size()) +
                  " placed " + to_string(num_states_) + "\n";
  for (std::size_t i = 0; i < states_.size(); ++i) {
    const AutomatonState& st = states_[i];
    if (i != 0 && depth_[i] == UINT32_MAX) continue;
    s += to_string(i) + ": depth " + to_string(depth_[i]) + " check " + to_string(st.check()) + " base " +
         to_string(st.base) + " fail " + to_string(st.fail) + " out " + to_string(st.output_pos()) + "\n";
  }
  for (std::size_t i = 0; i < outputs_.size(); ++i)
    s += "out " + to_string(i + 1) + ": value " + to_string(outputs_[i].value) + " length " +
         to_string(outputs_[i].length) + " parent " + to_string(outputs_[i].parent) + "\n";
  return s;
}

}  // namespace vk::search
