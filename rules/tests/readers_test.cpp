// Rule-file readers and list operations that the assembly output does not
// show directly: scope tests, word maps, word sets, orderings, name groups,
// escaped alternations, trigger conversions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orderings.hpp"
#include "patterns.hpp"
#include "reading.hpp"
#include "triggers.hpp"
#include "word_lists.hpp"

namespace vk::rules {
namespace {

using Words = std::vector<std::string>;
using Scope = LanguageScope;

// Goes through the real loader, so these tests also cover parsing. A failed load is reported with
// its message and yields an empty list, since a function that returns a value cannot use ASSERT.
Entries entries_of(std::string_view object_text) {
  FixtureRuleFiles fixture;
  fixture.set("f.json", std::string(object_text));
  auto entries = load_embedded_language_word_lists(fixture.view(), "f.json");
  EXPECT_TRUE(entries.has_value()) << (entries ? "" : entries.error().message());
  return entries ? *entries : Entries{};
}

// Returns "ok" on success, so a test can compare one string whether it expects an error or not.
std::string error_of(std::string_view name, std::string_view text) {
  FixtureRuleFiles fixture;
  fixture.set(std::string(name), std::string(text));
  auto entries = load_embedded_language_word_lists(fixture.view(), name);
  return entries ? "ok" : entries.error().message();
}

// ---- scope tests -------------------------------------------------------------------

struct ScopeCase {
  // No value means unrestricted, which the cases keep apart from an empty list even though both
  // admit the same tags.
  Scope scope;
  std::string tag;
  bool in_scope;       // language_in_scope
  bool in_list_scope;  // language_in_list_scope
  bool in_scope_set;   // the scope set
};

TEST(LanguageScopes, ThreeTestsDifferOnlyAtBlanksAndSpacing) {
  // A regional scope admits its primary language, so "pt-br" takes "pt", but not the reverse and
  // not a sibling such as "pt-pt". The list test differs from the others in two ways: it does not
  // trim the tag, so " PT-BR " fails, and a scope of blanks still restricts it, so "xx" fails.
  const std::vector<ScopeCase> cases = {
      {std::nullopt, "xx", true, true, true},
      {Words{}, "_comment", true, true, true},
      {Words{"", "  "}, "xx", true, false, true},
      {Words{"", "  "}, "", true, true, true},
      {Words{"pt-br"}, "pt", true, true, true},
      {Words{"pt-br"}, " PT-BR ", true, false, true},
      {Words{"pt-br"}, "pt-pt", false, false, false},
      {Words{"pt-br"}, "br", false, false, false},
      {Words{"pt-br"}, "", false, false, false},
      {Words{"pt"}, "pt-br", false, false, false},
      {Words{"EN"}, "en", true, true, true},
      {Words{"EN"}, "en-gb", false, false, false},
      {Words{"de", "pt-br"}, "pt", true, true, true},
      {Words{"de", "pt-br"}, "de-at", false, false, false},
      {Words{" DE "}, "De", true, true, true},
      {Words{" DE "}, " de", true, false, true},
  };
  for (const auto& c : cases) {
    // The cases share the same three expectations, so the tag is needed to tell which one failed.
    SCOPED_TRACE("tag '" + c.tag + "'");
    EXPECT_EQ(language_in_scope(c.tag, c.scope), c.in_scope);
    EXPECT_EQ(language_in_list_scope(c.tag, c.scope), c.in_list_scope);
    // For scopes with nothing usable the builder returns no set, and the key test must then accept
    // any tag.
    EXPECT_EQ(key_in_scope_set(c.tag, build_language_scope_set(c.scope)), c.in_scope_set);
  }
}

TEST(LanguageScopes, ScopeSetHoldsTagsAndPrimarySubtags) {
  // "pt-BR" is lowercased and also adds its part before the hyphen, while the blank tag adds
  // nothing.
  EXPECT_EQ(build_language_scope_set(Words{"pt-BR", " ", "de"}), (TextSet{"de", "pt", "pt-br"}));
  // U+3000, the ideographic space, has to be trimmed like an ordinary one, so this scope counts as
  // blank and gives no set.
  EXPECT_FALSE(build_language_scope_set(Words{"", " \u3000"}).has_value());
  EXPECT_FALSE(build_language_scope_set(Words{}).has_value());
}

// ---- entries and word lists ------------------------------------------------------------

TEST(LanguageKeyedFiles, EntriesKeepOrderRepeatsAndComments) {
  const Entries e = entries_of(R"({"_comment":"x","en":["a"],"en":["b"],"und":7})");
  // Must be an ASSERT, because the lines below index into the list.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].first, "_comment");
  // The repeated "en" stays a separate entry instead of overwriting the first. The rules on first
  // or last occurrence elsewhere depend on seeing both.
  EXPECT_EQ(e[2].first, "en");
  EXPECT_EQ(entries_of("{}").size(), 0u);
  // White space after the object is accepted; other text there is an error, as the next test
  // shows.
  EXPECT_EQ(entries_of("{} \r\n\t").size(), 0u);
}

TEST(LanguageKeyedFiles, ReadErrorsNameTheFile) {
  EXPECT_EQ(error_of("f.json", "{} a"), "failed to parse data file f.json: trailing characters at line 1 column 4");
  // A wrong top-level type is reported at column 0, before any character counts as read.
  EXPECT_EQ(error_of("f.json", "[]"),
            "failed to parse data file f.json: invalid type: sequence, expected a JSON object at line 1 column 0");
  // The column is that of the closing bracket, where the comma before it turns out to have nothing
  // after it.
  EXPECT_EQ(error_of("f.json", "{\"a\":[1,]}"), "failed to parse data file f.json: trailing comma at line 1 column 9");
  FixtureRuleFiles empty;
  // A missing file has its own message without the "failed to parse" prefix, so it can be told
  // from a broken one.
  EXPECT_EQ(load_embedded_language_word_lists(empty.view(), "g.json").error().message(),
            "missing embedded data file: g.json");
}

TEST(LanguageKeyedFiles, NestingLimitIs127Levels) {
  // The object is one level and the brackets supply the other depth - 1, so `depth` is the full
  // nesting.
  auto nested = [](int depth) {
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(error_of("f.json", nested(127)), "ok");
  // Five characters come before the brackets, and the 127th bracket opens level 128: 5 + 127 =
  // 132.
  EXPECT_EQ(error_of("f.json", nested(128)),
            "failed to parse data file f.json: recursion limit exceeded at line 1 column 132");
}

TEST(CollectScopedLanguageWords, UndAndScopedKeysEachWordOnce) {
  // Mixes the awkward inputs: a repeated key, a number inside a list, an empty string and a value
  // that is no array.
  const Entries e = entries_of(R"({"und":["a","b"],"en":["b","c"],"de":["c",7,"d"],"en":["Bank","bank",""],"x":"s"})");
  // "und" is taken whatever the scope, and both "en" entries contribute. Repeats go by exact text,
  // so "Bank" and "bank" both stay, and the empty string is kept too.
  EXPECT_EQ(collect_scoped_language_words(e, Words{"en"}), (Words{"a", "b", "c", "Bank", "bank", ""}));
  EXPECT_EQ(collect_scoped_language_words(e, std::nullopt), (Words{"a", "b", "c", "d", "Bank", "bank", ""}));
  const Entries und_case = entries_of(R"({"UND":["x"],"und":["y"]})");
  // The special key is matched in lower case only: "UND" is an ordinary key, and out of scope
  // here.
  EXPECT_EQ(collect_scoped_language_words(und_case, Words{"de"}), (Words{"y"}));
}

TEST(LanguageWordMaps, MonthMapKeepsWordsOfThreeUnitsBeforeOneFullStop) {
  const Entries e = entries_of(
      R"({"_comment":["skip"],"de":["jan.","mär.","Fr.","an","","\ud83d\ude00\u00e9"],"pt":"março","x":1,"de":["x"],"pt-br":["abc"]})");
  const LanguageWordMap map = build_language_word_map(e, std::nullopt);
  // The replacing list holds just "x", which is too short, so the key stays with an empty list and
  // does not fall back to the earlier words.
  EXPECT_EQ(map.at("de"), (Words{}));  // the later "de" replaces the earlier list
  // A bare string counts as a list of one word in this map.
  EXPECT_EQ(map.at("pt"), (Words{"março"}));
  // A number gives an empty list, yet its key is still present.
  EXPECT_EQ(map.at("x"), (Words{}));
  EXPECT_FALSE(map.contains("_comment"));
  const LanguageWordMap first = build_language_word_map(entries_of(R"({"de":["jan.","mär.","Fr.","an","","\ud83d\ude00\u00e9"]})"),
                                                        std::nullopt);
  // "Fr." has two units before its stop and is dropped, as is "an". The last word shows two
  // characters but has three UTF-16 units, two for the emoji and one for "é", so it passes.
  EXPECT_EQ(first.at("de"), (Words{"jan.", "mär.", "\xF0\x9F\x98\x80\xC3\xA9"}));
  // The regional scope keeps "pt" as well, and the check reads the first two keys in the map's
  // order.
  const LanguageWordMap scoped = build_language_word_map(e, Words{"pt-BR"});
  EXPECT_EQ(std::vector<std::string>({scoped.begin()->first, std::next(scoped.begin())->first}),
            (Words{"pt", "pt-br"}));
}

TEST(LanguageWordMaps, PlainListsTakeArraysOnlyAndKeepShortWords) {
  const Entries e = entries_of(R"({"_c":["x"],"fr":["an","",3,"année"],"sv":"år","hu":[]})");
  // The string under "sv" drops that key altogether, unlike in the month map, while the empty
  // array under "hu" keeps its key. The number and the empty string in "fr" are left out.
  const LanguageWordMap map = build_language_word_lists(e, std::nullopt);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("fr"), (Words{"an", "année"}));
  EXPECT_EQ(map.at("hu"), (Words{}));
}

TEST(PushUniqueString, KeepsFirstOccurrenceCaseSensitively) {
  Words list;
  TextSet seen;
  // The second "K" is the repeat; "k" is a different text to the set.
  for (const char* w : {"K", "k", "K"}) push_unique_string(w, seen, list);
  EXPECT_EQ(list, (Words{"K", "k"}));
}

// ---- word sets --------------------------------------------------------------------

TEST(WordSets, LowercasedOnceInCodeUnitOrder) {
  // Lowercasing does not turn "ß" into "ss", so two entries remain. They part at the fifth letter,
  // where "s" (U+0073) sorts before "ß" (U+00DF).
  EXPECT_EQ(dedupe_by_normalized_form({"Straße", "STRASSE", "straße"}), (Words{"strasse", "straße"}));
  EXPECT_EQ(dedupe_by_normalized_form({"Page", "page", "PAGE"}), (Words{"page"}));
  // Order is by code unit, not by alphabet: "f" is U+0066 and "à" is U+00E0.
  EXPECT_EQ(dedupe_by_normalized_form({"à", "fait à"}), (Words{"fait à", "à"}));
  // The function itself keeps empty strings, and they sort first.
  EXPECT_EQ(dedupe_by_normalized_form({"a", ""}), (Words{"", "a"}));
  // The last capital becomes a different small letter from the one used inside a word, so
  // lowercasing has to look at a letter's surroundings.
  EXPECT_EQ(dedupe_by_normalized_form({"ΟΔΟΣ"}), (Words{"οδος"}));  // final sigma
}

TEST(WordSets, UnitDesignatorsAndRepeatedHeadings) {
  FixtureRuleFiles fixture;
  fixture.set("unit-designators.json",
              R"({"en":["suite","ste","apt","apartment","unit","floor","fl","bldg","building","room","rm","no"]})");
  // "exhibit" occurs under three languages and "Anlage" in two spellings; each must appear once.
  // The underscore key must add nothing.
  fixture.set("document-structure-headings.json",
              R"({"de":["Anlage","anlage","exhibit"],"en":["exhibit","annex"],"fr":["exhibit"],"_c":["zzz"]})");
  const RuleFiles files = fixture.view();
  EXPECT_EQ(*load_word_set(files, "unit-designators.json"),
            (Words{"apartment", "apt", "bldg", "building", "fl", "floor", "no", "rm", "room", "ste", "suite", "unit"}));
  EXPECT_EQ(*load_word_set(files, "document-structure-headings.json"), (Words{"anlage", "annex", "exhibit"}));
}

TEST(WordSets, ScopedSetTakesWordsAndScopedKeys) {
  FixtureRuleFiles fixture;
  fixture.set("f.json", R"({"words":["Global"],"en":["english"],"de":["deutsch"],"pt":["pt"],"pt-br":["ptbr"]})");
  const RuleFiles files = fixture.view();
  // "words" belongs to no language and is taken under every scope.
  EXPECT_EQ(*load_scoped_word_set(files, "f.json", Words{"de"}), (Words{"deutsch", "global"}));
  // The regional scope also takes the plain "pt" list; the next line shows that the reverse does
  // not hold.
  EXPECT_EQ(*load_scoped_word_set(files, "f.json", Words{"pt-br"}), (Words{"global", "pt", "ptbr"}));
  EXPECT_EQ(*load_scoped_word_set(files, "f.json", Words{"pt"}), (Words{"global", "pt"}));
  // Without a scope the result must equal the unscoped loader's.
  EXPECT_EQ(*load_scoped_word_set(files, "f.json", std::nullopt), *load_word_set(files, "f.json"));
}

TEST(WordSets, FirstWordsValueThatIsNotAnArrayGivesNoWords) {
  FixtureRuleFiles fixture;
  // The first "words" value is a string and ends the search, so "late" is lost: neither the search
  // nor the loop over the other keys picks it up. The empty key still counts.
  fixture.set("f.json", R"({"words":"x","words":["late"],"en":["e"],"":["empty key"]})");
  EXPECT_EQ(*load_word_set(fixture.view(), "f.json"), (Words{"e", "empty key"}));
}

TEST(SingleListFiles, ObjectArrayAndErrors) {
  FixtureRuleFiles fixture;
  // A record without its list is valid and loads as empty, and the unknown key is ignored.
  fixture.set("only-comment.json", R"({"_comment":"x"})");
  // Records may also be written as arrays, with fields by position. An empty array leaves the list
  // at its default, and in the next file the first element is the list.
  fixture.set("array.json", "[]");
  fixture.set("array-list.json", R"([["a","b"]])");
  fixture.set("string.json", R"("names")");
  fixture.set("twice.json", R"({"words":[],"words":[]})");
  // Null is not the same as absent; it is refused where a list is expected.
  fixture.set("null.json", R"({"names":null})");
  // The record has one field, so a second array element is surplus and is reported as trailing
  // characters.
  fixture.set("two.json", R"([["a"],["b"]])");
  const RuleFiles files = fixture.view();
  EXPECT_EQ(*load_names_file(files, "only-comment.json"), Words{});
  EXPECT_EQ(*load_names_file(files, "array.json"), Words{});
  EXPECT_EQ(*load_names_file(files, "array-list.json"), (Words{"a", "b"}));
  EXPECT_EQ(load_names_file(files, "string.json").error().message(),
            "failed to parse data file string.json: invalid type: string \"names\", expected struct NamesFile at "
            "line 1 column 7");
  // The second key is refused as soon as it is read; its closing quote is character 19. The keyed
  // word lists, by contrast, accept repeated keys.
  EXPECT_EQ(load_words_file(files, "twice.json").error().message(),
            "failed to parse data file twice.json: duplicate field `words` at line 1 column 19");
  EXPECT_NE(load_names_file(files, "null.json").error().message().find("invalid type: null"), std::string::npos);
  EXPECT_NE(load_names_file(files, "two.json").error().message().find("trailing characters"), std::string::npos);
  EXPECT_EQ(load_tokens_file(files, "missing.json").error().message(), "missing embedded data file: missing.json");
}

TEST(ListOperations, KeepOrderDedupeAndNameGroups) {
  EXPECT_EQ(dedupe_strings_keep_order({"b", "a", "b", "B"}), (Words{"b", "a", "B"}));
  config::KeyedWordLists groups;
  // "Jan" sits in both groups to show that names are not made unique, and "CS" is in capitals to
  // test key folding.
  groups.entries = {{"CS", {"Jan"}}, {"de", {"Hans", "Jan"}}};
  Words out;
  // Without folding, "cs" does not match "CS", so nothing is added; the next call differs only in
  // the flag.
  filter_names_by_set(out, &groups, Words{"cs"}, false);
  EXPECT_EQ(out, Words{});
  filter_names_by_set(out, &groups, Words{"cs"}, true);
  EXPECT_EQ(out, (Words{"Jan"}));
  // The function appends, so the list has to be emptied between the checks.
  out.clear();
  filter_names_by_set(out, &groups, std::nullopt, false);
  EXPECT_EQ(out, (Words{"Jan", "Hans", "Jan"}));
  out.clear();
  // An empty selection picks no group, and the null group pointer on the next line adds nothing
  // either, even though no selection would otherwise mean all.
  filter_names_by_set(out, &groups, Words{}, true);
  filter_names_by_set(out, nullptr, std::nullopt, true);
  EXPECT_EQ(out, Words{});
}

// ---- orderings ---------------------------------------------------------------------

TEST(Orderings, CodeUnitComparison) {
  EXPECT_TRUE(compare_utf16_code_units("", "a") < 0);
  EXPECT_TRUE(compare_utf16_code_units("a", "ab") < 0);
  EXPECT_TRUE(compare_utf16_code_units("Z", "a") < 0);
  EXPECT_TRUE(compare_utf16_code_units("z", "é") < 0);
  // In UTF-16 the emoji starts with the surrogate D83D, which is below FF01, although its code
  // point is higher. In UTF-8 its first byte F0 is above EF, so the two orders disagree.
  EXPECT_TRUE(compare_utf16_code_units("\xF0\x9F\x98\x80", "\xEF\xBC\x81") < 0);  // U+1F600 before U+FF01
  EXPECT_GT(std::string_view("\xF0\x9F\x98\x80"), std::string_view("\xEF\xBC\x81"));  // unlike byte order
  EXPECT_TRUE(compare_utf16_code_units("éa", "éa") == 0);
}

TEST(Orderings, SortsAreStableAtAnyLength) {
  Words short_list{"an", "and", "a"};
  // The insertion sort is called directly here, apart from the general sort used below.
  insertion_sort_utf16(short_list);
  EXPECT_EQ(short_list, (Words{"a", "an", "and"}));
  Words long_list;
  // Thirty entries alternate between two characters whose byte order and code-unit order differ,
  // so sorting by bytes would swap front and back.
  for (int i = 30; i > 0; --i) long_list.push_back(i % 2 ? "\xEF\xBC\x81" : "\xF0\x9F\x98\x80");
  sort_by_utf16_code_units(long_list);
  EXPECT_EQ(long_list.front(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(long_list.back(), "\xEF\xBC\x81");

  Words by_length{"ab", "abc", "x", "xyz"};
  // "abc" and "xyz" have equal length and must keep their input order, as must the ties in the
  // next list.
  sort_by_utf16_length_desc(by_length);
  EXPECT_EQ(by_length, (Words{"abc", "xyz", "ab", "x"}));
  // Lengths are 1, 2, 2, 0, 1 and 0 in UTF-16 units. By bytes "é" would tie with "ab" and the
  // emoji would count four.
  Words ties{"é", "\xF0\x9F\x98\x80", "ab", "", "c", ""};
  sort_by_utf16_length_desc(ties);
  EXPECT_EQ(ties, (Words{"\xF0\x9F\x98\x80", "ab", "é", "c", "", ""}));
  Words many;
  // Gives 25 distinct strings of one to six characters with many ties. They are plain ASCII, where
  // bytes and UTF-16 units agree, so a standard stable sort by size can serve as the reference.
  for (int i = 0; i < 25; ++i) many.push_back(std::string(static_cast<std::size_t>(i % 5), 'a') + std::to_string(i));
  Words expected = many;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  sort_by_utf16_length_desc(many);
  EXPECT_EQ(many, expected);
}

TEST(Orderings, DeterminerOrder) {
  Words fragments{"spolecnost(?:i|em|u)?",       "společnost(?:i|í|em|u)?",     "die\\s+(?:gesellschaft|firma)",
                  "the\\s+(?:company|corporation|firm)", "el\\s+(?:empresa|sociedad)", "la\\s+(?:empresa|sociedad)",
                  "la\\s+société"};
  sort_by_determiner_position(fragments);
  // After sorting, each fragment's position must equal its index, so these seven take the
  // positions 0 to 6 without a gap.
  for (std::size_t i = 0; i < fragments.size(); ++i) EXPECT_EQ(determiner_position(fragments[i]), i);
  // Fragments are looked up by exact text: a capital letter, or the leading space in the next
  // line, makes them unknown.
  EXPECT_EQ(determiner_position("The\\s+(?:company|corporation|firm)"), kDeterminerNotCovered);
  EXPECT_EQ(determiner_position(" la\\s+société"), kDeterminerNotCovered);
  // The fragment is wrapped in quotes, its backslash doubled and its inner quote escaped.
  EXPECT_EQ(quoted_fragment("a\\s\"b"), "\"a\\\\s\\\"b\"");
}

// ---- regex text -----------------------------------------------------------------------

TEST(EscapedAlternations, EscapesTheFourteenMetacharacters) {
  EXPECT_EQ(build_escaped_alternation({"at"}), "at");
  // The empty word is dropped. Left in, it would become an empty branch, which matches at any
  // position.
  EXPECT_EQ(build_escaped_alternation({"at", "", "(at)"}), "at|\\(at\\)");
  EXPECT_EQ(build_escaped_alternation({"a.t", "@"}), "a\\.t|@");
  EXPECT_EQ(build_escaped_alternation({"$5"}), "\\$5");
  EXPECT_EQ(build_escaped_alternation({"ü.", "ß"}), "ü\\.|ß");
  // All fourteen escaped characters come first in the input; the hyphen, hash, ampersand, tilde,
  // slash and space after them must stay bare.
  EXPECT_EQ(build_escaped_alternation({"$()*+.?[\\]^{|}-#&~/ "}), "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}-#&~/ ");
  // With no usable word there is no pattern at all, instead of an empty one that would match
  // everywhere.
  EXPECT_FALSE(build_escaped_alternation({"", ""}).has_value());
  EXPECT_FALSE(build_escaped_alternation({}).has_value());
  // Only truly empty strings go; a single space is a word and stays, repeats included.
  EXPECT_EQ(drop_empty_words({" ", "", " "}), (Words{" ", " "}));
}

TEST(TriggerConversions, SourceTextAndFlags) {
  EXPECT_EQ(regex_source_text("a/b"), "a\\/b");
  // The slash is already escaped, so the text is unchanged. In the next line two backslashes form
  // a pair, and the slash after them needs its own.
  EXPECT_EQ(regex_source_text("a\\/b"), "a\\/b");
  EXPECT_EQ(regex_source_text("a\\\\/b"), "a\\\\\\/b");
  EXPECT_EQ(regex_source_text(""), "(?:)");
  // An escaped raw line break is left alone.
  EXPECT_EQ(regex_source_text("\\\n"), "\\\n");
  EXPECT_EQ(regex_source_text("\n\r\xE2\x80\xA8\xE2\x80\xA9"), "\\n\\r\\u2028\\u2029");
  // The backslash covers the whole three-byte character, which is copied as it stands. The escape
  // ends there, so the slash that follows is escaped.
  EXPECT_EQ(regex_source_text("\\\xE2\x80\xA8/"), "\\\xE2\x80\xA8\\/");
  EXPECT_EQ(canonical_regex_flags(std::string("gi")), "i");
  // The output follows the fixed alphabet, not the order of the input.
  EXPECT_EQ(canonical_regex_flags(std::string("ui")), "iu");
  EXPECT_EQ(canonical_regex_flags(std::string("iii")), "i");
  EXPECT_EQ(canonical_regex_flags(std::string("vusmid")), "dimsuv");
  // Flag letters are matched in lower case, so capitals count as unknown and leave nothing.
  EXPECT_EQ(canonical_regex_flags(std::string("IM")), std::nullopt);
  EXPECT_EQ(canonical_regex_flags(std::string("")), std::nullopt);
  EXPECT_EQ(canonical_regex_flags(std::string("gy")), std::nullopt);
  EXPECT_EQ(canonical_regex_flags(std::nullopt), std::nullopt);
}

TEST(TriggerConversions, PhraseExpansion) {
  // Both forms are built from the given phrase, so no "PSČ: " with colon and space appears.
  EXPECT_EQ(expand_trigger_phrases({"PSČ"}, {"add-colon", "add-trailing-space"}), (Words{"PSČ", "PSČ:", "PSČ "}));
  // The given phrases come first, then the forms of each phrase in the order in which the function
  // tests the extensions, not the order listed here. The expected literal is split because a "b"
  // straight after \xA0 would be read as part of the hex escape.
  EXPECT_EQ(expand_trigger_phrases({"a b", "c"}, {"normalize-spaces", "add-colon"}),
            (Words{"a b", "c", "a b:", "a\xC2\xA0" "b", "c:"}));
  EXPECT_EQ(expand_trigger_phrases({"x: "}, {"add-colon-space", "add-colon"}), (Words{"x: ", "x: :"}));
  // Repeats are removed even when there are no extensions.
  EXPECT_EQ(expand_trigger_phrases({"a", "a"}, {}), (Words{"a"}));
}

}  // namespace
}  // namespace vk::rules
