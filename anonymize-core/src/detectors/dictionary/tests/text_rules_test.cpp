/*
 * Checks the small text rules that look at the characters in and around a span: addresses on the
 * next line, lowercase forms, names and titles, dotted abbreviations, hyphens and number suffixes.
 * Texts are UTF-8, and offsets and lengths count bytes, so letters outside ASCII appear throughout
 * to expose a mix-up of bytes and characters. A rule that finds nothing returns an empty optional
 * or false, while rules that take an offset can also return an error for a bad one. The hyphen and
 * leading-word rules are further compared with slower versions that read one character at a time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include <vk/core/deny_list.hpp>
#include <vk/core/deny_list_text.hpp>
#include <vk/unicode.hpp>

#include "../chars.hpp"

namespace vk::core {
namespace {

// Codes are matched as written, so "Il" fails although "IL" is listed, and "NY" fails for not
// being listed.
const OrderedStringSet kStates = {"CA", "IL", "UT"};

// The end is the byte offset just after the ZIP code; when it is absent no address is expected and
// the city is not compared.
struct LineCase {
  std::string text;
  std::optional<std::uint64_t> end;
  std::string city;
};

// The first case adds up as 1 byte of break, 11 of city, 2 of separator, 2 of state, 1 space and 5
// digits, which makes 22. A four-digit extension is included, but with five digits after the
// hyphen the address ends at the plain ZIP code, again at 22. Five words are too many for a city,
// and a letter or a sixth digit right after the ZIP code rejects the address. U+2028 counts as a
// break and takes three bytes, hence 24, whereas U+2029 does not count.
TEST(NextLineAddress, FindsCityStateAndZipAfterExactlyOneBreak) {
  const LineCase cases[] = {
      {"\nSpringfield, IL 62704", 22, "Springfield"},
      {"\r\nSpringfield, IL 62704-1234", 28, "Springfield"},
      {"\n\nSpringfield, IL 62704", std::nullopt, ""},
      {"   \n Springfield, IL 62704", std::nullopt, ""},  // fifth white-space character is not read
      {"  \n Springfield, IL 62704", 25, "Springfield"},
      {"\nSpringfield,IL 62704", std::nullopt, ""},
      {"\nSpringfield, Il 62704", std::nullopt, ""},
      {"\nSpringfield, IL 627041", std::nullopt, ""},
      {"\nSpringfield, IL 62704-12345", 22, "Springfield"},
      {"\nSalt Lake City, UT 84101", 25, "Salt Lake City"},
      {"\nCoeur d'Alene-West, IL 62704", 29, "Coeur d'Alene-West"},
      {"\nA B C D E, IL 62704", std::nullopt, ""},
      {"\nSpringfield,, IL 62704", 23, "Springfield"},
      {"\nSpringfield,,IL 62704", 22, "Springfield"},
      {"\nSpringfield, NY 62704", std::nullopt, ""},
      {"\u2029Springfield, IL 62704", std::nullopt, ""},
      {"\u2028Springfield, IL 62704", 24, "Springfield"},
      {"\nSpringfield, IL 62704a", std::nullopt, ""},
      {"Springfield, IL 62704", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto found = scan_next_line_address(c.text, &kStates);
    // Stops the test on a mismatch, so that the expected end is not read from an empty optional
    // below.
    ASSERT_EQ(found.has_value(), c.end.has_value()) << c.text;
    if (found) {
      EXPECT_EQ(found->end, *c.end) << c.text;
      EXPECT_EQ(found->city, c.city) << c.text;
    }
  }
  // Without a set of states nothing can match; a null pointer does not mean that any state will
  // do.
  EXPECT_FALSE(scan_next_line_address("\nSpringfield, IL 62704", nullptr));
}

// The rules' lowercase form: ASCII words are lowered byte by byte, others
// through the case tables; both must give the full lowercase form, the
// bytes next to A and Z and a capital sigma at a word's end included.
TEST(DictionaryText, LowerIsTheFullLowercaseForm) {
  const std::string words[] = {"", "Acme", "ACME@[`{Z", "o'NEIL-Smith 12", "M\u00dcLLER", "\u0130stanbul",
                               "\u039f\u0394\u039f\u03a3", "\u212aelvin"};
  for (const std::string& word : words) EXPECT_EQ(dictionary::lower(word), vk::unicode::to_lowercase(word)) << word;
}

// True means that the key was already there, the reverse of the flag returned by a standard set's
// insert. Start and end both belong to the key, so (3, 6) is new after (3, 5).
TEST(SpanKeys, InsertReportsRepeats) {
  SpanKeySet set;
  EXPECT_FALSE(insert_span_key(set, 3, 5));
  EXPECT_TRUE(insert_span_key(set, 3, 5));
  EXPECT_FALSE(insert_span_key(set, 3, 6));
  EXPECT_TRUE(contains_span_key(set, 3, 6));
  EXPECT_FALSE(contains_span_key(set, 4, 6));
  // Seven bytes give three code points here, of one, two and four bytes.
  EXPECT_EQ(collect_code_points("aé😀"), (std::vector<char32_t>{U'a', U'é', U'😀'}));
  EXPECT_TRUE(collect_code_points("").empty());
}

// Removes one or two spaces and requires at least one. A third space stays in the rest, a line
// break does not count as a space, and a lone space leaves an empty rest, which differs from no
// match.
TEST(PersonPredicates, ShortSpacePrefix) {
  EXPECT_EQ(strip_short_space_prefix("  X"), std::optional<std::string_view>("X"));
  EXPECT_EQ(strip_short_space_prefix("   X"), std::optional<std::string_view>(" X"));
  EXPECT_EQ(strip_short_space_prefix("X"), std::nullopt);
  EXPECT_EQ(strip_short_space_prefix(""), std::nullopt);
  EXPECT_EQ(strip_short_space_prefix(" "), std::optional<std::string_view>(""));
  EXPECT_EQ(strip_short_space_prefix("\nX"), std::nullopt);
}

// The offset points at the mark itself, and the last argument is its code point. A curly mark
// between two letters is an apostrophe; next to a space or at the start of the text it is a quote.
// The straight double quote counts as a quote even between letters.
TEST(PersonPredicates, QuoteOrApostrophe) {
  const std::string obrien = "O\u2019Brien";
  EXPECT_FALSE(is_quote_not_apostrophe(obrien, 1, 0x2019));
  EXPECT_TRUE(is_quote_not_apostrophe("a\u2019 b", 1, 0x2019));
  EXPECT_TRUE(is_quote_not_apostrophe("\u2019ab", 0, 0x2019));
  EXPECT_TRUE(is_quote_not_apostrophe("a\"b", 1, '"'));
}

// Spaces and a comma before the cue are skipped, and the rest comes back with its leading space.
// The whole word has to match, so the cue "here" does not fire on "hereinafter". A cue that ends
// the text gives an empty rest, which still means that it was found.
TEST(PersonPredicates, DefinedTermCue) {
  const OrderedStringSet cues = {"hereinafter"};
  EXPECT_EQ(strip_defined_term_cue(" , hereinafter the Buyer", cues), std::optional<std::string_view>(" the Buyer"));
  EXPECT_EQ(strip_defined_term_cue(" , hereinafter the Buyer", OrderedStringSet{"here"}), std::nullopt);
  EXPECT_EQ(strip_defined_term_cue("hereinafter", cues), std::optional<std::string_view>(""));
  EXPECT_EQ(strip_defined_term_cue("the Buyer", cues), std::nullopt);
  EXPECT_EQ(strip_defined_term_cue("x", OrderedStringSet{}), std::nullopt);
  // U+0130 lowercases to two characters (three bytes): the cue's length maps back through them.
  EXPECT_EQ(strip_defined_term_cue("\u0130x rest", OrderedStringSet{"i\u0307x"}), std::optional<std::string_view>(" rest"));
}

TEST(PersonPredicates, WordShapes) {
  // An initial is one capital and a dot, and a comma after the dot is tolerated.
  EXPECT_TRUE(is_initial_token("J."));
  EXPECT_TRUE(is_initial_token("J.,"));
  EXPECT_FALSE(is_initial_token("JR."));
  EXPECT_FALSE(is_initial_token("J"));
  EXPECT_FALSE(is_initial_token("j."));

  // A gap is one to four white-space characters with at most one line break. "\r\n" counts as a
  // single break, while "\n\n" is two and separates paragraphs.
  EXPECT_FALSE(is_short_blank_gap("\n\n"));
  EXPECT_TRUE(is_short_blank_gap("    "));
  EXPECT_FALSE(is_short_blank_gap("     "));
  EXPECT_FALSE(is_short_blank_gap(""));
  EXPECT_TRUE(is_short_blank_gap("\r\n"));

  EXPECT_TRUE(is_caps_ova_surname("NOVÁKOVÁ"));
  EXPECT_FALSE(is_caps_ova_surname("Nováková"));

  // A word of three capitals is refused on its own, but "ANN" passes as part of a compound. Each
  // hyphen needs a part on both sides, so a hyphen at either end or two in a row fail, and an
  // apostrophe is not accepted.
  for (const char* yes : {"SMITH", "NOVÁK", "MÜLLER-LÜDENSCHEIDT", "ANNE-MARIE", "ANN-MARIE"}) EXPECT_TRUE(is_caps_name_word(yes)) << yes;
  for (const char* no : {"DOE", "AL-ALI", "SMITH-", "O'BRIEN", "-SMITH", "SMITH--JONES"}) EXPECT_FALSE(is_caps_name_word(no)) << no;

  // Trimming can use up the whole word, so callers must be ready for an empty result.
  EXPECT_EQ(trim_name_punctuation("Smith.,\u201D"), "Smith");
  EXPECT_EQ(trim_name_punctuation(".,"), "");
}

// The word before the offset is compared in lowercase and without its dot, so "Dr." finds "dr".
// White space must stand between title and name, and a paragraph break separates them. At offset 0
// there is no word before, which is a plain false and not an error.
TEST(PersonPredicates, TitleBefore) {
  const OrderedStringSet titles = {"dr"};
  EXPECT_EQ(has_title_before("Dr. Smith", 4, titles), true);
  EXPECT_EQ(has_title_before("Dr.Smith", 3, titles), false);
  EXPECT_EQ(has_title_before("Dr.\n\nSmith", 5, titles), false);
  EXPECT_EQ(has_title_before("Mr. Smith", 4, titles), false);
  EXPECT_EQ(has_title_before("Smith", 0, titles), false);
  EXPECT_EQ(has_title_before("ab", 3, titles).error(), CoreError::byte_offset_out_of_bounds(3));
  EXPECT_EQ(has_title_before("é", 1, titles).error(), CoreError::byte_offset_not_char_boundary(1));
}

// Takes at most four white-space characters holding at most one line break, with "\r\n" counted as
// one. Two breaks, a paragraph separator, a vertical tab or no white space at all give no split.
TEST(PersonPredicates, ShortWhitespace) {
  auto split = split_short_whitespace(" \r\nX");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->space, " \r\n");
  EXPECT_EQ(split->rest, "X");
  EXPECT_EQ(split->line_breaks, 1u);
  EXPECT_FALSE(split_short_whitespace("\u2029X"));
  EXPECT_FALSE(split_short_whitespace("\n\nX"));
  EXPECT_FALSE(split_short_whitespace("X"));
  EXPECT_FALSE(split_short_whitespace("\vX"));
  // Four of the five spaces are taken and the fifth stays at the front of the rest, so the limit
  // cuts the run and does not reject it.
  split = split_short_whitespace("     X");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->rest, " X");
}

TEST(CandidateRules, DottedAbbreviationTail) {
  // "S.A." matched right after "U." inside "U.S.A."
  EXPECT_EQ(is_dotted_abbreviation_tail("U.S.A.", 2, "S.A."), true);
  // A space stands before the match, so the abbreviation is complete and not the end of a longer
  // one.
  EXPECT_EQ(is_dotted_abbreviation_tail("the S.A. firm", 4, "S.A."), false);
  EXPECT_EQ(is_dotted_abbreviation_tail(".S.A.", 1, "S.A."), false);  // the dot opens the text
  EXPECT_EQ(is_dotted_abbreviation_tail("U.AB.", 2, "AB."), false);    // not a dotted literal
  // Five letters are one more than the dotted shape allows; the four in the next case still fit.
  EXPECT_EQ(is_dotted_abbreviation_tail("x.A.B.C.D.E", 2, "A.B.C.D.E"), false);
  EXPECT_EQ(is_dotted_abbreviation_tail("x.A.B.C.D.", 2, "A.B.C.D."), true);
  // The literal's shape is examined before the offset. A dotted literal therefore reports offset 9
  // as an error, while the two literals after it are turned away first and give false.
  EXPECT_EQ(is_dotted_abbreviation_tail("ab", 9, "U.S.").error(), CoreError::byte_offset_out_of_bounds(9));
  EXPECT_EQ(is_dotted_abbreviation_tail("ab", 9, "US"), false);  // short literals need no offset
  EXPECT_EQ(is_dotted_abbreviation_tail("ab", 9, "A."), false);  // a dotted shape of two characters
  // Letters outside ASCII count as single characters: both literals hold two-byte letters, but
  // only the one with a dot between them has the dotted shape.
  EXPECT_EQ(is_dotted_abbreviation_tail("x.\u00c9.\u00d6.", 2, "\u00c9.\u00d6."), true);
  EXPECT_EQ(is_dotted_abbreviation_tail("x.\u00c9\u00d6.", 2, "\u00c9\u00d6."), false);
}

// Attached means that a hyphen touches the span and a letter or digit follows on its far side, so
// spaces around the hyphen break the link. A name compound also needs both halves among the first
// names, which is why removing "maria" from the set turns the answer to false.
TEST(CandidateRules, Hyphens) {
  const OrderedStringSet first_names = {"anna", "maria"};
  EXPECT_EQ(is_hyphen_attached("Anna-Maria", 0, 4), true);
  EXPECT_EQ(is_hyphen_attached("Smith-Jones", 6, 11), true);
  EXPECT_EQ(is_hyphen_attached("Smith - Jones", 0, 5), false);
  EXPECT_EQ(is_hyphen_attached("-Smith", 1, 6), false);
  EXPECT_EQ(is_hyphenated_name_compound("Anna-Maria", 0, 4, "anna", first_names), true);
  EXPECT_EQ(is_hyphenated_name_compound("Anna-Maria", 5, 10, "maria", first_names), true);
  EXPECT_EQ(is_hyphenated_name_compound("Anna-Maria", 0, 4, "anna", OrderedStringSet{"anna"}), false);
  // "zed" is not a first name, and that answers the question before the invalid offsets are looked
  // at.
  EXPECT_EQ(is_hyphenated_name_compound("x", 9, 9, "zed", first_names), false);  // no offset check first
  EXPECT_EQ(is_hyphen_attached("é", 1, 2).error(), CoreError::byte_offset_not_char_boundary(1));
}

// Each side of a span read character by character, without the byte
// screen: the twin of is_hyphen_attached on spans with valid offsets.
bool hyphen_attached_by_chars(std::string_view text, std::uint32_t start, std::uint32_t end) {
  // The three accepted characters are the ASCII hyphen, the non-breaking hyphen and the en dash.
  const auto hyphen = [](char32_t c) { return c == '-' || c == 0x2011 || c == 0x2013; };
  if (start > 0) {
    const auto h = vk::text::char_before(text, start);
    // The hyphen must not be the first character of the text, because the next read goes one
    // character further back.
    if (hyphen(h.cp) && start - h.len > 0 &&
        vk::text::is_alphanumeric_char(vk::text::char_before(text, start - h.len).cp))
      return true;
  }
  if (end < text.size()) {
    const auto h = vk::text::char_at(text, end);
    // The same guard at the other end: a hyphen that closes the text has nothing after it to read.
    if (hyphen(h.cp) && end + h.len < text.size() &&
        vk::text::is_alphanumeric_char(vk::text::char_at(text, end + h.len).cp))
      return true;
  }
  return false;
}

TEST(CandidateRules, HyphensOutsideAsciiAndAtTextEnds) {
  struct Case {
    std::string text;
    std::uint32_t start, end;
    bool attached;
  };
  // Offsets are in bytes: the first name takes 7 and the non-breaking hyphen 3, so "Nowak" begins
  // at 10.
  const Case cases[] = {
      {"\u0141ukasz\u2011Nowak", 10, 15, true},   // non-breaking hyphen after a letter outside ASCII
      {"Nowak\u2013\u0141ukasz", 0, 5, true},     // en dash before one
      {"Nowak\u2012Kowal", 0, 5, false},          // figure dash is no hyphen
      {"Nowak\u2011", 0, 5, false},               // a hyphen that ends the text
      {"\u2011Nowak", 3, 8, false},               // a hyphen that starts it
      {"Nowak-", 0, 5, false},
      {"12-Nowak", 3, 8, true},                    // digits are alphanumeric
      {"Nowak-\u00df", 0, 5, true},
      {"\xff-Nowak", 2, 7, false},                // an ill-formed byte is no letter
      {"Nowak-\x80", 0, 5, false},
      {"Nowak\xe2\x80", 0, 5, false},            // a hyphen cut off by the text end
      {"\u0130-Nowak", 3, 8, true},
      {"Nowak", 0, 5, false},
  };
  // The slower version is held to the same written answers, which earns it its role as the
  // reference in the loop below.
  for (const Case& c : cases) {
    EXPECT_EQ(is_hyphen_attached(c.text, c.start, c.end), c.attached) << c.text;
    EXPECT_EQ(hyphen_attached_by_chars(c.text, c.start, c.end), c.attached) << c.text;
  }
  // Every span between character boundaries of texts made of these pieces.
  const std::string_view pieces[] = {"-", "\u2011", "\u2013", "a", "\u0141", "7", " ", "\xff", "\x80", "'"};
  constexpr std::size_t kPieces = std::size(pieces);
  // Reads n as four digits in base ten, lowest first, each choosing a piece, so all 10,000
  // sequences occur. For example, 21 gives pieces 1, 2, 0 and 0.
  for (std::size_t n = 0; n < kPieces * kPieces * kPieces * kPieces; ++n) {
    std::string text;
    for (std::size_t k = n, i = 0; i < 4; ++i, k /= kPieces) text += pieces[k % kPieces];
    for (std::uint32_t a = 0; a <= text.size(); ++a) {
      // The slower version does not check its offsets, and the rule answers with an error inside a
      // character, so the two can be compared at boundaries alone.
      if (!vk::unicode::is_char_boundary(text, a)) continue;
      for (std::uint32_t b = a; b <= text.size(); ++b) {
        if (!vk::unicode::is_char_boundary(text, b)) continue;
        ASSERT_EQ(is_hyphen_attached(text, a, b), hyphen_attached_by_chars(text, a, b)) << text << " " << a << " " << b;
      }
    }
  }
}

// The leading word read eight bytes at a time is the one read character by
// character: white space inside and outside ASCII (NBSP, U+2028, U+3000),
// control bytes that are not white space, ill-formed bytes, characters
// across an eight-byte boundary, words that end the text.
TEST(LeadingWord, AgreesWithACharacterLoop) {
  // The reference for the fast reader: it stops before the first white-space character and steps
  // over ill-formed bytes as part of the word. A text that opens with white space gives an empty
  // word.
  const auto by_chars = [](std::string_view s) {
    std::size_t p = 0;
    while (p < s.size()) {
      const auto d = vk::text::char_at(s, p);
      if (vk::text::is_white_space_char(d.cp)) break;
      p += d.len;
    }
    return s.substr(0, p);
  };
  // White space alone ends the word, so a hyphen and even a trailing comma belong to it.
  EXPECT_EQ(leading_word("Kowalski-Nowak, Jan"), "Kowalski-Nowak,");
  EXPECT_EQ(leading_word("\u0141ukaszewiczowa\u00a0Jan"), "\u0141ukaszewiczowa");
  EXPECT_EQ(leading_word("Abcdefgh\x01ijk"), "Abcdefgh\x01ijk");
  EXPECT_EQ(leading_word(""), "");
  const std::string_view pieces[] = {"a", "Z", "-", "'", ".", " ", "\t", "\n", "\x01", "\x7f", "\u00a0", "\u2028",
                                     "\u3000", "\u00df", "\u0130", "\xff", "\x80", "abcdefg"};
  std::mt19937 rng(41);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (std::size_t n = rng() % 12; n > 0; --n) {
      // Mostly word pieces, so that runs cross eight-byte boundaries.
      text += pieces[rng() % 4 == 0 ? rng() % std::size(pieces) : (rng() % 2 == 0 ? 0 : std::size(pieces) - 1)];
    }
    // Starts at each byte, also in the middle of a character, which shifts the eight-byte blocks
    // against the text and makes some reads open on a continuation byte. The last start leaves an
    // empty rest.
    for (std::size_t from = 0; from <= text.size(); ++from) {
      const std::string_view rest = std::string_view(text).substr(from);
      ASSERT_EQ(leading_word(rest), by_chars(rest)) << text << " from " << from;
    }
  }
}

// The length covers the leading space and the number but not the mark after it, so " 4, Vinohrady"
// gives 2 and " XXVIII." gives 7. Three digits or a letter after the digit give no length, and
// neither does a missing space. Roman numerals count only when the flag is set, and the single
// letters "V" and "I" are refused even then.
TEST(AddressExtension, NumeralSuffix) {
  struct Case {
    std::string rest;
    bool roman;
    std::optional<std::uint32_t> length;
  };
  const Case cases[] = {
      {" 4, Vinohrady", false, 2},  {" 10 - x", false, 3},   {" 123", false, std::nullopt},
      {" 4a", false, std::nullopt}, {" 4a", true, std::nullopt}, {" IV", false, std::nullopt},
      {" IV", true, 3},             {" XXVIII.", true, 7},   {" V", true, std::nullopt},
      {" I", true, std::nullopt},   {"4", false, std::nullopt}, {" 4)", false, 2},
      {" 4\"", false, 2},           {" 4;", false, 2},       {" 4", false, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(numeral_suffix_length(c.rest, c.roman), c.length) << c.rest << c.roman;
  // The run is measured in bytes and stops at the first character that is not lowercase; "žižkov"
  // has six letters, two of them two bytes long, which makes 8.
  EXPECT_EQ(lowercase_run_length("vinohrady 2"), 9u);
  EXPECT_EQ(lowercase_run_length("Vinohrady"), 0u);
  EXPECT_EQ(lowercase_run_length("žižkov"), 8u);
}

}  // namespace
}  // namespace vk::core
