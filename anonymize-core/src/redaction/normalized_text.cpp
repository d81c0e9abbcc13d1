// Label keys and normalized entity text: the canonical form under which two
// mentions of one value (an IBAN with and without spaces, an e-mail address in
// other letter case, a phone number with a "00" prefix) share a placeholder.
#include <algorithm>
#include <array>

#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

#include "internal.hpp"

namespace vk::core {
namespace redaction {
namespace {

bool ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool ascii_hex(unsigned char c) {
  return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_separator_char(char32_t cp) {
  return unicode::is_white_space(cp) || cp == '-' || cp == '.' || cp == '/';
}

std::string ascii_lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_white(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
char ascii_lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_uppered(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The forms below read most values (names, e-mail addresses, identifiers)
// as ASCII, where a character is a byte, white space is TAB to CR and the
// space, and case mapping is byte for byte: one pass into one string then
// gives what the general chain of copies gives (each step decodes, copies
// and maps characters that may change length or need context).

// Each writes its ASCII form into a buffer of the value's size (no form is
// longer than its value) in one pass, and leaves it at the first byte past
// ASCII: false, and the general chain gives the form instead.
template <class Write>
bool ascii_form(std::string_view value, std::string& out, Write write) {
  bool ascii = true;
  out.resize_and_overwrite(value.size(), [&](char* base, std::size_t) {
    char* const end = write(value, base);
    ascii = end != nullptr;
    return ascii ? static_cast<std::size_t>(end - base) : std::size_t{0};
  });
  return ascii;
}

bool past_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

std::string compact_form(std::string_view value) {
  std::string out;
  const auto write = [](std::string_view v, char* p) -> char* {
    for (const char c : v) {
      if (past_ascii(c)) return nullptr;
      *p = ascii_uppered(c);
      p += !ascii_white(c) && c != '-' && c != '.' && c != '/';
    }
    return p;
  };
  if (ascii_form(value, out, write)) return out;
  return unicode::to_uppercase(strip_separators(value));
}

// Trimmed where it lies, not copied.
std::string trimmed(std::string text) {
  const std::string_view kept = trim_whitespace(text);
  if (kept.size() == text.size()) return text;
  const auto at = static_cast<std::size_t>(kept.data() - text.data());
  return text.substr(at, kept.size());
}

// Lower-cased, each run of white space one space, none at the ends.
std::string text_form(std::string_view value) {
  std::string out;
  const auto write = [](std::string_view v, char* const base) -> char* {
    char* p = base;
    bool gap = false;  // white space since the last character kept
    for (const char c : v) {
      if (past_ascii(c)) return nullptr;
      if (ascii_white(c)) {
        gap = true;
        continue;
      }
      if (gap && p != base) *p++ = ' ';
      gap = false;
      *p++ = ascii_lowered(c);
    }
    return p;
  };
  if (ascii_form(value, out, write)) return out;
  return trimmed(unicode::to_lowercase(collapse_whitespace(value, ' ', false)));
}

// Lower-cased, without white space at the ends.
std::string email_form(std::string_view value) {
  std::string out;
  const auto write = [](std::string_view v, char* p) -> char* {
    std::size_t begin = 0;
    std::size_t end = v.size();
    while (begin < end && ascii_white(v[begin])) ++begin;
    while (end > begin && ascii_white(v[end - 1])) --end;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (past_ascii(v[i])) return nullptr;
    for (std::size_t i = begin; i < end; ++i) *p++ = ascii_lowered(v[i]);
    return p;
  };
  if (ascii_form(value, out, write)) return out;
  return trimmed(unicode::to_lowercase(value));
}

std::string phone_form(std::string_view value) {
  std::string digits = keep_ascii_digits(value);
  if (digits.size() >= 2 && digits.starts_with("00")) digits.erase(0, 2);
  return digits;
}

// True when `needle` occurs in `haystack` with no alphanumeric character
// (Unicode sense) right before or right after it.
bool contains_whole_word(std::string_view haystack, std::string_view needle) {
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    bool before_ok = at == 0 || !unicode::is_alphanumeric(unicode::decode_utf8_before(haystack, at).cp);
    std::size_t after = at + needle.size();
    bool after_ok = after >= haystack.size() || !unicode::is_alphanumeric(vk::text::char_at(haystack, after).cp);
    if (before_ok && after_ok) return true;
  }
  return false;
}

// National identification numbers written with a health-service mention keep
// only their digits; anything else is compacted.
std::string health_service_form(std::string_view value) {
  std::string lowered = unicode::to_lowercase(value);
  if (contains_whole_word(lowered, "nhs")) return keep_ascii_digits(value);
  std::string collapsed = collapse_whitespace(lowered, ' ', true);
  if (collapsed.find("national health service") != std::string::npos)
    return keep_ascii_digits(value);
  return compact_form(value);
}

// Card numbers inside magnetic-stripe track data: "%B<digits>^..." (track 1)
// or ";<digits>=..." (track 2).
std::string card_form(std::string_view value) {
  std::string_view trimmed = trim_whitespace(value);
  if (trimmed.starts_with("%B"))
    trimmed.remove_prefix(2);
  else if (trimmed.starts_with(";"))
    trimmed.remove_prefix(1);
  std::size_t cut = trimmed.find('^');
  if (cut == std::string_view::npos) cut = trimmed.find('=');
  if (cut == std::string_view::npos) return compact_form(value);
  std::string_view candidate = trimmed.substr(0, cut);
  if (candidate.size() >= 13 && candidate.size() <= 19 &&
      std::all_of(candidate.begin(), candidate.end(),
                  [](char c) { return ascii_digit(static_cast<unsigned char>(c)); }))
    return std::string(candidate);
  return compact_form(value);
}

// Passport numbers written in groups ("No. AB 123456 7") or followed by a
// word ("X1234567 Germany").
std::string passport_form(std::string_view value) {
  for (std::size_t start = 0; start < value.size(); ++start) {
    unsigned char c = static_cast<unsigned char>(value[start]);
    if (!ascii_alnum(c)) continue;
    if (start > 0 && ascii_alnum(static_cast<unsigned char>(value[start - 1]))) continue;

    std::string candidate;
    std::string group;
    std::optional<std::string> remembered;
    for (std::size_t pos = start; pos < value.size();) {
      unsigned char b = static_cast<unsigned char>(value[pos]);
      if (ascii_alnum(b)) {
        candidate.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b));
        group.push_back(static_cast<char>(b));
        ++pos;
        continue;
      }
      unicode::Decoded d = vk::text::char_at(value, pos);
      if (!is_separator_char(d.cp)) break;
      if (is_passport_number_shape(candidate)) remembered = candidate;
      group.clear();
      pos += d.len;
    }
    bool group_is_word =
        group.size() >= 3 && std::all_of(group.begin(), group.end(), [](char g) {
          unsigned char u = static_cast<unsigned char>(g);
          return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        });
    if (group_is_word && remembered) return *remembered;
    if (is_passport_number_shape(candidate)) return candidate;
    if (remembered) return *remembered;
  }
  return compact_form(value);
}

bool is_base58_char(unsigned char c) {
  if (c >= '1' && c <= '9') return true;
  if (c >= 'A' && c <= 'Z') return c != 'I' && c != 'O';
  if (c >= 'a' && c <= 'z') return c != 'l';
  return false;
}

// Crypto addresses: an Ethereum-style hex address, a bech32 address or a
// base58 legacy address inside the value.
std::string crypto_form(std::string_view value) {
  std::string_view trimmed = trim_whitespace(value);
  for (std::size_t at = trimmed.find("0x"); at != std::string_view::npos;
       at = trimmed.find("0x", at + 1)) {
    if (trimmed.size() - at < 42) break;
    std::string_view digits = trimmed.substr(at + 2, 40);
    if (std::all_of(digits.begin(), digits.end(),
                    [](char c) { return ascii_hex(static_cast<unsigned char>(c)); }))
      return ascii_lower_copy(trimmed.substr(at, 42));
  }
  std::vector<std::string_view> runs;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    if (!ascii_alnum(static_cast<unsigned char>(trimmed[pos]))) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < trimmed.size() && ascii_alnum(static_cast<unsigned char>(trimmed[end]))) ++end;
    runs.push_back(trimmed.substr(pos, end - pos));
    pos = end;
  }
  for (std::string_view run : runs)
    if (is_bech32_address_like(run)) return ascii_lower_copy(run);
  for (std::string_view run : runs) {
    if (run.size() < 26 || run.size() > 35) continue;
    if (run[0] != '1' && run[0] != '3') continue;
    if (std::all_of(run.begin(), run.end(),
                    [](char c) { return is_base58_char(static_cast<unsigned char>(c)); }))
      return std::string(run);
  }
  return std::string(trimmed);
}

struct LabelKeyForm {
  std::string_view label_key;
  ValueForm form;
};

// Label keys with a form of their own; every other key is trimmed only.
constexpr std::array<LabelKeyForm, 20> kLabelKeyForms{{
    {"IBAN", ValueForm::Compact},
    {"BIRTH_NUMBER", ValueForm::Compact},
    {"IDENTITY_CARD_NUMBER", ValueForm::Compact},
    {"SOCIAL_SECURITY_NUMBER", ValueForm::Compact},
    {"BANK_ACCOUNT_NUMBER", ValueForm::Compact},
    {"REGISTRATION_NUMBER", ValueForm::Compact},
    {"TAX_IDENTIFICATION_NUMBER", ValueForm::Compact},
    {"NATIONAL_IDENTIFICATION_NUMBER", ValueForm::HealthService},
    {"CREDIT_CARD_NUMBER", ValueForm::Card},
    {"PASSPORT_NUMBER", ValueForm::Passport},
    {"PHONE", ValueForm::Phone},
    {"PHONE_NUMBER", ValueForm::Phone},
    {"EMAIL", ValueForm::Email},
    {"EMAIL_ADDRESS", ValueForm::Email},
    {"PERSON", ValueForm::Text},
    {"ORGANIZATION", ValueForm::Text},
    {"ADDRESS", ValueForm::Text},
    {"LAND_PARCEL", ValueForm::Text},
    {"MISC", ValueForm::Text},
    {"CRYPTO", ValueForm::Crypto},
}};

}  // namespace

