// Coreference: bare organisation names found again, aliases from definition
// clauses with their antecedents, and the mention scan.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include <vk/core/support/regex.hpp>
#include <vk/text/chars.hpp>

#include "../coreference.hpp"
#include "test_findings.hpp"

namespace vk::core::coreference {
namespace {

using testing::over;

Finding at(std::string_view text, std::string_view piece, std::string label, std::size_t from = 0) {
  const auto s = static_cast<std::uint32_t>(text.find(piece, from));
  return over(text, s, s + static_cast<std::uint32_t>(piece.size()), std::move(label));
}

CoreferenceData data(bool determiner = true) {
  CoreferenceData d;
  d.organization_suffixes = {"Inc.", "Ltd.", "AG"};
  d.definition_patterns.push_back(
      *compile_regex_with_flags("p", "\\((?:hereinafter|the)\\s+(?:the\\s+)?\"([^\"]+)\"\\)", "i"));
  vk::regex::Options insensitive;
  insensitive.case_insensitive = true;
  // Tried where its opening strings occur, as built from the rule data.
  d.definition_screen =
      LiteralScreen({{}}, {opening_literals("\\((?:hereinafter|the)\\s+(?:the\\s+)?\"([^\"]+)\"\\)", insensitive)});
  d.role_stop_terms = {"company", "seller"};
  d.legal_form_aliases = {"inc."};
  d.legal_form_alias_max_chars = 4;  // as built from these aliases
  if (determiner) d.org_determiner = *compile_limited_regex_text("(?i)(the\\s+(?:company|corporation|firm))\\s+$");
  return d;
}

std::vector<std::string> texts(const Findings& fs) {
  std::vector<std::string> out;
  for (const Finding& f : fs) out.push_back(f.text);
  return out;
}
using S = std::vector<std::string>;

// Both scans, the plain one and the one that looks for the name's rarest
// byte in the text, must report the same occurrences.
TEST(MentionScan, StandaloneOccurrencesOnly) {
  auto scan = [](std::string_view text, std::string_view name) {
    std::vector<std::size_t> plain;
    std::vector<std::size_t> probed;
    scan_mentions(text, name, [&](std::size_t s, std::size_t e) { plain.push_back(s); });
    scan_mentions(text, name, TextByteCounts(text), [&](std::size_t s, std::size_t e) { probed.push_back(s); });
    EXPECT_EQ(plain, probed) << text << " / " << name;
    const std::string_view names[] = {name};
    std::vector<std::size_t> together;
    const auto all = scan_all_mentions(text, names);
    for (const auto& [s, e] : all.front()) together.push_back(s);
    EXPECT_EQ(plain, together) << text << " / " << name;
    return plain;
  };
  using P = std::vector<std::size_t>;
  EXPECT_EQ(scan("Acme, Acmeco, xAcme, ACME, Acme.", "Acme"), (P{0, 27}));
  EXPECT_EQ(scan("Acme\xCC\x81 here", "Acme"), P{});  // a combining mark follows
  EXPECT_EQ(scan("Acme_x", "Acme"), P{0});           // the underscore is no word character
  EXPECT_EQ(scan("", "Acme"), P{});
  EXPECT_EQ(scan("aaa", "aa"), P{});
  EXPECT_EQ(scan("aa aa", "aa"), (P{0, 3}));
  // The rarest byte is not the first: candidates whose start would lie
  // before the scan position, overlapping ones, and one at the text's end.
  EXPECT_EQ(scan("Zaa aaZaa aaZa aaZ", "aaZ"), P{15});
  EXPECT_EQ(scan("xaZ aaZ aaaZ aaZ", "aaZ"), (P{4, 13}));
  EXPECT_EQ(scan("aZ", "aaZ"), P{});
  EXPECT_EQ(scan("Acme GmbH, Acme GmbH", "Acme GmbH"), (P{0, 11}));
  EXPECT_EQ(scan("Ma\u00efa M\u00e1ria Ma\u00efa", "Ma\u00efa"), (P{0, 13}));
}

// The counts are the text's, counted at the first question (a copy made
// before it counts on its own), and one set of counts serves scans of
// several name lists as counts of their own do.
TEST(MentionScan, ByteCountsSharedByScans) {
  const std::string text = "Acme Co, acme, Zed \xC3\xA9 Acme\x80 Zed Zed";
  const TextByteCounts counts(text);
  const TextByteCounts copy = counts;
  for (const int b : std::initializer_list<int>{'A', 'Z', 'e', ' ', 'q', 0xC3, 0x80}) {
    EXPECT_EQ(copy.count(static_cast<char>(b)), static_cast<std::uint64_t>(std::ranges::count(text, static_cast<char>(b))))
        << b;
  }
  EXPECT_EQ(counts.rarest("Zed"), 0u);      // 'Z' and 'd' thrice: the first of equals
  EXPECT_EQ(counts.rarest("Acme"), 0u);     // 'A' twice, 'c' and 'm' thrice
  EXPECT_EQ(counts.rarest("e\xC3Zq"), 3u);  // 'q' never
  const std::vector<std::vector<std::string_view>> lists = {{"Acme", "Zed"}, {"Co", "acme", "\xC3\xA9"}, {"Zed Zed"}};
  for (const auto& names : lists) EXPECT_EQ(scan_all_mentions(text, names, counts), scan_all_mentions(text, names));
}

// The counts of every byte value, read eight at a time, in texts of every
// length up to a few words (the bytes past the last eight counted one by
// one) and at every offset into a buffer.
TEST(MentionScan, ByteCountsOfEveryValue) {
  std::mt19937 rng(5);
  std::string buffer(300, '\0');
  for (char& c : buffer) c = static_cast<char>(rng() % 7 == 0 ? 0xFF : rng());
  for (std::size_t length = 0; length < 40; ++length) {
    for (std::size_t offset = 0; offset < 9; ++offset) {
      const std::string_view text = std::string_view(buffer).substr(offset, length * 7);
      const TextByteCounts counts(text);
      for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(counts.count(static_cast<char>(b)),
                  static_cast<std::uint64_t>(std::ranges::count(text, static_cast<char>(b))))
            << "byte " << b << " length " << text.size() << " offset " << offset;
      }
    }
  }
}

// The scan over many names finds, for each name, what its own scan
// finds, whether the names are looked for one by one, by one automaton or
// in the pass that decodes the text: names that begin with a word or with
// another character, names that are the leading word of others, repeated
// names, occurrences that overlap, combining marks, and text that is not
// well-formed UTF-8.
TEST(MentionScan, AllNamesInOnePassAsEachAlone) {
  const std::vector<std::string> pieces = {"Acme", " ", "Co", "-", "&", "(", "\"", "a", "aa", ".", "\n",
                                           "Ma\u00efa", "\xCC\x81", "Acme Co", "_", "1", "\u00e9t\u00e9", "Z"};
  std::mt19937 rng(48);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int parts = static_cast<int>(rng() % 40);
    for (int i = 0; i < parts; ++i) text += pieces[rng() % pieces.size()];
    // A stray continuation byte, in the texts long enough for one automaton too.
    if ((round % 10 == 0 || round % 100 == 3) && !text.empty())
      text[rng() % text.size()] = static_cast<char>(0x80 | (rng() % 64));
    // A text long enough for one automaton over many names.
    if (round % 100 == 1 || round % 100 == 3) text.resize(kMinAutomatonText + text.size(), '\n');
    std::vector<std::string> owned;
    // With many names against a short text they are found in one pass.
    const int count = round % 2 == 0 ? 1 + static_cast<int>(rng() % 6) : 150 + static_cast<int>(rng() % 50);
    for (int i = 0; i < count; ++i) {
      std::string name;
      const int name_parts = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < name_parts; ++k) name += pieces[rng() % pieces.size()];
      owned.push_back(std::move(name));
    }
    if (round % 3 == 0 && !owned.empty()) owned.push_back(owned.front());
    // Names the text cannot hold, more of them than it has bytes and
    // together too many bytes for one automaton over all names: the pass
    // that decodes the text runs (on ill-formed text too).
    if (round % 30 < 2) {
      for (int i = 0; i < 300; ++i) owned.push_back(std::string(240, 'q') + std::to_string(i));
    }
    const std::vector<std::string_view> names(owned.begin(), owned.end());
    const auto together = scan_all_mentions(text, names);
    ASSERT_EQ(together.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::vector<std::pair<std::size_t, std::size_t>> alone;
      scan_mentions(text, names[i], [&](std::size_t s, std::size_t e) { alone.emplace_back(s, e); });
      ASSERT_EQ(together[i], alone) << "round " << round << " text '" << text << "' name '" << names[i] << "'";
    }
  }
}

// Scans `text` for `owned` in the pass that decodes the text (with names
// the text does not hold, too many for a scan per name and too many bytes
// for one automaton) and expects each name's own scan's mentions; their
// number.
std::size_t found_by_decoding_pass_as_alone(const std::string& text, std::vector<std::string> owned) {
  for (int i = 0; i < 300; ++i) owned.push_back(std::string(240, 'q') + std::to_string(i));
  const std::vector<std::string_view> names(owned.begin(), owned.end());
  EXPECT_FALSE(mentions_by_automaton(text, names, TextByteCounts(text)));
  const auto together = scan_all_mentions(text, names);
  std::size_t found = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::vector<std::pair<std::size_t, std::size_t>> alone;
    scan_mentions(text, names[i], [&](std::size_t s, std::size_t e) { alone.emplace_back(s, e); });
    EXPECT_EQ(together[i], alone) << "name '" << names[i] << "'";
    found += alone.size();
  }
  return found;
}

