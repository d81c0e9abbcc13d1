// Compaction and validation of the additional identifiers "ad.nrt" to
// "my.nric": one compaction table and one routing to the per-id checks.
#include "additional_am_rules.hpp"
#include "vk/unicode.hpp"

namespace vk::identifiers {

namespace {

using namespace am;

// The generic separator set: blank, "-", ".", "/", "(", ")".
constexpr std::u32string_view kGeneric = U" -./()";

bool in_list(std::string_view id, std::initializer_list<std::string_view> ids) {
  for (std::string_view x : ids)
    if (x == id) return true;
  return false;
}

std::string drop_prefix(std::string s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.erase(0, prefix.size());
  return s;
}

// A text of zeros alone becomes empty, so a later length test has to deal with it.
std::string drop_leading_zeros(std::string s) {
  s.erase(0, s.find_first_not_of('0') == std::string::npos ? s.size() : s.find_first_not_of('0'));
  return s;
}

// Counts code points, taking each ill-formed byte as one character so that the scan always
// advances.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    auto d = unicode::decode_utf8(s, i);
    i += d ? d->len : 1;
  }
  return n;
}

// The width is in characters, not bytes, and longer text is returned whole, never cut.
std::string pad_left(std::string_view s, std::size_t chars) {
  std::size_t n = char_count(s);
  return n >= chars ? std::string(s) : std::string(chars - n, '0') + std::string(s);
}

// Replaces each character that `map` knows by its replacement; ill-formed
// bytes and every other character stay as they are.
template <class Map>
std::string map_chars(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto d = unicode::decode_utf8(s, i);
    if (!d) {
      out.push_back(s[i++]);
      continue;
    }
    // A zero from the map means "no replacement", so the original bytes of the character are
    // copied.
    if (char r = map(d->cp))
      out.push_back(r);
    else
      out.append(s.substr(i, d->len));
    i += d->len;
  }
  return out;
}

// Arabic-Indic and Extended Arabic-Indic digits as ASCII digits.
char arabic_digit(char32_t cp) {
  if (cp >= 0x0660 && cp <= 0x0669) return static_cast<char>('0' + (cp - 0x0660));
  if (cp >= 0x06F0 && cp <= 0x06F9) return static_cast<char>('0' + (cp - 0x06F0));
  return 0;
}

// Cyrillic capitals that look like Latin ones, as those Latin letters.
char cyrillic_look_alike(char32_t cp) {
  switch (cp) {
    case U'А': return 'A';
    case U'В': return 'B';
    case U'Е': return 'E';
    case U'К': return 'K';
    case U'М': return 'M';
    case U'Н': return 'H';
    case U'О': return 'O';
    case U'Р': return 'P';
    case U'С': return 'C';
    case U'Т': return 'T';
    default: return 0;
  }
}

// Dashes are kept through the cleaning because they show which group lacks zeros: "1-613-584"
// becomes "01", "0613", "0584". With any other number of parts the dashes are simply dropped.
std::string compact_cr_cpf(std::string_view value) {
  std::string s = to_upper(clean_identifier(value, U" "));
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto dash = s.find('-', start);
    // The parts are views into `s`, which must stay unchanged until they have been padded.
    parts.push_back(std::string_view(s).substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  std::string out;
  if (parts.size() == 3) {
    out = pad_left(parts[0], 2) + pad_left(parts[1], 4) + pad_left(parts[2], 4);
  } else {
    for (char c : s)
      if (c != '-') out.push_back(c);
  }
  // Three padded parts have at least ten bytes, so this reaches only the undivided form.
  if (out.size() == 9) out.insert(0, "0");
  return out;
}

// Brings "HRB-12345" and "hrb 12345" to "HRB 12345". Unless a known type is followed by one to
// seven digits and nothing else, the cleaned text is returned without the blank.
std::string compact_handelsreg(std::string_view value) {
  std::string s = to_upper(clean_identifier(value, U" -."));
  for (std::string_view type : {"HRA", "HRB", "GNR", "PR", "VR"}) {
    if (!s.starts_with(type)) continue;
    std::string_view number = std::string_view(s).substr(type.size());
    if (!number.empty() && number.size() <= 7 && all_ascii_digits(number))
      return std::string(type) + " " + std::string(number);
  }
  return s;
}

}  // namespace

// The `fail` helper of the checks ends here, so the wording of their errors is decided in one
// place.
IdentifierError additional_error(IdentifierErrorKind kind) noexcept {
  if (kind == K::InvalidChecksum) return {kind, "identifier checksum mismatch"};
  return IdentifierError::generic(kind);
}

