"""Configuration assembly: the name and word-list sections: language scopes,
address seed words and state abbreviations, person-name lists, the filter
lists of every language, deny-list data (regions, categories, cities, custom
entries and the compact tables), name-corpus data, gazetteer, country and
literal pattern data with their slices, custom regex metadata and the
address-context data; every error text of these sections; and an assembled
configuration that redacts a short multilingual letter.

Rule files come from the fixtures of assembly_fixtures (through the probe).
"""

import json

import pytest

from assembly_fixtures import (DROP, assemble, assemble_json, assembly_error, pipeline, with_files)
from velkor_anonymize import _native

POS = r" at line \d+ column \d+$"


def config(files=None, dictionaries=None, gazetteer=None, **switches):
    return assemble(files=files, pipeline_config=pipeline(**switches), dictionaries=dictionaries,
                    gazetteer=gazetteer)


def error(files=None, dictionaries=None, gazetteer=None, **switches):
    return assembly_error(files=files, pipeline_config=pipeline(**switches), dictionaries=dictionaries,
                          gazetteer=gazetteer)


def gazetteer_entry(canonical, label, variants=()):
    return {"id": canonical, "canonical": canonical, "label": label, "variants": list(variants),
            "workspaceId": "w", "source": "manual", "createdAt": 1}


# ---------------------------------------------------------------- language scopes

# Name-corpus languages select the caller's firstNames groups (exact keys);
# deny-list countries select the citiesByCountry groups, in scope order.
SCOPE_DICTIONARIES = {
    "firstNames": {"cs": ["Zdeněk"], "sk": ["Juraj"], "de": ["Hans"], "en": ["John"], "pt-br": ["João"]},
    "citiesByCountry": {"CZ": ["Brno"], "SK": ["Košice"], "DE": ["Köln"], "AT": ["Wien"], "US": ["Boston"],
                        "BR": ["Recife"], "LV": ["Riga"]},
}
EVERY_GROUP = (["Zdeněk", "Juraj", "Hans", "John", "João"], ["Brno", "Košice", "Köln", "Wien", "Boston", "Recife", "Riga"])


def scopes(files=None, **switches):
    c = config(files=files, dictionaries=SCOPE_DICTIONARIES, enableDenyList=True, **switches)
    first_names = c["false_positive_filters"]["first_names"]
    assert first_names[:3] == ["Jan", "Petra", "Will"]
    cities = [o for o in (c["deny_list_data"] or {"originals": []})["originals"] if " " not in o]
    return first_names[3:], cities


@pytest.mark.parametrize("switches, expected", [
    (dict(language=" PT-BR "), (["João"], ["Recife"])),
    (dict(languages=[], language="de"), EVERY_GROUP),
    (dict(languages=["de-AT"]), (["Hans"], ["Köln", "Wien"])),
    (dict(languages=["en_US"]), EVERY_GROUP),
    (dict(languages=["cs", "sk"]), (["Zdeněk", "Juraj"], ["Brno", "Košice"])),
    (dict(languages=["sk", " ", "cs"]), (["Zdeněk", "Juraj"], ["Košice", "Brno"])),
    (dict(languages=["lv"]), ([], ["Riga"])),
    (dict(languages=["cs"], nameCorpusLanguages=[]), ([], ["Brno", "Košice"])),
    (dict(languages=["cs"], denyListCountries=["US"]), (["Zdeněk", "Juraj"], ["Boston"])),
    (dict(nameCorpusLanguages=["de"], denyListCountries=["BR", "CZ"]), (["Hans"], ["Recife", "Brno"])),
])
def test_language_scopes_and_caller_overrides(switches, expected):
    assert scopes(**switches) == expected


def test_language_scope_file_is_read_only_with_content_languages():
    # legal forms off: their own scope step reads the file whatever the languages
    files = with_files({"language-scopes.json": None})
    assert scopes(files=files, enableLegalForms=False) == EVERY_GROUP
    assert scopes(files=files, languages=[], enableLegalForms=False) == EVERY_GROUP
    assert error(files=files, languages=["cs"], enableLegalForms=False) == \
        "missing embedded data file: language-scopes.json"


def test_language_scope_repeated_tag_keeps_the_last_entry():
    files = with_files({"language-scopes.json": '{"languages": {"de": {"nameCorpusLanguages": ["de"]}, '
                                                '"de": {"denyListCountries": ["AT"]}}}'})
    # the second "de" has no name-corpus languages: present and empty
    assert scopes(files=files, languages=["de"]) == ([], ["Wien"])
    assert scopes(files=with_files({"language-scopes.json": {}}), languages=["de"]) == EVERY_GROUP


@pytest.mark.parametrize("text, message", [
    ('{"languages": {}, "languages": {}}', r"duplicate field `languages`" + POS),
    ('{"languages": {"de": {"denyListCountries": [], "denyListCountries": []}}}',
     r"duplicate field `denyListCountries`" + POS),
    ('{"languages": {"de": 5}}', r"invalid type: integer `5`, expected struct LanguageScope" + POS),
    ('"x"', r"invalid type: string \"x\", expected struct ScopeData" + POS),
    ('{} x', r"trailing characters" + POS),
])
def test_language_scope_file_errors(text, message):
    got = error(files=with_files({"language-scopes.json": text}), languages=["de"])
    assert got.startswith("failed to parse data file language-scopes.json: ")
    assert __import__("re").search(message, got), got


# ---------------------------------------------------------------- address seed words


def seed(files=None, **switches):
    return config(files=files, **switches)["address_seed_data"]


ADDRESS_WORD_FILES = {
    "address-boundaries.json": {"_comment": "x", "en": ["Phone", ""], "universal": ["www", "e-mail"],
                                "de": ["Telefon"], "pt-br": ["CPF", "rua", "RG"], "xx": "not an array"},
    "address-stop-keywords.json": {"cs": ["IČO"], "en": ["phone", "iban"], "de": ["TELEFON"]},
    "address-street-types.json": {"de": ["Straße"], "pt-br": ["Rua", "", "av.", 3], "pt-BR": ["ignored"]},
    "conjunctions.json": {"coordinating": {"en": ["and", "", "or"], "de": ["und"]}},
    "address-exit-followers.json": {"afterCoordinatingConjunction": {"en": ["at", "via"], "en ": ["x"],
                                                                     "de": "bei"}},
}


