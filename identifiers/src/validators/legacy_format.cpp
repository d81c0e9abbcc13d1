// Display forms of the legacy identifiers: the compact value laid out with
// the separators, grouping and VAT country prefix people write.
#include <array>
#include <vector>

#include "../text.hpp"
#include "legacy.hpp"

namespace vk::identifiers {

namespace {

// A layout: a template with "{}" per piece, and the byte ranges of the
// pieces; kEnd stands for the compact value's length.
constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

// A half-open range: the byte at end belongs to the next piece.
struct Piece {
  std::size_t start;
  std::size_t end;
};

struct Layout {
  std::string_view id;
  std::string_view tpl;
  // Seven is the size of the longest row, fr.nir. Shorter rows leave the rest zeroed, so count,
  // not the array size, says how many pieces are real.
  std::array<Piece, 7> pieces;
  std::size_t count;
};

// The number of "{}" in a template has to equal the row's count. The ch.uid pieces start at byte 3
// because the template writes the leading "CHE" itself.
constexpr Layout kLayouts[] = {
    {"be.nn", "{}.{}.{}-{}.{}", {{{0, 2}, {2, 4}, {4, 6}, {6, 9}, {9, kEnd}}}, 5},
    {"cz.rc", "{}/{}", {{{0, 6}, {6, kEnd}}}, 2},
    {"at.tin", "{}-{}/{}", {{{0, 2}, {2, 8}, {8, kEnd}}}, 3},
    {"au.acn", "{} {} {}", {{{0, 3}, {3, 6}, {6, kEnd}}}, 3},
    {"gb.nhs", "{} {} {}", {{{0, 3}, {3, 6}, {6, kEnd}}}, 3},
    {"fr.siren", "{} {} {}", {{{0, 3}, {3, 6}, {6, kEnd}}}, 3},
    {"no.orgnr", "{} {} {}", {{{0, 3}, {3, 6}, {6, kEnd}}}, 3},
    {"ch.uid", "CHE-{}.{}.{}", {{{3, 6}, {6, 9}, {9, kEnd}}}, 3},
    {"dk.cpr", "{}-{}", {{{0, 6}, {6, kEnd}}}, 2},
    {"es.nss", "{}/{}/{}", {{{0, 2}, {2, 10}, {10, kEnd}}}, 3},
    {"fr.nir", "{} {} {} {} {} {} {}", {{{0, 1}, {1, 3}, {3, 5}, {5, 7}, {7, 10}, {10, 13}, {13, kEnd}}}, 7},
    {"br.cnpj", "{}.{}.{}/{}-{}", {{{0, 2}, {2, 5}, {5, 8}, {8, 12}, {12, kEnd}}}, 5},
    {"de.idnr", "{} {} {} {}", {{{0, 2}, {2, 5}, {5, 8}, {8, kEnd}}}, 4},
    {"de.svnr", "{} {} {} {} {}", {{{0, 2}, {2, 8}, {8, 9}, {9, 11}, {11, kEnd}}}, 5},
    {"gb.nino", "{} {} {} {} {}", {{{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, kEnd}}}, 5},
    {"fr.siret", "{} {} {} {}", {{{0, 3}, {3, 6}, {6, 9}, {9, kEnd}}}, 4},
    {"fi.ytunnus", "{}-{}", {{{0, 7}, {7, kEnd}}}, 2},
};

struct VatPrefix {
  std::string_view id;
  std::string_view prefix;
};

// Differs on purpose of use from the prefixes that compaction drops: gr.vat loses "GR" or "EL"
// there but is shown with "EL" here. gb.vat and no.mva have no row, as format_legacy_identifier
// lays them out in branches of their own, and es.cif is shown without a prefix.
constexpr VatPrefix kVatPrefixes[] = {
    {"at.uid", "AT"}, {"be.vat", "BE"}, {"bg.vat", "BG"}, {"cy.vat", "CY"}, {"cz.dic", "CZ"}, {"de.vat", "DE"},
    {"dk.vat", "DK"}, {"ee.vat", "EE"}, {"es.vat", "ES"}, {"fi.vat", "FI"}, {"fr.tva", "FR"}, {"gr.vat", "EL"},
    {"hr.vat", "HR"}, {"hu.vat", "HU"}, {"ie.vat", "IE"}, {"it.iva", "IT"}, {"lt.vat", "LT"}, {"lu.vat", "LU"},
    {"lv.vat", "LV"}, {"mt.vat", "MT"}, {"nl.vat", "NL"}, {"pl.nip", "PL"}, {"pt.vat", "PT"}, {"ro.vat", "RO"},
    {"si.vat", "SI"}, {"sk.dic", "SK"},
};

// The ranges count bytes of the compact value, and kEnd is turned into its real length here,
// because one table row has to serve values of different lengths.
std::string apply_layout(std::string_view tpl, std::string_view c, std::span<const Piece> pieces) {
  std::vector<std::string_view> parts;
  for (Piece p : pieces) parts.push_back(slice_or_empty(c, p.start, p.end == kEnd ? c.size() : p.end));
  return fill_template(tpl, parts);
}

// Lets a caller write the ranges in braces. The span points into the list's temporary array, which
// lives until the call is over; the result is a string of its own, so nothing refers to the array
// afterwards.
std::string apply_layout(std::string_view tpl, std::string_view c, std::initializer_list<Piece> pieces) {
  return apply_layout(tpl, c, std::span<const Piece>(pieces.begin(), pieces.size()));
}

// Passes on just the first count pieces; the zeroed ones after them would otherwise add empty
// parts.
std::string apply_layout(const Layout& l, std::string_view c) {
  return apply_layout(l.tpl, c, std::span<const Piece>(l.pieces.data(), l.count));
}

constexpr std::string_view kStnr13[] = {
    "28FF0BBBUUUUP", "9FFF0BBBUUUUP", "11FF0BBBUUUUP", "30FF0BBBUUUUP", "24FF0BBBUUUUP", "22FF0BBBUUUUP",
    "26FF0BBBUUUUP", "40FF0BBBUUUUP", "23FF0BBBUUUUP", "5FFF0BBBBUUUP", "27FF0BBBUUUUP", "10FF0BBBUUUUP",
    "32FF0BBBUUUUP", "31FF0BBBUUUUP", "21FF0BBBUUUUP", "41FF0BBBUUUUP"};
constexpr std::string_view kStnr11[] = {"FFFBBBUUUUP", "0FFBBBUUUUP", "FFFBBBBUUUP", "2FFBBBUUUUP", "1FFBBBUUUUP"};
constexpr std::string_view kStnr10[] = {"FFBBBUUUUP"};

// Groups of a tax number: a new group wherever the template's character
// class changes (every fixed digit is one class, each letter its own).
std::string format_de_stnr(const std::string& c) {
  std::span<const std::string_view> templates;
  // A value of another length has no template and comes back unchanged.
  if (c.size() == 13) templates = kStnr13;
  else if (c.size() == 11) templates = kStnr11;
  else if (c.size() == 10) templates = kStnr10;
  else return c;
  // The first template that fits decides the grouping, so the order of the rows counts.
  for (std::string_view t : templates) {
    if (!matches_digit_template(c, t)) continue;
    // Maps all fixed digits to '0', so that "28" stays one group although its digits differ. With
    // the template "28FF0BBBUUUUP", 2866081508156 becomes 28/66/0/815/0815/6.
    auto cls = [&](std::size_t i) { return is_ascii_digit(t[i]) ? '0' : t[i]; };
    std::string out;
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (i > 0 && cls(i) != cls(i - 1)) out.push_back('/');
      out.push_back(c[i]);
    }
    return out;
  }
  return c;
}

}  // namespace