// Only normalises; it reports no errors. The first matching id decides, and an id without a rule
// gets the generic cleaning with its letter case kept. Prefixes are removed after cleaning, so
// separators inside or before them do not hide them.
std::string compact_additional_identifier(std::string_view id, std::string_view value) {
  auto clean_g = [&] { return clean_identifier(value, kGeneric); };
  if (in_list(id, {"ad.nrt", "ch.vat", "cn.uscc", "eu.vat", "hk.hkid", "in.gstin", "in.pan", "lk.nic", "mu.brn",
                   "mx.curp", "mx.rfc"}))
    return to_upper(clean_g());
  if (id == "cl.rut") return drop_prefix(to_upper(clean_g()), "CL");
  if (id == "gt.nit") return drop_leading_zeros(to_upper(clean_g()));
  if (id == "mc.tva") {
    std::string s = to_upper(clean_g());
    // Supplying the missing "FR" lets an eleven-digit number meet the check, which expects 13
    // bytes.
    return s.starts_with("FR") ? s : "FR" + s;
  }
  if (id == "is.vsk") {
    std::string s = clean_g();
    // Case is not raised here, so "IS" and "is" are removed but a mixed "Is" stays.
    return s.starts_with("IS") ? s.substr(2) : drop_prefix(std::move(s), "is");
  }
  if (in_list(id, {"eg.tn", "iq.nid", "ir.nid"})) return map_chars(clean_g(), arabic_digit);
  if (id == "il.idnr") return pad_left(clean_g(), 9);
  if (in_list(id, {"gb.sedol", "gh.tin"})) return to_upper(clean_identifier(value, U" "));
  if (id == "al.nipt") {
    std::string s = to_upper(clean_identifier(value, U" "));
    // This cleaning keeps parentheses, so the bracketed prefix needs its own test.
    return s.starts_with("(AL)") ? s.substr(4) : drop_prefix(std::move(s), "AL");
  }
  if (id == "by.unp") {
    std::string s = to_upper(clean_identifier(value, U" "));
    // The Cyrillic prefix takes two bytes a letter, hence the size from the literal. It must go
    // before the look-alikes are mapped, since that would turn its middle letter into a Latin H
    // and the prefix would no longer match.
    s = s.starts_with("УНП") ? s.substr(std::string_view("УНП").size()) : drop_prefix(std::move(s), "UNP");
    return map_chars(s, cyrillic_look_alike);
  }
  if (id == "az.voen") {
    std::string s = clean_identifier(value, U" ");
    return s.size() == 9 ? "0" + s : s;
  }
  if (in_list(id, {"ma.ice", "md.idno"})) return clean_identifier(value, U" ");
  if (id == "li.peid") return drop_leading_zeros(clean_identifier(value, U" ."));
  if (id == "mk.edb") {
    std::string s = clean_identifier(value, U" -");
    // The two prefixes look the same, but the first is Latin and the second Cyrillic.
    return s.starts_with("MK") ? s.substr(2) : drop_prefix(std::move(s), "МК");
  }
  if (id == "cr.cpf") return compact_cr_cpf(value);
  if (id == "de.handelsreg") return compact_handelsreg(value);
  return clean_g();
}

// Expects text already compacted for the same id. The three tables are asked in turn, each
// answering null for an id it lacks; an id in none of them is InvalidFormat.
std::optional<IdentifierError> check_additional_identifier(std::string_view id, std::string_view compact) {
  AdditionalCheck check = additional_check_a_d(id);
  if (!check) check = additional_check_e_k(id);
  if (!check) check = additional_check_l_m(id);
  if (!check) return fail(K::InvalidFormat);
  return check(compact);
}

// Decides directly only when compaction would leave the value as it is; anything it might alter is
// undecided and takes the full path.
PreCheckOutcome precheck_cl_rut(std::string_view value) {
  if (!unicode::is_ascii(value)) return PreCheckOutcome::undecided();
  if (trim_white_space(value).size() != value.size()) return PreCheckOutcome::undecided();
  // These are the characters of `kGeneric`; a separator added there must be added here too, or the
  // raw value would be judged with it still inside.
  for (char c : value)
    if (one_of(c, " ()-./") || is_ascii_lower(c)) return PreCheckOutcome::undecided();
  if (value.starts_with("CL")) return PreCheckOutcome::undecided();
  if (auto e = check_additional_identifier("cl.rut", value)) return PreCheckOutcome::invalid(*e);
  return PreCheckOutcome::valid();
}

// Success returns the compact form, not the text as entered. For "cl.rut" a decided precheck ends
// the work early, and its value can be returned as given because it is already compact.
ValidationResult validate_additional_identifier(std::string_view id, std::string_view value) {
  if (id == "cl.rut") {
    PreCheckOutcome pre = precheck_cl_rut(value);
    if (pre.verdict == PreCheckOutcome::Verdict::Valid) return std::string(value);
    if (pre.verdict == PreCheckOutcome::Verdict::Invalid) return std::unexpected(pre.error);
  }
  std::string compact = compact_additional_identifier(id, value);
  if (auto e = check_additional_identifier(id, compact)) return std::unexpected(*e);
  return compact;
}

}  // namespace vk::identifiers
