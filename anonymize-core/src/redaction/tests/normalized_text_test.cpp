// Label keys and normalized entity text: one table per rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vk/unicode.hpp>

#include "../internal.hpp"

namespace vk::core {
namespace {

// Pairs a raw label with its expected key.
struct KeyCase {
  std::string label;
  std::string key;
};

// The key is the upper-cased label with each white-space run turned into one underscore. Runs at
// either end are not trimmed away, so " person" keeps a leading underscore and "person\t\n" ends
// in a single one.
TEST(PlaceholderLabelKey, UppercasesAndJoinsWhiteSpaceRuns) {
  // The literals split after an escape, as in "\xA0" "b", because a hex escape takes in every hex
  // digit that follows and would swallow the "b".
  const KeyCase cases[] = {
      {"credit card number", "CREDIT_CARD_NUMBER"},
      {"email address", "EMAIL_ADDRESS"},
      {"Email Address", "EMAIL_ADDRESS"},
      {"email  address", "EMAIL_ADDRESS"},
      {" person", "_PERSON"},
      {"person\t\n", "PERSON_"},
      {"straße", "STRASSE"},                       // full mapping: one character becomes two
      {"a\xC2\xA0" "b", "A_B"},                    // U+00A0 is white space
      {"a\xE3\x80\x80\xE3\x80\x80" "b", "A_B"},    // U+3000 run
      {"date", "DATE"},
  };
  for (const auto& c : cases) EXPECT_EQ(placeholder_label_key(c.label), c.key) << c.label;
}

struct NormCase {
  std::string label;
  std::string value;
  std::string expected;
};

// Passes the label as a caller would write it, so each row also covers the step from label to
// rule: "IBAN" and "iban" must reach the same form. EXPECT_EQ lets the remaining rows run after a
// mismatch, and the label and value name the failing row.
void run_cases(std::initializer_list<NormCase> cases) {
  for (const auto& c : cases)
    EXPECT_EQ(normalize_entity_text(c.label, c.value), c.expected) << c.label << " | " << c.value;
}

// The compact form drops white space, hyphens, dots and slashes, then upper-cases what is left.
// White space includes U+00A0, so that row gives "1234" just as a plain space would.
TEST(NormalizeEntityText, CompactForms) {
  run_cases({
      {"IBAN", "GB82 WEST 1234 5698 7654 32", "GB82WEST12345698765432"},
      {"iban", "gb82-west-1234-5698-7654-32", "GB82WEST12345698765432"},
      {"birth number", "850101/1234", "8501011234"},
      {"identity card number", "ab.12 34", "AB1234"},
      {"social security number", "078-05-1120", "078051120"},
      {"bank account number", "12\xC2\xA0" "34", "1234"},
      {"registration number", "x y", "XY"},
      {"tax identification number", "de 123", "DE123"},
  });
}

// When "NHS" or the spelled-out name stands as a whole word, in either case and with any white
// space between the words, only the digits remain. Otherwise the value takes the compact form. The
// word boundary has to see letters past ASCII: the "é" in "éNHS 12" joins the word, so the letters
// stay.
TEST(NormalizeEntityText, HealthServiceRule) {
  run_cases({
      {"national identification number", "NHS no. 943 476 5919", "9434765919"},
      {"national identification number", "NHS123", "NHS123"},  // not a whole word: compact
      {"national identification number", "nhs:943-476", "943476"},
      {"national identification number", "National  Health\tService 943 476 5919", "9434765919"},
      {"national identification number", "éNHS 12", "ÉNHS12"},  // letter before: not a word
      {"national identification number", "ab-12.3", "AB123"},
  });
}

// The number is cut from between "%B" and "^", or between ";" and "=", after any leading white
// space. It is kept only when it is all digits of a plausible length: 16 pass, while 4 and 20 do
// not. The compact fallback removes separators only, so "%", "^" and "=" survive in it.
TEST(NormalizeEntityText, CardRule) {
  run_cases({
      {"credit card number", "%B4111111111111111^DOE/JOHN^2512", "4111111111111111"},
      {"credit card number", ";4111111111111111=2512101", "4111111111111111"},
      {"credit card number", "4111 1111 1111 1111", "4111111111111111"},
      {"credit card number", "  %B4111111111111111^X ", "4111111111111111"},
      {"credit card number", "%B4111^X", "%B4111^X"},           // candidate too short: compact
      {"credit card number", "%B41111111111111112345^X", "%B41111111111111112345^X"},  // 20 digits
      {"credit card number", "4111-1111-1111-1111=9", "4111111111111111=9"},  // not all digits: compact
  });
}

// A part of the value that has a passport shape wins over the words around it. "No. AB 123456 7"
// gives "AB1234567", where compacting the whole value would give "NOAB1234567". Without such a
// part, as in "Z 12", the compact form of the whole value is the result.
TEST(NormalizeEntityText, PassportRule) {
  run_cases({
      {"passport number", "No. AB 123456 7", "AB1234567"},
      {"passport number", "X1234567 Germany", "X1234567"},
      {"passport number", "x1234567", "X1234567"},
      {"passport number", "12AB34567", "12AB34567"},
      {"passport number", "123456789", "123456789"},
      {"passport number", "AB1234567890", "AB1234567890"},  // no shape anywhere: compact
      {"passport number", "passport: ab-12345678", "AB12345678"},
      {"passport number", "Z 12", "Z12"},
  });
}

// Phones keep their digits and then lose a leading "00", so "0044 (20) 7946-0958" and "+44 20 7946
// 0958" meet at "442079460958". A single "0" is no such prefix and stays. Dates and unknown labels
// are only trimmed, which keeps their case and inner double spaces.
TEST(NormalizeEntityText, PhoneEmailTextAndTrimmed) {
  run_cases({
      {"phone", "+44 20 7946 0958", "442079460958"},
      {"phone number", "0044 (20) 7946-0958", "442079460958"},
      {"phone", "00", ""},
      {"phone", "0", "0"},
      {"phone", "call me", ""},
      {"email", "  John.Doe@Example.COM ", "john.doe@example.com"},
      {"email address", "A@B.C", "a@b.c"},
      {"person", "  John   SMITH ", "john smith"},
      {"person", "John\n\tSmith", "john smith"},
      {"organization", "ACME  Ltd", "acme ltd"},
      {"address", "Main St.\xC2\xA0" "1", "main st. 1"},
      {"land parcel", "A 1", "a 1"},
      {"misc", "X", "x"},
      {"date", "  1 May  2020 ", "1 May  2020"},
      {"custom", "\xE3\x80\x80Value\xE3\x80\x80", "Value"},
  });
}

// An address is picked out of the surrounding text. The hex and bc1 kinds are lower-cased, since
// case does not tell two such addresses apart, but base58 is case-sensitive and must come back
// unchanged. With no address found, the result is the trimmed value in its own case.
TEST(NormalizeEntityText, CryptoRule) {
  const std::string hex = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
  run_cases({
      {"crypto", "send to " + hex + " now", "0xabcdef0123456789abcdef0123456789abcdef01"},
      {"crypto", "BC1QAR0SRRR7XFKVY5L643LYDNW9RE59GTZZWF5MDQ", "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq"},
      {"crypto", "addr 1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2!", "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2"},
      {"crypto", "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVNl", "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVNl"},  // "l": not base58, trimmed value
      {"crypto", "  nothing here ", "nothing here"},
      {"crypto", "0x123", "0x123"},
  });
}

// The whitespace collapse beside a decode-every-character twin: every ASCII
// byte (its white space is tested without decoding) and multi-byte white
// space and letters, alone, in runs, mixed, at either end.
std::string collapse_whitespace_twin(std::string_view text, char separator, bool trim) {
  std::string out;
  bool in_run = false;
  for (std::size_t pos = 0; pos < text.size();) {
    // The result is dereferenced unchecked, so the text must be well-formed UTF-8. Stepping by the
    // decoded length keeps pos at the start of a character.
    const unicode::Decoded d = *unicode::decode_utf8(text, pos);
    if (unicode::is_white_space(d.cp)) {
      if (!in_run) out.push_back(separator);
      in_run = true;
    } else {
      out.append(text.substr(pos, d.len));
      in_run = false;
    }
    pos += d.len;
  }
  // Trimming follows collapsing, so it removes an edge separator only if that separator is itself
  // white space: " a " becomes "a" with ' ' but "_a_" with '_'.
  return trim ? std::string(redaction::trim_whitespace(out)) : out;
}

TEST(TextForms, CollapseWhitespaceAgreesWithDecodingEveryCharacter) {
  std::vector<std::string> pieces;
  for (int c = 1; c < 0x80; ++c) pieces.emplace_back(1, static_cast<char>(c));
  // White space of two and three bytes, then other characters of two, three and four bytes.
  for (const char* wide : {"\xC2\x85", "\xC2\xA0", "\xE2\x80\x83", "\xE3\x80\x80", "\xC3\xA9",
                           "\xE2\x82\xAC", "\xF0\x9F\x98\x80"})
    pieces.emplace_back(wide);
  for (const std::string& a : pieces) {
    // One narrow and one wide character of each sort, white space and not, so every piece meets
    // both sorts of neighbour.
    for (const std::string& b : {std::string(" "), std::string("\xE3\x80\x80"), std::string("x"),
                                 std::string("\xC3\xA9")}) {
      for (const std::string& text : {a, a + b, b + a, "q" + a + a + "r" + b, a + "mid" + b + b + a}) {
        for (bool trim : {false, true}) {
          EXPECT_EQ(redaction::collapse_whitespace(text, '_', trim), collapse_whitespace_twin(text, '_', trim))
              << "text " << text << " trim " << trim;
        }
      }
    }
  }
}

// The general chains of the text, e-mail and compact forms, step by step:
// the twins of the one-pass forms that ASCII values take.
std::string text_form_twin(std::string_view value) {
  // Collapsing leaves at most one space at each end, which the trim then removes.
  return std::string(redaction::trim_whitespace(unicode::to_lowercase(redaction::collapse_whitespace(value, ' ', false))));
}
std::string email_form_twin(std::string_view value) {
  // No collapse here, so inner white space survives: "a  B" becomes "a  b".
  return std::string(redaction::trim_whitespace(unicode::to_lowercase(value)));
}
std::string compact_form_twin(std::string_view value) {
  return unicode::to_uppercase(redaction::strip_separators(value));
}

// The key is given in its final upper-case form because normalize_key_value is called with it
// directly. Each key must be paired with the twin of the form it takes, or the comparison fails
// for a correct result.
struct FormKeys {
  std::string_view key;
  std::string (*twin)(std::string_view);
};
constexpr FormKeys kFormKeys[] = {
    {"PERSON", text_form_twin},           {"ORGANIZATION", text_form_twin},
    {"ADDRESS", text_form_twin},          {"LAND_PARCEL", text_form_twin},
    {"MISC", text_form_twin},             {"EMAIL", email_form_twin},
    {"EMAIL_ADDRESS", email_form_twin},   {"IBAN", compact_form_twin},
    {"BIRTH_NUMBER", compact_form_twin},  {"REGISTRATION_NUMBER", compact_form_twin},
};

// Values cut from pieces: every ASCII byte class the forms tell apart (each
// white-space byte, the bytes just outside TAB to CR, the separators, both
// letter cases and the bytes next to them), and characters past ASCII that
// send a value down the general chain (white space, a letter that maps to
// two, a final sigma, an ill-formed byte).
std::vector<std::string> form_pieces() {
  std::vector<std::string> pieces;
  for (const char* p : {" ", "\t", "\n", "\v", "\f", "\r", "\x08", "\x0E", "\x1C", "\x1F", "-", ".", "/", "@",
                        "A", "Z", "a", "z", "@", "[", "`", "{", "0", "9", "_", "\x7F", "Mc", "dOE"})
    pieces.emplace_back(p);
  // Built with an explicit length, since a NUL taken from a C string would end it and yield an
  // empty piece.
  pieces.emplace_back(std::string(1, '\0'));
  return pieces;
}

TEST(NormalizeEntityText, AsciiFormsAgreeWithTheGeneralChain) {
  const std::vector<std::string> pieces = form_pieces();
  const std::string wide[] = {"\xC3\x9F", "\xC3\x89", "\xC2\xA0", "\xCE\xA3", "\xFF"};
  // A fixed seed makes the sequence repeatable, so a failing value turns up again on the next run.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&](std::size_t n) {
    // Unsigned arithmetic wraps modulo 2^64, which this generator relies on. The low bits of such
    // a sequence repeat quickly, so the result is drawn from the high ones. n must not be zero.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((state >> 33) % n);
  };
  for (int round = 0; round < 4000; ++round) {
    std::string value;
    // Zero to eight pieces, so empty values are covered too.
    const std::size_t count = next(9);
    for (std::size_t k = 0; k < count; ++k) value += pieces[next(pieces.size())];
    // One value in four leaves ASCII, at any place in it.
    if (next(4) == 0) value.insert(next(value.size() + 1), wide[next(std::size(wide))]);
    for (const FormKeys& form : kFormKeys) {
      // ASSERT_EQ stops the test at the first mismatch instead of reporting thousands.
      // PrintToString escapes control bytes that would be invisible in the message.
      ASSERT_EQ(redaction::normalize_key_value(form.key, value), form.twin(value))
          << form.key << " | " << testing::PrintToString(value);
    }
  }
}

// The expected values are written by hand, so a mistake shared by the one-pass forms and their
// twins would still show here.
TEST(NormalizeEntityText, AsciiFormsAtTheirEdges) {
  struct Case {
    std::string_view key;
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"PERSON", "", ""},
      {"PERSON", " \t\n\v\f\r", ""},                      // white space alone
      {"PERSON", "\vAnna\f", "anna"},                       // VT and FF trimmed
      {"PERSON", "  Anna \r\n Berg  ", "anna berg"},        // a run is one space
      {"PERSON", "Anna\x1C\x1F" "Berg", "anna\x1C\x1F" "berg"},  // not white space
      {"ORGANIZATION", "ACME-Foo.Bar/Baz", "acme-foo.bar/baz"},
      {"PERSON", "Zoe [Ax] `ok` {x}", "zoe [ax] `ok` {x}"},  // bytes beside the letters
      {"EMAIL", " \tAnna.Berg@Example.COM\n", "anna.berg@example.com"},
      {"EMAIL", "a  B", "a  b"},                            // inner white space kept
      {"EMAIL", "\r\n", ""},
      {"IBAN", " gb82-west/1234.5698\t7654\v32 ", "GB82WEST12345698765432"},
      {"IBAN", "-./ \n", ""},
      {"IBAN", "a_b@z{", "A_B@Z{"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(redaction::normalize_key_value(c.key, c.value), c.expected)
        << c.key << " | " << testing::PrintToString(c.value);
}

TEST(TextForms, Helpers) {
  using namespace redaction;
  // The Arabic-Indic three is a digit in Unicode but not in ASCII, so it is dropped.
  EXPECT_EQ(keep_ascii_digits("a1b2٣3"), "123");
  EXPECT_EQ(collapse_whitespace("  a \t b  ", '_', false), "_a_b_");
  EXPECT_EQ(collapse_whitespace("  a \t b  ", ' ', true), "a b");
  EXPECT_EQ(strip_separators("a-b.c/d e\xC2\xA0" "f"), "abcdef");
  EXPECT_TRUE(is_bech32_address_like("bc1qqqqqqqqqqqq"));
  EXPECT_FALSE(is_bech32_address_like("bc1qqqqqqqqqq"));     // 13 bytes
  EXPECT_FALSE(is_bech32_address_like("bc1qqqqqqqqqqqi"));   // "i"
  EXPECT_TRUE(is_bech32_address_like("BC1QQQQQQQQQQQQ"));
  // Upper length limit: 3 + 72 = 75 bytes is rejected, and the next check accepts 3 + 71 = 74.
  EXPECT_FALSE(is_bech32_address_like("bc1" + std::string(72, 'q')));
  EXPECT_TRUE(is_bech32_address_like("bc1" + std::string(71, 'q')));

  // The rows sit on both sides of the limits: one letter takes 6 or 8 digits but not 5 or 9, and
  // digits alone pass at 7 and 9 but not at 10. Lower-case letters are refused, so a candidate
  // must be upper-cased before it is checked.
  const std::pair<std::string, bool> shapes[] = {
      {"X123456", true},    {"X12345", false},    {"X12345678", true},  {"X123456789", false},
      {"AB123456", true},   {"AB1234567", true},  {"AB12345678", true}, {"AB1234567890", false},
      {"12AB34567", true},  {"12AB3456", false},  {"1234567", true},    {"123456789", true},
      {"1234567890", false}, {"ABC12345", false}, {"x123456", false},
  };
  for (const auto& [candidate, shape] : shapes)
    EXPECT_EQ(is_passport_number_shape(candidate), shape) << candidate;
}

}  // namespace
}  // namespace vk::core
