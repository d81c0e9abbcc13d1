// Linear-time regular expressions: a UTF-8 byte-level Thompson NFA searched by
// a lazy DFA (forward for the match end, reverse for its start), with a
// PikeVM for capture groups and for searches where the DFA's bounded cache
// thrashes.
//
//   auto re = vk::regex::Regex::compile(R"((?P<year>\d{4})-(\d{2}))");
//   if (!re) return re.error().to_string();  // "regex parse error at offset N: ..."
//   for (vk::regex::Match m : re->find_all(vk::regex::Input("2024-05, 2025-01"))) use(m.start, m.end);
//   auto caps = re->captures(vk::regex::Input("due 2024-05"));  // groups[1] == Span{4, 8}
//   std::size_t year = *re->group_index(0, "year");              // 1
//
// Every search runs in time linear in the haystack for a given compiled regex:
// no pattern a caller supplies can make a search hang. Look-around and
// back-references are therefore not supported; they are rejected with
// ErrorKind::Unsupported so that a caller can route such patterns to a
// backtracking engine.
//
// Dialect: Unicode mode by default (\d = Nd, \s = White_Space, \w and \b use
// Unicode word characters tested on code points), \p{..}/\P{..} general
// categories and binary properties, flags i m s U u x (also scoped), named
// groups (?P<n>..) and (?<n>..), counted repetition with lazy forms, class set
// operations && -- ~~ and nested classes, ASCII classes [[:alpha:]]. The
// dialect's one reader, with the syntax tree every consumer works on, is
// vk/search/regex/syntax.hpp.
//
// Offsets are UTF-8 byte offsets into the haystack, end exclusive. Matches
// never split a UTF-8 character of a valid haystack; an invalid haystack is
// searched safely but without that promise.
//
// A multi-pattern regex can also be compiled into a dense forward and a dense
// reverse DFA (DenseDfa), serialized into the engine's own byte form, and
// restored later without the patterns (Regex::from_dense); the restored
// regex finds exactly the matches of the compiled one.
//
// Multi-pattern regexes report the pattern id (position in the list) of each
// match. Semantics are leftmost-first: the match that starts first wins; among
// matches that start at the same position the one an ordered backtracking
// search would find first wins (pattern order, then alternation order and
// greediness), as in Perl, Python `re` and RE2.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vk::regex {

// Limit on the compiled program (NFA) of one regex, in bytes.
inline constexpr std::size_t kDefaultSizeLimit = 10 * 1024 * 1024;
// Memory one lazy DFA cache may use before it is cleared, in bytes.
inline constexpr std::size_t kDefaultDfaCacheCapacity = 2 * 1024 * 1024;
// Limit on one dense DFA: its serialized size in bytes (see DenseDfa).
inline constexpr std::size_t kDefaultDenseSizeLimit = 1024 * 1024;
// Limit on the memory a dense DFA build uses while determinizing, in bytes.
inline constexpr std::size_t kDefaultDeterminizeSizeLimit = 8 * 1024 * 1024;
// Depth limit of nested groups, classes and repetitions (a larger
// Options::nest_limit is capped at 1000).
inline constexpr std::uint32_t kDefaultNestLimit = 250;

enum class ErrorKind : std::uint8_t {
  Syntax,           // the pattern is malformed or names an unknown property
  Unsupported,      // look-around or a back-reference: needs a backtracking engine
  NestLimit,        // nesting deeper than Options::nest_limit
  SizeLimit,        // the compiled program would exceed Options::size_limit
  TooManyPatterns,  // pattern or capture-group count beyond 32 bits
  DfaSizeLimit,     // a dense DFA or its determinization would exceed its limit
  InvalidDfa,       // serialized dense DFA bytes refused (corrupt, foreign or misaligned), or a mismatched pair
};

// The error of compiling a pattern. `message` is the description alone (for
// example "unclosed group"); to_string() is the display text.
struct Error {
  ErrorKind kind = ErrorKind::Syntax;
  std::string message;
  // Position of the offending pattern in a multi-pattern compile.
  std::size_t pattern = 0;
  // Byte offset in that pattern where the fault was found (0 for SizeLimit).
  std::size_t offset = 0;
  // True when the error comes from a multi-pattern compile.
  bool in_set = false;
  // Display text:
  //   SizeLimit: "Compiled regex exceeds size limit of {} bytes."
  //   DfaSizeLimit, InvalidDfa: the message alone
  //   otherwise: "regex parse error at offset {}: {}"
  //   prefixed with "error parsing pattern {}: " when in_set.
  std::string to_string() const;
};

