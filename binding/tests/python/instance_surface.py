"""Checks of the call surface on instances, run by python_surface_test.cpp in
an embedded interpreter. The test injects MODEL_DIR and the factories
make_search, make_session, make_plan, make_result, raise_call_error and
throw_from_body. Each check runs when defined; RESULTS collects
(name, traceback or None).

Instances made here have empty payloads: no check may let a method body run."""

import sys
import traceback
import weakref

sys.path.insert(0, MODEL_DIR)  # noqa: F821 - injected

import _native as native  # noqa: E402
import surface_model as model  # noqa: E402

RESULTS = []


def check(function):
    try:
        function()
        RESULTS.append((function.__name__, None))
    except BaseException:  # noqa: BLE001 - every failure is reported
        RESULTS.append((function.__name__, traceback.format_exc()))
    return function


def raises(error, call, message=None, notes=None):
    try:
        call()
    except BaseException as exc:  # noqa: BLE001
        assert type(exc) is error, f"{exc!r} is not {error.__name__}"
        if message is not None:
            assert str(exc) == message, f"{str(exc)!r} != {message!r}"
        if notes is not None:
            assert getattr(exc, "__notes__", None) == notes, getattr(exc, "__notes__", None)
        return exc
    raise AssertionError(f"no {error.__name__} raised")


def instances():
    result = make_result()  # noqa: F821
    redaction = result.redaction
    return {
        "PreparedSearch": make_search(),  # noqa: F821
        "PreparedRedactionSession": make_session(),  # noqa: F821
        "PreparedSessionRedactionPlan": make_plan(),  # noqa: F821
        "StaticRedactionResult": result,
        "RedactionResult": redaction,
        "RedactionEntry": redaction.redaction_map[0],
        "OperatorEntry": redaction.operator_map[0],
        "PipelineEntity": result.resolved_entities[0],
    }


@check
def instances_are_of_the_module_classes():
    for name, instance in instances().items():
        assert type(instance) is getattr(native, name), name


@check
def instances_refuse_attributes_and_weak_references():
    for name, instance in instances().items():
        raises(AttributeError, lambda: setattr(instance, "extra", 1))
        raises(TypeError, lambda: weakref.ref(instance))
        assert not hasattr(instance, "__dict__"), name


@check
def result_attributes_are_read_only():
    for name, instance in instances().items():
        for attribute in [a for a in dir(type(instance)) if not a.startswith("_")]:
            if callable(getattr(instance, attribute)):
                continue
            raises(AttributeError, lambda: setattr(instance, attribute, None))
            raises(AttributeError, lambda: delattr(instance, attribute))


@check
def instances_compare_by_identity():
    a, b = make_search(), make_search()  # noqa: F821
    assert a != b and a == a
    assert hash(a) != hash(b) or a is not b


@check
def pipeline_entity_attributes():
    first, second = make_result().resolved_entities  # noqa: F821
    assert (first.start, first.end, first.label, first.text) == (0, 3, "PERSON", "Ann")
    assert first.score == 0.85 and type(first.score) is float
    assert first.source == "regex"
    assert first.source_detail is None and first.provider_id is None and first.detection_id is None
    assert (second.start, second.end, second.text, second.source) == (8, 10, "Z\u00f6", "caller")
    assert second.source_detail == "custom-regex"
    assert (second.provider_id, second.detection_id) == ("provider.1", "det-1")
    assert sorted(a for a in dir(type(first)) if not a.startswith("_")) == sorted(
        ["start", "end", "label", "text", "score", "source", "source_detail", "provider_id",
         "detection_id"])


