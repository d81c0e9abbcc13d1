// The tables and fast paths behind case folding and the whole-word rules,
// against their slow twins: fold_char and the Unicode property queries per
// code point, decode_utf8 per byte sequence, and a character-by-character
// folder over generated texts that cross every block and piece size.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/literal.hpp>
#include <vk/unicode.hpp>

#include "../src/fold_stream.hpp"
#include "../src/fold_tables.hpp"
#include "../src/word_rules.hpp"

namespace vk::search {
namespace {

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// ---------------------------------------------------------------- tables

TEST(FoldTables, AgreeWithFoldCharOnEveryCodePoint) {
  const detail::FoldTables& ft = detail::fold_tables();
  bool four_byte_changes = false;
  std::array<bool, 256> leads{};
  std::array<bool, 256> folding_leads{};
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (is_surrogate(c)) continue;
    const char32_t f = fold_char(c);
    const bool changes = unicode::utf8_length(f) != unicode::utf8_length(c);
    std::string utf8;
    unicode::append_utf8(utf8, c);
    if (f != c) folding_leads[static_cast<unsigned char>(utf8[0])] = true;
    if (c >= 0x10000) {
      four_byte_changes = four_byte_changes || changes;
      continue;
    }
    ASSERT_EQ(ft.is_same(c), f == c) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(ft.changes(c), changes) << std::hex << static_cast<unsigned>(c);
    if (changes) leads[c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12)] = true;
    if (c >= 0x80 && c < 0x800) {
      ASSERT_EQ(ft.two[c], f);
      std::string expected;
      if (!changes) unicode::append_utf8(expected, f);
      const auto& two = ft.two_utf8[c];
      ASSERT_EQ(two[0] == 0 ? std::string() : std::string(reinterpret_cast<const char*>(two.data()), 2), expected);
    }
  }
  EXPECT_EQ(ft.four_byte_changes, four_byte_changes);
  EXPECT_EQ(ft.lead_folds, folding_leads);
  if (four_byte_changes)
    for (unsigned b = 0xF0; b <= 0xF4; ++b) leads[b] = true;
  EXPECT_EQ(ft.lead_changes, leads);
  std::size_t count = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (!leads[b]) continue;
    if (count < detail::FoldTables::kMaxLeads) {
      EXPECT_EQ(ft.leads[count], b);
    }
    ++count;
  }
  EXPECT_EQ(ft.lead_count, std::min(count, detail::FoldTables::kMaxLeads + 1));
}

TEST(WordRules, WordCharTableAgreesWithThePropertyQueries) {
  for (char32_t c = 0; c < 0x110000; ++c)
    ASSERT_EQ(detail::is_unicode_word_char(c), detail::is_unicode_word_char_uncached(c))
        << std::hex << static_cast<unsigned>(c);
}

// ---------------------------------------------------------------- decoding

// decode_at reads every one-, two- and three-byte sequence, and four-byte
// ones around each lead, as decode_utf8 does, also cut short by the text's end.
TEST(WordRules, DecodeAtAgreesWithDecodeUtf8) {
  const auto same = [](const std::string& s) {
    for (std::size_t cut = 1; cut <= s.size(); ++cut) {
      const std::string_view t(s.data(), cut);
      const auto fast = detail::decode_at(t, 0);
      const auto slow = unicode::decode_utf8(t, 0);
      if (fast.has_value() != slow.has_value() || (fast && (fast->cp != slow->cp || fast->len != slow->len)))
        return false;
    }
    return true;
  };
  std::string s(4, '\0');
  for (unsigned b0 = 0; b0 < 256; ++b0)
    for (unsigned b1 = 0; b1 < 256; ++b1)
      for (unsigned b2 = 0; b2 < 256; ++b2) {
        if (b0 < 0xE0 && b1 > 0 && b2 > 0) continue;  // the third byte matters only after a longer lead
        s = {static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2), '\x80'};
        ASSERT_TRUE(same(s)) << std::hex << b0 << " " << b1 << " " << b2;
      }
}

TEST(WordRules, CharBeforeAgreesWithTheBackwardWalk) {
  // Bytes that matter before an end: ASCII, every lead kind, continuation
  // bytes at the edges of the ranges that E0, ED, F0 and F4 allow.
  const std::vector<unsigned char> bytes = {'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                            0xC2, 0xD0, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::string s(5, '\0');
  for (unsigned char a : bytes)
    for (unsigned char b : bytes)
      for (unsigned char c : bytes)
        for (unsigned char d : bytes)
          for (const unsigned char e : {0x80, 0xA5, 0x78}) {
            s = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d),
                 static_cast<char>(e)};
            for (std::size_t end = 1; end <= s.size(); ++end)
              ASSERT_EQ(detail::char_before(s, end), detail::char_before_walk(s, end))
                  << std::hex << +a << " " << +b << " " << +c << " " << +d << " " << +e << " end " << end;
          }
}

// ---------------------------------------------------------------- folding

// The slow folder: every unit decoded on its own and folded by fold_char,
// with one map entry per folded byte.
struct SlowFold {
  std::string text;
  std::vector<std::size_t> map;  // input offset of every folded byte, then the input length
  bool changes_length = false;
  std::vector<std::size_t> unit_ends;
};

