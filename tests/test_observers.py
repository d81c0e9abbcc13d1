"""Result events (on_event), diagnostics batches (on_batch) and the
diagnostics forms."""

import json

import pytest

import velkor_anonymize._native as native
from search_configs import CONTACT_CONFIG, utf16_slice

TEXT = "😀 Mail anna@example.com or call +44 020 555 0100, says Anna Berg."


@pytest.fixture(scope="module")
def search():
    return native.PreparedSearch(CONTACT_CONFIG)


class Recorder:
    def __init__(self, fail_on=None, exception=None, returned=None):
        self.calls = []
        self.fail_on = fail_on
        self.exception = exception
        self.returned = returned

    def __call__(self, *args, **kwargs):
        assert not kwargs and len(args) == 1 and type(args[0]) is str
        self.calls.append(json.loads(args[0]))
        if self.fail_on is not None and len(self.calls) == self.fail_on:
            raise self.exception
        return self.returned


def test_three_result_events_then_the_result(search):
    on_event = Recorder(returned=object())
    result = search.redact_static_entities_result_stream_json(TEXT, on_event, None)
    assert result == search.redact_static_entities_json(TEXT, None)
    detected, resolved, redacted = on_event.calls
    assert detected["type"] == "detected_entities" and list(detected) == ["type", "entities"]
    assert resolved["type"] == "resolved_entities"
    assert redacted == {"type": "redacted", "redaction": json.loads(result)["redaction"]}
    assert resolved["entities"] == json.loads(result)["resolved_entities"]
    for entity in detected["entities"] + resolved["entities"]:  # UTF-16 offsets
        assert utf16_slice(TEXT, entity["start"], entity["end"]) == entity["text"]


def test_a_text_without_entities_still_sends_three_events(search):
    on_event = Recorder()
    search.redact_static_entities_result_stream_json("nothing here", on_event, None)
    assert [c.get("entities") for c in on_event.calls[:2]] == [[], []]
    assert on_event.calls[2]["redaction"]["entity_count"] == 0


@pytest.mark.parametrize("fail_on", [1, 2, 3])
def test_a_raising_on_event_stops_the_run(search, fail_on):
    on_event = Recorder(fail_on=fail_on, exception=ValueError("stop"))
    with pytest.raises(ValueError) as info:
        search.redact_static_entities_result_stream_json(TEXT, on_event, None)
    assert str(info.value) == "Static data field 'result.observer' is invalid: ValueError: stop"
    assert info.value.__cause__ is None and info.value.__context__ is None
    assert len(on_event.calls) == fail_on


class Unprintable(Exception):
    def __str__(self):
        raise RuntimeError("no text")


class Outer:
    class Nested(Exception):
        pass


@pytest.mark.parametrize("callback, text", [
    (5, "TypeError: 'int' object is not callable"),
    (Recorder(1, KeyError("k")), "KeyError: 'k'"),
    (Recorder(1, Unprintable()), "Unprintable: <exception str() failed>"),
    (Recorder(1, Outer.Nested("deep")), "Outer.Nested: deep"),
])
def test_observer_exception_text(search, callback, text):
    with pytest.raises(ValueError) as info:
        search.redact_static_entities_result_stream_json(TEXT, callback, None)
    assert str(info.value) == f"Static data field 'result.observer' is invalid: {text}"


def test_on_event_may_call_back_into_the_module(search):
    inner = []

    def on_event(event):
        inner.append(search.redact_static_entities_json("anna@example.com", None))

    search.redact_static_entities_result_stream_json(TEXT, on_event, None)
    assert len(inner) == 3 and len(set(inner)) == 1


def test_module_result_stream_checks_the_configuration_first():
    on_event = Recorder()
    with pytest.raises(ValueError):
        native.redact_static_entities_result_stream_json("[null]", TEXT, on_event, None)
    assert on_event.calls == []
    out = native.redact_static_entities_result_stream_json(CONTACT_CONFIG, TEXT, on_event, None)
    assert len(on_event.calls) == 3 and json.loads(out)["redaction"]["entity_count"] > 0


def test_batches_add_up_to_the_envelope(search):
    on_batch = Recorder()
    envelope = json.loads(search.redact_static_entities_diagnostics_stream_json(
        TEXT, on_batch, None))
    batches = [call["events"] for call in on_batch.calls]
    assert all(batches)  # no empty batch
    assert [e for batch in batches for e in batch] == envelope["diagnostics"]["events"]
    preparation = json.loads(search.prepare_diagnostics_json())["events"]
    assert batches[0] == preparation  # the preparation batch comes first, alone
    assert len(on_batch.calls) <= 6
    assert envelope["result"] == json.loads(search.redact_static_entities_json(TEXT, None))
    for event in envelope["diagnostics"]["events"]:
        if "start" in event and event.get("span_valid", True):
            assert 0 <= event["start"] <= event["end"] <= len(TEXT.encode("utf-16-le")) // 2


def test_on_batch_raising_on_the_preparation_batch_propagates_unchanged(search):
    error = KeyError("first")
    on_batch = Recorder(fail_on=1, exception=error)
    with pytest.raises(KeyError) as info:
        search.redact_static_entities_diagnostics_stream_json(TEXT, on_batch, None)
    assert info.value is error


def test_on_batch_raising_during_the_run_stops_it(search):
    on_batch = Recorder(fail_on=2, exception=KeyError("later"))
    with pytest.raises(ValueError) as info:
        search.redact_static_entities_diagnostics_stream_json(TEXT, on_batch, None)
    assert str(info.value) == \
        "Static data field 'diagnostics.observer' is invalid: KeyError: 'later'"
    assert len(on_batch.calls) == 2


def test_diagnostics_and_summary_forms(search):
    detailed = json.loads(search.redact_static_entities_diagnostics_json(TEXT, None))
    summary = json.loads(search.redact_static_entities_summary_diagnostics_json(TEXT, None))
    assert list(detailed) == ["result", "diagnostics"]
    assert detailed["result"] == summary["result"]
    preparation = json.loads(search.prepare_diagnostics_json())["events"]
    for envelope in (detailed, summary):
        events = envelope["diagnostics"]["events"]
        assert events[:len(preparation)] == [
            {k: v for k, v in e.items()} for e in preparation]
        stages = [e["stage"] for e in events[len(preparation):]]
        assert "redact.total" in stages and "redaction" in stages
    assert all(e["kind"] == "stage-summary" for e in summary["diagnostics"]["events"])
    assert any(e["kind"] != "stage-summary" for e in detailed["diagnostics"]["events"])
    for event in detailed["diagnostics"]["events"]:
        assert list(event)[:4] == ["phase", "scope", "stage", "kind"]
        if event["kind"] == "entity" and event.get("span_valid"):
            assert event["end"] <= len(TEXT.encode("utf-16-le")) // 2


def test_module_diagnostics_forms_start_with_their_own_preparation():
    for call in (native.redact_static_entities_diagnostics_json,
                 native.redact_static_entities_summary_diagnostics_json):
        events = json.loads(call(CONTACT_CONFIG, TEXT, None))["diagnostics"]["events"]
        phases = [e["phase"] for e in events]
        assert phases[0] == "prepare"
        first_run = next(i for i, p in enumerate(phases) if p != "prepare")
        assert "prepare" not in phases[first_run:]
        assert events[first_run - 1]["stage"] == "prepare.total"
