// The trigger detector: gate, run and the walk over the trigger matches.
#include <vk/core/trigger.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vk/core/support/part.hpp>
#include <vk/core/support_data.hpp>
#include <vk/core/text_view.hpp>
#include <vk/errors/debug_check.hpp>
#include <vk/identifiers/validators.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "trigger_text.hpp"

namespace vk::core {

namespace {

using namespace std::string_view_literals;
namespace tt = trigger_text;
namespace tr = trigger_rules;
namespace ts = vk::config::trigger_strategy;
namespace tv = vk::config::trigger_validation;

constexpr std::size_t kU32Max = std::numeric_limits<std::uint32_t>::max();
// A phone number value is cut back to this many characters unless a line
// end or a tab follows it.
constexpr std::size_t kPhoneValueChars = 100;
constexpr std::size_t kPhoneValueBytes = 100;
// The phone shape test looks at this many characters for labelled fields.
constexpr std::size_t kPhoneScanChars = 40;

// What a candidate finding came from: its rule and trigger match, and its
// label as a view of the rule's label or of a fixed word (which stays put
// while the findings' list grows).
struct CandidateOf {
  const TriggerRule* rule;
  SearchMatch match;
  std::string_view label;
};

// The candidate findings of a walk and what each came from, index for
// index. The findings are built in place and kept in place: the walk hands
// on the list itself.
struct Candidates {
  Findings findings;
  std::vector<CandidateOf> of;
  std::size_t size() const noexcept { return findings.size(); }
};

bool is_prefix_skip(char32_t c) { return tt::is_ws(c) || c == '#' || c == ':' || c == ';' || c == '='; }

bool is_front_quote(char32_t c) {
  return tt::is_ws(c) || c == '"' || c == '\'' || c == '(' || c == ')' || c == 0xAB || c == 0xBB || c == 0x201E;
}
bool is_back_quote(char32_t c) {
  return tt::is_ws(c) || c == '"' || c == '\'' || c == '(' || c == ')' || c == 0xAB || c == 0xBB;
}

// A match at `start` (on a character boundary of the text) right after a letter.
bool follows_letter(std::string_view text, std::size_t start) {
  if (start == 0 || start > text.size() || !tt::boundary(text, start)) return false;
  // An ASCII byte before is a character of its own: no decoding back.
  if (const auto b = static_cast<unsigned char>(text[start - 1]); b < 0x80) return vk::text::is_alphabetic_letter(b);
  const auto c = tt::before(text, start);
  return c && vk::text::is_alphabetic_letter(c->cp);
}

// The byte length of "label, white space, colon, white space" at the value start.
std::size_t label_prefix_length(std::string_view value, std::string_view label) {
  std::size_t p = tt::skip_ws(value, label.size());
  if (p < value.size() && value[p] == ':') {
    ++p;
  } else if (value.substr(p).starts_with("\uFF1A")) {
    p += 3;
  } else {
    return 0;
  }
  return tt::skip_ws(value, p);
}

bool passes(const TriggerValidation& validation, std::string_view value) {
  return std::visit(
      [&](const auto& v) -> bool {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, tv::StartsUppercase>) {
          return tt::starts_uppercase(value);
        } else if constexpr (std::is_same_v<V, tv::MinLength>) {
          return v.min == 0 || tt::char_count_exceeds(value, v.min - 1);
        } else if constexpr (std::is_same_v<V, tv::MaxLength>) {
          return !tt::char_count_exceeds(value, v.max);
        } else if constexpr (std::is_same_v<V, tv::NoDigits>) {
          return std::none_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        } else if constexpr (std::is_same_v<V, tv::HasDigits>) {
          return std::any_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        } else if constexpr (std::is_same_v<V, trigger::MatchesPattern>) {
          return v.regex && v.regex->find(value).has_value();
        } else {
          return vk::identifiers::check_validator_candidate(v.validator, value, std::nullopt);
        }
      },
      validation);
}

using ValueResult = std::expected<std::optional<tr::ValueSpan>, CoreError>;

// The bytes a value pattern takes from a region's start; none without a
// value.
using Length = std::expected<std::optional<std::size_t>, CoreError>;

// The hash of a key of classes (PatternValues::walk_classes), eight bytes
// at a time: a key is the program's address and a byte or two per
// character, so it is never shorter than eight bytes, and its last eight
// are read where the whole words end. Never 0, which marks an empty slot.
std::uint64_t hash_class_key(std::string_view key) noexcept {
  constexpr std::uint64_t kMul = 0xFF51AFD7ED558CCDull;
  const char* p = key.data();
  const std::size_t n = key.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  const auto mix = [&](std::uint64_t w) {
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  };
  std::uint64_t w = 0;
  if (n < 8) {
    std::memcpy(&w, p, n);
    mix(w);
  } else {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::memcpy(&w, p + i, 8);
      mix(w);
    }
    if (i < n) {
      std::memcpy(&w, p + n - 8, 8);
      mix(w);
    }
  }
  h ^= h >> 29;
  return h | 1;
}

// Answers by key of classes: each a length in characters or none. One
// open-addressing table, each slot with its key's hash, where its bytes
// are in one buffer and the answer; a lookup hashes the key once and reads
// the bytes of a slot whose hash is the key's only.
class ClassAnswers {
 public:
  static constexpr std::uint16_t kNone = 0xFFFF;  // no value
  std::size_t size() const noexcept { return size_; }
  // The answer kept for `key` (`hash` = hash_class_key(key)), or null.
  const std::uint16_t* find(std::string_view key, std::uint64_t hash) const noexcept {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.hash == 0) return nullptr;
      if (slot.hash == hash && slot.size == key.size() &&
          std::memcmp(bytes_.data() + slot.at, key.data(), key.size()) == 0) {
        return &slot.chars;
      }
    }
  }
  // Keeps the answer of a key not kept yet.
  void insert(std::string_view key, std::uint64_t hash, std::uint16_t chars) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    place(Slot{hash, static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint16_t>(key.size()), chars});
    bytes_.append(key);
    ++size_;
  }
  void clear() noexcept {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    bytes_.clear();
    size_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t at = 0;    // of the key's bytes in bytes_
    std::uint16_t size = 0;  // of the key
    std::uint16_t chars = kNone;
  };
  void place(const Slot& slot) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  void grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.hash != 0) place(slot);
  }
  std::vector<Slot> slots_;  // a power of two of them, at most half taken
  std::string bytes_;
  std::size_t size_ = 0;
};

