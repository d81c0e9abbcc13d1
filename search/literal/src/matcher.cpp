#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include <vk/search/literal.hpp>
#include <vk/search/text_fold.hpp>
#include <vk/unicode.hpp>

#include "fold_stream.hpp"
#include "word_rules.hpp"
#include "word_scan.hpp"

namespace vk::search {

// The deduplicated key list of a matcher without whole-word, and the
// one-time cell that receives its standard-kind automaton.
struct LiteralMatcher::OverlapLazy {
  std::vector<std::pair<std::string, std::uint32_t>> keys;
  std::once_flag once;
  std::expected<std::optional<LiteralAutomaton>, AutomatonError> result;
};

namespace {

using detail::char_at;
using detail::char_before;
using detail::is_ascii_word_byte;
using detail::is_cjk;
using detail::is_unicode_word_char;
using detail::word_ends_at;
using detail::word_starts_at;

constexpr std::array<std::string_view, 3> kLiteralErrorTemplates = {
    "Failed to build automaton: ",
    "Failed to build overlapping automaton: ",
    "Invalid prepared automaton: ",
};

std::uint32_t saturate(std::size_t v) noexcept {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

std::expected<std::optional<LiteralAutomaton>, AutomatonError> build_automaton(
    const std::vector<std::pair<std::string, std::uint32_t>>& keys, LiteralMatchKind kind,
    DenseTableBudget* budget = nullptr) {
  if (keys.empty()) return std::optional<LiteralAutomaton>{};
  std::vector<AutomatonKey> view;
  view.reserve(keys.size());
  for (const auto& [k, v] : keys) view.push_back({k, v});
  auto a = LiteralAutomaton::build(view, kind, budget);
  if (!a) return std::unexpected(std::move(a.error()));
  return std::optional<LiteralAutomaton>(std::move(*a));
}

// How a walk over a folded text that is handed no fold of its own text
// folds it.
enum class OwnFold : bool {
  // Piece by piece as the walk goes (it may stop at an early match).
  Stream,
  // From the text's patches, found first: a walk that reads the whole text
  // lowers each piece and writes the few changed bytes over it, where the
  // stream would fold every character.
  Patches,
};

// Runs walk(pieces) over the pieces of `text` folded: from `fold` when it
// is the text's and holds the fold, else folded here as `own` says.
template <class Walk>
auto walk_folded(std::string_view text, const TextFold* fold, Walk&& walk, OwnFold own = OwnFold::Patches) {
  std::optional<TextFold> own_fold;
  if (fold == nullptr || fold->text().data() != text.data() || fold->text().size() != text.size())
    fold = own == OwnFold::Patches ? &own_fold.emplace(text) : nullptr;
  if (fold != nullptr) {
    if (const detail::FoldPatches* patches = fold->patches()) {
      detail::PatchedPieces pieces(text, *patches);
      return walk(pieces);
    }
  }
  detail::FoldStream pieces(text);
  return walk(pieces);
}

// Walks the overlap automaton over `text`, folded piece by piece when the
// matcher normalizes (read from `fold` when given), and calls
// on_match(start, end, value, frontier) for every overlapping match in
// find_overlapping's order, with offsets of `text`; no match reported later
// starts before `frontier`. An on_match that returns bool ends the walk by
// returning true; the result says whether one did.
template <class OnMatch>
std::expected<bool, LiteralMatcherError> walk_text(const LiteralMatcher& m, std::string_view text,
                                                   const TextFold* fold, OnMatch&& on_match) {
  auto a = m.overlap_automaton();
  if (!a) return std::unexpected(std::move(a.error()));
  const LiteralAutomaton* automaton = *a;
  if (automaton == nullptr) return false;
  const auto report = [&](std::size_t s, std::size_t e, std::uint32_t v, std::size_t frontier) {
    if constexpr (std::is_void_v<decltype(on_match(s, e, v, frontier))>) {
      on_match(s, e, v, frontier);
      return false;
    } else {
      return on_match(s, e, v, frontier);
    }
  };
  std::uint32_t state = 0;
  if (!m.normalize()) {
    return automaton->walk_overlapping_until(text, 0, state,
                                             [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t at) {
                                               return report(s, e, v, e - automaton->walk_depth(at));
                                             });
  }
  return walk_folded(text, fold, [&](auto& folded) {
    while (folded.next()) {
      const bool stopped = automaton->walk_overlapping_until(
          folded.piece(), folded.piece_offset(), state,
          [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t at) {
            return report(folded.map(s), folded.map(e), v, folded.map(e - automaton->walk_depth(at)));
          });
      if (stopped) return true;
    }
    return false;
  });
}

// The selection of select_whole_word_matches over matches that arrive in
// any order of start, given a frontier before which no later match starts.
// Invariant: `pending_` from `head_` on is sorted as sort_literal_matches
// orders, and holds no match the selection would drop for certain.
class WholeWordSelection {
 public:
  void add(const LiteralMatch& x) {
    if (!first_ && x.start < last_end_) return;  // starts inside a kept match
    const auto pos = std::upper_bound(pending_.begin() + static_cast<std::ptrdiff_t>(head_), pending_.end(), x,
                                      ordered_before);
    // A match of the same start ordered before it and longer than nothing is
    // kept or dropped with everything of that start: x is never kept.
    if (pos != pending_.begin() + static_cast<std::ptrdiff_t>(head_) && std::prev(pos)->start == x.start &&
        std::prev(pos)->end > x.start)
      return;
    auto at = pending_.insert(pos, x);
    if (x.end > x.start) {
      auto last = std::next(at);
      while (last != pending_.end() && last->start == x.start) ++last;
      pending_.erase(std::next(at), last);
    }
  }

  // Settles every pending match that starts before `frontier`.
  void settle(std::size_t frontier) {
    while (head_ < pending_.size() && pending_[head_].start < frontier) keep(pending_[head_++]);
    if (head_ > 64 && head_ * 2 > pending_.size()) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

  std::vector<LiteralMatch> finish() {
    settle(SIZE_MAX);
    return std::move(kept_);
  }

 private:
  static bool ordered_before(const LiteralMatch& a, const LiteralMatch& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.value < b.value;
  }
  void keep(const LiteralMatch& x) {
    if (!first_ && x.start < last_end_) return;
    kept_.push_back(x);
    last_end_ = x.end;
    first_ = false;
  }

  std::vector<LiteralMatch> pending_;
  std::size_t head_ = 0;
  std::vector<LiteralMatch> kept_;
  std::size_t last_end_ = 0;
  bool first_ = true;
};

// The text of a matcher that does not normalize, as the one piece of a
// FoldStream whose offsets are the input's.
class RawPieces {
 public:
  explicit RawPieces(std::string_view text) : text_(text) {}
  bool next() noexcept { return !std::exchange(done_, true); }
  std::string_view piece() const noexcept { return text_; }
  std::size_t piece_offset() const noexcept { return 0; }
  bool mapped() const noexcept { return false; }
  std::size_t map(std::size_t o) const noexcept { return o; }

 private:
  std::string_view text_;
  bool done_ = false;
};

// Trie steps an anchored search may take per text byte (plus a constant)
// before it hands the text to the failure-link walk, which is linear
// whatever the keys: walks from many starts along long keys could
// otherwise cost the text length times the key length.
constexpr std::size_t kAnchoredStepsPerByte = 8;
constexpr std::size_t kAnchoredStepsExtra = 1 << 16;

// ASCII bytes that make a following ASCII position fail the left side of
// the whole-word test, per word rule (index 0 Unicode, 1 ASCII).
constexpr auto kJoinsNext = [] {
  std::array<std::array<bool, 256>, 2> t{};
  for (unsigned b = 0; b < 128; ++b) {
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    t[0][b] = alnum;
    t[1][b] = alnum || b == '_';
  }
  return t;
}();

// The end of the run of word characters that starts at input offset `o`,
// when a word ends right after it (the text ends there, or what follows is
// no word character), so that no match from `o` ends inside the run; 0
// when that is not known. `same_length`: folding keeps every character's
// byte length (without it, the run is ASCII only and must be followed by
// ASCII, whose folded form is known); `whole_chars`: the run may hold
// non-ASCII characters.
std::size_t filtered_run_end(std::string_view text, std::size_t o, bool ascii, bool same_length,
                             bool whole_chars) noexcept {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const auto& joins = kJoinsNext[ascii ? 1 : 0];
  std::size_t e = o;
  if (ascii) {
    while (e < size && joins[in[e]]) ++e;
    if (e == o) return 0;
    return e == size || in[e] < 0x80 || same_length ? e : 0;
  }
  whole_chars = whole_chars && same_length;
  while (e < size) {
    if (in[e] < 0x80) {
      if (!joins[in[e]]) break;
      ++e;
      continue;
    }
    if (!whole_chars) return 0;
    const auto d = unicode::decode_utf8(text, e);
    if (!d) return 0;
    if (!is_unicode_word_char(d->cp)) break;
    e += d->len;
  }
  return e == o ? 0 : e;
}

// The word-end filter: a Bloom filter of 64-bit blocks, 16 bits per entry,
// four bits set per entry in the block its hash picks, so that a lookup is
// one load; beside it the exact table of the same prefixes. Both hash with
// detail::hash_word.
constexpr std::size_t kFilterBitsPerEntry = 16;

// The block and the four bits of a hash.
struct FilterProbe {
  std::size_t block;
  std::uint64_t bits;
};

// Bit i of a block as a word: a load instead of a shift by a count in a
// register for each of the four bits of a probe.
constexpr auto kBlockBit = [] {
  std::array<std::uint64_t, 64> t{};
  for (unsigned i = 0; i < 64; ++i) t[i] = std::uint64_t{1} << i;
  return t;
}();

[[gnu::always_inline]] inline FilterProbe probe_filter(std::uint64_t h, std::size_t blocks) noexcept {
  const std::uint64_t x = h ^ (h >> 31);
  return {static_cast<std::size_t>((x >> 32) & (blocks - 1)),
          kBlockBit[x & 63] | kBlockBit[(x >> 6) & 63] | kBlockBit[(x >> 12) & 63] | kBlockBit[(x >> 18) & 63]};
}

// The filter's blocks as a search reads them: a copy of the pointer and
// the count that the walk holds itself, so that they are not read again
// from the matcher at every word.
struct FilterView {
  const std::uint64_t* bits = nullptr;
  std::size_t blocks = 0;  // 0: no filter

  explicit FilterView(const std::vector<std::uint64_t>& filter) noexcept : bits(filter.data()), blocks(filter.size()) {}
  bool empty() const noexcept { return blocks == 0; }
};

[[gnu::always_inline]] inline bool filter_has(FilterView filter, std::uint64_t h) noexcept {
  const FilterProbe p = probe_filter(h, filter.blocks);
  return (filter.bits[p.block] & p.bits) == p.bits;
}

using WordEndEntry = LiteralMatcher::WordEndFilter::Entry;

// Bytes after the last spelling, so that a spelling of at most 16 bytes is
// read as two whole eight-byte chunks.
constexpr std::size_t kSpellingsPadding = 16;

// The table entry of the prefix spelled by the `length` bytes at p (of
// which `readable`, at least `length`, may be read), whose hash is h, or
// nullptr.
[[gnu::always_inline]] inline const WordEndEntry* find_prefix(const LiteralMatcher::WordEndFilter& f, std::uint64_t h,
                                                              const unsigned char* p, std::size_t length,
                                                              std::size_t readable) noexcept {
  const std::size_t mask = f.entries.size() - 1;
  const auto* spellings = reinterpret_cast<const unsigned char*>(f.spellings.data());
  // Most words: compared in two chunks, without a call.
  const bool by_chunks = length != 0 && length <= 16 && readable >= 16;
  for (std::size_t at = static_cast<std::size_t>(h) & mask;; at = (at + 1) & mask) {
    const WordEndEntry& e = f.entries[at];
    if (e.length == 0) return nullptr;
    if (e.tag == static_cast<std::uint8_t>(h >> 56) && e.length == length &&
        (by_chunks ? detail::same_short_spelling(spellings + e.spelling, p, length)
                   : std::memcmp(spellings + e.spelling, p, length) == 0))
      return &e;
  }
}

// Whether byte b, following a key prefix, may end the word the prefix
// began: under the Unicode rule, any byte of 0x80 and above may begin a
// character that is no word character.
bool ends_word(unsigned char b, bool ascii) noexcept {
  if (ascii) return !is_ascii_word_byte(b);
  return b >= 0x80 || !kJoinsNext[0][b];
}

// UTF-8 state of a key prefix: continuation bytes still due, or ill-formed.
constexpr std::uint8_t kIllFormed = 0xFF;

std::uint8_t extend_utf8_state(std::uint8_t state, unsigned char b) noexcept {
  if (state == kIllFormed) return kIllFormed;
  if (state != 0) return (b & 0xC0) == 0x80 ? state - 1 : kIllFormed;
  if (b < 0x80) return 0;
  if (b >= 0xC2 && b <= 0xDF) return 1;
  if (b >= 0xE0 && b <= 0xEF) return 2;
  if (b >= 0xF0 && b <= 0xF4) return 3;
  return kIllFormed;
}

// The characters that some character outside the word rule folds to,
// ascending: a key character among them may stand for a text character
// that ends a word.
std::vector<char32_t> fold_targets_of_nonword_chars() {
  std::vector<char32_t> out;
  const auto add = [&](char32_t c) {
    if (!is_unicode_word_char(c)) out.push_back(fold_char(c));
  };
  for (const char32_t c : unicode::fold_orbit_code_points()) add(c);
  add(0x130);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Which bytes begin some key, by their class under the word rule.
detail::KeyFirstBytes key_first_bytes(const LiteralAutomaton& a, bool ascii) noexcept {
  detail::KeyFirstBytes first;
  for (unsigned b = 0; b < 256; ++b) {
    if (a.root_step(static_cast<std::uint8_t>(b)) == 0) continue;
    if (b >= 0xC0)
      first.lead = true;
    else if (b >= 0x80)
      first.cont = true;
    else if (!kJoinsNext[ascii ? 1 : 0][b])
      first.nonword_ascii = true;
  }
  return first;
}

// 1 for each byte that begins some key.
std::array<std::uint8_t, 256> key_first_table(const LiteralAutomaton& a) noexcept {
  std::array<std::uint8_t, 256> t;
  for (unsigned b = 0; b < 256; ++b) t[b] = a.root_step(static_cast<std::uint8_t>(b)) != 0;
  return t;
}

LiteralMatcher::WordEndFilter build_word_end_filter(const LiteralAutomaton& a, bool ascii) {
  LiteralMatcher::WordEndFilter f;
  f.well_formed_keys = true;
  const detail::KeyFirstBytes first = key_first_bytes(a, ascii);
  f.key_first_nonword_ascii = first.nonword_ascii;
  f.key_first_lead = first.lead;
  f.key_first_cont = first.cont;
  f.key_first = key_first_table(a);
  f.key_first_built = true;
  const std::size_t slots = a.states().size();
  std::vector<detail::PrefixHasher> hashers(slots);
  std::vector<std::uint8_t> utf8(slots, 0);
  std::vector<std::uint32_t> parents(slots, 0);
  std::vector<std::uint8_t> bytes(slots, 0);
  // Bit 0: the prefix is a key; bit 1: a key goes on past it.
  std::vector<std::uint8_t> wanted_as(slots, 0);
  std::vector<std::uint32_t> wanted;
  const auto want = [&](std::uint32_t s, std::uint8_t as) {
    if (wanted_as[s] == 0) wanted.push_back(s);
    wanted_as[s] |= as;
  };
  // Under the Unicode rule a key goes on past a prefix with a byte of 0x80
  // and above only towards the text's next character, which is no word
  // character there: keys whose next character is a word character that no
  // other character folds to are left out (most prefixes of a key in a
  // non-Latin script). The state where each key's unfinished character began:
  std::vector<std::uint32_t> char_start(ascii ? 0 : slots, 0);
  const std::vector<char32_t> folded_from_nonword = ascii ? std::vector<char32_t>{} : fold_targets_of_nonword_chars();
  const auto may_follow_word_end = [&](std::uint32_t s, std::uint32_t from) {
    unsigned char path[4];
    std::size_t len = 0;
    for (std::uint32_t t = s; t != from && len < 4; t = parents[t]) path[len++] = bytes[t];
    std::reverse(path, path + len);
    const detail::ScanChar ch = detail::decode_multibyte(path, len);
    return ch.length != len || !is_unicode_word_char(ch.cp) ||
           std::binary_search(folded_from_nonword.begin(), folded_from_nonword.end(), ch.cp);
  };
  a.visit_trie([&](std::uint32_t s, std::uint32_t parent, std::uint8_t byte) {
    hashers[s] = hashers[parent].extended(byte);
    utf8[s] = extend_utf8_state(utf8[parent], byte);
    parents[s] = parent;
    bytes[s] = byte;
    if (ascii || byte < 0x80 || utf8[parent] == kIllFormed) {
      if (parent != 0 && ends_word(byte, ascii)) want(parent, 2);
    } else if (utf8[parent] == 0) {
      if (utf8[s] == kIllFormed) {
        if (parent != 0) want(parent, 2);
      } else {
        char_start[s] = parent;
      }
    } else {
      const std::uint32_t from = char_start[parent];
      if (utf8[s] == 0) {
        if (from != 0 && may_follow_word_end(s, from)) want(from, 2);
      } else if (utf8[s] == kIllFormed) {
        if (from != 0) want(from, 2);
      } else {
        char_start[s] = from;
      }
    }
    if (a.key_output(s) != 0) {
      want(s, 1);
      f.well_formed_keys = f.well_formed_keys && utf8[s] == 0;
      // A key that ends inside a character may end inside the text's.
      if (!ascii && utf8[s] != 0 && utf8[s] != kIllFormed && char_start[s] != 0) want(char_start[s], 2);
    }
  });
  std::size_t blocks = 1;
  while (blocks * 64 < wanted.size() * kFilterBitsPerEntry) blocks *= 2;
  f.bits.assign(blocks, 0);
  for (const std::uint32_t s : wanted) {
    const FilterProbe p = probe_filter(hashers[s].hash(), blocks);
    f.bits[p.block] |= p.bits;
  }
  std::size_t capacity = 16;
  while (capacity < wanted.size() * 2) capacity *= 2;
  f.entries.assign(capacity, {});
  const std::size_t mask = capacity - 1;
  std::string path;
  for (const std::uint32_t s : wanted) {
    const detail::PrefixHasher& hs = hashers[s];
    if (f.spellings.size() + hs.length > std::numeric_limits<std::uint32_t>::max() ||
        hs.length > std::numeric_limits<std::uint16_t>::max()) {
      // Offsets no longer fit: look words up in the Bloom filter alone.
      f.entries.clear();
      f.spellings.clear();
      break;
    }
    path.clear();
    for (std::uint32_t t = s; t != 0; t = parents[t]) path.push_back(static_cast<char>(bytes[t]));
    std::reverse(path.begin(), path.end());
    const std::uint64_t hash = hs.hash();
    WordEndEntry e;
    e.tag = static_cast<std::uint8_t>(hash >> 56);
    e.state = s;
    e.is_key = (wanted_as[s] & 1) != 0;
    e.extends = (wanted_as[s] & 2) != 0;
    e.value = e.is_key ? a.outputs()[a.key_output(s) - 1].value : 0;
    e.spelling = static_cast<std::uint32_t>(f.spellings.size());
    e.length = static_cast<std::uint16_t>(hs.length);
    f.spellings += path;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (f.entries[at].length != 0) at = (at + 1) & mask;
    f.entries[at] = e;
  }
  if (!f.entries.empty()) f.spellings.append(kSpellingsPadding, '\0');
  return f;
}

// For the word starts of a block read by masks: whether the first-byte
// table answers alike for every ASCII letter, and for every digit, as
// masks of all bits or none, so that such starts are kept or dropped by
// the block's letter and digit masks without a table read each. The
// letters of a folded text are lowered, so for a matcher that folds "a" to
// "z" decide; for one that does not, both cases. A class the table splits
// is read from it, start by start.
struct AsciiFirstBytes {
  std::uint64_t letters_keep = 0;     // every letter begins some key
  std::uint64_t letters_decided = 0;  // every letter, or none, begins some key
  std::uint64_t digits_keep = 0;
  std::uint64_t digits_decided = 0;
};

// Texts shorter than this read every start from the table.
constexpr std::size_t kClassesDecidedFrom = 1024;

AsciiFirstBytes ascii_first_bytes(const std::array<std::uint8_t, 256>& first_byte, bool folded) noexcept {
  const auto count = [&](unsigned char from, unsigned char to) {
    unsigned k = 0;
    for (unsigned b = from; b <= to; ++b) k += first_byte[b] != 0 ? 1 : 0;
    return k;
  };
  const unsigned lower = count('a', 'z'), upper = count('A', 'Z'), digits = count('0', '9');
  const bool all_letters = lower == 26 && (folded || upper == 26);
  const bool no_letter = lower == 0 && (folded || upper == 0);
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  AsciiFirstBytes r;
  r.letters_keep = all_letters ? kAll : 0;
  r.letters_decided = all_letters || no_letter ? kAll : 0;
  r.digits_keep = digits == 10 ? kAll : 0;
  r.digits_decided = digits == 10 || digits == 0 ? kAll : 0;
  return r;
}

// A walk of the trie from folded offset `start`: its state, whose path ends
// before piece byte `next`, and whether the key of that state was offered.
struct TrieWalk {
  std::size_t start;
  std::uint32_t state;
  std::size_t next;
  bool offered;
};

// Walks advanced in turn, one trie step each: every step is a load that
// depends on the one before, so a single walk waits for memory at each
// byte, while the steps of several walks wait together.
constexpr std::size_t kWalkLanes = 8;

// The whole-word matches of the overlapping run, found by walking the trie
// only from the positions where a whole word may start: every key
// occurrence that passes the left side of the test is the path of a walk
// from its start. Calls on_match(start, end, value, frontier, folded start,
// folded end) for each, in
// no fixed order; frontier() is a folded offset before which no match
// reported later starts. False when the walks outgrew their step budget;
// what was reported is then incomplete.
template <class Pieces, class OnMatch>
bool walk_anchored(const LiteralMatcher& m, const LiteralAutomaton& a, std::string_view text, Pieces& pieces,
                   OnMatch&& on_match) {
  const bool ascii = m.ascii_word_chars();
  const auto& joins = kJoinsNext[ascii ? 1 : 0];
  const LiteralMatcher::WordEndFilter& words = m.word_end_filter();
  const FilterView filter(words.bits);
  // A run of non-ASCII word characters says where matches end only when
  // keys are whole characters: an ill-formed key may start or end inside a
  // character, where both sides of the test hold.
  const bool whole_chars = words.well_formed_keys;
  // The first-byte tables: the filter's when one was built from this
  // automaton (a whole-word matcher searches with its main automaton),
  // else worked out here.
  detail::KeyFirstBytes first_bytes;
  std::array<std::uint8_t, 256> first_byte;  // 1: some key begins with the byte
  if (words.key_first_built && m.main_automaton() && &*m.main_automaton() == &a) {
    first_bytes = {words.key_first_nonword_ascii, words.key_first_lead, words.key_first_cont};
    first_byte = words.key_first;
  } else {
    first_bytes = key_first_bytes(a, ascii);
    first_byte = key_first_table(a);
  }
  // Working the classes out reads 62 table entries: a short text has fewer
  // word starts to read than that, and reads its starts from the table.
  const AsciiFirstBytes ascii_firsts =
      text.size() >= kClassesDecidedFrom ? ascii_first_bytes(first_byte, m.normalize()) : AsciiFirstBytes{};
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const AutomatonOutput* outs = a.outputs().data();
  const std::size_t budget = text.size() * kAnchoredStepsPerByte + kAnchoredStepsExtra;
  std::size_t steps = 0;
  // Walks that reached the end of the last piece, and of this one.
  std::vector<TrieWalk> resume, suspended;
  std::array<TrieWalk, kWalkLanes> lanes;
  while (pieces.next()) {
    const auto* p = reinterpret_cast<const unsigned char*>(pieces.piece().data());
    const std::size_t n = pieces.piece().size();
    const std::size_t base = pieces.piece_offset();
    std::swap(resume, suspended);
    suspended.clear();
    std::size_t resumed = 0;  // walks of `resume` moved into lanes
    std::size_t live = 0;
    std::size_t i = 0;        // next piece byte to look at as a start
    // No walk not finished yet started before this folded offset.
    const auto frontier = [&] {
      std::size_t f = base + i;
      for (std::size_t k = 0; k < live; ++k) f = std::min(f, lanes[k].start);
      for (std::size_t k = resumed; k < resume.size(); ++k) f = std::min(f, resume[k].start);
      for (const TrieWalk& w : suspended) f = std::min(f, w.start);
      return f;
    };
    // Without a map a piece byte is the input byte of the same offset, so
    // the starts and word runs come from blocks of the input read whole.
    const bool by_blocks = !pieces.mapped();
    std::array<detail::WordBlock, 2> cached;
    std::array<std::size_t, 2> cached_at = {SIZE_MAX, SIZE_MAX};
    const auto block = [&](std::size_t bi) -> const detail::WordBlock& {
      detail::WordBlock& b = cached[bi & 1];
      if (cached_at[bi & 1] != bi) {
        b = detail::read_word_block(text, base + 64 * bi, std::min<std::size_t>(64, n - 64 * bi), ascii, first_bytes);
        cached_at[bi & 1] = bi;
      }
      return b;
    };
    // The end of the run of word characters from piece byte i, a word start
    // of a fast block, as filtered_run_end gives it; 0 when not known here.
    // Runs holding a byte of 0x80 and above say nothing under the Unicode
    // rule when some key is not whole characters.
    const bool high_runs_unknown = !ascii && !whole_chars;
    const auto block_run_end = [&](const detail::WordBlock& b, std::size_t bi, unsigned k) -> std::size_t {
      if (!((b.word >> k) & 1) || ((b.cont >> k) & 1)) return 0;
      std::size_t e;
      std::uint64_t high = 0;
      if (const std::uint64_t gap = ~b.word & detail::bit_range(k, 64)) [[likely]] {
        const unsigned z = static_cast<unsigned>(std::countr_zero(gap));
        e = 64 * bi + z;
        if (high_runs_unknown) high = b.high & detail::bit_range(k, std::min(z + 1, 64u));
      } else {
        if (high_runs_unknown) high = b.high & detail::bit_range(k, 64);
        const std::size_t next_at = 64 * (bi + 1);
        if (next_at >= n) {
          e = n;
        } else {
          const detail::WordBlock& nb = block(bi + 1);
          if (!nb.fast) return 0;
          const std::size_t count = std::min<std::size_t>(64, n - next_at);
          const std::uint64_t gap2 = ~nb.word & detail::bit_range(0, static_cast<unsigned>(count));
          if (gap2 == 0) {
            if (next_at + count != n) return 0;  // a word of 64 bytes or more
            e = n;
            high |= nb.high & detail::bit_range(0, static_cast<unsigned>(count));
          } else {
            const unsigned z = static_cast<unsigned>(std::countr_zero(gap2));
            e = next_at + z;
            high |= nb.high & detail::bit_range(0, std::min(z + 1, 64u));
          }
        }
      }
      // The run goes on in the next piece, or may hold a place where an
      // ill-formed key ends.
      if (e == n && base + n < text.size()) return 0;
      if (high_runs_unknown && high != 0) return 0;
      return e;
    };
    // The starts of `c` (of fast block bi) without those that start_in_block
    // would turn away at the filter: a run of word characters that ends
    // inside the block, before the piece's end, whose folded bytes are no
    // prefix the filter holds. Most words of a text begin no key: a tight
    // loop drops them before the full test of each start. The starts it
    // tests and keeps carry their run's end and hash to start_in_block (bit
    // k of `screened.starts`, for block `screened.block`), which reads them
    // instead of working them out again.
    struct Screened {
      std::size_t block = SIZE_MAX;
      std::uint64_t starts = 0;
      std::array<std::uint64_t, 64> hash;
      std::array<std::uint8_t, 64> end;  // offset in the block where the run ends
    } screened;
    const auto drop_absent_runs = [&](const detail::WordBlock& b, std::size_t bi, std::uint64_t c) {
      screened.block = bi;
      screened.starts = 0;
      for (std::uint64_t t = c & b.word & ~b.cont; t != 0; t &= t - 1) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(t));
        const std::uint64_t gap = ~b.word & (~std::uint64_t{0} << k);
        if (gap == 0) continue;
        const unsigned z = static_cast<unsigned>(std::countr_zero(gap));
        if (64 * bi + z >= n) continue;
        if (high_runs_unknown && (b.high & detail::bit_range(k, z + 1)) != 0) continue;
        const std::size_t at = 64 * bi + k;
        const std::uint64_t h = detail::hash_word(p + at, z - k, n - at);
        const std::uint64_t bit = std::uint64_t{1} << k;
        if (!filter_has(filter, h)) {
          c &= ~bit;
        } else {
          screened.starts |= bit;
          screened.hash[k] = h;
          screened.end[k] = static_cast<std::uint8_t>(z);
        }
      }
      return c;
    };
    // A start at piece byte i of a fast block, found by the block's masks;
    // `edge`: the byte before it lies in another block, so the left side of
    // the test is still to be checked.
    const auto start_in_block = [&](const detail::WordBlock& b, std::size_t bi, unsigned k, std::uint32_t first) {
      const std::size_t i = 64 * bi + k;
      const bool edge = k == 0;
      const std::size_t f = base + i;
      // Every match from here that passes the right side of the test ends
      // where the run of word characters from here ends, or goes on past it
      // with a byte that may end a word: the run, folded, must be a prefix in
      // the word-end filter, and its table entry says whether it is a key and
      // whether keys go on past it.
      const bool known = screened.block == bi && ((screened.starts >> k) & 1) != 0;
      const std::size_t run_end = known ? 64 * bi + screened.end[k] : filter.empty() ? 0 : block_run_end(b, bi, k);
      if (run_end != 0) {
        const std::size_t len = run_end - i;
        const std::uint64_t h = known ? screened.hash[k] : detail::hash_word(p + i, len, n - i);
        if ((!known && !filter_has(filter, h)) || (edge && !word_starts_at(text, f, ascii))) return;
        if (!words.entries.empty()) {
          const WordEndEntry* e = find_prefix(words, h, p + i, len, n - i);
          if (e == nullptr) return;
          if (e->is_key) on_match(f, f + len, e->value, frontier, f, f + len);
          if (e->extends) lanes[live++] = {f, e->state, run_end, true};
          return;
        }
      } else if (edge && !word_starts_at(text, f, ascii)) {
        return;
      }
      lanes[live++] = {f, first, i + 1, false};
    };
    // A start at piece byte i found by the byte test (a map, or a block the
    // masks do not describe); returns the next byte to look at.
    const auto start_by_byte = [&](std::size_t i, std::uint32_t first) -> std::size_t {
      const std::size_t f = base + i;
      const std::size_t o = pieces.map(f);
      // An ASCII word byte before an ASCII byte (any byte for the ASCII
      // rule) rules the start out.
      if (o != 0 && joins[in[o - 1]] && (ascii || in[o] < 0x80)) return i + 1;
      // As above; with a map, only ASCII characters (one byte each however
      // folded) are known to keep the run's length and place.
      if (!filter.empty()) {
        const std::size_t run_end = filtered_run_end(text, o, ascii, !pieces.mapped(), whole_chars);
        const std::size_t len = run_end - o;
        if (run_end != 0 && i + len <= n && !filter_has(filter, detail::hash_word(p + i, len, n - i)))
          return i + len;  // no later start inside the run passes the left test
      }
      if (word_starts_at(text, o, ascii)) lanes[live++] = {f, first, i + 1, false};
      return i + 1;
    };
    for (;;) {
      while (live < kWalkLanes && resumed < resume.size()) {
        lanes[live] = resume[resumed++];
        lanes[live++].next = 0;
      }
      while (live < kWalkLanes && i < n) {
        const std::size_t bi = i / 64;
        const std::size_t block_end = std::min(n, 64 * bi + 64);
        if (!by_blocks || !block(bi).fast) {
          const std::size_t stop = by_blocks ? block_end : n;
          while (live < kWalkLanes && i < stop) {
            const std::uint32_t first = a.root_step(p[i]);
            i = first == 0 ? i + 1 : start_by_byte(i, first);
          }
          continue;
        }
        const detail::WordBlock& b = block(bi);
        // The starts whose folded first byte begins some key, found without
        // a branch on each: which words of a text begin a key is not
        // predictable. Letters and digits whose class the first-byte table
        // answers alike are kept or dropped whole by the block's masks; the
        // table is read only for the other starts.
        std::uint64_t t = b.cand & ~detail::bit_range(0, static_cast<unsigned>(i % 64));
        std::uint64_t c = t & ((b.letter & ascii_firsts.letters_keep) | (b.digit & ascii_firsts.digits_keep));
        t &= ~((b.letter & ascii_firsts.letters_decided) | (b.digit & ascii_firsts.digits_decided));
        for (; t != 0; t &= t - 1) {
          const unsigned k = static_cast<unsigned>(std::countr_zero(t));
          c |= std::uint64_t{first_byte[p[64 * bi + k]]} << k;
        }
        if (!filter.empty()) c = drop_absent_runs(b, bi, c);
        for (; c != 0 && live < kWalkLanes; c &= c - 1) {
          const unsigned k = static_cast<unsigned>(std::countr_zero(c));
          i = 64 * bi + k;
          start_in_block(b, bi, k, a.root_step(p[i]));
        }
        i = c != 0 ? 64 * bi + static_cast<unsigned>(std::countr_zero(c)) : block_end;
      }
      if (live == 0) break;
      for (std::size_t k = 0; k < live;) {
        TrieWalk& w = lanes[k];
        bool alive = true;
        if (!w.offered) {
          w.offered = true;
          if (const std::uint32_t o = a.key_output(w.state)) {
            const std::size_t end = pieces.map(base + w.next);
            if (word_ends_at(text, end, ascii))
              on_match(pieces.map(w.start), end, outs[o - 1].value, frontier, w.start, base + w.next);
          }
        }
        if (w.next == n) {
          suspended.push_back(w);
          alive = false;
        } else if (++steps > budget) {
          return false;
        } else {
          w.state = a.trie_step(w.state, p[w.next++]);
          w.offered = false;
          alive = w.state != 0;
        }
        if (alive)
          ++k;
        else
          w = lanes[--live];
      }
    }
  }
  return true;
}

// The most matches that may end at one text byte for the walk below: each
// is tested for whole words, so keys nested in one another (a, aa, aaa...)
// would cost that many tests per byte of a run of their letters.
constexpr std::uint32_t kMaxByteWalkMatchesPerByte = 2;

// Whether literal_find's whole-word search of automaton `a` walks every
// text byte through its table and tests each match it finds, instead of
// walking the trie from the word starts: so for an automaton of at most
// kMaxDenseStates states (a few dozen keys), whose table has a row of 256
// entries per state, and where at most kMaxByteWalkMatchesPerByte keys end
// at any one byte. Its one step per byte costs less than reading the
// text's words by blocks and hashing every word whose first byte begins a
// key. Larger automata have a table by byte classes or none, and
// keep the walk from word starts, which passes most words after one hash.
bool overlap_walk_is_cheaper(const LiteralAutomaton& a) noexcept {
  return a.dense_row_width() == 256 && a.dense_longest_output_chain() <= kMaxByteWalkMatchesPerByte;
}

// Runs `walk` over the pieces of `text` folded when the matcher normalizes
// (read from `fold` when given), or over `text` as it is.
template <class Walk>
bool walk_pieces(const LiteralMatcher& m, std::string_view text, const TextFold* fold, Walk&& walk) {
  if (m.normalize()) return walk_folded(text, fold, walk);
  RawPieces pieces(text);
  return walk(pieces);
}

// One match as PackedSearchResult lays it out.
struct PackedMatch {
  std::uint32_t value;
  std::uint32_t start;
  std::uint32_t end;
};
static_assert(sizeof(PackedMatch) == 3 * sizeof(std::uint32_t));

// Moves allowed per match of a result to put late matches in their places
// one by one, plus a fixed allowance; past them the result is sorted whole.
constexpr std::size_t kOrderMovesPerMatch = 4;
constexpr std::size_t kOrderMovesExtra = 1024;

// Moves the last triple of `r`, whose earlier triples are in order (by
// end, then start), back to its place, counting each step in `moves`.
// False, with the triple left short of its place, once the moves pass the
// budget: the caller then sorts the result whole.
bool move_back_into_order(PackedSearchResult& r, std::size_t& moves) noexcept {
  const std::size_t count = r.size() / 3;
  const std::size_t budget = count * kOrderMovesPerMatch + kOrderMovesExtra;
  std::uint32_t* t = r.data();
  std::size_t k = count - 1;
  const std::uint32_t v = t[3 * k], s = t[3 * k + 1], e = t[3 * k + 2];
  while (k > 0 && (t[3 * k - 1] > e || (t[3 * k - 1] == e && t[3 * k - 2] > s))) {
    if (++moves > budget) return false;
    t[3 * k] = t[3 * k - 3];
    t[3 * k + 1] = t[3 * k - 2];
    t[3 * k + 2] = t[3 * k - 1];
    --k;
    t[3 * k] = v;
    t[3 * k + 1] = s;
    t[3 * k + 2] = e;
  }
  return true;
}

}  // namespace

std::string LiteralMatcherError::message() const {
  std::string s(kLiteralErrorTemplates[static_cast<std::size_t>(kind_)]);
  s += text_;
  return s;
}

LiteralMatcher::LiteralMatcher() = default;
LiteralMatcher::LiteralMatcher(LiteralMatcher&&) noexcept = default;
LiteralMatcher& LiteralMatcher::operator=(LiteralMatcher&&) noexcept = default;
LiteralMatcher::~LiteralMatcher() = default;

std::expected<const LiteralAutomaton*, LiteralMatcherError> LiteralMatcher::overlap_automaton() const {
  if (std::holds_alternative<OverlapMain>(overlap_)) return main_ ? &*main_ : nullptr;
  if (const auto* pre = std::get_if<OverlapPrebuilt>(&overlap_)) return pre->automaton ? &*pre->automaton : nullptr;
  OverlapLazy& lazy = *std::get<std::unique_ptr<OverlapLazy>>(overlap_);
  std::call_once(lazy.once, [&lazy] { lazy.result = build_automaton(lazy.keys, LiteralMatchKind::Standard); });
  if (!lazy.result) return std::unexpected(LiteralMatcherError(LiteralMatcherError::Kind::OverlapAutomatonBuild,
                                                               lazy.result.error().message()));
  return *lazy.result ? &**lazy.result : nullptr;
}

std::size_t LiteralMatcher::dense_table_bytes() const noexcept {
  std::size_t bytes = main_ ? main_->dense_table_bytes() : 0;
  if (const auto* pre = std::get_if<OverlapPrebuilt>(&overlap_); pre != nullptr && pre->automaton)
    bytes += pre->automaton->dense_table_bytes();
  if (const auto* lazy = std::get_if<std::unique_ptr<OverlapLazy>>(&overlap_);
      lazy != nullptr && *lazy && (*lazy)->result && *(*lazy)->result)
    bytes += (*(*lazy)->result)->dense_table_bytes();
  return bytes;
}

void LiteralMatcher::limit_dense_tables(DenseTableBudget& budget) {
  if (main_) main_->keep_dense_within(budget);
  if (auto* pre = std::get_if<OverlapPrebuilt>(&overlap_); pre != nullptr && pre->automaton)
    pre->automaton->keep_dense_within(budget);
  if (auto* cell = std::get_if<std::unique_ptr<OverlapLazy>>(&overlap_); cell != nullptr && *cell) {
    OverlapLazy& lazy = **cell;
    bool built_now = false;
    std::call_once(lazy.once, [&] {
      lazy.result = build_automaton(lazy.keys, LiteralMatchKind::Standard, &budget);
      built_now = true;
    });
    if (!built_now && lazy.result && *lazy.result) (*lazy.result)->keep_dense_within(budget);
  }
}

LiteralMatcher LiteralMatcher::restore(LiteralMatchKind kind, bool normalize, std::optional<LiteralAutomaton> main,
                                       std::optional<LiteralAutomaton> overlap, std::uint32_t pattern_count,
                                       bool whole_word, bool ascii_word_chars) {
  LiteralMatcher m;
  m.main_ = std::move(main);
  if (kind == LiteralMatchKind::Standard)
    m.overlap_ = OverlapMain{};
  else
    m.overlap_ = OverlapPrebuilt{std::move(overlap)};
  m.normalize_ = normalize;
  m.kind_ = kind;
  m.pattern_count_ = pattern_count;
  m.whole_word_ = whole_word;
  m.ascii_word_chars_ = ascii_word_chars;
  if (whole_word && m.main_ && m.main_->spells_keys())
    m.word_end_filter_ = build_word_end_filter(*m.main_, ascii_word_chars);
  return m;
}

std::expected<LiteralMatcher, LiteralMatcherError> build_literal_matcher(std::vector<std::string> patterns,
                                                                         bool normalize, bool whole_word,
                                                                         bool unicode_word_chars) {
  LiteralMatcher m;
  m.kind_ = whole_word ? LiteralMatchKind::Standard : LiteralMatchKind::LeftmostFirst;
  m.normalize_ = normalize;
  m.whole_word_ = whole_word;
  m.ascii_word_chars_ = !unicode_word_chars;
  m.pattern_count_ = saturate(patterns.size());

  std::vector<std::pair<std::string, std::uint32_t>> keys;
  keys.reserve(patterns.size());
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      std::string key = normalize ? fold_case(patterns[i]) : std::move(patterns[i]);
      if (key.empty()) continue;  // an empty pattern never matches
      keys.emplace_back(std::move(key), static_cast<std::uint32_t>(i));
      if (!seen.insert(keys.back().first).second) keys.pop_back();
    }
  }
  patterns = {};
  // `seen` held views into `keys`; it is gone before `keys` may reallocate.