std::string keep_ascii_digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (ascii_digit(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

// ASCII bytes are tested without decoding; runs of other characters are
// copied at once.
std::string collapse_whitespace(std::string_view text, char separator, bool trim) {
  std::string out;
  out.reserve(text.size());
  bool in_run = false;
  std::size_t copied = 0;  // bytes before it are in `out` or were a run of white space
  for (std::size_t pos = 0; pos < text.size();) {
    const unicode::Decoded d = vk::text::char_at(text, pos);
    const bool white = vk::text::is_white_space_char(d.cp);
    if (white) {
      out.append(text.substr(copied, pos - copied));
      if (!in_run) out.push_back(separator);
      copied = pos + d.len;
    }
    in_run = white;
    pos += d.len;
  }
  out.append(text.substr(copied));
  if (trim) return std::string(trim_whitespace(out));
  return out;
}

std::string strip_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    unicode::Decoded d = vk::text::char_at(text, pos);
    if (!is_separator_char(d.cp)) out.append(text.substr(pos, d.len));
    pos += d.len;
  }
  return out;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    unicode::Decoded d = vk::text::char_at(text, begin);
    if (!unicode::is_white_space(d.cp)) break;
    begin += d.len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = vk::text::char_start(text, end - 1, begin);
    unicode::Decoded d = vk::text::char_at(text, start);
    if (start + d.len != end || !unicode::is_white_space(d.cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_bech32_address_like(std::string_view text) {
  std::string lowered = unicode::to_lowercase(text);
  if (lowered.size() < 14 || lowered.size() > 74 || !lowered.starts_with("bc1")) return false;
  return std::all_of(lowered.begin() + 3, lowered.end(), [](char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (ascii_digit(c)) return true;
    return c >= 'a' && c <= 'z' && c != 'i' && c != 'o';
  });
}

bool is_passport_number_shape(std::string_view s) {
  auto digits_from = [&](std::size_t from) {
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(),
                       [](char c) { return ascii_digit(static_cast<unsigned char>(c)); });
  };
  auto upper_at = [&](std::size_t i) { return ascii_upper(static_cast<unsigned char>(s[i])); };
  auto digit_at = [&](std::size_t i) { return ascii_digit(static_cast<unsigned char>(s[i])); };
  std::size_t n = s.size();
  if (n >= 7 && n <= 9 && upper_at(0) && digits_from(1)) return true;
  if (n >= 8 && n <= 10 && upper_at(0) && upper_at(1) && digits_from(2)) return true;
  if (n == 9 && digit_at(0) && digit_at(1) && upper_at(2) && upper_at(3) && digits_from(4)) return true;
  if (n >= 7 && n <= 9 && digits_from(0)) return true;
  return false;
}

}  // namespace redaction

std::string placeholder_label_key(std::string_view label) {
  return redaction::collapse_whitespace(unicode::to_uppercase(label), '_', false);
}

std::string normalize_entity_text(std::string_view label, std::string_view value) {
  return redaction::normalize_key_value(placeholder_label_key(label), value);
}

namespace redaction {

ValueForm value_form_of(std::string_view label_key) {
  auto row = std::find_if(kLabelKeyForms.begin(), kLabelKeyForms.end(),
                          [&](const LabelKeyForm& r) { return r.label_key == label_key; });
  return row == kLabelKeyForms.end() ? ValueForm::Trimmed : row->form;
}

std::string normalize_key_value(std::string_view key, std::string_view value) {
  return normalize_form_value(value_form_of(key), value);
}

std::string normalize_form_value(ValueForm form, std::string_view value) {
  switch (form) {
    case ValueForm::Trimmed: break;
    case ValueForm::Compact: return compact_form(value);
    case ValueForm::HealthService: return health_service_form(value);
    case ValueForm::Card: return card_form(value);
    case ValueForm::Passport: return passport_form(value);
    case ValueForm::Phone: return phone_form(value);
    case ValueForm::Email: return email_form(value);
    case ValueForm::Text: return text_form(value);
    case ValueForm::Crypto: return crypto_form(value);
  }
  return std::string(trim_whitespace(value));
}

}  // namespace redaction

}  // namespace vk::core
