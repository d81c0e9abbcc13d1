#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "../src/utf8_validate.hpp"
#include "reference.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::optional<std::size_t> first_invalid;
};

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, FindInvalid) {
  const auto& c = GetParam();
  EXPECT_EQ(find_invalid_utf8(c.bytes), c.first_invalid);
  EXPECT_EQ(is_valid_utf8(c.bytes), !c.first_invalid.has_value());
  // The same bytes after a long ASCII prefix exercise the 8-byte chunk path.
  const std::string prefix(13, 'a');
  const auto shifted = find_invalid_utf8(prefix + c.bytes);
  if (c.first_invalid)
    EXPECT_EQ(shifted, *c.first_invalid + prefix.size());
  else
    EXPECT_EQ(shifted, std::nullopt);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Validity,
    ::testing::Values(
        Utf8Case{"empty", "", std::nullopt},
        Utf8Case{"ascii", "hello world, 0123456789", std::nullopt},
        Utf8Case{"nul_is_valid", "a\0b"s, std::nullopt},
        Utf8Case{"two_byte", "\xC3\xA9", std::nullopt},
        Utf8Case{"three_byte", "\xE2\x82\xAC", std::nullopt},
        Utf8Case{"four_byte", "\xF0\x9F\x98\x80", std::nullopt},
        Utf8Case{"max_scalar", "\xF4\x8F\xBF\xBF", std::nullopt},
        Utf8Case{"last_before_surrogates", "\xED\x9F\xBF", std::nullopt},
        Utf8Case{"first_after_surrogates", "\xEE\x80\x80", std::nullopt},
        Utf8Case{"lone_continuation", "a\x80", 1},
        Utf8Case{"overlong_c0", "\xC0\x80", 0},
        Utf8Case{"overlong_c1", "\xC1\xBF", 0},
        Utf8Case{"overlong_three", "\xE0\x80\x80", 0},
        Utf8Case{"overlong_three_max", "\xE0\x9F\xBF", 0},
        Utf8Case{"overlong_four", "\xF0\x80\x80\x80", 0},
        Utf8Case{"overlong_four_max", "\xF0\x8F\xBF\xBF", 0},
        Utf8Case{"surrogate_low", "\xED\xA0\x80", 0},
        Utf8Case{"surrogate_high", "ab\xED\xBF\xBF", 2},
        Utf8Case{"above_max", "\xF4\x90\x80\x80", 0},
        Utf8Case{"lead_f5", "\xF5\x80\x80\x80", 0},
        Utf8Case{"lead_ff", "\xFF", 0},
        Utf8Case{"truncated_two", "x\xC3", 1},
        Utf8Case{"truncated_three", "\xE2\x82", 0},
        Utf8Case{"truncated_four", "\xF0\x9F\x98", 0},
        Utf8Case{"bad_second_byte", "\xE2\x28\xA1", 0},
        Utf8Case{"bad_third_byte", "\xE2\x82\x28", 0},
        Utf8Case{"bad_fourth_byte", "\xF0\x9F\x98\x28", 0},
        Utf8Case{"valid_then_invalid", "\xC3\xA9\xC3", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, ValidationAgreesWithSlowTwinOnRandomBytes) {
  std::mt19937 rng(12345);
  const unsigned char alphabet[] = {'a', ' ', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                    0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 24, '\0');
    for (auto& ch : s)
      ch = static_cast<char>(rng() % 4 == 0 ? 'x' : alphabet[rng() % sizeof alphabet]);
    ASSERT_EQ(find_invalid_utf8(s), reference::find_invalid_utf8(s)) << ::testing::PrintToString(s);
  }
}

TEST(Utf8, EncodeDecodeRoundTripsEveryScalarValue) {
  std::string all;
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string s;
    append_utf8(s, c);
    ASSERT_EQ(s.size(), utf8_length(c));
    auto d = decode_utf8(s, 0);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->cp, c);
    ASSERT_EQ(d->len, s.size());
    ASSERT_EQ(decode_utf8_unchecked(s.data()).cp, c);
    const Decoded before = decode_utf8_before(s, s.size());
    ASSERT_EQ(before.cp, c);
    ASSERT_EQ(before.len, s.size());
    all += s;
  }
  EXPECT_TRUE(is_valid_utf8(all));
  EXPECT_EQ(code_point_count(all), 0x110000u - 0x800u);
  EXPECT_EQ(utf16_length(all), (0x10000u - 0x800u) + 2 * 0x100000u);
  EXPECT_EQ(to_utf8(to_u32(all)), all);
}

// Every lead byte past ASCII with every second byte, and third and fourth
// bytes at the edges of the continuation range, whole and cut short: the
// decoder takes a sequence exactly when the validator's twin finds it
// well-formed, and with its length.
TEST(Utf8, DecodeRejectsExactlyTheIllFormedSequences) {
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF5, 0xFF};
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    const std::size_t len = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    for (unsigned second = 0; second <= 0xFF; ++second) {
      for (unsigned char third : edges) {
        for (unsigned char fourth : edges) {
          const char bytes[] = {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                                static_cast<char>(fourth)};
          for (std::size_t size = 1; size <= 4; ++size) {
            const std::string_view seq(bytes, size);
            const bool valid = len != 0 && len <= size && !reference::find_invalid_utf8(seq.substr(0, len));
            const auto d = decode_utf8(seq, 0);
            ASSERT_EQ(d.has_value(), valid) << ::testing::PrintToString(std::string(seq));
            if (d) {
              ASSERT_EQ(d->len, len);
            }
          }
        }
      }
    }
  }
}

