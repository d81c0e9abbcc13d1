"""Building a PreparedSearch from config_json: the configuration's reading
errors with their positions, conversion and build errors, and the
preparation events."""

import json

import pytest

import velkor_anonymize._native as native
from search_configs import CONTACT_CONFIG, regex_config

ROOT_KEYS = ("`regex_patterns`, `custom_regex_patterns`, `literal_patterns`, `regex_options`, "
             "`custom_regex_options`, `literal_options`, `literal_patterns_from_deny_list_data`, "
             "`allowed_labels`, `threshold`, `confidence_boost`, `slices`, `regex_meta`, "
             "`custom_regex_meta`, `deny_list_data`, `false_positive_filters`, `gazetteer_data`, "
             "`country_data`, `hotword_data`, `trigger_data`, `legal_form_data`, "
             "`address_seed_data`, `zone_data`, `address_context_data`, `coreference_data`, "
             "`name_corpus_data`, `signature_data`, `name_corpus_mode`, `date_data`, "
             "`monetary_data`")
OPTION_KEYS = ("`literal_case_insensitive`, `literal_whole_words`, `regex_whole_words`, "
               "`regex_overlap_all`, `regex_artifact_policy`, `fuzzy_case_insensitive`, "
               "`fuzzy_whole_words`, `fuzzy_normalize_diacritics`")

# (config_json, message with its position) for the reader of the configuration.
READ_ERRORS = [
    ("", "EOF while parsing a value at line 1 column 0"),
    ("   ", "EOF while parsing a value at line 1 column 3"),
    ("\n\n", "EOF while parsing a value at line 3 column 0"),
    ("\ufeff{}", "expected value at line 1 column 1"),
    ("true", "invalid type: boolean `true`, expected struct BindingPreparedSearchConfig "
             "at line 1 column 4"),
    ("{}x", "trailing characters at line 1 column 3"),
    ("[null]", "invalid type: null, expected a sequence at line 1 column 5"),
    ("[[],]", "trailing comma at line 1 column 5"),
    ("[" + ",".join(["[]"] * 3 + ["null"] * 3 + ["false", "[]", "0.0", "false", "{}", "[]", "[]"]
                    + ["null"] * 13 + ['"full"', "null", "null", "null"]) + "]",
     "trailing characters at line 1 column 136"),
    ('{"threshold":0.5,}', "trailing comma at line 1 column 18"),
    ('{"Threshold":0.5}', f"unknown field `Threshold`, expected one of {ROOT_KEYS} "
                          "at line 1 column 12"),
    ('{"bogus":]]]}', f"unknown field `bogus`, expected one of {ROOT_KEYS} at line 1 column 8"),
    ('{"regex_patterns":[],"regex_patterns":[]}',
     "duplicate field `regex_patterns` at line 1 column 37"),
    ('{"threshold":null}', "invalid type: null, expected f64 at line 1 column 17"),
    ('{\n  "threshold": "high"\n}',
     'invalid type: string "high", expected f64 at line 2 column 21'),
    ('{"threshold":1e999}', "number out of range at line 1 column 18"),
    ('{"name_corpus_mode":null}', "expected value at line 1 column 21"),
    ('{"name_corpus_mode":"partial"}',
     "unknown variant `partial`, expected `full` or `supplemental` at line 1 column 29"),
    ('{"deny_list_data":5}',
     "invalid type: integer `5`, expected struct BindingDenyListMatchData at line 1 column 19"),
    ('{"allowed_labels":["a\\x"]}', "invalid escape at line 1 column 23"),
    ('{"regex_patterns":[{"kind":"regex"}]}', "missing field `pattern` at line 1 column 35"),
    ('{"regex_patterns":[{"pattern":"a"}]}', "missing field `kind` at line 1 column 34"),
    ('{"regex_patterns":[["fuzzy","abc",2]]}',
     "invalid length 3, expected struct BindingSearchPattern with 11 elements "
     "at line 1 column 36"),
    ('{"regex_patterns":[{"kind":"regex","pattern":"a","distance":-1}]}',
     "invalid value: integer `-1`, expected u32 at line 1 column 62"),
    ('{"regex_options":{"lazy":true}}',
     f"unknown field `lazy`, expected one of {OPTION_KEYS} at line 1 column 24"),
    ('{"slices":{"regex":{"start":1}}}', "missing field `end` at line 1 column 30"),
    ('{"slices":{"regex":[1]}}',
     "invalid length 1, expected struct BindingPatternSlice with 2 elements at line 1 column 22"),
    ('{"regex_meta":[{"label":"x"}]}', "missing field `score` at line 1 column 28"),
    # Errors in the body of a trigger strategy or validation stand just past
    # the tagged value, not where the enclosing rule or list has read on to.
    ('{"trigger_data":{"rules":[{"strategy":{"type":"n-words"}}]}}', "missing field `count` at line 1 column 56"),
    ('{"trigger_data":{"rules":[{"strategy":["n-words"] }]}}',
     "invalid length 0, expected struct variant BindingTriggerStrategy::NWords with 1 element at line 1 column 49"),
    ('{"trigger_data":{"rules":[{"validations":[{"type":"min-length"} , {"type":"no-digits"}]}]}}',
     "missing field `min` at line 1 column 63"),
]


