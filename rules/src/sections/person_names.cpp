// Person-name lists: given names, surnames, title words and the word lists
// that veto names, from the name rule files, the caller's name dictionaries
// and the built-in title tables, narrowed by the name-corpus languages.

#include <array>
#include <string_view>
#include <utility>

#include "../sections.hpp"
#include "../word_lists.hpp"

namespace vk::rules::sections {

namespace {

// Academic and professional title abbreviations; only the dotted ones become
// title abbreviations.
constexpr std::array<std::string_view, 80> kAcademicTitles = {
    "Ing.", "Mgr.", "MgA.", "Bc.", "BcA.", "JUDr.", "MUDr.", "MVDr.", "MDDr.", "PhDr.", "RNDr.", "PaedDr.", "ThDr.",
    "ThLic.", "ICDr.", "RSDr.", "PharmDr.", "artD.", "akad.", "doc.", "prof.", "ao. Univ.-Prof.", "o. Univ.-Prof.",
    "Univ.-Prof.", "Hon.-Prof.", "em. Prof.", "Dr. med. dent.", "Dr. med. vet.", "Dr. med.", "Dr. rer. nat.",
    "Dr. rer. soc.", "Dr. rer. pol.", "Dr. sc. tech.", "Dr. sc. nat.", "Dr. sc. hum.", "Dr. iur.", "Dr. jur.",
    "Dr. theol.", "Dr. oec.", "Dr. techn.", "Dr. h. c.", "Dr. phil.", "Dr.-Ing.", "Dr. Ing.", "Dr.",
    "Dipl.-Wirt.-Ing.", "Dipl.-Betriebsw.", "Dipl.-Inform.", "Dipl.-Volksw.", "Dipl.-Psych.", "Dipl.-Phys.",
    "Dipl.-Chem.", "Dipl.-Biol.", "Dipl.-Math.", "Dipl.-Päd.", "Dipl.-Soz.", "Dipl.-Kfm.", "Dipl.-Jur.",
    "Dipl. Ing.", "Dipl.-Ing.", "Mag. rer. soc. oec.", "Mag. rer. nat.", "Mag. phil.", "Mag. iur.", "Mag. arch.",
    "Mag. pharm.", "Mag. (FH)", "Mag.", "Bakk. rer. nat.", "Bakk. techn.", "Bakk. phil.", "Bakk.", "Lic. phil.",
    "Lic. iur.", "Lic. oec.", "Lic. theol.", "Lic.", "Priv.-Doz.", "PD", "RA"};

// Salutations; every one becomes a title abbreviation, dotted or not.
constexpr std::array<std::string_view, 16> kSalutationAbbreviations = {
    "Avv.", "Dott.", "M.", "Me", "Messrs", "Mlle", "Mme", "Mr", "Mrs", "Ms", "Pr", "Pr.", "Sig.", "Sig.ra", "Sr.", "Sra."};

// Titles used with the names of one non-Western name language; the tag is
// compared lowercased.
struct NonWesternTitles {
  // May be in mixed case, like "zh-Latn" below, because built_in_language_selected lowercases it
  // before the lookup.
  std::string_view tag;
  std::initializer_list<std::string_view> titles;
};
// A title may stand here with and without its dot, as "Smt" and "Smt." do. Both normalise to "smt"
// and give one title token, but only the dotted spelling makes it a title abbreviation, so
// removing the dotted form changes more than the spelling.
const std::array<NonWesternTitles, 9> kNonWesternTitles = {{
    {"in", {"Sri", "Shri", "Smt", "Smt.", "Kumari", "Pandit", "Pt.", "Adv.", "Adv", "Justice", "Hon'ble"}},
    {"ar", {"Al-", "El-", "Sheikh", "Shaikh", "Sheikha", "Ustaz", "Ustaza", "Abu", "Umm"}},
    {"zh-Latn", {"Encik", "Puan", "Datuk", "Dato'", "Dato", "Tan Sri", "Tun"}},
    {"ja-Latn", {"-san", "-sama", "-sensei", "Mr.", "Ms."}},
    {"ko", {"Sunsaeng", "Gyosu"}},
    {"th", {"Khun", "Nai", "Nang", "Khunying", "Luang", "Phra", "Mom", "Momluang", "Mommuen", "Momratchawong"}},
    {"vi", {"Ông", "Ong", "Ba", "Co"}},
    {"fil", {"Atty.", "Atty", "Ginoo", "Ginang", "Binibini", "G.", "Gng.", "Bb."}},
    {"id", {"Bapak", "Ibu", "Pak", "Bu", "Raden", "Tuan", "Nyonya", "Nona", "Haji", "Hajjah", "H.", "Hj.", "S.H.",
            "S.H", "Ir.", "Drs."}},
}};

// The languages with a "names-nw-{}.json" file, in reading order.
constexpr std::array<std::string_view, 9> kNonWesternNameLanguages = {"in",      "ar", "ja-latn", "ko", "zh-latn",
                                                                      "th",      "vi", "fil",     "id"};

// Trailing "." and "-" removed, then lowercased; inner dots stay.
std::string normalized_title(std::string_view title) {
  while (!title.empty() && (title.back() == '.' || title.back() == '-')) title.remove_suffix(1);
  return lowercase(title);
}

// Table rows are selected by their lowercased tag against the lowercased
// (untrimmed) name-corpus languages; no list selects every row.
bool built_in_language_selected(std::string_view tag, const std::optional<TextSet>& selection) {
  // No selection means the caller named no languages and takes each row; a selection that is
  // present but empty takes none.
  return !selection || selection->contains(lowercase(tag));
}

// One name key of the caller's dictionaries, or null when either is absent.
const config::KeyedWordLists* groups_of(const config::Dictionaries* dictionaries,
                                        std::optional<config::KeyedWordLists> config::Dictionaries::*key) {
  // The member pointer lets one helper serve the first names, surnames and non-Western names.
  if (!dictionaries || !(dictionaries->*key)) return nullptr;
  // Points into the caller's dictionaries, so it is valid only as long as they are.
  return &*(dictionaries->*key);
}

}  // namespace

// Collects into a local object and moves it into the state at the end, so an error on the way
// leaves state.person_names as it was. The name-corpus builder copies from there and must
// therefore run later.
Status build_person_name_lists(AssemblyState& state) {
  const RuleFiles& files = state.ctx.files;
  const config::Dictionaries* dictionaries = state.ctx.dictionaries;
  const auto& languages = state.scopes.name_corpus_languages;
  PersonNameLists lists;

  std::vector<std::string> first_names;
  std::vector<std::string> surnames;
  std::vector<std::string> tokens;
  std::vector<std::string> common;
  // The first failing load ends the build, so the order of these lines decides which error is
  // reported when several files are bad.
  if (auto s = assign(load_names_file(files, "names-first.json"), first_names); !s) return s;
  if (auto s = assign(load_names_file(files, "names-surnames.json"), surnames); !s) return s;
  if (auto s = assign(load_tokens_file(files, "names-title-tokens.json"), tokens); !s) return s;
  if (auto s = assign(load_words_file(files, "names-exclusions.json"), lists.excluded_words); !s) return s;
  if (auto s = assign(load_words_file(files, "common-words-en.json"), common); !s) return s;

  // The group pointer is null when the caller gave no dictionaries or none under this key.
  // Filtering comes before the deduplication below, so the final lists are built from the filtered
  // names.
  filter_names_by_set(first_names, groups_of(dictionaries, &config::Dictionaries::first_names), languages, false);
  filter_names_by_set(surnames, groups_of(dictionaries, &config::Dictionaries::surnames), languages, false);

  // Has to come before the surname loop, which looks names up in the set filled here. The words
  // are lowercased to make that lookup independent of case.
  for (const auto& word : common) push_unique_string(lowercase(word), lists.common_word_set, lists.common_words);
  lists.first_names = dedupe_strings_keep_order(std::move(first_names));
  // Drops surnames that are also common words: with "young" in the common list, "Young" is left
  // out. Only the lookup is lowercased; a surname that stays keeps its spelling. First names are
  // not checked this way.
  for (auto& name : dedupe_strings_keep_order(std::move(surnames)))
    if (!lists.common_word_set.contains(lowercase(name))) lists.surnames.push_back(std::move(name));

  // Absent languages must stay absent here, because an empty set would switch off each built-in
  // row instead of selecting them.
  std::optional<TextSet> selection;
  if (languages) {
    selection.emplace();
    for (const auto& tag : *languages) selection->insert(lowercase(tag));
  }
  // Views are enough, as the titles are string literals. The list is collected once and serves
  // both the tokens and the abbreviations below.
  std::vector<std::string_view> row_titles;
  for (const auto& row : kNonWesternTitles)
    if (built_in_language_selected(row.tag, selection)) row_titles.insert(row_titles.end(), row.titles);

  // Added after the tokens from the file, so the file's words keep their place when repeats are
  // removed. The academic titles and salutations do not go into the tokens.
  for (const auto& title : row_titles) tokens.push_back(normalized_title(title));
  lists.title_tokens = dedupe_strings_keep_order(std::move(tokens));

  // One set is shared by the three loops, so a title found in several tables is added once: "Pr"
  // and "Pr." both give "pr", and the "Mr." of the ja-Latn row repeats the salutation "Mr". Inner
  // punctuation still counts, so "Dipl. Ing." and "Dipl.-Ing." remain two entries.
  TextSet abbreviations_seen;
  auto& abbreviations = lists.title_abbreviations;
  // The test looks at the last character of the original title, before normalisation removes the
  // dot. "Mag. (FH)", "PD" and "RA" therefore do not pass.
  for (const auto& title : kAcademicTitles)
    if (title.ends_with('.')) push_if_new(abbreviations_seen, abbreviations, normalized_title(title));
  for (const auto& title : kSalutationAbbreviations)
    push_if_new(abbreviations_seen, abbreviations, normalized_title(title));
  for (const auto& title : row_titles)
    if (title.ends_with('.')) push_if_new(abbreviations_seen, abbreviations, normalized_title(title));

  std::vector<std::string> non_western;
  for (const auto& language : kNonWesternNameLanguages) {
    // Files of languages that are not selected are never opened, so only a selected language can
    // fail the build here.
    if (!built_in_language_selected(language, selection)) continue;
    // The tag goes into the file name unchanged, so the entries of kNonWesternNameLanguages must
    // match the file names exactly, including their lowercase form.
    auto names = load_names_file(files, "names-nw-" + std::string(language) + ".json");
    if (!names) return std::unexpected(std::move(names.error()));
    non_western.insert(non_western.end(), std::make_move_iterator(names->begin()),
                       std::make_move_iterator(names->end()));
  }
  // Runs once over the joined names of the selected languages, unlike the per-list calls above,
  // and passes true as its last argument.
  filter_names_by_set(non_western, groups_of(dictionaries, &config::Dictionaries::non_western_names), languages,
                      true);
  lists.non_western_names = dedupe_strings_keep_order(std::move(non_western));

  std::vector<std::string> all_caps;
  // Read whatever languages are selected.
  if (auto s = assign(load_words_file(files, "names-nw-excluded-allcaps.json"), all_caps); !s) return s;
  lists.excluded_all_caps = dedupe_strings_keep_order(std::move(all_caps));

  state.person_names = std::move(lists);
  return {};
}

}  // namespace vk::rules::sections