// The pass that decodes the text looks a unit up only when some name's
// leading unit has its first byte and its length: words just below, at and
// above 64 bytes (lengths from 63 on share one mark), words that differ
// from a name's only in their first byte or length, and names that begin
// with a non-word character, several bytes long or not. Every ASCII
// character between two words, as the words' ends read them.
TEST(MentionScan, DecodingPassLooksUpEveryLeadingUnitOfAName) {
  std::vector<std::string> owned;
  std::string text;
  char filler = 'a';
  for (const std::size_t length : {std::size_t{62}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{90}}) {
    const std::string word = "W" + std::string(length - 1, filler++);
    owned.push_back(word);
    owned.push_back(word + " Co");
    text += word + " Co, " + word + "o, X" + word.substr(1) + ", " + word.substr(0, length - 1) + ". ";
  }
  owned.insert(owned.end(), {"\u00e9t\u00e9 Z", "\u2014 Co", "(Acme", "\u00e9t\u00e9"});
  text += "\u00e9t\u00e9 Z \u00e9t\u00e9x \u2014 Co \u2014Co (Acme) ((Acme \u00e9t\u00e9.";
  owned.insert(owned.end(), {"Ab", "Cd"});
  for (char c = 1; c < 0x7F; ++c) {
    text += std::string("Ab") + c + "Cd ";
    owned.push_back(std::string("Ab") + c + "Cd");
  }
  const std::size_t found = found_by_decoding_pass_as_alone(text, std::move(owned));
  // The ASCII letters and digits join the two words; every other character
  // leaves "Ab" and "Cd" standing alone, and each character's name once.
  EXPECT_EQ(found, 5u * 2 + 6 + 2 * (126 - 62) + 126);
}

// The pass that decodes the text walks the names a unit at a time from
// each place a mention may begin: many firms that share their leading
// words, names that are the leading units of others or end in the middle
// of a text word, names that end with a character that is no word
// character before a word (so the text's unit there is the name's but the
// boundary fails), units of several bytes, white space of other kinds
// between the words, and a name at the text's very end.
TEST(MentionScan, DecodingPassWalksNamesUnitByUnit) {
  std::vector<std::string> owned;
  std::string text;
  for (int i = 0; i < 60; ++i) {
    const std::string firm = "The " + std::string(1, static_cast<char>('A' + i % 26)) + "cme" + std::to_string(i) +
                             " Holdings";
    owned.push_back(firm);
    owned.push_back(firm + " Ltd.");
    text += firm + " Ltd. signed. Later " + firm + " paid; " + firm + "x and " + firm + " Ltd.x too.\n";
  }
  owned.insert(owned.end(), {"The", "The Acme0", "The\u00a0Acme0 Holdings", "Caf\u00e9 \u00c9t\u00e9", "Caf\u00e9",
                             "\u2014 Co", "Co.", "Acme0 Holdings Ltd."});
  text += "The\u00a0Acme0 Holdings Caf\u00e9 \u00c9t\u00e9s Caf\u00e9 \u00c9t\u00e9 \u2014 Co.Co. The Acme0 Holdings Ltd.";
  const std::size_t found = found_by_decoding_pass_as_alone(text, std::move(owned));
  EXPECT_GT(found, 150u);
}

// Names enough for one walk over all of them take each its own
// occurrences, as its own scan does, where occurrences of one name overlap
// (the scan goes on after the one it took, or one character after one
// without word boundaries) and where one name is repeated or holds another.
TEST(MentionScan, OverlappingOccurrencesOfManyNames) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"---- Acme --", {"--", "-", "Acme", "--"}},
      {".:.:.:. x.:.", {".:.", ":", ".:.:."}},
      {"aa aaa aa", {"aa", "a", "aa aa"}},
      {"\u00e9\u00e9\u00e9 \u00e9\u00e9", {"\u00e9\u00e9", "\u00e9"}},
      // Ill-formed text: a lone continuation or lead byte before a name is
      // no word character, and a name may begin with one.
      {"x\x80" "Acme \xC3" "Acme a\xE2\x82" "Acme\xC3 Acme", {"Acme", "\x80" "Acme", "\xC3" "Acme"}},
  };
  for (const auto& [short_text, own] : cases) {
    std::string text = short_text;
    text.resize(kMinAutomatonText + text.size(), '\n');
    std::vector<std::string_view> names(own.begin(), own.end());
    // Names the text does not hold raise the names' count.
    const std::vector<std::string> absent(40, "Zq");
    names.insert(names.end(), absent.begin(), absent.end());
    const auto together = scan_all_mentions(text, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::vector<std::pair<std::size_t, std::size_t>> alone;
      scan_mentions(text, names[i], [&](std::size_t s, std::size_t e) { alone.emplace_back(s, e); });
      EXPECT_EQ(together[i], alone) << "text '" << short_text << "' name '" << names[i] << "'";
    }
  }
}

// The walk of one automaton over all names is taken for many names on a
// long text only while the places of the names' rarest bytes, which bound
// the occurrences it reports, stay within two per byte of text: names that
// are suffixes of one another over one long word go to the other scans, and
// they find what each name's own scan finds.
TEST(MentionScan, AutomatonOnlyWhileItsReportsAreFew) {
  const std::string word(kMinAutomatonText, 'a');
  std::vector<std::string> chained;  // "aaa", "aaaa", ...
  for (std::size_t n = 3; n < 362; ++n) chained.push_back(std::string(n, 'a'));
  const std::vector<std::string> absent(40, "Zq");
  std::vector<std::string> absent_and_two = absent;  // two reports per byte at most
  absent_and_two.insert(absent_and_two.end(), {"aa", "aaa"});
  std::vector<std::string> absent_and_three = absent_and_two;
  absent_and_three.push_back("aaaa");
  struct Case {
    std::string what;
    std::string text;
    std::vector<std::string> names;
    bool automaton;
  };
  const std::vector<Case> cases = {
      {"absent names, long text", word, absent, true},
      {"absent names, short text", word.substr(1), absent, false},
      {"few names", word, {"Zq", "Qz"}, false},
      {"two reports per byte", word, absent_and_two, true},
      {"three reports per byte", word, absent_and_three, false},
      {"suffix-chained names", word, chained, false},
      {"suffix-chained names, ill-formed text", word + "\xff", chained, false},
      {"names of too many bytes", word, std::vector<std::string>(300, std::string(240, 'q')), false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string_view> names(c.names.begin(), c.names.end());
    EXPECT_EQ(mentions_by_automaton(c.text, names, TextByteCounts(c.text)), c.automaton) << c.what;
    const auto together = scan_all_mentions(c.text, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Of many names a sample: each own scan of a long word tests every byte.
      if (names.size() > 100 && i % 100 != 0) continue;
      std::vector<std::pair<std::size_t, std::size_t>> alone;
      scan_mentions(c.text, names[i], [&](std::size_t s, std::size_t e) { alone.emplace_back(s, e); });
      EXPECT_EQ(together[i], alone) << c.what << " name '" << names[i] << "'";
    }
  }
}

// Scans per name that go over the text block by block find what each
// name's scan of the whole text finds, also where an occurrence, an
// occurrence without word boundaries or overlapping occurrences straddle a
// block's end.
TEST(MentionScan, BlockEdges) {
  const std::vector<std::string> owned = {"Acme Co", "aa", "Ma\u00efa", "Co Acme", "\u00e9t\u00e9 Z", ".:."};
  const std::vector<std::string_view> names(owned.begin(), owned.end());
  const std::vector<std::string> pieces = {"Acme Co Acme Co", "aaaaa", "xAcme Co", "Ma\u00efaMa\u00efa Ma\u00efa",
                                           "Co Acme Co", "\u00e9t\u00e9 Z\u00e9t\u00e9 Z .", ".:.:.:."};
  for (const std::string& piece : pieces) {
    for (std::size_t shift = 0; shift <= piece.size() + 1; ++shift) {
      // The piece ends `shift` bytes after the first block's end and again
      // after the second's; the rest of the text holds none of the names.
      std::string text(kMentionScanBlock + shift - piece.size(), '-');
      text += piece;
      text.resize(2 * kMentionScanBlock + shift - piece.size(), '-');
      text += piece;
      text += " tail";
      const auto together = scan_all_mentions(text, names);
      for (std::size_t i = 0; i < names.size(); ++i) {
        std::vector<std::pair<std::size_t, std::size_t>> alone;
        scan_mentions(text, names[i], [&](std::size_t s, std::size_t e) { alone.emplace_back(s, e); });
        EXPECT_EQ(together[i], alone) << "piece '" << piece << "' shift " << shift << " name '" << names[i] << "'";
      }
    }
  }
}

// The walk from the places where a mention may start gives way to the walk
// over every byte when names run on over the same stretch from many starts,
// and both find what each name's own scan finds, up to the text's last byte.
TEST(MentionScan, WalkFromMentionStartsGivesWayOnLongRuns) {
  std::string run;
  for (int i = 0; i < 200; ++i) run += "- ";
  std::string text;
  while (text.size() < kMinAutomatonText) text += run + "x\n";
  text += run + "x";
  const std::vector<std::string> owned = {run + "x", "- x", "x", "- -", "Zq"};
  std::vector<std::string_view> names(owned.begin(), owned.end());
  const std::vector<std::string> absent(40, "Qz");
  names.insert(names.end(), absent.begin(), absent.end());
  ASSERT_TRUE(mentions_by_automaton(text, names, TextByteCounts(text)));
  const auto together = scan_all_mentions(text, names);
  for (std::size_t i = 0; i < owned.size(); ++i) {
    std::vector<std::pair<std::size_t, std::size_t>> alone;
    scan_mentions(text, names[i], [&](std::size_t s, std::size_t e) { alone.emplace_back(s, e); });
    EXPECT_EQ(together[i], alone) << "name '" << names[i] << "'";
  }
  EXPECT_EQ(together[0].back(), std::pair(text.size() - run.size() - 1, text.size()));
}

// The walk from the places where a mention may start finds mentions at the
// text's first and last bytes, and names that overlap there.
TEST(MentionScan, WalkFromMentionStartsAtTheTextsEnds) {
  const std::string text = "Acme Co" + std::string(kMinAutomatonText, ' ') + "x Acme Co";
  const std::vector<std::string> owned = {"Acme", "Acme Co", "Co", "e Co"};
  std::vector<std::string_view> names(owned.begin(), owned.end());
  const std::vector<std::string> absent(40, "Qz");
  names.insert(names.end(), absent.begin(), absent.end());
  ASSERT_TRUE(mentions_by_automaton(text, names, TextByteCounts(text)));
  const auto together = scan_all_mentions(text, names);
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(together[0], (Spans{{0, 4}, {text.size() - 7, text.size() - 3}}));
  EXPECT_EQ(together[1], (Spans{{0, 7}, {text.size() - 7, text.size()}}));
  EXPECT_EQ(together[2], (Spans{{5, 7}, {text.size() - 2, text.size()}}));
  EXPECT_EQ(together[3], Spans{});

  // Names that begin with many bytes, some beyond ASCII, so that the walk
  // finds the bytes that begin a name another way: what each name's own
  // scan finds, at both ends too.
  const std::string wide = "\u00dast\u00ed" + std::string(kMinAutomatonText, ' ') + "B Cx D E F G H \u00dast\u00ed";
  std::vector<std::string_view> wide_names = {"\u00dast\u00ed", "\u00das", "B", "Cx", "D", "E", "F", "G", "H", "\u00ed"};
  wide_names.insert(wide_names.end(), absent.begin(), absent.end());
  ASSERT_TRUE(mentions_by_automaton(wide, wide_names, TextByteCounts(wide)));
  const auto wide_together = scan_all_mentions(wide, wide_names);
  for (std::size_t i = 0; i < wide_names.size(); ++i) {
    Spans alone;
    scan_mentions(wide, wide_names[i], [&](std::size_t s, std::size_t e) { alone.emplace_back(s, e); });
    EXPECT_EQ(wide_together[i], alone) << "name '" << wide_names[i] << "'";
  }
  EXPECT_EQ(wide_together[0], (Spans{{0, 6}, {wide.size() - 6, wide.size()}}));

  // A place is passed over when its first two bytes spell no name and lead
  // nowhere: one-byte names (at the text's first and last bytes, before a
  // byte that continues another name or none), two-byte names, and places
  // whose second byte continues a name that the rest of the text breaks off.
  const std::vector<std::string> tails = {"Q", " Q", "xQ", "Qé", "QR", "QRS", "Q Q", "QRx"};
  const std::vector<std::string> short_owned = {"Q", "QR", "QRST", "R", "Q Q"};
  for (const std::string& tail : tails) {
    const std::string padded = tail + std::string(kMinAutomatonText, ' ') + "Q QR QRS\nR" + tail;
    std::vector<std::string_view> short_names(short_owned.begin(), short_owned.end());
    short_names.insert(short_names.end(), absent.begin(), absent.end());
    ASSERT_TRUE(mentions_by_automaton(padded, short_names, TextByteCounts(padded))) << tail;
    const auto short_together = scan_all_mentions(padded, short_names);
    for (std::size_t i = 0; i < short_owned.size(); ++i) {
      Spans alone;
      scan_mentions(padded, short_names[i], [&](std::size_t s, std::size_t e) { alone.emplace_back(s, e); });
      EXPECT_EQ(short_together[i], alone) << "tail '" << tail << "' name '" << short_names[i] << "'";
    }
  }
}

// Where the text, its ASCII letters lower-cased, begins with an opening string.
std::vector<std::size_t> opening_places(std::string_view text, const std::vector<std::string>& openings) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::vector<std::size_t> places;
  for (std::size_t p = 0; p < lower.size(); ++p) {
    if (std::ranges::any_of(openings, [&](const std::string& o) { return lower.compare(p, o.size(), o) == 0; }))
      places.push_back(p);
  }
  return places;
}

