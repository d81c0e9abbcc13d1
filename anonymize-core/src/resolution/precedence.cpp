// Which of two overlapping findings stays: an ordered chain of rules, the
// first rule that names a winner decides.
#include <algorithm>

#include <vk/core/resolution.hpp>

#include "score_order.hpp"
#include "text_chars.hpp"

namespace vk::core {
namespace {

using resolution_text::char_at;
using resolution_text::is_white_space;
using resolution_text::total_order_key;

std::uint32_t length_of(const Finding& f) noexcept { return f.end >= f.start ? f.end - f.start : 0; }

bool contains(const Finding& x, const Finding& y) noexcept { return x.start <= y.start && y.end <= x.end; }

// std::string == already compares sizes before bytes.
bool same_label(const Finding& a, const Finding& b) noexcept { return a.label == b.label; }

bool is_list_source(FindingSource s) noexcept { return s == FindingSource::Gazetteer || s == FindingSource::DenyList; }

bool label_in(std::string_view label, std::span<const std::string_view> labels) noexcept {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Labels of values with a fixed shape, where the longer of two same-start
// matches is the complete value.
constexpr std::string_view kEqualStartLabels[] = {
    "url", "date", "phone number", "date of birth", "email address", "monetary amount"};

// Labels whose regex finding is checked (checksum, format) and so confirms a
// trigger finding of the same label.
constexpr std::string_view kIdentifierLabels[] = {
    "date",
    "iban",
    "case number",
    "phone number",
    "birth number",
    "date of birth",
    "passport number",
    "credit card number",
    "registration number",
    "bank account number",
    "identity card number",
    "social security number",
    "tax identification number",
    "national identification number"};

bool org_covers_place(const Finding& x, const Finding& y) {
  return has_label(x, "organization") && is_list_source(x.source) &&
         (has_label(y, "address") || has_label(y, "country")) && y.source != FindingSource::Caller &&
         !is_custom_finding(y) && contains(x, y);
}

// A postal code once white space, hyphens and en dashes are taken out: 5, 8
// or 9 ASCII digits (ZIP, ZIP+4 and the like). Counted in place, no copy.
bool is_bare_postal_code(std::string_view text) noexcept {
  std::size_t digits = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = char_at(text, i);
    i += c.len;
    if (c.cp == U'-' || c.cp == U'\u2013' || is_white_space(c.cp)) continue;
    if (c.cp < U'0' || c.cp > U'9') return false;
    ++digits;
  }
  return digits == 5 || digits == 8 || digits == 9;
}

bool address_covers_postal_code(const Finding& x, const Finding& y) {
  return has_label(x, "address") && has_label(y, "address") && is_bare_postal_code(y.text) && contains(x, y);
}

bool is_trailing_char(char c) noexcept {
  switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '!': case ',': case '.': case ':': case ';': case '?':
      return true;
    default:
      return false;
  }
}

bool has_numeric_char(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = char_at(text, i);
    if (vk::unicode::is_numeric(c.cp)) return true;
    i += c.len;
  }
  return false;
}

// A validated regex identifier x confirms a trigger finding y of the same
// label when x reaches y's end (trailing punctuation of y aside) and y adds
// at most a digit-free lead-in ("IBAN: ") before x.
bool regex_confirms_trigger(const Finding& x, const Finding& y) {
  if (x.source != FindingSource::Regex || !label_in(x.label, kIdentifierLabels)) return false;
  if (y.source != FindingSource::Trigger || !same_label(x, y)) return false;
  std::size_t trailing = 0;
  while (trailing < y.text.size() && is_trailing_char(y.text[y.text.size() - 1 - trailing])) ++trailing;
  const std::uint32_t e = trailing >= y.end ? 0 : y.end - static_cast<std::uint32_t>(trailing);
  if (y.start >= x.start) return x.end >= e;
  if (!(y.end < x.end) || !(x.end >= e)) return false;
  const std::size_t lead = x.start - y.start;
  if (lead > y.text.size() || !is_char_boundary(y.text, static_cast<std::uint32_t>(lead))) return false;
  return !has_numeric_char(std::string_view(y.text).substr(0, lead));
}

bool regex_person_covers_person(const Finding& x, const Finding& y) {
  return has_label(x, "person") && x.source == FindingSource::Regex && has_label(y, "person") &&
         (y.source == FindingSource::Trigger || y.source == FindingSource::DenyList) && contains(x, y);
}

bool country_inside_name(const Finding& x, const Finding& y) {
  return has_label(x, "country") && (has_label(y, "organization") || has_label(y, "person")) && contains(y, x);
}

bool person_covers_listed_address(const Finding& x, const Finding& y) {
  return has_label(x, "person") && has_label(y, "address") && y.source == FindingSource::DenyList &&
         !is_custom_finding(y) && contains(x, y);
}

bool address_covers_country(const Finding& x, const Finding& y) {
  return has_label(x, "address") && has_label(y, "country") && contains(x, y);
}

constexpr std::string_view kCheckedIdentifierLabels[] = {
    "credit card number", "iban", "birth number", "national identification number", "tax identification number",
    "social security number"};

constexpr std::string_view kNameLabels[] = {"person", "organization", "address"};