// The answers of value patterns by the classes of their regions that a
// thread keeps from one text to the next (PatternValues), and the programs
// they were made for.
struct KeptByClasses {
  ClassAnswers answers;
  std::vector<std::weak_ptr<const PatternMatcher>> programs;
};

// Made at a thread's first text, freed when the thread ends. Initial-exec,
// as the regex engine's match data: the module's thread-locals live in the
// static TLS block, whose room for modules opened later is small (so here a
// pointer, not the table), and the pointer is read without a __tls_get_addr
// call, which under AddressSanitizer made the leak check at exit read a
// wrong range of the main thread and die.
[[gnu::tls_model("initial-exec")]] thread_local std::unique_ptr<KeptByClasses> kept_by_classes_of_thread;

KeptByClasses& kept_by_classes() {
  if (!kept_by_classes_of_thread) kept_by_classes_of_thread = std::make_unique<KeptByClasses>();
  return *kept_by_classes_of_thread;
}

// The match-pattern values of one text, kept by pattern and value region.
// The answer of a value pattern (its match anchored at the region's start,
// or the engine giving up) depends on nothing but the pattern and the
// region's bytes, which are all the engine is given. Rules of several
// languages share one value pattern and list the same trigger phrase, and a
// letter repeats its names and lines, so the same region comes up many
// times: the run there, the most costly step of the detector, is taken once
// and its length placed at each region. At most kKept regions are kept; the
// list starts afresh when full, so memory stays bounded whatever the text.
// The answers by classes (below) are kept beyond the text, per thread.
class PatternValues {
 public:
  // Needs no lock: the answers kept beyond the text are the calling thread's.
  ValueResult get(const tr::StrategyInput& in, const std::shared_ptr<const PatternMatcher>& shared) {
    const PatternMatcher* matcher = shared.get();
    const std::string_view region = tr::match_pattern_region(in);
    const std::size_t at = static_cast<std::size_t>(region.data() - in.text.data());
    const auto answer = [&](const Length& length) -> ValueResult {
      if (!length) return std::unexpected(length.error());
      if (!*length) return std::optional<tr::ValueSpan>{};
      return std::optional<tr::ValueSpan>{tr::ValueSpan{at, at + **length}};
    };
    // The region asked last, at the same place of the text: the rules of a
    // trigger phrase that share one value pattern ask it one after another,
    // and the same bytes need no hash.
    if (last_ && last_->matcher == matcher && last_->region.data() == region.data() &&
        last_->region.size() == region.size()) {
      return answer(last_->length);
    }
    // A region of a valid text, for a program with classes: when the
    // characters a run can read end within kShortWalkBytes, their classes
    // are its key at once. Such a walk costs about what the byte-keyed
    // map's hash of the whole region and its node cost, and the classes
    // answer every region the bytes would (equal bytes, equal classes) and
    // more: the bytes are kept for the regions read further only, so that a
    // text of ever new names (a letter of distinct names) pays no hash,
    // lookup and node per name that never pays back.
    const bool classes_ok = matcher->classes && in.text_is_utf8;
    if (classes_ok) {
      keep_answers_of(shared);
      begin_walk(matcher);
      if (walk_classes(*matcher, region, kShortWalkBytes)) return by_classes(in, matcher, region, answer);
    }
    const Key key{{matcher, region}, Bytes::Hash{}({matcher, region})};
    if (const auto it = done_.find(key); it != done_.end()) {
      last_ = Last{matcher, region, it->second};
      return answer(it->second);
    }
    // A region not asked before, of a valid text, for a program with
    // classes: asked by the classes of the characters its runs can read,
    // which cost a step per character. A region whose characters are
    // all read up to a long length (a line of a letter's body under a
    // pattern that tests nearly every character) seldom shares its classes
    // with another and is run; after such a region the program's next long
    // regions are run at once, but for one in kLongPause, so that the walks
    // a program's long regions waste stay few. The walk begun above goes on
    // from where it stopped.
    if (classes_ok) {
      std::uint32_t* pause = region.size() > kClassRegionBytes ? &long_pause(matcher) : nullptr;
      if (pause != nullptr && *pause > 0) {
        --*pause;
      } else {
        if (walk_classes(*matcher, region, kClassRegionBytes)) {
          ValueResult value = by_classes(in, matcher, region, answer);
          if (done_.size() >= kKept) done_.clear();
          done_.emplace(key, last_->length);
          return value;
        }
        if (pause != nullptr) *pause = kLongPause - 1;
      }
    }
    ValueResult value = tr::extract_match_pattern(in);
    if (done_.size() >= kKept) done_.clear();
    Length length = std::optional<std::size_t>{};
    if (!value) {
      length = std::unexpected(value.error());
    } else if (*value) {
      length = std::optional<std::size_t>{(*value)->end - (*value)->start};
    }
    last_ = Last{matcher, region, length};
    done_.emplace(key, std::move(length));
    return value;
  }

 private:
  // Starts the key of a region's classes: the matcher's address, no
  // characters yet.
  void begin_walk(const PatternMatcher* matcher) {
    std::memcpy(key_.data(), &matcher, sizeof matcher);
    key_size_ = sizeof matcher;
    starts_size_ = 0;
    walk_at_ = 0;
    walk_state_ = 0;
  }

