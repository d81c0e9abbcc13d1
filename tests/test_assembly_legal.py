"""Configuration assembly of the legal-form, coreference, zone, signature,
monetary and date sections, over fixture rule files (see assembly_fixtures),
and an assembled configuration at work in a PreparedSearch."""

import json
import random

import pytest

from assembly_fixtures import (BASE_FILES, DETERMINERS, DROP, REGEX_ROWS, assemble, assemble_json, assembly_error,
                               pipeline, with_files)
from velkor_anonymize import _native

LEGAL_FORM_KEYS = [
    "suffixes", "non_ascii_name_short_suffixes", "detection_only_suffixes", "institutional_heads",
    "normalized_boundary_suffixes", "normalized_in_name_words", "normalized_suffix_words", "role_heads",
    "sentence_verb_indicators", "clause_noun_heads", "connector_prose_heads", "structural_single_cap_prefixes",
    "leading_clause_phrases", "leading_clause_direct_prefixes", "connector_words", "and_connector_words",
    "in_name_prepositions", "company_suffix_words", "comma_gated_direct_prefixes", "institutional_complement_heads",
    "institutional_complement_starters", "institutional_complement_connectors", "institutional_generic_words",
    "institutional_prefix_generic_words", "lowercase_bridge",
]

BUILT_IN = [
    "spol. s r.o.", "s.r.o.", "s. r. o.", "a.s.", "a. s.", "v.o.s.", "v. o. s.", "k.s.", "k. s.", "z.s.", "z. s.",
    "z.ú.", "z. ú.", "o.p.s.", "o. p. s.", "s.p.", "s. p.", "GmbH", "AG", "SE", "KG", "OHG", "Ltd.", "Ltd", "LTD.",
    "LTD", "LLC", "LLP", "Inc.", "INC.", "Inc", "INC", "Corp.", "CORP.", "Corp", "CORP", "Corporation", "CORPORATION",
    "Co.", "CO.", "LP", "L.P.", "PLC", "plc", "N.A.", "N.V.", "B.V.", "Pty Ltd.", "Pty Ltd", "PTY LTD.", "PTY LTD",
    "S.A.", "SA", "SAS", "SARL", "S.p.A.", "Sp. z o.o.", "Sp. k.", "Sp. j.", "Ltda.", "LTDA.", "Ltda", "LTDA", "S/A",
    "EIRELI", "EPP", "ME", "MEI",
]
SEPARATORS = set(range(0x09, 0x0E)) | {0x20, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF} | \
    set(range(0x2000, 0x200B))


def utf16_len(text):
    return len(text.encode("utf-16-le")) // 2


def longest_first(texts):
    return sorted(texts, key=lambda t: -utf16_len(t))  # sorted() is stable


def once(texts):
    out = []
    for t in texts:
        if t not in out:
            out.append(t)
    return out


def compact(text):
    return "".join(c for c in text if ord(c) not in SEPARATORS and c not in ",.")


def legal(files=None, **switches):
    return assemble(files=files, pipeline_config=pipeline(**switches))["legal_form_data"]


def error(files, **switches):
    return assembly_error(files=files, pipeline_config=pipeline(**switches))


def parse_error(name, files, **switches):
    message = error(files, **switches)
    prefix = f"failed to parse data file {name}: "
    assert message.startswith(prefix), message
    return message[len(prefix):]


FIXTURE_NAMES = once(json.loads(BASE_FILES["legal-forms.json"])[c] for c in ["CZ", "DE", "GB", "US", "ES", "LV"])
FIXTURE_NAMES = longest_first(once([n for names in FIXTURE_NAMES for n in names] +
                                   [s for s in longest_first(BUILT_IN)]))


# ---------------------------------------------------------------- legal-form suffixes and names


def test_built_in_suffixes_longest_first_in_table_order():
    data = legal(files=with_files({"legal-forms.json": {}}), languages=["de"])
    assert data["suffixes"] == longest_first(BUILT_IN)
    assert data["suffixes"][:4] == ["spol. s r.o.", "Corporation", "CORPORATION", "Sp. z o.o."]
    two = [s for s in data["suffixes"] if utf16_len(s) == 2]
    assert two == ["AG", "SE", "KG", "LP", "SA", "ME"]
    assert data["detection_only_suffixes"] == []


def test_suffix_ties_keep_names_then_built_ins_then_heads():
    files = with_files({"legal-forms.json": {"US": ["INC", "Inc", "Abcd", "Co."], "XX": "not a list",
                                             "YY": [1, None, "", "Abcd"], "_c": ["Zyx"]},
                        "institutional-organization-heads.json": {"en": {"heads": ["Wxyz", "GmbH", "Abcd", "Wxyz"],
                                                                         "complementHeads": []}}})
    data = legal(files=files, languages=["en"])
    four = [s for s in data["suffixes"] if utf16_len(s) == 4]
    assert four == ["Abcd", "a.s.", "k.s.", "z.s.", "z.ú.", "s.p.", "GmbH", "Ltd.", "LTD.", "Inc.", "INC.", "Corp",
                    "CORP", "L.P.", "N.A.", "N.V.", "B.V.", "S.A.", "SARL", "Ltda", "LTDA", "Wxyz"]
    three = [s for s in data["suffixes"] if utf16_len(s) == 3]
    assert three[:4] == ["INC", "Inc", "Co.", "Zyx"]  # file order, "_" keys count; then built-ins
    assert three.index("Inc") < three.index("CO.")
    assert data["suffixes"].count("Abcd") == 1 and data["suffixes"].count("INC") == 1
    assert data["detection_only_suffixes"] == ["Wxyz"]  # GmbH and Abcd are legal-form names
    assert data["institutional_heads"] == ["Wxyz", "GmbH", "Abcd"]


def test_astral_characters_count_two_units():
    files = with_files({"legal-forms.json": {"XX": ["abcd", "a\U0001F600b"]}})
    data = legal(files=files, languages=["de"])
    four = [s for s in data["suffixes"] if utf16_len(s) == 4]
    assert four[:2] == ["abcd", "a\U0001F600b"]


def test_suffix_patterns_follow_the_regex_rows():
    config = assemble(pipeline_config=pipeline(enableRegex=True, labels=["iban"]))
    suffixes = config["legal_form_data"]["suffixes"]
    n_regex = config["slices"]["regex"]["end"]
    assert config["slices"]["legal_forms"] == {"start": n_regex, "end": n_regex + len(suffixes)}
    literal = config["regex_patterns"][n_regex:n_regex + len(suffixes)]
    assert [p["pattern"] for p in literal] == suffixes
    assert {p["kind"] for p in literal} == {"literal"}
    assert suffixes == longest_first(once(FIXTURE_NAMES + ["Ministry", "Court", "University"]))


# ---------------------------------------------------------------- the legal-form section


@pytest.mark.parametrize("switches, built", [
    (dict(), True),
    (dict(enableLegalForms=None), True),
    (dict(enableLegalForms=True), True),
    (dict(enableLegalForms=False), False),
    (dict(enableLegalForms=False, enableTriggerPhrases=True), True),
    (dict(enableLegalForms=False, enableCoreference=True), True),
])
def test_legal_form_gate(switches, built):
    config = assemble(pipeline_config=pipeline(**switches))
    assert (config["legal_form_data"] is not None) == built
    if switches.get("enableLegalForms") is False:
        assert config["slices"]["legal_forms"]["start"] == config["slices"]["legal_forms"]["end"]


