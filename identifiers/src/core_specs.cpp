// The core records: generic Luhn, payment cards, EIN, LEI, ISIN, BIC, DNI,
// CPF, ABN and the Austrian company register number, with IBAN and the wallet
// addresses (their operations live in iban.cpp and crypto.cpp).
#include <algorithm>
#include <array>

#include "core_ops.hpp"
#include "families.hpp"
#include "sample_random.hpp"
#include "spec_builders.hpp"
#include "text.hpp"
#include "vk/text/chars.hpp"
#include "vk/unicode.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;
constexpr IdentifierError err(K k, std::string_view m) { return {k, m}; }

// EIN campus prefixes: the two-digit numbers the IRS assigns, ascending.
constexpr std::array<std::string_view, 83> kEinPrefixes = {
    "01", "02", "03", "04", "05", "06", "10", "11", "12", "13", "14", "15", "16", "20", "21", "22", "23",
    "24", "25", "26", "27", "30", "31", "32", "33", "34", "35", "36", "37", "38", "39", "40", "41", "42",
    "43", "44", "45", "46", "47", "48", "50", "51", "52", "53", "54", "55", "56", "57", "58", "59", "60",
    "61", "62", "63", "64", "65", "66", "67", "68", "71", "72", "73", "74", "75", "76", "77", "80", "81",
    "82", "83", "84", "85", "86", "87", "88", "90", "91", "92", "93", "94", "95", "98", "99"};
constexpr std::array<std::string_view, 6> kCardPrefixes = {"4", "51", "52", "53", "54", "55"};
constexpr std::array<std::string_view, 7> kBicCountries = {"DE", "GB", "US", "FR", "CH", "NL", "AT"};
constexpr std::array<std::string_view, 5> kIsinCountries = {"US", "GB", "DE", "FR", "JP"};
constexpr std::string_view kBicSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool is_upper_az(char c) { return c >= 'A' && c <= 'Z'; }

// ---------------------------------------------------------------- luhn

std::string clean_s2(std::string_view v) { return clean_identifier(v, kSepDashDot); }

ValidationResult validate_luhn(std::string_view value) {
  std::string v = clean_s2(value);
  if (v.empty()) return std::unexpected(err(K::InvalidLength, "Value must not be empty"));
  if (!all_ascii_digits(v)) return std::unexpected(err(K::InvalidFormat, "Value must contain only digits"));
  if (!luhn_ok(identifier_digits(v)))
    return std::unexpected(err(K::InvalidChecksum, "Luhn check digit does not match"));
  return v;
}

std::string generate_luhn() {
  std::string d = random_digit_string(15);
  d.push_back(luhn_check_digit(d));
  return d;
}

// ---------------------------------------------------------------- creditcard

ValidationResult validate_creditcard(std::string_view value) {
  std::string v = clean_s2(value);
  if (v.size() < 13 || v.size() > 19)
    return std::unexpected(err(K::InvalidLength, "Credit card number must be 13-19 digits"));
  if (!all_ascii_digits(v))
    return std::unexpected(err(K::InvalidFormat, "Credit card number must contain only digits"));
  if (!luhn_ok(identifier_digits(v)))
    return std::unexpected(err(K::InvalidChecksum, "Credit card number fails Luhn check"));
  return v;
}

std::string format_creditcard(std::string_view value) {
  std::string v = clean_s2(value);
  if (v.size() == 15 && v[0] == '3')
    return fill_template("{} {} {}", {byte_piece(v, 0, 4), byte_piece(v, 4, 10), byte_piece(v, 10, 15)});
  return byte_groups_of_four(v);
}

std::string generate_creditcard() {
  std::string d(kCardPrefixes[draw_sample_random(kCardPrefixes.size())]);
  d += random_digit_string(15 - d.size());
  d.push_back(luhn_check_digit(d));
  return d;
}

// ---------------------------------------------------------------- us.ein

