"""Configuration assembly: the rule-derived lists in detail: trigger rules
and their phrase forms, the conversions of trigger validations (source text,
canonical flags), escaped alternations, signing-place guards, role heads,
page-footer markers, the false-positive lists of the frame and the trigger
vocabularies."""

import json

import pytest

from assembly_fixtures import (DROP, assemble, assembly_error, pipeline, with_files)

TRIGGERS_ON = dict(enableTriggerPhrases=True)


def trigger_rules(files=None, **switches):
    config = assemble(files=files, pipeline_config=pipeline(**TRIGGERS_ON, **switches))
    return config["trigger_data"]["rules"]


def group_file(*groups):
    return {"triggers.global.json": list(groups), "triggers.cs.json": [], "triggers.en.json": []}


def expanded(phrases, extensions):
    group = {"triggers": phrases, "label": "x", "strategy": {"type": "to-end-of-line"}, "extensions": extensions}
    rules = trigger_rules(files=with_files(group_file(group)), languages=["xx"])
    return [r["trigger"] for r in rules if r["label"] == "x"]


# ---------------------------------------------------------------- trigger rules


def test_trigger_rule_order_manifest_then_global_then_years():
    rules = trigger_rules()
    triggers = [r["trigger"] for r in rules]
    # cs before en (manifest order), hu has an empty file, sv is not flagged
    assert triggers[:5] == ["PSČ", "PSČ:", "PSČ ", "IČO", "IČ"]
    assert triggers[5:9] == ["State of", "District of", "State\u00a0of", "District\u00a0of"]
    assert triggers[9:13] == ["SWIFT", "BIC code", "SWIFT:", "BIC code:"]
    assert triggers[13:] == ["rok", "roku", "rokom", "Jahr", "year", "année", "an", "ano", "jaar", "anul"]


def test_trigger_rule_fields():
    rules = {r["trigger"]: r for r in trigger_rules()}
    assert rules["State of"] == {
        "trigger": "State of", "label": "address",
        "strategy": {"type": "to-next-comma", "stop_words": ["or", "and"], "max_length": 30},
        "validations": [{"type": "starts-uppercase"}], "include_trigger": True}
    assert rules["IČO"]["include_trigger"] is False and rules["IČO"]["validations"] == [{"type": "has-digits"}]
    assert rules["PSČ:"]["strategy"] == {"type": "n-words", "count": 2}
    # matches-pattern: "/" escaped, flags "mig" in canonical order without g
    assert rules["SWIFT"]["validations"] == [{"type": "matches-pattern", "pattern": "^[A-Z]{4}\\/[A-Z]{2}$",
                                              "flags": "im"}]
    assert rules["year"] == {"trigger": "year", "label": "date", "strategy": {"type": "n-words", "count": 1},
                             "validations": [{"type": "matches-pattern", "pattern": "^(?:19|20)\\d{2}\\.?$",
                                              "flags": None}],
                             "include_trigger": False}


@pytest.mark.parametrize("phrases, extensions, forms", [
    (["bytem:"], ["add-colon"], ["bytem:"]),
    (["CRN", "CRN:", "CRN: "], ["add-colon-space"], ["CRN", "CRN:", "CRN: "]),
    (["CRN"], ["add-colon-space"], ["CRN", "CRN: "]),
    (["a b", "a b"], ["add-colon", "normalize-spaces"], ["a b", "a b:", "a\u00a0b"]),
    (["x", "y"], ["add-trailing-space", "add-colon"], ["x", "y", "x:", "x ", "y:", "y "]),
    (["a\tb"], ["normalize-spaces", "bogus"], ["a\tb"]),
    (["a b"], [], ["a b"]),
])
def test_phrase_expansion(phrases, extensions, forms):
    assert expanded(phrases, extensions) == forms


