/*
 * Checks the scan that finds passport zones, identity card zones and magnetic-stripe card tracks
 * in text, and the digit checks and span guard beside it. Most tests build a text from the
 * specimen lines, pass it through the local scan helper and compare the resulting label and
 * byte-offset spans with exact values. The helper also checks the fields of every finding, so a
 * test that only counts findings covers them too. Rejection cases start from valid data and break
 * one property, expecting no finding.
 */
#include <vk/core/structured_data.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk::core {
namespace {

// The specimen zones of the travel-document standard.
const std::string kTd3Line1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
// Offsets from zero: document number 0-8 with its check digit at 9, birth date 13-18 with 19, sex
// at 20, expiry date 21-26 with 27, optional data 28-41 with 42, and the composite check at 43.
// The tests below overwrite characters at these offsets, so a changed specimen must keep the
// layout.
const std::string kTd3Line2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
// The nine-character number fills offsets 5-13 and its check digit sits at 14, the character the
// bad_check case replaces.
const std::string kTd1Line1 = "I<UTOD231458907<<<<<<<<<<<<<<<";
const std::string kTd1Line2 = "7408122F1204159UTO<<<<<<<<<<<6";
const std::string kTd1Line3 = "ERIKSSON<<ANNA<MARIA<<<<<<<<<<";
// Document number longer than nine characters: "<" in the check position and
// the number continued in the optional data with its own check digit.
const std::string kTd1LongNumberLine1 = "I<UTOD23145890<AB125<<<<<<<<<<";

constexpr StructuredKinds kAll{.passports = true, .identity_cards = true, .card_tracks = true};

// The part of a finding the tests compare. The defaulted equality lets whole vectors be compared,
// so order and count matter as well as the offsets.
struct Span {
  std::string label;
  // Offsets count bytes, not characters, and the end is exclusive: a zone filling an 89-byte text
  // is 0 to 89.
  std::uint32_t start;
  std::uint32_t end;
  friend bool operator==(const Span&, const Span&) = default;
};

// A failed scan is recorded as a test failure and yields an empty vector. Tests that expect no
// findings therefore still fail on an error, although the emptiness check itself would pass.
std::vector<Span> scan(const std::string& text, StructuredKinds kinds = kAll) {
  auto found = scan_structured_document_data(text, kinds);
  EXPECT_TRUE(found.has_value());
  std::vector<Span> spans;
  if (!found) return spans;
  for (const Finding& f : *found) {
    // The finding's text must be exactly the slice its offsets name, which ties the two together
    // for every text scanned here.
    EXPECT_EQ(f.text, text.substr(f.start, f.end - f.start));
    EXPECT_EQ(f.score, 1.0);
    EXPECT_EQ(f.source, FindingSource::Regex);
    EXPECT_FALSE(f.source_detail.has_value());
    EXPECT_FALSE(f.caller.has_value());
    spans.push_back({f.label, f.start, f.end});
  }
  return spans;
}

// Takes the line by value, so the shared specimen constants stay unchanged. The index is not
// checked and must be below the line's length.
std::string with_char(std::string line, std::size_t at, char c) {
  line[at] = c;
  return line;
}

TEST(StructuredDocumentData, PassportZoneSpansBothLinesWithLfOrCrLf) {
  const std::string lf = kTd3Line1 + "\n" + kTd3Line2;
  // 44 + 1 + 44 = 89: the break between the lines belongs to the span. With CR LF below it adds
  // two bytes, and the breaks before and after the zone stay outside.
  EXPECT_EQ(scan(lf), (std::vector<Span>{{"passport number", 0, 89}}));
  const std::string crlf = "Name\r\n" + kTd3Line1 + "\r\n" + kTd3Line2 + "\r\nrest";
  EXPECT_EQ(scan(crlf), (std::vector<Span>{{"passport number", 6, 6 + 44 + 2 + 44}}));
}

TEST(StructuredDocumentData, PassportZoneRejections) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"second line continues", kTd3Line1 + "\n" + kTd3Line2 + "X"},
      {"not at a line start", " " + kTd3Line1 + "\n" + kTd3Line2},
      {"no break between the lines", kTd3Line1 + kTd3Line2},
      {"lone CR break", kTd3Line1 + "\r" + kTd3Line2},
      {"document number check", kTd3Line1 + "\n" + with_char(kTd3Line2, 9, '7')},
      {"birth date check", kTd3Line1 + "\n" + with_char(kTd3Line2, 19, '3')},
      {"expiry date check", kTd3Line1 + "\n" + with_char(kTd3Line2, 27, '8')},
      {"optional data check", kTd3Line1 + "\n" + with_char(kTd3Line2, 42, '2')},
      {"composite check", kTd3Line1 + "\n" + with_char(kTd3Line2, 43, '1')},
      {"first character not P", with_char(kTd3Line1, 0, 'V') + "\n" + kTd3Line2},
      {"sex not <, F or M", kTd3Line1 + "\n" + with_char(kTd3Line2, 20, 'X')},
      {"lower-case letter", with_char(kTd3Line1, 5, 'e') + "\n" + kTd3Line2},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_TRUE(scan(text).empty()) << name;
  }
}

