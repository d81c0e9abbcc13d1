#include "lazy_dfa.hpp"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vk/errors/debug_check.hpp"
#include "vk/unicode.hpp"

namespace vk::regex::detail {
namespace {

// Give up after this many cache clears in one search when fewer than
// kMinBytesPerState bytes were searched per state since the last clear.
constexpr unsigned kMinClears = 3;
constexpr std::size_t kMinBytesPerState = 10;
// Estimated bookkeeping per state besides its transitions and key.
constexpr std::size_t kStateOverhead = 96;
// A cache left at the default capacity is sized by its NFA instead, within
// these bounds: room for kStatesPerNfaState states per byte-consuming NFA
// state, each with its row and a key of that many seeds at up to two bytes
// a seed. A set of fifty patterns makes several DFA states per NFA state
// and counted repetitions make states of thousands of seeds; sized this
// way both keep their states instead of clearing the cache every few
// hundred bytes. kMaxSizedCapacity caps what one cache of one thread may
// hold (the cache only grows to it when the states are needed).
constexpr std::size_t kStatesPerNfaState = 4;
// A self-looping state is skipped through only when at most this many of
// the 256 bytes leave it: with more, the runs between them are too short
// for the skip to pay for leaving the DFA loop.
constexpr std::size_t kMaxAccelEscapes = 48;
// An accelerated state is dropped when, over its first kAccelTrialSkips skips
// or any later multiple, its skips passed fewer than kMinAccelSkip bytes
// each on average: leaving and re-entering the DFA loop for shorter runs
// costs more than stepping through them. A skip is one vector scan, and a
// step about six instructions a byte in runs of four: skips pay from about
// six bytes on. Digit-led patterns over text dense in digits skip runs of
// five to eight bytes and keep their state (a threshold of twelve or even
// eight stepped through those runs, at a cost); patterns led by a space or
// a common letter, whose skips are three or four bytes, step.
constexpr std::size_t kAccelTrialSkips = 256;
constexpr std::size_t kMinAccelSkip = 6;
// The idle-restart table is dropped when its skips pass fewer bytes than
// this on average. A skip from an idle state costs more than one from the
// accelerated state (the table's look-ups, the restart state, runs that
// stop at each return to an idle state): on the default configuration's
// rows, patterns whose skips average 6 to 16 bytes (capitalised words,
// letters-then-digits codes) step through the text for fewer instructions.
constexpr std::size_t kMinIdleSkip = 16;
// Skips by the required bytes are dropped for a cache when they pass fewer
// bytes than this on average. A skip costs a scan ahead to the next required
// byte, a scan back over the bytes before it, a restart and the runs that
// stop at each return to a start state, about as much as stepping forty
// bytes: on the default configuration's corpus the e-mail, IPv6 and
// counsel's-title rows (an "@", a colon, a K or Q: 130 to 400 bytes a skip)
// pay; the street-address rows (a digit: about 22) and the MAC row (a dot,
// a dash or a colon: about 30) do not. A cache whose skips are dropped goes
// on with the paired sets where the DFA has them (see required_pair_skip),
// judged the same way: the MAC row's separators followed by a hex digit
// are rare in prose, where a period or a dash is nearly always followed by
// a space or a letter past "f".
constexpr std::size_t kMinRequiredSkip = 40;
// The paired sets are found (walks of the NFA, see required_pairs) only by
// a search with at least this many bytes per NFA state still to go when its
// single skips are dropped: the walks cost some hundreds of instructions per
// NFA state, the skips save a few per byte. Rows searched in short windows
// (digit patterns around a prefilter's hits) never pay for them; a row
// searched through whole texts does.
constexpr std::size_t kPairBytesPerNfaState = 64;
// Idle restarts are not built for a DFA whose idle states step on more than
// this many of the 256 bytes: the skips would be too short to pay.
constexpr std::size_t kMaxIdleStops = 128;
// Nor kept for a cache when building it took more than 1/kMaxIdleShare of
// the cache's capacity.
constexpr std::size_t kMaxIdleShare = 4;
// With Unicode word boundaries a run of an unaccelerated search stops at the
// next byte from 0x80 up, looked for this many bytes ahead at a time.
constexpr std::size_t kAsciiLookahead = 64;

}  // namespace

// The needles are short (a row's literal prefix: a bracket, a country
// code): a byte search for the first byte, and the rest compared in place
// at each hit rather than by a library call.
std::size_t Prefilter::find(std::string_view h, std::size_t from, std::size_t end) const {
  const std::size_t n = needle_.size();
  if (from > end || end > h.size() || end - from < n) return kNoPos;
  if (n == 0) return from;
  const char* const base = h.data();
  const char* const needle = needle_.data();
  // Occurrences start in [from, end - n].
  const char* at = base + from;
  const char* const last = base + (end - n);
  while (at <= last) {
    const auto* hit = static_cast<const char*>(std::memchr(at, needle[0], static_cast<std::size_t>(last - at) + 1));
    if (hit == nullptr) return kNoPos;
    std::size_t k = 1;
    while (k < n && hit[k] == needle[k]) ++k;
    if (k == n) return static_cast<std::size_t>(hit - base);
    at = hit + 1;
  }
  return kNoPos;
}

void StateKeys::clear() {
  block_ = 0;
  used_ = 0;
  oversized_.clear();
  keys_.assign(1, std::string_view());
  if (slots_.empty()) slots_.resize(64);
  else std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
}

// Eight bytes a step, each folded into the state by a 64 x 64 -> 128-bit
// multiply (both halves kept): about four instructions per eight bytes,
// against about ten for the library's byte hash, and keys of large states
// run to kilobytes.
std::uint32_t StateKeys::hash(std::string_view key) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const auto fold = [](std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
  };
  const auto* p = reinterpret_cast<const std::uint8_t*>(key.data());
  std::size_t n = key.size();
  std::uint64_t h = 0x243F6A8885A308D3ull ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = fold(h ^ w, kMul);
  }
  std::uint64_t tail = 0;
  for (std::size_t i = 0; i < n; ++i) tail |= std::uint64_t{p[i]} << (8 * i);
  h = fold(h ^ tail, kMul);
  h = fold(h, 0xD6E8FEB86659FD93ull);
  return static_cast<std::uint32_t>(h) ^ static_cast<std::uint32_t>(h >> 32);
}

std::uint32_t StateKeys::find(std::string_view key, std::uint32_t hash) const {
  VK_DEBUG_CHECK(!slots_.empty());
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index == 0) return kNone;
    if (slot.hash == hash && this->key(slot.index) == key) return slot.index;
  }
}

char* StateKeys::room(std::size_t n) {
  if (n > kBlockBytes) {
    oversized_.push_back(std::make_unique_for_overwrite<char[]>(n));
    return oversized_.back().get();
  }
  if (block_ < blocks_.size() && block_bytes(block_) - used_ < n) {
    ++block_;
    used_ = 0;
  }
  // A new block may be too small for the key: the next one is larger, and
  // one of kBlockBytes takes any key not oversized.
  while (block_ == blocks_.size() || block_bytes(block_) < n) {
    if (block_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_bytes(block_)));
    if (block_bytes(block_) < n) ++block_;
  }
  char* at = blocks_[block_].get() + used_;
  used_ += n;
  VK_DEBUG_CHECK(used_ <= block_bytes(block_));
  return at;
}