@pytest.mark.parametrize("pattern, flags, out_pattern, out_flags", [
    ("a/b", "gi", "a\\/b", "i"),
    ("a\\/b", "ui", "a\\/b", "iu"),
    ("a\\\\/b", "iii", "a\\\\\\/b", "i"),
    ("", "", "(?:)", None),
    ("x\ny\\\nz\rw", "gy", "x\\ny\\\nz\\rw", None),
    ("p\u2028q", "vsmid", "p\\u2028q", "dimsv"),
    ("[/]", None, "[\\/]", None),
])
def test_validation_source_text_and_canonical_flags(pattern, flags, out_pattern, out_flags):
    validation = {"type": "matches-pattern", "pattern": pattern, "flags": flags}
    strategy = {"type": "match-pattern", "pattern": pattern, "flags": flags}
    group = {"triggers": ["t"], "label": "x", "strategy": strategy, "validations": [validation]}
    rule = next(r for r in trigger_rules(files=with_files(group_file(group)), languages=["xx"]) if r["label"] == "x")
    assert rule["validations"] == [{"type": "matches-pattern", "pattern": out_pattern, "flags": out_flags}]
    # strategies keep their pattern and flags as written
    assert rule["strategy"] == {"type": "match-pattern", "pattern": pattern, "flags": flags}


@pytest.mark.parametrize("group, message", [
    ('{"label":"x","label":"y","strategy":{"type":"to-end-of-line"}}', "duplicate field `label`"),
    ({"triggers": ["t"], "label": "x"}, "missing field `strategy`"),
    ({"triggers": ["t"], "strategy": {"type": "to-end-of-line"}}, "missing field `label`"),
    ({"label": "x", "strategy": {"type": "n-words"}}, "missing field `count`"),
    ({"label": "x", "strategy": {"type": "N-words", "count": 1}},
     "unknown variant `N-words`, expected one of `to-next-comma`, `to-end-of-line`, `n-words`, "
     "`company-id-value`, `address`, `match-pattern`"),
    ({"label": "x", "strategy": {"type": "n-words", "count": -1}}, "expected u32"),
    ({"label": "x", "strategy": {"type": "n-words", "count": 4294967296}}, "expected u32"),
    ({"label": "x", "strategy": "n-words"}, "expected internally tagged enum StrategyConfig"),
    ({"label": "x", "strategy": {"count": 1}}, "missing field `type`"),
    ({"label": "x", "strategy": {"type": "to-end-of-line"}, "validations": None}, "expected a sequence"),
    ({"label": "x", "strategy": {"type": "to-end-of-line"}, "validations": [{"type": "min-length"}]},
     "missing field `min`"),
])
def test_trigger_group_errors(group, message):
    text = f"[{group}]" if isinstance(group, str) else json.dumps([group])
    error = assembly_error(files=with_files({"triggers.global.json": text}), pipeline_config=pipeline(**TRIGGERS_ON))
    assert error.startswith("failed to parse data file triggers.global.json: ")
    assert message in error


def test_trigger_records_that_read():
    groups = [
        {"label": "a", "strategy": {"count": 4294967295, "type": "n-words"}, "triggers": ["t1"]},
        {"label": "b", "strategy": {"type": "to-next-comma"}, "triggers": ["t2"],
         "validations": [{"type": "starts-uppercase", "min": 3}, {"type": "valid-id", "validator": "us.rtn"}]},
        [["t3"], "d", {"type": "address", "maxChars": 120}],
        {"label": "c", "strategy": ["match-pattern", "x/y"], "triggers": ["t4"], "includeTrigger": False},
    ]
    rules = trigger_rules(files=with_files(group_file(*groups)), languages=["xx"])
    by = {r["trigger"]: r for r in rules}
    assert by["t1"]["strategy"] == {"type": "n-words", "count": 4294967295}
    assert by["t2"]["strategy"] == {"type": "to-next-comma", "stop_words": [], "max_length": None}
    assert by["t2"]["validations"] == [{"type": "starts-uppercase"}, {"type": "valid-id", "validator": "us.rtn"}]
    assert by["t3"]["strategy"] == {"type": "address", "max_chars": 120} and by["t3"]["label"] == "d"
    assert by["t4"]["strategy"] == {"type": "match-pattern", "pattern": "x/y", "flags": None}


def test_group_without_triggers_and_repeats_across_files():
    groups = [{"label": "x", "strategy": {"type": "to-end-of-line"}},
              {"triggers": ["PSČ"], "label": "y", "strategy": {"type": "to-end-of-line"}}]
    rules = trigger_rules(files=with_files({"triggers.global.json": groups}), languages=["cs"])
    assert [r["trigger"] for r in rules].count("PSČ") == 2


