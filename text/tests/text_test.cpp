/*
 * Checks the text helpers against slow references: the vk::unicode properties, byte-by-byte loops
 * and a decoder that tries each length. Letter, case and white-space tests are compared on every
 * code point, while the word and decoding tests draw their input from generators with fixed seeds,
 * so a failure comes back on the next run. Hand-written tables then pin single values, which would
 * catch an error shared by a helper and its reference. In each table a struct is the row, a
 * fixture carries it as the parameter, and the row's name becomes the test's name, so names must
 * be unique within a table and hold only letters, digits and underscores.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "vk/text/chars.hpp"
#include "vk/text/letters.hpp"
#include "vk/text/saturating.hpp"
#include "vk/text/span.hpp"
#include "vk/unicode.hpp"

namespace vk::text {
namespace {

namespace vu = vk::unicode;

// ---------------------------------------------------------------- letters

// The inline ASCII answers must be the Unicode properties themselves: every
// former private copy tested a different threshold (U+0080, U+00AA, U+00B2)
// before the table lookup, which is only sound if no code point below it
// differs.
TEST(Letters, AgreeWithTheUnicodePropertiesOnEveryCodePoint) {
  // The loop runs 17 values past U+10FFFF, the last code point, so that out-of-range input is
  // compared as well.
  for (char32_t c = 0; c <= 0x110010; ++c) {
    // ASSERT ends the test at the first difference, where EXPECT could print a line for each of
    // more than a million values. The cast makes the stream print a number, since char32_t has no
    // usable output operator of its own.
    ASSERT_EQ(is_alphabetic_letter(c), vu::is_alphabetic(c)) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(is_alphanumeric_char(c), vu::is_alphanumeric(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// The white-space test answers ASCII itself: U+001C to U+001F (separators
// that some libraries call white space) and U+0085 must still follow the
// property.
TEST(Chars, WhiteSpaceAgreesWithTheUnicodePropertyOnEveryCodePoint) {
  for (char32_t c = 0; c <= 0x110010; ++c) {
    ASSERT_EQ(is_white_space_char(c), vu::is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  // These fixed answers do not lean on vk::unicode, so they also fail if the property and the
  // helper are wrong together.
  EXPECT_FALSE(is_white_space_char(0x1C));
  EXPECT_TRUE(is_white_space_char(0x0B));
  EXPECT_TRUE(is_white_space_char(0x85));
}

// Printable ASCII runs end at the space, at controls and at every non-ASCII byte.
TEST(Chars, PrintableAsciiRunsEndAtTheFirstOtherByte) {
  // The result is the offset where the run ends, not its length.
  EXPECT_EQ(skip_printable_ascii("ab c", 0), 2u);
  // 0x7F counts as part of the run, so the scan passes offsets 0 to 2 and stops at 0x80, offset 3.
  EXPECT_EQ(skip_printable_ascii("!~\x7f\x80", 0), 3u);
  EXPECT_EQ(skip_printable_ascii("a\x1f", 0), 1u);
  // A start on a byte outside the set gives the start back; so does a start at the end of the
  // text, as in the call from 3 below.
  EXPECT_EQ(skip_printable_ascii("a\tb", 1), 1u);
  EXPECT_EQ(skip_printable_ascii("\u00e9a", 0), 0u);
  EXPECT_EQ(skip_printable_ascii("abc", 1), 3u);
  EXPECT_EQ(skip_printable_ascii("abc", 3), 3u);
  EXPECT_EQ(skip_printable_ascii("", 0), 0u);
}

// Runs read eight bytes at a time end where a byte-by-byte scan ends: every
// byte value at every place of a text longer than two blocks, from every
// start before it.
TEST(Chars, PrintableAsciiRunsReadInBlocksEndAsReadByByte) {
  for (unsigned b = 0; b < 256; ++b) {
    // Twenty bytes make two blocks of eight and a tail of four, so the odd byte falls in each
    // block and in the tail.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(20, 'k');
      text[at] = static_cast<char>(b);
      for (std::size_t from = 0; from <= text.size(); ++from) {
        // One unsigned comparison tests both ends of the range 0x21 to 0x7F. A space gives 0x20 -
        // 0x21, which wraps to a huge value and fails; 0x7F gives 0x5E and passes; 0x80 gives 0x5F
        // and fails. The cast to unsigned char keeps bytes from 0x80 up from turning negative
        // where char is signed.
        std::size_t expected = from;
        while (expected < text.size() && static_cast<unsigned char>(text[expected]) - 0x21u < 0x5Fu) ++expected;
        ASSERT_EQ(skip_printable_ascii(text, from), expected) << b << " at " << at << " from " << from;
      }
    }
  }
}

// The word tests against a byte-by-byte twin, for every byte value, on words
// built from the bytes where borrows and carries go wrong: zero, one, the byte
// itself and its neighbours, 0x7F, 0x80 and 0xFF, at every position.
TEST(Chars, WordTestsAgreeWithTheByteLoop) {
  std::mt19937 rng(7);
  for (unsigned v = 0; v < 256; ++v) {
    const auto c = static_cast<unsigned char>(v);
    // The neighbours wrap within a byte: for 0x00 the one below is 0xFF, and for 0xFF the one
    // above is 0x00.
    const unsigned char near[] = {0x00, 0x01, static_cast<unsigned char>(c - 1), c, static_cast<unsigned char>(c + 1),
                                  0x7F, 0x80, 0xFF, 'a'};
    for (int round = 0; round < 400; ++round) {
      unsigned char bytes[8];
      // Drawing from nine values puts equal and adjacent bytes side by side often, which is where
      // a borrow or carry could spill from one byte of the word into the next.
      for (auto& b : bytes) b = near[rng() % std::size(near)];
      std::uint64_t x;
      // Copying the bytes reads them as a word without breaking the aliasing or alignment rules.
      // The expected mask below puts byte i at bits 8i, which is where this copy puts it in
      // little-endian order.
      std::memcpy(&x, bytes, sizeof x);
      bool holds = false;
      std::uint64_t in_range = 0;
      // Both bounds stay within ASCII, lo by the mask and hi by the minimum. For 0xFE, lo is 0x7E
      // and lo + 5 is 0x83, so hi becomes 0x7F. Bytes from 0x80 up are therefore outside every
      // range tried.
      const unsigned char lo = c & 0x7F, hi = static_cast<unsigned char>(std::min(0x7F, lo + 5));
      for (int i = 0; i < 8; ++i) {
        holds |= bytes[i] == c;
        // The expected answer is a mask and not a yes or no: the top bit of each matching byte is
        // set and all other bits are zero, so a stray bit in a neighbouring byte fails the
        // comparison.
        if (bytes[i] >= lo && bytes[i] <= hi) in_range |= std::uint64_t{0x80} << (8 * i);
      }
      ASSERT_EQ(has_byte(x, c), holds) << std::hex << "byte " << v << " word " << x;
      // The unary plus turns the unsigned char bounds into int, so that they print as numbers and
      // not as characters.
      ASSERT_EQ(ascii_bytes_in_range(x, lo, hi), in_range) << std::hex << "range " << +lo << "-" << +hi << " word " << x;
    }
  }
}

// The former private copies asked the tables only from U+00AA (letters) or
// U+00B2 (numbers) on, and answered ASCII by range: one name for all of them
// holds only while no code point below those thresholds has the property
// beyond the ASCII letters and digits.
TEST(Letters, NoPropertyBelowTheThresholdsTheFormerCopiesUsed) {
  for (char32_t c = 0; c < 0xB2; ++c) {
    const bool ascii_letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool ascii_digit = c >= '0' && c <= '9';
    // Letters are checked only below U+00AA because that code point is itself alphabetic; the
    // numeric check goes on through U+00B1.
    if (c < 0xAA) ASSERT_EQ(vu::is_alphabetic(c), ascii_letter) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(vu::is_numeric(c), ascii_digit) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// Each block is probed at its two ends and one step outside them: U+02FF no, U+0300 yes, U+036F
// yes, U+0370 no. On a failure the message shows the block's own end, even when the code point
// outside it was the one that failed.
TEST(Letters, CombiningMarkBlocksEndWhereTheBlocksEnd) {
  const struct {
    char32_t first, last;
  } blocks[] = {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};
  for (const auto& b : blocks) {
    EXPECT_FALSE(is_combining_mark_block(b.first - 1)) << std::hex << static_cast<std::uint32_t>(b.first);
    EXPECT_TRUE(is_combining_mark_block(b.first)) << std::hex << static_cast<std::uint32_t>(b.first);
    EXPECT_TRUE(is_combining_mark_block(b.last)) << std::hex << static_cast<std::uint32_t>(b.last);
    EXPECT_FALSE(is_combining_mark_block(b.last + 1)) << std::hex << static_cast<std::uint32_t>(b.last);
  }
  EXPECT_FALSE(is_combining_mark_block(U'e'));
  EXPECT_FALSE(is_alphabetic_letter(0x301));  // a mark, not a letter: words take it by this test
}

// The probes just outside a range must lie in no other range, so ranges that touch have to share a
// row. Hiragana and Katakana do so as U+3040 to U+30FF; as two rows, the probe after the first
// would land in the second and fail.
TEST(Letters, CjkRangesEndWhereTheRangesEnd) {
  const struct {
    char32_t first, last;
  } ranges[] = {{0x3040, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},    {0xAC00, 0xD7AF},
                {0xF900, 0xFAFF}, {0x20000, 0x2FA1F}, {0x30000, 0x323AF}};
  for (const auto& r : ranges) {
    EXPECT_FALSE(is_cjk(r.first - 1)) << std::hex << static_cast<std::uint32_t>(r.first);
    EXPECT_TRUE(is_cjk(r.first)) << std::hex << static_cast<std::uint32_t>(r.first);
    EXPECT_TRUE(is_cjk(r.last)) << std::hex << static_cast<std::uint32_t>(r.last);
    EXPECT_FALSE(is_cjk(r.last + 1)) << std::hex << static_cast<std::uint32_t>(r.last);
  }
}

// The case tests each replaced copy made, as slow twins: A-Z / a-z, then the
// property from a threshold (U+0080, U+00AA, U+00C0) or, for the capitalised
// word tests, only up to U+1F3FF. All of them name the same set.
TEST(Letters, CaseTestsAgreeWithEveryFormerCopyOnEveryCodePoint) {
  // Both ends are inclusive. A code point outside A-Z and outside first to last is not upper,
  // whatever the property says.
  const auto upper_from = [](char32_t c, char32_t first, char32_t last) {
    return (c >= 'A' && c <= 'Z') || (c >= first && c <= last && vu::is_uppercase(c));
  };
  const auto lower_from = [](char32_t c, char32_t first) {
    return (c >= 'a' && c <= 'z') || (c >= first && vu::is_lowercase(c));
  };
  constexpr char32_t kAll = 0x10FFFF;
  for (char32_t c = 0; c <= 0x110010; ++c) {
    const bool upper = is_upper_letter(c);
    const bool lower = is_lower_letter(c);
    ASSERT_EQ(upper, vu::is_uppercase(c)) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(upper, upper_from(c, 0x80, kAll)) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(upper, upper_from(c, 0xC0, kAll)) << std::hex << static_cast<std::uint32_t>(c);
    // This holds only while no code point above U+1F3FF is uppercase. A Unicode table that adds
    // one there would fail here and pass the three checks above.
    ASSERT_EQ(upper, upper_from(c, 0xC0, 0x1F3FF)) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(lower, vu::is_lowercase(c)) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(lower, lower_from(c, 0x80)) << std::hex << static_cast<std::uint32_t>(c);
    // U+00AA is lowercase, so the threshold must include it. Agreement with the check from U+0080
    // shows that nothing from U+0080 to U+00A9 is lowercase.
    ASSERT_EQ(lower, lower_from(c, 0xAA)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// Both flags may be false: digits, Han characters and titlecase letters such as U+01C5 are neither
// upper nor lower.
struct CaseLetter {
  const char* name;
  char32_t c;
  bool upper;
  bool lower;
};

class CaseTable : public ::testing::TestWithParam<CaseLetter> {};

TEST_P(CaseTable, Classifies) {
  EXPECT_EQ(is_upper_letter(GetParam().c), GetParam().upper);
  EXPECT_EQ(is_lower_letter(GetParam().c), GetParam().lower);
}

// The signs @ and [ are the neighbours of A-Z, and the backtick and { those of a-z, so a range
// that is one too wide fails on a named row.
INSTANTIATE_TEST_SUITE_P(
    Text, CaseTable,
    ::testing::Values(CaseLetter{"upper_a", U'A', true, false}, CaseLetter{"upper_z", U'Z', true, false},
                      CaseLetter{"lower_a", U'a', false, true}, CaseLetter{"lower_z", U'z', false, true},
                      CaseLetter{"at_sign", U'@', false, false}, CaseLetter{"bracket", U'[', false, false},
                      CaseLetter{"backtick", U'`', false, false}, CaseLetter{"brace", U'{', false, false},
                      CaseLetter{"digit", U'7', false, false},
                      // Lowercase without being General_Category Ll.
                      CaseLetter{"feminine_ordinal", 0xAA, false, true}, CaseLetter{"micro_sign", 0xB5, false, true},
                      CaseLetter{"a_grave", 0xC0, true, false}, CaseLetter{"multiplication", 0xD7, false, false},
                      CaseLetter{"sharp_s", 0xDF, false, true},
                      CaseLetter{"dz_titlecase", 0x1C5, false, false},
                      CaseLetter{"roman_numeral_eight", 0x2167, true, false},
                      CaseLetter{"circled_a", 0x24B6, true, false}, CaseLetter{"han", U'東', false, false},
                      CaseLetter{"squared_latin_z", 0x1F189, true, false},
                      CaseLetter{"adlam_capital_alif", 0x1E900, true, false},
                      CaseLetter{"above_unicode", 0x110000, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct LetterCase {
  const char* name;
  char32_t c;
  bool letter;        // is_alphabetic_letter
  bool alphanumeric;  // is_alphanumeric_char
  bool category_l;    // vk::unicode::is_letter, for contrast
};

class LetterTable : public ::testing::TestWithParam<LetterCase> {};

// The third check pins vk::unicode::is_letter too, so the rows where the answers differ go on
// showing that it cannot stand in for is_alphabetic_letter.
TEST_P(LetterTable, Classifies) {
  const auto& c = GetParam();
  EXPECT_EQ(is_alphabetic_letter(c.c), c.letter);
  EXPECT_EQ(is_alphanumeric_char(c.c), c.alphanumeric);
  EXPECT_EQ(vu::is_letter(c.c), c.category_l);
}

INSTANTIATE_TEST_SUITE_P(
    Text, LetterTable,
    ::testing::Values(LetterCase{"upper_a", U'A', true, true, true}, LetterCase{"lower_z", U'z', true, true, true},
                      // The ASCII neighbours of the letter ranges.
                      LetterCase{"at_sign", U'@', false, false, false}, LetterCase{"bracket", U'[', false, false, false},
                      LetterCase{"backtick", U'`', false, false, false}, LetterCase{"brace", U'{', false, false, false},
                      LetterCase{"underscore", U'_', false, false, false}, LetterCase{"digit", U'7', false, true, false},
                      LetterCase{"copyright", 0xA9, false, false, false},
                      LetterCase{"feminine_ordinal", 0xAA, true, true, true},
                      LetterCase{"superscript_two", 0xB2, false, true, false},
                      LetterCase{"vulgar_half", 0xBD, false, true, false},
                      LetterCase{"e_acute", U'é', true, true, true}, LetterCase{"han", U'東', true, true, true},
                      // Alphabetic but not General_Category L*: where the two names part.
                      LetterCase{"ypogegrammeni_mark", 0x345, true, true, false},
                      LetterCase{"roman_numeral_one", 0x2160, true, true, false},
                      LetterCase{"devanagari_vowel_sign", 0x93E, true, true, false},
                      LetterCase{"combining_acute", 0x301, false, false, false},
                      LetterCase{"arabic_indic_digit", 0x663, false, true, false},
                      LetterCase{"above_unicode", 0x110000, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- chars

// Slow twins: the well-formed sequence starting at / ending at an offset,
// found by trying every length, else U+FFFD of one byte.
vu::Decoded reference_at(std::string_view text, std::size_t pos) {
  if (auto d = vu::decode_utf8(text, pos)) return *d;
  return {vu::kReplacement, 1};
}
// The decoded length must equal the distance stepped back, or the character does not end at end.
// With E6 9D B1 and end 1, the decoder at offset 0 finds a character of length 3, not 1, so the
// answer is U+FFFD. The bound len <= end keeps end - len from wrapping, and with end 0 the loop
// does not run at all.
vu::Decoded reference_before(std::string_view text, std::size_t end) {
  for (std::size_t len = 1; len <= 4 && len <= end; ++len)
    if (auto d = vu::decode_utf8(text, end - len); d && d->len == len) return *d;
  return {vu::kReplacement, 1};
}
std::optional<vu::Decoded> reference_well_formed_at(std::string_view text, std::size_t pos) {
  if (!vu::is_char_boundary(text, pos)) return std::nullopt;
  return vu::decode_utf8(text, pos);
}
// Unlike reference_before, this returns nothing on damage, which keeps a broken sequence apart
// from a real U+FFFD in the text.
std::optional<vu::Decoded> reference_well_formed_before(std::string_view text, std::size_t end) {
  if (end > text.size() || !vu::is_char_boundary(text, end)) return std::nullopt;
  for (std::size_t len = 1; len <= 4 && len <= end; ++len)
    if (auto d = vu::decode_utf8(text, end - len); d && d->len == len) return d;
  return std::nullopt;
}

// The same character, or none on both sides.
void expect_same(std::optional<vu::Decoded> fast, std::optional<vu::Decoded> slow, const std::string& where) {
  // This must come first: once both sides are known to agree, testing fast alone is enough to read
  // both. A failed ASSERT leaves only this helper, so the caller's loop goes on to the next
  // comparison.
  ASSERT_EQ(fast.has_value(), slow.has_value()) << where;
  if (fast) {
    ASSERT_EQ(fast->cp, slow->cp) << where;
    ASSERT_EQ(fast->len, slow->len) << where;
  }
}

struct CharCase {
  const char* name;
  std::string text;
  std::size_t pos;  // char_at's offset and char_before's end
  // Not read when pos is at or past the end of the text; such rows hold 0 here and in at_len.
  char32_t at;
  std::uint32_t at_len;
  // Not read when pos is 0, since there is nothing before it.
  char32_t before;
  std::uint32_t before_len;
};

class CharTable : public ::testing::TestWithParam<CharCase> {};
constexpr char32_t kFffd = 0xFFFD;

TEST_P(CharTable, ReadsTheCharacter) {
  const auto& c = GetParam();
  const auto at = char_at(c.text, c.pos);
  if (c.pos < c.text.size()) {
    EXPECT_EQ(at.cp, c.at);
    EXPECT_EQ(at.len, c.at_len);
  } else {
    // At and past the end the answer is the same for every row: U+FFFD with length 1, not 0.
    EXPECT_EQ(at.cp, kFffd);
    EXPECT_EQ(at.len, 1u);
  }
  if (c.pos > 0) {
    const auto before = char_before(c.text, c.pos);
    EXPECT_EQ(before.cp, c.before);
    EXPECT_EQ(before.len, c.before_len);
  }
}

// Some literals are split, as in the one ending in 9C followed by "a", because a hex escape takes
// in every hex digit after it and would swallow the letter.
INSTANTIATE_TEST_SUITE_P(
    Text, CharTable,
    ::testing::Values(CharCase{"ascii", "ab", 1, U'b', 1, U'a', 1},
                      CharCase{"two_bytes_each_side", "\xC3\xA9\xC3\xB1", 2, U'ñ', 2, U'é', 2},
                      CharCase{"four_bytes_before", "\xF0\x9D\x92\x9C" "a", 4, U'a', 1, 0x1D49C, 4},
                      CharCase{"start_of_text", "\xE6\x9D\xB1", 0, U'東', 3, 0, 0},
                      // Ill-formed bytes read as one U+FFFD byte each way.
                      CharCase{"lone_continuation", "a\x80" "b", 1, kFffd, 1, U'a', 1},
                      CharCase{"truncated_before_end", "\xE6\x9D", 2, 0, 0, kFffd, 1},
                      CharCase{"inside_a_character", "\xE6\x9D\xB1", 1, kFffd, 1, kFffd, 1},
                      CharCase{"five_continuations", "\x80\x80\x80\x80\x80", 5, 0, 0, kFffd, 1},
                      CharCase{"overlong", "\xC0\xAF", 2, 0, 0, kFffd, 1},
                      CharCase{"surrogate", "\xED\xA0\x80", 0, kFffd, 1, 0, 0},
                      // At and past the end each way, where the copies it replaces differed.
                      CharCase{"past_the_end", "ab", 3, 0, 0, kFffd, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain characters from char_at and char_before turn into filled optionals on the way into
// expect_same, so one helper serves all four readers.
TEST(Chars, AgreeWithTheSlowTwinsOnGeneratedBytes) {
  // Fragments of well-formed and ill-formed UTF-8, so that sequences end,
  // break off and overrun at every offset.
  const std::string_view pieces[] = {"a", " ", "\xC3\xA9", "\xE6\x9D\xB1", "\xF0\x9D\x92\x9C", "\x80", "\xBF",
                                     "\xC3", "\xE6\x9D", "\xF0\x9D\x92", "\xFF", "\xC0\xAF", "\xED\xA0\x80"};
  std::mt19937 rng(49);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 8);
    // Pieces can also join into new characters: C3 followed by 80 is a well-formed pair, and F0 9D
    // 92 followed by BF a well-formed four-byte sequence.
    for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
    // The offsets include the end of the text and one past it, and also 0 for the backward
    // readers, which CharTable leaves out.
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
      const std::string where = std::to_string(round) + " at " + std::to_string(pos);
      expect_same(char_at(text, pos), reference_at(text, pos), where);
      expect_same(char_before(text, pos), reference_before(text, pos), where);
      expect_same(well_formed_char_at(text, pos), reference_well_formed_at(text, pos), where);
      expect_same(well_formed_char_before(text, pos), reference_well_formed_before(text, pos), where);
    }
  }
}

struct StartCase {
  const char* name;
  std::string text;
  std::size_t pos;
  // The lowest offset the answer may have, even if that lies inside a character.
  std::size_t floor;
  std::size_t start;
};

class StartTable : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartTable, StepsBackToTheLeadByte) {
  const auto& c = GetParam();
  EXPECT_EQ(char_start(c.text, c.pos, c.floor), c.start);
}

// Four steps back over lone continuation bytes, from 4 to 0, show that the walk is not cut off at
// the three steps a well-formed character can need. A pos past the end starts from the end: 5 in a
// text of two bytes gives 2.
INSTANTIATE_TEST_SUITE_P(
    Text, StartTable,
    ::testing::Values(StartCase{"ascii", "ab", 1, 0, 1}, StartCase{"on_the_lead_byte", "a\xE6\x9D\xB1", 1, 0, 1},
                      StartCase{"last_byte_of_three", "a\xE6\x9D\xB1", 3, 0, 1},
                      StartCase{"last_byte_of_four", "\xF0\x9D\x92\x9C", 3, 0, 0},
                      // The floor holds even inside a character, and at pos itself.
                      StartCase{"stopped_by_the_floor", "a\xE6\x9D\xB1", 3, 2, 2},
                      StartCase{"floor_at_pos", "a\xE6\x9D\xB1", 3, 3, 3},
                      // Continuation bytes with no lead: back to the floor, not past it.
                      StartCase{"lone_continuations", "\x80\x80\x80\x80\x80", 4, 0, 0},
                      StartCase{"lone_continuations_floor", "\x80\x80\x80\x80\x80", 4, 1, 1},
                      StartCase{"at_the_end", "ab", 2, 0, 2}, StartCase{"past_the_end", "ab", 5, 0, 2},
                      StartCase{"empty", "", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Stepping back from the last byte of a well-formed text lands where a
// forward scan says its last character starts.
TEST(Chars, StartOfTheLastCharacterMatchesAForwardScan) {
  const std::string_view pieces[] = {"a", "\xC3\xA9", "\xE6\x9D\xB1", "\xF0\x9D\x92\x9C"};
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    std::size_t last = 0;
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
      // Taken before each append, so after the loop it holds the start of the last piece. For "a"
      // and then E6 9D B1 it is 1, and char_start from offset 3 must step back to 1.
      last = text.size();
      text += pieces[rng() % std::size(pieces)];
    }
    // At least one piece is always added, so size() - 1 cannot wrap.
    ASSERT_EQ(char_start(text, text.size() - 1), last) << round;
  }
}

// An empty optional means that no well-formed character is there. Only code points are compared in
// this table; the generated test above compares lengths as well.
struct WellFormedCase {
  const char* name;
  std::string text;
  std::size_t pos;
  std::optional<char32_t> at;      // well_formed_char_at
  std::optional<char32_t> before;  // well_formed_char_before
};

class WellFormedTable : public ::testing::TestWithParam<WellFormedCase> {};

TEST_P(WellFormedTable, StopsAtDamage) {
  const auto& c = GetParam();
  const auto at = well_formed_char_at(c.text, c.pos);
  const auto before = well_formed_char_before(c.text, c.pos);
  EXPECT_EQ(at ? std::optional<char32_t>(at->cp) : std::nullopt, c.at);
  EXPECT_EQ(before ? std::optional<char32_t>(before->cp) : std::nullopt, c.before);
}

// The last row shows the contrast with char_at and char_before, which answer U+FFFD for the same
// text and offset.
INSTANTIATE_TEST_SUITE_P(
    Text, WellFormedTable,
    ::testing::Values(WellFormedCase{"between_letters", "a\xC3\xA9", 1, U'é', U'a'},
                      WellFormedCase{"text_start", "ab", 0, U'a', std::nullopt},
                      WellFormedCase{"text_end", "ab", 2, std::nullopt, U'b'},
                      WellFormedCase{"inside_a_character", "\xE6\x9D\xB1", 1, std::nullopt, std::nullopt},
                      WellFormedCase{"after_a_lone_continuation", "a\x80" "b", 2, U'b', std::nullopt},
                      WellFormedCase{"truncated_sequence", "\xE6\x9D" "b", 0, std::nullopt, std::nullopt},
                      WellFormedCase{"past_the_end", "ab", 3, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- saturating

constexpr auto kU32 = std::numeric_limits<std::uint32_t>::max();
constexpr auto kU64 = std::numeric_limits<std::uint64_t>::max();
static_assert(saturating_add(std::uint64_t{2}, 3) == 5, "usable in constant expressions");

// The second operand is wider than the first, so it can be too large by itself, before anything is
// added.
struct Add32 {
  std::uint32_t a;
  std::uint64_t b;
  std::uint32_t sum;
};
struct Add64 {
  std::uint64_t a;
  std::uint64_t b;
  std::uint64_t sum;
};

TEST(Saturating, StopsAtTheLargestValueOfTheFirstOperandsType) {
  // With kU32 - 1 and 1 the room left is 1, so the sum fits exactly; with kU32 and 1 the room is 0
  // and the sum is held at the limit. The row with kU32 + 1 would give 0 if b were cut to 32 bits
  // before the comparison.
  for (const auto& c : {Add32{5, 7, 12}, Add32{kU32 - 1, 1, kU32}, Add32{kU32, 1, kU32}, Add32{0, kU32, kU32},
                        Add32{0, std::uint64_t{kU32} + 1, kU32}, Add32{1, kU64, kU32}, Add32{kU32, 0, kU32}}) {
    EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
  }
  // No wider type is at hand to catch the overflow here: 1 + kU64 would wrap to 0. Since kU64 is
  // odd, kU64 / 2 and kU64 / 2 + 1 add up to exactly kU64.
  for (const auto& c : {Add64{5, 7, 12}, Add64{kU64 - 1, 1, kU64}, Add64{kU64, 1, kU64}, Add64{1, kU64, kU64},
                        Add64{kU64 / 2, kU64 / 2 + 1, kU64}, Add64{kU64, kU64, kU64}}) {
    EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
  }
  // The type is spelled out because a plain 0 would be deduced as int, which is not an unsigned
  // type.
  EXPECT_EQ(saturating_add<std::uint32_t>(0, kU64), kU32);
  // From 250 there is room for 5, so 255 is the true sum; adding 6 gives 255 only because it
  // stops, where wrapping would give 0.
  EXPECT_EQ(saturating_add(std::uint8_t{250}, 5), 255);
  EXPECT_EQ(saturating_add(std::uint8_t{250}, 6), 255);
}

TEST(Saturating, CastStopsAtTheLargestValueOfTheTargetType) {
  static_assert(saturating_cast<std::uint32_t>(kU64) == kU32, "usable in constant expressions");
  const struct {
    std::uint64_t v;
    std::uint32_t want;
  } cases[] = {{0, 0}, {7, 7}, {kU32 - 1, kU32 - 1}, {kU32, kU32}, {std::uint64_t{kU32} + 1, kU32}, {kU64, kU32}};
  for (const auto& c : cases) EXPECT_EQ(saturating_cast<std::uint32_t>(c.v), c.want) << c.v;
  // 256 is the first value that does not fit in eight bits, and a plain cast would turn it into 0.
  EXPECT_EQ(saturating_cast<std::uint8_t>(256), 255);
  EXPECT_EQ(saturating_cast<std::uint64_t>(kU64), kU64);
}

// ---------------------------------------------------------------- span

struct SpanCase {
  const char* name;
  std::string text;
  // Offsets are 64 bits wide so that a row can hold one beyond the 32-bit range.
  std::uint64_t start;
  std::uint64_t end;
  bool valid;
};

class SpanTable : public ::testing::TestWithParam<SpanCase> {};

TEST_P(SpanTable, Checks) {
  const auto& c = GetParam();
  EXPECT_EQ(is_valid_span(c.text, c.start, c.end), c.valid);
}

// Empty spans are valid, even at the very end of the text, but not past it: 5 to 5 in a text of
// three bytes passes start <= end and fails on the size. In the last row, an end of 2^32 cut to 32
// bits would be 0 and make a valid empty span.
INSTANTIATE_TEST_SUITE_P(
    Text, SpanTable,
    ::testing::Values(SpanCase{"empty_text", "", 0, 0, true}, SpanCase{"whole_text", "ab\xC3\xA9", 0, 4, true},
                      SpanCase{"empty_at_end", "ab", 2, 2, true}, SpanCase{"reversed", "abc", 2, 1, false},
                      SpanCase{"end_past_text", "abc", 1, 4, false}, SpanCase{"both_past_text", "abc", 5, 5, false},
                      SpanCase{"start_inside_character", "\xC3\xA9x", 1, 3, false},
                      SpanCase{"end_inside_character", "x\xE6\x9D\xB1", 0, 2, false},
                      SpanCase{"past_uint32", "abc", 0, std::uint64_t{1} << 32, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk::text