def test_legal_form_gate_closed_reads_no_file():
    files = with_files({name: None for name in BASE_FILES if name.startswith(("legal-form", "institutional-"))})
    files.pop("language-scopes.json", None)
    config = assemble(files=files, pipeline_config=pipeline(enableLegalForms=False, labels=["person"]))
    assert config["legal_form_data"] is None


def test_legal_form_section_for_english():
    data = legal(languages=["en"])
    assert list(data) == LEGAL_FORM_KEYS
    suffixes = longest_first(once(FIXTURE_NAMES + ["Ministry", "Court", "University"]))
    assert data == {
        "suffixes": suffixes,
        "non_ascii_name_short_suffixes": ["LP", "SE", "NA"],
        "detection_only_suffixes": ["University", "Ministry", "Court"],
        "institutional_heads": ["Ministry", "Court", "University"],
        "normalized_boundary_suffixes": data["normalized_boundary_suffixes"],
        "normalized_in_name_words": data["normalized_in_name_words"],
        "normalized_suffix_words": [compact(s).lower() for s in suffixes if compact(s)],
        "role_heads": ["buyer", "seller", "kupující", "the buyer", "the seller", "the kupující"],
        "sentence_verb_indicators": ["is", "signs"],
        "clause_noun_heads": ["agreement", "contract", "lease"],
        "connector_prose_heads": ["buyer"],
        "structural_single_cap_prefixes": ["article", "section", "článek"],
        "leading_clause_phrases": ["by and between", "is with"],
        "leading_clause_direct_prefixes": ["between", "by"],
        "connector_words": ["and", "&", "and"],
        "and_connector_words": ["and"],
        "in_name_prepositions": ["of", "the"],
        "company_suffix_words": ["Company", "Bank"],
        "comma_gated_direct_prefixes": ["between"],
        "institutional_complement_heads": ["Ministry"],
        "institutional_complement_starters": ["for", "of"],
        "institutional_complement_connectors": ["and", "of", "the"],
        "institutional_generic_words": ["general", "the"],
        "institutional_prefix_generic_words": ["finance"],
        "lowercase_bridge": {"policy": "closed", "words": ["of", "the", "and"]},
    }
    assert "University" in data["normalized_in_name_words"] and "Limited" in data["normalized_in_name_words"]
    assert "sro" in data["normalized_boundary_suffixes"] and "Ltd" in data["normalized_boundary_suffixes"]


def test_legal_form_section_for_german_and_every_language():
    de = legal(languages=["de"])
    assert de["non_ascii_name_short_suffixes"] == ["AG", "KG", "SE", "UG"]
    assert de["detection_only_suffixes"] == [] and de["institutional_heads"] == []
    assert de["role_heads"] == ["käufer", "verkäufer", "der käufer", "der verkäufer", "die käufer", "die verkäufer"]
    assert de["connector_words"] == ["und", "&"] and de["and_connector_words"] == []
    assert de["clause_noun_heads"] == ["vertrag"]
    assert de["structural_single_cap_prefixes"] == ["article", "section", "článek"]
    assert de["lowercase_bridge"] == {"policy": "open", "words": []}
    every = legal()
    assert every["non_ascii_name_short_suffixes"] == ["SE", "AG", "KG", "UG", "LP", "NA", "SA", "AS"]
    assert every["connector_words"] == ["a", "and", "und", "&", "and"]
    assert every["and_connector_words"] == ["and", "a"]
    assert every["lowercase_bridge"] == {"policy": "open", "words": []}
    assert every["connector_prose_heads"] == ["buyer", "lessor"]


@pytest.mark.parametrize("languages, short", [
    (["en-GB"], ["LP", "SE", "NA"]),
    (["pt"], []),
    (["ja"], []),
    (["  ", ""], ["SE", "AG", "KG", "UG", "LP", "NA", "SA", "AS"]),
    ([], ["SE", "AG", "KG", "UG", "LP", "NA", "SA", "AS"]),
    (["en", "de"], ["AG", "KG", "SE", "UG", "LP", "NA"]),
    (["lv"], ["AS"]),
])
def test_short_suffixes_follow_the_legal_forms_file(languages, short):
    assert legal(languages=languages)["non_ascii_name_short_suffixes"] == short


def test_short_suffix_shapes_and_repeated_scope_language():
    files = with_files({"legal-forms.json": {"DE": ["S.A.", "Sa", "SAS", "A", "SA", "ÄG", 5], "AT": ["SA", "OG"]},
                        "language-scopes.json": {"languages": {"de": {"denyListCountries": ["DE"]},
                                                               "de": {"nameCorpusLanguages": ["de"],
                                                                      "denyListCountries": ["AT"]}}}})
    # the later "de" entry counts
    assert legal(files=files, languages=["de"])["non_ascii_name_short_suffixes"] == ["SA", "OG"]
    assert legal(files=files)["non_ascii_name_short_suffixes"] == ["A", "SA", "OG"]


def test_normalized_keys():
    names = ["s. r. o.", "Sh.p.k.", "SLU", "DWC-LLC", "Fundació", "Empresa Individual", "ش م م", "S.A.", "SA",
             ". ,", "x\u0085y", "x\ufeffy", "Agency"]
    data = legal(files=with_files({"legal-forms.json": {"XX": names}}), languages=["de"])
    boundary, in_name = data["normalized_boundary_suffixes"], data["normalized_in_name_words"]
    for key in ["sro", "Shpk", "SLU", "DWC-LLC", "شمم", "SA"]:
        assert boundary.count(key) == 1, key
    for key in ["Fundació", "x\u0085y", "Agency"]:
        assert key in in_name
    assert "EmpresaIndividual" not in boundary + in_name and "xy" not in boundary + in_name
    assert "" not in boundary + in_name + data["normalized_suffix_words"]
    assert data["normalized_suffix_words"] == [compact(s).lower() for s in data["suffixes"] if compact(s)]
    assert data["normalized_suffix_words"].count("sa") == 2  # "S.A." and "SA"
    assert "empresaindividual" in data["normalized_suffix_words"] and "xy" in data["normalized_suffix_words"]
    assert set(boundary).isdisjoint(in_name)


def test_leading_clause_entries_that_are_skipped():
    files = with_files({"legal-form-leading-clauses.json": {
        "_x": {"phrases": ["hidden"]}, "en": {"phrases": ["", "  ", 3, "is with", "is with"],
                                             "directPrefixes": "by", "partyLabelArticles": ["", 1, "The"]},
        "de": ["ist mit"], "cs": "je s"}})
    data = legal(files=files)
    assert data["leading_clause_phrases"] == ["  ", "is with"]
    assert data["leading_clause_direct_prefixes"] == []
    # every role head, then "the" with the English heads; the array and string entries add nothing
    assert data["role_heads"] == ["prodávající", "kupující", "käufer", "verkäufer", "buyer", "seller",
                                  "the buyer", "the seller", "the kupující"]