void StateKeys::add(std::string_view key, std::uint32_t hash) {
  VK_DEBUG_CHECK(!slots_.empty() && hash == StateKeys::hash(key) && find(key, hash) == kNone);
  const auto index = static_cast<std::uint32_t>(keys_.size());
  if (std::size_t{index} * 2 >= slots_.size()) grow();
  char* bytes = room(key.size());
  if (!key.empty()) std::memcpy(bytes, key.data(), key.size());
  keys_.emplace_back(bytes, key.size());
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].index != 0) i = (i + 1) & mask;
  slots_[i] = {index, hash};
}

void StateKeys::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.index == 0) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].index != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::size_t sized_capacity(const Nfa& nfa, std::uint32_t stride, std::size_t requested) {
  if (requested != kDefaultDfaCacheCapacity) return requested;
  std::size_t consuming = 0;
  for (const NfaState& s : nfa.states)
    consuming += s.kind == NfaState::Kind::Range || s.kind == NfaState::Kind::Sparse;
  const std::size_t per_state = std::size_t{stride} * 4 + kStateOverhead + 2 * (kKeyHeader + 2 * consuming);
  const std::size_t states = kStatesPerNfaState * std::max<std::size_t>(consuming, 1);
  if (per_state > kMaxSizedCapacity / states) return kMaxSizedCapacity;
  return std::clamp(states * per_state, requested, kMaxSizedCapacity);
}

LazyDfa::LazyDfa(const Nfa& nfa, bool leftmost_first, std::size_t capacity, bool caller_edges)
    : nfa_(nfa),
      det_(nfa, leftmost_first, /*ascii_context=*/!caller_edges, caller_edges && nfa.has_char_word()),
      bytes_(ByteClasses::of(nfa, caller_edges && nfa.has_char_word())),
      caller_edges_(caller_edges),
      char_edges_(caller_edges && nfa.has_char_word()) {
  VK_DEBUG_CHECK(!caller_edges || nfa.has_unicode_word());
  stride_ = bytes_.stride;
  capacity_ = sized_capacity(nfa, stride_, capacity);
  // At least a few dozen states must fit.
  usable_ = capacity_ >= 32 * (stride_ * 4 + kStateOverhead);
}

void LazyDfa::reset(DfaCache& c) const {
  // State 0 is the dead state; it loops on itself.
  c.trans.assign(stride_, 0 | kTagDead);
  c.keys.clear();
  c.match_pattern.assign(1, 0);
  c.starts.assign((std::size_t{2} + nfa_.pattern_starts.size()) * kStartKinds, kUnknown);
  c.memory = c.trans.size() * 4 + c.starts.size() * 4;
  c.scratch.resize(nfa_.states.size());
  ++c.generation;
  c.owner = this;
  c.accel_state = DfaCache::kNoAccel;
  c.accel_twin = DfaCache::kNoAccel;
  c.accel_built = false;
  c.accel_rejected.clear();
  c.idle.fill(DfaCache::kNoAccel);
  c.req_skips = 0;
  c.req_skipped = 0;
  c.req_off = false;
  c.req_paired = false;
}

void LazyDfa::note_self_loop(DfaCache& c, std::uint32_t state) const {
  if (c.accel_state != DfaCache::kNoAccel || (state & ~kIdMask) != 0) return;
  if (std::find(c.accel_rejected.begin(), c.accel_rejected.end(), state) != c.accel_rejected.end()) return;
  c.accel_state = state;
  c.accel_built = false;
  c.accel_skips = 0;
  c.accel_skipped = 0;
  c.accel_filled = static_cast<std::size_t>(-1);  // build on first use
}

std::size_t LazyDfa::fill_escapes(DfaCache& c, std::uint32_t twin) const {
  const std::uint32_t x = c.accel_state;
  const std::uint32_t* row = c.trans.data() + x;
  const std::uint32_t* twin_row = c.trans.data() + twin;
  std::size_t known_escapes = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (bytes_.unicode_word && b >= 0x80) {
      c.accel_escape[b] = true;
      continue;
    }
    const std::uint32_t next = row[bytes_.classes[b]];
    const std::uint32_t twin_next = twin_row[bytes_.classes[b]];
    const bool skip = next == twin_next && (next == x || next == twin);
    c.accel_escape[b] = !skip;
    known_escapes += !skip && next != kUnknown && twin_next != kUnknown;
  }
  return known_escapes;
}

std::uint32_t LazyDfa::likely_twin(const DfaCache& c) const {
  // The untagged state that most ASCII bytes lead to from the state, other
  // than the state itself.
  const std::uint32_t x = c.accel_state;
  const std::uint32_t* row = c.trans.data() + x;
  std::array<std::pair<std::uint32_t, unsigned>, 128> counts{};
  std::size_t used = 0;
  std::uint32_t best = x;
  unsigned best_count = 0;
  for (unsigned b = 0; b < 0x80; ++b) {
    const std::uint32_t next = row[bytes_.classes[b]];
    if (next == x || next >= kTagMatch) continue;
    std::size_t k = 0;
    while (k < used && counts[k].first != next) ++k;
    if (k == used) counts[used++] = {next, 0};
    if (++counts[k].second > best_count) {
      best_count = counts[k].second;
      best = next;
    }
  }
  return best;
}

inline void LazyDfa::count_skip(DfaCache& c, std::size_t skipped) const {
  c.accel_skipped += skipped;
  if (++c.accel_skips % kAccelTrialSkips == 0) [[unlikely]]
    judge_accel(c);
}

void LazyDfa::fill_byte_bases(DfaCache& c) const {
  const std::uint32_t* trans = c.trans.data();
  for (unsigned b = 0; b < 256; ++b) c.byte_bases[b] = trans + bytes_.classes[b];
  c.byte_bases_of = trans;
  c.byte_bases_dfa = this;
}

void LazyDfa::judge_accel(DfaCache& c) const {
  if (c.accel_skipped >= c.accel_skips * kMinAccelSkip) return;
  // The table stays as built (accel_ready keeps answering false for it
  // until a new transition is stored), and the state is never chosen again.
  c.accel_rejected.push_back(c.accel_state);
  c.accel_state = DfaCache::kNoAccel;
  c.accel_twin = DfaCache::kNoAccel;
  c.accel_built = false;
}

bool LazyDfa::rebuild_accel(DfaCache& c) const {
  std::uint32_t twin = bytes_.unicode_word ? likely_twin(c) : c.accel_state;
  c.accel_probe = twin;
  std::size_t known_escapes = fill_escapes(c, twin);
  if (known_escapes > kMaxAccelEscapes && twin != c.accel_state) {
    twin = c.accel_state;
    known_escapes = fill_escapes(c, twin);
  }
  c.accel_twin = twin;
  c.accel_generation = c.generation;
  c.accel_filled = c.filled;
  c.accel_built = known_escapes <= kMaxAccelEscapes;
  // A state kept accelerated skips long runs (see judge_accel), where the
  // nibble lookup's 32-byte steps beat byte comparisons even for one byte.
  if (c.accel_built) c.accel_scan = vk::text::ByteScanner(c.accel_escape, vk::text::ByteScanner::Method::Nibbles);
  if (!c.accel_built) {
    // Known transitions only ever grow: this state stays not worth it.
    c.accel_rejected.push_back(c.accel_state);
    c.accel_state = DfaCache::kNoAccel;
    c.accel_twin = DfaCache::kNoAccel;
  }
  return c.accel_built;
}

