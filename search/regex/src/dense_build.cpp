// Dense DFA build: breadth-first determinization of every reachable state
// from the start states, with the same state keys and transition function as
// the lazy DFA.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "dense_dfa.hpp"
#include "vk/errors/debug_check.hpp"

namespace vk::regex::detail {
namespace {

// Estimated bookkeeping of one state during the build besides its key and
// row: the key map node, the key pointer and the match entry.
constexpr std::size_t kBuildStateOverhead = 80;

Error size_error(const char* what, std::size_t limit) {
  Error e;
  e.kind = ErrorKind::DfaSizeLimit;
  e.message = std::string(what) + " exceeds size limit of " + std::to_string(limit) + " bytes";
  return e;
}

class Builder {
 public:
  Builder(const Nfa& nfa, bool reverse, const Options& options)
      : det_(nfa, !reverse, true), options_(options) {
    t_.reverse = reverse;
    t_.unanchored_starts = !reverse;
    t_.pattern_starts = options.dense_pattern_starts;
    t_.bytes = ByteClasses::of(nfa);
    t_.pattern_count = static_cast<std::uint32_t>(nfa.pattern_starts.size());
    stride_ = t_.bytes.stride;
    // One byte of each class stands for the class.
    units_.assign(stride_, kEoi);
    for (unsigned b = 256; b-- > 0;) units_[t_.bytes.classes[b]] = b;
    if (t_.bytes.unicode_word)
      for (std::uint32_t c = 0; c < t_.bytes.half; ++c) units_[t_.bytes.half + c] = units_[c] | kBoundary;
  }

  std::expected<DenseTables, Error> run() {
    // State 0: the dead state.
    t_.state_count = 1;
    t_.match_pattern.assign(1, DenseTables::kNoMatch);
    keys_.assign(1, nullptr);
    t_.trans.assign(stride_, 0);
    const std::size_t modes = 2 + (t_.pattern_starts ? std::size_t{t_.pattern_count} : 0);
    t_.starts.assign(modes * kStartKinds, DenseTables::kNoStart);
    for (std::uint32_t mode = 0; mode < modes; ++mode) {
      if (mode == kModeUnanchored && !t_.unanchored_starts) continue;
      if (mode >= 2 && !t_.pattern_starts) continue;
      for (int kind = 0; kind < kStartKinds; ++kind) {
        det_.start_key(mode, kind, scratch_, key_);
        auto index = intern();
        if (!index) return std::unexpected(index.error());
        t_.starts[std::size_t{mode} * kStartKinds + static_cast<std::size_t>(kind)] = *index;
      }
    }
    // Columns grouped by the assertions they make hold, so each group
    // shares one epsilon closure.
    for (std::uint32_t s = 1; s < t_.state_count; ++s) {
      const std::string_view key = *keys_[s];
      const auto flags = static_cast<std::uint8_t>(key[0]);
      looks_.resize(stride_);
      done_.assign(stride_, false);
      for (std::uint32_t col = 0; col < stride_; ++col) {
        looks_[col] = det_.looks_for(flags, units_[col]);
        // A boundary bit that contradicts a known ASCII neighbourhood never
        // comes from a search: leave the dead state there.
        if (impossible(flags, units_[col])) done_[col] = true;
      }
      for (std::uint32_t col = 0; col < stride_; ++col) {
        if (done_[col]) continue;
        det_.closure(key, looks_[col], scratch_);
        for (std::uint32_t other = col; other < stride_; ++other) {
          if (done_[other] || looks_[other] != looks_[col]) continue;
          done_[other] = true;
          det_.step(units_[other], scratch_, key_);
          auto index = intern();
          if (!index) return std::unexpected(index.error());
          t_.trans[std::size_t{s} * stride_ + other] = *index;
        }
      }
    }
    minimize();
    if (t_.serialized_size() > options_.dense_size_limit)
      return std::unexpected(size_error("dense DFA", options_.dense_size_limit));
    // Indexes become tagged, premultiplied ids.
    for (std::uint32_t& id : t_.trans) id = t_.tagged(id);
    for (std::uint32_t& id : t_.starts)
      if (id != DenseTables::kNoStart) id = t_.tagged(id);
    return std::move(t_);
  }