@pytest.mark.parametrize("phrases, ok", [
    (["el Buyer", "la buyer"], True),
    (["l\u2019buyer", "d'buyer"], True),
    (["buyer"], False),  # the head alone
    (["elbuyer"], False),  # glued
    (["el comprador"], False),
    (["el  buyer", "el de\tbuyer"], True),  # any white space run before the head
    (["el buyer x"], False),  # the head inside, not at the end
    (["el\u2018buyer"], False),  # a left quotation mark is no apostrophe
])
def test_role_phrases_must_end_in_a_scoped_head(phrases, ok):
    manifest = json.loads(BASE_FILES["manifest.json"])
    manifest["languages"]["es"] = {"legalRoleHeads": True}
    files = with_files({"manifest.json": manifest, "legal-role-heads.es.json": {"words": ["Buyer"]},
                        "legal-form-lowercase-bridge.json": {"cs": {"policy": "open"}, "de": {"policy": "open"},
                                                             "en": {"policy": "open"}, "pt-br": {"policy": "open"},
                                                             "hu": {"policy": "open"}, "sv": {"policy": "open"},
                                                             "es": {"policy": "open"}},
                        "legal-form-leading-clauses.json": {"es": {"partyLabelRolePhrases": phrases}}})
    if ok:
        heads = legal(files=files, languages=["es"])["role_heads"]
        assert heads == ["buyer"] + [p.lower() for p in phrases]
    else:
        assert parse_error("legal-form-leading-clauses.json", files, languages=["es"]) == \
            "language es: partyLabelRolePhrases must end in a scoped role head"


def test_role_phrases_of_a_language_without_heads():
    files = with_files({"legal-form-leading-clauses.json": {"es": {"partyLabelRolePhrases": ["el comprador"]},
                                                            "en": {"partyLabelRolePhrases": ["The Buyer"]}}})
    assert parse_error("legal-form-leading-clauses.json", files) == \
        "language es: partyLabelRolePhrases must end in a scoped role head"
    # out of scope: never tested
    assert legal(files=files, languages=["en"])["role_heads"] == ["buyer", "seller", "kupující", "the buyer"]


# ---------------------------------------------------------------- lowercase bridge

BRIDGE = json.loads(BASE_FILES["legal-form-lowercase-bridge.json"])


def bridge(languages, **changes):
    entries = dict(BRIDGE, **changes)
    return legal(files=with_files({"legal-form-lowercase-bridge.json": entries}), languages=languages)[
        "lowercase_bridge"]


@pytest.mark.parametrize("languages, expected", [
    (["en"], {"policy": "closed", "words": ["of", "the", "and"]}),
    (["de", "en"], {"policy": "open", "words": []}),
    (["en", "de"], {"policy": "open", "words": []}),
    (DROP, {"policy": "open", "words": []}),
    (["ja"], {"policy": "open", "words": []}),
])
def test_bridge_policies(languages, expected):
    assert legal(languages=languages)["lowercase_bridge"] == expected


def test_bridge_closed_entries_join_and_empty_words_close():
    assert bridge(["en", "cs"], cs={"policy": "closed", "words": ["and", "a"]}) == \
        {"policy": "closed", "words": ["and", "a", "of", "the"]}  # file order: cs first
    assert bridge(["en"], en={"policy": "closed", "words": []}) == {"policy": "closed", "words": []}
    assert bridge(["en"], en={"policy": "open", "words": ["x"]}) == {"policy": "open", "words": []}
    assert bridge(["en"], en=["closed", ["of", "of"]]) == {"policy": "closed", "words": ["of"]}
    # a key given twice inside an entry: the later value counts
    text = BASE_FILES["legal-form-lowercase-bridge.json"].replace(
        '"en": {"policy": "closed"', '"en": {"policy": "open", "policy": "closed"')
    assert legal(files=with_files({"legal-form-lowercase-bridge.json": text}), languages=["en"])[
        "lowercase_bridge"]["policy"] == "closed"
    # an open entry ends the walk: a later broken entry is never read
    assert bridge(["de", "sv"], sv={"policy": "closed", "words": [""]}) == {"policy": "open", "words": []}


@pytest.mark.parametrize("entry, message", [
    ({"words": []}, "language en: missing field `policy`"),
    ({"policy": "Closed", "words": []}, "language en: unknown variant `Closed`, expected `open` or `closed`"),
    ({"policy": "closed", "words": ["of"], "note": "x"}, "language en: unknown field `note`, expected `words`"),
    ({"policy": "closed"}, "language en: missing field `words`"),
    ({"policy": "closed", "words": [""]}, "language en: words must be non-empty strings"),
    ({"policy": "closed", "words": [1]}, "language en: invalid type: integer `1`, expected a string"),
    (["open", ["of"]], "language en: invalid length"),
    (["closed"], "language en: invalid length 0, expected struct variant LowercaseBridgeEntry::Closed with 1 element"),
    (None, "language en: invalid type: null, expected internally tagged enum LowercaseBridgeEntry"),
    ("open", "language en: invalid type: string \"open\", expected internally tagged enum LowercaseBridgeEntry"),
])
def test_bridge_entry_errors(entry, message):
    files = with_files({"legal-form-lowercase-bridge.json": dict(BRIDGE, en=entry)})
    got = parse_error("legal-form-lowercase-bridge.json", files, languages=["en"])
    assert got.startswith(message), got
    assert " at line " not in got
    # out of scope: never read
    assert legal(files=files, languages=["ja"])["lowercase_bridge"] == {"policy": "open", "words": []}


def test_bridge_must_cover_every_manifest_language():
    entries = {k: v for k, v in BRIDGE.items() if k != "sv"}
    files = with_files({"legal-form-lowercase-bridge.json": entries})
    assert parse_error("legal-form-lowercase-bridge.json", files, languages=["en"]) == \
        "manifest language sv has no entry"
    # a "_" key still covers a manifest language of that name
    manifest = json.loads(BASE_FILES["manifest.json"])
    manifest["languages"]["_x"] = {}
    files = with_files({"manifest.json": manifest, "legal-form-lowercase-bridge.json": dict(BRIDGE, _x=7)})
    assert legal(files=files, languages=["en"])["lowercase_bridge"]["policy"] == "closed"


# ---------------------------------------------------------------- legal-form reader errors


@pytest.mark.parametrize("entry, message", [
    ({"heads": ["Agency"]}, "language en: missing field `complementHeads`"),
    ({"complementHeads": []}, "language en: missing field `heads`"),
    ([["Agency"]], "language en: invalid length 1, expected struct InstitutionalOrganizationData with 2 elements"),
    ([["A"], ["B"], ["C"]], "language en: invalid length 3, expected fewer elements in array"),
    ({"heads": "Agency", "complementHeads": []}, "language en: invalid type: string \"Agency\", expected a sequence"),
    ({"heads": ["Agency", "  "], "complementHeads": []}, "language en: heads must contain non-empty strings"),
    ({"heads": ["Agency"], "complementHeads": ["\u3000"]}, "language en: complementHeads must contain non-empty strings"),
])
def test_institutional_head_errors(entry, message):
    files = with_files({"institutional-organization-heads.json": {"en": entry}})
    assert parse_error("institutional-organization-heads.json", files) == message
    # not in scope: not read
    assert legal(files=files, languages=["de"])["institutional_heads"] == []


