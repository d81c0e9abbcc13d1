#include <vk/core/anchored_text.hpp>

#include <gtest/gtest.h>
#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

#include <algorithm>
#include <optional>
#include <span>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace at = vk::core::anchored_text;
using at::TextSpan;

std::optional<std::string> covered(std::string_view text, std::optional<TextSpan> span) {
  if (!span) return std::nullopt;
  return std::string(text.substr(span->start, span->end - span->start));
}

TEST(AnchoredText, SpacingWalkers) {
  const std::string text = "a \t\u00a0b\n c";
  EXPECT_EQ(at::skip_inline_space(text, 1), 5u);  // space, tab, no-break space
  EXPECT_EQ(at::skip_inline_space(text, 6), 6u);  // stops at the line feed
  EXPECT_EQ(at::skip_space(text, 6), 8u);
  EXPECT_EQ(at::skip_inline_space_limited(text, 1, 2), 3u);
  EXPECT_EQ(at::skip_inline_space_back(text, 5), 1u);
  EXPECT_EQ(at::skip_inline_space_back(std::string_view("  x"), 2), 0u);
  EXPECT_EQ(at::step_back_inline_space(text, 5), 2u);  // two of the three spaces
  EXPECT_EQ(at::step_back_inline_space(std::string_view("a b"), 2), 1u);
  EXPECT_EQ(at::step_back_inline_space(std::string_view("ab"), 2), 2u);
  EXPECT_EQ(at::step_back_inline_space(std::string_view(" b"), 1), 0u);
  // A walker stops inside a character.
  EXPECT_EQ(at::skip_inline_space(text, 4), 4u);
  // Inline space is White_Space but line feed and carriage return, ASCII included.
  for (char32_t c = 0; c < 0x3100; ++c) {
    EXPECT_EQ(at::is_inline_space(c), c != '\n' && c != '\r' && vk::unicode::is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(AnchoredText, BoundaryTests) {
  struct Case {
    std::string text;
    std::size_t pos;
    bool date, amount, word_start, word_end;
  };
  const std::vector<Case> cases = {
      {"ab", 2, true, true, false, true},        // text end
      {"a)", 1, true, true, false, true},
      {"a}", 1, false, true, false, true},
      {"a_", 1, false, false, false, false},     // "_" is a word character
      {"a b", 1, true, true, false, true},
      {"\u00e9x", 2, false, false, false, false},  // after a non-ASCII letter
      {"-x", 1, false, false, true, false},
      {"x", 0, false, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at::at_date_boundary(c.text, c.pos), c.date) << c.text << " " << c.pos;
    EXPECT_EQ(at::at_amount_boundary(c.text, c.pos), c.amount) << c.text << " " << c.pos;
    EXPECT_EQ(at::at_word_start(c.text, c.pos), c.word_start) << c.text << " " << c.pos;
    EXPECT_EQ(at::at_word_end(c.text, c.pos), c.word_end) << c.text << " " << c.pos;
  }
  EXPECT_TRUE(at::at_word_start_in_mode("US$", 2, 1));
  EXPECT_FALSE(at::at_word_start_in_mode("USx", 2, 0));
}

TEST(AnchoredText, DayNumbers) {
  for (std::string_view yes : {"07", "7", "+7", "31", "1"}) EXPECT_TRUE(at::is_day_number(yes, 0, yes.size())) << yes;
  for (std::string_view no : {"0", "00", "32", "-7", "+", "-", "", "3a", "256"}) {
    EXPECT_FALSE(at::is_day_number(no, 0, no.size())) << no;
  }
  EXPECT_EQ(covered("12 March", at::match_day_at("12 March", 0)), "12");
  EXPECT_EQ(covered("x5", at::match_day_at("x5", 1)), "5");
  EXPECT_EQ(at::match_day_at("40", 0), std::nullopt);
  // Day before a month: a space is needed, an optional period, a word start.
  EXPECT_EQ(covered("5 March", at::match_day_before("5 March", 2)), "5");
  EXPECT_EQ(covered("am 15. März", at::match_day_before("am 15. März", 7)), "15");
  EXPECT_EQ(at::match_day_before("5March", 1), std::nullopt);
  EXPECT_EQ(at::match_day_before("x5 March", 3), std::nullopt);
  EXPECT_EQ(at::match_day_before(". March", 2), std::nullopt);
  EXPECT_EQ(at::match_day_before(" March", 1), std::nullopt);
  EXPECT_EQ(covered("15 de marzo", at::match_day_de_before("15 de marzo", 6)), "15 de");
  EXPECT_EQ(covered("15 DE marzo", at::match_day_de_before("15 DE marzo", 6)), "15 DE");
  EXPECT_EQ(at::match_day_de_before("de marzo", 3), std::nullopt);
  EXPECT_EQ(at::match_day_de_before("a de marzo", 5), std::nullopt);
}

TEST(AnchoredText, YearsAndTimes) {
  EXPECT_EQ(covered("2020)", at::match_year_at("2020)", 0)), "2020");
  EXPECT_EQ(at::match_year_at("2020a", 0), std::nullopt);
  EXPECT_EQ(at::match_year_at("20201", 0), std::nullopt);
  EXPECT_EQ(at::match_year_at("202", 0), std::nullopt);
  struct Case {
    std::string text;
    std::optional<std::size_t> end;
  };
  const std::vector<Case> cases = {
      {" 14:30", 6}, {"  9:05:59", 9}, {" 14:30:5", std::nullopt}, {" 14:3", std::nullopt},
      {" 14:30:", std::nullopt}, {", 14:30", std::nullopt}, {"14.30", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(at::match_time_after(c.text, 0), c.end) << c.text;
}

TEST(AnchoredText, DigitFollowsAndCapitalisation) {
  EXPECT_TRUE(at::digit_follows(", 2020", 0));
  EXPECT_TRUE(at::digit_follows(" de 2020", 0));
  EXPECT_TRUE(at::digit_follows(",\n2020", 0));
  EXPECT_FALSE(at::digit_follows(" be", 0));
  EXPECT_FALSE(at::digit_follows("", 0));
  EXPECT_TRUE(at::is_capitalized_or_closed("may be", "may", 3, false));
  EXPECT_TRUE(at::is_capitalized_or_closed("May be", "May", 3, true));
  EXPECT_FALSE(at::is_capitalized_or_closed("may be", "may", 3, true));
  EXPECT_FALSE(at::is_capitalized_or_closed("MAY be", "MAY", 3, true));
  EXPECT_TRUE(at::is_capitalized_or_closed("may!", "may", 3, true));
  EXPECT_TRUE(at::is_capitalized_or_closed("may  ", "may", 3, true));
  EXPECT_TRUE(at::is_capitalized_or_closed("\u00c9t\u00e9 x", "\u00c9t\u00e9", 5, true));
}

TEST(AnchoredText, GroupedNumbers) {
  struct Case {
    std::string text;
    std::optional<std::string> number;
  };
  const std::vector<Case> cases = {
      {"1,000", "1,000"},
      {"1.000.000 EUR", "1.000.000"},
      {"1'000'000'000", "1'000'000'000"},
      {"1 000 000", "1 000 000"},
      {"1  000", "1  000"},           // two spaces
      {"1   000", "1"},               // three spaces end the number
      {"12,50 EUR", "12,50"},
      {"123456789012", std::nullopt},  // twelve digits without grouping
      {"123456789", "123456789"},
      {"1234567890,50", std::nullopt},
      {"100,-", "100,-"},
      {"100.- EUR", "100.-"},
      {"100-", "100-"},
      {"-100", std::nullopt},
      {"100,", "100"},
      {"100\n000", "100"},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(covered(c.text, at::scan_grouped_number(c.text, 0)), c.number) << c.text;
  // The walk reads no character that starts more than 48 bytes after pos.
  const std::string long_run = "1" + std::string(60, '0');
  EXPECT_EQ(at::scan_grouped_number(long_run, 0), std::nullopt);
  const std::string grouped = "1" + std::string(16, '\'') ;
  EXPECT_EQ(covered(grouped, at::scan_grouped_number(grouped, 0)), "1");
}

TEST(AnchoredText, AmountRanges) {
  struct Case {
    std::string text;
    std::optional<std::string> amount;
  };
  const std::vector<Case> cases = {
      {"100-200 EUR", "100-200"},
      {"100 - 200 EUR", "100 - 200"},
      {"100 \u2013 200", "100 \u2013 200"},
      {"100 -  200", "100"},     // two spaces after the dash
      {"100 - x", "100"},        // a dash after a space is not kept
      {"100- x", "100-"},        // a dash the scan took stays
      {"100 - 1234567890123", std::nullopt},
      {"1.500", "1.500"},
  };
  for (const Case& c : cases) EXPECT_EQ(covered(c.text, at::match_amount_at(c.text, 0)), c.amount) << c.text;
}

// A number read at any position of texts made of digit runs, separators,
// spaces (ASCII and wider), dashes, letters, line ends and ill-formed bytes
// reads as walking every character reads it: the short cut for a short run
// of digits changes no answer, its reach included.
TEST(AnchoredText, ShortDigitRunsReadAsWalked) {
  const std::vector<std::string> pieces = {"1", "12", "123", "123456789", "1234567890", "0", ".", ",", "'", " ",
                                           "\t", "\v", "\f", "\n", "\r", "-", "\u2013", "\u00a0", "\u3000", "x",
                                           "EUR", "\xff", "\xc3", ";", ")", "(", "$", "\u20ac"};
  std::mt19937 rng(48);
  std::size_t short_cuts = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t n = 1 + rng() % 12;
    for (std::size_t i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
      const at::AmountReading quick = at::read_amount_at(text, pos);
      const at::AmountReading walked = at::walk_amount_at(text, pos);
      ASSERT_EQ(quick.amount, walked.amount) << text << " @" << pos;
      ASSERT_EQ(quick.reach_ran_out, walked.reach_ran_out) << text << " @" << pos;
      short_cuts += quick.amount && at::is_ascii_digit(text[pos]);
    }
  }
  EXPECT_GE(short_cuts, 5000u);  // the texts hold numbers, not only text
}

TEST(AnchoredText, PhraseAndWordLists) {
  const std::vector<at::AnchorPhrase> phrases = {
      {"million", "million", 0, 0},
      {"Mio.", "mio.", 1, 0},
      {"Mrd.", "mrd.", 1, 1},
      {"k", "k", 1, 2},
  };
  struct Case {
    std::string text;
    std::optional<std::size_t> end;
  };
  const std::vector<Case> cases = {
      {" Million", 8},   {" MIO. x", 5},      {" mrd.", std::nullopt}, {" Mrd.", 5},
      {"k", 1},          {" k", std::nullopt}, {" millions", std::nullopt},
      {"         million", std::nullopt},  // nine spaces
  };
  for (const Case& c : cases) EXPECT_EQ(at::match_phrase_list_at(phrases, c.text, 0), c.end) << c.text;

  // Outside ASCII, words are compared in their full lower-case form (which may
  // start with an ASCII byte, or depend on the slice's end for a capital
  // sigma), abbreviations byte for byte.
  const std::vector<at::AnchorPhrase> other_phrases = {
      {"Milli\u00f3", "milli\u00f3", 0, 0},
      {"\u03b4\u03b9\u03c2", "\u03b4\u03b9\u03c2", 0, 0},
      {"\u0130l", "i\u0307l", 0, 0},
      {"\u0422\u044b\u0441.", "\u0442\u044b\u0441.", 1, 1},
      {"\u00d6k", "\u00f6k", 1, 2},
  };
  const std::vector<Case> other_cases = {
      {" MILLI\u00d3", 8},
      {" Milli\u00f3", 8},
      {" Milli\u00f3s", std::nullopt},
      {" \u0394\u0399\u03a3", 7},                  // the capital sigma ends the slice: final form
      {" \u03b4\u03b9\u03c3", std::nullopt},       // medial sigma
      {" \u0130L", 4},                               // lower-cases to an ASCII first byte
      {" \u0130", std::nullopt},
      {" \u0422\u044b\u0441.", 8},
      {" \u0422\u042b\u0421.", std::nullopt},      // case-sensitive
      {"\u00d6k", 3},
      {" \u00d6k", std::nullopt},                    // attached only
      {" \xC3", std::nullopt},                       // ill-formed
  };
  for (const Case& c : other_cases) EXPECT_EQ(at::match_phrase_list_at(other_phrases, c.text, 0), c.end) << c.text;

  // The index by first bytes answers as the list at every position of every
  // text, also for a list with an empty phrase, which is tried everywhere.
  std::vector<at::AnchorPhrase> with_empty = other_phrases;
  with_empty.insert(with_empty.begin() + 2, at::AnchorPhrase{"", "", 0, 0});
  // Phrases that share a first byte and part at the second (the index passes
  // over those by it): words compared lower-cased, abbreviations as written,
  // a word whose lower-case form is one byte (the Kelvin sign), one-byte ones.
  const std::vector<at::AnchorPhrase> shared_firsts = {
      {"Mio", "mio", 0, 0},       {"Milliarde", "milliarde", 0, 0}, {"MM", "mm", 1, 1}, {"Md.", "md.", 1, 0},
      {"M", "m", 1, 2},           {"\u212A", "k", 0, 0},            {"Ki", "ki", 0, 0}, {"k", "k", 1, 2},
      // Repeated phrases (the index keeps the first of equal ones) and one
      // that differs from an earlier one only in its kind.
      {"Mio", "mio", 0, 0},       {"M", "m", 1, 2},                 {"k", "k", 1, 1},
  };
  const std::vector<Case> shared_first_cases = {
      {" MILLIARDE", 10}, {" Mio x", 4}, {" MIo", 4},  {" MM", 3}, {" Mm", std::nullopt}, {" Md.", 4},
      {" MD.", 4}, {"M", 1}, {" Kx", std::nullopt}, {" KI", 3}, {" \u212A", 4}, {"kM", std::nullopt}, {" k", 2},
  };
  std::vector<Case> every_case = cases;
  every_case.insert(every_case.end(), other_cases.begin(), other_cases.end());
  every_case.insert(every_case.end(), shared_first_cases.begin(), shared_first_cases.end());
  for (const Case& c : shared_first_cases) {
    EXPECT_EQ(at::match_phrase_list_at(shared_firsts, c.text, 0), c.end) << c.text;
  }
  for (const std::vector<at::AnchorPhrase>* list :
       {&phrases, &other_phrases, &std::as_const(with_empty), &shared_firsts}) {
    const at::PhraseListIndex index(*list);
    // Buckets made once beforehand (as a prepared configuration keeps them)
    // and borrowed answer as the index's own.
    const vk::prepared::PhraseBuckets buckets = vk::prepared::bucket_phrases(*list);
    const at::PhraseListIndex borrowed(*list, buckets);
    for (const Case& c : every_case) {
      for (std::size_t pos = 0; pos <= c.text.size() + 1; ++pos) {
        EXPECT_EQ(index.match_at(c.text, pos), at::match_phrase_list_at(*list, c.text, pos)) << c.text << " at " << pos;
        EXPECT_EQ(borrowed.match_at(c.text, pos), index.match_at(c.text, pos)) << c.text << " at " << pos;
      }
    }
  }

  const std::vector<std::string> words = {"aktien", "shares"};
  EXPECT_TRUE(at::match_word_list_at(words, " Aktien", 0));
  EXPECT_TRUE(at::match_word_list_at(words, " SHARES.", 0));
  EXPECT_FALSE(at::match_word_list_at(words, " Aktienkurs", 0));
  EXPECT_FALSE(at::match_word_list_at(words, std::string(17, ' ') + "aktien", 0));
  const std::vector<std::string> polish = {"z\u0142otych"};
  EXPECT_TRUE(at::match_word_list_at(polish, " Z\u0141OTYCH", 0));
  EXPECT_TRUE(at::match_word_list_at(polish, " z\u0142otych.", 0));
  EXPECT_FALSE(at::match_word_list_at(polish, " z\u0142oty", 0));
  EXPECT_FALSE(at::match_word_list_at(polish, " zlotych", 0));
}

// The first-byte test of the index is false only where match_at finds no
// phrase: at every position of texts that put every ASCII byte, in both
// cases, after up to nine spaces and before the rest of each phrase, for
// lists of words, of abbreviations of each kind, with non-ASCII first bytes
// and with an empty phrase (tried everywhere: never false).
TEST(AnchoredText, PhraseFirstByteTestFalseOnlyWithoutAMatch) {
  const std::vector<std::vector<at::AnchorPhrase>> lists = {
      {{"million", "million", 0, 0}, {"Mio.", "mio.", 1, 0}, {"Mrd.", "mrd.", 1, 1}, {"k", "k", 1, 2}},
      {{"Milli\u00f3", "milli\u00f3", 0, 0}, {"\u00d6k", "\u00f6k", 1, 2}, {"\u0130l", "i\u0307l", 0, 0}},
      {{"Tausend", "tausend", 0, 0}, {"TSD", "tsd", 1, 1}, {"", "", 0, 0}},
  };
  std::vector<std::string> texts;
  for (int b = 1; b < 0x80; ++b) {
    for (const char* rest : {"", "illion", "io.", "rd.", "ausend", "SD"}) {
      for (const char* spaces : {"", " ", "         "}) texts.push_back(std::string(spaces) + static_cast<char>(b) + rest);
    }
  }
  texts.insert(texts.end(), {" \u00d6k", "\u00d6k", " MILLI\u00d3", " \u0130L", " \xC3", ""});
  for (const auto& list : lists) {
    const at::PhraseListIndex index(list);
    std::size_t refused = 0;
    std::size_t found = 0;
    for (const std::string& text : texts) {
      for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        const std::size_t p = at::skip_inline_space_limited(text, pos, 8);
        const auto end = index.match_at(text, pos);
        found += end ? 1 : 0;
        if (index.may_begin_at(text, p)) continue;
        ++refused;
        ASSERT_FALSE(end.has_value()) << text << " at " << pos;
      }
    }
    EXPECT_GT(found, 0u);
    // A list with an empty phrase is tried everywhere; the others turn most places away.
    if (index.buckets().tried_everywhere) {
      EXPECT_EQ(refused, 0u);
    } else {
      EXPECT_GT(refused, texts.size());
    }
  }
}

// The index keeps only the first of equal phrases (all four fields equal):
// on a long list of many copies, and of phrases that differ from an earlier
// one in a single field, it answers as the whole list read in order.
TEST(AnchoredText, PhraseListIndexWithRepeatedPhrases) {
  const std::vector<at::AnchorPhrase> base = {
      {"Mio", "mio", 0, 0},  {"MM", "mm", 1, 1},   {"M", "m", 1, 2},      {"Mrd.", "mrd.", 1, 0},
      // Each differs from one above in one field only: the text (same
      // lower-case form, compared as written), the lower-case form (compared
      // for words), the kind, the abbreviation flag.
      {"Mm", "mm", 1, 1},    {"Mio", "mia", 0, 0}, {"M", "m", 1, 1},      {"Mrd.", "mrd.", 0, 0},
      {"Mio", "mio", 1, 0},
      // Longer than "M" at the same place: which of the two comes first decides.
      {"M.", "m.", 1, 1},
  };
  const std::vector<std::string> texts = {" Mio", " MIO x", " mia", " Mia", " MM", " Mm", " mm", "M",
                                          " M",   "Mx",     " mrd.", " MRD.", " Mrd.", " M. x", "M.", ""};
  // Copies in several orders: the base, the base reversed, then every other
  // phrase, a few hundred times over.
  std::vector<std::vector<at::AnchorPhrase>> lists(2);
  for (int copy = 0; copy < 300; ++copy) {
    lists[0].insert(lists[0].end(), base.begin(), base.end());
    lists[1].insert(lists[1].end(), base.rbegin(), base.rend());
    for (std::size_t i = copy % 2; i < base.size(); i += 2) lists[1].push_back(base[i]);
  }
  lists.push_back(std::vector<at::AnchorPhrase>(lists[1].rbegin(), lists[1].rend()));
  // A later copy of a phrase stays behind a different phrase that comes between.
  lists.push_back({{"M", "m", 1, 1}, {"M.", "m.", 1, 1}, {"M", "m", 1, 1}});
  for (const auto& list : lists) {
    const at::PhraseListIndex index(list);
    for (const std::string& text : texts) {
      for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
        EXPECT_EQ(index.match_at(text, pos), at::match_phrase_list_at(list, text, pos)) << text << " at " << pos;
      }
    }
  }
}

// A word list passes over a phrase by the first byte of the lower-cased
// character at the place: for every scalar value, a word written as the text
// is found there, by the list and by its index (white space is stepped over
// before a phrase, so it starts none; a character without case mappings
// keeps its own first byte).
TEST(AnchoredText, PhraseFirstByteKeepsEveryCharacter) {
  std::string one;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || vk::unicode::is_white_space(cp)) continue;
    one.clear();
    vk::unicode::append_utf8(one, cp);
    const std::string upper = vk::unicode::to_uppercase(one);
    if (upper == one && vk::unicode::to_lowercase(one) == one) continue;  // its own first byte
    for (const std::string& text : {one, one + "x", upper}) {
      const std::vector<at::AnchorPhrase> list = {{text, vk::unicode::to_lowercase(text), 0, 0}};
      const std::optional<std::size_t> end = text.size();
      ASSERT_EQ(at::match_phrase_list_at(list, text, 0), end) << std::hex << static_cast<std::uint32_t>(cp);
      ASSERT_EQ(at::PhraseListIndex(list).match_at(text, 0), end) << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

TEST(AnchoredText, ParenthesizedWords) {
  const std::vector<std::string> words = {"in worten"};
  struct Case {
    std::string text;
    std::size_t end;
  };
  const std::string long_tail = " (in Worten: " + std::string(121, 'x') + ")";
  const std::string fits = " (in Worten:" + std::string(120, 'x') + ")";
  const std::vector<Case> cases = {
      {" (in Worten: eintausend)", 24},
      {", (in worten eintausend) x", 24},
      {" (in Worten:)", 0},                // ")" directly after the separator
      {" (in Worten: ein\ntausend)", 0},   // line break inside
      {" (in Wortenx)", 0},
      {" (in Worten", 0},
      {" x (in Worten: a)", 0},
      {long_tail, 0},
      {fits, fits.size()},
  };
  for (const Case& c : cases) EXPECT_EQ(at::match_parenthesized_word_after(words, c.text, 0), c.end) << c.text;
}

TEST(AnchoredText, TokensAndDashParts) {
  const std::string text = "l'homme  co-op\u2019s, _x -a";
  at::WordTokenizer tok{text, text.size(), 0};
  std::vector<std::string> tokens;
  while (auto t = at::next_word_token(tok)) tokens.emplace_back(t->text);
  EXPECT_EQ(tokens, (std::vector<std::string>{"l'homme", "co-op\u2019s", "x", "-a"}));
  EXPECT_EQ(tok.position, text.size());
  at::WordTokenizer limited{text, 3, 0};
  EXPECT_EQ(at::next_word_token(limited)->text, "l'h");

  at::DashSplitter split{"zwei-und\u2013-zwanzig"};
  std::vector<std::string> parts;
  while (auto p = at::next_dash_part(split)) parts.emplace_back(*p);
  EXPECT_EQ(parts, (std::vector<std::string>{"zwei", "und", "", "zwanzig"}));
}

TEST(AnchoredText, FindingMakers) {
  const std::string text = "am 5. M\u00e4rz";
  const std::vector<at::DateSpan> spans = {
      {3, 11, vk::core::FindingSource::Regex},
      {4, 3, vk::core::FindingSource::Regex},       // reversed: skipped
      {3, 8, vk::core::FindingSource::Regex},       // inside "ä": skipped
      {3, 4, vk::core::FindingSource::Trigger},
  };
  at::DateSpanCursor cursor{spans};
  auto first = at::next_date_finding(cursor, text);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->label, "date");
  EXPECT_EQ(first->text, "5. M\u00e4rz");
  EXPECT_EQ(first->score, 1.0);
  EXPECT_EQ(first->source_detail, std::nullopt);
  auto second = at::next_date_finding(cursor, text);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->source, vk::core::FindingSource::Trigger);
  EXPECT_EQ(at::next_date_finding(cursor, text), std::nullopt);

  auto amount = at::make_amount_finding("EUR 100", 0, 7);
  ASSERT_TRUE(amount);
  EXPECT_EQ(amount->label, "monetary amount");
  EXPECT_EQ(amount->score, 0.9);
  EXPECT_EQ(amount->source, vk::core::FindingSource::Regex);
  EXPECT_EQ(at::make_amount_finding("EUR 100", 5, 4), std::nullopt);
  EXPECT_EQ(at::make_amount_finding("\u20ac", 1, 3), std::nullopt);
}

// Inline spaces from pos on, each character decoded.
std::size_t skip_inline_space_decoding(std::string_view text, std::size_t pos) {
  while (auto c = vk::text::well_formed_char_at(text, pos)) {
    if (!at::is_inline_space(c->cp)) break;
    pos += c->len;
  }
  return pos;
}

// The text end, a position off a boundary, white space or one of `set`,
// the character decoded.
bool boundary_decoding(std::string_view text, std::size_t pos, std::u32string_view set) {
  if (pos >= text.size() || !vk::unicode::is_char_boundary(text, pos)) return true;
  auto c = vk::unicode::decode_utf8(text, pos);
  return c && (vk::unicode::is_white_space(c->cp) || set.find(c->cp) != std::u32string_view::npos);
}

// Back over the inline spaces that end at pos, each character decoded.
std::size_t skip_inline_space_back_decoding(std::string_view text, std::size_t pos) {
  while (auto c = vk::text::well_formed_char_before(text, pos)) {
    if (!at::is_inline_space(c->cp)) break;
    pos -= c->len;
  }
  return pos;
}

// Back over at most two inline spaces that end at pos, each decoded.
std::size_t step_back_inline_space_decoding(std::string_view text, std::size_t pos) {
  for (int n = 0; n < 2; ++n) {
    auto c = vk::text::well_formed_char_before(text, pos);
    if (!c || !at::is_inline_space(c->cp)) break;
    pos -= c->len;
  }
  return pos;
}

// No word character ends at pos (or pos is 0, past the end or off a
// boundary), the character before decoded.
bool word_start_decoding(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos > text.size() || !vk::unicode::is_char_boundary(text, pos)) return true;
  auto c = vk::text::well_formed_char_before(text, pos);
  return !c || !at::is_word_character(c->cp);
}

// ", (keyword: ...)" after pos as written: every space decoded.
std::size_t parenthesized_decoding(std::span<const std::string> words, std::string_view text, std::size_t pos) {
  std::size_t p = pos;
  if (p < text.size() && (text[p] == ',' || text[p] == ';')) ++p;
  p = skip_inline_space_decoding(text, p);
  if (p >= text.size() || text[p] != '(') return pos;
  ++p;
  const std::string* taken = nullptr;
  for (const std::string& w : words) {
    const std::string_view piece = text.substr(p, w.size());
    if (piece.size() == w.size() && vk::unicode::is_valid_utf8(piece) && vk::unicode::to_lowercase(piece) == w &&
        vk::unicode::is_char_boundary(text, p + w.size())) {
      taken = &w;
      break;
    }
  }
  if (taken == nullptr) return pos;
  p += taken->size();
  auto separator = vk::text::well_formed_char_at(text, p);
  if (!separator || !(separator->cp == ':' || at::is_inline_space(separator->cp))) return pos;
  p += separator->len;
  for (std::size_t k = 0; k < 121; ++k) {
    auto c = vk::text::well_formed_char_at(text, p);
    if (!c || c->cp == '\n' || c->cp == '\r') return pos;
    if (c->cp == ')') return k == 0 ? pos : p + 1;
    p += c->len;
  }
  return pos;
}

// A text of one to `most` pieces drawn from `pieces`.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces, std::size_t most) {
  std::string text;
  for (std::size_t n = 1 + rng() % most; n > 0; --n) text += pieces[rng() % pieces.size()];
  return text;
}