// Trying each pattern (with its flags) at the places of its opening strings
// finds what find_all finds in each text, whose places are at least
// `min_places`.
void expect_tries_as_find_all(const std::vector<std::pair<std::string, std::string>>& patterns,
                              const std::vector<std::string>& texts, std::size_t min_places = 0) {
  for (const auto& [pattern, flags] : patterns) {
    const CompiledRegex re = *compile_regex_with_flags("p", pattern, flags);
    vk::regex::Options options;
    options.case_insensitive = flags == "i";
    const std::vector<std::string> openings = opening_literals(pattern, options);
    ASSERT_FALSE(openings.empty()) << pattern;
    for (const std::string& text : texts) {
      const std::vector<std::size_t> places = opening_places(text, openings);
      ASSERT_GE(places.size(), min_places) << pattern;
      EXPECT_EQ(find_clauses_at(re, places, text), re.find_all(vk::regex::Input(text)))
          << "pattern " << pattern << " text '" << text.substr(0, 100) << "' of " << text.size() << " bytes";
    }
  }
}

// Appends `count` texts, each of fewer than `max_parts` pieces drawn at
// random (the generator seeded with `seed`).
void add_random_texts(std::vector<std::string>& texts, const std::vector<std::string>& pieces, int count,
                      unsigned max_parts, unsigned seed) {
  std::mt19937 rng(seed);
  for (int round = 0; round < count; ++round) {
    std::string text;
    const unsigned parts = rng() % max_parts;
    for (unsigned i = 0; i < parts; ++i) text += pieces[rng() % pieces.size()];
    texts.push_back(std::move(text));
  }
}

// The clauses found by trying a pattern only where its opening strings
// occur are find_all's over the whole text: clauses at the text's ends,
// clauses never closed, clauses inside clauses, matches that run over later
// openings, look-behind at the place tried, and places so dense that the
// rest is searched as find_all searches it.
TEST(DefinitionClauses, TriedAtOpeningsAsFoundByFindAll) {
  const std::vector<std::pair<std::string, std::string>> patterns = {
      {"\\((?:hereinafter|the)\\s+\"([^\"]+)\"\\)", "i"},
      {"\\(the\\s*[\"\u201e]([^\"\u201d]+)[\"\u201d]\\s*\\)", ""},
      {"hereinafter\\s+(?:referred\\s+to\\s+as\\s+)?\"([^\"]+)\"", "i"},
      {"\\bthe\\s+\"([^\"]*)\"", ""},
      {"\\(the[^)]*\\)", ""},
  };
  const std::vector<std::string> pieces = {"(", ")", "(the ", "(THE ", "\"", "Acme", " ", "\u201e", "\u201d",
                                           "hereinafter ", "Hereinafter ", "referred to as ", "x", "the ", "\n",
                                           // Invalid UTF-8: a lone lead byte, a cut sequence, a stray continuation.
                                           "\xC3", "\xE2\x80", "\x80"};
  std::vector<std::string> texts = {
      "",
      "(the",
      "(the \"Acme\")",
      "Acme Ltd (the \"Acme\")",
      "(the \"Acme\") and (hereinafter \"B\"",
      "(the \"(the \"Acme\")\")",
      "(the \"Acme (the \"B\") (the\u201eC\u201d) hereinafter \"D\"",
      "bathe \"x\" the \"\" xthe \"y\"",
  };
  // The tries give way at every place of a clause after a run of openings.
  for (std::size_t run = 60; run < 100; ++run) {
    std::string text;
    for (std::size_t i = 0; i < run; ++i) text += "(the ";
    texts.push_back(text + "(the \"Acme\") (the \"B\")");
  }
  add_random_texts(texts, pieces, 400, 60, 5);
  expect_tries_as_find_all(patterns, texts);
}

// Openings that end with the first byte of the white space after a short
// word: the tries there find what find_all finds, with white space of one
// byte and beyond ASCII (a no-break space, an ideographic space), the word
// inside longer words, in other cases, and next to invalid UTF-8.
TEST(DefinitionClauses, TriedAfterShortWordsAsFoundByFindAll) {
  const std::vector<std::pair<std::string, std::string>> patterns = {
      {"(?:in|di)\\s+seguito\\s+(?:detta\\s+)?[\"\u201c]([^\"\u201d]+)[\"\u201d]", "i"},
      {"(?:nachfolgend|im\\s+Folgenden)\\s+[\u201e\"]([^\"\u201c]+)[\"\u201c]", "i"},
  };
  const std::vector<std::string> pieces = {"in", "IN", "di", "im", "Im", "main", "nachfolgend", " ", "\t", "\u00a0",
                                           "\u3000", "\u2003", "\r\n", "seguito", "Folgenden", "detta ", "\"", "\u201c",
                                           "\u201d", "\u201e", "Acme", "x", "\xC2", "\xE2\x80", "\x80"};
  std::vector<std::string> texts = {"", "in seguito \"Acme\"", "di\u00a0seguito \u201cAcme\u201d",
                                    "im Folgenden \u201eAcme\u201c", "main seguito \"A\" in\u3000seguito \"B\""};
  add_random_texts(texts, pieces, 1500, 40, 17);
  expect_tries_as_find_all(patterns, texts);
}

