/*
 * Resolves Unicode class names, Perl classes and POSIX names to lists of inclusive code point
 * ranges, and widens range lists by case folding. A Unicode name passes through known_key, which
 * strips its spelling down to a loose key and checks it against two constant tables; lookup then
 * builds the ranges for that key. Category names become bit masks over GeneralCategory, so a group
 * such as "letter" is the union of its members' ranges. Unions and folded lists go through
 * canonicalize, which sorts and merges them.
 */
#include "vk/search/regex/classes.hpp"

#include <algorithm>
#include <string>

namespace vk::regex {
namespace {

namespace u = vk::unicode;
using GC = u::GeneralCategory;
using Range = u::CodePointRange;

// One bit per category, with the enumerator's value as the shift, so values must stay below 32.
// from_categories reverses the mapping by casting the bit number back.
constexpr std::uint32_t cats(std::initializer_list<GC> list) {
  std::uint32_t mask = 0;
  for (GC gc : list) mask |= 1u << static_cast<unsigned>(gc);
  return mask;
}

constexpr std::uint32_t kLetter = cats({GC::Lu, GC::Ll, GC::Lt, GC::Lm, GC::Lo});
constexpr std::uint32_t kCasedLetter = cats({GC::Lu, GC::Ll, GC::Lt});
constexpr std::uint32_t kMark = cats({GC::Mn, GC::Mc, GC::Me});
constexpr std::uint32_t kNumber = cats({GC::Nd, GC::Nl, GC::No});
constexpr std::uint32_t kPunctuation = cats({GC::Pc, GC::Pd, GC::Ps, GC::Pe, GC::Pi, GC::Pf, GC::Po});
constexpr std::uint32_t kSymbol = cats({GC::Sm, GC::Sc, GC::Sk, GC::So});
constexpr std::uint32_t kSeparator = cats({GC::Zs, GC::Zl, GC::Zp});
constexpr std::uint32_t kOther = cats({GC::Cc, GC::Cf, GC::Cs, GC::Co, GC::Cn});

// General categories and their groups, in loose form.
struct CategoryName {
  std::string_view name;
  std::uint32_t categories;
};
// Keys are compared byte for byte with the output of loose(), so a new entry must be lower case
// without spaces, underscores or hyphens, or it can never match.
constexpr CategoryName kCategories[] = {
    {"l", kLetter}, {"letter", kLetter},
    {"lc", kCasedLetter}, {"casedletter", kCasedLetter},
    {"m", kMark}, {"mark", kMark}, {"combiningmark", kMark},
    {"n", kNumber}, {"number", kNumber},
    {"p", kPunctuation}, {"punctuation", kPunctuation}, {"punct", kPunctuation},
    {"s", kSymbol}, {"symbol", kSymbol},
    {"z", kSeparator}, {"separator", kSeparator},
    {"c", kOther}, {"other", kOther},
    {"lu", cats({GC::Lu})}, {"uppercaseletter", cats({GC::Lu})},
    {"ll", cats({GC::Ll})}, {"lowercaseletter", cats({GC::Ll})},
    {"lt", cats({GC::Lt})}, {"titlecaseletter", cats({GC::Lt})},
    {"lm", cats({GC::Lm})}, {"modifierletter", cats({GC::Lm})},
    {"lo", cats({GC::Lo})}, {"otherletter", cats({GC::Lo})},
    {"mn", cats({GC::Mn})}, {"nonspacingmark", cats({GC::Mn})},
    {"mc", cats({GC::Mc})}, {"spacingmark", cats({GC::Mc})},
    {"me", cats({GC::Me})}, {"enclosingmark", cats({GC::Me})},
    {"nd", cats({GC::Nd})}, {"decimalnumber", cats({GC::Nd})}, {"digit", cats({GC::Nd})},
    {"nl", cats({GC::Nl})}, {"letternumber", cats({GC::Nl})},
    {"no", cats({GC::No})}, {"othernumber", cats({GC::No})},
    {"pc", cats({GC::Pc})}, {"connectorpunctuation", cats({GC::Pc})},
    {"pd", cats({GC::Pd})}, {"dashpunctuation", cats({GC::Pd})},
    {"ps", cats({GC::Ps})}, {"openpunctuation", cats({GC::Ps})},
    {"pe", cats({GC::Pe})}, {"closepunctuation", cats({GC::Pe})},
    {"pi", cats({GC::Pi})}, {"initialpunctuation", cats({GC::Pi})},
    {"pf", cats({GC::Pf})}, {"finalpunctuation", cats({GC::Pf})},
    {"po", cats({GC::Po})}, {"otherpunctuation", cats({GC::Po})},
    {"sm", cats({GC::Sm})}, {"mathsymbol", cats({GC::Sm})},
    {"sc", cats({GC::Sc})}, {"currencysymbol", cats({GC::Sc})},
    {"sk", cats({GC::Sk})}, {"modifiersymbol", cats({GC::Sk})},
    {"so", cats({GC::So})}, {"othersymbol", cats({GC::So})},
    {"zs", cats({GC::Zs})}, {"spaceseparator", cats({GC::Zs})},
    {"zl", cats({GC::Zl})}, {"lineseparator", cats({GC::Zl})},
    {"zp", cats({GC::Zp})}, {"paragraphseparator", cats({GC::Zp})},
    {"cc", cats({GC::Cc})}, {"control", cats({GC::Cc})}, {"cntrl", cats({GC::Cc})},
    {"cf", cats({GC::Cf})}, {"format", cats({GC::Cf})},
    {"cs", cats({GC::Cs})}, {"surrogate", cats({GC::Cs})},
    {"co", cats({GC::Co})}, {"privateuse", cats({GC::Co})},
    {"cn", cats({GC::Cn})}, {"unassigned", cats({GC::Cn})},
};

// Binary properties of the Unicode layer, in loose form.
struct PropertyName {
  std::string_view name;
  u::Property property;
};
constexpr PropertyName kProperties[] = {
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
    {"joincontrol", u::Property::JoinControl},
    {"extendedpictographic", u::Property::ExtendedPictographic},
};

// Sorts and merges overlapping or adjacent ranges.
void canonicalize(CodePointRanges& v) {
  // The merge below looks only at the last kept range, which works because the ranges come in
  // order of their low ends.
  std::sort(v.begin(), v.end(), [](const Range& a, const Range& b) { return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi); });
  std::size_t out = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    // The + 1 joins ranges that touch without overlapping: a-f followed by g-k becomes a-k.
    if (v[i].lo <= v[out].hi + 1) {
      // The maximum matters for nested ranges: 1-10 followed by 2-3 must stay 1-10.
      v[out].hi = std::max(v[out].hi, v[i].hi);
    } else {
      v[++out] = v[i];
    }
  }
  // out is also 0 for an empty list, where resizing to out + 1 would invent a range.
  if (!v.empty()) v.resize(out + 1);
}