TEST(Utf8, AppendReplacesNonScalarValues) {
  for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string s;
    append_utf8(s, bad);
    EXPECT_EQ(s, "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_length(bad), 3u);
  }
}

TEST(Utf8, DecodeAtOffsets) {
  const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(decode_utf8(s, 1)->cp, char32_t{0xE9});
  EXPECT_EQ(decode_utf8(s, 3)->len, 4u);
  EXPECT_FALSE(decode_utf8(s, 2));  // continuation byte
  EXPECT_FALSE(decode_utf8(s, s.size()));
  EXPECT_FALSE(decode_utf8(s, s.size() + 10));
  EXPECT_EQ(decode_utf8_before(s, 3).cp, char32_t{0xE9});
  EXPECT_EQ(decode_utf8_before(s, 1).cp, U'a');
}

struct OffsetCase {
  const char* text;
  std::size_t utf16, code_points;
};

class Offsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(Offsets, Counts) {
  EXPECT_EQ(utf16_length(GetParam().text), GetParam().utf16);
  EXPECT_EQ(code_point_count(GetParam().text), GetParam().code_points);
}

INSTANTIATE_TEST_SUITE_P(Table, Offsets,
                         ::testing::Values(OffsetCase{"", 0, 0}, OffsetCase{"abc", 3, 3},
                                           OffsetCase{"a\u00E9\U0001F600", 4, 3},
                                           OffsetCase{"\u20AC\u20AC", 2, 2},
                                           OffsetCase{"\U0010FFFFx", 3, 2}));

// The word-at-a-time counters against a per-code-point loop, on texts that
// mix every encoded length at every alignment.
TEST(Utf8, CountsAgreeWithSlowTwin) {
  std::mt19937 rng(7);
  const char32_t samples[] = {U'a', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    std::size_t cps = 0, units = 0;
    // Mostly ASCII text too, whose words are counted apart.
    const std::size_t mix = 1 + rng() % 4;
    for (std::size_t k = rng() % 40; k > 0; --k) {
      const char32_t c = samples[rng() % (mix * 2)];
      append_utf8(s, c);
      ++cps;
      units += c >= 0x10000 ? 2 : 1;
    }
    ASSERT_EQ(code_point_count(s), cps);
    ASSERT_EQ(utf16_length(s), units);
  }
}

// The block index against a walk over every character: units before every
// byte offset, and the first boundary reaching every unit count, on texts of
// mixed lengths around the block size (an ASCII one among them).
template <TextUnit Unit>
void check_block_counts(const std::string& s) {
  const BlockUnitCounts<Unit> index(s);
  std::vector<std::size_t> before(s.size() + 1);  // units before each byte, by lead bytes
  std::vector<std::size_t> boundaries;            // byte offsets of the boundaries
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    before[i] = units;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) == 0x80) continue;
    boundaries.push_back(i);
    units += Unit == TextUnit::Utf16 && b >= 0xF0 ? 2 : 1;
  }
  before[s.size()] = units;
  boundaries.push_back(s.size());
  ASSERT_EQ(index.unit_length(), units);
  ASSERT_EQ(index.is_ascii(), is_ascii(s));
  for (std::size_t i = 0; i <= s.size(); ++i) ASSERT_EQ(index.units_before(i), before[i]) << i;
  for (std::uint32_t u = 0; u <= units + 2; ++u) {
    std::size_t expected = s.size();
    for (std::size_t b : boundaries)
      if (before[b] >= u) {
        expected = b;
        break;
      }
    ASSERT_EQ(index.first_boundary_at_least(u), expected) << u;
  }
}

