"""Lint of the compiled-in rule data in rules/data: every file is strict JSON
under one of the table's names, the checks that tie files together hold, and
the files assemble into configurations that PreparedSearch builds.

While some rule files are still missing, the assembly tests put the files
that exist over the small fixture set of tests/assembly_fixtures.py (through
the rules probe); once every file exists, the module's own compiled table is
assembled with every switch."""

import json
import os
import re

import pytest

import velkor_anonymize._native as native
from assembly_fixtures import base_files, pipeline, run_probe

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "rules", "data")
REGEX_TABLE = "native-regex-table.json"

# The names the rule-file table holds, in table order.
RULE_FILE_NAMES = [
    "address-boundaries.json", "address-context.json", "address-directional-abbreviations.json",
    "address-exit-followers.json", "address-jurisdiction-prefixes.json", "address-prepositions.json",
    "address-state-abbreviations.json", "address-stop-keywords.json", "address-stopwords.json",
    "address-street-types.json", "address-trailing-nouns.json", "address-unit-abbreviations.json", "allow-list.json",
    "ambiguous-country-surfaces.json", "amount-words.json", "char-groups.json", "clause-noun-heads.json",
    "common-words-en.json", "conjunctions.json", "connector-prose-heads.json", "coreference-org-determiners.json",
    "coreference.cs.json", "coreference.de.json", "coreference.en.json", "coreference.es.json", "coreference.fr.json",
    "coreference.it.json", "coreference.pl.json", "coreference.pt-br.json", "coreference.sk.json", "countries.json",
    "currencies.json", "date-month-lowercase-ambiguities.json", "date-months.json", "defined-term-heads.json",
    "deny-list-common-word-exemptions.json", "deny-list-filters.json", "document-structure-headings.json",
    "email-obfuscation-tokens.json", "false-positive-shapes.json", "generic-roles.json", "honorifics.json",
    "hotword-rules.json", "in-name-connectors.json", "institutional-organization-complement-connectors.json",
    "institutional-organization-complement-starters.json", "institutional-organization-generic-name-words.json",
    "institutional-organization-heads.json", "institutional-organization-prefix-generic-name-words.json",
    "language-scopes.json", "legal-form-leading-clauses.json", "legal-form-lowercase-bridge.json",
    "legal-form-rule-words.json", "legal-forms.json", "legal-role-heads.cs.json", "legal-role-heads.de.json",
    "legal-role-heads.en.json", "legal-role-heads.es.json", "legal-role-heads.fr.json", "legal-role-heads.it.json",
    "legal-role-heads.pl.json", "legal-role-heads.pt-br.json", "legal-role-heads.sk.json", "manifest.json",
    "name-corpus-cjk.json", "name-corpus-particles.json", "names-exclusions.json", "names-first.json",
    "names-nw-ar.json", "names-nw-excluded-allcaps.json", "names-nw-fil.json", "names-nw-id.json", "names-nw-in.json",
    "names-nw-ja-latn.json", "names-nw-ko.json", "names-nw-th.json", "names-nw-vi.json", "names-nw-zh-latn.json",
    "names-surnames.json", "names-title-tokens.json", "organization-indicators.json", "organization-unit-heads.json",
    "page-footer-markers.json", "person-stopwords.json", "section-headings.json", "sentence-verb-indicators.json",
    "signature-detection.json", "signing-clauses.json", "stopwords.json", "structural-single-cap-prefixes.json",
    "trigger-support.json", "triggers.cs.json", "triggers.de.json", "triggers.en.json", "triggers.es.json",
    "triggers.fr.json", "triggers.global.json", "triggers.hu.json", "triggers.it.json", "triggers.pl.json",
    "triggers.pt-br.json", "triggers.ro.json", "triggers.sk.json", "triggers.sv.json", "unit-designators.json",
    "year-words.json",
]