// The walkers and tests that read an ASCII byte without decoding it answer
// as decoding every character, at every position of texts of ASCII and
// wider spaces, marks of every boundary set, parentheses with and without
// the keyword, letters of two and three bytes and ill-formed bytes.
TEST(AnchoredText, AsciiReadAsDecoded) {
  const std::vector<std::string> pieces = {" ", "\t", "\v", "\f", "\n", "\r", "\u00a0", "\u3000", "\u2009", ".", ",",
                                           ";", "!", "?", ")", "]", "}", "(", "(in Worten: ", "(IN WORTEN ", "x",
                                           "1", "\u00e4", "\u20ac", "\xff", "\xc3", ":", "-", "_", "Z", "\x80"};
  const std::vector<std::string> words = {"in worten"};
  std::mt19937 rng(3);
  std::size_t opened = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(rng, pieces, 14);
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
      ASSERT_EQ(at::skip_inline_space(text, pos), skip_inline_space_decoding(text, pos)) << text << " @" << pos;
      ASSERT_EQ(at::at_date_boundary(text, pos), boundary_decoding(text, pos, U".,;!?)]")) << text << " @" << pos;
      ASSERT_EQ(at::at_amount_boundary(text, pos), boundary_decoding(text, pos, U".,;!?)]}")) << text << " @" << pos;
      ASSERT_EQ(at::at_word_start(text, pos), word_start_decoding(text, pos)) << text << " @" << pos;
      ASSERT_EQ(at::skip_inline_space_back(text, pos), skip_inline_space_back_decoding(text, pos)) << text << " @" << pos;
      ASSERT_EQ(at::step_back_inline_space(text, pos), step_back_inline_space_decoding(text, pos)) << text << " @" << pos;
      const std::size_t end = at::match_parenthesized_word_after(words, text, pos);
      ASSERT_EQ(end, parenthesized_decoding(words, text, pos)) << text << " @" << pos;
      opened += end != pos;
    }
  }
  EXPECT_GE(opened, 100u);
}