def test_institutional_entry_read_whole_keeps_the_later_value():
    text = '{"en": {"heads": [" "], "heads": ["Board"], "complementHeads": [], "complementHeads": ["Court"]}}'
    data = legal(files=with_files({"institutional-organization-heads.json": text}))
    assert data["institutional_heads"] == ["Board"] and data["institutional_complement_heads"] == ["Court"]


def test_institutional_heads_as_written():
    files = with_files({"institutional-organization-heads.json": {
        "en": {"heads": [" Agency ", "Board"], "complementHeads": ["Board"], "note": 1},
        "en-gb": {"heads": ["Board", "Court"], "complementHeads": ["Court", "Board"]},
        "_c": {"heads": []}}})
    data = legal(files=files)
    assert data["institutional_heads"] == [" Agency ", "Board", "Court"]
    assert data["institutional_complement_heads"] == ["Board", "Court"]


@pytest.mark.parametrize("value, message", [
    ("for", "language en: expected an array"),
    (["for", 1], "language en: expected non-empty strings"),
    (["for", " "], "language en: expected non-empty strings"),
])
def test_institutional_word_file_errors(value, message):
    name = "institutional-organization-complement-starters.json"
    files = with_files({name: {"_comment": "x", "en": value}})
    assert parse_error(name, files) == message
    assert legal(files=files, languages=["de"])["institutional_complement_starters"] == []


def test_institutional_word_files_join_languages_once():
    name = "institutional-organization-generic-name-words.json"
    files = with_files({name: {"en": [" the ", "a", "a"], "de": ["a", "der"], "_c": 5}})
    assert legal(files=files)["institutional_generic_words"] == [" the ", "a", "der"]


@pytest.mark.parametrize("name, text, message", [
    ("legal-form-rule-words.json", '{"partyConnectorWords": {}, "partyConnectorWords": {}}',
     "duplicate field `partyConnectorWords` at line 1"),
    ("legal-form-rule-words.json", '{"connectorWords": [1]}', "invalid type: integer `1`, expected a string"),
    ("legal-form-rule-words.json", '{"connectorWords": []} x', "trailing characters at line 1 column 24"),
    ("legal-form-rule-words.json", '"x"', "invalid type: string \"x\", expected struct LegalFormRuleWords"),
    ("language-scopes.json", '{"languages": {}, "languages": {}}', "duplicate field `languages`"),
    ("language-scopes.json", '{"languages": {"de": {"denyListCountries": [], "denyListCountries": []}}}',
     "duplicate field `denyListCountries`"),
    ("language-scopes.json", '{"languages": {"de": 1}}', "expected struct LegalFormLanguageScope"),
    ("legal-forms.json", '{"CZ": ["a.s."]', "EOF while parsing an object"),
    ("legal-forms.json", '[]', "invalid type: sequence, expected a JSON object"),
    ("legal-form-leading-clauses.json", '{"en": {}} {}', "trailing characters"),
    ("structural-single-cap-prefixes.json", '[]', "expected a JSON object"),
    ("sentence-verb-indicators.json", '{', "EOF while parsing an object"),
    ("connector-prose-heads.json", '5', "expected a JSON object"),
    ("generic-roles.json", '{"roles": [], "roles": []}', "duplicate field `roles`"),
])
def test_legal_form_parse_errors(name, text, message):
    got = parse_error(name, with_files({name: text}), enableLegalForms=False, enableTriggerPhrases=True)
    assert message in got, got


@pytest.mark.parametrize("name", [
    "legal-forms.json", "institutional-organization-heads.json", "legal-form-leading-clauses.json",
    "legal-form-rule-words.json", "language-scopes.json", "sentence-verb-indicators.json",
    "connector-prose-heads.json", "structural-single-cap-prefixes.json",
    "institutional-organization-complement-starters.json", "institutional-organization-complement-connectors.json",
    "institutional-organization-generic-name-words.json",
    "institutional-organization-prefix-generic-name-words.json", "legal-form-lowercase-bridge.json",
])
def test_legal_form_missing_files(name):
    # language-scopes.json is needed even without content languages
    assert error(with_files({name: None}), languages=["en"]) == f"missing embedded data file: {name}"
    assert error(with_files({name: None})) == f"missing embedded data file: {name}"


def test_legal_form_file_order():
    order = ["legal-form-leading-clauses.json", "legal-form-rule-words.json", "language-scopes.json",
             "sentence-verb-indicators.json", "connector-prose-heads.json", "structural-single-cap-prefixes.json",
             "institutional-organization-complement-starters.json",
             "institutional-organization-complement-connectors.json",
             "institutional-organization-generic-name-words.json",
             "institutional-organization-prefix-generic-name-words.json", "legal-form-lowercase-bridge.json"]
    for earlier, later in zip(order, order[1:]):
        files = with_files({earlier: "!", later: "!"})
        assert error(files, enableLegalForms=False, enableTriggerPhrases=True).startswith(
            f"failed to parse data file {earlier}: ")


def test_rule_words_with_only_connectors():
    files = with_files({"legal-form-rule-words.json": {"connectorWords": ["and"]}})
    data = legal(files=files)
    assert data["connector_words"] == [] and data["and_connector_words"] == []
    assert data["in_name_prepositions"] == data["company_suffix_words"] == data["comma_gated_direct_prefixes"] == []


def test_rule_words_in_array_form_and_copies_as_written():
    files = with_files({"legal-form-rule-words.json": [["AND", "&"], {"en": ["and"], "fr": "et"}, {"en": ["and", 4]},
                                                       [" of", "of", "of"], ["Bank"], []]})
    data = legal(files=files, languages=["en"])
    assert data["connector_words"] == ["and"]
    assert data["and_connector_words"] == ["and"]
    assert data["in_name_prepositions"] == [" of", "of", "of"]


# ---------------------------------------------------------------- coreference


def coreference(files=None, **switches):
    return assemble(files=files, pipeline_config=pipeline(enableCoreference=True, **switches))["coreference_data"]


def test_coreference_section():
    data = coreference()
    assert list(data) == ["definition_patterns", "role_stop_terms", "legal_form_aliases", "organization_suffixes",
                          "organization_determiners"]
    cs = json.loads(BASE_FILES["coreference.cs.json"])
    en = json.loads(BASE_FILES["coreference.en.json"])
    # cs, de (no file: skipped), en in manifest order
    assert data["definition_patterns"] == [{"pattern": cs[0]["pattern"], "flags": "gi"},
                                           {"pattern": en[0]["pattern"], "flags": "gi"},
                                           {"pattern": en[1]["pattern"], "flags": ""}]
    assert data["role_stop_terms"] == ["buyer", "lessor", "buyer"]
    assert data["legal_form_aliases"] == FIXTURE_NAMES
    assert data["organization_suffixes"] == longest_first(BUILT_IN)
    assert data["organization_determiners"] == DETERMINERS