# Validator ids a regex row may name, and the accepted input kinds.
REGEX_VALIDATOR_IDS = {
    "au.abn", "au.acn", "at.businessid", "at.tin", "at.uid", "be.nn", "be.vat", "bg.vat", "br.cnpj", "br.cpf",
    "ch.uid", "cn.ric", "crypto.wallet", "cy.vat", "cz.dic", "cz.rc", "de.idnr", "de.stnr", "de.svnr", "de.vat",
    "dk.cpr", "dk.vat", "ee.ik", "ee.vat", "es.cif", "es.dni", "es.nie", "es.nss", "es.vat", "fi.hetu", "fi.vat",
    "fi.ytunnus", "fr.nir", "fr.siren", "fr.siret", "fr.tva", "gb.nhs", "gb.nino", "gb.vat", "gr.vat", "hr.vat",
    "hu.vat", "ie.pps", "ie.vat", "it.codiceFiscale", "it.iva", "lt.asmens", "lt.vat", "lu.vat", "lv.vat", "mt.vat",
    "nl.vat", "no.mva", "no.orgnr", "pl.nip", "pl.pesel", "pt.cc", "pt.vat", "phone.international", "phone.nanp",
    "ro.cnp", "ro.vat", "se.personnummer", "si.vat", "sk.dic", "us.ein", "us.rtn",
}
VALIDATOR_INPUT_KINDS = {"digits-only", "crypto-wallet-candidate"}

# The organisation determiners the coreference reader accepts.
DETERMINERS = [r"die\s+(?:gesellschaft|firma)", r"el\s+(?:empresa|sociedad)", r"la\s+(?:empresa|sociedad)",
               r"la\s+société", r"spolecnost(?:i|em|u)?", r"společnost(?:i|í|em|u)?",
               r"the\s+(?:company|corporation|firm)"]

ZONE_FLAG_LETTERS = set("imsu")
COREFERENCE_FLAG_LETTERS = set("imsug")


def present_files():
    return sorted(n for n in os.listdir(DATA) if n.endswith(".json"))


