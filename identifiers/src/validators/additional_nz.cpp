// Dispatch and compaction of the additional identifiers "ng.nin" to
// "za.idnr", and the small text rules their checks share.
#include "additional_nz.hpp"

#include <algorithm>
#include <array>

#include "../text.hpp"
#include "vk/unicode.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;
using Check = std::optional<IdentifierError> (*)(std::string_view);

// One row of the dispatch table. A check receives the text already compacted for its id and
// answers with the first rule broken, or nothing when the text passes, so it cannot hand back a
// changed text.
struct Route {
  std::string_view id;
  Check check;  // null: the Panama RUC, which rebuilds its text
};

// Ascending by id bytes, so a lookup is a binary search.
constexpr std::array<Route, 30> kRoutes = {{
    {"ng.nin", check_ng_nin},
    {"ni.ruc", check_ni_ruc},
    {"nl.bsn", check_nl_bsn},
    {"nl.kvk", check_nl_kvk},
    {"no.fodselsnummer", check_no_fodselsnummer},
    {"nz.ird", check_nz_ird},
    {"pa.ruc", nullptr},
    {"pe.ruc", check_pe_ruc},
    {"ph.philid", check_ph_philid},
    {"pk.cnic", check_pk_cnic},
    {"pl.regon", check_pl_regon},
    {"rs.pib", check_rs_pib},
    {"ru.inn", check_ru_inn},
    {"se.orgnr", check_se_orgnr},
    {"se.vat", check_se_vat},
    {"sg.uen", check_sg_uen},
    {"si.emso", check_si_emso},
    {"sk.ico", check_sk_ico},
    {"sk.rc", check_sk_rc},
    {"th.tin", check_th_tin},
    {"tr.tckimlik", check_tr_tckimlik},
    {"tr.vkn", check_tr_vkn},
    {"tw.ubn", check_tw_ubn},
    {"ua.edrpou", check_ua_edrpou},
    {"us.itin", check_us_itin},
    {"us.ssn", check_us_ssn},
    {"uy.rut", check_uy_rut},
    {"ve.rif", check_ve_rif},
    {"vn.mst", check_vn_mst},
    {"za.idnr", check_za_idnr},
}};

// find_route relies on this order. A row added in the wrong place would stop the build here
// instead of making some ids unfindable at run time.
static_assert(std::is_sorted(kRoutes.begin(), kRoutes.end(),
                             [](const Route& a, const Route& b) { return a.id < b.id; }));

// Answers a pointer into the static table, valid for the whole run, or null for an id outside the
// family.
const Route* find_route(std::string_view id) {
  // lower_bound gives the first row not below the id, which need not be the id itself: "nl.zzz"
  // lands on "no.fodselsnummer". Hence the equality test that follows.
  auto it = std::lower_bound(kRoutes.begin(), kRoutes.end(), id,
                             [](const Route& r, std::string_view key) { return r.id < key; });
  return it != kRoutes.end() && it->id == id ? &*it : nullptr;
}

// Drops the two leading characters when they are `a` then `b`, in either case.
std::string drop_prefix_any_case(std::string text, char a, char b) {
  // Only the text is folded, so `a` and `b` must be passed in lower case. The prefix is dropped
  // once at most.
  auto lower = [](char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; };
  if (text.size() >= 2 && lower(text[0]) == a && lower(text[1]) == b) text.erase(0, 2);
  return text;
}

// Trimmed, with every run of white space inside replaced by one blank.
std::string collapse_white_space(std::string_view text) {
  // After the trim the text neither starts nor ends with white space, so the loop puts no blank at
  // either end.
  text = trim_white_space(text);
  std::string out;
  bool in_space = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // A byte that does not decode as UTF-8 is copied as a single byte, so the loop still advances
    // and malformed input reaches the check unchanged.
    auto d = unicode::decode_utf8(text, i);
    std::size_t len = d ? d->len : 1;
    if (d && unicode::is_white_space(d->cp)) {
      in_space = true;
    } else {
      // A run of white space is written out only when a kept character follows it, which turns the
      // whole run into one blank.
      if (in_space) out.push_back(' ');
      in_space = false;
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

// The search resumes behind each hit in the source text, so replaced text is not scanned again. An
// empty `from` would match at the same position forever, hence the precondition that it is not
// empty.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

std::string strip_identifier_chars(std::string_view value, std::initializer_list<char> chars) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (std::find(chars.begin(), chars.end(), c) == chars.end()) out.push_back(c);
  return out;
}

// The bounds test comes first, so an index past the end is never read.
std::uint32_t digit_at(std::string_view value, std::size_t index) {
  return index < value.size() && is_ascii_digit(value[index]) ? static_cast<std::uint32_t>(value[index] - '0') : 0;
}

// Positions past the end still shift the number: three digits read from "12" give 120. Nine digits
// fit into 32 bits, but ten may wrap, so keep `count` at nine or less.
std::uint32_t number_at(std::string_view value, std::size_t at, std::size_t count) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < count; ++i) n = 10 * n + digit_at(value, at + i);
  return n;
}