bool LazyDfa::build_idle(DfaCache& c) const {
  const std::uint32_t gen = c.generation;
  c.idle_generation = gen;
  c.idle.fill(DfaCache::kNoAccel);
  if (caller_edges_) return false;
  // A build that clears the cache, or fills much of it, is done again in
  // each generation, and the states a search needs then clear it again: a
  // cache that small would clear about once a search. It goes without the
  // table from then on.
  const std::size_t memory_before = c.memory;
  const auto cut_short = [&c] {
    c.idle_restarts = false;
    return false;
  };
  std::array<std::uint32_t, 4> idle{};
  for (int kind = kStartLineLF; kind <= kStartNonAscii; ++kind) {
    const std::uint32_t id = start_state(c, kModeUnanchored, kind);
    if (id == kGiveUp || c.generation != gen) return cut_short();
    if (id >= kTagMatch) return false;
    idle[static_cast<std::size_t>(kind - 1)] = id;
  }
  // The transition from `s` on `unit`, found now when unknown; kGiveUp when
  // finding it cleared the cache.
  const auto step = [&](std::uint32_t s, std::uint32_t unit) {
    std::uint32_t next = c.trans[s + column_of(unit)];
    if (next == kUnknown) {
      next = next_state(c, s, unit, c.progress_at_clear);
      if (next == kGiveUp || c.generation != gen) return kGiveUp;
      // As a search that stepped it would, for the searches without the table.
      if (next == s) note_self_loop(c, s);
    }
    return next;
  };
  std::size_t stops = 0;
  for (unsigned b = 0; b < 256; ++b) {
    const std::uint32_t target = idle[static_cast<std::size_t>(start_kind_of(static_cast<int>(b)) - 1)];
    bool skip = true;
    for (std::size_t k = 0; k < idle.size() && skip; ++k) {
      // The units a search feeds on `b` in this state: with Unicode word
      // boundaries the bit is implied between two ASCII bytes (the column
      // without it) and read from the text next to any other byte (either).
      const bool either = bytes_.unicode_word && (b >= 0x80 || k + 1 == kStartNonAscii);
      const std::uint32_t plain = step(idle[k], b);
      if (plain == kGiveUp) return cut_short();
      skip = plain == target;
      if (skip && either) {
        const std::uint32_t with_bit = step(idle[k], b | kBoundary);
        if (with_bit == kGiveUp) return cut_short();
        skip = with_bit == target;
      }
    }
    c.idle_stop[b] = !skip;
    c.idle_next[b] = target;
    stops += !skip;
  }
  if ((c.memory - memory_before) * kMaxIdleShare > capacity_) return cut_short();
  if (stops > kMaxIdleStops) return false;
  c.idle_scan = vk::text::ByteScanner(c.idle_stop, vk::text::ByteScanner::Method::Nibbles);
  c.idle_skips = 0;
  c.idle_skipped = 0;
  c.idle = idle;
  return true;
}

inline std::size_t LazyDfa::idle_skip(DfaCache& c, const std::uint8_t* bytes, std::size_t at,
                                      std::size_t end) const {
  const std::size_t to = c.idle_stop[bytes[at]] ? at : c.idle_scan.find(bytes, at, end);
  c.idle_skipped += to - at;
  if (++c.idle_skips % kAccelTrialSkips == 0) [[unlikely]]
    judge_idle(c);
  return to;
}

void LazyDfa::judge_idle(DfaCache& c) const {
  // As for the accelerated state, with a longer least skip; the table
  // stays for the skip under way (its targets hold for the whole
  // generation).
  if (c.idle_skipped < c.idle_skips * kMinIdleSkip) c.idle.fill(DfaCache::kNoAccel);
}

const LazyDfa::RequiredSkip* LazyDfa::required_skip() const {
  std::call_once(required_once_, [this] {
    RequiredBytes bytes = required_bytes(nfa_);
    if (!bytes.found) return;
    auto skip = std::make_unique<RequiredSkip>();
    skip->bytes = bytes;
    const auto& set = skip->bytes.required;
    if (std::count(set.begin(), set.end(), true) == 1)
      skip->single = static_cast<int>(std::find(set.begin(), set.end(), true) - set.begin());
    skip->scan = vk::text::ByteScanner(set, vk::text::ByteScanner::Method::Nibbles);
    if (skip->scan.method() != vk::text::ByteScanner::Method::Nibbles) skip->scan = vk::text::ByteScanner(set);
    required_ = std::move(skip);
  });
  return required_.get();
}

const LazyDfa::RequiredSkip* LazyDfa::required_pair_skip() const {
  const RequiredSkip* single = required_skip();
  if (single == nullptr) return nullptr;
  std::call_once(required_pair_once_, [this, single] {
    RequiredBytes bytes = single->bytes;
    required_pairs(nfa_, bytes);
    if (!bytes.paired) return;
    auto skip = std::make_unique<RequiredSkip>(*single);
    skip->bytes = bytes;
    required_pair_ = std::move(skip);
  });
  return required_pair_.get();
}

const LazyDfa::RequiredSkip* LazyDfa::pair_after_drop(DfaCache& c, std::size_t remaining) const {
  if (c.req_paired || remaining / kPairBytesPerNfaState < nfa_.states.size()) return nullptr;
  const RequiredSkip* pair = required_pair_skip();
  if (pair == nullptr) return nullptr;
  c.req_paired = true;
  c.req_off = false;
  c.req_skips = 0;
  c.req_skipped = 0;
  return pair;
}

bool LazyDfa::count_required_skip(DfaCache& c, std::size_t skipped) const {
  // As for idle restarts, with the least skip of kMinRequiredSkip.
  c.req_skipped += skipped;
  if (++c.req_skips % kAccelTrialSkips == 0 && c.req_skipped < c.req_skips * kMinRequiredSkip) c.req_off = true;
  return !c.req_off;
}

// Interns c.key. Returns kGiveUp when the cache had to be cleared too often
// for the progress made (the caller then falls back to the PikeVM).
std::uint32_t LazyDfa::intern(DfaCache& c, std::size_t progress) const {
  const std::uint32_t match_tag = (c.key[0] & kFlagMatch) ? kTagMatch : 0;
  if (key_is_dead(c.key)) return 0 | kTagDead;
  const std::uint32_t hash = StateKeys::hash(c.key);
  if (const std::uint32_t found = c.keys.find(c.key, hash); found != StateKeys::kNone)
    return (found * stride_) | match_tag;
  const std::size_t cost = std::size_t{stride_} * 4 + c.key.size() * 2 + kStateOverhead;
  const std::size_t states = c.keys.size();
  if (c.memory + cost > capacity_ || (states + 1) * stride_ >= kIdMask) {
    const std::size_t since = progress - std::min(progress, c.progress_at_clear);
    ++c.clears;
    if (c.clears >= kMinClears && since < kMinBytesPerState * states) return kGiveUp;
    // c.key outlives the reset, and its hash with it.
    reset(c);
    c.progress_at_clear = progress;
    if (c.memory + cost > capacity_) return kGiveUp;
  }
  const std::uint32_t index = c.keys.size();
  const std::uint32_t id = (index * stride_) | match_tag;
  c.trans.resize(c.trans.size() + stride_, kUnknown);
  c.keys.add(c.key, hash);
  c.match_pattern.push_back(key_pattern(c.key));
  c.memory += cost;
  return id;
}