// Openings that end with the first bytes of a class: the tries find what
// find_all finds for classes of white space with and without the line feed,
// space separators, classes whose case variants lie beyond ASCII (the
// Kelvin sign for "k", the long s for "s"), classes of four-byte
// characters, a class after an optional piece or in one branch of a choice,
// and a class of exactly as many first bytes as are listed; the texts hold
// every such character, ASCII only white space, and invalid UTF-8
// (surrogates, overlong and cut sequences, code points past the last).
TEST(DefinitionClauses, TriedAtClassFirstBytesAsFoundByFindAll) {
  const std::vector<std::pair<std::string, std::string>> patterns = {
      {"ab[^\\S\\n]+x", ""},
      {"abc\\p{Zs}+x", "i"},
      {"ab[ks]x", "i"},
      {"ab[k-l]+x", "i"},
      {"(?-u:ab\\s+x)", "i"},
      {"ab[\\x{1F600}-\\x{1F64F}]x", ""},
      {"ab[\\x{FFF0}-\\x{10FFFF}]x", ""},
      {"x?ab\\s+x", "i"},
      {"ab(?:cd)?\\s+?x", "i"},
      {"(?:ab\\s|xyz)+q", "i"},
      {"ab[\\t\\n\\v\\f\\r \\x{85}\\x{1680}\\x{2000}\\x{3000}]x", ""},
  };
  const std::vector<std::string> pieces = {
      "ab", "AB", "aB", "abc", "cd", "x", "X", "xyz", "q", "k", "K", "\u212a", "s", "S", "\u017f", "l", "L", "\t",
      "\n", "\v", "\f", "\r", " ", "\u0085", "\u00a0", "\u1680", "\u2000", "\u200a", "\u2028", "\u202f", "\u205f",
      "\u3000", "\U0001F600", "\U0001F64F", "\U00010000", "\U0010FFFF", "\uFFF0", "\uFFFD",
      // Invalid UTF-8: a lone lead byte, a cut sequence, a stray continuation,
      // a surrogate, an overlong form, a code point past the last.
      "\xC2", "\xE2\x80", "\x80", "\xED\xA0\x80", "\xC0\xA0", "\xE0\x80\xA0", "\xF4\x90\x80\x80", "\xF0\x9F"};
  std::vector<std::string> texts = {"", "ab x", "AB\u3000x", "ab\u212ax", "ab\u017fX", "ab\U0001F600x"};
  add_random_texts(texts, pieces, 3000, 24, 23);
  expect_tries_as_find_all(patterns, texts);
}

// Tries that read on to the text's end, an opening repeated and never
// closed, give way to one search of the rest once they have read more than
// the text (the texts are longer than the reads' allowance, so it happens
// after the second try), with find_all's clauses all the same: a closed
// clause before the run, after it, inside it, at either end of the text,
// clauses inside clauses, openings in other cases and next to invalid
// UTF-8.
TEST(DefinitionClauses, TriesThatReadOnGiveWayToOneSearch) {
  const std::vector<std::pair<std::string, std::string>> patterns = {
      {"d\u00e1le\\s+jen\\s+[\u201e\"]([^\"]+)\"", "i"},
      {"\\(d\u00e1le\\s+jen\\s+[\u201e\"]([^\"]+)\"\\)", "i"},
  };
  const std::string open = "(d\u00e1le jen \u201e" + std::string(60, 'x') + " ";
  std::string run;
  while (run.size() < 3 * kOpeningReadAllowance) run += open;
  const std::string closed = "(d\u00e1le jen \"Acme\")";
  const std::vector<std::string> texts = {
      run,
      closed + run,
      run + closed,
      run + closed + run,
      "x" + closed + " " + run + " " + closed + run + closed,
      run + "(d\u00e1le jen \"(d\u00e1le jen \"B\")\")" + run,
      run + "D\u00c1LE JEN \"Acme\"" + run + "D\u00e1le Jen \"B\")",
      "\xC3" + run + "\xE2\x80(d\u00e1le jen \"Acme\")\x80" + run + "d\u00e1le jen \xE2\x80",
      run + "d\u00e1le jen \"",
  };
  // Each text holds places enough for the tries to read past the bound.
  expect_tries_as_find_all(patterns, texts, 3);
}

// The bytes read run out at each try in turn: an opening of three bytes
// repeated, each try reading on to a quote that closes no clause, as far
// away as `gap` says, then one of the tails. As the gap grows the reads
// run out at the last try of the run (the rest then searched from inside
// that opening's character), then at each earlier one; for gaps just short
// of that, at a try in the tail: right before a clause, at a clause that
// holds another, at a clause of many openings, at a try that reads on and
// fails, at the text's last opening, next to invalid UTF-8.
TEST(DefinitionClauses, ReadsRunOutAtEachTry) {
  const std::string open = "\u201e";
  const std::vector<std::pair<std::string, std::string>> patterns = {
      {open + "([^\"]+)\"\\)", ""},
      {open + "\\s*([^\"]+)\"\\)", "i"},
  };
  const std::vector<std::string> tails = {
      open + "A\")",
      open + open + "B\") " + open + "C\")",
      open + "D " + open + "E\") F\")",
      open + std::string(300, 'z') + "\"q " + open + "G\")",
      "x " + open,
      "\x80" + open + "H\")\xE2\x80",
      open + "I " + open + "J " + open + "K\")" + open,
  };
  std::string run;
  for (int i = 0; i < 4; ++i) run += open + std::string(40, 'x');
  std::vector<std::string> texts;
  auto add = [&](std::size_t gap) {
    for (const std::string& tail : tails) texts.push_back(run + std::string(gap, 'w') + "\"y " + tail);
  };
  for (std::size_t gap = 1200; gap <= 1700; ++gap) add(gap);
  for (std::size_t gap = 2000; gap <= 4600; gap += 13) add(gap);
  expect_tries_as_find_all(patterns, texts, 5);
}

// Clauses that open with a bracket and white space that may be left out
// (and one whose opening strings are cut short to fit): the screen finds
// the bracket (and the strings after it), and the tries there find what
// find_all finds, with the bracket at the text's start and
// end, brackets inside brackets and never closed, white space of every
// kind between the bracket and the words (one byte, two, three, and
// characters that share a first byte with white space but are none), and
// invalid UTF-8 right after the bracket.
TEST(DefinitionClauses, TriedAtOpeningBracketsAsFoundByFindAll) {
  const std::string quote_open = "[\"'\u201e\u00ab\u201a\u201c\u201d\u2018\u2019]";
  const std::string quote_close = "[\"'\u201c\u201d\u2018\u2019\u00bb]";
  const std::string body = "([^\"'\u201c\u201d\u2018\u2019\u00ab\u00bb]+)";
  const std::vector<std::pair<std::string, std::string>> patterns = {
      {"\\(\\s*(?:en\\s+adelante|en\\s+lo\\s+sucesivo|denominad[oa]s?\\s+en\\s+adelante|denominad[oa]s?)\\s*,?\\s*" +
           quote_open + body + quote_close + "\\s*\\)",
       "i"},
      // Without the bracket: a choice of more ways than the opening strings
      // hold, cut to fit.
      {"(?:en\\s+adelante|en\\s+lo\\s+sucesivo|denominad[oa]s?\\s+en\\s+adelante)\\s*,?\\s*" + quote_open + body +
           quote_close,
       "i"},
      {"\\(\\s*(?:la|el|las|los)\\s+" + quote_open + body + quote_close + "\\s*\\)", "i"},
      {"\\(\\s*ci-apr\u00e8s\\s+(?:d\u00e9nomm\u00e9e?s?|appel\u00e9e?s?)\\s+(?:la|le|les|l['\u2019])?\\s*"
       "[\u00ab\"'\u201e\u201a]([^\u00bb\"'\u201d]+)[\u00bb\"'\u201d]\\s*\\)",
       "i"},
      {"\\(\\s*[\u00ab\"'\u201e\u201a](?:la|le|les|l['\u2019])?\\s*([^\u00bb\"'\u201d]+)[\u00bb\"'\u201d]\\s*\\)", "i"},
      {"\\(\\s*[\"\u201e\u201a']([^\"\u201d\u2019']+)[\"\u201d\u2019']\\s*\\)", ""},
      {"\\((?:(?:together\\s+with\\s+its\\s+affiliates,\\s+)?the|hereinafter)\\s+[\"'\u201c\u2018]\\s*([^\"'\u201d\u2019]+?)"
       "\\s*[\"'\u201d\u2019]\\s+or\\s+[\"'\u201c\u2018]\\s*([^\"'\u201d\u2019]+?)\\s*[\"'\u201d\u2019]\\s*\\)",
       "i"},
  };
  const std::vector<std::string> pieces = {
      "(", "(", ")", " ", "\t", "\n", "\r\n", "\u00a0", "\u0085", "\u1680", "\u2003", "\u2028", "\u3000",
      // First bytes of white space that begin other characters.
      "\u00e9", "\u1e9e", "\u2019", "\u3042",
      "la ", "LA ", "el ", "los ", "en adelante", "EN  lo sucesivo", "denominada", "DENOMINADO\u017f en", "ci-apr\u00e8s ", "d\u00e9nomm\u00e9e ",
      "the ", "hereinafter ", "together with its affiliates, ", " or ", ", ", "\"", "'", "\u00ab", "\u00bb", "\u201e",
      "\u201a", "\u201c", "\u201d", "\u2018", "Acme", "x",
      // Invalid UTF-8: a lone lead byte, cut sequences of white space, a stray continuation.
      "\xC2", "\xE2\x80", "\xE3\x80", "\xE1\x9A", "\x80"};
  std::vector<std::string> texts = {
      "",
      "(",
      "( ",
      "(la \"Acme\")",
      "Acme (el \u00abAcme\u00bb)",
      "(\u00a0\u3000la\u2003\u201cA\u201d\u2028)(",
      "((\u00abAcme\u00bb)) (\"B\") (",
      "(en adelante, \u00abAcme\u00bb) (\u00ab(\u00abC\u00bb)\u00bb",
      "(the \"A\" or \"B\") (hereinafter 'C' or \u2018D\u2019 )",
      "(\xC2\xA0la \"A\") (\xC2 la \"A\") (\xE2\x80 \"A\") (\x80\"A\")",
  };
  add_random_texts(texts, pieces, 2500, 30, 31);
  expect_tries_as_find_all(patterns, texts);
}