@pytest.mark.parametrize("languages, patterns, determiners", [
    (["en"], 2, DETERMINERS[6:]),
    (["cs-CZ"], 1, DETERMINERS[4:6]),
    (["hu"], 0, []),
    (["es", "de"], 0, DETERMINERS[:3]),
])
def test_coreference_languages(languages, patterns, determiners):
    data = coreference(languages=languages)
    assert len(data["definition_patterns"]) == patterns
    assert data["organization_determiners"] == determiners
    assert data["role_stop_terms"] == ["buyer", "lessor", "buyer"]


def test_coreference_off_reads_nothing():
    files = with_files({"coreference-org-determiners.json": {"en": ["the\\s+firm"]}, "coreference.en.json": None})
    assert assemble(files=files, pipeline_config=pipeline())["coreference_data"] is None


def test_determiner_order_and_its_error():
    shuffled = {"_comment": "x", "en": DETERMINERS[6:], "cs": DETERMINERS[5:3:-1], "fr": DETERMINERS[3:4],
                "de": DETERMINERS[:1], "es": DETERMINERS[2:0:-1] + DETERMINERS[1:2]}
    data = coreference(files=with_files({"coreference-org-determiners.json": shuffled}))
    assert data["organization_determiners"] == DETERMINERS[:2] + DETERMINERS[1:]  # repeats kept, in order
    bad = dict(shuffled, fr=["la\\s+\"soci\u00e9t\u00e9\""])
    message = parse_error("coreference-org-determiners.json", with_files({"coreference-org-determiners.json": bad}),
                          enableCoreference=True, languages=["en"])  # fr is out of scope: still checked
    assert message == ('determiner fragment "la\\\\s+\\"soci\u00e9t\u00e9\\"" is not covered by the captured '
                       'localeCompare order; re-derive DETERMINER_LOCALE_ORDER')


def test_determiner_comment_keys_and_non_strings():
    files = with_files({"coreference-org-determiners.json": {
        "_comment": ["not\\s+checked"], "_note": ["zzz", DETERMINERS[0]], "en": [DETERMINERS[6], 5, None],
        "de": "x"}})
    assert coreference(files=files)["organization_determiners"] == [DETERMINERS[0], DETERMINERS[6], "zzz"]
    assert coreference(files=files, languages=["en"])["organization_determiners"] == [DETERMINERS[6]]


@pytest.mark.parametrize("name, text, message", [
    ("coreference.en.json", '{"pattern": "x"}', "invalid type: map, expected a sequence"),
    ("coreference.en.json", '[{"flags": "g"}]', "missing field `pattern`"),
    ("coreference.en.json", '[{"pattern": "a", "pattern": "b"}]', "duplicate field `pattern`"),
    ("coreference.en.json", '[[]]', "invalid length 0, expected struct CoreferenceRow with 2 elements"),
    ("manifest.json", '{"languages": {"en": {"coreference": true, "coreference": true}}}',
     "duplicate field `coreference`"),
    ("generic-roles.json", '{"roles": [1]}', "invalid type: integer `1`, expected a string"),
])
def test_coreference_parse_errors(name, text, message):
    assert message in parse_error(name, with_files({name: text}), enableCoreference=True, enableLegalForms=False)


def test_coreference_files_and_flags():
    manifest = json.loads(BASE_FILES["manifest.json"])
    manifest["languages"]["pt-br"]["coreference"] = True  # no file: skipped
    manifest["languages"]["de"]["coreference"] = None
    manifest["languages"]["en"]["coreference"] = False
    files = with_files({"manifest.json": manifest, "coreference.de.json": "broken"})
    assert len(coreference(files=files)["definition_patterns"]) == 1
    for name in ["coreference-org-determiners.json", "generic-roles.json"]:
        assert error(with_files({name: None}), enableCoreference=True) == f"missing embedded data file: {name}"


# ---------------------------------------------------------------- zones


def zone(files=None, **switches):
    return assemble(files=files, pipeline_config=pipeline(**switches))["zone_data"]


def test_zone_data_only_when_switched_on_explicitly():
    assert zone() is None
    assert zone(enableZoneClassification=False) is None
    assert zone(enableZoneClassification=None) is None
    # signing-clauses.json is read by the signing-place guards anyway
    broken = with_files({"section-headings.json": None,
                         "signing-clauses.json": {"patterns": [{"prepositions": 1, "guardPrefixPhrases": ["a"]}]}})
    assert zone(files=broken, enableZoneClassification=False) is None
    data = zone(enableZoneClassification=True)
    assert list(data) == ["section_heading_patterns", "signing_clauses"]
    assert data["section_heading_patterns"] == [{"pattern": r"^\s*(?:I\.|1\.)\s", "flags": ""},
                                                {"pattern": r"^\s*(?:Article|Art\.)\s*\d", "flags": "iu"}]
    assert data["signing_clauses"][0] == {"prefix": r"(?:V|Ve)\s+", "suffix": r"\s*,?\s*dne",
                                          "prepositions": ["nad", "pod", "u", "ve", "na"]}
    assert data["signing_clauses"][1]["prefix"] == "" and data["signing_clauses"][3]["suffix"] == ""
    assert data["signing_clauses"][2]["prepositions"] == []
    assert len(data["signing_clauses"]) == 5


@pytest.mark.parametrize("languages, prefixes", [
    (["de-AT"], [""]),
    (["cs", "en-GB"], [r"(?:V|Ve)\s+", r"(?:Signed|Executed)\s+in\s+"]),
    (["en-GB", "cs"], [r"(?:V|Ve)\s+", r"(?:Signed|Executed)\s+in\s+"]),
    (["pt-br"], []),
    ([" "], []),
    ([], [r"(?:V|Ve)\s+", "", r"(?:Fait\s+)?[Àà]\s+", r"(?:Signed|Executed)\s+in\s+", r"(?:W|We)\s+"]),
])
def test_signing_clauses_by_language(languages, prefixes):
    data = zone(enableZoneClassification=True, languages=languages)
    assert [c["prefix"] for c in data["signing_clauses"]] == prefixes
    assert len(data["section_heading_patterns"]) == 2


def test_signing_clause_without_lang_and_headings_in_array_form():
    files = with_files({"signing-clauses.json": {"patterns": [{"prefix": "P"}, {"lang": "EN", "suffix": "S"}]},
                        "section-headings.json": {"patterns": [["^x"], ["^y", "i"]]}})
    data = zone(files=files, enableZoneClassification=True, languages=[""])
    assert data["signing_clauses"] == [{"prefix": "P", "suffix": "", "prepositions": []}]
    assert data["section_heading_patterns"] == [{"pattern": "^x", "flags": ""}, {"pattern": "^y", "flags": "i"}]
    data = zone(files=files, enableZoneClassification=True, languages=["en"])
    assert data["signing_clauses"] == [{"prefix": "", "suffix": "S", "prepositions": []}]


@pytest.mark.parametrize("name, text, message", [
    ("section-headings.json", '{"patterns": [{"flags": "i"}]}', "missing field `re`"),
    ("section-headings.json", '{"patterns": [], "patterns": []}', "duplicate field `patterns`"),
    ("section-headings.json", '{"patterns": [{"re": "x", "flags": null}]}', "invalid type: null, expected a string"),
    ("signing-clauses.json", '{"patterns": [{"prepositions": [1]}]}', "invalid type: integer `1`, expected a string"),
    ("signing-clauses.json", '{"patterns": [{"lang": "en", "lang": "de"}]}', "duplicate field `lang`"),
])
def test_zone_parse_errors(name, text, message):
    assert message in parse_error(name, with_files({name: text}), enableZoneClassification=True)