@pytest.mark.parametrize("languages, words", [
    (DROP, ["Phone", "www", "e-mail", "Telefon", "CPF", "rua", "RG", "IČO", "iban",
            "and at", "and via", "or at", "or via"]),
    (["en"], ["Phone", "www", "e-mail", "iban", "and at", "and via", "or at", "or via"]),
    (["de"], ["www", "e-mail", "Telefon"]),
])
def test_boundary_words_scoped_and_once_ignoring_case(languages, words):
    assert seed(files=with_files(ADDRESS_WORD_FILES), languages=languages)["boundary_words"] == words


@pytest.mark.parametrize("languages", [DROP, ["en"]])
def test_cep_cue_words_whatever_the_languages(languages):
    # street types first, then boundaries; one lowercase set across both
    assert seed(files=with_files(ADDRESS_WORD_FILES), languages=languages)["br_cep_cue_words"] == \
        ["Rua", "av.", "CPF", "RG"]


def test_cep_cue_words_from_a_non_array_entry_are_none():
    files = with_files({**ADDRESS_WORD_FILES, "address-street-types.json": {"pt-br": "rua"},
                        "address-boundaries.json": {"pt-br": ["CPF"], "pt-br ": ["x"]}})
    assert seed(files=files)["br_cep_cue_words"] == ["CPF"]


# ---------------------------------------------------------------- US state abbreviations

STATES = ["AK", "AL", "CA", "NY"]


@pytest.mark.parametrize("switches, states, file_read", [
    ({}, STATES, True),
    (dict(languages=["en"]), STATES, True),
    (dict(languages=["de"]), [], False),
    (dict(denyListCountries=["us"]), [], False),
    (dict(denyListRegions=["Americas"]), STATES, True),
    (dict(denyListRegions=["EU"]), [], False),
    (dict(denyListRegions=["EU", "Global"], languages=["de"]), STATES, True),
])
def test_state_abbreviations_follow_the_deny_list_countries(switches, states, file_read):
    assert config(**switches)["false_positive_filters"]["us_state_abbreviations"] == states
    missing = with_files({"address-state-abbreviations.json": None})
    if file_read:
        assert error(files=missing, **switches) == "missing embedded data file: address-state-abbreviations.json"
    else:
        assert config(files=missing, **switches)["false_positive_filters"]["us_state_abbreviations"] == []


@pytest.mark.parametrize("text, states", [
    ({"US": "AK"}, []), ({"CA": ["ON"]}, []), ({"US": ["AK", 5, ""], "US ": ["x"]}, ["AK", ""]),
])
def test_state_abbreviations_take_the_first_us_array(text, states):
    files = with_files({"address-state-abbreviations.json": text})
    assert config(files=files)["false_positive_filters"]["us_state_abbreviations"] == states


def test_state_abbreviation_file_parse_error():
    got = error(files=with_files({"address-state-abbreviations.json": "[1]"}))
    assert got.startswith("failed to parse data file address-state-abbreviations.json: ")


# ---------------------------------------------------------------- person-name lists

NAME_KEYS = ["first_names", "surnames", "title_tokens", "title_abbreviations", "excluded_words", "common_words",
             "non_western_names", "excluded_all_caps"]
NW_FILES = ["in", "ar", "ja-latn", "ko", "zh-latn", "th", "vi", "fil", "id"]
ZH_TITLES = ["encik", "puan", "datuk", "dato'", "dato", "tan sri", "tun"]


def name_lists(files=None, dictionaries=None, **switches):
    c = config(files=files, dictionaries=dictionaries, enableNameCorpus=True, **switches)
    data = c["name_corpus_data"]
    assert list(data)[:8] == NAME_KEYS
    return data


def test_name_lists_from_files_and_dictionaries():
    dictionaries = {"firstNames": {"x": ["Petra", "Eva"], "y": ["Jan"]},
                    "surnames": {"x": ["Novák", "WILL", "Dvořák"]},
                    "nonWesternNames": {"x": ["Budi", "Kenji"]}}
    data = name_lists(dictionaries=dictionaries)
    assert data["first_names"] == ["Jan", "Petra", "Will", "Eva"]
    # "Green" and "WILL" are common words in some case: no surname; "Will" stays a given name
    assert data["surnames"] == ["Novák", "Smith", "Brown", "Dvořák"]
    assert data["common_words"] == ["the", "green", "will"]
    assert data["excluded_words"] == ["agreement", "annex"]
    assert data["excluded_all_caps"] == ["API", "ADD"]
    # every name file in table order, then the caller's groups, each once
    assert data["non_western_names"] == ["Rajesh", "Priya", "Ahmed", "Fatima", "Hiroshi", "Minjun", "Wei",
                                         "Somchai", "Nguyen", "Jose", "Budi", "Kenji"]
    assert data["title_tokens"][:4] == ["dr", "ing", "mr", "prof"]


def test_title_tables_without_a_language_list():
    tokens = ["bc", "dame", "doc", "dr", "frau", "herr", "ing", "judge", "judr", "justice", "lady", "lord", "maître",
              "mgr", "miss", "mlle", "mme", "mr", "mrs", "ms", "mudr", "mvdr", "paeddr", "phdr", "prof", "rndr", "sir",
              "thdr"]
    data = name_lists(files=with_files({"names-title-tokens.json": {"tokens": tokens}}))
    assert len(data["title_tokens"]) == 93
    abbreviations = data["title_abbreviations"]
    assert len(abbreviations) == 104
    assert abbreviations[:6] == ["ing", "mgr", "mga", "bc", "bca", "judr"]
    for title in ["ao. univ.-prof", "dr. h. c", "dipl.-ing", "sig.ra", "s.h", "mr", "me", "drs"]:
        assert title in abbreviations
    for title in ["pd", "ra", "mag. (fh)", "sri"]:
        assert title not in abbreviations
    # "s.h." loses its last dot only: trailing dots and hyphens go, inner ones stay
    assert "-san" in data["title_tokens"] and "al" in data["title_tokens"]
    # the salutation "Mr" comes before the ja-Latn "Mr.": one entry
    assert abbreviations.count("mr") == 1 and abbreviations.index("mr") < abbreviations.index("atty")


