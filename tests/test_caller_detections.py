"""Redaction with the caller's own detections: request reading, code-point
offsets, validation order and the three result forms."""

import json
import math

import pytest

import velkor_anonymize._native as native
from search_configs import CONTACT_CONFIG, request

MAX_TEXT = 67_108_864
ASTRAL_NAME = "😀 Alice"  # the name is code points 2..7, bytes 5..10, UTF-16 units 3..8


@pytest.fixture(scope="module")
def search():
    return native.PreparedSearch(CONTACT_CONFIG)


def forms(search):
    return [
        search.redact_static_entities_with_caller_detections,
        search.redact_static_entities_with_caller_detections_json,
        search.redact_static_entities_with_caller_detections_diagnostics_json,
    ]


def test_a_caller_entity_is_reported_in_code_points_by_every_form(search):
    req = request((2, 7, "person", "n1"))
    obj = search.redact_static_entities_with_caller_detections(ASTRAL_NAME, req)
    as_json = json.loads(search.redact_static_entities_with_caller_detections_json(
        ASTRAL_NAME, req))
    envelope = json.loads(search.redact_static_entities_with_caller_detections_diagnostics_json(
        ASTRAL_NAME, req))
    [entity] = obj.resolved_entities
    assert (entity.start, entity.end, entity.text) == (2, 7, "Alice")
    assert (entity.source, entity.provider_id, entity.detection_id) == ("caller", "model", "n1")
    assert as_json == envelope["result"]
    assert as_json["resolved_entities"] == [{
        "start": 2, "end": 7, "label": "person", "text": "Alice", "score": 0.8,
        "source": "caller", "source_detail": None, "provider_id": "model", "detection_id": "n1"}]
    assert as_json["redaction"]["redacted_text"] == "😀 " + \
        as_json["redaction"]["redaction_map"][0]["placeholder"]
    stages = {e["stage"]: e for e in envelope["diagnostics"]["events"]}
    assert "entity.caller.input" in stages and "entity.caller.retained" in stages
    for event in envelope["diagnostics"]["events"]:
        if event.get("provider_id") == "model" and "start" in event:
            assert (event["start"], event["end"]) == (2, 7)


def test_an_empty_request_equals_the_plain_run(search):
    text = "😀 mail anna@example.com, Anna Berg"
    empty = request()
    plain = search.redact_static_entities(text, None)
    with_callers = search.redact_static_entities_with_caller_detections(text, empty)
    assert [(e.start, e.end, e.label) for e in plain.resolved_entities] == \
        [(e.start, e.end, e.label) for e in with_callers.resolved_entities]
    assert plain.redaction.redacted_text == with_callers.redaction.redacted_text


TEXT = "0123456789"  # ten code points

REQUEST_ERRORS = [
    (request(version=1), "Unsupported caller detection contract version: 1"),
    (request((0, 11, "person")),
     "Caller detection 0 is invalid: Binding offset is not on a character boundary: 11"),
    (request((12, 13, "person")),
     "Caller detection 0 is invalid: Binding offset is not on a character boundary: 12"),
    (request((3, 3, "person")), "Caller detection 0 is invalid: Caller detection field 'span' "
                                "is invalid: start 3 must be less than end 3"),
    (request((0, 1, "person"), (4, 2, "person")), "Caller detection 1 is invalid: Caller "
     "detection field 'span' is invalid: start 4 must be less than end 2"),
    (request((0, 1, "   ")),
     "Caller detection 0 is invalid: Caller detection field 'label' is invalid: must not be blank"),
    (request((3, 3, "person"), (0, 99, "person")),
     "Caller detection 1 is invalid: Binding offset is not on a character boundary: 99"),
    (request((0, 1, "person", "d"), (2, 3, "person", "d")),
     "Caller detection field 'detection_id' is invalid: duplicate provider_id/detection_id pair"),
    ("{", "EOF while parsing an object at line 1 column 1"),
    ('{"version": 2}', "missing field `detections` at line 1 column 14"),
]


@pytest.mark.parametrize("request_json, message", REQUEST_ERRORS)
def test_request_errors(search, request_json, message):
    for form in forms(search):
        with pytest.raises(ValueError) as info:
            form(TEXT, request_json, None)
        assert str(info.value) == message


def detection_with(**keys):
    base = {"start": 0, "end": 5, "label": "person", "score": 0.5, "provider_id": "p",
            "detection_id": "d"}
    base.update(keys)
    return json.dumps({"version": 2, "detections": [base]})