CodePointRanges from_categories(std::uint32_t mask) {
  CodePointRanges v;
  for (unsigned gc = 0; gc < 32; ++gc) {
    if (!(mask & (1u << gc))) continue;
    auto r = u::category_ranges(static_cast<GC>(gc));
    v.insert(v.end(), r.begin(), r.end());
  }
  // Ranges were appended category by category, so those of upper and lower case letters, for
  // example, are not yet in common order.
  canonicalize(v);
  return v;
}

CodePointRanges from_property(u::Property p) {
  auto r = u::property_ranges(p);
  return CodePointRanges(r.begin(), r.end());
}

// Lowers ASCII letters and drops spaces, underscores and hyphens, so "General_Category" gives
// "generalcategory". Other bytes stay as they are.
std::string loose(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '_' || c == '-') continue;
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return out;
}

// Expects a key already in loose form and without an "is" prefix. Keys handled here must also be
// accepted by known(), which filters names before they arrive.
std::optional<CodePointRanges> lookup(std::string_view key) {
  if (key == "any") return CodePointRanges{{0, 0x10FFFF}};
  if (key == "ascii") return CodePointRanges{{0, 0x7F}};
  if (key == "assigned") {
    // The complement of Cn.
    CodePointRanges out;
    char32_t next = 0;
    // next is the first code point not yet covered. This relies on the Cn ranges being ascending
    // and disjoint: a first range of 5-9 emits 0-4 and moves next to 10.
    for (const Range& r : u::category_ranges(GC::Cn)) {
      // A Cn range that begins exactly at next leaves no gap, so nothing is emitted.
      if (r.lo > next) out.push_back({next, r.lo - 1});
      next = r.hi + 1;
    }
    // When the last Cn range ends at 0x10FFFF, next is 0x110000 and there is no tail to add.
    if (next <= 0x10FFFF) out.push_back({next, 0x10FFFF});
    return out;
  }
  for (const CategoryName& c : kCategories)
    if (key == c.name) return from_categories(c.categories);
  for (const PropertyName& p : kProperties)
    if (key == p.name) return from_property(p.property);
  return std::nullopt;
}

}  // namespace