def test_one_name_corpus_language_selects_its_file_and_titles_only():
    files = with_files({f"names-nw-{tag}.json": None for tag in NW_FILES if tag != "zh-latn"})
    dictionaries = {"nonWesternNames": {"zh-LATN": ["Li"], "ar": ["Omar"]},
                    "firstNames": {"ZH-LATN": ["Ming"], "zh-latn": ["Hui"]}}
    data = name_lists(files=files, dictionaries=dictionaries, nameCorpusLanguages=["ZH-LATN"])
    assert data["non_western_names"] == ["Wei", "Ahmed", "Li"]
    # firstNames keys are compared as written
    assert data["first_names"] == ["Jan", "Petra", "Will", "Ming"]
    assert data["title_tokens"] == ["dr", "ing", "mr", "prof"] + ZH_TITLES
    plain = name_lists(nameCorpusLanguages=[])
    # none of the zh-Latn titles ends with a dot
    assert data["title_abbreviations"] == plain["title_abbreviations"]


def test_empty_name_corpus_language_list_selects_nothing():
    files = with_files({f"names-nw-{tag}.json": None for tag in NW_FILES})
    dictionaries = {"firstNames": {"cs": ["Eva"]}, "surnames": {"cs": ["Dvořák"]}, "nonWesternNames": {"ar": ["Omar"]}}
    data = name_lists(files=files, dictionaries=dictionaries, nameCorpusLanguages=[])
    assert data["first_names"] == ["Jan", "Petra", "Will"]
    assert data["surnames"] == ["Novák", "Smith", "Brown"]
    assert data["non_western_names"] == []
    assert data["title_tokens"] == ["dr", "ing", "mr", "prof"]


def test_lowercased_language_list_selects_groups_of_non_western_names():
    data = name_lists(dictionaries={"nonWesternNames": {"AR": ["Omar"]}, "firstNames": {"CS": ["Eva"]}},
                      nameCorpusLanguages=["ar", "cs"])
    assert data["non_western_names"] == ["Ahmed", "Fatima", "Omar"]
    assert data["first_names"] == ["Jan", "Petra", "Will"]


@pytest.mark.parametrize("missing", ["names-first.json", "names-surnames.json", "names-title-tokens.json",
                                     "names-exclusions.json", "common-words-en.json", "names-nw-fil.json",
                                     "names-nw-excluded-allcaps.json"])
def test_missing_name_files(missing):
    assert error(files=with_files({missing: None})) == f"missing embedded data file: {missing}"


def test_name_files_are_read_in_step_order():
    files = with_files({"names-title-tokens.json": None, "names-nw-ko.json": None, "names-surnames.json": None})
    assert error(files=files) == "missing embedded data file: names-surnames.json"
    files = with_files({"names-nw-excluded-allcaps.json": None, "names-nw-ko.json": None, "names-nw-ar.json": None})
    assert error(files=files) == "missing embedded data file: names-nw-ar.json"


@pytest.mark.parametrize("name, text, message", [
    ("names-title-tokens.json", '{"tokens": [], "tokens": []}', r"duplicate field `tokens`" + POS),
    ("names-first.json", '{"names": ["a"]} x', r"trailing characters" + POS),
    ("common-words-en.json", '{"words": [1]}', r"invalid type: integer `1`, expected a string" + POS),
])
def test_name_file_parse_errors(name, text, message):
    got = error(files=with_files({name: text}))
    assert got.startswith(f"failed to parse data file {name}: ")
    assert __import__("re").search(message, got), got


def test_stopwords_drop_the_lowercased_first_names():
    files = with_files({"names-first.json": {"names": ["Anna", "THE"]}, "stopwords.json": ["the", "Anna", "anna"]})
    assert config(files=files)["false_positive_filters"]["stopwords"] == ["Anna"]


# ---------------------------------------------------------------- filter lists of every language

SHAPES = {"_comment": "x",
          "addressComponentTerms": {"cs": ["sídliště", "č.", "č.ev.", "č.p.", "Č."]},
          "ambiguousStreetTypeTerms": ["cours"],
          "numberAbbrevPrefixes": {"cs": ["č.", "čís.", ""], "de": ["Nr."], "en": ["No.", "n."], "_x": ["zz"]},
          "documentHeadingOrdinalMarkers": {"global": ["#"], "en": ["No", "no.", "n", "N."], "cs": ["č", "Č."],
                                            "de": ["Nr", "nr."]}}


def test_filter_lists_of_every_language():
    files = with_files({"false-positive-shapes.json": SHAPES,
                        "deny-list-filters.json": {"en": {"sentenceStarters": ["The", "this", ""],
                                                          "definedTermCues": ["Means", "shall mean"]},
                                                   "de": ["x"], "fr": {"other": ["y"]},
                                                   "cs": {"sentenceStarters": ["Tento", 3], "definedTermCues": "z"}}})
    f = config(files=files, languages=["en"])["false_positive_filters"]
    # every language, lowercased, once, in UTF-16 code-unit order
    assert f["street_types"] == ["avenida", "avenue", "rua", "strasse", "straße", "street"]
    assert f["address_component_terms"] == ["sídliště", "č.", "č.ev.", "č.p."]
    assert f["ambiguous_street_type_terms"] == []
    assert f["number_abbrev_prefixes"] == ["n.", "no.", "nr.", "č.", "čís."]
    assert f["document_heading_ordinal_markers"] == ["#", "n", "n.", "no", "no.", "nr", "nr.", "č", "č."]
    assert f["sentence_starters"] == ["", "tento", "the", "this"]
    assert f["defined_term_cues"] == ["means", "shall mean"]


