#include "char_set.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace vk::regex_set::detail {

namespace u = vk::unicode;

CharSet CharSet::from_ranges(std::span<const Range> ranges) {
  CharSet s;
  s.ranges_.assign(ranges.begin(), ranges.end());
  s.normalize();
  return s;
}

CharSet CharSet::range(char32_t lo, char32_t hi) {
  CharSet s;
  s.add(lo, hi);
  return s;
}

void CharSet::add(char32_t lo, char32_t hi) {
  if (lo > hi) return;
  ranges_.push_back({lo, std::min(hi, kMaxCodePoint)});
  normalize();
}

void CharSet::add(const CharSet& other) {
  ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
  normalize();
}

void CharSet::normalize() {
  std::sort(ranges_.begin(), ranges_.end(),
            [](const Range& a, const Range& b) { return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi); });
  std::vector<Range> merged;
  merged.reserve(ranges_.size());
  for (const Range& r : ranges_) {
    if (!merged.empty() && r.lo <= merged.back().hi + 1) {
      merged.back().hi = std::max(merged.back().hi, r.hi);
    } else {
      merged.push_back(r);
    }
  }
  ranges_ = std::move(merged);
}

CharSet CharSet::complement() const {
  CharSet out;
  char32_t next = 0;
  for (const Range& r : ranges_) {
    if (r.lo > next) out.ranges_.push_back({next, r.lo - 1});
    next = r.hi + 1;
  }
  if (next <= kMaxCodePoint) out.ranges_.push_back({next, kMaxCodePoint});
  return out;
}

CharSet CharSet::intersect(const CharSet& other) const {
  CharSet out;
  std::size_t i = 0, j = 0;
  while (i < ranges_.size() && j < other.ranges_.size()) {
    const Range& a = ranges_[i];
    const Range& b = other.ranges_[j];
    char32_t lo = std::max(a.lo, b.lo), hi = std::min(a.hi, b.hi);
    if (lo <= hi) out.ranges_.push_back({lo, hi});
    if (a.hi < b.hi) ++i; else ++j;
  }
  out.normalize();
  return out;
}

CharSet CharSet::sym_diff(const CharSet& other) const {
  CharSet u = *this;
  u.add(other);
  return u.minus(intersect(other));
}

bool CharSet::contains(char32_t cp) const noexcept {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), cp,
                             [](char32_t c, const Range& r) { return c < r.lo; });
  if (it == ranges_.begin()) return false;
  --it;
  return cp <= it->hi;
}

bool CharSet::operator==(const CharSet& o) const noexcept {
  if (ranges_.size() != o.ranges_.size()) return false;
  for (std::size_t i = 0; i < ranges_.size(); ++i)
    if (ranges_[i].lo != o.ranges_[i].lo || ranges_[i].hi != o.ranges_[i].hi) return false;
  return true;
}

namespace {

// Every code point whose simple case-folding orbit has more than one member.
// All of them lie below U+20000.
const std::vector<char32_t>& cased_code_points() {
  static const std::vector<char32_t> list = [] {
    std::vector<char32_t> v;
    for (char32_t cp = 0; cp < 0x20000; ++cp)
      if (u::simple_fold_orbit(cp).size() > 1) v.push_back(cp);
    return v;
  }();
  return list;
}

}  // namespace

CharSet CharSet::case_fold(bool unicode) const {
  CharSet out = *this;
  if (!unicode) {
    CharSet upper = intersect(range('A', 'Z'));
    CharSet lower = intersect(range('a', 'z'));
    for (const Range& r : upper.ranges_) out.ranges_.push_back({r.lo + 32, r.hi + 32});
    for (const Range& r : lower.ranges_) out.ranges_.push_back({r.lo - 32, r.hi - 32});
    out.normalize();
    return out;
  }
  for (char32_t cp : cased_code_points()) {
    if (!contains(cp)) continue;
    for (char32_t o : u::simple_fold_orbit(cp)) out.ranges_.push_back({o, o});
  }
  out.normalize();
  return out;
}