  // The key of the characters a run of the program on `region` can read,
  // into key_, and their starts into starts_ (the end of the last one
  // after them), going on from walk_at_ (begin_walk); false when they
  // reach past `limit` bytes (at most kClassRegionBytes), where a later
  // call with a higher limit goes on. The key is the matcher's address,
  // then each character's class, one byte below 128 and two from there up
  // (a prefix code). A run anchored at the region's start moves past a
  // character only when one of its steps takes it, and no step takes a
  // character of a class no tested set holds: the run reads no further
  // than the first such character, and tests the end of the region only
  // where it is (a region holds no line feed, so no line anchor holds
  // before it either). The characters up to that one, itself included,
  // decide the run; with none the whole region does, and its length with
  // it (a key that holds no untested class). A matcher with a class walk
  // spells each character by its symbol where the run stands instead, and
  // ends after the first character past which no step reads: the same
  // proof, with the steps of that place for all the tested sets.
  bool walk_classes(const PatternMatcher& matcher, std::string_view region, std::size_t limit) {
    const vk::regex_set::SubjectClasses& classes = *matcher.classes;
    // Written into fixed room: a walk reads at most kClassRegionBytes + 1
    // characters, each spelt in two key bytes at most.
    char* key = key_.data() + key_size_;
    std::uint8_t* starts = starts_.data() + starts_size_;
    const std::size_t n = region.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(region.data());
    std::size_t p = walk_at_;
    const auto keep = [&] {
      key_size_ = static_cast<std::size_t>(key - key_.data());
      starts_size_ = static_cast<std::size_t>(starts - starts_.data());
      walk_at_ = p;
      // The fixed room holds the longest walk; past it the writes above
      // would land on this object's other fields, which no sanitizer sees.
      VK_DEBUG_CHECK(key_size_ <= key_.size() && starts_size_ <= starts_.size() && p <= 0xFF);
    };
    // The class of the character at p, p moved past it.
    const auto read_class = [&]() -> std::uint16_t {
      if (bytes[p] < 0x80) return classes.ascii[bytes[p++]];
      const vk::unicode::Decoded c = vk::unicode::decode_utf8_unchecked(region.data() + p);
      p += c.len;
      return classes.of(c.cp);
    };
    // A class id or a walk's symbol into the key.
    const auto spell = [&](std::uint16_t id) {
      if (id < 0x80) {
        *key++ = static_cast<char>(id);
      } else {
        *key++ = static_cast<char>(0x80 | (id & 0x7F));
        *key++ = static_cast<char>(id >> 7);
      }
    };
    // With a class walk, a character is spelt by its symbol in the walk's
    // state, and the walk ends after the first character past which no
    // step reads.
    const ClassWalk* walk = matcher.walk ? &*matcher.walk : nullptr;
    if (walk != nullptr) {
      // An ASCII character's step comes from the walk's own table, one
      // read; the state stays in a local until the walk stops.
      VK_DEBUG_CHECK(walk->ascii_steps.size() == walk->state_count() * 128);
      const ClassWalk::Step* ascii = walk->ascii_steps.data();
      std::uint16_t state = walk_state_;
      // One bound per character: the region's end or past the limit,
      // whichever comes first; stopping short of the region's end is
      // stopping past the limit.
      const std::size_t stop = std::min(n, limit + 1);
      bool done = false;
      while (p < stop) {
        *starts++ = static_cast<std::uint8_t>(p);
        const ClassWalk::Step step =
            bytes[p] < 0x80 ? ascii[std::size_t{state} * 128 + bytes[p++]] : walk->step(state, read_class());
        spell(step.symbol);
        if (step.next == ClassWalk::kDone) {
          done = true;
          break;
        }
        state = step.next;
      }
      walk_state_ = state;
      if (!done && p < n) {
        keep();
        return false;
      }
      *starts++ = static_cast<std::uint8_t>(std::min(p, n));
      keep();
      return true;
    }
    while (p < n) {
      if (p > limit) {
        keep();
        return false;
      }
      *starts++ = static_cast<std::uint8_t>(p);
      // Most characters are ASCII of a one-byte id: one table read.
      if (bytes[p] < 0x80) {
        const std::uint8_t step = matcher.ascii_walk[bytes[p]];
        if (step != PatternMatcher::kAsciiWalkSlow) {
          *key++ = static_cast<char>(step & ~PatternMatcher::kAsciiWalkUntested);
          ++p;
          if ((step & PatternMatcher::kAsciiWalkUntested) != 0) break;
          continue;
        }
      }
      const std::uint16_t id = read_class();
      spell(id);
      if (id < classes.tested.size() && !classes.tested[id]) break;
    }
    // The end of the last character read.
    *starts++ = static_cast<std::uint8_t>(std::min(p, n));
    keep();
    return true;
  }