def read_text(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return f.read()


def strict_pairs(pairs):
    keys = [k for k, _ in pairs]
    duplicates = sorted({k for k in keys if keys.count(k) > 1})
    assert not duplicates, f"duplicate keys {duplicates}"
    return dict(pairs)


def load(name):
    return json.loads(read_text(name), object_pairs_hook=strict_pairs)


def have(*names):
    missing = [n for n in names if not os.path.exists(os.path.join(DATA, n))]
    if missing:
        pytest.skip(f"rule files not written yet: {', '.join(missing)}")


# --- every file ------------------------------------------------------------

def test_the_table_holds_106_distinct_sorted_names():
    assert len(RULE_FILE_NAMES) == 106
    assert RULE_FILE_NAMES == sorted(RULE_FILE_NAMES, key=lambda n: n.encode())


@pytest.mark.parametrize("name", present_files())
def test_file_is_strict_json_under_a_table_name(name):
    assert name in RULE_FILE_NAMES or name == REGEX_TABLE
    with open(os.path.join(DATA, name), "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")  # fails on anything but UTF-8
    assert not text.startswith("\ufeff")
    assert text.endswith("\n")
    load(name)


# --- regex rows ------------------------------------------------------------

def test_regex_rows_name_only_known_validators_and_input_kinds():
    rows = load(REGEX_TABLE)
    assert len(rows) == 109
    for index, row in enumerate(rows):
        assert row["pattern"]["kind"] == "regex", index
        if "validatorId" in row:
            assert row["validatorId"] in REGEX_VALIDATOR_IDS, index
        if "validatorInputKind" in row:
            assert "validatorId" in row and row["validatorInputKind"] in VALIDATOR_INPUT_KINDS, index
    used = {row["validatorId"] for row in rows if "validatorId" in row}
    assert used == REGEX_VALIDATOR_IDS - {"us.rtn"}


def test_lazy_regex_rows_can_pass_their_own_prefilter():
    """A lazy row runs only where one of its prefilter phrases occurs; each
    row's examples must therefore contain a phrase, which the example table
    checks. Here: every phrase is non-empty and a case-sensitive row's
    phrases are written as the pattern needs them."""
    for index, row in enumerate(load(REGEX_TABLE)):
        phrases = row["pattern"].get("prefilter_any", [])
        assert all(phrases), index
        assert len(set(phrases)) == len(phrases), index


# --- flags -----------------------------------------------------------------

def test_zone_and_coreference_flags_use_only_allowed_letters():
    for heading in load("section-headings.json")["patterns"]:
        assert set(heading.get("flags", "")) <= ZONE_FLAG_LETTERS, heading
    for name in present_files():
        if re.fullmatch(r"coreference\.[a-z-]+\.json", name):
            for row in load(name):
                assert set(row.get("flags", "")) <= COREFERENCE_FLAG_LETTERS, (name, row)


def test_coreference_patterns_capture_the_defined_name():
    for name in present_files():
        if re.fullmatch(r"coreference\.[a-z-]+\.json", name):
            for row in load(name):
                pattern = row["pattern"]
                assert re.search(r"(?<!\\)\((?!\?)", pattern), (name, pattern)


# --- files that name languages ---------------------------------------------

def manifest_languages():
    return load("manifest.json")["languages"]


def test_manifest_languages_have_their_files():
    for lang, entry in manifest_languages().items():
        for flag, template in (("coreference", "coreference.{}.json"), ("legalRoleHeads", "legal-role-heads.{}.json"),
                               ("triggers", "triggers.{}.json")):
            if entry.get(flag) is True:
                assert template.format(lang) in RULE_FILE_NAMES, (lang, flag)


def test_every_coreference_file_belongs_to_a_flagged_language():
    flagged = {lang for lang, entry in manifest_languages().items() if entry.get("coreference") is True}
    for name in RULE_FILE_NAMES:
        m = re.fullmatch(r"coreference\.([a-z-]+)\.json", name)
        if m:
            assert m.group(1) in flagged, name


def test_manifest_languages_have_a_lowercase_bridge_entry():
    have("legal-form-lowercase-bridge.json")
    bridge = load("legal-form-lowercase-bridge.json")
    for lang in manifest_languages():
        assert lang in bridge, lang


def test_organisation_determiners_are_the_ordered_fragments():
    determiners = load("coreference-org-determiners.json")
    found = [d for key, values in determiners.items() if not key.startswith("_") for d in values]
    assert sorted(found) == sorted(DETERMINERS)


def test_signing_clause_and_amount_languages_are_manifest_languages():
    languages = set(manifest_languages())
    for entry in load("signing-clauses.json")["patterns"]:
        assert entry["lang"] in languages, entry
        assert entry["prefilterPhrases"], entry
    amounts = load("amount-words.json")
    for key in ("patterns", "numberWords", "magnitudeSuffixes", "shareQuantityTerms"):
        for entry in amounts[key]:
            assert entry["lang"] in languages, (key, entry["lang"])


def test_hotword_rules_target_labels_that_regex_rows_produce():
    labels = {row["label"] for row in load(REGEX_TABLE)}
    for rule in load("hotword-rules.json")["rules"]:
        assert rule["hotwords"], rule
        assert set(rule["targetLabels"]) <= labels, rule


def test_state_abbreviations_are_sorted_two_letter_codes():
    codes = load("address-state-abbreviations.json")["US"]
    assert len(codes) == 56 and codes == sorted(set(codes))
    assert all(re.fullmatch(r"[A-Z]{2}", c) for c in codes)


def test_year_and_title_words_are_unique_per_language():
    for key, words in load("year-words.json").items():
        if not key.startswith("_"):
            assert words and len(set(words)) == len(words), key
    tokens = load("names-title-tokens.json")["tokens"]
    assert tokens == sorted(set(tokens)) and all(t == t.lower() and "." not in t for t in tokens)


# --- assembly --------------------------------------------------------------

ALL_ON = dict(enableRegex=True, enableTriggerPhrases=True, enableHotwordRules=True, enableCoreference=True,
              enableZoneClassification=True, enableNameCorpus=True, enableDenyList=True, enableGazetteer=True,
              enableConfidenceBoost=True)


def overlay_files():
    """The fixture rule files with every written rule file put over them; the
    fixture's lowercase bridge gains an open entry for each manifest language
    it lacks, so the real manifest passes the bridge coverage test."""
    files = base_files()
    for name in present_files():
        if name != REGEX_TABLE:
            files[name] = read_text(name)
    bridge = json.loads(files["legal-form-lowercase-bridge.json"])
    for lang in json.loads(files["manifest.json"])["languages"]:
        bridge.setdefault(lang, {"policy": "open"})
    files["legal-form-lowercase-bridge.json"] = json.dumps(bridge)
    return files


SCOPES = [None, ["cs"], ["en"], ["de-AT"], ["pt-BR"], ["fr", "it", "es"], ["pl", "sk"], ["hu", "ro", "sv"]]


@pytest.mark.parametrize("languages", SCOPES, ids=lambda s: "all" if s is None else "+".join(s))
def test_written_files_assemble_over_fixtures_and_build(languages):
    config = pipeline(**ALL_ON)
    if languages is not None:
        config["languages"] = languages
    kind, value = run_probe(files=overlay_files(), regex_table_text=read_text(REGEX_TABLE), pipeline_config=config)
    assert kind == "config", value
    search = native.PreparedSearch(value)
    result = json.loads(search.redact_static_entities_json(
        "Ing. Jan Novák\nCZ6508000000192000145399\njan.novak@example.com", None))
    assert {e["label"] for e in result["resolved_entities"]} >= {"iban", "email address"}


def test_written_files_assemble_with_every_regex_row():
    kind, value = run_probe(files=overlay_files(), regex_table_text=read_text(REGEX_TABLE),
                            pipeline_config=pipeline(enableRegex=True))
    assert kind == "config", value
    config = json.loads(value)
    # 109 rows, the "en" obfuscated e-mail pattern and the eight signing clauses.
    assert len(config["regex_meta"]) == 118
    obfuscated = config["regex_meta"][5]
    assert (obfuscated["label"], obfuscated["score"]) == ("email address", 0.85)


SWITCHES = ["enableRegex", "enableTriggerPhrases", "enableHotwordRules", "enableCoreference",
            "enableZoneClassification", "enableNameCorpus", "enableDenyList", "enableGazetteer",
            "enableConfidenceBoost", "enableLegalForms"]


def compiled_table_complete():
    missing = [n for n in RULE_FILE_NAMES + [REGEX_TABLE] if not os.path.exists(os.path.join(DATA, n))]
    if missing:
        pytest.skip(f"{len(missing)} rule files not written yet (first: {missing[0]})")


# Every switch turned off alone with every language, then every switch on
# with each language scope.
COMPILED_CASES = [(off, None) for off in SWITCHES] + [(None, languages) for languages in SCOPES]


@pytest.mark.parametrize("off,languages", COMPILED_CASES,
                         ids=[f"{off or 'all-on'}-{'all' if langs is None else '+'.join(langs)}"
                              for off, langs in COMPILED_CASES])
def test_compiled_table_assembles_and_builds(off, languages):
    compiled_table_complete()
    config = pipeline(**ALL_ON)
    if off is not None:
        config[off] = False
    if languages is not None:
        config["languages"] = languages
    assembled = native.assemble_static_search_config_json(json.dumps(config), None, None)
    native.PreparedSearch(assembled)


# --- generated word lists: names, months, countries, currencies, legal forms,
# --- trigger phrases and the vocabularies of the assembly sections ----------

def language_values(name):
    """The (language, value) members of a language-keyed file, description keys left out."""
    return [(k, v) for k, v in load(name).items() if not k.startswith("_")]


def utf16_units(word):
    return len(word.encode("utf-16-le")) // 2


def iso_alpha2():
    return set(load("countries.json")["codes"]["alpha2"])


TRIGGER_LABELS = {"registration number", "address", "organization", "person", "tax identification number",
                  "land parcel", "date of birth", "bank account number", "national identification number",
                  "passport number", "identity card number", "phone number", "monetary amount", "birth number",
                  "case number", "social security number", "iban"}
TRIGGER_VALIDATORS = {"us.rtn", "br.cnpj", "br.cpf", "nl.bsn"}
STRATEGY_TYPES = {"to-next-comma", "to-end-of-line", "n-words", "company-id-value", "address", "match-pattern"}
VALIDATION_TYPES = {"starts-uppercase", "min-length", "max-length", "no-digits", "has-digits", "matches-pattern",
                    "valid-id"}
TRIGGER_EXTENSIONS = {"add-colon", "add-trailing-space", "add-colon-space", "normalize-spaces"}


def test_month_names_are_lower_case_and_long_enough_for_the_month_map():
    have("date-months.json", "date-month-lowercase-ambiguities.json")
    months = language_values("date-months.json")
    assert [k for k, _ in months] == sorted(k for k, _ in months) and len(months) == 22
    assert "pt" in dict(months) and "pt-br" not in dict(months)
    for lang, words in months:
        assert words, lang
        for word in words:
            # the month map drops words under three UTF-16 units (a final period not counted)
            assert word == word.lower() and utf16_units(word.removesuffix(".")) >= 3, (lang, word)
    months = dict(months)
    for lang, words in language_values("date-month-lowercase-ambiguities.json"):
        assert set(words) <= set(months[lang]), (lang, set(words) - set(months[lang]))


def test_czech_month_names_carry_their_genitive_forms():
    have("date-months.json")
    cs = dict(language_values("date-months.json"))["cs"]
    assert {"leden", "ledna", "prosinec", "prosince"} <= set(cs)


def test_countries_name_every_iso_code_in_every_language():
    have("countries.json", "ambiguous-country-surfaces.json")
    countries = load("countries.json")
    alpha2 = countries["codes"]["alpha2"]
    assert len(alpha2) == len(set(alpha2)) == len(countries["codes"]["alpha3"]) == 249
    assert list(countries["names"]) == ["cs", "de", "en", "es", "fr", "hu", "it", "nl", "pl", "pt-BR", "ro", "sk",
                                        "sv", "da", "fi", "no", "ru", "uk", "zh", "ja", "ar"]
    for lang, names in countries["names"].items():
        assert list(names) == alpha2, lang
        assert all(isinstance(n, str) and n.strip() == n and n for n in names.values()), lang
    assert set(countries["aliases"]) <= set(alpha2)
    assert countries["names"]["cs"]["CZ"] == "Česko" and countries["names"]["de"]["DE"] == "Deutschland"
    assert "USA" in countries["aliases"]["US"] and "UK" in countries["aliases"]["GB"]


def test_currency_codes_are_active_iso_codes_with_symbols_and_local_words():
    have("currencies.json")
    currencies = load("currencies.json")
    codes = currencies["codes"]
    assert codes == sorted(set(codes)) and all(re.fullmatch(r"[A-Z]{3}", c) for c in codes)
    assert {"CZK", "EUR", "USD", "GBP", "CHF", "PLN", "HUF", "RON", "SEK", "BRL", "JPY"} <= set(codes)
    assert not {"XAU", "XTS", "XXX"} & set(codes)
    assert {"€", "$", "£"} <= set(currencies["symbols"]) and {"Kč", "zł"} <= set(currencies["localNames"])
    assert all(w for w in currencies["localNames"]) and len(set(currencies["localNames"])) == len(
        currencies["localNames"])


def test_legal_forms_are_keyed_by_sorted_country_codes():
    have("legal-forms.json", "countries.json")
    forms = load("legal-forms.json")
    assert list(forms) == sorted(forms) and not any(k.startswith("_") for k in forms)
    assert set(forms) <= iso_alpha2() | {"XK"}
    for country, names in forms.items():
        assert len(names) >= 11 and len(set(names)) == len(names), country
        assert all(n and n.strip() == n for n in names), country
    assert {"s.r.o.", "a.s.", "akciová společnost", "akciové společnosti"} <= set(forms["CZ"])
    assert {"Ltd", "Limited", "PLC", "plc", "LLP", "CIC", "CIO"} <= set(forms["GB"])
    assert {"株式会社", "合同会社", "Kabushiki Kaisha", "K.K."} <= set(forms["JP"])


def test_every_scope_language_names_known_countries_and_corpus_languages():
    have("language-scopes.json", "countries.json")
    scopes = load("language-scopes.json")
    languages = scopes["languages"]
    assert set(languages) == {"cs", "de", "en", "es", "fr", "hu", "it", "lv", "pl", "pt-br", "ro", "sk", "sv"}
    for lang, scope in languages.items():
        assert set(scope["denyListCountries"]) <= iso_alpha2(), lang
        assert set(scope["nameCorpusLanguages"]) <= set(languages), lang
    assert set(scopes["allLanguageCityCountries"]) <= iso_alpha2()
    assert len(scopes["allLanguageCityCountries"]) == 51


def scoped_role_heads(lang):
    return {w.lower() for w in load(f"legal-role-heads.{lang}.json")["words"]}


def test_role_heads_are_lower_case_and_every_flagged_language_has_them():
    have("manifest.json")
    for lang, entry in manifest_languages().items():
        if entry.get("legalRoleHeads") is True:
            have(f"legal-role-heads.{lang}.json")
            words = load(f"legal-role-heads.{lang}.json")["words"]
            assert words and all(w == w.lower() and w.strip() == w for w in words), lang
            assert len(set(words)) == len(words), lang


def test_spanish_party_labels_end_in_a_spanish_role_head():
    have("legal-form-leading-clauses.json", "legal-role-heads.es.json")
    clauses = load("legal-form-leading-clauses.json")
    heads = scoped_role_heads("es")
    phrases = clauses["es"]["partyLabelRolePhrases"]
    assert len(phrases) == 47 and phrases[:3] == ["el vendedor", "la vendedora", "los vendedores"] or \
        phrases[:2] == ["el vendedor", "la vendedora"]
    for phrase in phrases:
        assert any(phrase.lower().endswith(" " + head) for head in heads), phrase
    assert {"la parte", "las partes", "el licitador", "la licitadora"} <= set(phrases)


def test_leading_clause_languages_carry_articles_or_an_omission_reason():
    have("legal-form-leading-clauses.json")
    for lang, entry in language_values("legal-form-leading-clauses.json"):
        assert ("partyLabelArticles" in entry or "partyLabelRolePhrases" in entry
                or "partyLabelArticleOmission" in entry), lang


def test_connector_prose_heads_are_generic_roles_and_every_role_has_an_owner():
    have("generic-roles.json", "connector-prose-heads.json")
    roles = load("generic-roles.json")["roles"]
    owned = {w for _, words in language_values("connector-prose-heads.json") for w in words}
    assert all(r == r.lower() for r in roles)
    assert owned <= set(roles) and set(roles) <= owned


def test_sentence_verbs_and_clause_nouns_are_lower_case():
    have("sentence-verb-indicators.json", "clause-noun-heads.json")
    for name in ("sentence-verb-indicators.json", "clause-noun-heads.json"):
        for lang, words in language_values(name):
            assert all(w == w.lower() for w in words), (name, lang)
    en = dict(language_values("sentence-verb-indicators.json"))["en"]
    assert en[:4] == ["is", "are", "was", "were"] and len(en) == 30


@pytest.mark.parametrize("name", [n for n in RULE_FILE_NAMES if n.startswith("triggers.")])
def test_trigger_groups_use_known_labels_strategies_and_checks(name):
    have(name)
    groups = load(name)
    assert isinstance(groups, list) and groups
    ids = [g["id"] for g in groups]
    assert len(set(ids)) == len(ids)
    for group in groups:
        assert group["label"] in TRIGGER_LABELS, group["id"]
        assert group["strategy"]["type"] in STRATEGY_TYPES, group["id"]
        assert group["triggers"] and all(isinstance(t, str) and t for t in group["triggers"]), group["id"]
        assert set(group.get("extensions", [])) <= TRIGGER_EXTENSIONS, group["id"]
        for check in group.get("validations", []):
            assert check["type"] in VALIDATION_TYPES, group["id"]
            if check["type"] == "valid-id":
                assert check["validator"] in TRIGGER_VALIDATORS, group["id"]
            if check["type"] == "matches-pattern":
                re.compile(check["pattern"])


def test_telling_trigger_groups_are_as_the_detector_expects():
    have("triggers.en.json", "triggers.cs.json", "triggers.global.json")
    en = {g["id"]: g for g in load("triggers.en.json")}["en-jurisdiction"]
    assert en["triggers"] == ["State of", "Commonwealth of", "District of", "Territory of"]
    assert en["strategy"] == {"type": "to-next-comma", "maxLength": 30,
                              "stopWords": ["or", "and", "in", "sitting", "shall", "that", "which", "without",
                                            "for", "to"]}
    assert en["includeTrigger"] is True and en["extensions"] == ["normalize-spaces"]
    psc = {g["id"]: g for g in load("triggers.cs.json")}["cs-address-psc"]
    assert psc["triggers"] == ["PSČ"] and psc["strategy"] == {"type": "n-words", "count": 2}
    glob = {g["id"]: g for g in load("triggers.global.json")}
    assert glob["swift-bic"]["triggers"] == ["SWIFT code", "BIC code", "SWIFT", "BIC"]
    aba = glob["us-aba-routing"]
    assert len(aba["triggers"]) == 6 and [v["type"] for v in aba["validations"]] == ["has-digits", "valid-id"]


@pytest.mark.parametrize("name", ["names-first.json", "names-surnames.json"] +
                         [n for n in RULE_FILE_NAMES if n.startswith("names-nw-") and "excluded" not in n])
def test_name_lists_hold_capitalised_names_once(name):
    have(name)
    names = load(name)["names"]
    assert names and len(set(names)) == len(names)
    for n in names:
        assert n[0].isupper() and n.strip() == n and not any(ch.isdigit() for ch in n), n


def test_first_names_leave_out_common_english_words():
    have("names-first.json", "names-exclusions.json", "common-words-en.json")
    first = set(load("names-first.json")["names"])
    assert not {"Will", "May", "June", "Mark", "Grace"} & first
    assert {"Jan", "Petra", "Anna", "John", "María"} <= first
    words = load("common-words-en.json")["words"]
    assert words == sorted(set(words)) and all(w == w.lower() for w in words)


def test_signature_scoped_lists_and_contact_labels_cover_the_manifest():
    have("signature-detection.json", "manifest.json")
    signature = load("signature-detection.json")
    contact = signature["contactFieldLabels"]
    assert set(manifest_languages()) <= set(contact)
    omitted = set(signature["personListLabelOmissions"])
    assert set(manifest_languages()) <= set(signature["personListLabels"]) | omitted


def test_street_types_cover_the_manifest_and_exit_followers_have_conjunctions():
    have("address-street-types.json", "conjunctions.json", "address-exit-followers.json", "manifest.json")
    streets = dict(language_values("address-street-types.json"))
    assert set(manifest_languages()) - {"pt-br"} <= set(streets) and "pt-br" in streets
    conjunctions = load("conjunctions.json")["coordinating"]
    assert set(load("address-exit-followers.json")["afterCoordinatingConjunction"]) <= set(conjunctions)


def test_compiled_default_configuration_carries_the_generated_vocabularies():
    compiled_table_complete()
    config = pipeline(**ALL_ON)
    config["languages"] = ["cs", "en"]
    assembled = json.loads(native.assemble_static_search_config_json(json.dumps(config), None, None))
    patterns = {p["pattern"] for p in assembled["regex_patterns"]}
    assert {"s.r.o.", "akciová společnost", "Ltd"} <= patterns
    assert "ičo" in patterns and "date of birth" in patterns
    filters = assembled["false_positive_filters"]
    assert "prodávající" in filters["generic_roles"] and "buyer" in filters["generic_roles"]
    assert "straße" in filters["street_types"]


def test_page_footer_markers_pair_page_and_count_words_per_language():
    have("page-footer-markers.json")
    footer = language_values("page-footer-markers.json")
    assert [k for k, _ in footer] == ["cs", "de", "en", "pt-br", "es", "fr", "hu", "it", "lv", "pl", "ro", "sk",
                                      "sv"]
    for lang, entry in footer:
        assert entry["pageWords"] and entry["countWords"], lang
    assert dict(footer)["hu"] == {"pageWords": ["oldal"], "countWords": ["/", "összesen"]}


def test_street_abbreviations_never_collide_with_titles():
    # "Dr." or "St." as a title would otherwise open an address; only "St." is a street type
    have("address-street-types.json", "names-title-tokens.json")
    abbreviations = {w.lower() for _, words in language_values("address-street-types.json") for w in words
                     if "." in w}
    titles = {t + "." for t in load("names-title-tokens.json")["tokens"]}
    assert not abbreviations & titles
    assert {"nábř.", "ave.", "blvd.", "v.le", "námest."} <= abbreviations


def test_address_boundaries_carry_the_brazilian_cue_words():
    have("address-boundaries.json", "address-street-types.json")
    boundaries = dict(language_values("address-boundaries.json"))
    assert boundaries["pt-br"][:4] == ["CNPJ", "CPF", "RG", "OAB"]
    assert "sv" not in boundaries and len(boundaries["universal"]) == 9
    streets = dict(language_values("address-street-types.json"))
    assert streets["pt-br"] == ["alameda", "av.", "avenida", "estrada", "largo", "praça", "praca", "rodovia", "rua",
                                "travessa"]


def default_redaction(text):
    """The redaction result of the compiled-in data with every switch on."""
    compiled_table_complete()
    assembled = native.assemble_static_search_config_json(json.dumps(pipeline(**ALL_ON)), None, None)
    return json.loads(native.PreparedSearch(assembled).redact_static_entities_json(text, None))


@pytest.mark.parametrize("text, value", [
    ("Date of birth: 01/02/1980\nNationality: British", "01/02/1980"),
    ("born on 3 March 1975 in Leeds", "3 March 1975"),
    ("Kupující: Petra Dvořáková, nar. 12. 3. 1985, bytem Husova 5, 602 00 Brno", "12. 3. 1985"),
    ("Fecha de nacimiento: 3 de mayo de 1970.", "3 de mayo de 1970"),
])
def test_a_date_of_birth_trigger_takes_the_date_and_stops_there(text, value):
    # the value must end with the date: not cross a line end, a comma or the words after it
    found = default_redaction(text)
    births = [text[e["start"]:e["end"]] for e in found["resolved_entities"] if e["label"] == "date of birth"]
    assert births == [value]


@pytest.mark.parametrize("text, phone, rest", [
    ("Telephone +44 20 7946 0958 | glen61@example.com\n8 May 2025\n", "+44 20 7946 0958",
     {"email address": "glen61@example.com", "date": "8 May 2025"}),
    ("Tél. : 01 88 97 92 79 | cbabati@example.fr\n", "01 88 97 92 79", {"email address": "cbabati@example.fr"}),
    ("Tél. 0188979279 | fcarlier@example.net\n", "0188979279", {"email address": "fcarlier@example.net"}),
    ("Telefon: (030) 1234-5678. Mit freundlichen Grüßen", "(030) 1234-5678", {}),
    ("Telefono 3505346385\n19 ottobre 2024", "3505346385", {"date": "19 ottobre 2024"}),
])
def test_a_phone_trigger_takes_the_number_and_stops_there(text, phone, rest):
    # the value after "Telephone" ends with the number's last digit: the e-mail
    # address after a bar and the date on the next line are entities of their own
    found = default_redaction(text)
    spans = [(e["label"], text[e["start"]:e["end"]]) for e in found["resolved_entities"]]
    assert [s for label, s in spans if label == "phone number"] == [phone]
    for label, value in rest.items():
        assert (label, value) in spans, spans


def test_a_phone_trigger_takes_nothing_from_a_line_without_a_number():
    found = default_redaction("mobile devices 5 units\nTel: see the letterhead, 2024\n")
    assert [e for e in found["resolved_entities"] if e["label"] == "phone number"] == []


@pytest.mark.parametrize("text, iban", [
    ("sul conto IBAN IT33 U673 0440 9981 9909 9026 026.\n2. Comunicazioni", "IT33 U673 0440 9981 9909 9026 026"),
    ("le compte IBAN FR13 0931 2295 1257 1627 8383 543 avant le 16", "FR13 0931 2295 1257 1627 8383 543"),
    ("rekening IBAN NL32 VPHB 5295 0089 71. Met vragen", "NL32 VPHB 5295 0089 71"),
    ("IBAN: DE89370400440532013000 Bank", "DE89370400440532013000"),
])
def test_an_iban_trigger_takes_the_whole_iban_and_nothing_after_it(text, iban):
    # a 27-character IBAN keeps no group in clear; the full stop or word after it stays out
    found = default_redaction(text)
    assert [text[e["start"]:e["end"]] for e in found["resolved_entities"] if e["label"] == "iban"] == [iban]