std::uint32_t LazyDfa::start_state(DfaCache& c, std::uint32_t mode, int kind) const {
  const std::size_t slot = std::size_t{mode} * kStartKinds + static_cast<std::size_t>(kind);
  if (c.starts[slot] != kUnknown) return c.starts[slot];
  det_.start_key(mode, kind, c.scratch, c.key);
  std::uint32_t id = intern(c, c.progress_at_clear);
  if (id == kGiveUp) return id;
  c.starts[slot] = id;
  return id;
}

std::uint32_t LazyDfa::next_state(DfaCache& c, std::uint32_t id, std::uint32_t unit_and_bit,
                                  std::size_t progress) const {
  const std::uint32_t index = (id & kIdMask) / stride_;
  // The key is read into the scratch before interning may clear the cache.
  det_.next_key(c.keys.key(index), unit_and_bit, c.scratch, c.key);
  const std::uint32_t gen = c.generation;
  const std::uint32_t next = intern(c, progress);
  if (next != kGiveUp && c.generation == gen) {
    const std::uint32_t row = id & kIdMask;
    c.trans[row + column_of(unit_and_bit)] = next;
    c.filled += row == c.accel_state || row == c.accel_twin || row == c.accel_probe;
  }
  return next;
}

bool LazyDfa::prepare(DfaCache& c) const {
  if (!usable_) return false;
  if (c.owner != this) [[unlikely]]
    reset(c);
  c.clears = 0;
  c.progress_at_clear = 0;
  return true;
}

DfaResult LazyDfa::search_fwd(DfaCache& c, std::string_view h, std::size_t start, std::size_t end,
                              std::uint32_t mode, bool earliest, const Prefilter* prefilter,
                              const PositionSet* edges) const {
  VK_DEBUG_CHECK(start <= end && end <= h.size());
  VK_DEBUG_CHECK((edges != nullptr) == caller_edges_);
  if (!prepare(c)) return {DfaOutcome::GaveUp, 0, start};
  const DfaResult r = caller_edges_         ? fwd<true, true>(c, h, start, end, mode, earliest, prefilter, edges)
                      : bytes_.unicode_word ? fwd<true, false>(c, h, start, end, mode, earliest, prefilter, nullptr)
                                            : fwd<false, false>(c, h, start, end, mode, earliest, prefilter, nullptr);
  VK_DEBUG_CHECK(dfa_result_within(r, start, end, nfa_.pattern_starts.size()));
  return r;
}

DfaResult LazyDfa::search_rev(DfaCache& c, std::string_view h, std::size_t start, std::size_t end,
                              std::uint32_t mode, const PositionSet* edges) const {
  VK_DEBUG_CHECK(start <= end && end <= h.size());
  VK_DEBUG_CHECK((edges != nullptr) == caller_edges_);
  if (!prepare(c)) return {DfaOutcome::GaveUp, 0, end};
  const DfaResult r = caller_edges_         ? rev<true, true>(c, h, start, end, mode, edges)
                      : bytes_.unicode_word ? rev<true, false>(c, h, start, end, mode, nullptr)
                                            : rev<false, false>(c, h, start, end, mode, nullptr);
  VK_DEBUG_CHECK(dfa_result_within(r, start, end, nfa_.pattern_starts.size()));
  return r;
}