// A piece of a pattern drawn at random from the shapes opening strings are
// made of: brackets, words, white space and classes with few or many first
// bytes, each maybe repeated (possibly no times), optional groups, choices
// with an empty or skippable branch, and zero-width parts before them.
std::string random_pattern_piece(std::mt19937& rng, int depth) {
  static const std::vector<std::string> atoms = {
      "\\(", "\\(", "\\[", "\\{", "la", "el", "x", "ab", "[a-d]", "[lx][ae]", "[0-9]", "[!-*]", "[:-@]",
      "\u00e9", "s", "k", "\u00ab", "\"", "[\"\u201e]", "[xy]", "\\s", "\\s", " ", "[ \\t]", "\u00a0", "\\w",
      ".", "[^)]", "[\u00e0-\u00ff]", "\\x{FFFD}", "[\\x{FFFD}x]"};
  static const std::vector<std::string> zero_width = {"\\b", "^", "(?<=\\()", "(?<!x)", "(?i)", "(?-i)"};
  static const std::vector<std::string> repeats = {"", "", "", "*", "+", "?", "*?", "{0,2}", "{1,2}", "{0}"};
  const unsigned kind = rng() % (depth > 0 ? 8 : 3);
  if (kind == 0) return zero_width[rng() % zero_width.size()];
  if (kind <= 2) return atoms[rng() % atoms.size()] + repeats[rng() % repeats.size()];
  const auto sequence = [&] {
    std::string s;
    for (unsigned n = 1 + rng() % 3; n > 0; --n) s += random_pattern_piece(rng, depth - 1);
    return s;
  };
  const std::string repeat = repeats[rng() % repeats.size()];
  switch (kind) {
    case 3:
    case 4: return "(?:" + sequence() + ")" + repeat;
    case 5: return "(" + sequence() + ")" + repeat;
    case 6: return "(?:" + sequence() + "|" + sequence() + ")" + repeat;
    default: return "(?i:" + sequence() + "|)" + repeat;
  }
}

// Patterns built at random, with and without case: wherever one matches
// (tried anchored at every byte of texts built at random, white space and
// case variants of every length, invalid UTF-8 included), the text there
// begins with one of its opening strings, and the tries at those places
// find what find_all finds.
TEST(DefinitionClauses, RandomPatternsMatchOnlyAtOpeningPlaces) {
  const std::vector<std::string> pieces = {
      "(", "(", "[", "{", ")", " ", "\t", "\n", "\u00a0", "\u3000", "\u2003", "\u1680", "\u0085", "la", "LA", "el",
      "x", "X", "ab", "AB", "s", "\u017f", "k", "K", "\u212a", "\u00e9", "\u00c9", "\u00ab", "\"", "\u201e", "y",
      "\ufffd", "0", "7", "!", "*", ":", "@", "\xC2", "\xE2\x80", "\xFF", "\x80"};
  std::mt19937 rng(41);
  std::size_t with_openings = 0;
  std::size_t matched = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string pattern = rng() % 2 == 0 ? "\\(" : "";
    // Now and then skips enough in a row that their strings are cut to fit.
    static const std::vector<std::string> skips = {"[0-9]*", "[!-*]*", "[:-@]?", "\\s*", "[a-d]*", "(?:la|el)?"};
    if (rng() % 4 == 0) {
      for (unsigned n = 4 + rng() % 5; n > 0; --n) pattern += skips[rng() % skips.size()];
    }
    for (unsigned n = 1 + rng() % 4; n > 0; --n) pattern += random_pattern_piece(rng, 2);
    const std::string flags = rng() % 2 == 0 ? "i" : "";
    const auto re = compile_regex_with_flags("p", pattern, flags);
    if (!re) continue;
    vk::regex::Options options;
    options.case_insensitive = flags == "i";
    const std::vector<std::string> openings = opening_literals(pattern, options);
    if (openings.empty()) continue;
    ++with_openings;
    std::vector<std::string> texts;
    add_random_texts(texts, pieces, 24, 24, static_cast<unsigned>(round));
    for (const std::string& text : texts) {
      const std::vector<std::size_t> places = opening_places(text, openings);
      for (std::size_t at = 0; at <= text.size(); ++at) {
        if (!re->search(vk::regex::Input(text, at, text.size(), vk::regex::Anchored::Yes))) continue;
        ++matched;
        ASSERT_TRUE(std::ranges::binary_search(places, at))
            << "pattern " << pattern << " flags " << flags << " text '" << text << "' at " << at;
      }
      ASSERT_EQ(find_clauses_at(*re, places, text), re->find_all(vk::regex::Input(text)))
          << "pattern " << pattern << " flags " << flags << " text '" << text << "'";
    }
  }
  EXPECT_GT(with_openings, 1000u);
  EXPECT_GT(matched, 5000u);
}

// The literals a screen holds for one pattern each.
std::vector<bool> occurring_literals(std::string_view text, const std::vector<std::string>& literals) {
  std::vector<std::vector<std::string>> per_pattern;
  for (const std::string& literal : literals) per_pattern.push_back({literal});
  const LiteralScreen screen(per_pattern);
  const std::vector<bool> sorted = screen.occurring(text);
  std::vector<bool> out;
  for (const std::string& literal : literals) {
    out.push_back(sorted[static_cast<std::size_t>(std::ranges::find(screen.literals(), literal) -
                                                  screen.literals().begin())]);
  }
  return out;
}

// The literal screen finds what a search of the whole lower-cased text
// finds: ASCII case aside, bytes beyond ASCII as they are, literals that
// straddle a block's end, one inside another, a last block shorter than
// the others, and a literal longer than the text.
TEST(LiteralScreen, FindsWhatTheLoweredTextHolds) {
  const std::vector<std::string> literals = {"hereinafter", "d\u00e1le", "(d\u00e1le", "zwan", "\u212a", "jen\"",
                                             "after"};
  auto naive = [&](std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::vector<bool> out;
    for (const std::string& l : literals) out.push_back(lower.find(l) != std::string::npos);
    return out;
  };
  std::vector<std::string> texts = {"",
                                    "HEREINAFTER",
                                    "HereinAfter and (D\u00e1le",
                                    "D\u00c1LE jen\"",
                                    "ZWANY \u212a",
                                    "hereinafte r, zwa n",
                                    std::string(kLiteralScanBlock, 'Q')};
  // A last block shorter than the others: its bytes alone are walked, not
  // what the block before left after them ("here" then "inafter").
  texts.push_back("XXXXinafter" + std::string(kLiteralScanBlock - 11, '-') + "HERE");
  for (const std::string& piece : {std::string("Hereinafter"), std::string("(D\u00e1le")}) {
    for (std::size_t shift = 0; shift <= piece.size(); ++shift) {
      // The piece ends `shift` bytes after the first block's end.
      std::string text(kLiteralScanBlock + shift - piece.size(), '-');
      text += piece;
      text += " tail";
      texts.push_back(std::move(text));
    }
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(occurring_literals(text, literals), naive(text)) << text.substr(0, 40) << " of " << text.size();
  }
  // A literal longer than a block, and one longer than the text.
  const std::vector<std::string> long_ones = {std::string(kLiteralScanBlock + 3, 'q'), "hereinafter"};
  EXPECT_EQ(occurring_literals("x" + std::string(kLiteralScanBlock + 3, 'Q'), long_ones), (std::vector<bool>{true, false}));
  EXPECT_EQ(occurring_literals("HEREINAFTER", long_ones), (std::vector<bool>{false, true}));
}