CharSet perl_class(PerlClass cls, bool unicode) {
  switch (cls) {
    case PerlClass::Digit:
      return unicode ? CharSet::from_ranges(u::category_ranges(u::GeneralCategory::Nd))
                     : CharSet::range('0', '9');
    case PerlClass::Word: {
      if (unicode) return CharSet::from_ranges(u::property_ranges(u::Property::WordChar));
      CharSet s = CharSet::range('0', '9');
      s.add('A', 'Z');
      s.add('a', 'z');
      s.add('_', '_');
      return s;
    }
    case PerlClass::Space: {
      if (unicode) return CharSet::from_ranges(u::property_ranges(u::Property::WhiteSpace));
      CharSet s = CharSet::range('\t', '\r');  // \t \n \v \f \r
      s.add(' ', ' ');
      return s;
    }
  }
  return {};
}

namespace {

std::string loose(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '_' || c == '-') continue;
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return out;
}

using GC = u::GeneralCategory;

CharSet categories(const std::vector<GC>& list) {
  CharSet s;
  for (GC gc : list) s.add(CharSet::from_ranges(u::category_ranges(gc)));
  return s;
}

struct CategoryName {
  std::string_view short_name;
  std::string_view long_name;
  std::vector<GC> members;
};

// General categories and their groups, short and long names (loose form).
const CategoryName kCategories[] = {
    {"l", "letter", {GC::Lu, GC::Ll, GC::Lt, GC::Lm, GC::Lo}},
    {"lc", "casedletter", {GC::Lu, GC::Ll, GC::Lt}},
    {"lu", "uppercaseletter", {GC::Lu}},
    {"ll", "lowercaseletter", {GC::Ll}},
    {"lt", "titlecaseletter", {GC::Lt}},
    {"lm", "modifierletter", {GC::Lm}},
    {"lo", "otherletter", {GC::Lo}},
    {"m", "mark", {GC::Mn, GC::Mc, GC::Me}},
    {"m", "combiningmark", {GC::Mn, GC::Mc, GC::Me}},
    {"mn", "nonspacingmark", {GC::Mn}},
    {"mc", "spacingmark", {GC::Mc}},
    {"me", "enclosingmark", {GC::Me}},
    {"n", "number", {GC::Nd, GC::Nl, GC::No}},
    {"nd", "decimalnumber", {GC::Nd}},
    {"nd", "digit", {GC::Nd}},
    {"nl", "letternumber", {GC::Nl}},
    {"no", "othernumber", {GC::No}},
    {"p", "punctuation", {GC::Pc, GC::Pd, GC::Ps, GC::Pe, GC::Pi, GC::Pf, GC::Po}},
    {"p", "punct", {GC::Pc, GC::Pd, GC::Ps, GC::Pe, GC::Pi, GC::Pf, GC::Po}},
    {"pc", "connectorpunctuation", {GC::Pc}},
    {"pd", "dashpunctuation", {GC::Pd}},
    {"ps", "openpunctuation", {GC::Ps}},
    {"pe", "closepunctuation", {GC::Pe}},
    {"pi", "initialpunctuation", {GC::Pi}},
    {"pf", "finalpunctuation", {GC::Pf}},
    {"po", "otherpunctuation", {GC::Po}},
    {"s", "symbol", {GC::Sm, GC::Sc, GC::Sk, GC::So}},
    {"sm", "mathsymbol", {GC::Sm}},
    {"sc", "currencysymbol", {GC::Sc}},
    {"sk", "modifiersymbol", {GC::Sk}},
    {"so", "othersymbol", {GC::So}},
    {"z", "separator", {GC::Zs, GC::Zl, GC::Zp}},
    {"zs", "spaceseparator", {GC::Zs}},
    {"zl", "lineseparator", {GC::Zl}},
    {"zp", "paragraphseparator", {GC::Zp}},
    {"c", "other", {GC::Cc, GC::Cf, GC::Cs, GC::Co, GC::Cn}},
    {"cc", "control", {GC::Cc}},
    {"cc", "cntrl", {GC::Cc}},
    {"cf", "format", {GC::Cf}},
    {"cs", "surrogate", {GC::Cs}},
    {"co", "privateuse", {GC::Co}},
    {"cn", "unassigned", {GC::Cn}},
};

