"""Fixture rule files for configuration assembly, and the probe that
assembles with them.

The module compiles its rule files in, so tests that need rule files of their
own go through build/cpp/rules/vk_rules_probe (built with the C++ tests), which
runs the same assembly over a table given on standard input. The configuration
it returns is fed to the module's PreparedSearch like any other.
"""

import copy
import json
import os
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROBE = os.environ.get("VK_RULES_PROBE", os.path.join(ROOT, "build", "cpp", "rules", "vk_rules_probe"))


class AssemblyError(Exception):
    """The assembly failed; str() is the error's display text."""


def _j(value):
    return json.dumps(value, ensure_ascii=False)


# Rows of the built-in regex table (patterns of the shipped rows where the
# rows are known): iban, e-mail, phone, birth number, address, date, DE VAT.
REGEX_ROWS = [
    {"pattern": {"kind": "regex",
                 "pattern": r"\b[A-Z]{2}\d{2}\s?[\dA-Z]{4}\s?[\dA-Z]{4}\s?[\dA-Z]{4}\s?[\dA-Z]{4}\s?[\dA-Z]{0,14}\b"},
     "label": "iban", "score": 1},
    {"pattern": {"kind": "regex",
                 "pattern": r"(?<![\p{L}\p{N}\p{M}_!#$%&'*+/=?^`{|}~.@\-])(?:[\p{L}\p{N}_!#$%&'*+/=?^`{|}~-][\p{L}\p{N}\p{M}_!#$%&'*+/=?^`{|}~-]*(?:\.[\p{L}\p{N}_!#$%&'*+/=?^`{|}~-][\p{L}\p{N}\p{M}_!#$%&'*+/=?^`{|}~-]*)*)@[\p{L}\p{N}](?:[\p{L}\p{N}\p{M}-]{0,61}[\p{L}\p{N}\p{M}])?(?:\.[\p{L}\p{N}](?:[\p{L}\p{N}\p{M}-]{0,61}[\p{L}\p{N}\p{M}])?)+(?![\p{L}\p{N}\p{M}_@-])",
                 "lazy": True, "prefilter_any": ["@"], "prefilter_case_insensitive": False},
     "label": "email address", "score": 1},
    {"pattern": {"kind": "regex",
                 "pattern": r"(?:\+|\b00)(?:[^\S\n]|[.\-])?[1-9]\d{0,2}(?:(?:[^\S\n]|[.\-])?(?:\(\d{1,4}\)|\d{1,4})){2,5}\b"},
     "label": "phone number", "score": 1, "validatorId": "phone.international", "minByteLength": 7},
    {"pattern": {"kind": "regex", "pattern": r"\b\d{6}/\d{3,4}\b"},
     "label": "birth number", "score": 1, "validatorId": "cz.rc"},
    {"pattern": {"kind": "regex", "pattern": r"\b\d{3}[^\S\n]\d{2}\b"}, "label": "address", "score": 0.7},
    {"pattern": {"kind": "regex", "pattern": r"\b\d{1,2}\.\s?\d{1,2}\.\s?\d{4}\b"}, "label": "date", "score": 1},
    {"pattern": {"kind": "regex", "pattern": r"(?<!\w)DE[\s\-./]?\d{9}(?!\w)", "lazy": True,
                 "prefilter_any": ["DE"], "prefilter_case_insensitive": False,
                 "prepared_artifact_policy": "omit"},
     "label": "tax identification number", "score": 0.95, "validatorId": "de.vat"},
]

