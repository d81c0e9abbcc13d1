// Dense DFA build: breadth-first determinization of every reachable state
// from the start states, with the same state keys and transition function as
// the lazy DFA.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "dense_dfa.hpp"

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
      : det_(nfa, !reverse), options_(options) {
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
      for (std::uint32_t col = 0; col < stride_; ++col) looks_[col] = det_.looks_for(flags, units_[col]);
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
  // Merges equivalent states (Moore's partition refinement): states start in
  // blocks by their match, and blocks split until every state of a block
  // goes to the same blocks on every column. The dead state's block becomes
  // state 0.
  void minimize() {
    const std::uint32_t n = t_.state_count;
    std::vector<std::uint32_t> block(n), next(n), order(n);
    {
      std::unordered_map<std::uint32_t, std::uint32_t> by_match;
      for (std::uint32_t s = 0; s < n; ++s)
        block[s] = by_match.emplace(t_.match_pattern[s], static_cast<std::uint32_t>(by_match.size())).first->second;
    }
    std::uint32_t blocks = 0;
    for (std::uint32_t s = 0; s < n; ++s) blocks = std::max(blocks, block[s] + 1);
    const std::uint32_t* trans = t_.trans.data();
    auto less = [&](std::uint32_t a, std::uint32_t b) {
      if (block[a] != block[b]) return block[a] < block[b];
      const std::uint32_t* ra = trans + std::size_t{a} * stride_;
      const std::uint32_t* rb = trans + std::size_t{b} * stride_;
      for (std::uint32_t c = 0; c < stride_; ++c)
        if (block[ra[c]] != block[rb[c]]) return block[ra[c]] < block[rb[c]];
      return false;
    };
    while (true) {
      for (std::uint32_t s = 0; s < n; ++s) order[s] = s;
      std::sort(order.begin(), order.end(), less);
      std::uint32_t count = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (i > 0 && less(order[i - 1], order[i])) ++count;
        next[order[i]] = count;
      }
      ++count;
      block.swap(next);
      if (count == blocks) break;
      blocks = count;
    }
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
  std::vector<std::uint8_t> looks_;
  std::vector<bool> done_;
  std::unordered_map<std::string, std::uint32_t> map_;
  std::vector<const std::string*> keys_;
  KeyScratch scratch_;
  std::string key_;
  std::size_t build_memory_ = 0;
};

}  // namespace

std::expected<DenseTables, Error> build_dense(const Nfa& nfa, bool reverse, const Options& options) {
  return Builder(nfa, reverse, options).run();
}

}  // namespace vk::regex::detail