namespace {

DfaResult read_to(DfaResult r, std::size_t at) {
  r.read = at;
  return r;
}

// The first byte from 0x80 up in [at, end), or `end`; sixteen bytes a test
// (eight without SSE2).
std::size_t next_non_ascii(const std::uint8_t* bytes, std::size_t at, std::size_t end) {
#ifdef __SSE2__
  while (end - at >= 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
    if (high != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    at += 16;
  }
#endif
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (end - at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    if (word & kHigh) break;
    at += 8;
  }
  while (at < end && bytes[at] < 0x80) ++at;
  return at;
}

}  // namespace

// Steps state `s` over [at, lim) through known transitions that carry no
// tag, in groups of four bytes (two groups between bound tests where eight
// remain and no stop inside a group is watched), and stops before a byte whose
// transition is tagged (the caller's slow step takes it), at `lim`, or with
// kWatch after a step into `watch_a` or `watch_b` (the accelerated pair or
// the idle states, which the caller skips from; with kWatch 1 and 2 only a
// group's last step, or a single step, is watched): the states and positions
// of stepping byte by byte, with fewer tests between the steps. True when it stopped at
// a tagged transition. `bases`: the cache's byte_bases.
template <int kWatch>
inline bool LazyDfa::run_untagged(const std::uint32_t* const* bases, const std::uint8_t* bytes, std::size_t& s,
                                  std::size_t& at, std::size_t lim, std::uint32_t watch_a, std::uint32_t watch_b,
                                  const bool* watch_stop) {
  // Whether a run stops after stepping into `next`. The watched states are
  // widened once, not at every compare with a step's 64-bit state.
  const std::size_t watch_wide_a = watch_a;
  const std::size_t watch_wide_b = watch_b;
  const auto watched = [&](std::size_t next) {
    if constexpr (kWatch == 0) return false;
    if constexpr (kWatch == 1) return next == watch_wide_a;
    return next == watch_wide_a || next == watch_wide_b;
  };
  // The same inside a group, where the byte after, at `after`, is known to
  // be in the run: with kWatch 3 a step into the pair before a byte in
  // `watch_stop` goes on stepping (the skip would end at once). With kWatch
  // 1 and 2 a group is stepped to its end whatever states it passes, and
  // only its last state is watched: a step is exact in any state, and a
  // return to the accelerated pair inside a group costs at most three steps
  // that a skip would have made, where a test after every step costs two
  // instructions a byte on every group.
  const auto watched_before = [&](std::size_t next, const std::uint8_t* after) {
    if constexpr (kWatch == 3) return watched(next) && !watch_stop[*after];
    (void)next;
    (void)after;
    return false;
  };
  std::size_t state = s;
  const std::uint8_t* p = bytes + at;
  const std::uint8_t* const stop = bytes + lim;
  // Bytes stepped past p by a group that stopped inside.
  std::size_t stepped = 0;
  // Without stops inside a group (kWatch 0 to 2), two groups go between
  // bound tests while eight bytes remain: the states watched and the
  // places they are watched at are those of groups of four.
  if constexpr (kWatch != 3) {
    while (stop - p >= 8) {
      std::size_t n = state;
      for (int half = 0; half < 2; ++half) {
        const std::uint8_t* const q = p + 4 * half;
        const std::size_t n0 = bases[q[0]][n];
        if (n0 >= kTagMatch) {
          state = n, stepped = 4 * half;
          goto tagged;
        }
        const std::size_t n1 = bases[q[1]][n0];
        if (n1 >= kTagMatch) {
          state = n0, stepped = 4 * half + 1;
          goto tagged;
        }
        const std::size_t n2 = bases[q[2]][n1];
        if (n2 >= kTagMatch) {
          state = n1, stepped = 4 * half + 2;
          goto tagged;
        }
        const std::size_t n3 = bases[q[3]][n2];
        if (n3 >= kTagMatch) {
          state = n2, stepped = 4 * half + 3;
          goto tagged;
        }
        n = n3;
        if (watched(n3)) {
          state = n3, stepped = 4 * half + 4;
          goto stopped;
        }
      }
      state = n;
      p += 8;
    }
  }
  if (stop - p >= 4) {
    const std::uint8_t* const last_group = stop - 4;
    if constexpr (kWatch == 0) {
      // Groups of four steps, each state needed only for the next load. A
      // group that would stop inside is left as it began, and the loop
      // below steps it again byte by byte up to the stop: without watched
      // states stops are rare next to the steps.
      do {
        const std::size_t n0 = bases[p[0]][state];
        if (n0 >= kTagMatch) break;
        const std::size_t n1 = bases[p[1]][n0];
        if (n1 >= kTagMatch) break;
        const std::size_t n2 = bases[p[2]][n1];
        if (n2 >= kTagMatch) break;
        const std::size_t n3 = bases[p[3]][n2];
        if (n3 >= kTagMatch) break;
        state = n3;
        p += 4;
      } while (p <= last_group);
    } else {
      // Runs between returns to the accelerated pair are short: each exit
      // of a group says where the run stopped, none is stepped again.
      do {
        const std::size_t n0 = bases[p[0]][state];
        if (n0 >= kTagMatch) goto tagged;
        if (watched_before(n0, p + 1)) {
          state = n0, stepped = 1;
          goto stopped;
        }
        const std::size_t n1 = bases[p[1]][n0];
        if (n1 >= kTagMatch) {
          state = n0, stepped = 1;
          goto tagged;
        }
        if (watched_before(n1, p + 2)) {
          state = n1, stepped = 2;
          goto stopped;
        }
        const std::size_t n2 = bases[p[2]][n1];
        if (n2 >= kTagMatch) {
          state = n1, stepped = 2;
          goto tagged;
        }
        if (watched_before(n2, p + 3)) {
          state = n2, stepped = 3;
          goto stopped;
        }
        const std::size_t n3 = bases[p[3]][n2];
        if (n3 >= kTagMatch) {
          state = n2, stepped = 3;
          goto tagged;
        }
        state = n3;
        p += 4;
        if (watched(n3)) goto stopped;
      } while (p <= last_group);
    }
  }
  while (p < stop) {
    const std::size_t next = bases[*p][state];
    if (next >= kTagMatch) goto tagged;
    state = next;
    ++p;
    if (watched(next)) goto stopped;
  }
stopped:
  s = state;
  at = static_cast<std::size_t>(p - bytes) + stepped;
  return false;
tagged:
  s = state;
  at = static_cast<std::size_t>(p - bytes) + stepped;
  return true;
}

// Steps state `sid` (the state a match-tagged transition led to, its
// match ending at `at - 1`) over [at, lim) while the transitions are known
// and lead to a live state, match states included, and leaves `last` at the
// latest match met: the states and `last` of the slow step taken byte by
// byte, without its tests for the idle, accelerated and prefilter states. A
// match state's pattern is looked up once, for the last one. Returns where
// it stopped: `lim`, or a byte whose transition is dead or unknown.
std::size_t LazyDfa::extend_match(DfaCache& c, const std::uint8_t* bytes, std::uint32_t& sid, std::size_t at,
                                  std::size_t lim, DfaResult& last) const {
  const std::uint32_t* const* bases = byte_bases(c);
  std::size_t s = sid & kIdMask;
  std::size_t match_s = s;
  std::size_t match_at = at - 1;
  while (at < lim) {
    const std::size_t next = bases[bytes[at]][s];
    if (next >= kTagMatch) {
      // Dead and unknown ids lie above every match id.
      if (next >= kTagDead) break;
      s = next & kIdMask;
      match_s = s;
      match_at = at;
    } else {
      s = next;
    }
    ++at;
  }
  last = {DfaOutcome::Match, c.match_pattern[match_s / stride_], match_at};
  sid = static_cast<std::uint32_t>(s);
  return at;
}

// kUni: the NFA has Unicode word boundaries, so every transition also
// carries whether such a boundary holds at the position (decoded from the
// haystack where a neighbour is not ASCII, or with kEdges asked of `edges`
// at every position: no run of bytes goes through the table unasked).
template <bool kUni, bool kEdges>
DfaResult LazyDfa::fwd(DfaCache& c, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                       bool earliest, const Prefilter* prefilter, const PositionSet* edges) const {
  constexpr bool kDecoded = kUni && !kEdges;
  DfaResult last;
  std::size_t at = start;
  const bool use_prefilter = prefilter && mode == kUnanchored;
  if (use_prefilter) {
    at = prefilter->find(h, at, end);
    if (at == kNoPos) return read_to(last, end);
  }
  // Idle restarts (see DfaCache) serve unanchored searches without a
  // prefilter; the table is built before the first state is taken, since
  // building it may clear the cache.
  const bool idle_on = !kEdges && mode == kUnanchored && !use_prefilter && idle_ready(c);
  // Skips by the required bytes (see required_skip) serve unanchored
  // searches without a prefilter that take no idle restarts. A search in one
  // of the unanchored start states, no match met yet, holds no thread that
  // can end in a match: it may restart at the latest place a match could
  // start. Those states are taken before the first state, since taking them
  // may clear the cache; a clear during the search ends the skips.
  const RequiredSkip* req = nullptr;
  std::array<std::uint32_t, kStartKinds> req_starts{};
  std::uint32_t req_gen = c.generation;
  // The next required byte at or after the place the last skip looked from.
  std::size_t req_at = kNoPos;
  if constexpr (!kEdges) {
    if (mode == kUnanchored && !use_prefilter && !(idle_on && c.idle[0] != DfaCache::kNoAccel) && !c.req_off &&
        c.required_skips)
      req = c.req_paired ? required_pair_skip() : required_skip();
    for (int kind = 0; req != nullptr && kind < kStartKinds; ++kind) {
      const std::uint32_t id = start_state(c, kModeUnanchored, kind);
      if (id == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
      // A start state that matches holds an empty match: no byte is required.
      if (id >= kTagMatch || c.generation != req_gen) req = nullptr;
      req_starts[static_cast<std::size_t>(kind)] = id;
    }
  }
  std::uint32_t sid = start_state(c, mode, start_kind_of(at == 0 ? -1 : static_cast<std::uint8_t>(h[at - 1])));
  if (sid == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
  std::uint32_t start_sid = sid;
  std::uint32_t gen = c.generation;
  std::size_t prefilter_calls = 0, prefilter_skipped = 0;
  bool prefilter_on = use_prefilter;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  // Also the characters' own edges beside a caller's (kCharBoundary).
  const bool tracked = kDecoded || (kEdges && char_edges_);
  ForwardBoundary wb(tracked ? h : std::string_view(), tracked ? at : 0);
  // kUni, the runs and skips between bytes from 0x80 up: every byte from the
  // last place looked at up to ascii_end is ASCII (ascii_end is the first byte
  // from 0x80 up or the end of the look-ahead). `at` only moves forward: at
  // or past ascii_end, look again.
  std::size_t ascii_end = 0;
  while (at < end) {
    if constexpr (!kEdges) {
      // An idle state skips to the next byte that may start a match, also
      // over bytes from 0x80 up (the runs below stop at those).
      if (idle_on && c.is_idle(sid)) {
        const std::size_t to = idle_skip(c, bytes, at, end);
        if (to != at) {
          sid = c.idle_next[bytes[to - 1]];
          at = to;
          if (tracked) wb.reset(h, at);
          if (at >= end) break;
        }
      }
    }
    if constexpr (kEdges) {
      // Every step below.
    } else if constexpr (kUni) {
      // Between two ASCII bytes the Unicode boundary bit follows from the
      // state's context (the byte before is a word byte or not) and the
      // next byte, and the determinizer decides it itself: such transitions
      // live in the columns without the bit, and runs of them go through
      // the table like a DFA without Unicode boundaries. The boundary
      // tracker is brought up to date where the run stops.
      if (!prefilter_on && (at == 0 || bytes[at - 1] < 0x80)) {
        const std::uint32_t* const* bases = byte_bases(c);
        std::size_t s = sid & kIdMask;
        const std::size_t from = at;
        // A run goes on to the next byte from 0x80 up, looked for
        // kAsciiLookahead bytes at a time (a search that ends soon after, at
        // its first match, reads no further). From the accelerated pair most
        // bytes are skipped, not stepped (every byte from 0x80 up escapes,
        // so a skip ends at one at the latest).
        const auto ascii_at = [&]() {
          if (ascii_end <= at) ascii_end = next_non_ascii(bytes, at, std::min(end, at + kAsciiLookahead));
          return at < ascii_end;
        };
        while (ascii_at()) {
          if (req != nullptr && c.generation != req_gen) req = nullptr;
          if (req != nullptr) {
            // As in the loop without Unicode boundaries below; a skip may
            // also pass bytes from 0x80 up, and a restart after one leaves
            // the run to the slow step.
            if ((req_at == kNoPos || at > req_at) && last.outcome == DfaOutcome::NoMatch &&
                std::find(req_starts.begin(), req_starts.end(), s) != req_starts.end()) {
              req_at = req->find(bytes, at, end);
              if (req_at == end) return read_to(last, end);
              const std::size_t first = req->restart_at(bytes, at, req_at);
              if (!count_required_skip(c, first - at)) req = pair_after_drop(c, end - at);
              if (first != at) {
                at = first;
                s = start_state(c, kModeUnanchored, start_kind_of(bytes[at - 1])) & kIdMask;
                if (bytes[at - 1] >= 0x80 || !ascii_at()) break;
              }
            }
            if (req != nullptr) {
              const bool tagged = req_at != kNoPos && at <= req_at
                                      ? run_untagged<0>(bases, bytes, s, at, std::min(ascii_end, req_at + 1), 0, 0)
                                      : run_untagged<2>(bases, bytes, s, at, ascii_end, req_starts[kStartWordByte],
                                                        req_starts[kStartNonWord]);
              if (tagged) break;
              continue;
            }
          }
          if (idle_on && c.is_idle(s)) {
            const std::size_t to = idle_skip(c, bytes, at, end);
            if (to != at) {
              s = c.idle_next[bytes[to - 1]];
              at = to;
              // A run needs an ASCII byte before it.
              if (bytes[to - 1] >= 0x80 || !ascii_at()) break;
            }
          }
          if ((s == c.accel_state || s == c.accel_twin) && accel_ready(c) &&
              (s == c.accel_state || s == c.accel_twin)) {
            // Every ASCII byte skipped here keeps the search in the pair.
            const std::size_t to = next_escape(c, bytes, at, end);
            if (to != at) s = bases[bytes[to - 1]][c.accel_state];
            count_skip(c, to - at);
            at = to;
            if (!ascii_at()) break;
          }
          // Runs stop at the idle states of ASCII text while they skip.
          const bool tagged =
              idle_on && c.idle[0] != DfaCache::kNoAccel
                  ? run_untagged<3>(bases, bytes, s, at, ascii_end, c.idle[kStartWordByte - 1],
                                    c.idle[kStartNonWord - 1], c.idle_stop.data())
              : c.accel_state == DfaCache::kNoAccel
                  ? run_untagged<0>(bases, bytes, s, at, ascii_end, 0, 0)
                  : run_untagged<2>(bases, bytes, s, at, ascii_end, c.accel_state, c.accel_twin);
          if (tagged) break;
        }
        sid = static_cast<std::uint32_t>(s);
        if (at != from) wb.reset(h, at);
        if (at >= end) break;
      }
    } else {
      // Runs of known, untagged transitions, which is nearly every byte
      // once the cache is warm: the loop below then only handles the
      // transitions that match, die, are unknown, or return to the start
      // state under a prefilter. The table is reread after each slow step
      // because interning may grow or clear it.
      if (!prefilter_on) {
        const std::uint32_t* const* bases = byte_bases(c);
        std::size_t s = sid & kIdMask;
        bool tagged = false;
        while (req != nullptr && !tagged && at < end) {
          if (c.generation != req_gen) {
            req = nullptr;
            break;
          }
          if ((req_at == kNoPos || at > req_at) && last.outcome == DfaOutcome::NoMatch &&
              std::find(req_starts.begin(), req_starts.end(), s) != req_starts.end()) {
            req_at = req->find(bytes, at, end);
            // Every match holds a required byte: none starts at `at` or after.
            if (req_at == end) return read_to(last, end);
            const std::size_t from = req->restart_at(bytes, at, req_at);
            const bool keep = count_required_skip(c, from - at);
            if (from != at) {
              at = from;
              // A start state of this generation: known, no state is built.
              s = start_state(c, kModeUnanchored, start_kind_of(bytes[at - 1])) & kIdMask;
            }
            if (!keep) {
              req = pair_after_drop(c, end - at);
              if (req == nullptr) break;
            }
          }
          // No skip can come before the next required byte is passed; from
          // there on a run stops on returning to the start states of ASCII
          // text, where the next skip may be taken.
          tagged = req_at != kNoPos && at <= req_at
                       ? run_untagged<0>(bases, bytes, s, at, std::min(end, req_at + 1), 0, 0)
                       : run_untagged<2>(bases, bytes, s, at, end, req_starts[kStartWordByte],
                                         req_starts[kStartNonWord]);
        }
        while (!tagged && at < end) {
          if (idle_on && c.is_idle(s)) {
            const std::size_t to = idle_skip(c, bytes, at, end);
            if (to != at) {
              s = c.idle_next[bytes[to - 1]];
              at = to;
              if (at >= end) break;
            }
          }
          if (s == c.accel_state && accel_ready(c) && s == c.accel_state) {
            // Every byte skipped here leads from the state back to itself.
            const std::size_t to = next_escape(c, bytes, at, end);
            count_skip(c, to - at);
            at = to;
            if (at >= end) break;
          }
          tagged = idle_on && c.idle[0] != DfaCache::kNoAccel
                       ? run_untagged<3>(bases, bytes, s, at, end, c.idle[kStartWordByte - 1],
                                         c.idle[kStartNonWord - 1], c.idle_stop.data())
                   : c.accel_state == DfaCache::kNoAccel
                       ? run_untagged<0>(bases, bytes, s, at, end, 0, 0)
                       : run_untagged<1>(bases, bytes, s, at, end, c.accel_state, c.accel_state);
        }
        sid = static_cast<std::uint32_t>(s);
        if (at >= end) break;
      }
    }
    std::uint32_t unit = bytes[at];
    std::uint32_t column = bytes_.classes[unit];
    if constexpr (kEdges) {
      if (edges->contains(at)) {
        unit |= kBoundary;
        column += bytes_.half;
      }
      if (char_edges_ && wb.next(h, at)) {
        unit |= kCharBoundary;
        column += 2 * bytes_.half;
      }
    } else if constexpr (kUni) {
      const std::uint32_t bit = wb.next(h, at);
      // Between two ASCII bytes the bit is implied (see above).
      if (unit >= 0x80 || (at > 0 && bytes[at - 1] >= 0x80)) {
        unit |= bit;
        if (bit) column += bytes_.half;
      }
    }
    std::uint32_t next = c.trans[(sid & kIdMask) + column];
    if (next >= kTagMatch) {
      if (next == kUnknown) {
        next = next_state(c, sid, unit, at - start);
        if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
        if (c.generation != gen) {
          gen = c.generation;
          start_sid = kUnknown;
        } else if (next == (sid & kIdMask)) {
          note_self_loop(c, next);
        }
      }
      if (next & kTagMatch) {
        last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], at};
        if (earliest) return read_to(last, at + 1);
      }
      if (next & kTagDead) return read_to(last, at + 1);
    }
    sid = next;
    ++at;
    if constexpr (!kUni) {
      if (next & kTagMatch) {
        // Past a match a leftmost-first search has dropped every thread of
        // lower priority, the unanchored loop among them: it only extends
        // the match until the DFA dies, and no state ahead is idle, nor the
        // start a prefilter restarts from. Those steps, into match states
        // too, run here without the tests of the loop above; the step that
        // ends them (dead, unknown) is taken by the slow step.
        at = extend_match(c, bytes, sid, at, end, last);
      }
    } else if constexpr (kDecoded) {
      // The same past a match with Unicode word boundaries, over the ASCII
      // bytes that follow an ASCII byte: between two of them the bit is
      // implied (see the runs above), so the columns without it step them.
      // A name matched by letter classes is extended here, not byte by byte
      // through the slow step.
      if ((next & kTagMatch) && at < end && bytes[at - 1] < 0x80) {
        if (ascii_end <= at) ascii_end = next_non_ascii(bytes, at, std::min(end, at + kAsciiLookahead));
        if (at < ascii_end) {
          at = extend_match(c, bytes, sid, at, ascii_end, last);
          wb.reset(h, at);
        }
      }
    }
    if (prefilter_on && sid == start_sid && last.outcome == DfaOutcome::NoMatch) {
      std::size_t found = prefilter->find(h, at, end);
      if (found == kNoPos) return read_to(last, end);
      ++prefilter_calls;
      prefilter_skipped += found - at;
      if (found != at) {
        at = found;
        if (tracked) wb.reset(h, at);
        sid = start_state(c, mode, start_kind_of(static_cast<std::uint8_t>(h[at - 1])));
        if (sid == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
        gen = c.generation;
        start_sid = sid;
      }
      // A prefilter that keeps landing next door costs more than it saves.
      if (prefilter_calls >= 32 && prefilter_skipped < prefilter_calls * 16) prefilter_on = false;
    }
  }
  std::uint32_t unit = end < h.size() ? static_cast<std::uint8_t>(h[end]) : kEoi;
  if constexpr (kEdges) {
    if (edges->contains(end)) unit |= kBoundary;
    if (char_edges_ && unicode_boundary_bit(h, end)) unit |= kCharBoundary;
  } else if constexpr (kUni) {
    unit |= unicode_boundary_bit(h, end);
  }
  std::uint32_t next = c.trans[(sid & kIdMask) + column_of(unit)];
  if (next == kUnknown) next = next_state(c, sid, unit, end - start);
  if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, end};
  if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], end};
  return read_to(last, end);
}