TEST(StructuredDocumentData, PassportOptionalDataAllFillerAcceptsFillerOrZeroCheck) {
  // Optional data 28-41 all "<": check 42 may be "<" or "0"; the composite
  // changes with it and is recomputed.
  std::string line2 = "L898902C36UTO7408122F1204159<<<<<<<<<<<<<<" ;
  for (char check : {'<', '0'}) {
    std::string l2 = line2 + check;
    // Joins the number with its check (0-9), the birth date with its check (13-19) and everything
    // from the expiry date to the optional data check (21-42). Nationality and sex are left out.
    // The line has 43 characters here, so the digit appended next lands at offset 43.
    const std::string composite_input = l2.substr(0, 10) + l2.substr(13, 7) + l2.substr(21, 22);
    auto digit = icao_check_digit(composite_input);
    ASSERT_TRUE(digit.has_value());
    l2 += static_cast<char>('0' + *digit);
    EXPECT_EQ(scan(kTd3Line1 + "\n" + l2).size(), 1u) << check;
  }
}

TEST(StructuredDocumentData, IdentityCardZones) {
  const std::string card = kTd1Line1 + "\n" + kTd1Line2 + "\n" + kTd1Line3;
  EXPECT_EQ(scan(card), (std::vector<Span>{{"identity card number", 0, 92}}));
  const std::string long_number = kTd1LongNumberLine1 + "\n" + kTd1Line2 + "\n" + kTd1Line3 + "\n";
  // The full number is D23145890AB12 with check digit 5: its weighted sum is 325. The second line
  // can stay as it is because the first line's share of the composite sum is 266 here and 256 for
  // the short number, which end in the same digit. The trailing break is not part of the span.
  EXPECT_EQ(scan(long_number), (std::vector<Span>{{"identity card number", 0, 92}}));
  // "<" in the check position with all-filler optional data: nothing to check.
  const std::string no_number = "I<UTOD23145890<<<<<<<<<<<<<<<<\n" + kTd1Line2 + "\n" + kTd1Line3;
  EXPECT_TRUE(scan(no_number).empty());
  const std::string bad_check = with_char(kTd1Line1, 14, '8') + "\n" + kTd1Line2 + "\n" + kTd1Line3;
  EXPECT_TRUE(scan(bad_check).empty());
  const std::string bad_composite = kTd1Line1 + "\n" + with_char(kTd1Line2, 29, '5') + "\n" + kTd1Line3;
  EXPECT_TRUE(scan(bad_composite).empty());
  const std::string third_line_digit = kTd1Line1 + "\n" + kTd1Line2 + "\n" + with_char(kTd1Line3, 0, '1');
  EXPECT_TRUE(scan(third_line_digit).empty());
}

TEST(StructuredDocumentData, CardTracks) {
  // 4111 1111 1111 1111 is Luhn-valid; 2512 is December 2025.
  const std::string track2 = "x ;4111111111111111=25121010000000000? y";
  // The span includes both sentinels: ";", 16 digits, "=", 17 digits and "?" make 36 bytes, from 2
  // to 38.
  EXPECT_EQ(scan(track2), (std::vector<Span>{{"credit card number", 2, 38}}));
  EXPECT_TRUE(scan(";4111111111111111=25131010000000000?").empty());  // month 13
  EXPECT_TRUE(scan(";4111111111111112=25121010000000000?").empty());  // Luhn
  EXPECT_TRUE(scan(";4111111111111111=2512101000A?").empty());        // letter before "?"
  EXPECT_TRUE(scan(";4111111111111111=251210?").empty());             // six digits only

  const std::string head = "%B4111111111111111^DOE/JOHN^2512101";
  // The head is 35 bytes, so 43 zeros and the "?" bring the track to exactly 79 bytes, the longest
  // accepted here. One more zero below makes it 80 and nothing is found.
  const std::string within = head + std::string(78 - head.size(), '0') + "?";  // 79 bytes
  ASSERT_EQ(within.size(), 79u);
  EXPECT_EQ(scan(within), (std::vector<Span>{{"credit card number", 0, 79}}));
  const std::string beyond = head + std::string(79 - head.size(), '0') + "?";  // 80 bytes
  EXPECT_TRUE(scan(beyond).empty());
  EXPECT_TRUE(scan("%B4111111111111111^^2512101?").empty());  // empty name
  EXPECT_TRUE(scan("%B4111111111111111^doe^2512101?").empty());  // name outside 0x20-0x5F
}