SIGNING_CLAUSES = {
    "_comment": "fixture",
    "patterns": [
        {"lang": "cs", "prefix": r"(?:V|Ve)\s+", "suffix": r"\s*,?\s*dne", "prepositions": ["nad", "pod", "u", "ve", "na"],
         "prefilterPhrases": ["dne"], "guardPrefixPhrases": ["v", "Ve", "V"], "guardSuffixPhrases": ["dne"]},
        {"lang": "de", "prefix": "", "suffix": r"\s*,\s*den", "prepositions": ["am", "an", "im"],
         "prefilterPhrases": ["den"], "guardPrefixPhrases": [""], "guardSuffixPhrases": ["den"]},
        {"lang": "fr", "prefix": r"(?:Fait\s+)?[Àà]\s+", "suffix": r"\s*,?\s*le",
         "prefilterPhrases": ["À ", "à "], "guardPrefixPhrases": ["fait à", "à"], "guardSuffixPhrases": ["le"]},
        {"lang": "en", "prefix": r"(?:Signed|Executed)\s+in\s+", "suffix": "",
         "prefilterPhrases": ["Signed in", "Executed in"],
         "guardPrefixPhrases": ["signed in", "executed in"], "guardSuffixPhrases": [""]},
        {"lang": "pl", "prefix": r"(?:W|We)\s+", "suffix": r"\s*,?\s*dnia", "prepositions": ["nad"],
         "guardPrefixPhrases": ["w"], "guardSuffixPhrases": []},
    ],
}

HOTWORD_RULES = {
    "_comment": "fixture",
    "rules": [
        {"hotwords": ["rodné číslo", "birth number"], "targetLabels": ["birth number"], "scoreAdjustment": 0.25,
         "proximityBefore": 60, "proximityAfter": 60},
        {"hotwords": ["narozen", "born", "née"], "targetLabels": ["date"], "scoreAdjustment": 0.15,
         "reclassifyTo": "date of birth", "proximityBefore": 60, "proximityAfter": 60},
        {"hotwords": ["článek", "section"], "targetLabels": ["date", "address"], "scoreAdjustment": -0.3,
         "reclassifyTo": None, "proximityBefore": 30, "proximityAfter": 10},
    ],
}

MANIFEST = {
    "_comment": "fixture",
    "languages": {
        "cs": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "de": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "en": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "pt-br": {"triggers": True, "legalRoleHeads": True},
        "hu": {"triggers": True},
        "sv": {"triggers": False, "legalRoleHeads": None},
    },
}

TRIGGERS = {
    "cs": [
        {"id": "cs-address-psc", "triggers": ["PSČ"], "label": "address", "strategy": {"type": "n-words", "count": 2},
         "extensions": ["add-colon", "add-trailing-space"]},
        {"id": "cs-ico", "triggers": ["IČO", "IČ", "IČO"], "label": "registration number",
         "strategy": {"count": 1, "type": "n-words"}, "validations": [{"type": "has-digits"}],
         "includeTrigger": None},
    ],
    "en": [
        {"id": "en-jurisdiction", "triggers": ["State of", "District of"], "label": "address",
         "strategy": {"type": "to-next-comma", "maxLength": 30, "stopWords": ["or", "and"]},
         "validations": [{"type": "starts-uppercase"}], "extensions": ["normalize-spaces"], "includeTrigger": True},
    ],
    "hu": [],
    "global": [
        {"id": "swift-bic", "triggers": ["SWIFT", "BIC code"], "label": "bank account number",
         "strategy": {"type": "n-words", "count": 1}, "extensions": ["add-colon", "unknown-extension"],
         "validations": [{"type": "matches-pattern", "pattern": "^[A-Z]{4}/[A-Z]{2}$", "flags": "mig"}]},
    ],
}

YEAR_WORDS = {"_comment": "fixture", "cs": ["rok", "roku"], "sk": ["rok", "rokom"], "de": ["Jahr"], "en": ["year"],
              "fr": ["année", "an"], "pt": ["ano"], "nl": ["jaar"], "ro": ["an", "anul"]}

ROLE_HEADS = {
    "cs": {"_comment": "x", "words": ["Prodávající", "kupující", ""]},
    "de": {"words": ["käufer", "verkäufer"]},
    "en": {"words": ["buyer", "seller", "Buyer", "kupující"]},
}

