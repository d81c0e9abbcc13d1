// Which of two overlapping findings stays: an ordered chain of rules, the
// first rule that names a winner decides.
#include <algorithm>
#include <array>
#include <iterator>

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

bool is_list_source(FindingSource s) noexcept { return s == FindingSource::Gazetteer || s == FindingSource::DenyList; }

bool is_custom(const Finding& f) noexcept {
  return f.source_detail == SourceDetail::CustomDenyList || f.source_detail == SourceDetail::CustomRegex;
}

bool is_protected(const Finding& f) noexcept { return f.source == FindingSource::Caller || is_custom(f); }

// The labels the rules name, each with the lists it belongs to. A rule reads
// a finding's label as its place in this table, found once per comparison,
// instead of comparing the label's bytes with every label the rule names.
// Every other label is kOtherLabel, which no rule names.
enum LabelGroup : std::uint8_t {
  kEqualStart = 1,         // the longer of two same-start matches is the complete value
  kIdentifier = 2,         // a checked regex finding that confirms a trigger finding of its label
  kCheckedIdentifier = 4,  // a regex row that checks the whole value or its checksum
  kNameLabel = 8,          // a name, organisation or address that such an identifier cuts back
};

struct KnownLabel {
  std::string_view label;
  std::uint8_t groups;
};

constexpr KnownLabel kKnownLabels[] = {
    {"person", kNameLabel},
    {"organization", kNameLabel},
    {"address", kNameLabel},
    {"country", 0},
    {"url", kEqualStart},
    {"date", kEqualStart | kIdentifier},
    {"phone number", kEqualStart | kIdentifier},
    {"date of birth", kEqualStart | kIdentifier},
    {"email address", kEqualStart},
    {"monetary amount", kEqualStart},
    {"iban", kIdentifier | kCheckedIdentifier},
    {"case number", kIdentifier},
    {"birth number", kIdentifier | kCheckedIdentifier},
    {"passport number", kIdentifier},
    {"credit card number", kIdentifier | kCheckedIdentifier},
    {"registration number", kIdentifier},
    {"bank account number", kIdentifier},
    {"identity card number", kIdentifier},
    {"social security number", kIdentifier | kCheckedIdentifier},
    {"tax identification number", kIdentifier | kCheckedIdentifier},
    {"national identification number", kIdentifier | kCheckedIdentifier},
};
constexpr std::uint8_t kKnownLabelCount = std::size(kKnownLabels);
constexpr std::uint8_t kOtherLabel = kKnownLabelCount;
// Places of the labels the rules test one by one.
constexpr std::uint8_t kPerson = 0, kOrganization = 1, kAddress = 2, kCountry = 3;

constexpr std::size_t kLongestKnownLabel = [] {
  std::size_t longest = 0;
  for (const KnownLabel& k : kKnownLabels) longest = std::max(longest, k.label.size());
  return longest;
}();

// The table's places by label length, so that a label is compared only with
// the known labels of its own length (at most three).
struct LengthIndex {
  std::array<std::array<std::uint8_t, 4>, kLongestKnownLabel + 1> places{};
  std::array<std::uint8_t, kLongestKnownLabel + 1> counts{};
};
constexpr LengthIndex kByLength = [] {
  LengthIndex index;
  for (std::uint8_t i = 0; i < kKnownLabelCount; ++i) {
    const std::size_t n = kKnownLabels[i].label.size();
    index.places[n][index.counts[n]++] = i;
  }
  return index;
}();
static_assert([] {
  for (const auto count : kByLength.counts)
    if (count > 4) return false;
  return true;
}());

// A label's place in kKnownLabels, or kOtherLabel.
std::uint8_t known_label(std::string_view label) noexcept {
  if (label.size() > kLongestKnownLabel) return kOtherLabel;
  const std::size_t n = label.size();
  for (std::uint8_t k = 0; k < kByLength.counts[n]; ++k) {
    const std::uint8_t place = kByLength.places[n][k];
    if (label == kKnownLabels[place].label) return place;
  }
  return kOtherLabel;
}