TEST(StructuredDocumentData, KindsSelectWhatIsSearched) {
  const std::string text = kTd3Line1 + "\n" + kTd3Line2 + "\n;4111111111111111=25121010000000000?";
  // Kinds not named in the initializer stay off, as the empty selection below shows by finding
  // nothing.
  EXPECT_EQ(scan(text, {.card_tracks = true}).size(), 1u);
  EXPECT_EQ(scan(text, {.passports = true}).size(), 1u);
  EXPECT_TRUE(scan(text, {}).empty());
  EXPECT_EQ(scan(text).size(), 2u);
}

// Only line starts and sentinels can open a finding: every such position is
// examined once, in text order, at the text's edges too.
TEST(StructuredDocumentData, OpeningsAtEdgesAndBesideBreaksInTextOrder) {
  const std::string track = ";4111111111111111=25121010000000000?";  // 36 bytes
  const std::string passport = kTd3Line1 + "\n" + kTd3Line2;          // 89 bytes
  const Span card_at_0{"credit card number", 0, 36};
  struct Case {
    const char* name;
    std::string text;
    std::vector<Span> spans;
  };
  // Expected offsets follow from the prefix lengths. In the UTF-8 case the prefix is 12 bytes,
  // then 40 letters and a break, so the passport starts at 53 and ends at 53 + 89 = 142. That
  // literal is split after \x9F because the "e" would otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      {"empty text", "", {}},
      {"only a break", "\n", {}},
      {"track at the start", track, {card_at_0}},
      {"track right after a break", "\n" + track, {{"credit card number", 1, 37}}},
      {"two tracks back to back", track + track, {card_at_0, {"credit card number", 36, 72}}},
      {"track then passport", track + "\n" + passport, {card_at_0, {"passport number", 37, 126}}},
      {"passport then track on the next line",
       passport + "\n" + track,
       {{"passport number", 0, 89}, {"credit card number", 90, 126}}},
      {"text ending in a break", track + "\n", {card_at_0}},
      // The openings are found many bytes at a time: one after long filler
      // (ASCII and UTF-8 of two and three bytes), on either side of a block.
      {"track after long filler", std::string(47, 'x') + track, {{"credit card number", 47, 83}}},
      {"passport after a long line of letters",
       "Stra\xC3\x9F" "e \xE2\x80\x93 " + std::string(40, 'y') + "\n" + passport,
       {{"passport number", 53, 142}}},
      {"identity card after filler lines",
       std::string(33, 'z') + "\n" + std::string(15, 'w') + "\n" + kTd1Line1 + "\n" + kTd1Line2 + "\n" + kTd1Line3,
       {{"identity card number", 50, 142}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan(c.text), c.spans) << c.name;
  }
}

TEST(StructuredDocumentData, FindingGuards) {
  // Four bytes with character boundaries at 0, 1, 3 and 4. Offset 2 falls inside the two-byte
  // character, 5 lies past the end, and 1 to 3 covers that character exactly.
  const std::string text = "a\xC3\xA9z";
  EXPECT_EQ(make_structured_finding(text, 2, 1, "x").error().message(),
            "Static data field 'structured document span' is invalid: must be UTF-8 boundaries within the input");
  EXPECT_EQ(make_structured_finding(text, 2, 3, "x").error().message(),
            "Static data field 'structured document span' is invalid: must be UTF-8 boundaries within the input");
  EXPECT_EQ(make_structured_finding(text, 0, 5, "x").error().field(), "structured document span");
  EXPECT_TRUE(make_structured_finding(text, 1, 3, "x").has_value());
}

TEST(StructuredDocumentData, CheckDigitsAndLuhn) {
  // Weights 7, 3, 1 repeat over the characters, with letters counted from A = 10 and "<" as 0. The
  // sum here is 316, so the digit is 6.
  EXPECT_EQ(icao_check_digit("L898902C3"), 6);
  EXPECT_EQ(icao_check_digit("<<<"), 0);
  EXPECT_FALSE(icao_check_digit("ab").has_value());
  EXPECT_TRUE(luhn_valid("4111111111111111"));
  // Doubling every second digit from the right and adding the digits of each product gives 70, a
  // multiple of ten. With a last digit of 0 the sum is 67, so the next number fails.
  EXPECT_TRUE(luhn_valid("79927398713"));
  EXPECT_FALSE(luhn_valid("79927398710"));
}

}  // namespace
}  // namespace vk::core