BASE_FILES = {
    "email-obfuscation-tokens.json": _j({"en": {"atTokens": ["at"], "dotTokens": ["dot"]}}),
    "signing-clauses.json": _j(SIGNING_CLAUSES),
    "hotword-rules.json": _j(HOTWORD_RULES),
    "manifest.json": _j(MANIFEST),
    "triggers.cs.json": _j(TRIGGERS["cs"]),
    "triggers.en.json": _j(TRIGGERS["en"]),
    "triggers.hu.json": _j(TRIGGERS["hu"]),
    "triggers.global.json": _j(TRIGGERS["global"]),
    "year-words.json": _j(YEAR_WORDS),
    "legal-role-heads.cs.json": _j(ROLE_HEADS["cs"]),
    "legal-role-heads.de.json": _j(ROLE_HEADS["de"]),
    "legal-role-heads.en.json": _j(ROLE_HEADS["en"]),
    "address-boundaries.json": _j({"_comment": "x", "en": ["phone"], "universal": ["www"]}),
    "address-stop-keywords.json": _j({"_comment": "x", "cs": ["IČO", "číslo účtu"], "de": ["steuernummer"],
                                      "en": ["iban"], "pl": ["iban"], "es": []}),
    "address-street-types.json": _j({"_comment": "x", "de": ["Straße", "Strasse"], "en": ["Avenue", "street"],
                                     "fr": ["avenue"], "pt-br": ["rua", 7, "avenida"]}),
    "conjunctions.json": _j({"_comment": "x", "coordinating": {"en": ["and", "or"]}}),
    "address-exit-followers.json": _j({"afterCoordinatingConjunction": {"en": ["at", "via"]}}),
    "stopwords.json": _j(["the", "anna", "of", "the"]),
    "allow-list.json": _j({"words": ["ACME", "ACME"]}),
    "person-stopwords.json": _j({"words": ["Dear", "dear"], "cs": ["Vážený"], "_comment": ["skipped"]}),
    "defined-term-heads.json": _j({"en": ["Agreement", "period"], "de": ["Vertrag"]}),
    "address-trailing-nouns.json": _j({"en": ["day"]}),
    "address-stopwords.json": _j({"words": ["floor"]}),
    "address-jurisdiction-prefixes.json": _j({"en": ["State of", "district of"]}),
    "false-positive-shapes.json": _j({"addressComponentTerms": {"cs": ["č.p."]}}),
    "generic-roles.json": _j({"roles": ["buyer", "lessor", "buyer"]}),
    "page-footer-markers.json": _j({"_comment": "x",
                                    "de": {"pageWords": ["Seite", "Seiten"], "countWords": ["von"]},
                                    "en": {"pageWords": ["page"], "countWords": ["of", "total"]},
                                    "fr": {"pageWords": ["page"], "countWords": ["sur", "total"]},
                                    "hu": {"pageWords": ["oldal"], "countWords": ["/"]},
                                    "lv": {"countWords": ["no"]}}),
    "clause-noun-heads.json": _j({"de": ["Vertrag"], "en": ["Lease"]}),
    "organization-unit-heads.json": _j({"cs": ["odbor", "Úřad"]}),
    "document-structure-headings.json": _j({"en": ["Annex", "exhibit"], "de": ["Anlage", "anlage"]}),
    "unit-designators.json": _j({"en": ["suite", "apt"]}),
    "in-name-connectors.json": _j({"en": ["of", "and"], "symbol": ["&"]}),
    "address-unit-abbreviations.json": _j({"und": ["no."], "en": ["apt.", "ste."], "de": ["whg."]}),
    "address-directional-abbreviations.json": _j({"en": ["N", "S"]}),
    "trigger-support.json": _j({"_comment": "x",
                                "phoneExtensionLabels": {"en": ["extension", "ext", "x"]},
                                "numberMarkers": {"und": ["nº", "№"], "en": ["no", "n."], "pl": ["nr"]},
                                "numberLabels": {"und": ["nº"], "en": ["no", "no."], "pl": ["nr", "nr."]}}),
    "currencies.json": _j({"_comment": "x", "codes": ["CZK", "EUR"], "symbols": ["€", "$"],
                           "localNames": ["Kč", "Euro", "euros", "EUR", ""]}),
    "signature-detection.json": _j({"_comment": "x",
                                    "formFieldLabels": {"en": ["name", "title"], "pt": ["nome"], "de": ["name"]},
                                    "personValueLabelOmissions": {"hu": "none"}}),
}


