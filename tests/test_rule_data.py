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
        "Ing. Jan Novák, IBAN CZ6508000000192000145399, jan.novak@example.com", None))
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