def test_manifest_trigger_flags():
    manifest = {"languages": {"cs": {"triggers": None}, "en": {"coreference": "not read here"},
                              "hu": {"triggers": True}}}
    rules = trigger_rules(files=with_files({"manifest.json": manifest}))
    triggers = [r["trigger"] for r in rules]
    assert "PSČ" not in triggers and "State of" not in triggers


# ---------------------------------------------------------------- regex family details


@pytest.mark.parametrize("tokens, pattern_part, prefilter", [
    ({"atTokens": ["at", "@"], "dotTokens": ["(dot)", ""]}, ("(?:at|@)", "(?:\\(dot\\))"), ["(dot)"]),
    ({"atTokens": ["a.t", ""], "dotTokens": ["$5", "ü.", "ß"]}, ("(?:a\\.t)", "(?:\\$5|ü\\.|ß)"), ["$5", "ü.", "ß"]),
    ({"atTokens": ["", ""], "dotTokens": ["dot"]}, None, None),
    ({"atTokens": ["at"]}, None, None),
    ([["at"], ["dot", "punkt"]], ("(?:at)", "(?:dot|punkt)"), ["dot", "punkt"]),  # array form
])
def test_obfuscated_email_alternations(tokens, pattern_part, prefilter):
    files = with_files({"email-obfuscation-tokens.json": {"en": tokens}})
    config = assemble(files=files, pipeline_config=pipeline(enableRegex=True, labels=["email address"]))
    obfuscated = [p for p, m in zip(config["regex_patterns"], config["regex_meta"]) if m["score"] == 0.85]
    if pattern_part is None:
        assert obfuscated == []
        return
    (p,) = obfuscated
    assert pattern_part[0] in p["pattern"] and pattern_part[1] in p["pattern"]
    assert p["pattern"].startswith("(?i)(?<![") and p["pattern"].endswith(")+\\b")
    assert p["prefilter_any"] == prefilter and p["lazy"] is True and p["prefilter_case_insensitive"] is True
    assert p["prepared_artifact_policy"] is None and p["prefilter_window_bytes"] is None


def test_email_obfuscation_file_is_read_in_full_even_out_of_scope():
    files = with_files({"email-obfuscation-tokens.json": {"en": {"atTokens": ["at"]}, "de": {"atTokens": 1}}})
    error = assembly_error(files=files, pipeline_config=pipeline(enableRegex=True, languages=["de-AT"]))
    assert error.startswith("failed to parse data file email-obfuscation-tokens.json: invalid type: integer `1`")
    files = with_files({"email-obfuscation-tokens.json": '{"en":{"atTokens":[],"atTokens":[]}}'})
    assert "duplicate field `atTokens`" in assembly_error(files=files, pipeline_config=pipeline(enableRegex=True))


def test_signing_clause_pattern_forms():
    clauses = {"patterns": [
        {"lang": "de", "suffix": "\\s*,\\s*den", "prepositions": ["am", "an", "im"]},
        {"lang": "en", "prefix": "(?:Signed|Executed)\\s+in\\s+", "prefilterPhrases": None},
        {"lang": "cs", "suffix": "x", "prepositions": ["", "u"]},
        {"lang": "it"},
    ]}
    config = assemble(files=with_files({"signing-clauses.json": clauses}),
                      pipeline_config=pipeline(enableRegex=True, labels=["address"]))
    signing = [p for p, m in zip(config["regex_patterns"], config["regex_meta"]) if m["score"] == 0.9]
    # The place name and a suffix end at a word's end.
    end = "(?![\\p{L}\\p{N}\\p{M}])"
    assert [p["pattern"] for p in signing] == [
        "(?:^|\\n|[^\\S\\n])(\\p{Lu}\\p{Ll}+(?:\\s+(?:am|an|im)\\s+\\p{Lu}\\p{Ll}+)*(?:\\s+\\p{Lu}\\p{Ll}+)*)"
        + end + "(?:\\s*,\\s*den)" + end,
        "(?:^|\\n|[^\\S\\n])(?:Signed|Executed)\\s+in\\s+(\\p{Lu}\\p{Ll}+(?:[- ]\\p{Lu}\\p{Ll}+)*)" + end,
        "(?:^|\\n|[^\\S\\n])(\\p{Lu}\\p{Ll}+(?:\\s+(?:|u)\\s+\\p{Lu}\\p{Ll}+)*(?:\\s+\\p{Lu}\\p{Ll}+)*)"
        + end + "(?:x)" + end,
        "(?:^|\\n|[^\\S\\n])(\\p{Lu}\\p{Ll}+(?:[- ]\\p{Lu}\\p{Ll}+)*)" + end,
    ]
    assert [p["prefilter_any"] for p in signing] == [[], [], [], []]
    assert all(p["prefilter_window_bytes"] == 160 and p["prepared_artifact_policy"] == "omit"
               and p["prefilter_case_insensitive"] is False for p in signing)