@pytest.mark.parametrize("config_json, message", READ_ERRORS)
def test_configuration_reading_errors_reach_the_caller(config_json, message):
    for build in (native.PreparedSearch,
                  lambda c: native.redact_static_entities_json(c, "text", None),
                  lambda c: native.redact_static_entities_diagnostics_json(c, "text", "{")):
        with pytest.raises(ValueError) as info:
            build(config_json)
        assert str(info.value) == message
        assert info.value.args == (message,)


def meta(label="x", **keys):
    return {"label": label, "score": 0.5, **keys}


# (root keys, message) for the conversion and the build.
BUILD_ERRORS = [
    ({"regex_patterns": [{"kind": "Regex", "pattern": "a"}]},
     "Unsupported search pattern kind: Regex"),
    ({"literal_patterns": [{"kind": "fuzzy", "pattern": "abcdef", "distance": 256}]},
     "Fuzzy distance exceeds u8 range: 256"),
    ({"literal_patterns_from_deny_list_data": True},
     "Deny-list data is required when literal patterns are derived from it"),
    ({"regex_patterns": [{"kind": "regex", "pattern": "a"}], "slices": {"regex": [0, 1]},
      "regex_meta": [meta(source_detail="Custom-Regex")]},
     "Unsupported source detail: Custom-Regex"),
    ({"regex_patterns": [{"kind": "regex", "pattern": "a"}] * 4,
      "slices": {"regex": {"start": 3, "end": 2}}},
     "Static data field 'slices.regex' is invalid: slice start exceeds slice end"),
    ({"regex_patterns": [{"kind": "regex", "pattern": "a"}] * 4,
      "slices": {"regex": {"start": 0, "end": 5}}},
     "Static data field 'slices.regex' is invalid: slice end 5 exceeds pattern count 4"),
    ({"regex_patterns": [{"kind": "regex", "pattern": "a"}] * 2,
      "slices": {"regex": {"start": 0, "end": 2}}, "regex_meta": [meta()]},
     "Static data field 'regex_meta' has 1 item(s), expected 2"),
    ({"literal_patterns": [{"kind": "literal", "pattern": "a"}],
      "slices": {"hotwords": {"start": 0, "end": 1}}},
     "Static slice 'hotwords' is configured but not supported by native core"),
]


# Validators are bound to their metadata entries when the search is loaded
# for use; these configurations can still be prepared into artifacts.
VALIDATOR_ERRORS = [
    ({"regex_patterns": [{"kind": "regex", "pattern": "a"}] * 2,
      "slices": {"regex": {"start": 1, "end": 2}},
      "regex_meta": [meta(requires_validation=True)]},
     "Regex pattern 1 requires validation that is not available in core"),
    ({"regex_patterns": [{"kind": "regex", "pattern": "a"}], "slices": {"regex": [0, 1]},
      "regex_meta": [meta(validator_id="nope")]},
     "Static data field 'regex_meta' is invalid: unsupported validator_id 'nope'"),
    ({"custom_regex_patterns": [{"kind": "regex", "pattern": "a"}],
      "slices": {"custom_regex": [0, 1]},
      "custom_regex_meta": [meta(validator_id="iban", validator_input="letters")]},
     "Static data field 'custom_regex_meta' is invalid: unsupported validator_input 'letters'"),
]


@pytest.mark.parametrize("root, message", BUILD_ERRORS)
def test_conversion_and_build_errors_reach_the_caller(root, message):
    with pytest.raises(ValueError) as info:
        native.PreparedSearch(json.dumps(root))
    assert str(info.value) == message


@pytest.mark.parametrize("root, message", VALIDATOR_ERRORS)
def test_validator_binding_errors(root, message):
    # The binding happens while the search is built or, at the latest, before
    # its first run finds anything.
    with pytest.raises(ValueError) as info:
        native.PreparedSearch(json.dumps(root)).redact_static_entities_json("a", None)
    assert str(info.value) == message


def test_an_expression_that_does_not_compile_is_a_value_error():
    with pytest.raises(ValueError):
        native.PreparedSearch(regex_config(("x", "(unclosed")))


@pytest.mark.parametrize("config_json", ["{}", "[]", " {} ", '{"deny_list_data": null}'])
def test_empty_configurations_build_and_find_nothing(config_json):
    search = native.PreparedSearch(config_json)
    result = search.redact_static_entities("Anna Berg, anna@example.com", None)
    assert result.resolved_entities == []
    assert result.redaction.redacted_text == "Anna Berg, anna@example.com"


def test_preparation_events():
    search = native.PreparedSearch(CONTACT_CONFIG)
    text = search.prepare_diagnostics_json()
    assert text == search.prepare_diagnostics_json()
    events = json.loads(text)["events"]
    stages = [e["stage"] for e in events]
    assert stages[-1] == "prepare.total"
    assert not any(s.startswith("prepare.package.") or s == "prepare.artifacts.decode"
                   for s in stages)
    for event in events:
        assert event["phase"] == "prepare" and event["kind"] == "stage-summary"
        assert event["scope"] in ("step", "total", "slot")
        assert "start" not in event and "end" not in event


def test_the_constructor_of_a_subclass_call_makes_that_type():
    search = native.PreparedSearch.__new__(native.PreparedSearch, "{}")
    assert type(search) is native.PreparedSearch


def test_searches_share_nothing():
    first, second = native.PreparedSearch(CONTACT_CONFIG), native.PreparedSearch(CONTACT_CONFIG)
    text = "anna@example.com"
    assert first.redact_static_entities_json(text, None) == \
        second.redact_static_entities_json(text, None)
    del first
    assert json.loads(second.redact_static_entities_json(text, None))["redaction"][
        "entity_count"] == 1