struct PropertyName {
  std::string_view name;
  u::Property property;
};

// Binary properties of the Unicode layer. "numeric" is the dialect's name for
// the number categories N*.
const PropertyName kProperties[] = {
    {"alphabetic", u::Property::Alphabetic},
    {"alpha", u::Property::Alphabetic},
    {"whitespace", u::Property::WhiteSpace},
    {"wspace", u::Property::WhiteSpace},
    {"space", u::Property::WhiteSpace},
    {"uppercase", u::Property::Uppercase},
    {"upper", u::Property::Uppercase},
    {"lowercase", u::Property::Lowercase},
    {"lower", u::Property::Lowercase},
    {"numeric", u::Property::Numeric},
    {"extendedpictographic", u::Property::ExtendedPictographic},
    {"extpict", u::Property::ExtendedPictographic},
    {"joincontrol", u::Property::JoinControl},
    {"joinc", u::Property::JoinControl},
};

std::optional<CharSet> lookup_loose(const std::string& key) {
  if (key == "any") return CharSet::all();
  if (key == "ascii") return CharSet::range(0, 0x7F);
  if (key == "assigned") return categories({GC::Cn}).complement();
  for (const CategoryName& c : kCategories)
    if (key == c.short_name || key == c.long_name) return categories(c.members);
  for (const PropertyName& p : kProperties)
    if (key == p.name) return CharSet::from_ranges(u::property_ranges(p.property));
  return std::nullopt;
}

}  // namespace

std::optional<CharSet> unicode_property(std::string_view name) {
  std::string key = loose(name);
  for (std::string_view prefix : {"gc=", "generalcategory="}) {
    if (key.starts_with(prefix)) {
      std::string rest = key.substr(prefix.size());
      for (const CategoryName& c : kCategories)
        if (rest == c.short_name || rest == c.long_name) return categories(c.members);
      return std::nullopt;
    }
  }
  if (auto s = lookup_loose(key)) return s;
  if (key.starts_with("is")) return lookup_loose(key.substr(2));
  return std::nullopt;
}

std::optional<CharSet> posix_class(std::string_view name) {
  CharSet s;
  if (name == "alnum") { s.add('0', '9'); s.add('A', 'Z'); s.add('a', 'z'); }
  else if (name == "alpha") { s.add('A', 'Z'); s.add('a', 'z'); }
  else if (name == "ascii") s.add(0, 0x7F);
  else if (name == "blank") { s.add('\t', '\t'); s.add(' ', ' '); }
  else if (name == "cntrl") { s.add(0, 0x1F); s.add(0x7F, 0x7F); }
  else if (name == "digit") s.add('0', '9');
  else if (name == "graph") s.add('!', '~');
  else if (name == "lower") s.add('a', 'z');
  else if (name == "print") s.add(' ', '~');
  else if (name == "punct") { s.add('!', '/'); s.add(':', '@'); s.add('[', '`'); s.add('{', '~'); }
  else if (name == "space") { s.add('\t', '\r'); s.add(' ', ' '); }
  else if (name == "upper") s.add('A', 'Z');
  else if (name == "word") { s.add('0', '9'); s.add('A', 'Z'); s.add('a', 'z'); s.add('_', '_'); }
  else if (name == "xdigit") { s.add('0', '9'); s.add('A', 'F'); s.add('a', 'f'); }
  else return std::nullopt;
  return s;
}

}  // namespace vk::regex_set::detail