def test_filter_record_fields_in_order_and_title_tokens_concatenated():
    c = config()
    f = c["false_positive_filters"]
    assert list(f) == [
        "stopwords", "allow_list", "person_stopwords", "person_trailing_nouns", "address_trailing_nouns",
        "address_stopwords", "address_jurisdiction_prefixes", "street_types", "address_component_terms",
        "ambiguous_street_type_terms", "first_names", "generic_roles", "page_footer_markers",
        "number_abbrev_prefixes", "sentence_starters", "trailing_address_word_exclusions", "document_heading_words",
        "document_heading_ordinal_markers", "defined_term_cues", "unit_designators", "in_name_connectors",
        "us_state_abbreviations", "signing_place_guards", "title_tokens"]
    tokens = f["title_tokens"]
    assert tokens[:4] == ["dr", "ing", "mr", "prof"]
    # title tokens, then title abbreviations: "ing" and "mr" stand twice
    assert tokens.count("ing") == 2 and tokens.count("mr") == 2
    assert f["first_names"] == ["Jan", "Petra", "Will"]


def test_shape_lists_of_a_document_that_is_not_an_object():
    f = config(files=with_files({"false-positive-shapes.json": '["x"]'}))["false_positive_filters"]
    assert f["address_component_terms"] == f["number_abbrev_prefixes"] == []


def test_deny_list_filter_file_errors():
    assert error(files=with_files({"deny-list-filters.json": None})) == \
        "missing embedded data file: deny-list-filters.json"
    got = error(files=with_files({"deny-list-filters.json": "[]"}))
    assert got.startswith("failed to parse data file deny-list-filters.json: ")


# ---------------------------------------------------------------- deny-list data


def deny(files=None, dictionaries=None, **switches):
    return config(files=files, dictionaries=dictionaries, enableDenyList=True, **switches)["deny_list_data"]


def entries(data, titles=True):
    """(original, labels, sources) per entry, read through the compact tables;
    without the title entries of the name lists unless `titles`."""
    rows = [(o, [data["label_table"][i] for i in li], [data["source_table"][i] for i in si])
            for o, li, si in zip(data["originals"], data["label_indices"], data["source_indices"])]
    return rows if titles else [r for r in rows if r[2] != ["title"]]


def originals(data):
    return [o for o, _, _ in entries(data, titles=False)]


CITY_GROUPS = {"citiesByCountry": {"CH": ["Zürich"], "DE": ["Köln"], "US": ["Boston"], "AT": ["Wien"],
                                   "CZ": ["Brno"], "cz": ["Ostrava"], "CZ ": ["Plzeň"]}}


@pytest.mark.parametrize("switches, cities", [
    (dict(denyListRegions=["EU", "DACH"]), ["Wien", "Brno", "Köln", "Zürich"]),
    (dict(denyListRegions=["EU", "Global"]), ["Zürich", "Köln", "Boston", "Wien", "Brno", "Ostrava", "Plzeň"]),
    (dict(denyListRegions=["International", "EU"]),
     ["Zürich", "Köln", "Boston", "Wien", "Brno", "Ostrava", "Plzeň"]),
    (dict(denyListRegions=["Anglosphere", "Nordics"], denyListCountries=["AT", "US"]), ["Boston", "Wien"]),
    (dict(denyListCountries=[]), ["Zürich", "Köln", "Boston", "Wien", "Brno", "Ostrava", "Plzeň"]),
    (dict(denyListCountries=["cz", "CZ"]), ["Brno"]),
])
def test_region_scope_selects_city_groups(switches, cities):
    assert deny(dictionaries=CITY_GROUPS, **switches)["originals"] == cities


def test_unknown_region_gives_an_empty_scope():
    # "eu" is not a region: the scope is present and empty; no city group is taken
    # and a group naming a country is skipped while one without is kept
    dictionaries = {**CITY_GROUPS, "denyList": {"courts": ["Krajský soud"], "banks": ["Fio banka"]},
                    "denyListMeta": {"courts": {"label": "court", "category": "Courts", "country": "CZ"},
                                     "banks": {"label": "organization", "category": "Financial"}}}
    assert deny(dictionaries=dictionaries, denyListRegions=["eu"])["originals"] == ["Fio banka"]


def test_cities_and_their_head_words():
    data = deny(dictionaries={"cities": ["San\u00a0Marino", "Praha", "san Jose", "May", "Nové\u2003Město"]})
    # "May" is a month name: no address entry; head words once ignoring case
    assert entries(data) == [
        ("San Marino", ["address"], ["city"]), ("Praha", ["address"], ["city"]),
        ("san Jose", ["address"], ["city"]), ("Nové\u2003Město", ["address"], ["city"]),
        ("San", ["person"], ["city-head-name"]), ("Nové", ["person"], ["city-head-name"])]
    assert data["labels"] == data["custom_labels"] == data["sources"] == []
    assert data["custom_label_indices"] == []


def test_cities_by_country_wins_over_cities_even_when_empty():
    assert deny(dictionaries={"citiesByCountry": {}, "cities": ["Praha"]}) is None
    assert deny(dictionaries={"cities": ["Praha"]}, denyListExcludeCategories=["Places"]) is None
    dictionaries = {"cities": ["Praha", "Nové Město"], "denyList": {"d": ["Nové"]},
                    "denyListMeta": {"d": {"label": "person", "category": "Names"}}}
    # with Places excluded the head-word set is empty too
    data = deny(dictionaries=dictionaries, denyListExcludeCategories=["Places"], enableNameCorpus=True,
                files=with_files({"names-first.json": {"names": []}, "names-surnames.json": {"names": []},
                                  "names-title-tokens.json": {"tokens": []}}))
    assert entries(data, titles=False) == [("Nové", ["person"], ["name-dictionary"])]


CATEGORY_DICTIONARIES = {
    "denyList": {"names": ["Karel"], "places": ["Šumava"], "countries": ["Ruritania"], "courts": ["Soud", "the"],
                 "banks": ["Fio", "citizens"], "nometa": ["Nothing"]},
    "denyListMeta": {"names": {"label": "person", "category": "Names"},
                     "places": {"label": "address", "category": "Places"},
                     "countries": {"label": "country", "category": "International"},
                     "courts": {"label": "court", "category": "Courts", "country": "CZ"},
                     "banks": {"label": "organization", "category": "Financial", "country": "cz"},
                     "courts ": {"label": "x", "category": "Courts"}},
}
NO_NAME_FILES = {"names-first.json": {"names": []}, "names-surnames.json": {"names": []},
                 "names-title-tokens.json": {"tokens": []},
                 "common-words-en.json": {"words": ["the", "citizens"]}}