// At most `count` inline spaces from pos on, each character decoded.
std::size_t skip_inline_space_limited_decoding(std::string_view text, std::size_t pos, std::size_t count) {
  for (; count > 0; --count) {
    auto c = vk::text::well_formed_char_at(text, pos);
    if (!c || !at::is_inline_space(c->cp)) break;
    pos += c->len;
  }
  return pos;
}

// The counted walk answers as decoding every character, for every count a
// caller gives (none, one, two, four, eight, sixteen) and just past them, at
// every position of texts where one ASCII space stands before an ASCII
// letter, before a wider space, before a stray byte, before the text's end,
// and where runs of ASCII and wider spaces outnumber the count.
TEST(AnchoredText, CountedSpacesReadAsDecoded) {
  const std::vector<std::string> pieces = {" ",  "  ",    "\t", "\v",     "\f",     "\n",   "\u00a0", "\u3000",
                                           "\u2009", "\u202f", "x",  "1",      "\u00e4", "\xc3", "\x80",   "\xff",
                                           ".",  "         "};
  std::mt19937 rng(17);
  std::size_t walked_past_one = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(rng, pieces, 10);
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
      for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 16u, 17u}) {
        const std::size_t got = at::skip_inline_space_limited(text, pos, count);
        ASSERT_EQ(got, skip_inline_space_limited_decoding(text, pos, count)) << text << " @" << pos << " #" << count;
        walked_past_one += got > pos + 1 ? 1 : 0;
      }
    }
  }
  EXPECT_GE(walked_past_one, 1000u);
}