// Compacts but does not validate, so each branch has to cope with a value of any length, even an
// empty one.
std::string format_legacy_identifier(std::string_view id, std::string_view value) {
  std::string c = compact_legacy_identifier(id, value);
  const std::size_t n = c.size();
  for (const Layout& l : kLayouts)
    if (l.id == id) return apply_layout(l, c);
  if (id == "pt.cc") {
    // With two characters or fewer n - 3 would wrap. Twelve characters are cut at 9 and 11:
    // "000000000ZZ4" becomes "000000000 ZZ 4".
    if (n <= 2) return c;
    return apply_layout("{} {} {}", c, {{0, n - 3}, {n - 3, n - 1}, {n - 1, n}});
  }
  if (id == "gb.vat") {
    // These values are letters plus a short number and have no 3-4-2 grouping; "GD001" becomes
    // "GBGD001", where 980780684 becomes "GB 980 7806 84".
    if (c.starts_with("GD") || c.starts_with("HA")) return "GB" + c;
    return apply_layout("GB {} {} {}", c, {{0, 3}, {3, 7}, {7, kEnd}});
  }
  if (id == "no.mva") {
    std::string_view rest = c;
    // The template writes "MVA" itself, so the value's own suffix goes first. 995525828 gives "NO
    // 995 525 828 MVA" with or without it.
    if (n > 2 && rest.ends_with("MVA")) rest.remove_suffix(3);
    return apply_layout("NO {} {} {} MVA", rest, {{0, 3}, {3, 6}, {6, kEnd}});
  }
  if (id == "de.stnr") return format_de_stnr(c);
  // Compaction has already dropped a country code, so putting one in front here does not double
  // it.
  for (const VatPrefix& p : kVatPrefixes)
    if (p.id == id) return std::string(p.prefix) + c;
  return c;
}

}  // namespace vk::identifiers