@pytest.mark.parametrize("switches, expected", [
    # "the" is a common word; "citizens" is exempt from that veto
    ({}, ["Šumava", "Ruritania", "Soud", "Fio", "citizens"]),
    (dict(enableNameCorpus=True), ["Karel", "Šumava", "Ruritania", "Soud", "Fio", "citizens"]),
    (dict(enableNameCorpus=True, nameCorpusLanguages=[]), ["Šumava", "Ruritania", "Soud", "Fio", "citizens"]),
    (dict(enableNameCorpus=True, languages=["cs"]), ["Šumava", "Ruritania", "Soud"]),
    (dict(enableCountries=False), ["Šumava", "Soud", "Fio", "citizens"]),
    (dict(enableCountries=True, denyListExcludeCategories=["Places", "courts"]),
     ["Ruritania", "Soud", "Fio", "citizens"]),
    (dict(denyListCountries=["CZ"]), ["Šumava", "Ruritania", "Soud"]),
    (dict(denyListCountries=["cz"]), ["Šumava", "Ruritania", "Fio", "citizens"]),
])
def test_dictionary_groups_by_category_label_and_country(switches, expected):
    data = deny(files=with_files(NO_NAME_FILES), dictionaries=CATEGORY_DICTIONARIES, **switches)
    assert originals(data) == expected


def test_names_group_source_and_the_compact_tables():
    data = deny(files=with_files(NO_NAME_FILES), dictionaries=CATEGORY_DICTIONARIES, enableNameCorpus=True)
    assert entries(data)[:2] == [("Karel", ["person"], ["name-dictionary"]), ("Šumava", ["address"], ["deny-list"])]
    assert data["label_table"] == ["person", "address", "country", "court", "organization"]
    # the non-Western titles of the name lists come last, as "title" entries
    assert data["source_table"] == ["name-dictionary", "deny-list", "title"]


def test_custom_entries_and_their_labels():
    custom = [{"value": "Projekt Orel", "label": "project", "variants": ["Orel|X", "projekt orel"]},
              {"value": "Praha", "label": "address"}]
    data = deny(files=with_files(NO_NAME_FILES), dictionaries={"cities": ["Praha"]}, customDenyList=custom)
    assert entries(data) == [("Praha", ["address"], ["city", "custom-deny-list"]),
                             ("Projekt Orel", ["project"], ["custom-deny-list"]),
                             ("Orel|X", ["project"], ["custom-deny-list"])]
    # one list per entry; the shared label "address" has one table slot
    assert data["label_table"] == ["address", "project"]
    assert data["custom_label_indices"] == [[0], [1], [1]]


@pytest.mark.parametrize("switches", [{}, dict(enableNameCorpus=True, denyListExcludeCategories=["Names"])])
def test_no_entry_gives_no_section(switches):
    c = config(enableDenyList=True, **switches)
    assert c["deny_list_data"] is None


def test_name_entries_alone_and_the_filter_copy():
    c = config(files=with_files({"names-title-tokens.json": {"tokens": ["dr", "jan"]}}), enableDenyList=True,
               enableNameCorpus=True)
    data = c["deny_list_data"]
    found = {o: (labels, sources) for o, labels, sources in entries(data)}
    assert found["Jan"] == (["person"], ["first-name", "title"])
    assert found["Novák"] == (["person"], ["surname"])
    assert found["dr"] == (["person"], ["title"])
    assert data["filters"] == c["false_positive_filters"]
    assert list(data) == ["labels", "label_table", "label_indices", "custom_labels", "custom_label_indices",
                          "originals", "sources", "source_table", "source_indices", "filters"]
    assert c["name_corpus_mode"] == "supplemental"


def test_deny_list_files_are_read_only_when_switched_on():
    files = with_files({"date-months.json": None, "deny-list-common-word-exemptions.json": None})
    assert config(files=files)["deny_list_data"] is None
    assert error(files=files, enableDenyList=True) == "missing embedded data file: date-months.json"
    files = with_files({"deny-list-common-word-exemptions.json": None})
    assert error(files=files, enableDenyList=True) == \
        "missing embedded data file: deny-list-common-word-exemptions.json"


@pytest.mark.parametrize("text, message", [
    ('{"en": [], "en": []}', r"duplicate field `en`" + POS),
    ('{"en": [1]}', r"invalid type: integer `1`, expected a string" + POS),
    ('"x"', r"invalid type: string \"x\", expected struct DateMonths" + POS),
    ('{} {}', r"trailing characters" + POS),
])
def test_date_month_errors(text, message):
    got = error(files=with_files({"date-months.json": text}), enableDenyList=True)
    assert got.startswith("failed to parse data file date-months.json: ")
    assert __import__("re").search(message, got), got


# ---------------------------------------------------------------- name-corpus data


def corpus(files=None, **switches):
    return config(files=files, enableNameCorpus=True, **switches)["name_corpus_data"]


CORPUS_KEYS = ["ja_suffixes", "arabic_connectors", "relation_connectors", "hyphenated_prefixes",
               "cjk_non_person_terms", "cjk_surname_starters"]


@pytest.mark.parametrize("languages, lists", [
    (DROP, [["san", "sama"], ["bin", "al"], ["s/o", "d/o"], ["al", "el"], ["中国", "公司", "日本", "韩国"],
            ["王", "李", "山", "金"]]),
    (["zh-Hant"], [[], [], [], [], ["中国", "公司"], ["王", "李"]]),
    (["ja-latn"], [["san", "sama"], [], [], [], ["日本"], ["山", "李"]]),
    (["AR"], [[], ["bin", "al"], [], ["al", "el"], [], []]),
    (["ko-latn", "in"], [[], [], ["s/o", "d/o"], [], ["韩国"], ["金"]]),
    ([], [[], [], [], [], [], []]),
])
def test_name_corpus_lists_by_language(languages, lists):
    data = corpus(nameCorpusLanguages=languages)
    assert [data[k] for k in CORPUS_KEYS] == lists
    assert data["organization_terms"] == ["Group", "Company", "Ltd", "GmbH"]
    assert list(data) == NAME_KEYS + CORPUS_KEYS + ["organization_terms"]


