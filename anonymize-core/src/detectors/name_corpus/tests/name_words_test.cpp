// Name words and their case forms, with a code-point twin of the word split
// compared on generated texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <vk/core/name_corpus.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "corpus_fixture.hpp"

namespace vk::core {
namespace {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (const NameWord& w : split_name_words(text)) {
    EXPECT_EQ(w.text, text.substr(w.start, w.end - w.start));
    out.emplace_back(w.text);
  }
  return out;
}

using Words = std::vector<std::string>;

TEST(SplitNameWords, Cases) {
  const std::vector<std::pair<std::string, Words>> cases = {
      {"", {}},
      {"Anna-Lena Schmidt", {"Anna", "Lena", "Schmidt"}},          // a hyphen is no word character
      {"O'Brien 'quoted' it's", {"O'Brien", "'quoted'", "it's"}},  // the apostrophe is, anywhere
      {"O\u2019Brien", {"O", "Brien"}},                              // U+2019 is not
      {"A4 3.14 x2y", {"A4", "3", "14", "x2y"}},                     // digits join letters
      {"M\u00fcller, Stra\u00dfe", {"M\u00fcller", "Stra\u00dfe"}},
      {"\u738b\u5c0f\u660e\u3002\u674e", {"\u738b\u5c0f\u660e", "\u674e"}},  // ideographs are alphabetic
      {"x\u00b2 \u2163 \u0661\u0662", {"x\u00b2", "\u2163", "\u0661\u0662"}},  // No, Nl, Nd
      {"\U0001F600Anna\U00020000\U0001F600", {"Anna\U00020000"}},             // emoji is no word character
      {"ab\xff" "cd \xe4x", {"ab", "cd", "x"}},                                // ill-formed bytes split words
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(words_of(text), expected) << text;
}

// The obvious twin: decode everything, then cut runs of word characters.
std::vector<std::pair<std::size_t, std::size_t>> naive_split(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t i = 0;
  std::optional<std::size_t> start;
  while (i < text.size()) {
    auto d = vk::unicode::decode_utf8(text, i);
    const char32_t cp = d ? d->cp : U'\uFFFD';
    const std::size_t len = d ? d->len : 1;
    const bool word = cp == U'\'' || (cp < 0x80 && std::isalnum(static_cast<int>(cp))) ||
                      (cp >= 0x80 && (vk::unicode::is_alphabetic(cp) || vk::unicode::is_numeric(cp)));
    if (word && !start) start = i;
    if (!word && start) {
      out.emplace_back(*start, i);
      start.reset();
    }
    i += len;
  }
  if (start) out.emplace_back(*start, text.size());
  return out;
}

TEST(SplitNameWords, AgreesWithCodePointTwin) {
  const std::vector<std::string> pieces = {"a", "Z", "7", "'", "\u2019", "-", " ", "\n", ".", "\u00e9", "\u00df",
                                           "\u738b", "\U00020000", "\U0001F600", "\u0661", "\u00b2", "\u0301",
                                           "\xff", "\xe4", "\xf0\x9f"};
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const NameWord& w : split_name_words(text)) got.emplace_back(w.start, w.end);
    ASSERT_EQ(got, naive_split(text)) << text;
  }
  // Long ASCII runs of every byte kind the word test reads eight at a time
  // (letters and the bytes beside their ranges, digits, the apostrophe and
  // its neighbours), broken by characters outside ASCII.
  const std::vector<std::string> runs = {"Abcdefghijklmnopqrstuvwxyz", "@[`{", "0123456789", "/:", "'&(",
                                         "   ", "\x7f\x01", "\u00e9", "\u2019", "\xff", "\u738b"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) {
      const std::string& run = runs[rng() % runs.size()];
      text += run.substr(0, 1 + rng() % run.size());
    }
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const NameWord& w : split_name_words(text)) got.emplace_back(w.start, w.end);
    ASSERT_EQ(got, naive_split(text)) << text;
  }
  // Texts of several blocks of 64 bytes, the words classified a block at a
  // time: a word, a character of two to four bytes or an ill-formed one
  // crosses a block's end at every offset (the lead shifts them along).
  for (int round = 0; round < 2000; ++round) {
    std::string text(static_cast<std::size_t>(round % 64), round % 3 == 0 ? 'a' : ' ');
    const int n = 40 + static_cast<int>(rng() % 120);
    for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const NameWord& w : split_name_words(text)) got.emplace_back(w.start, w.end);
    ASSERT_EQ(got, naive_split(text)) << text;
  }
}

