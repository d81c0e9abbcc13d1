"""The call surface on real instances: prepared searches and the redaction
sessions they create."""

import gc
import weakref

import pytest

import velkor_anonymize._native as native
from surface_model import METHODS_BY_CLASS, VALID, VALUES, check_call

EMPTY_CONFIG = "{}"
EMPTY_REQUEST = '{"version": 2, "detections": []}'
OVERFLOW = "out of range integral type conversion attempted"


@pytest.fixture
def search():
    return native.PreparedSearch(EMPTY_CONFIG)


@pytest.fixture
def session(search):
    return search.create_redaction_session("session-1")


def test_instances_refuse_attributes_and_weak_references(search, session):
    for instance in (search, session):
        with pytest.raises(AttributeError):
            instance.extra = 1
        with pytest.raises(TypeError):
            weakref.ref(instance)


def test_operators_json_is_required_but_accepts_none(search):
    with pytest.raises(TypeError) as info:
        search.redact_static_entities("text")
    assert str(info.value) == (
        "PreparedSearch.redact_static_entities() missing 1 required positional argument: "
        "'operators_json'")
    by_position = search.redact_static_entities("text", None)
    by_keyword = search.redact_static_entities("text", operators_json=None)
    assert by_position.redaction.redacted_text == by_keyword.redaction.redacted_text == "text"


def test_caller_detections_default_operators(search):
    result = search.redact_static_entities_with_caller_detections("text", EMPTY_REQUEST)
    assert result.redaction.redacted_text == "text"


def test_redaction_reads_are_fresh_copies(search):
    result = search.redact_static_entities("text", None)
    first, second = result.redaction, result.redaction
    assert first is not second
    assert first.redacted_text == second.redacted_text


@pytest.mark.parametrize("value", [-1, 4294967296, 2**40])
def test_epoch_seconds_out_of_range(search, session, value):
    calls = [
        lambda: search.create_redaction_session_with_lifecycle("s", value),
        lambda: session.inspect_json(value),
        lambda: session.restore_text("t", value),
        lambda: session.to_plaintext_json_at(value),
        lambda: session.redact_static_entities_at("t", value, None),
    ]
    for call in calls:
        with pytest.raises(OverflowError) as info:
            call()
        assert str(info.value) == OVERFLOW
        assert info.value.__notes__[0].startswith("while processing '")


def test_epoch_seconds_bounds_are_accepted(search):
    for created in (0, 4294967294):
        session = search.create_redaction_session_with_lifecycle("s", created, 4294967295)
        assert session.session_id() == "s"


def test_inspect_json_none_is_no_argument(session):
    assert session.inspect_json(None) == session.inspect_json()


def test_session_outlives_its_prepared_search():
    search = native.PreparedSearch(EMPTY_CONFIG)
    session = search.create_redaction_session("kept")
    del search
    gc.collect()
    assert session.redact_static_entities("text", None).redaction.redacted_text == "text"


def test_method_arguments_with_arbitrary_values(search):
    objects = {
        "PreparedSearch": search,
        "PreparedRedactionSession": search.create_redaction_session("session-1"),
    }
    for owner, instance in objects.items():
        for c in METHODS_BY_CLASS[owner]:
            if c.kind != "method" or not c.params:
                continue
            bound = getattr(instance, c.name)
            for value in VALUES:
                for index, _ in enumerate(c.params):
                    args = [VALID[p.kind] for p in c.params]
                    args[index] = value
                    check_call(c, bound, args, call_when_valid=False)
