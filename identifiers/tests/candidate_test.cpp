#include "test_support.hpp"

using namespace vk::identifiers;

namespace {

constexpr std::optional<std::string_view> kNone = std::nullopt;
constexpr std::optional<std::string_view> kDigits = kInputDigitsOnly;
constexpr std::optional<std::string_view> kWallet = kInputCryptoWalletCandidate;

struct Case {
  std::string_view id;
  std::string_view candidate;
  std::optional<std::string_view> kind;
  bool want;
};

TEST(CandidateCheck, Table) {
  const Case cases[] = {
      // Unknown ids answer false whatever the candidate.
      {"no.such", "DE89370400440532013000", kNone, false},
      {"phone.nanp", "2125550100", kNone, false},
      {"IBAN", "DE89370400440532013000", kNone, false},
      {"iban", "DE89 3704 0044 0532 0130 00", kNone, true},
      {"iban", "DE89370400440532013001", kNone, false},
      // digits-only keeps ASCII digits alone.
      {"creditcard", "4111-1111/1111.1111", kDigits, true},
      {"luhn", "no digits here", kDigits, false},
      {"luhn", "٧٩٩٢٧٣٩٨٧١٣", kDigits, false},  // Arabic-Indic digits are dropped
      {"us.ein", "EIN: 04-2103594", kDigits, true},
      // An input kind is recognised only by exact bytes.
      {"creditcard", " 4111111111111111 ", std::optional<std::string_view>("DIGITS-ONLY"), true},
      {"luhn", "7992x7398713", std::optional<std::string_view>("DIGITS-ONLY"), false},
      // Wallet words.
      {"crypto.eth", "send to (0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed).", kWallet, true},
      {"crypto.eth", "0X52908400098527886E0F7030069857D2E4169EE7", kWallet, true},
      {"crypto.wallet", "pay 1BoatSLRHtKNngkdXEeobR76b53LETtpyT, thanks", kWallet, true},
      {"crypto.wallet", "addr: BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4;", kWallet, true},
      // Only the first qualifying word is checked.
      {"crypto.wallet", "1BoatSLRHtKNngkdXEeobR76b53LETtpyU 1BoatSLRHtKNngkdXEeobR76b53LETtpyT", kWallet, false},
      {"crypto.wallet", "word 1BoatSLRHtKNngkdXEeobR76b53LETtpyT 0x00", kWallet, true},
      // Without a qualifying word, the trimmed candidate is validated.
      {"crypto.eth", "  0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed  ", kWallet, true},
      {"luhn", "  79927398713 ", kWallet, true},
      // A 36-byte word starting with 1 is not Base58-like; the whole text is validated and fails.
      {"crypto.wallet", "x 1BoatSLRHtKNngkdXEeobR76b53LETtpyTT", kWallet, false},
      // The pre-check decides compact values; validate decides the rest.
      {"br.cpf", "39053344705", kNone, true},
      {"br.cpf", "390.533.447-05", kNone, true},
      {"br.cpf", "39053344706", kNone, false},
      {"br.cpf", "", kNone, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_validator_candidate(c.id, c.candidate, c.kind), c.want)
        << c.id << " \"" << c.candidate << "\" kind " << c.kind.value_or("(none)");
}

TEST(CandidateCheck, UnrecognisedKindKeepsBlanks) {
  // Blanks reach validate unchanged; the IBAN compaction removes them, the
  // Ethereum check does not remove "-".
  EXPECT_TRUE(check_validator_candidate("iban", " GB29 NWBK 6016 1331 9268 19 ", std::string_view("other")));
  EXPECT_FALSE(check_validator_candidate("crypto.eth", "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beae-d", kNone));
}

}  // namespace