// Characters of two bytes are read from a table, without decoding: every
// one of them, and every pairing of a lead byte of two with what may follow
// it (a continuation, ASCII, another lead, the text end), as a word's own
// character, beside letters, alone, and across a block's end.
TEST(SplitNameWords, EveryTwoByteCharacterAgreesWithCodePointTwin) {
  std::vector<std::string> chars;
  for (char32_t cp = 0x80; cp < 0x800; ++cp) {
    std::string c;
    vk::unicode::append_utf8(c, cp);
    chars.push_back(c);
  }
  for (int lead = 0xC0; lead <= 0xDF; ++lead) {
    for (const char* next : {"", "a", " ", "\xc3", "\xe2\x80\x99", "\x80", "\xbf"}) {
      chars.push_back(std::string(1, static_cast<char>(lead)) + next);
    }
  }
  const std::string block_fill(63, 'x');
  for (const std::string& c : chars) {
    for (const std::string& text : {c, "a" + c, c + "b", "ab " + c + " cd", "a" + c + c + "b", block_fill + c,
                                    block_fill + c + "yz", std::string(62, ' ') + c + "q", block_fill + " " + c}) {
      std::vector<std::pair<std::size_t, std::size_t>> got;
      for (const NameWord& w : split_name_words(text)) got.emplace_back(w.start, w.end);
      ASSERT_EQ(got, naive_split(text)) << text;
    }
  }
}

TEST(IsSentenceStart, Cases) {
  const std::vector<std::tuple<std::string, std::size_t, bool>> cases = {
      {"Anna", 0, true},
      {"End.  Anna", 6, true},          // a period and two spaces
      {"Yes! Anna", 5, true},
      {"Why? Anna", 5, true},
      {"one, Anna", 5, false},          // a comma
      {"  \n Anna", 4, true},           // only white space before it
      {"x\u00a0\u3000Anna", 6, false},  // non-ASCII spaces are skipped back to "x"
      {".\u00a0Anna", 3, true},
      {"\u00e9Anna", 1, false},  // inside a character
      {"Anna", 9, false},        // past the text
  };
  for (const auto& [text, pos, expected] : cases) EXPECT_EQ(is_sentence_start(text, pos), expected) << text << pos;
}

TEST(IsAllCaps, Cases) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"SMITH", true},          {"O'NEIL", true},        {"\u00c9MILE", true},  // accented capitals
      {"Smith", false},         {"1234", false},         {"", false},
      {"A1", true},             {"\u738b", false},       {"AB\u738b", false},   // a caseless letter
      {"ABC-\u00df", false},    {"\u03a3\u039f", true},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(is_all_caps(word), expected) << word;
}

// The ASCII bytes at a word's start are read without decoding; what comes
// after the first byte outside ASCII is read by characters, and the two
// readings agree on what an uppercase letter found before decides.
TEST(IsAllCaps, AsciiStartThenOtherCharacters) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"AB\u00c9", true},        {"AB\u00e9", false},      {"ab\u00c9", false},
      {"12\u00c9", true},        {"12\u00e9", false},      {"'-\u0663", false},   // no letter at all
      {"AB\u00c9C", true},       {"AB\u00c9c", false},     {"\u00c9ab", false},
      {"A\xff", true},           {"\xff" "a", false},      {"\xff" "A", true},    // an ill-formed byte is no letter
      {"@[`{", false},           {"Z@", true},             {"`a", false},        // the bytes beside the letters
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(is_all_caps(word), expected) << word;
}

// Every ASCII byte answers the same read at a word's start, without
// decoding, as read after a character outside ASCII, by decoding: a small
// letter makes the word no all-caps word, a capital makes it one, any
// other byte leaves the answer to the rest.
TEST(IsAllCaps, EveryAsciiByteAtTheStartAndAfterOtherCharacters) {
  for (char32_t b = 0; b < 0x80; ++b) {
    const bool lower = vk::text::is_alphabetic_letter(b) && !vk::text::is_upper_letter(b);
    const bool upper = vk::text::is_upper_letter(b);
    const std::string c(1, static_cast<char>(b));
    const std::vector<std::pair<std::string, bool>> cases = {
        {c, upper},
        {c + "\u00c9", !lower},
        {c + "\u00e9", false},
        {c + "\u0663", upper},  // an Arabic-Indic digit is no letter
        {"\u00c9" + c, !lower},
        {"\u0663" + c, upper},
        {"\xff" + c, upper},  // nor is an ill-formed byte
        {"A" + c, !lower},
    };
    for (const auto& [word, expected] : cases)
      EXPECT_EQ(is_all_caps(word), expected) << "byte " << static_cast<int>(b) << " in " << word;
  }
}

TEST(CapitalizeWord, Cases) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"mcDONALD", "Mcdonald"},
      {"\u00e9MILE", "\u00c9mile"},
      {"\u00dfen", "SSen"},             // the full uppercase mapping of the first character
      {"\u039f\u0394\u03a3", "\u039f\u03b4\u03c2"},  // final sigma in the lowercased rest
      {"\u738b\u5c0f", "\u738b\u5c0f"},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(capitalize_word(word), expected) << word;
}