SlowFold slow_fold(std::string_view t) {
  SlowFold r;
  for (std::size_t i = 0; i < t.size();) {
    const auto d = unicode::decode_utf8(t, i);
    std::string folded;
    std::size_t len = 1;
    if (d) {
      len = d->len;
      unicode::append_utf8(folded, fold_char(d->cp));
    } else {
      folded.push_back(t[i]);
    }
    r.changes_length = r.changes_length || folded.size() != len;
    r.text += folded;
    r.map.insert(r.map.end(), folded.size(), i);
    i += len;
    r.unit_ends.push_back(i);
  }
  r.map.push_back(t.size());
  return r;
}

// Pieces of text that reach every path: ASCII of both cases, two-, three-
// and four-byte characters that fold to themselves, to others of the same
// length and to other lengths, and ill-formed bytes (stray continuation
// bytes, leads without their continuation bytes, overlong forms,
// surrogates, values above U+10FFFF).
const std::vector<std::string> kFoldPieces = {
    "a", "Z", " ", "Hello World, ", "0123456789abcdefABCDEF", "é", "É", "Ж", "я", "Ω", "ς", "Ő", "ŀ", "Ŀ",
    "東", "京", "Ａ", "ａ", "Ⓐ", "ẞ", "İ", "\u212A", "\u212B", "\u2126", "ſ", "Ⱥ", "Ⱦ", "\u1C80", "\u1FBE",
    "\uA78D", "\U00010400", "\U0001E900", "\U0001F600", "\xC3", "\xE6\x9D", "\x80", "\xBF", "\xC0\xAF",
    "\xC1\x81", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80", "\xFF"};

// A text of `pieces` pieces drawn from `from` (all of kFoldPieces, or the
// ones that keep their byte length), with ASCII runs of every length so
// that blocks of 16 and 64 bytes begin and end at every kind of byte.
std::string random_fold_text(std::mt19937& rng, std::size_t pieces, bool keep_length) {
  std::string s;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (rng() % 5 == 0) {
      s.append(rng() % 70, "aB-"[rng() % 3]);
      continue;
    }
    const std::string& p = kFoldPieces[rng() % kFoldPieces.size()];
    if (keep_length && slow_fold(p).changes_length) continue;
    s += p;
  }
  return s;
}

void expect_folds_as_slow_twin(std::string_view text) {
  const SlowFold slow = slow_fold(text);
  EXPECT_EQ(detail::fold_changes_length(text), slow.changes_length);
  EXPECT_EQ(fold_case(text), slow.text);
  const FoldedText fast = fold_case_with_map(text);
  EXPECT_EQ(fast.text, slow.text);
  if (slow.changes_length)
    EXPECT_EQ(fast.map, slow.map);
  else
    EXPECT_FALSE(fast.map.has_value());

  // The stream: the same bytes, pieces cut after the first unit that ends
  // at or after each piece's 64 KiB, and every folded offset mapped back.
  detail::FoldStream stream(text);
  EXPECT_EQ(stream.mapped(), slow.changes_length);
  std::string joined;
  std::size_t in_start = 0;
  while (stream.next()) {
    ASSERT_EQ(stream.piece_offset(), joined.size());
    joined += stream.piece();
    const std::size_t stop = std::min(text.size(), in_start + detail::kFoldPieceBytes);
    const auto unit_end = std::lower_bound(slow.unit_ends.begin(), slow.unit_ends.end(), stop);
    ASSERT_NE(unit_end, slow.unit_ends.end());
    in_start = *unit_end;
    ASSERT_EQ(stream.map(joined.size()), in_start);  // the folded length so far maps to the input consumed
    for (std::size_t o = stream.piece_offset(); o < joined.size(); ++o)
      ASSERT_EQ(stream.map(o), slow.changes_length ? slow.map[o] : o) << "folded offset " << o;
  }
  EXPECT_EQ(in_start, text.size());
  EXPECT_EQ(joined, slow.text);
}

TEST(FoldFastPaths, AgreeWithTheSlowFolderOnShortTexts) {
  std::mt19937 rng(17);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_fold_text(rng, rng() % 40, round % 2 == 0);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    expect_folds_as_slow_twin(text);
  }
}

// Texts over several folding pieces, so that pieces end inside ASCII runs,
// inside characters of every length and inside ill-formed sequences.
TEST(FoldFastPaths, AgreeWithTheSlowFolderAcrossPieces) {
  std::mt19937 rng(23);
  for (const bool keep_length : {true, false}) {
    const std::string body = random_fold_text(rng, 60000, keep_length);
    SCOPED_TRACE(::testing::Message() << "keep_length " << keep_length);
    expect_folds_as_slow_twin(body);
    // Every kind of piece placed right across the first piece edge.
    for (const std::string& p : kFoldPieces)
      for (std::size_t back = 0; back <= p.size(); ++back) {
        std::string text(detail::kFoldPieceBytes - back, 'X');
        text += p;
        text += "Ab";
        expect_folds_as_slow_twin(text);
      }
  }
}

// The fast paths run over blocks of 64 bytes that stop short of the text's
// end; a character at every offset of a short text reaches every edge.
TEST(FoldFastPaths, CharactersAtEveryOffsetNearTheEnd) {
  for (const std::string& p : kFoldPieces)
    for (std::size_t before = 0; before < 140; ++before)
      for (std::size_t after = 0; after < 3; ++after) {
        std::string text(before, 'Q');
        text += p;
        text.append(after, 'q');
        expect_folds_as_slow_twin(text);
      }
}

}  // namespace
}  // namespace vk::search