std::string clean_s1(std::string_view v) { return clean_identifier(v, kSepDash); }

ValidationResult validate_us_ein(std::string_view value) {
  std::string v = clean_s1(value);
  if (!all_ascii_digits(v)) return std::unexpected(err(K::InvalidFormat, "EIN must contain only digits"));
  if (v.size() != 9) return std::unexpected(err(K::InvalidLength, "EIN must be 9 digits"));
  if (!std::binary_search(kEinPrefixes.begin(), kEinPrefixes.end(), std::string_view(v).substr(0, 2)))
    return std::unexpected(err(K::InvalidComponent, "EIN campus prefix is invalid"));
  return v;
}

std::string format_us_ein(std::string_view value) {
  std::string v = clean_s1(value);
  if (v.size() == 9) return fill_template("{}-{}", {byte_piece(v, 0, 2), byte_piece(v, 2, 9)});
  return v;
}

std::string generate_us_ein() {
  return std::string(kEinPrefixes[draw_sample_random(kEinPrefixes.size())]) + random_digit_string(7);
}

// ---------------------------------------------------------------- lei, isin, bic

std::string compact_upper_s1(std::string_view v) { return to_upper(clean_s1(v)); }

bool all_alnum(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) { return is_ascii_alnum(c); });
}

ValidationResult validate_lei(std::string_view value) {
  std::string v = compact_upper_s1(value);
  if (v.size() != 20) return std::unexpected(err(K::InvalidLength, "LEI must be exactly 20 characters"));
  if (!all_alnum(v)) return std::unexpected(err(K::InvalidFormat, "LEI must contain only letters and digits"));
  if (!is_ascii_digit(v[18]) || !is_ascii_digit(v[19]))
    return std::unexpected(err(K::InvalidFormat, "LEI check digits must be numeric"));
  if (mod97_remainder(v) != 1u) return std::unexpected(err(K::InvalidChecksum, "LEI check digits are incorrect"));
  return v;
}

std::string format_lei(std::string_view v) { return byte_groups_of_four(compact_upper_s1(v)); }

std::string generate_lei() {
  for (;;) {
    std::string d = random_digit_string(18);
    for (int i = 0; i < 100; ++i) {
      std::string candidate = d;
      candidate.push_back(static_cast<char>('0' + i / 10));
      candidate.push_back(static_cast<char>('0' + i % 10));
      if (validate_lei(candidate)) return candidate;
    }
  }
}

// The ISIN's digit string: letters become their values 10 to 35.
std::vector<std::uint32_t> isin_digit_values(std::string_view v) {
  std::vector<std::uint32_t> out;
  for (char c : v) {
    if (is_ascii_digit(c)) {
      out.push_back(static_cast<std::uint32_t>(c - '0'));
    } else {
      std::uint32_t n = static_cast<std::uint32_t>(c - 'A') + 10;
      out.push_back(n / 10);
      out.push_back(n % 10);
    }
  }
  return out;
}

ValidationResult validate_isin(std::string_view value) {
  std::string v = compact_upper_s1(value);
  if (v.size() != 12) return std::unexpected(err(K::InvalidLength, "ISIN must be exactly 12 characters"));
  if (!all_alnum(v)) return std::unexpected(err(K::InvalidFormat, "ISIN must contain only letters and digits"));
  bool shape = is_upper_az(v[0]) && is_upper_az(v[1]) && is_ascii_digit(v[11]) &&
               std::all_of(v.begin() + 2, v.begin() + 11, [](char c) { return is_ascii_digit(c) || is_upper_az(c); });
  if (!shape) return std::unexpected(err(K::InvalidFormat, "ISIN must match [A-Z]{2}[0-9A-Z]{9}[0-9]"));
  if (!luhn_ok(isin_digit_values(v))) return std::unexpected(err(K::InvalidChecksum, "ISIN check digit is incorrect"));
  return v;
}