  // The value of a program that has classes of characters it does not tell
  // apart: its run on a region answers for every region whose characters,
  // as far as a run reads them, fall in the same classes, one for one (the
  // same steps, so also the same giving up at the limits), its length
  // counted in characters. A text of many names asks regions that differ
  // in their letters only ("Tobias Brandtabc, invoice 5", "Tobias
  // Brandtabd, invoice 6"), and the name pattern reads no further than the
  // comma: one run answers for all of them. key_ and starts_ are the
  // region's (walk_classes).
  template <class Answer>
  ValueResult by_classes(const tr::StrategyInput& in, const PatternMatcher* matcher, std::string_view region,
                         const Answer& answer) {
    const std::string_view key(key_.data(), key_size_);
    const std::uint64_t hash = hash_class_key(key);
    ClassAnswers& by_classes = kept_.answers;
    if (const std::uint16_t* chars = by_classes.find(key, hash)) {
      Length length = std::optional<std::size_t>{};
      if (*chars != ClassAnswers::kNone) length = std::optional<std::size_t>{starts_[*chars]};
      last_ = Last{matcher, region, length};
      return answer(length);
    }
    ValueResult value = tr::extract_match_pattern(in);
    Length length = std::optional<std::size_t>{};
    Length chars = std::optional<std::size_t>{};
    if (!value) {
      length = std::unexpected(value.error());
      chars = length;
    } else if (*value) {
      const std::size_t bytes = (*value)->end - (*value)->start;
      length = std::optional<std::size_t>{bytes};
      // A match ends on a character boundary among those read.
      const auto* first = starts_.data();
      const auto* end = std::lower_bound(first, first + starts_size_, bytes);
      chars = std::optional<std::size_t>{static_cast<std::size_t>(end - first)};
    }
    // A run that gave up is not kept for later texts: it may have given up
    // for want of memory, which a later call may have.
    if (value) {
      if (by_classes.size() >= kKept) by_classes.clear();
      by_classes.insert(key, hash, *chars ? static_cast<std::uint16_t>(**chars) : ClassAnswers::kNone);
    }
    last_ = Last{matcher, region, std::move(length)};
    return value;
  }

  // The long regions of a program, by its address, that go to the bytes
  // before one is walked again.
  std::uint32_t& long_pause(const PatternMatcher* matcher) {
    for (auto& [m, pause] : long_pauses_)
      if (m == matcher) return pause;
    return long_pauses_.emplace_back(matcher, 0).second;
  }

  static constexpr std::uint32_t kLongPause = 16;
  std::vector<std::pair<const PatternMatcher*, std::uint32_t>> long_pauses_;
  static constexpr std::size_t kKept = 4096;
  // The longest part of a region asked by its classes.
  static constexpr std::size_t kClassRegionBytes = 128;
  // The part of a region whose classes are asked before its bytes.
  static constexpr std::size_t kShortWalkBytes = 32;
  // Hashes the whole region: regions that share a long start (lines of a
  // form or a table, up to 512 characters each) would otherwise all fall in
  // one bucket, and every lookup would compare the kept ones byte by byte.
  using Bytes = OwnedBytesKey<PatternMatcher>;
  // The key with its hash, found once per region asked: the lookup, the
  // insertion after a miss and each rehash of the growing table take it
  // instead of reading the region again.
  struct Key {
    Bytes bytes;
    std::size_t hash;
    bool operator==(const Key& other) const noexcept { return hash == other.hash && bytes == other.bytes; }
  };
  struct KeptHash {
    std::size_t operator()(const Key& key) const noexcept { return key.hash; }
  };
  std::unordered_map<Key, Length, KeptHash> done_;
  struct Last {
    const PatternMatcher* matcher;
    std::string_view region;  // compared by its place in the text
    Length length;
  };
  std::optional<Last> last_;
  // Before the first walk of `matcher` in this text: drops every kept
  // answer once some program they were made for is gone (its address may
  // be a new program's), and lists `matcher` among their programs.
  void keep_answers_of(const std::shared_ptr<const PatternMatcher>& matcher) {
    if (std::find(listed_.begin(), listed_.end(), matcher.get()) != listed_.end()) return;
    listed_.push_back(matcher.get());
    bool listed = false;
    for (const std::weak_ptr<const PatternMatcher>& program : kept_.programs) {
      if (program.expired()) {
        kept_.answers.clear();
        kept_.programs.clear();
        // The programs this text listed before are no longer among them:
        // each lists itself again at its next region, before it keeps an
        // answer (another thread may let a program go while this text runs).
        listed_.assign(1, matcher.get());
        listed = false;
        break;
      }
      listed = listed || (!program.owner_before(matcher) && !matcher.owner_before(program));
    }
    if (!listed) kept_.programs.emplace_back(matcher);
  }
  // The answers by classes, their lengths in characters, kept by this
  // thread from one text to the next (found once per text): an answer
  // depends on the program and the key only, and a short text (a line of a
  // form, a message) asks a region or two, whose runs cost far more than
  // their walks. Keys open with the program's address, so the answers of a
  // program whose last owner let it go are dropped (all at once) before any
  // program can be asked again there: `programs` holds the programs they
  // were made for. At most kKept answers are kept.
  KeptByClasses& kept_ = kept_by_classes();
  // The programs this text has listed (keep_answers_of).
  std::vector<const PatternMatcher*> listed_;
  // The key and the characters' starts of the region asked last (reused
  // buffers).
  std::array<char, sizeof(const PatternMatcher*) + 2 * (kClassRegionBytes + 1)> key_;
  std::size_t key_size_ = 0;
  // Byte offsets up to kClassRegionBytes plus a character's length.
  std::array<std::uint8_t, kClassRegionBytes + 3> starts_;
  std::size_t starts_size_ = 0;
  // Where the walk of the region asked last goes on (walk_classes), and
  // in which state of the matcher's class walk, when it has one.
  std::size_t walk_at_ = 0;
  std::uint16_t walk_state_ = 0;
};

// The value span of the rule's strategy, none for "empty-value".
ValueResult extract(const tr::StrategyInput& in, PatternValues& pattern_values) {
  using Result = std::optional<tr::ValueSpan>;
  return std::visit(
      [&](const auto& s) -> std::expected<Result, CoreError> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ts::ToNextComma>) {
          auto v = tr::extract_to_next_comma(in);
          // Without a length limit the value must end at a stop inside its window.
          if (!v || (v->overflow && !s.max_length)) return Result{};
          return Result{v->span};
        } else if constexpr (std::is_same_v<S, ts::ToEndOfLine>) {
          return tr::extract_to_end_of_line(in);
        } else if constexpr (std::is_same_v<S, ts::NWords>) {
          return tr::extract_n_words(in);
        } else if constexpr (std::is_same_v<S, ts::CompanyIdValue>) {
          return tr::extract_company_id_value(in);
        } else if constexpr (std::is_same_v<S, ts::Address>) {
          return tr::extract_address(in);
        } else {
          return pattern_values.get(in, s.matcher);
        }
      },
      in.rule->strategy);
}

