"""Configuration assembly: the order of its steps, its gates and switches,
the content-language scopes, its error texts, determinism, and a configuration
that PreparedSearch builds and redacts with.

Rule files come from the fixtures of assembly_fixtures (through the probe);
the module's own function is tested for its inputs and its compiled-in table.
"""

import json

import pytest

from assembly_fixtures import (DROP, REGEX_ROWS, AssemblyError, assemble, assemble_json, assembly_error,
                               base_files, pipeline, with_files)
from velkor_anonymize import _native

ROOT_KEYS = [
    "regex_patterns", "custom_regex_patterns", "literal_patterns", "regex_options", "custom_regex_options",
    "literal_options", "literal_patterns_from_deny_list_data", "allowed_labels", "threshold", "confidence_boost",
    "slices", "regex_meta", "custom_regex_meta", "deny_list_data", "false_positive_filters", "gazetteer_data",
    "country_data", "hotword_data", "trigger_data", "legal_form_data", "address_seed_data", "zone_data",
    "address_context_data", "coreference_data", "name_corpus_data", "signature_data", "name_corpus_mode",
    "date_data", "monetary_data",
]
SLICES = ["regex", "custom_regex", "legal_forms", "triggers", "deny_list", "street_types", "gazetteer", "countries",
          "hotwords"]
ALL_ON = dict(enableRegex=True, enableTriggerPhrases=True, enableHotwordRules=True)


def patterns(config):
    return [p["pattern"] for p in config["regex_patterns"]]


def kinds(config):
    return [p["kind"] for p in config["regex_patterns"]]


# ---------------------------------------------------------------- the frame


def test_every_key_in_order_with_fixed_options_and_copied_values():
    text = assemble_json(pipeline_config=pipeline(labels=["iban", "iban"], threshold=0.25,
                                                  enableConfidenceBoost=True))
    config = json.loads(text)
    assert list(config) == ROOT_KEYS
    assert config["regex_options"] == {
        "literal_case_insensitive": True, "literal_whole_words": False, "regex_whole_words": False,
        "regex_overlap_all": None, "regex_artifact_policy": "omit", "fuzzy_case_insensitive": None,
        "fuzzy_whole_words": None, "fuzzy_normalize_diacritics": None}
    assert config["custom_regex_options"] == {
        "literal_case_insensitive": None, "literal_whole_words": None, "regex_whole_words": False,
        "regex_overlap_all": True, "regex_artifact_policy": "omit", "fuzzy_case_insensitive": None,
        "fuzzy_whole_words": None, "fuzzy_normalize_diacritics": None}
    assert config["allowed_labels"] == ["iban", "iban"]
    assert config["threshold"] == 0.25 and config["confidence_boost"] is True
    assert list(config["slices"]) == SLICES
    assert all(config["slices"][s] is not None for s in SLICES)
    assert config["name_corpus_mode"] == "supplemental"
    assert config["false_positive_filters"] is not None


def test_pattern_order_and_slices():
    config = assemble(pipeline_config=pipeline(**ALL_ON))
    n_rows = len(REGEX_ROWS)
    # rows, the obfuscated address right after the e-mail row, signing clauses last
    assert len(config["regex_meta"]) == n_rows + 1 + 5
    assert config["regex_meta"][2] == {"label": "email address", "score": 0.85, "source_detail": None,
                                       "requires_validation": None, "validator_id": None,
                                       "validator_input": None, "min_byte_length": None}
    assert [m["label"] for m in config["regex_meta"][-5:]] == ["address"] * 5
    n_regex = n_rows + 6
    n_trigger = len(config["trigger_data"]["rules"])
    suffixes = config["legal_form_data"]["suffixes"]
    n_legal = len(suffixes)
    assert n_legal > 0
    assert kinds(config)[:n_regex] == ["regex"] * n_regex
    assert kinds(config)[n_regex:n_regex + n_legal] == ["literal"] * n_legal
    assert patterns(config)[n_regex:n_regex + n_legal] == suffixes
    assert kinds(config)[n_regex + n_legal:] == ["literal-with-options"] * n_trigger
    triggers = config["regex_patterns"][n_regex + n_legal:]
    assert [p["pattern"] for p in triggers] == [r["trigger"].lower() for r in config["trigger_data"]["rules"]]
    assert all(p["case_insensitive"] is True and p["prepared_artifact_policy"] is None for p in triggers)
    slices = config["slices"]
    assert slices["regex"] == {"start": 0, "end": n_regex}
    assert slices["legal_forms"] == {"start": n_regex, "end": n_regex + n_legal}
    assert slices["triggers"] == {"start": n_regex + n_legal, "end": n_regex + n_legal + n_trigger}
    assert slices["custom_regex"] == {"start": 0, "end": 0}
    assert len(config["regex_meta"]) == n_regex  # metadata for the rows only