# Name, scope, deny-list, name-corpus, country and address-context rule files.
NAME_FILES = {
    "language-scopes.json": _j({"_comment": "x", "allLanguageCityCountries": ["AT"],
                                "languages": {"cs": {"nameCorpusLanguages": ["cs", "sk"], "denyListCountries": ["CZ", "SK"]},
                                              "sk": {"nameCorpusLanguages": ["sk", "cs"], "denyListCountries": ["SK", "CZ"]},
                                              "de": {"nameCorpusLanguages": ["de"], "denyListCountries": ["DE", "AT", "CH"]},
                                              "en": {"nameCorpusLanguages": ["en"],
                                                     "denyListCountries": ["US", "GB", "CA", "AU", "IE"]},
                                              "lv": {"denyListCountries": ["LV"]},
                                              "pt-br": {"nameCorpusLanguages": ["pt-br"], "denyListCountries": ["BR"]}}}),
    "address-state-abbreviations.json": _j({"_comment": "x", "US": ["AK", "AL", "CA", "NY"]}),
    "names-first.json": _j({"names": ["Jan", "Petra", "Will", "Jan"]}),
    "names-surnames.json": _j({"names": ["Novák", "Smith", "Brown", "Green"]}),
    "names-title-tokens.json": _j({"tokens": ["dr", "ing", "mr", "prof"]}),
    "names-exclusions.json": _j({"words": ["agreement", "annex"]}),
    "common-words-en.json": _j({"words": ["the", "Green", "will", "green"]}),
    "names-nw-in.json": _j({"names": ["Rajesh", "Priya"]}),
    "names-nw-ar.json": _j({"names": ["Ahmed", "Fatima"]}),
    "names-nw-ja-latn.json": _j({"names": ["Hiroshi"]}),
    "names-nw-ko.json": _j({"names": ["Minjun"]}),
    "names-nw-zh-latn.json": _j({"names": ["Wei", "Ahmed"]}),
    "names-nw-th.json": _j({"names": ["Somchai"]}),
    "names-nw-vi.json": _j({"names": ["Nguyen"]}),
    "names-nw-fil.json": _j({"names": ["Jose"]}),
    "names-nw-id.json": _j({"names": ["Budi"]}),
    "names-nw-excluded-allcaps.json": _j({"words": ["API", "ADD", "API"]}),
    "deny-list-filters.json": _j({"en": {"definedTermCues": ["means", "shall mean"],
                                         "sentenceStarters": ["The", "this", "the"]}}),
    "date-months.json": _j({"_comment": "x", "cs": ["leden"], "en": ["january", "May", "june"]}),
    "deny-list-common-word-exemptions.json": _j({"words": ["citizens"]}),
    "name-corpus-cjk.json": _j({"_comment": "x", "zh": {"nonPersonTerms": ["中国", "公司"], "surnameStarters": ["王", "李"]},
                                "ja": {"nonPersonTerms": ["日本"], "surnameStarters": ["山", "李"]},
                                "ko": {"nonPersonTerms": ["韩国"], "surnameStarters": ["金"]}}),
    "name-corpus-particles.json": _j({"_comment": "x",
                                      "ar": {"connectors": ["bin", "al"], "hyphenatedPrefixes": ["al", "el"]},
                                      "in": {"relationConnectors": ["s/o", "d/o"]},
                                      "ja-latn": {"suffixes": ["san", "sama"]}}),
    "organization-indicators.json": _j({"_comment": "x", "en": ["Group", "Company", "Ltd"], "de": ["GmbH", "Group"]}),
    "ambiguous-country-surfaces.json": _j({"_comment": "x", "words": ["Man", "island"]}),
    "countries.json": _j({"_comment": "x", "codes": {"alpha2": ["CZ"], "alpha3": ["CZE"]},
                          "names": {"en": {"CZ": "Czechia", "IM": "Isle of Man", "IS": "Iceland", "RU": "Russia",
                                           "CI": "Côte d\u2019Ivoire"},
                                    "cs": {"CZ": "Česko", "IS": "Island", "RU": "Rusko"}},
                          "aliases": {"CZ": ["Czech Republic"], "RU": ["Russia", "russia"], "US": ["USA"]}}),
    "address-prepositions.json": _j({"_comment": "x", "address": {"cs": ["nad", "pod", "u"], "de": ["Am", "am"]},
                                     "temporal": {"_comment": "x", "en": ["from", "to"]}}),
    "address-context.json": _j({"bareHouseStopwords": {"en": ["Section", "section", "Annex"], "cs": ["Příloha"]}}),
}
BASE_FILES.update(NAME_FILES)