@check
def redaction_attributes_are_fresh_copies():
    result = make_result()  # noqa: F821
    one, two = result.redaction, result.redaction
    assert one is not two
    assert one.redacted_text == two.redacted_text == "[PERSON_1] met [ORG_1]"
    assert one.entity_count == 2
    assert [(e.placeholder, e.original) for e in one.redaction_map] == [
        ("[PERSON_1]", "Ann"), ("[ORG_1]", "Z\u00f6")]
    assert [(e.placeholder, e.operator) for e in one.operator_map] == [
        ("[PERSON_1]", "replace"), ("[ORG_1]", "mask")]
    assert one.redaction_map is not one.redaction_map
    assert one.redaction_map[0] is not one.redaction_map[0]
    assert result.resolved_entities is not result.resolved_entities
    assert result.resolved_entities[0] is not result.resolved_entities[0]
    del result
    assert one.redaction_map[1].original == "Z\u00f6"


@check
def method_arguments_with_arbitrary_values():
    objects = instances()
    for owner, methods in model.METHODS_BY_CLASS.items():
        for c in methods:
            if c.kind != "method" or not c.params:
                continue
            bound = getattr(objects[owner], c.name)
            for value in model.VALUES:
                for index, _ in enumerate(c.params):
                    args = [model.VALID[p.kind] for p in c.params]
                    args[index] = value
                    model.check_call(c, bound, args, call_when_valid=False)
                model.check_call(c, bound, [value] * len(c.params), call_when_valid=False)


@check
def method_binding_errors():
    search, session, plan = make_search(), make_session(), make_plan()  # noqa: F821
    raises(TypeError, lambda: search.redact_static_entities("text"),
           "PreparedSearch.redact_static_entities() missing 1 required positional argument: "
           "'operators_json'")
    raises(TypeError, lambda: search.redact_static_entities_result_stream_json(),
           "PreparedSearch.redact_static_entities_result_stream_json() missing 3 required "
           "positional arguments: 'full_text', 'on_event', and 'operators_json'")
    raises(TypeError, lambda: search.create_redaction_session_with_lifecycle("s"),
           "PreparedSearch.create_redaction_session_with_lifecycle() missing 1 required "
           "positional argument: 'created_at_epoch_seconds'")
    raises(TypeError, lambda: search.redact_static_entities_with_caller_detections("a", "b", None, 1),
           "PreparedSearch.redact_static_entities_with_caller_detections() takes from 2 to 3 "
           "positional arguments but 4 were given")
    raises(TypeError, lambda: session.inspect_json(1, 2),
           "PreparedRedactionSession.inspect_json() takes from 0 to 1 positional arguments but 2 "
           "were given")
    raises(TypeError, lambda: session.restore_text(),
           "PreparedRedactionSession.restore_text() missing 1 required positional argument: "
           "'full_text'")
    raises(TypeError, lambda: session.restore_text("t", full_text="t"),
           "PreparedRedactionSession.restore_text() got multiple values for argument 'full_text'")
    raises(TypeError, lambda: session.to_plaintext_json_at(observed_at=1),
           "PreparedRedactionSession.to_plaintext_json_at() got an unexpected keyword argument "
           "'observed_at'")
    raises(TypeError, lambda: session.plan_docx_text_batch(),
           "PreparedRedactionSession.plan_docx_text_batch() missing 1 required positional "
           "argument: 'inputs_json'")
    raises(TypeError, lambda: plan.commit(1))
    raises(TypeError, lambda: plan.result_json(x=1))
    raises(TypeError, lambda: session.session_id(None))