@pytest.mark.parametrize("switches, regex_rows, trigger_rules, hotwords", [
    (dict(), 0, 0, False),
    (dict(enableRegex=True), len(REGEX_ROWS) + 6, 0, False),
    (dict(enableTriggerPhrases=True), 0, True, False),
    (dict(enableHotwordRules=True), 0, 0, True),
    (dict(enableHotwordRules=None), 0, 0, False),
    (dict(enableHotwordRules=False), 0, 0, False),
])
def test_switches(switches, regex_rows, trigger_rules, hotwords):
    config = assemble(pipeline_config=pipeline(**switches))
    assert config["slices"]["regex"]["end"] == regex_rows
    assert (config["trigger_data"] is not None) == bool(trigger_rules)
    triggers = config["slices"]["triggers"]
    assert (triggers["end"] > triggers["start"]) == bool(trigger_rules)
    assert (config["hotword_data"] is not None) == hotwords


@pytest.mark.parametrize("switches, unread", [
    (dict(), ["native-regex-table.json", "email-obfuscation-tokens.json", "hotword-rules.json",
              "triggers.global.json", "year-words.json", "trigger-support.json", "currencies.json",
              "amount-words.json", "date-month-lowercase-ambiguities.json", "section-headings.json",
              "coreference-org-determiners.json"]),
    (dict(enableHotwordRules=False, enableRegex=True, labels=["iban"]),
     ["hotword-rules.json", "email-obfuscation-tokens.json", "signing-clauses.json.regex"]),
    (dict(enableRegex=True, labels=["email address"]), ["signing-clauses.json.regex", "currencies.json"]),
])
def test_closed_gates_read_no_file(switches, unread):
    files = base_files()
    for name in unread:
        files.pop(name, None)
    table = "" if "native-regex-table.json" in unread else None
    config = assemble(files=files, pipeline_config=pipeline(**switches), regex_table_text=table)
    assert config["false_positive_filters"] is not None


def test_hotword_switch_on_reads_its_file():
    files = with_files({"hotword-rules.json": None})
    assert assembly_error(files=files, pipeline_config=pipeline(enableHotwordRules=True)) == \
        "missing embedded data file: hotword-rules.json"
    config = assemble(pipeline_config=pipeline(enableHotwordRules=True))
    rules = config["hotword_data"]["rules"]
    assert [r["target_labels"] for r in rules] == [["birth number"], ["date"], ["date", "address"]]
    assert rules[1]["reclassify_to"] == "date of birth" and rules[2]["score_adjustment"] == -0.3
    assert rules[0]["hotwords"] == ["rodné číslo", "birth number"]
    assert config["hotword_data"]["pattern_rule_indices"] == []


@pytest.mark.parametrize("labels, hotwords, kept_row_labels", [
    (["date of birth"], True, ["date"]),                    # widened by the relabel target
    (["date of birth"], None, []),                           # switch off: no widening
    (["Date of birth"], True, []),                           # byte comparison
    (["iban", "date"], True, ["iban", "date"]),
    ([], True, [r["label"] for r in REGEX_ROWS]),            # no filter
])
def test_label_filter_widened_by_hotword_targets(labels, hotwords, kept_row_labels):
    config = assemble(pipeline_config=pipeline(enableRegex=True, enableHotwordRules=hotwords, labels=labels))
    row_labels = [m["label"] for m in config["regex_meta"] if m["score"] not in (0.85, 0.9)]
    assert row_labels == kept_row_labels
    assert config["allowed_labels"] == labels