# Legal-form, coreference, zone, signature, money and date rule files.
DETERMINERS = [r"die\s+(?:gesellschaft|firma)", r"el\s+(?:empresa|sociedad)", r"la\s+(?:empresa|sociedad)",
               r"la\s+société", r"spolecnost(?:i|em|u)?", r"společnost(?:i|í|em|u)?",
               r"the\s+(?:company|corporation|firm)"]
LEGAL_FILES = {
    "legal-forms.json": _j({"CZ": ["s.r.o.", "a.s.", "akciová společnost", "SE"],
                            "DE": ["GmbH", "AG", "KG", "SE", "UG"],
                            "GB": ["Ltd", "Limited", "PLC", "plc", "LP", "SE"],
                            "US": ["Inc", "LLC", "NA", "Corp."],
                            "ES": ["S.A.", "SA", "Empresa Individual"],
                            "LV": ["AS", "SIA"]}),
    "institutional-organization-heads.json": _j({"_comment": "x", "en": {"heads": ["Ministry", "Court", "University"],
                                                                         "complementHeads": ["Ministry"]}}),
    "legal-form-leading-clauses.json": _j({"_comment": "x",
                                           "cs": {"phrases": ["je s"], "directPrefixes": ["mezi", "s"]},
                                           "de": {"phrases": ["ist mit"], "directPrefixes": ["mit"],
                                                  "partyLabelArticles": ["der", "die"]},
                                           "en": {"phrases": ["by and between", "is with"],
                                                  "directPrefixes": ["between", "by"], "partyLabelArticles": ["the"]}}),
    "legal-form-rule-words.json": _j({"connectorWords": ["a", "and", "und", "&", "And"],
                                      "connectorWordLanguages": {"und": ["&"], "en": ["and"], "cs": ["a"], "de": ["und"]},
                                      "partyConnectorWords": {"en": ["and"], "cs": ["a"]},
                                      "inNamePrepositions": ["of", "the"], "companySuffixWords": ["Company", "Bank"],
                                      "commaGatedDirectPrefixes": ["between"]}),
    "sentence-verb-indicators.json": _j({"_comment": "x", "en": ["is", "signs"], "cs": ["je"]}),
    "connector-prose-heads.json": _j({"_comment": "x", "en": ["buyer"], "cs": ["lessor"]}),
    "structural-single-cap-prefixes.json": _j({"_comment": "x", "en": ["Article", "section"], "cs": ["článek"]}),
    "institutional-organization-complement-starters.json": _j({"_comment": "x", "en": ["for", "of"]}),
    "institutional-organization-complement-connectors.json": _j({"_comment": "x", "en": ["and", "of", "the"]}),
    "institutional-organization-generic-name-words.json": _j({"_comment": "x", "en": ["general", "the"]}),
    "institutional-organization-prefix-generic-name-words.json": _j({"_comment": "x", "en": ["finance"]}),
    "legal-form-lowercase-bridge.json": _j({"_comment": "x", "cs": {"policy": "open"}, "de": {"policy": "open"},
                                            "en": {"policy": "closed", "words": ["of", "the", "and"]},
                                            "pt-br": {"policy": "open"}, "hu": {"policy": "open"},
                                            "sv": {"policy": "open"}}),
    "coreference-org-determiners.json": _j({"_comment": "x", "cs": DETERMINERS[4:6], "de": DETERMINERS[:1],
                                            "en": DETERMINERS[6:], "es": DETERMINERS[1:3], "fr": DETERMINERS[3:4]}),
    "coreference.cs.json": _j([{"label": "x", "pattern": r"dále\s+jen\s+„([^“]+)“", "flags": "gi"}]),
    "coreference.en.json": _j([{"label": "x", "pattern": r"\((?:hereinafter|the)\s+\"([^\"]+)\"\)", "flags": "gi"},
                               {"pattern": r"hereinafter\s+\"([^\"]+)\""}]),
    "section-headings.json": _j({"_comment": "x", "patterns": [{"re": r"^\s*(?:I\.|1\.)\s"},
                                                               {"re": r"^\s*(?:Article|Art\.)\s*\d", "flags": "iu"}]}),
    "amount-words.json": _j({"_comment": "x",
                             "patterns": [{"lang": "cs", "keywords": ["slovy"]}, {"lang": "en", "keywords": ["in words"]}],
                             "numberWords": [{"lang": "en", "words": ["one", "two"], "joiners": ["and"]}],
                             "magnitudeSuffixes": [{"lang": "en", "words": ["million"], "abbreviationsCaseInsensitive": ["bn"],
                                                    "abbreviationsCaseSensitive": ["M"], "abbreviationsAttached": ["m"]},
                                                   {"lang": "pt-br", "words": ["mil"]}],
                             "shareQuantityTerms": [{"lang": "en", "modifiers": ["ordinary"], "nouns": ["shares"]}]}),
    "date-month-lowercase-ambiguities.json": _j({"_comment": "x", "en": ["may"], "de": ["mai"]}),
}
BASE_FILES.update(LEGAL_FILES)