// A pattern is searched unless the screen knows its literals and the text
// holds none of them: patterns without literals, past the screen's end, and
// with several literals of which one occurs.
TEST(LiteralScreen, PatternsThatMayMatch) {
  const LiteralScreen screen({{"hereinafter"}, {}, {"d\u00e1le", "zwan"}, {"zwan"}});
  struct Case {
    std::string text;
    std::vector<bool> searched;  // of five patterns
  };
  const Case cases[] = {
      {"", {false, true, false, false, true}},
      {"HEREINAFTER", {true, true, false, false, true}},
      {"ZWANY", {false, true, true, true, true}},
      {"D\u00e1le hereinafter", {true, true, true, false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(screen.may_match(c.text, 5), c.searched) << c.text;
  EXPECT_EQ(screen.may_match("", 2), (std::vector<bool>{false, true}));
  EXPECT_EQ(LiteralScreen().may_match("", 2), (std::vector<bool>{true, true}));
}

// With the literals of its patterns the alias search skips the patterns the
// text cannot match and finds what it finds without them.
TEST(AliasDefinitions, LiteralScreenKeepsTheResult) {
  CoreferenceData screened = data();
  screened.definition_patterns.push_back(*compile_regex_with_flags("p", "nachfolgend\\s+\"([^\"]+)\"", "i"));
  screened.definition_patterns.push_back(*compile_regex_with_flags("p", "\\(the\\s+\u201c([^\u201d]+)\u201d\\)", ""));
  const CoreferenceData plain = screened;
  vk::regex::Options insensitive;
  insensitive.case_insensitive = true;
  screened.definition_screen = LiteralScreen({
      required_literals("\\((?:hereinafter|the)\\s+(?:the\\s+)?\"([^\"]+)\"\\)", insensitive),
      required_literals("nachfolgend\\s+\"([^\"]+)\"", insensitive),
      required_literals("\\(the\\s+\u201c([^\u201d]+)\u201d\\)", {})});
  for (std::size_t p = 0; p < 3; ++p) ASSERT_FALSE(screened.definition_screen.of_pattern(p).empty());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Acme Holdings Inc. (hereinafter \"Acme\") agrees.", "Acme Holdings Inc."},
      {"Acme Holdings Inc. NACHFOLGEND \"Acme\" agrees.", "Acme Holdings Inc."},
      {"Acme Holdings Inc. (THE \u201cAcme\u201d) agrees.", "Acme Holdings Inc."},
      {"Acme Holdings Inc. (The \u201cHoldings\u201d) and (hereinafter \"Acme\")", "Acme Holdings Inc."},
      {"Acme Holdings Inc. agrees.", "Acme Holdings Inc."},
  };
  for (const auto& [text, antecedent] : cases) {
    const Findings findings = {at(text, antecedent, "organization")};
    auto with = find_alias_definitions(screened, text, findings);
    auto without = find_alias_definitions(plain, text, findings);
    ASSERT_TRUE(with && without) << text;
    EXPECT_EQ(*with, *without) << text;
  }
}

TEST(OrganizationMentions, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> orgs;  // organisation findings, by first occurrence
    S expected;
    S referents;
  };
  const std::vector<Case> cases = {
      {"later bare name", "Acme Holdings Inc. sells. Acme Holdings buys.", {"Acme Holdings Inc."}, {"Acme Holdings"},
       {"Acme Holdings Inc."}},
      {"comma before the suffix", "Acme Holdings, Inc. sells. Acme Holdings buys.", {"Acme Holdings, Inc."},
       {"Acme Holdings"}, {"Acme Holdings, Inc."}},
      {"two units are too short", "AB Inc. sells. AB buys.", {"AB Inc."}, {}, {}},
      {"differing texts: the name is the referent", "Acme Inc. and Acme Ltd. and Acme.", {"Acme Inc.", "Acme Ltd."},
       {"Acme"}, {"Acme"}},
      {"one text twice stays the referent", "Acme Inc. and Acme.", {"Acme Inc.", "Acme Inc."}, {"Acme"},
       {"Acme Inc."}},
      {"the first text again after another: still the name", "Acme Inc. and Acme Ltd. and Acme.",
       {"Acme Inc.", "Acme Ltd.", "Acme Inc."}, {"Acme"}, {"Acme"}},
      {"determiner phrase joins the mention", "Acme Holdings Inc. sells. Then the company Acme Holdings buys.",
       {"Acme Holdings Inc."}, {"the company Acme Holdings"}, {"Acme Holdings Inc."}},
      {"word character before the determiner", "Acme Holdings Inc. sells. xthe company Acme Holdings buys.",
       {"Acme Holdings Inc."}, {"Acme Holdings"}, {"Acme Holdings Inc."}},
      {"determiner outside the window",
       "Acme Holdings Inc. sells. the company                                        Acme Holdings buys.",
       {"Acme Holdings Inc."}, {"Acme Holdings"}, {"Acme Holdings Inc."}},
  };
  const CoreferenceData d = data();
  for (const Case& c : cases) {
    Findings findings;
    for (const std::string& o : c.orgs) findings.push_back(at(c.text, o, "organization"));
    auto out = find_organization_mentions(d, c.text, findings);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(texts(*out), c.expected) << c.name;
    S referents;
    for (const Finding& f : *out) {
      referents.push_back(f.referent.value_or(""));
      EXPECT_EQ(f.source, FindingSource::Coreference);
      EXPECT_DOUBLE_EQ(f.score, 0.9);
      EXPECT_EQ(f.label, "organization");
    }
    EXPECT_EQ(referents, c.referents) << c.name;
  }
}

// The bare name comes from the first suffix, in the list's order, that
// leaves one: suffixes that end in the same byte, one that leaves too short
// a name before one that does not, suffixes ending in a non-ASCII byte, and
// an empty suffix, which every text ends with.
TEST(OrganizationMentions, FirstSuffixInOrderThatLeavesAName) {
  struct Case {
    const char* name;
    std::string org;
    std::string mention;  // the later standalone text, found when expected
    bool found;
  };
  const std::vector<Case> cases = {
      {"longer suffix first", "Acme Co. Inc.", "Acme", true},
      {"longer suffix leaves too little, the next one does", "AB Co. Inc.", "AB Co.", true},
      {"same last byte, later in the list", "Beta Holdings Ltd.", "Beta Holdings", true},
      {"suffix with non-ASCII letters", "Gamma sp\xC3\xB3\xC5\x82ka z o.o.", "Gamma", true},
      {"suffix ending in a non-ASCII byte", "Delta Gesellschaft f\xC3\xBCr Ma\xC3\x9F", "Delta Gesellschaft", true},
      {"no suffix but the empty one", "Epsilon Werke", "Epsilon Werke", true},
      {"empty suffix leaves too little", "Ze", "Ze", false},
  };
  CoreferenceData d = data(false);
  d.organization_suffixes = {"Co. Inc.", "Inc.", "Ltd.", "sp\xC3\xB3\xC5\x82ka z o.o.", "f\xC3\xBCr Ma\xC3\x9F", ""};
  for (const Case& c : cases) {
    const std::string text = c.org + " signed. Later " + c.mention + " paid.";
    auto out = find_organization_mentions(d, text, Findings{at(text, c.org, "organization")});
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(texts(*out), c.found ? S{c.mention} : S{}) << c.name;
    if (c.found && !out->empty()) {
      EXPECT_EQ((*out)[0].start, text.rfind(c.mention)) << c.name;
    }
  }
}

TEST(OrganizationMentions, OccupiedSpans) {
  const std::string sentence = "Acme Holdings Inc. and Acme Holdings and Acme Holdings";
  // After plain sentences of every length in the table, so that some of the
  // spans start before the offset 2^16 and some after it.
  for (const std::uint32_t lead : {0u, (1u << 16) - 30, (1u << 16) - 20, (1u << 16) - 5, 1u << 16}) {
    std::string text;
    while (text.size() < lead) text += "Some words here. ";
    text.resize(lead);
    text += sentence;
    Findings findings = {at(text, "Acme Holdings Inc.", "organization")};
    // An existing finding touching the second occurrence leaves it; one
    // overlapping the third by one byte blocks it.
    findings.push_back(over(text, lead + 19, lead + 23, "other"));
    findings.push_back(over(text, lead + 53, lead + 54, "other"));
    auto out = find_organization_mentions(data(), text, findings);
    ASSERT_TRUE(out) << lead;
    ASSERT_EQ(out->size(), 1u) << lead;
    EXPECT_EQ((*out)[0].start, lead + 23) << lead;
  }
  const std::string text = sentence;
  Finding custom = at(text, "Acme Holdings Inc.", "organization");
  custom.source_detail = SourceDetail::CustomRegex;
  const auto out = find_organization_mentions(data(), text, Findings{custom});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->empty());
}

TEST(OrganizationMentions, OverlapWithFarReachingFindingsAndEarlierMentions) {
  // A finding that starts long before a mention still blocks it when it
  // reaches over it, though a later finding ends before the mention.
  const std::string reach = "Acme Holdings Inc. xx yy and Acme Holdings";
  auto out = find_organization_mentions(
      data(), reach,
      Findings{at(reach, "Acme Holdings Inc.", "organization"), over(reach, 19, 42, "other"), at(reach, "yy", "other")});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->empty());
  // A mention of one name blocks an overlapping mention of another; the
  // names go in byte order, whatever the order of their findings, and the
  // one that sorts first takes the overlapping place.
  for (const std::string& two : {std::string("Acme Holdings Inc. and Holdings Beta AG. Acme Holdings Beta here."),
                                 std::string("Holdings Beta AG and Acme Holdings Inc. Acme Holdings Beta here.")}) {
    Findings orgs = {at(two, "Acme Holdings Inc.", "organization"), at(two, "Holdings Beta AG", "organization")};
    std::ranges::sort(orgs, {}, &Finding::start);
    out = find_organization_mentions(data(), two, orgs);
    ASSERT_TRUE(out) << two;
    EXPECT_EQ(texts(*out), S{"Acme Holdings"}) << two;
    ASSERT_EQ(out->size(), 1u) << two;
    EXPECT_EQ((*out)[0].start, two.find("Acme Holdings Beta")) << two;
  }
}

std::string repeated(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}
std::string euros(std::size_t n) { return repeated("\xE2\x82\xAC", n); }
std::string emoji(std::size_t n) { return repeated("\xF0\x9F\x98\x80", n); }