TEST(CorpusContainsName, AsWrittenOrApostropheTitleCase) {
  const auto data = test_corpus(NameCorpusMode::Full);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Rajesh", true},  {"rajesh", true},  {"RAJESH", true},  // "Rajesh" probed
      {"o'neil", true},  {"O'NEIL", true},  {"O'neil", true},  // "O'Neil" probed
      {"Oneil", false},  {"Schmidt", false},
      // Words of a listed name's first letters but another length, or of its
      // length but other letters, are none; a two-letter name in lower case is.
      {"Rajes", false},  {"RAJESHS", false}, {"Ahmet", false},  {"L", false},  {"li", true},
      // A name with letters outside ASCII, in any letter case.
      {"Nguy\u1ec5n", true}, {"nguy\u1ec5n", true}, {"NGUY\u1ec4N", true}, {"Nguy\u1ec4n", true},
      // Names longer than one or two chunks of eight bytes, and words that
      // differ from them only in their last chunk.
      {"Venkataraman", true}, {"venkataraman", true}, {"Venkataramam", false}, {"Venkatarama", false},
      {"Subramanianpillai", true}, {"subramanianpillai", true}, {"Subramanianpillay", false},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(corpus_contains_name(*data, word), expected) << word;

  const std::vector<std::pair<std::string, bool>> seeds = {
      {"Rajesh", true},
      {"RAJESH", true},
      {"WEI", true},
      {"KUMAR", true},
      {"Schmidt", false},
      {"LI", true},      // two characters, but listed in apostrophe title case
      {"NGUY\u1ec4N", true},
      {"VENKATARAMAN", true},
      {"SUBRAMANIANPILLAI", true},
  };
  for (const auto& [word, expected] : seeds) EXPECT_EQ(is_non_western_seed(*data, word), expected) << word;

  // The seeds of a word list are the words that are seeds, in order.
  std::string text;
  std::vector<std::size_t> expected_seeds;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    text += seeds[i].first + " and ";
    if (seeds[i].second) expected_seeds.push_back(2 * i);
  }
  EXPECT_EQ(find_non_western_seeds(*data, split_name_words(text)), expected_seeds);
  EXPECT_TRUE(find_non_western_seeds(NameCorpusData{}, split_name_words(text)).empty());
}

// The name filters only skip lookups: every word, in every case form,
// answers as it does against the same lists without filters. The entries
// and the words are made of letters whose case forms are ASCII, change
// length, are digraphs or sigmas, or lie above U+FFFF.
TEST(CorpusContainsName, FiltersAgreeWithTheListsAlone) {
  const std::vector<std::string> pieces = {
      "a", "A", "i", "I", "\u0131", "\u0130", "s", "S", "\u017f", "\u00df", "\u1e9e", "\u03c3", "\u03a3", "\u03c2",
      "\u01c5", "\u01c4", "\u01c6", "\u212a", "k", "\u00e9", "\u00c9", "'", "\u0149", "\ufb00", "\u00f6", "\u00d6",
      "\u00b5", "\u03bc", "\u13a0", "\uab70", "\U00010400", "\U00010428", "\uff41", "\uff21", "\u738b", "n", "N"};
  std::mt19937 rng(5);
  const auto random_word = [&] {
    std::string w;
    for (int n = 1 + static_cast<int>(rng() % 5); n > 0; --n) w += pieces[rng() % pieces.size()];
    return w;
  };
  const auto case_forms = [](const std::string& w) {
    return std::vector<std::string>{w, capitalize_word(w), vk::unicode::to_uppercase(w),
                                    vk::unicode::to_lowercase(w), capitalize_word(vk::unicode::to_lowercase(w))};
  };
  CoreNameCorpusData lists;
  for (int i = 0; i < 400; ++i) {
    const std::vector<std::string> forms = case_forms(random_word());
    lists.non_western_names.push_back(forms[rng() % forms.size()]);
  }
  lists.excluded_all_caps = {"\u0130\u0130\u0130", "SSS"};
  const auto words = lists.non_western_names;
  const auto filtered = build_name_corpus_data(std::move(lists))->data;
  NameCorpusData plain = *filtered;
  plain.ascii_name_filter.clear();
  plain.case_blind_name_filter.clear();

  std::size_t skipped = 0;  // words outside ASCII, no names, that the filter reads
  const auto check = [&](const std::string& word) {
    EXPECT_EQ(corpus_contains_name(*filtered, word), corpus_contains_name(plain, word)) << word;
    EXPECT_EQ(is_non_western_seed(*filtered, word), is_non_western_seed(plain, word)) << word;
    if (!vk::unicode::is_ascii(word) && !corpus_contains_name(*filtered, word) && case_blind_name_bit(word)) ++skipped;
  };
  for (const std::string& entry : words) {
    for (const std::string& form : case_forms(entry)) check(form);
  }
  for (int i = 0; i < 4000; ++i) {
    for (const std::string& form : case_forms(random_word())) check(form);
  }
  EXPECT_GT(skipped, 1000u);
}