def pipeline(**overrides):
    """A pipeline configuration with every switch off; keys as the caller writes them."""
    p = {"workspaceId": "w", "labels": [], "threshold": 0.5, "enableTriggerPhrases": False, "enableRegex": False,
         "enableNameCorpus": False, "enableDenyList": False, "enableGazetteer": False,
         "enableConfidenceBoost": False, "enableCoreference": False}
    for key, value in overrides.items():
        if value is _DROP:
            p.pop(key, None)
        else:
            p[key] = value
    return p


_DROP = object()
DROP = _DROP


def base_files():
    return dict(BASE_FILES)


def run_probe(files=None, regex_rows=None, pipeline_config=None, dictionaries=None, gazetteer=None,
              regex_table_text=None):
    """Raw probe reply: ("config", config_json) or ("error", message)."""
    if not os.path.exists(PROBE):
        if "VK_RULES_PROBE" in os.environ:
            pytest.fail(f"vk_rules_probe is missing at {PROBE}")
        pytest.skip(f"vk_rules_probe is not built at {PROBE}; run `make cpp-build` first")
    if regex_table_text is None:
        regex_table_text = json.dumps(REGEX_ROWS if regex_rows is None else regex_rows)
    request = {
        "files": base_files() if files is None else files,
        "regex_table": regex_table_text,
        "pipeline": pipeline_config if isinstance(pipeline_config, str) else json.dumps(pipeline_config or pipeline()),
        "dictionaries": dictionaries if dictionaries is None or isinstance(dictionaries, str) else json.dumps(dictionaries),
        "gazetteer": gazetteer if gazetteer is None or isinstance(gazetteer, str) else json.dumps(gazetteer),
    }
    done = subprocess.run([PROBE], input=json.dumps(request).encode(), capture_output=True, check=False)
    assert done.returncode == 0, done.stdout + done.stderr
    reply = json.loads(done.stdout)
    (kind, value), = reply.items()
    return kind, value


def assemble_json(**kwargs):
    kind, value = run_probe(**kwargs)
    if kind != "config":
        raise AssemblyError(value)
    return value


def assemble(**kwargs):
    return json.loads(assemble_json(**kwargs))


def assembly_error(**kwargs):
    kind, value = run_probe(**kwargs)
    assert kind == "error", value
    return value


def with_files(changes):
    """BASE_FILES with files replaced (a text or a JSON value) or removed (None)."""
    files = base_files()
    for name, value in changes.items():
        if value is None:
            files.pop(name, None)
        else:
            files[name] = value if isinstance(value, str) else _j(value)
    return files


def deep(value):
    return copy.deepcopy(value)