std::string format_isin(std::string_view value) {
  std::string v = compact_upper_s1(value);
  return fill_template("{} {} {} {}", {byte_piece(v, 0, 2), byte_piece(v, 2, 6), byte_piece(v, 6, 10),
                                       byte_piece(v, 10, v.size())});
}

std::string generate_isin() {
  for (;;) {
    std::string base = std::string(kIsinCountries[draw_sample_random(kIsinCountries.size())]) +
                       random_digit_string(9);
    for (char c = '0'; c <= '9'; ++c)
      if (validate_isin(base + c)) return base + c;
  }
}

ValidationResult validate_bic(std::string_view value) {
  std::string v = compact_upper_s1(value);
  if (v.size() != 8 && v.size() != 11) return std::unexpected(err(K::InvalidLength, "BIC must be 8 or 11 characters"));
  bool shape = std::all_of(v.begin(), v.begin() + 6, is_upper_az) && all_alnum(std::string_view(v).substr(6));
  if (!shape) return std::unexpected(err(K::InvalidFormat, "BIC must be 8 or 11 alphanumeric characters"));
  return v;
}

std::string format_bic(std::string_view value) {
  std::string v = compact_upper_s1(value);
  CharCursor cur(v);
  std::string institution = cur.take_chars(4), country = cur.take_chars(2), location = cur.take_chars(2);
  std::string branch = cur.take_chars(v.size());
  if (!branch.empty()) return fill_template("{} {} {} {}", {institution, country, location, branch});
  return fill_template("{} {} {}", {institution, country, location});
}

std::string generate_bic() {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>('A' + draw_sample_random(26)));
  out += kBicCountries[draw_sample_random(kBicCountries.size())];
  for (int i = 0; i < 2; ++i) out.push_back(kBicSymbols[draw_sample_random(kBicSymbols.size())]);
  return out;
}

// ---------------------------------------------------------------- es.dni

std::string generate_es_dni() {
  std::string d = random_digit_string(8);
  return d + kDniLetters[decimal_value(d) % 23];
}

// ---------------------------------------------------------------- br.cpf

std::uint32_t cpf_check(const std::uint32_t* d, std::uint32_t first_weight, std::size_t count) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < count; ++i) s += (first_weight - static_cast<std::uint32_t>(i)) * d[i];
  std::uint32_t r = s % 11;
  return r < 2 ? 0 : 11 - r;
}

std::optional<IdentifierError> check_cpf_digits(std::string_view v) {
  if (v.size() != 11) return err(K::InvalidLength, "CPF must be 11 digits");
  if (!all_ascii_digits(v)) return err(K::InvalidFormat, "CPF must contain only digits");
  if (std::all_of(v.begin(), v.end(), [&](char c) { return c == v[0]; }))
    return err(K::InvalidFormat, "CPF must not be a repeated digit sequence");
  auto d = identifier_digits(v);
  std::uint32_t c1 = cpf_check(d.data(), 10, 9);
  // The second check weights d0..d8 with 11..3 and the first check digit with 2.
  std::uint32_t first_ten[10];
  std::copy(d.begin(), d.begin() + 9, first_ten);
  first_ten[9] = c1;
  std::uint32_t c2 = cpf_check(first_ten, 11, 10);
  if (d[9] != c1 || d[10] != c2) return err(K::InvalidChecksum, "CPF check digit mismatch");
  return std::nullopt;
}

bool is_compact_cpf_text(std::string_view v) {
  if (!unicode::is_ascii(v)) return false;
  if (trim_white_space(v).size() != v.size()) return false;
  return v.find_first_of(" -.") == std::string_view::npos;
}

ValidationResult validate_br_cpf(std::string_view value) {
  // An already compact text is checked in place; only success copies it.
  if (is_compact_cpf_text(value)) {
    if (auto e = check_cpf_digits(value)) return std::unexpected(*e);
    return std::string(value);
  }
  std::string v = clean_s2(value);
  if (auto e = check_cpf_digits(v)) return std::unexpected(*e);
  return v;
}

