// Core numeric records: luhn, creditcard, us.ein, lei, isin, bic, es.dni,
// br.cpf, au.abn, at.businessid.
#include <algorithm>
#include <set>

#include "test_support.hpp"

using namespace vk::identifiers;
using namespace vk::identifiers::testing;
using K = IdentifierErrorKind;

namespace {

// One table row: the spec id, the raw text as a user might write it, and the canonical text that
// validation must hand back. The views point at string literals, so they stay valid for the whole
// run.
struct Valid {
  std::string_view id, value, compact;
};

// Checks the returned compact text as well as the verdict, so a spec that accepted a value but
// left its separators or letter case alone would fail here. Luhn worked on 79927398713: doubling
// each second digit from the right, less 9 when the result passes 9, gives 3+2+7+7+9+6+7+4+9+9+7 =
// 70, a multiple of 10.
TEST(CoreChecks, AcceptsValidValuesInTheirCompactForm) {
  // Rows for one id often repeat a number with other separators or letter case, and the third
  // column is the same for them. LEI, ISIN, BIC and DNI come back in upper case, while
  // at.businessid drops "FN" and lowers its letter. The DNI letter depends on the number modulo
  // 23: 54362315 leaves 21, which stands for K, and 12345678 leaves 14, which stands for Z.
  const Valid cases[] = {
      {"luhn", "79927398713", "79927398713"},
      {"luhn", " 7992-7398.713 ", "79927398713"},
      {"luhn", "0", "0"},
      {"creditcard", "4111111111111111", "4111111111111111"},
      {"creditcard", "4111 1111 1111 1111", "4111111111111111"},
      {"creditcard", "4111.1111.1111.1111", "4111111111111111"},
      {"creditcard", "5555555555554444", "5555555555554444"},
      {"creditcard", "378282246310005", "378282246310005"},
      {"creditcard", "6011111111111117", "6011111111111117"},
      {"us.ein", "04-2103594", "042103594"},
      {"us.ein", "991234567", "991234567"},
      {"lei", "5493006MHB84DD0ZWV18", "5493006MHB84DD0ZWV18"},
      {"lei", "5493006mhb84dd0zwv18", "5493006MHB84DD0ZWV18"},
      {"lei", "529900T8BM49AURSDO55", "529900T8BM49AURSDO55"},
      {"isin", "US0378331005", "US0378331005"},
      {"isin", "us0378331005", "US0378331005"},
      {"isin", "US5949181045", "US5949181045"},
      {"isin", "DE000BAY0017", "DE000BAY0017"},
      {"isin", "GB0002634946", "GB0002634946"},
      {"bic", "DEUTDEFF500", "DEUTDEFF500"},
      {"bic", "deutdeff", "DEUTDEFF"},
      {"bic", "NEDSZAJJ", "NEDSZAJJ"},
      {"es.dni", "54362315K", "54362315K"},
      {"es.dni", "54362315-k", "54362315K"},
      {"es.dni", "1234567L", "1234567L"},
      {"es.dni", "12345678Z", "12345678Z"},
      {"br.cpf", "39053344705", "39053344705"},
      {"br.cpf", "390.533.447-05", "39053344705"},
      {"br.cpf", "111.444.777-35", "11144477735"},
      {"au.abn", "83914571673", "83914571673"},
      {"au.abn", "83 914 571 673", "83914571673"},
      {"au.abn", "51824753556", "51824753556"},
      {"at.businessid", "122119m", "122119m"},
      {"at.businessid", "FN 122119m", "122119m"},
      {"at.businessid", "fn122119M", "122119m"},
      {"at.businessid", "1a", "1a"},
  };
  for (const auto& c : cases) EXPECT_TRUE(accepts(c.id, c.value, c.compact));
}

// A refused value with the kind and the exact message expected. Texts are part of the contract
// here, so rewording one in the library means changing its row too.
struct Invalid {
  std::string_view id, value;
  Refusal want;
};

// Pins the order of the rules, since a value may break several at once. An empty EIN or ABN is
// reported as not being digits, so that test runs before the length test, whereas an empty Luhn
// value is a length failure. When rules are reordered in a validator, these rows show which error
// callers would then see.
TEST(CoreChecks, RefusesWithTheFirstFailingRule) {
  // Some rows need their own explanation. CPF 11111111111 satisfies both check digits (54 and 65
  // each leave 10 modulo 11, which gives 1), so the repeated-digit rule has to catch it. DNI
  // "12345678" has an allowed length, so its final 8 is read as the check character of 1234567,
  // which calls for L. The CPF rows ending in 06 and 15 break the second and the first check digit
  // in turn.
  const Invalid cases[] = {
      {"luhn", "", {K::InvalidLength, "Value must not be empty"}},
      {"luhn", "   ", {K::InvalidLength, "Value must not be empty"}},
      {"luhn", "7992739871a", {K::InvalidFormat, "Value must contain only digits"}},
      {"luhn", "79927398710", {K::InvalidChecksum, "Luhn check digit does not match"}},
      {"creditcard", "411", {K::InvalidLength, "Credit card number must be 13-19 digits"}},
      {"creditcard", "41111111111111111111", {K::InvalidLength, "Credit card number must be 13-19 digits"}},
      {"creditcard", "411111111111111A", {K::InvalidFormat, "Credit card number must contain only digits"}},
      {"creditcard", "4111111111111112", {K::InvalidChecksum, "Credit card number fails Luhn check"}},
      {"us.ein", "", {K::InvalidFormat, "EIN must contain only digits"}},
      {"us.ein", "04-210359X", {K::InvalidFormat, "EIN must contain only digits"}},
      {"us.ein", "04-210359", {K::InvalidLength, "EIN must be 9 digits"}},
      {"us.ein", "07-2103594", {K::InvalidComponent, "EIN campus prefix is invalid"}},
      {"us.ein", "00-2103594", {K::InvalidComponent, "EIN campus prefix is invalid"}},
      {"us.ein", "97-2103594", {K::InvalidComponent, "EIN campus prefix is invalid"}},
      {"lei", "5493006MHB84DD0ZWV1", {K::InvalidLength, "LEI must be exactly 20 characters"}},
      {"lei", "5493006MHB84DD0ZW_18", {K::InvalidFormat, "LEI must contain only letters and digits"}},
      {"lei", "5493006MHB84DD0ZWV1A", {K::InvalidFormat, "LEI check digits must be numeric"}},
      {"lei", "5493006MHB84DD0ZWV19", {K::InvalidChecksum, "LEI check digits are incorrect"}},
      {"isin", "US037833100", {K::InvalidLength, "ISIN must be exactly 12 characters"}},
      {"isin", "US03783310_5", {K::InvalidFormat, "ISIN must contain only letters and digits"}},
      {"isin", "US037833100A", {K::InvalidFormat, "ISIN must match [A-Z]{2}[0-9A-Z]{9}[0-9]"}},
      {"isin", "1S0378331005", {K::InvalidFormat, "ISIN must match [A-Z]{2}[0-9A-Z]{9}[0-9]"}},
      {"isin", "US0378331006", {K::InvalidChecksum, "ISIN check digit is incorrect"}},
      {"bic", "DEUTDEF", {K::InvalidLength, "BIC must be 8 or 11 characters"}},
      {"bic", "DEUTDEFF5000", {K::InvalidLength, "BIC must be 8 or 11 characters"}},
      {"bic", "DEU1DEFF", {K::InvalidFormat, "BIC must be 8 or 11 alphanumeric characters"}},
      {"bic", "DEUTDEFF5_0", {K::InvalidFormat, "BIC must be 8 or 11 alphanumeric characters"}},
      {"es.dni", "A", {K::InvalidLength, "DNI must be 1-8 digits and 1 letter"}},
      {"es.dni", "123456789Z", {K::InvalidLength, "DNI must be 1-8 digits and 1 letter"}},
      {"es.dni", "X1234567L", {K::InvalidFormat, "DNI must start with 1-8 digits"}},
      {"es.dni", "12345678", {K::InvalidChecksum, "DNI check letter does not match"}},
      {"es.dni", "54362315J", {K::InvalidChecksum, "DNI check letter does not match"}},
      {"br.cpf", "3905334470", {K::InvalidLength, "CPF must be 11 digits"}},
      {"br.cpf", "3905334470X", {K::InvalidFormat, "CPF must contain only digits"}},
      {"br.cpf", "11111111111", {K::InvalidFormat, "CPF must not be a repeated digit sequence"}},
      {"br.cpf", "39053344706", {K::InvalidChecksum, "CPF check digit mismatch"}},
      {"br.cpf", "39053344715", {K::InvalidChecksum, "CPF check digit mismatch"}},
      {"br.cpf", "390.533.447-06", {K::InvalidChecksum, "CPF check digit mismatch"}},
      {"au.abn", "", {K::InvalidFormat, "ABN must contain only digits"}},
      {"au.abn", "8391457167X", {K::InvalidFormat, "ABN must contain only digits"}},
      {"au.abn", "8391457167", {K::InvalidLength, "ABN must be 11 digits"}},
      {"au.abn", "00000000000", {K::InvalidChecksum, "ABN checksum mismatch"}},
      {"au.abn", "83914571674", {K::InvalidChecksum, "ABN checksum mismatch"}},
      {"at.businessid", "FN 1", {K::InvalidLength, "Austrian Firmenbuchnummer is too short"}},
      {"at.businessid", "", {K::InvalidLength, "Austrian Firmenbuchnummer is too short"}},
      {"at.businessid", "122119", {K::InvalidFormat, "Austrian Firmenbuchnummer must be digits followed by a letter"}},
      {"at.businessid", "12a119m", {K::InvalidFormat, "Austrian Firmenbuchnummer must be digits followed by a letter"}},
  };
  for (const auto& c : cases) EXPECT_TRUE(refuses(c.id, c.value, c.want));
}

// Tries all hundred two-digit prefixes, so a prefix wrongly added to or dropped from the library's
// list shows up by its number.
TEST(CoreChecks, EinCampusPrefixes) {
  // The prefixes the IRS has not assigned, written as ranges independently of
  // the library's list of assigned ones.
  auto unassigned = [](int p) {
    // Seventeen values: 0, two runs of three (7 to 9 and 17 to 19), and ten single ones from 28 to
    // 97.
    return p == 0 || (p >= 7 && p <= 9) || (p >= 17 && p <= 19) || p == 28 || p == 29 || p == 49 || p == 69 ||
           p == 70 || p == 78 || p == 79 || p == 89 || p == 96 || p == 97;
  };
  int assigned = 0;
  for (int p = 0; p < 100; ++p) {
    // The two digits are written separately to keep the leading zero: 7 becomes "07", and with the
    // seven fixed digits the value is nine long. The prefix is then the one part that differs
    // between rounds, so a refusal can be traced to it.
    std::string v = std::to_string(p / 10) + std::to_string(p % 10) + "1234567";
    bool ok = spec_of("us.ein").validate(v).has_value();
    EXPECT_EQ(ok, !unassigned(p)) << v;
    assigned += ok;
  }
  // 100 - 17 = 83. The total guards the lambda itself: a slip there that happened to match the
  // same slip in the library would pass the loop but change this count.
  EXPECT_EQ(assigned, 83);
}

// For this value the last digit 1 has weight 19, so the sum is -10 + 19 = 9, which 89 does not
// divide. The lowest sum, with zeros throughout, is -10, still above -89. By contrast 83914571673
// sums to 534 = 6 * 89 and passes.
TEST(CoreChecks, AbnWithLeadingZeroNeverPassesOnANegativeSum) {
  // d0 = 0 makes the first term -10; no choice of the other digits can make a
  // negative sum a valid multiple of 89.
  EXPECT_TRUE(refuses("au.abn", "00000000001", {K::InvalidChecksum, "ABN checksum mismatch"}));
}

// Shared by both tables of the next test: the third column is the grouped text in the first table
// and the compact text in the second.
struct Shown {
  std::string_view id, value, shown;
};

// Neither format nor compact validates, so both must give a stable result for incomplete or wrong
// numbers, as when a form shows a value still being typed.
TEST(CoreChecks, CompactAndFormat) {
  // Grouping follows the compact length. Fifteen card digits split 4-6-5, other card lengths go in
  // fours with the rest at the end, so 17 digits leave a lone "1". An EIN or ABN of the wrong
  // length comes back compact and ungrouped, while a short CPF keeps its fixed separators: "39"
  // becomes "39..-".
  const Shown formats[] = {
      {"creditcard", "4111 1111 1111 1111", "4111 1111 1111 1111"},
      {"creditcard", "4111.1111.1111.1111", "4111 1111 1111 1111"},
      {"creditcard", "378282246310005", "3782 822463 10005"},
      {"creditcard", "41111111111111111", "4111 1111 1111 1111 1"},
      {"creditcard", "", ""},
      {"us.ein", "042103594", "04-2103594"},
      {"us.ein", "04-2103594", "04-2103594"},
      {"us.ein", "0421035", "0421035"},
      {"lei", "5493006MHB84DD0ZWV18", "5493 006M HB84 DD0Z WV18"},
      {"isin", "US0378331005", "US 0378 3310 05"},
      {"isin", "US037", "US   "},
      {"bic", "DEUTDEFF500", "DEUT DE FF 500"},
      {"bic", "deutdeff", "DEUT DE FF"},
      {"es.dni", " 54362315-k ", "54362315K"},
      {"br.cpf", "39053344705", "390.533.447-05"},
      {"br.cpf", "39", "39..-"},
      {"au.abn", "83914571673", "83 914 571 673"},
      {"au.abn", "839145716", "839145716"},
      {"at.businessid", "122119m", "FN 122119m"},
      {"at.businessid", "FN 122119M", "FN 122119m"},
      {"luhn", "7992 7398.713", "79927398713"},
  };
  // The input goes in as written, so format has to compact first; otherwise the dotted card number
  // would keep its dots beside the new spaces.
  for (const auto& c : formats) EXPECT_EQ(spec_of(c.id).format(c.value), c.shown) << c.id << " " << c.value;

  // Here separators are mixed within one value and the letter case is wrong as well. "FN
  // 122.119/M" loses its prefix, dot and slash and gets a lower-case letter, all in one call.
  const Shown compacts[] = {
      {"creditcard", "4111 1111-1111.1111", "4111111111111111"},
      {"us.ein", "04 2103594", "042103594"},
      {"lei", "5493 006m hb84 dd0z wv18", "5493006MHB84DD0ZWV18"},
      {"isin", "us 0378 3310 05", "US0378331005"},
      {"bic", "deut-deff-500", "DEUTDEFF500"},
      {"br.cpf", "390.533.447-05", "39053344705"},
      {"au.abn", "83-914-571-673", "83914571673"},
      {"at.businessid", "FN 122.119/M", "122119m"},
      {"es.dni", "54362315k", "54362315K"},
  };
  for (const auto& c : compacts) EXPECT_EQ(spec_of(c.id).compact(c.value), c.shown) << c.id << " " << c.value;
}

// The pre-check is a quick verdict on text that is already compact. Anything that would need
// cleaning first must come back Undecided, not Invalid, because full validation may still accept
// it: "390.533.447-05" is a valid CPF.
TEST(CoreChecks, CpfPreCheckDecidesOnlyCompactText) {
  const IdentifierSpec& cpf = spec_of("br.cpf");
  EXPECT_EQ(cpf.pre_check("39053344705").verdict, PreCheckOutcome::Verdict::Valid);
  // The numeric code packs verdict and error kind into one value. This test fixes 5 for valid, 4
  // for undecided and 2 for a checksum failure, so renumbering them breaks whoever reads the code.
  EXPECT_EQ(cpf.pre_check("39053344705").code(), 5);
  EXPECT_EQ(cpf.pre_check("390.533.447-05").verdict, PreCheckOutcome::Verdict::Undecided);
  EXPECT_EQ(cpf.pre_check("390.533.447-05").code(), 4);
  EXPECT_EQ(cpf.pre_check(" 39053344705").verdict, PreCheckOutcome::Verdict::Undecided);
  // The first character is a full-width digit, several bytes in UTF-8 and not an ASCII digit, so
  // the pre-check must leave the value open.
  EXPECT_EQ(cpf.pre_check("３9053344705").verdict, PreCheckOutcome::Verdict::Undecided);
  auto bad = cpf.pre_check("39053344706");
  EXPECT_EQ(bad.verdict, PreCheckOutcome::Verdict::Invalid);
  EXPECT_EQ(bad.error, (IdentifierError{K::InvalidChecksum, "CPF check digit mismatch"}));
  EXPECT_EQ(bad.code(), 2);
  // Nine plain digits need no cleaning, so the pre-check may refuse them itself, and for their
  // length rather than their checksum.
  EXPECT_EQ(cpf.pre_check("390533447").error.kind, K::InvalidLength);
}

// Closes the loop between generator and validator: forty samples per id must pass the same spec's
// full validation.
TEST(CoreChecks, GeneratedSamplesValidate) {
  // Kept as a named local so that it lasts for the whole test; an unnamed temporary would be gone
  // before the first sample is drawn.
  const SeededSamples seeded;
  for (std::string_view id : {"luhn", "creditcard", "us.ein", "lei", "isin", "bic", "es.dni", "br.cpf", "au.abn",
                              "at.businessid", "iban"}) {
    const IdentifierSpec& s = spec_of(id);
    for (int i = 0; i < 40; ++i) {
      std::string sample = s.generate();
      EXPECT_TRUE(s.validate(sample).has_value()) << id << " sample " << sample;
    }
  }
}

// A failure seen with generated samples can be reproduced only if the same seed yields the same
// values in the same order.
TEST(CoreChecks, SeededSamplesRepeat) {
  const auto samples = [] {
    // Built inside the lambda so that each call starts the sequence afresh. With one object
    // outside, the second call would carry on where the first stopped and the two lists would
    // differ.
    const SeededSamples seeded;
    std::vector<std::string> out;
    for (std::string_view id : {"creditcard", "us.ein", "isin", "bic", "es.dni", "iban"})
      for (int i = 0; i < 4; ++i) out.push_back(spec_of(id).generate());
    return out;
  };
  EXPECT_EQ(samples(), samples());
}

// Validation alone would also pass samples of another permitted shape, so this test pins the shape
// the generators choose: compact text without separators, and a narrower choice of lengths and
// prefixes than the validators accept.
TEST(CoreChecks, GeneratedSamplesHaveTheirLayout) {
  const SeededSamples seeded;
  for (int i = 0; i < 60; ++i) {
    std::string card = spec_of("creditcard").generate();
    EXPECT_EQ(card.size(), 16u);
    EXPECT_TRUE(card[0] == '4' || (card[0] == '5' && card[1] >= '1' && card[1] <= '5')) << card;
    std::string ein = spec_of("us.ein").generate();
    EXPECT_EQ(ein.size(), 9u);
    std::string fn = spec_of("at.businessid").generate();
    // The size counts the closing letter, so the number itself has five or six digits.
    EXPECT_TRUE(fn.size() == 6 || fn.size() == 7) << fn;
    EXPECT_TRUE(fn.back() >= 'a' && fn.back() <= 'z') << fn;
    std::string bic = spec_of("bic").generate();
    // Eight characters is the short BIC form; the validator also takes eleven, with a branch part
    // at the end.
    EXPECT_EQ(bic.size(), 8u);
    std::string isin = spec_of("isin").generate();
    EXPECT_TRUE(std::set<std::string>({"US", "GB", "DE", "FR", "JP"}).contains(isin.substr(0, 2))) << isin;
    std::string dni = spec_of("es.dni").generate();
    EXPECT_EQ(dni.size(), 9u);
  }
}

}  // namespace
