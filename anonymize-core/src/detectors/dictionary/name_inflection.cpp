/*
 * Derives inflected forms of a name from its ending and adds them to the dictionary. Each rule of
 * a fixed table joins a test on the lowercased name, a number of trailing characters to drop and
 * the suffixes to append. name_inflection_forms applies each rule whose test holds, so one name
 * can gather forms from several. inflect_name_forms then leaves out forms that are common words
 * and adds the rest under the given source.
 */
#include <array>
#include <initializer_list>

#include <vk/core/name_inflection.hpp>
#include <vk/unicode.hpp>

#include "chars.hpp"

namespace vk::core {
namespace {

// Vowels that block the consonant-cluster rules (V1) and the rule of a final
// "e" (V2, V1 without "i").
constexpr std::u32string_view kVowels1 = U"aeiouyáéíóôúýěů";
constexpr std::u32string_view kVowels2 = U"aeouyáéíóôúýěů";

bool in(std::u32string_view set, char32_t c) noexcept { return set.find(c) != std::u32string_view::npos; }

// The condition of one rule on the lowercased name's characters.
using Condition = bool (*)(std::u32string_view name);

// The empty check comes first because back() on an empty view is undefined.
bool last_in(std::u32string_view name, std::u32string_view set) {
  return !name.empty() && in(set, name.back());
}
// The size is compared first, as the unsigned subtraction would wrap for a name shorter than the
// tail.
bool ends_with(std::u32string_view name, std::u32string_view tail) {
  return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
}
// The name ends with `tail`, has at least `min` characters, and the letter
// before the ending is (or is not, with `inside` false) in `set`.
bool ending_after(std::u32string_view name, std::u32string_view tail, std::size_t min, std::u32string_view set,
                  bool inside) {
  // A name no longer than the tail has no letter before the ending to test. For "marek" with "ek"
  // that letter is at 5 - 2 - 1 = 2, the "r", which is no vowel, so the rule with `inside` false
  // holds.
  if (name.size() < min || name.size() <= tail.size() || !ends_with(name, tail)) return false;
  return in(set, name[name.size() - tail.size() - 1]) == inside;
}

// Names are held as UTF-32 here, so `drop` counts code points and an accented letter is one, not
// two bytes.
struct NameInflectionRule {
  Condition condition;
  std::size_t drop;  // trailing characters removed before the suffixes
  std::initializer_list<std::u32string_view> suffixes;
};

// The table; rule 2 counts "ľ" as soft while rules 6 and 7 do not, and rule
// 19 admits "i" before the final "e" while rules 3 to 5 do not.
const std::array<NameInflectionRule, kNameInflectionRuleCount> kRules = {{
    {[](std::u32string_view n) { return last_in(n, U"bdfghklmnpqrstvwxzł"); }, 0, {U"a", U"u", U"ovi", U"em", U"om"}},
    {[](std::u32string_view n) { return last_in(n, U"bdflmnpstvwz"); }, 0, {U"e"}},
    {[](std::u32string_view n) { return last_in(n, U"cjčďľňřšťž"); }, 0, {U"e", U"i", U"a", U"ovi", U"em", U"om"}},
    {[](std::u32string_view n) { return ending_after(n, U"ek", 3, kVowels1, false); }, 2,
     {U"ka", U"ku", U"kovi", U"kem", U"kom"}},
    {[](std::u32string_view n) { return ending_after(n, U"el", 3, kVowels1, false); }, 2,
     {U"la", U"lu", U"le", U"lovi", U"lem", U"lom"}},
    {[](std::u32string_view n) { return ending_after(n, U"ec", 3, kVowels1, false); }, 2,
     {U"ce", U"ci", U"covi", U"cem", U"com"}},
    {[](std::u32string_view n) { return ending_after(n, U"a", 2, U"cijčďňřšťž", false); }, 1,
     {U"y", U"u", U"o", U"ou", U"ovi"}},
    {[](std::u32string_view n) { return ending_after(n, U"a", 2, U"cjčďňřšťž", true); }, 1,
     {U"i", U"u", U"o", U"ou", U"ovi"}},
    {[](std::u32string_view n) { return ends_with(n, U"ia"); }, 1, {U"e", U"i", U"u", U"ou"}},
    {[](std::u32string_view n) { return ends_with(n, U"ka"); }, 2, {U"ce"}},
    {[](std::u32string_view n) { return ends_with(n, U"ra"); }, 2, {U"ře", U"re"}},
    {[](std::u32string_view n) { return ends_with(n, U"ha"); }, 2, {U"ze"}},
    {[](std::u32string_view n) { return ends_with(n, U"ga"); }, 2, {U"ze"}},
    {[](std::u32string_view n) { return ends_with(n, U"cha"); }, 3, {U"še"}},
    {[](std::u32string_view n) { return ending_after(n, U"a", 2, U"bdfmnptv", true); }, 1, {U"ě", U"e"}},
    {[](std::u32string_view n) { return ending_after(n, U"a", 2, U"lsz", true); }, 1, {U"e"}},
    {[](std::u32string_view n) { return last_in(n, U"á"); }, 1, {U"é", U"ou", U"ej", U"ú"}},
    {[](std::u32string_view n) { return last_in(n, U"ý"); }, 1, {U"ého", U"ému", U"ém", U"ým"}},
    {[](std::u32string_view n) { return last_in(n, U"iyí"); }, 0, {U"ho", U"mu", U"m"}},
    {[](std::u32string_view n) { return ending_after(n, U"e", 2, kVowels2, false); }, 1, {U"i", U"í"}},
    {[](std::u32string_view n) { return last_in(n, U"o"); }, 1, {U"a", U"ovi", U"em", U"om"}},
}};

}  // namespace

// "Marek" meets two rules: its final "k" gives Mareka, Mareku, Marekovi, Marekem and Marekom, and
// its "ek" drops two letters to give Marka, Marku, Markovi, Markem and Markom. The name itself is
// not among the forms.
std::vector<std::string> name_inflection_forms(std::string_view name) {
  std::vector<std::string> forms;
  if (vk::unicode::utf16_length(name) < 3) return forms;
  // Rules test the lowercase copy, but the stem is cut from the name as written, so its capitals
  // survive.
  const std::u32string lowered = vk::unicode::to_u32(dictionary::lower(name));
  const std::u32string original = vk::unicode::to_u32(name);
  for (const NameInflectionRule& rule : kRules) {
    if (!rule.condition(lowered)) continue;
    // Lowercasing can change the number of characters, so a test passed on `lowered` does not
    // bound the length of `original`.
    if (original.size() < rule.drop) continue;
    const std::string stem = vk::unicode::to_utf8(std::u32string_view(original).substr(0, original.size() - rule.drop));
    // A stem of one unit is too short to keep: "Ika" loses the "ka" rule, which would leave "I",
    // but still gets "Iky" from the rule that drops only the "a".
    if (vk::unicode::utf16_length(stem) < 2) continue;
    for (std::u32string_view suffix : rule.suffixes) forms.push_back(stem + vk::unicode::to_utf8(suffix));
  }
  return forms;
}

// Adds only the derived forms, not `name` itself. `common_words` must hold lowercase words, since
// each form is lowercased for the lookup, while the entry keeps the form's own case.
void inflect_name_forms(DenyListDictionary& dict, const std::unordered_set<std::string>& common_words,
                        std::string_view name, std::string_view source) {
  for (const std::string& form : name_inflection_forms(name)) {
    if (common_words.contains(dictionary::lower(form))) continue;
    add_name_entry(dict, form, source);
  }
}

}  // namespace vk::core