// Where a value starts in the window [from, window_end): after the white
// space and the signs that open it.
std::size_t value_start_in(std::string_view text, std::size_t from, std::size_t window_end) {
  std::size_t p = from;
  while (p < window_end && p < text.size()) {
    // An ASCII byte is a character of its own: no decoding.
    if (const auto b = static_cast<unsigned char>(text[p]); b < 0x80) {
      if (!is_prefix_skip(b)) break;
      ++p;
      continue;
    }
    auto c = tt::at(text, p);
    if (!c || !is_prefix_skip(c->cp)) break;
    p = c->end();
  }
  return p;
}

struct ValueWindow {
  std::size_t value_start;
  std::size_t end;
};

// A match-pattern value is read in its window only up to the first line
// feed. A window of n UTF-16 units after `from` spans at least n - 1 bytes
// unless the text ends first (no character takes more units than bytes, nor
// more than two units): when the value starts and a line feed follows it
// within that many bytes, the window's own end changes nothing, and that
// bound stands in for it. None when the window's end is needed, and for a
// text that is not well-formed UTF-8 (`text_is_utf8`), where the end found
// may fail the run by falling inside a character.
std::optional<ValueWindow> line_before_window_end(std::string_view text, bool text_is_utf8, std::size_t from,
                                                  std::uint32_t units) {
  if (!text_is_utf8 || units < 2 || from >= text.size() || text.size() > kU32Max) return std::nullopt;
  const std::size_t reach = units - 1;
  if (reach >= text.size() - from) return std::nullopt;  // the window may hold the rest of the text
  const std::size_t bound = from + reach;
  const std::size_t start = value_start_in(text, from, bound);
  if (start >= bound || text.substr(start, bound - start).find('\n') == std::string_view::npos) return std::nullopt;
  return ValueWindow{start, bound};
}

// Per candidate, the longest match end among the candidates whose match
// starts at its match's start and whose finding has its label. The
// candidates are taken in start order (the order they mostly come in), so
// that each start's few candidates are compared among themselves only.
std::vector<std::uint32_t> longest_ends(std::span<const CandidateOf> candidates) {
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto by_start = [&](std::size_t a, std::size_t b) { return candidates[a].match.start < candidates[b].match.start; };
  if (!std::is_sorted(order.begin(), order.end(), by_start)) std::stable_sort(order.begin(), order.end(), by_start);
  const auto by_label = [&](std::size_t a, std::size_t b) { return candidates[a].label < candidates[b].label; };
  std::vector<std::uint32_t> longest(candidates.size());
  for (std::size_t from = 0; from < order.size();) {
    std::size_t to = from + 1;
    while (to < order.size() && candidates[order[to]].match.start == candidates[order[from]].match.start) ++to;
    // One start's candidates, by label: each label's longest end.
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(from), order.begin() + static_cast<std::ptrdiff_t>(to), by_label);
    for (std::size_t g = from; g < to;) {
      std::size_t h = g + 1;
      while (h < to && candidates[order[h]].label == candidates[order[g]].label) ++h;
      std::uint32_t end = 0;
      for (std::size_t k = g; k < h; ++k) end = std::max(end, candidates[order[k]].match.end);
      for (std::size_t k = g; k < h; ++k) longest[order[k]] = end;
      g = h;
    }
    from = to;
  }
  return longest;
}

// Keeps a phone value whole when a line end or tab follows it, else cuts it
// back to a word boundary within its first 100 characters.
std::string_view cut_long_phone(std::string_view text, std::size_t value_end, std::string_view value) {
  std::size_t p = value_end;
  while (auto c = tt::at(text, p)) {
    if (c->cp == '\t' || c->cp == '\n' || !tt::is_ws(c->cp)) break;
    p = c->end();
  }
  if (auto c = tt::at(text, p); c && (c->cp == '\n' || c->cp == '\t')) return value;
  std::size_t cut = std::min(tr::cut_at_word_boundary(value, kPhoneValueChars), kPhoneValueBytes);
  // The byte cap never splits a character.
  while (cut > 0 && !tt::boundary(value, cut)) --cut;
  return tt::trim_trailing_ws(value.substr(0, cut));
}

}  // namespace

namespace trigger_rules {

bool has_phone_shape(std::string_view value) {
  const std::string_view v = value.substr(tt::skip_ws(value, 0));
  auto first = tt::at(v, 0);
  if (!first || !(first->cp == '(' || first->cp == '+' || tt::is_digit(first->cp))) return false;
  if (v.size() >= 10 && (v[4] == '-' || v[4] == '/') && v[7] == v[4]) {
    bool date = true;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) date = date && v[i] >= '0' && v[i] <= '9';
    if (date) return false;
  }
  std::size_t letters = 0;
  bool in_word = false;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < v.size() && chars < kPhoneScanChars; ++chars) {
    auto c = tt::at(v, i);
    if (!c) break;
    i = c->end();
    if (vk::text::is_alphabetic_letter(c->cp)) {
      ++letters;
      in_word = true;
    } else if (tt::is_ws(c->cp)) {
      in_word = false;
      letters = 0;
    } else if (c->cp == '-' || c->cp == '/') {
      // continues a word, skipped outside one
    } else if (in_word) {
      if ((c->cp == ':' || c->cp == 0xFF1A) && letters >= 2) return false;
      break;
    }
  }
  return std::count_if(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) > 4;
}

}  // namespace trigger_rules