PreCheckOutcome precheck_br_cpf(std::string_view value) {
  if (!is_compact_cpf_text(value)) return PreCheckOutcome::undecided();
  if (auto e = check_cpf_digits(value)) return PreCheckOutcome::invalid(*e);
  return PreCheckOutcome::valid();
}

std::string format_br_cpf(std::string_view value) {
  std::string v = clean_s2(value);
  CharCursor cur(v);
  std::string a = cur.take_chars(3), b = cur.take_chars(3), c = cur.take_chars(3), d = cur.take_chars(v.size());
  return fill_template("{}.{}.{}-{}", {a, b, c, d});
}

std::string generate_br_cpf() {
  std::string d;
  do {
    d = random_digit_string(9);
  } while (std::all_of(d.begin(), d.end(), [&](char c) { return c == d[0]; }));
  auto v = identifier_digits(d);
  std::uint32_t c1 = cpf_check(v.data(), 10, 9);
  v.push_back(c1);
  std::uint32_t c2 = cpf_check(v.data(), 11, 10);
  d.push_back(static_cast<char>('0' + c1));
  d.push_back(static_cast<char>('0' + c2));
  return d;
}

// ---------------------------------------------------------------- au.abn

ValidationResult validate_au_abn(std::string_view value) {
  std::string v = clean_s1(value);
  if (!all_ascii_digits(v)) return std::unexpected(err(K::InvalidFormat, "ABN must contain only digits"));
  if (v.size() != 11) return std::unexpected(err(K::InvalidLength, "ABN must be 11 digits"));
  static constexpr std::int64_t kWeights[11] = {10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19};
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < 11; ++i) {
    std::int64_t d = v[i] - '0';
    if (i == 0) d -= 1;
    sum += kWeights[i] * d;
  }
  if (sum < 0 || sum % 89 != 0) return std::unexpected(err(K::InvalidChecksum, "ABN checksum mismatch"));
  return v;
}

std::string format_au_abn(std::string_view value) {
  std::string v = clean_s1(value);
  if (v.size() == 11)
    return fill_template("{} {} {} {}", {byte_piece(v, 0, 2), byte_piece(v, 2, 5), byte_piece(v, 5, 8),
                                         byte_piece(v, 8, 11)});
  return v;
}

std::string generate_au_abn() {
  for (;;) {
    std::string d = random_digit_string(11);
    if (validate_au_abn(d)) return d;
  }
}

// ---------------------------------------------------------------- at.businessid

std::string compact_at_businessid(std::string_view value) {
  std::string v = clean_identifier(value, kSepAll);
  if (v.size() >= 2 && (v[0] == 'F' || v[0] == 'f') && (v[1] == 'N' || v[1] == 'n')) v.erase(0, 2);
  return to_lower(v);
}

ValidationResult validate_at_businessid(std::string_view value) {
  std::string v = compact_at_businessid(value);
  std::size_t chars = unicode::is_valid_utf8(v) ? unicode::code_point_count(v) : v.size();
  if (chars < 2)
    return std::unexpected(err(K::InvalidLength, "Austrian Firmenbuchnummer is too short"));
  bool shape = is_ascii_letter(v.back()) && std::all_of(v.begin(), v.end() - 1, [](char c) { return is_ascii_digit(c); });
  if (!shape)
    return std::unexpected(err(K::InvalidFormat, "Austrian Firmenbuchnummer must be digits followed by a letter"));
  return v;
}

std::string format_at_businessid(std::string_view v) { return "FN " + compact_at_businessid(v); }

std::string generate_at_businessid() {
  std::string d = random_digit_string(5 + draw_sample_random(2));
  d.push_back(static_cast<char>('a' + draw_sample_random(26)));
  return d;
}