// A twin of the title case a lookup tries: the first character and every
// one after an apostrophe uppercased, every other one lowercased, by full
// mappings one character at a time.
std::string apostrophe_title_case(std::string_view word) {
  std::string out;
  std::u32string mapped;
  bool upper_next = true;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = vk::text::char_at(word, i);
    mapped.clear();
    upper_next ? vk::unicode::full_upper(d.cp, mapped) : vk::unicode::full_lower(d.cp, mapped);
    for (const char32_t c : mapped) vk::unicode::append_utf8(out, c);
    upper_next = d.cp == '\'';
    i += d.len;
  }
  return out;
}

// Every character that has a case, alone and among letters, first, last,
// after an apostrophe and in capitals, against each case form of those
// words listed alone: each word answers with the filters as it does without
// them.
TEST(CorpusContainsName, FiltersAgreeForEveryCasedCharacter) {
  std::u32string mapped;
  const auto maps_to_itself = [&](char32_t cp, bool upper) {
    mapped.clear();
    upper ? vk::unicode::full_upper(cp, mapped) : vk::unicode::full_lower(cp, mapped);
    return mapped.size() == 1 && mapped[0] == cp;
  };
  // One entry at a time, with its bit in each filter as the data build sets
  // it; `plain` lists it without filters.
  NameCorpusData filtered = *build_name_corpus_data(CoreNameCorpusData{})->data;
  ASSERT_EQ(filtered.case_blind_name_filter.size(), kAsciiNameFilterBits / 64);
  NameCorpusData plain;
  const auto flip = [&](std::size_t bit, std::vector<std::uint64_t>& filter) {
    filter[bit / 64] ^= std::uint64_t{1} << (bit % 64);
  };
  const auto flip_bits_of = [&](const std::string& entry) {
    if (vk::unicode::is_ascii(entry) && !entry.empty()) flip(ascii_name_bit(entry), filtered.ascii_name_filter);
    flip(case_blind_entry_bit(entry), filtered.case_blind_name_filter);
  };
  std::size_t cased = 0;
  std::size_t found = 0;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (maps_to_itself(cp, true) && maps_to_itself(cp, false) && vk::unicode::simple_fold(cp) == cp) continue;
    ++cased;
    std::string c;
    vk::unicode::append_utf8(c, cp);
    const std::vector<std::string> words = {c,         c + "b",      "a" + c,           "a'" + c + "b",
                                            "A'" + c + "B", c + c + c, "ab" + c,  "A" + c + "B",
                                            "AB" + c + "\u0301", "\u0391" + c + "\u0392"};
    for (const std::string& w : words) {
      const std::string capitalized = capitalize_word(w);
      for (const std::string& entry : {w, apostrophe_title_case(w), capitalized, apostrophe_title_case(capitalized),
                                       vk::unicode::to_lowercase(w), vk::unicode::to_uppercase(w)}) {
        filtered.non_western_names = plain.non_western_names = {entry};
        flip_bits_of(entry);
        const bool seed = is_non_western_seed(plain, w);
        found += seed;
        EXPECT_EQ(is_non_western_seed(filtered, w), seed) << std::hex << std::uint32_t{cp} << " " << w << " " << entry;
        EXPECT_EQ(corpus_contains_name(filtered, w), corpus_contains_name(plain, w)) << w << " " << entry;
        flip_bits_of(entry);
      }
    }
  }
  EXPECT_GT(cased, 2000u);
  EXPECT_GT(found, 10 * cased);
}

// The segments around the seeds as the three steps give them one after the
// other: every word, the seeds among them, the merged windows.
SeedSegments seed_segments_twin(const NameCorpusData& data, std::string_view text) {
  const std::vector<NameWord> words = split_name_words(text);
  const std::vector<std::size_t> seeds = find_non_western_seeds(data, words);
  std::vector<std::pair<std::size_t, std::size_t>> windows;
  for (const std::size_t seed : seeds) {
    const std::size_t lo = seed >= kSeedWordsBefore ? seed - kSeedWordsBefore : 0;
    const std::size_t hi = std::min(seed + kSeedWordsAfter, words.size());
    if (!windows.empty() && windows.back().second >= lo) {
      windows.back().second = std::max(windows.back().second, hi);
    } else {
      windows.emplace_back(lo, hi);
    }
  }
  SeedSegments out{words.size(), seeds.size(), {}};
  for (const auto& [lo, hi] : windows) out.segments.emplace_back(words.begin() + lo, words.begin() + hi);
  return out;
}