// The length is tested first, so a text with both faults reports InvalidLength. Lengths are bytes:
// a letter of two bytes counts twice.
std::optional<IdentifierError> check_length_and_digits(std::string_view value,
                                                       std::initializer_list<std::size_t> lengths,
                                                       std::string_view length_message,
                                                       std::string_view digits_message) {
  if (std::find(lengths.begin(), lengths.end(), value.size()) == lengths.end())
    return IdentifierError{K::InvalidLength, length_message};
  if (!all_ascii_digits(value)) return IdentifierError{K::InvalidFormat, digits_message};
  return std::nullopt;
}

std::string compact_additional_identifier_n_z(std::string_view id, std::string_view value) {
  // Every removed character is ASCII, so removing bytes never splits a
  // multi-byte character.
  if (id == "sk.rc") return strip_identifier_chars(value, {' ', '/'});
  if (id == "za.idnr") return strip_identifier_chars(value, {' '});
  if (id == "tr.tckimlik" || id == "tr.vkn") return strip_identifier_chars(value, {' ', '-', '.', '/'});
  // Separators go before the prefix is looked for, so "S-E" at the start is dropped just like
  // "SE".
  if (id == "se.vat") return drop_prefix_any_case(strip_identifier_chars(value, {' ', '-', '/', '.'}), 's', 'e');
  // The strip removes only the listed characters; the trim then takes tabs, line breaks and other
  // white space, but just at the ends.
  if (id == "ni.ruc" || id == "sg.uen" || id == "ve.rif")
    return std::string(trim_white_space(strip_identifier_chars(value, {' ', '-'})));
  if (id == "pe.ruc") return std::string(trim_white_space(strip_identifier_chars(value, {' ', '-', '.'})));
  if (id == "uy.rut")
    return drop_prefix_any_case(std::string(trim_white_space(strip_identifier_chars(value, {' ', '-'}))), 'u', 'y');
  if (id == "vn.mst") return strip_identifier_chars(value, {' ', '-', '.'});
  if (id == "nl.bsn") {
    std::string out = strip_identifier_chars(value, {' ', '-', '.'});
    // Padded to nine characters: a multi-byte letter counts once, so the
    // value fails on its length rather than on a digit.
    std::size_t chars = split_chars(out).size();
    // "1234567" becomes "001234567", and an empty value becomes nine zeros. Eight characters with
    // a two-byte letter among them are nine bytes already; the added zero makes ten.
    if (chars < 9) out.insert(0, 9 - chars, '0');
    return out;
  }
  if (id == "nz.ird") {
    // Upper-casing first lets "nz" match the prefix as well.
    std::string out = ascii_upper(strip_identifier_chars(value, {' ', '-'}));
    if (out.starts_with("NZ")) out.erase(0, 2);
    return out;
  }
  // White space is collapsed first so that the " DV " pattern matches however the blanks were
  // typed: "1-2-3  DV  45" turns into "1-2-3 DV 45" and then "1-2-3 DV45".
  if (id == "pa.ruc") return replace_all(replace_all(collapse_white_space(value), " DV ", " DV"), "DV:", "DV");
  return strip_identifier_chars(value, {' ', '-'});
}

ValidationResult validate_additional_identifier_n_z(std::string_view id, std::string_view value) {
  std::string compact = compact_additional_identifier_n_z(id, value);
  const Route* route = find_route(id);
  // A null route is an unknown id, while a null check inside a found route is the Panama RUC, so
  // the two tests must stay apart and in this order.
  if (!route) return std::unexpected(IdentifierError{K::InvalidFormat, "Unknown validator"});
  if (!route->check) return check_pa_ruc(compact);
  if (auto failure = route->check(compact)) return std::unexpected(*failure);
  return compact;
}

}  // namespace vk::identifiers