// ---------------------------------------------------------------- slots

ValidationResult slot_validate_es_dni(const IdentifierSpec&, std::string_view v) { return validate_es_dni(v); }

template <ValidationResult (*F)(std::string_view)>
ValidationResult validate_slot(const IdentifierSpec&, std::string_view v) { return F(v); }
template <std::string (*F)(std::string_view)>
std::string text_slot(const IdentifierSpec&, std::string_view v) { return F(v); }
template <std::string (*F)()>
std::string generate_slot(const IdentifierSpec&) { return F(); }

std::string compact_es_dni(std::string_view v) { return compact_upper_s1(v); }
PreCheckOutcome slot_precheck_br_cpf(const IdentifierSpec&, std::string_view v) { return precheck_br_cpf(v); }

constexpr std::uint64_t cp(std::string_view country_code, PartyKind kind) {
  return country_party(country_index(country_code), kind);
}

constexpr PartyKind P = PartyKind::Person, O = PartyKind::Organization, X = PartyKind::Other;

const IdentifierSpec kCoreSpecs[] = {
    {"https://www.justiz.gv.at/firmenbuch", "at.businessid", "Austrian Company Register Number",
     "Firmenbuchnummer", "FN", texts("Firmenbuchnummer", "FN"), "(?:FN\\s?)?\\d{1,6}\\s?[a-z]", {},
     texts("122119m", "FN 122119m"), nullptr, generate_slot<generate_at_businessid>, nullptr,
     text_slot<compact_at_businessid>, text_slot<format_at_businessid>,
     validate_slot<validate_at_businessid>, cp("at", O)},
    {"https://abr.business.gov.au/", "au.abn", "Australian Business Number", "Australian Business Number", "ABN",
     texts("ABN", "Australian Business Number"), "\\d{2}\\s?\\d{3}\\s?\\d{3}\\s?\\d{3}", {},
     texts("83914571673", "83 914 571 673"), nullptr, generate_slot<generate_au_abn>, nullptr, text_slot<clean_s1>,
     text_slot<format_au_abn>, validate_slot<validate_au_abn>, cp("au", O)},
    {"https://www.gov.br/receitafederal/", "br.cpf", "Brazilian CPF", "Cadastro de Pessoas Físicas", "CPF",
     texts("CPF", "Cadastro de Pessoas Físicas"), "\\d{3}\\.?\\d{3}\\.?\\d{3}-?\\d{2}", {},
     texts("39053344705", "390.533.447-05"), slot_precheck_br_cpf, generate_slot<generate_br_cpf>, nullptr,
     text_slot<clean_s2>, text_slot<format_br_cpf>, validate_slot<validate_br_cpf>, cp("br", P)},
    {"https://en.bitcoin.it/wiki/Base58Check_encoding", "crypto.btcbase58", "Bitcoin Base58Check Address",
     "Bitcoin address", "BTC", texts("bitcoin address", "BTC address", "P2PKH", "P2SH"),
     "[13][1-9A-HJ-NP-Za-km-z]{25,34}", {}, texts("1BoatSLRHtKNngkdXEeobR76b53LETtpyT"), nullptr, nullptr, nullptr,
     text_slot<compact_wallet_clean>, text_slot<compact_wallet_clean>, validate_slot<validate_base58check_address>,
     cp("", X)},
    {"https://github.com/bitcoin/bips/blob/master/bip-0173.mediawiki", "crypto.btcbech32",
     "Bitcoin Bech32 Address", "Bitcoin SegWit address", "BTC", texts("bitcoin address", "segwit address", "bech32"),
     "(?i:bc1[02-9ac-hj-np-z]{11,71})", {}, texts("bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"), nullptr, nullptr,
     nullptr, text_slot<compact_wallet_clean_lower>, text_slot<compact_wallet_clean_lower>,
     validate_slot<validate_bech32_address>, cp("", X)},
    {"https://eips.ethereum.org/EIPS/eip-55", "crypto.eth", "Ethereum Address", "Ethereum address", "ETH",
     texts("ethereum address", "ETH address", "wallet address"), "0[xX][0-9a-fA-F]{40}", lengths(42),
     texts("0xde709f2102306220921060314715629080e2fb77"), nullptr, nullptr, nullptr,
     text_slot<compact_wallet_clean_lower>, text_slot<compact_wallet_clean_lower>,
     validate_slot<validate_ethereum_address>, cp("", X)},
    {"https://en.wikipedia.org/wiki/Cryptocurrency_wallet", "crypto.wallet", "Cryptocurrency Wallet Address",
     "Wallet address", "WALLET", texts("wallet address", "crypto address", "cryptocurrency address"),
     "0[xX][0-9a-fA-F]{40}|(?i:bc1[02-9ac-hj-np-z]{11,71})|[13][1-9A-HJ-NP-Za-km-z]{25,34}", {},
     texts("0xde709f2102306220921060314715629080e2fb77", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"), nullptr, nullptr,
     nullptr, text_slot<compact_crypto_wallet>, text_slot<compact_crypto_wallet>, validate_slot<validate_crypto_wallet>,
     cp("", X)},
    {"https://www.interior.gob.es/", "es.dni", "Spanish National ID", "Documento Nacional de Identidad", "DNI",
     texts("DNI", "documento nacional de identidad"), "\\d{8}-?[A-Z]", length_range(2, 9), texts("54362315K"),
     nullptr, generate_slot<generate_es_dni>, nullptr, text_slot<compact_es_dni>, text_slot<compact_es_dni>,
     slot_validate_es_dni, cp("es", P)},
    {"https://www.swift.com/standards/data-standards/bic", "bic", "Business Identifier Code", "Business Identifier Code",
     "BIC", texts("BIC", "SWIFT code", "SWIFT-BIC"), "[A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?", {}, texts("DEUTDEFF500"),
     nullptr, generate_slot<generate_bic>, nullptr, text_slot<compact_upper_s1>, text_slot<format_bic>,
     validate_slot<validate_bic>, cp("", O)},
    {"https://en.wikipedia.org/wiki/Payment_card_number", "creditcard", "Payment Card Number", "Payment card number",
     "PAN", texts("credit card", "card number", "PAN"), "\\d{4}[ -]?\\d{4}[ -]?\\d{4}[ -]?\\d{1,7}", {},
     texts("4111111111111111", "4111 1111 1111 1111"), nullptr, generate_slot<generate_creditcard>, nullptr,
     text_slot<clean_s2>, text_slot<format_creditcard>, validate_slot<validate_creditcard>, cp("", X)},
    {"https://www.iso13616.org/", "iban", "International Bank Account Number", "International Bank Account Number",
     "IBAN", texts("IBAN", "bank account number"), "[A-Z]{2}\\d{2}[A-Z0-9 ]{11,30}", {},
     texts("GB29NWBK60161331926819", "DE89 3704 0044 0532 0130 00"), nullptr, generate_slot<generate_iban>, nullptr,
     text_slot<compact_iban>, text_slot<format_iban>, validate_slot<validate_iban>, cp("", X)},
    {"https://www.isin.org/", "isin", "International Securities Identification Number",
     "International Securities Identification Number", "ISIN", texts("ISIN", "securities identification number"),
     "[A-Z]{2}[0-9A-Z]{9}\\d", {}, texts("US0378331005"), nullptr, generate_slot<generate_isin>, nullptr,
     text_slot<compact_upper_s1>, text_slot<format_isin>, validate_slot<validate_isin>, cp("", X)},
    {"https://www.gleif.org/", "lei", "Legal Entity Identifier", "Legal Entity Identifier", "LEI",
     texts("LEI", "legal entity identifier"), "[A-Z0-9]{18}\\d{2}", {}, texts("5493006MHB84DD0ZWV18"), nullptr,
     generate_slot<generate_lei>, nullptr, text_slot<compact_upper_s1>,
     text_slot<format_lei>,
     validate_slot<validate_lei>, cp("", O)},
    {"https://en.wikipedia.org/wiki/Luhn_algorithm", "luhn", "Luhn Checksum Number", "Luhn number", "LUHN",
     texts("Luhn", "mod 10"), "\\d{2,}", {}, texts("79927398713"), nullptr, generate_slot<generate_luhn>, nullptr,
     text_slot<clean_s2>, text_slot<clean_s2>, validate_slot<validate_luhn>, cp("", X)},
    {"https://www.irs.gov/businesses/small-businesses-self-employed/employer-id-numbers", "us.ein",
     "US Employer Identification Number", "Employer Identification Number", "EIN",
     texts("EIN", "employer identification number", "FEIN"), "\\d{2}-?\\d{7}", {}, texts("04-2103594", "042103594"),
     nullptr, generate_slot<generate_us_ein>, nullptr, text_slot<clean_s1>, text_slot<format_us_ein>,
     validate_slot<validate_us_ein>, cp("us", O)},
};

}  // namespace