namespace {

// start_kind_of for each byte before a search position (not the text start).
constexpr std::array<std::uint8_t, 256> kStartKindOfByte = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(start_kind_of(b));
  return t;
}();

}  // namespace

// Most asks of one text step a few bytes from a start state built long ago
// and die without a match (a digit run that is no date): the quick entry
// takes them with no more than the checks the cache needs and one loop,
// and hands any other search (a match met, a transition not built yet, a
// cache to set up) to the full loop at the byte where it stopped.
DfaResult LazyDfa::search_anchored(DfaCache& c, std::string_view h, std::size_t start, std::size_t end) const {
  VK_DEBUG_CHECK(start <= end && end <= h.size());
  if (caller_edges_ || bytes_.unicode_word) return search_fwd(c, h, start, end, kAnchored, false, nullptr);
  if (!usable_ || c.owner != this || c.byte_bases_of != c.trans.data() || c.byte_bases_dfa != this) [[unlikely]]
    return anchored_slow(c, h, start, end);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  const int kind = start == 0 ? static_cast<int>(kStartText) : kStartKindOfByte[bytes[start - 1]];
  const std::uint32_t sid = c.starts[std::size_t{kAnchored} * kStartKinds + static_cast<std::size_t>(kind)];
  if (sid >= kTagMatch) [[unlikely]]
    return anchored_slow(c, h, start, end);
  // As prepare() for a cache this DFA already holds.
  c.clears = 0;
  c.progress_at_clear = 0;
  const std::uint32_t* const* bases = c.byte_bases.data();
  const std::uint8_t* p = bytes + start;
  const std::uint8_t* const stop = bytes + end;
  std::size_t s = sid;
  std::uint32_t next = 0;
  while (p != stop) {
    next = bases[*p][s];
    if (next >= kTagMatch) break;
    s = next;
    ++p;
  }
  const auto at = static_cast<std::size_t>(p - bytes);
  // A step into the dead state with no match before it: no match.
  if (p != stop && next == (0 | kTagDead)) return {DfaOutcome::NoMatch, 0, 0, at + 1};
  return anchored_from(c, h, start, end, static_cast<std::uint32_t>(s), at);
}