def test_name_corpus_copies_the_person_name_lists():
    c = config(enableNameCorpus=True)
    assert c["name_corpus_data"]["first_names"] == c["false_positive_filters"]["first_names"]


def test_name_corpus_skips_entries_of_other_shapes():
    files = with_files({
        "name-corpus-cjk.json": {"zh": {"nonPersonTerms": ["中国"], "surnameStarters": ["王", 1]},
                                 "ja": {"nonPersonTerms": ["日本"]},
                                 "ko": {"nonPersonTerms": ["韩国"], "surnameStarters": ["金"], "other": 1},
                                 "ZH": {"nonPersonTerms": ["中文"], "surnameStarters": "王"},
                                 "xx": ["array"]},
        "name-corpus-particles.json": {"ar": {"connectors": ["bin"]}, "in": ["array"],
                                       "ja-latn": {"suffixes": ["san", 2]}, "ar ": {"connectors": ["x"]}},
        "organization-indicators.json": {"_comment": "skipped", "en": ["Ltd", 5, "Ltd"], "_list": ["Inc"]},
    })
    data = corpus(files=files)
    assert data["cjk_non_person_terms"] == ["韩国"]
    assert data["cjk_surname_starters"] == ["金"]
    # no language list: every key is in scope, "ar " included
    assert data["arabic_connectors"] == ["bin", "x"]
    assert data["ja_suffixes"] == [] and data["relation_connectors"] == []
    # organisation indicators: every array, whatever its key
    assert data["organization_terms"] == ["Ltd", "Inc"]


@pytest.mark.parametrize("deny_list, corpus_on, mode", [
    (False, True, "full"), (True, True, "supplemental"), (False, False, "supplemental"),
])
def test_name_corpus_mode(deny_list, corpus_on, mode):
    c = config(enableDenyList=deny_list, enableNameCorpus=corpus_on)
    assert c["name_corpus_mode"] == mode
    assert (c["name_corpus_data"] is not None) == corpus_on


def test_name_corpus_files_in_order_only_when_switched_on():
    names = ["name-corpus-cjk.json", "name-corpus-particles.json", "organization-indicators.json"]
    files = with_files({n: None for n in names})
    assert config(files=files)["name_corpus_data"] is None
    for i, name in enumerate(names):
        files = with_files({n: None for n in names[i:]})
        assert error(files=files, enableNameCorpus=True) == f"missing embedded data file: {name}"
        got = error(files=with_files({name: "[]"}), enableNameCorpus=True)
        assert got.startswith(f"failed to parse data file {name}: ")


# ---------------------------------------------------------------- countries

COUNTRY_SURFACES = ["Czechia", "Isle of Man", "Iceland", "Russia", "Côte d\u2019Ivoire", "Côte d'Ivoire", "Česko",
                    "Rusko", "Czech Republic", "USA"]


def test_country_records_with_aliases():
    c = config()
    data = c["country_data"]
    assert list(data) == ["labels", "isoCodes", "variants"]
    assert data["labels"] == ["country"] * 10
    assert data["isoCodes"] == ["CZ", "IM", "IS", "RU", "CI", "CI", "CZ", "RU", "CZ", "US"]
    assert data["variants"] == ["name"] * 8 + ["alias"] * 2
    start, end = c["slices"]["countries"]["start"], c["slices"]["countries"]["end"]
    assert [p["pattern"] for p in c["literal_patterns"][start:end]] == COUNTRY_SURFACES


def test_country_surfaces_trimmed_normalised_and_kept_once():
    files = with_files({"countries.json": {
        "names": {"en": {"BA": " Bosnia\u00a0and Herzegovina\u2003", "XK": 5, "ZZ": " ", "GB": "United Kingdom"},
                  "fr": {"GB": "united kingdom", "CI": "C\u00f4te d\u2018Ivoire"}},
        "aliases": {"GB": "UK", "CI": ["Ivory Coast", "MAN"]}}})
    data = config(files=files)
    start, end = data["slices"]["countries"]["start"], data["slices"]["countries"]["end"]
    assert [p["pattern"] for p in data["literal_patterns"][start:end]] == [
        "Bosnia and Herzegovina", "United Kingdom", "C\u00f4te d\u2018Ivoire", "C\u00f4te d'Ivoire", "Ivory Coast"]
    assert data["country_data"]["isoCodes"] == ["BA", "GB", "CI", "CI", "CI"]


@pytest.mark.parametrize("switches, built", [
    (dict(labels=["person"]), False), (dict(labels=["country", "person"]), True),
    (dict(enableCountries=False), False), (dict(enableCountries=None), True), (dict(enableCountries=True), True),
])
def test_country_switch_and_label_gate(switches, built):
    files = with_files({"countries.json": None, "ambiguous-country-surfaces.json": None})
    if built:
        assert error(files=files, **switches) == "missing embedded data file: ambiguous-country-surfaces.json"
        assert config(**switches)["country_data"] is not None
    else:
        c = config(files=files, **switches)
        assert c["country_data"] is None
        assert c["slices"]["countries"]["start"] == c["slices"]["countries"]["end"]


@pytest.mark.parametrize("name, text, message", [
    ("ambiguous-country-surfaces.json", '{"words": ["man", 1]}', r"invalid type: integer `1`, expected a string"),
    ("ambiguous-country-surfaces.json", '{"words": [], "words": []}', r"duplicate field `words`"),
    ("ambiguous-country-surfaces.json", '5', r"invalid type: integer `5`, expected struct AmbiguousSurfaces"),
    ("countries.json", '{"names": {}, "names": {}}', r"duplicate field `names`"),
    ("countries.json", '{"aliases": [], "names": {}}', r"invalid type: sequence, expected a JSON object"),
    ("countries.json", '{"names": {"en": []}}', r"invalid type: sequence, expected a JSON object"),
    ("countries.json", '"x"', r"invalid type: string \"x\", expected struct RawCountryData"),
    ("countries.json", '{} ]', r"trailing characters"),
])
def test_country_file_errors(name, text, message):
    got = error(files=with_files({name: text}))
    assert got.startswith(f"failed to parse data file {name}: ")
    assert __import__("re").search(message + POS, got), got
    assert error(files=with_files({"countries.json": None})) == "missing embedded data file: countries.json"


# ---------------------------------------------------------------- gazetteer and the literal family