// Every ASCII byte (NUL, the information separators, DEL and the
// punctuation no boundary set holds among them), beside every other and
// beside the spaces and bytes of more than one byte, reads as decoded at
// every position of the pair.
TEST(AnchoredText, EveryAsciiByteReadAsDecoded) {
  std::vector<std::string> pieces;
  for (int b = 0; b < 0x80; ++b) pieces.emplace_back(1, static_cast<char>(b));
  for (const char* wide : {"\u00a0", "\u202f", "\u0085", "\u3000", "\u00e4", "\x80", "\xc3", "\xff"})
    pieces.emplace_back(wide);
  for (const std::string& first : pieces) {
    for (const std::string& second : pieces) {
      const std::string text = first + second;
      for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
        ASSERT_EQ(at::at_date_boundary(text, pos), boundary_decoding(text, pos, U".,;!?)]")) << text << " @" << pos;
        ASSERT_EQ(at::at_amount_boundary(text, pos), boundary_decoding(text, pos, U".,;!?)]}")) << text << " @" << pos;
        ASSERT_EQ(at::at_word_start(text, pos), word_start_decoding(text, pos)) << text << " @" << pos;
        ASSERT_EQ(at::skip_inline_space_back(text, pos), skip_inline_space_back_decoding(text, pos))
            << text << " @" << pos;
        ASSERT_EQ(at::step_back_inline_space(text, pos), step_back_inline_space_decoding(text, pos))
            << text << " @" << pos;
        ASSERT_EQ(at::skip_inline_space(text, pos), skip_inline_space_decoding(text, pos)) << text << " @" << pos;
        for (std::size_t count : {0u, 1u, 2u, 8u}) {
          ASSERT_EQ(at::skip_inline_space_limited(text, pos, count), skip_inline_space_limited_decoding(text, pos, count))
              << text << " @" << pos << " #" << count;
        }
      }
    }
  }
}

