// Character properties from the generated two-stage tables.
#include "tables.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {

using detail::prop_record;

namespace {

// The enum value is the bit position, so a set of categories becomes one word and membership one
// AND. The 30 categories run from Lu = 0 to Cn = 29 and fit in 32 bits; a value of 32 or more
// would make the shift undefined.
constexpr std::uint32_t gc_bit(GeneralCategory gc) { return 1u << static_cast<unsigned>(gc); }

constexpr std::uint32_t kLetterMask = gc_bit(GeneralCategory::Lu) | gc_bit(GeneralCategory::Ll) |
                                      gc_bit(GeneralCategory::Lt) | gc_bit(GeneralCategory::Lm) |
                                      gc_bit(GeneralCategory::Lo);
constexpr std::uint32_t kMarkMask =
    gc_bit(GeneralCategory::Mn) | gc_bit(GeneralCategory::Mc) | gc_bit(GeneralCategory::Me);
constexpr std::uint32_t kNumberMask =
    gc_bit(GeneralCategory::Nd) | gc_bit(GeneralCategory::Nl) | gc_bit(GeneralCategory::No);
constexpr std::uint32_t kPunctuationMask =
    gc_bit(GeneralCategory::Pc) | gc_bit(GeneralCategory::Pd) | gc_bit(GeneralCategory::Ps) |
    gc_bit(GeneralCategory::Pe) | gc_bit(GeneralCategory::Pi) | gc_bit(GeneralCategory::Pf) |
    gc_bit(GeneralCategory::Po);
constexpr std::uint32_t kSymbolMask = gc_bit(GeneralCategory::Sm) | gc_bit(GeneralCategory::Sc) |
                                      gc_bit(GeneralCategory::Sk) | gc_bit(GeneralCategory::So);
// \w beyond Alphabetic and Join_Control: marks, decimal digits, connectors.
constexpr std::uint32_t kWordGcMask =
    kMarkMask | gc_bit(GeneralCategory::Nd) | gc_bit(GeneralCategory::Pc);

// The low five bits of a record hold its category, numbered as in GeneralCategory; reordering the
// enum without regenerating the tables would break each mask test. For a digit, Nd = 8 gives 1 <<
// 8 = 0x100, which is inside kNumberMask (bits 8 to 10, 0x700).
inline std::uint32_t gc_bit_of(std::uint32_t record) { return 1u << (record & 0x1F); }

}  // namespace

GeneralCategory general_category(char32_t cp) noexcept {
  return detail::record_gc(prop_record(cp));
}

bool is_letter(char32_t cp) noexcept { return gc_bit_of(prop_record(cp)) & kLetterMask; }
bool is_mark(char32_t cp) noexcept { return gc_bit_of(prop_record(cp)) & kMarkMask; }
bool is_decimal_digit(char32_t cp) noexcept {
  return detail::record_gc(prop_record(cp)) == GeneralCategory::Nd;
}
bool is_numeric(char32_t cp) noexcept { return gc_bit_of(prop_record(cp)) & kNumberMask; }
bool is_punctuation(char32_t cp) noexcept {
  return gc_bit_of(prop_record(cp)) & kPunctuationMask;
}
bool is_symbol(char32_t cp) noexcept { return gc_bit_of(prop_record(cp)) & kSymbolMask; }
bool is_white_space(char32_t cp) noexcept { return prop_record(cp) & detail::kWhiteSpace; }
bool is_alphabetic(char32_t cp) noexcept { return prop_record(cp) & detail::kAlphabetic; }
// Reads the derived flag, not category Lu, so the two can differ: U+2160 (Roman numeral one) is
// Uppercase but has category Nl, and is_letter() is false for it.
bool is_uppercase(char32_t cp) noexcept { return prop_record(cp) & detail::kUppercase; }
bool is_lowercase(char32_t cp) noexcept { return prop_record(cp) & detail::kLowercase; }
bool is_alphanumeric(char32_t cp) noexcept {
  const std::uint32_t r = prop_record(cp);
  return (r & detail::kAlphabetic) || (gc_bit_of(r) & kNumberMask);
}
bool is_control(char32_t cp) noexcept {
  return detail::record_gc(prop_record(cp)) == GeneralCategory::Cc;
}
bool is_extended_pictographic(char32_t cp) noexcept {
  return prop_record(cp) & detail::kExtendedPictographic;
}
bool is_word_char(char32_t cp) noexcept {
  const std::uint32_t r = prop_record(cp);
  // Two bit layouts meet here: property flags are tested on the record itself, category masks only
  // on the result of gc_bit_of(). An underscore is not Alphabetic but passes through Pc = 11, bit
  // 0x800.
  return (r & (detail::kAlphabetic | detail::kJoinControl)) || (gc_bit_of(r) & kWordGcMask);
}

std::span<const CodePointRange> property_ranges(Property p) noexcept {
  const auto i = static_cast<std::size_t>(p);
  // The enum value indexes the table directly, so both must keep the same order. A value cast from
  // outside the table yields an empty span instead of a read past its end.
  if (i >= std::size(detail::kPropertyRanges)) return {};
  return detail::kPropertyRanges[i];
}

std::span<const CodePointRange> category_ranges(GeneralCategory gc) noexcept {
  const auto i = static_cast<std::size_t>(gc);
  if (i >= std::size(detail::kCategoryRanges)) return {};
  return detail::kCategoryRanges[i];
}

WordBreak word_break(char32_t cp) noexcept { return detail::record_wb(prop_record(cp)); }
GraphemeBreak grapheme_break(char32_t cp) noexcept {
  return detail::record_gcb(prop_record(cp));
}
// Class 0 marks a starter: canonical_order() ends a run of marks there, and to_nfd() flushes its
// buffer on it.
std::uint8_t canonical_combining_class(char32_t cp) noexcept {
  return detail::record_ccc(prop_record(cp));
}

}  // namespace vk::unicode