std::vector<std::vector<std::pair<std::size_t, std::size_t>>> spans_of(const SeedSegments& s) {
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> out;
  for (const auto& segment : s.segments) {
    out.emplace_back();
    for (const NameWord& w : segment) out.back().emplace_back(w.start, w.end);
  }
  return out;
}

// Seeds next to each other, 7, 8, 15 and 16 words apart (windows that
// overlap, touch or stand alone), at the text's ends and nowhere.
TEST(FindSeedSegments, AgreesWithTheStepsOneAfterTheOther) {
  const auto data = test_corpus(NameCorpusMode::Supplemental);
  // Seeds first, then other words; the long ones end in every position of a
  // chunk of eight bytes, so that the bytes after a word are masked off.
  const std::vector<std::string> vocabulary = {"Rajesh", "WEI", "Nguy\u1ec5n", "VENKATARAMAN", "subramanianpillai",
                                               "and", "w", "Schmidt", "x1", "\u00e9t\u00e9", "Venkataramanx",
                                               "Subramanianpilla"};
  constexpr std::size_t kSeedWords = 5;
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int words = static_cast<int>(rng() % 60);
    const unsigned gap = 1 + rng() % 17;  // words between seeds in this text
    for (int i = 0; i < words; ++i) {
      const bool seed = (i % gap == 0) && rng() % 3 != 0;
      text += seed ? vocabulary[rng() % kSeedWords] : vocabulary[kSeedWords + rng() % (vocabulary.size() - kSeedWords)];
      text += (rng() % 5 == 0) ? ", " : " ";
    }
    const SeedSegments fast = find_seed_segments(*data, text);
    const SeedSegments twin = seed_segments_twin(*data, text);
    EXPECT_EQ(fast.word_count, twin.word_count) << text;
    EXPECT_EQ(fast.seed_count, twin.seed_count) << text;
    EXPECT_EQ(spans_of(fast), spans_of(twin)) << text;
  }
  // Without names no word is a seed, yet every word is counted.
  const SeedSegments none = find_seed_segments(NameCorpusData{}, "Rajesh and WEI");
  EXPECT_EQ(none.word_count, 3u);
  EXPECT_EQ(none.seed_count, 0u);
  EXPECT_TRUE(none.segments.empty());
}

// A word that ends the text is read no further than its last byte: each
// text sits in a heap block of exactly its size (a memory checker flags a
// read past it), its last word a listed name, a near miss or a short word.
TEST(FindSeedSegments, LastWordOfAnExactlySizedBuffer) {
  const auto data = test_corpus(NameCorpusMode::Supplemental);
  const std::pair<std::string, std::uint64_t> last_words[] = {
      {"Li", 1},           {"WEI", 1},          {"Rajesh", 1},   {"Venkataraman", 1}, {"VENKATARAMAN", 1},
      {"Venkataramam", 0}, {"Subramanianpillai", 1}, {"Subramanianpilla", 0}, {"x", 0}, {"Schmidtschmidt", 0},
  };
  for (const auto& [word, seeds] : last_words) {
    for (const std::string_view lead : {"", " ", "and ", "Rajesh and "}) {
      const std::string text = std::string(lead) + word;
      const auto block = std::make_unique<char[]>(text.size());
      std::copy(text.begin(), text.end(), block.get());
      const std::string_view exact(block.get(), text.size());
      const SeedSegments fast = find_seed_segments(*data, exact);
      const SeedSegments twin = seed_segments_twin(*data, text);
      EXPECT_EQ(fast.seed_count, seeds + (lead.starts_with("Rajesh") ? 1 : 0)) << text;
      EXPECT_EQ(fast.word_count, twin.word_count) << text;
      EXPECT_EQ(spans_of(fast), spans_of(twin)) << text;
    }
  }
}

// The same segments from the plain twins alone: the code-point split and
// each word looked up in the lists without the bit filters.
SeedSegments plain_seed_segments(const NameCorpusData& data, std::string_view text) {
  NameCorpusData unfiltered = data;
  unfiltered.ascii_name_filter.clear();
  unfiltered.case_blind_name_filter.clear();
  unfiltered.digit_led_names = true;
  std::vector<NameWord> words;
  for (const auto& [start, end] : naive_split(text)) words.push_back({text.substr(start, end - start), start, end});
  std::vector<std::size_t> seeds;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (is_non_western_seed(unfiltered, words[i].text)) seeds.push_back(i);
  SeedSegments out{words.size(), seeds.size(), {}};
  std::size_t open_end = 0;
  for (const std::size_t seed : seeds) {
    const std::size_t lo = seed >= kSeedWordsBefore ? seed - kSeedWordsBefore : 0;
    const std::size_t hi = std::min(seed + kSeedWordsAfter, words.size());
    if (out.segments.empty() || open_end < lo) {
      out.segments.emplace_back(words.begin() + lo, words.begin() + hi);
    } else {
      out.segments.back().insert(out.segments.back().end(), words.begin() + std::max(open_end, lo),
                                 words.begin() + std::max(open_end, hi));
    }
    open_end = std::max(open_end, hi);
  }
  return out;
}