bool in_group(std::uint8_t place, LabelGroup group) noexcept {
  return place != kOtherLabel && (kKnownLabels[place].groups & group) != 0;
}

// A finding with its label's place in kKnownLabels.
struct Ranked {
  const Finding& f;
  std::uint8_t label;
};

// Known labels are equal exactly when their places are; another label is
// compared by its bytes.
bool same_label(const Ranked& a, const Ranked& b) noexcept {
  if (a.label != b.label) return false;
  return a.label != kOtherLabel || a.f.label == b.f.label;
}

bool org_covers_place(const Ranked& x, const Ranked& y) {
  return x.label == kOrganization && is_list_source(x.f.source) && (y.label == kAddress || y.label == kCountry) &&
         y.f.source != FindingSource::Caller && !is_custom(y.f) && contains(x.f, y.f);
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

bool address_covers_postal_code(const Ranked& x, const Ranked& y) {
  return x.label == kAddress && y.label == kAddress && contains(x.f, y.f) && is_bare_postal_code(y.f.text);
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
bool regex_confirms_trigger(const Ranked& rx, const Ranked& ry) {
  const Finding& x = rx.f;
  const Finding& y = ry.f;
  if (x.source != FindingSource::Regex || !in_group(rx.label, kIdentifier)) return false;
  if (y.source != FindingSource::Trigger || !same_label(rx, ry)) return false;
  std::size_t trailing = 0;
  while (trailing < y.text.size() && is_trailing_char(y.text[y.text.size() - 1 - trailing])) ++trailing;
  const std::uint32_t e = trailing >= y.end ? 0 : y.end - static_cast<std::uint32_t>(trailing);
  if (y.start >= x.start) return x.end >= e;
  if (!(y.end < x.end) || !(x.end >= e)) return false;
  const std::size_t lead = x.start - y.start;
  if (lead > y.text.size() || !is_char_boundary(y.text, static_cast<std::uint32_t>(lead))) return false;
  return !has_numeric_char(std::string_view(y.text).substr(0, lead));
}

bool regex_person_covers_person(const Ranked& x, const Ranked& y) {
  return x.label == kPerson && x.f.source == FindingSource::Regex && y.label == kPerson &&
         (y.f.source == FindingSource::Trigger || y.f.source == FindingSource::DenyList) && contains(x.f, y.f);
}

bool country_inside_name(const Ranked& x, const Ranked& y) {
  return x.label == kCountry && (y.label == kOrganization || y.label == kPerson) && contains(y.f, x.f);
}

bool person_covers_listed_address(const Ranked& x, const Ranked& y) {
  return x.label == kPerson && y.label == kAddress && y.f.source == FindingSource::DenyList && !is_custom(y.f) &&
         contains(x.f, y.f);
}

bool address_covers_country(const Ranked& x, const Ranked& y) {
  return x.label == kAddress && y.label == kCountry && contains(x.f, y.f);
}

// A regex identifier whose row checks its whole shape or checksum (a card,
// an IBAN, a personal or tax number) against a finding of another label that
// would leave part of it readable: one that only overlaps it, or a name,
// organisation or address around it, which overlap resolution then cuts back
// around the identifier (identifier_cuts_finding).
bool checked_identifier_holds(const Ranked& x, const Ranked& y) {
  if (x.f.source != FindingSource::Regex || same_label(x, y) || !in_group(x.label, kCheckedIdentifier)) return false;
  return !contains(y.f, x.f) || in_group(y.label, kNameLabel);
}

enum class Verdict { A, B, Undecided };

// A label rule applied both ways, a's side first; `longer` asks that the
// winner be the longer finding.
template <typename Rule>
Verdict both_ways(const Ranked& a, const Ranked& b, std::uint32_t la, std::uint32_t lb, Rule rule, bool longer) {
  if ((!longer || la > lb) && rule(a, b)) return Verdict::A;
  if ((!longer || lb > la) && rule(b, a)) return Verdict::B;
  return Verdict::Undecided;
}

Verdict decide(const Finding& fa, const Finding& fb) {
  const Ranked a{fa, known_label(fa.label)};
  const Ranked b{fb, known_label(fb.label)};
  const std::uint32_t la = length_of(fa), lb = length_of(fb);
  // Protection: a caller or custom finding against an ordinary one; the
  // longer wins, and at equal length the custom one.
  const bool pa = is_protected(fa), pb = is_protected(fb);
  if (pa != pb) {
    const Finding& p = pa ? fa : fb;
    const std::uint32_t lp = pa ? la : lb, lu = pa ? lb : la;
    const Verdict p_wins = pa ? Verdict::A : Verdict::B, u_wins = pa ? Verdict::B : Verdict::A;
    if (lp > lu) return p_wins;
    if (lu > lp) return u_wins;
    if (is_custom(p)) return p_wins;
  }
  const bool label_equal = same_label(a, b);
  // A list entry that covers a shorter finding of its own label.
  if (label_equal) {
    if (is_list_source(fa.source) && contains(fa, fb) && la > lb) return Verdict::A;
    if (is_list_source(fb.source) && contains(fb, fa) && lb > la) return Verdict::B;
  }
  // An organization over the place it names, an address over its postal code.
  if (auto v = both_ways(a, b, la, lb, org_covers_place, true); v != Verdict::Undecided) return v;
  if (auto v = both_ways(a, b, la, lb, address_covers_postal_code, true); v != Verdict::Undecided) return v;
  // Same label: legal-form containment, then the longer of a same-start pair.
  if (label_equal) {
    if (la > lb && fa.source == FindingSource::LegalForm && contains(fa, fb)) return Verdict::A;
    if (lb > la && fb.source == FindingSource::LegalForm && contains(fb, fa)) return Verdict::B;
    if (fa.start == fb.start && la != lb && in_group(a.label, kEqualStart)) return la > lb ? Verdict::A : Verdict::B;
  }
  // Rules between labels: a regex that confirms a trigger, a regex person over
  // a person, a name over its country, a person over a listed address, an
  // address over its country.
  if (auto v = both_ways(a, b, la, lb, regex_confirms_trigger, false); v != Verdict::Undecided) return v;
  if (auto v = both_ways(a, b, la, lb, regex_person_covers_person, true); v != Verdict::Undecided) return v;
  // The name that holds the country wins, so the rule's roles are swapped.
  if (lb > la && country_inside_name(a, b)) return Verdict::B;
  if (la > lb && country_inside_name(b, a)) return Verdict::A;
  if (auto v = both_ways(a, b, la, lb, person_covers_listed_address, true); v != Verdict::Undecided) return v;
  if (auto v = both_ways(a, b, la, lb, address_covers_country, false); v != Verdict::Undecided) return v;
  // A checked identifier is never cut or swallowed by a finding of another label.
  if (auto v = both_ways(a, b, la, lb, checked_identifier_holds, false); v != Verdict::Undecided) return v;
  // Source priority, score, length.
  const auto qa = source_priority(fa.source), qb = source_priority(fb.source);
  if (qa != qb) return qa > qb ? Verdict::A : Verdict::B;
  const auto sa = total_order_key(fa.score), sb = total_order_key(fb.score);
  if (sa != sb) return sa > sb ? Verdict::A : Verdict::B;
  return la > lb ? Verdict::A : Verdict::B;
}

}  // namespace

bool is_custom_finding(const Finding& f) noexcept { return is_custom(f); }

bool finding_outranks(const Finding& a, const Finding& b) { return decide(a, b) == Verdict::A; }

bool identifier_cuts_finding(const Finding& identifier, const Finding& other) {
  return identifier.source == FindingSource::Regex && identifier.start < other.end && other.start < identifier.end &&
         !is_protected(other) && in_group(known_label(identifier.label), kCheckedIdentifier) &&
         in_group(known_label(other.label), kNameLabel);
}

}  // namespace vk::core
