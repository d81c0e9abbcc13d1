// Compaction of the legacy identifiers: separators removed, a VAT country
// prefix dropped, padding and case as each id requires.
#include <algorithm>
#include <array>

#include "../text.hpp"
#include "legacy.hpp"

namespace vk::identifiers {

namespace {

// Ids that return early in compact_legacy_identifier pass a smaller set instead, so the '-' or '+'
// inside a fi.hetu value, for one, is kept.
constexpr std::u32string_view kDefaultSeparators = U" -/.,:";

struct PrefixRow {
  std::string_view id;
  std::string_view prefix;
  std::string_view second_prefix;  // empty when the id has one prefix
};

// VAT numbers written with their country code in front.
constexpr std::array<PrefixRow, 29> kPrefixes = {{
    {"at.uid", "AT", ""}, {"be.vat", "BE", ""}, {"bg.vat", "BG", ""}, {"cy.vat", "CY", ""},
    {"cz.dic", "CZ", ""}, {"de.vat", "DE", ""}, {"dk.vat", "DK", ""}, {"ee.vat", "EE", ""},
    {"es.cif", "ES", ""}, {"es.vat", "ES", ""}, {"fi.vat", "FI", ""}, {"fr.tva", "FR", ""},
    {"gb.vat", "GB", ""}, {"gr.vat", "GR", "EL"}, {"hr.vat", "HR", ""}, {"hu.vat", "HU", ""},
    {"ie.vat", "IE", ""}, {"it.iva", "IT", ""}, {"lt.vat", "LT", ""}, {"lu.vat", "LU", ""},
    {"lv.vat", "LV", ""}, {"mt.vat", "MT", ""}, {"nl.vat", "NL", ""}, {"no.mva", "NO", ""},
    {"pl.nip", "PL", ""}, {"pt.vat", "PT", ""}, {"ro.vat", "RO", ""}, {"si.vat", "SI", ""},
    {"sk.dic", "SK", ""},
}};

// Ids whose compact form is upper-cased (ASCII letters only).
constexpr std::array<std::string_view, 16> kUpperCased = {
    "at.uid", "br.cnpj", "ch.uid", "cn.ric", "cy.vat", "de.svnr", "es.cif", "es.nie",
    "es.vat", "fr.tva", "gb.nino", "gb.vat", "ie.pps", "ie.vat", "it.codiceFiscale", "no.mva"};

// The prefix must be given in upper case, since just the value's side is upper-cased. The size
// test comes first, so a value shorter than the prefix is a plain no.
bool starts_with_ignoring_ascii_case(std::string_view v, std::string_view prefix) {
  return v.size() >= prefix.size() && ascii_upper(v.substr(0, prefix.size())) == prefix;
}

}  // namespace

// Leaves exactly one sign, in front of the last four characters. "8507099805" has ten characters
// and becomes "850709-9805"; in "85-0709-9805" the first '-' is dropped and the second kept.
std::string compact_personnummer(std::string_view value) {
  std::string cleaned = clean_identifier(value, U" :");
  std::vector<std::string_view> items = split_chars(cleaned);
  if (items.size() == 10 || items.size() == 12) items.insert(items.end() - 4, std::string_view("-"));
  std::size_t n = items.size();
  std::string out;
  // Also guards the loops below: with fewer than five characters n - 5 would wrap round to a huge
  // index.
  if (n <= 4) {
    for (const auto& s : items) out += s;
    return out;
  }
  for (std::size_t k = 0; k < n - 5; ++k)
    if (items[k] != "+" && items[k] != "-") out += items[k];
  for (std::size_t k = n - 5; k < n; ++k) out += items[k];
  return out;
}

std::string compact_legacy_identifier(std::string_view id, std::string_view value) {
  if (id == "cz.rc") return clean_identifier(value, U" /");
  if (id == "pt.cc") return ascii_upper(clean_identifier(value, U" "));
  if (id == "gb.nhs") return clean_identifier(value, U" ");
  if (id == "fi.hetu") return ascii_upper(clean_identifier(value, U" "));
  if (id == "se.personnummer") return compact_personnummer(value);

  std::string v = clean_identifier(value, kDefaultSeparators);
  for (const PrefixRow& row : kPrefixes) {
    if (row.id != id) continue;
    // At most one prefix is dropped. Erasing two bytes fits because each prefix in the table is
    // two letters long.
    if (starts_with_ignoring_ascii_case(v, row.prefix) ||
        (!row.second_prefix.empty() && starts_with_ignoring_ascii_case(v, row.second_prefix)))
      v.erase(0, 2);
    break;
  }
  // The padding has to follow the prefix removal, as the length is counted without the country
  // code: "BE403019261" becomes "0403019261".
  if (id == "be.vat" && v.size() == 9) v = "0" + v;
  if (id == "gr.vat" && v.size() == 8) v = "0" + v;
  if (id == "nl.vat") {
    v = ascii_upper(v);
    auto b = v.find('B');
    // Fills up to twelve characters: "4495445B01" has ten, so two zeros go in front and give
    // "004495445B01". The limit of 11 keeps 12 - v.size() from wrapping.
    if (b != std::string::npos && b < 9 && v.size() <= 11) v.insert(0, 12 - v.size(), '0');
  }
  if (std::find(kUpperCased.begin(), kUpperCased.end(), id) != kUpperCased.end()) v = ascii_upper(v);
  return v;
}

}  // namespace vk::identifiers