def test_zone_missing_files():
    for name in ["section-headings.json", "signing-clauses.json"]:
        assert error(with_files({name: None}), enableZoneClassification=True) == f"missing embedded data file: {name}"
    # headings are read first; the zone view of the clauses reads what the guards do not
    clauses = {"patterns": [{"prepositions": 1, "guardPrefixPhrases": ["a"]}]}
    assert error(with_files({"section-headings.json": None, "signing-clauses.json": clauses}),
                 enableZoneClassification=True) == "missing embedded data file: section-headings.json"
    assert "invalid type: integer `1`, expected a sequence" in parse_error(
        "signing-clauses.json", with_files({"signing-clauses.json": clauses}), enableZoneClassification=True)


# ---------------------------------------------------------------- signature data

SIGNATURE = {
    "_comment": "x",
    "labels": {"en": ["by", "name"], "de": ["von"]},
    "personValueLabels": {"en": ["name"], "de": ["name", "Name"], "pt": ["nome"]},
    "personListLabels": {"en": ["signatories"], "pt-br": ["signatários"]},
    "personValueLabelOmissions": {"hu": "none"},
    "witnessPhrases": {"en": ["in witness whereof"]},
    "nameParticles": {"und": ["d'", "d\u2019"], "de": ["von", "zu"], "nl": ["van", "von"], "_c": ["x"]},
    "postNominalSuffixes": {"en": ["jr", "phd"]},
    "organizationSuffixes": {"pt-br": ["Ltda"], "en-us": ["Inc"], "en": ["Inc", "Ltd"]},
    "formFieldLabels": {"en": ["name", "title"], "de": ["Titel"]},
    "contactFieldLabels": {"en": ["email"], "sv": ["e-post"]},
    "signatureStampPhrases": {"en": ["signed by"], "cs": ["podepsáno"]},
    "imageStubPrefixes": {"und": ["[img", "[logo"], "en": "skipped"},
}
SIGNATURE_KEYS = ["labels", "person_value_labels", "person_list_labels", "party_role_name_evidence",
                  "witness_phrases", "name_particles", "post_nominal_suffixes", "organization_suffixes",
                  "form_field_labels", "contact_field_labels", "signature_stamp_phrases", "image_stub_prefixes"]


def signature(languages=DROP, dictionaries=None, files=None):
    files = files or with_files({"signature-detection.json": SIGNATURE})
    return assemble(files=files, pipeline_config=pipeline(languages=languages),
                    dictionaries=dictionaries)["signature_data"]


def test_signature_section_every_language():
    data = signature()
    assert list(data) == SIGNATURE_KEYS
    assert data == {
        "labels": ["by", "name", "von"], "person_value_labels": ["name", "Name", "nome"],
        "person_list_labels": ["signatories", "signatários"], "party_role_name_evidence": "",
        "witness_phrases": ["in witness whereof"], "name_particles": ["d'", "d\u2019", "von", "zu", "van", "x"],
        "post_nominal_suffixes": ["jr", "phd"], "organization_suffixes": ["Ltda", "Inc", "Ltd"],
        "form_field_labels": ["name", "title", "Titel"], "contact_field_labels": ["email", "e-post"],
        "signature_stamp_phrases": ["signed by", "podepsáno"], "image_stub_prefixes": ["[img", "[logo"],
    }


def test_signature_scoped_lists():
    de = signature(languages=["de"])
    assert de["person_value_labels"] == ["name", "Name"]
    assert de["person_list_labels"] == [] and de["contact_field_labels"] == []
    assert de["form_field_labels"] == ["Titel"]
    assert de["labels"] == ["by", "name", "von"]  # every language
    assert de["organization_suffixes"] == ["Ltda", "Inc", "Ltd"]
    assert signature(languages=["pt-BR"])["person_list_labels"] == ["signatários"]
    assert signature(languages=[])["contact_field_labels"] == ["email", "e-post"]
    # the shared fixture file has only form-field labels: the other lists are empty
    base = assemble(pipeline_config=pipeline())["signature_data"]
    assert base["form_field_labels"] == ["name", "title", "nome"] and base["labels"] == []


@pytest.mark.parametrize("groups, evidence", [
    ({"a": ["Anne", "anna"], "b": ["Bob"]}, "0,4:anna3,1:e0,3:bob"),
    ({"x": ["zoë", "zoé"]}, "0,4:zoé2,2:ë"),
    ({"x": ["abcdefghijkl"]}, "0,c:abcdefghijkl"),
    ({"x": ["ANNA", "anna", "", "Anna"], "y": []}, "0,4:anna"),
    ({"x": ["ab", "abc", "b"]}, "0,2:ab2,1:c0,1:b"),
    ({"x": ["İx"]}, "0,4:i\u0307x"),
    ({}, ""),
])
def test_name_evidence_encoding(groups, evidence):
    assert signature(dictionaries={"firstNames": groups})["party_role_name_evidence"] == evidence


def reference_evidence(names):
    """The evidence text, written the simple way: byte-sorted distinct lowercase tokens, front coded."""
    tokens = sorted({n.lower().encode() for n in names if n.lower()})
    out, prev = [], b""
    for t in tokens:
        p = 0
        while p < min(len(t), len(prev)) and t[p] == prev[p]:
            p += 1
        while p > 0 and any(p < len(x) and x[p] & 0xC0 == 0x80 for x in (t, prev)):
            p -= 1
        out.append(f"{p:x},{len(t) - p:x}:".encode() + t[p:])
        prev = t
    return b"".join(out).decode()


def test_name_evidence_matches_the_reference_on_generated_names():
    rng = random.Random(35)
    alphabet = "aAbBeéÉèëzZžŽßẞİıİΣσς日本😀 -'"
    names = ["".join(rng.choice(alphabet) for _ in range(rng.randint(0, 7))) for _ in range(3000)]
    groups = {"g1": names[:1500], "g2": names[1500:]}
    assert signature(dictionaries={"firstNames": groups})["party_role_name_evidence"] == reference_evidence(names)


def test_name_evidence_sorts_by_bytes_and_uses_hex_counts():
    names = ["b" * 20, "é", "z", "a" + "x" * 300]
    evidence = signature(dictionaries={"firstNames": {"x": names}})["party_role_name_evidence"]
    assert evidence == "0,12d:a" + "x" * 300 + "0,14:" + "b" * 20 + "0,1:z0,2:é"


def test_name_evidence_without_dictionaries_or_first_names():
    assert signature(dictionaries={"surnames": {"x": ["Novák"]}})["party_role_name_evidence"] == ""
    # the pipeline's own dictionaries are used when the argument is absent
    files = with_files({"signature-detection.json": SIGNATURE})
    config = assemble(files=files, pipeline_config=pipeline(dictionaries={"firstNames": {"x": ["Eva"]}}))
    assert config["signature_data"]["party_role_name_evidence"] == "0,3:eva"
    config = assemble(files=files, pipeline_config=pipeline(dictionaries={"firstNames": {"x": ["Eva"]}}),
                      dictionaries={"firstNames": {"x": ["Ola"]}})
    assert config["signature_data"]["party_role_name_evidence"] == "0,3:ola"