// The walkers that answer from the two bytes before a position (a space
// and what stands before it) and the parenthesis test that answers from the
// two bytes after one answer as decoding every character: every ASCII byte
// and the wide bytes beside every space, stray byte and parenthesis, at
// every position, with the keyword after it and without.
TEST(AnchoredText, TwoAsciiBytesReadAsDecoded) {
  std::vector<std::string> firsts;
  for (int b = 0; b < 0x80; ++b) firsts.emplace_back(1, static_cast<char>(b));
  for (const char* wide : {"\u00a0", "\u3000", "\u00e4", "\u20ac", "\x80", "\xc3", "\xff", ""}) firsts.emplace_back(wide);
  const std::vector<std::string> middles = {" ", "\t", "\u00a0", "\u2009", "\xc3", "\x80", "x", "(", ",", ";", "$"};
  const std::vector<std::string> lasts = {"", " ", "  ", "(", "1", "\u00e4", "\x80", "(in Worten: 5)", " (IN WORTEN 5)"};
  const std::vector<std::string> words = {"in worten"};
  std::size_t opened = 0;
  for (const std::string& first : firsts) {
    for (const std::string& middle : middles) {
      for (const std::string& last : lasts) {
        const std::string text = first + middle + last;
        for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
          ASSERT_EQ(at::skip_inline_space_back(text, pos), skip_inline_space_back_decoding(text, pos))
              << text << " @" << pos;
          ASSERT_EQ(at::step_back_inline_space(text, pos), step_back_inline_space_decoding(text, pos))
              << text << " @" << pos;
          const std::size_t end = at::match_parenthesized_word_after(words, text, pos);
          ASSERT_EQ(end, parenthesized_decoding(words, text, pos)) << text << " @" << pos;
          opened += end != pos;
        }
      }
    }
  }
  EXPECT_GE(opened, 1000u);
}