@pytest.mark.parametrize("entry, message", [
    ('{"lang":null}', "invalid type: null, expected a string"),
    ('{"prefix":"a","prefix":"b"}', "duplicate field `prefix`"),
    ('"x"', "expected struct SigningClauseEntry"),
])
def test_signing_clause_entry_errors(entry, message):
    text = '{"patterns":[' + entry + ']}'
    error = assembly_error(files=with_files({"signing-clauses.json": text}),
                           pipeline_config=pipeline(enableRegex=True))
    assert error.startswith("failed to parse data file signing-clauses.json: ") and message in error


# ---------------------------------------------------------------- false-positive lists of the frame


def filters(files=None, **switches):
    return assemble(files=files, pipeline_config=pipeline(**switches))["false_positive_filters"]


def test_frame_lists_of_the_filter_record():
    f = filters()
    assert f["stopwords"] == ["the", "anna", "of"]
    assert f["allow_list"] == ["ACME"]
    assert f["person_stopwords"] == ["dear", "vážený"]
    assert f["address_stopwords"] == ["floor"]
    assert f["address_jurisdiction_prefixes"] == ["district of", "state of"]
    assert f["address_trailing_nouns"] == ["day"]
    assert f["document_heading_words"] == ["anlage", "annex", "exhibit"]
    assert f["unit_designators"] == ["apt", "suite"]
    assert f["in_name_connectors"] == ["&", "and", "of"]
    # generic roles deduplicated, then the role heads appended unchanged
    assert f["generic_roles"] == ["buyer", "lessor", "prodávající", "kupující", "käufer", "verkäufer", "buyer",
                                  "seller"]
    assert f["trailing_address_word_exclusions"] == [
        "agreement", "anlage", "annex", "buyer", "contract", "exhibit", "kupující", "käufer", "lease", "odbor",
        "prodávající", "seller", "verkäufer", "vertrag", "úřad"]


def test_role_heads_follow_manifest_order_and_scope():
    assert filters(languages=["de"])["generic_roles"] == ["buyer", "lessor", "käufer", "verkäufer"]
    assert filters(languages=["hu"])["generic_roles"] == ["buyer", "lessor"]
    # pt-br is flagged but has no file: skipped
    assert filters(languages=["pt-br"])["generic_roles"] == ["buyer", "lessor"]


@pytest.mark.parametrize("languages, markers", [
    (DROP, ["lapa", "oldal", "oldal /", "page", "page of", "page sur", "page total", "seite", "seite von",
            "seiten", "seiten von"]),
    (["de"], ["seite", "seite von", "seiten", "seiten von"]),
    (["hu"], ["oldal", "oldal /"]),
])
def test_page_footer_markers(languages, markers):
    files = with_files({"page-footer-markers.json": {
        "de": {"pageWords": ["Seite", "Seiten"], "countWords": ["von"]},
        "en": {"pageWords": ["page"], "countWords": ["of", "total"]},
        "fr": {"pageWords": ["PAGE", ""], "countWords": ["sur", "total", 5]},
        "hu": {"pageWords": ["oldal"], "countWords": ["/"], "other": 1},
        "lv": {"pageWords": ["lapa"]}, "sv": ["sida"], "_comment": {"pageWords": ["x"]}}})
    assert filters(files=files, languages=languages)["page_footer_markers"] == markers