DfaResult LazyDfa::anchored_slow(DfaCache& c, std::string_view h, std::size_t start, std::size_t end) const {
  if (!prepare(c)) return {DfaOutcome::GaveUp, 0, start};
  std::uint32_t sid = start_state(c, kAnchored, start_kind_of(start == 0 ? -1 : static_cast<std::uint8_t>(h[start - 1])));
  if (sid == kGiveUp) return {DfaOutcome::GaveUp, 0, start};
  return anchored_from(c, h, start, end, sid & kIdMask, start);
}

DfaResult LazyDfa::anchored_from(DfaCache& c, std::string_view h, std::size_t start, std::size_t end,
                                 std::uint32_t sid, std::size_t at) const {
  DfaResult last;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  // Each step is one load of the byte's column and one of the next state
  // (see byte_bases); the columns are looked up again after a new state,
  // which may move the transitions. Most asks read a few bytes, and past a
  // match (a run of digits, say) nearly every step matches again: a match
  // step only notes its state and position, and the pattern is looked up
  // once, for the last match, or before a new state is built (which may
  // clear the cache and with it the state noted).
  const std::uint32_t* const* bases = byte_bases(c);
  std::size_t s = sid;
  std::size_t match_s = 0;
  std::size_t match_at = kNoPos;
  // The generation of the noted state: after a clear its index names another
  // state, or none (debug builds check that no new state came between).
  std::uint32_t noted_gen = c.generation;
  const auto take_noted = [&] {
    VK_DEBUG_CHECK(match_at == kNoPos || c.generation == noted_gen);
    if (match_at != kNoPos) last = {DfaOutcome::Match, c.match_pattern[match_s / stride_], match_at};
    match_at = kNoPos;
  };
  // One pointer moves; the offset is worked out only off the plain steps.
  const std::uint8_t* p = bytes + at;
  const std::uint8_t* const stop = bytes + end;
  for (; p != stop; ++p) {
    std::uint32_t next = bases[*p][s];
    if (next >= kTagMatch) [[unlikely]] {
      const std::size_t here = static_cast<std::size_t>(p - bytes);
      if (next < kTagDead) {
        s = next & kIdMask;
        match_s = s;
        match_at = here;
        noted_gen = c.generation;
        continue;
      }
      take_noted();
      if (next == kUnknown) {
        next = next_state(c, static_cast<std::uint32_t>(s), *p, here - start);
        if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, here};
        bases = byte_bases(c);
      }
      if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], here};
      if (next & kTagDead) return read_to(last, here + 1);
      next &= kIdMask;
    }
    s = next;
  }
  take_noted();
  sid = static_cast<std::uint32_t>(s);
  const std::uint32_t unit = end < h.size() ? static_cast<std::uint8_t>(h[end]) : kEoi;
  std::uint32_t next = c.trans[(sid & kIdMask) + column_of(unit)];
  if (next == kUnknown) next = next_state(c, sid, unit, end - start);
  if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, end};
  if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], end};
  return read_to(last, end);
}