// Engine choice; Auto is the production path, the others exist for tests and
// benchmarks that compare engines.
enum class Engine : std::uint8_t {
  Auto,    // lazy DFA with literal prefilter; PikeVM for captures and when the DFA gives up
  PikeVm,  // PikeVM only
};

struct Options {
  bool case_insensitive = false;      // flag i: simple case folding
  bool multi_line = false;            // flag m: ^ and $ also at "\n"
  bool dot_matches_new_line = false;  // flag s
  bool swap_greed = false;            // flag U
  bool ignore_whitespace = false;     // flag x
  bool unicode = true;                // flag u
  std::size_t size_limit = kDefaultSizeLimit;
  std::size_t dfa_cache_capacity = kDefaultDfaCacheCapacity;
  std::uint32_t nest_limit = kDefaultNestLimit;
  Engine engine = Engine::Auto;
  // Dense DFA builds only (DenseDfa::build).
  std::size_t dense_size_limit = kDefaultDenseSizeLimit;
  std::size_t determinize_size_limit = kDefaultDeterminizeSizeLimit;
  // Also give the DFA a start state per pattern, for Anchored::Pattern
  // searches (costs states; the set layer never needs it).
  bool dense_pattern_starts = false;
  // Reads "\b{chars}": a Unicode word edge decided by the characters beside
  // it even where Input::word_edges decide \b and \B (the regex sets' own
  // patterns; no pattern a user writes).
  bool char_word_edges = false;
  // Reads "\b{setN}" (N a decimal index): holds exactly at the offsets of
  // caller set N (Input::caller_sets), as a look-around computed by the
  // caller over the whole haystack would (the regex sets' own patterns; no
  // pattern a user writes). A regex with one searches on the PikeVM.
  bool caller_sets = false;
  // Reads "(?>...)" atomic groups (the regex sets' own patterns): only
  // AtomicRegex (vk/search/regex/atomic.hpp) runs them; Regex::compile
  // refuses the option.
  bool atomic_groups = false;
};

enum class Anchored : std::uint8_t {
  No,       // a match may start anywhere in [start, end]
  Yes,      // a match must start at `start`
  Pattern,  // a match of Input::pattern must start at `start`
};

// A set of byte offsets of a haystack that a caller computes itself, for
// the Input fields below.
class PositionSet {
 public:
  virtual bool contains(std::size_t at) const = 0;

 protected:
  ~PositionSet() = default;
};

// One search. Only bytes in [start, end) are matched, but the assertions
// ^ $ \A \z \b \B look at the whole haystack: the text before `start` is the
// look-behind context (a search from an offset sees the preceding text), the
// text after `end` the look-ahead context. To treat a slice as a text of its
// own, pass the slice as the haystack.
struct Input {
  std::string_view haystack;
  std::size_t start = 0;
  std::size_t end = static_cast<std::size_t>(-1);  // clamped to haystack.size()
  Anchored anchored = Anchored::No;
  std::uint32_t pattern = 0;  // for Anchored::Pattern
  // Stop at the first match end found (is_match); the span is then not the
  // leftmost-first one.
  bool earliest = false;
  // The haystack's word edges by the caller's own rule (word segmentation,
  // say): the Unicode \b holds exactly at the offsets in the set, \B
  // exactly elsewhere.
  const PositionSet* word_edges = nullptr;
  // Where a match may end: a match whose end is not in the set is no match,
  // as if an assertion of the set stood at the end of every pattern (a
  // higher-priority way through the pattern that ends elsewhere gives way to
  // the next one). word_edges are read by the lazy DFA as well (one
  // question of the set per position read, and only with a Unicode \b or
  // \B in the patterns); with match_ends the search runs on the PikeVM
  // (still linear in the haystack). A dense regex takes neither (see
  // Regex::takes_word_edges) and ignores match_ends.
  const PositionSet* match_ends = nullptr;
  // Where a match may start: as if an assertion of the set stood at the
  // start of every pattern, so that an unanchored search finds the
  // leftmost-first match among those that start in the set (one question
  // of the set per offset the search passes). Runs on the PikeVM, as
  // match_ends does; a dense regex ignores it.
  const PositionSet* match_starts = nullptr;
  // The sets "\b{setN}" reads (Options::caller_sets): element N, or none
  // (the assertion then never holds) when it is absent or null.
  std::span<const PositionSet* const> caller_sets;

