"""Argument binding and conversion of the callables reachable without an
instance: exact TypeError texts, notes naming the parameter, and a table of
arbitrary values thrown at every parameter."""

import re

import pytest

import surface_model
import velkor_anonymize._native as native
from surface_model import FREE_CALLABLES, VALID, VALUES, check_call, outcome_allowed


def resolve(c):
    return surface_model.resolve(c, native)


free_with_params = [c for c in FREE_CALLABLES if c.params]


def value_id(value):
    # Without the object's address, so every pytest-xdist worker collects the same ids.
    return re.sub(r" at 0x[0-9a-f]+", "", repr(value))[:24]


@pytest.mark.parametrize("c", free_with_params, ids=lambda c: c.full_name)
@pytest.mark.parametrize("value", VALUES, ids=value_id)
def test_every_parameter_with_arbitrary_values(c, value):
    for index, _ in enumerate(c.params):
        args = [VALID[p.kind] for p in c.params]
        args[index] = value
        check_call(c, resolve(c), args)


@pytest.mark.parametrize("c", free_with_params, ids=lambda c: c.full_name)
@pytest.mark.parametrize("value", VALUES, ids=value_id)
def test_all_parameters_with_the_same_value(c, value):
    # The first parameter in declaration order that refuses the value names the error.
    check_call(c, resolve(c), [value] * len(c.params))


# ---------------------------------------------------------------- binding errors


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: native.PreparedSearch(),
         "PreparedSearch.__new__() missing 1 required positional argument: 'config_json'"),
        (lambda: native.PreparedSearch("{}", "{}"),
         "PreparedSearch.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: native.PreparedSearch("{}", config_json="{}"),
         "PreparedSearch.__new__() got multiple values for argument 'config_json'"),
        (lambda: native.PreparedSearch(config="{}"),
         "PreparedSearch.__new__() got an unexpected keyword argument 'config'"),
        (lambda: native.PreparedSearch.from_prepared_package_bytes(),
         "PreparedSearch.from_prepared_package_bytes() missing 1 required positional argument: "
         "'package_bytes'"),
        (lambda: native.PreparedSearch.from_config_json_and_artifact_bytes("{}", b"", b""),
         "PreparedSearch.from_config_json_and_artifact_bytes() takes 2 positional arguments but 3 "
         "were given"),
        (lambda: native.redact_static_entities_json("{}"),
         "redact_static_entities_json() missing 2 required positional arguments: 'full_text' and "
         "'operators_json'"),
        (lambda: native.redact_static_entities_result_stream_json(),
         "redact_static_entities_result_stream_json() missing 4 required positional arguments: "
         "'config_json', 'full_text', 'on_event', and 'operators_json'"),
        (lambda: native.inspect_pdf_json(b"", None, None),
         "inspect_pdf_json() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda: native.inspect_pdf_json(),
         "inspect_pdf_json() missing 1 required positional argument: 'document'"),
        (lambda: native.inspect_pdf_json(observations_json=None),
         "inspect_pdf_json() missing 1 required positional argument: 'document'"),
        (lambda: native.deanonymise("a", [], []),
         "deanonymise() takes 2 positional arguments but 3 were given"),
        (lambda: native.deanonymise("a", redaction_map=[], extra=1),
         "deanonymise() got an unexpected keyword argument 'extra'"),
        (lambda: native.deanonymise("a", [], redacted_text="b"),
         "deanonymise() got multiple values for argument 'redacted_text'"),
        (lambda: native.deanonymise(redaction_map=[]),
         "deanonymise() missing 1 required positional argument: 'redacted_text'"),
        (lambda: native.deanonymise(**{"\u00e9": 1}),
         "deanonymise() got an unexpected keyword argument '\u00e9'"),
        (lambda: native.rewrite_pdf_raster_from_detections_json(b""),
         "rewrite_pdf_raster_from_detections_json() missing 2 required positional arguments: "
         "'request_json' and 'page_pixels'"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    assert not getattr(info.value, "__notes__", None)


def test_binding_errors_come_before_conversion():
    # A missing argument is reported even when a given one has the wrong type.
    with pytest.raises(TypeError, match="missing 1 required positional argument"):
        native.deanonymise(None)
    # An unknown keyword is reported before missing ones.
    with pytest.raises(TypeError, match="unexpected keyword argument 'x'"):
        native.deanonymise(x=1)


@pytest.mark.parametrize("name", ["native_package_version", "external_detection_limits_json"])
def test_no_argument_functions_refuse_arguments(name):
    with pytest.raises(TypeError):
        getattr(native, name)(None)
    with pytest.raises(TypeError):
        getattr(native, name)(x=None)


def test_keywords_and_positions_are_equivalent():
    assert native.deanonymise(redacted_text="P", redaction_map=[("P", "Q")]) == "Q"
    assert native.deanonymise("P", redaction_map=[("P", "Q")]) == "Q"
    assert native.normalize_for_search(text="\u2014") == "-"


def test_defaulted_parameter_may_be_omitted_or_none():
    for call in (lambda: native.inspect_pdf_json(b""),
                 lambda: native.inspect_pdf_json(b"", None),
                 lambda: native.inspect_pdf_json(document=b"", observations_json=None)):
        with pytest.raises(ValueError) as info:
            call()
        assert outcome_allowed(info.value)


def test_bytearray_package_is_refused_with_a_note():
    with pytest.raises(TypeError) as info:
        native.PreparedSearch.from_prepared_package_bytes(bytearray(b"ANONCPK2"))
    assert str(info.value) == "'bytearray' object is not an instance of 'bytes'"
    assert info.value.__notes__ == ["while processing 'package_bytes'"]


def test_lone_surrogate_text_fails_before_any_work():
    with pytest.raises(UnicodeEncodeError) as info:
        native.redact_static_entities_json("{}", "a\ud800", None)
    assert info.value.__notes__ == ["while processing 'full_text'"]


def test_constructor_keyword_form():
    assert type(native.PreparedSearch(config_json="{}")) is native.PreparedSearch


class BytesSub(bytes):
    pass


def test_bytes_subclasses_are_accepted():
    with pytest.raises(ValueError) as info:
        native.extract_docx_text_json(BytesSub(b"PK"))
    assert outcome_allowed(info.value)
    with pytest.raises(ValueError) as info:
        native.rewrite_pdf_raster_from_detections_json(b"", "{}", [BytesSub(b"x")])
    assert outcome_allowed(info.value)


class BrokenLength(list):
    def __len__(self):
        raise RuntimeError("no length")


def test_failing_length_is_only_a_hint():
    assert native.deanonymise("a", BrokenLength([("a", "b")])) == "b"
