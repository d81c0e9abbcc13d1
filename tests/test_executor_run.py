"""The detection run seen from Python: structured document data found with no
configuration at all, regex findings with their scores, validators and
minimum lengths, and the order of the run's own diagnostics events."""

import json

import pytest

import velkor_anonymize._native as native

PASSPORT = ("P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
            "L898902C36UTO7408122F1204159ZE184226B<<<<<10")
ID_CARD = ("I<UTOD231458907<<<<<<<<<<<<<<<\n"
           "7408122F1204159UTO<<<<<<<<<<<6\n"
           "ERIKSSON<<ANNA<MARIA<<<<<<<<<<")
TRACK2 = ";4111111111111111=25121010000000000?"
TRACK1 = "%B4111111111111111^DOE/JOHN^2512101000?"

DETECTOR_STAGES = [
    "entity.regex", "entity.custom-regex", "entity.deny-list", "entity.gazetteer", "entity.country",
    "entity.anchored", "entity.trigger", "entity.signature", "entity.legal-form", "entity.name-corpus",
    "entity.address-seed", "entity.structured-document-data",
]


def regex_search(*rules):
    """rules: (pattern, meta) with meta the regex_meta entry."""
    return native.PreparedSearch(json.dumps({
        "regex_patterns": [{"kind": "regex", "pattern": pattern} for pattern, _ in rules],
        "slices": {"regex": {"start": 0, "end": len(rules)}},
        "regex_meta": [meta for _, meta in rules],
    }))


def resolved(result_json):
    return [(e["label"], e["start"], e["end"]) for e in json.loads(result_json)["resolved_entities"]]


@pytest.mark.parametrize("prefix, value, label", [
    ("Travel document:\n", PASSPORT, "passport number"),
    ("ID 😀\r\n", ID_CARD.replace("\n", "\r\n"), "identity card number"),
    ("Swipe: ", TRACK2, "credit card number"),
    ("Swipe: ", TRACK1, "credit card number"),
])
def test_structured_data_is_found_with_an_empty_configuration(prefix, value, label):
    text = prefix + value + "\nend"
    [(found_label, start, end)] = resolved(native.PreparedSearch("{}").redact_static_entities_json(text, None))
    assert found_label == label
    # Offsets are UTF-16 units: the emoji counts two.
    start_units = len(prefix.encode("utf-16-le")) // 2
    assert start <= start_units + 1 and end >= start_units + len(value) - 1


@pytest.mark.parametrize("broken", [
    PASSPORT[:-1] + "1",                        # composite check digit
    PASSPORT.replace("\n", "\nX"),              # second line too long
    TRACK2.replace("=2512", "=2513"),           # month 13
    TRACK2.replace("4111111111111111", "4111111111111112"),  # Luhn
])
def test_structured_data_with_a_broken_check_is_not_found(broken):
    assert resolved(native.PreparedSearch("{}").redact_static_entities_json(broken, None)) == []


def test_allowed_labels_close_the_structured_detector():
    search = native.PreparedSearch(json.dumps({"allowed_labels": ["credit card number"]}))
    found = resolved(search.redact_static_entities_json(PASSPORT + "\n" + TRACK2, None))
    assert [label for label, _, _ in found] == ["credit card number"]


def test_regex_findings_carry_scores_validators_and_minimum_lengths():
    search = regex_search(
        (r"\(?\d{3}\)?[ .-]?\d{3}[ .-]\d{4}", {"label": "phone number", "score": 0.7,
                                               "validator_id": "phone.nanp"}),
        (r"\+\d[\d ()]{7,20}\d", {"label": "intl phone", "score": 0.65,
                                  "validator_id": "phone.international"}),
        (r"REF-\d+", {"label": "reference", "score": 0.55, "min_byte_length": 7,
                      "source_detail": "custom-regex"}),
    )
    text = "Call (212) 555-0100, not (112) 555-0100; +44 20 7946 0958; REF-1 or REF-1234."
    entities = json.loads(search.redact_static_entities_json(text, None))["resolved_entities"]
    got = [(e["label"], e["text"], e["score"], e["source"], e["source_detail"]) for e in entities]
    assert got == [
        ("phone number", "(212) 555-0100", 0.7, "regex", None),
        ("intl phone", "+44 20 7946 0958", 0.65, "regex", None),
        ("reference", "REF-1234", 0.55, "regex", "custom-regex"),
    ]


def test_the_runs_own_events_come_in_order():
    search = regex_search((r"ABC\d", {"label": "code", "score": 0.9}))
    text = "code ABC1\n" + PASSPORT
    request = json.dumps({"version": 2, "detections": [
        {"start": 0, "end": 4, "label": "word", "score": 0.8, "provider_id": "p", "detection_id": "d1"}]})
    envelope = json.loads(search.redact_static_entities_with_caller_detections_diagnostics_json(
        text, request, None))
    events = [e for e in envelope["diagnostics"]["events"] if e["phase"] != "prepare"]
    summaries = [e["stage"] for e in events if e["kind"] == "stage-summary"]
    own = [s for s in summaries
           if s in DETECTOR_STAGES or s in ("entity.caller.input", "detect.total", "entity.caller.retained",
                                            "redaction", "redact.total")]
    assert own == ["entity.caller.input", "detect.total", *DETECTOR_STAGES,
                   "entity.caller.retained", "redaction", "redact.total"]
    # The search runs between the caller input and detect.total; resolution
    # between the last detector and the caller retention.
    assert summaries.index("find-matches") < summaries.index("detect.total")
    assert summaries.index("entity.structured-document-data") < summaries.index("resolution.sanitize") \
        < summaries.index("entity.caller.retained")
    # Detailed events: one entity event per finding right after its summary.
    stages = [(e["stage"], e["kind"]) for e in events]
    at = stages.index(("entity.regex", "stage-summary"))
    assert stages[at + 1] == ("entity.regex", "entity")
    at = stages.index(("entity.structured-document-data", "stage-summary"))
    assert stages[at + 1] == ("entity.structured-document-data", "entity")
    closed = next(e for e in events if e["stage"] == "entity.custom-regex")
    assert (closed["count"], closed["elapsed_us"]) == (0, 0)
    total = next(e for e in events if e["stage"] == "detect.total")
    assert total["count"] == 2 and total["input_bytes"] == len(text.encode())
    caller_input = [e for e in events if e["stage"] == "entity.caller.input"]
    assert [e["kind"] for e in caller_input] == ["stage-summary", "entity"]
    assert (caller_input[1]["provider_id"], caller_input[1]["detection_id"]) == ("p", "d1")


def test_a_run_without_callers_records_no_caller_events():
    search = regex_search((r"ABC\d", {"label": "code", "score": 0.9}))
    events = json.loads(search.redact_static_entities_diagnostics_json("ABC1", None))["diagnostics"]["events"]
    stages = {e["stage"] for e in events}
    assert "entity.caller.input" not in stages and "entity.caller.retained" not in stages
    assert "detect.total" in stages