def test_signing_place_guards_one_per_clause_each_list_a_word_set():
    assert filters()["signing_place_guards"] == [
        {"prefix_phrases": ["v", "ve"], "suffix_phrases": ["dne"]},
        {"prefix_phrases": [""], "suffix_phrases": ["den"]},
        {"prefix_phrases": ["fait à", "à"], "suffix_phrases": ["le"]},
        {"prefix_phrases": ["executed in", "signed in"], "suffix_phrases": [""]},
    ]
    # the guards ignore the content languages
    assert len(filters(languages=["de"])["signing_place_guards"]) == 4


def test_stopwords_drop_lowercased_first_names_only_exactly():
    # first names come from the name lists; none yet, so nothing is dropped
    assert filters()["stopwords"] == ["the", "anna", "of"]


# ---------------------------------------------------------------- trigger vocabularies


def test_trigger_vocabularies():
    data = assemble(pipeline_config=pipeline(**TRIGGERS_ON))["trigger_data"]
    assert data["address_stop_keywords"] == ["steuernummer", "číslo účtu", "iban", "ičo"]
    assert data["party_position_terms"] == ["prodávající", "kupující", "käufer", "verkäufer", "buyer", "seller"]
    assert data["post_nominals"][:2] == ["Ph.D.", "Ph.D"] and data["post_nominals"][-1] == "QC"
    assert len(data["post_nominals"]) == 31
    assert data["sentence_terminal_currency_terms"] == ["$", "CZK", "EUR", "Euro", "Kč", "euros", "€"]
    assert data["phone_extension_labels"] == ["extension", "ext", "x"]
    assert data["number_markers"] == ["nº", "№", "no", "n.", "nr"]
    assert data["number_labels"] == ["nº", "no", "no.", "nr", "nr."]
    assert data["person_field_labels"] == ["name", "title", "nome"]


@pytest.mark.parametrize("languages, extension, markers, fields", [
    (["de"], [], ["nº", "№"], ["name"]),
    (["pl"], [], ["nº", "№", "nr"], []),
    (["pt-br"], [], ["nº", "№"], ["nome"]),
])
def test_trigger_vocabularies_by_language(languages, extension, markers, fields):
    data = assemble(pipeline_config=pipeline(**TRIGGERS_ON, languages=languages))["trigger_data"]
    assert data["phone_extension_labels"] == extension
    assert data["number_markers"] == markers
    assert data["person_field_labels"] == fields


def test_monetary_gate_of_the_currency_terms():
    # regex on without triggers: the trigger data is absent anyway; with
    # triggers the gate is open and a broken currencies.json fails.
    broken = with_files({"currencies.json": '{"codes":[1]}'})
    error = assembly_error(files=broken, pipeline_config=pipeline(**TRIGGERS_ON))
    assert error.startswith("failed to parse data file currencies.json: invalid type: integer `1`")
    assert "duplicate field `codes`" in assembly_error(
        files=with_files({"currencies.json": '{"codes":[],"codes":[]}'}), pipeline_config=pipeline(**TRIGGERS_ON))
    assert "expected struct CurrenciesData" in assembly_error(
        files=with_files({"currencies.json": '"x"'}), pipeline_config=pipeline(**TRIGGERS_ON))


@pytest.mark.parametrize("name, text, message", [
    ("trigger-support.json", '{"numberMarkers":[]}', "expected a JSON object"),
    ("trigger-support.json", '"x"', "expected struct TriggerSupport"),
    ("signature-detection.json", '{"labels":[]}', "expected a JSON object"),
    ("signature-detection.json", '{"labels":{},"labels":{}}', "duplicate field `labels`"),
    ("signature-detection.json", '1', "expected struct SignatureDetection"),
])
def test_trigger_vocabulary_file_errors(name, text, message):
    error = assembly_error(files=with_files({name: text}), pipeline_config=pipeline(**TRIGGERS_ON))
    assert error.startswith(f"failed to parse data file {name}: ") and message in error


def test_no_trigger_rules_no_vocabulary_files():
    files = with_files({"trigger-support.json": "broken",
                        "triggers.global.json": [], "triggers.cs.json": [], "triggers.en.json": [],
                        "year-words.json": {}})
    assert assemble(files=files, pipeline_config=pipeline(**TRIGGERS_ON))["trigger_data"] is None
