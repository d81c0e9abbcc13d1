// Shared Unicode layer: character properties, case mapping and folding,
// canonical decomposition, UAX #29 segmentation, UTF-8 helpers and offset
// conversion. Tables are generated from the Unicode Character Database by
// unicode/gen/generate_tables.py and committed.
//
// Every text is UTF-8; every offset is a byte offset unless a name says
// otherwise. Functions taking `char32_t` accept any value; values above
// U+10FFFF have the properties of an unassigned code point and map to
// themselves (surrogate code points keep their own properties: Cs).
// Functions taking `utf8_valid` read any ill-formed byte as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vk::unicode {

// Version of the Unicode Character Database the tables were generated from.
inline constexpr std::string_view kUnicodeVersion = "15.0.0";

// ---------------------------------------------------------------- UTF-8

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at `text[pos]`. Returns the value and its byte
// length, or nullopt when the bytes there are not well-formed UTF-8.
struct Decoded {
  char32_t cp;
  std::uint32_t len;
};
std::optional<Decoded> decode_utf8(std::string_view text, std::size_t pos) noexcept;
// Decodes a scalar value known to be well formed (text already validated).
Decoded decode_utf8_unchecked(const char* p) noexcept;
// Decodes the scalar value that ends at byte `end` (text already validated).
Decoded decode_utf8_before(std::string_view text, std::size_t end) noexcept;
void append_utf8(std::string& out, char32_t cp);
std::size_t utf8_length(char32_t cp) noexcept;
// Offset of the first ill-formed byte, or nullopt when `text` is valid UTF-8.
std::optional<std::size_t> find_invalid_utf8(std::string_view text) noexcept;
inline bool is_valid_utf8(std::string_view t) noexcept { return !find_invalid_utf8(t); }
inline bool is_char_boundary(std::string_view t, std::size_t pos) noexcept {
  return pos == 0 || pos >= t.size() || (static_cast<unsigned char>(t[pos]) & 0xC0) != 0x80;
}
inline bool is_ascii(std::string_view t) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {  // eight bytes at a time
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < t.size(); ++i)
    if (static_cast<unsigned char>(t[i]) >= 0x80) return false;
  return true;
}
std::u32string to_u32(std::string_view utf8_valid);
std::string to_utf8(std::u32string_view cps);

// ---------------------------------------------------------------- properties

enum class GeneralCategory : std::uint8_t {
  Lu, Ll, Lt, Lm, Lo,        // letters
  Mn, Mc, Me,                // marks
  Nd, Nl, No,                // numbers
  Pc, Pd, Ps, Pe, Pi, Pf, Po,  // punctuation
  Sm, Sc, Sk, So,            // symbols
  Zs, Zl, Zp,                // separators
  Cc, Cf, Cs, Co, Cn,        // other (Cn: unassigned)
};
GeneralCategory general_category(char32_t cp) noexcept;

// Named predicates. Each follows the Unicode property of the same name.
bool is_letter(char32_t cp) noexcept;          // General_Category L*
bool is_mark(char32_t cp) noexcept;            // M*
bool is_decimal_digit(char32_t cp) noexcept;   // Nd
bool is_numeric(char32_t cp) noexcept;         // N* (Nd, Nl, No)
bool is_punctuation(char32_t cp) noexcept;     // P*
bool is_symbol(char32_t cp) noexcept;          // S*
bool is_white_space(char32_t cp) noexcept;     // White_Space
bool is_alphabetic(char32_t cp) noexcept;      // Alphabetic
bool is_uppercase(char32_t cp) noexcept;       // Uppercase (derived)
bool is_lowercase(char32_t cp) noexcept;       // Lowercase (derived)
bool is_alphanumeric(char32_t cp) noexcept;    // Alphabetic or Numeric (N*)
bool is_control(char32_t cp) noexcept;         // Cc
bool is_extended_pictographic(char32_t cp) noexcept;
// Unicode regex \w: Alphabetic, M*, Nd, Pc, Join_Control.
bool is_word_char(char32_t cp) noexcept;

// A half-open range [lo, hi] of code points (both inclusive).
struct CodePointRange {
  char32_t lo;
  char32_t hi;
};
// Sorted, disjoint, non-adjacent ranges of a property, for regex classes.
enum class Property : std::uint8_t {
  WhiteSpace, Alphabetic, Uppercase, Lowercase, Numeric /* N* */, WordChar,
  ExtendedPictographic, JoinControl,
};
std::span<const CodePointRange> property_ranges(Property p) noexcept;
std::span<const CodePointRange> category_ranges(GeneralCategory gc) noexcept;

// ---------------------------------------------------------------- case