TEST(AliasDefinitions, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::string antecedent;
    std::string label;
    S aliases;
  };
  const std::string gap200(200 - 1, ' ');
  const std::vector<Case> cases = {
      {"containment", "Acme Holdings Inc. (hereinafter \"Acme\") agrees.", "Acme Holdings Inc.", "organization", {"Acme"}},
      {"person surname", "John Smith (hereinafter \"Smith\") agrees.", "John Smith", "person", {"Smith"}},
      {"initials", "Global Widget Corporation (hereinafter \"GWC\")", "Global Widget Corporation", "organization",
       {"GWC"}},
      {"abbreviation", "Deutsche Kreditbank AG (hereinafter \"DKB\")", "Deutsche Kreditbank AG", "organization", {"DKB"}},
      {"no abbreviation for persons", "Deutsche Kreditbank (hereinafter \"DKB\")", "Deutsche Kreditbank", "person", {}},
      {"role stop term", "Acme Company Inc. (hereinafter \"Company\")", "Acme Company Inc.", "organization", {}},
      {"legal form alias", "Acme Inc. (hereinafter \"Inc.\")", "Acme Inc.", "organization", {}},
      {"one character", "Acme Inc. (hereinafter \"A\")", "Acme Inc.", "organization", {}},
      {"unrelated", "Acme Inc. (hereinafter \"Buyer\")", "Acme Inc.", "organization", {}},
      {"semicolon between", "Acme Inc.; (hereinafter \"Acme\")", "Acme Inc.", "organization", {}},
      {"sentence end between", "Acme Inc. Then. The (hereinafter \"Acme\")", "Acme Inc.", "organization", {}},
      {"full stop then blanks only", "Acme Inc and. (hereinafter \"Acme\")", "Acme Inc", "organization", {}},
      {"full stop before a lowercase word", "Acme Inc, resp. ltd (hereinafter \"Acme\")", "Acme Inc", "organization",
       {"Acme"}},
      {"gap of 200 units", "Acme Inc." + gap200 + " (the \"Acme\")", "Acme Inc.", "organization", {"Acme"}},
      {"gap of 201 units", "Acme Inc. " + gap200 + " (the \"Acme\")", "Acme Inc.", "organization", {}},
      // Units, not bytes: three-byte characters count one unit, four-byte ones two.
      {"gap of 200 units in 599 bytes", "Acme Inc." + euros(199) + " (the \"Acme\")", "Acme Inc.", "organization",
       {"Acme"}},
      {"gap of 201 units in 602 bytes", "Acme Inc." + euros(200) + " (the \"Acme\")", "Acme Inc.", "organization", {}},
      {"gap of 200 units in 398 bytes", "Acme Inc." + emoji(99) + "a (the \"Acme\")", "Acme Inc.", "organization",
       {"Acme"}},
      {"gap of 201 units in 401 bytes", "Acme Inc." + emoji(100) + " (the \"Acme\")", "Acme Inc.", "organization", {}},
      // A legal form alias is matched without white space: the longest has as
      // many characters as the candidate has non-white ones.
      {"legal form alias with blanks", "Acme I n c. (hereinafter \"I n c.\")", "Acme I n c.", "organization", {}},
      {"one character more than a legal form", "Acme I n c.x (hereinafter \"I n c.x\")", "Acme I n c.x",
       "organization", {"I n c.x"}},
      // Initials take as many words as they have letters.
      {"initials of every word", "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Ag (hereinafter \"ABGDEZETA\")",
       "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Ag", "person", {"ABGDEZETA"}},
      {"initials longer than the words", "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Ag (hereinafter \"ABGDEZETAX\")",
       "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Ag", "person", {}},
      {"gap of 801 bytes", "Acme Inc." + euros(267) + " (the \"Acme\")", "Acme Inc.", "organization", {}},
      // The limits, each at its edge: two characters make a candidate (here
      // accepted as initials), three are contained either way, and an
      // abbreviation has at most eight letters.
      {"two-character initials", "Acme Holdings Ltd (the \"AH\")", "Acme Holdings Ltd", "organization", {"AH"}},
      {"three characters contained", "Acme Holdings Ltd (the \"Acm\")", "Acme Holdings Ltd", "organization",
       {"Acm"}},
      {"two characters not contained", "Acme Holdings Ltd (the \"Ac\")", "Acme Holdings Ltd", "organization", {}},
      {"contains a three-character antecedent", "Acm (the \"Acme\")", "Acm", "organization", {"Acme"}},
      {"contains a two-character antecedent", "Ac (the \"Acme\")", "Ac", "organization", {}},
      {"abbreviation of eight letters", "Deutsche Kreditbank AG (hereinafter \"DEUTKRED\")", "Deutsche Kreditbank AG",
       "organization", {"DEUTKRED"}},
      {"abbreviation of nine letters", "Deutsche Kreditbank AG (hereinafter \"DEUTKREDI\")", "Deutsche Kreditbank AG",
       "organization", {}},
  };
  const CoreferenceData d = data();
  for (const Case& c : cases) {
    Findings findings = {at(c.text, c.antecedent, c.label)};
    auto out = find_alias_definitions(d, c.text, findings);
    ASSERT_TRUE(out) << c.name << ": " << out.error().message();
    S names;
    for (const MentionEntry& e : *out) {
      names.push_back(e.name);
      EXPECT_EQ(e.label, c.label);
      EXPECT_EQ(e.referent, c.antecedent);
    }
    EXPECT_EQ(names, c.aliases) << c.name;
  }
}

TEST(AliasDefinitions, AntecedentWalk) {
  const CoreferenceData d = data();
  // A nearer date is passed over; the organisation still is the antecedent.
  const std::string text = "Acme Inc. of 1 May 2020 (hereinafter \"Acme\") and Acme (the \"Acme\")";
  Findings findings = {at(text, "Acme Inc.", "organization"), at(text, "1 May 2020", "date")};
  auto out = find_alias_definitions(d, text, findings);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 1u);  // the second definition of the same pair adds nothing
  // The same alias for a person and an organisation gives two entries.
  const std::string two = "Acme Inc. (the \"Acme\") and Acme Smith (the \"Acme\")";
  out = find_alias_definitions(d, two, Findings{at(two, "Acme Inc.", "organization"), at(two, "Acme Smith", "person")});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 2u);
  // Each clause weighs its alias against its own antecedent: the party
  // before one clause is not the next clause's.
  const std::string parties = "Acme Inc. (the \"Acme\") and Bolt Works Ltd. (the \"Bolt\"), Acme Inc. (the \"Bolt\")";
  out = find_alias_definitions(d, parties,
                               Findings{at(parties, "Acme Inc.", "organization"),
                                        at(parties, "Bolt Works Ltd.", "organization"),
                                        at(parties, "Acme Inc.", "organization", 30)});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (std::vector<MentionEntry>{{"Acme", "organization", "Acme Inc."},
                                             {"Bolt", "organization", "Bolt Works Ltd."}}));
  // Findings after the clause and one reaching into it are passed over, also
  // when listed before the antecedent.
  const std::string later = "Acme Inc. of May (hereinafter \"Acme\") with Bob Smith";
  out = find_alias_definitions(d, later,
                               Findings{at(later, "Bob Smith", "person"), at(later, "May (here", "date"),
                                        at(later, "Acme Inc.", "organization"), over(later, 17, 17, "other")});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0].referent, "Acme Inc.");
  Finding custom = at(text, "Acme Inc.", "organization");
  custom.source_detail = SourceDetail::CustomDenyList;
  out = find_alias_definitions(d, text, Findings{custom});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->empty());
}

// Two lists give what their concatenation gives, whatever order each list
// is in: at equal starts the walk back meets the findings of the second
// list first, and a person and an organisation over the same span each win
// in turn. Half the rounds have the findings in order of their starts, so
// that the first list is merged as it is read, its findings at a start
// before the second list's.
TEST(AliasDefinitions, TwoListsAsTheirConcatenation) {
  const CoreferenceData d = data();
  const std::string text = "Acme Smith (the \"Acme\") and Bo Li of Zed Ltd. (hereinafter \"Zed\"), Bo Li (the \"Li\")";
  const Findings all = {at(text, "Zed Ltd.", "organization"), at(text, "Acme Smith", "person"),
                        at(text, "Bo Li", "person"), at(text, "Acme Smith", "organization"),
                        at(text, "Bo Li", "person", 60), at(text, "Bo Li", "organization")};
  std::mt19937 rng(7);
  for (int round = 0; round < 120; ++round) {
    Findings shuffled = all;
    if (round % 60 > 0) std::ranges::shuffle(shuffled, rng);
    if (round >= 60) std::ranges::stable_sort(shuffled, {}, &Finding::start);
    for (std::size_t cut = 0; cut <= shuffled.size(); ++cut) {
      const std::span<const Finding> whole(shuffled);
      const auto split = find_alias_definitions(d, text, whole.first(cut), whole.subspan(cut));
      const auto joined = find_alias_definitions(d, text, whole);
      ASSERT_TRUE(split && joined);
      EXPECT_EQ(*split, *joined) << "round " << round << " cut " << cut;
    }
  }
}

// A clause met again is answered from what its first reading found: the
// groups must be those of a capture search over it, wherever it lies and
// whatever stands around it. The patterns' groups take part by what stands
// before and after the clause (a word character, a line start, the text's
// end), and the pieces around the clauses include characters of up to four
// bytes and ill-formed bytes whose answer turns on the fourth byte away
// from the clause.
TEST(AliasDefinitions, ClauseCapturesAsACaptureSearch) {
  const std::vector<CompiledRegex> patterns = {
      *compile_regex_with_flags("p", "(?:(\\b)|\\B)\\((?:the|hereinafter)\\s+\"([^\"]+)\"\\)(?:($)|(\\b)|\\B)", ""),
      *compile_regex_with_flags("p", "(^)?\\((?:hereinafter|the)\\s+(?:the\\s+)?\"([^\"]+)\"\\)(?:(\\w)|)", "im"),
      *compile_regex_with_flags("p", "\\((?:the|hereinafter)\\s+\"(\\w+)\"\\)", "i")};
  const std::vector<std::string> clauses = {"(the \"Seller\")", "(hereinafter \"Buyer\")", "(THE \"\xC3\xA9t\xC3\xA9\")",
                                            "(the \"a\")"};
  // Before and after the clauses: none, words, white space, line breaks, a
  // combining mark, letters of two and four bytes, a four-byte character
  // that is no letter, and ill-formed pieces of those.
  const std::vector<std::string> around = {"",       "a",          " ",          "\n",          "1",
                                           "\xC3\xA9", "\xCC\x81",  "\xF0\x9D\x90\x80", "\xF1\x9D\x90\x80",
                                           "\x9D\x90\x80", "\xF0\x9D\x90", "x\xF0\x9D\x90", ".", "_"};
  std::mt19937 rng(11);
  std::size_t answered_again = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // Mostly one clause again and again, so that its readings meet.
    const int count = 1 + static_cast<int>(rng() % 16);
    for (int i = 0; i < count; ++i) {
      text += around[rng() % around.size()];
      if (rng() % 2 == 0) text += around[rng() % around.size()];
      const std::string& clause = clauses[rng() % 4 == 0 ? rng() % clauses.size() : round % clauses.size()];
      spans.emplace_back(text.size(), text.size() + clause.size());
      text += clause;
    }
    if (rng() % 2 == 0) text += around[rng() % around.size()];
    ClauseCaptures memo(text);
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& [s, e] : spans) {
        for (std::size_t p = 0; p < patterns.size(); ++p) {
          const auto expected = patterns[p].captures(vk::regex::Input(text, s, e, vk::regex::Anchored::Yes));
          const auto got = memo.of(patterns[p], static_cast<std::uint32_t>(p), s, e);
          ASSERT_EQ(got.has_value(), expected.has_value()) << "round " << round << " at " << s << " pattern " << p;
          if (!got) continue;
          EXPECT_EQ(got->pattern, expected->pattern);
          EXPECT_EQ(got->groups, expected->groups) << "round " << round << " at " << s << " pattern " << p;
          answered_again += pass;
        }
      }
    }
  }
  // Each clause was read once and then answered from memory at least as often.
  EXPECT_GT(answered_again, 1000u);
}