  auto main = build_automaton(keys, m.kind_);
  if (!main)
    return std::unexpected(LiteralMatcherError(LiteralMatcherError::Kind::AutomatonBuild, main.error().message()));
  m.main_ = std::move(*main);
  if (whole_word && m.main_ && m.main_->spells_keys()) m.word_end_filter_ = build_word_end_filter(*m.main_, m.ascii_word_chars_);
  if (whole_word) {
    m.overlap_ = LiteralMatcher::OverlapMain{};
  } else {
    auto lazy = std::make_unique<LiteralMatcher::OverlapLazy>();
    lazy->keys = std::move(keys);
    m.overlap_ = std::move(lazy);
  }
  return m;
}

std::expected<std::vector<LiteralMatch>, LiteralMatcherError> find_overlapping(const LiteralMatcher& m,
                                                                               std::string_view searched) {
  auto a = m.overlap_automaton();
  if (!a) return std::unexpected(std::move(a.error()));
  std::vector<LiteralMatch> out;
  if (*a != nullptr) (*a)->find_overlapping(searched, out);
  return out;
}

std::expected<PackedSearchResult, LiteralMatcherError> literal_find(const LiteralMatcher& m, std::string_view text,
                                                                   const TextFold* fold) {
  if (m.whole_word() && text.size() < UINT32_MAX) {
    auto a = m.overlap_automaton();
    if (!a) return std::unexpected(std::move(a.error()));
    if (*a == nullptr) return PackedSearchResult{};
    // Distinct matches have distinct folded spans: the walks' matches sorted
    // by folded end, then folded start, are the overlapping run's.
    if ((*a)->spells_keys() && !overlap_walk_is_cheaper(**a)) {
      // Words that are keys arrive in text order, which is the result's
      // order (by folded end, then folded start) unless some key runs over
      // several words: the matches go straight into the result. A match that
      // arrives out of order is moved back to its place at once (a few
      // places: the walks run side by side over a few words), while the
      // moves stay within kOrderMovesPerMatch per match; past that budget
      // the result is sorted once at the end. With a map, distinct matches
      // may map back to one span, so they are sorted by their folded offsets.
      PackedSearchResult r;
      std::vector<std::uint32_t> folded_spans;  // with a map: folded end and start of each match
      bool ordered = true, mapped = false;
      std::size_t last_end = 0, last_start = 0;
      std::size_t moves = 0;
      const auto collect = [&](auto& pieces) {
        mapped = pieces.mapped();
        return walk_anchored(m, **a, text, pieces,
                             [&](std::size_t s, std::size_t e, std::uint32_t v, const auto&, std::size_t fs, std::size_t fe) {
                               const bool behind = !r.empty() && (fe < last_end || (fe == last_end && fs < last_start));
                               r.insert(r.end(), {v, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)});
                               if (mapped) {
                                 folded_spans.insert(folded_spans.end(),
                                                     {static_cast<std::uint32_t>(fe), static_cast<std::uint32_t>(fs)});
                                 if (behind) ordered = false;
                               } else if (behind && ordered) {
                                 ordered = move_back_into_order(r, moves);
                               }
                               if (!behind) {
                                 last_end = fe;
                                 last_start = fs;
                               }
                             });
      };
      // (A folded text is at most three times as long as its input.)
      const bool done = (!m.normalize() || text.size() < UINT32_MAX / 4) && walk_pieces(m, text, fold, collect);
      if (done) {
        if (!ordered && !mapped) {
          std::vector<PackedMatch> found(r.size() / 3);
          std::memcpy(found.data(), r.data(), r.size() * sizeof(std::uint32_t));
          std::sort(found.begin(), found.end(), [](const PackedMatch& x, const PackedMatch& y) {
            return x.end != y.end ? x.end < y.end : x.start < y.start;
          });
          std::memcpy(r.data(), found.data(), r.size() * sizeof(std::uint32_t));
        } else if (!ordered) {
          std::vector<std::uint32_t> order(r.size() / 3);
          for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
          std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
            const std::uint32_t xe = folded_spans[2 * x], ye = folded_spans[2 * y];
            return xe != ye ? xe < ye : folded_spans[2 * x + 1] < folded_spans[2 * y + 1];
          });
          PackedSearchResult sorted;
          sorted.reserve(r.size());
          for (const std::uint32_t k : order) sorted.insert(sorted.end(), {r[3 * k], r[3 * k + 1], r[3 * k + 2]});
          r = std::move(sorted);
        }
        return r;
      }
    }
  }
  PackedSearchResult r;
  auto walked = walk_text(m, text, fold, [&](std::size_t s, std::size_t e, std::uint32_t v, std::size_t) {
    if (m.whole_word() && !is_whole_word_match(text, s, e, m.ascii_word_chars())) return;
    r.push_back(v);
    r.push_back(saturate(s));
    r.push_back(saturate(e));
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return r;
}

std::expected<bool, LiteralMatcherError> literal_for_each_until(const LiteralMatcher& m, std::string_view text,
                                                                const TextFold* fold, LiteralMatchStopSink sink,
                                                                void* context) {
  if (m.whole_word()) {
    auto r = literal_find(m, text, fold);
    if (!r) return std::unexpected(std::move(r.error()));
    for (std::size_t i = 0; i + 2 < r->size(); i += 3)
      if (sink(context, (*r)[i], (*r)[i + 1], (*r)[i + 2])) return true;
    return false;
  }
  return walk_text(m, text, fold,
                   [&](std::size_t s, std::size_t e, std::uint32_t v, std::size_t) { return sink(context, v, s, e); });
}

std::expected<std::vector<LiteralMatch>, LiteralMatcherError> find_whole_words(const LiteralMatcher& m,
                                                                               std::string_view text,
                                                                               const TextFold* fold) {
  auto a = m.overlap_automaton();
  if (!a) return std::unexpected(std::move(a.error()));
  if (*a == nullptr) return std::vector<LiteralMatch>{};
  if ((*a)->spells_keys()) {
    WholeWordSelection anchored;
    const auto select = [&](auto& pieces) {
      return walk_anchored(m, **a, text, pieces, [&](std::size_t s, std::size_t e, std::uint32_t v, const auto& frontier,
                                                     std::size_t, std::size_t) {
        anchored.settle(pieces.map(frontier()));
        anchored.add({s, e, v});
      });
    };
    if (walk_pieces(m, text, fold, select)) return anchored.finish();
  }
  WholeWordSelection selection;
  auto walked = walk_text(m, text, fold, [&](std::size_t s, std::size_t e, std::uint32_t v, std::size_t frontier) {
    selection.settle(frontier);
    if (is_whole_word_match(text, s, e, m.ascii_word_chars())) selection.add({s, e, v});
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return selection.finish();
}

std::expected<bool, LiteralMatcherError> literal_is_match(const LiteralMatcher& m, std::string_view text,
                                                          const TextFold* fold) {
  if (m.whole_word()) {
    auto r = literal_find(m, text, fold);
    if (!r) return std::unexpected(std::move(r.error()));
    return !r->empty();
  }
  if (!m.main_automaton()) return false;
  if (!m.normalize()) return m.main_automaton()->is_match(text);
  // Folded piece by piece: the folded text is never held whole, and the
  // folding stops at the first match.
  return walk_folded(
      text, fold,
      [&](auto& folded) {
        std::uint32_t state = 0;
        while (folded.next())
          if (m.main_automaton()->is_match_from(folded.piece(), folded.piece_offset(), state)) return true;
        return false;
      },
      OwnFold::Stream);
}

std::vector<LiteralMatch> find_non_overlapping(const LiteralMatcher& m, std::string_view searched) {
  std::vector<LiteralMatch> out;
  if (m.main_automaton()) m.main_automaton()->find_non_overlapping(searched, out);
  return out;
}

bool is_whole_word_match(std::string_view text, std::size_t start, std::size_t end, bool ascii_word_chars) noexcept {
  return word_starts_at(text, start, ascii_word_chars) && word_ends_at(text, end, ascii_word_chars);
}

void sort_literal_matches(std::vector<LiteralMatch>& matches) {
  std::sort(matches.begin(), matches.end(), [](const LiteralMatch& a, const LiteralMatch& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.value < b.value;
  });
}

std::vector<LiteralMatch> select_whole_word_matches(std::vector<LiteralMatch> matches) {
  if (matches.size() < 2) return matches;
  sort_literal_matches(matches);
  std::vector<LiteralMatch> kept;
  std::size_t last_end = 0;
  bool first = true;
  for (const LiteralMatch& x : matches) {
    if (!first && x.start < last_end) continue;
    kept.push_back(x);
    last_end = x.end;
    first = false;
  }
  return kept;
}

}  // namespace vk::search
