// Display layouts of the n-z family: the compact value cut at fixed byte
// positions and joined with the id's separators.
#include "../text.hpp"
#include "additional_nz.hpp"

namespace vk::identifiers {

namespace {

// Open upper bound: part clamps it to the value's length, so a group that ends at kEnd takes all
// remaining bytes.
constexpr std::size_t kEnd = std::string_view::npos;

// Bytes [a, b) with b clamped to the value; empty when a lies beyond it or a
// bound splits a character.
std::string_view part(std::string_view v, std::size_t a, std::size_t b) { return slice_or_empty(v, a, b); }

std::string_view trim_chars(std::string_view s, std::string_view chars, bool front) {
  while (front && !s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

std::string format_pa_ruc(std::string_view v) {
  // Text such as "1-184-921 DV49" splits at the first "DV" and is shown as "1-184-921 DV 49"; text
  // without the marker comes back unchanged.
  std::size_t dv = v.find("DV");
  if (dv == std::string_view::npos) return std::string(v);
  return fill_template("{} DV {}", {trim_chars(v.substr(0, dv), "- ", false), trim_chars(v.substr(dv + 2), ": ", true)});
}

}  // namespace

// Runs the compaction itself, so a caller need not do it first, and calls no validator. An id
// without a layout here, or a value that misses a layout's length test, comes back as the compact
// text.
std::string format_additional_nz_identifier(std::string_view id, std::string_view value) {
  std::string c = compact_additional_identifier_n_z(id, value);
  // The groups are views into c, so c must stay alive and unmodified until fill_template has built
  // its own string.
  std::string_view v = c;
  const std::size_t n = v.size();
  if (id == "ng.nin") return fill_template("{} {} {}", {part(v, 0, 3), part(v, 3, 7), part(v, 7, kEnd)});
  if (id == "ni.ruc") {
    if (v.starts_with('J')) return fill_template("J-{}", {part(v, 1, kEnd)});
    return fill_template("{}-{}-{}", {part(v, 0, 3), part(v, 3, 9), part(v, 9, kEnd)});
  }
  if (id == "no.fodselsnummer" || id == "se.orgnr") {
    return fill_template(id == "se.orgnr" ? "{}-{}" : "{} {}", {part(v, 0, 6), part(v, 6, kEnd)});
  }
  if (id == "nz.ird") {
    // The last six digits form two groups of three and the rest goes in front: 49091850 gives g =
    // 2 and "49-091-850", 136410132 gives g = 3 and "136-410-132". The test for n < 6 keeps the
    // unsigned subtraction from wrapping.
    std::size_t g = n < 6 ? 0 : n - 6;
    return fill_template("{}-{}-{}", {part(v, 0, g), part(v, g, g + 3), part(v, g + 3, kEnd)});
  }
  if (id == "pa.ruc") return format_pa_ruc(v);
  if (id == "ph.philid" && n == 12) return fill_template("{}-{}-{}", {part(v, 0, 4), part(v, 4, 11), part(v, 11, 12)});
  if (id == "pk.cnic") return fill_template("{}-{}-{}", {part(v, 0, 5), part(v, 5, 12), part(v, 12, kEnd)});
  if (id == "se.vat") return fill_template("SE{}", {v});
  if (id == "sk.rc") return fill_template("{}/{}", {part(v, 0, 6), part(v, 6, kEnd)});
  if (id == "th.tin")
    return fill_template("{} {} {} {} {}",
                         {part(v, 0, 1), part(v, 1, 5), part(v, 5, 10), part(v, 10, 12), part(v, 12, 13)});
  if ((id == "us.ssn" || id == "us.itin") && n == 9)
    return fill_template("{}-{}-{}", {part(v, 0, 3), part(v, 3, 5), part(v, 5, 9)});
  if (id == "uy.rut")
    return fill_template("{}-{}-{}-{}", {part(v, 0, 2), part(v, 2, 8), part(v, 8, 11), part(v, 11, 12)});
  if (id == "ve.rif") return fill_template("{}-{}-{}", {part(v, 0, 1), part(v, 1, 9), part(v, 9, 10)});
  // Only the 13-digit form has a suffix to split off, as in "0314409058-002"; the ten-digit form
  // falls through to the plain return.
  if (id == "vn.mst" && n == 13) return fill_template("{}-{}", {part(v, 0, 10), part(v, 10, 13)});
  if (id == "za.idnr" && n == 13)
    return fill_template("{} {} {} {}", {part(v, 0, 6), part(v, 6, 10), part(v, 10, 12), part(v, 12, 13)});
  return c;
}

}  // namespace vk::identifiers