  Input() = default;
  Input(std::string_view h) : haystack(h) {}  // NOLINT(google-explicit-constructor)
  Input(std::string_view h, std::size_t s, std::size_t e = static_cast<std::size_t>(-1),
        Anchored a = Anchored::No)
      : haystack(h), start(s), end(e), anchored(a) {}
};

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

struct Match {
  std::uint32_t pattern = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start == end; }
  friend bool operator==(const Match&, const Match&) = default;
};

// Capture groups of one match. groups[0] is the whole match; a group that did
// not take part is nullopt.
struct Captures {
  std::uint32_t pattern = 0;
  std::vector<std::optional<Span>> groups;
};

// The leftmost-first match starting at each offset of a range
// (Regex::start_answers).
struct StartAnswers {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::size_t base = 0;                // offset of element 0
  std::vector<std::uint32_t> end;      // per offset, kNone: no match starts there
  std::vector<std::uint32_t> pattern;  // per offset with a match
  // The match that starts at `at` (an offset outside the range has none).
  std::optional<Match> at(std::size_t offset) const;
  // The leftmost-first match that starts at `from` or later.
  std::optional<Match> first_from(std::size_t from) const;
};

namespace detail {
struct Program;
struct Cache;
struct CachePool;
struct DenseTables;
}  // namespace detail

class MatchIter;

enum class Direction : std::uint8_t {
  Forward,  // leftmost-first; finds where the match ends
  Reverse,  // reads the haystack backwards from a match end; finds the leftmost start
};

// A fully determinized DFA over one or more patterns, with byte classes and
// transition tables, searched without any cache. Immutable; copies share the
// tables; safe to use from many threads at once.
//
// Supported: everything the pattern language compiles (the same automaton as
// the lazy DFA), including ^ $ \A \z, multi-line anchors and ASCII and Unicode
// word boundaries (\b \B); with Unicode word boundaries each row has a second
// half of columns taken where the search finds a boundary, which it decides
// on code points from the haystack. A build fails only on a limit:
// ErrorKind::DfaSizeLimit (or the parse and NFA errors of Regex::compile).
//
// Serialized form (little-endian; u32 fields unless said otherwise; a
// multiple of 4 bytes, loaded from a 4-byte aligned address; no checksum,
// every field and index checked on load):
//   magic "vkrxdfa" NUL (8 bytes), version 1, flags, pattern count, state
//   count, byte class count C; 256 bytes of byte classes; start states (5
//   per start mode, by the byte before the start: none, "\n", ASCII word
//   byte, other ASCII byte, non-ASCII byte; modes: anchored, then
//   unanchored if present, then one mode per pattern if present); per
//   state its match (0 none, else pattern + 1); per state its row of C + 1 (EOI) columns, twice with Unicode word
//   boundaries, each a state index (u16 when there are at most 65,536
//   states, else u32), the rows padded with zero bytes to a multiple of 4.
//   State 0 is the dead state. Equivalent states are merged (minimized).
// Limits: Options::dense_size_limit holds the serialized size of the
// minimized DFA, so a DFA built under a limit always serializes within it;
// Options::determinize_size_limit holds the memory of the build before
// minimization (state keys and rows), which bounds the build's time too;
// minimization briefly needs about twice the rows' memory on top.
class DenseDfa {
 public:
  // Forward: leftmost-first, unanchored and anchored starts. Reverse: the
  // reversed patterns, all-matches, anchored start only.
  static std::expected<DenseDfa, Error> build(std::span<const std::string_view> patterns, Direction direction,
                                              const Options& options = {});
  static std::expected<DenseDfa, Error> build(std::span<const std::string> patterns, Direction direction,
                                              const Options& options = {});
  // Restores a DFA from serialize()'s bytes. The bytes must start at a
  // 4-byte aligned address (copy them into a std::vector<std::uint32_t>
  // first); anything malformed is refused with ErrorKind::InvalidDfa.
  static std::expected<DenseDfa, Error> deserialize(std::span<const std::byte> bytes);

  std::string serialize() const;
  Direction direction() const noexcept;
  std::size_t pattern_count() const noexcept;
  std::size_t state_count() const noexcept;
  // Bytes of the serialized form.
  std::size_t byte_size() const noexcept;
  bool has_pattern_starts() const noexcept;
  // Readable listing of the states and transitions, for debugging.
  std::string dump() const;

 private:
  friend class Regex;
  DenseDfa() = default;
  std::shared_ptr<const detail::DenseTables> tables_;
};