def test_custom_regexes_follow_the_label_filter_and_regex_switch():
    custom = [{"pattern": "a+", "label": "iban", "preparedArtifactPolicy": "include"},
              {"pattern": "b+", "label": "person", "score": 0.4}]
    config = assemble(pipeline_config=pipeline(enableRegex=True, labels=["iban"], customRegexes=custom))
    assert [(p["kind"], p["pattern"], p["prepared_artifact_policy"]) for p in config["custom_regex_patterns"]] == \
        [("regex", "a+", "include")]
    assert config["slices"]["custom_regex"] == {"start": 0, "end": 1}
    config = assemble(pipeline_config=pipeline(enableRegex=True, customRegexes=custom))
    assert [p["pattern"] for p in config["custom_regex_patterns"]] == ["a+", "b+"]
    assert config["custom_regex_patterns"][1]["prepared_artifact_policy"] is None
    config = assemble(pipeline_config=pipeline(enableRegex=False, customRegexes=custom))
    assert config["custom_regex_patterns"] == []


def test_many_labels_and_custom_regexes():
    # Every custom regex asks the label filter once; a filter walked label by
    # label would make this call quadratic in the caller's input.
    n = 60_000
    labels = [f"label {i}" for i in range(n)]
    custom = [{"pattern": f"p{i}", "label": f"label {2 * i}"} for i in range(n)]
    config = assemble(pipeline_config=pipeline(enableRegex=True, labels=labels, customRegexes=custom))
    assert [p["pattern"] for p in config["custom_regex_patterns"]] == [f"p{i}" for i in range(n // 2)]
    assert config["allowed_labels"] == labels


@pytest.mark.parametrize("labels, legal_forms, street, seed, standalone", [
    ([], DROP, "off", True, None),
    (["organization"], False, "off", False, None),
    (["organization"], DROP, "houseNumberAnchored", True, None),   # street needs "address"
    (["organization"], True, "off", True, None),
    (["address"], False, "houseNumberAnchored", True, ["Straße", "Strasse", "Avenue", "street", "avenue", "rua",
                                                       "avenida"]),
    (["address"], False, "off", True, None),
    (["iban"], DROP, "houseNumberAnchored", False, None),
])
def test_address_seed_gate(labels, legal_forms, street, seed, standalone):
    config = assemble(pipeline_config=pipeline(labels=labels, enableLegalForms=legal_forms,
                                               standaloneStreetDetection=street))
    data = config["address_seed_data"]
    assert (data is not None) == seed
    if seed:
        assert data["unit_abbreviations"] == ["no.", "apt.", "ste.", "whg."]
        assert data["directional_abbreviations"] == ["N", "S"]
        assert data["standalone_street"] == (None if standalone is None else {"street_type_words": standalone})


def test_address_seed_gate_closed_reads_no_seed_file():
    files = with_files({"address-unit-abbreviations.json": None})
    config = assemble(files=files, pipeline_config=pipeline(labels=["organization"], enableLegalForms=False))
    assert config["address_seed_data"] is None
    assert assembly_error(files=files, pipeline_config=pipeline(labels=["organization"])) == \
        "missing embedded data file: address-unit-abbreviations.json"


def test_standalone_street_words_follow_the_content_languages():
    config = assemble(pipeline_config=pipeline(languages=["pt-BR", "en"],
                                               standaloneStreetDetection="houseNumberAnchored"))
    assert config["address_seed_data"]["standalone_street"] == {"street_type_words": ["Avenue", "street", "rua",
                                                                                      "avenida"]}


# ---------------------------------------------------------------- language scopes


def scoped(languages=DROP, language=DROP, **switches):
    return assemble(pipeline_config=pipeline(languages=languages, language=language, **ALL_ON, **switches))


def signing_langs(config):
    by_suffix = {"dne)": "cs", "den)": "de", "le)": "fr", "}\\p{Ll}+)*)": "en", "dnia)": "pl"}
    end = "(?![\\p{L}\\p{N}\\p{M}])"
    out = []
    for p, m in zip(config["regex_patterns"], config["regex_meta"]):
        if m["label"] == "address" and m["score"] == 0.9:
            assert p["pattern"].endswith(end)
            text = p["pattern"].removesuffix(end)
            out.append(next(v for k, v in by_suffix.items() if text.endswith(k)))
    return out


def has_obfuscated_email(config):
    return any(m["score"] == 0.85 and m["label"] == "email address" for m in config["regex_meta"])


@pytest.mark.parametrize("languages, obfuscated, signing, trailing_nouns", [
    (DROP, True, ["cs", "de", "fr", "en", "pl"], ["agreement", "period", "vertrag"]),
    ([], True, ["cs", "de", "fr", "en", "pl"], ["agreement", "period", "vertrag"]),
    # Blank entries: the assembly test ignores them (every language), the
    # list test keeps them (they match no language), the scope set drops them
    # (every language).
    (["", "  "], True, [], ["agreement", "period", "vertrag"]),
    (["de-AT"], False, ["de"], ["vertrag"]),
    ([" DE "], False, ["de"], ["vertrag"]),
    (["pt-br"], False, [], []),
    (["EN", "cs"], True, ["cs", "en"], ["agreement", "period"]),
])
def test_three_scope_tests(languages, obfuscated, signing, trailing_nouns):
    config = scoped(languages=languages)
    assert has_obfuscated_email(config) == obfuscated           # language_in_scope
    assert signing_langs(config) == signing                     # language_in_list_scope
    assert config["false_positive_filters"]["person_trailing_nouns"] == trailing_nouns  # the scope set


def test_language_is_used_only_without_languages():
    assert signing_langs(scoped(language="de")) == ["de"]
    assert signing_langs(scoped(language="de", languages=[])) == ["cs", "de", "fr", "en", "pl"]
    assert signing_langs(scoped(language="de", languages=["en"])) == ["en"]


@pytest.mark.parametrize("languages, year_words", [
    (DROP, ["rok", "roku", "rokom", "Jahr", "year", "année", "an", "ano", "jaar", "anul"]),
    (["sv", "cs"], ["rok", "roku"]),
    (["pt-br"], ["ano"]),
    (["pt"], ["ano"]),
    (["nl"], ["jaar"]),
])
def test_year_words_and_trigger_languages(languages, year_words):
    config = scoped(languages=languages)
    years = [r["trigger"] for r in config["trigger_data"]["rules"] if r["label"] == "date"]
    assert years == year_words


# ---------------------------------------------------------------- errors


@pytest.mark.parametrize("missing, switches", [
    ("address-boundaries.json", {}),
    ("conjunctions.json", {}),
    ("address-exit-followers.json", {}),
    ("stopwords.json", {}),
    ("allow-list.json", {}),
    ("false-positive-shapes.json", {}),
    ("generic-roles.json", {}),
    ("manifest.json", {}),
    ("page-footer-markers.json", {}),
    ("clause-noun-heads.json", {}),
    ("in-name-connectors.json", {}),
    ("signing-clauses.json", {}),
    ("email-obfuscation-tokens.json", ALL_ON),
    ("triggers.global.json", ALL_ON),
    ("year-words.json", ALL_ON),
    ("trigger-support.json", ALL_ON),
    ("currencies.json", ALL_ON),
    ("signature-detection.json", ALL_ON),
])
def test_missing_file_message(missing, switches):
    files = with_files({missing: None})
    assert assembly_error(files=files, pipeline_config=pipeline(**switches)) == \
        f"missing embedded data file: {missing}"


# The frame's read order: with both files missing, the earlier one is reported.
READ_ORDER = [
    "hotword-rules.json", "email-obfuscation-tokens.json", "signing-clauses.json", "manifest.json",
    "triggers.global.json", "year-words.json", "legal-forms.json", "institutional-organization-heads.json",
    "address-boundaries.json", "address-stop-keywords.json",
    "address-street-types.json", "conjunctions.json", "address-exit-followers.json", "stopwords.json",
    "allow-list.json", "person-stopwords.json", "defined-term-heads.json", "address-trailing-nouns.json",
    "address-stopwords.json", "address-jurisdiction-prefixes.json", "false-positive-shapes.json",
    "generic-roles.json", "page-footer-markers.json", "clause-noun-heads.json", "organization-unit-heads.json",
    "document-structure-headings.json", "unit-designators.json", "in-name-connectors.json",
    "address-unit-abbreviations.json", "address-directional-abbreviations.json", "legal-form-leading-clauses.json",
    "legal-form-rule-words.json", "sentence-verb-indicators.json", "connector-prose-heads.json",
    "structural-single-cap-prefixes.json", "institutional-organization-complement-starters.json",
    "institutional-organization-complement-connectors.json", "institutional-organization-generic-name-words.json",
    "institutional-organization-prefix-generic-name-words.json", "legal-form-lowercase-bridge.json",
    "signature-detection.json", "currencies.json", "amount-words.json", "date-month-lowercase-ambiguities.json",
    "trigger-support.json",
]


@pytest.mark.parametrize("earlier, later", list(zip(READ_ORDER, READ_ORDER[1:])))
def test_read_order(earlier, later):
    files = with_files({earlier: None, later: None})
    assert assembly_error(files=files, pipeline_config=pipeline(**ALL_ON)) == \
        f"missing embedded data file: {earlier}"


def test_missing_language_files_are_skipped():
    files = with_files({"triggers.cs.json": None, "legal-role-heads.de.json": None})
    config = assemble(files=files, pipeline_config=pipeline(**ALL_ON))
    assert "psč" not in patterns(config)
    assert "käufer" not in config["false_positive_filters"]["generic_roles"]


@pytest.mark.parametrize("name, text, message", [
    ("stopwords.json", '["a"] x', "trailing characters at line 1 column 7"),
    ("stopwords.json", "", "EOF while parsing a value at line 1 column 0"),
    ("conjunctions.json", '{"coordinating":{},"coordinating":{}}', "duplicate field `coordinating` at line 1 column 33"),
    ("allow-list.json", '{"words":["a"],"words":[]}', "duplicate field `words` at line 1 column 22"),
    ("allow-list.json", '"words"', "invalid type: string \"words\", expected struct WordsFile at line 1 column 7"),
    ("allow-list.json", '[["a"],["b"]]', "trailing characters at line 1 column 8"),
    ("generic-roles.json", '{"roles":null}', "invalid type: null, expected a sequence at line 1 column 13"),
    ("address-boundaries.json", "[]", "invalid type: sequence, expected a JSON object at line 1 column 0"),
    ("address-boundaries.json", "{} a", "trailing characters at line 1 column 4"),
    ("manifest.json", "{}", "missing field `languages` at line 1 column 2"),
    ("manifest.json", "[]", "invalid length 0, expected struct Manifest with 1 element at line 1 column 2"),
    ("manifest.json", '{"languages":{"cs":"x"}}', "invalid type: string \"x\", expected struct ManifestLanguage"),
    ("manifest.json", '{"languages":{"cs":{"legalRoleHeads":"true"}}}', "expected a boolean"),
    ("signing-clauses.json", '{"patterns":{}}', "invalid type: map, expected a sequence"),
    ("signing-clauses.json", '{"patterns":[{"guardPrefixPhrases":["a"],"guardPrefixPhrases":["b"]}]}',
     "duplicate field `guardPrefixPhrases`"),
    ("legal-role-heads.en.json", '{"words":[1]}', "invalid type: integer `1`, expected a string"),
])
def test_parse_failure_messages(name, text, message):
    error = assembly_error(files=with_files({name: text}), pipeline_config=pipeline())
    assert error.startswith(f"failed to parse data file {name}: ")
    assert message in error


def nested(depth):
    return "[" * depth + "]" * depth


@pytest.mark.parametrize("depth, ok", [(126, True), (127, True), (128, False)])
def test_nesting_limit_of_rule_files(depth, ok):
    # false-positive-shapes.json is read whole, any JSON value
    files = with_files({"false-positive-shapes.json": nested(depth)})
    if ok:
        assemble(files=files)
    else:
        assert assembly_error(files=files) == \
            f"failed to parse data file false-positive-shapes.json: recursion limit exceeded at line 1 column {depth}"


def test_regex_table_errors():
    on = pipeline(enableRegex=True)
    assert assembly_error(regex_table_text="", pipeline_config=on) == \
        "failed to parse data file native-regex-table.json: EOF while parsing a value at line 1 column 0"
    assert assembly_error(regex_table_text="[]\n[]", pipeline_config=on) == \
        "failed to parse data file native-regex-table.json: trailing characters at line 2 column 1"
    rows = [{"pattern": {"kind": "regex", "pattern": "a", "flags": "i"}, "label": "x", "score": 1}]
    assert assembly_error(regex_rows=rows, pipeline_config=on).startswith(
        "failed to parse data file native-regex-table.json: unknown field `flags`, expected one of `kind`, "
        "`pattern`, `distance`, `case_insensitive`, `whole_words`, `lazy`, `prefilter_any`, "
        "`prefilter_case_insensitive`, `prefilter_regex`, `prefilter_window_bytes`, `prepared_artifact_policy`")
    rows = [[{"kind": "regex", "pattern": "a"}, "x"]]
    assert "invalid length 2, expected struct RawRegexRow with 6 elements" in assembly_error(regex_rows=rows,
                                                                                           pipeline_config=on)
    rows = [{"pattern": ["regex", "a"], "label": "x", "score": 1}]
    assert "invalid length 2, expected struct BindingSearchPattern with 11 elements" in \
        assembly_error(regex_rows=rows, pipeline_config=on)
    rows = [{"pattern": {"kind": "regex", "pattern": "a"}, "label": "x", "score": 1, "label": "y"}]
    assert "duplicate field `label`" in assembly_error(regex_table_text=json.dumps(rows[0]).join("[]")
                                                       .replace('"score": 1}', '"score": 1, "label": "y"}'),
                                                       pipeline_config=on)


@pytest.mark.parametrize("validator, kind, ok", [
    ("us.rtn", None, True),
    ("crypto.wallet", "crypto-wallet-candidate", True),
    ("gb.nhs", "digits-only", True),
    ("de.vat", "digits", False),
    ("xx.nope", None, False),
    ("DE.VAT", None, False),
])
def test_validator_check(validator, kind, ok):
    row = {"pattern": {"kind": "regex", "pattern": "a"}, "label": "x", "score": 1, "validatorId": validator,
           "validatorInputKind": kind}
    on = pipeline(enableRegex=True)
    if ok:
        meta = assemble(regex_rows=[row], pipeline_config=on)["regex_meta"][0]
        assert meta == {"label": "x", "score": 1.0, "source_detail": None, "requires_validation": True,
                        "validator_id": validator, "validator_input": kind, "min_byte_length": None}
    else:
        assert assembly_error(regex_rows=[row], pipeline_config=on) == \
            f"native static config does not support regex validator {validator}"
        # a row the label filter skips is not checked
        assemble(regex_rows=[row], pipeline_config=pipeline(enableRegex=True, labels=["iban"]))


def test_input_kind_without_validator_is_not_carried():
    row = {"pattern": {"kind": "regex", "pattern": "a"}, "label": "x", "score": 1,
           "validatorInputKind": "digits-only", "minByteLength": 7}
    meta = assemble(regex_rows=[row], pipeline_config=pipeline(enableRegex=True))["regex_meta"][0]
    assert meta["requires_validation"] is None and meta["validator_input"] is None
    assert meta["min_byte_length"] == 7


def test_hotword_rule_errors():
    on = pipeline(enableHotwordRules=True)
    rule = {"hotwords": ["a"], "targetLabels": ["x"], "scoreAdjustment": 0.1, "proximityBefore": 1}
    error = assembly_error(files=with_files({"hotword-rules.json": {"rules": [rule]}}), pipeline_config=on)
    assert error.startswith("failed to parse data file hotword-rules.json: missing field `proximityAfter` at line 1")
    error = assembly_error(files=with_files({"hotword-rules.json": {"rules": [[["a"], ["x"], 0.1]]}}),
                           pipeline_config=on)
    assert "invalid length 3, expected struct HotwordRule with 6 elements" in error
    error = assembly_error(files=with_files({"hotword-rules.json": {"rules": [dict(rule, proximityAfter=-1)]}}),
                           pipeline_config=on)
    assert "expected u32" in error
    error = assembly_error(files=with_files({"hotword-rules.json": '{"rules":[],"rules":[]}'}), pipeline_config=on)
    assert "duplicate field `rules`" in error
    config = assemble(files=with_files({"hotword-rules.json": {"rules": [[["a"], ["x"], 1, None, 2, 3]]}}),
                      pipeline_config=on)
    assert config["hotword_data"]["rules"] == [{"hotwords": ["a"], "target_labels": ["x"], "score_adjustment": 1.0,
                                                "reclassify_to": None, "proximity_before": 2, "proximity_after": 3}]
    assert assemble(files=with_files({"hotword-rules.json": {"rules": []}}), pipeline_config=on)["hotword_data"] is None


# ---------------------------------------------------------------- determinism and the prepared search


def test_assembly_is_deterministic():
    p = pipeline(**ALL_ON, languages=["de", "en", "cs"], labels=["date of birth", "iban", "address", "person"])
    first = assemble_json(pipeline_config=p)
    assert all(assemble_json(pipeline_config=p) == first for _ in range(3))


def test_prepared_search_builds_and_redacts_the_assembled_configuration():
    config_json = assemble_json(pipeline_config=pipeline(**ALL_ON))
    search = _native.PreparedSearch(config_json)
    text = ("Write to jan.novak@example.com or jan at example dot com.\n"
            "IBAN DE89370400440532013000, USt DE136695976.\nSigned in Boston")
    result = json.loads(search.redact_static_entities_json(text, None))
    found = {(e["label"], e["text"]) for e in result["resolved_entities"]}
    assert ("email address", "jan.novak@example.com") in found
    assert ("email address", "jan at example dot com") in found
    assert ("iban", "DE89370400440532013000") in found
    assert ("address", "Boston") in found or any(label == "address" and "Boston" in t for label, t in found)


# ---------------------------------------------------------------- the module function


MODULE_PIPELINE = json.dumps(pipeline())


@pytest.mark.parametrize("args, message", [
    (("{", None, None), "EOF while parsing an object at line 1 column 1"),
    (('{"workspaceId":"w"}', None, None), "missing field `threshold` at line 1 column 19"),
    ((MODULE_PIPELINE, "[1]", None), "invalid type: integer `1`, expected a JSON object at line 1 column 2"),
    ((MODULE_PIPELINE, None, "{}"), "invalid type: map, expected a sequence at line 1 column 0"),
])
def test_module_input_errors_keep_their_position(args, message):
    with pytest.raises(ValueError) as raised:
        _native.assemble_static_search_config_json(*args)
    assert str(raised.value) == message


def test_module_assembles_from_the_compiled_in_table():
    try:
        first = _native.assemble_static_search_config_json(MODULE_PIPELINE, None, None)
    except ValueError as error:
        # Until the rule data is compiled in, the first file the frame reads is missing.
        assert str(error).startswith("missing embedded data file: ")
        return
    assert list(json.loads(first)) == ROOT_KEYS
    assert _native.assemble_static_search_config_json(MODULE_PIPELINE, None, None) == first


@pytest.mark.parametrize("function, magic", [
    (_native.assemble_static_search_package_bytes, b"ANONCPK2"),
    (_native.assemble_static_search_compressed_package_bytes, b"ANONCPZ2"),
])
def test_module_package_forms_follow_the_configuration_form(function, magic):
    try:
        config_json = _native.assemble_static_search_config_json(MODULE_PIPELINE, None, None)
    except ValueError as error:
        with pytest.raises(ValueError) as raised:
            function(MODULE_PIPELINE, None, None)
        assert str(raised.value) == str(error)
        return
    package = function(MODULE_PIPELINE, None, None)
    assert package[:8] == magic
    assert function(MODULE_PIPELINE, None, None) == package
    search = _native.PreparedSearch.from_prepared_package_bytes(package)
    assert search.redact_static_entities_json("x", None) == _native.PreparedSearch(config_json) \
        .redact_static_entities_json("x", None)


def test_module_package_forms_report_input_errors_first():
    for function in (_native.assemble_static_search_package_bytes,
                     _native.assemble_static_search_compressed_package_bytes):
        with pytest.raises(ValueError, match=r"^EOF while parsing an object at line 1 column 1$"):
            function("{", "broken", None)
        with pytest.raises(TypeError):
            function(MODULE_PIPELINE, b"{}", None)