IDENTIFIER_RULE = ("must be 1-128 ASCII characters: alphanumeric first, then alphanumeric, "
                   "'.', '_', ':', or '-'")


@pytest.mark.parametrize("keys, field, rule", [
    ({"score": 1.5}, "score", "must be finite and between 0 and 1"),
    ({"score": -0.5}, "score", "must be finite and between 0 and 1"),
    ({"provider_id": "a" * 129}, "provider_id", IDENTIFIER_RULE),
    ({"provider_id": ""}, "provider_id", IDENTIFIER_RULE),
    ({"provider_id": "_p"}, "provider_id", IDENTIFIER_RULE),
    ({"detection_id": "d d"}, "detection_id", IDENTIFIER_RULE),
])
def test_field_rules(search, keys, field, rule):
    with pytest.raises(ValueError) as info:
        search.redact_static_entities_with_caller_detections(TEXT, detection_with(**keys))
    assert str(info.value) == \
        f"Caller detection 0 is invalid: Caller detection field '{field}' is invalid: {rule}"


@pytest.mark.parametrize("keys", [{"score": 1.0}, {"score": 0}, {"provider_id": "a" * 128},
                                  {"end": 10}, {"detection_id": "x.y_z:1-2"}])
def test_field_rules_accept_their_bounds(search, keys):
    text = "Alice Bond"
    result = search.redact_static_entities_with_caller_detections(text, detection_with(**keys))
    [entity] = result.resolved_entities
    assert entity.source == "caller" and entity.text == text[:keys.get("end", 5)]


def test_request_errors_come_before_operator_errors(search):
    with pytest.raises(ValueError) as info:
        search.redact_static_entities_with_caller_detections(TEXT, request(version=3), "{")
    assert str(info.value) == "Unsupported caller detection contract version: 3"
    with pytest.raises(ValueError) as info:
        search.redact_static_entities_with_caller_detections(TEXT, request(), "{")
    assert str(info.value) == "EOF while parsing an object at line 1 column 1"


def test_limits(search):
    too_long = "a" * (MAX_TEXT + 1)
    for form in forms(search):
        with pytest.raises(ValueError) as info:
            form(too_long, "not even read", None)
        assert str(info.value) == \
            "Caller detection text contains 67108865 bytes; the maximum is 67108864"
    big_request = " " * (16_777_216 + 1)
    with pytest.raises(ValueError) as info:
        search.redact_static_entities_with_caller_detections(TEXT, big_request)
    assert str(info.value) == \
        "Caller detection request JSON contains 16777217 bytes; the maximum is 16777216"


def test_caller_and_own_detections_resolve_together(search):
    text = "Mail anna@example.com to Bo Li."
    req = request((25, 30, "person", "bo"))
    result = search.redact_static_entities_with_caller_detections(text, req)
    by_source = {(e.source, e.text) for e in result.resolved_entities}
    assert ("caller", "Bo Li") in by_source and ("regex", "anna@example.com") in by_source
    restored = native.deanonymise(
        result.redaction.redacted_text,
        [(e.placeholder, e.original) for e in result.redaction.redaction_map])
    assert restored == text


# A caller's score comes back in the JSON result as the shortest decimal that
# reads back as it: whole hundredths as well as values between them, computed
# values one unit off a hundredth, and values small enough for an exponent.
@pytest.mark.parametrize("score, written", [
    (0, "0.0"), (1.0, "1.0"), (0.5, "0.5"), (0.07, "0.07"), (0.95, "0.95"), (0.3, "0.3"),
    (0.1 + 0.2, "0.30000000000000004"), (0.7 + 0.1, "0.7999999999999999"),
    (math.nextafter(0.95, 1.0), "0.9500000000000001"), (math.nextafter(0.95, 0.0), "0.9499999999999998"),
    (math.nextafter(1.0, 0.0), "0.9999999999999999"), (0.015, "0.015"), (0.999, "0.999"),
    (0.123456789, "0.123456789"), (0.0001, "0.0001"), (0.00001, "0.00001"), (1e-7, "1e-7"),
    (5e-324, "5e-324"),
])
def test_a_caller_score_is_written_as_its_shortest_decimal(search, score, written):
    result = search.redact_static_entities_with_caller_detections_json(
        "Alice Bond", detection_with(score=score))
    assert f'"score":{written},' in result
    [entity] = json.loads(result)["resolved_entities"]
    assert entity["score"] == score