// A compiled regex over one or more patterns. Immutable and cheap to copy
// (copies share the program); safe to search from many threads at once, each
// thread taking its own search cache from a pool owned by the regex.
class Regex {
 public:
  static std::expected<Regex, Error> compile(std::string_view pattern, const Options& options = {});
  static std::expected<Regex, Error> compile_many(std::span<const std::string_view> patterns,
                                                  const Options& options = {});
  static std::expected<Regex, Error> compile_many(std::span<const std::string> patterns,
                                                  const Options& options = {});
  // A regex that searches with a dense forward and reverse DFA pair (built
  // by DenseDfa::build over the same patterns, or restored by
  // DenseDfa::deserialize) and needs no search cache. Same search calls and
  // matches as the compiled regex, with these differences: captures() gives
  // group 0 only (each pattern has one group); Anchored::Pattern searches
  // find nothing unless the forward DFA was built with dense_pattern_starts;
  // dump() lists the forward DFA. Refused (ErrorKind::InvalidDfa) when the
  // directions are wrong or the pattern counts differ. The caller checks the
  // pattern count against what it expects.
  static std::expected<Regex, Error> from_dense(DenseDfa forward, DenseDfa reverse);

  std::size_t pattern_count() const noexcept;
  // False when a search given Input::word_edges would ignore them: a dense
  // regex whose patterns hold a Unicode \b or \B.
  bool takes_word_edges() const noexcept;
  // The most bytes one match can span (assertions count none), or nullopt
  // when a repetition has no upper bound. Nullopt for a dense regex.
  std::optional<std::size_t> max_match_len() const noexcept;
  // The bytes a match can begin with: the first byte of every non-empty
  // match of every pattern is in the set. Assertions count as holding, so
  // the set may hold more than needed, never less. Nullopt when some pattern
  // can match the empty string, and for a dense regex.
  std::optional<std::bitset<256>> first_bytes() const;
  // Every offset p in [0, haystack.size()] at which some pattern matches,
  // with any end (element p is true when one of them matches
  // haystack[p..q) for some q), the assertions seeing the whole haystack
  // (the Unicode \b and \B testing `word_edges` when given, as
  // Input::word_edges; with `match_ends`, only matches that end at an
  // offset in the set count, each offset asked once). One backward pass
  // over the haystack, linear in it. A dense regex or one compiled for
  // Engine::PikeVm has no reverse NFA and runs an anchored search from
  // every offset instead.
  std::vector<bool> match_starts(std::string_view haystack, const PositionSet* word_edges = nullptr,
                                 const PositionSet* match_ends = nullptr,
                                 std::span<const PositionSet* const> caller_sets = {}) const;
  // Every offset p in [0, haystack.size()] at which some match of some
  // pattern ends, with any start (element p is true when one of them
  // matches haystack[q..p) for some q), the assertions as in match_starts.
  // One forward pass over the haystack, linear in it. A dense regex has no
  // NFA to run and marks nothing.
  std::vector<bool> match_ends(std::string_view haystack, const PositionSet* word_edges = nullptr,
                               std::span<const PositionSet* const> caller_sets = {}) const;

  // The leftmost-first match at every start offset of [input.start,
  // input.end], as a search anchored at each would find it (with
  // Anchored::Pattern, Input::pattern's match): one backward pass over the
  // range, each offset computing every NFA state's answer from the next
  // offset's (time: range × NFA states, more with a loop whose body may
  // match nothing, whose states are answered by the PikeVM's closure where
  // a search starts and after each byte; memory: 8 bytes per offset). The
  // assertions, Input::word_edges, match_ends, match_starts and
  // caller_sets read as in search. Nullopt for a dense regex and for a
  // haystack of 4 GiB or more.
  std::optional<StartAnswers> start_answers(const Input& input) const;

  bool is_match(const Input& input) const;
  // Leftmost-first match, or nullopt. With input.earliest the end is the
  // first match end found and the span may differ from the leftmost-first one.
  std::optional<Match> search(const Input& input) const;
  std::optional<Match> find(std::string_view haystack) const { return search(Input(haystack)); }
  // The leftmost-first match with its capture groups.
  std::optional<Captures> captures(const Input& input) const;
  // Successive non-overlapping leftmost-first matches in [input.start,
  // input.end). Each search starts at the end of the previous match; an empty
  // match at the end of the previous match is skipped (so "a*" over "baaa"
  // gives 0..0 and 1..4), and an empty match never splits a UTF-8 character.
  MatchIter find_iter(const Input& input) const;
  std::vector<Match> find_all(const Input& input) const;

  // Capture groups of a pattern, group 0 included.
  std::size_t group_count(std::uint32_t pattern) const;
  // Index of the named group in the pattern, or nullopt.
  std::optional<std::size_t> group_index(std::uint32_t pattern, std::string_view name) const;
  // Names of the pattern's groups by index; unnamed groups have "".
  std::span<const std::string> group_names(std::uint32_t pattern) const;

