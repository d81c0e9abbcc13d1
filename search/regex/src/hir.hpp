// High-level intermediate representation of a pattern, lowered from its
// syntax tree: flags are applied, classes are resolved to code point sets,
// case-insensitive literals became classes. The NFA compiler and the
// test-only backtracking twin both read it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex.hpp"
#include "vk/search/regex/syntax.hpp"

namespace vk::regex::detail {

// Zero-width assertions. The word kinds compare the character before the
// position with the character at it; the Unicode kinds decode code points.
enum class Look : std::uint8_t {
  Start,           // \A, and ^ without (?m)
  End,             // \z, and $ without (?m)
  StartLine,       // ^ with (?m): text start or after "\n"
  EndLine,         // $ with (?m): text end or before "\n"
  WordAscii,       // (?-u:\b)
  NotWordAscii,    // (?-u:\B)
  WordUnicode,     // \b
  NotWordUnicode,  // \B
  // \b{chars}: a Unicode word edge decided by the characters beside the
  // position even where a caller's word edges (Input::word_edges) decide
  // \b and \B. Beside a character that must be a word character it is a
  // "(?<!\w)" or "(?!\w)" on its other side.
  WordUnicodeChars,
  // \b{setN}: an offset of the caller's set N (Input::caller_sets); the
  // index is Hir::set_index, NfaState::slot in the NFA.
  CallerSet,
};
inline constexpr int kLookCount = 10;
// A bit set of looks.
using LookSet = std::uint16_t;
inline constexpr LookSet look_bit(Look l) { return static_cast<LookSet>(1u << static_cast<unsigned>(l)); }
// The assertion seen from the other side, for the reverse NFA.
Look reversed(Look l);
const char* look_name(Look l);

// Inclusive range of code points.
struct ClassRange {
  char32_t lo;
  char32_t hi;
  friend bool operator==(const ClassRange&, const ClassRange&) = default;
};

// A set of code points: `ranges` is sorted, disjoint and non-adjacent after
// every public operation. Values run from 0 to 0x10FFFF; surrogates may be
// members but never match, since no UTF-8 text encodes them.
class ClassSet {
 public:
  static constexpr char32_t kMax = 0x10FFFF;

  ClassSet() = default;
  explicit ClassSet(std::vector<ClassRange> r) : ranges_(std::move(r)) { canonicalize(); }

  void add(char32_t lo, char32_t hi);
  void add_set(const ClassSet& other);
  void negate();
  void intersect(const ClassSet& other);
  void subtract(const ClassSet& other);
  void symmetric_difference(const ClassSet& other);
  // Adds every member's simple case folding orbit; ASCII letters only when
  // `unicode` is false.
  void case_fold(bool unicode);

  bool contains(char32_t c) const;
  bool empty() const { return ranges_.empty(); }
  const std::vector<ClassRange>& ranges() const { return ranges_; }

 private:
  void canonicalize();
  std::vector<ClassRange> ranges_;
};

using vk::regex::kUnbounded;

struct Hir;
using HirPtr = std::unique_ptr<Hir>;

struct Hir {
  enum class Kind : std::uint8_t {
    Empty,      // matches the empty string
    Literal,    // one code point
    Class,      // one code point of `cls`
    Assertion,  // `look`
    Repeat,     // subs[0] between `min` and `max` times
    Capture,    // group `capture_index` (1-based) named `name` around subs[0]
    Concat,     // subs in order
    Alternate,  // subs in priority order
    Atomic,     // subs[0] as "(?>...)": its first way through is kept (Options::atomic_groups)
  };
  Kind kind = Kind::Empty;
  char32_t literal = 0;
  ClassSet cls;
  Look look = Look::Start;
  std::uint32_t set_index = 0;  // Look::CallerSet
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  bool greedy = true;
  std::uint32_t capture_index = 0;
  std::string name;
  std::vector<HirPtr> subs;

  Hir() = default;
  Hir(Hir&&) = default;
  Hir& operator=(Hir&&) = default;
  // Frees the subtree without recursing once per level.
  ~Hir();
};

inline Hir::~Hir() {
  if (subs.empty()) return;
  std::vector<HirPtr> pending = std::move(subs);
  while (!pending.empty()) {
    HirPtr h = std::move(pending.back());
    pending.pop_back();
    if (!h) continue;
    for (HirPtr& s : h->subs) pending.push_back(std::move(s));
    h->subs.clear();
  }  // each `h` is destroyed with no children left
}

// A parsed pattern with its capture groups.
struct ParsedPattern {
  HirPtr hir;
  // names[i] is the name of group i (group 0 is the whole match, "").
  std::vector<std::string> group_names;
};

// The HIR of a syntax tree, or the error of the first construct (in reading
// order) that the engine cannot run: look-around and back-references give
// ErrorKind::Unsupported, the spellings only a backtracking engine knows
// (\Z, \<, \b{start}, (?>...)) the syntax errors the engine's reading of the
// text gives them.
std::expected<ParsedPattern, Error> lower_to_hir(const SyntaxTree& tree);

// Reads one pattern in the engine's dialect and lowers it. Errors carry
// kind, message and offset; `pattern` and `in_set` are left for the caller
// to fill.
std::expected<ParsedPattern, Error> parse_pattern(std::string_view pattern, const Options& options);

// Parses a list of patterns; an error names the failing pattern's position
// (and is marked in_set when `in_set`). Too many patterns is an error too.
std::expected<std::vector<ParsedPattern>, Error> parse_patterns(std::span<const std::string_view> patterns,
                                                                const Options& options, bool in_set);

// Readable form of a HIR, for tests and debugging.
std::string dump_hir(const Hir& hir);

}  // namespace vk::regex::detail