 private:
  // With Unicode word boundaries, the search's boundary bit between an
  // ASCII byte (or none) and an ASCII byte (or the end) follows the ASCII
  // rule; the other bit is impossible there.
  bool impossible(std::uint8_t flags, std::uint32_t unit_and_bit) const {
    if (!t_.bytes.unicode_word || !(flags & kFlagPrevAscii)) return false;
    const std::uint32_t unit = unit_and_bit & ~kBoundary;
    if (unit != kEoi && unit >= 0x80) return false;
    const bool prev_word = flags & kFlagFromWord;
    const bool next_word = unit != kEoi && is_word_byte(static_cast<std::uint8_t>(unit));
    return (prev_word != next_word) != static_cast<bool>(unit_and_bit & kBoundary);
  }

  // Merges equivalent states by Hopcroft's partition refinement: states
  // start in blocks by their match; a block splits whenever some column
  // takes part of it into a splitter block and part elsewhere. Time
  // O(states * columns * log states). The dead state's block becomes state 0.
  void minimize() {
    const std::uint32_t n = t_.state_count;
    const std::uint32_t k = stride_;
    const std::uint32_t* trans = t_.trans.data();
    // Inverse transitions: the sources of (column, target), CSR.
    std::vector<std::uint32_t> inv_start(std::size_t{k} * n + 1, 0);
    std::vector<std::uint32_t> inv(std::size_t{k} * n);
    for (std::uint32_t s = 0; s < n; ++s)
      for (std::uint32_t col = 0; col < k; ++col) ++inv_start[std::size_t{col} * n + trans[std::size_t{s} * k + col] + 1];
    for (std::size_t i = 1; i < inv_start.size(); ++i) inv_start[i] += inv_start[i - 1];
    {
      std::vector<std::uint32_t> fill(inv_start.begin(), inv_start.end() - 1);
      for (std::uint32_t s = 0; s < n; ++s)
        for (std::uint32_t col = 0; col < k; ++col) inv[fill[std::size_t{col} * n + trans[std::size_t{s} * k + col]]++] = s;
    }
    // Blocks are ranges [first, last) of `elems`; pos is a state's place.
    std::vector<std::uint32_t> elems(n), pos(n), block(n);
    std::vector<std::uint32_t> first, last, marked;
    for (std::uint32_t s = 0; s < n; ++s) elems[s] = s;
    std::stable_sort(elems.begin(), elems.end(), [&](std::uint32_t a, std::uint32_t b) {
      return t_.match_pattern[a] < t_.match_pattern[b];
    });
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i == 0 || t_.match_pattern[elems[i]] != t_.match_pattern[elems[i - 1]]) {
        if (i > 0) last.push_back(i);
        first.push_back(i);
      }
      pos[elems[i]] = i;
      block[elems[i]] = static_cast<std::uint32_t>(first.size() - 1);
    }
    last.push_back(n);
    marked.assign(first.size(), 0);
    // Splitters (block, column) waiting, and whether each waits.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> work;
    std::vector<char> waiting(std::size_t{n} * k, 0);
    auto push = [&](std::uint32_t b, std::uint32_t col) {
      if (!waiting[std::size_t{b} * k + col]) {
        waiting[std::size_t{b} * k + col] = 1;
        work.emplace_back(b, col);
      }
    };
    for (std::uint32_t b = 0; b < first.size(); ++b)
      for (std::uint32_t col = 0; col < k; ++col) push(b, col);
    std::vector<std::uint32_t> splitter, touched;
    while (!work.empty()) {
      const auto [a, col] = work.back();
      work.pop_back();
      waiting[std::size_t{a} * k + col] = 0;
      splitter.assign(elems.begin() + first[a], elems.begin() + last[a]);
      // Mark every state that `col` takes into the splitter: move it to the
      // front of its block. Each state has one transition per column, so it
      // is marked at most once here.
      for (std::uint32_t target : splitter) {
        const std::size_t at = std::size_t{col} * n + target;
        for (std::uint32_t i = inv_start[at]; i < inv_start[at + 1]; ++i) {
          const std::uint32_t s = inv[i];
          const std::uint32_t b = block[s];
          if (marked[b] == 0) touched.push_back(b);
          const std::uint32_t dest = first[b] + marked[b]++;
          const std::uint32_t other = elems[dest];
          elems[dest] = s;
          elems[pos[s]] = other;
          pos[other] = pos[s];
          pos[s] = dest;
        }
      }
      for (std::uint32_t b : touched) {
        const std::uint32_t m = marked[b];
        marked[b] = 0;
        const std::uint32_t size = last[b] - first[b];
        if (m == size) continue;
        // The smaller part becomes the new block, so relabelling stays cheap.
        const auto nb = static_cast<std::uint32_t>(first.size());
        if (m <= size - m) {
          first.push_back(first[b]);
          last.push_back(first[b] + m);
          first[b] += m;
        } else {
          first.push_back(first[b] + m);
          last.push_back(last[b]);
          last[b] = first[b] + m;
        }
        marked.push_back(0);
        for (std::uint32_t i = first[nb]; i < last[nb]; ++i) block[elems[i]] = nb;
        for (std::uint32_t c2 = 0; c2 < k; ++c2) {
          if (waiting[std::size_t{b} * k + c2]) {
            push(nb, c2);
          } else {
            push(last[nb] - first[nb] <= last[b] - first[b] ? nb : b, c2);
          }
        }
      }
      touched.clear();
    }
    const auto blocks = static_cast<std::uint32_t>(first.size());
    // New indexes: the dead state's block first, then by first member.
    std::vector<std::uint32_t> index(blocks, DenseTables::kNoStart);
    std::vector<std::uint32_t> rep;
    index[block[0]] = 0;
    rep.push_back(0);
    for (std::uint32_t s = 1; s < n; ++s) {
      if (index[block[s]] != DenseTables::kNoStart) continue;
      index[block[s]] = static_cast<std::uint32_t>(rep.size());
      rep.push_back(s);
    }
    std::vector<std::uint32_t> trans_out(rep.size() * stride_);
    std::vector<std::uint32_t> match_out(rep.size());
    for (std::size_t i = 0; i < rep.size(); ++i) {
      match_out[i] = t_.match_pattern[rep[i]];
      for (std::uint32_t c = 0; c < stride_; ++c)
        trans_out[i * stride_ + c] = index[block[trans[std::size_t{rep[i]} * stride_ + c]]];
    }
    for (std::uint32_t& s : t_.starts)
      if (s != DenseTables::kNoStart) s = index[block[s]];
    t_.trans = std::move(trans_out);
    t_.match_pattern = std::move(match_out);
    t_.state_count = static_cast<std::uint32_t>(rep.size());
  }