  // Bytes of the compiled program, the quantity held to Options::size_limit
  // (for a dense regex, the serialized bytes of both DFAs).
  std::size_t program_size() const noexcept;
  // Readable listing of the forward NFA, for debugging.
  std::string dump() const;

 private:
  friend class MatchIter;
  friend class ForwardSearcher;
  // A regex over `program` with a fresh pool of search caches.
  static Regex from_program(std::shared_ptr<const detail::Program> program);
  std::shared_ptr<const detail::Program> program_;
  std::shared_ptr<detail::CachePool> pool_;
};

// Iterator of Regex::find_iter. Holds a search cache for its lifetime; use
// from one thread.
class MatchIter {
 public:
  MatchIter(MatchIter&&) noexcept;
  MatchIter& operator=(MatchIter&&) noexcept;
  ~MatchIter();
  std::optional<Match> next();
  // Goes on as a new find_iter over the same input from `start` would (no
  // match found before counts as the last one), keeping what the searches
  // so far have read (see ForwardSearcher): `start` must be at or after
  // the start of the last search made, which lies at or before the start
  // of the last match returned.
  void restart(std::size_t start);
  // The leftmost-first match that starts at `start` (a search of the
  // iteration's input anchored there), through the iteration's cache; the
  // iteration goes on where it was.
  std::optional<Match> match_at(std::size_t start);

 private:
  friend class Regex;
  struct State;
  explicit MatchIter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Leftmost-first searches of one haystack from starts that never go back
// (an iteration, or a caller that moves on past each match or skips ahead),
// each answered as Regex::search answers it. A search reads on past its
// match while a way of higher priority is alive, to the text's end where an
// earlier alternative or a greedy loop runs on from every start
// ("\d[a1 ]*!|\d\b" over "a1a1 a1a1 ..."), so such searches together read
// the text once per match; once they have read more than kReadPerByte plus
// kReadPerStateByte per NFA state bytes per byte of the range, plus
// kReadAllowance, the answer at every start of the rest is computed once
// (Regex::start_answers, about as costly per state and byte as a search's
// read of a byte is; per step, where loops whose body may match nothing
// have it walk over states after each byte, and the reads must then pass
// kReadPerStateByte per step) and the later searches are answered from
// it: time linear in the text, never much more than the searches alone. The inputs
// have the first one's haystack, end, anchoring, pattern and sets, and
// each a start at or after the last one's: another input (or one from
// before the answers' first start) is searched as it comes, uncounted. Use
// from one thread; the regex must outlive the searcher.
class ForwardSearcher {
 public:
  static constexpr std::uint64_t kReadPerByte = 8;
  static constexpr std::uint64_t kReadAllowance = 65536;
  static constexpr std::uint64_t kReadPerStateByte = 2;
  // The most steps per byte the bound charges the answers (a program with
  // many loops whose body may match nothing walks over states after each
  // byte, up to states squared).
  static constexpr std::uint64_t kMaxStepsPerByte = std::uint64_t{1} << 24;

  explicit ForwardSearcher(const Regex& re) : re_(&re) {}
  std::optional<Match> search(const Input& input);
  // Whether the later searches are answered from the answers at every start.
  bool answered() const { return answers_.has_value(); }
  // How far the last search read: the offset before which it looked at
  // every byte it needed, at least that search's start (its start itself
  // when it read nothing: answered from the answers, or a dense regex's).
  // A caller that tries many places can bound what the tries read together.
  std::size_t last_read() const { return last_read_; }

 private:
  friend class MatchIter;
  // search() with the search cache `cache` (null for a dense regex).
  std::optional<Match> search_with(detail::Cache* cache, const Input& input);

  const Regex* re_;
  std::uint64_t read_ = 0;
  std::optional<Input> first_;
  // The answers' steps per byte, once the reads pass the bound by NFA
  // states (0 before).
  std::uint64_t steps_per_byte_ = 0;
  bool refused_ = false;
  std::optional<StartAnswers> answers_;
  std::size_t last_read_ = 0;
};

// Checks the syntax of a pattern without compiling it.
std::expected<void, Error> parse(std::string_view pattern, const Options& options = {});

// The pattern that matches `literal` exactly: every character of
// \ . + * ? ( ) | [ ] { } ^ $ # & - ~ is escaped with a backslash.
std::string escape(std::string_view literal);

}  // namespace vk::regex