// Names in every case form beside every kind of neighbour: each kind of
// white space, hyphens, apostrophes, capitals outside ASCII, ill-formed and
// cut-off bytes inside and beside a word, at the text's start and end and
// across the 64-byte blocks the split reads (the lead shifts them along).
TEST(FindSeedSegments, AgreesWithThePlainTwinsBesideEveryNeighbour) {
  const auto data = test_corpus(NameCorpusMode::Supplemental);
  const std::vector<std::string> names = {"Rajesh", "rajesh", "RAJESH", "WEI", "wei", "o'neil", "O'NEIL", "Li",
                                          "Nguy\u1ec5n", "NGUY\u1ec4N", "nguy\u1ec5n", "Venkataraman",
                                          "SUBRAMANIANPILLAI", "Subramanianpillai", "Kumar"};
  const std::vector<std::string> others = {"and", "x", "\u00c4rger", "\u015eahin", "Schmidt", "7", "'", "Raj",
                                           "Rajeshx", "Ra\xffjesh", "Raj\u00e9sh"};
  const std::vector<std::string> between = {" ",       "\t",     "\n",     "\r\n",   "\v",     "\f",
                                            "\u00a0", "\u2003", "\u3000", "\u2028", "\u0085", "-",
                                            "\u2011", "\u2019", "'",      ", ",     "\xff",   "\xe4",
                                            "\xf0\x9f", "\xc3",  ".",      ""};
  std::mt19937 rng(23);
  for (int round = 0; round < 3000; ++round) {
    std::string text(static_cast<std::size_t>(round % 70), round % 5 == 0 ? 'a' : ' ');
    const int words = static_cast<int>(rng() % 30);
    for (int i = 0; i < words; ++i) {
      text += rng() % 3 == 0 ? names[rng() % names.size()] : others[rng() % others.size()];
      text += between[rng() % between.size()];
    }
    if (rng() % 2 == 0) text += names[rng() % names.size()];  // a name that ends the text
    const SeedSegments fast = find_seed_segments(*data, text);
    const SeedSegments plain = plain_seed_segments(*data, text);
    ASSERT_EQ(fast.word_count, plain.word_count) << text;
    ASSERT_EQ(fast.seed_count, plain.seed_count) << text;
    ASSERT_EQ(spans_of(fast), spans_of(plain)) << text;
  }
}

// A word that begins with a digit is passed over only while no name does:
// names led by a digit in each case form, numbers, digits inside and at the
// end of words, beside names of letters, with the lists built with and
// without such a name.
TEST(FindSeedSegments, DigitLedWordsAgreeWithThePlainTwins) {
  const auto corpus = [](std::vector<std::string> names) {
    CoreNameCorpusData s;
    s.non_western_names = std::move(names);
    s.mode = NameCorpusMode::Supplemental;
    return build_name_corpus_data(std::move(s))->data;
  };
  const auto letters_only = corpus({"Rajesh", "Li", "O'Neil"});
  const auto digit_led = corpus({"Rajesh", "Li", "7eleven", "9", "0\u00e9"});
  EXPECT_FALSE(letters_only->digit_led_names);
  EXPECT_TRUE(digit_led->digit_led_names);
  EXPECT_TRUE(NameCorpusData{}.digit_led_names);  // data built by hand looks every word up
  EXPECT_EQ(find_seed_segments(*digit_led, "7eleven and 9").seed_count, 2u);
  EXPECT_EQ(find_seed_segments(*letters_only, "7eleven and 9").seed_count, 0u);
  const std::vector<std::string> words = {"7eleven", "7ELEVEN", "7Eleven", "9",  "99",      "0\u00e9", "0\u00c9",
                                          "Rajesh",  "LI",      "li7",     "123", "2024-05", "x9",     "'9"};
  const std::vector<std::string> between = {" ", ", ", "-", "\n", "\u00a0", ""};
  std::mt19937 rng(97);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int i = static_cast<int>(rng() % 25); i > 0; --i) {
      text += words[rng() % words.size()];
      text += between[rng() % between.size()];
    }
    for (const auto& data : {letters_only, digit_led}) {
      const SeedSegments fast = find_seed_segments(*data, text);
      const SeedSegments plain = plain_seed_segments(*data, text);
      ASSERT_EQ(fast.word_count, plain.word_count) << text;
      ASSERT_EQ(fast.seed_count, plain.seed_count) << text;
      ASSERT_EQ(spans_of(fast), spans_of(plain)) << text;
    }
  }
}