// A dash is "-" or one of the listed wider dashes; nothing else, ASCII or not.
TEST(AnchoredText, DashesAreTheListedCharacters) {
  const std::vector<char32_t> dashes = {U'-', 0x05BE, 0x2010, 0x2011, 0x2012, 0x2013,
                                        0x2014, 0x2015, 0x2043, 0x2212, 0x2E3A, 0x2E3B};
  for (char32_t c = 0; c < 0x3100; ++c) {
    EXPECT_EQ(at::is_dash(c), std::find(dashes.begin(), dashes.end(), c) != dashes.end())
        << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_FALSE(at::is_dash(0x10FFFF));
  EXPECT_FALSE(at::is_dash(0xFE58));  // a small em dash, not in the list
}

// The findings made where they are appended are those the makers return,
// in order, for every span of a text of one-, two- and three-byte
// characters (reversed, off a character boundary, past the text's end,
// empty), each source, appended after findings already in the list.
TEST(AnchoredText, FindingsAppendedAsMade) {
  const std::string text = "5. M\u00e4rz \u20ac 7";
  std::vector<at::DateSpan> spans;
  for (std::size_t start = 0; start <= text.size() + 1; ++start) {
    for (std::size_t end = 0; end <= text.size() + 1; ++end) {
      spans.push_back({start, end, (start + end) % 3 == 0 ? vk::core::FindingSource::Trigger
                                                          : vk::core::FindingSource::Regex});
    }
  }
  vk::core::Findings made(1), appended(1);
  made[0].label = appended[0].label = "kept";
  for (at::DateSpanCursor cursor{spans}; auto f = at::next_date_finding(cursor, text);) made.push_back(std::move(*f));
  at::DateSpanCursor cursor{spans};
  at::append_date_findings(cursor, text, appended);
  EXPECT_EQ(cursor.index, spans.size());
  EXPECT_EQ(appended, made);
  EXPECT_GT(made.size(), 50u);

  vk::core::Findings amounts_made, amounts_appended;
  std::size_t appended_count = 0;
  for (const at::DateSpan& span : spans) {
    auto f = at::make_amount_finding(text, span.start, span.end);
    const bool added = at::append_amount_finding(text, span.start, span.end, amounts_appended);
    EXPECT_EQ(added, f.has_value()) << span.start << ".." << span.end;
    appended_count += added;
    if (f) amounts_made.push_back(std::move(*f));
  }
  EXPECT_EQ(amounts_appended, amounts_made);
  EXPECT_EQ(amounts_appended.size(), appended_count);
}

// A finding's text is the bytes of its span and nothing more, at every
// length: within a string's own room and past it, where the string grows
// (past fifteen bytes, and past twice that), each date and amount finding
// made or appended holds its label and exactly its slice.
TEST(AnchoredText, FindingTextIsItsSpanAtEveryLength) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "5. M\u00e4rz 2020 ";
  std::vector<at::DateSpan> spans;
  for (std::size_t end = 0; end <= text.size(); ++end) spans.push_back({0, end, vk::core::FindingSource::Regex});
  for (std::size_t start = 0; start <= text.size(); ++start) spans.push_back({start, text.size(), vk::core::FindingSource::Regex});
  vk::core::Findings dates;
  at::DateSpanCursor cursor{spans};
  at::append_date_findings(cursor, text, dates);
  vk::core::Findings amounts;
  for (const at::DateSpan& span : spans) at::append_amount_finding(text, span.start, span.end, amounts);
  std::size_t long_ones = 0;
  for (const vk::core::Findings* list : {&dates, &amounts}) {
    ASSERT_GT(list->size(), 2 * text.size() - 40);  // all but the spans off a character boundary
    for (const vk::core::Finding& f : *list) {
      ASSERT_EQ(f.text, text.substr(f.start, f.end - f.start)) << f.start << ".." << f.end;
      ASSERT_EQ(f.label, list == &dates ? "date" : "monetary amount");
      long_ones += f.text.size() > 31 ? 1 : 0;
    }
  }
  EXPECT_GT(long_ones, 100u);
}