// ---------------------------------------------------------------- shared schemes

std::uint32_t luhn_sum(std::span<const std::uint32_t> digits) {
  std::uint32_t sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    std::uint32_t d = *it;
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return sum;
}

bool luhn_ok(std::span<const std::uint32_t> digits) { return !digits.empty() && luhn_sum(digits) % 10 == 0; }

char luhn_check_digit(std::string_view digit_text) {
  auto d = identifier_digits(std::string(digit_text) + "0");
  return static_cast<char>('0' + (10 - luhn_sum(d) % 10) % 10);
}

std::optional<std::uint32_t> mod97_remainder(std::string_view text) {
  std::uint32_t r = 0;
  for (char c : text) {
    if (is_ascii_digit(c))
      r = (10 * r + static_cast<std::uint32_t>(c - '0')) % 97;
    else if (is_upper_az(c))
      r = (100 * r + static_cast<std::uint32_t>(c - 'A') + 10) % 97;
    else
      return std::nullopt;
  }
  return r;
}

std::string_view byte_piece(std::string_view v, std::size_t a, std::size_t b) {
  if (a > b || b > v.size() || !unicode::is_char_boundary(v, a) || !unicode::is_char_boundary(v, b)) return {};
  return v.substr(a, b - a);
}

std::string byte_groups_of_four(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); i += 4) {
    if (i) out.push_back(' ');
    std::string_view g = v.substr(i, 4);
    if (unicode::is_valid_utf8(g)) out.append(g);
  }
  return out;
}

ValidationResult validate_es_dni(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kSepDash));
  std::size_t chars = unicode::is_valid_utf8(v) ? unicode::code_point_count(v) : v.size();
  if (chars < 2 || chars > 9)
    return std::unexpected(err(K::InvalidLength, "DNI must be 1-8 digits and 1 letter"));
  // The last character, and the digits before it.
  const std::size_t last = vk::text::char_start(v, v.size() - 1);
  std::string_view digits = std::string_view(v).substr(0, last);
  if (!all_ascii_digits(digits)) return std::unexpected(err(K::InvalidFormat, "DNI must start with 1-8 digits"));
  std::uint64_t n = decimal_value(digits);
  if (n >= (1ull << 32)) return std::unexpected(err(K::InvalidFormat, "DNI must start with 1-8 digits"));
  if (std::string_view(v).substr(last) != std::string_view(&kDniLetters[n % 23], 1))
    return std::unexpected(err(K::InvalidChecksum, "DNI check letter does not match"));
  return v;
}

std::span<const IdentifierSpec> core_specs() { return kCoreSpecs; }

}  // namespace vk::identifiers