def test_name_evidence_token_limit():
    names = [f"n{i:06d}" for i in range(500_000)]
    evidence = signature(dictionaries={"firstNames": {"a": names}})["party_role_name_evidence"]
    assert evidence.startswith("0,7:n0000006,1:16,1:2") and evidence.count(":") == 500_000
    for extra in ["", "n000000", "another"]:
        message = assembly_error(files=with_files({"signature-detection.json": SIGNATURE}),
                                 pipeline_config=pipeline(), dictionaries={"firstNames": {"a": names, "b": [extra]}})
        assert message == "invalid dictionary data for firstNames: source evidence exceeds token limit"


def test_name_evidence_byte_limit():
    limit = 8_388_608
    # 100,000 ASCII tokens of 74 bytes, measured with a reference encoder
    letters = "abcdefghijklmnopqrstuvwxyz"
    stems = [a + b + c + d for a in letters for b in letters for c in letters for d in letters][:100_000]
    tokens = [s + "x" * 70 for s in stems]
    def encode(ts):
        out, prev = [], b""
        for t in sorted(set(x.encode() for x in ts)):
            p = 0
            while p < min(len(t), len(prev)) and t[p] == prev[p]:
                p += 1
            out.append(f"{p:x},{len(t) - p:x}:".encode() + t[p:])
            prev = t
        return b"".join(out)
    size = len(encode(tokens))
    assert size < limit
    # a final token "~" + padding that sorts last and shares nothing brings the text to the limit exactly
    pad = limit - size
    tail_len = pad - len(f"0,{pad:x}:")
    while len(f"0,{tail_len:x}:") + tail_len != pad:
        tail_len -= 1
    exact = tokens + ["~" * tail_len]
    assert len(encode(exact)) == limit
    files = with_files({"signature-detection.json": SIGNATURE})
    config = assemble_json(files=files, pipeline_config=pipeline(), dictionaries={"firstNames": {"a": exact}})
    assert len(json.loads(config)["signature_data"]["party_role_name_evidence"].encode()) == limit
    over = tokens + ["~" * (tail_len + 1)]
    assert assembly_error(files=files, pipeline_config=pipeline(), dictionaries={"firstNames": {"a": over}}) == \
        "invalid dictionary data for firstNames: encoded evidence exceeds byte limit"


@pytest.mark.parametrize("text, message", [
    ('{"labels": {"en": ["by"]}, "labels": {}}', "duplicate field `labels`"),
    ('{"labels": []}', "invalid type: sequence, expected a JSON object"),
    ('{} {}', "trailing characters"),
])
def test_signature_parse_errors(text, message):
    assert message in parse_error("signature-detection.json", with_files({"signature-detection.json": text}))


def test_signature_missing_file():
    assert error(with_files({"signature-detection.json": None})) == \
        "missing embedded data file: signature-detection.json"


# ---------------------------------------------------------------- monetary and date data


def sections(files=None, **switches):
    config = assemble(files=files, pipeline_config=pipeline(**switches))
    return config["monetary_data"], config["date_data"]


@pytest.mark.parametrize("switches, money, dates", [
    (dict(enableTriggerPhrases=True, labels=["person"]), True, False),
    (dict(enableRegex=True, labels=["person"]), False, False),
    (dict(enableRegex=True, labels=["monetary amount", "date"]), True, True),
    (dict(enableRegex=True, labels=["Monetary amount", "Date"]), False, False),
    (dict(enableRegex=True), True, True),
    (dict(enableRegex=True, labels=["date"]), False, True),
    (dict(), False, False),
])
def test_monetary_and_date_gates(switches, money, dates):
    monetary, date = sections(**switches)
    assert (monetary is not None) == money
    assert (date is not None) == dates


def test_closed_gates_read_no_file():
    files = with_files({"currencies.json": None, "amount-words.json": None, "date-months.json": "!",
                        "date-month-lowercase-ambiguities.json": None})
    assert sections(files=files, enableRegex=True, labels=["person"]) == (None, None)


def test_monetary_section():
    monetary, _ = sections(enableRegex=True)
    assert list(monetary) == ["currencies", "amount_words"]
    assert monetary["currencies"] == {"codes": ["CZK", "EUR"], "symbols": ["€", "$"],
                                      "local_names": ["Kč", "Euro", "euros", "EUR", ""]}
    assert list(monetary["amount_words"]) == ["written_amount_patterns", "number_words", "magnitude_suffixes",
                                              "share_quantity_terms"]
    assert monetary["amount_words"] == {
        "written_amount_patterns": [{"keywords": ["slovy"]}, {"keywords": ["in words"]}],
        "number_words": [{"words": ["one", "two"], "joiners": ["and"]}],
        "magnitude_suffixes": [{"words": ["million"], "abbreviations_case_insensitive": ["bn"],
                                "abbreviations_case_sensitive": ["M"], "abbreviations_attached": ["m"]},
                               {"words": ["mil"], "abbreviations_case_insensitive": [],
                                "abbreviations_case_sensitive": [], "abbreviations_attached": []}],
        "share_quantity_terms": [{"modifiers": ["ordinary"], "nouns": ["shares"]}],
    }


@pytest.mark.parametrize("languages, counts", [
    (["de"], [0, 0, 0, 0]),
    (["en-GB"], [1, 1, 1, 1]),
    (["cs"], [1, 0, 0, 0]),
    (["pt"], [0, 0, 0, 0]),
    (["pt-BR"], [0, 0, 1, 0]),
    ([" "], [2, 1, 2, 1]),
])
def test_amount_words_by_language(languages, counts):
    monetary, _ = sections(enableRegex=True, languages=languages)
    words = monetary["amount_words"]
    assert [len(words[k]) for k in words] == counts
    assert monetary["currencies"]["codes"] == ["CZK", "EUR"]  # never scoped


def test_amount_words_records_pass_as_written():
    files = with_files({"amount-words.json": {"patterns": [{"lang": "en"}, {"lang": "en", "keywords": ["", " x "]}],
                                              "magnitudeSuffixes": [["en", ["k"], ["a"], ["B"], ["c"]]]}})
    monetary, _ = sections(files=files, enableTriggerPhrases=True)
    words = monetary["amount_words"]
    assert words["written_amount_patterns"] == [{"keywords": []}, {"keywords": ["", " x "]}]
    assert words["number_words"] == [] and words["share_quantity_terms"] == []
    assert words["magnitude_suffixes"] == [{"words": ["k"], "abbreviations_case_insensitive": ["a"],
                                            "abbreviations_case_sensitive": ["B"], "abbreviations_attached": ["c"]}]