// The bytes read around two spans can be the same bytes, split another way:
// "(aa)" at 0 followed by "(aa)" reads "(aa)(aa)", and so do "(aa)" at 4
// at the text's end and "(aa)(aa)" at 0. The first touches only the
// text's start, the second only its end, the third both and is longer, so
// none may take another's answer.
TEST(AliasDefinitions, ClauseCapturesTellTheTextsEdgesApart) {
  const std::vector<CompiledRegex> patterns = {
      *compile_regex_with_flags("p", "(\\A)?(?:\\(\\w+\\))+(\\z)?", ""),
      *compile_regex_with_flags("p", "(^)?(?:\\(\\w+\\))+($)?", "m")};
  struct Case {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
  };
  const std::vector<Case> cases = {
      {"(aa)(aa)", {{0, 4}, {4, 8}}},
      {"(a)(a)", {{0, 3}, {3, 6}}},
      {"(aa)(aa)(aa)", {{0, 4}, {4, 8}, {8, 12}}},
      {"(aa)(aa)", {{4, 8}, {0, 4}}},
      {"(aa)(aa)", {{0, 8}, {4, 8}}},
      {"(aa)(aa)", {{0, 4}, {0, 8}}},
  };
  for (const Case& c : cases) {
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      ClauseCaptures memo(c.text);
      for (const auto& [s, e] : c.spans) {
        const auto expected = patterns[p].captures(vk::regex::Input(c.text, s, e, vk::regex::Anchored::Yes));
        const auto got = memo.of(patterns[p], static_cast<std::uint32_t>(p), s, e);
        ASSERT_TRUE(expected.has_value());
        ASSERT_TRUE(got.has_value()) << c.text << " at " << s << " pattern " << p;
        EXPECT_EQ(got->groups, expected->groups) << c.text << " at " << s << " pattern " << p;
      }
    }
  }
}

// Two patterns whose clauses cover the same bytes each take their own
// groups: the whole name from the first, its two words from the second,
// for the clause written once and for the same clause again.
TEST(AliasDefinitions, TwoPatternsOverOneClause) {
  CoreferenceData d = data();
  d.definition_patterns.push_back(*compile_regex_with_flags("p", "\\(the\\s+\"(\\w+)\\s+(\\w+)\"\\)", ""));
  const std::vector<std::string> texts = {
      "Acme Holdings Inc. (the \"Acme Holdings\") agrees.",
      "Acme Holdings Inc. (the \"Acme Holdings\") and Acme Holdings Inc. (the \"Acme Holdings\") agree."};
  for (const std::string& text : texts) {
    const Findings findings = {at(text, "Acme Holdings Inc.", "organization")};
    auto out = find_alias_definitions(d, text, findings);
    ASSERT_TRUE(out) << text;
    EXPECT_EQ(*out, (std::vector<MentionEntry>{{"Acme Holdings", "organization", "Acme Holdings Inc."},
                                               {"Acme", "organization", "Acme Holdings Inc."},
                                               {"Holdings", "organization", "Acme Holdings Inc."}}))
        << text;
  }
}

TEST(AliasDefinitions, CheckFindingSpan) {
  const std::string text = "a\xF0\x9F\x98\x80" "b";
  EXPECT_EQ(check_finding_span(text, 1, 1).value(), 0u);
  EXPECT_EQ(check_finding_span(text, 1, 5).value(), 2u);
  EXPECT_EQ(check_finding_span(text, 3, 1).error(), CoreError::invalid_entity_span(3, 1));
  EXPECT_EQ(check_finding_span(text, 9, 10).error(), CoreError::byte_offset_out_of_bounds(9));
  EXPECT_EQ(check_finding_span(text, 2, 5).error(), CoreError::byte_offset_not_char_boundary(2));
  EXPECT_EQ(check_finding_span(text, 1, 9).error(), CoreError::byte_offset_out_of_bounds(9));
  EXPECT_EQ(check_finding_span(text, 1, 3).error(), CoreError::byte_offset_not_char_boundary(3));
  EXPECT_EQ(tokenize_name("global widget-corp. (x) a.b"), (S{"global", "widget", "corp"}));
}

// The name tokenizer as first written: each character decoded and looked
// up among the delimiters, its bytes appended to the token being built.
std::vector<std::string> tokenize_name_slowly(std::string_view text) {
  constexpr std::u32string_view kDelimiters = U"\t\n\r \"'(),-./:;";
  std::vector<std::string> tokens;
  std::string current;
  std::size_t chars = 0;
  auto flush = [&] {
    if (chars >= 2) tokens.push_back(current);
    current.clear();
    chars = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = vk::text::char_at(text, i);
    if (kDelimiters.find(c.cp) != std::u32string_view::npos) {
      flush();
    } else {
      current.append(text.substr(i, c.len));
      ++chars;
    }
    i += c.len;
  }
  flush();
  return tokens;
}

// The tokenizer agrees with its twin on generated names: every delimiter,
// tokens of one and of two characters, multibyte letters (one multibyte
// character alone is a token of one), ill-formed and overlong bytes (an
// overlong "/" is no delimiter), delimiters at either end and side by side.
TEST(AliasDefinitions, TokenizeNameAgreesWithItsTwin) {
  const std::vector<std::string_view> pieces = {
      "a", "bc", "Acme", "\t", "\n", "\r", " ", "\"", "'", "(", ")", ",", "-", ".", "/", ":", ";", "_", "&",
      "\u00e9", "\u0161t", "\u4e2d", "\U0001F600", "\xff", "\x80", "\xE2\x80", "\xC0\xAF", "\xC2\xA0", "\u2019"};
  std::mt19937 rng(3343);
  std::size_t tokens = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string name;
    for (auto length = rng() % 14; length > 0; --length) name += pieces[rng() % pieces.size()];
    const auto expected = tokenize_name_slowly(name);
    ASSERT_EQ(tokenize_name(name), expected) << "'" << name << "'";
    tokens += expected.size();
  }
  EXPECT_GT(tokens, 20000u);
}

// A span too long to stay within the limit is not counted: over every span
// of a text of one- to four-byte characters (and an ill-formed byte, which
// counts one unit) and every limit, the result is the plain count when that
// stays within the limit and some number above the limit otherwise.
TEST(AliasDefinitions, CheckFindingSpanStopsAtTheLimit) {
  const std::string text = "ab \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF" + emoji(3) + "xyz" + euros(4) + "q";
  std::vector<std::uint32_t> boundaries;
  for (std::uint32_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) boundaries.push_back(i);
  }
  const auto plain_units = [&](std::uint32_t from, std::uint32_t to) {
    std::uint32_t units = 0;
    for (std::size_t i = from; i < to;) {
      const auto c = vk::text::char_at(text, i);
      units += c.cp >= 0x10000 ? 2 : 1;
      i += c.len;
    }
    return units;
  };
  for (const std::uint32_t from : boundaries) {
    for (const std::uint32_t to : boundaries) {
      if (to < from) continue;
      const std::uint32_t units = plain_units(from, to);
      for (std::uint32_t limit = 0; limit <= 30; ++limit) {
        const auto got = check_finding_span(text, from, to, limit);
        ASSERT_TRUE(got) << from << ".." << to;
        if (units <= limit) {
          EXPECT_EQ(*got, units) << from << ".." << to << " limit " << limit;
        } else {
          EXPECT_GT(*got, limit) << from << ".." << to << " limit " << limit;
        }
      }
      EXPECT_EQ(check_finding_span(text, from, to).value(), units);
    }
  }
}

// Without an organisation or person finding no clause has an antecedent.
TEST(AliasDefinitions, NoPartyNoAliases) {
  const CoreferenceData d = data();
  const std::string text = "Acme Inc. (hereinafter \"Acme\") paid.";
  for (const char* label : {"location", "date", "email"}) {
    const auto out = find_alias_definitions(d, text, Findings{at(text, "Acme Inc.", label)});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->empty()) << label;
  }
  EXPECT_TRUE(find_alias_definitions(d, text, Findings{})->empty());
}

TEST(CoreferenceMentions, AliasesAndOrganisations) {
  const CoreferenceData d = data();
  const std::string text =
      "Acme Holdings Inc. (hereinafter \"the Company\") and John Smith (the \"Seller\"). Acme Holdings pays Smith.";
  Findings findings = {at(text, "Acme Holdings Inc.", "organization"), at(text, "John Smith", "person")};
  auto out = find_coreference_mentions(d, text, findings, 0.5);
  ASSERT_TRUE(out);
  EXPECT_EQ(texts(*out), (S{"Acme Holdings"}));  // role stop terms define no alias
  // Above 0.9 the organisation mentions are skipped.
  out = find_coreference_mentions(d, text, findings, 0.95);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->empty());
  const std::string aliased = "Acme Holdings Inc. (hereinafter \"Holdings\") and later Holdings pays.";
  out = find_coreference_mentions(d, aliased, Findings{at(aliased, "Acme Holdings Inc.", "organization")}, 0.97);
  ASSERT_TRUE(out);
  // Inside the antecedent, inside the clause and later: no overlap test here.
  EXPECT_EQ(texts(*out), (S{"Holdings", "Holdings", "Holdings"}));
  EXPECT_DOUBLE_EQ((*out)[0].score, 0.95);
  EXPECT_EQ((*out)[0].referent, "Acme Holdings Inc.");
}

}  // namespace
}  // namespace vk::core::coreference
