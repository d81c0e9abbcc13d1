/*
 * Checks how names and listed words become the search strings of a deny list. Names first yield
 * inflected forms, then words and forms are added one at a time, each passing filters that can
 * drop it, change its source or merge it with an earlier entry. Entries live in parallel lists, so
 * the same position in originals, labels, custom labels and sources describes one search string,
 * and a lowercase index finds that position when a word comes again. A finishing step hands the
 * lists over, and a separate check looks at the sources and filters of prepared data before it is
 * used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vk/core/deny_list_dictionary.hpp>
#include <vk/core/name_inflection.hpp>

namespace vk::core {
namespace {

using Strings = std::vector<std::string>;
using vk::prepared::CompactStringGroups;
using vk::prepared::CoreDenyListData;

// A name with its forms in the exact order expected; vectors are compared, so a form that moves
// fails as surely as a missing one.
struct InflectionCase {
  std::string name;
  Strings forms;
};

// Endings replace a final vowel or follow the stem: "Jana" loses its "a" and takes "y", "u", "o"
// and so on. "Marek" and "Pavel" go through their endings twice, first on the full name and then
// with the last "e" dropped, giving "Mareka" and later "Marka". "Olga" softens its stem to "Olze",
// endings stay lowercase after a name in capitals, and the two-letter "Al" yields nothing.
TEST(NameInflection, FormsInRuleAndSuffixOrder) {
  const InflectionCase cases[] = {
      {"Jana", {"Jany", "Janu", "Jano", "Janou", "Janovi", "Janě", "Jane"}},
      {"Marek", {"Mareka", "Mareku", "Marekovi", "Marekem", "Marekom", "Marka", "Marku", "Markovi", "Markem", "Markom"}},
      {"Nová", {"Nové", "Novou", "Novej", "Novú"}},
      {"Nový", {"Nového", "Novému", "Novém", "Novým"}},
      {"Jiří", {"Jiřího", "Jiřímu", "Jiřím"}},
      {"Pavel",
       {"Pavela", "Pavelu", "Pavelovi", "Pavelem", "Pavelom", "Pavele", "Pavla", "Pavlu", "Pavle", "Pavlovi", "Pavlem",
        "Pavlom"}},
      {"JANA", {"JANy", "JANu", "JANo", "JANou", "JANovi", "JANě", "JANe"}},
      {"Al", {}},
      {"Ema", {"Emy", "Emu", "Emo", "Emou", "Emovi", "Emě", "Eme"}},
      {"Cha", {"Chy", "Chu", "Cho", "Chou", "Chovi"}},
      // Both rules of a final "ia" and of a final "a" after "i" contribute.
      {"Lucia", {"Lucie", "Lucii", "Luciu", "Luciou"}},
      {"Tomáš", {"Tomáše", "Tomáši", "Tomáša", "Tomášovi", "Tomášem", "Tomášom"}},
      {"Jože", {"Joži", "Joží"}},
      {"Otto", {"Otta", "Ottovi", "Ottem", "Ottom"}},
      {"Olga", {"Olgy", "Olgu", "Olgo", "Olgou", "Olgovi", "Olze"}},
      {"Jarmila", {"Jarmily", "Jarmilu", "Jarmilo", "Jarmilou", "Jarmilovi", "Jarmile"}},
  };
  for (const auto& c : cases) EXPECT_EQ(name_inflection_forms(c.name), c.forms) << c.name;
}

// The common words are lowercase and are compared with the lowercased form, so "Janu" and "Jane"
// fall out and five of the seven forms stay. The base name is not added here; a caller that wants
// "Jana" itself must add it separately.
TEST(NameInflection, CommonWordFormsAreNotAdded) {
  DenyListDictionary dict;
  inflect_name_forms(dict, {"jane", "janu"}, "Jana", "first-name");
  EXPECT_EQ(dict.originals, (Strings{"Jany", "Jano", "Janou", "Janovi", "Janě"}));
  EXPECT_EQ(dict.sources.front(), Strings{"first-name"});
  EXPECT_EQ(dict.labels.front(), Strings{"person"});
}

// The sets are lowercase and overlap: "may" is both a common word and a city head, "bill" is
// common but exempt, "will" and "new" are just common, and "main" is barred as an address without
// being common.
DenyListEntryFilters plain_filters() {
  DenyListEntryFilters f;
  f.common_word_set = {"will", "may", "bill", "new"};
  f.city_head_name_set = {"may"};
  f.address_excluded_set = {"main"};
  f.common_word_exemption_set = {"bill"};
  return f;
}

// The calls share one dictionary and depend on their order: a position is given at the first
// accepted addition, and the checks at the end read those positions.
TEST(DenyListDictionary, AddsMergesAndVetoes) {
  const DenyListEntryFilters f = plain_filters();
  DenyListDictionary dict;
  add_deny_list_entry(dict, f, "Praha", "city", "city");
  // Differs from the first entry in case alone, so it merges into position 0: the spelling "Praha"
  // stays, while the label and the source are appended.
  add_deny_list_entry(dict, f, "PRAHA", "address", "name-dictionary");
  // A label and source that are already present are not appended again, which keeps both lists at
  // two values.
  add_deny_list_entry(dict, f, "praha", "city", "city");
  add_deny_list_entry(dict, f, "will", "organization", "custom-deny-list");  // custom: no veto
  add_deny_list_entry(dict, f, "Will", "person", "name-dictionary");         // common word: vetoed before the merge
  add_deny_list_entry(dict, f, "May", "person", "name-dictionary");          // city head: kept as city-head-name
  add_deny_list_entry(dict, f, "Bill", "person", "name-dictionary");         // exempt
  add_deny_list_entry(dict, f, "New", "person", "deny-list");                // common word: dropped
  add_deny_list_entry(dict, f, "New York", "address", "city");               // two words: kept
  add_deny_list_entry(dict, f, "new", "address", "city");                    // addresses pass the common-word veto
  add_deny_list_entry(dict, f, "Main", "address", "city");                   // excluded as address
  // The address exclusion does not touch a person label, so "Main" enters here, at position 6,
  // with that label alone.
  add_deny_list_entry(dict, f, "Main", "person", "deny-list");
  // Leaves no entry, whereas "U.S.A." on the next line does, so dots between capitals do not by
  // themselves rule a word out.
  add_deny_list_entry(dict, f, "U.S.", "organization", "deny-list");
  add_deny_list_entry(dict, f, "U.S.A.", "organization", "deny-list");
  // Typographic characters become plain ones: the no-break space a space, the en dash a hyphen and
  // the curly quotes straight ones.
  add_deny_list_entry(dict, f, "A\u00A0B\u2013C\u201Cd\u201D", "organization", "deny-list");
  // The bar and the backslash are taken out of an ordinary entry, giving "abc"; the custom entry
  // after it keeps both.
  add_deny_list_entry(dict, f, "a|b\\c", "organization", "deny-list");
  add_deny_list_entry(dict, f, "x|y\\z", "organization", "custom-deny-list");
  // Nothing remains once those two characters are gone, and the entry is dropped instead of stored
  // as an empty search string.
  add_deny_list_entry(dict, f, "|\\", "organization", "deny-list");

  const auto finished = finish_deny_list_dictionary(dict);
  ASSERT_TRUE(finished);
  const Strings originals = {"Praha",  "will", "May",    "Bill",         "New York", "new",
                             "Main",   "U.S.A.", "A B-C\"d\"", "abc", "x|y\\z"};
  EXPECT_EQ(finished->originals, originals);
  EXPECT_EQ(finished->labels[0], (Strings{"city", "address"}));
  EXPECT_EQ(finished->sources[0], (Strings{"city", "name-dictionary"}));
  // Custom labels are filled by the custom source alone; position 1 therefore has its label in
  // both lists and position 0 in just one.
  EXPECT_EQ(finished->custom_labels[0], Strings{});
  EXPECT_EQ(finished->labels[1], Strings{"organization"});
  EXPECT_EQ(finished->custom_labels[1], Strings{"organization"});
  EXPECT_EQ(finished->sources[1], Strings{"custom-deny-list"});
  EXPECT_EQ(finished->sources[2], Strings{"city-head-name"});
  EXPECT_EQ(finished->sources[3], Strings{"name-dictionary"});
  EXPECT_EQ(finished->labels[6], Strings{"person"});
  EXPECT_EQ(finished->custom_labels[10], Strings{"organization"});
  // A dictionary without entries finishes to no value, so a caller must test the result before
  // reading it.
  EXPECT_FALSE(finish_deny_list_dictionary(DenyListDictionary{}));
}

// The accepted shape is two to four single letters with dots between them and an optional dot at
// the end. One letter, five letters, a doubled dot, digits and a trailing line break all fall
// outside it. A name entry of this shape is skipped, as is an empty one.
TEST(DenyListDictionary, Initialisms) {
  for (const char* yes : {"U.S.", "U.S", "A.B.C.D.", "J.R.", "É.Ü"}) EXPECT_TRUE(is_dotted_initialism(yes)) << yes;
  for (const char* no : {"US", "U.", "A.B.C.D.E", "AB.", "U.S.\n", "U..S", "1.2"}) EXPECT_FALSE(is_dotted_initialism(no)) << no;
  DenyListDictionary dict;
  add_name_entry(dict, "J.R.", "first-name");
  add_name_entry(dict, "", "first-name");
  EXPECT_TRUE(dict.originals.empty());
}

TEST(DenyListDictionary, NameListsNeedTheNameCorpus) {
  vk::config::PipelineConfig pipeline;
  DenyListEntryFilters f = plain_filters();
  f.name_lists = {.first_names = {"Jana"}, .surnames = {"Novák"}, .title_tokens = {"Dr", "jana"}};
  // The filters keep a pointer, so later changes to the pipeline reach the calls below without
  // setting it again; the pipeline must outlive them.
  f.pipeline = &pipeline;

  DenyListDictionary off;
  add_name_dictionary_entries(off, f);
  EXPECT_TRUE(off.originals.empty());

  pipeline.enable_name_corpus = true;
  pipeline.deny_list_exclude_categories = Strings{"Names"};
  DenyListDictionary excluded;
  add_name_dictionary_entries(excluded, f);
  EXPECT_TRUE(excluded.originals.empty());

  // Category names are compared with their case: "Names" switched the name lists off above, while
  // "names" leaves them on.
  pipeline.deny_list_exclude_categories = Strings{"Cities", "names"};
  DenyListDictionary on;
  add_name_dictionary_entries(on, f);
  ASSERT_GE(on.originals.size(), 2u);
  EXPECT_EQ(on.originals.front(), "Jana");
  EXPECT_EQ(on.sources.front(), (Strings{"first-name", "title"}));  // the title only adds its source
  EXPECT_EQ(on.labels.front(), Strings{"person"});
  // Index keys are lowercase, and inflected forms are indexed like the names they come from.
  EXPECT_TRUE(on.index.contains("janě"));
  EXPECT_TRUE(on.index.contains("nováka"));
  EXPECT_EQ(on.sources[on.index.at("nováka")], Strings{"surname"});
  // The title "jana" comes after "Dr" but merges into position 0, so "Dr" remains the last entry.
  EXPECT_EQ(on.originals.back(), "Dr");
  EXPECT_EQ(on.sources.back(), Strings{"title"});
  EXPECT_EQ(excluded_category_set(pipeline), (std::unordered_set<std::string>{"Cities", "names"}));
}

// Fills the form in which each entry owns a group; the numbers in a group are indexes into the
// table.
CompactStringGroups per_entry(Strings table, std::vector<std::vector<std::uint32_t>> groups) {
  CompactStringGroups g;
  g.table = std::move(table);
  g.groups = std::move(groups);
  return g;
}

TEST(DenyListSources, CompactListsInEveryForm) {
  // With no groups at all, the entry count alone says which entries exist; entries 0 and 1 have
  // empty lists and entry 2 fails.
  CompactStringGroups empty;
  empty.entry_count = 2;
  EXPECT_EQ(compact_entry_list(empty, 1)->size(), 0u);
  EXPECT_FALSE(compact_entry_list(empty, 2));
  CompactStringGroups shared;
  shared.table = {"a"};
  shared.distinct_groups = {{0}};
  // Each entry names a shared group by its id. Entry 1 fails because there is no group 5, and
  // entry 2 because it has no id.
  shared.entry_group_ids = {0, 5};
  EXPECT_EQ(compact_entry_list(shared, 0)->size(), 1u);
  EXPECT_FALSE(compact_entry_list(shared, 1));
  EXPECT_FALSE(compact_entry_list(shared, 2));
  // A repeated index is kept, so this list has two items and not one.
  const auto own = per_entry({"a"}, {{0, 0}});
  EXPECT_EQ(compact_entry_list(own, 0)->size(), 2u);
  EXPECT_FALSE(compact_entry_list(own, 1));
}

// An absent error means that validation must succeed.
struct ValidationCase {
  std::string name;
  CompactStringGroups sources;
  bool filters;
  std::optional<std::string> error;
};

// Filters are required as soon as an entry refers to a source other than the custom one. The table
// alone does not count: "city" in it with an empty group needs no filters. An unsupported word is
// reported ahead of missing filters, and source names are case-sensitive, so "Surname" is refused.
TEST(DenyListSources, ValidateFiltersAtPreparation) {
  CompactStringGroups uniform_empty;
  uniform_empty.entry_count = 3;
  const ValidationCase cases[] = {
      {"custom only", per_entry({"custom-deny-list"}, {{0}, {0}}), false, std::nullopt},
      {"city without filters", per_entry({"custom-deny-list", "city"}, {{0}, {1}}), false,
       "Static data field 'deny_list.filters' is required"},
      {"city with filters", per_entry({"city"}, {{0}}), true, std::nullopt},
      {"unsupported word", per_entry({"city", "ner"}, {{0}, {1}}), true,
       "Deny-list source 'ner' is not supported by native core"},
      {"unsupported before missing filters", per_entry({"city", "Surname"}, {{0}, {1}}), false,
       "Deny-list source 'Surname' is not supported by native core"},
      {"index past the table", per_entry({"custom-deny-list"}, {{7}}), false, std::nullopt},
      {"empty source list", per_entry({"city"}, {{}}), false, std::nullopt},
      {"uniform empty lists", uniform_empty, false, std::nullopt},
  };
  for (const auto& c : cases) {
    CoreDenyListData data;
    data.sources = c.sources;
    // Default filters are enough here, since the check asks whether they are present and not what
    // they hold.
    if (c.filters) data.filters.emplace();
    const auto result = validate_deny_list_filters(data);
    ASSERT_EQ(result.has_value(), !c.error.has_value()) << c.name;
    if (c.error) EXPECT_EQ(result.error().message(), *c.error) << c.name;
  }
  for (const char* word : {"custom-deny-list", "surname", "first-name", "name-dictionary", "city-head-name", "city",
                           "title", "deny-list"})
    EXPECT_TRUE(is_supported_deny_list_source(word)) << word;
}

}  // namespace
}  // namespace vk::core