// The flag is asked of each name's first byte alone: each of the ten ASCII
// digits leading one name of a list sets it; digits inside or at the end of
// names, digits of other scripts and an empty name do not. Each list's names
// in their case forms, each alone, are the seeds the plain twins find.
TEST(FindSeedSegments, DigitLedFlagOfEachNameList) {
  struct Case {
    std::vector<std::string> names;
    bool digit_led;
  };
  std::vector<Case> cases = {
      {{"Rajesh", "O'Neil"}, false},
      {{"Li7", "R2d2", "Rajesh9"}, false},                          // digits inside and at the end
      {{"\u0663tanaka", "\uff17tanaka", "\U0001d7ceX"}, false},  // digits outside ASCII
      {{"", "Rajesh"}, false},
  };
  for (char d = '0'; d <= '9'; ++d) cases.push_back({{"Rajesh", std::string(1, d) + "tanaka", "Li7"}, true});
  for (const Case& c : cases) {
    CoreNameCorpusData s;
    s.non_western_names = c.names;
    s.mode = NameCorpusMode::Supplemental;
    const auto data = build_name_corpus_data(std::move(s))->data;
    std::string list;
    for (const std::string& name : c.names) list += name + " ";
    EXPECT_EQ(data->digit_led_names, c.digit_led) << list;
    for (const std::string& name : c.names) {
      if (name.empty()) continue;
      for (const std::string& text : {name, "and " + name + " x", vk::unicode::to_uppercase(name) + " 7 x9",
                                      vk::unicode::to_lowercase(name)}) {
        const SeedSegments fast = find_seed_segments(*data, text);
        const SeedSegments plain = plain_seed_segments(*data, text);
        EXPECT_EQ(fast.seed_count, plain.seed_count) << text;
        EXPECT_EQ(spans_of(fast), spans_of(plain)) << text;
      }
      EXPECT_EQ(find_seed_segments(*data, "and " + name).seed_count, 1u) << name;
    }
  }
}

TEST(HasWordInSet, OrganizationTerms) {
  const auto data = test_corpus(NameCorpusMode::Full);
  EXPECT_TRUE(has_word_in_set(*data, "Schmidt Bank"));
  EXPECT_TRUE(has_word_in_set(*data, "BANK"));
  EXPECT_FALSE(has_word_in_set(*data, "Bankhaus"));
  EXPECT_FALSE(has_word_in_set(NameCorpusData{}, "Bank"));  // empty set
  // The term as the first, a middle or the last word, after letters of two
  // bytes, and not inside a longer word.
  EXPECT_TRUE(has_word_in_set(*data, "Bank of \u00c9mile"));
  EXPECT_TRUE(has_word_in_set(*data, "\u00c9mile's bank Ltd"));
  EXPECT_TRUE(has_word_in_set(*data, "\u00c9mile-Bank"));
  EXPECT_FALSE(has_word_in_set(*data, "\u00c9bank"));
  EXPECT_FALSE(has_word_in_set(*data, ""));
}