void record_trigger_rejection(DiagnosticsCollector* collector, const SearchMatch& match, std::string_view label,
                              std::string_view reason) {
  if (collector == nullptr || !collector->detailed) return;
  DiagnosticsEvent e;
  e.code = EventCode::EntityTrigger;
  e.kind = EventDetailKind::Rejection;
  e.pattern = match.pattern;
  e.start = match.start;
  e.end = match.end;
  e.label = std::string(label);
  e.reason = std::string(reason);
  collector->events.push_back(std::move(e));
}

std::expected<Findings, CoreError> detect_triggers(std::span<const SearchMatch> matches, std::string_view text,
                                                   const TriggerData& data,
                                                   std::span<const std::string> signature_labels,
                                                   std::span<const std::string> title_tokens,
                                                   vk::prepared::CorePatternSlice slice,
                                                   DiagnosticsCollector* collector) {
  // The rule of a match of this detector's slice, or none.
  const auto rule_of = [&](const SearchMatch& m) -> const TriggerRule* {
    if (m.pattern < slice.start || m.pattern >= slice.end) return nullptr;
    const std::size_t index = m.pattern - slice.start;
    return index < data.rules.size() ? &data.rules[index] : nullptr;
  };
  const tr::WindowEnds window_ends(text);
  // The buckets of the trigger data; data put together without them buckets
  // the list here.
  const tr::OrganizationTerms organization_terms =
      data.organization_terms ? tr::OrganizationTerms(data.legal_form_suffixes, *data.organization_terms)
                              : tr::OrganizationTerms(data.legal_form_suffixes);
  PatternValues pattern_values;
  // The finding span asked about last and whether it holds an organization
  // term: the rules of one trigger phrase in several languages take the same
  // value, and each asks again of the same bytes.
  struct OrganizationAnswer {
    std::size_t start;
    std::size_t end;
    bool found;
  };
  std::optional<OrganizationAnswer> last_organization;
  const auto holds_organization_term = [&](std::size_t from, std::size_t to, std::string_view finding) {
    if (last_organization && last_organization->start == from && last_organization->end == to)
      return last_organization->found;
    const bool found = organization_terms.found_in(finding);
    last_organization = OrganizationAnswer{from, to, found};
    return found;
  };
  // Appends the candidate of one match of `rule`, if it yields one. With
  // `failures_only` the match's value would be dropped whatever it is: only
  // the steps that can fail the run are taken, so that it fails as when
  // judged whole.
  // Without detailed diagnostics a match right after a letter, which only
  // ever yields its rejection, is left out before it is judged (about half
  // of a case-blind search's).
  const bool detailed = collector != nullptr && collector->detailed;
  const auto consider = [&](const SearchMatch& m, const TriggerRule& rule, Candidates& out,
                            bool failures_only = false) -> std::expected<void, CoreError> {
    const auto reject = [&](std::string_view reason) { record_trigger_rejection(collector, m, rule.label, reason); };
    if (m.start > 0) {
      if (m.start > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(m.start));
      if (!tt::boundary(text, m.start)) return std::unexpected(CoreError::byte_offset_not_char_boundary(m.start));
      if (detailed && follows_letter(text, m.start)) {
        reject(kRejectLeftBoundary);
        return {};
      }
    }
    if (rule.trigger.empty()) {
      reject(kRejectRightBoundary);
      return {};
    }
    if (auto last = tt::before(rule.trigger, rule.trigger.size()); last && vk::text::is_alphabetic_letter(last->cp)) {
      if (auto next = tt::at(text, m.end); next && vk::text::is_alphabetic_letter(next->cp)) {
        reject(kRejectRightBoundary);
        return {};
      }
    }
    if (m.end > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(m.end));
    if (!tt::boundary(text, m.end)) return std::unexpected(CoreError::byte_offset_not_char_boundary(m.end));

    const std::uint32_t units = tr::strategy_window_units(rule.strategy);
    std::optional<ValueWindow> window;
    if (std::holds_alternative<trigger::MatchPattern>(rule.strategy)) window = line_before_window_end(text, window_ends.text_is_utf8(), m.end, units);
    if (!window) {
      auto end = window_ends.end_after(m.end, units);
      if (!end) return std::unexpected(std::move(end.error()));
      if (*end > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(*end));
      if (!tt::boundary(text, *end)) return std::unexpected(CoreError::byte_offset_not_char_boundary(*end));
      if (*end == m.end) {
        reject(kRejectEmptyValue);
        return {};
      }
      window = ValueWindow{value_start_in(text, m.end, *end), *end};
    }
    const std::size_t value_start = window->value_start;
    if (value_start >= window->end) {
      reject(kRejectEmptyValue);
      return {};
    }

    // Of the strategies only match-pattern can fail the run.
    if (failures_only && !std::holds_alternative<trigger::MatchPattern>(rule.strategy)) return {};
    const tr::StrategyInput in{text, m, value_start, window->end, &rule, &data, window_ends.text_is_utf8()};
    auto extracted = extract(in, pattern_values);
    if (!extracted) return std::unexpected(std::move(extracted.error()));
    if (failures_only) return {};
    if (!*extracted) {
      reject(kRejectEmptyValue);
      return {};
    }
    const tr::ValueSpan span = **extracted;
    if (span.start > span.end || span.end > text.size() || span.end >= kU32Max + std::size_t{1} ||
        !tt::boundary(text, span.start) || !tt::boundary(text, span.end)) {
      reject(kRejectEmptyValue);
      return {};
    }
    if (span.start == span.end) {
      reject(kRejectEmptyQuotedValue);
      return {};
    }

    // Quotes, brackets and white space around the value.
    std::string_view value = text.substr(span.start, span.end - span.start);
    std::size_t front = 0;
    while (auto c = tt::at(value, front)) {
      if (!is_front_quote(c->cp)) break;
      front = c->end();
    }
    std::size_t back = value.size();
    while (back > front) {
      auto c = tt::before(value, back);
      if (!c || !is_back_quote(c->cp)) break;
      back = c->start;
    }
    if (back <= front) {
      reject(kRejectEmptyQuotedValue);
      return {};
    }
    value = value.substr(front, back - front);
    std::size_t start = span.start + front;

    const bool person = tt::label_is(rule.label, "person");
    // Every field label is followed by a colon: a value without one (and so
    // each part of it) holds none.
    const bool may_hold_label = person && tr::may_hold_field_label(value);
    if (may_hold_label && !signature_labels.empty()) {
      while (true) {
        std::size_t prefix = 0;
        for (const std::string& label : signature_labels) {
          if (tr::field_label_at_start(value, label)) prefix = std::max(prefix, label_prefix_length(value, label));
        }
        if (prefix == 0) break;
        value.remove_prefix(prefix);
        start += prefix;
      }
      if (value.empty()) {
        reject(kRejectFieldLabelValue);
        return {};
      }
    }
    if (may_hold_label) {
      std::optional<std::size_t> cut_at;
      if (const tr::FoundAt found = tr::find_first_field_label(value, data.person_field_labels); found.found) {
        cut_at = found.position;
      }
      if (cut_at) {
        const std::string_view cut = tr::trim_trailing_dashes(tt::trim_trailing_ws(value.substr(0, *cut_at)));
        const tr::NameRun run = tr::leading_name_run(cut);
        if (!run.ok || run.length != cut.size()) {
          reject(kRejectFieldLabelValue);
          return {};
        }
        value = cut;
      }
    }

    if (!std::all_of(rule.validations.begin(), rule.validations.end(),
                     [&](const TriggerValidation& v) { return passes(v, value); })) {
      reject(kRejectValidation);
      return {};
    }

    if (tt::label_is(rule.label, "phone number")) {
      if (!tr::has_phone_shape(value)) {
        reject(kRejectPhoneShape);
        return {};
      }
      if (tt::char_count_exceeds(value, kPhoneValueChars)) {
        value = cut_long_phone(text, start + value.size(), value);
        // A number with no word boundary in its first 100 characters leaves
        // nothing to redact; a finding of the trigger alone would leave the
        // number in clear.
        if (value.empty()) {
          reject(kRejectEmptyValue);
          return {};
        }
      }
    }

    std::size_t end = start + value.size();
    const std::size_t finding_start = rule.include_trigger ? m.start : start;
    auto finding_text = slice_checked_span(text, static_cast<std::uint32_t>(finding_start), static_cast<std::uint32_t>(end));
    if (!finding_text) return std::unexpected(std::move(finding_text.error()));

    std::string_view label = rule.label;
    const auto shorten_to = [&](std::size_t n) -> std::expected<void, CoreError> {
      end = start + n;
      auto again = slice_checked_span(text, static_cast<std::uint32_t>(finding_start), static_cast<std::uint32_t>(end));
      if (!again) return std::unexpected(std::move(again.error()));
      *finding_text = std::move(*again);
      return {};
    };
    if (person) {
      label = holds_organization_term(finding_start, end, *finding_text) ? "organization" : "person";
    } else if (tt::label_is(rule.label, "person-or-organization")) {
      if (holds_organization_term(finding_start, end, *finding_text)) {
        label = "organization";
      } else if (const tr::NameRun name = tr::looks_like_person_name(value, title_tokens); name.ok) {
        label = "person";
        if (name.length < value.size()) {
          if (auto ok = shorten_to(name.length); !ok) return std::unexpected(std::move(ok.error()));
        }
      } else {
        label = "organization";
      }
    }
    if (tt::label_is(label, "person")) {
      const tr::NameRun run = tr::leading_name_run(value);
      if (run.ok && run.length < value.size() && tt::boundary(value, run.length)) {
        if (auto ok = shorten_to(run.length); !ok) return std::unexpected(std::move(ok.error()));
      }
    }

    Finding& f = out.findings.emplace_back();
    f.label = label;
    f.text = std::move(*finding_text);
    f.score = 0.95;
    f.start = static_cast<std::uint32_t>(finding_start);
    f.end = static_cast<std::uint32_t>(end);
    f.source = FindingSource::Trigger;
    out.of.push_back(CandidateOf{&rule, m, label});
    return {};
  };

  // This detector's matches, in the order given, those right after a
  // letter left out without detailed diagnostics.
  std::vector<std::size_t> own;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (rule_of(matches[i]) == nullptr) continue;
    if (!detailed && follows_letter(text, matches[i].start)) continue;
    own.push_back(i);
  }
  const bool by_start = std::is_sorted(own.begin(), own.end(), [&](std::size_t a, std::size_t b) {
    return matches[a].start < matches[b].start;
  });

  // Judges own[from, to) in match order.
  const auto judge_in_order = [&](std::size_t from, std::size_t to, Candidates& out) -> std::expected<void, CoreError> {
    for (std::size_t k = from; k < to; ++k) {
      if (auto ok = consider(matches[own[k]], *rule_of(matches[own[k]]), out); !ok) return ok;
    }
    return {};
  };

  Candidates candidates;
  if (detailed || !by_start) {
    // Every match is judged, so that each rejection is reported in match order.
    if (auto ok = judge_in_order(0, own.size(), candidates); !ok) return std::unexpected(std::move(ok.error()));
  } else {
    // Matches that start together are judged longest first: a match whose
    // every possible label already has a longer candidate at its start is
    // dropped below whatever its value, so it only goes through the steps
    // that can fail the run. The candidates keep the match order.
    std::vector<std::size_t> group;
    // The match of each candidate of a group, as judged, and the order
    // they go in when a longer match came later in the match order.
    std::vector<std::size_t> judged;
    std::vector<std::size_t> in_order;
    Candidates reordered;
    std::vector<std::pair<std::string_view, std::uint32_t>> longest_end;  // label, end
    const auto dominated = [&](std::string_view label, std::uint32_t end) {
      return std::any_of(longest_end.begin(), longest_end.end(),
                         [&](const auto& l) { return l.first == label && l.second > end; });
    };
    for (std::size_t g = 0; g < own.size();) {
      std::size_t h = g;
      while (h < own.size() && matches[own[h]].start == matches[own[g]].start) ++h;
      if (h - g == 1) {
        // A match alone at its start is judged as it is.
        if (auto ok = consider(matches[own[g]], *rule_of(matches[own[g]]), candidates); !ok)
          return std::unexpected(std::move(ok.error()));
        g = h;
        continue;
      }
      group.assign(own.begin() + static_cast<std::ptrdiff_t>(g), own.begin() + static_cast<std::ptrdiff_t>(h));
      // Longest first, matches of one end in the order given: a group is a
      // few rules' matches, sorted in place.
      for (std::size_t k = 1; k < group.size(); ++k) {
        const std::size_t i = group[k];
        std::size_t j = k;
        for (; j > 0 && matches[group[j - 1]].end < matches[i].end; --j) group[j] = group[j - 1];
        group[j] = i;
      }
      judged.clear();
      longest_end.clear();
      const std::size_t base = candidates.size();
      for (std::size_t i : group) {
        const SearchMatch& m = matches[i];
        const TriggerRule& rule = *rule_of(m);
        const bool person_or_organization =
            tt::label_is(rule.label, "person") || tt::label_is(rule.label, "person-or-organization");
        const bool skip = person_or_organization ? dominated("person", m.end) && dominated("organization", m.end)
                                                 : dominated(rule.label, m.end);
        const std::size_t before = candidates.size();
        if (auto ok = consider(m, rule, candidates, skip); !ok) {
          // The run fails with the error of the first failing match given,
          // as when every match is judged in order.
          Candidates unused;
          if (auto first = judge_in_order(g, h, unused); !first) return std::unexpected(std::move(first.error()));
          return std::unexpected(std::move(ok.error()));
        }
        for (std::size_t c = before; c < candidates.size(); ++c) {
          longest_end.emplace_back(candidates.of[c].label, m.end);
          judged.push_back(i);
        }
      }
      if (!std::is_sorted(judged.begin(), judged.end())) {
        // The group's candidates, judged longest first, go in match order.
        in_order.resize(judged.size());
        std::iota(in_order.begin(), in_order.end(), std::size_t{0});
        std::sort(in_order.begin(), in_order.end(), [&](std::size_t a, std::size_t b) { return judged[a] < judged[b]; });
        reordered.findings.clear();
        reordered.of.clear();
        for (const std::size_t k : in_order) {
          reordered.findings.push_back(std::move(candidates.findings[base + k]));
          reordered.of.push_back(candidates.of[base + k]);
        }
        std::move(reordered.findings.begin(), reordered.findings.end(),
                  candidates.findings.begin() + static_cast<std::ptrdiff_t>(base));
        std::copy(reordered.of.begin(), reordered.of.end(), candidates.of.begin() + static_cast<std::ptrdiff_t>(base));
      }
      g = h;
    }
  }

  // Of trigger matches that start together and give the same label, only the
  // longest match's values stay. Candidates whose matches start in strictly
  // rising order (most texts: one candidate per start) share no start, and
  // all stay.
  Findings& out = candidates.findings;
  const auto shares_start = [](const CandidateOf& a, const CandidateOf& b) { return b.match.start <= a.match.start; };
  if (std::adjacent_find(candidates.of.begin(), candidates.of.end(), shares_start) == candidates.of.end()) {
    return std::move(out);
  }
  const std::vector<std::uint32_t> longest = longest_ends(candidates.of);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const CandidateOf& c = candidates.of[i];
    if (c.match.end < longest[i]) {
      record_trigger_rejection(collector, c.match, c.rule->label, kRejectShorterSameStart);
      continue;
    }
    if (kept != i) out[kept] = std::move(out[i]);
    ++kept;
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
  return std::move(out);
}