// The word memo answers each word as its test does: the word asked last
// again (its test not run twice), a word of the same length or the same
// bytes asked after another, and words past the size at which the memo
// starts afresh. It is not copied: it keeps the word asked last as a place
// in its own list, which a copy would share.
TEST(AnchoredText, WordMemoAnswersAsItsTest) {
  EXPECT_FALSE(std::is_copy_constructible_v<at::WordMemo<std::size_t>>);
  EXPECT_FALSE(std::is_copy_assignable_v<at::WordMemo<std::size_t>>);
  at::WordMemo<std::string> memo;
  std::size_t runs = 0;
  const auto test = [&](std::string_view word) {
    ++runs;
    return "<" + std::string(word) + ">";
  };
  const std::vector<std::string> table = {"ab", "ab", "cd", "ab", "abc", "ab", "x", "", "", "cd", "dc", "\u00e4", "\u00c4"};
  for (const std::string& word : table) ASSERT_EQ(memo.at(word, test), "<" + word + ">") << word;
  const std::size_t before = runs;
  EXPECT_EQ(memo.at("dc", test), "<dc>");
  EXPECT_EQ(runs, before);
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const std::string word = std::to_string(rng() % 6000);
    ASSERT_EQ(memo.at(word, test), "<" + word + ">") << i;
    ASSERT_EQ(memo.at(word, test), "<" + word + ">") << i;
  }
}