// Simple case folding (CaseFolding.txt statuses C and S). Identity when none.
char32_t simple_fold(char32_t cp) noexcept;
// All code points whose simple folding equals simple_fold(cp), cp included,
// ascending. Used to build case-insensitive character classes. The span
// points to static storage valid for the whole program; it is empty only for
// values above U+10FFFF.
std::span<const char32_t> simple_fold_orbit(char32_t cp) noexcept;
// Every code point whose orbit has two or more members, ascending: the only
// code points a case-insensitive class can gain. Every other code point's
// orbit is itself alone.
std::span<const char32_t> fold_orbit_code_points() noexcept;
// Full case folding (statuses C and F), appended to `out` as code points.
void full_fold(char32_t cp, std::u32string& out);
// Simple (one-to-one) mappings from UnicodeData.txt.
char32_t simple_lower(char32_t cp) noexcept;
char32_t simple_upper(char32_t cp) noexcept;
// Full mappings (UnicodeData + unconditional SpecialCasing) appended to `out`.
void full_lower(char32_t cp, std::u32string& out);
void full_upper(char32_t cp, std::u32string& out);
// String case mapping with the Final_Sigma context rule.
std::string to_lowercase(std::string_view utf8_valid);
std::string to_uppercase(std::string_view utf8_valid);

// ---------------------------------------------------------------- normalization

// Full canonical decomposition (recursive, Hangul included, canonical order
// not applied) appended to `out`.
void canonical_decompose(char32_t cp, std::u32string& out);
std::uint8_t canonical_combining_class(char32_t cp) noexcept;
// NFD of a valid UTF-8 text (decomposition plus canonical ordering).
std::string to_nfd(std::string_view utf8_valid);

// ---------------------------------------------------------------- segmentation

enum class WordBreak : std::uint8_t {
  Other, CR, LF, Newline, Extend, ZWJ, Regional_Indicator, Format, Katakana,
  Hebrew_Letter, ALetter, Single_Quote, Double_Quote, MidNumLet, MidLetter,
  MidNum, Numeric, ExtendNumLet, WSegSpace,
};
enum class GraphemeBreak : std::uint8_t {
  Other, CR, LF, Control, Extend, ZWJ, Regional_Indicator, Prepend,
  SpacingMark, L, V, T, LV, LVT,
};
WordBreak word_break(char32_t cp) noexcept;
GraphemeBreak grapheme_break(char32_t cp) noexcept;

// UAX #29 default word boundaries of a valid UTF-8 text, ascending, 0 and
// text.size() included (the empty text has the single boundary 0).
std::vector<std::size_t> word_boundaries(std::string_view utf8_valid);
// Whether byte offset `pos` (a char boundary) is a UAX #29 word boundary.
// Looks only at the context the rules need; use word_boundaries() for many.
bool is_word_boundary(std::string_view utf8_valid, std::size_t pos);
// UAX #29 extended grapheme cluster boundaries, like word_boundaries().
std::vector<std::size_t> grapheme_boundaries(std::string_view utf8_valid);
// End of the grapheme cluster that starts at `pos`.
std::size_t next_grapheme_boundary(std::string_view utf8_valid, std::size_t pos);

// ---------------------------------------------------------------- offsets

// Number of UTF-16 code units / code points in a valid UTF-8 prefix.
std::size_t utf16_length(std::string_view utf8_valid) noexcept;
std::size_t code_point_count(std::string_view utf8_valid) noexcept;

// The unit a position in a text is counted in.
enum class TextUnit : std::uint8_t {
  Utf16,      // UTF-16 code units: a character at or above U+10000 counts 2
  CodePoint,  // code points: every character counts 1
};

// Positions of the byte offsets of one valid UTF-8 text (of at most
// 4,294,967,295 bytes) in `Unit`, without an entry per character: entry k
// holds the units before byte k * kBlockBytes, so the units before any offset
// are one entry plus a count of fewer than kBlockBytes bytes. Units are counted
// by lead bytes, so a block may start inside a character (the character
// counts among the units before the block). An ASCII text keeps no entries: a
// byte is a unit. The text must outlive the index.
//
//   const BlockUnitCounts<TextUnit::Utf16> positions(text);
//   std::uint32_t start16 = positions.units_before(finding.start);
//   std::size_t byte = positions.first_boundary_at_least(start16);  // == finding.start
template <TextUnit Unit>
class BlockUnitCounts {
 public:
  static constexpr std::size_t kBlockBytes = 64;

  BlockUnitCounts() = default;
  explicit BlockUnitCounts(std::string_view utf8_valid);

  // Units before byte `offset` (at most the text's size; a continuation byte
  // counts with the character it belongs to).
  std::uint32_t units_before(std::size_t offset) const noexcept;
  // Units of the whole text.
  std::uint32_t unit_length() const noexcept { return unit_length_; }
  // Byte offset of the first character boundary with at least `units` units
  // before it; the text's size when every boundary has fewer.
  std::size_t first_boundary_at_least(std::uint32_t units) const noexcept;
  // Byte offset of the last character boundary with at most `units` units
  // before it (the first boundary has none); the text's size when every
  // boundary has at most that many.
  std::size_t last_boundary_at_most(std::uint64_t units) const noexcept;
  bool is_ascii() const noexcept { return blocks_.empty(); }

 private:
  std::string_view text_;
  std::vector<std::uint32_t> blocks_;  // units before byte k * kBlockBytes, k <= size / kBlockBytes
  std::uint32_t unit_length_ = 0;
};

extern template class BlockUnitCounts<TextUnit::Utf16>;
extern template class BlockUnitCounts<TextUnit::CodePoint>;

}  // namespace vk::unicode