  // The index of the state with key_, added when new.
  std::expected<std::uint32_t, Error> intern() {
    if (key_is_dead(key_)) return 0;
    if (auto it = map_.find(key_); it != map_.end()) return it->second;
    const std::uint32_t index = t_.state_count;
    const std::size_t rows = std::size_t{index} + 1;
    if (rows * stride_ > DenseTables::kIdMask + std::size_t{1}) {
      Error e;
      e.kind = ErrorKind::DfaSizeLimit;
      e.message = "dense DFA has too many states";
      return std::unexpected(e);
    }
    ++t_.state_count;
    t_.trans.resize(rows * stride_, 0);
    t_.match_pattern.push_back(key_is_match(key_) ? key_pattern(key_) : DenseTables::kNoMatch);
    build_memory_ += key_.size() * 2 + kBuildStateOverhead + std::size_t{stride_} * 4;
    if (build_memory_ > options_.determinize_size_limit)
      return std::unexpected(size_error("dense DFA determinization", options_.determinize_size_limit));
    auto [it, inserted] = map_.emplace(key_, index);
    keys_.push_back(&it->first);
    return index;
  }

  Determinizer det_;
  const Options& options_;
  DenseTables t_;
  std::uint32_t stride_ = 0;
  std::vector<std::uint32_t> units_;
  std::vector<LookSet> looks_;
  std::vector<bool> done_;
  std::unordered_map<std::string, std::uint32_t> map_;
  std::vector<const std::string*> keys_;
  KeyScratch scratch_;
  std::string key_;
  std::size_t build_memory_ = 0;
};

}  // namespace

std::expected<DenseTables, Error> build_dense(const Nfa& nfa, bool reverse, const Options& options) {
  auto tables = Builder(nfa, reverse, options).run();
  VK_DEBUG_CHECK(!tables || dense_tables_hold(*tables));
  return tables;
}

}  // namespace vk::regex::detail