GAZETTEER = [gazetteer_entry("Acme", "organization", ["ACME Corp", "Zed", "acme"]),
             gazetteer_entry("Zed", "person"),
             gazetteer_entry("\U0001d538\U0001d539", "symbol")]
STREET_TYPES = ["Straße", "Strasse", "Avenue", "street", "avenue", "rua", "avenida"]


def set_fields(patterns):
    """Patterns with their unset (null) fields left out."""
    return [{k: v for k, v in p.items() if v is not None} for p in patterns]


def literal_family(c):
    s = c["slices"]
    return {k: set_fields(c["literal_patterns"][s[k]["start"]:s[k]["end"]])
            for k in ["deny_list", "street_types", "gazetteer", "countries", "hotwords"]}


def test_gazetteer_surfaces_labels_and_fuzzy_distance_by_length():
    c = config(enableGazetteer=True, gazetteer=GAZETTEER)
    assert c["gazetteer_data"] == {
        "labels": ["organization", "organization", "person", "organization", "symbol",
                   "organization", "organization", "organization", "symbol"],
        "is_fuzzy": [False] * 5 + [True] * 4}
    family = literal_family(c)
    exact = [{"kind": "literal-with-options", "pattern": p, "whole_words": False}
             for p in ["Acme", "ACME Corp", "Zed", "acme", "\U0001d538\U0001d539"]]
    # "Zed" (3 units) gets no fuzzy pattern; two astral characters count 4
    fuzzy = [{"kind": "fuzzy", "pattern": p, "distance": 2} for p in ["Acme", "ACME Corp", "acme",
                                                                     "\U0001d538\U0001d539"]]
    assert family["gazetteer"] == exact + fuzzy
    assert c["literal_options"]["fuzzy_whole_words"] is False


def test_gazetteer_off_or_empty():
    for switches, gazetteer in [(dict(enableGazetteer=False), GAZETTEER), (dict(enableGazetteer=True), [])]:
        c = config(gazetteer=gazetteer, **switches)
        assert c["gazetteer_data"] is None
        assert literal_family(c)["gazetteer"] == []
        assert c["literal_options"]["literal_whole_words"] is True


def test_plain_family_without_deny_list_or_gazetteer():
    c = config()
    assert set_fields(c["literal_patterns"]) == [{"kind": "literal", "pattern": p}
                                                 for p in STREET_TYPES + COUNTRY_SURFACES]
    assert {k: v for k, v in c["literal_options"].items() if v is not None} == {"literal_case_insensitive": True, "literal_whole_words": True,
                                    "fuzzy_case_insensitive": True, "fuzzy_whole_words": True,
                                    "fuzzy_normalize_diacritics": True}
    assert c["literal_patterns_from_deny_list_data"] is False
    s = c["slices"]
    assert [(s[k]["start"], s[k]["end"]) for k in ["deny_list", "street_types", "gazetteer", "countries",
                                                   "hotwords"]] == [(0, 0), (0, 7), (7, 7), (7, 17), (17, 17)]


def test_deny_list_originals_counted_at_the_front_when_the_engine_derives_them():
    c = config(enableDenyList=True, dictionaries={"cities": ["Praha", "Brno"]}, customDenyList=[
        {"value": "Orel", "label": "project"}])
    assert c["literal_patterns_from_deny_list_data"] is True
    assert set_fields(c["literal_patterns"]) == [{"kind": "literal", "pattern": p}
                                                 for p in STREET_TYPES + COUNTRY_SURFACES]
    s = c["slices"]
    assert [(s[k]["start"], s[k]["end"]) for k in ["deny_list", "street_types", "gazetteer", "countries",
                                                   "hotwords"]] == [(0, 3), (3, 10), (10, 10), (10, 20), (20, 20)]


def test_custom_entry_without_word_edges_makes_every_pattern_explicit():
    c = config(enableDenyList=True, dictionaries={"cities": ["Praha"]}, labels=["address", "project", "country"],
               customDenyList=[{"value": "#orel", "label": "project", "variants": ["Orel 2"]}])
    assert c["literal_patterns_from_deny_list_data"] is False
    family = literal_family(c)
    assert family["deny_list"] == [
        {"kind": "literal-with-options", "pattern": "Praha", "case_insensitive": True, "whole_words": True},
        {"kind": "literal-with-options", "pattern": "#orel", "case_insensitive": True, "whole_words": False},
        {"kind": "literal-with-options", "pattern": "Orel 2", "case_insensitive": True, "whole_words": True}]
    assert family["street_types"][0] == {"kind": "literal-with-options", "pattern": "Straße",
                                         "case_insensitive": True, "whole_words": True}
    assert family["countries"][0] == {"kind": "literal-with-options", "pattern": "Czechia", "whole_words": True}
    assert c["literal_options"]["literal_whole_words"] is False
    s = c["slices"]
    assert (s["deny_list"]["end"], s["street_types"]["end"], s["countries"]["end"]) == (3, 10, 20)


def test_street_types_only_when_address_is_admitted():
    c = config(labels=["person"])
    assert c["literal_patterns"] == []
    assert [c["slices"][k]["end"] for k in ["deny_list", "street_types", "gazetteer", "countries"]] == [0, 0, 0, 0]


# ---------------------------------------------------------------- custom regex metadata

CUSTOM_REGEXES = [{"pattern": r"\bCASE-\d{4}\b", "label": "case id"},
                  {"pattern": r"\bREF\d+\b", "label": "reference", "score": 0.5, "preparedArtifactPolicy": "include"}]


def test_custom_regex_metadata_aligned_with_the_patterns():
    c = config(enableRegex=True, customRegexes=CUSTOM_REGEXES)
    assert set_fields(c["custom_regex_meta"]) == [
        {"label": "case id", "score": 0.9, "source_detail": "custom-regex"},
        {"label": "reference", "score": 0.5, "source_detail": "custom-regex"}]
    c = config(enableRegex=True, customRegexes=CUSTOM_REGEXES, labels=["reference"])
    assert [m["label"] for m in c["custom_regex_meta"]] == ["reference"]
    assert len(c["custom_regex_patterns"]) == 1
    assert config(enableRegex=False, customRegexes=CUSTOM_REGEXES)["custom_regex_meta"] == []


