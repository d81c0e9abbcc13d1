// Display layouts of the additional identifiers "ad.nrt" to "my.nric". Each
// layout cuts the compact value at fixed byte positions; a range that does not
// lie inside the value, or cuts a character, gives an empty part.
#include <array>

#include "../core_ops.hpp"
#include "additional_am_rules.hpp"
#include "vk/unicode.hpp"

namespace vk::identifiers {

namespace {

// Marks the end of the value as a range bound, and the end of a bound list.
constexpr std::uint8_t kEnd = 0xFE;
constexpr std::uint8_t kNoBound = 0xFF;

// A layout: when the compact value has `length` bytes (0: any length not
// claimed by an earlier row of the same id), fill `tpl` with the parts
// between consecutive `bounds`.
struct Layout {
  std::string_view id;
  std::size_t length;
  std::string_view tpl;
  std::array<std::uint8_t, 8> bounds;  // ends with kNoBound
};

// Rows of one id are together; a row with a length comes before the
// catch-all row of its id.
const Layout kLayouts[] = {
    {"ad.nrt", 0, "{}-{}-{}", {{0, 1, 7, 8, kNoBound}}},
    {"ae.eid", 0, "{}-{}-{}-{}", {{0, 3, 7, 14, 15, kNoBound}}},
    {"ai.tin", 0, "{}-{}", {{0, 5, 10, kNoBound}}},
    {"ar.cbu", 0, "{} {}", {{0, 8, 22, kNoBound}}},
    {"ar.cuit", 0, "{}-{}-{}", {{0, 2, 10, 11, kNoBound}}},
    {"ar.dni", 7, "{}.{}.{}", {{0, 1, 4, 7, kNoBound}}},
    {"ar.dni", 0, "{}.{}.{}", {{0, 2, 5, 8, kNoBound}}},
    {"at.vnr", 0, "{} {}", {{0, 4, 10, kNoBound}}},
    {"au.tfn", 8, "{} {} {}", {{0, 3, 6, 8, kNoBound}}},
    {"au.tfn", 0, "{} {} {}", {{0, 3, 6, 9, kNoBound}}},
    {"az.voen", 0, "{} {} {}", {{0, 3, 6, 10, kNoBound}}},
    {"be.bis", 0, "{}.{}.{}-{}.{}", {{0, 2, 4, 6, 9, 11, kNoBound}}},
    {"bh.cpr", 0, "{}-{}-{}", {{0, 2, 4, 9, kNoBound}}},
    {"bz.tin", 8, "{}-{}", {{0, 6, 8, kNoBound}}},
    {"ca.bn", 9, "{} {} {}", {{0, 3, 6, 9, kNoBound}}},
    {"ca.bn", 15, "{} {} {} {} {}", {{0, 3, 6, 9, 11, 15, kNoBound}}},
    {"ca.sin", 0, "{}-{}-{}", {{0, 3, 6, 9, kNoBound}}},
    {"eg.tn", 0, "{}-{}-{}", {{0, 3, 6, 9, kNoBound}}},
    {"ch.ssn", 0, "{}.{}.{}.{}", {{0, 3, 7, 11, 13, kNoBound}}},
    {"cr.cpf", 0, "{}-{}-{}", {{0, 2, 6, 10, kNoBound}}},
    {"do.rnc", 9, "{}-{}-{}-{}", {{0, 1, 3, 8, 9, kNoBound}}},
    {"do.rnc", 0, "{}-{}-{}", {{0, 3, 10, 11, kNoBound}}},
    {"fr.nif", 0, "{} {} {} {} {}", {{0, 2, 4, 7, 10, 13, kNoBound}}},
    {"gb.utr", 0, "{} {}", {{0, 5, 10, kNoBound}}},
    {"id.npwp", 15, "{}.{}.{}.{}-{}.{}", {{0, 2, 5, 8, 9, 12, 15, kNoBound}}},
    {"il.idnr", 0, "{}-{}", {{0, 8, kEnd, kNoBound}}},
    {"in.aadhaar", 0, "{} {} {}", {{0, 4, 8, 12, kNoBound}}},
    {"jp.mynumber", 0, "{} {} {}", {{0, 4, 8, 12, kNoBound}}},
    {"is.kennitala", 0, "{}-{}", {{0, 6, 10, kNoBound}}},
    {"kr.brn", 0, "{}-{}-{}", {{0, 3, 5, 10, kNoBound}}},
    {"kr.rrn", 0, "{}-{}", {{0, 6, 13, kNoBound}}},
    {"kw.civil", 0, "{} {} {} {}", {{0, 1, 7, 11, 12, kNoBound}}},
    {"kz.iin", 0, "{} {}", {{0, 6, 12, kNoBound}}},
    {"mx.clabe", 0, "{} {} {} {}", {{0, 3, 6, 17, 18, kNoBound}}},
    {"my.nric", 0, "{}-{}-{}", {{0, 6, 8, 12, kNoBound}}},
};

std::string apply_layout(std::string_view v, const Layout& layout) {
  std::vector<std::string_view> parts;
  const auto& b = layout.bounds;
  for (std::size_t i = 0; b[i + 1] != kNoBound; ++i) {
    std::size_t end = b[i + 1] == kEnd ? v.size() : b[i + 1];
    parts.push_back(byte_piece(v, b[i], end));
  }
  return fill_template(layout.tpl, parts);
}

// Position where the last character starts (0 for the empty text).
std::size_t last_char_start(std::string_view v) {
  std::size_t p = v.size();
  while (p > 0) {
    --p;
    if (unicode::is_char_boundary(v, p)) break;
  }
  return p;
}

std::string body_and_last(std::string_view v, std::string_view tpl) {
  std::size_t p = last_char_start(v);
  return fill_template(tpl, {v.substr(0, p), v.substr(p)});
}

std::string format_ch_vat(std::string_view v) {
  std::string_view suffix;
  for (std::string_view s : {"MWST", "TVA", "IVA", "TPV"})
    if (v.ends_with(s)) {
      suffix = s;
      break;
    }
  std::string_view digits = v.size() >= suffix.size() ? byte_piece(v, 3, v.size() - suffix.size()) : std::string_view();
  return fill_template("CHE-{}.{}.{} {}",
                       {byte_piece(digits, 0, 3), byte_piece(digits, 3, 6), byte_piece(digits, 6, digits.size()), suffix});
}

std::string format_cl_rut(std::string_view v) {
  std::size_t n = v.size() >= 7 ? v.size() - 7 : 0;
  return fill_template("{}.{}.{}-{}", {byte_piece(v, 0, n), byte_piece(v, n, n + 3), byte_piece(v, n + 3, n + 6),
                                       byte_piece(v, n + 6, v.size())});
}

std::string format_co_nit(std::string_view v) {
  std::size_t p = last_char_start(v);
  std::string_view body = v.substr(0, p);
  // Groups of three bytes counted from the right; the leftmost may be shorter.
  std::string grouped;
  std::size_t first = body.size() % 3 == 0 ? 3 : body.size() % 3;
  for (std::size_t a = 0, b = std::min(first, body.size()); a < body.size(); a = b, b += 3) {
    if (a) grouped.push_back('.');
    grouped.append(byte_piece(body, a, b));
  }
  return fill_template("{}-{}", {grouped, v.substr(p)});
}

}  // namespace

std::string format_additional_identifier(std::string_view id, std::string_view value) {
  std::string v = compact_additional_identifier(id, value);
  if (id == "ch.vat") return format_ch_vat(v);
  if (id == "cl.rut") return format_cl_rut(v);
  if (id == "co.nit") return format_co_nit(v);
  if (id == "gt.nit") return body_and_last(v, "{}-{}");
  if (id == "hk.hkid") return body_and_last(v, "{}({})");
  for (const Layout& layout : kLayouts)
    if (layout.id == id && (layout.length == 0 || layout.length == v.size())) return apply_layout(v, layout);
  return v;
}

}  // namespace vk::identifiers