// With unicode false the answers are fixed ASCII lists, written in ascending order so they need no
// canonicalizing.
CodePointRanges perl_class_ranges(PerlClass cls, bool unicode) {
  switch (cls) {
    case PerlClass::Digit:
      if (unicode) return from_categories(cats({GC::Nd}));
      return {{'0', '9'}};
    case PerlClass::Space:
      if (unicode) return from_property(u::Property::WhiteSpace);
      // Tab to carriage return is 9-13, which takes in line feed, vertical tab and form feed.
      return {{'\t', '\r'}, {' ', ' '}};
    case PerlClass::Word:
      if (unicode) return from_property(u::Property::WordChar);
      return {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
  }
  return {};
}

namespace {

// Mirrors the keys of lookup() without building ranges. A name added to one must be added to the
// other, or it is rejected early or accepted with no ranges behind it.
bool known(std::string_view key) {
  if (key == "any" || key == "ascii" || key == "assigned") return true;
  for (const CategoryName& c : kCategories)
    if (key == c.name) return true;
  for (const PropertyName& p : kProperties)
    if (key == p.name) return true;
  return false;
}

// The loose key of a known \p name ("gc=Lu", "General_Category:Lu", "IsLu"
// or the bare name), or nullopt.
std::optional<std::string> known_key(std::string_view name) {
  std::size_t eq = name.find_first_of("=:");
  if (eq != std::string_view::npos) {
    std::string key = loose(name.substr(0, eq));
    // Any other property before the separator, as in "script=Greek", makes the whole name unknown.
    if (key != "gc" && key != "generalcategory") return std::nullopt;
    name = name.substr(eq + 1);
  }
  std::string key = loose(name);
  // The full key is tried before an "is" prefix is removed, so a table name that itself began with
  // "is" would win.
  if (known(key)) return key;
  // The prefix is tested after loosening, so "Is_Lu" and "isLu" both become "islu" and return
  // "lu". The returned key lacks the prefix because lookup() does not strip it.
  if (key.size() > 2 && key.starts_with("is") && known(std::string_view(key).substr(2))) return key.substr(2);
  return std::nullopt;
}

}  // namespace

std::optional<CodePointRanges> unicode_class_ranges(std::string_view name) {
  auto key = known_key(name);
  if (!key) return std::nullopt;
  return lookup(*key);
}

// Accepts exactly the names known_key accepts, without the cost of gathering ranges.
bool is_unicode_class_name(std::string_view name) { return known_key(name).has_value(); }

// Names match exactly: no loosening and no case folding, so "Alpha" gives nullopt. The sets are
// ASCII whatever the Unicode mode.
std::optional<CodePointRanges> posix_class_ranges(std::string_view name) {
  struct Posix {
    std::string_view name;
    CodePointRanges ranges;
  };
  // Built once, on the first call; callers receive copies of the ranges and may change them.
  static const Posix kPosix[] = {
      {"alnum", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}},
      {"alpha", {{'A', 'Z'}, {'a', 'z'}}},
      {"ascii", {{0, 0x7F}}},
      {"blank", {{'\t', '\t'}, {' ', ' '}}},
      {"cntrl", {{0, 0x1F}, {0x7F, 0x7F}}},
      {"digit", {{'0', '9'}}},
      {"graph", {{'!', '~'}}},
      {"lower", {{'a', 'z'}}},
      {"print", {{' ', '~'}}},
      {"punct", {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}}},
      {"space", {{'\t', '\r'}, {' ', ' '}}},
      {"upper", {{'A', 'Z'}}},
      {"word", {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}},
      {"xdigit", {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
  };
  for (const Posix& p : kPosix)
    if (name == p.name) return p.ranges;
  return std::nullopt;
}

// Returns the input ranges plus the case partners of their members. The input need not be sorted,
// since each range is handled alone and the result is canonicalized.
CodePointRanges case_fold_ranges(std::span<const Range> ranges, bool unicode) {
  CodePointRanges out(ranges.begin(), ranges.end());
  if (!unicode) {
    for (const Range& r : ranges) {
      // Clips the range to A-Z, then below to a-z, and shifts each part to the other case. X-c
      // adds x-z and A-C; a range without letters gives lo > hi and adds nothing.
      char32_t lo = std::max<char32_t>(r.lo, 'A'), hi = std::min<char32_t>(r.hi, 'Z');
      if (lo <= hi) out.push_back({lo + 32, hi + 32});
      lo = std::max<char32_t>(r.lo, 'a');
      hi = std::min<char32_t>(r.hi, 'z');
      if (lo <= hi) out.push_back({lo - 32, hi - 32});
    }
  } else {
    // Only code points with a folding partner can add members; visit those
    // inside each range, never the whole range.
    const auto cased = u::fold_orbit_code_points();
    for (const Range& r : ranges) {
      // The binary search needs the code point list in ascending order. It jumps to the first
      // cased member, so a huge range costs only as much as the cased code points in it.
      for (auto it = std::lower_bound(cased.begin(), cased.end(), r.lo); it != cased.end() && *it <= r.hi; ++it) {
        // Partners inside the range are already present. For the single range k-k this adds K and
        // the Kelvin sign, U+212A.
        for (char32_t o : u::simple_fold_orbit(*it))
          if (o < r.lo || o > r.hi) out.push_back({o, o});
      }
    }
  }
  // Partners were appended out of order and may repeat or touch, so they are merged here.
  canonicalize(out);
  return out;
}

}  // namespace vk::regex