// The chunks of a word read with whole loads inside it are those of a
// byte-by-byte read, at every length and offset, bytes outside ASCII too;
// and the one-pass filter test is the ASCII test and the key bit.
TEST(LoweredKeyFilters, ChunksAndBitsAgreeWithByteLoops) {
  const auto chunk_by_bytes = [](std::string_view word, std::size_t i) {
    std::uint64_t chunk = 0;
    for (std::size_t j = 0; j < 8 && i + j < word.size(); ++j)
      chunk |= std::uint64_t{static_cast<unsigned char>(word[i + j])} << (8 * j);
    return chunk;
  };
  std::vector<std::uint64_t> filter(kLoweredKeyFilterBits / 64, 0);
  for (const std::string_view key : {"gmbh", "inc", "abcdefgh", "abcdefghi", "o'neil", "x"}) {
    const std::size_t bit = lowered_key_bit(key);
    filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  std::mt19937 rng(29);
  const std::string bytes = "aBcDeFgHiJ'-\x80\xC3\xA9Z";
  for (int round = 0; round < 4000; ++round) {
    std::string word;
    for (std::size_t n = rng() % 21; n > 0; --n) word += bytes[rng() % bytes.size()];
    // The word fills a heap block of its own size: a load past its end reads
    // outside the block, which the sanitizer builds report.
    const auto exact = std::make_unique<char[]>(word.size());
    std::copy(word.begin(), word.end(), exact.get());
    const std::string_view view(exact.get(), word.size());
    for (std::size_t i = 0; i <= view.size(); ++i) ASSERT_EQ(ascii_name_chunk(view, i), chunk_by_bytes(view, i)) << word;
    const bool twin = view.empty() || !vk::unicode::is_ascii(view) ||
                      ((filter[lowered_key_bit(view) / 64] >> (lowered_key_bit(view) % 64)) & 1u) != 0;
    ASSERT_EQ(may_lower_to_key(filter, view), twin) << word;
  }
  for (const std::string_view word : {"GmbH", "INC", "ABCDEFGH", "abcdefghI", "O'Neil", "X"}) EXPECT_TRUE(may_lower_to_key(filter, word));
}

// The filters of the lowercased lists, and the one of the given names and
// surnames, leave every answer as the lookups give it: each word is
// classified and each span tested for an organisation word alike with and
// without them, in every case form, for ASCII words, listed names and their
// near misses, words outside ASCII ("Straße", "İmam", the Kelvin sign that
// lowercases to "k"), words next to digits and apostrophes, and ill-formed
// bytes.
TEST(LoweredKeyFilters, AgreeWithTheLookups) {
  CoreNameCorpusData lists;
  lists.title_tokens = {"Dr", "Prof", "\u0130mam", "Kd"};
  lists.title_abbreviations = {"dr"};
  lists.excluded_words = {"The", "Stra\u00dfe", "o'"};
  lists.ja_suffixes = {"san"};
  lists.arabic_connectors = {"bin", "al"};
  lists.relation_connectors = {"s/o"};
  lists.organization_terms = {"Inc", "GmbH", "Soci\u00e9t\u00e9", "k2"};
  lists.first_names = {"Anna", "Omar", "Zo\u00eb", "ANNE", "Abcdefghij"};
  lists.surnames = {"Smith", "M\u00fcller", "O'Brien"};
  lists.non_western_names = {"Omar", "Priya"};
  const auto filtered = build_name_corpus_data(std::move(lists))->data;
  ASSERT_EQ(filtered->kinds_filter.size(), kLoweredKeyFilterBits / 64);
  ASSERT_EQ(filtered->organization_filter.size(), kLoweredKeyFilterBits / 64);
  ASSERT_EQ(filtered->given_or_surname_filter.size(), kAsciiNameFilterBits / 64);
  NameCorpusData plain = *filtered;
  plain.kinds_filter.clear();
  plain.organization_filter.clear();
  plain.given_or_surname_filter.clear();

  const std::vector<std::string> pieces = {
      "Dr", "DR", "dR", "Prof", "PROF", "\u0130mam", "\u0130MAM", "imam", "Kd", "\u212Ad", "\u212AD", "The", "THE",
      "Stra\u00dfe", "STRASSE", "strasse", "O'", "o'", "San", "SAN", "Bin", "AL", "s", "/", "o", "Inc", "INC", "iNC",
      "GmbH", "GMBH", "Soci\u00e9t\u00e9", "SOCI\u00c9T\u00c9", "K2", "\u212A2", "Anna", "OMAR", "Smith", "2", "'",
      " ", " ", ".", "\n", "\xFF", "Omar", "ANNA", "Anne", "ANNE", "SMITH", "Zo\u00eb", "ZO\u00cb", "M\u00fcller",
      "Mueller", "O'Brien", "O'BRIEN", "Abcdefghij", "Abcdefghi", "Priya", "\n\n"};
  std::mt19937 rng(17);
  const auto same = [](const std::vector<NameToken>& a, const std::vector<NameToken>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const NameToken& x, const NameToken& y) {
             return x.start == y.start && x.end == y.end && x.kind == y.kind && x.non_western == y.non_western &&
                    x.abbreviation == y.abbreviation;
           });
  };
  std::size_t titles = 0;
  std::size_t listed_names = 0;
  std::size_t organizations = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = joined_pieces(rng, pieces, 8);
    const std::vector<NameWord> words = split_name_words(text);
    LineShapeCache filtered_cache;
    LineShapeCache plain_cache;
    const auto with = classify_name_tokens(*filtered, text, words, filtered_cache);
    const auto without = classify_name_tokens(plain, text, words, plain_cache);
    ASSERT_TRUE(same(with, without)) << text;
    titles += std::count_if(with.begin(), with.end(), [](const NameToken& t) { return t.kind == NameTokenKind::Title; });
    listed_names += std::count_if(with.begin(), with.end(), [](const NameToken& t) {
      return t.kind == NameTokenKind::Given || t.kind == NameTokenKind::Surname;
    });
    const bool organization = has_word_in_set(plain, text);
    ASSERT_EQ(has_word_in_set(*filtered, text), organization) << text;
    organizations += organization;
  }
  EXPECT_GT(titles, 100u);
  EXPECT_GT(listed_names, 100u);
  EXPECT_GT(organizations, 100u);
}

}  // namespace
}  // namespace vk::core