@check
def epoch_seconds_range():
    search = make_search()  # noqa: F821
    overflow = "out of range integral type conversion attempted"
    note = ["while processing 'created_at_epoch_seconds'"]
    for value in (-1, 4294967296, 2**40):
        raises(OverflowError, lambda: search.create_redaction_session_with_lifecycle("s", value),
               overflow, note)
    raises(OverflowError, lambda: search.create_redaction_session_with_lifecycle("s", 2**64),
           notes=note)
    raises(TypeError, lambda: search.create_redaction_session_with_lifecycle("s", 1.0), notes=note)
    raises(TypeError, lambda: search.create_redaction_session_with_lifecycle("s", "1"), notes=note)
    raises(TypeError, lambda: search.create_redaction_session_with_lifecycle("s", None), notes=note)
    # The bounds themselves convert: the error moves on to the next parameter.
    later = ["while processing 'expires_at_epoch_seconds'"]
    for value in (0, 4294967295, True):
        raises(OverflowError, lambda: search.create_redaction_session_with_lifecycle("s", value, -1),
               overflow, later)

    class Index:
        def __index__(self):
            return 7

    raises(OverflowError, lambda: search.create_redaction_session_with_lifecycle("s", Index(), -1),
           overflow, later)
    session = make_session()  # noqa: F821
    raises(OverflowError, lambda: session.redact_static_entities_at("t", -1, None), overflow,
           ["while processing 'observed_at_epoch_seconds'"])
    raises(OverflowError, lambda: session.inspect_json(observed_at_epoch_seconds=4294967296),
           overflow, ["while processing 'observed_at_epoch_seconds'"])


@check
def methods_check_their_instance():
    raises(TypeError, lambda: native.PreparedSearch.warm_lazy_regex(make_session()))  # noqa: F821
    raises(TypeError, lambda: native.PreparedRedactionSession.session_id(make_search()))  # noqa: F821
    raises(TypeError, lambda: native.PreparedSearch.prepare_diagnostics_json())


@check
def static_methods_through_an_instance():
    search = make_search()  # noqa: F821
    raises(TypeError, lambda: search.from_prepared_package_bytes(bytearray(b"x")),
           "'bytearray' object is not an instance of 'bytes'", ["while processing 'package_bytes'"])


@check
def program_errors_become_value_errors():
    expected = {
        0: "Text contains 67108865 bytes; the maximum is 67108864",
        1: "Deny-list data is required when literal patterns are derived from it",
        2: "Redaction session has been deleted",
        3: "EOF while parsing a value at line 1 column 0",
        4: "recursion limit exceeded",
        5: "Redaction session state lock is unavailable",
        9: "missing embedded data file: rules/x.json",
        10: "Caller detections contains 1000001 items; the maximum is 1000000",
        11: "Invalid operator config for 'it's': Invalid mask operator configuration: x",
        12: "Unsupported anonymization operator: hash",
    }
    for which, text in expected.items():
        exc = raises(ValueError, lambda: raise_call_error(which), text)  # noqa: F821
        assert exc.args == (text,)
        assert exc.__cause__ is None
        assert not getattr(exc, "__notes__", None)


def panic_type():
    try:
        raise_call_error(6)  # noqa: F821
    except BaseException as exc:  # noqa: BLE001
        return type(exc)
    raise AssertionError("no panic")


@check
def panic_exception_is_outside_exception():
    panic = panic_type()
    assert issubclass(panic, BaseException) and not issubclass(panic, Exception)
    assert panic.__bases__ == (BaseException,)
    assert panic not in vars(native).values()
    assert panic is panic_type()
    raises(panic, lambda: raise_call_error(6), "invariant broken")  # noqa: F821
    exc = raises(panic, lambda: raise_call_error(7))  # noqa: F821
    assert str(exc)
    raises(panic, lambda: raise_call_error(8))  # noqa: F821
    try:
        raise_call_error(6)  # noqa: F821
    except Exception:  # noqa: BLE001
        raise AssertionError("an Exception handler caught the panic")
    except BaseException:  # noqa: BLE001
        pass


@check
def cpp_failures_never_escape():
    panic = panic_type()
    raises(panic, lambda: throw_from_body(0), "invariant broken")  # noqa: F821
    raises(MemoryError, lambda: throw_from_body(1))  # noqa: F821
    raises(panic, lambda: throw_from_body(2))  # noqa: F821
    exc = raises(panic, lambda: throw_from_body(3))  # noqa: F821
    assert "stale" in str(exc)
    raises(panic, lambda: throw_from_body(4))  # noqa: F821