// A regex identifier whose row checks its whole shape or checksum (a card,
// an IBAN, a personal or tax number) against a finding of another label that
// would leave part of it readable: one that only overlaps it, or a name,
// organisation or address around it, which overlap resolution then cuts back
// around the identifier (identifier_cuts_finding).
bool checked_identifier_holds(const Finding& x, const Finding& y) {
  if (x.source != FindingSource::Regex || same_label(x, y) || !label_in(x.label, kCheckedIdentifierLabels)) return false;
  return !contains(y, x) || label_in(y.label, kNameLabels);
}

enum class Verdict { A, B, Undecided };

// A label rule applied both ways, a's side first; `longer` asks that the
// winner be the longer finding.
template <typename Rule>
Verdict both_ways(const Finding& a, const Finding& b, Rule rule, bool longer) {
  const std::uint32_t la = length_of(a), lb = length_of(b);
  if ((!longer || la > lb) && rule(a, b)) return Verdict::A;
  if ((!longer || lb > la) && rule(b, a)) return Verdict::B;
  return Verdict::Undecided;
}

Verdict decide(const Finding& a, const Finding& b) {
  const std::uint32_t la = length_of(a), lb = length_of(b);
  // Protection: a caller or custom finding against an ordinary one; the
  // longer wins, and at equal length the custom one.
  const bool pa = is_protected_finding(a), pb = is_protected_finding(b);
  if (pa != pb) {
    const Finding& p = pa ? a : b;
    const std::uint32_t lp = pa ? la : lb, lu = pa ? lb : la;
    const Verdict p_wins = pa ? Verdict::A : Verdict::B, u_wins = pa ? Verdict::B : Verdict::A;
    if (lp > lu) return p_wins;
    if (lu > lp) return u_wins;
    if (is_custom_finding(p)) return p_wins;
  }
  // The rules hold each for one kind of pair, and only the ones the pair's
  // kind allows are asked: a rule that asks for the same label on both sides
  // (containment within one label, an address over its postal code, a regex
  // confirming a trigger, a regex person over a person) never decides for
  // two labels, and one that asks for two labels (an organisation over its
  // place, a name over its country, a person over a listed address, an
  // address over its country, a checked identifier) never for one. Each
  // kind keeps its rules in the chain's order.
  if (same_label(a, b)) {
    // A list entry that covers a shorter finding of its own label.
    if (is_list_source(a.source) && contains(a, b) && la > lb) return Verdict::A;
    if (is_list_source(b.source) && contains(b, a) && lb > la) return Verdict::B;
    // An address over its postal code.
    if (has_label(a, "address")) {
      if (auto v = both_ways(a, b, address_covers_postal_code, true); v != Verdict::Undecided) return v;
    }
    // Legal-form containment, then the longer of a same-start pair.
    if (la > lb && a.source == FindingSource::LegalForm && contains(a, b)) return Verdict::A;
    if (lb > la && b.source == FindingSource::LegalForm && contains(b, a)) return Verdict::B;
    if (a.start == b.start && la != lb && label_in(a.label, kEqualStartLabels)) return la > lb ? Verdict::A : Verdict::B;
    // A regex that confirms a trigger, a regex person over a person.
    if (auto v = both_ways(a, b, regex_confirms_trigger, false); v != Verdict::Undecided) return v;
    if (auto v = both_ways(a, b, regex_person_covers_person, true); v != Verdict::Undecided) return v;
  } else {
    // An organization over the place it names.
    if (auto v = both_ways(a, b, org_covers_place, true); v != Verdict::Undecided) return v;
    // The name that holds the country wins, so the rule's roles are swapped.
    if (lb > la && country_inside_name(a, b)) return Verdict::B;
    if (la > lb && country_inside_name(b, a)) return Verdict::A;
    // A person over a listed address, an address over its country.
    if (auto v = both_ways(a, b, person_covers_listed_address, true); v != Verdict::Undecided) return v;
    if (auto v = both_ways(a, b, address_covers_country, false); v != Verdict::Undecided) return v;
    // A checked identifier is never cut or swallowed by a finding of another label.
    if (auto v = both_ways(a, b, checked_identifier_holds, false); v != Verdict::Undecided) return v;
  }
  // Source priority, score, length.
  const auto qa = source_priority(a.source), qb = source_priority(b.source);
  if (qa != qb) return qa > qb ? Verdict::A : Verdict::B;
  const auto sa = total_order_key(a.score), sb = total_order_key(b.score);
  if (sa != sb) return sa > sb ? Verdict::A : Verdict::B;
  return la > lb ? Verdict::A : Verdict::B;
}

}  // namespace

bool is_custom_finding(const Finding& f) noexcept {
  return f.source_detail == SourceDetail::CustomDenyList || f.source_detail == SourceDetail::CustomRegex;
}

bool finding_outranks(const Finding& a, const Finding& b) { return decide(a, b) == Verdict::A; }

bool identifier_cuts_finding(const Finding& identifier, const Finding& other) {
  return identifier.source == FindingSource::Regex && label_in(identifier.label, kCheckedIdentifierLabels) &&
         label_in(other.label, kNameLabels) && !is_protected_finding(other) && identifier.start < other.end &&
         other.start < identifier.end;
}

}  // namespace vk::core