def test_prepared_search_runs_the_custom_regexes():
    search = _native.PreparedSearch(assemble_json(pipeline_config=pipeline(enableRegex=True,
                                                                          customRegexes=CUSTOM_REGEXES)))
    result = json.loads(search.redact_static_entities_json("See CASE-2024 and REF77.", None))
    found = {(e["label"], e["text"]) for e in result["resolved_entities"]}
    assert {("case id", "CASE-2024"), ("reference", "REF77")} <= found


# ---------------------------------------------------------------- address-context data

CONTEXT_FILES = {"address-street-types.json": {"_c": ["x.y"], "en": ["St.", "Ave.", "Road"], "it": ["v.le", "Via"],
                                               "fr": ["st.", ""]}}


@pytest.mark.parametrize("labels, built", [
    (["person"], False), (["Address"], False), (["person", "address"], True), ([], True)])
def test_address_context_label_gate(labels, built):
    files = with_files({"address-prepositions.json": None, "address-context.json": None})
    if built:
        assert error(files=files, labels=labels) == "missing embedded data file: address-prepositions.json"
    else:
        assert config(files=files, labels=labels)["address_context_data"] is None


def test_address_context_lists_from_every_language():
    data = config(files=with_files(CONTEXT_FILES), languages=["en"])["address_context_data"]
    assert data == {"address_prepositions": ["nad", "pod", "u", "am"], "temporal_prepositions": ["from", "to"],
                    "street_abbreviations": ["st.", "ave.", "v.le"],
                    "bare_house_stopwords": ["Section", "section", "Annex", "Příloha"]}


def test_address_context_empty_lists_still_build_the_section():
    files = with_files({"address-prepositions.json": {}, "address-context.json": '["x"]' if False else {}})
    assert config(files=files)["address_context_data"] == {
        "address_prepositions": [], "temporal_prepositions": [], "street_abbreviations": [],
        "bare_house_stopwords": []}


@pytest.mark.parametrize("name, text, message", [
    ("address-prepositions.json", '{"address": {}, "address": {}}', r"duplicate field `address`"),
    ("address-prepositions.json", '{"temporal": []}', r"invalid type: sequence, expected a JSON object"),
    ("address-prepositions.json", '7', r"invalid type: integer `7`, expected struct AddressPrepositions"),
    ("address-context.json", '{"bareHouseStopwords": {}, "bareHouseStopwords": {}}',
     r"duplicate field `bareHouseStopwords`"),
    ("address-context.json", '"x"', r"invalid type: string \"x\", expected struct AddressContextJson"),
    ("address-context.json", '{} x', r"trailing characters"),
])
def test_address_context_file_errors(name, text, message):
    got = error(files=with_files({name: text}))
    assert got.startswith(f"failed to parse data file {name}: ")
    assert __import__("re").search(message + POS, got), got
    assert error(files=with_files({"address-context.json": None})) == \
        "missing embedded data file: address-context.json"


# ---------------------------------------------------------------- a multilingual letter

LETTER = ("Vážený pane Nováku,\n"
          "Jan Novák z Brna nám napsal. Die Firma Acme GmbH in Köln antwortete.\n"
          "Dear Mr Smith, the Projekt Orel team from Czechia will meet in Boston.\n")


def test_assembled_configuration_redacts_a_multilingual_letter():
    config_json = assemble_json(
        pipeline_config=pipeline(languages=["cs", "de", "en"], enableDenyList=True, enableNameCorpus=True,
                                 enableGazetteer=True,
                                 customDenyList=[{"value": "Projekt Orel", "label": "project"}]),
        dictionaries={"citiesByCountry": {"CZ": ["Brno"], "DE": ["Köln"], "US": ["Boston"]}},
        gazetteer=[gazetteer_entry("Acme GmbH", "organization")])
    search = _native.PreparedSearch(config_json)
    result = json.loads(search.redact_static_entities_json(LETTER, None))
    found = {(e["label"], e["text"]) for e in result["resolved_entities"]}
    for expected in [("project", "Projekt Orel"), ("country", "Czechia"), ("address", "Köln"),
                     ("address", "Boston")]:
        assert expected in found, found
    assert any(label == "organization" and "Acme GmbH" in text for label, text in found), found
    assert any(label == "person" and "Smith" in text for label, text in found), found
    assert "Projekt Orel" not in result["redaction"]["redacted_text"]


# ---------------------------------------------------------------- read order

# With deny list and name corpus on, legal forms off and "en" the content
# language (no non-Western name file), these files are read in this order,
# between the frame's own reads.
READ_ORDER = [
    "address-exit-followers.json", "language-scopes.json", "address-state-abbreviations.json", "names-first.json",
    "names-surnames.json", "names-title-tokens.json", "names-exclusions.json", "common-words-en.json",
    "names-nw-excluded-allcaps.json", "stopwords.json", "in-name-connectors.json", "deny-list-filters.json",
    "date-months.json", "deny-list-common-word-exemptions.json", "name-corpus-cjk.json",
    "name-corpus-particles.json", "organization-indicators.json", "address-unit-abbreviations.json",
    "ambiguous-country-surfaces.json", "countries.json", "address-prepositions.json", "address-context.json",
]


@pytest.mark.parametrize("earlier, later", list(zip(READ_ORDER, READ_ORDER[1:])))
def test_read_order(earlier, later):
    files = with_files({earlier: None, later: None})
    assert error(files=files, languages=["en"], enableDenyList=True, enableNameCorpus=True,
                 enableLegalForms=False) == \
        f"missing embedded data file: {earlier}"


def test_first_meta_of_a_repeated_dictionary_name_is_used():
    # a repeated key, so the dictionaries go in as text
    dictionaries_json = ('{"denyList": {"d": ["Fio"]}, "denyListMeta": {'
                         '"d": {"label": "organization", "category": "Financial"}, '
                         '"d": {"label": "bank", "category": "Places"}}}')
    data = assemble(pipeline_config=pipeline(enableDenyList=True, denyListExcludeCategories=["Places"]),
                    dictionaries=dictionaries_json)["deny_list_data"]
    assert entries(data) == [("Fio", ["organization"], ["deny-list"])]