// The first word asked is kept apart from the list of the others: each
// sequence of words is answered as its test answers, and the test runs once
// per distinct word, whether the first word comes back right after itself,
// after others, or never.
TEST(AnchoredText, WordMemoRunsItsTestOncePerWord) {
  struct Case {
    std::vector<std::string> words;
    std::size_t runs;
  };
  const std::vector<Case> cases = {
      {{"May"}, 1},
      {{"May", "May", "May"}, 1},
      {{"May", "EUR", "May", "EUR"}, 2},
      {{"EUR", "May", "Mai", "EUR", "Mai", "May"}, 3},
      {{"", "May", ""}, 2},
      {{"May", "may", "MAY", "may"}, 3},
      {{"a", "b", "c", "d", "a", "b", "c", "d"}, 4},
      {{"\u00e4", "\u00c4", "\u00e4"}, 2},
  };
  for (const Case& c : cases) {
    at::WordMemo<std::string> memo;
    std::size_t runs = 0;
    const auto test = [&](std::string_view word) {
      ++runs;
      return "<" + std::string(word) + ">";
    };
    for (const std::string& word : c.words) ASSERT_EQ(memo.at(word, test), "<" + word + ">") << c.words.front();
    EXPECT_EQ(runs, c.runs) << c.words.front();
  }
  // Past the size at which the list starts afresh, the first word is still
  // answered as its test answers.
  at::WordMemo<std::string> memo;
  const auto test = [](std::string_view word) { return "<" + std::string(word) + ">"; };
  ASSERT_EQ(memo.at("first", test), "<first>");
  for (int i = 0; i < 10000; ++i) {
    const std::string word = std::to_string(i);
    ASSERT_EQ(memo.at(word, test), "<" + word + ">") << i;
    if (i % 997 == 0) {
      ASSERT_EQ(memo.at("first", test), "<first>") << i;
    }
  }
  EXPECT_EQ(memo.at("first", test), "<first>");
}

}  // namespace