template <bool kUni, bool kEdges>
DfaResult LazyDfa::rev(DfaCache& c, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                       const PositionSet* edges) const {
  DfaResult last;
  std::uint32_t sid = start_state(c, mode, start_kind_of(end >= h.size() ? -1 : static_cast<std::uint8_t>(h[end])));
  if (sid == kGiveUp) return {DfaOutcome::GaveUp, 0, end};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  std::size_t at = end;
  constexpr bool kDecoded = kUni && !kEdges;
  // Whether the step at `at` takes an ASCII byte with an ASCII byte after
  // it: with Unicode word boundaries the determinizer implies the bit
  // there, so such steps go through the columns without it, as in a DFA
  // without Unicode boundaries.
  const auto ascii_pair = [&](std::size_t p) { return p < h.size() && (bytes[p - 1] | bytes[p]) < 0x80; };
  // Steps from `at` while the runs above may (every step without Unicode
  // boundaries, the ASCII pairs with them). Each step is one load of the
  // byte's column and one of the next state (see byte_bases). A reverse
  // search meets a match at nearly every step of a run of word bytes: a
  // match step only notes its state and position, and the pattern is
  // looked up once, for the last match, or before a new state is built
  // (which may clear the cache and with it the state noted). False when the
  // search is over (`last` is its answer, or it gave up: `gave_up`).
  bool gave_up = false;
  const auto run = [&]() {
    const std::uint32_t* const* bases = byte_bases(c);
    std::size_t s = sid & kIdMask;
    std::size_t match_s = 0;
    std::size_t match_at = kNoPos;
    // As in search_anchored.
    std::uint32_t noted_gen = c.generation;
    const auto take_noted = [&] {
      VK_DEBUG_CHECK(match_at == kNoPos || c.generation == noted_gen);
      if (match_at != kNoPos) last = {DfaOutcome::Match, c.match_pattern[match_s / stride_], match_at};
      match_at = kNoPos;
    };
    while (at > start) {
      if constexpr (kDecoded) {
        if (!ascii_pair(at)) break;
      }
      std::uint32_t next = bases[bytes[at - 1]][s];
      if (next >= kTagMatch) {
        if (next < kTagDead) {
          s = next & kIdMask;
          match_s = s;
          match_at = at;
          noted_gen = c.generation;
          --at;
          continue;
        }
        take_noted();
        if (next == kUnknown) {
          next = next_state(c, static_cast<std::uint32_t>(s), bytes[at - 1], end - at);
          if (next == kGiveUp) {
            gave_up = true;
            return false;
          }
          bases = byte_bases(c);
        }
        if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], at};
        if (next & kTagDead) return false;
      }
      s = next & kIdMask;
      --at;
    }
    take_noted();
    sid = static_cast<std::uint32_t>(s);
    return true;
  };
  const auto ended = [&] { return gave_up ? DfaResult{DfaOutcome::GaveUp, 0, at} : last; };
  if constexpr (!kUni) {
    if (!run()) return ended();
  }
  ReverseBoundary wb(h, at);
  while (kUni && at > start) {
    if constexpr (kDecoded) {
      if (ascii_pair(at)) {
        if (!run()) return ended();
        if (at == start) break;
        wb = ReverseBoundary(h, at);
      }
    }
    std::uint32_t unit = bytes[at - 1];
    std::uint32_t column = bytes_.classes[unit];
    if constexpr (kUni) {
      std::uint32_t bit = 0;
      if constexpr (kEdges) {
        bit = edges->contains(at) ? kBoundary : 0;
        if (char_edges_ && wb.next(h, at)) bit |= kCharBoundary;
      } else {
        bit = wb.next(h, at);
      }
      unit |= bit;
      if (bit & kBoundary) column += bytes_.half;
      if (bit & kCharBoundary) column += 2 * bytes_.half;
    }
    std::uint32_t next = c.trans[(sid & kIdMask) + column];
    if (next >= kTagMatch) {
      if (next == kUnknown) {
        next = next_state(c, sid, unit, end - at);
        if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
      }
      if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], at};
      if (next & kTagDead) return last;
    }
    sid = next;
    --at;
  }
  std::uint32_t unit = start > 0 ? static_cast<std::uint8_t>(h[start - 1]) : kEoi;
  if constexpr (kEdges) {
    if (edges->contains(start)) unit |= kBoundary;
    if (char_edges_ && unicode_boundary_bit(h, start)) unit |= kCharBoundary;
  } else if constexpr (kUni) {
    unit |= unicode_boundary_bit(h, start);
  }
  std::uint32_t next = c.trans[(sid & kIdMask) + column_of(unit)];
  if (next == kUnknown) next = next_state(c, sid, unit, end - start);
  if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, start};
  if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], start};
  return last;
}

}  // namespace vk::regex::detail
