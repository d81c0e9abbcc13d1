"""Support data built with a PreparedSearch: one preparation event per part
with its item count, and the build errors of the part builders, with their
configuration fields, as ValueError texts."""

import json

import pytest

import velkor_anonymize._native as native

SUPPORT_STAGES = [
    "prepare.hotword-data", "prepare.trigger-data", "prepare.legal-form-data",
    "prepare.address-seed-data", "prepare.zone-data", "prepare.address-context-data",
    "prepare.coreference-data", "prepare.name-corpus-data", "prepare.signature-data",
]


def support_events(config):
    search = native.PreparedSearch(json.dumps(config))
    events = json.loads(search.prepare_diagnostics_json())["events"]
    return [e for e in events if e["stage"] in SUPPORT_STAGES]


def signature(**lists):
    section = {"person_value_labels": [], "party_role_name_evidence": "", "form_field_labels": [],
               "signature_stamp_phrases": [], "image_stub_prefixes": []}
    section.update(lists)
    return section


def test_an_empty_configuration_has_nine_support_events_with_no_items():
    events = support_events({})
    assert [e["stage"] for e in events] == SUPPORT_STAGES
    for event in events:
        assert event["phase"] == "prepare" and event["kind"] == "stage-summary"
        assert event["count"] == 0


def test_support_events_count_the_configured_entries():
    config = {
        "zone_data": {"section_heading_patterns": [{"pattern": "^Article", "flags": "i"}],
                      "signing_clauses": [{"prefix": "In\\s+", "suffix": ",", "prepositions": []}]},
        "address_context_data": {"address_prepositions": ["in", "In"]},
        "coreference_data": {"definition_patterns": [{"pattern": "hereinafter", "flags": "gi"}],
                             "organization_determiners": ["the"]},
        "name_corpus_data": {"first_names": ["Anna", "Jan"], "surnames": ["Berg"]},
        "signature_data": signature(labels=["Name", "By"], party_role_name_evidence="0,3:abc"),
    }
    counts = {e["stage"]: e["count"] for e in support_events(config)}
    assert counts["prepare.zone-data"] == 2
    assert counts["prepare.address-context-data"] == 2
    assert counts["prepare.coreference-data"] == 2
    assert counts["prepare.name-corpus-data"] == 3
    assert counts["prepare.signature-data"] == 2 + 7  # two labels, seven bytes of evidence
    assert counts["prepare.trigger-data"] == 0


BUILD_ERRORS = [
    ({"zone_data": {"section_heading_patterns": [{"pattern": "a", "flags": "ix"}]}},
     "Static data field 'zone_data.section_heading_patterns' is invalid: unsupported regex flag 'x'"),
    ({"zone_data": {"section_heading_patterns": [{"pattern": "a", "flags": "g"}]}},
     "Static data field 'zone_data.section_heading_patterns' is invalid: unsupported regex flag 'g'"),
    ({"zone_data": {"section_heading_patterns": [{"pattern": "\\w{1000}\\w{1000}\\w{1000}"}]}},
     "Static data field 'zone_data.section_heading_patterns' is invalid: "
     "Compiled regex exceeds size limit of 10485760 bytes."),
    ({"coreference_data": {"definition_patterns": [{"pattern": "a", "flags": "gix"}]}},
     "Static data field 'coreference_data.definition_patterns' is invalid: unsupported regex flag 'x'"),
    ({"signature_data": signature(party_role_name_evidence="abc")},
     "Static data field 'signature_data.party_role_name_evidence' is invalid: missing prefix separator"),
    ({"signature_data": signature(party_role_name_evidence="0,1:b0,1:a")},
     "Static data field 'signature_data.party_role_name_evidence' is invalid: tokens are not strictly sorted"),
    ({"trigger_data": {"rules": [{"trigger": "Name:", "label": "person", "include_trigger": False,
                                  "strategy": {"type": "to-end-of-line"},
                                  "validations": [{"type": "matches-pattern", "pattern": "\\w{1000}\\w{1000}\\w{1000}"}]}]}},
     "regex search failed: Compiled regex exceeds size limit of 10485760 bytes."),
]


@pytest.mark.parametrize("config, message", BUILD_ERRORS)
def test_support_build_errors_name_their_field(config, message):
    with pytest.raises(ValueError) as info:
        native.PreparedSearch(json.dumps(config))
    assert str(info.value) == message


def test_the_lowest_failing_part_is_reported():
    config = {"zone_data": {"section_heading_patterns": [{"pattern": "("}]},
              "coreference_data": {"definition_patterns": [{"pattern": "("}]}}
    with pytest.raises(ValueError) as info:
        native.PreparedSearch(json.dumps(config))
    assert str(info.value).startswith("Static data field 'zone_data.section_heading_patterns' is invalid: ")


def test_a_look_ahead_strategy_builds_but_the_same_validation_does_not():
    rule = {"trigger": "Name:", "label": "person", "include_trigger": False,
            "strategy": {"type": "match-pattern", "pattern": "(?=A)\\w+"}, "validations": []}
    native.PreparedSearch(json.dumps({"trigger_data": {"rules": [rule]}}))
    rule = dict(rule, strategy={"type": "to-end-of-line"},
                validations=[{"type": "matches-pattern", "pattern": "(?=A)\\w+"}])
    with pytest.raises(ValueError) as info:
        native.PreparedSearch(json.dumps({"trigger_data": {"rules": [rule]}}))
    assert str(info.value).startswith("regex search failed: ")