std::expected<bool, CoreError> gate_trigger_detector(const DetectorContext& ctx) {
  auto matches = ctx.regex_matches();
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (matches->empty()) return false;
  auto data = ctx.trigger_data();
  if (!data) return std::unexpected(std::move(data.error()));
  return *data != nullptr;
}

std::expected<DetectorOutput, CoreError> run_trigger_detector(const DetectorContext& ctx, const DependencyView&,
                                                              DiagnosticsCollector* collector) {
  const auto started = MonotonicClock::now();
  auto data = ctx.trigger_data();
  if (!data) return std::unexpected(std::move(data.error()));
  if (*data == nullptr) return emit_rule_findings({}, elapsed_us_since(started));
  auto signature = ctx.signature_data();
  if (!signature) return std::unexpected(std::move(signature.error()));
  auto matches = ctx.regex_matches();
  if (!matches) return std::unexpected(std::move(matches.error()));
  auto text = ctx.full_text();
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto ok = ctx.require(InputId::TitleTokens); !ok) return std::unexpected(std::move(ok.error()));

  std::span<const std::string> signature_labels;
  if (*signature != nullptr) signature_labels = (*signature)->person_value_labels;
  std::span<const std::string> title_tokens;
  vk::prepared::CorePatternSlice slice;
  if (const auto* prepared = ctx.prepared()) {
    slice = prepared->slices.triggers;
    if (prepared->false_positive_filters) {
      title_tokens = prepared->false_positive_filters->title_tokens;
    } else if (prepared->deny_list_data && prepared->deny_list_data->filters) {
      title_tokens = prepared->deny_list_data->filters->title_tokens;
    }
  }
  auto findings = detect_triggers(*matches, *text, **data, signature_labels, title_tokens, slice, collector);
  if (!findings) return std::unexpected(std::move(findings.error()));
  return emit_rule_findings(std::move(*findings), elapsed_us_since(started));
}

}  // namespace vk::core