TEST(Utf8, BlockUnitCountsAgreeWithSlowTwin) {
  std::mt19937 rng(11);
  const char32_t samples[] = {U'a', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
  for (int round = 0; round < 300; ++round) {
    std::string s;
    const std::size_t mix = 1 + rng() % 4;  // how many of the samples may occur
    for (std::size_t k = rng() % 200; k > 0; --k) append_utf8(s, samples[rng() % (mix * 2)]);
    check_block_counts<TextUnit::Utf16>(s);
    check_block_counts<TextUnit::CodePoint>(s);
  }
  for (std::size_t size : {0, 63, 64, 65, 128}) {
    check_block_counts<TextUnit::Utf16>(std::string(size, 'x'));
    check_block_counts<TextUnit::Utf16>(std::string(size, 'x') + "\U0001F600");
  }
}

TEST(Utf8, AsciiAndBoundaryHelpers) {
  EXPECT_TRUE(is_ascii("plain text"));
  EXPECT_TRUE(is_ascii(""));
  EXPECT_FALSE(is_ascii("caf\xC3\xA9"));
  // A high byte at every position of a chunked scan.
  for (std::size_t at = 0; at < 19; ++at) {
    std::string s(19, 'a');
    s[at] = '\x80';
    EXPECT_FALSE(is_ascii(s)) << at;
  }
  const std::string s = "a\xC3\xA9";
  EXPECT_TRUE(is_char_boundary(s, 0));
  EXPECT_TRUE(is_char_boundary(s, 1));
  EXPECT_FALSE(is_char_boundary(s, 2));
  EXPECT_TRUE(is_char_boundary(s, 3));
}

TEST(Utf8, IllFormedInputToValidatedApisNeverReadsPastTheEnd) {
  // Functions that expect valid text read stray bytes as U+FFFD.
  const std::string bad = "\xC3";
  EXPECT_EQ(to_u32(bad), std::u32string(1, kReplacement));
  EXPECT_EQ(decode_utf8_before(bad, 1).cp, kReplacement);
  EXPECT_EQ(to_lowercase("A\xE2\x82"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vk::unicode

namespace vk::unicode {
namespace {

// Every validation path this build and processor have, by name.
struct ValidatorPath {
  const char* name;
  std::optional<std::size_t> (*find)(std::string_view) noexcept;
};

std::vector<ValidatorPath> validator_paths() {
  std::vector<ValidatorPath> paths = {
      {"dispatched", find_invalid_utf8},
      {"scalar", [](std::string_view t) noexcept { return detail::find_invalid_utf8_scalar(t); }},
  };
  if (detail::has_sse2_validator()) paths.push_back({"sse2", detail::find_invalid_utf8_sse2});
  if (detail::has_avx2_validator()) paths.push_back({"avx2", detail::find_invalid_utf8_avx2});
  return paths;
}

void expect_paths_agree(std::string_view bytes) {
  const auto expected = reference::find_invalid_utf8(bytes);
  for (const ValidatorPath& path : validator_paths())
    ASSERT_EQ(path.find(bytes), expected) << path.name << " on " << ::testing::PrintToString(std::string(bytes));
}

// Byte values that stand for every distinction a validator makes: each
// high nibble, and among leads each low nibble that changes the allowed
// second byte (overlongs, surrogates, values above U+10FFFF).
constexpr unsigned char kByteClasses[] = {
    0x00, 0x41, 0x7F,                                            // ASCII
    0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xAF, 0xB0, 0xBF,              // continuations
    0xC0, 0xC1, 0xC2, 0xCF, 0xD0, 0xDF,                          // two-byte leads
    0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF,                          // three-byte leads
    0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFD, 0xFF,  // four-byte leads and never-valid bytes
};

// One to four bytes written into an ASCII buffer long enough for the block
// paths, at positions inside a 32-byte block and across a block's end (the
// sequence then straddles two blocks).
void check_sequence(const unsigned char* seq, std::size_t len) {
  for (std::size_t at : {std::size_t{5}, std::size_t{30}, std::size_t{62}}) {
    std::string buf(96, 'a');
    std::memcpy(buf.data() + at, seq, len);
    expect_paths_agree(buf);
    // Cut right after the sequence: it ends the text.
    expect_paths_agree(std::string_view(buf).substr(0, at + len));
  }
}

TEST(Utf8Validation, EveryPathAgreesOnAllOneAndTwoByteSequences) {
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned char seq[] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b)};
      check_sequence(seq, 2);
      if (::testing::Test::HasFatalFailure()) return;
    }
    const unsigned char one[] = {static_cast<unsigned char>(a)};
    check_sequence(one, 1);
  }
}

TEST(Utf8Validation, EveryPathAgreesOnThreeAndFourByteSequencesOfEveryByteClass) {
  for (unsigned char a : kByteClasses)
    for (unsigned char b : kByteClasses)
      for (unsigned char c : kByteClasses) {
        const unsigned char three[] = {a, b, c};
        check_sequence(three, 3);
        for (unsigned char d : kByteClasses) {
          const unsigned char four[] = {a, b, c, d};
          check_sequence(four, 4);
        }
        if (::testing::Test::HasFatalFailure()) return;
      }
}

// Valid texts of every encoded length with a stray byte now and then, cut at
// every length: errors and cut sequences land at every block offset.
TEST(Utf8Validation, EveryPathAgreesOnRandomTextsAndEveryCut) {
  std::mt19937 rng(2024);
  const char32_t samples[] = {U'a', U' ', 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x4E2D, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  for (int round = 0; round < 300; ++round) {
    std::string s;
    const std::size_t chars = rng() % 120;
    for (std::size_t k = 0; k < chars; ++k) {
      if (round % 2 == 1 && rng() % 40 == 0)
        s.push_back(static_cast<char>(kByteClasses[rng() % std::size(kByteClasses)]));
      else
        append_utf8(s, samples[rng() % std::size(samples)]);
    }
    for (std::size_t cut = 0; cut <= s.size(); ++cut) {
      expect_paths_agree(std::string_view(s).substr(0, cut));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace vk::unicode