@pytest.mark.parametrize("text, message", [
    ('{"patterns": [{"keywords": []}]}', "missing field `lang`"),
    ('{"patterns": [], "patterns": []}', "duplicate field `patterns`"),
    ('{"patterns": [{"lang": "en", "keywords": [1]}]}', "invalid type: integer `1`, expected a string"),
    ('{"patterns": [[]]}', "invalid length 0, expected struct WrittenAmountPattern with 2 elements"),
    ('{"numberWords": [[]]}', "invalid length 0, expected struct NumberWords with 3 elements"),
    ('{"magnitudeSuffixes": [[]]}', "invalid length 0, expected struct MagnitudeSuffix with 5 elements"),
    ('{"shareQuantityTerms": [[]]}', "invalid length 0, expected struct ShareQuantityTerm with 3 elements"),
    ('{} x', "trailing characters at line 1 column 4"),
])
def test_amount_words_parse_errors(text, message):
    got = parse_error("amount-words.json", with_files({"amount-words.json": text}), enableTriggerPhrases=True)
    assert message in got, got


def test_monetary_missing_files_in_order():
    assert error(with_files({"currencies.json": None, "amount-words.json": None}), enableTriggerPhrases=True) == \
        "missing embedded data file: currencies.json"
    assert error(with_files({"amount-words.json": None}), enableTriggerPhrases=True) == \
        "missing embedded data file: amount-words.json"


DATE_FILES = {
    "date-months.json": {"_comment": "x", "pt": ["janeiro", "fev."], "en": ["may", "ma.", "jun.", "june", "May", "may"],
                         "de": "März", "cs": 7, "nl": ["mei", "m\U0001F600"]},
    "date-month-lowercase-ambiguities.json": {"en": ["may"], "fr": ["mars", "ma"], "en-gb": ["mar"]},
}


def test_date_section():
    files = with_files(DATE_FILES)
    _, date = sections(files=files, enableRegex=True, enableTriggerPhrases=True)
    assert list(date) == ["month_names_by_language", "lowercase_month_ambiguities", "year_words_by_language"]
    assert date["month_names_by_language"] == {"cs": [], "de": ["März"], "en": ["may", "jun.", "june", "May", "may"],
                                               "nl": ["mei", "m\U0001F600"], "pt": ["janeiro", "fev."]}
    assert list(date["month_names_by_language"]) == ["cs", "de", "en", "nl", "pt"]
    assert date["lowercase_month_ambiguities"] == {"en": ["may"], "en-gb": ["mar"], "fr": ["mars"]}
    assert date["year_words_by_language"]["fr"] == ["année", "an"]
    assert list(date["year_words_by_language"]) == sorted(date["year_words_by_language"])
    _, date = sections(files=files, enableRegex=True)
    assert date["year_words_by_language"] == {}


@pytest.mark.parametrize("languages, months, years", [
    (["pt"], ["pt"], ["pt"]),
    (["pt-BR"], ["pt"], ["pt"]),
    (["en-GB"], ["en"], ["en"]),
    (["EN"], ["en"], ["en"]),
])
def test_date_languages(languages, months, years):
    _, date = sections(files=with_files(DATE_FILES), enableRegex=True, enableTriggerPhrases=True, languages=languages)
    assert list(date["month_names_by_language"]) == months
    assert list(date["year_words_by_language"]) == years


def test_date_repeated_key_keeps_the_later_list():
    files = with_files({"date-months.json": '{"en": ["january"], "en": ["february"]}'})
    _, date = sections(files=files, enableRegex=True)
    assert date["month_names_by_language"] == {"en": ["february"]}


@pytest.mark.parametrize("changes, switches, message", [
    ({"date-months.json": None}, {}, "missing embedded data file: date-months.json"),
    ({"date-month-lowercase-ambiguities.json": None}, {}, "missing embedded data file: date-month-lowercase-ambiguities.json"),
    ({"year-words.json": None}, {"enableTriggerPhrases": True}, "missing embedded data file: year-words.json"),
    ({"date-month-lowercase-ambiguities.json": "[]"}, {},
     "failed to parse data file date-month-lowercase-ambiguities.json: invalid type: sequence, expected a JSON object"),
])
def test_date_errors(changes, switches, message):
    assert error(with_files(changes), enableRegex=True, **switches).startswith(message)


# ---------------------------------------------------------------- the assembled configuration at work

MONEY_ROW = {"pattern": {"kind": "regex", "pattern": r"\bEUR\s?\d[\d,.]*"}, "label": "monetary amount", "score": 0.9}
TEXT = ("This Agreement is made by and between Acme Holdings Ltd and Baltic Timber SIA.\n"
        "The price is EUR 25,000 (in words: twenty-five thousand euros), payable on 12 May 2024.\n"
        "Signed by:\nName: John Smith\nTitle: Director\n")


def found(signature_file=SIGNATURE, **switches):
    files = with_files({"signature-detection.json": signature_file})
    config_json = assemble_json(files=files, regex_rows=REGEX_ROWS + [MONEY_ROW],
                                pipeline_config=pipeline(enableRegex=True, languages=["en"], **switches),
                                dictionaries={"firstNames": {"en": ["John"]}})
    search = _native.PreparedSearch(config_json)
    result = json.loads(search.redact_static_entities_json(TEXT, None))
    return {(e["label"], e["text"], e["source"]) for e in result["resolved_entities"]}


def test_prepared_search_finds_organisation_signature_date_and_amount():
    entities = found()
    assert ("organization", "Acme Holdings Ltd", "legal-form") in entities
    assert ("organization", "Baltic Timber SIA", "legal-form") in entities  # a suffix only the rule file knows
    assert ("date", "12 May 2024", "regex") in entities
    assert ("monetary amount", "EUR 25,000 (in words: twenty-five thousand euros)", "regex") in entities
    assert any(label == "person" and text == "John Smith" for label, text, _ in entities)


def test_prepared_search_depends_on_the_assembled_sections():
    without_labels = dict(SIGNATURE, labels={}, personValueLabels={}, formFieldLabels={})
    assert not any(text == "John Smith" for _, text, _ in found(without_labels))
    entities = found(enableLegalForms=False)
    assert not any(label == "organization" for label, _, _ in entities)
    # the written-amount keyword comes from the amount-words file
    words = json.loads(BASE_FILES["amount-words.json"])
    words["patterns"] = []
    files = with_files({"signature-detection.json": SIGNATURE, "amount-words.json": words})
    config_json = assemble_json(files=files, regex_rows=REGEX_ROWS + [MONEY_ROW],
                                pipeline_config=pipeline(enableRegex=True, languages=["en"]))
    result = json.loads(_native.PreparedSearch(config_json).redact_static_entities_json(TEXT, None))
    amounts = [e["text"] for e in result["resolved_entities"] if e["label"] == "monetary amount"]
    assert amounts == ["EUR 25,000"]


def test_all_sections_assemble_and_build():
    config_json = assemble_json(regex_rows=REGEX_ROWS + [MONEY_ROW],
                                pipeline_config=pipeline(enableRegex=True, enableTriggerPhrases=True,
                                                         enableCoreference=True, enableZoneClassification=True),
                                dictionaries={"firstNames": {"en": ["John", "Jana"]}})
    config = json.loads(config_json)
    for key in ["legal_form_data", "coreference_data", "zone_data", "signature_data", "monetary_data", "date_data"]:
        assert config[key] is not None, key
    search = _native.PreparedSearch(config_json)
    result = json.loads(search.redact_static_entities_json(TEXT, None))
    assert result["resolved_entities"]
